// The migration report: what the maps of a run add up to, and the three ways of writing it, the
// summary for a terminal, the JSON report and the SARIF log.
//
// A report keeps, for each map, its paths, how it ended and its counts, and for each distinct
// word that a warning names the lines and maps it cost; the diagnostics themselves only when the
// JSON report or the SARIF log is to be written. Every text that comes from a source goes out
// through one mapping (sourceText), every path through another (pathText).

#include "qav2tuz/qav2tuz.h"

#include "messages.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace qav2tuz;

struct KeptDiagnostic {
  qav2tuz_code code;
  qav2tuz_severity severity;
  std::int64_t line, positionLine, positionColumn, positionLength;
  std::string message;
  std::string subject;
};

struct Map {
  std::string source;
  std::string script;
  bool hasScript = false;
  qav2tuz_map_outcome outcome = QAV2TUZ_MAP_TRANSLATED;
  std::int64_t linesWritten = 0;
  qav2tuz_table table = QAV2TUZ_TABLE_VT;
  std::int64_t ctrlZOffset = -1;
  int textAfterCtrlZ = 0;
  qav2tuz_stop_reason stopReason = QAV2TUZ_STOP_NONE;
  std::int64_t stopLine = 0;
  std::string stopMessage;
  std::int64_t warnings = 0;
  std::int64_t skipped = 0; // warnings that left a line out
  std::vector<KeptDiagnostic> diagnostics;
};

// One word that warnings of one code named, with what it cost.
struct Named {
  qav2tuz_code code;
  std::string shown;  // as first written
  std::string folded; // its ASCII letters in capitals: the words compare without regard to case
  std::int64_t lines = 0;
  std::int64_t maps = 0;
  std::size_t lastMap = 0; // the map that last counted, plus one
};

} // namespace

struct qav2tuz_report {
  unsigned flags = 0;
  std::vector<Map> maps;
  bool open = false;                                        // a map is begun and not ended
  std::map<std::pair<int, std::string>, std::size_t> index; // (code, folded word) -> position in `named`
  std::vector<Named> named;
};

namespace {

// ---- The two mappings of text -------------------------------------------------------------------

// Bytes 128 to 255 as code page 437 shows them, the code page that QAV maps were written in.
constexpr const char *cp437[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ",      "Æ", "ô", "ö", "ò",
    "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",      "¿", "⌐", "¬", "½",
    "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜",      "╛", "┐", "└", "┴",
    "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙",      "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ",      "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

void appendEscape(std::string &out, unsigned char byte) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u00";
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

// Text of a source: bytes 32 to 126 as themselves, 128 to 255 as code page 437, every other byte
// as \u00XX. In JSON a quote and a backslash are escaped too.
void appendSourceText(std::string &out, std::string_view text, bool json) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 128)
      out += cp437[byte - 128];
    else if (byte < 32 || byte == 127)
      appendEscape(out, byte);
    else if (json && (c == '"' || c == '\\'))
      out.append({'\\', c});
    else
      out += c;
  }
}

// The length of a UTF-8 sequence that begins at `at`, or 0 when the bytes there are none.
std::size_t utf8Sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xc2))
    return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xc0) != 0x80)
      return 0;
  return length;
}

// A path: as UTF-8 where it is UTF-8, every other byte, and every control byte, as \u00XX. In JSON
// a quote and a backslash are escaped too.
void appendPathText(std::string &out, std::string_view path, bool json) {
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = utf8Sequence(path, i);
    const auto byte = static_cast<unsigned char>(path[i]);
    if (length == 0 || byte < 32 || byte == 127) {
      appendEscape(out, byte);
      ++i;
    } else {
      for (std::size_t k = 0; k < length; ++k) {
        if (json && (path[i + k] == '"' || path[i + k] == '\\'))
          out += '\\';
        out += path[i + k];
      }
      i += length;
    }
  }
}

// How many columns a source text takes on a terminal under the mapping.
std::size_t columnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    columns += byte >= 128 || (byte >= 32 && byte != 127) ? 1 : 6;
  }
  return columns;
}

