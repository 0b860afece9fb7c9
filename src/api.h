// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The handle behind the C API: a translator, where its output goes, and what the last run left.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "qavfile.h"
#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct qav2tuz_translation {
  qav2tuz::Translator translator;
  qav2tuz_script_fn scriptFn = nullptr;
  qav2tuz_script_line_fn scriptLineFn = nullptr;
  void *scriptUser = nullptr;
  qav2tuz_diagnostic_fn diagnosticFn = nullptr;
  void *diagnosticUser = nullptr;
  int running = 0;                               ///< 1 during a translation: a call back into the handle is refused
  int freeWhenDone = 0;                          ///< 1 once qav2tuz_free was called during the translation
  qav2tuz_status lastStatus = QAV2TUZ_INVALID;   ///< what the last translation call answered; INVALID before the first
  std::size_t blockSize = qav2tuz::qavBlockSize; ///< the reader's block; tests compare runs with other sizes

  // What the last translation left. The lists keep their room from one run to the next.
  std::string sourceName;
  std::string script;                           ///< the collected script lines
  std::vector<qav2tuz_script_line> scriptLines; ///< each collected line; records point into `script`
  std::vector<qav2tuz_diagnostic> diagnostics;  ///< the collected diagnostics; messages point into `messages`
  std::string messages;                         ///< the collected messages, each followed by a NUL
  std::string lineTexts;                        ///< the texts of their lines, each followed by a NUL
  qav2tuz_stop_reason stopReason = QAV2TUZ_STOP_NONE;
  qav2tuz_table table = QAV2TUZ_TABLE_VT;
  std::int64_t lineCount = 0;
  std::int64_t ctrlZOffset = -1;
  int textAfterCtrlZ = 0;

  // Room for the arguments of the next translation, which may point into what the last one left.
  std::string nextName;
  std::string sourceCopy; ///< bytes in memory that lie in the handle's own lists
};

namespace qav2tuz {

/// What the handle's last translation call answered: QAV2TUZ_INVALID before its first, while it
/// runs, after one thrown out of by a caller's function, and for a NULL handle.
qav2tuz_status lastStatus(const qav2tuz_translation *translation);

} // namespace qav2tuz
