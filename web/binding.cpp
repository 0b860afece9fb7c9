// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The WebAssembly build's way into the library, for the page's worker and for the Node command: the
// C API with JavaScript behind its read and output functions. JavaScript hands the source over on
// demand through Module.qavRead, and takes what is written (a script line, a block of the Node
// command's output or of diagnostic lines, a piece of a report) through Module.qavWrite. One module
// instance runs one translation at a time.
//
// For the editor the script is collected here, with the source lines of each script line, and of
// the diagnostics only those that the page lists are kept, with counts of all of them by code: a
// map with millions of warnings costs no more memory than one with a thousand.
#include <emscripten/emscripten.h>

#include "layout.h"
#include "qav2tuz/qav2tuz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
// A read function of the API: fills `buffer` with up to `size` bytes of the source from
// Module.qavRead, which answers how many (0 at its end) or -1 when reading failed.
EM_JS(int, readFromJavaScript, (void *user, void *buffer, std::size_t size, std::size_t *count), {
  var got = Module.qavRead(buffer, size);
  HEAPU32[count >> 2] = got > 0 ? got : 0;
  return got < 0 ? 1 : 0;
});
// Hands `length` bytes at `record` to Module.qavWrite, which answers 0, or nonzero when it could
// not take them.
EM_JS(int, writeToJavaScript, (void *user, const char *record, std::size_t length),
      { return Module.qavWrite(record, length); });
// clang-format on

