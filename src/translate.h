// The translator: the output line, diagnostics, the line dispatcher and the statement parsers,
// all working on one translation object that holds everything a run needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "output.h"
#include "qavfile.h"
#include "tables.h"
#include "textbuffer.h"

/// What a diagnostic is: a warning, after which the translation goes on, or the error that ends it.
enum Severity : std::int16_t {
  SEVERITY_WARNING = 0,
  SEVERITY_ERROR = 1,
};

/// Why a translation ended before the end of its source.
enum StopReason : std::int16_t {
  STOP_NONE = 0,
  STOP_EQUALS_EXPECTED = 1,   ///< a key not followed by an equals sign
  STOP_FUNCTION_EXPECTED = 2, ///< an equals sign not followed by a function
  STOP_EOF_IN_STRING = 3,     ///< the source ended inside a quoted string
  STOP_LINE_TOO_LONG = 4,     ///< a line holds more than qavMaxLineLength characters
  STOP_READ_ERROR = 5,        ///< reading the source failed
};

/// One diagnostic about the source.
struct Diagnostic {
  Severity severity = SEVERITY_WARNING;
  std::int64_t line = 0;    ///< the line it names, as the diagnostic line prints it
  std::string_view message; ///< the message alone; a NUL byte follows it
  QavPosition position;     ///< where the token it is about begins; (0, 0) for none
};

/// Where a translation hands what it writes. Each answers 0, or nonzero to refuse the record;
/// after a refusal nothing more is handed out and the translation ends with its line.
struct TranslationOutput {
  int (*script)(void *user, const char *record, std::size_t length) = nullptr; ///< a line, its newline included
  void *scriptUser = nullptr;
  int (*diagnostic)(void *user, const Diagnostic &diagnostic) = nullptr;
  void *diagnosticUser = nullptr;
};

/// The one output line being assembled; its write position is the end of `text`.
struct OutputLine {
  TextBuffer text;
};

/// One translation: the reader, where the output goes, the output line, the function table in
/// force and how the run ended. Its buffers are kept from one run to the next. The reader lives
/// inside it, opened in place (qavFileStart...), so that the parsers reach it at a fixed place.
struct Translator {
  QavFile reader;
  TranslationOutput output;
  OutputLine outputLine;
  TranslationTable currentFunctionTable = nullptr; ///< the function table that functionLookup searches
  int translationStopped = 0;                      ///< 1 once the translation has stopped before the end
  StopReason stopReason = STOP_NONE;
  int refused = 0;               ///< 1 once an output function has refused a record
  std::int64_t linesWritten = 0; ///< script lines handed out
  TextBuffer diagnosticMessage;  ///< where a diagnostic's message is assembled
};

/// Puts the translator at the start of a run over its reader, just opened, with the VT table in force.
void translatorStart(Translator *t, const TranslationOutput &output);

/// Translates the whole source, to its end, to a stop (translationStopped) or to a record that an
/// output function refused (refused).
void translateSource(Translator *t);

/// Empties the output line.
void lineReset(OutputLine &line);

/// Appends `format` to the output line, each %s filled with the next argument as it stands.
QAV_INLINE void lineAppend(OutputLine &line, const Format &format, std::initializer_list<std::string_view> args = {}) {
  formatAppend(line.text, format, args);
}

/// The same for a format of one placeholder and a readable text, such as a token's or a translation.
QAV_INLINE void lineAppend(OutputLine &line, const Format &format, ReadableText arg) {
  formatAppend(line.text, format, arg);
}

/// Pads the output line with spaces to `column` characters; always adds at least one space.
void linePadTo(OutputLine &line, std::size_t column);

/// Hands the output line and a newline to the script output, then empties it.
void lineFlush(Translator *t);

/// Reports a warning about the reader's current line, about the most recent token.
void warn(Translator *t, const Format &format, std::initializer_list<std::string_view> args = {});

/// Puts a function table in force: 0 the VT table, 1 the HP table; any other number changes nothing.
void selectFunctionTable(Translator *t, int number);

/// Translates one source line; 1 to be called again, 0 when the translation is over.
int translateLine(Translator *t);

/// Each parser answers 1 when it recognised and translated its part, 0 otherwise.
int parseEndOfLine(Translator *t);
int parseComment(Translator *t, int keep);
int parseTerm(Translator *t);
int parseKeyboardId(Translator *t);
int parseSet(Translator *t);
int parseKeymap(Translator *t, int *skip);
int parseKeySpec(Translator *t, int *skip);
int parseShiftState(Translator *t);
int parseKeyName(Translator *t, int *skip);
int parseKeyCode(Translator *t, int *skip);
int parseEquals(Translator *t);
int parseFunctionList(Translator *t, int *skip);
int parseFunction(Translator *t, int *skip);
