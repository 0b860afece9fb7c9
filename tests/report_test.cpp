// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The migration report: its documented example made again, the mapping of source text and paths,
// the lists of what was lost and changed, the summary's width, SARIF locations, and misuse.

#include "qav2tuz/qav2tuz.h"
#include "report.h"
#include "strict_json.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so don't
// compile in a function that returns a string. When the write fails, the test is marked failed and
// the caller still gets whatever text was appended.
std::string json(const qav2tuz_report *report) {
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_json(report, appendTo, &out), QAV2TUZ_OK);
  return out;
}

// The width counts columns. Most tests leave it at 80, and those on wrapping and shortening pass
// their own.
std::string summary(const qav2tuz_report *report, std::size_t width = 80) {
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_summary(report, width, appendTo, &out), QAV2TUZ_OK);
  return out;
}

// `folder` is the working folder that locations are written against. It has to be absolute, for
// Misuse expects a relative one to be refused.
std::string sarif(const qav2tuz_report *report, const char *folder) {
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_sarif(report, folder, appendTo, &out), QAV2TUZ_OK);
  return out;
}

// Translates a map from memory into the report, with its collected diagnostics, and the state of
// its script when one is given.
void addTranslated(qav2tuz_report *report, const std::string &source, const std::string &script,
                   const std::string &bytes, int state = -1) {
  qav2tuz_translation *t = qav2tuz_new();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(qav2tuz_report_begin_map(report, source.c_str(), script.c_str()), QAV2TUZ_OK);
  if (state >= 0) {
    ASSERT_EQ(qav2tuz_report_set_script_state(report, static_cast<qav2tuz_script_state>(state)), QAV2TUZ_OK);
  }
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
  d.physical_line = 1;
  d.message = message.c_str();
  d.message_length = message.size();
  d.source_name = source.c_str();
  d.code = code;
  d.subject = message.c_str() + subjectAt;
  d.subject_length = at == std::string::npos ? 0 : word.size();
  ASSERT_EQ(qav2tuz_report_begin_map(report, source.c_str(), nullptr), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_add_diagnostic(report, &d), QAV2TUZ_OK);
  qav2tuz_translation *t = qav2tuz_new();
  ASSERT_EQ(qav2tuz_translate_memory(t, source.c_str(), "", 0), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(report, t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  qav2tuz_free(t);
}

// Replaces the value of the first "version" field with an asterisk, so that the documented JSON
// needn't be edited for each release. Both sides of a comparison must pass through here. Text
// without the field comes back unchanged.
std::string withoutVersion(std::string text) {
  const std::string field = "\"version\": \"";
  const std::size_t at = text.find(field);
  if (at != std::string::npos)
    text.replace(at + field.size(), text.find('"', at + field.size()) - at - field.size(), "*");
  return text;
}

// The fenced blocks of docs/report.md: their info strings and their text.
struct Block {
  // What follows the opening backticks on their line, such as "qav keys/vt.qav": a kind, and for a
  // map a space and its source.
  std::string info;
  // The lines between the fences, with the newline of the last one kept, so that a map's block can
  // be translated as the bytes of a file.
  std::string text;
};

// Finds a fence by the newline before it, so one on the very first line of the document would not
// be seen. For "\n```json\n{}\n```" the info runs from 4 to 8, the closing fence is found at 11,
// and the text is the three characters "{}\n".
std::vector<Block> blocksOf(const std::string &document) {
  std::vector<Block> blocks;
  std::size_t at = 0;
  while ((at = document.find("\n```", at)) != std::string::npos) {
    const std::size_t infoEnd = document.find('\n', at + 4);
    Block block{document.substr(at + 4, infoEnd - at - 4), {}};
    // The search begins at the newline that ends the info string, since in an empty block that
    // same newline also comes before the closing fence.
    const std::size_t end = document.find("\n```", infoEnd);
    // A block that is never closed is dropped, and it ends the search.
    if (end == std::string::npos)
      break;
    // The length counts from the newline before the text, which makes it one more than the text
    // without its last newline. That is how the final newline is kept. Where both positions are
    // equal the block is empty.
    block.text = end > infoEnd ? document.substr(infoEnd + 1, end - infoEnd) : "";
    blocks.push_back(block);
    // Steps over the newline and the three backticks of the closing fence, which would otherwise
    // be taken for the opening of another block.
    at = end + 4;
  }
  return blocks;
}

TEST(Report, TheDocumentedExample) {
  const std::string document = readFile(QAV2TUZ_DOCS "/report.md");
  ASSERT_FALSE(document.empty());
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS | QAV2TUZ_REPORT_LINE_TEXT));
  std::string expectedJson, expectedSummary;
  int maps = 0;
  // A block's info string: its kind, the map's source, and for a map translated, "script-kept"
  // when the script there was kept.
  const std::pair<const char *, qav2tuz_map_outcome> untranslated[] = {
      {"refused-existing-script", QAV2TUZ_MAP_REFUSED_EXISTS},
      {"refused-link", QAV2TUZ_MAP_REFUSED_LINK},
      {"not-opened", QAV2TUZ_MAP_NOT_OPENED}};
  for (const Block &block : blocksOf(document)) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= block.info.size();) {
      const std::size_t end = std::min(block.info.find(' ', at), block.info.size());
      words.push_back(block.info.substr(at, end - at));
      at = end + 1;
    }
    const std::string &kind = words[0];
    const std::string source = words.size() > 1 ? words[1] : "";
    const std::string name = source.substr(source.rfind('/') + 1);
    const std::string script = "out/" + name.substr(0, name.size() - 4) + ".tuz";
    const auto notTranslated =
        std::find_if(std::begin(untranslated), std::end(untranslated), [&](const auto &u) { return kind == u.first; });
    if (kind == "qav") {
      addTranslated(report.get(), source, script, block.text,
                    words.size() > 2 && words[2] == "script-kept" ? QAV2TUZ_SCRIPT_KEPT : -1);
    } else if (notTranslated != std::end(untranslated)) {
      ASSERT_EQ(qav2tuz_report_begin_map(report.get(), source.c_str(), script.c_str()), QAV2TUZ_OK);
      ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr, notTranslated->second), QAV2TUZ_OK);
    } else if (kind == "json") { // the example's, the first; later ones show parts of other runs
      expectedJson = expectedJson.empty() ? block.text : expectedJson;
      continue;
    } else if (kind == "text") {
      expectedSummary = expectedSummary.empty() ? block.text : expectedSummary;
      continue;
    } else {
      continue;
    }
    ++maps;
  }
  EXPECT_EQ(maps, 5);
  EXPECT_EQ(withoutVersion(json(report.get())), withoutVersion(expectedJson));
  EXPECT_EQ(summary(report.get()), expectedSummary);
}

// Words of the sources under the one mapping: ASCII as it stands, 128 to 255 as code page 437,
// control bytes escaped; a quote and a backslash escaped in JSON alone.
struct TextCase {
  // The bytes as they stand in a source, which need not be UTF-8.
  std::string word;
  // The expected characters inside the JSON string, without the quotes around it.
  std::string inJson;
  std::string inSummary;
};

// The zero byte is built with a count, because a literal holding just "\0" would convert to an
// empty string. The row with a quote and a backslash is where the two expected forms differ, since
// JSON must escape both and the summary writes them as they are.
const TextCase textCases[] = {
    {"F21", "F21", "F21"},
    {"a\"b\\c", "a\\\"b\\\\c", "a\"b\\c"},
    {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\\u007f", "\\u0001\\u001f\\u007f"},
    {std::string(1, '\0'), "\\u0000", "\\u0000"},
    {"\x80\x82\xdb\xe1\xff", "Çé█ß\u00a0", "Çé█ß\u00a0"},
};

TEST(Report, TextOfTheSourcesHasOneMapping) {
  for (const TextCase &c : textCases) {
    // A new report for each word keeps the searches below from matching the text of an earlier
    // case.
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    addNaming(report.get(), "m.qav", QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, c.word);
    const std::string out = json(report.get());
    // The closing quote is part of the search, so a subject with anything extra after the word
    // fails.
    EXPECT_NE(out.find("\"subject\": \"" + c.inJson + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"message\": \"Function '" + c.inJson + "' not recognized; line skipped\""), std::string::npos)
        << out;
    // Two spaces stand before the word because this is the only entry in its list. In a list with
    // a wider description the gap grows, as in WhatWasLostAndChanged, where it is three.
    EXPECT_NE(summary(report.get()).find("function not recognized  " + c.inSummary + "\n"), std::string::npos)
        << summary(report.get());
  }
}

// A path as the JSON report writes it: as it stands where it is UTF-8, with U+FFFD for each byte
// that is part of no character, its bytes then percent-encoded at the end of its map, so that two
// paths are never written alike; and every report strict UTF-8 JSON.
struct PathCase {
  // Used for the source, the script, the unread folder and the reason alike, so one row tests
  // every place.
  std::string path;
  std::string written; // the JSON string's contents
  std::string bytes;   // sourceBytes and scriptBytes, or empty for none
};

// The UTF-8 bytes of U+FFFD. It is a std::string so that `+` can join it to literals, and it
// stands before pathCases because objects in one source file are initialised in the order they are
// written.
const std::string fffd = "\xef\xbf\xbd";

// Rows three and four are written alike and differ just in the encoded bytes, which is what tells
// the two paths apart. A malformed sequence gives one U+FFFD for each of its bytes, so the
// surrogate's three bytes give three. Control characters, quotes and backslashes alone call for no
// encoded bytes, since their JSON escapes can be turned back. In the encoded form letters, digits
// and "-", ".", "_", "~" stand as they are, while a slash becomes %2F.
const PathCase pathCases[] = {
    {"maps/d\xc3\xa9j\xc3\xa0.qav", "maps/d\xc3\xa9j\xc3\xa0.qav", ""},
    {"m2/\xc3\xbf.qav", "m2/\xc3\xbf.qav", ""},             // UTF-8 y with diaeresis
    {"m2/\xff.qav", "m2/" + fffd + ".qav", "m2%2F%FF.qav"}, // the byte 255
    {"m2/" + fffd + ".qav", "m2/" + fffd + ".qav", ""},     // U+FFFD itself
    {"maps/\xe9t\xe9.qav", "maps/" + fffd + "t" + fffd + ".qav", "maps%2F%E9t%E9.qav"},
    {"s\xed\xa0\x80.qav", "s" + fffd + fffd + fffd + ".qav", "s%ED%A0%80.qav"},               // a surrogate
    {"o\xc0\xaf.qav", "o" + fffd + fffd + ".qav", "o%C0%AF.qav"},                             // overlong
    {"o\xe0\x80\xaf.qav", "o" + fffd + fffd + fffd + ".qav", "o%E0%80%AF.qav"},               // overlong
    {"p\xf4\x90\x80\x80.qav", "p" + fffd + fffd + fffd + fffd + ".qav", "p%F4%90%80%80.qav"}, // past U+10FFFF
    {"p\xf5\x80.qav", "p" + fffd + fffd + ".qav", "p%F5%80.qav"},
    {"t\xe2\x82", "t" + fffd + fffd, "t%E2%82"}, // cut short
    {"e\xf0\x9f\x98\x80.qav", "e\xf0\x9f\x98\x80.qav", ""},
    {"maps/a\"b\\c.qav", "maps/a\\\"b\\\\c.qav", ""},
    {"maps/new\nline\x7f.qav", "maps/new\\u000aline\\u007f.qav", ""},
    {"a b~c-d_e.f\x01\xfe", "a b~c-d_e.f\\u0001" + fffd, "a%20b~c-d_e.f%01%FE"},
};

TEST(Report, PathsInJsonAreStrictUtf8AndTellApart) {
  for (const PathCase &c : pathCases) {
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    ASSERT_EQ(qav2tuz_report_begin_map(report.get(), c.path.c_str(), c.path.c_str()), QAV2TUZ_OK);
    // NOT_WRITTEN may end a map without a translation, so the record holds nothing but paths and
    // empty values.
    ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_WRITTEN), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_add_unread_folder(report.get(), c.path.c_str(), c.path.c_str()), QAV2TUZ_OK);
    const std::string out = json(report.get());
    std::string why;
    // `why` receives the checker's reason and is shown when the check fails.
    EXPECT_TRUE(strict_json::check(out, &why)) << why;
    EXPECT_NE(out.find("\"source\": \"" + c.written + "\",\n      \"script\": \"" + c.written + "\""),
              std::string::npos)
        << c.written << "\n"
        << out;
    // Built as the exact text between the diagnostics and scriptState. For a well-formed path it
    // is empty, so the search below also fails if the byte fields appear where they shouldn't.
    const std::string bytes =
        c.bytes.empty() ? ""
                        : ",\n      \"sourceBytes\": \"" + c.bytes + "\",\n      \"scriptBytes\": \"" + c.bytes + "\"";
    EXPECT_NE(out.find("\"diagnostics\": []" + bytes + ",\n      \"scriptState\": null\n    }"), std::string::npos)
        << out;
    // The reason goes through the same replacement but gets no encoded bytes of its own. The
    // closing brace in the search makes an unexpected pathBytes fail.
    EXPECT_NE(out.find("{\"path\": \"" + c.written + "\", \"reason\": \"" + c.written + "\"" +
                       (c.bytes.empty() ? "" : ", \"pathBytes\": \"" + c.bytes + "\"") + "}"),
              std::string::npos)
        << out;
  }
}