namespace {

// Room for the codes of the header and those still to come: the slots of the outcome's counts.
constexpr int codeSlots = static_cast<int>(editorField::counts_end - editorField::counts + 1);

double asNumber(const void *pointer) { return static_cast<double>(reinterpret_cast<std::uintptr_t>(pointer)); }

// ---- The editor's translation -------------------------------------------------------------------

// Records of one kind collected one after another in blocks of 1 MiB, which stay where they are:
// growing copies nothing that came before, as a vector's doubling would, and the memory taken is
// what is collected and one block more. (Fresh memory is dear in WebAssembly: the first
// translation of a 100 MB map into vectors spent a third of its time on the pages it touched.)
// The module's memory ends at 2 GiB, so 2,048 blocks are all that can ever be had. Running out of
// memory is an answer, not an abort.
template <typename T> struct Collected {
  static constexpr std::size_t blockItems = (std::size_t{1} << 20) / sizeof(T);
  static constexpr std::size_t mostBlocks = 2048;
  T *blocks[mostBlocks] = {};
  std::size_t blockCount = 0;
  std::size_t size = 0; // the records in all blocks

  bool push(T item) {
    const std::size_t at = size % blockItems;
    if (at == 0 && size / blockItems == blockCount && !addBlock())
      return false;
    blocks[size / blockItems][at] = item;
    ++size;
    return true;
  }
  bool append(const T *items, std::size_t count) {
    while (count > 0) {
      const std::size_t at = size % blockItems;
      if (at == 0 && size / blockItems == blockCount && !addBlock())
        return false;
      const std::size_t taken = count < blockItems - at ? count : blockItems - at;
      std::memcpy(blocks[size / blockItems] + at, items, taken * sizeof(T));
      items += taken;
      count -= taken;
      size += taken;
    }
    return true;
  }
  bool addBlock() {
    if (blockCount == mostBlocks)
      return false;
    blocks[blockCount] = static_cast<T *>(std::malloc(blockItems * sizeof(T)));
    if (blocks[blockCount] == nullptr)
      return false;
    ++blockCount;
    return true;
  }
  void release() {
    for (std::size_t i = 0; i < blockCount; ++i)
      std::free(blocks[i]);
    blockCount = 0;
    size = 0;
  }
};

// What one translation for the editor leaves, read by JavaScript from `outcome`.
struct EditorRun {
  qav2tuz_translation *handle = nullptr; // kept from one run to the next
  Collected<char> script;
  Collected<std::int32_t> firstLines, lastLines; // the source lines of each script line
  bool collectScript = true;
  bool outOfMemory = false; // the script or its lines could not grow
  // Which diagnostics are kept: the first `keepLimit`, or, with a range, the first `keepLimit`
  // whose line lies in [rangeFrom, rangeTo].
  std::size_t keepLimit = 0;
  std::int64_t rangeFrom = 0, rangeTo = 0;
  // A search: the diagnostics of `seekCode` (any when 0) are passed over while fewer than `skip`
  // have been, or while they stand before line `beforeLine`, column `beforeColumn`; the next
  // `keepLimit` are kept, and the translation ends.
  bool seeking = false;
  int seekCode = 0;
  double skip = 0, passed = 0;
  std::int64_t beforeLine = 0, beforeColumn = 0;
  std::vector<double> kept; // a diagnosticField record each
  std::string texts;        // the kept messages, one after another
  std::vector<double> error = std::vector<double>(diagnosticField::size);
  std::string errorText;
  bool hasError = false;
  double counts[codeSlots] = {};
  double total = 0;
  std::int64_t hpFrom = 0; // the first line at whose start the HP table is in force, or 0
  double outcome[editorField::size] = {};
};

EditorRun editor;

// The line by which a diagnostic is placed: its token's, or the printed one when it has none.
std::int64_t placeOf(const qav2tuz_diagnostic *d) { return d->position_line > 0 ? d->position_line : d->line; }

void keep(std::vector<double> &fields, std::size_t at, std::string &texts, const qav2tuz_diagnostic *d) {
  double *f = fields.data() + at;
  f[diagnosticField::severity] = static_cast<double>(d->severity);
  f[diagnosticField::line] = static_cast<double>(d->line);
  f[diagnosticField::positionLine] = static_cast<double>(d->position_line);
  f[diagnosticField::positionColumn] = static_cast<double>(d->position_column);
  f[diagnosticField::positionLength] = static_cast<double>(d->position_length);
  f[diagnosticField::code] = static_cast<double>(d->code);
  f[diagnosticField::messageAt] = static_cast<double>(texts.size());
  f[diagnosticField::messageLength] = static_cast<double>(d->message_length);
  f[diagnosticField::subjectAt] = static_cast<double>(d->subject_length > 0 ? d->subject - d->message : 0);
  f[diagnosticField::subjectLength] = static_cast<double>(d->subject_length);
  texts.append(d->message, d->message_length);
}

// A diagnostic in a search: passed over, kept, or the end of the search.
int seekDiagnostic(EditorRun &run, const qav2tuz_diagnostic *d) {
  if (run.seekCode != 0 && d->code != run.seekCode)
    return 0;
  const std::int64_t line = placeOf(d);
  const std::int64_t column = d->position_line > 0 ? d->position_column : 0;
  if (run.passed < run.skip || line < run.beforeLine || (line == run.beforeLine && column < run.beforeColumn)) {
    run.passed += 1;
    return 0;
  }
  run.kept.resize(run.kept.size() + diagnosticField::size);
  keep(run.kept, run.kept.size() - diagnosticField::size, run.texts, d);
  return run.kept.size() >= run.keepLimit * diagnosticField::size ? 1 : 0;
}

// A script line or a diagnostic found under the HP table, whose statement ended on `line`: the HP
// table is in force from the next line on, since a TERM statement puts it in force on its own line
// and that line is the first to end under it.
void noteTable(EditorRun &run, qav2tuz_table table, std::int64_t line) {
  if (run.hpFrom == 0 && table == QAV2TUZ_TABLE_HP)
    run.hpFrom = line + 1;
}

int editorDiagnostic(void *, const qav2tuz_diagnostic *d) {
  EditorRun &run = editor;
  noteTable(run, d->table, placeOf(d));
  if (run.seeking)
    return seekDiagnostic(run, d);
  const std::int64_t place = placeOf(d);
  if (run.rangeTo > 0 && !run.collectScript && place > run.rangeTo + 1)
    return 1; // past the lines asked for: nothing more is needed of this run
  run.total += 1;
  if (d->code > 0 && d->code < codeSlots)
    run.counts[d->code] += 1;
  if (d->severity == QAV2TUZ_ERROR) {
    run.hasError = true;
    run.errorText.clear();
    keep(run.error, 0, run.errorText, d);
  }
  const bool inRange = run.rangeTo == 0 || (place >= run.rangeFrom && place <= run.rangeTo);
  if (inRange && run.kept.size() < run.keepLimit * diagnosticField::size) {
    run.kept.resize(run.kept.size() + diagnosticField::size);
    keep(run.kept, run.kept.size() - diagnosticField::size, run.texts, d);
  }
  return 0;
}

int editorScriptLine(void *, const qav2tuz_script_line *line) {
  EditorRun &run = editor;
  noteTable(run, line->table, line->last_source_line);
  if (!run.collectScript)
    return run.rangeTo > 0 && line->first_source_line > run.rangeTo + 1 ? 1 : 0;
  const auto first = static_cast<std::int32_t>(line->first_source_line);
  const auto last = static_cast<std::int32_t>(line->last_source_line);
  if (!run.script.append(line->record, line->length) || !run.firstLines.push(first) || !run.lastLines.push(last)) {
    run.outOfMemory = true;
    return 1;
  }
  return 0;
}

// ---- The folder of maps -------------------------------------------------------------------------

qav2tuz_report *report = nullptr;
qav2tuz_translation *folderHandle = nullptr;
double mapOutcome[mapField::size];
std::string mapError;

struct MapRun {
  double warnings = 0;
  bool toReport = true;
  qav2tuz_status added = QAV2TUZ_OK; // the report's answer to a diagnostic it refused
};

int folderDiagnostic(void *user, const qav2tuz_diagnostic *d) {
  MapRun &run = *static_cast<MapRun *>(user);
  if (d->severity == QAV2TUZ_WARNING) {
    run.warnings += 1;
  } else {
    mapError.assign(d->message, d->message_length);
    mapOutcome[mapField::stopLine] = static_cast<double>(d->line);
  }
  if (run.toReport)
    run.added = qav2tuz_report_add_diagnostic(report, d);
  return run.added == QAV2TUZ_OK ? 0 : 1;
}

int discardScript(void *, const char *, std::size_t) { return 0; }

// ---- Output held in blocks: the Node command's, and the diagnostics as text -------------------

// The script and diagnostic lines, held here and handed to Module.qavWrite 64 KiB at a time, as
// the command holds its standard output: a call out of the module costs more than a line's bytes,
// so the lines of a block go in one call. Once Module.qavWrite refuses, nothing more is taken.
struct HeldOutput {
  static constexpr std::size_t block = 64 * 1024;
  char bytes[block];
  std::size_t length = 0;
  std::string line; // a diagnostic's line as it is formatted
  bool refused = false;

