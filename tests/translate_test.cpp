// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "test_support.h"
#include "translate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lets the expected lines below state their padding as a count that can be checked by adding up
// columns; a count of 0 gives an empty string.
std::string spaces(std::size_t n) { return std::string(n, ' '); }

// A written line padded to 45 characters, or given one space when it is as long or longer.
std::string line45(const std::string &text) { return text + spaces(text.size() < 45 ? 45 - text.size() : 1) + "\n"; }

// 46 bytes in all, the same as line45(""): what a TERM or KEYBOARD-ID statement leaves in the
// script when it is written. It must stay defined above the case tables that use it, since globals
// of one source file are constructed in order of definition, and a table above it would read a
// string that does not exist yet.
const std::string blank45 = spaces(45) + "\n";

// The source name is fixed, so this fits only runs under the name "keys.qav"; tests that use
// another name spell their messages out. The message is a std::string, so that a NUL byte in a
// quoted word survives the joining.
std::string warning(int line, const std::string &message) {
  // warning(5, "x") gives "keys.qav(5) : warning: x" and a line end; lines count from 1.
  return "keys.qav(" + std::to_string(line) + ") : warning: " + message + "\n";
}

// Same shape as a warning, but an error ends the run: in the Stops table it is the last text on
// the console, and the status with it is 1.
std::string error(int line, const std::string &message) {
  return "keys.qav(" + std::to_string(line) + ") : error: " + message + "\n";
}

// One translation, with the script and the messages on one stream, as on the console.
struct Case {
  // Names the case when a check fails. Only the pointer is held, so it has to be a string literal
  // or something else that outlives the tests.
  const char *what;
  // May hold NUL and high bytes. A literal with a NUL in it needs its length given, because
  // construction from a plain pointer ends at the first NUL: "; a\0b\xff\n" counts 7 bytes.
  std::string source;
  // Script lines and messages in the order they are written: a warning stands before the script
  // line of its own statement, as the lshift example shows.
  std::string console;
  // 0 when the source was read to its end, even if lines were skipped with warnings; 1 when an
  // error stopped the translation.
  int status;
};

// GoogleTest finds this by argument-dependent lookup when it prints a test's parameter, so it must
// stay in the namespace of Case. Without it, the parameter would be shown as a dump of the
// object's raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

// Holds no state of its own: it ties one test body to the four tables, each of which is attached
// by its own INSTANTIATE_TEST_SUITE_P.
class Translation : public testing::TestWithParam<Case> {};

TEST_P(Translation, WritesTheseBytes) {
  const Case &c = GetParam();
  std::string console;
  // The same string takes both the script and the messages, so the comparison checks their order
  // against each other as well as their text.
  const int status = translateMemory("keys.qav", c.source, console, console);
  // std::string comparison covers the whole length, NUL bytes included. A mismatch here does not
  // end the test, so the status is still checked.
  EXPECT_EQ(console, c.console) << c.what;
  EXPECT_EQ(status, c.status) << c.what;
}

