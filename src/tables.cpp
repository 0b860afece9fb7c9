// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
#include "tables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace qav2tuz {

// The rows below are laid out as the tables of the QAV keyword reference: read along each line,
// then down. An empty translation marks a name that QAV knows and TUZ has no counterpart for.

// clang-format off
constexpr TableRow shiftTable[] = {
    {"alt", "Alt+"},
    {"ctrl", "Ctrl+"},
    {"shift", "Shift+"},
    {"lshift", "Shift+"},
    {"rshift", "Shift+"},
    {"ignore_shifts", ""},
    {nullptr, nullptr},
};
static_assert(std::size(shiftTable) == 6 + 1);

constexpr TableRow keyTable[] = {
    {"A", "A"}, {"B", "B"}, {"C", "C"},
    {"D", "D"}, {"E", "E"}, {"F", "F"},
    {"G", "G"}, {"H", "H"}, {"I", "I"},
    {"J", "J"}, {"K", "K"}, {"L", "L"},
    {"M", "M"}, {"N", "N"}, {"O", "O"},
    {"P", "P"}, {"Q", "Q"}, {"R", "R"},
    {"S", "S"}, {"T", "T"}, {"U", "U"},
    {"V", "V"}, {"W", "W"}, {"X", "X"},
    {"Y", "Y"}, {"Z", "Z"}, {"APOSTROPHE", "Apostrophe"},
    {"BACK-SLASH", "BackSlash"}, {"BACK-SPACE", "Backspace"}, {"BACKSLASH", "BackSlash"},
    {"BACKSPACE", "Backspace"}, {"BUTTON-1-DOWN", ""}, {"BUTTON-1-UP", ""},
    {"BUTTON-2-DOWN", ""}, {"BUTTON-2-UP", ""}, {"BUTTON-3-DOWN", ""},
    {"BUTTON-3-UP", ""}, {"BUTTON-4-DOWN", ""}, {"BUTTON-4-UP", ""},
    {"CAPS-LOCK", "CapsLock"}, {"CENTER", "Center"}, {"CLOSE-BRACKET", "CloseBracket"},
    {"COMMA", "Comma"}, {"COMPOSE", "Compose"}, {"CP-CENTER", ""},
    {"CP-DEL", "CpDelete"}, {"CP-DOWN", "CpDown"}, {"CP-END", "CpEnd"},
    {"CP-HOME", "CpHome"}, {"CP-INS", "CpInsert"}, {"CP-LEFT", "CpLeft"},
    {"CP-PGDN", "CpPageDown"}, {"CP-PGUP", "CpPageUp"}, {"CP-RIGHT", "CpRight"},
    {"CP-UP", "CpUp"}, {"DEL", "Delete"}, {"DO", "Do"},
    {"DOWN", "Down"}, {"EIGHT", "8"}, {"END", "End"},
    {"EQUAL", "Equals"}, {"EQUALS", "Equals"}, {"ESC", "Escape"},
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"},
    {"F4", "F4"}, {"F5", "F5"}, {"F6", "F6"},
    {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"},
    {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"},
    {"F13", "F13"}, {"F14", "F14"}, {"F15", "F15"},
    {"F16", "F16"}, {"F17", "F17"}, {"F18", "F18"},
    {"F19", "F19"}, {"F20", "F20"}, {"FIND", "Find"},
    {"FIVE", "5"}, {"FOUR", "4"}, {"GRAVE", "Grave"},
    {"HELP", "Help"}, {"HOME", "Home"}, {"INS", "Insert"},
    {"INSERT-HERE", "InsertHere"}, {"KP-0", "Kp0"}, {"KP-1", "Kp1"},
    {"KP-2", "Kp2"}, {"KP-3", "Kp3"}, {"KP-4", "Kp4"},
    {"KP-5", "Kp5"}, {"KP-6", "Kp6"}, {"KP-7", "Kp7"},
    {"KP-8", "Kp8"}, {"KP-9", "Kp9"}, {"KP-ENTER", "KpEnter"},
    {"KP-MINUS", "KpMinus"}, {"KP-PERIOD", "KpDecimal"}, {"KP-PLUS", "KpPlus"},
    {"KP-SLASH", "KpDivide"}, {"KP-STAR", "KpMultiply"}, {"LEFT", "Left"},
    {"MINUS", "Dash"}, {"NEXT", "Next"}, {"NINE", "9"},
    {"NUM-LOCK", "NumLock"}, {"NUMLOCK", "NumLock"}, {"ONE", "1"},
    {"OPEN-BRACKET", "OpenBracket"}, {"PAUSE", "Pause"}, {"PERIOD", "Period"},
    {"PGDN", "PageDown"}, {"PGUP", "PageUp"}, {"PREV", "Prev"},
    {"PRINT-SCREEN", "PrintScreen"}, {"REMOVE", "Remove"}, {"RETURN", "Return"},
    {"RIGHT", "Right"}, {"RIGHT-CTRL", ""}, {"S1", ""},
    {"S2", ""}, {"S3", ""}, {"S4", ""},
    {"S5", ""}, {"S6", ""}, {"S7", ""},
    {"S8", ""}, {"SCROLL-LOCK", "ScrollLock"}, {"SELECT", "Select"},
    {"SEMICOLON", "Semicolon"}, {"SEVEN", "7"}, {"SIX", "6"},
    {"SLASH", "Slash"}, {"SPACE", "Space"}, {"SYS-REQ", ""},
    {"TAB", "Tab"}, {"THREE", "3"}, {"TWO", "2"},
    {"UP", "Up"}, {"ZERO", "0"},
    {nullptr, nullptr},
};
static_assert(std::size(keyTable) == 146 + 1);

constexpr TableRow vtFunctionTable[] = {
    {"BACKARROW-KEY", "VtBackArrow"}, {"CI-MODE", "ConnectReset"}, {"CLEAR-DISPLAY", ""},
    {"CLEAR-LINE", ""}, {"COMMAND-LINE", "Tuz"}, {"COMMUNICATIONS-RESET", "SetupClearCommunications"},
    {"COMPOSE-KEY", ""}, {"CONNECTION-RESET", "ConnectReset"}, {"DELETE-CHAR", ""},
    {"DELETE-LINE", ""}, {"DISCONNECT", "VtDisconnect"}, {"ENTER", "VtEnter"},
    {"ERROR-RECAP", "ConnectStatistics"}, {"EXIT-TO-DOS", "FileExit"}, {"EXIT-WITH-SAVE", ""},
    {"F1", ""}, {"F2", ""}, {"F3", ""},
    {"F4", ""}, {"F5", ""}, {"F6", ""},
    {"F7", ""}, {"F8", ""}, {"FILE-XFER-SCREEN", ""},
    {"FIND", "VtFind"}, {"HARD-RESET", "SetupRecallLastSetup"}, {"HELP-SCREEN", "HelpIndex"},
    {"HOLD-SCREEN", "VtHoldScreen"}, {"HOLD-SCREEN-CLEAR", "VtHoldScreenClear"}, {"HOLD-SCREEN-SET", "VtHoldScreenSet"},
    {"HOME-DOWN", "HomeDown"}, {"HOME-LEFT", ""}, {"HOME-RIGHT", ""},
    {"HOME-UP", "HomeUp"}, {"HOST-BREAK", "VtBreak"}, {"INSERT-CHAR", ""},
    {"INSERT-HERE", "VtInsertHere"}, {"INSERT-LINE", ""}, {"LINE-MODIFY", ""},
    {"MAIN-MENU", ""}, {"MODEM-DIALER", "ConnectDial"}, {"MODIFY-MODE", ""},
    {"MOVE-DOWN", "VtDown"}, {"MOVE-LEFT", "VtLeft"}, {"MOVE-RIGHT", "VtRight"},
    {"MOVE-UP", "VtUp"}, {"NEXT-PAGE", "NextPage"}, {"NEXT-SCREEN", "VtNextScreen"},
    {"NEXT-SESSION", "ConnectNext"}, {"NO-LABELS", ""}, {"NOT-BACKARROW-KEY", "VtNotBackarrow"},
    {"PF-KEY-LABELS", ""}, {"PREV-PAGE", "PrevPage"}, {"PREV-SCREEN", "VtPrevScreen"},
    {"PRINT-SCREEN", "VtPrintScreen"}, {"REMOVE", "VtRemove"}, {"RESET-VIDEO", ""},
    {"RETURN", "VtReturn"}, {"ROLL-DOWN", "ScrollUp"}, {"ROLL-LEFT", "ScrollRight"},
    {"ROLL-RIGHT", "ScrollLeft"}, {"ROLL-UP", "ScrollDown"}, {"S1", ""},
    {"S2", ""}, {"S3", ""}, {"S4", ""},
    {"S5", ""}, {"S6", ""}, {"S7", ""},
    {"S8", ""}, {"SCROLL-DOWN", "ScrollDown"}, {"SCROLL-LEFT", "ScrollLeft"},
    {"SCROLL-RIGHT", "ScrollRight"}, {"SCROLL-UP", "ScrollUp"}, {"SELECT", "VtSelect"},
    {"SEND-ANSWERBACK", "VtSendAnswerback"}, {"SET-UP-KEYS", ""}, {"SOFT-KEYS", ""},
    {"SOFTKEYS", ""}, {"SOFT-RESET", "SetupResetTerminal"}, {"TEK-PAGE", ""},
    {"TEK-RESET", ""}, {"TEK-TOGGLE-ONLINE", ""}, {"TEK-ZOOM", ""},
    {"TOGGLE-GRAPHICS", ""}, {"TOGGLE-PRINT-LOGGING", ""}, {"TOGGLE-TEK", ""},
    {"UDK6", "VtUdk6"}, {"UDK7", "VtUdk7"}, {"UDK8", "VtUdk8"},
    {"UDK9", "VtUdk9"}, {"UDK10", "VtUdk10"}, {"UDK11", "VtUdk11"},
    {"UDK12", "VtUdk12"}, {"UDK13", "VtUdk13"}, {"UDK14", "VtUdk14"},
    {"UDK15", "VtUdk15"}, {"UDK16", "VtUdk16"}, {"UDK17", "VtUdk17"},
    {"UDK18", "VtUdk18"}, {"UDK19", "VtUdk19"}, {"UDK20", "VtUdk20"},
    {"VT-0", "Vt0"}, {"VT-1", "Vt1"}, {"VT-2", "Vt2"},
    {"VT-3", "Vt3"}, {"VT-4", "Vt4"}, {"VT-5", "Vt5"},
    {"VT-6", "Vt6"}, {"VT-7", "Vt7"}, {"VT-8", "Vt8"},
    {"VT-9", "Vt9"}, {"VT-BUTTON-1-DOWN", ""}, {"VT-BUTTON-1-UP", ""},
    {"VT-BUTTON-2-DOWN", ""}, {"VT-BUTTON-2-UP", ""}, {"VT-BUTTON-3-DOWN", ""},
    {"VT-BUTTON-3-UP", ""}, {"VT-BUTTON-4-DOWN", ""}, {"VT-BUTTON-4-UP", ""},
    {"VT-COMMA", "VtComma"}, {"VT-ENTER", "VtEnter"}, {"VT-F6", "VtF6"},
    {"VT-F7", "VtF7"}, {"VT-F8", "VtF8"}, {"VT-F9", "VtF9"},
    {"VT-F10", "VtF10"}, {"VT-F11", "VtF11"}, {"VT-F12", "VtF12"},
    {"VT-F13", "VtF13"}, {"VT-F14", "VtF14"}, {"VT-F15", "VtF15"},
    {"VT-F16", "VtF16"}, {"VT-F17", "VtF17"}, {"VT-F18", "VtF18"},
    {"VT-F19", "VtF19"}, {"VT-F20", "VtF20"}, {"VT-MINUS", "VtMinus"},
    {"VT-PERIOD", "VtDecimal"}, {"VT-PF1", "VtPf1"}, {"VT-PF2", "VtPf2"},
    {"VT-PF3", "VtPf3"}, {"VT-PF4", "VtPf4"}, {"NULL", "Nothing"},
    {nullptr, nullptr},
};
static_assert(std::size(vtFunctionTable) == 144 + 1);

constexpr TableRow hpFunctionTable[] = {
    {"BACKTAB", "HpBackTab"}, {"CI-MODE", "ConnectReset"}, {"CLEAR-DISPLAY", "HpClearDisplay"},
    {"CLEAR-KEYBOARD", ""}, {"CLEAR-LINE", "HpClearLine"}, {"CLEAR-PRINT-BUFFER", ""},
    {"COMMAND-LINE", "Tuz"}, {"CONFIG-KEYS", ""}, {"CONNECTION-RESET", "ConnectReset"},
    {"DEFINE-USER-KEYS", "ConfigUserKeys"}, {"DELETE-CHAR", "HpDeleteChar"}, {"DELETE-LINE", "HpDeleteLine"},
    {"DELETE-WRAP", ""}, {"DISCONNECT", "Disconnect"}, {"ENTER", "HpEnter"},
    {"ERROR-RECAP", "ConnectStatistics"}, {"EXIT-TO-DOS", "FileExit"}, {"EXIT-WITH-SAVE", ""},
    {"EXTEND-KEY", ""}, {"FILE-XFER-SCREEN", ""}, {"FUNCTION-KEY-RECALL", "HpRecallUserKeys"},
    {"F1", "HpF1"}, {"F2", "HpF2"}, {"F3", "HpF3"},
    {"F4", "HpF4"}, {"F5", "HpF5"}, {"F6", "HpF6"},
    {"F7", "HpF7"}, {"F8", "HpF8"}, {"HARD-RESET", "ConfigHardReset"},
    {"HELP-SCREEN", "HelpIndex"}, {"HOLD-SCREEN", "HpStop"}, {"HOME-DOWN", "HpHomeDown"},
    {"HOME-LEFT", "StartOfLine"}, {"HOME-RIGHT", "EndOfLine"}, {"HOME-UP", "HpHomeUp"},
    {"HOST-BREAK", "HpBreak"}, {"INSERT-CHAR", "HpInsertChar"}, {"INSERT-LINE", "HpInsertLine"},
    {"INSERT-WRAP", ""}, {"MODEM-DIALER", "ConnectDial"}, {"MODES-KEYS", "HpDeviceModes"},
    {"MOVE-DOWN", "HpDown"}, {"MOVE-LEFT", "HpLeft"}, {"MOVE-RIGHT", "HpRight"},
    {"MOVE-TO-BOTTOM", "BottomRow"}, {"MOVE-TO-TOP", "TopRow"}, {"MOVE-UP", "HpUp"},
    {"NEXT-PAGE", "HpNextPage"}, {"NEXT-SESSION", "ConnectNext"}, {"PREV-PAGE", "HpPrevPage"},
    {"PRINT-SCREEN", "FilePrint"}, {"RESET-HANDSHAKE", ""}, {"RESET-TYPEAHEAD", "ConfigClearTypeAhead"},
    {"RESET-VIDEO", ""}, {"RETURN", "HpReturn"}, {"ROLL-DOWN", "ScrollUp"},
    {"ROLL-LEFT", "ScrollRight"}, {"ROLL-RIGHT", "ScrollLeft"}, {"ROLL-UP", "ScrollDown"},
    {"SCROLL-DOWN", "ScrollDown"}, {"SCROLL-LEFT", "ScrollLeft"}, {"SCROLL-RIGHT", "ScrollRight"},
    {"SCROLL-UP", "ScrollUp"}, {"SELECT-KEY", "HpSelect"}, {"SOFT-RESET", "ConfigSoftReset"},
    {"STOP-KEY", "HpStop"}, {"SYSTEM-KEYS", ""}, {"TAB-KEY", "HpTab"},
    {"TOGGLE-ARROW-FUNCTIONS", ""}, {"TOGGLE-PRINT-LOGGING", ""}, {"TOGGLE-USER-KEYS", "HpHideFunctionKeys"},
    {"USER-KEYS", "HpUser"}, {"NULL", "Nothing"},
    {nullptr, nullptr},
};
static_assert(std::size(hpFunctionTable) == 74 + 1);
// clang-format on

namespace {

// Upper case for the ASCII letters; every other byte stands for itself. No locale is consulted.
struct FoldTable {
  char of[256];
  constexpr FoldTable() : of() {
    for (int c = 0; c < 256; ++c)
      of[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
};
constexpr FoldTable folded;

constexpr char foldAscii(char c) { return folded.of[static_cast<unsigned char>(c)]; }

// The bytes of a name as little-endian words of eight: the first eight, the eight from the ninth
// (or the first again in a name of 16 or fewer) and the last eight (or the first again in a name
// shorter than 8), with zero bytes past the end of a short name. A name as any caller gives it is
// read without touching a byte past its end; a short readable one is read in one load.
struct NameWords {
  std::uint64_t first = 0;
  std::uint64_t middle = 0;
  std::uint64_t last = 0;
};

constexpr std::uint64_t eachByte = 0x0101010101010101u;
constexpr std::size_t longestName = 24; // the three words cover every name of the tables

// Four or eight bytes, the first lowest, from any address.
template <typename Word> Word loadLittle(const char *p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if constexpr (sizeof word == 8)
    word = __builtin_bswap64(word);
  else
    word = __builtin_bswap32(word);
#endif
  return word;
}

inline std::uint64_t loadWord(const char *p) { return loadLittle<std::uint64_t>(p); }
inline std::uint32_t loadHalf(const char *p) { return loadLittle<std::uint32_t>(p); }

inline NameWords wordsOf(std::string_view name) {
  const char *p = name.data();
  const std::size_t n = name.size();
  NameWords words;
  if (n >= 8) {
    words.first = loadWord(p);
    words.middle = n > 16 ? loadWord(p + 8) : words.first;
    words.last = loadWord(p + n - 8);
    return words;
  }
  if (n >= 4) {
    words.first = loadHalf(p) | std::uint64_t{loadHalf(p + n - 4)} << 8 * (n - 4);
  } else if (n > 0) {
    const auto byte = [p](std::size_t i) -> std::uint64_t { return static_cast<unsigned char>(p[i]); };
    words.first = byte(0) | byte(n / 2) << 8 * (n / 2) | byte(n - 1) << 8 * (n - 1);
  }
  words.middle = words.last = words.first;
  return words;
}

// The same for a readable name: a short one is one load.
inline NameWords wordsOf(ReadableText readable) {
  const std::string_view name = readable.text();
  const std::size_t n = name.size();
  if (n - 1 >= 7) // 0, or 8 and more
    return wordsOf(name);
  NameWords words;
  words.first = loadWord(name.data()) & ((std::uint64_t{1} << 8 * n) - 1);
  words.middle = words.last = words.first;
  return words;
}

inline std::string_view textOf(std::string_view name) { return name; }
inline std::string_view textOf(ReadableText name) { return name.text(); }

// The same at compile time, byte by byte.
constexpr NameWords constantWordsOf(std::string_view name) {
  const auto word = [name](std::size_t from) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < 8 && from + i < name.size(); ++i)
      w |= std::uint64_t{static_cast<unsigned char>(name[from + i])} << 8 * i;
    return w;
  };
  const std::size_t n = name.size();
  NameWords words;
  words.first = word(0);
  words.middle = n > 16 ? word(8) : words.first;
  words.last = n >= 8 ? word(n - 8) : words.first;
  return words;
}

// Each name word of a row is kept with its letters in lower case and a mask with 0x20 in every
// byte that holds a letter: a word of the source matches it exactly when the word with those bits
// set equals it, for setting 0x20 turns only a capital into its small letter, and a byte that is
// not a letter must be equal as it stands.
struct FoldedWord {
  std::uint64_t lower = 0;
  std::uint64_t letters = 0;
  constexpr bool matches(std::uint64_t word) const { return (word | letters) == lower; }
};

constexpr FoldedWord foldWord(std::uint64_t word) {
  FoldedWord result;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t c = word >> 8 * i & 0xff;
    const std::uint64_t small = c >= 'A' && c <= 'Z' ? c + 32 : c;
    result.lower |= small << 8 * i;
    if (small >= 'a' && small <= 'z')
      result.letters |= std::uint64_t{0x20} << 8 * i;
  }
  return result;
}

// An index over one table, built at compile time: an open-addressing hash on the first and last
// name words, their letters folded by setting 0x20 in every byte, and the length; a mask of the
// lengths that occur; and each row's folded words and translation ready to copy. A lookup compares
// the word with one row, or very few; the answer is the one a scan from the first row would give,
// since no two names of a table are equal.
constexpr std::size_t slotBits = 10;
constexpr std::size_t largestTable =
    std::max({std::size(shiftTable), std::size(keyTable), std::size(vtFunctionTable), std::size(hpFunctionTable)}) - 1;
constexpr std::size_t slotCount = std::size_t{1} << slotBits;
static_assert(slotCount >= 4 * largestTable, "the slots of a table's index are mostly empty");

struct RowKey {
  FoldedWord first, middle, last;
  std::size_t length = 0;
};

// A translation, kept where readableSpan bytes may be read from its start.
struct RowText {
  char text[readableSpan] = {};
  std::size_t length = 0;
  Translation view() const {
    Translation result;
    result.text = ReadableText::ofPadded(text, length);
    return result;
  }
};

struct TableIndex {
  std::uint64_t lengths = 0;          // bit n set when a name has n characters
  std::uint16_t slot[slotCount] = {}; // row number + 1; 0 for an empty slot
  std::size_t longestProbe = 0;       // the most slots a name of the table is away from its hash
  RowKey key[largestTable] = {};
  RowText translation[largestTable] = {};
  char shifted[26][readableSpan] = {}; // "Shift+" and the translation of each capital letter's row
  std::uint8_t shiftedLength[26] = {};
};

constexpr std::size_t slotOf(const NameWords &words, std::size_t length) {
  const std::uint64_t mixed = (words.first | 0x20 * eachByte) ^ (words.last | 0x20 * eachByte) << 1;
  return static_cast<std::size_t>(((mixed ^ length) * 0xC2B2AE3D27D4EB4Fu) >> (64 - slotBits));
}

constexpr bool sameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldAscii(a[i]) != foldAscii(b[i]))
      return false;
  return true;
}

