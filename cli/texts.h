// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Every text that the command writes to the console, in one place: the formats, whose %s are
// filled in turn with arguments copied as they stand, and the texts that fill them. (The messages
// about a source, the form of a diagnostic line and the summary of a batch run come from the
// library.)
#pragma once

#include <string_view>

namespace msg {

// The usage banner, in its four writes.
inline constexpr std::string_view usage[] = {
    "-----------------------------------------------------\n",
    "QAV2TUZ Version 1.0 -- QAV to TUZ Translation Utility\n",
    "-----------------------------------------------------\n\n",
    "Format: QAV2TUZ <qav file> [<tuz file>]\n\n",
};
inline constexpr std::string_view version =
    "qav2tuz %s\n"; // the library's version: command and library are one release

// The answer to --help: the usage banner, then these lines.
inline constexpr std::string_view options[] = {
    "Batch:  QAV2TUZ -d <dir> [options] <qav file or folder>...\n\n",
    "Options, before the first name:\n",
    "  -d DIR, --output-dir=DIR  write the scripts under DIR; a folder is searched\n",
    "                            for the files whose names end in .qav\n",
    "  -j N, --jobs=N            translate on N threads (default: one a processor)\n",
    "  --force                   replace existing scripts that differ, but not\n",
    "                            read-only ones\n",
    "  -n, --dry-run             write no script: show what a run would do\n",
    "  -q, --quiet               print no warning lines\n",
    "  --report=FILE             write a JSON report of the maps to FILE\n",
    "  --sarif=FILE              write the diagnostics to FILE as a SARIF log\n",
    "  --baseline=FILE           compare with FILE, the JSON report of an earlier\n",
    "                            run: a diagnostic it lacks makes the status 1\n",
    "  --                        end the options\n",
    "-j, -n, -q, --force and --baseline go with -d; --report and --sarif report\n",
    "one map too.\n\n",
};

// Why a command line is refused; the usage and the options follow.
inline constexpr std::string_view noSourceGiven = "No QAV file or folder given\n";
inline constexpr std::string_view optionNeedsValue = "Option '%s' needs a value\n";
inline constexpr std::string_view optionNeedsJobs = "Option '%s' needs a number of threads from 1 to 256\n"; // maxJobs
inline constexpr std::string_view optionNeedsFolder = "Option '%s' goes with -d\n";
inline constexpr std::string_view optionRepeated = "Option '%s' given twice\n";
inline constexpr std::string_view unknownOption = "Unknown option '%s'\n";
inline constexpr std::string_view optionAfterNames = "Option '%s' goes before the names\n"; // the batch form
// A report file that the rule for outputs refuses before any map is read.
inline constexpr std::string_view reportIsSource = "Cannot write a report to '%s': it is a source file of the run\n";
inline constexpr std::string_view reportIsScript = "Cannot write a report to '%s': it is a script of the run\n";
inline constexpr std::string_view reportsOnOneFile = "Cannot write both reports to '%s'\n";

// The driver's console dialogue.
inline constexpr std::string_view outOfMemory = "Out of memory\n";
inline constexpr std::string_view sourceNotFound = "\"%s\" not found\n";
inline constexpr std::string_view permissionDenied = "Permission to write to '%s' denied\n";
inline constexpr std::string_view outputIsSource = "Cannot write to '%s': it is the source file\n";
inline constexpr std::string_view overwriteQuestion = "Overwrite '%s' (y or n)? ";
inline constexpr std::string_view unableToOpen = "Unable to open %s\n";
inline constexpr std::string_view unableToWrite = "Unable to write %s\n";
inline constexpr std::string_view standardOutputName = "standard output";

// The batch form: a line for each map that is not translated or not written, in the order of the
// maps, and what the run as a whole meets. The first %s is the source, the second its script.
inline constexpr std::string_view refusedExists = "'%s' not translated: '%s' exists (--force replaces it)\n";
inline constexpr std::string_view refusedReadOnly = "'%s' not translated: permission to write to '%s' denied\n";
inline constexpr std::string_view refusedSameFile = "'%s' not translated: '%s' is a source file of the run\n";
inline constexpr std::string_view refusedLink = "'%s' not translated: '%s' is a symbolic link (--force replaces it)\n";
inline constexpr std::string_view refusedCollision = "'%s' not translated: '%s' meets the script of '%s'\n";
inline constexpr std::string_view refusedNotRegular = "'%s' not translated: '%s' is not a regular file\n";
// A failure of the batch form or of a report file, with its reason in the system's words.
inline constexpr std::string_view unableToOpenBecause = "Unable to open '%s': %s\n";
inline constexpr std::string_view unableToWriteBecause = "Unable to write '%s': %s\n";
inline constexpr std::string_view folderNotRead = "Unable to read folder '%s': %s\n";
inline constexpr std::string_view unableToReadBecause = "Unable to read '%s': %s\n";
inline constexpr std::string_view notABaseline = "Cannot compare with '%s': %s\n"; // the library's reason
inline constexpr std::string_view notRegularFile = "Not a regular file";           // reasons of the command's own
inline constexpr std::string_view changedMeanwhile = "Changed while it was read"; // an old script, written to meanwhile
inline constexpr std::string_view noMapFound = "No map found: no file whose name ends in .qav\n";
inline constexpr std::string_view interrupted = "Interrupted\n";
// After the summary, where maps were refused for scripts there that differ.
inline constexpr std::string_view forceReplacesOne = "\n--force replaces the existing script that differs.\n";
inline constexpr std::string_view forceReplacesMany = "\n--force replaces the %s existing scripts that differ.\n";
inline constexpr std::string_view progress = "[%s/%s] %s%s"; // maps done, maps found, "NN% " read of the
                                                             // current map when its size is known, its name

} // namespace msg
