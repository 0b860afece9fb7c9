// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "tables.h"
#include "test_support.h"
#include "translate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A function lookup under the table in force: 0 the VT table, 1 the HP table.
int vtFunctionLookup(std::string_view name, Translation &result) {
  // Binding the table here gives the function the same signature as shiftLookup and keyLookup, so
  // that one pointer type can hold any of the four lookups.
  return functionLookup(vtFunctionTable, name, result);
}
int hpFunctionLookup(std::string_view name, Translation &result) {
  return functionLookup(hpFunctionTable, name, result);
}

// One word and the answer expected of one lookup. Tables.Lookups asks each case twice, first with
// the name as a plain string and then with the same name read back as a token.
struct LookupCase {
  const char *what;
  int (*lookup)(std::string_view, Translation &);
  // Read in the token pass alone, where it picks the function table for cases that are neither
  // shift nor key lookups. It must agree with the wrapper in `lookup`: 1 beside hpFunctionLookup,
  // 0 beside vtFunctionLookup.
  int hpInForce;
  const char *name;
  int found;
  // Compared on a hit; on a miss the test expects the buffer's earlier content instead, so the ""
  // of those rows is a filler.
  const char *result;
};

// A row with 1 and "" is a word that the table knows but has no translation for, which differs
// from 0, a word it does not have. F1 shows both sides of the table choice: known without a
// translation under VT, HpF1 under HP.
const LookupCase lookupCases[] = {
    {"shift", shiftLookup, 0, "alt", 1, "Alt+"},
    {"shift", shiftLookup, 0, "ALT", 1, "Alt+"},
    {"shift", shiftLookup, 0, "Alt", 1, "Alt+"},
    {"shift", shiftLookup, 0, "lshift", 1, "Shift+"},
    {"shift", shiftLookup, 0, "rshift", 1, "Shift+"},
    {"shift known, no counterpart", shiftLookup, 0, "ignore_shifts", 1, ""},
    {"shift: no key names", shiftLookup, 0, "F1", 0, ""},
    {"key: lower-case letter is unshifted", keyLookup, 0, "a", 1, "A"},
    {"key: capital letter is shifted", keyLookup, 0, "A", 1, "Shift+A"},
    {"key", keyLookup, 0, "z", 1, "Z"},
    {"key", keyLookup, 0, "Z", 1, "Shift+Z"},
    {"key: case folded", keyLookup, 0, "kp-2", 1, "Kp2"},
    {"key: case folded", keyLookup, 0, "Kp-2", 1, "Kp2"},
    {"key: no prefix beyond one letter", keyLookup, 0, "f10", 1, "F10"},
    {"key: letter case of translations", keyLookup, 0, "BACK-SPACE", 1, "Backspace"},
    {"key: letter case of translations", keyLookup, 0, "backslash", 1, "BackSlash"},
    {"key: digits by name", keyLookup, 0, "ZERO", 1, "0"},
    {"key known, no counterpart", keyLookup, 0, "BUTTON-1-DOWN", 1, ""},
    {"key known, no counterpart", keyLookup, 0, "CP-CENTER", 1, ""},
    {"key known, no counterpart", keyLookup, 0, "RIGHT-CTRL", 1, ""},
    {"key known, no counterpart", keyLookup, 0, "S1", 1, ""},
    {"key known, no counterpart", keyLookup, 0, "SYS-REQ", 1, ""},
    {"key: one non-letter character", keyLookup, 0, "/", 0, ""},
    {"key: a prefix of a name", keyLookup, 0, "CAPS", 0, ""},
    {"key: longer than a name", keyLookup, 0, "ESCAPE", 0, ""},
    {"key", keyLookup, 0, "F21", 0, ""},
    {"key", keyLookup, 0, "KP-COMMA", 0, ""},
    {"key: shift words are no keys", keyLookup, 0, "alt", 0, ""},
    {"key: only ASCII letters fold", keyLookup, 0, "\xe1", 0, ""},
    {"VT", vtFunctionLookup, 0, "HELP-SCREEN", 1, "HelpIndex"},
    {"VT", vtFunctionLookup, 0, "help-screen", 1, "HelpIndex"},
    {"VT known, no counterpart", vtFunctionLookup, 0, "F1", 1, ""},
    {"VT", vtFunctionLookup, 0, "UDK20", 1, "VtUdk20"},
    {"VT", vtFunctionLookup, 0, "BACKTAB", 0, ""},
    {"VT", vtFunctionLookup, 0, "COMMAND-LINE", 1, "Tuz"},
    {"VT", vtFunctionLookup, 0, "NULL", 1, "Nothing"},
    {"VT: roll is the opposite scroll", vtFunctionLookup, 0, "ROLL-DOWN", 1, "ScrollUp"},
    {"VT", vtFunctionLookup, 0, "SCROLL-DOWN", 1, "ScrollDown"},
    {"VT: letter case of translations", vtFunctionLookup, 0, "NOT-BACKARROW-KEY", 1, "VtNotBackarrow"},
    {"VT: longest translation", vtFunctionLookup, 0, "COMMUNICATIONS-RESET", 1, "SetupClearCommunications"},
    {"VT: key names are no functions", vtFunctionLookup, 0, "ESC", 0, ""},
    {"HP", hpFunctionLookup, 1, "F1", 1, "HpF1"},
    {"HP", hpFunctionLookup, 1, "HOLD-SCREEN", 1, "HpStop"},
    {"HP", hpFunctionLookup, 1, "BACKTAB", 1, "HpBackTab"},
    {"HP", hpFunctionLookup, 1, "UDK6", 0, ""},
    {"HP", hpFunctionLookup, 1, "VT-PF1", 0, ""},
    {"HP", hpFunctionLookup, 1, "COMMAND-LINE", 1, "Tuz"},
    {"HP", hpFunctionLookup, 1, "NULL", 1, "Nothing"},
    {"HP: roll is the opposite scroll", hpFunctionLookup, 1, "ROLL-DOWN", 1, "ScrollUp"},
    {"HP", hpFunctionLookup, 1, "SCROLL-DOWN", 1, "ScrollDown"},
    {"HP: letter case of translations", hpFunctionLookup, 1, "RESET-TYPEAHEAD", 1, "ConfigClearTypeAhead"},
    {"HP", hpFunctionLookup, 1, "CLEAR-DISPLAY", 1, "HpClearDisplay"},
    {"HP: key names are no functions", hpFunctionLookup, 1, "TAB", 0, ""},
};

