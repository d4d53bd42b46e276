#!/usr/bin/python3
"""Writes listed_systems.txt: for every CIF and magnetic CIF fixture of this folder, the crystal-system word
whose cell ties the space-group operations of the file allow, from spglib's group of those operations.

The operations are the file's (a magnetic file's every operation times every centring, time reversal
dropped; a nuclear file's listed ones or, failing them, those of its symbol as gemmi knows them). spglib
reads a structure of three general orbits of them, whose symmetry is theirs: its space-group number gives the
crystal system, its transformation to the standard cell (columns of P^-1: the standard axes in the file's
cell) the axes. The word names the system in the file's axes ("monoclinic_b": the unique axis along b;
"trigonal_H" or "trigonal_R": the 3-fold along c or along a+b+c); where the standard axes are not along the
file's, the cell has no ties: "triclinic".

usage: make_listed_systems.py   (run in this folder; needs python3-gemmi, python3-spglib, numpy)
"""
import os
import sys

import numpy
import spglib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import cif_outside_readers as readers  # noqa: E402  (its readers of operations)
import gemmi  # noqa: E402


def parallel(v, w):
    return numpy.linalg.norm(numpy.cross(v, w)) < 1e-9 * (1 + numpy.linalg.norm(v) * numpy.linalg.norm(w))


def word(path):
    block = readers.first_block(path)
    ops = readers.space_operations(block)
    A = numpy.array(gemmi.make_small_structure_from_block(block).cell.orth.mat.tolist())
    positions = []
    for x0 in ((0.1234, 0.2718, 0.3617), (0.4132, 0.0817, 0.1916), (0.7071, 0.5772, 0.0539)):
        for op in ops:
            x = numpy.array(op.rot) @ numpy.array(x0) / op.DEN + numpy.array(op.tran) / op.DEN
            positions.append(x - numpy.floor(x))
    data = spglib.get_symmetry_dataset((A.T, positions, [1] * len(positions)), symprec=1e-5)
    n = data["number"]
    axes = numpy.linalg.inv(numpy.array(data["transformation_matrix"]))  # column j: standard axis j
    units = numpy.eye(3)
    along = [next((i for i in range(3) if parallel(axes[:, j], units[i])), None) for j in range(3)]
    if n <= 2:
        return n, "triclinic"
    if n <= 15:
        return n, "triclinic" if along[1] is None else "monoclinic_" + "abc"[along[1]]
    aligned = all(a is not None for a in along)
    if n <= 74:
        return n, "orthorhombic" if aligned else "triclinic"
    if n <= 142:
        return n, "tetragonal" if along[2] == 2 else "triclinic"
    if n <= 167:
        if along[2] == 2:
            return n, "trigonal_H"
        return n, "trigonal_R" if parallel(axes[:, 2], numpy.ones(3)) else "triclinic"
    if n <= 194:
        return n, "hexagonal" if along[2] == 2 else "triclinic"
    if aligned:
        return n, "cubic"
    # the primitive cell of a centred cubic lattice: a = b = c and equal angles
    return n, "trigonal_R"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    lines = ["# fixture  spglib's space-group number of its operations  crystal-system word (make_listed_systems.py)"]
    for f in sorted(os.listdir(here)):
        if f.endswith((".cif", ".mcif")):
            n, w = word(os.path.join(here, f))
            lines.append(f"{f} {n} {w}")
    with open(os.path.join(here, "listed_systems.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
