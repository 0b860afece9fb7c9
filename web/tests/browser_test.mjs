// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The page in a real Chromium, driven by puppeteer-core: the shipped examples through the file
// chooser and their downloads against the golden scripts (LF) and the Windows build's (CR LF), the
// diagnostics against the .msg files, the editors (line numbers, underlines, the place of a
// diagnostic, the arrow keys, script lines linked to their source lines), a map that stops, bytes
// that a text box would change, typed characters outside the byte mapping, a source that holds
// HTML, the out-of-date states and the downloads that wait for the translation (a map opened, a map
// of a folder chosen, a line typed, each with Ctrl+S, Download or Copy at once), F8 and Shift+F8
// through every diagnostic, Copy script against Download, the Line ends default and its keeping,
// large maps and ten million warnings, Ctrl-Z, hostile files, a folder of maps with its report,
// SARIF log and zip against the command's batch form, the example button, local storage, dark
// mode, a phone, forced colours, and the page served over HTTP. Every state gets a screenshot in the output folder and
// an axe-core check; a console error or a Content-Security-Policy violation fails the run.
//
// Usage: node browser_test.mjs SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR [WINDOWS-OUTPUTS-DIR]
// (WINDOWS-OUTPUTS-DIR holds NAME.tuz as the Windows build wrote them for the examples.)
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { serveSite } from "./chromium.mjs";
import { site, native, out, repo, examples, work, windowsArg, check, sameBytes, lfToCrLf, nativeRun, writeMap,
  browser, downloads, openPage, translations, afterTranslation, choose, clearDownloads, arrival, arrivals, ctrlS,
  download, listed, text, drawn, clickNow, linked, accessible, shot, setSource, paneBoxes, toEnd, finish } from "./page_support.mjs";

const fileUrl = pathToFileURL(path.join(site, "index.html")).href;
const page = await openPage(fileUrl);
check("file://: translated in a worker", (await page.$eval("body", (b) => b.dataset.engine)) === "worker");
check("file://: an empty source translates to nothing", (await drawn(page, "script")) === "");
{
  const summary = await text(page, "#summary");
  check("an empty page says what to do, not what was translated", summary.includes("Nothing to translate yet") && !summary.includes("translated ·"), summary);
  check("an empty page reports no diagnostics", (await text(page, "#diagnostics-note")) === "No map yet.");
  check("an empty page offers no download", await page.$eval("#download", (b) => b.disabled));
}
// The controls, in order, with the keyboard alone; each has a label.
{
  const order = [];
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press("Tab");
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.className));
  }
  check("Tab reaches the open buttons, the example, the line ends and the source", order.join(" ") === "open open-folder example line-ends cm-content", order.join(" "));
  const unlabelled = await page.$$eval("input:not([hidden]), select, textarea, button, [role=textbox]", (controls) =>
    controls.filter((c) => !(c.labels && c.labels.length) && !c.getAttribute("aria-label") && !c.textContent.trim()).map((c) => c.id));
  check("every control has a label", unlabelled.length === 0, unlabelled.join(" "));
}
await shot(page, "01-opened");
const layout = await paneBoxes(page);
const sameLayout = async (what) => check(`${what}: the panes keep their place and size`, (await paneBoxes(page)) === layout, (await paneBoxes(page)) + " against " + layout);

// ---- The shipped examples, through the file chooser --------------------------------------------
for (const name of ["vt220", "hp700"]) {
  await choose(page, path.join(examples, name + ".qav"));
  const golden = fs.readFileSync(path.join(examples, name + ".tuz"));
  const lf = await download(page, "lf");
  check(`${name}: the download is named after the source`, lf.name === name + ".tuz", lf.name);
  sameBytes(`${name}: the LF download is the golden script`, lf.bytes, golden);
  const crlf = await download(page, "crlf");
  if (windowsArg) sameBytes(`${name}: the CR LF download is the Windows build's script`, crlf.bytes, fs.readFileSync(path.join(windowsArg, name + ".tuz")));
  else sameBytes(`${name}: the CR LF download is the golden script with CR LF`, crlf.bytes, lfToCrLf(golden));
  const msg = fs.readFileSync(path.join(examples, name + ".msg"), "latin1");
  check(`${name}: the diagnostics are the .msg file`, (await listed(page, name + ".qav")) === msg);
  const saved = await download(page, null, "#save-diagnostics");
  check(`${name}: the diagnostics saved as text are the .msg file`, saved.bytes.toString("latin1") === msg && saved.name === name + ".diagnostics.txt", saved.name);
  if (name === "vt220") {
    await page.focus("#source-editor .cm-content");
    clearDownloads();
    await page.keyboard.down("Control");
    await page.keyboard.press("s");
    await page.keyboard.up("Control");
    const shortcut = await arrival();
    check("Ctrl+S downloads the script", shortcut.name === "vt220.tuz" && shortcut.bytes.equals(lfToCrLf(golden)), shortcut.name);
  }
  const summary = await text(page, "#summary");
  check(`${name}: the summary`, /lines written · \d+ warnings · the whole map was translated · (VT|HP) function table/.test(summary), summary);
  await shot(page, `02-${name}`);
}
check("hp700: the HP table is in force at the end", (await text(page, "#summary")).includes("HP function table"));

