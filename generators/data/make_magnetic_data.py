#!/usr/bin/python3
"""Regenerates resources/magnetic_data.txt, the built-in table of the 1651 magnetic space groups.

Source: the sqlite database shipped by Debian's python3-pymatgen
(pymatgen/symmetry/symm_data_magnetic.sqlite). Its credit table states that it was parsed from the
ISO-MAG table magnetic_data.txt (ISOTROPY Software Suite, BYU; data of D. B. Litvin, Magnetic Group
Tables, IUCr 2013), so the integers below are that table's own integers in that table's order.

Where each field comes from:
  point-operation lines    table point_operators: idx (+1 = running number), symbol (name), string
                           (coordinate text), matrix (nine integers row by row); cubic list (hex = 0)
                           first, then the hexagonal list (hex = 1)
  record order             space_groups sorted by (BNS1, BNS2) (OG3 is the OG serial number)
  header                   BNS1, BNS2, BNS_label, OG1, OG2, OG3, OG_label
  unified symbol           not stored in the database; rebuilt by the rule
                             types 1, 3: the BNS symbol
                             type 2:     "X1'" -> "X.1'"
                             type 4:     BNS symbol without its lattice subscript, ".1'_", the subscript,
                                         "[F]" with F the symbol of the type-1 group of space group OG1
  type                     magtype
  BNS-to-OG transformation OG_BNS_transform (13 integers, file order), type 4 only
  operations               BNS_symops / OG_symops (6 integers per operation, file order)
  lattice translations     BNS_lattice / OG_lattice (4 integers per translation)
  Wyckoff positions        BNS_Wyckoff / OG_Wyckoff: count w, then per entry p, multiplicity / p and
                           p x 22 integers; the entries run from the general position down to "a", so
                           entry j (1-based) has letter index w - j; index 26 is written "alpha"
All blobs are signed bytes.

Usage: /usr/bin/python3 generators/data/make_magnetic_data.py [output]   (default resources/magnetic_data.txt)
"""
import os
import sqlite3
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "..", "resources", "magnetic_data.txt")


def find_database():
    import pymatgen.symmetry  # Debian's python3-pymatgen

    return os.path.join(os.path.dirname(pymatgen.symmetry.__file__), "symm_data_magnetic.sqlite")


def ints(blob):
    return list(struct.unpack("%db" % len(blob), blob)) if blob else []


def join(values):
    return " ".join(str(v) for v in values)


def letter(index):
    return "alpha" if index == 26 else chr(ord("a") + index)


def unified_symbol(magtype, bns, og1, plain_symbols):
    if magtype == 2:
        assert bns.endswith("1'"), bns
        return bns[:-2] + ".1'"
    if magtype == 4:
        assert bns[1] == "_", bns
        return bns[0] + bns[3:] + ".1'_" + bns[2] + "[" + plain_symbols[og1] + "]"
    return bns


def write_block(out, ops, lattice, wyckoff):
    n = len(ops) // 6
    assert len(ops) == 6 * n
    out.append(" %d" % n)
    for first in range(0, n, 4):
        out.append("  ".join(join(ops[6 * k : 6 * k + 6]) for k in range(first, min(first + 4, n))))
    m = len(lattice) // 4
    assert len(lattice) == 4 * m
    out.append(" %d" % m)
    out.append(join(lattice))
    w = wyckoff[0]
    out.append(" %d" % w)
    pos = 1
    for j in range(1, w + 1):
        p, mult_per = wyckoff[pos], wyckoff[pos + 1]
        pos += 2
        out.append('%2d %3d "%-5s"' % (p, p * mult_per, letter(w - j)))
        for _ in range(p):
            out.append(join(wyckoff[pos : pos + 22]))
            pos += 22
    assert pos == len(wyckoff), "Wyckoff blob not used up"


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    db = sqlite3.connect(find_database())
    out = []
    for hexagonal in (0, 1):
        rows = db.execute(
            "SELECT idx, symbol, matrix, string FROM point_operators WHERE hex = ? ORDER BY idx",
            (hexagonal,),
        ).fetchall()
        assert len(rows) == (24 if hexagonal else 48)
        for idx, symbol, matrix, string in rows:
            m = [int(v) for v in matrix.split(",")]
            assert len(m) == 9
            out.append('%2d "%s" "%s" %s' % (idx + 1, symbol, string, join(m)))

    rows = db.execute(
        "SELECT magtype, BNS1, BNS2, BNS_label, OG1, OG2, OG3, OG_label, OG_BNS_transform, BNS_symops,"
        " BNS_lattice, BNS_Wyckoff, OG_symops, OG_lattice, OG_Wyckoff FROM space_groups"
        " ORDER BY BNS1, BNS2"
    ).fetchall()
    assert len(rows) == 1651
    plain_symbols = {r[1]: r[3] for r in rows if r[0] == 1}
    for r in rows:
        magtype, bns1, bns2, bns, og1, og2, og3, og = r[:8]
        transform, bops, blat, bwyc, oops, olat, owyc = (ints(b) for b in r[8:])
        out.append(
            '%d %d "%d.%d" "%s" "%s" %d %d %d "%d.%d.%d" "%s"'
            % (bns1, bns2, bns1, bns2, unified_symbol(magtype, bns, og1, plain_symbols), bns,
               og1, og2, og3, og1, og2, og3, og)
        )
        out.append(" %d" % magtype)
        if magtype == 4:
            assert len(transform) == 13
            out.append(join(transform))
        write_block(out, bops, blat, bwyc)
        if magtype == 4:
            write_block(out, oops, olat, owyc)
        else:
            assert not (transform or oops or olat or owyc)
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    print("wrote %s: %d lines" % (out_path, len(out)))


if __name__ == "__main__":
    main()
