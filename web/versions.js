// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The source's versions, and what acts on the newest. Every intent of the user's (a keystroke, a
// file or folder opened or dropped, a map chosen, the example, the text typed before) makes a new
// version at once, in the event's own handler, before anything is read or waited for: from that
// moment what is shown is out of date. The editor holds the source of a version once its bytes
// are there (at once for a keystroke), and only then is it translated; a translation of an older
// version is never shown. Download script, Copy script and Ctrl+S act on the translation of the
// newest version, waiting for it, and the downloads and the clipboard take the bytes as the
// command writes them.
import { Annotation } from "@codemirror/state";
import { source, onSourceUpdate } from "./panes.js";
import { ask } from "./client.js";
import { $, el, announce } from "./dom.js";
import { putBytes, toPlainText, withCrLf, formatSize, describeError, docOf, finished, inSlices, pause } from "./bytes.js";
import * as editors from "./editor.js";
import { keepTyped } from "./storage.js";

export const listLimit = 1000; // diagnostics listed with a translation; the rest are counted
const typingPause = 150; // ms after the last keystroke before the source is translated again
export const editLimit = 16 * 1024 * 1024; // a larger file is shown whole and searchable, not edited
export const untitled = "untitled.qav";

export const state = {
  version: 0, // the newest version of the source
  placed: 0, // the version whose source the editor holds
  name: untitled, // the source name in the diagnostics and the downloads
  fileBytes: null, // the bytes of a file as opened, while its text is unchanged
  typed: false, // whether the text was typed (kept in local storage)
  readOnly: false, // whether the text is a file too large to edit
  kept: null, // typed text that an opened file replaced: {text, name}, text a string or a Text
  result: null, // the translation shown, of version result.version
  busy: false, // a translation is in the worker
  waiters: [], // what waits for the translation of the newest version
  cause: "open", // what made the newest version: "open" or "typing"
};

// What the page does when a version is made (`stale(size)`, the new source's bytes when known),
// while something waits for a translation (`waiting(on)`), and with a translation: its script made
// ready for the pane a slice at a time (`prepare(script, wanted)`, null once not wanted), then
// shown (`show(result)`); the view tells.
let hooks = { stale() {}, waiting() {}, prepare: async () => null, show() {} };
export const connect = (h) => (hooks = h);

export const current = () => state.result !== null && state.result.version === state.version;
export const newest = (version) => version === state.version;

// A new version of the source, made by an intent: answers its number.
export function intent(cause, size) {
  state.version++;
  state.cause = cause;
  hooks.stale(size);
  return state.version;
}

// ---- The editor's text ----------------------------------------------------------------------------
// A change that puts a version's source in the editor; every other change is the user's.
const placing = Annotation.define();

let typingTimer = 0;
let storageTimer = 0;
onSourceUpdate((update) => {
  if (!update.docChanged || update.transactions.some((tr) => tr.annotation(placing))) return;
  const typed = update.transactions.some((tr) => tr.isUserEvent("input") || tr.isUserEvent("delete") ||
    tr.isUserEvent("undo") || tr.isUserEvent("redo") || tr.isUserEvent("move"));
  const version = intent(typed ? "typing" : "open", update.state.doc.length);
  state.fileBytes = null;
  if (typed) {
    state.typed = true;
    clearTimeout(storageTimer);
    storageTimer = setTimeout(keepText, 400);
  }
  placed(version, typed);
});

function keepText() {
  if (state.typed) keepTyped(state.name, source.state.doc);
}

// The editor holds the source of `version`: it is translated after the typing pause, or at once.
function placed(version, pause) {
  state.placed = version;
  clearTimeout(typingTimer);
  typingTimer = setTimeout(translate, pause ? typingPause : 0);
}

// `doc` is a string or a CodeMirror Text; a Text made beforehand makes the change itself cheap.
function setText(doc, readOnly) {
  editors.dispatchChange(source, {
    changes: { from: 0, to: source.state.doc.length, insert: doc },
    selection: { anchor: 0 },
    effects: [editors.EditorView.scrollIntoView(0), ...editors.readOnlyEffects(readOnly)],
    annotations: placing.of(true),
    filter: false,
  });
}

