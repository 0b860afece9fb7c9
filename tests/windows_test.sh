#!/usr/bin/env bash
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

summary windows
