// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Fingerprints are 64-bit FNV-1a hashes of their parts, each part preceded by its length (so that
// no two lists of parts give the same bytes), with MurmurHash3's finaliser over the result so that
// every bit of the parts reaches every bit of the hash. The recipe is part of the report's format:
// a report of an earlier run is compared by it, so it never changes under the same key.

#include "fingerprint.h"

#include "messages.h"
#include "report.h"

#include <initializer_list>

namespace qav2tuz {

namespace {

struct Hash {
  std::uint64_t value = 0xcbf29ce484222325u;

  void bytes(std::string_view text) {
    for (const char c : text) {
      value ^= static_cast<unsigned char>(c);
      value *= 0x100000001b3u;
    }
  }
  void number(std::uint64_t n) {
    for (int i = 0; i < 8; ++i) {
      value ^= (n >> (8 * i)) & 0xffu;
      value *= 0x100000001b3u;
    }
  }
  void part(std::string_view text) {
    number(text.size());
    bytes(text);
  }
  std::uint64_t end() const {
    std::uint64_t h = value;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    h ^= h >> 33;
    return h;
  }
};

} // namespace

std::uint64_t fingerprintLine(qav2tuz_code code, std::string_view subject, std::string_view lineText) {
  Hash h;
  for (const std::string_view part :
       {fingerprintKey, std::string_view(msg::all[code - 1]->identifier), subject, lineText})
    h.part(part);
  return h.end();
}

std::uint64_t fingerprintOf(std::string_view name, std::uint64_t line, std::uint64_t occurrence) {
  Hash h;
  h.part(fingerprintKey);
  h.part(name);
  h.number(line);
  h.number(occurrence);
  return h.end();
}

FingerprintText fingerprintText(std::uint64_t fingerprint) {
  FingerprintText text;
  for (int i = 15; i >= 0; --i, fingerprint >>= 4)
    text.digits[i] = "0123456789abcdef"[fingerprint & 0xfu];
  return text;
}

bool fingerprintRead(std::string_view text, std::uint64_t &fingerprint) {
  if (text.size() != 16)
    return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0)
      return false;
    value = value << 4 | static_cast<unsigned>(digit);
  }
  fingerprint = value;
  return true;
}

std::string fingerprintName(std::string_view source) {
  std::size_t cut = source.find_last_of(hostPaths.windows ? "/\\" : "/");
  if (hostPaths.windows && cut == std::string_view::npos && source.size() >= 2 && source[1] == ':')
    cut = 1; // "C:name"
  return std::string(cut == std::string_view::npos ? source : source.substr(cut + 1));
}

} // namespace qav2tuz
