// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Reads a baseline: a JSON report (docs/report.md) read as a stream, one value at a time, so that
// its memory grows with its diagnostics and not with its text. Of each map it takes the source
// and the diagnostics; of each diagnostic what a SARIF log says of one that is gone; every other
// field is read over. The JSON must be well formed (RFC 8259) and nested at most 64 deep.

#include "baseline.h"

#include "fingerprint.h"
#include "messages.h"
#include "report.h"

#include <cstring>

namespace qav2tuz {

namespace {

// Why a text is no baseline. Each is said once, here.
constexpr const char *notJson = "it is not a JSON text";
constexpr const char *notReport = "it is not a JSON report of qav2tuz";
constexpr const char *tooLarge = "it is larger than 1 GiB";
constexpr const char *unreadable = "it could not be read";
constexpr const char *noFingerprint = "a diagnostic in it has no fingerprint";

// Thrown by the parsing helpers and caught in baselineRead alone. `why` points at a string
// literal, or is null when the thrower has already written the reason itself.
struct Failed {
  const char *why;
};

// The text passes through one block, once, with no way back. A parser must therefore choose its
// path from peek() and take() a byte only when it is sure of it.
class Input {
public:
  Input(qav2tuz_read_fn read, void *user) : read_(read), user_(user) {}

  // Bytes are widened as unsigned, so a byte 0xff reads as 255 and cannot be mistaken for the -1
  // that marks the end of the text.
  int peek() {
    if (at_ == held_ && !fill())
      return -1;
    return static_cast<unsigned char>(block_[at_]);
  }
  int take() {
    const int c = peek();
    if (c >= 0)
      ++at_;
    return c;
  }
  void blanks() {
    for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek())
      ++at_;
  }
  // Skips blanks first, so it fits between tokens but not inside a string or an escape, where a
  // blank counts.
  void expect(int wanted) {
    blanks();
    if (take() != wanted)
      throw Failed{notJson};
  }

private:
  // Called only when every held byte is used up, since it overwrites the block. An empty read sets
  // `ended_`, after which the caller's function is not called again.
  bool fill() {
    if (ended_)
      return false;
    std::size_t count = 0;
    // A count above the block's size is refused before it reaches `held_`, which peek() relies on
    // as the bound for its index.
    if (read_(user_, block_, sizeof block_, &count) != 0 || count > sizeof block_)
      throw Failed{unreadable};
    total_ += count;
    if (total_ > baselineLimit)
      throw Failed{tooLarge};
    ended_ = count == 0;
    at_ = 0;
    held_ = count;
    return count > 0;
  }

  qav2tuz_read_fn read_;
  void *user_;
  char block_[64 * 1024];
  std::size_t at_ = 0, held_ = 0;
  std::uint64_t total_ = 0;
  bool ended_ = false;
};

// Takes a code point up to 0x10ffff that is no surrogate; string() makes sure of both. For 0xe9
// the two-byte branch gives 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9.
void appendUtf8(std::string &out, std::uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xc0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3f));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xe0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (point & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (point & 0x3f));
  }
}

