// What a translation shows: the script pane (which takes only what changed), the summary line, the
// notes over the panes, the links between a script line and its source lines, and, from the moment
// a new version of the source is made until its translation is shown, the marks of out of date.
import { source, script, onSourceUpdate, onScriptUpdate } from "./panes.js";
import * as editors from "./editor.js";
import { $, el, note, plural, announce } from "./dom.js";
import { toText, formatSize } from "./bytes.js";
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
  editors.markLinked(script, 0, 0);
  editors.markLinked(source, 0, 0);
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
    settle(result, $("summary").textContent);
    return;
  }
  document.body.dataset.milliseconds = String(result.milliseconds);
  document.body.dataset.moduleMemory = String(result.moduleMemory);
  result.diagnostics.forEach((d) => (d.text = toText(d.message)));
  if (result.error) result.error.text = toText(result.error.message);
  setScript(result.script);
  diagnostics.draw(result);
  diagnostics.underline(result);
  const notTranslated = result.ctrlZOffset >= 0 ? result.size - result.ctrlZOffset - 1 : 0;
  editors.markUntranslated(source, notTranslated > 0 ? result.ctrlZOffset : -1);
  sourceNotes(result, notTranslated);
  scriptNotes(result);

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

// The script pane takes only what changed, so that its view stays where it was while typing.
function setScript(bytes) {
  const old = scriptBytes;
  let start = 0;
  const limit = Math.min(old.length, bytes.length);
  while (start < limit && old[start] === bytes[start]) start++;
  let end = 0;
  while (end < limit - start && old[old.length - 1 - end] === bytes[bytes.length - 1 - end]) end++;
  scriptBytes = bytes;
  const empty = state.result && state.result.size > 0 ? "No script line: nothing in the source was translated." : "The TUZ script appears here.";
  const effects = editors.scriptPlaceholderEffects(empty);
  if (start === old.length && start === bytes.length) return script.dispatch({ effects });
  script.dispatch({
    changes: { from: start, to: old.length - end, insert: toText(bytes.subarray(start, bytes.length - end)) },
    effects,
  });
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
function linkFromScript() {
  const result = state.result;
  if (!current() || !result.firstLines) return;
  const line = script.state.doc.lineAt(script.state.selection.main.head).number;
  if (line > result.firstLines.length) return;
  const first = result.firstLines[line - 1];
  const last = result.lastLines[line - 1];
  editors.markLinked(script, line, line);
  editors.markLinked(source, first, last);
  source.dispatch({ effects: editors.EditorView.scrollIntoView(source.state.doc.line(Math.min(first, source.state.doc.lines)).from, { y: "nearest" }) });
}

function linkFromSource() {
  const result = state.result;
  if (!current() || !result.firstLines) return;
  const line = source.state.doc.lineAt(source.state.selection.main.head).number;
  const last = result.lastLines;
  let lo = 0;
  let hi = last.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (last[mid] < line) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < last.length && result.firstLines[end] <= line) end++;
  if (end === lo) {
    editors.markLinked(script, 0, 0);
    editors.markLinked(source, 0, 0);
    return;
  }
  editors.markLinked(script, lo + 1, end);
  editors.markLinked(source, result.firstLines[lo], last[end - 1]);
  script.dispatch({ effects: editors.EditorView.scrollIntoView(script.state.doc.line(lo + 1).from, { y: "nearest" }) });
}

onSourceUpdate((update) => {
  if (update.selectionSet && !update.docChanged && source.hasFocus) linkFromSource();
});
onScriptUpdate((update) => {
  if (update.selectionSet && script.hasFocus) linkFromScript();
});
