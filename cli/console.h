// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What the command writes to the console in one place: the exit statuses, console texts with their
// %s filled, the usage, the line of a diagnostic, the reasons of failures in the system's words, and the
// messages of a failed write, which need no memory.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "options.h"
#include "sink.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// The exit statuses: everything done, and anything not.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;

/// Hands `emit` the pieces of a console text in order, each %s in it filled in turn with the next
/// of `args` as it stands.
template <typename Emit>
void consoleFill(std::string_view text, std::initializer_list<std::string_view> args, Emit emit) {
  const std::string_view *arg = args.begin();
  for (std::size_t at = text.find("%s"); at != std::string_view::npos && arg != args.end(); at = text.find("%s")) {
    emit(text.substr(0, at));
    emit(*arg++);
    text.remove_prefix(at + 2);
  }
  emit(text);
}

/// Appends a console text to the console's sink, its %s filled with `args`.
void consoleSay(Sink &console, std::string_view text, std::initializer_list<std::string_view> args = {});

/// Writes a console text straight to standard error, piece by piece, so that it needs no memory;
/// what the console holds goes out first.
void consoleSayError(Sink &console, std::string_view text, std::initializer_list<std::string_view> args = {});

/// Shows the usage banner, and the options after it with `withOptions`.
void consoleUsage(Sink &console, int withOptions);

/// Shows why a command line is refused, then the usage banner and the options.
void consoleUsageError(Sink &console, const UsageError &error);

/// The line of a diagnostic, "file(line) : warning: message", made in `line` (grown as needed;
/// throws std::bad_alloc when memory runs out).
std::string_view consoleDiagnosticLine(const qav2tuz_diagnostic *diagnostic, std::vector<char> &line);

/// A name (a path) as the console shows it: each UTF-8 character that a terminal prints as itself,
/// and '?' for each byte that is no part of one (a control character, a bidirectional formatting
/// character, a byte of no UTF-8 character), so that no name can move the cursor, end a line or
/// turn a line around.
std::string consoleName(std::string_view name);

/// The columns that text for the console takes on a terminal (East Asian wide characters take two,
/// combining marks none).
std::size_t consoleColumns(std::string_view text);

/// The line of a diagnostic of the batch form: that of consoleDiagnosticLine, its source named as
/// consoleName shows it.
std::string_view consoleBatchDiagnosticLine(const qav2tuz_diagnostic *diagnostic, std::vector<char> &line,
                                            const std::string &shownName);

/// The words of a reason: the system's for an error number, or one of the command's own ("Not a
/// regular file", "Changed while it was read").
std::string consoleReason(int error);
