// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The Windows host: every call that takes a path takes it in the command's UTF-8 and hands it to the
// system's wide calls in UTF-16 (cli/host_windows_text.h), from 248 units on as "\\?\" and its
// absolute form, which no length limits; every name that the system answers comes back in UTF-8.
// Descriptors are the C runtime's, each on a handle of the system's. Errors are the C runtime's
// numbers, in errno.
#include "host.h"

#include "host_windows_text.h"
#include "paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <new>
#include <windows.h>
#include <winioctl.h>

namespace {

// ---- Errors ----------------------------------------------------------------------------------

// The C runtime's error number for a failure of a Windows call.
int errorOf(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_NO_MORE_FILES:
    return ENOENT;
  case ERROR_ALREADY_EXISTS:
  case ERROR_FILE_EXISTS:
    return EEXIST;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_NETWORK_ACCESS_DENIED:
  case ERROR_CANNOT_MAKE:
  case ERROR_PRIVILEGE_NOT_HELD:
    return EACCES;
  case ERROR_WRITE_PROTECT:
    return EROFS;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_FILENAME_EXCED_RANGE:
    return ENAMETOOLONG;
  case ERROR_DIRECTORY:
    return ENOTDIR;
  case ERROR_DIR_NOT_EMPTY:
    return ENOTEMPTY;
  case ERROR_NOT_SAME_DEVICE:
    return EXDEV;
  case ERROR_INVALID_NAME:
  case ERROR_INVALID_PARAMETER:
  case ERROR_NOT_A_REPARSE_POINT:
    return EINVAL;
  case ERROR_NO_UNICODE_TRANSLATION:
    return EILSEQ;
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
    return EPIPE;
  case ERROR_PIPE_BUSY:
    return EBUSY;
  case ERROR_INVALID_HANDLE:
    return EBADF;
  case ERROR_TOO_MANY_OPEN_FILES:
    return EMFILE;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return ENOMEM;
  case ERROR_INVALID_FUNCTION:
  case ERROR_NOT_SUPPORTED:
    return ENOSYS;
  default:
    return EIO;
  }
}

// Fails a call for the reason that the system gave last: errno tells it.
int failed(DWORD error = GetLastError()) {
  errno = errorOf(error);
  return errno;
}

// ---- Paths -------------------------------------------------------------------------------------

// From this length on, a path goes to the system as "\\?\" and its absolute form: MAX_PATH less
// the room for a file's name that CreateDirectoryW keeps, the lowest limit of the calls.
constexpr std::size_t longPathFrom = MAX_PATH - 12;

bool isSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

// 1 for a path from a drive's root or a share: its length does not hang on the working folder.
bool fullyQualified(const std::wstring &path) {
  return (path.size() >= 3 && path[1] == L':' && isSlash(path[2])) ||
         (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1]));
}

// A path as the system's calls take it; 0 when it has no UTF-16 form or memory runs out (errno
// tells which). A path in the "\\?\" or "\\.\" form goes as it stands.
bool systemPath(const std::string &path, std::wstring &wide) {
  try {
    if (!hostUtf16(path, wide)) {
      errno = EILSEQ;
      return false;
    }
    if (wide.size() >= 4 && isSlash(wide[0]) && isSlash(wide[1]) && (wide[2] == L'?' || wide[2] == L'.') &&
        isSlash(wide[3]))
      return true;
    const std::size_t whole = wide.size() + (fullyQualified(wide) ? 0 : GetCurrentDirectoryW(0, nullptr));
    if (whole < longPathFrom)
      return true;
    std::wstring full(whole + 1, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length >= full.size()) { // the working folder changed meanwhile
      full.resize(length + 1);
      length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    if (length == 0 || length >= full.size())
      return true; // the call itself will say what is wrong with the path
    full.resize(length);
    if (full.size() >= 2 && isSlash(full[0]) && isSlash(full[1]))
      wide = L"\\\\?\\UNC\\" + full.substr(2); // a share, \\server\share\...
    else
      wide = L"\\\\?\\" + full;
    return true;
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
    return false;
  }
}

// `name` inside the open folder, as the system's calls take it: the one place where the Windows
// host joins a folder and a name, since its folders are held by their paths alone.
bool systemPathAt(const HostFolder &folder, const std::string &name, std::wstring &wide) {
  try {
    return systemPath(pathJoin(folder.path, name), wide);
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
    return false;
  }
}

// A path in the device namespace, "\\.\" (a named pipe, a port): opening one may take what it
// offers (a pipe's instance), so its status is never asked by opening it.
bool isDevicePath(const std::wstring &wide) {
  return wide.size() >= 4 && isSlash(wide[0]) && isSlash(wide[1]) && wide[2] == L'.' && isSlash(wide[3]);
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
};

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A C runtime descriptor on `handle`, which it then owns; -1 (the handle closed) with the reason
// in `error` and errno.
int descriptorOn(HANDLE handle, int flags, int &error) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = error = EMFILE;
  }
  return fd;
}

