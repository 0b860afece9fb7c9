#include "sink.h"

#include "host.h"

void sinkWrite(Sink &sink, std::string_view bytes) {
  bufferAppend(sink.pending, bytes);
  if (sink.pending.length >= sinkBufferSize)
    sinkFlush(sink);
}

int sinkFlush(Sink &sink) {
  if (sink.pending.length > 0) {
    if (!sink.failed && !hostWriteAll(sink.fd, sink.pending.bytes.get(), sink.pending.length))
      sink.failed = 1;
    bufferClear(sink.pending);
  }
  return sink.failed ? 0 : 1;
}