// A source text shortened to `width` columns with an ellipsis.
std::string shortened(std::string_view text, std::size_t width) {
  std::string out;
  if (columnsOf(text) <= width) {
    appendSourceText(out, text, false);
    return out;
  }
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t next = columnsOf(text.substr(i, 1));
    if (columns + next + 1 > width)
      break;
    appendSourceText(out, text.substr(i, 1), false);
    columns += next;
  }
  out += "…";
  return out;
}

std::string folded(std::string_view word) {
  std::string out(word);
  for (char &c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ---- Writing -------------------------------------------------------------------------------------

// What a writer has made and not yet handed to the caller's function, and whether it refused.
struct Writer {
  qav2tuz_write_fn write;
  void *user;
  std::string held;
  bool refused = false;

  static constexpr std::size_t hold = std::size_t{64} * 1024;

  void flush() {
    if (!refused && !held.empty() && write(user, held.data(), held.size()) != 0)
      refused = true;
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
  Writer &path(std::string_view text) { // a JSON string of a path
    held += '"';
    appendPathText(held, text, true);
    held += '"';
    return *this;
  }
  qav2tuz_status end() {
    flush();
    return refused ? QAV2TUZ_WRITE_REFUSED : QAV2TUZ_OK;
  }
};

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
  default:
    return nullptr;
  }
}

const char *stopName(qav2tuz_stop_reason reason) {
  for (const Message *m : msg::all)
    if (m->stopReason == reason)
      return m->identifier;
  return "none";
}

bool refused(qav2tuz_map_outcome outcome) { return refusalName(outcome) != nullptr; }

// The totals of a report, as the summary and the JSON report give them.
struct Totals {
  std::int64_t maps = 0, translated = 0, withWarnings = 0, stopped = 0, notOpened = 0, notWritten = 0;
  std::int64_t refused = 0, exists = 0, readOnly = 0, sameFile = 0, collision = 0;
  std::int64_t linesWritten = 0, linesSkipped = 0;
};

Totals totalsOf(const qav2tuz_report &report) {
  Totals t;
  for (const Map &m : report.maps) {
    ++t.maps;
    t.translated += m.outcome == QAV2TUZ_MAP_TRANSLATED;
    t.stopped += m.outcome == QAV2TUZ_MAP_STOPPED;
    t.notOpened += m.outcome == QAV2TUZ_MAP_NOT_OPENED;
    t.notWritten += m.outcome == QAV2TUZ_MAP_NOT_WRITTEN;
    t.exists += m.outcome == QAV2TUZ_MAP_REFUSED_EXISTS;
    t.readOnly += m.outcome == QAV2TUZ_MAP_REFUSED_READ_ONLY;
    t.sameFile += m.outcome == QAV2TUZ_MAP_REFUSED_SAME_FILE;
    t.collision += m.outcome == QAV2TUZ_MAP_REFUSED_COLLISION;
    t.withWarnings += m.outcome == QAV2TUZ_MAP_TRANSLATED && m.warnings > 0;
    t.linesWritten += m.linesWritten;
    t.linesSkipped += m.skipped;
  }
  t.refused = t.exists + t.readOnly + t.sameFile + t.collision;
  return t;
}

// The words that warnings named, most lines first, ties by the word and then by code: those that
// cost lines (lost), or those that were changed.
std::vector<const Named *> namedSorted(const qav2tuz_report &report, bool lost) {
  std::vector<const Named *> out;
  for (const Named &n : report.named)
    if (messageOf(n.code).skipsLine() == lost)
      out.push_back(&n);
  std::sort(out.begin(), out.end(), [](const Named *a, const Named *b) {
    if (a->lines != b->lines)
      return a->lines > b->lines;
    if (a->folded != b->folded)
      return a->folded < b->folded;
    return a->code < b->code;
  });
  return out;
}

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
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void summaryTable(Writer &out, const std::vector<const Named *> &rows, std::size_t width, std::string_view title) {
  if (rows.empty())
    return;
  std::size_t kindWidth = 0;
  for (const Named *n : rows)
    kindWidth = std::max(kindWidth, kindOf(n->code).size());
  out << "\n"
      << title << "\n"
      << "   lines    maps  "
      << "what\n";
  const std::size_t lead = 2 + 6 + 2 + 6 + 2; // the two counts and their gaps
  for (const Named *n : rows) {
    std::string kind = kindOf(n->code);
    out << "  " << padLeft(n->lines, 6) << "  " << padLeft(n->maps, 6) << "  " << kind;
    if (messageOf(n->code).format.placeholders() > 0) { // it names a word: show it, or '' for none
      const std::size_t used = lead + kindWidth + 2;
      out << std::string(kindWidth - kind.size() + 2, ' ');
      const std::size_t room = width > used + 12 ? width - used : 12; // on a narrow terminal the row runs over
      out << (n->shown.empty() ? std::string("''") : shortened(n->shown, room));
    }
    out << "\n";
  }
}

qav2tuz_status writeSummary(const qav2tuz_report &report, std::size_t width, Writer &out) {
  const Totals t = totalsOf(report);
  const auto row = [&](std::string_view what, std::int64_t count, std::string_view more = {}) {
    out << "  " << what << std::string(what.size() < 24 ? 24 - what.size() : 1, ' ') << padLeft(count, 8);
    if (!more.empty())
      out << "  " << more;
    out << "\n";
  };
  out << "Maps found" << std::string(16, ' ') << padLeft(t.maps, 8) << "\n";
  row("translated to the end", t.translated,
      t.withWarnings > 0 ? "(" + padLeft(t.withWarnings, 0) + " with warnings)" : "");
  row("stopped", t.stopped);
  std::string why;
  const std::pair<const char *, std::int64_t> reasons[] = {
      {"existing script", t.exists}, {"read-only", t.readOnly}, {"same file", t.sameFile}, {"collision", t.collision}};
  for (const auto &[name, count] : reasons) {
    if (count == 0)
      continue;
    why += why.empty() ? "(" : ", ";
    why += padLeft(count, 0) + " " + name;
  }
  if (!why.empty())
    why += ")";
  row("refused", t.refused, why);
  row("not opened", t.notOpened);
  if (t.notWritten > 0)
    row("not written", t.notWritten);
  out << "Lines written" << std::string(13, ' ') << padLeft(t.linesWritten, 8) << "\n";
  out << "Lines skipped" << std::string(13, ' ') << padLeft(t.linesSkipped, 8) << "\n";
  if (t.stopped > 0) {
    out << "\nStopped before the end:\n";
    for (const Map &m : report.maps) {
      if (m.outcome != QAV2TUZ_MAP_STOPPED)
        continue;
      std::string source;
      appendPathText(source, m.source, false);
      out << "  " << source << ", line " << m.stopLine << ": ";
      std::string message;
      appendSourceText(message, m.stopMessage, false);
      out << message << "\n";
      out.maybeFlush();
    }
  }
  summaryTable(out, namedSorted(report, true), width, "Lost: the lines skipped, by what their warnings named");
  summaryTable(out, namedSorted(report, false), width, "Changed, not lost: shift states converted or ignored");
  return out.end();
}

// ---- The JSON report -------------------------------------------------------------------------------

void jsonNamed(Writer &out, const std::vector<const Named *> &rows) {
  out << "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Named &n = *rows[i];
    out << (i == 0 ? "\n" : ",\n") << "    {\"code\": " << std::int64_t{n.code} << ", \"identifier\": \""
        << messageOf(n.code).identifier << "\", \"subject\": ";
    out.source(n.shown) << ", \"lines\": " << n.lines << ", \"maps\": " << n.maps << "}";
    out.maybeFlush();
  }
  out << (rows.empty() ? "]" : "\n  ]");
}

