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
  for (std::size_t i = 0; i < format.size(); ++i) {
    const bool placeholder =
        format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd');
    if (placeholder && arg != args.end()) {
      out.append(*arg++);
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
}

std::string formatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  formatAppend(out, format, args);
  return out;
}
