#!/usr/bin/python3
"""Reference magnetic cells: the orbit of one site with its moment under the operations of a few magnetic
space groups, from pymatgen's independent magnetic group data. Each atom: position wrapped into [0, 1)
and moment theta * det(R) * R * m (components along the cell axes). Run from this folder:
    /usr/bin/python3 make_magnetic_cell_reference.py > magnetic_cell_reference.txt
"""
import numpy as np
import pymatgen.core  # noqa: F401  (loads the package in the order its magnetic groups need)
from pymatgen.symmetry.maggroups import MagneticSpaceGroup

# Sites on special positions carry moments their site symmetry allows.
CASES = [
    ("Pn'ma'", (0.0, 0.0, 0.5), (1.0, 2.0, 3.0)),
    ("Pn'ma'", (0.11, 0.23, 0.37), (1.0, -0.5, 0.25)),
    ("P_c3", (0.1, 0.3, 0.05), (1.0, 0.0, 0.5)),
    ("C2'/m'", (0.12, 0.17, 0.31), (0.3, 1.0, -0.7)),
    ("C2'/m'", (0.12, 0.0, 0.31), (0.3, 0.0, -0.7)),  # on the mirror m': no b component
    ("C_c2/m", (0.21, 0.0, 0.13), (0.0, 1.5, 0.0)),  # on the mirror m: moment along b only
    ("I4/mm'm'", (0.0, 0.0, 0.0), (0.0, 0.0, 1.5)),
    ("I4/mm'm'", (0.13, 0.27, 0.41), (0.4, -0.9, 1.1)),
]


def wrap(x):
    x = np.array(x, dtype=float)
    x[np.abs(x) < 1e-9] = 0.0
    x = x - np.floor(x)
    x[np.abs(x - 1.0) < 1e-9] = 0.0
    return x


def orbit(label, r, m):
    g = MagneticSpaceGroup(label)
    atoms = []
    for op in g.symmetry_ops:
        R = np.array(op.rotation_matrix)
        t = np.array(op.translation_vector)
        p = wrap(R @ np.array(r) + t)
        if any(np.linalg.norm(p - q) < 1e-5 for q, _ in atoms):
            continue
        mm = op.time_reversal * np.linalg.det(R) * (R @ np.array(m))
        atoms.append((p, mm))
    return atoms


def main():
    for label, r, m in CASES:
        atoms = orbit(label, r, m)
        print("group %s %d" % (label, len(atoms)))
        print("site %.10f %.10f %.10f %.10f %.10f %.10f" % (tuple(r) + tuple(m)))
        for p, mm in atoms:
            print("atom %.10f %.10f %.10f %.10f %.10f %.10f" % (tuple(p) + tuple(mm + 0.0)))


if __name__ == "__main__":
    main()
