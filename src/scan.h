// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The reader's scans that look at many bytes at once, for the runs of a token: a word, a run of
// spaces, a string or a comment. Each reads from `p` to the first byte of its kind, and may read
// up to fifteen bytes past it: the read block has room after its stop byte for that.
#pragma once

#include <cstdint>
#include <cstring>

#include "textbuffer.h"

// Sixteen bytes at a time with the SSE2 instructions that every x86-64 processor has, or with the
// 128-bit SIMD of WebAssembly; eight on other hosts that keep the first byte lowest in a word;
// else one. (QAV2TUZ_WORD_SCANS and QAV2TUZ_BYTE_SCANS choose the narrower ones, so that the tests
// run them on this host too.)
#if defined(QAV2TUZ_WORD_SCANS) || defined(QAV2TUZ_BYTE_SCANS)
#define QAV_SCAN_SIXTEEN 0
#elif defined(__wasm__) && !defined(__wasm_simd128__)
#error "the WebAssembly build compiles the scans for SIMD: build with -msimd128 (cmake/webcode.cmake)"
#elif defined(__wasm_simd128__)
#define QAV_SCAN_SIXTEEN 1
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#define QAV_SCAN_SIXTEEN 1
#include <emmintrin.h>
#else
#define QAV_SCAN_SIXTEEN 0
#endif

namespace scan {

// Each scan runs to the first byte of its kind: skipAbove to the first below 0x21 (a blank, a line
// end, a control character or the stop byte), skipSpaces to the first that is not a space,
// skipUntil to the first of its `stops`.
#if QAV_SCAN_SIXTEEN
// Sixteen bytes, and the few steps that the scans take on them: no byte or each byte of one value,
// comparisons byte by byte, and the bytes that they flag as a mask of sixteen bits, the first byte
// lowest.
#ifdef __wasm_simd128__
using Sixteen = v128_t;
QAV_INLINE Sixteen sixteenAt(const unsigned char *p) { return wasm_v128_load(p); }
QAV_INLINE Sixteen none() { return wasm_i64x2_const(0, 0); }
QAV_INLINE Sixteen each(unsigned char c) { return wasm_u8x16_splat(c); }
QAV_INLINE Sixteen equal(Sixteen a, Sixteen b) { return wasm_i8x16_eq(a, b); }
QAV_INLINE Sixteen atMost(Sixteen a, Sixteen b) { return wasm_u8x16_le(a, b); }
QAV_INLINE Sixteen either(Sixteen a, Sixteen b) { return wasm_v128_or(a, b); }
QAV_INLINE unsigned marksOf(Sixteen flags) { return wasm_i8x16_bitmask(flags); }
#else
using Sixteen = __m128i;
QAV_INLINE Sixteen sixteenAt(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
QAV_INLINE Sixteen none() { return _mm_setzero_si128(); }
QAV_INLINE Sixteen each(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
QAV_INLINE Sixteen equal(Sixteen a, Sixteen b) { return _mm_cmpeq_epi8(a, b); }
QAV_INLINE Sixteen atMost(Sixteen a, Sixteen b) { return _mm_cmpeq_epi8(_mm_min_epu8(a, b), a); }
QAV_INLINE Sixteen either(Sixteen a, Sixteen b) { return _mm_or_si128(a, b); }
QAV_INLINE unsigned marksOf(Sixteen flags) { return static_cast<unsigned>(_mm_movemask_epi8(flags)); }
#endif

// The first of the sixteen bytes at `p` that nonzero `marks` flag, one bit each.
QAV_INLINE unsigned char *firstMarked(unsigned char *p, unsigned marks) { return p + __builtin_ctz(marks); }

// A word of up to sixteen bytes ends in the first step, so the word's length costs no branch.
QAV_INLINE unsigned char *skipAbove(unsigned char *p) {
  const Sixteen space = each(0x20);
  for (;; p += 16) {
    if (const unsigned below = marksOf(atMost(sixteenAt(p), space)))
      return firstMarked(p, below);
  }
}

QAV_INLINE unsigned char *skipSpaces(unsigned char *p) {
  for (;; p += 16) {
    if (const unsigned other = ~marksOf(equal(sixteenAt(p), each(' '))) & 0xffffu)
      return firstMarked(p, other);
  }
}

template <unsigned char... stops> QAV_INLINE unsigned char *skipUntil(unsigned char *p) {
  for (;; p += 16) {
    const Sixteen bytes = sixteenAt(p);
    Sixteen hits = none();
    ((hits = either(hits, equal(bytes, each(stops)))), ...);
    if (const unsigned found = marksOf(hits))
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
