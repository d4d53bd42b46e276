#!/usr/bin/python3
"""Synthetic neutron powder patterns for the refinements that must bring reflections into the list.

Writes refit_lamno3.txt and refit_nacl.txt next to this script. Each pattern is summed here from cctbx's
structure factors (the 1992 neutron table, isotropic B), multiplicities (Friedel mates merged) and the
constant-wavelength neutron Lorentz factor 1 / (sin theta sin 2theta), with a Gaussian of FWHM
H^2 = U tan^2 theta + V tan theta + W normalised to unit area, on a flat background; every reflection of
the structure enters, wherever its centre lies. Counts are drawn with fixed-seed Poisson noise and sigma is
the square root of the expected count each is drawn from, the Poisson standard deviation. (The square root of
the observed count would tie each weight to its point's noise: low counts weigh more, and a least-squares
fit then lies about one count per point low, four esds in a background refined over the thousands of points
of a time-of-flight bank.)

- LaMnO3 (Pnma), 10-150 deg at 1.8447 A: its last reflections lie close below 150 deg.
- NaCl (Fm-3m), 40-114.4 deg at 1.5 A: (0 6 2) at 114.49 deg lies just past the last point, its tail in
  the data.
- NaCl with Pearson VII peaks (refit_nacl_pearson.txt), 20-140 deg at 1.5 A: the exponent m = 3, the
  profile (Gamma(m) / Gamma(m - 1/2)) 2 sqrt(2^(1/m) - 1) / (H sqrt(pi)) (1 + 4 (2^(1/m) - 1) D^2 / H^2)^-m
  of unit area and FWHM H (checked below by a sum on a fine grid).
- NaCl textured along [001] (refit_nacl_texture.txt), 20-140 deg at 1.5 A, Gaussian peaks: the
  March-Dollase factor (G1^2 cos^2 a + sin^2 a / G1)^(-3/2), G1 = 0.8, a the angle between the
  reflection's reciprocal vector and c*, averaged over the members of each family (Dollase 1986; Friedel
  mates count once). refit_nacl_texture_weak.txt: the same with a fiftieth of the counts, where G1 and
  1/G1 fit alike.
- NaCl with the zero shift 0.05 deg (refit_nacl_zero.txt), 20-140 deg at 1.5 A; refit_nacl_zero2.txt the
  same powder at 1.6 A with the zero -0.08 deg; refit_nacl_shift.txt with the peaks moved by
  -0.08 cos 2theta + 0.1 sin 2theta deg.
- NaCl (0.6) and KCl (0.4) in one pattern (refit_nacl_kcl.txt), 20-140 deg at 1.5 A: each phase's
  intensities times its volume fraction.
- Magnetic satellites alone (refit_fe_satellites.txt): one Fe3+ moment in a primitive orthorhombic cell
  modulated with k = (0, 0, 0.3), 5-70 deg at 2.4 A, |M_perp|^2 with <j0> summed directly over every H + k
  and H - k (no cctbx).
  refit_fe_nuclear_satellites.txt: the same satellites beside the iron's nuclear peaks (cctbx, B = 0).
- The ferromagnet of make_single_crystal.py (P1, 4.1 x 4.6 x 5.3 A, Fe at the origin, O at the body
  centre) with its nuclear scattering alone (refit_fe_o.txt), 15-110 deg at 1.5 A: the pattern a
  refinement of its polarisation matrices takes up with the magnetic contribution off; refit_fe_o_mag.txt
  the same with its magnetic scattering too: |M_perp|^2 of M = p <j0>(s) exp(-B s^2) m on the iron, the
  moment m = (1.8, -0.9, 2.6) muB along the cell edges, p = 0.2695420 1e-12 cm / muB and the International
  Tables' <j0> of Fe3+, as make_single_crystal.py writes them.
- NaCl on a time-of-flight bank (refit_nacl_tof.txt): t = zero + difc d, a Gaussian of variance
  sigma^2 = W + V d^2 + U d^4 convolved with back-to-back exponentials of rise alpha = A1 + A2/d and decay
  beta = A3 + A4/d^4 (unit area, written out below and checked against a direct numerical convolution),
  the Lorentz factor d^4 sin theta_bank; 3110-14060 us: (9 1 1) lies just below the first point, (2 0 0)
  just past the last. refit_nacl_tof_sharp.txt: the same with peaks about a third as wide, 4000-12000 us;
  refit_nacl_tof_d2.txt that bank with t = zero + difc d + 4 d^2.

Run with the system interpreter:  /usr/bin/python3 tests/fit/data/make_refit_patterns.py
"""
import math
import os

