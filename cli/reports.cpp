// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "reports.h"

#include "console.h"
#include "texts.h"

#include <new>
#include <string_view>

namespace {

// Carries a run's report from its creation to its files. reportNew makes it and ties it to the
// spool in ReportFiles, reportReadBaseline adds the baseline, and reportPrepare settles a verdict
// for each file, which reportWriteFiles later acts on, so it has to run before that. The library
// calls back into the small functions here for storing, reading and writing, and they answer 0 for
// success. Memory running out becomes std::bad_alloc, while other failures to open, read or write
// a file are told on the console and answered with 0.
constexpr std::size_t defaultWidth = 80;
constexpr std::size_t narrowest = 40; // the narrowest summary the library writes

// Answers success even if the sink fails, since the sink records its own failure; the library then
// carries on to the end of the summary.
int toConsole(void *user, const char *bytes, std::size_t length) {
  sinkWrite(*static_cast<Sink *>(user), {bytes, length});
  return 0;
}

// A report file's bytes; refused once an interruption is caught.
int toFile(void *user, const char *bytes, std::size_t length) {
  if (hostInterrupted())
    return 1;
  sinkWrite(*static_cast<Sink *>(user), {bytes, length});
  return 0;
}

// The report's store: its blocks of records appended to a spool, and read back from it. A spool
// whose file fails keeps its bytes in memory; only memory running out refuses a block.
int keep(void *user, std::uint64_t offset, const void *bytes, std::size_t length) {
  Spool &spool = *static_cast<Spool *>(user);
  // Blocks can only be added at the end: with 4096 bytes held, only offset 4096 is taken. A gap or
  // an overwrite would make later offsets read the wrong records.
  if (offset != spoolSize(spool))
    return 1;
  // The exception ends here and goes through the library as a refusal, which reportCheck turns
  // back into std::bad_alloc.
  try {
    spoolAppend(spool, bytes, length);
  } catch (const std::bad_alloc &) {
    return 1;
  }
  return 0;
}

int takeBack(void *user, std::uint64_t offset, void *buffer, std::size_t length) {
  // spoolRead's true for success is turned round into the library's 0.
  return spoolRead(*static_cast<const Spool *>(user), offset, buffer, length) ? 0 : 1;
}

// Decides what becomes of one report file, and opens it when it is written in place.
int prepareFile(ReportFile &file, const std::string &name, const std::string &folder, const IdentitySet &sources,
                int dryRun, Sink &console) {
  file.name = name;
  if (name.empty())
    return 1;
  const std::string path = outputReportPath(name);
  // A relative path is fixed to the working folder now; when that folder is unknown, the path
  // stays relative.
  file.path = pathIsAbsolute(path) || folder.empty() ? path : pathJoin(folder, path);
  file.verdict = outputDecide(file.path, {OutputUse::REPORT, 0, dryRun, &sources, nullptr});
  switch (file.verdict.fate) {
  case Fate::REFUSE:
    consoleSay(console, msg::permissionDenied, {consoleName(name)});
    return 0;
  case Fate::FAIL:
    consoleSay(console, msg::unableToOpenBecause, {consoleName(name), consoleReason(file.verdict.error)});
    return 0;
  // Only this kind is opened now. The others are started in writeFile, so a run that stops earlier
  // has not begun them.
  case Fate::IN_PLACE:
    if (!outputStart(file.output, file.path, file.verdict, OutputUse::REPORT, 0)) {
      consoleSay(console, msg::unableToOpenBecause, {consoleName(name), consoleReason(file.output.error)});
      return 0;
    }
    return 1;
  default:
    return 1;
  }
}

// Writes one report file through `write`, which calls the library with the file's write function.
template <typename Write> int writeFile(ReportFile &file, Sink &console, Write write) {
  if (file.name.empty())
    return 1;
  Output &output = file.output;
  // A file written in place was started by prepareFile and must not be started twice.
  if (file.verdict.fate != Fate::IN_PLACE && !outputStart(output, file.path, file.verdict, OutputUse::REPORT, 0)) {
    consoleSay(console, msg::unableToOpenBecause, {consoleName(file.name), consoleReason(output.error)});
    return 0;
  }
  const qav2tuz_status status = write(&output.sink);
  if (status == QAV2TUZ_NO_MEMORY)
    throw std::bad_alloc();
  // An interruption can come after the library's last write, so an OK status alone does not make
  // the file whole.
  const bool whole = status == QAV2TUZ_OK && !hostInterrupted();
  // outputFinish is called for a broken report too, and is told by `whole` that the bytes are not
  // complete.
  const Result result = outputFinish(output, whole, 0);
  const int written = whole && result != Result::NOT_WRITTEN && result != Result::REFUSED;
  if (!written && !hostInterrupted())
    consoleSayError(console, msg::unableToWriteBecause, {consoleName(file.name), consoleReason(output.error)});
  return written;
}

} // namespace

