// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The command's one module of paths: the parts of a path and joining them, the names of scripts and
// of temporary files, the keys by which paths and files are compared, the limits of names, and
// whether a file could be made in a folder. Every other file of the command asks here; the hosts
// below make system calls and decide nothing.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// How a system writes paths: with drive letters and either slash (Windows), or with '/' alone.
struct PathSyntax {
  bool windows;
};
#if defined(_WIN32)
inline constexpr PathSyntax hostSyntax{true};
#else
inline constexpr PathSyntax hostSyntax{false};
#endif

/// 1 for a character after which a part of a path begins: '/'; on Windows '\\', '/' and the colon
/// of a drive.
bool pathIsSeparator(char c, PathSyntax syntax = hostSyntax);

/// The separator that joins the parts of a path the command makes: '/'; '\\' on Windows.
char pathSeparator(PathSyntax syntax = hostSyntax);

/// The last part of a path, without the separators that end it ("a/b/" gives "b"; "/" gives "").
std::string_view pathLast(std::string_view path, PathSyntax syntax = hostSyntax);

/// The folder that a path's last part lies in, as the system opens it: "." for a path without a
/// folder, a root as itself ("/", and on Windows "C:\\" and "C:"), and otherwise the path before
/// the last part without the separators between them ("a//b" gives "a").
std::string pathFolder(std::string_view path, PathSyntax syntax = hostSyntax);

/// `name` inside `folder`, one separator between them; `name` alone when `folder` is empty.
std::string pathJoin(std::string_view folder, std::string_view name, PathSyntax syntax = hostSyntax);

/// 1 for a path from the root: "/x"; on Windows also "\\x", "C:\\x" and "C:/x".
bool pathIsAbsolute(std::string_view path, PathSyntax syntax = hostSyntax);

/// A path as the file system compares names: the same for two spellings of one name (on Windows,
/// whatever the case of its ASCII letters and whichever slash), with pathSeparator between parts.
std::string pathKey(std::string_view path, PathSyntax syntax = hostSyntax);

/// 1 when a name ends in ".qav", in any letter case.
bool pathIsMap(std::string_view name);

/// The name of a map's script: its name with the extension ".tuz" in place of its own, or added.
std::string pathScriptName(std::string_view name);

/// The part of a temporary file's name between the name it stands for and its random part.
inline constexpr std::string_view pathTemporaryMark = ".qav2tuz-partial-";

/// The name of a temporary file that stands for `name` in its folder: ".NAME.qav2tuz-partial-XXXXXX",
/// its six last characters made from `seed`, NAME shortened at a character's beginning where the
/// whole would pass `longest`, the longest name that the folder takes.
std::string pathTemporaryName(std::string_view name, std::size_t longest, std::uint64_t seed);

/// Where a chain of symbolic links at `path` ends (the path itself when it is none): where a file
/// written through the links goes.
std::string pathFollowLinks(const std::string &path);

/// What can be known, before anything is written, of a folder that files are to be made in.
struct FolderForecast {
  int exists = 0;          ///< the folder is there, as a folder
  int error = 0;           ///< 0 when a file could be made in it, once the folders it lacks are made
  FileIdentity base;       ///< the nearest folder at or above it that exists, by its identity
  std::string rest;        ///< the names below that folder, as keys, each ended by a separator
  std::size_t longest = 0; ///< the longest name that its file system takes
};

/// Looks at the folder `path` and the folders above it: the nearest one there must be a folder
/// the process may write to, and no part of the path may be a file or a link that leads nowhere.
/// (A full disk, a quota, a folder that another process makes or removes meanwhile are not seen.)
FolderForecast pathForecast(const std::string &path);

/// A sorted set of file identities.
class IdentitySet {
public:
  void add(const FileIdentity &identity);
  /// Sorts what was added; `contains` answers after it.
  void seal();
  /// 1 when a known identity is in the set.
  bool contains(const FileIdentity &identity) const;

private:
  std::vector<FileIdentity> identities_;
};

/// A hash and an equality of identities, for unordered containers of files.
struct IdentityHash {
  std::size_t operator()(const FileIdentity &identity) const {
    return std::hash<std::uint64_t>()(identity.index * 0x9E3779B97F4A7C15ull ^ identity.device);
  }
};
struct IdentityEqual {
  bool operator()(const FileIdentity &a, const FileIdentity &b) const {
    return a.device == b.device && a.index == b.index;
  }
};

/// 1 when two known identities are one file.
bool pathSameFile(const FileIdentity &a, const FileIdentity &b);
