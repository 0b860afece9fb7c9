// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What the command asks of the host system, call by call: the status and the identity of a path or
// an open file, the system's words for an error, opening, reading, writing in the host's text mode,
// closing, and the standard streams; for the batch form also the folders (listing, opening, making,
// removing), files made, opened, renamed and removed inside an open folder, sources read without
// waiting past an interruption, temporary files of the system's, the terminal, and interruptions.
// Nothing here decides what a path means or whether a file may be written: cli/paths.cpp and
// cli/outputs.cpp do.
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

/// What the file status query tells of a path or an open file.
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
  FileIdentity identity;     ///< the file's identity
  std::uint64_t links = 0;   ///< how many names the file has
  std::uint64_t size = 0;    ///< its size in bytes
  std::int64_t modified = 0; ///< when its bytes last changed, in nanoseconds
  std::int64_t changed = 0;  ///< when its bytes or its status last changed, in nanoseconds
  int missing = 0;           ///< the query failed because nothing is there (not for want of access)
  int error = 0;             ///< why the query failed: the system's error number
};

/// Queries the status of a path, following symbolic links.
PathStatus hostPathStatus(const std::string &path);

/// Queries the status of a path itself: a symbolic link is not followed.
PathStatus hostLinkStatus(const std::string &path);

/// Queries the status of the file open on a descriptor.
PathStatus hostDescriptorStatus(int fd);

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

/// 1 when `path` is a symbolic link, with what it holds in `target`.
int hostReadLink(const std::string &path, std::string &target);

/// 0 when the process may make and remove files in the folder `path`, else the system's reason
/// (a read-only file system, no permission).
int hostWriteDenied(const std::string &path);

/// The longest name of a file that the folder takes (255 on most file systems).
std::size_t hostLongestName(const std::string &folder);

/// Makes one folder; 1 when it was made, else 0 with the reason in `error` (EEXIST when something
/// is there already).
int hostMakeFolder(const std::string &path, int &error);

/// Removes a folder when it is empty; 1 when it was removed.
int hostRemoveFolder(const std::string &path);

/// A folder held open, in which files are made, opened, renamed and removed by their names alone,
/// so that no path longer than the folder's own is handed to the system.
struct HostFolder {
  int fd = -1;      ///< the folder's descriptor (POSIX)
  std::string path; ///< the folder's path, as it was opened
};

/// Opens the folder `path`; 1 on success, else 0 with the reason in `error`.
int hostOpenFolder(const std::string &path, HostFolder &folder, int &error);

/// Closes a folder that is open; nothing for one that is not.
void hostCloseFolder(HostFolder &folder);

/// Queries the status of `name` in the folder, a symbolic link not followed (or, with `follow`,
/// followed).
PathStatus hostStatusAt(const HostFolder &folder, const std::string &name, int follow);

/// Creates the new file `name` in the folder for writing, with `permissions` (less the process's
/// mask); -1 with the reason in `error`, EEXIST when the name is taken.
int hostCreateAt(const HostFolder &folder, const std::string &name, unsigned permissions, int &error);

/// Opens the file `name` in the folder to read it, never through a symbolic link and without
/// waiting; -1 when it cannot be opened or is no regular file (hostNotRegular), with the reason in
/// `error`.
int hostOpenExistingAt(const HostFolder &folder, const std::string &name, int &error);

/// Renames `from` to `to` in the folder. Without `replace` nothing at `to` is ever replaced: the
/// call fails with EEXIST when something is there, however late it came. With `replace` a file or
/// a symbolic link at `to` is replaced. 1 on success, else 0 with the reason in `error`.
int hostRenameAt(const HostFolder &folder, const std::string &from, const std::string &to, int replace, int &error);

/// Removes the file `name` from the folder; 1 on success.
int hostRemoveAt(const HostFolder &folder, const std::string &name);

/// Gives the open file the owner and the group (either change may be refused: the file's status
/// tells what it got); then `hostChangeMode` gives it permission bits. 1 on success.
int hostChangeOwner(int fd, std::uint64_t owner, std::uint64_t group);
int hostChangeMode(int fd, unsigned permissions);

/// The permission bits of a file created by the command: 0666 less the process's mask.
unsigned hostNewFilePermissions();

/// A number that differs from one call to the next, and between processes: the seed of a
/// temporary file's name.
std::uint64_t hostUniqueSeed();

/// Opens a new temporary file of the system's, in TMPDIR (or the system's folder for them), that no
/// name leads to and that goes when it is closed; -1 with the reason in `error`.
int hostOpenScratch(int &error);

/// Writes all bytes at `offset` of a file, or reads all `size` bytes there; 1 on success.
int hostWriteAt(int fd, std::uint64_t offset, const void *bytes, std::size_t size);
int hostReadAt(int fd, std::uint64_t offset, void *buffer, std::size_t size);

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

/// The absolute path of the working folder; empty when it cannot be had, with the reason in
/// `error`.
std::string hostWorkingFolder(int &error);

// ---- The terminal and interruptions ---------------------------------------------------------

/// 1 when the descriptor is a terminal (a console window on Windows).
int hostIsTerminal(int fd);

/// The width in columns of the terminal on the descriptor; 0 when it is not known.
std::size_t hostTerminalWidth(int fd);

/// From now on, a signal that ends a run (SIGHUP, SIGINT, SIGQUIT or SIGTERM; Ctrl+C, Ctrl+Break
/// or closing the console on Windows) does not end the process but is remembered, for
/// hostInterrupted to tell; a signal that the process was started ignoring stays ignored. A closed
/// pipe on standard output makes writes fail instead of ending the process.
void hostCatchInterrupts();

/// 1 once an interruption has been caught.
int hostInterrupted();

/// Tells the host that the run has ended what it had to do after an interruption, so that a host
/// that holds the system's notice of one (closing the console) may let the process go.
void hostInterruptHandled();
