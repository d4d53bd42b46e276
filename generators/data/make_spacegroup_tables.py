#!/usr/bin/python3
"""Regenerates the space-group generator and number tables (core/symmetry/spacegroupsymbols_tables.cpp).

Sources:
  - general positions of every setting of International Tables Vol. A, as Volume A writes them
    (its order and its translation written with each position): the listing space-groups.txt
    of Debian package libopenbabel7 (usr/share/openbabel/3.1.1/space-groups.txt), only unpacked:
        apt-get download libopenbabel7 && dpkg-deb -x libopenbabel7_*.deb /tmp/ob
  - the group of every setting, as the independent check and to find the listing of a key:
    cctbx's sgtbx (Debian package python3-cctbx).
Volume A's generator selection is applied here: per point group the fixed general-position
numbers (2), (3), (4), (5), (7), (9), (13), (25), with the rotation parts of Volume A's order
(POINT_GROUP_GENERATORS); each generator is written with the translation the listing gives for
the position with that rotation in the (0,0,0)+ set, and the centring items come first.
Three listings are not written in Volume A's form ((0,0,0)+ set followed by its centred copies);
for those the representative is chosen by rule (derive_text_by_rule):
  - the smallest one (sum of components, then lexicographic), except
  - tetragonal: (2) is the square of the four-fold (3), as Volume A writes it;
  - cubic: (2) is the square of the four-fold (or -4) where the group has one, and (3)
    is the conjugate of (2) by the three-fold (5), as Volume A writes them;
  - where the primitive part must close without the centring (A, B, C, R) the first
    combination, by cost, that closes exactly is taken.
The rows in KNOWN_TEXTS hold Volume A's texts verbatim, and the settings in SAME_TEXT_AS share
the text of a former symbol of the same group; a derived text that differs from them is
reported and the recorded text is used. Fifteen further keys (former symbols and extra
settings) are not Volume A settings; their texts are fixed in FIXED_TEXTS.

Every text is then generated exactly as the program does (closure, centring copies) and
compared with sgtbx's group modulo lattice translations; the script stops on any mismatch.

Run from the repository top:
  /usr/bin/python3 generators/data/make_spacegroup_tables.py /tmp/ob/usr/share/openbabel/3.1.1/space-groups.txt \
      core/symmetry/spacegroupsymbols_tables.cpp
"""
import itertools
import re
import sys
from fractions import Fraction as Fr

from cctbx import sgtbx

