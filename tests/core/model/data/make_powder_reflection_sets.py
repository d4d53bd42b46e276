#!/usr/bin/python3
"""Reference powder reflection sets of oblique, hexagonal, orthorhombic, tetragonal and cubic cells, listed by gemmi.

Writes powder_reflection_sets.txt next to this script. For each pattern: the cell, the group, how the
pattern is measured (constant-wavelength neutrons or X-rays: wavelength and 2theta range; time of flight:
d = TOF / DIFC over a TOF range at one bank angle) and every reflection family with d in that range
(gemmi's reciprocal asymmetric unit without systematic absences; Friedel mates merged): d and the number
of indices in the family. The comment after each header counts the families that no index box of
ceil(d100 / d_min) per axis reaches, so that the set does test the bound.

Run with the system interpreter:  /usr/bin/python3 tests/core/model/data/make_powder_reflection_sets.py
"""
import math
import os

import gemmi

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "powder_reflection_sets.txt")

# name, the program's group, gemmi's group, cell, mode and its numbers:
#   cw   source wavelength 2theta_first 2theta_last step
#   tof  bank_2theta DIFC tof_first tof_last step
PATTERNS = [
    ("C2c_cw", "C2/c", "C 1 2/c 1", (5.4, 9.3, 11.8, 90, 113, 90), "cw", ("neutron", 1.5406, 5.0, 160.0, 0.05)),
    ("P-1_xray", "P-1", "P -1", (4.02, 9.81, 4.47, 62.5, 118.0, 71.2), "cw", ("xray", 1.540598, 5.0, 155.0, 0.05)),
    ("P-1_tof", "P-1", "P -1", (4.02, 9.81, 4.47, 62.5, 118.0, 71.2), "tof", (150.0, 7000.0, 1862.0, 2100.0, 2.0)),
    ("P63mmc_tof", "P63/mmc", "P 63/m m c", (3.209, 3.209, 5.211, 90, 90, 120), "tof", (145.0, 6500.0, 1579.5, 8000.0, 4.0)),
    ("Pnma_tof", "Pnma", "P n m a", (5.573, 7.848, 5.521, 90, 90, 90), "tof", (90.0, 4600.0, 1380.0, 1600.0, 2.0)),
    ("P63mmc_cw", "P63/mmc", "P 63/m m c", (3.209, 3.209, 5.211, 90, 90, 120), "cw", ("neutron", 1.1, 8.0, 150.0, 0.05)),
    ("P4mmm_cw", "P4/mmm", "P 4/m m m", (4.0, 4.0, 5.0, 90, 90, 90), "cw", ("neutron", 1.5, 5.0, 150.0, 0.05)),
    ("I41amd_cw", "I41/amd_OC1", "I 41/a m d :1", (3.785, 3.785, 9.514, 90, 90, 90), "cw", ("neutron", 1.2, 5.0, 150.0, 0.05)),
    ("Fm-3m_cw", "Fm-3m", "F m -3 m", (5.43, 5.43, 5.43, 90, 90, 90), "cw", ("neutron", 1.2, 5.0, 150.0, 0.05)),
    ("Pm-3m_xray", "Pm-3m", "P m -3 m", (3.905, 3.905, 3.905, 90, 90, 90), "cw", ("xray", 1.540598, 10.0, 150.0, 0.05)),
]


def d_range(mode, numbers):
    if mode == "cw":
        _, lam, t0, t1, step = numbers
        n = int(round((t1 - t0) / step))
        last = t0 + n * step
        return lam / (2 * math.sin(math.radians(last / 2))), lam / (2 * math.sin(math.radians(t0 / 2)))
    _, difc, f0, f1, step = numbers
    n = int(round((f1 - f0) / step))
    return f0 / difc, (f0 + n * step) / difc


def main():
    lines = ["# Powder reflection families from gemmi (make_powder_reflection_sets.py)",
             "# pattern NAME GROUP a b c alpha beta gamma cw SOURCE LAMBDA 2THETA_FIRST 2THETA_LAST STEP COUNT",
             "# pattern NAME GROUP a b c alpha beta gamma tof BANK_2THETA DIFC TOF_FIRST TOF_LAST STEP COUNT",
             "# d multiplicity"]
    for name, ours, hm, cell, mode, numbers in PATTERNS:
        uc = gemmi.UnitCell(*cell)
        sg = gemmi.SpaceGroup(hm)
        ops = sg.operations()
        dmin, dmax = d_range(mode, numbers)
        hkls = gemmi.make_miller_array(uc, sg, dmin, 0, True)
        rows = []
        missed = 0
        rec = uc.reciprocal()
        old = [math.ceil((1 / rec.a) / dmin), math.ceil((1 / rec.b) / dmin), math.ceil((1 / rec.c) / dmin)]
        for h in hkls:
            h = [int(x) for x in h]
            d = uc.calculate_d(h)
            if d > dmax:
                continue
            # No family may sit on a range edge, where rounding would decide.
            assert abs(d - dmin) > 1e-7 * dmin and abs(d - dmax) > 1e-7 * dmax, (name, h)
            assert not ops.is_systematically_absent(h)
            family = set()
            for op in ops:
                g = tuple(op.apply_to_hkl(h))
                family.add(g)
                family.add(tuple(-x for x in g))
            if not any(all(abs(g[i]) <= old[i] for i in range(3)) for g in family):
                missed += 1
            rows.append((d, len(family)))
        rows.sort(reverse=True)
        head = " ".join(str(x) for x in (name, ours) + cell + (mode,) + numbers)
        lines.append("pattern %s %d" % (head, len(rows)))
        lines.append("# families beyond the reciprocal-length box: %d" % missed)
        lines += ["%.9f %d" % r for r in rows]
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