// The summary, text for a terminal, writes neither bytes that are no UTF-8 nor control characters
// nor bidirectional formatting characters: each byte of them is a '?', as qav2tuz_terminal_name
// shows a name.
TEST(Report, TheSummaryWritesNoControlsAndNoBrokenCharacters) {
  Report report(qav2tuz_report_new(0));
  addTranslated(report.get(), "maps\\with \"quotes\"\\\xe9\x1b[2J\xc2\x9b.qav", "", "F1 HELP\n");
  ASSERT_EQ(qav2tuz_report_add_unread_folder(report.get(),
                                             "locked\x1b]0;x\x07\xe2\x80\xae"
                                             "evil",
                                             "Permission\tdenied\xff \xe2\x81\xa6here\xe2\x81\xa9"),
            QAV2TUZ_OK);
  const std::string text = summary(report.get());
  EXPECT_NE(text.find("  maps\\with \"quotes\"\\??[2J??.qav, line 1: Equals sign"), std::string::npos) << text;
  EXPECT_NE(text.find("  locked?]0;x????evil: Permission?denied? ???here???\n"), std::string::npos) << text;
  EXPECT_TRUE(strict_json::validUtf8(text));
  for (const char c : text)
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 32) << static_cast<int>(c);
}

// What was lost: words compared without regard to case and shown as first written, the lines and
// the maps they cost, most lines first and then by the word; shift states apart.
TEST(Report, WhatWasLostAndChanged) {
  Report report(qav2tuz_report_new(0));
  // This spelling comes first, so it is the one shown for the BACKTAB and backtab of the next map.
  // Together they make three lines in two maps.
  addNaming(report.get(), "a.qav", QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, "Backtab");
  addTranslated(report.get(), "b.qav", "b.tuz",
                "F1 = BACKTAB\nF2 = backtab\nF3 = ZZZ\nS1 = NULL\nlshift F4 = NULL\n59 2 = NULL\n");
  // An empty word is still a word that was named, and the list shows it as ''. The int16 entry
  // names none, and its column stays blank.
  addNaming(report.get(), "c.qav", QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, "");
  const std::string text = summary(report.get());
  // The descriptions are padded to the longest in the list, "int16 spec not supported" with 24
  // characters. That leaves three spaces after "function not recognized", which has 23.
  const std::string lost = "Lost: the lines skipped, by what their warnings named\n"
                           "   lines    maps  what\n"
                           "       3       2  function not recognized   Backtab\n"
                           "       1       1  int16 spec not supported\n"
                           "       1       1  key not recognized        ''\n"
                           "       1       1  key not supported         S1\n"
                           "       1       1  function not recognized   ZZZ\n";
  EXPECT_NE(text.find(lost), std::string::npos) << text;
  // The second list sets its column widths for itself, so two spaces are enough after its single
  // description.
  EXPECT_NE(text.find("Changed, not lost: shift states converted or ignored\n   lines    maps  what\n"
                      "       1       1  shift state converted  lshift\n"),
            std::string::npos)
      << text;
  // Seven is the sum of the lost list, 3 + 1 + 1 + 1 + 1. The lshift line isn't among them,
  // because it was converted and still written.
  EXPECT_NE(text.find("Lines skipped" + std::string(20, ' ') + "7\n"), std::string::npos) << text;
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_json(report.get(), appendTo, &out), QAV2TUZ_INVALID) << "no diagnostics were kept";
}

// The columns a line of the summary takes on a terminal.
std::size_t columnsOf(const std::string &line) { return qav2tuz_terminal_columns(line.data(), line.size()); }

