#!/usr/bin/python3
"""Writes listed_wide_changes.txt: table groups of every crystal family given by their operations on random
bases of random cells (oblique triclinic and monoclinic metrics, centred lattices, supercells of two cells),
the bases made by random integer matrices with entries from -2 to 2, and for each a site on every Wyckoff
position with the symbol spglib gives it on that basis; the monoclinic groups once more in cells far from
reduced (beta from 135 to 170 degrees, edges from 2 to 20 Angstrom).

Whether a basis needs a conversion with entries of 2: the crystal's lattice is Niggli-reduced (spglib), and a
conventional cell (or any cell the lattice's point symmetry carries it onto) is written in that reduced basis
with the Tables' primitive basis of its centring; a cell is wide where every one of these matrices has an
entry of 2 or more, that is where no search over entries -1..1 from a reduced basis reaches it. Two flags:
the conventional cell the basis was made from (the flat monoclinic cells are mostly wide), and the one spglib
finds (none of these rows: from the reduced basis another cell choice of the group lies within -1..1).

A position that an element of the group's affine normaliser (the origin on eighths; the turns of the cubic
or hexagonal holohedry, every order of orthorhombic axes among them, and for a monoclinic group every matrix
of entries -1..1, its cell choices among them; the metric left out, as a random basis tells no person's axes) exchanges with others of the same multiplicity may be
named by any of them: on a random basis the conventional cell it was made from is not the listed one, and
spglib's reduction meets any of them too. The symbols the normaliser's images of the point get in the standard
setting are written (spglib's, in a cell where it keeps that setting, for the positions' own points; cctbx's
position of each image carried onto them); spglib's own symbol on the listed basis is checked to be one of them, and is the only one where
the position is exchanged with none.

Columns: name | operations | a b c alpha beta gamma | number | wide: made from, spglib's (0 or 1 each) | sites, each
"x y z = 4a/4b" (the symbols allowed, spglib's on the listed basis first; '@' for the 27th letter, alpha)

usage: /usr/bin/python3 make_listed_wide_changes.py > listed_wide_changes.txt
"""
import itertools

import gemmi
import numpy as np
import spglib
from cctbx import crystal, sgtbx

from make_listed_wyckoff_moved import FILLERS, cell_of, changed, orbit, standard_ops, triplet

GROUPS = [1, 2, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15, 20, 38, 44, 58, 62, 63, 64, 65, 69, 70, 71, 72, 74, 79, 88, 123,
          139, 141, 142, 148, 152, 160, 164, 166, 167, 176, 191, 194, 198, 214, 221, 225, 227, 229, 230]

TRIALS = 10
# Monoclinic groups again in cells far from reduced (beta 135 to 170 degrees, edges from 2 to 20 Angstrom):
# there the conventional cell is most often wide of the reduced basis.
FLAT = [3, 5, 9, 10, 12, 13, 14, 15]
FLAT_TRIALS = 8
GENERIC = (0.1313, 0.2171, 0.3797)
# The Tables' primitive bases (columns) of the centred cells, in the conventional coordinates.
PRIMITIVE = {"P": np.identity(3),
             "A": np.array([[1, 0, 0], [0, 0.5, 0.5], [0, -0.5, 0.5]]),
             "B": np.array([[0.5, 0, 0.5], [0, 1, 0], [-0.5, 0, 0.5]]),
             "C": np.array([[0.5, 0.5, 0], [-0.5, 0.5, 0], [0, 0, 1]]),
             "I": np.array([[-0.5, 0.5, 0.5], [0.5, -0.5, 0.5], [0.5, 0.5, -0.5]]),
             "F": np.array([[0, 0.5, 0.5], [0.5, 0, 0.5], [0.5, 0.5, 0]]),
             "R": np.array([[2 / 3, -1 / 3, -1 / 3], [1 / 3, 1 / 3, -2 / 3], [1 / 3, 1 / 3, 1 / 3]])}
CENTRINGS = {"P": [], "A": [(0, 0.5, 0.5)], "B": [(0.5, 0, 0.5)], "C": [(0.5, 0.5, 0)],
             "I": [(0.5, 0.5, 0.5)], "F": [(0, 0.5, 0.5), (0.5, 0, 0.5), (0.5, 0.5, 0)],
             "R": [(2 / 3, 1 / 3, 1 / 3), (1 / 3, 2 / 3, 2 / 3)]}


