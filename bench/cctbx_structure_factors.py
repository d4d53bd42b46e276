#!/usr/bin/python3
"""Times cctbx's direct summation of nuclear structure factors on the structures and reflection lists of
bench/bench_hkl.cpp (BM_Nuclear*), and prints nanoseconds per unit-cell atom and reflection, the unit of
the benchmark's "ns_per_atom_reflection" counter. One core: run both under the same `taskset -c N`.

    taskset -c 3 /usr/bin/python3 bench/cctbx_structure_factors.py
    taskset -c 3 build-rel/bench/bench_hkl --benchmark_filter=Nuclear

The structures are built by the same closed formulas as in the benchmark (positions from additive
recurrences, displacement parameters from the atom index), so that both programs sum the same atoms
over the same reflections. Scattering lengths come from each program's own neutron table; the check
value printed with each case is the mean |F|^2 in (10^-12 cm)^2, the benchmark's "mean_F2" counter
(equal to the precision of the two tables' scattering lengths).
"""
import sys
import time

from cctbx import adptbx, crystal, miller, xray
from cctbx.array_family import flex

ELEMENTS = ["Fe", "O", "Mn", "C", "Ni", "Co"]


def frac(x):
    return x - int(x // 1)


def position(j):
    # Kronecker sequence: well spread, no two atoms of a cell on a common special position.
    return (frac(0.1 + j * 0.6180339887498949), frac(0.2 + j * 0.7548776662466927),
            frac(0.3 + j * 0.5698402909980532))


def b_iso(j):
    return 0.3 + 0.05 * (j % 17)


def beta(j):
    # beta11 beta22 beta33 beta12 beta13 beta23 (T = exp(-h' beta h)); positive definite
    return (0.0020 + 0.0001 * (j % 7), 0.0030 + 0.0001 * (j % 5), 0.0025 + 0.0001 * (j % 3),
            0.0003, -0.0002, 0.0001)


# name, cell, cctbx symbol, asymmetric-unit sites, anisotropic, reflection box (hmax, kmax, lmax)
CASES = [
    ("P1_isotropic", (10.2, 11.3, 12.4, 90, 90, 90), "P 1", 64, False, (9, 6, 7)),
    ("P21c_anisotropic", (12.1, 9.8, 14.3, 90, 104.3, 90), "P 1 21/c 1", 16, True, (9, 6, 7)),
    ("Pnnn1_isotropic", (11.2, 12.3, 13.4, 90, 90, 90), "P n n n :1", 8, False, (9, 6, 7)),
]


def reflections(box):
    # h from 0, k and l symmetric; (0 0 0) left out; loop order h, k, l as in the benchmark.
    hmax, kmax, lmax = box
    out = []
    for h in range(0, hmax + 1):
        for k in range(-kmax, kmax + 1):
            for l in range(-lmax, lmax + 1):
                if h or k or l:
                    out.append((h, k, l))
    return out


def structure(cell, symbol, sites, aniso):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    sc = flex.xray_scatterer()
    for j in range(sites):
        element = ELEMENTS[j % len(ELEMENTS)]
        if aniso:
            u_star = adptbx.beta_as_u_star(beta(j))
            sc.append(xray.scatterer(label="A%d" % j, site=position(j), u=u_star, occupancy=1.0,
                                     scattering_type=element))
        else:
            sc.append(xray.scatterer(label="A%d" % j, site=position(j), b=b_iso(j), occupancy=1.0,
                                     scattering_type=element))
    xs = xray.structure(crystal_symmetry=cs, scatterers=sc)
    xs.scattering_type_registry(table="neutron")
    return xs


def best_time(fn, repeats):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.process_time()
        fn()
        best = min(best, time.process_time() - t0)
    return best


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    print("%-18s %6s %6s %12s %12s %10s" % ("case", "atoms", "refl", "ms", "ns/atom/refl", "mean_F2"))
    for name, cell, symbol, sites, aniso, box in CASES:
        xs = structure(cell, symbol, sites, aniso)
        atoms = xs.expand_to_p1().scatterers().size()
        ms = miller.set(crystal_symmetry=xs.crystal_symmetry(), indices=flex.miller_index(reflections(box)),
                        anomalous_flag=True)
        run = lambda: ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
        f = run().data()
        t = best_time(run, repeats)
        n = ms.size()
        check = sum(abs(x) ** 2 for x in f) / n / 100.0  # cctbx gives fm
        print("%-18s %6d %6d %12.3f %12.2f %10.4f" % (name, atoms, n, t * 1e3, t * 1e9 / (atoms * n), check))


if __name__ == "__main__":
    main()