ReportPointer reportNew(const Options &options, ReportFiles &files) {
  // With neither file asked for, the report is made without the diagnostics flag and the spool
  // stays unused.
  const bool kept = !options.reportPath.empty() || !options.sarifPath.empty();
  ReportPointer report(qav2tuz_report_new((kept ? QAV2TUZ_REPORT_DIAGNOSTICS : 0u) | QAV2TUZ_REPORT_LINE_TEXT));
  if (report == nullptr)
    throw std::bad_alloc();
  // The report holds a pointer to `files.kept`, so `files` must outlive the report and stay where
  // it is.
  if (kept && qav2tuz_report_set_store(report.get(), keep, takeBack, &files.kept) != QAV2TUZ_OK)
    throw std::bad_alloc();
  return report;
}

namespace {

// The baseline's file as the report reads it: the system's error number of a read that failed.
struct BaselineFile {
  int fd = -1;
  int error = 0;
};

// A read of 0 bytes is passed on as a success with count 0, which is how the end of the file
// shows.
int readBaseline(void *user, void *buffer, std::size_t size, std::size_t *count) {
  BaselineFile &file = *static_cast<BaselineFile *>(user);
  const long got = hostRead(file.fd, static_cast<unsigned char *>(buffer), size);
  if (got < 0) {
    file.error = hostLastError();
    return 1;
  }
  *count = static_cast<std::size_t>(got);
  return 0;
}

} // namespace

int reportReadBaseline(qav2tuz_report *report, const Options &options, Sink &console) {
  if (options.baselinePath.empty())
    return 1;
  const std::string shown = consoleName(options.baselinePath);
  BaselineFile file;
  file.fd = hostOpenSource(options.baselinePath, 1, file.error);
  if (file.fd < 0) {
    consoleSay(console, msg::unableToOpenBecause, {shown, consoleReason(file.error)});
    return 0;
  }
  const qav2tuz_status status = qav2tuz_report_read_baseline(report, readBaseline, &file);
  hostClose(file.fd);
  if (status == QAV2TUZ_NO_MEMORY)
    throw std::bad_alloc();
  if (status == QAV2TUZ_OK)
    return 1;
  // A recorded read error means the file could not be read; without one, the content was at fault
  // and the library's own text says why.
  if (file.error != 0)
    consoleSay(console, msg::unableToReadBecause, {shown, consoleReason(file.error)});
  else
    consoleSay(console, msg::notABaseline, {shown, qav2tuz_report_get_baseline_error(report)});
  return 0;
}

std::int64_t reportNewSinceBaseline(const qav2tuz_report *report) {
  std::int64_t fresh = 0, unchanged = 0, fixed = 0;
  return qav2tuz_report_get_baseline_counts(report, &fresh, &unchanged, &fixed) == QAV2TUZ_OK ? fresh : 0;
}

void reportCheck(qav2tuz_status status) {
  // A refused write counts as memory running out because `keep` refuses a block when the spool
  // cannot get memory.
  if (status == QAV2TUZ_NO_MEMORY || status == QAV2TUZ_WRITE_REFUSED)
    throw std::bad_alloc();
}

int reportPrepare(const Options &options, const IdentitySet &sources, const std::vector<Place> &scripts,
                  ReportFiles &files, Sink &console) {
  // This check comes before prepareFile, so a usage error is found while no report file has been
  // opened.
  const UsageError error = outputCheckReports(options, sources, scripts);
  if (!error.text.empty()) {
    consoleUsageError(console, error);
    return 0;
  }
  if (!options.reportPath.empty() || !options.sarifPath.empty()) {
    int cannot = 0;
    files.workingFolder = hostWorkingFolder(cannot);
    // The JSON report alone can do without the folder, so only a SARIF log makes this an error.
    if (files.workingFolder.empty() && !options.sarifPath.empty()) { // the SARIF log names paths from it
      consoleSay(console, msg::unableToOpenBecause, {consoleName(options.sarifPath), consoleReason(cannot)});
      return 0;
    }
  }
  return prepareFile(files.json, options.reportPath, files.workingFolder, sources, options.dryRun, console) &&
         prepareFile(files.sarif, options.sarifPath, files.workingFolder, sources, options.dryRun, console);
}

void reportSummary(const qav2tuz_report *report, Sink &console) {
  // A pipe gives 0 and so 80 columns; a terminal of 30 columns is raised to 40, and one of 120
  // keeps its width.
  std::size_t width = hostIsTerminal(1) ? hostTerminalWidth(1) : 0;
  if (width == 0)
    width = defaultWidth;
  reportCheck(qav2tuz_report_write_summary(report, width < narrowest ? narrowest : width, toConsole, &console));
}

int reportWriteFiles(const qav2tuz_report *report, ReportFiles &files, Sink &console) {
  sinkFlush(console); // a report may go where the console goes (/dev/stdout), after it
  int written =
      writeFile(files.json, console, [&](Sink *sink) { return qav2tuz_report_write_json(report, toFile, sink); });
  if (hostInterrupted())
    return 0;
  // writeFile stands before `written` in the condition, so the SARIF log is still written when the
  // JSON report failed; the other order would skip it.
  written = writeFile(files.sarif, console,
                      [&](Sink *sink) {
                        return qav2tuz_report_write_sarif(report, files.workingFolder.c_str(), toFile, sink);
                      }) &&
            written;
  return written && !hostInterrupted();
}
