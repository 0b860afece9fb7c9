/* SPDX-FileCopyrightText: 2026 the qav2tuz developers */
/* SPDX-License-Identifier: MIT */
/* qav2tuz: translates keyboard maps written in the QAV keyboard-map language into scripts of
 * KEYMAP commands in the TUZ command language.
 *
 * One translation handle holds everything a run needs; make one with qav2tuz_new, run as many
 * translations through it as you like, one at a time, and free it with qav2tuz_free. Different
 * handles share nothing that changes, so they may run at the same time on different threads.
 *
 * A translation hands out the script line by line and the diagnostics one by one, either to
 * functions of the caller's or into lists that the handle keeps until its next translation.
 * Nothing is written to the process's standard streams. Every call answers with a status code or
 * a plain value; no input and no misuse that this header describes makes a call throw, exit or
 * abort. (A broken internal invariant is a bug in the library: it is reported on standard error
 * and stops the program.)
 *
 * Growing: records handed out by pointer gain fields only at their end, and enumerators keep
 * their values and are never reused; a caller never indexes into a record or assumes its size.
 * qav2tuz_version_number tells what the library that a program runs with offers.
 *
 * docs/api.md describes every call with a complete example. */
#ifndef QAV2TUZ_H
#define QAV2TUZ_H

#include <stddef.h>
#include <stdint.h>

/* The version of the library, and of the whole project: the build takes it from here. */
#define QAV2TUZ_VERSION "1.6.0"
#define QAV2TUZ_VERSION_MAJOR 1
#define QAV2TUZ_VERSION_MINOR 6
#define QAV2TUZ_VERSION_PATCH 0
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in the preprocessor. */
#define QAV2TUZ_VERSION_NUMBER 10600

#if defined(_WIN32) && defined(QAV2TUZ_SHARED_BUILD)
#define QAV2TUZ_API __declspec(dllexport)
#elif defined(__GNUC__) && defined(QAV2TUZ_SHARED_BUILD)
#define QAV2TUZ_API __attribute__((visibility("default")))
#else
#define QAV2TUZ_API
#endif

/* In C++11 and later the enumerations have int as their underlying type, as their values have in C,
 * so that any int a caller passes in their place (an unknown status, say) is a value of the type.
 * (C++98 cannot say so; there the type stays the compiler's choice, which holds every value.) */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define QAV2TUZ_ENUM_TYPE : int
#else
#define QAV2TUZ_ENUM_TYPE
#endif
#define QAV2TUZ_ENUM(name) enum name QAV2TUZ_ENUM_TYPE /* the same, as the 1.1 header wrote it */

