// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// How a QAV line flows through the translator.
//
// translateLine handles one source line per call. It empties the output line, then tries the
// forms of a line in a fixed order: the end of the source, a blank line, a comment line, and the
// statements TERM, KEYBOARD-ID, SET and last the key-mapping statement. Each parser answers 1 when
// the tokens were its own and it translated them, 0 when not. A parser that does not recognise
// the first token it reads pushes it back, so that the next parser reads it again; what it reads
// after that stays consumed unless its rule says otherwise. The reader holds one pushed-back
// token at most, and every parser begins by reading, so no two push-backs meet.
//
// A recognised line is padded to column 45, a trailing comment is dropped, and the line is
// handed out when the source line ends there. A key-mapping statement that cannot be translated
// warns with a message that ends in "line skipped" and sets the skip flag; the dispatcher then
// discards the rest of the source line. A line that no parser takes stops the translation.

// Everything a run needs lives in the Translator that every parser takes: the reader, the output
// line, the function table in force, and where script lines and diagnostics go.

#include "translate.h"

#include "messages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qav2tuz {
namespace {
// The pieces of a TUZ line, in the order in which they come.
constexpr Format asWritten = "%s";
constexpr Format wordAndSpace = "%s ";
constexpr Format keymapHead = "KEYMAP ";
constexpr Format keyCodeForm = "#%s";
constexpr Format equalsForm = "TO ";
constexpr Format characterCodeForm = "\"^(%s)\"";
// What comes before the number of a key code and of a character code, with a NUL after it, for
// those who ask what a token becomes; what follows the number is the form's last piece.
constexpr char keyCodeOpen[] = "#";
constexpr char characterCodeOpen[] = "\"^(";
static_assert(keyCodeForm.piece(0) == keyCodeOpen && characterCodeForm.piece(0) == characterCodeOpen);
constexpr Format lockOn = "YES";
constexpr Format lockOff = "NO";

// The command line opened as a window, kept as a readable text like the translations.
constexpr char windowCommandWindowText[readableSpan] = "WindowCommandWindow";
constexpr ReadableText windowCommandWindow =
    ReadableText::ofPadded(windowCommandWindowText, std::string_view(windowCommandWindowText).size());

constexpr std::size_t functionColumn = 25; // where "TO " begins at the earliest, counting from 0
constexpr std::size_t commentColumn = 45;  // the width of every written line but a blank one
} // namespace

// The dispatcher and the parsers, in the order in which it tries them. Each answers 1 when it
// recognised and translated its part, 0 otherwise.
static int translateLine(Translator *t);
static int parseEndOfLine(Translator *t);
static int parseComment(Translator *t, int keep);
static int parseTerm(Translator *t);
static int parseKeyboardId(Translator *t);
static int parseSet(Translator *t);
static int parseKeymap(Translator *t, int *skip);
static int parseKeySpec(Translator *t, int *skip);
static int parseShiftState(Translator *t);
static int parseKeyName(Translator *t, int *skip);
static int parseKeyCode(Translator *t, int *skip);
static int parseEquals(Translator *t);
static int parseFunctionList(Translator *t, int *skip);
static int parseFunction(Translator *t, int *skip);

// ---- The output line and the diagnostics ------------------------------------------------------

void lineReset(OutputLine &line) { bufferClear(line.text); }

void linePadTo(OutputLine &line, std::size_t column) {
  const std::size_t length = line.text.length;
  const std::size_t wanted = column > length ? column - length : 0;
  bufferFill(line.text, ' ', std::max<std::size_t>(wanted, 1));
}

static qav2tuz_table tableInForce(const Translator *t) {
  return t->currentFunctionTable == hpFunctionTable ? QAV2TUZ_TABLE_HP : QAV2TUZ_TABLE_VT;
}

// ---- What waits for the end of a diagnostic's line ----------------------------------------------
// A diagnostic carries the text of its physical line, which is whole only once the reader has
// passed that line's end, and diagnostics are made in the middle of lines. So when an output asks
// for line texts, a diagnostic whose line has not ended waits in the queue, and every script line
// and diagnostic made after it waits behind it. They go out in the order they were made as soon as
// its line has ended: at the next output, when the line's call of translateLine returns, or at the
// end of the translation, which first reads on to the end of a line that a stop cut short. Only
// the moment at which a record goes out moves, and only within its line; with nothing waiting, the
// one test of `flow` that lineFlush and the dispatcher's loop make anyway is all it costs.

