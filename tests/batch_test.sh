#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# End-to-end tests of the batch form, qav2tuz -d DIR [OPTIONS] SOURCE..., and of the option words
# at the front of the command line, each group in a temporary folder. What a map prints and the
# script it gets are those of the single form, run on the same source.
# Usage: batch_test.sh PROGRAM SHELL-HELPER EXAMPLES-DIR GROUP
set -u
program=$(realpath "$1")
helper=$(realpath "$2")
examples=$(realpath "$3")
group=$4
. "$(dirname "$0")/harness.sh"

run() { # run ARGS...: the program with no input; sets out (standard output, every byte), err and rc
  "$program" "$@" </dev/null >stdout.txt 2>stderr.txt
  rc=$?
  out=$(cat stdout.txt; printf x)
  out=${out%x}
  err=$(cat stderr.txt)
}

# expect SOURCE SCRIPT ...: the maps of a run in their order, each with its script under the output
# folder ("-" for a map that cannot be opened). Makes expected.txt, what the maps print, from the
# single form (each with its script in a file of its own, so that only its messages go to standard
# output), and single/N.tuz, the script of map N; a map not opened prints the batch form's line.
expect() {
  rm -rf single expected.txt
  mkdir single
  : >expected.txt
  expected_scripts=()
  local n=0
  while [ $# -gt 0 ]; do
    n=$((n + 1))
    if [ "$2" = - ]; then
      if [ -e "$1" ]; then
        echo "Unable to open '$1': Permission denied" >>expected.txt
      else
        echo "Unable to open '$1': No such file or directory" >>expected.txt
      fi
    else
      "$program" "$1" "single/$n.tuz" </dev/null >>expected.txt
    fi
    expected_scripts+=("$2")
    shift 2
  done
}

# maps_printed: standard output begins with expected.txt, and the summary follows.
maps_printed() {
  local size
  size=$(stat -c %s expected.txt)
  cmp -s expected.txt <(head -c "$size" stdout.txt) || { diff expected.txt <(head -c "$size" stdout.txt); return 1; }
  tail -c +"$((size + 1))" stdout.txt | head -n 1 | grep -Eq '^Maps found +[0-9]+$'
}

# scripts_written DIR: each expected script under DIR is its map's single-form script, and DIR holds
# no other file (no temporary one either).
scripts_written() {
  local n=0 script listed=()
  for script in "${expected_scripts[@]}"; do
    n=$((n + 1))
    [ "$script" = - ] && continue
    listed+=("$1/$script")
    cmp -s "single/$n.tuz" "$1/$script" || { echo "  $1/$script differs"; return 1; }
  done
  same "$(find "$1" ! -type d | sort)" "$(printf '%s\n' "${listed[@]}" | sort)"
}

# on_terminal PROGRAM ARGS...: runs the program with standard output into stdout.txt and standard
# error on a terminal WIDTH columns wide (80 unset), what the terminal showed into progress.txt. The
# terminal is script(1)'s; the groups that use it need script.
on_terminal() {
  {
    printf 'stty rows 24 cols %s\nexec' "${WIDTH:-80}"
    printf ' %q' "$@"
    printf ' </dev/null >stdout.txt\n'
  } >terminal.sh
  SHELL=/bin/sh script -q -e -c 'bash terminal.sh' /dev/null </dev/null >progress.txt # script runs $SHELL -c
}

# feed FILE: writes FILE into the named pipe slow.qav in ten parts a tenth of a second apart.
feed() {
  local size step at
  size=$(stat -c %s "$1")
  step=$((size / 10 + 1))
  for ((at = 0; at < size; at += step)); do
    tail -c +"$((at + 1))" "$1" | head -c "$step"
    sleep 0.1
  done >slow.qav
}

# A job started in the background ignores SIGINT and SIGQUIT, which a command typed at a terminal
# does not: "${with_sigint[@]}" PROGRAM ARGS... & starts the program with their default actions (and
# $! is the program's process).
with_sigint=(env --default-signal=INT,QUIT)

# one_byte_reader: reads one byte of standard input and then nothing, for 20 seconds; run in the
# background with a named pipe as standard input, it holds the writer in the middle of its writing.
one_byte_reader() {
  IFS= read -r -n 1 -d '' _
  exec sleep 20
}

# interrupt SIGNAL PID: sends the signal to a job of this shell and waits for it to end; sets rc,
# its status, and elapsed, the milliseconds it took. The run looks for an interruption at least
# every tenth of a second while it waits (cli/host_posix.cpp), and the README says that it ends
# within a second; promptly() bounds elapsed by that second, with room for a machine busy with
# other work (the harness's room). What the bound guards against is a wait that never looks for
# the interruption, which only the timeout of 10 s around such a run would end.
interrupt() {
  local start
  kill -"$1" "$2"
  start=$(date +%s%N)
  wait "$2"
  rc=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
}

# settle MS: waits MS milliseconds, with the harness's room, for a run started in the background to
# reach the wait that the test then interrupts (an interruption before the run has taken its
# signals would end it as the signal's default does).
settle() {
  local ms
  ms=$(room "$1")
  sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
}

# promptly: elapsed within that bound.
promptly() { test "$elapsed" -lt "$(room 1000)" || { echo "  $elapsed ms"; return 1; }; }

no_temporaries() { [ -z "$(find . -name '*qav2tuz-partial*')" ]; }

# json FILE POINTER: the values at POINTER in FILE, one a line (strings as their JSON text, an
# array or object as [N] or {N}; a step * for every element), which must be one whole strict JSON
# value (shell_helper json).
json() { "$helper" json "$1" "$2"; }

# two_maps FILE: FILE is a whole JSON report of two maps.
two_maps() { same "$(json "$1" /maps)" '[2]'; }

# report_files: a batch run over maps/ (two maps) for each line of standard input, with a report
# file that is not a plain file: REPORT OPTION|STATUS|WHAT IT IS AFTERWARDS|WHERE THE JSON REPORT
# IS: a file, "stdout", or "-".
report_files() {
  local args status kind where name
  while IFS='|' read -r args status kind where; do
    rm -rf out made.json
    # shellcheck disable=SC2086
    timeout 10 "$program" -d out $args maps </dev/null >stdout.txt 2>stderr.txt
    rc=$?
    check "report $args: status" same "$rc" "$status"
    name=${args#*=}
    case $kind in
    link) check "report $args: still a link" test -L "$name" ;;
    char) check "report $args: still a device" test -c "$name" ;;
    fifo) check "report $args: still a named pipe" test -p "$name" ;;
    esac
    case $where in
    stdout) check "report $args: on standard output, after the summary" two_maps <(sed -n '/^{$/,$p' stdout.txt) ;;
    -) ;;
    *) check "report $args: written to $where" two_maps "$where" ;;
    esac
  done
}

# one_map: m/a.qav, its script a.ref, and target.txt, for what stands where its script goes.
one_map() {
  mkdir m
  printf 'SET NUM-LOCK ON\n' >m/a.qav
  "$program" m/a.qav a.ref </dev/null >/dev/null
  printf 'target\n' >target.txt
}

# at_the_script: for each line of standard input, WHAT|MADE BY|WITHOUT --force|WITH --force, a run
# over m (one_map) with that at its script's place, without --force and with it.
at_the_script() {
  local what make plain forced force want
  while IFS='|' read -r what make plain forced; do
    for force in "" --force; do
      rm -rf o nowhere
      mkdir o
      eval "$make"
      # shellcheck disable=SC2086
      run $force -d o m
      if [ -z "$force" ]; then want=$plain; else want=$forced; fi
      case $want in
      link) check "$what at the script $force: refused" same "$(head -n 1 stdout.txt)" \
        "'m/a.qav' not translated: 'o/a.tuz' is a symbolic link (--force replaces it)" ;;
      special) check "$what at the script $force: refused" same "$(head -n 1 stdout.txt)" \
        "'m/a.qav' not translated: 'o/a.tuz' is not a regular file" ;;
      replaced) check "$what at the script $force: replaced by a file" test -f o/a.tuz -a ! -L o/a.tuz
        check "$what at the script $force: the script" cmp -s a.ref o/a.tuz ;;
      esac
      [ "$want" = replaced ] || check "$what at the script $force: status 1" same "$rc" 1
      check "$what at the script $force: no link followed" test ! -e nowhere
      check "$what at the script $force: a link's target untouched" same "$(cat target.txt)" target
    done
  done
}

# special_maps FILE...: a run over tree/, which holds tree/a.qav and the special FILEs, each
# reported as not a regular file, never opened.
special_maps() {
  local f
  timeout 10 "$program" -d out tree </dev/null >stdout.txt 2>stderr.txt
  rc=$?
  check "special files in a tree: the run ends, status 1" same "$rc" 1
  for f in "$@"; do
    check "special file $f: not opened, as not a regular file" grep -qxF "Unable to open '$f': Not a regular file" stdout.txt
  done
  check "special files in a tree: the regular map translated" test -s out/a.tuz
  check "special files in a tree: no script for them" same "$(find out -type f | wc -l)" 1
}

# as_nobody COMMAND...: the command as the user nobody, with the libraries copied beside the
# program first on the loader's path (batch.owners).
as_nobody() {
  setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups env LD_LIBRARY_PATH="$public/bin" "$@"
}