import numpy as np
from cctbx import crystal, miller, xray
from cctbx.array_family import flex

HERE = os.path.dirname(os.path.abspath(__file__))

CASES = [
    dict(name="lamno3", group="P n m a", symbol="Pnma", cell=(5.7418, 7.6946, 5.5329, 90, 90, 90),
         sites=[("La", (0.0490, 0.25, 0.9922), 0.45), ("Mn", (0.0, 0.0, 0.5), 0.30),
                ("O", (0.4874, 0.25, 0.0745), 0.65), ("O", (0.3066, 0.0388, 0.7256), 0.65)],
         wavelength=1.8447, first=10.0, last=150.0, step=0.05, uvw=(0.10, -0.20, 0.15), scale=0.5,
         background=150.0, seed=20261231),
    dict(name="nacl", group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
         sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
         wavelength=1.5, first=40.0, last=114.40, step=0.04, uvw=(0.0, 0.0, 0.04), scale=2.0,
         background=100.0, seed=4242),
    dict(name="nacl_pearson", group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
         sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
         wavelength=1.5, first=20.0, last=140.0, step=0.04, uvw=(0.0, 0.0, 0.04), scale=2.0,
         background=100.0, seed=9191, pearson=3.0),
    dict(name="nacl_texture", group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
         sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
         wavelength=1.5, first=20.0, last=140.0, step=0.04, uvw=(0.0, 0.0, 0.04), scale=2.0,
         background=100.0, seed=5353, march_dollase=((0, 0, 1), 0.8)),
    # the same texture with a fiftieth of the counts: G1 and 1/G1 fit alike
    dict(name="nacl_texture_weak", group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
         sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
         wavelength=1.5, first=20.0, last=140.0, step=0.04, uvw=(0.0, 0.0, 0.04), scale=0.04,
         background=8.0, seed=5454, march_dollase=((0, 0, 1), 0.8)),
    # the peaks 0.05 deg above their Bragg angles: the zero shift to find from starts several widths off
    dict(name="nacl_zero", group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
         sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
         wavelength=1.5, first=20.0, last=140.0, step=0.02, uvw=(0.0, 0.0, 0.04), scale=2.0,
         background=100.0, seed=5151, zero=0.05),
    # a second pattern of the same powder at another wavelength with another zero error: each pattern's own
    # zero to find
    dict(name="nacl_zero2", group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
         sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
         wavelength=1.6, first=20.0, last=140.0, step=0.02, uvw=(0.0, 0.0, 0.04), scale=1.5,
         background=80.0, seed=6161, zero=-0.08),
    # the peaks moved by deltaX cos 2theta + deltaY sin 2theta (sample displacement and transparency)
    dict(name="nacl_shift", group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
         sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
         wavelength=1.5, first=20.0, last=140.0, step=0.02, uvw=(0.0, 0.0, 0.04), scale=2.0,
         background=100.0, seed=7171, shift=(-0.08, 0.1)),
    dict(name="fe_o", group="P 1", symbol="P1", cell=(4.1, 4.6, 5.3, 90, 90, 90),
         sites=[("Fe", (0.0, 0.0, 0.0), 0.3), ("O", (0.5, 0.5, 0.5), 0.5)],
         wavelength=1.5, first=15.0, last=110.0, step=0.05, uvw=(0.0, 0.0, 0.04), scale=5.0,
         background=100.0, seed=6161),
    dict(name="fe_o_mag", group="P 1", symbol="P1", cell=(4.1, 4.6, 5.3, 90, 90, 90),
         sites=[("Fe", (0.0, 0.0, 0.0), 0.3), ("O", (0.5, 0.5, 0.5), 0.5)],
         wavelength=1.5, first=15.0, last=110.0, step=0.05, uvw=(0.0, 0.0, 0.04), scale=5.0,
         background=100.0, seed=6262, moment=(1.8, -0.9, 2.6)),
]

