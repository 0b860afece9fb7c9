// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The colours of the two panes, from the library. The worker describes the source lines in view as
// a translation reads them (the same reader and parsers, with the function table in force at the
// first of them), and each token is drawn by what it is to the translator: a comment, a keyword, a
// shift state, a key name or code, a function, a string, a character code, or a name that the
// table in force does not know. A script line in view takes the colours of its source lines'
// tokens, each found where its translation stands in the line; what is left of the line (KEYMAP,
// TO) is the form's own words. The page knows no rule of either language: what a token is, and
// whether a name is known, is the library's answer.
import { StateEffect } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { tags } from "@lezer/highlight";
import { source, script, onSourceUpdate, onScriptUpdate } from "./panes.js";
import { ask } from "./client.js";
import { state, current } from "./versions.js";
import { toBytes } from "./bytes.js";
import { markSet } from "./editor.js";

// Each role's tag; the colours are the page's (page.css), one set for light, dark and forced colours.
const roleTags = {
  comment: tags.comment,
  keyword: tags.keyword,
  equals: tags.operator,
  shiftState: tags.modifier,
  keyName: tags.labelName,
  keyCode: tags.number,
  function: tags.function(tags.variableName),
  string: tags.string,
  characterCode: tags.character,
  unknown: tags.invalid,
  other: tags.meta,
};
const colourOf = (tag) => `var(--syntax-${Object.keys(roleTags).find((role) => roleTags[role] === tag)})`;
const style = HighlightStyle.define(Object.values(roleTags).map((tag) => ({ tag, color: colourOf(tag) })));

// The class of a token: its tag's, and the page's own by role; a name that the tables know and TUZ
// has no counterpart for is drawn apart from one that becomes something.
function classOf(token) {
  const nothing = token.translation === "" ? " qav-nothing" : "";
  return `${style.style([roleTags[token.role]])} qav-${token.role}${nothing}`;
}

// ---- The tokens of the source lines, as the worker describes them ------------------------------
// For the translation shown and the text as it stands: each described line's tokens, by line.
let described = { result: null, generation: -1, lines: new Map() };
let generation = 0; // the source's changes so far: a description of an older text is not used
const mostLines = 400; // described in one request: more than a tall pane shows

function linesOf(view) {
  const doc = view.state.doc;
  return view.visibleRanges.map(({ from, to }) => [doc.lineAt(from).number, doc.lineAt(to).number]);
}

// The source lines that the panes show, for the script pane its lines' source lines.
function wanted() {
  const result = state.result;
  const ranges = linesOf(source);
  if (result.firstLines && result.firstLines.length > 0)
    for (const [from, to] of linesOf(script)) {
      const first = result.firstLines[Math.min(from, result.firstLines.length) - 1];
      const last = result.lastLines[Math.min(to, result.lastLines.length) - 1];
      if (first > 0 && last >= first) ranges.push([first, last]);
    }
  return ranges;
}

// The first range of lines not yet described, at most mostLines long, or null.
function missing() {
  for (const [from, to] of wanted()) {
    let n = from;
    while (n <= to && described.lines.has(n)) n++;
    if (n <= to) {
      let end = n;
      while (end < to && end - n + 1 < mostLines && !described.lines.has(end + 1)) end++;
      return [n, end];
    }
  }
  return null;
}

let busy = false;
let again = false;
async function describe() {
  if (busy) return void (again = true);
  const result = state.result;
  if (!result || result.failed || !current()) return;
  if (described.result !== result || described.generation !== generation)
    described = { result, generation, lines: new Map() };
  const range = missing();
  if (range === null) return draw();
  busy = true;
  const doc = source.state.doc;
  const [from, to] = range;
  const bytes = toBytes(doc.sliceString(doc.line(from).from, doc.line(to).to));
  const table = result.hpFrom > 0 && from >= result.hpFrom ? "HP" : "VT";
  const asked = described;
  const reply = await ask({ type: "describe", bytes, table }, [bytes.buffer]);
  busy = false;
  if (!reply.failed && asked === described && asked.result === state.result && asked.generation === generation) {
    for (let n = from; n <= to; n++) described.lines.set(n, []);
    for (const token of reply.tokens) {
      token.line += from - 1;
      described.lines.get(token.line).push(token);
    }
    again = true; // the rest of the view, or the drawing
  }
  if (again) {
    again = false;
    setTimeout(describe, 0);
  }
}

