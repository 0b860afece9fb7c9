// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The records of numbers that the module's calls hand to JavaScript, each field at a named place.
// binding.cpp writes them by these names; build.mjs reads this file and gives web/engine.js the same
// names with their places, so that the two sides cannot count differently. Each field is
// FIELD(name, slots): its place is the sum of the slots before it. Every number is a double, which
// holds an address of the module's memory or a count exactly.
#pragma once

#include <cstddef>

// What the editor's translation leaves (webEditorTranslate, webFindDiagnostics).
#define WEB_EDITOR_OUTCOME(FIELD)                                                                                      \
  FIELD(status, 1)          /* a qav2tuz_status */                                                                     \
  FIELD(lineCount, 1)       /* script lines written */                                                                 \
  FIELD(table, 1)           /* the function table in force at the end, a qav2tuz_table */                              \
  FIELD(ctrlZOffset, 1)     /* the offset of the Ctrl-Z that ended the text, or -1 */                                  \
  FIELD(textAfterCtrlZ, 1)  /* 1 when text followed it */                                                              \
  FIELD(total, 1)           /* every diagnostic, kept or not */                                                        \
  FIELD(scriptBlocks, 1)    /* the address of the table of the script's blocks */                                      \
  FIELD(scriptLength, 1)    /* the script's bytes */                                                                   \
  FIELD(firstLineBlocks, 1) /* the address of the table of blocks of each line's first source line */                  \
  FIELD(lastLineBlocks, 1)  /* the same for each line's last source line */                                            \
  FIELD(scriptLines, 1)     /* the lines in those blocks */                                                            \
  FIELD(kept, 1)            /* the address of the kept diagnostics, WEB_DIAGNOSTIC records */                          \
  FIELD(keptCount, 1)       /* how many */                                                                             \
  FIELD(keptTexts, 1)       /* the address of their messages, one after another */                                     \
  FIELD(error, 1)           /* the address of the stopping error's record, or 0 */                                     \
  FIELD(errorText, 1)       /* the address of its message */                                                           \
  FIELD(passed, 1)          /* in a search, the diagnostics passed over before the kept ones */                        \
  FIELD(hpFrom, 1)          /* the first line at whose start the HP function table is in force, or 0 */                \
  FIELD(counts, 32)         /* the diagnostics of each code, by code */

// One diagnostic kept for the editor.
#define WEB_DIAGNOSTIC(FIELD)                                                                                          \
  FIELD(severity, 1)     /* a qav2tuz_severity */                                                                      \
  FIELD(line, 1)         /* the printed line */                                                                        \
  FIELD(positionLine, 1) /* the physical position of its token (0: none) */                                            \
  FIELD(positionColumn, 1)                                                                                             \
  FIELD(positionLength, 1)                                                                                             \
  FIELD(code, 1)      /* a qav2tuz_code */                                                                             \
  FIELD(messageAt, 1) /* the message's offset in the texts */                                                          \
  FIELD(messageLength, 1)                                                                                              \
  FIELD(subjectAt, 1) /* the subject's offset within the message */                                                    \
  FIELD(subjectLength, 1)

// What one map of a folder leaves (webReportTranslate).
#define WEB_MAP_OUTCOME(FIELD)                                                                                         \
  FIELD(status, 1) /* a qav2tuz_status */                                                                              \
  FIELD(lineCount, 1)                                                                                                  \
  FIELD(table, 1)                                                                                                      \
  FIELD(ctrlZOffset, 1)                                                                                                \
  FIELD(textAfterCtrlZ, 1)                                                                                             \
  FIELD(warnings, 1)                                                                                                   \
  FIELD(stopLine, 1)    /* the line it stopped at, or 0 */                                                             \
  FIELD(stopMessage, 1) /* the address of the stopping error's message */                                              \
  FIELD(stopMessageLength, 1)

// One token of the lines described for the editor's colours and hints (webDescribe).
#define WEB_TOKEN(FIELD)                                                                                               \
  FIELD(role, 1) /* a qav2tuz_token_role */                                                                            \
  FIELD(line, 1) /* its line among those described, from 1 */                                                          \
  FIELD(column, 1)                                                                                                     \
  FIELD(length, 1)                                                                                                     \
  FIELD(code, 1)             /* the qav2tuz_code of the diagnostic it gave, or 0 */                                    \
  FIELD(table, 1)            /* the function table in force when it was read */                                        \
  FIELD(translation, 1)      /* the address of what it becomes, a constant C string, or 0 */                           \
  FIELD(translationAfter, 1) /* the address of the text after a key or character code's number */

// What a description leaves (webDescribe).
#define WEB_DESCRIPTION(FIELD)                                                                                         \
  FIELD(status, 1) /* a qav2tuz_status */                                                                              \
  FIELD(tokens, 1) /* the address of the tokens, WEB_TOKEN records */                                                  \
  FIELD(count, 1)  /* how many */

// Each record's places as an enumeration: a field's name is its first slot, `name_end` its last,
// and `size` the slots of the whole record.
#define WEB_PLACE(name, slots) name, name##_end = name + (slots)-1,
namespace editorField {
enum : std::size_t { WEB_EDITOR_OUTCOME(WEB_PLACE) size };
}
namespace diagnosticField {
enum : std::size_t { WEB_DIAGNOSTIC(WEB_PLACE) size };
}
namespace mapField {
enum : std::size_t { WEB_MAP_OUTCOME(WEB_PLACE) size };
}
namespace tokenField {
enum : std::size_t { WEB_TOKEN(WEB_PLACE) size };
}
namespace descriptionField {
enum : std::size_t { WEB_DESCRIPTION(WEB_PLACE) size };
}
#undef WEB_PLACE
