#!/usr/bin/python3
"""Synthetic single-crystal data of a ferromagnet for the refinements that must reach the truth.

Writes single_crystal_fe.txt next to this script. The crystal: an orthorhombic P1 cell 4.1 x 4.6 x 5.3 A
with Fe3+ at the origin (B 0.3) and O at the body centre (B 0.5), the Fe moment (1.8, -0.9, 2.6) muB, the
wavelength 1.2 A. Both atoms sit on inversion centres, so N and M are real.

- N: cctbx's direct structure factors with its neutron table, in 1e-12 cm.
- M: p <j0>(s) exp(-B s^2) m with p = 0.2695420 1e-12 cm / muB and the International Tables' <j0>
  coefficients of Fe3+ (A a B b C c D = 0.3972 13.2442 0.6295 4.9034 -0.0314 0.3496 0.0044); the
  interaction vector M_perp = M - (M.q)q.
- The frame of each reflection: x along Q, z a vertical axis perpendicular to Q (given by its index
  components v1 a* + v2 b* + v3 c*), y = z x x.
- Polarisation matrix (SNP) by the Blume-Maleev equations with real N and M_perp:
  I = N^2 + M^2 + 2 N M.P,  I P' = P (N^2 - M^2) + 2 N M + 2 M (M.P), for P along x, y, z and each
  analysis direction; noise sigma 0.01.
- Flipping ratios of the reflections with h + k + l even, where N (Fe + O) outweighs M, each
  with a, b and c vertical in turn (those not near Q), the beam fully polarised along the vertical field: I+- = N^2 + M^2 +- 2 N M_z, each
  corrected for isotropic extinction of the SHELX form y = (1 + 0.001 x F^2 lambda^3 / sin 2theta)^(-1/2)
  with x = 2 at its own intensity; relative noise 0.002.
- Flipping ratios of 12 reflections with h + k + l odd, made the same way (kind "frodd"): there N = b_Fe - b_O
  is smaller than M_z at low angles, so a moment refined from far off meets the poles where N - M_z = 0.
- Integrated intensities (scale 1): y(N^2) N^2 + y(M^2) M^2 with the same extinction at x = 2, taken on the
  nuclear and the magnetic intensity each as the refinement's model defines it; relative noise 0.002.

Noise is Gaussian from a fixed seed. Run with the system interpreter:
    /usr/bin/python3 tests/fit/data/make_single_crystal.py
"""
import math
import os

import numpy as np
from cctbx import crystal, miller, xray
from cctbx.array_family import flex

HERE = os.path.dirname(os.path.abspath(__file__))
CELL = (4.1, 4.6, 5.3, 90, 90, 90)
MOMENT = np.array([1.8, -0.9, 2.6])
LAMBDA = 1.2
EXTINCTION = 2.0
P_MAG = 0.2695420113693928
J0_FE3 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)
B_FE = 0.3


def nuclear(indices):
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol="P 1")
    sc = flex.xray_scatterer()
    sc.append(xray.scatterer(label="Fe1", site=(0, 0, 0), b=B_FE, scattering_type="Fe"))
    sc.append(xray.scatterer(label="O1", site=(0.5, 0.5, 0.5), b=0.5, scattering_type="O"))
    xs = xray.structure(crystal_symmetry=cs, scatterers=sc)
    xs.scattering_type_registry(table="neutron")
    ms = miller.set(crystal_symmetry=cs, indices=flex.miller_index(indices), anomalous_flag=True)
    f = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
    return [complex(F) / 10.0 for F in f.data()]  # fm -> 1e-12 cm


def j0(s):
    A, a, B, b, C, c, D = J0_FE3
    s2 = s * s
    return A * math.exp(-a * s2) + B * math.exp(-b * s2) + C * math.exp(-c * s2) + D


def extinction(F2, sin2t):
    return 1.0 / math.sqrt(1.0 + 0.001 * EXTINCTION * F2 * LAMBDA ** 3 / sin2t)


def mountings(h):
    """The crystal axes a reflection is measured with vertical (projected perpendicular to Q): c, and for
    flipping ratios also a and b, as with the crystal mounted three ways."""
    a, b, c = CELL[:3]
    x = np.array([h[0] / a, h[1] / b, h[2] / c])
    x /= np.linalg.norm(x)
    return [u for u in range(3) if abs(x[u]) < 0.9]


