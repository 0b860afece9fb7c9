/* qav2tuz: translates keyboard maps written in the QAV keyboard-map language into scripts of
 * KEYMAP commands in the TUZ command language.
 *
 * One translation handle holds everything a run needs; make one with qav2tuz_new, run as many
 * translations through it as you like, one at a time, and free it with qav2tuz_free. Different
 * handles share nothing that changes, so they may run at the same time on different threads.
 *
 * A translation hands out the script line by line and the diagnostics one by one, either to
 * functions of the caller's or into lists that the handle keeps until its next run. Nothing is
 * written to the process's standard streams. Every call answers with a status code; none throws,
 * exits or aborts on any input or any misuse that this header describes.
 *
 * docs/api.md describes every call with a complete example. */
#ifndef QAV2TUZ_H
#define QAV2TUZ_H

#include <stddef.h>
#include <stdint.h>

#define QAV2TUZ_VERSION "1.0.0"
#define QAV2TUZ_VERSION_MAJOR 1
#define QAV2TUZ_VERSION_MINOR 0
#define QAV2TUZ_VERSION_PATCH 0
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in the preprocessor. */
#define QAV2TUZ_VERSION_NUMBER 10000

#if defined(_WIN32) && defined(QAV2TUZ_SHARED_BUILD)
#define QAV2TUZ_API __declspec(dllexport)
#elif defined(__GNUC__) && defined(QAV2TUZ_SHARED_BUILD)
#define QAV2TUZ_API __attribute__((visibility("default")))
#else
#define QAV2TUZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* How a call ended. */
typedef enum qav2tuz_status {
  QAV2TUZ_OK = 0,            /* done; a translation ran to the end of its source (warnings allowed) */
  QAV2TUZ_STOPPED = 1,       /* the translation stopped before the end; see qav2tuz_get_stop_reason */
  QAV2TUZ_NO_MEMORY = 2,     /* memory ran out; what was handed out before stands */
  QAV2TUZ_WRITE_REFUSED = 3, /* an output function of the caller's refused a record */
  QAV2TUZ_INVALID = 4,       /* invalid arguments, or a call into a handle that is running */
  QAV2TUZ_NOT_FOUND = 5      /* the named file cannot be opened for reading, or is a directory */
} qav2tuz_status;

/* Why a translation stopped before the end of its source. Its error diagnostic says it too. */
typedef enum qav2tuz_stop_reason {
  QAV2TUZ_STOP_NONE = 0,              /* it did not stop */
  QAV2TUZ_STOP_EQUALS_EXPECTED = 1,   /* a key not followed by an equals sign */
  QAV2TUZ_STOP_FUNCTION_EXPECTED = 2, /* an equals sign not followed by a function */
  QAV2TUZ_STOP_EOF_IN_STRING = 3,     /* the source ended inside a quoted string */
  QAV2TUZ_STOP_LINE_TOO_LONG = 4,     /* a line of more than 65,535 characters */
  QAV2TUZ_STOP_READ_ERROR = 5         /* reading the source failed */
} qav2tuz_stop_reason;

/* The function table in force: VT from the start, HP once a TERM statement has been read. */
typedef enum qav2tuz_table { QAV2TUZ_TABLE_VT = 0, QAV2TUZ_TABLE_HP = 1 } qav2tuz_table;

typedef enum qav2tuz_severity { QAV2TUZ_WARNING = 0, QAV2TUZ_ERROR = 1 } qav2tuz_severity;

/* One diagnostic about the source. The command prints it as
 * "SOURCE(LINE) : warning: MESSAGE" or "SOURCE(LINE) : error: MESSAGE".
 * Its pointers are borrowed: from a diagnostic function, valid during that call; from
 * qav2tuz_get_diagnostic, until the handle's next translation or qav2tuz_free. */
typedef struct qav2tuz_diagnostic {
  qav2tuz_severity severity;
  int64_t line;            /* the line number as the diagnostic line prints it */
  int64_t position_line;   /* the physical line (every line feed counts) of the token that the
                              message is about, from 1; 0 when it has no position */
  int64_t position_column; /* that token's first byte in its line, from 1, counting every byte;
                              0 when it has no position */
  int64_t position_length; /* how many bytes of that line the token covers from there; 0 for a
                              line end and when it has no position */
  const char *message;     /* the message alone, such as "Key 'F21' not recognized; line skipped";
                              a NUL follows it, but a word of the source may hold NUL bytes too */
  size_t message_length;   /* its length in bytes */
  const char *source_name; /* the source name given to the translation, NUL-terminated */
} qav2tuz_diagnostic;

/* The opaque translation handle. */
typedef struct qav2tuz_translation qav2tuz_translation;

