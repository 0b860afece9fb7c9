// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The C API: arguments, outcomes, output functions that refuse, collected results, the three
// kinds of source, and the position of the token that each diagnostic is about.

#include "qav2tuz/qav2tuz.h"
#include "report.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// Exercises the C API from outside: a test makes a handle, runs a source through it from memory, a
// file, a descriptor or a read function, and compares the status, the collected results and what
// its output functions received. Callbacks get a plain struct through their `user` pointer, which
// counts calls and keeps what came, so the checks run after the call returns. Later tests feed the
// diagnostics into a migration report, where a map is begun, filled and ended before a writer may
// run. Re-entry, freeing and throwing from inside a callback are tried on both the handle and the
// report.
extern "C" const char *status_string_from_c(int value);
// Defined in api_c_test.c, which is compiled as C, so the declaration needs C linkage to match.
// The helpers pass any int as the enumeration type on the C side of the call.
extern "C" const qav2tuz_code_info *code_info_from_c(int value);

namespace {

// Lets a unique_ptr own the C handle, so it is freed on every way out of a test, an early return
// from a failed ASSERT included. A test whose callback frees the handle itself must not use this
// owner, or the handle would be freed twice.
struct HandleFreer {
  void operator()(qav2tuz_translation *translation) const { qav2tuz_free(translation); }
};
using Handle = std::unique_ptr<qav2tuz_translation, HandleFreer>;

// Uses EXPECT and not ASSERT because a fatal Google Test assertion returns without a value and so
// does not compile in a function that returns one. If the allocation failed, the failure is
// recorded and the caller goes on with a null handle.
Handle newHandle() {
  Handle handle(qav2tuz_new());
  EXPECT_NE(handle, nullptr);
  return handle;
}

// Builds the string from pointer and length, so a NUL byte inside a quoted string of the script
// survives; reading up to the first NUL would cut the comparison short. The handle must not be
// null, since qav2tuz_get_script answers a null pointer for that.
std::string collectedScript(const qav2tuz_translation *translation) {
  std::size_t length = 0;
  const char *bytes = qav2tuz_get_script(translation, &length);
  return {bytes, length};
}

// Answers success with a count of 0, which is how a read function reports the end of the source.
// It therefore serves as a valid argument where another argument is the invalid one, and as an
// empty source in its own right.
int readNothing(void *, void *, std::size_t, std::size_t *count) {
  *count = 0;
  return 0;
}

// Ties the header's macros to the library that was linked: a program built with one header and run
// with another library would see the first two checks disagree.
TEST(Api, VersionAsMacroAndFunction) {
  EXPECT_STREQ(qav2tuz_version(), QAV2TUZ_VERSION);
  EXPECT_EQ(qav2tuz_version_number(), QAV2TUZ_VERSION_NUMBER);
  // The number packs the parts in decimal, two digits each for minor and patch, so 1.4.0 becomes
  // 10400 and 1.5.2 becomes 10502. Plain integer comparison orders versions correctly as long as
  // minor and patch stay below 100.
  EXPECT_EQ(QAV2TUZ_VERSION_NUMBER,
            QAV2TUZ_VERSION_MAJOR * 10000 + QAV2TUZ_VERSION_MINOR * 100 + QAV2TUZ_VERSION_PATCH);
  // The version string is a macro of its own, so it is rebuilt here from the three numbers to
  // catch one being raised without the other.
  const std::string joined = std::to_string(QAV2TUZ_VERSION_MAJOR) + "." + std::to_string(QAV2TUZ_VERSION_MINOR) + "." +
                             std::to_string(QAV2TUZ_VERSION_PATCH);
  EXPECT_EQ(joined, QAV2TUZ_VERSION);
}

TEST(Api, EveryStatusHasWords) {
  std::vector<std::string> seen;
  // Walks the statuses as consecutive integers and takes QAV2TUZ_NOT_FOUND as the last. A status
  // added after it needs this bound moved, and its number taken out of the list of unknown values
  // below, which starts at 6.
  for (int status = QAV2TUZ_OK; status <= QAV2TUZ_NOT_FOUND; ++status) {
    const char *words = qav2tuz_status_string(static_cast<qav2tuz_status>(status));
    ASSERT_NE(words, nullptr);
    EXPECT_STRNE(words, "unknown status") << status;
    seen.emplace_back(words);
  }
  EXPECT_STREQ(qav2tuz_status_string(QAV2TUZ_NO_MEMORY), "out of memory");
  // Any other int, as a C program may pass it; under the sanitizers too.
  for (const int other : {6, 7, 8, -1, INT_MAX, INT_MIN}) {
    EXPECT_STREQ(status_string_from_c(other), "unknown status") << other;
    EXPECT_STREQ(qav2tuz_status_string(static_cast<qav2tuz_status>(other)), "unknown status") << other;
    // The numbers just past the last status can be numbers of real diagnostic codes, so these
    // three are moved up by 100 before they are asked for as codes: 6 becomes 106. The negative
    // and extreme values name neither a status nor a code and are passed as they are.
    EXPECT_EQ(code_info_from_c(other == 6 || other == 7 || other == 8 ? other + 100 : other), nullptr) << other;
  }
  // Zero is no code, so a zeroed qav2tuz_diagnostic does not look like a real one. The next check
  // asks for the number just after the last code, where an off-by-one in the range check would
  // show.
  EXPECT_EQ(code_info_from_c(0), nullptr);
  EXPECT_EQ(code_info_from_c(QAV2TUZ_CODE_READ_ERROR + 1), nullptr);
}

// Every call with a null handle, or with an argument it cannot take, answers and changes nothing.
TEST(Api, NullPointersAndInvalidArguments) {
  EXPECT_EQ(qav2tuz_set_script_fn(nullptr, nullptr, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_set_diagnostic_fn(nullptr, nullptr, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_memory(nullptr, "a.qav", "x", 1), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_file(nullptr, "a.qav", nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_reader(nullptr, "a.qav", readNothing, nullptr), QAV2TUZ_INVALID);
  // The 99 is a marker: finding 0 afterwards proves that the call wrote the length even though it
  // had no script to give, so a caller that ignores the null pointer still sees an empty length.
  std::size_t length = 99;
  EXPECT_EQ(qav2tuz_get_script(nullptr, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(qav2tuz_get_script(nullptr, nullptr), nullptr);
  EXPECT_EQ(qav2tuz_get_diagnostic_count(nullptr), 0u);
  EXPECT_EQ(qav2tuz_get_diagnostic(nullptr, 0), nullptr);
  EXPECT_EQ(qav2tuz_get_line_count(nullptr), 0);
  EXPECT_EQ(qav2tuz_get_stop_reason(nullptr), QAV2TUZ_STOP_NONE);
  EXPECT_EQ(qav2tuz_get_function_table(nullptr), QAV2TUZ_TABLE_VT);
  EXPECT_EQ(qav2tuz_get_script_line(nullptr, 0), nullptr);
  // No Ctrl-Z is reported as -1 and not 0, because 0 is a possible offset: a source may begin with
  // the byte.
  EXPECT_EQ(qav2tuz_get_ctrl_z_offset(nullptr), -1);
  EXPECT_EQ(qav2tuz_get_text_after_ctrl_z(nullptr), 0);
  EXPECT_EQ(qav2tuz_set_script_line_fn(nullptr, nullptr, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_fd(nullptr, 0, "a.qav"), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_format_diagnostic(nullptr, nullptr, 0), 0u);
  qav2tuz_free(nullptr);

  Handle handle = newHandle();
  qav2tuz_translation *t = handle.get();
  // Leaves one script line and one diagnostic behind, from 10 + 11 = 21 bytes. These are the
  // results that the refused calls after it must not disturb, which the counts at the end verify.
  ASSERT_EQ(qav2tuz_translate_memory(t, "keep.qav", "F1 = NULL\nFOO = NULL\n", 21), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_translate_memory(t, nullptr, "x", 1), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_memory(t, "a.qav", nullptr, 1), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_file(t, nullptr, "a.qav"), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_reader(t, nullptr, readNothing, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_reader(t, "a.qav", nullptr, nullptr), QAV2TUZ_INVALID);
  // The two arguments are spoiled one at a time: a negative descriptor with a good name, then
  // descriptor 0 with no name. Descriptor 0 is valid in itself, so the refusal there can come just
  // from the missing name.
  EXPECT_EQ(qav2tuz_translate_fd(t, -1, "a.qav"), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_translate_fd(t, 0, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_get_line_count(t), 1) << "a refused call leaves the last run's results";
  EXPECT_EQ(qav2tuz_get_diagnostic_count(t), 1u);
  // Index 1 is the first one past the single diagnostic. The largest size_t follows because a
  // bounds check written as index + 1 would wrap to 0 and let it through.
  EXPECT_EQ(qav2tuz_get_diagnostic(t, 1), nullptr);
  EXPECT_EQ(qav2tuz_get_diagnostic(t, static_cast<std::size_t>(-1)), nullptr);
}

// No bytes at all, from memory (a null pointer too), a file or a reader: done, nothing handed out.
TEST(Api, EmptySources) {
  Handle handle = newHandle();
  qav2tuz_translation *t = handle.get();
  const std::string path = testing::TempDir() + "empty.qav";
  // The temporary stream creates the file and closes it at the end of this statement, so an empty
  // file is in place before the translations below open it.
  std::ofstream(path, std::ios::binary).flush();
  // The elements of a braced list are evaluated from left to right, so the four runs happen in
  // this order on one handle. The getters afterwards therefore describe the last one, the read
  // function's.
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
  // The table stays what the source made it even when the run stops: "TERM = HP" followed by a
  // statement without a function still ends with the HP table.
  qav2tuz_table table;
  // Counts script lines and not source lines. A comment line yields a script line and counts, a
  // skipped line does not: "; c" followed by "F1 HELP" gives 1, the comment, since the stopped
  // statement writes nothing.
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
  // One handle takes all the cases in turn, so a table, a stop reason or a count carried over from
  // the case before would show up as a failure in the next. The case that ends with HP in force is
  // followed by one that must end with VT, for instance.
  for (const OutcomeCase &c : outcomeCases) {
    EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "o.qav", c.source.data(), c.source.size()), c.status) << c.what;
    EXPECT_EQ(qav2tuz_get_stop_reason(handle.get()), c.reason) << c.what;
    EXPECT_EQ(qav2tuz_get_function_table(handle.get()), c.table) << c.what;
    EXPECT_EQ(qav2tuz_get_line_count(handle.get()), c.lines) << c.what;
    const std::size_t count = qav2tuz_get_diagnostic_count(handle.get());
    if (c.status == QAV2TUZ_STOPPED) {
      // Fatal, because the next line indexes with count - 1, which would wrap to the largest
      // size_t if the count were 0. The error that stops a translation is its last diagnostic.
      ASSERT_GT(count, 0u) << c.what;
      EXPECT_EQ(qav2tuz_get_diagnostic(handle.get(), count - 1)->severity, QAV2TUZ_ERROR) << c.what;
    }
  }
}

// Collected results are the same records that output functions receive, and a second run on the
// same handle starts afresh.
TEST(Api, CollectedResultsMatchTheOutputFunctions) {
  // Three of the five lines give a diagnostic: the converted shift word, the unknown key and the
  // statement without a function, which stops the run. The NUL byte is added as a string of its
  // own because a literal joined to a std::string ends at its first NUL.
  const std::string source =
      "TERM = HP\nlshift F1 = F1\nFOO = NULL\nF2 = \"a" + std::string(1, '\0') + "b\" NULL\nF3 =\n";
  const ApiRun expected = apiTranslate("c.qav", source);
  ASSERT_EQ(expected.status, QAV2TUZ_STOPPED);
  ASSERT_EQ(expected.diagnostics.size(), 3u);

  Handle handle = newHandle();
  // The second pass repeats the same source on the same handle: results that were appended to the
  // old ones instead of replacing them would come out doubled and fail the count and the script
  // comparison.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "c.qav", source.data(), source.size()), QAV2TUZ_STOPPED);
    EXPECT_EQ(collectedScript(handle.get()), expected.script);
    std::size_t length = 0;
    // Checks the byte just past the reported length: the collected script is followed by a NUL, so
    // a C caller may treat it as a string when it holds no NUL of its own.
    EXPECT_EQ(qav2tuz_get_script(handle.get(), &length)[length], '\0');
    ASSERT_EQ(qav2tuz_get_diagnostic_count(handle.get()), expected.diagnostics.size());
    std::string messages;
    for (std::size_t i = 0; i < expected.diagnostics.size(); ++i) {
      const qav2tuz_diagnostic *d = qav2tuz_get_diagnostic(handle.get(), i);
      const qav2tuz_diagnostic &e = expected.diagnostics[i];
      // Compared by length, while the next check reads one byte past it for the terminating NUL.
      // Together they show that both ways of reading a message, counted and as a C string, work.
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
  // The source before this one put the HP table in force and left three diagnostics, so a clean
  // one-line run shows that table, diagnostics and script have all been put back.
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "next.qav", "F1 = NULL\n", 10), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 0u);
  EXPECT_EQ(qav2tuz_get_function_table(handle.get()), QAV2TUZ_TABLE_VT);
  EXPECT_EQ(collectedScript(handle.get()), "KEYMAP F1                TO Nothing          \n");
}

// An output function that refuses a record ends the run there: nothing more is handed out.
struct Refuser {
  // Counted from 1 to match `calls`, which is raised before the comparison: with refuseAt 2 the
  // first record is accepted and the second is refused.
  int refuseAt;  // the record number, from 1, that is refused
  int calls = 0; // records seen
  std::string seen;
};

// Keeps the record before deciding, so `seen` includes the refused one. Just the call whose number
// equals refuseAt answers nonzero; a call after the refusal would be accepted and counted, and it
// is that surplus in `calls` which the test looks for.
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
  // One output function is set per round and the other kind of record is collected by the handle.
  // That lets the test see both sides of a refusal: what the function received and what had been
  // collected by then.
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
      // Good and bad lines alternate, which fixes the numbers. Refusing the second script line
      // means F1 was accepted and F2 was not, so 1 line counts. Refusing the second diagnostic,
      // BAR's, comes after F1 and F2 were written, so 2 count.
      EXPECT_EQ(qav2tuz_get_line_count(handle.get()), script ? at - 1 : at)
          << "a refused line does not count; the lines before it do";
      const std::string firstLine = "KEYMAP F1                TO Nothing          \n";
      if (script) {
        EXPECT_EQ(refuser.seen, at == 1 ? firstLine : firstLine + "KEYMAP F2                TO Nothing          \n");
        // Refusing the first script line ends the run before FOO is reached, so no diagnostic
        // exists yet; refusing the second comes after FOO's warning was made.
        EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), at == 1 ? 0u : 1u) << "those before it are collected";
      } else {
        EXPECT_EQ(collectedScript(handle.get()),
                  at == 1 ? firstLine : firstLine + "KEYMAP F2                TO Nothing          \n");
      }
    }
  }
}

// From inside a run, every call into the same handle that would change it is refused, and every
// getter answers as for a handle that has translated nothing, whichever of its functions calls.
struct Reentry {
  // Borrowed: the test's own Handle owns it and outlives the run. It is the handle that is running
  // while look() is called, which is what makes the calls below re-entrant.
  qav2tuz_translation *handle;
  std::string_view source; // what the read function hands out
  std::vector<std::string> wrong;
  int calls = 0;

