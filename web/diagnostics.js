// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The diagnostics of a translation: the list under the panes, of all of them or of one code (the
// counts by code are its filters), which draws only the rows in view and fetches the others from
// the worker a window at a time; their underlines in the source (all of them, or, when there are
// more than come with the translation, those of the lines in view, which the worker finds again);
// the choice of one, F8 and Shift+F8; and all of them as the lines the command prints, copied or
// saved.
import { source, script, onSourceUpdate } from "./panes.js";
import * as editors from "./editor.js";
import { $, el, announce, plural } from "./dom.js";
import { toText, toPlainText, formatSize, describeError } from "./bytes.js";
import { ask, failureText } from "./client.js";
import { virtualList } from "./lists.js";
import { state, current, whenCurrent, copyLater, save, baseName } from "./versions.js";

const inViewLimit = 5000; // diagnostics underlined in the lines in view
const copyLimit = 32 * 1024 * 1024; // the diagnostics' text that Copy as text puts on the clipboard
const windowRows = 500; // the rows that one request to the worker fetches
const windowsKept = 8; // the windows of rows kept, the ones used last

// What the list shows: the diagnostics of `code` (every one when 0) of a translation, `count` of
// them. The first ones came with the translation (`listed`: those of the code among them); the
// others come in windows of `windowRows`, by number, kept in `windows` (the last used last), and
// a diagnostic that F8 found alone in `found`.
const viewOf = (result, code) => {
  const all = result.diagnostics || [];
  return {
    result,
    code,
    count: code === 0 ? result.total || 0 : result.counts[code].count,
    listed: code === 0 ? all : all.filter((d) => d.code === code),
    windows: new Map(),
    found: new Map(),
  };
};
let view = viewOf({ diagnostics: [], total: 0, counts: {} }, 0);
let chosenCode = 0; // the code chosen, kept for the next translation that has it
let drawnRows = [0, 0]; // the rows the list draws, [from, to)

const list = virtualList($("diagnostics-view"), $("diagnostics"), $("diagnostics-sizer"), {
  draw: drawRow,
  drawn: (from, to) => {
    drawnRows = [from, to];
    fetchRows();
  },
  onChoose: choose,
});

// Diagnostic number `index` of the view, or null while it is not at hand.
function rowAt(v, index) {
  if (index < v.listed.length) return v.listed[index];
  const key = Math.floor(index / windowRows);
  const rows = v.windows.get(key);
  if (rows) {
    v.windows.delete(key);
    v.windows.set(key, rows);
    return rows[index - key * windowRows] || null;
  }
  return v.found.get(index) || null;
}

function drawRow(index) {
  const d = rowAt(view, index);
  if (!d) {
    const item = el("li", "pending");
    item.append(el("span", "waiting", `Diagnostic ${(index + 1).toLocaleString("en")}…`));
    return item;
  }
  const item = el("li", d.severity);
  const button = el("button");
  button.type = "button";
  button.tabIndex = -1;
  button.dataset.index = String(index);
  const message = el("span", "message", d.text);
  message.title = d.text;
  button.append(el("span", "severity", d.severity), el("span", "line", "line " + d.line.toLocaleString("en")), message);
  if (d.positionLine > 0 && d.positionLine !== d.line) button.append(el("span", "marked", "marks " + d.positionLine.toLocaleString("en")));
  item.append(button);
  return item;
}

// The rows drawn that are not at hand, a window at a time, one request at a time; a reply for a
// view no longer shown (another code, another translation) is dropped.
let fetching = false;
async function fetchRows() {
  const v = view;
  if (fetching || !current() || v.result !== state.result) return;
  let key = -1;
  for (let i = drawnRows[0]; i < drawnRows[1] && key < 0; i++)
    if (i >= v.listed.length && !v.windows.has(Math.floor(i / windowRows))) key = Math.floor(i / windowRows);
  if (key < 0) return;
  fetching = true;
  const reply = await ask({ type: "find", name: v.result.name, code: v.code, skip: key * windowRows, keep: windowRows });
  fetching = false;
  if (v !== view || v.result !== state.result || !current()) return fetchRows();
  if (reply.failed) {
    tell(`Unable to list the diagnostics past the first ${v.listed.length.toLocaleString("en")}: ${failureText(reply.failed, v.result.name)}`);
    return;
  }
  reply.diagnostics.forEach((d) => (d.text = toText(d.message)));
  v.windows.set(key, reply.passed === key * windowRows ? reply.diagnostics : []);
  for (const old of v.windows.keys()) if (v.windows.size > windowsKept) v.windows.delete(old);
  list.refresh();
  if (waiting !== null && waiting.view === v && list.active() === waiting.index) {
    const d = rowAt(v, waiting.index);
    if (d) goTo(d, waiting.index);
  }
  fetchRows();
}

