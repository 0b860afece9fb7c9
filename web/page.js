// The page: a view over the translator. The source's bytes go to the worker, which runs the
// WebAssembly module, and what comes back is drawn: the script, the diagnostics, the summary, and
// for a folder of maps the library's migration report. Everything from a source is shown as text,
// never as markup. From the moment the source changes until its translation is shown, what is
// shown is marked as out of date, and the downloads wait for the translation of what is in the
// editor now.
import workerCode from "worker-code";
import vt220 from "example:vt220.qav";
import hp700 from "example:hp700.qav";
import { toText, putBytes, withCrLf, formatSize, describeError } from "./bytes.js";
import * as editors from "./editor.js";
import { planMaps, droppedEntries, chosenEntries, outputFolder, shellWord } from "./folder.js";
import { rovingList } from "./lists.js";
import { outcomes } from "./engine.js";

const editLimit = 16 * 1024 * 1024; // a larger file is shown whole and searchable, not edited
const listLimit = 1000; // diagnostics listed; the editor underlines those in view
const inViewLimit = 5000; // diagnostics underlined in the lines in view
const typingPause = 150; // ms after the last keystroke before the source is translated again
const storageLimit = 1024 * 1024; // typed text kept in local storage, in characters (each one byte)
const storageKey = "qav2tuz.typed";
const reportNames = { json: "qav2tuz-report.json", sarif: "qav2tuz-report.sarif" };
const sarifRoot = "/"; // the working folder that the page's SARIF log names its sources from

const $ = (id) => document.getElementById(id);
const el = (tag, className, text) => {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
};
// The report writes its text in UTF-8 (the words of the sources through code page 437).
const utf8 = (bytes) => new TextDecoder().decode(bytes);
const plural = (n, one, many) => n.toLocaleString("en") + " " + (n === 1 ? one : many);

const state = {
  name: "untitled.qav", // the source name in the diagnostics and the downloads
  version: 0, // the number of the editor's text; each change makes a new one
  fileBytes: null, // the bytes of a file as opened, while its text is unchanged
  typed: false, // whether the text was typed (kept in local storage)
  readOnly: false, // whether the text is a file too large to edit
  kept: null, // typed text that an opened file replaced: {text, name}
  result: null, // the translation shown, of version result.version
  busy: false, // a translation is in the worker
  again: false, // the text changed while it was there
  waiters: [], // what waits for the translation of the text as it is now
  shown: 0, // translations shown
  folder: null, // the maps of the last folder: {maps, given, outcomes}
  chosenMap: -1,
  announced: null, // what the live region said last
  cause: "open", // why the text changed last: "open" or "typing"
};

// ---- The worker ---------------------------------------------------------------------------------
// Made from a blob: URL of its bundle, which works from file:// as well as served.
let worker = null;
let asked = 0;
const waiting = new Map();
function startWorker() {
  document.body.dataset.engine = "worker";
  worker = new Worker(URL.createObjectURL(new Blob([workerCode], { type: "text/javascript" })));
  worker.onmessage = (event) => {
    const reply = event.data;
    const w = waiting.get(reply.id);
    if (!w) return;
    if (reply.progress !== undefined) return w.progress && w.progress(reply);
    waiting.delete(reply.id);
    w.resolve(reply);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    // A worker that died (its memory gone) is made again; what it had in hand failed.
    worker.terminate();
    startWorker();
    for (const [id, w] of waiting) w.resolve({ id, failed: "memory" });
    waiting.clear();
  };
}
function ask(message, transfer = [], progress = null) {
  const id = ++asked;
  if (worker === null) return Promise.resolve({ id, failed: "unsupported" });
  return new Promise((resolve) => {
    waiting.set(id, { resolve, progress });
    worker.postMessage({ ...message, id }, transfer);
  });
}

