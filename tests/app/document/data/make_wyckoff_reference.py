#!/usr/bin/python3
"""Writes wyckoff_reference.txt: the Wyckoff letters and multiplicities of a few space groups in their
standard settings (origin choice 2, hexagonal axes), from cctbx's sgtbx Wyckoff tables, each letter checked
against spglib's per-setting table (generators/data/make_wyckoff_settings.py, spglib_letters): in these
settings the two agree.

Columns: symbol letter multiplicity
Run with /usr/bin/python3 from this folder."""
import os
import sys

from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "generators",
                                "data"))
from make_wyckoff_settings import GENERIC, cell_of, op_set, spglib_hall_number, spglib_letters, wrap  # noqa: E402

groups = [("Pnma", "P n m a"), ("Fd-3m", "F d -3 m :2"), ("P4/mmm", "P 4/m m m"), ("P63/mmc", "P 63/m m c"),
          ("Ia-3d", "I a -3 d"), ("R-3m", "R -3 m :H"), ("P21/c", "P 1 21/c 1")]
index = {op_set(sgtbx.space_group(s)): i for i, s in reversed(list(enumerate(sgtbx.space_group_symbol_iterator())))}

with open("wyckoff_reference.txt", "w") as out:
    out.write("# symbol letter multiplicity (cctbx sgtbx.wyckoff_table)\n")
    for symbol, hm in groups:
        info = sgtbx.space_group_info(hm)
        table = info.wyckoff_table()
        group = info.group()
        points = [[wrap(c) for c in table.position(i).special_op() * GENERIC] for i in range(table.size())]
        theirs = spglib_letters(cell_of(info), group, spglib_hall_number(index[op_set(group)], group), points)
        for i in range(table.size()):
            p = table.position(i)
            assert theirs[i] == p.letter(), (symbol, p.letter(), theirs[i])
            out.write("%s %s %d\n" % (symbol, p.letter(), p.multiplicity()))
