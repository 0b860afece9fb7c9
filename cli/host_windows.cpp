#include "host.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <new>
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

namespace {

// The C runtime's error number for a failure of a Windows call.
int errorOf(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    return ENOENT;
  case ERROR_ALREADY_EXISTS:
  case ERROR_FILE_EXISTS:
    return EEXIST;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
    return EACCES;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_FILENAME_EXCED_RANGE:
    return ENAMETOOLONG;
  case ERROR_NOT_SAME_DEVICE:
    return EXDEV;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return ENOMEM;
  default:
    return EIO;
  }
}

FileIdentity identityOf(HANDLE handle) {
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION info{};
  if (identify(handle, info)) {
    identity.device = info.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.known = 1;
  }
  return identity;
}

} // namespace

PathStatus hostPathStatus(const std::string &path) {
  PathStatus result;
  struct _stat64 info {};
  if (_stat64(path.c_str(), &info) != 0) {
    result.error = errno;
    result.missing = errno == ENOENT || errno == ENOTDIR;
    return result;
  }
  result.exists = 1;
  result.ownerWritable = (info.st_mode & _S_IWRITE) != 0;
  result.directory = (info.st_mode & _S_IFDIR) != 0;
  result.regular = (info.st_mode & _S_IFREG) != 0;
  result.special = !result.directory && !result.regular;
  result.permissions = static_cast<unsigned>(info.st_mode & 0777);
  result.identity = hostFileIdentity(path);
  return result;
}

// A symbolic link or a junction is a file with a reparse point; it is not followed.
PathStatus hostLinkStatus(const std::string &path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) != 0 &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    PathStatus result;
    result.exists = 1;
    result.link = 1;
    result.ownerWritable = 1;
    return result;
  }
  return hostPathStatus(path);
}

FileIdentity hostDescriptorIdentity(int fd) { return identityOf(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }

int hostLastError() { return errno; }

std::string hostErrorText(int error) {
  char buffer[256] = "";
  return strerror_s(buffer, sizeof buffer, error) == 0 ? std::string(buffer) : std::string("Unknown error");
}

int hostOpenRead(const std::string &path) {
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0)
    return -1;
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFDIR) != 0) {
    _close(fd);
    errno = EISDIR;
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

const char hostSeparator = '\\';

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

} // namespace

// The colon of a drive ("C:keys.qav") ends a part of a path too.
int hostIsSeparator(char c) { return isSlash(c) || c == ':'; }

std::string hostPathKey(const std::string &path) {
  std::string key = path;
  for (char &c : key)
    c = c == '/' ? '\\' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

int hostListFolder(const std::string &path, std::vector<FolderEntry> &entries, int &error) {
  const std::string pattern = path + (!path.empty() && hostIsSeparator(path.back()) ? "*" : "\\*");
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE && GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
    throw std::bad_alloc();
  if (search == INVALID_HANDLE_VALUE) {
    error = errorOf(GetLastError());
    return 0;
  }
  struct Closer {
    HANDLE search;
    ~Closer() { FindClose(search); }
  } closer{search};
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..")
      continue;
    FolderEntry entry;
    entry.name = name;
    // A symbolic link or a junction to a folder is a folder with a reparse point: not followed.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      entry.kind =
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::LINK_TO_FOLDER : EntryKind::FOLDER;
    entries.push_back(std::move(entry));
  } while (FindNextFileA(search, &found) != 0);
  if (GetLastError() == ERROR_NO_MORE_FILES)
    return 1;
  error = errorOf(GetLastError());
  return 0;
}

FileIdentity hostFileIdentity(const std::string &path) {
  const HANDLE named = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const FileIdentity identity = identityOf(named);
  if (named != INVALID_HANDLE_VALUE)
    CloseHandle(named);
  return identity;
}

// A source is a file on a disk, or (named on the command line) anything the C runtime reads.
int hostOpenSource(const std::string &path, int regularOnly, int &error) {
  const int fd = hostOpenRead(path);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (regularOnly && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
    _close(fd);
    error = hostNotRegular;
    return -1;
  }
  return fd;
}

int hostRegularSize(int fd, std::uint64_t &size) {
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFREG) == 0)
    return 0;
  size = static_cast<std::uint64_t>(info.st_size);
  return 1;
}

long hostReadSource(int fd, unsigned char *buffer, std::size_t size) { return hostRead(fd, buffer, size); }

int hostOpenInPlace(const std::string &path, int &error) {
  const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0)
    error = errno;
  return fd;
}

std::string hostFollowLinks(const std::string &path) { return path; }

// The link status was asked before: what is opened here is the file at the path.
int hostOpenExisting(const std::string &path, int &error) {
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFREG) == 0 ||
      GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
    _close(fd);
    error = hostNotRegular;
    return -1;
  }
  return fd;
}