// Splits at newlines and keeps blank lines as empty strings. Text after the last newline would be
// dropped, which is no loss for a summary that ends each line with one.
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// Every line within the width asked for, with counts of any size in their columns: the words, the
// paths and the reasons shortened with an ellipsis or wrapped.
TEST(Report, TheSummaryKeepsToItsWidthAndItsColumns) {
  Report report(qav2tuz_report_new(0));
  // Longer than the widest width tried below, so the word has to be shortened at each of them.
  addNaming(report.get(), "a.qav", QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, std::string(200, 'W'));
  addNaming(report.get(), "b.qav", QAV2TUZ_CODE_INT9_NOT_SUPPORTED, "");
  // An ignored shift goes to the list of changes, not of losses, which gives the summary its
  // second list.
  addNaming(report.get(), "c.qav", QAV2TUZ_CODE_SHIFT_IGNORED, "ignore_shifts");
  // One map for each kind of refusal gives the "refused" line its longest breakdown, which has to
  // wrap at the narrow widths.
  for (const qav2tuz_map_outcome outcome : {QAV2TUZ_MAP_REFUSED_EXISTS, QAV2TUZ_MAP_REFUSED_READ_ONLY,
                                            QAV2TUZ_MAP_REFUSED_SAME_FILE, QAV2TUZ_MAP_REFUSED_COLLISION}) {
    ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "r.qav", "r.tuz"), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr, outcome), QAV2TUZ_OK);
  }
  // The directory is too long for any width tested, and the accented name at the end shows that
  // shortening counts characters and not bytes.
  const std::string deep = "maps/" + std::string(150, 'd') + "/\xc3\xa9t\xc3\xa9.qav";
  addTranslated(report.get(), deep, "x.tuz", "F1 = NULL\nF2 HELP\n");
  // Has words to wrap at and then 300 letters without a space, so the reason needs both wrapping
  // and shortening.
  ASSERT_EQ(qav2tuz_report_add_unread_folder(report.get(), deep.c_str(),
                                             ("Permission denied " + std::string(300, 'R') + " end").c_str()),
            QAV2TUZ_OK);
  // Counts no run of today's machines reaches, but which the columns take.
  report->totals.linesWritten = 123456789012;
  report->totals.exists = 1234567;
  report->named[0].lines = 12345678;
  report->named[1].maps = 9876543;
  // 40 is accepted here while Misuse expects 39 to be refused, so the first of these tests the
  // lower limit.
  for (const std::size_t width :
       {std::size_t{40}, std::size_t{41}, std::size_t{47}, std::size_t{60}, std::size_t{80}, std::size_t{132}}) {
    const std::string text = summary(report.get(), width);
    const std::vector<std::string> lines = linesOf(text);
    // Collects the column after each count. A set keeps equal values once, so a size of one proves
    // that the counts are aligned.
    std::set<std::size_t> countEnds;
    std::vector<std::set<std::size_t>> linesEnds; // of each list
    for (const std::string &line : lines) {
      EXPECT_LE(columnsOf(line), width) << width << ": " << line << "\n" << text;
      // The emptiness test comes first because back() may not be called on an empty string.
      EXPECT_TRUE(line.empty() || line.back() != ' ') << width << ": " << line;
      for (const char *label : {"Maps found ", "  translated to the end ", "  stopped ", "  refused ", "  not opened ",
                                "Lines written ", "Lines skipped ", "Folders not read "})
        if (line.rfind(label, 0) == 0) {
          const std::size_t digits = line.find_first_of("0123456789");
          // The count ends at the next space or, where nothing follows it, at the end of the line.
          // In that case `find` gives npos and `min` picks the size.
          countEnds.insert(std::min(line.find(' ', digits), line.size()));
        }
      if (line.find("maps  what") != std::string::npos) {
        // In "   lines    maps  what" the word starts at 3 and its column ends at 8. A row with a
        // one-digit count has the digit at 7 and its space at 8, so both put the same number in
        // the set.
        linesEnds.push_back({line.find("lines") + 5}); // the header of a list: its counts end there
        continue;
      }
      const std::size_t first = line.find_first_not_of(' ');
      // Rows are looked for once a header has opened a list. The cast keeps isdigit within its
      // allowed range, since a shortened path begins with a byte above 127.
      if (!linesEnds.empty() && first != std::string::npos && std::isdigit(static_cast<unsigned char>(line[first])))
        linesEnds.back().insert(line.find(' ', first));
    }
    EXPECT_EQ(countEnds.size(), 1u) << width << ": the counts end in one column\n" << text;
    // One list for what was lost and one for what was changed.
    EXPECT_EQ(linesEnds.size(), 2u) << text;
    for (const std::set<std::size_t> &ends : linesEnds)
      EXPECT_EQ(ends.size(), 1u) << width << ": the lines of a list end in one column\n" << text;
    // A word is cut at its end and a path, below, at its start, because the file name is the part
    // of a path that identifies the map.
    EXPECT_NE(text.find("WWW…"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  …ddd"), std::string::npos) << text;
    EXPECT_NE(text.find("d/\xc3\xa9t\xc3\xa9.qav,"), std::string::npos) << "a path keeps its end\n" << text;
    EXPECT_NE(text.find("R…"), std::string::npos) << text;
    EXPECT_NE(text.find("1234567 existing script"), std::string::npos) << text;
    EXPECT_NE(text.find("collision)"), std::string::npos) << text;
  }
  // Where they fit, the word stands in its column and the line fills the width.
  for (const std::size_t width : {std::size_t{80}, std::size_t{132}})
    for (const std::string &line : linesOf(summary(report.get(), width))) {
      if (line.find("WWW") != std::string::npos) {
        EXPECT_EQ(columnsOf(line), width) << line;
      }
    }
}

// Wide characters take two columns and marks none, in every line of the summary: paths of CJK
// names, emoji and combining accents, shortened at their start, and reasons wrapped, at every
// width. A path shortened keeps its end, and fills what it may of the line.
TEST(Report, TheSummaryCountsTheColumnsOfEveryCharacter) {
  std::string cjk = "地図";
  for (int i = 0; i < 40; ++i)
    cjk += "/キーボード";
  std::string marks;
  for (int i = 0; i < 60; ++i)
    marks += "e\xcc\x81\xcc\x82"; // e with two combining accents: one column
  const std::string emoji = "\xf0\x9f\x98\x80\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9";
  Report report(qav2tuz_report_new(0));
  addTranslated(report.get(), cjk + "/終.qav", "", "F1 HELP\n");
  addTranslated(report.get(), marks + "/m.qav", "", "F1 HELP\n");
  std::string many;
  for (int i = 0; i < 30; ++i)
    many += emoji;
  addTranslated(report.get(), many + ".qav", "", "F1 HELP\n");
  ASSERT_EQ(qav2tuz_report_add_unread_folder(report.get(), (cjk + emoji).c_str(), ("許可がありません " + many).c_str()),
            QAV2TUZ_OK);
  for (const std::size_t width :
       {std::size_t{40}, std::size_t{41}, std::size_t{42}, std::size_t{55}, std::size_t{80}, std::size_t{133}}) {
    const std::string text = summary(report.get(), width);
    for (const std::string &line : linesOf(text))
      EXPECT_LE(columnsOf(line), width) << width << ": " << line;
    EXPECT_NE(text.find("/終.qav,"), std::string::npos) << width << "\n" << text;
    EXPECT_NE(text.find("e\xcc\x81\xcc\x82/m.qav,"), std::string::npos) << width << "\n" << text;
    for (const std::string &line : linesOf(text))
      if (line.rfind("  …", 0) == 0) { // a shortened path: within a column of its room
        EXPECT_GE(columnsOf(line.substr(0, line.find(',') != std::string::npos ? line.find(',') + 1 : line.size())) + 1,
                  width)
            << width << ": " << line;
        EXPECT_NE(line.substr(5, 2), "\xcc\x81") << "no mark after the ellipsis: " << line;
      }
  }
}

// A source inside the working folder is named relative to it; one outside, absolutely.
struct LocationCase {
  const char *folder;
  const char *source;
  // Text to be found in the log. Absolute locations include the closing brace, which proves that
  // no uriBaseId follows.
  const char *uri;
};

// A colon in a relative URI is encoded, because "a:b.qav" would otherwise be read as having the
// scheme "a". On POSIX "C:" is an ordinary folder name, so "C:/.." leads back to the working
// folder. That folder is not inside itself and is therefore named absolutely. "C:/../../.." climbs
// on through /home to the root.
const LocationCase locationCases[] = {
    {"/home/site", "maps/vt220.qav", "\"uri\": \"maps/vt220.qav\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "./maps/../maps/VT 220.QAV", "\"uri\": \"maps/VT%20220.QAV\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "/home/site/maps/a.qav", "\"uri\": \"maps/a.qav\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "../other/a.qav", "\"uri\": \"file:///home/other/a.qav\"}"},
    {"/home/site", "/srv/maps/d\xc3\xa9j\xc3\xa0.qav", "\"uri\": \"file:///srv/maps/d%C3%A9j%C3%A0.qav\"}"},
    {"/home/site/", "maps/x%y.qav", "\"uri\": \"maps/x%25y.qav\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "a:b.qav", "\"uri\": \"a%3Ab.qav\", \"uriBaseId\": \"PWD\""},
#if !defined(_WIN32) // a drive letter is a Windows path only on Windows
    {"/home/site", "C:/x.qav", "\"uri\": \"C%3A/x.qav\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "C:\\x.qav", "\"uri\": \"C%3A%5Cx.qav\", \"uriBaseId\": \"PWD\""},
    {"/home/site", "C:/..", "\"uri\": \"file:///home/site\"}"},
    {"/home/site", "C:/../../..", "\"uri\": \"file:///\"}"},
#endif
};

TEST(Report, SarifLocations) {
  for (const LocationCase &c : locationCases) {
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    addNaming(report.get(), c.source, QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, "F21");
    const std::string out = sarif(report.get(), c.folder);
    EXPECT_NE(out.find(c.uri), std::string::npos) << c.source << "\n" << out;
    // The same base is expected with or without a slash at the end of the folder given. The slash
    // is needed, since resolving a URI against a base drops what follows the base's last slash.
    EXPECT_NE(out.find("\"originalUriBaseIds\": {\"PWD\": {\"uri\": \"file:///home/site/\"}}"), std::string::npos);
  }
}

// Paths as Windows writes them, with drive letters and backslashes, and as POSIX systems do.
struct WindowsPathCase {
  // Chooses the path syntax explicitly, so both sets of rules are tested on whichever system the
  // tests run.
  bool windows;
  const char *path;
  const char *normalised;
};

// Climbing stops at a root, so "C:/.." stays "C:/" on Windows and "/a/../.." becomes "/". "C:x"
// has no slash after the drive and so no root: the first ".." removes it and the second is left
// over. Under POSIX rules a backslash is part of a name, which leaves "C:\..\x" a single name.
const WindowsPathCase windowsPathCases[] = {
    {true, "C:/..", "C:/"},
    {true, "C:\\a\\..\\..\\b", "C:/b"},
    {true, "c:/x/./y", "c:/x/y"},
    {true, "C:x\\..\\..", ".."},
    {true, "/a/../..", "/"},
    {false, "C:/..", ""},
    {false, "C:\\..\\x", "C:\\..\\x"},
    {false, "/a/../..", "/"},
    {false, "", ""},
};

TEST(Report, PathsOfEachSystem) {
  for (const WindowsPathCase &c : windowsPathCases)
    EXPECT_EQ(normalisedPath(c.path, {c.windows}), c.normalised) << c.path << " " << c.windows;
  const PathSyntax windows{true};
  EXPECT_TRUE(absolutePath("C:\\x", windows));
  EXPECT_FALSE(absolutePath("C:\\x", {false}));
  // The folder and the source use different separators and must still be found to share the same
  // beginning.
  EXPECT_EQ(uriOf("C:\\site\\maps\\a b.qav", "C:/site", windows).uri, "maps/a%20b.qav");
  // Another drive can't be reached relative to the folder. The colon of the drive stays unencoded
  // in an absolute URI.
  EXPECT_EQ(uriOf("D:/x.qav", "C:/site", windows).uri, "file:///D:/x.qav");
  // From C:/site the first step up reaches C:/ and the other two stay there.
  EXPECT_EQ(uriOf("..\\..\\..", "C:/site", windows).uri, "file:///C:/");
  EXPECT_EQ(uriOf("C:/..", "/home/site", {false}).uri, "file:///home/site");
}

// What a report says of a map is what became of it: a script not written holds no lines, a map
// not translated has no table, the caller's reason stands beside the outcome, and the folders not
// read are counted and listed with theirs.
TEST(Report, RecordsTellWhatHappened) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  qav2tuz_translation *t = qav2tuz_new();
  ASSERT_EQ(qav2tuz_translate_memory(t, "w.qav", "TERM = HP\nF1 = F1\n", 18), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "w.qav", "out/w.tuz"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_set_reason(report.get(), "No space left on device"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(report.get(), t, QAV2TUZ_MAP_NOT_WRITTEN), QAV2TUZ_OK);
  qav2tuz_free(t);
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "o.qav", "out/o.tuz"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_set_reason(report.get(), "first"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_set_reason(report.get(), "Not a directory"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_WRITTEN), QAV2TUZ_OK);
  addTranslated(report.get(), "ok.qav", "out/ok.tuz", "F1 = NULL\n");
  ASSERT_EQ(qav2tuz_report_add_unread_folder(report.get(), "keys/locked", "Permission denied"), QAV2TUZ_OK);
  const std::string out = json(report.get());
  std::string why;
  EXPECT_TRUE(strict_json::check(out, &why)) << why;
  EXPECT_NE(out.find("\"outcome\": \"not-written\",\n      \"reason\": \"No space left on device\",\n"
                     "      \"linesWritten\": 0,\n      \"table\": \"HP\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"outcome\": \"not-written\",\n      \"reason\": \"Not a directory\",\n"
                     "      \"linesWritten\": 0,\n      \"table\": null"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"linesWritten\": 1, \"linesSkipped\": 0, \"scriptsNew\": 1, \"scriptsReplaced\": 0, "
                     "\"scriptsUnchanged\": 0, \"linesUnchanged\": 0, \"scriptsKept\": 0, \"foldersNotRead\": 1},"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"changed\": [],\n  \"foldersNotRead\": [\n    {\"path\": \"keys/locked\", \"reason\": "
                     "\"Permission denied\"}\n  ],\n  \"dryRun\": false\n}\n"),
            std::string::npos)
      << out;
  const std::string text = summary(report.get());
  EXPECT_NE(text.find("  not written                    2\nLines written                    1\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Folders not read                 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nFolders not read:\n  keys/locked: Permission denied\n"), std::string::npos) << text;
}

// What became of each script: made where none was (also where no state is given), replaced, or
// left as it was, for a stopped map too; the state held only by a map whose script is in place, a
// later state replacing an earlier one. The lines of an unchanged script are counted apart.
struct StateCase {
  const char *source;
  const char *bytes; // translated, or null for a map refused as its script exists
  int state;         // given with set_script_state (after another), or -1 for none
  // What the caller passes to end_map. It can differ from the outcome reported, as it does for
  // partial.qav.
  qav2tuz_map_outcome ended;
  const char *outcome;
  int linesWritten;
  // Holds its own quotes, because a map whose script isn't in place has the bare value null.
  const char *scriptState;
};

// The line counts are chosen so that the totals can be traced: 2 + 2 + 3 = 7 lines written, and 4
// + 1 = 5 unchanged, where partial.qav gives the one line before it stopped. differs.qav and
// full.qav are given a state too, and it must not be reported or counted.
const StateCase stateCases[] = {
    {"new.qav", "F1 = NULL\nF2 = NULL\n", -1, QAV2TUZ_MAP_TRANSLATED, "translated", 2, "\"new\""},
    {"given.qav", "F1 = NULL\nF2 = NULL\n", QAV2TUZ_SCRIPT_NEW, QAV2TUZ_MAP_TRANSLATED, "translated", 2, "\"new\""},
    {"forced.qav", "F1 = NULL\nF2 = NULL\nF3 = NULL\n", QAV2TUZ_SCRIPT_REPLACED, QAV2TUZ_MAP_TRANSLATED, "translated",
     3, "\"replaced\""},
    {"same.qav", "F1 = NULL\nF2 = NULL\nF3 = NULL\nF4 = NULL\n", QAV2TUZ_SCRIPT_UNCHANGED, QAV2TUZ_MAP_TRANSLATED,
     "translated", 0, "\"unchanged\""},
    {"partial.qav", "F1 = NULL\nF2 HELP\n", QAV2TUZ_SCRIPT_UNCHANGED, QAV2TUZ_MAP_TRANSLATED, "stopped", 0,
     "\"unchanged\""},
    {"differs.qav", nullptr, QAV2TUZ_SCRIPT_UNCHANGED, QAV2TUZ_MAP_REFUSED_EXISTS, "refused", 0, "null"},
    {"full.qav", "F1 = NULL\n", QAV2TUZ_SCRIPT_REPLACED, QAV2TUZ_MAP_NOT_WRITTEN, "not-written", 0, "null"},
};

// Feeds `report` the maps of stateCases.
void addStateCases(qav2tuz_report *report) {
  // One translation serves the maps in turn, so the expected totals hold only if each translate
  // call starts afresh.
  qav2tuz_translation *t = qav2tuz_new();
  ASSERT_NE(t, nullptr);
  for (const StateCase &c : stateCases) {
    // This constructor takes the first so many characters: "new.qav" has 7, of which 3 are kept,
    // giving "new.tuz".
    const std::string script = std::string(c.source, std::strlen(c.source) - 4) + ".tuz";
    ASSERT_EQ(qav2tuz_report_begin_map(report, c.source, script.c_str()), QAV2TUZ_OK);
    if (c.state >= 0) {
      // Sets another state first, so that the case passes only when the later call wins. Where the
      // case is itself REPLACED the two calls agree.
      ASSERT_EQ(qav2tuz_report_set_script_state(report, QAV2TUZ_SCRIPT_REPLACED), QAV2TUZ_OK);
      ASSERT_EQ(qav2tuz_report_set_script_state(report, static_cast<qav2tuz_script_state>(c.state)), QAV2TUZ_OK);
    }
    if (c.bytes != nullptr) {
      qav2tuz_translate_memory(t, c.source, c.bytes, std::strlen(c.bytes));
      for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(t); ++i)
        ASSERT_EQ(qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(t, i)), QAV2TUZ_OK);
    }
    // A refused map passes null, since `t` still holds the translation of the map before it.
    ASSERT_EQ(qav2tuz_report_end_map(report, c.bytes != nullptr ? t : nullptr, c.ended), QAV2TUZ_OK);
  }
  qav2tuz_free(t);
}

