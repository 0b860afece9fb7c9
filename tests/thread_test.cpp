// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Translations on many threads at once, each with its own handle, give what the same
// translations give one after the other: the handles share nothing that changes.

#include "qav2tuz/qav2tuz.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A large map of many line shapes, warnings and a TERM half-way.
std::string largeMap() {
  static const char *const shapes[] = {
      "ctrl alt F1 = HELP-SCREEN ; help\n",
      "lshift KP-ENTER = VT-PF1 MOVE-UP\n",
      "59 HIDE = \"abc\" 27\r\n",
      "FOO = NULL\n",
      "; a comment line\n",
      "alt r = COMMAND-LINE \"run\"\n",
      "SET NUM-LOCK ON\n",
      "\n",
      "K = NEXT-PAGE\n",
      "F2 = \"open\n",
      "F3 = CLEAR-DISPLAY\n",
  };
  std::string map;
  for (std::size_t i = 0; i < 12000; ++i) {
    map += shapes[i % std::size(shapes)];
    if (i == 6000)
      map += "TERM = HP\n";
  }
  return map;
}

struct Map {
  std::string name;
  std::string source;
  ApiRun expected; // from a run on this thread alone
};

// One translation in either way the API offers: output functions, or collected in the handle.
ApiRun translateWith(qav2tuz_translation *handle, const Map &map, bool collected) {
  if (!collected)
    return apiTranslate(map.name, map.source);
  return collectedRun(handle, qav2tuz_translate_memory(handle, map.name.c_str(), map.source.data(), map.source.size()));
}

TEST(Threads, EightAtOnceGiveWhatOneAfterAnotherGives) {
  std::vector<Map> maps = {
      {"vt220.qav", readFile(QAV2TUZ_EXAMPLES "/vt220.qav"), {}},
      {"hp700.qav", readFile(QAV2TUZ_EXAMPLES "/hp700.qav"), {}},
      {"large.qav", largeMap(), {}},
      {"stops.qav", "F1 = NULL\nSET NUM-LOCK ON\nF2 HELP-SCREEN\nF3 = NULL\n", {}},
  };
  for (Map &map : maps) {
    ASSERT_FALSE(map.source.empty()) << map.name;
    map.expected = apiTranslate(map.name, map.source);
  }
  ASSERT_EQ(maps[0].expected.status, QAV2TUZ_OK);
  ASSERT_GT(maps[2].expected.diagnostics.size(), 1000u);
  ASSERT_EQ(maps[3].expected.status, QAV2TUZ_STOPPED);

  constexpr int threads = 8;
  constexpr int rounds = 12;
  std::atomic<int> translations{0};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      qav2tuz_translation *handle = qav2tuz_new();
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < maps.size(); ++i) {
          const Map &map = maps[(i + static_cast<std::size_t>(w)) % maps.size()];
          const ApiRun run = translateWith(handle, map, (round + w) % 2 == 0);
          if (run.status != map.expected.status || run.script != map.expected.script ||
              run.messages != map.expected.messages)
            ++mismatches;
          ++translations;
        }
      }
      qav2tuz_free(handle);
    });
  }
  for (std::thread &worker : workers)
    worker.join();
  EXPECT_EQ(translations.load(), threads * rounds * static_cast<int>(maps.size()));
  EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
