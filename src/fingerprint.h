// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The fingerprint of a diagnostic: what stays the same when the lines around it move, so that two
// runs' reports can tell a new loss from one seen before. It is made from the map's name inside the
// folder the run was given, the diagnostic's code, the word it quotes, the text of its source line
// and its occurrence among the diagnostics of that map with the same code, word and line text; the
// line number is not part of it.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qav2tuz {

/// The key under which a report's writers name the fingerprints (SARIF's partialFingerprints).
inline constexpr std::string_view fingerprintKey = "qav2tuz/v1";

/// What the diagnostics of one map with this code, word and line text share: the key by which
/// their occurrences are counted.
std::uint64_t fingerprintLine(qav2tuz_code code, std::string_view subject, std::string_view lineText);

/// The fingerprint of the diagnostic of map `name` with that line key, the `occurrence`-th (from 0)
/// of the map's diagnostics with it.
std::uint64_t fingerprintOf(std::string_view name, std::uint64_t line, std::uint64_t occurrence);

/// A fingerprint as the reports write it: 16 lowercase hexadecimal digits.
struct FingerprintText {
  char digits[16];
  std::string_view view() const { return {digits, sizeof digits}; }
};
FingerprintText fingerprintText(std::uint64_t fingerprint);

/// Reads a fingerprint as fingerprintText writes it; false for any other text.
bool fingerprintRead(std::string_view text, std::uint64_t &fingerprint);

/// The name of a map inside the folder the run was given, for a source named alone: its last part.
std::string fingerprintName(std::string_view source);

} // namespace qav2tuz
