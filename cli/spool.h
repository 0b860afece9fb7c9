// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Bytes kept in the order they came, in memory up to a bound and past it in a temporary file of
// the system's, so that what waits to be printed or reported takes no more memory however much of
// it there is. Where no such file can be made or written, the bytes stay in memory: nothing is
// lost for want of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Spool {
  std::size_t bound = std::size_t{256} * 1024; ///< the bytes kept in memory before a file takes them
  std::vector<char> held;                      ///< the bytes after those in the file
  std::uint64_t inFile = 0;                    ///< how many bytes the file holds, from the start
  int fd = -1;                                 ///< the file, once made; kept for the next use
  int fileFailed = 0;                          ///< the file could not be made or written
  Spool() = default;
  Spool(const Spool &) = delete;
  Spool &operator=(const Spool &) = delete;
  ~Spool(); ///< closes the file, which then goes
};

/// Appends bytes. Throws std::bad_alloc when memory runs out.
void spoolAppend(Spool &spool, const void *bytes, std::size_t size);

/// How many bytes the spool holds.
std::uint64_t spoolSize(const Spool &spool);

/// Reads `size` bytes from `offset`; 1 when they were all read.
int spoolRead(const Spool &spool, std::uint64_t offset, void *buffer, std::size_t size);

/// Empties the spool; its memory and its file are kept for what comes next.
void spoolClear(Spool &spool);

/// Reads a spool from its start, a block at a time.
struct SpoolReader {
  const Spool *spool = nullptr;
  std::uint64_t at = 0;    ///< the spool's offset of the block's end
  std::vector<char> block; ///< what was read and not yet taken
  std::size_t taken = 0;
};

/// Starts reading `spool` from its start.
void spoolStartReading(SpoolReader &reader, const Spool &spool);

/// Takes the next `size` bytes; 1 when there were that many and they could be read.
int spoolTake(SpoolReader &reader, void *buffer, std::size_t size);
