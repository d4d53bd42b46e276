#!/usr/bin/python3
"""Reference nuclear structure factors of real structures, computed with cctbx.

Writes tests/core/model/data/hkl_structure_factors.txt, read by the reflection tests. For each
structure: the cell, every atom of the unit cell (cctbx's expansion to P1) with its displacement
parameters, and for a set of reflections the neutron structure factor (1992 neutron table) and the
X-ray structure factor (International Tables 1992 four-Gaussian form factors, no dispersion).

The reflection code uses the phase factor exp(-2 pi i h.r); cctbx uses exp(+2 pi i h.r). The value
written for h is therefore cctbx's F(-h), which equals the sum with exp(-2 pi i h.r) also for
complex scattering lengths.

Run with the system interpreter:  /usr/bin/python3 generators/data/make_hkl_reference.py
"""
import os
import sys

from cctbx import adptbx, crystal, miller, xray
from cctbx.array_family import flex

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "core", "model", "data",
                   "hkl_structure_factors.txt")

# name, cell, space group, the program's symbol of the group, atoms (label, element, site, occupancy, B or U_cart of an anisotropic atom)
STRUCTURES = [
    ("NaCl", (5.6402, 5.6402, 5.6402, 90, 90, 90), "F m -3 m", "Fm-3m",
     [("Na", "Na", (0, 0, 0), 1.0, 1.6), ("Cl", "Cl", (0.5, 0.5, 0.5), 1.0, 1.2)]),
    ("rutile", (4.5937, 4.5937, 2.9587, 90, 90, 90), "P 42/m n m", "P42/mnm",
     [("Ti", "Ti", (0, 0, 0), 1.0, 0.42), ("O", "O", (0.30478, 0.30478, 0), 1.0, 0.61)]),
    ("corundum", (4.7589, 4.7589, 12.991, 90, 90, 120), "R -3 c :H", "R-3c_RH2",
     [("Al", "Al", (0, 0, 0.35216), 1.0, (0.0030, 0.0030, 0.0029, 0.0015, 0.0, 0.0)),
      ("O", "O", (0.30624, 0, 0.25), 0.97, 0.35)]),
    ("wurtzite", (3.2496, 3.2496, 5.2042, 90, 90, 120), "P 63 m c", "P63mc",
     [("Zn", "Zn", (1 / 3, 2 / 3, 0), 1.0, 0.55), ("O", "O", (1 / 3, 2 / 3, 0.3819), 1.0, 0.62)]),
    ("LiFePO4", (10.332, 6.010, 4.692, 90, 90, 90), "P n m a", "Pnma",
     [("Li", "Li", (0, 0, 0), 1.0, 1.1), ("Fe", "Fe", (0.28220, 0.25, 0.97470), 1.0, 0.45),
      ("P", "P", (0.09480, 0.25, 0.41820), 1.0, 0.35),
      ("O1", "O", (0.09660, 0.25, 0.74280), 1.0, 0.50), ("O2", "O", (0.45710, 0.25, 0.20600), 1.0, 0.52),
      ("O3", "O", (0.16570, 0.04690, 0.28500), 1.0, (0.0060, 0.0070, 0.0050, 0.0010, -0.0005, 0.0008))]),
    ("monoclinic", (7.123, 5.432, 9.876, 90, 104.3, 90), "P 1 21/c 1", "P21/c",
     [("Mn", "Mn", (0.1234, 0.2345, 0.3456), 1.0, 0.7), ("O", "O", (0.4321, 0.1111, 0.0987), 0.8, 1.3),
      ("C", "C", (0.2500, 0.6789, 0.8123), 1.0, (0.010, 0.012, 0.008, 0.002, 0.001, -0.003))]),
]


