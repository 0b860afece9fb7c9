#include "qavfile.h"

#include "host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t blockSize = std::size_t{128} * 1024;
constexpr int endOfInput = -1;
constexpr int ctrlZ = 26;

// After the bytes at hand stands a stop byte, which no run of a token takes: a scan needs no
// bounds check and only looks at the position where it stopped. The scans that look at many
// bytes at once may also read up to fifteen bytes past the stop byte; the block has room for them.
constexpr unsigned char stopByte = ctrlZ;
constexpr std::size_t blockRoom = blockSize + 16 + readableSpan; // and the span of a token text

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

// Enters the error state; the first cause is the one that stays.
void fail(QavFile *qavFileP, QavStatus status) {
  if (qavFileP->status == QAV_OK) {
    qavFileP->status = status;
    qavFileP->errorLine = qavFileP->line;
  }
  endInput(qavFileP->stream);
}

// ---- The text layer ---------------------------------------------------------------------------
// Characters reach the reader one at a time through takeChar, or as runs of ordinary bytes
// through takeRun; untakeChar gives the last character back. A carriage return directly before a
// line feed is dropped, a Ctrl-Z ends the input, and a line that grows past qavMaxLineLength
// characters puts the reader into its error state. A line feed is not counted in the line's
// length here: whether it ends the line is for the token layer to say.

// Fills the read block from the file or the bytes in memory, keeping the bytes not yet taken (at
// most a carriage return whose follower is still unknown). Answers 1 when bytes are at hand.
int refill(QavFile *qavFileP) {
  TextStream &s = qavFileP->stream;
  if (s.ended)
    return s.next < s.limit;
  // The block is about to change: a token text that stands in it moves to the reader's own copy.
  const char *blockStart = reinterpret_cast<const char *>(s.block.get());
  if (qavFileP->text.data() >= blockStart && qavFileP->text.data() < blockStart + blockRoom) {
    bufferAssign(qavFileP->own, qavFileP->text);
    qavFileP->text = bufferView(qavFileP->own);
  }
  const std::size_t kept = static_cast<std::size_t>(s.limit - s.next);
  s.lineCap -= static_cast<std::uintptr_t>(s.next - s.block.get()); // the bytes move to the front
  std::memmove(s.block.get(), s.next, kept);
  unsigned char *const room = s.block.get() + kept;
  long count = 0;
  if (s.fd >= 0) {
    count = hostRead(s.fd, room, blockSize - kept);
  } else {
    count = static_cast<long>(std::min(s.memory.size(), blockSize - kept));
    std::memcpy(room, s.memory.data(), static_cast<std::size_t>(count));
    s.memory.remove_prefix(static_cast<std::size_t>(count));
  }
  s.next = s.block.get();
  setLimit(s, room + std::max(count, 0L));
  if (count < 0)
    fail(qavFileP, QAV_READ_ERROR);
  else if (count == 0)
    s.ended = 1;
  return s.next < s.limit;
}

// The length of the current line is kept as the address that `next` may reach before the line
// holds more than qavMaxLineLength characters: every byte taken counts, and taking a byte that
// does not count (a line feed, the carriage return of a CR LF) moves that address on by one.

inline std::uintptr_t addressOf(const unsigned char *p) { return reinterpret_cast<std::uintptr_t>(p); }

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

// Gives back the character just taken; it is still in the buffer, just before `next`.
inline void untakeChar(QavFile *qavFileP, int c) {
  --qavFileP->stream.next;
  if (c == '\n')
    --qavFileP->stream.lineCap;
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

// A line feed that ends a line: the next line starts empty.
void endLine(QavFile *qavFileP) {
  startLine(qavFileP->stream);
  ++qavFileP->line;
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
      lineFits(qavFileP);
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

// Scans that look at many bytes at once: sixteen with the SSE2 instructions that every x86-64
// processor has, eight on other hosts that keep the first byte lowest in a word, else one. Each
// runs to the first byte of its kind: skipAbove to the first below 0x21 (a blank, a line end, a
// control character or the stop byte), skipSpaces to the first that is not a space, skipUntil to
// the first of its `stops`. (QAV2TUZ_WORD_SCANS and QAV2TUZ_BYTE_SCANS choose the narrower ones,
// so that the tests run them on this host too.)
#if defined(__SSE2__) && !defined(QAV2TUZ_WORD_SCANS) && !defined(QAV2TUZ_BYTE_SCANS)
#define QAV_SCAN_SIXTEEN 1
#else
#define QAV_SCAN_SIXTEEN 0
#endif

#if QAV_SCAN_SIXTEEN
QAV_INLINE __m128i sixteenAt(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// The first of the sixteen bytes at `p` that a nonzero `marks` flags, one bit each.
QAV_INLINE unsigned char *firstMarked(unsigned char *p, int marks) {
  return p + __builtin_ctz(static_cast<unsigned>(marks));
}

// A word of up to sixteen bytes ends in the first step, so the word's length costs no branch.
QAV_INLINE unsigned char *skipAbove(unsigned char *p) {
  const __m128i space = _mm_set1_epi8(0x20);
  for (;; p += 16) {
    const __m128i bytes = sixteenAt(p);
    if (const int below = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, space), bytes)))
      return firstMarked(p, below);
  }
}

