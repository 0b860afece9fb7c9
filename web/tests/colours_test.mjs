// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The colours and hints of the two panes, which come from the library: each token drawn by what the
// translator says it is, a name known or not in the table in force at its line (before and after a
// TERM statement), the script's words coloured from their source tokens, the hints on pointing and
// on Ctrl+I against what the native command writes for the same lines, the colours at the end of a
// large map, and screenshots in light and dark.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { site, repo, work, check, nativeRun, writeMap, openPage, setSource, choose, shot, finish } from "./page_support.mjs";

const page = await openPage(pathToFileURL(path.join(site, "index.html")).href);

// The words of a pane drawn with the class `qav-ROLE`, in order.
const wordsOf = (pane, role) => page.$$eval(`#${pane}-editor .cm-content .qav-${role}`, (spans) => spans.map((s) => s.textContent));
async function coloured(pane, role, words, what) {
  await page.waitForFunction((p, r, n) => document.querySelectorAll(`#${p}-editor .cm-content .qav-${r}`).length >= n, { timeout: 20000 }, pane, role, words.length).catch(() => {});
  const got = await wordsOf(pane, role);
  check(`${what}: ${pane} ${role} tokens`, JSON.stringify(got) === JSON.stringify(words), JSON.stringify(got));
}

// Each role, and a name known in one table only: BACKTAB is the HP table's, FIND the VT table's.
const map = [
  "; colours of each kind of token",
  "alt F1 = HELP-SCREEN",
  "ctrl q = \"dir\" 13",
  "59 HIDE = FIND",
  "F2 = BACKTAB",
  "ignore_shifts F3 = HELP-SCREEN",
  "F99 = HELP-SCREEN",
  "SET NUM-LOCK ON",
  "TERM = hp700",
  "F4 = BACKTAB",
  "F5 = FIND",
  "",
].join("\r\n");
const file = writeMap("colours.qav", map);
const native = nativeRun(file);
await setSource(page, map);
await coloured("source", "comment", ["; colours of each kind of token"], "a map of every kind");
await coloured("source", "shiftState", ["alt", "ctrl", "ignore_shifts"], "a map of every kind");
await coloured("source", "keyName", ["F1", "q", "F2", "F3", "F4", "F5"], "a map of every kind");
await coloured("source", "keyCode", ["59"], "a map of every kind");
await coloured("source", "string", ["\"dir\""], "a map of every kind");
await coloured("source", "characterCode", ["13"], "a map of every kind");
await coloured("source", "keyword", ["SET", "NUM-LOCK", "ON", "TERM"], "a map of every kind");
// Under the VT table FIND is known and BACKTAB is not; after TERM it is the other way round.
await coloured("source", "function", ["HELP-SCREEN", "FIND", "HELP-SCREEN", "BACKTAB"], "the table in force at each line");
await coloured("source", "unknown", ["BACKTAB", "F99", "FIND"], "the table in force at each line");
check("a shift state known with no counterpart is drawn apart", (await wordsOf("source", "nothing")).join(" ") === "ignore_shifts", (await wordsOf("source", "nothing")).join(" "));
// The script: each translation in its line takes its token's colour, the form's words their own.
const scriptLine = native.script.toString("latin1").split("\n")[1]; // alt F1 = HELP-SCREEN
await coloured("script", "function", ["HelpIndex", "VtFind", "HelpIndex", "HpBackTab"], "the script");
check("the script's first KEYMAP line is what the command wrote", scriptLine.includes("Alt+") && scriptLine.includes("HelpIndex"), scriptLine);
{
  const keywords = await wordsOf("script", "keyword");
  check("the script's KEYMAP and TO are the form's own words", keywords.filter((w) => w === "KEYMAP").length === 5 && keywords.includes("TO"), keywords.join(" "));
  check("the script's shift states are coloured", (await wordsOf("script", "shiftState")).join(" ") === "Alt+ Ctrl+", (await wordsOf("script", "shiftState")).join(" "));
}
await shot(page, "colour-light");