# claims_hold: after two runs a and b into out/ at once, with the reports ra.json and rb.json: each
# map translated by one run and refused as an existing script by the other, no script claimed by
# both, the files in out/ those claimed, 3000 of them, each holding the script of its run's map.
claims_hold() {
  local run both
  for run in a b; do
    # Each map's fields, as /maps/N/FIELD<tab>VALUE: the script of a translated map into
    # claimed.RUN, every other map that is not refused as an existing script into wrong.RUN.
    "$helper" json -p "r$run.json" '/maps/*/*' >"fields.$run" || return 1
    awk -F'\t' -v claimed="claimed.$run" -v wrong="wrong.$run" '
      { split($1, at, "/"); field[at[3], at[4]] = $2; if (at[3] + 1 > maps) maps = at[3] + 1 }
      END {
        printf "" >claimed; printf "" >wrong
        for (i = 0; i < maps; i++)
          if (field[i, "outcome"] == "\"translated\"") print substr(field[i, "script"], 2, length(field[i, "script"]) - 2) >claimed
          else if (field[i, "outcome"] != "\"refused\"" || field[i, "refused"] != "\"existing-script\"") print "map " i ": " field[i, "outcome"] " " field[i, "refused"] >wrong
      }' "fields.$run"
    [ ! -s "wrong.$run" ] || { echo "  run $run, neither translated nor refused as an existing script:"; head -n 3 "wrong.$run"; return 1; }
  done
  both=$(sort claimed.a claimed.b | uniq -d | head -n 3)
  [ -z "$both" ] || { echo "  claimed by both runs: $both"; return 1; }
  same "$(find out -type f | sort)" "$(sort claimed.a claimed.b)" || return 1
  same "$(find out -type f | wc -l)" 3000 || return 1
  for run in a b; do
    [ -s "claimed.$run" ] || continue
    same "$(xargs -d '\n' md5sum <"claimed.$run" | cut -c 1-32 | sort -u)" "$(md5sum <"$run.ref" | cut -c 1-32)" ||
      { echo "  a script of run $run does not hold the map of its run"; return 1; }
  done
}

# a_tree: the tree of maps that the groups tree and terminal translate, and expected.txt for it
# (expect), in the order in which a run finds them.
a_tree() {
  mkdir -p "maps/sub dir/deeper" maps/x.qav elsewhere top
  cp "$examples/vt220.qav" maps/a.qav
  cp "$examples/hp700.qav" maps/B.QAV
  printf 'F1 HELP-SCREEN\nF2 = NULL\n' >maps/stop.qav
  printf 'FOO = NULL\nF2 = NULL\n' >"maps/sub dir/c.Qav"
  printf 'SET NUM-LOCK ON\n' >"maps/sub dir/deeper/d.qav"
  printf 'SET CAPS-LOCK OFF\n' >maps/x.qav/y.qav # a folder named like a map is a folder
  printf 'not a map\n' >maps/notes.txt
  printf 'SET NUM-LOCK OFF\n' >elsewhere/e.qav
  printf 'SET CAPS-LOCK ON\n' >top/keys.map
  ln -s . maps/loop                      # a link back to its own folder: not followed
  ln -s ../elsewhere maps/linked         # a link to another folder: not followed
  ln -s ../elsewhere/e.qav maps/link.qav # a link to a map is a map
  ln -s nowhere maps/gone.qav            # a map that cannot be opened
  locked=()
  if [ "$(id -u)" != 0 ]; then # root reads a file whatever its mode (batch.owners runs this as nobody)
    printf 'SET NUM-LOCK ON\n' >maps/locked.qav
    chmod 000 maps/locked.qav
    locked=(maps/locked.qav -)
  fi
  expect maps/B.QAV B.tuz maps/a.qav a.tuz maps/gone.qav - maps/link.qav link.tuz "${locked[@]}" \
    maps/stop.qav stop.tuz "maps/sub dir/c.Qav" "sub dir/c.tuz" "maps/sub dir/deeper/d.qav" "sub dir/deeper/d.tuz" \
    maps/x.qav/y.qav x.qav/y.tuz top/keys.map keys.tuz
}

printf 'SET NUM-LOCK ON\n' >keys.qav

case $group in
options)
  help=$("$program" --help; printf x)
  help=${help%x}
  # A command line that is refused before anything is read: its reason, then the usage and options.
  while IFS='|' read -r args reason; do
    rm -rf out out2 r.json
    # shellcheck disable=SC2086
    run $args
    check "usage error '$args': the reason and the usage" same "$out" "$reason"$'\n'"$help"
    check "usage error '$args': status 1" same "$rc" 1
    check "usage error '$args': nothing written" test ! -e out -a ! -e out2 -a ! -e r.json
  done <<'EOF'
-d|Option '-d' needs a value
-d out|No QAV file or folder given
-d out -j|Option '-j' needs a value
-j 0 -d out keys.qav|Option '-j' needs a number of threads from 1 to 256
-j 257 -d out keys.qav|Option '-j' needs a number of threads from 1 to 256
-j two -d out keys.qav|Option '-j' needs a number of threads from 1 to 256
--jobs=0 -d out keys.qav|Option '--jobs' needs a number of threads from 1 to 256
--jobs= -d out keys.qav|Option '--jobs' needs a value
--output-dir out keys.qav|Unknown option '--output-dir'
--output-dir= keys.qav|Option '--output-dir' needs a value
--jobs 2 -d out keys.qav|Unknown option '--jobs'
--report keys.qav|Unknown option '--report'
--report= keys.qav|Option '--report' needs a value
--force=yes -d out keys.qav|Unknown option '--force=yes'
-d out --help keys.qav|Unknown option '--help'
-d out -d out2 keys.qav|Option '-d' given twice
--force --force -d out keys.qav|Option '--force' given twice
--force keys.qav|Option '--force' goes with -d
-j 2 keys.qav|Option '-j' goes with -d
-n keys.qav|Option '-n' goes with -d
--dry-run keys.qav|Option '--dry-run' goes with -d
-q --report=r.json keys.qav|Option '-q' goes with -d
--quiet keys.qav|Option '--quiet' goes with -d
-n --dry-run -d out keys.qav|Option '--dry-run' given twice
-q -q -d out keys.qav|Option '-q' given twice
--dry-run=yes -d out keys.qav|Unknown option '--dry-run=yes'
--quiet=1 -d out keys.qav|Unknown option '--quiet=1'
--|No QAV file or folder given
--report=r.json|No QAV file or folder given
--baseline=r.json keys.qav|Option '--baseline' goes with -d
--baseline= -d out keys.qav|Option '--baseline' needs a value
--baseline r.json -d out keys.qav|Unknown option '--baseline'
--baseline=r.json --baseline=r.json -d out keys.qav|Option '--baseline' given twice
-d out keys.qav --baseline=r.json|Option '--baseline=r.json' goes before the names
EOF

  # The option words in any order before the first name; "--" ends them, and "./" reaches a source
  # named like one.
  "$program" keys.qav keys.ref </dev/null >/dev/null
  cp keys.qav ./-d
  while IFS='|' read -r args script; do
    rm -rf out
    # shellcheck disable=SC2086
    run $args
    check "'$args': status 0" same "$rc" 0
    check "'$args': the script" cmp -s keys.ref "$script"
    check "'$args': the summary" grep -Eq '^Maps found +1$' stdout.txt
  done <<'EOF'
-d out keys.qav|out/keys.tuz
--output-dir=out keys.qav|out/keys.tuz
--force -j 3 -d out keys.qav|out/keys.tuz
--jobs=2 --force --output-dir=out -- keys.qav|out/keys.tuz
-d out -- -d|out/-d.tuz
-d out ./-d|out/-d.tuz
--report=r.json -d out keys.qav|out/keys.tuz
EOF

  # The single form as it was: a name that begins with '-' and is no option word is a source name,
  # and a name after the source is the output file, whatever it looks like.
  script=$(cat keys.ref; printf x)
  script=${script%x}
  for name in -v --bogus -dout -j4; do
    run "$name"
    check "'$name' is a source name" same "$out" "\"$name\" not found"$'\n'
    check "'$name': status 1" same "$rc" 1
  done
  for args in "./-d" "-- -d" "-- ./-d"; do
    # shellcheck disable=SC2086
    run $args
    check "single form '$args'" same "$out" "$script"
    check "single form '$args': status 0" same "$rc" 0
  done
  run -- -d new.tuz extra
  check "single form after --: a third name ignored" same "$out" ""
  check "single form after --: the output file" cmp -s keys.ref new.tuz
  run keys.qav --force
  check "an option word after the source is the output file" cmp -s keys.ref ./--force
  run --report=one.json keys.qav
  check "single form with a report: the same standard output" same "$out" "$script"
  check "single form with a report: status 0" same "$rc" 0
  check "single form with a report: the report written" same "$(json one.json /maps/0/outcome)" '"translated"'
  ;;

