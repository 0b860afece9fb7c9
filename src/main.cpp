/*
 * Takes a command line through to an exit status. driverMain points messageStream at standard
 * output first, because say writes through it, and then run settles the options and names, opens
 * the reader, checks the output file and calls translateSource. That function loads the run-wide
 * pointers and loops over the lines; translateMemory enters it too, with bytes instead of a file.
 * Since this state is shared, two translations must not overlap.
 */
#include "main.h"

#include "host.h"
#include "messages.h"
#include "output.h"
#include "tables.h"
#include "translate.h"

#include <cstring>
#include <new>

std::string sourceName;
std::string outputName;
QavFile *sourceReader = nullptr;
Sink *outputStream = nullptr;
Sink *messageStream = nullptr;

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr std::size_t answerLimit = 4096; // a longer answer is no y and is not read further

void say(const Format &format, std::initializer_list<std::string_view> args = {}) {
  sinkWrite(*messageStream, formatText(format, args));
}

// Goes straight to descriptor 2, past every sink, because it reports that a sink could not be
// written.
void sayOnStandardError(const Format &format, std::initializer_list<std::string_view> args) {
  const std::string text = formatText(format, args);
  hostWriteAll(2, text.data(), text.size());
}

// Reads one line of standard input as the answer, with the source's text-mode rules: a carriage
// return before the line feed is dropped and a Ctrl-Z ends the input.
std::string readAnswer() {
  std::string answer;
  unsigned char c = 0;
  while (answer.size() < answerLimit && hostRead(0, &c, 1) == 1 && c != '\n' && c != 26)
    answer.push_back(static_cast<char>(c));
  // c still holds the byte that ended the loop: "y\r\n" gives "y", while "y\r" cut off by the end
  // of input keeps its carriage return and so counts as a no.
  if (!answer.empty() && answer.back() == '\r' && c == '\n')
    answer.pop_back();
  return answer;
}

// Closes the reader on each way out of the scope, an exception included.
struct ReaderCloser {
  QavFile *reader;
  ~ReaderCloser() { qavFileClose(reader); }
};

// Decides whether an existing output file may be written: not when it is read-only, a directory
// or the source itself, and only when the user says y.
int outputAllowed(const QavFile *reader) {
  const PathStatus status = hostPathStatus(outputName);
  if (!status.exists)
    return 1;
  if (!status.ownerWritable || status.directory) {
    say(msg::permissionDenied, {outputName});
    return 0;
  }
  if (reader->stream.fd >= 0 && hostSameFile(reader->stream.fd, outputName)) {
    say(msg::outputIsSource, {outputName});
    return 0;
  }
  say(msg::overwriteQuestion, {outputName});
  // The question may still be waiting in the sink's buffer, so it has to go out before the program
  // blocks on the answer.
  sinkFlush(*messageStream);
  const std::string answer = readAnswer();
  return answer == "y" || answer == "Y";
}

int run(int argc, char **argv, Sink &standardOutput) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    printUsage();
    return exitSuccess;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    say(msg::version);
    return exitSuccess;
  }
  if (!copyArguments(argc, argv, sourceName, outputName)) {
    printUsage();
    return exitFailure;
  }
  QavStatus status = QAV_OK;
  QavFile *reader = qavFileOpen(sourceName.c_str(), &status);
  if (reader == nullptr) {
    reportOpenError(sourceName, status);
    return exitFailure;
  }
  ReaderCloser closer{reader};

  // With no output name one sink takes both script and messages, which keeps them in the order
  // written.
  if (outputName.empty())
    return translateSource(reader, standardOutput, standardOutput);
  if (!outputAllowed(reader))
    return exitFailure;
  const int fd = hostOpenWrite(outputName);
  if (fd < 0) {
    say(msg::unableToOpen, {outputName});
    return exitFailure;
  }
  Sink script;
  script.fd = fd;
  int result = translateSource(reader, script, standardOutput);
  const int flushed = sinkFlush(script);
  // The flush comes before the close because it needs the open descriptor; hostClose stands first
  // in the condition so that it runs even when the flush failed.
  if (!hostClose(fd) || !flushed) {
    sayOnStandardError(msg::unableToWrite, {outputName});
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

void printUsage() {
  for (const Format &line : msg::usage)
    say(line);
}

void reportOpenError(const std::string &name, QavStatus status) {
  if (status == QAV_NO_MEMORY)
    say(msg::outOfMemory);
  else
    say(msg::sourceNotFound, {name});
}

int translateSource(QavFile *reader, Sink &script, Sink &messages) {
  sourceReader = reader;
  outputStream = &script;
  messageStream = &messages;
  lineReset();
  // Cleared because the return value below reads it: a stop left from an earlier translation could
  // otherwise fail this one.
  translationStopped = 0;
  currentFunctionTable = nullptr;
  selectFunctionTable(0);
  while (translateLine(reader)) {
  }
  return translationStopped ? exitFailure : exitSuccess;
}

int translateMemory(std::string_view name, std::string_view source, Sink &script, Sink &messages) {
  QavStatus status = QAV_OK;
  QavFile *reader = qavFileOpenMemory(source, &status);
  if (reader == nullptr)
    return exitFailure;
  ReaderCloser closer{reader};
  sourceName = name;
  // Kept and put back afterwards, so that the caller's say does not write to a sink that is gone.
  Sink *previousMessages = messageStream;
  const int result = translateSource(reader, script, messages);
  sourceReader = nullptr;
  outputStream = nullptr;
  messageStream = previousMessages;
  return result;
}

int translateMemory(std::string_view name, std::string_view source, std::string &script, std::string &messages) {
  Sink scriptSink;
  scriptSink.memory = &script;
  Sink messageSink;
  messageSink.memory = &messages;
  // One string gets one sink. Memory sinks append at once, so no flush is needed here.
  return translateMemory(name, source, scriptSink, &script == &messages ? scriptSink : messageSink);
}

int driverMain(int argc, char **argv) {
  hostGuardStandardStreams();
  Sink standardOutput;
  standardOutput.fd = 1;
  messageStream = &standardOutput;
  int result = exitFailure;
  try {
    result = run(argc, argv, standardOutput);
  } catch (const std::bad_alloc &) {
    say(msg::outOfMemory);
    result = exitFailure;
  }
  // Buffered output may fail only now, which turns even a finished translation into a failure.
  if (!sinkFlush(standardOutput)) {
    sayOnStandardError(msg::unableToWrite, {msg::standardOutputName});
    result = exitFailure;
  }
  return result;
}