// The editors: line numbers in both, underlines with marks in the gutter, counts by code.
{
  check("both panes number their lines", (await page.$$("#source-editor .cm-lineNumbers")).length === 1 && (await page.$$("#script-editor .cm-lineNumbers")).length === 1);
  const underlined = await page.$$eval("#source-editor .cm-lintRange", (r) => r.length);
  check("the source underlines its diagnostics", underlined >= 8, String(underlined));
  check("with marks in the gutter", (await page.$$("#source-editor .cm-lint-marker")).length >= 8);
  check("the counts by code are shown", /\w[\w-]+ \d/.test(await text(page, "#diagnostics-codes")), await text(page, "#diagnostics-codes"));
  // F8 goes to the next diagnostic: the first of hp700 stands on line 45.
  await page.focus("#source-editor .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("Home");
  await page.keyboard.up("Control");
  await page.keyboard.press("F8");
  check("F8 goes to the next diagnostic", (await text(page, "#source-editor .cm-activeLineGutter")) === "45", await text(page, "#source-editor .cm-activeLineGutter"));
}

// Choosing a diagnostic with the keyboard marks its line and underlines its token; the arrow keys
// move through the list.
{
  const source = fs.readFileSync(path.join(examples, "hp700.qav"), "latin1").split("\n");
  const msgs = fs.readFileSync(path.join(examples, "hp700.msg"), "latin1").split("\n");
  const place = (line) => line.match(/\((\d+)\) : warning: \w+(?: \w+)? '([^']*)'/);
  const [, line, word] = place(msgs[0]);
  await page.focus('#diagnostics button[data-index="0"]');
  await page.keyboard.press("Enter");
  check("a chosen diagnostic marks its line", (await linked(page, "source"))[0] === source[line - 1], JSON.stringify(await linked(page, "source")));
  check("and underlines its token", (await page.$$eval("#source-editor .cm-linked .cm-lintRange", (r) => r.map((e) => e.textContent))).includes(word));
  check("and is shown as chosen", (await page.$eval('#diagnostics button[data-index="0"]', (b) => b.getAttribute("aria-current"))) === "true");
  await shot(page, "03-diagnostic-chosen");
  await page.keyboard.press("ArrowDown");
  const [, line2] = place(msgs[1]);
  check("the down arrow moves to the next diagnostic", (await page.evaluate(() => document.activeElement.dataset.index)) === "1" &&
    (await page.$eval('#diagnostics button[data-index="1"]', (b) => b.getAttribute("aria-current"))) === "true");
  check("and marks its line", (await linked(page, "source"))[0] === source[line2 - 1]);
  await page.keyboard.press("ArrowUp");
  check("the up arrow moves back", (await page.evaluate(() => document.activeElement.dataset.index)) === "0");
  // A script line shows the source lines it came from, and a source line its script lines.
  const scriptLines = fs.readFileSync(path.join(examples, "hp700.tuz"), "latin1").split("\n");
  const target = scriptLines.findIndex((l) => l.startsWith("KEYMAP F7 "));
  const lineBox = await page.$$(`#script-editor .cm-line`);
  await lineBox[target].click();
  check("a script line is linked to its source line", (await linked(page, "source")).join("\n") === source.find((l) => l.startsWith("F7 ")), JSON.stringify(await linked(page, "source")));
  const sourceBoxes = await page.$$(`#source-editor .cm-line`);
  await sourceBoxes[source.findIndex((l) => l.startsWith("F8 "))].click();
  check("a source line is linked to its script line", (await linked(page, "script")).join("") === scriptLines.find((l) => l.startsWith("KEYMAP F8 ")), JSON.stringify(await linked(page, "script")));
  await shot(page, "03-lines-linked");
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
  check("a stopped map: the note over the script", (await page.$$("#script-editor .note.stopped")).length === 1);
  await shot(page, "04-stopped");
  await sameLayout("a stopped map");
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
  const shown = await drawn(page, "source");
  check("control characters have a visible mark", shown.includes("\u2400") && shown.includes("\u240d") && shown.includes("\u241a"), JSON.stringify(shown.slice(0, 40)));
  check("a Ctrl-Z that ends the text early is said in the summary", /Ctrl-Z at byte \d+ ended the text: the last 15 bytes were not read/.test(await text(page, "#summary")), await text(page, "#summary"));
  check("and the rest of the text is marked as not translated", (await page.$$eval("#source-editor .cm-untranslated", (m) => m.map((e) => e.textContent).join(""))).includes("; after Ctrl-Z"));
  check("and noted over the source", (await page.$$("#source-editor .note.ctrl-z")).length === 1);
  await shot(page, "05-ctrl-z");
  await sameLayout("notes over the source");
  // An edit that changes nothing changes no byte.
  await page.click("#source-editor .cm-content");
  await page.keyboard.press("End");
  await afterTranslation(page, () => page.keyboard.type("x"));
  await afterTranslation(page, () => page.keyboard.press("Backspace"));
  sameBytes("after an edit and its undoing, the same bytes", (await download(page, "lf")).bytes, expected.script);
}

// ---- Characters typed outside the byte mapping --------------------------------------------------
{
  // U+0001 is one byte, so the underline after it on its line stands on its word; € is three.
  const typed = 'alt F1 = "\u0001" BADFUNC\nalt F2 = "\u20ac" HELP-SCREEN\n';
  await setSource(page, typed);
  const file = writeMap("typed.qav", 'alt F1 = "\x01" BADFUNC\nalt F2 = "\xe2\x82\xac" HELP-SCREEN\n');
  const expected = nativeRun(file);
  sameBytes("a typed character outside the mapping is translated as its UTF-8 bytes", (await download(page, "lf")).bytes, expected.script);
  const shown = await drawn(page, "source");
  check("and shown as the characters of those bytes", shown.includes('"\u0393\u00e9\u00bc"') && shown.includes("\u2401"), JSON.stringify(shown));
  check("the underline after a control character stands on its word", (await page.$$eval("#source-editor .cm-lintRange", (r) => r.map((e) => e.textContent))).includes("BADFUNC"));
  // A string that a line end closes goes on to the next line: the list names both lines.
  await setSource(page, 'F1 = "open\nBADFUNC\n');
  check("a diagnostic whose marked line differs names it", (await text(page, "#diagnostics li .marked")) === "marks 2", await text(page, "#diagnostics li"));
  await shot(page, "05-typed");
}

