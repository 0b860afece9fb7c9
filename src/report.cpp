// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The migration report: what the maps of a run add up to, taken in one map after another, and
// the calls that write it (report_writers.cpp writes it, with report_text.cpp's mappings).
//
// A report adds up each map's outcome and counts as the map ends, and for each distinct word that
// a warning names the lines and maps it cost. It keeps each map, with its paths and diagnostics,
// only when the JSON report or the SARIF log is to be written; the summary needs no more than the
// stopped maps and the folders not read. With a store of the caller's, the diagnostics go there as
// compact records, a block at a time, and the writers read them back through DiagnosticReader.
// Every call checks what it is given before anything changes, so that a report holds only what a
// run could have told it: a diagnostic as a translation of the map begun made it, an outcome that
// a translation ended as the caller says. A call into a report from inside one of its own write
// functions, or of its store's, changes nothing.

#include "report.h"

#include "api.h"
#include "fingerprint.h"
#include "messages.h"

#include <iterator>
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

using Index = decltype(qav2tuz_report::index);

// Makes room for one more element before anything changes, so that running out of memory leaves
// the list as it was; the room doubles, as push_back's would.
template <typename Vector> void roomForOneMore(Vector &list) {
  if (list.size() == list.capacity())
    list.reserve(list.capacity() < 16 ? 16 : list.capacity() * 2);
}

// ---- The store: a diagnostic as a compact record --------------------------------------------------
//
// A record is its numbers, each in seven-bit groups, the lowest first, with the high bit set on all
// but the last: the code, the line, the position's line, column and length, the physical line, the
// message's length and its bytes, and the subject's length (the subject stands in the message right
// after the format's first piece). The severity is the code's.