// The token of the source at `pos`, or null; `{line, tokens}` of its line when it has none.
export function tokenAt(pos) {
  const line = source.state.doc.lineAt(pos);
  const tokens = described.lines.get(line.number);
  if (!tokens || described.generation !== generation) return null;
  const column = pos - line.from + 1;
  const token = tokens.find((t) => column >= t.column && column <= t.column + Math.max(t.length, 1) - 1);
  return { token: token || null, line: line.number, tokens };
}

// The text of a source token.
export function textOf(token) {
  const line = source.state.doc.line(token.line);
  return source.state.doc.sliceString(line.from + token.column - 1, Math.min(line.from + token.column - 1 + token.length, line.to));
}

// ---- Drawing --------------------------------------------------------------------------------------
const marks = markSet();

function sourceMarks() {
  const doc = source.state.doc;
  const ranges = [];
  for (const [from, to] of linesOf(source))
    for (let n = from; n <= to; n++) {
      const line = doc.line(n);
      for (const t of described.lines.get(n) || []) {
        const start = line.from + t.column - 1;
        const end = Math.min(start + t.length, line.to);
        if (end > start) ranges.push(Decoration.mark({ class: classOf(t), token: t }).range(start, end));
      }
    }
  return Decoration.set(ranges, true);
}

// What a token is written as in the script: its translation, with a key or character code's number
// between its parts; a string and a kept comment as they stand; null for what leaves no text.
function writtenAs(token) {
  if (token.role === "keyCode" || token.role === "characterCode") return token.translation + textOf(token) + token.after;
  if (token.role === "string" || token.role === "comment") return textOf(token);
  return token.translation || null;
}

function scriptMarks() {
  const result = state.result;
  const doc = script.state.doc;
  const ranges = [];
  if (!result.firstLines) return Decoration.none;
  const form = { role: "keyword", translation: null };
  for (const [from, to] of linesOf(script))
    for (let n = from; n <= Math.min(to, result.firstLines.length); n++) {
      const line = doc.line(n);
      const text = line.text;
      let at = 0;
      const taken = [];
      for (let s = result.firstLines[n - 1]; s <= result.lastLines[n - 1]; s++)
        for (const t of described.lines.get(s) || []) {
          const written = writtenAs(t);
          if (!written) continue;
          const found = text.indexOf(written, at);
          if (found < 0) continue;
          taken.push([found, found + written.length, t]);
          at = found + written.length;
        }
      // What no token wrote is the form's own: KEYMAP, TO, SET's words as TUZ writes them.
      let end = 0;
      for (const [start, stop, t] of [...taken, [text.length, text.length, null]]) {
        for (const word of text.slice(end, start).matchAll(/\S+/g))
          ranges.push(Decoration.mark({ class: classOf(form) }).range(line.from + end + word.index, line.from + end + word.index + word[0].length));
        if (t) ranges.push(Decoration.mark({ class: classOf(t), token: t }).range(line.from + start, line.from + stop));
        end = stop;
      }
    }
  return Decoration.set(ranges, true);
}

function draw() {
  const result = state.result;
  if (!result || result.failed || described.result !== result || described.generation !== generation) return;
  source.dispatch({ effects: marks.replace.of(sourceMarks()) });
  script.dispatch({ effects: marks.replace.of(scriptMarks()) });
}

// The token that a script mark at `pos` came from, or null.
export function scriptTokenAt(pos) {
  let found = null;
  script.state.field(marks.field).between(pos, pos + 1, (from, to, value) => {
    if (value.spec.token && pos >= from && pos < to) found = value.spec.token;
  });
  return found;
}

// ---- Starting -------------------------------------------------------------------------------------
let timer = 0;
const soon = () => {
  clearTimeout(timer);
  timer = setTimeout(describe, 40);
};

// Puts the colours into both panes; from then on a new translation, a change of the text or of
// the lines in view colours the panes again.
export function start() {
  for (const view of [source, script]) view.dispatch({ effects: StateEffect.appendConfig.of([marks.field, syntaxHighlighting(style)]) });
  onSourceUpdate((update) => {
    if (update.docChanged) generation++;
    if (update.docChanged || update.viewportChanged) soon();
  });
  onScriptUpdate((update) => {
    if (update.docChanged || update.viewportChanged) soon();
  });
}

// A translation was shown: its lines are described afresh (the table in force may have moved).
export const shown = () => soon();
