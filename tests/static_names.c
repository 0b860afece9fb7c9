/* SPDX-FileCopyrightText: 2026 the qav2tuz developers */
/* SPDX-License-Identifier: MIT */
/* A C program whose own globals bear the names of the library's insides, linked with the static
 * library: only the API's names and names in the library's namespace leave the archive, so
 * nothing clashes. It translates one line and prints the script. */
#include <qav2tuz/qav2tuz.h>

#include <stdio.h>
#include <string.h>

int keyTable = 1;
int shiftTable = 2;
int vtFunctionTable = 3;
int hpFunctionTable = 4;
int translateLine(void);
int translateLine(void) { return keyTable; }
int equalsIgnoreCase(const char *a, const char *b);
int equalsIgnoreCase(const char *a, const char *b) { return strcmp(a, b) == 0; }
void qavFileCheckFailed(void);
void qavFileCheckFailed(void) {}
int hostRead(int fd);
int hostRead(int fd) { return fd; }

int main(void) {
  static const char map[] = "alt F1 = HELP-SCREEN\n";
  size_t length = 0;
  const char *script;
  qav2tuz_translation *t = qav2tuz_new();
  if (t == NULL || qav2tuz_translate_memory(t, "names.qav", map, sizeof map - 1) != QAV2TUZ_OK)
    return 1;
  script = qav2tuz_get_script(t, &length);
  fwrite(script, 1, length, stdout);
  qav2tuz_free(t);
  return translateLine() + shiftTable + vtFunctionTable + hpFunctionTable == 10 && equalsIgnoreCase("a", "a") ? 0 : 1;
}
