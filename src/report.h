// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The migration report inside: its records (report.cpp), the mappings of text that its writers
// share (report_text.cpp), and the three writers (report_writers.cpp).
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "baseline.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qav2tuz {

/// What a diagnostic is to the baseline: there is none, it is new, or the baseline had it.
enum class BaselineState { NONE, NEW, UNCHANGED };

/// A diagnostic as a report keeps it for the JSON report and the SARIF log.
struct KeptDiagnostic {
  qav2tuz_code code;
  qav2tuz_severity severity;
  std::int64_t line, positionLine, positionColumn, positionLength;
  std::int64_t physicalLine; ///< the physical line it is about: its position's, or the reader's
  std::string message;
  std::string subject;
  std::uint64_t fingerprint = 0;
  BaselineState baseline = BaselineState::NONE;
};

/// One map of a report. Without QAV2TUZ_REPORT_DIAGNOSTICS a report keeps only its stopped maps,
/// and of them only the source, the line and the message that the summary names.
struct ReportMap {
  std::string source;
  std::string script;
  bool hasScript = false;
  qav2tuz_map_outcome outcome = QAV2TUZ_MAP_TRANSLATED;
  bool translated = false;         ///< a translation ended it: the table and the Ctrl-Z are its
  std::int64_t linesWritten = 0;   ///< the lines this run put in place: 0 for an unchanged or kept script
  std::int64_t linesUnchanged = 0; ///< the lines of a script left unchanged
  bool inPlace = false;            ///< it ended translated or stopped: its script has a state
  qav2tuz_script_state scriptState = QAV2TUZ_SCRIPT_NEW;
  qav2tuz_table table = QAV2TUZ_TABLE_VT;
  std::int64_t ctrlZOffset = -1;
  int textAfterCtrlZ = 0;
  qav2tuz_stop_reason stopReason = QAV2TUZ_STOP_NONE;
  std::int64_t stopLine = 0;
  std::string stopMessage;
  bool stoppedByError = false; ///< its error diagnostic was added: nothing may follow it
  std::string reason;          ///< why it was not opened, refused or not written, in the caller's words
  bool hasReason = false;
  std::int64_t warnings = 0;
  std::int64_t skipped = 0;                ///< warnings that left a line out
  std::vector<KeptDiagnostic> diagnostics; ///< kept in memory, in a report without a store
  std::uint64_t recordsAt = 0;             ///< in a report with a store: where its records begin in it
  std::uint64_t records = 0;               ///< and how many there are
};

/// Where a report with a store of the caller's keeps its maps' diagnostics: compact records, one
/// after another, in blocks of `block` bytes. Each full block goes to `write`, at its offset; the
/// bytes after the last one wait in `pending`. A report's memory then grows with its maps, never
/// with their diagnostics.
struct DiagnosticStore {
  qav2tuz_store_write_fn write = nullptr;
  qav2tuz_store_read_fn read = nullptr;
  void *user = nullptr;
  std::size_t block = std::size_t{1} << 20; ///< the size of a block (tests make it small)
  std::uint64_t written = 0;                ///< the bytes handed to `write`: whole blocks
  std::string pending;                      ///< the bytes after them, fewer than a block
  std::string record;                       ///< where the record being added is encoded

  std::uint64_t end() const { return written + pending.size(); }
};

/// A folder of the run that could not be read through.
struct UnreadFolder {
  std::string path;
  std::string reason;
};

/// One word that warnings of one code named, with what it cost.
struct NamedWord {
  qav2tuz_code code;
  std::string shown;  ///< as first written
  std::string folded; ///< its ASCII letters in capitals: the words compare without regard to case
  std::int64_t lines = 0;
  std::int64_t maps = 0;
  std::uint64_t lastMap = 0; ///< the number of the map that last counted, from 1
};

