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
// written when the source line ends there. A key-mapping statement that cannot be translated
// warns with a message that ends in "line skipped" and sets the skip flag; the dispatcher then
// discards the rest of the source line. A line that no parser takes stops the translation.

#include "translate.h"

#include "main.h"
#include "messages.h"
#include "output.h"
#include "qavfile.h"
#include "tables.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

OutputLine outputLine;
int translationStopped = 0;

namespace {
// The pieces of a TUZ line, in the order in which they come.
constexpr Format asWritten = "%s";
constexpr Format wordAndSpace = "%s ";
constexpr Format keymapHead = "KEYMAP ";
constexpr Format keyCodeForm = "#%s";
constexpr Format equalsForm = "TO ";
constexpr Format characterCodeForm = "\"^(%s)\"";
constexpr Format lockOn = "YES";
constexpr Format lockOff = "NO";

// The command line opened as a window, kept as a readable text like the translations.
constexpr char windowCommandWindowText[readableSpan] = "WindowCommandWindow";
constexpr std::string_view windowCommandWindow = windowCommandWindowText;

constexpr std::size_t functionColumn = 25; // where "TO " begins at the earliest, counting from 0
constexpr std::size_t commentColumn = 45;  // the width of every written line but a blank one
} // namespace

// ---- The output line and the diagnostics ------------------------------------------------------

void lineReset() { bufferClear(outputLine.text); }

void linePadTo(std::size_t column) {
  const std::size_t length = outputLine.text.length;
  const std::size_t wanted = column > length ? column - length : 0;
  bufferFill(outputLine.text, ' ', std::max<std::size_t>(wanted, 1));
}

void lineFlush() {
  bufferFill(outputLine.text, '\n', 1);
  sinkWriteRecord(*outputStream, bufferView(outputLine.text));
  lineReset();
}

// A diagnostic and its message are assembled in buffers that are reused from one to the next.
static TextBuffer diagnosticLine;
static TextBuffer diagnosticMessage;

QAV_COLD static void writeDiagnostic(const Format &form, std::int64_t line, std::string_view message) {
  char number[24];
  const char *const numberEnd = std::to_chars(number, number + sizeof number, line).ptr;
  bufferClear(diagnosticLine);
  formatAppend(diagnosticLine, form, {sourceName, {number, static_cast<std::size_t>(numberEnd - number)}, message});
  sinkWriteRecord(*messageStream, bufferView(diagnosticLine));
}

QAV_COLD void warn(const Format &format, std::initializer_list<std::string_view> args) {
  bufferClear(diagnosticMessage);
  formatAppend(diagnosticMessage, format, args);
  writeDiagnostic(msg::warningLine, qavFileLineNumber(sourceReader), bufferView(diagnosticMessage));
}

// A warning that drops the rest of the line.
static void warnSkip(int *skip, const Format &format, std::initializer_list<std::string_view> args = {}) {
  warn(format, args);
  *skip = 1;
}

// The translation ends here; the reader's own error, once it has one, is the only report.
QAV_COLD static void stopTranslation(QavFile *qavFileP, std::int64_t line, std::string_view message) {
  if (!qavFileFailed(qavFileP))
    writeDiagnostic(msg::errorLine, line, message);
}

QAV_COLD static int stopOnReaderError(QavFile *qavFileP) {
  std::string_view message = msg::readFailed;
  if (qavFileP->status == QAV_EOF_IN_STRING)
    message = msg::eofInString;
  else if (qavFileP->status == QAV_LINE_TOO_LONG)
    message = msg::lineTooLong;
  writeDiagnostic(msg::errorLine, qavFileP->errorLine, message);
  translationStopped = 1;
  return 0;
}

void selectFunctionTable(int number) {
  if (number == 0)
    currentFunctionTable = vtFunctionTable;
  else if (number == 1)
    currentFunctionTable = hpFunctionTable;
}

// ---- Token helpers ----------------------------------------------------------------------------

// Reads a token; `text` views its text in the reader's buffer, valid until the next read. An
// error token has no text of its own: no parser looks at `text` after one.
QAV_INLINE static TokenKind nextToken(QavFile *qavFileP, std::string_view &text) {
  const TokenKind kind = qavFileGetToken(qavFileP, nullptr);
  text = qavFileText(qavFileP);
  return kind;
}

// The common first step of a parser: read; when the token is not of this kind, push it back.
QAV_INLINE static int acceptToken(QavFile *qavFileP, TokenKind kind, std::string_view &text) {
  if (nextToken(qavFileP, text) == kind)
    return 1;
  qavFilePushBack(qavFileP);
  return 0;
}

// The same for a keyword, which compares without regard to letter case.
QAV_INLINE static int acceptKeyword(QavFile *qavFileP, std::string_view keyword, std::string_view &text) {
  if (nextToken(qavFileP, text) == TOK_WORD && equalsIgnoreCase(text, keyword))
    return 1;
  qavFilePushBack(qavFileP);
  return 0;
}

