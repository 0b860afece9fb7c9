#!/usr/bin/env bash
# Runs the editors' diagnostics pattern (the VS Code problem matcher's, an extended regular
# expression) over real output of the program: every diagnostic must match with the right file,
# line and kind, and no script line may match.
# Usage: matcher_test.sh PROGRAM TASKS-JSON
set -u
program=$1
pattern=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["tasks"][0]["problemMatcher"]["pattern"]["regexp"])' "$2")
. "$(dirname "$0")/harness.sh"
printf 'alt F1 = HELP-SCREEN\nlshift F2 = NULL\nFOO = NULL\n; note (1) : warning: in a comment\nF3 HELP-SCREEN\n' >"my keys.qav"
"$program" "my keys.qav" >console.txt

matches=$(grep -E -c "$pattern" console.txt)
check "lines that match" same "$matches" 3
fields=$(grep -E "$pattern" console.txt | sed -E "s/$pattern/\1|\2|\3/")
check "file, line and kind" same "$fields" $'my keys.qav|2|warning\nmy keys.qav|3|warning\nmy keys.qav|5|error'
check "script lines left alone" same "$(grep -E -v "$pattern" console.txt | grep -c '^KEYMAP\|^;')" 3
summary matcher