constexpr TableIndex buildIndex(TranslationTable table) {
  TableIndex index;
  for (std::size_t row = 0; table[row].name != nullptr; ++row) {
    const std::string_view name = table[row].name;
    const std::string_view translation = table[row].translation;
    const NameWords words = constantWordsOf(name);
    index.lengths |= std::uint64_t{1} << name.size();
    index.key[row] = {foldWord(words.first), foldWord(words.middle), foldWord(words.last), name.size()};
    for (std::size_t i = 0; i < translation.size(); ++i)
      index.translation[row].text[i] = translation[i];
    index.translation[row].length = translation.size();
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
      char *shifted = index.shifted[name[0] - 'A'];
      const std::string_view prefix = "Shift+";
      for (std::size_t i = 0; i < prefix.size(); ++i)
        shifted[i] = prefix[i];
      for (std::size_t i = 0; i < translation.size(); ++i)
        shifted[prefix.size() + i] = translation[i];
      index.shiftedLength[name[0] - 'A'] = static_cast<std::uint8_t>(prefix.size() + translation.size());
    }
    std::size_t slot = slotOf(words, name.size());
    std::size_t probe = 0;
    for (; index.slot[slot] != 0; ++probe)
      slot = (slot + 1) & (slotCount - 1);
    index.slot[slot] = static_cast<std::uint16_t>(row + 1);
    index.longestProbe = probe > index.longestProbe ? probe : index.longestProbe;
  }
  return index;
}

