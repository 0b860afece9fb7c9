// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "console.h"

#include "host.h"
#include "texts.h"

void consoleSay(Sink &console, std::string_view text, std::initializer_list<std::string_view> args) {
  // An argument that itself holds %s is not filled again, since the search goes on only in the
  // rest of the text.
  consoleFill(text, args, [&](std::string_view piece) { sinkWrite(console, piece); });
}

void consoleSayError(Sink &console, std::string_view text, std::initializer_list<std::string_view> args) {
  // Without this flush, the error could appear ahead of lines said earlier but still held in the
  // sink.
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
  // A text with no %s leaves the argument unused.
  consoleSay(console, error.text, {error.argument});
  consoleUsage(console, 1);
}

std::string_view consoleDiagnosticLine(const qav2tuz_diagnostic *diagnostic, std::vector<char> &line) {
  if (line.empty())
    line.resize(256);
  std::size_t length = qav2tuz_format_diagnostic(diagnostic, line.data(), line.size());
  // The length leaves out the closing NUL, so a line of 256 characters does not fit 256 bytes and
  // the buffer grows to 257.
  if (length >= line.size()) { // it did not fit: once more, with room for it
    line.resize(length + 1);
    length = qav2tuz_format_diagnostic(diagnostic, line.data(), line.size());
  }
  // The view points into `line`, so it holds only until that buffer is next written or resized.
  return {line.data(), length};
}

std::string consoleName(std::string_view name) {
  // The first call, given no buffer, only measures; the second fills the string, its size plus one
  // counting the string's own terminator.
  std::string shown(qav2tuz_terminal_name(name.data(), name.size(), nullptr, 0, nullptr), '\0');
  qav2tuz_terminal_name(name.data(), name.size(), shown.data(), shown.size() + 1, nullptr);
  return shown;
}

std::size_t consoleColumns(std::string_view text) { return qav2tuz_terminal_columns(text.data(), text.size()); }

std::string_view consoleBatchDiagnosticLine(const qav2tuz_diagnostic *diagnostic, std::vector<char> &line,
                                            const std::string &shownName) {
  // A shallow copy, so the caller's diagnostic keeps the unaltered source name.
  qav2tuz_diagnostic shown = *diagnostic;
  shown.source_name = shownName.c_str();
  return consoleDiagnosticLine(&shown, line);
}

std::string consoleReason(int error) {
  // The command's own codes are picked out first, before the rest go to the system's error texts.
  if (error == hostNotRegular)
    return std::string(msg::notRegularFile);
  if (error == hostChangedMeanwhile)
    return std::string(msg::changedMeanwhile);
  return hostErrorText(error);
}