  void look() {
    ++calls;
    qav2tuz_translation *t = handle;
    // Notes the name of a call that gave the wrong answer instead of failing on the spot. The test
    // compares the list with an empty one after the run, so one failure message names all the
    // offending calls.
    const auto expect = [this](bool holds, const char *what) {
      if (!holds)
        wrong.emplace_back(what);
    };
    // The arguments of the translate calls are ones that an idle handle would accept in form, so
    // the refusal has to come from the run in progress and not from a bad argument.
    expect(qav2tuz_translate_memory(t, "inner.qav", "F1 = NULL\n", 10) == QAV2TUZ_INVALID, "translate_memory");
    expect(qav2tuz_translate_file(t, "inner.qav", nullptr) == QAV2TUZ_INVALID, "translate_file");
    expect(qav2tuz_translate_reader(t, "inner.qav", readNothing, nullptr) == QAV2TUZ_INVALID, "translate_reader");
    expect(qav2tuz_translate_fd(t, 0, "inner.qav") == QAV2TUZ_INVALID, "translate_fd");
    expect(qav2tuz_set_script_fn(t, nullptr, nullptr) == QAV2TUZ_INVALID, "set_script_fn");
    expect(qav2tuz_set_script_line_fn(t, nullptr, nullptr) == QAV2TUZ_INVALID, "set_script_line_fn");
    expect(qav2tuz_set_diagnostic_fn(t, nullptr, nullptr) == QAV2TUZ_INVALID, "set_diagnostic_fn");
    std::size_t length = 99;
    const char *script = qav2tuz_get_script(t, &length);
    // A running handle answers an empty string and length 0, whereas a null handle gets a null
    // pointer. The 99 put in `length` shows that the call wrote it.
    expect(script != nullptr && *script == '\0' && length == 0, "get_script");
    expect(qav2tuz_get_diagnostic_count(t) == 0, "get_diagnostic_count");
    expect(qav2tuz_get_diagnostic(t, 0) == nullptr, "get_diagnostic");
    expect(qav2tuz_get_script_line(t, 0) == nullptr, "get_script_line");
    expect(qav2tuz_get_line_count(t) == 0, "get_line_count");
    expect(qav2tuz_get_stop_reason(t) == QAV2TUZ_STOP_NONE, "get_stop_reason");
    expect(qav2tuz_get_function_table(t) == QAV2TUZ_TABLE_VT, "get_function_table");
    expect(qav2tuz_get_ctrl_z_offset(t) == -1, "get_ctrl_z_offset");
    expect(qav2tuz_get_text_after_ctrl_z(t) == 0, "get_text_after_ctrl_z");
  }
};

int reenterScript(void *user, const char *, std::size_t) {
  static_cast<Reentry *>(user)->look();
  return 0;
}

int reenterDiagnostic(void *user, const qav2tuz_diagnostic *) {
  static_cast<Reentry *>(user)->look();
  return 0;
}

// Makes the re-entrant calls before it copies anything, then hands out as much as fits the buffer.
// Once the source is used up the count is 0, which ends it, so look() also runs during that final
// read.
int reenterRead(void *user, void *buffer, std::size_t size, std::size_t *count) {
  auto *r = static_cast<Reentry *>(user);
  r->look();
  *count = std::min(size, r->source.size());
  std::memcpy(buffer, r->source.data(), *count);
  r->source.remove_prefix(*count);
  return 0;
}

// The run before leaves the HP table, script lines, a diagnostic and a stop reason on the handle,
// so a getter that looked at old results from inside the new run would give a visibly wrong
// answer. The outer source ends in a Ctrl-Z at offset 8 + 10 = 18, checked afterwards.
TEST(Api, CallsFromInsideARunAreRefusedAndGettersSeeNoResults) {
  const std::string source = "FOO = X\nF1 = NULL\n\x1a";
  const std::string lastRun = "TERM = HP\nF1 = F1\nF2 HELP\n\x1a"; // results of every kind to hide
  for (const char *from : {"script", "diagnostic", "read"}) {
    Handle handle = newHandle();
    ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "last.qav", lastRun.data(), lastRun.size()), QAV2TUZ_STOPPED);
    Reentry reentry{handle.get(), source, {}};
    if (std::string(from) == "script")
      qav2tuz_set_script_fn(handle.get(), reenterScript, &reentry);
    else if (std::string(from) == "diagnostic")
      qav2tuz_set_diagnostic_fn(handle.get(), reenterDiagnostic, &reentry);
    const qav2tuz_status status =
        std::string(from) == "read" ? qav2tuz_translate_reader(handle.get(), "outer.qav", reenterRead, &reentry)
                                    : qav2tuz_translate_memory(handle.get(), "outer.qav", source.data(), source.size());
    EXPECT_EQ(status, QAV2TUZ_OK) << from;
    // Without this check a callback that was never called would leave `wrong` empty and the test
    // would pass without having tried anything.
    EXPECT_GT(reentry.calls, 0) << from;
    EXPECT_EQ(reentry.wrong, std::vector<std::string>()) << "called from the " << from << " function";
    // One line: the line with FOO is skipped and F1's is written. A count of 0 would mean that a
    // refused inner call had ended or reset the outer run.
    EXPECT_EQ(qav2tuz_get_line_count(handle.get()), 1) << from << ": the run went on";
    EXPECT_EQ(qav2tuz_get_ctrl_z_offset(handle.get()), 18) << from;
  }
}

// A run that cannot start leaves no outcome of the run before it.
TEST(Api, ARunThatCannotStartResetsTheOutcome) {
  // Gives the handle something of each kind to lose: two script lines, a warning, a stop with its
  // reason and the HP table.
  const std::string stopped = "TERM = HP\nF1 = F1\nFOO = NULL\nF2 HELP\n\x1a";
  Handle handle = newHandle();
  qav2tuz_translation *t = handle.get();
  ASSERT_EQ(qav2tuz_translate_memory(t, "stopped.qav", stopped.data(), stopped.size()), QAV2TUZ_STOPPED);
  ASSERT_EQ(qav2tuz_get_line_count(t), 2);
  // The arguments are acceptable here and the file is what is missing, so the run counts as begun
  // and the old results go. A call answered with QAV2TUZ_INVALID is different: it leaves them in
  // place.
  EXPECT_EQ(qav2tuz_translate_file(t, "no-such-file.qav", nullptr), QAV2TUZ_NOT_FOUND);
  EXPECT_EQ(collectedScript(t), "");
  EXPECT_EQ(qav2tuz_get_diagnostic_count(t), 0u);
  EXPECT_EQ(qav2tuz_get_script_line(t, 0), nullptr);
  EXPECT_EQ(qav2tuz_get_line_count(t), 0);
  EXPECT_EQ(qav2tuz_get_stop_reason(t), QAV2TUZ_STOP_NONE);
  EXPECT_EQ(qav2tuz_get_function_table(t), QAV2TUZ_TABLE_VT);
  EXPECT_EQ(qav2tuz_get_ctrl_z_offset(t), -1);
}

// The collected results are those of the last run: setting output functions leaves them, and a
// run that hands its records to functions collects none of them.
TEST(Api, CollectedResultsBelongToTheLastRun) {
  const std::string source = "FOO = NULL\nF1 = NULL\n";
  Handle handle = newHandle();
  qav2tuz_translation *t = handle.get();
  ASSERT_EQ(qav2tuz_translate_memory(t, "c.qav", source.data(), source.size()), QAV2TUZ_OK);
  ApiRun sink;
  // The two functions gather their records in `sink`, given as the user pointer. The handle keeps
  // that pointer, so `sink` has to stay alive through the run below.
  qav2tuz_set_script_fn(t, testing_detail::takeScript, &sink);
  qav2tuz_set_diagnostic_fn(t, testing_detail::takeDiagnostic, &sink);
  EXPECT_EQ(collectedScript(t), "KEYMAP F1                TO Nothing          \n") << "no run since";
  EXPECT_EQ(qav2tuz_get_diagnostic_count(t), 1u);
  // The collected script lines are still there after the functions were set. The results are let
  // go at the start of the next run and not when the destination changes.
  ASSERT_NE(qav2tuz_get_script_line(t, 0), nullptr);
  ASSERT_EQ(qav2tuz_translate_memory(t, "c.qav", source.data(), source.size()), QAV2TUZ_OK);
  EXPECT_EQ(sink.script, "KEYMAP F1                TO Nothing          \n");
  EXPECT_EQ(collectedScript(t), "");
  EXPECT_EQ(qav2tuz_get_diagnostic_count(t), 0u);
  EXPECT_EQ(qav2tuz_get_script_line(t, 0), nullptr);
  EXPECT_EQ(qav2tuz_get_line_count(t), 1) << "the lines handed out count";
}

// A reader that hands out the source a few bytes at a time, or fails, or claims too much.
struct Chunks {
  // A view and not a copy: the source string has to outlive the run. It shrinks from the front as
  // the bytes are handed out, and when it is empty the next count is 0, the end of the source.
  std::string_view rest;
  std::size_t step;
  int failAfter = -1; // calls before a failure; -1 never
  bool overclaim = false;
};

// The smallest of the step, the buffer and what is left is copied, so the buffer is never overrun,
// whatever the step. An overclaiming reader also copies just that much and only then reports size
// + 1, a count that no honest read can give.
int readChunks(void *user, void *buffer, std::size_t size, std::size_t *count) {
  auto *c = static_cast<Chunks *>(user);
  if (c->failAfter == 0)
    return 1;
  // Counts down the reads that still succeed: with 3, three reads give data and the fourth answers
  // 1. Starting from -1 the counter moves away from 0, so the failure is not reached.
  --c->failAfter;
  *count = std::min({c->step, size, c->rest.size()});
  std::memcpy(buffer, c->rest.data(), *count);
  c->rest.remove_prefix(*count);
  if (c->overclaim)
    *count = size + 1;
  return 0;
}

// The 400 lines mix 58 with CR LF, where i is a multiple of 7, and 342 with a plain line feed. At
// one byte a read, a carriage return and its line feed arrive in separate reads, as do the two
// ends of a word or a string, and the result must equal the translation made in one piece.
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
    // Two faults in one table: either the fourth read fails, after 300 good bytes, or the very
    // first read claims one byte more than the buffer holds. Both end as a read error, so an
    // impossible count is treated like a failed read instead of being believed.
    Chunks failing{source, 100, overclaim ? -1 : 3, overclaim};
    EXPECT_EQ(qav2tuz_translate_reader(handle.get(), "s.qav", readChunks, &failing), QAV2TUZ_STOPPED);
    EXPECT_EQ(qav2tuz_get_stop_reason(handle.get()), QAV2TUZ_STOP_READ_ERROR);
    const std::size_t count = qav2tuz_get_diagnostic_count(handle.get());
    ASSERT_GT(count, 0u);
    const qav2tuz_diagnostic *last = qav2tuz_get_diagnostic(handle.get(), count - 1);
    EXPECT_STREQ(last->message, "Unable to read source; translation stopped");
    // A read error is about no token, so it has no position; (0, 0) stands for that, lines and
    // columns being counted from 1.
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
  // The comparison is with a std::string, so it compares text and not pointers. With no name given
  // the path itself is carried in the diagnostics; with one given, the file is still opened by its
  // path.
  EXPECT_EQ(qav2tuz_get_diagnostic(handle.get(), 0)->source_name, path) << "the path names the source";
  ASSERT_EQ(qav2tuz_translate_file(handle.get(), path.c_str(), "shown.qav"), QAV2TUZ_OK);
  EXPECT_STREQ(qav2tuz_get_diagnostic(handle.get(), 0)->source_name, "shown.qav");

  EXPECT_EQ(qav2tuz_translate_file(handle.get(), "no-such-file.qav", nullptr), QAV2TUZ_NOT_FOUND);
  EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 0u);
  // On POSIX a directory can be opened for reading although its bytes cannot be read, so opening
  // it without an error is not enough to call it a source.
  EXPECT_EQ(qav2tuz_translate_file(handle.get(), testing::TempDir().c_str(), nullptr), QAV2TUZ_NOT_FOUND)
      << "a directory";
}

// Every byte value, and Ctrl-Z at the end: the source is taken as bytes, whatever they are.
TEST(Api, AnyBytes) {
  std::string source = "; ";
  // Leaves out the line feed and the carriage return, whose place at a line's end would change the
  // lines, and 26, the Ctrl-Z that ends the text. The other 253 values go in, NUL and the bytes
  // above 127 included.
  for (int c = 0; c < 256; ++c)
    if (c != '\n' && c != '\r' && c != 26)
      source.push_back(static_cast<char>(c));
  // Drops the leading "; " so that the same bytes can stand inside a quoted string. The double
  // quote is then removed from them, because it would close the string early.
  std::string quoted = source.substr(2);
  quoted.erase(std::remove(quoted.begin(), quoted.end(), '"'), quoted.end());
  source += "\nF1 = \"" + quoted + "\"\n\x1a";
  const ApiRun run = apiTranslate("b.qav", source);
  EXPECT_EQ(run.status, QAV2TUZ_OK);
  EXPECT_EQ(run.messages, "");
  // The comment is 2 + 253 = 255 bytes, which is where substr(0, 255) stops. Comment and string
  // both come back byte for byte, with the space that the output line puts before its newline.
  EXPECT_EQ(run.script, source.substr(0, 255) + " \nKEYMAP F1                TO \"" + quoted + "\" \n");
}

// The token that each message is about, where its first byte stands: physical line and column.
struct PositionCase {
  // What the case is called in a failure message. The printed line and the position's line are
  // kept apart because they can differ: a line end taken for a token stands on the line before the
  // one printed, and a string closed by its line end makes the printed count fall behind.
  const char *what;
  std::string source;
  std::string message; // the message alone
  std::int64_t line;   // the printed line
  std::int64_t positionLine;
  std::int64_t positionColumn;
  // Zero for a line end and for a case without a position, so a caller that marks the token must
  // be ready for an empty range.
  std::int64_t positionLength; // the bytes of its line that the token covers
};

