// The migration report: its documented example made again, the mapping of source text and paths,
// the lists of what was lost and changed, the summary's width, SARIF locations, and misuse.

#include "qav2tuz/qav2tuz.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ReportFreer {
  void operator()(qav2tuz_report *report) const { qav2tuz_report_free(report); }
};
using Report = std::unique_ptr<qav2tuz_report, ReportFreer>;

int append(void *user, const char *bytes, std::size_t length) {
  static_cast<std::string *>(user)->append(bytes, length);
  return 0;
}

std::string json(const qav2tuz_report *report) {
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_json(report, append, &out), QAV2TUZ_OK);
  return out;
}

std::string summary(const qav2tuz_report *report, std::size_t width = 80) {
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_summary(report, width, append, &out), QAV2TUZ_OK);
  return out;
}

std::string sarif(const qav2tuz_report *report, const char *folder) {
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_sarif(report, folder, append, &out), QAV2TUZ_OK);
  return out;
}

// Translates a map from memory into the report, with its collected diagnostics.
void addTranslated(qav2tuz_report *report, const std::string &source, const std::string &script,
                   const std::string &bytes) {
  qav2tuz_translation *t = qav2tuz_new();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(qav2tuz_report_begin_map(report, source.c_str(), script.c_str()), QAV2TUZ_OK);
  qav2tuz_translate_memory(t, source.c_str(), bytes.data(), bytes.size());
  for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(t); ++i)
    ASSERT_EQ(qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(t, i)), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(report, t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  qav2tuz_free(t);
}

// A map whose one warning names `word` with code `code`, added without translating.
void addNaming(qav2tuz_report *report, const std::string &source, qav2tuz_code code, const std::string &word) {
  const qav2tuz_code_info *info = qav2tuz_get_code_info(code);
  std::string message = info->format;
  const std::size_t at = message.find("%s");
  const std::size_t subjectAt = at == std::string::npos ? 0 : at;
  if (at != std::string::npos)
    message.replace(at, 2, word);
  qav2tuz_diagnostic d{};
  d.severity = info->severity;
  d.line = 1;
  d.message = message.c_str();
  d.message_length = message.size();
  d.source_name = source.c_str();
  d.code = code;
  d.subject = message.c_str() + subjectAt;
  d.subject_length = at == std::string::npos ? 0 : word.size();
  ASSERT_EQ(qav2tuz_report_begin_map(report, source.c_str(), nullptr), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_add_diagnostic(report, &d), QAV2TUZ_OK);
  qav2tuz_translation *t = qav2tuz_new();
  ASSERT_EQ(qav2tuz_report_end_map(report, t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  qav2tuz_free(t);
}

std::string withoutVersion(std::string text) {
  const std::string field = "\"version\": \"";
  const std::size_t at = text.find(field);
  if (at != std::string::npos)
    text.replace(at + field.size(), text.find('"', at + field.size()) - at - field.size(), "*");
  return text;
}

// The fenced blocks of docs/report.md: their info strings and their text.
struct Block {
  std::string info;
  std::string text;
};

std::vector<Block> blocksOf(const std::string &document) {
  std::vector<Block> blocks;
  std::size_t at = 0;
  while ((at = document.find("\n```", at)) != std::string::npos) {
    const std::size_t infoEnd = document.find('\n', at + 4);
    Block block{document.substr(at + 4, infoEnd - at - 4), {}};
    const std::size_t end = document.find("\n```", infoEnd);
    if (end == std::string::npos)
      break;
    block.text = end > infoEnd ? document.substr(infoEnd + 1, end - infoEnd) : "";
    blocks.push_back(block);
    at = end + 4;
  }
  return blocks;
}

TEST(Report, TheDocumentedExample) {
  const std::string document = readFile(QAV2TUZ_DOCS "/report.md");
  ASSERT_FALSE(document.empty());
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  std::string expectedJson, expectedSummary;
  int maps = 0;
  for (const Block &block : blocksOf(document)) {
    const std::size_t space = block.info.find(' ');
    const std::string kind = block.info.substr(0, space);
    const std::string source = space == std::string::npos ? "" : block.info.substr(space + 1);
    const std::string name = source.substr(source.rfind('/') + 1);
    const std::string script = "out/" + name.substr(0, name.size() - 4) + ".tuz";
    if (kind == "qav") {
      addTranslated(report.get(), source, script, block.text);
    } else if (kind == "refused-existing-script" || kind == "not-opened") {
      ASSERT_EQ(qav2tuz_report_begin_map(report.get(), source.c_str(), script.c_str()), QAV2TUZ_OK);
      ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr,
                                       kind == "not-opened" ? QAV2TUZ_MAP_NOT_OPENED : QAV2TUZ_MAP_REFUSED_EXISTS),
                QAV2TUZ_OK);
    } else if (kind == "json") {
      expectedJson = block.text;
      continue;
    } else if (kind == "text") {
      expectedSummary = block.text;
      continue;
    } else {
      continue;
    }
    ++maps;
  }
  EXPECT_EQ(maps, 4);
  EXPECT_EQ(withoutVersion(json(report.get())), withoutVersion(expectedJson));
  EXPECT_EQ(summary(report.get()), expectedSummary);
}

