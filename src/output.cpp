#include "output.h"

#include "host.h"

namespace {
constexpr std::size_t sinkBufferSize = 64 * 1024;
}

void sinkWrite(Sink &sink, std::string_view bytes) {
  if (sink.memory != nullptr) {
    sink.memory->append(bytes);
    return;
  }
  sink.pending.append(bytes);
  if (sink.pending.size() >= sinkBufferSize)
    sinkFlush(sink);
}

void sinkWriteRecord(Sink &sink, std::string_view record) {
  sinkWrite(sink, record);
  if (sink.records != nullptr)
    sink.records->emplace_back(record);
}

int sinkFlush(Sink &sink) {
  if (sink.memory == nullptr && !sink.pending.empty()) {
    if (!sink.failed && !hostWriteAll(sink.fd, sink.pending.data(), sink.pending.size()))
      sink.failed = 1;
    sink.pending.clear();
  }
  return sink.failed ? 0 : 1;
}

void formatAppend(std::string &out, std::string_view format, std::initializer_list<std::string_view> args) {
  const std::string_view *arg = args.begin();
  std::size_t done = 0;
  for (std::size_t at = 0; at + 1 < format.size() && arg != args.end(); ++at) {
    if (format[at] == '%' && (format[at + 1] == 's' || format[at + 1] == 'd')) {
      out.append(format.data() + done, at - done).append(*arg++);
      done = ++at + 1;
    }
  }
  out.append(format.data() + done, format.size() - done);
}

std::string formatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  formatAppend(out, format, args);
  return out;
}