TEST(Report, ScriptStates) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  addStateCases(report.get());
  const std::string out = json(report.get());
  std::string why;
  EXPECT_TRUE(strict_json::check(out, &why)) << why;
  for (const StateCase &c : stateCases) {
    const std::size_t at = out.find(std::string("\"source\": \"") + c.source + "\"");
    ASSERT_NE(at, std::string::npos) << c.source;
    const std::string map = out.substr(at, out.find("\n    }", at) - at);
    EXPECT_NE(map.find(std::string("\"outcome\": \"") + c.outcome + "\""), std::string::npos) << map;
    EXPECT_NE(map.find("\"linesWritten\": " + std::to_string(c.linesWritten) + ","), std::string::npos) << map;
    EXPECT_EQ(map.substr(map.rfind(",\n") + 2), std::string("      \"scriptState\": ") + c.scriptState) << map;
  }
  EXPECT_NE(out.find("\"translated\": 4, \"withWarnings\": 0, \"stopped\": 1, \"refused\": 1, \"notOpened\": 0, "
                     "\"notWritten\": 1, \"linesWritten\": 7, \"linesSkipped\": 0, \"scriptsNew\": 2, "
                     "\"scriptsReplaced\": 1, \"scriptsUnchanged\": 2, \"linesUnchanged\": 5, \"scriptsKept\": 0},"),
            std::string::npos)
      << out;
  // The summary tells the scripts apart, the same from a report that keeps no map.
  Report lean(qav2tuz_report_new(0));
  addStateCases(lean.get());
  const std::string text = summary(report.get());
  EXPECT_EQ(summary(lean.get()), text);
  EXPECT_NE(text.find("  refused                        1  (1 existing script)\n"
                      "  not opened                     0\n"
                      "  not written                    1\n"
                      "Scripts written                  3  (2 new, 1 replaced)\n"
                      "Scripts unchanged                2\n"
                      "Lines written                    7\n"
                      "Lines unchanged                  5\n"
                      "Lines skipped                    0\n"
                      "\n1 existing script differs from its new translation.\n"),
            std::string::npos)
      << text;
  // Where every script is new, the lines written say it all; where many differ, the line says so.
  Report fresh(qav2tuz_report_new(0));
  addTranslated(fresh.get(), "a.qav", "a.tuz", "F1 = NULL\n");
  for (const char *source : {"b.qav", "c.qav"}) {
    ASSERT_EQ(qav2tuz_report_begin_map(fresh.get(), source, "x.tuz"), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_end_map(fresh.get(), nullptr, QAV2TUZ_MAP_REFUSED_EXISTS), QAV2TUZ_OK);
  }
  const std::string freshText = summary(fresh.get(), 40);
  EXPECT_EQ(freshText.find("Scripts"), std::string::npos) << freshText;
  EXPECT_EQ(freshText.find("unchanged"), std::string::npos) << freshText;
  EXPECT_NE(freshText.find("\n\n2 existing scripts differ from their new\ntranslations.\n"), std::string::npos)
      << freshText;
}