// Words of the sources under the one mapping: ASCII as it stands, 128 to 255 as code page 437,
// control bytes escaped; a quote and a backslash escaped in JSON alone.
struct TextCase {
  std::string word;
  std::string inJson;
  std::string inSummary;
};

const TextCase textCases[] = {
    {"F21", "F21", "F21"},
    {"a\"b\\c", "a\\\"b\\\\c", "a\"b\\c"},
    {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\\u007f", "\\u0001\\u001f\\u007f"},
    {std::string(1, '\0'), "\\u0000", "\\u0000"},
    {"\x80\x82\xdb\xe1\xff", "Çé█ß\u00a0", "Çé█ß\u00a0"},
};

TEST(Report, TextOfTheSourcesHasOneMapping) {
  for (const TextCase &c : textCases) {
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    addNaming(report.get(), "m.qav", QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, c.word);
    const std::string out = json(report.get());
    EXPECT_NE(out.find("\"subject\": \"" + c.inJson + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"message\": \"Function '" + c.inJson + "' not recognized; line skipped\""), std::string::npos)
        << out;
    EXPECT_NE(summary(report.get()).find("function not recognized  " + c.inSummary + "\n"), std::string::npos)
        << summary(report.get());
  }
}

TEST(Report, PathsAreUtf8WhereTheyAreAndEscapedWhereNot) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  const std::string paths[] = {"maps/d\xc3\xa9j\xc3\xa0.qav", "maps/\xe9t\xe9.qav", "maps/a\"b\\c.qav",
                               "maps/new\nline.qav"};
  for (const std::string &path : paths) {
    ASSERT_EQ(qav2tuz_report_begin_map(report.get(), path.c_str(), nullptr), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_OPENED), QAV2TUZ_OK);
  }
  const std::string out = json(report.get());
  for (const std::string written : {"\"maps/d\xc3\xa9j\xc3\xa0.qav\"", "\"maps/\\u00e9t\\u00e9.qav\"",
                                    "\"maps/a\\\"b\\\\c.qav\"", "\"maps/new\\u000aline.qav\""})
    EXPECT_NE(out.find("\"source\": " + written), std::string::npos) << written << "\n" << out;
  // The summary names a stopped map's path as it is, but for the bytes that are no UTF-8.
  Report stopped(qav2tuz_report_new(0));
  addTranslated(stopped.get(), "maps\\with \"quotes\"\\\xe9.qav", "", "F1 HELP\n");
  EXPECT_NE(summary(stopped.get()).find("  maps\\with \"quotes\"\\\\u00e9.qav, line 1: Equals sign"), std::string::npos)
      << summary(stopped.get());
}

// What was lost: words compared without regard to case and shown as first written, the lines and
// the maps they cost, most lines first and then by the word; shift states apart.
TEST(Report, WhatWasLostAndChanged) {
  Report report(qav2tuz_report_new(0));
  addNaming(report.get(), "a.qav", QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, "Backtab");
  addTranslated(report.get(), "b.qav", "b.tuz",
                "F1 = BACKTAB\nF2 = backtab\nF3 = ZZZ\nS1 = NULL\nlshift F4 = NULL\n59 2 = NULL\n");
  addNaming(report.get(), "c.qav", QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, "");
  const std::string text = summary(report.get());
  const std::string lost = "Lost: the lines skipped, by what their warnings named\n"
                           "   lines    maps  what\n"
                           "       3       2  function not recognized   Backtab\n"
                           "       1       1  int16 spec not supported\n"
                           "       1       1  key not recognized        ''\n"
                           "       1       1  key not supported         S1\n"
                           "       1       1  function not recognized   ZZZ\n";
  EXPECT_NE(text.find(lost), std::string::npos) << text;
  EXPECT_NE(text.find("Changed, not lost: shift states converted or ignored\n   lines    maps  what\n"
                      "       1       1  shift state converted  lshift\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Lines skipped" + std::string(20, ' ') + "7\n"), std::string::npos) << text;
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_json(report.get(), append, &out), QAV2TUZ_INVALID) << "no diagnostics were kept";
}

