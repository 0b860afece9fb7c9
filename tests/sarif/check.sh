#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Validates SARIF logs with the official SARIF validator (npm ci in this folder first): the run
# fails on any finding of level error, and on a warning that is not the one kept with a reason:
# SARIF2005, a tool's informationUri, since qav2tuz has no public page to point to.
# Usage: tests/sarif/check.sh LOG...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool="$here/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
[ -f "$tool" ] || { echo "run npm ci in $here first"; exit 1; }
[ -x "$tool" ] || chmod u+x "$tool" # npm does not run the package's own install step that does this
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for log in "$@"; do
  DOTNET_CLI_TELEMETRY_OPTOUT=1 "$tool" validate "$log" --level Error Warning -o "$work/findings.sarif" \
    >"$work/out.txt" 2>&1 || { cat "$work/out.txt"; failed=1; continue; }
  if ! python3 - "$work/findings.sarif" "$log" <<'PY'
import json, sys
findings = json.load(open(sys.argv[1]))
bad = 0
for result in findings["runs"][0].get("results", []):
    level, rule = result.get("level", "warning"), result.get("ruleId")
    arguments = result.get("message", {}).get("arguments", [])
    if level == "error" or rule != "SARIF2005":
        bad += 1
        print(f"{sys.argv[2]}: {level} {rule} {arguments}")
sys.exit(1 if bad else 0)
PY
  then
    failed=1
  fi
  rm -f "$work/findings.sarif"
done
echo "SARIF validator: $# logs, $([ "$failed" -eq 0 ] && echo "no finding but those kept" || echo "findings above")"
exit "$failed"
