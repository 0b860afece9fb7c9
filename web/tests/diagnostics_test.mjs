// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The diagnostics list over a whole map, in a real Chromium: the counts by code as its filters,
// every diagnostic of the code chosen reachable by scrolling (against the command's own lines),
// only the rows in view drawn, the keyboard in the list, Enter and F8 past the first thousand from
// the list and from both panes, the filter kept by the next translation when it can be, a reply
// for an old translation never drawn into a new one, and a million warnings to their last one.
// Screenshots (light, dark, a phone) in the output folder, each with an axe-core check.
//
// Usage: node diagnostics_test.mjs SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { site, work, out, check, nativeRun, writeMap, openPage, choose, setSource, text, linked, shot, finish } from "./page_support.mjs";

// A map of many diagnostics of three kinds, thousands of them past the first thousand, with a
// translated line every eighth line and three warnings after the last one.
const kinds = {
  key: (i) => `FOO${i} = MOVE-UP`,
  function: (i) => `F2 = NOSUCH${i}`,
  shift: () => "lshift F3 = HELP-SCREEN",
};
const kindOf = (i) => (i % 97 === 0 ? "shift" : i % 8 === 0 ? "valid" : i % 13 === 0 ? "function" : "key");
const sourceLines = [];
for (let i = 1; i <= 24000; i++) sourceLines.push(kindOf(i) === "valid" ? `F${((i / 8) % 12) + 1} = MOVE-UP` : kinds[kindOf(i)](i));
const lastTranslated = sourceLines.length;
for (let i = 1; i <= 3; i++) sourceLines.push(`FOO_END${i} = NULL`);
const mapFile = writeMap("map.qav", sourceLines.join("\n") + "\n");
const expected = nativeRun(mapFile);
// The command's diagnostics: {line, message, kind}, in order.
const printed = expected.messages.split("\n").filter(Boolean).map((l) => {
  const [, line, message] = l.match(/^map\.qav\((\d+)\) : warning: (.*)$/);
  return { line: Number(line), message, kind: Number(line) > lastTranslated ? "key" : kindOf(Number(line)) };
});
const ofKind = (kind) => printed.filter((d) => d.kind === kind);
const total = printed.length;
check("the map has diagnostics of three kinds, many past the first thousand",
  ofKind("function").length > 1500 && ofKind("shift").length > 200 && ofKind("key").length > 15000, JSON.stringify([total, ofKind("function").length]));

const fileUrl = pathToFileURL(path.join(site, "index.html")).href;
const page = await openPage(fileUrl);
await choose(page, mapFile);

// What the list draws: each row's position, the set's size, and (once at hand) its line and message.
const rows = () => page.$$eval("#diagnostics > li", (items) => items.map((li) => ({
  pos: Number(li.getAttribute("aria-posinset")),
  size: Number(li.getAttribute("aria-setsize")),
  index: li.querySelector("button") ? Number(li.querySelector("button").dataset.index) : -1,
  line: li.querySelector(".line") ? Number(li.querySelector(".line").textContent.replace(/\D/g, "")) : 0,
  message: li.querySelector(".message") ? li.querySelector(".message").textContent : null,
})));
const codes = () => page.$$eval("#diagnostics-codes button", (bs) => bs.map((b) => ({
  name: b.firstChild.textContent.trim(), count: Number(b.querySelector(".count").textContent.replace(/,/g, "")), pressed: b.getAttribute("aria-pressed"),
})));
// Every drawn row at hand and each the diagnostic of its number in `expectedRows`.
const rowsRight = (drawn, expectedRows) => drawn.length > 0 && drawn.every((r) => r.message !== null && r.index === r.pos - 1 &&
  r.size === expectedRows.length && expectedRows[r.index].line === r.line && expectedRows[r.index].message === r.message);
