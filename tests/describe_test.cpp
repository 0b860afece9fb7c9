// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What a text means token by token, and what a name becomes: each form of a QAV line described
// as the translator reads it, the description against the translation's own diagnostics over the
// shipped examples, the function table in force, and the name lookups.

#include "qav2tuz/qav2tuz.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Token {
  qav2tuz_token_role role;
  std::int64_t line, column, length;
  std::string translation; // "(none)" for NULL; a key or character code's number shown as N
  qav2tuz_code code;
  qav2tuz_table table;
  bool operator==(const Token &o) const {
    return role == o.role && line == o.line && column == o.column && length == o.length &&
           translation == o.translation && code == o.code && table == o.table;
  }
};

std::ostream &operator<<(std::ostream &out, const Token &t) {
  return out << "{role " << t.role << ", " << t.line << ":" << t.column << "+" << t.length << ", '" << t.translation
             << "', code " << t.code << ", table " << t.table << "}";
}

int collect(void *user, const qav2tuz_token *token) {
  std::string translation = "(none)";
  if (token->translation != nullptr)
    translation = std::string(token->translation) +
                  (token->role == QAV2TUZ_TOKEN_KEY_CODE || token->role == QAV2TUZ_TOKEN_CHARACTER_CODE ? "N" : "") +
                  token->translation_after;
  else
    EXPECT_STREQ(token->translation_after, "");
  static_cast<std::vector<Token> *>(user)->push_back(
      {token->role, token->line, token->column, token->length, translation, token->code, token->table});
  return 0;
}

std::vector<Token> describe(const std::string &text, qav2tuz_table table = QAV2TUZ_TABLE_VT) {
  std::vector<Token> tokens;
  EXPECT_EQ(qav2tuz_describe_lines(table, text.data(), text.size(), collect, &tokens), QAV2TUZ_OK);
  return tokens;
}

constexpr auto VT = QAV2TUZ_TABLE_VT;
constexpr auto HP = QAV2TUZ_TABLE_HP;
constexpr auto NONE = QAV2TUZ_CODE_NONE;
const std::string none = "(none)";

