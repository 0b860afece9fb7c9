// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The three forms of a migration report, written from its records: the summary for a terminal, the
// JSON report and the SARIF 2.1.0 log (docs/report.md). Each writes what it makes in blocks to the
// caller's function, and every text goes out through one of the mappings of report_text.cpp.

#include "report.h"

#include "fingerprint.h"

#include "messages.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <unordered_map>

namespace qav2tuz {

namespace {

// What a writer has made and not yet handed to the caller's function, and whether it refused. A
// report freed from inside the write function takes nothing more.
struct Writer {
  // The report is held by reference and read again at each flush, for its `freeWhenDone` may
  // change during a call of `write`.
  const qav2tuz_report &report;
  qav2tuz_write_fn write;
  void *user;
  std::string held;
  // Once set it stays set: the writers run on to their end, but nothing more is handed over.
  bool refused = false;

  // A threshold, not a limit: `held` grows past it until the next maybeFlush(), so blocks end
  // where a writer chose to check.
  static constexpr std::size_t hold = std::size_t{64} * 1024;

  void flush() {
    refused = refused || report.freeWhenDone; // freed from inside a write or a read of its store
    if (!refused && !held.empty() && write(user, held.data(), held.size()) != 0)
      refused = true;
    refused = refused || report.freeWhenDone;
    held.clear();
  }
  void maybeFlush() {
    if (held.size() >= hold)
      flush();
  }
  Writer &operator<<(std::string_view text) {
    held += text;
    return *this;
  }
  Writer &operator<<(std::int64_t number) {
    char digits[24];
    held.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
    return *this;
  }
  Writer &source(std::string_view text) { // a JSON string of source text
    held += '"';
    appendSourceText(held, text, true);
    held += '"';
    return *this;
  }
  Writer &text(std::string_view bytes) { // a JSON string of a path or a caller's words
    held += '"';
    appendJsonText(held, bytes);
    held += '"';
    return *this;
  }
  qav2tuz_status end() {
    flush();
    return refused ? QAV2TUZ_WRITE_REFUSED : QAV2TUZ_OK;
  }
  // The store could not give the diagnostics back: what was made before goes out, and no more.
  qav2tuz_status fail() {
    flush();
    return QAV2TUZ_WRITE_REFUSED;
  }
};

// Codes count from 1 and `msg::all` must stand in their order. The code is not checked against the
// range; the SARIF log relies on the same order for its rule indexes.
const Message &messageOf(qav2tuz_code code) { return *msg::all[code - 1]; }

const char *outcomeName(qav2tuz_map_outcome outcome) {
  switch (outcome) {
  case QAV2TUZ_MAP_TRANSLATED:
    return "translated";
  case QAV2TUZ_MAP_STOPPED:
    return "stopped";
  case QAV2TUZ_MAP_NOT_OPENED:
    return "not-opened";
  case QAV2TUZ_MAP_NOT_WRITTEN:
    return "not-written";
  default:
    // The four refusals share this one name; refusalName() tells them apart.
    return "refused";
  }
}

const char *refusalName(qav2tuz_map_outcome outcome) {
  switch (outcome) {
  case QAV2TUZ_MAP_REFUSED_EXISTS:
    return "existing-script";
  case QAV2TUZ_MAP_REFUSED_READ_ONLY:
    return "read-only";
  case QAV2TUZ_MAP_REFUSED_SAME_FILE:
    return "same-file";
  case QAV2TUZ_MAP_REFUSED_COLLISION:
    return "collision";
  case QAV2TUZ_MAP_REFUSED_LINK:
    return "link";
  default:
    return nullptr;
  }
}

const char *stateName(qav2tuz_script_state state) {
  switch (state) {
  case QAV2TUZ_SCRIPT_REPLACED:
    return "\"replaced\"";
  case QAV2TUZ_SCRIPT_UNCHANGED:
    return "\"unchanged\"";
  case QAV2TUZ_SCRIPT_KEPT:
    return "\"kept\"";
  default:
    return "\"new\"";
  }
}

const char *baselineName(BaselineState state) { return state == BaselineState::NEW ? "new" : "unchanged"; }

// Looks the reason up among the messages, so that the JSON report names a stop by the identifier
// of its diagnostic. jsonMap() calls it for stopped maps alone.
const char *stopName(qav2tuz_stop_reason reason) {
  for (const Message *m : msg::all)
    if (m->stopReason == reason)
      return m->identifier;
  return "none";
}

// The words that warnings named, most lines first, ties by the word and then by code: those that
// cost lines (lost), or those that were changed.
std::vector<const NamedWord *> namedSorted(const qav2tuz_report &report, bool lost) {
  // The pointers lead into `report.named` and hold only as long as that vector is not changed.
  std::vector<const NamedWord *> out;
  for (const NamedWord &n : report.named)
    if (messageOf(n.code).skipsLine() == lost)
      out.push_back(&n);
  std::sort(out.begin(), out.end(), [](const NamedWord *a, const NamedWord *b) {
    if (a->lines != b->lines)
      return a->lines > b->lines;
    if (a->folded != b->folded)
      return a->folded < b->folded;
    // A word can stand under several codes, so the code settles the last ties. As the index keeps
    // one entry for each code and folded word, the order is then complete and the output the same
    // on each run, though std::sort is not stable.
    return a->code < b->code;
  });
  return out;
}

// ---- The summary ---------------------------------------------------------------------------------

// A code's kind in words: its identifier with spaces.
std::string kindOf(qav2tuz_code code) {
  std::string kind = messageOf(code).identifier;
  std::replace(kind.begin(), kind.end(), '-', ' ');
  return kind;
}

std::string padLeft(std::int64_t number, std::size_t width) {
  char digits[24];
  const std::string text(digits,
                         static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
  // A number wider than the column is written whole, never cut; a width of 0 gives the bare
  // digits.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padLeft(std::string_view text, std::size_t width) {
  return text.size() >= width ? std::string(text) : std::string(width - text.size(), ' ') + std::string(text);
}

std::size_t digitsOf(std::int64_t number) { return padLeft(number, 0).size(); }

// The columns of terminal text, by the table that every count of the summary uses.
std::size_t columnsOf(std::string_view text) { return terminalColumns(text); }

// The first of `indents` at which a word of `longest` columns still fits in `width`.
std::size_t indentFor(std::initializer_list<std::size_t> indents, std::size_t longest, std::size_t width) {
  // The indents come with the preferred one first. With {37, 4, 2}, a longest word of 20 and a
  // width of 50, 37 + 20 is too much and 4 is taken.
  for (const std::size_t indent : indents)
    if (indent + longest <= width)
      return indent;
  return 0;
}

// Words written after what a line holds, separated by a space (the first by `gap` spaces), as
// many to a line as `width` takes; each line that follows begins with `indent` spaces.
class Wrapped {
public:
  // `used` is the number of columns the caller has already written on the line. The constructor
  // writes nothing itself, so a wrong count shifts the first wrap.
  Wrapped(Writer &out, std::size_t width, std::size_t indent, std::size_t used, std::size_t gap = 1)
      : out_(out), width_(width), indent_(indent), used_(used), gap_(gap) {}

  void word(std::string_view text) {
    const std::size_t columns = columnsOf(text);
    // A line holding just its indent is never broken again: a word too wide even for that is
    // written there and runs over, instead of leaving an empty line.
    if (!fresh_ && used_ + gap_ + columns > width_) {
      out_ << "\n" << std::string(indent_, ' ');
      used_ = indent_;
      fresh_ = true;
    }
    if (!fresh_) {
      // Skipped at the start of a wrapped line, where the indent takes the place of the gap. After
      // the first word the gap is one space, whatever it was at the start.
      out_ << std::string(gap_, ' ');
      used_ += gap_;
    }
    out_ << text;
    used_ += columns;
    fresh_ = false;
    gap_ = 1;
  }
  // Each word of a terminal text, split at its spaces; a word too long for a line is shortened.
  void words(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      // Several spaces in a row give empty pieces, which are passed over, so the words come out
      // with single spaces.
      if (end > at)
        word(text.substr(at, end - at));
      at = end + 1;
    }
  }
  // At least 1, so that on a terminal narrower than the indent a word is still shortened to an
  // ellipsis and not to nothing.
  std::size_t room() const { return width_ > indent_ ? width_ - indent_ : 1; }

private:
  Writer &out_;
  std::size_t width_, indent_, used_, gap_;
  bool fresh_ = false;
};

// Each word of a caller's words or of a source's text, mapped for the terminal and shortened to
// what a line holds.
void wrapWords(Wrapped &line, std::string_view bytes, bool sourceText) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = std::min(bytes.find(' ', at), bytes.size());
    if (end > at) {
      // Split before it is mapped, since fitted() shortens one text as a whole. Cutting at a space
      // cannot break a UTF-8 character, whose further bytes are all 128 or above.
      const std::string_view word = bytes.substr(at, end - at);
      line.word((sourceText ? terminalSource(word) : terminalPath(word)).fitted(line.room()));
    }
    at = end + 1;
  }
}

