// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "writing.h"

#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// ---- Folders -----------------------------------------------------------------------------------

// Notes a folder that the run made, for its removal at the end where it stays empty.
void noteMade(RunFiles *files, const std::string &path) {
  if (files == nullptr)
    return;
  const std::lock_guard<std::mutex> lock(files->folders);
  files->madeFolders.push_back(path);
}

// Makes a folder and the folders above it that are missing, noting each one made; 1 when the
// folder is there. Another thread, or another run, may make the same folder at the same time.
int makeFolders(const std::string &path, RunFiles *files, int &error, int depth = 0) {
  if (hostMakeFolder(path, error)) {
    noteMade(files, path);
    return 1;
  }
  if (error == EEXIST) {
    const PathStatus there = hostPathStatus(path);
    if (there.directory)
      return 1;
    error = there.exists ? ENOTDIR : ENOENT; // a file, or a link that leads nowhere
    return 0;
  }
  const std::string above = pathFolder(path);
  if (error != ENOENT || above == path || depth > 4096 || !makeFolders(above, files, error, depth + 1))
    return 0;
  if (hostMakeFolder(path, error)) {
    noteMade(files, path);
    return 1;
  }
  return error == EEXIST && hostPathStatus(path).directory ? 1 : 0; // another made it meanwhile
}

// Opens the output's folder (kept from the output before when it is the same), making it first
// where `make` asks for it; 0 with the reason in `error`.
int openFolder(Output &out, bool make) {
  const std::string folder = pathFolder(out.path);
  if (!out.folder.path.empty() && out.folder.path == folder) // open: on Windows it has no descriptor
    return 1;
  hostCloseFolder(out.folder);
  int error = 0;
  if (!hostOpenFolder(folder, out.folder, error)) {
    if (!make || error != ENOENT || !makeFolders(folder, out.files, error) ||
        !hostOpenFolder(folder, out.folder, error)) {
      out.error = error;
      return 0;
    }
  }
  out.longest = hostLongestName(folder);
  return 1;
}

// ---- Temporary files ---------------------------------------------------------------------------

// Gives the new file `fd` the old file's owner and group where the process may, then its
// permission bits; a set-id bit stays only where the owner or the group it names is the old one's
// (as install -p and rsync do: a set-id bit never passes to another owner).
int takeOwnerAndMode(int fd, const PathStatus &old) {
  PathStatus made = hostDescriptorStatus(fd);
  if (!made.exists)
    return 0;
  // Either change may be refused; the file's status after them says what it got.
  if ((made.owner != old.owner || made.group != old.group) && !hostChangeOwner(fd, old.owner, old.group) &&
      made.group != old.group)
    hostChangeOwner(fd, made.owner, old.group); // a group of the user's own, at least
  made = hostDescriptorStatus(fd);
  if (!made.exists)
    return 0;
  unsigned mode = old.permissions;
  if (made.owner != old.owner)
    mode &= ~04000u;
  if (made.group != old.group)
    mode &= ~02000u;
  return made.permissions == mode || hostChangeMode(fd, mode);
}

// Creates the temporary file in the output's folder and puts the sink on it; it takes the
// permission bits, owner and group of `old`, the file it replaces, or a new file's when that is
// nullptr. 0, with the reason in `error`, when it cannot be created.
int createTemporary(Output &out, const PathStatus *old) {
  const unsigned permissions = old != nullptr ? old->permissions & 0777 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = pathTemporaryName(out.name, out.longest, hostUniqueSeed());
    int error = 0;
    const int fd = hostCreateAt(out.folder, name, permissions, error);
    if (fd < 0 && error == EEXIST)
      continue;
    if (fd < 0) {
      out.error = error;
      return 0;
    }
    // The file mode creation mask takes bits from a new file's; an old script's come back.
    if (old != nullptr && !takeOwnerAndMode(fd, *old)) {
      out.error = hostLastError();
      hostClose(fd);
      hostRemoveAt(out.folder, name);
      return 0;
    }
    out.temporary = std::move(name); // allocates nothing: the file is never left without its name
    out.sink.fd = fd;
    return 1;
  }
  out.error = EEXIST;
  return 0;
}

// ---- Comparing with the file there -------------------------------------------------------------

