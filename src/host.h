// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What the library asks of the host system to read a source: opening a file, reading, closing.
#pragma once

#include <cstddef>

namespace qav2tuz {

/// Opens a file for reading in binary; -1 when it cannot be opened or is a directory.
int hostOpenRead(const char *path);

/// The size of the open file `fd` when it is a regular file; -1 when it is not, or is not known.
long long hostFileSize(int fd);

/// Reads up to `size` bytes; the count read, 0 at the end of the file, -1 on an error.
long hostRead(int fd, unsigned char *buffer, std::size_t size);

/// Closes a descriptor.
void hostClose(int fd);

} // namespace qav2tuz
