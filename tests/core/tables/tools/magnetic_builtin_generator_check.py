#!/usr/bin/python3
"""The generator of the compiled-in magnetic table accepts the text table and refuses damaged copies
with a message, writing nothing.

Usage: magnetic_builtin_generator_check.py make_magnetic_builtin.py magnetic_data.txt
"""
import os
import subprocess
import sys
import tempfile


def run(generator, lines, folder):
    table = os.path.join(folder, "table.txt")
    out = os.path.join(folder, "out.cpp")
    ops = os.path.join(folder, "ops.txt")
    for f in (out, ops):
        if os.path.exists(f):
            os.remove(f)
    with open(table, "w", encoding="latin-1", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    p = subprocess.run([sys.executable, generator, table, out, ops], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr, os.path.exists(out) or os.path.exists(ops)


def main():
    generator, source = sys.argv[1], sys.argv[2]
    with open(source, encoding="latin-1") as f:
        lines = f.read().split("\n")[:-1]
    # Lines 103 and 105 (1-based) are the operation and lattice lines of group 1.2.
    assert lines[101].startswith(" 2") and lines[102].endswith("1 1 -1"), lines[102]

    def replaced(at, text):
        copy = list(lines)
        copy[at] = text
        return copy

    cases = [
        ("time reversal 2", replaced(102, "1 0 0 0 1 1  1 0 0 1 1 2"), "time reversal"),
        ("lattice denominator 0", replaced(104, "1 0 0 0 0 1 0 1 0 0 2 1"), "lattice"),
        ("operation index 49", replaced(102, "1 0 0 0 1 1  49 0 0 1 1 -1"), "index"),
        ("truncated", lines[:5000], "ends early"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        code, text, written = run(generator, lines, folder)
        if code != 0 or not written:
            print("the text table was refused: %s" % text)
            failures += 1
        for what, copy, reason in cases:
            code, text, written = run(generator, copy, folder)
            if code == 0 or written or reason not in text:
                print("%s: exit %d, written %s, message %r" % (what, code, written, text))
                failures += 1
    print("%d of %d cases failed" % (failures, len(cases) + 1))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