QAV_INLINE unsigned char *skipSpaces(unsigned char *p) {
  for (;; p += 16) {
    if (const int other = ~_mm_movemask_epi8(_mm_cmpeq_epi8(sixteenAt(p), _mm_set1_epi8(' '))) & 0xffff)
      return firstMarked(p, other);
  }
}

template <unsigned char... stops> QAV_INLINE unsigned char *skipUntil(unsigned char *p) {
  for (;; p += 16) {
    const __m128i bytes = sixteenAt(p);
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(stops))))), ...);
    if (const int found = _mm_movemask_epi8(hits))
      return firstMarked(p, found);
  }
}
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(QAV2TUZ_BYTE_SCANS)
constexpr std::uint64_t eachByte = 0x0101010101010101u;

QAV_INLINE std::uint64_t eightAt(const unsigned char *p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first of the eight bytes at `p` that a nonzero `marks` flags, by its top bit or any bit.
QAV_INLINE unsigned char *firstMarked(unsigned char *p, std::uint64_t marks) {
  return p + (__builtin_ctzll(marks) >> 3);
}

// (The lowest byte flagged by the borrow trick is always a true one.)
QAV_INLINE unsigned char *skipAbove(unsigned char *p) {
  for (;; p += 8) {
    const std::uint64_t x = eightAt(p);
    if (const std::uint64_t below = (x - 0x21 * eachByte) & ~x & 0x80 * eachByte)
      return firstMarked(p, below);
  }
}

QAV_INLINE unsigned char *skipSpaces(unsigned char *p) {
  for (;; p += 8) {
    if (const std::uint64_t other = eightAt(p) ^ 0x20 * eachByte)
      return firstMarked(p, other);
  }
}

#else
QAV_INLINE unsigned char *skipAbove(unsigned char *p) {
  while (*p > 0x20)
    ++p;
  return p;
}

QAV_INLINE unsigned char *skipSpaces(unsigned char *p) {
  while (*p == ' ')
    ++p;
  return p;
}
#endif

#if !QAV_SCAN_SIXTEEN
template <unsigned char... stops> QAV_INLINE unsigned char *skipUntil(unsigned char *p) {
  while (((*p != stops) && ...))
    ++p;
  return p;
}
#endif

// A run of blanks, from `p`: most are one space; a longer run of spaces goes many at a time.
QAV_INLINE unsigned char *skipPlainBlanks(unsigned char *p) {
  if (!plainBlanks.has[*p])
    return p;
  ++p;
  while (plainBlanks.has[*p])
    p = *p == ' ' ? skipSpaces(p) : p + 1;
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
// or a quoted string closed on its line. Answers 0, having changed nothing, when the token meets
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
    for (p = skipAbove(p + 1); !endsWord.has[*p]; p = skipAbove(p + 1)) {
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
    qavFileP->kind = TOK_NEWLINE;
    qavFileP->text = {};
    endLine(qavFileP);
    return 1;
  } else if (kind == TOK_EQUALS) {
    ++p;
  } else if (kind == TOK_STRING) {
    p = skipUntil<'"', '\n', '\r', stopByte>(p + 1); // the bytes no string run takes
    if (*p != '"' && *p != '\n')
      return 0;
    ++p; // the closing quote, or the line feed that ends the string without ending the line
  } else if (kind == TOK_COMMENT) {
    p = skipUntil<'\n', '\r', stopByte>(p + 1); // the bytes no comment run takes
    if (!lineEndAt(p))
      return 0;
  } else {
    return 0;
  }
  if (addressOf(p) > s.lineCap)
    return 0;
  s.next = p;
  qavFileP->kind = kind;
  if (kind == TOK_EQUALS)
    qavFileP->text = {};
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
  qavFileP->text = {}; // a new token: its text is built in the reader's own copy
  switch (c) {
  case '\n':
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

// A reader with an empty read block: the first token fills it.
QavFile *newReader(QavStatus *status) {
  QavFile *qavFileP = new (std::nothrow) QavFile;
  unsigned char *block = qavFileP != nullptr ? new (std::nothrow) unsigned char[blockRoom]() : nullptr;
  if (block == nullptr) {
    delete qavFileP;
    *status = QAV_NO_MEMORY;
    return nullptr;
  }
  qavFileP->stream.block.reset(block);
  qavFileP->stream.next = block;
  setLimit(qavFileP->stream, block);
  startLine(qavFileP->stream);
  return qavFileP;
}

} // namespace

void qavFileCheckFailed(const char *condition, const char *file, int line) {
  (void)std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  (void)std::fflush(stderr);
  std::abort();
}

QavFile *qavFileOpen(const char *name, QavStatus *status) {
  QAV_CHECK(name != nullptr, "qavfile.cpp");
  *status = QAV_OK;
  const int fd = hostOpenRead(name);
  if (fd < 0) {
    *status = QAV_NOT_FOUND;
    return nullptr;
  }
  QavFile *qavFileP = newReader(status);
  if (qavFileP == nullptr) {
    hostClose(fd);
    return nullptr;
  }
  qavFileP->stream.fd = fd;
  return qavFileP;
}

QavFile *qavFileOpenMemory(std::string_view bytes, QavStatus *status) {
  *status = QAV_OK;
  QavFile *qavFileP = newReader(status);
  if (qavFileP != nullptr)
    qavFileP->stream.memory = bytes;
  return qavFileP;
}

void qavFileClose(QavFile *qavFileP) {
  if (qavFileP->stream.fd >= 0)
    hostClose(qavFileP->stream.fd);
  delete qavFileP;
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
