// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The table of what a folder's migration lost, in a real Chromium, against the command's batch form
// run on the same folder: its rows and counts are the JSON report's "lost" list and the summary's,
// in their order; each column sorts both ways, ties in the report's order, by mouse and keyboard;
// choosing a word lists exactly the places its warnings stand at (the report's count of them, a
// page at a time); choosing a place opens its map with the cursor on its line, as a new version at
// once, or in the map the editor holds; the JSON report stays the command's. The table fits a
// phone and a laptop's window without cutting a word; light, dark, phone and forced colours each
// get a screenshot and an axe-core check.
//
// Usage: node folder_test.mjs SITE-DIR NATIVE-QAV2TUZ OUTPUT-DIR
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { site, native, work, examples, check, room, sameBytes, openPage, afterTranslation, download, text, shot, finish } from "./page_support.mjs";

// ---- The folder: maps that share lost words, one lost in hundreds of lines ------------------------
const tree = path.join(work, "tree");
spawnSync("python3", ["-c", String.raw`
import os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, "keys", "sub"))
def put(name, text):
    with open(os.path.join(root, "keys", name), "wb") as f:
        f.write(text.encode("latin-1"))
long = "CLEAR-KEYBOARD-AND-DISPLAY-WITH-A-VERY-LONG-FUNCTION-NAME-THAT-RUNS-ON"
put("a.qav", "; the VT session\nalt F1 = HELP-SCREEN\nctrl F13 = " + long + "\n" +
    "".join("F21 = F%d\n" % (i % 12 + 1) for i in range(300)) + "lshift F2 = MOVE-UP\nF4 = " + long.lower() + "\n")
put("b.qav", "F1 = F1\nF22 = NULL\nF21 = NULL\nF2 = BOGUS-FN\nF\x82 = NULL\nF3 = F3\n")
put("sub/c.qav", "F3 = BOGUS-FN\nf21 = NULL\nF5 = F1\nF2 HELP-SCREEN\n")
put("d.qav", "F3 = F1\nF21 = NULL\nF21 = NULL\n")
`, tree]);
// The shipped VT220 map adds warnings that name no word.
fs.copyFileSync(path.join(examples, "vt220.qav"), path.join(tree, "keys", "vt220.qav"));
const batch = spawnSync(native, ["-d", "tuz", "--report=native.json", "keys"], { cwd: tree, stdio: ["ignore", "pipe", "pipe"] });
const nativeBytes = fs.readFileSync(path.join(tree, "native.json"));
const report = JSON.parse(nativeBytes.toString("utf8"));
const summary = batch.stdout.toString("utf8");
// The summary's "Lost" rows: lines, maps and kind, in its order.
const summaryRows = summary.slice(summary.indexOf("Lost:")).split("\n\n")[0].split("\n").slice(2)
  .map((l) => l.trim().split(/\s{2,}/)).map(([lines, maps, kind]) => [Number(lines), Number(maps), kind]);
check("the folder loses words in several maps", report.lost.length >= 6 && report.lost[0].lines > 300 && report.lost[0].maps === 4, JSON.stringify(report.lost));

const page = await openPage(pathToFileURL(path.join(site, "index.html")).href, { width: 1366, height: 800 });
const lostTables = () => page.$eval("body", (b) => Number(b.dataset.lost || 0));
async function openFolder(folder) {
  const before = await lostTables();
  await afterTranslation(page, () => page.$("#folder-input").then((input) => input.uploadFile(folder)));
  await page.waitForFunction((n) => Number(document.body.dataset.lost || 0) > n, { timeout: 60000 }, before);
}
await openFolder(path.join(tree, "keys"));
// The table's rows: word, kind, lines, maps.
const tableRows = () => page.$$eval("#lost-rows tr", (rows) => rows.map((tr) =>
  [tr.querySelector("th button").textContent, tr.querySelector("th .kind").textContent, ...Array.from(tr.querySelectorAll("td"), (c) => c.textContent)]));
