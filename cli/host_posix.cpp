// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "host.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a wait for a descriptor lasts before an interruption is looked for again.
constexpr int waitSlice = 100; // milliseconds

FileIdentity identityOf(const struct stat &info) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.known = 1;
  return identity;
}

std::int64_t nanoseconds(const struct timespec &time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + static_cast<std::int64_t>(time.tv_nsec);
}

PathStatus statusOf(int result, const struct stat &info) {
  PathStatus status;
  if (result != 0) {
    status.error = errno;
    status.missing = errno == ENOENT || errno == ENOTDIR;
    return status;
  }
  status.exists = 1;
  status.ownerWritable = (info.st_mode & S_IWUSR) != 0;
  status.directory = S_ISDIR(info.st_mode);
  status.regular = S_ISREG(info.st_mode);
  status.link = S_ISLNK(info.st_mode);
  status.special = !status.directory && !status.regular && !status.link;
  status.permissions = static_cast<unsigned>(info.st_mode & 07777);
  status.owner = static_cast<std::uint64_t>(info.st_uid);
  status.group = static_cast<std::uint64_t>(info.st_gid);
  status.identity = identityOf(info);
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = nanoseconds(info.st_mtim);
  status.changed = nanoseconds(info.st_ctim);
  return status;
}

// Waits until the descriptor is ready for `events`, or an interruption is caught: 1 when ready.
int waitFor(int fd, short events) {
  for (;;) {
    if (hostInterrupted())
      return 0;
    struct pollfd wanted {};
    wanted.fd = fd;
    wanted.events = events;
    const int ready = poll(&wanted, 1, waitSlice);
    if (ready > 0)
      return 1;
    if (ready < 0 && errno != EINTR)
      return 0;
  }
}

// strerror_r in either of its forms: the GNU one answers the text, the POSIX one fills `buffer`.
[[maybe_unused]] const char *errorText(const char *text, const char *) { return text; }
[[maybe_unused]] const char *errorText(int failed, const char *buffer) {
  return failed == 0 ? buffer : "Unknown error";
}

} // namespace

PathStatus hostPathStatus(const std::string &path) {
  struct stat info {};
  const int result = stat(path.c_str(), &info);
  return statusOf(result, info);
}

PathStatus hostLinkStatus(const std::string &path) {
  struct stat info {};
  const int result = lstat(path.c_str(), &info);
  return statusOf(result, info);
}

PathStatus hostDescriptorStatus(int fd) {
  struct stat info {};
  const int result = fstat(fd, &info);
  return statusOf(result, info);
}

int hostLastError() { return errno; }

std::string hostErrorText(int error) {
  char buffer[256] = "";
  return errorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

namespace {

// Opens `path` for reading, with `flags` besides, and fills `info`; a directory is not opened.
int openForReading(const std::string &path, int flags, struct stat &info) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0)
    return -1;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

} // namespace