# Two phases in one pattern, NaCl and KCl, each reflection's intensity times its phase's volume fraction.
TWO_PHASES = dict(name="nacl_kcl", wavelength=1.5, first=20.0, last=140.0, step=0.02, uvw=(0.0, 0.0, 0.04),
                  scale=2.0, background=100.0, seed=8181,
                  phases=[dict(group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
                               sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
                               fraction=0.6),
                          dict(group="F m -3 m", symbol="Fm-3m", cell=(6.2931, 6.2931, 6.2931, 90, 90, 90),
                               sites=[("K", (0.0, 0.0, 0.0), 1.9), ("Cl", (0.5, 0.5, 0.5), 1.5)],
                               fraction=0.4)])

P_MAG = 0.2695420113693928
J0_FE3 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)


def magnetic_f2(case, h, d):
    """|M_perp|^2 of the iron's moment at reflection h of an orthogonal cell."""
    a, b, c = case["cell"][:3]
    q = np.array([h[0] / a, h[1] / b, h[2] / c])
    s = 1 / (2 * d)
    A, aa, B, bb, C, cc, D = J0_FE3
    j0 = A * math.exp(-aa * s * s) + B * math.exp(-bb * s * s) + C * math.exp(-cc * s * s) + D
    M = P_MAG * j0 * math.exp(-case["sites"][0][2] * s * s) * np.array(case["moment"])
    x = q / np.linalg.norm(q)
    perp = M - M.dot(x) * x
    return float(perp.dot(perp))


def pearson_vii(delta, H, m):
    k = 2 ** (1 / m) - 1
    norm = math.gamma(m) / math.gamma(m - 0.5) * 2 * math.sqrt(k) / (H * math.sqrt(math.pi))
    return norm * (1 + 4 * k * delta ** 2 / H ** 2) ** -m


def check_pearson():
    """Unit area and FWHM H, summed on a fine grid."""
    H, m = 0.3, 3.0
    t = np.arange(-400.0, 400.0, 0.0005)
    area = float(np.sum(pearson_vii(t, H, m)) * 0.0005)
    assert abs(area - 1) < 1e-5, area
    assert abs(pearson_vii(H / 2, H, m) / pearson_vii(0.0, H, m) - 0.5) < 1e-12


def march_dollase(case, h):
    """The family mean of the March-Dollase factor of reflection h."""
    direction, G1 = case["march_dollase"]
    cs = crystal.symmetry(unit_cell=case["cell"], space_group_symbol=case["group"])
    uc = cs.unit_cell()
    n = np.array(uc.reciprocal_space_vector(direction))
    n /= np.linalg.norm(n)
    members = []
    for e in miller.sym_equiv_indices(cs.space_group(), h).indices():
        m = e.h()
        if m in members or tuple(-i for i in m) in members:
            continue
        members.append(m)
    total = 0.0
    for m in members:
        g = np.array(uc.reciprocal_space_vector(m))
        c = float(np.dot(g, n) / np.linalg.norm(g))
        total += (G1 * G1 * c * c + (1 - c * c) / G1) ** -1.5
    return total / len(members)


def reflections(case):
    cs = crystal.symmetry(unit_cell=case["cell"], space_group_symbol=case["group"])
    sc = flex.xray_scatterer()
    for i, (element, x, b) in enumerate(case["sites"]):
        sc.append(xray.scatterer(label="%s%d" % (element, i), site=x, b=b, scattering_type=element))
    xs = xray.structure(crystal_symmetry=cs, scatterers=sc)
    xs.scattering_type_registry(table="neutron")
    ms = miller.build_set(crystal_symmetry=cs, anomalous_flag=False, d_min=case["wavelength"] / 2 * 1.0001)
    f = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
    out = []
    for h, F, m, d in zip(ms.indices(), f.data(), ms.multiplicities().data(), ms.d_spacings().data()):
        s = case["wavelength"] / (2 * d)
        if s >= 1:
            continue
        theta = math.asin(s)
        F2 = abs(F / 10.0) ** 2 + (magnetic_f2(case, h, d) if "moment" in case else 0.0)
        out.append((math.degrees(2 * theta), h, m, F2, 1 / (math.sin(theta) * math.sin(2 * theta))))
    return sorted(out)