TEST(Describe, EachFormOfALine) {
  struct Case {
    const char *text;
    std::vector<Token> tokens;
  } cases[] = {
      {"; a comment\n", {{QAV2TUZ_TOKEN_COMMENT, 1, 1, 11, none, NONE, VT}}},
      {"alt F1 = HELP-SCREEN ; trailing\n",
       {{QAV2TUZ_TOKEN_SHIFT_STATE, 1, 1, 3, "Alt+", NONE, VT},
        {QAV2TUZ_TOKEN_KEY_NAME, 1, 5, 2, "F1", NONE, VT},
        {QAV2TUZ_TOKEN_EQUALS, 1, 8, 1, none, NONE, VT},
        {QAV2TUZ_TOKEN_FUNCTION, 1, 10, 11, "HelpIndex", NONE, VT},
        {QAV2TUZ_TOKEN_COMMENT, 1, 22, 10, none, NONE, VT}}},
      // A single letter: the small one is the key, the capital its shifted form.
      {"q = \"x\"\nQ = 65\n",
       {{QAV2TUZ_TOKEN_KEY_NAME, 1, 1, 1, "Q", NONE, VT},
        {QAV2TUZ_TOKEN_EQUALS, 1, 3, 1, none, NONE, VT},
        {QAV2TUZ_TOKEN_STRING, 1, 5, 3, none, NONE, VT},
        {QAV2TUZ_TOKEN_KEY_NAME, 2, 1, 1, "Shift+Q", NONE, VT},
        {QAV2TUZ_TOKEN_EQUALS, 2, 3, 1, none, NONE, VT},
        {QAV2TUZ_TOKEN_CHARACTER_CODE, 2, 5, 2, "\"^(N)\"", NONE, VT}}},
      // A scan code with a modifier word, which is dropped; a key name in a function's place is a
      // function the table knows, with no counterpart.
      {"59 HIDE = F1\n",
       {{QAV2TUZ_TOKEN_KEY_CODE, 1, 1, 2, "#N", NONE, VT},
        {QAV2TUZ_TOKEN_OTHER, 1, 4, 4, none, NONE, VT},
        {QAV2TUZ_TOKEN_EQUALS, 1, 9, 1, none, NONE, VT},
        {QAV2TUZ_TOKEN_FUNCTION, 1, 11, 2, "", QAV2TUZ_CODE_FUNCTION_NOT_SUPPORTED, VT}}},
      // The shift states that warn, and a key known with no counterpart, whose line goes.
      {"lshift ignore_shifts BUTTON-1-DOWN = HELP-SCREEN\n",
       {{QAV2TUZ_TOKEN_SHIFT_STATE, 1, 1, 6, "Shift+", QAV2TUZ_CODE_SHIFT_CONVERTED, VT},
        {QAV2TUZ_TOKEN_SHIFT_STATE, 1, 8, 13, "", QAV2TUZ_CODE_SHIFT_IGNORED, VT},
        {QAV2TUZ_TOKEN_KEY_NAME, 1, 22, 13, "", QAV2TUZ_CODE_KEY_NOT_SUPPORTED, VT}}},
      // A word that is no key: the rest of its line is left out, and the next line read.
      {"F99 = HELP-SCREEN\n59 60 = X\n59 E0-PREFIXED = X\n",
       {{QAV2TUZ_TOKEN_UNKNOWN, 1, 1, 3, none, QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, VT},
        {QAV2TUZ_TOKEN_KEY_CODE, 2, 1, 2, "#N", NONE, VT},
        {QAV2TUZ_TOKEN_OTHER, 2, 4, 2, none, QAV2TUZ_CODE_INT16_NOT_SUPPORTED, VT},
        {QAV2TUZ_TOKEN_KEY_CODE, 3, 1, 2, "#N", NONE, VT},
        {QAV2TUZ_TOKEN_OTHER, 3, 4, 11, none, QAV2TUZ_CODE_INT9_NOT_SUPPORTED, VT}}},
      // The settings, and TERM, which puts the HP table in force for what follows.
      {"KEYBOARD-ID = us\nSET NUM-LOCK ON\nTERM = hp700\nF1 = FIND\n",
       {{QAV2TUZ_TOKEN_KEYWORD, 1, 1, 11, none, NONE, VT},
        {QAV2TUZ_TOKEN_EQUALS, 1, 13, 1, none, NONE, VT},
        {QAV2TUZ_TOKEN_OTHER, 1, 15, 2, none, NONE, VT},
        {QAV2TUZ_TOKEN_KEYWORD, 2, 1, 3, none, NONE, VT},
        {QAV2TUZ_TOKEN_KEYWORD, 2, 5, 8, none, NONE, VT},
        {QAV2TUZ_TOKEN_KEYWORD, 2, 14, 2, none, NONE, VT},
        {QAV2TUZ_TOKEN_KEYWORD, 3, 1, 4, none, NONE, VT},
        {QAV2TUZ_TOKEN_EQUALS, 3, 6, 1, none, NONE, VT},
        {QAV2TUZ_TOKEN_OTHER, 3, 8, 5, none, NONE, VT},
        {QAV2TUZ_TOKEN_KEY_NAME, 4, 1, 2, "F1", NONE, HP},
        {QAV2TUZ_TOKEN_EQUALS, 4, 4, 1, none, NONE, HP},
        {QAV2TUZ_TOKEN_UNKNOWN, 4, 6, 4, none, QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, HP}}},
      // The command line: as a window alone, on the command a string gives.
      {"F1 = COMMAND-LINE\nF2 = COMMAND-LINE \"dir\"\n",
       {{QAV2TUZ_TOKEN_KEY_NAME, 1, 1, 2, "F1", NONE, VT},
        {QAV2TUZ_TOKEN_EQUALS, 1, 4, 1, none, NONE, VT},
        {QAV2TUZ_TOKEN_FUNCTION, 1, 6, 12, "WindowCommandWindow", NONE, VT},
        {QAV2TUZ_TOKEN_KEY_NAME, 2, 1, 2, "F2", NONE, VT},
        {QAV2TUZ_TOKEN_EQUALS, 2, 4, 1, none, NONE, VT},
        {QAV2TUZ_TOKEN_FUNCTION, 2, 6, 12, "Tuz", NONE, VT},
        {QAV2TUZ_TOKEN_STRING, 2, 19, 5, none, NONE, VT}}},
      // A translation that would stop ends the description: nothing after it is read.
      {"F1 F2 = HELP-SCREEN\nF3 = HELP-SCREEN\n", {{QAV2TUZ_TOKEN_KEY_NAME, 1, 1, 2, "F1", NONE, VT}}},
      {"", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(describe(c.text), c.tokens) << c.text;
}

TEST(Describe, TheTableAskedForHoldsFromTheStart) {
  // The HP table holds FIND under another name than the VT table, or not at all: either way the
  // two descriptions differ in the function's token, and only there.
  const std::vector<Token> vt = describe("F1 = FIND\n", VT), hp = describe("F1 = FIND\n", HP);
  ASSERT_EQ(vt.size(), 3u);
  ASSERT_EQ(hp.size(), 3u);
  EXPECT_EQ(vt[2].role, QAV2TUZ_TOKEN_FUNCTION);
  EXPECT_EQ(vt[2].translation, "VtFind");
  EXPECT_EQ(hp[2].table, HP);
  EXPECT_NE(hp[2].translation, vt[2].translation);
}

// Over whole maps, every token that gave a diagnostic stands where the translation's diagnostic of
// that code stands, under the same table, and the other way round.
TEST(Describe, AgreesWithTheTranslationOverTheExamples) {
  for (const char *name : {"vt220.qav", "hp700.qav"}) {
    const std::string source = readFile(std::string(QAV2TUZ_EXAMPLES) + "/" + name);
    std::vector<std::string> fromTokens, fromDiagnostics;
    for (const Token &t : describe(source))
      if (t.code != NONE)
        fromTokens.push_back(std::to_string(t.code) + "@" + std::to_string(t.line) + ":" + std::to_string(t.column) +
                             "/" + std::to_string(t.table));
    qav2tuz_translation *translation = qav2tuz_new();
    ASSERT_NE(translation, nullptr);
    qav2tuz_translate_memory(translation, name, source.data(), source.size());
    for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(translation); ++i) {
      const qav2tuz_diagnostic *d = qav2tuz_get_diagnostic(translation, i);
      if (d->severity == QAV2TUZ_WARNING)
        fromDiagnostics.push_back(std::to_string(d->code) + "@" + std::to_string(d->position_line) + ":" +
                                  std::to_string(d->position_column) + "/" + std::to_string(d->table));
    }
    qav2tuz_free(translation);
    EXPECT_FALSE(fromDiagnostics.empty()) << name;
    EXPECT_EQ(fromTokens, fromDiagnostics) << name;
  }
}

TEST(Describe, ScriptLinesAndDiagnosticsTellTheTableInForce) {
  const std::string source = "F1 = HELP-SCREEN\nTERM = hp700\nF99 = X\nF2 = HELP-SCREEN\n";
  qav2tuz_translation *translation = qav2tuz_new();
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(qav2tuz_translate_memory(translation, "t.qav", source.data(), source.size()), QAV2TUZ_OK);
  std::vector<int> tables;
  for (std::size_t i = 0; const qav2tuz_script_line *line = qav2tuz_get_script_line(translation, i); ++i)
    tables.push_back(line->table);
  EXPECT_EQ(tables, (std::vector<int>{VT, HP, HP})); // the TERM line's own line is written once it is in force
  ASSERT_EQ(qav2tuz_get_diagnostic_count(translation), 1u);
  EXPECT_EQ(qav2tuz_get_diagnostic(translation, 0)->table, HP);
  qav2tuz_free(translation);
}

int refuseSecond(void *user, const qav2tuz_token *) { return ++*static_cast<int *>(user) == 2 ? 1 : 0; }

TEST(Describe, RefusalsAndArguments) {
  int seen = 0;
  const std::string text = "alt F1 = HELP-SCREEN\nF2 = HELP-SCREEN\n";
  EXPECT_EQ(qav2tuz_describe_lines(VT, text.data(), text.size(), refuseSecond, &seen), QAV2TUZ_WRITE_REFUSED);
  EXPECT_EQ(seen, 2); // nothing after the refused token
  EXPECT_EQ(qav2tuz_describe_lines(VT, text.data(), text.size(), nullptr, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_describe_lines(VT, nullptr, 3, collect, &seen), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_describe_lines(static_cast<qav2tuz_table>(2), text.data(), text.size(), collect, &seen),
            QAV2TUZ_INVALID);
  std::vector<Token> tokens;
  EXPECT_EQ(qav2tuz_describe_lines(VT, nullptr, 0, collect, &tokens), QAV2TUZ_OK);
  EXPECT_TRUE(tokens.empty());
  // A line too long, NUL bytes and a Ctrl-Z are read as a translation reads them.
  const std::string odd = std::string("F1 = \"a\0b\" HELP-SCREEN\n\x1a", 25) + "F2 = HELP-SCREEN\n";
  EXPECT_EQ(describe(odd).size(), 4u); // F1, =, the string, HELP-SCREEN
  EXPECT_TRUE(describe(std::string(70000, 'x')).empty());
}

TEST(LookupName, EachTableAndRole) {
  struct Case {
    qav2tuz_table table;
    qav2tuz_token_role role;
    const char *name;
    qav2tuz_status status;
    const char *translation;
  } cases[] = {
      {VT, QAV2TUZ_TOKEN_SHIFT_STATE, "alt", QAV2TUZ_OK, "Alt+"},
      {VT, QAV2TUZ_TOKEN_SHIFT_STATE, "ALT", QAV2TUZ_OK, "Alt+"}, // letters fold
      {VT, QAV2TUZ_TOKEN_SHIFT_STATE, "ignore_shifts", QAV2TUZ_OK, ""},
      {VT, QAV2TUZ_TOKEN_SHIFT_STATE, "F1", QAV2TUZ_NOT_FOUND, nullptr},
      {VT, QAV2TUZ_TOKEN_KEY_NAME, "q", QAV2TUZ_OK, "Q"},
      {VT, QAV2TUZ_TOKEN_KEY_NAME, "Q", QAV2TUZ_OK, "Shift+Q"},
      {VT, QAV2TUZ_TOKEN_KEY_NAME, "BUTTON-1-DOWN", QAV2TUZ_OK, ""},
      {VT, QAV2TUZ_TOKEN_KEY_NAME, "HELP-SCREEN", QAV2TUZ_NOT_FOUND, nullptr},
      {VT, QAV2TUZ_TOKEN_FUNCTION, "help-screen", QAV2TUZ_OK, "HelpIndex"},
      {HP, QAV2TUZ_TOKEN_FUNCTION, "HELP-SCREEN", QAV2TUZ_OK, "HelpIndex"},
      {VT, QAV2TUZ_TOKEN_FUNCTION, "FIND", QAV2TUZ_OK, "VtFind"},
      {VT, QAV2TUZ_TOKEN_FUNCTION, "NO-SUCH-FUNCTION", QAV2TUZ_NOT_FOUND, nullptr},
      {VT, QAV2TUZ_TOKEN_KEYWORD, "TERM", QAV2TUZ_INVALID, nullptr},
      {static_cast<qav2tuz_table>(9), QAV2TUZ_TOKEN_FUNCTION, "FIND", QAV2TUZ_INVALID, nullptr},
  };
  for (const Case &c : cases) {
    const char *translation = "unset";
    EXPECT_EQ(qav2tuz_lookup_name(c.table, c.role, c.name, std::strlen(c.name), &translation), c.status) << c.name;
    if (c.translation == nullptr)
      EXPECT_TRUE(translation == nullptr || c.status == QAV2TUZ_INVALID) << c.name;
    else
      EXPECT_STREQ(translation, c.translation) << c.name;
  }
  EXPECT_EQ(qav2tuz_lookup_name(VT, QAV2TUZ_TOKEN_KEY_NAME, "F1", 2, nullptr), QAV2TUZ_INVALID);
  const char *translation = nullptr;
  EXPECT_EQ(qav2tuz_lookup_name(VT, QAV2TUZ_TOKEN_KEY_NAME, nullptr, 0, &translation), QAV2TUZ_NOT_FOUND);
  // A name with bytes past a NUL is the whole name, not its first part.
  EXPECT_EQ(qav2tuz_lookup_name(VT, QAV2TUZ_TOKEN_KEY_NAME, "F1\0x", 4, &translation), QAV2TUZ_NOT_FOUND);
}

} // namespace
