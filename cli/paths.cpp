// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "paths.h"

#include <algorithm>
#include <cerrno>

namespace {

bool isSlash(char c, PathSyntax syntax) { return c == '/' || (syntax.windows && c == '\\'); }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the root at the start of a path: "/" (or on Windows "\\", "C:\\", "C:/" and "C:"),
// 0 for a path that has none.
std::size_t rootLength(std::string_view path, PathSyntax syntax) {
  // A drive is tested before a plain slash: "C:/x" has a root of 3, "C:x" one of 2, since it
  // starts from the drive's current folder.
  if (syntax.windows && path.size() >= 2 && isLetter(path[0]) && path[1] == ':')
    return path.size() >= 3 && isSlash(path[2], syntax) ? 3 : 2;
  return !path.empty() && isSlash(path[0], syntax) ? 1 : 0;
}

// Where the last part of a path begins and ends, its separators after it left out.
void lastBounds(std::string_view path, PathSyntax syntax, std::size_t &start, std::size_t &end) {
  // Neither scan goes back past the root, so "/" gives an empty last part, while "a/b/" gives
  // start 2 and end 3.
  const std::size_t root = rootLength(path, syntax);
  end = path.size();
  while (end > root && pathIsSeparator(path[end - 1], syntax))
    --end;
  start = end;
  while (start > root && !pathIsSeparator(path[start - 1], syntax))
    --start;
}

// False for a UTF-8 continuation byte (binary 10xxxxxx), before which a name must not be cut.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

} // namespace

bool pathIsSeparator(char c, PathSyntax syntax) { return isSlash(c, syntax) || (syntax.windows && c == ':'); }

char pathSeparator(PathSyntax syntax) { return syntax.windows ? '\\' : '/'; }

std::string_view pathLast(std::string_view path, PathSyntax syntax) {
  std::size_t start = 0;
  std::size_t end = 0;
  lastBounds(path, syntax, start, end);
  return path.substr(start, end - start);
}

std::string pathFolder(std::string_view path, PathSyntax syntax) {
  const std::size_t root = rootLength(path, syntax);
  std::size_t start = 0;
  std::size_t end = 0;
  lastBounds(path, syntax, start, end);
  // Stops at the root, so "/a" keeps "/" as its folder, while "a//b" goes back from 3 to 1 and
  // gives "a".
  while (start > root && pathIsSeparator(path[start - 1], syntax))
    --start;
  if (start == 0)
    return ".";
  return std::string(path.substr(0, start));
}

std::string pathJoin(std::string_view folder, std::string_view name, PathSyntax syntax) {
  if (folder.empty())
    return std::string(name);
  std::string joined(folder);
  // A drive's colon counts as a separator: "C:" and "x" join as "C:x", where an added backslash
  // would lead to the drive's root.
  if (!pathIsSeparator(folder.back(), syntax))
    joined += pathSeparator(syntax);
  joined += name;
  return joined;
}

bool pathIsAbsolute(std::string_view path, PathSyntax syntax) {
  const std::size_t root = rootLength(path, syntax);
  return root > 0 && isSlash(path[root - 1], syntax);
}

std::string pathKey(std::string_view path, PathSyntax syntax) {
  std::string key(path);
  // Bytes outside ASCII stay as they are; without Windows syntax the key is the path unchanged.
  if (syntax.windows)
    for (char &c : key)
      c = c == '/' ? '\\' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

bool pathIsMap(std::string_view name) {
  if (name.size() < 4 || name[name.size() - 4] != '.')
    return false;
  const std::string_view extension = name.substr(name.size() - 3);
  const char *qav = "qav";
  // Setting bit 0x20 turns 'Q' (0x51) into 'q' (0x71).
  for (std::size_t i = 0; i < 3; ++i)
    if ((extension[i] | 0x20) != qav[i])
      return false;
  return true;
}

std::string pathScriptName(std::string_view name) {
  if (pathIsMap(name))
    return std::string(name.substr(0, name.size() - 4)) + ".tuz";
  // A dot at the very start is no extension: "a.b" gives "a.tuz", but ".map" gives ".map.tuz".
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot)) + ".tuz";
}

