// Helpers shared by the unit tests.
#pragma once

#include "qavfile.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

/// Prints a token kind by its name, so that a failure reads TOK_WORD rather than 3.
inline const char *tokenKindName(TokenKind kind) {
  switch (kind) {
  case TOK_STRING:
    return "TOK_STRING";
  case TOK_COMMENT:
    return "TOK_COMMENT";
  case TOK_WORD:
    return "TOK_WORD";
  case TOK_EQUALS:
    return "TOK_EQUALS";
  case TOK_NUMBER:
    return "TOK_NUMBER";
  case TOK_NEWLINE:
    return "TOK_NEWLINE";
  case TOK_EOF:
    return "TOK_EOF";
  case TOK_ERROR:
    return "TOK_ERROR";
  }
  return "no token";
}

inline void PrintTo(TokenKind kind, std::ostream *os) { *os << tokenKindName(kind); }

struct ReaderDeleter {
  void operator()(QavFile *reader) const { qavFileClose(reader); }
};
using ReaderPtr = std::unique_ptr<QavFile, ReaderDeleter>;

/// A reader over bytes in memory; the bytes must outlive it.
inline ReaderPtr openMemory(std::string_view bytes) {
  QavStatus status = QAV_OK;
  return ReaderPtr(qavFileOpenMemory(bytes, &status));
}
