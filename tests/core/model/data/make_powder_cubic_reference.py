#!/usr/bin/python3
"""Reference neutron powder intensities of NaCl and Si, computed with cctbx.

Writes powder_cubic_reference.txt next to this script. For every reflection family of the structure
between 2theta = 10 and 140 degrees at the wavelength below: the indices cctbx chooses, 2theta, d, the
multiplicity of the family (Friedel mates merged), |F|^2 with the 1992 neutron table (10^-24 cm^2) and the
Lorentz factor 1 / (sin theta sin 2theta) of constant-wavelength neutron diffraction.

Run with the system interpreter:  /usr/bin/python3 tests/core/model/data/make_powder_cubic_reference.py
"""
import math
import os

from cctbx import crystal, miller, xray
from cctbx.array_family import flex

WAVELENGTH = 1.5
TWO_THETA_MIN, TWO_THETA_MAX = 10.0, 140.0
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "powder_cubic_reference.txt")

# name, cell edge, cctbx group, the program's group symbol, sites (element, position, isotropic B)
STRUCTURES = [
    ("NaCl", 5.6402, "F m -3 m", "Fm-3m", [("Na", (0, 0, 0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)]),
    ("Si", 5.4309, "F d -3 m :2", "Fd-3m_OC2", [("Si", (0.125, 0.125, 0.125), 0.46)]),
]


def main():
    lines = ["# Neutron powder reference from cctbx (make_powder_cubic_reference.py), lambda %.4f A" % WAVELENGTH,
             "# structure NAME a GROUP",
             "# site ELEMENT x y z B",
             "# refl h k l twotheta d multiplicity F2 lorentz"]
    d_min = WAVELENGTH / (2 * math.sin(math.radians(TWO_THETA_MAX / 2))) * 0.999
    for name, a, sg, symbol, sites in STRUCTURES:
        cs = crystal.symmetry(unit_cell=(a, a, a, 90, 90, 90), space_group_symbol=sg)
        sc = flex.xray_scatterer()
        for element, x, b in sites:
            sc.append(xray.scatterer(label=element, site=x, b=b, scattering_type=element))
        xs = xray.structure(crystal_symmetry=cs, scatterers=sc)
        xs.scattering_type_registry(table="neutron")
        ms = miller.build_set(crystal_symmetry=cs, anomalous_flag=False, d_min=d_min)
        f = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
        lines.append("structure %s %.6f %s" % (name, a, symbol))
        for element, x, b in sites:
            lines.append("site %s %.6f %.6f %.6f %.4f" % (element, x[0], x[1], x[2], b))
        rows = []
        for h, F, m, d in zip(ms.indices(), f.data(), ms.multiplicities().data(), ms.d_spacings().data()):
            s = WAVELENGTH / (2 * d)
            if s >= 1:
                continue
            theta = math.asin(s)
            tt = math.degrees(2 * theta)
            if tt < TWO_THETA_MIN or tt > TWO_THETA_MAX:
                continue
            F2 = abs(F / 10.0) ** 2  # cctbx gives fm
            rows.append((tt, h, d, m, F2, 1 / (math.sin(theta) * math.sin(2 * theta))))
        for tt, h, d, m, F2, L in sorted(rows):
            lines.append("refl %d %d %d %.8f %.8f %d %.10f %.10f" % (h[0], h[1], h[2], tt, d, m, F2, L))
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