// The road of one line, and the worked examples of the key-mapping statement, spaces counted.
const Case workedExamples[] = {
    {"alt F1 = HELP-SCREEN with a trailing comment", "alt F1 = HELP-SCREEN ; help\n",
     "KEYMAP Alt+F1" + spaces(12) + "TO HelpIndex" + spaces(8) + "\n", 0},
    {"key code, HIDE dropped, string and character code", "\n59 HIDE = \"abc\" 27\n",
     "\nKEYMAP #59" + spaces(15) + "TO \"abc\"\"^(27)\"" + spaces(5) + "\n", 0},
    {"capital letter and COMMAND-LINE at the line end", "\n\nctrl K = COMMAND-LINE\n",
     "\n\nKEYMAP Ctrl+Shift+K" + spaces(6) + "TO WindowCommandWindow" + spaces(2) + "\n", 0},
    {"COMMAND-LINE before a string stays Tuz", "ctrl k = COMMAND-LINE \"dir\" RETURN\n",
     "KEYMAP Ctrl+K" + spaces(12) + "TO Tuz \"dir\"VtReturn" + spaces(2) + "\n", 0},
    {"lshift is converted, with a warning before the line", "\n\n\n\nlshift F1 = MOVE-UP\n",
     "\n\n\n\n" + warning(5, "Shift state 'lshift' converted to 'Shift+'") + "KEYMAP Shift+F1" + spaces(10) +
         "TO VtUp" + spaces(13) + "\n",
     0},
    {"a function the VT table knows without counterpart", "\n\n\n\n\n\nctrl F13 = CLEAR-DISPLAY\nX = NULL\n",
     "\n\n\n\n\n\n" + warning(7, "Function 'CLEAR-DISPLAY' not supported; line skipped") +
         line45("KEYMAP Shift+X           TO Nothing "),
     0},
    {"the same function under the HP table", "TERM = HP\nctrl F13 = CLEAR-DISPLAY\n",
     blank45 + "KEYMAP Ctrl+F13" + spaces(10) + "TO HpClearDisplay" + spaces(3) + "\n", 0},
    {"shift states alone: the next line is reported and discarded",
     "\n\n\n\n\n\n\n\n\nalt\nF3 = MOVE-DOWN\nF4 = NULL\n",
     "\n\n\n\n\n\n\n\n\n" + warning(11, "Key '' not recognized; line skipped") +
         line45("KEYMAP F4                TO Nothing"),
     0},
};
// The columns add up like this: "KEYMAP Alt+F1" is 13 characters and 12 spaces bring TO to offset
// 25; "TO HelpIndex" adds 12, and 8 spaces fill the line to 45. With WindowCommandWindow the text
// already reaches 47, so only two spaces follow: the one after a function name and the one that
// padding adds at least. Tests are numbered by their place in the table, so a case put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, Translation, testing::ValuesIn(workedExamples));

// Blank and comment lines, the setting statements and the layout of the lines they give.
const Case lineForms[] = {
    {"empty source", "", "", 0},
    {"blank line stays empty", "  \t \n", "\n", 0},
    {"indented comment from its semicolon", "   ; hi\n", line45("; hi"), 0},
    {"comment of 44 characters gets one space", ";" + std::string(43, 'c') + "\n", ";" + std::string(43, 'c') + " \n",
     0},
    {"comment of 45 characters gets one space", ";" + std::string(44, 'c') + "\n", ";" + std::string(44, 'c') + " \n",
     0},
    {"comment of 1,000 characters is written whole", ";" + std::string(999, 'c') + "\n",
     ";" + std::string(999, 'c') + " \n", 0},
    {"percent signs in a comment are copied", "; 100%s %d %%\n", line45("; 100%s %d %%"), 0},
    {"NUL and high bytes in a comment are copied", std::string("; a\0b\xff\n", 7), line45(std::string("; a\0b\xff", 6)),
     0},
    {"CR LF line ends", "; a\r\n\r\nSET NUM-LOCK ON\r\n", line45("; a") + "\n" + line45("SET NUM-LOCK YES"), 0},
    {"TERM puts the HP table in force", "TeRm = hp\nF1 = F1\n", blank45 + line45("KEYMAP F1                TO HpF1"),
     0},
    {"a second TERM changes nothing", "TERM = HP\nTERM = VT\nF1 = F1\n",
     blank45 + blank45 + line45("KEYMAP F1                TO HpF1"), 0},
    {"TERM without an equals sign keeps the table", "TERM HP\nF1 = F1\n",
     blank45 + warning(2, "Function 'F1' not supported; line skipped"), 0},
    {"TERM alone takes a blank next line with it", "TERM\n\nF1 = HELP-SCREEN\n",
     blank45 + line45("KEYMAP F1                TO HelpIndex"), 0},
    {"TERM alone before a statement is not written", "TERM\nSET NUM-LOCK ON\n", line45("SET NUM-LOCK YES"), 0},
    {"TERM=HP is one word, no statement", "TERM=HP\n", warning(1, "Key 'TERM=HP' not recognized; line skipped"), 0},
    {"KEYBOARD-ID gives a line of spaces", "KEYBOARD-ID = US ; c\n", blank45, 0},
    {"KEYBOARD-ID with a number drops the next line", "KEYBOARD-ID = 42\nF1 = HELP-SCREEN\nF2 = NULL\n",
     warning(2, "Key '' not recognized; line skipped") + line45("KEYMAP F2                TO Nothing"), 0},
    {"SET keeps the letter case of its words", "set Caps-Lock off\n", line45("set Caps-Lock NO"), 0},
    {"SET with a trailing comment", "SET NUM-LOCK ON ; on\n", "SET NUM-LOCK YES" + spaces(29) + "\n", 0},
    {"SET with another lock word", "SET SCROLL-LOCK ON\n", warning(1, "Key 'ON' not recognized; line skipped"), 0},
    {"SET with another value", "SET NUM-LOCK MAYBE\nF1 = NULL\n", warning(2, "Key '' not recognized; line skipped"), 0},
    {"two SET statements on one line: the second is written", "SET NUM-LOCK ON SET CAPS-LOCK OFF\n",
     line45("SET CAPS-LOCK NO"), 0},
    {"a last line without a line end is written", "; first\nSET NUM-LOCK ON",
     line45("; first") + line45("SET NUM-LOCK YES"), 0},
    {"a last comment without a line end is written", "; last", line45("; last"), 0},
};
// The two comment cases at the border of the width end alike: 44 characters need one space to
// reach 45, and 45 characters get one anyway. "SET NUM-LOCK YES" is 16 characters, hence its 29
// spaces.
INSTANTIATE_TEST_SUITE_P(LineForms, Translation, testing::ValuesIn(lineForms));

