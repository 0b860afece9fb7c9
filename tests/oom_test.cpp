// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The C API under an allocation limit: every allocation from the Nth on fails, for every N until
// a run needs no more. A run then ends in QAV2TUZ_NO_MEMORY or gives exactly what it gives with
// no limit, never anything else; and the handle works again once memory is back.

#include "qav2tuz/qav2tuz.h"
#include "report.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

long allocationsLeft = -1; // -1: no limit
long allocationsMade = 0;
std::size_t bytesAllocated = 0; // all that the allocations asked for

bool refuse() {
  if (allocationsLeft < 0)
    return false;
  if (allocationsLeft == 0)
    return true;
  --allocationsLeft;
  return false;
}

// Out of line: inlined into the forms of new below, its malloc leads GCC to take the forms of
// delete, which free, for a mismatch.
[[gnu::noinline]] void *allocate(std::size_t size) {
  if (refuse())
    return nullptr;
  ++allocationsMade;
  bytesAllocated += size;
  return std::malloc(size > 0 ? size : 1);
}

} // namespace

// Every form of new goes through the limit; the tests set it only around calls of the API.
void *operator new(std::size_t size) {
  if (void *p = allocate(size))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

std::string source() {
  // A long comment and a long string make the buffers grow; the last line stops the run.
  return readFile(QAV2TUZ_EXAMPLES "/vt220.qav") + ";" + std::string(5000, 'c') + "\nF1 = \"" + std::string(3000, 's') +
         "\"\nF2 HELP\n";
}

// One collected translation on `handle` with at most `limit` allocations (-1: no limit).
ApiRun collect(qav2tuz_translation *handle, const std::string &bytes, long limit) {
  allocationsLeft = limit;
  const qav2tuz_status status = qav2tuz_translate_memory(handle, "oom.qav", bytes.data(), bytes.size());
  allocationsLeft = -1;
  return collectedRun(handle, status);
}

TEST(OutOfMemory, EveryLimitEndsInNoMemoryOrTheWholeResult) {
  const std::string bytes = source();
  qav2tuz_translation *reference = qav2tuz_new();
  ASSERT_NE(reference, nullptr);
  const ApiRun expected = collect(reference, bytes, -1);
  qav2tuz_free(reference);
  ASSERT_EQ(expected.status, QAV2TUZ_STOPPED);

  int noMemory = 0;
  for (long limit = 0;; ++limit) {
    allocationsLeft = limit;
    qav2tuz_translation *handle = qav2tuz_new();
    allocationsLeft = -1;
    if (handle == nullptr) {
      ++noMemory;
      continue;
    }
    const ApiRun result = collect(handle, bytes, limit);
    if (result.status == QAV2TUZ_NO_MEMORY) {
      ++noMemory;
      EXPECT_EQ(expected.script.compare(0, result.script.size(), result.script), 0)
          << "a part of the script, limit " << limit;
      const ApiRun again = collect(handle, bytes, -1);
      EXPECT_EQ(again.status, expected.status) << "the handle works again, limit " << limit;
      EXPECT_EQ(again.script, expected.script) << limit;
      EXPECT_EQ(again.messages, expected.messages) << limit;
      qav2tuz_free(handle);
      ASSERT_LT(limit, 10000) << "the run never ends";
      continue;
    }
    EXPECT_EQ(result.status, expected.status) << limit;
    EXPECT_EQ(result.script, expected.script) << limit;
    EXPECT_EQ(result.messages, expected.messages) << limit;
    qav2tuz_free(handle);
    break;
  }
  EXPECT_GT(noMemory, 3);
}

// The collected lists grow by doubling: twenty thousand warnings take a few dozen allocations,
// not one or more each.
TEST(Memory, CollectedDiagnosticsGrowByDoubling) {
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += "FOO = NULL\n";
  qav2tuz_translation *handle = qav2tuz_new();
  ASSERT_NE(handle, nullptr);
  const long before = allocationsMade;
  ASSERT_EQ(qav2tuz_translate_memory(handle, "many.qav", many.data(), many.size()), QAV2TUZ_OK);
  const long made = allocationsMade - before;
  EXPECT_EQ(qav2tuz_get_diagnostic_count(handle), 20000U);
  EXPECT_LT(made, 200) << made << " allocations";
  qav2tuz_free(handle);
}

// A run that runs out of memory before its first byte leaves no outcome of the run before it.
TEST(OutOfMemory, ARunThatCannotStartResetsTheOutcome) {
  const std::string stopped = "TERM = HP\nF1 = F1\nF2 HELP\n";
  qav2tuz_translation *handle = qav2tuz_new();
  ASSERT_NE(handle, nullptr);
  qav2tuz_status status = qav2tuz_translate_memory(handle, "s.qav", stopped.data(), stopped.size());
  ASSERT_EQ(status, QAV2TUZ_STOPPED);
  const std::string longName(1000, 'n'); // a name that the handle must make room for
  allocationsLeft = 0;
  status = qav2tuz_translate_memory(handle, longName.c_str(), stopped.data(), stopped.size());
  allocationsLeft = -1;
  EXPECT_EQ(status, QAV2TUZ_NO_MEMORY);
  EXPECT_EQ(qav2tuz_get_line_count(handle), 0);
  EXPECT_EQ(qav2tuz_get_stop_reason(handle), QAV2TUZ_STOP_NONE);
  EXPECT_EQ(qav2tuz_get_function_table(handle), QAV2TUZ_TABLE_VT);
  EXPECT_EQ(qav2tuz_get_diagnostic_count(handle), 0u);
  qav2tuz_free(handle);
}

// A handle that translates one small map after another allocates nothing once its buffers have
// grown: not for the reader, the output line, the name or the collected lists.
TEST(Memory, ManySmallMapsThroughOneHandleAllocateNothing) {
  std::string map;
  for (int i = 0; i < 200; ++i)
    map += i % 10 == 0 ? "FOO = NULL\n" : "alt F1 = HELP-SCREEN \"text\" 27 ; comment\n";
  for (const bool collected : {true, false}) {
    qav2tuz_translation *handle = qav2tuz_new();
    ASSERT_NE(handle, nullptr);
    ApiRun sink;
    if (!collected) {
      qav2tuz_set_script_fn(
          handle, [](void *, const char *, std::size_t) { return 0; }, nullptr);
      qav2tuz_set_diagnostic_fn(
          handle, [](void *, const qav2tuz_diagnostic *) { return 0; }, nullptr);
    }
    for (int warm = 0; warm < 3; ++warm)
      ASSERT_EQ(qav2tuz_translate_memory(handle, "warm.qav", map.data(), map.size()), QAV2TUZ_OK);
    const long before = allocationsMade;
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(qav2tuz_translate_memory(handle, "small.qav", map.data(), map.size()), QAV2TUZ_OK);
    EXPECT_EQ(allocationsMade - before, 0) << (collected ? "collected" : "to functions");
    qav2tuz_free(handle);
  }
}

// A store of the caller's in memory that allocates nothing once made (its room is made first, out
// of the tests' limits), or, without room, one that keeps nothing and is never read.
struct FixedStore {
  std::vector<char> bytes;
  explicit FixedStore(std::size_t room) : bytes(room) {}
};

int fixedWrite(void *user, std::uint64_t offset, const void *bytes, std::size_t length) {
  std::vector<char> &room = static_cast<FixedStore *>(user)->bytes;
  if (room.empty())
    return 0;
  if (offset + length > room.size())
    return 1;
  std::memcpy(room.data() + offset, bytes, length);
  return 0;
}

int fixedRead(void *user, std::uint64_t offset, void *buffer, std::size_t length) {
  const std::vector<char> &room = static_cast<FixedStore *>(user)->bytes;
  if (offset + length > room.size())
    return 1;
  std::memcpy(buffer, room.data() + offset, length);
  return 0;
}

int discard(void *, const char *, std::size_t) { return 0; }

// With a store, a report's memory grows with its maps, never with their diagnostics: once its
// block is made, a hundred thousand diagnostics more take no allocation; and writing the JSON
// report or the SARIF log of two hundred thousand takes a few blocks' worth, not their records'.
TEST(Memory, AReportWithAStoreDoesNotGrowWithItsDiagnostics) {
  std::string many;
  for (int i = 0; i < 100000; ++i)
    many += "FOO = NULL\n";
  qav2tuz_translation *translation = qav2tuz_new();
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(qav2tuz_translate_memory(translation, "many.qav", many.data(), many.size()), QAV2TUZ_OK);
  const std::size_t count = qav2tuz_get_diagnostic_count(translation);
  ASSERT_EQ(count, 100000u);
  FixedStore store(std::size_t{32} << 20);
  qav2tuz_report *report = qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS);
  ASSERT_NE(report, nullptr);
  ASSERT_EQ(qav2tuz_report_set_store(report, fixedWrite, fixedRead, &store), QAV2TUZ_OK);
  const auto addAll = [&] {
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_EQ(qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(translation, i)), QAV2TUZ_OK);
  };
  ASSERT_EQ(qav2tuz_report_begin_map(report, "many.qav", "out/many.tuz"), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(translation, 0)), QAV2TUZ_OK);
  const long before = allocationsMade;
  for (std::size_t i = 1; i < count; ++i)
    ASSERT_EQ(qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(translation, i)), QAV2TUZ_OK);
  EXPECT_EQ(allocationsMade - before, 0) << "the diagnostics of the first map";
  ASSERT_EQ(qav2tuz_report_end_map(report, translation, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  const std::size_t bytesBefore = bytesAllocated;
  ASSERT_EQ(qav2tuz_report_begin_map(report, "many.qav", "out/many.tuz"), QAV2TUZ_OK);
  addAll();
  ASSERT_EQ(qav2tuz_report_end_map(report, translation, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK);
  EXPECT_LT(bytesAllocated - bytesBefore, std::size_t{4096}) << "a second map of as many, its paths alone";
  EXPECT_GT(report->store.written, std::size_t{4} << 20) << "the records are in the store";
  for (const int form : {0, 1}) {
    const std::size_t writing = bytesAllocated;
    const qav2tuz_status written = form == 0 ? qav2tuz_report_write_json(report, discard, nullptr)
                                             : qav2tuz_report_write_sarif(report, "/site", discard, nullptr);
    EXPECT_EQ(written, QAV2TUZ_OK);
    EXPECT_LT(bytesAllocated - writing, std::size_t{3} << 20) << form;
  }
  qav2tuz_report_free(report);
  qav2tuz_free(translation);
}

// A report under every allocation limit: each call answers OK or NO_MEMORY, and what it writes
// then is whole; with a store of blocks small enough that many are written and read back, too.
TEST(OutOfMemory, AReportAnswersNoMemoryOrItsResult) {
  for (const bool stored : {false, true}) {
    const std::string map = readFile(QAV2TUZ_EXAMPLES "/vt220.qav") + "F1 = " + std::string(300, 'W') + "\n";
    qav2tuz_translation *translation = qav2tuz_new();
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(qav2tuz_translate_memory(translation, "vt220.qav", map.data(), map.size()), QAV2TUZ_OK);
    ASSERT_GT(qav2tuz_get_diagnostic_count(translation), 1u);
    std::string expected[3];
    int noMemory = 0;
    FixedStore store(std::size_t{1} << 20);
    for (long limit = 0;; ++limit) {
      allocationsLeft = limit;
      qav2tuz_report *report = qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS);
      bool whole = report != nullptr;
      if (report != nullptr && stored) {
        EXPECT_EQ(qav2tuz_report_set_store(report, fixedWrite, fixedRead, &store), QAV2TUZ_OK);
        report->store.block = 128;
      }
      for (int i = 0; whole && i < 3; ++i) {
        const qav2tuz_status begun = qav2tuz_report_begin_map(report, "vt220.qav", "out/vt220.tuz");
        EXPECT_TRUE(begun == QAV2TUZ_OK || begun == QAV2TUZ_NO_MEMORY) << limit;
        whole = begun == QAV2TUZ_OK;
        for (std::size_t k = 0; whole && k < qav2tuz_get_diagnostic_count(translation); ++k) {
          const qav2tuz_status added = qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(translation, k));
          EXPECT_TRUE(added == QAV2TUZ_OK || added == QAV2TUZ_NO_MEMORY) << limit;
          whole = added == QAV2TUZ_OK;
        }
        if (begun == QAV2TUZ_OK) {
          EXPECT_EQ(qav2tuz_report_end_map(report, translation, QAV2TUZ_MAP_TRANSLATED), QAV2TUZ_OK) << limit;
        }
      }
      if (report != nullptr) {
        std::string out[3]; // their room made outside the limit: appending to them allocates nothing
        const long left = allocationsLeft;
        allocationsLeft = -1;
        for (std::string &each : out)
          each.reserve(std::size_t{1} << 20);
        allocationsLeft = left;
        const qav2tuz_status written[] = {qav2tuz_report_write_json(report, appendTo, &out[0]),
                                          qav2tuz_report_write_summary(report, 80, appendTo, &out[1]),
                                          qav2tuz_report_write_sarif(report, "/site", appendTo, &out[2])};
        allocationsLeft = -1;
        for (int i = 0; i < 3; ++i) {
          EXPECT_TRUE(written[i] == QAV2TUZ_OK || written[i] == QAV2TUZ_NO_MEMORY) << limit;
          whole = whole && written[i] == QAV2TUZ_OK;
          if (whole && !expected[i].empty()) {
            EXPECT_EQ(out[i], expected[i]) << stored << " " << limit;
          }
        }
        if (whole && !stored)
          for (int i = 0; i < 3; ++i)
            expected[i] = out[i];
      }
      allocationsLeft = -1;
      qav2tuz_report_free(report);
      if (whole)
        break;
      ++noMemory;
      ASSERT_LT(limit, 10000) << "the report never gets enough";
    }
    EXPECT_GT(noMemory, 3);
    qav2tuz_free(translation);
  }
}

} // namespace
