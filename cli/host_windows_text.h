// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The Windows host's text: names between the system's UTF-16 and the command's UTF-8, and the
// command's bytes as the UTF-16 that a console window shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// A name of the system's in the command's UTF-8. A name may hold a lone surrogate (NTFS takes any
/// 16-bit units but a few), which no UTF-8 holds: it is written in the three bytes that UTF-8 would
/// give its number (the form known as WTF-8), so that the name comes back to the system as it was.
/// Throws std::bad_alloc when memory runs out.
std::string hostUtf8(std::wstring_view name);

/// The system's UTF-16 of a name in the command's UTF-8, a lone surrogate's three bytes as the
/// surrogate; 0 for bytes of neither form. Throws std::bad_alloc when memory runs out.
int hostUtf16(std::string_view name, std::wstring &wide);

/// Puts into `wide` (room for `bytes.size()` units) what a console shows for `bytes`, `length` units:
/// each run of UTF-8 characters (the command's names and words) as UTF-8, and every other byte (a
/// word of a map, in the map's code page) as the console's code page `codePage` shows it. With
/// `hold`, a UTF-8 character cut short at the end is left out, to be handed again before the bytes
/// that follow; answers how many bytes were left out.
std::size_t hostConsoleText(std::string_view bytes, unsigned codePage, bool hold, wchar_t *wide, std::size_t &length);
