// The command's byte sinks: a host file descriptor behind a buffer, for the script and the console.
#pragma once

#include <string_view>

#include "textbuffer.h"

struct Sink {
  int fd = -1;        ///< the descriptor written to
  TextBuffer pending; ///< bytes not yet handed to the descriptor
  int failed = 0;     ///< 1 once a write to the descriptor has failed
};

/// Appends bytes to the sink, writing them out when its buffer fills.
void sinkWrite(Sink &sink, std::string_view bytes);

/// Writes out what the sink holds, allocating nothing; answers 1 when every write so far has
/// succeeded.
int sinkFlush(Sink &sink);
