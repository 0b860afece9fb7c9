// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "host.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qav2tuz {

// Reads sources through POSIX descriptors. Opening a directory read-only succeeds, so fstat has to
// tell it apart, and the descriptor is closed again on refusal.
int hostOpenRead(const char *path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

long long hostFileSize(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return -1;
  return static_cast<long long>(info.st_size);
}

long hostRead(int fd, unsigned char *buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = read(fd, buffer, size);
    // A read that a signal interrupted is tried again, so -1 reaches the caller only for other
    // errors.
    if (count >= 0 || errno != EINTR)
      return static_cast<long>(count);
  }
}

void hostClose(int fd) { close(fd); }

} // namespace qav2tuz
