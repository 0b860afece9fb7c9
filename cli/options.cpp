// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "options.h"

#include "texts.h"

#include <initializer_list>

namespace {

// The long options' names, for telling a misspelt one (a value missing, or one too many) from a
// name that begins with "--".
constexpr std::string_view longNames[] = {"output-dir", "jobs",  "force", "dry-run", "quiet",
                                          "report",     "sarif", "help",  "version", "baseline"};

// The short option words.
constexpr std::string_view shortWords[] = {"-d", "-j", "-n", "-q", "-h"};

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Compares only the part between "--" and any "=": "--output-dir" and "--force=1" both match,
// while "--other" does not and is left to be a name.
bool isMisspeltLong(std::string_view arg) {
  if (!startsWith(arg, "--"))
    return false;
  const std::string_view name =
      arg.substr(2, arg.find('=') == std::string_view::npos ? std::string_view::npos : arg.find('=') - 2);
  for (const std::string_view known : longNames)
    if (name == known)
      return true;
  return false;
}

// An argument that the command takes for one of its option words: a short word, or a long
// option's name with or without a value.
bool isOptionWord(std::string_view arg) {
  for (const std::string_view word : shortWords)
    if (arg == word)
      return true;
  return isMisspeltLong(arg);
}

// A number of threads: decimal digits, from 1 to maxJobs; 0 for anything else.
unsigned parseJobs(std::string_view text) {
  unsigned value = 0;
  if (text.empty())
    return 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so value is at most 256 before the next multiplication and a long
    // run of digits cannot overflow.
    if (value > maxJobs)
      return 0;
  }
  return value;
}

} // namespace

UsageError parseOptions(int argc, char **argv, Options &options) {
  int seenJobs = 0;
  int i = 1;
  // An option's value: the argument after it, or what follows its "=".
  const auto value = [&](std::string_view arg, std::string_view shortName, std::string_view longName, std::string &into,
                         int &seen) -> UsageError {
    if (seen)
      return {msg::optionRepeated, std::string(arg == shortName ? shortName : longName)};
    seen = 1;
    if (arg == shortName) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0')
        return {msg::optionNeedsValue, std::string(shortName)};
      into = argv[++i];
    } else {
      into = arg.substr(longName.size() + 1);
      if (into.empty())
        return {msg::optionNeedsValue, std::string(longName)};
    }
    return {};
  };
  // An option without a value, by its short or long word: `into` is set, and `word` is the word
  // given, for a usage error that names it.
  const auto flag = [](std::string_view arg, int &into, std::string_view &word) -> UsageError {
    if (!word.empty())
      return {msg::optionRepeated, std::string(arg)};
    word = arg;
    into = 1;
    return {};
  };
  int seenDir = 0;
  std::string_view forceWord;
  std::string_view dryRunWord;
  std::string_view quietWord;
  int seenReport = 0;
  int seenSarif = 0;
  int seenBaseline = 0;
  std::string jobs;
  bool optionsEnded = false; // by "--"
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    UsageError error;
    if (arg == "--") {
      ++i;
      optionsEnded = true;
      break;
    }
    if (arg == "-d" || startsWith(arg, "--output-dir=")) {
      error = value(arg, "-d", "--output-dir", options.outputDir, seenDir);
      options.batch = 1;
    } else if (arg == "-j" || startsWith(arg, "--jobs=")) {
      error = value(arg, "-j", "--jobs", jobs, seenJobs);
      if (error.text.empty() && (options.jobs = parseJobs(jobs)) == 0)
        error = {msg::optionNeedsJobs, std::string(arg == "-j" ? "-j" : "--jobs")};
    } else if (arg == "--force") {
      error = flag(arg, options.force, forceWord);
    } else if (arg == "-n" || arg == "--dry-run") {
      error = flag(arg, options.dryRun, dryRunWord);
    } else if (arg == "-q" || arg == "--quiet") {
      error = flag(arg, options.quiet, quietWord);
    } else if (startsWith(arg, "--report=")) {
      error = value(arg, "", "--report", options.reportPath, seenReport);
    } else if (startsWith(arg, "--sarif=")) {
      error = value(arg, "", "--sarif", options.sarifPath, seenSarif);
    } else if (startsWith(arg, "--baseline=")) {
      error = value(arg, "", "--baseline", options.baselinePath, seenBaseline);
    } else if (isMisspeltLong(arg)) {
      error = {msg::unknownOption, std::string(arg)};
    } else {
      break;
    }
    if (!error.text.empty())
      return error;
  }
  if (i >= argc)
    return {msg::noSourceGiven, {}};
  options.names.assign(argv + i, argv + argc);
  if (options.batch && !optionsEnded) {
    // After the first name, an option word is a slip of the command line, not a source: the
    // options go before the names, or "--" makes what follows names.
    for (std::size_t k = 1; k < options.names.size(); ++k) {
      const std::string_view name = options.names[k];
      if (name == "--") {
        options.names.erase(options.names.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
      if (isOptionWord(name))
        return {msg::optionAfterNames, std::string(name)};
    }
  }
  if (!options.batch && seenJobs)
    return {msg::optionNeedsFolder, "-j"};
  if (!options.batch && options.force)
    return {msg::optionNeedsFolder, "--force"};
  if (!options.batch && seenBaseline)
    return {msg::optionNeedsFolder, "--baseline"};
  for (const std::string_view word : {dryRunWord, quietWord})
    if (!options.batch && !word.empty())
      return {msg::optionNeedsFolder, std::string(word)};
  return {};
}