qav2tuz_status writeJson(const qav2tuz_report &report, Writer &out) {
  out << "{\n  \"tool\": {\"name\": \"qav2tuz\", \"version\": \"" << qav2tuz_version() << "\"},\n  \"maps\": [";
  for (std::size_t i = 0; i < report.maps.size(); ++i) {
    const Map &m = report.maps[i];
    out << (i == 0 ? "\n" : ",\n") << "    {\n      \"source\": ";
    out.path(m.source) << ",\n      \"script\": ";
    if (m.hasScript)
      out.path(m.script);
    else
      out << "null";
    out << ",\n      \"outcome\": \"" << outcomeName(m.outcome) << "\"";
    if (const char *why = refusalName(m.outcome))
      out << ",\n      \"refused\": \"" << why << "\"";
    if (m.outcome == QAV2TUZ_MAP_STOPPED) {
      out << ",\n      \"stopped\": {\"line\": " << m.stopLine << ", \"reason\": \"" << stopName(m.stopReason)
          << "\", \"message\": ";
      out.source(m.stopMessage) << "}";
    }
    const bool translated =
        m.outcome == QAV2TUZ_MAP_TRANSLATED || m.outcome == QAV2TUZ_MAP_STOPPED || m.outcome == QAV2TUZ_MAP_NOT_WRITTEN;
    out << ",\n      \"linesWritten\": " << m.linesWritten << ",\n      \"table\": ";
    out << (translated ? (m.table == QAV2TUZ_TABLE_HP ? "\"HP\"" : "\"VT\"") : "null");
    out << ",\n      \"ctrlZ\": ";
    if (m.ctrlZOffset >= 0)
      out << "{\"offset\": " << m.ctrlZOffset << ", \"textAfter\": " << (m.textAfterCtrlZ ? "true" : "false") << "}";
    else
      out << "null";
    out << ",\n      \"diagnostics\": [";
    for (std::size_t k = 0; k < m.diagnostics.size(); ++k) {
      const KeptDiagnostic &d = m.diagnostics[k];
      out << (k == 0 ? "\n" : ",\n") << "        {\"code\": " << std::int64_t{d.code} << ", \"identifier\": \""
          << messageOf(d.code).identifier << "\", \"severity\": \""
          << (d.severity == QAV2TUZ_ERROR ? "error" : "warning") << "\", \"line\": " << d.line << ", \"position\": ";
      if (d.positionLine > 0)
        out << "{\"line\": " << d.positionLine << ", \"column\": " << d.positionColumn
            << ", \"length\": " << d.positionLength << "}";
      else
        out << "null";
      out << ", \"subject\": ";
      out.source(d.subject) << ", \"message\": ";
      out.source(d.message) << "}";
      out.maybeFlush();
    }
    out << (m.diagnostics.empty() ? "]\n    }" : "\n      ]\n    }");
    out.maybeFlush();
  }
  const Totals t = totalsOf(report);
  out << (report.maps.empty() ? "],\n" : "\n  ],\n") << "  \"totals\": {\"maps\": " << t.maps
      << ", \"translated\": " << t.translated << ", \"withWarnings\": " << t.withWarnings
      << ", \"stopped\": " << t.stopped << ", \"refused\": " << t.refused << ", \"notOpened\": " << t.notOpened
      << ", \"notWritten\": " << t.notWritten << ", \"linesWritten\": " << t.linesWritten
      << ", \"linesSkipped\": " << t.linesSkipped << "},\n  \"lost\": ";
  jsonNamed(out, namedSorted(report, true));
  out << ",\n  \"changed\": ";
  jsonNamed(out, namedSorted(report, false));
  out << "\n}\n";
  return out.end();
}

