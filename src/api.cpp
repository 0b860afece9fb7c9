// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The C API: handles, the four kinds of source, and what a run leaves for the caller.
//
// Every entry point checks its arguments, refuses a call into a handle that is running (from one
// of its own output or read functions), and turns running out of memory into a status. A run
// takes its arguments in before it lets go of what the last run left, since they may point into
// it; whatever way a run ends, even by an exception of a caller's function, the handle is ready
// for the next one. Nothing here writes to a standard stream.

#include "api.h"

#include "host.h"
#include "messages.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>

namespace {

using namespace qav2tuz;

// ---- Collecting what a run hands out ----------------------------------------------------------

// Makes room for one more element before anything changes, so that running out of memory leaves
// the lists as they were; the room doubles, as push_back's would.
template <typename Vector> void roomForOneMore(Vector &list) {
  if (list.size() == list.capacity())
    list.reserve(list.capacity() < 16 ? 16 : list.capacity() * 2);
}

// A script line into the handle. Its record is pointed at its bytes once the run is over.
int collectScriptLine(void *user, const ScriptRecord &record) {
  auto *handle = static_cast<qav2tuz_translation *>(user);
  roomForOneMore(handle->scriptLines);
  handle->script.append(record.bytes);
  handle->scriptLines.push_back({nullptr, record.bytes.size(), record.firstLine, record.lastLine, record.table});
  return 0;
}

int toScriptLineFn(void *user, const ScriptRecord &record) {
  auto *handle = static_cast<qav2tuz_translation *>(user);
  const qav2tuz_script_line line{record.bytes.data(), record.bytes.size(), record.firstLine, record.lastLine,
                                 record.table};
  return handle->scriptLineFn(handle->scriptUser, &line);
}

qav2tuz_diagnostic recordOf(const Diagnostic &diagnostic, const char *sourceName) {
  qav2tuz_diagnostic out{};
  out.severity = diagnostic.kind->severity();
  out.line = diagnostic.line;
  out.position_line = diagnostic.position.line;
  out.position_column = diagnostic.position.column;
  out.position_length = diagnostic.position.length;
  out.message = diagnostic.message.data(); // a NUL follows it in the translator's buffer
  out.message_length = diagnostic.message.size();
  out.source_name = sourceName;
  out.code = diagnostic.kind->code;
  out.subject = diagnostic.subject.data();
  out.subject_length = diagnostic.subject.size();
  out.table = diagnostic.table;
  out.physical_line = diagnostic.physicalLine;
  out.line_text = diagnostic.lineText.data();
  out.line_text_length = diagnostic.lineText.size();
  return out;
}

int toDiagnostics(void *user, const Diagnostic &diagnostic) {
  auto *handle = static_cast<qav2tuz_translation *>(user);
  qav2tuz_diagnostic out = recordOf(diagnostic, handle->sourceName.c_str());
  if (handle->diagnosticFn != nullptr)
    return handle->diagnosticFn(handle->diagnosticUser, &out);
  // Collected: the message moves into `messages` and the line's text into `lineTexts`, where they
  // are pointed at once the run is over.
  roomForOneMore(handle->diagnostics);
  handle->messages.reserve(handle->messages.size() + diagnostic.message.size() + 1);
  handle->lineTexts.reserve(handle->lineTexts.size() + diagnostic.lineText.size() + 1);
  handle->messages.append(diagnostic.message).push_back('\0');
  handle->lineTexts.append(diagnostic.lineText).push_back('\0');
  out.message = out.subject = out.source_name = out.line_text = nullptr;
  handle->diagnostics.push_back(out);
  return 0;
}

// Forgets what the last run left, keeping the room it took.
void clearResults(qav2tuz_translation *handle) {
  handle->script.clear();
  handle->scriptLines.clear();
  handle->diagnostics.clear();
  handle->messages.clear();
  handle->lineTexts.clear();
  handle->stopReason = QAV2TUZ_STOP_NONE;
  handle->table = QAV2TUZ_TABLE_VT;
  handle->lineCount = 0;
  handle->ctrlZOffset = -1;
  handle->textAfterCtrlZ = 0;
}

// Takes the outcome of a run from the translator, and points the collected records at their
// texts, which no longer move. Allocates nothing.
void finishResults(qav2tuz_translation *handle, bool read) {
  const Translator &t = handle->translator;
  handle->stopReason = t.stopReason;
  handle->table = t.currentFunctionTable == hpFunctionTable ? QAV2TUZ_TABLE_HP : QAV2TUZ_TABLE_VT;
  handle->lineCount = t.linesWritten;
  if (read) {
    handle->ctrlZOffset = t.reader.ctrlZOffset;
    handle->textAfterCtrlZ = t.reader.textAfterCtrlZ;
  }
  const char *message = handle->messages.data();
  const char *lineText = handle->lineTexts.data();
  for (qav2tuz_diagnostic &d : handle->diagnostics) {
    d.message = message;
    d.subject = message + (d.subject_length > 0 ? msg::all[d.code - 1]->format.piece(0).size() : 0);
    d.source_name = handle->sourceName.c_str();
    d.line_text = lineText;
    message += d.message_length + 1;
    lineText += d.line_text_length + 1;
  }
  const char *record = handle->script.data();
  for (qav2tuz_script_line &line : handle->scriptLines) {
    line.record = record;
    record += line.length;
  }
}

// ---- One translation ---------------------------------------------------------------------------

// What a translation reads.
struct Source {
  enum Kind { MEMORY, FILE, READER, DESCRIPTOR } kind;
  const void *bytes = nullptr;
  std::size_t length = 0;
  const char *path = nullptr;
  qav2tuz_read_fn read = nullptr;
  void *user = nullptr;
  int fd = -1;
};

// 1 when `size` bytes at `p` overlap the room of `room`.
template <typename Room> bool overlaps(const void *p, std::size_t size, const Room &room) {
  const std::less<const char *> before;
  const auto *start = static_cast<const char *>(p);
  const auto *from = reinterpret_cast<const char *>(room.data());
  const char *to = from + room.capacity() * sizeof(*room.data());
  return before(start, to) && before(from, start + size);
}

bool inResults(const qav2tuz_translation *handle, const void *p, std::size_t size) {
  return overlaps(p, size, handle->script) || overlaps(p, size, handle->messages) ||
         overlaps(p, size, handle->lineTexts) || overlaps(p, size, handle->sourceName) ||
         overlaps(p, size, handle->diagnostics) || overlaps(p, size, handle->scriptLines);
}

// Takes in what the source needs before the last run's results go: the bytes in memory when they
// lie in them, and an open descriptor for a named file. Answers QAV_OK or QAV_NOT_FOUND.
QavStatus takeIn(qav2tuz_translation *handle, Source &source) {
  if (source.kind == Source::MEMORY && source.length > 0 && inResults(handle, source.bytes, source.length)) {
    handle->sourceCopy.assign(static_cast<const char *>(source.bytes), source.length);
    source.bytes = handle->sourceCopy.data();
  }
  if (source.kind == Source::FILE) {
    source.fd = hostOpenRead(source.path);
    if (source.fd < 0)
      return QAV_NOT_FOUND;
  }
  return QAV_OK;
}

// Opens the translator's reader on the source taken in.
QavStatus openReader(qav2tuz_translation *handle, const Source &source) {
  QavFile *reader = &handle->translator.reader;
  switch (source.kind) {
  case Source::MEMORY:
    return qavFileStartMemory(reader, {static_cast<const char *>(source.bytes), source.length}, handle->blockSize);
  case Source::READER:
    return qavFileStartReader(reader, source.read, source.user, handle->blockSize);
  case Source::FILE: {
    const QavStatus status = qavFileStartDescriptor(reader, source.fd, handle->blockSize);
    if (status == QAV_OK)
      reader->ownsFd = 1;
    else
      hostClose(source.fd);
    return status;
  }
  case Source::DESCRIPTOR:
    return qavFileStartDescriptor(reader, source.fd, handle->blockSize);
  }
  return QAV_NOT_FOUND;
}

// However a run ends: the reader lets its source go, the results are finished, the handle is no
// longer running, and a free asked for during the run is carried out.
struct RunEnd {
  qav2tuz_translation *handle;
  bool read = false; // the reader was opened on the source

