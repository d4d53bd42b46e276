#!/usr/bin/python3
# Writes bns_setting_operations.txt: the operations of a magnetic group given by its BNS number in a
# setting "a',b',c';p" (new axes in the standard BNS axes, origin shift p in them), as the magCIF item
# _space_group_magn.transform_BNS_Pp_abc gives it. spglib's standard-setting operations (W, w) are
# carried by x' = P^-1 (x - p), i.e. W' = (P,p)^-1 (W,w) (P,p), and completed by the translations of the
# standard lattice that the setting's cell holds as centrings. One line per case:
#   BNS | transform | op;op;...   (x,y,z,+1 forms, translations in [0,1), sorted)
from fractions import Fraction as F
import itertools
import re
import spglib
import numpy as np

# The third is the setting of monoclinic_anticentred_setting.mcif, whose listed operations it gives.
CASES = [("14.77", "b,c,a;1/4,0,0"), ("113.269", "a-b,a+b,c;0,0,0"), ("15.90", "c,-b,a;1/4,0,0")]


def basis(text):
    axes, origin = text.split(";")
    P = [[F(0)] * 3 for _ in range(3)]
    for col, comp in enumerate(axes.split(",")):
        for sign, coef, letter in re.findall(r"([+-]?)([0-9/]*)([abc])", comp):
            v = F(coef) if coef else F(1)
            P["abc".index(letter)][col] += -v if sign == "-" else v
    return np.array(P, dtype=object), np.array([F(x) for x in origin.split(",")], dtype=object)


def inverse(M):
    a = [[M[i][j] for j in range(3)] + [F(int(i == j)) for j in range(3)] for i in range(3)]
    for c in range(3):
        r = next(i for i in range(c, 3) if a[i][c] != 0)
        a[c], a[r] = a[r], a[c]
        a[c] = [x / a[c][c] for x in a[c]]
        for i in range(3):
            if i != c:
                a[i] = [x - a[i][c] * y for x, y in zip(a[i], a[c])]
    return np.array([row[3:] for row in a], dtype=object)


def frac(x):
    return F(x).limit_denominator(48)


def text(W, w, tr):
    out = []
    for i in range(3):
        s = ""
        for j, l in enumerate("xyz"):
            c = W[i][j]
            if c == 0:
                continue
            s += ("+" if c > 0 and s else "") + ("-" if c == -1 else "" if c == 1 else str(c)) + l
        if w[i] != 0:
            s += "+" + str(w[i])
        out.append(s)
    return ",".join(out) + ("," + ("+1" if tr == 1 else "-1"))


def uni_of(bns):
    for u in range(1, 1652):
        if spglib.get_magnetic_spacegroup_type(u)["bns_number"] == bns:
            return u
    raise SystemExit("no " + bns)


lines = []
for bns, setting in CASES:
    d = spglib.get_magnetic_symmetry_from_database(uni_of(bns))
    P, p = basis(setting)
    Pi = inverse(P)
    ops = set()
    # The standard lattice's translations inside the setting's cell.
    shifts = {tuple(x % 1 for x in Pi.dot(np.array([F(i), F(j), F(k)], dtype=object)))
              for i, j, k in itertools.product(range(-3, 4), repeat=3)}
    for R, t, tr in zip(d["rotations"], d["translations"], d["time_reversals"]):
        W = np.array([[F(int(x)) for x in row] for row in R], dtype=object)
        w = np.array([frac(x) for x in t], dtype=object)
        W2 = Pi.dot(W).dot(P)
        w2 = Pi.dot(W.dot(p) + w - p)
        for s in shifts:
            ops.add(text(W2, [(a + b) % 1 for a, b in zip(w2, s)], -1 if tr else 1))
    lines.append(f"{bns} | {setting} | " + ";".join(sorted(ops)))

with open(__file__.rsplit("/", 1)[0] + "/bns_setting_operations.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