KEYS = [
    # Triclinic
    "P1", "P-1",
    # Monoclinic
    "P2", "P112", "P21", "P1121", "C2", "A121", "I121", "A112",
    "B112", "I112", "Pm", "P11m", "Pc", "P1n1", "P1a1", "P11a",
    "P11n", "P11b", "Cm", "A1m1", "I1m1", "A11m", "B11m", "I11m",
    "Cc", "A1n1", "I1a1", "A11a", "B11n", "I11b", "P2/m", "P112/m",
    "P21/m", "P1121/m", "C2/m", "A12/m1", "I12/m1", "A112/m", "B112/m", "I112/m",
    "P2/c", "P12/n1", "P12/a1", "P112/a", "P112/n", "P112/b", "P21/c", "P21/n",
    "P121/n1", "P121/a1", "P1121/a", "P1121/n", "P1121/b", "C2/c", "A12/n1", "I12/a1",
    "I2/c", "A112/a", "B112/n", "I112/b",
    # Orthorhombic
    "P222", "P2221", "P21212", "P212121", "C2221", "C222", "F222", "I222",
    "I212121", "Pmm2", "Pmc21", "Pcc2", "Pma2", "Pca21", "Pnc2", "Pmn21",
    "Pba2", "Pna21", "Pbn21", "Pnn2", "Cmm2", "Cmc21", "Ccc2", "Amm2",
    "Abm2", "Aem2", "Ama2", "Aba2", "Aea2", "Fmm2", "Fdd2", "Imm2",
    "Iba2", "Ima2", "Ibm2", "Pmmm", "Pnnn_OC1", "Pnnn_OC2", "Pccm", "Pban_OC1",
    "Pban_OC2", "Pmma", "Pnna", "Pmna", "Pcca", "Pbam", "Pccn", "Pbcm",
    "Pnnm", "Pmmn_OC1", "Pmmn_OC2", "Pbcn", "Pbca", "Pnma", "Pcmn", "Pnam",
    "Pbnm", "Cmcm", "Cmca", "Cmce", "Bmab", "Bmeb", "Cmmm", "Cccm",
    "Cmma", "Cmme", "Ccca_OC1", "Ccce_OC1", "Ccca_OC2", "Ccce_OC2", "Fmmm", "Fddd_OC1",
    "Fddd_OC2", "Immm", "Ibam", "Ibca", "Imma",
    # Tetragonal
    "P4", "P41", "P42", "P43", "I4", "I41", "P-4", "I-4",
    "P4/m", "P42/m", "P4/n_OC1", "P4/n_OC2", "P42/n_OC1", "P42/n_OC2", "I4/m", "I41/a_OC1",
    "I41/a_OC2", "P422", "P4212", "P4122", "P41212", "P4222", "P42212", "P4322",
    "P43212", "I422", "I4122", "P4mm", "P4bm", "P42cm", "P42nm", "P4cc",
    "P4nc", "P42mc", "P42bc", "I4mm", "I4cm", "I41md", "I41cd", "P-42m",
    "P-42c", "P-421m", "P-421c", "P-4m2", "P-4c2", "P-4b2", "P-4n2", "I-4m2",
    "I-4c2", "I-42m", "I-42d", "P4/mmm", "P4/mcc", "P4/nbm_OC1", "P4/nbm_OC2", "P4/nnc_OC1",
    "P4/nnc_OC2", "P4/mbm", "P4/mnc", "P4/nmm_OC1", "P4/nmm_OC2", "P4/ncc_OC1", "P4/ncc_OC2", "P42/mmc",
    "P42/mcm", "P42/nbc_OC1", "P42/nbc_OC2", "P42/nnm_OC1", "P42/nnm_OC2", "P42/mbc", "P42/mnm", "P42/nmc_OC1",
    "P42/nmc_OC2", "P42/ncm_OC1", "P42/ncm_OC2", "I4/mmm", "I4/mcm", "I41/amd_OC1", "I41/amd_OC2", "I41/acd_OC1",
    "I41/acd_OC2",
    # Trigonal
    "P3", "P31", "P32", "R3_RH1", "R3_RH2", "P-3", "R-3_RH1", "R-3_RH2",
    "P312", "P321", "P3112", "P3121", "P3212", "P3221", "R32_RH1", "R32_RH2",
    "P3m1", "P31m", "P3c1", "P31c", "R3m_RH1", "R3m_RH2", "R3c_RH1", "R3c_RH2",
    "P-31m", "P-31c", "P-3m1", "P-3c1", "R-3m_RH1", "R-3m_RH2", "R-3c_RH1", "R-3c_RH2",
    # Hexagonal
    "P6", "P61", "P65", "P62", "P64", "P63", "P-6", "P6/m",
    "P63/m", "P622", "P6122", "P6522", "P6222", "P6422", "P6322", "P6mm",
    "P6cc", "P63cm", "P63mc", "P-6m2", "P-6c2", "P-62m", "P-62c", "P6/mmm",
    "P6/mcc", "P63/mcm", "P63/mmc",
    # Cubic
    "P23", "F23", "I23", "P213", "I213", "Pm-3", "Pn-3_OC1", "Pn-3_OC2",
    "Fm-3", "Fd-3_OC1", "Fd-3_OC2", "Im-3", "Pa-3", "Ia-3", "P432", "P4232",
    "F432", "F4132", "I432", "P4332", "P4132", "I4132", "P-43m", "F-43m",
    "I-43m", "P-43n", "F-43c", "I-43d", "Pm-3m", "Pn-3n_OC1", "Pn-3n_OC2", "Pm-3n",
    "Pn-3m_OC1", "Pn-3m_OC2", "Fm-3m", "Fm-3c", "Fd-3m_OC1", "Fd-3m_OC2", "Fd-3c_OC1", "Fd-3c_OC2",
    "Im-3m", "Ia-3d",
]

