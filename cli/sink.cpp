// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "sink.h"

#include "host.h"

namespace {

// Gathers bytes in a buffer and passes them on in blocks, to a descriptor or to the `take`
// function. sinkStart makes the buffer, so it comes before any writing. Once a block fails,
// `failed` stays set, later blocks are dropped and sinkFlush answers 0.
void sinkFail(Sink &sink) {
  sink.failed = 1;
  sink.error = hostLastError();
}

// Hands a block to the descriptor, or to the sink's function.
int sinkPut(Sink &sink, const char *bytes, std::size_t size) {
  return sink.take != nullptr ? sink.take(sink.user, bytes, size) : hostWriteAll(sink.fd, bytes, size);
}

} // namespace

void sinkStart(Sink &sink, int fd) {
  if (sink.bytes == nullptr)
    sink.bytes.reset(new char[sinkBufferSize]);
  sink.fd = fd;
}

void sinkWriteLong(Sink &sink, std::string_view bytes) {
  // The bytes already held go out first, which keeps the order.
  sinkFlush(sink);
  if (bytes.size() >= sinkBufferSize) {
    if (!sink.failed && !sinkPut(sink, bytes.data(), bytes.size()))
      sinkFail(sink);
    return;
  }
  std::memcpy(sink.bytes.get(), bytes.data(), bytes.size());
  sink.used = bytes.size();
}

int sinkFlush(Sink &sink) {
  if (sink.used > 0) {
    if (!sink.failed && !sinkPut(sink, sink.bytes.get(), sink.used))
      sinkFail(sink);
    sink.used = 0;
  }
  return sink.failed ? 0 : 1;
}
