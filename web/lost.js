// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What a folder's migration lost, as a table: one row per word of the JSON report's "lost" list,
// with its kind under it and the lines and maps it cost, as the library counted them (the worker
// reads them from the report, lostreport.js), first in the report's own order, the summary's. A
// column's header sorts by it, each way in turn, ties kept in the report's order. Choosing a word
// lists the maps and lines where it was lost, a page at a time; choosing one of those opens that
// map at that line (`open(map, place)`, the folder view's).
import { $, el, plural, announce } from "./dom.js";
import { ask } from "./client.js";
import { rovingList } from "./lists.js";

const rowPage = 500; // rows drawn at a time
const placePage = 200; // places listed at a time
const words = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
const columns = {
  word: { compare: (a, b) => words.compare(a.subject, b.subject), first: "ascending", name: "word" },
  lines: { compare: (a, b) => a.lines - b.lines, first: "descending", name: "lines" },
  maps: { compare: (a, b) => a.maps - b.maps, first: "descending", name: "maps" },
};
const reportOrder = { key: "lines", direction: "descending" };

let shown = null; // the table's folder: {maps, rows, order, drawn, open}
let sort = reportOrder;
let chosen = null; // the word whose places are listed: {row, places, total, maps: Map(map -> count)}

const wordList = rovingList($("lost-rows"), (index, how) => chooseWord(index, how));
const placeList = rovingList($("lost-places"), (index) => choosePlace(index));

// A word as the table shows it: a warning that names none has an empty one.
const wordText = (row) => (row.subject === "" ? "(no word)" : row.subject);

// The table says `text` in place of rows: while the maps are translated, or why there are none.
export function clearLost(text) {
  shown = null;
  chosen = null;
  $("lost-rows").textContent = "";
  $("lost-where").hidden = true;
  $("lost-more-rows").hidden = true;
  $("lost-count").textContent = "";
  tell(text);
}

function tell(text) {
  $("lost-note").textContent = text;
  $("lost-note").hidden = text === "";
}

// Asks the worker for the rows of the folder's report just made, and draws them unless
// `current()` says the folder is no longer the one shown. Answers the failure, if any.
export async function loadLost(maps, current, open) {
  tell("Reading the report…");
  const reply = await ask({ type: "lost" });
  if (!current()) return null;
  if (reply.failed) {
    clearLost("");
    return reply.failed;
  }
  shown = { maps, rows: reply.rows, order: [], drawn: 0, open };
  $("lost-count").textContent = "(" + reply.rows.length.toLocaleString("en") + ")";
  tell(reply.rows.length === 0 ? "Nothing: no warning left a line out." : "");
  order();
  return null;
}

// Sorts the rows as `sort` says, ties in the report's order, and draws the first page of them.
function order() {
  const column = columns[sort.key];
  const way = sort.direction === "ascending" ? 1 : -1;
  const rows = shown.rows;
  shown.order = rows.map((_, i) => i).sort((i, j) => way * column.compare(rows[i], rows[j]) || i - j);
  for (const th of document.querySelectorAll("#lost-table th[data-sort]")) {
    if (th.dataset.sort === sort.key) th.setAttribute("aria-sort", sort.direction);
    else th.removeAttribute("aria-sort");
  }
  $("lost-rows").textContent = "";
  shown.drawn = 0;
  drawRows(rowPage);
}

function drawRows(more) {
  const body = $("lost-rows");
  const fragment = document.createDocumentFragment();
  const end = Math.min(shown.order.length, shown.drawn + more);
  for (let k = shown.drawn; k < end; k++) {
    const index = shown.order[k];
    const row = shown.rows[index];
    const tr = el("tr");
    const word = el("th", "word");
    word.scope = "row";
    const button = el("button", row.subject === "" ? "none" : "", wordText(row));
    button.type = "button";
    button.tabIndex = -1;
    button.dataset.index = String(index);
    button.setAttribute("aria-controls", "lost-where");
    if (chosen && chosen.row === index) button.setAttribute("aria-current", "true");
    word.append(button, el("span", "kind", row.identifier));
    tr.append(word, el("td", "count", row.lines.toLocaleString("en")), el("td", "count", row.maps.toLocaleString("en")));
    fragment.append(tr);
  }
  body.append(fragment);
  shown.drawn = end;
  wordList.reset();
  const left = shown.order.length - end;
  const button = $("lost-more-rows");
  button.hidden = left === 0;
  button.textContent = `Show ${Math.min(left, rowPage).toLocaleString("en")} more (${left.toLocaleString("en")} not shown)`;
}