def random_cell(rng, system, flat=False):
    if flat:
        a, b, c = np.exp(rng.uniform(np.log(2.0), np.log(20.0), 3))
        return (a, b, c, 90, rng.uniform(135, 170), 90)
    a, b, c = rng.uniform(3.0, 9.0, 3)
    if system == "triclinic":
        while True:
            al, be, ga = rng.uniform(60, 130, 3)
            try:
                gemmi.UnitCell(a, b, c, al, be, ga).orth
                if gemmi.UnitCell(a, b, c, al, be, ga).volume > 0.3 * a * b * c:
                    return (a, b, c, al, be, ga)
            except Exception:
                pass
    if system == "monoclinic":
        return (a, b, c, 90, rng.uniform(92, 135), 90)
    if system == "orthorhombic":
        return (a, b, c, 90, 90, 90)
    if system == "tetragonal":
        return (a, a, c, 90, 90, 90)
    if system in ("trigonal", "hexagonal"):
        return (a, a, c, 90, 90, 120)
    return (a, a, a, 90, 90, 90)


def random_basis(rng, largest_det):
    while True:
        Q = rng.integers(-2, 3, size=(3, 3)).astype(float)
        d = round(np.linalg.det(Q))
        if 1 <= d <= largest_det and np.abs(Q).max() == 2:
            return Q


def key_of(ops):
    return {(tuple(np.round(r).astype(int).ravel()), tuple(np.round((t % 1.0) * 24).astype(int) % 24)) for r, t in ops}


# The integer matrices of entries -1..1 and determinant +-1.
UNIMODULAR = [R for R in (np.array(e, dtype=float).reshape(3, 3) for e in itertools.product((-1, 0, 1), repeat=9))
              if abs(abs(np.linalg.det(R)) - 1) < 1e-9]


def normaliser(ops, turns):
    """The elements (R, t) with R among `turns` and t on the grid of eighths that carry the group onto itself:
    its affine normaliser as far as these reach (every order of orthorhombic axes, the monoclinic cell
    choices), whatever the metric."""
    own = key_of(ops)
    rotations = {tuple(np.round(r).astype(int).ravel()) for r, t in ops}
    out = []
    for R in turns:
        Ri = np.linalg.inv(R)
        if {tuple(np.round(R @ np.array(r).reshape(3, 3) @ Ri).astype(int).ravel()) for r in rotations} != rotations:
            continue
        turned = [(R @ r @ Ri, R @ tr) for r, tr in ops]
        for n in itertools.product(range(8), repeat=3):
            t = np.array(n) / 8.0
            if not key_of([(r, tr + t - r @ t) for r, tr in turned[:4]]) <= own:
                continue
            if key_of([(r, tr + t - r @ t) for r, tr in turned]) == own:
                out.append((R, t))
    return out


def dataset(cell, ops, points):
    lattice = np.array(gemmi.UnitCell(*cell).orth.mat).T  # rows: the lattice vectors
    pos, num, first = [], [], []
    for k, q in enumerate(list(points) + FILLERS):
        o = orbit(ops, q)
        first.append(len(pos))
        pos += o
        num += [k + 1] * len(o)
    ds = spglib.get_symmetry_dataset((lattice, pos, num), symprec=1e-4)
    return ds, first[:len(points)]


def multiplicity(ops, x):
    fixing = [1 for r, t in ops if np.allclose((((r @ x + t) - x + 0.5) % 1.0) - 0.5, 0, atol=1e-6)]
    return len(ops) // len(fixing)


def standard_cell(system):
    """A cell of the standard setting that spglib keeps as it is."""
    return {"triclinic": (4.9, 6.1, 7.3, 95, 100, 105), "monoclinic": (4.9, 6.1, 7.3, 90, 97, 90),
            "orthorhombic": (4.9, 6.1, 7.3, 90, 90, 90), "tetragonal": (4.9, 4.9, 7.3, 90, 90, 90),
            "trigonal": (4.9, 4.9, 7.3, 90, 90, 120), "hexagonal": (4.9, 4.9, 7.3, 90, 90, 120),
            "cubic": (6.1, 6.1, 6.1, 90, 90, 90)}[system]


def standard_symbols(name, number, system, ops, points):
    """The symbol of each point in the standard setting, from spglib in a cell where it keeps that setting."""
    ds, first = dataset(standard_cell(system), ops, points)
    assert ds["number"] == number, name
    assert np.allclose(ds["transformation_matrix"], np.identity(3), atol=1e-9), name
    shift = np.array(ds["origin_shift"])
    assert any(np.allclose(r, np.identity(3)) and np.allclose(((t - shift + 0.5) % 1.0) - 0.5, 0, atol=1e-6)
               for r, t in ops) or np.allclose(((shift + 0.5) % 1.0) - 0.5, 0, atol=1e-6), name
    return ["%d%s" % (multiplicity(ops, np.array(x)), ds["wyckoffs"][i]) for x, i in zip(points, first)]