tree)
  a_tree
  run -d out maps top/keys.map
  check "a tree: the maps in byte order, as the single form prints them, then the summary" maps_printed
  check "a tree: the summary counts the maps" grep -Eq "^Maps found +$((${#expected_scripts[@]}))$" stdout.txt
  check "a tree: each script, folders made, nothing else" scripts_written out
  check "a tree with a stop and a map not opened: status 1" same "$rc" 1
  check "a tree: nothing on standard error when it is not a terminal" same "$err" ""

  # A folder given with a separator at its end; every map translated to its end, warnings allowed.
  expect "maps/sub dir/c.Qav" c.tuz "maps/sub dir/deeper/d.qav" deeper/d.tuz
  run -d out2 "maps/sub dir/"
  check "a folder given as 'dir/'" maps_printed
  check "a folder given as 'dir/': the scripts" scripts_written out2
  check "every map translated: status 0" same "$rc" 0

  # File names: the extension replaced whatever its case, ".tuz" added to a name without one.
  mkdir names
  for name in A.QAV b.Qav c.d.qav .qav noext e.txt; do printf 'SET NUM-LOCK ON\n' >"names/$name"; done
  expect names/A.QAV A.tuz names/b.Qav b.tuz names/c.d.qav c.d.tuz names/.qav .tuz names/noext noext.tuz \
    names/e.txt e.tuz
  run -d out3 names/A.QAV names/b.Qav names/c.d.qav names/.qav names/noext names/e.txt
  check "script names" scripts_written out3
  check "script names: status 0" same "$rc" 0

  run -d out6 missing/ gone/
  check "names of no file, ending in a separator: not found, each on its own" same "$(head -n 2 stdout.txt)" \
    "Unable to open 'missing/': No such file or directory"$'\n'"Unable to open 'gone/': No such file or directory"

  mkdir empty
  run -d out4 empty
  check "no map found: the message" same "$(head -n 1 stdout.txt)" "No map found: no file whose name ends in .qav"
  check "no map found: the summary" grep -Eq '^Maps found +0$' stdout.txt
  check "no map found: status 1" same "$rc" 1

  ;;

terminal)
  # On a terminal, the progress line on standard error: drawn over itself within the width, never
  # a line feed, cleared at the end; standard output as without it. The terminal is script(1)'s.
  need script=bsdutils
  a_tree
  WIDTH=30 on_terminal "$program" -j 2 -d out5 maps top/keys.map
  check "progress: standard output as without a terminal" maps_printed
  check "progress: the scripts" scripts_written out5
  check "progress: drawn" grep -q '\[0/' progress.txt
  check "progress: no line feed" same "$(tr -cd '\n' <progress.txt | wc -c)" 0
  check "progress: each drawing within 29 columns" \
    same "$(tr '\r' '\n' <progress.txt | awk 'length($0) > 29' | wc -l)" 0
  check "progress: cleared at the end" same "$(tail -c 31 progress.txt | od -An -c | tr -d ' \n')" '\r\r'

  # Names that are no text: on a terminal the progress line shows each byte of no printable
  # character as '?', as ls does; the scripts get the names' bytes.
  mkdir odd
  for name in $'\e[2Jclear' $'bad\xff' $'\xed\xa0\x80surrogate' $'tab\there'; do
    printf 'SET NUM-LOCK ON\n' >"odd/$name.qav"
  done
  for jobs in 1 3; do
    rm -rf o
    on_terminal "$program" -j "$jobs" -d o odd
    check "odd names, -j $jobs: no control byte on the terminal but the carriage return" \
      same "$(tr -d '\r' <progress.txt | LC_ALL=C tr -d '[:print:]' | wc -c)" 0
    check "odd names, -j $jobs: shown with '?'" grep -q '?\[2Jclear' progress.txt
    check "odd names, -j $jobs: the scripts under their names" test -f o/$'\e[2Jclear.tuz' -a -f o/$'bad\xff.tuz'
  done

  # The progress line moves during a long map, on one thread too: drawn again as the map is read,
  # with the part read when the size is known.
  for i in $(seq 1 12); do cat "$examples/vt220.qav"; done >chunk.qav
  for i in $(seq 1 50); do cat chunk.qav chunk.qav chunk.qav chunk.qav; done >big.qav
  for i in $(seq 1 20); do cat big.qav; done >huge.qav
  rm -f chunk.qav big.qav
  mkfifo slow.qav
  rm -rf o
  feed huge.qav &
  on_terminal "$program" -j 1 -d o slow.qav
  wait $!
  check "a long map read on one thread: the line drawn again as it is read" \
    test "$(tr -cd '\r' <progress.txt | wc -c)" -ge 6
  rm -rf o
  on_terminal "$program" -j 1 -d o huge.qav
  check "a long map: the part read shown" grep -Eq '\] [0-9]+% huge.qav' progress.txt
  ;;

refusal)
  mkdir maps out
  printf 'SET NUM-LOCK ON\n' >maps/a.qav
  printf 'SET CAPS-LOCK ON\n' >maps/b.qav
  printf 'SET NUM-LOCK OFF\n' >maps/c.qav
  printf 'SET CAPS-LOCK OFF\n' >maps/d.qav
  for map in a b c d; do "$program" "maps/$map.qav" "$map.ref" </dev/null >/dev/null; done
  printf 'old a\n' >out/a.tuz
  chmod 640 out/a.tuz
  ln out/a.tuz kept.tuz
  printf 'old b\n' >out/b.tuz
  chmod 444 out/b.tuz
  mkdir out/d.tuz
  run -d out maps
  check "existing scripts kept, a read-only one and a folder refused as such" same "$(head -n 3 stdout.txt)" \
    "'maps/a.qav' not translated: 'out/a.tuz' exists (--force replaces it)
'maps/b.qav' not translated: permission to write to 'out/b.tuz' denied
'maps/d.qav' not translated: permission to write to 'out/d.tuz' denied"
  check "existing scripts kept: status 1" same "$rc" 1
  check "existing script unchanged" same "$(cat out/a.tuz out/b.tuz)" $'old a\nold b'
  check "the run goes on past a refused map" cmp -s c.ref out/c.tuz
  rm out/c.tuz
  run --force -d out maps
  check "--force: a read-only script and a folder refused still" same "$(head -n 2 stdout.txt)" \
    "'maps/b.qav' not translated: permission to write to 'out/b.tuz' denied
'maps/d.qav' not translated: permission to write to 'out/d.tuz' denied"
  check "--force: status 1" same "$rc" 1
  check "--force: the script replaced" cmp -s a.ref out/a.tuz
  check "--force: with the old one's permission bits" same "$(stat -c %a out/a.tuz)" 640
  check "--force: a link to the old script keeps the old content" same "$(cat kept.tuz)" "old a"
  check "--force: the read-only one unchanged" same "$(cat out/b.tuz)" "old b"
  check "--force: a new script with the usual permission bits" \
    same "$(stat -c %a out/c.tuz)" "$(printf '%o' $((0666 & ~$(umask))))"
  check "--force: no temporary file left" no_temporaries

  # A script that is a source of the run is never written: by its device and inode, whatever it is
  # called.
  mkdir same sout
  printf 'SET NUM-LOCK ON\n' >same/m.qav
  ln same/m.qav sout/m.tuz
  cp keys.qav self.tuz
  run --force -d sout same
  check "a hard link to the source as the script" same "$(head -n 1 stdout.txt)" \
    "'same/m.qav' not translated: 'sout/m.tuz' is a source file of the run"
  check "a hard link to the source: status 1" same "$rc" 1
  run --force -d . self.tuz
  check "a source as its own script" same "$(head -n 1 stdout.txt)" \
    "'self.tuz' not translated: './self.tuz' is a source file of the run"
  check "sources unchanged" same "$(cat same/m.qav self.tuz)" $'SET NUM-LOCK ON\nSET NUM-LOCK ON'

  # Sources that would write the same script, or a script where another needs a folder: all of them
  # refused before anything is written, the other maps translated.
  mkdir -p c1 c2 c3 c4/k.tuz
  for f in c1/x.qav c2/x.qav c3/y.qav c3/y.QAV c3/z.qav c4/k.qav c4/k.tuz/w.qav; do cp keys.qav "$f"; done
  "$program" keys.qav keys.ref </dev/null >/dev/null
  while IFS='|' read -r sources refused kept; do
    rm -rf cout
    # shellcheck disable=SC2086
    run -d cout $sources
    want=
    for triple in $refused; do
      IFS='=' read -r source script other <<<"$triple"
      want+="'$source' not translated: '$script' meets the script of '$other'"$'\n'
    done
    check "collision '$sources': each refused" same "$(grep 'not translated' stdout.txt; printf x)" "${want}x"
    check "collision '$sources': status 1" same "$rc" 1
    for triple in $refused; do
      script=${triple#*=}
      script=${script%=*}
      check "collision '$sources': $script not written" test ! -e "$script"
    done
    for script in $kept; do check "collision '$sources': $script written" cmp -s keys.ref "$script"; done
  done <<'EOF'
c1/x.qav c2/x.qav|c1/x.qav=cout/x.tuz=c2/x.qav c2/x.qav=cout/x.tuz=c1/x.qav|
c3|c3/y.QAV=cout/y.tuz=c3/y.qav c3/y.qav=cout/y.tuz=c3/y.QAV|cout/z.tuz
c4|c4/k.qav=cout/k.tuz=c4/k.tuz/w.qav c4/k.tuz/w.qav=cout/k.tuz/w.tuz=c4/k.qav|
EOF
  check "collisions: no temporary file left" no_temporaries
  ;;

threads)
  # Many maps of all kinds: what is printed and written is the same on one thread and on eight.
  mkdir -p big/one big/Two "big/three four" out
  for i in $(seq 1 12); do
    cp "$examples/vt220.qav" "big/one/v$i.qav"
    cp "$examples/hp700.qav" "big/Two/H$i.QAV"
    printf 'SET NUM-LOCK ON\nF%s HELP-SCREEN\nF2 = NULL\n' "$i" >"big/three four/s$i.qav"
    printf 'FOO%s = NULL\nalt F%s = HELP-SCREEN\n' "$i" "$i" >"big/w$i.qav"
  done
  ln -s nowhere big/gone.qav
  for jobs in 1 8 8 3; do
    rm -rf out
    mkdir out
    printf 'old\n' >out/w5.tuz
    run -j "$jobs" -d out --report=report.json big
    [ "$jobs" = 1 ] && { mv stdout.txt stdout.1; mv out out.1; mv report.json report.1; continue; }
    check "-j $jobs: standard output as with -j 1" cmp -s stdout.1 stdout.txt
    check "-j $jobs: the scripts as with -j 1" diff -r out.1 out
    check "-j $jobs: the report as with -j 1" cmp -s report.1 report.json
    check "-j $jobs: status 1" same "$rc" 1
  done
  check "threads: no temporary file left" no_temporaries
  ;;

