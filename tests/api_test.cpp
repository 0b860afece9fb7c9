// The C API: arguments, outcomes, output functions that refuse, collected results, the three
// kinds of source, and the position of the token that each diagnostic is about.

#include "qav2tuz/qav2tuz.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct HandleFreer {
  void operator()(qav2tuz_translation *translation) const { qav2tuz_free(translation); }
};
using Handle = std::unique_ptr<qav2tuz_translation, HandleFreer>;

Handle newHandle() {
  Handle handle(qav2tuz_new());
  EXPECT_NE(handle, nullptr);
  return handle;
}

std::string collectedScript(const qav2tuz_translation *translation) {
  std::size_t length = 0;
  const char *bytes = qav2tuz_get_script(translation, &length);
  return {bytes, length};
}

int readNothing(void *, void *, std::size_t, std::size_t *count) {
  *count = 0;
  return 0;
}

TEST(Api, VersionAsMacroAndFunction) {
  EXPECT_STREQ(qav2tuz_version(), QAV2TUZ_VERSION);
  EXPECT_EQ(QAV2TUZ_VERSION_NUMBER,
            QAV2TUZ_VERSION_MAJOR * 10000 + QAV2TUZ_VERSION_MINOR * 100 + QAV2TUZ_VERSION_PATCH);
  const std::string joined = std::to_string(QAV2TUZ_VERSION_MAJOR) + "." + std::to_string(QAV2TUZ_VERSION_MINOR) + "." +
                             std::to_string(QAV2TUZ_VERSION_PATCH);
  EXPECT_EQ(joined, QAV2TUZ_VERSION);
}

TEST(Api, EveryStatusHasWords) {
  std::vector<std::string> seen;
  for (int status = QAV2TUZ_OK; status <= QAV2TUZ_NOT_FOUND; ++status) {
    const char *words = qav2tuz_status_string(static_cast<qav2tuz_status>(status));
    ASSERT_NE(words, nullptr);
    EXPECT_STRNE(words, "unknown status") << status;
    seen.emplace_back(words);
  }
  EXPECT_STREQ(qav2tuz_status_string(static_cast<qav2tuz_status>(7)), "unknown status");
  EXPECT_STREQ(qav2tuz_status_string(QAV2TUZ_NO_MEMORY), "out of memory");
}