// Plain words for a failure of the translator.
function failureText(failed, what) {
  if (failed === "memory")
    return `Out of memory: ${what} needs more memory than this page's translator can have (2 GiB), so it was not translated. ` +
      "The page goes on: try a smaller map or fewer maps, or the command qav2tuz, which has no such limit.";
  if (failed === "unsupported")
    return "This browser cannot run the translator: it needs WebAssembly SIMD, which Chrome and Edge 91, " +
      "Firefox 89 and Safari 16.4 and later have.";
  return `The translator failed on ${what}: ${failed}`;
}

// ---- The editors --------------------------------------------------------------------------------
const source = editors.sourceEditor($("source-editor"), sourceUpdate);
const script = editors.scriptEditor($("script-editor"), scriptUpdate);
let scriptBytes = new Uint8Array(0); // what the script editor shows, as bytes

function sourceBytes() {
  if (state.fileBytes !== null) return state.fileBytes;
  const doc = source.state.doc;
  const out = new Uint8Array(doc.length);
  let at = 0;
  for (const iter = doc.iter(); !iter.next().done; ) at = putBytes(iter.value, out, at);
  return out;
}

let typingTimer = 0;
let storageTimer = 0;
function sourceUpdate(update) {
  if (update.docChanged) {
    state.version++;
    state.fileBytes = null;
    const typed = update.transactions.some((tr) => tr.isUserEvent("input") || tr.isUserEvent("delete") ||
      tr.isUserEvent("undo") || tr.isUserEvent("redo") || tr.isUserEvent("move"));
    if (typed) {
      state.typed = true;
      state.cause = "typing";
      clearTimeout(storageTimer);
      storageTimer = setTimeout(keepTyped, 400);
    }
    markStale();
    clearTimeout(typingTimer);
    typingTimer = setTimeout(translate, typed ? typingPause : 0);
  }
  if (update.viewportChanged && state.result && !state.result.failed && state.result.total > state.result.diagnostics.length) {
    clearTimeout(rangeTimer);
    rangeTimer = setTimeout(underlineInView, 120);
  }
  if (update.selectionSet && !update.docChanged && source.hasFocus) linkFromSource();
}
function scriptUpdate(update) {
  if (update.selectionSet && script.hasFocus) linkFromScript();
}

// ---- Translating --------------------------------------------------------------------------------
function current() {
  return state.result !== null && state.result.version === state.version;
}

async function translate() {
  clearTimeout(typingTimer);
  if (state.busy) {
    state.again = true;
    return;
  }
  state.busy = true;
  document.body.dataset.state = "busy";
  const version = state.version;
  const name = state.name;
  const bytes = sourceBytes();
  const copy = bytes.slice();
  const reply = await ask({ type: "translate", name, bytes: copy, keep: listLimit }, [copy.buffer]);
  state.busy = false;
  if (version === state.version) show({ ...reply, version, name, size: bytes.length, bytes });
  if (state.again || version !== state.version) {
    state.again = false;
    translate();
  } else {
    document.body.dataset.state = "ready";
  }
}

// Runs `then(result)` with the translation of the text as it is now: at once when it is shown,
// else when it comes.
function whenCurrent(then) {
  if (current() && !state.busy) return then(state.result);
  state.waiters.push(then);
  markWaiting(true);
  if (!state.busy) translate();
}

