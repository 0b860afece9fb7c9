// Micro-benchmarks of the hot parts: the text layer, the token reader with push-back, the
// lookups, and whole translations from memory.

#include "main.h"
#include "qavfile.h"
#include "tables.h"
#include "translate.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string sampleMap(std::size_t lines) {
  static const char *const shapes[] = {
      "ctrl alt F1       = HELP-SCREEN\n",
      "shift KP-ENTER = VT-PF1 MOVE-UP ; keypad\n",
      "59 HIDE = \"abc\" 27\r\n",
      "; function keys\n",
      "alt r             = COMMAND-LINE \"run\"\n",
      "SET NUM-LOCK ON\n",
      "\n",
      "K = NEXT-PAGE\n",
  };
  std::string map;
  for (std::size_t i = 0; i < lines; ++i)
    map += shapes[i % std::size(shapes)];
  return map;
}

const std::string &map() {
  static const std::string text = sampleMap(20000);
  return text;
}

// The text layer and the token reader, every token read once.
void tokens(benchmark::State &state) {
  for (auto _ : state) {
    QavStatus status = QAV_OK;
    QavFile *reader = qavFileOpenMemory(map(), &status);
    long count = 0;
    while (qavFileGetToken(reader, nullptr) != TOK_EOF)
      ++count;
    benchmark::DoNotOptimize(count);
    qavFileClose(reader);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * map().size()));
}
BENCHMARK(tokens);

// The same with the parsers' pattern: every token pushed back and read again twice.
void tokensWithPushBack(benchmark::State &state) {
  for (auto _ : state) {
    QavStatus status = QAV_OK;
    QavFile *reader = qavFileOpenMemory(map(), &status);
    TokenKind kind = TOK_WORD;
    while ((kind = qavFileGetToken(reader, nullptr)) != TOK_EOF) {
      for (int i = 0; i < 2; ++i) {
        qavFilePushBack(reader);
        benchmark::DoNotOptimize(qavFileGetToken(reader, nullptr));
      }
    }
    qavFileClose(reader);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * map().size()));
}
BENCHMARK(tokensWithPushBack);

// Each word in each of the three lookups the parsers make, hits and misses; as any caller passes
// a name, and as the translator passes its tokens' texts (readable, so read in one load).
const char words[][readableSpan] = {"ctrl", "F1", "HELP-SCREEN", "kp-enter", "ALT", "NO-SUCH", "VT-PF1", "x"};

template <typename Name> void lookups(benchmark::State &state) {
  selectFunctionTable(0);
  Translation result;
  for (auto _ : state) {
    for (const char *word : words) {
      const Name name{std::string_view(word)};
      benchmark::DoNotOptimize(shiftLookup(name, result));
      benchmark::DoNotOptimize(keyLookup(name, result));
      benchmark::DoNotOptimize(functionLookup(name, result));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(words) * 3));
}
BENCHMARK_TEMPLATE(lookups, std::string_view);
BENCHMARK_TEMPLATE(lookups, ReadableText);

void translation(benchmark::State &state) {
  std::string script;
  std::string messages;
  for (auto _ : state) {
    script.clear();
    messages.clear();
    benchmark::DoNotOptimize(translateMemory("bench.qav", map(), script, messages));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * map().size()));
}
BENCHMARK(translation);

} // namespace

BENCHMARK_MAIN();
