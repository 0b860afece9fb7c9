// The maps of a batch run, found before any is read: each source in the order given, a folder
// searched through in the byte order of its entries' names, each map with the path of its script.
#pragma once

#include "host.h"
#include "options.h"
#include "sink.h"

#include <string>
#include <vector>

struct MapPlan {
  std::string source;  ///< the path as found: the name given, or the folder given joined with the path inside
  std::string script;  ///< where its script goes
  int collides = 0;    ///< 1 when another map would write the same script, or a file where it needs a folder
  int folderIsNew = 0; ///< 1 when the script's folder did not exist as the run began: no script is there
  int searched = 0;    ///< found in a folder: only a regular file is read
  int notRegular = 0;  ///< found in a folder as a device, a named pipe or a socket: never opened
};

/// A folder that could not be read through, and the system's error number that says why.
struct UnreadFolder {
  std::string path;
  int error = 0;
};

struct Plan {
  std::vector<MapPlan> maps;
  std::vector<FileIdentity> sources; ///< the files of the sources that exist, in sorted order
  std::vector<UnreadFolder> unread;  ///< the folders that could not be read through, in the order met
};

/// The name of a map's script: its name with the extension ".tuz" in place of its own.
std::string scriptName(const std::string &name);

/// Finds the maps of the names that the options hold, reporting each folder that cannot be read on
/// the console as it is met, and marks the maps whose scripts collide. One file found again, by any
/// path (its device and inode), is the map it was the first time. Stops early, with what it has
/// found, once an interruption is caught.
void planMaps(const Options &options, Plan &plan, Sink &console);

/// Sorts a list of identities for isAmong.
void sortIdentities(std::vector<FileIdentity> &identities);

/// 1 when a known identity is in the sorted list.
int isAmong(const std::vector<FileIdentity> &identities, const FileIdentity &identity);
