// The C API: handles, the three kinds of source, and what a run leaves for the caller.
//
// Every entry point checks its arguments, refuses a call into a handle that is running (from one
// of its own output or read functions), and turns running out of memory into a status. Nothing
// here writes to a standard stream.

#include "api.h"

#include <new>
#include <stdexcept>

namespace {

// Collects a script line, when the caller has no function of its own for them.
int toScript(void *user, const char *record, std::size_t length) {
  static_cast<qav2tuz_translation *>(user)->script.append(record, length);
  return 0;
}

// Makes room for one more element before anything changes, so that running out of memory leaves
// the lists as they were; the room doubles, as push_back's would.
template <typename Vector> void roomForOneMore(Vector &list) {
  if (list.size() == list.capacity())
    list.reserve(list.capacity() < 16 ? 16 : list.capacity() * 2);
}

int toDiagnostics(void *user, const Diagnostic &diagnostic) {
  auto *handle = static_cast<qav2tuz_translation *>(user);
  qav2tuz_diagnostic out{};
  out.severity = diagnostic.severity == SEVERITY_ERROR ? QAV2TUZ_ERROR : QAV2TUZ_WARNING;
  out.line = diagnostic.line;
  out.position_line = diagnostic.position.line;
  out.position_column = diagnostic.position.column;
  out.position_length = diagnostic.position.length;
  out.message = diagnostic.message.data(); // a NUL follows it in the translator's buffer
  out.message_length = diagnostic.message.size();
  out.source_name = handle->sourceName.c_str();
  if (handle->diagnosticFn != nullptr)
    return handle->diagnosticFn(handle->diagnosticUser, &out);
  // Collected: the message moves into `messages`, where it is pointed at once the run is over.
  roomForOneMore(handle->diagnostics);
  roomForOneMore(handle->messageStarts);
  handle->messageStarts.push_back(handle->messages.size());
  handle->messages.append(diagnostic.message).push_back('\0');
  out.message = nullptr;
  handle->diagnostics.push_back(out);
  return 0;
}

// Forgets what the last run left, keeping the room it took.
void clearResults(qav2tuz_translation *handle) {
  handle->script.clear();
  handle->diagnostics.clear();
  handle->messageStarts.clear();
  handle->messages.clear();
  handle->stopReason = QAV2TUZ_STOP_NONE;
  handle->table = QAV2TUZ_TABLE_VT;
  handle->lineCount = 0;
}

// Takes what the run left from the translator, and points the collected messages at their texts,
// which no longer move. Allocates nothing.
void finishResults(qav2tuz_translation *handle) {
  const Translator &t = handle->translator;
  handle->stopReason = static_cast<qav2tuz_stop_reason>(t.stopReason);
  handle->table = t.currentFunctionTable == hpFunctionTable ? QAV2TUZ_TABLE_HP : QAV2TUZ_TABLE_VT;
  handle->lineCount = t.linesWritten;
  for (std::size_t i = 0; i < handle->diagnostics.size(); ++i) {
    handle->diagnostics[i].message = handle->messages.data() + handle->messageStarts[i];
    handle->diagnostics[i].source_name = handle->sourceName.c_str();
  }
}

// Releases the translator's reader, open or not, when a run ends however it ends.
struct ReaderRelease {
  QavFile *reader;
  ~ReaderRelease() { qavFileRelease(reader); }
};

// Opens a source in the translator's reader; answers why it cannot be.
using Opener = QavStatus (*)(QavFile *reader, const void *how, std::size_t blockSize);

qav2tuz_status translate(qav2tuz_translation *handle, const char *sourceName, Opener open, const void *how) {
  if (handle->running)
    return QAV2TUZ_INVALID;
  handle->running = 1;
  qav2tuz_status result = QAV2TUZ_OK;
  ReaderRelease release{&handle->translator.reader};
  try {
    clearResults(handle);
    handle->sourceName.assign(sourceName);
    const QavStatus status = open(&handle->translator.reader, how, handle->blockSize);
    if (status != QAV_OK) {
      result = status == QAV_NOT_FOUND ? QAV2TUZ_NOT_FOUND : QAV2TUZ_NO_MEMORY;
    } else {
      TranslationOutput output;
      output.script = handle->scriptFn != nullptr ? handle->scriptFn : toScript;
      output.scriptUser = handle->scriptFn != nullptr ? handle->scriptUser : handle;
      output.diagnostic = toDiagnostics;
      output.diagnosticUser = handle;
      translatorStart(&handle->translator, output);
      translateSource(&handle->translator);
      result = handle->translator.refused              ? QAV2TUZ_WRITE_REFUSED
               : handle->translator.translationStopped ? QAV2TUZ_STOPPED
                                                       : QAV2TUZ_OK;
    }
  } catch (const std::bad_alloc &) {
    result = QAV2TUZ_NO_MEMORY;
  } catch (const std::length_error &) {
    result = QAV2TUZ_NO_MEMORY;
  }
  finishResults(handle);
  handle->running = 0;
  return result;
}

struct MemorySource {
  const void *bytes;
  std::size_t length;
};

struct ReadSource {
  qav2tuz_read_fn read;
  void *user;
};

QavStatus openMemory(QavFile *reader, const void *how, std::size_t blockSize) {
  const auto *source = static_cast<const MemorySource *>(how);
  const std::string_view bytes(source->length > 0 ? static_cast<const char *>(source->bytes) : "", source->length);
  return qavFileStartMemory(reader, bytes, blockSize);
}

QavStatus openFile(QavFile *reader, const void *how, std::size_t blockSize) {
  return qavFileStartFile(reader, static_cast<const char *>(how), blockSize);
}

QavStatus openReader(QavFile *reader, const void *how, std::size_t blockSize) {
  const auto *source = static_cast<const ReadSource *>(how);
  return qavFileStartReader(reader, source->read, source->user, blockSize);
}

} // namespace

