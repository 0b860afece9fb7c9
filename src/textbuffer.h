// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// A growable run of bytes with inline appends, for the hot paths: the token text, the output line
// and the buffers of the sinks. It never shrinks, so once warm it allocates nothing.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

// Marks the few small steps of the hot path that must be inlined for the constant pieces of a
// format to fold away. (GCC and Clang, which build this program, both honour the attribute.)
#define QAV_INLINE [[gnu::always_inline]] inline

// Marks a step that a run takes seldom (a diagnostic, the end of a buffer): it stays out of line,
// so that the hot path it is called from stays small.
#define QAV_COLD [[gnu::cold, gnu::noinline]]

// Marks the one function whose whole call tree (the parsers, the reader's hot path, the lookups
// and the appends) is compiled as one piece, all but the cold steps inlined.
#define QAV_FLATTEN [[gnu::flatten]]

namespace qav2tuz {

/// Reports a broken internal invariant on standard error, naming the condition, the file and the
/// line, and stops the program. Such checks stay on in every build.
[[noreturn]] void qavFileCheckFailed(const char *condition, const char *file, int line);

} // namespace qav2tuz

#define QAV_CHECK(condition, file) ((condition) ? (void)0 : ::qav2tuz::qavFileCheckFailed(#condition, file, __LINE__))

namespace qav2tuz {

/// A text with readable memory after it: when it is no longer than readableSpan bytes, the
/// readableSpan bytes from its start may be read. (A longer one is always moved whole.) The
/// reader's token texts and the translations that lookups hand out are such texts; a short one
/// is then appended and compared in fixed-size moves, with no branch on its length.
inline constexpr std::size_t readableSpan = 32;

struct QavFile;

/// Only the places that guarantee the room make one: the reader for its token text, and a text
/// kept in an array of at least readableSpan bytes, such as a translation of the tables.
class ReadableText {
public:
  /// The first `length` bytes of `padded`, which has readableSpan bytes or more, and `length` at least.
  template <std::size_t N> static constexpr ReadableText ofPadded(const char (&padded)[N], std::size_t length) {
    static_assert(N >= readableSpan, "a readable text needs readableSpan bytes of room");
    return ReadableText({padded, length});
  }
  /// The empty text.
  constexpr ReadableText() : text_(empty) {} // all NULs: empty, with readableSpan bytes of room
  constexpr std::string_view text() const { return text_; }

private:
  static constexpr char empty[readableSpan] = {};
  constexpr explicit ReadableText(std::string_view text) : text_(text) {}
  friend ReadableText qavFileReadableText(const QavFile *qavFileP);
  std::string_view text_;
};

struct TextBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t length = 0;
  std::size_t capacity = 0;
};

/// Makes room for at least `needed` bytes, keeping the contents.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline void
bufferReserve(TextBuffer &buffer, std::size_t needed) {
  if (needed <= buffer.capacity)
    return;
  std::size_t capacity = buffer.capacity < 256 ? 256 : buffer.capacity;
  while (capacity < needed)
    capacity *= 2;
  std::unique_ptr<char[]> bytes(new char[capacity]()); // zeroed: a readable text's span holds no indeterminate byte
  if (buffer.length > 0)
    std::memcpy(bytes.get(), buffer.bytes.get(), buffer.length);
  buffer.bytes = std::move(bytes);
  buffer.capacity = capacity;
}

// Copies more than 16 bytes; kept out of line, where a copy this long is worth a call.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline void
copyLong(char *to, const char *from, std::size_t count) {
  std::memcpy(to, from, count);
}

// Copies a few bytes without a library call: two overlapping moves cover 4 to 16 bytes. (Where
// the count is not known where it is inlined, GCC takes the moves of 8 from a shorter constant for
// reads past its end, though they happen only when the count is 8 or more.)
QAV_INLINE void copyBytes(char *to, const char *from, std::size_t count) {
  if (count >= 8 && count <= 16) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  } else if (count >= 4 && count < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count < 4) {
    for (std::size_t i = 0; i < count; ++i)
      to[i] = from[i];
  } else {
    copyLong(to, from, count);
  }
}

/// Appends bytes where room for them has been made.
QAV_INLINE void bufferAppendInRoom(TextBuffer &buffer, std::string_view text) {
  copyBytes(buffer.bytes.get() + buffer.length, text.data(), text.size());
  buffer.length += text.size();
}

/// Appends bytes.
QAV_INLINE void bufferAppend(TextBuffer &buffer, std::string_view text) {
  if (buffer.length + text.size() > buffer.capacity)
    bufferReserve(buffer, buffer.length + text.size());
  bufferAppendInRoom(buffer, text);
}

/// Appends a readable text where room for readableSpan bytes more than it has been made.
QAV_INLINE void bufferAppendInRoom(TextBuffer &buffer, ReadableText readable) {
  const std::string_view text = readable.text();
  if (text.size() - 1 < readableSpan) { // 1 to readableSpan bytes
    std::memcpy(buffer.bytes.get() + buffer.length, text.data(), readableSpan);
    buffer.length += text.size();
  } else {
    bufferAppendInRoom(buffer, text);
  }
}

/// Appends `count` copies of one byte. A short fill, such as the padding of a line, is one store
/// of a fixed 64 bytes where the buffer has room for them.
QAV_INLINE void bufferFill(TextBuffer &buffer, char c, std::size_t count) {
  constexpr std::size_t shortFill = 64;
  if (count <= shortFill && buffer.length + shortFill <= buffer.capacity) {
    std::memset(buffer.bytes.get() + buffer.length, c, shortFill);
  } else {
    if (buffer.length + count > buffer.capacity)
      bufferReserve(buffer, buffer.length + count);
    std::memset(buffer.bytes.get() + buffer.length, c, count);
  }
  buffer.length += count;
}

/// Replaces the contents.
inline void bufferAssign(TextBuffer &buffer, std::string_view text) {
  buffer.length = 0;
  bufferAppend(buffer, text);
}

inline void bufferClear(TextBuffer &buffer) { buffer.length = 0; }

inline std::string_view bufferView(const TextBuffer &buffer) { return {buffer.bytes.get(), buffer.length}; }

} // namespace qav2tuz
