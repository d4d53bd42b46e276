#!/usr/bin/python3
"""Reference for the maximal-subgroup conversion: the subgroup's operations in the frame of the converted
phase, the cell after an enlargement and the atoms of one site, from cctbx's space-group tables and the
transformation rule of International Tables A (a' = a P, x = P x' + p, W = (P,p) W' (P,p)^-1).

Each case checks itself: the subgroup's operations must form a subgroup of the parent's (in the same frame)
of the stated space-group type, or the case is not written.

Run with Debian's /usr/bin/python3 (cctbx); writes subgroup_reference.txt next to this file.
"""
import os
from fractions import Fraction

import numpy as np
from cctbx import sgtbx

# parent (symbol as the program writes it, cctbx symbol), table type, 0-based table entry, subgroup number,
# subgroup symbol for cctbx, transformation texts (first, second) as the table gives them, cell, site.
CASES = [
    ("Pnma", "P n m a", "I", 3, 19, "P 21 21 21", ["(a,b,c;0,0,1/4)"], (5.6, 7.8, 5.5, 90, 90, 90), (0.1, 0.2, 0.3)),
    ("Pnma", "P n m a", "I", 3, 19, "P 21 21 21", ["(a,b,c;0,0,1/4)"], (5.6, 7.8, 5.5, 90, 90, 90), (0.1, 0.25, 0.3)),
    ("Pnma", "P n m a", "I", 0, 33, "P n a 21", ["(a,-c,b;0,0,0)"], (5.6, 7.8, 5.5, 90, 90, 90), (0.1, 0.2, 0.3)),
    ("Pnma", "P n m a", "I", 4, 14, "P 1 1 21/a", [], (5.6, 7.8, 5.5, 90, 90, 90), (0.1, 0.25, 0.3)),
    ("P21/c", "P 1 21/c 1", "I", 0, 7, "P 1 c 1", ["(a,b,c;0,1/4,0)"], (5.1, 6.2, 7.3, 90, 104, 90), (0.1, 0.2, 0.3)),
    ("Fd-3m_OC2", "F d -3 m :2", "I", 0, 216, "F -4 3 m", ["(a,b,c;1/8,1/8,1/8)"], (8.1, 8.1, 8.1, 90, 90, 90),
     (0.125, 0.125, 0.125)),
    ("R-3m_RH2", "R -3 m :H", "I", 3, 12, "C 1 2/m 1", ["(a-b,a+b,-1/3a+1/3b+1/3c;0,0,0)"],
     (4.9, 4.9, 13.6, 90, 90, 120), (0.1, 0.2, 0.3)),
    ("P2/m", "P 1 2/m 1", "IIb", 0, 11, "P 1 21/m 1", ["(a,2b,c;0,0,0)"], (4.1, 5.2, 6.3, 90, 99, 90),
     (0.1, 0.2, 0.3)),
    ("Pmmm", "P m m m", "IIb", 0, 51, "P m m a", ["(2a,b,c;0,0,0)", "(-a,c,b;0,0,0)"],
     (3.9, 4.0, 4.1, 90, 90, 90), (0.1, 0.2, 0.3)),
    ("P21/c", "P 1 21/c 1", "IIc", 0, 14, "P 1 21/c 1", ["(2a,b,c;0,0,0)"], (5.1, 6.2, 7.3, 90, 104, 90),
     (0.1, 0.2, 0.3)),
]


def parse(text):
    """(P, p) of "(basis;origin)" with the basis in the letters a, b, c."""
    basis, origin = text.strip("()").split(";")
    P = np.zeros((3, 3), dtype=object)
    for j, column in enumerate(basis.split(",")):
        for term in column.replace("-", "+-").split("+"):
            if not term:
                continue
            letter = term[-1]
            coefficient = term[:-1]
            value = Fraction(-1 if coefficient == "-" else 1 if coefficient == "" else Fraction(coefficient))
            P["abc".index(letter), j] += value
    p = np.array([Fraction(x) for x in origin.split(",")], dtype=object)
    M = np.zeros((4, 4), dtype=object)
    M[:3, :3] = P
    M[:3, 3] = p
    M[3, 3] = Fraction(1)
    for i in range(4):
        for j in range(4):
            M[i, j] = Fraction(M[i, j])
    return M


def inverse(M):
    """Exact inverse of a 4x4 augmented matrix with Fraction entries."""
    n = 4
    A = [[Fraction(M[i, j]) for j in range(n)] + [Fraction(int(i == j)) for j in range(n)] for i in range(n)]
    for c in range(n):
        pivot = next(r for r in range(c, n) if A[r][c] != 0)
        A[c], A[pivot] = A[pivot], A[c]
        f = A[c][c]
        A[c] = [x / f for x in A[c]]
        for r in range(n):
            if r != c and A[r][c] != 0:
                g = A[r][c]
                A[r] = [x - g * y for x, y in zip(A[r], A[c])]
    return np.array([row[n:] for row in A], dtype=object)


def augmented(op):
    r = op.r().as_rational()
    t = op.t().as_rational()
    M = np.zeros((4, 4), dtype=object)
    for i in range(3):
        for j in range(3):
            M[i, j] = Fraction(int(r[3 * i + j].numerator()), int(r[3 * i + j].denominator()))
        M[i, 3] = Fraction(int(t[i].numerator()), int(t[i].denominator()))
    M[3, 3] = Fraction(1)
    for i in range(3):
        M[3, i] = Fraction(0)
    return M


