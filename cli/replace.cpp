#include "replace.h"

#include "host.h"

#include <cerrno>
#include <cstring>

namespace {

// The folder that a path lies in, as written; empty for a name without one.
std::string folderOf(const std::string &path) {
  std::size_t end = path.size();
  while (end > 0 && !hostIsSeparator(path[end - 1]))
    --end;
  return path.substr(0, end);
}

// A checksum of the old file's equal part (64-bit FNV-1a), so that the part copied into the new
// file is known to be the part that was compared.
constexpr std::uint64_t sumStart = 0xcbf29ce484222325ull;
std::uint64_t sumOf(std::uint64_t sum, const unsigned char *bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    sum = (sum ^ bytes[i]) * 0x100000001b3ull;
  return sum;
}

// Creates the temporary file and puts the sink on it; 0, with the reason in `error`, when it
// cannot be created.
int createTemporary(Replacement &file, const PathStatus *old) {
  const std::string folder = folderOf(file.path);
  if (folder != file.folder || file.longest == 0) {
    if (!hostMakeFolders(folder, file.error))
      return 0;
    file.folder = folder;
    file.longest = hostLongestName(folder);
  }
  const int fd = hostCreateTemporary(file.path, file.longest, old, file.temporary, file.error);
  if (fd < 0) {
    file.temporary.clear();
    return 0;
  }
  file.sink.fd = fd;
  return 1;
}

// Reads `size` bytes of the old file, fewer only at its end; -1 on an error.
long readOld(const Replacement &file, unsigned char *buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const long count = hostRead(file.compared, buffer + got, size - got);
    if (count < 0)
      return -1;
    if (count == 0)
      break;
    got += static_cast<std::size_t>(count);
  }
  return static_cast<long>(got);
}

// 1 when the old file's next bytes are those that `bytes` is written as; the equal part grows.
int matches(Replacement &file, std::string_view bytes) {
  char *form = file.room.get();
  auto *old = reinterpret_cast<unsigned char *>(file.room.get() + hostFormRoom);
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, hostFormPiece);
    const std::string_view written = hostWrittenForm(piece, form);
    if (readOld(file, old, written.size()) != static_cast<long>(written.size()) ||
        std::memcmp(old, written.data(), written.size()) != 0)
      return 0;
    if (file.then == OnDifference::REPLACE)
      file.equalSum = sumOf(file.equalSum, old, written.size());
    file.equal += written.size();
    bytes.remove_prefix(piece.size());
  }
  return 1;
}

void closeOld(Replacement &file) {
  if (file.compared >= 0)
    hostClose(file.compared);
  file.compared = -1;
}

// Copies the old file's equal part into the temporary file as it is; 0, with the reason in errno,
// when it cannot be read again as it was compared.
int copyEqualPart(Replacement &file) {
  if (file.equal == 0)
    return 1;
  auto *buffer = reinterpret_cast<unsigned char *>(file.room.get());
  if (!hostRewind(file.compared))
    return 0;
  std::uint64_t sum = sumStart;
  for (std::uint64_t left = file.equal; left > 0;) {
    const std::size_t size = left < 2 * hostFormRoom ? static_cast<std::size_t>(left) : 2 * hostFormRoom;
    const long got = readOld(file, buffer, size);
    if (got != static_cast<long>(size)) {
      errno = got < 0 ? errno : hostChangedMeanwhile;
      return 0;
    }
    sum = sumOf(sum, buffer, size);
    if (!hostWriteRaw(file.sink.fd, reinterpret_cast<const char *>(buffer), size))
      return 0;
    left -= size;
  }
  if (sum != file.equalSum) {
    errno = hostChangedMeanwhile;
    return 0;
  }
  return 1;
}

// The two files differ from the start of the block being compared on: what `then` asks for. 0 when
// the sink is to take nothing more, with the reason in errno.
int startDiffering(Replacement &file) {
  file.differs = 1;
  switch (file.then) {
  case OnDifference::REFUSE:
    closeOld(file);
    errno = EEXIST;
    return 0;
  case OnDifference::DISCARD:
    closeOld(file);
    file.discarding = 1;
    return 1;
  case OnDifference::REPLACE:
    break;
  }
  int made = createTemporary(file, file.old.regular ? &file.old : nullptr);
  if (!made)
    errno = file.error;
  else if (!copyEqualPart(file))
    made = 0;
  closeOld(file);
  file.sink.take = nullptr; // from now on the blocks go to the temporary file
  return made;
}

