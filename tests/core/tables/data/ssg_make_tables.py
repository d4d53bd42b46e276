#!/usr/bin/python3
"""Writes ssg_small.txt and ssg_helices.txt, hand-made superspace-group tables in the program's data-file
format.

The published table is not available here, so the tests read this small file instead. The
three-dimensional operations of every record come from cctbx (sgtbx, standard settings), are carried
into the record's setting (x' = P x + p, W' = A W A^-1) and extended to (3+1) dimensions for the
record's modulation vector q: the internal diagonal element eps follows from q.R = eps q (q is
irrational along its free components, so the coupling row is zero). Time reversal and internal
translations are the record's own choices, written next to each record below.

Labels, symbols and BNS numbers follow the published naming; the superspace-group numbers in the
header lines (second integer) are placeholders and carry no meaning. ssg_helices.txt holds groups that keep the helix
m(x4) = (cos 2 pi x4, sin 2 pi x4, 0): every operation carries the internal translation by which it
shifts that helix (4+ with 1/4, 6_3 with 1/6, the two-fold along [110] with 1/4). Their labels are composed in the published pattern but not checked against
the published table. Its C-centred record lists its centring translation (1/2, 1/2, 0, 1/2) as an
operation: that internal part cannot come from the lattice letter.

Run: /usr/bin/python3 ssg_make_tables.py   (writes next to this script)
"""
import math
import os
from fractions import Fraction as F
from math import lcm

from cctbx import sgtbx

HERE = os.path.dirname(os.path.abspath(__file__))


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(len(b))) for j in range(len(b[0]))] for i in range(len(a))]


