// The page in a real Chromium, driven by puppeteer-core: the shipped examples through the file
// chooser and their downloads against the golden scripts (LF) and the Windows build's (CR LF), the
// diagnostics against the .msg files, the place of a diagnostic, a map that stops, bytes that a
// text box would change, a source that holds HTML, a large map, hostile files, and the page served
// over HTTP, where a worker translates. A screenshot of each state lands in the output folder.
//
// Usage: node browser_test.mjs SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR [WINDOWS-OUTPUTS-DIR]
// (WINDOWS-OUTPUTS-DIR holds NAME.tuz as the Windows build wrote them for the examples.)
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium, serveSite } from "./chromium.mjs";

const [siteArg, nativeArg, outArg, windowsArg] = process.argv.slice(2);
if (!siteArg || !nativeArg || !outArg) {
  console.error("usage: node browser_test.mjs SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR [WINDOWS-OUTPUTS-DIR]");
  process.exit(2);
}
const site = path.resolve(siteArg);
const native = path.resolve(nativeArg);
const out = path.resolve(outArg);
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const examples = path.join(repo, "examples");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "qav2tuz-web-"));
fs.mkdirSync(out, { recursive: true });

// ---- Checks ----------------------------------------------------------------------------------
let failures = 0;
let checks = 0;
function check(what, ok, detail = "") {
  checks++;
  if (ok) return;
  failures++;
  console.log(`FAIL ${what}${detail ? ": " + detail : ""}`);
}
function sameBytes(what, actual, expected) {
  const a = Buffer.from(actual);
  const b = Buffer.from(expected);
  if (a.equals(b)) return check(what, true);
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  check(what, false, `${a.length} bytes against ${b.length}, first difference at byte ${i}`);
}

// What the native command writes for a source, named as the page names it (its file name): the
// script to a file, the messages apart.
function nativeRun(source) {
  const script = path.join(work, "native.tuz");
  fs.rmSync(script, { force: true });
  const run = spawnSync(native, [path.basename(source), script], { cwd: path.dirname(source), stdio: ["ignore", "pipe", "pipe"] });
  return { script: fs.readFileSync(script), messages: run.stdout.toString("latin1"), status: run.status };
}

// ---- The browser -----------------------------------------------------------------------------
const browser = await launchChromium(path.join(work, "profile"));

const downloads = path.join(work, "downloads");
fs.mkdirSync(downloads);

async function openPage(url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  page.problems = [];
  page.on("console", (m) => {
    if (m.type() === "error" || m.type() === "warning") page.problems.push(m.text());
  });
  page.on("pageerror", (e) => page.problems.push(e.message));
  page.on("dialog", (d) => {
    page.problems.push("a dialog opened: " + d.message());
    d.dismiss();
  });
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await page.goto(url);
  await page.waitForSelector("body[data-state=ready]");
  return page;
}

const translations = (page) => page.$eval("body", (b) => Number(b.dataset.translations || 0));
async function afterTranslation(page, action, timeout = 120000) {
  const before = await translations(page);
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.translations) > n && document.body.dataset.state === "ready", { timeout }, before);
}
async function choose(page, file) {
  const input = await page.$("#file");
  await afterTranslation(page, () => input.uploadFile(file));
}
async function download(page, lineEnds) {
  await page.select("#line-ends", lineEnds);
  for (const f of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, f));
  await page.click("#download");
  for (let i = 0; i < 600; i++) {
    const done = fs.readdirSync(downloads).filter((f) => !f.endsWith(".crdownload"));
    if (done.length === 1) {
      await new Promise((r) => setTimeout(r, 50));
      return { name: done[0], bytes: fs.readFileSync(path.join(downloads, done[0])) };
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("no download arrived");
}
// The diagnostics list as the command would print it, one line each.
const listed = (page, name) =>
  page.$$eval("#diagnostics li", (items, source) =>
    items.map((li) => `${source}(${li.querySelector(".line").textContent.replace("line ", "")}) : ${li.querySelector(".severity").textContent}: ${li.querySelector(".message").textContent}\n`).join(""), name);
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const shot = (page, name) => page.screenshot({ path: path.join(out, name + ".png") });
async function setSource(page, source) {
  await afterTranslation(page, () => page.$eval("#source", (e, s) => {
    e.value = s;
    e.dispatchEvent(new Event("input", { bubbles: true }));
  }, source));
}

const fileUrl = pathToFileURL(path.join(site, "index.html")).href;
const page = await openPage(fileUrl);
check("file://: translated on the page's thread", (await page.$eval("body", (b) => b.dataset.engine)) === "page");
check("file://: an empty source translates to nothing", (await text(page, "#script")) === "");
// The controls, in order, with the keyboard alone; each has a label.
{
  const order = [];
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press("Tab");
    order.push(await page.evaluate(() => document.activeElement.id));
  }
  check("Tab reaches the file chooser, the line ends and the download", order.join(" ") === "file line-ends download source", order.join(" "));
  const unlabelled = await page.$$eval("input, select, textarea, button", (controls) =>
    controls.filter((c) => !(c.labels && c.labels.length) && !c.getAttribute("aria-label") && !c.textContent.trim()).map((c) => c.id));
  check("every control has a label", unlabelled.length === 0, unlabelled.join(" "));
}
await shot(page, "01-opened");