// Hands out a diagnostic, with the text of its line when the output asks for it.
QAV_INLINE static int handOutDiagnostic(Translator *t, Diagnostic &diagnostic) {
  if (t->output.lineTexts)
    diagnostic.lineText = qavFileLineText(&t->reader, diagnostic.physicalLine, t->lineText);
  return t->output.diagnostic(t->output.diagnosticUser, diagnostic);
}

// Hands out a script line; an accepted one is counted.
static int handOutScriptLine(Translator *t, const ScriptRecord &record) {
  const int refusal = t->output.script != nullptr
                          ? t->output.script(t->output.scriptUser, record.bytes.data(), record.bytes.size())
                          : t->output.scriptRecord(t->output.scriptUser, record);
  if (refusal == 0)
    ++t->linesWritten;
  return refusal;
}

// Hands out, in order, what waits before the first diagnostic whose line has not ended (with
// `all`, everything), and lets the reader hold that diagnostic's line, or none once nothing waits.
// After a refusal nothing more goes out, and what waited is let go.
QAV_COLD static void releaseHeld(Translator *t, bool all) {
  std::vector<HeldRecord> &held = t->held;
  std::size_t done = 0;
  for (; done < held.size() && t->flow == OUTPUT_WAITS; ++done) {
    HeldRecord &record = held[done];
    Diagnostic &d = record.diagnostic;
    if (record.isDiagnostic && !all && !qavFileLineEnded(&t->reader, d.physicalLine))
      break;
    const char *bytes = t->heldBytes.bytes.get() + record.at;
    int refusal;
    if (record.isDiagnostic) {
      d.message = {bytes, d.message.size()};
      d.subject = d.message.substr(d.kind->format.piece(0).size(), d.subject.size());
      refusal = handOutDiagnostic(t, d);
    } else {
      record.script.bytes = {bytes, record.script.bytes.size()};
      refusal = handOutScriptLine(t, record.script);
    }
    if (refusal != 0)
      t->flow = OUTPUT_REFUSED;
  }
  if (t->flow == OUTPUT_REFUSED || done == held.size()) {
    held.clear();
    bufferClear(t->heldBytes);
    if (t->flow == OUTPUT_WAITS)
      t->flow = OUTPUT_FLOWS;
    qavFileHoldLine(&t->reader, 0);
    return;
  }
  if (done > 0) {
    TextBuffer &bytes = t->heldBytes;
    const std::size_t from = held[done].at;
    std::memmove(bytes.bytes.get(), bytes.bytes.get() + from, bytes.length - from);
    bytes.length -= from;
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
    for (HeldRecord &record : held)
      record.at -= from;
  }
  qavFileHoldLine(&t->reader, held.front().diagnostic.physicalLine);
}

// Puts a record at the end of the queue, its bytes copied, for the caller to fill: a diagnostic
// about physical line `line`, or with 0 a script line. The first starts the wait, holding its line.
QAV_COLD static HeldRecord &hold(Translator *t, std::int64_t line, std::string_view bytes) {
  if (t->held.empty())
    qavFileHoldLine(&t->reader, line);
  HeldRecord &record = t->held.emplace_back();
  record.isDiagnostic = line > 0;
  record.at = t->heldBytes.length;
  bufferAppend(t->heldBytes, bytes);
  if (record.isDiagnostic)
    bufferFill(t->heldBytes, '\0', 1); // a message has a NUL after it
  t->flow = OUTPUT_WAITS;
  return record;
}

// The output line, once a diagnostic waits: it goes out after what waits, or waits behind it.
QAV_COLD static void holdScriptLine(Translator *t) {
  const ScriptRecord record{bufferView(t->outputLine.text), t->firstLine, qavFileTokenLine(&t->reader),
                            tableInForce(t)};
  releaseHeld(t, false);
  if (t->flow == OUTPUT_WAITS)
    hold(t, 0, record.bytes).script = record;
  else if (t->flow == OUTPUT_FLOWS && handOutScriptLine(t, record) != 0)
    t->flow = OUTPUT_REFUSED;
}

// The end of the translation: a line that a stop cut short is read to its end, and everything
// that waits goes out.
QAV_COLD static void releaseAtEnd(Translator *t) {
  std::int64_t last = 0;
  for (const HeldRecord &record : t->held)
    if (record.isDiagnostic)
      last = record.diagnostic.physicalLine;
  if (!qavFileLineEnded(&t->reader, last))
    qavFileReadToLineEnd(&t->reader);
  releaseHeld(t, true);
}

