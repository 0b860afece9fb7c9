#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The rule by which the tests look for a tool (need.sh, and the harness's need through it): a tool
# counts as there only when it runs. Each case puts a python3 on a PATH of its own, beside the few
# programs that need.sh and the harness run, and no other python3: one that runs, a file that may not be
# run, one that fails, one that cannot start, none.
# Usage: need_test.sh
set -u
. "$(dirname "$0")/harness.sh"
# shellcheck disable=SC2154 # harness_dir: the harness's own folder
rule=$harness_dir/need.sh

# bin KIND: a folder with what need.sh and the harness run, and a python3 of that kind.
bin() {
  local program
  mkdir "$1"
  for program in sh true chmod rm; do ln -s "$(type -P "$program")" "$1/$program"; done
  case $1 in
  runs) printf '#!/bin/sh\necho "Python 3.0"\n' >runs/python3 && chmod +x runs/python3 ;;
  not-executable) printf '#!/bin/sh\necho "Python 3.0"\n' >not-executable/python3 ;;
  fails) printf '#!/bin/sh\nexit 1\n' >fails/python3 && chmod +x fails/python3 ;;
  cannot-start) printf '#!/nowhere/python\n' >cannot-start/python3 && chmod +x cannot-start/python3 ;;
  none) ;;
  esac
}
for kind in runs not-executable fails cannot-start none; do bin "$kind"; done
skip_line="skipped: python3 not found on PATH, or not runnable (on Debian, install python3)"

# need.sh with each PATH: the command runs, with its status, only where python3 runs.
for kind in runs not-executable fails cannot-start none; do
  out=$(PATH=$PWD/$kind /bin/sh "$rule" python3 -- /bin/sh -c 'echo ran; exit 3')
  rc=$?
  if [ "$kind" = runs ]; then
    check "a python3 that runs: the command run" same "$out" ran
    check "a python3 that runs: the command's status" same "$rc" 3
  else
    check "a python3 that $kind: skipped, saying what to install" same "$out" "$skip_line"
    check "a python3 that $kind: status 77" same "$rc" 77
  fi
done

# Several tools: each one missing named, with its package, in the order given.
out=$(PATH=$PWD/fails /bin/sh "$rule" python3 true nothing-here=some-package -- /bin/true)
rc=$?
check "two of three missing: both named, with their packages" same "$out" \
  "skipped: python3, nothing-here not found on PATH, or not runnable (on Debian, install python3 some-package)"
check "two of three missing: status 77" same "$rc" 77
out=$(/bin/sh "$rule" python3 2>&1)
check "no command: the usage" same "$out" "usage: need.sh TOOL[=PACKAGE]... -- COMMAND [ARGUMENT...]"

# The harness's need, in a shell test: it ends the test as skipped, or lets it go on.
for kind in runs not-executable none; do
  out=$(bash -c '. "$1"; PATH=$2 need python3; echo "went on"' need_test "$harness_dir/harness.sh" "$PWD/$kind" 2>&1)
  rc=$?
  if [ "$kind" = runs ]; then
    check "need, a python3 that runs: the test goes on" same "$out:$rc" "went on:0"
  else
    check "need, a python3 that is $kind: the test skipped" same "$out:$rc" "$skip_line:77"
  fi
done
summary need