// A title, wrapped at its words to the width.
void title(Writer &out, std::string_view text, std::size_t width) {
  // What stands before has ended its own line, so this newline makes the blank line that parts the
  // sections.
  out << "\n";
  Wrapped line(out, width, 0, 0, 0);
  line.words(text);
  out << "\n";
}

// "  PATH, line 3: MESSAGE" or "  PATH: REASON": a path shortened at its start to fit a line,
// then words wrapped at an indent of 4.
void pathLine(Writer &out, std::string_view path, std::string_view after, std::string_view words, bool sourceText,
              std::size_t width) {
  out << "  ";
  Wrapped line(out, width, 4, 2, 0);
  // Path and punctuation go out as one word, so a path with spaces is not wrapped and the comma or
  // colon stays with it. With a width of 80 and "," the path gets 77 columns. The width must be at
  // least 2 + after.size(), as the subtraction is unsigned.
  line.word(terminalPath(path).fitted(width - 2 - after.size(), true) + std::string(after));
  wrapWords(line, words, sourceText);
}

void summaryTable(Writer &out, const std::vector<const NamedWord *> &rows, std::size_t width, std::string_view what) {
  if (rows.empty())
    return;
  // A first pass measures the rows, for the columns must be known before the heading is written.
  // Six is the least width of the two counts.
  std::size_t kindWidth = 0, linesWidth = 6, mapsWidth = 6;
  for (const NamedWord *n : rows) {
    kindWidth = std::max(kindWidth, kindOf(n->code).size());
    linesWidth = std::max(linesWidth, digitsOf(n->lines));
    mapsWidth = std::max(mapsWidth, digitsOf(n->maps));
  }
  title(out, what, width);
  out << "  " << padLeft("lines", linesWidth) << "  " << padLeft("maps", mapsWidth) << "  what\n";
  // With both counts at their least width this is 2 + 6 + 2 + 6 + 2 = 18, the column where "what"
  // begins.
  const std::size_t lead = 2 + linesWidth + 2 + mapsWidth + 2; // the two counts and their gaps
  const std::size_t used = lead + kindWidth + 2;
  for (const NamedWord *n : rows) {
    const std::string kind = kindOf(n->code);
    const bool names = messageOf(n->code).format.placeholders() > 0; // it names a word: show it, or ''
    const TerminalText word = terminalSource(n->shown.empty() ? std::string_view("''") : std::string_view(n->shown));
    out << "  " << padLeft(n->lines, linesWidth) << "  " << padLeft(n->maps, mapsWidth) << "  ";
    // The word gets a column of its own only if at least 12 columns are left for it. With a `lead`
    // of 18 and a longest kind of 14, `used` is 34 and the terminal needs 46 columns.
    if (names && width >= used + 12) { // the word in its column
      out << kind << std::string(kindWidth - kind.size() + 2, ' ') << word.fitted(width - used);
    } else { // on a narrow terminal the kind wraps, and the word has a line of its own
      Wrapped line(out, width, lead, lead, 0);
      line.words(kind);
      if (names)
        out << "\n" << std::string(lead + 2, ' ') << word.fitted(width > lead + 2 ? width - lead - 2 : 1);
    }
    out << "\n";
    out.maybeFlush();
  }
}

