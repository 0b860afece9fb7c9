// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Runs the page's browser tests, every *_test.mjs of this folder, one after another, each in a Node
// process of its own with a Chromium of its own, and says how long each took; the status is 1 when
// any of them failed. The arguments are those of each test, SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR
// [WINDOWS-OUTPUTS-DIR]; without them, those of the README's builds in this checkout:
// build-web/site, build/qav2tuz and build-web/screenshots. `npm test` runs it so.
//
// Usage: node run_all.mjs [SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR [WINDOWS-OUTPUTS-DIR]]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const given = process.argv.slice(2);
const args = given.length > 0 ? given : ["build-web/site", "build/qav2tuz", "build-web/screenshots"].map((p) => path.join(repo, p));
if (args.length < 3) {
  console.error("usage: node run_all.mjs [SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR [WINDOWS-OUTPUTS-DIR]]");
  process.exit(2);
}
const [site, native] = args;
if (!fs.existsSync(path.join(site, "index.html")) || !fs.existsSync(native)) {
  console.error(`${site} and ${native} are needed: the README's builds make them (cmake -S . -B build && cmake --build build, ` +
    "and cmake --preset web && cmake --build --preset web)");
  process.exit(2);
}

const failed = [];
for (const test of fs.readdirSync(here).filter((name) => name.endsWith("_test.mjs")).sort()) {
  console.log(`== web/tests/${test}`);
  const started = Date.now();
  const run = spawnSync(process.execPath, [path.join(here, test), ...args], { stdio: "inherit" });
  console.log(`== web/tests/${test}: ${Math.round((Date.now() - started) / 1000)} s`);
  if (run.status !== 0) failed.push(`${test} (${run.status === null ? run.signal : "status " + run.status})`);
}
if (failed.length > 0) console.log(`failed: ${failed.join(", ")}`);
process.exit(failed.length > 0 ? 1 : 0);
