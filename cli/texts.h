// Every text that the command writes to the console, in one place: the formats, whose one %s is
// filled with an argument copied as it stands, and the texts that fill them. (The messages about
// a source, and the form of a diagnostic line, come from the library.)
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

} // namespace msg
