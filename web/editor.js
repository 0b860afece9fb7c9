// The two code editors of the page, CodeMirror 6: the source, editable, and the script, read-only.
// Both number their lines; the source underlines the diagnostics with marks in the gutter, marks
// the text that a Ctrl-Z left untranslated, and keeps every character to the byte mapping of
// bytes.js. Lines linked between the panes (a script line and the source lines it came from) are
// marked in both.
import { EditorState, StateEffect, StateField, RangeSetBuilder, Compartment } from "@codemirror/state";
import { EditorView, Decoration, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  drawSelection, placeholder, showPanel } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { search, searchKeymap, openSearchPanel } from "@codemirror/search";
import { lintGutter, lintKeymap, setDiagnostics } from "@codemirror/lint";
import { mapTyped, isMapped } from "./bytes.js";

// The nonce that the page's Content-Security-Policy names for the editor's own style elements. A
// static page's nonce is public: it lets in only what carries it, and scripts stay 'self'.
export const styleNonce = "qav2tuz-editor";

// ---- Marks ----------------------------------------------------------------------------------------
// A set of marks that its effect replaces whole, and that moves with the text in between.
function markSet() {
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

const linked = markSet();
const linkedLine = Decoration.line({ class: "cm-linked" });

// Marks lines `first` to `last` (from 1) as linked; 0 takes the mark away.
export function markLinked(view, first, last) {
  let marks = Decoration.none;
  const doc = view.state.doc;
  if (first > 0 && first <= doc.lines) {
    const builder = new RangeSetBuilder();
    for (let n = first; n <= Math.min(last, doc.lines); n++) builder.add(doc.line(n).from, doc.line(n).from, linkedLine);
    marks = builder.finish();
  }
  view.dispatch({ effects: linked.replace.of(marks) });
}

const untranslated = markSet();
const untranslatedMark = Decoration.mark({ class: "cm-untranslated", attributes: { title: "Not translated: after the Ctrl-Z that ended the text" } });

// Marks the text from `from` to its end as not translated; -1 takes the mark away.
export function markUntranslated(view, from) {
  const length = view.state.doc.length;
  const marks = from >= 0 && from < length ? Decoration.set([untranslatedMark.range(from, length)]) : Decoration.none;
  view.dispatch({ effects: untranslated.replace.of(marks) });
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
  linked.field,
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