// ---- A source that holds HTML and script is shown as text ---------------------------------------
{
  const source = '; <script>window.pwned = 1</script>\n' +
    'alt F1 = "<img src=x onerror=window.pwned=2>" HELP-SCREEN\n' +
    '<b>bold</b> = javascript:window.pwned=3\n';
  await setSource(page, source);
  check("no script from the source ran", (await page.evaluate(() => window.pwned)) === undefined);
  check("no element came from the source", (await page.$$("main img, main script, main b, #diagnostics b, #diagnostics img")).length === 0);
  check("the comment is shown literally", (await drawn(page, "script")).includes("; <script>window.pwned = 1</script>"));
  check("the quoted word is shown literally", (await text(page, "#diagnostics")).includes("'<b>bold</b>'"));
  // The live region speaks when a translation ends, and after typing only when what it says changed.
  const said = await text(page, "#announce");
  await page.click("#source-editor .cm-line");
  await page.keyboard.press("End");
  await afterTranslation(page, () => page.keyboard.type(" more"));
  check("typing that changes no count says nothing", (await text(page, "#announce")) === said && said.includes("2 lines written · 1 warning"), said);
  // The translation follows typing.
  await toEnd(page);
  await afterTranslation(page, () => page.keyboard.type("ctrl K = COMMAND-LINE\n"));
  check("the translation follows typing", (await drawn(page, "script")).includes("KEYMAP Ctrl+Shift+K"), await drawn(page, "script"));
  await shot(page, "06-html-as-text");
}

// ---- The typing race: a line typed and Download pressed at once ------------------------------------
{
  await setSource(page, "; typed\nalt F1 = HELP-SCREEN\n");
  await page.select("#line-ends", "crlf");
  await toEnd(page);
  clearDownloads();
  await page.keyboard.type("F5 = F5\n");
  const stale = await page.$eval("body", (b) => b.dataset.fresh);
  const waiting = await clickNow(page, "#download");
  await page.screenshot({ path: path.join(out, "07-typing-race.png") });
  const saved = await arrival();
  const expected = nativeRun(writeMap("race.qav", "; typed\nalt F1 = HELP-SCREEN\nF5 = F5\n"));
  check("typing marks the results out of date", stale === "no");
  check("Download pressed at once waits for the translation", waiting.startsWith("Waiting"), waiting);
  sameBytes("and saves the script of what was typed", saved.bytes, lfToCrLf(expected.script));
  await page.waitForSelector("body[data-fresh=yes]");
  await accessible(page, "07-typing-race");
}

// ---- Local storage: typed text comes back ------------------------------------------------------
{
  await setSource(page, "; kept\nF2 = F2\n");
  await new Promise((r) => setTimeout(r, 700));
  const again = await openPage(fileUrl);
  await again.waitForFunction(() => document.body.dataset.translations >= 1);
  check("typed text comes back on reload", (await drawn(again, "source")) === "; kept\nF2 = F2\n", await drawn(again, "source"));
  await again.close();
  // Past 1 MiB the text is not kept, and the page says so.
  await setSource(page, ";" + "x".repeat(1100 * 1024) + "\n");
  await page.waitForFunction(() => document.getElementById("storage-note").textContent.startsWith("Your text is"), { timeout: 5000 });
  check("over 1 MiB, typed text is not kept", (await text(page, "#storage-note")).startsWith("Your text is 1.1 MiB"), await text(page, "#storage-note"));
}

