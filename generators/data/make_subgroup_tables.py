#!/usr/bin/python3
"""Regenerates the maximal-subgroup tables (core/symmetry/spacegroupsymbols_subgroups.cpp).

The published listing of maximal subgroups (International Tables Vol. A) is not at hand; the rows are
derived here, with exact fractions, from the program's own groups: every group is generated from the
committed generator table (core/symmetry/spacegroupsymbols_tables.cpp) by generate() of
make_spacegroup_tables.py, so every coset position written into a row is a position in the order the
program's getGenerators produces. cctbx's sgtbx (Debian package python3-cctbx) names the subgroups.

Steps, per key (G its group, L its lattice with the centrings):
  I    all subgroups of G/L by closure, the maximal ones kept, conjugates separately (sgtbx's own
       subgroup search closes pairs of operations only and misses the three-generated ones); coset
       positions are 1-based positions in the first block, "+" on centred keys.
  II   the G-invariant sublattices L' of L that are maximal (no invariant lattice between): for a prime
       p the preimages of the maximal invariant subspaces of L/pL. For each L' the subgroups with lattice
       L' and the point group of G: where p divides |G/L|, every choice of a shift in L/L' for each
       generator of G/L, closed modulo L' and kept when the closure has |G/L| elements; for other p the
       single conjugacy class, found by averaging the factor set (Schur-Zassenhaus).
       IIa  L' contains the conventional cell (centrings lost): every subgroup, conjugates separately.
       IIb  enlarged conventional cell, primes 2 and 3 (for 5 and 7 the script checks that only
            isomorphic subgroups occur): one entry per sublattice and non-isomorphic type.
       IIc  isomorphic subgroups (same type or its enantiomorph), primes up to 7: one entry per
            sublattice and type, of lowest index within its family. A family is a nonzero invariant
            rational subspace S whose lattice points all lie in L' (S = c for the a,b expansions of a
            hexagonal group, S = the a,b plane for c' = pc); a candidate is dropped when one of lower
            index and the same number shares a family with it (or when neither has one).
  Names: sgtbx gives the number and the change of basis to its reference setting. The key N of a
       subgroup is formed as the structure editor forms it (the row symbol when the number is at most
       15 and the symbol is a key, else the standard symbol of the number with the parent's setting
       suffix or the default of the type); the transformation to N is the composition of the two
       changes of basis, replaced by the simplest one (fewest coefficients, fewest minus signs,
       smallest origin) among its products with the integral normaliser of N's point group.
       Symbols are written over the symmetry directions of the writing cell: the parent's cell for I
       and IIa, the enlarged conventional cell (the first transformation) for IIb and IIc. That cell
       has the parent's axes where a centring letter A, B, C, I, F, R or H describes L' in them, else
       axes turned within the plane normal to the main axis (hexagonal R cells, the square nets of
       index 5, monoclinic cells along other a,c directions, rhombohedral cells of index 5); triclinic
       cells and the diagonal monoclinic IIc cells are primitive. Type I symbols are full symbols, the
       others short symbols; the glide of a direction is read with the origin at the subgroup's own
       origin. A symbol of number 15 or below that is the key of another group (P112 for the C2 of
       P312) would be taken for that group by the structure editor: such entries get the standard
       symbol of their number instead.
  Order: index ascending, number descending, then coset positions; IIb and IIc by index, then by
       sublattice (expansions along one axis first, in the order a,b,c; b,c,a for monoclinic; c,a,b
       for tetragonal, trigonal and hexagonal groups; then two axes, then three), then number
       descending.
  Telling rows (KNOWN_ROWS) are written verbatim; every entry, telling or derived, is checked, and
  the script stops on any failure:
    1. N's group, carried by T^-1 into the parent cell (I, IIa) or by T2^-1 into the T1 cell
       (IIb, IIc), lies in the parent's group modulo the lattice of that cell; for type I it is
       exactly the operations named by the coset positions with their centring copies;
    2. maximality: no subgroup of G/L between (I), no invariant lattice between (II);
    3. no two entries of a row name one subgroup; every key but P1 has a type I row, every key an IIc
       row, IIa rows only for centred keys.
  Differences between a telling row and the derived one are reported on stderr.
  The former symbols Abm2, Aba2, Cmca, Cmma, Ccca_OC1 and Ccca_OC2 get the rows of their group; in
  IIc the group is named by the key's own symbol.

Cannot be reproduced from the published listing, and is not:
  - its choice among equivalent transformations and origins (a valid one is written: Pn21a of Pnma
    comes out as (-a,c,b) where the listing has (a,-c,b));
  - its order beyond the rule above;
  - its spelling of symbols outside the telling rows (the choice among coexisting glides, for one);
  - which representatives IIb and IIc list (inferred: one per sublattice and type, lowest index within
    a family, which gives the telling rows' P6222 IIc at indices 2, 3 and 7).

Run from the repository top (a few minutes; -j sets the number of worker processes, default 4):
  /usr/bin/python3 generators/data/make_subgroup_tables.py [-j N] core/symmetry/spacegroupsymbols_subgroups.cpp
With further arguments (keys) it checks and reports those keys only and writes nothing.
"""
import math
import os
import re
import sys
from fractions import Fraction as Fr
from itertools import product

import numpy as np
from cctbx import sgtbx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_spacegroup_tables as sgt  # noqa: E402

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TABLES_CPP = os.path.join(TOP, "core", "symmetry", "spacegroupsymbols_tables.cpp")

SUBGROUP_KEYS = [
    "P1", "P-1", "P2", "P21", "C2", "Pm", "Pc", "Cm", "Cc", "P2/m", "P21/m", "C2/m", "P2/c", "P21/c",
    "C2/c", "P222", "P2221", "P21212", "P212121", "C2221", "C222", "F222", "I222", "I212121", "Pmm2",
    "Pmc21", "Pcc2", "Pma2", "Pca21", "Pnc2", "Pmn21", "Pba2", "Pna21", "Pnn2", "Cmm2", "Cmc21", "Ccc2",
    "Amm2", "Abm2", "Aem2", "Ama2", "Aba2", "Aea2", "Fmm2", "Fdd2", "Imm2", "Iba2", "Ima2", "Pmmm",
    "Pnnn_OC1", "Pnnn_OC2", "Pccm", "Pban_OC1", "Pban_OC2", "Pmma", "Pnna", "Pmna", "Pcca", "Pbam",
    "Pccn", "Pbcm", "Pnnm", "Pmmn_OC1", "Pmmn_OC2", "Pbcn", "Pbca", "Pnma", "Cmcm", "Cmca", "Cmce",
    "Cmmm", "Cccm", "Cmma", "Cmme", "Ccca_OC1", "Ccce_OC1", "Ccca_OC2", "Ccce_OC2", "Fmmm", "Fddd_OC1",
    "Fddd_OC2", "Immm", "Ibam", "Ibca", "Imma", "P4", "P41", "P42", "P43", "I4", "I41", "P-4", "I-4",
    "P4/m", "P42/m", "P4/n_OC1", "P4/n_OC2", "P42/n_OC1", "P42/n_OC2", "I4/m", "I41/a_OC1",
    "I41/a_OC2", "P422", "P4212", "P4122", "P41212", "P4222", "P42212", "P4322", "P43212", "I422",
    "I4122", "P4mm", "P4bm", "P42cm", "P42nm", "P4cc", "P4nc", "P42mc", "P42bc", "I4mm", "I4cm",
    "I41md", "I41cd", "P-42m", "P-42c", "P-421m", "P-421c", "P-4m2", "P-4c2", "P-4b2", "P-4n2",
    "I-4m2", "I-4c2", "I-42m", "I-42d", "P4/mmm", "P4/mcc", "P4/nbm_OC1", "P4/nbm_OC2", "P4/nnc_OC1",
    "P4/nnc_OC2", "P4/mbm", "P4/mnc", "P4/nmm_OC1", "P4/nmm_OC2", "P4/ncc_OC1", "P4/ncc_OC2",
    "P42/mmc", "P42/mcm", "P42/nbc_OC1", "P42/nbc_OC2", "P42/nnm_OC1", "P42/nnm_OC2", "P42/mbc",
    "P42/mnm", "P42/nmc_OC1", "P42/nmc_OC2", "P42/ncm_OC1", "P42/ncm_OC2", "I4/mmm", "I4/mcm",
    "I41/amd_OC1", "I41/amd_OC2", "I41/acd_OC1", "I41/acd_OC2", "P3", "P31", "P32", "R3_RH1",
    "R3_RH2", "P-3", "R-3_RH1", "R-3_RH2", "P312", "P321", "P3112", "P3121", "P3212", "P3221",
    "R32_RH1", "R32_RH2", "P3m1", "P31m", "P3c1", "P31c", "R3m_RH1", "R3m_RH2", "R3c_RH1", "R3c_RH2",
    "P-31m", "P-31c", "P-3m1", "P-3c1", "R-3m_RH1", "R-3m_RH2", "R-3c_RH1", "R-3c_RH2", "P6", "P61",
    "P65", "P62", "P64", "P63", "P-6", "P6/m", "P63/m", "P622", "P6122", "P6522", "P6222", "P6422",
    "P6322", "P6mm", "P6cc", "P63cm", "P63mc", "P-6m2", "P-6c2", "P-62m", "P-62c", "P6/mmm",
    "P6/mcc", "P63/mcm", "P63/mmc", "P23", "F23", "I23", "P213", "I213", "Pm-3", "Pn-3_OC1",
    "Pn-3_OC2", "Fm-3", "Fd-3_OC1", "Fd-3_OC2", "Im-3", "Pa-3", "Ia-3", "P432", "P4232", "F432",
    "F4132", "I432", "P4332", "P4132", "I4132", "P-43m", "F-43m", "I-43m", "P-43n", "F-43c", "I-43d",
    "Pm-3m", "Pn-3n_OC1", "Pn-3n_OC2", "Pm-3n", "Pn-3m_OC1", "Pn-3m_OC2", "Fm-3m", "Fm-3c",
    "Fd-3m_OC1", "Fd-3m_OC2", "Fd-3c_OC1", "Fd-3c_OC2", "Im-3m", "Ia-3d",
]

