// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// libFuzzer target: translates arbitrary bytes through the C API and checks what must hold for
// every input, besides not crashing, leaking or tripping a sanitizer. A build with a small read
// block (QAV2TUZ_BLOCK_SIZE) meets block ends, refills and moved token texts on small inputs, and
// checks that they change nothing against the normal block. The same input then feeds a
// migration report, its lines as paths, reasons and folders, and the report's three forms must be
// what they promise for any bytes: JSON and SARIF strict UTF-8 JSON, the summary plain text within
// its width, and the same summary whether the report kept its diagnostics or not.

#include "qav2tuz/qav2tuz.h"

#include "api.h" // the handle, for a reference run with the normal block

#include "../tests/strict_json.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *fuzzName = "fuzz.qav";
constexpr std::size_t normalBlock = std::size_t{128} * 1024;

struct Record {
  bool diagnostic = false;
  std::string bytes;    // a script line, or the message alone
  std::string subject;  // the word a diagnostic quotes
  std::string lineText; // the text of a diagnostic's physical line
  qav2tuz_diagnostic fields{};
  std::int64_t firstLine = 0, lastLine = 0; // a script line's source lines
};

struct Outcome {
  qav2tuz_status status = QAV2TUZ_OK;
  qav2tuz_stop_reason reason = QAV2TUZ_STOP_NONE;
  std::int64_t ctrlZ = -1;
  std::vector<Record> records; // in the order in which they came

  bool operator==(const Outcome &other) const {
    if (status != other.status || reason != other.reason || ctrlZ != other.ctrlZ ||
        records.size() != other.records.size())
      return false;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Record &a = records[i];
      const Record &b = other.records[i];
      if (a.diagnostic != b.diagnostic || a.bytes != b.bytes || a.subject != b.subject ||
          a.fields.severity != b.fields.severity || a.fields.code != b.fields.code || a.fields.line != b.fields.line ||
          a.fields.position_line != b.fields.position_line || a.fields.position_column != b.fields.position_column ||
          a.fields.position_length != b.fields.position_length || a.fields.physical_line != b.fields.physical_line ||
          a.lineText != b.lineText || a.firstLine != b.firstLine || a.lastLine != b.lastLine)
        return false;
    }
    return true;
  }
};

int takeScript(void *user, const qav2tuz_script_line *line) {
  Record r;
  r.bytes.assign(line->record, line->length);
  r.firstLine = line->first_source_line;
  r.lastLine = line->last_source_line;
  static_cast<Outcome *>(user)->records.push_back(std::move(r));
  return 0;
}

[[noreturn]] void broken(const char *property, const std::string &record);

int takeDiagnostic(void *user, const qav2tuz_diagnostic *diagnostic) {
  Record r;
  r.diagnostic = true;
  r.bytes.assign(diagnostic->message, diagnostic->message_length);
  if (diagnostic->subject < diagnostic->message ||
      diagnostic->subject + diagnostic->subject_length > diagnostic->message + diagnostic->message_length)
    broken("the subject stands in the message", r.bytes);
  r.subject.assign(diagnostic->subject, diagnostic->subject_length);
  if (diagnostic->line_text == nullptr)
    broken("a diagnostic carries the text of its line", r.bytes);
  r.lineText.assign(diagnostic->line_text, diagnostic->line_text_length);
  r.fields = *diagnostic;
  r.fields.message = nullptr;
  r.fields.source_name = nullptr;
  r.fields.subject = nullptr;
  r.fields.line_text = nullptr;
  static_cast<Outcome *>(user)->records.push_back(std::move(r));
  return 0;
}

// A source handed out a few bytes at a time, the count taken from the bytes themselves.
struct Trickle {
  std::string_view rest;
};