const asTable = (rows) => rows.map((r) => [r.subject || "(no word)", r.identifier, r.lines.toLocaleString("en"), r.maps.toLocaleString("en")]);
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// ---- The rows: the report's, in its order, and the summary's counts ---------------------------------
{
  const rows = await tableRows();
  check("the table: the JSON report's lost words, kinds and counts, in its order", same(rows, asTable(report.lost)), JSON.stringify(rows));
  check("the table: the summary's rows, in its order", same(rows.map((r) => [Number(r[2]), Number(r[3]), r[1].replace(/-/g, " ")]), summaryRows),
    JSON.stringify(summaryRows));
  check("the table: the source's bytes as the report writes them (byte 130 is é)", rows.some((r) => r[0] === "Fé"));
  check("the table: a caption, headers of columns and of rows",
    (await text(page, "#lost-table caption")).startsWith("What the migration lost") &&
    (await page.$$eval("#lost-table thead th", (t) => t.every((th) => th.scope === "col"))) &&
    (await page.$$eval("#lost-rows th", (t) => t.length > 0 && t.every((th) => th.scope === "row"))));
  check("the table: in the report's order at first, by lines", (await page.$eval('th[data-sort="lines"]', (th) => th.getAttribute("aria-sort"))) === "descending");
  sameBytes("the JSON report is still the command's", (await download(page, null, "#save-json")).bytes, nativeBytes);
}

// ---- Sorting: each column both ways, ties in the report's order ----------------------------------
{
  const words = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
  const keyOf = { word: (r) => r.subject, lines: (r) => r.lines, maps: (r) => r.maps };
  const compare = { word: (a, b) => words.compare(a, b), lines: (a, b) => a - b, maps: (a, b) => a - b };
  // Whether `rows` are in order by `column`, `way`, and rows that tie keep the report's order.
  const inOrder = (rows, column, way) => rows.every((r, i) => {
    if (i === 0) return true;
    const c = compare[column](keyOf[column](rows[i - 1]), keyOf[column](r)) * (way === "ascending" ? 1 : -1);
    return c < 0 || (c === 0 && report.lost.indexOf(rows[i - 1]) < report.lost.indexOf(r));
  });
  const byText = (row) => report.lost.find((r) => same(asTable([r])[0], row));
  for (const [column, ways] of [["word", ["ascending", "descending"]], ["maps", ["descending", "ascending"]], ["lines", ["descending", "ascending"]]]) {
    for (const way of ways) {
      await page.click(`th[data-sort="${column}"] button`);
      const rows = (await tableRows()).map(byText);
      const sorts = await page.$$eval("th[aria-sort]", (t) => t.map((th) => th.dataset.sort + " " + th.getAttribute("aria-sort")));
      check(`sorted by ${column}, ${way}: aria-sort says so`, same(sorts, [`${column} ${way}`]), sorts.join());
      check(`sorted by ${column}, ${way}: every row, in order, ties in the report's order`, rows.length === report.lost.length && !rows.includes(undefined) &&
        inOrder(rows, column, way), rows.map((r) => r && r.subject).join(" "));
    }
  }
  await page.click('th[data-sort="word"] button');
  const keys = (await tableRows()).map((r) => r[0]).filter((w) => /^F\d+$/.test(w));
  check("sorted by word, the numbers in words count as numbers", same(keys, ["F1", "F3", "F21", "F22"]), keys.join(" "));
  // The keyboard: Enter on a header's button sorts, and Tab goes from header to header.
  await page.focus('th[data-sort="word"] button');
  await page.keyboard.press("Enter");
  check("the keyboard: Enter on a header sorts by it, the other way", (await page.$eval('th[data-sort="word"]', (th) => th.getAttribute("aria-sort"))) === "descending");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  check("the keyboard: Tab goes on to the next header", (await page.evaluate(() => document.activeElement.closest("th") && document.activeElement.closest("th").dataset.sort)) === "maps");
  await page.click('th[data-sort="lines"] button'); // back to the report's order
  check("the report's order again", same(await tableRows(), asTable(report.lost)));
}

// ---- Choosing a word: exactly the places its warnings stand at ------------------------------------
// Every warning of the command's report, as "MAP line LINE" under its code and word.
function nativePlaces(row) {
  const places = [];
  for (const map of report.maps)
    for (const d of map.diagnostics)
      if (d.severity === "warning" && d.code === row.code && d.subject.toLowerCase() === row.subject.toLowerCase()) places.push(`${map.source} line ${d.line}`);
  return places;
}
const listedPlaces = () => page.$$eval("#lost-places .place-map", (groups) => groups.flatMap((g) =>
  Array.from(g.querySelectorAll("button"), (b) => `${g.querySelector(".map-name").textContent} ${b.textContent}`)));
