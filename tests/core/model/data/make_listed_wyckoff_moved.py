#!/usr/bin/python3
"""Writes listed_wyckoff_moved.txt: sites of table groups given by their operations with the origin moved off
every grid of eighths, with the Wyckoff symbol spglib gives the site in the group's standard setting (found
from the site and two generic filler orbits: spglib finds the origin itself). The operations are gemmi's of
the standard setting, carried to the moved origin: x' = x - s, so that an operation (R, t) becomes
(R, t + R s - s). The sites are picked on positions whose letter no other position of the same
multiplicity shares under the group's normaliser (Pnma's 4a and 4b are each other's under a shift by
half a cell: neither is asked).

Columns: name | operations | a b c alpha beta gamma | site | symbol

usage: /usr/bin/python3 make_listed_wyckoff_moved.py > listed_wyckoff_moved.txt
"""
import gemmi
import numpy as np
import spglib

SHIFT = np.array([0.0917, 0.1733, 0.2311])
# Name (gemmi's), cell, sites in the standard setting (before the origin is moved).
CASES = [
    ("P n m a", (5.5, 7.7, 5.4, 90, 90, 90), [(0.37, 0.25, 0.11), (0.13, 0.21, 0.37)]),
    ("P 1 21/c 1", (5.1, 6.2, 7.3, 90, 101, 90), [(0.13, 0.21, 0.37)]),
    ("F m -3 m", (5.6, 5.6, 5.6, 90, 90, 90),
     [(0.25, 0.25, 0.25), (0.23, 0.0, 0.0), (0.17, 0.17, 0.17), (0.11, 0.23, 0.41)]),
    ("I m -3 m", (3.9, 3.9, 3.9, 90, 90, 90), [(0.0, 0.0, 0.0), (0.25, 0.0, 0.5), (0.19, 0.0, 0.0)]),
    ("P 63/m m c", (2.5, 2.5, 4.1, 90, 90, 120), [(0.0, 0.0, 0.0), (1 / 3, 2 / 3, 0.062), (0.83, 0.66, 0.25)]),
]
FILLERS = [(0.0713, 0.1637, 0.2791), (0.3119, 0.4273, 0.0917)]


def orbit(ops, q):
    out = []
    for r, t in ops:
        x = (r @ np.array(q) + t) % 1.0
        if not any(np.allclose(((x - p + 0.5) % 1.0) - 0.5, 0, atol=1e-6) for p in out):
            out.append(x)
    return out


def fraction(v):
    for d in (1, 2, 3, 4, 6, 8, 12, 24):
        if abs(v * d - round(v * d)) < 1e-9:
            n = int(round(v * d))
            return "%d/%d" % (n, d) if d > 1 else "%d" % n
    return "%.10g" % v


def triplet(r, t):
    rows = []
    for i in range(3):
        text = ""
        for j, letter in enumerate("xyz"):
            if r[i][j] == 1:
                text += ("+" if text else "") + letter
            elif r[i][j] == -1:
                text += "-" + letter
            elif r[i][j] != 0:
                raise AssertionError(r)
        c = t[i] % 1.0
        if abs(c - round(c)) < 1e-12:
            c = 0.0
        if c != 0.0 or not text:
            text += ("+" if text else "") + fraction(c)
        rows.append(text)
    return ",".join(rows)


for name, cell, sites in CASES:
    ops = []
    for op in gemmi.SpaceGroup(name).operations():
        r = np.array(op.rot, dtype=float) / op.DEN
        t = np.array(op.tran, dtype=float) / op.DEN
        ops.append((r, (t + r @ SHIFT - SHIFT) % 1.0))
    lattice = np.array(gemmi.UnitCell(*cell).orth.mat).T  # rows: the lattice vectors
    for s in sites:
        x = (np.array(s) - SHIFT) % 1.0
        pos, num = [], []
        for k, q in enumerate([x] + FILLERS):
            o = orbit(ops, q)
            pos += o
            num += [k + 1] * len(o)
        ds = spglib.get_symmetry_dataset((lattice, pos, num), symprec=1e-4)
        assert ds["number"] == gemmi.SpaceGroup(name).number, name
        print("%s | %s | %s | %s | %d%s" % (name, ";".join(triplet(r, t) for r, t in ops),
                                            " ".join("%g" % v for v in cell), " ".join("%.10g" % v for v in x),
                                            len(orbit(ops, x)), ds["wyckoffs"][0]))
