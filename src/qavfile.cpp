// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "qavfile.h"

#include "host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>

#include "scan.h"

namespace qav2tuz {
namespace {

constexpr int endOfInput = -1;
constexpr int ctrlZ = 26;

// The text of a token that has none (a line end, an equals sign): readable, like every token text.
constexpr std::string_view noText = ReadableText().text();

// After the bytes at hand stands a stop byte, which no run of a token takes: a scan needs no
// bounds check and only looks at the position where it stopped. The scans that look at many
// bytes at once may also read up to fifteen bytes past the stop byte; the block has room for them.
constexpr unsigned char stopByte = ctrlZ;
constexpr std::size_t blockRoom(std::size_t blockSize) { return blockSize + 16 + readableSpan; } // and a text's span

// What a byte is to the reader. A carriage return and a Ctrl-Z are special: whether a carriage
// return is dropped depends on the byte after it, and a Ctrl-Z ends the input.
enum CharClass : std::uint8_t { OTHER, BLANK, LINE_FEED, QUOTE, SPECIAL };

struct CharClasses {
  CharClass of[256];
  constexpr CharClasses() : of() {
    for (CharClass &c : of)
      c = OTHER;
    for (char blank : {' ', '\t', '\v', '\f'})
      of[static_cast<unsigned char>(blank)] = BLANK;
    of[unsigned{'\n'}] = LINE_FEED;
    of[unsigned{'"'}] = QUOTE;
    of[unsigned{'\r'}] = of[ctrlZ] = SPECIAL;
  }
};
constexpr CharClasses classes;

// The bytes that a run of each kind takes at once, by their classes: the special ones never.
struct ByteSet {
  bool has[256];
  constexpr ByteSet(std::initializer_list<CharClass> in) : has() {
    for (int c = 0; c < 256; ++c)
      for (CharClass k : in)
        has[c] = has[c] || classes.of[c] == k;
  }
};
constexpr ByteSet plainBlanks{BLANK};
constexpr ByteSet wordBytes{OTHER, QUOTE};
constexpr ByteSet stringBytes{OTHER, BLANK};
constexpr ByteSet commentBytes{OTHER, BLANK, QUOTE};
constexpr ByteSet endsWord{BLANK, LINE_FEED}; // what may follow a word that the one-pass reading takes

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool isWhiteSpace(int c) { return isBlank(c) || c == '\n'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The bytes at hand end at `limit`; the stop byte marks it.
void setLimit(TextStream &s, unsigned char *limit) {
  *limit = stopByte;
  s.limit = limit;
}

// Nothing more is read from the source: the bytes at hand end here too.
void endInput(TextStream &s) {
  s.ended = 1;
  setLimit(s, s.next);
}

inline std::uintptr_t addressOf(const unsigned char *p) { return reinterpret_cast<std::uintptr_t>(p); }

// Enters the error state; the first cause is the one that stays. The line's text ends where the
// reader stopped, or, for a line too long, where it became too long: the same place for any read
// block.
void fail(QavFile *qavFileP, QavStatus status) {
  if (qavFileP->status == QAV_OK) {
    qavFileP->status = status;
    qavFileP->errorLine = qavFileP->line;
    qavFileP->errorPhysicalLine = qavFileP->line + qavFileP->stringLineFeeds;
    const TextStream &s = qavFileP->stream;
    qavFileP->errorEnd = status == QAV_LINE_TOO_LONG ? s.lineCap : addressOf(s.next);
  }
  endInput(qavFileP->stream);
}

// ---- The text layer ---------------------------------------------------------------------------
// Characters reach the reader one at a time through takeChar, or as runs of ordinary bytes
// through takeRun; untakeChar gives the last character back. A carriage return directly before a
// line feed is dropped, a Ctrl-Z ends the input, and a line that grows past qavMaxLineLength
// characters puts the reader into its error state. A line feed is not counted in the line's
// length here: whether it ends the line is for the token layer to say.

// How far an address of the bytes taken stands behind `next`. The addresses of the kept bytes lie
// before the block, so they are compared by this distance, which no wrap of an address can turn.
inline std::size_t behind(const TextStream &s, std::uintptr_t address) {
  return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(s.next) - address);
}

// The bytes from the start of the previous physical line, or of the line held when it began
// before, up to `next` stay known: those that a refill is about to drop from the block go to the
// end of the kept bytes, which let go of the bytes before that start. A line holds at most
// qavMaxLineLength characters, and a line stays held only until the translator has handed out
// what waited for it, so the kept bytes stay within a few lines.
void keepLineBytes(QavFile *qavFileP) {
  TextStream &s = qavFileP->stream;
  TextBuffer &kept = s.kept;
  std::size_t from = behind(s, s.previousLineStart);
  if (qavFileP->heldLine > 0)
    from = std::max(from, behind(s, s.heldStart));
  const std::size_t inBlock = static_cast<std::size_t>(s.next - s.block.get());
  QAV_CHECK(from <= inBlock + kept.length, "qavfile.cpp"); // nothing wanted was let go
  const std::size_t drop = std::min(inBlock + kept.length - from, kept.length);
  if (drop > 0) {
    std::memmove(kept.bytes.get(), kept.bytes.get() + drop, kept.length - drop);
    kept.length -= drop;
  }
  const std::size_t fromBlock = std::min(from, inBlock);
  bufferAppend(kept, {reinterpret_cast<const char *>(s.next) - fromBlock, fromBlock});
}

// Fills the read block from the file or the bytes in memory, keeping the bytes not yet taken (at
// most a carriage return whose follower is still unknown). Answers 1 when bytes are at hand.
int refill(QavFile *qavFileP) {
  TextStream &s = qavFileP->stream;
  if (s.ended)
    return s.next < s.limit;
  // The block is about to change: a token text that stands in it moves to the reader's own copy.
  const char *blockStart = reinterpret_cast<const char *>(s.block.get());
  const std::less<const char *> before;
  if (!before(qavFileP->text.data(), blockStart) &&
      before(qavFileP->text.data(), blockStart + blockRoom(s.blockSize))) {
    bufferAssign(qavFileP->own, qavFileP->text);
    qavFileP->text = bufferView(qavFileP->own);
  }
  keepLineBytes(qavFileP);
  const std::size_t kept = static_cast<std::size_t>(s.limit - s.next);
  const std::uintptr_t moved = static_cast<std::uintptr_t>(s.next - s.block.get()); // the bytes move to the front
  s.blockOffset += moved;
  s.lineCap -= moved;
  s.lineStart -= moved;
  s.previousLineStart -= moved;
  s.tokenStart -= moved;
  s.heldStart -= moved;
  std::memmove(s.block.get(), s.next, kept);
  unsigned char *const room = s.block.get() + kept;
  std::size_t count = 0;
  const int failed = s.read(s.user, room, s.blockSize - kept, &count) != 0 || count > s.blockSize - kept;
  if (failed)
    count = 0;
  s.next = s.block.get();
  setLimit(s, room + count);
  if (failed)
    fail(qavFileP, QAV_READ_ERROR);
  else if (count == 0)
    s.ended = 1;
  return s.next < s.limit;
}

// The length of the current line is kept as the address that `next` may reach before the line
// holds more than qavMaxLineLength characters: every byte taken counts, and taking a byte that
// does not count (a line feed, the carriage return of a CR LF) moves that address on by one.

// A line starts at `next`, empty.
void startLine(TextStream &s) { s.lineCap = addressOf(s.next) + qavMaxLineLength; }

// Answers 1 while the current line is within the cap; puts the reader into its error state once
// it is not.
inline int lineFits(QavFile *qavFileP) {
  if (addressOf(qavFileP->stream.next) <= qavFileP->stream.lineCap)
    return 1;
  fail(qavFileP, QAV_LINE_TOO_LONG);
  return 0;
}

// The careful step: at the end of the buffer, and for a carriage return or a Ctrl-Z.
int takeCharSlow(QavFile *qavFileP) {
  TextStream &s = qavFileP->stream;
  if (s.next == s.limit && !refill(qavFileP))
    return endOfInput;
  const int c = *s.next;
  if (c == ctrlZ) {
    qavFileP->ctrlZOffset =
        static_cast<std::int64_t>(s.blockOffset + static_cast<std::uint64_t>(s.next - s.block.get()));
    qavFileP->textAfterCtrlZ = s.next + 1 < s.limit;
    endInput(s);
    return endOfInput;
  }
  if (c == '\r') {
    if (s.next + 1 == s.limit && !refill(qavFileP))
      return endOfInput; // the read failed
    if (s.next + 1 < s.limit && s.next[1] == '\n') {
      s.next += 2;
      s.lineCap += 2;
      return '\n';
    }
  }
  ++s.next;
  if (c == '\n') {
    ++s.lineCap;
    return c;
  }
  return lineFits(qavFileP) ? c : endOfInput;
}

// Takes the next character, or endOfInput.
inline int takeChar(QavFile *qavFileP) {
  TextStream &s = qavFileP->stream;
  if (s.next < s.limit) {
    const int c = *s.next;
    const CharClass kind = classes.of[c];
    if (kind != SPECIAL) {
      ++s.next;
      if (kind == LINE_FEED) {
        ++s.lineCap;
        return c;
      }
      return lineFits(qavFileP) ? c : endOfInput;
    }
  }
  return takeCharSlow(qavFileP);
}

// Gives back the character just taken; it is still in the buffer, just before `next`. A line feed
// that came with the carriage return before it goes back with it, so that the line end is read
// again from its first byte. (A carriage return right before a line feed is always that line
// end's: the text layer takes the two together, and keeps the carriage return in the block when a
// refill comes between them.)
inline void untakeChar(QavFile *qavFileP, int c) {
  TextStream &s = qavFileP->stream;
  if (c != '\n') {
    --s.next;
    return;
  }
  const std::size_t back = s.next - s.block.get() >= 2 && s.next[-2] == '\r' ? 2 : 1;
  s.next -= back;
  s.lineCap -= back;
}

// Takes the bytes at hand as long as they are in `run`, appending them to `text` when one
// is given; stops before any other byte and at the end of the buffer. Answers 0 once the line has
// become too long.
inline int takeRun(QavFile *qavFileP, const ByteSet &run, TextBuffer *text) {
  TextStream &s = qavFileP->stream;
  const unsigned char *start = s.next;
  unsigned char *p = s.next;
  while (run.has[*p])
    ++p;
  s.next = p;
  if (text != nullptr)
    bufferAppend(*text, {reinterpret_cast<const char *>(start), static_cast<std::size_t>(p - start)});
  return lineFits(qavFileP);
}

// A line feed has been taken: a new physical line starts at `next`.
inline void startPhysicalLine(TextStream &s) {
  s.previousLineStart = s.lineStart;
  s.lineStart = addressOf(s.next);
}

// A line feed that ends a line: the next line starts empty.
void endLine(QavFile *qavFileP) {
  startLine(qavFileP->stream);
  startPhysicalLine(qavFileP->stream);
  ++qavFileP->line;
}

// The line feed that ends a string without closing it begins a physical line, not a line.
void endStringLine(QavFile *qavFileP) {
  startPhysicalLine(qavFileP->stream);
  ++qavFileP->stringLineFeeds;
}

int skipBlanks(QavFile *qavFileP) {
  for (;;) {
    if (!takeRun(qavFileP, plainBlanks, nullptr))
      return endOfInput;
    const int c = takeChar(qavFileP);
    if (!isBlank(c))
      return c;
  }
}

// ---- The token layer --------------------------------------------------------------------------
// Each token body is taken in runs; the byte that ends a run is then taken on its own and
// decides whether the token goes on (a byte after the end of the buffer, a lone carriage return
// inside a comment or a string) or ends.

// Starts a token's text with the character just taken, which still stands in the buffer just
// before `next`, and the run of bytes that follows it there. Answers 0 once the line has become
// too long.
int startText(QavFile *qavFileP, const ByteSet &run) {
  const char *start = reinterpret_cast<const char *>(qavFileP->stream.next) - 1;
  const int fits = takeRun(qavFileP, run, nullptr);
  bufferAssign(qavFileP->own,
               {start, static_cast<std::size_t>(reinterpret_cast<const char *>(qavFileP->stream.next) - start)});
  return fits;
}

// A quoted string runs to its closing quote or to the end of its line; the line feed that ends
// it is part of its text and does not end the line.
void readString(QavFile *qavFileP) {
  TextBuffer &text = qavFileP->own;
  if (!startText(qavFileP, stringBytes))
    return;
  for (;;) {
    const int c = takeChar(qavFileP);
    if (c == endOfInput) {
      fail(qavFileP, QAV_EOF_IN_STRING);
      return;
    }
    bufferFill(text, static_cast<char>(c), 1);
    if (c == '"')
      return;
    if (c == '\n') {
      --qavFileP->stream.lineCap; // the line feed that ends a string counts as a character
      if (lineFits(qavFileP))
        endStringLine(qavFileP);
      return;
    }
    if (!takeRun(qavFileP, stringBytes, &text))
      return;
  }
}

// A comment runs to the end of its line, a word or a number to the next white-space character:
// the character at which `ends` answers true is left for the next token.
void readUntil(QavFile *qavFileP, const ByteSet &run, bool (*ends)(int)) {
  TextBuffer &text = qavFileP->own;
  if (!startText(qavFileP, run))
    return;
  for (;;) {
    const int c = takeChar(qavFileP);
    if (c == endOfInput)
      return;
    if (ends(c)) {
      untakeChar(qavFileP, c);
      return;
    }
    bufferFill(text, static_cast<char>(c), 1);
    if (!takeRun(qavFileP, run, &text))
      return;
  }
}

bool isLineFeed(int c) { return c == '\n'; }

// A run of blanks, from `p`: most are one space; a longer run of spaces goes many at a time.
QAV_INLINE unsigned char *skipPlainBlanks(unsigned char *p) {
  if (!plainBlanks.has[*p])
    return p;
  ++p;
  while (plainBlanks.has[*p])
    p = *p == ' ' ? scan::skipSpaces(p) : p + 1;
  return p;
}

// The bytes that end a string's and a comment's run, as the fast scans seek them.
constexpr bool runStopsAt(const ByteSet &run, std::initializer_list<int> stops) {
  for (int c = 0; c < 256; ++c) {
    bool stop = false;
    for (int s : stops)
      stop = stop || c == s;
    if (run.has[c] == stop)
      return false;
  }
  return true;
}
static_assert(runStopsAt(stringBytes, {'"', '\n', '\r', stopByte}) && runStopsAt(commentBytes, {'\n', '\r', stopByte}));

// The kind of token that a byte begins, for the one-pass reading below: a line feed or a carriage
// return may begin a line end; 0 for a byte that the general path must look at.
struct TokenStarts {
  TokenKind of[256];
  constexpr TokenStarts() : of() {
    for (int c = 0; c < 256; ++c)
      of[c] = wordBytes.has[c] ? TOK_WORD : TokenKind{};
    for (int c = '0'; c <= '9'; ++c)
      of[c] = TOK_NUMBER;
    of[unsigned{'='}] = TOK_EQUALS;
    of[unsigned{'"'}] = TOK_STRING;
    of[unsigned{';'}] = TOK_COMMENT;
    of[unsigned{'\n'}] = of[unsigned{'\r'}] = TOK_NEWLINE;
  }
};
constexpr TokenStarts tokenStarts;

// A line end at `q`: a line feed, or a carriage return before one. (At the end of the bytes at
// hand the stop byte follows a carriage return.)
QAV_INLINE bool lineEndAt(const unsigned char *q) { return *q == '\n' || (*q == '\r' && q[1] == '\n'); }

// The common tokens in one pass over the block: blanks, then a word or a number that ends at a
// blank or a line end, an equals sign, a line end (CR LF too), a comment that ends at a line end,
// or a quoted string closed by its quote. Answers 0, having changed nothing, when the token meets
// the end of the bytes at hand, a lone carriage return, a Ctrl-Z or the line-length cap: the
// general path then reads it as it always would.
QAV_INLINE int readPlainToken(QavFile *qavFileP) {
  TextStream &s = qavFileP->stream;
  unsigned char *const start = skipPlainBlanks(s.next);
  unsigned char *p = start;
  const TokenKind kind = tokenStarts.of[*p];
  if (kind == TOK_WORD || kind == TOK_NUMBER) {
    // The bytes below 0x21 that a word may hold (control characters) are rare: at one, the
    // scan goes on past it.
    for (p = scan::skipAbove(p + 1); !endsWord.has[*p]; p = scan::skipAbove(p + 1)) {
      if (!wordBytes.has[*p]) {
        if (lineEndAt(p))
          break;  // CR LF
        return 0; // the end of the bytes at hand, or a lone carriage return or a Ctrl-Z
      }
    }
  } else if (kind == TOK_NEWLINE) {
    if (!lineEndAt(p) || addressOf(p) > s.lineCap)
      return 0;
    s.next = p + (*p == '\r' ? 2 : 1);
    s.tokenStart = addressOf(p);
    qavFileP->kind = TOK_NEWLINE;
    qavFileP->text = noText;
    endLine(qavFileP);
    return 1;
  } else if (kind == TOK_EQUALS) {
    ++p;
  } else if (kind == TOK_STRING) {
    p = scan::skipUntil<'"', '\n', '\r', stopByte>(p + 1); // the bytes no string run takes
    if (*p != '"')
      return 0; // a string that its line end closes, too, takes the general path
    ++p;
  } else if (kind == TOK_COMMENT) {
    p = scan::skipUntil<'\n', '\r', stopByte>(p + 1); // the bytes no comment run takes
    if (!lineEndAt(p))
      return 0;
  } else {
    return 0;
  }
  if (addressOf(p) > s.lineCap)
    return 0;
  s.next = p;
  s.tokenStart = addressOf(start);
  qavFileP->kind = kind;
  if (kind == TOK_EQUALS)
    qavFileP->text = noText;
  else
    qavFileP->text = {reinterpret_cast<const char *>(start), static_cast<std::size_t>(p - start)};
  return 1;
}

// The general path: any token, from any position.
[[gnu::noinline]] void readToken(QavFile *qavFileP) {
  const int c = skipBlanks(qavFileP);
  if (c == endOfInput) {
    qavFileP->kind = TOK_EOF; // the text stays that of the token before
    return;
  }
  qavFileP->text = noText; // a new token: its text is built in the reader's own copy
  qavFileP->stream.tokenStart = addressOf(qavFileP->stream.next) - 1;
  switch (c) {
  case '\n': // a CR LF was taken whole: the line end begins at its carriage return
    if (qavFileP->stream.next - qavFileP->stream.block.get() >= 2 && qavFileP->stream.next[-2] == '\r')
      --qavFileP->stream.tokenStart;
    qavFileP->kind = TOK_NEWLINE;
    endLine(qavFileP);
    return;
  case '=':
    qavFileP->kind = TOK_EQUALS;
    return;
  case '"':
    qavFileP->kind = TOK_STRING;
    readString(qavFileP);
    break;
  case ';':
    qavFileP->kind = TOK_COMMENT;
    readUntil(qavFileP, commentBytes, isLineFeed);
    break;
  default:
    qavFileP->kind = isDigit(c) ? TOK_NUMBER : TOK_WORD;
    readUntil(qavFileP, wordBytes, isWhiteSpace);
    break;
  }
  qavFileP->text = bufferView(qavFileP->own);
}

// The block for a source of `size` bytes (-1: not known) when a block holds at most `most`: the
// whole source and room to see its end in one read more, in pages, up to the most.
std::size_t blockFor(long long size, std::size_t most) {
  constexpr std::size_t page = 4096;
  if (size < 0 || static_cast<unsigned long long>(size) >= most)
    return most;
  const std::size_t pages = (static_cast<std::size_t>(size) + 1 + page - 1) / page;
  return std::min(most, pages * page);
}

// Puts a reader that is not open at the start of a source, with an empty read block: the first
// token fills it. The block and the reader's own copy of a text are kept from its last source; the
// block is made anew only when it is smaller than `wanted`, the block this source wants; a read
// brings at most `most` bytes.
QavStatus startReader(QavFile *qavFileP, QavReadFunction read, void *user, std::size_t wanted, std::size_t most) {
  std::unique_ptr<unsigned char[]> block = std::move(qavFileP->stream.block);
  std::size_t held = qavFileP->stream.blockHeld;
  TextBuffer own = std::move(qavFileP->own);
  TextBuffer kept = std::move(qavFileP->stream.kept);
  *qavFileP = QavFile{};
  qavFileP->stream.kept = std::move(kept);
  bufferClear(qavFileP->stream.kept);
  if (block == nullptr || held < wanted) {
    block.reset(new (std::nothrow) unsigned char[blockRoom(wanted)]()); // zeroed: no byte it holds is indeterminate
    if (block == nullptr)
      return QAV_NO_MEMORY;
    held = wanted;
  }
  qavFileP->own = std::move(own);
  bufferClear(qavFileP->own);
  qavFileP->text = noText;
  TextStream &s = qavFileP->stream;
  s.read = read;
  s.user = user;
  s.blockSize = std::min(held, most);
  s.blockHeld = held;
  s.block = std::move(block);
  s.next = s.block.get();
  setLimit(s, s.next);
  startLine(s);
  s.lineStart = s.previousLineStart = s.tokenStart = s.heldStart = addressOf(s.next);
  return QAV_OK;
}

int readDescriptor(void *user, void *buffer, std::size_t size, std::size_t *count) {
  const long got = hostRead(static_cast<QavFile *>(user)->fd, static_cast<unsigned char *>(buffer), size);
  *count = got > 0 ? static_cast<std::size_t>(got) : 0;
  return got < 0 ? 1 : 0;
}

int readMemory(void *user, void *buffer, std::size_t size, std::size_t *count) {
  std::string_view &memory = static_cast<QavFile *>(user)->memory;
  *count = std::min(memory.size(), size);
  if (*count > 0)
    std::memcpy(buffer, memory.data(), *count);
  memory.remove_prefix(*count);
  return 0;
}

} // namespace

void qavFileCheckFailed(const char *condition, const char *file, int line) {
  (void)std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  (void)std::fflush(stderr);
  std::abort();
}

QavStatus qavFileStartFile(QavFile *qavFileP, const char *name, std::size_t blockSize) {
  QAV_CHECK(name != nullptr, "qavfile.cpp");
  const int fd = hostOpenRead(name);
  if (fd < 0) {
    qavFileRelease(qavFileP);
    return QAV_NOT_FOUND;
  }
  const QavStatus status = qavFileStartDescriptor(qavFileP, fd, blockSize);
  if (status != QAV_OK) {
    hostClose(fd);
    return status;
  }
  qavFileP->ownsFd = 1;
  return QAV_OK;
}

QavStatus qavFileStartDescriptor(QavFile *qavFileP, int fd, std::size_t blockSize) {
  const QavStatus status =
      startReader(qavFileP, readDescriptor, qavFileP, blockFor(hostFileSize(fd), blockSize), blockSize);
  if (status == QAV_OK)
    qavFileP->fd = fd;
  return status;
}

QavStatus qavFileStartMemory(QavFile *qavFileP, std::string_view bytes, std::size_t blockSize) {
  const QavStatus status =
      startReader(qavFileP, readMemory, qavFileP, blockFor(static_cast<long long>(bytes.size()), blockSize), blockSize);
  if (status == QAV_OK)
    qavFileP->memory = bytes;
  return status;
}

QavStatus qavFileStartReader(QavFile *qavFileP, QavReadFunction read, void *user, std::size_t blockSize) {
  return startReader(qavFileP, read, user, blockSize, blockSize);
}

void qavFileRelease(QavFile *qavFileP) {
  if (qavFileP->ownsFd)
    hostClose(qavFileP->fd);
  qavFileP->fd = -1;
  qavFileP->ownsFd = 0;
  qavFileP->memory = {};
  qavFileP->stream.read = nullptr;
  qavFileP->stream.user = nullptr;
}

QavPosition qavFileTokenPosition(const QavFile *qavFileP) {
  const TokenKind kind = qavFileP->kind;
  if (kind == TokenKind{} || kind == TOK_EOF || (kind == TOK_ERROR && qavFileP->status != QAV_EOF_IN_STRING))
    return {};
  // A line end, or a string that its line feed ended, began on the physical line before the
  // reader's; any other token, an unclosed string at the end of the source too, on the reader's.
  const TextStream &s = qavFileP->stream;
  const bool endedItsLine = qavFileTokenEndedItsLine(qavFileP);
  const std::uintptr_t lineStart = endedItsLine ? s.previousLineStart : s.lineStart;
  QavPosition position;
  position.line = qavFileTokenLine(qavFileP);
  position.column = static_cast<std::int64_t>(s.tokenStart - lineStart) + 1;
  // A token's text is its bytes as they stand, but for the line feed that ends a string (a CR LF
  // there is one character of the text), which is not counted; an equals sign has no text.
  std::size_t length = kind == TOK_EQUALS ? 1 : qavFileP->text.size();
  if (kind == TOK_NEWLINE || (endedItsLine && kind == TOK_STRING))
    length = kind == TOK_NEWLINE ? 0 : length - 1;
  position.length = static_cast<std::int64_t>(length);
  return position;
}

TokenKind qavFileReadToken(QavFile *qavFileP) {
  if (readPlainToken(qavFileP)) // never while the reader is in its error state, for no bytes are at hand then
    return qavFileP->kind;
  readToken(qavFileP);
  if (qavFileP->status != QAV_OK)
    qavFileP->kind = TOK_ERROR;
  return qavFileP->kind;
}

void qavFileSkipLine(QavFile *qavFileP) {
  const bool lineEndPushedBack = qavFileP->backedUp && qavFileP->kind == TOK_NEWLINE;
  qavFileP->backedUp = 0;
  if (lineEndPushedBack)
    return; // the line it ends is counted already
  for (;;) {
    if (!takeRun(qavFileP, commentBytes, nullptr))
      break;
    const int c = takeChar(qavFileP);
    if (c == '\n' || c == endOfInput)
      break;
  }
  endLine(qavFileP);
}

// ---- The text of a physical line ----------------------------------------------------------------

namespace {

// The physical line that the reader's next byte stands on, counting every line feed taken.
std::int64_t readerLine(const QavFile *qavFileP) { return qavFileP->line + qavFileP->stringLineFeeds; }

// The bytes taken from `from` on: those of the kept bytes, when it stands before the block, and
// those of the block up to `next`.
struct Taken {
  std::string_view kept;
  std::string_view block;
};

Taken takenFrom(const TextStream &s, std::uintptr_t from) {
  const char *block = reinterpret_cast<const char *>(s.block.get());
  const std::size_t inBlock = static_cast<std::size_t>(s.next - s.block.get());
  const std::size_t back = behind(s, from);
  if (back <= inBlock)
    return {{}, {block + (inBlock - back), back}};
  QAV_CHECK(back - inBlock <= s.kept.length, "qavfile.cpp");
  const std::size_t before = back - inBlock;
  return {{s.kept.bytes.get() + (s.kept.length - before), before}, {block, inBlock}};
}

// The first line feed at or after `from` among the bytes taken, or `next` when there is none.
std::uintptr_t lineFeedFrom(const TextStream &s, std::uintptr_t from) {
  const Taken taken = takenFrom(s, from);
  const std::size_t inKept = taken.kept.find('\n');
  if (inKept != std::string_view::npos)
    return from + inKept;
  const std::size_t inBlock = taken.block.find('\n');
  return from + taken.kept.size() + (inBlock != std::string_view::npos ? inBlock : taken.block.size());
}

// Where physical line `line` begins: the reader's line, the one before it, or one from the line
// held on, the line feeds before it counted from the held line's start.
std::uintptr_t lineStartOf(const QavFile *qavFileP, std::int64_t line) {
  const TextStream &s = qavFileP->stream;
  const std::int64_t reader = readerLine(qavFileP);
  if (line == reader)
    return s.lineStart;
  if (line == reader - 1)
    return s.previousLineStart;
  QAV_CHECK(qavFileP->heldLine > 0 && line >= qavFileP->heldLine && line < reader, "qavfile.cpp");
  std::uintptr_t at = s.heldStart;
  for (std::int64_t n = line - qavFileP->heldLine; n > 0; --n)
    at = lineFeedFrom(s, at) + 1;
  return at;
}

} // namespace

void qavFileHoldLine(QavFile *qavFileP, std::int64_t line) {
  if (line == qavFileP->heldLine)
    return;
  if (line > 0) {
    QAV_CHECK(line >= readerLine(qavFileP) - 1 || (qavFileP->heldLine > 0 && line > qavFileP->heldLine), "qavfile.cpp");
    qavFileP->stream.heldStart = lineStartOf(qavFileP, line);
  }
  qavFileP->heldLine = line;
}

void qavFileReadToLineEnd(QavFile *qavFileP) {
  if (qavFileFailed(qavFileP))
    return;
  TextStream &s = qavFileP->stream;
  for (;;) {
    unsigned char *p = scan::skipUntil<'\n', stopByte>(s.next);
    if (addressOf(p) > s.lineCap) { // the line grows too long before its end: its text ends there
      s.next += s.lineCap - addressOf(s.next);
      return;
    }
    if (p < s.limit) { // its line feed, or a Ctrl-Z that ends the text
      s.next = *p == '\n' ? p + 1 : p;
      return;
    }
    s.next = p;
    if (!refill(qavFileP))
      return;
  }
}

std::string_view qavFileKeptLineText(const QavFile *qavFileP, std::int64_t line, TextBuffer &out) {
  const TextStream &s = qavFileP->stream;
  const std::uintptr_t start = lineStartOf(qavFileP, line);
  const std::uintptr_t stop = qavFileFailed(qavFileP) ? qavFileP->errorEnd : addressOf(s.next);
  const std::uintptr_t lineFeed = lineFeedFrom(s, start);
  const bool endsAtLineFeed = behind(s, lineFeed) > 0 && behind(s, lineFeed) >= behind(s, stop);
  const std::uintptr_t end = endsAtLineFeed ? lineFeed : stop;
  QAV_CHECK(behind(s, start) >= behind(s, end), "qavfile.cpp");
  const Taken taken = takenFrom(s, start);
  std::size_t length = behind(s, start) - behind(s, end);
  const auto byteAt = [&](std::size_t i) {
    return i < taken.kept.size() ? taken.kept[i] : taken.block[i - taken.kept.size()];
  };
  if (endsAtLineFeed && length > 0 && byteAt(length - 1) == '\r')
    --length;
  if (taken.kept.empty()) // the whole line stands in the block
    return taken.block.substr(0, length);
  const std::size_t fromKept = std::min(length, taken.kept.size());
  bufferAssign(out, taken.kept.substr(0, fromKept));
  bufferAppend(out, taken.block.substr(0, length - fromKept));
  return bufferView(out);
}

} // namespace qav2tuz
