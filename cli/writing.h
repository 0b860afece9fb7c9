// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Carrying out a verdict: the one routine that writes the single form's output, each script and
// each report as outputDecide decided. A file that is put into place whole is written under a
// temporary name beside its place, inside its folder held open, and renamed into place when whole,
// so that the file at its name is always a whole one: the old file (or none) until then, the new
// one after. A file compared with the one there is compared block by block as its bytes come, and
// no temporary file is made until the first difference. A dry run takes the same steps and makes
// nothing.
#pragma once

#include "host.h"
#include "outputs.h"
#include "sink.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

/// What became of an output.
enum class Result {
  NEW,        ///< made where there was none (or written in place)
  REPLACED,   ///< it replaced what was there
  UNCHANGED,  ///< the file there held its bytes already, and was left as it is
  KEPT,       ///< a stopped translation's: the file there was kept as it is
  REFUSED,    ///< not written, for `refusal`
  NOT_WRITTEN ///< not written, for `error`
};

/// What the scripts of one run share: the files that its maps put or left in place, so that no
/// two maps end in one file whatever links or case folding lie between, and the folders it made.
struct RunFiles {
  /// The files claimed, file -> its map, in shards of their own locks, so that the maps that many
  /// threads place at once seldom wait for one another.
  struct Claims {
    std::mutex mutex;
    std::unordered_map<FileIdentity, std::size_t, IdentityHash, IdentityEqual> claimed;
  };
  std::array<Claims, 16> shards;
  std::mutex replacing;                 ///< held while a file there is looked at and replaced
  std::mutex folders;                   ///< held while madeFolders grows
  std::vector<std::string> madeFolders; ///< in the order made
};

/// One output being written.
struct Output {
  // What it is, set by outputStart.
  std::string path; ///< where it goes
  std::string name; ///< its last part
  Verdict verdict;  ///< what becomes of it
  OutputUse use = OutputUse::SCRIPT;
  int dry = 0;               ///< a dry run: nothing is made
  RunFiles *files = nullptr; ///< a script of a batch run: what the run's scripts share
  std::size_t map = 0;       ///< ... the map whose script it is
  // What became of it.
  Result result = Result::NEW;
  Refusal refusal = Refusal::NONE; ///< REFUSED: why
  int error = 0;                   ///< NOT_WRITTEN: why, the system's error number
  std::size_t otherMap = 0;        ///< REFUSED for a collision: the map that has the file
  // How it is written.
  Sink sink;               ///< its bytes
  HostFolder folder;       ///< the folder it goes in, held open, and kept for the next output there
  std::size_t longest = 0; ///< the longest name that folder takes
  std::string temporary;   ///< its temporary name in the folder; empty when there is no such file
  // A file compared with the one at its path.
  int compared = -1;            ///< the old file, open while the bytes are still equal
  int discarding = 0;           ///< its bytes go nowhere: a dry run, or after a difference not written
  PathStatus before;            ///< the old file as the comparison began
  std::uint64_t equal = 0;      ///< the old file's bytes found equal, before the block
  std::uint64_t equalSum = 0;   ///< their checksum
  std::unique_ptr<char[]> room; ///< for a block in the form it is written in, and the old bytes
  ~Output();                    ///< removes a temporary file that is left
};

/// Begins to carry out `verdict` for the output at `path` (whose fate is none of ASK, REFUSE and
/// FAIL): opens what it is written to (the folders it needs made, but in a dry run), and puts the
/// sink on it. 0 when it cannot even be begun, with `result` and `error` or `refusal` saying why;
/// nothing is then left behind. Throws std::bad_alloc when memory runs out for the sink's buffer.
int outputStart(Output &out, const std::string &path, const Verdict &verdict, OutputUse use, int dry);

/// Ends the output: `whole` when every byte was handed to the sink, `stopped` when they are those
/// of a translation that stopped, which never replaces a file there. Writes out what the sink holds
/// and puts the file into place, or finds it unchanged, kept, refused or not written; answers what
/// became of it (in `result` too). A file not whole is taken away, and is NOT_WRITTEN.
Result outputFinish(Output &out, int whole, int stopped);

/// Closes what is open for the output and removes its temporary file, if there is one.
void outputAbandon(Output &out);

/// Removes, deepest first, the folders that the run made and that stand empty: no script could be
/// written in them.
void outputRemoveEmptyFolders(RunFiles &files);
