// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "spool.h"

#include "host.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps an append-only run of bytes split in two: the first inFile bytes are in a scratch file and
// the rest in held, so held always begins at spool offset inFile. Appending spills held to the
// file when the bound would be passed, and reads join the two parts again. A reader keeps only an
// offset and a block, so clearing the spool means starting its reader afresh.
constexpr std::size_t readBlock = std::size_t{64} * 1024;

// Moves the bytes held in memory to the file, making it first; 0 when it cannot.
int spill(Spool &spool) {
  if (spool.fileFailed)
    return 0;
  if (spool.fd < 0) {
    int error = 0;
    spool.fd = hostOpenScratch(error);
    if (spool.fd < 0) {
      spool.fileFailed = 1;
      return 0;
    }
  }
  // Counts and held change only after the write succeeds; after a failure the bytes are still in
  // held, and fileFailed stops later tries.
  if (!hostWriteAt(spool.fd, spool.inFile, spool.held.data(), spool.held.size())) {
    spool.fileFailed = 1;
    return 0;
  }
  spool.inFile += spool.held.size();
  spool.held.clear();
  return 1;
}

} // namespace

Spool::~Spool() {
  if (fd >= 0)
    hostClose(fd);
}

void spoolAppend(Spool &spool, const void *bytes, std::size_t size) {
  // Spilling first keeps held within its bound: with 262000 bytes held, 200 more would pass
  // 262144, so the 262000 go out and 200 stay.
  if (spool.held.size() + size > spool.bound && !spool.held.empty())
    spill(spool);
  const auto *from = static_cast<const char *>(bytes);
  spool.held.insert(spool.held.end(), from, from + size);
  if (spool.held.size() > spool.bound)
    spill(spool);
}

std::uint64_t spoolSize(const Spool &spool) { return spool.inFile + spool.held.size(); }

int spoolRead(const Spool &spool, std::uint64_t offset, void *buffer, std::size_t size) {
  auto *to = static_cast<char *>(buffer);
  if (offset + size > spoolSize(spool))
    return 0;
  // A read may straddle both parts: with inFile 1000, 300 bytes from 900 take 100 from the file,
  // then 200 from the start of held.
  if (offset < spool.inFile) {
    const auto fromFile = static_cast<std::size_t>(std::min<std::uint64_t>(size, spool.inFile - offset));
    if (!hostReadAt(spool.fd, offset, to, fromFile))
      return 0;
    to += fromFile;
    offset += fromFile;
    size -= fromFile;
  }
  if (size > 0)
    std::memcpy(to, spool.held.data() + (offset - spool.inFile), size);
  return 1;
}

void spoolClear(Spool &spool) {
  spool.held.clear();
  // The file is not shortened; later spills overwrite it from offset 0.
  spool.inFile = 0;
}

void spoolStartReading(SpoolReader &reader, const Spool &spool) {
  reader.spool = &spool;
  reader.at = 0;
  reader.block.clear();
  reader.taken = 0;
}

int spoolTake(SpoolReader &reader, void *buffer, std::size_t size) {
  auto *to = static_cast<char *>(buffer);
  const Spool &spool = *reader.spool;
  if (reader.taken == reader.block.size() && reader.at >= spool.inFile) { // in memory: no block to read
    if (reader.at + size > spoolSize(spool))
      return 0;
    std::memcpy(to, spool.held.data() + (reader.at - spool.inFile), size);
    reader.at += size;
    return 1;
  }
  while (size > 0) {
    if (reader.taken == reader.block.size()) {
      const std::uint64_t left = spoolSize(*reader.spool) - reader.at;
      if (left == 0)
        return 0;
      // A take larger than readBlock gets a block of its own size, if that much is left.
      reader.block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(readBlock, size))));
      if (!spoolRead(*reader.spool, reader.at, reader.block.data(), reader.block.size()))
        return 0;
      reader.at += reader.block.size();
      reader.taken = 0;
    }
    const std::size_t piece = std::min(size, reader.block.size() - reader.taken);
    std::memcpy(to, reader.block.data() + reader.taken, piece);
    reader.taken += piece;
    to += piece;
    size -= piece;
  }
  return 1;
}