const PositionCase positionCases[] = {
    {"an unknown key", "\n  F21 = NULL\n", "Key 'F21' not recognized; line skipped", 2, 2, 3, 3},
    {"a line end in the key's place: just past the end of its line", "  alt\nF3 = NULL\n",
     "Key '' not recognized; line skipped", 2, 1, 6, 0},
    {"a CR LF line end begins at its carriage return", "alt\r\nF3 = NULL\r\n", "Key '' not recognized; line skipped", 2,
     1, 4, 0},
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
      // A source with a carriage return of its own is left out of the CR LF round. Converting
      // "\r\n" would give "\r\r\n", whose first carriage return is an ordinary byte of the line
      // and would move the position being tested.
      if (crLf && c.source.find('\r') != std::string::npos)
        continue;
      const std::string what = std::string(c.what) + (crLf ? " (CR LF)" : "");
      const ApiRun run = apiTranslate("p.qav", crLf ? withCrLf(c.source) : c.source);
      // Points into run.diagnostics, so it is valid as long as `run` is. The first diagnostic with
      // the wanted message is taken, since a source may give others before or after it.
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

// The physical line of every diagnostic: its token's where it has one, else the line the reader
// was on when it found it. A string that its line end closed makes both differ from the printed
// line, which counts no such line end.
struct PhysicalCase {
  // Names the case in a failure message. Each case holds the printed line, the token's line and
  // the physical line side by side, and the table is chosen so that these disagree in different
  // ways.
  const char *what;
  std::string source;
  // The source is offered in one piece, so 1 means that the first read gives the data and the
  // second fails. That places the read error where the text given so far ends.
  int failAfter; // reads before the reader fails; -1 never
  qav2tuz_code code;
  std::int64_t line; // the printed line
  std::int64_t positionLine;
  std::int64_t physicalLine;
};

const PhysicalCase physicalCases[] = {
    {"a line too long after a string that ran over its line end", "F1 = \"abc\n\n" + std::string(70000, 'w'), -1,
     QAV2TUZ_CODE_LINE_TOO_LONG, 2, 0, 3},
    {"a line too long after two such strings", "F1 = \"a\n\"b\n\n" + std::string(70000, 'w'), -1,
     QAV2TUZ_CODE_LINE_TOO_LONG, 2, 0, 4},
    {"a string's line end past the length of a line", "F1 = \"" + std::string(65529, 's') + "\nF2 = NULL\n", -1,
     QAV2TUZ_CODE_LINE_TOO_LONG, 1, 0, 1},
    {"a read error at a line's start after such a string", "F1 = \"a\n\nF2 = NULL\n", 1, QAV2TUZ_CODE_READ_ERROR, 3, 0,
     4},
    {"a read error inside a line that a string ran into", "F1 = \"a\nF2", 1, QAV2TUZ_CODE_READ_ERROR, 1, 0, 2},
    {"the end of the source in the key's place after such a string", "F1 = \"a\n\nalt", -1,
     QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, 2, 0, 3},
    {"the end of the source in the function's place after such a string", "F1 = \"a\n\nF2 =", -1,
     QAV2TUZ_CODE_FUNCTION_EXPECTED, 2, 0, 3},
    {"the end of the source in a string: its opening quote", "F1 = \"a\n\"bc", -1, QAV2TUZ_CODE_EOF_IN_STRING, 1, 2, 2},
    {"a warning about a token on a string's next line", "F1 = \"a\nFOO\n", -1, QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, 1,
     2, 2},
    {"a line end taken for a key: its own line, not the printed one after it", "  alt\nF3 = NULL\n", -1,
     QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, 2, 1, 1},
    {"a line too long with nothing before it", std::string(70000, 'w'), -1, QAV2TUZ_CODE_LINE_TOO_LONG, 1, 0, 1},
};

// The diagnostics of a reader's translation, collected or handed to a function, as copies.
std::vector<qav2tuz_diagnostic> diagnosticsOf(const PhysicalCase &c, bool collected) {
  // Lives just until the function returns, and the text that a diagnostic points to does not
  // outlast it. Callers may therefore use the code and the numbers of the copies, but not their
  // message, source name or line text.
  Handle handle = newHandle();
  std::vector<qav2tuz_diagnostic> out;
  if (!collected)
    qav2tuz_set_diagnostic_fn(
        handle.get(),
        [](void *user, const qav2tuz_diagnostic *d) {
          // Copies the struct and not the text behind its pointers, which is enough for the
          // numbers compared here. The lambda captures nothing, since that is what lets it convert
          // to the plain function pointer that the C API takes.
          static_cast<std::vector<qav2tuz_diagnostic> *>(user)->push_back(*d);
          return 0;
        },
        &out);
  Chunks chunks{c.source, c.source.size(), c.failAfter};
  qav2tuz_translate_reader(handle.get(), "p.qav", readChunks, &chunks);
  // When a diagnostic function was set, the handle has collected none and this loop adds nothing,
  // so both ways of receiving them end in the same vector without a case distinction.
  for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(handle.get()); ++i)
    out.push_back(*qav2tuz_get_diagnostic(handle.get(), i));
  return out;
}

// Each source is run both ways because collected diagnostics are stored and handed-out ones are
// not, and the physical line has to come through both. The closing loop covers the ordinary cases:
// with no string running over its line end, a diagnostic without a position has the same physical
// and printed line.
TEST(Api, EveryDiagnosticNamesItsPhysicalLine) {
  for (const PhysicalCase &c : physicalCases) {
    for (const bool collected : {true, false}) {
      const std::string what = std::string(c.what) + (collected ? " (collected)" : " (to a function)");
      const std::vector<qav2tuz_diagnostic> all = diagnosticsOf(c, collected);
      // Looks for the code and not for a place in the list, as a source may give a warning before
      // the diagnostic that the case is about.
      const auto found =
          std::find_if(all.begin(), all.end(), [&](const qav2tuz_diagnostic &d) { return d.code == c.code; });
      ASSERT_NE(found, all.end()) << what;
      EXPECT_EQ(found->line, c.line) << what;
      EXPECT_EQ(found->position_line, c.positionLine) << what;
      EXPECT_EQ(found->physical_line, c.physicalLine) << what;
    }
  }
  // Every other diagnostic with a position names that position's line.
  for (const PositionCase &c : positionCases)
    for (const qav2tuz_diagnostic &d : apiTranslate("p.qav", c.source).diagnostics)
      EXPECT_EQ(d.physical_line, d.position_line > 0 ? d.position_line : d.line) << c.what;
}

// The text of each diagnostic's physical line: its bytes as the source holds them, without its line
// end, whichever way the line ends and wherever the read block ends. Each case is read from memory
// and through a read function that gives 7 bytes at a time, collected and handed to a function.
struct LineTextCase {
  // Names the case in a failure message. The expected texts are in the order of the diagnostics,
  // and a line with several of them appears once for each.
  const char *what;
  std::string source;
  int failAfter;                                              // reads of the read function before it fails; -1 never
  std::vector<std::pair<std::int64_t, std::string>> expected; // each diagnostic's physical line and text
};

const std::string longLine = "lshift F1 = \"" + std::string(300, 's') + "\" FOO"; // past the 64-byte block
// An accepted shift word followed by 70000 letters: the line gives a warning first and the error
// for its length after that. Both must carry the same text, the first 65535 bytes, which is
// "lshift " and 65528 letters.
const std::string tooLong = "lshift " + std::string(70000, 'w');

const LineTextCase lineTextCases[] = {
    {"a warning in the middle of a line that is translated",
     "F1 = NULL\nlshift F2 = NULL ; c\n",
     -1,
     {{2, "lshift F2 = NULL ; c"}}},
    {"two warnings on one line, the second dropping it",
     "lshift rshift F1 = FOO\nF2 = NULL\n",
     -1,
     {{1, "lshift rshift F1 = FOO"}, {1, "lshift rshift F1 = FOO"}, {1, "lshift rshift F1 = FOO"}}},
    {"warnings on a line and on the line that its string ran into",
     "lshift F1 = \"ab\n  FOO\nF2 = NULL\n",
     -1,
     {{1, "lshift F1 = \"ab"}, {2, "  FOO"}}},
    {"a line end taken for a key", "  alt\nF3 = NULL\nFOO\n", -1, {{1, "  alt"}, {3, "FOO"}}},
    {"CR LF line ends", "lshift F1 = NULL\r\nFOO = NULL\r\n", -1, {{1, "lshift F1 = NULL"}, {2, "FOO = NULL"}}},
    {"a lone carriage return is a byte of its line", "alt\rFOO = NULL\r\r\n", -1, {{1, "alt\rFOO = NULL\r"}}},
    {"a NUL byte in the line", std::string("F1 = \"a\0b\" FOO\n", 15), -1, {{1, std::string("F1 = \"a\0b\" FOO", 14)}}},
    {"a Ctrl-Z ends the text, and its last line", "F2 = NULL\nFOO = NULL x\x1a y\nBAR\n", -1, {{2, "FOO = NULL x"}}},
    {"a stop in the middle of a line: the whole line, up to a Ctrl-Z",
     "lshift F1 x y\x1a z",
     -1,
     {{1, "lshift F1 x y"}, {1, "lshift F1 x y"}}},
    {"a stop in the middle of a line that goes on past the block",
     "F1 x " + std::string(200, 'y') + "\nF2\n",
     -1,
     {{1, "F1 x " + std::string(200, 'y')}}},
    {"no line end at the end of the source",
     "F1 = NULL\nlshift FOO = NULL",
     -1,
     {{2, "lshift FOO = NULL"}, {2, "lshift FOO = NULL"}}},
    {"the end of the source in the key's place", "F1 = NULL\nalt", -1, {{2, "alt"}}},
    {"a read error in the middle of a line",
     "F1 = NULL\nlshift F2 = NU",
     1,
     {{2, "lshift F2 = NU"}, {2, "lshift F2 = NU"}}},
    {"a line too long: its text ends where it became too long",
     tooLong + "\n",
     -1,
     {{1, tooLong.substr(0, 65535)}, {1, tooLong.substr(0, 65535)}}},
    {"a line much longer than the small read block",
     "F1 = NULL\n" + longLine + "\r\nF2 = NULL\n",
     -1,
     {{2, longLine}, {2, longLine}}},
};

// Each diagnostic's physical line and text, taken during the call or from the handle afterwards.
std::vector<std::pair<std::int64_t, std::string>> lineTextsOf(const LineTextCase &c, bool reader, bool collected) {
  using Texts = std::vector<std::pair<std::int64_t, std::string>>;
  Texts texts;
  // For the collected diagnostics, read after the run. It copies the bytes into a string, since
  // the texts have to outlive the handle, which is freed when the function returns.
  const auto take = [](Texts &into, const qav2tuz_diagnostic &d) {
    EXPECT_NE(d.line_text, nullptr);
    into.emplace_back(d.physical_line, std::string(d.line_text, d.line_text_length));
  };
  Handle handle = newHandle();
  if (!collected)
    qav2tuz_set_diagnostic_fn(
        handle.get(),
        [](void *user, const qav2tuz_diagnostic *d) {
          // Does the same as `take` but during the run. It has to be a lambda without captures to
          // pass as a C function pointer, so the destination comes in through `user`.
          auto *into = static_cast<Texts *>(user);
          EXPECT_NE(d->line_text, nullptr);
          into->emplace_back(d->physical_line, std::string(d->line_text, d->line_text_length));
          return 0;
        },
        &texts);
  // Seven bytes a read put the borders between reads in the middle of words and between a carriage
  // return and its line feed. A line's text must then be pieced together correctly from several
  // reads.
  Chunks chunks{c.source, reader ? 7 : c.source.size(), c.failAfter};
  // A case with a read error goes through the read function in either mode, because a source in
  // memory has no read that could fail.
  if (reader || c.failAfter >= 0)
    qav2tuz_translate_reader(handle.get(), "t.qav", readChunks, &chunks);
  else
    qav2tuz_translate_memory(handle.get(), "t.qav", c.source.data(), c.source.size());
  for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(handle.get()); ++i)
    take(texts, *qav2tuz_get_diagnostic(handle.get(), i));
  return texts;
}

TEST(Api, EveryDiagnosticCarriesTheTextOfItsLine) {
  for (const LineTextCase &c : lineTextCases) {
    for (const bool reader : {false, true}) {
      // At 7 bytes a read, a failure after the first read would come on the first line, before the
      // text that the expected values describe.
      if (reader && c.failAfter >= 0)
        continue; // a read error's place is the whole source read at once
      for (const bool collected : {true, false}) {
        const std::string what = std::string(c.what) + (reader ? ", read 7 bytes at a time" : ", from memory") +
                                 (collected ? ", collected" : ", to a function");
        EXPECT_EQ(lineTextsOf(c, reader, collected), c.expected) << what;
      }
    }
  }
}

// Holding a diagnostic back until its line ends changes nothing that a translation reports: a stop
// whose line the translation reads on to the end of for its text leaves a Ctrl-Z there unread, as
// a stop always did.
TEST(Api, ReadingOnForALineTextChangesNoOutcome) {
  // The run stops at "x", where an equals sign should be. To give the whole line as text the
  // reader goes on and meets the Ctrl-Z, but the offset must still be -1: the reported end of text
  // belongs to the translation, which ended before it.
  Handle handle = newHandle();
  const std::string source = "F1 = NULL\nF2 x y\x1a z\n";
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "z.qav", source.data(), source.size()), QAV2TUZ_STOPPED);
  EXPECT_EQ(qav2tuz_get_ctrl_z_offset(handle.get()), -1);
  EXPECT_EQ(qav2tuz_get_text_after_ctrl_z(handle.get()), 0);
  EXPECT_EQ(qav2tuz_get_stop_reason(handle.get()), QAV2TUZ_STOP_EQUALS_EXPECTED);
  EXPECT_EQ(qav2tuz_get_line_count(handle.get()), 1);
}

// Script lines and diagnostics come in the order in which they were made, whichever script
// function takes them: the golden examples give each script line and each warning line, and a
// warning about a line comes after the script lines of the lines before it and before that line's.
struct Event {
  // True for a diagnostic, false for a script line. Both kinds go into one vector as they arrive,
  // so their order relative to each other is kept, which two separate lists would lose.
  bool diagnostic;
  std::string text;  // the script line, or the diagnostic's console line
  std::int64_t line; // a diagnostic's physical line, or a script line's last source line
  bool operator==(const Event &o) const { return diagnostic == o.diagnostic && text == o.text && line == o.line; }
};

