// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// A strict reader of JSON text (RFC 8259) in UTF-8, for the tests and the fuzzer: it answers
// whether a text is one JSON value and nothing else, with every byte part of a UTF-8 character
// (no overlong form, no surrogate, nothing past U+10FFFF), no control character inside a string,
// no escaped lone surrogate, and no name twice in one object. It decodes each character itself
// rather than trusting the library's own check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace strict_json {

/// The code point of the UTF-8 character at `at` and its length in `length`; -1 for bytes that are none.
inline long decodeUtf8(std::string_view text, std::size_t at, std::size_t &length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  long point = 0, least = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if ((lead & 0xe0) == 0xc0) {
    length = 2, point = lead & 0x1f, least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, point = lead & 0x0f, least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (text.size() - at < length)
    return -1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80)
      return -1;
    point = point << 6 | (byte(at + i) & 0x3f);
  }
  if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
    return -1;
  return point;
}

/// 1 when every byte of `text` is part of a UTF-8 character.
inline bool validUtf8(std::string_view text) {
  for (std::size_t i = 0, length = 0; i < text.size(); i += length)
    if (decodeUtf8(text, i, length) < 0)
      return false;
  return true;
}

class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  /// Whether the text is one JSON value; `why` says where it is not.
  bool whole(std::string *why) {
    const bool ok = validUtf8(text_) && (space(), value()) && (space(), at_ == text_.size());
    if (!ok && why != nullptr)
      *why = "not strict JSON near byte " + std::to_string(at_) + ": " + std::string(text_.substr(at_, 40));
    return ok;
  }

private:
  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;

  bool more() const { return at_ < text_.size(); }
  char peek() const { return more() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c)
      return false;
    ++at_;
    return true;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w)
      return false;
    at_ += w.size();
    return true;
  }
  void space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      ++at_;
  }
  bool digits() {
    const std::size_t from = at_;
    while (more() && peek() >= '0' && peek() <= '9')
      ++at_;
    return at_ > from;
  }
  bool number() {
    take('-');
    if (!take('0') && !digits())
      return false;
    if (take('.') && !digits())
      return false;
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (!take('+'))
        take('-');
      if (!digits())
        return false;
    }
    return true;
  }
  int hex4() {
    int value = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const char c = peek();
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0)
        return -1;
      value = value * 16 + digit;
    }
    return value;
  }
  bool string(std::string *raw = nullptr) {
    const std::size_t from = at_;
    if (!take('"'))
      return false;
    for (;;) {
      if (!more())
        return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c < 0x20)
        return false;
      ++at_;
      if (c == '"')
        break;
      if (c != '\\')
        continue;
      const char e = peek();
      ++at_;
      if (e == 'u') {
        const int unit = hex4();
        if (unit < 0 || (unit >= 0xdc00 && unit <= 0xdfff))
          return false;
        if (unit >= 0xd800 && unit <= 0xdbff) {
          if (!word("\\u"))
            return false;
          const int low = hex4();
          if (low < 0xdc00 || low > 0xdfff)
            return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    if (raw != nullptr)
      raw->assign(text_.substr(from, at_ - from));
    return true;
  }
  template <typename Item> bool sequence(char close, Item item) {
    if (++depth_ > 64)
      return false;
    space();
    if (!take(close)) {
      do {
        space();
        if (!item())
          return false;
        space();
      } while (take(','));
      if (!take(close))
        return false;
    }
    --depth_;
    return true;
  }
  bool value() {
    switch (peek()) {
    case '{': {
      ++at_;
      std::set<std::string> names;
      return sequence('}', [&] {
        std::string name;
        if (!string(&name) || !names.insert(name).second)
          return false;
        space();
        return take(':') && (space(), value());
      });
    }
    case '[':
      ++at_;
      return sequence(']', [&] { return value(); });
    case '"':
      return string();
    case 't':
      return word("true");
    case 'f':
      return word("false");
    case 'n':
      return word("null");
    default:
      return number();
    }
  }
};

/// Whether `text` is strict JSON in UTF-8; `why` (when not null) says where it is not.
inline bool check(std::string_view text, std::string *why = nullptr) { return Reader(text).whole(why); }

} // namespace strict_json
