// The WebAssembly build's way into the library, for the page and for the Node command: the C API
// with JavaScript behind its read and output functions. JavaScript hands the source over on demand
// through Module.qavRead, and takes each script line (and, for the Node command, each diagnostic
// line) through Module.qavWrite. One module instance runs one translation at a time.
#include <emscripten/emscripten.h>

#include "qav2tuz/qav2tuz.h"

#include <cstddef>
#include <cstdint>
#include <string>

// clang-format off
// A read function of the API: fills `buffer` with up to `size` bytes of the source from
// Module.qavRead, which answers how many (0 at its end) or -1 when reading failed.
EM_JS(int, readFromJavaScript, (void *user, void *buffer, std::size_t size, std::size_t *count), {
  var got = Module.qavRead(buffer, size);
  HEAPU32[count >> 2] = got > 0 ? got : 0;
  return got < 0 ? 1 : 0;
});
// A script function of the API: hands the line to Module.qavWrite, which answers 0, or nonzero
// when it could not take it.
EM_JS(int, writeToJavaScript, (void *user, const char *record, std::size_t length),
      { return Module.qavWrite(record, length); });
// clang-format on

namespace {

qav2tuz_translation *handle = nullptr; // the page's translation, kept from one run to the next
double diagnosticFields[10];           // one diagnostic for JavaScript, as numbers

// A diagnostic function of the API for the Node command: the diagnostic's line, as the command
// writes it, to Module.qavWrite among the script lines.
int writeDiagnosticLine(void *user, const qav2tuz_diagnostic *diagnostic) {
  std::string &line = *static_cast<std::string *>(user);
  line.resize(qav2tuz_format_diagnostic(diagnostic, nullptr, 0));
  qav2tuz_format_diagnostic(diagnostic, &line[0], line.size() + 1);
  return writeToJavaScript(nullptr, line.data(), line.size());
}

} // namespace

extern "C" {

// ---- The page: the script to Module.qavWrite, the diagnostics collected in the handle ---------

/// Translates the source that Module.qavRead gives, under `name`; answers a qav2tuz_status.
EMSCRIPTEN_KEEPALIVE int webTranslate(const char *name) {
  if (handle == nullptr && (handle = qav2tuz_new()) == nullptr)
    return QAV2TUZ_NO_MEMORY;
  qav2tuz_set_script_fn(handle, writeToJavaScript, nullptr);
  return qav2tuz_translate_reader(handle, name, readFromJavaScript, nullptr);
}

EMSCRIPTEN_KEEPALIVE double webDiagnosticCount() { return static_cast<double>(qav2tuz_get_diagnostic_count(handle)); }

/// Diagnostic number `index` as ten numbers: severity, line, position line, column and length,
/// the message's address and its length, the code, the subject's address and its length; null
/// when there is none.
EMSCRIPTEN_KEEPALIVE const double *webDiagnostic(double index) {
  const qav2tuz_diagnostic *d = qav2tuz_get_diagnostic(handle, static_cast<std::size_t>(index));
  if (d == nullptr)
    return nullptr;
  diagnosticFields[0] = static_cast<double>(d->severity);
  diagnosticFields[1] = static_cast<double>(d->line);
  diagnosticFields[2] = static_cast<double>(d->position_line);
  diagnosticFields[3] = static_cast<double>(d->position_column);
  diagnosticFields[4] = static_cast<double>(d->position_length);
  diagnosticFields[5] = static_cast<double>(reinterpret_cast<std::uintptr_t>(d->message));
  diagnosticFields[6] = static_cast<double>(d->message_length);
  diagnosticFields[7] = static_cast<double>(d->code);
  diagnosticFields[8] = static_cast<double>(reinterpret_cast<std::uintptr_t>(d->subject));
  diagnosticFields[9] = static_cast<double>(d->subject_length);
  return diagnosticFields;
}

EMSCRIPTEN_KEEPALIVE double webLineCount() { return static_cast<double>(qav2tuz_get_line_count(handle)); }
EMSCRIPTEN_KEEPALIVE int webFunctionTable() { return qav2tuz_get_function_table(handle); }
EMSCRIPTEN_KEEPALIVE double webCtrlZOffset() { return static_cast<double>(qav2tuz_get_ctrl_z_offset(handle)); }
EMSCRIPTEN_KEEPALIVE int webTextAfterCtrlZ() { return qav2tuz_get_text_after_ctrl_z(handle); }
EMSCRIPTEN_KEEPALIVE const char *webStatusString(int status) {
  return qav2tuz_status_string(static_cast<qav2tuz_status>(status));
}

// ---- The Node command: the script and the diagnostic lines, in order, to Module.qavWrite -------

/// Translates the source that Module.qavRead gives, named `name`, handing out the script and the
/// diagnostic lines as the command writes them to standard output; answers a qav2tuz_status.
EMSCRIPTEN_KEEPALIVE int webCommand(const char *name) {
  qav2tuz_translation *translation = qav2tuz_new();
  if (translation == nullptr)
    return QAV2TUZ_NO_MEMORY;
  std::string line;
  qav2tuz_set_script_fn(translation, writeToJavaScript, nullptr);
  qav2tuz_set_diagnostic_fn(translation, writeDiagnosticLine, &line);
  const qav2tuz_status status = qav2tuz_translate_reader(translation, name, readFromJavaScript, nullptr);
  qav2tuz_free(translation);
  return status;
}

} // extern "C"