int readTrickle(void *user, void *buffer, std::size_t size, std::size_t *count) {
  auto *t = static_cast<Trickle *>(user);
  const std::size_t step = t->rest.empty() ? 0 : 1 + static_cast<unsigned char>(t->rest[0]) % 13;
  *count = std::min({step, size, t->rest.size()});
  std::memcpy(buffer, t->rest.data(), *count);
  t->rest.remove_prefix(*count);
  return 0;
}

enum class Source { memory, trickle };

Outcome translate(std::string_view source, std::size_t block, Source how = Source::memory) {
  Outcome outcome;
  qav2tuz_translation *handle = qav2tuz_new();
  if (handle == nullptr)
    std::abort();
  handle->blockSize = block;
  qav2tuz_set_script_line_fn(handle, takeScript, &outcome);
  qav2tuz_set_diagnostic_fn(handle, takeDiagnostic, &outcome);
  if (how == Source::memory) {
    outcome.status = qav2tuz_translate_memory(handle, fuzzName, source.data(), source.size());
  } else {
    Trickle trickle{source};
    outcome.status = qav2tuz_translate_reader(handle, fuzzName, readTrickle, &trickle);
  }
  outcome.reason = qav2tuz_get_stop_reason(handle);
  outcome.ctrlZ = qav2tuz_get_ctrl_z_offset(handle);
  qav2tuz_free(handle);
  return outcome;
}