// Hands the output line and a newline to the script output, then empties it. A line that the
// output accepts is counted.
static void lineFlush(Translator *t) {
  TextBuffer &text = t->outputLine.text;
  bufferFill(text, '\n', 1);
  if (t->flow == OUTPUT_FLOWS) {
    int refusal;
    if (t->output.script != nullptr) {
      refusal = t->output.script(t->output.scriptUser, text.bytes.get(), text.length);
    } else {
      const ScriptRecord record{bufferView(text), t->firstLine, qavFileTokenLine(&t->reader), tableInForce(t)};
      refusal = t->output.scriptRecord(t->output.scriptUser, record);
    }
    if (refusal != 0)
      t->flow = OUTPUT_REFUSED;
    else
      ++t->linesWritten;
  } else if (t->flow == OUTPUT_WAITS) {
    holdScriptLine(t);
  }
  lineReset(t->outputLine);
}

// Makes the diagnostic `made`, whose message stands in diagnosticMessage, quoting `subjectLength`
// bytes of the source right after the format's first piece.
QAV_COLD static void makeDiagnostic(Translator *t, const Message &kind, std::int64_t line, QavPosition position,
                                    std::size_t subjectLength) {
  bufferFill(t->diagnosticMessage, '\0', 1); // a terminator for callers that want one
  Diagnostic &diagnostic = t->made;
  diagnostic.kind = &kind;
  diagnostic.line = line;
  diagnostic.message = bufferView(t->diagnosticMessage);
  diagnostic.message.remove_suffix(1);
  diagnostic.subject = diagnostic.message.substr(kind.format.piece(0).size(), subjectLength);
  diagnostic.position = position;
  // Without a token to point at, the physical line is the one the reader was on: where it failed,
  // or where it stands (at the end of the source).
  const QavFile *reader = &t->reader;
  diagnostic.physicalLine = position.line > 0       ? position.line
                            : qavFileFailed(reader) ? reader->errorPhysicalLine
                                                    : qavFilePhysicalLine(reader);
  diagnostic.table = tableInForce(t);
}

// The diagnostic made, when what came before it waits or its own line has not ended: it goes out
// after what waits, or waits itself.
QAV_COLD static void holdOrHandOut(Translator *t) {
  Diagnostic &diagnostic = t->made;
  if (t->flow == OUTPUT_WAITS)
    releaseHeld(t, false);
  if (t->flow == OUTPUT_REFUSED)
    return;
  if (t->flow == OUTPUT_WAITS || !qavFileLineEnded(&t->reader, diagnostic.physicalLine))
    hold(t, diagnostic.physicalLine, diagnostic.message).diagnostic = diagnostic;
  else if (handOutDiagnostic(t, diagnostic) != 0)
    t->flow = OUTPUT_REFUSED;
}

// Hands out the diagnostic made; or, when it or what came before it waits for the end of a line,
// puts it in the queue.
QAV_COLD static void report(Translator *t) {
  if (t->flow == OUTPUT_FLOWS && (!t->output.lineTexts || qavFileLineEnded(&t->reader, t->made.physicalLine))) {
    if (handOutDiagnostic(t, t->made) != 0)
      t->flow = OUTPUT_REFUSED;
  } else if (t->flow != OUTPUT_REFUSED) {
    holdOrHandOut(t);
  }
}

// Tells an output that asks what the token at `position` was to the parser that took it.
QAV_COLD static void noteAt(Translator *t, QavPosition position, qav2tuz_token_role role, const char *translation,
                            const Message *kind, const char *after) {
  if (t->flow == OUTPUT_REFUSED)
    return;
  TokenNote note;
  note.role = role;
  note.position = position;
  note.translation = translation;
  note.translationAfter = after;
  note.kind = kind;
  note.table = tableInForce(t);
  if (t->output.token(t->output.tokenUser, note) != 0)
    t->flow = OUTPUT_REFUSED;
}

// The same for the most recent token; a translation that nobody describes pays one test.
QAV_INLINE static void note(Translator *t, qav2tuz_token_role role, const char *translation = nullptr,
                            const Message *kind = nullptr, const char *after = "") {
  if (t->output.token != nullptr)
    noteAt(t, qavFileTokenPosition(&t->reader), role, translation, kind, after);
}

