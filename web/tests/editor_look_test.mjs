// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// How the two panes look: control characters drawn as their abbreviations in boxes at the text's
// height (a quiet mark for the carriage return of a CR LF line end, a box for a lone one), and the
// colour bands that link each source statement to the script lines it gave, with the link under
// the pointer or the cursor marked more strongly in both panes, an outline in forced colours, and
// a 10 MB map that still scrolls and follows the pointer at once. Screenshots at 1x, light, dark and
// forced colours, each with an axe-core check.
//
// Usage: node editor_look_test.mjs SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { site, repo, examples, work, check, room, writeMap, openPage, afterTranslation, choose, linked, shot, finish } from "./page_support.mjs";

const page = await openPage(pathToFileURL(path.join(site, "index.html")).href, { width: 1280, height: 900, deviceScaleFactor: 1 });
const media = await page.createCDPSession();
const emulate = (features) => media.send("Emulation.setEmulatedMedia", { features });
const frames = (n = 2) => page.evaluate((n) => new Promise((done) => {
  const next = (k) => (k === 0 ? done() : requestAnimationFrame(() => next(k - 1)));
  next(n);
}), n);

// The lines a pane draws: {n, text, band (-1 for none), linked, top, bottom, left, right}, n read
// from the line-number gutter at the same height.
// The panes once still: what the page does after a translation (the syntax colours come from the
// worker) may draw the lines again.
const still = () => page.evaluate(() => new Promise((done) => {
  let timer = setTimeout(finish, 150);
  const watch = new MutationObserver(() => {
    clearTimeout(timer);
    timer = setTimeout(finish, 150);
  });
  function finish() {
    watch.disconnect();
    done();
  }
  for (const pane of document.querySelectorAll(".editor")) watch.observe(pane, { subtree: true, childList: true, attributes: true });
}));

const lines = async (pane) => (await still()) || page.$$eval(`#${pane}-editor .cm-line`, (drawn, pane) => {
  const numbers = [...document.querySelectorAll(`#${pane}-editor .cm-lineNumbers .cm-gutterElement`)]
    .map((g) => [Math.round(g.getBoundingClientRect().top), Number(g.textContent)]).filter(([, n]) => n > 0);
  const numberAt = new Map(numbers);
  return drawn.map((l) => {
    const box = l.getBoundingClientRect();
    const band = [...l.classList].find((c) => /^cm-band-\d$/.test(c));
    return { n: numberAt.get(Math.round(box.top)) || 0, text: l.textContent, band: band ? Number(band.slice(8)) : -1,
      linked: l.classList.contains("cm-linked"), top: box.top, bottom: box.bottom, left: box.left, right: box.right };
  });
}, pane);
const inView = (pane, all) => page.$eval(`#${pane}-editor .cm-scroller`, (s, all) => {
  const box = s.getBoundingClientRect();
  return all.filter((l) => l.bottom > box.top && l.top < box.bottom);
}, all);
const linkedNumbers = async (pane) => (await lines(pane)).filter((l) => l.linked).map((l) => l.n);
const pointAt = async (line) => {
  await page.mouse.move(line.left + 40, (line.top + line.bottom) / 2);
  await frames();
};
const scrollTop = (pane) => page.$eval(`#${pane}-editor .cm-scroller`, (s) => s.scrollTop);

// ---- Control characters ------------------------------------------------------------------------
// A map with a NUL, CR LF line ends, a blank CR LF line, an escape, a delete, a lone carriage
// return in a line, a Ctrl-Z and, after it, a carriage return that ends the file.
const controls = writeMap("controls.qav",
  "; control characters in a map\r\n" +
  "F1 = F1\r\n" +
  "; a NUL \x00 in a comment\r\n" +
  "\r\n" +
  "; an escape \x1b and a delete \x7f\n" +
  "F3 = F3 ; a lone carriage return \r in the middle\n" +
  "F4 = F4\n" +
  "F6 = F6\x1a after the end\r");
await choose(page, controls);

