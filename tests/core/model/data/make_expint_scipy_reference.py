#!/usr/bin/python3
"""Reference values of exp(z)*E1(z) from scipy.special, over the region the time-of-flight profiles use.

Writes expint_scipy_reference.txt next to this script: re(z) im(z) re(w) im(w) with w = exp(z)*E1(z) on the
principal branch (on the negative real axis its limit from above). Complex points take scipy.special.exp1;
points on the real axis take exp1 (right of the origin) or expi (left: E1(-x + i0) = -Ei(x) - i*pi).

The points: a grid over -100 <= Re z <= 100 at the imaginary parts the profiles meet (a few hundredths to a
few units), the negative real axis, and points spread over the upper half plane out to |z| = 300. scipy's
complex E1 loses digits at moderate |z| (it sums its power series out to |z| = 20 or so): every value is
checked against mpmath at 30 digits, and a point is kept only where scipy agrees with it to 2e-15, so that
the table can be held to a tolerance far below the old evaluation's errors.

Run with the system interpreter:  /usr/bin/python3 tests/core/model/data/make_expint_scipy_reference.py
"""
import os

import mpmath
import numpy as np
import scipy
import scipy.special as sp

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expint_scipy_reference.txt")


def scipy_value(a, b):
    if b != 0.0:
        z = complex(a, b)
        return np.exp(z) * sp.exp1(z)
    if a > 0.0:
        return complex(np.exp(a) * sp.exp1(a), 0.0)
    return complex(-np.exp(a) * sp.expi(-a), -np.pi * np.exp(a))


def mpmath_value(a, b):
    z = mpmath.mpc(a, b if b != 0.0 else mpmath.mpf("1e-80"))
    w = mpmath.exp(z) * mpmath.e1(z)
    return complex(w)


def points():
    for a in np.arange(-100.0, 100.01, 0.83):
        for b in (0.0, 0.02, 0.15, 0.5, 1.3, 4.0):
            yield float(round(a, 6)), b
    rng = np.random.default_rng(17)
    for _ in range(600):
        r = 10.0 ** rng.uniform(-2.0, np.log10(300.0))
        ph = rng.uniform(0.0, np.pi)
        yield float(r * np.cos(ph)), float(r * np.sin(ph))


def main():
    mpmath.mp.dps = 30
    kept, dropped = [], 0
    for a, b in points():
        if a * a + b * b < 1e-8:
            continue
        w = scipy_value(a, b)
        ref = mpmath_value(a, b)
        if abs(w - ref) > 2e-15 * abs(ref):
            dropped += 1
            continue
        kept.append("%r %r %r %r" % (a, b, w.real, w.imag))
    lines = ["# exp(z)*E1(z) from scipy %s (make_expint_scipy_reference.py); %d points, %d dropped"
             % (scipy.__version__, len(kept), dropped),
             "# re(z) im(z) re(w) im(w)"] + kept
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
