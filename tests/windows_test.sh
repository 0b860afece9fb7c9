#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The Windows build under wine: the examples byte for byte (the golden files with CR LF line ends)
# and the command-line paths that apply on Windows, each in a temporary folder.
# Usage: windows_test.sh QAV2TUZ.EXE EXAMPLES-DIR
set -u
program=$(realpath "$1")
examples=$(realpath "$2")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$(mktemp -d)}
# Wine hands the program its arguments and the file names of this system in UTF-16, from the
# locale's character set: UTF-8 here, whatever the caller's locale.
export LC_ALL=C.UTF-8
. "$(dirname "$0")/harness.sh"
crlf() { sed 's/$/\r/' "$@"; }
run() { # run STDIN-TEXT ARGS...: sets out (with a final x, to keep the last line end) and rc
  local input=$1
  shift
  printf '%s' "$input" | wine "$program" "$@" >stdout.txt 2>/dev/null
  rc=$?
  out=$(cat stdout.txt; printf x)
}

wine wineboot -i >/dev/null 2>&1 # creates the prefix: a few seconds on first use

# The conversions of names and console text, case by case (a name with a lone surrogate among them,
# which no file under wine can have: wine's file names are this system's, in UTF-8).
texts=$(dirname "$program")/windows_text_test.exe
wine "$texts" >texts.txt 2>&1
check "the conversions of names and console text" same "$?" 0 || cat texts.txt
skip "a file whose name holds a lone surrogate, found, opened and reported" \
  "wine makes no such file; the conversions above take its name there and back"

for name in vt220 hp700; do
  cp "$examples/$name.qav" .
  wine "$program" "$name.qav" "$name.tuz" >"$name.msg" </dev/null
  check "$name: exit status" same "$?" 0
  check "$name: script with CR LF" cmp -s "$name.tuz" <(crlf "$examples/$name.tuz")
  check "$name: warnings with CR LF" cmp -s "$name.msg" <(crlf "$examples/$name.msg")
done

banner=$(printf -- '-----------------------------------------------------\nQAV2TUZ Version 1.0 -- QAV to TUZ Translation Utility\n-----------------------------------------------------\n\nFormat: QAV2TUZ <qav file> [<tuz file>]\n\n' | crlf; printf x)
run ''
check "no argument: banner" same "$out" "$banner"
check "no argument: status 1" same "$rc" 1
run '' --version
# shellcheck disable=SC2154 # harness_dir: the harness's own folder
version=$(sed -n 's/^#define QAV2TUZ_VERSION "\(.*\)"$/\1/p' "$harness_dir/../include/qav2tuz/qav2tuz.h")
check "--version: the header's version" same "$out" "qav2tuz $version"$'\r\nx'
check "--version: status 0" same "$rc" 0
run '' missing.qav old.tuz
check "missing source" same "$out" $'"missing.qav" not found\r\nx'
check "missing source: status 1" same "$rc" 1

printf 'SET NUM-LOCK ON\n' >keys.qav
script=$'SET NUM-LOCK YES                             \r\n'
question="Overwrite 'old.tuz' (y or n)? "
for answer in y Y $'y\r'; do
  printf 'old contents\n' >old.tuz
  run "$answer"$'\n' keys.qav old.tuz
  check "answer $(printf %q "$answer") overwrites" same "$(cat old.tuz; printf x)" "${script}x"
  check "answer $(printf %q "$answer"): the question" same "$out" "${question}x"
  check "answer $(printf %q "$answer"): status 0" same "$rc" 0
done
for answer in n yes '' "end of input"; do
  printf 'old contents\n' >old.tuz
  if [ "$answer" = "end of input" ]; then run '' keys.qav old.tuz; else run "$answer"$'\n' keys.qav old.tuz; fi
  check "answer '$answer' refuses" same "$(cat old.tuz)" "old contents"
  check "answer '$answer': status 1" same "$rc" 1
done
run '' keys.qav fresh.tuz
check "new output: no question" same "$out" "x"
check "new output: written" same "$(cat fresh.tuz; printf x)" "${script}x"

printf 'old contents\n' >readonly.tuz
chmod 444 readonly.tuz
run $'y\n' keys.qav readonly.tuz
check "read-only output" same "$out" $'Permission to write to \'readonly.tuz\' denied\r\nx'
check "read-only output: status 1" same "$rc" 1
mkdir outdir
run $'y\n' keys.qav outdir
check "directory output" same "$out" $'Permission to write to \'outdir\' denied\r\nx'
cp keys.qav source.qav
ln source.qav hard.qav
ln -s source.qav soft.qav
for name in source.qav hard.qav soft.qav; do
  run $'y\n' source.qav "$name"
  check "output $name is the source" same "$out" "Cannot write to '$name': it is the source file"$'\r\nx'
  check "output $name: status 1" same "$rc" 1
  check "output $name: source unchanged" cmp -s source.qav keys.qav
