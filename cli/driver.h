// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The command: the command line, opening the source and the output, the overwrite question, and
// one translation through the library, whose script and diagnostics it writes; or the batch form.
#pragma once

/// The whole program: the command line in, the exit status out.
int driverMain(int argc, char **argv);