// Hints: pointing at a name, and Ctrl+I at the cursor, with the facts the native script confirms.
async function hintOf(selector, index) {
  const spans = await page.$$(selector);
  await spans[index].hover();
  try {
    await page.waitForSelector(".qav-hint", { timeout: 5000 });
  } catch {
    return "";
  }
  return page.$eval(".qav-hint", (h) => [...h.children].map((c) => c.textContent).join("\n"));
}
{
  const hint = await hintOf("#source-editor .cm-content .qav-function", 0);
  check("pointing at HELP-SCREEN tells what it becomes", hint.startsWith("Function HELP-SCREEN") && hint.includes("Becomes HelpIndex in TUZ.") && hint.includes("VT function table"), hint);
  await shot(page, "colour-hint");
  await page.mouse.move(5, 5);
  await page.waitForFunction(() => !document.querySelector(".qav-hint"), { timeout: 5000 }).catch(() => {});
  const keyCode = await hintOf("#source-editor .cm-content .qav-keyCode", 0);
  check("a scan code's hint gives its computed form, as the script writes it", keyCode.includes("Becomes #59 in TUZ.") && native.script.includes("#59"), keyCode);
  await page.mouse.move(5, 5);
  await page.waitForFunction(() => !document.querySelector(".qav-hint"), { timeout: 5000 }).catch(() => {});
  const ignored = await hintOf("#source-editor .cm-content .qav-nothing", 0);
  check("ignore_shifts is known and becomes nothing", ignored.includes("it becomes nothing") && ignored.includes("shift-state-ignored"), ignored);
  await page.mouse.move(5, 5);
  await page.waitForFunction(() => !document.querySelector(".qav-hint"), { timeout: 5000 }).catch(() => {});
  const unknown = await hintOf("#source-editor .cm-content .qav-unknown", 0); // BACKTAB under VT
  check("an HP function under the VT table: the hint says which table knows it and that the line goes",
    unknown.includes("function-not-recognized") && unknown.includes("The HP function table knows it, as HpBackTab.") && unknown.includes("left out of the script"), unknown);
  await page.mouse.move(5, 5);
  const fromScript = await hintOf("#script-editor .cm-content .qav-function", 3); // HpBackTab, from line 10
  check("pointing at a script word gives its source token's hint", fromScript.startsWith("Function BACKTAB") && fromScript.includes("From source line 10."), fromScript);
  await page.mouse.move(5, 5);
}
// Ctrl+I with the cursor in the text that a skipped line did not read, and on a key.
{
  const lineStart = (n) => page.evaluate((line) => {
    const lines = document.querySelectorAll("#source-editor .cm-content .cm-line");
    const { left, top, width, height } = lines[line - 1].getBoundingClientRect();
    return { left, top, width, height };
  }, n);
  const box = await lineStart(7); // F99 = HELP-SCREEN
  await page.mouse.click(box.left + box.width - 4, box.top + box.height / 2);
  await page.keyboard.press("End");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.down("Control");
  await page.keyboard.press("i");
  await page.keyboard.up("Control");
  await page.waitForSelector(".qav-hint", { timeout: 5000 }).catch(() => {});
  const said = await page.$eval("#announce", (a) => a.textContent);
  check("Ctrl+I past the token that left its line out says the rest was not read", said.startsWith("Not read: the line was left out at F99 (key-not-recognized)."), said);
  await shot(page, "colour-not-read");
  await page.keyboard.press("Escape");
  check("Escape closes the hint", await page.waitForFunction(() => !document.querySelector(".qav-hint"), { timeout: 5000 }).then(() => true, () => false));
}
// Dark, and the colours at the end of a large map: the lines in view are described, wherever they are.
await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
await shot(page, "colour-dark");
await page.emulateMediaFeatures([]);
{
  const big = path.join(work, "colours-big.qav");
  execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "10M", big]);
  await choose(page, big);
  await page.focus("#source-editor .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
  const started = Date.now();
  const shown = await page.waitForFunction(() => {
    const lines = [...document.querySelectorAll("#source-editor .cm-content .cm-line")];
    return lines.length > 0 && lines.slice(-5).some((l) => l.querySelector("[class*=qav-]"));
  }, { timeout: 20000 }).then(() => true, () => false);
  check("the last lines of a 10 MB map are coloured", shown, `${Date.now() - started} ms`);
  await shot(page, "colour-big-end");
}
check("no error, warning or policy violation on the console", page.problems.length === 0, page.problems.join(" | "));
fs.rmSync(path.join(work, "colours-big.qav"), { force: true });
await finish();
