#!/usr/bin/env bash
# End-to-end tests of the batch form, qav2tuz -d DIR [OPTIONS] SOURCE..., and of the option words
# at the front of the command line, each group in a temporary folder. What a map prints and the
# script it gets are those of the single form, run on the same source.
# Usage: batch_test.sh PROGRAM EXAMPLES-DIR GROUP
set -u
program=$(realpath "$1")
examples=$(realpath "$2")
group=$3
. "$(dirname "$0")/harness.sh"

run() { # run ARGS...: the program with no input; sets out (standard output, every byte), err and rc
  "$program" "$@" </dev/null >stdout.txt 2>stderr.txt
  rc=$?
  out=$(cat stdout.txt; printf x)
  out=${out%x}
  err=$(cat stderr.txt)
}

# expect SOURCE SCRIPT ...: the maps of a run in their order, each with its script under the output
# folder ("-" for a map that gets none). Makes expected.txt, what the maps print, from the single
# form (each with its script in a file of its own, so that only its messages go to standard output),
# and single/N.tuz, the script of map N.
expect() {
  rm -rf single expected.txt
  mkdir single
  : >expected.txt
  expected_scripts=()
  local n=0
  while [ $# -gt 0 ]; do
    n=$((n + 1))
    "$program" "$1" "single/$n.tuz" </dev/null >>expected.txt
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

no_temporaries() { [ -z "$(find . -name '*qav2tuz-partial*')" ]; }

# Python 3 reads the JSON files and drives a terminal; without it those checks are left out.
have_python=0
command -v python3 >/dev/null && have_python=1
[ "$have_python" = 1 ] || echo "Python 3 not found: the checks that need it are left out"

# json_whole FILE [PYTHON-CHECK]: FILE is one whole JSON value; the check, on `value`, holds too.
# (Without Python 3: that it ends where a JSON object ends.)
json_whole() {
  [ "$have_python" = 1 ] || { same "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" '}\n'; return; }
  python3 -c 'import json, sys; value = json.load(open(sys.argv[1])); exec(sys.argv[2])' "$1" "${2:-}"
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
--|No QAV file or folder given
--report=r.json|No QAV file or folder given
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
  check "single form with a report: the report written" json_whole one.json 'assert value["maps"][0]["outcome"] == "translated"'
  ;;

tree)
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
  if [ "$(id -u)" != 0 ]; then # root reads a file whatever its mode
    printf 'SET NUM-LOCK ON\n' >maps/locked.qav
    chmod 000 maps/locked.qav
    locked=(maps/locked.qav -)
  fi
  expect maps/B.QAV B.tuz maps/a.qav a.tuz maps/gone.qav - maps/link.qav link.tuz "${locked[@]}" \
    maps/stop.qav stop.tuz "maps/sub dir/c.Qav" "sub dir/c.tuz" "maps/sub dir/deeper/d.qav" "sub dir/deeper/d.tuz" \
    maps/x.qav/y.qav x.qav/y.tuz top/keys.map keys.tuz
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
    $'"missing/" not found\n"gone/" not found'

  mkdir empty
  run -d out4 empty
  check "no map found: the message" same "$(head -n 1 stdout.txt)" "No map found: no file whose name ends in .qav"
  check "no map found: the summary" grep -Eq '^Maps found +0$' stdout.txt
  check "no map found: status 1" same "$rc" 1

  # On a terminal, the progress line on standard error: drawn over itself within the width, never
  # a line feed, cleared at the end; standard output as without it.
  expect maps/B.QAV B.tuz maps/a.qav a.tuz maps/gone.qav - maps/link.qav link.tuz "${locked[@]}" \
    maps/stop.qav stop.tuz "maps/sub dir/c.Qav" "sub dir/c.tuz" "maps/sub dir/deeper/d.qav" "sub dir/deeper/d.tuz" \
    maps/x.qav/y.qav x.qav/y.tuz top/keys.map keys.tuz
  if [ "$have_python" = 1 ]; then
    python3 - "$program" <<'EOF'
import fcntl, os, pty, struct, subprocess, sys, termios
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 30, 0, 0))
with open("stdout.txt", "wb") as out:
    subprocess.run([sys.argv[1], "-j", "2", "-d", "out5", "maps", "top/keys.map"], stdin=subprocess.DEVNULL,
                   stdout=out, stderr=slave)
