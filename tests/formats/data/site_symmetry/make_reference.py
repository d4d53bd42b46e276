#!/usr/bin/python3
"""Writes the CIF fixtures of this folder and reference.txt, their structure factors and averaged tensors
from cctbx.

Four cells given by _atom_site_aniso_beta_ij (C2/c with beta 105 deg, P-1, P6_3/mmc, I4/mmm; every site's
tensor obeys its site symmetry) and two given by U_ij that break it (Mn on the 3-fold axis of P6_3/mmc with
U12 = 0 instead of U11/2, Cu on the 4-fold axis of I4/mmm with U11 != U22). reference.txt holds, for each
file and reflection, the structure factor of each element's atoms with a scattering length of 1 (cctbx's
direct summation over the unit cell, u_star = beta / (2 pi^2); 0 at systematic absences, which cctbx's
sum does not test), so that a test weighs them by its own
scattering lengths; and for the broken files the tensor cctbx's site symmetry averages each site's to
(site_symmetry.average_u_star), the F lines made with the averaged tensors.

usage: make_reference.py   (run in this folder; needs cctbx: python3-cctbx)
"""
import math
import os

from cctbx import adptbx, crystal, miller, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering

TWO_PI_SQ = 2 * math.pi ** 2

# name, cell, symbol, sites (label, element, position, beta 11 22 33 12 13 23 or None for U below), form
BETA = [
    ("beta_c2c", (9.71, 8.89, 5.26, 90, 105.3, 90), "C 1 2/c 1",
     [("Fe1", "Fe", (0, 0.3071, 0.25), (0.0021, 0.0018, 0.0074, 0, 0.0009, 0)),
      ("O1", "O", (0.1183, 0.0917, 0.1422), (0.0031, 0.0027, 0.0102, 0.0004, 0.0011, -0.0007))]),
    ("beta_p1bar", (5.12, 6.23, 7.34, 82.1, 97.4, 104.2), "P -1",
     [("Cu1", "Cu", (0, 0, 0), (0.0052, 0.0041, 0.0030, 0.0008, -0.0006, 0.0011)),
      ("O1", "O", (0.2317, 0.3861, 0.1244), (0.0071, 0.0052, 0.0044, -0.0012, 0.0009, 0.0006))]),
    ("beta_p63mmc", (2.91, 2.91, 4.72, 90, 90, 120), "P 63/m m c",
     [("Mn1", "Mn", (0, 0, 0), (0.0112, 0.0112, 0.0061, 0.0056, 0, 0)),
      ("O1", "O", (1 / 3, 2 / 3, 0.25), (0.0143, 0.0143, 0.0088, 0.00715, 0, 0))]),
    ("beta_i4mmm", (3.87, 3.87, 12.61, 90, 90, 90), "I 4/m m m",
     [("Cu1", "Cu", (0, 0, 0), (0.0061, 0.0061, 0.0009, 0, 0, 0)),
      ("O1", "O", (0, 0.5, 0), (0.0052, 0.0093, 0.0011, 0, 0, 0)),
      ("La1", "La", (0, 0, 0.3612), (0.0048, 0.0048, 0.0005, 0, 0, 0))]),
]
# U_ij (A^2) that break the site symmetry of the first site
BROKEN = [
    ("u_broken_p63mmc", (2.91, 2.91, 4.72, 90, 90, 120), "P 63/m m c",
     [("Mn1", "Mn", (0, 0, 0), (0.012, 0.012, 0.009, 0.0, 0.0, 0.0)),
      ("O1", "O", (1 / 3, 2 / 3, 0.25), (0.015, 0.015, 0.011, 0.0075, 0, 0))]),
    ("u_broken_i4mmm", (3.87, 3.87, 12.61, 90, 90, 90), "I 4/m m m",
     [("Cu1", "Cu", (0, 0, 0), (0.010, 0.006, 0.014, 0, 0, 0)),
      ("O1", "O", (0, 0.5, 0), (0.008, 0.014, 0.017, 0, 0, 0))]),
]
REFLECTIONS = [(1, 0, 0), (0, 1, 1), (1, 1, 0), (2, 0, 1), (1, -2, 3), (-3, 1, 2), (6, -8, -2), (-4, -1, -2),
               (-5, 4, -2), (2, 2, 4), (0, 0, 6), (3, -1, -5), (4, 3, 1), (-2, 5, 3)]