// "1 existing script differs from its new translation.", or of 2 scripts. The summary names no
// option of a program's: what replaces them is for the program to say.
std::string differing(std::int64_t count) {
  return count == 1 ? "1 existing script differs from its new translation."
                    : padLeft(count, 0) + " existing scripts differ from their new translations.";
}

qav2tuz_status writeSummary(const qav2tuz_report &report, std::size_t width, Writer &out) {
  const ReportTotals &t = report.totals;
  const bool dry = report.dryRun;
  const auto folders = static_cast<std::int64_t>(report.folders.size());
  const std::int64_t scriptsWritten = t.scriptsNew + t.scriptsReplaced;
  std::size_t numberWidth = 8;
  for (const std::int64_t n :
       {t.maps, t.translated, t.withWarnings, t.stopped, t.refused(), t.notOpened, t.notWritten, scriptsWritten,
        t.scriptsUnchanged, t.scriptsKept, t.linesWritten, t.linesUnchanged, t.linesSkipped, folders})
    numberWidth = std::max(numberWidth, digitsOf(n));
  // A row: its label in 26 columns, the count right-aligned after it, and what more it says in
  // parentheses, wrapped where it would run past the width.
  const auto row = [&](std::string_view label, std::int64_t count, const std::vector<std::string> &more = {}) {
    out << label << std::string(label.size() < 26 ? 26 - label.size() : 1, ' ') << padLeft(count, numberWidth);
    std::size_t longest = 0;
    for (const std::string &piece : more)
      longest = std::max(longest, piece.size());
    Wrapped line(out, width, indentFor({26 + numberWidth + 3, 4, 2}, longest, width), 26 + numberWidth, 2);
    for (const std::string &piece : more)
      line.word(piece);
    out << "\n";
  };
  const auto parenthesised = [](std::vector<std::string> pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i)
      pieces[i] = (i == 0 ? "(" : "") + pieces[i] + (i + 1 == pieces.size() ? ")" : ",");
    return pieces;
  };
  if (dry) { // the counts that follow are what the run would have made
    Wrapped line(out, width, 0, 0, 0);
    line.words("Dry run: no script and no folder was written; the counts are what the run would make.");
    out << "\n\n";
  }
  row("Maps found", t.maps);
  row("  translated to the end", t.translated,
      t.withWarnings > 0 ? parenthesised({padLeft(t.withWarnings, 0) + " with warnings"}) : std::vector<std::string>{});
  row("  stopped", t.stopped);
  std::vector<std::string> why;
  const std::pair<const char *, std::int64_t> reasons[] = {{"existing script", t.exists},
                                                           {"read-only", t.readOnly},
                                                           {"same file", t.sameFile},
                                                           {"collision", t.collision},
                                                           {t.link == 1 ? "link" : "links", t.link}};
  for (const auto &[name, count] : reasons)
    if (count > 0)
      why.push_back(padLeft(count, 0) + " " + name);
  row(dry ? "  would be refused" : "  refused", t.refused(), parenthesised(why));
  row("  not opened", t.notOpened);
  if (t.notWritten > 0)
    row(dry ? "  would not be written" : "  not written", t.notWritten);
  // Where every script is new, the lines written say it all; else the scripts are told apart.
  if (t.scriptsReplaced > 0 || t.scriptsUnchanged > 0 || t.scriptsKept > 0) {
    std::vector<std::string> kinds;
    if (t.scriptsNew > 0)
      kinds.push_back(padLeft(t.scriptsNew, 0) + " new");
    if (t.scriptsReplaced > 0)
      kinds.push_back(padLeft(t.scriptsReplaced, 0) + (dry ? " to replace" : " replaced"));
    row(dry ? "Scripts to write" : "Scripts written", scriptsWritten, parenthesised(kinds));
    if (t.scriptsUnchanged > 0)
      row("Scripts unchanged", t.scriptsUnchanged);
    if (t.scriptsKept > 0)
      row(dry ? "Scripts to keep" : "Scripts kept", t.scriptsKept);
  }
  row(dry ? "Lines to write" : "Lines written", t.linesWritten);
  if (t.scriptsUnchanged > 0)
    row("Lines unchanged", t.linesUnchanged);
  row("Lines skipped", t.linesSkipped);
  if (folders > 0)
    row("Folders not read", folders);
  if (report.baseline.given) {
    row("New since the baseline", report.baseline.fresh);
    row("Fixed since the baseline", report.baseline.gone());
  }
  if (t.exists > 0)
    title(out, differing(t.exists), width);
  if (t.stopped > 0) {
    title(out, "Stopped before the end:", width);
    for (const ReportMap &m : report.maps) {
      if (m.outcome != QAV2TUZ_MAP_STOPPED)
        continue;
      pathLine(out, m.source, ",", "line " + padLeft(m.stopLine, 0) + ": " + m.stopMessage, true, width);
      if (m.inPlace && m.scriptState == QAV2TUZ_SCRIPT_KEPT) { // on a line of its own, under the message
        out << "\n    ";
        Wrapped line(out, width, 4, 4, 0);
        line.words(dry ? "(its old script would be kept as it is)" : "(its old script was kept as it was)");
      }
      out << "\n";
      out.maybeFlush();
    }
  }
  if (folders > 0) {
    title(out, "Folders not read:", width);
    for (const UnreadFolder &f : report.folders) {
      pathLine(out, f.path, ":", f.reason, false, width);
      out << "\n";
      out.maybeFlush();
    }
  }
  summaryTable(out, namedSorted(report, true), width, "Lost: the lines skipped, by what their warnings named");
  summaryTable(out, namedSorted(report, false), width, "Changed, not lost: shift states converted or ignored");
  return out.end();
}

