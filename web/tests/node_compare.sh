#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The WebAssembly build's Node command against the native command: the same bytes on standard
# output and standard error and the same exit status for every source given, for a source that
# does not exist, for a command line without one and for --version. The sources are shared out
# among as many lanes as there are cores, each comparing its share one after another: most of a
# comparison is Node starting, and a fuzz corpus holds thousands of sources.
# Usage: node_compare.sh SITE-DIR NATIVE-QAV2TUZ SOURCE...
set -u
site=$(realpath "$1")
native=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lanes=$(nproc)

compare() { # compare DIR WHAT ARGS...: both commands on the same command line, their output in DIR
  local dir=$1 what=$2
  shift 2
  node "$site/qav2tuz.mjs" "$@" >"$dir/node.out" 2>"$dir/node.err" </dev/null
  local node_status=$?
  "$native" "$@" >"$dir/native.out" 2>"$dir/native.err" </dev/null
  local native_status=$?
  if ! cmp -s "$dir/node.out" "$dir/native.out" || ! cmp -s "$dir/node.err" "$dir/native.err" ||
    [ "$node_status" != "$native_status" ]; then
    echo "FAIL $what: node exit $node_status, native exit $native_status"
    cmp "$dir/node.out" "$dir/native.out"
    echo >>"$dir/failed"
  fi
}

lane() { # lane N SOURCE...: every lanes-th source from the N-th
  local n=$1 i=0 source
  shift
  mkdir -p "$work/$n"
  if [ "$n" -eq 0 ]; then
    compare "$work/$n" "no source"
    compare "$work/$n" "the version" --version
    compare "$work/$n" "a source that does not exist" "$work/no-such-map.qav"
  fi
  for source in "$@"; do
    [ $((i++ % lanes)) -eq "$n" ] && compare "$work/$n" "$source" "$source"
  done
}

for ((n = 0; n < lanes; n++)); do
  lane "$n" "$@" &
done
wait
failed=$(cat "$work"/*/failed 2>/dev/null | wc -l)
echo "node and native: $(($# + 3 - failed)) of $(($# + 3)) command lines the same"
[ "$failed" -eq 0 ]
