// Every text that the program writes to the console, in one place: the formats, whose %s or %d
// is filled with an argument copied as it stands, and the texts that fill them.
#pragma once

#include "output.h"

#include <string_view>

namespace msg {

// The usage banner, in its four writes.
inline constexpr Format usage[] = {
    "-----------------------------------------------------\n",
    "QAV2TUZ Version 1.0 -- QAV to TUZ Translation Utility\n",
    "-----------------------------------------------------\n\n",
    "Format: QAV2TUZ <qav file> [<tuz file>]\n\n",
};
inline constexpr Format version = "QAV2TUZ Version 1.0\n";

// The driver's console dialogue.
inline constexpr Format outOfMemory = "Out of memory\n";
inline constexpr Format sourceNotFound = "\"%s\" not found\n";
inline constexpr Format permissionDenied = "Permission to write to '%s' denied\n";
inline constexpr Format outputIsSource = "Cannot write to '%s': it is the source file\n";
inline constexpr Format overwriteQuestion = "Overwrite '%s' (y or n)? ";
inline constexpr Format unableToOpen = "Unable to open %s\n";
inline constexpr Format unableToWrite = "Unable to write %s\n";
inline constexpr std::string_view standardOutputName = "standard output";

// The two forms of a diagnostic about the source: file name, line number, message.
inline constexpr Format warningLine = "%s(%d) : warning: %s\n";
inline constexpr Format errorLine = "%s(%d) : error: %s\n";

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