constexpr TableIndex shiftIndex = buildIndex(shiftTable);
constexpr TableIndex keyIndex = buildIndex(keyTable);
constexpr TableIndex vtFunctionIndex = buildIndex(vtFunctionTable);
constexpr TableIndex hpFunctionIndex = buildIndex(hpFunctionTable);

constexpr bool namesFit(TranslationTable table) {
  for (; table->name != nullptr; ++table)
    if (std::string_view(table->name).size() > longestName)
      return false;
  return true;
}
static_assert(namesFit(shiftTable) && namesFit(keyTable) && namesFit(vtFunctionTable) && namesFit(hpFunctionTable));

// Every translation fits a readable text with room for a terminator; a key's, also behind "Shift+".
constexpr bool translationsFit(TranslationTable table, std::size_t room) {
  for (; table->name != nullptr; ++table)
    if (std::string_view(table->translation).size() > room)
      return false;
  return true;
}
static_assert(translationsFit(shiftTable, readableSpan - 1) && translationsFit(vtFunctionTable, readableSpan - 1) &&
              translationsFit(hpFunctionTable, readableSpan - 1) &&
              translationsFit(keyTable, readableSpan - 1 - std::string_view("Shift+").size()));

// The row of the function that opens the command line, in each function table.
constexpr std::size_t rowNamed(TranslationTable table, std::string_view name) {
  std::size_t row = 0;
  while (table[row].name != nullptr && std::string_view(table[row].name) != name)
    ++row;
  return row;
}
constexpr std::string_view commandLineName = "COMMAND-LINE";
constexpr std::size_t vtCommandLineRow = rowNamed(vtFunctionTable, commandLineName);
constexpr std::size_t hpCommandLineRow = rowNamed(hpFunctionTable, commandLineName);
static_assert(vtFunctionTable[vtCommandLineRow].name != nullptr && hpFunctionTable[hpCommandLineRow].name != nullptr);
static_assert(shiftIndex.longestProbe <= 2 && keyIndex.longestProbe <= 2 && vtFunctionIndex.longestProbe <= 2 &&
              hpFunctionIndex.longestProbe <= 2);

