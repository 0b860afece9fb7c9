// A file written under a temporary name beside its place and renamed into place when whole, so that
// the file at its name is always a whole one: the old file until the rename, the new one after.
#pragma once

#include "sink.h"

#include <string>

struct Replacement {
  std::string path;      ///< where the file goes
  std::string folder;    ///< the last folder made or found for one, which the next file often shares
  std::string temporary; ///< the name it is written under; empty when there is no such file
  Sink sink;             ///< its bytes; on a sink that takes nothing when it could not be created
  ~Replacement();        ///< removes a temporary file that is left
};

/// Creates the temporary file beside `path` with the permission bits `permissions`, making the
/// folders it needs, and puts the sink on it; answers 0 when it cannot be created (the sink then
/// takes nothing). Throws std::bad_alloc when memory runs out for the sink's buffer.
int replacementOpen(Replacement &file, const std::string &path, unsigned permissions);

/// Writes out what the sink holds and closes the file; 1 when every byte was written.
int replacementClose(Replacement &file);

/// Renames the closed temporary file into place; 1 on success. The temporary name is gone after it
/// either way: a file that could not be renamed is removed.
int replacementCommit(Replacement &file);

/// Closes and removes the temporary file, if there is one.
void replacementAbandon(Replacement &file);