// A checksum of the old file's equal part (64-bit FNV-1a), so that the part copied into the new
// file is known to be the part that was compared.
constexpr std::uint64_t sumStart = 0xcbf29ce484222325ull;
std::uint64_t sumOf(std::uint64_t sum, const unsigned char *bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    sum = (sum ^ bytes[i]) * 0x100000001b3ull;
  return sum;
}

// Reads `size` bytes of a file, fewer only at its end; -1 on an error.
long readWhole(int fd, unsigned char *buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const long count = hostRead(fd, buffer + got, size - got);
    if (count < 0)
      return -1;
    if (count == 0)
      break;
    got += static_cast<std::size_t>(count);
  }
  return static_cast<long>(got);
}

// 1 when the old file's next bytes are those that `bytes` is written as; the equal part grows.
int matches(Output &out, std::string_view bytes) {
  char *form = out.room.get();
  auto *old = reinterpret_cast<unsigned char *>(out.room.get() + hostFormRoom);
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, hostFormPiece);
    const std::string_view written = hostWrittenForm(piece, form);
    if (readWhole(out.compared, old, written.size()) != static_cast<long>(written.size()) ||
        std::memcmp(old, written.data(), written.size()) != 0)
      return 0;
    if (out.verdict.fate == Fate::COMPARE_REPLACE)
      out.equalSum = sumOf(out.equalSum, old, written.size());
    out.equal += written.size();
    bytes.remove_prefix(piece.size());
  }
  return 1;
}

void closeOld(Output &out) {
  if (out.compared >= 0)
    hostClose(out.compared);
  out.compared = -1;
}

// Copies the old file's equal part into the temporary file as it is; 0, with the reason in
// `error`, when it cannot be read again as it was compared.
int copyEqualPart(Output &out) {
  if (out.equal == 0)
    return 1;
  auto *buffer = reinterpret_cast<unsigned char *>(out.room.get());
  if (!hostRewind(out.compared)) {
    out.error = hostLastError();
    return 0;
  }
  std::uint64_t sum = sumStart;
  for (std::uint64_t left = out.equal; left > 0;) {
    const std::size_t size = left < 2 * hostFormRoom ? static_cast<std::size_t>(left) : 2 * hostFormRoom;
    const long got = readWhole(out.compared, buffer, size);
    if (got != static_cast<long>(size)) {
      out.error = got < 0 ? hostLastError() : hostChangedMeanwhile;
      return 0;
    }
    sum = sumOf(sum, buffer, size);
    if (!hostWriteRaw(out.sink.fd, reinterpret_cast<const char *>(buffer), size)) {
      out.error = hostLastError();
      return 0;
    }
    left -= size;
  }
  if (sum != out.equalSum) {
    out.error = hostChangedMeanwhile;
    return 0;
  }
  return 1;
}

// The two files differ from the start of the block being compared on. Where the new file is to be
// written (a run that may replace the old one), it is made, with the equal part first; else its
// bytes go nowhere from now on, the translation going on to its end, which says whether it stops.
// 0 when the temporary file cannot be made, with the reason in `error`.
int startDiffering(Output &out) {
  if (out.verdict.fate != Fate::COMPARE_REPLACE || out.dry) {
    closeOld(out);
    out.discarding = 1;
    return 1;
  }
  const int made = createTemporary(out, out.verdict.old.regular ? &out.verdict.old : nullptr) && copyEqualPart(out);
  closeOld(out);
  out.sink.take = nullptr; // from now on the blocks go to the temporary file
  return made;
}

// The sink's function while a file is compared, or while its bytes go nowhere.
int takeBlock(void *user, const char *bytes, std::size_t size) {
  Output &out = *static_cast<Output *>(user);
  if (out.discarding)
    return 1;
  const std::uint64_t equal = out.equal;
  const std::uint64_t equalSum = out.equalSum;
  if (matches(out, {bytes, size}))
    return 1;
  // The block is written whole after the equal part before it.
  out.equal = equal;
  out.equalSum = equalSum;
  if (!startDiffering(out)) {
    errno = out.error > 0 ? out.error : EIO;
    return 0;
  }
  return out.discarding || hostWriteAll(out.sink.fd, bytes, size);
}

void takeInto(Output &out, int (*take)(void *, const char *, std::size_t)) {
  out.sink.take = take;
  out.sink.user = &out;
}

int discardBlock(void *, const char *, std::size_t) { return 1; }