#ifdef __cplusplus
extern "C" {
#endif

/* How a call ended. */
typedef enum qav2tuz_status QAV2TUZ_ENUM_TYPE {
  QAV2TUZ_OK = 0,            /* done; a translation ran to the end of its source (warnings allowed) */
  QAV2TUZ_STOPPED = 1,       /* the translation stopped before the end; see qav2tuz_get_stop_reason */
  QAV2TUZ_NO_MEMORY = 2,     /* memory ran out; what was handed out before stands */
  QAV2TUZ_WRITE_REFUSED = 3, /* an output function of the caller's refused a record */
  QAV2TUZ_INVALID = 4,       /* invalid arguments, or a call into a handle that is running */
  QAV2TUZ_NOT_FOUND = 5      /* the named file cannot be opened for reading, or is a directory */
} qav2tuz_status;

/* Why a translation stopped before the end of its source. Its error diagnostic says it too. */
typedef enum qav2tuz_stop_reason QAV2TUZ_ENUM_TYPE {
  QAV2TUZ_STOP_NONE = 0,              /* it did not stop */
  QAV2TUZ_STOP_EQUALS_EXPECTED = 1,   /* a key not followed by an equals sign */
  QAV2TUZ_STOP_FUNCTION_EXPECTED = 2, /* an equals sign not followed by a function */
  QAV2TUZ_STOP_EOF_IN_STRING = 3,     /* the source ended inside a quoted string */
  QAV2TUZ_STOP_LINE_TOO_LONG = 4,     /* a line of more than 65,535 characters */
  QAV2TUZ_STOP_READ_ERROR = 5         /* reading the source failed */
} qav2tuz_stop_reason;

/* The function table in force: VT from the start, HP once a TERM statement has been read. */
typedef enum qav2tuz_table QAV2TUZ_ENUM_TYPE { QAV2TUZ_TABLE_VT = 0, QAV2TUZ_TABLE_HP = 1 } qav2tuz_table;

typedef enum qav2tuz_severity QAV2TUZ_ENUM_TYPE { QAV2TUZ_WARNING = 0, QAV2TUZ_ERROR = 1 } qav2tuz_severity;

/* What a diagnostic says, one code per message of the translator (since 1.1). The warnings that
 * end in "line skipped" leave their line out of the script; the errors stop the translation. */
typedef enum qav2tuz_code QAV2TUZ_ENUM_TYPE {
  QAV2TUZ_CODE_NONE = 0,                    /* no diagnostic: a token that gave none (since 1.4) */
  QAV2TUZ_CODE_SHIFT_CONVERTED = 1,         /* Shift state '%s' converted to '%s' */
  QAV2TUZ_CODE_SHIFT_IGNORED = 2,           /* Shift state '%s' ignored */
  QAV2TUZ_CODE_KEY_NOT_SUPPORTED = 3,       /* Key '%s' not supported; line skipped */
  QAV2TUZ_CODE_INT16_NOT_SUPPORTED = 4,     /* Int 16 spec not supported; line skipped */
  QAV2TUZ_CODE_INT9_NOT_SUPPORTED = 5,      /* Int 9 modifier not supported; line skipped */
  QAV2TUZ_CODE_KEY_NOT_RECOGNIZED = 6,      /* Key '%s' not recognized; line skipped */
  QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED = 7, /* Function '%s' not recognized; line skipped */
  QAV2TUZ_CODE_FUNCTION_NOT_SUPPORTED = 8,  /* Function '%s' not supported; line skipped */
  QAV2TUZ_CODE_EQUALS_EXPECTED = 9,         /* Equals sign expected after key; translation stopped */
  QAV2TUZ_CODE_FUNCTION_EXPECTED = 10,      /* Function expected after equals sign; translation stopped */
  QAV2TUZ_CODE_EOF_IN_STRING = 11,          /* End of file inside a quoted string; translation stopped */
  QAV2TUZ_CODE_LINE_TOO_LONG = 12,          /* Line too long; translation stopped */
  QAV2TUZ_CODE_READ_ERROR = 13              /* Unable to read source; translation stopped */
} qav2tuz_code;

/* One diagnostic about the source. The command prints it as qav2tuz_format_diagnostic does:
 * "SOURCE(LINE) : warning: MESSAGE" or "SOURCE(LINE) : error: MESSAGE".
 * Its pointers (message, subject, source_name, line_text) are borrowed: from a diagnostic
 * function, valid during that call; from qav2tuz_get_diagnostic, until the handle's next
 * translation starts, or qav2tuz_free. */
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
  /* Since 1.1: */
  qav2tuz_code code;     /* what it says */
  const char *subject;   /* the word of the source that the message quotes (the key, shift state
                            or function), within `message`, so no NUL follows it */
  size_t subject_length; /* its length in bytes; 0 when the message quotes no word */
  /* Since 1.4: */
  qav2tuz_table table; /* the function table in force when it was found */
  /* Since 1.5: */
  int64_t physical_line; /* the physical line (every line feed counts, from 1) that it is about:
                            position_line when it has a position, else the line the reader was on
                            when it found it (a line too long, a read error, the end of the source) */
  /* Since 1.6: */
  const char *line_text;   /* the bytes of physical line physical_line as the source holds them,
                              without its line end (the line feed, and a carriage return right
                              before it); the last line of a source ends at its end, at the Ctrl-Z
                              that ends the text, where reading failed, or, for a line too long,
                              where it became too long. It may hold NUL and any other byte, and no
                              NUL need follow it: read it by line_text_length */
  size_t line_text_length; /* its length in bytes */
} qav2tuz_diagnostic;

/* What a diagnostic code stands for (since 1.1). */
typedef struct qav2tuz_code_info {
  qav2tuz_code code;
  const char *identifier;    /* short and stable, such as "key-not-recognized" */
  const char *description;   /* one line, such as "A word in the key's place is no key name." */
  const char *format;        /* the message, with %s where it quotes words of the source */
  qav2tuz_severity severity; /* QAV2TUZ_ERROR for the codes that stop the translation */
  int skips_line;            /* 1 when the line it is about is left out of the script */
} qav2tuz_code_info;

/* One script line with the source lines it was translated from (since 1.1). */
typedef struct qav2tuz_script_line {
  const char *record;        /* the line's bytes, its newline included */
  size_t length;             /* their number */
  int64_t first_source_line; /* the first physical source line (every line feed counts, from 1) that
                                the line was translated from */
  int64_t last_source_line;  /* the last one: later than the first when a quoted string ran over a
                                line end, or a statement took the next line for its own */
  /* Since 1.4: */
  qav2tuz_table table; /* the function table in force once the line was translated: HP from the
                          line of the first TERM statement on */
} qav2tuz_script_line;

/* The opaque translation handle. */
typedef struct qav2tuz_translation qav2tuz_translation;

/* Takes one script line: `length` bytes at `record`, its newline included.
 * Answers 0 to go on, or nonzero to refuse it: the translation then ends with
 * QAV2TUZ_WRITE_REFUSED and hands out nothing more. The bytes are borrowed for the call. */
typedef int (*qav2tuz_script_fn)(void *user, const char *record, size_t length);

/* The same with the source lines of the script line; the record is borrowed for the call. */
typedef int (*qav2tuz_script_line_fn)(void *user, const qav2tuz_script_line *line);

/* Takes one diagnostic, borrowed for the call; answers 0 to go on, nonzero to refuse it.
 * Since 1.6 a diagnostic is handed out once the reader has passed the end of its physical line, so
 * that the line's text is known; the script lines and diagnostics made after it wait with it, and
 * everything keeps the order in which it was made. */
typedef int (*qav2tuz_diagnostic_fn)(void *user, const qav2tuz_diagnostic *diagnostic);

/* Fills `buffer` with up to `size` bytes of the source and sets `*count` to how many it gave;
 * a count of 0 is the end of the source. Answers 0, or nonzero when reading failed: the
 * translation then stops with QAV2TUZ_STOP_READ_ERROR. */