// Makes a warning about the reader's current line, about the most recent token; the first
// argument is the word it quotes.
QAV_COLD static void makeWarning(Translator *t, const Message &kind, std::initializer_list<std::string_view> args) {
  bufferClear(t->diagnosticMessage);
  formatAppend(t->diagnosticMessage, kind.format, args);
  makeDiagnostic(t, kind, qavFileLineNumber(&t->reader), qavFileTokenPosition(&t->reader),
                 kind.format.placeholders() > 0 ? args.begin()[0].size() : 0);
}

QAV_COLD static void warn(Translator *t, const Message &kind, std::initializer_list<std::string_view> args = {}) {
  makeWarning(t, kind, args);
  report(t);
}

// A warning that drops the rest of the line. One about a line that goes on is reported once the
// dispatcher has skipped the rest of it, which nothing is handed out or made before: its line is
// then whole.
QAV_COLD static void warnBeforeSkip(Translator *t, const Message &kind, std::initializer_list<std::string_view> args) {
  makeWarning(t, kind, args);
  if (qavFileLineEnded(&t->reader, t->made.physicalLine))
    report(t);
  else
    t->madeWaitsForSkip = 1;
}

static void warnSkip(Translator *t, int *skip, const Message &kind, std::initializer_list<std::string_view> args = {}) {
  warnBeforeSkip(t, kind, args);
  *skip = 1;
}

// The warning that waited for its line to be skipped.
QAV_COLD static void reportSkipWarning(Translator *t) {
  if (!t->madeWaitsForSkip)
    return;
  t->madeWaitsForSkip = 0;
  report(t);
}

// The translation ends here, at the most recent token; the reader's own error, once it has one,
// is the only report.
QAV_COLD static void stopTranslation(Translator *t, std::int64_t line, const Message &kind) {
  if (qavFileFailed(&t->reader))
    return;
  t->stopReason = kind.stopReason;
  bufferAssign(t->diagnosticMessage, kind.format.text());
  makeDiagnostic(t, kind, line, qavFileTokenPosition(&t->reader), 0);
  report(t);
}

QAV_COLD static int stopOnReaderError(Translator *t) {
  const QavFile *qavFileP = &t->reader;
  const Message &kind = qavFileP->status == QAV_EOF_IN_STRING   ? msg::eofInString
                        : qavFileP->status == QAV_LINE_TOO_LONG ? msg::lineTooLong
                                                                : msg::readFailed;
  t->stopReason = kind.stopReason;
  bufferAssign(t->diagnosticMessage, kind.format.text());
  makeDiagnostic(t, kind, qavFileP->errorLine, qavFileTokenPosition(qavFileP), 0); // the opening quote, or none
  report(t);
  t->translationStopped = 1;
  return 0;
}

void selectFunctionTable(Translator *t, int number) {
  if (number == 0)
    t->currentFunctionTable = vtFunctionTable;
  else if (number == 1)
    t->currentFunctionTable = hpFunctionTable;
}

void translatorReset(Translator *t) {
  selectFunctionTable(t, 0);
  t->translationStopped = 0;
  t->stopReason = QAV2TUZ_STOP_NONE;
  t->flow = OUTPUT_FLOWS;
  t->madeWaitsForSkip = 0;
  t->held.clear();
  bufferClear(t->heldBytes);
  t->linesWritten = 0;
}

void translatorStart(Translator *t, const TranslationOutput &output) {
  translatorReset(t);
  t->output = output;
  lineReset(t->outputLine);
}

void translateSource(Translator *t) {
  for (;;) {
    int more;
    while ((more = translateLine(t)) != 0 && t->flow == OUTPUT_FLOWS) {
    }
    if (more == 0 || t->flow == OUTPUT_REFUSED)
      break;
    releaseHeld(t, false); // a line has ended, maybe the one a diagnostic waits for
  }
  if (t->flow == OUTPUT_WAITS)
    releaseAtEnd(t);
}

// ---- Token helpers ----------------------------------------------------------------------------

// Reads a token; `text` views its text in the reader's buffer, valid until the next read. An
// error token has no text of its own: no parser looks at `text` after one.
QAV_INLINE static TokenKind nextToken(Translator *t, std::string_view &text) {
  const TokenKind kind = qavFileGetToken(&t->reader, nullptr);
  text = qavFileText(&t->reader);
  return kind;
}