// 1 when the old file was not changed while it was compared: its size, times and identity as they
// were, and still the file at the name.
bool unchangedMeanwhile(const Output &out) {
  const PathStatus now = hostDescriptorStatus(out.compared);
  const PathStatus there = hostStatusAt(out.folder, out.name, 0);
  return now.exists && now.size == out.before.size && now.modified == out.before.modified &&
         now.changed == out.before.changed && pathSameFile(there.identity, out.before.identity);
}

// 1 when two open files hold the same bytes.
bool sameBytes(int a, int b, char *room) {
  if (!hostRewind(a) || !hostRewind(b))
    return false;
  auto *first = reinterpret_cast<unsigned char *>(room);
  auto *second = first + hostFormRoom;
  for (;;) {
    const long got = readWhole(a, first, hostFormRoom);
    const long other = readWhole(b, second, hostFormRoom);
    if (got < 0 || got != other || std::memcmp(first, second, static_cast<std::size_t>(got)) != 0)
      return false;
    if (got == 0)
      return true;
  }
}

// ---- What the run's maps have put in place --------------------------------------------------------

// The shard of the run's claims that holds a file.
RunFiles::Claims &shardOf(RunFiles &files, const FileIdentity &identity) {
  return files.shards[IdentityHash()(identity) % files.shards.size()];
}

// 1 when another map of the run has put or left the file in place (its number then in `otherMap`).
bool takenByOther(Output &out, const FileIdentity &identity) {
  if (out.files == nullptr || !identity.known)
    return false;
  RunFiles::Claims &shard = shardOf(*out.files, identity);
  const std::lock_guard<std::mutex> lock(shard.mutex);
  const auto found = shard.claimed.find(identity);
  if (found == shard.claimed.end() || found->second == out.map)
    return false;
  out.otherMap = found->second;
  return true;
}

// Takes the file for the output's map, unless another map has it (its number then in `otherMap`).
bool claim(Output &out, const FileIdentity &identity) {
  if (out.files == nullptr || !identity.known)
    return true;
  RunFiles::Claims &shard = shardOf(*out.files, identity);
  const std::lock_guard<std::mutex> lock(shard.mutex);
  const auto [at, taken] = shard.claimed.emplace(identity, out.map);
  if (taken || at->second == out.map)
    return true;
  out.otherMap = at->second;
  return false;
}

// Lets go of a file the output's map claimed.
void unclaim(Output &out, const FileIdentity &identity) {
  if (out.files == nullptr || !identity.known)
    return;
  RunFiles::Claims &shard = shardOf(*out.files, identity);
  const std::lock_guard<std::mutex> lock(shard.mutex);
  const auto found = shard.claimed.find(identity);
  if (found != shard.claimed.end() && found->second == out.map)
    shard.claimed.erase(found);
}

Result finish(Output &out, Result result, Refusal refusal = Refusal::NONE, int error = 0) {
  out.result = result;
  out.refusal = refusal;
  out.error = error;
  return result;
}

Result collided(Output &out) { return finish(out, Result::REFUSED, Refusal::COLLISION); }

// Closes the temporary file; 0 with the reason in `error` when what it holds may not be whole.
int closeTemporary(Output &out) {
  const int fd = out.sink.fd;
  out.sink.fd = -1;
  if (!hostClose(fd)) {
    out.error = hostLastError();
    return 0;
  }
  return 1;
}

