// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Hints over the names of both panes: what a QAV key, shift state or function becomes in TUZ in
// the table in force at its line, that it is known and becomes nothing, or the diagnostic that
// left its line out; shown while the pointer rests on a name, or with Ctrl+I (⌘I) at the cursor,
// and said through the live region then. Every fact comes from the library: the token's
// description (highlight.js), and for a hint the worker's lookups of the word in each table and of
// the diagnostic's code. The page holds no copy of the tables.
import { StateEffect, StateField, Prec } from "@codemirror/state";
import { EditorView, hoverTooltip, showTooltip, keymap } from "@codemirror/view";
import { source, script } from "./panes.js";
import { ask } from "./client.js";
import { tokenAt, scriptTokenAt, textOf } from "./highlight.js";
import { toBytes } from "./bytes.js";
import { el, announce } from "./dom.js";

const roleNames = {
  comment: "Comment",
  keyword: "Keyword",
  equals: "Equals sign",
  shiftState: "Shift state",
  keyName: "Key",
  keyCode: "Scan code",
  function: "Function",
  string: "Quoted string",
  characterCode: "Character code",
  unknown: "Unknown name",
  other: "Word",
};

// The hint's lines for `token` (a source token), from the worker's answers about its word.
async function linesFor(token) {
  const word = textOf(token);
  const reply = await ask({ type: "lookup", word: toBytes(word), code: token.code });
  if (reply.failed) return null;
  const lines = [`${roleNames[token.role]} ${word}`];
  if (token.role === "keyCode" || token.role === "characterCode") lines.push(`Becomes ${token.translation}${word}${token.after} in TUZ.`);
  else if (token.translation === "") lines.push("Known, but TUZ has no counterpart: it becomes nothing.");
  else if (token.translation) lines.push(`Becomes ${token.translation} in TUZ.`);
  else if (token.role === "string") lines.push("Becomes itself in TUZ.");
  const about = reply.about ? reply.about.identifier : "";
  if (token.role === "function" || about === "function-not-recognized")
    lines.push(`Looked up in the ${token.table} function table, in force at this line.`);
  if (token.role === "unknown") {
    const other = token.table === "VT" ? "HP" : "VT";
    const elsewhere = reply.as["function" + other];
    if (elsewhere !== null) lines.push(`The ${other} function table knows it${elsewhere ? `, as ${elsewhere}` : ", with no counterpart in TUZ"}.`);
    if (reply.as.keyName !== null && about === "function-not-recognized") lines.push(`It is a key name${reply.as.keyName ? ` (${reply.as.keyName})` : ""}, not a function.`);
    if (reply.as["function" + token.table] !== null && about === "key-not-recognized") lines.push("It is a function, not a key.");
  }
  if (reply.about) lines.push(`${reply.about.identifier}: ${reply.about.description}` + (reply.about.skipsLine ? " This line is left out of the script." : ""));
  return lines;
}

// The hint for the text after the token that left its line out: it was not read.
async function notReadLines(place) {
  const last = place.tokens[place.tokens.length - 1];
  if (!last || !last.code) return null;
  const reply = await ask({ type: "lookup", word: new Uint8Array(0), code: last.code });
  if (reply.failed || !reply.about || !reply.about.skipsLine) return null;
  return [`Not read: the line was left out at ${textOf(last)} (${reply.about.identifier}).`];
}

function hintBox(lines) {
  const box = el("div", "qav-hint");
  box.setAttribute("role", "tooltip");
  lines.forEach((line, i) => box.append(el(i === 0 ? "strong" : "p", "", line)));
  return box;
}

// The hint at `pos` of `view`: {pos, end, lines}, or null.
async function hintAt(view, pos) {
  if (view === script) {
    const token = scriptTokenAt(pos);
    if (!token) return null;
    const lines = await linesFor(token);
    return lines && { pos, end: pos, lines: [...lines, `From source line ${token.line.toLocaleString("en")}.`] };
  }
  const place = tokenAt(pos);
  if (!place) return null;
  const line = view.state.doc.line(place.line);
  if (place.token) {
    const lines = await linesFor(place.token);
    const from = line.from + place.token.column - 1;
    return lines && { pos: from, end: from + place.token.length, lines };
  }
  const last = place.tokens[place.tokens.length - 1];
  if (last && pos >= line.from + last.column - 1 + last.length && pos < line.to) {
    const lines = await notReadLines(place);
    return lines && { pos, end: pos, lines };
  }
  return null;
}

const tooltipOf = (hint, above = false) => ({ pos: hint.pos, end: hint.end, above, create: () => ({ dom: hintBox(hint.lines) }) });

// The hint that Ctrl+I opened, until the selection or the text changes, or Escape.
const setShown = StateEffect.define();
const shownHint = StateField.define({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setShown)) return e.value;
    return tr.docChanged || tr.selection ? null : value;
  },
  provide: (f) => showTooltip.from(f),
});

function keyHint(view) {
  const pos = view.state.selection.main.head;
  hintAt(view, pos).then((hint) => {
    if (view.state.selection.main.head !== pos) return;
    const lines = hint ? hint.lines : ["No hint here: put the cursor on a key, shift state or function."];
    view.dispatch({ effects: setShown.of(tooltipOf(hint || { pos, end: pos, lines })) });
    announce(lines.join(" "));
  });
  return true;
}

const closeHint = (view) => {
  if (!view.state.field(shownHint)) return false;
  view.dispatch({ effects: setShown.of(null) });
  return true;
};

// Puts the hints into both panes.
export function start() {
  for (const view of [source, script])
    view.dispatch({
      effects: StateEffect.appendConfig.of([
        shownHint,
        hoverTooltip((v, pos) => hintAt(v, pos).then((hint) => hint && tooltipOf(hint, true)), { hoverTime: 350 }),
        Prec.highest(keymap.of([{ key: "Mod-i", run: keyHint }, { key: "Escape", run: closeHint }])),
        EditorView.contentAttributes.of({ "aria-keyshortcuts": "Control+I" }),
      ]),
    });
}