done
printf 'F1 HELP-SCREEN\n' >stop.qav
run '' stop.qav
check "stopped translation" same "$out" $'stop.qav(1) : error: Equals sign expected after key; translation stopped\r\nx'
check "stopped translation: status 1" same "$rc" 1

# The batch form on a small tree: the scripts with CR LF, the diagnostics with each path as found
# (the folder given, then '\\' and the path inside), in byte order, the same on one thread and four.
mkdir -p tree/sub "tree/with space"
cp "$examples/vt220.qav" tree/vt220.qav
cp "$examples/hp700.qav" tree/sub/HP700.QAV
printf 'F1 HELP-SCREEN\n' >"tree/with space/stop.qav"
{
  sed 's/^hp700\.qav/tree\\sub\\HP700.QAV/' "$examples/hp700.msg"
  sed 's/^vt220\.qav/tree\\vt220.qav/' "$examples/vt220.msg"
  echo 'tree\with space\stop.qav(1) : error: Equals sign expected after key; translation stopped'
} | crlf >batch.expected
for jobs in 1 4; do
  rm -rf out
  run '' -j "$jobs" -d out tree
  cp stdout.txt "batch.$jobs"
  check "batch -j $jobs: the diagnostics in order" cmp -s batch.expected <(head -c "$(stat -c %s batch.expected)" stdout.txt)
  check "batch -j $jobs: the summary follows" same "$(sed -n "$(($(wc -l <batch.expected) + 1))p" stdout.txt)" \
    "Maps found                       3"$'\r'
  check "batch -j $jobs: a stop, status 1" same "$rc" 1
  check "batch -j $jobs: vt220 with CR LF" cmp -s out/vt220.tuz <(crlf "$examples/vt220.tuz")
  check "batch -j $jobs: HP700 in its folder, with CR LF" cmp -s out/sub/HP700.tuz <(crlf "$examples/hp700.tuz")
  check "batch -j $jobs: the stopped map's script, empty" test -f "out/with space/stop.tuz" -a ! -s "out/with space/stop.tuz"
done
check "batch: -j 4 prints what -j 1 prints" cmp -s batch.1 batch.4
run '' -d out/sub tree/sub
check "batch: a script equal to its translation with CR LF, unchanged" grep -q $'^Scripts unchanged  *1\r$' stdout.txt
check "batch: a script unchanged: status 0" same "$rc" 0
printf 'old\n' >out/sub/HP700.tuz
run '' -d out/sub tree/sub
check "batch: an existing script that differs kept" same "$(head -n 1 stdout.txt)" \
  "'tree/sub\\HP700.QAV' not translated: 'out/sub\\HP700.tuz' exists (--force replaces it)"$'\r'
printf 'old\n' >out/vt220.tuz
run '' --force -d out tree/vt220.qav
check "batch --force: the script replaced" cmp -s out/vt220.tuz <(crlf "$examples/vt220.tuz")
check "batch --force: status 0" same "$rc" 0
# Windows compares names without regard to case: these two files would write one script. (One file
# named twice, in two letter cases, is one map.)
mkdir other
cp tree/vt220.qav other/VT220.QAV
run '' -d out3 tree/vt220.qav other/VT220.QAV
check "batch: names that differ in case collide" same "$(head -n 2 stdout.txt)" "$(printf '%s\r\n' \
  "'tree/vt220.qav' not translated: 'out3\\vt220.tuz' meets the script of 'other/VT220.QAV'" \
  "'other/VT220.QAV' not translated: 'out3\\VT220.tuz' meets the script of 'tree/vt220.qav'")"
check "batch: a collision writes nothing" test ! -e out3
run '' -d out5 tree/vt220.qav tree/VT220.QAV
check "batch: one file named in two letter cases is one map" same "$(grep -c 'Maps found  *1' stdout.txt)" 1
check "batch: one file named twice: its script" cmp -s out5/vt220.tuz <(crlf "$examples/vt220.tuz")
run '' -d out4 --report=report.json tree
check "batch: the report written whole" same "$(tail -c 3 report.json | od -An -c | tr -d ' ')" '}\r\n'
check "batch: no temporary file left" same "$(find . -name '*qav2tuz-partial*')" ""

