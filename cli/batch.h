// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The batch form, qav2tuz -d DIR [OPTIONS] SOURCE...: every map of the sources translated into its
// own script under DIR, on threads of their own, with what is printed in the order of the maps.
#pragma once

#include "options.h"
#include "sink.h"

/// Runs the batch form over the names that the options hold, printing on the console; answers the
/// exit status. Throws std::bad_alloc when memory runs out, once its temporary files are gone.
int batchRun(const Options &options, Sink &console);