void appendNumber(std::string &out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Encodes the diagnostic into the store's record; allocates what it needs before the report changes.
void encodeRecord(qav2tuz_report &report, const KeptDiagnostic &d, std::string_view message, std::string_view subject) {
  std::string &out = report.store.record;
  out.clear();
  for (const std::int64_t number : {std::int64_t{d.code}, d.line, d.positionLine, d.positionColumn, d.positionLength,
                                    d.physicalLine, static_cast<std::int64_t>(message.size())})
    appendNumber(out, static_cast<std::uint64_t>(number));
  out.append(message);
  appendNumber(out, subject.size());
  appendNumber(out, d.fingerprint);
  appendNumber(out, static_cast<std::uint64_t>(d.baseline));
  if (report.store.pending.capacity() < report.store.block)
    report.store.pending.reserve(report.store.block);
}

// Hands `length` bytes at `offset` to the store's write function, which takes no call into the
// report while it runs. 1 when it took them and did not free the report.
bool storeWrite(qav2tuz_report &report, std::uint64_t offset, const char *bytes) {
  const DiagnosticStore &store = report.store;
  report.writing = 1;
  int refused = 1;
  try {
    refused = store.write(store.user, offset, bytes, store.block);
  } catch (...) {
    report.writing = 0;
    throw;
  }
  report.writing = 0;
  return refused == 0 && !report.freeWhenDone;
}

// Appends the encoded record to the store: to the block in memory, and each block that it fills to
// the store's write function. Answers QAV2TUZ_OK, or QAV2TUZ_WRITE_REFUSED with the store as it
// was (a later call writes the same bytes at the same offsets). Allocates nothing: the block in
// memory has its room.
qav2tuz_status storeAppend(qav2tuz_report &report) {
  DiagnosticStore &store = report.store;
  const std::string_view record = store.record;
  const std::size_t before = store.pending.size();
  if (before + record.size() < store.block) {
    store.pending.append(record);
    return QAV2TUZ_OK;
  }
  std::size_t taken = store.block - before; // the record's bytes that fill the block in memory
  std::uint64_t offset = store.written;
  store.pending.append(record.substr(0, taken));
  bool fine = false;
  try {
    fine = storeWrite(report, offset, store.pending.data());
    for (offset += store.block; fine && record.size() - taken >= store.block; offset += store.block) {
      fine = storeWrite(report, offset, record.data() + taken); // whole blocks of the record itself
      taken += store.block;
    }
  } catch (...) { // a caller's exception: the store as it was
    store.pending.resize(before);
    if (report.freeWhenDone)
      delete &report;
    throw;
  }
  if (!fine) {
    store.pending.resize(before);
    return QAV2TUZ_WRITE_REFUSED;
  }
  store.pending.assign(record.substr(taken));
  store.written = offset;
  return QAV2TUZ_OK;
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

// ---- The store, read back ------------------------------------------------------------------------

// The bytes from where the reader stands to the end of what is at hand there, into `run`: of the
// block read back last, of a block read anew, or of the bytes in memory after the last block
// written. False when a read failed, the report was freed from inside it, or nothing lies there.
bool qav2tuz::DiagnosticReader::atHand(std::string_view &run) {
  const DiagnosticStore &store = report_.store;
  if (at_ >= store.written) {
    const auto in = static_cast<std::size_t>(at_ - store.written);
    if (in >= store.pending.size())
      return false;
    run = std::string_view(store.pending).substr(in);
    return true;
  }
  const std::uint64_t wanted = at_ - at_ % store.block;
  if (wanted != blockAt_) {
    if (block_ == nullptr)
      block_.reset(new char[store.block]);
    blockAt_ = ~std::uint64_t{0};
    if (store.read(store.user, wanted, block_.get(), store.block) != 0 || report_.freeWhenDone)
      return false;
    blockAt_ = wanted;
  }
  run = std::string_view(block_.get(), store.block).substr(static_cast<std::size_t>(at_ - blockAt_));
  return true;
}

// Appends the next `count` bytes to `out`.
bool qav2tuz::DiagnosticReader::bytes(std::size_t count, std::string &out) {
  std::string_view run;
  while (count > 0) {
    if (!atHand(run))
      return false;
    const std::size_t taken = run.size() < count ? run.size() : count;
    out.append(run.substr(0, taken));
    at_ += taken;
    count -= taken;
  }
  return true;
}

// The next number of a record.
bool qav2tuz::DiagnosticReader::number(std::int64_t &out) {
  std::uint64_t value = 0;
  std::string_view run;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (!atHand(run))
      return false;
    const auto byte = static_cast<unsigned char>(run[0]);
    ++at_;
    value |= std::uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80) == 0) {
      out = static_cast<std::int64_t>(value);
      return true;
    }
  }
  return false;
}

bool qav2tuz::DiagnosticReader::next() {
  KeptDiagnostic &d = scratch_;
  std::int64_t code = 0, messageLength = 0, subjectLength = 0;
  if (!number(code) || !number(d.line) || !number(d.positionLine) || !number(d.positionColumn) ||
      !number(d.positionLength) || !number(d.physicalLine) || !number(messageLength))
    return false;
  // What the store gives back is checked as far as the writers rely on it: a store that gives other
  // bytes than it was given fails as one that cannot read.
  if (code < 1 || code > static_cast<std::int64_t>(std::size(msg::all)) || messageLength < 0 ||
      messageLength > static_cast<std::int64_t>(2 * longestWord))
    return false;
  d.code = static_cast<qav2tuz_code>(code);
  d.severity = messageOf(d.code).severity();
  d.message.clear();
  if (!bytes(static_cast<std::size_t>(messageLength), d.message) || !number(subjectLength))
    return false;
  const std::size_t subjectAt = subjectLength > 0 ? messageOf(d.code).format.piece(0).size() : 0;
  if (subjectLength < 0 || subjectAt + static_cast<std::size_t>(subjectLength) > d.message.size())
    return false;
  d.subject.assign(d.message, subjectAt, static_cast<std::size_t>(subjectLength));
  std::int64_t fingerprint = 0, state = 0;
  if (!number(fingerprint) || !number(state) || state < 0 ||
      state > static_cast<std::int64_t>(BaselineState::UNCHANGED))
    return false;
  d.fingerprint = static_cast<std::uint64_t>(fingerprint);
  d.baseline = static_cast<BaselineState>(state);
  return true;
}