const waitRows = (expectedRows, what) => page.waitForFunction(() => document.querySelectorAll("#diagnostics > li.pending").length === 0 &&
  document.querySelectorAll("#diagnostics > li").length > 0, { timeout: 120000 }).then(async () => {
  const drawn = await rows();
  check(what, rowsRight(drawn, expectedRows), JSON.stringify(drawn.slice(0, 3)));
  return drawn;
}, () => check(what, false, "the rows did not come"));
// Scrolls the list as a mouse does, to `fraction` of its height.
const scrollList = (fraction) => page.$eval("#diagnostics-view", (v, f) => new Promise((done) => {
  v.scrollTop = f * (v.scrollHeight - v.clientHeight);
  requestAnimationFrame(() => requestAnimationFrame(done));
}), fraction);
const rowHeight = () => page.$eval("#diagnostics > li", (li) => li.getBoundingClientRect().height);
const said = () => text(page, "#announce");
const press = async (key, shift = false) => {
  if (shift) await page.keyboard.down("Shift");
  await page.keyboard.press(key);
  if (shift) await page.keyboard.up("Shift");
};
const gutterLine = async () => Number(await text(page, "#source-editor .cm-activeLineGutter"));
// Waits for the live region to name diagnostic `index` of `of` (text after "of").
const announced = (index, of, list) => page.waitForFunction((s) => document.getElementById("announce").textContent.startsWith(s),
  { timeout: 60000 }, `Diagnostic ${(index + 1).toLocaleString("en")} of ${of}, line ${list[index].line.toLocaleString("en")}:`).then(() => true, () => false);

// ---- The counts by code are the filters --------------------------------------------------------
{
  const shown = await codes();
  const counts = shown.map((c) => c.count);
  check("the filters: All and each code with its count, the largest first",
    shown[0].name === "All" && shown[0].count === total && shown[0].pressed === "true" &&
    JSON.stringify(counts.slice(1)) === JSON.stringify(["key", "function", "shift"].map((k) => ofKind(k).length)), JSON.stringify(shown));
  check("the line says what is shown", (await text(page, "#diagnostics-shown")) === `${total.toLocaleString("en")} diagnostics`, await text(page, "#diagnostics-shown"));
  await waitRows(printed, "All: the rows drawn are the first diagnostics");
}
const functionCode = (await codes())[2].name;
const functionRows = ofKind("function");
await page.click("#diagnostics-codes button:nth-child(3)");
{
  check("choosing a code presses it alone", (await codes()).map((c) => c.pressed).join() === "false,false,true,false");
  const line = `${functionRows.length.toLocaleString("en")} ${functionCode} of ${total.toLocaleString("en")} diagnostics`;
  check("the line says what is shown, with the code's count", (await text(page, "#diagnostics-shown")) === line, await text(page, "#diagnostics-shown"));
  check("and the live region says it", (await said()) === line, await said());
  await waitRows(functionRows, "a code: its first diagnostics, of its count");
  await scrollList(0.5);
  await waitRows(functionRows, "a code: half way down, its diagnostics there");
  await scrollList(1);
  const drawn = await waitRows(functionRows, "a code: at the end, its diagnostics there");
  check("a code: scrolled to its end, its last diagnostic is the last row", drawn.length > 0 && drawn[drawn.length - 1].pos === functionRows.length,
    JSON.stringify(drawn[drawn.length - 1]));
  const bottom = await page.evaluate(() => {
    const rows = document.querySelectorAll("#diagnostics > li");
    return [rows[rows.length - 1].getBoundingClientRect().bottom, document.getElementById("diagnostics-view").getBoundingClientRect().bottom];
  });
  check("a code: and it is in view, whole", bottom[0] <= bottom[1] + 0.5 && bottom[0] > bottom[1] - 40, JSON.stringify(bottom));
  check("only the rows in view and a few more are drawn", drawn.length < 60 && (await page.$$eval("#diagnostics li", (l) => l.length)) === drawn.length, String(drawn.length));
  await shot(page, "diag-filtered-end");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  await shot(page, "diag-filtered-end-dark");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
}