  int add(const char *record, std::size_t count) {
    if (count > block - length && !flush())
      return 1;
    if (count > block) {
      refused = writeToJavaScript(nullptr, record, count) != 0;
    } else {
      std::memcpy(bytes + length, record, count);
      length += count;
    }
    return refused ? 1 : 0;
  }
  bool flush() {
    if (!refused && length > 0)
      refused = writeToJavaScript(nullptr, bytes, length) != 0;
    length = 0;
    return !refused;
  }
};

int holdScriptLine(void *user, const char *record, std::size_t length) {
  return static_cast<HeldOutput *>(user)->add(record, length);
}

// The diagnostic's line, as the command writes it.
int holdDiagnosticLine(void *user, const qav2tuz_diagnostic *diagnostic) {
  HeldOutput &out = *static_cast<HeldOutput *>(user);
  out.line.resize(qav2tuz_format_diagnostic(diagnostic, nullptr, 0));
  qav2tuz_format_diagnostic(diagnostic, &out.line[0], out.line.size() + 1);
  return out.add(out.line.data(), out.line.size());
}

// Translates the source that Module.qavRead gives, named `name`, through `handle`, handing out the
// diagnostic lines, and with `script` the script lines among them, in blocks. Answers the status,
// WRITE_REFUSED when Module.qavWrite refused the last block.
qav2tuz_status translateHeld(qav2tuz_translation *handle, const char *name, bool script) {
  static HeldOutput out; // 64 KiB: kept off the stack
  out.length = 0;
  out.refused = false;
  qav2tuz_set_script_fn(handle, script ? holdScriptLine : discardScript, &out);
  qav2tuz_set_diagnostic_fn(handle, holdDiagnosticLine, &out);
  qav2tuz_status status = qav2tuz_translate_reader(handle, name, readFromJavaScript, nullptr);
  if (!out.flush() && status != QAV2TUZ_NO_MEMORY)
    status = QAV2TUZ_WRITE_REFUSED;
  return status;
}

// Runs the editor's translation of the source that Module.qavRead gives, under `name`, as `run`
// is set; answers its outcome.
const double *runEditor(EditorRun &run, const char *name) {
  run.script.size = run.firstLines.size = run.lastLines.size = 0;
  run.outOfMemory = false;
  run.kept.clear();
  run.texts.clear();
  run.errorText.clear();
  run.hasError = false;
  run.total = 0;
  run.passed = 0;
  run.hpFrom = 0;
  for (double &count : run.counts)
    count = 0;
  double *o = run.outcome;
  for (double &value : run.outcome)
    value = 0;
  if (run.handle == nullptr && (run.handle = qav2tuz_new()) == nullptr) {
    o[editorField::status] = QAV2TUZ_NO_MEMORY;
    return o;
  }
  qav2tuz_set_script_line_fn(run.handle, editorScriptLine, nullptr);
  qav2tuz_set_diagnostic_fn(run.handle, editorDiagnostic, nullptr);
  o[editorField::status] = qav2tuz_translate_reader(run.handle, name, readFromJavaScript, nullptr);
  if (run.outOfMemory)
    o[editorField::status] = QAV2TUZ_NO_MEMORY;
  o[editorField::lineCount] = static_cast<double>(qav2tuz_get_line_count(run.handle));
  o[editorField::table] = qav2tuz_get_function_table(run.handle);
  o[editorField::ctrlZOffset] = static_cast<double>(qav2tuz_get_ctrl_z_offset(run.handle));
  o[editorField::textAfterCtrlZ] = qav2tuz_get_text_after_ctrl_z(run.handle);
  o[editorField::total] = run.total;
  o[editorField::scriptBlocks] = asNumber(run.script.blocks);
  o[editorField::scriptLength] = static_cast<double>(run.script.size);
  o[editorField::firstLineBlocks] = asNumber(run.firstLines.blocks);
  o[editorField::lastLineBlocks] = asNumber(run.lastLines.blocks);
  o[editorField::scriptLines] = static_cast<double>(run.firstLines.size);
  o[editorField::kept] = asNumber(run.kept.data());
  o[editorField::keptCount] = static_cast<double>(run.kept.size() / diagnosticField::size);
  o[editorField::keptTexts] = asNumber(run.texts.data());
  o[editorField::error] = run.hasError ? asNumber(run.error.data()) : 0;
  o[editorField::errorText] = asNumber(run.errorText.data());
  o[editorField::passed] = run.passed;
  o[editorField::hpFrom] = static_cast<double>(run.hpFrom);
  for (int code = 0; code < codeSlots; ++code)
    o[editorField::counts + static_cast<std::size_t>(code)] = run.counts[code];
  return o;
}

} // namespace