// Puts the closed temporary file into place: over what is there with `replace`, else only where
// nothing is. A file there that another map of this run put or left in place is never replaced nor
// taken for this one's; one that another run put there first with the same bytes is this map's,
// unchanged.
Result place(Output &out, bool replace, bool stopped) {
  const FileIdentity made = hostStatusAt(out.folder, out.temporary, 0).identity;
  int error = 0;
  bool placed = false;
  if (replace) { // what is there is looked at and replaced while no other map of the run replaces one
    std::unique_lock<std::mutex> held;
    if (out.files != nullptr)
      held = std::unique_lock<std::mutex>(out.files->replacing);
    if (takenByOther(out, hostStatusAt(out.folder, out.name, 0).identity))
      return collided(out);
    placed = hostRenameAt(out.folder, out.temporary, out.name, 1, error);
    if (placed)
      claim(out, made);
  } else {
    // The rename itself refuses where anything is: the file is the map's before it is in place, so
    // that a map of the run that then finds the name taken knows whose file it is.
    claim(out, made);
    placed = hostRenameAt(out.folder, out.temporary, out.name, 0, error);
    if (!placed)
      unclaim(out, made);
  }
  if (placed) {
    out.temporary.clear();
    return finish(out, replace && out.verdict.fate != Fate::MAKE ? Result::REPLACED : Result::NEW);
  }
  if (error != EEXIST || replace)
    return finish(out, Result::NOT_WRITTEN, Refusal::NONE, error);
  // Something got to the name first: kept, unless it holds this map's bytes.
  const PathStatus there = hostStatusAt(out.folder, out.name, 0);
  if (takenByOther(out, there.identity))
    return collided(out);
  int openError = 0;
  const int theirs = there.regular ? hostOpenExistingAt(out.folder, out.name, openError) : -1;
  const int mine = theirs >= 0 ? hostOpenExistingAt(out.folder, out.temporary, openError) : -1;
  if (out.room == nullptr)
    out.room.reset(new char[2 * hostFormRoom]);
  const bool equal = mine >= 0 && sameBytes(theirs, mine, out.room.get()) &&
                     pathSameFile(hostDescriptorStatus(theirs).identity, there.identity);
  if (theirs >= 0)
    hostClose(theirs);
  if (mine >= 0)
    hostClose(mine);
  if (equal)
    return claim(out, there.identity) ? finish(out, Result::UNCHANGED) : collided(out);
  if (stopped)
    return finish(out, Result::KEPT);
  return finish(out, Result::REFUSED, there.link ? Refusal::LINK : Refusal::EXISTS);
}

// The end of an output compared with the file there.
Result finishCompared(Output &out, int written, bool stopped) {
  if (out.compared >= 0 && written) { // equal so far: equal only if the old file ends here too
    unsigned char extra = 0;
    if (readWhole(out.compared, &extra, 1) == 0) {
      const bool steady = unchangedMeanwhile(out);
      closeOld(out);
      if (!steady)
        return finish(out, Result::NOT_WRITTEN, Refusal::NONE, hostChangedMeanwhile);
      return claim(out, out.before.identity) ? finish(out, Result::UNCHANGED) : collided(out);
    }
    if (!startDiffering(out))
      written = 0;
  }
  closeOld(out);
  if (takenByOther(out, out.before.identity)) // a file another map of this run has is not this one's
    return collided(out);
  if (!written)
    return finish(out, Result::NOT_WRITTEN, Refusal::NONE, out.error != 0 ? out.error : out.sink.error);
  if (stopped) // a stopped translation never replaces a whole script
    return finish(out, Result::KEPT);
  switch (out.verdict.fate) {
  case Fate::COMPARE_REFUSE:
    return finish(out, Result::REFUSED, out.verdict.refusal);
  case Fate::COMPARE_FAIL:
    return finish(out, Result::NOT_WRITTEN, Refusal::NONE, out.verdict.error);
  default:
    break;
  }
  if (out.dry)
    return finish(out, Result::REPLACED);
  if (!closeTemporary(out))
    return finish(out, Result::NOT_WRITTEN, Refusal::NONE, out.error);
  return place(out, true, stopped);
}

// Opens the old file for the comparison; a file that cannot be opened (gone, or no regular file
// any more) differs from the start. 0 when the comparison cannot even begin, with the reason.
int startComparing(Output &out) {
  if (out.room == nullptr)
    out.room.reset(new char[2 * hostFormRoom]);
  out.equal = 0;
  out.equalSum = sumStart;
  takeInto(out, takeBlock);
  if (!openFolder(out, false))
    return 0;
  int error = 0;
  out.compared = hostOpenExistingAt(out.folder, out.name, error);
  if (out.compared < 0)
    return startDiffering(out);
  out.before = hostDescriptorStatus(out.compared);
  return 1;
}

} // namespace

Output::~Output() {
  outputAbandon(*this);
  hostCloseFolder(folder);
}