// Every call with a null handle, or with an argument it cannot take, answers and changes nothing.
TEST(Api, NullPointersAndInvalidArguments) {
  EXPECT_EQ(qav2tuz_set_script_fn(nullptr, nullptr, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_set_diagnostic_fn(nullptr, nullptr, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_memory(nullptr, "a.qav", "x", 1), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_file(nullptr, "a.qav", nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_reader(nullptr, "a.qav", readNothing, nullptr), QAV2TUZ_INVALID);
  std::size_t length = 99;
  EXPECT_EQ(qav2tuz_get_script(nullptr, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(qav2tuz_get_script(nullptr, nullptr), nullptr);
  EXPECT_EQ(qav2tuz_get_diagnostic_count(nullptr), 0u);
  EXPECT_EQ(qav2tuz_get_diagnostic(nullptr, 0), nullptr);
  EXPECT_EQ(qav2tuz_get_line_count(nullptr), 0);
  EXPECT_EQ(qav2tuz_get_stop_reason(nullptr), QAV2TUZ_STOP_NONE);
  EXPECT_EQ(qav2tuz_get_function_table(nullptr), QAV2TUZ_TABLE_VT);
  qav2tuz_free(nullptr);

  Handle handle = newHandle();
  qav2tuz_translation *t = handle.get();
  ASSERT_EQ(qav2tuz_translate_memory(t, "keep.qav", "F1 = NULL\nFOO = NULL\n", 21), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_translate_memory(t, nullptr, "x", 1), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_memory(t, "a.qav", nullptr, 1), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_file(t, nullptr, "a.qav"), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_reader(t, nullptr, readNothing, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_reader(t, "a.qav", nullptr, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_get_line_count(t), 1) << "a refused call leaves the last run's results";
  EXPECT_EQ(qav2tuz_get_diagnostic_count(t), 1u);
  EXPECT_EQ(qav2tuz_get_diagnostic(t, 1), nullptr);
  EXPECT_EQ(qav2tuz_get_diagnostic(t, static_cast<std::size_t>(-1)), nullptr);
}

// No bytes at all, from memory (a null pointer too), a file or a reader: done, nothing handed out.
TEST(Api, EmptySources) {
  Handle handle = newHandle();
  qav2tuz_translation *t = handle.get();
  const std::string path = testing::TempDir() + "empty.qav";
  std::ofstream(path, std::ios::binary).flush();
  const qav2tuz_status statuses[] = {
      qav2tuz_translate_memory(t, "e.qav", nullptr, 0),
      qav2tuz_translate_memory(t, "e.qav", "ignored", 0),
      qav2tuz_translate_file(t, path.c_str(), nullptr),
      qav2tuz_translate_reader(t, "e.qav", readNothing, nullptr),
  };
  for (const qav2tuz_status status : statuses)
    EXPECT_EQ(status, QAV2TUZ_OK);
  EXPECT_EQ(collectedScript(t), "");
  EXPECT_EQ(qav2tuz_get_diagnostic_count(t), 0u);
  EXPECT_EQ(qav2tuz_get_line_count(t), 0);
}

// The outcome of a run: status, stop reason, the table in force at the end, lines written.
struct OutcomeCase {
  const char *what;
  std::string source;
  qav2tuz_status status;
  qav2tuz_stop_reason reason;
  qav2tuz_table table;
  std::int64_t lines;
};

const OutcomeCase outcomeCases[] = {
    {"to the end", "F1 = NULL\nFOO = NULL\n", QAV2TUZ_OK, QAV2TUZ_STOP_NONE, QAV2TUZ_TABLE_VT, 1},
    {"TERM puts HP in force", "TERM = HP\nF1 = F1\n", QAV2TUZ_OK, QAV2TUZ_STOP_NONE, QAV2TUZ_TABLE_HP, 2},
    {"no equals sign", "; c\nF1 HELP\n", QAV2TUZ_STOPPED, QAV2TUZ_STOP_EQUALS_EXPECTED, QAV2TUZ_TABLE_VT, 1},
    {"no function", "TERM = HP\nF1 =\n", QAV2TUZ_STOPPED, QAV2TUZ_STOP_FUNCTION_EXPECTED, QAV2TUZ_TABLE_HP, 1},
    {"end in a string", "F1 = \"ab", QAV2TUZ_STOPPED, QAV2TUZ_STOP_EOF_IN_STRING, QAV2TUZ_TABLE_VT, 0},
    {"line too long", std::string(70000, 'x'), QAV2TUZ_STOPPED, QAV2TUZ_STOP_LINE_TOO_LONG, QAV2TUZ_TABLE_VT, 0},
};

TEST(Api, Outcomes) {
  Handle handle = newHandle();
  for (const OutcomeCase &c : outcomeCases) {
    EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "o.qav", c.source.data(), c.source.size()), c.status) << c.what;
    EXPECT_EQ(qav2tuz_get_stop_reason(handle.get()), c.reason) << c.what;
    EXPECT_EQ(qav2tuz_get_function_table(handle.get()), c.table) << c.what;
    EXPECT_EQ(qav2tuz_get_line_count(handle.get()), c.lines) << c.what;
    const std::size_t count = qav2tuz_get_diagnostic_count(handle.get());
    if (c.status == QAV2TUZ_STOPPED) {
      ASSERT_GT(count, 0u) << c.what;
      EXPECT_EQ(qav2tuz_get_diagnostic(handle.get(), count - 1)->severity, QAV2TUZ_ERROR) << c.what;
    }
  }
}

// Collected results are the same records that output functions receive, and a second run on the
// same handle starts afresh.
TEST(Api, CollectedResultsMatchTheOutputFunctions) {
  const std::string source =
      "TERM = HP\nlshift F1 = F1\nFOO = NULL\nF2 = \"a" + std::string(1, '\0') + "b\" NULL\nF3 =\n";
  const ApiRun expected = apiTranslate("c.qav", source);
  ASSERT_EQ(expected.status, QAV2TUZ_STOPPED);
  ASSERT_EQ(expected.diagnostics.size(), 3u);

  Handle handle = newHandle();
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "c.qav", source.data(), source.size()), QAV2TUZ_STOPPED);
    EXPECT_EQ(collectedScript(handle.get()), expected.script);
    std::size_t length = 0;
    EXPECT_EQ(qav2tuz_get_script(handle.get(), &length)[length], '\0');
    ASSERT_EQ(qav2tuz_get_diagnostic_count(handle.get()), expected.diagnostics.size());
    std::string messages;
    for (std::size_t i = 0; i < expected.diagnostics.size(); ++i) {
      const qav2tuz_diagnostic *d = qav2tuz_get_diagnostic(handle.get(), i);
      const qav2tuz_diagnostic &e = expected.diagnostics[i];
      EXPECT_EQ(std::string(d->message, d->message_length), expected.texts[i]);
      EXPECT_EQ(d->message[d->message_length], '\0');
      EXPECT_STREQ(d->source_name, "c.qav");
      EXPECT_EQ(d->severity, e.severity);
      EXPECT_EQ(d->line, e.line);
      EXPECT_EQ(d->position_line, e.position_line);
      EXPECT_EQ(d->position_column, e.position_column);
      messages += diagnosticLine(*d);
    }
    EXPECT_EQ(messages, expected.messages);
  }
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "next.qav", "F1 = NULL\n", 10), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 0u);
  EXPECT_EQ(qav2tuz_get_function_table(handle.get()), QAV2TUZ_TABLE_VT);
  EXPECT_EQ(collectedScript(handle.get()), "KEYMAP F1                TO Nothing          \n");
}

