// What the command asks of the host system: the status and the identity of a path or an open file,
// the system's words for an error, opening, reading, writing in the host's text mode, closing, and
// the standard streams; for the batch form also the folders (listing, making), sources read without
// waiting past an interruption, files written in place or under a temporary name and put into
// place, the terminal, and interruptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Where a file lies: two paths with the same known identity name the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  int known = 0; ///< 0 when the path names no file that can be queried
};

/// What the file status query tells of a path.
struct PathStatus {
  int exists = 0;           ///< the query succeeded
  int ownerWritable = 0;    ///< the mode has the owner's write permission
  int directory = 0;        ///< the mode has the directory bit
  int regular = 0;          ///< a regular file
  int link = 0;             ///< a symbolic link (only when links are not followed)
  int special = 0;          ///< a device, a named pipe or a socket
  unsigned permissions = 0; ///< the permission bits of the mode, set-id bits included
  std::uint64_t owner = 0;  ///< the owner's and the group's numbers
  std::uint64_t group = 0;
  FileIdentity identity; ///< the file's identity
  int missing = 0;       ///< the query failed because nothing is there (not for want of access)
  int error = 0;         ///< why the query failed: the system's error number
};

/// Queries the status of a path, following symbolic links.
PathStatus hostPathStatus(const std::string &path);

/// Queries the status of a path itself: a symbolic link is not followed.
PathStatus hostLinkStatus(const std::string &path);

/// The identity of the file open on a descriptor.
FileIdentity hostDescriptorIdentity(int fd);

/// The system's error number of the call that failed last on this thread.
int hostLastError();

/// The system's words for an error number ("No space left on device").
std::string hostErrorText(int error);

/// Opens a file for reading in binary; -1 when it cannot be opened or is a directory (hostLastError
/// tells why).
int hostOpenRead(const std::string &path);

/// Opens a file for writing, emptying or creating it; -1 on failure (hostLastError tells why).
int hostOpenWrite(const std::string &path);

/// Reads up to `size` bytes; the count read, 0 at the end of the file, -1 on an error.
long hostRead(int fd, unsigned char *buffer, std::size_t size);

/// Writes all bytes, in the host's text mode; 1 on success, 0 on failure (hostLastError tells why).
/// A descriptor that takes no bytes for now is waited on, until an interruption is caught.
int hostWriteAll(int fd, const char *bytes, std::size_t size);

/// Closes a descriptor; 1 on success, 0 on failure.
int hostClose(int fd);

/// Makes sure descriptors 0, 1 and 2 are taken, so that no file opened later lands on them;
/// a closed standard stream is replaced by one on which every write fails.
void hostGuardStandardStreams();

// ---- Folders and files of the batch form ----------------------------------------------------

/// 1 for a character after which a part of a path begins: '/'; on Windows '\\', '/' and the colon
/// of a drive.
int hostIsSeparator(char c);

/// The separator that joins the parts of a path the command makes: '/'; '\\' on Windows.
extern const char hostSeparator;

/// A path as the file system compares names: the same for two spellings of one name (on Windows,
/// whatever the case of its ASCII letters and whichever slash), with hostSeparator between parts.
std::string hostPathKey(const std::string &path);

/// What an entry of a folder is.
enum class EntryKind {
  FOLDER,         ///< a folder, to be searched
  LINK_TO_FOLDER, ///< a symbolic link (or other redirection) to a folder: not followed
  SPECIAL,        ///< a device, a named pipe or a socket, or a link to one: never opened
  OTHER           ///< anything else: a file, a link to one, a link to nothing
};

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::OTHER;
};

/// Lists a folder's entries but "." and "..", in no particular order; 0 when it cannot be read
/// through, with the system's error number in `error`. Throws std::bad_alloc when memory runs out.
int hostListFolder(const std::string &path, std::vector<FolderEntry> &entries, int &error);

/// The identity of the file that `path` names, following symbolic links.
FileIdentity hostFileIdentity(const std::string &path);

/// The error numbers that stand for reasons the system has no number for: "not a regular file",
/// and an old script that changed while it was read.
inline constexpr int hostNotRegular = -1;
inline constexpr int hostChangedMeanwhile = -2;

/// Opens a source of the batch form for reading in binary, without waiting; -1 when it cannot be
/// opened, is a directory, or (with `regularOnly`) is no regular file, with the reason in `error`.
/// A source that is no regular file is read with hostReadSource.
int hostOpenSource(const std::string &path, int regularOnly, int &error);

