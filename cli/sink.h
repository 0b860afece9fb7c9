// The command's byte sinks: a host file descriptor behind a buffer, for the script and the console.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "textbuffer.h"

/// How many bytes a sink holds before it writes them out.
inline constexpr std::size_t sinkBufferSize = std::size_t{64} * 1024;

struct Sink {
  int fd = -1;        ///< the descriptor written to
  TextBuffer pending; ///< bytes not yet handed to the descriptor
  int failed = 0;     ///< 1 once a write to the descriptor has failed
};

/// Appends bytes to the sink, writing them out when its buffer fills. (Out of line, so that the short
/// way below stays small where it is inlined.)
[[gnu::noinline]] void sinkWrite(Sink &sink, std::string_view bytes);

/// The same, for the many short writes of script lines: a short way while the buffer has room.
inline void sinkWriteShort(Sink &sink, const char *bytes, std::size_t length) {
  TextBuffer &pending = sink.pending;
  if (pending.length + length <= sinkBufferSize && pending.length + length <= pending.capacity) {
    std::memcpy(pending.bytes.get() + pending.length, bytes, length);
    pending.length += length;
  } else {
    sinkWrite(sink, {bytes, length});
  }
}

/// Writes out what the sink holds, allocating nothing; answers 1 when every write so far has
/// succeeded.
int sinkFlush(Sink &sink);
