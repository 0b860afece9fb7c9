#include "host.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

PathStatus hostPathStatus(const std::string &path) {
  PathStatus result;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    result.missing = errno == ENOENT || errno == ENOTDIR;
    return result;
  }
  result.exists = 1;
  result.ownerWritable = (info.st_mode & S_IWUSR) != 0;
  result.directory = S_ISDIR(info.st_mode);
  result.permissions = static_cast<unsigned>(info.st_mode & 07777);
  return result;
}

int hostSameFile(int fd, const std::string &path) {
  struct stat open {};
  struct stat named {};
  if (fstat(fd, &open) != 0 || stat(path.c_str(), &named) != 0)
    return 0;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

namespace {

// Opens `path` for reading, with `flags` besides, and fills `info`; a directory is not opened.
int openForReading(const std::string &path, int flags, struct stat &info) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0)
    return -1;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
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

const char hostSeparator = '/';

int hostIsSeparator(char c) { return c == '/'; }

std::string hostPathKey(const std::string &path) { return path; }

int hostListFolder(const std::string &path, std::vector<FolderEntry> &entries) {
  DIR *folder = opendir(path.c_str());
  if (folder == nullptr && errno == ENOMEM)
    throw std::bad_alloc();
  if (folder == nullptr)
    return 0;
  struct Closer {
    DIR *folder;
    ~Closer() { closedir(folder); }
  } closer{folder};
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + '/';
  for (;;) {
    errno = 0;
    const dirent *entry = readdir(folder);
    if (entry == nullptr)
      return errno == 0 ? 1 : 0;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    FolderEntry found;
    found.name = name;
    // The kind from the entry itself where the file system gives it, else from lstat; a link is
    // looked through only to tell a folder from the rest.
    unsigned char type = entry->d_type;
    struct stat info {};
    const std::string full = prefix + found.name;
    if (type == DT_UNKNOWN && lstat(full.c_str(), &info) == 0)
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    if (type == DT_DIR)
      found.kind = EntryKind::FOLDER;
    else if (type == DT_LNK && stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      found.kind = EntryKind::LINK_TO_FOLDER;
    entries.push_back(std::move(found));
  }
}

FileIdentity hostFileIdentity(const std::string &path) {
  FileIdentity identity;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.known = 1;
  return identity;
}

int hostOpenSource(const std::string &path) {
  // Opened without waiting, so that a named pipe cannot hold the run; a regular file reads the same
  // either way, anything else is read waiting again.
  struct stat info {};
  const int fd = openForReading(path, O_NONBLOCK, info);
  if (fd >= 0 && !S_ISREG(info.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

int hostMakeFolders(const std::string &path) {
  struct stat info {};
  if (path.empty() || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
    return 1;
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/')
    --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0 && !hostMakeFolders(path.substr(0, slash)))
    return 0;
  // Another thread may make the same folder at the same time.
  return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
             ? 1
             : 0;
}

int hostCreateTemporary(const std::string &path, unsigned permissions, std::string &temporary) {
  // The name's last part counts the files this process made, so that no two of its threads try
  // one name; the process's number and the time keep apart those of other runs.
  static std::atomic<unsigned long long> made{0};
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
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
    temporary = path.substr(0, start) + "." + path.substr(start) + ".qav2tuz-partial-" + suffix;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
    if (fd < 0 && errno == EEXIST)
      continue;
    // The file mode creation mask takes bits from a new file's; an old script's come back.
    if (fd >= 0 && (permissions & ~hostNewFilePermissions()) != 0 &&
        fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
      close(fd);
      unlink(temporary.c_str());
      return -1;
    }
    return fd;
  }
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

int hostRename(const std::string &from, const std::string &to) { return rename(from.c_str(), to.c_str()) == 0; }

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
