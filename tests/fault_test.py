#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
"""Fault tests of the built program: hostile sources, with time and the child's peak memory.

Usage: fault_test.py PROGRAM. With QAV2TUZ_SANITIZED set the memory figures are not checked,
since a sanitizer's own bookkeeping dominates them.
"""
import atexit
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

program = os.path.abspath(sys.argv[1])
check_memory = not os.environ.get("QAV2TUZ_SANITIZED")
memory_limit_kb = 16 * 1024
passed = failed = 0


def room(seconds):
    """A time bound with room for a machine that runs other work beside the test, as the page's
    freeze test and the shell tests' harness give it: twice it with CI set, three times with CI set
    on a machine of 2 cores or fewer."""
    if not os.environ.get("CI"):
        return seconds
    return seconds * (3 if (os.cpu_count() or 1) <= 2 else 2)


def check(what, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print(f"FAILED: {what} {detail}")


def run(*args, stdin=subprocess.DEVNULL):
    """Runs the program; answers (exit status, stdout bytes, seconds, peak memory in KB).

    The peak is read by GNU time, whose small process forks the program: a child forked by this
    Python process would inherit its peak.
    """
    start = time.monotonic()
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak.txt", program, *args],
                                stdin=stdin, stdout=out, stderr=subprocess.DEVNULL).returncode
        seconds = time.monotonic() - start
        out.seek(0)
        with open("peak.txt") as f:
            peak = int(f.read().split()[-1])
        return status, out.read(), seconds, peak


def bounded(what, seconds, peak_kb, time_limit=room(10)):
    """The run ended in a bounded time and memory. A hostile source takes well under a second; the
    time bound guards against a run that hangs or slows down with the source's length, not the
    speed."""
    check(f"{what}: ends within {time_limit} s", seconds < time_limit, f"({seconds:.1f} s)")
    if check_memory:
        check(f"{what}: peak memory below 16 MB", peak_kb < memory_limit_kb, f"({peak_kb} KB)")


work = tempfile.mkdtemp()
atexit.register(shutil.rmtree, work, ignore_errors=True)
os.chdir(work)

status, out, seconds, peak = run("/dev/zero")
check("/dev/zero: line too long", out == b"/dev/zero(1) : error: Line too long; translation stopped\n", out[:200])
check("/dev/zero: status 1", status == 1, status)
bounded("/dev/zero", seconds, peak)

with open("oneline.qav", "wb") as f:
    f.write(b"; " + b"x" * 10_000_000 + b"\n")
status, out, seconds, peak = run("oneline.qav")
check("10 MB line: line too long", out == b"oneline.qav(1) : error: Line too long; translation stopped\n", out[:200])
check("10 MB line: status 1", status == 1, status)
bounded("10 MB line", seconds, peak)

generator = random.Random(20261222)
noise = bytes(generator.getrandbits(8) for _ in range(10_000_000))
for name, data in (("random.qav", noise), ("random-no-ctrl-z.qav", noise.replace(b"\x1a", b""))):
    with open(name, "wb") as f:
        f.write(data)
    status, out, seconds, peak = run(name, "out.tuz")
    check(f"{name}: exit 0 or 1, no crash", status in (0, 1), status)
    bounded(name, seconds, peak)
    os.remove("out.tuz")

with open("lines.qav", "wb") as f:
    f.write(b"; map\n" * 39_999 + b"FOO = NULL\n")
status, out, seconds, peak = run("lines.qav", "lines.tuz")
check("40,000 lines: the true line number", out == b"lines.qav(40000) : warning: Key 'FOO' not recognized; line skipped\n", out)
check("40,000 lines: status 0", status == 0, status)

with open("bytes.qav", "wb") as f:
    f.write(b"; \x00\x80\xff\n" b'F1 = "\x00\xfe%s"\n')
status, out, seconds, peak = run("bytes.qav")
expected = b"; \x00\x80\xff" + b" " * 40 + b"\n" + b'KEYMAP F1                TO "\x00\xfe%s"' + b" " * 11 + b"\n"
check("NUL and high bytes in comments and strings copied through", out == expected, out)

for name, data in (("eof.qav", b'F1 = NULL\nF2 = "abc'), ("ctrlz.qav", b'F1 = NULL\nF2 = "ab\x1ac"\nF3 = NULL\n')):
    with open(name, "wb") as f:
        f.write(data)
    status, out, seconds, peak = run(name)
    message = name.encode() + b"(2) : error: End of file inside a quoted string; translation stopped\n"
    check(f"{name}: one error line", out == b"KEYMAP F1                TO Nothing" + b" " * 10 + b"\n" + message, out)
    check(f"{name}: status 1", status == 1, status)

# The overwrite question is on standard output before the answer is read: wait for it on a pipe,
# and only then answer.
with open("ask.qav", "wb") as f:
    f.write(b"SET NUM-LOCK ON\n")
with open("ask.tuz", "wb") as f:
    f.write(b"old\n")
child = subprocess.Popen([program, "ask.qav", "ask.tuz"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
question = b"Overwrite 'ask.tuz' (y or n)? "
seen = b""
deadline = time.monotonic() + room(10)  # the question comes at once: this guards against never
os.set_blocking(child.stdout.fileno(), False)
while seen != question and time.monotonic() < deadline:
    try:
        seen += os.read(child.stdout.fileno(), 100) or b""
    except BlockingIOError:
        time.sleep(0.01)
check("the question is shown before the answer is read", seen == question, seen)
child.stdin.write(b"y\n")
child.stdin.close()
child.wait(timeout=room(10))
with open("ask.tuz", "rb") as f:
    check("then the answer y overwrites", f.read() == b"SET NUM-LOCK YES" + b" " * 29 + b"\n")

print(f"faults: {passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