async function chooseWord(index) {
  await page.click(`#lost-rows button[data-index="${index}"]`);
  await page.waitForFunction((n) => document.querySelectorAll("#lost-places button").length >= n, {}, Math.min(report.lost[index].lines, 200));
}
{
  for (let i = 0; i < report.lost.length; i++) {
    const row = report.lost[i];
    await chooseWord(i);
    let listed = await listedPlaces();
    if (row.lines > 200) {
      check(`${row.subject}: the first 200 places, and how many more`, listed.length === 200 &&
        (await text(page, "#lost-more")).startsWith(`and ${(row.lines - 200).toLocaleString("en")} more`), await text(page, "#lost-more"));
      await shot(page, "folder-word-chosen");
      while (await page.$eval("#lost-more", (b) => !b.hidden)) {
        const had = listed.length;
        await page.click("#lost-more");
        await page.waitForFunction((n) => document.querySelectorAll("#lost-places button").length > n, {}, had);
        listed = await listedPlaces();
      }
    }
    const expected = nativePlaces(row);
    check(`${row.subject || "(no word)"}: its places are the report's ${row.lines} lines in ${row.maps} maps`,
      same(listed, expected) && listed.length === row.lines && new Set(expected.map((p) => p.split(" line ")[0])).size === row.maps,
      `${listed.length} listed: ${listed.slice(0, 5).join(", ")}`);
    const title = await text(page, "#lost-where-title");
    check(`${row.subject}: the list says what it lists`, title.includes(row.subject) && title.includes(`${row.lines.toLocaleString("en")} line`), title);
  }
  // The arrow keys move from word to word and list each one's places.
  await page.focus('#lost-rows button[data-index="0"]');
  await page.keyboard.press("ArrowDown");
  await page.waitForFunction((n) => document.querySelectorAll("#lost-places button").length === n, {}, report.lost[1].lines);
  check("the keyboard: ArrowDown chooses the next word", same(await listedPlaces(), nativePlaces(report.lost[1])) &&
    (await page.evaluate(() => document.activeElement.dataset.index)) === "1");
}

