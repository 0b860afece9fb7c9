// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The command line: the option words at its front, and the names that follow them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// What the options at the front of the command line ask for.
struct Options {
  int batch = 0;                  ///< -d was given: the batch form
  std::string outputDir;          ///< its folder
  unsigned jobs = 0;              ///< -j: the number of threads; 0 when not given
  int force = 0;                  ///< --force
  int dryRun = 0;                 ///< -n, --dry-run: plan, translate and report, but write no script
  int quiet = 0;                  ///< -q, --quiet: no warning lines
  std::string reportPath;         ///< --report: the JSON report's file; empty when not asked for
  std::string sarifPath;          ///< --sarif: the SARIF log's file; empty when not asked for
  std::string baselinePath;       ///< --baseline: an earlier JSON report to compare with; empty when none
  std::vector<std::string> names; ///< the names after the options, in their order
};

/// The most threads that -j takes.
inline constexpr unsigned maxJobs = 256;

/// Why a command line is refused: a console text and the argument it names.
struct UsageError {
  std::string_view text; ///< empty when the command line is taken
  std::string argument;
};

/// Reads the options from argv[1] on into `options`, up to the first argument that is no option
/// word (or after "--"), and the names after them; an argument that begins with '-' and is none of
/// them is a name, as it always was, but for a misspelt long option of the command's own (such as
/// "--output-dir" without "="). Checks that the names and the options go together. Nothing else
/// reads argv.
UsageError parseOptions(int argc, char **argv, Options &options);
