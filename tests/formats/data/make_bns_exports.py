#!/usr/bin/python3
# Writes bns_exports.txt: magnetic groups as a person gives them to the magnetic CIF reader, and the group
# spglib finds for each. For every BNS type of a sample of families (every centring, the anti-centrings
# P_I, P_C, C_a, I_c, F_S, R_I among them), in the standard setting and in two other settings per family
# (axes turned, a cell change or an origin shift; axes with entries of 2, a centred cell of a primitive
# lattice, a primitive cell of a centred one), the operations of the group in that setting: spglib's
# standard-setting operations (W, w) carried by x' = P^-1 (x - p) (the item transform_BNS_Pp_abc "P;p"),
# completed by the standard lattice's translations the setting's cell holds. Each line's operations are
# checked here: spglib's magnetic group of two general orbits of them (moments in general directions, none
# for a grey group) is the line's BNS number. A decoy is another group of the same kinds of operations
# (rotation types and time reversals) where the sample holds one: a file may state it beside the listed
# operations of the line's group. One line per group and setting:
#   uni | BNS | BNS name (pymatgen's table) | setting | a b c alpha beta gamma | decoy BNS | reps | centrings
# operations as "x,y,z,+1", translations in [0,1), the identity first; centrings pure translations.
# bns_exports_k.txt: each group by its number with k = (0, 0, 1/2) typed beside it (see modulated).
from fractions import Fraction as F
import itertools
import math
import re
import numpy as np
import spglib
import pymatgen.core  # noqa: F401 (before its magnetic groups, which it imports in turn)
from pymatgen.symmetry.maggroups import MagneticSpaceGroup

# Families: triclinic, monoclinic primitive and centred, orthorhombic P, C, I, tetragonal P and I,
# rhombohedral, hexagonal, cubic F. The other setting of each: its axes in the standard ones and origin.
FAMILIES = {
    2: "b,c,a;1/2,0,1/4",
    14: "c,-b,a;0,1/4,0",
    15: "-a-c,b,a;0,0,1/4",
    47: "b,c,a;1/4,1/2,0",
    62: "c,a,b;0,0,1/4",
    63: "c,a,b;1/4,0,0",
    71: "b,c,a;0,1/4,0",
    123: "a-b,a+b,c;1/2,0,0",
    139: "b,c,a;0,0,1/4",
    166: "a,b,c;0,0,1/2",
    194: "a-b,a+2b,c;0,0,1/4",
    225: "a,b,c;1/4,1/4,1/4",
}
# A third setting of each: axes with entries of 2, a centred cell of a primitive lattice or a primitive cell of a
# centred one, the rhombohedral axes.
WIDE = {
    2: "a+2b,b,c;0,0,0",
    14: "a+2c,b,c;1/2,0,0",
    15: "1/2a+1/2b,-1/2a+1/2b,c;0,0,0",
    47: "a+b,-a+b,c;0,0,0",
    62: "a,b,a+2c;0,0,0",
    63: "1/2a+1/2b,-1/2a+1/2b,c;0,0,1/4",
    71: "-1/2a+1/2b+1/2c,1/2a-1/2b+1/2c,1/2a+1/2b-1/2c;0,0,0",
    123: "a+2b,b,c;0,0,0",
    139: "a+b,-a+b,c;0,0,1/4",
    166: "2/3a+1/3b+1/3c,-1/3a+1/3b+1/3c,-1/3a-2/3b+1/3c;0,0,0",
    194: "2a,2b,c;0,0,1/4",
    225: "1/2b+1/2c,1/2a+1/2c,1/2a+1/2b;0,0,0",
}


def basis(text):
    axes, origin = text.split(";")
    P = [[F(0)] * 3 for _ in range(3)]
    for col, comp in enumerate(axes.split(",")):
        for sign, coef, letter in re.findall(r"([+-]?)([0-9/]*)([abc])", comp):
            v = F(coef) if coef else F(1)
            P["abc".index(letter)][col] += -v if sign == "-" else v
    return P, [F(x) for x in origin.split(",")]


