// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The two code editors of the page, CodeMirror 6: the source, editable, and the script, read-only.
// Both number their lines; the source underlines the diagnostics with marks in the gutter, marks
// the text that a Ctrl-Z left untranslated, and keeps every character to the byte mapping of
// bytes.js, drawing each control character as its abbreviation in a box. Lines linked between the
// panes (a script line and the source lines it came from) share a colour band, and the link in
// hand is marked more strongly in both.
import { EditorState, StateEffect, StateField, RangeSetBuilder, Compartment } from "@codemirror/state";
import { EditorView, Decoration, ViewPlugin, WidgetType, MatchDecorator, keymap, lineNumbers, highlightActiveLine,
  highlightActiveLineGutter, drawSelection, placeholder, showPanel } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { search, searchKeymap, openSearchPanel } from "@codemirror/search";
import { lintGutter, lintKeymap, setDiagnostics } from "@codemirror/lint";
import { mapTyped, isMapped, toText, toBytes } from "./bytes.js";

// The nonce that the page's Content-Security-Policy names for the editor's own style elements. A
// static page's nonce is public: it lets in only what carries it, and scripts stay 'self'.
export const styleNonce = "qav2tuz-editor";

// ---- Marks ----------------------------------------------------------------------------------------
// A set of marks that its effect replaces whole, and that moves with the text in between.
export function markSet() {
  const replace = StateEffect.define();
  const field = StateField.define({
    create: () => Decoration.none,
    update(marks, tr) {
      marks = marks.map(tr.changes);
      for (const e of tr.effects) if (e.is(replace)) marks = e.value;
      return marks;
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  return { replace, field };
}

const untranslated = markSet();
const untranslatedMark = Decoration.mark({ class: "cm-untranslated", attributes: { title: "Not translated: after the Ctrl-Z that ended the text" } });

// Marks the text from `from` to its end as not translated; -1 takes the mark away.
export function markUntranslated(view, from) {
  const length = view.state.doc.length;
  const marks = from >= 0 && from < length ? Decoration.set([untranslatedMark.range(from, length)]) : Decoration.none;
  view.dispatch({ effects: untranslated.replace.of(marks) });
}

// ---- Linked lines ---------------------------------------------------------------------------------
// The link in hand, marked strongly: the lines of the cursor's link or of a chosen diagnostic
// (markLinked), or, while the pointer is over a line, that line's link (markPointed), which stands
// in for the other until the pointer leaves the lines or a new link is made.
const setLinked = StateEffect.define();
const setPointed = StateEffect.define();
const linkField = StateField.define({
  create: () => ({ linked: Decoration.none, pointed: null }),
  update(value, tr) {
    let { linked, pointed } = value;
    if (tr.docChanged) {
      linked = linked.map(tr.changes);
      pointed = pointed && pointed.map(tr.changes);
    }
    for (const e of tr.effects) {
      if (e.is(setLinked)) [linked, pointed] = [e.value, null];
      else if (e.is(setPointed)) pointed = e.value;
    }
    return linked === value.linked && pointed === value.pointed ? value : { linked, pointed };
  },
  provide: (f) => EditorView.decorations.from(f, (value) => value.pointed || value.linked),
});
const linkedLine = Decoration.line({ class: "cm-linked" });

function linkedLines(doc, first, last) {
  if (!(first > 0 && first <= doc.lines)) return Decoration.none;
  const builder = new RangeSetBuilder();
  for (let n = first; n <= Math.min(last, doc.lines); n++) builder.add(doc.line(n).from, doc.line(n).from, linkedLine);
  return builder.finish();
}

// Marks lines `first` to `last` (from 1) as linked; 0 takes the mark away.
export function markLinked(view, first, last) {
  view.dispatch({ effects: setLinked.of(linkedLines(view.state.doc, first, last)) });
}

// Marks lines `first` to `last` as the link of the line under the pointer; 0 marks none (a line
// without partners), and null gives the mark back to markLinked's lines.
export function markPointed(view, first, last) {
  view.dispatch({ effects: setPointed.of(first === null ? null : linkedLines(view.state.doc, first, last)) });
}

// Whether `update` made a new link with markLinked.
export const linkMade = (update) => update.transactions.some((tr) => tr.effects.some((e) => e.is(setLinked)));

// ---- Colour bands ----------------------------------------------------------------------------------
// Each line with partners in the other pane wears one of a few bands, so that a statement and its
// lines share a colour and its neighbours differ. `colourOf(line)` answers a band from 0 to
// bandCount - 1, or -1 for none; only the lines in view ask, so a map of any length costs nothing.
export const bandCount = 5;
const setBandsEffect = StateEffect.define();
const bandsField = StateField.define({
  create: () => null,
  update(colourOf, tr) {
    for (const e of tr.effects) if (e.is(setBandsEffect)) colourOf = e.value;
    return colourOf;
  },
});
const bandLines = Array.from({ length: bandCount }, (_, k) => Decoration.line({ class: `cm-band cm-band-${k}` }));
const bandsInView = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = this.draw(view);
  }
  update(update) {
    if (update.viewportChanged || update.docChanged || update.startState.field(bandsField) !== update.state.field(bandsField))
      this.decorations = this.draw(update.view);
  }
  draw(view) {
    const colourOf = view.state.field(bandsField);
    if (!colourOf) return Decoration.none;
    const doc = view.state.doc;
    const builder = new RangeSetBuilder();
    let next = 0;
    for (const { from, to } of view.visibleRanges) {
      for (let pos = Math.max(from, next); pos <= to; pos = next) {
        const line = doc.lineAt(pos);
        const k = colourOf(line.number);
        if (k >= 0) builder.add(line.from, line.from, bandLines[k]);
        next = line.to + 1;
      }
    }
    return builder.finish();
  }
}, { decorations: (plugin) => plugin.decorations });
const bands = [bandsField, bandsInView];