// ---- The JSON report -------------------------------------------------------------------------------

void jsonNamed(Writer &out, const std::vector<const NamedWord *> &rows) {
  out << "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const NamedWord &n = *rows[i];
    // The separator goes before each entry, with the first told apart, so that no comma is left
    // after the last one. The other lists of the JSON and SARIF forms do the same.
    out << (i == 0 ? "\n" : ",\n") << "    {\"code\": " << std::int64_t{n.code} << ", \"identifier\": \""
        << messageOf(n.code).identifier << "\", \"subject\": ";
    out.source(n.shown) << ", \"lines\": " << n.lines << ", \"maps\": " << n.maps << "}";
    out.maybeFlush();
  }
  out << (rows.empty() ? "]" : "\n  ]");
}

// A path that is no UTF-8 is written with U+FFFD in its place; its bytes follow, percent-encoded.
void jsonBytes(Writer &out, std::string_view name, std::string_view path, std::string_view indent) {
  // U+FFFD loses the bytes it replaces, and this member keeps them: a name of "caf" and byte 0x82
  // gives "caf%82". It opens with a comma, so it must follow another member of the same object.
  if (!isUtf8(path))
    out << ",\n" << indent << "\"" << name << "\": \"" << percentEncoded(path, false) << "\"";
}

// A map's object; false once its diagnostics could not be read back from the store.
bool jsonMap(Writer &out, DiagnosticReader &diagnostics, const ReportMap &m) {
  out << "    {\n      \"source\": ";
  out.text(m.source) << ",\n      \"script\": ";
  if (m.hasScript)
    out.text(m.script);
  else
    out << "null";
  out << ",\n      \"outcome\": \"" << outcomeName(m.outcome) << "\"";
  if (const char *why = refusalName(m.outcome))
    out << ",\n      \"refused\": \"" << why << "\"";
  if (m.hasReason) {
    out << ",\n      \"reason\": ";
    out.text(m.reason);
  }
  if (m.outcome == QAV2TUZ_MAP_STOPPED) {
    out << ",\n      \"stopped\": {\"line\": " << m.stopLine << ", \"reason\": \"" << stopName(m.stopReason)
        << "\", \"message\": ";
    out.source(m.stopMessage) << "}";
  }
  out << ",\n      \"linesWritten\": " << m.linesWritten << ",\n      \"table\": ";
  out << (m.translated ? (m.table == QAV2TUZ_TABLE_HP ? "\"HP\"" : "\"VT\"") : "null");
  out << ",\n      \"ctrlZ\": ";
  if (m.ctrlZOffset >= 0)
    out << "{\"offset\": " << m.ctrlZOffset << ", \"textAfter\": " << (m.textAfterCtrlZ ? "true" : "false") << "}";
  else
    out << "null";
  out << ",\n      \"diagnostics\": [";
  bool first = true;
  const bool read = diagnostics.each(m, [&](const KeptDiagnostic &d) {
    out << (first ? "\n" : ",\n") << "        {\"code\": " << std::int64_t{d.code} << ", \"identifier\": \""
        << messageOf(d.code).identifier << "\", \"severity\": \"" << (d.severity == QAV2TUZ_ERROR ? "error" : "warning")
        << "\", \"line\": " << d.line << ", \"position\": ";
    if (d.positionLine > 0)
      out << "{\"line\": " << d.positionLine << ", \"column\": " << d.positionColumn
          << ", \"length\": " << d.positionLength << "}";
    else
      out << "null";
    out << ", \"subject\": ";
    out.source(d.subject) << ", \"message\": ";
    out.source(d.message) << ", \"fingerprint\": \"" << fingerprintText(d.fingerprint).view() << "\"";
    if (d.baseline != BaselineState::NONE)
      out << ", \"baselineState\": \"" << baselineName(d.baseline) << "\"";
    out << "}";
    out.maybeFlush();
    first = false;
  });
  if (!read)
    return false;
  out << (diagnostics.count(m) == 0 ? "]" : "\n      ]");
  jsonBytes(out, "sourceBytes", m.source, "      ");
  if (m.hasScript)
    jsonBytes(out, "scriptBytes", m.script, "      ");
  out << ",\n      \"scriptState\": " << (m.inPlace ? stateName(m.scriptState) : "null") << "\n    }";
  return true;
}