typedef int (*qav2tuz_read_fn)(void *user, void *buffer, size_t size, size_t *count);

/* The library's version, such as "1.1.0"; a static string. */
QAV2TUZ_API const char *qav2tuz_version(void);

/* The library's version as QAV2TUZ_VERSION_NUMBER gives it (since 1.1). */
QAV2TUZ_API int qav2tuz_version_number(void);

/* A short text for a status, such as "out of memory", and "unknown status" for any other value;
 * a static string, never NULL. */
QAV2TUZ_API const char *qav2tuz_status_string(qav2tuz_status status);

/* What a diagnostic code stands for: a static record, or NULL for a value that is no code
 * (since 1.1). */
QAV2TUZ_API const qav2tuz_code_info *qav2tuz_get_code_info(qav2tuz_code code);

/* Writes the diagnostic's line as the command prints it, "SOURCE(LINE) : warning: MESSAGE" and a
 * newline, into `buffer`: as much as `size` bytes take with a NUL after it, nothing when `size`
 * is 0 (`buffer` may then be NULL). Answers the whole line's length without the NUL, so that the
 * line was cut when the answer is `size` or more; 0 for a NULL diagnostic (since 1.1). */
QAV2TUZ_API size_t qav2tuz_format_diagnostic(const qav2tuz_diagnostic *diagnostic, char *buffer, size_t size);

/* A new handle, collecting the script and the diagnostics itself; NULL when out of memory.
 * The caller owns it and frees it with qav2tuz_free. */
QAV2TUZ_API qav2tuz_translation *qav2tuz_new(void);

/* Frees a handle and everything it holds; NULL is allowed. Called from inside one of the handle's
 * own output or read functions, it hands out nothing more, and the handle is freed when the
 * translation returns, which then answers QAV2TUZ_WRITE_REFUSED. */
QAV2TUZ_API void qav2tuz_free(qav2tuz_translation *translation);

/* The three output settings answer QAV2TUZ_OK, or QAV2TUZ_INVALID for a NULL handle and from
 * inside the handle's own run. They leave what the last translation collected as it is. */

/* Sends the script lines to `fn` with `user`, or, with a NULL `fn`, collects them in the handle
 * (the start). Holds for the handle's later translations; replaces a script line function. */
QAV2TUZ_API qav2tuz_status qav2tuz_set_script_fn(qav2tuz_translation *translation, qav2tuz_script_fn fn, void *user);

/* The same with the source lines of each script line (since 1.1); replaces a script function. */
QAV2TUZ_API qav2tuz_status qav2tuz_set_script_line_fn(qav2tuz_translation *translation, qav2tuz_script_line_fn fn,
                                                      void *user);

/* Sends the diagnostics to `fn` with `user`, or, with a NULL `fn`, collects them in the handle
 * (the start). Holds for the handle's later translations. */
QAV2TUZ_API qav2tuz_status qav2tuz_set_diagnostic_fn(qav2tuz_translation *translation, qav2tuz_diagnostic_fn fn,
                                                     void *user);

/* The translations. Each starts afresh: what the last one left is gone once it starts (the
 * outcome too, when the source cannot be opened). Every pointer argument may be one that the
 * handle handed out, such as a collected diagnostic's source_name or the collected script. From
 * inside the handle's own run each answers QAV2TUZ_INVALID and does nothing.
 *
 * An output or read function that throws a C++ exception ends the translation there: the
 * exception goes on to the caller of the translation, what was collected before it stands, and
 * the handle is ready for its next translation. (std::bad_alloc is taken as memory running out:
 * the translation answers QAV2TUZ_NO_MEMORY.)
 *
 * A translation that stops in the middle of a line reads on to the end of that line for the text
 * that its diagnostics carry (since 1.6); nothing that it reports changes by that. */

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

/* Translates what the open file descriptor `fd` reads from where it stands, naming the source
 * `source_name` (not NULL); the descriptor stays the caller's and open. (On Windows, a
 * descriptor of the C runtime that the library is linked with.) Since 1.1. */
QAV2TUZ_API qav2tuz_status qav2tuz_translate_fd(qav2tuz_translation *translation, int fd, const char *source_name);

/* What the last translation left. While the handle is running (called from inside one of its own
 * output or read functions), each getter answers as for a handle that has translated nothing:
 * the script is empty, there are no diagnostics and no script lines, 0 lines, QAV2TUZ_STOP_NONE,
 * QAV2TUZ_TABLE_VT, no Ctrl-Z. Each takes a NULL handle and answers the same for it, but for
 * qav2tuz_get_script, which answers NULL. */

/* The script that the last translation collected: its bytes, with a NUL after them, and their
 * number in `*length` (when `length` is not NULL). Empty when the last translation handed its
 * script to a function; NULL for a NULL handle. Valid until the handle's next translation
 * starts, or qav2tuz_free. */
QAV2TUZ_API const char *qav2tuz_get_script(const qav2tuz_translation *translation, size_t *length);

/* How many diagnostics the last translation collected (0 when it handed them to a function). */
QAV2TUZ_API size_t qav2tuz_get_diagnostic_count(const qav2tuz_translation *translation);

/* Collected diagnostic number `index`, from 0; NULL when there is none. Valid until the handle's
 * next translation starts, or qav2tuz_free. */