def gaussian(delta, H):
    return 2 / H * math.sqrt(math.log(2) / math.pi) * np.exp(-4 * math.log(2) * (delta / H) ** 2)


def centre_of(case, tt):
    """Where the peak of a reflection at Bragg angle tt lies: the zero shift and the cos / sin 2theta terms."""
    dx, dy = case.get("shift", (0.0, 0.0))
    return tt + case.get("zero", 0.0) + dx * math.cos(math.radians(tt)) + dy * math.sin(math.radians(tt))


def write_points(out, x, counts, sigma):
    for xi, c, s in zip(x, counts, sigma):
        out.write("%.4f %.0f %.4f\n" % (xi, c, s))


def write_structure(out, case):
    out.write("group %s\n" % case["symbol"])
    out.write("cell %.6f %.6f %.6f %.4f %.4f %.4f\n" % case["cell"])
    for element, xyz, b in case["sites"]:
        out.write("site %s %.6f %.6f %.6f %.4f\n" % (element.upper(), xyz[0], xyz[1], xyz[2], b))


def main():
    for case in CASES:
        refl = reflections(case)
        n = int(round((case["last"] - case["first"]) / case["step"])) + 1
        x = case["first"] + case["step"] * np.arange(n)
        y = np.full(n, case["background"])
        U, V, W = case["uvw"]
        for tt, h, m, F2, L in refl:
            t = math.tan(math.radians(tt / 2))
            H = math.sqrt(U * t * t + V * t + W)
            if "pearson" in case:
                g = pearson_vii(x - centre_of(case, tt), H, case["pearson"])
            else:
                g = gaussian(x - centre_of(case, tt), H)
            texture = march_dollase(case, h) if "march_dollase" in case else 1.0
            y += case["scale"] * F2 * m * L * texture * g
        counts = np.random.RandomState(case["seed"]).poisson(y).astype(float)
        sigma = np.sqrt(y)  # the standard deviation of the Poisson count drawn
        path = os.path.join(HERE, "refit_%s.txt" % case["name"])
        with open(path, "w") as out:
            out.write("# made by make_refit_patterns.py from cctbx structure factors\n")
            write_structure(out, case)
            out.write("wavelength %.6f\n" % case["wavelength"])
            out.write("uvw %.6f %.6f %.6f\n" % case["uvw"])
            if case.get("zero"):
                out.write("zero %.6f\n" % case["zero"])
            if "shift" in case:
                out.write("shift %.6f %.6f\n" % case["shift"])
            out.write("scale %.6f\n" % case["scale"])
            out.write("background %.6f\n" % case["background"])
            if "pearson" in case:
                out.write("pearson %.6f\n" % case["pearson"])
            if "march_dollase" in case:
                (u, v, w), G1 = case["march_dollase"]
                out.write("marchdollase %d %d %d %.6f\n" % (u, v, w, G1))
            # the reflections near the end of the range: the fit must list them
            for tt, h, m, F2, L in refl:
                if case["last"] - 3 < tt < case["last"] + 1 and F2 * m > 1e-6:
                    out.write("edge %d %d %d %.6f\n" % (h[0], h[1], h[2], tt))
            write_points(out, x, counts, sigma)