std::uint32_t hex4(Input &in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = in.take();
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    // The end of the text arrives here as -1 and fails like any other character that is no digit.
    if (digit < 0)
      throw Failed{notJson};
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// A string, its opening quote not yet taken, decoded into `out` (UTF-8 as it stands).
void string(Input &in, std::string &out) {
  out.clear();
  in.expect('"');
  for (;;) {
    const int c = in.take();
    if (c < 0x20)
      throw Failed{notJson}; // the end of the text, or a control character
    if (c == '"')
      return;
    if (c != '\\') {
      out += static_cast<char>(c);
      if (out.size() > baselineLimit)
        throw Failed{tooLarge};
      continue;
    }
    const int e = in.take();
    const char *const simple = "\"\\/bfnrt";
    const char *const meant = "\"\\/\b\f\n\r\t";
    // `simple` and `meant` run in parallel: 'n' is at index 5 of the first, the line feed at index
    // 5 of the second. The test e > 0 keeps out a zero byte, for which strchr would find the
    // terminator.
    if (const char *found = e > 0 ? std::strchr(simple, e) : nullptr) {
      out += meant[found - simple];
      continue;
    }
    if (e != 'u')
      throw Failed{notJson};
    std::uint32_t point = hex4(in);
    // A high surrogate counts only with a low one escaped right after it. D83D and DE00 give
    // 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. A half on its own is refused, as it has no UTF-8
    // form.
    if (point >= 0xd800 && point < 0xdc00) {
      if (in.take() != '\\' || in.take() != 'u')
        throw Failed{notJson};
      const std::uint32_t low = hex4(in);
      if (low < 0xdc00 || low >= 0xe000)
        throw Failed{notJson};
      point = 0x10000 + ((point - 0xd800) << 10) + (low - 0xdc00);
    } else if (point >= 0xdc00 && point < 0xe000) {
      throw Failed{notJson};
    }
    appendUtf8(out, point);
  }
}

// A number's text, as JSON writes one.
std::string numberText(Input &in) {
  in.blanks();
  std::string text;
  for (int c = in.peek(); (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
       c = in.peek()) {
    text += static_cast<char>(in.take());
    if (text.size() > 64)
      throw Failed{notJson};
  }
  // Also the end of the road for skip()'s default case: a stray character or the end of the text
  // yields no number and is refused here.
  if (text.empty())
    throw Failed{notJson};
  return text;
}

// A whole number of the report (a line, a column, a code); anything else is no report of it.
std::int64_t whole(Input &in) {
  const std::string text = numberText(in);
  std::int64_t value = 0;
  for (const char c : text) {
    // The bound is tested before multiplying, so value * 10 + 9 cannot overflow; the largest
    // number accepted is 9223372036854775799. A sign, point or exponent fails the digit test.
    if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10)
      throw Failed{notReport};
    value = value * 10 + (c - '0');
  }
  return value;
}

// `rest` is the whole word, because callers have only peeked at its first letter. What follows the
// word is left for the caller's own check for a comma or a closer.
void word(Input &in, const char *rest) {
  for (const char *p = rest; *p != '\0'; ++p)
    if (in.take() != *p)
      throw Failed{notJson};
}

// Reads over one value of any kind.
void skip(Input &in, int depth) {
  // Bounds the recursion, so that deeply nested input cannot exhaust the stack.
  if (depth > 64)
    throw Failed{notJson};
  in.blanks();
  std::string scratch;
  switch (in.peek()) {
  case '"':
    string(in, scratch);
    return;
  case '{':
  case '[': {
    const int close = static_cast<unsigned char>(in.take() == '{' ? '}' : ']');
    in.blanks();
    // The empty container is dealt with before the loop, because the loop demands a value on each
    // turn. That is also what refuses a trailing comma, as in [1,].
    if (in.peek() == close) {
      in.take();
      return;
    }
    for (;;) {
      if (close == '}') {
        string(in, scratch);
        in.expect(':');
      }
      skip(in, depth + 1);
      in.blanks();
      const int c = in.take();
      if (c == close)
        return;
      if (c != ',')
        throw Failed{notJson};
    }
  }
  case 't':
    word(in, "true");
    return;
  case 'f':
    word(in, "false");
    return;
  case 'n':
    word(in, "null");
    return;
  default:
    numberText(in);
  }
}

// Each member of an object, its opening brace not yet taken: `member(name)` reads the value.
template <typename Member> void object(Input &in, Member member) {
  in.expect('{');
  in.blanks();
  if (in.peek() == '}') {
    in.take();
    return;
  }
  std::string name;
  for (;;) {
    string(in, name);
    in.expect(':');
    // `member` must consume exactly one value. If it took less or more, the next byte would be
    // misread as the comma or the brace.
    member(name);
    in.blanks();
    const int c = in.take();
    if (c == '}')
      return;
    if (c != ',')
      throw Failed{notJson};
  }
}

// Each element of an array: `element()` reads it.
template <typename Element> void array(Input &in, Element element) {
  in.expect('[');
  in.blanks();
  if (in.peek() == ']') {
    in.take();
    return;
  }
  for (;;) {
    element();
    in.blanks();
    const int c = in.take();
    if (c == ']')
      return;
    if (c != ',')
      throw Failed{notJson};
  }
}

// Consumes the value only when it is null; otherwise nothing but blanks is taken and the caller
// reads the value as usual.
bool isNull(Input &in) {
  in.blanks();
  if (in.peek() != 'n')
    return false;
  word(in, "null");
  return true;
}

// The bytes of a path that the report percent-encoded (its ...Bytes field).
std::string percentDecoded(const std::string &text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    unsigned value = 0;
    for (std::size_t k = 1; k <= 2; ++k) {
      // An escape cut off by the end of the text yields '\0' here, which is no digit and so is
      // refused. Only uppercase hex is accepted: %E9 becomes the byte 0xe9.
      const char c = i + k < text.size() ? text[i + k] : '\0';
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0)
        throw Failed{notReport};
      value = value << 4 | static_cast<unsigned>(digit);
    }
    bytes += static_cast<char>(value);
    i += 2;
  }
  return bytes;
}

// The version a report names, as three numbers; false for another form.
bool versionOf(const std::string &text, long parts[3]) {
  const char *p = text.c_str();
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9')
      return false;
    parts[i] = 0;
    // The cap keeps each part at 999999 or less, within a long. Text after the third number is not
    // looked at, so "1.6.0-x" gives 1, 6, 0.
    while (*p >= '0' && *p <= '9' && parts[i] < 100000)
      parts[i] = parts[i] * 10 + (*p++ - '0');
    if (i < 2 && *p++ != '.')
      return false;
  }
  return true;
}

