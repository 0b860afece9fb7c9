// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What the page's browser tests share: the command line (SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR
// [WINDOWS-OUTPUTS-DIR]), a work folder, one headless Chromium whose downloads land in one folder,
// the checks and their tally, the native command's bytes for a map, and the ways a person uses the
// page: choosing a file, typing, pasting, pressing keys, downloading, each screenshot with an
// axe-core check. A test file imports it, drives the page, and ends with finish().
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./chromium.mjs";
export const [siteArg, nativeArg, outArg, windowsArg] = process.argv.slice(2);
if (!siteArg || !nativeArg || !outArg) {
  console.error(`usage: node ${path.basename(process.argv[1])} SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR [WINDOWS-OUTPUTS-DIR]`);
  process.exit(2);
}
export const site = path.resolve(siteArg);
export const native = path.resolve(nativeArg);
export const out = path.resolve(outArg);
export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const examples = path.join(repo, "examples");
export const work = fs.mkdtempSync(path.join(os.tmpdir(), "qav2tuz-web-"));
fs.mkdirSync(out, { recursive: true });
export const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// ---- Checks ----------------------------------------------------------------------------------
// A time bound of `ms` with room for a machine that runs other work beside the test, as the freeze
// test reasons it: the bound itself, twice it with CI set, three times with CI set on a machine of
// 2 cores or fewer, where the page shares two cores with the test, the browser's other processes
// and the worker.
export const room = (ms) => (!process.env.CI ? ms : os.availableParallelism() <= 2 ? 3 * ms : 2 * ms);
let failures = 0;
let checks = 0;
export function check(what, ok, detail = "") {
  checks++;
  if (ok) return;
  failures++;
  console.log(`FAIL ${what}${detail ? ": " + detail : ""}`);
}
export function sameBytes(what, actual, expected) {
  const a = Buffer.from(actual);
  const b = Buffer.from(expected);
  if (a.equals(b)) return check(what, true);
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  check(what, false, `${a.length} bytes against ${b.length}, first difference at byte ${i}`);
}
export const lfToCrLf = (bytes) => Buffer.from(Buffer.from(bytes).toString("latin1").replace(/\n/g, "\r\n"), "latin1");

// What the native command writes for a source, named as the page names it (its file name): the
// script to a file, the messages apart.
export function nativeRun(source) {
  const script = path.join(work, "native.tuz");
  fs.rmSync(script, { force: true });
  const run = spawnSync(native, [path.basename(source), script], { cwd: path.dirname(source), stdio: ["ignore", "pipe", "pipe"], maxBuffer: 1 << 30 });
  return { script: fs.readFileSync(script), messages: run.stdout.toString("latin1"), status: run.status };
}
export function writeMap(name, text) {
  const file = path.join(work, name);
  fs.writeFileSync(file, Buffer.from(text, "latin1"));
  return file;
}

// ---- The browser -----------------------------------------------------------------------------
export const browser = await launchChromium(path.join(work, "profile"));
export const downloads = path.join(work, "downloads");
fs.mkdirSync(downloads);
// Downloads land in one folder for every page, set once for the whole browser.
await (await browser.target().createCDPSession()).send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });

export async function openPage(url, viewport = { width: 1280, height: 900 }, context = browser, before = null) {
  const page = await context.newPage();
  await page.setViewport(viewport);
  page.problems = [];
  const listen = (source) => source.on("console", (m) => {
    if (m.type() === "error" || m.type() === "warning") page.problems.push(m.text());
  });
  listen(page);
  page.on("workercreated", listen);
  page.on("pageerror", (e) => page.problems.push(e.message));
  page.on("dialog", (d) => {
    page.problems.push("a dialog opened: " + d.message());
    d.dismiss();
  });
  await page.evaluateOnNewDocument(() =>
    document.addEventListener("securitypolicyviolation", (e) => console.error(`Content-Security-Policy violation: ${e.violatedDirective} ${e.blockedURI}`)));
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url);
  await page.waitForSelector("body[data-state=ready]");
  return page;
}