// Puts the source of `version`, named `name`, in the editor, unless a newer version was made
// meanwhile: a file's bytes (`bytes`, with their document `doc` when it was made already), or
// typed text (`text`, a string or a Text). Typed text that a file replaces is kept for a button.
// Answers whether it did.
export function place(version, name, { bytes = null, doc = null, text = null }) {
  if (!newest(version)) return false;
  if (bytes !== null) {
    clearTimeout(storageTimer);
    keepText();
    if (state.typed) state.kept = { text: source.state.doc, name: state.name };
    state.typed = false;
  } else {
    state.typed = true;
  }
  state.name = name;
  $("source-name").textContent = name === untitled ? "" : name;
  state.readOnly = bytes !== null && bytes.length > editLimit;
  setText(doc ?? (bytes !== null ? finished(docOf(bytes)) : text), state.readOnly);
  state.fileBytes = bytes;
  placed(version, false);
  return true;
}

// Nothing new came with `version` (nothing was found to open): the editor's source is its source.
export function unchanged(version) {
  if (newest(version)) placed(version, false);
}

// Reads `file` and puts it in the editor as the source of `version`, named `name`, unless a newer
// version was made while it was read or made text, which a slice at a time leaves the page
// responsive and stops at the first pause after a newer version. A file that cannot be read is
// the version's result.
export async function openFile(version, name, file) {
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    if (newest(version)) hooks.show({ version, name, size: 0, failed: "unreadable", said: `Unable to read ${name}: ${describeError(error)}` });
    return;
  }
  if (!newest(version)) return;
  const doc = await inSlices(docOf(bytes), () => newest(version));
  if (doc !== null) place(version, name, { bytes, doc });
}

// The text typed before a file replaced it, as a new version.
export function backToTyped() {
  const kept = state.kept || { text: "", name: untitled };
  const version = intent("open", kept.text.length);
  state.kept = null;
  place(version, kept.name, { text: kept.text });
  source.focus();
}

// The source's bytes, and a copy of them to hand to the worker, a slice at a time: {bytes, copy}.
const copySlice = 4 << 20; // bytes made or copied in one slice
function* sourceBytes() {
  let bytes = state.fileBytes;
  if (bytes === null) {
    const doc = source.state.doc;
    bytes = new Uint8Array(doc.length);
    let at = 0;
    for (const iter = doc.iter(); !iter.next().done; ) {
      const before = at;
      at = putBytes(iter.value, bytes, at);
      if (Math.floor(at / copySlice) > Math.floor(before / copySlice)) yield;
    }
  }
  const copy = new Uint8Array(bytes.length);
  for (let start = 0; start < bytes.length; start += copySlice) {
    if (start > 0) yield;
    copy.set(bytes.subarray(start, start + copySlice), start);
  }
  return { bytes, copy };
}

// ---- Translating ------------------------------------------------------------------------------------
// The newest version, once the editor holds it; one translation at a time, and the newest next.
export async function translate() {
  clearTimeout(typingTimer);
  if (state.busy || state.placed !== state.version) return;
  state.busy = true;
  document.body.dataset.state = "busy";
  const version = state.version;
  const name = state.name;
  const made = await inSlices(sourceBytes(), () => newest(version));
  let reply = null;
  if (made !== null) {
    const { bytes, copy } = made;
    reply = await ask({ type: "translate", name, bytes: copy, keep: listLimit }, [copy.buffer]);
    if (newest(version) && reply.script) reply.scriptChange = await hooks.prepare(reply.script, () => newest(version));
    reply = { ...reply, version, name, size: bytes.length, bytes };
  }
  state.busy = false;
  if (newest(version)) hooks.show(reply);
  if (!newest(version) && state.placed === state.version) translate();
  else document.body.dataset.state = "ready";
}

