// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "qavfile.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The tokens of a whole source in a compact form: each token as KIND, or KIND:text, and @line
// after it, the line number right after the token was read; ending at the first EOF or ERROR.
std::string tokensOf(std::string_view source) {
  ReaderPtr reader = openMemory(source);
  std::string out;
  for (int i = 0; i < 100; ++i) {
    std::string text = "untouched";
    const TokenKind kind = qavFileGetToken(reader.get(), &text);
    std::string name = tokenKindName(kind);
    out += name.substr(4);
    if (kind == TOK_ERROR) {
      EXPECT_EQ(text, "untouched") << "an error token must leave the buffer alone";
    } else if (!text.empty()) {
      out += ":" + text;
    }
    out += "@" + std::to_string(qavFileLineNumber(reader.get()));
    if (kind == TOK_EOF || kind == TOK_ERROR)
      return out;
    out += " ";
  }
  return out + "...";
}

struct TokenCase {
  const char *what;
  std::string source;
  std::string tokens;
};

const TokenCase tokenCases[] = {
    {"empty file", "", "EOF@1"},
    {"word, equals, word", "F1 = HELP\n", "WORD:F1@1 EQUALS@1 WORD:HELP@1 NEWLINE@2 EOF@2"},
    {"last line without a line end: EOF carries the last text", "abc", "WORD:abc@1 EOF:abc@1"},
    {"after a line end EOF carries the empty text of the line end", "abc\n", "WORD:abc@1 NEWLINE@2 EOF@2"},
    {"blanks only", " \t\v\f \n", "NEWLINE@2 EOF@2"},
    {"CR LF is a line end", "a\r\nb\r\n", "WORD:a@1 NEWLINE@2 WORD:b@2 NEWLINE@3 EOF@3"},
    {"a lone CR is a blank", "a\rb\r", "WORD:a@1 WORD:b@1 EOF:b@1"},
    {"CR CR LF keeps the first CR as a blank", "a\r\r\n", "WORD:a@1 NEWLINE@2 EOF@2"},
    {"Ctrl-Z ends a word and the file",
     "ab\x1a"
     "cd\n",
     "WORD:ab@1 EOF:ab@1"},
    {"Ctrl-Z ends a comment", ";x\x1a\n", "COMMENT:;x@1 EOF:;x@1"},
    {"number with letters", "12AB x12 -1\n", "NUMBER:12AB@1 WORD:x12@1 WORD:-1@1 NEWLINE@2 EOF@2"},
    {"semicolon and quote inside a word", "a;b c\"d\n", "WORD:a;b@1 WORD:c\"d@1 NEWLINE@2 EOF@2"},
    {"equals inside a word, and before one", "F1=HELP =HELP\n", "WORD:F1=HELP@1 EQUALS@1 WORD:HELP@1 NEWLINE@2 EOF@2"},
    {"strings keep their quotes; a word may follow at once", "\"ab\"\"\"x\n",
     "STRING:\"ab\"@1 STRING:\"\"@1 WORD:x@1 NEWLINE@2 EOF@2"},
    {"string without closing quote takes its line feed", "\"ab\nc\n", "STRING:\"ab\n@1 WORD:c@1 NEWLINE@2 EOF@2"},
    {"comment to the end of its line", "  ; a = \"b\nx\n", "COMMENT:; a = \"b@1 NEWLINE@2 WORD:x@2 NEWLINE@3 EOF@3"},
    {"comment at the end of the file", ";c", "COMMENT:;c@1 EOF:;c@1"},
    {"bytes 128 to 255 and NUL are word characters", std::string("\x80\xff\0z \xe9\n", 7),
     std::string("WORD:\x80\xff\0z@1 WORD:\xe9@1 NEWLINE@2 EOF@2", 36)},
    {"end of file inside a string", "a \"bc", "WORD:a@1 ERROR@1"},
    {"Ctrl-Z inside a string", "\"bc\x1a\"\n", "ERROR@1"},
};

void PrintTo(const TokenCase &c, std::ostream *os) { *os << c.what; }

class TokenRules : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenRules, GiveKindsTextsAndLines) {
  const TokenCase &c = GetParam();
  EXPECT_EQ(tokensOf(c.source), c.tokens) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Reader, TokenRules, testing::ValuesIn(tokenCases));