# Keys that are not Volume A settings (former symbols and further settings), fixed texts.
FIXED_TEXTS = {
    "P21/n": " -x+1/2,y+1/2,-z+1/2; -x,-y,-z",
    "I2/c": " x+1/2,y+1/2,z+1/2; -x,y,-z+1/2; -x,-y,-z",
    "Pbn21": " -x,-y,z+1/2; -x+1/2,y+1/2,z",
    "Abm2": " x,y+1/2,z+1/2; -x,-y,z; x,-y+1/2,z",
    "Aba2": " x,y+1/2,z+1/2; -x,-y,z; x+1/2,-y+1/2,z",
    "Ibm2": " x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y+1/2,z",
    "Pcmn": " x+1/2,-y,-z+1/2; -x,y+1/2,-z; -x,-y,-z",
    "Pnam": " -x+1/2,y+1/2,-z; -x,-y,z+1/2; -x,-y,-z",
    "Pbnm": " x+1/2,-y+1/2,-z; -x,-y,z+1/2; -x,-y,-z",
    "Cmca": " x+1/2,y+1/2,z; -x,-y+1/2,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z",
    "Bmab": " x+1/2,y,z+1/2; -x,y+1/2,-z+1/2; -x,-y+1/2,z+1/2; -x,-y,-z",
    "Bmeb": " x+1/2,y,z+1/2; -x,y+1/2,-z+1/2; -x,-y+1/2,z+1/2; -x,-y,-z",
    "Cmma": " x+1/2,y+1/2,z; -x,-y+1/2,z; -x,y+1/2,-z; -x,-y,-z",
    "Ccca_OC1": " x+1/2,y+1/2,z; -x+1/2,-y+1/2,z; -x,y,-z; -x,-y+1/2,-z+1/2",
    "Ccca_OC2": " x+1/2,y+1/2,z; -x+1/2,-y,z; -x,y,-z+1/2; -x,-y,-z",
}

# Volume A settings whose text is, by definition, that of a former symbol or short form of the same group.
SAME_TEXT_AS = {
    "Aem2": "Abm2", "Aea2": "Aba2", "Cmme": "Cmma", "Ccce_OC1": "Ccca_OC1", "Ccce_OC2": "Ccca_OC2",
    "P121/n1": "P21/n",
}

# Volume A texts known verbatim.
KNOWN_TEXTS = {
    "P1": " x,y,z",
    "P-1": " -x,-y,-z",
    "P2": " -x,y,-z",
    "P112": " -x,-y,z",
    "C2": " x+1/2,y+1/2,z; -x,y,-z",
    "I121": " x+1/2,y+1/2,z+1/2; -x,y,-z",
    "B112": " x+1/2,y,z+1/2; -x,-y,z",
    "P21/c": " -x,y+1/2,-z+1/2; -x,-y,-z",
    "P1121/b": " -x,-y+1/2,z+1/2; -x,-y,-z",
    "C2/c": " x+1/2,y+1/2,z; -x,y,-z+1/2; -x,-y,-z",
    "I112/b": " x+1/2,y+1/2,z+1/2; -x,-y+1/2,z; -x,-y,-z",
    "P212121": " -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2",
    "Fdd2": " x,y+1/2,z+1/2; x+1/2,y,z+1/2; -x,-y,z; x+1/4,-y+1/4,z+1/4",
    "Pnma": " -x+1/2,-y,z+1/2; -x,y+1/2,-z; -x,-y,-z",
    "Pnnn_OC1": " -x,-y,z; -x,y,-z; -x+1/2,-y+1/2,-z+1/2",
    "Pnnn_OC2": " -x+1/2,-y+1/2,z; -x+1/2,y,-z+1/2; -x,-y,-z",
    "Cmce": " x+1/2,y+1/2,z; -x,-y+1/2,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z",
    "P43212": " -x,-y,z+1/2; -y+1/2,x+1/2,z+3/4; -x+1/2,y+1/2,-z+3/4",
    "I41/a_OC1": " x+1/2,y+1/2,z+1/2; -x+1/2,-y+1/2,z+1/2; -y,x+1/2,z+1/4; -x,-y+1/2,-z+1/4",
    "I41/a_OC2": " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -y+3/4,x+1/4,z+1/4; -x,-y,-z",
    "I-42d": " x+1/2,y+1/2,z+1/2; -x,-y,z; y,-x,-z; -x+1/2,y,-z+3/4",
    "P4/mmm": " -x,-y,z; -y,x,z; -x,y,-z; -x,-y,-z",
    "P3121": " -y,x-y,z+1/3; y,x,-z",
    "R3_RH1": " z,x,y",
    "R3_RH2": " x+2/3,y+1/3,z+1/3; -y,x-y,z",
    "R-3c_RH1": " z,x,y; -z+1/2,-y+1/2,-x+1/2; -x,-y,-z",
    "R-3c_RH2": " x+2/3,y+1/3,z+1/3; -y,x-y,z; y,x,-z+1/2; -x,-y,-z",
    "P6122": " -y,x-y,z+1/3; -x,-y,z+1/2; y,x,-z+1/3",
    "P63/mmc": " -y,x-y,z; -x,-y,z+1/2; y,x,-z; -x,-y,-z",
    "Pa-3": " -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; -x,-y,-z",
    "Fm-3m": " x,y+1/2,z+1/2; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,-z; -x,-y,-z",
    "Fd-3m_OC1": " x,y+1/2,z+1/2; x+1/2,y,z+1/2;-x,-y+1/2,z+1/2;-x+1/2,y+1/2,-z;z,x,y;y+3/4,x+1/4,-z+3/4;-x+1/4,-y+1/4,-z+1/4",
    "Fd-3m_OC2": " x,y+1/2,z+1/2; x+1/2,y,z+1/2;-x+3/4,-y+1/4,z+1/2;-x+1/4,y+1/2,-z+3/4;z,x,y;y+3/4,x+1/4,-z+1/2;-x,-y,-z",
    "Ia-3d": " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4; -x,-y,-z",
}

