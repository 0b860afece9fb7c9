#!/usr/bin/env bash
# The WebAssembly build's Node command against the native command: the same bytes on standard
# output and the same exit status for every source given.
# Usage: node_compare.sh SITE-DIR NATIVE-QAV2TUZ SOURCE...
set -u
site=$(realpath "$1")
native=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for source in "$@"; do
  node "$site/qav2tuz.mjs" "$source" >"$work/node.out" 2>"$work/node.err" </dev/null
  node_status=$?
  "$native" "$source" >"$work/native.out" 2>"$work/native.err" </dev/null
  native_status=$?
  if ! cmp -s "$work/node.out" "$work/native.out" || ! cmp -s "$work/node.err" "$work/native.err" ||
    [ "$node_status" != "$native_status" ]; then
    echo "FAIL $source: node exit $node_status, native exit $native_status"
    cmp "$work/node.out" "$work/native.out"
    failed=$((failed + 1))
  fi
done
echo "node and native: $(($# - failed)) of $# sources the same"
[ "$failed" -eq 0 ]