// ---- A 10 MB map ------------------------------------------------------------------------------
{
  const big = path.join(work, "big.qav");
  execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "10M", big]);
  const expected = nativeRun(big);
  await setSource(page, "; typed before the large file\nF1 = NULL\n");
  const started = Date.now();
  await choose(page, big);
  const seconds = (Date.now() - started) / 1000;
  sameBytes("10 MB: the whole script", (await download(page, "lf")).bytes, expected.script);
  const warnings = expected.messages.split("\n").length - 1;
  check("10 MB: the summary counts every warning", (await text(page, "#summary")).includes(`${warnings.toLocaleString("en")} warnings`), await text(page, "#summary"));
  check("10 MB: the list holds every diagnostic", (await text(page, "#diagnostics-shown")) === `${warnings.toLocaleString("en")} diagnostics`, await text(page, "#diagnostics-shown"));
  check("10 MB: it may be edited", (await page.$$("#source-editor .cm-content[contenteditable=true]")).length === 1);
  // The last line is there.
  await toEnd(page);
  const lastLines = fs.readFileSync(big, "latin1").trimEnd().split("\n").slice(-3).join("\n").replace(/\r/g, "\u240d");
  check("10 MB: the whole map is in the editor", (await drawn(page, "source")).includes(lastLines));
  await shot(page, "08-large-map");
  // F8 and Shift+F8 through every diagnostic, past the thousand listed, from the source and the list.
  {
    const printed = expected.messages.split("\n").filter(Boolean).map((l) => Number(l.match(/^[^(]*\((\d+)\)/)[1]));
    const last = printed.length - 1;
    const inSource = async (key) => {
      await page.focus("#source-editor .cm-content");
      await page.keyboard.down("Control");
      await page.keyboard.press(key);
      await page.keyboard.up("Control");
    };
    const steps = [
      ["F8 from the first line", () => inSource("Home"), "F8", 0],
      ["F8 from the list's row 1,000", async () => {
        await page.$eval("#diagnostics-view", (v) => (v.scrollTop = 999 * document.querySelector("#diagnostics > li").getBoundingClientRect().height));
        await page.waitForSelector('#diagnostics button[data-index="999"]');
        await page.focus('#diagnostics button[data-index="999"]');
      }, "F8", 1000],
      ["F8 again", null, "F8", 1001],
      ["Shift+F8", null, "Shift+F8", 1000],
      ["Shift+F8 again, back in the list", null, "Shift+F8", 999],
      ["Shift+F8 from the end of the map", () => inSource("End"), "Shift+F8", last],
      ["F8 from the last diagnostic, round to the first", null, "F8", 0],
      ["Shift+F8 from the first line, round to the last", () => inSource("Home"), "Shift+F8", last],
    ];
    for (const [what, before, key, index] of steps) {
      if (before) await before();
      const said = `Diagnostic ${(index + 1).toLocaleString("en")} of ${printed.length.toLocaleString("en")}, line ${printed[index].toLocaleString("en")}:`;
      if (key === "Shift+F8") {
        await page.keyboard.down("Shift");
        await page.keyboard.press("F8");
        await page.keyboard.up("Shift");
      } else await page.keyboard.press("F8");
      const went = await page.waitForFunction((s) => document.getElementById("announce").textContent.startsWith(s), { timeout: 30000 }, said).then(() => true, () => false);
      const line = await text(page, "#source-editor .cm-activeLineGutter");
      check(`10 MB: ${what} goes to diagnostic ${index + 1}`, went && line === String(printed[index]), `${await text(page, "#announce")} at line ${line}`);
      if (index === 1001) await shot(page, "08-f8-past-the-list");
    }
    check("10 MB: a diagnostic past the list is underlined where F8 went", await page.waitForFunction(() => document.querySelector("#source-editor .cm-activeLine .cm-lintRange"),
      { timeout: 30000 }).then(() => true, () => false));
  }
  await afterTranslation(page, () => page.click("#back-to-typed"));
  check("10 MB: what was typed before is back", (await drawn(page, "source")).startsWith("; typed before the large file"));
  await toEnd(page);
  await afterTranslation(page, () => page.keyboard.type("alt F1 = HELP-SCREEN\n"));
  check("10 MB: the page is usable afterwards", (await drawn(page, "script")).includes("KEYMAP Alt+F1"));
  console.log(`10 MB map translated and shown in ${seconds.toFixed(1)} s`);
}

// ---- Never stale: each intent makes a new version at once, and Ctrl+S saves the newest ----------
// Each press saves a script under the name of the map it is the script of (never an older map's
// under a newer name), and the last intent's map is among them; each race is run several times.
{
  const big = path.join(work, "big10.qav");
  execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "10M", big]);
  const tree = path.join(work, "race-folder");
  fs.mkdirSync(path.join(tree, "maps"), { recursive: true });
  fs.copyFileSync(path.join(examples, "vt220.qav"), path.join(tree, "maps", "a-vt220.qav"));
  fs.copyFileSync(big, path.join(tree, "maps", "big10.qav"));
  fs.copyFileSync(path.join(examples, "hp700.qav"), path.join(tree, "maps", "c-hp700.qav"));
  const scripts = {};
  for (const [name, file] of [["vt220.tuz", path.join(examples, "vt220.qav")], ["big10.tuz", big], ["a-vt220.tuz", path.join(tree, "maps", "a-vt220.qav")], ["c-hp700.tuz", path.join(tree, "maps", "c-hp700.qav")]])
    scripts[name] = nativeRun(file).script;
  const savedRight = (what, saved, last) => {
    for (const s of saved) sameBytes(`${what}: ${s.name} is the script of ${s.map}`, s.bytes, scripts[s.map] || Buffer.alloc(0));
    check(`${what}: the last map's script is saved`, saved.some((s) => s.map === last), saved.map((s) => s.name).join(" "));
  };
  await page.select("#line-ends", "lf");
  const input = await page.$("#file");
  for (let round = 1; round <= 3; round++) {
    clearDownloads();
    await input.uploadFile(path.join(examples, "vt220.qav"));
    await ctrlS(page);
    await input.uploadFile(big);
    await ctrlS(page);
    if (round === 1) await page.screenshot({ path: path.join(out, "08-race-open-large.png") });
    savedRight(`a small map then 10 MB, Ctrl+S after each (round ${round})`, await arrivals(page), "big10.tuz");
    await page.waitForSelector("body[data-fresh=yes][data-state=ready]");
  }
  await afterTranslation(page, () => page.$("#folder-input").then((f) => f.uploadFile(path.join(tree, "maps"))));
  await page.waitForSelector("body[data-folder=ready]");
  const mapIndex = { "a-vt220.tuz": 0, "big10.tuz": 1, "c-hp700.tuz": 2 };
  for (const [first, second] of [["big10.tuz", "c-hp700.tuz"], ["c-hp700.tuz", "big10.tuz"], ["a-vt220.tuz", "big10.tuz"], ["big10.tuz", "a-vt220.tuz"]]) {
    clearDownloads();
    await page.click(`#maps button[data-index="${mapIndex[first]}"]`);
    await ctrlS(page);
    await page.click(`#maps button[data-index="${mapIndex[second]}"]`);
    await ctrlS(page);
    savedRight(`a folder: ${first} then ${second} chosen, Ctrl+S after each`, await arrivals(page), second);
    check(`a folder: ${second} is the source shown`, (await text(page, "#source-name")) === "maps/" + second.replace(".tuz", ".qav"), await text(page, "#source-name"));
    await page.waitForSelector("body[data-fresh=yes][data-state=ready]");
  }
  await shot(page, "08-race-folder");
}