export function draw(result) {
  const counts = result.counts || {};
  const code = chosenCode !== 0 && counts[chosenCode] ? chosenCode : 0;
  // Typing keeps the list where it was; another map, or another code, starts it at the top.
  const keep = view.result.name === result.name && code === view.code && !result.failed;
  chosenCode = code;
  view = viewOf(result, code);
  at = waiting = null;
  drawCodes();
  const digits = String(Math.max(9, source.state.doc.lines + 1)).length;
  $("diagnostics").style.setProperty("--line-width", digits + Math.floor((digits - 1) / 3) + 5 + "ch");
  $("diagnostics-view").hidden = view.count === 0;
  list.reset(view.count, { keep });
  drawShown();
  $("diagnostics-count").textContent = result.total ? "(" + result.total.toLocaleString("en") + ")" : "";
  tell(result.failed ? "" : result.size === 0 ? "No map yet." : result.total === 0 ? "No diagnostics: every line was translated." : "");
}

// The counts by code, as the filters of the list: every diagnostic, or those of one code.
function drawCodes() {
  const box = $("diagnostics-codes");
  box.textContent = "";
  const result = view.result;
  if (!result.total) return;
  const codes = Object.entries(result.counts || {}).map(([code, c]) => ({ code: Number(code), ...c })).sort((a, b) => b.count - a.count);
  for (const c of [{ code: 0, identifier: "All", count: result.total }, ...codes]) {
    const button = el("button", "code");
    button.type = "button";
    button.dataset.code = String(c.code);
    button.setAttribute("aria-pressed", String(c.code === view.code));
    button.title = c.code === 0 ? "List every diagnostic" : `List only the ${c.identifier} diagnostics`;
    button.append(c.identifier + " ", el("span", "count", c.count.toLocaleString("en")));
    button.addEventListener("click", () => chooseCode(c.code));
    box.append(button);
  }
}

function chooseCode(code) {
  if (code === view.code) return;
  chosenCode = code;
  view = viewOf(view.result, code);
  at = waiting = null;
  for (const b of $("diagnostics-codes").querySelectorAll("button")) b.setAttribute("aria-pressed", String(Number(b.dataset.code) === code));
  list.reset(view.count);
  announce(drawShown());
}

// The line that says what the list shows; answers it.
function drawShown() {
  const result = view.result;
  const shown = $("diagnostics-shown");
  const all = plural(result.total || 0, "diagnostic", "diagnostics");
  shown.textContent = view.code === 0 ? all : `${view.count.toLocaleString("en")} ${result.counts[view.code].identifier} of ${all}`;
  shown.hidden = !result.total;
  return shown.textContent;
}

// The note under the list: text, or text and elements.
function tell(...parts) {
  const noteEl = $("diagnostics-note");
  noteEl.textContent = "";
  noteEl.append(...parts);
  noteEl.hidden = noteEl.textContent === "";
}

// A row chosen: its diagnostic in the source, at once, or once its window comes.
let waiting = null; // {view, index} of a row chosen before it was at hand
function choose(index) {
  if (!current()) return;
  const d = rowAt(view, index);
  waiting = d ? null : { view, index };
  if (d) goTo(d, index);
}

// The diagnostic gone to last (chosen in the list or by F8): {view, index, from, to, scriptHead},
// so that the next F8 goes on from it while the selection is still on its token (and, from the
// script, while its cursor is where it was).
let at = null;

// Marks diagnostic number `index` of the list, `d`, and selects its token in the source; with
// `focus` its row takes the focus.
function goTo(d, index, focus = false) {
  list.mark(index, { focus });
  const place = editors.placeOf(source, d);
  source.dispatch({
    selection: { anchor: place.from, head: place.to },
    effects: editors.EditorView.scrollIntoView(place.from, { y: "center", x: "center" }),
  });
  editors.markLinked(source, place.line, place.line);
  at = { view, index, from: place.from, to: place.to, scriptHead: script.state.selection.main.head };
  // On a narrow screen the source pane may be out of the window: bring it in.
  const box = $("source-editor").getBoundingClientRect();
  if (box.bottom < 0 || box.top > window.innerHeight) $("source-pane").scrollIntoView({ block: "start" });
}

// ---- F8 and Shift+F8: the next and the previous diagnostic of the list ---------------------------
// Of every diagnostic of the map, or of the code chosen. From the list's row when the focus is in
// the list; else from the diagnostic gone to last, while its token is still selected; else from the
// place of the cursor in the source, or the source line of the script line of the cursor. Those at
// hand are taken from the list; the others the worker finds, and the order wraps around at the ends.
const placeKey = (d) => (d.positionLine > 0 ? [d.positionLine, d.positionColumn] : [d.line, 0]);
const before = (a, b) => a[0] < b[0] || (a[0] === b[0] && a[1] < b[1]);

// Diagnostic number `index` of view `v`, or its first placed at or after `place` (with its
// number): from the list when it holds it, else from the worker. Answers {d, index} or null.
async function find(v, { index = -1, place = null }) {
  if (index >= 0) {
    const d = rowAt(v, index);
    if (d) return { d, index };
  } else {
    const i = v.listed.findIndex((d) => !before(placeKey(d), place));
    if (i >= 0) return { d: v.listed[i], index: i };
    if (v.count <= v.listed.length) return null;
  }
  const reply = await ask({ type: "find", name: v.result.name, code: v.code, keep: 1, ...(index >= 0 ? { skip: index } : { beforeLine: place[0], beforeColumn: place[1] }) });
  if (reply.failed || reply.diagnostics.length === 0 || v !== view || v.result !== state.result || !current()) return null;
  const d = reply.diagnostics[0];
  d.text = toText(d.message);
  if (v.found.size > 64) v.found.clear();
  v.found.set(reply.passed, d);
  return { d, index: reply.passed };
}

