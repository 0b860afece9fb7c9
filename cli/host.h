// What the command asks of the host system: the status of a path, whether a path is the open
// source, opening, reading, writing in the host's text mode, closing, and the standard streams.
#pragma once

#include <cstddef>
#include <string>

/// What the file status query tells of a path.
struct PathStatus {
  int exists = 0;        ///< the query succeeded
  int ownerWritable = 0; ///< the mode has the owner's write permission
  int directory = 0;     ///< the mode has the directory bit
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