TEST(Reader, EndOfFileRepeatsAndCanBePushedBack) {
  ReaderPtr reader = openMemory("x");
  std::string text;
  EXPECT_EQ(qavFileGetToken(reader.get(), &text), TOK_WORD);
  EXPECT_EQ(qavFileGetToken(reader.get(), &text), TOK_EOF);
  qavFilePushBack(reader.get());
  EXPECT_EQ(qavFileGetToken(reader.get(), &text), TOK_EOF);
  EXPECT_EQ(qavFileGetToken(reader.get(), nullptr), TOK_EOF);
  EXPECT_EQ(text, "x");
}

TEST(Reader, PushedBackLineEndMovesTheLineCounter) {
  ReaderPtr reader = openMemory("a\nb\n");
  QavFile *r = reader.get();
  qavFileGetToken(r, nullptr);
  EXPECT_EQ(qavFileGetToken(r, nullptr), TOK_NEWLINE);
  EXPECT_EQ(qavFileLineNumber(r), 2);
  qavFilePushBack(r);
  EXPECT_EQ(qavFileLineNumber(r), 1);
  EXPECT_EQ(qavFileGetToken(r, nullptr), TOK_NEWLINE);
  EXPECT_EQ(qavFileLineNumber(r), 2);
}

TEST(Reader, ErrorStateIsFinalEvenForAPushedBackToken) {
  ReaderPtr reader = openMemory("\"abc");
  QavFile *r = reader.get();
  EXPECT_EQ(qavFileGetToken(r, nullptr), TOK_ERROR);
  qavFilePushBack(r);
  EXPECT_EQ(qavFileGetToken(r, nullptr), TOK_ERROR);
  EXPECT_EQ(qavFileGetToken(r, nullptr), TOK_ERROR);
  EXPECT_EQ(r->status, QAV_EOF_IN_STRING);
}

// What qavFileSkipLine discards, by what was read before it: the next token and its line.
struct SkipCase {
  const char *what;
  int tokensRead;
  bool pushBack;
  TokenKind next;
  const char *nextText;
  std::int64_t line;
};

const SkipCase skipCases[] = {
    {"after a pushed-back line end: nothing more", 2, true, TOK_WORD, "c", 2},
    {"after a pushed-back word: the rest of its line", 1, true, TOK_WORD, "c", 2},
    {"after a word: the rest of its line", 1, false, TOK_WORD, "c", 2},
    {"after a line end read: the whole next line", 2, false, TOK_WORD, "e", 3},
};

TEST(Reader, SkipLineByWhatCameBefore) {
  for (const SkipCase &c : skipCases) {
    ReaderPtr reader = openMemory("a b\nc d\ne\n");
    QavFile *r = reader.get();
    for (int i = 0; i < c.tokensRead; ++i)
      qavFileGetToken(r, nullptr);
    if (c.tokensRead == 2) // the second token read: b, or the line end after it
      qavFileGetToken(r, nullptr);
    if (c.pushBack)
      qavFilePushBack(r);
    qavFileSkipLine(r);
    std::string text;
    EXPECT_EQ(qavFileGetToken(r, &text), c.next) << c.what;
    EXPECT_EQ(text, c.nextText) << c.what;
    EXPECT_EQ(qavFileLineNumber(r), c.line) << c.what;
  }
}

TEST(Reader, SkipLineAtTheEndOfTheFileStillCountsALine) {
  ReaderPtr reader = openMemory("a b");
  QavFile *r = reader.get();
  qavFileGetToken(r, nullptr);
  qavFileSkipLine(r);
  EXPECT_EQ(qavFileLineNumber(r), 2);
  EXPECT_EQ(qavFileGetToken(r, nullptr), TOK_EOF);
}

TEST(ReaderDeathTest, SecondPushBackAbortsNamingTheCondition) {
  ReaderPtr reader = openMemory("a b");
  qavFileGetToken(reader.get(), nullptr);
  qavFilePushBack(reader.get());
  EXPECT_DEATH(qavFilePushBack(reader.get()), "qavfile\\.h:[0-9]+: check failed: !qavFileP->backedUp");
}

