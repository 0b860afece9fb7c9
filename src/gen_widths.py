#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
"""Writes widths.h: the code points that take no column or two on a terminal, as sorted ranges.

    python3 src/gen_widths.py src/widths.h

The columns follow the convention of terminals (the C library's wcwidth): the nonspacing and
enclosing marks (Mn, Me), the format characters (Cf) but the soft hyphen, and the Hangul medial
vowels and final consonants (U+1160 to U+11FF, U+D7B0 to U+D7FF) take none; the characters of
East Asian width Wide or Fullwidth take two, and so do the unassigned code points of the blocks
where the Unicode standard gives them that width by default; every other code point takes one.
Python's unicodedata gives the categories and widths (it says Fullwidth of every unassigned code
point, which the default blocks put right). The control characters and the bidirectional
formatting characters are not shown as they are, so their width here does not matter."""

import sys
import unicodedata

# Where an unassigned code point is Wide by default (EastAsianWidth.txt's header).
DEFAULT_WIDE = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)]
HANGUL_JAMO_MEDIAL_FINAL = [(0x1160, 0x11FF), (0xD7B0, 0xD7FF)]
SOFT_HYPHEN = 0xAD


def columns(point):
    """The columns that code point `point` takes on a terminal."""
    category = unicodedata.category(chr(point))
    if category in ("Mn", "Me") or (category == "Cf" and point != SOFT_HYPHEN):
        return 0
    if any(first <= point <= last for first, last in HANGUL_JAMO_MEDIAL_FINAL):
        return 0
    if category == "Cn":
        return 2 if any(first <= point <= last for first, last in DEFAULT_WIDE) else 1
    return 2 if unicodedata.east_asian_width(chr(point)) in ("W", "F") else 1


def ranges():
    """The runs of code points, outside the surrogates, that take no column or two."""
    runs = []
    for point in range(0x110000):
        if 0xD800 <= point <= 0xDFFF:
            continue
        width = columns(point)
        if width == 1:
            continue
        if runs and runs[-1][2] == width and runs[-1][1] == point - 1:
            runs[-1][1] = point
        else:
            runs.append([point, point, width])
    return runs


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_widths.py OUT")
    rows = "".join("    {0x%04X, 0x%04X, %d},\n" % tuple(run) for run in ranges())
    text = (
        "// The code points that take no column or two on a terminal, as sorted ranges; every other\n"
        "// takes one. Written by gen_widths.py from Python's unicodedata, Unicode %s: run it again\n"
        "// rather than edit this file.\n"
        "#pragma once\n\n"
        "#include <cstdint>\n\n"
        "namespace qav2tuz::widths {\n\n"
        "inline constexpr char unicodeVersion[] = \"%s\";\n\n"
        "struct Range {\n"
        "  std::uint32_t first, last;\n"
        "  std::uint8_t columns;\n"
        "};\n\n"
        "// One range a line, as written.\n"
        "// clang-format off\n"
        "inline constexpr Range ranges[] = {\n"
        "%s"
        "};\n"
        "// clang-format on\n\n"
        "} // namespace qav2tuz::widths\n" % (unicodedata.unidata_version, unicodedata.unidata_version, rows)
    )
    with open(sys.argv[1], "w", encoding="ascii", newline="\n") as out:
        out.write(text)


if __name__ == "__main__":
    main()