QAV2TUZ_API const qav2tuz_diagnostic *qav2tuz_get_diagnostic(const qav2tuz_translation *translation, size_t index);

/* Collected script line number `index`, from 0, with its source lines; NULL when there is none
 * (the last translation handed its script to a function, or index is not below the line count).
 * Its record points into the collected script. Valid as long as that is. Since 1.1. */
QAV2TUZ_API const qav2tuz_script_line *qav2tuz_get_script_line(const qav2tuz_translation *translation, size_t index);

/* How many script lines the last translation handed out and had accepted (a refused one does
 * not count). */
QAV2TUZ_API int64_t qav2tuz_get_line_count(const qav2tuz_translation *translation);

/* Why the last translation stopped, or QAV2TUZ_STOP_NONE. */
QAV2TUZ_API qav2tuz_stop_reason qav2tuz_get_stop_reason(const qav2tuz_translation *translation);

/* The function table in force at the end of the last translation. */
QAV2TUZ_API qav2tuz_table qav2tuz_get_function_table(const qav2tuz_translation *translation);

/* Where a Ctrl-Z ended the QAV text of the last translation: the byte offset of that Ctrl-Z in the
 * source, from 0, or -1 when no Ctrl-Z was read (the source ended, or the translation stopped,
 * before one). A single Ctrl-Z at the very end is the usual DOS end of a file. Since 1.1. */
QAV2TUZ_API int64_t qav2tuz_get_ctrl_z_offset(const qav2tuz_translation *translation);

/* 1 when bytes followed that Ctrl-Z in what was read of the source, text that was not translated;
 * 0 when none did, or no Ctrl-Z ended the text. (Reading stops at the Ctrl-Z: what follows it is
 * known only as far as the block that held it.) Since 1.1. */
QAV2TUZ_API int qav2tuz_get_text_after_ctrl_z(const qav2tuz_translation *translation);

/* ---- A migration report over many maps (since 1.2) ----------------------------------------------
 *
 * A report takes the outcome and the diagnostics of one map after another, as a program that
 * migrates a folder of maps translates them, and writes what they add up to: a summary for a
 * terminal with the list of what the migration lost, a JSON report, and a SARIF 2.1.0 log. Words
 * of the sources are written with one mapping: bytes 32 to 126 as themselves, bytes 128 to 255 as
 * the characters of code page 437 (in UTF-8), every other byte as the escape \u00XX; paths are
 * written as UTF-8 where they are UTF-8, and told apart by their bytes where they are not (in the
 * summary, as qav2tuz_terminal_name shows them).
 * docs/report.md describes the three forms and the mappings. A report is used by one thread at a
 * time.
 *
 * A report keeps the handle's promises. From inside one of its own write functions every call
 * into it answers QAV2TUZ_INVALID and changes nothing, but for qav2tuz_report_free (below). Each
 * call checks what it is given before anything changes: an answer other than QAV2TUZ_OK leaves
 * the report as it was. */

typedef struct qav2tuz_report qav2tuz_report;

/* How a map of a report ended. */
typedef enum qav2tuz_map_outcome QAV2TUZ_ENUM_TYPE {
  QAV2TUZ_MAP_TRANSLATED = 0,        /* translated to the end of its source (warnings allowed) */
  QAV2TUZ_MAP_STOPPED = 1,           /* the translation stopped before the end */
  QAV2TUZ_MAP_NOT_OPENED = 2,        /* its source could not be opened for reading */
  QAV2TUZ_MAP_REFUSED_EXISTS = 3,    /* not translated: its script exists, and may not be replaced */
  QAV2TUZ_MAP_REFUSED_READ_ONLY = 4, /* not translated: its script is read-only, or a folder */
  QAV2TUZ_MAP_REFUSED_SAME_FILE = 5, /* not translated: its script would be a source of the run */
  QAV2TUZ_MAP_REFUSED_COLLISION = 6, /* not translated: another map would write the same script */
  /* Each value's line stands as its release wrote it: a later value begins with the comma that
     the line before it lacks. */
  /* clang-format off */
  QAV2TUZ_MAP_NOT_WRITTEN = 7        /* its script could not be written, or not even opened */
  , QAV2TUZ_MAP_REFUSED_LINK = 8     /* not translated: a symbolic link stands where its script goes,
                                        and may not be replaced (since 1.5) */
  /* clang-format on */
} qav2tuz_map_outcome;

/* A flag of qav2tuz_report_new: keep every map, with its paths, outcome, counts, reason and
 * diagnostics, for the JSON report and the SARIF log. Without it a report keeps only what the
 * summary writes: how many maps ended each way with their lines written and skipped, each distinct
 * word that a warning names with the lines and maps it cost, the source path, line and message of
 * each map that stopped, and each folder not read with its path and reason; no other path, no
 * reason of a map and no diagnostic. */
#define QAV2TUZ_REPORT_DIAGNOSTICS 1u

/* A flag of qav2tuz_report_new (since 1.6): the records handed to qav2tuz_report_add_diagnostic
 * hold the fields of 1.6, line_text among them, as every record that a translation of 1.6 or later
 * hands out does, and the fingerprints are made from it. Without it the report reads no field of a
 * record past physical_line, so that a program built against an earlier header may hand over its
 * own copies of records, and a fingerprint is made from an empty line text. */
