#!/bin/sh
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Runs a test that needs tools beside the compiler when they are there as it runs: each TOOL must
# be a program on PATH that runs, which `TOOL --version` finishing with status 0 shows; one that is
# missing, may not be run or fails to start counts as missing. Otherwise the test is skipped with
# CTest's code 77 (its SKIP_RETURN_CODE), and says which tools are missing and the Debian packages
# that have them. This is the one rule by which the tests look for a tool: the shell tests ask it
# through the harness's `need`.
# Usage: need.sh TOOL[=PACKAGE]... -- COMMAND [ARGUMENT...]
tools=
packages=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  tool=${1%%=*}
  "$tool" --version </dev/null >/dev/null 2>&1 || {
    tools="${tools:+$tools, }$tool"
    packages="${packages:+$packages }${1#*=}"
  }
  shift
done
[ $# -gt 1 ] || { echo "usage: need.sh TOOL[=PACKAGE]... -- COMMAND [ARGUMENT...]" >&2; exit 2; }
shift
if [ -n "$tools" ]; then
  echo "skipped: $tools not found on PATH, or not runnable (on Debian, install $packages)"
  exit 77
fi
exec "$@"