// ---- The SARIF log -----------------------------------------------------------------------------------

// A path with forward slashes; on Windows a backslash separates folders too.
std::string slashed(std::string_view path) {
  std::string out(path);
#if defined(_WIN32)
  std::replace(out.begin(), out.end(), '\\', '/');
#endif
  return out;
}

bool absolute(std::string_view path) {
  return (!path.empty() && path[0] == '/') ||
         (path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
          ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')));
}

// The path with "." and ".." taken out, as far as they can be.
std::string normalised(std::string_view path) {
  std::vector<std::string_view> parts;
  const bool rooted = !path.empty() && path[0] == '/';
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i)
    out.append(i == 0 ? "" : "/").append(parts[i]);
  return out;
}

// Percent-encodes every byte of a path but the unreserved ones, the slash, and the colon of a
// drive letter.
std::string percentEncoded(std::string_view path, bool drive = false) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/' || (drive && c == ':' && i == 1)) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

std::string fileUri(std::string_view absolutePath) {
  const bool drive = absolutePath[0] != '/';
  return std::string(drive ? "file:///" : "file://") + percentEncoded(absolutePath, drive);
}

// A source's location: a URI relative to the working folder when it lies in it, else absolute.
struct Location {
  std::string uri;
  bool relative = false;
};

Location locationOf(std::string_view source, const std::string &folder) {
  const std::string path = slashed(source);
  const std::string whole = normalised(absolute(path) ? path : folder + "/" + path);
  const std::string base = folder == "/" ? "/" : folder + "/";
  if (whole.size() > base.size() && whole.compare(0, base.size(), base) == 0)
    return {percentEncoded(whole.substr(base.size())), true};
  return {fileUri(whole), false};
}