// An output function that refuses a record ends the run there: nothing more is handed out.
struct Refuser {
  int refuseAt;  // the record number, from 1, that is refused
  int calls = 0; // records seen
  std::string seen;
};

int refuseScript(void *user, const char *record, std::size_t length) {
  auto *r = static_cast<Refuser *>(user);
  r->seen.append(record, length);
  return ++r->calls == r->refuseAt ? 1 : 0;
}

int refuseDiagnostic(void *user, const qav2tuz_diagnostic *d) {
  auto *r = static_cast<Refuser *>(user);
  r->seen += diagnosticLine(*d);
  return ++r->calls == r->refuseAt ? 1 : 0;
}

TEST(Api, OutputFunctionsThatRefuse) {
  const std::string source = "F1 = NULL\nFOO = NULL\nF2 = NULL\nBAR = NULL\nF3 = NULL\n";
  for (const bool script : {true, false}) {
    for (int at = 1; at <= 2; ++at) {
      Handle handle = newHandle();
      Refuser refuser{at, 0, {}};
      if (script)
        qav2tuz_set_script_fn(handle.get(), refuseScript, &refuser);
      else
        qav2tuz_set_diagnostic_fn(handle.get(), refuseDiagnostic, &refuser);
      EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "r.qav", source.data(), source.size()), QAV2TUZ_WRITE_REFUSED);
      EXPECT_EQ(refuser.calls, at) << "no call after the refusal";
      const std::string firstLine = "KEYMAP F1                TO Nothing          \n";
      if (script) {
        EXPECT_EQ(refuser.seen, at == 1 ? firstLine : firstLine + "KEYMAP F2                TO Nothing          \n");
        EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), at == 1 ? 0u : 1u) << "those before it are collected";
      } else {
        EXPECT_EQ(collectedScript(handle.get()),
                  at == 1 ? firstLine : firstLine + "KEYMAP F2                TO Nothing          \n");
      }
    }
  }
}

// A call into a handle from one of its own output functions is refused; the run goes on.
struct Reentry {
  qav2tuz_translation *handle;
  std::vector<qav2tuz_status> answers;
};

int reenter(void *user, const char *, std::size_t) {
  auto *r = static_cast<Reentry *>(user);
  r->answers.push_back(qav2tuz_translate_memory(r->handle, "inner.qav", "F1 = NULL\n", 10));
  r->answers.push_back(qav2tuz_set_script_fn(r->handle, nullptr, nullptr));
  r->answers.push_back(qav2tuz_get_diagnostic(r->handle, 0) == nullptr ? QAV2TUZ_INVALID : QAV2TUZ_OK);
  return 0;
}

TEST(Api, CallsFromInsideARunAreRefused) {
  Handle handle = newHandle();
  Reentry reentry{handle.get(), {}};
  qav2tuz_set_script_fn(handle.get(), reenter, &reentry);
  EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "outer.qav", "FOO = X\nF1 = NULL\n", 18), QAV2TUZ_OK);
  EXPECT_EQ(reentry.answers, std::vector<qav2tuz_status>(3, QAV2TUZ_INVALID));
  EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 1u);
  EXPECT_STREQ(qav2tuz_get_diagnostic(handle.get(), 0)->source_name, "outer.qav");
}

// A reader that hands out the source a few bytes at a time, or fails, or claims too much.
struct Chunks {
  std::string_view rest;
  std::size_t step;
  int failAfter = -1; // calls before a failure; -1 never
  bool overclaim = false;
};