// The same, with the text as a readable text for the lookups and the output line.
QAV_INLINE static TokenKind nextToken(Translator *t, ReadableText &text) {
  const TokenKind kind = qavFileGetToken(&t->reader, nullptr);
  text = qavFileReadableText(&t->reader);
  return kind;
}

QAV_INLINE static void pushBack(Translator *t) { qavFilePushBack(&t->reader); }

// The common first step of a parser: read; when the token is not of this kind, push it back.
QAV_INLINE static int acceptToken(Translator *t, TokenKind kind, std::string_view &text) {
  if (nextToken(t, text) == kind)
    return 1;
  pushBack(t);
  return 0;
}

// The same for a keyword, which compares without regard to letter case.
QAV_INLINE static int acceptKeyword(Translator *t, std::string_view keyword, std::string_view &text) {
  if (nextToken(t, text) == TOK_WORD && equalsIgnoreCase(text, keyword))
    return 1;
  pushBack(t);
  return 0;
}

// ---- The dispatcher ---------------------------------------------------------------------------

// statement -> term-statement | keyboard-id-statement | set-statement | keymap-statement
static int parseStatement(Translator *t, int *skip) {
  lineReset(t->outputLine);
  if (parseTerm(t))
    return 1;
  lineReset(t->outputLine);
  if (parseKeyboardId(t))
    return 1;
  lineReset(t->outputLine);
  if (parseSet(t))
    return 1;
  lineReset(t->outputLine);
  return parseKeymap(t, skip);
}

// line -> end-of-source | NEWLINE | COMMENT NEWLINE | statement [COMMENT] NEWLINE
QAV_FLATTEN static int translateLine(Translator *t) {
  int skip = 0;
  lineReset(t->outputLine);
  const TokenKind first = qavFileGetToken(&t->reader, nullptr);
  if (first == TOK_EOF)
    return 0;
  if (first == TOK_ERROR)
    return stopOnReaderError(t);
  if (t->output.script == nullptr) // the output takes the source lines of each script line
    t->firstLine = qavFileTokenLine(&t->reader);
  pushBack(t);

  if (parseEndOfLine(t))
    return 1;
  if (!parseComment(t, 1) && !parseStatement(t, &skip)) {
    if (qavFileFailed(&t->reader))
      return stopOnReaderError(t);
    if (skip) {
      qavFileSkipLine(&t->reader);
      reportSkipWarning(t);
      return 1;
    }
    t->translationStopped = 1;
    return 0;
  }
  linePadTo(t->outputLine, commentColumn);
  parseComment(t, 0);
  parseEndOfLine(t);
  return 1;
}

// ---- Line ends, comments and the setting statements -------------------------------------------

// end-of-line -> NEWLINE, or the end of the source after a last line without a line end
static int parseEndOfLine(Translator *t) {
  const TokenKind kind = qavFileGetToken(&t->reader, nullptr);
  if (kind != TOK_NEWLINE)
    pushBack(t); // the end of the source, too, stays for the next call
  if (kind != TOK_NEWLINE && kind != TOK_EOF)
    return 0;
  lineFlush(t); // a last line needs no line end to be written
  return 1;
}

// comment -> COMMENT
static int parseComment(Translator *t, int keep) {
  std::string_view text;
  if (!acceptToken(t, TOK_COMMENT, text))
    return 0;
  note(t, QAV2TUZ_TOKEN_COMMENT);
  if (keep)
    lineAppend(t->outputLine, asWritten, {text});
  return 1;
}

// term-statement -> TERM [= WORD]; the word puts the HP function table in force
static int parseTerm(Translator *t) {
  std::string_view text;
  if (!acceptKeyword(t, "TERM", text))
    return 0;
  note(t, QAV2TUZ_TOKEN_KEYWORD);
  if (nextToken(t, text) != TOK_EQUALS)
    return 1;
  note(t, QAV2TUZ_TOKEN_EQUALS);
  if (nextToken(t, text) == TOK_WORD) {
    note(t, QAV2TUZ_TOKEN_OTHER);
    selectFunctionTable(t, 1);
  }
  return 1;
}

