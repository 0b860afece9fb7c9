// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The translator: the output line, diagnostics, the line dispatcher and the statement parsers,
// all working on one translation object that holds everything a run needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "messages.h"
#include "output.h"
#include "qavfile.h"
#include "tables.h"
#include "textbuffer.h"

namespace qav2tuz {

/// One diagnostic about the source.
struct Diagnostic {
  const Message *kind = nullptr;          ///< what it says: its code, severity and format
  std::int64_t line = 0;                  ///< the line it names, as the diagnostic line prints it
  std::string_view message;               ///< the message alone; a NUL byte follows it
  std::string_view subject;               ///< the word of the source that it quotes, within `message`; may be empty
  QavPosition position;                   ///< where the token it is about begins; (0, 0) for none
  std::int64_t physicalLine = 0;          ///< the physical line it is about: its token's, or the reader's
  qav2tuz_table table = QAV2TUZ_TABLE_VT; ///< the function table in force when it was found
};

/// One script line and the physical source lines it was translated from.
struct ScriptRecord {
  std::string_view bytes; ///< the line, its newline included
  std::int64_t firstLine = 0;
  std::int64_t lastLine = 0;
  qav2tuz_table table = QAV2TUZ_TABLE_VT; ///< the function table in force once it was translated
};

/// What one token was to the translator, for an output that asks: an editor's colours and hints.
struct TokenNote {
  qav2tuz_token_role role = QAV2TUZ_TOKEN_OTHER;
  QavPosition position;                   ///< where the token stands
  const char *translation = nullptr;      ///< what it becomes: constant text with a NUL after it, or null
  const char *translationAfter = "";      ///< for a key code or a character code, the text after its number
  const Message *kind = nullptr;          ///< the diagnostic it gave, or null
  qav2tuz_table table = QAV2TUZ_TABLE_VT; ///< the function table in force when it was read
};

/// Where a translation hands what it writes: each script line to `script`, or, when that is null,
/// with its source lines to `scriptRecord`; each diagnostic to `diagnostic`; and, when `token` is
/// set, what each token that a parser took was to it. Each answers 0, or
/// nonzero to refuse the record; after a refusal nothing more is handed out and the translation
/// ends with its line.
struct TranslationOutput {
  int (*script)(void *user, const char *record, std::size_t length) = nullptr;
  int (*scriptRecord)(void *user, const ScriptRecord &record) = nullptr;
  void *scriptUser = nullptr;
  int (*diagnostic)(void *user, const Diagnostic &diagnostic) = nullptr;
  void *diagnosticUser = nullptr;
  int (*token)(void *user, const TokenNote &note) = nullptr;
  void *tokenUser = nullptr;
};

/// The one output line being assembled; its write position is the end of `text`.
struct OutputLine {
  TextBuffer text;
};

/// One translation: the reader, where the output goes, the output line, the function table in
/// force and how the run ended. The reader lives inside it, opened in place (qavFileStart...), so
/// that the parsers reach it at a fixed place; it and the output line keep the room they grew from
/// one run to the next.
struct Translator {
  QavFile reader;
  TranslationOutput output;
  OutputLine outputLine;
  TranslationTable currentFunctionTable = nullptr; ///< the function table that functionLookup searches
  int translationStopped = 0;                      ///< 1 once the translation has stopped before the end
  qav2tuz_stop_reason stopReason = QAV2TUZ_STOP_NONE;
  int refused = 0;               ///< 1 once an output function has refused a record
  std::int64_t linesWritten = 0; ///< script lines handed out and accepted
  std::int64_t firstLine = 0;    ///< the physical line of the first token of the line being translated
  TextBuffer diagnosticMessage;  ///< where a diagnostic's message is assembled
};

/// Puts the outcome of a run at its start: no lines, no stop, the VT table in force.
void translatorReset(Translator *t);

/// Puts the translator at the start of a run over its reader, just opened, with the VT table in force.
void translatorStart(Translator *t, const TranslationOutput &output);

/// Translates the whole source, to its end, to a stop (translationStopped) or to a record that an
/// output function refused (refused).
void translateSource(Translator *t);

/// Puts a function table in force: 0 the VT table, 1 the HP table; any other number changes nothing.
void selectFunctionTable(Translator *t, int number);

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

} // namespace qav2tuz