// Runs `then(result)` with the translation of the newest version: at once when it is shown, else
// when it comes.
export function whenCurrent(then) {
  if (current() && !state.busy) return then(state.result);
  state.waiters.push(then);
  hooks.waiting(true);
  translate();
}

// The translation of the newest version is shown: what waited for it runs.
export function settled(result) {
  hooks.waiting(false);
  const waiters = state.waiters;
  state.waiters = [];
  for (const w of waiters) w(result);
}

// ---- Saving and copying ---------------------------------------------------------------------------
export function save(name, parts, type = "application/octet-stream") {
  const blob = parts instanceof Blob ? parts : new Blob(parts, { type });
  const url = URL.createObjectURL(blob);
  const a = el("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  announce(`Saved ${name} (${formatSize(blob.size)}).`);
}

export const baseName = (name) => name.replace(/^.*[/\\]/, "").replace(/\.[^.]*$/, "") || "untitled";
export const crlf = () => $("line-ends").value === "crlf";

// Says, where the summary stands, why there is nothing to `verb` (the result failed, or the
// source is empty); answers whether it said so.
function nothingTo(verb, result) {
  let said = null;
  if (result.failed) said = `Nothing to ${verb}: ${$("summary").textContent}`;
  else if (result.size === 0) said = `Nothing to ${verb}: the source is empty. Open a .qav map or a folder of maps, drop them on the page, type a map in the source pane, or try an example.`;
  if (said === null) return false;
  $("summary").textContent = said;
  announce(said);
  return true;
}

// The script as Download saves it, with the line ends chosen.
const scriptFile = (result) => (crlf() ? withCrLf(result.script) : result.script);

// The same as a Blob, made a few MiB at a time, each piece joined to the pieces before it, so that
// a script of tens of MiB holds the page's thread for no long task. The line ends are those chosen
// when the download was asked for.
async function scriptBlob(result) {
  const withCr = crlf();
  const piece = 4 * 1024 * 1024;
  let blob = new Blob([]);
  for (let at = 0; at < result.script.length; at += piece) {
    if (at > 0) await pause();
    const bytes = result.script.subarray(at, at + piece);
    blob = new Blob([blob, withCr ? withCrLf(bytes) : bytes], { type: "application/octet-stream" });
  }
  return blob;
}

// Presses while a download waits for its translation make that one download, not one each.
let downloadWaiting = false;
export function downloadScript() {
  if (downloadWaiting) return;
  downloadWaiting = true;
  whenCurrent((result) => {
    if (nothingTo("download", result)) {
      downloadWaiting = false;
      return;
    }
    scriptBlob(result).then((blob) => save(baseName(result.name) + ".tuz", blob)).finally(() => (downloadWaiting = false));
  });
}

// Copies text that may come later: the clipboard takes a promise of it within the click.
// `makeText(result)` answers the text or its promise, or throws; `failed(error)` hears why not.
export function copyLater(makeText, what, failed = (error) => announce(`Unable to copy ${what}: ${describeError(error)}`)) {
  let why = null; // "said" when the page said why already, else what went wrong
  const text = new Promise((resolve, reject) => whenCurrent((result) => {
    if (nothingTo("copy", result)) {
      why = "said";
      reject(new Error("nothing to copy"));
    } else {
      Promise.resolve().then(() => makeText(result)).then(resolve, (error) => reject((why = error)));
    }
  }));
  const done = () => announce(`Copied ${what}.`);
  const refused = (error) => why === "said" || failed(why || error);
  if (typeof ClipboardItem === "function") {
    const blob = text.then((t) => new Blob([t], { type: "text/plain" }));
    blob.catch(() => {}); // a refusal before the clipboard asks for the text is the write's to hear
    navigator.clipboard.write([new ClipboardItem({ "text/plain": blob })]).then(done, refused);
  } else {
    text.then((t) => navigator.clipboard.writeText(t)).then(done, refused);
  }
}

// Copies the script as Download saves it, each byte the character the page shows for it, the
// control characters (CR among them) as themselves.
export const copyScript = () => copyLater((result) => toPlainText(scriptFile(result)), "the script");
