#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Translates a shipped example and compares the script and the warnings byte for byte, both with
# the script in a file of its own and with script and warnings sharing standard output.
# Usage: example_test.sh PROGRAM EXAMPLE-WITHOUT-SUFFIX
set -u
program=$1
example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$example")
cp "$example.qav" "$work/$name.qav"
cd "$work" || exit 1

status=0
"$program" "$name.qav" "$name.tuz" >"$name.msg" </dev/null || { echo "exit status $? with an output file"; status=1; }
cmp "$name.tuz" "$example.tuz" || status=1
cmp "$name.msg" "$example.msg" || status=1

"$program" "$name.qav" >console.txt </dev/null || { echo "exit status $? on standard output"; status=1; }
grep -a -E '^[^ ]+\([0-9]+\) : warning: ' console.txt >warnings.txt
grep -a -v -E '^[^ ]+\([0-9]+\) : warning: ' console.txt >script.txt
cmp script.txt "$example.tuz" || status=1
cmp warnings.txt "$example.msg" || status=1
[ "$status" -eq 0 ] && echo "$name: 1 passed, 0 failed" || echo "$name: 0 passed, 1 failed"
exit "$status"