TEST(ReaderDeathTest, NullNameAbortsNamingTheCondition) {
  QavFile reader;
  EXPECT_DEATH(qavFileStartFile(&reader, nullptr), "qavfile.cpp:[0-9]+: check failed: name != nullptr");
}

// The line cap: 65,535 characters pass, one more is an error on that line; a line feed taken into
// an unterminated string counts as a character of the line it continues.
TEST(Reader, LineLengthCap) {
  const std::string longest(static_cast<std::size_t>(qavMaxLineLength), 'w');
  EXPECT_EQ(tokensOf("x\n" + longest + "\n"), "WORD:x@1 NEWLINE@2 WORD:" + longest + "@2 NEWLINE@3 EOF@3");
  EXPECT_EQ(tokensOf("x\n" + longest + "w\n"), "WORD:x@1 NEWLINE@2 ERROR@2");
  // Blanks and dropped carriage returns: blanks count, the CR before a LF does not.
  EXPECT_EQ(tokensOf(std::string(65534, ' ') + "a\r\n"), "WORD:a@1 NEWLINE@2 EOF@2");
  // A string that runs to the end of its line takes the line feed, which then counts (its CR of
  // a CR LF does not), and the line goes on after it.
  const std::string open = "\"" + std::string(65533, 'a');
  EXPECT_EQ(tokensOf(open + "\r\n\n"), "STRING:" + open + "\n@1 NEWLINE@2 EOF@2");
  EXPECT_EQ(tokensOf(open + "\r\nb\n"), "STRING:" + open + "\n@1 ERROR@1");
  const std::string half(40000, 's');
  const std::string continued = "\"" + half + "\n" + half + "\"\n";
  ReaderPtr reader = openMemory(continued);
  EXPECT_EQ(qavFileGetToken(reader.get(), nullptr), TOK_STRING);
  EXPECT_EQ(qavFileGetToken(reader.get(), nullptr), TOK_ERROR);
  EXPECT_EQ(reader->status, QAV_LINE_TOO_LONG);
  EXPECT_EQ(reader->errorLine, 1);
}

TEST(Reader, LineLengthCapCountsSkippedCharacters) {
  const std::string source = "x " + std::string(70000, 'k') + "\ny\n";
  ReaderPtr reader = openMemory(source);
  qavFileGetToken(reader.get(), nullptr);
  qavFileSkipLine(reader.get());
  EXPECT_EQ(qavFileGetToken(reader.get(), nullptr), TOK_ERROR);
  EXPECT_EQ(reader->status, QAV_LINE_TOO_LONG);
}

// A file is read through the same text layer in blocks; tokens that straddle a block boundary,
// including a CR LF split across it, come out as from memory.
TEST(Reader, FileReadInBlocksMatchesMemory) {
  std::string source;
  for (int i = 0; i < 30000; ++i)
    source += (i % 3 == 0) ? "alt F1 = \"s\"\r\n" : "ctrl A = 27 ; c\n";
  const std::string path = testing::TempDir() + "blocks.qav";
  std::ofstream(path, std::ios::binary) << source;
  QavStatus status = QAV_NOT_FOUND;
  ReaderPtr file = openFile(path.c_str(), &status);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(status, QAV_OK);
  ReaderPtr memory = openMemory(source);
  for (;;) {
    std::string a;
    std::string b;
    const TokenKind kind = qavFileGetToken(file.get(), &a);
    ASSERT_EQ(kind, qavFileGetToken(memory.get(), &b));
    ASSERT_EQ(a, b);
    ASSERT_EQ(qavFileLineNumber(file.get()), qavFileLineNumber(memory.get()));
    if (kind == TOK_EOF)
      break;
  }
  EXPECT_EQ(qavFileLineNumber(file.get()), 30001);
}