// keyboard-id-statement -> KEYBOARD-ID = WORD
static int parseKeyboardId(Translator *t) {
  std::string_view text;
  if (!acceptKeyword(t, "KEYBOARD-ID", text))
    return 0;
  note(t, QAV2TUZ_TOKEN_KEYWORD);
  if (nextToken(t, text) != TOK_EQUALS)
    return 0;
  note(t, QAV2TUZ_TOKEN_EQUALS);
  if (nextToken(t, text) != TOK_WORD)
    return 0;
  note(t, QAV2TUZ_TOKEN_OTHER);
  return 1;
}

// set-statement -> SET (NUM-LOCK | CAPS-LOCK) (ON | OFF)
static int parseSet(Translator *t) {
  std::string_view text;
  if (!acceptKeyword(t, "SET", text))
    return 0;
  note(t, QAV2TUZ_TOKEN_KEYWORD);
  lineAppend(t->outputLine, wordAndSpace, {text});
  if (nextToken(t, text) != TOK_WORD || !(equalsIgnoreCase(text, "NUM-LOCK") || equalsIgnoreCase(text, "CAPS-LOCK")))
    return 0;
  note(t, QAV2TUZ_TOKEN_KEYWORD);
  lineAppend(t->outputLine, wordAndSpace, {text});
  if (nextToken(t, text) != TOK_WORD)
    return 0;
  if (equalsIgnoreCase(text, "ON")) {
    note(t, QAV2TUZ_TOKEN_KEYWORD);
    lineAppend(t->outputLine, lockOn);
    return 1;
  }
  if (equalsIgnoreCase(text, "OFF")) {
    note(t, QAV2TUZ_TOKEN_KEYWORD);
    lineAppend(t->outputLine, lockOff);
    return 1;
  }
  return 0;
}

// ---- The key-mapping statement ----------------------------------------------------------------

// keymap-statement -> key = function-list
static int parseKeymap(Translator *t, int *skip) {
  *skip = 0;
  const std::int64_t firstLine = qavFileLineNumber(&t->reader);
  lineAppend(t->outputLine, keymapHead);
  if (!parseKeySpec(t, skip))
    return 0;
  linePadTo(t->outputLine, functionColumn);
  if (!parseEquals(t)) {
    stopTranslation(t, firstLine, msg::equalsExpected);
    return 0;
  }
  if (parseFunctionList(t, skip))
    return 1;
  if (!*skip)
    stopTranslation(t, firstLine, msg::functionExpected);
  return 0;
}

// key -> shift-state* (key-name | key-code)
static int parseKeySpec(Translator *t, int *skip) {
  *skip = 0;
  while (parseShiftState(t)) {
  }
  if (parseKeyName(t, skip))
    return 1;
  if (*skip)
    return 0;
  if (parseKeyCode(t, skip))
    return 1;
  if (*skip)
    return 0;
  // Neither a key name nor a key code: the token is reported and stays consumed.
  std::string_view text;
  const TokenKind kind = nextToken(t, text);
  if (kind == TOK_ERROR)
    return 0;
  if (kind == TOK_EOF)
    text = {}; // the end of the source carries the text of the token before it
  warnSkip(t, skip, msg::keyNotRecognized, {text});
  if (kind != TOK_EOF && kind != TOK_NEWLINE)
    note(t, QAV2TUZ_TOKEN_UNKNOWN, nullptr, &msg::keyNotRecognized);
  return 0;
}

// shift-state -> WORD found in the shift-state table
static int parseShiftState(Translator *t) {
  ReadableText token;
  Translation translation;
  if (nextToken(t, token) != TOK_WORD || !shiftLookup(token, translation)) {
    pushBack(t);
    return 0;
  }
  const std::string_view text = token.text();
  const Message *said = nullptr;
  if (equalsIgnoreCase(std::string_view(text).substr(1), "shift"))
    warn(t, *(said = &msg::shiftConverted), {text, translation.view()});
  else if (equalsIgnoreCase(text, "ignore_shifts"))
    warn(t, *(said = &msg::shiftIgnored), {text});
  note(t, QAV2TUZ_TOKEN_SHIFT_STATE, translation.view().data(), said);
  lineAppend(t->outputLine, asWritten, translation.text);
  return 1;
}

