#include "progress.h"

#include "console.h"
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

// The length of the UTF-8 character of a printable character at the start of `text`, 0 when there
// is none there: a control character (C0, DEL, C1) or bytes of no character (a stray continuation
// byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t printableAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(0);
  if (first >= 0x20 && first < 0x7F)
    return 1;
  const std::size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                             : first >= 0xE0 && first <= 0xEF ? 3
                             : first >= 0xF0 && first <= 0xF4 ? 4
                                                              : 0;
  if (length == 0 || text.size() < length)
    return 0;
  unsigned code = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
    return 0;
  return length;
}

// A name as the line shows it: '?' for each byte that is no part of a printable character.
std::string shown(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  while (!name.empty()) {
    const std::size_t length = printableAt(name);
    text.append(length == 0 ? std::string_view("?") : name.substr(0, length));
    name.remove_prefix(length == 0 ? 1 : length);
  }
  return text;
}

// The line's text, cut to `room` characters: a long name loses its beginning, which "..." stands for.
void fill(std::string &line, std::size_t done, std::size_t found, unsigned percent, std::string_view current,
          std::size_t room) {
  line.clear();
  const std::string doneText = std::to_string(done);
  const std::string foundText = std::to_string(found);
  const std::string percentText = percent <= 100 ? std::to_string(percent) + "% " : std::string();
  const std::string name = shown(current);
  const std::string_view form = msg::progress;
  const std::size_t at = form.rfind("%s");
  consoleFill(form.substr(0, at), {doneText, foundText, percentText},
              [&](std::string_view piece) { line.append(piece); });
  const std::size_t used = characters(line) + characters(form.substr(at + 2));
  std::string_view rest = name;
  if (used + characters(rest) > room && room > used + 3) {
    while (!rest.empty() && used + 3 + characters(rest) > room)
      rest.remove_prefix(1);
    while (!rest.empty() && !startsCharacter(rest.front()))
      rest.remove_prefix(1);
    line.append("...");
  }
  line.append(rest);
  line.append(form.substr(at + 2));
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

void progressShow(Progress &progress, std::size_t done, std::size_t found, unsigned percent, std::string_view current) {
  if (!progress.enabled)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (progress.visible && now - progress.drawn < redrawAfter)
    return;
  // One column is left free, so that the cursor never moves to the next line.
  const std::size_t room = progress.width - 1;
  fill(progress.line, done, found, percent, current, room);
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
