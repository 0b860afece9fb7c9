/*
 * Makes a run's reports from the library's report object: a summary on the console and up to two
 * files, JSON and SARIF, with callbacks passing the library's bytes to a sink. reportPrepare must
 * come before reportWriteFiles: it stores the name, path and verdict that the writing goes by, and
 * without it the names are empty and nothing is written. A file written in place is opened during
 * preparation and held in its ReportFile; another goes through a Replacement and takes its place
 * only when whole. Memory running out leaves as std::bad_alloc.
 */
#include "reports.h"

#include "console.h"
#include "replace.h"
#include "texts.h"

#include <new>
#include <string_view>

namespace {

constexpr std::size_t defaultWidth = 80;
constexpr std::size_t narrowest = 40; // the narrowest summary the library writes

int toConsole(void *user, const char *bytes, std::size_t length) {
  sinkWrite(*static_cast<Sink *>(user), {bytes, length});
  return 0;
}

// A report file's bytes; refused once an interruption is caught.
int toFile(void *user, const char *bytes, std::size_t length) {
  if (hostInterrupted())
    return 1;
  // A failed write is not answered here: the sink keeps it, and the flush or close at the end
  // brings it out.
  sinkWrite(*static_cast<Sink *>(user), {bytes, length});
  return 0;
}

// Checks one report file against the rule and opens it when it is written in place.
int prepareFile(ReportFile &file, const std::string &name, const std::vector<FileIdentity> &sources, int dryRun,
                Sink &console) {
  file.name = name;
  if (name.empty())
    return 1;
  file.path = outputReportPath(name);
  file.verdict = outputVerdict(file.path, {OutputUse::REPORT, 0, &sources});
  if (file.verdict.refusal != QAV2TUZ_MAP_TRANSLATED) {
    consoleSay(console, msg::permissionDenied, {name});
    return 0;
  }
  int error = 0;
  if (dryRun && !file.verdict.inPlace) { // a dry run makes no folder, for a report either
    std::size_t end = file.path.size();
    while (end > 0 && !hostIsSeparator(file.path[end - 1]))
      --end;
    // "out/r.json" is looked up as "out/", and a bare "r.json", where end reaches 0, as ".".
    const PathStatus folder = hostPathStatus(end == 0 ? std::string(".") : file.path.substr(0, end));
    if (!folder.exists) {
      consoleSay(console, msg::unableToOpenBecause, {name, consoleReason(folder.error)});
      return 0;
    }
  }
  // A verdict with a stream of 0 or more names a descriptor already open, so nothing is opened for
  // it and fd stays negative.
  if (file.verdict.inPlace && file.verdict.stream < 0 && (file.fd = hostOpenInPlace(file.path, error)) < 0) {
    consoleSay(console, msg::unableToOpenBecause, {name, consoleReason(error)});
    return 0;
  }
  return 1;
}

// Writes one report file through `write`, which calls the library with the file's write function.
template <typename Write> int writeFile(ReportFile &file, Sink &console, Write write) {
  if (file.name.empty())
    return 1;
  int error = 0;
  int written = 0;
  if (file.verdict.inPlace) {
    Sink sink;
    sinkStart(sink, file.verdict.stream >= 0 ? file.verdict.stream : file.fd);
    const qav2tuz_status status = write(&sink);
    // If this throws, fd is still set, and the ReportFile's destructor closes it.
    reportCheck(status);
    written = status == QAV2TUZ_OK && sinkFlush(sink);
    error = sink.failed ? sink.error : 0;
    // The close comes before the test of written, so it happens after a failure too, but its error
    // counts only when the writing went well: the first reason is kept.
    if (file.fd >= 0 && !hostClose(file.fd) && written) {
      error = hostLastError();
      written = 0;
    }
    file.fd = -1;
  } else {
    Replacement replacement;
    const PathStatus *old = file.verdict.replaces && file.verdict.old.regular ? &file.verdict.old : nullptr;
    if (!replacementOpen(replacement, file.path, old)) {
      consoleSay(console, msg::unableToOpenBecause, {file.name, consoleReason(replacement.error)});
      return 0;
    }
    const qav2tuz_status status = write(&replacement.sink);
    reportCheck(status);
    // The order matters: replacementCommit answers 0 while the sink's descriptor is open. After a
    // failure the temporary file may remain, which replacementAbandon then removes.
    written = status == QAV2TUZ_OK && replacementClose(replacement) && replacementCommit(replacement, 1);
    error = replacement.error;
    replacementAbandon(replacement);
  }
  if (!written && !hostInterrupted())
    consoleSayError(console, msg::unableToWriteBecause, {file.name, consoleReason(error)});
  return written;
}

} // namespace

ReportFile::~ReportFile() {
  if (fd >= 0)
    hostClose(fd);
}

ReportPointer reportNew(const Options &options) {
  // Diagnostics are asked for only when a report file is named; the summary alone does without
  // them.
  const bool files = !options.reportPath.empty() || !options.sarifPath.empty();
  ReportPointer report(qav2tuz_report_new(files ? QAV2TUZ_REPORT_DIAGNOSTICS : 0u));
  if (report == nullptr)
    throw std::bad_alloc();
  return report;
}

void reportCheck(qav2tuz_status status) {
  if (status == QAV2TUZ_NO_MEMORY)
    throw std::bad_alloc();
}

int reportPrepare(const Options &options, const std::vector<FileIdentity> &sources,
                  const std::vector<std::string> &scripts, ReportFiles &files, Sink &console) {
  const UsageError error = outputCheckReports(options, sources, scripts);
  if (!error.text.empty()) {
    consoleUsageError(console, error);
    return 0;
  }
  // When the first file is refused, the second is neither checked nor opened.
  return prepareFile(files.json, options.reportPath, sources, options.dryRun, console) &&
         prepareFile(files.sarif, options.sarifPath, sources, options.dryRun, console);
}

void reportSummary(const qav2tuz_report *report, Sink &console) {
  std::size_t width = hostIsTerminal(1) ? hostTerminalWidth(1) : 0;
  if (width == 0)
    width = defaultWidth;
  // A terminal 30 columns wide gets a summary of 40, and one of unknown width gets 80.
  reportCheck(qav2tuz_report_write_summary(report, width < narrowest ? narrowest : width, toConsole, &console));
}

int reportWriteFiles(const qav2tuz_report *report, ReportFiles &files, Sink &console) {
  sinkFlush(console); // a report may go where the console goes (/dev/stdout), after it
  int written =
      writeFile(files.json, console, [&](Sink *sink) { return qav2tuz_report_write_json(report, toFile, sink); });
  if (hostInterrupted())
    return 0;
  const std::string folder = files.sarif.name.empty() ? std::string() : hostWorkingFolder();
  // The call stands before "&& written" so that this file is still written when the first one
  // failed.
  written = writeFile(files.sarif, console,
                      [&](Sink *sink) {
                        return folder.empty() ? QAV2TUZ_INVALID
                                              : qav2tuz_report_write_sarif(report, folder.c_str(), toFile, sink);
                      }) &&
            written;
  return written && !hostInterrupted();
}
