// The migration report: what the maps of a run add up to, taken in one map after another, and
// the calls that write it (report_writers.cpp writes it, with report_text.cpp's mappings).
//
// A report adds up each map's outcome and counts as the map ends, and for each distinct word that
// a warning names the lines and maps it cost. It keeps each map, with its paths and diagnostics,
// only when the JSON report or the SARIF log is to be written; the summary needs no more than the
// stopped maps and the folders not read. Every call checks what it is given before anything
// changes, so that a report holds only what a run could have told it: a diagnostic as a
// translation of the map begun made it, an outcome that a translation ended as the caller says.
// A call into a report from inside one of its own write functions changes nothing.

#include "report.h"

#include "api.h"
#include "messages.h"

#include <new>
#include <stdexcept>

namespace {

using namespace qav2tuz;

const Message &messageOf(qav2tuz_code code) { return *msg::all[code - 1]; }

bool refusal(qav2tuz_map_outcome outcome) {
  return outcome == QAV2TUZ_MAP_REFUSED_EXISTS || outcome == QAV2TUZ_MAP_REFUSED_READ_ONLY ||
         outcome == QAV2TUZ_MAP_REFUSED_SAME_FILE || outcome == QAV2TUZ_MAP_REFUSED_COLLISION ||
         outcome == QAV2TUZ_MAP_REFUSED_LINK;
}

template <typename Step> qav2tuz_status guarded(Step step) {
  try {
    return step();
  } catch (const std::bad_alloc &) {
    return QAV2TUZ_NO_MEMORY;
  } catch (const std::length_error &) {
    return QAV2TUZ_NO_MEMORY;
  }
}

// A report that takes no call now: none, or one whose writer is running.
bool busy(const qav2tuz_report *report) { return report == nullptr || report->writing != 0; }

// The longest word a message can quote: a word lies within one line of at most 65,535 characters.
constexpr std::size_t longestWord = 65535;

bool inside(const char *part, std::size_t length, const char *whole, std::size_t wholeLength) {
  const auto at = reinterpret_cast<std::uintptr_t>(part);
  const auto from = reinterpret_cast<std::uintptr_t>(whole);
  return at >= from && at - from <= wholeLength && length <= wholeLength - (at - from);
}

bool startsWith(std::string_view text, std::size_t at, std::string_view piece) {
  return text.size() >= at && text.size() - at >= piece.size() && text.substr(at, piece.size()) == piece;
}

// The physical line a diagnostic is about. With a position it is the position's line, and the
// record's physical_line is not read: a program built against a header before 1.5 may hand over a
// record of its own making (its copy of one), which ends before that field. Without a position
// the field is read: every record that a translation hands out holds it, whatever header its
// caller was built with, and such a record comes only from a translation (a program making one of
// its own must then be built against 1.5 or later; docs/api.md says so).
std::int64_t physicalLineOf(const qav2tuz_diagnostic &d) {
  return d.position_line > 0 ? d.position_line : d.physical_line;
}

// A diagnostic as a translation hands it out: a code and its severity, a line, a position or none
// (and then a physical line no earlier than its line), and its message, the code's format filled
// with its subject (a word within the message) and, for a second placeholder, the translation that
// the message names.
bool wellMade(const qav2tuz_diagnostic &d) {
  const qav2tuz_code_info *info = qav2tuz_get_code_info(d.code);
  if (info == nullptr || d.severity != info->severity || d.message == nullptr || d.source_name == nullptr ||
      d.line < 1 || d.position_line < 0 || d.position_column < 0 || d.position_length < 0 ||
      (d.position_line == 0) != (d.position_column == 0) || (d.position_line == 0 && d.physical_line < d.line) ||
      d.subject_length > longestWord ||
      (d.subject_length > 0 &&
       (d.subject == nullptr || !inside(d.subject, d.subject_length, d.message, d.message_length))))
    return false;
  const Format &format = messageOf(d.code).format;
  const std::size_t literal = format.text().size() - 2 * format.placeholders();
  if (d.message_length < literal || d.message_length - literal > longestWord + 64)
    return false;
  const std::string_view message(d.message, d.message_length);
  if (!startsWith(message, 0, format.piece(0)))
    return false;
  if (format.placeholders() == 0)
    return d.subject_length == 0 && message.size() == format.piece(0).size();
  if (d.subject_length > 0 && d.subject != d.message + format.piece(0).size())
    return false;
  const std::size_t afterSubject = format.piece(0).size() + d.subject_length;
  if (!startsWith(message, afterSubject, format.piece(1)))
    return false;
  if (format.placeholders() == 1)
    return message.size() == afterSubject + format.piece(1).size();
  const std::string_view end = format.piece(format.placeholders());
  return message.size() >= afterSubject + format.piece(1).size() + end.size() &&
         message.substr(message.size() - end.size()) == end;
}

void count(ReportTotals &t, const ReportMap &m) {
  ++t.maps;
  t.translated += m.outcome == QAV2TUZ_MAP_TRANSLATED;
  t.stopped += m.outcome == QAV2TUZ_MAP_STOPPED;
  t.notOpened += m.outcome == QAV2TUZ_MAP_NOT_OPENED;
  t.notWritten += m.outcome == QAV2TUZ_MAP_NOT_WRITTEN;
  t.exists += m.outcome == QAV2TUZ_MAP_REFUSED_EXISTS;
  t.readOnly += m.outcome == QAV2TUZ_MAP_REFUSED_READ_ONLY;
  t.sameFile += m.outcome == QAV2TUZ_MAP_REFUSED_SAME_FILE;
  t.collision += m.outcome == QAV2TUZ_MAP_REFUSED_COLLISION;
  t.link += m.outcome == QAV2TUZ_MAP_REFUSED_LINK;
  t.withWarnings += m.outcome == QAV2TUZ_MAP_TRANSLATED && m.warnings > 0;
  t.linesWritten += m.linesWritten;
  t.linesSkipped += m.skipped;
  t.scriptsNew += m.inPlace && m.scriptState == QAV2TUZ_SCRIPT_NEW;
  t.scriptsReplaced += m.inPlace && m.scriptState == QAV2TUZ_SCRIPT_REPLACED;
  t.scriptsUnchanged += m.inPlace && m.scriptState == QAV2TUZ_SCRIPT_UNCHANGED;
  t.linesUnchanged += m.linesUnchanged;
  t.scriptsKept += m.inPlace && m.scriptState == QAV2TUZ_SCRIPT_KEPT;
}

// While a writer runs the report takes no call, and a free asked for from the write function is
// carried out once the writer is done, however it ends.
struct Writing {
  const qav2tuz_report *report;
  explicit Writing(const qav2tuz_report *r) : report(r) { report->writing = 1; }
  Writing(const Writing &) = delete;
  Writing &operator=(const Writing &) = delete;
  ~Writing() {
    report->writing = 0;
    if (report->freeWhenDone)
      delete const_cast<qav2tuz_report *>(report);
  }
};

template <typename Write> qav2tuz_status written(const qav2tuz_report *report, Write write) {
  const Writing writing(report);
  return guarded(write);
}

bool writable(const qav2tuz_report *report, qav2tuz_write_fn write) {
  return !busy(report) && write != nullptr && !report->open;
}

} // namespace