// Bands the lines of `view` by `colourOf` (null: no bands).
export function setBands(view, colourOf) {
  view.dispatch({ effects: setBandsEffect.of(colourOf) });
}

// ---- Notes over a pane: a panel at the editor's top, so that the pane keeps its size -----------
const setNotes = StateEffect.define();
const notesField = StateField.define({
  create: () => [],
  update(notes, tr) {
    for (const e of tr.effects) if (e.is(setNotes)) notes = e.value;
    return notes;
  },
  provide: (f) => showPanel.from(f, (notes) => (notes.length ? notesPanel(notes) : null)),
});
function notesPanel(notes) {
  return () => {
    const dom = document.createElement("div");
    dom.className = "pane-notes";
    for (const note of notes) dom.append(note);
    return { dom, top: true };
  };
}
// Shows the elements `notes` over the editor's text (none: no panel).
export function showNotes(view, notes) {
  view.dispatch({ effects: setNotes.of(notes) });
}

// ---- Typed text within the byte mapping ----------------------------------------------------------
// A character typed or pasted outside the mapping becomes the characters of its UTF-8 bytes, in the
// same transaction, so that one undo takes back both.
const keepToMapping = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged) return tr;
  const fixes = [];
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    const text = inserted.toString();
    if (!isMapped(text)) fixes.push({ from: fromB, to: toB, insert: mapTyped(text) });
  });
  return fixes.length ? [tr, { changes: fixes, sequential: true }] : tr;
});

