#!/usr/bin/python3
"""Writes wyckoff_reference.txt: the Wyckoff letters and multiplicities of a few space groups in their
standard settings (origin choice 2, hexagonal axes), from cctbx's sgtbx Wyckoff tables.

Columns: symbol letter multiplicity
Run with /usr/bin/python3 from this folder."""
from cctbx import sgtbx

groups = [("Pnma", "P n m a"), ("Fd-3m", "F d -3 m :2"), ("P4/mmm", "P 4/m m m"), ("P63/mmc", "P 63/m m c"),
          ("Ia-3d", "I a -3 d"), ("R-3m", "R -3 m :H"), ("P21/c", "P 1 21/c 1")]

with open("wyckoff_reference.txt", "w") as out:
    out.write("# symbol letter multiplicity (cctbx sgtbx.wyckoff_table)\n")
    for symbol, hm in groups:
        info = sgtbx.space_group_info(hm)
        table = info.wyckoff_table()
        for i in range(table.size()):
            p = table.position(i)
            out.write("%s %s %d\n" % (symbol, p.letter(), p.multiplicity()))