// The key-mapping statement: keys, functions, warnings.
const Case keymaps[] = {
    {"shift states in source order", "ctrl alt shift KP-ENTER = HELP-SCREEN\n",
     "KEYMAP Ctrl+Alt+Shift+KpEnter  TO HelpIndex  \n", 0},
    {"letters and the Shift+ rule", "a = NULL\nA = NULL\nshift a = NULL\nshift A = NULL\n",
     line45("KEYMAP A                 TO Nothing") + line45("KEYMAP Shift+A           TO Nothing") +
         line45("KEYMAP Shift+A           TO Nothing") + line45("KEYMAP Shift+Shift+A     TO Nothing"),
     0},
    {"names in any letter case", "f1 = help-screen\n", line45("KEYMAP F1                TO HelpIndex"), 0},
    {"a warning quotes the word as written", "LShift F1 = NULL\n",
     warning(1, "Shift state 'LShift' converted to 'Shift+'") + line45("KEYMAP Shift+F1          TO Nothing"), 0},
    {"ignore_shifts adds nothing", "ignore_shifts F2 = NULL\n",
     warning(1, "Shift state 'ignore_shifts' ignored") + "KEYMAP F2" + spaces(16) + "TO Nothing" + spaces(10) + "\n",
     0},
    {"an equals sign where the key stands", "alt = HELP-SCREEN\n", warning(1, "Key '' not recognized; line skipped"),
     0},
    {"a word that is no key", "FOO = MOVE-UP\n", warning(1, "Key 'FOO' not recognized; line skipped"), 0},
    {"a key without counterpart", "BUTTON-1-DOWN = HELP-SCREEN\n",
     warning(1, "Key 'BUTTON-1-DOWN' not supported; line skipped"), 0},
    {"an equals sign against the key belongs to it", "F1=HELP-SCREEN\n",
     warning(1, "Key 'F1=HELP-SCREEN' not recognized; line skipped"), 0},
    {"a key at the end of the file", "alt", warning(1, "Key '' not recognized; line skipped"), 0},
    {"NUL, high bytes and percent signs in a word reach the warning", std::string("F\0%s\xfe = NULL\n", 12),
     warning(1, std::string("Key 'F\0%s\xfe' not recognized; line skipped", 40)), 0},
    {"key codes are copied as written", "59 = NULL\n0x1C = NULL\n",
     line45("KEYMAP #59               TO Nothing") + line45("KEYMAP #0x1C             TO Nothing"), 0},
    {"modifier words after a key code are dropped", "59 HIDE = NULL\n59 FOO = NULL\n59 hide FOO = NULL\n",
     line45("KEYMAP #59               TO Nothing") + line45("KEYMAP #59               TO Nothing") +
         line45("KEYMAP #59               TO Nothing"),
     0},
    {"a second number after a key code", "59 2 = NULL\n", warning(1, "Int 16 spec not supported; line skipped"), 0},
    {"Int 9 modifiers", "59 e0-prefixed = NULL\n59 HIDE E1-CTRL-PREFIXED = NULL\n",
     warning(1, "Int 9 modifier not supported; line skipped") +
         warning(2, "Int 9 modifier not supported; line skipped"),
     0},
    {"a key part of 25 characters or more gets one space", "ctrl alt shift BACK-SPACE = NULL\n",
     line45("KEYMAP Ctrl+Alt+Shift+Backspace  TO Nothing"), 0},
    {"strings and numbers run into the next function", "F1 = 13 \"x\" NEXT-PAGE\n",
     line45("KEYMAP F1                TO \"^(13)\"\"x\"NextPage "), 0},
    {"percent signs in a string are copied", "F1 = \"%s%d%\"\n", line45("KEYMAP F1                TO \"%s%d%\""), 0},
    {"a string without closing quote takes its line end and goes on", "F1 = \"ab\nNULL\nFOO = NULL\n",
     "KEYMAP F1                TO \"ab\nNothing" + spaces(6) + "\n" +
         warning(2, "Key 'FOO' not recognized; line skipped"),
     0},
    {"COMMAND-LINE before a number or a name", "F1 = COMMAND-LINE 13\nF2 = COMMAND-LINE RETURN\n",
     line45("KEYMAP F1                TO WindowCommandWindow \"^(13)\"") +
         line45("KEYMAP F2                TO WindowCommandWindow VtReturn "),
     0},
    {"a function neither table holds", "F1 = FOO-BAR\n", warning(1, "Function 'FOO-BAR' not recognized; line skipped"),
     0},
    {"a rejected function fails the whole line", "F1 = HELP-SCREEN FOO-BAR\nF2 = NULL\n",
     warning(1, "Function 'FOO-BAR' not recognized; line skipped") + line45("KEYMAP F2                TO Nothing"), 0},
    {"a function name under the table in force only", "F1 = VT-PF1\nTERM = HP\nF1 = VT-PF1\n",
     line45("KEYMAP F1                TO VtPf1") + blank45 +
         warning(3, "Function 'VT-PF1' not recognized; line skipped"),
     0},
    {"a statement followed by another token is not written", "F1 = NULL ; x\nSET NUM-LOCK ON OFF\n",
     line45("KEYMAP F1                TO Nothing") + warning(2, "Key 'OFF' not recognized; line skipped"), 0},
    {"a 1,000-character string is written whole", "F1 = \"" + std::string(1000, 's') + "\"\n",
     "KEYMAP F1                TO \"" + std::string(1000, 's') + "\" \n", 0},
};
// A capital letter brings its own Shift+, which is added to a written shift state, so "shift A"
// gives Shift+Shift+A. In the case of the open string, the line end inside it is not counted as a
// line, so FOO, third in the source, is reported at 2; but it does count as a character of the
// width: 28 up to the quote, 4 for the string, 7 for Nothing and 6 spaces make 45.
INSTANTIATE_TEST_SUITE_P(Keymaps, Translation, testing::ValuesIn(keymaps));

