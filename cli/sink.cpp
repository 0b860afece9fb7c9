#include "sink.h"

#include "host.h"

void sinkStart(Sink &sink, int fd) {
  if (sink.bytes == nullptr)
    sink.bytes.reset(new char[sinkBufferSize]);
  sink.fd = fd;
}

void sinkWriteLong(Sink &sink, std::string_view bytes) {
  sinkFlush(sink);
  if (bytes.size() >= sinkBufferSize) {
    if (!sink.failed && !hostWriteAll(sink.fd, bytes.data(), bytes.size()))
      sink.failed = 1;
    return;
  }
  std::memcpy(sink.bytes.get(), bytes.data(), bytes.size());
  sink.used = bytes.size();
}

int sinkFlush(Sink &sink) {
  if (sink.used > 0) {
    if (!sink.failed && !hostWriteAll(sink.fd, sink.bytes.get(), sink.used))
      sink.failed = 1;
    sink.used = 0;
  }
  return sink.failed ? 0 : 1;
}

void sinkFormat(Sink &sink, std::string_view text, std::initializer_list<std::string_view> args) {
  const std::string_view *arg = args.begin();
  for (std::size_t at = text.find("%s"); at != std::string_view::npos && arg != args.end(); at = text.find("%s")) {
    sinkWrite(sink, text.substr(0, at));
    sinkWrite(sink, *arg++);
    text.remove_prefix(at + 2);
  }
  sinkWrite(sink, text);
}
