/* SPDX-FileCopyrightText: 2026 the qav2tuz developers */
/* SPDX-License-Identifier: MIT */
/* Calls into the API as a C program makes them, with values that C lets any int take. */
#include "qav2tuz/qav2tuz.h"

const char *status_string_from_c(int value);
const qav2tuz_code_info *code_info_from_c(int value);

const char *status_string_from_c(int value) { return qav2tuz_status_string((qav2tuz_status)value); }

const qav2tuz_code_info *code_info_from_c(int value) { return qav2tuz_get_code_info((qav2tuz_code)value); }
