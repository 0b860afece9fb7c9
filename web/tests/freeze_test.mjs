// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The page stays responsive with maps of any size: no task and no animation frame on the page's
// thread takes longer than the bound, as Chromium's Long Tasks and Long Animation Frames observers
// see them from before the page loads, while a 50 MB map and a map of ten million warnings are
// opened, maps are switched (a map opened while another is still on its way, two large maps of a
// folder chosen in turn) and a line is typed into a 10 MB map and undone. Along the way the results
// are checked: each download is the command's script, and a newer map is never replaced by an
// older one.
//
// The bound is 200 ms. With CI set it leaves room for a machine that runs other work beside the
// test: 400 ms, and 600 ms on a machine of 2 cores or fewer, where the page shares two cores with
// the test, the browser's other processes and the worker's translation, and the collector, with no
// core of its own, marks the ten million lines of a document on the page's thread.
//
// Usage: node freeze_test.mjs SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { repo, site, work, check, room, sameBytes, nativeRun, openPage, afterTranslation, choose, download, text, drawn, toEnd, shot, finish } from "./page_support.mjs";

const bound = room(200);

// Every long task and long animation frame of the page, from its first moment: {type, start,
// duration, scripts}, where `scripts` names what ran in a frame and for how long.
function observeLong() {
  window.longEntries = [];
  for (const type of ["longtask", "long-animation-frame"])
    new PerformanceObserver((list) => {
      for (const e of list.getEntries())
        window.longEntries.push({ type, start: e.startTime, duration: e.duration,
          scripts: (e.scripts || []).filter((s) => s.duration >= 20).map((s) => `${s.invoker || s.name} ${Math.round(s.duration)} ms`) });
    }).observe({ type, buffered: true });
  window.phases = [];
}
// What the test was doing when an entry began; null while it takes a screenshot and runs its
// accessibility check, which are its own work on the page's thread, not the page's.
const phase = (page, name) => page.evaluate((n) => window.phases.push({ name: n, at: performance.now() }), name);
// Download script pressed, as a phase of its own: the file that it saves is the script's bytes.
async function saved(page) {
  const doing = await page.evaluate(() => window.phases.at(-1).name);
  await phase(page, "saving the script");
  const file = await download(page, "lf");
  await phase(page, doing);
  return file.bytes;
}
async function still(page, name) {
  const doing = await page.evaluate(() => window.phases.at(-1).name);
  await phase(page, null);
  await shot(page, name);
  await phase(page, doing);
}

const mapOf = (name, size) => {
  const file = path.join(work, name);
  execFileSync("python3", [path.join(repo, "bench/generate_map.py"), size, file]);
  return file;
};
const big50 = mapOf("big50.qav", "50M");
const big10 = mapOf("big10.qav", "10M");
const many = path.join(work, "many.qav");
{
  const block = Buffer.concat(Array(100000).fill(Buffer.from("F21 = NULL\n")));
  const fd = fs.openSync(many, "w");
  for (let i = 0; i < 100; i++) fs.writeSync(fd, block);
  fs.closeSync(fd);
}
const typedLine = "alt F1 = HELP-SCREEN";
const scripts = { "big50.qav": nativeRun(big50).script, "big10.qav": nativeRun(big10).script };
{
  // The 10 MB map with a line typed at its end, under the same name.
  fs.mkdirSync(path.join(work, "typed"));
  const typed = path.join(work, "typed", "big10.qav");
  fs.writeFileSync(typed, Buffer.concat([fs.readFileSync(big10), Buffer.from(typedLine, "latin1")]));
  scripts.typed = nativeRun(typed).script;
}

const page = await openPage(pathToFileURL(path.join(site, "index.html")).href, undefined, undefined, observeLong);
const input = await page.$("#file");
const shown = () => text(page, "#source-name");

await phase(page, "opening the 50 MB map");
await choose(page, big50);
sameBytes("50 MB: the download is the command's script", await saved(page), scripts["big50.qav"]);
await still(page, "freeze-50M");

await phase(page, "opening the map of ten million warnings");
await choose(page, many);
check("ten million warnings: all counted", (await text(page, "#summary")).includes("10,000,000 warnings"), await text(page, "#summary"));
await toEnd(page);
check("ten million warnings: the last line is shown", (await drawn(page, "source")).includes("F21 = NULL"));
await still(page, "freeze-ten-million");

