#!/usr/bin/python3
"""Reference values of exp(z)*E1(z) near the origin, from mpmath at 40 digits.

Writes expint_near_origin_reference.txt next to this script: re(z) im(z) re(w) im(w), w = exp(z)*E1(z) on the
principal branch (the negative axis from above), for rows at imaginary parts from 0 to 0.74 whose points lie
within |z| = 3/4 and nearer the origin than 1/16 or Im z/0.35: on both sides of the origin, on both sides of
|Re z| = Im z (where the angle is taken from the other axis), of the angles pi/8 and 3*pi/8 from the axis
(where the reduction of the arctangent changes), of |z|^2 = 2^k*sqrt(2) (where the logarithm's mantissa
changes range), at tiny real parts and on a sweep.

Run with the system interpreter:  /usr/bin/python3 tests/core/model/data/make_expint_near_origin_reference.py
"""
import math
import os

import mpmath

import expint_mp

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expint_near_origin_reference.txt")
IMAG = [0.0, 1e-4, 0.003, 0.02, 0.035, 0.06, 0.1, 0.2, 0.3, 0.45, 0.6, 0.74]


def main():
    mpmath.mp.dps = 40
    lines = ["# exp(z)*E1(z) from mpmath %s (make_expint_near_origin_reference.py)" % mpmath.__version__,
             "# re(z) im(z) re(w) im(w)"]
    for b in IMAG:
        reach = max(1.0 / 16.0, b / 0.35)
        real = {1e-9, 1e-5, 0.001, 0.0123}
        real |= {reach * k / 40.0 for k in range(1, 40)}
        if b > 0.0:
            for edge in (b, b * math.tan(math.pi / 8), b / math.tan(math.pi / 8)):
                real |= {edge * 0.9999, edge * 1.0001}
        for k in range(-40, 0):
            s = 2.0 ** k * math.sqrt(2.0) - b * b  # |z|^2 = 2^k*sqrt(2)
            if s > 0.0:
                real |= {math.sqrt(s) * 0.9999999, math.sqrt(s) * 1.0000001}
        real = sorted(a for a in real if a < reach and a * a + b * b < 0.5625 * 0.999)
        for a in [-x for x in reversed(real)] + [0.0] + real:
            if a == 0.0 and b == 0.0:
                continue  # the pole
            lines.append(expint_mp.reference_line(a, b))
    expint_mp.write(OUT, lines)


if __name__ == "__main__":
    main()