# Rotation parts of Volume A's selected generators, per point group, in Volume A's order.
# Monoclinic groups use the rows of their unique axis; "rh" marks rhombohedral axes.
POINT_GROUP_GENERATORS = {
    "1": [],
    "-1": ["-x,-y,-z"],
    "2 b": ["-x,y,-z"],
    "2 c": ["-x,-y,z"],
    "m b": ["x,-y,z"],
    "m c": ["x,y,-z"],
    "2/m b": ["-x,y,-z", "-x,-y,-z"],
    "2/m c": ["-x,-y,z", "-x,-y,-z"],
    "222": ["-x,-y,z", "-x,y,-z"],
    "mm2": ["-x,-y,z", "x,-y,z"],
    "mmm": ["-x,-y,z", "-x,y,-z", "-x,-y,-z"],
    "4": ["-x,-y,z", "-y,x,z"],
    "-4": ["-x,-y,z", "y,-x,-z"],
    "4/m": ["-x,-y,z", "-y,x,z", "-x,-y,-z"],
    "422": ["-x,-y,z", "-y,x,z", "-x,y,-z"],
    "4mm": ["-x,-y,z", "-y,x,z", "x,-y,z"],
    "-42m": ["-x,-y,z", "y,-x,-z", "-x,y,-z"],
    "-4m2": ["-x,-y,z", "y,-x,-z", "x,-y,z"],
    "4/mmm": ["-x,-y,z", "-y,x,z", "-x,y,-z", "-x,-y,-z"],
    "3": ["-y,x-y,z"],
    "-3": ["-y,x-y,z", "-x,-y,-z"],
    "312": ["-y,x-y,z", "-y,-x,-z"],
    "321": ["-y,x-y,z", "y,x,-z"],
    "3m1": ["-y,x-y,z", "-y,-x,z"],
    "31m": ["-y,x-y,z", "y,x,z"],
    "-31m": ["-y,x-y,z", "-y,-x,-z", "-x,-y,-z"],
    "-3m1": ["-y,x-y,z", "y,x,-z", "-x,-y,-z"],
    "3 rh": ["z,x,y"],
    "-3 rh": ["z,x,y", "-x,-y,-z"],
    "32 rh": ["z,x,y", "-z,-y,-x"],
    "3m rh": ["z,x,y", "z,y,x"],
    "-3m rh": ["z,x,y", "-z,-y,-x", "-x,-y,-z"],
    "6": ["-y,x-y,z", "-x,-y,z"],
    "-6": ["-y,x-y,z", "x,y,-z"],
    "6/m": ["-y,x-y,z", "-x,-y,z", "-x,-y,-z"],
    "622": ["-y,x-y,z", "-x,-y,z", "y,x,-z"],
    "6mm": ["-y,x-y,z", "-x,-y,z", "-y,-x,z"],
    "-6m2": ["-y,x-y,z", "x,y,-z", "-y,-x,z"],
    "-62m": ["-y,x-y,z", "x,y,-z", "y,x,-z"],
    "6/mmm": ["-y,x-y,z", "-x,-y,z", "y,x,-z", "-x,-y,-z"],
    "23": ["-x,-y,z", "-x,y,-z", "z,x,y"],
    "m-3": ["-x,-y,z", "-x,y,-z", "z,x,y", "-x,-y,-z"],
    "432": ["-x,-y,z", "-x,y,-z", "z,x,y", "y,x,-z"],
    "-43m": ["-x,-y,z", "-x,y,-z", "z,x,y", "y,x,z"],
    "m-3m": ["-x,-y,z", "-x,y,-z", "z,x,y", "y,x,-z", "-x,-y,-z"],
}

