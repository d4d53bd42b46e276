#!/usr/bin/python3
"""Writes tests/core/model/data/wyckoff_settings.txt: every Wyckoff position of every space-group setting of
the International Tables (the 530 settings, as cctbx's symbol table lists them), with a point on it, its letter
and its multiplicity, and which key of the program's space-group table (core/symmetry/spacegroupsymbols_tables.cpp:
only its keys and generator texts are read) names the same operations.

The letters are spglib's per-setting Wyckoff data, which follows the printed tables setting by setting (the
monoclinic cell choices, origin choice 1, the orthorhombic settings): spglib is given the setting's Hall number
(spglib's Hall numbers run in cctbx's order of settings; the operations are checked to be the same) and a
structure of one orbit per position and a generic filler orbit, and the letters are taken only where spglib
keeps the setting's own coordinates (identity transformation, no origin shift); for another transformation
the points are carried back through it first, so that the letters are still those of the setting's table.
cctbx's letters, which come from the standard setting carried by cctbx's change of basis (a shift of the
group's normaliser for some settings, which gives positions of equal multiplicity each other's letters), are
printed beside them where they differ. Three settings have the operations of an earlier setting (C c c b :1, A c a a :1
and B b a b :1: those of C c c a :1, A b a a :1 and B b c b :1), so a group given by them is the earlier one,
and their points are written with the earlier setting's letters (spglib's for its Hall number). P m m m's 27th letter is written '@', as cctbx writes it.

The points, the operations and the change of basis are cctbx's (sgtbx).

Blocks, one per setting:
  setting <cctbx symbol, spaces as '_'> <program key or '-'> a b c alpha beta gamma
  ops <the operations modulo lattice translations, centring copies included, ';'-separated>
  cb <the setting's coordinates in those of the reference setting, x' = P x + p, as cctbx's change of basis>
  axes <the program keys whose group these operations are with the axes turned, the origin kept, or '-'>
  <letter> <multiplicity> x y z          one line per Wyckoff position, general position first

Usage: /usr/bin/python3 generators/data/make_wyckoff_settings.py [output]
"""
import itertools
import os
import re
import sys

import numpy
import spglib
from cctbx import sgtbx, uctbx

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
GENERIC = (0.1372, 0.3094, 0.4213)
FILLER = (0.0713, 0.1937, 0.2791)
SETTINGS = []  # (cctbx symbol, operation set) of every setting

def program_keys():
    text = open(os.path.join(ROOT, "core", "symmetry", "spacegroupsymbols_tables.cpp")).read()
    block = text.split("generatorEntries[generatorEntryCount] = {", 1)[1].split("};", 1)[0]
    return re.findall(r'\{"([^"]+)", "([^"]*)"\}', block)


def group_of_generators(text):
    g = sgtbx.space_group()
    for t in text.split(";"):
        t = t.strip()
        if t:
            g.expand_smx(sgtbx.rt_mx(t))
    return g


def op_key(op):
    """An operation modulo lattice translations, comparable between groups."""
    op = op.mod_positive()
    return (op.r().num(), op.t().new_denominator(24).num())


def op_set(g):
    return frozenset(op_key(op) for op in g.all_ops())