#define QAV2TUZ_REPORT_LINE_TEXT 2u

/* Takes `length` bytes of what a report writes; answers 0 to go on, nonzero to refuse them: the
 * writing then ends with QAV2TUZ_WRITE_REFUSED. The bytes are borrowed for the call. */
typedef int (*qav2tuz_write_fn)(void *user, const char *bytes, size_t length);

/* A new, empty report with `flags` (QAV2TUZ_REPORT_DIAGNOSTICS and QAV2TUZ_REPORT_LINE_TEXT, or
 * neither); NULL when out of memory, and for any other flag. */
QAV2TUZ_API qav2tuz_report *qav2tuz_report_new(unsigned flags);

/* Frees a report and all it holds; NULL is allowed. Called from inside one of the report's own
 * write functions, it hands out nothing more, and the report is freed when the writing returns,
 * which then answers QAV2TUZ_WRITE_REFUSED. */
QAV2TUZ_API void qav2tuz_report_free(qav2tuz_report *report);

/* Begins the report's next map: `source`, its path as found (not NULL), and `script`, the path its
 * script is written to (NULL when it has none). The strings are copied. QAV2TUZ_INVALID while a
 * map is begun and not ended. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_begin_map(qav2tuz_report *report, const char *source, const char *script);

/* Adds a diagnostic of the map begun last, as a translation handed it out (to a diagnostic
 * function, or collected); its strings are copied. QAV2TUZ_INVALID when no map is begun, after
 * the map's error (nothing follows it), and for a record that no translation of that map hands out:
 * a source_name other than the map's source, a NULL message, a code, severity, line or position
 * that is none, a message that is not the code's format filled with its subject, a subject that
 * does not lie in the message where the format puts it; a record without a position whose
 * physical_line comes before its line. Of a record with a position, physical_line is not read (it
 * is position_line): a program built against an earlier header hands over the records it was
 * handed, which hold the field, as they are (since 1.5). line_text and line_text_length are read
 * only in a report made with QAV2TUZ_REPORT_LINE_TEXT, where a record may hold NULL and 0 there
 * and a longer text than a line takes is none; without it, a record of a program built against
 * an earlier header ends before them (since 1.6). With a store (qav2tuz_report_set_store),
 * QAV2TUZ_WRITE_REFUSED when the store refused a block: the diagnostic is not added. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_add_diagnostic(qav2tuz_report *report, const qav2tuz_diagnostic *diagnostic);

/* Ends the map begun last. With the translation that has just translated it, the outcome is that
 * translation's (QAV2TUZ_MAP_TRANSLATED or QAV2TUZ_MAP_STOPPED, with its lines, the table in force
 * at the end and its Ctrl-Z) unless `outcome` is QAV2TUZ_MAP_NOT_WRITTEN: its script is not in
 * place, and it counts no lines written. With a NULL translation, `outcome` says why the map was
 * not translated (QAV2TUZ_MAP_NOT_WRITTEN: its script could not be opened); such a map has no
 * table. QAV2TUZ_INVALID when no map is begun, for an outcome that does not fit, for a
 * translation that is running or whose last translation call did not answer QAV2TUZ_OK or
 * QAV2TUZ_STOPPED (it never translated, or its results are not this map's), and for a map given
 * QAV2TUZ_SCRIPT_KEPT whose translation ran to its end; the map then stays begun. Ending a map
 * allocates nothing. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_end_map(qav2tuz_report *report, const qav2tuz_translation *translation,
                                                  qav2tuz_map_outcome outcome);

/* The three writers answer QAV2TUZ_INVALID while a map is begun and not ended. */

/* Writes the summary for a terminal `width` columns wide (at least 40; 0 for 80): how many maps
 * there were and how each ended, the lines written and skipped, the folders not read, and what
 * the migration lost. No line runs past the width (a word or path is shortened with an ellipsis,
 * a text wrapped), and it holds no control character but the line feed. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_write_summary(const qav2tuz_report *report, size_t width,
                                                        qav2tuz_write_fn write, void *user);

/* Writes the JSON report (docs/report.md). QAV2TUZ_INVALID for a report made without
 * QAV2TUZ_REPORT_DIAGNOSTICS; QAV2TUZ_WRITE_REFUSED also when its store could not read a block
 * back (qav2tuz_report_set_store). */
QAV2TUZ_API qav2tuz_status qav2tuz_report_write_json(const qav2tuz_report *report, qav2tuz_write_fn write, void *user);

/* Writes the SARIF 2.1.0 log: one rule per diagnostic code, one result per diagnostic, and one
 * invocation with a notification for each map not opened, refused or not written, each stopped
 * map whose script was kept, and each folder not read. A source is named by a URI relative to
 * `working_folder` (an absolute path, not NULL) when it lies inside it, else by an absolute file:
 * URI. QAV2TUZ_INVALID for a report made without QAV2TUZ_REPORT_DIAGNOSTICS; QAV2TUZ_WRITE_REFUSED
 * also when its store could not read a block back. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_write_sarif(const qav2tuz_report *report, const char *working_folder,
                                                      qav2tuz_write_fn write, void *user);

/* ---- What a run tells its report besides the maps (since 1.3) ---------------------------------
 *
 * A program that migrates a tree meets failures that no translation sees: a source that is no
 * regular file, a full disk, a folder that cannot be read. These calls give them to the report,
 * which writes them in the summary, the JSON report and the SARIF log (each folder, and each map
 * not opened, refused or not written, as a notification of the SARIF invocation), and tell it what
 * became of each script, and whether the run wrote anything at all. */