def build(cell, sg, atoms):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sg)
    sc = flex.xray_scatterer()
    for label, element, site, occ, adp in atoms:
        if isinstance(adp, tuple):
            u_star = adptbx.u_cart_as_u_star(cs.unit_cell(), adp)
            sc.append(xray.scatterer(label=label, site=site, u=u_star, occupancy=occ, scattering_type=element))
        else:
            sc.append(xray.scatterer(label=label, site=site, b=adp, occupancy=occ, scattering_type=element))
    return xray.structure(crystal_symmetry=cs, scatterers=sc)


def fcalc(xs, indices, table):
    s = xs.deep_copy_scatterers()
    s.scattering_type_registry(table=table)
    ms = miller.set(crystal_symmetry=s.crystal_symmetry(), indices=indices, anomalous_flag=True)
    return ms.structure_factors_from_scatterers(xray_structure=s, algorithm="direct").f_calc().data()


def main():
    lines = ["# Reference nuclear structure factors from cctbx (generators/data/make_hkl_reference.py).",
             "# structure NAME a b c alpha beta gamma",
             "# group SYMBOL (the program's notation); site: an asymmetric-unit site, fields as for atom",
             "# atom LABEL ELEMENT x y z occupancy B beta11 beta22 beta33 beta12 beta13 beta23 aniso",
             "# refl h k l ReFneutron ImFneutron ReFxray ImFxray   (10^-12 cm; electrons; phase exp(-2 pi i h.r))"]
    for name, cell, sg, symbol, atoms in STRUCTURES:
        xs = build(cell, sg, atoms)
        p1 = xs.expand_to_p1(sites_mod_positive=True)
        lines.append("structure %s %.6f %.6f %.6f %.6f %.6f %.6f" % ((name,) + tuple(cell)))
        lines.append("group %s" % symbol)
        for s in xs.scatterers():
            beta = adptbx.u_star_as_beta(s.u_star) if s.flags.use_u_aniso() else (0, 0, 0, 0, 0, 0)
            b = 0.0 if s.flags.use_u_aniso() else adptbx.u_as_b(s.u_iso)
            x = s.site
            lines.append("site %s %s %.10f %.10f %.10f %.6f %.6f %.10f %.10f %.10f %.10f %.10f %.10f %d" % (
                s.label, s.scattering_type, x[0], x[1], x[2], s.occupancy, b,
                beta[0], beta[1], beta[2], beta[3], beta[4], beta[5], 1 if s.flags.use_u_aniso() else 0))
        uc = p1.unit_cell()
        for s in p1.scatterers():
            if s.flags.use_u_aniso():
                beta = adptbx.u_star_as_beta(s.u_star)
                b = 0.0
                aniso = 1
            else:
                beta = (0, 0, 0, 0, 0, 0)
                b = adptbx.u_as_b(s.u_iso)
                aniso = 0
            x = s.site
            lines.append("atom %s %s %.10f %.10f %.10f %.6f %.6f %.10f %.10f %.10f %.10f %.10f %.10f %d" % (
                s.label, s.scattering_type, x[0], x[1], x[2], s.occupancy, b,
                beta[0], beta[1], beta[2], beta[3], beta[4], beta[5], aniso))
        # General reflections of the whole sphere (absent ones included), every third one up to 40.
        ms = miller.build_set(crystal_symmetry=p1.crystal_symmetry(), anomalous_flag=True, d_min=1.1)
        chosen = [h for h in ms.indices() if sum(abs(i) for i in h) <= 7][::3][:40]
        neg = flex.miller_index([(-h[0], -h[1], -h[2]) for h in chosen])
        # Summed over the expanded cell: cctbx's symmetry sum assumes the index is not absent.
        fn = fcalc(p1, neg, "neutron") / 10.0  # cctbx gives fm
        fx = fcalc(p1, neg, "it1992")
        for h, a, b in zip(chosen, fn, fx):
            lines.append("refl %d %d %d %.8f %.8f %.8f %.8f" % (h[0], h[1], h[2], a.real, a.imag, b.real, b.imag))
        del uc
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", os.path.normpath(OUT), file=sys.stderr)


if __name__ == "__main__":
    main()