int readChunks(void *user, void *buffer, std::size_t size, std::size_t *count) {
  auto *c = static_cast<Chunks *>(user);
  if (c->failAfter == 0)
    return 1;
  --c->failAfter;
  *count = std::min({c->step, size, c->rest.size()});
  std::memcpy(buffer, c->rest.data(), *count);
  c->rest.remove_prefix(*count);
  if (c->overclaim)
    *count = size + 1;
  return 0;
}

TEST(Api, SourcesFromAReadFunction) {
  std::string source;
  for (int i = 0; i < 400; ++i)
    source += i % 7 == 0 ? "FOO = NULL\r\n" : "alt F1 = \"string\" 27 ; comment\n";
  const ApiRun expected = apiTranslate("s.qav", source);
  for (const std::size_t step :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}, std::size_t{1} << 20}) {
    Handle handle = newHandle();
    Chunks chunks{source, step};
    EXPECT_EQ(qav2tuz_translate_reader(handle.get(), "s.qav", readChunks, &chunks), QAV2TUZ_OK);
    EXPECT_EQ(collectedScript(handle.get()), expected.script) << step;
    EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), expected.diagnostics.size()) << step;
  }

  Handle handle = newHandle();
  for (const bool overclaim : {false, true}) {
    Chunks failing{source, 100, overclaim ? -1 : 3, overclaim};
    EXPECT_EQ(qav2tuz_translate_reader(handle.get(), "s.qav", readChunks, &failing), QAV2TUZ_STOPPED);
    EXPECT_EQ(qav2tuz_get_stop_reason(handle.get()), QAV2TUZ_STOP_READ_ERROR);
    const std::size_t count = qav2tuz_get_diagnostic_count(handle.get());
    ASSERT_GT(count, 0u);
    const qav2tuz_diagnostic *last = qav2tuz_get_diagnostic(handle.get(), count - 1);
    EXPECT_STREQ(last->message, "Unable to read source; translation stopped");
    EXPECT_EQ(last->position_line, 0);
    EXPECT_EQ(last->position_column, 0);
  }
}

TEST(Api, NamedFiles) {
  Handle handle = newHandle();
  const std::string path = testing::TempDir() + "named.qav";
  std::ofstream(path, std::ios::binary) << "FOO = NULL\n";
  ASSERT_EQ(qav2tuz_translate_file(handle.get(), path.c_str(), nullptr), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 1u);
  EXPECT_EQ(qav2tuz_get_diagnostic(handle.get(), 0)->source_name, path) << "the path names the source";
  ASSERT_EQ(qav2tuz_translate_file(handle.get(), path.c_str(), "shown.qav"), QAV2TUZ_OK);
  EXPECT_STREQ(qav2tuz_get_diagnostic(handle.get(), 0)->source_name, "shown.qav");

  EXPECT_EQ(qav2tuz_translate_file(handle.get(), "no-such-file.qav", nullptr), QAV2TUZ_NOT_FOUND);
  EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 0u);
  EXPECT_EQ(qav2tuz_translate_file(handle.get(), testing::TempDir().c_str(), nullptr), QAV2TUZ_NOT_FOUND)
      << "a directory";
}

// Every byte value, and Ctrl-Z at the end: the source is taken as bytes, whatever they are.
TEST(Api, AnyBytes) {
  std::string source = "; ";
  for (int c = 0; c < 256; ++c)
    if (c != '\n' && c != '\r' && c != 26)
      source.push_back(static_cast<char>(c));
  std::string quoted = source.substr(2);
  quoted.erase(std::remove(quoted.begin(), quoted.end(), '"'), quoted.end());
  source += "\nF1 = \"" + quoted + "\"\n\x1a";
  const ApiRun run = apiTranslate("b.qav", source);
  EXPECT_EQ(run.status, QAV2TUZ_OK);
  EXPECT_EQ(run.messages, "");
  EXPECT_EQ(run.script, source.substr(0, 255) + " \nKEYMAP F1                TO \"" + quoted + "\" \n");
}

// The token that each message is about, where its first byte stands: physical line and column.
struct PositionCase {
  const char *what;
  std::string source;
  std::string message; // the message alone
  std::int64_t line;   // the printed line
  std::int64_t positionLine;
  std::int64_t positionColumn;
  std::int64_t positionLength; // the bytes of its line that the token covers
};