// ---- File status -------------------------------------------------------------------------------

// The time of a file in nanoseconds since 1970, from the system's 100-nanosecond units since 1601.
std::int64_t nanoseconds(std::int64_t ticks) { return (ticks - 116444736000000000LL) * 100; }
std::int64_t nanoseconds(const FILETIME &time) {
  return nanoseconds(
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

PathStatus failure(int error) {
  PathStatus status;
  status.error = error;
  status.missing = error == ENOENT || error == ENOTDIR;
  return status;
}

// A file or a folder: read-only when its attribute says so (which Windows does not heed on a
// folder), and no more permission bits than the C runtime gives.
void fillKind(PathStatus &status, DWORD attributes) {
  status.exists = 1;
  status.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.regular = !status.directory;
  status.ownerWritable = status.directory || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  status.permissions = (status.ownerWritable ? 0666u : 0444u) | (status.directory ? 0111u : 0u);
}

// A device, a pipe or a console.
void fillSpecial(PathStatus &status) {
  status.exists = 1;
  status.special = 1;
  status.ownerWritable = 1;
  status.permissions = 0666;
}

PathStatus statusOfHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE)
    return failure(EBADF);
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  PathStatus status;
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
      return failure(failed());
    fillSpecial(status);
    return status;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0)
    return failure(failed());
  fillKind(status, info.dwFileAttributes);
  status.identity.device = info.dwVolumeSerialNumber;
  status.identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.identity.known = 1;
  status.links = info.nNumberOfLinks;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modified = nanoseconds(info.ftLastWriteTime);
  // The change time tells a change of the status too, where the file system keeps one.
  FILE_BASIC_INFO basic{};
  status.changed = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0
                       ? nanoseconds(basic.ChangeTime.QuadPart)
                       : status.modified;
  return status;
}

// The status of what a path names, opened for its attributes alone (a link followed, or with
// FILE_FLAG_OPEN_REPARSE_POINT the link itself).
PathStatus statusOfPath(const std::wstring &wide, DWORD flags) {
  if (isDevicePath(wide)) {
    PathStatus status;
    fillSpecial(status);
    return status;
  }
  const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file that grants no handle at all (one open without sharing) is known by its entry alone.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (errorOf(error) == ENOENT || GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) == 0)
      return failure(failed(error));
    PathStatus status;
    fillKind(status, data.dwFileAttributes);
    status.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    status.modified = nanoseconds(data.ftLastWriteTime);
    status.changed = status.modified;
    status.links = 1;
    return status;
  }
  const HandleCloser closer{handle};
  return statusOfHandle(handle);
}

// 1 for a reparse point that stands for another name: a symbolic link or a junction. (A tag of 0
// is wine's for a symbolic link of the host system's.) Other reparse points (a deduplicated file, a
// file kept in the cloud) are files of their own.
bool isLinkTag(DWORD tag) { return tag == 0 || IsReparseTagNameSurrogate(tag); }