// ---- The dispatcher ---------------------------------------------------------------------------

// statement -> term-statement | keyboard-id-statement | set-statement | keymap-statement
static int parseStatement(QavFile *qavFileP, int *skip) {
  lineReset();
  if (parseTerm(qavFileP))
    return 1;
  lineReset();
  if (parseKeyboardId(qavFileP))
    return 1;
  lineReset();
  if (parseSet(qavFileP))
    return 1;
  lineReset();
  return parseKeymap(qavFileP, skip);
}

// line -> end-of-source | NEWLINE | COMMENT NEWLINE | statement [COMMENT] NEWLINE
QAV_FLATTEN int translateLine(QavFile *qavFileP) {
  int skip = 0;
  lineReset();
  const TokenKind first = qavFileGetToken(qavFileP, nullptr);
  if (first == TOK_EOF)
    return 0;
  if (first == TOK_ERROR)
    return stopOnReaderError(qavFileP);
  qavFilePushBack(qavFileP);

  if (parseEndOfLine(qavFileP))
    return 1;
  if (!parseComment(qavFileP, 1) && !parseStatement(qavFileP, &skip)) {
    if (qavFileFailed(qavFileP))
      return stopOnReaderError(qavFileP);
    if (skip) {
      qavFileSkipLine(qavFileP);
      return 1;
    }
    translationStopped = 1;
    return 0;
  }
  linePadTo(commentColumn);
  parseComment(qavFileP, 0);
  parseEndOfLine(qavFileP);
  return 1;
}

// ---- Line ends, comments and the setting statements -------------------------------------------

// end-of-line -> NEWLINE, or the end of the source after a last line without a line end
int parseEndOfLine(QavFile *qavFileP) {
  const TokenKind kind = qavFileGetToken(qavFileP, nullptr);
  if (kind != TOK_NEWLINE)
    qavFilePushBack(qavFileP); // the end of the source, too, stays for the next call
  if (kind != TOK_NEWLINE && kind != TOK_EOF)
    return 0;
  lineFlush(); // a last line needs no line end to be written
  return 1;
}

// comment -> COMMENT
int parseComment(QavFile *qavFileP, int keep) {
  std::string_view text;
  if (!acceptToken(qavFileP, TOK_COMMENT, text))
    return 0;
  if (keep)
    lineAppend(asWritten, {text});
  return 1;
}

// term-statement -> TERM [= WORD]; the word puts the HP function table in force
int parseTerm(QavFile *qavFileP) {
  std::string_view text;
  if (!acceptKeyword(qavFileP, "TERM", text))
    return 0;
  if (nextToken(qavFileP, text) == TOK_EQUALS && nextToken(qavFileP, text) == TOK_WORD)
    selectFunctionTable(1);
  return 1;
}

// keyboard-id-statement -> KEYBOARD-ID = WORD
int parseKeyboardId(QavFile *qavFileP) {
  std::string_view text;
  if (!acceptKeyword(qavFileP, "KEYBOARD-ID", text))
    return 0;
  return nextToken(qavFileP, text) == TOK_EQUALS && nextToken(qavFileP, text) == TOK_WORD ? 1 : 0;
}

// set-statement -> SET (NUM-LOCK | CAPS-LOCK) (ON | OFF)
int parseSet(QavFile *qavFileP) {
  std::string_view text;
  if (!acceptKeyword(qavFileP, "SET", text))
    return 0;
  lineAppend(wordAndSpace, {text});
  if (nextToken(qavFileP, text) != TOK_WORD ||
      !(equalsIgnoreCase(text, "NUM-LOCK") || equalsIgnoreCase(text, "CAPS-LOCK")))
    return 0;
  lineAppend(wordAndSpace, {text});
  if (nextToken(qavFileP, text) != TOK_WORD)
    return 0;
  if (equalsIgnoreCase(text, "ON")) {
    lineAppend(lockOn);
    return 1;
  }
  if (equalsIgnoreCase(text, "OFF")) {
    lineAppend(lockOff);
    return 1;
  }
  return 0;
}

// ---- The key-mapping statement ----------------------------------------------------------------

// keymap-statement -> key = function-list
int parseKeymap(QavFile *qavFileP, int *skip) {
  *skip = 0;
  const std::int64_t firstLine = qavFileLineNumber(qavFileP);
  lineAppend(keymapHead);
  if (!parseKeySpec(qavFileP, skip))
    return 0;
  linePadTo(functionColumn);
  if (!parseEquals(qavFileP)) {
    stopTranslation(qavFileP, firstLine, msg::equalsExpected);
    return 0;
  }
  if (parseFunctionList(qavFileP, skip))
    return 1;
  if (!*skip)
    stopTranslation(qavFileP, firstLine, msg::functionExpected);
  return 0;
}