def main_two_phases(case):
    n = int(round((case["last"] - case["first"]) / case["step"])) + 1
    x = case["first"] + case["step"] * np.arange(n)
    y = np.full(n, case["background"])
    U, V, W = case["uvw"]
    for phase in case["phases"]:
        for tt, h, m, F2, L in reflections(dict(phase, wavelength=case["wavelength"])):
            t = math.tan(math.radians(tt / 2))
            H = math.sqrt(U * t * t + V * t + W)
            y += case["scale"] * phase["fraction"] * F2 * m * L * gaussian(x - tt, H)
    counts = np.random.RandomState(case["seed"]).poisson(y).astype(float)
    sigma = np.sqrt(y)  # the standard deviation of the Poisson count drawn
    with open(os.path.join(HERE, "refit_%s.txt" % case["name"]), "w") as out:
        out.write("# made by make_refit_patterns.py from cctbx structure factors\n")
        for i, phase in enumerate(case["phases"]):
            if i > 0:
                out.write("phase\n")  # what follows up to the points is the next phase
            write_structure(out, phase)
            out.write("fraction %.6f\n" % phase["fraction"])
        out.write("wavelength %.6f\n" % case["wavelength"])
        out.write("uvw %.6f %.6f %.6f\n" % case["uvw"])
        out.write("scale %.6f\n" % case["scale"])
        out.write("background %.6f\n" % case["background"])
        write_points(out, x, counts, sigma)


# Magnetic satellites alone: one Fe3+ moment in a primitive orthorhombic cell (P1), modulated along c with
# k = (0, 0, kz): m(L) = m cos(2 pi k.L). Every satellite G = H + k and H - k (every H, Friedel mates apart)
# gets |M_perp|^2 = p^2 <j0>^2 |m - (m.e) e|^2, e the unit vector along G, times the Lorentz factor, summed
# directly here; the scale takes the constant factors.
SATELLITES = dict(name="fe_satellites", cell=(4.0, 4.5, 5.0, 90, 90, 90), moment=(3.0, 0.0, 1.0),
                  k=(0.0, 0.0, 0.3), wavelength=2.4, first=5.0, last=70.0, step=0.02, uvw=(0.0, 0.0, 0.04),
                  scale=2.0, background=60.0, seed=9292)
# The same satellites beside the iron's nuclear peaks (refit_fe_nuclear_satellites.txt).
NUCLEAR_SATELLITES = dict(SATELLITES, name="fe_nuclear_satellites", nuclear=True, seed=9393)


def j0_fe3(s):
    """<j0> of Fe3+ (International Tables C, 4.4.5)."""
    s2 = s * s
    return 0.3972 * math.exp(-13.2442 * s2) + 0.6295 * math.exp(-4.9034 * s2) - 0.0314 * math.exp(-0.3496 * s2) + 0.0044


def main_satellites(case):
    n = int(round((case["last"] - case["first"]) / case["step"])) + 1
    x = case["first"] + case["step"] * np.arange(n)
    y = np.full(n, case["background"])
    U, V, W = case["uvw"]
    if case.get("nuclear"):
        # the iron's nuclear peaks from cctbx (the moment's site, B = 0), as the constant-wavelength cases
        nuclear = dict(group="P 1", cell=case["cell"], sites=[("Fe", (0.0, 0.0, 0.0), 0.0)],
                       wavelength=case["wavelength"])
        for tt, h, m, F2, L in reflections(nuclear):
            t = math.tan(math.radians(tt / 2))
            H = math.sqrt(U * t * t + V * t + W)
            y += case["scale"] * F2 * m * L * gaussian(x - tt, H)
    add_satellites(case, x, y)
    counts = np.random.RandomState(case["seed"]).poisson(y).astype(float)
    sigma = np.sqrt(y)  # the standard deviation of the Poisson count drawn
    with open(os.path.join(HERE, "refit_%s.txt" % case["name"]), "w") as out:
        if case.get("nuclear"):
            out.write("# made by make_refit_patterns.py: nuclear peaks from cctbx, magnetic satellites "
                      "summed directly\n")
        else:
            out.write("# made by make_refit_patterns.py: magnetic satellites summed directly\n")
        out.write("group P1\n")
        out.write("cell %.6f %.6f %.6f %.4f %.4f %.4f\n" % case["cell"])
        out.write("moment MFE3 0 0 0 %.6f %.6f %.6f\n" % case["moment"])
        out.write("k %.6f %.6f %.6f\n" % case["k"])
        out.write("wavelength %.6f\n" % case["wavelength"])
        out.write("uvw %.6f %.6f %.6f\n" % case["uvw"])
        out.write("scale %.6f\n" % case["scale"])
        out.write("background %.6f\n" % case["background"])
        write_points(out, x, counts, sigma)