// The reparse tag of the reparse point at a path; 0 when it cannot be told.
DWORD reparseTagOf(const std::wstring &wide) {
  const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return 0;
  const HandleCloser closer{handle};
  FILE_ATTRIBUTE_TAG_INFO info{};
  return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) != 0 ? info.ReparseTag : 0;
}

// 1 when the path itself is a symbolic link or a junction.
bool isLink(const std::wstring &wide) {
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         isLinkTag(reparseTagOf(wide));
}

PathStatus linkStatusOfPath(const std::wstring &wide) {
  if (isDevicePath(wide))
    return statusOfPath(wide, 0);
  PathStatus status = statusOfPath(wide, FILE_FLAG_OPEN_REPARSE_POINT);
  if (status.exists && isLink(wide)) {
    status.link = 1;
    status.directory = 0;
    status.regular = 0;
    status.special = 0;
  }
  return status;
}

// ---- Writing -------------------------------------------------------------------------------------

int writeRaw(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int count = _write(fd, bytes, chunk);
    if (count <= 0) {
      if (count == 0)
        errno = EIO;
      return 0;
    }
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return 1;
}

// What goes to a console window goes out through WriteConsoleW: a UTF-8 character cut between two
// writes is held until the next, at most one for each of a few descriptors at once (the standard
// output and error, a console named as the output), so that the console never shows half of it.
// (A descriptor past those is written without holding; every text of the command ends with a line
// end or a space, so nothing is held at its end.)
struct HeldTail {
  int fd = -1;
  std::size_t size = 0;
  char bytes[4] = {};
};
std::mutex consoleLock; // the tails and the rooms below
HeldTail heldTails[4];
char consoleBytes[4 + hostFormRoom];
wchar_t consoleUnits[4 + hostFormRoom];

HeldTail *tailOf(int fd, bool make) {
  for (HeldTail &tail : heldTails)
    if (tail.fd == fd)
      return &tail;
  if (make)
    for (HeldTail &tail : heldTails)
      if (tail.fd < 0) {
        tail.fd = fd;
        tail.size = 0;
        return &tail;
      }
  return nullptr;
}

UINT consoleCodePage() {
  const UINT codePage = GetConsoleOutputCP();
  return codePage != 0 ? codePage : GetOEMCP();
}

int writeUnits(HANDLE console, const wchar_t *units, std::size_t length) {
  constexpr std::size_t chunk = 8192; // what a console takes at once everywhere
  while (length > 0) {
    std::size_t size = length < chunk ? length : chunk;
    if (size < length && units[size - 1] >= 0xD800 && units[size - 1] <= 0xDBFF)
      --size; // a surrogate pair goes in one piece
    DWORD written = 0;
    if (WriteConsoleW(console, units, static_cast<DWORD>(size), &written, nullptr) == 0) {
      failed();
      return 0;
    }
    if (written == 0) {
      errno = EIO;
      return 0;
    }
    units += written;
    length -= written;
  }
  return 1;
}

// Writes the text-mode form of `bytes` to a console, after the tail held for the descriptor.
int writeConsole(int fd, HANDLE console, const char *bytes, std::size_t size) {
  const std::lock_guard<std::mutex> lock(consoleLock);
  HeldTail *tail = tailOf(fd, true);
  const UINT codePage = consoleCodePage();
  while (size > 0) {
    const std::size_t piece = size < hostFormPiece ? size : hostFormPiece;
    std::size_t held = 0;
    if (tail != nullptr) {
      std::memcpy(consoleBytes, tail->bytes, tail->size);
      held = tail->size;
    }
    const std::string_view form = hostWrittenForm({bytes, piece}, consoleBytes + held);
    std::size_t length = 0;
    const std::size_t left =
        hostConsoleText({consoleBytes, held + form.size()}, codePage, tail != nullptr, consoleUnits, length);
    if (tail != nullptr) {
      tail->size = left;
      std::memcpy(tail->bytes, consoleBytes + held + form.size() - left, left);
    }
    if (!writeUnits(console, consoleUnits, length))
      return 0;
    bytes += piece;
    size -= piece;
  }
  return 1;
}

