// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The progress line of a batch run on standard error, when that is a terminal: the maps done of the
// maps found and the map being waited for, with how much of it has been read, drawn over itself,
// and cleared at the end. A name is shown as ls shows it on a terminal: each byte that is not part
// of a printable character (a control character, a byte of no UTF-8 character) as '?'.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

struct Progress {
  int enabled = 0;       ///< standard error is a terminal
  int shared = 0;        ///< standard output is a terminal too (most likely the same one)
  std::size_t width = 0; ///< its width in columns
  int visible = 0;       ///< the line stands on the terminal now
  std::chrono::steady_clock::time_point drawn{};
  std::string line; ///< the line being made
};

/// Shows the line when standard error is a terminal.
void progressStart(Progress &progress);

/// Draws the line, unless it stands already and was drawn less than a tenth of a second ago;
/// `percent` is how much of the current map has been read, above 100 when that is not known.
void progressShow(Progress &progress, std::size_t done, std::size_t found, unsigned percent, std::string_view current);

/// Takes the line off the terminal, so that other output may follow.
void progressClear(Progress &progress);

/// Takes the line off the terminal when standard output is a terminal too, before lines go there.
void progressMakeRoom(Progress &progress);

/// 1 when what is written to standard output must reach the terminal before the line is drawn again.
int progressWantsFlush(const Progress &progress);