qav2tuz_status writeJson(const qav2tuz_report &report, Writer &out) {
  out << "{\n  \"tool\": {\"name\": \"qav2tuz\", \"version\": \"" << qav2tuz_version() << "\"},\n  \"maps\": [";
  DiagnosticReader diagnostics(report);
  for (std::size_t i = 0; i < report.maps.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n");
    if (!jsonMap(out, diagnostics, report.maps[i]))
      return out.fail();
    out.maybeFlush();
  }
  const ReportTotals &t = report.totals;
  out << (report.maps.empty() ? "],\n" : "\n  ],\n") << "  \"totals\": {\"maps\": " << t.maps
      << ", \"translated\": " << t.translated << ", \"withWarnings\": " << t.withWarnings
      << ", \"stopped\": " << t.stopped << ", \"refused\": " << t.refused() << ", \"notOpened\": " << t.notOpened
      << ", \"notWritten\": " << t.notWritten << ", \"linesWritten\": " << t.linesWritten
      << ", \"linesSkipped\": " << t.linesSkipped << ", \"scriptsNew\": " << t.scriptsNew
      << ", \"scriptsReplaced\": " << t.scriptsReplaced << ", \"scriptsUnchanged\": " << t.scriptsUnchanged
      << ", \"linesUnchanged\": " << t.linesUnchanged << ", \"scriptsKept\": " << t.scriptsKept;
  if (!report.folders.empty())
    out << ", \"foldersNotRead\": " << static_cast<std::int64_t>(report.folders.size());
  if (report.baseline.given)
    out << ", \"newSinceBaseline\": " << report.baseline.fresh
        << ", \"unchangedSinceBaseline\": " << report.baseline.unchanged
        << ", \"fixedSinceBaseline\": " << report.baseline.gone();
  out << "},\n  \"lost\": ";
  jsonNamed(out, namedSorted(report, true));
  out << ",\n  \"changed\": ";
  jsonNamed(out, namedSorted(report, false));
  if (!report.folders.empty()) {
    out << ",\n  \"foldersNotRead\": [";
    for (std::size_t i = 0; i < report.folders.size(); ++i) {
      const UnreadFolder &f = report.folders[i];
      out << (i == 0 ? "\n" : ",\n") << "    {\"path\": ";
      out.text(f.path) << ", \"reason\": ";
      out.text(f.reason);
      if (!isUtf8(f.path))
        out << ", \"pathBytes\": \"" << percentEncoded(f.path, false) << "\"";
      out << "}";
      out.maybeFlush();
    }
    out << "\n  ]";
  }
  out << ",\n  \"dryRun\": " << (report.dryRun ? "true" : "false") << "\n}\n";
  return out.end();
}