// ---- Ten million warnings: a result, the first thousand listed, the counts by code ----------------
{
  const many = path.join(work, "many.qav");
  const line = Buffer.from("F21 = NULL\n");
  const block = Buffer.concat(Array(100000).fill(line));
  const fd = fs.openSync(many, "w");
  for (let i = 0; i < 100; i++) fs.writeSync(fd, block);
  fs.closeSync(fd);
  await choose(page, many);
  check("10 million warnings: a result", (await text(page, "#summary")).includes("10,000,000 warnings"), await text(page, "#summary"));
  check("10 million warnings: all listed, the rows in view drawn", (await text(page, "#diagnostics-shown")) === "10,000,000 diagnostics" &&
    (await page.$$eval("#diagnostics li", (l) => l.length)) < 60);
  check("10 million warnings: counted by code", (await page.$$eval("#diagnostics-codes button", (b) => b.map((e) => e.textContent).join(" · "))) === "All 10,000,000 · key-not-recognized 10,000,000",
    await text(page, "#diagnostics-codes"));
  await toEnd(page);
  await page.keyboard.type("x");
  check("10 million warnings: too large to edit, and said so", (await text(page, "#source-editor .pane-notes")).includes("too large to edit") &&
    (await page.$eval("body", (b) => b.dataset.fresh)) === "yes");
  const underlinedAtEnd = await page.waitForFunction(() => Array.from(document.querySelectorAll("#source-editor .cm-lineNumbers .cm-gutterElement")).some((e) => e.textContent === "10000000") &&
    document.querySelectorAll("#source-editor .cm-lintRange").length > 10, { timeout: 60000 }).then(() => true, () => false);
  check("10 million warnings: the lines in view are underlined, at the end too", underlinedAtEnd);
  await shot(page, "09-ten-million-warnings");
  await sameLayout("ten million warnings");
  // Their text is too large for the clipboard: said in plain words, with Save as text at hand.
  await page.click("#copy-diagnostics");
  const tooLarge = await page.waitForFunction(() => document.getElementById("diagnostics-note").textContent.includes("too large to copy"), { timeout: 60000 }).then(() => true, () => false);
  check("10 million warnings: Copy as text says they are too large to copy", tooLarge, await text(page, "#diagnostics-note"));
  check("and offers Save as text", (await page.$$eval("#diagnostics-note #save-diagnostics-instead", (b) => b.map((e) => e.textContent))).join() === "Save as text");
  await shot(page, "09-too-large-to-copy");
  // Their report, which keeps every diagnostic, is more than the module's memory can hold: the
  // page says so in plain words, and goes on.
  const oom = path.join(work, "oom");
  fs.mkdirSync(oom);
  fs.renameSync(many, path.join(oom, "many.qav"));
  fs.copyFileSync(path.join(examples, "vt220.qav"), path.join(oom, "vt220.qav"));
  await (await page.$("#folder-input")).uploadFile(oom);
  await page.waitForSelector("body[data-folder=failed]", { timeout: 180000 });
  check("out of memory: said in plain words", (await text(page, "#folder-summary")).startsWith("Out of memory: this folder of maps needs more memory than"), await text(page, "#folder-summary"));
  check("out of memory: the maps are still listed, to be opened one by one",
    (await page.$$eval("#maps li", (l) => l.map((e) => e.textContent).join("|"))) === "oom/many.qavnot translated|oom/vt220.qavnot translated",
    await page.$$eval("#maps li", (l) => l.map((e) => e.textContent).join("|")));
  await afterTranslation(page, () => page.click('#maps button[data-index="1"]'));
  check("out of memory: a listed map opens in the editor", (await text(page, "#summary")).startsWith("oom/vt220.qav: 62 lines written"), await text(page, "#summary"));
  await shot(page, "09-out-of-memory");
  await choose(page, path.join(examples, "vt220.qav"));
  sameBytes("out of memory: the page goes on", (await download(page, "lf")).bytes, fs.readFileSync(path.join(examples, "vt220.tuz")));
  fs.rmSync(oom, { recursive: true });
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
  check("a binary file: noted as such", (await page.$$("#source-editor .note.binary")).length === 1);
  await shot(page, "10-binary");
  const endless = path.join(work, "endless.qav");
  fs.writeFileSync(endless, Buffer.alloc(8 << 20, "w"));
  await choose(page, endless);
  check("a line without end stops the translation", (await text(page, "#script-editor .note.stopped")).includes("Line too long"), await text(page, "#script-pane"));
  await page.click('#diagnostics button[data-index="0"]');
  check("a diagnostic without a position marks its printed line", ((await linked(page, "source"))[0] || "").startsWith("wwww"));
  await shot(page, "10-endless-line");
}

