// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The filling of fixed formats: the pieces of a script line, and the texts of the messages.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "textbuffer.h"

namespace qav2tuz {

/// A fixed format: literal text with up to three %s or %d placeholders, each filled with an
/// argument copied as it stands. It is made from a string literal only, so no text from a source
/// can ever become a format, and it is split into its pieces where it is made: a constexpr Format
/// costs no scanning when it is used.
class Format {
public:
  static constexpr std::size_t mostPlaceholders = 3;

  template <std::size_t N> constexpr Format(const char (&literal)[N]) : text_(literal) {
    std::size_t begin = 0;
    std::size_t i = 0;
    while (i + 1 < N - 1) {
      if (literal[i] == '%' && (literal[i + 1] == 's' || literal[i + 1] == 'd') && count_ < mostPlaceholders) {
        begin_[count_] = begin;
        end_[count_] = i;
        ++count_;
        begin = i += 2;
      } else {
        ++i;
      }
    }
    begin_[count_] = begin;
    end_[count_] = N - 1;
  }

  /// The whole format, placeholders and all.
  constexpr std::string_view text() const { return {text_, end_[count_]}; }
  /// How many placeholders there are.
  constexpr std::size_t placeholders() const { return count_; }
  /// The literal text before placeholder `i`, or after the last one for i == placeholders().
  constexpr std::string_view piece(std::size_t i) const { return {text_ + begin_[i], end_[i] - begin_[i]}; }

private:
  const char *text_;
  std::size_t count_ = 0;
  std::size_t begin_[mostPlaceholders + 1] = {};
  std::size_t end_[mostPlaceholders + 1] = {};
};

/// Appends the filled format to `out`, making room for all of it at once. Every placeholder has
/// its argument: one missing is a slip in the program, not in any input.
QAV_INLINE void formatAppend(TextBuffer &out, const Format &format, std::initializer_list<std::string_view> args) {
  QAV_CHECK(args.size() >= format.placeholders(), "output.h");
  const auto fill = [&](std::size_t i) { return args.begin()[i]; };
  std::size_t size = format.piece(format.placeholders()).size();
  for (std::size_t i = 0; i < format.placeholders(); ++i)
    size += format.piece(i).size() + fill(i).size();
  if (out.length + size > out.capacity)
    bufferReserve(out, out.length + size);
  for (std::size_t i = 0; i < format.placeholders(); ++i) {
    bufferAppendInRoom(out, format.piece(i));
    bufferAppendInRoom(out, fill(i));
  }
  bufferAppendInRoom(out, format.piece(format.placeholders()));
}

/// The same for a format of one placeholder, filled with a readable text: one room check and
/// fixed-size moves. (Any other format takes the general way.)
QAV_INLINE void formatAppend(TextBuffer &out, const Format &format, ReadableText arg) {
  if (format.placeholders() != 1) {
    formatAppend(out, format, {arg.text()});
    return;
  }
  const std::size_t size = format.piece(0).size() + format.piece(1).size() + readableSpan + arg.text().size();
  if (out.length + size > out.capacity)
    bufferReserve(out, out.length + size);
  bufferAppendInRoom(out, format.piece(0));
  bufferAppendInRoom(out, arg);
  bufferAppendInRoom(out, format.piece(1));
}

} // namespace qav2tuz