// Each control character drawn: {pane, line, abbreviation, label, quiet, box, letter, character},
// where `letter` is the height of the box of a letter of the same line and `character` the text
// the mark stands for.
const marks = async () => (await still()) || page.$$eval(".cm-control", (all) => all.map((m) => {
  const line = m.closest(".cm-line");
  const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT,
    { acceptNode: (n) => (n.parentElement.closest(".cm-control") || n.textContent.trim() === "" ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT) });
  const letters = walker.nextNode();
  let letter = 0;
  if (letters) {
    const range = document.createRange();
    range.setStart(letters, letters.textContent.search(/\S/));
    range.setEnd(letters, letters.textContent.search(/\S/) + 1);
    letter = range.getBoundingClientRect().height;
  }
  return {
    pane: m.closest("#source-editor") ? "source" : "script",
    line: [...line.parentElement.querySelectorAll(":scope > .cm-line")].indexOf(line) + 1,
    abbreviation: getComputedStyle(m, "::before").content.replace(/^"|"$/g, ""),
    label: m.getAttribute("aria-label"),
    quiet: m.classList.contains("cm-control-line-end"),
    box: m.getBoundingClientRect().height,
    letter,
    character: m.textContent,
  };
}));
{
  const found = await marks();
  const expected = [
    // pane, line, abbreviation, quiet, label begins, the character in the text
    ["source", 1, "CR", true, "carriage return, byte 13", "\u240d"],
    ["source", 2, "CR", true, "carriage return, byte 13", "\u240d"],
    ["source", 3, "NUL", false, "null, byte 0", "\u2400"],
    ["source", 3, "CR", true, "carriage return, byte 13", "\u240d"],
    ["source", 4, "CR", true, "carriage return, byte 13", "\u240d"],
    ["source", 5, "ESC", false, "escape, byte 27", "\u241b"],
    ["source", 5, "DEL", false, "delete, byte 127", "\u2421"],
    ["source", 6, "CR", false, "carriage return, byte 13", "\u240d"],
    ["source", 8, "SUB", false, "Ctrl-Z (substitute), byte 26", "\u241a"],
    ["source", 8, "CR", false, "carriage return, byte 13", "\u240d"],
    ["script", 2, "NUL", false, "null, byte 0", "\u2400"],
    ["script", 4, "ESC", false, "escape, byte 27", "\u241b"],
    ["script", 4, "DEL", false, "delete, byte 127", "\u2421"],
  ];
  const shown = found.map((m) => [m.pane, m.line, m.abbreviation, m.quiet, m.label.slice(0, expected.find((e) => e[2] === m.abbreviation)?.[4].length ?? 0), m.character]);
  check("each control character is drawn as its abbreviation, named with its byte", JSON.stringify(shown) === JSON.stringify(expected), JSON.stringify(shown));
  check("a CR LF line end is drawn quietly and says so", found.filter((m) => m.quiet).every((m) => m.label.includes("CR LF line end")));
  const small = found.filter((m) => m.letter > 0 && m.box < 0.7 * m.letter);
  check("each box is as tall as the text of its line", small.length === 0, JSON.stringify(small));
  const aloneOnItsLine = found.filter((m) => m.letter === 0).map((m) => m.line);
  check("(the heights were compared on lines with letters)", aloneOnItsLine.join() === "4", aloneOnItsLine.join());
  await shot(page, "look-01-controls");

  // A line feed typed after the carriage return that ends the file makes it a CR LF line end.
  await page.focus("#source-editor .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
  await afterTranslation(page, () => page.keyboard.press("Enter"));
  const last = (await marks()).filter((m) => m.pane === "source" && m.line === 8);
  check("a line feed typed after a lone carriage return makes it a quiet line end", last.length === 2 && last[1].quiet, JSON.stringify(last));
  await afterTranslation(page, () => page.keyboard.press("Backspace"));
  const again = (await marks()).filter((m) => m.pane === "source" && m.line === 8);
  check("and deleting it makes it lone again", again.length === 2 && !again[1].quiet, JSON.stringify(again));

  await emulate([{ name: "prefers-color-scheme", value: "dark" }]);
  await shot(page, "look-02-controls-dark");
  await emulate([{ name: "forced-colors", value: "active" }]);
  const border = await page.$eval("#source-editor .cm-control:not(.cm-control-line-end)", (m) => getComputedStyle(m).borderTopStyle);
  check("forced colours: a control character keeps its box", border === "solid", border);
  await shot(page, "look-03-controls-forced");
  await emulate([]);
}

// ---- Linked lines --------------------------------------------------------------------------------
await choose(page, path.join(examples, "hp700.qav"));
const sourceText = fs.readFileSync(path.join(examples, "hp700.qav"), "latin1").split("\n");
const scriptText = fs.readFileSync(path.join(examples, "hp700.tuz"), "latin1").split("\n");
{
  const [src, scr] = [await lines("source"), await lines("script")];
  // The first 44 lines of hp700.qav each give the script line of the same number.
  const bandOf = (all, n) => all.find((l) => l.n === n)?.band;
  const viewed = (await inView("script", scr)).filter((l) => l.n <= 44);
  check("(the script's first lines are in view)", viewed.length > 20, String(viewed.length));
  const statements = viewed.filter((l) => l.band >= 0);
  check("the lines in view are banded", statements.length > 15, String(statements.length));
  const blanks = viewed.filter((l) => sourceText[l.n - 1].trim() === "");
  check("blank lines are not banded", blanks.length > 0 && blanks.every((l) => l.band < 0 && bandOf(src, l.n) < 0), JSON.stringify(blanks.map((l) => [l.n, l.band])));
  const pairs = statements.map((l) => [l.band, bandOf(src, l.n)]);
  check("a source line and its script line share a band", pairs.every(([a, b]) => a === b), JSON.stringify(pairs));
  const sequence = scr.filter((l) => l.n > 0 && l.n <= 44).sort((a, b) => a.n - b.n).map((l) => l.band);
  const steps = sequence.map((b, i) => [sequence[i - 1], b]).slice(1).filter(([a, b]) => a >= 0 && b >= 0);
  check("neighbouring statements wear different bands", steps.length > 20 && steps.every(([a, b]) => b === (a + 1) % 5), JSON.stringify(sequence));
  check("the palette cycles through five bands", new Set(sequence.filter((b) => b >= 0)).size === 5);
  const undrawn = await page.$$eval("#script-editor .cm-line", (all) => all.length);
  check("(only the lines drawn are banded)", (await page.$$eval(".cm-band", (b) => b.length)) <= 2 * undrawn);

  // Pointing at a source line marks it and its script line strongly, without scrolling.
  const f7 = src.find((l) => sourceText[l.n - 1].startsWith("F7 "));
  const before = await scrollTop("script");
  await pointAt(f7);
  check("pointing at a source line marks it", (await linkedNumbers("source")).join() === String(f7.n), (await linkedNumbers("source")).join());
  check("and its script line", (await linked(page, "script")).join() === scriptText.find((l) => l.startsWith("KEYMAP F7 ")), JSON.stringify(await linked(page, "script")));
  check("and scrolls nothing", (await scrollTop("script")) === before);
  await shot(page, "look-04-pointed-source");
  // And the other way round.
  const f9 = scr.find((l) => l.text.startsWith("KEYMAP F9 "));
  await pointAt(f9);
  check("pointing at a script line marks it", (await linkedNumbers("script")).join() === String(f9.n), (await linkedNumbers("script")).join());
  check("and its source line", (await linked(page, "source")).join() === sourceText.find((l) => l.startsWith("F9 ")), JSON.stringify(await linked(page, "source")));
  // A blank line has no partners: pointing at it marks nothing.
  const blank = src.find((l) => l.n > 1 && l.text === "");
  await pointAt(blank);
  check("pointing at a blank line marks nothing", (await linkedNumbers("source")).length === 0 && (await linkedNumbers("script")).length === 0);

  // The cursor's link: marked when the pointer leaves, and its partner brought into view.
  await page.$eval("#script-editor .cm-scroller", (s) => (s.scrollTop = 0));
  await page.$eval("#source-editor .cm-scroller", (s) => (s.scrollTop = s.scrollHeight));
  await frames();
  const low = (await inView("source", await lines("source"))).filter((l) => l.band >= 0).at(-1);
  await pointAt(low);
  check("pointing leaves a partner out of view where it is", (await scrollTop("script")) === 0 &&
    (await inView("script", (await lines("script")).filter((l) => l.linked))).length === 0);
  await page.mouse.click(low.left + 40, (low.top + low.bottom) / 2);
  await frames();
  const partner = await inView("script", (await lines("script")).filter((l) => l.linked));
  check("a cursor move brings its partner into view", partner.length === 1 && partner[0].text.trim() === low.text.trim() && (await scrollTop("script")) > 0,
    JSON.stringify([low, partner]));
  await page.mouse.move(5, 5);
  await frames();
  check("when the pointer leaves, the cursor's link stays marked", (await linkedNumbers("source")).join() === String(low.n) &&
    (await linkedNumbers("script")).join() === String(partner[0]?.n), JSON.stringify([await linkedNumbers("source"), await linkedNumbers("script")]));
  // The script's last line, empty after the last line feed, has no partner: it ends the link.
  await page.focus("#script-editor .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
  await frames();
  check("the script's last empty line clears the link", (await page.$$(".cm-linked")).length === 0, String((await page.$$(".cm-linked")).length));
  await page.keyboard.press("ArrowUp");
  await frames();
  check("and the line above it links again", (await page.$$("#source-editor .cm-linked")).length === 1);
  await shot(page, "look-05-cursor-linked");

  await emulate([{ name: "prefers-color-scheme", value: "dark" }]);
  await pointAt((await inView("script", await lines("script"))).filter((l) => l.band >= 0).at(-3));
  await shot(page, "look-06-linked-dark");
  await emulate([{ name: "forced-colors", value: "active" }]);
  await frames();
  const look = await page.$$eval(".cm-linked", (all) => all.map((l) => [getComputedStyle(l).outlineStyle, getComputedStyle(l).outlineWidth]));
  check("forced colours: the link in hand is outlined", look.length === 2 && look.every(([style, width]) => style === "solid" && parseFloat(width) >= 2), JSON.stringify(look));
  await shot(page, "look-07-linked-forced");
  await emulate([]);
}

// ---- A 10 MB map: the bands and the pointer cost nothing -------------------------------------------
{
  const big = path.join(work, "big.qav");
  execFileSync("python3", [path.join(repo, "bench/generate_map.py"), "10M", big]);
  await choose(page, big);
  // Jumps to places through the map, each timed from the scroll to the frame that shows its bands,
  // then points at a line there, timed from the pointer's move to the frame that marks its link.
  const times = await page.evaluate(async () => {
    const frame = () => new Promise((done) => requestAnimationFrame(done));
    const scroller = document.querySelector("#source-editor .cm-scroller");
    const scrolls = [];
    const points = [];
    let marked = 0;
    for (const at of [0.5, 0.9, 0.25, 0.75, 0.1]) {
      let start = performance.now();
      scroller.scrollTop = at * scroller.scrollHeight;
      await frame();
      await frame();
      scrolls.push(performance.now() - start);
      const box = scroller.getBoundingClientRect();
      const line = [...scroller.querySelectorAll(".cm-line.cm-band")].find((l) => l.getBoundingClientRect().top > box.top + 40);
      if (!line) continue;
      const r = line.getBoundingClientRect();
      start = performance.now();
      line.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: r.left + 40, clientY: (r.top + r.bottom) / 2 }));
      await frame();
      await frame();
      points.push(performance.now() - start);
      const under = document.elementFromPoint(r.left + 40, (r.top + r.bottom) / 2).closest(".cm-line");
      if (under.classList.contains("cm-linked")) marked++; // its partners lie out of view, where pointing leaves them
    }
    return { scrolls, points, marked };
  });
  console.log(`10 MB: a jump drawn in ${times.scrolls.map((t) => t.toFixed(0)).join(", ")} ms; a line pointed at marked in ${times.points.map((t) => t.toFixed(0)).join(", ")} ms`);
  check("10 MB: each place jumped to is banded, and the line pointed at is linked", times.marked === 5, JSON.stringify(times));
  // A few frames: what the bounds guard against is work that grows with the map's length.
  check("10 MB: a jump is drawn within a few frames", Math.max(...times.scrolls) < room(250), JSON.stringify(times.scrolls));
  check("10 MB: the link follows the pointer within a few frames", Math.max(...times.points) < room(100), JSON.stringify(times.points));
  await shot(page, "look-08-10mb-pointed");
}

check("no error, warning or policy violation on the console", page.problems.length === 0, page.problems.join(" | "));
await finish();