/* Gives the map begun last the reason why it was not opened or its script not written, in the
 * system's words, such as "No space left on device" or "Not a regular file" (copied; a later
 * call replaces it). Meant for the outcomes QAV2TUZ_MAP_NOT_OPENED and QAV2TUZ_MAP_NOT_WRITTEN:
 * a refused map's reason is its outcome, in the report's own words, unless one is given. It is
 * written for a map that ends not opened, refused or not written (in the JSON report and the SARIF
 * log; a report without QAV2TUZ_REPORT_DIAGNOSTICS does not keep it), and let go for one that
 * ends translated or stopped. QAV2TUZ_INVALID when no map is begun or `reason` is NULL. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_set_reason(qav2tuz_report *report, const char *reason);

/* Adds a folder of the run that could not be read through: its `path` as found and the `reason`
 * in the system's words (both copied, not NULL). The run is then unsuccessful. QAV2TUZ_INVALID
 * while a map is begun and not ended. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_add_unread_folder(qav2tuz_report *report, const char *path,
                                                            const char *reason);

/* Marks the run unsuccessful for a reason beyond its maps and folders (no map found, say). A run
 * is successful when this was not called, no folder was left unread and every map was translated
 * to its end and written; the SARIF log's invocation says which. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_set_run_failed(qav2tuz_report *report);

/* What became of a map's script, for a map that ends translated or stopped: the run made it where
 * there was none, replaced the file that was there, or left an existing regular file as it was,
 * for it held exactly the bytes of the new translation; or, for a stopped map, kept the script
 * that was there as it was, for a stopped translation never replaces a complete script. A state of
 * the script, not of the map: a stopped map whose partial script was equal stays stopped. */
typedef enum qav2tuz_script_state QAV2TUZ_ENUM_TYPE {
  /* Each value's line stands as its release wrote it, as in qav2tuz_map_outcome. */
  /* clang-format off */
  QAV2TUZ_SCRIPT_NEW = 0,      /* made where there was none: the state of a map ended without one */
  QAV2TUZ_SCRIPT_REPLACED = 1, /* it replaced the file that was there */
  QAV2TUZ_SCRIPT_UNCHANGED = 2 /* the file there was equal, and was left as it was */
  , QAV2TUZ_SCRIPT_KEPT = 3    /* the translation stopped, and the script there was kept as it was,
                                  its lines not written (since 1.5) */
  /* clang-format on */
} qav2tuz_script_state;

/* Gives the map begun last the state of its script (a later call replaces it). It holds when the
 * map ends QAV2TUZ_MAP_TRANSLATED or QAV2TUZ_MAP_STOPPED, and is let go when it ends otherwise;
 * such a map ended without a state is QAV2TUZ_SCRIPT_NEW. An unchanged script's lines are counted
 * apart from the lines written, and a kept script's not at all. QAV2TUZ_SCRIPT_KEPT is a state of
 * a stopped map alone: qav2tuz_report_end_map answers QAV2TUZ_INVALID for a map with it whose
 * translation ran to its end (the map stays begun, to be given another state), and lets it go, as
 * any state, for a map that ends not translated or not written. QAV2TUZ_INVALID when no map is
 * begun and for a value that is no state. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_set_script_state(qav2tuz_report *report, qav2tuz_script_state state);

/* Marks the report as that of a dry run: no script and no folder was written, and the outcomes,
 * states and counts are what the run would have made. The summary, the JSON report and the SARIF
 * log say so. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_set_dry_run(qav2tuz_report *report);

/* ---- Fingerprints and a baseline (since 1.6) ---------------------------------------------------
 *
 * Each diagnostic of a report has a fingerprint, written in the JSON report and the SARIF log: 16
 * hexadecimal digits made from the map's name, the diagnostic's code, the word it quotes, the text
 * of its source line (the record's line_text, under QAV2TUZ_REPORT_LINE_TEXT) and its occurrence
 * among the map's diagnostics with the same code, word and line text. The line number is no part
 * of it, so that an edit elsewhere in the map keeps it. Given the JSON report of an earlier run as
 * its baseline, a report marks each diagnostic new or unchanged (one whose fingerprint the
 * baseline has, as many times as it has it), and counts and lists the baseline's diagnostics that
 * this run no longer has as fixed. */

/* Names the map begun last inside the folder the run was given: its path below that folder with
 * '/' between the parts; a map named alone is named by its file's name, which is also the name of
 * a map given none. The name is copied. Its fingerprints are made from it, so it comes before the
 * map's first diagnostic: QAV2TUZ_INVALID when no map is begun, after a diagnostic of the map, and
 * for a NULL name. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_set_map_name(qav2tuz_report *report, const char *name);

/* Reads the baseline, a JSON report of qav2tuz 1.6 or later (docs/report.md), through `read` until
 * it gives no more bytes, before the report's first map. QAV2TUZ_INVALID when a map was begun or a
 * baseline read already, and for a text that is no such report: then
 * qav2tuz_report_get_baseline_error says why (not JSON, not a report of qav2tuz, one of an earlier
 * release, which wrote no fingerprints, a diagnostic without one, larger than 1 GiB, or unreadable:
 * `read` answered nonzero). Memory grows with the baseline's diagnostics. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_read_baseline(qav2tuz_report *report, qav2tuz_read_fn read, void *user);

/* Why the last qav2tuz_report_read_baseline refused its text, as constant text of the report's
 * (valid until the next call into it); "" when it did not. */
