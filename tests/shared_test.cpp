// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The shared library as a C++ program uses it: with its C++ runtime inside it, an exception that
// an output function of the program throws passes through the library's frames to the program,
// and the handle translates again afterwards.

#include "qav2tuz/qav2tuz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int throwOnSecondLine(void *user, const char *, std::size_t) {
  if (++*static_cast<int *>(user) == 2)
    throw std::runtime_error("the program's own exception");
  return 0;
}

TEST(SharedLibrary, AProgramsExceptionPassesThroughIt) {
  const std::string map = "F1 = NULL\nF2 = NULL\nF3 = NULL\n";
  qav2tuz_translation *t = qav2tuz_new();
  ASSERT_NE(t, nullptr);
  int lines = 0;
  qav2tuz_set_script_fn(t, throwOnSecondLine, &lines);
  std::string caught;
  try {
    qav2tuz_translate_memory(t, "s.qav", map.data(), map.size());
  } catch (const std::runtime_error &error) {
    caught = error.what();
  }
  EXPECT_EQ(caught, "the program's own exception");
  EXPECT_EQ(lines, 2);
  qav2tuz_set_script_fn(t, nullptr, nullptr);
  ASSERT_EQ(qav2tuz_translate_memory(t, "s.qav", map.data(), map.size()), QAV2TUZ_OK);
  EXPECT_EQ(qav2tuz_get_line_count(t), 3);
  qav2tuz_free(t);
}

// The same for the write function of a report's store: the program's exception passes through,
// and the report takes the diagnostic once the store writes again.
int storeThrowsOnce(void *user, std::uint64_t offset, const void *, std::size_t) {
  auto &offsets = *static_cast<std::vector<std::uint64_t> *>(user);
  offsets.push_back(offset);
  if (offsets.size() == 1)
    throw std::runtime_error("the store's own exception");
  return 0;
}
int storeReadsNothing(void *, std::uint64_t, void *, std::size_t) { return 1; }

TEST(SharedLibrary, AStoresExceptionPassesThroughIt) {
  std::string map;
  for (int i = 0; i < 40000; ++i) // more than a block of records
    map += "FOO = NULL\n";
  qav2tuz_translation *t = qav2tuz_new();
  qav2tuz_report *report = qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(report, nullptr);
  std::vector<std::uint64_t> writes; // the offset of each block handed to the store
  ASSERT_EQ(qav2tuz_report_set_store(report, storeThrowsOnce, storeReadsNothing, &writes), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_translate_memory(t, "s.qav", map.data(), map.size()), QAV2TUZ_OK);
  ASSERT_EQ(qav2tuz_report_begin_map(report, "s.qav", nullptr), QAV2TUZ_OK);
  std::string caught;
  for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(t); ++i) {
    try {
      ASSERT_EQ(qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(t, i)), QAV2TUZ_OK);
    } catch (const std::runtime_error &error) {
      caught = error.what();
      ASSERT_EQ(qav2tuz_report_add_diagnostic(report, qav2tuz_get_diagnostic(t, i)), QAV2TUZ_OK);
    }
  }
  EXPECT_EQ(caught, "the store's own exception");
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0], 0u);
  EXPECT_EQ(writes[1], 0u) << "the block refused by the exception, written again";
  qav2tuz_report_free(report);
  qav2tuz_free(t);
}

} // namespace