extern "C" {

qav2tuz_report *qav2tuz_report_new(unsigned flags) {
  if ((flags & ~QAV2TUZ_REPORT_DIAGNOSTICS) != 0)
    return nullptr;
  qav2tuz_report *report = new (std::nothrow) qav2tuz_report;
  if (report != nullptr)
    report->flags = flags;
  return report;
}

void qav2tuz_report_free(qav2tuz_report *report) {
  if (report == nullptr)
    return;
  if (report->writing) {
    report->freeWhenDone = 1; // nothing more is handed out, and the writer frees it when it is done
    return;
  }
  delete report;
}

qav2tuz_status qav2tuz_report_begin_map(qav2tuz_report *report, const char *source, const char *script) {
  if (busy(report) || source == nullptr || report->open)
    return QAV2TUZ_INVALID;
  return guarded([&] {
    // Room for the map is made here, so that ending it allocates nothing: a map begun always ends.
    if (report->maps.size() == report->maps.capacity())
      report->maps.reserve(report->maps.capacity() < 16 ? 16 : report->maps.capacity() * 2);
    ReportMap map;
    map.source = source;
    map.hasScript = script != nullptr;
    if (script != nullptr && report->keepsDiagnostics())
      map.script = script;
    report->current = std::move(map);
    report->open = true;
    ++report->begun;
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_add_diagnostic(qav2tuz_report *report, const qav2tuz_diagnostic *diagnostic) {
  if (busy(report) || diagnostic == nullptr || !report->open || report->current.stoppedByError ||
      !wellMade(*diagnostic) || report->current.source != diagnostic->source_name)
    return QAV2TUZ_INVALID;
  return guarded([&] {
    ReportMap &map = report->current;
    const std::string_view message(diagnostic->message, diagnostic->message_length);
    const std::string_view subject(diagnostic->subject_length > 0 ? diagnostic->subject : "",
                                   diagnostic->subject_length);
    const Message &kind = messageOf(diagnostic->code);
    // Everything that can fail comes first: a report out of memory is as it was.
    if (report->keepsDiagnostics())
      map.diagnostics.push_back({diagnostic->code, diagnostic->severity, diagnostic->line, diagnostic->position_line,
                                 diagnostic->position_column, diagnostic->position_length, physicalLineOf(*diagnostic),
                                 std::string(message), std::string(subject)});
    if (kind.stops()) {
      map.stopMessage = message;
      map.stopLine = diagnostic->line;
      map.stoppedByError = true;
      return QAV2TUZ_OK;
    }
    std::pair<int, std::string> key{diagnostic->code, folded(subject)};
    auto found = report->index.find(key);
    if (found == report->index.end()) {
      report->named.push_back({diagnostic->code, std::string(subject), key.second});
      try {
        found = report->index.emplace(std::move(key), report->named.size() - 1).first;
      } catch (...) {
        report->named.pop_back();
        throw;
      }
    }
    ++map.warnings;
    map.skipped += kind.skipsLine() ? 1 : 0;
    NamedWord &named = report->named[found->second];
    ++named.lines;
    if (named.lastMap != report->begun) {
      named.lastMap = report->begun;
      ++named.maps;
    }
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_end_map(qav2tuz_report *report, const qav2tuz_translation *translation,
                                      qav2tuz_map_outcome outcome) {
  if (busy(report) || !report->open)
    return QAV2TUZ_INVALID;
  const qav2tuz_status translated = qav2tuz::lastStatus(translation);
  const bool fits = translation != nullptr
                        ? (outcome == QAV2TUZ_MAP_TRANSLATED || outcome == QAV2TUZ_MAP_NOT_WRITTEN) &&
                              (translated == QAV2TUZ_OK || translated == QAV2TUZ_STOPPED)
                        : outcome == QAV2TUZ_MAP_NOT_OPENED || outcome == QAV2TUZ_MAP_NOT_WRITTEN || refusal(outcome);
  // A script is kept only by a map whose translation stopped: one that ran to its end has put its
  // script in place, or found it unchanged.
  const bool keptUnstopped = translation != nullptr && outcome == QAV2TUZ_MAP_TRANSLATED &&
                             report->current.scriptState == QAV2TUZ_SCRIPT_KEPT &&
                             qav2tuz_get_stop_reason(translation) == QAV2TUZ_STOP_NONE;
  if (!fits || keptUnstopped)
    return QAV2TUZ_INVALID;
  return guarded([&] {
    ReportMap &map = report->current;
    if (translation != nullptr) {
      map.translated = true;
      map.stopReason = qav2tuz_get_stop_reason(translation);
      map.outcome = outcome == QAV2TUZ_MAP_NOT_WRITTEN    ? QAV2TUZ_MAP_NOT_WRITTEN
                    : map.stopReason != QAV2TUZ_STOP_NONE ? QAV2TUZ_MAP_STOPPED
                                                          : QAV2TUZ_MAP_TRANSLATED;
      map.linesWritten = outcome == QAV2TUZ_MAP_NOT_WRITTEN ? 0 : qav2tuz_get_line_count(translation);
      map.table = qav2tuz_get_function_table(translation);
      map.ctrlZOffset = qav2tuz_get_ctrl_z_offset(translation);
      map.textAfterCtrlZ = qav2tuz_get_text_after_ctrl_z(translation);
    } else {
      map.outcome = outcome;
    }
    map.inPlace = map.outcome == QAV2TUZ_MAP_TRANSLATED || map.outcome == QAV2TUZ_MAP_STOPPED;
    if (map.inPlace) {
      map.hasReason = false; // a map translated to its end, or to its error, failed for no other reason
      map.reason.clear();
      if (map.scriptState == QAV2TUZ_SCRIPT_UNCHANGED) { // this run put none of its lines in place
        map.linesUnchanged = map.linesWritten;
        map.linesWritten = 0;
      } else if (map.scriptState == QAV2TUZ_SCRIPT_KEPT) { // nor these, and the script there is another's
        map.linesWritten = 0;
      }
    } else {
      map.scriptState = QAV2TUZ_SCRIPT_NEW; // no script of this run's is in place: its state is let go
    }
    count(report->totals, map);
    if (report->keepsDiagnostics()) {
      report->maps.push_back(std::move(map));
    } else if (map.outcome == QAV2TUZ_MAP_STOPPED) {
      ReportMap stopped;
      stopped.source = std::move(map.source);
      stopped.outcome = map.outcome;
      stopped.stopLine = map.stopLine;
      stopped.stopMessage = std::move(map.stopMessage);
      stopped.inPlace = map.inPlace;
      stopped.scriptState = map.scriptState; // the summary says whether its script was kept
      report->maps.push_back(std::move(stopped));
    }
    report->current = ReportMap();
    report->open = false;
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_set_reason(qav2tuz_report *report, const char *reason) {
  if (busy(report) || reason == nullptr || !report->open)
    return QAV2TUZ_INVALID;
  return guarded([&] {
    if (report->keepsDiagnostics()) {
      report->current.reason = reason;
      report->current.hasReason = true;
    }
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_add_unread_folder(qav2tuz_report *report, const char *path, const char *reason) {
  if (busy(report) || path == nullptr || reason == nullptr || report->open)
    return QAV2TUZ_INVALID;
  return guarded([&] {
    report->folders.push_back({path, reason});
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_set_run_failed(qav2tuz_report *report) {
  if (busy(report))
    return QAV2TUZ_INVALID;
  report->runFailed = true;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_report_set_script_state(qav2tuz_report *report, qav2tuz_script_state state) {
  if (busy(report) || !report->open ||
      (state != QAV2TUZ_SCRIPT_NEW && state != QAV2TUZ_SCRIPT_REPLACED && state != QAV2TUZ_SCRIPT_UNCHANGED &&
       state != QAV2TUZ_SCRIPT_KEPT))
    return QAV2TUZ_INVALID;
  report->current.scriptState = state;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_report_set_dry_run(qav2tuz_report *report) {
  if (busy(report))
    return QAV2TUZ_INVALID;
  report->dryRun = true;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_report_write_summary(const qav2tuz_report *report, size_t width, qav2tuz_write_fn write,
                                            void *user) {
  if (!writable(report, write) || (width != 0 && width < 40))
    return QAV2TUZ_INVALID;
  return written(report, [&] { return writeSummary(*report, width == 0 ? 80 : width, write, user); });
}

qav2tuz_status qav2tuz_report_write_json(const qav2tuz_report *report, qav2tuz_write_fn write, void *user) {
  if (!writable(report, write) || !report->keepsDiagnostics())
    return QAV2TUZ_INVALID;
  return written(report, [&] { return writeJson(*report, write, user); });
}

qav2tuz_status qav2tuz_report_write_sarif(const qav2tuz_report *report, const char *working_folder,
                                          qav2tuz_write_fn write, void *user) {
  if (!writable(report, write) || working_folder == nullptr || !report->keepsDiagnostics() ||
      !absolutePath(working_folder, hostPaths))
    return QAV2TUZ_INVALID;
  return written(report, [&] { return writeSarif(*report, normalisedPath(working_folder, hostPaths), write, user); });
}

} // extern "C"
