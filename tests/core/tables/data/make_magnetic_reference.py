#!/usr/bin/python3
"""Writes magnetic_reference.txt: the operations of all 1651 magnetic space groups from spglib's own
magnetic database (Debian's python3-spglib, get_magnetic_symmetry_from_database), an independent
source for checking the built-in table.

Setting: the BNS setting on the standard space-group setting of each type; for the groups with two
origin choices origin choice 2, for the rhombohedral groups hexagonal axes (the Hall number is chosen
accordingly).

For a few orthorhombic groups spglib's list is an axis permutation of the group its BNS symbol names
(the primed axes or the anti-translation do not fit the symbol). The symbol is the independent
authority here: each orthorhombic group is checked against its symbol (the prime of each of the three
symbol elements, the anti-translation of the lattice subscript) and, when it fails, replaced by the
axis permutation of spglib's list that keeps the unprimed group and fits the symbol, or, when there is
none, by the group built from the symbol with cctbx (space group of the symbol plus anti-translation).

Format (all integers):
  line 1:  R, the number of distinct rotations, then R lines of nine integers (row by row), index 0..R-1
  then one line per group, in the order of spglib's UNI numbers:
    BNS number, operation count n, then n tokens "r,t1,t2,t3,s": rotation index, translation in 24ths
    brought into [0, 24), s = 1 for time reversal. Every operation of the group is listed, centring and
    anti-translations included.

Usage: /usr/bin/python3 make_magnetic_reference.py [output]
"""
import itertools
import os
import re
import sys

import numpy as np
import spglib


def hall_number_for(number, cache={}):
    if not cache:
        for hall in range(1, 531):
            t = spglib.get_spacegroup_type(hall)
            cache.setdefault(t.number if hasattr(t, "number") else t["number"], []).append(
                (hall, t.choice if hasattr(t, "choice") else t["choice"]))
    halls = cache[number]
    for hall, choice in halls:
        if choice in ("2", "H"):
            return hall
    return halls[0][0]


ELEMENT = re.compile(r"(2_1|2|m|a|b|c|d|e|n)('?)")
SUBSCRIPT = {"a": (12, 0, 0), "b": (0, 12, 0), "c": (0, 0, 12), "A": (0, 12, 12), "B": (12, 0, 12),
             "C": (12, 12, 0), "I": (12, 12, 12)}


def fits_symbol(symbol, ops):
    """ops: list of (rotation 9-tuple, translation in 24ths, s). Checks an orthorhombic BNS symbol."""
    rest = symbol[1:]
    if rest.startswith("_"):
        anti = SUBSCRIPT.get(rest[1])
        if anti is not None and not any(r == (1, 0, 0, 0, 1, 0, 0, 0, 1) and tuple(t) == anti and s
                                        for r, t, s in ops):
            return False
        rest = rest[2:]
    if rest.endswith("1'"):
        return True
    elements = ELEMENT.findall(rest)
    if len(elements) != 3:
        return True
    for axis, (kind, prime) in enumerate(elements):
        # the operation of the element (a two-fold axis along the axis, or the mirror normal to it)
        # must occur with the element's prime
        sign = 1 if kind.startswith("2") else -1
        wanted = tuple(sign if k == axis else -sign for k in range(3))
        # a glide a, b or c: that operation's translation has 1/2 along the glide direction
        glide = "abc".find(kind) if kind in ("a", "b", "c") else -1
        # in the mm2 groups the origin lies on the two-fold axis (for the black-white lattices, the
        # unprimed one)
        on_axis = kind == "2" and sum(1 for k, _ in elements if k[0] not in "2") == 2
        if not any((r[0], r[4], r[8]) == wanted and not any(r[k] for k in (1, 2, 3, 5, 6, 7))
                   and bool(s) == bool(prime) and (glide < 0 or t[glide] == 12)
                   and (not on_axis or s or t[(axis + 1) % 3] == t[(axis + 2) % 3] == 0
                        or t[(axis + 1) % 3] == t[(axis + 2) % 3] == 12 and symbol[0] in "CFI"
                        and axis == 2)
                   for r, t, s in ops):
            return False
    return True