std::vector<Event> eventsOf(const std::string &source, bool scriptLines) {
  std::vector<Event> events;
  Handle handle = newHandle();
  if (scriptLines)
    qav2tuz_set_script_line_fn(
        handle.get(),
        [](void *user, const qav2tuz_script_line *l) {
          // Uses the last source line and not the first. A statement that a string carried onto a
          // second line is finished there, so a warning found on that second line still sorts
          // before the script line.
          static_cast<std::vector<Event> *>(user)->push_back({false, {l->record, l->length}, l->last_source_line});
          return 0;
        },
        &events);
  else
    qav2tuz_set_script_fn(
        handle.get(),
        [](void *user, const char *record, std::size_t length) {
          // The plain script function is not told any source line, so 0 is stored. The comparison
          // between the two kinds of function therefore leaves `line` out.
          static_cast<std::vector<Event> *>(user)->push_back({false, {record, length}, 0});
          return 0;
        },
        &events);
  qav2tuz_set_diagnostic_fn(
      handle.get(),
      [](void *user, const qav2tuz_diagnostic *d) {
        static_cast<std::vector<Event> *>(user)->push_back({true, diagnosticLine(*d), d->physical_line});
        return 0;
      },
      &events);
  // Both example maps must translate to their end; `source` and `events` are used by the callbacks
  // while this call runs.
  EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "e.qav", source.data(), source.size()), QAV2TUZ_OK);
  return events;
}

TEST(Api, ScriptLinesAndDiagnosticsKeepTheirOrder) {
  for (const char *name : {"vt220", "hp700"}) {
    const std::string base = std::string(QAV2TUZ_EXAMPLES) + "/" + name;
    const std::string source = readFile(base + ".qav");
    const std::vector<Event> withLines = eventsOf(source, true);
    std::vector<Event> plain = eventsOf(source, false);
    ASSERT_EQ(plain.size(), withLines.size()) << name;
    std::string script, messages;
    // Compares the two runs record by record and at the same time splits one of them into its
    // script and its messages, to be held against the golden files.
    for (std::size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(plain[i].diagnostic, withLines[i].diagnostic) << name << " record " << i;
      EXPECT_EQ(plain[i].text, withLines[i].text) << name << " record " << i;
      (withLines[i].diagnostic ? messages : script) += withLines[i].text;
    }
    EXPECT_EQ(script, readFile(base + ".tuz")) << name;
    // The golden messages name the file they were made from, while the run here is called e.qav.
    // The loop replaces the name and its extension, 5 + 4 = 9 characters for vt220.qav, and leaves
    // the parenthesis that follows.
    std::string golden = readFile(base + ".msg");
    for (std::size_t at = 0; (at = golden.find(std::string(name) + ".qav(", at)) != std::string::npos;)
      golden.replace(at, std::strlen(name) + 4, "e.qav");
    EXPECT_EQ(messages, golden) << name;
    // A map without a warning would satisfy the ordering check below whatever the order, so this
    // makes sure there is something to place.
    ASSERT_NE(messages.find("warning"), std::string::npos) << name << " has warnings to place";
    // Sorts a copy by line, with a diagnostic before the script line of the same line. The sort is
    // stable, so records with equal keys stay as they were; if the sorted copy equals the
    // original, the records already came in the required order.
    std::vector<Event> ordered = withLines;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Event &a, const Event &b) {
      return a.line != b.line ? a.line < b.line : a.diagnostic > b.diagnostic;
    });
    EXPECT_TRUE(ordered == withLines) << name << ": a warning comes after the lines before its own, before its own";
  }
}

// A diagnostic function that refuses a diagnostic that waited for its line: nothing more comes,
// the script line of that line included, and the lines before it stay counted.
TEST(Api, ARefusedDiagnosticThatWaitedEndsTheTranslation) {
  const std::string source = "F1 = NULL\nlshift F2 = NULL\nF3 = NULL\n";
  // Runs once with the script collected and once with it handed to a function, since what was held
  // back must be dropped in both.
  for (const bool collectScript : {true, false}) {
    Handle handle = newHandle();
    Refuser refuser{1, 0, {}};
    std::string script;
    if (!collectScript)
      qav2tuz_set_script_fn(
          handle.get(),
          [](void *user, const char *record, std::size_t length) {
            static_cast<std::string *>(user)->append(record, length);
            return 0;
          },
          &script);
    qav2tuz_set_diagnostic_fn(handle.get(), refuseDiagnostic, &refuser);
    EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "w.qav", source.data(), source.size()), QAV2TUZ_WRITE_REFUSED);
    EXPECT_EQ(refuser.calls, 1);
    // The refused warning is in `seen` because the function keeps the text before it refuses.
    // Nothing about the third line follows.
    EXPECT_EQ(refuser.seen, "w.qav(2) : warning: Shift state 'lshift' converted to 'Shift+'\n");
    EXPECT_EQ(collectScript ? collectedScript(handle.get()) : script,
              "KEYMAP F1                TO Nothing          \n");
    EXPECT_EQ(qav2tuz_get_line_count(handle.get()), 1);
  }
}

// Pointers that the handle handed out may go back into it as the next run's arguments: the file
// opened is the path given and the name carried is the name given, whatever they point into.
TEST(Api, PointersOfTheHandleGoBackIn) {
  const std::string path = testing::TempDir() + "own-pointers.qav";
  std::ofstream(path, std::ios::binary) << "FOO = NULL\nF1 = NULL\n";
  const std::string fileScript = "KEYMAP F1                TO Nothing          \n";
  const std::string longName(300, 'n'); // longer than anything the handle held, so its copy must grow

  Handle handle = newHandle();
  qav2tuz_translation *t = handle.get();
  // With no name given, the source name kept in the handle is the path itself. The next call
  // passes that very pointer back as the path, with a name too long for the old storage, so the
  // path must be used or copied before the name is replaced.
  ASSERT_EQ(qav2tuz_translate_file(t, path.c_str(), nullptr), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_get_diagnostic_count(t), 1u);
  // The path is the last run's source name.
  ASSERT_EQ(qav2tuz_translate_file(t, qav2tuz_get_diagnostic(t, 0)->source_name, longName.c_str()), QAV2TUZ_OK);
  EXPECT_EQ(collectedScript(t), fileScript);
  ASSERT_EQ(qav2tuz_get_diagnostic_count(t), 1u);
  EXPECT_EQ(qav2tuz_get_diagnostic(t, 0)->source_name, longName);
  // The name is the last run's message, and then its source name again.
  const std::string message = qav2tuz_get_diagnostic(t, 0)->message;
  // Here the name is the message of the run that is about to be thrown away. Clearing the old
  // results before copying the name would leave it pointing at lost or overwritten text.
  ASSERT_EQ(qav2tuz_translate_file(t, path.c_str(), qav2tuz_get_diagnostic(t, 0)->message), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_get_diagnostic(t, 0)->source_name, message);
  ASSERT_EQ(qav2tuz_translate_file(t, path.c_str(), qav2tuz_get_diagnostic(t, 0)->source_name), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_get_diagnostic(t, 0)->source_name, message);

  // The bytes are the last run's script, or a message: translated as a copy of them would be.
  const std::string map = "; " + std::string(200, 'c') + "\nFOO = NULL\n";
  ASSERT_EQ(qav2tuz_translate_memory(t, "map.qav", map.data(), map.size()), QAV2TUZ_OK);
  // The first round translates the script that came from the map, the second the script that came
  // from the first round. In both, the source bytes lie in the handle's own collected script,
  // which the run replaces while it is reading them.
  for (int round = 0; round < 2; ++round) {
    std::size_t length = 0;
    const char *script = qav2tuz_get_script(t, &length);
    // Taken before the run, because `script` must be considered gone after it. The same bytes,
    // translated through an independent call, give the expected result.
    const std::string copy(script, length);
    const ApiRun expected = apiTranslate("script.qav", copy);
    ASSERT_EQ(qav2tuz_translate_memory(t, "script.qav", script, length), expected.status);
    EXPECT_EQ(collectedScript(t), expected.script) << round;
    EXPECT_EQ(collectedRun(t, expected.status).messages, expected.messages) << round;
  }
  ASSERT_EQ(qav2tuz_translate_memory(t, "map.qav", map.data(), map.size()), QAV2TUZ_OK);
  // Belongs to the handle and is no longer valid once the next run starts, so the words are copied
  // first. That run then gets the same message as its name and as its source.
  const qav2tuz_diagnostic *d = qav2tuz_get_diagnostic(t, 0);
  const std::string words(d->message, d->message_length);
  ASSERT_EQ(qav2tuz_translate_memory(t, d->message, d->message, d->message_length), QAV2TUZ_OK);
  EXPECT_EQ(collectedRun(t, QAV2TUZ_OK).messages, apiTranslate(words, words).messages);
}

// qav2tuz_free from inside one of the handle's own functions: nothing more is handed out, and the
// handle goes when the run returns.
struct SelfFree {
  // A raw pointer on purpose: the callback is what frees the handle, and an owning pointer in the
  // test would free it a second time.
  qav2tuz_translation *handle;
  int freeAt;    // the call, from 1, that frees the handle
  int calls = 0; // calls of the function that frees
  int after = 0; // records handed out after the free
  std::string_view source;

  // Frees on the call whose number is freeAt; any later call of the same function raises `after`,
  // which has to stay 0. Exactly one of the calls can free, so the handle is not freed twice from
  // here.
  void call() {
    if (++calls == freeAt)
      qav2tuz_free(handle);
    else if (calls > freeAt)
      ++after;
  }
};

int freeInScript(void *user, const char *, std::size_t) {
  static_cast<SelfFree *>(user)->call();
  return 0;
}

int freeInDiagnostic(void *user, const qav2tuz_diagnostic *) {
  static_cast<SelfFree *>(user)->call();
  return 0;
}

// For the round in which the read function does the freeing. It watches the other side, the
// script: a line handed out once the handle has been freed is counted in `after`.
int countAfterFree(void *user, const char *, std::size_t) {
  auto *f = static_cast<SelfFree *>(user);
  f->after += f->calls >= f->freeAt ? 1 : 0;
  return 0;
}

// Goes on after the free and hands out its bytes as usual, which touches just the test's own
// string and the buffer it was given. At 4 bytes a read, the first two reads give "F1 =" and "
// NUL", so both frees come before the first line is complete.
int freeInRead(void *user, void *buffer, std::size_t size, std::size_t *count) {
  auto *f = static_cast<SelfFree *>(user);
  f->call();
  *count = std::min({size, f->source.size(), std::size_t{4}});
  std::memcpy(buffer, f->source.data(), *count);
  f->source.remove_prefix(*count);
  return 0;
}

TEST(Api, FreeFromInsideItsOwnFunction) {
  const std::string source = "F1 = NULL\nFOO = NULL\nF2 = NULL\nBAR = NULL\nF3 = NULL\n";
  for (const char *from : {"script", "diagnostic", "read"}) {
    for (const int at : {1, 2}) {
      // The test never frees the handle itself: the call inside the callback asks for it, and the
      // run that is still using the handle carries it out on its way back. A leak or a double free
      // would be for a memory checker to see.
      SelfFree f{qav2tuz_new(), at, 0, 0, source};
      qav2tuz_status status;
      if (std::string(from) == "read") {
        qav2tuz_set_script_fn(f.handle, countAfterFree, &f);
        status = qav2tuz_translate_reader(f.handle, "free.qav", freeInRead, &f);
      } else {
        if (std::string(from) == "script")
          qav2tuz_set_script_fn(f.handle, freeInScript, &f);
        else
          qav2tuz_set_diagnostic_fn(f.handle, freeInDiagnostic, &f);
        status = qav2tuz_translate_memory(f.handle, "free.qav", source.data(), source.size());
      }
      // Freeing from inside is reported like a refused record, whichever function did it. The
      // status is all that the caller may still use; the handle is gone.
      EXPECT_EQ(status, QAV2TUZ_WRITE_REFUSED) << from << " " << at;
      EXPECT_EQ(f.after, 0) << from << " " << at << ": nothing handed out after the free";
    }
  }
}

// An exception of a caller's function goes on to the caller; the handle is ready for the next run.
struct Thrower {
  // Counted from 1. The test uses 2, so something has already been accepted when the exception is
  // thrown and the run is interrupted in the middle.
  int throwAt;
  int calls = 0;
  std::string_view source;
  void call() {
    if (++calls == throwAt)
      throw std::runtime_error("from a caller's function");
  }
};

int throwInScript(void *user, const char *, std::size_t) {
  static_cast<Thrower *>(user)->call();
  return 0;
}

int throwInDiagnostic(void *user, const qav2tuz_diagnostic *) {
  static_cast<Thrower *>(user)->call();
  return 0;
}

// Throws before it touches the buffer or the count. Otherwise it gives 8 bytes a read, so the
// second read, the one that throws, comes inside the first line.
int throwInRead(void *user, void *buffer, std::size_t size, std::size_t *count) {
  auto *t = static_cast<Thrower *>(user);
  t->call();
  *count = std::min({size, t->source.size(), std::size_t{8}});
  std::memcpy(buffer, t->source.data(), *count);
  t->source.remove_prefix(*count);
  return 0;
}

// The expected results come from an ordinary run before anything throws. After the exception, the
// same handle has to give exactly those, which shows that it no longer counts as running and that
// nothing of the broken run is left.
TEST(Api, ExceptionsOfCallersFunctionsPassThrough) {
  const std::string source = "F1 = NULL\nFOO = NULL\nF2 = NULL\nBAR = NULL\nF3 = NULL\n";
  const ApiRun expected = apiTranslate("e.qav", source);
  for (const char *from : {"script", "diagnostic", "read"}) {
    Handle handle = newHandle();
    Thrower thrower{2, 0, source};
    const std::string kind = from;
    if (kind == "script")
      qav2tuz_set_script_fn(handle.get(), throwInScript, &thrower);
    else if (kind == "diagnostic")
      qav2tuz_set_diagnostic_fn(handle.get(), throwInDiagnostic, &thrower);
    bool caught = false;
    try {
      if (kind == "read")
        qav2tuz_translate_reader(handle.get(), "e.qav", throwInRead, &thrower);
      else
        qav2tuz_translate_memory(handle.get(), "e.qav", source.data(), source.size());
    } catch (const std::runtime_error &error) {
      // Compares the text as well as the type, so an exception of the library's own would not be
      // taken for the caller's.
      caught = std::string(error.what()) == "from a caller's function";
    }
    EXPECT_TRUE(caught) << from;
    // F1's line is accepted, FOO's warning is collected, and F2's line is the second call, which
    // throws. What was collected up to there can be read afterwards.
    if (kind == "script") { // collected before the throw: the warning about line 2
      EXPECT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 1u);
    }
    // The functions stay set on the handle after the exception, with a pointer to the thrower.
    // Setting them to null puts the handle back to collecting, so the next run does not throw
    // again.
    qav2tuz_set_script_fn(handle.get(), nullptr, nullptr);
    qav2tuz_set_diagnostic_fn(handle.get(), nullptr, nullptr);
    ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "e.qav", source.data(), source.size()), QAV2TUZ_OK) << from;
    const ApiRun again = collectedRun(handle.get(), QAV2TUZ_OK);
    EXPECT_EQ(again.script, expected.script) << from;
    EXPECT_EQ(again.messages, expected.messages) << from;
  }
  // Memory running out in a caller's function is memory running out.
  Handle handle = newHandle();
  // Unlike other exceptions, std::bad_alloc does not reach the caller but comes back as a status.
  // The return type is written out because a lambda that does nothing but throw would be deduced
  // to return void and would not convert to the function pointer.
  qav2tuz_set_script_fn(
      handle.get(), [](void *, const char *, std::size_t) -> int { throw std::bad_alloc(); }, nullptr);
  EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "e.qav", source.data(), source.size()), QAV2TUZ_NO_MEMORY);
}

