// A diagnostic as the command writes it on the console: "file(line) : warning: message". The
// command and the WebAssembly build's Node command both write it with this.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "output.h"
#include "textbuffer.h"
#include "texts.h"

#include <charconv>

/// Appends the diagnostic's console line to `out`.
inline void appendDiagnosticLine(TextBuffer &out, const qav2tuz_diagnostic &diagnostic) {
  char number[24];
  const char *const numberEnd = std::to_chars(number, number + sizeof number, diagnostic.line).ptr;
  formatAppend(out, diagnostic.severity == QAV2TUZ_ERROR ? msg::errorLine : msg::warningLine,
               {diagnostic.source_name,
                {number, static_cast<std::size_t>(numberEnd - number)},
                {diagnostic.message, diagnostic.message_length}});
}
