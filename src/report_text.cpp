// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The mappings of text that the report's writers share: text of the sources (code page 437),
// paths and a caller's words (UTF-8 where they are UTF-8), both for a terminal too, the
// percent-encoding of bytes, and paths as URIs. Every byte of any input maps to valid UTF-8.

#include "report.h"

#include "tables.h"

#include <algorithm>

namespace qav2tuz {

namespace {

// Bytes 128 to 255 as code page 437 shows them, the code page that QAV maps were written in.
constexpr const char *cp437[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ",      "Æ", "ô", "ö", "ò",
    "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",      "¿", "⌐", "¬", "½",
    "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜",      "╛", "┐", "└", "┴",
    "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙",      "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ",      "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

constexpr char lowerHex[] = "0123456789abcdef";
constexpr char upperHex[] = "0123456789ABCDEF";

void appendEscape(std::string &out, unsigned value) {
  out += "\\u00";
  out += lowerHex[(value >> 4) & 15];
  out += lowerHex[value & 15];
}

bool isControl(unsigned char byte) { return byte < 32 || byte == 127; }

constexpr std::string_view replacement = "\xef\xbf\xbd"; // U+FFFD

// The ranges are compared directly rather than through the locale's character classes, so a byte
// of 128 or more never counts as a letter, whether char is signed or not.
bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Closes one character, whose bytes must already be in `text`, as its end is taken from the text's
// present size. Both lists grow together, so an index means the same character in each. With
// columns 1, 2 and 1, `after` holds 1, 3 and 4.
void addCharacter(TerminalText &out, std::size_t columns) {
  out.ends.push_back(out.text.size());
  out.after.push_back(out.columns() + columns);
}

// Expects forward slashes, so callers pass a path through slashed() first. "C:x" and a bare "C:"
// are no match: the slash after the colon is required.
bool hasDrive(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Without the Windows syntax a backslash is an ordinary character of a file name and must stay.
std::string slashed(std::string_view path, PathSyntax syntax) {
  std::string out(path);
  if (syntax.windows)
    std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

} // namespace

void appendSourceText(std::string &out, std::string_view text, bool json) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 128)
      out += cp437[byte - 128];
    else if (isControl(byte))
      appendEscape(out, byte);
    else if (json && (c == '"' || c == '\\'))
      out.append({'\\', c});
    else
      out += c;
  }
}

// `at` must lie inside the text, as the lead byte is read without a check.
std::size_t utf8Sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80)
    return 1;
  // The lead byte gives the length and the range of the second byte, which rules out the
  // overlong forms, the surrogates U+D800 to U+DFFF and whatever lies past U+10FFFF.
  std::size_t length = 0;
  // The default range of a continuation byte, narrowed below for four lead bytes. After 0xe0, for
  // example, a second byte under 0xa0 would encode a point below U+0800, which has a shorter form.
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    low = lead == 0xe0 ? 0xa0 : 0x80;
    high = lead == 0xed ? 0x9f : 0xbf;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf;
  } else {
    // Continuation bytes standing alone (0x80 to 0xbf), 0xc0 and 0xc1, and 0xf5 upwards begin no
    // character.
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the text is turned down before
  // its second byte is read.
  if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(at + i) & 0xc0) != 0x80)
      return 0;
  return length;
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8Sequence(text, i);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

void appendJsonText(std::string &out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8Sequence(text, i);
    const auto byte = static_cast<unsigned char>(text[i]);
    // Steps over a single byte, so that a valid character right after a broken one is still found.
    // A three-byte character that lost its last byte gives two replacements.
    if (length == 0) {
      out += replacement;
      ++i;
      continue;
    }
    if (isControl(byte))
      appendEscape(out, byte);
    else if (byte == '"' || byte == '\\')
      out.append({'\\', text[i]});
    else
      out.append(text.substr(i, length));
    i += length;
  }
}

std::string percentEncoded(std::string_view bytes, bool keepSlash) {
  std::string out;
  for (const char c : bytes) {
    // The unsigned value keeps the shift below from giving a negative index for bytes of 128 and
    // more.
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(c) || (keepSlash && c == '/')) {
      out += c;
    } else {
      out += '%';
      out += upperHex[byte >> 4];
      out += upperHex[byte & 15];
    }
  }
  return out;
}

