/* SPDX-FileCopyrightText: 2026 the qav2tuz developers */
/* SPDX-License-Identifier: MIT */
/* Prints what the library makes of every code point but the surrogates, through the public calls:
 * the columns that qav2tuz_terminal_columns gives its UTF-8 form, and 1 when qav2tuz_terminal_name
 * shows it as it is (0 when it shows '?'s), as runs of code points alike: "FIRST LAST COLUMNS
 * SHOWN", the code points in hex; a run goes on over the surrogates. widths_test.py checks them
 * against Python's unicodedata. */
#include "qav2tuz/qav2tuz.h"

#include <stdio.h>
#include <string.h>

static size_t encode(unsigned long point, char *out) {
  if (point < 0x80) {
    out[0] = (char)point;
    return 1;
  }
  if (point < 0x800) {
    out[0] = (char)(0xc0 | (point >> 6));
    out[1] = (char)(0x80 | (point & 0x3f));
    return 2;
  }
  if (point < 0x10000) {
    out[0] = (char)(0xe0 | (point >> 12));
    out[1] = (char)(0x80 | ((point >> 6) & 0x3f));
    out[2] = (char)(0x80 | (point & 0x3f));
    return 3;
  }
  out[0] = (char)(0xf0 | (point >> 18));
  out[1] = (char)(0x80 | ((point >> 12) & 0x3f));
  out[2] = (char)(0x80 | ((point >> 6) & 0x3f));
  out[3] = (char)(0x80 | (point & 0x3f));
  return 4;
}

int main(void) {
  unsigned long point, first = 0, last = 0;
  size_t runColumns = 0;
  int runShown = -1;
  for (point = 0; point < 0x110000; ++point) {
    char bytes[4], form[16];
    size_t length, columns;
    int shown;
    if (point >= 0xd800 && point <= 0xdfff) /* no UTF-8 character */
      continue;
    length = encode(point, bytes);
    columns = qav2tuz_terminal_columns(bytes, length);
    qav2tuz_terminal_name(bytes, length, form, sizeof form, NULL);
    shown = strlen(form) == length && memcmp(form, bytes, length) == 0;
    if (runShown >= 0 && (columns != runColumns || shown != runShown)) {
      printf("%lx %lx %u %d\n", first, last, (unsigned)runColumns, runShown);
      runShown = -1;
    }
    if (runShown < 0) {
      first = point;
      runColumns = columns;
      runShown = shown;
    }
    last = point;
  }
  printf("%lx %lx %u %d\n", first, last, (unsigned)runColumns, runShown);
  return 0;
}