QAV2TUZ_API const char *qav2tuz_report_get_baseline_error(const qav2tuz_report *report);

/* How this run's diagnostics compare with the baseline: new (the baseline lacks their
 * fingerprint), unchanged, and fixed (the baseline's that this run has not met again).
 * QAV2TUZ_INVALID without a baseline, and for a NULL pointer. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_get_baseline_counts(const qav2tuz_report *report, int64_t *fresh,
                                                              int64_t *unchanged, int64_t *fixed);

/* ---- What a source means, token by token (since 1.4) ----------------------------------------------
 *
 * For an editor's colours and hints: what each token of a QAV text is to the translator, read by
 * the same reader and the same parsers as a translation, and what a name becomes in TUZ in the
 * tables. Every translation handed out is constant text of the library's, NUL-terminated, valid
 * for as long as the program runs. */

/* What a token is to the translator. */
typedef enum qav2tuz_token_role QAV2TUZ_ENUM_TYPE {
  QAV2TUZ_TOKEN_OTHER = 0,          /* read without a meaning of its own: the word of a TERM or a
                                       KEYBOARD-ID statement, a key code's modifier word (dropped),
                                       a second number after a key code */
  QAV2TUZ_TOKEN_COMMENT = 1,        /* a comment: a comment line is kept, one after a statement dropped */
  QAV2TUZ_TOKEN_KEYWORD = 2,        /* TERM, KEYBOARD-ID, SET, NUM-LOCK, CAPS-LOCK, ON, OFF */
  QAV2TUZ_TOKEN_EQUALS = 3,         /* the equals sign of a statement */
  QAV2TUZ_TOKEN_SHIFT_STATE = 4,    /* a shift-state word, such as alt */
  QAV2TUZ_TOKEN_KEY_NAME = 5,       /* a key name of the key-name table, such as F1 */
  QAV2TUZ_TOKEN_KEY_CODE = 6,       /* a number in the key's place: a scan code */
  QAV2TUZ_TOKEN_FUNCTION = 7,       /* a function of the function table in force */
  QAV2TUZ_TOKEN_STRING = 8,         /* a quoted string in a function's place: it becomes itself */
  QAV2TUZ_TOKEN_CHARACTER_CODE = 9, /* a number in a function's place: a character code */
  QAV2TUZ_TOKEN_UNKNOWN = 10        /* what stands in a key's or a function's place and no table
                                       in force knows (its code says which) */
} qav2tuz_token_role;

/* One token of a text, borrowed for the call of a qav2tuz_token_fn. */
typedef struct qav2tuz_token {
  qav2tuz_token_role role;
  int64_t line;   /* its physical line in the text (every line feed counts), from 1 */
  int64_t column; /* its first byte in that line, from 1, counting every byte */
  int64_t length; /* how many bytes of that line it covers */
  /* What it becomes in TUZ: for a shift state, a key name or a function its translation, "" for
   * one that the tables know and TUZ has no counterpart for (ignore_shifts, say); for a key code
   * and a character code, which carry their number over, the text before the number, and
   * `translation_after` the text after it. NULL for every other role. */
  const char *translation;
  const char *translation_after; /* "" but for a key code or a character code */
  qav2tuz_code code;             /* the diagnostic the translator gave about it, QAV2TUZ_CODE_NONE for none */
  qav2tuz_table table;           /* the function table in force when it was read */
} qav2tuz_token;

/* Takes one token; answers 0 to go on, nonzero to end the description there. */
typedef int (*qav2tuz_token_fn)(void *user, const qav2tuz_token *token);

/* Hands `fn` each token of the `length` bytes at `text`, in order, as a translation with the
 * function table `table` in force at its start reads them: the text may be a whole source or a
 * few of its lines, whose first is then line 1. Tokens that the translator reads past without
 * looking (the rest of a line left out) are not handed out, nor are line ends; a translation that
 * would stop ends the description there. Answers QAV2TUZ_OK; QAV2TUZ_WRITE_REFUSED when `fn`
 * refused a token; QAV2TUZ_NO_MEMORY; QAV2TUZ_INVALID for a NULL `fn`, a NULL `text` with a
 * length, or a table that is none. */
QAV2TUZ_API qav2tuz_status qav2tuz_describe_lines(qav2tuz_table table, const char *text, size_t length,
                                                  qav2tuz_token_fn fn, void *user);

/* Looks the `length` bytes at `name` up as a token of `role` would be: QAV2TUZ_TOKEN_SHIFT_STATE
 * in the shift-state table, QAV2TUZ_TOKEN_KEY_NAME in the key-name table (a single letter too: q
 * is the key Q, and Q is Shift+Q), QAV2TUZ_TOKEN_FUNCTION in the function table `table`. Answers
 * QAV2TUZ_OK with its translation in `*translation` ("" for a name known with no counterpart in
 * TUZ); QAV2TUZ_NOT_FOUND when the table does not hold it, with `*translation` NULL;
 * QAV2TUZ_INVALID for another role, a table that is none, a NULL `translation`, or a NULL `name`
 * with a length. Names compare with ASCII letters folded, as the translator compares them. */