// ---- A folder of maps: the list, the report, the SARIF log and the zip, against the batch form ----
{
  const tree = path.join(work, "tree");
  const keys = path.join(tree, "keys");
  fs.mkdirSync(path.join(keys, "sub"), { recursive: true });
  fs.copyFileSync(path.join(examples, "vt220.qav"), path.join(keys, "vt220.qav"));
  fs.copyFileSync(path.join(examples, "hp700.qav"), path.join(keys, "sub", "hp700.qav"));
  fs.copyFileSync(path.join(repo, "fuzz/seeds/stop.qav"), path.join(keys, "stop.qav"));
  fs.writeFileSync(path.join(keys, "ctrlz.QAV"), Buffer.from("F1 = F1\n\x1aF2 = F2\n", "latin1"));
  fs.writeFileSync(path.join(keys, "notes.txt"), "not a map\n");
  const batch = spawnSync(native, ["-d", "tuz", "--report=native.json", "--sarif=native.sarif", "keys"], { cwd: tree, stdio: ["ignore", "pipe", "pipe"] });
  const nativeSummary = batch.stdout.toString("latin1");
  const folderInput = await page.$("#folder-input");
  await afterTranslation(page, () => folderInput.uploadFile(keys));
  await page.waitForSelector("body[data-folder=ready]");
  const rows = await page.$$eval("#maps li .map-name", (names) => names.map((n) => n.textContent));
  check("a folder: its maps in the command's order", rows.join(" ") === "keys/ctrlz.QAV keys/stop.qav keys/sub/hp700.qav keys/vt220.qav", rows.join(" "));
  const facts = await page.$$eval("#maps li .map-facts", (f) => f.map((n) => n.textContent));
  check("a folder: each map's outcome, lines and warnings", facts[1].startsWith("stopped · ") && /^translated · 62 lines · 10 warnings/.test(facts[3]), facts.join(" | "));
  const summary = await text(page, "#folder-summary");
  const firstLine = (t) => t.split("\n").find((l) => l.startsWith("Maps found")).replace(/\s+/g, " ");
  check("a folder: the library's summary", firstLine(summary) === firstLine(nativeSummary.slice(nativeSummary.indexOf("Maps found"))) && summary.includes("Lost:"), summary);
  const json = await download(page, null, "#save-json");
  sameBytes("a folder: the JSON report is the command's", json.bytes, fs.readFileSync(path.join(tree, "native.json")));
  const sarif = await download(page, null, "#save-sarif");
  // The command names the sources from its working folder; the page's is the pseudo-root "/".
  const nativeSarif = fs.readFileSync(path.join(tree, "native.sarif"), "utf8")
    .replace(`"originalUriBaseIds": {"PWD": {"uri": "file://${fs.realpathSync(tree)}/"}}`, `"originalUriBaseIds": {"PWD": {"uri": "file:///"}}`);
  sameBytes("a folder: the SARIF log is the command's, from the root", sarif.bytes, Buffer.from(nativeSarif));
  for (const lineEnds of ["lf", "crlf"]) {
    await page.select("#line-ends", lineEnds);
    const zip = await download(page, null, "#download-all");
    const zipFile = path.join(work, "scripts.zip");
    fs.writeFileSync(zipFile, zip.bytes);
    const entries = JSON.parse(execFileSync("python3", ["-c",
      "import zipfile, sys, json, base64; z = zipfile.ZipFile(sys.argv[1]); print(json.dumps({n: base64.b64encode(z.read(n)).decode() for n in z.namelist()}))", zipFile]));
    const nativeScripts = execFileSync("find", ["tuz", "-type", "f"], { cwd: tree }).toString().trim().split("\n").sort();
    check(`a folder (${lineEnds}): the zip holds every script in its folder`, zip.name === "tuz.zip" && Object.keys(entries).sort().join(" ") === nativeScripts.join(" "), Object.keys(entries).join(" "));
    for (const name of nativeScripts) {
      const mine = Buffer.from(entries[name] || "", "base64");
      const theirs = fs.readFileSync(path.join(tree, name));
      sameBytes(`a folder (${lineEnds}): ${name} in the zip is the command's`, mine, lineEnds === "lf" ? theirs : lfToCrLf(theirs));
    }
  }
  await page.select("#line-ends", "crlf");
  // Choosing a map opens it in the editor.
  await afterTranslation(page, () => page.click('#maps button[data-index="3"]'));
  check("a folder: a chosen map opens in the editor", (await text(page, "#source-name")) === "keys/vt220.qav" && (await text(page, "#summary")).startsWith("keys/vt220.qav: 62 lines written"));
  await shot(page, "11-folder");
}

// ---- Several files through the file chooser, and Try an example --------------------------------------
{
  const input = await page.$("#file");
  await afterTranslation(page, () => input.uploadFile(path.join(examples, "vt220.qav"), path.join(repo, "fuzz/seeds/stop.qav")));
  await page.waitForSelector("body[data-folder=ready]");
  const chosen = await page.$$eval("#maps li .map-name", (names) => names.map((n) => n.textContent));
  check("several files chosen are maps, in order", chosen.join(" ") === "stop.qav vt220.qav", chosen.join(" "));
}
{
  await afterTranslation(page, () => page.click("#example"));
  await page.waitForSelector("body[data-folder=ready]");
  const rows = await page.$$eval("#maps li .map-name", (names) => names.map((n) => n.textContent));
  check("Try an example opens the two shipped maps", rows.join(" ") === "hp700.qav vt220.qav", rows.join(" "));
  sameBytes("the example opened is the shipped map's", (await download(page, "lf")).bytes, fs.readFileSync(path.join(examples, "hp700.tuz")));
  await page.select("#line-ends", "crlf");
  await shot(page, "12-example");
}

