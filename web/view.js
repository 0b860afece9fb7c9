// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What a translation shows: the script pane (which takes only what changed), the summary line, the
// notes over the panes, the links between a script line and its source lines, and, from the moment
// a new version of the source is made until its translation is shown, the marks of out of date.
import { source, script, onSourceUpdate, onScriptUpdate } from "./panes.js";
import * as editors from "./editor.js";
import { $, el, note, plural, announce } from "./dom.js";
import { toText, formatSize, docOf, finished, inSlices } from "./bytes.js";
import { failureText } from "./client.js";
import { state, current, settled, editLimit, backToTyped } from "./versions.js";
import * as diagnostics from "./diagnostics.js";

let shown = 0; // translations shown
let announced = null; // what the live region said last after a translation
let scriptBytes = new Uint8Array(0); // what the script editor shows, as bytes

// ---- Out of date ----------------------------------------------------------------------------------
// A new version was made: what is shown is out of date. The downloads are usable at once when the
// new source has bytes (`size`, unknown for a folder), so that a press in the typing pause acts.
export function markStale(size) {
  document.body.dataset.fresh = "no";
  for (const id of ["script-state", "source-state"]) {
    $(id).textContent = id === "script-state" ? "Out of date: translating…" : "Changed";
    $(id).hidden = false;
  }
  $("script-pane").classList.add("stale");
  document.querySelector(".diagnostics").classList.add("stale");
  $("summary").classList.add("stale");
  $("download").disabled = $("copy").disabled = size === 0;
  unlink();
}

export function markWaiting(on) {
  for (const id of ["download", "copy"]) {
    const b = $(id);
    if (on && b.dataset.waiting !== "yes") {
      b.dataset.label = b.textContent;
      b.dataset.title = b.title;
      b.dataset.waiting = "yes";
      b.textContent = "Waiting…";
      b.title = "Waiting for the translation of the source as it is now";
    } else if (!on && b.dataset.waiting === "yes") {
      b.dataset.waiting = "";
      b.textContent = b.dataset.label;
      b.title = b.dataset.title;
    }
  }
}

// ---- A translation ---------------------------------------------------------------------------------
export function show(result) {
  state.result = result;
  shown++;
  document.body.dataset.translations = String(shown);
  document.body.dataset.fresh = "yes";
  $("script-state").hidden = $("source-state").hidden = true;
  $("script-pane").classList.remove("stale");
  document.querySelector(".diagnostics").classList.remove("stale");
  $("summary").classList.remove("stale", "stopped", "failed");
  const empty = result.size === 0 && !result.failed;
  document.body.dataset.empty = empty ? "yes" : "no";

  if (result.failed) {
    setScript(new Uint8Array(0));
    result.diagnostics = [];
    result.total = 0;
    $("summary").textContent = result.said || failureText(result.failed, `${result.name} (${formatSize(result.size)})`);
    $("summary").classList.add("failed");
    diagnostics.draw(result);
    editors.showNotes(source, []);
    editors.showNotes(script, []);
    band(result);
    settle(result, $("summary").textContent);
    return;
  }
  document.body.dataset.milliseconds = String(result.milliseconds);
  document.body.dataset.moduleMemory = String(result.moduleMemory);
  result.diagnostics.forEach((d) => (d.text = toText(d.message)));
  if (result.error) result.error.text = toText(result.error.message);
  const prepared = result.scriptChange;
  delete result.scriptChange; // it holds the script shown before
  setScript(result.script, prepared);
  diagnostics.draw(result);
  diagnostics.underline(result);
  const notTranslated = result.ctrlZOffset >= 0 ? result.size - result.ctrlZOffset - 1 : 0;
  editors.markUntranslated(source, notTranslated > 0 ? result.ctrlZOffset : -1);
  sourceNotes(result, notTranslated);
  scriptNotes(result);
  band(result);

  let text;
  if (empty) {
    text = "Nothing to translate yet: open a .qav map or a folder of maps, drop them on the page, type a map in the source pane, or try an example.";
  } else {
    const warnings = result.total - (result.error ? 1 : 0);
    const parts = [plural(result.lineCount, "line", "lines") + " written", plural(warnings, "warning", "warnings")];
    if (result.error) {
      parts.push("stopped at line " + result.error.line.toLocaleString("en"));
      $("summary").classList.add("stopped");
    } else if (notTranslated > 0) {
      parts.push(`a Ctrl-Z at byte ${result.ctrlZOffset.toLocaleString("en")} ended the text: the last ${formatSize(notTranslated)} were not read`);
    } else {
      parts.push("the whole map was translated");
    }
    parts.push(result.table + " function table in force at the end");
    text = result.name + ": " + parts.join(" · ");
  }
  $("summary").textContent = text;
  $("summary").title = empty ? "" : `translated in ${result.milliseconds} ms`;
  settle(result, text);
}