signal)
  # A large run stopped in the middle by any signal that ends a run (SIGTERM, SIGINT, SIGHUP of a
  # session that is gone, SIGQUIT): it removes its temporary files, leaves every script whole or
  # absent, and ends with status 1.
  for i in $(seq 1 400); do cat "$examples/vt220.qav"; done >map.qav
  "$program" map.qav map.ref </dev/null >/dev/null
  mkdir big
  for i in $(seq 1 300); do cp map.qav "big/m$i.qav"; done # copies: hard links would be one map
  for signal in TERM INT HUP QUIT; do
    rm -rf out
    "${with_sigint[@]}" "$program" -j 2 -d out big </dev/null >stdout.txt 2>stderr.txt &
    pid=$!
    for _ in $(seq 1 1000); do
      [ -n "$(find out -name '*.tuz' 2>/dev/null)" ] && break
      sleep 0.01
    done
    kill -"$signal" "$pid"
    wait "$pid"
    rc=$?
    check "SIG$signal: status 1" same "$rc" 1
    check "SIG$signal: said on standard error" same "$(cat stderr.txt)" "Interrupted"
    check "SIG$signal: no temporary file left" no_temporaries
    written=$(find out -name '*.tuz' | wc -l)
    check "SIG$signal: stopped in the middle" test "$written" -ge 1 -a "$written" -lt 300
    whole=1
    for script in out/*.tuz; do cmp -s map.ref "$script" || whole=0; done
    check "SIG$signal: every script whole" same "$whole" 1
    check "SIG$signal: no summary" test "$(grep -c '^Maps found' stdout.txt)" -eq 0
  done

  # A run started with a signal ignored, as nohup starts it, keeps ignoring it: it runs to its end.
  rm -rf out
  env --ignore-signal=HUP "$program" -j 2 -d out big </dev/null >stdout.txt 2>stderr.txt &
  pid=$!
  for _ in $(seq 1 1000); do
    [ -n "$(find out -name '*.tuz' 2>/dev/null)" ] && break
    sleep 0.01
  done
  kill -HUP "$pid"
  wait "$pid"
  rc=$?
  check "SIGHUP ignored from the start: status 0" same "$rc" 0
  check "SIGHUP ignored from the start: every script" same "$(find out -name '*.tuz' | wc -l)" 300

  # An interruption while standard output waits for a reader that stopped reading: the run ends at
  # once, says only "Interrupted", and leaves no temporary file. (timeout --foreground passes the
  # signal on once, as a user's kill sends it: without it, timeout sends its group a second one,
  # which can meet the leak checker of a sanitized build stopping the process at its exit.)
  rm -rf out
  mkfifo stalled
  one_byte_reader <stalled &
  reader=$!
  timeout --foreground -k 1 10 "$program" -j 1 -d out big </dev/null >stalled 2>stderr.txt &
  pid=$!
  settle 1000
  kill -TERM "$pid"
  wait "$pid"
  rc=$?
  kill "$reader"
  check "SIGTERM while standard output is stalled: status 1" same "$rc" 1
  check "SIGTERM while standard output is stalled: said alone" same "$(cat stderr.txt)" "Interrupted"
  check "SIGTERM while standard output is stalled: no temporary file left" no_temporaries
  ;;

reports)
  mkdir maps
  cp "$examples/vt220.qav" maps/a.qav
  cp "$examples/hp700.qav" maps/b.qav
  printf 'F1 HELP-SCREEN\n' >maps/c.qav
  ln -s nowhere maps/d.qav
  run -d plain maps
  cp stdout.txt plain.txt
  run -d out --report=r/report.json --sarif=r/log.sarif maps
  check "reports: standard output as without them" cmp -s plain.txt stdout.txt
  check "reports: status 1" same "$rc" 1
  check "reports: no temporary file left" no_temporaries
  diagnostics=$(grep -c ' : \(warning\|error\): ' stdout.txt)
  check "reports: the JSON report whole, the maps in order" same "$(json r/report.json '/maps/*/source')" \
    "$(printf '"maps/%s.qav"\n' a b c d)"
  check "reports: the SARIF log whole, every diagnostic in it" \
    same "$(json r/log.sarif /version) $(json r/log.sarif '/runs/*/results' | tr -d '[]' | awk '{n += $1} END {print n}')" \
    "\"2.1.0\" $diagnostics"
  printf 'old\n' >ro.json
  chmod 444 ro.json
  mkdir folder.json
  for file in ro.json folder.json; do
    rm -rf out
    run -d out --report="$file" maps
    check "report file $file refused" same "$(tail -n 1 stdout.txt)" "Permission to write to '$file' denied"
    check "report file $file: status 1" same "$rc" 1
  done
  check "a read-only report file unchanged" same "$(cat ro.json)" old
  rm -rf out
  run -d out --report=keys.qav/r.json maps
  check "a report file that cannot be made" same "$(tail -n 1 stdout.txt)" "Unable to open 'keys.qav/r.json': Not a directory"
  check "a report file that cannot be made: status 1" same "$rc" 1
  ;;

faults)
  mkdir maps
  cp "$examples/vt220.qav" maps/a.qav
  printf 'SET NUM-LOCK ON\n' >maps/b.qav
  "$program" maps/a.qav a.ref </dev/null >a.msg
  "$program" maps/b.qav b.ref </dev/null >/dev/null
  printf 'a file\n' >outfile
  run -d outfile maps
  check "scripts that cannot be opened: not translated, the reason" same "$(head -n 2 stdout.txt)" \
    "Unable to open 'outfile/a.tuz': Not a directory"$'\n'"Unable to open 'outfile/b.tuz': Not a directory"
  check "scripts that cannot be opened: status 1" same "$rc" 1
  check "scripts that cannot be opened: no diagnostics" same "$(grep -c ' : warning: ' stdout.txt)" 0
  "$program" -d out maps >/dev/full 2>stderr.txt
  rc=$?
  check "standard output full" same "$(cat stderr.txt)" "Unable to write standard output"
  check "standard output full: status 1" same "$rc" 1
  check "standard output full: the scripts written" cmp -s a.ref out/a.tuz
  rm -rf out
  "$program" -d out maps >&- 2>stderr.txt
  rc=$?
  check "standard output closed" same "$(cat stderr.txt)" "Unable to write standard output"
  check "standard output closed: the scripts written" cmp -s b.ref out/b.tuz
  run -d zout /dev/zero
  check "/dev/zero named: line too long" same "$(head -n 1 stdout.txt)" \
    "/dev/zero(1) : error: Line too long; translation stopped"
  check "/dev/zero named: an empty script" test -f zout/zero.tuz -a ! -s zout/zero.tuz
  check "/dev/zero named: status 1" same "$rc" 1
  check "faults: no temporary file left" no_temporaries
  ;;

outputs)
  # Every output through one rule. A report file: followed through links, written in place when it
  # is a device, a named pipe or a socket (never replaced), replaced whole when it is a file; one
  # that would be a source or a script of the run, or both reports on one file, is a usage error
  # before any map is read.
  mkdir maps
  printf 'SET NUM-LOCK ON\n' >maps/a.qav
  printf 'SET CAPS-LOCK ON\n' >maps/b.qav
  help=$("$program" --help; printf x)
  help=${help%x}
  printf 'old\n' >real.json
  ln -s real.json link.json
  ln -s made.json dangling.json
  ln -s maps/a.qav source-link.json
  ln -s /proc/self/fd/1 mystdout
  mkfifo noreader
  report_files <<'EOF'