// Where the translation ends before the end of the source.
const Case stops[] = {
    {"a key without an equals sign", "F1 HELP-SCREEN\nF2 = NULL\n",
     error(1, "Equals sign expected after key; translation stopped"), 1},
    {"a key followed by its line end: the key's line is named", "; c\nF1\nF2 = NULL\n",
     line45("; c") + error(2, "Equals sign expected after key; translation stopped"), 1},
    {"a key code followed by a string", "59 \"x\" = NULL\n",
     error(1, "Equals sign expected after key; translation stopped"), 1},
    {"an equals sign with nothing after it", "F1 =\nF2 = NULL\n",
     error(1, "Function expected after equals sign; translation stopped"), 1},
    {"an equals sign at the end of the file",
     "F1 =", error(1, "Function expected after equals sign; translation stopped"), 1},
    {"the end of the file inside a string", "F1 = NULL\nF2 = \"abc",
     line45("KEYMAP F1                TO Nothing") +
         error(2, "End of file inside a quoted string; translation stopped"),
     1},
    {"the end of the file inside a string after a function", "F2 = NULL \"abc\x1a\"\n",
     error(1, "End of file inside a quoted string; translation stopped"), 1},
    {"the end of the file inside a string where the key stands", "alt \"abc",
     error(1, "End of file inside a quoted string; translation stopped"), 1},
    {"the end of the file inside a string after TERM", "TERM \"abc",
     error(1, "End of file inside a quoted string; translation stopped"), 1},
    {"a line too long", "; ok\n" + std::string(70000, 'w') + " = NULL\nF1 = NULL\n",
     line45("; ok") + error(2, "Line too long; translation stopped"), 1},
};
INSTANTIATE_TEST_SUITE_P(Stops, Translation, testing::ValuesIn(stops));