CENTRING_ITEMS = {
    "A": ["x,y+1/2,z+1/2"],
    "B": ["x+1/2,y,z+1/2"],
    "C": ["x+1/2,y+1/2,z"],
    "I": ["x+1/2,y+1/2,z+1/2"],
    "F": ["x,y+1/2,z+1/2", "x+1/2,y,z+1/2"],
    "R": ["x+2/3,y+1/3,z+1/3"],
}

READABLE_SHIFTS = {Fr(0), Fr(1, 2), Fr(1, 3), Fr(2, 3), Fr(1, 4), Fr(3, 4)}
LETTERS = "xyz"


def row_text(row):
    forms = {(1, 0, 0): "x", (-1, 0, 0): "-x", (0, 1, 0): "y", (0, -1, 0): "-y", (0, 0, 1): "z",
             (0, 0, -1): "-z", (1, -1, 0): "x-y", (-1, 1, 0): "y-x"}
    return forms.get(tuple(row))


def triplet_text(rot, trans):
    """Volume A style triplet that the program's row reader accepts, or None."""
    parts = []
    for row, t in zip(rot, trans):
        lin = row_text(row)
        if lin is None or t not in READABLE_SHIFTS:
            return None
        if t != 0 and lin in ("x-y", "y-x"):
            return None
        parts.append(lin + ("+%s" % t if t else ""))
    return ",".join(parts)


def mat_mul(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3))


def mat_vec(a, v):
    return tuple(sum(a[i][k] * v[k] for k in range(3)) for i in range(3))