// Writes out what is held for a descriptor that is closed: no character follows it any more.
void releaseTail(int fd) {
  const std::lock_guard<std::mutex> lock(consoleLock);
  HeldTail *tail = tailOf(fd, false);
  if (tail == nullptr)
    return;
  std::size_t length = 0;
  hostConsoleText({tail->bytes, tail->size}, consoleCodePage(), false, consoleUnits, length);
  writeUnits(handleOf(fd), consoleUnits, length);
  tail->fd = -1;
  tail->size = 0;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

} // namespace

PathStatus hostPathStatus(const std::string &path) {
  std::wstring wide;
  return systemPath(path, wide) ? statusOfPath(wide, 0) : failure(errno);
}

// A symbolic link or a junction is a reparse point that stands for another name; it is not
// followed.
PathStatus hostLinkStatus(const std::string &path) {
  std::wstring wide;
  return systemPath(path, wide) ? linkStatusOfPath(wide) : failure(errno);
}

PathStatus hostDescriptorStatus(int fd) { return statusOfHandle(handleOf(fd)); }

int hostLastError() { return errno; }

std::string hostErrorText(int error) {
  char buffer[256] = "";
  return strerror_s(buffer, sizeof buffer, error) == 0 ? std::string(buffer) : std::string("Unknown error");
}

namespace {

// Opens a path for reading (a folder too, for its status); INVALID_HANDLE_VALUE when it cannot be.
HANDLE openForReading(const std::wstring &wide, DWORD flags) {
  return CreateFileW(wide.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                     nullptr);
}

bool isFolder(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens a source for reading: -1 for a folder (EISDIR), or with `regularOnly` for what is not a file
// on a disk (hostNotRegular), with the reason in `error`.
int openSource(const std::string &path, bool regularOnly, int &error) {
  std::wstring wide;
  if (!systemPath(path, wide)) {
    error = errno;
    return -1;
  }
  const HANDLE handle = openForReading(wide, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    error = failed();
    return -1;
  }
  const bool folder = isFolder(handle);
  if (folder || (regularOnly && GetFileType(handle) != FILE_TYPE_DISK)) {
    CloseHandle(handle);
    error = folder ? EISDIR : hostNotRegular;
    errno = folder ? EISDIR : EINVAL;
    return -1;
  }
  return descriptorOn(handle, _O_RDONLY, error);
}

} // namespace

int hostOpenRead(const std::string &path) {
  int error = 0;
  const int fd = openSource(path, false, error);
  if (fd < 0)
    errno = error;
  return fd;
}

// Emptied, not made anew: the file keeps its identity, links and attributes, as O_TRUNC keeps them.
int hostOpenWrite(const std::string &path) {
  std::wstring wide;
  if (!systemPath(path, wide))
    return -1;
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failed();
    return -1;
  }
  if (GetFileType(handle) == FILE_TYPE_DISK && SetEndOfFile(handle) == 0) {
    failed();
    CloseHandle(handle);
    return -1;
  }
  int error = 0;
  return descriptorOn(handle, _O_WRONLY, error);
}

long hostRead(int fd, unsigned char *buffer, std::size_t size) {
  return _read(fd, buffer, size > INT_MAX ? INT_MAX : static_cast<unsigned>(size));
}

// Windows text mode: each line feed is written as a carriage return and a line feed. A console
// window is written in UTF-16; anything else takes the bytes.
int hostWriteAll(int fd, const char *bytes, std::size_t size) {
  const HANDLE handle = handleOf(fd);
  if (isConsole(handle))
    return writeConsole(fd, handle, bytes, size);
  char staging[hostFormRoom];
  while (size > 0) {
    const std::size_t piece = size < hostFormPiece ? size : hostFormPiece;
    const std::string_view form = hostWrittenForm({bytes, piece}, staging);
    if (!writeRaw(fd, form.data(), form.size()))
      return 0;
    bytes += piece;
    size -= piece;
  }
  return 1;
}

int hostClose(int fd) {
  releaseTail(fd);
  return _close(fd) == 0 ? 1 : 0;
}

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

