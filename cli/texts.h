// Every text that the command writes to the console, in one place: the formats, whose %s or %d
// is filled with an argument copied as it stands, and the texts that fill them. (The messages
// about a source come from the library, in src/messages.h.)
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
inline constexpr std::string_view outOfMemory = "Out of memory\n";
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

} // namespace msg