// What follows a translation shown: the buttons, the live region, what waited for it.
function settle(result, text) {
  const usable = !result.failed && result.size > 0;
  $("download").disabled = $("copy").disabled = !usable;
  $("copy-diagnostics").disabled = $("save-diagnostics").disabled = !usable || result.total === 0;
  // The live region speaks when a translation ends: after typing, only when what it says changed.
  const brief = result.failed || result.size === 0 ? text : text.replace(/^[^:]*: /, "");
  if (state.cause !== "typing" || brief !== announced) {
    announced = brief;
    announce(text);
  }
  state.cause = "typing";
  settled(result);
}

// After the page said something else (a folder's outcome), the next translation speaks whatever it says.
export const forgetAnnounced = () => (announced = null);

// The script pane takes only what changed, so that its view stays where it was while typing: the
// change from the script it shows (`old`) to `bytes` replaces what lies between the ends they
// share, in slices, as a large script is megabytes to compare and make text.
const compareSlice = 8 << 20; // bytes compared in one slice
function* scriptChange(bytes) {
  const old = scriptBytes;
  const limit = Math.min(old.length, bytes.length);
  let start = 0;
  for (;;) {
    const stop = Math.min(limit, start + compareSlice);
    while (start < stop && old[start] === bytes[start]) start++;
    if (start < stop || start === limit) break;
    yield;
  }
  let end = 0;
  for (;;) {
    const stop = Math.min(limit - start, end + compareSlice);
    while (end < stop && old[old.length - 1 - end] === bytes[bytes.length - 1 - end]) end++;
    if (end < stop || end === limit - start) break;
    yield;
  }
  const insert = yield* docOf(bytes.subarray(start, bytes.length - end));
  return { old, bytes, from: start, to: old.length - end, insert };
}

// The change that shows `bytes`, made ready a slice at a time while `wanted()` answers true.
export const prepareScript = (bytes, wanted) => inSlices(scriptChange(bytes), wanted);

// Shows `bytes` in the script pane, through the change `prepared` when it was made from what the
// pane shows.
function setScript(bytes, prepared = null) {
  const change = prepared && prepared.old === scriptBytes && prepared.bytes === bytes ? prepared : finished(scriptChange(bytes));
  scriptBytes = bytes;
  const empty = state.result && state.result.size > 0 ? "No script line: nothing in the source was translated." : "The TUZ script appears here.";
  const effects = editors.scriptPlaceholderEffects(empty);
  if (change.from === change.to && change.insert.length === 0) return script.dispatch({ effects });
  editors.dispatchChange(script, { changes: { from: change.from, to: change.to, insert: change.insert }, effects });
}

function looksBinary(bytes) {
  const end = Math.min(bytes.length, 4096);
  for (let i = 0; i < end; i++) if (bytes[i] === 0) return true;
  return false;
}

