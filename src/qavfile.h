// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The QAV source reader: a stream of tokens with one token of push-back, a line counter and the
// skipping of the rest of a line, over a text layer that applies the DOS text-mode rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "textbuffer.h"

namespace qav2tuz {

/// What qavFileGetToken hands out.
enum TokenKind : std::int16_t {
  TOK_STRING = 1,  ///< a quoted string: its quotes (or the line feed that ended it) included
  TOK_COMMENT = 2, ///< a semicolon and the rest of the line
  TOK_WORD = 3,    ///< any other run of characters that does not begin with a digit
  TOK_EQUALS = 4,  ///< an equals sign that begins a token
  TOK_NUMBER = 5,  ///< a run of characters that begins with a digit
  TOK_NEWLINE = 6, ///< the end of a line
  TOK_EOF = 7,     ///< the end of the source; hands out the text of the token before it
  TOK_ERROR = 8,   ///< the reader is in its error state; no text is handed out
};

/// The reader's status, and the result of opening a source.
enum QavStatus : std::int16_t {
  QAV_OK = 0,
  QAV_NO_MEMORY = 1,     ///< the reader could not be allocated
  QAV_NOT_FOUND = 6,     ///< the source cannot be opened for reading
  QAV_EOF_IN_STRING = 7, ///< the source ended inside a quoted string
  QAV_LINE_TOO_LONG = 8, ///< a line holds more than qavMaxLineLength characters
  QAV_READ_ERROR = 9,    ///< reading the source failed
};

/// The most characters a source line may hold, its line end not counted.
inline constexpr std::ptrdiff_t qavMaxLineLength = 65535;

/// The size of the read block; a build may choose a smaller one (QAV2TUZ_BLOCK_SIZE) so that
/// tests and the fuzzer meet block ends on small inputs.
#if defined(QAV2TUZ_BLOCK_SIZE)
inline constexpr std::size_t qavBlockSize = QAV2TUZ_BLOCK_SIZE;
#else
inline constexpr std::size_t qavBlockSize = std::size_t{128} * 1024;
#endif
static_assert(qavBlockSize >= 2, "a block holds a carriage return and the byte after it");

/// Fills `buffer` with up to `size` bytes of the source and sets `*count` to how many; a count of
/// 0 is the end of the source. Answers 0, or nonzero when reading failed.
using QavReadFunction = int (*)(void *user, void *buffer, std::size_t size, std::size_t *count);

/// The text layer: raw bytes from a read function, delivered as characters from one read block.
/// Positions in the source are kept as addresses in the block's terms: a refill, which moves the
/// bytes at hand to the front, moves them all alike, so that their differences stay true.
struct TextStream {
  QavReadFunction read = nullptr;         ///< where the bytes come from
  void *user = nullptr;                   ///< handed to `read`
  std::size_t blockSize = qavBlockSize;   ///< how many bytes one read may bring
  std::unique_ptr<unsigned char[]> block; ///< the read block, kept from one source to the next; a
                                          ///< stop byte follows the bytes at hand
  std::size_t blockHeld = 0;              ///< how many bytes the block was made for
  std::uint64_t blockOffset = 0;          ///< where the block's first byte stands in the source
  unsigned char *next = nullptr;          ///< the next byte not yet taken
  unsigned char *limit = nullptr;         ///< the end of the bytes at hand, where the stop byte stands
  int ended = 0;                          ///< no more bytes come: end, Ctrl-Z or failure
  std::uintptr_t lineCap = 0;             ///< the address `next` may reach before the current line is too long
  std::uintptr_t lineStart = 0;           ///< where the current physical line begins
  std::uintptr_t previousLineStart = 0;   ///< where the physical line before it began
  std::uintptr_t tokenStart = 0;          ///< where the most recent token's first byte stands
  std::uintptr_t heldStart = 0;           ///< where the line held for its text begins (QavFile::heldLine)
  TextBuffer kept; ///< the bytes of the previous line, the current one and a held one that a refill took
                   ///< out of the block: those just before the block's first byte, the last nearest it
};

/// The reader over one open source.
struct QavFile {
  TextStream stream;                  ///< where the characters come from; owned by the reader
  std::int64_t line = 1;              ///< the number of the line after the most recent token
  int backedUp = 0;                   ///< 1 while the most recent token is pushed back
  QavStatus status = QAV_OK;          ///< QAV_OK until the reader enters its error state, then final
  TokenKind kind{};                   ///< the kind of the most recent token; 0 before the first
  std::string_view text;              ///< the text of the most recent token: in the read block or in `own`
  TextBuffer own;                     ///< the reader's copy of a text that cannot stay in the read block
  std::int64_t errorLine = 0;         ///< the line number at which the reader entered its error state
  std::int64_t errorPhysicalLine = 0; ///< the physical line (every line feed counts) it was on then
  std::uintptr_t errorEnd = 0;        ///< where the text of that line ends: where the reader stopped, or
                                      ///< for a line too long where it became too long
  std::int64_t heldLine = 0;          ///< the physical line whose text is kept for a diagnostic, or 0
  std::int64_t stringLineFeeds = 0;   ///< line feeds that ended a quoted string, and so no line
  std::int64_t ctrlZOffset = -1;      ///< where the Ctrl-Z that ended the text stands, or -1
  int textAfterCtrlZ = 0;             ///< 1 when bytes followed that Ctrl-Z in the block that held it
  int fd = -1;                        ///< the file descriptor read from, or -1
  int ownsFd = 0;                     ///< 1 when the reader opened `fd` itself, and closes it
  std::string_view memory;            ///< the bytes in memory not yet read, for a reader over memory
};

/// Where a token stands in the source as an editor shows it: its physical line, counting every
/// line feed from 1, and its 1-based column, counting every byte of that line. (0, 0) is none.
/// Its length is the number of the token's bytes from there on its line: 0 for a line end.
struct QavPosition {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::int64_t length = 0;
};

/// Opens a source in a reader that the caller holds, such as the one inside a translation, so
/// that the parsers reach it at a fixed place rather than through a pointer. `qavFileP` is a reader
/// that is not open: new, or released; the buffers it grew on its last source are used again.
/// `blockSize` is the most that one read brings: a source known to be smaller, in memory or a
/// regular file, is read with a block of its size.
/// Each answers QAV_OK, QAV_NOT_FOUND (a named file only) or QAV_NO_MEMORY, and leaves a reader
/// that fails to open released. The bytes in memory must outlive the reader; they are read in
/// blocks as a file is. A descriptor stays the caller's: the reader never closes it.
QavStatus qavFileStartFile(QavFile *qavFileP, const char *name, std::size_t blockSize = qavBlockSize);
QavStatus qavFileStartDescriptor(QavFile *qavFileP, int fd, std::size_t blockSize = qavBlockSize);
QavStatus qavFileStartMemory(QavFile *qavFileP, std::string_view bytes, std::size_t blockSize = qavBlockSize);
QavStatus qavFileStartReader(QavFile *qavFileP, QavReadFunction read, void *user, std::size_t blockSize = qavBlockSize);

/// Closes a file that the reader opened itself and lets the source go; the reader may be opened
/// again, and keeps its buffers for that.
void qavFileRelease(QavFile *qavFileP);

/// Reads nothing more from the source: the bytes at hand are its last. (It may be called from
/// inside the reader's own read function.)
inline void qavFileStopReading(QavFile *qavFileP) { qavFileP->stream.ended = 1; }

/// Reads a new token from the source into the reader (the step behind qavFileGetToken).
TokenKind qavFileReadToken(QavFile *qavFileP);

/// Hands out the next token, or the pushed-back one, copying its text into `text` when given.
/// A pushed-back token is handed out again right here, without a call. (A read that fails leaves
/// TOK_ERROR as the kind, and nothing is read while a token is pushed back, so a pushed-back token
/// is an error token once the reader has failed.)
inline TokenKind qavFileGetToken(QavFile *qavFileP, std::string *text) {
  TokenKind kind;
  if (qavFileP->backedUp) {
    qavFileP->backedUp = 0;
    kind = qavFileP->kind;
  } else {
    kind = qavFileReadToken(qavFileP);
  }
  if (text != nullptr && kind != TOK_ERROR)
    text->assign(qavFileP->text);
  return kind;
}

/// The text of the most recent token, in the read block, the reader's own copy or, when it is
/// empty, a constant: valid until the next read. It is a readable text: the read block has room
/// after its bytes, the reader's copy is a buffer of at least 256 bytes, and the constant is
/// readableSpan bytes long.
inline std::string_view qavFileText(const QavFile *qavFileP) { return qavFileP->text; }

/// Takes back the most recent token; never twice in a row.
inline void qavFilePushBack(QavFile *qavFileP) {
  QAV_CHECK(!qavFileP->backedUp, "qavfile.h");
  qavFileP->backedUp = 1;
}

/// Discards the rest of the current line, its line end included, and any pushed-back token.
void qavFileSkipLine(QavFile *qavFileP);

/// The number of the line the reader stands on: a pushed-back line end takes its line back.
inline std::int64_t qavFileLineNumber(const QavFile *qavFileP) {
  return qavFileP->line - (qavFileP->backedUp && qavFileP->kind == TOK_NEWLINE ? 1 : 0);
}

/// The physical line, counting every line feed from 1, that the reader stands on: that of
/// qavFileLineNumber, and one more for each line feed that ended a quoted string before it.
inline std::int64_t qavFilePhysicalLine(const QavFile *qavFileP) {
  return qavFileLineNumber(qavFileP) + qavFileP->stringLineFeeds;
}

/// The text of the most recent token as a readable text.
inline ReadableText qavFileReadableText(const QavFile *qavFileP) { return ReadableText(qavFileP->text); }

/// 1 when the most recent token ended its physical line: a line end, or a quoted string that its line
/// feed closed. (At the end of the source, the token before it.)
inline bool qavFileTokenEndedItsLine(const QavFile *qavFileP) {
  const TokenKind kind = qavFileP->kind;
  if (kind == TOK_NEWLINE)
    return true;
  const std::string_view text = qavFileP->text;
  return (kind == TOK_STRING || kind == TOK_EOF) && !text.empty() && text.back() == '\n';
}

/// The physical line, counting every line feed from 1, on which the most recent token begins. At
/// the end of the source it is the line the source ends on, or, after a quoted string that its
/// line feed closed, that string's line.
inline std::int64_t qavFileTokenLine(const QavFile *qavFileP) {
  return qavFileP->line + qavFileP->stringLineFeeds - (qavFileTokenEndedItsLine(qavFileP) ? 1 : 0);
}

/// Where the most recent token begins: (0, 0) for the end of the source, and for an error other
/// than the end of the source inside a string, whose opening quote it gives.
QavPosition qavFileTokenPosition(const QavFile *qavFileP);

/// Answers 1 once the reader is in its error state.
inline int qavFileFailed(const QavFile *qavFileP) { return qavFileP->status != QAV_OK; }

// ---- The text of a physical line, for the diagnostics about it ------------------------------
// The reader keeps the bytes of the physical line before the one it is on and of that one, and,
// while a line is held, of every line from the held one on, so that the whole text of each is
// known once the reader has passed its end.

/// Holds physical line `line` (the reader's or the one before it, or one at or after the line
/// held) and every line after it, letting the lines before it go; 0 holds none.
void qavFileHoldLine(QavFile *qavFileP, std::int64_t line);

/// 1 once the reader has passed the end of physical line `line`, or the source has ended.
inline int qavFileLineEnded(const QavFile *qavFileP, std::int64_t line) {
  const TextStream &s = qavFileP->stream;
  return line < qavFileP->line + qavFileP->stringLineFeeds || (s.ended && s.next == s.limit);
}

/// Reads on, taking nothing as a token, through the end of the line the reader is on, so that its
/// text is known: for a translation that stopped in its middle. Nothing that a translation
/// reports changes (a Ctrl-Z that ends the text there is not recorded).
void qavFileReadToLineEnd(QavFile *qavFileP);

/// The general case of qavFileLineText: any line that it takes, from the block and the kept bytes.
std::string_view qavFileKeptLineText(const QavFile *qavFileP, std::int64_t line, TextBuffer &out);

/// The text of physical line `line`, one that has ended (qavFileLineEnded, or after
/// qavFileReadToLineEnd) and is the reader's, the one before it or held: its bytes as the source
/// holds them, without its line end, in the read block or copied into `out`, valid until the next
/// read. Its last line ends at the end of the source, at a Ctrl-Z, where reading failed, or where
/// it became too long. The common case costs no call: the line before the reader's, whole in the
/// block, its line feed just before the reader's line.
inline std::string_view qavFileLineText(const QavFile *qavFileP, std::int64_t line, TextBuffer &out) {
  const TextStream &s = qavFileP->stream;
  const auto next = reinterpret_cast<std::uintptr_t>(s.next);
  const std::size_t inBlock = static_cast<std::size_t>(s.next - s.block.get());
  const std::size_t previous = next - s.previousLineStart; // how far each stands behind `next`
  const std::size_t current = next - s.lineStart;
  const char *end = reinterpret_cast<const char *>(s.next) - current; // where the reader's line begins
  if (line != qavFileP->line + qavFileP->stringLineFeeds - 1 || previous > inBlock || current >= previous ||
      end[-1] != '\n' || qavFileFailed(qavFileP))
    return qavFileKeptLineText(qavFileP, line, out);
  const char *text = reinterpret_cast<const char *>(s.next) - previous;
  std::size_t length = previous - current - 1;
  if (length > 0 && text[length - 1] == '\r')
    --length;
  return {text, length};
}

} // namespace qav2tuz
