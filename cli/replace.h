// A file written under a temporary name beside its place and put into place when whole, so that
// the file at its name is always a whole one: the old file (or none) until then, the new one after.
#pragma once

#include "host.h"
#include "sink.h"

#include <string>

struct Replacement {
  std::string path;        ///< where the file goes
  std::string folder;      ///< the last folder made or found for one, which the next file often shares
  std::size_t longest = 0; ///< the longest name that folder takes
  std::string temporary;   ///< the name it is written under; empty when there is no such file
  Sink sink;               ///< its bytes; on a sink that takes nothing when it could not be created
  int error = 0;           ///< why the last call failed: the system's error number
  ~Replacement();          ///< removes a temporary file that is left
};

/// Creates the temporary file beside `path`, making the folders it needs, and puts the sink on it;
/// it takes the permission bits, owner and group of `old`, the file it replaces, or a new file's
/// when that is nullptr. Answers 0 when it cannot be created (the sink then takes nothing). Throws
/// std::bad_alloc when memory runs out for the sink's buffer.
int replacementOpen(Replacement &file, const std::string &path, const PathStatus *old);

/// Writes out what the sink holds and closes the file; 1 when every byte was written.
int replacementClose(Replacement &file);

/// Puts the closed temporary file into place, over what is there only with `replace`; 1 on
/// success, else 0 (with EEXIST in `error` when something was at the path). The temporary name is
/// gone after it either way: a file that could not be put into place is removed.
int replacementCommit(Replacement &file, int replace);

/// Closes and removes the temporary file, if there is one.
void replacementAbandon(Replacement &file);