function sourceNotes(result, notTranslated) {
  const notes = [];
  if (notTranslated > 0)
    notes.push(note(`A Ctrl-Z at byte ${result.ctrlZOffset.toLocaleString("en")} (line ${source.state.doc.lineAt(result.ctrlZOffset).number.toLocaleString("en")}) ends the QAV text: ` +
      `the ${formatSize(notTranslated)} after it, marked here, were not read or translated.`, "ctrl-z"));
  if (result.bytes && looksBinary(result.bytes))
    notes.push(note("This file looks binary (it holds NUL bytes near its start). It is translated as it stands.", "binary"));
  if (state.readOnly)
    notes.push(note(`${state.name} is ${formatSize(result.size)}: shown whole and searchable, but too large to edit here (over ${formatSize(editLimit)}).`));
  if (state.kept) {
    const back = el("button", "small", "Back to the text you typed");
    back.type = "button";
    back.id = "back-to-typed";
    back.addEventListener("click", backToTyped);
    notes.push(note(["The text you typed is kept. ", back]));
  }
  editors.showNotes(source, notes);
}

function scriptNotes(result) {
  const notes = [];
  if (result.error)
    notes.push(note(`Line ${result.error.line.toLocaleString("en")}: ${result.error.text}. This is the part translated before it.`, "stopped"));
  editors.showNotes(script, notes);
}

// ---- Script lines and their source lines -------------------------------------------------------
// Each script line knows its first and last source line (result.firstLines and lastLines, which
// never go down). A source statement and the script lines it gave share a colour band, numbered by
// the statement's place in the script so that neighbours differ; a blank source line and what it
// gave are left unbanded and unlinked. The link in hand, marked strongly in both panes, is that of
// the line under the pointer, or else that of the cursor (which brings its partner into view).
const statementBands = new WeakMap(); // a result's band of each script line, made when first drawn

function bandsOf(result) {
  let bands = statementBands.get(result);
  if (!bands) {
    const first = result.firstLines;
    bands = new Uint8Array(first.length);
    for (let i = 1, statement = 0; i < first.length; i++) {
      if (first[i] !== first[i - 1]) statement = (statement + 1) % editors.bandCount;
      bands[i] = statement;
    }
    statementBands.set(result, bands);
  }
  return bands;
}

const blankLine = /^[ \t\u240d]*$/; // spaces, tabs and the carriage return of a CR LF line end
const blankStatement = (first, last) => first === last && blankLine.test(source.state.doc.line(first).text);

// The script lines, from 0, whose source lines take in source line `line`: [from, to), maybe empty.
function scriptLinesOf(result, line) {
  const { firstLines, lastLines } = result;
  let from = 0;
  let hi = lastLines.length;
  while (from < hi) {
    const mid = (from + hi) >> 1;
    if (lastLines[mid] < line) from = mid + 1;
    else hi = mid;
  }
  let to = from;
  while (to < firstLines.length && firstLines[to] <= line) to++;
  return [from, to];
}

// The link of line `line` of `pane` (source or script): {source: [first, last], script: [first,
// last]}, lines from 1, or null for a line without partners.
function linkOf(result, pane, line) {
  if (pane === script) {
    if (line > result.firstLines.length || result.firstLines[line - 1] < 1) return null;
    line = result.firstLines[line - 1];
  }
  if (line > source.state.doc.lines) return null;
  const [from, to] = scriptLinesOf(result, line);
  if (from === to) return null;
  const first = result.firstLines[from];
  const last = result.lastLines[to - 1];
  return blankStatement(first, last) ? null : { source: [first, last], script: [from + 1, to] };
}

function bandOfScriptLine(result, line) {
  if (line > result.firstLines.length || result.firstLines[line - 1] < 1) return -1;
  const first = result.firstLines[line - 1];
  if (first > source.state.doc.lines || blankStatement(first, result.lastLines[line - 1])) return -1;
  return bandsOf(result)[line - 1];
}

function bandOfSourceLine(result, line) {
  const [from, to] = scriptLinesOf(result, line);
  return from === to || blankStatement(result.firstLines[from], result.lastLines[to - 1]) ? -1 : bandsOf(result)[from];
}