int hostListFolder(const std::string &path, std::vector<FolderEntry> &entries, int &error) {
  std::wstring pattern;
  if (!systemPathAt({-1, path}, "*", pattern)) {
    if (errno == ENOMEM)
      throw std::bad_alloc();
    error = errno;
    return 0;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    if (why == ERROR_NOT_ENOUGH_MEMORY || why == ERROR_OUTOFMEMORY)
      throw std::bad_alloc();
    if (why == ERROR_FILE_NOT_FOUND && hostPathStatus(path).directory)
      return 1; // a drive's root holds no "." and ".."
    error = failed(why);
    return 0;
  }
  struct Closer {
    HANDLE search;
    ~Closer() { FindClose(search); }
  } closer{search};
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..")
      continue;
    FolderEntry entry;
    entry.name = hostUtf8(name);
    // A folder behind a symbolic link or a junction is not followed. (A folder holds no device.)
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isLinkTag(found.dwReserved0)
                       ? EntryKind::LINK_TO_FOLDER
                       : EntryKind::FOLDER;
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found) != 0);
  const DWORD why = GetLastError();
  if (why == ERROR_NO_MORE_FILES)
    return 1;
  error = failed(why);
  return 0;
}

// A source is a file on a disk, or (named on the command line) anything the system reads: a
// named pipe without a free instance fails at once.
int hostOpenSource(const std::string &path, int regularOnly, int &error) {
  return openSource(path, regularOnly != 0, error);
}

int hostRegularSize(int fd, std::uint64_t &size) {
  const PathStatus status = statusOfHandle(handleOf(fd));
  if (!status.regular)
    return 0;
  size = status.size;
  return 1;
}

namespace {

// How long a wait for a pipe lasts before an interruption is looked for again.
constexpr DWORD waitSlice = 100; // milliseconds

} // namespace

// A pipe is read once it holds bytes, so that no read waits past an interruption.
long hostReadSource(int fd, unsigned char *buffer, std::size_t size) {
  const HANDLE handle = handleOf(fd);
  if (GetFileType(handle) == FILE_TYPE_PIPE) {
    for (;;) {
      if (hostInterrupted())
        return -1;
      DWORD available = 0;
      if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0) {
        if (GetLastError() == ERROR_BROKEN_PIPE)
          return 0; // the writer has gone: the end
        break;      // a pipe that cannot be looked into (wine's for a named pipe of its host) is read as it comes
      }
      if (available > 0) {
        if (size > available)
          size = available;
        break;
      }
      Sleep(waitSlice);
    }
  }
  return hostRead(fd, buffer, size);
}

int hostOpenInPlace(const std::string &path, int &error) {
  std::wstring wide;
  if (!systemPath(path, wide)) {
    error = errno;
    return -1;
  }
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = failed();
    return -1;
  }
  return descriptorOn(handle, _O_WRONLY, error);
}

namespace {

// The start of a reparse point's data, as FSCTL_GET_REPARSE_POINT answers it for a symbolic link
// (which has a word of flags before its names) and a junction.
struct ReparseNames {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
};

} // namespace

