#include "reports.h"

#include "plan.h"
#include "replace.h"
#include "texts.h"

#include <new>
#include <string>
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
  sinkWrite(static_cast<Replacement *>(user)->sink, {bytes, length});
  return 0;
}

void sayUnableToWrite(std::string_view name) {
  const std::string_view form = msg::unableToWrite;
  const std::size_t at = form.find("%s");
  for (const std::string_view piece : {form.substr(0, at), name, form.substr(at + 2)})
    hostWriteAll(2, piece.data(), piece.size());
}

// Writes one report file through `write`, which calls the library with the file's write function.
template <typename Write>
int writeFile(const std::string &path, const std::vector<FileIdentity> &sources, Sink &console, Write write) {
  const PathStatus status = hostPathStatus(path);
  if (status.exists && (!status.ownerWritable || status.directory)) {
    sinkFormat(console, msg::permissionDenied, {path});
    return 0;
  }
  if (status.exists && isAmong(sources, hostFileIdentity(path))) {
    sinkFormat(console, msg::outputIsSource, {path});
    return 0;
  }
  Replacement file;
  if (!replacementOpen(file, path, status.exists ? status.permissions : hostNewFilePermissions())) {
    sinkFormat(console, msg::unableToOpen, {path});
    return 0;
  }
  const qav2tuz_status written = write(&file);
  reportCheck(written);
  if (written != QAV2TUZ_OK || !replacementClose(file) || !replacementCommit(file)) {
    replacementAbandon(file);
    sinkFlush(console);
    sayUnableToWrite(path);
    return 0;
  }
  return 1;
}

} // namespace

ReportPointer reportNew(const Options &options) {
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

void reportSummary(const qav2tuz_report *report, Sink &console) {
  std::size_t width = hostIsTerminal(1) ? hostTerminalWidth(1) : 0;
  if (width == 0)
    width = defaultWidth;
  reportCheck(qav2tuz_report_write_summary(report, width < narrowest ? narrowest : width, toConsole, &console));
}

int reportWriteFiles(const qav2tuz_report *report, const Options &options, const std::vector<FileIdentity> &sources,
                     Sink &console) {
  int written = 1;
  if (!options.reportPath.empty())
    written = writeFile(options.reportPath, sources, console,
                        [&](Replacement *file) { return qav2tuz_report_write_json(report, toFile, file); }) &&
              written;
  if (!options.sarifPath.empty()) {
    const std::string folder = hostWorkingFolder();
    written = writeFile(options.sarifPath, sources, console,
                        [&](Replacement *file) {
                          return folder.empty() ? QAV2TUZ_INVALID
                                                : qav2tuz_report_write_sarif(report, folder.c_str(), toFile, file);
                        }) &&
              written;
  }
  return written;
}