// A stopped map whose old script was kept, and maps refused for a symbolic link where their
// scripts go, in the three forms: the state held by a stopped map alone, its lines not written,
// its own total and notification; a link refused, but not a script that differs.
TEST(Report, KeptScriptsAndLinks) {
  const auto fed = [](unsigned flags, bool dryRun) {
    Report report(qav2tuz_report_new(flags));
    if (dryRun) {
      EXPECT_EQ(qav2tuz_report_set_dry_run(report.get()), QAV2TUZ_OK);
    }
    addTranslated(report.get(), "keys/kept.qav", "out/kept.tuz", "F1 = NULL\nF2 = NULL\nF3 HELP\n",
                  QAV2TUZ_SCRIPT_KEPT);
    addTranslated(report.get(), "keys/new.qav", "out/new.tuz", "F1 = NULL\n");
    for (const char *source : {"keys/l1.qav", "keys/l2.qav"}) {
      EXPECT_EQ(qav2tuz_report_begin_map(report.get(), source, "out/l.tuz"), QAV2TUZ_OK);
      EXPECT_EQ(qav2tuz_report_set_script_state(report.get(), QAV2TUZ_SCRIPT_KEPT), QAV2TUZ_OK);
      EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_REFUSED_LINK), QAV2TUZ_OK);
    }
    // Kept by a map whose translation ran to its end: refused, and the map stays begun.
    qav2tuz_translation *t = qav2tuz_new();
    EXPECT_EQ(qav2tuz_translate_memory(t, "keys/whole.qav", "F1 = NULL\n", 10), QAV2TUZ_OK);
    EXPECT_EQ(qav2tuz_report_begin_map(report.get(), "keys/whole.qav", "out/whole.tuz"), QAV2TUZ_OK);
    EXPECT_EQ(qav2tuz_report_set_script_state(report.get(), QAV2TUZ_SCRIPT_KEPT), QAV2TUZ_OK);
    EXPECT_EQ(qav2tuz_report_end_map(report.get(), t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_INVALID);
    EXPECT_EQ(qav2tuz_report_end_map(report.get(), t, QAV2TUZ_MAP_NOT_WRITTEN), QAV2TUZ_OK)
        << "not written: the state is let go";
    qav2tuz_free(t);
    return report;
  };
  const Report report = fed(QAV2TUZ_REPORT_DIAGNOSTICS, false);
  const std::string out = json(report.get());
  std::string why;
  EXPECT_TRUE(strict_json::check(out, &why)) << why;
  EXPECT_NE(out.find("\"outcome\": \"stopped\",\n      \"stopped\": {\"line\": 3, "), std::string::npos) << out;
  EXPECT_NE(out.find("\"linesWritten\": 0,\n      \"table\": \"VT\""), std::string::npos)
      << "its two lines were not written\n"
      << out;
  EXPECT_NE(out.find("\"scriptState\": \"kept\"\n    }"), std::string::npos) << out;
  EXPECT_EQ(out.find("\"scriptState\": \"kept\""), out.rfind("\"scriptState\": \"kept\"")) << "one map kept its script";
  EXPECT_NE(out.find("\"outcome\": \"refused\",\n      \"refused\": \"link\",\n"), std::string::npos) << out;
  EXPECT_NE(
      out.find("\"totals\": {\"maps\": 5, \"translated\": 1, \"withWarnings\": 0, \"stopped\": 1, \"refused\": 2, "
               "\"notOpened\": 0, \"notWritten\": 1, \"linesWritten\": 1, \"linesSkipped\": 0, \"scriptsNew\": 1, "
               "\"scriptsReplaced\": 0, \"scriptsUnchanged\": 0, \"linesUnchanged\": 0, \"scriptsKept\": 1},"),
      std::string::npos)
      << out;

  const std::string text = summary(report.get());
  EXPECT_NE(text.find("  refused                        2  (2 links)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Scripts written                  1  (1 new)\nScripts kept                     1\n"
                      "Lines written                    1\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("differ"), std::string::npos) << "a link is no script that differs\n" << text;
  EXPECT_NE(text.find("\n  keys/kept.qav, line 3: Equals sign expected after key; translation stopped\n"
                      "    (its old script was kept as it was)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(summary(fed(0, false).get()), text) << "a report that keeps no map says the same";
  for (const std::size_t width : {std::size_t{40}, std::size_t{50}})
    for (const std::string &line : linesOf(summary(report.get(), width)))
      EXPECT_LE(columnsOf(line), width) << line;
  const std::string dryText = summary(fed(0, true).get());
  EXPECT_NE(dryText.find("\nScripts to keep                  1\n"), std::string::npos) << dryText;
  EXPECT_NE(dryText.find("\n    (its old script would be kept as it is)\n"), std::string::npos) << dryText;

  const std::string log = sarif(report.get(), "/home/site");
  EXPECT_TRUE(strict_json::check(log, &why)) << why;
  // The descriptors keep their places, the new one at the end.
  std::size_t at = 0;
  for (const char *id : {"map-not-opened", "map-refused", "map-not-written", "folder-not-read", "map-script-kept"}) {
    const std::size_t found = log.find(std::string("{\"id\": \"") + id + "\", \"shortDescription\"", at);
    EXPECT_NE(found, std::string::npos) << id << "\n" << log;
    at = found == std::string::npos ? at : found;
  }
  EXPECT_NE(log.find("\"defaultConfiguration\": {\"level\": \"warning\"}}\n          ]"), std::string::npos) << log;
  EXPECT_NE(
      log.find("{\"descriptor\": {\"id\": \"map-script-kept\", \"index\": 4}, \"level\": \"warning\", \"message\": "
               "{\"text\": \"'out/kept.tuz' was kept as it was\"}, \"locations\": [{\"physicalLocation\": "
               "{\"artifactLocation\": {\"uri\": \"keys/kept.qav\", \"uriBaseId\": \"PWD\"}}}]}"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("{\"descriptor\": {\"id\": \"map-refused\", \"index\": 1}, \"level\": \"error\", \"message\": "
                     "{\"text\": \"'out/l.tuz' is a symbolic link\"}, \"locations\": [{\"physicalLocation\": "
                     "{\"artifactLocation\": {\"uri\": \"keys/l1.qav\""),
            std::string::npos)
      << log;
  EXPECT_NE(sarif(fed(QAV2TUZ_REPORT_DIAGNOSTICS, true).get(), "/home/site")
                .find("{\"text\": \"'out/kept.tuz' would be kept as it is\"}"),
            std::string::npos);
  // With a script that differs beside the links, the line counts the script alone.
  Report both = fed(0, false);
  ASSERT_EQ(qav2tuz_report_begin_map(both.get(), "keys/old.qav", "out/old.tuz"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(both.get(), nullptr, QAV2TUZ_MAP_REFUSED_EXISTS), QAV2TUZ_OK);
  const std::string bothText = summary(both.get());
  EXPECT_NE(bothText.find("(1 existing script, 2 links)\n"), std::string::npos) << bothText;
  EXPECT_NE(bothText.find("\n1 existing script differs from its new translation.\n"), std::string::npos) << bothText;
}

// A dry run, in all three forms: the summary says so first and words its counts as what the run
// would do (the documented example), the JSON report ends with dryRun, and the SARIF invocation
// carries it as a property; a report of a run that wrote says false, and the log nothing.
TEST(Report, DryRun) {
  const std::string document = readFile(QAV2TUZ_DOCS "/report.md");
  std::string vt, expected;
  for (const Block &block : blocksOf(document)) {
    if (block.info == "qav keys/vt.qav")
      vt = block.text;
    if (block.info == "text dry-run")
      expected = block.text;
  }
  ASSERT_FALSE(vt.empty());
  ASSERT_FALSE(expected.empty());
  const auto fed = [&](bool dryRun) {
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    if (dryRun) {
      EXPECT_EQ(qav2tuz_report_set_dry_run(report.get()), QAV2TUZ_OK);
    }
    const std::pair<const char *, qav2tuz_script_state> states[] = {{"vt", QAV2TUZ_SCRIPT_UNCHANGED},
                                                                    {"hp", QAV2TUZ_SCRIPT_REPLACED},
                                                                    {"old", QAV2TUZ_SCRIPT_REPLACED},
                                                                    {"linked", QAV2TUZ_SCRIPT_REPLACED},
                                                                    {"gone", QAV2TUZ_SCRIPT_NEW}};
    const std::string sources[] = {vt, "TERM = HP\nF1 = F1\nF2 = F2\n", "", "", "F1 = NULL\n"};
    qav2tuz_translation *t = qav2tuz_new();
    for (std::size_t i = 0; i < std::size(states); ++i) {
      const std::string source = std::string("keys/") + states[i].first + ".qav";
      const std::string script = std::string("out/") + states[i].first + ".tuz";
      EXPECT_EQ(qav2tuz_report_begin_map(report.get(), source.c_str(), script.c_str()), QAV2TUZ_OK);
      qav2tuz_translate_memory(t, source.c_str(), sources[i].data(), sources[i].size());
      for (std::size_t k = 0; k < qav2tuz_get_diagnostic_count(t); ++k)
        EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), qav2tuz_get_diagnostic(t, k)), QAV2TUZ_OK);
      EXPECT_EQ(qav2tuz_report_set_script_state(report.get(), states[i].second), QAV2TUZ_OK);
      EXPECT_EQ(qav2tuz_report_end_map(report.get(), t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
    }
    qav2tuz_free(t);
    return report;
  };
  const Report dry = fed(true), wrote = fed(false);
  const std::string text = summary(dry.get());
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  for (const std::size_t width : {std::size_t{40}, std::size_t{57}})
    for (const std::string &line : linesOf(summary(dry.get(), width)))
      EXPECT_LE(columnsOf(line), width) << line;
  const std::string wroteText = summary(wrote.get());
  EXPECT_EQ(wroteText.find("Dry run"), std::string::npos) << wroteText;
  EXPECT_NE(wroteText.find("Scripts written                  4  (1 new, 3 replaced)\n"), std::string::npos)
      << wroteText;
  std::string why;
  for (const Report *report : {&dry, &wrote}) {
    const bool isDry = report == &dry;
    const std::string out = json(report->get());
    EXPECT_TRUE(strict_json::check(out, &why)) << why;
    EXPECT_EQ(out.substr(out.rfind(",\n")), isDry ? ",\n  \"dryRun\": true\n}\n" : ",\n  \"dryRun\": false\n}\n");
    const std::string log = sarif(report->get(), "/home/site");
    EXPECT_TRUE(strict_json::check(log, &why)) << why;
    EXPECT_EQ(log.find("\"executionSuccessful\": true,\n          \"toolExecutionNotifications\": [],\n"
                       "          \"properties\": {\"dryRun\": true}\n        }\n      ],\n") != std::string::npos,
              isDry)
        << log;
    EXPECT_EQ(log.find("dryRun") != std::string::npos, isDry) << log;
  }
}

// The SARIF log tells every map's fate: a result for each diagnostic, with at least its line; an
// invocation that failed when anything did, with a notification for each map that has no result
// to tell what became of it, and for each folder not read.
TEST(Report, SarifTellsEveryMapsFate) {
  const std::string tooLong = std::string(70000, 'x');
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  addTranslated(report.get(), "long.qav", "out/long.tuz", tooLong);
  std::string out = sarif(report.get(), "/home/site");
  std::string why;
  EXPECT_TRUE(strict_json::check(out, &why)) << why;
  EXPECT_NE(out.find("\"ruleId\": \"line-too-long\""), std::string::npos);
  EXPECT_NE(
      out.find(
          "\"uri\": \"long.qav\", \"uriBaseId\": \"PWD\"}, \"region\": {\"startLine\": 1}}}], \"partialFingerprints\""),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("\"defaultEncoding\": \"IBM437\""), std::string::npos);
  EXPECT_NE(out.find("\"executionSuccessful\": false,\n          \"toolExecutionNotifications\": []"),
            std::string::npos)
      << "a stopped map has its result, and no notification";

  struct Fate {
    const char *source;
    qav2tuz_map_outcome outcome;
    const char *reason; // given with set_reason, or null
    const char *notification;
  };
  const Fate fates[] = {
      {"gone.qav", QAV2TUZ_MAP_NOT_OPENED, "No such file or directory",
       "{\"descriptor\": {\"id\": \"map-not-opened\", \"index\": 0}, \"level\": \"error\", \"message\": {\"text\": "
       "\"No "
       "such file or directory\"}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
       "\"gone.qav\", \"uriBaseId\": \"PWD\"}}}]}"},
      {"old.qav", QAV2TUZ_MAP_REFUSED_EXISTS, nullptr,
       "\"index\": 1}, \"level\": \"error\", \"message\": {\"text\": "
       "\"'out/old.tuz' exists\"}"},
      {"ro.qav", QAV2TUZ_MAP_REFUSED_READ_ONLY, nullptr, "{\"text\": \"'out/ro.tuz' is read-only or a folder\"}"},
      {"same.qav", QAV2TUZ_MAP_REFUSED_SAME_FILE, nullptr,
       "{\"text\": \"'out/same.tuz' would be a source of the run\"}"},
      {"two.qav", QAV2TUZ_MAP_REFUSED_COLLISION, nullptr, "{\"text\": \"Another map would write 'out/two.tuz' too\"}"},
      {"ln.qav", QAV2TUZ_MAP_REFUSED_LINK, nullptr,
       "\"map-refused\", \"index\": 1}, \"level\": \"error\", \"message\": {\"text\": \"'out/ln.tuz' is a symbolic "
       "link\"}"},
      {"full.qav", QAV2TUZ_MAP_NOT_WRITTEN, "No space left on device",
       "\"map-not-written\", \"index\": 2}, \"level\": \"error\", \"message\": {\"text\": \"No space left on "
       "device\"}"},
      {"bad\xff.qav", QAV2TUZ_MAP_NOT_WRITTEN, nullptr,
       "{\"text\": \"The script 'out/bad\xef\xbf\xbd.tuz' could not be written\"}, \"locations\": "
       "[{\"physicalLocation\": "
       "{\"artifactLocation\": {\"uri\": \"bad%FF.qav\", \"uriBaseId\": \"PWD\"}}}]}"},
  };
  for (const Fate &fate : fates) {
    Report one(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    addTranslated(one.get(), "fine.qav", "out/fine.tuz", "F1 = NULL\n");
    std::string name = fate.source;
    const std::string script = "out/" + name.substr(0, name.size() - 4) + ".tuz";
    ASSERT_EQ(qav2tuz_report_begin_map(one.get(), fate.source, script.c_str()), QAV2TUZ_OK);
    if (fate.reason != nullptr) {
      ASSERT_EQ(qav2tuz_report_set_reason(one.get(), fate.reason), QAV2TUZ_OK);
    }
    ASSERT_EQ(qav2tuz_report_end_map(one.get(), nullptr, fate.outcome), QAV2TUZ_OK);
    out = sarif(one.get(), "/home/site");
    EXPECT_TRUE(strict_json::check(out, &why)) << why;
    EXPECT_NE(out.find("\"executionSuccessful\": false"), std::string::npos) << fate.source;
    EXPECT_NE(out.find(fate.notification), std::string::npos) << fate.source << "\n" << out;
  }

  Report fine(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  addTranslated(fine.get(), "fine.qav", "out/fine.tuz", "F1 = NULL\n");
  EXPECT_NE(sarif(fine.get(), "/home/site").find("\"executionSuccessful\": true"), std::string::npos);
  ASSERT_EQ(qav2tuz_report_set_run_failed(fine.get()), QAV2TUZ_OK);
  EXPECT_NE(sarif(fine.get(), "/home/site").find("\"executionSuccessful\": false"), std::string::npos);
  Report folder(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  ASSERT_EQ(qav2tuz_report_add_unread_folder(folder.get(), "keys/locked", "Permission denied"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_add_unread_folder(folder.get(), "/srv/keys/", "Too many levels of symbolic links"),
            QAV2TUZ_OK);
  out = sarif(folder.get(), "/home/site");
  EXPECT_TRUE(strict_json::check(out, &why)) << why;
  EXPECT_NE(out.find("\"folder-not-read\", \"index\": 3}, \"level\": \"error\", \"message\": {\"text\": \"Permission "
                     "denied\"}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
                     "\"keys/locked/\", \"uriBaseId\": \"PWD\"}}}]}"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("{\"uri\": \"file:///srv/keys/\"}}}]}"), std::string::npos) << out;
}

// A result without a position names the physical line the reader was on, where strings ran over
// their line ends too, while the JSON report keeps the printed line: a line too long, a read error
// (from a reader that fails once it has given the source), the end of the source.
struct RegionCase {
  std::string source;
  bool readFails;
  std::int64_t line; // the printed line
  std::int64_t startLine;
};

const RegionCase regionCases[] = {
    {"F1 = \"abc\n\n" + std::string(70000, 'x'), false, 2, 3},
    {"F1 = \"a\n\"b\n\n" + std::string(70000, 'x'), false, 2, 4},
    {"F1 = \"abc\n\nF2 = NULL\n", true, 3, 4},
    {"F1 = \"abc\nF2", true, 1, 2},
    {"F1 = \"abc\n\nF2 =", false, 2, 3},
};

int readOnceThenFail(void *user, void *buffer, std::size_t size, std::size_t *count) {
  auto *rest = static_cast<std::string_view *>(user);
  if (rest->empty())
    return 1;
  *count = std::min(size, rest->size());
  std::memcpy(buffer, rest->data(), *count);
  rest->remove_prefix(*count);
  return 0;
}

TEST(Report, ResultsWithoutAPositionNameTheirPhysicalLine) {
  for (const RegionCase &c : regionCases) {
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    qav2tuz_translation *t = qav2tuz_new();
    ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", "m.tuz"), QAV2TUZ_OK);
    std::string_view rest = c.source;
    if (c.readFails)
      ASSERT_EQ(qav2tuz_translate_reader(t, "m.qav", readOnceThenFail, &rest), QAV2TUZ_STOPPED);
    else
      ASSERT_EQ(qav2tuz_translate_memory(t, "m.qav", c.source.data(), c.source.size()), QAV2TUZ_STOPPED);
    for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(t); ++i)
      ASSERT_EQ(qav2tuz_report_add_diagnostic(report.get(), qav2tuz_get_diagnostic(t, i)), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_end_map(report.get(), t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
    qav2tuz_free(t);
    const std::string log = sarif(report.get(), "/home/site");
    EXPECT_NE(log.find("\"uri\": \"m.qav\", \"uriBaseId\": \"PWD\"}, \"region\": {\"startLine\": " +
                       std::to_string(c.startLine) + "}}}], \"partialFingerprints\""),
              std::string::npos)
        << c.source.substr(0, 30) << "\n"
        << log;
    const std::string out = json(report.get());
    EXPECT_NE(out.find("\"severity\": \"error\", \"line\": " + std::to_string(c.line) + ", \"position\": null"),
              std::string::npos)
        << out;
  }
}

// ---- A store of the caller's for the diagnostics ------------------------------------------------

// A store in memory, which may refuse one write or one read (counted from 1), and checks that each
// write is of a whole block at a block's offset, at the end of what it holds or over what it was
// given before, and that each read is of what it was given.
struct MemoryStore {
  std::string bytes;
  std::size_t block = 0; // the report's, once it is known
  int writes = 0, reads = 0;
  int refuseWrite = 0, refuseRead = 0;
  std::vector<std::string> wrong;
};

int memoryWrite(void *user, std::uint64_t offset, const void *bytes, std::size_t length) {
  auto *store = static_cast<MemoryStore *>(user);
  if (++store->writes == store->refuseWrite)
    return 1;
  if (length != store->block || offset % store->block != 0 || offset > store->bytes.size())
    store->wrong.push_back("a write of " + std::to_string(length) + " at " + std::to_string(offset));
  if (store->bytes.size() < offset + length)
    store->bytes.resize(offset + length);
  std::memcpy(&store->bytes[offset], bytes, length);
  return 0;
}

int memoryRead(void *user, std::uint64_t offset, void *buffer, std::size_t length) {
  auto *store = static_cast<MemoryStore *>(user);
  if (++store->reads == store->refuseRead)
    return 1;
  if (offset + length > store->bytes.size()) {
    store->wrong.push_back("a read of " + std::to_string(length) + " at " + std::to_string(offset));
    return 1;
  }
  std::memcpy(buffer, store->bytes.data() + offset, length);
  return 0;
}

// A report with a store of blocks of `block` bytes (0: the report's own size).
Report storedReport(MemoryStore &store, std::size_t block) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  EXPECT_EQ(qav2tuz_report_set_store(report.get(), memoryWrite, memoryRead, &store), QAV2TUZ_OK);
  if (block > 0)
    report->store.block = block;
  store.block = report->store.block;
  return report;
}

// Many maps and diagnostics of all kinds: clean and empty maps, maps of many warnings, a word of
// thousands of bytes, stopped maps (one without a position), maps not translated between them.
// A diagnostic that the store refuses is added again; answers how many were refused.
int feedMany(qav2tuz_report *report) {
  std::vector<std::pair<std::string, std::string>> maps;
  maps.emplace_back("empty.qav", "");
  maps.emplace_back("clean.qav", "F1 = NULL\nalt F2 = HELP-SCREEN\n");
  for (int i = 0; i < 24; ++i) {
    std::string map;
    for (int k = 0; k < i * 9; ++k)
      map += (k % 3 == 0
                  ? "lshift F1 = NULL\n"
                  : "F1 = NO-SUCH-" + std::string(static_cast<std::size_t>(k % 17), 'w') + std::to_string(k) + "\n");
    if (i % 5 == 4)
      map += "F2 HELP\n"; // it stops
    maps.emplace_back("m" + std::to_string(i) + ".qav", map);
  }
  maps.emplace_back("long-word.qav", "F1 = " + std::string(9000, 'L') + "\nF2 = X\n");
  maps.emplace_back("too-long.qav", "F1 = \"a\n\nFOO = NULL\n" + std::string(70000, 'x'));
  maps.emplace_back("last.qav", "FOO = NULL\n");
  int refused = 0;
  qav2tuz_translation *t = qav2tuz_new();
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const std::string &source = maps[i].first;
    EXPECT_EQ(qav2tuz_report_begin_map(report, source.c_str(), ("out/" + source).c_str()), QAV2TUZ_OK);
    qav2tuz_translate_memory(t, source.c_str(), maps[i].second.data(), maps[i].second.size());
    for (std::size_t k = 0; k < qav2tuz_get_diagnostic_count(t); ++k) {
      qav2tuz_status added = qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(t, k));
      if (added == QAV2TUZ_WRITE_REFUSED) {
        ++refused;
        added = qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(t, k));
      }
      EXPECT_EQ(added, QAV2TUZ_OK) << source << " " << k;
    }
    EXPECT_EQ(qav2tuz_report_end_map(report, t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
    if (i % 7 == 3) {
      EXPECT_EQ(qav2tuz_report_begin_map(report, "gone.qav", "out/gone.tuz"), QAV2TUZ_OK);
      EXPECT_EQ(qav2tuz_report_end_map(report, nullptr, QAV2TUZ_MAP_NOT_OPENED), QAV2TUZ_OK);
    }
  }
  qav2tuz_free(t);
  return refused;
}

struct Forms {
  std::string json, sarif, summary;
  bool operator==(const Forms &o) const { return json == o.json && sarif == o.sarif && summary == o.summary; }
};

Forms formsOf(const qav2tuz_report *report) { return {json(report), sarif(report, "/home/site"), summary(report)}; }

// The JSON report and the SARIF log of a report whose diagnostics went to a store hold the same
// bytes as those of one that kept them in memory, blocks of any size crossing the records and the
// maps; the store holds whole blocks, and the report reads back nothing it did not write.
TEST(Report, AStoreOfTheCallersHoldsTheDiagnostics) {
  Report kept(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  EXPECT_EQ(feedMany(kept.get()), 0);
  const Forms expected = formsOf(kept.get());
  for (const std::size_t block :
       {std::size_t{0}, std::size_t{4096}, std::size_t{1000}, std::size_t{97}, std::size_t{16}, std::size_t{1}}) {
    MemoryStore store;
    Report report = storedReport(store, block);
    EXPECT_EQ(feedMany(report.get()), 0);
    EXPECT_TRUE(report->maps[2].diagnostics.empty()) << "nothing kept in memory";
    EXPECT_EQ(store.bytes.size(), report->store.written);
    if (block > 0 && block < 4096) {
      EXPECT_GT(store.writes, 10) << block;
    }
    EXPECT_TRUE(formsOf(report.get()) == expected) << block;
    EXPECT_EQ(json(report.get()), expected.json) << block;
    EXPECT_EQ(sarif(report.get(), "/home/site"), expected.sarif) << block;
    EXPECT_EQ(store.wrong, std::vector<std::string>()) << block;
  }
  // A map of more diagnostics than a block of the report's own size holds.
  std::string many;
  for (int i = 0; i < 30000; ++i)
    many += "FOO = NULL\n";
  Report memory(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  MemoryStore store;
  Report report = storedReport(store, 0);
  for (qav2tuz_report *each : {memory.get(), report.get()})
    addTranslated(each, "many.qav", "out/many.tuz", many);
  EXPECT_GE(store.writes, 1);
  EXPECT_EQ(json(report.get()), json(memory.get()));
  EXPECT_EQ(sarif(report.get(), "/home/site"), sarif(memory.get(), "/home/site"));
  EXPECT_EQ(store.wrong, std::vector<std::string>());
}

// A store that refuses a write, at each write in turn: that diagnostic is not added, the report is
// as it was, and the call made again adds it; a store that refuses a read, at each read in turn:
// the writer answers WRITE_REFUSED, having written a part of what it writes, and writes it whole
// once the store reads again.
TEST(Report, AStoreThatRefusesAtEachPoint) {
  Report kept(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  feedMany(kept.get());
  const Forms expected = formsOf(kept.get());
  const std::size_t block = 4096;
  MemoryStore counted;
  {
    Report report = storedReport(counted, block);
    feedMany(report.get());
  }
  ASSERT_GT(counted.writes, 5);
  for (int refuse = 1; refuse <= counted.writes; ++refuse) {
    MemoryStore store;
    store.refuseWrite = refuse;
    Report report = storedReport(store, block);
    EXPECT_EQ(feedMany(report.get()), 1) << refuse;
    EXPECT_TRUE(formsOf(report.get()) == expected) << "write " << refuse;
    EXPECT_EQ(store.wrong, std::vector<std::string>()) << refuse;
  }
  for (const int form : {0, 1}) {
    MemoryStore store;
    Report report = storedReport(store, block);
    feedMany(report.get());
    const auto write = [&](std::string &out) {
      return form == 0 ? qav2tuz_report_write_json(report.get(), appendTo, &out)
                       : qav2tuz_report_write_sarif(report.get(), "/home/site", appendTo, &out);
    };
    const std::string whole = form == 0 ? expected.json : expected.sarif;
    std::string out;
    const int before = store.reads;
    ASSERT_EQ(write(out), QAV2TUZ_OK);
    ASSERT_EQ(out, whole);
    const int reads = store.reads - before;
    ASSERT_GT(reads, 5);
    for (int refuse = 1; refuse <= reads; ++refuse) {
      store.refuseRead = store.reads + refuse;
      std::string part;
      EXPECT_EQ(write(part), QAV2TUZ_WRITE_REFUSED) << form << " read " << refuse;
      EXPECT_LT(part.size(), whole.size());
      EXPECT_EQ(whole.compare(0, part.size(), part), 0) << "a part of it, read " << refuse;
      store.refuseRead = 0;
      std::string again;
      EXPECT_EQ(write(again), QAV2TUZ_OK);
      EXPECT_EQ(again, whole) << form << " read " << refuse;
    }
    EXPECT_EQ(store.wrong, std::vector<std::string>());
  }
}

// Without its diagnostics a report keeps what the summary writes: the counts, the words that
// warnings named, and of the maps only those that stopped, with their source, line and message.
TEST(Report, WithoutItsDiagnosticsAReportKeepsOnlyWhatTheSummaryNeeds) {
  Report report(qav2tuz_report_new(0));
  addTranslated(report.get(), "ok.qav", "out/ok.tuz", "FOO = NULL\n");
  addTranslated(report.get(), "stop.qav", "out/stop.tuz", "F1 HELP\n");
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "gone.qav", "out/gone.tuz"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_set_reason(report.get(), "No such file or directory"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_OPENED), QAV2TUZ_OK);
  // An ASSERT, because the next line takes the first element and there must be one.
  ASSERT_EQ(report->maps.size(), 1u);
  const ReportMap &kept = report->maps[0];
  EXPECT_EQ(kept.source, "stop.qav");
  EXPECT_EQ(kept.stopMessage, "Equals sign expected after key; translation stopped");
  // The summary names a stopped map by its source, so the script's path is not kept.
  EXPECT_EQ(kept.script, "");
  EXPECT_TRUE(kept.diagnostics.empty());
  EXPECT_EQ(report->totals.maps, 3);
  EXPECT_EQ(report->totals.notOpened, 1);
  // The word FOO from the first map. The stop in the second adds no entry.
  EXPECT_EQ(report->named.size(), 1u);
  EXPECT_EQ(report->current.source, "") << "the map begun last is let go once it ends";
}

TEST(Report, Misuse) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  qav2tuz_diagnostic d{};
  // A valid code, so that the refusal below can have no cause but the missing map.
  d.code = QAV2TUZ_CODE_KEY_NOT_RECOGNIZED;
  std::string out;
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &d), QAV2TUZ_INVALID) << "no map begun";
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_OPENED), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_begin_map(report.get(), nullptr, nullptr), QAV2TUZ_INVALID);
  // A map may have no script path, but the call above shows that it must have a source.
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "a.qav", nullptr), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_begin_map(report.get(), "b.qav", nullptr), QAV2TUZ_INVALID) << "one map at a time";
  d.code = static_cast<qav2tuz_code>(99);
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &d), QAV2TUZ_INVALID) << "no such code";
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_INVALID)
      << "translated needs its translation";
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_STOPPED), QAV2TUZ_INVALID) << "so does stopped";
  // Succeeds because the refused calls above left a.qav begun. It also ends the map, so the write
  // calls below meet a report with none open.
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_REFUSED_COLLISION), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_write_summary(report.get(), 39, appendTo, &out), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_write_sarif(report.get(), "relative/folder", appendTo, &out), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_write_json(nullptr, appendTo, &out), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_write_json(report.get(), nullptr, nullptr), QAV2TUZ_INVALID);
  // A writer that returns anything but zero asks for the output to stop, which is reported apart
  // from a wrong argument.
  const auto refuse = [](void *, const char *, std::size_t) { return 1; };
  EXPECT_EQ(qav2tuz_report_write_json(report.get(), refuse, nullptr), QAV2TUZ_WRITE_REFUSED);
  // Width 0 gets as far as the writer, so it is accepted, unlike 39 above.
  EXPECT_EQ(qav2tuz_report_write_summary(report.get(), 0, refuse, nullptr), QAV2TUZ_WRITE_REFUSED);
  // The report can still be written in full after the refused writes.
  EXPECT_EQ(json(report.get()).find("\"refused\": \"collision\"") != std::string::npos, true);
  // Freeing null must do nothing, as with free().
  qav2tuz_report_free(nullptr);
}

} // namespace

