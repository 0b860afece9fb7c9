// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "host_windows_text.h"

#include <climits>
#include <windows.h>

namespace {

bool isHigh(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the lone surrogate's form at `at` (ED A0..BF 80..BF), 0 when there is none.
std::size_t surrogateFormAt(std::string_view text, std::size_t at) {
  return text.size() - at >= 3 && static_cast<unsigned char>(text[at]) == 0xED &&
                 static_cast<unsigned char>(text[at + 1]) >= 0xA0 && continues(static_cast<unsigned char>(text[at + 2]))
             ? 3
             : 0;
}

// The length of the UTF-8 character (no surrogate) at `at`; 0 when there is none, with `cut` set
// when the bytes are the start of one that the text ends before.
std::size_t characterAt(std::string_view text, std::size_t at, bool &cut) {
  cut = false;
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned first = byteAt(0);
  if (first < 0x80)
    return 1;
  const std::size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                             : first >= 0xE0 && first <= 0xEF ? 3
                             : first >= 0xF0 && first <= 0xF4 ? 4
                                                              : 0;
  if (length == 0)
    return 0;
  // The second byte's range shuts out overlong forms, surrogates and numbers past U+10FFFF.
  const unsigned low = first == 0xE0 ? 0xA0 : first == 0xF0 ? 0x90 : 0x80;
  const unsigned high = first == 0xED ? 0x9F : first == 0xF4 ? 0x8F : 0xBF;
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i == text.size()) {
      cut = true;
      return 0;
    }
    const unsigned next = byteAt(i);
    if (i == 1 ? next < low || next > high : !continues(static_cast<unsigned char>(next)))
      return 0;
  }
  return length;
}

// Appends the UTF-16 of a run of bytes in `codePage`; 0 when the system refuses it.
int appendWide(std::string_view bytes, UINT codePage, DWORD flags, std::wstring &wide) {
  if (bytes.empty())
    return 1;
  if (bytes.size() > INT_MAX)
    return 0;
  const int size = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (units <= 0)
    return 0;
  const std::size_t at = wide.size();
  wide.resize(at + static_cast<std::size_t>(units));
  return MultiByteToWideChar(codePage, flags, bytes.data(), size, &wide[at], units) == units;
}

// The UTF-16 of a run of bytes in `codePage`, into `wide` (room for `bytes.size()` units): the
// units written.
std::size_t putWide(std::string_view bytes, UINT codePage, wchar_t *wide) {
  if (bytes.empty())
    return 0;
  const int size = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(codePage, 0, bytes.data(), size, wide, size);
  if (units > 0)
    return static_cast<std::size_t>(units);
  for (std::size_t i = 0; i < bytes.size(); ++i) // a code page that the system cannot convert
    wide[i] = 0xFFFD;
  return bytes.size();
}

} // namespace

std::string hostUtf8(std::wstring_view name) {
  std::string text;
  std::size_t start = 0;
  const auto flush = [&](std::size_t end) {
    if (end == start)
      return;
    const int units = static_cast<int>(end - start);
    const int size = WideCharToMultiByte(CP_UTF8, 0, name.data() + start, units, nullptr, 0, nullptr, nullptr);
    const std::size_t at = text.size();
    text.resize(at + static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0)
      WideCharToMultiByte(CP_UTF8, 0, name.data() + start, units, &text[at], size, nullptr, nullptr);
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t unit = name[i];
    if (isHigh(unit) && i + 1 < name.size() && isLow(name[i + 1])) {
      ++i; // a pair: UTF-8 has its character
      continue;
    }
    if (!isHigh(unit) && !isLow(unit))
      continue;
    flush(i);
    text += static_cast<char>(0xE0 | (unit >> 12));
    text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
    start = i + 1;
  }
  flush(name.size());
  return text;
}

int hostUtf16(std::string_view name, std::wstring &wide) {
  wide.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t form = surrogateFormAt(name, i);
    if (form == 0) {
      ++i;
      continue;
    }
    if (!appendWide(name.substr(start, i - start), CP_UTF8, MB_ERR_INVALID_CHARS, wide))
      return 0;
    const auto unitOf = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(name[i + k])); };
    wide += static_cast<wchar_t>(((unitOf(0) & 0x0F) << 12) | ((unitOf(1) & 0x3F) << 6) | (unitOf(2) & 0x3F));
    i += form;
    start = i;
  }
  return appendWide(name.substr(start), CP_UTF8, MB_ERR_INVALID_CHARS, wide);
}

std::size_t hostConsoleText(std::string_view bytes, unsigned codePage, bool hold, wchar_t *wide, std::size_t &length) {
  length = 0;
  std::size_t at = 0;
  bool cut = false;
  while (at < bytes.size()) {
    std::size_t end = at;
    for (std::size_t step = 0; end < bytes.size() && (step = characterAt(bytes, end, cut)) > 0;)
      end += step;
    length += putWide(bytes.substr(at, end - at), CP_UTF8, wide + length);
    at = end;
    if (at == bytes.size())
      break;
    if (cut && hold)
      return bytes.size() - at;
    // The bytes of no UTF-8 character, up to the next one.
    for (++end; end < bytes.size() && characterAt(bytes, end, cut) == 0 && !(cut && hold);)
      ++end;
    length += putWide(bytes.substr(at, end - at), codePage, wide + length);
    at = end;
  }
  return 0;
}
