#include "host.h"

#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

int writeRaw(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int count = _write(fd, bytes, chunk);
    if (count <= 0)
      return 0;
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return 1;
}

bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION &info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}

} // namespace

PathStatus hostPathStatus(const std::string &path) {
  PathStatus result;
  struct _stat64 info {};
  if (_stat64(path.c_str(), &info) != 0)
    return result;
  result.exists = 1;
  result.ownerWritable = (info.st_mode & _S_IWRITE) != 0;
  result.directory = (info.st_mode & _S_IFDIR) != 0;
  return result;
}

// The same file has the same volume serial number and file index, whatever name leads to it.
int hostSameFile(int fd, const std::string &path) {
  const HANDLE named = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE)
    return 0;
  BY_HANDLE_FILE_INFORMATION open{};
  BY_HANDLE_FILE_INFORMATION other{};
  const bool same = identify(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), open) && identify(named, other) &&
                    open.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                    open.nFileIndexHigh == other.nFileIndexHigh && open.nFileIndexLow == other.nFileIndexLow;
  CloseHandle(named);
  return same ? 1 : 0;
}

int hostOpenRead(const std::string &path) {
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0)
    return -1;
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFDIR) != 0) {
    _close(fd);
    return -1;
  }
  return fd;
}

int hostOpenWrite(const std::string &path) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long hostRead(int fd, unsigned char *buffer, std::size_t size) {
  return _read(fd, buffer, size > INT_MAX ? INT_MAX : static_cast<unsigned>(size));
}

// Windows text mode: each line feed is written as a carriage return and a line feed.
int hostWriteAll(int fd, const char *bytes, std::size_t size) {
  char staging[16 * 1024];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n')
      staging[used++] = '\r';
    staging[used++] = bytes[i];
    if (used >= sizeof staging - 1) {
      if (!writeRaw(fd, staging, used))
        return 0;
      used = 0;
    }
  }
  return writeRaw(fd, staging, used);
}

int hostClose(int fd) { return _close(fd) == 0 ? 1 : 0; }

void hostGuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) == -1) {
      // Read-only, so that writing to a closed standard output still fails and is reported.
      const int standIn = _open("NUL", _O_RDONLY | _O_BINARY);
      if (standIn >= 0 && standIn != fd) {
        _dup2(standIn, fd);
        _close(standIn);
      }
    }
    // The program does its own text-mode work: the streams carry bytes as they are.
    _setmode(fd, _O_BINARY);
  }
}