int hostOpenRead(const std::string &path) {
  struct stat info {};
  return openForReading(path, 0, info);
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

namespace {

std::atomic<int> catching{0}; // interruptions are caught: a write must not wait past one

// Waits until a descriptor that may keep a write waiting is ready for one; 0 once it has not been
// ready for a wait slice after an interruption. (Unlike waitFor, an interruption alone does not end
// the wait: what is written after it, such as the word that says so, still goes out.)
int readyToWrite(int fd) {
  for (;;) {
    struct pollfd wanted {};
    wanted.fd = fd;
    wanted.events = POLLOUT;
    const int ready = poll(&wanted, 1, waitSlice);
    if (ready > 0 || (ready < 0 && errno != EINTR))
      return 1; // ready, or an error that the write will tell
    if (ready == 0 && hostInterrupted())
      return 0;
  }
}

bool isRegularFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

int hostWriteAll(int fd, const char *bytes, std::size_t size) {
  // Once interruptions are caught, a descriptor that may keep a write waiting (a pipe, a terminal,
  // a device) is written a pipe's atomic piece at a time, each once it is ready for it, so that a
  // reader that stopped reading holds the run no longer than a wait slice after an interruption.
  const bool whenReady = catching.load(std::memory_order_relaxed) && !isRegularFile(fd);
  while (size > 0) {
    if (whenReady && !readyToWrite(fd)) {
      errno = EINTR;
      return 0;
    }
    const ssize_t count = write(fd, bytes, whenReady && size > PIPE_BUF ? std::size_t{PIPE_BUF} : size);
    if (count < 0 && errno == EINTR && (whenReady || !hostInterrupted()))
      continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!whenReady && !waitFor(fd, POLLOUT)) {
        errno = EINTR;
        return 0;
      }
      continue;
    }
    if (count == 0)
      errno = EIO;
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

int hostListFolder(const std::string &path, std::vector<FolderEntry> &entries, int &error) {
  DIR *folder = opendir(path.c_str());
  if (folder == nullptr && errno == ENOMEM)
    throw std::bad_alloc();
  if (folder == nullptr) {
    error = errno;
    return 0;
  }
  struct Closer {
    DIR *folder;
    ~Closer() { closedir(folder); }
  } closer{folder};
  for (;;) {
    errno = 0;
    const dirent *entry = readdir(folder);
    if (entry == nullptr) {
      error = errno;
      return errno == 0 ? 1 : 0;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    FolderEntry found;
    found.name = name;
    // The kind from the entry itself where the file system gives it, else from lstat; a link is
    // looked through to tell a folder or a special file from the rest.
    unsigned char type = entry->d_type;
    struct stat info {};
    if (type == DT_UNKNOWN && fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
    if (type == DT_DIR)
      found.kind = EntryKind::FOLDER;
    else if (type != DT_REG && type != DT_LNK)
      found.kind = EntryKind::SPECIAL;
    else if (type == DT_LNK && fstatat(dirfd(folder), entry->d_name, &info, 0) == 0)
      found.kind = S_ISDIR(info.st_mode)   ? EntryKind::LINK_TO_FOLDER
                   : S_ISREG(info.st_mode) ? EntryKind::OTHER
                                           : EntryKind::SPECIAL;
    entries.push_back(std::move(found));
  }
}

int hostOpenSource(const std::string &path, int regularOnly, int &error) {
  // Opened without waiting, so that a named pipe without a writer cannot hold the run; what is no
  // regular file stays so, and hostReadSource waits for its bytes as long as no interruption comes.
  struct stat info {};
  const int fd = openForReading(path, O_NONBLOCK, info);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (regularOnly && !S_ISREG(info.st_mode)) {
    close(fd);
    error = hostNotRegular;
    return -1;
  }
  return fd;
}

int hostRegularSize(int fd, std::uint64_t &size) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return 0;
  size = static_cast<std::uint64_t>(info.st_size);
  return 1;
}

long hostReadSource(int fd, unsigned char *buffer, std::size_t size) {
  // A named pipe answers "end" at once while it has never had a writer: the wait comes first, as
  // the single form's open waits for a writer.
  if (!waitFor(fd, POLLIN))
    return -1;
  for (;;) {
    const ssize_t count = read(fd, buffer, size);
    if (count >= 0)
      return static_cast<long>(count);
    if (errno == EINTR)
      continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd, POLLIN))
      return -1;
  }
}

int hostOpenInPlace(const std::string &path, int &error) {
  // A named pipe without a reader fails at once (ENXIO) instead of waiting for one.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    error = errno;
  return fd;
}

int hostReadLink(const std::string &path, std::string &target) {
  char bytes[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), bytes, sizeof bytes);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof bytes)
    return 0;
  target.assign(bytes, static_cast<std::size_t>(length));
  return 1;
}

std::string_view hostWrittenForm(std::string_view bytes, char *) { return bytes; }

int hostWriteRaw(int fd, const char *bytes, std::size_t size) { return hostWriteAll(fd, bytes, size); }

int hostRewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

int hostWriteDenied(const std::string &path) {
  return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::size_t hostLongestName(const std::string &folder) {
  const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
}

int hostMakeFolder(const std::string &path, int &error) {
  if (mkdir(path.c_str(), 0777) == 0)
    return 1;
  error = errno;
  return 0;
}

int hostRemoveFolder(const std::string &path) { return rmdir(path.c_str()) == 0; }

int hostOpenFolder(const std::string &path, HostFolder &folder, int &error) {
  hostCloseFolder(folder);
  folder.fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) {
    error = errno;
    return 0;
  }
  folder.path = path;
  return 1;
}

void hostCloseFolder(HostFolder &folder) {
  if (folder.fd >= 0)
    close(folder.fd);
  folder.fd = -1;
  folder.path.clear();
}

PathStatus hostStatusAt(const HostFolder &folder, const std::string &name, int follow) {
  struct stat info {};
  const int result = fstatat(folder.fd, name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW);
  return statusOf(result, info);
}

