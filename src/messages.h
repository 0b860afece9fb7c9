// Every message of the translator about a source, in one place: the formats, whose %s is filled
// with an argument copied as it stands, and the fixed texts. (The command's own console texts,
// and the form of a diagnostic line, stand in cli/texts.h.)
#pragma once

#include "output.h"

#include <string_view>

namespace msg {

// Warnings of the key-mapping statement. Those that end in "line skipped" drop the line.
inline constexpr Format shiftConverted = "Shift state '%s' converted to '%s'";
inline constexpr Format shiftIgnored = "Shift state '%s' ignored";
inline constexpr Format keyNotSupported = "Key '%s' not supported; line skipped";
inline constexpr Format int16NotSupported = "Int 16 spec not supported; line skipped";
inline constexpr Format int9NotSupported = "Int 9 modifier not supported; line skipped";
inline constexpr Format keyNotRecognized = "Key '%s' not recognized; line skipped";
inline constexpr Format functionNotRecognized = "Function '%s' not recognized; line skipped";
inline constexpr Format functionNotSupported = "Function '%s' not supported; line skipped";

// Errors that end the translation.
inline constexpr std::string_view equalsExpected = "Equals sign expected after key; translation stopped";
inline constexpr std::string_view functionExpected = "Function expected after equals sign; translation stopped";
inline constexpr std::string_view eofInString = "End of file inside a quoted string; translation stopped";
inline constexpr std::string_view lineTooLong = "Line too long; translation stopped";
inline constexpr std::string_view readFailed = "Unable to read source; translation stopped";

} // namespace msg