extern "C" {

// ---- The editor ---------------------------------------------------------------------------------

/// Translates the source that Module.qavRead gives, under `name`, for the editor. With
/// `collectScript` the script and its source lines are collected; the first `keepLimit`
/// diagnostics whose line lies in [from, to] (any line when `to` is 0) are kept, and all are
/// counted. Without `collectScript` and with a range, the translation ends once it is past the
/// range. Answers a pointer to the outcome, an editorField record (layout.h).
EMSCRIPTEN_KEEPALIVE const double *webEditorTranslate(const char *name, double keepLimit, double from, double to,
                                                      int collectScript) {
  EditorRun &run = editor;
  run.seeking = false;
  run.collectScript = collectScript != 0;
  run.keepLimit = static_cast<std::size_t>(keepLimit);
  run.rangeFrom = static_cast<std::int64_t>(from);
  run.rangeTo = static_cast<std::int64_t>(to);
  return runEditor(run, name);
}

/// Finds diagnostics of the source that Module.qavRead gives, under `name`, without its script:
/// of those with `code` (any when 0), passes over the first `skip` and those placed before line
/// `beforeLine`, column `beforeColumn` (a diagnostic without a position stands at column 0 of its
/// line), keeps the next `keepLimit`, and ends there. Answers the outcome, whose `passed` is the
/// number of the first one kept among them, from 0 (its total and counts are not kept).
EMSCRIPTEN_KEEPALIVE const double *webFindDiagnostics(const char *name, int code, double skip, double beforeLine,
                                                      double beforeColumn, double keepLimit) {
  EditorRun &run = editor;
  run.seeking = true;
  run.collectScript = false;
  run.rangeFrom = run.rangeTo = 0;
  run.seekCode = code;
  run.skip = skip;
  run.beforeLine = static_cast<std::int64_t>(beforeLine);
  run.beforeColumn = static_cast<std::int64_t>(beforeColumn);
  run.keepLimit = static_cast<std::size_t>(keepLimit);
  return runEditor(run, name);
}

/// Lets the memory of the last editor translation go, once JavaScript has copied it out.
EMSCRIPTEN_KEEPALIVE void webEditorRelease() {
  editor.script.release();
  editor.firstLines.release();
  editor.lastLines.release();
}

EMSCRIPTEN_KEEPALIVE const char *webStatusString(int status) {
  return qav2tuz_status_string(static_cast<qav2tuz_status>(status));
}

/// The identifier of a diagnostic code, such as "key-not-recognized"; an empty string for none.
EMSCRIPTEN_KEEPALIVE const char *webCodeIdentifier(int code) {
  const qav2tuz_code_info *info = qav2tuz_get_code_info(static_cast<qav2tuz_code>(code));
  return info != nullptr ? info->identifier : "";
}

EMSCRIPTEN_KEEPALIVE const char *webVersion() { return qav2tuz_version(); }

// ---- A folder of maps: a migration report, as the command's batch form feeds it ----------------

/// Starts a new report, with every diagnostic kept for the JSON report and the SARIF log.
EMSCRIPTEN_KEEPALIVE int webReportNew() {
  qav2tuz_report_free(report);
  report = qav2tuz_report_new(QAV2TUZ_REPORT_DIAGNOSTICS | QAV2TUZ_REPORT_LINE_TEXT);
  if (folderHandle == nullptr)
    folderHandle = qav2tuz_new();
  return report != nullptr && folderHandle != nullptr ? QAV2TUZ_OK : QAV2TUZ_NO_MEMORY;
}

/// Adds a map that was not translated, with the outcome that says why.
EMSCRIPTEN_KEEPALIVE int webReportSkip(const char *source, const char *script, int outcome) {
  const qav2tuz_status begun = qav2tuz_report_begin_map(report, source, script);
  if (begun != QAV2TUZ_OK)
    return begun;
  return qav2tuz_report_end_map(report, nullptr, static_cast<qav2tuz_map_outcome>(outcome));
}

/// Translates the map that Module.qavRead gives, `source` (named `name` inside the folder given)
/// with its script at `script`. With
/// `toReport` its outcome and diagnostics go into the report and its script is discarded;
/// without, the report is left alone and the script goes to Module.qavWrite. Answers a pointer to
/// its outcome, a mapField record (layout.h).
EMSCRIPTEN_KEEPALIVE const double *webReportTranslate(const char *source, const char *script, const char *name,
                                                      int toReport) {
  for (double &value : mapOutcome)
    value = 0;
  mapError.clear();
  MapRun run;
  run.toReport = toReport != 0;
  if (run.toReport) {
    qav2tuz_status begun = qav2tuz_report_begin_map(report, source, script);
    if (begun == QAV2TUZ_OK)
      begun = qav2tuz_report_set_map_name(report, name);
    mapOutcome[mapField::status] = begun;
    if (begun != QAV2TUZ_OK)
      return mapOutcome;
  }
  if (run.toReport)
    qav2tuz_set_script_fn(folderHandle, discardScript, nullptr);
  else
    qav2tuz_set_script_fn(folderHandle, writeToJavaScript, nullptr);
  qav2tuz_set_diagnostic_fn(folderHandle, folderDiagnostic, &run);
  const qav2tuz_status status = qav2tuz_translate_reader(folderHandle, source, readFromJavaScript, nullptr);
  mapOutcome[mapField::status] = run.added != QAV2TUZ_OK ? run.added : status;
  if (run.toReport && run.added == QAV2TUZ_OK && (status == QAV2TUZ_OK || status == QAV2TUZ_STOPPED)) {
    const qav2tuz_status ended = qav2tuz_report_end_map(report, folderHandle, QAV2TUZ_MAP_TRANSLATED);
    if (ended != QAV2TUZ_OK)
      mapOutcome[mapField::status] = ended;
  }
  mapOutcome[mapField::lineCount] = static_cast<double>(qav2tuz_get_line_count(folderHandle));
  mapOutcome[mapField::table] = qav2tuz_get_function_table(folderHandle);
  mapOutcome[mapField::ctrlZOffset] = static_cast<double>(qav2tuz_get_ctrl_z_offset(folderHandle));
  mapOutcome[mapField::textAfterCtrlZ] = qav2tuz_get_text_after_ctrl_z(folderHandle);
  mapOutcome[mapField::warnings] = run.warnings;
  mapOutcome[mapField::stopMessage] = asNumber(mapError.data());
  mapOutcome[mapField::stopMessageLength] = static_cast<double>(mapError.size());
  return mapOutcome;
}

/// Writes the report to Module.qavWrite: `kind` 0 the summary, `width` columns wide; 1 the JSON
/// report; 2 the SARIF log, its sources named relative to `folder`. Answers a qav2tuz_status.
EMSCRIPTEN_KEEPALIVE int webReportWrite(int kind, double width, const char *folder) {
  if (kind == 0)
    return qav2tuz_report_write_summary(report, static_cast<std::size_t>(width), writeToJavaScript, nullptr);
  if (kind == 1)
    return qav2tuz_report_write_json(report, writeToJavaScript, nullptr);
  return qav2tuz_report_write_sarif(report, folder, writeToJavaScript, nullptr);
}

/// Translates the source that Module.qavRead gives, named `name`, handing out only the diagnostic
/// lines, as the command prints them, to Module.qavWrite in blocks; answers a qav2tuz_status.
EMSCRIPTEN_KEEPALIVE int webDiagnosticLines(const char *name) {
  if (folderHandle == nullptr && (folderHandle = qav2tuz_new()) == nullptr)
    return QAV2TUZ_NO_MEMORY;
  return translateHeld(folderHandle, name, false);
}

// ---- The Node command: the script and the diagnostic lines, in order, to Module.qavWrite -------

/// Translates the source that Module.qavRead gives, named `name`, handing out the script and the
/// diagnostic lines as the command writes them to standard output, in blocks; answers a
/// qav2tuz_status, WRITE_REFUSED when Module.qavWrite refused the last block.
EMSCRIPTEN_KEEPALIVE int webCommand(const char *name) {
  qav2tuz_translation *translation = qav2tuz_new();
  if (translation == nullptr)
    return QAV2TUZ_NO_MEMORY;
  const qav2tuz_status status = translateHeld(translation, name, true);
  qav2tuz_free(translation);
  return status;
}

} // extern "C"

