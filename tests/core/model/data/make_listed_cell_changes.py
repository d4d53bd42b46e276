#!/usr/bin/python3
"""Writes listed_cell_changes.txt: groups given by their operations on a basis that is not a conventional one
(a sheared basis, a primitive basis of a centred lattice, a supercell), with the group spglib finds and the
Wyckoff symbol it gives each site for that basis (spglib.get_symmetry_dataset on the site and filler orbits in
the given cell, its letter in the conventional cell it reduces to).

- Every orthorhombic F, tetragonal I and cubic group on three sheared bases and a primitive one, a cell of
  increasing and of unordered axis lengths for the orthorhombic ones, a long and a short c for the tetragonal
  ones. One site on each Wyckoff position (cctbx's representative point), with the symbol spglib gives it on
  that basis; spglib orders the axes a <= b <= c where the group leaves them free (Fmmm's 8c, 8d, 8e follow).
  A position that an element of the group's normaliser keeping the metric (an origin shift, a turn of equal
  axes) exchanges with another of the same multiplicity (Fmmm's 4a and 4b, I4_1/amd's 4a and 4b, 8c and 8d,
  I-4's 2c and 2d) has the symbol spglib gives it in the conventional cell the basis came from, whose origin
  is the listed one: on the sheared basis itself spglib may take another of these cells, as its reduction
  meets them (the same structure and origin on two bases can get 4a and 4b). Not asked on the tetragonal
  cell of the short c.
- On the orthorhombic cell of unordered edges (6.3, 3.1, 4.7) every position has spglib's per-setting letter
  of the conventional cell the basis came from: spglib's reduction turns that cell to a <= b <= c and may
  meet it at another origin of the normaliser (Fddd's 8a and 8b, 16c and 16d come out exchanged, Fmmm's 8d,
  8e, 8f turned with the axes), so the letter is taken on the same coordinates in the cell of increasing
  edges, where spglib keeps the standard setting (identity, no origin shift: checked), its own table's.
- The enantiomorphic groups on supercells whose lattice's own basis is left-handed: the group is the one
  spglib finds, not its mirror image.
- Sites within the tolerance of a special position whose images lie farther apart than it (nearly flat
  monoclinic cells, a site 7 mÅ off a mirror): the general position's symbol, as spglib gives it.

Columns: name | operations | a b c alpha beta gamma | number | sites, each "x y z = symbol" ('@' for the 27th
letter, alpha)

usage: /usr/bin/python3 make_listed_cell_changes.py > listed_cell_changes.txt
"""
import itertools

import gemmi
import numpy as np
import spglib
from cctbx import crystal, sgtbx

from make_listed_wyckoff_moved import FILLERS, cell_of, changed, orbit, standard_ops, triplet

SHEARS = [[[1, 1, 0], [0, 1, 0], [0, 0, 1]], [[1, 0, 1], [0, 1, 0], [0, -1, 1]], [[1, 0, 0], [0, 1, 0], [1, 1, 1]]]
PRIMITIVE = {"F": [[0, 0.5, 0.5], [0.5, 0, 0.5], [0.5, 0.5, 0]], "I": [[-0.5, 0.5, 0.5], [0.5, -0.5, 0.5], [0.5, 0.5, -0.5]],
             "P": [[1, 0, 0], [1, 1, 0], [1, 1, 1]]}
ORTHORHOMBIC_F = [22, 42, 43, 69, 70]
TETRAGONAL_I = [79, 80, 81, 82, 87, 88, 97, 98, 107, 108, 109, 110, 119, 120, 121, 122, 139, 140, 141, 142]
CUBIC = list(range(195, 231))
CELLS = {"orthorhombic": [(3.1, 4.7, 6.3, 90, 90, 90), (6.3, 3.1, 4.7, 90, 90, 90)],
         "tetragonal": [(4.0, 4.0, 9.0, 90, 90, 90), (4.0, 4.0, 2.9, 90, 90, 90)],
         "cubic": [(5.0, 5.0, 5.0, 90, 90, 90)]}
# Enantiomorphs on supercells: x_new = Q^-1 x.
CHIRAL = [76, 78, 91, 95, 144, 145, 169, 170, 212, 213]
CHIRAL_CELLS = {"tetragonal": (4.0, 4.0, 9.0, 90, 90, 90), "cubic": (5.0, 5.0, 5.0, 90, 90, 90),
                "trigonal": (3.0, 3.0, 7.0, 90, 90, 120), "hexagonal": (3.0, 3.0, 7.0, 90, 90, 120)}