// ---- The SARIF log -----------------------------------------------------------------------------------

// The notifications of the run's invocation: what became of a map or folder that no result tells.
// Each keeps its place in the list, which the notifications name: a new one comes at its end.
struct NotificationKind {
  const char *id;
  const char *description;
  const char *level;
};
constexpr NotificationKind notifications[] = {
    {"map-not-opened", "A map's source could not be opened for reading.", "error"},
    {"map-refused", "A map was not translated, for its script may not be written.", "error"},
    {"map-not-written", "A map's script could not be written.", "error"},
    {"folder-not-read", "A folder of the run could not be read through: the maps in it were not found.", "error"},
    // A warning: the map's error is a result of its own, and the script that stays is not the
    // translation of its source.
    {"map-script-kept", "A map's translation stopped, and the script that was there was kept as it was.", "warning"},
};
enum Notification { notOpened, refused, notWritten, folderNotRead, scriptKept };

// What the notification of a map says: the reason the program gave, or the report's own words.
std::string notificationText(const ReportMap &m, bool dry) {
  if (m.hasReason)
    return m.reason;
  const std::string script = m.hasScript ? "'" + m.script + "'" : "its script";
  if (m.inPlace) // its script was kept
    return (m.hasScript ? script : std::string("The script")) +
           (dry ? " would be kept as it is" : " was kept as it was");
  switch (m.outcome) {
  case QAV2TUZ_MAP_NOT_OPENED:
    return "The source could not be opened";
  case QAV2TUZ_MAP_REFUSED_EXISTS:
    return script + " exists";
  case QAV2TUZ_MAP_REFUSED_READ_ONLY:
    return script + " is read-only or a folder";
  case QAV2TUZ_MAP_REFUSED_SAME_FILE:
    return script + " would be a source of the run";
  case QAV2TUZ_MAP_REFUSED_COLLISION:
    return "Another map would write " + script + " too";
  case QAV2TUZ_MAP_REFUSED_LINK:
    return script + " is a symbolic link";
  default:
    return "The script " + (m.hasScript ? script + " " : std::string()) + "could not be written";
  }
}

