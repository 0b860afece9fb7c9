#!/usr/bin/env bash
# Writes the SARIF logs and JSON reports of a few batch runs of the command and checks them: the
# logs with the official validator (check.sh), the reports as JSON. The runs: the examples; maps
# that draw every diagnostic code; file names with bytes 128 to 255 and spaces; a source outside
# the working folder.
# Usage: tests/sarif/logs.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p examples codes "names/caf$(printf '\xe9') d$(printf '\xe9j\xe0')" site/here
cp "$examples"/*.qav examples/
# Every warning in one map, and each error in a map of its own.
printf 'lshift F1 = NULL\nignore_shifts F2 = NULL\nS1 = NULL\n59 2 = NULL\n59 E0-PREFIXED = NULL\nFOO = NULL\nF3 = NO-SUCH\nF4 = CLEAR-DISPLAY\n' >codes/warnings.qav
printf 'F1 HELP\n' >codes/equals.qav
printf 'F1 =\n' >codes/function.qav
printf 'F1 = "abc' >codes/string.qav
head -c 70000 /dev/zero | tr '\0' x >codes/long.qav
printf 'F1 = NULL\nF\x80\xe9 = NULL\n' >"names/caf$(printf '\xe9') d$(printf '\xe9j\xe0')/m$(printf '\xfc').qav"
printf 'FOO = NULL\n' >site/outside.qav

status=0
run() { # run NAME ARGS...: a batch run from the working folder, its log and report kept
  local name=$1
  shift
  "$program" -d "out-$name" --sarif="$work/$name.sarif" --report="$work/$name.json" "$@" >"$name.txt" || true
  python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/$name.json" ||
    { echo "$name.json is no JSON"; status=1; }
}
run examples examples
run codes codes
run names names
[ -r /proc/self/mem ] && run read /proc/self/mem
(cd site/here && "$program" -d out --sarif="$work/outside.sarif" --report="$work/outside.json" ../outside.qav >/dev/null || true)
grep -q '"uri": "file://' "$work/outside.sarif" || { echo "a source outside the working folder has no file: URI"; status=1; }
for code in shift-state-converted shift-state-ignored key-not-supported int16-spec-not-supported \
  int9-modifier-not-supported key-not-recognized function-not-recognized function-not-supported \
  equals-expected function-expected eof-in-string line-too-long; do
  grep -q "\"ruleId\": \"$code\"" "$work/codes.sarif" || { echo "no result of $code"; status=1; }
done
bash "$here/check.sh" "$work"/*.sarif || status=1
exit "$status"