SUPERCELLS = [[[1, 1, 0], [-1, 1, 0], [0, 0, 1]], [[1, 0, 1], [0, 1, 0], [-1, 0, 1]], [[1, 0, 0], [0, 1, 1], [0, -1, 1]]]
GENERIC = (0.1313, 0.2171, 0.3797)
# Sites whose images lie farther apart than the tolerance (0.01 Å), so that the cell holds the general
# position's number of atoms, though the site is within it of a more special position: nearly flat monoclinic
# cells (beta near 178 degrees, a close to c: the lattice images of the twofold axes lie a few tenths of an
# Å apart) and sites 7 mÅ off a mirror. On the cell's own basis.
FLAT = [("P 1 2/c 1", (5.671, 3.663, 5.758, 90, 178.42, 90), (0.4687, 0.4091, 0.7204)),
        ("P 1 2/c 1", (6.751, 5.236, 6.914, 90, 177.92, 90), (0.9768, 0.3525, 0.7265)),
        ("C 1 2/c 1", (7.27, 6.124, 7.451, 90, 178.36, 90), (0.0231, 0.2482, 0.2735)),
        ("C 1 2/c 1", (5.541, 3.975, 5.646, 90, 177.7, 90), (0.0164, 0.8924, 0.7675)),
        ("C 1 2/m 1", (7.465, 5.401, 7.326, 90, 178.23, 90), (0.833, 0.4987, 0.2332)),
        ("P 1 2/m 1", (8.28, 3.193, 8.41, 90, 177.91, 90), (0.532, 0.8971, 0.0314)),
        ("P 1 2/m 1", (8.951, 4.563, 8.786, 90, 177.98, 90), (0.9808, 0.2082, 0.4806))]


def dataset(cell, ops, x):
    lattice = np.array(gemmi.UnitCell(*cell).orth.mat).T  # rows: the lattice vectors
    pos, num = [], []
    for k, q in enumerate([x] + FILLERS):
        o = orbit(ops, q)
        pos += o
        num += [k + 1] * len(o)
    return spglib.get_symmetry_dataset((lattice, pos, num), symprec=1e-4)


def setting_dataset(cell, ops, x):
    """spglib's dataset in a cell where it keeps the setting of ops as it is (no turn, no origin shift but a
    lattice translation), so that its letters are those of that setting's table."""
    ds = dataset(cell, ops, x)
    assert np.allclose(ds["transformation_matrix"], np.identity(3), atol=1e-9), cell
    shift = (np.array(ds["origin_shift"]) + 1e-9) % 1.0
    assert any(np.allclose(r, np.identity(3)) and np.allclose((((t - shift) + 0.5) % 1.0) - 0.5, 0, atol=1e-6)
               for r, t in ops) or np.allclose(((shift + 0.5) % 1.0) - 0.5, 0, atol=1e-6), shift
    return ds


def key_of(ops):
    return {(tuple(np.round(r).astype(int).ravel()), tuple(np.round((t % 1.0) * 24).astype(int) % 24)) for r, t in ops}


def normaliser(ops, metric):
    """The elements (R, t) with R keeping the metric and t on the grid of eighths that carry the group onto
    itself."""
    own = key_of(ops)
    rotations = {tuple(np.round(r).astype(int).ravel()) for r, t in ops}
    out = []
    for entries in itertools.product((-1, 0, 1), repeat=9):
        R = np.array(entries, dtype=float).reshape(3, 3)
        if abs(abs(np.linalg.det(R)) - 1) > 1e-9 or not np.allclose(R.T @ metric @ R, metric, atol=1e-6):
            continue
        Ri = np.linalg.inv(R)
        if {tuple(np.round(R @ np.array(r).reshape(3, 3) @ Ri).astype(int).ravel()) for r in rotations} != rotations:
            continue
        turned = [(R @ r @ Ri, R @ tr) for r, tr in ops]
        for n in itertools.product(range(8), repeat=3):
            t = np.array(n) / 8.0
            # A few operations first: most shifts fail on one of them.
            if not key_of([(r, tr + t - r @ t) for r, tr in turned[:4]]) <= own:
                continue
            if key_of([(r, tr + t - r @ t) for r, tr in turned]) == own:
                out.append((R, t))
    return out