// ---- The keyboard in the list: Home, End, the arrows, Enter past the first thousand ------------
{
  await page.focus("#diagnostics button[data-index]");
  await press("Home");
  await page.waitForFunction(() => document.activeElement.dataset.index === "0", { timeout: 60000 });
  check("Home goes to the code's first diagnostic and selects its token", (await gutterLine()) === functionRows[0].line);
  await press("End");
  const last = functionRows.length - 1;
  const atEnd = await page.waitForFunction((n) => document.activeElement.dataset.index === String(n), { timeout: 60000 }, last).then(() => true, () => false);
  check("End goes to the code's last diagnostic, focused", atEnd && (await gutterLine()) === functionRows[last].line, String(await gutterLine()));
  await press("ArrowUp");
  await page.waitForFunction((n) => document.activeElement.dataset.index === String(n), { timeout: 60000 }, last - 1);
  check("the up arrow goes to the one before", (await gutterLine()) === functionRows[last - 1].line);
  // F8 with a code chosen goes through that code's diagnostics, from the row.
  await press("F8");
  check("F8 in the list goes to the code's next diagnostic", await announced(last, `${functionRows.length.toLocaleString("en")} ${functionCode}`, functionRows));
  await press("F8");
  check("and round to the first", await announced(0, `${functionRows.length.toLocaleString("en")} ${functionCode}`, functionRows) && (await gutterLine()) === functionRows[0].line);
  check("with its row focused", (await page.evaluate(() => document.activeElement.dataset.index)) === "0");
}

// Back to every diagnostic: a row past the first thousand, chosen with Enter, then F8 and Shift+F8
// from the list, the source and the script.
await page.click("#diagnostics-codes button:nth-child(1)");
{
  const index = 5000;
  const h = await rowHeight();
  await page.$eval("#diagnostics-view", (v, top) => (v.scrollTop = top), index * h);
  await page.waitForSelector(`#diagnostics button[data-index="${index}"]`, { timeout: 60000 });
  await page.focus(`#diagnostics button[data-index="${index}"]`);
  await press("Enter");
  const d = printed[index];
  const word = d.message.match(/'([^']*)'/)[1];
  check("Enter on a row past the first thousand goes to its line", (await gutterLine()) === d.line && (await linked(page, "source"))[0] === sourceLines[d.line - 1],
    `${await gutterLine()} against ${d.line}`);
  const underlined = await page.waitForFunction((w) => Array.from(document.querySelectorAll("#source-editor .cm-linked .cm-lintRange")).some((r) => r.textContent === w),
    { timeout: 30000 }, word).then(() => true, () => false);
  check("and its token is underlined there", underlined);
  check("its row is shown as chosen", (await page.$eval(`#diagnostics button[data-index="${index}"]`, (b) => b.getAttribute("aria-current"))) === "true");
  await shot(page, "diag-chosen-past-the-thousand");
  const all = total.toLocaleString("en");
  await press("F8");
  check("F8 from the list past the thousand", await announced(index + 1, all, printed) && (await gutterLine()) === printed[index + 1].line);
  check("the row of the diagnostic gone to is focused", (await page.evaluate(() => document.activeElement.dataset.index)) === String(index + 1));
  await press("F8", true);
  check("Shift+F8 from the list", await announced(index, all, printed) && (await gutterLine()) === printed[index].line);
  // From the source: the cursor moved off the token, so from its place.
  await page.focus("#source-editor .cm-content");
  await press("End");
  await press("F8");
  check("F8 from the source, from the cursor's place past the thousand", await announced(index + 1, all, printed) && (await gutterLine()) === printed[index + 1].line);
  await press("End");
  await press("F8", true);
  check("Shift+F8 from the source", await announced(index + 1, all, printed));
  check("the list follows F8 from the source", (await page.$eval('#diagnostics [aria-current="true"]', (b) => b.dataset.index)) === String(index + 1));
  // From the script: its last line came from the last translated source line; three warnings follow.
  await page.focus("#script-editor .cm-content");
  await page.keyboard.down("Control");
  await press("End");
  await page.keyboard.up("Control");
  const after = printed.findIndex((p) => p.line > lastTranslated);
  await press("F8");
  check("F8 from the script's last line goes to the first diagnostic after its source line", await announced(after, all, printed), await said());
  await page.focus("#script-editor .cm-content");
  await page.keyboard.down("Control");
  await press("End");
  await page.keyboard.up("Control");
  await press("F8", true);
  check("Shift+F8 from the script's last line", await announced(after - 1, all, printed));
}

