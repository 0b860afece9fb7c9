// The WebAssembly build's way into the library, for the page and for the Node command. JavaScript
// hands the source over on demand through Module.qavRead, and takes bytes through Module.qavWrite;
// everything else is the C API. One module instance runs one translation at a time.
#include <emscripten/emscripten.h>

#include "qav2tuz/qav2tuz.h"

#include "diagnostic_line.h"
#include "output.h"
#include "textbuffer.h"
#include "texts.h"

#include <cstddef>
#include <cstdint>

// clang-format off
// Fills `buffer` with up to `size` bytes of the source; answers how many (0 at its end), or -1
// when reading failed.
EM_JS(int, readFromJavaScript, (void *buffer, std::size_t size), { return Module.qavRead(buffer, size); });
// Writes `length` bytes to a stream: 1 standard output, 2 standard error, 3 the page's script;
// answers 0, or nonzero when the write failed.
EM_JS(int, writeToJavaScript, (int stream, const char *bytes, std::size_t length),
      { return Module.qavWrite(stream, bytes, length); });
// clang-format on

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int standardOutput = 1;
constexpr int standardError = 2;
constexpr int pageScript = 3;
// How much output is held before it goes to JavaScript, as the command's console holds it. The
// page's script goes out in such pieces too, rather than growing in the module's memory.
constexpr std::size_t outputHold = std::size_t{64} * 1024;

qav2tuz_translation *handle = nullptr; // the page's translation, kept from one run to the next
double diagnosticFields[7];            // one diagnostic for JavaScript, as numbers

int readSource(void *, void *buffer, std::size_t size, std::size_t *count) {
  const int got = readFromJavaScript(buffer, size);
  *count = got > 0 ? static_cast<std::size_t>(got) : 0;
  return got < 0 ? 1 : 0;
}

// Output on its way to a JavaScript stream: for the Node command, the script and the diagnostic
// lines in the order they come; for the page, the script.
struct Output {
  int stream;
  TextBuffer pending;
  int failed = 0;
};

int flush(Output &output) {
  if (output.pending.length > 0 && !output.failed)
    output.failed = writeToJavaScript(output.stream, output.pending.bytes.get(), output.pending.length) != 0;
  bufferClear(output.pending);
  return output.failed ? 0 : 1;
}

int hold(Output &output, std::string_view bytes) {
  bufferAppend(output.pending, bytes);
  return output.pending.length < outputHold || flush(output) ? 0 : 1;
}

int holdScript(void *user, const char *record, std::size_t length) {
  return hold(*static_cast<Output *>(user), {record, length});
}

int holdDiagnosticLine(void *user, const qav2tuz_diagnostic *diagnostic) {
  TextBuffer line;
  appendDiagnosticLine(line, *diagnostic);
  return hold(*static_cast<Output *>(user), bufferView(line));
}

void say(int fd, const Format &format, std::initializer_list<std::string_view> args = {}) {
  TextBuffer text;
  formatAppend(text, format, args);
  writeToJavaScript(fd, text.bytes.get(), text.length);
}

} // namespace

extern "C" {

// ---- The page: the script to stream 3, the diagnostics collected in the handle -------------------

/// Translates the source that Module.qavRead gives, under `name`, writing the script to stream 3;
/// answers a qav2tuz_status.
EMSCRIPTEN_KEEPALIVE int webTranslate(const char *name) {
  if (handle == nullptr && (handle = qav2tuz_new()) == nullptr)
    return QAV2TUZ_NO_MEMORY;
  Output script{pageScript, {}, 0};
  qav2tuz_set_script_fn(handle, holdScript, &script);
  const qav2tuz_status status = qav2tuz_translate_reader(handle, name, readSource, nullptr);
  return flush(script) ? status : QAV2TUZ_WRITE_REFUSED;
}

EMSCRIPTEN_KEEPALIVE double webDiagnosticCount() { return static_cast<double>(qav2tuz_get_diagnostic_count(handle)); }

/// Diagnostic number `index` as seven numbers: severity, line, position line, column and length,
/// the message's address and its length; null when there is none.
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
  return diagnosticFields;
}

EMSCRIPTEN_KEEPALIVE double webLineCount() { return static_cast<double>(qav2tuz_get_line_count(handle)); }
EMSCRIPTEN_KEEPALIVE int webFunctionTable() { return qav2tuz_get_function_table(handle); }
EMSCRIPTEN_KEEPALIVE const char *webStatusString(int status) {
  return qav2tuz_status_string(static_cast<qav2tuz_status>(status));
}

// ---- The Node command: what `qav2tuz FILE` writes, through Module.qavWrite ----------------------

/// Translates the source that Module.qavRead gives, named `name`, writing the script and the
/// diagnostics as the command writes them to standard output; answers the command's exit status.
EMSCRIPTEN_KEEPALIVE int webCommand(const char *name) {
  qav2tuz_translation *translation = qav2tuz_new();
  Output console{standardOutput, {}, 0};
  int status = QAV2TUZ_NO_MEMORY;
  if (translation != nullptr) {
    qav2tuz_set_script_fn(translation, holdScript, &console);
    qav2tuz_set_diagnostic_fn(translation, holdDiagnosticLine, &console);
    status = qav2tuz_translate_reader(translation, name, readSource, nullptr);
    qav2tuz_free(translation);
  }
  const int flushed = flush(console);
  if (status == QAV2TUZ_NO_MEMORY) {
    writeToJavaScript(standardOutput, msg::outOfMemory.data(), msg::outOfMemory.size());
    return exitFailure;
  }
  if (!flushed || status == QAV2TUZ_WRITE_REFUSED) {
    say(standardError, msg::unableToWrite, {msg::standardOutputName});
    return exitFailure;
  }
  return status == QAV2TUZ_OK ? exitSuccess : exitFailure;
}

/// The command's answer to a source that cannot be opened, and to a command line without one.
EMSCRIPTEN_KEEPALIVE int webSourceNotFound(const char *name) {
  say(standardOutput, msg::sourceNotFound, {name});
  return exitFailure;
}
EMSCRIPTEN_KEEPALIVE int webUsage() {
  for (const Format &line : msg::usage)
    say(standardOutput, line);
  return exitFailure;
}

} // extern "C"
