// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The translator: the output line, diagnostics, the line dispatcher and the statement parsers,
// all working on one translation object that holds everything a run needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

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
  std::string_view lineText; ///< the bytes of that line without its line end; empty for an output that does not
                             ///< ask for them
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
/// ends with its line. With `lineTexts` set, each diagnostic carries the text of its line: it waits
/// until the reader has passed the end of that line, and the script lines and diagnostics after it
/// wait with it, in order (token notes do not wait).
struct TranslationOutput {
  int (*script)(void *user, const char *record, std::size_t length) = nullptr;
  int (*scriptRecord)(void *user, const ScriptRecord &record) = nullptr;
  void *scriptUser = nullptr;
  int (*diagnostic)(void *user, const Diagnostic &diagnostic) = nullptr;
  void *diagnosticUser = nullptr;
  int (*token)(void *user, const TokenNote &note) = nullptr;
  void *tokenUser = nullptr;
  int lineTexts = 0;
};

/// How what a translation makes goes out: as it is made, into the queue while a diagnostic waits
/// for the end of its line, or nowhere once an output has refused a record.
enum OutputFlow : int { OUTPUT_FLOWS = 0, OUTPUT_WAITS = 1, OUTPUT_REFUSED = 2 };

/// A script line or a diagnostic that waits for the end of a diagnostic's line. Its bytes (the
/// script line, or the message and a NUL) stand in the queue's bytes from `at`; the views of the
/// record are made again from there when it is handed out.
struct HeldRecord {
  bool isDiagnostic = false;
  Diagnostic diagnostic;
  ScriptRecord script;
  std::size_t at = 0;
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
  OutputFlow flow = OUTPUT_FLOWS; ///< OUTPUT_REFUSED once an output function has refused a record
  std::int64_t linesWritten = 0;  ///< script lines handed out and accepted
  std::int64_t firstLine = 0;     ///< the physical line of the first token of the line being translated
  TextBuffer diagnosticMessage;   ///< where a diagnostic's message is assembled
  Diagnostic made;                ///< the diagnostic being made; its message stands in diagnosticMessage
  int madeWaitsForSkip = 0;       ///< 1 while it is a warning that waits for the rest of its line to be skipped
  std::vector<HeldRecord> held;   ///< what waits, in the order it was made; kept from run to run
  TextBuffer heldBytes;           ///< the bytes of what waits
  TextBuffer lineText;            ///< the text of the line of the diagnostic being handed out
};

/// Puts the outcome of a run at its start: no lines, no stop, the VT table in force.
void translatorReset(Translator *t);

/// Puts the translator at the start of a run over its reader, just opened, with the VT table in force.
void translatorStart(Translator *t, const TranslationOutput &output);

/// Translates the whole source, to its end, to a stop (translationStopped) or to a record that an
/// output function refused (flow OUTPUT_REFUSED), and hands out what waited.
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
