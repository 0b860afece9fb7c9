// The command: the command line, opening the source and the output, the overwrite question, and
// one translation through the library, whose script and diagnostics it writes; or the batch form.
#pragma once

#include <string>

/// Copies the names from the command line, from argv[first] on; 0 when it holds none.
int copyArguments(int argc, char **argv, int first, std::string &source, std::string &output);

/// The whole program: the command line in, the exit status out.
int driverMain(int argc, char **argv);