// ---- The next translation keeps the code chosen when its map has it -----------------------------
{
  await page.click("#diagnostics-codes button:nth-child(3)");
  await setSource(page, "F1 = MOVE-UP\nF2 = NOSUCH1\nFOO = NULL\nF3 = NOSUCH2\n");
  check("a new map with the code chosen keeps it", (await codes()).find((c) => c.pressed === "true").name === functionCode &&
    (await text(page, "#diagnostics-shown")) === `2 ${functionCode} of 3 diagnostics`, await text(page, "#diagnostics-shown"));
  check("and lists its diagnostics of that code only", (await rows()).map((r) => r.line).join() === "2,4", JSON.stringify(await rows()));
  await setSource(page, "FOO = NULL\n");
  check("a new map without it lists every diagnostic", (await codes()).find((c) => c.pressed === "true").name === "All" &&
    (await text(page, "#diagnostics-shown")) === "1 diagnostic", await text(page, "#diagnostics-shown"));
  await setSource(page, "F1 = MOVE-UP\n");
  check("a map without diagnostics: no filter, no list", (await codes()).length === 0 && (await page.$eval("#diagnostics-view", (v) => v.hidden)) &&
    (await text(page, "#diagnostics-note")) === "No diagnostics: every line was translated.");
}

// ---- A phone: the rows in two lines, the filters wrapped ---------------------------------------
{
  await choose(page, mapFile);
  await page.setViewport({ width: 390, height: 844 });
  await page.$eval("#diagnostics", (e) => e.scrollIntoView());
  await page.click("#diagnostics-codes button:nth-child(2)");
  await waitRows(ofKind("key"), "a phone: the rows of the code chosen");
  await shot(page, "diag-phone");
  await page.setViewport({ width: 1280, height: 900 });
  await page.click("#diagnostics-codes button:nth-child(1)");
}

// ---- A million warnings: scrolled to the end, the last one; an old reply is not drawn ----------
// A million rows are far taller than the list's scroll height, so that one pixel of scroll stands
// for several rows, as with any larger count.
{
  const many = path.join(work, "many.qav");
  const block = Buffer.concat(Array(100000).fill(Buffer.from("F21 = NULL\n")));
  const fd = fs.openSync(many, "w");
  for (let i = 0; i < 10; i++) fs.writeSync(fd, block);
  fs.closeSync(fd);
  await choose(page, many);
  check("a million: every diagnostic listed", (await text(page, "#diagnostics-shown")) === "1,000,000 diagnostics", await text(page, "#diagnostics-shown"));
  const started = Date.now();
  await scrollList(1);
  await page.waitForFunction(() => document.querySelectorAll("#diagnostics > li.pending").length === 0, { timeout: 180000 }).catch(() => {});
  const drawn = await rows();
  const lastRow = drawn[drawn.length - 1] || {};
  check("a million: scrolled to the end, the last diagnostic is the last row", lastRow.pos === 1000000 && lastRow.line === 1000000 &&
    lastRow.message === "Key 'F21' not recognized; line skipped", JSON.stringify(lastRow));
  check("a million: a bounded number of rows drawn", drawn.length < 60, String(drawn.length));
  console.log(`a million warnings: the last row came in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await shot(page, "diag-million-end");
  // The keyboard reaches rows whatever a pixel of scroll stands for: the one before the last.
  await page.focus("#diagnostics button[data-index='999999']");
  await press("ArrowUp");
  const before = await page.waitForFunction(() => document.activeElement.dataset.index === "999998", { timeout: 60000 }).then(() => true, () => false);
  check("a million: the up arrow from the last row goes to the one before", before && (await gutterLine()) === 999999);
  // Half way down, a window that takes the worker a while; another map opened meanwhile.
  await scrollList(0.5);
  await choose(page, mapFile);
  await new Promise((r) => setTimeout(r, 3000));
  await waitRows(printed, "a reply for the map before is not drawn into the next one");
}

await finish();