export const translations = (page) => page.$eval("body", (b) => Number(b.dataset.translations || 0));
export async function afterTranslation(page, action, timeout = 180000) {
  const before = await translations(page);
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.translations) > n && document.body.dataset.state === "ready" &&
    document.body.dataset.fresh === "yes", { timeout }, before);
}
export async function choose(page, file) {
  const input = await page.$("#file");
  await afterTranslation(page, () => input.uploadFile(file));
}
export function clearDownloads() {
  for (const f of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, f));
}
export async function arrival() {
  for (let i = 0; i < 1800; i++) {
    const done = fs.readdirSync(downloads).filter((f) => !f.endsWith(".crdownload"));
    if (done.length === 1) {
      await new Promise((r) => setTimeout(r, 100));
      return { name: done[0], bytes: fs.readFileSync(path.join(downloads, done[0])) };
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("no download arrived");
}
// The downloads that a run of presses made, once the page has shown the newest translation and
// nothing waits: each {name, bytes, map}, where `map` is the name of the map it is the script of (a
// second download of a name is "NAME (1).tuz"). Presses while one download waits make that one.
export async function arrivals(page) {
  await page.waitForFunction(() => document.body.dataset.fresh === "yes" && document.body.dataset.state === "ready" &&
    document.getElementById("download").dataset.waiting !== "yes", { timeout: 180000 });
  for (let i = 0; i < 1800; i++) {
    await new Promise((r) => setTimeout(r, 300));
    const done = fs.readdirSync(downloads);
    if (done.length > 0 && !done.some((f) => f.endsWith(".crdownload")))
      return done.map((name) => ({ name, map: name.replace(/ \(\d+\)\.tuz$/, ".tuz"), bytes: fs.readFileSync(path.join(downloads, name)) }));
  }
  throw new Error("no download arrived");
}
export async function ctrlS(page) {
  await page.keyboard.down("Control");
  await page.keyboard.press("s");
  await page.keyboard.up("Control");
}
export async function download(page, lineEnds, button = "#download") {
  if (lineEnds) await page.select("#line-ends", lineEnds);
  clearDownloads();
  await page.click(button);
  return arrival();
}
// The diagnostics list as the command would print it, one line each.
export const listed = (page, name) =>
  page.$$eval("#diagnostics li", (items, source) =>
    items.map((li) => `${source}(${li.querySelector(".line").firstChild.textContent.replace("line ", "").replace(/,/g, "")}) : ${li.querySelector(".severity").textContent}: ${li.querySelector(".message").textContent}\n`).join(""), name);
export const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
// The lines an editor draws (those in view and near it), joined by line feeds.
export const drawn = (page, pane) => page.$$eval(`#${pane}-editor .cm-content .cm-line`, (lines) => lines.map((l) => {
  const copy = l.cloneNode(true);
  for (const p of copy.querySelectorAll(".cm-placeholder")) p.remove();
  return copy.textContent;
}).join("\n"));
// Clicks a button and answers its text as the click left it, before anything else runs.
export const clickNow = (page, selector) => page.$eval(selector, (b) => {
  b.click();
  return b.textContent;
});
export const linked = (page, pane) => page.$$eval(`#${pane}-editor .cm-linked`, (lines) => lines.map((l) => l.textContent));

export async function accessible(page, name) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(axeSource);
  // Without preloading, axe reads no stylesheet over the network, which the page's policy forbids.
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"], preload: false }));
  const bad = result.violations;
  check(`${name}: no accessibility violation`, bad.length === 0,
    bad.map((v) => `${v.id} ${v.impact} (${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", ")})`).join("; "));
}
export async function shot(page, name) {
  await page.screenshot({ path: path.join(out, name + ".png") });
  await accessible(page, name);
}
// Puts `source` in the source editor as a paste does, in place of all it holds.
export async function paste(page, source) {
  await page.focus("#source-editor .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.press("Backspace");
  if (source !== "")
    await page.evaluate((s) => {
      const data = new DataTransfer();
      data.setData("text/plain", s);
      document.querySelector("#source-editor .cm-content").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, source);
}
export const setSource = (page, source) => afterTranslation(page, () => paste(page, source));
// Where the two editors stand: the layout keeps them whatever the notes and the diagnostics.
export const paneBoxes = (page) => page.$$eval("#source-editor, #script-editor", (panes) =>
  panes.map((p) => { const r = p.getBoundingClientRect(); return [r.top, r.left, r.width, r.height].map(Math.round).join(","); }).join(" "));
export async function toEnd(page) {
  await page.focus("#source-editor .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
}


// Ends the test: closes the browser, removes the work folder, tells the tally and exits with it.
export async function finish() {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`${checks - failures} of ${checks} checks passed; screenshots in ${out}`);
  process.exit(failures ? 1 : 0);
}
