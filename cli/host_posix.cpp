#include "host.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PathStatus hostPathStatus(const std::string &path) {
  PathStatus result;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return result;
  result.exists = 1;
  result.ownerWritable = (info.st_mode & S_IWUSR) != 0;
  result.directory = S_ISDIR(info.st_mode);
  return result;
}

int hostSameFile(int fd, const std::string &path) {
  struct stat open {};
  struct stat named {};
  if (fstat(fd, &open) != 0 || stat(path.c_str(), &named) != 0)
    return 0;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int hostOpenRead(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

int hostOpenWrite(const std::string &path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

long hostRead(int fd, unsigned char *buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = read(fd, buffer, size);
    if (count >= 0 || errno != EINTR)
      return static_cast<long>(count);
  }
}

int hostWriteAll(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = write(fd, bytes, size);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return 0;
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return 1;
}

int hostClose(int fd) { return close(fd) == 0 ? 1 : 0; }

void hostGuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // Read-only, so that writing to a closed standard output still fails and is reported.
      const int standIn = open("/dev/null", O_RDONLY);
      if (standIn >= 0 && standIn != fd) {
        dup2(standIn, fd);
        close(standIn);
      }
    }
  }
}