--report=link.json|0|link|real.json
--report=dangling.json|0|link|made.json
--report=mystdout|0|link|stdout
--report=/dev/stdout|0|-|stdout
--report=/dev/null|0|char|-
--report=noreader|1|fifo|-
EOF
  rm -rf out
  timeout 10 "$program" -d out --report=noreader maps </dev/null >stdout.txt 2>&1
  check "a named pipe without a reader as report: fails at once, before any map" \
    same "$(cat stdout.txt)" "Unable to open 'noreader': No such device or address"
  check "a named pipe without a reader as report: nothing translated" test ! -e out
  mkfifo reader
  cat reader >got.json &
  reader=$!
  # The run is tried again while cat has not opened its end yet: without a reader the report is
  # refused at once, as above, and nothing is written.
  for _ in $(seq 1 200); do
    timeout 10 "$program" -d out --force --report=reader maps </dev/null >stdout.txt 2>&1 && break
    grep -q "^Unable to open 'reader': No such device or address$" stdout.txt || break
    sleep 0.05
  done
  wait "$reader"
  check "a named pipe with a reader as report" two_maps got.json

  # Usage errors: the reason, the usage and the options, before anything is read or written.
  mkdir out2
  while IFS='|' read -r args reason; do
    rm -rf out
    # shellcheck disable=SC2086
    run $args
    check "report refused '$args'" same "$out" "$reason"$'\n'"$help"
    check "report refused '$args': status 1" same "$rc" 1
    check "report refused '$args': nothing translated" test ! -e out/b.tuz -a ! -e out2/b.tuz -a ! -e k.tuz
  done <<'EOF'
-d out --report=out/a.tuz maps|Cannot write a report to 'out/a.tuz': it is a script of the run
-d out --sarif=./out//b.tuz maps|Cannot write a report to './out//b.tuz': it is a script of the run
-d out2 --report=out2/../out2/a.tuz maps|Cannot write a report to 'out2/../out2/a.tuz': it is a script of the run
-d out --report=maps/a.qav maps|Cannot write a report to 'maps/a.qav': it is a source file of the run
-d out --report=source-link.json maps|Cannot write a report to 'source-link.json': it is a source file of the run
-d out --report=same.json --sarif=same.json maps|Cannot write both reports to 'same.json'
-d out --report=same.json --sarif=./same.json maps|Cannot write both reports to './same.json'
-d out --report=link.json --sarif=real.json maps|Cannot write both reports to 'real.json'
--report=k.tuz maps/a.qav k.tuz|Cannot write a report to 'k.tuz': it is a script of the run
--sarif=maps/a.qav maps/a.qav|Cannot write a report to 'maps/a.qav': it is a source file of the run
EOF
  check "usage errors: the source unchanged" same "$(cat maps/a.qav)" "SET NUM-LOCK ON"

  # A report on the file that standard output or error is (by any name): written there after the
  # console's lines, through the open descriptor, never by replacing the file under it.
  for report in /dev/stdout stdout.txt /dev/stderr; do
    rm -rf out
    : >stdout.txt
    inode=$(stat -c %i stdout.txt)
    timeout 10 "$program" -d out --report="$report" maps </dev/null >>stdout.txt 2>&1
    rc=$?
    check "report $report on standard output's file: status 0" same "$rc" 0
    check "report $report on standard output's file: the same file" same "$(stat -c %i stdout.txt)" "$inode"
    check "report $report on standard output's file: the summary, then the report" \
      same "$(grep -n -e '^Maps found' -e '^{$' stdout.txt | cut -d: -f1 | tr '\n' ' ')" "1 $(($(grep -c '' <(sed '/^{$/q' stdout.txt)))) "
    check "report $report on standard output's file: the report whole" two_maps <(sed -n '/^{$/,$p' stdout.txt)
  done

  # An interruption while a report is written: "Interrupted" within a second, no temporary file,
  # and the report file not reached yet kept whole. The JSON report goes to a named pipe whose
  # reader takes one byte and then nothing, so that the run waits in the middle of it.
  mkdir many
  for i in $(seq 1 150); do cp "$examples/vt220.qav" "many/v$i.qav"; done
  printf 'old log\n' >old.sarif
  mkfifo slow
  # The reader's end is open before the run starts (opened for reading and writing, which does not
  # wait for a writer: the run, refusing a pipe without a reader, must find it there).
  { : >slow.ready; one_byte_reader; } <>slow &
  slow=$!
  for _ in $(seq 1 500); do
    [ -e slow.ready ] && break
    sleep 0.01
  done
  rm -rf out
  "${with_sigint[@]}" "$program" -d out --report=slow --sarif=old.sarif many </dev/null >stdout.txt 2>stderr.txt &
  pid=$!
  for _ in $(seq 1 500); do
    grep -q '^Maps found' stdout.txt && break
    sleep 0.02
  done
  settle 300
  interrupt INT "$pid"
  kill "$slow" 2>/dev/null
  check "interrupted while a report is written: status 1" same "$rc" 1
  check "interrupted while a report is written: said" same "$(cat stderr.txt)" "Interrupted"
  check "interrupted while a report is written: within a second" promptly
  check "interrupted while a report is written: the other report kept whole" same "$(cat old.sarif)" "old log"
  check "interrupted while a report is written: no temporary file left" no_temporaries
  ;;

race)
  # Two runs into one folder at once, with the folders there and not: every script is written by
  # exactly one run, each run's report claims only the scripts it wrote, and the other's map is
  # refused as an existing script.
  for d in $(seq 0 29); do mkdir -p "mapsA/f$d" "mapsB/f$d"; done
  for i in $(seq 1 3000); do
    printf 'SET NUM-LOCK ON\n' >"mapsA/f$((i % 30))/m$i.qav"
    printf 'SET CAPS-LOCK ON\n' >"mapsB/f$((i % 30))/m$i.qav"
  done
  "$program" mapsA/f1/m1.qav a.ref </dev/null >/dev/null
  "$program" mapsB/f1/m1.qav b.ref </dev/null >/dev/null
  for round in "folders not there" "folders there"; do
    if [ "$round" = "folders not there" ]; then rm -rf out; else find out -type f -delete; fi
    "$program" -d out --report=ra.json mapsA </dev/null >/dev/null 2>&1 &
    a=$!
    "$program" -d out --report=rb.json mapsB </dev/null >/dev/null 2>&1 &
    b=$!
    wait "$a"
    wait "$b"
    check "two runs at once, $round: each script by one run, as its report claims" claims_hold
  done
  check "two runs at once: no temporary file left" no_temporaries
  ;;

special)
  # Special files and links where a map is looked for or a script goes (devices: batch.devices); a
  # name at the limit; one file named twice. (Names that are no text: batch.terminal.)
  mkdir tree
  printf 'SET NUM-LOCK ON\n' >tree/a.qav
  mkfifo tree/p.qav
  exec 3<>tree/p.qav # a writer that sends nothing
  mkfifo other-fifo
  ln -s ../other-fifo tree/link-to-fifo.qav
  ln -s /dev/null tree/null.qav
  "$helper" socket tree/s.qav
  special_maps tree/link-to-fifo.qav tree/null.qav tree/p.qav tree/s.qav
  exec 3>&-

  # A named pipe named as a source is read as the single form reads it; an interruption ends the
  # run within a second while it waits for a writer, or for bytes from a silent one.
  mkfifo fed silent nowriter
  printf 'SET NUM-LOCK ON\n' >fed &
  timeout 10 "$program" -d outf fed </dev/null >/dev/null 2>&1
  check "a named pipe named as a source: read" cmp -s out/a.tuz outf/fed.tuz
  exec 3<>silent
  for fifo in silent nowriter; do
    rm -rf outf
    # (timeout passes the SIGTERM on, once, as above, and ends a run that would hang.)
    timeout --foreground -k 1 10 "$program" -d outf "$fifo" </dev/null >stdout.txt 2>stderr.txt &
    pid=$!
    settle 500
    interrupt TERM "$pid"
    check "SIGTERM while a named pipe ($fifo) waits: within a second" promptly
    check "SIGTERM while a named pipe ($fifo) waits: status 1" same "$rc" 1
    check "SIGTERM while a named pipe ($fifo) waits: said" same "$(cat stderr.txt)" "Interrupted"
  done
  exec 3>&-

  # What stands where a script goes: anything refuses the map without --force, a dangling link too;
  # with --force a file or a link is replaced (the link itself, its target untouched), never a
  # special file or a folder.
  one_map
  at_the_script <<'EOF'
a dangling link|ln -s ../nowhere o/a.tuz|link|replaced
a link to a file|ln -s ../target.txt o/a.tuz|link|replaced
a named pipe|mkfifo o/a.tuz|special|special
socket|"$helper" socket o/a.tuz|special|special
EOF

  # A name at the limit: a script name of 255 bytes is written (its temporary name shortened).
  long=$(printf 'n%.0s' $(seq 1 251))
  mkdir lm
  printf 'SET NUM-LOCK ON\n' >"lm/$long.qav"
  run -d lo lm
  check "a name of 255 bytes: status 0" same "$rc" 0
  check "a name of 255 bytes: the script" cmp -s a.ref "lo/$long.tuz"
  check "a name of 255 bytes: no temporary file left" no_temporaries

  # One file named twice for one script, by any path, is one map: the first time it is met. A file
  # under two names that give two scripts (a hard link) is a map for each, with equal scripts.
  ln m/a.qav m/hard.qav
  printf 'SET CAPS-LOCK ON\n' >m/b.qav
  while IFS='|' read -r names maps; do
    rm -rf o
    # shellcheck disable=SC2086
    run -d o $names
    check "'$names': one map each" grep -Eq "^Maps found +$maps$" stdout.txt
    check "'$names': nothing refused, status 0" same "$rc:$(grep -c 'not translated' stdout.txt)" 0:0
  done <<'EOF'
