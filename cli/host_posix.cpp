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

FileIdentity hostDescriptorIdentity(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? identityOf(info) : FileIdentity{};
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

const char hostSeparator = '/';

int hostIsSeparator(char c) { return c == '/'; }

std::string hostPathKey(const std::string &path) { return path; }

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
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + '/';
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
    const std::string full = prefix + found.name;
    if (type == DT_UNKNOWN && lstat(full.c_str(), &info) == 0)
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
    if (type == DT_DIR)
      found.kind = EntryKind::FOLDER;
    else if (type != DT_REG && type != DT_LNK)
      found.kind = EntryKind::SPECIAL;
    else if (type == DT_LNK && stat(full.c_str(), &info) == 0)
      found.kind = S_ISDIR(info.st_mode)   ? EntryKind::LINK_TO_FOLDER
                   : S_ISREG(info.st_mode) ? EntryKind::OTHER
                                           : EntryKind::SPECIAL;
    entries.push_back(std::move(found));
  }
}

FileIdentity hostFileIdentity(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? identityOf(info) : FileIdentity{};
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

std::string hostFollowLinks(const std::string &path) {
  std::string at = path;
  char target[PATH_MAX];
  for (int hops = 0; hops < 40; ++hops) {
    const ssize_t length = readlink(at.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target)
      return at;
    const std::string_view next(target, static_cast<std::size_t>(length));
    const std::size_t slash = at.rfind('/');
    at = next.front() == '/' || slash == std::string::npos ? std::string(next)
                                                           : at.substr(0, slash + 1) + std::string(next);
  }
  return at;
}

int hostOpenExisting(const std::string &path, int &error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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

std::string_view hostWrittenForm(std::string_view bytes, char *) { return bytes; }

int hostWriteRaw(int fd, const char *bytes, std::size_t size) { return hostWriteAll(fd, bytes, size); }

int hostRewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

int hostCouldCreate(const std::string &path, int &error) {
  std::string folder = path;
  for (;;) {
    // The folder above: the path up to its last slash, the slashes before that dropped.
    std::size_t end = folder.rfind('/');
    if (end == std::string::npos) {
      folder = ".";
    } else {
      while (end > 0 && folder[end - 1] == '/')
        --end;
      folder.resize(end == 0 ? 1 : end);
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
        return 0;
      }
      if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = errno;
        return 0;
      }
      return 1;
    }
    if (errno != ENOENT || folder == "." || folder == "/") {
      error = errno;
      return 0;
    }
  }
}

int hostMakeFolders(const std::string &path, int &error) {
  struct stat info {};
  if (path.empty() || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
    return 1;
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/')
    --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0 && !hostMakeFolders(path.substr(0, slash), error))
    return 0;
  // Another thread, or another run, may make the same folder at the same time.
  if (mkdir(path.c_str(), 0777) == 0)
    return 1;
  error = errno;
  if (error == EEXIST && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    error = ENOTDIR;
  return error == EEXIST ? 1 : 0;
}

namespace {

// Gives the new file `fd` the old file's owner and group where the process may, then its
// permission bits; a set-id bit stays only where the owner or the group it names is the old one's
// (so does install -p and rsync: a set-id bit never passes to another owner).
int takeOwnerAndMode(int fd, const PathStatus &old) {
  struct stat made {};
  if (fstat(fd, &made) != 0)
    return 0;
  const auto owner = static_cast<uid_t>(old.owner);
  const auto group = static_cast<gid_t>(old.group);
  // Either change may be refused; the file's status after them says what it got.
  if ((made.st_uid != owner || made.st_gid != group) && fchown(fd, owner, group) != 0 && made.st_gid != group &&
      fchown(fd, static_cast<uid_t>(-1), group) != 0) { // a group of the user's own, at least
  }
  if (fstat(fd, &made) != 0)
    return 0;
  auto mode = static_cast<mode_t>(old.permissions);
  if (made.st_uid != owner)
    mode &= static_cast<mode_t>(~S_ISUID);
  if (made.st_gid != group)
    mode &= static_cast<mode_t>(~S_ISGID);
  return (made.st_mode & 07777) == mode || fchmod(fd, mode) == 0;
}

} // namespace

std::size_t hostLongestName(const std::string &folder) {
  const long most = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
}

int hostCreateTemporary(const std::string &path, std::size_t longest, const PathStatus *old, std::string &temporary,
                        int &error) {
  // The name's last part counts the files this process made, so that no two of its threads try
  // one name; the process's number and the time keep apart those of other runs.
  static std::atomic<unsigned long long> made{0};
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr std::string_view middle = ".qav2tuz-partial-";
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = path.substr(0, start);
  std::string_view name = std::string_view(path).substr(start);
  // A long name is shortened at a character's beginning; the random part keeps it apart.
  const std::size_t room = longest > 1 + middle.size() + 6 ? longest - 1 - middle.size() - 6 : 1;
  if (name.size() > room) {
    name = name.substr(0, room);
    while (name.size() > 1 && (static_cast<unsigned char>(path[start + name.size()]) & 0xC0) == 0x80)
      name.remove_suffix(1);
  }
  const mode_t permissions = old != nullptr ? static_cast<mode_t>(old->permissions & 0777) : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = (static_cast<unsigned long long>(getpid()) << 40) ^
                              static_cast<unsigned long long>(now.tv_nsec) ^
                              (made.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    std::string suffix(6, 'X');
    for (char &c : suffix) {
      c = letters[seed % (sizeof letters - 1)];
      seed /= sizeof letters - 1;
    }
    temporary.assign(folder).append(".").append(name).append(middle).append(suffix);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd < 0 && errno == EEXIST)
      continue;
    if (fd < 0) {
      error = errno;
      return -1;
    }
    // The file mode creation mask takes bits from a new file's; an old script's come back.
    if (old != nullptr && !takeOwnerAndMode(fd, *old)) {
      error = errno;
      close(fd);
      unlink(temporary.c_str());
      return -1;
    }
    return fd;
  }
  error = EEXIST;
  return -1;
}

unsigned hostNewFilePermissions() {
  static const unsigned permissions = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
  }();
  return permissions;
}

int hostPlace(const std::string &from, const std::string &to, int replace, int &error) {
  if (replace) {
    if (rename(from.c_str(), to.c_str()) == 0)
      return 1;
    error = errno;
    return 0;
  }
  // The rename refuses by itself when anything is at `to`; where the file system cannot rename so,
  // a second hard link does the same (it fails when the name is taken), and the temporary name
  // goes. Where neither works, nothing is put in place.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 1;
  error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP)
    return 0;
  if (link(from.c_str(), to.c_str()) != 0) {
    error = errno;
    return 0;
  }
  unlink(from.c_str());
  return 1;
}

int hostRemove(const std::string &path) { return unlink(path.c_str()) == 0; }

std::string hostWorkingFolder() {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE)
      return {};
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
  for (const int signal : {SIGINT, SIGTERM}) {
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