# ---- Names in any script: UTF-16 for the system, UTF-8 inside the command and in the reports ----
# Each map warns on its second line, so that its diagnostic names it.
printf 'SET NUM-LOCK ON\nF1 = FOO\n' >names.qav
named=$'SET NUM-LOCK YES                             \r\n'
warning="(2) : warning: Function 'FOO' not recognized; line skipped"
# MAP|ITS SCRIPT: Cyrillic, CJK, accented, an emoji (a surrogate pair in UTF-16), spaces
while IFS='|' read -r map script; do
  cp names.qav "$map"
  run '' "$map" "$script"
  check "'$map': its diagnostic names it" same "$out" "$map$warning"$'\r\nx'
  check "'$map': status 0" same "$rc" 0
  check "'$map': the script '$script'" same "$(cat "$script"; printf x)" "${named}x"
  run $'y\n' "$map" "$script"
  check "'$map': the question names '$script'" same "$out" "Overwrite '$script' (y or n)? $map$warning"$'\r\nx'
  run '' "$map" "$map"
  check "'$map': the output is the source" same "$out" "Cannot write to '$map': it is the source file"$'\r\nx'
  run '' "нет $map" "$script"
  check "the missing 'нет $map' named" same "$out" "\"нет $map\" not found"$'\r\nx'
  check "the missing 'нет $map': status 1" same "$rc" 1
done <<'END'
карта клавиш.qav|вывод клавиш.tuz
鍵盤.qav|鍵盤.tuz
clé.QAV|Übersicht.tuz
🎹.qav|🎹 script.tuz
a map with spaces.qav|the script with spaces.tuz
END

# The batch form on a folder of such maps: each script at its name, the diagnostics naming them in
# the byte order of their names, a link to a folder not followed, and the reports' paths in the
# UTF-8 that the Linux build writes (SARIF's URIs percent-encoding its bytes).
mkdir -p maps/Übersicht maps/日本 "maps/with space"
# MAP (in maps)|ITS SCRIPT (in the output folder)|THE SARIF LOG'S URI OF THE MAP
maps_table="with space/a b.qav|with space/a b.tuz|maps/with%20space/a%20b.qav
Übersicht/clé.QAV|Übersicht/clé.tuz|maps/%C3%9Cbersicht/cl%C3%A9.QAV
карта клавиш.qav|карта клавиш.tuz|maps/%D0%BA%D0%B0%D1%80%D1%82%D0%B0%20%D0%BA%D0%BB%D0%B0%D0%B2%D0%B8%D1%88.qav
日本/鍵盤.qav|日本/鍵盤.tuz|maps/%E6%97%A5%E6%9C%AC/%E9%8D%B5%E7%9B%A4.qav
🎹.qav|🎹.tuz|maps/%F0%9F%8E%B9.qav"
while IFS='|' read -r map _ _; do cp names.qav "maps/$map"; done <<<"$maps_table"
ln -s ../tree "maps/ссылка" # a link to a folder: not searched
while IFS='|' read -r map _ _; do printf 'maps\\%s%s\n' "${map//\//\\}" "$warning"; done <<<"$maps_table" | crlf >names.expected
run '' -d "out names" --report=names.json --sarif=names.sarif maps
check "batch of names: the diagnostics, in order" cmp -s names.expected <(head -n 5 stdout.txt)
check "batch of names: a link to a folder not followed" grep -q $'^Maps found  *5\r$' stdout.txt
check "batch of names: status 0" same "$rc" 0
while IFS='|' read -r map script uri; do
  check "batch of names: the script '$script'" same "$(cat "out names/$script"; printf x)" "${named}x"
  check "batch of names: the JSON report's source 'maps\\${map//\//\\}'" \
    grep -qF "\"source\": \"maps\\\\${map//\//\\\\}\"," names.json
  check "batch of names: the JSON report's script 'out names\\${script//\//\\}'" \
    grep -qF "\"script\": \"out names\\\\${script//\//\\\\}\"," names.json
  check "batch of names: the SARIF log's URI $uri" grep -qF "\"uri\": \"$uri\"" names.sarif
done <<<"$maps_table"
# Windows folds the ASCII letters of a name: these two would write one script.
mkdir -p case/ÜBERSICHT
cp names.qav case/ÜBERSICHT/CLé.qav
run '' -d "out case" maps/Übersicht/clé.QAV case/ÜBERSICHT/CLé.qav
check "batch of names: names that differ in case collide" same "$(head -n 2 stdout.txt)" "$(printf '%s\r\n' \
  "'maps/Übersicht/clé.QAV' not translated: 'out case\\clé.tuz' meets the script of 'case/ÜBERSICHT/CLé.qav'" \
  "'case/ÜBERSICHT/CLé.qav' not translated: 'out case\\CLé.tuz' meets the script of 'maps/Übersicht/clé.QAV'")"
check "batch of names: a collision writes nothing" test ! -e "out case"