QAV2TUZ_API qav2tuz_status qav2tuz_lookup_name(qav2tuz_table table, qav2tuz_token_role role, const char *name,
                                               size_t length, const char **translation);

/* ---- Names for a terminal (since 1.5) ------------------------------------------------------------
 *
 * A name or a path from the system (a file name, a reason in the system's words) may hold bytes
 * that a terminal takes for commands, or that turn the text after them around. These calls give
 * the form in which a terminal is to show such a name, and the columns that text takes there, by
 * one rule, which the summary of a report follows too: each printable UTF-8 character stays as it
 * is, and each byte that is part of no printable character is shown as '?': a control character
 * (C0, DEL, and C1, U+0080 to U+009F), a bidirectional formatting character (U+202A to U+202E,
 * U+2066 to U+2069), a byte of no valid UTF-8 character (a stray continuation byte, an overlong
 * form, a surrogate, a code point past U+10FFFF, a sequence cut short). A character takes the
 * columns of a built-in table (never the locale's): 2 for the East Asian Wide and Fullwidth
 * characters, 0 for the nonspacing and enclosing marks, the format characters (but the soft
 * hyphen) and the Hangul medial vowels and final consonants, 1 for every other; a '?' takes 1.
 * Both calls keep nothing, allocate nothing and may be called from any thread. */

/* Writes the `length` bytes at `name` (NULL only with a length of 0) as a terminal is to show
 * them into `buffer`: as many whole characters as `size` bytes take with a NUL after them, nothing
 * when `size` is 0 or `buffer` is NULL. Answers the length of the whole shown form without the
 * NUL, so that it was cut when the answer is `size` or more, and sets `*columns` (when `columns`
 * is not NULL) to the columns the whole form takes. */
QAV2TUZ_API size_t qav2tuz_terminal_name(const char *name, size_t length, char *buffer, size_t size, size_t *columns);

/* The columns that the `length` bytes of UTF-8 text at `text` take on a terminal, each byte that
 * is part of no printable character counted as the '?' it is shown as: the columns of the form
 * that qav2tuz_terminal_name gives. 0 for a NULL `text`. */
QAV2TUZ_API size_t qav2tuz_terminal_columns(const char *text, size_t length);

/* ---- A report whose diagnostics need not stay in memory (since 1.5) ---------------------------
 *
 * A report made with QAV2TUZ_REPORT_DIAGNOSTICS keeps every diagnostic of every map for its JSON
 * report and SARIF log: a map of ten million warnings would take gigabytes. With a store of the
 * caller's (a file, say), the report keeps them there instead, as compact records in blocks of a
 * size of its own (1 MiB): it hands each block to the store's write function once it is full, at
 * increasing offsets from 0, keeps the block being filled in memory, and reads the blocks back one
 * at a time as the JSON report and the SARIF log are written. Its memory then grows with its maps
 * and the distinct words that warnings named, never with the number of diagnostics, and what it
 * writes is the same, byte for byte.
 *
 * The store's functions are called from inside the report's calls, on their thread, and are the
 * report's own functions as its write functions are: a call into the report from inside one
 * answers QAV2TUZ_INVALID, and qav2tuz_report_free from inside one frees the report once the call
 * returns, which then answers QAV2TUZ_WRITE_REFUSED. */

/* Writes the `length` bytes at `bytes` (borrowed for the call) at `offset` of the store; answers 0
 * when all were written. A later call may write the same offset again: its bytes are the same. */
typedef int (*qav2tuz_store_write_fn)(void *user, uint64_t offset, const void *bytes, size_t length);

/* Reads `length` bytes at `offset` of the store into `buffer`, bytes that the write function was
 * given; answers 0 when all were read. */
typedef int (*qav2tuz_store_read_fn)(void *user, uint64_t offset, void *buffer, size_t length);

/* Gives a report made with QAV2TUZ_REPORT_DIAGNOSTICS a store for its maps' diagnostics, before its
 * first map (a later call before it replaces the store). From then on qav2tuz_report_add_diagnostic
 * may call `write`, and answers QAV2TUZ_WRITE_REFUSED when it answered nonzero: the diagnostic is
 * not added, and the report is as it was, so that the call may be made again (it writes the same
 * bytes at the same offset). qav2tuz_report_write_json and qav2tuz_report_write_sarif call `read`,
 * and answer QAV2TUZ_WRITE_REFUSED when it answered nonzero, having written what they had made
 * before it. The report never reads what it did not write, and asks nothing of the store once it
 * is freed. QAV2TUZ_INVALID for a NULL `write` or `read`, a report made without
 * QAV2TUZ_REPORT_DIAGNOSTICS, one that has begun a map, and from inside the report's own
 * functions. */
QAV2TUZ_API qav2tuz_status qav2tuz_report_set_store(qav2tuz_report *report, qav2tuz_store_write_fn write,
                                                    qav2tuz_store_read_fn read, void *user);

#ifdef __cplusplus
}
#endif

#endif /* QAV2TUZ_H */