m m|3
m m/a.qav|3
m/a.qav ./m/a.qav m//a.qav|1
m/a.qav m/hard.qav|2
EOF
  run -d o m/a.qav m/hard.qav
  check "a hard link: a script of its own, equal" cmp -s o/a.tuz o/hard.tuz
  ;;

devices)
  # Device files, which only a process that may make them can set up (mknod): where a map is
  # looked for, where a script goes, and as a report file.
  if ! mknod probe c 1 3 2>/dev/null; then
    echo "skipped: no right to make device files here (mknod)"
    exit 77
  fi
  mkdir tree
  printf 'SET NUM-LOCK ON\n' >tree/a.qav
  mknod tree/zero.qav c 1 5
  mknod tree/tty.qav c 5 0
  special_maps tree/tty.qav tree/zero.qav

  one_map
  at_the_script <<'EOF'
device|mknod o/a.tuz c 1 3|special|special
EOF

  mkdir maps
  printf 'SET NUM-LOCK ON\n' >maps/a.qav
  printf 'SET CAPS-LOCK ON\n' >maps/b.qav
  mknod myfull c 1 7
  mknod mynull c 1 3
  report_files <<'EOF'
--report=mynull|0|char|-
--report=myfull|1|char|-
EOF
  check "a full device as report: the reason on standard error" \
    same "$(timeout 10 "$program" -d out --force --report=myfull maps 2>&1 >/dev/null)" \
    "Unable to write 'myfull': No space left on device"
  ;;

owners)
  # Owners and other users: what only root can set up, and runs of the program as the user nobody,
  # which root starts with setpriv.
  if [ "$(id -u)" != 0 ] || ! id nobody >/dev/null 2>&1; then
    echo "skipped: only root can give a file to the user nobody and run the program as nobody (and there must be a user nobody)"
    exit 77
  fi
  need setpriv=util-linux
  # The checkout and the harness's folder may lie where nobody may not go (a home folder, a
  # TMPDIR of mode 700): the program, each library it finds where nobody may not read, and the
  # maps go to a folder of /tmp that nobody may reach, and the runs as nobody are of that copy.
  public=$(mktemp -d /tmp/qav2tuz-owners.XXXXXX)
  # shellcheck disable=SC2154 # work: the harness's temporary folder
  trap 'rm -rf "$public"; chmod -R u+w "$work"; rm -rf "$work"' EXIT
  chmod 755 "$public"
  mkdir "$public/bin"
  cp "$program" "$public/bin/qav2tuz"
  for library in $(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// {print $3}'); do
    as_nobody test -r "$library" || cp "$library" "$public/bin/"
  done
  chmod -R a+rX "$public/bin"
  if ! as_nobody "$public/bin/qav2tuz" --version >/dev/null 2>&1; then
    echo "skipped: the user nobody cannot run a copy of the program in $public"
    exit 77
  fi
  cd "$public" || exit 1
  one_map

  # A set-id script replaced with --force keeps its owner and group where the process may change
  # them, and loses the set-id bits where it may not (they never pass to another owner).
  rm -rf o
  mkdir o
  printf 'old\n' >o/a.tuz
  chown nobody o/a.tuz
  chmod 4751 o/a.tuz
  run --force -d o m
  check "a set-id script of another owner, replaced by root: owner and mode kept" \
    same "$(stat -c '%U %a' o/a.tuz)" "nobody 4751"
  check "a set-id script replaced: the script" cmp -s a.ref o/a.tuz
  chmod 777 o
  printf 'old\n' >o/a.tuz # differs: an equal script is left as it is
  chown root:root o/a.tuz
  chmod 6755 o/a.tuz
  chmod 755 . m
  chmod 644 m/a.qav
  as_nobody "$public/bin/qav2tuz" --force -d o m </dev/null >/dev/null 2>&1
  rc=$?
  check "a set-id script of root, replaced by nobody: status 0" same "$rc" 0
  check "a set-id script of root, replaced by nobody: the set-id bits gone" \
    same "$(stat -c '%U %a' o/a.tuz)" "nobody 755"

  # What cannot be read by the user who runs the program: a map, and a folder, each named with its
  # reason, in the reports too, and the status is 1.
  rm -rf maps out
  mkdir -p maps/locked maps/open
  printf 'SET NUM-LOCK ON\n' >maps/open/a.qav
  printf 'SET NUM-LOCK ON\n' >maps/locked/b.qav
  printf 'SET NUM-LOCK ON\n' >maps/open/locked.qav
  chmod 700 maps/locked
  chmod 600 maps/open/locked.qav
  chmod 777 .
  chmod a+rx maps maps/open
  chmod a+r maps/open/a.qav
  as_nobody "$public/bin/qav2tuz" -d out --report=r2.json maps </dev/null >stdout.txt 2>stderr.txt
  rc=$?
  check "a map another user may not read: not opened, the reason" \
    grep -qxF "Unable to open 'maps/open/locked.qav': Permission denied" stdout.txt
  check "a folder another user may not read: named, with the reason" \
    grep -qxF "Unable to read folder 'maps/locked': Permission denied" stdout.txt
  check "a folder another user may not read: status 1" same "$rc" 1
  check "a folder another user may not read: in the JSON report" grep -q 'maps/locked' r2.json
  check "a folder another user may not read: the other map translated" test -s out/open/a.tuz

  # A folder the user may not write in: a dry run foresees what the run then does, a script there
  # that differs not replaced and a new one not made, with the run's reason.
  rm -rf maps guarded
  mkdir maps guarded
  printf 'SET NUM-LOCK ON\n' >maps/old.qav
  printf 'SET NUM-LOCK ON\n' >maps/new.qav
  printf 'old\n' >guarded/old.tuz
  chmod a+rx maps guarded
  chmod a+r maps/*.qav guarded/old.tuz
  for dry in -n ""; do
    as_nobody "$public/bin/qav2tuz" $dry --force -d guarded maps </dev/null >stdout.txt 2>stderr.txt
    rc=$?
    check "a folder nobody may write in ${dry:-run}: status 1" same "$rc" 1
    check "a folder nobody may write in ${dry:-run}: the script there not replaced" \
      grep -qxF "Unable to write 'guarded/old.tuz': Permission denied" stdout.txt
    check "a folder nobody may write in ${dry:-run}: the new one not made" \
      grep -qxF "Unable to open 'guarded/new.tuz': Permission denied" stdout.txt
  done
  check "a folder nobody may write in: nothing written" same "$(ls guarded):$(cat guarded/old.tuz)" "old.tuz:old"
  ;;

full)
  # Small file systems of their own, full or read-only. (Needs the right to mount.)
  mkdir small again
  if ! mount -t tmpfs -o size=200k tmpfs small 2>/dev/null; then
    echo "skipped: no right to mount a small file system here"
    exit 77
  fi
  # shellcheck disable=SC2154 # work: the harness's temporary folder
  trap 'umount "$work/small" "$work/again" 2>/dev/null; chmod -R u+w "$work"; rm -rf "$work"' EXIT
  mount -t tmpfs -o size=300k tmpfs again

  # A small full file system: a script that does not fit is not written, says why, and counts no
  # line; the lines written are those of the scripts in place.
  mkdir maps
  for i in $(seq 1 20); do cp "$examples/vt220.qav" "maps/v$i.qav"; done
  for i in $(seq 1 100); do cat "$examples/vt220.qav"; done >maps/big.qav
  LC_ALL=C "$program" -d small/out --report=r.json maps </dev/null >stdout.txt 2>stderr.txt
  rc=$?
  check "a full file system: status 1" same "$rc" 1
  check "a full file system: the reason" grep -qxF "Unable to write 'small/out/big.tuz': No space left on device" stdout.txt
  check "a full file system: the script not there" test ! -e small/out/big.tuz
  check "a full file system: no temporary file left" no_temporaries
  check "a full file system: lines written are the lines in place" \
    same "$(json r.json /totals/linesWritten)" "$(cat small/out/*.tuz | wc -l)"
  big=$(($(json r.json '/maps/*/source' | grep -nxF '"maps/big.qav"' | cut -d: -f1) - 1))
  check "a full file system: the map not written, no line counted" \
    same "$(json r.json "/maps/$big/outcome") $(json r.json "/maps/$big/linesWritten")" '"not-written" 0'
  check "a full file system: the reason in the report" grep -q 'No space left on device' r.json

  # A re-run where nothing may be written: a full file system, then a read-only one.
  mkdir -p remaps/sub
  cp "$examples/vt220.qav" remaps/a.qav
  cp "$examples/hp700.qav" remaps/sub/b.qav
  printf 'SET NUM-LOCK ON\n' >remaps/c.qav
  stamps() { find "$1" -type f -exec stat -c '%n %i %y %z %a' {} + | sort; }
  run -d again/out remaps
  dd if=/dev/zero of=again/fill bs=4k 2>/dev/null
  before=$(stamps again/out)
  run -d again/out remaps
  check "a re-run on a full file system: status 0" same "$rc" 0
  check "a re-run on a full file system: nothing written" same "$(stamps again/out)" "$before"
  rm again/fill
  mount -o remount,ro again
  run -d again/out remaps
  check "a re-run on a read-only file system: status 0" same "$rc" 0
  check "a re-run on a read-only file system: the summary" grep -Eq '^Scripts unchanged +3$' stdout.txt
  run --force -d again/out remaps
  check "a re-run with --force on a read-only file system: status 0" same "$rc" 0
  printf 'SET CAPS-LOCK OFF\n' >remaps/sub/new.qav
  for dry in "" -n; do
    # shellcheck disable=SC2086
    run $dry -d again/out remaps
    check "a new map on a read-only file system $dry: not written, the reason" \
      grep -qxF "Unable to open 'again/out/sub/new.tuz': Read-only file system" stdout.txt
    check "a new map on a read-only file system $dry: status 1" same "$rc" 1
  done
  ;;

unread)
  # What cannot be read: a path past the system's limit (batch.owners has what another user may
  # not read). Each folder is named with its reason, in the summary and the reports too, and the
  # status is 1.
  mkdir -p maps/open
  printf 'SET NUM-LOCK ON\n' >maps/open/a.qav
  # A path longer than the system takes: folders of 200 bytes, 25 deep.
  part=$(printf 'p%.0s' $(seq 1 200))
  mkdir maps/deep
  (cd maps/deep && for _ in $(seq 1 25); do mkdir "$part" && cd "$part" || exit 1; done && printf 'SET NUM-LOCK ON\n' >d.qav)
  run -d out --report=r.json --sarif=r.sarif maps
  check "a path past the limit: the folder named, with the reason" \
    grep -q "^Unable to read folder 'maps/deep/p.*': File name too long$" stdout.txt
  check "a path past the limit: status 1" same "$rc" 1
  check "a path past the limit: the map above it translated" test -s out/open/a.tuz
  check "a folder not read: in the summary" grep -q 'File name too long' <(sed -n '/^Maps found/,$p' stdout.txt)
  check "a folder not read: in the JSON report" grep -q 'File name too long' r.json
  check "a folder not read: in the SARIF log" grep -q 'File name too long' r.sarif
  ;;

