/* SPDX-FileCopyrightText: 2026 the qav2tuz developers */
/* SPDX-License-Identifier: MIT */
/* Translates a QAV keyboard map through the qav2tuz library and prints its diagnostics as a
 * table: severity, the line the command names, where the token stands, and the message.
 *
 *   embed MAP.qav [SCRIPT.tuz]
 *
 * The script goes to SCRIPT.tuz when it is named. The exit status is 0 when the whole map was
 * translated, 1 when it was not, 2 on any other failure. */
#include <qav2tuz/qav2tuz.h>

#include <stdio.h>

static int writeScript(FILE *out, const qav2tuz_translation *translation) {
  size_t length = 0;
  const char *script = qav2tuz_get_script(translation, &length);
  return fwrite(script, 1, length, out) == length && fflush(out) == 0;
}

int main(int argc, char **argv) {
  qav2tuz_translation *translation;
  qav2tuz_status status;
  size_t i;
  int result = 2;

  if (argc < 2) {
    fprintf(stderr, "usage: embed MAP.qav [SCRIPT.tuz]\n");
    return 2;
  }
  translation = qav2tuz_new();
  if (translation == NULL) {
    fprintf(stderr, "embed: %s\n", qav2tuz_status_string(QAV2TUZ_NO_MEMORY));
    return 2;
  }
  status = qav2tuz_translate_file(translation, argv[1], NULL);
  if (status != QAV2TUZ_OK && status != QAV2TUZ_STOPPED) {
    fprintf(stderr, "embed: %s: %s\n", argv[1], qav2tuz_status_string(status));
    qav2tuz_free(translation);
    return 2;
  }

  printf("qav2tuz %s: %s, %lld lines written, table %s at the end\n", qav2tuz_version(), qav2tuz_status_string(status),
         (long long)qav2tuz_get_line_count(translation),
         qav2tuz_get_function_table(translation) == QAV2TUZ_TABLE_HP ? "HP" : "VT");
  printf("%-8s %6s %10s  %s\n", "severity", "line", "at", "message");
  for (i = 0; i < qav2tuz_get_diagnostic_count(translation); ++i) {
    const qav2tuz_diagnostic *d = qav2tuz_get_diagnostic(translation, i);
    char at[48] = "-";
    if (d->position_line > 0)
      snprintf(at, sizeof at, "%lld:%lld", (long long)d->position_line, (long long)d->position_column);
    /* A message may quote a word of the source with any bytes in it: print it by its length. */
    printf("%-8s %6lld %10s  %.*s\n", d->severity == QAV2TUZ_ERROR ? "error" : "warning", (long long)d->line, at,
           (int)d->message_length, d->message);
  }
  result = status == QAV2TUZ_OK ? 0 : 1;

  if (argc > 2) {
    FILE *out = fopen(argv[2], "wb");
    if (out == NULL || !writeScript(out, translation)) {
      fprintf(stderr, "embed: cannot write %s\n", argv[2]);
      result = 2;
    }
    if (out != NULL && fclose(out) != 0)
      result = 2;
  }
  qav2tuz_free(translation);
  return result;
}