const PositionCase positionCases[] = {
    {"an unknown key", "\n  F21 = NULL\n", "Key 'F21' not recognized; line skipped", 2, 2, 3, 3},
    {"a line end in the key's place: just past the end of its line", "  alt\nF3 = NULL\n",
     "Key '' not recognized; line skipped", 2, 1, 6, 0},
    {"a CR LF line end begins at its carriage return", "alt\r\nF3 = NULL\r\n", "Key '' not recognized; line skipped",
     2, 1, 4, 0},
    {"an equals sign in the key's place", "ctrl = NULL\n", "Key '' not recognized; line skipped", 1, 1, 6, 1},
    {"the end of the source in the key's place", "alt", "Key '' not recognized; line skipped", 1, 0, 0, 0},
    {"a key without counterpart", "x = 1\n BUTTON-1-DOWN = NULL\n", "Key 'BUTTON-1-DOWN' not supported; line skipped",
     2, 2, 2, 13},
    {"a converted shift word", "\tlshift F1 = NULL\n", "Shift state 'lshift' converted to 'Shift+'", 1, 1, 2, 6},
    {"an ignored shift word", "alt ignore_shifts F1 = NULL\n", "Shift state 'ignore_shifts' ignored", 1, 1, 5, 13},
    {"Int 16: the second number", "59 2 = NULL\n", "Int 16 spec not supported; line skipped", 1, 1, 4, 1},
    {"Int 9: the modifier word", "59 HIDE e0-prefixed = NULL\n", "Int 9 modifier not supported; line skipped", 1, 1, 9,
     11},
    {"an unknown function", "F1 = MOVE-UP FOO\n", "Function 'FOO' not recognized; line skipped", 1, 1, 14, 3},
    {"a function without counterpart", "F1 = CLEAR-DISPLAY\n", "Function 'CLEAR-DISPLAY' not supported; line skipped",
     1, 1, 6, 13},
    {"no equals sign: the token in its place", "F1 HELP\n", "Equals sign expected after key; translation stopped", 1, 1,
     4, 4},
    {"no function: the line end after the equals sign", "F1 =\n",
     "Function expected after equals sign; translation stopped", 1, 1, 5, 0},
    {"no function: a comment after the equals sign", "F1 = ; c\n",
     "Function expected after equals sign; translation stopped", 1, 1, 6, 3},
    {"no function: the end of the source", "F1 =", "Function expected after equals sign; translation stopped", 1, 0, 0,
     0},
    {"the end of the source in a string: its opening quote", "; a\nF1 = NULL \"abc",
     "End of file inside a quoted string; translation stopped", 2, 2, 11, 4},
    {"after a string that its line end closed, the physical line", "F1 = \"ab\nNULL\nFOO = NULL\n",
     "Key 'FOO' not recognized; line skipped", 2, 3, 1, 3},
    {"a stop after such a string names the statement's line, the token its own", "F1 = \"ab\n\nF2 HELP\n",
     "Equals sign expected after key; translation stopped", 2, 3, 4, 4},
    {"a lone carriage return is a byte of the line", "alt\rFOO = NULL\n", "Key 'FOO' not recognized; line skipped", 1,
     1, 5, 3},
    {"a line too long has no position", std::string(70000, 'w'), "Line too long; translation stopped", 1, 0, 0, 0},
};

// The source with each line feed written as CR LF; a line end begins at its first byte, so every
// position is the same.
std::string withCrLf(const std::string &source) {
  std::string out;
  for (const char c : source)
    out += c == '\n' ? "\r\n" : std::string(1, c);
  return out;
}

TEST(Api, PositionOfTheTokenEachMessageIsAbout) {
  for (const PositionCase &c : positionCases) {
    for (const bool crLf : {false, true}) {
      if (crLf && c.source.find('\r') != std::string::npos)
        continue;
      const std::string what = std::string(c.what) + (crLf ? " (CR LF)" : "");
      const ApiRun run = apiTranslate("p.qav", crLf ? withCrLf(c.source) : c.source);
      const qav2tuz_diagnostic *found = nullptr;
      for (const qav2tuz_diagnostic &d : run.diagnostics)
        if (d.message == c.message && found == nullptr)
          found = &d;
      ASSERT_NE(found, nullptr) << what << ": " << run.messages;
      EXPECT_EQ(found->line, c.line) << what;
      EXPECT_EQ(found->position_line, c.positionLine) << what;
      EXPECT_EQ(found->position_column, c.positionColumn) << what;
      EXPECT_EQ(found->position_length, c.positionLength) << what;
    }
  }
}

} // namespace