// ---- Dark mode, a phone, forced colours --------------------------------------------------------------
{
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  const back = await page.$eval("body", (b) => getComputedStyle(b).backgroundColor);
  check("dark mode follows the system", back === "rgb(20, 23, 27)", back);
  await shot(page, "13-dark-1280");
  await page.setViewport({ width: 1920, height: 1080 });
  await shot(page, "13-dark-1920");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  await shot(page, "14-light-1920");
  // A phone: the panes stacked, and a chosen diagnostic's line brought into view.
  await page.setViewport({ width: 390, height: 844 });
  await choose(page, path.join(examples, "vt220.qav"));
  const [source, scriptPane] = await Promise.all(["#source-pane", "#script-pane"].map((s) => page.$eval(s, (e) => e.getBoundingClientRect().toJSON())));
  check("a phone: the panes are stacked", scriptPane.top >= source.bottom, JSON.stringify([source, scriptPane]));
  check("a phone: nothing is wider than the screen", (await page.evaluate(() => document.documentElement.scrollWidth)) <= 390);
  await shot(page, "15-phone-top");
  await page.$eval("#diagnostics", (e) => e.scrollIntoView());
  await page.click('#diagnostics button[data-index="5"]');
  await new Promise((r) => setTimeout(r, 300));
  const mark = await page.$eval("#source-editor .cm-linked", (e) => e.getBoundingClientRect().toJSON());
  check("a phone: the chosen diagnostic's line is in view", mark.top >= 0 && mark.bottom <= 844, JSON.stringify(mark));
  await shot(page, "15-phone-diagnostic-chosen");
  await page.setViewport({ width: 1280, height: 900 });
  const media = await page.createCDPSession();
  await media.send("Emulation.setEmulatedMedia", { features: [{ name: "forced-colors", value: "active" }] });
  await page.click('#diagnostics button[data-index="2"]');
  const outline = await page.$eval("#source-editor .cm-linked", (e) => getComputedStyle(e).outlineStyle);
  const chosen = await page.$eval('#diagnostics [aria-current="true"]', (e) => getComputedStyle(e).outlineStyle);
  check("forced colours: the line mark and the chosen row stay visible", outline === "solid" && chosen === "solid", outline + " " + chosen);
  await shot(page, "16-forced-colours");
  await media.send("Emulation.setEmulatedMedia", { features: [] });
}
check("file://: no error, warning or policy violation on the console", page.problems.length === 0, page.problems.join(" | "));
await page.close();

// ---- The Line ends choice: its first default is the system's, and it is remembered -------------
{
  const context = await browser.createBrowserContext(); // storage of its own, empty
  const onWindows = () => {
    Object.defineProperty(Navigator.prototype, "platform", { get: () => "Win32" });
    Object.defineProperty(Navigator.prototype, "userAgentData", { get: () => ({ platform: "Windows", brands: [], mobile: false }) });
  };
  // [the system, the choice made on the page, what the next page opened shows]
  const cases = [
    ["Linux", null, "lf"],
    ["Windows", null, "crlf"],
    ["Windows", "lf", "lf"],
    ["Linux", "crlf", "crlf"],
  ];
  for (const [system, choice, expected] of cases) {
    const first = await openPage(fileUrl, undefined, context, system === "Windows" ? onWindows : null);
    if (choice) await first.select("#line-ends", choice);
    const next = await openPage(fileUrl, undefined, context, system === "Windows" ? onWindows : null);
    const shown = await next.$eval("#line-ends", (e) => e.value);
    check(`line ends on ${system}${choice ? `, ${choice} chosen before` : ", nothing chosen"}: ${expected}`, shown === expected, shown);
    if (system === "Windows" && !choice) await shot(next, "16-line-ends-on-windows");
    check(`line ends (${system}): no error on the console`, first.problems.length + next.problems.length === 0, first.problems.concat(next.problems).join(" | "));
    await first.close();
    await next.close();
  }
  await context.close();
}

// ---- A browser without WebAssembly SIMD ----------------------------------------------------------
{
  const old = await browser.newPage();
  await old.evaluateOnNewDocument(() => (WebAssembly.validate = () => false));
  await old.goto(fileUrl);
  await old.waitForSelector("body[data-state=ready]");
  const said = await old.$eval("#summary", (e) => e.textContent);
  check("a browser without WebAssembly SIMD is told which browsers run the page", /needs WebAssembly SIMD.*Safari 16\.4/.test(said), said);
  check("a browser without WebAssembly SIMD: no worker is started", (await old.$eval("body", (b) => b.dataset.engine || "")) === "");
  await shot(old, "16-no-simd");
  await old.close();
}

