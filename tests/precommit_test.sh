#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The pre-commit hook of .pre-commit-hooks.yaml, run by pre-commit at each git commit of a site's
# repository that takes the hook from a repository of its own: a copy of the hook's file, committed,
# reached by its path (nothing is fetched), with pre-commit's cache in the test's folder and the
# program first on PATH as qav2tuz.
#   scripts   an unchanged tree passes; a map edited fails, its script rewritten, and passes once
#             the new script is staged; a script edited by hand is put back
#   baseline  with --baseline, a map that loses something new fails until the baseline is made
#             again; skipped where the command does not take --baseline
# Usage: precommit_test.sh PROGRAM SOURCE-DIR scripts|baseline
set -u
program=$(realpath "$1")
source_dir=$(realpath "$2")
group=$3
. "$(dirname "$0")/harness.sh"
need git pre-commit

mkdir bin
ln -s "$program" bin/qav2tuz
export PATH=$PWD/bin:$PATH
export PRE_COMMIT_HOME=$PWD/pre-commit-home
# git with no configuration of this machine's: its own user, its own branch name.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=$PWD/gitconfig
git config --global user.name "qav2tuz tests"
git config --global user.email "tests@qav2tuz.invalid"
git config --global init.defaultBranch main

case $group in
scripts) args="[-d, tuz, --force, maps]" ;;
baseline)
  # Until the command takes --baseline, it reads "--baseline=FILE" as the first name, a map.
  qav2tuz -d probe -n --baseline=probe.json >probe.txt 2>&1
  if grep -qF -- "--baseline=probe.json" probe.txt; then
    echo "skipped: qav2tuz does not take --baseline ($(head -n 1 probe.txt))"
    exit 77
  fi
  args="[-d, tuz, --force, --baseline=losses.json, maps]"
  ;;
*)
  echo "unknown group: $group"
  exit 2
  ;;
esac

# The hook's repository, from the file alone, so that a checkout that is no git repository (a
# source tarball) serves as well.
mkdir hooks
cp "$source_dir/.pre-commit-hooks.yaml" hooks/
git -C hooks init -q
git -C hooks add .pre-commit-hooks.yaml
git -C hooks commit -q -m "the hook"
rev=$(git -C hooks rev-parse HEAD)

# The site: two maps, one in a folder of its own, their scripts, and the configuration.
mkdir -p site/maps/vt
cd site || exit 1
printf 'alt F1 = HELP-SCREEN\nFOO = NULL\n' >maps/keys.qav
printf 'alt F2 = HELP-SCREEN\n' >maps/vt/VT220.QAV
cat >.pre-commit-config.yaml <<END
repos:
  - repo: $work/hooks
    rev: $rev
    hooks:
      - id: qav2tuz
        args: $args
END
qav2tuz -d tuz --report=losses.json maps >/dev/null
git init -q
git add .
git commit -q -m "the maps and their scripts"
pre-commit install >/dev/null

# commit MESSAGE: git commit, its output in commit.txt; true when a commit was made.
commit() {
  local before
  before=$(git rev-parse HEAD)
  git commit -q -m "$1" >commit.txt 2>&1
  [ "$(git rev-parse HEAD)" != "$before" ]
}
# shows REGEX: a line of the commit's output matches.
shows() { grep -qE -- "$1" commit.txt || { echo "  no line of the output matches $1:"; sed 's/^/  | /' commit.txt; return 1; }; }
# translated MAP: the map's script as the single form writes it.
translated() { qav2tuz "$1" "$work/single.tuz" >/dev/null; cat "$work/single.tuz"; rm -f "$work/single.tuz"; }

echo "notes" >notes.txt
git add notes.txt
check "a commit over unchanged scripts is made" commit "notes"
check "  the hook ran and passed" shows '^qav2tuz\.+Passed$'

case $group in
scripts)
  printf 'alt F3 = HELP-SCREEN\n' >>maps/vt/VT220.QAV
  git add maps/vt/VT220.QAV
  check "a commit of an edited map is not made" eval '! commit "a map edited"'
  check "  the hook failed, for it changed a file" shows '^qav2tuz\.+Failed$'
  check "  and it says so" shows '^- files were modified by this hook$'
  check "  the script is the map's new translation, at its place" same "$(cat tuz/vt/VT220.tuz)" \
    "$(translated maps/vt/VT220.QAV)"
  check "  the other script is left as it was" same "$(git status --porcelain tuz)" " M tuz/vt/VT220.tuz"
  git add tuz/vt/VT220.tuz
  check "a commit of the map with its new script is made" commit "a map edited, its script"
  check "  and holds the new script" same "$(git show HEAD:tuz/vt/VT220.tuz)" "$(translated maps/vt/VT220.QAV)"

  # A script edited by hand is put back.
  echo "KEYMAP F9 TO Nothing" >>tuz/keys.tuz
  git add tuz/keys.tuz
  check "a commit of a script edited by hand is not made" eval '! commit "a script edited"'
  check "  the script is the map's translation again" same "$(cat tuz/keys.tuz)" "$(translated maps/keys.qav)"
  ;;
baseline)
  printf 'BAR = NULL\n' >>maps/keys.qav
  git add maps/keys.qav
  check "a commit of a map that loses a new word is not made" eval '! commit "a map that loses more"'
  git add tuz
  check "  nor with its new script staged" eval '! commit "a map that loses more, its script"'
  check "  the hook failed with the command's status" shows '^- exit code: 1$'
  qav2tuz -d tuz --report=losses.json maps >/dev/null
  git add losses.json
  check "a commit of the map with the baseline made again is made" commit "a map that loses more, accepted"
  ;;
esac
summary "precommit.$group"
