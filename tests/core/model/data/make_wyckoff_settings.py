#!/usr/bin/python3
"""Writes wyckoff_settings.txt: every Wyckoff position of every space-group setting of cctbx's symbol table
(the 530 settings of the International Tables), with a point on it, its letter and its multiplicity, and
which key of the program's space-group table (core/symmetry/spacegroupsymbols_tables.cpp: only its keys and
generator texts are read) names the same operations.

The letters are cctbx's (sgtbx wyckoff_table of the setting: the International Tables' positions of the
standard setting carried by cctbx's change of basis of the setting). spglib's are printed beside them where
they differ: spglib is given the setting's Hall number and a structure made of one orbit per position and a
generic filler orbit. Where the two differ, the International Tables' relation of the setting decides:
- AXES_ONLY: settings that the Tables relate to their standard setting by a change of axes alone, the origin
  kept (I m m b is I m m a in ba-c: 4a at 0,0,0 and 1/2,0,0, 4d at 1/4,1/4,1/4 and 1/4,3/4,1/4). cctbx's
  change of basis for them adds a shift of the group's normaliser, which gives positions of equal
  multiplicity each other's letters; spglib's letters are the axes' relation, and they are taken.
- Pn-3m: the two tables differ in the standard setting itself; the 24-fold positions on the two-fold axes
  (cctbx's i and j) are named as spglib and the program's magnetic table name them (ITA_LETTERS).
- Elsewhere (the cell choices I 1 2/m 1, I 1 2/a 1, I 1 2/c 1, I 1 1 2/a, I 1 1 2/b, P 1 2/n 1 and their
  turned settings, origin choice 1 of P42/nnm, P42/nmc, P42/ncm, I41/amd and Pn-3): spglib chooses its own
  cell and origin among those the normaliser allows; cctbx's letters are the Tables' and are kept. (P m m m:
  cctbx writes the 27th letter '@', spglib 'A'.)

Blocks, one per setting:
  setting <cctbx symbol, spaces as '_'> <program key or '-'> a b c alpha beta gamma
  ops <the operations modulo lattice translations, centring copies included, ';'-separated>
  cb <the setting's coordinates in those of the reference setting, x' = P x + p, as cctbx's change of basis>
  axes <the program keys whose group these operations are with the axes turned, the origin kept, or '-'>
  <letter> <multiplicity> x y z          one line per Wyckoff position, general position first

Usage: /usr/bin/python3 make_wyckoff_settings.py [output]
"""
import itertools
import os
import re
import sys

import spglib
from cctbx import sgtbx, uctbx

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
GENERIC = (0.1372, 0.3094, 0.4213)
FILLER = (0.0713, 0.1937, 0.2791)
SETTINGS = []  # (cctbx symbol, operation set) of every setting

# Settings where spglib's letters are the Tables' (see the module text).
AXES_ONLY = {"A 1 2/a 1", "B 1 1 2/b", "C 2/c 1 1", "C 1 2/n 1", "C m m b", "C c c b :2", "A c a a :2",
             "B b a b :2", "I c a b", "I c m m", "I m a m", "I m m b"}
# Letters of cctbx's that the International Tables give the other position (see the module text).
ITA_LETTERS = {"P n -3 m :1": {"i": "j", "j": "i"}, "P n -3 m :2": {"i": "j", "j": "i"}}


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


def spglib_hall_numbers():
    by_ops = {}
    for h in range(1, 531):
        d = spglib.get_symmetry_from_database(h)
        g = sgtbx.space_group()
        for r, t in zip(d["rotations"], d["translations"]):
            g.expand_smx(sgtbx.rt_mx(sgtbx.rot_mx([int(v) for v in r.flatten()]),
                                     sgtbx.tr_vec([int(round(v * 24)) for v in t], 24).new_denominator(sgtbx.sg_t_den)))
        by_ops.setdefault(op_set(g), []).append(h)
    return by_ops


def spglib_letters(cell, group, hall, points):
    """spglib's letters of the points, each orbit its own species, with a generic filler orbit."""
    lattice = [list(cell.orthogonalization_matrix()[i::3]) for i in range(3)]
    positions, numbers, first = [], [], []
    for species, p in enumerate(list(points) + [FILLER]):
        o = orbit(group, p)
        first.append(len(positions))
        positions += o
        numbers += [species + 1] * len(o)
    d = spglib.get_symmetry_dataset((lattice, positions, numbers), symprec=1e-4, hall_number=hall)
    if d is None or d["hall_number"] != hall:
        return None
    return [d["wyckoffs"][i] for i in first[:-1]]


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
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "wyckoff_settings.txt")
    keys = {}
    for key, generators in program_keys():
        keys.setdefault(op_set(group_of_generators(generators)), []).append(key)
    halls = spglib_hall_numbers()
    for symbols in sgtbx.space_group_symbol_iterator():
        SETTINGS.append((symbols.universal_hermann_mauguin(), op_set(sgtbx.space_group(symbols))))
    lines, disagreements = [], []
    for symbols in sgtbx.space_group_symbol_iterator():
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
        hall = [h for h in halls.get(ops, [])]
        assert hall, name
        theirs = spglib_letters(cell, group, hall[0], [r[2] for r in rows])
        assert theirs is not None, name
        for r, letter in zip(rows, theirs):
            if letter != r[0]:
                disagreements.append("%s %s%s spglib %s" % (name, r[1], r[0], letter))
                if name in AXES_ONLY:
                    r[0] = letter
        for r in rows:
            r[0] = ITA_LETTERS.get(name, {}).get(r[0], r[0])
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
