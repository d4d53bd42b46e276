#!/usr/bin/python3
"""Writes listed_wyckoff.txt: sites of groups given by their operations in settings the program's tables do
not hold, with the orbit's multiplicity (the distinct images of the site modulo lattice translations, checked
against gemmi's count of images on top of the site where gemmi names the group) and the Wyckoff letter spglib gives the site in the standard setting of the group
(found from the site and two generic filler orbits: spglib finds the setting and the origin itself).

usage: make_listed_wyckoff.py > listed_wyckoff.txt
"""
import gemmi
import numpy as np
import spglib

# Name (gemmi's, or "ops:" and the triplets), cell, sites.
CASES = [
    ("P 21 n b", (7.1, 9.2, 8.6, 90, 90, 90), [(0.1, 0.2, 0.3)]),
    ("P m c n", (5.5, 7.7, 5.7, 90, 90, 90), [(0.25, 0.12, 0.31), (0.13, 0.21, 0.37)]),
    ("A m a m", (5.3, 6.4, 7.2, 90, 90, 90),
     [(0.25, 0.11, 0.0), (0.0, 0.0, 0.13), (0.17, 0.0, 0.0), (0.25, 0.12, 0.29), (0.11, 0.23, 0.37)]),
    # P-1 with its inversion centre at 1/3, 0, 0, an origin off every grid of eighths.
    ("ops:x,y,z;-x+2/3,-y,-z", (4.1, 5.2, 6.3, 80, 85, 95), [(0.3, 0.2, 0.1), (1 / 3, 0.0, 0.0)]),
]
FILLERS = [(0.0713, 0.1637, 0.2791), (0.3119, 0.4273, 0.0917)]


def orbit(ops, q):
    out = []
    for op in ops:
        x = np.array(op.apply_to_xyz(list(q))) % 1.0
        if not any(np.allclose(((x - p + 0.5) % 1.0) - 0.5, 0, atol=1e-6) for p in out):
            out.append(x)
    return out


for name, cell, sites in CASES:
    if name.startswith("ops:"):
        triplets = name[4:].split(";")
        ops = list(gemmi.GroupOps([gemmi.Op(t) for t in triplets]))
        named = False
    else:
        ops = list(gemmi.SpaceGroup(name).operations())
        triplets = [op.triplet() for op in ops]
        named = True
    structure = gemmi.SmallStructure()
    structure.cell = gemmi.UnitCell(*cell)
    if named:
        structure.spacegroup_hm = name
        structure.setup_cell_images()
    for s in sites:
        multiplicity = len(orbit(ops, s))
        if named:
            special = structure.cell.is_special_position(gemmi.Fractional(*s), 0.01)
            assert multiplicity == len(ops) // (1 + special), (name, s, multiplicity, special)
        pos, num = [], []
        for t, q in enumerate([s] + FILLERS):
            o = orbit(ops, q)
            pos += o
            num += [t + 1] * len(o)
        ds = spglib.get_symmetry_dataset((np.diag(cell[:3]), pos, num), symprec=1e-4)
        letter = ds["wyckoffs"][0]
        print("%s | %s | %s | %s | %d%s" % (name, ";".join(triplets), " ".join("%g" % v for v in cell),
                                            " ".join("%.10g" % v for v in s), multiplicity,
                                            letter))
