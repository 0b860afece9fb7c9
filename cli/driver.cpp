#include "driver.h"

#include "qav2tuz/qav2tuz.h"

#include "host.h"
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
  Sink console;           // standard output: the dialogue, and the diagnostics
  Sink file;              // the named output file
  Sink *script = nullptr; // where the script goes: the file, or the console
  std::vector<char> line; // a diagnostic line being made
  int outOfMemory = 0;    // 1 once memory ran out in one of the translation's output functions
};

// Writes a console text, its %s (when it has one) filled with `arg` as it stands.
void say(Command &command, std::string_view text, std::string_view arg = {}) {
  const std::size_t at = text.find("%s");
  if (at == std::string_view::npos) {
    sinkWrite(command.console, text);
    return;
  }
  sinkWrite(command.console, text.substr(0, at));
  sinkWrite(command.console, arg);
  sinkWrite(command.console, text.substr(at + 2));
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

// Decides whether an existing output file may be written: not when it is read-only, a directory
// or the source itself, and only when the user says y.
int outputAllowed(Command &command, int sourceFd) {
  const PathStatus status = hostPathStatus(command.outputName);
  if (!status.exists)
    return 1;
  if (!status.ownerWritable || status.directory) {
    say(command, msg::permissionDenied, command.outputName);
    return 0;
  }
  if (hostSameFile(sourceFd, command.outputName)) {
    say(command, msg::outputIsSource, command.outputName);
    return 0;
  }
  say(command, msg::overwriteQuestion, command.outputName);
  sinkFlush(command.console);
  const std::string answer = readAnswer();
  return answer == "y" || answer == "Y";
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
  return 0;
}

// Translates the open source into the command's script sink.
int translate(Command &command, int sourceFd) {
  std::unique_ptr<qav2tuz_translation, HandleFreer> translation(qav2tuz_new());
  if (translation == nullptr)
    throw std::bad_alloc();
  qav2tuz_set_script_fn(translation.get(), writeScript, command.script);
  qav2tuz_set_diagnostic_fn(translation.get(), writeDiagnostic, &command);
  const qav2tuz_status status = qav2tuz_translate_fd(translation.get(), sourceFd, command.sourceName.c_str());
  if (status == QAV2TUZ_NO_MEMORY || command.outOfMemory)
    throw std::bad_alloc();
  return status == QAV2TUZ_OK ? exitSuccess : exitFailure;
}

int run(int argc, char **argv, Command &command) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    printUsage(command);
    return exitSuccess;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    say(command, msg::version);
    return exitSuccess;
  }
  if (!copyArguments(argc, argv, command.sourceName, command.outputName)) {
    printUsage(command);
    return exitFailure;
  }
  FileCloser source{hostOpenRead(command.sourceName)};
  if (source.fd < 0) {
    say(command, msg::sourceNotFound, command.sourceName);
    return exitFailure;
  }

  if (command.outputName.empty()) {
    command.script = &command.console;
    return translate(command, source.fd);
  }
  if (!outputAllowed(command, source.fd))
    return exitFailure;
  sinkStart(command.file, -1); // before the file is emptied
  const int fd = hostOpenWrite(command.outputName);
  if (fd < 0) {
    say(command, msg::unableToOpen, command.outputName);
    return exitFailure;
  }
  command.file.fd = fd;
  command.script = &command.file;
  int result = translate(command, source.fd);
  const int flushed = sinkFlush(command.file);
  if (!hostClose(fd) || !flushed) {
    sayUnableToWrite(command.outputName);
    result = exitFailure;
  }
  return result;
}

} // namespace

int copyArguments(int argc, char **argv, std::string &source, std::string &output) {
  if (argc < 2)
    return 0;
  source = argv[1];
  output = argc > 2 ? argv[2] : "";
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
