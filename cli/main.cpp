// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "driver.h"

#if defined(_WIN32)

#include "console.h"
#include "host.h"
#include "host_windows_text.h"
#include "texts.h"

#include <cwchar>
#include <new>
#include <string>
#include <vector>

// The arguments as the system holds them, in UTF-16: the command takes each one in UTF-8 (a lone
// surrogate in its three bytes), as it takes every name.
extern "C" int wmain(int argc, wchar_t **argv) {
  std::vector<std::string> arguments;
  std::vector<char *> pointers;
  try {
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
      arguments.push_back(hostUtf8(argv[i]));
    for (std::string &argument : arguments)
      pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
  } catch (const std::bad_alloc &) {
    hostWriteAll(1, msg::outOfMemory.data(), msg::outOfMemory.size());
    return exitFailure;
  }
  return driverMain(argc, pointers.data());
}

#else

int main(int argc, char **argv) { return driverMain(argc, argv); }

#endif
