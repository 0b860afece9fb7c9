// Figures of the web build: the module's size, the time from opening the page to its first
// translation, and MB/s on a generated map in headless Chromium (on the page's thread from
// file://, in the worker when served) and under Node, beside the native command in the same run.
//
// Usage: node bench.mjs SITE-DIR NATIVE-QAV2TUZ [SIZE]   (SIZE as generate_map.py takes it; 100M)
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium, serveSite } from "./chromium.mjs";

const [siteArg, nativeArg, size = "100M"] = process.argv.slice(2);
const site = path.resolve(siteArg);
const native = path.resolve(nativeArg);
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "qav2tuz-bench-"));
const map = path.join(work, `map-${size}.qav`);
execFileSync("python3", [path.join(repo, "bench/generate_map.py"), size, map]);
const mb = fs.statSync(map).size / 1e6;
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = 3;

function timed(command, args) {
  const start = process.hrtime.bigint();
  const run = spawnSync(command, args, { stdio: ["ignore", "ignore", "inherit"] });
  if (run.status !== 0) throw new Error(`${command} failed`);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

const browser = await launchChromium(path.join(work, "profile"));

async function pageFigures(url) {
  const opening = [];
  const translating = [];
  for (let i = 0; i < runs; i++) {
    const page = await browser.newPage();
    const start = Date.now();
    await page.goto(url);
    await page.waitForSelector("body[data-translations='1']", { timeout: 60000 });
    opening.push(Date.now() - start);
    const input = await page.$("#file");
    await input.uploadFile(map);
    await page.waitForSelector("body[data-translations='2']", { timeout: 600000 });
    translating.push(Number(await page.$eval("body", (b) => b.dataset.milliseconds)) / 1000);
    await page.close();
  }
  return { opening: median(opening), seconds: median(translating) };
}

const { server, url: servedUrl } = await serveSite(site);

const nativeSeconds = [];
const nodeSeconds = [];
for (let i = 0; i < runs; i++) {
  nativeSeconds.push(timed(native, [map]));
  nodeSeconds.push(timed(process.execPath, [path.join(site, "qav2tuz.mjs"), map]));
}
const fromFile = await pageFigures(pathToFileURL(path.join(site, "index.html")).href);
const served = await pageFigures(servedUrl);
server.close();
await browser.close();
fs.rmSync(work, { recursive: true, force: true });

const rate = (s) => `${(mb / s).toFixed(1)} MB/s`;
console.log(`module qav2tuz.js: ${(fs.statSync(path.join(site, "qav2tuz.js")).size / 1024).toFixed(1)} KiB (the WebAssembly inside it)`);
console.log(`page opened to its first translation: ${fromFile.opening} ms from file://, ${served.opening} ms served`);
console.log(`${size} map (${mb.toFixed(1)} MB), median of ${runs}:`);
console.log(`  native command         ${rate(median(nativeSeconds))}`);
console.log(`  Node (qav2tuz.mjs)     ${rate(median(nodeSeconds))}`);
console.log(`  Chromium, page thread  ${rate(fromFile.seconds)}`);
console.log(`  Chromium, worker       ${rate(served.seconds)}`);
