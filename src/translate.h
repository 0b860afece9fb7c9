// The translator: the output line, warnings, the line dispatcher and the statement parsers.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "output.h"
#include "textbuffer.h"

struct QavFile;

/// The one output line being assembled; its write position is the end of `text`.
struct OutputLine {
  TextBuffer text;
};

extern OutputLine outputLine;

/// 1 once the translation has stopped before the end of the source.
extern int translationStopped;

/// Empties the output line.
void lineReset();

/// Appends `format` to the output line, each %s filled with the next argument as it stands.
QAV_INLINE void lineAppend(const Format &format, std::initializer_list<std::string_view> args = {}) {
  formatAppend(outputLine.text, format, args);
}

/// The same for a format of one placeholder and a readable text, such as a token's or a translation.
QAV_INLINE void lineAppend(const Format &format, ReadableText arg) { formatAppend(outputLine.text, format, arg); }

/// Pads the output line with spaces to `column` characters; always adds at least one space.
void linePadTo(std::size_t column);

/// Writes the output line and a newline to the script, then empties it.
void lineFlush();

/// Writes a warning about the reader's current line to the message stream.
void warn(const Format &format, std::initializer_list<std::string_view> args = {});

/// Puts a function table in force: 0 the VT table, 1 the HP table; any other number changes nothing.
void selectFunctionTable(int number);

/// Translates one source line; 1 to be called again, 0 when the translation is over.
int translateLine(QavFile *qavFileP);

/// Each parser answers 1 when it recognised and translated its part, 0 otherwise.
int parseEndOfLine(QavFile *qavFileP);
int parseComment(QavFile *qavFileP, int keep);
int parseTerm(QavFile *qavFileP);
int parseKeyboardId(QavFile *qavFileP);
int parseSet(QavFile *qavFileP);
int parseKeymap(QavFile *qavFileP, int *skip);
int parseKeySpec(QavFile *qavFileP, int *skip);
int parseShiftState(QavFile *qavFileP);
int parseKeyName(QavFile *qavFileP, int *skip);
int parseKeyCode(QavFile *qavFileP, int *skip);
int parseEquals(QavFile *qavFileP);
int parseFunctionList(QavFile *qavFileP, int *skip);
int parseFunction(QavFile *qavFileP, int *skip);