os.close(slave)
drawn = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    drawn += chunk
open("progress.txt", "wb").write(drawn)
EOF
    check "progress: standard output as without a terminal" maps_printed
    check "progress: the scripts" scripts_written out5
    check "progress: drawn" grep -q '\[0/' progress.txt
    check "progress: no line feed" same "$(tr -cd '\n' <progress.txt | wc -c)" 0
    check "progress: each drawing within 29 columns" \
      same "$(tr '\r' '\n' <progress.txt | awk 'length($0) > 29' | wc -l)" 0
    check "progress: cleared at the end" same "$(tail -c 31 progress.txt | od -An -c | tr -d ' \n')" '\r\r'
  fi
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
  check "existing scripts kept" same "$(head -n 3 stdout.txt)" \
    "'maps/a.qav' not translated: 'out/a.tuz' exists (--force replaces it)
'maps/b.qav' not translated: 'out/b.tuz' exists (--force replaces it)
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
    for pair in $refused; do want+="'${pair%%=*}' not translated: another source would write '${pair#*=}' too"$'\n'; done
    check "collision '$sources': each refused" same "$(grep 'not translated' stdout.txt; printf x)" "${want}x"
    check "collision '$sources': status 1" same "$rc" 1
    for pair in $refused; do check "collision '$sources': ${pair#*=} not written" test ! -e "${pair#*=}"; done
    for script in $kept; do check "collision '$sources': $script written" cmp -s keys.ref "$script"; done
  done <<'EOF'
c1/x.qav c2/x.qav|c1/x.qav=cout/x.tuz c2/x.qav=cout/x.tuz|
c1/x.qav c3/z.qav c1/x.qav|c1/x.qav=cout/x.tuz c1/x.qav=cout/x.tuz|cout/z.tuz
c3|c3/y.QAV=cout/y.tuz c3/y.qav=cout/y.tuz|cout/z.tuz
c4|c4/k.qav=cout/k.tuz c4/k.tuz/w.qav=cout/k.tuz/w.tuz|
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
  # A large run stopped in the middle by SIGTERM, or SIGINT: it removes its temporary files, leaves
  # every script whole or absent, and ends with status 1.
  for i in $(seq 1 400); do cat "$examples/vt220.qav"; done >map.qav
  "$program" map.qav map.ref </dev/null >/dev/null
  mkdir big
  for i in $(seq 1 300); do ln map.qav "big/m$i.qav"; done
  for signal in TERM INT; do
    rm -rf out
    # A job started in the background ignores SIGINT; the program is started with it as usual.
    if [ "$have_python" = 1 ]; then
      python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
        "$program" -j 2 -d out big </dev/null >stdout.txt 2>stderr.txt &
    elif [ "$signal" = TERM ]; then
      "$program" -j 2 -d out big </dev/null >stdout.txt 2>stderr.txt &
    else
      continue
    fi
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
  check "reports: the JSON report whole, the maps in order" json_whole r/report.json \
    'assert [m["source"] for m in value["maps"]] == ["maps/a.qav", "maps/b.qav", "maps/c.qav", "maps/d.qav"]'
  check "reports: the SARIF log whole, every diagnostic in it" json_whole r/log.sarif \
    "assert value['version'] == '2.1.0' and sum(len(run['results']) for run in value['runs']) == $diagnostics"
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
  run -d out --report=maps/c.qav maps
  check "a report file that is a source" same "$(tail -n 1 stdout.txt)" "Cannot write to 'maps/c.qav': it is the source file"
  rm -rf out
  run -d out --report=keys.qav/r.json maps
  check "a report file that cannot be made" same "$(tail -n 1 stdout.txt)" "Unable to open keys.qav/r.json"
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
  check "scripts that cannot be opened: the diagnostics, then the message" \
    same "$(grep -v ' : warning: ' stdout.txt | head -n 2)" $'Unable to open outfile/a.tuz\nUnable to open outfile/b.tuz'
  check "scripts that cannot be opened: status 1" same "$rc" 1
  check "scripts that cannot be opened: the diagnostics" same "$(grep ' : warning: ' stdout.txt)" "$(cat a.msg)"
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

*)
  echo "unknown group $group"
  exit 2
  ;;
esac

summary "batch.$group"
