// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Every message of the translator about a source, in one place, each with its code: the format,
// whose %s is filled with an argument copied as it stands (the first is the word the message
// quotes, its subject), a short identifier and a line that describes it. A message that ends in
// "line skipped" drops its line; one that ends in "translation stopped" ends the translation, for
// the reason it names.
#pragma once

#include "qav2tuz/qav2tuz.h"

#include "output.h"

#include <iterator>
#include <string_view>

namespace qav2tuz {

// One message with everything that is known about it. Its effect is not stored but read from the
// ending of the format, so rewording that ending changes what skipsLine, stops and severity
// answer. Only stopReason repeats part of this, and wellFormed checks that the two agree.
struct Message {
  qav2tuz_code code;
  Format format;
  const char *identifier;
  const char *description;
  qav2tuz_stop_reason stopReason; ///< QAV2TUZ_STOP_NONE for a warning

  constexpr bool skipsLine() const { return endsWith("; line skipped"); }
  constexpr bool stops() const { return endsWith("; translation stopped"); }
  // A skipped line is still a warning; only a message that stops the translation is an error.
  constexpr qav2tuz_severity severity() const { return stops() ? QAV2TUZ_ERROR : QAV2TUZ_WARNING; }

private:
  // Looks at the unfilled format, so an argument can't change the answer. For "Int 16 spec not
  // supported; line skipped", 39 characters, and the 14 of "; line skipped", it compares from
  // position 25. The size test comes first because the subtraction would wrap around for a text
  // shorter than the ending.
  constexpr bool endsWith(std::string_view end) const {
    const std::string_view text = format.text();
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
  }
};

namespace msg {

// Warnings of the key-mapping statement.
inline constexpr Message shiftConverted = {
    QAV2TUZ_CODE_SHIFT_CONVERTED, "Shift state '%s' converted to '%s'", "shift-state-converted",
    "A shift-state word that names one side became the shift of both sides.", QAV2TUZ_STOP_NONE};
// Has neither ending, so it warns without dropping the line.
inline constexpr Message shiftIgnored = {QAV2TUZ_CODE_SHIFT_IGNORED, "Shift state '%s' ignored", "shift-state-ignored",
                                         "A shift-state word that TUZ has no counterpart for was left out.",
                                         QAV2TUZ_STOP_NONE};
inline constexpr Message keyNotSupported = {QAV2TUZ_CODE_KEY_NOT_SUPPORTED, "Key '%s' not supported; line skipped",
                                            "key-not-supported", "A key that TUZ has no counterpart for.",
                                            QAV2TUZ_STOP_NONE};
inline constexpr Message int16NotSupported = {
    QAV2TUZ_CODE_INT16_NOT_SUPPORTED, "Int 16 spec not supported; line skipped", "int16-spec-not-supported",
    "A key code followed by a second number, the BIOS keyboard form, which TUZ does not take.", QAV2TUZ_STOP_NONE};
inline constexpr Message int9NotSupported = {
    QAV2TUZ_CODE_INT9_NOT_SUPPORTED, "Int 9 modifier not supported; line skipped", "int9-modifier-not-supported",
    "A key code with the E0-PREFIXED or E1-CTRL-PREFIXED modifier, which TUZ does not take.", QAV2TUZ_STOP_NONE};
// Differs from keyNotSupported, which is for a key that is known but has no counterpart.
inline constexpr Message keyNotRecognized = {
    QAV2TUZ_CODE_KEY_NOT_RECOGNIZED, "Key '%s' not recognized; line skipped", "key-not-recognized",
    "The token in the key's place is no key name, key code or shift state.", QAV2TUZ_STOP_NONE};
// The answer depends on the table selected at that point, not on the word alone.
inline constexpr Message functionNotRecognized = {
    QAV2TUZ_CODE_FUNCTION_NOT_RECOGNIZED, "Function '%s' not recognized; line skipped", "function-not-recognized",
    "A word that the function table in force does not hold.", QAV2TUZ_STOP_NONE};
inline constexpr Message functionNotSupported = {
    QAV2TUZ_CODE_FUNCTION_NOT_SUPPORTED, "Function '%s' not supported; line skipped", "function-not-supported",
    "A function that the table in force knows and TUZ has no counterpart for.", QAV2TUZ_STOP_NONE};

// Errors that end the translation.
inline constexpr Message equalsExpected = {QAV2TUZ_CODE_EQUALS_EXPECTED,
                                           "Equals sign expected after key; translation stopped", "equals-expected",
                                           "A key not followed by an equals sign.", QAV2TUZ_STOP_EQUALS_EXPECTED};
inline constexpr Message functionExpected = {
    QAV2TUZ_CODE_FUNCTION_EXPECTED, "Function expected after equals sign; translation stopped", "function-expected",
    "An equals sign not followed by a function, a quoted string or a character code.", QAV2TUZ_STOP_FUNCTION_EXPECTED};
// A line feed also ends a string in the reader, so this needs a source that ends, by a Ctrl-Z too,
// before either a closing quote or a line feed.
inline constexpr Message eofInString = {QAV2TUZ_CODE_EOF_IN_STRING,
                                        "End of file inside a quoted string; translation stopped", "eof-in-string",
                                        "The source ended inside a quoted string.", QAV2TUZ_STOP_EOF_IN_STRING};
// The reader enforces qavMaxLineLength, while the number here is plain text; change them together.
inline constexpr Message lineTooLong = {QAV2TUZ_CODE_LINE_TOO_LONG, "Line too long; translation stopped",
                                        "line-too-long", "A source line of more than 65,535 characters.",
                                        QAV2TUZ_STOP_LINE_TOO_LONG};
// The reader also takes a read that claims more bytes than it had room for as a failure.
inline constexpr Message readFailed = {QAV2TUZ_CODE_READ_ERROR, "Unable to read source; translation stopped",
                                       "read-error", "Reading the source failed.", QAV2TUZ_STOP_READ_ERROR};

/// Every message, in the order of their codes.
inline constexpr const Message *all[] = {
    &shiftConverted,   &shiftIgnored,          &keyNotSupported,      &int16NotSupported, &int9NotSupported,
    &keyNotRecognized, &functionNotRecognized, &functionNotSupported, &equalsExpected,    &functionExpected,
    &eofInString,      &lineTooLong,           &readFailed,
};

// Checks the table at compile time. A code must be its index plus one: shiftConverted at index 0
// has code 1, readFailed at index 12 has code 13. A stop reason must be present exactly when the
// text ends in a stop, and a stopping message may hold no placeholder.
constexpr bool wellFormed() {
  for (std::size_t i = 0; i < std::size(all); ++i) {
    const Message &m = *all[i];
    if (m.code != static_cast<qav2tuz_code>(i + 1) || m.stops() != (m.stopReason != QAV2TUZ_STOP_NONE) ||
        (m.stops() && m.format.placeholders() != 0))
      return false;
  }
  return true;
}
// Covers just the messages listed in all, so a new one has to be added there, in the place its
// code gives it, to be checked.
static_assert(wellFormed(), "codes in order from 1; each error names its stop reason and quotes nothing");

} // namespace msg
} // namespace qav2tuz