// The bands of a translation just shown, or none while what is shown is out of date.
function band(result) {
  const usable = result && !result.failed && result.firstLines && result.firstLines.length > 0;
  editors.setBands(source, usable ? (line) => bandOfSourceLine(result, line) : null);
  editors.setBands(script, usable ? (line) => bandOfScriptLine(result, line) : null);
}

// Marks the link of line `line` of `pane` with `mark` (markLinked or markPointed) in both panes;
// answers it.
function markLink(mark, pane, line) {
  const link = current() && state.result.firstLines ? linkOf(state.result, pane, line) : null;
  mark(source, ...(link ? link.source : [0, 0]));
  mark(script, ...(link ? link.script : [0, 0]));
  return link;
}

function linkFromCursor(pane) {
  if (!current() || !state.result.firstLines) return;
  const link = markLink(editors.markLinked, pane, pane.state.doc.lineAt(pane.state.selection.main.head).number);
  if (!link) return;
  const other = pane === script ? source : script;
  const first = (pane === script ? link.source : link.script)[0];
  other.dispatch({ effects: editors.EditorView.scrollIntoView(other.state.doc.line(Math.min(first, other.state.doc.lines)).from, { y: "nearest" }) });
}

// The line under the pointer, followed once an animation frame as the pointer moves; its link is
// not brought into view, so that pointing never moves the page. The browser's own mousemove after a
// scroll, with the pointer at rest, is not followed: a chosen diagnostic's line, scrolled under the
// pointer, stays marked.
let pointer = null; // {pane, x, y}: where the pointer is over a pane
let pointed = null; // {pane, line}: the line whose link is marked as pointed at
let frame = 0;
let moved = [-1, -1]; // where the last mousemove over the page was

function follow(pane, event) {
  if (event.type === "mousemove" && event.clientX === moved[0] && event.clientY === moved[1]) return;
  pointer = pane.scrollDOM.contains(event.target) ? { pane, x: event.clientX, y: event.clientY } : null;
  if (!frame) frame = requestAnimationFrame(pointAt);
}

function lineUnderPointer() {
  if (!pointer) return null;
  const { pane, y } = pointer;
  const box = pane.scrollDOM.getBoundingClientRect();
  if (y < box.top || y >= box.bottom) return null;
  const height = y - pane.documentTop;
  if (height < 0 || height >= pane.contentHeight) return null;
  const block = pane.lineBlockAtHeight(height);
  return { pane, line: pane.state.doc.lineAt(block.from).number };
}

function pointAt() {
  frame = 0;
  const at = current() ? lineUnderPointer() : null;
  if (at === null ? pointed === null : pointed !== null && at.pane === pointed.pane && at.line === pointed.line) return;
  pointed = at;
  if (at) markLink(editors.markPointed, at.pane, at.line);
  else for (const pane of [source, script]) editors.markPointed(pane, null, 0);
}

// A link that follows a translation starts afresh: none marked until the pointer or cursor moves.
function unlink() {
  editors.markLinked(script, 0, 0);
  editors.markLinked(source, 0, 0);
  pointed = null;
  band(null);
}

for (const pane of [source, script]) {
  pane.dom.addEventListener("mousemove", (event) => follow(pane, event));
  pane.dom.addEventListener("mouseleave", (event) => follow(pane, event));
}
document.addEventListener("mousemove", (event) => (moved = [event.clientX, event.clientY]));

// A link made in one pane (a chosen diagnostic marks its source line) ends what the pointer marked
// in the other too.
onSourceUpdate((update) => {
  if (editors.linkMade(update)) editors.markPointed(script, null, 0);
  if (update.selectionSet && !update.docChanged && source.hasFocus) linkFromCursor(source);
});
onScriptUpdate((update) => {
  if (editors.linkMade(update)) editors.markPointed(source, null, 0);
  if (update.selectionSet && script.hasFocus) linkFromCursor(script);
});
