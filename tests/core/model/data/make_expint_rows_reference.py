#!/usr/bin/python3
"""Reference values of exp(z)*E1(z) along rows of one imaginary part, from mpmath at 40 digits.

Writes expint_rows_reference.txt next to this script: re(z) im(z) re(w) im(w), w = exp(z)*E1(z) on the
principal branch, for rows at imaginary parts up to 6 whose real parts run from the origin out to 10^6 on
both sides, densest where the number of terms the evaluation along a row takes changes (|Re z| = 10 ... 1000).

Run with the system interpreter:  /usr/bin/python3 tests/core/model/data/make_expint_rows_reference.py
"""
import os

import mpmath

import expint_mp

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expint_rows_reference.txt")
IMAG = [0.0, 0.02, 0.3, 1.0, 2.5, 3.5, 4.7, 6.0]
EDGES = [40, 42, 45, 48, 50, 56, 64, 72, 80, 100, 128, 200, 256, 400, 1000]
MIDDLE = [10, 11, 12, 13, 13.43, 13.5, 14, 16, 17.14, 17.15, 18, 20, 23, 26, 30, 35]
REAL = sorted({0.5, 7.3, 25.0, 39.5, 1e4, 1e6} | {e - 0.01 for e in EDGES + MIDDLE}
              | set(float(e) for e in EDGES + MIDDLE))


def main():
    mpmath.mp.dps = 40
    lines = ["# exp(z)*E1(z) from mpmath %s (make_expint_rows_reference.py)" % mpmath.__version__,
             "# re(z) im(z) re(w) im(w)"]
    for b in IMAG:
        for a in [-x for x in reversed(REAL)] + REAL:
            lines.append(expint_mp.reference_line(a, b))
    expint_mp.write(OUT, lines)


if __name__ == "__main__":
    main()
