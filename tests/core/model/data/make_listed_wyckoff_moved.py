#!/usr/bin/python3
"""Writes listed_wyckoff_moved.txt: sites of table groups given by their operations with the origin moved off
every grid of eighths, or in a centred or a larger cell than the table's, with the Wyckoff symbol spglib gives the site in the group's standard setting (found
from the site and two generic filler orbits: spglib finds the origin itself). The operations are gemmi's of
the standard setting, carried to the moved origin: x' = x - s, so that an operation (R, t) becomes
(R, t + R s - s). The sites are picked on positions whose letter no other position of the same
multiplicity shares under the group's normaliser (Pnma's 4a and 4b are each other's under a shift by
half a cell: neither is asked). A cell change is given by its new basis vectors in the old ones, the columns of
Q: x_new = Q^-1 x, (R, t) becomes (Q^-1 R Q, Q^-1 t), and the old cell's lattice vectors that are fractions of
the new cell join the operations as centring translations. spglib's symbol is that of the group's own table
cell (P4/mmm given in a C cell of twice its volume: 1a, not 2a).

Columns: name | operations | a b c alpha beta gamma | site | symbol ('@' for the 27th letter, alpha)

usage: /usr/bin/python3 make_listed_wyckoff_moved.py > listed_wyckoff_moved.txt
"""
import itertools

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
# Name, Q by rows, the new cell, sites in the new cell.
CELLS = [
    ("P 4/m m m", [[1, 1, 0], [-1, 1, 0], [0, 0, 1]], (5.6, 5.6, 4.1, 90, 90, 90),
     [(0.0, 0.0, 0.0), (0.0, 0.0, 0.5), (0.25, 0.25, 0.0), (0.13, 0.21, 0.37)]),
    ("I 4/m m m", [[1, 1, 0], [-1, 1, 0], [0, 0, 1]], (5.6, 5.6, 7.1, 90, 90, 90),
     [(0.0, 0.0, 0.0), (0.0, 0.0, 0.31), (0.13, 0.21, 0.37)]),
    ("P 1 21/c 1", [[1, 0, 1], [0, 1, 0], [0, 0, 2]], (5.1, 6.2, 13.9, 90, 97, 90), [(0.13, 0.21, 0.37)]),
    ("P m m m", [[2, 0, 0], [0, 1, 0], [0, 0, 1]], (7.8, 4.1, 4.5, 90, 90, 90),
     [(0.0, 0.0, 0.0), (0.13, 0.0, 0.0), (0.07, 0.21, 0.37)]),
    ("P 63/m m c", [[1, 0, 0], [0, 1, 0], [0, 0, 2]], (2.5, 2.5, 8.2, 90, 90, 120),
     [(0.0, 0.0, 0.0), (0.83, 0.66, 0.125)]),
]
# Cell changes that need entries beyond 1 from the listed lattice's own basis: Q by rows, the standard cell
# (the new one follows from Q), sites in the standard cell (carried into the new one by x_new = Q^-1 x).
# 'axes': the new cell is a primitive cell of a rhombohedral lattice, whose table (rhombohedral axes) counts
# the orbit in that cell: a third of the hexagonal cell's multiplicity spglib gives.
RHOMBOHEDRAL = np.array([[2, -1, -1], [1, 1, -2], [1, 1, 1]]) / 3.0  # columns: a_r, b_r, c_r in the hexagonal cell
CHANGES = [
    # a supercell 3a with c' = c + a
    ("C 1 2/c 1", [[3, 0, 1], [0, 1, 0], [0, 0, 1]], (9.1, 5.3, 7.7, 90, 103, 90), False,
     [(0.0, 0.31, 0.25), (0.13, 0.21, 0.37)]),
    # c' = c + 2a
    ("I m -3 m", [[1, 0, 2], [0, 1, 0], [0, 0, 1]], (3.9, 3.9, 3.9, 90, 90, 90), False,
     [(0.0, 0.0, 0.0), (0.0, 0.5, 0.5), (0.25, 0.25, 0.25), (0.25, 0.0, 0.5), (0.19, 0.0, 0.0),
      (0.17, 0.17, 0.17), (0.19, 0.0, 0.5), (0.0, 0.19, 0.19), (0.11, 0.23, 0.41)]),
    ("P 4/m m m", [[1, 0, 0], [0, 1, 0], [2, 1, 1]], (4.1, 4.1, 5.6, 90, 90, 90), False,
     [(0.0, 0.0, 0.0), (0.0, 0.5, 0.0), (0.0, 0.0, 0.31), (0.13, 0.21, 0.37)]),
    # hexagonal groups in an orthohexagonal C cell: a, a + 2b, c
    ("P 63/m m c", [[1, 1, 0], [0, 2, 0], [0, 0, 1]], (2.5, 2.5, 4.1, 90, 90, 120), False,
     [(0.0, 0.0, 0.0), (0.0, 0.0, 0.25), (1 / 3, 2 / 3, 0.062), (0.83, 0.66, 0.25), (0.5, 0.0, 0.0),
      (0.13, 0.21, 0.37)]),
    ("P 6/m m m", [[1, 1, 0], [0, 2, 0], [0, 0, 1]], (3.1, 3.1, 4.1, 90, 90, 120), False,
     [(0.0, 0.0, 0.0), (0.0, 0.0, 0.5), (1 / 3, 2 / 3, 0.0), (0.5, 0.0, 0.0), (0.0, 0.0, 0.27),
      (0.13, 0.21, 0.37)]),
    # a rhombohedral group on a basis of its primitive lattice that is not the reduced one
    ("R -3 m:H", (RHOMBOHEDRAL @ np.array([[1, 1, 0], [0, 1, 0], [1, 1, 1]])).tolist(),
     (3.1, 3.1, 14.3, 90, 90, 120), True,
     [(0.0, 0.0, 0.0), (0.0, 0.0, 0.27), (0.5, 0.0, 0.0), (0.19, 0.0, 0.0), (0.17, -0.17, 0.06),
      (0.13, 0.21, 0.37)]),
    ("R -3 c:H", (RHOMBOHEDRAL @ np.array([[2, 1, 0], [1, 1, 0], [0, 0, 1]])).tolist(),
     (5.0, 5.0, 13.7, 90, 90, 120), True,
     [(0.0, 0.0, 0.25), (0.0, 0.0, 0.0), (0.0, 0.0, 0.11), (0.5, 0.0, 0.0), (0.31, 0.0, 0.25),
      (0.13, 0.21, 0.37)]),
]
# Metrics far from the table cell's reduced form, on a sheared basis: a monoclinic angle of 150 and 140
# degrees (C2/c's reduced cell is a, b, c + 2a; C2/m's a + 2c, b, c), centring vectors the shortest of the
# lattice (Fmmm 1:3:9, I4_1/amd with c << a and c >> a), a rhombohedral angle near either end of its range
# (R-3m at about 115 and 14 degrees). Q by rows, the standard cell, rhombohedral, sites in
# the standard cell. spglib reads these in the standard cell (on the sheared basis of so oblique a cell it
# does not return). No site is asked whose letter depends on which cell of the lattice is taken as the
# table's: an orthorhombic cell's axes are the table's in any order (Fmmm's 8c, 8d, 8e), and I4_1/amd's 4a
# and 4b, 8c and 8d are each other's under its normaliser.
EXTREME = [
    ("C 1 2/c 1", [[1, 0, 2], [0, 1, 0], [-1, 0, -1]], (5.0, 6.1, 14.0, 90, 150, 90), False,
     [(0.0, 0.0, 0.0), (0.0, 0.5, 0.0), (0.25, 0.25, 0.0), (0.25, 0.25, 0.5), (0.0, 0.31, 0.25),
      (0.13, 0.21, 0.37)]),
    ("C 1 2/m 1", [[2, 1, 0], [1, 1, 0], [0, 0, 1]], (12.0, 3.1, 4.0, 90, 140, 90), False,
     [(0.0, 0.0, 0.0), (0.0, 0.5, 0.5), (0.25, 0.25, 0.0), (0.0, 0.31, 0.0), (0.23, 0.0, 0.41),
      (0.13, 0.21, 0.37)]),
    ("F m m m", [[1, 1, 0], [0, 1, 1], [1, 1, 1]], (3.0, 9.0, 27.0, 90, 90, 90), False,
     [(0.0, 0.0, 0.0), (0.25, 0.25, 0.25), (0.13, 0.21, 0.37)]),
    ("I 41/a m d:2", [[1, 0, 1], [0, 1, 0], [0, -1, 1]], (14.0, 14.0, 3.1, 90, 90, 90), False,
     [(0.0, 0.25, 0.19), (0.21, 0.0, 0.0), (0.0, 0.13, 0.29), (0.13, 0.21, 0.37)]),
    ("I 41/a m d:2", [[1, 1, 1], [0, 1, 0], [0, 0, 1]], (3.1, 3.1, 31.0, 90, 90, 90), False,
     [(0.0, 0.25, 0.19), (0.21, 0.46, 0.875), (0.13, 0.21, 0.37)]),
    ("R -3 m:H", (RHOMBOHEDRAL @ np.array([[1, 2, 0], [0, 1, 1], [0, 0, 1]])).tolist(),
     (6.0, 6.0, 2.4, 90, 90, 120), True,
     [(0.0, 0.0, 0.0), (0.0, 0.0, 0.5), (0.0, 0.0, 0.27), (0.5, 0.0, 0.0), (0.17, -0.17, 0.06),
      (0.13, 0.21, 0.37)]),
    ("R -3 m:H", (RHOMBOHEDRAL @ np.array([[1, 0, 0], [1, 1, 0], [2, 1, 1]])).tolist(),
     (2.4, 2.4, 30.0, 90, 90, 120), True,
     [(0.0, 0.0, 0.0), (0.0, 0.0, 0.27), (0.19, 0.0, 0.0), (0.17, -0.17, 0.06), (0.13, 0.21, 0.37)]),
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
            # A rotation in a basis that is no primitive basis of the lattice may have fractions (a hexagon's
            # threefold in an orthohexagonal cell).
            c = r[i][j]
            if abs(c) > 1e-9:
                text += ("-" if c < 0 else "+" if text else "") + (fraction(abs(c)) if abs(abs(c) - 1) > 1e-9 else "") + letter
        c = t[i] % 1.0
        if abs(c - round(c)) < 1e-12:
            c = 0.0
        if c != 0.0 or not text:
            text += ("+" if text else "") + fraction(c)
        rows.append(text)
    return ",".join(rows)


def standard_ops(name):
    out = []
    for op in gemmi.SpaceGroup(name).operations():
        out.append((np.array(op.rot, dtype=float) / op.DEN, np.array(op.tran, dtype=float) / op.DEN))
    return out


def cell_of(cell, Q):
    """The constants of the cell whose basis vectors are the columns of Q in the old ones."""
    old = np.array(gemmi.UnitCell(*cell).orth.mat)  # columns: a, b, c
    new = old @ np.array(Q, dtype=float)
    lengths = [np.linalg.norm(new[:, i]) for i in range(3)]
    angle = lambda i, j: np.degrees(np.arccos(new[:, i] @ new[:, j] / lengths[i] / lengths[j]))
    return tuple(round(v, 6) for v in lengths + [angle(1, 2), angle(0, 2), angle(0, 1)])


def spglib_letter(name, ops, cell, x):
    """spglib's Wyckoff letter of the site x (in the cell of ops) and two generic filler orbits."""
    lattice = np.array(gemmi.UnitCell(*cell).orth.mat).T  # rows: the lattice vectors
    pos, num = [], []
    for k, q in enumerate([x] + FILLERS):
        o = orbit(ops, q)
        pos += o
        num += [k + 1] * len(o)
    ds = spglib.get_symmetry_dataset((lattice, pos, num), symprec=1e-4)
    assert ds["number"] == gemmi.SpaceGroup(name).number, name
    return ds["wyckoffs"][0]


def write(name, ops, cell, sites, divisor=1, letters=None):
    for i, x in enumerate(sites):
        x = np.array(x) % 1.0
        letter = letters[i] if letters else spglib_letter(name, ops, cell, x)
        # spglib's multiplicity is the table cell's.
        site_symmetry = len([1 for r, t in ops if np.allclose((((r @ x + t) - x + 0.5) % 1.0) - 0.5, 0, atol=1e-6)])
        standard = len(gemmi.SpaceGroup(name).operations()) // site_symmetry // divisor
        print("%s | %s | %s | %s | %d%s" % (name, ";".join(triplet(r, t) for r, t in ops),
                                            " ".join("%g" % v for v in cell), " ".join("%.10g" % v for v in x),
                                            standard, "@" if letter == "A" else letter))


def changed(name, Q):
    """The standard operations in the cell of Q, each once modulo its lattice, centrings included."""
    Q = np.array(Q, dtype=float)
    Qi = np.linalg.inv(Q)
    lattice = []
    for n in itertools.product(range(-3, 4), repeat=3):
        v = (Qi @ np.array(n, dtype=float)) % 1.0
        v[np.isclose(v, 1.0)] = 0.0
        if not any(np.allclose(v, w) for w in lattice):
            lattice.append(v)
    ops = []
    for r, t in standard_ops(name):
        for v in lattice:
            nt = (Qi @ t + v) % 1.0
            nt[np.isclose(nt, 1.0)] = 0.0
            nr = Qi @ r @ Q
            nr[np.isclose(nr, np.round(nr))] = np.round(nr)[np.isclose(nr, np.round(nr))]
            if not any(np.allclose(nr, a) and np.allclose(nt, b) for a, b in ops):
                ops.append((nr, nt))
    assert abs(len(ops) - len(gemmi.SpaceGroup(name).operations()) * abs(np.linalg.det(Q))) < 1e-6, name
    return ops


def main():
    for name, cell, sites in CASES:
        ops = [(r, (t + r @ SHIFT - SHIFT) % 1.0) for r, t in standard_ops(name)]
        write(name, ops, cell, [np.array(s) - SHIFT for s in sites])

    for name, Q, cell, sites in CELLS:
        write(name, changed(name, Q), cell, sites)

    for name, Q, cell, axes, sites in CHANGES:
        Qi = np.linalg.inv(np.array(Q, dtype=float))
        write(name, changed(name, Q), cell_of(cell, Q), [Qi @ np.array(x) for x in sites], 3 if axes else 1)

    for name, Q, cell, axes, sites in EXTREME:
        Qi = np.linalg.inv(np.array(Q, dtype=float))
        letters = [spglib_letter(name, standard_ops(name), cell, np.array(x) % 1.0) for x in sites]
        write(name, changed(name, Q), cell_of(cell, Q), [Qi @ np.array(x) for x in sites], 3 if axes else 1, letters)


if __name__ == "__main__":
    main()