// ---- Out of date --------------------------------------------------------------------------------
function markStale() {
  document.body.dataset.fresh = "no";
  for (const id of ["script-state", "source-state"]) {
    $(id).textContent = id === "script-state" ? "Out of date: translating…" : "Changed";
    $(id).hidden = false;
  }
  $("script-pane").classList.add("stale");
  document.querySelector(".diagnostics").classList.add("stale");
  $("summary").classList.add("stale");
  editors.markLinked(script, 0, 0);
  editors.markLinked(source, 0, 0);
}
function markWaiting(on) {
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

// ---- Drawing a translation ----------------------------------------------------------------------
const diagnosticList = rovingList($("diagnostics"), chooseDiagnostic);

function show(result) {
  state.result = result;
  state.shown++;
  document.body.dataset.translations = String(state.shown);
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
    $("summary").textContent = failureText(result.failed, `${result.name} (${formatSize(result.size)})`);
    $("summary").classList.add("failed");
    drawDiagnostics(result);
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
  drawDiagnostics(result);
  if (result.total <= result.diagnostics.length) editors.showDiagnostics(source, result.diagnostics);
  else underlineInView();
  const notTranslated = result.ctrlZOffset >= 0 ? result.size - result.ctrlZOffset - 1 : 0;
  editors.markUntranslated(source, notTranslated > 0 ? result.ctrlZOffset : -1);
  sourceNotes(result, notTranslated);
  scriptNotes(result);

  // The summary line.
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

// What follows a translation shown: the waiting downloads, the buttons, the live region.
function settle(result, text) {
  const usable = !result.failed && result.size > 0;
  $("download").disabled = $("copy").disabled = !usable;
  $("copy-diagnostics").disabled = $("save-diagnostics").disabled = !usable || result.total === 0;
  markWaiting(false);
  const waiters = state.waiters;
  state.waiters = [];
  if (!result.failed) for (const w of waiters) w(result);
  // The live region speaks when a translation ends: after typing, only when what it says changed.
  const brief = result.failed || result.size === 0 ? text : text.replace(/^[^:]*: /, "");
  if (state.cause !== "typing" || brief !== state.announced) {
    state.announced = brief;
    $("announce").textContent = text;
  }
  state.cause = "typing";
}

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

function note(text, kind = "") {
  const p = el("p", "note " + kind);
  if (Array.isArray(text)) p.append(...text);
  else p.textContent = text;
  return p;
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

function looksBinary(bytes) {
  const end = Math.min(bytes.length, 4096);
  for (let i = 0; i < end; i++) if (bytes[i] === 0) return true;
  return false;
}

// ---- The diagnostics ----------------------------------------------------------------------------
function drawDiagnostics(result) {
  const list = $("diagnostics");
  list.textContent = "";
  const digits = String(Math.max(1, ...result.diagnostics.map((d) => d.line))).length;
  list.style.setProperty("--line-width", digits + 6 + "ch");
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
  list.append(fragment);
  diagnosticList.reset();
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
  $("diagnostics-note").textContent = noteText;
  $("diagnostics-note").hidden = noteText === "";
}

function chooseDiagnostic(index) {
  const d = state.result && state.result.diagnostics[index];
  if (!d || !current()) return;
  diagnosticList.mark(index);
  const place = editors.placeOf(source, d);
  source.dispatch({
    selection: { anchor: place.from, head: place.to },
    effects: editors.EditorView.scrollIntoView(place.from, { y: "center", x: "center" }),
  });
  editors.markLinked(source, place.line, place.line);
  // On a narrow screen the source pane may be out of the window: bring it in.
  const box = $("source-editor").getBoundingClientRect();
  if (box.bottom < 0 || box.top > window.innerHeight) $("source-pane").scrollIntoView({ block: "start" });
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

// ---- Script lines and their source lines --------------------------------------------------------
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

// ---- Opening ------------------------------------------------------------------------------------
// Opens a file's bytes in the source editor. Typed text that it replaces is kept for a button.
function load(name, bytes) {
  clearTimeout(storageTimer);
  keepTyped();
  if (state.typed) state.kept = { text: source.state.doc.toString(), name: state.name };
  state.typed = false;
  state.name = name;
  state.readOnly = bytes.length > editLimit;
  state.cause = "open";
  $("source-name").textContent = name;
  setSource(toText(bytes), state.readOnly);
  state.fileBytes = bytes;
}

function setSource(text, readOnly) {
  source.dispatch({
    changes: { from: 0, to: source.state.doc.length, insert: text },
    selection: { anchor: 0 },
    effects: [editors.EditorView.scrollIntoView(0), ...editors.readOnlyEffects(readOnly)],
    filter: false,
  });
}

function backToTyped() {
  const kept = state.kept || { text: "", name: "untitled.qav" };
  state.kept = null;
  state.typed = true;
  state.readOnly = false;
  state.name = kept.name;
  state.cause = "open";
  $("source-name").textContent = kept.name === "untitled.qav" ? "" : kept.name;
  setSource(kept.text, false);
  source.focus();
}

function readFile(file) {
  return file.arrayBuffer().then((buffer) => new Uint8Array(buffer));
}

// Opens what was chosen or dropped: one file in the editor, several or a folder as maps.
async function openEntries(entries) {
  if (entries.length === 0) return;
  if (entries.length === 1 && !entries[0].inFolder) {
    closeFolder();
    try {
      load(entries[0].path, await readFile(entries[0].file));
    } catch (error) {
      $("summary").textContent = `Unable to read ${entries[0].path}: ${describeError(error)}`;
      $("summary").classList.add("failed");
    }
    return;
  }
  const plan = planMaps(entries);
  if (plan.maps.length === 0) {
    $("summary").textContent = "No .qav map was found in what was opened.";
    $("announce").textContent = $("summary").textContent;
    return;
  }
  await openFolder(plan);
}

// ---- A folder of maps ---------------------------------------------------------------------------
const mapList = rovingList($("maps"), chooseMap);
const outcomeWords = {
  [outcomes.translated]: "translated",
  [outcomes.stopped]: "stopped",
  [outcomes.notOpened]: "not opened",
  [outcomes.collision]: "collision: not written",
  [outcomes.notWritten]: "not written",
};

function summaryWidth() {
  const pre = $("folder-summary");
  const probe = el("span", "", "0000000000");
  pre.append(probe);
  const charWidth = probe.getBoundingClientRect().width / 10 || 8;
  probe.remove();
  return Math.max(40, Math.min(100, Math.floor((pre.clientWidth - 32) / charWidth)));
}

async function openFolder(plan) {
  state.folder = plan;
  $("folder").hidden = false;
  document.body.dataset.folder = "busy";
  document.body.classList.add("with-folder");
  $("folder-count").textContent = "(" + plan.maps.length.toLocaleString("en") + ")";
  $("maps").textContent = "";
  $("folder-summary").textContent = "Translating the maps…";
  $("folder-summary").classList.remove("failed");
  folderButtons(false);
  const files = [`-d ${outputFolder}`, `--report=${reportNames.json}`, `--sarif=${reportNames.sarif}`, ...plan.given.map(shellWord)];
  $("folder-command").textContent = "The same as the command qav2tuz " + files.join(" ") + ", run in the folder that holds them. " +
    "Download all and the report take the files as opened; what you change in the editor goes with Download script.";
  const maps = plan.maps.map((m) => ({ source: m.source, script: m.script, file: m.file, outcome: m.collides ? outcomes.collision : undefined }));
  const reply = await ask({ type: "folder", maps, width: summaryWidth() }, [], (p) => {
    $("folder-summary").textContent = `Translating the maps… ${p.progress.toLocaleString("en")} of ${p.of.toLocaleString("en")}`;
  });
  if (reply.failed) {
    folderFailed(reply.failed);
    plan.outcomes = plan.maps.map(() => ({})); // listed still, not translated, to be opened one by one
    drawMaps(plan);
    return;
  }
  folderButtons(true);
  plan.outcomes = reply.maps;
  drawMaps(plan);
  $("folder-summary").textContent = utf8(reply.summary);
  document.body.dataset.folder = "ready";
  document.body.dataset.folders = String(Number(document.body.dataset.folders || 0) + 1);
  const stopped = reply.maps.filter((m) => m.outcome !== outcomes.translated).length;
  $("announce").textContent = `${plural(plan.maps.length, "map", "maps")} translated, ${stopped} not to the end. The first is open in the editor.`;
  state.announced = null;
  const first = plan.maps.findIndex((m, i) => reply.maps[i].outcome === outcomes.translated || reply.maps[i].outcome === outcomes.stopped);
  await chooseMap(first >= 0 ? first : 0);
}

// A folder whose report or downloads ran into a failure of the translator: said in plain words, and
// its downloads off.
function folderFailed(failed) {
  $("folder-summary").textContent = failureText(failed, "this folder of maps");
  $("folder-summary").classList.add("failed");
  document.body.dataset.folder = "failed";
  $("announce").textContent = $("folder-summary").textContent;
  folderButtons(false);
}

// The folder's downloads, usable once its report is made.
function folderButtons(on) {
  for (const id of ["download-all", "save-json", "save-sarif"]) $(id).disabled = !on;
}

function drawMaps(plan) {
  const list = $("maps");
  list.textContent = "";
  plan.maps.forEach((map, i) => {
    const o = plan.outcomes[i];
    const item = el("li", o.outcome === outcomes.translated ? (o.warnings ? "warning" : "clean") : "error");
    const button = el("button");
    button.type = "button";
    button.tabIndex = -1;
    button.dataset.index = String(i);
    const facts = [outcomeWords[o.outcome] || "not translated"];
    if (o.outcome === outcomes.translated || o.outcome === outcomes.stopped)
      facts.push(plural(o.lineCount, "line", "lines"), plural(o.warnings, "warning", "warnings"));
    if (o.outcome === outcomes.stopped) facts.push("stopped at line " + o.stopLine.toLocaleString("en"));
    button.append(el("span", "map-name", map.source), el("span", "map-facts", facts.join(" · ")));
    item.append(button);
    list.append(item);
  });
  mapList.reset();
}

async function chooseMap(index) {
  const plan = state.folder;
  if (!plan || !plan.maps[index]) return;
  state.chosenMap = index;
  mapList.mark(index);
  const map = plan.maps[index];
  try {
    load(map.source, await readFile(map.file));
  } catch (error) {
    $("summary").textContent = `Unable to read ${map.source}: ${describeError(error)}`;
  }
}

function closeFolder() {
  state.folder = null;
  $("folder").hidden = true;
  document.body.classList.remove("with-folder");
}

let resizeTimer = 0;
window.addEventListener("resize", () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(async () => {
    if (!state.folder || document.body.dataset.folder !== "ready") return;
    const reply = await ask({ type: "summary", width: summaryWidth() });
    if (!reply.failed) $("folder-summary").textContent = utf8(reply.summary);
  }, 200);
});

// ---- Saving and copying -------------------------------------------------------------------------
function save(name, parts, type = "application/octet-stream") {
  const blob = parts instanceof Blob ? parts : new Blob(parts, { type });
  const url = URL.createObjectURL(blob);
  const a = el("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  $("announce").textContent = `Saved ${name} (${formatSize(blob.size)}).`;
}

const baseName = (name) => name.replace(/^.*[/\\]/, "").replace(/\.[^.]*$/, "") || "untitled";
const crlf = () => $("line-ends").value === "crlf";

function downloadScript() {
  if ($("download").disabled) return;
  whenCurrent((result) => save(baseName(result.name) + ".tuz", [crlf() ? withCrLf(result.script) : result.script]));
}

// Copies text that may come later: the clipboard takes a promise of it within the click.
function copyLater(makeText, what) {
  const text = new Promise((resolve) => whenCurrent((result) => resolve(makeText(result))));
  const done = () => ($("announce").textContent = `Copied ${what}.`);
  const failed = (error) => ($("announce").textContent = `Unable to copy ${what}: ${describeError(error)}`);
  if (typeof ClipboardItem === "function") {
    const blob = text.then((t) => new Blob([t], { type: "text/plain" }));
    navigator.clipboard.write([new ClipboardItem({ "text/plain": blob })]).then(done, failed);
  } else {
    text.then((t) => navigator.clipboard.writeText(t)).then(done, failed);
  }
}

function diagnosticsText(result) {
  return ask({ type: "diagnosticsText", name: result.name }).then((reply) => {
    if (reply.failed) throw new Error(failureText(reply.failed, result.name));
    return reply.text;
  });
}

async function folderDownload(type) {
  if (!state.folder || document.body.dataset.folder !== "ready") return;
  const reply = type === "zip" ? await ask({ type: "zip", crlf: crlf() })
    : await ask({ type: "report", kind: type === "json" ? 1 : 2, folder: sarifRoot });
  if (reply.failed) {
    folderFailed(reply.failed);
    return;
  }
  if (type === "zip") save(outputFolder + ".zip", reply.zip);
  else save(reportNames[type], [reply.bytes], type === "json" ? "application/json" : "application/sarif+json");
}

// ---- Local storage: the typed text, up to 1 MiB -------------------------------------------------
const storageNote = $("storage-note").textContent;
function keepTyped() {
  const doc = source.state.doc;
  try {
    if (!state.typed) return;
    if (doc.length > storageLimit) {
      localStorage.removeItem(storageKey);
      $("storage-note").textContent = `Your text is ${formatSize(doc.length)}, over the 1 MiB that this browser keeps: it is not kept, and an earlier text will not come back either. Save the map to keep it.`;
      return;
    }
    localStorage.setItem(storageKey, JSON.stringify({ name: state.name, text: doc.toString() }));
    $("storage-note").textContent = storageNote;
  } catch {
    // Storage refused (full, or off): the text is simply not kept.
  }
}

function restoreTyped() {
  try {
    const kept = JSON.parse(localStorage.getItem(storageKey) || "null");
    if (kept && typeof kept.text === "string" && kept.text.length > 0) {
      state.typed = true;
      state.name = kept.name || "untitled.qav";
      $("source-name").textContent = state.name === "untitled.qav" ? "" : state.name;
      setSource(kept.text, false);
      return true;
    }
  } catch {
    // Nothing kept, or storage is off.
  }
  return false;
}

// ---- Wiring -------------------------------------------------------------------------------------
$("open").addEventListener("click", () => $("file").click());
$("open-folder").addEventListener("click", () => $("folder-input").click());
for (const id of ["file", "folder-input"])
  $(id).addEventListener("change", (event) => {
    const entries = chosenEntries(event.target.files);
    event.target.value = "";
    openEntries(entries);
  });
$("example").addEventListener("click", () => {
  const entries = [["vt220.qav", vt220], ["hp700.qav", hp700]].map(([path, bytes]) => ({ path, file: new File([bytes], path), inFolder: false }));
  openEntries(entries);
});
$("download").addEventListener("click", downloadScript);
$("copy").addEventListener("click", () => copyLater((r) => toText(r.script), "the script"));
$("copy-diagnostics").addEventListener("click", () => copyLater((r) => diagnosticsText(r).then(toText), "the diagnostics"));
$("save-diagnostics").addEventListener("click", () =>
  whenCurrent((r) => diagnosticsText(r).then((bytes) => save(baseName(r.name) + ".diagnostics.txt", [bytes], "text/plain"),
    (error) => ($("announce").textContent = describeError(error)))));
$("download-all").addEventListener("click", () => folderDownload("zip"));
$("save-json").addEventListener("click", () => folderDownload("json"));
$("save-sarif").addEventListener("click", () => folderDownload("sarif"));

document.addEventListener("keydown", (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
  const key = event.key.toLowerCase();
  if (key === "o") $("file").click();
  else if (key === "s" && event.shiftKey) folderDownload("zip");
  else if (key === "s") downloadScript();
  else return;
  event.preventDefault();
});

const overlay = $("drop-overlay");
let dragDepth = 0;
document.addEventListener("dragenter", (event) => {
  event.preventDefault();
  dragDepth++;
  overlay.hidden = false;
});
document.addEventListener("dragleave", () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    overlay.hidden = true;
  }
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", async (event) => {
  event.preventDefault();
  dragDepth = 0;
  overlay.hidden = true;
  if (event.dataTransfer) openEntries(await droppedEntries(event.dataTransfer));
});

// A module of one WebAssembly SIMD instruction: a browser that cannot compile it cannot compile the
// translator, and is told so in place of every translation.
const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
if (typeof WebAssembly === "object" && WebAssembly.validate(simdProbe)) startWorker();
ask({ type: "version" }).then((reply) => {
  if (reply.version) $("version").textContent = `The library qav2tuz ${reply.version}, compiled to WebAssembly.`;
});
if (!restoreTyped()) translate();