// key-name -> WORD found in the key-name table
static int parseKeyName(Translator *t, int *skip) {
  ReadableText token;
  Translation translation;
  if (nextToken(t, token) != TOK_WORD || !keyLookup(token, translation)) {
    pushBack(t);
    return 0;
  }
  const std::string_view text = token.text();
  if (translation.view().empty()) {
    warnSkip(t, skip, msg::keyNotSupported, {text});
    note(t, QAV2TUZ_TOKEN_KEY_NAME, translation.view().data(), &msg::keyNotSupported);
    return 0;
  }
  note(t, QAV2TUZ_TOKEN_KEY_NAME, translation.view().data());
  lineAppend(t->outputLine, wordAndSpace, translation.text);
  return 1;
}

// key-code -> NUMBER modifier-word*; HIDE and unknown words are dropped
static int parseKeyCode(Translator *t, int *skip) {
  ReadableText number;
  if (nextToken(t, number) != TOK_NUMBER) {
    pushBack(t);
    return 0;
  }
  note(t, QAV2TUZ_TOKEN_KEY_CODE, keyCodeOpen, nullptr, keyCodeForm.piece(1).data());
  lineAppend(t->outputLine, keyCodeForm, number);
  std::string_view text;
  TokenKind kind = nextToken(t, text);
  if (kind == TOK_NUMBER) {
    warnSkip(t, skip, msg::int16NotSupported);
    note(t, QAV2TUZ_TOKEN_OTHER, nullptr, &msg::int16NotSupported);
    return 0;
  }
  while (kind == TOK_WORD) {
    if (equalsIgnoreCase(text, "E0-PREFIXED") || equalsIgnoreCase(text, "E1-CTRL-PREFIXED")) {
      warnSkip(t, skip, msg::int9NotSupported);
      note(t, QAV2TUZ_TOKEN_OTHER, nullptr, &msg::int9NotSupported);
      return 0;
    }
    note(t, QAV2TUZ_TOKEN_OTHER);
    kind = nextToken(t, text);
  }
  pushBack(t);
  return 1;
}

// The equals sign; a token in its place stays consumed, for the translation ends there.
static int parseEquals(Translator *t) {
  if (qavFileGetToken(&t->reader, nullptr) != TOK_EQUALS)
    return 0;
  note(t, QAV2TUZ_TOKEN_EQUALS);
  lineAppend(t->outputLine, equalsForm);
  return 1;
}

// function-list -> function function*
static int parseFunctionList(Translator *t, int *skip) {
  if (!parseFunction(t, skip))
    return 0;
  while (!*skip && parseFunction(t, skip)) {
  }
  return *skip ? 0 : 1;
}

// function -> STRING | NUMBER | WORD found in the function table in force
static int parseFunction(Translator *t, int *skip) {
  ReadableText token;
  switch (nextToken(t, token)) {
  case TOK_STRING:
    note(t, QAV2TUZ_TOKEN_STRING);
    lineAppend(t->outputLine, asWritten, token);
    return 1;
  case TOK_NUMBER:
    note(t, QAV2TUZ_TOKEN_CHARACTER_CODE, characterCodeOpen, nullptr, characterCodeForm.piece(1).data());
    lineAppend(t->outputLine, characterCodeForm, token);
    return 1;
  case TOK_WORD:
    break;
  default:
    pushBack(t);
    return 0;
  }
  const std::string_view text = token.text();
  Translation translation;
  if (!functionLookup(t->currentFunctionTable, token, translation)) {
    warnSkip(t, skip, msg::functionNotRecognized, {text});
    note(t, QAV2TUZ_TOKEN_UNKNOWN, nullptr, &msg::functionNotRecognized);
    return 0;
  }
  if (translation.view().empty()) {
    warnSkip(t, skip, msg::functionNotSupported, {text});
    note(t, QAV2TUZ_TOKEN_FUNCTION, translation.view().data(), &msg::functionNotSupported);
    return 0;
  }
  // The command line opens on a given command when a quoted string follows, else as a window.
  if (isCommandLine(translation)) {
    const QavPosition position = t->output.token != nullptr ? qavFileTokenPosition(&t->reader) : QavPosition{};
    if (qavFileGetToken(&t->reader, nullptr) != TOK_STRING)
      translationSet(translation, windowCommandWindow);
    pushBack(t);
    if (t->output.token != nullptr)
      noteAt(t, position, QAV2TUZ_TOKEN_FUNCTION, translation.view().data(), nullptr, "");
  } else {
    note(t, QAV2TUZ_TOKEN_FUNCTION, translation.view().data());
  }
  lineAppend(t->outputLine, wordAndSpace, translation.text);
  return 1;
}

} // namespace qav2tuz