int outputStart(Output &out, const std::string &path, const Verdict &verdict, OutputUse use, int dry) {
  outputAbandon(out);
  sinkStart(out.sink, -1);
  out.sink.failed = 0;
  out.sink.error = 0;
  out.path = path;
  out.name = std::string(pathLast(path));
  out.verdict = verdict;
  out.use = use;
  out.dry = dry;
  out.result = Result::NEW;
  out.refusal = Refusal::NONE;
  out.error = 0;
  int error = 0;
  switch (verdict.fate) {
  case Fate::MAKE:
  case Fate::REPLACE:
    if (dry) {
      takeInto(out, discardBlock);
      out.discarding = 1;
      return 1;
    }
    if (openFolder(out, true) &&
        createTemporary(out, verdict.fate == Fate::REPLACE && verdict.old.regular ? &verdict.old : nullptr))
      return 1;
    break;
  case Fate::COMPARE_REPLACE:
  case Fate::COMPARE_REFUSE:
  case Fate::COMPARE_FAIL:
    if (startComparing(out))
      return 1;
    break;
  case Fate::IN_PLACE:
    out.sink.fd = use == OutputUse::SINGLE ? hostOpenWrite(path) : hostOpenInPlace(path, error);
    if (out.sink.fd >= 0)
      return 1;
    out.error = use == OutputUse::SINGLE ? hostLastError() : error;
    break;
  case Fate::STREAM:
    out.sink.fd = verdict.stream;
    return 1;
  case Fate::ASK:
  case Fate::REFUSE:
  case Fate::FAIL:
    out.error = verdict.error != 0 ? verdict.error : EINVAL;
    break;
  }
  out.result = Result::NOT_WRITTEN;
  out.sink.failed = 1; // takes nothing
  return 0;
}

Result outputFinish(Output &out, int whole, int stopped) {
  if (!whole) {
    outputAbandon(out);
    return finish(out, Result::NOT_WRITTEN, Refusal::NONE, EINTR);
  }
  int written = sinkFlush(out.sink);
  const int sinkError = out.sink.error;
  Result result = Result::NEW;
  switch (out.verdict.fate) {
  case Fate::COMPARE_REPLACE:
  case Fate::COMPARE_REFUSE:
  case Fate::COMPARE_FAIL:
    result = finishCompared(out, written, stopped != 0);
    break;
  case Fate::MAKE:
  case Fate::REPLACE:
    if (out.dry) {
      result = finish(out, out.verdict.fate == Fate::MAKE ? Result::NEW : stopped ? Result::KEPT : Result::REPLACED);
    } else if (!written) {
      result = finish(out, Result::NOT_WRITTEN, Refusal::NONE, sinkError);
    } else if (!closeTemporary(out)) {
      result = finish(out, Result::NOT_WRITTEN, Refusal::NONE, out.error);
    } else if (out.verdict.fate == Fate::REPLACE && stopped && out.use == OutputUse::SCRIPT) {
      result = finish(out, Result::KEPT); // a link there is kept, as a file would be
    } else {
      // A report replaces what got to its name meanwhile; a new script never does.
      result = place(out, out.use == OutputUse::REPORT || out.verdict.fate == Fate::REPLACE, stopped != 0);
    }
    break;
  case Fate::IN_PLACE: {
    const int closed = out.sink.fd < 0 || hostClose(out.sink.fd);
    int error = sinkError;
    if (written && !closed) {
      written = 0;
      error = hostLastError();
    }
    out.sink.fd = -1;
    result = written ? finish(out, Result::NEW) : finish(out, Result::NOT_WRITTEN, Refusal::NONE, error);
    break;
  }
  case Fate::STREAM:
    result = written ? finish(out, Result::NEW) : finish(out, Result::NOT_WRITTEN, Refusal::NONE, sinkError);
    break;
  case Fate::ASK:
  case Fate::REFUSE:
  case Fate::FAIL:
    result = out.result;
    break;
  }
  outputAbandon(out);
  if (result == Result::NOT_WRITTEN && out.error == 0)
    out.error = EIO; // never a failure without its reason
  return result;
}

void outputAbandon(Output &out) {
  closeOld(out);
  if (out.sink.fd >= 0 && out.verdict.fate != Fate::STREAM)
    hostClose(out.sink.fd);
  out.sink.fd = -1;
  if (!out.temporary.empty()) {
    hostRemoveAt(out.folder, out.temporary);
    out.temporary.clear();
  }
  out.sink.used = 0;
  out.sink.take = nullptr;
  out.discarding = 0;
}

void outputRemoveEmptyFolders(RunFiles &files) {
  for (auto folder = files.madeFolders.rbegin(); folder != files.madeFolders.rend(); ++folder)
    hostRemoveFolder(*folder);
}