// key -> shift-state* (key-name | key-code)
int parseKeySpec(QavFile *qavFileP, int *skip) {
  *skip = 0;
  while (parseShiftState(qavFileP)) {
  }
  if (parseKeyName(qavFileP, skip))
    return 1;
  if (*skip)
    return 0;
  if (parseKeyCode(qavFileP, skip))
    return 1;
  if (*skip)
    return 0;
  // Neither a key name nor a key code: the token is reported and stays consumed.
  std::string_view text;
  const TokenKind kind = nextToken(qavFileP, text);
  if (kind == TOK_ERROR)
    return 0;
  if (kind == TOK_EOF)
    text = {}; // the end of the source carries the text of the token before it
  warnSkip(skip, msg::keyNotRecognized, {text});
  return 0;
}

// shift-state -> WORD found in the shift-state table
int parseShiftState(QavFile *qavFileP) {
  std::string_view text;
  Translation translation;
  if (nextToken(qavFileP, text) != TOK_WORD || !shiftLookup(ReadableText{text}, translation)) {
    qavFilePushBack(qavFileP);
    return 0;
  }
  if (equalsIgnoreCase(std::string_view(text).substr(1), "shift"))
    warn(msg::shiftConverted, {text, translation.view()});
  else if (equalsIgnoreCase(text, "ignore_shifts"))
    warn(msg::shiftIgnored, {text});
  lineAppend(asWritten, ReadableText{translation.view()});
  return 1;
}

// key-name -> WORD found in the key-name table
int parseKeyName(QavFile *qavFileP, int *skip) {
  std::string_view text;
  Translation translation;
  if (nextToken(qavFileP, text) != TOK_WORD || !keyLookup(ReadableText{text}, translation)) {
    qavFilePushBack(qavFileP);
    return 0;
  }
  if (translation.text.empty()) {
    warnSkip(skip, msg::keyNotSupported, {text});
    return 0;
  }
  lineAppend(wordAndSpace, ReadableText{translation.view()});
  return 1;
}

// key-code -> NUMBER modifier-word*; HIDE and unknown words are dropped
int parseKeyCode(QavFile *qavFileP, int *skip) {
  std::string_view text;
  if (!acceptToken(qavFileP, TOK_NUMBER, text))
    return 0;
  lineAppend(keyCodeForm, ReadableText{text});
  TokenKind kind = nextToken(qavFileP, text);
  if (kind == TOK_NUMBER) {
    warnSkip(skip, msg::int16NotSupported);
    return 0;
  }
  while (kind == TOK_WORD) {
    if (equalsIgnoreCase(text, "E0-PREFIXED") || equalsIgnoreCase(text, "E1-CTRL-PREFIXED")) {
      warnSkip(skip, msg::int9NotSupported);
      return 0;
    }
    kind = nextToken(qavFileP, text);
  }
  qavFilePushBack(qavFileP);
  return 1;
}

// The equals sign; a token in its place stays consumed, for the translation ends there.
int parseEquals(QavFile *qavFileP) {
  if (qavFileGetToken(qavFileP, nullptr) != TOK_EQUALS)
    return 0;
  lineAppend(equalsForm);
  return 1;
}

// function-list -> function function*
int parseFunctionList(QavFile *qavFileP, int *skip) {
  if (!parseFunction(qavFileP, skip))
    return 0;
  while (!*skip && parseFunction(qavFileP, skip)) {
  }
  return *skip ? 0 : 1;
}

// function -> STRING | NUMBER | WORD found in the function table in force
int parseFunction(QavFile *qavFileP, int *skip) {
  std::string_view text;
  switch (nextToken(qavFileP, text)) {
  case TOK_STRING:
    lineAppend(asWritten, ReadableText{text});
    return 1;
  case TOK_NUMBER:
    lineAppend(characterCodeForm, ReadableText{text});
    return 1;
  case TOK_WORD:
    break;
  default:
    qavFilePushBack(qavFileP);
    return 0;
  }
  Translation translation;
  if (!functionLookup(ReadableText{text}, translation)) {
    warnSkip(skip, msg::functionNotRecognized, {text});
    return 0;
  }
  if (translation.text.empty()) {
    warnSkip(skip, msg::functionNotSupported, {text});
    return 0;
  }
  // The command line opens on a given command when a quoted string follows, else as a window.
  if (equalsIgnoreCase(translation.view(), "TUZ")) {
    if (qavFileGetToken(qavFileP, nullptr) != TOK_STRING)
      translationSet(translation, windowCommandWindow);
    qavFilePushBack(qavFileP);
  }
  lineAppend(wordAndSpace, ReadableText{translation.view()});
  return 1;
}
