#!/usr/bin/python3
"""Writes equivalent_b_reference.txt: the equivalent isotropic B of anisotropic displacement tensors in
the beta form, computed by cctbx (adptbx: beta -> u* -> U_iso -> B), for cells of every crystal system.

Columns: a b c alpha beta gamma  b11 b22 b33 b12 b13 b23  B_eq
Run with /usr/bin/python3 from this folder."""
from cctbx import adptbx, uctbx

cases = [
    ((4.0, 4.0, 4.0, 90, 90, 90), (0.01, 0.01, 0.01, 0, 0, 0)),
    ((5.43, 5.43, 5.43, 90, 90, 90), (0.004, 0.005, 0.006, 0.001, -0.0005, 0.0002)),
    ((3.9, 3.9, 12.7, 90, 90, 90), (0.012, 0.012, 0.002, 0, 0, 0)),
    ((5.57, 7.69, 5.54, 90, 90, 90), (0.003, 0.002, 0.004, 0.0004, 0, -0.0003)),
    ((4.76, 4.76, 12.99, 90, 90, 120), (0.006, 0.006, 0.0008, 0.003, 0, 0)),
    ((9.1, 5.6, 7.3, 90, 104.5, 90), (0.002, 0.006, 0.003, 0, 0.0009, 0)),
    ((6.2, 7.1, 8.4, 81.3, 97.6, 110.2), (0.004, 0.003, 0.002, -0.0007, 0.0005, 0.0011)),
    ((5.5, 5.5, 5.5, 59.5, 59.5, 59.5), (0.005, 0.005, 0.005, 0.001, 0.001, 0.001)),
]

with open("equivalent_b_reference.txt", "w") as out:
    out.write("# a b c alpha beta gamma  b11 b22 b33 b12 b13 b23  B_eq (cctbx adptbx)\n")
    for cell, beta in cases:
        uc = uctbx.unit_cell(cell)
        b_eq = adptbx.u_as_b(adptbx.u_star_as_u_iso(uc, adptbx.beta_as_u_star(beta)))
        out.write(" ".join("%.10g" % v for v in cell + beta) + " %.12g\n" % b_eq)