/// 1 when the descriptor is open on a regular file, with its size in `size`.
int hostRegularSize(int fd, std::uint64_t &size);

/// Reads up to `size` bytes of a source opened by hostOpenSource that is no regular file (a
/// regular one is read with hostRead), waiting for them while no interruption is caught; the count
/// read, 0 at the end, -1 on an error or an interruption.
long hostReadSource(int fd, unsigned char *buffer, std::size_t size);

/// Opens a device, a named pipe or a socket for writing in place, without waiting for a reader;
/// -1 with the reason in `error`.
int hostOpenInPlace(const std::string &path, int &error);

/// The path that a chain of symbolic links at `path` ends in (the path itself when it is none):
/// where a file written through the links goes.
std::string hostFollowLinks(const std::string &path);

/// Opens the file at `path` to read it, never through a symbolic link and without waiting; -1 when
/// it cannot be opened or is no regular file (hostNotRegular), with the reason in `error`.
int hostOpenExisting(const std::string &path, int &error);

/// How many bytes hostWrittenForm may be handed at once, and the room it needs for them.
inline constexpr std::size_t hostFormPiece = std::size_t{16} * 1024;
inline constexpr std::size_t hostFormRoom = 2 * hostFormPiece;

/// The bytes that hostWriteAll writes for `bytes` (at most hostFormPiece of them): `bytes` itself,
/// or on Windows their text-mode form, made in `room` (hostFormRoom bytes).
std::string_view hostWrittenForm(std::string_view bytes, char *room);

/// Writes all bytes as they are, without the host's text mode; 1 on success, 0 on failure
/// (hostLastError tells why).
int hostWriteRaw(int fd, const char *bytes, std::size_t size);

/// Moves a descriptor's offset back to the start of its file; 1 on success.
int hostRewind(int fd);

/// 1 when a file could be made at `path` as far as can be known without making it: the nearest
/// folder above it that exists is a folder the process may write to; else 0 with the reason in
/// `error` (a full disk, a race with another run, a folder that cannot be made are not foreseen).
int hostCouldCreate(const std::string &path, int &error);

/// Makes a folder and the folders above it that are missing; 1 when the folder is there, else 0
/// with the reason in `error`.
int hostMakeFolders(const std::string &path, int &error);

/// The longest name of a file that the folder takes (255 on most file systems).
std::size_t hostLongestName(const std::string &folder);

/// Creates a new file for writing beside `path`, named `.NAME.qav2tuz-partial-XXXXXX` after its
/// last part (NAME shortened, at a character's beginning, where the whole would pass `longest`,
/// the longest name that its folder takes), and puts its name into `temporary`. It takes the permission bits of `old`,
/// the file it replaces, and its owner and group as far as the process may change them; a set-user-ID or set-group-ID
/// bit stays only where the owner or the group is the old one's. Without `old`, the bits of a new
/// file. -1 on failure, with the reason in `error`.
int hostCreateTemporary(const std::string &path, std::size_t longest, const PathStatus *old, std::string &temporary,
                        int &error);

/// The permission bits of a file created by the command: 0666 less the process's mask.
unsigned hostNewFilePermissions();

/// Puts the file `from` in place at `to`. Without `replace` nothing at `to` is ever replaced: the
/// call fails with EEXIST when something is there, however late it came. With `replace` a file or
/// a symbolic link at `to` is replaced. 1 on success, else 0 with the reason in `error`.
int hostPlace(const std::string &from, const std::string &to, int replace, int &error);

/// Removes a file; 1 on success.
int hostRemove(const std::string &path);

/// The absolute path of the working folder; empty when it cannot be had.
std::string hostWorkingFolder();

// ---- The terminal and interruptions ---------------------------------------------------------

/// 1 when the descriptor is a terminal (a console window on Windows).
int hostIsTerminal(int fd);

/// The width in columns of the terminal on the descriptor; 0 when it is not known.
std::size_t hostTerminalWidth(int fd);

/// From now on, an interruption (SIGINT or SIGTERM; Ctrl+C, Ctrl+Break or closing the console on
/// Windows) does not end the process but is remembered, for hostInterrupted to tell. A closed pipe
/// on standard output makes writes fail instead of ending the process.
void hostCatchInterrupts();

/// 1 once an interruption has been caught.
int hostInterrupted();
