// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "progress.h"

#include "console.h"
#include "host.h"
#include "texts.h"

namespace {

// Keeps one status line on the terminal by writing a carriage return and then the text over the
// old one. progressStart finds the terminals and the width, so it comes before progressShow. That
// function fills `line` through `fill`, and sets `visible`, which progressClear resets once it has
// blanked the line.
constexpr auto redrawAfter = std::chrono::milliseconds(100);

// UTF-8 continuation bytes have the top bits 10: 0xA9 gives 0x80 and is refused, while 0xC3 gives
// 0xC0 and starts a character.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The line's text, cut to `room` columns: a long name loses its beginning, which "..." stands for.
void fill(std::string &line, std::size_t done, std::size_t found, unsigned percent, std::string_view current,
          std::size_t room) {
  line.clear();
  const std::string doneText = std::to_string(done);
  const std::string foundText = std::to_string(found);
  const std::string percentText = percent <= 100 ? std::to_string(percent) + "% " : std::string();
  const std::string name = consoleName(current);
  const std::string_view form = msg::progress;
  // The last "%s" is the name's place. It is kept out of consoleFill so that the name can be
  // shortened to what the rest leaves.
  const std::size_t at = form.rfind("%s");
  consoleFill(form.substr(0, at), {doneText, foundText, percentText},
              [&](std::string_view piece) { line.append(piece); });
  const std::size_t used = consoleColumns(line) + consoleColumns(form.substr(at + 2));
  std::string_view rest = name;
  std::size_t columns = consoleColumns(rest);
  // With room 79, used 30 and a name of 60 one-column characters, the loop stops at 46 columns: 30
  // + 3 + 46 = 79.
  if (used + columns > room && room > used + 3) {
    while (!rest.empty() && used + 3 + columns > room) { // a character at a time
      std::size_t length = 1;
      while (length < rest.size() && !startsCharacter(rest[length]))
        ++length;
      columns -= consoleColumns(rest.substr(0, length));
      rest.remove_prefix(length);
    }
    line.append("...");
  }
  line.append(rest);
  line.append(form.substr(at + 2));
  while (consoleColumns(line) > room) { // a terminal too narrow for even the counts
    while (!line.empty() && !startsCharacter(line.back()))
      line.pop_back();
    line.pop_back();
  }
}

void draw(std::string_view text) { hostWriteAll(2, text.data(), text.size()); }

} // namespace

void progressStart(Progress &progress) {
  progress.enabled = hostIsTerminal(2);
  progress.shared = hostIsTerminal(1);
  progress.width = hostTerminalWidth(2);
  if (progress.width == 0)
    progress.width = 80;
}

void progressShow(Progress &progress, std::size_t done, std::size_t found, unsigned percent, std::string_view current) {
  if (!progress.enabled)
    return;
  const auto now = std::chrono::steady_clock::now();
  // After progressClear the next call draws at once, whatever the time.
  if (progress.visible && now - progress.drawn < redrawAfter)
    return;
  // One column is left free, so that the cursor never moves to the next line.
  const std::size_t room = progress.width - 1;
  fill(progress.line, done, found, percent, current, room);
  std::string text = "\r" + progress.line;
  // The spaces wipe what a longer line before it left; `fill` never exceeds `room`, so the count
  // cannot wrap below zero.
  text.append(room - consoleColumns(progress.line), ' ');
  draw(text);
  progress.visible = 1;
  progress.drawn = now;
}

void progressClear(Progress &progress) {
  if (!progress.visible)
    return;
  std::string text = "\r";
  text.append(progress.width - 1, ' ');
  text.push_back('\r');
  draw(text);
  progress.visible = 0;
}

void progressMakeRoom(Progress &progress) {
  if (progress.shared)
    progressClear(progress);
}

int progressWantsFlush(const Progress &progress) { return progress.enabled && progress.shared && !progress.visible; }