// ---- Choosing a place: its map opens with the cursor on its line ---------------------------------
const cursorLine = () => page.$eval("#source-editor .cm-activeLineGutter", (g) => g.textContent);
const markedLine = () => page.$eval("#source-editor .cm-linked", (l) => l.textContent).catch(() => null);
const sourceLines = (name) => fs.readFileSync(path.join(tree, name), "latin1").split("\n");
async function choosePlace(map, line) {
  const index = await page.$$eval("#lost-places .place-map", (groups, [m, l]) => {
    for (const g of groups)
      if (g.querySelector(".map-name").textContent === m)
        for (const b of g.querySelectorAll("button")) if (b.textContent === `line ${l}`) return b.dataset.index;
    return null;
  }, [map, line]);
  return index;
}
{
  const f21 = report.lost.findIndex((r) => r.subject === "F21");
  await chooseWord(f21);
  while (await page.$eval("#lost-more", (b) => !b.hidden)) {
    const had = (await listedPlaces()).length;
    await page.click("#lost-more");
    await page.waitForFunction((n) => document.querySelectorAll("#lost-places button").length > n, {}, had);
  }
  // A place in another map than the one open: a new version at once, then that map at that line.
  for (const [map, line] of [["keys/d.qav", 3], ["keys/a.qav", 250], ["keys/sub/c.qav", 2]]) {
    const index = await choosePlace(map, line);
    let staleAtOnce = null;
    await afterTranslation(page, async () => {
      staleAtOnce = await page.$eval(`#lost-places button[data-index="${index}"]`, (b) => {
        b.click();
        return document.body.dataset.fresh;
      });
    });
    await page.waitForFunction((l) => (document.querySelector("#source-editor .cm-activeLineGutter") || {}).textContent === l, { timeout: 5000 }, String(line)).catch(() => {});
    check(`${map}, line ${line}: out of date the moment it is chosen`, staleAtOnce === "no", staleAtOnce);
    check(`${map}, line ${line}: the map opens`, (await text(page, "#source-name")) === map && (await text(page, "#summary")).startsWith(map + ":"), await text(page, "#source-name"));
    check(`${map}, line ${line}: the cursor is on its line, marked`, (await cursorLine()) === String(line) &&
      (await markedLine()) === sourceLines(map)[line - 1], `${await cursorLine()} ${await markedLine()}`);
    const box = await page.$eval("#source-editor .cm-linked", (l) => {
      const r = l.getBoundingClientRect();
      const pane = document.querySelector("#source-editor .cm-scroller").getBoundingClientRect();
      return r.top >= pane.top && r.bottom <= pane.bottom;
    });
    check(`${map}, line ${line}: its line is in view`, box);
    check(`${map}, line ${line}: the map is the one marked in the list of maps`,
      (await page.$eval('#maps [aria-current="true"] .map-name', (n) => n.textContent)) === map);
  }
  // Another place of the map the editor holds: the cursor moves, the source is not opened again.
  const before = await page.$eval("body", (b) => b.dataset.translations);
  await page.click(`#lost-places button[data-index="${await choosePlace("keys/sub/c.qav", 2)}"]`);
  const bogus = report.lost.findIndex((r) => r.subject === "BOGUS-FN");
  await chooseWord(bogus);
  await page.click(`#lost-places button[data-index="${await choosePlace("keys/sub/c.qav", 1)}"]`);
  await new Promise((r) => setTimeout(r, 300));
  check("a place in the map open: the cursor moves to its line", (await cursorLine()) === "1" && (await markedLine()) === sourceLines("keys/sub/c.qav")[0]);
  check("a place in the map open: it is not opened again", (await page.$eval("body", (b) => b.dataset.translations)) === before &&
    (await page.$eval("body", (b) => b.dataset.fresh)) === "yes");
  // Once the map is changed, its place opens it as it was found.
  await page.focus("#source-editor .cm-content");
  await afterTranslation(page, () => page.keyboard.type("; changed\n"));
  const first = await choosePlace("keys/sub/c.qav", 1);
  await afterTranslation(page, () => page.click(`#lost-places button[data-index="${first}"]`));
  check("a place in a changed map opens the map as found", (await cursorLine()) === "1" &&
    (await page.$eval("#source-editor .cm-content", (c) => !c.textContent.includes("; changed"))));
}

// ---- At the width of its pane: a laptop's window and a phone, light, dark, forced colours ------------
// Nothing cut: no word's button is narrower than its text, the table is no wider than its region,
// and the page is no wider than the window.
async function fits(what, width) {
  const facts = await page.evaluate(() => {
    const region = document.getElementById("lost");
    const table = document.getElementById("lost-table");
    const cut = Array.from(document.querySelectorAll("#lost-rows button, #lost-table thead button, #lost-places button"))
      .filter((b) => b.scrollWidth > b.clientWidth + 1 || getComputedStyle(b).textOverflow === "ellipsis").map((b) => b.textContent);
    const pane = document.getElementById("folder").getBoundingClientRect();
    return { cut, table: table.getBoundingClientRect().width, region: region.clientWidth, page: document.documentElement.scrollWidth, right: region.getBoundingClientRect().right, pane: pane.right };
  });
  check(`${what}: no word is cut`, facts.cut.length === 0, facts.cut.join(" | "));
  check(`${what}: the table is as wide as its region, within its pane`, Math.abs(facts.table - facts.region) <= 1 && facts.right <= facts.pane + 1, JSON.stringify(facts));
  check(`${what}: the page is no wider than the window`, facts.page <= width, String(facts.page));
  const long = await page.$$eval("#lost-rows button", (all) => all.filter((b) => b.textContent.length > 60).map((b) => b.getBoundingClientRect().height));
  check(`${what}: the long words wrap, whole`, long.length === 1 && long.every((h) => h > 25), long.join());
}
{
  await page.click(`#lost-rows button[data-index="${report.lost.findIndex((r) => r.subject.length > 60)}"]`);
  await page.waitForSelector("#lost-places button");
  await fits("1366 px", 1366);
  await page.$eval("#lost", (e) => e.scrollIntoView());
  await shot(page, "folder-light-1366");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  await shot(page, "folder-dark-1366");
  await page.setViewport({ width: 390, height: 844 });
  await new Promise((r) => setTimeout(r, 300));
  await fits("390 px", 390);
  await page.$eval("#lost", (e) => e.scrollIntoView());
  await shot(page, "folder-dark-phone");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  await shot(page, "folder-light-phone");
  await page.$eval("#folder-summary-box", (d) => (d.open = true));
  await page.waitForFunction(() => document.getElementById("folder-summary").textContent.includes("Lost:"));
  await page.$eval("#folder-summary-box", (e) => e.scrollIntoView());
  await shot(page, "folder-phone-summary");
  await page.setViewport({ width: 1366, height: 800 });
  const media = await page.createCDPSession();
  await media.send("Emulation.setEmulatedMedia", { features: [{ name: "forced-colors", value: "active" }] });
  const chosenVisible = await page.$eval('#lost-rows [aria-current="true"]', (b) => getComputedStyle(b).outlineStyle);
  check("forced colours: the chosen word stays marked", chosenVisible === "solid", chosenVisible);
  await shot(page, "folder-forced-colours");
  await media.send("Emulation.setEmulatedMedia", { features: [] });
}

