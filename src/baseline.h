// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The baseline of a report: the diagnostics of an earlier run's JSON report, by fingerprint, so
// that this run's can be told new or unchanged, and those the earlier run had and this one has not
// listed as gone.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qav2tuz {

/// A diagnostic of the baseline, with what a SARIF log says of one that is gone.
struct BaselineDiagnostic {
  std::uint64_t fingerprint = 0;
  std::size_t map = 0; ///< its map, in Baseline::sources
  qav2tuz_code code = QAV2TUZ_CODE_NONE;
  qav2tuz_severity severity = QAV2TUZ_WARNING;
  std::int64_t line = 0, positionLine = 0, positionColumn = 0, positionLength = 0;
  std::string message; ///< as the report wrote it: UTF-8, source bytes 128 to 255 as code page 437
};

struct Baseline {
  bool given = false;
  std::vector<std::string> sources; ///< the path of each map with diagnostics, as its report named it
  std::vector<BaselineDiagnostic> diagnostics;
  std::unordered_map<std::uint64_t, std::int64_t> unmatched; ///< fingerprint -> diagnostics not yet met again
  std::int64_t fresh = 0, unchanged = 0;                     ///< this run's diagnostics, new and met again

  /// The baseline's diagnostics not met again: each one met took one from `unmatched`.
  std::int64_t gone() const { return static_cast<std::int64_t>(diagnostics.size()) - unchanged; }
};

/// The most bytes a baseline may take.
inline constexpr std::uint64_t baselineLimit = std::uint64_t{1} << 30;

/// Reads a JSON report through `read` into `baseline`. Answers true for a report of this format
/// with fingerprints; else false, with why not in `why`, in words that name no option of a
/// command. Throws std::bad_alloc when memory runs out.
bool baselineRead(Baseline &baseline, qav2tuz_read_fn read, void *user, std::string &why);

} // namespace qav2tuz
