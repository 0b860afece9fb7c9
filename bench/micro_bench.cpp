// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Micro-benchmarks of the hot parts: the text layer, the token reader with push-back, the
// lookups, whole translations from memory, and many small maps through one handle, with the
// allocations each makes.

#include "qav2tuz/qav2tuz.h"
#include "qavfile.h"
#include "tables.h"
#include "translate.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<long> allocations{0};

void *allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(size > 0 ? size : 1))
    return p;
  throw std::bad_alloc();
}
} // namespace

// Every allocation of the program is counted.
void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size > 0 ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

using namespace qav2tuz;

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
  QavFile reader;
  for (auto _ : state) {
    qavFileStartMemory(&reader, map());
    long count = 0;
    while (qavFileGetToken(&reader, nullptr) != TOK_EOF)
      ++count;
    benchmark::DoNotOptimize(count);
    qavFileRelease(&reader);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * map().size()));
}
BENCHMARK(tokens);

// The same with the parsers' pattern: every token pushed back and read again twice.
void tokensWithPushBack(benchmark::State &state) {
  QavFile reader;
  for (auto _ : state) {
    qavFileStartMemory(&reader, map());
    TokenKind kind = TOK_WORD;
    while ((kind = qavFileGetToken(&reader, nullptr)) != TOK_EOF) {
      for (int i = 0; i < 2; ++i) {
        qavFilePushBack(&reader);
        benchmark::DoNotOptimize(qavFileGetToken(&reader, nullptr));
      }
    }
    qavFileRelease(&reader);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * map().size()));
}
BENCHMARK(tokensWithPushBack);

// Each word in each of the three lookups the parsers make, hits and misses; as any caller passes
// a name, and as the translator passes its tokens' texts (readable, so read in one load).
const char words[][readableSpan] = {"ctrl", "F1", "HELP-SCREEN", "kp-enter", "ALT", "NO-SUCH", "VT-PF1", "x"};

template <typename Name> Name nameOf(const char (&word)[readableSpan]);
template <> std::string_view nameOf(const char (&word)[readableSpan]) { return word; }
template <> ReadableText nameOf(const char (&word)[readableSpan]) {
  return ReadableText::ofPadded(word, std::string_view(word).size());
}

template <typename Name> void lookups(benchmark::State &state) {
  Translation result;
  for (auto _ : state) {
    for (const auto &word : words) {
      const Name name = nameOf<Name>(word);
      benchmark::DoNotOptimize(shiftLookup(name, result));
      benchmark::DoNotOptimize(keyLookup(name, result));
      benchmark::DoNotOptimize(functionLookup(vtFunctionTable, name, result));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(words) * 3));
}
BENCHMARK_TEMPLATE(lookups, std::string_view);
BENCHMARK_TEMPLATE(lookups, ReadableText);

int discard(void *, const char *, std::size_t) { return 0; }

// Whole translations through the C API, the script handed to a function as the command's is.
void translation(benchmark::State &state) {
  qav2tuz_translation *translation = qav2tuz_new();
  qav2tuz_set_script_fn(translation, discard, nullptr);
  for (auto _ : state)
    benchmark::DoNotOptimize(qav2tuz_translate_memory(translation, "bench.qav", map().data(), map().size()));
  qav2tuz_free(translation);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * map().size()));
}
BENCHMARK(translation);

int discardDiagnostic(void *, const qav2tuz_diagnostic *) { return 0; }

// A site's folder of maps through one handle: 10,000 maps of 200 lines, one after another, the
// script and the diagnostics handed to functions or collected in the handle. Once the handle's
// buffers have grown, a map allocates nothing.
void smallMaps(benchmark::State &state) {
  const bool collected = state.range(0) != 0;
  const std::string small = sampleMap(200);
  constexpr int maps = 10000;
  qav2tuz_translation *translation = qav2tuz_new();
  if (!collected) {
    qav2tuz_set_script_fn(translation, discard, nullptr);
    qav2tuz_set_diagnostic_fn(translation, discardDiagnostic, nullptr);
  }
  qav2tuz_translate_memory(translation, "warm.qav", small.data(), small.size());
  const long before = allocations.load();
  for (auto _ : state)
    for (int i = 0; i < maps; ++i)
      benchmark::DoNotOptimize(qav2tuz_translate_memory(translation, "small.qav", small.data(), small.size()));
  const double done = static_cast<double>(state.iterations()) * maps;
  state.counters["allocations/map"] = static_cast<double>(allocations.load() - before) / done;
  state.counters["time/map"] = benchmark::Counter(done, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  qav2tuz_free(translation);
}
BENCHMARK(smallMaps)->ArgName("collected")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
