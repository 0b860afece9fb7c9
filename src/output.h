// Byte sinks for the script and the messages, and the filling of fixed message formats.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// A destination for bytes: a host file descriptor behind a buffer, or a string in memory.
struct Sink {
  int fd = -1;                                 ///< the descriptor written to, or -1 for a memory sink
  std::string *memory = nullptr;               ///< where a memory sink collects its bytes
  std::string pending;                         ///< bytes not yet handed to the descriptor
  int failed = 0;                              ///< 1 once a write to the descriptor has failed
  std::vector<std::string> *records = nullptr; ///< where a memory sink may also keep each record apart
};

/// Appends bytes to the sink; a descriptor sink writes them out when its buffer fills.
void sinkWrite(Sink &sink, std::string_view bytes);

/// Appends one record: a script line or a message, written whole.
void sinkWriteRecord(Sink &sink, std::string_view record);

/// Writes out what the sink holds; answers 1 when every write so far has succeeded.
int sinkFlush(Sink &sink);

/// Appends `format` to `out` with each %s or %d replaced by the next argument, copied literally.
void formatAppend(std::string &out, std::string_view format, std::initializer_list<std::string_view> args);

/// The filled format as a new string.
std::string formatText(std::string_view format, std::initializer_list<std::string_view> args);