// Leaves the physical location, the location and the array open, so that a result can still add
// its region. Each caller must close them with "}}]", and its own object after that.
void sarifLocation(Writer &out, const UriOf &where) {
  out << "\"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": ";
  out.text(where.uri);
  if (where.relative)
    out << ", \"uriBaseId\": \"PWD\"";
  out << "}";
}

void sarifNotification(Writer &out, bool &first, Notification kind, std::string_view text, const UriOf &where) {
  out << (first ? "\n" : ",\n") << "            {\"descriptor\": {\"id\": \"" << notifications[kind].id
      << "\", \"index\": " << std::int64_t{kind} << "}, \"level\": \"" << notifications[kind].level
      << "\", \"message\": {\"text\": ";
  out.text(text) << "}, ";
  sarifLocation(out, where);
  out << "}}]}";
  out.maybeFlush();
  first = false;
}

void sarifInvocation(Writer &out, const qav2tuz_report &report, const std::string &folder) {
  const bool successful = report.totals.translated == report.totals.maps && report.folders.empty() && !report.runFailed;
  out << "      \"invocations\": [\n        {\n          \"executionSuccessful\": " << (successful ? "true" : "false")
      << ",\n          \"toolExecutionNotifications\": [";
  bool first = true;
  for (const ReportMap &m : report.maps) {
    const bool kept = m.inPlace && m.scriptState == QAV2TUZ_SCRIPT_KEPT;
    const Notification kind = kept                                   ? scriptKept
                              : m.outcome == QAV2TUZ_MAP_NOT_OPENED  ? notOpened
                              : m.outcome == QAV2TUZ_MAP_NOT_WRITTEN ? notWritten
                                                                     : refused;
    if (kept || !m.inPlace)
      sarifNotification(out, first, kind, notificationText(m, report.dryRun), uriOf(m.source, folder, hostPaths));
  }
  for (const UnreadFolder &f : report.folders) {
    UriOf where = uriOf(f.path, folder, hostPaths);
    if (where.uri.empty() || where.uri.back() != '/')
      where.uri += '/';
    sarifNotification(out, first, folderNotRead, f.reason, where);
  }
  out << (first ? "]" : "\n          ]");
  if (report.dryRun) // nothing was written: the log tells what the run would have made
    out << ",\n          \"properties\": {\"dryRun\": true}";
  out << "\n        }\n      ],\n";
}

// The end of a result: its fingerprint, and what it is to the baseline when there is one.
void sarifFingerprint(Writer &out, std::uint64_t fingerprint, const char *state) {
  out << ", \"partialFingerprints\": {\"" << fingerprintKey << "\": \"" << fingerprintText(fingerprint).view() << "\"}";
  if (state != nullptr)
    out << ", \"baselineState\": \"" << state << "\"";
  out << "}";
}

// The baseline's diagnostics that this run has not met again, as results that are absent: of the
// diagnostics with one fingerprint, the last ones.
void sarifFixed(Writer &out, const qav2tuz_report &report, const std::string &folder, bool &first) {
  const Baseline &baseline = report.baseline;
  if (baseline.gone() == 0)
    return;
  // Of each fingerprint, how many of its diagnostics were met again: they are passed over.
  std::unordered_map<std::uint64_t, std::int64_t> met;
  for (const BaselineDiagnostic &d : baseline.diagnostics)
    ++met[d.fingerprint];
  for (auto &[fingerprint, count] : met)
    count -= baseline.unmatched.at(fingerprint);
  for (const BaselineDiagnostic &d : baseline.diagnostics) {
    std::int64_t &passOver = met[d.fingerprint];
    if (passOver > 0) {
      --passOver;
      continue;
    }
    out << (first ? "\n" : ",\n") << "        {\"ruleId\": \"" << messageOf(d.code).identifier
        << "\", \"ruleIndex\": " << std::int64_t{d.code - 1} << ", \"level\": \""
        << (d.severity == QAV2TUZ_ERROR ? "error" : "warning") << "\", \"message\": {\"text\": ";
    out.text(d.message) << "}, ";
    sarifLocation(out, uriOf(baseline.sources[d.map], folder, hostPaths));
    if (d.positionLine > 0)
      out << ", \"region\": {\"startLine\": " << d.positionLine << ", \"startColumn\": " << d.positionColumn
          << ", \"endColumn\": " << d.positionColumn + d.positionLength << "}";
    else
      out << ", \"region\": {\"startLine\": " << d.line << "}";
    out << "}}]";
    sarifFingerprint(out, d.fingerprint, "absent");
    out.maybeFlush();
    first = false;
  }
}

