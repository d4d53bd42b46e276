#!/usr/bin/python3
"""Writes wyckoff_reference.txt: the Wyckoff positions of the 230 space groups from cctbx
(Debian's python3-cctbx, sgtbx.space_group_info(...).wyckoff_table()), an independent check of the
Wyckoff positions of the magnetic groups without primes (type 1), in the table's setting and, for the
groups that have them, on origin choice 1 and on rhombohedral axes.

The letters are spglib's per-setting Wyckoff data (python3-spglib), which follows the printed tables where
cctbx's transformed tables differ from them (origin choice 1 of P4_2/nnm, P4_2/nmc, P4_2/ncm, I4_1/amd and
Pn-3; Pn-3m's two 24-fold positions on the two-fold axes): each position's representative point is named
by spglib (generators/data/make_wyckoff_settings.py, spglib_letters). The positions are cctbx's.

Settings: origin choice 2 and hexagonal axes where there is a choice, as in the magnetic table;
the label "<BNS symbol>_OC1" or "<BNS symbol>_RH1" marks origin choice 1 and rhombohedral axes.

One line per Wyckoff position, general position first, down to "a":
  label, letter ("@" for the 27th letter), multiplicity, then the representative position of cctbx
  (its special operation x -> C x + o) as twelve integers in 24ths: o (3), C row by row (9).

Usage: /usr/bin/python3 make_wyckoff_reference.py [output]
"""
import os
import sqlite3
import sys

from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "generators",
                                "data"))
from make_wyckoff_settings import GENERIC, cell_of, op_set, spglib_hall_number, spglib_letters, wrap  # noqa: E402

# Position of the first setting of each set of operations in cctbx's symbol table (spglib's Hall number less 1).
SETTING_INDEX = {}
for _i, _s in enumerate(sgtbx.space_group_symbol_iterator()):
    SETTING_INDEX.setdefault(op_set(sgtbx.space_group(_s)), _i)

ORIGIN_CHOICE = {48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134, 137, 138, 141, 142, 201, 203,
                 222, 224, 227, 228}
RHOMBOHEDRAL = {146, 148, 155, 160, 161, 166, 167}


def type1_symbols():
    """Space-group number -> BNS symbol of its group without primes; only the labels are taken from
    the sqlite of python3-pymatgen."""
    import pymatgen.symmetry

    path = os.path.join(os.path.dirname(pymatgen.symmetry.__file__), "symm_data_magnetic.sqlite")
    db = sqlite3.connect(path)
    return dict(db.execute("SELECT BNS1, BNS_label FROM space_groups WHERE magtype = 1"))


def lines_for(label, setting):
    info = sgtbx.space_group_info(setting)
    table = info.wyckoff_table()
    group = info.group()
    hall = spglib_hall_number(SETTING_INDEX[op_set(group)], group)
    points = [[wrap(c) for c in table.position(i).special_op() * GENERIC] for i in range(table.size())]
    letters = spglib_letters(cell_of(info), group, hall, points)
    out = []
    for i in range(table.size()):
        pos = table.position(i)
        letter = "@" if letters[i] == "A" and pos.letter() == "@" else letters[i]
        op = pos.special_op()
        values = list(op.t().as_double()) + list(op.r().as_double())
        ints = []
        for v in values:
            k = round(v * 24)
            assert abs(v * 24 - k) < 1e-9, (label, v)
            ints.append(str(k))
        out.append((letter, "%s %s %d %s" % (label, letter, pos.multiplicity(), " ".join(ints))))
    # In the order of the letters, as the tables list them: where spglib names two positions the other way
    # round from cctbx, cctbx's order is not theirs.
    out.sort(key=lambda e: "{" if e[0] == "@" else e[0], reverse=True)
    return [line for _, line in out]


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "wyckoff_reference.txt")
    symbols = type1_symbols()
    lines = []
    for number in range(1, 231):
        symbol = symbols[number]
        if number in ORIGIN_CHOICE:
            lines += lines_for(symbol, "%d:2" % number)
            lines += lines_for(symbol + "_OC1", "%d:1" % number)
        elif number in RHOMBOHEDRAL:
            lines += lines_for(symbol, "%d:H" % number)
            lines += lines_for(symbol + "_RH1", "%d:R" % number)
        else:
            lines += lines_for(symbol, "%d" % number)
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
