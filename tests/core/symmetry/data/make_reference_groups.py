#!/usr/bin/python3
"""Writes reference_groups.txt: every operation of a few space groups, listed by cctbx (sgtbx).

For each operation: the rotation (9 integers, row by row), the translation reduced into [0, 1) as
fractions, and cctbx's geometric reading of it: rotation type (1, 2, 3, 4, 6, -1, -2 for a plane,
-3, -4, -6), axis direction, sense (+1/-1, 0 where it has none) and the intrinsic (screw/glide) part.

Run from this folder: /usr/bin/python3 make_reference_groups.py > reference_groups.txt
"""
from fractions import Fraction

from cctbx import sgtbx

GROUPS = [
    ("Pnma", "P n m a"),
    ("P63/mmc", "P 63/m m c"),
    ("Fm-3m", "F m -3 m"),
    ("Ia-3d", "I a -3 d"),
    ("R-3c_H", "R -3 c :H"),
    ("P43212", "P 43 21 2"),
    ("P6122", "P 61 2 2"),
    ("P3121", "P 31 2 1"),
    ("Fd-3m_2", "F d -3 m :2"),
    ("I41/amd_2", "I 41/a m d :2"),
]


def frac(x):
    f = Fraction(x).limit_denominator(48)
    return str(f.numerator) if f.denominator == 1 else "%d/%d" % (f.numerator, f.denominator)


def main():
    print("# name order; then per operation: R(9) t(3) type ev(3) sense intrinsic(3)")
    for name, hall_or_hm in GROUPS:
        group = sgtbx.space_group_info(hall_or_hm).group()
        print("group", name, group.order_z())
        for op in group:
            op = op.mod_positive()
            info = op.r().info()
            tinfo = sgtbx.translation_part_info(op)
            r = [int(v) for v in op.r().as_double()]
            t = [frac(v) for v in op.t().as_double()]
            g = [frac(v) for v in tinfo.intrinsic_part().as_double()]
            ev = list(info.ev())
            fields = r + t + [info.type()] + ev + [info.sense()] + g
            print("op", " ".join(str(v) for v in fields))


if __name__ == "__main__":
    main()