// Every message has its code, and quotes its subject: the word of the source, as written.
struct CodeCase {
  std::string source;
  qav2tuz_code code;
  // The word as the source spells it, so "LShift" keeps its capitals. It is empty for a message
  // without a word to quote, and also where the message quotes an empty key, as for "alt = NULL".
  std::string subject;
};

// The last case sets a trap: the string holds a NUL and an apostrophe, and the unknown function is
// FOO', with an apostrophe of its own. The subject has to be exactly that word, so finding it by
// looking for the closing quote in the message would cut it short.
const CodeCase codeCases[] = {
    {"LShift F1 = NULL\n", QAV2TUZ_CODE_SHIFT_CONVERTED, "LShift"},
    {"Ignore_Shifts F1 = NULL\n", QAV2TUZ_CODE_SHIFT_IGNORED, "Ignore_Shifts"},
    {"s1 = NULL\n", QAV2TUZ_CODE_KEY_NOT_SUPPORTED, "s1"},
    {"59 2 = NULL\n", QAV2TUZ_CODE_INT16_NOT_SUPPORTED, ""},
    {"59 e0-prefixed = NULL\n", QAV2TUZ_CODE_INT9_NOT_SUPPORTED, ""},
    {"F21 = NULL\n", QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, "F21"},
    {"alt = NULL\n", QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, ""},
    {"F1 = Move-Up no-such\n", QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, "no-such"},
    {"F1 = clear-display\n", QAV2TUZ_CODE_FUNCTION_NOT_SUPPORTED, "clear-display"},
    {"F1 HELP\n", QAV2TUZ_CODE_EQUALS_EXPECTED, ""},
    {"F1 =\n", QAV2TUZ_CODE_FUNCTION_EXPECTED, ""},
    {"F1 = \"a", QAV2TUZ_CODE_EOF_IN_STRING, ""},
    {std::string(70000, 'x'), QAV2TUZ_CODE_LINE_TOO_LONG, ""},
    {std::string("F1 = \"a") + std::string(1, '\0') + "' b\" FOO'\n", QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, "FOO'"},
};

// Every source is taken through both ways of receiving diagnostics. The first diagnostic of the
// run is the one examined.
TEST(Api, DiagnosticsCarryTheirCodeAndSubject) {
  for (const bool collected : {false, true}) {
    for (const CodeCase &c : codeCases) {
      Handle handle = newHandle();
      const ApiRun run =
          collected ? collectedRun(handle.get(),
                                   qav2tuz_translate_memory(handle.get(), "c.qav", c.source.data(), c.source.size()))
                    : apiTranslate("c.qav", c.source);
      const qav2tuz_diagnostic *d = collected                 ? qav2tuz_get_diagnostic(handle.get(), 0)
                                    : run.diagnostics.empty() ? nullptr
                                                              : &run.diagnostics[0];
      ASSERT_NE(d, nullptr) << c.source.substr(0, 30);
      EXPECT_EQ(d->code, c.code) << c.source.substr(0, 30);
      EXPECT_EQ(std::string(d->subject, d->subject_length), c.subject) << c.source.substr(0, 30);
      const std::string_view message(d->message, d->message_length);
      // The subject is a part of the message and not a separate copy, so a caller can work out
      // where to mark it by subtracting the pointers. That holds for an empty subject too, which
      // must still point within the message.
      EXPECT_GE(d->subject, d->message) << "the subject stands in the message";
      EXPECT_LE(d->subject + d->subject_length, d->message + d->message_length);
      const qav2tuz_code_info *info = qav2tuz_get_code_info(d->code);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->severity, d->severity) << message;
    }
  }
}

// Each code has an identifier of its own, and its information agrees with its message.
TEST(Api, CodeInformation) {
  std::set<std::string> identifiers;
  // Goes through the codes as consecutive integers from the first to the last named here. A code
  // added past the end is not covered until the bound is moved.
  for (int code = QAV2TUZ_CODE_SHIFT_CONVERTED; code <= QAV2TUZ_CODE_READ_ERROR; ++code) {
    const qav2tuz_code_info *info = qav2tuz_get_code_info(static_cast<qav2tuz_code>(code));
    ASSERT_NE(info, nullptr) << code;
    EXPECT_EQ(info->code, code);
    const std::string format = info->format;
    // "; line skipped" is 14 characters, and a format has to end with it to count. The flag and
    // the severity in the information are thus derived a second time from the words, so that table
    // and wording cannot drift apart.
    const bool skips = format.size() > 14 && format.substr(format.size() - 14) == "; line skipped";
    const bool stops = format.find("; translation stopped") != std::string::npos;
    EXPECT_EQ(info->skips_line, skips ? 1 : 0) << format;
    EXPECT_EQ(info->severity, stops ? QAV2TUZ_ERROR : QAV2TUZ_WARNING) << format;
    // insert() answers false in `second` when the identifier is already in the set, which makes
    // this the uniqueness check as well as the collection.
    EXPECT_TRUE(identifiers.insert(info->identifier).second) << info->identifier;
    // Identifiers are limited to lower-case letters, digits and hyphens; find_first_not_of answers
    // npos when no other character occurs.
    EXPECT_EQ(std::string(info->identifier).find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"),
              std::string::npos)
        << info->identifier;
    EXPECT_GT(std::strlen(info->description), 10u) << info->identifier;
  }
  EXPECT_STREQ(qav2tuz_get_code_info(QAV2TUZ_CODE_KEY_NOT_RECOGNIZED)->identifier, "key-not-recognized");
  EXPECT_STREQ(qav2tuz_get_code_info(QAV2TUZ_CODE_KEY_NOT_RECOGNIZED)->format, "Key '%s' not recognized; line skipped");
}

// The diagnostic line as the command prints it, whole or cut to the buffer given.
TEST(Api, FormatTheDiagnosticLine) {
  // Zeroed first, so the fields that the formatter does not need here are null or 0. The struct is
  // filled by hand and comes from no translation.
  qav2tuz_diagnostic d{};
  d.severity = QAV2TUZ_WARNING;
  // Larger than 32 bits can hold, so a formatter that went through an int would print a different
  // number.
  d.line = 1234567890123;
  // The array holds a NUL in the middle, and sizeof less 1 counts past it up to the closing one.
  // The formatter has to go by message_length; as a C string the message would end at "Key 'a".
  const char message[] = "Key 'a\0b' not recognized; line skipped";
  d.message = message;
  d.message_length = sizeof message - 1;
  d.source_name = "dir/keys.qav";
  const std::string whole = "dir/keys.qav(1234567890123) : warning: " + std::string(message, sizeof message - 1) + "\n";
  // With no buffer and size 0 the call writes nothing and answers the length needed, without the
  // terminating NUL. A caller can ask first and allocate that length plus one.
  EXPECT_EQ(qav2tuz_format_diagnostic(&d, nullptr, 0), whole.size());
  // Size 1 has room for the NUL alone, and 13 keeps the 12 characters of "dir/keys.qav". A size
  // equal to the line's length still loses its last character to the NUL; one more is the first
  // that holds it whole.
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{2}, std::size_t{13}, whole.size(), whole.size() + 1, whole.size() + 50}) {
    // Eight marker bytes stand past the size that the call is told, so a write beyond it shows.
    // The answer is the whole length each time, however much was cut off.
    std::string buffer(size + 8, '#');
    EXPECT_EQ(qav2tuz_format_diagnostic(&d, &buffer[0], size), whole.size()) << size;
    const std::size_t kept = std::min(size - 1, whole.size());
    EXPECT_EQ(buffer.substr(0, kept), whole.substr(0, kept)) << size;
    EXPECT_EQ(buffer[kept], '\0') << size;
    EXPECT_EQ(buffer.substr(size), std::string(8, '#')) << size << ": nothing written past the buffer";
  }
  d.severity = QAV2TUZ_ERROR;
  d.line = 2;
  d.message = "Line too long; translation stopped";
  d.message_length = std::strlen(d.message);
  char line[100];
  qav2tuz_format_diagnostic(&d, line, sizeof line);
  EXPECT_STREQ(line, "dir/keys.qav(2) : error: Line too long; translation stopped\n");
}

// Each script line with the physical source lines it was translated from, handed to a function
// and collected alike.
struct LinesCase {
  const char *what;
  std::string source;
  // First and last physical source line of each script line, counted from 1 and both included. A
  // skipped source line has no entry, so the pairs need not follow each other without gaps.
  std::vector<std::pair<std::int64_t, std::int64_t>> lines;
};

const LinesCase linesCases[] = {
    {"one line each", "; c\n\nF1 = NULL\n  SET NUM-LOCK ON ; on\n", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    {"CR LF", "; c\r\n\r\nF1 = NULL\r\n", {{1, 1}, {2, 2}, {3, 3}}},
    {"a skipped line leaves no record", "FOO = NULL\nF1 = NULL\n", {{2, 2}}},
    {"a string that its line end closes", "F1 = \"ab\nNULL\nF2 = NULL\n", {{1, 2}, {3, 3}}},
    {"TERM alone takes the next line", "TERM\n; c\nF1 = NULL\n", {{1, 2}, {3, 3}}},
    {"a statement after another on its line", "SET NUM-LOCK ON SET CAPS-LOCK OFF\nF1 = NULL\n", {{1, 1}, {2, 2}}},
    {"the last line without a line end", "F1 = NULL\nF2 = NULL", {{1, 1}, {2, 2}}},
    {"the last line, a string its line end closes", "\nF1 = \"a\n", {{1, 1}, {2, 2}}},
};

// Keeps the numbers of the record and drops its pointer: the bytes may be used during the call
// only, and a null makes a later use fail at once instead of reading stale memory.
int takeLine(void *user, const qav2tuz_script_line *line) {
  auto *lines = static_cast<std::vector<qav2tuz_script_line> *>(user);
  lines->push_back(*line);
  lines->back().record = nullptr; // borrowed for the call
  return 0;
}

TEST(Api, ScriptLinesKnowTheirSourceLines) {
  for (const LinesCase &c : linesCases) {
    const ApiRun expected = apiTranslate("l.qav", c.source);
    Handle handle = newHandle();
    std::vector<qav2tuz_script_line> handed;
    qav2tuz_set_script_line_fn(handle.get(), takeLine, &handed);
    ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "l.qav", c.source.data(), c.source.size()), expected.status);
    ASSERT_EQ(handed.size(), c.lines.size()) << c.what;
    // Back to collecting for the second run. The two runs of the same source are then compared
    // entry by entry, so the function and the getter must tell the same about each line.
    qav2tuz_set_script_line_fn(handle.get(), nullptr, nullptr);
    ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "l.qav", c.source.data(), c.source.size()), expected.status);
    ASSERT_EQ(qav2tuz_get_line_count(handle.get()), static_cast<std::int64_t>(c.lines.size())) << c.what;
    std::string joined;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const qav2tuz_script_line *line = qav2tuz_get_script_line(handle.get(), i);
      ASSERT_NE(line, nullptr) << c.what;
      joined.append(line->record, line->length);
      EXPECT_EQ(line->first_source_line, c.lines[i].first) << c.what << ", line " << i;
      EXPECT_EQ(line->last_source_line, c.lines[i].second) << c.what << ", line " << i;
      EXPECT_EQ(handed[i].first_source_line, c.lines[i].first) << c.what << ", line " << i;
      EXPECT_EQ(handed[i].last_source_line, c.lines[i].second) << c.what << ", line " << i;
      EXPECT_EQ(handed[i].length, line->length) << c.what;
    }
    // The script lines joined one after another are the whole script, so nothing is left out
    // between them or added. The index just past the last line then answers null.
    EXPECT_EQ(joined, expected.script) << c.what;
    EXPECT_EQ(qav2tuz_get_script_line(handle.get(), c.lines.size()), nullptr) << c.what;
  }
}

// Where a Ctrl-Z ended the text, and whether text followed it.
struct CtrlZCase {
  const char *what;
  std::string source;
  // A byte offset from 0 in the source as given, so the two bytes of a CR LF both count: "F1 =
  // NULL\r\n" puts the Ctrl-Z at 11. It is -1 when the translation met none.
  std::int64_t offset;
  int textAfter;
};

// The literal with text after the Ctrl-Z is written in two pieces because a hexadecimal escape
// takes in as many digits as follow: "\x1aF2" would be read as one number. In the last case the
// byte exists but lies after the stop, so it is not reported.
const CtrlZCase ctrlZCases[] = {
    {"none", "F1 = NULL\n", -1, 0},
    {"the usual end of a DOS file", "F1 = NULL\r\n\x1a", 11, 0},
    {"text after it",
     "F1 = NULL\n\x1a"
     "F2 = NULL\n",
     10, 1},
    {"in the middle of a word", "F1 = NU\x1aLL\n", 7, 1},
    {"in a string: the source ends there", "F1 = \"ab\x1a\"\n", 8, 1},
    {"after the translation stopped, not read", "F1 HELP\n\x1a", -1, 0},
};

TEST(Api, WhereACtrlZEndedTheText) {
  for (const CtrlZCase &c : ctrlZCases) {
    // A handle for each case, and the status is left unchecked: some of these sources stop, one
    // inside its string, and the offset has to be right whether they do or not.
    Handle handle = newHandle();
    qav2tuz_translate_memory(handle.get(), "z.qav", c.source.data(), c.source.size());
    EXPECT_EQ(qav2tuz_get_ctrl_z_offset(handle.get()), c.offset) << c.what;
    EXPECT_EQ(qav2tuz_get_text_after_ctrl_z(handle.get()), c.textAfter) << c.what;
  }
}

