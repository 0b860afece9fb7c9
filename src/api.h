// The handle behind the C API: a translator, where its output goes, and what the last run left.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "qavfile.h"
#include "translate.h"

#include <cstddef>
#include <string>
#include <vector>

struct qav2tuz_translation {
  Translator translator;
  qav2tuz_script_fn scriptFn = nullptr;
  void *scriptUser = nullptr;
  qav2tuz_diagnostic_fn diagnosticFn = nullptr;
  void *diagnosticUser = nullptr;
  int running = 0;                      ///< 1 during a translation: a call back into the handle is refused
  std::size_t blockSize = qavBlockSize; ///< the reader's block; tests compare runs with other sizes

  // What the last translation left.
  std::string sourceName;
  std::string script;                          ///< the collected script lines
  std::vector<qav2tuz_diagnostic> diagnostics; ///< the collected diagnostics; messages point into `messages`
  std::vector<std::size_t> messageStarts;      ///< where each collected message begins in `messages`
  std::string messages;                        ///< the collected messages, each followed by a NUL
  qav2tuz_stop_reason stopReason = QAV2TUZ_STOP_NONE;
  qav2tuz_table table = QAV2TUZ_TABLE_VT;
  std::int64_t lineCount = 0;
};
