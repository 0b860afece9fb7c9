// The driver: the command line, opening the source and the output, and the run loop; and the
// run-wide instances through which the translator reaches them.
#pragma once

#include "qavfile.h"

#include <string>
#include <string_view>

struct Sink;

/// The source file name as on the command line; every diagnostic names it.
extern std::string sourceName;
/// The output file name as on the command line; empty when the script goes to standard output.
extern std::string outputName;
/// The reader over the source; null until the source is open.
extern QavFile *sourceReader;
/// Where the script goes: the named file or standard output.
extern Sink *outputStream;
/// Where the console messages and the diagnostics go: standard output.
extern Sink *messageStream;

/// Copies the names from the command line; 0 when it holds none.
int copyArguments(int argc, char **argv, std::string &source, std::string &output);

/// Writes the usage banner.
void printUsage();

/// Writes the message for a source that could not be opened.
void reportOpenError(const std::string &name, QavStatus status);

/// Translates the whole source from a fresh start of every run-wide instance; 0 when the
/// translation ran to the end of the source, 1 when it stopped before.
int translateSource(QavFile *reader, Sink &script, Sink &messages);

/// Translates bytes in memory named like a file, exactly as the program would, into the given
/// sinks, which may be one and the same; 0, 1 as translateSource.
int translateMemory(std::string_view name, std::string_view source, Sink &script, Sink &messages);

/// The same into strings; script and messages may be the same string, to see them in the order
/// in which they are written.
int translateMemory(std::string_view name, std::string_view source, std::string &script, std::string &messages);

/// The whole program: the command line in, the exit status out.
int driverMain(int argc, char **argv);
