#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The command under an allocation limit: every allocation from the Nth on fails, for every N
# until a run needs no more. A run then ends with "Out of memory" as its last line and status 1,
# after a part of what it writes with no limit, or writes all of that with status 0; it never
# crashes. A batch run on two threads leaves no temporary file, and each script it leaves is whole. (The first two allocations of all are the reserves for exceptions of the two C++
# runtimes, the library's and the program's, made before the program starts: the count begins
# after them.)
# Usage: allocation_test.sh PROGRAM FAILMALLOC-LIBRARY EXAMPLE.qav
set -u
program=$(realpath "$1")
shim=$(realpath "$2")
example=$(realpath "$3")
. "$(dirname "$0")/harness.sh"
cp "$example" map.qav

limited() { # limited N ARGS...: runs the program with allocations from the Nth on failing
  local n=$1
  shift
  QAV2TUZ_FAIL_FROM=$n LD_PRELOAD=$shim "$program" "$@" </dev/null >out.txt 2>err.txt
}

mkdir -p tree/sub
cp map.qav tree/a.qav
cp map.qav tree/sub/b.qav
scripts=(out/a.tuz out/sub/b.tuz)

for where in console file batch; do
  args=(map.qav)
  [ "$where" = file ] && args=(map.qav map.tuz)
  [ "$where" = batch ] && args=(-j 2 -d out tree)
  rm -rf map.tuz out
  "$program" "${args[@]}" </dev/null >expected.txt
  [ "$where" = file ] && cat map.tuz >>expected.txt
  [ "$where" = batch ] && { cp out/a.tuz whole.tuz && cat "${scripts[@]}" >>expected.txt; }
  ended=0
  for n in $(seq 3 400); do
    rm -rf map.tuz out
    limited "$n" "${args[@]}"
    rc=$?
    if [ "$rc" -eq 0 ]; then
      [ "$where" = file ] && cat map.tuz >>out.txt
      [ "$where" = batch ] && cat "${scripts[@]}" >>out.txt
      check "$where: limit $n, the whole output" cmp -s out.txt expected.txt
      ended=1
      break
    fi
    check "$where: limit $n, status 1" same "$rc" 1
    check "$where: limit $n, out of memory is the last line" same "$(tail -n 1 out.txt)" "Out of memory"
    head -n -1 out.txt >before.txt
    check "$where: limit $n, what came before is a part of the output" \
      cmp -s before.txt <(head -c "$(stat -c %s before.txt)" expected.txt)
    if [ "$where" = batch ]; then
      check "$where: limit $n, no temporary file left" same "$(find . -name '*qav2tuz-partial*')" ""
      for script in "${scripts[@]}"; do
        [ ! -e "$script" ] || check "$where: limit $n, $script whole" cmp -s whole.tuz "$script"
      done
    fi
  done
  check "$where: a limit that is never reached" same "$ended" 1
done
summary allocation
