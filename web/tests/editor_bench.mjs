// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Figures of the page as an editor, in headless Chromium from file://: how long a keystroke takes
// to show and how long after the last keystroke the translation follows, on large maps; the time
// from opening the page to its first translation; the longest task and animation frame on the
// page's thread while a map of 10 MB, of 50 MB or of 10 million warnings is opened; the peak memory
// of the page's process for maps with 3 and 10 million warnings; and the size of the bundle. Not a
// test: it prints what it saw.
//
// Usage: node editor_bench.mjs SITE-DIR [quick]   (quick: only the smallest large map and the
//                                              fewest warnings, a run to see that it works)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium } from "./chromium.mjs";

const site = path.resolve(process.argv[2]);
const quick = process.argv[3] === "quick";
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "qav2tuz-editor-bench-"));
const url = pathToFileURL(path.join(site, "index.html")).href;
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function lines(name, line, count) {
  const file = path.join(work, name);
  const block = Buffer.concat(Array(10000).fill(Buffer.from(line)));
  const fd = fs.openSync(file, "w");
  for (let i = 0; i < count / 10000; i++) fs.writeSync(fd, block);
  fs.closeSync(fd);
  return file;
}
const generated = path.join(work, "generated-2M.qav");
execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "2M", generated]);
const maps = {
  [`2M from generate_map.py (${fs.readFileSync(generated, "latin1").split("\n").length - 1} lines)`]: generated,
  ...(quick ? {} : { "2 MB of 200,000 lines": lines("short.qav", "F1 = F1 ;\n", 200000) }),
};

// The peak resident memory of the renderer processes of a browser, in MiB.
function peakRenderer(profile) {
  let peak = 0;
  for (const pid of fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, "latin1");
      if (!command.includes("--type=renderer") || !command.includes(profile)) continue;
      const kb = Number(fs.readFileSync(`/proc/${pid}/status`, "latin1").match(/VmHWM:\s+(\d+)/)[1]);
      peak = Math.max(peak, kb / 1024);
    } catch {
      // A process that ended meanwhile.
    }
  }
  return peak;
}

async function withPage(run) {
  const profile = path.join(work, "profile-" + Math.random().toString(36).slice(2));
  const browser = await launchChromium(profile);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  // Every long task and long animation frame, from before the page loads.
  await page.evaluateOnNewDocument(() => {
    window.longest = { longtask: 0, "long-animation-frame": 0 };
    for (const type of Object.keys(window.longest))
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longest[type] = Math.max(window.longest[type], e.duration);
      }).observe({ type, buffered: true });
  });
  const started = Date.now();
  await page.goto(url);
  await page.waitForSelector("body[data-translations='1']");
  const opened = Date.now() - started;
  try {
    return await run(page, opened, profile);
  } finally {
    await browser.close();
  }
}
// Opens `file`; answers the longest task and animation frame on the page's thread from the moment
// it was chosen until half a second after its translation was shown.
async function open(page, file) {
  const before = await page.$eval("body", (b) => Number(b.dataset.translations));
  await page.evaluate(() => (window.longest = { longtask: 0, "long-animation-frame": 0 }));
  await (await page.$("#file")).uploadFile(file);
  await page.waitForFunction((n) => Number(document.body.dataset.translations) > n, { timeout: 600000 }, before);
  await new Promise((r) => setTimeout(r, 500));
  return page.evaluate(() => window.longest);
}
const longestText = (l) => `longest task ${l.longtask.toFixed(0)} ms, longest animation frame ${l["long-animation-frame"].toFixed(0)} ms`;

const opening = [];
for (let i = 0; i < 3; i++) opening.push(await withPage(async (page, opened) => opened));
console.log(`page opened to its first translation from file://: ${median(opening)} ms (median of 3)`);

for (const [label, file] of Object.entries(maps)) {
  await withPage(async (page) => {
    await open(page, file);
    // Each keystroke's time from the key to the next frame (Event Timing), and the time from the
    // last keystroke of a burst to the translation shown.
    await page.evaluate(() => {
      window.keyTimes = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (e.name === "keydown") window.keyTimes.push(e.duration);
      }).observe({ type: "event", durationThreshold: 16, buffered: false });
      window.lastKey = 0;
      document.addEventListener("keydown", () => (window.lastKey = performance.now()), true);
      new MutationObserver(() => (window.shownAt = performance.now())).observe(document.body, { attributes: true, attributeFilter: ["data-translations"] });
    });
    await page.click("#source-editor .cm-content");
    const follow = [];
    for (let burst = 0; burst < 5; burst++) {
      await page.keyboard.press("End");
      const before = await page.$eval("body", (b) => Number(b.dataset.translations));
      await page.keyboard.type("x2 = F1", { delay: 30 });
      await page.waitForFunction((n) => Number(document.body.dataset.translations) > n && document.body.dataset.fresh === "yes", {}, before);
      follow.push(await page.evaluate(() => window.shownAt - window.lastKey));
      await page.keyboard.press("ArrowDown");
    }
    await new Promise((r) => setTimeout(r, 500));
    const keys = await page.evaluate(() => window.keyTimes);
    const keyCount = 5 * 9; // seven characters, End and the down arrow in each burst
    const slowest = keys.length ? Math.max(...keys) : 0;
    console.log(`${label}: keystroke to the next frame: ${keys.length} of ${keyCount} keystrokes took 16 ms or more (Event Timing reports no shorter one), the slowest ${slowest.toFixed(0)} ms; ` +
      `translation shown ${median(follow).toFixed(0)} ms after the last keystroke (median of 5, slowest ${Math.max(...follow).toFixed(0)} ms)`);
  });
}

// Opening large maps: the time to the translation shown, and what the page's thread did meanwhile.
for (const size of quick ? ["10M"] : ["10M", "50M"]) {
  const file = path.join(work, `generated-${size}.qav`);
  execFileSync("python3", [path.join(repo, "bench/generate_map.py"), size, file]);
  await withPage(async (page) => {
    const started = Date.now();
    const longest = await open(page, file);
    console.log(`${size}B from generate_map.py opened: shown in ${((Date.now() - started - 500) / 1000).toFixed(1)} s, ${longestText(longest)}`);
  });
  fs.rmSync(file);
}

for (const millions of quick ? [1] : [3, 10]) {
  const file = lines(`warnings-${millions}M.qav`, "F21 = NULL\n", millions * 1000000);
  await withPage(async (page, opened, profile) => {
    const started = Date.now();
    const longest = await open(page, file);
    const shownIn = (Date.now() - started - 500) / 1000;
    const summary = await page.$eval("#summary", (e) => e.textContent);
    const module = Number(await page.$eval("body", (b) => b.dataset.moduleMemory)) / (1024 * 1024);
    console.log(`${millions} million warnings (${(fs.statSync(file).size / 1e6).toFixed(0)} MB): shown in ${shownIn.toFixed(1)} s, ${longestText(longest)}, ` +
      `peak memory of the page's process ${peakRenderer(profile).toFixed(0)} MiB (the translator's module ${module.toFixed(0)} MiB); ${summary.replace(/^[^:]*: /, "")}`);
  });
  fs.rmSync(file);
}

const bundle = fs.statSync(path.join(site, "page.js")).size;
console.log(`bundle page.js: ${(bundle / 1024).toFixed(0)} KiB (the editor, the zip writer, the page's modules and the worker with the module inside)`);
fs.rmSync(work, { recursive: true, force: true });