// Fields may come in any order, so the required ones are checked only once the object has closed.
// Nothing enters `baseline` before those checks pass.
void diagnostic(Input &in, Baseline &baseline, std::size_t map) {
  BaselineDiagnostic d;
  d.map = map;
  bool hasCode = false, hasFingerprint = false;
  std::string text;
  object(in, [&](const std::string &name) {
    if (name == "code") {
      const std::int64_t code = whole(in);
      // The range check guards the index below: msg::all is ordered by code from 1, so code 1 is
      // entry 0. The severity comes from that table; a severity field in the report is read over.
      if (code < 1 || code > static_cast<std::int64_t>(std::size(msg::all)))
        throw Failed{notReport};
      d.code = static_cast<qav2tuz_code>(code);
      d.severity = msg::all[code - 1]->severity();
      hasCode = true;
    } else if (name == "line") {
      d.line = whole(in);
    } else if (name == "position") {
      // A null position leaves the three position fields at 0.
      if (!isNull(in))
        object(in, [&](const std::string &field) {
          // An unknown field binds to positionLength too, but the test below keeps it from being
          // written.
          std::int64_t &into = field == "line"     ? d.positionLine
                               : field == "column" ? d.positionColumn
                                                   : d.positionLength;
          if (field == "line" || field == "column" || field == "length")
            into = whole(in);
          else
            skip(in, 3);
        });
    } else if (name == "message") {
      string(in, d.message);
    } else if (name == "fingerprint") {
      string(in, text);
      if (!fingerprintRead(text, d.fingerprint))
        throw Failed{notReport};
      hasFingerprint = true;
    } else {
      skip(in, 3);
    }
  });
  // A missing line is caught as well, since d.line starts at 0.
  if (!hasCode || d.line < 1)
    throw Failed{notReport};
  if (!hasFingerprint)
    throw Failed{noFingerprint};
  // A count and not a flag: two diagnostics with the same fingerprint make 2, so each can be met
  // once.
  ++baseline.unmatched[d.fingerprint];
  baseline.diagnostics.push_back(std::move(d));
}

void map(Input &in, Baseline &baseline) {
  std::string source, bytes;
  bool hasSource = false, hasBytes = false;
  // The index this map's source will have if it is pushed at the end. It holds while the
  // diagnostics are read, because no source is added in between.
  const std::size_t index = baseline.sources.size();
  const std::size_t first = baseline.diagnostics.size();
  object(in, [&](const std::string &name) {
    if (name == "source") {
      string(in, source);
      hasSource = true;
    } else if (name == "sourceBytes") {
      string(in, bytes);
      hasBytes = true;
    } else if (name == "diagnostics") {
      array(in, [&] { diagnostic(in, baseline, index); });
    } else {
      skip(in, 2);
    }
  });
  if (!hasSource)
    throw Failed{notReport};
  if (baseline.diagnostics.size() > first) // a map without diagnostics is named by none
    baseline.sources.push_back(hasBytes ? percentDecoded(bytes) : source);
}

} // namespace

bool baselineRead(Baseline &baseline, qav2tuz_read_fn read, void *user, std::string &why) {
  // Everything is gathered in `made` and moved out at the very end, so a failure leaves the
  // caller's `baseline` as it was.
  Baseline made;
  made.given = true;
  Input in(read, user);
  try {
    bool ours = false, hasMaps = false;
    std::string version;
    object(in, [&](const std::string &name) {
      if (name == "tool") {
        std::string tool;
        object(in, [&](const std::string &field) {
          if (field == "name")
            string(in, tool);
          else if (field == "version")
            string(in, version);
          else
            skip(in, 2);
        });
        ours = tool == "qav2tuz";
      } else if (name == "maps" && ours) {
        long parts[3];
        if (!versionOf(version, parts))
          throw Failed{notReport};
        // Reports from 1.6 on pass: 1.5.9 is refused here, 1.6.0 and 2.0.0 go on.
        if (parts[0] < 1 || (parts[0] == 1 && parts[1] < 6)) {
          why = "it is a report of qav2tuz " + version +
                ", which wrote no fingerprints: make a new report to compare with";
          // Null tells the handler below to keep the message just composed in `why`.
          throw Failed{nullptr};
        }
        array(in, [&] { map(in, made); });
        hasMaps = true;
      } else {
        skip(in, 1);
      }
    });
    // Only blanks may follow the closing brace.
    in.blanks();
    if (in.peek() >= 0)
      throw Failed{notJson};
    if (!ours || !hasMaps)
      throw Failed{notReport};
  } catch (const Failed &failed) {
    if (failed.why != nullptr)
      why = failed.why;
    return false;
  }
  baseline = std::move(made);
  return true;
}

} // namespace qav2tuz
