// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Figures of the web build beside the native command's, on the same machine in the same run: the
// module's size, the time from opening the page to its first translation, and the MB/s of a
// generated map through the native command, the Node command (qav2tuz.mjs) and the page's worker
// in headless Chromium, with each one's share of the native command's speed. The runs of the three
// take turns, so that a machine that slows down for a while slows them alike.
//
// The worker's figure is the time that the worker itself reports for the translation (the page
// shows it as data-milliseconds), taken from the worker as soon as it replies: the page may then
// take much longer to show a large map, which is the editor's figure, not the translator's. A page
// that translates on its own thread (no worker) is timed by its data-milliseconds. Once the page
// has shown the map, it is opened again: a second translation in the same worker, whose memory
// and compiled code the first one has made ready.
//
// On the full 100M map the figures are held to their floors, and the run fails below one: a new
// worker's first translation at half the native command's speed or more, the Node command at
// 0.51 of it or more. A smaller map is only a quick run of the whole, held to nothing.
//
// Usage: node bench.mjs SITE-DIR NATIVE-QAV2TUZ [SIZE [RUNS]]   (SIZE as generate_map.py takes it,
// 100M by default; RUNS, 5 by default, the runs of each whose median is shown)
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium, serveSite } from "./chromium.mjs";

const [siteArg, nativeArg, size = "100M", runsArg = "5"] = process.argv.slice(2);
if (!siteArg || !nativeArg) {
  console.error("usage: node bench.mjs SITE-DIR NATIVE-QAV2TUZ [SIZE [RUNS]]");
  process.exit(2);
}
const site = path.resolve(siteArg);
const native = path.resolve(nativeArg);
const runs = Number(runsArg);
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "qav2tuz-bench-"));
const map = path.join(work, `map-${size}.qav`);
execFileSync("python3", [path.join(repo, "bench/generate_map.py"), size, map]);
const mb = fs.statSync(map).size / 1e6;
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The seconds that a command takes over the map, its output thrown away.
function timed(command, args) {
  const start = process.hrtime.bigint();
  const run = spawnSync(command, args, { stdio: ["ignore", "ignore", "inherit"] });
  if (run.status !== 0) throw new Error(`${command} ${args.join(" ")} failed`);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// Keeps, in the worker, the milliseconds of each translation it replies with.
function keepTimes() {
  const post = self.postMessage.bind(self);
  self.qav2tuzBenchTimes = [];
  self.postMessage = (message, transfer) => {
    if (message && typeof message.milliseconds === "number") self.qav2tuzBenchTimes.push(message.milliseconds);
    return post(message, transfer);
  };
}

// Opens the page at `url` in a browser of its own (a large map keeps a page busy long after its
// translation) and answers the milliseconds to its first translation; with `translate`, then
// opens the map in it and answers also the translation's milliseconds and where it ran.
async function pageRun(url, translate, number) {
  const browser = await launchChromium(path.join(work, `profile-${number}`));
  try {
    const page = await browser.newPage();
    const start = Date.now();
    await page.goto(url);
    await page.waitForSelector("body[data-translations='1']", { timeout: 60000 });
    const opening = Date.now() - start;
    if (!translate) return { opening };
    const worker = page.workers()[0];
    if (worker) await worker.evaluate(keepTimes);
    await (await page.$("#file")).uploadFile(map);
    if (!worker) {
      await page.waitForSelector("body[data-translations='2']", { timeout: 600000 });
      return { opening, seconds: Number(await page.$eval("body", (b) => b.dataset.milliseconds)) / 1000, where: "page thread" };
    }
    // The first translation in a new worker, whose memory and code are new, then the same map
    // opened again: the worker as it is once it has translated a large map.
    const times = async (count) => {
      for (const deadline = Date.now() + 600000; Date.now() < deadline; await new Promise((r) => setTimeout(r, 50))) {
        const kept = await worker.evaluate(() => self.qav2tuzBenchTimes);
        if (kept.length >= count) return kept;
      }
      throw new Error("the worker did not reply with a translation");
    };
    const [first] = await times(1);
    await page.waitForSelector("body[data-translations='2']", { timeout: 600000 });
    await (await page.$("#file")).uploadFile(map);
    const [, again] = await times(2);
    return { opening, seconds: first / 1000, again: again / 1000, where: "worker" };
  } finally {
    await browser.close();
  }
}

const fileUrl = pathToFileURL(path.join(site, "index.html")).href;
const { server, url: servedUrl } = await serveSite(site);
const seconds = { native: [], node: [], page: [], again: [] };
const opening = { file: [], served: [] };
let where = "";
for (let i = 0; i < runs; i++) {
  seconds.native.push(timed(native, [map]));
  seconds.node.push(timed(process.execPath, [path.join(site, "qav2tuz.mjs"), map]));
  const fromFile = await pageRun(fileUrl, true, `${i}-file`);
  seconds.page.push(fromFile.seconds);
  if (fromFile.again !== undefined) seconds.again.push(fromFile.again);
  opening.file.push(fromFile.opening);
  where = fromFile.where;
  opening.served.push((await pageRun(servedUrl, false, `${i}-served`)).opening);
}
server.close();
fs.rmSync(work, { recursive: true, force: true });

const moduleText = fs.readFileSync(path.join(site, "qav2tuz.js"), "latin1");
const wasm = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(moduleText);
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
console.log(`module qav2tuz.js: ${kib(moduleText.length)}` + (wasm ? `, its WebAssembly ${kib(Buffer.from(wasm[1], "base64").length)}` : ""));
console.log(`page opened to its first translation: ${median(opening.file)} ms from file:// (slowest ${Math.max(...opening.file)} ms), ` +
  `${median(opening.served)} ms served`);
console.log(`${size} map (${mb.toFixed(1)} MB), median of ${runs} runs of each, taking turns:`);
const nativeRate = mb / median(seconds.native);
const shareOf = (xs) => mb / median(xs) / nativeRate;
const row = (label, xs) => {
  const rate = mb / median(xs);
  const range = `${(mb / Math.max(...xs)).toFixed(1)} to ${(mb / Math.min(...xs)).toFixed(1)}`;
  const share = xs === seconds.native ? "" : `  ${shareOf(xs).toFixed(2)} of native`;
  console.log(`  ${label.padEnd(24)}${rate.toFixed(1).padStart(7)} MB/s  (${range})${share}`);
};
row("native command", seconds.native);
row("Node (qav2tuz.mjs)", seconds.node);
row(`Chromium, ${where} (file://)`, seconds.page);
if (seconds.again.length > 0) row("  the same map again", seconds.again);

const floors = [
  [`the first translation in a new ${where}`, seconds.page, 0.5],
  ["the Node command", seconds.node, 0.51],
];
if (size === "100M") {
  const below = floors.filter(([, xs, floor]) => shareOf(xs) < floor);
  for (const [label, xs, floor] of below) console.error(`bench: ${label} at ${shareOf(xs).toFixed(2)} of native, below ${floor}`);
  if (below.length > 0) process.exitCode = 1;
}
