// The diagnostics of a translation: the list under the panes (the first of them, with the total
// and the count of each code), their underlines in the source (all of them, or, when there are
// more than the list holds, those of the lines in view, which the worker finds again), the choice
// of one, and all of them as the lines the command prints, copied or saved.
import { source, script, onSourceUpdate } from "./panes.js";
import * as editors from "./editor.js";
import { $, el, announce } from "./dom.js";
import { toText, toPlainText, formatSize, describeError } from "./bytes.js";
import { ask, failureText } from "./client.js";
import { rovingList } from "./lists.js";
import { state, current, whenCurrent, copyLater, save, baseName } from "./versions.js";

const inViewLimit = 5000; // diagnostics underlined in the lines in view
const copyLimit = 32 * 1024 * 1024; // the diagnostics' text that Copy as text puts on the clipboard

const list = rovingList($("diagnostics"), choose);

export function draw(result) {
  const items = $("diagnostics");
  items.textContent = "";
  const digits = String(Math.max(1, ...result.diagnostics.map((d) => d.line))).length;
  items.style.setProperty("--line-width", digits + 6 + "ch");
  const fragment = document.createDocumentFragment();
  result.diagnostics.forEach((d, i) => {
    const item = el("li", d.severity);
    const button = el("button");
    button.type = "button";
    button.tabIndex = -1;
    button.dataset.index = String(i);
    const line = el("span", "line", "line " + d.line.toLocaleString("en"));
    if (d.positionLine > 0 && d.positionLine !== d.line) line.append(el("span", "marked", "marks " + d.positionLine.toLocaleString("en")));
    button.append(el("span", "severity", d.severity), line, el("span", "message", d.text));
    item.append(button);
    fragment.append(item);
  });
  items.append(fragment);
  list.reset();
  const codes = Object.values(result.counts || {}).sort((a, b) => b.count - a.count)
    .map((c) => `${c.identifier} ${c.count.toLocaleString("en")}`);
  $("diagnostics-codes").textContent = codes.join(" · ");
  $("diagnostics-codes").title = codes.join("\n");
  $("diagnostics-count").textContent = result.total ? "(" + result.total.toLocaleString("en") + ")" : "";
  const noteText = result.failed ? "" : result.size === 0 ? "No map yet."
    : result.total === 0 ? "No diagnostics: every line was translated."
    : result.total > result.diagnostics.length
      ? `The first ${result.diagnostics.length.toLocaleString("en")} of ${result.total.toLocaleString("en")} are listed; the source underlines those in view.`
      : "";
  tell(noteText);
}

// The note under the list: text, or text and elements.
function tell(...parts) {
  const noteEl = $("diagnostics-note");
  noteEl.textContent = "";
  noteEl.append(...parts);
  noteEl.hidden = noteEl.textContent === "";
}

function choose(index) {
  const d = state.result && state.result.diagnostics[index];
  if (!d || !current()) return;
  goTo(d, index);
}

// The diagnostic gone to last (chosen in the list or by F8): {result, index, from, to}, so that the
// next F8 goes on from it while the selection is still on its token.
let at = null;

// Marks diagnostic number `index` (from 0), `d`, and selects its token in the source.
function goTo(d, index) {
  if (index < state.result.diagnostics.length) list.mark(index);
  const place = editors.placeOf(source, d);
  source.dispatch({
    selection: { anchor: place.from, head: place.to },
    effects: editors.EditorView.scrollIntoView(place.from, { y: "center", x: "center" }),
  });
  editors.markLinked(source, place.line, place.line);
  at = { result: state.result, index, from: place.from, to: place.to };
  // On a narrow screen the source pane may be out of the window: bring it in.
  const box = $("source-editor").getBoundingClientRect();
  if (box.bottom < 0 || box.top > window.innerHeight) $("source-pane").scrollIntoView({ block: "start" });
}

// ---- F8 and Shift+F8: the next and the previous diagnostic of the whole map ------------------------
// From the diagnostic gone to last, while its token is still selected or its row focused; else from
// the place of the cursor in the source, or the source line of the script line of the cursor. The
// first thousand are at hand; the others the worker finds, and the order wraps around at the ends.
const placeKey = (d) => (d.positionLine > 0 ? [d.positionLine, d.positionColumn] : [d.line, 0]);
const before = (a, b) => a[0] < b[0] || (a[0] === b[0] && a[1] < b[1]);

// Diagnostic number `index`, or the first placed at or after `place` (with its number): from the
// list when it holds it, else from the worker. Answers {d, index} or null.
async function find(result, { index = -1, place = null }) {
  const listed = result.diagnostics;
  if (index >= 0 && index < listed.length) return { d: listed[index], index };
  if (index < 0) {
    const i = listed.findIndex((d) => !before(placeKey(d), place));
    if (i >= 0) return { d: listed[i], index: i };
    if (result.total <= listed.length) return null;
  }
  const reply = await ask({ type: "find", name: result.name, keep: 1, ...(index >= 0 ? { skip: index } : { beforeLine: place[0], beforeColumn: place[1] }) });
  if (reply.failed || reply.diagnostics.length === 0 || result !== state.result || !current()) return null;
  reply.diagnostics[0].text = toText(reply.diagnostics[0].message);
  return { d: reply.diagnostics[0], index: reply.passed };
}

// The number of the diagnostics placed before `place`.
async function countBefore(result, place) {
  const found = await find(result, { place });
  return found ? found.index : result.total;
}

let stepping = Promise.resolve();
export function step(forward) {
  stepping = stepping.then(() => stepFrom(forward));
}

async function stepFrom(forward) {
  const result = state.result;
  if (!current() || result.failed || result.total === 0) return;
  const total = result.total;
  const selection = source.state.selection.main;
  const row = document.activeElement && document.activeElement.closest("#diagnostics button[data-index]");
  // The number of the diagnostic to go on from: the row focused, or the one gone to last (which
  // may lie past the list, while the focus stays on the row it was left from).
  const atSelection = at !== null && at.result === result && selection.from === at.from && selection.to === at.to;
  let from = -1;
  if (row) from = atSelection && at.index >= result.diagnostics.length ? at.index : Number(row.dataset.index);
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
    const first = await countBefore(result, place); // the number of the first at or after the place
    target = forward ? first % total : (first + total - 1) % total;
  }
  const found = await find(result, { index: target });
  if (!found || result !== state.result || !current()) return;
  goTo(found.d, found.index);
  if (row && found.index < result.diagnostics.length) $("diagnostics").querySelector(`button[data-index="${found.index}"]`).focus();
  announce(`Diagnostic ${(found.index + 1).toLocaleString("en")} of ${total.toLocaleString("en")}, line ${found.d.line.toLocaleString("en")}: ${found.d.text}`);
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