int hostReadLink(const std::string &path, std::string &target) {
  std::wstring wide;
  if (!systemPath(path, wide) || !isLink(wide))
    return 0;
  const HANDLE handle = CreateFileW(wide.c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return 0;
  const HandleCloser closer{handle};
  static_assert(MAXIMUM_REPARSE_DATA_BUFFER_SIZE % sizeof(DWORD) == 0, "the buffer is made of words");
  DWORD data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(DWORD)];
  DWORD got = 0;
  if (DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &got, nullptr) == 0 ||
      got < sizeof(ReparseNames))
    return 0;
  ReparseNames names{};
  std::memcpy(&names, data, sizeof names);
  std::size_t start = sizeof names;
  if (names.tag == IO_REPARSE_TAG_SYMLINK)
    start += sizeof(DWORD); // its flags
  else if (names.tag != IO_REPARSE_TAG_MOUNT_POINT)
    return 0;
  // The name as it was given (relative, where it was), else the one the system goes to.
  const bool printed = names.printLength > 0;
  const std::size_t offset = start + (printed ? names.printOffset : names.substituteOffset);
  const std::size_t length = printed ? names.printLength : names.substituteLength;
  if (offset + length > got || length % sizeof(wchar_t) != 0)
    return 0;
  std::wstring name(length / sizeof(wchar_t), L'\0');
  std::memcpy(&name[0], reinterpret_cast<const char *>(data) + offset, length);
  if (!printed && name.compare(0, 4, L"\\??\\") == 0)
    name.erase(0, 4);
  try {
    target = hostUtf8(name);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return 1;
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

namespace {

// A folder opened for its attributes and its volume's; INVALID_HANDLE_VALUE with errno.
HANDLE openFolderHandle(const std::string &path) {
  std::wstring wide;
  if (!systemPath(path, wide))
    return INVALID_HANDLE_VALUE;
  const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    failed();
  return handle;
}

} // namespace

// Windows keeps no write permission on a folder that the C runtime reads: a folder may be written
// to unless its volume is read-only. (An access list that denies it is found when a file is made.)
int hostWriteDenied(const std::string &path) {
  const HandleCloser folder{openFolderHandle(path)};
  if (folder.handle == INVALID_HANDLE_VALUE)
    return errno;
  if (!isFolder(folder.handle))
    return ENOTDIR;
  DWORD flags = 0;
  if (GetVolumeInformationByHandleW(folder.handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0 &&
      (flags & FILE_READ_ONLY_VOLUME) != 0)
    return EROFS;
  return 0;
}

// The volume's longest name counts UTF-16 units (255 on NTFS, FAT's long names and exFAT), and the
// command counts a name's UTF-8 bytes. No character takes more units than bytes (one byte or more
// for one unit, four for two), so a name of at most that many bytes always fits: the number serves
// as it is. A name of more bytes than that (some 128 Cyrillic or 86 Chinese characters) is refused
// as too long, though the volume would take up to that many characters.
std::size_t hostLongestName(const std::string &folder) {
  const HandleCloser handle{openFolderHandle(folder)};
  DWORD longest = 0;
  if (handle.handle == INVALID_HANDLE_VALUE ||
      GetVolumeInformationByHandleW(handle.handle, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) == 0 ||
      longest == 0)
    return 255;
  return longest;
}

int hostMakeFolder(const std::string &path, int &error) {
  std::wstring wide;
  if (!systemPath(path, wide)) {
    error = errno;
    return 0;
  }
  if (CreateDirectoryW(wide.c_str(), nullptr) != 0)
    return 1;
  error = failed();
  return 0;
}

int hostRemoveFolder(const std::string &path) {
  std::wstring wide;
  return systemPath(path, wide) && RemoveDirectoryW(wide.c_str()) != 0;
}

// A folder is held by its path: the calls below act on the folder's path joined with the name.
int hostOpenFolder(const std::string &path, HostFolder &folder, int &error) {
  hostCloseFolder(folder);
  const PathStatus status = hostPathStatus(path);
  if (!status.exists || !status.directory) {
    error = status.exists ? ENOTDIR : status.error;
    return 0;
  }
  folder.path = path;
  return 1;
}

void hostCloseFolder(HostFolder &folder) {
  folder.fd = -1;
  folder.path.clear();
}

PathStatus hostStatusAt(const HostFolder &folder, const std::string &name, int follow) {
  std::wstring wide;
  if (!systemPathAt(folder, name, wide))
    return failure(errno);
  return follow ? statusOfPath(wide, 0) : linkStatusOfPath(wide);
}

// Without the owner's write permission, the new file is read-only (for later opens: this one
// writes it).
int hostCreateAt(const HostFolder &folder, const std::string &name, unsigned permissions, int &error) {
  std::wstring wide;
  if (!systemPathAt(folder, name, wide)) {
    error = errno;
    return -1;
  }
  const DWORD attributes = (permissions & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    // A folder at the name is refused as denied: the name is taken all the same.
    error = why == ERROR_ACCESS_DENIED && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES ? EEXIST
                                                                                                      : failed(why);
    return -1;
  }
  return descriptorOn(handle, _O_WRONLY, error);
}

// Opened as it is: a symbolic link or a junction is not followed, and is no regular file.
int hostOpenExistingAt(const HostFolder &folder, const std::string &name, int &error) {
  std::wstring wide;
  if (!systemPathAt(folder, name, wide)) {
    error = errno;
    return -1;
  }
  HANDLE handle = openForReading(wide, FILE_FLAG_OPEN_REPARSE_POINT);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (handle != INVALID_HANDLE_VALUE &&
      GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(handle);
    if (isLinkTag(tag.ReparseTag)) {
      error = hostNotRegular;
      return -1;
    }
    handle = openForReading(wide, 0); // a reparse point of the file's own: its bytes are read through it
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = failed();
    return -1;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK || isFolder(handle)) {
    CloseHandle(handle);
    error = hostNotRegular;
    return -1;
  }
  return descriptorOn(handle, _O_RDONLY, error);
}

// Without MOVEFILE_REPLACE_EXISTING the move itself refuses when anything is at `to`.
int hostRenameAt(const HostFolder &folder, const std::string &from, const std::string &to, int replace, int &error) {
  std::wstring source;
  std::wstring target;
  if (!systemPathAt(folder, from, source) || !systemPathAt(folder, to, target)) {
    error = errno;
    return 0;
  }
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (MoveFileExW(source.c_str(), target.c_str(), flags) != 0)
    return 1;
  DWORD why = GetLastError();
  const DWORD there = GetFileAttributesW(target.c_str());
  if (!replace) {
    error = there != INVALID_FILE_ATTRIBUTES ? EEXIST : failed(why);
    return 0;
  }
  // A link to a folder is a folder's entry, which a move replaces no more than a folder: the link
  // goes first (what it leads to stays).
  if (why == ERROR_ACCESS_DENIED && there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      isLink(target)) {
    if (RemoveDirectoryW(target.c_str()) != 0 && MoveFileExW(source.c_str(), target.c_str(), flags) != 0)
      return 1;
    why = GetLastError();
  }
  error = failed(why);
  return 0;
}

// A read-only file is removed too, as unlink removes it.
int hostRemoveAt(const HostFolder &folder, const std::string &name) {
  std::wstring wide;
  if (!systemPathAt(folder, name, wide))
    return 0;
  if (DeleteFileW(wide.c_str()) != 0)
    return 1;
  if (GetLastError() != ERROR_ACCESS_DENIED)
    return 0;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
    return 0;
  return SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0 &&
         DeleteFileW(wide.c_str()) != 0;
}

// Windows keeps neither owners and groups nor permission bits that the C runtime sets but the
// read-only attribute, which a new file got when it was made.
int hostChangeOwner(int, std::uint64_t, std::uint64_t) { return 1; }
int hostChangeMode(int, unsigned) { return 1; }

// Windows keeps no permission bits but the read-only attribute, and a script that is replaced was
// not read-only.
unsigned hostNewFilePermissions() { return 0666; }

std::uint64_t hostUniqueSeed() {
  static std::atomic<std::uint64_t> made{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ static_cast<std::uint64_t>(now.QuadPart) ^
         (made.fetch_add(1) * 0x9E3779B97F4A7C15ull);
}

// A file in the system's folder for temporary files (TMP, TEMP) that no other open may share and
// that the system removes when it is closed, or when the process ends however it ends.
int hostOpenScratch(int &error) {
  try {
    const DWORD size = GetTempPathW(0, nullptr);
    std::wstring folder(size + 1, L'\0');
    const DWORD length = size == 0 ? 0 : GetTempPathW(static_cast<DWORD>(folder.size()), &folder[0]);
    if (length == 0 || length >= folder.size()) {
      error = failed();
      return -1;
    }
    folder.resize(length);
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring name = folder + L"qav2tuz-";
      for (std::uint64_t seed = hostUniqueSeed(), i = 0; i < 16; ++i, seed >>= 4)
        name += digits[seed & 15];
      name += L".tmp";
      const HANDLE handle = CreateFileW(
          name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
          FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        return descriptorOn(handle, _O_RDWR, error);
      }
      if (GetLastError() != ERROR_FILE_EXISTS) {
        error = failed();
        return -1;
      }
    }
    error = EEXIST;
    return -1;
  } catch (const std::bad_alloc &) {
    error = ENOMEM;
    return -1;
  }
}

namespace {

// Reads or writes all `size` bytes at `offset` through the descriptor's handle; 1 on success.
template <typename Byte, typename Call>
int transferAt(int fd, std::uint64_t offset, Byte *at, std::size_t size, int ended, Call call) {
  const HANDLE handle = handleOf(fd);
  while (size > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD piece = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (call(handle, at, piece, &done, &where) == 0) {
      if (GetLastError() == ERROR_HANDLE_EOF)
        errno = ended;
      else
        failed();
      return 0;
    }
    if (done == 0) {
      errno = ended;
      return 0;
    }
    at += done;
    offset += done;
    size -= done;
  }
  return 1;
}

} // namespace

int hostWriteAt(int fd, std::uint64_t offset, const void *bytes, std::size_t size) {
  return transferAt(fd, offset, static_cast<const char *>(bytes), size, ENOSPC,
                    [](HANDLE handle, const char *at, DWORD piece, DWORD *done, OVERLAPPED *where) {
                      return WriteFile(handle, at, piece, done, where);
                    });
}

int hostReadAt(int fd, std::uint64_t offset, void *buffer, std::size_t size) {
  return transferAt(fd, offset, static_cast<char *>(buffer), size, EIO,
                    [](HANDLE handle, char *at, DWORD piece, DWORD *done, OVERLAPPED *where) {
                      return ReadFile(handle, at, piece, done, where);
                    });
}

std::string hostWorkingFolder(int &error) {
  try {
    for (DWORD size = GetCurrentDirectoryW(0, nullptr); size > 0;) {
      std::wstring folder(size, L'\0');
      const DWORD length = GetCurrentDirectoryW(size, &folder[0]);
      if (length == 0)
        break;
      if (length >= size) { // it changed meanwhile, to a longer one
        size = length + 1;
        continue;
      }
      folder.resize(length);
      return hostUtf8(folder);
    }
    error = failed();
  } catch (const std::bad_alloc &) {
    error = ENOMEM;
  }
  return {};
}

int hostIsTerminal(int fd) { return isConsole(handleOf(fd)) ? 1 : 0; }

std::size_t hostTerminalWidth(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(handleOf(fd), &info) == 0)
    return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

namespace {

std::atomic<int> interrupted{0};
std::atomic<HANDLE> cleanedUp{nullptr}; // set by hostInterruptHandled

// After closing the console, logoff or shutdown, the system ends the process once the handler
// returns, and in any case some 5 seconds after the event: the handler waits for the run to have
// removed its temporary files, for no longer than this.
constexpr DWORD cleanupWait = 4000; // milliseconds

// Runs on a thread of its own that the system starts for the event. A process started with Ctrl+C
// ignored (as the system starts a new process group) gets no CTRL_C_EVENT: it stays ignored.
BOOL WINAPI noteInterrupt(DWORD event) {
  interrupted.store(1);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    const HANDLE done = cleanedUp.load();
    if (done != nullptr)
      WaitForSingleObject(done, cleanupWait);
  }
  return TRUE;
}

} // namespace

void hostCatchInterrupts() {
  static std::once_flag once;
  std::call_once(once, [] {
    cleanedUp.store(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SetConsoleCtrlHandler(noteInterrupt, TRUE);
  });
}

int hostInterrupted() { return interrupted.load(); }

void hostInterruptHandled() {
  const HANDLE done = cleanedUp.load();
  if (done != nullptr)
    SetEvent(done);
}