# A tree deeper than the system's 260 characters: such paths go to the system as "\\?\" and their
# absolute form, relative ones and ones from the root alike. (Wine takes long paths either way: what
# is tested here is that the long form names the same files.)
part=$(printf '%060d' 0)
deep="deep/$part/$part/$part/$part/$part/клавиши"
mkdir -p "$deep"
cp names.qav "$deep/глубоко.qav"
run '' -d "out deep" deep
check "a deep tree: its path is past 260 characters" test "$(printf '%s' "out deep/${deep#deep/}/глубоко.tuz" | wc -m)" -gt 260
check "a deep tree: the script at its place" same "$(cat "out deep/${deep#deep/}/глубоко.tuz"; printf x)" "${named}x"
check "a deep tree: status 0" same "$rc" 0
run '' "$deep/глубоко.qav" "$deep/relative.tuz"
check "a deep path: the single form, relative" same "$(cat "$deep/relative.tuz"; printf x)" "${named}x"
run '' "$PWD/$deep/глубоко.qav" "$PWD/$deep/from the root.tuz"
check "a deep path: the single form, from the root" same "$(cat "$deep/from the root.tuz"; printf x)" "${named}x"
run '' -d "out deep" deep
check "a deep tree: the script compared, unchanged" grep -q $'^Scripts unchanged  *1\r$' stdout.txt
check "a deep tree: no temporary file left" same "$(find . -name '*qav2tuz-partial*')" ""

# A map with more diagnostics than a run keeps in memory: the rest wait in a temporary file of the
# system's, which goes when it is closed. They come out as the single form prints them.
awk 'BEGIN { for (i = 1; i <= 20000; i++) print "F1 = FOO" }' >many.qav
run '' many.qav
mv stdout.txt many.single
run '' -d "out many" many.qav
check "many diagnostics: the batch form prints them all" cmp -s many.single <(head -c "$(stat -c %s many.single)" stdout.txt)
check "many diagnostics: the temporary file gone" same "$(find "$WINEPREFIX/drive_c" -name 'qav2tuz-*.tmp')" ""

# Ctrl+C, which wine sends for SIGINT, once the run has begun to write scripts: the run ends,
# says so, removes its temporary files and leaves each script whole or none.
awk 'BEGIN { for (i = 1; i <= 2000; i++) print "F1 = COMMAND-LINE \"dir\" RETURN" }' >slow.qav
run '' slow.qav slow.tuz
mkdir slow
for i in $(seq -w 1 300); do cp slow.qav "slow/m$i.qav"; done
wine "$program" -j 2 -d "out slow" slow >/dev/null 2>slow.err </dev/null &
pid=$!
for _ in $(seq 1 1000); do
  compgen -G "out slow/*.tuz" >/dev/null && break
  sleep 0.02
done
kill -INT "$pid"
wait "$pid"
rc=$?
check "Ctrl+C: said" same "$(cat slow.err; printf x)" $'Interrupted\r\nx'
check "Ctrl+C: status 1" same "$rc" 1
check "Ctrl+C: the run cut short" test "$(find "out slow" -name '*.tuz' | wc -l)" -lt 300
check "Ctrl+C: no temporary file left" same "$(find "out slow" -name '*qav2tuz-partial*')" ""
whole=1
for script in "out slow"/*.tuz; do cmp -s "$script" slow.tuz || whole=0; done
check "Ctrl+C: each script in place whole" same "$whole" 1
skip "closing the console, logoff and shutdown: the run cleans up before the system ends it" \
  "wine sends none of those events to a program"

# The console: where standard output is a console window, names and messages go out in UTF-16,
# and a map's bytes in the console's code page (437 under wine: 0x90 is É, 0x82 é). Wine makes a
# console on a terminal, which script(1) gives it, and writes what the program writes there in
# UTF-8, among escape sequences of its own.
printf 'F1 = \x90T\x82\n' >cp437.qav
untty() { perl -pe 's/\e\[K\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\e\][^\a]*\a//g; s/\r//g' "$@"; }
if ! script -qec true /dev/null </dev/null >/dev/null 2>&1; then
  skip "names on the console" "no terminal here: script(1) is missing or cannot make one"
else
  script -qec "stty cols 300; wine '$program' -n -d 'out tty' maps cp437.qav" /dev/null </dev/null >tty.raw 2>&1
  untty tty.raw >tty.txt
  while IFS='|' read -r map _ _; do
    line="maps\\${map//\//\\}$warning"
    if [ "$map" = 🎹.qav ] && ! grep -qF "$line" tty.txt && grep -qF "maps\\"$'\uFFFD\uFFFD'".qav$warning" tty.txt; then
      skip "the console's '$map'" "wine's console shows a character past U+FFFF as two U+FFFD"
    else
      check "the console: '$map'" grep -qF "$line" tty.txt
    fi
  done <<<"$maps_table"
  check "the console: a map's bytes in its code page" grep -qF "cp437.qav(1) : warning: Function 'ÉTé' not recognized; line skipped" tty.txt
fi

summary windows
