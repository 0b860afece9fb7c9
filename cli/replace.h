// A file written under a temporary name beside its place and put into place when whole, so that
// the file at its name is always a whole one: the old file (or none) until then, the new one after.
// A script that may already stand there is compared with it first, block by block as the
// translation makes it: an equal one is left as it is, and no temporary file is made until the
// first difference.
#pragma once

#include "host.h"
#include "sink.h"

#include <cstdint>
#include <memory>
#include <string>

/// What becomes of a file compared with the one at its path once they are found to differ.
enum class OnDifference {
  REFUSE,  ///< nothing: the sink takes nothing more, and the file there stays
  REPLACE, ///< it is written under a temporary name (the equal part first), to replace the old one
  DISCARD  ///< the bytes go nowhere: a dry run
};

struct Replacement {
  std::string path;        ///< where the file goes
  std::string folder;      ///< the last folder made or found for one, which the next file often shares
  std::size_t longest = 0; ///< the longest name that folder takes
  std::string temporary;   ///< the name it is written under; empty when there is no such file
  Sink sink;               ///< its bytes; on a sink that takes nothing when it could not be created
  int error = 0;           ///< why the last call failed: the system's error number
  // A file compared with the one at its path:
  int compared = -1;                        ///< the old file, open while the bytes are still equal
  int comparing = 0;                        ///< the file is compared with an old one
  int differs = 0;                          ///< ... and they were found to differ
  int discarding = 0;                       ///< the bytes go nowhere (a dry run)
  OnDifference then = OnDifference::REFUSE; ///< what a difference leads to
  PathStatus old;                           ///< what the old file was, for a file that replaces it
  std::uint64_t equal = 0;                  ///< the old file's bytes found equal, before the block
  std::uint64_t equalSum = 0;               ///< their checksum
  std::unique_ptr<char[]> room;             ///< for a block in the form it is written in, and the old bytes
  std::string creatable;                    ///< a dry run: the last folder found to take a new file
  ~Replacement();                           ///< removes a temporary file that is left
};

/// Creates the temporary file beside `path`, making the folders it needs, and puts the sink on it;
/// it takes the permission bits, owner and group of `old`, the file it replaces, or a new file's
/// when that is nullptr. Answers 0 when it cannot be created (the sink then takes nothing). Throws
/// std::bad_alloc when memory runs out for the sink's buffer.
int replacementOpen(Replacement &file, const std::string &path, const PathStatus *old);

/// Puts the sink on a comparison with the regular file `old` at `path`, which answers whether the
/// bytes that follow are exactly that file's; `then` says what a difference leads to. A file that
/// cannot be read (or is no regular file any more) differs from the start. Answers 0 when `then`
/// asks for a temporary file and none can be created. Throws std::bad_alloc as replacementOpen.
int replacementCompare(Replacement &file, const std::string &path, const PathStatus &old, OnDifference then);

/// Puts the sink on nothing, for a dry run: it takes every byte and writes none. Answers 0, with
/// the reason in `error`, when a file could not be made at `path` (hostCouldCreate).
int replacementDiscard(Replacement &file, const std::string &path);

/// Writes out what the sink holds and closes the file; 1 when every byte was written (or, for a
/// file compared, taken: it was equal to the end, or is written whole, or was found to differ).
int replacementClose(Replacement &file);

/// 1 once the file compared is closed and was equal to the old one to its last byte.
int replacementUnchanged(const Replacement &file);

/// 1 when the file compared was found to differ and a difference refuses it.
int replacementRefused(const Replacement &file);

/// Puts the closed temporary file into place, over what is there only with `replace`; 1 on
/// success, else 0 (with EEXIST in `error` when something was at the path). The temporary name is
/// gone after it either way: a file that could not be put into place is removed. A file that has
/// no temporary (unchanged, or discarded) needs nothing: 1.
int replacementCommit(Replacement &file, int replace);

/// Closes and removes the temporary file, if there is one, and the old file being compared.
void replacementAbandon(Replacement &file);
