#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# End-to-end tests of the batch form against what lies on disk, each group in a temporary folder:
# scripts that meet through links, files under two names, paths to the system's limits, what a dry
# run foresees, scripts found equal however they came to be, maps that stop, names that are no
# plain text, a working folder that goes, and option words after the names.
# Usage: disk_test.sh PROGRAM EXAMPLES-DIR GROUP
set -u
program=$(realpath "$1")
examples=$(realpath "$2")
group=$3
. "$(dirname "$0")/harness.sh"

run() { # run ARGS...: the program with no input; sets rc, and stdout.txt and stderr.txt
  "$program" "$@" </dev/null >stdout.txt 2>stderr.txt
  rc=$?
}

no_temporaries() { [ -z "$(find . -name '*qav2tuz-partial*')" ]; }
stamps() { find "$1" -type f -exec stat -c '%n %i %y %z %a' {} + | sort; }

need_namespace() { # ends the group as skipped where no mount namespace of its own may be made
  need unshare=util-linux
  unshare -rm true 2>/dev/null && return
  echo "skipped: no mount namespace may be made here (unshare -rm is refused)"
  exit 77
}

printf 'SET NUM-LOCK ON\n' >keys.qav
"$program" keys.qav keys.ref </dev/null >/dev/null
printf 'SET CAPS-LOCK ON\n' >caps.qav
"$program" caps.qav caps.ref </dev/null >/dev/null

case $group in
places)
  # A link to a folder inside the output makes two scripts one file: both maps are refused, each
  # naming the other, and nothing is written, with --force too and where the file exists.
  mkdir -p maps/a maps/b
  cp keys.qav maps/a/x.qav
  cp caps.qav maps/b/x.qav
  for before in none equal; do
    for force in "" --force; do
      rm -rf out
      mkdir -p out/a
      ln -s a out/b
      [ "$before" = equal ] && cp keys.ref out/a/x.tuz
      was=$(stamps out)
      run $force -j 1 -d out maps
      check "link inside the output ($before $force): status 1" same "$rc" 1
      check "link inside the output ($before $force): both refused, each naming the other" same \
        "$(grep 'not translated' stdout.txt)" \
        "'maps/a/x.qav' not translated: 'out/a/x.tuz' meets the script of 'maps/b/x.qav'
'maps/b/x.qav' not translated: 'out/b/x.tuz' meets the script of 'maps/a/x.qav'"
      check "link inside the output ($before $force): nothing written" same "$(stamps out)" "$was"
      check "link inside the output ($before $force): counted as collisions" \
        grep -Eq '^  refused +2  \(2 collision\)$' stdout.txt
    done
  done

  # A link that appears during the run, after the maps were found: the map that comes second finds
  # the file the first one put or left in place, and is refused, never replacing it.
  mkdir -p first/a second/b
  cp keys.qav first/a/x.qav
  cp caps.qav second/b/x.qav
  for before in none equal; do
    for force in "" --force; do
      rm -rf out feed.qav
      mkdir -p out/a
      [ "$before" = equal ] && cp keys.ref out/a/x.tuz
      mkfifo feed.qav
      "$program" $force -j 1 -d out first feed.qav second </dev/null >stdout.txt 2>stderr.txt &
      pid=$!
      # The first map is in place once the pipe's map has begun its script; then the link goes in,
      # then the pipe's bytes.
      for _ in $(seq 1 500); do [ -n "$(find out -name '.feed.tuz.qav2tuz-partial-*')" ] && break; sleep 0.01; done
      ln -s a out/b
      cp keys.qav feed.qav
      wait "$pid"
      rc=$?
      check "a link made during the run ($before $force): status 1" same "$rc" 1
      check "a link made during the run ($before $force): the second map refused" same \
        "$(grep 'not translated' stdout.txt)" \
        "'second/b/x.qav' not translated: 'out/b/x.tuz' meets the script of 'first/a/x.qav'"
      check "a link made during the run ($before $force): the first map's script stays" cmp -s keys.ref out/a/x.tuz
      check "a link made during the run ($before $force): no temporary file" no_temporaries
    done
  done

  # One file under two names that give two scripts (hard links) is a map for each, in the report too.
  mkdir -p users
  cp keys.qav users/default.qav
  ln users/default.qav users/user1.qav
  run -d uout --report=r.json users
  check "hard links: status 0" same "$rc" 0
  check "hard links: two maps" grep -Eq '^Maps found +2$' stdout.txt
  check "hard links: each its script" test "$(cat uout/default.tuz)" = "$(cat keys.ref)" -a \
    "$(cat uout/user1.tuz)" = "$(cat keys.ref)"
  check "hard links: the report lists each" same "$(grep -c '"source": "users/' r.json)" 2
  # ... while one file reached twice for one script stays one map.
  run -d uout2 users users/default.qav ./users/user1.qav
  check "hard links named again: two maps" grep -Eq '^Maps found +2$' stdout.txt
  ;;