TEST(TranslationRun, LineNumbersPast32767AreTrue) {
  const std::string source = std::string(39999, '\n') + "FOO = NULL\n";
  std::string script;
  std::string messages;
  EXPECT_EQ(translateMemory("big.qav", source, script, messages), 0);
  EXPECT_EQ(messages, "big.qav(40000) : warning: Key 'FOO' not recognized; line skipped\n");
  // Blank lines come out as bare line ends, and the skipped statement adds not even an empty line.
  EXPECT_EQ(script, std::string(39999, '\n'));
}

TEST(TranslationRun, FortyFunctionsAreWrittenWhole) {
  std::string source = "F1 =";
  std::string expected = "KEYMAP F1                TO";
  for (int i = 0; i < 40; ++i) {
    source += " MOVE-UP";
    // Only the first name needs a space before it, to part it from TO; the rest are parted by the
    // space that follows each name.
    expected += i == 0 ? " VtUp" : "VtUp";
    expected += " ";
  }
  std::string script;
  std::string messages;
  EXPECT_EQ(translateMemory("keys.qav", source + "\n", script, messages), 0);
  // The text is 228 characters, 27 up to TO, one space and 40 times 5, far past the width of 45,
  // so padding adds its single space before the line end.
  EXPECT_EQ(script, expected + " \n");
  EXPECT_EQ(messages, "");
}

// Every run starts afresh: a TERM in one source does not reach the next, nor does a stop.
TEST(TranslationRun, NothingLeaksFromOneRunIntoTheNext) {
  std::string first;
  // Leaves as much behind as a run can here: the HP table in force, a statement half read and a
  // stop. Only the status matters; the text in `first` is not compared.
  EXPECT_EQ(translateMemory("a.qav", "TERM = HP\nF1 =", first, first), 1);
  std::string second;
  EXPECT_EQ(translateMemory("b.qav", "F1 = F1\n", second, second), 0);
  // The function F1 tells the tables apart: it becomes HpF1 under HP, so this warning proves that
  // the second run began under the VT table, and its line number that counting began again at 1.
  EXPECT_EQ(second, "b.qav(1) : warning: Function 'F1' not supported; line skipped\n");
}

// With separate streams the script holds no message and the messages no script line.
TEST(TranslationRun, ScriptAndMessagesApart) {
  std::string script;
  std::string messages;
  // Each line tries another mix: the first gives a warning and a script line, the second only a
  // warning, the third only a script line.
  EXPECT_EQ(translateMemory("keys.qav", "lshift F1 = NULL\nFOO = NULL\nF2 = NULL\n", script, messages), 0);
  EXPECT_EQ(script, line45("KEYMAP Shift+F1          TO Nothing") + line45("KEYMAP F2                TO Nothing"));
  EXPECT_EQ(messages, warning(1, "Shift state 'lshift' converted to 'Shift+'") +
                          warning(2, "Key 'FOO' not recognized; line skipped"));
}

TEST(OutputLine, PadAlwaysAddsASpace) {
  OutputLine line;
  linePadTo(line, 3);
  EXPECT_EQ(bufferView(line.text), "   ");
  // The text already ends at column 3, yet one more space is added, making 4. This is what keeps
  // the parts of an overlong line from running together.
  linePadTo(line, 3);
  EXPECT_EQ(bufferView(line.text), "    ");
  constexpr Format twoArguments = "%s|%s";
  // The first argument holds a %s of its own, which must be copied and not filled in with the next
  // argument. The second is a single NUL, whose length is given so that it counts as a character.
  lineAppend(line, twoArguments, {"a%s", std::string_view("\0", 1)});
  // Nine characters: 4 spaces from the padding, 3 of "a%s", the bar and the NUL.
  EXPECT_EQ(bufferView(line.text), std::string("    a%s|\0", 9));
  // After a reset the same object starts again from empty text, with nothing left of the padding
  // or the NUL.
  lineReset(line);
  EXPECT_EQ(bufferView(line.text), "");
}

} // namespace
