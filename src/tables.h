// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Translation tables: QAV shift-state words, key names and terminal function names, and the TUZ
// text that replaces each of them.
#pragma once

#include <cstddef>
#include <string_view>

#include "textbuffer.h"

namespace qav2tuz {

/// One row of a translation table: a QAV name and its TUZ text (empty: known, no counterpart).
struct TableRow {
  const char *name;
  const char *translation;
};

/// A translation table: rows in search order, ended by a row whose name is null.
using TranslationTable = const TableRow *;

/// What a lookup hands out: the translation, a readable view of constant text of the tables.
struct Translation {
  ReadableText text;
  std::string_view view() const { return text.text(); }
};

extern const TableRow shiftTable[];
extern const TableRow keyTable[];
extern const TableRow vtFunctionTable[];
extern const TableRow hpFunctionTable[];

/// Compares two names with the ASCII letters folded; every other byte equals only itself.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

/// A byte as names compare: an ASCII letter in capitals, every other byte as itself.
char foldedByte(char c);

/// Looks a shift-state word up in shiftTable; 1 with its translation in `result`, 0 leaving it alone.
int shiftLookup(std::string_view name, Translation &result);
int shiftLookup(ReadableText name, Translation &result); ///< the same, reading a short name in one load

/// Looks a key name up in keyTable; a single capital letter gets "Shift+" in front.
int keyLookup(std::string_view name, Translation &result);
int keyLookup(ReadableText name, Translation &result);

/// Puts a constant readable text in place of a translation.
void translationSet(Translation &result, ReadableText text);

/// Looks a function name up in `table`, one of the two function tables; any other table holds
/// no function.
int functionLookup(TranslationTable table, std::string_view name, Translation &result);
int functionLookup(TranslationTable table, ReadableText name, Translation &result);

/// Answers 1 when `result`, from functionLookup, is the translation of the COMMAND-LINE row, the
/// one function that takes a quoted string after it as its command.
int isCommandLine(const Translation &result);

} // namespace qav2tuz
