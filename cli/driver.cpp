#include "driver.h"

#include "qav2tuz/qav2tuz.h"

#include "batch.h"
#include "host.h"
#include "options.h"
#include "plan.h"
#include "reports.h"
#include "sink.h"
#include "texts.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr std::size_t answerLimit = 4096; // a longer answer is no y and is not read further

// One run of the command: the names from the command line, the console and the script's sink.
struct Command {
  std::string sourceName;
  std::string outputName;
  Sink console;                     // standard output: the dialogue, and the diagnostics
  Sink file;                        // the named output file
  Sink *script = nullptr;           // where the script goes: the file, or the console
  std::vector<char> line;           // a diagnostic line being made
  int outOfMemory = 0;              // 1 once memory ran out in one of the translation's output functions
  qav2tuz_report *report = nullptr; // the report of the map, when a report file is asked for
};

// Writes a console text, its %s (when it has one) filled with `arg` as it stands.
void say(Command &command, std::string_view text, std::string_view arg = {}) {
  sinkFormat(command.console, text, {arg});
}

// Reports running out of memory without taking any: what the console holds goes out first.
void sayOutOfMemory(Sink &console) {
  sinkFlush(console);
  hostWriteAll(1, msg::outOfMemory.data(), msg::outOfMemory.size());
}

// Reports a failed write on standard error, piece by piece, so that it needs no memory.
void sayUnableToWrite(std::string_view name) {
  const std::string_view form = msg::unableToWrite;
  const std::size_t at = form.find("%s");
  for (const std::string_view piece : {form.substr(0, at), name, form.substr(at + 2)})
    hostWriteAll(2, piece.data(), piece.size());
}

void printUsage(Command &command) {
  for (const std::string_view line : msg::usage)
    say(command, line);
}

void printOptions(Command &command) {
  for (const std::string_view line : msg::options)
    say(command, line);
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

// Ends the report's map: not translated, for `outcome`.
void reportRefusal(const Command &command, qav2tuz_map_outcome outcome) {
  if (command.report != nullptr)
    reportCheck(qav2tuz_report_end_map(command.report, nullptr, outcome));
}

// Decides whether an existing output file may be written: not when it is read-only, a directory
// or the source itself, and only when the user says y.
int outputAllowed(Command &command, int sourceFd) {
  const PathStatus status = hostPathStatus(command.outputName);
  if (!status.exists)
    return 1;
  if (!status.ownerWritable || status.directory) {
    say(command, msg::permissionDenied, command.outputName);
    reportRefusal(command, QAV2TUZ_MAP_REFUSED_READ_ONLY);
    return 0;
  }
  if (hostSameFile(sourceFd, command.outputName)) {
    say(command, msg::outputIsSource, command.outputName);
    reportRefusal(command, QAV2TUZ_MAP_REFUSED_SAME_FILE);
    return 0;
  }
  say(command, msg::overwriteQuestion, command.outputName);
  sinkFlush(command.console);
  const std::string answer = readAnswer();
  const int allowed = answer == "y" || answer == "Y";
  if (!allowed)
    reportRefusal(command, QAV2TUZ_MAP_REFUSED_EXISTS);
  return allowed;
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
  std::vector<char> &line = command.line;
  std::size_t length = qav2tuz_format_diagnostic(diagnostic, line.data(), line.size());
  if (length >= line.size()) { // it did not fit: once more, with room for it
    try {
      line.resize(length + 1);
    } catch (const std::bad_alloc &) {
      command.outOfMemory = 1;
      return 1;
    }
    length = qav2tuz_format_diagnostic(diagnostic, line.data(), line.size());
  }
  sinkWrite(command.console, {line.data(), length});
  if (command.report != nullptr && qav2tuz_report_add_diagnostic(command.report, diagnostic) == QAV2TUZ_NO_MEMORY) {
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
    say(command, msg::sourceNotFound, command.sourceName);
    reportRefusal(command, QAV2TUZ_MAP_NOT_OPENED);
    return exitFailure;
  }

  HandlePointer translation;
  if (command.outputName.empty()) {
    command.script = &command.console;
    const int result = translate(command, source.fd, translation);
    if (command.report != nullptr)
      reportCheck(qav2tuz_report_end_map(command.report, translation.get(), QAV2TUZ_MAP_TRANSLATED));
    return result;
  }
  if (!outputAllowed(command, source.fd))
    return exitFailure;
  sinkStart(command.file, -1); // before the file is emptied
  const int fd = hostOpenWrite(command.outputName);
  if (fd < 0) {
    say(command, msg::unableToOpen, command.outputName);
    reportRefusal(command, QAV2TUZ_MAP_NOT_WRITTEN);
    return exitFailure;
  }
  command.file.fd = fd;
  command.script = &command.file;
  int result = translate(command, source.fd, translation);
  const int flushed = sinkFlush(command.file);
  const int written = hostClose(fd) && flushed;
  if (!written) {
    sayUnableToWrite(command.outputName);
    result = exitFailure;
  }
  if (command.report != nullptr)
    reportCheck(qav2tuz_report_end_map(command.report, translation.get(),
                                       written ? QAV2TUZ_MAP_TRANSLATED : QAV2TUZ_MAP_NOT_WRITTEN));
  return result;
}

// The single form with the report of its map in the files that the options ask for.
int translateReported(Command &command, const Options &options) {
  const ReportPointer report = reportNew(options);
  command.report = report.get();
  reportCheck(qav2tuz_report_begin_map(report.get(), command.sourceName.c_str(),
                                       command.outputName.empty() ? nullptr : command.outputName.c_str()));
  int result = translateOne(command);
  std::vector<FileIdentity> sources{hostFileIdentity(command.sourceName)};
  sortIdentities(sources);
  if (!reportWriteFiles(report.get(), options, sources, command.console))
    result = exitFailure;
  command.report = nullptr;
  return result;
}

int run(int argc, char **argv, Command &command) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    printUsage(command);
    printOptions(command);
    return exitSuccess;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    say(command, msg::version);
    return exitSuccess;
  }
  if (argc < 2) {
    printUsage(command);
    return exitFailure;
  }
  Options options;
  const UsageError error = parseOptions(argc, argv, options);
  if (!error.text.empty()) {
    say(command, error.text, error.argument);
    printUsage(command);
    printOptions(command);
    return exitFailure;
  }
  if (options.batch)
    return batchRun(options, argc, argv, command.console);
  copyArguments(argc, argv, options.first, command.sourceName, command.outputName);
  if (!options.reportPath.empty() || !options.sarifPath.empty())
    return translateReported(command, options);
  return translateOne(command);
}

} // namespace

int copyArguments(int argc, char **argv, int first, std::string &source, std::string &output) {
  if (argc <= first)
    return 0;
  source = argv[first];
  output = argc > first + 1 ? argv[first + 1] : "";
  return 1;
}

int driverMain(int argc, char **argv) {
  hostGuardStandardStreams();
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
  if (!sinkFlush(command.console)) {
    sayUnableToWrite(msg::standardOutputName);
    result = exitFailure;
  }
  return result;
}
