#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# End-to-end tests of the built program's command line, each group in a temporary folder.
# Usage: cli_test.sh PROGRAM GROUP
set -u
program=$(realpath "$1")
group=$2
. "$(dirname "$0")/harness.sh"
run() { # run STDIN-TEXT ARGS...: sets out, err, rc
  local input=$1
  shift
  printf '%s' "$input" | "$program" "$@" >stdout.txt 2>stderr.txt
  rc=$?
  out=$(cat stdout.txt; printf x)
  out=${out%x}
  err=$(cat stderr.txt)
}

banner=$'-----------------------------------------------------\nQAV2TUZ Version 1.0 -- QAV to TUZ Translation Utility\n-----------------------------------------------------\n\nFormat: QAV2TUZ <qav file> [<tuz file>]\n\n'
# What --help shows after the banner: the batch form's options.
options=$'Batch:  QAV2TUZ -d <dir> [options] <qav file or folder>...\n\nOptions, before the first name:\n  -d DIR, --output-dir=DIR  write the scripts under DIR; a folder is searched\n                            for the files whose names end in .qav\n  -j N, --jobs=N            translate on N threads (default: one a processor)\n  --force                   replace existing scripts that differ, but not\n                            read-only ones\n  -n, --dry-run             write no script: show what a run would do\n  -q, --quiet               print no warning lines\n  --report=FILE             write a JSON report of the maps to FILE\n  --sarif=FILE              write the diagnostics to FILE as a SARIF log\n  --baseline=FILE           compare with FILE, the JSON report of an earlier\n                            run: a diagnostic it lacks makes the status 1\n  --                        end the options\n-j, -n, -q, --force and --baseline go with -d; --report and --sarif report\none map too.\n\n'
printf 'SET NUM-LOCK ON\n' >keys.qav
script=$'SET NUM-LOCK YES                             \n'
printf 'old contents\n' >old.tuz

case $group in
usage)
  run '' ; check "no argument: banner" same "$out" "$banner"; check "no argument: status 1" same "$rc" 1
  run '' --help; check "--help: banner and options" same "$out" "$banner$options"; check "--help: status 0" same "$rc" 0
  run '' -h; check "-h: banner and options" same "$out" "$banner$options"; check "-h: status 0" same "$rc" 0
  # The release's version, the library's; the banner keeps its own.
  # shellcheck disable=SC2154 # harness_dir: the harness's own folder
  version=$(sed -n 's/^#define QAV2TUZ_VERSION "\(.*\)"$/\1/p' "$harness_dir/../include/qav2tuz/qav2tuz.h")
  run '' --version; check "--version: the header's version" same "$out" "qav2tuz $version"$'\n'
  check "--version: status 0" same "$rc" 0
  cp keys.qav ./--help
  run '' ./--help; check "a file named --help as ./--help" same "$out" "$script"
  run '' keys.qav; check "one name: script on standard output" same "$out" "$script"; check "status 0" same "$rc" 0
  run '' keys.qav ''; check "empty second name is none" same "$out" "$script"
  run '' keys.qav new.tuz extra words; check "further names ignored" same "$out" ""
  check "further names ignored: output written" same "$(cat new.tuz)" "${script%$'\n'}"
  printf 'F1 HELP-SCREEN\nSET NUM-LOCK ON\n' >stop.qav
  run '' stop.qav
  check "stopped translation" same "$out" $'stop.qav(1) : error: Equals sign expected after key; translation stopped\n'
  check "stopped translation: status 1" same "$rc" 1
  printf 'FOO = NULL\nF2 = NULL\n' >warn.qav
  run '' warn.qav
  check "warnings among the script" same "$out" $'warn.qav(1) : warning: Key \'FOO\' not recognized; line skipped\nKEYMAP F2                TO Nothing          \n'
  check "warnings: status 0" same "$rc" 0
  ;;
open)
  run '' missing.qav old.tuz
  check "missing source" same "$out" $'"missing.qav" not found\n'; check "missing source: status 1" same "$rc" 1
  check "missing source: output untouched" same "$(cat old.tuz)" "old contents"
  run '' missing.qav never.tuz; check "missing source: output not created" test ! -e never.tuz
  mkdir folder
  run '' folder; check "directory as source" same "$out" $'"folder" not found\n'; check "status 1" same "$rc" 1
  run '' keys.qav fresh.tuz; check "new output: no question" same "$out" ""
  check "new output: written" same "$(cat fresh.tuz; printf x)" "${script}x"; check "status 0" same "$rc" 0
  run '' keys.qav nodir/out.tuz; check "output not opened" same "$out" $'Unable to open nodir/out.tuz\n'
  check "output not opened: status 1" same "$rc" 1
  long=$(printf 'd%.0s' {1..120})
  mkdir -p "$long/$long/$long"
  cp keys.qav "$long/$long/$long/k.qav"
  run '' "$long/$long/$long/k.qav" "$long/$long/$long/k.tuz"
  check "names longer than 259 characters" same "$(cat "$long/$long/$long/k.tuz"; printf x)" "${script}x"
  ;;