# Former symbols: rows of their group under the current symbol (IIc names the group by the key's own symbol).
OLD_KEYS = {"Abm2": "Aem2", "Aba2": "Aea2", "Cmca": "Cmce", "Cmma": "Cmme", "Ccca_OC1": "Ccce_OC1",
            "Ccca_OC2": "Ccce_OC2"}

TYPES = ("I", "IIa", "IIb", "IIc")

# The telling rows, verbatim.
KNOWN_ROWS = {
    ("P1", "I"): "",
    ("P1", "IIc"): "P1 1 (2a,b,c|0,0,0); P1 1 (a,2b,c|0,0,0); P1 1 (a,b,2c|0,0,0); P1 1 (a,b+c,-b+c|0,0,0); "
                   "P1 1 (a-c,b,a+c|0,0,0); P1 1 (a+b,-a+b,c|0,0,0); P1 1 (b+c,a+c,a+b|0,0,0)",
    ("P-1", "I"): "P1 1 1",
    ("P2/m", "I"): "P1m1 6 1 4; P121 3 1 2; P-1 2 1 3",
    ("P2/m", "IIa"): "",
    ("P2/m", "IIb"): "P121/m1 11 (a,2b,c|0,0,0); P12/c1 13 (a,b,2c|0,0,0); P12/a1 13 (2a,b,c|0,0,0); "
                     "B12/e1 13 (2a,b,2c|0,0,0)(1/2a-1/2c,b,c|0,0,0); C12/m1 12 (2a,2b,c|0,0,0); "
                     "A12/m1 12 (a,2b,2c|0,0,0); F12/m1 12 (2a,2b,2c|0,0,0)(a,b,-1/2a+1/2c|0,0,0)",
    ("P2/m", "IIc"): "P12/m1 10 (a,2b,c|0,0,0); P12/m1 10 (a,b,2c|0,0,0); P12/m1 10 (2a,b,c|0,0,0); "
                     "P12/m1 10 (a+c,b,-a+c|0,0,0)",
    ("C2/m", "I"): "C1m1 8 1+ 4+; C121 5 1+ 2+; C-1 2 1+ 3+ (1/2a-1/2b,1/2a+1/2b,c|0,0,0)",
    ("Pnma", "I"): "Pn21a 33 1 3 6 8 (a,-c,b|0,0,0); Pnm21 31 1 2 7 8 (-b,a,c|1/4,1/4,0); "
                   "P21ma 26 1 4 6 7 (b,c,a|0,1/4,1/4); P212121 19 1 2 3 4 (a,b,c|0,0,1/4); "
                   "P1121/a 14 1 2 5 6; P21/n11 14 1 4 5 8 (-b,a,b+c|0,0,0); P121/m1 11 1 3 5 7",
    ("P4/n_OC1", "I"): "P-4 81 1 2 7 8; P4 75 1 2 3 4 (a,b,c|1/2,0,0); P2/n 13 1 2 5 6 (a,c,-a-b|1/4,1/4,0)",
    ("P4/n_OC2", "I"): "P-4 81 1 2 7 8 (a,b,c|1/4,3/4,0); P4 75 1 2 3 4 (a,b,c|1/4,1/4,0); "
                       "P2/n 13 1 2 5 6 (a,c,-a-b|0,1/2,0)",
    ("P4/n_OC2", "IIb"): "P42/n 86 (a,b,2c|0,0,0)(a,b,c|0,1/2,0)",
    ("I4/m", "I"): "I-4 82 1+ 2+ 7+ 8+; I4 79 1+ 2+ 3+ 4+; I2/m 12 1+ 2+ 5+ 6+ (-a-b,c,b|0,0,0)",
    ("I4/m", "IIa"): "P42/n 86 (a,b,c|1/4,1/4,1/4); P4/n 85 (a,b,c|1/4,1/4,1/4); P42/m 84 (a,b,c|0,1/2,0); "
                     "P4/m 83",
    ("P4/mmm", "IIc"): "P4/mmm 123 (a,b,2c|0,0,0); C4/mmm 123 (2a,2b,c|0,0,0)(1/2a-1/2b,1/2a+1/2b,c|0,0,0)",
    ("R3_RH1", "I"): "R1 1 1",
    ("R3_RH1", "IIb"): "P32 145 (a-b,b-c,a+b+c|0,0,0)(a,b,c|-1/3,2/3,0); "
                       "P31 144 (a-b,b-c,a+b+c|0,0,0)(a,b,c|1/3,1/3,0); P3 143 (a-b,b-c,a+b+c|0,0,0)",
    ("R3_RH2", "I"): "R1 1 1+ (a,b,-1/3a-2/3b+1/3c|0,0,0)",
    ("R3_RH2", "IIa"): "P32 145 (a,b,c|0,1/3,0); P31 144 (a,b,c|1/3,1/3,0); P3 143",
    ("P6222", "I"): "P6211 171 1 2 3 4 5 6; P3221 154 1 2 3 7 8 9 (a,b,c|0,0,1/3); "
                    "P3212 153 1 2 3 10 11 12 (a,b,c|0,0,1/6); P222 21 1 4 7 10 (-a+b,-a-b,c|0,0,1/3); "
                    "P222 21 1 4 8 11 (-a-2b,a,c|0,0,0); P222 21 1 4 9 12 (2a+b,b,c|0,0,2/3)",
    ("P6222", "IIc"): "P6422 181 (a,b,2c|0,0,0); H6222 180 (3a,3b,c|0,0,0)(1/3a-1/3b,1/3a+2/3b,c|0,0,1/3); "
                      "P6222 180 (a,b,7c|0,0,0)",
    ("Fm-3m", "IIa"): "Pn-3m 224; Pn-3m 224 (a,b,c|1/2,0,1/2); Pn-3m 224 (a,b,c|0,1/2,1/2); "
                      "Pn-3m 224 (a,b,c|1/2,1/2,0); Pm-3m 221; Pm-3m 221 (a,b,c|1/2,1/2,0); "
                      "Pm-3m 221 (a,b,c|0,1/2,1/2); Pm-3m 221 (a,b,c|1/2,0,1/2)",
    ("Fm-3m", "IIc"): "Fm-3m 225 (3a,3b,3c|0,0,0)",
}

ENANTIOMORPHS = {76: 78, 91: 95, 92: 96, 144: 145, 151: 153, 152: 154, 169: 170, 171: 172, 178: 179,
                 180: 181, 212: 213}
ENANTIOMORPHS.update({v: k for k, v in list(ENANTIOMORPHS.items())})

# ----------------------------------------------------------------------------------------------------
# Exact 3x3 algebra on tuples of Fractions (rows).

I3 = ((1, 0, 0), (0, 1, 0), (0, 0, 1))
ZERO = (Fr(0), Fr(0), Fr(0))


def mmul(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3))


def mvec(a, v):
    return tuple(sum(a[i][k] * v[k] for k in range(3)) for i in range(3))


def vadd(a, b):
    return tuple(x + y for x, y in zip(a, b))


def vsub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def vscale(s, v):
    return tuple(s * x for x in v)


def msub(a, b):
    return tuple(tuple(a[i][j] - b[i][j] for j in range(3)) for i in range(3))


def det(a):
    return (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
            - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
            + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))


def minv(a):
    d = Fr(det(a))
    if d == 0:
        raise ValueError("singular matrix")
    cof = [[(a[(j + 1) % 3][(i + 1) % 3] * a[(j + 2) % 3][(i + 2) % 3]
             - a[(j + 1) % 3][(i + 2) % 3] * a[(j + 2) % 3][(i + 1) % 3]) for j in range(3)] for i in range(3)]
    return tuple(tuple(Fr(cof[i][j]) / d for j in range(3)) for i in range(3))


