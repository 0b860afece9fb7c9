// The one rule for every file the command writes (the single form's output, each script of the
// batch form, each report): whether it may be written, and how. An output is never a source of
// the run nor another output of the run, and only a regular file (or, for a script, a symbolic
// link) at its path is ever replaced; a device, a named pipe or a socket is written in place where
// it may be written at all, and so is the file of standard output or error. A script whose regular
// file there holds its bytes already is left as it is.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "host.h"
#include "options.h"

#include <string>
#include <vector>

/// Which output a path is for.
enum class OutputUse {
  SINGLE, ///< the single form's output: written in place, what is there asked about first
  SCRIPT, ///< a script of the batch form: put into place whole, replacing only with --force
  REPORT  ///< a report file: through its links, replaced whole, or written in place when special
};

/// What an output's path is checked against.
struct OutputRule {
  OutputUse use = OutputUse::SCRIPT;
  int force = 0;                                      ///< --force: a script there may be replaced
  const std::vector<FileIdentity> *sources = nullptr; ///< the run's sources, sorted (sortIdentities)
};

/// Whether an output may be written, and how.
struct OutputVerdict {
  qav2tuz_map_outcome refusal = QAV2TUZ_MAP_TRANSLATED; ///< why not, or QAV2TUZ_MAP_TRANSLATED when it may
  int notRegular = 0; ///< refused as read-only because it is a device, a named pipe or a socket
  int ask = 0;        ///< the single form: a file is there, and the user is asked first
  int inPlace = 0;    ///< written in place (opened, emptied where it is a file)
  int replaces = 0;   ///< put into place over what is there
  int compare = 0;    ///< a script: a regular file is there, to compare with; `refusal` holds if they differ
  int stream = -1;    ///< a report on the file of standard output (1) or error (2): written through it
  PathStatus old;     ///< what is at the path (the end of its links, but for a script)
};

/// Decides whether the output at `path` may be written under `rule`. The order of the checks: for a
/// report, the file of a standard stream; what may not be written to at all (a folder, a read-only
/// file but a script; for a script, a special file), then a source of the run, then what is there
/// (asked about; for a script, a regular file compared, else kept without --force or replaced).
OutputVerdict outputVerdict(const std::string &path, const OutputRule &rule);

/// The report files that the options ask for, as the rule sees them: 1 for each that is a source
/// or one of `scripts`, or when both are one file, in `error` (the usage error, naming the file).
UsageError outputCheckReports(const Options &options, const std::vector<FileIdentity> &sources,
                              const std::vector<std::string> &scripts);

/// Where a report file named `name` is written: the end of the symbolic links at it.
std::string outputReportPath(const std::string &name);
