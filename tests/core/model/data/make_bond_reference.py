#!/usr/bin/python3
"""Writes bond_reference.txt: the neighbours of every atom of an oblique triclinic cell within a distance
range, found with pymatgen's neighbour search (independent of our bond code). Run from this folder:
    /usr/bin/python3 make_bond_reference.py > bond_reference.txt

Format: "cell a b c alpha beta gamma", one "atom name x y z" per cell atom, one "rule central connected
dmin dmax" per rule, then per centre (cell atoms of the central kind, list order) "centre i n" followed by n
"neighbour x y z distance" lines (fractional, cell translation included), sorted by x, y, z.
"""
from pymatgen.core import Lattice, Structure

CELL = (4.1, 5.3, 6.2, 80.0, 155.0, 85.0)
ATOMS = [("Fe", (0.0, 0.0, 0.0)), ("Fe", (0.31, 0.62, 0.17)), ("O", (0.77, 0.21, 0.58))]
RULES = [("Fe", "O", 0.1, 6.3), ("Fe", "Fe", 0.1, 9.5)]


def main():
    lattice = Lattice.from_parameters(*CELL)
    structure = Structure(lattice, [a[0] for a in ATOMS], [a[1] for a in ATOMS])
    print("cell %.6f %.6f %.6f %.6f %.6f %.6f" % CELL)
    for name, r in ATOMS:
        print("atom %s %.6f %.6f %.6f" % ((name,) + r))
    for central, connected, dmin, dmax in RULES:
        print("rule %s %s %.6f %.6f" % (central, connected, dmin, dmax))
        for i, site in enumerate(structure):
            if site.specie.symbol != central:
                continue
            found = [n for n in structure.get_neighbors(site, dmax + 1e-3)
                     if n.specie.symbol == connected and dmin <= n.nn_distance <= dmax]
            rows = sorted((tuple(round(v, 6) + 0.0 for v in n.frac_coords), n.nn_distance) for n in found)
            print("centre %d %d" % (i, len(rows)))
            for f, dist in rows:
                print("neighbour %.6f %.6f %.6f %.6f" % (f + (dist,)))


if __name__ == "__main__":
    main()