// ---- The shipped examples, through the file chooser --------------------------------------------
for (const name of ["vt220", "hp700"]) {
  await choose(page, path.join(examples, name + ".qav"));
  const golden = fs.readFileSync(path.join(examples, name + ".tuz"));
  const lf = await download(page, "lf");
  check(`${name}: the download is named after the source`, lf.name === name + ".tuz", lf.name);
  sameBytes(`${name}: the LF download is the golden script`, lf.bytes, golden);
  const crlf = await download(page, "crlf");
  if (windowsArg) sameBytes(`${name}: the CR LF download is the Windows build's script`, crlf.bytes, fs.readFileSync(path.join(windowsArg, name + ".tuz")));
  check(`${name}: the diagnostics are the .msg file`, (await listed(page, name + ".qav")) === fs.readFileSync(path.join(examples, name + ".msg"), "latin1"));
  const summary = await text(page, "#summary");
  check(`${name}: the summary`, /lines written · \d+ warnings · the whole map was translated · (VT|HP) function table/.test(summary), summary);
  await shot(page, `02-${name}`);
}
check("hp700: the HP table is in force at the end", (await text(page, "#summary")).includes("HP function table"));

// Choosing a diagnostic with the keyboard marks its line and underlines its token.
{
  const source = fs.readFileSync(path.join(examples, "hp700.qav"), "latin1").split("\n");
  const first = fs.readFileSync(path.join(examples, "hp700.msg"), "latin1").split("\n")[0];
  const [, line, word] = first.match(/\((\d+)\) : warning: \w+ '([^']*)'/);
  await page.focus('#diagnostics button[data-index="0"]');
  await page.keyboard.press("Enter");
  check("a chosen diagnostic marks its line", (await text(page, "#backdrop .line")) === source[line - 1], await text(page, "#backdrop .line"));
  check("and underlines its token", (await text(page, "#backdrop .token")) === word, await text(page, "#backdrop .token"));
  check("and is shown as chosen", (await page.$eval('#diagnostics button[data-index="0"]', (b) => b.getAttribute("aria-current"))) === "true");
  await shot(page, "03-diagnostic-chosen");
}

// ---- A map that stops -------------------------------------------------------------------------
{
  const stop = path.join(repo, "fuzz/seeds/stop.qav");
  const expected = nativeRun(stop);
  await choose(page, stop);
  sameBytes("a stopped map: the part translated", (await download(page, "lf")).bytes, expected.script);
  const stopList = await listed(page, "stop.qav");
  check("a stopped map: its diagnostics", stopList === expected.messages, JSON.stringify([stopList, expected.messages]));
  check("a stopped map: shown as stopped", await page.$eval("#summary", (e) => e.classList.contains("stopped")));
  check("a stopped map: the note over the script", !(await page.$eval("#stopped-note", (e) => e.hidden)));
  await shot(page, "04-stopped");
}

// ---- Bytes that a text box would change: NUL, 128 to 255, CR, Ctrl-Z, no last line end ---------
{
  const bytes = Buffer.from("; bytes \x00 \xe9\xff \r\nalt F1 = \"a\x01\x80\" HELP-SCREEN\r\n" +
    "ctrl F2 = \"lone\rcr\" NULL\nF3 = NULL ; no line end\x1a; after Ctrl-Z\n", "latin1");
  const file = path.join(work, "bytes.qav");
  fs.writeFileSync(file, bytes);
  const expected = nativeRun(file);
  // Dropped on the page.
  await afterTranslation(page, () => page.evaluate((b64) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], "bytes.qav"));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
  }, bytes.toString("base64")));
  sameBytes("every byte reaches the translator", (await download(page, "lf")).bytes, expected.script);
  check("their diagnostics", (await listed(page, "bytes.qav")) === expected.messages);
  const shown = await page.$eval("#source", (e) => e.value);
  check("control characters have a visible mark", shown.includes("\u2400") && shown.includes("\u240d") && shown.includes("\u241a"), JSON.stringify(shown.slice(0, 40)));
  // An edit that changes nothing changes no byte.
  await page.click("#source");
  await page.keyboard.press("End");
  await afterTranslation(page, () => page.keyboard.type("x"));
  await afterTranslation(page, () => page.keyboard.press("Backspace"));
  sameBytes("after an edit and its undoing, the same bytes", (await download(page, "lf")).bytes, expected.script);
  await shot(page, "05-bytes");
}

