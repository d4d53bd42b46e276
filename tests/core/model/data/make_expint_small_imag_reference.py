#!/usr/bin/python3
"""Reference values of exp(z)*E1(z) along rows of small imaginary part, from mpmath at 40 digits.

Writes expint_small_imag_reference.txt next to this script: re(z) im(z) re(w) im(w), w = exp(z)*E1(z) on the
principal branch (the negative axis from above), for rows at imaginary parts from 0 to 6 whose real parts
run from the origin to 40 on both sides of it: on both sides of |Re z| = Im z/0.35 (where the evaluation
for small imaginary parts starts), of 1/16, of the change from the fine to the coarse centres (7.96875) and
of 40, on both sides of the imaginary parts where its number of terms changes (0.03, 0.1, 0.2, 0.5, 1, 2,
3, 4, 5), on both sides of |z| = 3/4 (the power series about the origin), and on both sides of the reach of
the centres off the axis (|Re z| = 16.125; Im z = 0.125 and 0.375, where their level changes).

Run with the system interpreter:  /usr/bin/python3 tests/core/model/data/make_expint_small_imag_reference.py
"""
import os

import mpmath

import expint_mp

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expint_small_imag_reference.txt")
IMAG = [0.0, 0.005, 0.02, 0.0299, 0.0301, 0.05, 0.0999, 0.1001, 0.1249, 0.1251, 0.15, 0.1999, 0.2001, 0.35,
        0.374, 0.376, 0.4999, 0.5001,
        0.7, 0.7499, 0.7501, 0.8, 0.9999, 1.0001, 1.5, 1.9999, 2.0001, 2.9999, 3.0001, 3.9999, 4.0001, 4.9999, 5.0001, 5.5, 6.0]
REAL = [0.0, 1e-3, 0.01, 0.03, 0.05, 0.0625, 0.063, 0.07, 0.08, 0.0875, 0.09, 0.1, 0.11, 0.125, 0.15, 0.17, 0.2, 0.25, 0.3, 0.4, 0.5,
        0.6, 0.74, 0.75, 0.76, 0.9, 1.0, 1.1, 1.3, 1.7, 2.0, 2.4, 3.0, 3.7, 4.5, 5.2, 6.0, 7.0, 7.9, 7.968, 7.969, 8.0,
        8.3, 9.0, 9.99, 10.0, 11.0, 12.5, 15.0, 16.1, 16.124, 16.126, 18.0, 22.0, 27.0, 33.0, 39.99, 40.0]


def main():
    mpmath.mp.dps = 40
    lines = ["# exp(z)*E1(z) from mpmath %s (make_expint_small_imag_reference.py)" % mpmath.__version__,
             "# re(z) im(z) re(w) im(w)"]
    for b in IMAG:
        edge = b / 0.35
        real = set(REAL)
        if 0.0625 <= edge * 0.999 and edge * 1.001 < 40.0:
            real |= {edge * 0.999, edge * 1.001}
        if b < 0.75:
            circle = (0.75 ** 2 - b ** 2) ** 0.5  # |z| = 3/4
            real |= {circle * 0.999, circle * 1.001}
        real = sorted(real)
        for a in [-x for x in reversed(real) if x > 0.0] + real:
            if a == 0.0 and b == 0.0:
                continue  # the pole
            lines.append(expint_mp.reference_line(a, b))
    expint_mp.write(OUT, lines)


if __name__ == "__main__":
    main()