extern "C" {

qav2tuz_report *qav2tuz_report_new(unsigned flags) {
  if ((flags & ~(QAV2TUZ_REPORT_DIAGNOSTICS | QAV2TUZ_REPORT_LINE_TEXT)) != 0)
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
    map.recordsAt = report->store.end();
    map.hasScript = script != nullptr;
    if (script != nullptr && report->keepsDiagnostics())
      map.script = script;
    std::string name = fingerprintName(source);
    report->occurrences.clear();
    report->current = std::move(map);
    report->name.swap(name);
    report->diagnosticsOfMap = 0;
    report->open = true;
    ++report->begun;
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_add_diagnostic(qav2tuz_report *report, const qav2tuz_diagnostic *diagnostic) {
  if (busy(report) || diagnostic == nullptr || !report->open || report->current.stoppedByError ||
      !wellMade(*diagnostic) || report->current.source != diagnostic->source_name ||
      ((report->flags & QAV2TUZ_REPORT_LINE_TEXT) != 0 &&
       (diagnostic->line_text_length > longestWord + 1 ||
        (diagnostic->line_text == nullptr && diagnostic->line_text_length > 0))))
    return QAV2TUZ_INVALID;
  return guarded([&] {
    ReportMap &map = report->current;
    const std::string_view message(diagnostic->message, diagnostic->message_length);
    const std::string_view subject(diagnostic->subject_length > 0 ? diagnostic->subject : "",
                                   diagnostic->subject_length);
    const Message &kind = messageOf(diagnostic->code);
    KeptDiagnostic kept{diagnostic->code,
                        diagnostic->severity,
                        diagnostic->line,
                        diagnostic->position_line,
                        diagnostic->position_column,
                        diagnostic->position_length,
                        physicalLineOf(*diagnostic),
                        report->keepsDiagnostics() && !report->stored ? std::string(message) : std::string(),
                        report->keepsDiagnostics() && !report->stored ? std::string(subject) : std::string()};
    // Its fingerprint, from the occurrences of its line key in the map so far. An entry made here
    // for a key not met before counts none until the diagnostic is added.
    const bool hasLine = (report->flags & QAV2TUZ_REPORT_LINE_TEXT) != 0 && diagnostic->line_text != nullptr;
    const std::string_view lineText(hasLine ? diagnostic->line_text : "", hasLine ? diagnostic->line_text_length : 0);
    const std::uint64_t lineKey = fingerprintLine(diagnostic->code, subject, lineText);
    std::uint64_t &occurrence = report->occurrences.try_emplace(lineKey, 0).first->second;
    kept.fingerprint = fingerprintOf(report->name, lineKey, occurrence);
    Baseline &baseline = report->baseline;
    const auto met = baseline.given ? baseline.unmatched.find(kept.fingerprint) : baseline.unmatched.end();
    if (baseline.given)
      kept.baseline =
          met != baseline.unmatched.end() && met->second > 0 ? BaselineState::UNCHANGED : BaselineState::NEW;
    // Everything that can fail comes first, and changes nothing: a report out of memory is as it
    // was. The room for the diagnostic, its stop message, and a new word's entry and node.
    if (report->keepsDiagnostics() && !report->stored)
      roomForOneMore(map.diagnostics);
    if (report->stored)
      encodeRecord(*report, kept, message, subject);
    std::string stopMessage(kind.stops() ? message : std::string_view());
    Index::iterator found = report->index.end();
    Index::node_type node; // a new word's, made here and put in the index once nothing can fail
    NamedWord fresh{};
    if (!kind.stops()) {
      Index::key_type key{diagnostic->code, folded(subject)};
      found = report->index.find(key);
      if (found == report->index.end()) {
        roomForOneMore(report->named);
        fresh = {diagnostic->code, std::string(subject), key.second};
        Index made;
        made.emplace(std::move(key), report->named.size());
        node = made.extract(made.begin());
      }
    }
    // The store may refuse, or the report be freed from inside it; it is then as it was.
    if (report->stored) {
      const qav2tuz_status stored = storeAppend(*report);
      if (report->freeWhenDone) {
        delete report;
        return QAV2TUZ_WRITE_REFUSED;
      }
      if (stored != QAV2TUZ_OK)
        return stored;
      ++map.records;
    }
    // Nothing below allocates.
    ++occurrence;
    ++report->diagnosticsOfMap;
    if (kept.baseline == BaselineState::UNCHANGED) {
      --met->second;
      ++baseline.unchanged;
    } else if (kept.baseline == BaselineState::NEW) {
      ++baseline.fresh;
    }
    if (report->keepsDiagnostics() && !report->stored)
      map.diagnostics.push_back(std::move(kept));
    if (kind.stops()) {
      map.stopMessage.swap(stopMessage);
      map.stopLine = diagnostic->line;
      map.stoppedByError = true;
      return QAV2TUZ_OK;
    }
    if (!node.empty()) {
      found = report->index.insert(std::move(node)).position;
      report->named.push_back(std::move(fresh));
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

qav2tuz_status qav2tuz_report_set_store(qav2tuz_report *report, qav2tuz_store_write_fn write,
                                        qav2tuz_store_read_fn read, void *user) {
  if (busy(report) || write == nullptr || read == nullptr || !report->keepsDiagnostics() || report->begun > 0)
    return QAV2TUZ_INVALID;
  report->store.write = write;
  report->store.read = read;
  report->store.user = user;
  report->stored = true;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_report_set_dry_run(qav2tuz_report *report) {
  if (busy(report))
    return QAV2TUZ_INVALID;
  report->dryRun = true;
  return QAV2TUZ_OK;
}

qav2tuz_status qav2tuz_report_set_map_name(qav2tuz_report *report, const char *name) {
  if (busy(report) || name == nullptr || !report->open || report->diagnosticsOfMap > 0)
    return QAV2TUZ_INVALID;
  return guarded([&] {
    report->name = name;
    return QAV2TUZ_OK;
  });
}

qav2tuz_status qav2tuz_report_read_baseline(qav2tuz_report *report, qav2tuz_read_fn read, void *user) {
  if (busy(report) || read == nullptr || report->begun > 0 || report->baseline.given)
    return QAV2TUZ_INVALID;
  return guarded([&] {
    report->baselineError.clear();
    report->writing = 1; // the read function may not call into the report
    std::string why;
    bool read_ = false;
    try {
      read_ = baselineRead(report->baseline, read, user, why);
    } catch (...) {
      report->writing = 0;
      throw;
    }
    report->writing = 0;
    if (report->freeWhenDone) {
      delete report;
      return QAV2TUZ_INVALID;
    }
    if (!read_) {
      report->baselineError.swap(why);
      return QAV2TUZ_INVALID;
    }
    return QAV2TUZ_OK;
  });
}

const char *qav2tuz_report_get_baseline_error(const qav2tuz_report *report) {
  return report == nullptr ? "" : report->baselineError.c_str();
}

qav2tuz_status qav2tuz_report_get_baseline_counts(const qav2tuz_report *report, int64_t *fresh, int64_t *unchanged,
                                                  int64_t *fixed) {
  if (busy(report) || !report->baseline.given || fresh == nullptr || unchanged == nullptr || fixed == nullptr)
    return QAV2TUZ_INVALID;
  *fresh = report->baseline.fresh;
  *unchanged = report->baseline.unchanged;
  *fixed = report->baseline.gone();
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