def inverse3(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    adj = [[e * i - f * h, c * h - b * i, b * f - c * e],
           [f * g - d * i, a * i - c * g, c * d - a * f],
           [d * h - e * g, b * g - a * h, a * e - b * d]]
    return [[F(x) / det for x in row] for row in adj]


def space_group_ops(symbol):
    """Coset representatives (centring not included) of a space group, as (R, t) with Fractions."""
    g = sgtbx.space_group_info(symbol).group()
    ops = []
    for op in list(g.all_ops())[: g.order_p()]:
        r = [[F(op.r().num()[3 * i + j], op.r().den()) for j in range(3)] for i in range(3)]
        t = [F(op.t().num()[i], op.t().den()) for i in range(3)]
        ops.append((r, t))
    return ops


def to_setting(op, P, p):
    """W' = A W A^-1 with A = (P, p): R' = P R P^-1, t' = P t + p - R' p."""
    r, t = op
    pinv = inverse3(P)
    r2 = mat_mul(mat_mul(P, r), pinv)
    pt = [sum(P[i][k] * t[k] for k in range(3)) for i in range(3)]
    rp = [sum(r2[i][k] * p[k] for k in range(3)) for i in range(3)]
    t2 = [pt[i] + p[i] - rp[i] for i in range(3)]
    return r2, [x - (x.numerator // x.denominator) for x in t2]


def internal_eps(r, q):
    """q.R = eps q for a q with symbolic free components: q given as a 0/1 mask of free components."""
    img = [sum(q[k] * r[k][j] for k in range(3)) for j in range(3)]
    if img == q:
        return 1
    if img == [-x for x in q]:
        return -1
    raise ValueError("operation does not keep the modulation vector")


def operator_line(tr, r, t, eps, t4):
    rot4 = [row + [0] for row in r] + [[0, 0, 0, eps]]
    trans4 = list(t) + [t4]
    d = lcm(*[F(x).denominator for x in trans4])
    ints = [tr]
    for j in range(5):
        for i in range(5):
            if j < 4:
                ints.append(int(F(rot4[i][j]) * d) if i < 4 else 0)
            else:
                ints.append(int(F(trans4[i]) * d) if i < 4 else d)
    return " ".join("%3d" % x for x in ints)


def setting_line(P, p, e):
    aug = [P[i] + [p[i]] for i in range(3)] + [[0, 0, 0, 1]]
    return " ".join("%2d" % int(F(aug[i][j]) * e) for j in range(4) for i in range(4))


IDENTITY = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
ZERO = [F(0), F(0), F(0)]

# (header integers, label, symbol, space group, q mask, setting P, p, e, extra)
#   extra(index, R, t) -> list of (time reversal, internal translation) for each copy of the operation
def plain(_i, _r, _t):
    return [(1, F(0))]


def grey(t4):
    return lambda _i, _r, _t: [(1, F(0)), (-1, F(t4))]


def turn_of_a(r, hexagonal):
    """Angle of the image of the unit vector along a, in turns: the shift of x4 that the operation gives
    to the helix m(x4) = (cos 2 pi x4, sin 2 pi x4, 0), for rotations about c and two-folds in the plane."""
    x, y = r[0][0], r[1][0]
    cart = (x - y / 2, y * math.sqrt(3) / 2) if hexagonal else (x, y)
    return F(math.atan2(cart[1], cart[0]) / (2 * math.pi)).limit_denominator(12) % 1


def helix(grey_shift, hexagonal=False):
    """Internal translation of every operation from the helix it keeps; grey copies with the extra shift."""
    def extra(_i, r, _t):
        t4 = turn_of_a(r, hexagonal)
        copies = [(1, t4)]
        if grey_shift is not None:
            copies.append((-1, (t4 + F(grey_shift)) % 1))
        return copies
    return extra


RECORDS = [
    # The triclinic group with only the identity, and its two grey relatives.
    ((1, 1, 1, 1, 1), "1.1.1.1.m1.1", "P1.1(a,b,g)0", "P 1", [1, 1, 1], IDENTITY, ZERO, 1, plain),
    ((2, 1, 1, 1, 2), "1.1.1.1.m2.1", "P1.1'(a,b,g)00", "P 1", [1, 1, 1], IDENTITY, ZERO, 1, grey(0)),
    ((3, 1, 1, 1, 2), "1.1.1.1.m2.2", "P1.1'(a,b,g)0s", "P 1", [1, 1, 1], IDENTITY, ZERO, 1, grey(F(1, 2))),
    # P-1 with its origin (an inversion centre) at (3/4, 1/4, 3/4): a setting line with denominator 4.
    ((4, 2, 2, 1, 4), "2.1.1.1.m4.1", "P-1.1(a,b,g)0", "P -1", [1, 1, 1], IDENTITY,
     [F(3, 4), F(1, 4), F(3, 4)], 4, plain),
    # Pm with the unique axis along c: the basic group is carried over by x' = z, y' = x, z' = y.
    ((5, 3, 6, 1, 18), "6.1.2.1.m18.1", "Pm.1(a,b,0)0", "P 1 m 1", [1, 1, 0],
     [[0, 0, 1], [1, 0, 0], [0, 1, 0]], ZERO, 1, plain),
    # C-centred orthorhombic group: only the coset representatives are listed.
    ((6, 4, 35, 1, 165), "35.1.13.1.m165.1", "Cmm2.1(0,0,g)000", "C m m 2", [0, 0, 1], IDENTITY, ZERO, 1,
     plain),
    ((7, 5, 76, 1, 7), "76.1.19.1.m7.1", "P4_1.1(0,0,g)0", "P 41", [0, 0, 1], IDENTITY, ZERO, 1, plain),
    ((8, 6, 168, 1, 109), "168.1.24.1.m109.1", "P6.1(0,0,g)0", "P 6", [0, 0, 1], IDENTITY, ZERO, 1, plain),
    # Screw axes in sixths: operator lines with denominator 6.
    ((9, 7, 169, 1, 113), "169.1.24.1.m113.1", "P6_1.1(0,0,g)0", "P 61", [0, 0, 1], IDENTITY, ZERO, 1,
     plain),
]


HELIX_RECORDS = [
    # 4+ as (-y, x, z, t+1/4) and 1' with t+1/2 (basic group P41', 75.2).
    ((1, 1, 75, 1, 2), "75.2.19.2.m2.2", "P4.1'(0,0,g)qs", "P 4", [0, 0, 1], IDENTITY, ZERO, 1,
     helix(F(1, 2))),
    # 6_3 as (x-y, x, z+1/2, t+1/6) and 1' with t+1/2 (basic group P6_31', 173.130).
    ((2, 2, 173, 1, 130), "173.2.24.2.m130.2", "P6_3.1'(0,0,g)hs", "P 63", [0, 0, 1], IDENTITY, ZERO, 1,
     helix(F(1, 2), hexagonal=True)),
    # two-folds across c reverse x4: their internal translations are twice the axis angle, in turns
    ((3, 3, 89, 1, 88), "89.2.21.2.m88.2", "P422.1'(0,0,g)q00s", "P 4 2 2", [0, 0, 1], IDENTITY, ZERO, 1,
     helix(F(1, 2))),
    # Cmm2 whose centring carries the internal translation 1/2 (basic group Cmm2, 35.165).
    ((4, 4, 35, 1, 165), "35.1.13.2.m165.1", "Cmm2.1(1,0,g)000", "C m m 2", [0, 0, 1], IDENTITY, ZERO, 1,
     plain),
]

# Operations appended to a record as listed: (time reversal, translation, internal translation).
LISTED_CENTRING = {"35.1.13.2.m165.1": [(1, [F(1, 2), F(1, 2), F(0)], F(1, 2))]}


def write_table(name, title, records):
    lines = [
        title,
        "Hand-made from the standard space-group operations; same layout as the full table",
        "2026",
        "%d" % len(records),
    ]
    for header, label, symbol, sg, q, P, p, e, extra in records:
        P = [[F(x) for x in row] for row in P]
        p = [F(x) for x in p]
        ops = []
        for i, op in enumerate(space_group_ops(sg)):
            r, t = to_setting(op, P, p)
            eps = internal_eps(r, q)
            for tr, t4 in extra(i, r, t):
                ops.append((tr, r, t, eps, t4))
        # grey groups list the time-reversed half after the plain half
        ops.sort(key=lambda o: -o[0])
        for tr, t, t4 in LISTED_CENTRING.get(label, []):
            ops.append((tr, IDENTITY, t, 1, t4))
        lines.append(" ".join("%d" % x for x in header))
        lines.append('"%s" "%s"' % (label, symbol))
        lines.append("%d" % len(ops))
        lines.extend(operator_line(*o) for o in ops)
        lines.append(setting_line(P, p, e))
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    write_table("ssg_small.txt", "Small table of (3+1)-dimensional magnetic superspace groups for the tests",
                RECORDS)
    write_table("ssg_helices.txt", "Helical (3+1)-dimensional magnetic superspace groups for the tests",
                HELIX_RECORDS)


if __name__ == "__main__":
    main()