// The translation of the row that a word names, or null when no row does.
template <typename Name> QAV_INLINE const RowText *findTranslation(const TableIndex &index, Name word) {
  const std::string_view name = textOf(word);
  if (name.size() > longestName || (index.lengths >> name.size() & 1u) == 0)
    return nullptr;
  const NameWords words = wordsOf(word);
  for (std::size_t slot = slotOf(words, name.size()); index.slot[slot] != 0; slot = (slot + 1) & (slotCount - 1)) {
    const RowKey &key = index.key[index.slot[slot] - 1u];
    if (key.length == name.size() && key.first.matches(words.first) &&
        (name.size() <= 8 || (key.last.matches(words.last) && (name.size() <= 16 || key.middle.matches(words.middle)))))
      return &index.translation[index.slot[slot] - 1u];
  }
  return nullptr;
}

inline int answer(const RowText *found, Translation &result) {
  if (found == nullptr)
    return 0;
  result = found->view();
  return 1;
}

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return sameFolded(a, b); }

char foldedByte(char c) { return foldAscii(c); }

void translationSet(Translation &result, ReadableText text) { result.text = text; }

namespace {

template <typename Name> int lookUpShift(Name name, Translation &result) {
  return answer(findTranslation(shiftIndex, name), result);
}

template <typename Name> int lookUpKey(Name word, Translation &result) {
  const RowText *found = findTranslation(keyIndex, word);
  if (found == nullptr)
    return 0;
  // A capital letter names the shifted key: q is the key Q, Q is Shift+Q.
  const std::string_view name = textOf(word);
  const bool capital = name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z';
  const std::size_t letter = capital ? static_cast<std::size_t>(name[0] - 'A') : 0;
  if (capital)
    result.text = ReadableText::ofPadded(keyIndex.shifted[letter], keyIndex.shiftedLength[letter]);
  else
    result = found->view();
  return 1;
}

template <typename Name> int lookUpFunction(TranslationTable table, Name name, Translation &result) {
  if (table == vtFunctionTable)
    return answer(findTranslation(vtFunctionIndex, name), result);
  if (table == hpFunctionTable)
    return answer(findTranslation(hpFunctionIndex, name), result);
  return 0;
}

} // namespace

int shiftLookup(std::string_view name, Translation &result) { return lookUpShift(name, result); }
int shiftLookup(ReadableText name, Translation &result) { return lookUpShift(name, result); }
int keyLookup(std::string_view name, Translation &result) { return lookUpKey(name, result); }
int keyLookup(ReadableText name, Translation &result) { return lookUpKey(name, result); }
int functionLookup(TranslationTable table, std::string_view name, Translation &result) {
  return lookUpFunction(table, name, result);
}
int functionLookup(TranslationTable table, ReadableText name, Translation &result) {
  return lookUpFunction(table, name, result);
}

int isCommandLine(const Translation &result) {
  const char *text = result.view().data();
  return text == vtFunctionIndex.translation[vtCommandLineRow].text ||
                 text == hpFunctionIndex.translation[hpCommandLineRow].text
             ? 1
             : 0;
}

} // namespace qav2tuz
