#!/usr/bin/python3
"""Reference values of exp(z)*E1(z) for complex z, from mpmath at 40 digits.

Writes expint_reference.txt next to this script: re(z) im(z) re(w) im(w) with w = exp(z)*E1(z) on the
principal branch, at points of both evaluation regions of the time-of-flight profiles (power series near
the origin and on the left up to |z| = 20, continued fraction beyond), away from the places where either
method loses digits (the series near |z| = 10 on the right, the truncated fraction next to the negative
real axis).

Run with the system interpreter:  /usr/bin/python3 tests/core/model/data/make_expint_reference.py
"""
import os

import mpmath

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expint_reference.txt")
POINTS = [(0.5, 0.5), (2.0, -1.0), (-3.0, 4.0), (-1.5, 0.2), (0.0, 3.0), (-12.0, 9.0),
          (12.0, 1.0), (15.0, 5.0), (30.0, 2.0), (50.0, -20.0), (100.0, 100.0), (-25.0, 15.0),
          (-40.0, 3.0), (-60.0, 0.5), (-200.0, 5.0), (0.3, 11.0)]


def main():
    mpmath.mp.dps = 40
    lines = ["# exp(z)*E1(z) from mpmath %s (make_expint_reference.py)" % mpmath.__version__,
             "# re(z) im(z) re(w) im(w)"]
    for a, b in POINTS:
        z = mpmath.mpc(a, b)
        w = mpmath.exp(z) * mpmath.e1(z)
        lines.append("%r %r %s %s" % (a, b, mpmath.nstr(w.real, 20), mpmath.nstr(w.imag, 20)))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