qav2tuz_status writeSarif(const qav2tuz_report &report, const char *workingFolder, Writer &out) {
  const std::string folder = normalised(slashed(workingFolder));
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
  out << "\n          ]\n        }\n      },\n      \"originalUriBaseIds\": {\"PWD\": {\"uri\": ";
  out.path(fileUri(folder == "/" ? "/" : folder + "/")) << "}},\n      \"columnKind\": \"unicodeCodePoints\",\n"
                                                        << "      \"results\": [";
  bool first = true;
  for (const Map &m : report.maps) {
    const Location location = locationOf(m.source, folder);
    for (const KeptDiagnostic &d : m.diagnostics) {
      out << (first ? "\n" : ",\n") << "        {\"ruleId\": \"" << messageOf(d.code).identifier
          << "\", \"ruleIndex\": " << std::int64_t{d.code - 1} << ", \"level\": \""
          << (d.severity == QAV2TUZ_ERROR ? "error" : "warning") << "\", \"message\": {\"text\": ";
      out.source(d.message) << "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": ";
      out.path(location.uri);
      if (location.relative)
        out << ", \"uriBaseId\": \"PWD\"";
      out << "}";
      if (d.positionLine > 0)
        out << ", \"region\": {\"startLine\": " << d.positionLine << ", \"startColumn\": " << d.positionColumn
            << ", \"endColumn\": " << d.positionColumn + d.positionLength << "}";
      out << "}}]}";
      out.maybeFlush();
      first = false;
    }
  }
  out << (first ? "]\n" : "\n      ]\n") << "    }\n  ]\n}\n";
  return out.end();
}

template <typename Step> qav2tuz_status guarded(Step step) {
  try {
    return step();
  } catch (const std::bad_alloc &) {
    return QAV2TUZ_NO_MEMORY;
  } catch (const std::length_error &) {
    return QAV2TUZ_NO_MEMORY;
  }
}

bool isCode(qav2tuz_code code) { return qav2tuz_get_code_info(code) != nullptr; }

} // namespace