def positions(number, name, cell):
    """(point, whether a metric-keeping element of the normaliser exchanges its position with another) of each
    Wyckoff position."""
    info = sgtbx.space_group_info("Hall: " + gemmi.SpaceGroup(name).hall)
    table = info.wyckoff_table()
    settings = crystal.special_position_settings(crystal.symmetry(unit_cell=cell, space_group_info=info),
                                                 min_distance_sym_equiv=0.01)
    letter = lambda x: table.mapping(settings.site_symmetry(tuple(x))).position().letter()
    ops = standard_ops(name)
    uc = gemmi.UnitCell(*cell)
    orth = np.array(uc.orth.mat)
    elements = normaliser(ops, orth.T @ orth)
    out = []
    for i in range(table.size()):
        p = table.position(i)
        x = np.array(p.special_op() * GENERIC) % 1.0
        own = letter(x)
        if own != p.letter():
            continue
        out.append((x, any(letter((R @ x + t) % 1.0) != own for R, t in elements)))
    return out


def row(name, ops, cell, number, sites):
    """sites: (point, multiplicity in the conventional cell, spglib's letter)."""
    return "%s | %s | %s | %d | %s" % (name, ";".join(triplet(r, t) for r, t in ops), " ".join("%g" % v for v in cell),
                                      number, ", ".join("%s = %d%s" % (" ".join("%.10g" % v for v in x), m,
                                                                         "@" if letter == "A" else letter)
                                                        for x, m, letter in sites))


def multiplicity(ops, x):
    fixing = [1 for r, t in ops if np.allclose((((r @ x + t) - x + 0.5) % 1.0) - 0.5, 0, atol=1e-6)]
    return len(ops) // len(fixing)


def main():
    for number in ORTHORHOMBIC_F + TETRAGONAL_I + CUBIC:
        sg = gemmi.find_spacegroup_by_number(number)
        name = sg.xhm()
        ops0 = standard_ops(name)
        for k, cell in enumerate(CELLS[sg.crystal_system_str()]):
            points = positions(number, name, cell)
            for Q in SHEARS + [PRIMITIVE[name[0]]]:
                Q = np.array(Q, dtype=float)
                Qi = np.linalg.inv(Q)
                ops, new_cell = changed(name, Q), cell_of(cell, Q)
                sites = []
                for x, exchanged in points:
                    xs = (Qi @ x) % 1.0
                    if k == 1 and sg.crystal_system_str() == "orthorhombic":
                        # The setting's own table: the same coordinates in the cell of increasing edges.
                        ds = setting_dataset(CELLS["orthorhombic"][0], ops0, x)
                    elif not exchanged:
                        ds = dataset(new_cell, ops, xs)
                    elif k == 0:
                        # In the conventional cell the basis came from, of the listed origin.
                        ds = dataset(cell, ops0, x)
                    else:
                        continue  # the tetragonal cell of the short c: its origin need not be kept
                    assert ds["number"] == number, name
                    sites.append((xs, multiplicity(ops0, x), ds["wyckoffs"][0]))
                print(row(name, ops, new_cell, number, sites))
    for number in CHIRAL:
        sg = gemmi.find_spacegroup_by_number(number)
        name = sg.xhm()
        for Q in SUPERCELLS:
            Q = np.array(Q, dtype=float)
            Qi = np.linalg.inv(Q)
            ops, new_cell = changed(name, Q), cell_of(CHIRAL_CELLS[sg.crystal_system_str()], Q)
            xs = (Qi @ np.array(GENERIC)) % 1.0
            ds = dataset(new_cell, ops, xs)
            assert ds["number"] == number, name
            print(row(name, ops, new_cell, number, [(xs, len(standard_ops(name)), ds["wyckoffs"][0])]))
    for name, cell, x in FLAT:
        ops = standard_ops(name)
        ds = dataset(cell, ops, np.array(x))
        assert ds["number"] == gemmi.SpaceGroup(name).number, name
        print(row(name, ops, cell, ds["number"], [(np.array(x), multiplicity(ops, np.array(x)), ds["wyckoffs"][0])]))


if __name__ == "__main__":
    main()
