#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
"""The library's terminal columns and shown characters against Python's unicodedata, for every code
point: what widths_dump prints of the public calls, run by run, beside the same runs made here.

    python3 widths_test.py WIDTHS_DUMP SRC_DIR

The table (src/widths.h) names the Unicode version it was made from; under another version of
unicodedata the test is skipped. It also checks that gen_widths.py writes the table as committed."""

import os
import subprocess
import sys
import tempfile
import unicodedata

SKIP = 77


def expected(point):
    """(columns, shown) of a code point, by the terminal convention the library follows."""
    if point < 0x20 or 0x7F <= point < 0xA0 or 0x202A <= point <= 0x202E or 0x2066 <= point <= 0x2069:
        return len(chr(point).encode("utf-8")), 0  # each byte a '?'
    character = chr(point)
    category = unicodedata.category(character)
    if category in ("Mn", "Me") or (category == "Cf" and point != 0xAD):
        return 0, 1
    if 0x1160 <= point <= 0x11FF or 0xD7B0 <= point <= 0xD7FF:
        return 0, 1
    if category == "Cn":  # unicodedata calls every unassigned code point Fullwidth
        wide = any(a <= point <= b for a, b in ((0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF),
                                                  (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)))
        return (2 if wide else 1), 1
    return (2 if unicodedata.east_asian_width(character) in ("W", "F") else 1), 1


def runs():
    out = []
    for point in range(0x110000):
        if 0xD800 <= point <= 0xDFFF:
            continue
        value = expected(point)
        if out and out[-1][2] == value:
            out[-1][1] = point
        else:
            out.append([point, point, value])
    return ["%x %x %d %d" % (a, b, v[0], v[1]) for a, b, v in out]


def main():
    dump, src = sys.argv[1], sys.argv[2]
    table = os.path.join(src, "widths.h")
    with open(table, encoding="ascii") as f:
        text = f.read()
    version = text.split('unicodeVersion[] = "', 1)[1].split('"', 1)[0]
    if version != unicodedata.unidata_version:
        print("skipped: the table is of Unicode %s, Python's unicodedata of %s" % (version, unicodedata.unidata_version))
        return SKIP
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        written = os.path.join(work, "widths.h")
        subprocess.run([sys.executable, os.path.join(src, "gen_widths.py"), written], check=True)
        with open(written, encoding="ascii") as f:
            if f.read() != text:
                print("gen_widths.py writes another table than src/widths.h")
                failures += 1
    got = subprocess.run([dump], check=True, capture_output=True, text=True).stdout.splitlines()
    want = runs()
    if got != want:
        failures += 1
        for a, b in zip(got + [""] * len(want), want + [""] * len(got)):
            if a != b:
                print("the library: %-30s unicodedata: %s" % (a, b))
                failures += 1
                if failures > 20:
                    break
    print("%d runs of code points, %s" % (len(want), "all alike" if failures == 0 else "not alike"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