def mod1(v):
    return tuple(x - (x.numerator // x.denominator) for x in v)


def compose(a, b):
    """a after b."""
    return mat_mul(a[0], b[0]), mod1(tuple(x + y for x, y in zip(mat_vec(a[0], b[1]), a[1])))


def inverse(op):
    r, t = op
    # signed permutation or hexagonal integer matrices: inverse by brute force over powers
    p = op
    ident = ((1, 0, 0), (0, 1, 0), (0, 0, 1))
    prev = ((ident, (Fr(0),) * 3))
    while p[0] != ident:
        prev = p
        p = compose(op, p)
    # op^n = identity (mod 1) -> op^(n-1) is the inverse
    return prev if op[0] != ident else (ident, mod1(tuple(-x for x in t)))


IDENT = ((1, 0, 0), (0, 1, 0), (0, 0, 1))


def reduce_once(v):
    out = []
    for x in v:
        if x >= 1:
            x -= 1
        elif x < 0:
            x += 1
        out.append(x)
    return tuple(out)


def generate(key, text):
    """The program's generation of a group from a generator text, with exact fractions."""
    items = [s.strip() for s in text.split(";") if s.strip()]
    gens = [parse_triplet(s) for s in items]
    first, last = key[0], key[-1]
    centring, closure = [], []
    if first in "ABCI" or (first == "R" and last == "2"):
        centring.append(gens[0])
        if first == "R":
            centring.append((IDENT, (Fr(1, 3), Fr(2, 3), Fr(2, 3))))
        closure = gens[1:]
    elif first == "F":
        centring = gens[:2]
        closure = gens[2:]
    else:
        closure = gens
    if key == "P1":
        closure = []
    alts = []
    if first == "F":
        alts = [(Fr(1, 2), Fr(1, 2), Fr(0)), (Fr(1, 2), Fr(0), Fr(1, 2)), (Fr(0), Fr(1, 2), Fr(1, 2))]
    elif first == "I":
        alts = [(Fr(1, 2), Fr(1, 2), Fr(1, 2))]
    group = [(IDENT, (Fr(0),) * 3)]
    for w_rot, w_t in closure:
        for _ in range(2):
            k = 0
            while k < len(group):
                r_k, t_k = group[k]
                rot = mat_mul(w_rot, r_k)
                t = reduce_once(tuple(a + b for a, b in zip(mat_vec(w_rot, t_k), w_t)))
                cands = [t] + [tuple(x - a + (1 if x - a < 0 else 0) for x, a in zip(t, alt)) for alt in alts]
                if not any(r == rot and tt in cands for r, tt in group):
                    group.append((rot, t))
                k += 1
    for idx, (c_rot, s) in enumerate(centring):
        n = len(group)
        if first == "R" and idx == 1:
            n = len(group) // 2
        for k in range(n):
            r_k, t_k = group[k]
            group.append((mat_mul(c_rot, r_k),
                          reduce_once(tuple(a + b for a, b in zip(mat_vec(c_rot, t_k), s)))))
    return group


def cctbx_symbol(key):
    return key.replace("_OC1", ":1").replace("_OC2", ":2").replace("_RH1", ":R").replace("_RH2", ":H")


def cctbx_ops(info):
    ops = set()
    for op in info.group().all_ops():
        r = tuple(tuple(int(round(v)) for v in op.r().as_double()[3 * i:3 * i + 3]) for i in range(3))
        t = mod1(tuple(Fr(v).limit_denominator(48) for v in op.t().as_double()))
        ops.add((r, t))
    return ops


def matches(key, text, info):
    ours = generate(key, text)
    ref = cctbx_ops(info)
    return len(ours) == len(ref) and set(ours) == ref, len(ours), len(ref)


# Volume A's numbers of the selected generators among the general positions, per point group.
GENERATOR_POSITIONS = {
    "1": [], "-1": [2], "2": [2], "m": [2], "2/m": [2, 3], "222": [2, 3], "mm2": [2, 3], "mmm": [2, 3, 5],
    "4": [2, 3], "-4": [2, 3], "4/m": [2, 3, 5], "422": [2, 3, 5], "4mm": [2, 3, 5], "-42m": [2, 3, 5],
    "-4m2": [2, 3, 5], "4/mmm": [2, 3, 5, 9], "3": [2], "-3": [2, 4], "312": [2, 4], "321": [2, 4],
    "32": [2, 4], "3m1": [2, 4], "31m": [2, 4], "3m": [2, 4], "-31m": [2, 4, 7], "-3m1": [2, 4, 7],
    "-3m": [2, 4, 7], "6": [2, 4], "-6": [2, 4], "6/m": [2, 4, 7], "622": [2, 4, 7], "6mm": [2, 4, 7],
    "-6m2": [2, 4, 7], "-62m": [2, 4, 7], "6/mmm": [2, 4, 7, 13], "23": [2, 3, 5], "m-3": [2, 3, 5, 13],
    "432": [2, 3, 5, 13], "-43m": [2, 3, 5, 13], "m-3m": [2, 3, 5, 13, 25],
}


def point_group_key(key, info):
    pg = info.group().point_group_type()
    if pg in ("2", "m", "2/m"):
        rots = {op.r().as_double() for op in info.group().all_ops()}
        b_axis = (-1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, -1.0) in rots or \
                 (1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 1.0) in rots
        return pg + (" b" if b_axis else " c")
    if key.endswith("_RH1") and pg in ("3", "-3", "32", "3m", "-3m"):
        return pg + " rh"
    # sgtbx names both orientations alike; Volume A's order depends on the orientation
    rots = {parse_triplet(op.as_xyz())[0] for op in info.group().all_ops()}
    has = lambda t: parse_triplet(t)[0] in rots
    if pg in ("-42m", "-4m2"):
        return "-42m" if has("-x,y,-z") else "-4m2"
    if pg in ("32", "321", "312"):
        return "321" if has("y,x,-z") else "312"
    if pg in ("3m", "3m1", "31m"):
        return "3m1" if has("-y,-x,z") else "31m"
    if pg in ("-3m", "-3m1", "-31m"):
        return "-3m1" if has("y,x,-z") else "-31m"
    if pg in ("-6m2", "-62m"):
        return "-6m2" if has("-y,-x,z") else "-62m"
    return pg


def read_general_positions(path):
    """Volume A's general positions of every setting in the listing: list of operation lists."""
    settings = []
    with open(path) as f:
        for block in f.read().strip().split("\n\n"):
            lines = block.strip().split("\n")
            settings.append([parse_triplet(line.strip()) for line in lines[3:]])
    return [[(rot, mod1(t)) for rot, t in ops] for ops in settings]


def parse_triplet(text):
    """'-y+1/2,x-y,z' or '1/2-y,x-y,z' -> (rotation rows as int tuples, translation as Fractions)."""
    rows, trans = [], []
    for comp in text.split(","):
        row = [0, 0, 0]
        shift = Fr(0)
        for sign, token in re.findall(r"([+-]?)([^+-]+)", comp.strip()):
            factor = -1 if sign == "-" else 1
            if token in LETTERS:
                row[LETTERS.index(token)] += factor
            else:
                shift += factor * Fr(token)
        rows.append(tuple(row))
        trans.append(shift)
    return tuple(rows), tuple(trans)


REORDERED = []
NOT_VOLUME_A = []


def derive_text(key, info, listing):
    """Volume A's selected generators of this setting, as the general-position listing writes them."""
    if key == "P1":
        return " x,y,z"
    ref = cctbx_ops(info)
    matching = [ops for ops in listing if len(ops) == len(ref) and set(ops) == ref]
    if len(matching) != 1:
        sys.exit("no unique general-position listing for " + key)
    ops = matching[0]
    centrings = [t for r, t in ops if r == IDENT]
    positions = ops[:len(ops) // len(centrings)]
    blocks = [(r, mod1(tuple(a + b for a, b in zip(t, c)))) for c in centrings for r, t in positions]
    if blocks != ops:
        # not written as Volume A writes it (the (0,0,0)+ set followed by its centred copies)
        NOT_VOLUME_A.append(key)
        return derive_text_by_rule(key, info)
    pg = point_group_key(key, info)
    numbers = GENERATOR_POSITIONS[pg.split(" ")[0]]
    expected = [parse_triplet(g)[0] for g in POINT_GROUP_GENERATORS[pg]]
    # The listing's representative of each selected position, found by its rotation (a few listings
    # order their positions differently from Volume A; the representatives are Volume A's).
    chosen = []
    for rot in expected:
        found = [op for op in positions if op[0] == rot]
        if len(found) != 1:
            sys.exit("position missing in the listing of " + key)
        chosen.append(found[0])
    if [positions[k - 1][0] for k in numbers] != expected:
        REORDERED.append(key)
    letter = key[0] if not key.endswith("_RH1") else "P"
    items = list(CENTRING_ITEMS.get(letter, []))
    for rot, t in chosen:
        item = triplet_text(rot, t)
        if item is None:
            sys.exit("generator of %s cannot be written as a readable triplet" % key)
        items.append(item)
    return " " + "; ".join(items)


def cost(t):
    return (sum(t), t)


def derive_text_by_rule(key, info):
    """Fallback where no Volume A listing is at hand: a representative chosen by rule (see above)."""
    letter = key[0] if not key.endswith("_RH1") else "P"
    ref = cctbx_ops(info)
    centrings = sorted({t for r, t in ref if r == IDENT})
    gens = POINT_GROUP_GENERATORS[point_group_key(key, info)]
    if key == "P1":
        return " x,y,z"
    options = []
    for g in gens:
        rot, _ = parse_triplet(g)
        reps = sorted({t for r, t in ref if r == rot})
        cands = []
        for t0 in reps:
            for c in centrings:
                t = mod1(tuple(a + b for a, b in zip(t0, c)))
                if triplet_text(rot, t) is not None and (rot, t) not in cands:
                    cands.append((rot, t))
        # keep one representative per coset of the centring
        seen, uniq = set(), []
        for op in sorted(cands, key=lambda o: cost(o[1])):
            uniq.append(op)
        options.append(uniq)
        seen.clear()

    def text_of(chosen):
        items = CENTRING_ITEMS.get(letter, []) + [triplet_text(r, t) for r, t in chosen]
        return " " + "; ".join(items)

    # preferred choice: cheapest, with Volume A's derived positions
    chosen = [opts[0] for opts in options]
    pg = point_group_key(key, info)
    tetragonal = pg in ("4", "-4", "4/m", "422", "4mm", "-42m", "-4m2", "4/mmm")
    cubic = pg in ("23", "m-3", "432", "-43m", "m-3m")
    if tetragonal:
        chosen[0] = compose(chosen[1], chosen[1])
    if cubic:
        four = {"432": "-y,x,z", "m-3m": "-y,x,z", "-43m": "y,-x,-z"}.get(pg)
        if four:
            rot = parse_triplet(four)[0]
            reps = [(r, t) for r, t in ref if r == rot]
            reps = [mod1(tuple(a + b for a, b in zip(t, c))) for _, t in reps for c in centrings]
            four_op = (rot, min(reps, key=cost))
            chosen[0] = compose(four_op, four_op)
        three = chosen[2]
        chosen[1] = compose(inverse(three), compose(chosen[0], three))
    text = text_of(chosen)
    if matches(key, text, info)[0]:
        return text
    for combo in sorted(itertools.product(*options), key=lambda c: [cost(o[1]) for o in c]):
        text = text_of(combo)
        if matches(key, text, info)[0]:
            return text
    sys.exit("no generator text closes for " + key)


def compact_separators(text):
    """The four Fd-3m/Fd-3c texts separate items after the second by a semicolon alone."""
    items = text.strip().split("; ")
    return " " + "; ".join(items[:2]) + ";" + ";".join(items[2:])


def number_of(info):
    return info.type().number()


def main():
    assert len(KEYS) == 321 and len(set(KEYS)) == 321
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    listing = read_general_positions(sys.argv[1])
    table = []
    differing = []
    for key in KEYS:
        info = sgtbx.space_group_info(cctbx_symbol(key))
        if key in FIXED_TEXTS:
            text = FIXED_TEXTS[key]
        elif key in SAME_TEXT_AS:
            text = FIXED_TEXTS[SAME_TEXT_AS[key]]
            derived = derive_text(key, info, listing)
            if derived != text:
                differing.append((key, derived, text))
        else:
            text = derive_text(key, info, listing)
            if key in ("Fd-3m_OC1", "Fd-3m_OC2", "Fd-3c_OC1", "Fd-3c_OC2"):
                text = compact_separators(text)
            if key in KNOWN_TEXTS and KNOWN_TEXTS[key] != text:
                differing.append((key, text, KNOWN_TEXTS[key]))
                text = KNOWN_TEXTS[key]
        ok, n_ours, n_ref = matches(key, text, info)
        if not ok:
            sys.exit("generated group differs for %s (%d vs %d)" % (key, n_ours, n_ref))
        table.append((key, text))
    for key, derived, known in differing:
        print("derived %-12s %s\n  recorded      %s" % (key, derived, known), file=sys.stderr)
    print("listings in another order than Volume A's:", " ".join(REORDERED), file=sys.stderr)
    print("listings not in Volume A's form, texts by rule:", " ".join(NOT_VOLUME_A), file=sys.stderr)
    known = list(KNOWN_TEXTS) + list(SAME_TEXT_AS)
    print("%d of %d recorded texts derived verbatim" % (
        len([k for k in known if k not in [d[0] for d in differing]]), len(known)), file=sys.stderr)

    # number table: the reference setting of each number, e-glide symbols preferred
    numbers = {}
    for key, _ in table:
        info = sgtbx.space_group_info(cctbx_symbol(key))
        if not info.change_of_basis_op_to_reference_setting().is_identity_op() and \
                not key.endswith(("_OC1", "_RH1")):
            continue
        if key in ("P21/n",):
            continue
        n = number_of(info)
        symbol = key.split("_")[0]
        if n not in numbers or ("e" in symbol and "e" not in numbers[n]):
            numbers[n] = symbol
    assert sorted(numbers) == list(range(1, 231)), sorted(set(range(1, 231)) - set(numbers))

    counts = {}
    for _, text in table:
        n = len([s for s in text.split(";") if s.strip()])
        counts[n] = counts.get(n, 0) + 1
    print("items per text:", sorted(counts.items()), file=sys.stderr)

    out = sys.stdout if len(sys.argv) < 3 else open(sys.argv[2], "w")
    out.write("// Generated by generators/data/make_spacegroup_tables.py; do not edit by hand.\n")
    out.write("#include \"spacegroupsymbols_data.h\"\n\n")
    out.write("namespace spacegroup_data {\n\n")
    out.write("const GeneratorEntry generatorEntries[generatorEntryCount] = {\n")
    for key, text in table:
        out.write("    {\"%s\", \"%s\"},\n" % (key, text))
    out.write("};\n\n")
    out.write("const NumberEntry numberEntries[numberEntryCount] = {\n")
    for n in range(1, 231):
        out.write("    {%d, \"%s\"},\n" % (n, numbers[n]))
    out.write("};\n\n")
    out.write("} // namespace spacegroup_data\n")


if __name__ == "__main__":
    main()