read)
  # A source that opens and cannot be read: /proc/self/mem, read from address 0, which no process
  # maps.
  if [ ! -r /proc/self/mem ]; then
    echo "skipped: /proc/self/mem may not be read here"
    exit 77
  fi
  run '' /proc/self/mem
  check "read error" same "$out" $'/proc/self/mem(1) : error: Unable to read source; translation stopped\n'
  check "read error: status 1" same "$rc" 1
  ;;
overwrite)
  question="Overwrite 'old.tuz' (y or n)? "
  for answer in y Y $'y\r'; do
    printf 'old contents\n' >old.tuz
    run "$answer"$'\n' keys.qav old.tuz
    check "answer $(printf %q "$answer") overwrites" same "$(cat old.tuz; printf x)" "${script}x"
    check "answer $(printf %q "$answer"): the question" same "$out" "$question"; check "status 0" same "$rc" 0
  done
  for answer in n yes '' ' y ' 'y y' "no line end"; do
    printf 'old contents\n' >old.tuz
    if [ "$answer" = "no line end" ]; then run '' keys.qav old.tuz; else run "$answer"$'\n' keys.qav old.tuz; fi
    check "answer '$answer' refuses" same "$(cat old.tuz)" "old contents"
    check "answer '$answer': only the question" same "$out" "$question"; check "answer '$answer': status 1" same "$rc" 1
  done
  "$program" keys.qav old.tuz <&- >stdout.txt 2>&1; rc=$?
  check "standard input closed refuses" same "$(cat old.tuz)" "old contents"; check "status 1" same "$rc" 1
  ;;
refusal)
  printf 'old contents\n' >readonly.tuz
  chmod 444 readonly.tuz
  run $'y\n' keys.qav readonly.tuz
  check "read-only output" same "$out" $'Permission to write to \'readonly.tuz\' denied\n'
  check "read-only output: status 1" same "$rc" 1; check "read-only unchanged" same "$(cat readonly.tuz)" "old contents"
  mkdir outdir
  run $'y\n' keys.qav outdir
  check "directory output" same "$out" $'Permission to write to \'outdir\' denied\n'; check "status 1" same "$rc" 1
  cp keys.qav source.qav
  ln source.qav hard.qav
  ln -s source.qav soft.qav
  for name in source.qav hard.qav soft.qav ./source.qav; do
    run $'y\n' source.qav "$name"
    check "output $name is the source" same "$out" "Cannot write to '$name': it is the source file"$'\n'
    check "output $name: status 1" same "$rc" 1
    check "output $name: source unchanged" cmp -s source.qav keys.qav
  done
  ;;
faults)
  run $'y\n' keys.qav /dev/full
  check "output to /dev/full" same "$err" "Unable to write /dev/full"; check "status 1" same "$rc" 1
  "$program" keys.qav >/dev/full 2>stderr.txt; rc=$?
  check "standard output full" same "$(cat stderr.txt)" "Unable to write standard output"; check "status 1" same "$rc" 1
  "$program" keys.qav >&- 2>stderr.txt; rc=$?
  check "standard output closed" same "$(cat stderr.txt)" "Unable to write standard output"; check "status 1" same "$rc" 1
  "$program" keys.qav out.tuz >&- 2>stderr.txt; rc=$?
  check "standard output closed, script to a file: written there alone" same "$(cat out.tuz; printf x)" "${script}x"
  check "no message: status 0" same "$rc" 0
  run '' /dev/zero
  check "/dev/zero: line too long" same "$out" $'/dev/zero(1) : error: Line too long; translation stopped\n'
  check "/dev/zero: status 1" same "$rc" 1
  printf 'F1 = "abc' >eof.qav
  run '' eof.qav
  check "end of file in a string" same "$out" $'eof.qav(1) : error: End of file inside a quoted string; translation stopped\n'
  check "status 1" same "$rc" 1
  ;;
*)
  echo "unknown group $group"
  exit 2
  ;;
esac

summary "$group"