[[noreturn]] void broken(const char *property, const std::string &record) {
  std::fprintf(stderr, "property broken: %s\nrecord: ", property);
  std::fwrite(record.data(), 1, record.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// A script record: a blank line, or at least 45 characters ending in a space, and a newline.
void checkScriptRecord(const std::string &record) {
  if (record == "\n")
    return;
  if (record.size() < 46 || record[record.size() - 2] != ' ' || record.back() != '\n')
    broken("a written line is blank or 45 characters or more ending in a space", record);
}

// The physical lines of what the reader sees: the source up to its first Ctrl-Z.
struct Lines {
  std::string_view text;
  std::vector<std::size_t> starts{0};
  explicit Lines(std::string_view source) : text(source.substr(0, source.find('\x1a'))) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n')
        starts.push_back(i + 1);
  }
  // The length of a line, its line feed not counted.
  std::size_t length(std::size_t line) const {
    const std::size_t end = line < starts.size() ? starts[line] - 1 : text.size();
    return end - starts[line - 1];
  }
  // A line's bytes without its line end: its line feed and a carriage return before it.
  std::string_view withoutEnd(std::size_t line) const {
    std::string_view bytes = text.substr(starts[line - 1], length(line));
    if (line < starts.size() && !bytes.empty() && bytes.back() == '\r')
      bytes.remove_suffix(1);
    return bytes;
  }
};

// A diagnostic carries the text of its physical line: the whole line, or, on a line that grew too
// long, the part of it before that.
void checkLineText(const Record &record, const Lines &lines, bool tooLong) {
  const std::int64_t line = record.fields.physical_line;
  if (line < 1 || static_cast<std::size_t>(line) > lines.starts.size())
    broken("a diagnostic's physical line is a line of the source", record.bytes);
  const std::string_view whole = lines.withoutEnd(static_cast<std::size_t>(line));
  if (record.lineText != whole &&
      !(tooLong && record.lineText.size() < whole.size() && whole.substr(0, record.lineText.size()) == record.lineText))
    broken("a diagnostic carries the text of its line", record.bytes + "\n" + record.lineText);
}

// A diagnostic's position is none, a byte of the source, or just past the end of a line, and the
// token that it covers lies within its line; a message that quotes a word of the source quotes
// what stands at its position.
void checkPosition(const Record &record, const Lines &lines) {
  const std::int64_t line = record.fields.position_line;
  const std::int64_t column = record.fields.position_column;
  const std::int64_t covered = record.fields.position_length;
  if (line == 0 && column == 0) {
    if (covered != 0)
      broken("no position covers nothing", record.bytes);
    return;
  }
  if (line < 1 || column < 1 || static_cast<std::size_t>(line) > lines.starts.size() ||
      static_cast<std::size_t>(column - 1) > lines.length(static_cast<std::size_t>(line)))
    broken("a position is none, a byte of the source or just past the end of a line", record.bytes);
  if (covered < 0 || static_cast<std::size_t>(column - 1 + covered) > lines.length(static_cast<std::size_t>(line)))
    broken("a token covers bytes of its own line", record.bytes);
  const std::size_t offset = lines.starts[static_cast<std::size_t>(line - 1)] + static_cast<std::size_t>(column - 1);
  static constexpr std::string_view forms[] = {"Key '", "Function '", "Shift state '"};
  static constexpr std::string_view ends[] = {"' not recognized; line skipped", "' not supported; line skipped",
                                              "' converted to 'Shift+'", "' ignored"};
  const std::string_view message = record.bytes;
  for (const std::string_view form : forms) {
    if (message.substr(0, form.size()) != form)
      continue;
    for (const std::string_view end : ends) {
      if (message.size() < form.size() + end.size() || message.substr(message.size() - end.size()) != end)
        continue;
      const std::string_view quoted = message.substr(form.size(), message.size() - end.size() - form.size());
      if (quoted.find('\n') == std::string_view::npos && lines.text.substr(offset, quoted.size()) != quoted)
        broken("the quoted word stands at the position", record.bytes);
      return;
    }
    broken("a quoting message ends as one of its forms", record.bytes);
  }
}

// ---- The migration report on odd paths and records ----------------------------------------------

int appendBytes(void *user, const char *bytes, std::size_t length) {
  static_cast<std::string *>(user)->append(bytes, length);
  return 0;
}

int diagnosticToReport(void *user, const qav2tuz_diagnostic *diagnostic) {
  if (qav2tuz_report_add_diagnostic(static_cast<qav2tuz_report *>(user), diagnostic) != QAV2TUZ_OK)
    broken("a report takes each diagnostic a translation hands out",
           std::string(diagnostic->message, diagnostic->message_length));
  return 0;
}

// The input's first lines, as the report's paths and reasons (each up to its first NUL).
struct Words {
  std::vector<std::string> lines;
  explicit Words(std::string_view source) {
    for (std::size_t at = 0; at <= source.size() && lines.size() < 6;) {
      const std::size_t end = std::min(source.find('\n', at), source.size());
      lines.emplace_back(source.substr(at, end - at).substr(0, source.substr(at, end - at).find('\0')));
      at = end + 1;
    }
    while (lines.size() < 6)
      lines.emplace_back();
  }
  const char *operator[](std::size_t i) const { return lines[i].c_str(); }
};

void feedReport(qav2tuz_report *report, std::string_view source, const Words &words) {
  const unsigned char pick = source.empty() ? 0 : static_cast<unsigned char>(source.back());
  // The input translated, its diagnostics handed to the report as they come.
  qav2tuz_translation *handle = qav2tuz_new();
  if (handle == nullptr)
    std::abort();
  qav2tuz_set_diagnostic_fn(handle, diagnosticToReport, report);
  if (qav2tuz_report_begin_map(report, words[0], words[1]) != QAV2TUZ_OK)
    broken("a map begins", "");
  // A script state picked by the input, one of the four or a value that is none.
  const int state = (pick >> 4) % 5;
  if ((qav2tuz_report_set_script_state(report, static_cast<qav2tuz_script_state>(state)) == QAV2TUZ_OK) != (state < 4))
    broken("a report takes the four script states and no other value", "");
  const qav2tuz_status status = qav2tuz_translate_memory(handle, words[0], source.data(), source.size());
  const qav2tuz_map_outcome written = pick & 1 ? QAV2TUZ_MAP_NOT_WRITTEN : QAV2TUZ_MAP_TRANSLATED;
  if (written == QAV2TUZ_MAP_NOT_WRITTEN)
    qav2tuz_report_set_reason(report, words[2]);
  // A script is kept only by a map that stopped.
  const bool keptWhole = state == QAV2TUZ_SCRIPT_KEPT && written == QAV2TUZ_MAP_TRANSLATED && status == QAV2TUZ_OK;
  const bool ends = (status == QAV2TUZ_OK || status == QAV2TUZ_STOPPED) && !keptWhole;
  if ((qav2tuz_report_end_map(report, handle, written) == QAV2TUZ_OK) != ends)
    broken("a map ends with a translation that ended, and keeps its script only when it stopped", "");
  if (!ends)
    qav2tuz_report_end_map(report, nullptr, QAV2TUZ_MAP_NOT_WRITTEN);
  // Again, its diagnostics collected and added after the translation, under another name.
  qav2tuz_set_diagnostic_fn(handle, nullptr, nullptr);
  qav2tuz_report_begin_map(report, words[3], nullptr);
  qav2tuz_translate_memory(handle, words[3], source.data(), source.size());
  for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(handle); ++i)
    if (qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(handle, i)) != QAV2TUZ_OK)
      broken("a report takes each diagnostic a translation collected", "");
  qav2tuz_report_end_map(report, handle, QAV2TUZ_MAP_TRANSLATED);
  qav2tuz_free(handle);
  // A map that was not translated, for a reason the input picks, and a folder not read.
  static constexpr qav2tuz_map_outcome untranslated[] = {QAV2TUZ_MAP_NOT_OPENED,        QAV2TUZ_MAP_REFUSED_EXISTS,
                                                         QAV2TUZ_MAP_REFUSED_READ_ONLY, QAV2TUZ_MAP_REFUSED_SAME_FILE,
                                                         QAV2TUZ_MAP_REFUSED_COLLISION, QAV2TUZ_MAP_NOT_WRITTEN,
                                                         QAV2TUZ_MAP_REFUSED_LINK};
  qav2tuz_report_begin_map(report, words[1], words[4]);
  if (pick & 2)
    qav2tuz_report_set_reason(report, words[5]);
  qav2tuz_report_set_script_state(report, QAV2TUZ_SCRIPT_UNCHANGED); // let go, for the map is not in place
  if (qav2tuz_report_end_map(report, nullptr, untranslated[(pick >> 2) % std::size(untranslated)]) != QAV2TUZ_OK)
    broken("a map that was not translated ends", "");
  if (qav2tuz_report_add_unread_folder(report, words[4], words[2]) != QAV2TUZ_OK)
    broken("a folder not read is added", "");
  if (pick & 64)
    qav2tuz_report_set_run_failed(report);
  if (pick & 128)
    qav2tuz_report_set_dry_run(report);
}