$("lost-more-rows").addEventListener("click", () => {
  if (!shown) return;
  const first = shown.drawn;
  drawRows(rowPage);
  const next = $("lost-rows").querySelectorAll("button[data-index]")[first];
  if (next) next.focus();
});

// A column's header: sorted by it, the way it sorts first, or the other way when it is sorted so.
for (const th of document.querySelectorAll("#lost-table th[data-sort]"))
  th.querySelector("button").addEventListener("click", () => {
    if (!shown) return;
    const key = th.dataset.sort;
    const direction = sort.key !== key ? columns[key].first : sort.direction === "ascending" ? "descending" : "ascending";
    sort = { key, direction };
    order();
    announce(`Sorted by ${columns[key].name}, ${direction === "ascending" ? (key === "word" ? "A to Z" : "fewest first") : key === "word" ? "Z to A" : "most first"}.`);
  });

// ---- Where a word was lost -----------------------------------------------------------------------
async function chooseWord(index, { moved = false } = {}) {
  if (!shown || !shown.rows[index]) return;
  const table = shown;
  wordList.mark(index);
  chosen = { row: index, places: [], total: 0, maps: new Map() };
  const row = shown.rows[index];
  $("lost-where").hidden = false;
  $("lost-where-title").textContent = `Where ${wordText(row)} (${row.identifier}) was lost: ${plural(row.lines, "line", "lines")} in ${plural(row.maps, "map", "maps")}`;
  announce($("lost-where-title").textContent);
  $("lost-places").textContent = "";
  $("lost-more").hidden = true;
  // Chosen with the mouse, the list comes into view; the arrow keys keep the table where it is.
  if (await morePlaces(table, chosen) && !moved) $("lost-where").scrollIntoView({ block: "nearest" });
}

// The next page of the chosen word's places, from the worker.
async function morePlaces(table, word) {
  const reply = await ask({ type: "lostPlaces", row: word.row, from: word.places.length, count: placePage });
  if (shown !== table || chosen !== word || reply.failed) return false;
  word.total = reply.total;
  for (const [map, count] of reply.maps) word.maps.set(map, count);
  const first = word.places.length;
  word.places.push(...reply.places);
  drawPlaces(word, first);
  return true;
}

// The places from number `first` on, each under its map, as the list of places draws them.
function drawPlaces(word, first) {
  const list = $("lost-places");
  let group = list.lastElementChild;
  for (let i = first; i < word.places.length; i++) {
    const p = word.places[i];
    if (!group || group.dataset.map !== String(p.map)) {
      group = el("li", "place-map");
      group.dataset.map = String(p.map);
      const name = shown.maps[p.map] ? shown.maps[p.map].source : "";
      group.append(el("span", "map-name", name), el("span", "map-facts", " · " + plural(word.maps.get(p.map) || 0, "line", "lines")), el("ul", "place-lines"));
      list.append(group);
    }
    const item = el("li");
    const button = el("button", "", "line " + p.line.toLocaleString("en"));
    button.type = "button";
    button.tabIndex = -1;
    button.dataset.index = String(i);
    button.setAttribute("aria-label", `${group.firstChild.textContent}, line ${p.line.toLocaleString("en")}`);
    item.append(button);
    group.lastChild.append(item);
  }
  placeList.reset();
  const left = word.total - word.places.length;
  const more = $("lost-more");
  more.hidden = left === 0;
  more.textContent = `and ${left.toLocaleString("en")} more: show ${Math.min(left, placePage).toLocaleString("en")}`;
}

$("lost-more").addEventListener("click", async () => {
  if (!shown || !chosen) return;
  const first = chosen.places.length;
  if (await morePlaces(shown, chosen)) {
    const next = $("lost-places").querySelector(`button[data-index="${first}"]`);
    if (next) {
      for (const b of $("lost-places").querySelectorAll('button[tabindex="0"]')) b.tabIndex = -1;
      next.tabIndex = 0;
      next.focus();
    }
  }
});

function choosePlace(index) {
  if (!shown || !chosen || !chosen.places[index]) return;
  placeList.mark(index);
  const p = chosen.places[index];
  shown.open(p.map, p);
}
