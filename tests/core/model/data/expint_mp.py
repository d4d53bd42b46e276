"""exp(z)*E1(z) from mpmath, one line of a reference file, for the exponential-integral generators."""
import mpmath


def reference_line(a, b):
    """'re(z) im(z) re(w) im(w)' for w = exp(z)*E1(z) on the principal branch (the negative axis from above)."""
    z = mpmath.mpc(a, b)
    w = mpmath.exp(z) * mpmath.e1(z)
    if b == 0.0 and a < 0.0:
        w = mpmath.mpc(w.real, -mpmath.pi * mpmath.exp(a))
    return "%r %r %s %s" % (a, b, mpmath.nstr(w.real, 20), mpmath.nstr(w.imag, 20))


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