// Plain text for a terminal: UTF-8, no control character but the line feed, no line wider than
// the terminal.
void checkSummary(const std::string &text, std::size_t width) {
  if (!strict_json::validUtf8(text))
    broken("the summary is UTF-8", text);
  std::size_t lineStart = 0;
  for (std::size_t i = 0, length = 0; i <= text.size(); i += length) {
    const long point = i < text.size() ? strict_json::decodeUtf8(text, i, length) : '\n';
    if (point == '\n') {
      if (qav2tuz_terminal_columns(text.data() + lineStart, i - lineStart) > width)
        broken("the summary keeps to its width", text);
      lineStart = i + 1;
      length = 1;
      continue;
    }
    if (point < 32 || (point >= 127 && point < 160))
      broken("the summary holds no control character", text);
    if ((point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069))
      broken("the summary holds no bidirectional formatting character", text);
  }
}

void checkReport(std::string_view source) {
  const Words words(source);
  qav2tuz_report *kept = qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS);
  qav2tuz_report *lean = qav2tuz_report_new(0);
  if (kept == nullptr || lean == nullptr)
    std::abort();
  feedReport(kept, source, words);
  feedReport(lean, source, words);
  const std::size_t width = 40 + (source.empty() ? 0 : static_cast<unsigned char>(source[0]) % 100);
  std::string summary, leanSummary, json, sarif, why;
  if (qav2tuz_report_write_summary(kept, width, appendBytes, &summary) != QAV2TUZ_OK ||
      qav2tuz_report_write_summary(lean, width, appendBytes, &leanSummary) != QAV2TUZ_OK ||
      qav2tuz_report_write_json(kept, appendBytes, &json) != QAV2TUZ_OK ||
      qav2tuz_report_write_sarif(kept, words[5][0] == '/' ? words[5] : "/site/work", appendBytes, &sarif) != QAV2TUZ_OK)
    broken("a report is written", "");
  checkSummary(summary, width);
  if (summary != leanSummary)
    broken("the summary is the same whether the report kept its diagnostics or not", summary + leanSummary);
  if (!strict_json::check(json, &why))
    broken("the JSON report is strict UTF-8 JSON", why + "\n" + json);
  const bool dryRun = !source.empty() && (static_cast<unsigned char>(source.back()) & 128) != 0;
  const std::string_view ending = dryRun ? ",\n  \"dryRun\": true\n}\n" : ",\n  \"dryRun\": false\n}\n";
  if (json.size() < ending.size() || json.compare(json.size() - ending.size(), ending.size(), ending) != 0 ||
      (sarif.find("\"properties\": {\"dryRun\": true}") != std::string::npos) != dryRun)
    broken("a dry run is marked as one in the JSON report and the SARIF log, and no other run", json + sarif);
  if (!strict_json::check(sarif, &why))
    broken("the SARIF log is strict UTF-8 JSON", why + "\n" + sarif);
  qav2tuz_report_free(kept);
  qav2tuz_report_free(lean);
}

} // namespace