def add_satellites(case, x, y):
    """Adds the satellites' peaks to y."""
    U, V, W = case["uvw"]
    edges = np.array(case["cell"][:3])
    k = np.array(case["k"])
    m = np.array(case["moment"])
    p = 0.2695420113693928
    reach = [int(2 * e / case["wavelength"]) + 2 for e in edges]
    for h in range(-reach[0], reach[0] + 1):
        for kk in range(-reach[1], reach[1] + 1):
            for l in range(-reach[2], reach[2] + 1):
                for sign in (1, -1):
                    G = (np.array([h, kk, l]) + sign * k) / edges
                    q = float(np.linalg.norm(G))
                    s = case["wavelength"] * q / 2
                    if q == 0 or s >= 1:
                        continue
                    theta = math.asin(s)
                    tt = math.degrees(2 * theta)
                    if tt < case["first"] - 3 or tt > case["last"] + 3:
                        continue
                    e = G / q
                    perp = m - np.dot(m, e) * e
                    I = (p * j0_fe3(q / 2)) ** 2 * float(np.dot(perp, perp))
                    L = 1 / (math.sin(theta) * math.sin(2 * theta))
                    t = math.tan(theta)
                    H = math.sqrt(U * t * t + V * t + W)
                    y += case["scale"] * I * L * gaussian(x - tt, H)


TOF = dict(name="nacl_tof", group="F m -3 m", symbol="Fm-3m", cell=(5.6402, 5.6402, 5.6402, 90, 90, 90),
           sites=[("Na", (0.0, 0.0, 0.0), 1.6), ("Cl", (0.5, 0.5, 0.5), 1.2)],
           difc=5000.0, zero=8.0, bank=145.0, first=3110.0, last=14060.0, step=4.0,
           sigma2=(0.0, 225.0, 0.0), b2b=(0.0, 0.1, 0.03, 0.005), scale=500.0, background=100.0, seed=779)
# Peaks a third as wide: a difc 1 % off or a zero 70 us off puts them several widths away.
TOF_SHARP = dict(TOF, name="nacl_tof_sharp", first=4000.0, last=12000.0, step=1.5, sigma2=(0.0, 16.0, 0.0),
                 b2b=(0.0, 0.5, 0.1, 0.01), seed=780)
# The same bank with t = zero + difc d + 4 d^2 (us, d in A).
TOF_D2 = dict(TOF_SHARP, name="nacl_tof_d2", d2=4.0, seed=781)


def exp_erfc(e, y, g):
    """exp(e) erfc(y), where e = y^2 + log(g): by erfc's asymptotic series where it would underflow."""
    if y > 10.0:
        z = 1.0 / (y * y)
        return g * (1 - z / 2 + 3 * z * z / 4 - 15 * z ** 3 / 8 + 105 * z ** 4 / 16) / (y * math.sqrt(math.pi))
    return math.exp(e) * math.erfc(y)


def b2b_gauss(delta, alpha, beta, s2):
    """Back-to-back exponentials (exp(alpha D) below the centre, exp(-beta D) above, unit area) convolved
    with a Gaussian of variance s2: N [exp(u) erfc(y) + exp(v) erfc(z)]."""
    n = alpha * beta / (2 * (alpha + beta))
    r = math.sqrt(2 * s2)
    out = np.empty_like(delta)
    for i, dl in enumerate(delta):
        u = alpha / 2 * (alpha * s2 + 2 * dl)
        v = beta / 2 * (beta * s2 - 2 * dl)
        y = (alpha * s2 + dl) / r
        z = (beta * s2 - dl) / r
        g = math.exp(-dl * dl / (2 * s2))
        out[i] = n * (exp_erfc(u, y, g) + exp_erfc(v, z, g))
    return out