// ---- Another folder: the table is its own; hundreds of words, drawn a page at a time; none -----------
{
  const many = path.join(work, "many");
  fs.mkdirSync(path.join(many, "maps"), { recursive: true });
  fs.writeFileSync(path.join(many, "maps", "keys.qav"), Array.from({ length: 700 }, (_, i) => `K${i} = NULL\n`).join(""));
  fs.writeFileSync(path.join(many, "maps", "more.qav"), Array.from({ length: 5 }, (_, i) => `K${i * 100} = NULL\n`).join(""));
  spawnSync(native, ["-d", "tuz", "--report=native.json", "maps"], { cwd: many });
  const manyLost = JSON.parse(fs.readFileSync(path.join(many, "native.json"), "utf8")).lost;
  await openFolder(path.join(many, "maps"));
  check("700 words: the first 500 drawn, and how many more", same(await tableRows(), asTable(manyLost.slice(0, 500))) &&
    (await text(page, "#lost-more-rows")) === "Show 200 more (200 not shown)", await text(page, "#lost-more-rows"));
  check("700 words: not the places of the folder before", await page.$eval("#lost-where", (s) => s.hidden));
  await page.click("#lost-more-rows");
  check("700 words: all of them, in the report's order", same(await tableRows(), asTable(manyLost)) &&
    (await page.$eval("#lost-more-rows", (b) => b.hidden)));
  check("700 words: the first of those drawn next has the focus", (await page.evaluate(() => document.activeElement.textContent)) === manyLost[500].subject);
}
{
  const clean = path.join(work, "clean");
  fs.mkdirSync(path.join(clean, "maps"), { recursive: true });
  fs.writeFileSync(path.join(clean, "maps", "one.qav"), "alt F1 = HELP-SCREEN\n");
  fs.writeFileSync(path.join(clean, "maps", "two.qav"), "lshift F2 = MOVE-UP\n");
  await openFolder(path.join(clean, "maps"));
  check("a folder that lost nothing: no row, and said so", (await tableRows()).length === 0 && (await text(page, "#lost-note")).startsWith("Nothing"), await text(page, "#lost-note"));
}
check("no error, warning or policy violation on the console", page.problems.length === 0, page.problems.join(" | "));