/// How the maps of a report ended, added up as each map ends.
struct ReportTotals {
  std::int64_t maps = 0, translated = 0, withWarnings = 0, stopped = 0, notOpened = 0, notWritten = 0;
  std::int64_t exists = 0, readOnly = 0, sameFile = 0, collision = 0, link = 0;
  std::int64_t linesWritten = 0, linesSkipped = 0;
  std::int64_t scriptsNew = 0, scriptsReplaced = 0, scriptsUnchanged = 0, linesUnchanged = 0, scriptsKept = 0;
  std::int64_t refused() const { return exists + readOnly + sameFile + collision + link; }
};

} // namespace qav2tuz

struct qav2tuz_report {
  unsigned flags = 0;
  std::vector<qav2tuz::ReportMap> maps; ///< every map ended, or only the stopped ones (above)
  qav2tuz::ReportMap current;           ///< the map begun, while `open`
  bool open = false;
  std::uint64_t begun = 0; ///< how many maps were begun
  qav2tuz::ReportTotals totals;
  std::vector<qav2tuz::UnreadFolder> folders;
  bool runFailed = false;
  bool dryRun = false;
  std::map<std::pair<int, std::string>, std::size_t> index; ///< (code, folded word) -> position in `named`
  std::vector<qav2tuz::NamedWord> named;
  bool stored = false; ///< the diagnostics go to `store` rather than to each map's list
  qav2tuz::DiagnosticStore store;
  std::string name;                                             ///< the name of the map begun, for its fingerprints
  std::uint64_t diagnosticsOfMap = 0;                           ///< the diagnostics added to the map begun
  std::unordered_map<std::uint64_t, std::uint64_t> occurrences; ///< line key -> the begun map's diagnostics with it
  qav2tuz::Baseline baseline;
  std::string baselineError;    ///< why the last baseline read was refused
  mutable int writing = 0;      ///< 1 while a writer or a store function runs: a call back into the report is refused
  mutable int freeWhenDone = 0; ///< 1 once qav2tuz_report_free was called from a write function

  bool keepsDiagnostics() const { return (flags & QAV2TUZ_REPORT_DIAGNOSTICS) != 0; }
};

namespace qav2tuz {

// ---- Text: what a report writes of the bytes it was given ---------------------------------------

/// Appends text of a source: bytes 32 to 126 as themselves, 128 to 255 as the characters of code
/// page 437 in UTF-8, every other byte as \u00XX; with `json`, a quote and a backslash escaped too.
void appendSourceText(std::string &out, std::string_view text, bool json);

/// The length of the UTF-8 character that begins at `at` (no surrogate, no overlong form, nothing
/// past U+10FFFF), or 0 when the bytes there are none.
std::size_t utf8Sequence(std::string_view text, std::size_t at);

/// 1 when every byte of `text` is part of a UTF-8 character.
bool isUtf8(std::string_view text);

/// Appends a path or a caller's words as a JSON string's contents: as UTF-8 where they are UTF-8,
/// U+FFFD for each byte that is part of no character, \u00XX for a control character, and a quote
/// and a backslash escaped.
void appendJsonText(std::string &out, std::string_view text);

/// Every byte but the letters, digits and -._~ as %XX, and the slash too unless `keepSlash`.
std::string percentEncoded(std::string_view bytes, bool keepSlash);

/// One step through UTF-8 text as a terminal is given it: a printable character, shown as it is,
/// or one byte that is part of no printable character (a control character, C0, DEL or C1; a
/// bidirectional formatting character; a byte of no valid UTF-8 character), shown as '?'.
struct TerminalStep {
  std::size_t length;  ///< the bytes of the text it takes: the character's, or 1
  bool printable;      ///< shown as it is; else as '?'
  std::size_t columns; ///< the columns it takes: those of the character, or of the '?'
};
TerminalStep terminalStep(std::string_view text, std::size_t at);

/// The columns that a printable code point takes on a terminal, by the built-in table (widths.h):
/// 2 for East Asian Wide and Fullwidth, 0 for the marks, the format characters and the like, 1
/// for every other.
std::size_t codePointColumns(char32_t point);

/// The columns of UTF-8 text on a terminal: each step's (qav2tuz_terminal_columns).
std::size_t terminalColumns(std::string_view text);

/// A text as a terminal shows it: its characters, each with the columns it takes.
struct TerminalText {
  std::string text;               ///< what the terminal is given
  std::vector<std::size_t> ends;  ///< where each character's bytes end in `text`
  std::vector<std::size_t> after; ///< the columns of the text up to the end of each character