  explicit RunEnd(qav2tuz_translation *h) : handle(h) {
    handle->running = 1;
    handle->lastStatus = QAV2TUZ_INVALID; // until the run answers
  }
  RunEnd(const RunEnd &) = delete;
  RunEnd &operator=(const RunEnd &) = delete;
  ~RunEnd() {
    qavFileRelease(&handle->translator.reader);
    finishResults(handle, read);
    handle->running = 0;
    if (handle->freeWhenDone)
      delete handle;
  }
};

qav2tuz_status statusOf(QavStatus status) { return status == QAV_NOT_FOUND ? QAV2TUZ_NOT_FOUND : QAV2TUZ_NO_MEMORY; }

qav2tuz_status run(qav2tuz_translation *handle, const char *sourceName, Source source, RunEnd &end) {
  Translator &t = handle->translator;
  QavStatus taken = QAV_NO_MEMORY;
  try {
    handle->nextName.assign(sourceName);
    taken = takeIn(handle, source);
  } catch (const std::bad_alloc &) {
    handle->nextName.clear();
  } catch (const std::length_error &) {
    handle->nextName.clear();
  }
  clearResults(handle);
  handle->sourceName.swap(handle->nextName);
  translatorReset(&t);
  if (taken != QAV_OK)
    return statusOf(taken);
  const QavStatus opened = openReader(handle, source);
  if (opened != QAV_OK)
    return statusOf(opened);
  end.read = true;

  TranslationOutput output;
  if (handle->scriptFn != nullptr) {
    output.script = handle->scriptFn;
    output.scriptUser = handle->scriptUser;
  } else {
    output.scriptRecord = handle->scriptLineFn != nullptr ? toScriptLineFn : collectScriptLine;
    output.scriptUser = handle;
  }
  output.diagnostic = toDiagnostics;
  output.diagnosticUser = handle;
  output.lineTexts = 1;
  try {
    translatorStart(&t, output);
    translateSource(&t);
  } catch (const std::bad_alloc &) {
    return QAV2TUZ_NO_MEMORY;
  } catch (const std::length_error &) {
    return QAV2TUZ_NO_MEMORY;
  }
  return t.flow == OUTPUT_REFUSED ? QAV2TUZ_WRITE_REFUSED : t.translationStopped ? QAV2TUZ_STOPPED : QAV2TUZ_OK;
}

qav2tuz_status translate(qav2tuz_translation *handle, const char *sourceName, Source source) {
  if (handle->running)
    return QAV2TUZ_INVALID;
  RunEnd end(handle);
  const qav2tuz_status status = run(handle, sourceName, source, end);
  handle->lastStatus = status; // the handle is freed, if it is to be, only when `end` goes
  return status;
}

// A translation call with arguments it cannot take: it leaves the handle's results, but they are
// no longer those of its last call. From inside the handle's own run it changes nothing.
qav2tuz_status refuseCall(qav2tuz_translation *handle) {
  if (handle != nullptr && !handle->running)
    handle->lastStatus = QAV2TUZ_INVALID;
  return QAV2TUZ_INVALID;
}

// ---- Code information and the diagnostic line ----------------------------------------------------

struct CodeInfos {
  qav2tuz_code_info of[std::size(msg::all)];
  constexpr CodeInfos() : of() {
    for (std::size_t i = 0; i < std::size(msg::all); ++i) {
      const Message &m = *msg::all[i];
      of[i] = {m.code, m.identifier, m.description, m.format.text().data(), m.severity(), m.skipsLine() ? 1 : 0};
    }
  }
};
constexpr CodeInfos codeInfos;

// Appends bytes to a line being written into a caller's buffer of `size` bytes, keeping room for
// a NUL, and counts them all.
struct LineWriter {
  char *buffer;
  std::size_t size;
  std::size_t length = 0;