// ---- Large maps on a narrow screen ---------------------------------------------------------------
// There the page scrolls and the panes stand one under another, the source under the folder, so a
// map chosen in the list opens into an editor out of the window; it opens at once all the same,
// and each editor holds at most a few screens of lines, never the map's hundreds of thousands. So
// does a map opened with the file chooser on a phone, either editor out of the window or not.
{
  const url = pathToFileURL(path.join(site, "index.html")).href;
  const generate = path.join(examples, "..", "bench", "generate_map.py");
  const large = path.join(work, "large");
  fs.mkdirSync(large);
  // Another seed for each, so that they differ from their first line.
  const maps = [["20M", "a-large.qav", "1"], ["4M", "b-large.qav", "2"]].map(([size, name, seed]) => {
    spawnSync("python3", [generate, size, path.join(large, name), seed]);
    return { name, first: fs.readFileSync(path.join(large, name), "latin1").split("\n")[0] };
  });
  // What the bound guards against is a map drawn whole into an editor out of the window.
  const boundMs = room(5000);
  const mostElements = 3000;
  // From here on, the most elements each editor held at once.
  const watch = (p) => p.evaluate(() => {
    window.mostElements = {};
    for (const id of ["source-editor", "script-editor"]) {
      const pane = document.getElementById(id);
      new MutationObserver(() => (window.mostElements[id] = Math.max(window.mostElements[id] || 0, pane.querySelectorAll("*").length)))
        .observe(pane, { childList: true, subtree: true });
    }
  });
  const elements = (p) => p.evaluate(() => window.mostElements);
  const few = (most) => ["source-editor", "script-editor"].every((id) => (most[id] || 0) < mostElements);
  // How long `action` took to show a translated source, in ms; a minute at most is waited for.
  const timed = (p, action) => {
    const started = Date.now();
    return afterTranslation(p, action, 60000).then(() => Date.now() - started, () => Infinity);
  };
  const drawn = (p) => p.$$eval("#source-editor .cm-line", (lines) => lines.map((l) => l.textContent.replace(/\u240d$/, "")));
  const inWindow = (p, id) => p.$eval(id, (e) => e.getBoundingClientRect().top < window.innerHeight && e.getBoundingClientRect().bottom > 0);

  const narrow = await openPage(url, { width: 800, height: 600 });
  await watch(narrow);
  const opened = await timed(narrow, () => narrow.$("#folder-input").then((input) => input.uploadFile(large)));
  const most = await elements(narrow);
  check("800x600: the folder opens, its first map in the editor", opened < 60000 && (await narrow.$eval("body", (b) => b.dataset.folder)) === "ready" &&
    few(most), `${opened} ms, ${JSON.stringify(most)}`);
  for (const index of [1, 0]) {
    const what = `800x600, ${maps[index].name} chosen in the folder`;
    await narrow.evaluate(() => window.scrollTo(0, 0));
    check(`${what}: the source editor is out of the window`, !(await inWindow(narrow, "#source-editor")));
    await watch(narrow);
    const took = await timed(narrow, () => narrow.$eval(`#maps button[data-index="${index}"]`, (b) => b.click()));
    const most = await elements(narrow);
    check(`${what}: shown and translated within ${boundMs} ms`, took < boundMs, `${took} ms`);
    check(`${what}: each editor held a few screens of lines at most`, few(most), JSON.stringify(most));
    await narrow.$eval("#source-pane", (e) => e.scrollIntoView());
    await new Promise((r) => setTimeout(r, 300));
    const lines = await drawn(narrow);
    check(`${what}: in view, its first lines are drawn`, (await text(narrow, "#source-name")) === "large/" + maps[index].name &&
      lines[0] === maps[index].first && lines.length > 10 && lines.length < 300, `${lines.length} lines, the first ${JSON.stringify(lines[0])}`);
  }
  await shot(narrow, "folder-narrow-large");
  check("800x600: no error, warning or policy violation on the console", narrow.problems.length === 0, narrow.problems.join(" | "));
  await narrow.close();

  // A phone: at the page's top; scrolled to its foot, the source out of the window; and in a shorter
  // window, where the script pane begins under the window's foot.
  for (const [width, height, foot, away] of [[390, 844, false, null], [390, 844, true, "#source-editor"], [390, 700, false, "#script-editor"]]) {
    const what = `${width}x${height}, the 4 MB map opened with the file chooser${foot ? ", scrolled to the page's foot" : ""}`;
    const phone = await openPage(url, { width, height });
    if (foot) await phone.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    if (away) check(`${what}: ${away} is out of the window`, !(await inWindow(phone, away)));
    await watch(phone);
    const took = await timed(phone, () => phone.$("#file").then((input) => input.uploadFile(path.join(large, maps[1].name))));
    const most = await elements(phone);
    check(`${what}: shown and translated within ${boundMs} ms`, took < boundMs, `${took} ms`);
    check(`${what}: each editor held a few screens of lines at most`, few(most), JSON.stringify(most));
    check(`${what}: no error, warning or policy violation on the console`, phone.problems.length === 0, phone.problems.join(" | "));
    await phone.close();
  }
}
await finish();