limits)
  # Script paths to the system's limit: the batch form writes every path the single form writes,
  # though its temporary file's name is longer. (Folders of 100 bytes, and a name that ends the
  # path at the length asked for.)
  part=$(printf 'd%.0s' $(seq 1 100))
  for total in 4071 4080 4095; do
    rm -rf out
    folder=out
    while [ $((${#folder} + 1 + 100 + 1 + 150)) -le "$total" ]; do folder="$folder/$part"; done
    length=$((total - ${#folder} - 1 - 4)) # the script's name without ".tuz"
    name=$(printf 'n%.0s' $(seq 1 "$length"))
    cp keys.qav "$name.qav"
    mkdir -p "$folder"
    run -d "$folder" "$name.qav"
    check "a script path of $total bytes: status 0" same "$rc" 0
    check "a script path of $total bytes: written" cmp -s keys.ref "$folder/$name.tuz"
    check "a script path of $total bytes: no temporary file" no_temporaries
    rm "$folder/$name.tuz"
    "$program" "$name.qav" "$folder/$name.tuz" </dev/null >/dev/null
    check "a script path of $total bytes: the single form writes it too" cmp -s keys.ref "$folder/$name.tuz"
    rm "$name.qav"
  done

  # A name of more bytes than the folder takes is foreseen by a dry run as the run fails it: a
  # source named without an extension, of 252 bytes, gets ".tuz" added, 256 bytes.
  noext=$(printf 'z%.0s' $(seq 1 252))
  cp keys.qav "$noext"
  for dry in -n ""; do
    rm -rf lo
    run $dry -d lo "$noext"
    check "a script name of 256 bytes ${dry:-run}: status 1" same "$rc" 1
    check "a script name of 256 bytes ${dry:-run}: the reason" \
      grep -qxF "Unable to open 'lo/$noext.tuz': File name too long" stdout.txt
    check "a script name of 256 bytes ${dry:-run}: not written" grep -Eq '^  (would not be|not) written +1$' stdout.txt
  done
  check "a script name of 256 bytes: no folder left" test ! -e lo

  # A long name of characters of several bytes: the temporary name is cut at a character's start.
  mkdir wide
  wname=$(printf 'é%.0s' $(seq 1 124)) # 248 bytes
  cp keys.qav "wide/$wname.qav"
  run -d wout wide
  check "a name of two-byte characters: written" cmp -s keys.ref "wout/$wname.tuz"
  ;;

foresight)
  # What a dry run foresees, as the run then does it: an output folder that is a link that leads
  # nowhere (an unmounted share), a file where a folder goes.
  mkdir maps
  cp keys.qav maps/a.qav
  while IFS='|' read -r what make reason; do
    for dry in -n ""; do
      rm -rf out
      eval "$make"
      run $dry -d out/sub maps
      check "$what ${dry:-run}: status 1" same "$rc" 1
      check "$what ${dry:-run}: the reason" grep -qxF "Unable to open 'out/sub/a.tuz': $reason" stdout.txt
    done
  done <<'EOF'
an output folder that leads nowhere|ln -s nowhere out|No such file or directory
a file where the output folder goes|printf x >out|Not a directory
EOF
  ;;

readonly)
  # Replacing on a read-only file system: foreseen by the dry run with the run's reason; an equal
  # script is unchanged all the same. (In a mount namespace of its own.)
  need_namespace
  mkdir maps out
  cp keys.qav maps/a.qav
  printf 'old\n' >out/a.tuz
  cp keys.qav maps/b.qav
  cp keys.ref out/b.tuz
  # shellcheck disable=SC2016 # expanded by the inner shell
  unshare -rm bash -c 'mount --bind out out && mount -o remount,bind,ro out &&
    "$0" -n --force -d out maps >dry.txt 2>&1; echo $? >dry.rc
    "$0" --force -d out maps >run.txt 2>&1; echo $? >run.rc' "$program"
  check "a read-only file system: the dry run's status is the run's" same "$(cat dry.rc)" "$(cat run.rc)"
  check "a read-only file system: status 1" same "$(cat run.rc)" 1
  check "a read-only file system: the run's reason" \
    grep -qxF "Unable to write 'out/a.tuz': Read-only file system" run.txt
  check "a read-only file system: foreseen" grep -qxF "Unable to write 'out/a.tuz': Read-only file system" dry.txt
  check "a read-only file system: an equal script unchanged" grep -Eq '^Scripts unchanged +1$' run.txt
  check "a read-only file system: the old script kept" same "$(cat out/a.tuz)" old
  ;;

equal)
  # Two first runs at once into one folder: each script is put in place by one of them, and the
  # other finds it equal, unchanged; none is refused.
  mkdir maps
  for i in $(seq 1 1000); do cp keys.qav "maps/m$i.qav"; done
  "$program" -d out maps </dev/null >first.txt 2>&1 &
  one=$!
  "$program" -d out maps </dev/null >second.txt 2>&1 &
  two=$!
  wait "$one"
  rc1=$?
  wait "$two"
  rc2=$?
  check "two first runs at once: both status 0" same "$rc1:$rc2" 0:0
  [ "$rc1:$rc2" = 0:0 ] || grep -v -e 'warning:' -e '^ ' -e '^$' first.txt second.txt | sort | uniq -c | head -n 20
  check "two first runs at once: nothing refused" same "$(cat first.txt second.txt | grep -c 'not translated')" 0
  check "two first runs at once: no differing scripts" same "$(cat first.txt second.txt | grep -c 'differ')" 0
  # Each run's scripts: written (the first line of a summary where all are new) or unchanged.
  counted=0
  for run in first.txt second.txt; do
    written=$(sed -n 's/^\(Scripts\|Lines\) written *\([0-9]*\).*/\2/p' "$run" | head -n 1)
    unchanged=$(sed -n 's/^Scripts unchanged *\([0-9]*\)$/\1/p' "$run")
    counted=$((counted + ${written:-0} + ${unchanged:-0}))
  done
  check "two first runs at once: each script written once, and found unchanged by the other" \
    same "$counted:$(find out -name '*.tuz' | wc -l)" 2000:1000
  check "two first runs at once: no temporary file" no_temporaries

  # A script changed in place while it is compared (its first byte, after the comparison passed
  # it) is not unchanged: the map is not written, with the reason.
  for i in $(seq 1 3000); do cat "$examples/vt220.qav"; done >big.qav
  "$program" big.qav big.ref </dev/null >/dev/null
  rm -rf out
  mkdir out
  cp big.ref out/feed.tuz
  other=X
  [ "$(head -c 1 big.ref)" = X ] && other=Y
  mkfifo feed.qav
  size=$(stat -c %s big.qav)
  "$program" -d out feed.qav </dev/null >stdout.txt 2>stderr.txt &
  pid=$!
  {
    head -c $((size / 2)) big.qav
    sleep 0.5 # the comparison passes the first bytes
    printf '%s' "$other" | dd of=out/feed.tuz conv=notrunc bs=1 count=1 2>/dev/null
    tail -c +$((size / 2 + 1)) big.qav
  } >feed.qav 2>/dev/null
  wait "$pid"
  rc=$?
  check "a script changed while compared: status 1" same "$rc" 1
  check "a script changed while compared: the reason" \
    grep -qxF "Unable to write 'out/feed.tuz': Changed while it was read" stdout.txt
  ;;

stopped)
  # A map that stops never replaces a whole script, with --force too: the old script is kept,
  # the map is reported as stopped with its script kept, and the status is 1.
  mkdir maps
  printf 'SET NUM-LOCK ON\nF1 HELP-SCREEN\n' >maps/s.qav
  for force in "" --force; do
    rm -rf out
    mkdir out
    printf 'a complete script\n' >out/s.tuz
    was=$(stamps out)
    run $force -d out --report=r.json maps
    check "a stopped map over a script $force: status 1" same "$rc" 1
    check "a stopped map over a script $force: the old script kept" same "$(stamps out)" "$was"
    check "a stopped map over a script $force: its error printed" grep -q '^maps/s.qav(2) : error: ' stdout.txt
    check "a stopped map over a script $force: not refused" same "$(grep -c 'not translated' stdout.txt)" 0
    check "a stopped map over a script $force: stopped, its script kept" \
      same "$(grep -c '"outcome": "stopped"' r.json):$(grep -c '"scriptState": "kept"' r.json)" 1:1
    check "a stopped map over a script $force: the summary says so" grep -Eq '^Scripts kept +1$' stdout.txt
    check "a stopped map over a script $force: no differing script" same "$(grep -c 'differ' stdout.txt)" 0
    check "a stopped map over a script $force: no temporary file" no_temporaries
  done
  # Where no script is, the partial one is written, as the single form writes it.
  rm -rf out
  run -d out maps
  "$program" maps/s.qav s.ref </dev/null >/dev/null
  check "a stopped map, no script there: the partial script" cmp -s s.ref out/s.tuz
  ;;

names)
  # Names on the console are inert: a control byte or a bidirectional formatting character of a
  # path is shown as '?', in the diagnostic lines and the refusals; the report keeps the bytes.
  mkdir maps
  for name in $'new\nline' $'\e[2Jclear' $'\u202etxt'; do printf 'FOO = NULL\n' >"maps/$name.qav"; done
  run -d out --report=r.json maps
  check "odd names: one diagnostic line each" same "$(grep -c ' : warning: ' stdout.txt)" 3
  check "odd names: the lines" same "$(grep ' : warning: ' stdout.txt | LC_ALL=C sort)" \
    "maps/???txt.qav(1) : warning: Key 'FOO' not recognized; line skipped
maps/?[2Jclear.qav(1) : warning: Key 'FOO' not recognized; line skipped
maps/new?line.qav(1) : warning: Key 'FOO' not recognized; line skipped"
  check "odd names: no byte of them raw on the console" test "$(LC_ALL=C grep -c $'\e\|\xe2\x80\xae' stdout.txt)" -eq 0
  check "odd names: the report keeps them" grep -qF '"source": "maps/new\u000aline.qav"' r.json
  check "odd names: the scripts get the names' bytes" test -f $'out/new\nline.tuz' -a -f $'out/\u202etxt.tuz'
  printf 'old\n' >$'out/new\nline.tuz'
  run -d out maps
  check "odd names: a refusal" grep -qxF "'maps/new?line.qav' not translated: 'out/new?line.tuz' exists (--force replaces it)" stdout.txt
  ;;

cwd)
  # A working folder that is gone: the SARIF log, which names the sources from it, is refused
  # before anything is written, with the reason; without it the run does its work.
  top=$(pwd)
  mkdir maps gone
  cp keys.qav maps/a.qav
  (
    cd gone && rmdir "$top/gone" &&
      "$program" -d "$top/out" --report="$top/r.json" --sarif="$top/s.sarif" "$top/maps" </dev/null >"$top/stdout.txt" 2>&1
    echo $? >"$top/rc"
  )
  check "a working folder gone, a SARIF log asked for: status 1" same "$(cat rc)" 1
  check "a working folder gone, a SARIF log asked for: the reason" \
    grep -qxF "Unable to open '$top/s.sarif': No such file or directory" stdout.txt
  check "a working folder gone, a SARIF log asked for: nothing written" test ! -e out -a ! -e r.json -a ! -e s.sarif
  check "a working folder gone: no reason is 'Success'" same "$(grep -c 'Success' stdout.txt)" 0
  mkdir gone
  (
    cd gone && rmdir "$top/gone" && "$program" -d "$top/out" --report="$top/r.json" "$top/maps" </dev/null >"$top/stdout.txt" 2>&1
    echo $? >"$top/rc"
  )
  check "a working folder gone: status 0" same "$(cat rc)" 0
  check "a working folder gone: the script and the report" test -f out/a.tuz -a -f r.json

  # The working folder removed during the run changes nothing: the SARIF log names the sources
  # from the folder the run began in.
  rm -rf out
  mkdir gone
  mkfifo feed.qav
  (
    cd gone && "$program" -d "$top/out" --sarif="$top/s.sarif" "$top/feed.qav" </dev/null >"$top/stdout.txt" 2>&1
    echo $? >"$top/rc"
  ) &
  sleep 0.3
  rmdir gone
  cp keys.qav feed.qav
  wait
  check "a working folder removed during the run: status 0" same "$(cat rc)" 0
  check "a working folder removed during the run: the SARIF log" grep -qF "\"uri\": \"file://$top/gone/\"" s.sarif
  ;;

usage)
  # An option word after the names, in the batch form, is a usage error: nothing is written. After
  # "--" it is a name.
  mkdir maps
  cp keys.qav maps/a.qav
  help=$("$program" --help)
  while read -r word; do
    rm -rf out
    run -d out maps "$word"
    check "'$word' after the names: the reason and the usage" same "$(cat stdout.txt)" \
      "Option '$word' goes before the names"$'\n'"$help"
    check "'$word' after the names: status 1, nothing written" same "$rc:$(test -e out && echo out)" 1:
  done <<'EOF'
-n
--dry-run
-j
--jobs=2
-d
--output-dir=o
--force
-q
--quiet
--report=r.json
--sarif=s.sarif
--help
--jobs
EOF
  rm -rf out
  run -d out -- maps -n
  check "'-n' after '--': a name" grep -qxF "Unable to open '-n': No such file or directory" stdout.txt
  rm -rf out
  run -d out maps -- -n
  check "'-n' after the names and '--': a name" grep -qxF "Unable to open '-n': No such file or directory" stdout.txt
  check "'-n' after the names and '--': the other maps written" cmp -s keys.ref out/a.tuz
  run keys.qav single.tuz -n
  check "the single form: later arguments ignored" same "$rc:$(cat single.tuz)" "0:$(cat keys.ref)"
  ;;

emptied)
  # A folder the run made for a script that then could not be written is removed again. (A full
  # file system of its own, in a mount namespace of its own.)
  need_namespace
  mkdir -p small deep/sub
  for i in $(seq 1 200); do cat "$examples/vt220.qav"; done >deep/sub/big.qav
  # shellcheck disable=SC2016 # expanded by the inner shell
  unshare -rm bash -c 'mount -t tmpfs -o size=64k tmpfs small && "$0" -d small/out deep >full.txt 2>&1;
    echo $? >full.rc; find small >left.txt' "$program"
  check "a full file system: status 1" same "$(cat full.rc)" 1
  check "a full file system: the reason" grep -qxF "Unable to write 'small/out/sub/big.tuz': No space left on device" full.txt
  check "a full file system: the folders made for it removed" same "$(cat left.txt)" small
  ;;

*)
  echo "unknown group $group"
  exit 2
  ;;
esac

summary "disk.$group"