def mul(A, B):
    return [[sum(A[i][k] * B[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def apply(A, v):
    return [sum(A[i][k] * v[k] for k in range(3)) for i in range(3)]


def inverse(M):
    a = [[M[i][j] for j in range(3)] + [F(int(i == j)) for j in range(3)] for i in range(3)]
    for c in range(3):
        r = next(i for i in range(c, 3) if a[i][c] != 0)
        a[c], a[r] = a[r], a[c]
        a[c] = [x / a[c][c] for x in a[c]]
        for i in range(3):
            if i != c:
                a[i] = [x - a[i][c] * y for x, y in zip(a[i], a[c])]
    return [row[3:] for row in a]


def text(W, w, tau):
    out = []
    for i in range(3):
        s = ""
        for j, letter in enumerate("xyz"):
            c = W[i][j]
            if c == 0:
                continue
            s += ("+" if c > 0 and s else "") + ("-" if c == -1 else "" if c == 1 else str(c)) + letter
        if w[i] != 0:
            s += "+" + str(w[i])
        out.append(s)
    return ",".join(out) + ("," + ("+1" if tau == 1 else "-1"))


def setting_operations(d, setting):
    """(W, w, tau) of the group in the setting, translations in [0, 1), each once."""
    P, p = basis(setting)
    Pi = inverse(P)
    shifts = {tuple(x % 1 for x in apply(Pi, [F(i), F(j), F(k)])) for i, j, k in itertools.product(range(-3, 4), repeat=3)}
    ops = {}
    for R, t, tr in zip(d["rotations"], d["translations"], d["time_reversals"]):
        W = [[F(int(x)) for x in row] for row in R]
        w = [F(x).limit_denominator(48) for x in t]
        W2 = mul(mul(Pi, W), P)
        w2 = apply(Pi, [a + b - c for a, b, c in zip(apply(W, p), w, p)])
        for s in shifts:
            t2 = tuple((a + b) % 1 for a, b in zip(w2, s))
            key = (tuple(tuple(r) for r in W2), t2, -1 if tr else 1)
            ops[key] = True
    return list(ops), P


def split(ops):
    """Centrings (identity rotation) and one representative per coset, the identity first."""
    I = ((1, 0, 0), (0, 1, 0), (0, 0, 1))
    cent = sorted((o for o in ops if o[0] == I), key=lambda o: (o[2] != 1, o[1]))
    reps = []
    covered = set()
    for o in sorted(ops, key=lambda o: (o[0] != I, o[0], o[1], -o[2])):
        if o in covered:
            continue
        reps.append(o)
        for c in cent:
            covered.add((o[0], tuple((a + b) % 1 for a, b in zip(o[1], c[1])), o[2] * c[2]))
    return reps, cent


def metric(d, P):
    G0 = np.array([[1.0, 0.13, 0.07], [0.13, 1.37, 0.21], [0.07, 0.21, 1.81]])
    G = sum(np.array(R, dtype=float).T @ G0 @ np.array(R, dtype=float) for R in d["rotations"])
    G = 30.0 * G / len(d["rotations"])
    Pf = np.array(P, dtype=float)
    G = Pf.T @ G @ Pf
    a, b, c = (math.sqrt(G[i][i]) for i in range(3))
    angle = lambda i, j: math.degrees(math.acos(G[i][j] / math.sqrt(G[i][i] * G[j][j])))
    return [a, b, c, angle(1, 2), angle(0, 2), angle(0, 1)]


def spglib_bns(ops, cell, grey):
    """spglib's BNS number of two general orbits of the operations."""
    a, b, c, al, be, ga = cell
    al, be, ga = (math.radians(x) for x in (al, be, ga))
    cy = (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga)
    A = np.array([[a, b * math.cos(ga), c * math.cos(be)], [0, b * math.sin(ga), c * cy],
                  [0, 0, c * math.sqrt(1 - math.cos(be) ** 2 - cy ** 2)]])
    positions, mags = [], []
    for x0, m0 in (((0.1234, 0.2718, 0.3617), (0.3, 0.7, 1.1)), ((0.4132, 0.0817, 0.1916), (-0.5, 0.2, 0.9))):
        seen = []
        for W, w, tau in ops:
            R = np.array(W, dtype=float)
            x = R @ np.array(x0) + np.array([float(v) for v in w])
            x = x - np.floor(x)
            m = np.zeros(3) if grey else tau * np.linalg.det(R) * (A @ R @ np.linalg.inv(A)) @ np.array(m0)
            if any(np.abs((x - y) - np.round(x - y)).max() < 1e-6 for y in seen):
                continue
            seen.append(x)
            positions.append(x)
            mags.append(m)
    data = spglib.get_magnetic_symmetry_dataset((A.T, positions, [1] * len(positions), mags), symprec=1e-5,
                                                mag_symprec=1e-4)
    return spglib.get_magnetic_spacegroup_type(data["uni_number"])["bns_number"]


def kinds(d):
    return sorted((int(round(np.linalg.det(R))), int(np.trace(R)), -1 if tr else 1)
                  for R, tr in zip(d["rotations"], d["time_reversals"]))


groups = {}
for uni in range(1, 1652):
    t = spglib.get_magnetic_spacegroup_type(uni)
    if t["number"] in FAMILIES:
        groups[uni] = t
data = {uni: spglib.get_magnetic_symmetry_from_database(uni) for uni in groups}
lines = []
for uni, t in groups.items():
    d = data[uni]
    bns = t["bns_number"]
    name = MagneticSpaceGroup([int(v) for v in bns.split(".")]).sg_symbol
    grey = t["type"] == 2
    same = [u for u in groups if u != uni and kinds(data[u]) == kinds(d)]
    decoy = groups[same[0]]["bns_number"] if same else "-"
    if bns == "47.256":
        decoy = "123.350"  # the group a file stated beside these operations
    for setting in ("a,b,c;0,0,0", FAMILIES[t["number"]], WIDE[t["number"]]):
        ops, P = setting_operations(d, setting)
        cell = metric(d, P)
        found = spglib_bns(ops, cell, grey)
        assert found == bns, (uni, bns, setting, found)
        reps, cent = split(ops)
        lines.append(" | ".join([str(uni), bns, name, setting, " ".join(f"{v:.6f}" for v in cell), decoy,
                                 ";".join(text(*o) for o in reps), ";".join(text(*o) for o in cent)]))

def modulated(ops, cell, grey):
    """The group's structure of one general orbit with k = (0, 0, 1/2) typed beside it, in the supercell
    a, b, 2c (the copy one cell up with the moments reversed): spglib's group of it, its operations in the
    supercell."""
    a, b, c, al, be, ga = cell
    al, be, ga = (math.radians(x) for x in (al, be, ga))
    cy = (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga)
    A = np.array([[a, b * math.cos(ga), c * math.cos(be)], [0, b * math.sin(ga), c * cy],
                  [0, 0, c * math.sqrt(1 - math.cos(be) ** 2 - cy ** 2)]])
    L = np.diag([1 / np.linalg.norm(A[:, i]) for i in range(3)])
    m0 = np.zeros(3) if grey else A @ L @ np.array([1.1, -0.6, 2.3])
    seen, moments = [], []
    for W, w, tau in ops:
        R = np.array(W, dtype=float)
        x = R @ np.array([0.1234, 0.2718, 0.3617]) + np.array([float(v) for v in w])
        x = x - np.floor(x)
        if any(np.abs((x - y) - np.round(x - y)).max() < 1e-6 for y in seen):
            continue
        seen.append(x)
        moments.append(tau * np.linalg.det(R) * (A @ R @ np.linalg.inv(A)) @ m0)
    S = A @ np.diag([1, 1, 2])
    positions = [np.array([x[0], x[1], (x[2] + n) / 2]) for n in (0, 1) for x in seen]
    mags = [m * (1 if n == 0 else -1) for n in (0, 1) for m in moments]
    data = spglib.get_magnetic_symmetry_dataset((S.T, positions, [1] * len(positions), mags), symprec=1e-5,
                                                mag_symprec=1e-4)
    bns = spglib.get_magnetic_spacegroup_type(data["uni_number"])["bns_number"]
    out = set()
    for R, t, tr in zip(data["rotations"], data["translations"], data["time_reversals"]):
        W = tuple(tuple(int(v) for v in row) for row in R)
        out.add((W, tuple(F(v).limit_denominator(48) % 1 for v in t), -1 if tr else 1))
    return bns, list(out)


# k = (0, 0, 1/2) typed beside each group given by its number in the standard setting.
modulated_lines = []
for uni, t in groups.items():
    d = data[uni]
    ops, P = setting_operations(d, "a,b,c;0,0,0")
    cell = metric(d, P)
    bns, sops = modulated(ops, cell, t["type"] == 2)
    name = MagneticSpaceGroup([int(v) for v in bns.split(".")]).sg_symbol
    reps, cent = split(sops)
    modulated_lines.append(" | ".join([str(uni), t["bns_number"], " ".join(f"{v:.6f}" for v in cell), bns, name,
                                       ";".join(text(*o) for o in reps), ";".join(text(*o) for o in cent)]))
with open(__file__.rsplit("/", 1)[0] + "/bns_exports_k.txt", "w") as f:
    f.write("# Written by make_bns_exports.py (spglib " + spglib.__version__ + "): each group given by its number with\n"
            "# k = (0, 0, 1/2) typed beside it, in the supercell a, b, 2c: uni | BNS | cell | supercell's BNS | name |\n"
            "# reps | centrings\n")
    f.write("\n".join(modulated_lines) + "\n")

with open(__file__.rsplit("/", 1)[0] + "/bns_exports.txt", "w") as f:
    f.write("# Written by make_bns_exports.py (spglib " + spglib.__version__ + "); see there.\n")
    f.write("\n".join(lines) + "\n")
print(len(lines), "lines,", len(modulated_lines), "modulated")