let stepping = Promise.resolve();
export function step(forward) {
  stepping = stepping.then(() => stepFrom(forward));
}

async function stepFrom(forward) {
  const v = view;
  if (!current() || v.result !== state.result || v.result.failed || v.count === 0) return;
  const result = v.result;
  const total = v.count;
  const selection = source.state.selection.main;
  const inList = list.hasFocus();
  const atSelection = at !== null && at.view === v && selection.from === at.from && selection.to === at.to &&
    (!script.hasFocus || script.state.selection.main.head === at.scriptHead);
  let from = -1;
  if (inList) from = list.active();
  else if (atSelection) from = at.index;
  let target;
  if (from >= 0) {
    target = (from + (forward ? 1 : total - 1)) % total;
  } else {
    let place;
    if (script.hasFocus && result.firstLines && result.firstLines.length > 0) {
      const line = script.state.doc.lineAt(script.state.selection.main.head).number;
      place = [result.firstLines[Math.min(line, result.firstLines.length) - 1], 0];
    } else {
      const line = source.state.doc.lineAt(selection.head);
      place = [line.number, selection.head - line.from + 1];
    }
    // The number of the first at or after the place.
    const found = await find(v, { place });
    const first = found ? found.index : total;
    target = forward ? first % total : (first + total - 1) % total;
  }
  const found = await find(v, { index: target });
  if (!found || v !== view || !current()) return;
  goTo(found.d, found.index, inList);
  const of = v.code === 0 ? total.toLocaleString("en") : `${total.toLocaleString("en")} ${result.counts[v.code].identifier}`;
  announce(`Diagnostic ${(found.index + 1).toLocaleString("en")} of ${of}, line ${found.d.line.toLocaleString("en")}: ${found.d.text}`);
}

// Underlines the diagnostics of a translation just shown: all, when the list holds them all.
export function underline(result) {
  if (result.total <= result.diagnostics.length) editors.showDiagnostics(source, result.diagnostics);
  else underlineInView();
}

// The diagnostics of the lines in view, when there are more than the list holds: the worker
// translates again up to the end of the view. One request at a time; the view it answers for
// may have moved on, and then the latest view is asked for next.
let rangeTimer = 0;
let rangeBusy = false;
let rangeAgain = false;
async function underlineInView() {
  const result = state.result;
  if (!result || result.failed || !current()) return;
  if (rangeBusy) {
    rangeAgain = true;
    return;
  }
  rangeBusy = true;
  const { from, to } = source.viewport;
  const doc = source.state.doc;
  const reply = await ask({ type: "range", name: result.name, from: doc.lineAt(from).number, to: doc.lineAt(to).number, keep: inViewLimit });
  rangeBusy = false;
  if (result === state.result && current() && !reply.failed) {
    reply.diagnostics.forEach((d) => (d.text = toText(d.message)));
    editors.showDiagnostics(source, reply.diagnostics);
  }
  if (rangeAgain) {
    rangeAgain = false;
    underlineInView();
  }
}

onSourceUpdate((update) => {
  const result = state.result;
  if (update.viewportChanged && result && !result.failed && result.total > result.diagnostics.length) {
    clearTimeout(rangeTimer);
    rangeTimer = setTimeout(underlineInView, 120);
  }
});

// ---- As text ----------------------------------------------------------------------------------
// Every diagnostic of `result` as the command prints it, as bytes; null when more than `limit`.
function linesOf(result, limit = Infinity) {
  return ask({ type: "diagnosticsText", name: result.name, limit }).then((reply) => {
    if (reply.failed) throw new Error(failureText(reply.failed, result.name));
    return reply.tooLarge ? null : reply.text;
  });
}

// Copies them, or, when their text is too large for the clipboard, says so and offers to save them.
export function copyText() {
  copyLater((result) => linesOf(result, copyLimit).then((bytes) => {
    if (bytes !== null) return toPlainText(bytes);
    const saveButton = el("button", "small", "Save as text");
    saveButton.type = "button";
    saveButton.id = "save-diagnostics-instead";
    saveButton.addEventListener("click", saveText);
    const said = `The diagnostics are too large to copy: their text is over ${formatSize(copyLimit)}. Save them as a file instead.`;
    tell(said + " ", saveButton);
    announce(said);
    throw Object.assign(new Error(said), { said: true });
  }), "the diagnostics", (error) => error.said || announce(`Unable to copy the diagnostics: ${describeError(error)}`));
}

export function saveText() {
  whenCurrent((result) => {
    if (result.failed || result.size === 0) return;
    linesOf(result).then((bytes) => save(baseName(result.name) + ".diagnostics.txt", [bytes], "text/plain"),
      (error) => announce(describeError(error)));
  });
}
