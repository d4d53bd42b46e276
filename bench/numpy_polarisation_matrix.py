#!/usr/bin/python3
"""Polarisation matrices in plain numpy, beside bench/bench_polarisation.cpp: the same structure, the same
reflections and the same arithmetic, timed in CPU time.

    taskset -c 3 /usr/bin/python3 bench/numpy_polarisation_matrix.py --bench build-rel/bench/bench_polarisation

The structure: a 10.2 x 11.3 x 12.4 A orthorhombic P1 cell of 50 Fe3+ atoms (scattering length 0.945,
<j0> of the ion, B = 0.4 A^2, occupancy 1), positions on a Kronecker sequence, real moments
m_j = 3 (sin(1.3 j + 0.2), cos(0.7 j + 0.5), sin(2.1 j + 1.1)) along a, b, c; the first 2,000 of
h = 0..19, k, l = -5..5 (without 000); wavelength 0.83 A, one extinction parameter 0.1 (the size-1 model),
vertical axis c*. Two passes are timed:

  full      F_N, F_M (with its interaction vector, both corrected for extinction) and the nine elements
            P_ij = P'_j(P_in = e_i) of every reflection;
  elements  the nine elements alone, from given N and interaction vectors in the cell-axis frame: the
            polarisation frame of each reflection, M in it, then for each incident axis I and P'I once,
            shared by its three outgoing axes.

Each pass is vectorised over reflections (and atoms); the form factor and the displacement factor are
computed once per distinct (ion, B) and reflection, as the project does for equal coefficients. The check
values are the benchmark's counters "mean_F2" (mean |F_N|^2 after extinction) and "mean_element"
(mean of the 9 x 2,000 elements).
"""

import argparse
import json
import subprocess
import sys
import time

import numpy as np

P0 = 0.2695420113693928  # 10^-12 cm per Bohr magneton
B_FE = 0.945
J0_FE3 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)
CELL = (10.2, 11.3, 12.4, 90.0, 90.0, 90.0)
ATOMS, REFLECTIONS = 50, 2000
WAVELENGTH, EXTINCTION = 0.83, 0.1


def frac(x):
    return x - np.floor(x)


def structure():
    j = np.arange(ATOMS, dtype=float)
    xyz = np.stack([frac(0.1 + j * 0.6180339887498949), frac(0.2 + j * 0.7548776662466927),
                    frac(0.3 + j * 0.5698402909980532)], axis=1)
    m = 3.0 * np.stack([np.sin(1.3 * j + 0.2), np.cos(0.7 * j + 0.5), np.sin(2.1 * j + 1.1)], axis=1)
    j0 = np.tile(np.array(J0_FE3), (ATOMS, 1))
    B = np.full(ATOMS, 0.4)
    b = np.full(ATOMS, B_FE)
    occ = np.ones(ATOMS)
    return xyz, m, j0, B, b, occ


def reflections():
    out = []
    for h in range(20):
        for k in range(-5, 6):
            for l in range(-5, 6):
                if (h or k or l) and len(out) < REFLECTIONS:
                    out.append((h, k, l))
    return np.array(out, dtype=float)


def cell_basis(a, b, c, al, be, ga):
    """Direct and reciprocal basis vectors as columns (a along x, b in the x-y plane)."""
    al, be, ga = np.radians([al, be, ga])
    ca, cb, cg, sg = np.cos(al), np.cos(be), np.cos(ga), np.sin(ga)
    A = np.array([[a, 0, 0], [b * cg, b * sg, 0],
                  [c * cb, c * (ca - cb * cg) / sg, 0]]).T
    A[2, 2] = np.sqrt(c * c - A[0, 2] ** 2 - A[1, 2] ** 2)
    V = np.linalg.det(A)
    R = np.stack([np.cross(A[:, 1], A[:, 2]), np.cross(A[:, 2], A[:, 0]), np.cross(A[:, 0], A[:, 1])],
                 axis=1) / V
    return A, R


def extinction(F2, sin2t):
    return 1.0 / np.sqrt(1.0 + 0.001 * EXTINCTION * F2 * WAVELENGTH ** 3 / sin2t)


