// The reader's scans that look at many bytes at once, for the runs of a token: a word, a run of
// spaces, a string or a comment. Each reads from `p` to the first byte of its kind, and may read
// up to fifteen bytes past it: the read block has room after its stop byte for that.
#pragma once

#include <cstdint>
#include <cstring>

#include "textbuffer.h"

#if defined(__SSE2__) && !defined(QAV2TUZ_WORD_SCANS) && !defined(QAV2TUZ_BYTE_SCANS)
#include <emmintrin.h>
#endif

namespace scan {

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

} // namespace scan