rerun)
  # A run again over migrated scripts: a regular file that holds the new translation's bytes is left
  # as it is (inode, times, mode), read-only too and with --force; one that differs is refused
  # without --force and replaced with it; what is no regular file is never compared.
  stamps() { find "$1" -type f -exec stat -c '%n %i %y %z %a' {} + | sort; }
  mkdir -p maps/sub
  cp "$examples/vt220.qav" maps/a.qav
  cp "$examples/hp700.qav" maps/sub/b.qav
  printf 'SET NUM-LOCK ON\n' >maps/c.qav
  run -d out maps
  check "a first run: status 0" same "$rc" 0
  first=$(sed '/^Maps found/,$d' stdout.txt)
  for force in "" --force; do
    chmod 644 out/c.tuz
    [ -n "$force" ] && chmod 444 out/c.tuz # a read-only script that is equal is unchanged too
    before=$(stamps out)
    # shellcheck disable=SC2086
    run $force -d out --report=r.json maps
    check "a re-run $force: status 0" same "$rc" 0
    check "a re-run $force: every script as it was (inode, times, mode)" same "$(stamps out)" "$before"
    check "a re-run $force: the maps print what they printed" same "$(sed '/^Maps found/,$d' stdout.txt)" "$first"
    check "a re-run $force: the summary" same "$(grep -E '^(Scripts|Lines) (written|unchanged)' stdout.txt)" \
      "Scripts written                  0
Scripts unchanged                3
Lines written                    0
Lines unchanged                115"
    check "a re-run $force: the report" same "$(json r.json '/maps/*/scriptState' | tr '\n' ' ')$(json r.json /dryRun)" \
      '"unchanged" "unchanged" "unchanged" false'
    check "a re-run $force: no temporary file" no_temporaries
  done
  chmod 644 out/c.tuz

  # What stands where the script of m/w.qav goes, against its new translation.
  mkdir m
  printf 'FOO = NULL\nSET NUM-LOCK ON\n' >m/w.qav
  "$program" m/w.qav w.ref </dev/null >w.msg
  printf 'target\n' >target.txt
  # The refusals, read through ${!want}.
  # shellcheck disable=SC2034
  refused="'m/w.qav' not translated: 'o/w.tuz' exists (--force replaces it)"
  # shellcheck disable=SC2034
  denied="'m/w.qav' not translated: permission to write to 'o/w.tuz' denied"
  # shellcheck disable=SC2034
  linked="'m/w.qav' not translated: 'o/w.tuz' is a symbolic link (--force replaces it)"
  differs="1 existing script differs from its new translation."
  advice="--force replaces the existing script that differs."
  # WHAT|MADE BY|WITHOUT --force: its state, or the variable of its refusal|WITH --force
  while IFS='|' read -r what make plain forced; do
    for force in "" --force; do
      rm -rf o
      mkdir o
      printf 'target\n' >target.txt
      eval "$make"
      target=$(cat target.txt)
      before=$(stamps o)
      # shellcheck disable=SC2086
      run $force -d o --report=r.json m
      if [ -z "$force" ]; then want=$plain; else want=$forced; fi
      case $want in
      unchanged | replaced)
        check "$what $force: status 0" same "$rc" 0
        check "$what $force: the map's warning printed" same "$(sed '/^Maps found/,$d' stdout.txt)" "$(cat w.msg)"
        check "$what $force: a regular file with the translation" test -f o/w.tuz -a ! -L o/w.tuz
        check "$what $force: the script" cmp -s w.ref o/w.tuz
        check "$what $force: state $want" grep -q "\"scriptState\": \"$want\"" r.json
        [ "$want" = unchanged ] && check "$what $force: as it was" same "$(stamps o)" "$before"
        ;;
      *)
        check "$what $force: status 1" same "$rc" 1
        check "$what $force: the refusal alone, before the summary" same "$(sed '/^Maps found/,$d' stdout.txt)" "${!want}"
        check "$what $force: left as it was" same "$(stamps o)" "$before"
        if [ "$want" = refused ]; then
          check "$what $force: the summary says it differs" grep -qxF "$differs" stdout.txt
          check "$what $force: the advice closes the summary" same "$(tail -n 2 stdout.txt)" $'\n'"$advice"
        else
          check "$what $force: the summary says nothing of a difference" same "$(grep -c 'differ' stdout.txt)" 0
        fi
        ;;
      esac
      check "$what $force: a link's target untouched" same "$(cat target.txt)" "$target"
      check "$what $force: no temporary file" no_temporaries
    done
  done <<'EOF'
an equal script|cp w.ref o/w.tuz|unchanged|unchanged
a script that differs|printf 'old\n' >o/w.tuz|refused|replaced
a prefix of the translation|head -c 20 w.ref >o/w.tuz|refused|replaced
a script longer than it|{ cat w.ref; echo; } >o/w.tuz|refused|replaced
an empty script|: >o/w.tuz|refused|replaced
a read-only equal script|cp w.ref o/w.tuz; chmod 444 o/w.tuz|unchanged|unchanged
a read-only script that differs|printf 'old\n' >o/w.tuz; chmod 444 o/w.tuz|denied|denied
a link to an equal file|cp w.ref target.txt; ln -s ../target.txt o/w.tuz|linked|replaced
EOF

  # A map that stops: its partial script, equal, stays as it is, and the map stays stopped.
  mkdir s
  printf 'SET NUM-LOCK ON\nF1 HELP-SCREEN\nSET CAPS-LOCK ON\n' >s/stop.qav
  run -d so s
  before=$(stamps so)
  run -d so --report=r.json s
  check "a stopped map again: status 1" same "$rc" 1
  check "a stopped map again: its partial script as it was" same "$(stamps so)" "$before"
  check "a stopped map again: stopped, and unchanged" \
    same "$(json r.json /maps/0/outcome) $(json r.json /maps/0/scriptState)" '"stopped" "unchanged"'
  check "a stopped map again: its error printed" grep -q '^s/stop.qav(2) : error: ' stdout.txt
  ;;