/* Takes one script line: `length` bytes at `record`, its newline included.
 * Answers 0 to go on, or nonzero to refuse it: the translation then ends with
 * QAV2TUZ_WRITE_REFUSED and hands out nothing more. The bytes are borrowed for the call. */
typedef int (*qav2tuz_script_fn)(void *user, const char *record, size_t length);

/* Takes one diagnostic, borrowed for the call; answers 0 to go on, nonzero to refuse it. */
typedef int (*qav2tuz_diagnostic_fn)(void *user, const qav2tuz_diagnostic *diagnostic);

/* Fills `buffer` with up to `size` bytes of the source and sets `*count` to how many it gave;
 * a count of 0 is the end of the source. Answers 0, or nonzero when reading failed: the
 * translation then stops with QAV2TUZ_STOP_READ_ERROR. */
typedef int (*qav2tuz_read_fn)(void *user, void *buffer, size_t size, size_t *count);

/* The library's version, "1.0.0"; a static string. */
QAV2TUZ_API const char *qav2tuz_version(void);

/* A short text for a status, such as "out of memory"; a static string, never NULL. */
QAV2TUZ_API const char *qav2tuz_status_string(qav2tuz_status status);

/* A new handle, collecting the script and the diagnostics itself; NULL when out of memory.
 * The caller owns it and frees it with qav2tuz_free. */
QAV2TUZ_API qav2tuz_translation *qav2tuz_new(void);

/* Frees a handle and everything it holds; NULL is allowed. Not from inside one of its own
 * output or read functions. */
QAV2TUZ_API void qav2tuz_free(qav2tuz_translation *translation);

/* Sends the script lines to `fn` with `user`, or, with a NULL `fn`, collects them in the handle
 * (the start). Holds for the handle's later translations. */
QAV2TUZ_API qav2tuz_status qav2tuz_set_script_fn(qav2tuz_translation *translation, qav2tuz_script_fn fn, void *user);

/* Sends the diagnostics to `fn` with `user`, or, with a NULL `fn`, collects them in the handle
 * (the start). Holds for the handle's later translations. */
QAV2TUZ_API qav2tuz_status qav2tuz_set_diagnostic_fn(qav2tuz_translation *translation, qav2tuz_diagnostic_fn fn,
                                                     void *user);

/* Translates `length` bytes at `bytes` (NULL only with a length of 0), naming the source
 * `source_name` (not NULL) in the diagnostics. The bytes are only read during the call. */
QAV2TUZ_API qav2tuz_status qav2tuz_translate_memory(qav2tuz_translation *translation, const char *source_name,
                                                    const void *bytes, size_t length);

/* Translates the file at `path`, naming it `source_name`, or `path` itself when that is NULL.
 * QAV2TUZ_NOT_FOUND, with nothing handed out, when it cannot be opened for reading. */
QAV2TUZ_API qav2tuz_status qav2tuz_translate_file(qav2tuz_translation *translation, const char *path,
                                                  const char *source_name);

/* Translates what `read` gives, called with `user` until it gives no more, naming the source
 * `source_name` (not NULL). Reading stops at the first Ctrl-Z byte, the end of a QAV text. */
QAV2TUZ_API qav2tuz_status qav2tuz_translate_reader(qav2tuz_translation *translation, const char *source_name,
                                                    qav2tuz_read_fn read, void *user);

/* The script that the last translation collected: its bytes, with a NUL after them, and their
 * number in `*length` (when `length` is not NULL). Empty while a script function is set; NULL
 * for a NULL handle. Valid until the handle's next translation or qav2tuz_free. */
QAV2TUZ_API const char *qav2tuz_get_script(const qav2tuz_translation *translation, size_t *length);

/* How many diagnostics the last translation collected (0 while a diagnostic function is set). */
QAV2TUZ_API size_t qav2tuz_get_diagnostic_count(const qav2tuz_translation *translation);

/* Collected diagnostic number `index`, from 0; NULL when there is none. Valid until the handle's
 * next translation or qav2tuz_free. */
QAV2TUZ_API const qav2tuz_diagnostic *qav2tuz_get_diagnostic(const qav2tuz_translation *translation, size_t index);

/* How many script lines the last translation handed out. */
QAV2TUZ_API int64_t qav2tuz_get_line_count(const qav2tuz_translation *translation);

/* Why the last translation stopped, or QAV2TUZ_STOP_NONE. */
QAV2TUZ_API qav2tuz_stop_reason qav2tuz_get_stop_reason(const qav2tuz_translation *translation);

/* The function table in force at the end of the last translation. */
QAV2TUZ_API qav2tuz_table qav2tuz_get_function_table(const qav2tuz_translation *translation);

#ifdef __cplusplus
}
#endif

#endif /* QAV2TUZ_H */
