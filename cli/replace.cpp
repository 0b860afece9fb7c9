#include "replace.h"

#include "host.h"

namespace {

// The folder that a path lies in, as written; empty for a name without one.
std::string folderOf(const std::string &path) {
  std::size_t end = path.size();
  while (end > 0 && !hostIsSeparator(path[end - 1]))
    --end;
  return path.substr(0, end);
}

} // namespace

Replacement::~Replacement() { replacementAbandon(*this); }

int replacementOpen(Replacement &file, const std::string &path, const PathStatus *old) {
  replacementAbandon(file);
  sinkStart(file.sink, -1);
  file.sink.used = 0;
  file.sink.failed = 1; // takes nothing until the file is there
  file.path = path;
  const std::string folder = folderOf(path);
  if (folder != file.folder || file.longest == 0) {
    if (!hostMakeFolders(folder, file.error))
      return 0;
    file.folder = folder;
    file.longest = hostLongestName(folder);
  }
  const int fd = hostCreateTemporary(path, file.longest, old, file.temporary, file.error);
  if (fd < 0) {
    file.temporary.clear();
    return 0;
  }
  file.sink.fd = fd;
  file.sink.failed = 0;
  return 1;
}

int replacementClose(Replacement &file) {
  if (file.sink.fd < 0)
    return 0;
  int written = sinkFlush(file.sink);
  if (!written)
    file.error = file.sink.error;
  if (!hostClose(file.sink.fd) && written) {
    file.error = hostLastError();
    written = 0;
  }
  file.sink.fd = -1;
  return written;
}

int replacementCommit(Replacement &file, int replace) {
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
  if (file.sink.fd >= 0) {
    hostClose(file.sink.fd);
    file.sink.fd = -1;
  }
  if (!file.temporary.empty()) {
    hostRemove(file.temporary);
    file.temporary.clear();
  }
  file.sink.used = 0;
}
