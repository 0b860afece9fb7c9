// Translation tables: QAV shift-state words, key names and terminal function names, and the TUZ
// text that replaces each of them.
#pragma once

#include <cstddef>
#include <string_view>

#include "textbuffer.h"

/// One row of a translation table: a QAV name and its TUZ text (empty: known, no counterpart).
struct TableRow {
  const char *name;
  const char *translation;
};

/// A translation table: rows in search order, ended by a row whose name is null.
using TranslationTable = const TableRow *;

/// What a lookup hands out: the translation, a view of constant text of the tables, and a readable
/// text.
struct Translation {
  std::string_view text;
  std::string_view view() const { return text; }
};

extern const TableRow shiftTable[];
extern const TableRow keyTable[];
extern const TableRow vtFunctionTable[];
extern const TableRow hpFunctionTable[];

/// The function table that functionLookup searches; null until a table is selected.
extern TranslationTable currentFunctionTable;

/// Compares two names with the ASCII letters folded; every other byte equals only itself.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

/// Finds the first row named `name`; 1 with its translation in `result`, 0 leaving it alone.
int tableLookup(TranslationTable table, std::string_view name, Translation &result);

/// Looks a shift-state word up in shiftTable.
int shiftLookup(std::string_view name, Translation &result);
int shiftLookup(ReadableText name, Translation &result); ///< the same, reading a short name in one load

/// Looks a key name up in keyTable; a single capital letter gets "Shift+" in front.
int keyLookup(std::string_view name, Translation &result);
int keyLookup(ReadableText name, Translation &result);

/// Puts a constant text, such as a string literal, in place of a translation.
void translationSet(Translation &result, std::string_view text);

/// Looks a function name up in the function table in force.
int functionLookup(std::string_view name, Translation &result);
int functionLookup(ReadableText name, Translation &result);
