/* SPDX-FileCopyrightText: 2026 the qav2tuz developers */
/* SPDX-License-Identifier: MIT */
/* The public header read alone by a C99 compiler with its warnings on: the build is the test. */
#include "qav2tuz/qav2tuz.h"

#if QAV2TUZ_VERSION_NUMBER != QAV2TUZ_VERSION_MAJOR * 10000 + QAV2TUZ_VERSION_MINOR * 100 + QAV2TUZ_VERSION_PATCH
#error "the version number does not match its parts"
#endif

/* Declared ahead of its definition so that a warning for external functions without a prototype,
   such as -Wmissing-prototypes, stays quiet; in C99 it is the void that makes this a prototype. */
int header_test_uses_every_type(void);

int header_test_uses_every_type(void) {
  /* Filled by position, so the order of the fields counts: one moved or inserted in the header can
     put a string where a number belongs, which the compiler reports. Each length matches its text,
     as 7 for "message" and 4 for "line". */
  qav2tuz_diagnostic diagnostic = {
      QAV2TUZ_WARNING,  1, 1,      1, 7, "message", 7, "name.qav", QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, "message", 0,
      QAV2TUZ_TABLE_VT, 1, "line", 4};
  qav2tuz_script_line line = {"\n", 1, 1, 1, QAV2TUZ_TABLE_VT};
  qav2tuz_token token = {QAV2TUZ_TOKEN_KEY_NAME, 1, 1, 2, "F1", "", QAV2TUZ_CODE_NONE, QAV2TUZ_TABLE_VT};
  /* A plain 0 is a null pointer constant, so no other header is needed for NULL. */
  qav2tuz_token_fn tokens = 0;
  const qav2tuz_code_info *info = qav2tuz_get_code_info(QAV2TUZ_CODE_READ_ERROR);
  qav2tuz_status status = QAV2TUZ_OK;
  qav2tuz_stop_reason reason = QAV2TUZ_STOP_NONE;
  qav2tuz_table table = QAV2TUZ_TABLE_VT;
  qav2tuz_script_fn script = 0;
  qav2tuz_diagnostic_fn diagnostics = 0;
  qav2tuz_read_fn read = 0;
  qav2tuz_script_line_fn lines = 0;
  qav2tuz_store_write_fn storeWrite = 0;
  qav2tuz_store_read_fn storeRead = 0;
  qav2tuz_map_outcome outcome = QAV2TUZ_MAP_REFUSED_LINK;
  qav2tuz_script_state state = QAV2TUZ_SCRIPT_KEPT;
  /* The sum has no meaning of its own: it reads every local, so none is reported as unused. Each
     of the seven null function pointers adds 1. */
  return (int)diagnostic.line + (int)status + (int)reason + (int)table + (script == 0) + (diagnostics == 0) +
         (read == 0) + (lines == 0) + (int)line.length + (info != 0) + (int)token.role + (tokens == 0) +
         (storeWrite == 0) + (storeRead == 0) + (int)outcome + (int)state + (int)diagnostic.physical_line +
         (int)diagnostic.line_text_length;
}