// The sink's function while a file is compared, or its bytes go nowhere.
int takeBlock(void *user, const char *bytes, std::size_t size) {
  Replacement &file = *static_cast<Replacement *>(user);
  if (file.discarding)
    return 1;
  if (file.differs) { // and refused
    errno = EEXIST;
    return 0;
  }
  const std::uint64_t equal = file.equal;
  const std::uint64_t equalSum = file.equalSum;
  if (matches(file, {bytes, size}))
    return 1;
  // The block is written whole after the equal part before it.
  file.equal = equal;
  file.equalSum = equalSum;
  if (!startDiffering(file))
    return 0;
  return file.discarding || hostWriteAll(file.sink.fd, bytes, size);
}

// Puts the sink on `takeBlock`, for `path`.
void startTaking(Replacement &file, const std::string &path) {
  replacementAbandon(file);
  sinkStart(file.sink, -1);
  file.sink.failed = 0;
  file.sink.take = takeBlock;
  file.sink.user = &file;
  file.path = path;
}

} // namespace

Replacement::~Replacement() { replacementAbandon(*this); }

int replacementOpen(Replacement &file, const std::string &path, const PathStatus *old) {
  replacementAbandon(file);
  sinkStart(file.sink, -1);
  file.sink.failed = 1; // takes nothing until the file is there
  file.path = path;
  if (!createTemporary(file, old))
    return 0;
  file.sink.failed = 0;
  return 1;
}

int replacementCompare(Replacement &file, const std::string &path, const PathStatus &old, OnDifference then) {
  startTaking(file, path);
  if (file.room == nullptr)
    file.room.reset(new char[2 * hostFormRoom]);
  file.comparing = 1;
  file.then = then;
  file.old = old;
  file.equal = 0;
  file.equalSum = sumStart;
  int error = 0;
  file.compared = hostOpenExisting(path, error);
  if (file.compared >= 0 || startDiffering(file))
    return 1;
  file.sink.failed = 1; // refused from the start, or no temporary file
  return then != OnDifference::REPLACE;
}

int replacementDiscard(Replacement &file, const std::string &path) {
  startTaking(file, path);
  file.discarding = 1;
  const std::string folder = folderOf(path);
  if (folder == file.creatable) // found before to take a new file
    return 1;
  if (!hostCouldCreate(path, file.error)) {
    file.sink.failed = 1;
    return 0;
  }
  file.creatable = folder;
  return 1;
}

int replacementClose(Replacement &file) {
  int written = sinkFlush(file.sink);
  if (!written)
    file.error = file.sink.error;
  if (file.compared >= 0 && written) { // equal so far: equal only if the old file ends here too
    unsigned char extra = 0;
    if (readOld(file, &extra, 1) == 0) {
      closeOld(file);
      return 1;
    }
    written = startDiffering(file);
    if (!written)
      file.error = errno;
  }
  closeOld(file);
  if (file.comparing && file.differs && file.then == OnDifference::REFUSE)
    return 1;
  if (file.discarding)
    return written;
  if (file.sink.fd < 0)
    return 0;
  if (!hostClose(file.sink.fd) && written) {
    file.error = hostLastError();
    written = 0;
  }
  file.sink.fd = -1;
  return written;
}

int replacementUnchanged(const Replacement &file) {
  return file.comparing && !file.differs && file.compared < 0 && file.sink.fd < 0;
}

int replacementRefused(const Replacement &file) {
  return file.comparing && file.differs && file.then == OnDifference::REFUSE;
}

int replacementCommit(Replacement &file, int replace) {
  if (file.temporary.empty() && file.sink.fd < 0 && (replacementUnchanged(file) || file.discarding))
    return 1;
  if (file.temporary.empty() || file.sink.fd >= 0)
    return 0;
  if (!hostPlace(file.temporary, file.path, replace, file.error)) {
    replacementAbandon(file);
    return 0;
  }
  file.temporary.clear();
  return 1;
}

void replacementAbandon(Replacement &file) {
  closeOld(file);
  if (file.sink.fd >= 0) {
    hostClose(file.sink.fd);
    file.sink.fd = -1;
  }
  if (!file.temporary.empty()) {
    hostRemove(file.temporary);
    file.temporary.clear();
  }
  file.sink.used = 0;
  file.sink.take = nullptr;
  file.comparing = 0;
  file.differs = 0;
  file.discarding = 0;
}
