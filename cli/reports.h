// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The migration report of a run: its summary on the console, and the JSON report and the SARIF log
// that the options ask for, decided on and opened before any map is read and written at the end.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "host.h"
#include "options.h"
#include "outputs.h"
#include "paths.h"
#include "sink.h"
#include "spool.h"
#include "writing.h"

#include <memory>
#include <string>
#include <vector>

struct ReportFreer {
  void operator()(qav2tuz_report *report) const { qav2tuz_report_free(report); }
};
using ReportPointer = std::unique_ptr<qav2tuz_report, ReportFreer>;

/// One report file: its name as given, where it goes, and what becomes of it.
struct ReportFile {
  std::string name; ///< empty when it is not asked for
  std::string path; ///< the end of the symbolic links at its name, from the root
  Verdict verdict;  ///< replaced whole, made, written in place or through a standard stream
  Output output;    ///< a special file is open from the start
};

/// The report files of a run, and what they need from its start.
struct ReportFiles {
  ReportFile json;
  ReportFile sarif;
  std::string workingFolder; ///< the working folder as the run began, for the SARIF log
  Spool kept;                ///< what the report keeps of the maps' diagnostics
};

/// A new report, keeping every diagnostic (in `files`' spool) when a report file is asked for;
/// throws std::bad_alloc when memory runs out.
ReportPointer reportNew(const Options &options, ReportFiles &files);

/// Reads the baseline that the options name into the report, before any map is read. 1 when there
/// is none or it was read; else why it cannot serve is on the console.
int reportReadBaseline(qav2tuz_report *report, const Options &options, Sink &console);

/// How many of the run's diagnostics the baseline lacks; 0 without a baseline.
std::int64_t reportNewSinceBaseline(const qav2tuz_report *report);

/// Throws std::bad_alloc when a call that hands the report a map's records ran out of memory, or
/// its store (which keeps them in memory where its file fails) did.
void reportCheck(qav2tuz_status status);

/// Checks the report files that the options ask for against the run's `sources` and the places of
/// its scripts (a usage error, shown with the usage) and decides what becomes of each (a folder or
/// a read-only file refused, a folder where none can be made), and opens those written in place (a
/// named pipe without a reader fails at once). Their paths and the working folder are taken now, so
/// that a working folder removed during the run changes nothing. 1 when every one may be written;
/// else what is wrong is on the console.
int reportPrepare(const Options &options, const IdentitySet &sources, const std::vector<Place> &scripts,
                  ReportFiles &files, Sink &console);

/// Writes the summary on the console, as wide as standard output when that is a terminal.
void reportSummary(const qav2tuz_report *report, Sink &console);

/// Writes the report files: a file under a temporary name put into place when whole, a special
/// file in place, and the file of standard output or error through its descriptor, after what
/// the console holds. 1 when every one was written; an interruption stops the writing, leaving an
/// old file whole, and says nothing (hostInterrupted tells).
int reportWriteFiles(const qav2tuz_report *report, ReportFiles &files, Sink &console);
