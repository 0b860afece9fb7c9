// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Names for a terminal: what a terminal is given of a name or a path from the system, and the
// columns that text takes there, by the built-in table of widths.h (never the locale's). The
// report's summary writes every path and every word of a caller's by the same rule.

#include "report.h"
#include "widths.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qav2tuz {

namespace {

// The code point of a valid UTF-8 character of `length` bytes at `at`.
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
  if (length == 1)
    return byte(0);
  char32_t value = byte(0) & (0x7fu >> length);
  for (std::size_t i = 1; i < length; ++i)
    value = value << 6 | (byte(i) & 0x3f);
  return value;
}

// A character that a terminal takes for a command (C0, DEL, C1), or that turns the text after it
// around (the bidirectional embeddings, overrides and isolates).
bool unshown(char32_t point) {
  return point < 0x20 || (point >= 0x7f && point < 0xa0) || (point >= 0x202a && point <= 0x202e) ||
         (point >= 0x2066 && point <= 0x2069);
}

} // namespace

std::size_t codePointColumns(char32_t point) {
  const auto after = std::upper_bound(std::begin(widths::ranges), std::end(widths::ranges), point,
                                      [](char32_t p, const widths::Range &range) { return p < range.first; });
  if (after == std::begin(widths::ranges) || point > std::prev(after)->last)
    return 1;
  return std::prev(after)->columns;
}

TerminalStep terminalStep(std::string_view text, std::size_t at) {
  const std::size_t length = utf8Sequence(text, at);
  if (length == 0)
    return {1, false, 1};
  const char32_t point = codePointAt(text, at, length);
  if (unshown(point))
    return {1, false, 1}; // each of its bytes is shown as '?'
  return {length, true, codePointColumns(point)};
}

std::size_t terminalColumns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const TerminalStep step = terminalStep(text, at);
    columns += step.columns;
    at += step.length;
  }
  return columns;
}

} // namespace qav2tuz

extern "C" {

size_t qav2tuz_terminal_name(const char *name, size_t length, char *buffer, size_t size, size_t *columns) {
  const std::string_view text(name != nullptr ? name : "", name != nullptr ? length : 0);
  const std::size_t room = buffer != nullptr && size > 0 ? size - 1 : 0; // a NUL after what is written
  std::size_t shown = 0, written = 0, width = 0;
  bool cut = false;
  for (std::size_t at = 0; at < text.size();) {
    const qav2tuz::TerminalStep step = qav2tuz::terminalStep(text, at);
    const std::size_t bytes = step.printable ? step.length : 1;
    if (!cut && written + bytes <= room) {
      if (step.printable)
        std::memcpy(buffer + written, text.data() + at, bytes);
      else
        buffer[written] = '?';
      written += bytes;
    } else {
      cut = true; // a character cut short is not written, nor anything after it
    }
    shown += bytes;
    width += step.columns;
    at += step.length;
  }
  if (buffer != nullptr && size > 0)
    buffer[written] = '\0';
  if (columns != nullptr)
    *columns = width;
  return shown;
}

size_t qav2tuz_terminal_columns(const char *text, size_t length) {
  return text != nullptr ? qav2tuz::terminalColumns({text, length}) : 0;
}

} // extern "C"
