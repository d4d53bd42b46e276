#!/usr/bin/python3
"""Writes nio_doubled_listed.mcif and nio_doubled_listed_cell.txt.

Type-II antiferromagnetic NiO in the doubled cubic cell (a = 8.34 A): the
moments alternate between neighbouring (111) planes of the face-centred
sub-lattice, along (1,1,-2) at the origin. spglib finds the magnetic group
of the hand-built 32 Ni + 32 O cell; the file lists its four point
operations with zero translation and its 32 pure translations (16 of them
with time reversal) as centrings, without a group number: the reader must
take the operations as they stand. The cell table holds the 32 Ni atoms and
their moments as built here, for the tests to compare against.
Run with /usr/bin/python3 (spglib 2).
"""
import os
from fractions import Fraction

import numpy as np
import spglib

HERE = os.path.dirname(os.path.abspath(__file__))
A = 8.34
MOMENT = np.array([1.0, 1.0, -2.0])
FCC = [(0, 0, 0), (0.5, 0.5, 0), (0.5, 0, 0.5), (0, 0.5, 0.5)]


def structure():
    ni, o = [], []
    for X in (0, 1):
        for Y in (0, 1):
            for Z in (0, 1):
                for f in FCC:
                    s = np.array([X, Y, Z], float) + f
                    sign = -1 if int(round(s.sum())) % 2 else 1
                    ni.append((s / 2, MOMENT * sign))
                    o.append(((s + [0.5, 0, 0]) / 2) % 1)
    return ni, o


def reduced(t):
    t = np.round(np.asarray(t, float) * 24) / 24
    return t - np.floor(t)


def frac(v):
    f = Fraction(v).limit_denominator(24)
    return "" if f == 0 else ("+" + str(f) if f > 0 else str(f))


def xyz(R, t, tr):
    out = []
    for i in range(3):
        term = ""
        for j, c in enumerate("xyz"):
            if R[i][j] == 1:
                term += ("+" if term else "") + c
            elif R[i][j] == -1:
                term += "-" + c
        out.append(term + frac(t[i]))
    return ",".join(out) + (",-1" if tr else ",+1")


def main():
    ni, o = structure()
    lattice = np.eye(3) * A
    positions = [p for p, _ in ni] + list(o)
    numbers = [28] * len(ni) + [8] * len(o)
    moments = [m for _, m in ni] + [np.zeros(3)] * len(o)
    d = spglib.get_magnetic_symmetry_dataset((lattice, positions, numbers, moments), is_axial=True)
    bns = spglib.get_magnetic_spacegroup_type(d["uni_number"])["bns_number"]
    ops = list(zip(d["rotations"], d["translations"], d["time_reversals"]))
    assert len(ops) == 128 and bns == "15.90"
    identity = np.eye(3, dtype=int)
    points = [(R, tr) for R, t, tr in ops if not (R == identity).all() and np.allclose(reduced(t), 0)]
    centrings = sorted(((reduced(t), tr) for R, t, tr in ops if (R == identity).all()),
                       key=lambda c: (bool(c[1]), tuple(c[0])))
    assert len(points) == 3 and len(centrings) == 32 and sum(bool(c[1]) for c in centrings) == 16

    lines = [
        "# Type-II antiferromagnetic NiO in the doubled cubic cell, a non-standard setting of its",
        "# magnetic group (BNS %s by spglib, %d operations): 4 operations x 32 centrings, 16 of them" % (bns, len(ops)),
        "# anti-translations; the group is given by its operations alone.",
        "# Written by nio_doubled_listed.py.",
        "data_nio_doubled_listed",
        "_parent_space_group.name_H-M_alt  'F m -3 m'",
        "_parent_space_group.IT_number     225",
        "_parent_space_group.transform_Pp_abc  '2a,2b,2c;0,0,0'",
        "loop_",
        "_parent_propagation_vector.id",
        "_parent_propagation_vector.kxkykz",
        "k1 [1/2 1/2 1/2]",
        "_cell_length_a  %.2f" % A,
        "_cell_length_b  %.2f" % A,
        "_cell_length_c  %.2f" % A,
        "_cell_angle_alpha  90",
        "_cell_angle_beta  90",
        "_cell_angle_gamma  90",
        "loop_",
        "_space_group_symop_magn_operation.id",
        "_space_group_symop_magn_operation.xyz",
        "1 x,y,z,+1",
    ]
    lines += ["%d %s" % (i + 2, xyz(R, [0, 0, 0], tr)) for i, (R, tr) in enumerate(points)]
    lines += ["loop_", "_space_group_symop_magn_centering.id", "_space_group_symop_magn_centering.xyz"]
    lines += ["%d %s" % (i + 1, xyz(identity, t, tr)) for i, (t, tr) in enumerate(centrings)]
    lines += [
        "loop_",
        "_atom_site_label",
        "_atom_site_type_symbol",
        "_atom_site_fract_x",
        "_atom_site_fract_y",
        "_atom_site_fract_z",
        "_atom_site_U_iso_or_equiv",
        "Ni1 Ni2+ 0 0 0 0.003",
        "O1 O2- 0.25 0 0 0.004",
        "loop_",
        "_atom_site_moment.label",
        "_atom_site_moment.crystalaxis_x",
        "_atom_site_moment.crystalaxis_y",
        "_atom_site_moment.crystalaxis_z",
        "Ni1 %g %g %g" % tuple(MOMENT),
    ]
    with open(os.path.join(HERE, "nio_doubled_listed.mcif"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(HERE, "nio_doubled_listed_cell.txt"), "w") as f:
        f.write("# x y z mx my mz of the 32 Ni atoms; operations %d, anti-translations %d\n"
                % (len(ops), sum(bool(c[1]) for c in centrings)))
        for p, m in ni:
            f.write("%.4f %.4f %.4f %g %g %g\n" % (tuple(p) + tuple(m)))


if __name__ == "__main__":
    main()