// ---- Control characters ---------------------------------------------------------------------------
// Fonts draw the pictures that bytes.js gives the control characters (␀ ␍ ␚) a few pixels high, so
// each is drawn instead as its abbreviation in a box at the text's height, named in full for the
// pointer and for screen readers; the character in the text stays what it is. A carriage return
// before a line feed (a CR LF line end) is drawn quietly, without the box, at the end of every
// line of a Windows map; any other carriage return keeps its box, so a lone one stands out.
// Tab and line feed are themselves in the text and are not drawn.
const controlNames = [
  ["NUL", "null"], ["SOH", "start of heading"], ["STX", "start of text"], ["ETX", "end of text"],
  ["EOT", "end of transmission"], ["ENQ", "enquiry"], ["ACK", "acknowledge"], ["BEL", "bell"],
  ["BS", "backspace"], ["HT", "tab"], ["LF", "line feed"], ["VT", "vertical tab"],
  ["FF", "form feed"], ["CR", "carriage return"], ["SO", "shift out"], ["SI", "shift in"],
  ["DLE", "data link escape"], ["DC1", "device control 1"], ["DC2", "device control 2"], ["DC3", "device control 3"],
  ["DC4", "device control 4"], ["NAK", "negative acknowledge"], ["SYN", "synchronous idle"], ["ETB", "end of transmission block"],
  ["CAN", "cancel"], ["EM", "end of medium"], ["SUB", "Ctrl-Z (substitute)"], ["ESC", "escape"],
  ["FS", "file separator"], ["GS", "group separator"], ["RS", "record separator"], ["US", "unit separator"],
];
const controlName = (byte) => (byte === 0x7f ? ["DEL", "delete"] : controlNames[byte]);

class ControlCharacter extends WidgetType {
  constructor(byte, lineEnd) {
    super();
    this.byte = byte;
    this.lineEnd = lineEnd;
  }
  eq(other) {
    return other.byte === this.byte && other.lineEnd === this.lineEnd;
  }
  // The box shows the abbreviation (page.css draws it from data-abbreviation); the span's text is
  // the character itself, as the line's text holds it.
  toDOM() {
    const [abbreviation, name] = controlName(this.byte);
    const span = document.createElement("span");
    span.className = this.lineEnd ? "cm-control cm-control-line-end" : "cm-control";
    span.dataset.abbreviation = abbreviation;
    const label = `${name}, byte ${this.byte}${this.lineEnd ? ", with the line feed after it a CR LF line end" : ""}`;
    span.title = label;
    span.setAttribute("role", "img");
    span.setAttribute("aria-label", label);
    span.textContent = toText(Uint8Array.of(this.byte));
    return span;
  }
  ignoreEvent() {
    return false;
  }
}

const controlBytes = Uint8Array.from({ length: 33 }, (_, i) => (i === 32 ? 0x7f : i)).filter((b) => b !== 0x09 && b !== 0x0a);
const controlMarks = new Map();
const controlMark = (byte, lineEnd) => {
  const key = byte * 2 + (lineEnd ? 1 : 0);
  if (!controlMarks.has(key)) controlMarks.set(key, Decoration.replace({ widget: new ControlCharacter(byte, lineEnd) }));
  return controlMarks.get(key);
};
// Without a boundary, a change re-reads its whole lines, so a carriage return hears of a line feed
// typed or deleted after it.
const controlPictures = new MatchDecorator({
  regexp: new RegExp(`[${toText(controlBytes)}]`, "g"),
  decoration: (match, view, pos) => {
    const byte = toBytes(match[0])[0];
    const doc = view.state.doc;
    return controlMark(byte, byte === 0x0d && pos + 1 === doc.lineAt(pos).to && pos + 1 < doc.length);
  },
});
const controlCharacters = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = controlPictures.createDeco(view);
  }
  update(update) {
    this.decorations = controlPictures.updateDeco(update, this.decorations);
  }
}, { decorations: (plugin) => plugin.decorations });

const common = (label) => [
  lineNumbers(),
  highlightActiveLineGutter(),
  highlightActiveLine(),
  drawSelection(),
  search({ top: true }),
  EditorState.lineSeparator.of("\n"),
  EditorState.tabSize.of(8),
  EditorView.cspNonce.of(styleNonce),
  EditorView.contentAttributes.of({ "aria-label": label, tabindex: "0", spellcheck: "false", autocorrect: "off", autocapitalize: "off" }),
  controlCharacters,
  bands,
  linkField,
  notesField,
];

// Whether the source may be edited: a file too large to edit is only shown.
const editable = new Compartment();
export function readOnlyEffects(readOnly) {
  return [editable.reconfigure(EditorState.readOnly.of(readOnly))];
}

