// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The one decision for every file the command writes (the single form's output, each script of the
// batch form, each report): what becomes of it, as one value, decided here before a byte of it is
// made, and carried out by cli/writing.cpp. An output is never a source of the run nor another
// output of the run, and only a regular file (or, for a script, a symbolic link) at its path is
// ever replaced; a device, a named pipe or a socket is written in place where it may be written at
// all, and so is the file of standard output or error. A script whose regular file there holds its
// bytes already is left as it is. A dry run takes the same decision and carries nothing out.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "host.h"
#include "options.h"
#include "paths.h"

#include <string>
#include <string_view>
#include <vector>

/// Which output a path is for.
enum class OutputUse {
  SINGLE, ///< the single form's output: written in place, what is there asked about first
  SCRIPT, ///< a script of the batch form: put into place whole, replacing only with --force
  REPORT  ///< a report file: through its links, replaced whole, or written in place when special
};

/// Why an output may not be written: its map is then not translated.
enum class Refusal {
  NONE,
  EXISTS,      ///< a file is there that differs, and may not be replaced
  LINK,        ///< a symbolic link is there, and may not be replaced
  READ_ONLY,   ///< a read-only file or a folder is there
  NOT_REGULAR, ///< a device, a named pipe or a socket is where a script goes
  SAME_FILE,   ///< it would be a source of the run
  COLLISION    ///< another map of the run writes the same file
};

/// What becomes of an output.
enum class Fate {
  MAKE,            ///< nothing is there: a new file is made
  REPLACE,         ///< what is there is replaced whole by a new file
  COMPARE_REPLACE, ///< a regular file is there: left as it is when it holds the new bytes, else replaced
  COMPARE_REFUSE,  ///< a regular file is there: left as it is when it holds the new bytes, else refused
  COMPARE_FAIL,    ///< a regular file is there: left as it is when it holds the new bytes, else not written
  IN_PLACE,        ///< written where it is: a special file, or the single form's output
  ASK,             ///< the single form: a file is there, and the user is asked first
  STREAM,          ///< a report on the file of standard output or error: written through that stream
  REFUSE,          ///< not written, for `refusal`
  FAIL             ///< not written, for `error`
};

/// What becomes of one output, and why.
struct Verdict {
  Fate fate = Fate::MAKE;
  Refusal refusal = Refusal::NONE; ///< REFUSE, COMPARE_REFUSE: why
  int error = 0;                   ///< FAIL, COMPARE_FAIL: why, the system's error number
  int stream = -1;                 ///< STREAM: the descriptor, 1 or 2
  PathStatus old;                  ///< what is at the path (the end of its links, but for a script)
};

/// What an output's path is decided under.
struct OutputRule {
  OutputUse use = OutputUse::SCRIPT;
  int force = 0;                            ///< --force: a script there may be replaced
  int dryRun = 0;                           ///< a dry run: no folder will be made
  const IdentitySet *sources = nullptr;     ///< the run's sources
  const FolderForecast *forecast = nullptr; ///< a script: what is known of its folder
};

/// Decides what becomes of the output at `path` under `rule`. The order of the checks: for a
/// report, the file of a standard stream; what may not be written to at all (a folder, a read-only
/// file but a script's; for a script, a special file), then a source of the run, then what is
/// there (asked about; for a script, a regular file compared, a link kept without --force or
/// replaced), and whether a file can be made in its folder at all.
Verdict outputDecide(const std::string &path, const OutputRule &rule);

/// A place where a file is or would be: the nearest folder above it that exists, and the names
/// below that folder. Two paths with one place name one file, whatever links lie between.
struct Place {
  FileIdentity folder;
  std::string rest;
};
bool operator<(const Place &a, const Place &b);
bool operator==(const Place &a, const Place &b);

/// The place of a path in a folder of which `forecast` is known.
Place outputPlace(std::string_view path, const FolderForecast &forecast);

/// The report files that the options ask for, as the rule sees them: a usage error (naming the
/// file) for one that is a source or at one of `scripts` (their places, sorted), or when both are
/// one file.
UsageError outputCheckReports(const Options &options, const IdentitySet &sources, const std::vector<Place> &scripts);

/// Where a report file named `name` is written: the end of the symbolic links at it.
std::string outputReportPath(const std::string &name);

/// The outcome that a report gives a map refused for `refusal`.
qav2tuz_map_outcome outputRefusalOutcome(Refusal refusal);
