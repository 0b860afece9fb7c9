// libFuzzer target: translates arbitrary bytes through the C API and checks what must hold for
// every input, besides not crashing, leaking or tripping a sanitizer. A build with a small read
// block (QAV2TUZ_BLOCK_SIZE) meets block ends, refills and moved token texts on small inputs, and
// checks that they change nothing against the normal block.

#include "qav2tuz/qav2tuz.h"

#include "api.h" // the handle, for a reference run with the normal block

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
  std::string bytes;   // a script line, or the message alone
  std::string subject; // the word a diagnostic quotes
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
          a.fields.position_length != b.fields.position_length || a.firstLine != b.firstLine ||
          a.lastLine != b.lastLine)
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
  r.fields = *diagnostic;
  r.fields.message = nullptr;
  r.fields.source_name = nullptr;
  r.fields.subject = nullptr;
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
};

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

} // namespace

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
  return 0;
}
