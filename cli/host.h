// What the command asks of the host system: the status of a path, whether a path is the open
// source, opening, reading, writing in the host's text mode, closing, and the standard streams;
// for the batch form also the folders (listing, making), the identity of a file, files written
// under a temporary name and renamed into place, the terminal, and interruptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// What the file status query tells of a path.
struct PathStatus {
  int exists = 0;           ///< the query succeeded
  int ownerWritable = 0;    ///< the mode has the owner's write permission
  int directory = 0;        ///< the mode has the directory bit
  unsigned permissions = 0; ///< the permission bits of the mode
  int missing = 0;          ///< the query failed because nothing is there (not for want of access)
};

/// Queries the status of a path, following symbolic links.
PathStatus hostPathStatus(const std::string &path);

/// Answers 1 when `path` names the same file as the open descriptor `fd`.
int hostSameFile(int fd, const std::string &path);

/// Opens a file for reading in binary; -1 when it cannot be opened or is a directory.
int hostOpenRead(const std::string &path);

/// Opens a file for writing, emptying or creating it; -1 on failure.
int hostOpenWrite(const std::string &path);

/// Reads up to `size` bytes; the count read, 0 at the end of the file, -1 on an error.
long hostRead(int fd, unsigned char *buffer, std::size_t size);

/// Writes all bytes, in the host's text mode; 1 on success, 0 on failure.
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
  OTHER           ///< anything else: a file, a link to one, a link to nothing
};

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::OTHER;
};

/// Lists a folder's entries but "." and "..", in no particular order; 0 when it cannot be read.
/// Throws std::bad_alloc when memory runs out.
int hostListFolder(const std::string &path, std::vector<FolderEntry> &entries);

/// Where a file lies: two paths with the same known identity name the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  int known = 0; ///< 0 when the path names no file that can be queried
};

/// The identity of the file that `path` names, following symbolic links.
FileIdentity hostFileIdentity(const std::string &path);

/// Opens a source of the batch form for reading in binary, without waiting for a writer when it is
/// a named pipe; -1 when it cannot be opened or is a directory.
int hostOpenSource(const std::string &path);

/// Makes a folder and the folders above it that are missing; 1 when the folder is there.
int hostMakeFolders(const std::string &path);

/// Creates a new file for writing beside `path`, named `.NAME.qav2tuz-partial-XXXXXX` after its
/// last part, with the permission bits `permissions`; its name goes into `temporary`. -1 on
/// failure.
int hostCreateTemporary(const std::string &path, unsigned permissions, std::string &temporary);

/// The permission bits of a file created by the command: 0666 less the process's mask.
unsigned hostNewFilePermissions();

/// Renames `from` to `to`, replacing a file there; 1 on success.
int hostRename(const std::string &from, const std::string &to);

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