def reduced(M):
    M = M.copy()
    for i in range(3):
        M[i, 3] = M[i, 3] - (M[i, 3].numerator // M[i, 3].denominator)
    return M


def key(M):
    return tuple(M[i, j] for i in range(3) for j in range(4))


def rt_mx(M):
    """The cctbx operation of an augmented matrix (translations in twelfths or twenty-fourths)."""
    r = sgtbx.rot_mx([int(M[i, j]) for i in range(3) for j in range(3)])
    t = sgtbx.tr_vec([int(M[i, 3] * 24) for i in range(3)], 24)
    return sgtbx.rt_mx(r, t.new_denominator(sgtbx.sg_t_den))


def group_of(symbol):
    return [augmented(op) for op in sgtbx.space_group_info(symbol).group()]


def closure_with_lattice(ops, lattice):
    """ops and every product with a lattice translation, reduced: a group in an enlarged cell."""
    found = {}
    for M in ops:
        for t in lattice:
            N = M.copy()
            N[:3, 3] = N[:3, 3] + t
            N = reduced(N)
            found[key(N)] = N
    return list(found.values())


def lattice_in(M):
    """Lattice translations of a frame S in the frame F (x_F = M x_S), reduced: F's centring vectors."""
    found = {}
    for i in range(-3, 4):
        for j in range(-3, 4):
            for k in range(-3, 4):
                v = np.array([Fraction(i), Fraction(j), Fraction(k)], dtype=object)
                w = M[:3, :3].dot(v)
                w = np.array([x - (x.numerator // x.denominator) for x in w], dtype=object)
                found[tuple(w)] = w
    return list(found.values())


def cell_vectors(cell):
    a, b, c, al, be, ga = cell
    al, be, ga = np.radians([al, be, ga])
    ax = np.array([a, 0, 0])
    bx = np.array([b * np.cos(ga), b * np.sin(ga), 0])
    cx = c * np.cos(be)
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    cz = np.sqrt(c * c - cx * cx - cy * cy)
    return np.array([ax, bx, [cx, cy, cz]]).T  # columns a, b, c


def constants(B):
    a, b, c = (np.linalg.norm(B[:, i]) for i in range(3))
    angle = lambda u, v: np.degrees(np.arccos(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v)))
    return (a, b, c, angle(B[:, 1], B[:, 2]), angle(B[:, 0], B[:, 2]), angle(B[:, 0], B[:, 1]))


def orbit(ops, x):
    atoms = []
    for M in ops:
        y = np.array([float(sum(M[i, j] * x[j] for j in range(3)) + M[i, 3]) for i in range(3)]) % 1.0
        y[np.isclose(y, 1.0, atol=1e-6)] = 0.0
        if not any(np.allclose(y, z, atol=1e-6) or np.allclose(abs(y - z) % 1.0, 0, atol=1e-6) for z in atoms):
            atoms.append(y)
    return atoms


def same_atom(u, v):
    d = (u - v + 0.5) % 1.0 - 0.5
    return np.allclose(d, 0, atol=1e-6)


def main():
    out = []
    for parent, parent_cctbx, kind, index, number, sub_cctbx, texts, cell, site in CASES:
        G = group_of(parent_cctbx)
        W = group_of(sub_cctbx)
        if kind in ("I", "IIa"):
            T = parse(texts[0]) if texts else parse("(a,b,c;0,0,0)")
            Ti = inverse(T)
            H = closure_with_lattice([reduced(T.dot(w).dot(Ti)) for w in W], lattice_in(T))
            parent_ops = [reduced(g) for g in G]
            basis = np.identity(3)
            x = np.array(site, dtype=float)
        else:
            T1 = parse(texts[0])
            T2 = parse(texts[1]) if len(texts) > 1 else parse("(a,b,c;0,0,0)")
            T1i = inverse(T1)
            parent_ops = closure_with_lattice([reduced(T1i.dot(g).dot(T1)) for g in G], lattice_in(T1i))
            T2i = inverse(T2)
            H = closure_with_lattice([reduced(T2.dot(w).dot(T2i)) for w in W], lattice_in(T2))
            basis = np.array(T1[:3, :3], dtype=float)
            x = np.array(T1i[:3, :3].dot(np.array([Fraction(v).limit_denominator(1000) for v in site])) +
                         T1i[:3, 3], dtype=float) % 1.0
        parent_keys = {key(g) for g in parent_ops}
        missing = [h for h in H if key(h) not in parent_keys]
        if missing:
            raise SystemExit("%s %s %d: subgroup operations outside the parent" % (parent, kind, index))
        found = sgtbx.space_group()
        for h in H:
            found.expand_smx(rt_mx(h))
        if sgtbx.space_group_info(group=found).type().number() != number:
            raise SystemExit("%s %s %d: not a group of type %d" % (parent, kind, index, number))

        atoms = orbit(parent_ops, x)
        orbits = []
        for a in atoms:
            if not any(any(same_atom(a, b) for b in o) for o in orbits):
                orbits.append(orbit(H, a))
        new_cell = constants(cell_vectors(cell).dot(basis))

        out.append("case %s %s %d %d %d %d %d" % (parent, kind, index, number, len(H), len(orbits), len(atoms)))
        out.append("cell " + " ".join("%.10g" % v for v in cell) + " " + " ".join("%.10g" % v for v in new_cell))
        out.append("site " + " ".join("%.10g" % v for v in site))
        for h in sorted(H, key=key):
            out.append("op " + " ".join("%.10g" % float(h[i, j]) for i in range(3) for j in range(4)))
        for a in atoms:
            out.append("atom " + " ".join("%.10g" % v for v in a))
        out.append("end")
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "subgroup_reference.txt"), "w") as f:
        f.write("# Written by subgroup_reference.py (cctbx); do not edit by hand.\n")
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