def geometry(h, axis=None):
    a, b, c = CELL[:3]
    q = np.array([h[0] / a, h[1] / b, h[2] / c])  # Cartesian, 1/A
    s = np.linalg.norm(q) / 2
    x = q / np.linalg.norm(q)
    if axis is None:
        axis = 2 if abs(x[2]) < 0.9 else 0
    u = np.eye(3)[axis]
    z = u - u.dot(x) * x
    z /= np.linalg.norm(z)
    y = np.cross(z, x)
    v_index = np.array([z[0] * a, z[1] * b, z[2] * c])  # z = v1 a* + v2 b* + v3 c*
    v_index /= np.abs(v_index).max()
    theta = math.asin(LAMBDA * s)
    return s, x, y, z, v_index, math.sin(2 * theta)


def reflection(h, N, axis=None):
    s, x, y, z, v, sin2t = geometry(h, axis)
    M = P_MAG * j0(s) * math.exp(-B_FE * s * s) * MOMENT
    Mperp = M - M.dot(x) * x
    assert abs(N.imag) < 1e-9
    return N.real, np.array([0.0, Mperp.dot(y), Mperp.dot(z)]), v, sin2t


def indices(count, lmax=3):
    out = []
    for m in range(1, 8):
        for h in range(0, m + 1):
            for k in range(-(m - h), m - h + 1):
                l = m - h - abs(k)
                for sign in ((1, -1) if l else (1,)):
                    if len(out) < count and max(abs(h), abs(k), abs(l)) <= lmax:
                        out.append((h, k, sign * l))
    return out


def main():
    rng = np.random.RandomState(20261231)
    lines = ["# made by make_single_crystal.py: cctbx nuclear structure factors, Blume-Maleev sums",
             "# moment %.4f %.4f %.4f  extinction %.4f  wavelength %.4f" % (*MOMENT, EXTINCTION, LAMBDA),
             "# kind h k l v1 v2 v3 [Pin Pout] value sigma"]
    snp = indices(16)
    frs = indices(40)
    even = [h for h in indices(120) if sum(h) % 2 == 0][:30]
    odd = [h for h in indices(120) if sum(h) % 2 == 1][:12]
    every = sorted(set(snp + frs + even + odd))
    Nof = dict(zip(every, nuclear(every)))
    for h in snp:
        N, M, v, _ = reflection(h, Nof[h])
        for i in range(3):
            P = np.eye(3)[i]
            I = N * N + M.dot(M) + 2 * N * M.dot(P)
            Pf = (P * (N * N - M.dot(M)) + 2 * N * M + 2 * M * M.dot(P)) / I
            for j in range(3):
                value = Pf[j] + 0.01 * rng.standard_normal()
                lines.append("snp %d %d %d %.8f %.8f %.8f %d %d %d %d %d %d %.6f %.6f" % (
                    *h, *v, *np.eye(3)[i].astype(int), *np.eye(3)[j].astype(int), value, 0.01))
    for kind in ("fr", "int", "frodd"):
        # Flipping ratios where N dominates (h + k + l even): where N - M_z passes 0 the ratio has a pole.
        # Those of h + k + l odd (N = b_Fe - b_O) come last, as their own kind, so the others stay as they were.
        chosen = {"fr": even, "int": frs, "frodd": odd}[kind]
        ratio = kind != "int"
        for h, axis in [(h, u) for h in chosen for u in (mountings(h) if ratio else [None])]:
            N, M, v, sin2t = reflection(h, Nof[h], axis)
            if ratio:
                Ip = N * N + M.dot(M) + 2 * N * M[2]
                Im = N * N + M.dot(M) - 2 * N * M[2]
                value = Ip * extinction(Ip, sin2t) / (Im * extinction(Im, sin2t))
            else:
                value = N * N * extinction(N * N, sin2t) + M.dot(M) * extinction(M.dot(M), sin2t)
            sigma = 0.002 * abs(value)
            lines.append("%s %d %d %d %.8f %.8f %.8f %.8f %.8f" % (
                kind, *h, *v, value + sigma * rng.standard_normal(), sigma))
    with open(os.path.join(HERE, "single_crystal_fe.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
