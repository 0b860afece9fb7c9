// libFuzzer target: translates arbitrary bytes in memory and checks what must hold for every
// input, besides not crashing, leaking or tripping a sanitizer.

#include "main.h"
#include "output.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view fuzzName = "fuzz.qav";

struct Outcome {
  int status = 0;
  std::string bytes;
  std::vector<std::string> records;
};

// Script and messages on one stream, as on the console; every record is also kept apart.
Outcome translate(std::string_view source) {
  Outcome outcome;
  Sink console;
  console.memory = &outcome.bytes;
  console.records = &outcome.records;
  outcome.status = translateMemory(fuzzName, source, console, console);
  return outcome;
}

[[noreturn]] void broken(const char *property, const std::string &record) {
  std::fprintf(stderr, "property broken: %s\nrecord: ", property);
  std::fwrite(record.data(), 1, record.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

bool isDigits(std::string_view text) {
  if (text.empty())
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// A message: the source name, a line number in parentheses, a kind, text, and a line feed.
// Answers 1 for an error, 0 for a warning.
int checkMessage(const std::string &record) {
  std::string_view rest(record);
  rest.remove_prefix(fuzzName.size() + 1);
  const std::size_t close = rest.find(')');
  if (close == std::string_view::npos || !isDigits(rest.substr(0, close)))
    broken("a message carries a line number", record);
  rest.remove_prefix(close + 1);
  const bool error = rest.substr(0, 10) == " : error: ";
  if (!error && rest.substr(0, 12) != " : warning: ")
    broken("a message is a warning or an error", record);
  if (record.back() != '\n')
    broken("a message ends with a line feed", record);
  return error ? 1 : 0;
}

// A script record: a blank line, or at least 45 characters ending in a space, and a newline.
void checkScriptRecord(const std::string &record) {
  if (record == "\n")
    return;
  if (record.size() < 46 || record[record.size() - 2] != ' ' || record.back() != '\n')
    broken("a written line is blank or 45 characters or more ending in a space", record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char *>(data), size);
  const Outcome first = translate(source);
  const Outcome second = translate(source);
  if (first.bytes != second.bytes || first.status != second.status)
    broken("the same input gives the same bytes", first.bytes);

  // No script record begins with the source name: script records begin with a semicolon,
  // a space, KEYMAP or a SET keyword, or are blank.
  int errors = 0;
  std::string joined;
  for (const std::string &record : first.records) {
    if (errors > 0)
      broken("nothing follows an error", record);
    joined += record;
    if (record.compare(0, fuzzName.size() + 1, std::string(fuzzName) + "(") == 0)
      errors += checkMessage(record);
    else
      checkScriptRecord(record);
  }
  if (joined != first.bytes)
    broken("the records make up the output", first.bytes);
  if (first.status != errors)
    broken("the status is 1 exactly when an error was written", first.bytes);

  // Line ends written as CR LF read as line feeds: without any carriage return in the input, the
  // same input with CR LF line ends gives the same bytes.
  if (source.find('\r') == std::string_view::npos) {
    std::string crlf;
    for (char c : source) {
      if (c == '\n')
        crlf.push_back('\r');
      crlf.push_back(c);
    }
    const Outcome dos = translate(crlf);
    if (dos.bytes != first.bytes || dos.status != first.status)
      broken("CR LF line ends read as line feeds", dos.bytes);
  }
  return 0;
}
