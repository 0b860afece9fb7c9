// Every text that the program writes to the console, in one place. A %s or %d is filled with an
// argument copied literally (formatText); source text never becomes a format.
#pragma once

#include <string_view>

namespace msg {

// The usage banner, in its four writes.
inline constexpr std::string_view usage[] = {
    "-----------------------------------------------------\n",
    "QAV2TUZ Version 1.0 -- QAV to TUZ Translation Utility\n",
    "-----------------------------------------------------\n\n",
    "Format: QAV2TUZ <qav file> [<tuz file>]\n\n",
};
inline constexpr std::string_view version = "QAV2TUZ Version 1.0\n";

// The driver's console dialogue.
inline constexpr std::string_view outOfMemory = "Out of memory\n";
inline constexpr std::string_view sourceNotFound = "\"%s\" not found\n";
inline constexpr std::string_view permissionDenied = "Permission to write to '%s' denied\n";
inline constexpr std::string_view outputIsSource = "Cannot write to '%s': it is the source file\n";
inline constexpr std::string_view overwriteQuestion = "Overwrite '%s' (y or n)? ";
inline constexpr std::string_view unableToOpen = "Unable to open %s\n";
inline constexpr std::string_view unableToWrite = "Unable to write %s\n";
inline constexpr std::string_view standardOutputName = "standard output";

// The two forms of a diagnostic about the source: file name, line number, message.
inline constexpr std::string_view warningLine = "%s(%d) : warning: %s\n";
inline constexpr std::string_view errorLine = "%s(%d) : error: %s\n";

// Warnings of the key-mapping statement. Those that end in "line skipped" drop the line.
inline constexpr std::string_view shiftConverted = "Shift state '%s' converted to '%s'";
inline constexpr std::string_view shiftIgnored = "Shift state '%s' ignored";
inline constexpr std::string_view keyNotSupported = "Key '%s' not supported; line skipped";
inline constexpr std::string_view int16NotSupported = "Int 16 spec not supported; line skipped";
inline constexpr std::string_view int9NotSupported = "Int 9 modifier not supported; line skipped";
inline constexpr std::string_view keyNotRecognized = "Key '%s' not recognized; line skipped";
inline constexpr std::string_view functionNotRecognized = "Function '%s' not recognized; line skipped";
inline constexpr std::string_view functionNotSupported = "Function '%s' not supported; line skipped";

// Errors that end the translation.
inline constexpr std::string_view equalsExpected = "Equals sign expected after key; translation stopped";
inline constexpr std::string_view functionExpected = "Function expected after equals sign; translation stopped";
inline constexpr std::string_view eofInString = "End of file inside a quoted string; translation stopped";
inline constexpr std::string_view lineTooLong = "Line too long; translation stopped";
inline constexpr std::string_view readFailed = "Unable to read source; translation stopped";

} // namespace msg