TAGS = ["11", "22", "33", "12", "13", "23"]


def u_star_of(cell, values, form):
    if form == "beta":
        return tuple(v / TWO_PI_SQ for v in values)
    return adptbx.u_cif_as_u_star(cell, values)


def write_cif(name, cellp, symbol, sites, form):
    symmetry = crystal.symmetry(unit_cell=cellp, space_group_symbol=symbol)
    cell = symmetry.unit_cell()
    lines = [f"# {symbol} given by _atom_site_aniso_{'beta' if form == 'beta' else 'U'}_ij; written by "
             "make_reference.py for the site-symmetry tests.", f"data_{name}"]
    for k, v in zip(["a", "b", "c"], cellp[:3]):
        lines.append(f"_cell_length_{k} {v}")
    for k, v in zip(["alpha", "beta", "gamma"], cellp[3:]):
        lines.append(f"_cell_angle_{k} {v}")
    lines.append(f"_symmetry_space_group_name_H-M '{symbol}'")
    lines += ["loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
              "_atom_site_fract_z", "_atom_site_U_iso_or_equiv"]
    for label, element, x, values in sites:
        ueq = adptbx.u_star_as_u_iso(cell, u_star_of(cell, values, form))
        lines.append(f"{label} {element} {x[0]:.6f} {x[1]:.6f} {x[2]:.6f} {ueq:.6f}")
    lines += ["loop_", "_atom_site_aniso_label"] + [f"_atom_site_aniso_{'beta' if form == 'beta' else 'U'}_{t}"
                                                   for t in TAGS]
    for label, element, x, values in sites:
        lines.append(label + " " + " ".join(f"{v:.6f}" for v in values))
    with open(name + ".cif", "w") as f:
        f.write("\n".join(lines) + "\n")
    return symmetry


def partial_factors(symmetry, sites, u_stars):
    """F of each element's atoms, scattering length 1, by cctbx's direct summation."""
    out = {}
    for element in sorted({s[1] for s in sites}):
        scatterers = flex.xray_scatterer()
        for (label, el, x, _), u in zip(sites, u_stars):
            if el != element:
                continue
            sc = xray.scatterer(label=label, site=x, u=u, occupancy=1.0)
            sc.scattering_type = "X"
            scatterers.append(sc)
        xs = xray.structure(special_position_settings=symmetry.special_position_settings(min_distance_sym_equiv=0.01),
                            scatterers=scatterers)
        xs.scattering_type_registry(custom_dict={"X": xray_scattering.gaussian(1.0)})
        indices = miller.set(symmetry, flex.miller_index(REFLECTIONS), anomalous_flag=True)
        f = indices.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
        # cctbx's sum takes every index as allowed: a systematic absence is 0
        absent = indices.sys_absent_flags().data()
        out[element] = [0j if a else v for v, a in zip(f, absent)]
    return out


def main():
    rows = ["# file h k l element Re(F) Im(F) (scattering length 1) | U file label U11 U22 U33 U12 U13 U23 "
            "(averaged by cctbx's site symmetry); make_reference.py"]
    for name, cellp, symbol, sites in BETA + BROKEN:
        form = "beta" if name.startswith("beta") else "U"
        symmetry = write_cif(name, cellp, symbol, sites, form)
        cell = symmetry.unit_cell()
        settings = symmetry.special_position_settings(min_distance_sym_equiv=0.01)
        u_stars = []
        for label, element, x, values in sites:
            u = u_star_of(cell, values, form)
            averaged = settings.site_symmetry(x).average_u_star(u)
            if form == "U":
                rows.append(f"U {name}.cif {label} " + " ".join(f"{v:.10g}" for v in adptbx.u_star_as_u_cif(cell, averaged)))
            u_stars.append(averaged)
        for element, values in partial_factors(symmetry, sites, u_stars).items():
            for h, f in zip(REFLECTIONS, values):
                rows.append(f"F {name}.cif {h[0]} {h[1]} {h[2]} {element} {f.real:.10g} {f.imag:.10g}")
    with open("reference.txt", "w") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