def wrap(v):
    return v - int(v // 1)


def orbit(group, point):
    out = []
    for op in group.all_ops():
        x = [wrap(c) for c in op * point]
        if not any(max(abs(((a - b + 0.5) % 1.0) - 0.5) for a, b in zip(x, y)) < 1e-6 for y in out):
            out.append(x)
    return out


def spglib_hall_number(index, group):
    """spglib's Hall number of the setting at `index` (from 0) of cctbx's symbol table, its operations checked."""
    d = spglib.get_symmetry_from_database(index + 1)
    g = sgtbx.space_group()
    for r, t in zip(d["rotations"], d["translations"]):
        g.expand_smx(sgtbx.rt_mx(sgtbx.rot_mx([int(v) for v in r.flatten()]),
                                 sgtbx.tr_vec([int(round(v * 24)) for v in t], 24).new_denominator(sgtbx.sg_t_den)))
    assert op_set(g) == op_set(group), index
    return index + 1


def spglib_dataset(cell, group, hall, points):
    lattice = [list(cell.orthogonalization_matrix()[i::3]) for i in range(3)]
    positions, numbers, first = [], [], []
    for species, p in enumerate(list(points) + [FILLER]):
        o = orbit(group, p)
        first.append(len(positions))
        positions += o
        numbers += [species + 1] * len(o)
    d = spglib.get_symmetry_dataset((lattice, positions, numbers), symprec=1e-4, hall_number=hall)
    assert d is not None and d["hall_number"] == hall, hall
    return d, first[:-1]


def is_lattice_translation(group, v):
    return any(max(abs(((a - b + 0.5) % 1.0) - 0.5) for a, b in zip(v, t)) < 1e-6
               for t in [[0, 0, 0]] + [list(t.as_double()) for t in group.ltr()])


def spglib_letters(cell, group, hall, points):
    """spglib's letters of the points in the setting's own coordinates, each orbit its own species, with a
    generic filler orbit."""
    d, first = spglib_dataset(cell, group, hall, points)
    P, p = d["transformation_matrix"], d["origin_shift"]
    if not (abs(P - numpy.identity(3)).max() < 1e-9 and is_lattice_translation(group, p)):
        # spglib reads x' = P x + p; the points x = P^-1 (x' - p) come out at x' on its table.
        back = [list(numpy.linalg.solve(P, numpy.array(x) - p)) for x in points]
        d, first = spglib_dataset(cell, group, hall, back)
        assert abs(d["transformation_matrix"] - P).max() < 1e-9, hall
        assert is_lattice_translation(group, d["origin_shift"] - p), hall
    return [d["wyckoffs"][i] for i in first]


def cell_of(info):
    """A cell of the setting's own axes that spglib keeps as it is (a < b < c, a monoclinic angle a little over
    90 degrees on the unique axis, an all-obtuse triclinic cell): the first of the candidates whose metric the
    group's rotations keep, the least symmetric first."""
    candidates = [(4.9, 6.1, 7.3, 90, 97, 90), (4.9, 6.1, 7.3, 90, 90, 97), (4.9, 6.1, 7.3, 97, 90, 90),
                  (4.9, 6.1, 7.3, 90, 90, 90), (4.9, 4.9, 7.3, 90, 90, 90), (4.9, 4.9, 7.3, 90, 90, 120),
                  (6.1, 6.1, 6.1, 90, 90, 90), (5.5, 5.5, 5.5, 75, 75, 75)]
    group = info.group()
    if group.crystal_system() == "Triclinic":
        return uctbx.unit_cell((4.9, 6.1, 7.3, 95, 100, 105))
    for params in candidates:
        cell = uctbx.unit_cell(params)
        if group.is_compatible_unit_cell(cell):
            return cell
    raise AssertionError(info)


def owner(key, ops, name):
    """Whether the setting `name` of the operations `ops` is the one the key names."""
    spelt = lambda n: n.replace(" ", "").split(":")[0]
    others = [n for n, o in SETTINGS if o == ops]
    base = key.split("_")[0]
    return len(others) < 2 or spelt(name) == base or not any(spelt(n) == base for n in others)


def turned_keys(group, keys):
    """The program keys whose group is `group` in axes turned by a signed permutation of determinant +1."""
    found = set()
    for order in itertools.permutations(range(3)):
        for signs in itertools.product((1, -1), repeat=3):
            r = [0] * 9
            for row, column in enumerate(order):
                r[3 * row + column] = signs[row]
            rot = sgtbx.rot_mx(r)
            if rot.determinant() != 1:
                continue
            turned = group.change_basis(sgtbx.change_of_basis_op(sgtbx.rt_mx(rot)))
            found.update(keys.get(op_set(turned), []))
    return sorted(found)


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests", "core", "model", "data",
                                                                   "wyckoff_settings.txt")
    keys = {}
    for key, generators in program_keys():
        keys.setdefault(op_set(group_of_generators(generators)), []).append(key)
    for symbols in sgtbx.space_group_symbol_iterator():
        SETTINGS.append((symbols.universal_hermann_mauguin(), op_set(sgtbx.space_group(symbols))))
    lines, disagreements = [], []
    for index, symbols in enumerate(sgtbx.space_group_symbol_iterator()):
        name = symbols.universal_hermann_mauguin()
        info = sgtbx.space_group_info(group=sgtbx.space_group(symbols))
        group = info.group()
        ops = op_set(group)
        # Every key of these operations ("P21/n" and "P121/n1" are one setting under two keys); a key of two
        # settings of the same operations ("C c c a :1", "C c c b :1") goes with the one it spells.
        named = sorted(k for k in keys.get(ops, []) if owner(k, ops, name))
        cell = cell_of(info)
        table = info.wyckoff_table()
        rows = []
        for i in range(table.size()):
            pos = table.position(i)
            point = [wrap(c) for c in pos.special_op() * GENERIC]
            # The point lies on its own position and on no more special one.
            site = sgtbx.site_symmetry(cell, group, point, 0.05)
            assert table.mapping(site).position().letter() == pos.letter(), (name, pos.letter())
            rows.append([pos.letter(), pos.multiplicity(), point])
        # A setting of the same operations as an earlier one (C c c b :1 is C c c a :1 with its axes turned,
        # and on origin choice 1 the same operations) is that one to a group given by its operations: it
        # has no key of its own, and its points get the letters of the earlier setting.
        first = next(i for i, (n, o) in enumerate(SETTINGS) if o == ops)
        hall = spglib_hall_number(first, group)
        theirs = spglib_letters(cell, group, hall, [r[2] for r in rows])
        for r, letter in zip(rows, theirs):
            if letter == "A" and r[0] == "@":
                continue
            if letter != r[0]:
                disagreements.append("%s %d%s: cctbx %s%s" % (name, r[1], letter, r[0],
                                                               "" if first == index else " (as %s)" % SETTINGS[first][0]))
                r[0] = letter
        p = cell.parameters()
        lines.append("setting %s %s %s" % (name.replace(" ", "_"), ",".join(named) if named else "-",
                                           " ".join("%.4f" % v for v in p)))
        lines.append("ops " + ";".join(op.as_xyz() for op in group.all_ops()))
        lines.append("cb " + info.change_of_basis_op_to_reference_setting().inverse().as_xyz())
        lines.append("axes " + (",".join(turned_keys(group, keys)) or "-"))
        for letter, multiplicity, point in rows:
            lines.append("%s %d %s" % (letter, multiplicity, " ".join("%.6f" % c for c in point)))
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    for d in disagreements:
        print(d, file=sys.stderr)


if __name__ == "__main__":
    main()