  std::size_t columns() const { return after.empty() ? 0 : after.back(); }
  /// The text in at most `room` columns: whole, or cut with an ellipsis at its end, or at its
  /// start with `keepEnd` (for a path, whose last part says most).
  std::string fitted(std::size_t room, bool keepEnd = false) const;
};

/// Text of a source for a terminal, under the mapping of appendSourceText.
TerminalText terminalSource(std::string_view text);

/// A path or a caller's words for a terminal, as qav2tuz_terminal_name gives them: printable UTF-8
/// characters as themselves, and '?' for each other byte (terminalStep).
TerminalText terminalPath(std::string_view text);

/// The word with its ASCII letters in capitals, as the tables fold names.
std::string folded(std::string_view word);

// ---- Paths as URIs ----------------------------------------------------------------------------

/// How the system writes paths: with drive letters and backslashes (Windows), or without.
struct PathSyntax {
  bool windows;
};
#if defined(_WIN32)
inline constexpr PathSyntax hostPaths{true};
#else
inline constexpr PathSyntax hostPaths{false};
#endif

/// 1 for a path from the root: "/x", or on Windows "C:/x" and "C:\x".
bool absolutePath(std::string_view path, PathSyntax syntax);

/// The path with forward slashes and "." and ".." taken out, as far as they can be; a path from
/// the root stays at it.
std::string normalisedPath(std::string_view path, PathSyntax syntax);

/// Where a path lies, for the SARIF log: a URI relative to `folder` (normalised, from the root)
/// when the path lies inside it, else an absolute file: URI.
struct UriOf {
  std::string uri;
  bool relative = false;
};
UriOf uriOf(std::string_view path, const std::string &folder, PathSyntax syntax);

/// The file: URI of a normalised path from the root.
std::string fileUri(std::string_view absolute, PathSyntax syntax);

// ---- The diagnostics of the maps, read back -------------------------------------------------------

/// Reads the diagnostics of a report's maps back for a writer, from each map's list or from the
/// report's store, one block at a time.
class DiagnosticReader {
public:
  explicit DiagnosticReader(const qav2tuz_report &report) : report_(report) {}

  /// How many diagnostics `map` has.
  std::uint64_t count(const ReportMap &map) const {
    return report_.stored ? map.records : static_cast<std::uint64_t>(map.diagnostics.size());
  }

  /// Hands each diagnostic of `map` to `take`, in order. Answers false once a read of the store
  /// failed, or the report was freed from inside it: nothing more is to be written.
  template <typename Take> bool each(const ReportMap &map, Take take) {
    if (!report_.stored) {
      for (const KeptDiagnostic &d : map.diagnostics)
        take(d);
      return true;
    }
    at_ = map.recordsAt;
    for (std::uint64_t i = 0; i < map.records; ++i) {
      if (!next())
        return false;
      take(static_cast<const KeptDiagnostic &>(scratch_));
    }
    return true;
  }

private:
  bool atHand(std::string_view &run);
  bool bytes(std::size_t count, std::string &out);
  bool number(std::int64_t &out);
  bool next();

  const qav2tuz_report &report_;
  std::unique_ptr<char[]> block_;             ///< one block of the store, read back
  std::uint64_t blockAt_ = ~std::uint64_t{0}; ///< where it stands in the store; none yet
  std::uint64_t at_ = 0;                      ///< the next byte to read
  KeptDiagnostic scratch_{};                  ///< the diagnostic last read
};

// ---- The writers --------------------------------------------------------------------------------

qav2tuz_status writeSummary(const qav2tuz_report &report, std::size_t width, qav2tuz_write_fn write, void *user);
qav2tuz_status writeJson(const qav2tuz_report &report, qav2tuz_write_fn write, void *user);
qav2tuz_status writeSarif(const qav2tuz_report &report, const std::string &folder, qav2tuz_write_fn write, void *user);

} // namespace qav2tuz