// A map opened while the one before is still being read, placed or translated: the newer one is
// shown, never the older after it.
for (const [first, second] of [["big50.qav", "big10.qav"], ["many.qav", "big50.qav"], ["big10.qav", "many.qav"]]) {
  await phase(page, `opening ${first}, then ${second} at once`);
  await afterTranslation(page, async () => {
    await input.uploadFile(path.join(work, first));
    await page.waitForSelector("body[data-fresh=no]");
    await new Promise((r) => setTimeout(r, 150));
    await input.uploadFile(path.join(work, second));
  });
  await new Promise((r) => setTimeout(r, 1000));
  check(`${first} then ${second}: ${second} is shown`, (await shown()) === second && (await page.$eval("body", (b) => b.dataset.fresh)) === "yes", await shown());
  if (scripts[second]) sameBytes(`${first} then ${second}: the download is ${second}'s script`, await saved(page), scripts[second]);
}

// Two large maps of a folder, chosen in turn and at once.
{
  const tree = path.join(work, "folder");
  fs.mkdirSync(tree);
  fs.copyFileSync(big50, path.join(tree, "a-big50.qav"));
  fs.copyFileSync(big10, path.join(tree, "b-big10.qav"));
  await phase(page, "opening a folder of two large maps");
  await afterTranslation(page, () => page.$("#folder-input").then((f) => f.uploadFile(tree)));
  await page.waitForSelector("body[data-folder=ready]");
  for (const [first, second] of [[1, 0], [0, 1]]) {
    await phase(page, `choosing map ${first + 1} of the folder, then map ${second + 1}`);
    await afterTranslation(page, async () => {
      await page.click(`#maps button[data-index="${first}"]`);
      await new Promise((r) => setTimeout(r, 300));
      await page.click(`#maps button[data-index="${second}"]`);
    });
    const name = ["a-big50.qav", "b-big10.qav"][second];
    check(`the folder: ${name} is shown last`, (await shown()) === "folder/" + name, await shown());
  }
  sameBytes("the folder: the download is the last map's script", await saved(page), scripts["big10.qav"]);
}

// A line typed at the end of a 10 MB map, and undone.
{
  await choose(page, big10);
  await phase(page, "typing into the 10 MB map");
  await toEnd(page);
  await afterTranslation(page, () => page.keyboard.type(typedLine, { delay: 20 }));
  sameBytes("10 MB: a line typed at the end, the download is the command's script of the map and the line", await saved(page), scripts.typed);
  await phase(page, "undoing what was typed");
  await afterTranslation(page, async () => {
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
  });
  check("10 MB: undone, the typed line is gone", !(await drawn(page, "source")).includes(typedLine));
  sameBytes("10 MB: typed and undone, the download is the map's script again", await saved(page), scripts["big10.qav"]);
  await still(page, "freeze-typed");
}

await new Promise((r) => setTimeout(r, 500));
const { entries, phases } = await page.evaluate(() => ({ entries: window.longEntries, phases: window.phases }));
const during = (e) => {
  const at = phases.filter((p) => p.at <= e.start);
  return at.length === 0 ? "loading the page" : at.at(-1).name;
};
// The page's own start (its script run once, the editors made) comes before the first map.
const longestOf = (what) => Math.round(Math.max(0, ...entries.filter((e) => during(e) === what).map((e) => e.duration)));
console.log(`loading the page: its longest task or animation frame ${longestOf("loading the page")} ms; the test's screenshots and accessibility checks ${longestOf(null)} ms`);
const longest = entries.filter((e) => during(e) !== null && during(e) !== "loading the page").sort((a, b) => b.duration - a.duration);
console.log(`the longest tasks and animation frames on the page's thread (bound ${bound} ms, ${os.availableParallelism()} cores):`);
for (const e of longest.slice(0, 8))
  console.log(`  ${Math.round(e.duration)} ms ${e.type}, ${during(e)}${e.scripts.length ? ": " + e.scripts.join(", ") : ""}`);
const over = longest.filter((e) => e.duration >= bound);
check(`no task or animation frame of ${bound} ms or more`, over.length === 0, over.map((e) => `${Math.round(e.duration)} ms ${e.type} ${during(e)}`).join("; "));
check("no console error or warning", page.problems.length === 0, page.problems.join(" | "));
await finish();