int hostCreateAt(const HostFolder &folder, const std::string &name, unsigned permissions, int &error) {
  const int fd =
      openat(folder.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0)
    error = errno;
  return fd;
}

int hostOpenExistingAt(const HostFolder &folder, const std::string &name, int &error) {
  const int fd = openat(folder.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errno == ELOOP ? hostNotRegular : errno; // a symbolic link
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISREG(info.st_mode) ? errno : hostNotRegular;
    close(fd);
    return -1;
  }
  return fd;
}

int hostRenameAt(const HostFolder &folder, const std::string &from, const std::string &to, int replace, int &error) {
  if (replace) {
    if (renameat(folder.fd, from.c_str(), folder.fd, to.c_str()) == 0)
      return 1;
    error = errno;
    return 0;
  }
  // The rename refuses by itself when anything is at `to`; where the file system cannot rename so,
  // a second hard link does the same (it fails when the name is taken), and the first name goes.
  // Where neither works, nothing is renamed.
  if (renameat2(folder.fd, from.c_str(), folder.fd, to.c_str(), RENAME_NOREPLACE) == 0)
    return 1;
  error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP)
    return 0;
  if (linkat(folder.fd, from.c_str(), folder.fd, to.c_str(), 0) != 0) {
    error = errno;
    return 0;
  }
  unlinkat(folder.fd, from.c_str(), 0);
  return 1;
}

int hostRemoveAt(const HostFolder &folder, const std::string &name) {
  return unlinkat(folder.fd, name.c_str(), 0) == 0;
}

int hostChangeOwner(int fd, std::uint64_t owner, std::uint64_t group) {
  return fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0;
}

int hostChangeMode(int fd, unsigned permissions) { return fchmod(fd, static_cast<mode_t>(permissions)) == 0; }

unsigned hostNewFilePermissions() {
  static const unsigned permissions = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
  }();
  return permissions;
}

std::uint64_t hostUniqueSeed() {
  static std::atomic<std::uint64_t> made{0};
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (static_cast<std::uint64_t>(getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
         (made.fetch_add(1) * 0x9E3779B97F4A7C15ull);
}

int hostOpenScratch(int &error) {
  const char *folder = getenv("TMPDIR");
  const std::string where = folder != nullptr && *folder != '\0' ? folder : P_tmpdir;
#ifdef O_TMPFILE
  const int fd = open(where.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0)
    return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error = errno;
    return -1;
  }
#endif
  std::string name = where + "/qav2tuz-XXXXXX";
  const int made = mkostemp(name.data(), O_CLOEXEC);
  if (made < 0) {
    error = errno;
    return -1;
  }
  unlink(name.c_str());
  return made;
}

namespace {

// Moves all `size` bytes at `offset` with `move` (pread or pwrite), through short counts and
// interruptions; 0 with errno set when it fails, to `ended` when no byte more moves.
template <typename Bytes, typename Move>
int wholeAt(int fd, std::uint64_t offset, Bytes *bytes, std::size_t size, int ended, Move move) {
  while (size > 0) {
    const ssize_t count = move(fd, bytes, size, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0) {
      if (count == 0)
        errno = ended;
      return 0;
    }
    bytes += count;
    offset += static_cast<std::uint64_t>(count);
    size -= static_cast<std::size_t>(count);
  }
  return 1;
}

} // namespace

int hostWriteAt(int fd, std::uint64_t offset, const void *bytes, std::size_t size) {
  return wholeAt(fd, offset, static_cast<const char *>(bytes), size, ENOSPC, pwrite);
}

int hostReadAt(int fd, std::uint64_t offset, void *buffer, std::size_t size) {
  return wholeAt(fd, offset, static_cast<char *>(buffer), size, EIO, pread);
}

std::string hostWorkingFolder(int &error) {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) {
      error = errno;
      return {};
    }
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return folder;
}

int hostIsTerminal(int fd) { return isatty(fd); }

std::size_t hostTerminalWidth(int fd) {
  struct winsize size {};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

namespace {

std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

void noteInterrupt(int) { interrupted.store(1); }

} // namespace

void hostCatchInterrupts() {
  catching.store(1);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // A signal that the process was started ignoring (a background job's SIGINT) stays ignored.
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
      action.sa_handler = noteInterrupt;
      sigaction(signal, &action, nullptr);
    }
  }
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
}

int hostInterrupted() { return interrupted.load(); }

void hostInterruptHandled() {}
