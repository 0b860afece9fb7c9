#include "console.h"

#include "host.h"
#include "texts.h"

std::string consoleFilled(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string filled;
  consoleFill(text, args, [&](std::string_view piece) { filled.append(piece); });
  return filled;
}

void consoleSay(Sink &console, std::string_view text, std::initializer_list<std::string_view> args) {
  consoleFill(text, args, [&](std::string_view piece) { sinkWrite(console, piece); });
}

void consoleSayError(Sink &console, std::string_view text, std::initializer_list<std::string_view> args) {
  sinkFlush(console);
  consoleFill(text, args, [](std::string_view piece) { hostWriteAll(2, piece.data(), piece.size()); });
}

void consoleUsage(Sink &console, int withOptions) {
  for (const std::string_view line : msg::usage)
    consoleSay(console, line);
  if (withOptions)
    for (const std::string_view line : msg::options)
      consoleSay(console, line);
}

void consoleUsageError(Sink &console, const UsageError &error) {
  consoleSay(console, error.text, {error.argument});
  consoleUsage(console, 1);
}

std::string_view consoleDiagnosticLine(const qav2tuz_diagnostic *diagnostic, std::vector<char> &line) {
  if (line.empty())
    line.resize(256);
  std::size_t length = qav2tuz_format_diagnostic(diagnostic, line.data(), line.size());
  if (length >= line.size()) { // it did not fit: once more, with room for it
    line.resize(length + 1);
    length = qav2tuz_format_diagnostic(diagnostic, line.data(), line.size());
  }
  return {line.data(), length};
}

namespace {

// The length of the UTF-8 character of a printable character at the start of `text`, 0 when there
// is none there.
std::size_t printableAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(0);
  if (first >= 0x20 && first < 0x7F)
    return 1;
  const std::size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                             : first >= 0xE0 && first <= 0xEF ? 3
                             : first >= 0xF0 && first <= 0xF4 ? 4
                                                              : 0;
  if (length == 0 || text.size() < length)
    return 0;
  unsigned code = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0 ||
      (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))
    return 0;
  return length;
}

} // namespace

std::string consoleName(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  while (!name.empty()) {
    const std::size_t length = printableAt(name);
    text.append(length == 0 ? std::string_view("?") : name.substr(0, length));
    name.remove_prefix(length == 0 ? 1 : length);
  }
  return text;
}

std::size_t consoleColumns(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string_view consoleBatchDiagnosticLine(const qav2tuz_diagnostic *diagnostic, std::vector<char> &line,
                                            const std::string &shownName) {
  qav2tuz_diagnostic shown = *diagnostic;
  shown.source_name = shownName.c_str();
  return consoleDiagnosticLine(&shown, line);
}

std::string consoleReason(int error) {
  if (error == hostNotRegular)
    return std::string(msg::notRegularFile);
  if (error == hostChangedMeanwhile)
    return std::string(msg::changedMeanwhile);
  return hostErrorText(error);
}