// The description of the text tells what the translation found: every token that gave a diagnostic
// stands where that warning's token stands, with its code and table, and every token lies within
// its line, in order.
int takeToken(void *user, const qav2tuz_token *token) {
  static_cast<std::vector<qav2tuz_token> *>(user)->push_back(*token);
  return 0;
}

void checkDescription(std::string_view source, const Outcome &outcome, const Lines &lines) {
  std::vector<qav2tuz_token> tokens;
  if (qav2tuz_describe_lines(QAV2TUZ_TABLE_VT, source.data(), source.size(), takeToken, &tokens) != QAV2TUZ_OK)
    broken("a text can be described", "");
  std::vector<std::string> fromTokens, fromWarnings;
  const auto place = [](int code, std::int64_t line, std::int64_t column, int table) {
    return std::to_string(code) + "@" + std::to_string(line) + ":" + std::to_string(column) + "/" +
           std::to_string(table);
  };
  std::int64_t lastLine = 1, lastColumn = 0;
  for (const qav2tuz_token &t : tokens) {
    if (t.role < QAV2TUZ_TOKEN_OTHER || t.role > QAV2TUZ_TOKEN_UNKNOWN || t.line < 1 || t.column < 1 || t.length < 1 ||
        static_cast<std::size_t>(t.line) > lines.starts.size() ||
        static_cast<std::size_t>(t.column - 1 + t.length) > lines.length(static_cast<std::size_t>(t.line)))
      broken("a described token lies within its line", "");
    if (t.line < lastLine || (t.line == lastLine && t.column <= lastColumn))
      broken("described tokens come in order", "");
    lastLine = t.line;
    lastColumn = t.column;
    const bool carriesNumber = t.role == QAV2TUZ_TOKEN_KEY_CODE || t.role == QAV2TUZ_TOKEN_CHARACTER_CODE;
    if (t.translation_after == nullptr || (!carriesNumber && t.translation_after[0] != 0) ||
        (carriesNumber && t.translation == nullptr))
      broken("a key code or a character code carries its number between its texts, and only they", "");
    if (t.code != QAV2TUZ_CODE_NONE)
      fromTokens.push_back(place(t.code, t.line, t.column, t.table));
  }
  for (const Record &record : outcome.records)
    if (record.diagnostic && record.fields.severity == QAV2TUZ_WARNING && record.fields.position_length > 0)
      fromWarnings.push_back(
          place(record.fields.code, record.fields.position_line, record.fields.position_column, record.fields.table));
  if (outcome.status != QAV2TUZ_WRITE_REFUSED && fromTokens != fromWarnings)
    broken("the description's diagnostics are the translation's warnings", "");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char *>(data), size);
  const Outcome first = translate(source, qav2tuz::qavBlockSize);
  if (!(translate(source, qav2tuz::qavBlockSize) == first))
    broken("the same input gives the same records", "");
  if (!(translate(source, normalBlock) == first))
    broken("the build's block gives what the normal block gives", "");
  if (!(translate(source, qav2tuz::qavBlockSize, Source::trickle) == first))
    broken("a source read a few bytes at a time gives what memory gives", "");

  const Lines lines(source);
  int errors = 0;
  const bool tooLong = first.reason == QAV2TUZ_STOP_LINE_TOO_LONG;
  for (const Record &record : first.records) {
    if (errors > 0)
      broken("nothing follows an error", record.bytes);
    if (!record.diagnostic) {
      checkScriptRecord(record.bytes);
      continue;
    }
    errors += record.fields.severity == QAV2TUZ_ERROR ? 1 : 0;
    if (record.fields.line < 1)
      broken("a diagnostic names a line", record.bytes);
    const qav2tuz_code_info *info = qav2tuz_get_code_info(record.fields.code);
    if (info == nullptr || info->severity != record.fields.severity)
      broken("a diagnostic has a code of its severity", record.bytes);
    checkPosition(record, lines);
    checkLineText(record, lines, tooLong);
  }
  // Script lines come from source lines in order.
  std::int64_t lastFirst = 1;
  for (const Record &record : first.records) {
    if (record.diagnostic)
      continue;
    if (record.firstLine < lastFirst || record.lastLine < record.firstLine ||
        static_cast<std::size_t>(record.lastLine) > lines.starts.size())
      broken("a script line comes from source lines after the last one's", record.bytes);
    lastFirst = record.firstLine;
  }
  // A translation that reads to the end of the text ends it at its first Ctrl-Z.
  const std::size_t ctrlZ = source.find('\x1a');
  if (first.status == QAV2TUZ_OK &&
      first.ctrlZ != (ctrlZ == std::string_view::npos ? -1 : static_cast<std::int64_t>(ctrlZ)))
    broken("the end of the text is its first Ctrl-Z", "");
  if ((first.status == QAV2TUZ_STOPPED) != (errors == 1) ||
      (first.status != QAV2TUZ_OK && first.status != QAV2TUZ_STOPPED))
    broken("the status is STOPPED exactly when an error was reported", "");
  if ((first.reason != QAV2TUZ_STOP_NONE) != (errors == 1))
    broken("a stop has a reason", "");

  // Line ends written as CR LF read as line feeds: without any carriage return in the input, the
  // same input with CR LF line ends gives the same records, positions too (a line end begins at
  // its first byte), but for where a Ctrl-Z stands.
  if (source.find('\r') == std::string_view::npos) {
    std::string crlf;
    for (char c : source) {
      if (c == '\n')
        crlf.push_back('\r');
      crlf.push_back(c);
    }
    Outcome dos = translate(crlf, qav2tuz::qavBlockSize);
    dos.ctrlZ = first.ctrlZ;
    if (!(dos == first))
      broken("CR LF line ends read as line feeds", "");
  }
  checkDescription(source, first, lines);
  checkReport(source);
  return 0;
}