// The array spans readableSpan bytes, zeros after the six letters, because ofPadded is given just
// a pointer and the length 6.
constexpr char beforeText[readableSpan] = "before";

TEST(Tables, Lookups) {
  for (const LookupCase &c : lookupCases) {
    Translation result;
    // The buffer starts with a text that no case expects, so a miss that wrote to it would show,
    // and so would a hit that forgot to: ignore_shifts must turn "before" into "".
    translationSet(result, ReadableText::ofPadded(beforeText, 6));
    EXPECT_EQ(c.lookup(c.name, result), c.found) << c.what << ": " << c.name;
    EXPECT_EQ(result.view(), c.found ? c.result : "before")
        << c.what << ": " << c.name << " (a miss leaves the buffer)";
    // A token's text is looked up as a readable text, in one load when it is short: same answers.
    char padded[readableSpan + 8] = {};
    // copy() writes no terminator and checks no bound of `padded`. The zeros after the name come
    // from the initializer, and a new case's name must fit in the array.
    const std::string_view name = c.name;
    name.copy(padded, name.size());
    // The reader works on the bytes of `padded`, which must outlive it; declared later in the same
    // scope, it is destroyed first.
    ReaderPtr reader = openMemory({padded, name.size()});
    // Every name in the list has to read as a word token, even "/" and the single byte 0xe1. A
    // name that does not ends the whole test here, and the cases after it are not run.
    ASSERT_EQ(qavFileGetToken(reader.get(), nullptr), TOK_WORD);
    Translation fromToken;
    const ReadableText token = qavFileReadableText(reader.get());
    using Lookup = int (*)(std::string_view, Translation &);
    // The cast settles which signature of shiftLookup is meant, so that its address can be
    // compared with the field. The two function wrappers match neither address and fall to the
    // last arm, which calls functionLookup directly with the token.
    const int found = c.lookup == static_cast<Lookup>(shiftLookup) ? shiftLookup(token, fromToken)
                      : c.lookup == static_cast<Lookup>(keyLookup)
                          ? keyLookup(token, fromToken)
                          : functionLookup(c.hpInForce ? hpFunctionTable : vtFunctionTable, token, fromToken);
    EXPECT_EQ(found, c.found) << c.what << ": " << c.name << " as a token";
    // fromToken starts out fresh, so a miss and a known word without a translation both leave ""
    // here; the check of `found` above tells them apart.
    EXPECT_EQ(fromToken.view(), c.found ? c.result : "") << c.what << ": " << c.name << " as a token";
  }
}