// The last word of a file without a line end is also the text of the end-of-file token, even when
// the word (and a blank after it) ends exactly at the end of a read block, or runs across it.
TEST(Reader, EndOfFileTextAtTheEndOfABlock) {
  const std::size_t block = qavBlockSize;
  for (std::size_t wordStart : {block - 6, block - 5, block - 3, block, block + 1}) {
    std::string source;
    while (source.size() + 2 <= wordStart)
      source += "a\n";
    source.resize(wordStart, ' ');
    source += wordStart == block - 6 ? "last5 " : "last5";
    const std::string path = testing::TempDir() + "edge.qav";
    std::ofstream(path, std::ios::binary) << source;
    QavStatus status = QAV_OK;
    ReaderPtr file = openFile(path.c_str(), &status);
    ASSERT_NE(file, nullptr);
    ReaderPtr memory = openMemory(source); // bytes in memory go in blocks too
    for (QavFile *reader : {file.get(), memory.get()}) {
      std::string text;
      TokenKind kind = TOK_WORD;
      std::string before;
      while ((kind = qavFileGetToken(reader, &text)) == TOK_WORD || kind == TOK_NEWLINE)
        if (kind == TOK_WORD)
          before = text;
      EXPECT_EQ(kind, TOK_EOF) << wordStart;
      EXPECT_EQ(before, "last5") << wordStart;
      EXPECT_EQ(text, "last5") << wordStart;
    }
  }
}

// Every token's position names its first byte (a line end: its line feed, or the carriage return
// of a CR LF) in the physical line
// that holds it, whatever the size of the read block, which small sizes cut anywhere.
TEST(Reader, PositionsNameTheFirstByteOfEachToken) {
  std::string source;
  for (int i = 0; i < 40; ++i) {
    source += "alt F1 = \"open\nNULL ; c\r\n";
    source += "\tKP-ENTER=x \"closed\" 27\r\r\n";
    source += std::string(static_cast<std::size_t>(i), ' ') + "w\rv \"s\r\n= \"\" ;\n\n";
  }
  std::vector<std::size_t> lineStarts = {0};
  for (std::size_t i = 0; i < source.size(); ++i)
    if (source[i] == '\n')
      lineStarts.push_back(i + 1);

  std::vector<QavPosition> first;
  for (const std::size_t block : {qavBlockSize, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64}}) {
    ReaderPtr reader = openMemory(source, block);
    std::vector<QavPosition> positions;
    for (TokenKind kind; (kind = qavFileGetToken(reader.get(), nullptr)) != TOK_EOF;) {
      ASSERT_NE(kind, TOK_ERROR) << block;
      const QavPosition at = qavFileTokenPosition(reader.get());
      ASSERT_GE(at.line, 1);
      ASSERT_LE(static_cast<std::size_t>(at.line), lineStarts.size());
      ASSERT_GE(at.column, 1);
      const std::size_t offset =
          lineStarts[static_cast<std::size_t>(at.line - 1)] + static_cast<std::size_t>(at.column - 1);
      ASSERT_LT(offset, source.size());
      if (kind == TOK_NEWLINE) { // a line feed, or the carriage return of a CR LF
        const std::string_view here(source.data() + offset, source.size() - offset);
        ASSERT_TRUE(here.substr(0, 1) == "\n" ? offset == 0 || source[offset - 1] != '\r' : here.substr(0, 2) == "\r\n")
            << "a line end at " << at.line << ":" << at.column << ", block " << block;
      } else {
        const char expected = kind == TOK_EQUALS ? '=' : qavFileText(reader.get())[0];
        ASSERT_EQ(source[offset], expected)
            << tokenKindName(kind) << " at " << at.line << ":" << at.column << ", block " << block;
      }
      positions.push_back(at);
    }
    EXPECT_GT(positions.size(), 600u) << block;
    EXPECT_EQ(qavFileTokenPosition(reader.get()).line, 0) << "the end of the source has none";
    if (first.empty()) {
      first = positions;
      continue;
    }
    ASSERT_EQ(positions.size(), first.size()) << block;
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(positions[i].line, first[i].line) << block << ", token " << i;
      EXPECT_EQ(positions[i].column, first[i].column) << block << ", token " << i;
    }
  }
}

TEST(Reader, OpenFailuresAreNotFound) {
  QavStatus status = QAV_OK;
  EXPECT_EQ(openFile("no-such-file.qav", &status), nullptr);
  EXPECT_EQ(status, QAV_NOT_FOUND);
  status = QAV_OK;
  EXPECT_EQ(openFile(testing::TempDir().c_str(), &status), nullptr) << "a directory";
  EXPECT_EQ(status, QAV_NOT_FOUND);
}

} // namespace
