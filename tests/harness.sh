# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Shared by the shell tests: a temporary folder to work in, removed at the end, and checks that
# count what passed and failed. Source it, then call check, and summary last.

# need TOOL[=PACKAGE]...: ends the test as skipped (CTest's code 77) unless each tool is there to
# run, by the rule of need.sh, which says what is missing.
harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
need() { sh "$harness_dir/need.sh" "$@" -- true || exit; }

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0
skipped=0

# check WHAT COMMAND...: runs the command; its status decides.
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

# skip WHAT WHY: a check that cannot be made here, named with the reason, so that it never passes
# unseen.
skip() {
  skipped=$((skipped + 1))
  echo "skipped: $1 ($2)"
}

# same ACTUAL EXPECTED: equal strings, or both shown.
same() { [ "$1" = "$2" ] || { printf '  expected: %q\n  actual:   %q\n' "$2" "$1"; return 1; }; }

# room MS: a time bound of MS milliseconds with room for a machine that runs other work beside the
# test, as the page's freeze test gives it: the bound itself, twice it with CI set, and three times
# with CI set on a machine of 2 cores or fewer, where the test shares two cores with the rest of
# the run.
room() {
  if [ -z "${CI:-}" ]; then
    echo "$1"
  elif [ "$(nproc)" -le 2 ]; then
    echo $(($1 * 3))
  else
    echo $(($1 * 2))
  fi
}

# summary NAME: the closing line and the status.
summary() {
  echo "$1: $passed passed, $failed failed$([ "$skipped" -eq 0 ] || echo ", $skipped skipped")"
  [ "$failed" -eq 0 ]
}
