// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "driver.h"

#include "qav2tuz/qav2tuz.h"

#include "batch.h"
#include "console.h"
#include "host.h"
#include "options.h"
#include "outputs.h"
#include "paths.h"
#include "reports.h"
#include "sink.h"
#include "texts.h"
#include "writing.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t answerLimit = 4096; // a longer answer is no y and is not read further

// One run of the command: the names from the command line, the console and the script's sink.
struct Command {
  std::string sourceName;
  std::string outputName;
  Sink console;                     // standard output: the dialogue, and the diagnostics
  Output file;                      // the named output file
  Sink *script = nullptr;           // where the script goes: the file's sink, or the console
  std::vector<char> line;           // a diagnostic line being made
  int outOfMemory = 0;              // 1 once memory ran out in one of the translation's output functions
  qav2tuz_report *report = nullptr; // the report of the map, when a report file is asked for
};

// Writes a console text, its %s (when it has one) filled with `arg` as it stands.
void say(Command &command, std::string_view text, std::string_view arg = {}) {
  consoleSay(command.console, text, {arg});
}

// Reports running out of memory without taking any: what the console holds goes out first.
void sayOutOfMemory(Sink &console) {
  sinkFlush(console);
  hostWriteAll(1, msg::outOfMemory.data(), msg::outOfMemory.size());
}

// Reads one line of standard input as the answer, with the source's text-mode rules: a carriage
// return before the line feed is dropped and a Ctrl-Z ends the input.
std::string readAnswer() {
  std::string answer;
  unsigned char c = 0;
  while (answer.size() < answerLimit && hostRead(0, &c, 1) == 1 && c != '\n' && c != 26)
    answer.push_back(static_cast<char>(c));
  if (!answer.empty() && answer.back() == '\r' && c == '\n')
    answer.pop_back();
  return answer;
}

struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0)
      hostClose(fd);
  }
};

struct HandleFreer {
  void operator()(qav2tuz_translation *translation) const { qav2tuz_free(translation); }
};
using HandlePointer = std::unique_ptr<qav2tuz_translation, HandleFreer>;

// Ends the report's map, with the translation when there is one, and for a map not opened or not
// written the reason in the system's words.
void reportEnd(const Command &command, const qav2tuz_translation *translation, qav2tuz_map_outcome outcome,
               int error = 0) {
  if (command.report == nullptr)
    return;
  if (outcome == QAV2TUZ_MAP_NOT_OPENED || outcome == QAV2TUZ_MAP_NOT_WRITTEN)
    reportCheck(qav2tuz_report_set_reason(command.report, consoleReason(error).c_str()));
  reportCheck(qav2tuz_report_end_map(command.report, translation, outcome));
}

// Decides what becomes of the output file: not written when it is read-only, a directory or the
// source itself, and only when the user says y where a file is there; answers the verdict, which
// refuses when it may not be written.
Verdict outputAllowed(Command &command, int sourceFd) {
  IdentitySet source;
  source.add(hostDescriptorStatus(sourceFd).identity);
  source.seal();
  Verdict verdict = outputDecide(command.outputName, {OutputUse::SINGLE, 0, 0, &source, nullptr});
  switch (verdict.fate) {
  case Fate::REFUSE:
    say(command, verdict.refusal == Refusal::SAME_FILE ? msg::outputIsSource : msg::permissionDenied,
        command.outputName);
    reportEnd(command, nullptr, outputRefusalOutcome(verdict.refusal));
    return verdict;
  case Fate::ASK: {
    say(command, msg::overwriteQuestion, command.outputName);
    sinkFlush(command.console);
    const std::string answer = readAnswer();
    if (answer == "y" || answer == "Y") {
      verdict.fate = Fate::IN_PLACE;
      return verdict;
    }
    reportEnd(command, nullptr, QAV2TUZ_MAP_REFUSED_EXISTS);
    verdict.fate = Fate::REFUSE;
    verdict.refusal = Refusal::EXISTS;
    return verdict;
  }
  default:
    return verdict;
  }
}

// The output functions of the translation allocate nothing, or catch what they allocate: nothing
// is thrown through the library.
int writeScript(void *user, const char *record, std::size_t length) {
  sinkWrite(*static_cast<Sink *>(user), {record, length});
  return 0;
}

// A diagnostic as its line on the console: "file(line) : warning: message".
int writeDiagnostic(void *user, const qav2tuz_diagnostic *diagnostic) {
  Command &command = *static_cast<Command *>(user);
  try {
    sinkWrite(command.console, consoleDiagnosticLine(diagnostic, command.line));
  } catch (const std::bad_alloc &) {
    command.outOfMemory = 1;
    return 1;
  }
  const qav2tuz_status kept =
      command.report != nullptr ? qav2tuz_report_add_diagnostic(command.report, diagnostic) : QAV2TUZ_OK;
  if (kept == QAV2TUZ_NO_MEMORY || kept == QAV2TUZ_WRITE_REFUSED) { // its store refuses only for want of memory
    command.outOfMemory = 1;
    return 1;
  }
  return 0;
}