// The source editor; `onUpdate(update)` hears of every change.
export function sourceEditor(parent, onUpdate) {
  return new EditorView({
    parent,
    state: EditorState.create({
      extensions: [
        common("QAV source"),
        history(),
        editable.of(EditorState.readOnly.of(false)),
        lintGutter(),
        untranslated.field,
        keepToMapping,
        placeholder("Type a QAV map here, such as: alt F1 = HELP-SCREEN"),
        // F8 and Shift+F8 are the page's: they go through every diagnostic, not only those in view.
        keymap.of([...lintKeymap.filter((k) => k.key !== "F8"), ...searchKeymap, ...historyKeymap, ...defaultKeymap]),
        EditorView.updateListener.of(onUpdate),
      ],
    }),
  });
}

// What the script pane says while it is empty.
const scriptPlaceholder = new Compartment();
export function scriptPlaceholderEffects(text) {
  return [scriptPlaceholder.reconfigure(placeholder(text))];
}

// The script editor: read-only, its cursor free to move through the lines.
export function scriptEditor(parent, onUpdate) {
  return new EditorView({
    parent,
    state: EditorState.create({
      extensions: [
        common("TUZ script"),
        EditorState.readOnly.of(true),
        EditorView.contentAttributes.of({ "aria-readonly": "true" }),
        scriptPlaceholder.of(placeholder("The TUZ script appears here.")),
        keymap.of([...searchKeymap, ...defaultKeymap]),
        EditorView.updateListener.of(onUpdate),
      ],
    }),
  });
}

// ---- Large changes to an editor out of the window ------------------------------------------------
// CodeMirror draws the lines around those in view, but it chooses them afresh only while the editor
// is in the window. Out of it (on a narrow screen the page scrolls and the panes stand one under
// another, so a pane may be scrolled away) the lines drawn are those drawn before, as each change
// moves them, and a change that replaces the last of them, as a whole new text does, takes in all
// it inserts: a large map opened there was drawn whole, each of its 300,000 lines put in the page
// and measured, for half a minute. So before a change that inserts many lines into an editor out of
// the window, its view is made anew from its own state (the state, history and all, stays as it
// is); a new view draws a window's lines from the top until it is back in the window.
const drawnLines = 1000; // lines inserted beyond which an editor out of the window is made anew

// Dispatches `change`, a transaction's description, to `view`, which then draws about a window's
// lines however large.
export function dispatchChange(view, change) {
  if (view.inView) return view.dispatch(change);
  const tr = view.state.update(change);
  let lines = 0;
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => (lines += inserted.lines));
  if (lines > drawnLines) view.setState(view.state);
  view.dispatch(tr);
}

// The diagnostics as underlines: each {severity, positionLine, positionColumn, positionLength,
// line, message text}; a diagnostic without a position marks its printed line.
export function showDiagnostics(view, diagnostics) {
  const marks = [];
  for (const d of diagnostics) {
    if ((d.positionLine > 0 ? d.positionLine : d.line) < 1) continue;
    const place = placeOf(view, d);
    const to = d.positionLine > 0 ? place.to : view.state.doc.line(place.line).to;
    marks.push({ from: place.from, to, severity: d.severity, message: d.text });
  }
  marks.sort((a, b) => a.from - b.from);
  view.dispatch(setDiagnostics(view.state, marks));
}

// Where a diagnostic stands in the source: {from, to} of its token, or its line.
export function placeOf(view, d) {
  const doc = view.state.doc;
  const lineNumber = Math.min(Math.max(d.positionLine > 0 ? d.positionLine : d.line, 1), doc.lines);
  const line = doc.line(lineNumber);
  if (d.positionLine <= 0) return { from: line.from, to: line.from, line: lineNumber };
  const from = Math.min(line.from + d.positionColumn - 1, line.to);
  return { from, to: Math.min(from + d.positionLength, line.to), line: lineNumber };
}

export { EditorView, openSearchPanel };