class Model:
    def __init__(self):
        self.xyz, self.m, j0, B, self.b, self.occ = structure()
        self.H = reflections()
        self.A, self.R = cell_basis(*CELL)
        self.frame = self.A / np.linalg.norm(self.A, axis=0)
        self.frame_inv = np.linalg.inv(self.frame)
        # Distinct (ion, B) pairs and each atom's pair.
        keys = np.concatenate([j0, B[:, None]], axis=1)
        self.kinds, self.kind_of = np.unique(keys, axis=0, return_inverse=True)
        self.kind_of = self.kind_of.reshape(-1)
        self.vertical = np.array([0.0, 0.0, 1.0])
        self.axes = np.eye(3)

    def geometry(self):
        Q = self.H @ self.R.T
        Qlen = np.linalg.norm(Q, axis=1)
        x = Q / Qlen[:, None]
        zc = self.R @ self.vertical
        z = np.broadcast_to(zc / np.linalg.norm(zc), x.shape)
        y = np.cross(z, x)
        return Qlen, x, y, z

    def structure_factors(self):
        Qlen, x, y, z = self.geometry()
        s = 0.5 * Qlen  # sin(theta) / lambda
        s2 = s * s
        sin2t = np.sin(2 * np.arcsin(WAVELENGTH * s))
        k = self.kinds
        ffT = (k[:, 0] * np.exp(-np.outer(s2, k[:, 1])) + k[:, 2] * np.exp(-np.outer(s2, k[:, 3])) +
               k[:, 4] * np.exp(-np.outer(s2, k[:, 5])) + k[:, 6])
        T = np.exp(-np.outer(s2, k[:, 7]))
        ffT = (ffT * T)[:, self.kind_of]
        T = T[:, self.kind_of]
        phase = np.exp(-2j * np.pi * (self.H @ self.xyz.T))
        FN = (phase * (T * (self.b * self.occ))).sum(axis=1)
        FN = FN * np.sqrt(extinction(np.abs(FN) ** 2, sin2t))
        FM = (phase * (ffT * (P0 * self.occ))) @ self.m
        Fcart = FM @ self.frame.T
        Qm_cart = Fcart - x * np.einsum("ij,ij->i", x, Fcart)[:, None]
        Qm = Qm_cart @ self.frame_inv.T
        Qm = Qm * np.sqrt(extinction((np.abs(Qm) ** 2).sum(axis=1), sin2t))[:, None]
        return FN, Qm, (x, y, z)

    def elements(self, N, Qm, frame_axes=None):
        """The nine elements (reflection, in, out) from N and the interaction vector in the cell-axis frame."""
        _, y, z = frame_axes if frame_axes is not None else self.geometry()[1:]
        Mc = Qm @ self.frame.T
        My = np.einsum("ij,ij->i", Mc, y)
        Mz = np.einsum("ij,ij->i", Mc, z)
        nn = np.abs(N) ** 2
        yy, zz = np.abs(My) ** 2, np.abs(Mz) ** 2
        NMy, NMz, MyMz = np.conj(N) * My, np.conj(N) * Mz, np.conj(My) * Mz
        out = np.empty((len(N), 3, 3))
        d = nn - yy - zz
        for i, P in enumerate(self.axes):
            px, py, pz = P
            I = nn + yy + zz + 2 * py * NMy.real + 2 * pz * NMz.real - 2 * px * MyMz.imag
            PI = np.stack([d * px - 2 * pz * NMy.imag + 2 * py * NMz.imag + 2 * MyMz.imag,
                           d * py + 2 * NMy.real + 2 * py * yy + 2 * pz * MyMz.real - 2 * px * NMz.imag,
                           d * pz + 2 * NMz.real + 2 * py * MyMz.real + 2 * pz * zz + 2 * px * NMy.imag],
                          axis=1)
            out[:, i, :] = (PI @ self.axes.T) / I[:, None]
        return out

    def full(self):
        FN, Qm, axes = self.structure_factors()
        return FN, self.elements(FN, Qm, axes)


def cpu_best(fn, repeats):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.process_time()
        fn()
        best = min(best, time.process_time() - t0)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", help="path of the project's bench_polarisation program")
    parser.add_argument("--repeats", type=int, default=20)
    args = parser.parse_args()

    model = Model()
    FN, P = model.full()
    _, Qm, _ = model.structure_factors()
    t_full = cpu_best(model.full, args.repeats)
    t_elements = cpu_best(lambda: model.elements(FN, Qm), args.repeats * 5)
    print(f"numpy {np.__version__}: {ATOMS} atoms, {len(model.H)} reflections, nine elements each")
    print(f"full reflections: {t_full * 1e3:.3f} ms   nine elements from N and M: {t_elements * 1e3:.3f} ms")
    print(f"check: mean_F2 {np.mean(np.abs(FN) ** 2):.6f}  mean_element {np.mean(P):.9f}")
    if not args.bench:
        return 0
    out = subprocess.run([args.bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    rows = {b["name"]: b for b in json.loads(out)["benchmarks"]}

    def median(name):
        b = rows[name + "_median"]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        return b["cpu_time"] * scale, b

    for name, t_peer in (("BM_PolarisationFullReflections", t_full),
                         ("BM_PolarisationNineElements", t_elements),
                         ("BM_PolarisationObservationPass", t_full)):
        t, b = median(name)
        print(f"{name}: {t * 1e3:.3f} ms, ratio project / numpy {t / t_peer:.2f}"
              f"  (mean_element {b.get('mean_element', float('nan')):.9f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