def check_b2b():
    """The closed form against the convolution summed on a fine grid."""
    alpha, beta, s2 = 0.15, 0.04, 90.0
    t = np.arange(-400.0, 600.0, 0.01)
    expo = np.where(t < 0, np.exp(alpha * np.minimum(t, 0)), np.exp(-beta * np.maximum(t, 0)))
    expo *= alpha * beta / (alpha + beta)
    for dl in (-60.0, -15.0, 0.0, 12.0, 80.0, 200.0):
        gauss = np.exp(-(dl - t) ** 2 / (2 * s2)) / math.sqrt(2 * math.pi * s2)
        direct = float(np.sum(expo * gauss) * 0.01)
        closed = float(b2b_gauss(np.array([dl]), alpha, beta, s2)[0])
        assert abs(direct - closed) < 1e-6 * max(direct, 1e-3), (dl, direct, closed)


def main_tof(case):
    cs = crystal.symmetry(unit_cell=case["cell"], space_group_symbol=case["group"])
    sc = flex.xray_scatterer()
    for i, (element, x, b) in enumerate(case["sites"]):
        sc.append(xray.scatterer(label="%s%d" % (element, i), site=x, b=b, scattering_type=element))
    xs = xray.structure(crystal_symmetry=cs, scatterers=sc)
    xs.scattering_type_registry(table="neutron")
    ms = miller.build_set(crystal_symmetry=cs, anomalous_flag=False, d_min=0.5)
    f = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
    n = int(round((case["last"] - case["first"]) / case["step"])) + 1
    x = case["first"] + case["step"] * np.arange(n)
    y = np.full(n, case["background"])
    U, V, W = case["sigma2"]
    A1, A2, A3, A4 = case["b2b"]
    sin_bank = math.sin(math.radians(case["bank"] / 2))
    refl = []
    for h, F, m, d in zip(ms.indices(), f.data(), ms.multiplicities().data(), ms.d_spacings().data()):
        F2 = abs(F / 10.0) ** 2
        t = case["zero"] + case["difc"] * d + case.get("d2", 0.0) * d * d
        s2 = W + V * d * d + U * d ** 4
        y += case["scale"] * F2 * m * d ** 4 * sin_bank * b2b_gauss(x - t, A1 + A2 / d, A3 + A4 / d ** 4, s2)
        refl.append((t, h, m, F2, d, math.sqrt(8 * math.log(2) * s2)))
    counts = np.random.RandomState(case["seed"]).poisson(y).astype(float)
    sigma = np.sqrt(y)  # the standard deviation of the Poisson count drawn
    path = os.path.join(HERE, "refit_%s.txt" % case["name"])
    with open(path, "w") as out:
        out.write("# made by make_refit_patterns.py from cctbx structure factors\n")
        out.write("group %s\n" % case["symbol"])
        out.write("cell %.6f %.6f %.6f %.4f %.4f %.4f\n" % case["cell"])
        for element, xyz, b in case["sites"]:
            out.write("site %s %.6f %.6f %.6f %.4f\n" % (element.upper(), xyz[0], xyz[1], xyz[2], b))
        out.write("tof %.6f %.6f %.6f\n" % (case["difc"], case["zero"], case["bank"]))
        if case.get("d2"):
            out.write("shift 0 %.6f\n" % case["d2"])
        out.write("sigma2 %.6f %.6f %.6f\n" % case["sigma2"])
        out.write("b2b %.6f %.6f %.6f %.6f\n" % case["b2b"])
        out.write("scale %.6f\n" % case["scale"])
        out.write("background %.6f\n" % case["background"])
        # the reflections centred within two widths outside either end: the fit must list them (their
        # position is difc d, without the zero, as the program lists it)
        for t, h, m, F2, d, fwhm in sorted(refl):
            outside = t < case["first"] or t > case["last"]
            near = case["first"] - 2 * fwhm < t < case["last"] + 2 * fwhm
            if outside and near and F2 * m > 1e-6:
                out.write("edge %d %d %d %.6f\n" % (h[0], h[1], h[2], case["difc"] * d))
        for xi, c, s in zip(x, counts, sigma):
            out.write("%.4f %.0f %.4f\n" % (xi, c, s))


if __name__ == "__main__":
    check_pearson()
    main()
    main_two_phases(TWO_PHASES)
    main_satellites(SATELLITES)
    main_satellites(NUCLEAR_SATELLITES)
    check_b2b()
    main_tof(TOF)
    main_tof(TOF_SHARP)
    main_tof(TOF_D2)
