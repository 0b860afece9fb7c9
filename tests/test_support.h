// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Helpers shared by the unit tests.
#pragma once

#include "qav2tuz/qav2tuz.h"
#include "qavfile.h"

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qav2tuz {

/// Prints a token kind by its name, so that a failure reads TOK_WORD rather than 3.
inline const char *tokenKindName(TokenKind kind) {
  switch (kind) {
  case TOK_STRING:
    return "TOK_STRING";
  case TOK_COMMENT:
    return "TOK_COMMENT";
  case TOK_WORD:
    return "TOK_WORD";
  case TOK_EQUALS:
    return "TOK_EQUALS";
  case TOK_NUMBER:
    return "TOK_NUMBER";
  case TOK_NEWLINE:
    return "TOK_NEWLINE";
  case TOK_EOF:
    return "TOK_EOF";
  case TOK_ERROR:
    return "TOK_ERROR";
  }
  return "no token";
}

inline void PrintTo(TokenKind kind, std::ostream *os) { *os << tokenKindName(kind); }

} // namespace qav2tuz

using namespace qav2tuz;

/// A reader of a test's own, released and freed when it goes.
struct ReaderDeleter {
  void operator()(QavFile *reader) const {
    qavFileRelease(reader);
    delete reader;
  }
};
using ReaderPtr = std::unique_ptr<QavFile, ReaderDeleter>;

/// A reader over bytes in memory, which must outlive it; null when it cannot be opened.
inline ReaderPtr openMemory(std::string_view bytes, std::size_t blockSize = qavBlockSize) {
  ReaderPtr reader(new QavFile);
  return qavFileStartMemory(reader.get(), bytes, blockSize) == QAV_OK ? std::move(reader) : nullptr;
}

/// A reader over the named file; null with the reason in `status` when it cannot be opened.
inline ReaderPtr openFile(const char *path, QavStatus *status) {
  ReaderPtr reader(new QavFile);
  *status = qavFileStartFile(reader.get(), path);
  return *status == QAV_OK ? std::move(reader) : nullptr;
}

/// What one translation through the C API handed out, as the command would show it: the script,
/// and each diagnostic as its line "name(line) : warning: message".
struct ApiRun {
  qav2tuz_status status = QAV2TUZ_OK;
  std::string script;
  std::string messages;
  std::string console;                         ///< script lines and diagnostic lines in the order in which they came
  std::vector<qav2tuz_diagnostic> diagnostics; ///< with `message` and `subject` pointing into `texts`
  std::vector<std::string> texts;              ///< the messages alone
  std::vector<std::size_t> subjects;           ///< where each subject begins in its message
};

inline std::string diagnosticLine(const qav2tuz_diagnostic &d) {
  return std::string(d.source_name) + "(" + std::to_string(d.line) +
         ") : " + (d.severity == QAV2TUZ_ERROR ? "error" : "warning") + ": " +
         std::string(d.message, d.message_length) + "\n";
}

// A report that frees itself, and a write function that appends what a report writes to a string.
struct ReportFreer {
  void operator()(qav2tuz_report *report) const { qav2tuz_report_free(report); }
};
using Report = std::unique_ptr<qav2tuz_report, ReportFreer>;

inline int appendTo(void *user, const char *bytes, std::size_t length) {
  static_cast<std::string *>(user)->append(bytes, length);
  return 0;
}

namespace testing_detail {
inline int takeScript(void *user, const char *record, std::size_t length) {
  auto *run = static_cast<ApiRun *>(user);
  run->script.append(record, length);
  run->console.append(record, length);
  return 0;
}

inline int takeDiagnostic(void *user, const qav2tuz_diagnostic *diagnostic) {
  auto *run = static_cast<ApiRun *>(user);
  const std::string line = diagnosticLine(*diagnostic);
  run->messages += line;
  run->console += line;
  run->diagnostics.push_back(*diagnostic);
  run->texts.emplace_back(diagnostic->message, diagnostic->message_length);
  run->subjects.push_back(static_cast<std::size_t>(diagnostic->subject - diagnostic->message));
  return 0;
}
} // namespace testing_detail

/// What the last translation on `handle` collected, as an ApiRun with its script and messages.
inline ApiRun collectedRun(const qav2tuz_translation *handle, qav2tuz_status status) {
  ApiRun run;
  run.status = status;
  std::size_t length = 0;
  const char *script = qav2tuz_get_script(handle, &length);
  run.script.assign(script, length);
  for (std::size_t i = 0; i < qav2tuz_get_diagnostic_count(handle); ++i)
    run.messages += diagnosticLine(*qav2tuz_get_diagnostic(handle, i));
  return run;
}

/// The bytes of a file.
inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// Translates bytes in memory through the C API with output functions, under `name`.
inline ApiRun apiTranslate(std::string_view name, std::string_view source) {
  ApiRun run;
  qav2tuz_translation *translation = qav2tuz_new();
  qav2tuz_set_script_fn(translation, testing_detail::takeScript, &run);
  qav2tuz_set_diagnostic_fn(translation, testing_detail::takeDiagnostic, &run);
  run.status = qav2tuz_translate_memory(translation, std::string(name).c_str(), source.data(), source.size());
  qav2tuz_free(translation);
  for (std::size_t i = 0; i < run.diagnostics.size(); ++i) {
    run.diagnostics[i].message = run.texts[i].c_str();
    run.diagnostics[i].subject = run.texts[i].c_str() + run.subjects[i];
    run.diagnostics[i].source_name = nullptr; // it named the handle's copy, freed now
  }
  return run;
}

/// The same into strings; script and messages may be the same string, to see them in the order
/// in which they come. Answers the command's exit status: 0 to the end, 1 stopped.
inline int translateMemory(std::string_view name, std::string_view source, std::string &script, std::string &messages) {
  const ApiRun run = apiTranslate(name, source);
  if (&script == &messages) {
    script += run.console;
  } else {
    script += run.script;
    messages += run.messages;
  }
  return run.status == QAV2TUZ_OK ? 0 : 1;
}
