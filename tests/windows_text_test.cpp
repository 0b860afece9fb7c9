// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The Windows host's conversions, run under wine by windows_test.sh: names between UTF-16 and the
// command's UTF-8 with lone surrogates in their three bytes (which no file under wine can hold, so
// that the command's own tests cannot meet one), and the console's text of UTF-8 and code page
// bytes mixed.
#include "host_windows_text.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

int passed = 0;
int failed = 0;

std::string shownBytes(std::string_view bytes) {
  std::string shown;
  char hex[8];
  for (const char c : bytes) {
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
    shown += hex;
  }
  return shown;
}

std::string shownUnits(std::wstring_view units) {
  std::string shown;
  char hex[8];
  for (const wchar_t unit : units) {
    std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(unit));
    shown += hex;
  }
  return shown;
}

void check(const char *what, bool holds, const std::string &expected, const std::string &actual) {
  if (holds) {
    ++passed;
    return;
  }
  ++failed;
  std::printf("FAILED: %s\n  expected: %s\n  actual:   %s\n", what, expected.c_str(), actual.c_str());
}

// A name in UTF-16 and in the command's UTF-8: each goes to the other and back.
struct NameCase {
  const char *what;
  std::wstring wide;
  std::string utf8;
};

void checkNames() {
  const NameCase cases[] = {
      {"empty", L"", ""},
      {"ASCII", L"keys.qav", "keys.qav"},
      {"Cyrillic", L"\u043a\u0430\u0440\u0442\u0430 \u043a\u043b\u0430\u0432\u0438\u0448.qav",
       "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0 \xD0\xBA\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB8\xD1\x88.qav"},
      {"CJK", L"\u9375\u76E4.qav", "\xE9\x8D\xB5\xE7\x9B\xA4.qav"},
      {"accented", L"\u00DCbersicht\\cl\u00E9.QAV",
       "\xC3\x9C"
       "bersicht\\cl\xC3\xA9.QAV"},
      {"a surrogate pair: its character", L"\U0001F3B9.qav", "\xF0\x9F\x8E\xB9.qav"},
      {"a lone high surrogate", std::wstring{0xD800, L'x'}, "\xED\xA0\x80x"},
      {"a lone low surrogate", std::wstring{L'x', 0xDFFF}, "x\xED\xBF\xBF"},
      {"a high surrogate at the end", std::wstring{L'a', 0xDBFF}, "a\xED\xAF\xBF"},
      {"a low surrogate before a high one", std::wstring{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
      {"a pair, then a lone high surrogate", std::wstring{0xD83C, 0xDFB9, 0xD800}, "\xF0\x9F\x8E\xB9\xED\xA0\x80"},
  };
  for (const NameCase &c : cases) {
    const std::string utf8 = hostUtf8(c.wide);
    check((std::string("UTF-8 of ") + c.what).c_str(), utf8 == c.utf8, shownBytes(c.utf8), shownBytes(utf8));
    std::wstring wide = L"left over";
    const int converted = hostUtf16(c.utf8, wide);
    check((std::string("UTF-16 of ") + c.what).c_str(), converted == 1 && wide == c.wide, "1: " + shownUnits(c.wide),
          std::to_string(converted) + ": " + shownUnits(wide));
  }
  // Bytes of neither UTF-8 nor a lone surrogate's form name nothing the system holds.
  const std::string_view refused[] = {"\xFF",        "a\x80", "\xC3", "\xC0\xAF", "\xED\xA0", "\xF4\x90\x80\x80",
                                      "\xF0\x9F\x8E"};
  for (const std::string_view bytes : refused) {
    std::wstring wide;
    const int converted = hostUtf16(bytes, wide);
    check(("refused: " + shownBytes(bytes)).c_str(), converted == 0, "0", std::to_string(converted));
  }
}

// Bytes handed to a console, what it shows, and how many bytes are held for the next write.
struct ConsoleCase {
  const char *what;
  std::string bytes;
  unsigned codePage;
  bool hold;
  std::wstring shown;
  std::size_t held;
};

void checkConsole() {
  const ConsoleCase cases[] = {
      {"ASCII and a line end", "abc\r\n", 437, true, L"abc\r\n", 0},
      {"a name in UTF-8", "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", 437, true, L"\u043a\u0430\u0440\u0442\u0430", 0},
      {"an emoji: a surrogate pair", "\xF0\x9F\x8E\xB9", 437, true, L"\U0001F3B9", 0},
      {"a map's byte in the console's code page", "'\x90'", 437, true, L"'\u00C9'", 0},
      {"a name and a map's word on one line", "cl\xC3\xA9.qav(1) : '\x90\x82'", 437, true,
       L"cl\u00E9.qav(1) : '\u00C9\u00E9'", 0},
      {"another code page", "\x80", 1252, true, L"\u20AC", 0},
      {"a lead byte before ASCII",
       "\xC3"
       "A",
       437, true,
       L"\u251C"
       L"A",
       0},
      {"a lone surrogate's form: three bytes of the code page", "\xED\xA0\x80", 437, true, L"\u03C6\u00E1\u00C7", 0},
      {"an overlong form", "\xC0\xAF", 437, true, L"\u2514\u00BB", 0},
      {"a character cut at the end, held", "ab\xE2\x82", 437, true, L"ab", 2},
      {"a character cut after a map's byte, held", "\x90\xE2", 437, true, L"\u00C9", 1},
      {"the held bytes with the rest of the character", "\xE2\x82\xAC!", 437, true, L"\u20AC!", 0},
      {"a character cut at the end, not held", "ab\xE2\x82", 437, false, L"ab\u0393\u00E9", 0},
      {"a cut character in the middle",
       "\xE2\x82"
       "c",
       437, true,
       L"\u0393\u00E9"
       L"c",
       0},
  };
  for (const ConsoleCase &c : cases) {
    std::vector<wchar_t> room(c.bytes.size() + 1);
    std::size_t length = 0;
    const std::size_t held = hostConsoleText(c.bytes, c.codePage, c.hold, room.data(), length);
    const std::wstring shown(room.data(), length);
    check((std::string("console: ") + c.what).c_str(), shown == c.shown && held == c.held,
          shownUnits(c.shown) + "held " + std::to_string(c.held), shownUnits(shown) + "held " + std::to_string(held));
  }
}

} // namespace

int main() {
  checkNames();
  checkConsole();
  std::printf("windows_text: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