TEST(Report, LongWordsAreShortenedToTheWidth) {
  Report report(qav2tuz_report_new(0));
  const std::string word(200, 'W');
  addNaming(report.get(), "a.qav", QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, word);
  for (const std::size_t width : {std::size_t{40}, std::size_t{80}, std::size_t{132}}) {
    const std::string text = summary(report.get(), width);
    const std::size_t at = text.find("WWW");
    ASSERT_NE(at, std::string::npos);
    const std::size_t lineStart = text.rfind('\n', at) + 1;
    const std::string line = text.substr(lineStart, text.find('\n', at) - lineStart);
    EXPECT_EQ(line.substr(line.size() - 3), "…") << width;
    if (width > 40) { // a narrow terminal keeps a dozen columns of the word, and the row runs over
      EXPECT_EQ(line.size() - 2, width) << "the ellipsis is one column of three bytes, and the line fills " << width;
    }
  }
}

// A source inside the working folder is named relative to it; one outside, absolutely.
struct LocationCase {
  const char *folder;
  const char *source;
  const char *uri;
};

const LocationCase locationCases[] = {
    {"/home/site", "maps/vt220.qav", "\"uri\": \"maps/vt220.qav\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "./maps/../maps/VT 220.QAV", "\"uri\": \"maps/VT%20220.QAV\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "/home/site/maps/a.qav", "\"uri\": \"maps/a.qav\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "../other/a.qav", "\"uri\": \"file:///home/other/a.qav\"}"},
    {"/home/site", "/srv/maps/d\xc3\xa9j\xc3\xa0.qav", "\"uri\": \"file:///srv/maps/d%C3%A9j%C3%A0.qav\"}"},
    {"/home/site/", "maps/x%y.qav", "\"uri\": \"maps/x%25y.qav\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "a:b.qav", "\"uri\": \"a%3Ab.qav\", \"uriBaseId\": \"PWD\""},
};

TEST(Report, SarifLocations) {
  for (const LocationCase &c : locationCases) {
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    addNaming(report.get(), c.source, QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, "F21");
    const std::string out = sarif(report.get(), c.folder);
    EXPECT_NE(out.find(c.uri), std::string::npos) << c.source << "\n" << out;
    EXPECT_NE(out.find("\"originalUriBaseIds\": {\"PWD\": {\"uri\": \"file:///home/site/\"}}"), std::string::npos);
  }
}

TEST(Report, Misuse) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  qav2tuz_diagnostic d{};
  d.code = QAV2TUZ_CODE_KEY_NOT_RECOGNIZED;
  std::string out;
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &d), QAV2TUZ_INVALID) << "no map begun";
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_OPENED), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_begin_map(report.get(), nullptr, nullptr), QAV2TUZ_INVALID);
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "a.qav", nullptr), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_begin_map(report.get(), "b.qav", nullptr), QAV2TUZ_INVALID) << "one map at a time";
  d.code = static_cast<qav2tuz_code>(99);
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &d), QAV2TUZ_INVALID) << "no such code";
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_INVALID)
      << "translated needs its translation";
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_STOPPED), QAV2TUZ_INVALID) << "so does stopped";
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_REFUSED_COLLISION), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_write_summary(report.get(), 39, append, &out), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_write_sarif(report.get(), "relative/folder", append, &out), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_write_json(nullptr, append, &out), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_write_json(report.get(), nullptr, nullptr), QAV2TUZ_INVALID);
  const auto refuse = [](void *, const char *, std::size_t) { return 1; };
  EXPECT_EQ(qav2tuz_report_write_json(report.get(), refuse, nullptr), QAV2TUZ_WRITE_REFUSED);
  EXPECT_EQ(qav2tuz_report_write_summary(report.get(), 0, refuse, nullptr), QAV2TUZ_WRITE_REFUSED);
  EXPECT_EQ(json(report.get()).find("\"refused\": \"collision\"") != std::string::npos, true);
  qav2tuz_report_free(nullptr);
}

} // namespace