// Translates the open source into the command's script sink.
int translate(Command &command, int sourceFd, HandlePointer &translation) {
  translation.reset(qav2tuz_new());
  if (translation == nullptr)
    throw std::bad_alloc();
  qav2tuz_set_script_fn(translation.get(), writeScript, command.script);
  qav2tuz_set_diagnostic_fn(translation.get(), writeDiagnostic, &command);
  const qav2tuz_status status = qav2tuz_translate_fd(translation.get(), sourceFd, command.sourceName.c_str());
  if (status == QAV2TUZ_NO_MEMORY || command.outOfMemory)
    throw std::bad_alloc();
  return status == QAV2TUZ_OK ? exitSuccess : exitFailure;
}

// The single form: one source, its script to the named file or to standard output.
int translateOne(Command &command) {
  FileCloser source{hostOpenRead(command.sourceName)};
  if (source.fd < 0) {
    const int error = hostLastError();
    say(command, msg::sourceNotFound, command.sourceName);
    reportEnd(command, nullptr, QAV2TUZ_MAP_NOT_OPENED, error);
    return exitFailure;
  }

  HandlePointer translation;
  if (command.outputName.empty()) {
    command.script = &command.console;
    const int result = translate(command, source.fd, translation);
    reportEnd(command, translation.get(), QAV2TUZ_MAP_TRANSLATED);
    return result;
  }
  const Verdict verdict = outputAllowed(command, source.fd);
  if (verdict.fate == Fate::REFUSE)
    return exitFailure;
  Output &file = command.file;
  if (!outputStart(file, command.outputName, verdict, OutputUse::SINGLE, 0)) {
    say(command, msg::unableToOpen, command.outputName);
    reportEnd(command, nullptr, QAV2TUZ_MAP_NOT_WRITTEN, file.error);
    return exitFailure;
  }
  command.script = &file.sink;
  int result = translate(command, source.fd, translation);
  const int written = outputFinish(file, 1, 0) != Result::NOT_WRITTEN;
  if (!written) {
    consoleSayError(command.console, msg::unableToWrite, {command.outputName});
    result = exitFailure;
  }
  reportEnd(command, translation.get(), written ? QAV2TUZ_MAP_TRANSLATED : QAV2TUZ_MAP_NOT_WRITTEN, file.error);
  return result;
}

// The single form with the report of its map in the files that the options ask for, which are
// checked before the source is read.
int translateReported(Command &command, const Options &options) {
  IdentitySet sources;
  sources.add(hostPathStatus(command.sourceName).identity);
  sources.seal();
  std::vector<Place> scripts;
  if (!command.outputName.empty())
    scripts.push_back(outputPlace(command.outputName, pathForecast(pathFolder(command.outputName))));
  ReportFiles files;
  if (!reportPrepare(options, sources, scripts, files, command.console))
    return exitFailure;
  const ReportPointer report = reportNew(options, files);
  command.report = report.get();
  reportCheck(qav2tuz_report_begin_map(report.get(), command.sourceName.c_str(),
                                       command.outputName.empty() ? nullptr : command.outputName.c_str()));
  int result = translateOne(command);
  command.report = nullptr;
  // From here on an interruption leaves an old report whole and no temporary file behind.
  hostCatchInterrupts();
  if (!reportWriteFiles(report.get(), files, command.console))
    result = exitFailure;
  if (hostInterrupted()) {
    consoleSayError(command.console, msg::interrupted);
    result = exitFailure;
  }
  return result;
}

int run(int argc, char **argv, Command &command) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    consoleUsage(command.console, 1);
    return exitSuccess;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    say(command, msg::version, qav2tuz_version());
    return exitSuccess;
  }
  if (argc < 2) {
    consoleUsage(command.console, 0);
    return exitFailure;
  }
  Options options;
  const UsageError error = parseOptions(argc, argv, options);
  if (!error.text.empty()) {
    consoleUsageError(command.console, error);
    return exitFailure;
  }
  if (options.batch)
    return batchRun(options, command.console);
  command.sourceName = options.names.front();
  command.outputName = options.names.size() > 1 ? options.names[1] : "";
  if (!options.reportPath.empty() || !options.sarifPath.empty())
    return translateReported(command, options);
  return translateOne(command);
}

// The command's run, from its arguments to its last line.
int runCommand(int argc, char **argv) {
  Command command;
  command.console.fd = 1;
  int result = exitFailure;
  try {
    sinkStart(command.console, 1);
    result = run(argc, argv, command);
  } catch (const std::bad_alloc &) {
    sayOutOfMemory(command.console);
    result = exitFailure;
  }
  // After an interruption, "Interrupted" has said why the output stops.
  if (!sinkFlush(command.console) && !hostInterrupted()) {
    consoleSayError(command.console, msg::unableToWrite, {msg::standardOutputName});
    result = exitFailure;
  }
  return result;
}

} // namespace

int driverMain(int argc, char **argv) {
  hostGuardStandardStreams();
  const int result = runCommand(argc, argv);
  // What the run made is gone and what it printed is out: after an interruption, the process may go.
  if (hostInterrupted())
    hostInterruptHandled();
  return result;
}