// ---- Fingerprints and a baseline ------------------------------------------------------------------

// A read function over bytes in memory: `spaces` blanks after them, and a failure instead of the
// end when `fails`.
struct Text {
  std::string bytes;
  std::uint64_t spaces = 0;
  bool fails = false;
  std::size_t at = 0;
};
int readText(void *user, void *buffer, std::size_t size, std::size_t *count) {
  Text &t = *static_cast<Text *>(user);
  if (t.at < t.bytes.size()) {
    *count = std::min(size, t.bytes.size() - t.at);
    std::memcpy(buffer, t.bytes.data() + t.at, *count);
    t.at += *count;
    return 0;
  }
  if (t.spaces > 0) {
    *count = static_cast<std::size_t>(std::min<std::uint64_t>(size, t.spaces));
    std::memset(buffer, ' ', *count);
    t.spaces -= *count;
    return 0;
  }
  *count = 0;
  return t.fails ? 1 : 0;
}

std::string baselineError(Text text) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS | QAV2TUZ_REPORT_LINE_TEXT));
  const qav2tuz_status status = qav2tuz_report_read_baseline(report.get(), readText, &text);
  EXPECT_EQ(status == QAV2TUZ_OK, *qav2tuz_report_get_baseline_error(report.get()) == '\0');
  return qav2tuz_report_get_baseline_error(report.get());
}

