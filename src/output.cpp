/*
 * Collects bytes for a descriptor in a buffer, or appends them directly to a string, and keeps a
 * failed write on record in the sink for sinkFlush to report.
 */
#include "output.h"

#include "host.h"

namespace {
constexpr std::size_t sinkBufferSize = std::size_t{64} * 1024;
}

void sinkWrite(Sink &sink, std::string_view bytes) {
  if (sink.memory != nullptr) {
    sink.memory->append(bytes);
    return;
  }
  bufferAppend(sink.pending, bytes);
  if (sink.pending.length >= sinkBufferSize)
    sinkFlush(sink);
}

void sinkWriteRecord(Sink &sink, std::string_view record) {
  sinkWrite(sink, record);
  if (sink.records != nullptr)
    sink.records->emplace_back(record);
}

QAV_COLD int sinkFlush(Sink &sink) {
  if (sink.memory == nullptr && sink.pending.length > 0) {
    // After one failure later bytes are discarded, not written, so no text follows a gap in the
    // output.
    if (!sink.failed && !hostWriteAll(sink.fd, sink.pending.bytes.get(), sink.pending.length))
      sink.failed = 1;
    bufferClear(sink.pending);
  }
  return sink.failed ? 0 : 1;
}

std::string formatText(const Format &format, std::initializer_list<std::string_view> args) {
  TextBuffer out;
  formatAppend(out, format, args);
  return std::string(bufferView(out));
}
