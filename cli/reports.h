// The migration report of a run: its summary on the console, and the JSON report and the SARIF log
// that the options ask for.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "host.h"
#include "options.h"
#include "sink.h"

#include <memory>
#include <vector>

struct ReportFreer {
  void operator()(qav2tuz_report *report) const { qav2tuz_report_free(report); }
};
using ReportPointer = std::unique_ptr<qav2tuz_report, ReportFreer>;

/// A new report, keeping every diagnostic when a report file is asked for; throws std::bad_alloc
/// when memory runs out.
ReportPointer reportNew(const Options &options);

/// Throws std::bad_alloc when a call of the report ran out of memory.
void reportCheck(qav2tuz_status status);

/// Writes the summary on the console, as wide as standard output when that is a terminal.
void reportSummary(const qav2tuz_report *report, Sink &console);

/// Writes the report files that the options ask for, each under a temporary name renamed into place
/// when whole; 1 when every one was written. Like a script, a file is refused when it is read-only
/// or a folder, or when it is one of `sources`.
int reportWriteFiles(const qav2tuz_report *report, const Options &options, const std::vector<FileIdentity> &sources,
                     Sink &console);
