// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "host.h"

#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace qav2tuz {

int hostOpenRead(const char *path) {
  // Without _O_BINARY the runtime would turn CR LF into LF and take Ctrl-Z as the end of the file.
  const int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0)
    return -1;
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFDIR) != 0) {
    _close(fd);
    return -1;
  }
  return fd;
}

long long hostFileSize(int fd) {
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFREG) == 0)
    return -1;
  return static_cast<long long>(info.st_size);
}

long hostRead(int fd, unsigned char *buffer, std::size_t size) {
  // _read accepts at most INT_MAX bytes, so a larger request is shortened and the caller sees a
  // smaller count.
  return _read(fd, buffer, size > INT_MAX ? INT_MAX : static_cast<unsigned>(size));
}

void hostClose(int fd) { _close(fd); }

} // namespace qav2tuz