extern "C" {

qav2tuz_report *qav2tuz_report_new(unsigned flags) {
  qav2tuz_report *report = new (std::nothrow) qav2tuz_report;
  if (report != nullptr)
    report->flags = flags;
  return report;
}

void qav2tuz_report_free(qav2tuz_report *report) { delete report; }

qav2tuz_status qav2tuz_report_begin_map(qav2tuz_report *report, const char *source, const char *script) {
  if (report == nullptr || source == nullptr || report->open)
    return QAV2TUZ_INVALID;
  return guarded([&] {
    Map map;
    map.source = source;
    map.hasScript = script != nullptr;
    map.script = script != nullptr ? script : "";
    report->maps.push_back(std::move(map));
    report->open = true;
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_add_diagnostic(qav2tuz_report *report, const qav2tuz_diagnostic *diagnostic) {
  if (report == nullptr || diagnostic == nullptr || !report->open || !isCode(diagnostic->code))
    return QAV2TUZ_INVALID;
  return guarded([&] {
    Map &map = report->maps.back();
    const std::string_view message(diagnostic->message,
                                   diagnostic->message != nullptr ? diagnostic->message_length : 0);
    const std::string_view subject(diagnostic->subject,
                                   diagnostic->subject != nullptr ? diagnostic->subject_length : 0);
    const Message &kind = messageOf(diagnostic->code);
    if (report->flags & QAV2TUZ_REPORT_DIAGNOSTICS)
      map.diagnostics.push_back({diagnostic->code, diagnostic->severity, diagnostic->line, diagnostic->position_line,
                                 diagnostic->position_column, diagnostic->position_length, std::string(message),
                                 std::string(subject)});
    if (kind.stops()) {
      map.stopLine = diagnostic->line;
      map.stopMessage = message;
      return QAV2TUZ_OK;
    }
    ++map.warnings;
    map.skipped += kind.skipsLine() ? 1 : 0;
    const std::pair<int, std::string> key{diagnostic->code, folded(subject)};
    auto found = report->index.find(key);
    if (found == report->index.end()) {
      report->named.push_back({diagnostic->code, std::string(subject), key.second});
      found = report->index.emplace(key, report->named.size() - 1).first;
    }
    Named &named = report->named[found->second];
    ++named.lines;
    if (named.lastMap != report->maps.size()) {
      named.lastMap = report->maps.size();
      ++named.maps;
    }
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_end_map(qav2tuz_report *report, const qav2tuz_translation *translation,
                                      qav2tuz_map_outcome outcome) {
  if (report == nullptr || !report->open)
    return QAV2TUZ_INVALID;
  const bool fits = translation != nullptr
                        ? outcome == QAV2TUZ_MAP_TRANSLATED || outcome == QAV2TUZ_MAP_NOT_WRITTEN
                        : outcome == QAV2TUZ_MAP_NOT_OPENED || outcome == QAV2TUZ_MAP_NOT_WRITTEN || refused(outcome);
  if (!fits)
    return QAV2TUZ_INVALID;
  Map &map = report->maps.back();
  if (translation != nullptr) {
    map.stopReason = qav2tuz_get_stop_reason(translation);
    map.outcome = outcome == QAV2TUZ_MAP_NOT_WRITTEN    ? QAV2TUZ_MAP_NOT_WRITTEN
                  : map.stopReason != QAV2TUZ_STOP_NONE ? QAV2TUZ_MAP_STOPPED
                                                        : QAV2TUZ_MAP_TRANSLATED;
    map.linesWritten = qav2tuz_get_line_count(translation);
    map.table = qav2tuz_get_function_table(translation);
    map.ctrlZOffset = qav2tuz_get_ctrl_z_offset(translation);
    map.textAfterCtrlZ = qav2tuz_get_text_after_ctrl_z(translation);
  } else {
    map.outcome = outcome;
  }
  report->open = false;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_report_write_summary(const qav2tuz_report *report, size_t width, qav2tuz_write_fn write,
                                            void *user) {
  if (report == nullptr || write == nullptr || (width != 0 && width < 40))
    return QAV2TUZ_INVALID;
  Writer out{write, user, {}};
  return guarded([&] { return writeSummary(*report, width == 0 ? 80 : width, out); });
}

qav2tuz_status qav2tuz_report_write_json(const qav2tuz_report *report, qav2tuz_write_fn write, void *user) {
  if (report == nullptr || write == nullptr || (report->flags & QAV2TUZ_REPORT_DIAGNOSTICS) == 0)
    return QAV2TUZ_INVALID;
  Writer out{write, user, {}};
  return guarded([&] { return writeJson(*report, out); });
}

qav2tuz_status qav2tuz_report_write_sarif(const qav2tuz_report *report, const char *working_folder,
                                          qav2tuz_write_fn write, void *user) {
  if (report == nullptr || write == nullptr || working_folder == nullptr ||
      (report->flags & QAV2TUZ_REPORT_DIAGNOSTICS) == 0 || !absolute(slashed(working_folder)))
    return QAV2TUZ_INVALID;
  Writer out{write, user, {}};
  return guarded([&] { return writeSarif(*report, working_folder, out); });
}

} // extern "C"