// A source read from an open descriptor, from where it stands; the descriptor stays open.
TEST(Api, TranslateFromADescriptor) {
  const std::string path = testing::TempDir() + "descriptor.qav";
  const std::string skipped = "F9 = NULL\n";
  std::ofstream(path, std::ios::binary) << skipped << "FOO = NULL\nF1 = NULL\n";
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, static_cast<off_t>(skipped.size()), SEEK_SET), static_cast<off_t>(skipped.size()));
  Handle handle = newHandle();
  ASSERT_EQ(qav2tuz_translate_fd(handle.get(), fd, "shown.qav"), QAV2TUZ_OK);
  EXPECT_EQ(collectedRun(handle.get(), QAV2TUZ_OK).messages,
            "shown.qav(1) : warning: Key 'FOO' not recognized; line skipped\n");
  EXPECT_EQ(collectedScript(handle.get()), "KEYMAP F1                TO Nothing          \n");
  // For a descriptor opened without the close-on-exec flag fcntl gives 0, and for a closed one -1.
  // The library reads from the descriptor but does not take it over; closing it is left to the
  // caller, as the next line does.
  EXPECT_EQ(fcntl(fd, F_GETFD), 0) << "the descriptor is still open";
  EXPECT_EQ(close(fd), 0);
}

// ---- Names for a terminal -------------------------------------------------------------------------

// What a terminal is given of a name, and the columns it takes: printable characters as they are,
// by the table's widths, and a '?' for each byte of a control character, a bidirectional
// formatting character or no character.
struct TerminalCase {
  const char *what;
  std::string name;
  std::string shown;
  std::size_t columns;
};

// The columns follow from the widths: in the kana case four wide characters give 8, the slash 1
// and ".qav" 4, together 13. The three joined emoji count 2 each and the two joiners nothing, so
// 6, whatever a terminal that draws them as one picture does.
const TerminalCase terminalCases[] = {
    {"ASCII", "keys/vt220.qav", "keys/vt220.qav", 14},
    {"CJK ideographs and kana, two columns each", "地図/キー.qav", "地図/キー.qav", 13},
    {"fullwidth letters", "\xef\xbc\xa1\xef\xbc\xa2", "\xef\xbc\xa1\xef\xbc\xa2", 4},
    {"Hangul syllables", "한글", "한글", 4},
    {"an emoji", "\xf0\x9f\x98\x80.qav", "\xf0\x9f\x98\x80.qav", 6},
    {"emoji joined by zero width joiners", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
     "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 6},
    {"a combining acute accent takes none", "e\xcc\x81t\xc3\xa9", "e\xcc\x81t\xc3\xa9", 3},
    {"an enclosing mark takes none", "1\xe2\x83\xa3", "1\xe2\x83\xa3", 1},
    {"Hangul jamo: a leading consonant, its vowel and final", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8",
     "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8", 2},
    {"a zero width space and a left-to-right mark take none",
     "a\xe2\x80\x8b\xe2\x80\x8e"
     "b",
     "a\xe2\x80\x8b\xe2\x80\x8e"
     "b",
     2},
    {"a soft hyphen takes one", "a\xc2\xad", "a\xc2\xad", 2},
    {"a no-break space, the first character after C1", "\xc2\xa0", "\xc2\xa0", 1},
    {"C0 controls", "a\tb\x1b[0m\r\n", "a?b?[0m??", 9},
    {"a NUL byte", std::string("a\0b", 3), "a?b", 3},
    {"DEL", "\x7f", "?", 1},
    {"C1 controls, both bytes of each", "\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", "????????", 8},
    {"the bidirectional embeddings and overrides", "\xe2\x80\xaa\xe2\x80\xae", "??????", 6},
    {"the bidirectional isolates", "\xe2\x81\xa6x\xe2\x81\xa9", "???x???", 7},
    {"a stray continuation byte",
     "a\x80"
     "b",
     "a?b", 3},
    {"an overlong form", "\xc0\xaf\xe0\x80\xaf", "?????", 5},
    {"a surrogate", "\xed\xa0\x80", "???", 3},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "????", 4},
    {"a sequence cut short", "\xe5\x9c", "??", 2},
    {"a lead byte that leads nothing", "\xff\xfe", "??", 2},
    {"nothing", "", "", 0},
};

TEST(Api, NamesForATerminal) {
  for (const TerminalCase &c : terminalCases) {
    // Much more room than is needed, so nothing is cut here; short buffers have a test of their
    // own. The '#' filling would show up in the comparison if the closing NUL were missing.
    std::string buffer(c.name.size() * 3 + 8, '#');
    std::size_t columns = 99;
    const std::size_t shown = qav2tuz_terminal_name(c.name.data(), c.name.size(), &buffer[0], buffer.size(), &columns);
    EXPECT_EQ(shown, c.shown.size()) << c.what;
    // Read as a C string up to its NUL. That works for the case with a NUL in the name too,
    // because the byte is shown as '?'.
    EXPECT_EQ(std::string(buffer.c_str()), c.shown) << c.what;
    EXPECT_EQ(columns, c.columns) << c.what;
    // Three ways to ask must agree: the full call, the call for the columns alone, and the call
    // without buffer and column pointer, which just answers the length.
    EXPECT_EQ(qav2tuz_terminal_columns(c.name.data(), c.name.size()), c.columns) << c.what;
    EXPECT_EQ(qav2tuz_terminal_name(c.name.data(), c.name.size(), nullptr, 0, nullptr), c.shown.size()) << c.what;
  }
}

// A buffer too small takes the whole characters that fit, a NUL after them, and nothing past its
// size; the answer and the columns are the whole form's.
TEST(Api, NamesForATerminalInABufferTooSmall) {
  const std::string name = "\xe5\x9c\xb0\x01\xe5\x9b\xb3x"; // 地, a control, 図, x: "地?図x"
  const std::string shown = "\xe5\x9c\xb0?\xe5\x9b\xb3x";
  // A character goes in whole or not at all, with one byte kept for the NUL. With size 6 or 7,
  // "地?" takes 4 bytes and the next character needs 3 more and the NUL, 8 in all, so 4 stays; size
  // 8 gives 7 and size 9 is the first to hold all 8.
  const std::size_t kept[] = {0, 0, 0, 0, 3, 4, 4, 4, 7, 8, 8}; // the bytes written for each size
  for (std::size_t size = 0; size < std::size(kept); ++size) {
    std::string buffer(size + 4, '#');
    std::size_t columns = 0;
    EXPECT_EQ(qav2tuz_terminal_name(name.data(), name.size(), &buffer[0], size, &columns), shown.size()) << size;
    EXPECT_EQ(columns, 6u) << size;
    // With size 0 there is no room even for the NUL, so nothing may be written and the first byte
    // is not looked at; the marker check below covers it.
    if (size > 0) {
      EXPECT_EQ(buffer.substr(0, kept[size]), shown.substr(0, kept[size])) << size;
      EXPECT_EQ(buffer[kept[size]], '\0') << size;
    }
    EXPECT_EQ(buffer.substr(size), std::string(4, '#')) << size << ": nothing written past the buffer";
  }
  // A character that does not fit ends what is written, though a '?' after it would fit.
  char small[3] = {'#', '#', '#'};
  // The first character needs 3 bytes and a NUL, one more than the 3 there are. The '?' for the
  // control after it would fit, but writing it would show a name with a hole in it, so the result
  // is an empty string; the answer is still the full length, 4.
  EXPECT_EQ(qav2tuz_terminal_name("\xe5\x9c\xb0\x01", 4, small, sizeof small, nullptr), 4u);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[1], '#');
}

TEST(Api, NamesForATerminalTakeNull) {
  char buffer[4] = {'#', '#', '#', '#'};
  std::size_t columns = 99;
  EXPECT_EQ(qav2tuz_terminal_name(nullptr, 0, buffer, sizeof buffer, &columns), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(columns, 0u);
  EXPECT_EQ(qav2tuz_terminal_name(nullptr, 0, nullptr, 0, nullptr), 0u);
  // The size of 10 goes with a null buffer and must not be believed. Length and columns are
  // answered all the same.
  EXPECT_EQ(qav2tuz_terminal_name("ab", 2, nullptr, 10, &columns), 2u) << "no buffer, nothing written";
  EXPECT_EQ(columns, 2u);
  EXPECT_EQ(qav2tuz_terminal_columns(nullptr, 0), 0u);
}

// ---- The migration report keeps the promises of the handle ---------------------------------------

// A report of one translated map with `warnings` warnings, and one map that was not opened.
Report reportOf(int warnings) {
  // Asks for a report that keeps diagnostics. The handle used below is freed when this function
  // returns while the report is still to be written, so what the report shows cannot depend on the
  // handle any more.
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  EXPECT_NE(report, nullptr);
  std::string source;
  for (int i = 0; i < warnings; ++i)
    source += "F1 = NO-SUCH-FUNCTION-" + std::to_string(i) + "\n";
  source += "F1 = NULL\n";
  Handle handle = newHandle();
  EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", source.data(), source.size()), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", "m.tuz"), QAV2TUZ_OK);
  for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(handle.get()); ++i)
    EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), qav2tuz_get_diagnostic(handle.get(), i)), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_begin_map(report.get(), "gone.qav", "gone.tuz"), QAV2TUZ_OK);
  // A map that was not opened has no translation, so the handle is null here. The report thus
  // holds one map with results and one without.
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_OPENED), QAV2TUZ_OK);
  return report;
}

// The three writers, called the same way.
enum class Form { summary, json, sarif };
const Form forms[] = {Form::summary, Form::json, Form::sarif};

// Gives the three writers one signature so that tests can loop over them. The return after the
// switch is for a value outside the enumeration; with no default label, a compiler can warn when a
// new form has no case.
qav2tuz_status writeForm(const qav2tuz_report *report, Form form, qav2tuz_write_fn write, void *user) {
  switch (form) {
  case Form::summary:
    return qav2tuz_report_write_summary(report, 0, write, user);
  case Form::json:
    return qav2tuz_report_write_json(report, write, user);
  case Form::sarif:
    return qav2tuz_report_write_sarif(report, "/home/site", write, user);
  }
  return QAV2TUZ_INVALID;
}

// Writes the whole form into a string through appendTo. Tests also call it before and after an
// operation to see whether the report changed.
std::string written(const qav2tuz_report *report, Form form) {
  std::string out;
  EXPECT_EQ(writeForm(report, form, appendTo, &out), QAV2TUZ_OK);
  return out;
}

// Accepts any block and keeps none, and its partner answers each read with a failure. They fit
// tests in which the store is set but no diagnostic goes through it.
int storeWriteNothing(void *, std::uint64_t, const void *, std::size_t) { return 0; }
int storeReadNothing(void *, std::uint64_t, void *, std::size_t) { return 1; }

// Every call into the report from inside its own write function answers INVALID and changes nothing.
struct ReportReentry {
  qav2tuz_report *report;
  // A copy of the struct whose pointers still lead into the handle it came from, so that handle
  // has to outlive the re-entrant calls. It is a sound diagnostic, so a refusal is not due to its
  // contents.
  qav2tuz_diagnostic diagnostic;
  int calls = 0;
  std::vector<std::string> wrong;

  // Tries the changing calls and all the writers and notes the names of those not answered with
  // QAV2TUZ_INVALID. The nested writers get a string of their own, so even a wrongly accepted one
  // would not mix its output with the outer one's.
  void look() {
    ++calls;
    std::string ignored;
    const auto expect = [&](qav2tuz_status status, const char *what) {
      if (status != QAV2TUZ_INVALID)
        wrong.emplace_back(what);
    };
    expect(qav2tuz_report_begin_map(report, "inner.qav", nullptr), "begin_map");
    expect(qav2tuz_report_add_diagnostic(report, &diagnostic), "add_diagnostic");
    expect(qav2tuz_report_end_map(report, nullptr, QAV2TUZ_MAP_NOT_OPENED), "end_map");
    expect(qav2tuz_report_set_reason(report, "inner"), "set_reason");
    expect(qav2tuz_report_add_unread_folder(report, "inner", "inner"), "add_unread_folder");
    expect(qav2tuz_report_set_run_failed(report), "set_run_failed");
    expect(qav2tuz_report_set_script_state(report, QAV2TUZ_SCRIPT_UNCHANGED), "set_script_state");
    expect(qav2tuz_report_set_dry_run(report), "set_dry_run");
    expect(qav2tuz_report_set_store(report, storeWriteNothing, storeReadNothing, nullptr), "set_store");
    for (const Form form : forms)
      expect(writeForm(report, form, appendTo, &ignored), "a writer");
  }
};

int reenterReport(void *user, const char *, std::size_t) {
  static_cast<ReportReentry *>(user)->look();
  return 0;
}

// The report is written before and after the re-entrant calls and the two texts are compared,
// because a call might answer that it was refused and still have changed something. The outer
// writer itself must end with QAV2TUZ_OK.
TEST(Api, ReportCallsFromInsideItsOwnWriteFunctionAreRefused) {
  for (const Form form : forms) {
    Report report = reportOf(3);
    const std::string before = written(report.get(), Form::sarif);
    Handle handle = newHandle();
    ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", "FOO = NULL\n", 11), QAV2TUZ_OK);
    ReportReentry reentry{report.get(), *qav2tuz_get_diagnostic(handle.get(), 0), 0, {}};
    EXPECT_EQ(writeForm(report.get(), form, reenterReport, &reentry), QAV2TUZ_OK);
    EXPECT_GT(reentry.calls, 0);
    EXPECT_EQ(reentry.wrong, std::vector<std::string>()) << static_cast<int>(form);
    EXPECT_EQ(written(report.get(), Form::sarif), before) << "the report is as it was";
  }
}

// A report freed from inside its own write function takes nothing more, and is freed when the
// writer returns, which answers WRITE_REFUSED (under the sanitizers: no use after the free).
struct ReportFree {
  // Set to null by the callback when it frees the report, which makes the pointer double as the
  // mark that the free has happened.
  qav2tuz_report *report;
  int freeAt;
  int calls = 0;
  int after = 0;
};

// Checks for the null pointer first: a call that comes after the free must not touch the report
// and is counted in `after` instead.
int freeReportInWrite(void *user, const char *, std::size_t) {
  auto *f = static_cast<ReportFree *>(user);
  if (f->report == nullptr)
    ++f->after;
  else if (++f->calls == f->freeAt) {
    qav2tuz_report_free(f->report);
    qav2tuz_report_free(f->report); // a second free from inside is no second free
    f->report = nullptr;
  }
  return 0;
}

TEST(Api, ReportFreedFromInsideItsOwnWriteFunction) {
  for (const Form form : forms) {
    for (const int at : {1, 2}) {
      Report kept = reportOf(2000); // more than one block of output
      // release() gives up ownership because the callback frees the report; the unique_ptr would
      // otherwise free it again at the end of the round.
      ReportFree f{kept.release(), at, 0, 0};
      EXPECT_EQ(writeForm(f.report, form, freeReportInWrite, &f), QAV2TUZ_WRITE_REFUSED)
          << static_cast<int>(form) << " " << at;
      EXPECT_EQ(f.report, nullptr) << "freed at write " << at;
      EXPECT_EQ(f.after, 0) << static_cast<int>(form) << " " << at << ": nothing written after the free";
    }
  }
}