// ---- A source that holds HTML and script is shown as text ---------------------------------------
{
  const source = '; <script>window.pwned = 1</script>\n' +
    'alt F1 = "<img src=x onerror=window.pwned=2>" HELP-SCREEN\n' +
    '<b>bold</b> = javascript:window.pwned=3\n';
  await setSource(page, source);
  check("no script from the source ran", (await page.evaluate(() => window.pwned)) === undefined);
  check("no element came from the source", (await page.$$("main img, main script, main b, #diagnostics b, #diagnostics img")).length === 0);
  check("the comment is shown literally", (await text(page, "#script")).includes("; <script>window.pwned = 1</script>"));
  check("the quoted word is shown literally", (await text(page, "#diagnostics")).includes("'<b>bold</b>'"));
  // The translation follows typing.
  await page.click("#source");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
  await afterTranslation(page, () => page.keyboard.type("ctrl K = COMMAND-LINE\n"));
  check("the translation follows typing", (await text(page, "#script")).includes("KEYMAP Ctrl+Shift+K"), await text(page, "#script"));
  await shot(page, "06-html-as-text");
}

// ---- A 10 MB map ------------------------------------------------------------------------------
{
  const big = path.join(work, "big.qav");
  execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "10M", big]);
  const expected = nativeRun(big);
  await page.$eval("#source", (e) => {
    e.value = "; typed before the large file\nF1 = NULL\n";
    e.dispatchEvent(new Event("input", { bubbles: true }));
  });
  const started = Date.now();
  await choose(page, big);
  const seconds = (Date.now() - started) / 1000;
  sameBytes("10 MB: the whole script", (await download(page, "lf")).bytes, expected.script);
  const warnings = expected.messages.split("\n").length - 1;
  check("10 MB: the summary counts every warning", (await text(page, "#summary")).includes(`${warnings.toLocaleString("en")} warnings`), await text(page, "#summary"));
  check("10 MB: the list says it is cut", !(await page.$eval("#diagnostics-note", (e) => e.hidden)));
  await shot(page, "07-large-map");
  await afterTranslation(page, () => page.click("#back-to-typed"));
  check("10 MB: what was typed before is back", (await page.$eval("#source", (e) => e.value)).startsWith("; typed before the large file"));
  await page.click("#source");
  await afterTranslation(page, () => page.keyboard.type("alt F1 = HELP-SCREEN\n"));
  check("10 MB: the page is usable afterwards", (await text(page, "#script")).includes("KEYMAP Alt+F1"));
  console.log(`10 MB map translated and shown in ${seconds.toFixed(1)} s`);
}

// ---- Hostile files: binary bytes, a line without end ----------------------------------------------
{
  const binary = path.join(work, "binary.qav");
  let seed = 12345;
  const noise = Buffer.alloc(1 << 20, 0).map(() => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 16) & 0xff);
  fs.writeFileSync(binary, noise);
  const expectedBinary = nativeRun(binary);
  await choose(page, binary);
  sameBytes("a binary file: what the command writes", (await download(page, "lf")).bytes, expectedBinary.script);
  const endless = path.join(work, "endless.qav");
  fs.writeFileSync(endless, Buffer.alloc(8 << 20, "w"));
  await choose(page, endless);
  check("a line without end stops the translation", (await text(page, "#stopped-note")).includes("Line too long"), await text(page, "#stopped-note"));
  await page.click('#diagnostics button[data-index="0"]');
  check("a diagnostic without a position marks its printed line", (await text(page, "#backdrop .line")).startsWith("wwww"));
  await shot(page, "08-endless-line");
}
check("file://: no error or warning on the console", page.problems.length === 0, page.problems.join(" | "));
await page.close();

// ---- Served over HTTP: a worker translates -------------------------------------------------------
{
  const { server, url } = await serveSite(site);
  const served = await openPage(url);
  await choose(served, path.join(examples, "vt220.qav"));
  check("served: translated by the worker", (await served.$eval("body", (b) => b.dataset.engine)) === "worker");
  sameBytes("served: the golden script", (await download(served, "lf")).bytes, fs.readFileSync(path.join(examples, "vt220.tuz")));
  check("served: the diagnostics", (await listed(served, "vt220.qav")) === fs.readFileSync(path.join(examples, "vt220.msg"), "latin1"));
  check("served: no error or warning on the console", served.problems.length === 0, served.problems.join(" | "));
  await shot(served, "09-served");
  server.close();
}

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(`${checks - failures} of ${checks} checks passed; screenshots in ${out}`);
process.exit(failures ? 1 : 0);