// The rule of every table: the first row whose name equals the word, the ASCII letters folded;
// 1 with its translation, 0 when no row has it. The lookups search an index: they must answer this.
int scanTable(TranslationTable table, std::string_view name, std::string &result) {
  // A row with a null name ends a table; the loop has no other bound.
  for (const TableRow *row = table; row->name != nullptr; ++row) {
    if (equalsIgnoreCase(name, row->name)) {
      result = row->translation;
      return 1;
    }
  }
  return 0;
}

// Every name of every table, in three letter cases, and words near them: cut short, grown by a
// byte, with a byte changed.
std::vector<std::string> wordsNear(TranslationTable table) {
  std::vector<std::string> words;
  for (const TableRow *row = table; row->name != nullptr; ++row) {
    std::string name = row->name;
    std::string lower = name;
    std::string upper = name;
    for (char &c : lower)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (char &c : upper)
      c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // Cutting the last byte of a one-letter name yields the empty word, so that is looked up as
    // well.
    words.insert(words.end(), {name, lower, upper, name.substr(0, name.size() - 1), name + "S", name + "-"});
    std::string changed = name;
    // Flipping the lowest bit of the middle byte turns F10 into F00 and F2 into F3. The result may
    // be another valid name, which does no harm, since the scan decides what is expected. The name
    // must not be empty, or there is no byte to change.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
    words.push_back(changed);
  }
  return words;
}