def frac(x):
    return x - (x.numerator // x.denominator)


def mod1(v):
    return tuple(frac(Fr(x)) for x in v)


def is_int(v):
    return all(Fr(x).denominator == 1 for x in v)


def is_int_mat(m):
    return all(Fr(x).denominator == 1 for row in m for x in row)


def to_int_mat(m):
    return tuple(tuple(int(x) for x in row) for row in m)


def columns(m):
    return [tuple(m[i][j] for i in range(3)) for j in range(3)]


def from_columns(cols):
    return tuple(tuple(cols[j][i] for j in range(3)) for i in range(3))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def primitive(v):
    """Integer vector along v with coprime entries (sign kept)."""
    den = 1
    for x in v:
        den = den * Fr(x).denominator // math.gcd(den, Fr(x).denominator)
    w = [int(Fr(x) * den) for x in v]
    g = 0
    for x in w:
        g = math.gcd(g, abs(x))
    return tuple(x // g for x in w)


def lcm_den(values):
    d = 1
    for x in values:
        q = Fr(x).denominator
        d = d * q // math.gcd(d, q)
    return d


def conj(T, op):
    """The operation op expressed in the setting T = (P, p): T^-1 op T."""
    P, p = T
    Pi = minv(P)
    R, t = op
    R2 = mmul(Pi, mmul(R, P))
    t2 = mvec(Pi, vsub(vadd(mvec(R, p), t), p))
    return R2, t2


def compose_T(A, B):
    """A then B as changes of basis: x_old = A(B(x_new))."""
    (P1, p1), (P2, p2) = A, B
    return mmul(P1, P2), vadd(mvec(P1, p2), p1)


def invert_T(T):
    P, p = T
    Pi = minv(P)
    return Pi, vscale(-1, mvec(Pi, p))


# ----------------------------------------------------------------------------------------------------
# Lattices as bases (columns), built with an integer Hermite reduction.

def hnf_rows(vectors):
    rows = [list(v) for v in vectors if any(v)]
    basis = []
    for col in range(3):
        while True:
            nz = [r for r in rows if r[col] != 0]
            if len(nz) <= 1:
                break
            nz.sort(key=lambda r: abs(r[col]))
            p = nz[0]
            for r in nz[1:]:
                q = r[col] // p[col]
                for j in range(3):
                    r[j] -= q * p[j]
            rows = [r for r in rows if any(r)]
        nz = [r for r in rows if r[col] != 0]
        if nz:
            piv = nz[0]
            rows = [r for r in rows if r is not piv]
            if piv[col] < 0:
                piv = [-x for x in piv]
            basis.append(tuple(piv))
    if len(basis) != 3:
        raise ValueError("lattice of lower rank")
    return basis


def lattice_basis(vectors):
    """Basis (matrix with the basis vectors as columns) of the lattice generated by rational vectors."""
    d = lcm_den([x for v in vectors for x in v])
    rows = hnf_rows([tuple(int(Fr(x) * d) for x in v) for v in vectors])
    return from_columns([tuple(Fr(x, d) for x in r) for r in rows])


def in_lattice(B, v):
    return is_int(mvec(minv(B), v))


# ----------------------------------------------------------------------------------------------------
# The program's groups.

def read_tables():
    text = open(TABLES_CPP).read()
    gens = dict(re.findall(r'\{"([^"]+)", "([^"]*)"\},', text))
    numbers = {int(n): s for n, s in re.findall(r'\{(\d+), "([^"]+)"\},', text)}
    assert len(gens) == 321 and len(numbers) == 230
    return gens, numbers


GENERATOR_TEXTS, NUMBER_SYMBOLS = read_tables()


def n_blocks(key):
    if key[0] in "ABCI":
        return 2
    if key[0] == "F":
        return 4
    if key[0] == "R" and key.endswith("2"):
        return 3
    return 1


class Group:
    """A key's group as the program generates it."""

    def __init__(self, key):
        self.key = key
        self.ops = [(R, tuple(Fr(x) for x in t)) for R, t in sgt.generate(key, GENERATOR_TEXTS[key])]
        nb = n_blocks(key)
        self.m = len(self.ops) // nb
        assert self.m * nb == len(self.ops)
        self.first = self.ops[:self.m]
        self.centrings = [self.ops[k * self.m][1] for k in range(nb)]
        for k in range(nb):
            assert self.ops[k * self.m][0] == I3
            for i in range(self.m):
                assert self.ops[k * self.m + i][0] == self.first[i][0]
                assert mod1(vadd(self.first[i][1], self.centrings[k])) == mod1(self.ops[k * self.m + i][1])
        self.rots = [R for R, _ in self.first]
        assert len(set(self.rots)) == self.m
        self.rot_index = {R: i for i, R in enumerate(self.rots)}
        self.trans_of = {R: t for R, t in self.first}
        items = [s.strip() for s in GENERATOR_TEXTS[key].split(";") if s.strip()]
        gens = [sgt.parse_triplet(s) for s in items]
        ncent = {2: 1, 4: 2, 3: 1, 1: 0}[nb]
        self.generators = [] if key == "P1" else gens[ncent:]
        self.lattice = lattice_basis([(1, 0, 0), (0, 1, 0), (0, 0, 1)] + list(self.centrings))
        self.number = sgt.number_of(sgtbx.space_group_info(sgt.cctbx_symbol(key)))


_GROUPS = {}


def group(key):
    if key not in _GROUPS:
        _GROUPS[key] = Group(key)
    return _GROUPS[key]


def cctbx_group(reps, centrings):
    """cctbx group from one operation per rotation (integer rotations) and the centring vectors."""
    g = sgtbx.space_group("P 1", t_den=144)
    for c in centrings:
        if any(c):
            cc = mod1(c)
            if any((x * 144).denominator != 1 for x in cc):
                raise ValueError("translation not on the 1/144 grid")
            g.expand_ltr(sgtbx.tr_vec(tuple(int(x * 144) for x in cc), 144))
    for R, t in reps:
        tt = mod1(t)
        if not is_int_mat(R) or any((x * 144).denominator != 1 for x in tt):
            raise ValueError("operation not on the 1/144 grid")
        g.expand_smx(sgtbx.rt_mx(sgtbx.rot_mx(tuple(int(x) for row in R for x in row), 1),
                                 sgtbx.tr_vec(tuple(int(x * 144) for x in tt), 144)))
    return g


def cb_to_reference(g):
    """The change of basis of cctbx from the group's setting to its reference setting, as (P, p) with
    x_group = P x_ref + p."""
    info = sgtbx.space_group_info(group=g)
    cb = info.change_of_basis_op_to_reference_setting()
    ci = cb.c_inv()
    rn, rd = ci.r().num(), ci.r().den()
    tn, td = ci.t().num(), ci.t().den()
    P = tuple(tuple(Fr(rn[3 * i + j], rd) for j in range(3)) for i in range(3))
    p = tuple(Fr(tn[i], td) for i in range(3))
    return info.type().number(), (P, p)


# ----------------------------------------------------------------------------------------------------
# Key of a subgroup, as the structure editor forms it.

HAS_ORIGIN_CHOICE = {"Pnnn", "Pban", "Pmmn", "Ccca", "Ccce", "Fddd", "P4/n", "P42/n", "I41/a", "P4/nbm",
                     "P4/nnc", "P4/nmm", "P4/ncc", "P42/nbc", "P42/nnm", "P42/nmc", "P42/ncm", "I41/amd",
                     "I41/acd", "Pn-3", "Fd-3", "Pn-3n", "Pn-3m", "Fd-3m", "Fd-3c"}
HAS_AXES_CHOICE = {"R3", "R-3", "R32", "R3m", "R3c", "R-3m", "R-3c"}


def safe_symbol(symbol, number):
    """A written symbol that is the key of another group would be taken for that group (the structure
    editor keeps a row symbol of number 15 or below when it is a key): the standard symbol instead."""
    if number <= 15 and symbol in GENERATOR_TEXTS and group(symbol).number != number:
        return NUMBER_SYMBOLS[number]
    return symbol


def subgroup_key(parent_key, kind, symbol, number):
    if number <= 15 and symbol in GENERATOR_TEXTS:
        return symbol
    n = NUMBER_SYMBOLS[number]
    if n in HAS_AXES_CHOICE:
        if "RH1" in parent_key:
            return n + "_RH1"
        if "RH2" in parent_key:
            return n + "_RH2"
        return n + ("_RH2" if kind == "IIb" else "_RH1")
    if n in HAS_ORIGIN_CHOICE:
        return n + ("_OC1" if "OC1" in parent_key else "_OC2")
    return n


# ----------------------------------------------------------------------------------------------------
# Description of a subgroup in a cell: one translation per rotation, and the centring vectors.

class Desc:
    def __init__(self, reps, centrings):
        self.trans = {R: mod1(t) for R, t in reps}
        self.centrings = sorted({mod1(c) for c in centrings})
        self.lattice = lattice_basis([(1, 0, 0), (0, 1, 0), (0, 0, 1)] + list(self.centrings))

    def contains(self, R, t):
        if R not in self.trans:
            return False
        d = mod1(vsub(t, self.trans[R]))
        return d in self.centrings

    def all_ops(self):
        return [(R, mod1(vadd(t, c))) for R, t in self.trans.items() for c in self.centrings]


def desc_of_group(G):
    return Desc(G.first, G.centrings)


def desc_in_setting(desc, T):
    """The same group in the setting T (P columns = new basis, p = new origin), new cell's lattice."""
    P, p = T
    Pi = minv(P)
    reps = [conj(T, (R, t)) for R, t in desc.trans.items()]
    cents = [mvec(Pi, c) for c in desc.centrings]
    # lattice vectors of the old description that are not integral in the new cell
    old_lat = columns(desc.lattice)
    cents += [mvec(Pi, v) for v in old_lat]
    # closure of the translation set mod 1
    ts = {mod1(c) for c in cents} | {ZERO}
    changed = True
    while changed:
        changed = False
        for a in list(ts):
            for b in list(ts):
                s = mod1(vadd(a, b))
                if s not in ts:
                    ts.add(s)
                    changed = True
    return Desc(reps, ts)


def same_group(d1, d2):
    if set(d1.trans) != set(d2.trans) or d1.centrings != d2.centrings:
        return False
    return all(d2.contains(R, t) for R, t in d1.trans.items())


def subset_group(small, big):
    return all(big.contains(R, t) for R, t in small.all_ops())


# ----------------------------------------------------------------------------------------------------
# Transformation texts.

def coef_text(c, first):
    c = Fr(c)
    sign = "-" if c < 0 else ("" if first else "+")
    a = abs(c)
    return sign + ("" if a == 1 else str(a))


def basis_text(P):
    parts = []
    for col in columns(P):
        s = ""
        for x, letter in zip(col, "abc"):
            if x != 0:
                s += coef_text(x, s == "") + letter
        parts.append(s)
    return ",".join(parts)


def origin_text(p):
    return ",".join(str(Fr(x)) for x in p)


def T_text(T):
    return "(%s|%s)" % (basis_text(T[0]), origin_text(T[1]))


def parse_T(text):
    m = re.fullmatch(r"\(([^|]*)\|([^)]*)\)", text)
    cols = []
    for vec in m.group(1).split(","):
        col = [Fr(0)] * 3
        for sign, num, letter in re.findall(r"([+-]?)(\d+(?:/\d+)?)?([abc])", vec):
            v = Fr(num) if num else Fr(1)
            col["abc".index(letter)] += -v if sign == "-" else v
        cols.append(tuple(col))
    origin = tuple(Fr(x) for x in m.group(2).split(","))
    return from_columns(cols), origin


def parse_Ts(text):
    return [parse_T(t) for t in re.findall(r"\([^)]*\)", text)]


IDENT_T = (I3, ZERO)


def is_identity_T(T):
    return T[0] == I3 and all(x == 0 for x in T[1])


# ----------------------------------------------------------------------------------------------------
# Symbols written over the symmetry directions of a cell.

CENTRING_LETTERS = {
    (): "P",
    ((0, Fr(1, 2), Fr(1, 2)),): "A",
    ((Fr(1, 2), 0, Fr(1, 2)),): "B",
    ((Fr(1, 2), Fr(1, 2), 0),): "C",
    ((Fr(1, 2), Fr(1, 2), Fr(1, 2)),): "I",
    ((0, Fr(1, 2), Fr(1, 2)), (Fr(1, 2), 0, Fr(1, 2)), (Fr(1, 2), Fr(1, 2), 0)): "F",
    ((Fr(1, 3), Fr(2, 3), Fr(2, 3)), (Fr(2, 3), Fr(1, 3), Fr(1, 3))): "R",
    ((Fr(1, 3), Fr(2, 3), 0), (Fr(2, 3), Fr(1, 3), 0)): "H",
}


def centring_letter(centrings):
    key = tuple(sorted(tuple(Fr(x) for x in c) for c in centrings if any(c)))
    key = tuple(sorted(key))
    for k, v in CENTRING_LETTERS.items():
        if tuple(sorted(tuple(Fr(x) for x in c) for c in k)) == key:
            return v
    return None


def rot_order(R):
    d, tr = det(R), R[0][0] + R[1][1] + R[2][2]
    if d == 1:
        return {3: 1, -1: 2, 0: 3, 1: 4, 2: 6}[tr]
    return {-3: -1, 1: -2, 0: -3, -1: -4, -2: -6}[tr]


def kernel_direction(A):
    rows = [tuple(Fr(x) for x in r) for r in A]
    for i in range(3):
        for j in range(i + 1, 3):
            c = cross(rows[i], rows[j])
            if any(c):
                return primitive(c)
    raise ValueError("no unique kernel direction")


def same_line(u, v):
    return u == v or u == tuple(-x for x in v)


def shortest_fraction(u, centrings):
    """Largest m such that u/m is a lattice vector (u primitive integer)."""
    best = 1
    for m in (2, 3, 4, 6):
        v = mod1(tuple(Fr(x, m) for x in u))
        if v in centrings or not any(v):
            best = max(best, m)
    return best


def element_symbols(R, t, centrings, in_plane_letters):
    """(direction, kind, value) of one operation: ('rot', (n, j)), ('roto', n), ('plane', letter)."""
    n = rot_order(R)
    if n in (1, -1):
        return None
    if n > 0:
        u = kernel_direction(msub(R, I3))
        if n >= 3:
            # sense of rotation from any vector off the axis
            x = next(e for e in [(1, 0, 0), (0, 1, 0), (0, 0, 1)] if any(cross(u, e)))
            if det(from_columns([u, x, mvec(R, x)])) < 0:
                u = tuple(-c for c in u)
        # intrinsic translation (1/n) sum R^k t
        acc, Rk = ZERO, I3
        for _ in range(n):
            acc = vadd(acc, mvec(Rk, t))
            Rk = mmul(R, Rk)
        tint = vscale(Fr(1, n), acc)
        lam = next(Fr(tint[i]) / u[i] for i in range(3) if u[i] != 0)
        assert vscale(lam, u) == tint
        m = shortest_fraction(u, centrings)
        j = lam * m * n
        assert j.denominator == 1, (R, t, j)
        return primitive(u), "rot", (n, int(j) % n)
    if n == -2:
        u = kernel_direction(tuple(tuple(R[i][j] + I3[i][j] for j in range(3)) for i in range(3)))
        return primitive(u), "plane", in_plane_letters
    u = kernel_direction(tuple(tuple(R[i][j] + I3[i][j] for j in range(3)) for i in range(3)))
    return primitive(u), "roto", -n


def glide_letter(g, normal, rh_axes):
    g = mod1(g)
    if not any(g):
        return "m"
    nz = [i for i in range(3) if g[i] != 0]
    if all(g[i] == Fr(1, 2) for i in nz):
        if len(nz) == 1:
            return "abc"[nz[0]]
        if len(nz) == 3:
            # along the three-fold axis of rhombohedral axes: the c glide of the hexagonal axes
            return "c" if rh_axes else "n"
        # a diagonal glide on a plane normal to a cell axis; on a diagonal plane it is a g glide
        return "n" if sum(1 for x in normal if x != 0) == 1 else "g"
    if any(g[i].denominator == 4 for i in nz):
        return "d"
    return "g"


def plane_letters(R, t, centrings, rh_axes):
    """Letters of the glide planes of (R, t + c) over the centrings; 'e' where one plane carries two
    glides along different axes."""
    A = msub(I3, R)
    image = [mvec(A, e) for e in [(1, 0, 0), (0, 1, 0), (0, 0, 1)]]
    u = next(primitive(v) for v in image if any(v))
    ks = [next(Fr(v[i]) / u[i] for i in range(3) if u[i] != 0) for v in image if any(v)]
    q = ks[0]
    for k in ks[1:]:
        q = Fr(math.gcd(q.numerator * k.denominator, k.numerator * q.denominator), q.denominator * k.denominator)
    by_location = {}
    for c in centrings:
        w = vadd(t, c)
        g = vscale(Fr(1, 2), vadd(w, mvec(R, w)))
        r = vscale(Fr(1, 2), mvec(A, w))
        mu = next(Fr(r[i]) / u[i] for i in range(3) if u[i] != 0) / q if any(r) else Fr(0)
        by_location.setdefault(frac(mu), set()).add(glide_letter(g, u, rh_axes))
    letters = set()
    for ls in by_location.values():
        letters |= ls
        if len(ls & set("abc")) >= 2:
            letters.add("e")
    return letters


PLANE_PRIORITY = "meabcndg"
PLANE_LEVEL = {"m": 5, "e": 4, "a": 3, "b": 3, "c": 3, "n": 2, "d": 1, "g": 0}


def best_plane(letters, prefer_c=False):
    if prefer_c and "c" in letters and not letters & set("me"):
        return "c"
    for l in PLANE_PRIORITY:
        if l in letters:
            return l
    return None


def direction_symbol(elements, prefer_screw=False, prefer_c=False):
    """Symbol of one symmetry direction from the (kind, value) of its elements, with its rank."""
    rots = [v for k, v in elements if k == "rot"]
    rotos = {v for k, v in elements if k == "roto"}
    letters = set()
    for k, v in elements:
        if k == "plane":
            letters |= v
    plane = best_plane(letters, prefer_c)
    level = PLANE_LEVEL[plane] if plane else -1
    axis = None
    if rots:
        n = max(r[0] for r in rots)
        js = [r[1] for r in rots if r[0] == n]
        j = min(js)
        if prefer_screw and n == 2 and 1 in js:
            j = 1
        axis = (n, j)
    pure = 1 if axis and axis[1] == 0 else 0
    if axis and plane:
        if axis[0] == 3:
            return "-6", (6, level, 1)
        return "%d%s/%s" % (axis[0], axis[1] or "", plane), (axis[0] + 0.5, level, pure)
    if 4 in rotos:
        return "-4", (4.2, -1, 1)
    if 3 in rotos:
        return "-3", (3.5, -1, 1)
    if 6 in rotos:
        return "-6", (6, -1, 1)
    if axis:
        return "%d%s" % (axis[0], axis[1] or ""), (axis[0], -1, pure)
    if plane:
        return plane, (1, level, 1)
    return "1", (0, -1, 0)


def coarse_rank(sym, prefer_c):
    text, (axis, level, pure) = sym
    plane = text.split("/")[-1] if level >= 0 else ""
    return axis, level == 5, prefer_c and plane == "c", pure


def writing_positions(system, pg, letter, rh_axes):
    if system in ("Monoclinic", "Orthorhombic"):
        return [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
    if system == "Tetragonal":
        return [(0, 0, 1)] if pg in ("4", "-4", "4/m") else [(0, 0, 1), (1, 0, 0), (1, -1, 0)]
    if system == "Trigonal":
        if rh_axes:
            base = [(1, 1, 1), (1, -1, 0)]
        elif letter == "R":
            base = [(0, 0, 1), (1, 0, 0)]
        else:
            base = [(0, 0, 1), (1, 0, 0), (1, -1, 0)]
        return base[:1] if pg in ("3", "-3") else base
    if system == "Hexagonal":
        return [(0, 0, 1)] if pg in ("6", "-6", "6/m") else [(0, 0, 1), (1, 0, 0), (1, -1, 0)]
    if system == "Cubic":
        return [(0, 0, 1), (1, 1, 1)] if pg in ("23", "m-3") else [(0, 0, 1), (1, 1, 1), (1, -1, 0)]
    raise ValueError(system)


def write_symbol(desc, class_rots, system, pg, full, number=None, prefer_screw=False):
    """Hermann-Mauguin symbol of the group desc in its cell; class_rots (the parent's rotations in the
    same cell) make up the classes of equivalent directions, system and pg are the parent's."""
    letter = centring_letter(desc.centrings)
    if letter is None:
        raise ValueError("unknown centring %s" % (desc.centrings,))
    rh_axes = False
    if system == "Trigonal":
        threes = [kernel_direction(msub(R, I3)) for R in class_rots if rot_order(R) == 3]
        rh_axes = any(same_line(u, (1, 1, 1)) for u in threes)
        if rh_axes and letter == "P":
            letter = "R"
    sub_rots = list(desc.trans)
    if all(abs(rot_order(R)) == 1 for R in sub_rots):
        return letter + ("-1" if any(rot_order(R) == -1 for R in sub_rots) else "1")
    positions = writing_positions(system, pg, letter, rh_axes)
    elements = {}
    for R, t in desc.trans.items():
        if rot_order(R) == -2:
            letters = plane_letters(R, t, desc.centrings, rh_axes)
        else:
            letters = None
        for c in desc.centrings:
            e = element_symbols(R, vadd(t, c), desc.centrings, letters)
            if e:
                u, kind, value = e
                u = u if u > tuple(-x for x in u) else tuple(-x for x in u)
                elements.setdefault(u, []).append((kind, value))
    prefer_c = system in ("Tetragonal", "Hexagonal")
    parts = []
    for k, u0 in enumerate(positions):
        rep = u0 if u0 > tuple(-x for x in u0) else tuple(-x for x in u0)
        orbit = set()
        for R in class_rots:
            v = primitive(mvec(R, u0))
            orbit.add(v if v > tuple(-x for x in v) else tuple(-x for x in v))
        best = ("1", (-1, -1, 0))
        for u in [rep] + sorted(orbit - {rep}):
            if u in elements:
                s = direction_symbol(elements[u], prefer_screw, prefer_c)
                # across equivalent directions a mirror or a pure rotation outranks, glides do not
                if best[1][0] < 0 or coarse_rank(s, prefer_c) > coarse_rank(best, prefer_c):
                    best = s
        sym = best[0]
        if not full and "/" in sym and not (system == "Monoclinic" or
                                            (k == 0 and system in ("Tetragonal", "Hexagonal"))):
            sym = sym.split("/")[1]
        parts.append(sym)
    text = letter + "".join(parts)
    if number is not None and not prefer_screw:
        # I222 and I212121, I23 and I213 differ only by the choice between coexisting 2 and 21 axes
        other = [n for n, s in NUMBER_SYMBOLS.items() if s == text and n != number]
        if other:
            return write_symbol(desc, class_rots, system, pg, full, number, True)
    return text


def settled_symbol(symbol, desc, T, class_rots, system, pg, full, number):
    """The symbol written with the origin moved to the subgroup's own origin, so that conjugates by a
    translation get one spelling where parallel planes carry different glides. Monoclinic and triclinic
    symbols (numbers up to 15) name their key and stay as they are."""
    if number <= 15 or not any(T[1]):
        return symbol
    shifted = desc_in_setting(desc, (I3, T[1]))
    return write_symbol(shifted, class_rots, system, pg, full, number)


def system_of(G):
    g = sgtbx.space_group_info(sgt.cctbx_symbol(G.key)).group()
    return str(g.crystal_system()), str(g.point_group_type())


# ----------------------------------------------------------------------------------------------------
# The simplest transformation to a key's setting.

GRID_D = 24
GRID = np.array(list(product(range(GRID_D), repeat=3)), dtype=np.int64)


def _unimodular_candidates():
    out = []
    for entries in product((-1, 0, 1), repeat=9):
        if sum(1 for e in entries if e) > 5:
            continue
        M = (entries[0:3], entries[3:6], entries[6:9])
        if det(M) == 1:
            out.append(M)
    out.sort(key=lambda M: (sum(1 for r in M for e in r if e), sum(1 for r in M for e in r if e < 0), M))
    return out


UNIMODULAR = _unimodular_candidates()
_UNI = np.array(UNIMODULAR, dtype=np.int64)
_UNI_INV = np.array([to_int_mat(minv(M)) for M in UNIMODULAR], dtype=np.int64)
_NORMALISERS = {}


def _codes(mats, base=16, offset=8):
    flat = mats.reshape(len(mats), -1) + offset
    return flat @ (base ** np.arange(flat.shape[1], dtype=np.int64))


def normaliser_matrices(key):
    """Integral matrices (entries -1, 0, 1) that map the point group and the lattice of key's group onto
    themselves."""
    if key in _NORMALISERS:
        return _NORMALISERS[key]
    G = group(key)
    rot_codes = _codes(np.array(G.rots, dtype=np.int64))
    mask = np.ones(len(_UNI), dtype=bool)
    for R, _ in G.generators:
        X = _UNI @ np.array(R, dtype=np.int64) @ _UNI_INV
        mask &= np.isin(_codes(X), rot_codes)
    cents = [mod1(c) for c in G.centrings]
    d = lcm_den([x for c in cents for x in c])
    cent_codes = _codes(np.array([[int(x * d) for x in c] for c in cents], dtype=np.int64), 64, 0)
    for c in cents:
        img = (_UNI @ np.array([int(x * d) for x in c], dtype=np.int64)) % d
        mask &= np.isin(_codes(img.reshape(len(_UNI), 3, 1), 64, 0), cent_codes)
    out = [UNIMODULAR[i] for i in np.nonzero(mask)[0][:400]]
    _NORMALISERS[key] = out
    return out


def solve_origin(P, descH, gensN):
    """Smallest origin p (on the 1/24 grid) for which (P, p) carries every generator of N into H."""
    Pi = minv(P)
    mask = np.ones(len(GRID), dtype=bool)
    cent_den = lcm_den([x for c in descH.centrings for x in c])
    for W, w in gensN:
        WH = mmul(P, mmul(W, Pi))
        if not is_int_mat(WH):
            return None
        WH = to_int_mat(WH)
        if WH not in descH.trans:
            return None
        d = vsub(descH.trans[WH], mvec(P, w))
        E = GRID_D * lcm_den(list(d) + [Fr(1, cent_den)])
        A = np.array([[I3[i][j] - WH[i][j] for j in range(3)] for i in range(3)], dtype=np.int64)
        val = (GRID @ A.T) * (E // GRID_D) - np.array([int(x * E) for x in d], dtype=np.int64)
        val %= E
        codes = (val[:, 0] * E + val[:, 1]) * E + val[:, 2]
        cc = [((int(c[0] * E) % E) * E + int(c[1] * E) % E) * E + int(c[2] * E) % E for c in descH.centrings]
        mask &= np.isin(codes, np.array(cc, dtype=np.int64))
        if not mask.any():
            return None
    pts = GRID[np.nonzero(mask)[0]]
    zero = (pts == 0).astype(np.int64)
    order = np.lexsort((pts[:, 2], pts[:, 1], pts[:, 0], zero[:, 2], zero[:, 1], zero[:, 0], pts.sum(1),
                        (pts != 0).sum(1)))
    return tuple(Fr(int(x), GRID_D) for x in pts[order[0]])


def short_bases(B):
    """Bases of the lattice B (columns) made of short vectors (coefficients in [-1, 1]), simplest first."""
    vol = det(B)
    vecs = set()
    Bi = minv(B)
    for z in product((-1, 0, 1), repeat=3):
        for b in product(range(-2, 3), repeat=3):
            v = vadd(z, mvec(B, b))
            if any(v) and all(-1 <= x <= 1 for x in v) and is_int(mvec(Bi, v)):
                vecs.add(v)

    def vcost(v):
        return (sum(1 for x in v if x != 0), sum(1 for x in v if x < 0), sum(abs(x) for x in v))
    vecs = sorted(vecs, key=lambda v: (vcost(v), tuple(-x for x in v)))[:40]
    costs = [vcost(v) for v in vecs]
    d = lcm_den([x for v in vecs for x in v])
    ivecs = [tuple(int(x * d) for x in v) for v in vecs]
    ivol = vol * d ** 3
    out = []
    for i, ia in enumerate(ivecs):
        for j, ib in enumerate(ivecs):
            cab = cross(ia, ib)
            for k, ic in enumerate(ivecs):
                if cab[0] * ic[0] + cab[1] * ic[1] + cab[2] * ic[2] == ivol:
                    out.append((tuple(costs[i][q] + costs[j][q] + costs[k][q] for q in range(3)), i, j, k))
    out.sort(key=lambda o: (o[0][0], (vecs[o[1]][0] == 0) + (vecs[o[2]][1] == 0) + (vecs[o[3]][2] == 0), o))
    return [[vecs[i], vecs[j], vecs[k]] for _, i, j, k in out[:60]]


def T_cost(T):
    P, p = T
    entries = [x for row in P for x in row]
    return (sum(1 for x in entries if x != 0), sum(1 for i in range(3) if P[i][i] == 0),
            sum(1 for x in entries if x < 0), sum(abs(x) for x in entries),
            sum(1 for x in p if x != 0), tuple(x == 0 for x in p), sum(p), tuple(p), basis_text(P))


def transformation_to(descH, key):
    """(P, p) with (P, p)^-1 H (P, p) = the group of key as the program generates it."""
    GN = group(key)
    descN = desc_of_group(GN)
    _, TH = cb_to_reference(cctbx_group(list(descH.trans.items()), descH.centrings))
    _, TN = cb_to_reference(cctbx_group(GN.first, GN.centrings))
    T0 = compose_T(TH, invert_T(TN))
    T0 = (T0[0], mod1(T0[1]))
    if not same_group(desc_in_setting(descH, T0), descN):
        raise RuntimeError("cctbx change of basis does not carry the subgroup onto " + key)
    best = T0
    gens = [(R, tuple(Fr(x) for x in t)) for R, t in GN.generators]
    if all(abs(rot_order(R)) == 1 for R in GN.rots):
        # triclinic: any basis of the subgroup's lattice will do
        candidates = [from_columns(b) for b in short_bases(descH.lattice)]
    else:
        candidates = [mmul(T0[0], M) for M in normaliser_matrices(key)]
    for P in candidates:
        p = solve_origin(P, descH, gens)
        if p is not None and T_cost((P, p)) < T_cost(best):
            if same_group(desc_in_setting(descH, (P, p)), descN):
                best = (P, p)
    return best


# ----------------------------------------------------------------------------------------------------
# Type I.

def point_subgroups(G):
    n = G.m
    mul = [[G.rot_index[mmul(a, b)] for b in G.rots] for a in G.rots]

    def close(s):
        s = set(s) | {0}
        frontier = list(s)
        while frontier:
            new = []
            for a in frontier:
                for b in list(s):
                    for c in (mul[a][b], mul[b][a]):
                        if c not in s:
                            s.add(c)
                            new.append(c)
            frontier = new
        return frozenset(s)

    subs = {close([])}
    frontier = list(subs)
    while frontier:
        new = []
        for h in frontier:
            for g in range(n):
                if g not in h:
                    k = close(h | {g})
                    if k not in subs:
                        subs.add(k)
                        new.append(k)
        frontier = new
    return subs


def maximal_point_subgroups(G):
    full = frozenset(range(G.m))
    subs = [h for h in point_subgroups(G) if h != full]
    return [h for h in subs if not any(h < k for k in subs)]


class Entry:
    def __init__(self, symbol, number, tokens, Ts, index, sort_key):
        self.symbol, self.number, self.tokens, self.Ts = symbol, number, tokens, Ts
        self.index, self.sort_key = index, sort_key

    def text(self):
        parts = [self.symbol, str(self.number)] + list(self.tokens)
        ts = "".join(T_text(T) for T in self.Ts)
        if ts and not (len(self.Ts) == 1 and is_identity_T(self.Ts[0])):
            parts.append(ts)
        return " ".join(parts)


def type_I(G):
    system, pg = system_of(G)
    centred = n_blocks(G.key) > 1
    entries = []
    for h in maximal_point_subgroups(G):
        reps = [G.first[i] for i in sorted(h)]
        desc = Desc(reps, G.centrings)
        number, _ = cb_to_reference(cctbx_group(reps, G.centrings))
        symbol = safe_symbol(write_symbol(desc, G.rots, system, pg, True, number), number)
        key = subgroup_key(G.key, "I", symbol, number)
        T = transformation_to(desc, key)
        symbol = settled_symbol(symbol, desc, T, G.rots, system, pg, True, number)
        tokens = ["%d%s" % (i + 1, "+" if centred else "") for i in sorted(h)]
        index = G.m // len(h)
        entries.append(Entry(symbol, number, tokens, [T], index, (index, -number, sorted(h))))
    entries.sort(key=lambda e: e.sort_key)
    return entries


# ----------------------------------------------------------------------------------------------------
# Types IIa, IIb, IIc: maximal invariant sublattices and the subgroups on them.

def primitive_rotations(G):
    BL, BLi = G.lattice, minv(G.lattice)
    return [to_int_mat(mmul(BLi, mmul(R, BL))) for R in G.rots]


def _normalized_vectors(p):
    out = []
    for v in product(range(p), repeat=3):
        nz = [x for x in v if x]
        if nz and nz[0] == 1:
            out.append(v)
    return out


def _proportional(x, v, p):
    x = tuple(a % p for a in x)
    for lam in range(1, p):
        if all((lam * b - a) % p == 0 for a, b in zip(x, v)):
            return True
    return False


def maximal_sublattices(G, p):
    """Maximal G-invariant sublattices L' with pL in L' (bases in the parent's coordinates)."""
    Rp = primitive_rotations(G)
    vecs = _normalized_vectors(p)
    planes = [h for h in vecs if all(_proportional(tuple(sum(h[i] * R[i][j] for i in range(3)) for j in range(3)), h, p)
                                     for R in Rp)]
    lines = [v for v in vecs if all(_proportional(mvec(R, v), v, p) for R in Rp)]
    out = []
    pe = [(p, 0, 0), (0, p, 0), (0, 0, p)]
    for h in planes:
        k = next(i for i in range(3) if h[i])
        gens = list(pe)
        for j in range(3):
            if j != k:
                v = [0, 0, 0]
                v[j] = 1
                v[k] = (-h[j]) % p
                gens.append(tuple(v))
        out.append(("plane", h, p))
        out[-1] = out[-1] + (gens,)
    for v in lines:
        if not any(sum(a * b for a, b in zip(h, v)) % p == 0 for h in planes):
            out.append(("line", v, p, pe + [v]))
    if not planes and not lines:
        out.append(("zero", None, p, pe))
    result = []
    for kind, vec, p_, gens in out:
        basis = from_columns(hnf_rows(gens))
        result.append((kind, vec, p_, mmul(G.lattice, basis)))
    return result


def sub_op(Bs, Bsi, op):
    R, t = op
    return to_int_mat(mmul(Bsi, mmul(R, Bs))), mod1(mvec(Bsi, t))


def op_mul(a, b):
    return mmul(a[0], b[0]), mod1(vadd(mvec(a[0], b[1]), a[1]))


def closure(gens, limit):
    elems = {(I3, ZERO)}
    frontier = [(I3, ZERO)]
    while frontier:
        new = []
        for x in frontier:
            for g in gens:
                y = op_mul(g, x)
                if y not in elems:
                    elems.add(y)
                    new.append(y)
                    if len(elems) > limit:
                        return None
        frontier = new
    return frozenset(elems)


def quotient_reps(G, Bs, p):
    """Representatives of L/L' (exponent p) in the coordinates of L'."""
    Bsi = minv(Bs)
    return sorted({mod1(mvec(Bsi, mvec(G.lattice, x))) for x in product(range(p), repeat=3)},
                  key=lambda v: (sum(1 for c in v if c), v))


def complements(G, Bs, p, conjugates_needed=True):
    """Every subgroup (modulo L', in L' coordinates) with lattice L' and the point group of G (without
    conjugates_needed, at least one of each conjugacy class); for p not dividing |G/L| one (all are
    conjugate)."""
    Bsi = minv(Bs)
    reps = quotient_reps(G, Bs, p)
    n = G.m
    if n % p:
        first = {R: sub_op(Bs, Bsi, op) for R, op in zip(G.rots, G.first)}
        subs = {R: op[0] for R, op in first.items()}
        trans = {subs[R]: op[1] for R, op in first.items()}
        rots = list(trans)
        minv_n = pow(n, -1, p)
        H = []
        for A in rots:
            acc = ZERO
            for C in rots:
                AC = mmul(A, C)
                f = vsub(vadd(mvec(A, trans[C]), trans[A]), trans[AC])
                acc = vadd(acc, f)
            u = mod1(vscale(-minv_n, acc))
            H.append((A, mod1(vadd(trans[A], u))))
        H = frozenset(H)
        if closure(list(H), n) != H:
            raise RuntimeError("averaged factor set does not close for %s" % G.key)
        return [H]
    gens = [sub_op(Bs, Bsi, g) for g in G.generators]
    targets = []
    for k in range(len(gens)):
        c = closure([(R, ZERO) for R, _ in gens[:k + 1]], n)
        targets.append(len(c))
    found = set()
    first_shifts = reps
    if gens and not conjugates_needed:
        # conjugation by t in L/L' adds (I - W1) t to the first generator: one shift per coset of that image
        W1 = gens[0][0]
        seen, first_shifts = set(), []
        for s in reps:
            if s not in seen:
                first_shifts.append(s)
                for t in reps:
                    seen.add(mod1(vadd(s, vsub(t, mvec(W1, t)))))

    def dfs(k, chosen):
        if k == len(gens):
            found.add(closure(chosen, n) if chosen else frozenset({(I3, ZERO)}))
            return
        R, t = gens[k]
        for s in (first_shifts if k == 0 else reps):
            g = (R, mod1(vadd(t, s)))
            c = closure(chosen + [g], targets[k])
            if c is not None and len(c) == targets[k]:
                dfs(k + 1, chosen + [g])

    dfs(0, [])
    return sorted(found, key=lambda h: sorted((tuple(map(tuple, R)), t) for R, t in h))


def conjugates(H, reps):
    out = set()
    for t in reps:
        out.add(frozenset((R, mod1(vadd(w, vsub(t, mvec(R, t))))) for R, w in H))
    return out


def niceness(H):
    ts = [x for _, t in H for x in t]
    return (lcm_den(ts), -sum(1 for _, t in H if not any(t)), sorted((tuple(map(tuple, R)), t) for R, t in H))


def parent_ops(H, Bs):
    """Subgroup operations back in the parent's coordinates."""
    Bsi = minv(Bs)
    return [(to_int_mat(mmul(Bs, mmul(R, Bsi))), mvec(Bs, t)) for R, t in H]


ORIENTATIONS = {
    "Tetragonal": [I3, ((1, 1, 0), (-1, 1, 0), (0, 0, 1))],
    "hex": [I3, ((1, 1, 0), (-1, 2, 0), (0, 0, 1)), ((2, -1, 0), (1, 1, 0), (0, 0, 1)),
            ((-1, 0, 0), (0, -1, 0), (0, 0, 1)), ((-1, -1, 0), (1, -2, 0), (0, 0, 1)),
            ((-2, 1, 0), (-1, -1, 0), (0, 0, 1))],
    "rh": [I3, ((1, 0, 1), (-1, 1, 1), (0, -1, 1))],
}

PRIMITIVE_OF = {
    "A": ((1, 0, 0), (0, Fr(1, 2), Fr(-1, 2)), (0, Fr(1, 2), Fr(1, 2))),
    "B": ((Fr(1, 2), 0, Fr(1, 2)), (0, 1, 0), (Fr(-1, 2), 0, Fr(1, 2))),
    "C": ((Fr(1, 2), Fr(-1, 2), 0), (Fr(1, 2), Fr(1, 2), 0), (0, 0, 1)),
    "F": ((0, Fr(1, 2), Fr(1, 2)), (Fr(1, 2), 0, Fr(1, 2)), (Fr(1, 2), Fr(1, 2), 0)),
    "I": ((Fr(-1, 2), Fr(1, 2), Fr(1, 2)), (Fr(1, 2), Fr(-1, 2), Fr(1, 2)), (Fr(1, 2), Fr(1, 2), Fr(-1, 2))),
}
# the diagonal cell of a monoclinic B lattice (unique axis b): a' = a + c, c' = -a + c
MONOCLINIC_B = ((Fr(1, 2), 0, Fr(-1, 2)), (0, 1, 0), (Fr(1, 2), 0, Fr(1, 2)))


def axes_kind(G):
    system, _ = system_of(G)
    if system == "Trigonal" and G.key.endswith("_RH1"):
        return "rh"
    if system in ("Trigonal", "Hexagonal"):
        return "hex"
    return system


def translation_set(C, Bs):
    """Lattice L' (basis Bs) modulo the integer lattice of the cell C, in C's coordinates."""
    Ci = minv(C)
    gens = [mod1(mvec(Ci, b)) for b in columns(Bs)]
    ts = {ZERO}
    frontier = [ZERO]
    while frontier:
        new = []
        for a in frontier:
            for g in gens:
                s = mod1(vadd(a, g))
                if s not in ts:
                    ts.add(s)
                    new.append(s)
        frontier = new
    return sorted(ts)


def sublattice_cell(G, Bs, kind):
    """Conventional cell of L' in the parent's axes: (C, centrings, letter, sort data)."""
    ak = axes_kind(G)
    orients = ORIENTATIONS.get(ak, [I3])
    index = abs(det(Bs) / det(G.lattice))
    for rank, O in enumerate(orients):
        cols = columns(O)
        ns = []
        for v in cols:
            k = next((k for k in range(1, int(index * 4) + 1) if in_lattice(Bs, vscale(k, v))), None)
            ns.append(k)
        if None in ns:
            continue
        C = from_columns([vscale(k, v) for k, v in zip(ns, cols)])
        cents = translation_set(C, Bs)
        letter = centring_letter(cents)
        if letter is None:
            continue
        conv = None
        if ak == "Triclinic" and letter != "P":
            if letter not in PRIMITIVE_OF:
                continue
            conv = PRIMITIVE_OF[letter]
        elif ak == "rh" and letter in ("F", "I"):
            conv = PRIMITIVE_OF[letter]
        elif ak == "Monoclinic" and kind == "IIc" and letter == "B":
            conv = MONOCLINIC_B
        if conv is not None:
            C = mmul(C, conv)
            cents = [ZERO]
            letter = "P"
        return C, cents, letter, (rank, ns)
    if ak == "rh":
        # a rhombohedral cell: a vector of L' and its images under the three-fold axis
        cols = columns(Bs)
        R = ((0, 0, 1), (1, 0, 0), (0, 1, 0))
        vs = set()
        for z in product(range(-3, 4), repeat=3):
            v = vadd(vadd(vscale(z[0], cols[0]), vscale(z[1], cols[1])), vscale(z[2], cols[2]))
            if any(v):
                vs.add(v)
        for k, u in enumerate(sorted(vs, key=lambda v: (sum(1 for x in v if x), sum(abs(x) for x in v),
                                                       tuple(-x for x in v)))):
            C = from_columns([u, mvec(R, u), mvec(R, mvec(R, u))])
            if det(C) == abs(det(Bs)):
                return C, [ZERO], "P", (len(orients) + k, (2, 2, 2))
    if ak == "Monoclinic":
        # a cell with a' and c' along other directions of the a,c plane
        cols = columns(Bs)
        n2 = next(k for k in range(1, int(index * 4) + 1) if in_lattice(Bs, (0, k, 0)))
        plane = set()
        for z in product(range(-3, 4), repeat=3):
            v = vadd(vadd(vscale(z[0], cols[0]), vscale(z[1], cols[1])), vscale(z[2], cols[2]))
            if v[1] == 0 and any(v):
                plane.add(v)
        plane = sorted(plane, key=lambda v: (sum(1 for x in v if x), sum(abs(x) for x in v), tuple(-x for x in v)))
        for k, (u, w) in enumerate((u, w) for u in plane[:12] for w in plane[:12]):
            C = from_columns([u, (0, n2, 0), w])
            if det(C) <= 0:
                continue
            cents = translation_set(C, Bs)
            letter = centring_letter(cents)
            if letter is not None:
                return C, cents, letter, (len(orients) + k, (2, n2, 2))
    if ak in ("Tetragonal", "hex"):
        # a square or hexagonal net turned by another angle: shortest vectors of L' in the a,b plane
        R = ((0, -1, 0), (1, 0, 0), (0, 0, 1)) if ak == "Tetragonal" else ((0, -1, 0), (1, -1, 0), (0, 0, 1))
        norm = (lambda v: v[0] ** 2 + v[1] ** 2) if ak == "Tetragonal" else \
            (lambda v: v[0] ** 2 - v[0] * v[1] + v[1] ** 2)
        cols = columns(Bs)
        us = set()
        for z in product(range(-3, 4), repeat=3):
            v = vadd(vadd(vscale(z[0], cols[0]), vscale(z[1], cols[1])), vscale(z[2], cols[2]))
            if v[2] == 0 and any(v):
                us.add(v)
        for k, u in enumerate(sorted(us, key=lambda v: (norm(v), v))[:8]):
            n3 = next((k3 for k3 in range(1, int(index * 4) + 1) if in_lattice(Bs, (0, 0, k3))), None)
            if n3 is None:
                continue
            C = from_columns([u, mvec(R, u), (0, 0, n3)])
            cents = translation_set(C, Bs)
            letter = centring_letter(cents)
            if letter is not None:
                return C, cents, letter, (len(orients) + k, (2, 2, n3))
    return None


def lll(B):
    """Reduced basis (columns) of a lattice, in the plain metric of its coordinates."""
    b = [list(map(Fr, v)) for v in columns(B)]

    def dot(x, y):
        return sum(p * q for p, q in zip(x, y))
    k = 1
    while k < 3:
        for j in range(k - 1, -1, -1):
            mu = dot(b[k], b[j]) / dot(b[j], b[j])
            r = round(mu)
            if r:
                b[k] = [x - r * y for x, y in zip(b[k], b[j])]
        # Lovasz condition with Gram-Schmidt
        bs = []
        for i in range(3):
            v = list(b[i])
            for w in bs:
                v = [x - dot(b[i], w) / dot(w, w) * y for x, y in zip(v, w)]
            bs.append(v)
        if dot(bs[k], bs[k]) >= (Fr(3, 4) - (dot(b[k], bs[k - 1]) / dot(bs[k - 1], bs[k - 1])) ** 2) * dot(bs[k - 1], bs[k - 1]):
            k += 1
        else:
            b[k], b[k - 1] = b[k - 1], b[k]
            k = max(k - 1, 1)
    M = from_columns([tuple(v) for v in b])
    if det(M) < 0:
        M = from_columns([tuple(-x for x in b[0]), tuple(b[1]), tuple(b[2])])
    return M


def desc_in_cell(H, Bs, C, cents):
    """The subgroup H (L' coordinates) described in the cell C with the given centrings."""
    Ci = minv(C)
    reps = []
    for R, t in parent_ops(H, Bs):
        reps.append((to_int_mat(mmul(Ci, mmul(R, C))), mod1(mvec(Ci, t))))
    return Desc(reps, cents)


def invariant_subspaces(G):
    """Nonzero invariant rational subspaces spanned by short vectors: key -> basis of their lattice
    points (in the coordinates of a primitive basis of L)."""
    Rp = primitive_rotations(G)
    out = {}
    for v in product(range(-3, 4), repeat=3):
        if not any(v) or primitive(v) != v:
            continue
        orbit = sorted({mvec(R, v) for R in Rp})
        others = [w for w in orbit if any(cross(v, w))]
        if not others:
            c = v if v > tuple(-x for x in v) else tuple(-x for x in v)
            out[("line", c)] = [c]
            continue
        n = primitive(cross(v, others[0]))
        if any(sum(a * b for a, b in zip(n, w)) for w in orbit):
            continue  # spans space
        n = n if n > tuple(-x for x in n) else tuple(-x for x in n)
        if ("plane", n) in out:
            continue
        ks = [k for k in product(range(-4, 5), repeat=3) if any(k) and sum(a * b for a, b in zip(n, k)) == 0]
        basis = next(([a, b] for a in ks for b in ks if cross(a, b) in (n, tuple(-x for x in n))), None)
        if basis:
            out[("plane", n)] = basis
    return out


def families(G, Bs, subspaces):
    return {key for key, basis in subspaces.items()
            if all(in_lattice(Bs, mvec(G.lattice, b)) for b in basis)}


AXIS_ORDER = {"Triclinic": "abc", "Orthorhombic": "abc", "Cubic": "abc", "rh": "abc", "Monoclinic": "bca",
              "Tetragonal": "cab", "hex": "cab"}
LETTER_ORDER = "PABCIFRH"


def sublattice_sort_key(G, index, cell, number):
    rank, ns = cell[3]
    order = AXIS_ORDER[axes_kind(G)]
    expanded = [i for i in range(3) if ns[i] > 1]
    if len(expanded) == 1:
        axis = order.index("abc"[expanded[0]])
    elif len(expanded) == 2:
        axis = order.index("abc"[next(i for i in range(3) if i not in expanded)])
    else:
        axis = 0
    letter = cell[2]
    return (index, rank, len(expanded), axis, ns, LETTER_ORDER.index(letter) if letter in LETTER_ORDER else 9,
            -number)


class Candidate:
    def __init__(self, p, index, Bs, H, number, kind):
        self.p, self.index, self.Bs, self.H, self.number, self.kind = p, index, Bs, H, number, kind


def cell_or_reduced(G, Bs, kind):
    cell = sublattice_cell(G, Bs, kind)
    if cell is None:
        return lll(Bs), [ZERO], None, (99, (0, 0, 0))
    return cell


def II_entry(G, cand, kind):
    system, pg = system_of(G)
    C, cents, letter, data = sublattice_cell(G, cand.Bs, kind) or (None, None, None, None)
    if C is None:
        raise RuntimeError("no conventional cell for a %s subgroup of %s" % (kind, G.key))
    desc = desc_in_cell(cand.H, cand.Bs, C, cents)
    Ci = minv(C)
    class_rots = [to_int_mat(mmul(Ci, mmul(R, C))) for R in G.rots]
    symbol = safe_symbol(write_symbol(desc, class_rots, system, pg, False, cand.number), cand.number)
    key = subgroup_key(G.key, kind, symbol, cand.number)
    T2 = transformation_to(desc, key)
    symbol = settled_symbol(symbol, desc, T2, class_rots, system, pg, False, cand.number)
    Ts = [(C, ZERO)] + ([] if is_identity_T(T2) else [T2])
    return Entry(symbol, cand.number, [], Ts, cand.index,
                 sublattice_sort_key(G, cand.index, (C, cents, letter, data), cand.number) +
                 ("".join(T_text(T) for T in Ts),))


def type_II(G):
    system, pg = system_of(G)
    iso = {G.number, ENANTIOMORPHS.get(G.number)}
    IIa, IIb, IIc = [], [], []
    subspaces = invariant_subspaces(G)
    unit = [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
    for p in (2, 3, 5, 7):
        for _, _, _, Bs in maximal_sublattices(G, p):
            index = abs(det(Bs) / det(G.lattice))
            if all(in_lattice(Bs, e) for e in unit):
                if p > 3:
                    raise RuntimeError("centring lost at p = %d" % p)
                cents = translation_set(I3, Bs)
                for H in complements(G, Bs, p, True):
                    desc = Desc(parent_ops(H, Bs), cents)
                    number = cb_to_reference(cctbx_group(list(desc.trans.items()), desc.centrings))[0]
                    symbol = safe_symbol(write_symbol(desc, G.rots, system, pg, False, number), number)
                    key = subgroup_key(G.key, "IIa", symbol, number)
                    T = transformation_to(desc, key)
                    symbol = settled_symbol(symbol, desc, T, G.rots, system, pg, False, number)
                    IIa.append(Entry(symbol, number, [], [T], index, (index, -number, T_cost(T))))
                continue
            reps = quotient_reps(G, Bs, p)
            C, cents, _, _ = cell_or_reduced(G, Bs, "IIb")
            best = {}
            for H in complements(G, Bs, p, False):
                Hn = min(conjugates(H, reps), key=niceness)
                d = desc_in_cell(Hn, Bs, C, cents)
                number = cb_to_reference(cctbx_group(list(d.trans.items()), d.centrings))[0]
                if number not in best or niceness(Hn) < niceness(best[number]):
                    best[number] = Hn
            for number, H in best.items():
                if number in iso:
                    IIc.append(Candidate(p, index, Bs, H, number, "IIc"))
                elif p > 3:
                    raise RuntimeError("non-isomorphic subgroup of %s at p = %d" % (G.key, p))
                else:
                    IIb.append(Candidate(p, index, Bs, H, number, "IIb"))
    fams = {id(c): families(G, c.Bs, subspaces) for c in IIc}
    kept = []
    for c in IIc:
        dominated = any(d.number == c.number and d.index < c.index and
                        ((fams[id(c)] & fams[id(d)]) or (not fams[id(c)] and not fams[id(d)])) for d in IIc)
        if not dominated:
            kept.append(c)
    IIa.sort(key=lambda e: e.sort_key)
    IIb = sorted((II_entry(G, c, "IIb") for c in IIb), key=lambda e: e.sort_key)
    IIc = sorted((II_entry(G, c, "IIc") for c in kept), key=lambda e: e.sort_key)
    return IIa, IIb, IIc


# ----------------------------------------------------------------------------------------------------
# Rows, checks and output.

def parse_entry(text):
    tokens = text.split()
    Ts = []
    if len(tokens) > 2 and "a" in tokens[-1]:
        Ts = parse_Ts(tokens.pop())
    return tokens[0], int(tokens[1]), tokens[2:], Ts


def split_row(row):
    return [e.strip() for e in row.split(";") if e.strip()]


def invariant_lattice_between(G, Bs):
    """True when some G-invariant lattice lies strictly between L' (basis Bs) and L."""
    index = abs(det(Bs) / det(G.lattice))
    Bsi = minv(Bs)
    reps = set()
    for x in product(range(int(index)), repeat=3):
        v = mvec(G.lattice, x)
        r = mod1(mvec(Bsi, v))
        if any(r) and r not in reps:
            reps.add(r)
            orbit = [mvec(R, v) for R in G.rots]
            M = lattice_basis(columns(Bs) + orbit)
            if abs(det(M)) != abs(det(G.lattice)):
                return True
    return False


def check_entry(G, kind, text):
    symbol, number, tokens, Ts = parse_entry(text)
    N = subgroup_key(G.key, kind, symbol, number)
    if N not in GENERATOR_TEXTS:
        raise RuntimeError("%s %s: %s is not a key" % (G.key, kind, N))
    GN = group(N)
    if GN.number != number:
        raise RuntimeError("%s %s: number %d but %s is %d" % (G.key, kind, number, N, GN.number))
    descN = desc_of_group(GN)
    parent = desc_of_group(G)
    if kind in ("I", "IIa"):
        T = Ts[0] if Ts else IDENT_T
        carried = desc_in_setting(descN, invert_T(T))
        if kind == "I":
            idx = []
            for tok in tokens:
                n = int(tok.rstrip("+"))
                idx += [n - 1 + k * G.m for k in range(n_blocks(G.key) if tok.endswith("+") else 1)]
            named = {(R, mod1(t)) for R, t in (G.ops[i] for i in idx)}
            if set(carried.all_ops()) != named:
                raise RuntimeError("%s I %s: the transformed group is not the named operations" % (G.key, text))
            h = {G.rot_index[R] for R, _ in named}
            subs = point_subgroups(G)
            if any(set(h) < k < set(range(G.m)) for k in subs):
                raise RuntimeError("%s I %s: not maximal" % (G.key, text))
            return ("I", frozenset(named))
        if not subset_group(carried, parent):
            raise RuntimeError("%s IIa %s: not a subgroup" % (G.key, text))
        Bs = carried.lattice
        if invariant_lattice_between(G, Bs) or abs(det(Bs)) == abs(det(G.lattice)):
            raise RuntimeError("%s IIa %s: lattice not maximal" % (G.key, text))
        return ("IIa", frozenset(carried.all_ops()))
    T1 = Ts[0]
    T2 = Ts[1] if len(Ts) > 1 else IDENT_T
    if any(x != 0 for x in T1[1]):
        raise RuntimeError("%s %s %s: the first transformation moves the origin" % (G.key, kind, text))
    in_T1 = desc_in_setting(parent, T1)
    carried = desc_in_setting(descN, invert_T(T2))
    if not subset_group(carried, in_T1):
        raise RuntimeError("%s %s %s: not a subgroup" % (G.key, kind, text))
    Bs = mmul(T1[0], carried.lattice)
    if not all(in_lattice(G.lattice, b) for b in columns(Bs)) or abs(det(Bs)) == abs(det(G.lattice)) or \
            invariant_lattice_between(G, Bs):
        raise RuntimeError("%s %s %s: lattice not maximal" % (G.key, kind, text))
    iso = number == G.number or ENANTIOMORPHS.get(G.number) == number
    if iso != (kind == "IIc"):
        raise RuntimeError("%s %s %s: wrong kind" % (G.key, kind, text))
    return (kind, tuple(sorted(tuple(r) for r in hnf_rows([tuple(int(x * lcm_den(Bs[0] + Bs[1] + Bs[2])) for x in c)
                                                           for c in columns(Bs)]))), number)


def compare_rows(key, kind, derived, known):
    d, k = split_row(derived), split_row(known)
    if d == k:
        return None
    same = sorted((e.split()[1], len(e.split())) for e in d) == sorted((e.split()[1], len(e.split())) for e in k)
    return "%s %s%s\n  derived  %s\n  recorded %s" % (key, kind, "" if same else " (DIFFERENT SUBGROUPS)",
                                                    derived, known)


def rows_of(key):
    G = group(key)
    entries = [type_I(G)] + list(type_II(G))
    return {kind: "; ".join(e.text() for e in es) for kind, es in zip(TYPES, entries)}


def rows_with_checks(key):
    """Rows of a key (the telling rows verbatim), every entry checked; and the report lines."""
    base = OLD_KEYS.get(key, key)
    rows = rows_of(base)
    if base != key:
        old, new = key.split("_")[0], base.split("_")[0]
        rows["IIc"] = "; ".join(" ".join([old] + e.split()[1:]) if e.split()[0] == new else e
                                for e in split_row(rows["IIc"]))
    report = []
    for kind in TYPES:
        if (key, kind) in KNOWN_ROWS:
            diff = compare_rows(key, kind, rows[kind], KNOWN_ROWS[(key, kind)])
            if diff:
                report.append(diff)
            rows[kind] = KNOWN_ROWS[(key, kind)]
    G = group(key)
    for kind in TYPES:
        seen = set()
        for e in split_row(rows[kind]):
            ident = check_entry(G, kind, e)
            if ident in seen:
                raise RuntimeError("%s %s: two entries name one subgroup (%s)" % (key, kind, e))
            seen.add(ident)
    if (rows["I"] == "") != (key == "P1") or rows["IIc"] == "" or (rows["IIa"] and n_blocks(key) == 1):
        raise RuntimeError("%s: a row is empty or present where it should not be" % key)
    return key, rows, report


def c_literal(row):
    entries = split_row(row)
    if not entries:
        return ['""']
    return ['"%s%s"' % (e, "; " if i + 1 < len(entries) else "") for i, e in enumerate(entries)]


def write_cpp(path, table):
    out = open(path, "w")
    out.write("// Generated by generators/data/make_subgroup_tables.py; do not edit by hand.\n")
    out.write("#include \"spacegroupsymbols_data.h\"\n\n")
    out.write("namespace spacegroup_data {\n\n")
    out.write("const SubgroupRow subgroupRows[subgroupRowCount] = {\n")
    for key in SUBGROUP_KEYS:
        rows = table[key]
        out.write("    {\"%s\",\n" % key)
        for i, kind in enumerate(TYPES):
            out.write("     // %s\n" % kind)
            lines = c_literal(rows[kind])
            for j, line in enumerate(lines):
                end = ("," if i < 3 else "},") if j + 1 == len(lines) else ""
                out.write("     %s%s\n" % (line, end))
    out.write("};\n\n")
    out.write("} // namespace spacegroup_data\n")
    out.close()


def main():
    import multiprocessing
    args = sys.argv[1:]
    jobs = 4
    if len(args) >= 2 and args[0] == "-j":
        jobs = int(args[1])
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    assert len(SUBGROUP_KEYS) == 267 and len(set(SUBGROUP_KEYS)) == 267
    assert all(k in GENERATOR_TEXTS for k in SUBGROUP_KEYS)
    keys = args[1:] or SUBGROUP_KEYS
    table, reports = {}, []
    with multiprocessing.Pool(jobs) as pool:
        for key, rows, report in pool.imap(rows_with_checks, keys):
            table[key] = rows
            reports += report
            print("%-12s %s" % (key, " ".join("%s:%d" % (k, len(split_row(rows[k]))) for k in TYPES)),
                  file=sys.stderr)
    for r in reports:
        print(r, file=sys.stderr)
    counts = {k: sum(len(split_row(table[key][k])) for key in table) for k in TYPES}
    print("entries: " + ", ".join("%s %d" % kv for kv in counts.items()), file=sys.stderr)
    if len(args) == 1:
        write_cpp(args[0], table)


if __name__ == "__main__":
    main()