// Windows text mode, as hostWriteAll writes it: each line feed after a carriage return.
std::string_view hostWrittenForm(std::string_view bytes, char *room) {
  std::size_t used = 0;
  for (const char c : bytes.substr(0, hostFormPiece)) {
    if (c == '\n')
      room[used++] = '\r';
    room[used++] = c;
  }
  return {room, used};
}

int hostWriteRaw(int fd, const char *bytes, std::size_t size) { return writeRaw(fd, bytes, size); }

int hostRewind(int fd) { return _lseeki64(fd, 0, SEEK_SET) == 0; }

int hostCouldCreate(const std::string &path, int &error) {
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && !hostIsSeparator(path[end - 1]))
      --end;
    // The folder's name without the separators after it, but for a root's ("\\", "C:\\").
    std::size_t cut = end;
    while (cut > 1 && isSlash(path[cut - 1]) && path[cut - 2] != ':')
      --cut;
    const std::string folder = cut == 0 ? std::string(".") : path.substr(0, cut);
    struct _stat64 info {};
    if (_stat64(folder.c_str(), &info) == 0) {
      if ((info.st_mode & _S_IFDIR) == 0) {
        error = ENOTDIR;
        return 0;
      }
      return 1; // Windows keeps no write permission on a folder that the C runtime can ask for
    }
    if (errno != ENOENT || cut == 0 || cut == end) {
      error = errno;
      return 0;
    }
    end = cut;
  }
}

int hostMakeFolders(const std::string &path, int &error) {
  // The C runtime finds no folder by a name that ends in a slash: the name goes without it, but for
  // a root ("\\", "C:\\").
  std::size_t end = path.size();
  while (end > 1 && isSlash(path[end - 1]) && path[end - 2] != ':')
    --end;
  const std::string folder = path.substr(0, end);
  struct _stat64 info {};
  if (folder.empty() || (_stat64(folder.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0))
    return 1;
  std::size_t cut = end - 1;
  while (cut > 0 && !isSlash(folder[cut]))
    --cut;
  if (cut > 0 && folder[cut - 1] != ':' && !hostMakeFolders(folder.substr(0, cut), error))
    return 0;
  // Another thread, or another run, may make the same folder at the same time.
  if (_mkdir(folder.c_str()) == 0 || (_stat64(folder.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0))
    return 1;
  error = errno == EEXIST ? ENOTDIR : errno;
  return 0;
}

std::size_t hostLongestName(const std::string &) { return 255; }

int hostCreateTemporary(const std::string &path, std::size_t longestName, const PathStatus *, std::string &temporary,
                        int &error) {
  static std::atomic<unsigned> made{0};
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static const std::string middle = ".qav2tuz-partial-";
  std::size_t start = path.size();
  while (start > 0 && !hostIsSeparator(path[start - 1]))
    --start;
  std::string name = path.substr(start);
  if (name.size() > longestName - 1 - middle.size() - 6)
    name.resize(longestName - 1 - middle.size() - 6);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount64() ^
                              (static_cast<unsigned long long>(made.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
    std::string suffix(6, 'X');
    for (char &c : suffix) {
      c = letters[seed % (sizeof letters - 1)];
      seed /= sizeof letters - 1;
    }
    temporary = path.substr(0, start) + "." + name + middle + suffix;
    const int fd =
        _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0)
      return fd;
    if (errno != EEXIST) {
      error = errno;
      return -1;
    }
  }
  error = EEXIST;
  return -1;
}

// Windows keeps no permission bits but the read-only attribute, and a script that is replaced was
// not read-only.
unsigned hostNewFilePermissions() { return 0666; }

// Without MOVEFILE_REPLACE_EXISTING the move itself refuses when anything is at `to`.
int hostPlace(const std::string &from, const std::string &to, int replace, int &error) {
  if (MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0)
    return 1;
  error = errorOf(GetLastError());
  return 0;
}

int hostRemove(const std::string &path) { return DeleteFileA(path.c_str()) != 0 ? 1 : 0; }

std::string hostWorkingFolder() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0)
    return {};
  std::string folder(size, '\0');
  const DWORD length = GetCurrentDirectoryA(size, folder.data());
  if (length == 0 || length >= size)
    return {};
  folder.resize(length);
  return folder;
}

int hostIsTerminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0 ? 1 : 0;
}

std::size_t hostTerminalWidth(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info) == 0)
    return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

namespace {

std::atomic<int> interrupted{0};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI noteInterrupt(DWORD) {
  interrupted.store(1);
  return TRUE;
}

} // namespace

void hostCatchInterrupts() { SetConsoleCtrlHandler(noteInterrupt, TRUE); }

int hostInterrupted() { return interrupted.load(); }