std::string pathTemporaryName(std::string_view name, std::size_t longest, std::uint64_t seed) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t randomPart = 6;
  const std::size_t fixed = 1 + pathTemporaryMark.size() + randomPart;
  // The test keeps the unsigned subtraction from wrapping; at least one byte of the name is kept,
  // even where the whole then passes `longest`.
  const std::size_t room = longest > fixed ? longest - fixed : 1;
  if (name.size() > room) { // the random part keeps a shortened name apart from others
    std::size_t cut = room;
    // name[cut] is the first byte dropped, and exists because the name is longer than `room`.
    // While it continues a character, the cut moves back, so that character goes whole.
    while (cut > 1 && !startsCharacter(name[cut]))
      --cut;
    name = name.substr(0, cut);
  }
  std::string temporary;
  temporary.reserve(fixed + name.size());
  temporary.append(".").append(name).append(pathTemporaryMark);
  for (std::size_t i = 0; i < randomPart; ++i) {
    // The digits of `seed` in base 62, lowest first (the array's closing null is not counted): 63
    // gives "BBAAAA".
    temporary += letters[seed % (sizeof letters - 1)];
    seed /= sizeof letters - 1;
  }
  return temporary;
}

std::string pathFollowLinks(const std::string &path) {
  std::string at = path;
  std::string target;
  // The limit of 40 ends a cycle of links, which would otherwise be followed forever.
  for (int hops = 0; hops < 40 && hostReadLink(at, target); ++hops) {
    const std::string folder = pathFolder(at);
    // A relative target starts from the link's own folder: "d/l" leading to "t" becomes "d/t".
    at = pathIsAbsolute(target) || folder == "." ? target : pathJoin(folder, target);
  }
  return at;
}

FolderForecast pathForecast(const std::string &path) {
  FolderForecast forecast;
  std::string at = path.empty() ? std::string(".") : path;
  for (;;) {
    const PathStatus status = hostPathStatus(at);
    if (status.exists) {
      // True on the first pass only: after a climb, `at` is a folder above the one asked about.
      forecast.exists = at == path;
      forecast.base = status.identity;
      forecast.error = status.directory ? hostWriteDenied(at) : ENOTDIR;
      forecast.longest = hostLongestName(at);
      return forecast;
    }
    // Nothing there, or a link that leads nowhere (an unmounted share), where no folder can be made.
    const PathStatus itself = hostLinkStatus(at);
    if (!status.missing || itself.exists) {
      // `longest` is still 0 on this way out, so callers must look at `error` before they measure
      // a name against it.
      forecast.error = status.missing ? ENOENT : status.error;
      return forecast;
    }
    const std::string folder = pathFolder(at);
    const std::string_view last = pathLast(at);
    // A root or "." is its own folder, so climbing further would never end.
    if (folder == at || last.empty()) {
      forecast.error = status.error;
      return forecast;
    }
    const std::string up = std::string("..") + pathSeparator();
    if (last == "." || last == "..") {
      // Kept until the next name to its left cancels it: for "new/../x" with no "new", `rest` goes
      // from "x/" to "../x/" and back to "x/".
      if (last == "..")
        forecast.rest.insert(0, up);
    } else if (forecast.rest.compare(0, up.size(), up) == 0) {
      forecast.rest.erase(0, up.size()); // "new/.." is the folder above "new"
    } else {
      // The climb meets the last name first, so each goes in front. The closing separator lets
      // outputPlace append a file's name directly.
      forecast.rest.insert(0, pathKey(last) + pathSeparator());
    }
    at = folder;
  }
}

void IdentitySet::add(const FileIdentity &identity) {
  // Unknown identities are left out, as their numbers could match those of an unrelated file.
  if (identity.known)
    identities_.push_back(identity);
}

namespace {

bool before(const FileIdentity &a, const FileIdentity &b) {
  return a.device != b.device ? a.device < b.device : a.index < b.index;
}

} // namespace

void IdentitySet::seal() {
  // Sorting comes first because std::unique drops only neighbouring duplicates, and `contains`
  // searches by this same order.
  std::sort(identities_.begin(), identities_.end(), before);
  identities_.erase(std::unique(identities_.begin(), identities_.end(), pathSameFile), identities_.end());
}

bool IdentitySet::contains(const FileIdentity &identity) const {
  return identity.known && std::binary_search(identities_.begin(), identities_.end(), identity, before);
}

bool pathSameFile(const FileIdentity &a, const FileIdentity &b) {
  // Two unknown identities are never one file, even with equal numbers; IdentityEqual does not
  // make that test.
  return a.known && b.known && a.device == b.device && a.index == b.index;
}