TEST(Baseline, ATextThatCannotServeIsRefusedWithItsReason) {
  const std::string ours = R"({"tool": {"name": "qav2tuz", "version": "1.6.0"}, "maps": [)";
  const std::string diagnostic = R"({"source": "m.qav", "diagnostics": [{"code": 6, "line": 1, "fingerprint": )";
  const std::pair<std::string, std::string> cases[] = {
      {ours + "]}", ""},
      {ours + diagnostic + "\"0123456789abcdef\"}]}]}\n", ""},
      {ours + diagnostic + "\"0123456789abcdef\", \"later\": [1, {\"x\": null}]}], \"more\": true}]}", ""},
      {ours + diagnostic + "\"0123456789ABCDEF\"}]}]}", "it is not a JSON report of qav2tuz"},
      {ours + diagnostic + "\"0123\"}]}]}", "it is not a JSON report of qav2tuz"},
      {ours + R"({"source": "m.qav", "diagnostics": [{"code": 6, "line": 1}]}]})",
       "a diagnostic in it has no fingerprint"},
      {ours + R"({"source": "m.qav", "diagnostics": [{"code": 99, "line": 1, "fingerprint": "0123456789abcdef"}]}]})",
       "it is not a JSON report of qav2tuz"},
      {R"({"tool": {"name": "qav2tuz", "version": "1.5.0"}, "maps": []})",
       "it is a report of qav2tuz 1.5.0, which wrote no fingerprints: make a new report to compare with"},
      {R"({"tool": {"name": "other", "version": "1.6.0"}, "maps": []})", "it is not a JSON report of qav2tuz"},
      {R"({"$schema": "https://json.schemastore.org/sarif-2.1.0.json", "version": "2.1.0", "runs": []})",
       "it is not a JSON report of qav2tuz"},
      {"", "it is not a JSON text"},
      {ours, "it is not a JSON text"},
      {ours + "]} x", "it is not a JSON text"},
      {ours + "]}{}", "it is not a JSON text"},
      {std::string(100000, '['), "it is not a JSON text"},
      {ours + diagnostic + "\"0123456789abcdef\", \"message\": \"\\ud800\"}]}]}", "it is not a JSON text"},
      {ours + diagnostic + "\"0123456789abcdef\", \"message\": \"a\x01\"}]}]}", "it is not a JSON text"},
  };
  for (const auto &[text, why] : cases)
    EXPECT_EQ(baselineError(Text{text}), why) << text;
  Text failing{ours, 0, true};
  EXPECT_EQ(baselineError(failing), "it could not be read");
  // The limit counts what is read: a text of blanks past it is refused once it passes.
  Text huge{ours + "]}", (std::uint64_t{1} << 30)};
  EXPECT_EQ(baselineError(huge), "it is larger than 1 GiB");
  EXPECT_GT(huge.spaces, 0u) << "read to its end";
}