// ---- Served over HTTP: the stale-download race, copying -------------------------------------------
{
  const { server, url } = await serveSite(site);
  await browser.defaultBrowserContext().overridePermissions(url.replace(/\/$/, ""), ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
  const served = await openPage(url);
  // A fresh page: the line ends follow the system (LF here); Ctrl+S with an empty source says so.
  check("served: a fresh page's line ends are LF, as the command writes them here", (await served.$eval("#line-ends", (e) => e.value)) === "lf");
  clearDownloads();
  await ctrlS(served);
  await served.waitForFunction(() => document.getElementById("summary").textContent.startsWith("Nothing to download: the source is empty"));
  await new Promise((r) => setTimeout(r, 500));
  check("served: Ctrl+S with an empty source saves nothing, and says so", fs.readdirSync(downloads).length === 0);
  await shot(served, "17-nothing-to-download");
  // A line typed on a fresh page (and after emptying it), and a save or a copy pressed at once,
  // within the typing pause: each saves or copies the script of the line.
  const typedLine = "alt F1 = HELP-SCREEN\n";
  const typedScript = nativeRun(writeMap("typed-race.qav", typedLine)).script;
  const presses = [
    ["Ctrl+S", () => ctrlS(served)],
    ["Download", () => clickNow(served, "#download")],
    ["Copy script", () => clickNow(served, "#copy")],
  ];
  for (let round = 1; round <= 2; round++)
    for (const [what, press] of presses) {
      if ((await drawn(served, "source")) !== "") await setSource(served, "");
      clearDownloads();
      await served.evaluate(() => navigator.clipboard.writeText("nothing yet"));
      await served.focus("#source-editor .cm-content");
      await served.keyboard.type(typedLine);
      await press();
      if (round === 1 && what === "Download") await served.screenshot({ path: path.join(out, "17-typed-and-saved-at-once.png") });
      if (what === "Copy script") {
        await served.waitForFunction(() => document.getElementById("announce").textContent === "Copied the script.", { timeout: 10000 }).catch(() => {});
        check(`served: a line typed and ${what} at once (round ${round}): the clipboard holds its script`,
          (await served.evaluate(() => navigator.clipboard.readText())) === typedScript.toString("latin1"));
      } else {
        const saved = await arrivals(served);
        check(`served: a line typed and ${what} at once (round ${round}): one download`, saved.length === 1, saved.map((x) => x.name).join(" "));
        sameBytes(`served: a line typed and ${what} at once (round ${round}): its script is saved`, saved[0].bytes, typedScript);
      }
      await served.waitForSelector("body[data-fresh=yes][data-state=ready]");
    }
  await choose(served, path.join(examples, "vt220.qav"));
  check("served: translated by the worker", (await served.$eval("body", (b) => b.dataset.engine)) === "worker");
  sameBytes("served: the golden script", (await download(served, "lf")).bytes, fs.readFileSync(path.join(examples, "vt220.tuz")));
  check("served: the diagnostics", (await listed(served, "vt220.qav")) === fs.readFileSync(path.join(examples, "vt220.msg"), "latin1"));
  await served.click("#copy");
  await served.waitForFunction(() => document.getElementById("announce").textContent.startsWith("Copied"));
  check("served: Copy script puts the script on the clipboard", (await served.evaluate(() => navigator.clipboard.readText())) === fs.readFileSync(path.join(examples, "vt220.tuz"), "latin1"));
  // Copy script copies what Download saves, with the line ends chosen: bytes 128 to 255 as the
  // page shows them (code page 437), a CR as itself.
  {
    const bytesMap = path.join(work, "copy-bytes.qav");
    fs.writeFileSync(bytesMap, Buffer.from("; caf\xe9 \xb0\xff\r\nalt F1 = \"\x80\" HELP-SCREEN\r\n; lone\rcr\n", "latin1"));
    await choose(served, bytesMap);
    for (const lineEnds of ["crlf", "lf"]) {
      const saved = await download(served, lineEnds);
      await served.evaluate(() => navigator.clipboard.writeText("nothing yet"));
      await served.click("#copy");
      await served.waitForFunction(() => document.getElementById("announce").textContent === "Copied the script.");
      const asCp437 = execFileSync("python3", ["-c", "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('cp437').encode('utf-8'))"], { input: saved.bytes }).toString("utf8");
      check(`served: Copy script (${lineEnds}) copies what Download saves`, (await served.evaluate(() => navigator.clipboard.readText())) === asCp437 && saved.bytes.includes(0xe9),
        JSON.stringify(await served.evaluate(() => navigator.clipboard.readText())).slice(0, 200));
    }
    await choose(served, path.join(examples, "vt220.qav"));
    await served.select("#line-ends", "lf");
  }
  await served.click("#copy-diagnostics");
  await served.waitForFunction(() => document.getElementById("announce").textContent === "Copied the diagnostics.");
  check("served: the diagnostics copied as text are the .msg file", (await served.evaluate(() => navigator.clipboard.readText())) === fs.readFileSync(path.join(examples, "vt220.msg"), "latin1"));
  await shot(served, "17-served");
  // vt220 shown, then a large map opened and Download pressed while it translates: the download
  // is the large map's script, under its name.
  const big = path.join(work, "race.qav");
  execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "10M", big]);
  const expected = nativeRun(big);
  const input = await served.$("#file");
  clearDownloads();
  await input.uploadFile(big);
  await served.waitForSelector("body[data-fresh=no]");
  const staleSummary = await served.$eval("#summary", (e) => e.classList.contains("stale"));
  const waiting = await clickNow(served, "#download");
  await served.screenshot({ path: path.join(out, "18-stale-large.png") });
  const saved = await arrival();
  check("served: a new map marks the old results out of date", staleSummary);
  check("served: the download waited for the new map", waiting.startsWith("Waiting") && saved.name === "race.tuz", waiting + " " + saved.name);
  sameBytes("served: and holds its script", saved.bytes, expected.script); // line ends LF, as chosen above
  await served.waitForSelector("body[data-fresh=yes]");
  check("served: no error, warning or policy violation on the console", served.problems.length === 0, served.problems.join(" | "));
  server.close();
}

await finish();
