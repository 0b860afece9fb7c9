// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The command's byte sinks: a host file descriptor behind a buffer, for the script and the console;
// or, for a script compared with the file already there, a function that takes each block.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

/// How many bytes a sink holds before it writes them out.
inline constexpr std::size_t sinkBufferSize = std::size_t{64} * 1024;

struct Sink {
  int fd = -1;                   ///< the descriptor written to
  std::unique_ptr<char[]> bytes; ///< bytes not yet handed to the descriptor: sinkBufferSize of room
  std::size_t used = 0;          ///< how many of them there are
  int failed = 0;                ///< 1 once a write to the descriptor has failed
  int error = 0;                 ///< then the system's error number of that write
  /// Takes each block in place of the descriptor, when set: 1 when it took the block, else 0 with
  /// the system's error number in errno.
  int (*take)(void *user, const char *bytes, std::size_t size) = nullptr;
  void *user = nullptr; ///< what `take` is handed first
};

/// Makes the sink's buffer and puts the sink on `fd`; throws std::bad_alloc when memory runs out.
/// The writes below allocate nothing.
void sinkStart(Sink &sink, int fd);

/// Appends bytes to the sink, writing them out when its buffer fills. (Out of line, so that the short
/// way below stays small where it is inlined.)
[[gnu::noinline]] void sinkWriteLong(Sink &sink, std::string_view bytes);

/// Appends bytes to the sink: the short way while its buffer has room.
inline void sinkWrite(Sink &sink, std::string_view bytes) {
  if (sink.used + bytes.size() <= sinkBufferSize) {
    std::memcpy(sink.bytes.get() + sink.used, bytes.data(), bytes.size());
    sink.used += bytes.size();
  } else {
    sinkWriteLong(sink, bytes);
  }
}

/// Writes out what the sink holds, allocating nothing; answers 1 when every write so far has
/// succeeded.
int sinkFlush(Sink &sink);
