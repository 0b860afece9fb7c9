#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
"""Writes a large, realistic QAV keyboard map, the same bytes for the same size every time.

Usage: generate_map.py SIZE OUT [SEED], SIZE in bytes (suffixes k and M allowed); another SEED
gives another map of the same kind.

Mostly key-mapping statements (shift states, key names and codes, functions, strings, character
codes, COMMAND-LINE), with comments, blank lines, SET statements, one TERM statement in the
middle, CR LF on some lines, trailing comments, and about 3% of lines that draw a warning; no line
stops the translation.
"""
import argparse
import random
import re

SHIFTS = ["alt", "ctrl", "shift", "Alt", "CTRL"]
KEYS = ["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "a", "K", "q", "Z",
        "KP-0", "KP-5", "KP-ENTER", "KP-PLUS", "CP-HOME", "CP-END", "CP-PGUP", "CP-INS", "HOME", "END",
        "PGUP", "PGDN", "TAB", "ESC", "BACKSPACE", "RETURN", "SPACE", "UP", "DOWN", "LEFT", "RIGHT"]
BOTH = ["HELP-SCREEN", "MOVE-UP", "MOVE-DOWN", "MOVE-LEFT", "MOVE-RIGHT", "NEXT-PAGE", "PREV-PAGE",
        "SCROLL-UP", "ROLL-DOWN", "EXIT-TO-DOS", "HOST-BREAK", "RETURN", "ENTER", "NULL", "SOFT-RESET"]
VT = BOTH + ["VT-PF1", "VT-PF2", "UDK6", "UDK17", "VT-F10", "FIND", "SELECT", "REMOVE", "VT-COMMA"]
HP = BOTH + ["F1", "F5", "BACKTAB", "CLEAR-LINE", "DELETE-CHAR", "INSERT-LINE", "USER-KEYS", "TAB-KEY"]
STRINGS = ['"dir"', '"logout"', '"ls -l"', '"cd /usr/local"', '"run setup"', '"%s%d"']
WARNINGS = ["lshift F1 = HELP-SCREEN", "ignore_shifts F2 = NULL", "FOO = MOVE-UP", "S1 = NULL",
            "59 2 = NULL", "70 E0-PREFIXED = NULL", "F4 = NO-SUCH-FUNCTION", "BUTTON-1-DOWN = NULL"]


def parse_size(text):
    scale = {"k": 1000, "M": 1000_000}.get(text[-1], 1)
    return int(text.rstrip("kM")) * scale


def statement(rng, functions):
    roll = rng.random()
    if roll < 0.03:
        return rng.choice(WARNINGS)
    shifts = " ".join(rng.sample(SHIFTS[:3], rng.choice([0, 0, 1, 1, 2, 3])))
    key = rng.choice(KEYS) if rng.random() < 0.85 else str(rng.randint(1, 120)) + rng.choice(["", " HIDE"])
    parts = []
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        kind = rng.random()
        if kind < 0.15:
            parts.append(rng.choice(STRINGS))
        elif kind < 0.25:
            parts.append(str(rng.randint(1, 127)))
        elif kind < 0.30:
            parts.append("COMMAND-LINE" + rng.choice(["", " " + rng.choice(STRINGS)]))
        else:
            parts.append(rng.choice(functions))
    text = f"{shifts} {key}".strip().ljust(rng.choice([0, 12, 20])) + " = " + " ".join(parts)
    if rng.random() < 0.1:
        text += "   ; " + rng.choice(["help", "editing", "keypad", "user key"])
    return text


def generate(size, seed=1992):
    rng = random.Random(seed)
    out = []
    length = 0
    term_written = False
    while length < size:
        functions = HP if term_written else VT
        roll = rng.random()
        if not term_written and length >= size // 2:
            line = "TERM = HP700-92"
            term_written = True
        elif roll < 0.06:
            line = "; " + rng.choice(["keypad", "function keys", "editing keys", "user keys"]) + " section"
        elif roll < 0.09:
            line = ""
        elif roll < 0.10:
            line = f"SET {rng.choice(['NUM-LOCK', 'CAPS-LOCK'])} {rng.choice(['ON', 'OFF'])}"
        else:
            line = statement(rng, functions)
        line += "\r\n" if rng.random() < 0.2 else "\n"
        out.append(line)
        length += len(line)
    if not term_written:
        out.append("TERM = HP700-92\n")
    return "".join(out).encode()


def size_argument(text):
    """SIZE on the command line: a count of bytes, with k or M after it."""
    if not re.fullmatch(r"[0-9]+[kM]?", text):
        raise argparse.ArgumentTypeError(f"invalid size '{text}': a number of bytes, with k or M after it")
    return parse_size(text)


def main():
    parser = argparse.ArgumentParser(
        description="Writes a large, realistic QAV keyboard map, the same bytes for the same size every time.")
    parser.add_argument("size", metavar="SIZE", type=size_argument, help="the size in bytes (suffixes k and M allowed)")
    parser.add_argument("out", metavar="OUT", help="the file to write")
    parser.add_argument("seed", metavar="SEED", type=int, nargs="?", default=1992,
                        help="another seed gives another map of the same kind (default: %(default)s)")
    args = parser.parse_args()
    try:
        with open(args.out, "wb") as f:
            f.write(generate(args.size, args.seed))
    except OSError as error:
        parser.exit(1, f"{parser.prog}: cannot write '{args.out}': {error.strerror}\n")


if __name__ == "__main__":
    main()