def wide(conventional, letter, metric_ops):
    """Whether every conventional cell that the lattice's point symmetry carries `conventional` (its basis
    vectors as columns) onto needs a matrix entry of 2 or more from the Niggli-reduced basis of the crystal's
    lattice to the Tables' primitive basis of its centring."""
    for eps in (1e-5, 1e-4, 1e-3):
        reduced = spglib.niggli_reduce((conventional @ PRIMITIVE[letter]).T, eps=eps)
        if reduced is not None:
            break
    N = np.array(reduced).T
    best = 1e9
    for S in metric_ops:
        V = np.linalg.solve(N, conventional @ S @ PRIMITIVE[letter])
        if not np.allclose(V, np.round(V), atol=1e-6):
            continue  # a turn the lattice does not keep (a sixfold of a rhombohedral lattice)
        assert abs(abs(np.linalg.det(V)) - 1) < 1e-6
        best = min(best, np.abs(np.round(V)).max())
    assert best < 1e9
    return best >= 2


def main():
    rng = np.random.default_rng(20270101)
    for number, flat in [(n, False) for n in GROUPS] + [(n, True) for n in FLAT]:
        sg = gemmi.find_spacegroup_by_number(number)
        name = sg.xhm()
        system = sg.crystal_system_str()
        ops0 = standard_ops(name)
        info = sgtbx.space_group_info("Hall: " + gemmi.SpaceGroup(name).hall)
        table = info.wyckoff_table()
        points = [np.array(table.position(i).special_op() * GENERIC) % 1.0 for i in range(table.size())]
        if system == "triclinic":
            turns = [np.identity(3), -np.identity(3)]
        elif system == "monoclinic":
            turns = UNIMODULAR
        else:
            turns = [np.array(op.r().as_double()).reshape(3, 3) for op in
                     sgtbx.space_group("-P 6 2" if system in ("trigonal", "hexagonal") else "-P 4 2 3").all_ops()]
        elements = normaliser(ops0, turns)
        own = standard_symbols(name, number, system, ops0, points)
        settings = crystal.special_position_settings(
            crystal.symmetry(unit_cell=standard_cell(system), space_group_info=info), min_distance_sym_equiv=0.01)
        cctbx_symbol = lambda y: "%d%s" % (multiplicity(ops0, y), table.mapping(settings.site_symmetry(tuple(y))).position().letter())
        # cctbx names some settings' positions by another origin of the normaliser (origin choice 1): its
        # letters are only carried onto spglib's through the positions' own points.
        to_spglib = {cctbx_symbol(x): s for x, s in zip(points, own)}
        assert len(to_spglib) == len(points), name
        allowed = []
        for x, s in zip(points, own):
            images = {to_spglib[cctbx_symbol((R @ x + t) % 1.0)] for R, t in elements}
            allowed.append(sorted(images | {s}))
        # The point symmetry of the lattice in its conventional axes: the rotations of the holohedry.
        holohedry = {"triclinic": "-P 1", "monoclinic": "-P 2y", "orthorhombic": "-P 2 2", "tetragonal": "-P 4 2",
                     "trigonal": "-P 6 2", "hexagonal": "-P 6 2", "cubic": "-P 4 2 3"}[system]
        metric_ops = [np.array(op.r().as_double()).reshape(3, 3) for op in sgtbx.space_group(holohedry).all_ops()]
        metric_ops = [S for S in metric_ops if np.linalg.det(S) > 0]
        letter = name[0]
        largest_det = 2 if len(ops0) <= 96 else 1
        # The largest groups (96 and 192 operations) on fewer bases: their rows are long.
        for trial in range(FLAT_TRIALS if flat else TRIALS if len(ops0) < 96 else TRIALS // 2):
            cell = random_cell(rng, system, flat)
            Q = random_basis(rng, largest_det)
            Qi = np.linalg.inv(Q)
            ops, new_cell = changed(name, Q), cell_of(cell, Q)
            listed = [(Qi @ x) % 1.0 for x in points]
            ds, first = dataset(new_cell, ops, listed)
            assert ds["number"] == number, (name, trial)
            sites = []
            for x, i, a in zip(listed, first, allowed):
                s = "%s%s" % (a[0].rstrip("abcdefghijklmnopqrstuvwxyzA"), ds["wyckoffs"][i])
                assert s in a, (name, trial, s, a)
                sites.append("%s = %s" % (" ".join("%.10g" % v for v in x),
                                          "/".join(t.replace("A", "@") for t in [s] + [b for b in a if b != s])))
            L = np.array(gemmi.UnitCell(*new_cell).orth.mat)  # columns: the listed basis
            # The cell the basis was made from is L Q^-1; spglib's conventional one L P^-1 (x_std = P x + p).
            source = wide(L @ Qi, letter, metric_ops)
            found = wide(L @ np.linalg.inv(np.array(ds["transformation_matrix"])), letter, metric_ops)
            print("%s | %s | %s | %d | %d %d | %s" % (name, ";".join(triplet(r, t) for r, t in ops),
                                                      " ".join("%g" % v for v in new_cell), number, source, found,
                                                      ", ".join(sites)))


if __name__ == "__main__":
    main()