// ---- What the lines in view mean: the editor's colours and hints --------------------------------

namespace {
std::vector<double> tokens; // tokenField records
double description[descriptionField::size];

int describedToken(void *, const qav2tuz_token *token) {
  const std::size_t at = tokens.size();
  tokens.resize(at + tokenField::size);
  double *f = tokens.data() + at;
  f[tokenField::role] = token->role;
  f[tokenField::line] = static_cast<double>(token->line);
  f[tokenField::column] = static_cast<double>(token->column);
  f[tokenField::length] = static_cast<double>(token->length);
  f[tokenField::code] = token->code;
  f[tokenField::table] = token->table;
  f[tokenField::translation] = asNumber(token->translation);
  f[tokenField::translationAfter] = asNumber(token->translation_after);
  return 0;
}
} // namespace

extern "C" {

/// Describes the `length` bytes at `text`, a few lines of a source, with the function table
/// `table` in force at their start: each token, as the translator reads it. Answers a pointer to a
/// descriptionField record (layout.h), valid until the next call.
EMSCRIPTEN_KEEPALIVE const double *webDescribe(const char *text, double length, int table) {
  tokens.clear();
  const qav2tuz_status status = qav2tuz_describe_lines(static_cast<qav2tuz_table>(table), text,
                                                       static_cast<std::size_t>(length), describedToken, nullptr);
  description[descriptionField::status] = status;
  description[descriptionField::tokens] = asNumber(tokens.data());
  description[descriptionField::count] = static_cast<double>(tokens.size() / tokenField::size);
  return description;
}

/// What the `length` bytes at `name` become as a token of `role` under the function table
/// `table`: a constant C string, or null when that table does not hold the name.
EMSCRIPTEN_KEEPALIVE const char *webLookup(int table, int role, const char *name, double length) {
  const char *translation = nullptr;
  qav2tuz_lookup_name(static_cast<qav2tuz_table>(table), static_cast<qav2tuz_token_role>(role), name,
                      static_cast<std::size_t>(length), &translation);
  return translation;
}

/// The line that describes a diagnostic code, such as "A word in the key's place is no key name.";
/// an empty string for none.
EMSCRIPTEN_KEEPALIVE const char *webCodeDescription(int code) {
  const qav2tuz_code_info *info = qav2tuz_get_code_info(static_cast<qav2tuz_code>(code));
  return info != nullptr ? info->description : "";
}

/// 1 when a diagnostic code leaves its line out of the script.
EMSCRIPTEN_KEEPALIVE int webCodeSkipsLine(int code) {
  const qav2tuz_code_info *info = qav2tuz_get_code_info(static_cast<qav2tuz_code>(code));
  return info != nullptr ? info->skips_line : 0;
}

} // extern "C"