extern "C" {

const char *qav2tuz_version(void) { return QAV2TUZ_VERSION; }

const char *qav2tuz_status_string(qav2tuz_status status) {
  switch (status) {
  case QAV2TUZ_OK:
    return "translated to the end of the source";
  case QAV2TUZ_STOPPED:
    return "translation stopped before the end of the source";
  case QAV2TUZ_NO_MEMORY:
    return "out of memory";
  case QAV2TUZ_WRITE_REFUSED:
    return "a write was refused";
  case QAV2TUZ_INVALID:
    return "invalid arguments";
  case QAV2TUZ_NOT_FOUND:
    return "source not found";
  }
  return "unknown status";
}

qav2tuz_translation *qav2tuz_new(void) { return new (std::nothrow) qav2tuz_translation; }

void qav2tuz_free(qav2tuz_translation *translation) { delete translation; }

qav2tuz_status qav2tuz_set_script_fn(qav2tuz_translation *translation, qav2tuz_script_fn fn, void *user) {
  if (translation == nullptr || translation->running)
    return QAV2TUZ_INVALID;
  translation->scriptFn = fn;
  translation->scriptUser = user;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_set_diagnostic_fn(qav2tuz_translation *translation, qav2tuz_diagnostic_fn fn, void *user) {
  if (translation == nullptr || translation->running)
    return QAV2TUZ_INVALID;
  translation->diagnosticFn = fn;
  translation->diagnosticUser = user;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_translate_memory(qav2tuz_translation *translation, const char *source_name, const void *bytes,
                                        size_t length) {
  if (translation == nullptr || source_name == nullptr || (bytes == nullptr && length > 0))
    return QAV2TUZ_INVALID;
  const MemorySource source{bytes, length};
  return translate(translation, source_name, openMemory, &source);
}

qav2tuz_status qav2tuz_translate_file(qav2tuz_translation *translation, const char *path, const char *source_name) {
  if (translation == nullptr || path == nullptr)
    return QAV2TUZ_INVALID;
  return translate(translation, source_name != nullptr ? source_name : path, openFile, path);
}

qav2tuz_status qav2tuz_translate_reader(qav2tuz_translation *translation, const char *source_name, qav2tuz_read_fn read,
                                        void *user) {
  if (translation == nullptr || source_name == nullptr || read == nullptr)
    return QAV2TUZ_INVALID;
  const ReadSource source{read, user};
  return translate(translation, source_name, openReader, &source);
}

const char *qav2tuz_get_script(const qav2tuz_translation *translation, size_t *length) {
  if (length != nullptr)
    *length = translation != nullptr ? translation->script.size() : 0;
  return translation != nullptr ? translation->script.c_str() : nullptr;
}

size_t qav2tuz_get_diagnostic_count(const qav2tuz_translation *translation) {
  return translation != nullptr && !translation->running ? translation->diagnostics.size() : 0;
}

const qav2tuz_diagnostic *qav2tuz_get_diagnostic(const qav2tuz_translation *translation, size_t index) {
  if (translation == nullptr || translation->running || index >= translation->diagnostics.size())
    return nullptr;
  return &translation->diagnostics[index];
}

int64_t qav2tuz_get_line_count(const qav2tuz_translation *translation) {
  return translation != nullptr ? translation->lineCount : 0;
}

qav2tuz_stop_reason qav2tuz_get_stop_reason(const qav2tuz_translation *translation) {
  return translation != nullptr ? translation->stopReason : QAV2TUZ_STOP_NONE;
}

qav2tuz_table qav2tuz_get_function_table(const qav2tuz_translation *translation) {
  return translation != nullptr ? translation->table : QAV2TUZ_TABLE_VT;
}

} // extern "C"