TEST(Tables, TheIndexAnswersWhatAScanAnswers) {
  struct Table {
    TranslationTable rows;
    int (*lookup)(std::string_view, Translation &);
  } tables[] = {{shiftTable, shiftLookup},
                {keyTable, keyLookup},
                {vtFunctionTable, vtFunctionLookup},
                {hpFunctionTable, hpFunctionLookup}};
  for (const Table &table : tables) {
    for (const std::string &word : wordsNear(table.rows)) {
      std::string scanned;
      const int found = scanTable(table.rows, word, scanned);
      // The scan folds case and cannot tell "A" from "a", while keyLookup does: "A" gives Shift+A
      // and "a" gives A. The prefix is added for a single capital in the key table alone, so F1 or
      // ESC stays as scanned.
      if (table.rows == keyTable && found && word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z')
        scanned = "Shift+" + scanned; // a capital letter names the shifted key
      Translation result;
      EXPECT_EQ(table.lookup(word, result), found) << word;
      // On a miss `scanned` is compared with itself, so this line tests the translation of hits
      // only.
      EXPECT_EQ(found ? std::string(result.view()) : scanned, scanned) << word;
    }
  }
}

// A table that is not a function table holds no function.
TEST(Tables, NoFunctionInAnotherTable) {
  // The row named One is there to be found, yet the answer must be 0: it depends on which table is
  // passed, not on the rows in it.
  const TableRow table[] = {{"One", "1"}, {nullptr, nullptr}};
  Translation translation;
  EXPECT_EQ(functionLookup(table, "One", translation), 0);
  EXPECT_EQ(functionLookup(keyTable, "F1", translation), 0);
}

TEST(Tables, SelectFunctionTableIgnoresOtherNumbers) {
  // HP is selected first, so that if 2 or -1 switched to the VT table, the first check would
  // notice. Selecting 0 at the end shows that the choice can still be changed.
  Translator t;
  selectFunctionTable(&t, 1);
  selectFunctionTable(&t, 2);
  selectFunctionTable(&t, -1);
  EXPECT_EQ(t.currentFunctionTable, hpFunctionTable);
  selectFunctionTable(&t, 0);
  EXPECT_EQ(t.currentFunctionTable, vtFunctionTable);
}

// Names are kept as spelled, without folding, so the count of shared names in Tables.Shape is by
// exact spelling.
std::set<std::string> namesOf(TranslationTable table) {
  std::set<std::string> names;
  for (const TableRow *row = table; row->name != nullptr; ++row)
    names.insert(row->name);
  return names;
}

// Facts about the tables as a whole, which a slip in one row would break.
TEST(Tables, Shape) {
  struct Shape {
    const char *what;
    TranslationTable table;
    std::size_t rows;
    std::size_t empty;
  };
  // Rows in all, then rows whose translation is empty. Adding or removing a row, or giving an
  // empty one a translation, means changing these numbers too.
  const Shape shapes[] = {
      {"shift", shiftTable, 6, 1},
      {"key", keyTable, 146, 19},
      {"VT", vtFunctionTable, 144, 51},
      {"HP", hpFunctionTable, 74, 13},
  };
  for (const Shape &s : shapes) {
    std::size_t rows = 0;
    std::size_t empty = 0;
    std::set<std::string> folded;
    for (const TableRow *row = s.table; row->name != nullptr; ++row) {
      ++rows;
      // This has to stop the test rather than merely record a failure, because the next line
      // builds a string from the pointer, which is undefined for null.
      ASSERT_NE(row->translation, nullptr) << s.what << ": " << row->name;
      const std::string translation = row->translation;
      empty += translation.empty();
      // SetupClearCommunications has exactly 24 characters, so the limit leaves no room beyond the
      // longest translation the lookup cases name.
      EXPECT_LE(translation.size(), 24u) << s.what << ": " << row->name;
      std::string upper = row->name;
      for (char &ch : upper)
        ch = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
      // Lookups fold case, so two names that differ only in case would collide and a scan would
      // never reach the second. Folding to capitals before the insert catches that pair as well as
      // an exact repeat.
      EXPECT_TRUE(folded.insert(upper).second) << s.what << ": " << row->name << " stands twice";
    }
    EXPECT_EQ(rows, s.rows) << s.what;
    EXPECT_EQ(empty, s.empty) << s.what;
  }
  for (const TableRow *row = shiftTable; row->name != nullptr; ++row) {
    // The one empty shift translation is skipped, as back() on an empty string is undefined. The
    // others are prefixes put before a key name, as in Alt+ and Shift+, and need the closing plus
    // sign.
    if (*row->translation != '\0') {
      EXPECT_EQ(std::string(row->translation).back(), '+') << row->name;
    }
  }

  const std::set<std::string> vt = namesOf(vtFunctionTable);
  const std::set<std::string> hp = namesOf(hpFunctionTable);
  std::size_t shared = 0;
  for (const std::string &name : vt)
    shared += hp.count(name);
  // With 144 VT rows and 74 HP rows, 53 names in common leave 91 that are VT's alone and 21 that
  // are HP's alone.
  EXPECT_EQ(shared, 53u);
}

} // namespace
