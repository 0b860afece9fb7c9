#include "progress.h"

#include "host.h"
#include "texts.h"

namespace {

constexpr auto redrawAfter = std::chrono::milliseconds(100);

// Characters as a terminal shows them: every byte that does not continue a UTF-8 character.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    count += startsCharacter(c) ? 1 : 0;
  return count;
}

// The line's text, cut to `room` characters: a long name loses its beginning, which "..." stands for.
void fill(std::string &line, std::size_t done, std::size_t found, std::string_view current, std::size_t room) {
  line.clear();
  const std::string doneText = std::to_string(done);
  const std::string foundText = std::to_string(found);
  const std::string_view form = msg::progress;
  const std::string_view parts[] = {doneText, foundText, current};
  std::size_t from = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = form.find("%s", from);
    line.append(form.substr(from, at - from));
    from = at + 2;
    if (i < 2) {
      line.append(parts[i]);
      continue;
    }
    const std::size_t used = characters(line);
    std::string_view name = parts[i];
    if (used + characters(name) > room && room > used + 3) {
      while (!name.empty() && used + 3 + characters(name) > room)
        name.remove_prefix(1);
      while (!name.empty() && !startsCharacter(name.front()))
        name.remove_prefix(1);
      line.append("...");
    }
    line.append(name);
  }
  line.append(form.substr(from));
  while (characters(line) > room) // a terminal too narrow for even the counts
    line.pop_back();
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

void progressShow(Progress &progress, std::size_t done, std::size_t found, std::string_view current) {
  if (!progress.enabled)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (progress.visible && now - progress.drawn < redrawAfter)
    return;
  // One column is left free, so that the cursor never moves to the next line.
  const std::size_t room = progress.width - 1;
  fill(progress.line, done, found, current, room);
  std::string text = "\r" + progress.line;
  text.append(room - characters(progress.line), ' ');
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