baseline)
  # The gate of a site's CI: a first run's report is the baseline; a change elsewhere in a map, or
  # the folder named another way, keeps every fingerprint; a new loss fails the run and is marked
  # new; what the change fixed is counted and listed as absent; the same file renews the baseline.
  fingerprints() { json "$1" '/maps/*/diagnostics/*/fingerprint' | sort; }
  mkdir maps
  printf 'F1 = HELP-SCREEN\nF21 = NULL\nFOO = MOVE-UP\nFOO = MOVE-UP\n' >maps/a.qav
  printf 'F99 = X\n' >maps/b.qav
  run -d tuz --report=losses.json maps
  check "the first run: status 0, warnings and all" same "$rc" 0
  check "every diagnostic has a fingerprint of 16 hex digits" \
    same "$(fingerprints losses.json | grep -cE '^"[0-9a-f]{16}"$')" 4
  check "two equal lines, two fingerprints" same "$(fingerprints losses.json | uniq | wc -l)" 4
  mkdir moved
  cp maps/b.qav moved/
  printf '; a comment on top moves every line\n\n' | cat - maps/a.qav >moved/a.qav
  run -d tuz2 --report=moved.json --sarif=moved.sarif ./moved/
  check "lines moved, the folder named as ./moved/: the same fingerprints" \
    same "$(fingerprints moved.json)" "$(fingerprints losses.json)"
  check "the SARIF log carries them under the tool's key" \
    same "$(json moved.sarif '/runs/0/results/*/partialFingerprints/qav2tuz~1v1' | sort)" "$(fingerprints losses.json)"
  check "without a baseline, no baseline state" test -z "$(json moved.sarif '/runs/0/results/*/baselineState')"
  printf 'F1 = HELP-SCREEN\nF21  = NULL\nFOO = MOVE-UP\nFOO = MOVE-UP\n' >moved/a.qav
  run -d tuz2 --force --report=edited.json moved
  check "a line edited: its fingerprint alone changes" \
    same "$(comm -13 <(fingerprints losses.json) <(fingerprints edited.json) | wc -l)" 1
  run -d tuz --force --baseline=losses.json --report=r.json maps
  check "nothing new: status 0" same "$rc" 0
  check "nothing new: the summary says so" same "$(grep -E '^(New|Fixed) since' stdout.txt)" \
    "New since the baseline           0
Fixed since the baseline         0"
  printf 'F1 = HELP-SCREEN\nF21 = NULL\nFOO = MOVE-UP\nFOO = MOVE-UP\nBAR = NULL\n' >maps/a.qav
  printf 'F1 = MOVE-UP\nF98 = X\n' >maps/b.qav
  run -d tuz --force --baseline=losses.json --report=r.json --sarif=s.sarif maps
  check "a new loss: status 1" same "$rc" 1
  check "a new loss: the summary counts it, and the one fixed" same "$(grep -E '^(New|Fixed) since' stdout.txt)" \
    "New since the baseline           2
Fixed since the baseline         1"
  check "the JSON report marks each diagnostic" \
    same "$(json r.json '/maps/*/diagnostics/*/baselineState' | tr '\n' ' ')" \
    '"unchanged" "unchanged" "unchanged" "new" "new" '
  check "the JSON report's totals" \
    same "$(json r.json /totals/newSinceBaseline) $(json r.json /totals/unchangedSinceBaseline) $(json r.json /totals/fixedSinceBaseline)" "2 3 1"
  check "the SARIF log: the new, the unchanged and the absent" \
    same "$(json s.sarif '/runs/0/results/*/baselineState' | sort | uniq -c | tr '\n' ' ' | tr -s ' ')" \
    ' 1 "absent" 2 "new" 3 "unchanged" '
  check "the absent result is the fixed map's old warning" \
    same "$(json s.sarif '/runs/0/results/5/message/text') $(json s.sarif '/runs/0/results/5/locations/0/physicalLocation/artifactLocation/uri')" \
    "\"Key 'F99' not recognized; line skipped\" \"maps/b.qav\""
  check "the scripts were written all the same" test -s tuz/a.tuz -a -s tuz/b.tuz
  run -d tuz --force --baseline=losses.json --report=losses.json maps
  check "the baseline renewed: status 1 for what was new" same "$rc" 1
  check "the baseline renewed: it is this run's report" same "$(json losses.json /totals/newSinceBaseline)" 2
  run -d tuz --force --baseline=losses.json maps
  check "against the renewed baseline: status 0" same "$rc" 0
  # A baseline that cannot serve is refused before any map is read: nothing is written.
  printf '{"tool": {"name": "qav2tuz", "version": "1.5.0"}, "maps": []}\n' >old.json
  printf '{"tool": {"name": "qav2tuz", "version": "1.6.0"}, "maps": [{"source": "a.qav", "diagnostics": [{"code": 6, "line": 1}]}]}\n' >bare.json
  printf '{"tool": {"name": "qav2tuz", "version": "1.6.0"}, "maps": [' >cut.json
  printf '[%.0s' $(seq 1 2000) >deep.json
  mkfifo fifo.json
  : >empty.json
  while IFS='|' read -r file said; do
    rm -rf fresh
    timeout 10 "$program" -d fresh --baseline="$file" maps </dev/null >stdout.txt 2>stderr.txt
    rc=$?
    check "baseline $file: status 1" same "$rc" 1
    check "baseline $file: why" same "$(cat stdout.txt)" "$said"
    check "baseline $file: nothing written" test ! -e fresh
  done <<'EOF'
moved.sarif|Cannot compare with 'moved.sarif': it is not a JSON report of qav2tuz
old.json|Cannot compare with 'old.json': it is a report of qav2tuz 1.5.0, which wrote no fingerprints: make a new report to compare with
bare.json|Cannot compare with 'bare.json': a diagnostic in it has no fingerprint
cut.json|Cannot compare with 'cut.json': it is not a JSON text
deep.json|Cannot compare with 'deep.json': it is not a JSON text
empty.json|Cannot compare with 'empty.json': it is not a JSON text
fifo.json|Unable to open 'fifo.json': Not a regular file
missing.json|Unable to open 'missing.json': No such file or directory
maps|Unable to open 'maps': Is a directory
EOF
  ;;
dry)
  # -n: the run as it would be, with the reports, but no script, no folder, no temporary file; its
  # status and summary are those of the real run that follows. -q: no warning line.
  mkdir -p maps/new maps/same maps/diff
  cp "$examples/vt220.qav" maps/new/a.qav
  cp "$examples/hp700.qav" maps/same/b.qav
  printf 'FOO = NULL\nSET NUM-LOCK ON\n' >maps/diff/c.qav
  printf 'SET NUM-LOCK ON\nF1 HELP-SCREEN\n' >maps/stop.qav
  mkdir -p out/same out/diff
  "$program" maps/same/b.qav out/same/b.tuz </dev/null >/dev/null
  printf 'old\n' >out/diff/c.tuz
  tree() { find out -exec stat -c '%n %i %y %z %a' {} + | sort; }
  for force in "" --force; do
    before=$(tree)
    # shellcheck disable=SC2086
    run -n $force -d out --report=dry.json --sarif=dry.sarif maps
    dry_rc=$rc
    cp stdout.txt dry.txt
    check "-n $force: nothing written, no folder made" same "$(tree)" "$before"
    check "-n $force: no temporary file" no_temporaries
    check "-n $force: the summary begins with what it is" same "$(sed -n '/^Dry run/,/^$/p' dry.txt)" \
      "Dry run: no script and no folder was written; the counts are what the run would
make."
    check "-n $force: the JSON report says so" same "$(json dry.json /dryRun)" true
    check "-n $force: the SARIF log says so" grep -q '"properties": {"dryRun": true}' dry.sarif
    # shellcheck disable=SC2086
    run $force -d out --report=real.json maps
    check "-n $force: the status of the run that follows" same "$dry_rc" "$rc"
    check "-n $force: what the run that follows prints" same "$(sed -e '/^Dry run/,/^$/d' \
      -e 's/^  would be refused /  refused          /' -e 's/^Scripts to write /Scripts written  /' \
      -e 's/^Lines to write /Lines written  /' -e 's/ to replace)/ replaced)/' dry.txt)" "$(cat stdout.txt)"
    check "-n $force: the report of the run that follows" \
      same "$(sed 's/"dryRun": true/"dryRun": false/' dry.json)" "$(cat real.json)"
    if [ -z "$force" ]; then
      check "-n: a script that differs refused" \
        grep -qxF "'maps/diff/c.qav' not translated: 'out/diff/c.tuz' exists (--force replaces it)" dry.txt
      rm -rf out/new out/stop.tuz # made by the run that followed
    else
      check "-n --force: the states" same "$(grep -o '"scriptState": "[a-z]*"' dry.json | cut -d'"' -f4 | tr '\n' ' ')" \
        "replaced new unchanged new "
    fi
  done
  run -n -d out --report=r/dry.json maps
  check "-n: no folder made for a report either" same "$(head -n 1 stdout.txt)" \
    "Unable to open 'r/dry.json': No such file or directory"
  check "-n: no folder made for a report: status 1" test "$rc" = 1 -a ! -e r
  # A script that could not even be made is foreseen: a file where its folder goes.
  printf 'a file\n' >blocked
  run -n -d blocked/out maps/stop.qav
  check "-n: a file where a folder goes, foreseen" \
    same "$(head -n 1 stdout.txt)" "Unable to open 'blocked/out/stop.tuz': Not a directory"
  check "-n: a file where a folder goes: status 1" same "$rc" 1

  # -q: the warning lines left out, and nothing else; with -n too.
  for dry in "" -n; do
    rm -rf qout
    # shellcheck disable=SC2086
    run $dry -d qout maps
    grep -v ' : warning: ' stdout.txt >loud.txt
    rm -rf qout
    # shellcheck disable=SC2086
    run $dry -q -d qout maps
    check "-q $dry: what is printed, without the warning lines" cmp -s loud.txt stdout.txt
    check "-q $dry: the error and the summary printed" grep -q '^maps/stop.qav(2) : error: ' stdout.txt
    check "-q $dry: status 1" same "$rc" 1
  done
  ;;

*)
  echo "unknown group $group"
  exit 2
  ;;
esac

summary "batch.$group"
