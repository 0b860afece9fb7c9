#!/usr/bin/env bash
# The WebAssembly build's Node command against the native command: the same bytes on standard
# output and standard error and the same exit status for every source given, for a source that
# does not exist, for a command line without one and for --version.
# Usage: node_compare.sh SITE-DIR NATIVE-QAV2TUZ SOURCE...
set -u
site=$(realpath "$1")
native=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
compare() { # compare WHAT ARGS...: both commands on the same command line
  local what=$1
  shift
  node "$site/qav2tuz.mjs" "$@" >"$work/node.out" 2>"$work/node.err" </dev/null
  node_status=$?
  "$native" "$@" >"$work/native.out" 2>"$work/native.err" </dev/null
  native_status=$?
  if ! cmp -s "$work/node.out" "$work/native.out" || ! cmp -s "$work/node.err" "$work/native.err" ||
    [ "$node_status" != "$native_status" ]; then
    echo "FAIL $what: node exit $node_status, native exit $native_status"
    cmp "$work/node.out" "$work/native.out"
    failed=$((failed + 1))
  fi
}
compare "no source"
compare "the version" --version
compare "a source that does not exist" "$work/no-such-map.qav"
for source in "$@"; do
  compare "$source" "$source"
done
echo "node and native: $(($# + 3 - failed)) of $(($# + 3)) command lines the same"
[ "$failed" -eq 0 ]