// ---- A store of the caller's keeps the report's promises ------------------------------------------

// A store in memory of blocks of 64 bytes, whose functions may do more: call into the report, free
// it, or throw.
struct PromiseStore {
  // The store's contents, addressed by the offset that the report gives. The object is the user
  // pointer of a report, so it has to outlive the calls that read or write that report's
  // diagnostics.
  std::string bytes;
  std::function<void()> onWrite, onRead; // run before a write or a read, when set
  int writes = 0, reads = 0;
};

// The count is raised before the hook runs, so a hook that compares `writes` sees the number of
// the write in progress. The bytes are stored after the hook; if it throws, the store still has
// its old contents.
int promiseWrite(void *user, std::uint64_t offset, const void *bytes, std::size_t length) {
  auto *store = static_cast<PromiseStore *>(user);
  ++store->writes;
  if (store->onWrite)
    store->onWrite();
  if (store->bytes.size() < offset + length)
    store->bytes.resize(offset + length);
  std::memcpy(&store->bytes[offset], bytes, length);
  return 0;
}

// Counts, runs the hook and then copies, like the write. A range that reaches past what was
// written is answered with 1, a failed read, and nothing is copied.
int promiseRead(void *user, std::uint64_t offset, void *buffer, std::size_t length) {
  auto *store = static_cast<PromiseStore *>(user);
  ++store->reads;
  if (store->onRead)
    store->onRead();
  if (offset + length > store->bytes.size())
    return 1;
  std::memcpy(buffer, store->bytes.data() + offset, length);
  return 0;
}

// A report with the store, and one map begun with a translation of `warnings` warnings.
struct StoredMap {
  // Raw, unlike the handle beside it: some tests have the report freed from inside a store
  // function. A test that does not must free it itself at the end.
  qav2tuz_report *report = qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS);
  Handle handle = newHandle();

  StoredMap(PromiseStore &store, int warnings) {
    EXPECT_EQ(qav2tuz_report_set_store(report, promiseWrite, promiseRead, &store), QAV2TUZ_OK);
    // Reaches into the report's own struct to make its blocks 64 bytes. A few dozen diagnostics
    // are then enough to cause many writes and reads, which the hooks need.
    report->store.block = 64;
    std::string source;
    for (int i = 0; i < warnings; ++i)
      source += "FOO = NULL\n";
    EXPECT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", source.data(), source.size()), QAV2TUZ_OK);
    EXPECT_EQ(qav2tuz_report_begin_map(report, "m.qav", "m.tuz"), QAV2TUZ_OK);
  }
  // Adds the diagnostics until one is not added; answers that one's status.
  qav2tuz_status addAll() {
    // Stops at the first diagnostic that is not accepted, because the report may have been freed
    // during that very call and must then not be used again.
    for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(handle.get()); ++i) {
      const qav2tuz_status added = qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(handle.get(), i));
      if (added != QAV2TUZ_OK)
        return added;
    }
    return QAV2TUZ_OK;
  }
};

// The order of the calls is the test: the store may be set and replaced while no map has been
// begun, and from the first begin_map on it is fixed, also after that map has ended. Changing it
// later would separate the report from diagnostics already stored.
TEST(Api, ReportStoreIsSetOnceBeforeTheFirstMap) {
  Report lean(qav2tuz_report_new(0));
  EXPECT_EQ(qav2tuz_report_set_store(lean.get(), storeWriteNothing, storeReadNothing, nullptr), QAV2TUZ_INVALID)
      << "a report that keeps no diagnostic";
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  EXPECT_EQ(qav2tuz_report_set_store(nullptr, storeWriteNothing, storeReadNothing, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_set_store(report.get(), nullptr, storeReadNothing, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_set_store(report.get(), storeWriteNothing, nullptr, nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_set_store(report.get(), storeWriteNothing, storeReadNothing, nullptr), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_set_store(report.get(), storeWriteNothing, storeReadNothing, &report), QAV2TUZ_OK)
      << "again before the first map";
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "a.qav", nullptr), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_set_store(report.get(), storeWriteNothing, storeReadNothing, nullptr), QAV2TUZ_INVALID)
      << "a map begun";
  ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_OPENED), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_set_store(report.get(), storeWriteNothing, storeReadNothing, nullptr), QAV2TUZ_INVALID)
      << "after the first map";
}

// From inside the store's functions every call into the report is refused, as from inside its
// write functions; the report is as it was once the call returns.
TEST(Api, ReportCallsFromInsideItsStoreAreRefused) {
  PromiseStore store;
  StoredMap map(store, 50);
  Handle inner = newHandle();
  ASSERT_EQ(qav2tuz_translate_memory(inner.get(), "m.qav", "FOO = NULL\n", 11), QAV2TUZ_OK);
  ReportReentry reentry{map.report, *qav2tuz_get_diagnostic(inner.get(), 0), 0, {}};
  // One hook for both directions. `reentry` has to live as long as the store may call it, as the
  // lambda holds a reference.
  store.onWrite = store.onRead = [&] { reentry.look(); };
  EXPECT_EQ(map.addAll(), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(map.report, map.handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  std::string out;
  EXPECT_EQ(qav2tuz_report_write_json(map.report, appendTo, &out), QAV2TUZ_OK);
  // Makes sure that the small blocks had their effect and that the hooks ran many times; the next
  // checks then require one look() for each store call.
  EXPECT_GT(store.writes, 10);
  EXPECT_GT(store.reads, 10);
  EXPECT_EQ(reentry.calls, store.writes + store.reads);
  EXPECT_EQ(reentry.wrong, std::vector<std::string>());
  // The same map with a store that does nothing special gives the text to expect. Equal output
  // shows that the refused calls left no trace in what was stored or read back.
  PromiseStore plain;
  StoredMap expected(plain, 50);
  ASSERT_EQ(expected.addAll(), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(expected.report, expected.handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  EXPECT_EQ(out, written(expected.report, Form::json));
  qav2tuz_report_free(map.report);
  qav2tuz_report_free(expected.report);
}

// A report freed from inside its store's write is freed when the call returns, which answers
// WRITE_REFUSED; from inside its store's read, when the writer returns (under the sanitizers: no
// use after the free, no leak).
TEST(Api, ReportFreedFromInsideItsStore) {
  for (const int at : {1, 3}) {
    PromiseStore store;
    StoredMap map(store, 40);
    // Frees twice at the chosen write; the second call checks that asking again while the free is
    // pending does no harm. After addAll() returns, map.report no longer points to anything and
    // the test does not touch it.
    store.onWrite = [&] {
      if (store.writes == at) {
        qav2tuz_report_free(map.report);
        qav2tuz_report_free(map.report);
      }
    };
    EXPECT_EQ(map.addAll(), QAV2TUZ_WRITE_REFUSED) << at;
    // The write in which the free happened is the last one: addAll() ends at the refused
    // diagnostic, and the report does not write out what it still held.
    EXPECT_EQ(store.writes, at) << "nothing written after the free";
  }
  for (const Form form : {Form::json, Form::sarif}) {
    PromiseStore store;
    StoredMap map(store, 40);
    ASSERT_EQ(map.addAll(), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_end_map(map.report, map.handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
    // Frees during the second read, when the writer has begun to fetch diagnostics and still has
    // more to do.
    store.onRead = [&] {
      if (store.reads == 2)
        qav2tuz_report_free(map.report);
    };
    int written = 0;
    EXPECT_EQ(writeForm(
                  map.report, form,
                  [](void *user, const char *, std::size_t) {
                    ++*static_cast<int *>(user);
                    return 0;
                  },
                  &written),
              QAV2TUZ_WRITE_REFUSED);
    EXPECT_EQ(store.reads, 2) << "nothing read after the free";
    EXPECT_EQ(written, 0) << "the output, under its 64 KiB, held back and not written after the free";
  }
}

// An exception of the store's write goes on to the caller, and leaves the report as it was; a
// std::bad_alloc is memory running out.
TEST(Api, ReportStoreExceptionsPassThrough) {
  PromiseStore store;
  StoredMap map(store, 40);
  PromiseStore plain;
  StoredMap expected(plain, 40);
  ASSERT_EQ(expected.addAll(), QAV2TUZ_OK);
  // Counts the exceptions thrown so far and so picks the stage: the second write throws a
  // runtime_error, the fourth a bad_alloc, and after that all writes succeed. Both faults thus
  // happen once within a single map.
  int thrown = 0;
  store.onWrite = [&] {
    if (store.writes == 2 && thrown == 0) {
      ++thrown;
      throw std::runtime_error("store");
    }
    if (store.writes == 4 && thrown == 1) {
      ++thrown;
      throw std::bad_alloc();
    }
  };
  bool caught = false;
  std::size_t i = 0;
  for (; i < qav2tuz_get_diagnostic_count(map.handle.get()); ++i) {
    try {
      qav2tuz_status added = qav2tuz_report_add_diagnostic(map.report, qav2tuz_get_diagnostic(map.handle.get(), i));
      // Memory running out comes back as a status, so the same diagnostic is offered again at
      // once. It must be accepted now, which it would not be if the failed attempt had left the
      // report half changed.
      if (added == QAV2TUZ_NO_MEMORY)
        added = qav2tuz_report_add_diagnostic(map.report, qav2tuz_get_diagnostic(map.handle.get(), i));
      ASSERT_EQ(added, QAV2TUZ_OK) << i;
    } catch (const std::runtime_error &) {
      caught = true;
      // Undoes the loop's step so that the same diagnostic is added again. Were i 0, it would wrap
      // to the largest size_t and the increment would bring it back to 0, which is defined for an
      // unsigned type.
      --i; // added again
    }
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(thrown, 2);
  for (StoredMap *each : {&map, &expected})
    ASSERT_EQ(qav2tuz_report_end_map(each->report, each->handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  // A diagnostic lost or stored twice by one of the failed writes would make the text differ from
  // that of the undisturbed report.
  EXPECT_EQ(written(map.report, Form::json), written(expected.report, Form::json));
  qav2tuz_report_free(map.report);
  qav2tuz_report_free(expected.report);
}

// A diagnostic that no translation of the map begun could have handed out is refused.
struct BadDiagnosticCase {
  const char *what;
  // Changes one field or two of a good diagnostic. `other` is a string outside the message, used
  // as a foreign source name in one case and as a subject from elsewhere in another.
  void (*spoil)(qav2tuz_diagnostic &d, const char *other);
};

const BadDiagnosticCase badDiagnosticCases[] = {
    {"no message", [](qav2tuz_diagnostic &d, const char *) { d.message = nullptr; }},
    {"no source name", [](qav2tuz_diagnostic &d, const char *) { d.source_name = nullptr; }},
    {"another map's", [](qav2tuz_diagnostic &d, const char *other) { d.source_name = other; }},
    {"a subject far too long", [](qav2tuz_diagnostic &d, const char *) { d.subject_length = 1000000; }},
    {"a subject past the message", [](qav2tuz_diagnostic &d, const char *) { d.subject_length += 30; }},
    {"a subject outside the message", [](qav2tuz_diagnostic &d, const char *other) { d.subject = other; }},
    {"a subject that is null", [](qav2tuz_diagnostic &d, const char *) { d.subject = nullptr; }},
    {"a subject not where the format puts it", [](qav2tuz_diagnostic &d, const char *) { ++d.subject; }},
    {"a message longer than its words", [](qav2tuz_diagnostic &d, const char *) { d.message_length += 1; }},
    {"a message shorter than its words", [](qav2tuz_diagnostic &d, const char *) { d.message_length -= 1; }},
    {"a message far too long", [](qav2tuz_diagnostic &d, const char *) { d.message_length = SIZE_MAX; }},
    {"a message of another code", [](qav2tuz_diagnostic &d, const char *) { d.code = QAV2TUZ_CODE_KEY_NOT_SUPPORTED; }},
    {"the severity of an error", [](qav2tuz_diagnostic &d, const char *) { d.severity = QAV2TUZ_ERROR; }},
    {"no such severity", [](qav2tuz_diagnostic &d, const char *) { d.severity = static_cast<qav2tuz_severity>(7); }},
    {"no code", [](qav2tuz_diagnostic &d, const char *) { d.code = static_cast<qav2tuz_code>(0); }},
    {"no such code", [](qav2tuz_diagnostic &d, const char *) { d.code = static_cast<qav2tuz_code>(99); }},
    {"no line", [](qav2tuz_diagnostic &d, const char *) { d.line = 0; }},
    {"a negative column", [](qav2tuz_diagnostic &d, const char *) { d.position_column = -1; }},
    {"a line without a column", [](qav2tuz_diagnostic &d, const char *) { d.position_column = 0; }},
};

TEST(Api, ReportTakesOnlyDiagnosticsOfTheMapBegun) {
  Handle handle = newHandle();
  const std::string source = "F1 = NO-SUCH\nF2 HELP\n";
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", source.data(), source.size()), QAV2TUZ_STOPPED);
  ASSERT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 2u);
  // A copy of the struct that still points into the handle, so the handle must not run again while
  // it is used. Each case spoils a fresh copy of it.
  const qav2tuz_diagnostic good = *qav2tuz_get_diagnostic(handle.get(), 0);
  const std::string other = "other.qav";
  for (const BadDiagnosticCase &c : badDiagnosticCases) {
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", nullptr), QAV2TUZ_OK);
    qav2tuz_diagnostic bad = good;
    c.spoil(bad, other.c_str());
    EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &bad), QAV2TUZ_INVALID) << c.what;
    // The good diagnostic is offered to the same report straight after the bad one was refused,
    // which shows that the refusal changed nothing and that the map is still open.
    EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &good), QAV2TUZ_OK) << c.what;
  }
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &good), QAV2TUZ_INVALID) << "no map begun";
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", nullptr), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &good), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), qav2tuz_get_diagnostic(handle.get(), 1)), QAV2TUZ_OK);
  // The second diagnostic is the error that stopped the translation. As an error ends a
  // translation, a further diagnostic cannot belong to it, even one that was acceptable before.
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &good), QAV2TUZ_INVALID) << "nothing follows the error";
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
}