// Cuts between characters only, using `ends` for the bytes and `after` for the columns. The result
// may be narrower than `room`: with columns 1, 2 and 1 and a room of 3, the wide character does
// not fit beside the ellipsis, and one character is kept at either end.
std::string TerminalText::fitted(std::size_t room, bool keepEnd) const {
  if (columns() <= room)
    return text;
  if (room == 0)
    return {};
  const std::size_t kept = room - 1; // the ellipsis takes one column
  if (!keepEnd) {
    std::size_t count = 0;
    // Characters of no width after the last one that fits leave the total unchanged, so they are
    // kept with the character they follow.
    while (count < after.size() && after[count] <= kept)
      ++count;
    return text.substr(0, count == 0 ? 0 : ends[count - 1]) + "…";
  }
  std::size_t first = 0; // the first character kept, which takes a column of its own (no mark
                         // that would join the ellipsis)
  const auto before = [&](std::size_t i) { return i == 0 ? 0 : after[i - 1]; };
  while (first < after.size() && (columns() - before(first) > kept || after[first] == before(first)))
    ++first;
  return "…" + (first == 0 ? text : text.substr(ends[first - 1]));
}

TerminalText terminalSource(std::string_view text) {
  TerminalText out;
  for (const char c : text) {
    const std::size_t before = out.text.size();
    appendSourceText(out.text, {&c, 1}, false);
    addCharacter(out, terminalColumns(std::string_view(out.text).substr(before)));
  }
  return out;
}

TerminalText terminalPath(std::string_view text) {
  TerminalText out;
  for (std::size_t at = 0; at < text.size();) {
    const TerminalStep step = terminalStep(text, at);
    if (step.printable)
      out.text.append(text.substr(at, step.length));
    else
      out.text += '?';
    addCharacter(out, step.columns);
    at += step.length;
  }
  return out;
}

std::string folded(std::string_view word) {
  std::string out(word);
  for (char &c : out)
    c = foldedByte(c);
  return out;
}

bool absolutePath(std::string_view path, PathSyntax syntax) {
  const std::string whole = slashed(path, syntax);
  return (!whole.empty() && whole[0] == '/') || (syntax.windows && hasDrive(whole));
}

// Splits the path at its slashes and keeps a stack of parts, from which ".." takes the last. The
// root is held apart and is never popped: "/a/../../b" gives "/b", while the relative "a/../../b"
// gives "../b". Repeated and trailing slashes vanish, and "a/.." gives an empty string.
std::string normalisedPath(std::string_view path, PathSyntax syntax) {
  const std::string whole = slashed(path, syntax);
  const std::string root = !whole.empty() && whole[0] == '/'   ? "/"
                           : syntax.windows && hasDrive(whole) ? whole.substr(0, 3)
                                                               : "";
  // The parts are views into `whole`, which must stay unchanged until they are joined.
  std::vector<std::string_view> parts;
  const std::string_view rest = std::string_view(whole).substr(root.size());
  std::size_t at = 0;
  while (at <= rest.size()) {
    const std::size_t end = std::min(rest.find('/', at), rest.size());
    const std::string_view part = rest.substr(at, end - at);
    if (part == "..") {
      // A ".." already on the stack is one that could not be resolved, so another is added to it
      // instead of cancelling it.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (root.empty())
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out = root;
  for (std::size_t i = 0; i < parts.size(); ++i)
    out.append(i == 0 ? "" : "/").append(parts[i]);
  return out;
}

std::string fileUri(std::string_view absolute, PathSyntax syntax) {
  if (syntax.windows && hasDrive(absolute)) // file:///C:/x, the colon of the drive as it stands
    return "file:///" + std::string(absolute.substr(0, 2)) + percentEncoded(absolute.substr(2), true);
  return "file://" + percentEncoded(absolute, true);
}

UriOf uriOf(std::string_view path, const std::string &folder, PathSyntax syntax) {
  const std::string whole =
      normalisedPath(absolutePath(path, syntax) ? std::string(path) : folder + "/" + std::string(path), syntax);
  // The closing slash keeps "/work2/a" from passing as inside "/work". The root folder already
  // ends in one.
  const std::string base = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  // The path must be longer than the base, so the relative URI is never empty. The comparison is
  // by bytes, so a difference in case counts as outside.
  if (whole.size() > base.size() && whole.compare(0, base.size(), base) == 0)
    return {percentEncoded(std::string_view(whole).substr(base.size()), true), true};
  return {fileUri(whole, syntax), false};
}

} // namespace qav2tuz