qav2tuz_status writeSarif(const qav2tuz_report &report, const std::string &folder, Writer &out) {
  out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
      << "  \"runs\": [\n    {\n      \"tool\": {\n        \"driver\": {\n          \"name\": \"qav2tuz\",\n"
      << "          \"version\": \"" << qav2tuz_version() << "\",\n          \"semanticVersion\": \""
      << qav2tuz_version() << "\",\n          \"rules\": [";
  for (std::size_t i = 0; i < std::size(msg::all); ++i) {
    const Message &m = *msg::all[i];
    out << (i == 0 ? "\n" : ",\n") << "            {\"id\": \"" << m.identifier
        << "\", \"shortDescription\": {\"text\": ";
    out.source(m.description) << "}, \"fullDescription\": {\"text\": ";
    out.source(m.format.text()) << "}, \"defaultConfiguration\": {\"level\": \""
                                << (m.severity() == QAV2TUZ_ERROR ? "error" : "warning") << "\"}}";
  }
  out << "\n          ],\n          \"notifications\": [";
  for (std::size_t i = 0; i < std::size(notifications); ++i) {
    out << (i == 0 ? "\n" : ",\n") << "            {\"id\": \"" << notifications[i].id
        << "\", \"shortDescription\": {\"text\": ";
    out.source(notifications[i].description)
        << "}, \"defaultConfiguration\": {\"level\": \"" << notifications[i].level << "\"}}";
  }
  out << "\n          ]\n        }\n      },\n";
  sarifInvocation(out, report, folder);
  out << "      \"originalUriBaseIds\": {\"PWD\": {\"uri\": ";
  out.text(fileUri(!folder.empty() && folder.back() == '/' ? folder : folder + "/", hostPaths))
      << "}},\n      \"defaultEncoding\": \"IBM437\",\n      \"columnKind\": \"unicodeCodePoints\",\n"
      << "      \"results\": [";
  bool first = true;
  DiagnosticReader diagnostics(report);
  for (const ReportMap &m : report.maps) {
    if (diagnostics.count(m) == 0)
      continue;
    const UriOf where = uriOf(m.source, folder, hostPaths);
    const bool read = diagnostics.each(m, [&](const KeptDiagnostic &d) {
      out << (first ? "\n" : ",\n") << "        {\"ruleId\": \"" << messageOf(d.code).identifier
          << "\", \"ruleIndex\": " << std::int64_t{d.code - 1} << ", \"level\": \""
          << (d.severity == QAV2TUZ_ERROR ? "error" : "warning") << "\", \"message\": {\"text\": ";
      out.source(d.message) << "}, ";
      sarifLocation(out, where);
      if (d.positionLine > 0)
        out << ", \"region\": {\"startLine\": " << d.positionLine << ", \"startColumn\": " << d.positionColumn
            << ", \"endColumn\": " << d.positionColumn + d.positionLength << "}";
      else // no token to point at, but its physical line is known
        out << ", \"region\": {\"startLine\": " << d.physicalLine << "}";
      out << "}}]";
      sarifFingerprint(out, d.fingerprint, d.baseline == BaselineState::NONE ? nullptr : baselineName(d.baseline));
      out.maybeFlush();
      first = false;
    });
    if (!read)
      return out.fail();
  }
  sarifFixed(out, report, folder, first);
  out << (first ? "]\n" : "\n      ]\n") << "    }\n  ]\n}\n";
  return out.end();
}

} // namespace

qav2tuz_status writeSummary(const qav2tuz_report &report, std::size_t width, qav2tuz_write_fn write, void *user) {
  // The writer lives for this one call, so nothing of an earlier refusal carries over. `report`
  // and `user` are only borrowed and must last until it returns.
  Writer out{report, write, user, {}};
  // Calls the overload above that takes a Writer, not this function again: the type of the last
  // argument decides.
  return writeSummary(report, width, out);
}

qav2tuz_status writeJson(const qav2tuz_report &report, qav2tuz_write_fn write, void *user) {
  Writer out{report, write, user, {}};
  return writeJson(report, out);
}

qav2tuz_status writeSarif(const qav2tuz_report &report, const std::string &folder, qav2tuz_write_fn write, void *user) {
  Writer out{report, write, user, {}};
  return writeSarif(report, folder, out);
}

} // namespace qav2tuz
