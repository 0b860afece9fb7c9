#!/bin/sh
# Runs a test that needs tools beside the compiler when they are there as it runs: each TOOL must
# be a program on PATH that may be run. Otherwise the test is skipped with CTest's code 77 (its
# SKIP_RETURN_CODE), and says which tools are missing and the Debian packages that have them.
# Usage: need.sh TOOL[=PACKAGE]... -- COMMAND [ARGUMENT...]
tools=
packages=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  tool=${1%%=*}
  path=$(command -v "$tool") && [ -f "$path" ] && [ -x "$path" ] || {
    tools="${tools:+$tools, }$tool"
    packages="${packages:+$packages }${1#*=}"
  }
  shift
done
[ $# -gt 1 ] || { echo "usage: need.sh TOOL[=PACKAGE]... -- COMMAND [ARGUMENT...]" >&2; exit 2; }
shift
if [ -n "$tools" ]; then
  echo "skipped: $tools not found on PATH (on Debian, install $packages)"
  exit 77
fi
exec "$@"
