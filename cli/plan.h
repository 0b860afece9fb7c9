// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The maps of a batch run, found before any is read: each source in the order given, a folder
// searched through in the byte order of its entries' names, each map with the path of its script,
// what can be known of the folder it goes in, and the maps whose scripts would meet.
#pragma once

#include "host.h"
#include "options.h"
#include "outputs.h"
#include "paths.h"
#include "sink.h"

#include <string>
#include <vector>

struct MapPlan {
  std::string source;     ///< the path as found: the name given, or the folder given joined with the path inside
  std::string script;     ///< where its script goes
  std::string name;       ///< its path inside the folder given, parts joined by '/'; a file given alone, its name
  std::size_t folder = 0; ///< its script's folder, in Plan::folders
  int collides = 0;       ///< 1 when another map would write the same file, or a file where it needs a folder
  std::size_t other = 0;  ///< ... that map, the first of them
  int searched = 0;       ///< found in a folder: only a regular file is read
  int notRegular = 0;     ///< found in a folder as a device, a named pipe or a socket: never opened
};

/// A folder that scripts go in, with what can be known of it before anything is written.
struct ScriptFolder {
  std::string path;
  FolderForecast forecast;
};

/// A folder that could not be read through, and the system's error number that says why.
struct UnreadFolder {
  std::string path;
  int error = 0;
};

struct Plan {
  std::vector<MapPlan> maps;
  std::vector<ScriptFolder> folders;
  IdentitySet sources;              ///< the files of the sources that exist
  std::vector<Place> places;        ///< where the scripts go, sorted
  std::vector<UnreadFolder> unread; ///< the folders that could not be read through, in the order met
};

/// Finds the maps of the names that the options hold, reporting each folder that cannot be read on
/// the console as it is met, and marks the maps whose scripts would end in one file, whatever links
/// lie between. One file is one map for each script it gives: found again for the same script (a
/// folder given twice), it is the map it was the first time; found under a name that gives another
/// script (a hard link), it is a map of its own. Stops early, with what it has found, once an
/// interruption is caught.
void planMaps(const Options &options, Plan &plan, Sink &console);