// A record of code `code` quoting `word`, on a line of text `line`.
struct Record {
  std::string message, line;
  qav2tuz_diagnostic d{};
  Record(const char *source, qav2tuz_code code, const std::string &word, std::string text, std::int64_t at)
      : line(std::move(text)) {
    const qav2tuz_code_info *info = qav2tuz_get_code_info(code);
    message = info->format;
    const std::size_t placeholder = message.find("%s");
    message.replace(placeholder, 2, word);
    d.severity = info->severity;
    d.line = d.physical_line = at;
    d.message = message.c_str();
    d.message_length = message.size();
    d.source_name = source;
    d.code = code;
    d.subject = message.c_str() + placeholder;
    d.subject_length = word.size();
    d.line_text = line.data();
    d.line_text_length = line.size();
  }
};

// The fingerprints of one map's records, in order, under `name` (none: the default).
std::vector<std::string> fingerprintsOf(unsigned flags, const char *source, const char *name,
                                        const std::vector<std::pair<std::string, std::string>> &lines) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS | flags));
  EXPECT_EQ(qav2tuz_report_begin_map(report.get(), source, nullptr), QAV2TUZ_OK);
  if (name != nullptr) {
    EXPECT_EQ(qav2tuz_report_set_map_name(report.get(), name), QAV2TUZ_OK);
  }
  std::int64_t at = 0;
  for (const auto &[word, text] : lines) {
    Record r(source, QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, word, text, ++at);
    EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &r.d), QAV2TUZ_OK);
  }
  EXPECT_EQ(qav2tuz_report_set_map_name(report.get(), "late.qav"), lines.empty() ? QAV2TUZ_OK : QAV2TUZ_INVALID);
  qav2tuz_translation *t = qav2tuz_new();
  EXPECT_EQ(qav2tuz_translate_memory(t, source, "", 0), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  qav2tuz_free(t);
  std::vector<std::string> found;
  const std::string out = json(report.get());
  for (std::size_t from = out.find("\"fingerprint\": \""); from != std::string::npos;
       from = out.find("\"fingerprint\": \"", from + 1))
    found.push_back(out.substr(from + 16, 16));
  return found;
}

TEST(Baseline, AFingerprintIsMadeOfTheNameTheWordTheLineAndItsOccurrence) {
  const std::vector<std::pair<std::string, std::string>> map = {
      {"F21", "F21 = NULL"}, {"F21", "F21 = NULL"}, {"FOO", "FOO = NULL"}};
  const auto base = fingerprintsOf(QAV2TUZ_REPORT_LINE_TEXT, "maps/sub/m.qav", "sub/m.qav", map);
  ASSERT_EQ(base.size(), 3u);
  EXPECT_NE(base[0], base[1]) << "the same line twice: two occurrences";
  EXPECT_EQ(fingerprintsOf(QAV2TUZ_REPORT_LINE_TEXT, "./maps/sub/m.qav", "sub/m.qav", map), base)
      << "the folder named another way";
  EXPECT_NE(fingerprintsOf(QAV2TUZ_REPORT_LINE_TEXT, "maps/sub/m.qav", "other/m.qav", map), base);
  EXPECT_EQ(fingerprintsOf(QAV2TUZ_REPORT_LINE_TEXT, "a/m.qav", nullptr, map),
            fingerprintsOf(QAV2TUZ_REPORT_LINE_TEXT, "b/m.qav", "m.qav", map))
      << "a map given no name is named by its file's";
  auto edited = map;
  edited[2].second = "FOO = NULL ; edited";
  const auto after = fingerprintsOf(QAV2TUZ_REPORT_LINE_TEXT, "maps/sub/m.qav", "sub/m.qav", edited);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 2),
            std::vector<std::string>(base.begin(), base.begin() + 2));
  EXPECT_NE(after[2], base[2]) << "its line changed";
  // Without QAV2TUZ_REPORT_LINE_TEXT no field past physical_line is read.
  EXPECT_EQ(fingerprintsOf(0, "maps/sub/m.qav", "sub/m.qav", map),
            fingerprintsOf(0, "maps/sub/m.qav", "sub/m.qav", edited));
}

TEST(Baseline, EachFingerprintIsMetAsManyTimesAsTheBaselineHasIt) {
  // The first run: two equal warnings on one line of a.qav (the same fingerprint: two maps named
  // alike), one in b.qav.
  Report first(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS | QAV2TUZ_REPORT_LINE_TEXT));
  const auto addMap = [](qav2tuz_report *report, const char *source, const char *name,
                         std::vector<std::pair<std::string, std::string>> lines) {
    ASSERT_EQ(qav2tuz_report_begin_map(report, source, nullptr), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_set_map_name(report, name), QAV2TUZ_OK);
    std::int64_t at = 0;
    for (const auto &[word, text] : lines) {
      Record r(source, QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, word, text, ++at);
      ASSERT_EQ(qav2tuz_report_add_diagnostic(report, &r.d), QAV2TUZ_OK);
    }
    qav2tuz_translation *t = qav2tuz_new();
    ASSERT_EQ(qav2tuz_translate_memory(t, source, "", 0), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_end_map(report, t, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
    qav2tuz_free(t);
  };
  addMap(first.get(), "one/a.qav", "a.qav", {{"F21", "F21 = NULL"}});
  addMap(first.get(), "two/a.qav", "a.qav", {{"F21", "F21 = NULL"}});
  addMap(first.get(), "one/b.qav", "b.qav", {{"F99", "F99 = X"}});
  Text baseline{json(first.get())};
  std::int64_t fresh = -1, unchanged = -1, fixed = -1;
  EXPECT_EQ(qav2tuz_report_get_baseline_counts(first.get(), &fresh, &unchanged, &fixed), QAV2TUZ_INVALID)
      << "no baseline";
  // The second run meets one of the two, and a new one.
  Report second(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS | QAV2TUZ_REPORT_LINE_TEXT));
  ASSERT_EQ(qav2tuz_report_read_baseline(second.get(), readText, &baseline), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_read_baseline(second.get(), readText, &baseline), QAV2TUZ_INVALID) << "one baseline";
  addMap(second.get(), "one/a.qav", "a.qav", {{"F21", "F21 = NULL"}, {"F22", "F22 = NULL"}});
  EXPECT_EQ(qav2tuz_report_read_baseline(second.get(), readText, &baseline), QAV2TUZ_INVALID) << "after a map";
  ASSERT_EQ(qav2tuz_report_get_baseline_counts(second.get(), &fresh, &unchanged, &fixed), QAV2TUZ_OK);
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(fixed, 2);
  const std::string log = sarif(second.get(), "/site");
  std::vector<std::string> states;
  for (std::size_t at = log.find("\"baselineState\": \""); at != std::string::npos;
       at = log.find("\"baselineState\": \"", at + 1))
    states.push_back(log.substr(at + 18, log.find('"', at + 18) - at - 18));
  EXPECT_EQ(states, (std::vector<std::string>{"unchanged", "new", "absent", "absent"}));
  EXPECT_NE(log.find("\"uri\": \"two/a.qav\", \"uriBaseId\": \"PWD\"}, \"region\": {\"startLine\": 1}"),
            std::string::npos)
      << "of two with one fingerprint, the last is the one gone\n"
      << log;
  EXPECT_NE(log.find("Key 'F99' not recognized"), std::string::npos);
}