  void add(std::string_view bytes) {
    if (length + 1 < size) {
      const std::size_t room = size - 1 - length;
      std::memcpy(buffer + length, bytes.data(), bytes.size() < room ? bytes.size() : room);
    }
    length += bytes.size();
  }
};

// The two forms of a diagnostic line: file name, line number, message.
constexpr Format warningLine = "%s(%d) : warning: %s\n";
constexpr Format errorLine = "%s(%d) : error: %s\n";

bool running(const qav2tuz_translation *translation) { return translation == nullptr || translation->running; }

} // namespace

qav2tuz_status qav2tuz::lastStatus(const qav2tuz_translation *translation) {
  return running(translation) ? QAV2TUZ_INVALID : translation->lastStatus;
}

extern "C" {

const char *qav2tuz_version(void) { return QAV2TUZ_VERSION; }

int qav2tuz_version_number(void) { return QAV2TUZ_VERSION_NUMBER; }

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

const qav2tuz_code_info *qav2tuz_get_code_info(qav2tuz_code code) {
  const int value = code;
  if (value < 1 || value > static_cast<int>(std::size(codeInfos.of)))
    return nullptr;
  return &codeInfos.of[value - 1];
}

size_t qav2tuz_format_diagnostic(const qav2tuz_diagnostic *diagnostic, char *buffer, size_t size) {
  if (diagnostic == nullptr)
    return 0;
  char number[24];
  const char *const numberEnd = std::to_chars(number, number + sizeof number, diagnostic->line).ptr;
  const std::string_view args[] = {
      diagnostic->source_name != nullptr ? diagnostic->source_name : "",
      {number, static_cast<std::size_t>(numberEnd - number)},
      {diagnostic->message, diagnostic->message != nullptr ? diagnostic->message_length : 0}};
  const Format &form = diagnostic->severity == QAV2TUZ_ERROR ? errorLine : warningLine;
  LineWriter line{buffer, buffer != nullptr ? size : 0};
  for (std::size_t i = 0; i < form.placeholders(); ++i) {
    line.add(form.piece(i));
    line.add(args[i]);
  }
  line.add(form.piece(form.placeholders()));
  if (line.size > 0)
    line.buffer[line.length < line.size ? line.length : line.size - 1] = '\0';
  return line.length;
}

qav2tuz_translation *qav2tuz_new(void) { return new (std::nothrow) qav2tuz_translation; }

void qav2tuz_free(qav2tuz_translation *translation) {
  if (translation == nullptr)
    return;
  if (translation->running) {
    translation->freeWhenDone = 1;
    translation->translator.flow = OUTPUT_REFUSED;       // nothing more is handed out,
    qavFileStopReading(&translation->translator.reader); // and nothing more is read
    return;
  }
  delete translation;
}

qav2tuz_status qav2tuz_set_script_fn(qav2tuz_translation *translation, qav2tuz_script_fn fn, void *user) {
  if (running(translation))
    return QAV2TUZ_INVALID;
  translation->scriptFn = fn;
  translation->scriptLineFn = nullptr;
  translation->scriptUser = user;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_set_script_line_fn(qav2tuz_translation *translation, qav2tuz_script_line_fn fn, void *user) {
  if (running(translation))
    return QAV2TUZ_INVALID;
  translation->scriptFn = nullptr;
  translation->scriptLineFn = fn;
  translation->scriptUser = user;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_set_diagnostic_fn(qav2tuz_translation *translation, qav2tuz_diagnostic_fn fn, void *user) {
  if (running(translation))
    return QAV2TUZ_INVALID;
  translation->diagnosticFn = fn;
  translation->diagnosticUser = user;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_translate_memory(qav2tuz_translation *translation, const char *source_name, const void *bytes,
                                        size_t length) {
  if (translation == nullptr || source_name == nullptr || (bytes == nullptr && length > 0))
    return refuseCall(translation);
  Source source{Source::MEMORY};
  source.bytes = length > 0 ? bytes : "";
  source.length = length;
  return translate(translation, source_name, source);
}

qav2tuz_status qav2tuz_translate_file(qav2tuz_translation *translation, const char *path, const char *source_name) {
  if (translation == nullptr || path == nullptr)
    return refuseCall(translation);
  Source source{Source::FILE};
  source.path = path;
  return translate(translation, source_name != nullptr ? source_name : path, source);
}

qav2tuz_status qav2tuz_translate_reader(qav2tuz_translation *translation, const char *source_name, qav2tuz_read_fn read,
                                        void *user) {
  if (translation == nullptr || source_name == nullptr || read == nullptr)
    return refuseCall(translation);
  Source source{Source::READER};
  source.read = read;
  source.user = user;
  return translate(translation, source_name, source);
}

qav2tuz_status qav2tuz_translate_fd(qav2tuz_translation *translation, int fd, const char *source_name) {
  if (translation == nullptr || source_name == nullptr || fd < 0)
    return refuseCall(translation);
  Source source{Source::DESCRIPTOR};
  source.fd = fd;
  return translate(translation, source_name, source);
}

const char *qav2tuz_get_script(const qav2tuz_translation *translation, size_t *length) {
  if (length != nullptr)
    *length = running(translation) ? 0 : translation->script.size();
  if (translation == nullptr)
    return nullptr;
  return translation->running ? "" : translation->script.c_str();
}

size_t qav2tuz_get_diagnostic_count(const qav2tuz_translation *translation) {
  return running(translation) ? 0 : translation->diagnostics.size();
}

const qav2tuz_diagnostic *qav2tuz_get_diagnostic(const qav2tuz_translation *translation, size_t index) {
  if (running(translation) || index >= translation->diagnostics.size())
    return nullptr;
  return &translation->diagnostics[index];
}

const qav2tuz_script_line *qav2tuz_get_script_line(const qav2tuz_translation *translation, size_t index) {
  if (running(translation) || index >= translation->scriptLines.size())
    return nullptr;
  return &translation->scriptLines[index];
}

int64_t qav2tuz_get_line_count(const qav2tuz_translation *translation) {
  return running(translation) ? 0 : translation->lineCount;
}

qav2tuz_stop_reason qav2tuz_get_stop_reason(const qav2tuz_translation *translation) {
  return running(translation) ? QAV2TUZ_STOP_NONE : translation->stopReason;
}

qav2tuz_table qav2tuz_get_function_table(const qav2tuz_translation *translation) {
  return running(translation) ? QAV2TUZ_TABLE_VT : translation->table;
}

int64_t qav2tuz_get_ctrl_z_offset(const qav2tuz_translation *translation) {
  return running(translation) ? -1 : translation->ctrlZOffset;
}

int qav2tuz_get_text_after_ctrl_z(const qav2tuz_translation *translation) {
  return running(translation) ? 0 : translation->textAfterCtrlZ;
}

} // extern "C"
