// The shared library as a C++ program uses it: with its C++ runtime inside it, an exception that
// an output function of the program throws passes through the library's frames to the program,
// and the handle translates again afterwards.

#include "qav2tuz/qav2tuz.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

} // namespace
