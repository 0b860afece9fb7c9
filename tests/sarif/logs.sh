#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Writes the SARIF logs and JSON reports of a few batch runs of the command and checks them: the
# logs with the official validator (check.sh) and against their reports (every result with a
# region, one invocation whose success and notifications tell what the report says of each map),
# the reports as strict UTF-8 JSON. The runs: the examples; maps that draw every diagnostic code;
# file names with bytes 128 to 255 and spaces; the codes again into the same folder, where each
# script exists, with a source that is not there; a source outside the working folder; the codes'
# maps, one changed, against the first run's report as a baseline.
# Usage: tests/sarif/logs.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p examples codes "names/caf$(printf '\xe9') d$(printf '\xe9j\xe0')" site/here
cp "$examples"/*.qav examples/
# Every warning in one map, and each error in a map of its own.
printf 'lshift F1 = NULL\nignore_shifts F2 = NULL\nS1 = NULL\n59 2 = NULL\n59 E0-PREFIXED = NULL\nFOO = NULL\nF3 = NO-SUCH\nF4 = CLEAR-DISPLAY\n' >codes/warnings.qav
printf 'F1 HELP\n' >codes/equals.qav
printf 'F1 =\n' >codes/function.qav
printf 'F1 = "abc' >codes/string.qav
head -c 70000 /dev/zero | tr '\0' x >codes/long.qav
printf 'F1 = NULL\nF\x80\xe9 = NULL\n' >"names/caf$(printf '\xe9') d$(printf '\xe9j\xe0')/m$(printf '\xfc').qav"
printf 'FOO = NULL\n' >site/outside.qav

status=0
run() { # [OUT=DIR] run NAME ARGS...: a batch run from the working folder into DIR (out-NAME), its log
  # and report kept
  local name=$1
  shift
  "$program" -d "${OUT:-out-$name}" --sarif="$work/$name.sarif" --report="$work/$name.json" "$@" >"$name.txt" || true
  python3 -c 'import json, sys; json.loads(open(sys.argv[1], "rb").read().decode("utf-8", "strict"))' \
    "$work/$name.json" || { echo "$name.json is no strict UTF-8 JSON"; status=1; }
  python3 - "$work/$name.sarif" "$work/$name.json" <<'PY' || status=1
import json, sys
log = json.loads(open(sys.argv[1], "rb").read().decode("utf-8", "strict"))
report = json.load(open(sys.argv[2]))
run = log["runs"][0]
bad = []
if run.get("defaultEncoding") != "IBM437":
    bad.append("no defaultEncoding IBM437")
for i, result in enumerate(run["results"]):
    region = result["locations"][0]["physicalLocation"].get("region", {})
    if region.get("startLine", 0) < 1:
        bad.append(f"result {i} ({result['ruleId']}) has no startLine")
invocations = run.get("invocations", [])
if len(invocations) != 1 or "commandLine" in invocations[0] or "startTimeUtc" in invocations[0]:
    bad.append("not one invocation without times and command line")
else:
    kinds = [n["id"] for n in run["tool"]["driver"]["notifications"]]
    notes = invocations[0]["toolExecutionNotifications"]
    for n in notes:
        if n["level"] != "error" or kinds[n["descriptor"]["index"]] != n["descriptor"]["id"] or not n["message"]["text"]:
            bad.append(f"notification {n} is no error with its descriptor and words")
    fates = {"not-opened": "map-not-opened", "refused": "map-refused", "not-written": "map-not-written"}
    wanted = sorted((fates[m["outcome"]], m["source"]) for m in report["maps"] if m["outcome"] in fates)
    wanted += [("folder-not-read", f["path"]) for f in report.get("foldersNotRead", [])]
    if len(notes) != len(wanted) or sorted(n["descriptor"]["id"] for n in notes) != sorted(w[0] for w in wanted):
        bad.append(f"notifications {[n['descriptor']['id'] for n in notes]} for {wanted}")
    t = report["totals"]
    successful = t["translated"] == t["maps"] and not report.get("foldersNotRead")
    if invocations[0]["executionSuccessful"] != successful:
        bad.append("executionSuccessful disagrees with the report")
for b in bad:
    print(f"{sys.argv[1]}: {b}")
sys.exit(1 if bad else 0)
PY
}
run examples examples
run codes codes
# The codes' maps again, one changed, against the first run's report: results new, unchanged, absent.
cp -r codes gate
printf 'lshift F1 = NULL\nS1 = NULL\nF5 = NOT-EVEN-THIS\n' >gate/warnings.qav
run gate --baseline="$work/codes.json" gate
for state in new unchanged absent; do
  grep -q "\"baselineState\": \"$state\"" "$work/gate.sarif" || { echo "no result $state"; status=1; }
done
grep -q '"partialFingerprints": {"qav2tuz/v1": "[0-9a-f]\{16\}"}' "$work/gate.sarif" || { echo "no fingerprints"; status=1; }
run names names
OUT=out-codes run again codes missing.qav # every script exists: each map refused, and one not there
[ -r /proc/self/mem ] && run read /proc/self/mem
(cd site/here && "$program" -d out --sarif="$work/outside.sarif" --report="$work/outside.json" ../outside.qav >/dev/null || true)
grep -q '"uri": "file://' "$work/outside.sarif" || { echo "a source outside the working folder has no file: URI"; status=1; }
for code in shift-state-converted shift-state-ignored key-not-supported int16-spec-not-supported \
  int9-modifier-not-supported key-not-recognized function-not-recognized function-not-supported \
  equals-expected function-expected eof-in-string line-too-long; do
  grep -q "\"ruleId\": \"$code\"" "$work/codes.sarif" || { echo "no result of $code"; status=1; }
done
bash "$here/check.sh" "$work"/*.sarif || status=1
exit "$status"
