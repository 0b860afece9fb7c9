#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The memory of a batch run grows with its maps and their paths, not with their diagnostics: a map
# of a million warnings beside another, on one thread and four, with and without the reports and
# -q, peaks within the single form's peak plus 64 MB, and runs on one thread under an address space
# of that size, writing both scripts and whole reports.
# Usage: memory_test.sh PROGRAM
set -u
program=$(realpath "$1")
. "$(dirname "$0")/harness.sh"
need time

peak() { # peak ARGS...: the peak resident memory of one run, in KB
  command time -f %M -o peak.txt "$program" "$@" </dev/null >/dev/null 2>&1
  tail -n 1 peak.txt
}

mkdir maps
yes 'F99 = X' | head -n 1000000 >maps/many.qav
printf 'SET NUM-LOCK ON\n' >maps/other.qav
single=$(peak maps/many.qav)
bound=$((single + 64 * 1024))
for jobs in 1 4; do
  for extra in "" -q "--report=r.json --sarif=s.sarif"; do
    rm -rf out
    # shellcheck disable=SC2086
    used=$(peak -j "$jobs" $extra -d out maps)
    check "-j $jobs ${extra:-plain}: $used KB within the single form's $single KB and 64 MB" test "$used" -le "$bound"
    check "-j $jobs ${extra:-plain}: both scripts" test -f out/many.tuz -a -f out/other.tuz
  done
done
rm -rf out r.json s.sarif
(
  ulimit -v "$bound"
  "$program" -j 1 --report=r.json --sarif=s.sarif -d out maps </dev/null >stdout.txt 2>&1
  echo $? >rc
)
check "under ulimit -v $bound: status 0" same "$(cat rc)" 0
check "under ulimit -v $bound: both scripts" test -f out/many.tuz -a -f out/other.tuz
check "under ulimit -v $bound: every warning in the reports" \
  same "$(grep -c '"identifier": "key-not-recognized", "severity"' r.json):$(grep -c '"ruleId": "key-not-recognized"' s.sarif)" 1000000:1000000
check "under ulimit -v $bound: the reports whole" same "$(tail -c 2 r.json | od -An -c | tr -d ' ')$(tail -c 2 s.sarif | od -An -c | tr -d ' ')" '}\n}\n'
summary memory.warnings