// A diagnostic's physical line: without a position the report takes the record's, which comes no
// earlier than its printed line in any translation; with one it takes the position's line and
// never reads the field, so that a record of a program built against the header of 1.4, which ends
// before it, is read within its bytes (the sanitizers see a read past them).
TEST(Api, ReportReadsAPhysicalLineOnlyWhereItNeedsOne) {
  Handle handle = newHandle();
  const std::string source = "F1 = \"a\n\nFOO = NULL\nF2 =";
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", source.data(), source.size()), QAV2TUZ_STOPPED);
  ASSERT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 2u);
  const qav2tuz_diagnostic *warning = qav2tuz_get_diagnostic(handle.get(), 0);
  const qav2tuz_diagnostic *stop = qav2tuz_get_diagnostic(handle.get(), 1);
  ASSERT_EQ(warning->position_line, 3);
  ASSERT_EQ(stop->position_line, 0);
  ASSERT_EQ(stop->line, 3);
  ASSERT_EQ(stop->physical_line, 4);
  qav2tuz_diagnostic early = *stop;
  early.physical_line = 2;
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", nullptr), QAV2TUZ_OK);
  const std::size_t before = offsetof(qav2tuz_diagnostic, physical_line);
  // Allocates exactly the bytes before the field, so a read of physical_line would leave the
  // allocation and a memory checker would report it. A buffer of the full struct's size would hide
  // such a read.
  const std::unique_ptr<unsigned char[]> old(new unsigned char[before]);
  std::memcpy(old.get(), warning, before);
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), reinterpret_cast<const qav2tuz_diagnostic *>(old.get())),
            QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), &early), QAV2TUZ_INVALID) << "before its printed line";
  EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), stop), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_end_map(report.get(), handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  const std::string log = written(report.get(), Form::sarif);
  // FOO covers columns 1 to 3 and the end column is the one after it, 4. The stop's region below
  // has a line alone, as there is no token to give columns for.
  EXPECT_NE(log.find("\"region\": {\"startLine\": 3, \"startColumn\": 1, \"endColumn\": 4}"), std::string::npos) << log;
  EXPECT_NE(log.find("\"region\": {\"startLine\": 4}"), std::string::npos) << log;
  // The report takes every diagnostic that these translations hand out, a line end's in the key's
  // place too, whose token stands on the line before the printed one.
  for (const PhysicalCase &c : physicalCases) {
    Report each(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    ASSERT_EQ(qav2tuz_report_begin_map(each.get(), "p.qav", nullptr), QAV2TUZ_OK);
    Handle translation = newHandle();
    qav2tuz_set_diagnostic_fn(
        translation.get(),
        [](void *user, const qav2tuz_diagnostic *d) {
          // Turns a refusal by the report into a refused record, which ends the translation with
          // QAV2TUZ_WRITE_REFUSED. Checking the status of the run is therefore enough to show that
          // the report took all of its diagnostics.
          return qav2tuz_report_add_diagnostic(static_cast<qav2tuz_report *>(user), d) == QAV2TUZ_OK ? 0 : 1;
        },
        each.get());
    Chunks chunks{c.source, c.source.size(), c.failAfter};
    EXPECT_EQ(qav2tuz_translate_reader(translation.get(), "p.qav", readChunks, &chunks),
              c.code == QAV2TUZ_CODE_KEY_NOT_RECOGNIZED || c.code == QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED
                  ? QAV2TUZ_OK
                  : QAV2TUZ_STOPPED)
        << c.what;
  }
}

// The report takes a record with the text of its line, one whose line text is NULL, and one of a
// program built against the header of 1.5, which ends before the field: it never reads the text
// (the sanitizers see a read past the record), and writes the same for all three.
TEST(Api, ReportTakesARecordWithOrWithoutItsLineText) {
  Handle handle = newHandle();
  const std::string source = "lshift F1 = NULL\nF2 =";
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", source.data(), source.size()), QAV2TUZ_STOPPED);
  ASSERT_EQ(qav2tuz_get_diagnostic_count(handle.get()), 2u);
  const qav2tuz_diagnostic *warning = qav2tuz_get_diagnostic(handle.get(), 0);
  const qav2tuz_diagnostic *stop = qav2tuz_get_diagnostic(handle.get(), 1);
  ASSERT_EQ(std::string(warning->line_text, warning->line_text_length), "lshift F1 = NULL");
  // Differs from the translation's own record in just the two line text fields, so any difference
  // in the output would have to come from them.
  qav2tuz_diagnostic withoutText = *warning;
  withoutText.line_text = nullptr;
  withoutText.line_text_length = 0;
  const std::size_t before = offsetof(qav2tuz_diagnostic, line_text);
  const std::unique_ptr<unsigned char[]> old(new unsigned char[before]);
  std::memcpy(old.get(), warning, before);
  // The last record is cut off where the line text begins, in an allocation of that size. The
  // report may look at the fields before that point and no further.
  const qav2tuz_diagnostic *records[] = {warning, &withoutText,
                                         reinterpret_cast<const qav2tuz_diagnostic *>(old.get())};
  std::vector<std::string> logs;
  for (const qav2tuz_diagnostic *record : records) {
    Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
    ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", nullptr), QAV2TUZ_OK);
    EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), record), QAV2TUZ_OK);
    EXPECT_EQ(qav2tuz_report_add_diagnostic(report.get(), stop), QAV2TUZ_OK);
    ASSERT_EQ(qav2tuz_report_end_map(report.get(), handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
    logs.push_back(written(report.get(), Form::json) + written(report.get(), Form::sarif));
  }
  // Makes sure that the reference text has the warning in it. Without this, three equally empty
  // logs would compare equal.
  EXPECT_NE(logs[0].find("Shift state 'lshift' converted"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_EQ(logs[2], logs[0]);
}

// The diagnostics as a diagnostic function receives them go into a report as they come.
int toReport(void *user, const qav2tuz_diagnostic *diagnostic) {
  // Translates between the two conventions: the report answers a status, while a diagnostic
  // function answers 0 to go on and nonzero to refuse.
  return qav2tuz_report_add_diagnostic(static_cast<qav2tuz_report *>(user), diagnostic) == QAV2TUZ_OK ? 0 : 1;
}

// A map ends with a translation only when that translation ended, to its end or to its error.
struct EndCase {
  const char *what;
  qav2tuz_status (*run)(qav2tuz_translation *t);
  // The status expected from qav2tuz_report_end_map and not from the run: a stopped translation
  // has ended and is accepted, so its case says QAV2TUZ_OK.
  qav2tuz_status ended;
};

int refuseEveryLine(void *, const char *, std::size_t) { return 1; }

// The last case matters for callers: a refused call leaves the earlier results readable, yet the
// handle no longer counts as one whose translation ended, so a map cannot be closed with it.
const EndCase endCases[] = {
    {"never translated", [](qav2tuz_translation *) { return QAV2TUZ_INVALID; }, QAV2TUZ_INVALID},
    {"ended OK", [](qav2tuz_translation *t) { return qav2tuz_translate_memory(t, "m.qav", "F1 = NULL\n", 10); },
     QAV2TUZ_OK},
    {"stopped", [](qav2tuz_translation *t) { return qav2tuz_translate_memory(t, "m.qav", "F1 HELP\n", 8); },
     QAV2TUZ_OK},
    {"refused by its script function",
     [](qav2tuz_translation *t) {
       qav2tuz_set_script_fn(t, refuseEveryLine, nullptr);
       return qav2tuz_translate_memory(t, "m.qav", "F1 = NULL\n", 10);
     },
     QAV2TUZ_INVALID},
    {"not found",
     [](qav2tuz_translation *t) {
       qav2tuz_translate_memory(t, "m.qav", "F1 = NULL\n", 10);
       return qav2tuz_translate_file(t, "no-such-file.qav", "m.qav");
     },
     QAV2TUZ_INVALID},
    {"a call it could not take, after one that ended",
     [](qav2tuz_translation *t) {
       qav2tuz_translate_memory(t, "m.qav", "F1 = NULL\n", 10);
       return qav2tuz_translate_memory(t, nullptr, "", 0);
     },
     QAV2TUZ_INVALID},
};

TEST(Api, ReportEndsAMapWithATranslationThatEnded) {
  for (const EndCase &c : endCases) {
    for (const qav2tuz_map_outcome outcome : {QAV2TUZ_MAP_TRANSLATED, QAV2TUZ_MAP_NOT_WRITTEN}) {
      Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
      Handle handle = newHandle();
      // The answer of the run is not looked at; what counts is the state in which it leaves the
      // handle.
      c.run(handle.get());
      ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", "m.tuz"), QAV2TUZ_OK);
      EXPECT_EQ(qav2tuz_report_end_map(report.get(), handle.get(), outcome), c.ended) << c.what;
      // A second end_map tells whether the map is still open. After a success there is none to
      // end, so it is refused; after a refusal the map is still begun and can be closed without a
      // translation.
      EXPECT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_NOT_OPENED),
                c.ended == QAV2TUZ_OK ? QAV2TUZ_INVALID : QAV2TUZ_OK)
          << c.what << ": the map stays begun after a refusal";
    }
  }
  // From inside the translation, the handle is running: its map does not end there.
  struct Inside {
    qav2tuz_report *report;
    qav2tuz_translation *handle;
    // Starts as OK, which is not what the test expects, so a callback that was never called fails
    // the check as well.
    qav2tuz_status ended = QAV2TUZ_OK;
  };
  Report report(qav2tuz_report_new(0));
  Handle handle = newHandle();
  // An earlier run that ended well stands on the handle, so the refusal from inside the next one
  // must come from its being in progress and not from a handle that has never translated.
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", "F1 = NULL\n", 10), QAV2TUZ_OK);
  Inside inside{report.get(), handle.get()};
  qav2tuz_set_diagnostic_fn(
      handle.get(),
      [](void *user, const qav2tuz_diagnostic *) {
        auto *in = static_cast<Inside *>(user);
        in->ended = qav2tuz_report_end_map(in->report, in->handle, QAV2TUZ_MAP_TRANSLATED);
        return 0;
      },
      &inside);
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", nullptr), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", "FOO = NULL\n", 11), QAV2TUZ_OK);
  EXPECT_EQ(inside.ended, QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_end_map(report.get(), handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  // A diagnostic function that feeds the report, and the map ended from the handle after it.
  Report fed(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  // The handle keeps the raw pointer to the report, which must therefore stay alive for as long as
  // the handle may run with this function set.
  qav2tuz_set_diagnostic_fn(handle.get(), toReport, fed.get());
  ASSERT_EQ(qav2tuz_report_begin_map(fed.get(), "fed.qav", nullptr), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "fed.qav", "FOO = NULL\nlshift F1 = NULL\nF1 =\n", 33),
            QAV2TUZ_STOPPED);
  ASSERT_EQ(qav2tuz_report_end_map(fed.get(), handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  const std::string json = written(fed.get(), Form::json);
  // The outcome passed in was QAV2TUZ_MAP_TRANSLATED, but the translation stopped at "F1 =". The
  // report takes this from the handle and writes the map as stopped.
  EXPECT_NE(json.find("\"outcome\": \"stopped\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"identifier\": \"shift-state-converted\""), std::string::npos) << json;
}

// A script state is the map begun's, and one of the four: any other call changes nothing.
TEST(Api, ReportScriptStateIsForTheMapBegunAndKnown) {
  Report report(qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS));
  EXPECT_EQ(qav2tuz_report_set_script_state(report.get(), QAV2TUZ_SCRIPT_NEW), QAV2TUZ_INVALID) << "no map begun";
  EXPECT_EQ(qav2tuz_report_set_script_state(nullptr, QAV2TUZ_SCRIPT_NEW), QAV2TUZ_INVALID);
  Handle handle = newHandle();
  ASSERT_EQ(qav2tuz_translate_memory(handle.get(), "m.qav", "F1 = NULL\n", 10), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "m.qav", "m.tuz"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_set_script_state(report.get(), QAV2TUZ_SCRIPT_REPLACED), QAV2TUZ_OK);
  // The values to either side of the four states and the extremes of int. The state set before
  // them has to survive, which the "replaced" in the output below confirms.
  for (const int value : {-1, 4, 255, INT_MIN, INT_MAX})
    EXPECT_EQ(qav2tuz_report_set_script_state(report.get(), static_cast<qav2tuz_script_state>(value)), QAV2TUZ_INVALID)
        << value;
  ASSERT_EQ(qav2tuz_report_end_map(report.get(), handle.get(), QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_report_set_script_state(report.get(), QAV2TUZ_SCRIPT_UNCHANGED), QAV2TUZ_INVALID)
      << "the map has ended";
  const std::string json = written(report.get(), Form::json);
  EXPECT_NE(json.find("\"linesWritten\": 1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"scriptState\": \"replaced\"\n"), std::string::npos) << json;
}

// The writers wait for the map begun to end, and a report takes only the flags it knows.
TEST(Api, ReportWritersWaitForTheMapBegunAndFlagsAreKnown) {
  Report report = reportOf(1);
  ASSERT_EQ(qav2tuz_report_begin_map(report.get(), "open.qav", nullptr), QAV2TUZ_OK);
  std::string out;
  // All three writers are refused while the map is open, and `out` must still be empty afterwards:
  // a refusal comes before the first byte is written.
  for (const Form form : forms)
    EXPECT_EQ(writeForm(report.get(), form, appendTo, &out), QAV2TUZ_INVALID) << static_cast<int>(form);
  EXPECT_EQ(qav2tuz_report_add_unread_folder(report.get(), "f", "r"), QAV2TUZ_INVALID) << "a folder between maps";
  EXPECT_EQ(out, "");
  // Ends the map without a translation, after which the same writers succeed on the same report.
  ASSERT_EQ(qav2tuz_report_end_map(report.get(), nullptr, QAV2TUZ_MAP_REFUSED_EXISTS), QAV2TUZ_OK);
  for (const Form form : forms)
    EXPECT_EQ(writeForm(report.get(), form, appendTo, &out), QAV2TUZ_OK) << static_cast<int>(form);
  EXPECT_EQ(qav2tuz_report_set_reason(report.get(), "no map begun"), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_set_reason(nullptr, "r"), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_add_unread_folder(report.get(), nullptr, "r"), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_add_unread_folder(report.get(), "f", nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_set_run_failed(nullptr), QAV2TUZ_INVALID);
  EXPECT_EQ(qav2tuz_report_set_dry_run(nullptr), QAV2TUZ_INVALID);
  // The known flags are the two lowest bits. 5 combines an unknown bit with a known one and is
  // refused as a whole, so a caller learns that a flag is not supported instead of having it
  // ignored.
  for (const unsigned flags : {4u, 5u, 0x80000000u, ~0u})
    EXPECT_EQ(qav2tuz_report_new(flags), nullptr) << flags;
  for (const unsigned flags : {0u, QAV2TUZ_REPORT_DIAGNOSTICS, QAV2TUZ_REPORT_LINE_TEXT,
                               QAV2TUZ_REPORT_DIAGNOSTICS | QAV2TUZ_REPORT_LINE_TEXT})
    qav2tuz_report_free(Report(qav2tuz_report_new(flags)).release());
}

} // namespace