def from_symbol(symbol):
    """A black-white-lattice group built from its symbol alone: the space group D of the symbol without
    the subscript (cctbx, python3-cctbx), and D shifted by the subscript's anti-translation, primed."""
    from cctbx import sgtbx

    lattice, subscript, rest = symbol[0], symbol[2], symbol[3:]
    hm = lattice + " " + " ".join(k for k, _ in ELEMENT.findall(rest))
    anti = SUBSCRIPT[subscript]
    ops = []
    for op in sgtbx.space_group_info(hm).group().all_ops():
        r = tuple(int(v) for v in op.r().as_double())
        t = tuple(int(round(v * 24)) % 24 for v in op.t().as_double())
        ops.append((r, t, 0))
        ops.append((r, tuple((a + b) % 24 for a, b in zip(t, anti)), 1))
    print("%s: built from the symbol (cctbx space group %s and the anti-translation)" % (symbol, hm))
    return ops


def permuted(ops, perm):
    P = np.zeros((3, 3), dtype=int)
    for i, j in enumerate(perm):
        P[i, j] = 1
    out = []
    for r, t, s in ops:
        R = P @ np.array(r).reshape(3, 3) @ P.T
        out.append((tuple(int(v) for v in R.reshape(9)), tuple(int(v) for v in P @ np.array(t)), s))
    return out


def fix_setting(symbol, ops):
    if fits_symbol(symbol, ops):
        return ops
    unprimed = sorted((r, tuple(t)) for r, t, s in ops)
    for perm in itertools.permutations(range(3)):
        candidate = permuted(ops, perm)
        if sorted((r, t) for r, t, s in candidate) == unprimed and fits_symbol(symbol, candidate):
            print("%s: spglib's axes permuted by %s to fit the symbol" % (symbol, perm))
            return candidate
    if symbol[1] == "_" and symbol[2] in SUBSCRIPT:
        ops = from_symbol(symbol)
        if fits_symbol(symbol, ops):
            return ops
    raise RuntimeError("no axis permutation fits " + symbol)


def bns_symbols():
    """BNS number -> BNS symbol, the only thing taken from the sqlite of python3-pymatgen."""
    import sqlite3

    import pymatgen.symmetry

    path = os.path.join(os.path.dirname(pymatgen.symmetry.__file__), "symm_data_magnetic.sqlite")
    db = sqlite3.connect(path)
    return {"%d.%d" % (a, b): label for a, b, label in db.execute("SELECT BNS1, BNS2, BNS_label FROM space_groups")}


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "magnetic_reference.txt")
    rotations = {}
    symbols = bns_symbols()
    lines = []
    for uni in range(1, 1652):
        info = spglib.get_magnetic_spacegroup_type(uni)
        bns = info["bns_number"] if isinstance(info, dict) else info.bns_number
        number = info["number"] if isinstance(info, dict) else info.number
        d = spglib.get_magnetic_symmetry_from_database(uni, hall_number_for(number))
        ops = []
        for r, t, s in zip(d["rotations"], d["translations"], d["time_reversals"]):
            t24 = np.array(t) * 24.0
            ti = np.rint(t24).astype(int)
            assert np.allclose(t24, ti, atol=1e-6), (bns, t)
            ops.append((tuple(int(v) for v in np.array(r).reshape(9)), tuple(int(v) for v in ti % 24), int(s)))
        if 16 <= number <= 74:
            ops = fix_setting(symbols[bns], ops)
        tokens = []
        for r, t, s in ops:
            idx = rotations.setdefault(r, len(rotations))
            tokens.append("%d,%d,%d,%d,%d" % (idx, t[0], t[1], t[2], s))
        lines.append("%s %d %s" % (bns, len(tokens), " ".join(tokens)))
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write("%d\n" % len(rotations))
        for key in sorted(rotations, key=rotations.get):
            f.write(" ".join(str(v) for v in key) + "\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
