#!/usr/bin/python3
"""The CIF and magnetic CIF exports as other crystallographic readers see them.

Runs the export tests (and the sample-file road test) of test_formats with QUORVEX_CIF_EXPORT_DIR set
(they write the exports of the fixtures there), then reads every export with gemmi
(read_small_structure: cell, sites, ADPs, atoms of the unit cell), PyCifRW and pycodcif (no error),
and the magnetic ones with pymatgen (moments).
Expected values come from the fixtures as gemmi and pymatgen read them and from the structures'
known unit-cell contents. Exit 77 (skipped) when a reader module is missing.

With --window, it runs instead the main window's test that opens every CIF and magnetic CIF fixture and
exports it by File > Export > cif and mcif, and checks every export against its fixture: cell, sites,
occupancies and displacements (gemmi), the atoms of the unit cell that the listed operations generate
(against the fixture's own operations, applied here), the group the written symbol names (gemmi's
operations of it are the loop's), moments (pymatgen), the BNS number and name
(pymatgen's magnetic group table, and spglib's group of the exported structure), cctbx where it reads it.

usage: cif_outside_readers.py <test_formats> <fixture folder> [--window <test_app>]
"""
import functools
import json
import math
import re
import os
import subprocess
import sys
import tempfile
import warnings

SKIP = 77
missing = []
try:
    import gemmi
except ImportError:
    missing.append("gemmi (python3-gemmi)")
try:
    import CifFile
except ImportError:
    missing.append("CifFile (python3-pycifrw)")
try:
    import pycodcif
except ImportError:
    missing.append("pycodcif (python3-pycodcif)")
try:
    import pymatgen.core  # noqa: F401 (before its magnetic groups, which it imports in turn)
    from pymatgen.io.cif import CifParser
except ImportError:
    missing.append("pymatgen (python3-pymatgen)")
if missing:
    print("SKIPPED: missing python module(s): " + ", ".join(missing))
    sys.exit(SKIP)

# Atoms of the unit cell: 8a + 16d + 32e of spinel; 12c + 18e of corundum; four general positions of
# five sites in P2_1/n; Cu at an inversion centre of Pnnn origin 2 (4) and O in the general position (8).
NUCLEAR = {
    "spinel_origin2": 56,
    "corundum_hexagonal": 30,
    "monoclinic_labels": 20,
    "pnnn_origin2_symops": 12,
    # Te 1a, C 1b, N 3c, O 3d of P m -3 m.
    "charges_unlisted": 8,
}
MAGNETIC = ["iron_bcc_ferro", "tetragonal_afm_doubled", "lamno3_pnma", "monoclinic_anticentred_setting",
            "gadolinium_uncharged"]
# Magnetic fixtures of listed operations beside the group their BNS number names, exported: the number
# and name the fixture gives are in the export.
KEPT_GROUP = ["tetragonal_afm_along_a", "monoclinic_setting_subgroup", "triclinic_anticentred_number_only",
              "body_anticentred_orthorhombic_subset", "body_anticentred_orthorhombic_sites"]
# Of those, the fixtures whose listed operations form another group than their number names (P_I4/mmm named,
# P_Immm listed; C_c2/c named, a subgroup P_S-1 listed): the export names the group of its operations, never
# the fixture's number.
KEPT_OTHER = ["body_anticentred_orthorhombic_subset", "body_anticentred_orthorhombic_sites",
              "monoclinic_setting_subgroup"]
# Magnetic fixtures exported after a sample-file round trip.
ROAD = ["tetragonal_afm_doubled"]

failures = []
checks = [0]


def check(condition, message):
    checks[0] += 1
    if not condition:
        failures.append(message)


def wrapped(x):
    return [v - math.floor(v + 1e-9) for v in x]


def same_position(a, b):
    return all(abs(d - round(d)) < 1e-5 for d in (p - q for p, q in zip(wrapped(a), wrapped(b))))


def neutral(symbol):
    m = re.match(r"[A-Za-z][a-z]?", symbol)
    return m.group(0).capitalize() if m else symbol


def u_equivalent(cell, u):
    """U_eq = trace(N U N^T)/3 with N = A diag(a*) (the orthogonalised tensor; Fischer & Tillmanns)."""
    A = cell.orth.mat.tolist()
    r = cell.reciprocal()
    rs = [r.a, r.b, r.c]
    U = [[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]]
    N = [[A[i][j] * rs[j] for j in range(3)] for i in range(3)]
    return sum(N[i][j] * U[j][k] * N[i][k] for i in range(3) for j in range(3) for k in range(3)) / 3


def aniso(site):
    a = site.aniso
    return [a.u11, a.u22, a.u33, a.u12, a.u13, a.u23]


def compare_sites(name, ref, got, kind, equivalent_u=False):
    """Each site of the fixture found once in the export, of the same kind at the same place, with its
    occupancy and displacements; with equivalent_u, the export's U_iso is the U_eq of its tensor."""
    check(len(got.sites) == len(ref.sites), f"{name}: {len(got.sites)} sites, expected {len(ref.sites)}")
    for r in ref.sites:
        match = [s for s in got.sites if kind(s) == kind(r) and same_position(r.fract.tolist(), s.fract.tolist())]
        check(len(match) == 1, f"{name}: site {r.label} at {r.fract} not found once")
        if len(match) != 1:
            continue
        s = match[0]
        check(abs(s.occ - r.occ) < 1e-6, f"{name}: {r.label} occupancy {s.occ}, expected {r.occ}")
        # Published U_eq values carry four decimals; the export's is computed from its tensor.
        tolerance = 1e-4 if r.aniso.nonzero() else 2e-5 + 1e-4 * r.u_iso
        check(abs(s.u_iso - r.u_iso) < tolerance, f"{name}: {r.label} U_iso {s.u_iso}, expected {r.u_iso}")
        if r.aniso.nonzero():
            if equivalent_u:
                ueq = u_equivalent(got.cell, aniso(r))
                check(abs(s.u_iso - ueq) < 2e-6, f"{name}: {r.label} U_eq {s.u_iso}, from the tensor {ueq}")
            check(s.aniso.nonzero(), f"{name}: {r.label} lost its anisotropic tensor")
            for u, v in zip(aniso(r), aniso(s)):
                check(abs(u - v) < 2e-6, f"{name}: {r.label} U_ij {aniso(s)}, expected {aniso(r)}")


def compare_nuclear(name, fixture, export):
    ref = gemmi.read_small_structure(fixture)
    got = gemmi.read_small_structure(export)
    for p, q in zip(ref.cell.parameters, got.cell.parameters):
        check(abs(p - q) < 1e-4, f"{name}: cell {ref.cell.parameters} read as {got.cell.parameters}")
    group = gemmi.find_spacegroup_by_name(got.spacegroup_hm)
    check(group is not None, f"{name}: gemmi finds no group for '{got.spacegroup_hm}'")
    count = len(got.get_all_unit_cell_sites())
    check(count == NUCLEAR[name], f"{name}: {count} atoms in the unit cell, expected {NUCLEAR[name]}")
    compare_sites(name, ref, got, lambda s: neutral(s.type_symbol or s.label), equivalent_u=True)


def compare_charges(name, fixture, export):
    """Every site's element and charge as gemmi reads them from the type symbols of fixture and export; a
    fixture's type symbol without a charge takes the oxidation number of its atom-type loop."""
    ref = gemmi.read_small_structure(fixture)
    got = gemmi.read_small_structure(export)
    block = gemmi.cif.read(fixture).sole_block()
    table = block.find("_atom_type_", ["symbol", "oxidation_number"])
    oxidation = {row.str(0): int(float(row.str(1))) for row in table}
    want = sorted((s.label, s.element.name, s.charge or oxidation.get(s.type_symbol, 0)) for s in ref.sites)
    have = sorted((s.label, s.element.name, s.charge) for s in got.sites)
    check(want == have, f"{name}: gemmi reads the export's types as {have}, the fixture's as {want}")


def moments(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        parser = CifParser(path)
        structures = (parser.parse_structures(primitive=False) if hasattr(parser, "parse_structures")
                      else parser.get_structures(primitive=False))
    s = structures[0]
    out = []
    for site in s:
        m = site.properties.get("magmom")
        vec = [0.0, 0.0, 0.0] if m is None else [float(v) for v in m.moment]
        out.append((site.specie.symbol if hasattr(site.specie, "symbol") else str(site.specie),
                    tuple(round(v, 4) % 1.0 for v in site.frac_coords), tuple(round(v, 3) for v in vec)))
    return s, sorted(out)


def compare_magnetic(name, fixture, export):
    ref_s, ref = moments(fixture)
    got_s, got = moments(export)
    for p, q in zip(ref_s.lattice.abc + ref_s.lattice.angles, got_s.lattice.abc + got_s.lattice.angles):
        check(abs(p - q) < 1e-4, f"{name}: pymatgen lattice differs")
    check(ref == got, f"{name}: pymatgen reads\n  {got}\nexpected\n  {ref}")


def compare_import(name, fixture, record_path):
    """The program's reading of a fixture against gemmi's (and pymatgen's for moments)."""
    with open(record_path) as f:
        record = json.load(f)
    ref = gemmi.read_small_structure(fixture)
    for p, q in zip(ref.cell.parameters, record["cell"]):
        check(abs(p - q) < 1e-6, f"{name}: cell read as {record['cell']}, gemmi {ref.cell.parameters}")
    r = ref.cell.reciprocal()
    rs = [r.a, r.b, r.c]
    pairs = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
    check(len(record["sites"]) == len(ref.sites), f"{name}: {len(record['sites'])} sites read, gemmi {len(ref.sites)}")
    for site, g in zip(record["sites"], ref.sites):
        check(site["label"] == g.label, f"{name}: site order {site['label']} / {g.label}")
        check(same_position(site["position"], g.fract.tolist()), f"{name}: {g.label} at {site['position']}")
        check(abs(site["occupancy"] - g.occ) < 1e-9, f"{name}: {g.label} occupancy {site['occupancy']}")
        if g.aniso.nonzero():
            # U_ij = beta_ij / (2 pi^2 a*_i a*_j)
            u = [b / (2 * math.pi ** 2 * rs[i] * rs[j]) for b, (i, j) in zip(site["beta"], pairs)]
            for x, y in zip(u, aniso(g)):
                check(abs(x - y) < 1e-9, f"{name}: {g.label} U_ij {u}, gemmi {aniso(g)}")
        elif g.u_iso:
            # B = 8 pi^2 U
            check(abs(site["B"] / (8 * math.pi ** 2) - g.u_iso) < 1e-9, f"{name}: {g.label} B {site['B']}, gemmi U {g.u_iso}")
    # pymatgen's moments are Cartesian: they equal the crystal-axis components on orthogonal cells only.
    if fixture.endswith(".mcif") and all(abs(x - 90) < 1e-9 for x in ref.cell.parameters[3:]):
        s, got = moments(fixture)
        for site in record["sites"]:
            if not any(site["moment"]):
                continue
            # Both along a/|a|, b/|b|, c/|c| on these orthogonal cells: pymatgen's Cartesian moment.
            want = tuple(round(v, 3) for v in site["moment"])
            check(any(m == want and same_position(site["position"], list(pos)) for _, pos, m in got),
                  f"{name}: moment {want} of {site['label']} not among pymatgen's {got}")


def readable(path):
    try:
        CifFile.ReadCif(path)
    except Exception as e:  # PyCifRW raises its own error types
        check(False, f"{os.path.basename(path)}: PyCifRW: {e}")
    result = pycodcif.parse(path)
    check(result[1] == 0, f"{os.path.basename(path)}: pycodcif: {result[2]}")


def tag_values(block, names):
    """The values of the first of the tags (newer and older names of one item) that the block holds."""
    for n in names:
        v = block.find_values(n)
        if len(v):
            return [gemmi.cif.as_string(x) for x in v]
    return []


def first_block(path):
    return gemmi.cif.read(path)[0]


def triplet_op(text):
    """gemmi's operation of a triplet; gemmi reads a coefficient other than 1 only with its sign of
    multiplication ("2*x"), the CIF text may give it without ("2x", a cell whose axes are not the group's)."""
    return gemmi.Op(re.sub(r"(\d)([xyz])", r"\1*\2", text))


MAGNETIC_OPERATIONS = ["_space_group_symop_magn_operation.xyz", "_space_group_symop.magn_operation_xyz"]
MAGNETIC_CENTRINGS = ["_space_group_symop_magn_centering.xyz", "_space_group_symop.magn_centering_xyz"]


def magnetic_operations(block):
    """(triplet, time reversal) of every operation times every centring, translations in the cell."""
    out = set()
    for m in tag_values(block, MAGNETIC_OPERATIONS):
        for c in tag_values(block, MAGNETIC_CENTRINGS) or ["x,y,z,+1"]:
            pm, pc = m.replace(" ", "").split(","), c.replace(" ", "").split(",")
            op = triplet_op(",".join(pc[:3])) * triplet_op(",".join(pm[:3]))
            out.add((op.wrap().triplet(), int(pm[3]) * int(pc[3])))
    return out


def space_operations(block):
    """The operations a block gives positions: its magnetic ones without time reversal, its listed ones,
    or those of its symbol or number as gemmi knows them."""
    magnetic = magnetic_operations(block)
    if magnetic:
        return [triplet_op(t) for t in sorted({t for t, _ in magnetic})]
    listed = tag_values(block, ["_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz",
                                "_space_group_symop.operation_xyz"])
    if listed:
        return [triplet_op(t.replace(" ", "")) for t in listed]
    hm = tag_values(block, ["_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"])
    group = gemmi.find_spacegroup_by_name(hm[0]) if hm else None
    if group is None:
        number = tag_values(block, ["_space_group_IT_number", "_symmetry_Int_Tables_number"])
        group = gemmi.find_spacegroup_by_number(int(number[0])) if number and number[0] not in "?." else None
    return list((group or gemmi.find_spacegroup_by_name("P 1")).operations())


def site_kind(site):
    """The element of a site's type symbol, or of its label where the type is unknown ('?')."""
    return neutral(site.type_symbol if site.type_symbol not in ("", "?", ".") else site.label)


def generated_atoms(path):
    """The atoms of the unit cell: every site under every operation of its file, applied here."""
    block = first_block(path)
    structure = gemmi.make_small_structure_from_block(block)
    atoms = set()
    for site in structure.sites:
        for op in space_operations(block):
            p = op.apply_to_xyz(site.fract.tolist())
            atoms.add((site_kind(site), tuple(round(v - math.floor(v), 4) % 1.0 for v in p)))
    return sorted(atoms)


def compare_window_sites(name, fixture, export):
    ref = gemmi.make_small_structure_from_block(first_block(fixture))
    got = gemmi.make_small_structure_from_block(first_block(export))
    for p, q in zip(ref.cell.parameters, got.cell.parameters):
        check(abs(p - q) < 1e-4, f"{name}: cell {ref.cell.parameters} read as {got.cell.parameters}")
    compare_sites(name, ref, got, site_kind)
    want, have = generated_atoms(fixture), generated_atoms(export)
    check(want == have, f"{name}: the export's operations generate {len(have)} atoms of the unit cell, the "
          f"fixture's {len(want)}; only in the export: {sorted(set(have) - set(want))[:4]}, only in the "
          f"fixture: {sorted(set(want) - set(have))[:4]}")
    return len(want)


def compare_symbol_and_loop(name, export):
    """A reader that takes the export's symbol (or its number) instead of its operations loop builds the
    same cell: where the export names a group, gemmi's operations of it are the loop's."""
    block = first_block(export)
    hm = tag_values(block, ["_space_group_name_H-M_alt"])
    number = tag_values(block, ["_space_group_IT_number"])
    loop = sorted({triplet_op(t.replace(" ", "")).wrap().triplet()
                   for t in tag_values(block, ["_space_group_symop_operation_xyz"])})
    group = gemmi.find_spacegroup_by_name(hm[0]) if hm and hm[0] else None
    check(bool(hm and hm[0]) == (group is not None), f"{name}: gemmi knows no group '{hm}'")
    if group is None:
        check(not (number and number[0]), f"{name}: the number {number} without a symbol")
        return
    check(sorted(o.wrap().triplet() for o in group.operations()) == loop,
          f"{name}: gemmi's operations of '{hm[0]}' are not the export's loop")
    check(number == [str(group.number)], f"{name}: number {number}, gemmi's of '{hm[0]}' {group.number}")


def compare_cctbx(name, export, atoms):
    """cctbx's crystal structure of a nuclear export: the atoms of its unit cell. None when cctbx is not
    installed, else whether it read the file (a type it does not know is no error of the export)."""
    try:
        import iotbx.cif
    except ImportError:
        return None
    try:
        structures = iotbx.cif.reader(file_path=export).build_crystal_structures()
    except Exception as e:  # cctbx's own error types
        print(f"note: {name}: cctbx does not build the structure: {str(e).splitlines()[0]}")
        return False
    for xs in structures.values():
        count = xs.expand_to_p1().scatterers().size()
        check(count == atoms, f"{name}: cctbx reads {count} atoms of the unit cell, expected {atoms}")
    return True


def moments_for_spglib(path):
    """spglib's magnetic group of a structure as pymatgen reads it (moments Cartesian)."""
    import spglib
    s, _ = moments(path)
    species = sorted({str(site.specie) for site in s})
    mags = []
    for site in s:
        m = site.properties.get("magmom")
        mags.append([0.0, 0.0, 0.0] if m is None else [float(v) for v in m.moment])
    cell = (s.lattice.matrix, s.frac_coords, [species.index(str(site.specie)) for site in s], mags)
    data = spglib.get_magnetic_symmetry_dataset(cell, symprec=1e-4, mag_symprec=1e-3)
    kind = spglib.get_magnetic_spacegroup_type(data["uni_number"])
    return kind["bns_number"], data["n_operations"]


def group_of_operations(path):
    """spglib's BNS number of the magnetic operations a file lists (every operation times every centring)
    and the number of operations of that group in the file's cell: the group of a structure of two general
    orbits of those operations, moments in general directions (axial vectors, time reversal flipping them),
    whose symmetry is the operations' group and no more."""
    import numpy
    import spglib
    block = first_block(path)
    ops = sorted(magnetic_operations(block))
    A = numpy.array(gemmi.make_small_structure_from_block(block).cell.orth.mat.tolist())
    # A grey group (time reversal alone among the operations) holds no moment, and each atom once.
    grey = ("x,y,z", -1) in ops
    positions, mags = [], []
    for x0, m0 in (((0.1234, 0.2718, 0.3617), (0.3, 0.7, 1.1)), ((0.4132, 0.0817, 0.1916), (-0.5, 0.2, 0.9))):
        for triplet, tau in ops:
            op = triplet_op(triplet)
            R = numpy.array(op.rot) / op.DEN
            x = R @ numpy.array(x0) + numpy.array(op.tran) / op.DEN
            x = x - numpy.floor(x)
            if grey and any(numpy.abs((x - y) - numpy.round(x - y)).max() < 1e-6 for y in positions):
                continue
            positions.append(x)
            mags.append(numpy.zeros(3) if grey else
                        tau * numpy.linalg.det(R) * (A @ R @ numpy.linalg.inv(A)) @ numpy.array(m0))
    data = spglib.get_magnetic_symmetry_dataset((A.T, positions, [1] * len(positions), mags), symprec=1e-5,
                                                mag_symprec=1e-4)
    return spglib.get_magnetic_spacegroup_type(data["uni_number"])["bns_number"], data["n_operations"], len(ops)


def structure_group(path):
    """spglib's BNS number of the structure an export describes: every site under every written operation,
    its moment (components along a/|a|, b/|b|, c/|c|) carried as an axial vector, time reversal reversing it."""
    import numpy
    import spglib
    block = first_block(path)
    structure = gemmi.make_small_structure_from_block(block)
    A = numpy.array(structure.cell.orth.mat.tolist())
    lengths = numpy.array(structure.cell.parameters[:3])
    moments = {}
    table = block.find("_atom_site_moment.", ["label", "crystalaxis_x", "crystalaxis_y", "crystalaxis_z"])
    for row in table:
        moments[row.str(0)] = A @ (numpy.array([gemmi.cif.as_number(row[i]) for i in (1, 2, 3)]) / lengths)
    positions, kinds, mags = [], [], []
    for k, site in enumerate(structure.sites):
        m0 = moments.get(site.label, numpy.zeros(3))
        for triplet, tau in sorted(magnetic_operations(block)):
            op = triplet_op(triplet)
            R = numpy.array(op.rot) / op.DEN
            x = R @ numpy.array(site.fract.tolist()) + numpy.array(op.tran) / op.DEN
            x = x - numpy.floor(x)
            if any(numpy.abs((x - y) - numpy.round(x - y)).max() < 1e-5 for y, kk in zip(positions, kinds) if kk == k):
                continue
            positions.append(x)
            kinds.append(k)
            mags.append(tau * numpy.linalg.det(R) * (A @ R @ numpy.linalg.inv(A)) @ m0)
    data = spglib.get_magnetic_symmetry_dataset((A.T, positions, kinds, mags), symprec=1e-5, mag_symprec=1e-4)
    return spglib.get_magnetic_spacegroup_type(data["uni_number"])["bns_number"]


@functools.lru_cache(maxsize=None)
def bns_symbol(first, second):
    from pymatgen.symmetry.maggroups import MagneticSpaceGroup
    return MagneticSpaceGroup([first, second]).sg_symbol


def compare_group_export(name, export):
    """An export of a group as a person gave it (CifExport.EveryGroupAsAPersonGivesIt...): its operations are a
    group, spglib's group of them and of the structure they describe is the BNS number written (if any), the
    name is pymatgen's for it, and the setting written gives exactly the written operations."""
    block = first_block(export)
    number = tag_values(block, ["_space_group_magn.number_BNS"])
    label = tag_values(block, ["_space_group_magn.name_BNS"])
    setting = tag_values(block, ["_space_group_magn.transform_BNS_Pp_abc"]) or ["a,b,c;0,0,0"]
    got, count, listed = group_of_operations(export)
    check(count == listed, f"{name}: the export's {listed} operations are no group (spglib closes them to {count})")
    check(number, f"{name}: the export names no BNS number for its group {got}")
    if not number:
        return None
    check(number[0] == got, f"{name}: the export names BNS {number[0]}, its operations form {got}")
    found = structure_group(export)
    check(number[0] == found, f"{name}: the export names BNS {number[0]}, spglib finds {found} for its structure")
    first, second = (int(v) for v in number[0].split("."))
    check(label and label[0].replace(" ", "") == bns_symbol(first, second), f"{name}: BNS {number[0]} is named {label}")
    check(magnetic_operations(block) == setting_operations(first, second, setting[0]),
          f"{name}: BNS {number[0]} in '{setting[0]}' does not give the written operations")
    return number[0]


def compare_written_group(name, fixture, export):
    """The export's operations form the fixture's group, and the BNS number and name it writes (if any) are
    spglib's for them: the number by spglib, the name by pymatgen's table of the number."""
    try:
        import spglib  # noqa: F401
    except ImportError:
        return
    from pymatgen.symmetry.maggroups import MagneticSpaceGroup
    want, want_count, _ = group_of_operations(fixture)
    got, count, listed = group_of_operations(export)
    check(count == listed, f"{name}: the export's {listed} operations are no group (spglib closes them to {count})")
    check((got, count) == (want, want_count),
          f"{name}: the export's operations form BNS {got} ({count}), the fixture's {want} ({want_count})")
    block = first_block(export)
    number = tag_values(block, ["_space_group_magn.number_BNS"])
    label = tag_values(block, ["_space_group_magn.name_BNS"])
    if number:
        check(number[0] == got, f"{name}: the export names BNS {number[0]}, its operations form {got}")
        group = MagneticSpaceGroup([int(v) for v in number[0].split(".")])
        check(label and label[0].replace(" ", "") == group.sg_symbol,
              f"{name}: BNS {number[0]} is {group.sg_symbol}, the export names it {label}")


@functools.lru_cache(maxsize=None)
def setting_operations(first, second, setting):
    """The operations of BNS first.second in the setting "a',b',c';p" as the magnetic CIF item
    transform_BNS_Pp_abc gives it (the new axes in the standard ones and the origin shift in them,
    x' = P^-1 (x - p)): pymatgen's standard-setting operations (W, w) carried to (P^-1 W P, P^-1 (W p + w - p)),
    with the translations of the standard lattice that the setting's cell holds."""
    from fractions import Fraction
    import itertools
    from pymatgen.symmetry.maggroups import MagneticSpaceGroup
    basis, origin = setting.replace(" ", "").split(";")
    # P[i][j]: component i (a, b, c) of new axis j
    P = [[Fraction(0)] * 3 for _ in range(3)]
    for j, text in enumerate(basis.split(",")):
        for sign, factor, axis in re.findall(r"([+-]?)([0-9/]*)\*?([abc])", text):
            value = Fraction(factor) if factor else Fraction(1)
            P["abc".index(axis)][j] += -value if sign == "-" else value
    p = [Fraction(t) for t in origin.split(",")]
    m = lambda i, j: P[i % 3][j % 3]
    det = sum(P[0][j] * (m(1, j + 1) * m(2, j + 2) - m(1, j + 2) * m(2, j + 1)) for j in range(3))
    Pi = [[(m(j + 1, i + 1) * m(j + 2, i + 2) - m(j + 1, i + 2) * m(j + 2, i + 1)) / det for j in range(3)]
          for i in range(3)]
    mul = lambda A, B: [[sum(A[i][k] * B[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    app = lambda A, v: [sum(A[i][k] * v[k] for k in range(3)) for i in range(3)]
    shifts = {tuple(x % 1 for x in app(Pi, [Fraction(v) for v in n])) for n in itertools.product(range(-3, 4), repeat=3)}
    out = set()
    for o in MagneticSpaceGroup([first, second]).symmetry_ops:
        W = [[Fraction(round(x)) for x in row] for row in o.rotation_matrix]
        w = [Fraction(x).limit_denominator(48) for x in o.translation_vector]
        W2 = mul(mul(Pi, W), P)
        w2 = app(Pi, [a + b - c for a, b, c in zip(app(W, p), w, p)])
        for shift in shifts:
            t = [(a + b) % 1 for a, b in zip(w2, shift)]
            rows = []
            for i in range(3):
                terms = "".join(f"{'+' if W2[i][j] > 0 else '-'}{abs(W2[i][j]) if abs(W2[i][j]) != 1 else ''}{'xyz'[j]}"
                                for j in range(3) if W2[i][j] != 0)
                rows.append(terms + (f"+{t[i]}" if t[i] else ""))
            out.add((triplet_op(",".join(rows)).wrap().triplet(), int(o.time_reversal)))
    return out


def listed_group(fixture, given):
    """The BNS number of the group a fixture's listed operations form: spglib's, or where spglib is not
    installed, any number but the one the fixture gives (None)."""
    try:
        return group_of_operations(fixture)[0]
    except ImportError:
        return None


def compare_bns(name, fixture, export):
    from pymatgen.symmetry.maggroups import MagneticSpaceGroup
    ref, got = first_block(fixture), first_block(export)
    given = tag_values(ref, ["_space_group_magn.number_BNS", "_space_group.magn_number_BNS"])
    number = tag_values(got, ["_space_group_magn.number_BNS"])
    label = tag_values(got, ["_space_group_magn.name_BNS"])
    if name.split(" ")[0] in KEPT_OTHER:
        want = listed_group(fixture, given)
        check(number != given and (want is None or number in ([], [want])),
              f"{name}: the export names BNS {number}, its operations form {want}, the fixture names {given}")
    elif given:
        check(number == given, f"{name}: the export names BNS {number}, the fixture {given}")
    if not number:
        return "none"
    first, second = (int(v) for v in number[0].split("."))
    group = MagneticSpaceGroup([first, second])
    check(label and label[0].replace(" ", "") == group.sg_symbol,
          f"{name}: BNS {number[0]} is {group.sg_symbol} in pymatgen's table, the export names it {label}")
    listed = magnetic_operations(got)
    setting = tag_values(got, ["_space_group_magn.transform_BNS_Pp_abc"])
    if setting:
        # The export's operations are the group's in the setting it gives, read as the item says (a subgroup
        # of them where the fixture lists fewer).
        ops = setting_operations(first, second, setting[0])
        check(listed <= ops, f"{name}: the export's {len(listed)} operations are not among BNS {number[0]}'s in '{setting[0]}'")
        whole = listed == ops
    else:
        whole = len(listed) == len(group.symmetry_ops)
    # Operations that are the whole named group and every symmetry of the structure: spglib's group of the
    # structure is the one named.
    bns, count = moments_for_spglib(export)
    if whole and count == len(listed):
        check(bns == number[0], f"{name}: spglib finds BNS {bns} for the export's structure, it names {number[0]}")
    return number[0]


def window_exports(test_app, fixtures):
    try:
        import spglib  # noqa: F401 (its magnetic groups, for the BNS numbers)
    except ImportError:
        print("SKIPPED: missing python module: spglib (python3-spglib)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="quorvex-window-exports-") as out:
        env = dict(os.environ, QUORVEX_CIF_EXPORT_DIR=out, QT_QPA_PLATFORM="offscreen")
        # The window program's own environment (a preloaded sanitizer and GL driver) is not this script's.
        for item in filter(None, os.environ.get("QUORVEX_WINDOW_TEST_ENVIRONMENT", "").split(";")):
            key, _, value = item.partition("=")
            env[key] = value
        run = subprocess.run([test_app, "--gtest_filter=CifWindowRoundTrip.EveryFixtureExportsAsCifAndMcif"],
                             env=env, capture_output=True, text=True)
        if "[  PASSED  ] 1 test" not in run.stdout:
            print(run.stdout[-4000:], run.stderr[-4000:])
            print("FAILED: the window's export test itself failed")
            return 1
        return check_window_exports(out, fixtures)


def check_window_exports(out, fixtures):
    names = sorted(f for f in os.listdir(fixtures) if f.endswith((".cif", ".mcif")))
    for fixture in names:
        base = fixture.rsplit(".", 1)[0]
        path = os.path.join(fixtures, fixture)
        results = []
        cif = os.path.join(out, base + ".window.cif")
        check(os.path.exists(cif), f"{fixture}: no cif export")
        if os.path.exists(cif):
            readable(cif)
            atoms = compare_window_sites(base + " (cif)", path, cif)
            compare_symbol_and_loop(base + " (cif)", cif)
            read = compare_cctbx(base + " (cif)", cif, atoms)
            results.append(f"cif {atoms} atoms" + ("" if read is None else ", cctbx " + ("read" if read else "refused")))
        mcif = os.path.join(out, base + ".window.mcif")
        if os.path.exists(mcif):
            readable(mcif)
            compare_window_sites(base + " (mcif)", path, mcif)
            if fixture.endswith(".mcif"):
                compare_magnetic(base + " (mcif)", path, mcif)
            results.append("mcif BNS " + compare_bns(base + " (mcif)", path, mcif))
            if fixture.endswith(".mcif"):
                compare_written_group(base + " (mcif)", path, mcif)
                # the same after Apply, and after a sample-file save and reopening
                for road in ("applied", "saved"):
                    again = os.path.join(out, base + "." + road + ".mcif")
                    check(os.path.exists(again), f"{fixture}: no mcif export {road}")
                    if os.path.exists(again):
                        readable(again)
                        compare_bns(base + " (mcif " + road + ")", path, again)
                        compare_written_group(base + " (mcif " + road + ")", path, again)
        else:
            check(fixture.endswith(".cif"), f"{fixture}: no mcif export of a magnetic fixture")
        print(f"{fixture}: " + "; ".join(results))
    for f in failures:
        print("FAILED: " + f)
    print(f"{len(names)} fixtures, {checks[0]} checks, {len(failures)} failure(s)")
    return 1 if failures else 0


def main():
    if len(sys.argv) > 4 and sys.argv[3] == "--window":
        return window_exports(sys.argv[4], sys.argv[2])
    test_app, fixtures = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="quorvex-cif-readers-") as out:
        env = dict(os.environ, QUORVEX_CIF_EXPORT_DIR=out, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([test_app, "--gtest_filter=CifExport.*:CifImport.RecordsForOutsideReaders:SampleFileSymmetry.MagneticGroupParentSurvivesTheRoad"], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-4000:], run.stderr[-4000:])
            print("FAILED: the export tests themselves failed")
            return 1
        for name in NUCLEAR:
            export = os.path.join(out, name + "_export.cif")
            readable(export)
            compare_nuclear(name, os.path.join(fixtures, name + ".cif"), export)
        for name in MAGNETIC:
            export = os.path.join(out, name + "_export.mcif")
            readable(export)
            compare_magnetic(name, os.path.join(fixtures, name + ".mcif"), export)
        for name in list(NUCLEAR) + MAGNETIC:
            fixture = os.path.join(fixtures, name + (".mcif" if name in MAGNETIC else ".cif"))
            compare_import(name, fixture, os.path.join(out, os.path.basename(fixture) + ".json"))
            compare_charges(name, fixture, os.path.join(out, name + ("_export.mcif" if name in MAGNETIC else "_export.cif")))
        for name in KEPT_GROUP:
            export = os.path.join(out, name + "_kept_export.mcif")
            readable(export)
            fixture = os.path.join(fixtures, name + ".mcif")
            compare_magnetic(name + " (kept group)", fixture, export)
            ref, got = gemmi.cif.read(fixture).sole_block(), gemmi.cif.read(export).sole_block()
            for tag in ("_space_group_magn.number_BNS", "_space_group_magn.name_BNS"):
                given = gemmi.cif.as_string(ref.find_value(tag) or "")
                written = gemmi.cif.as_string(got.find_value(tag) or "")
                # the fixture's record where it is the group of the written operations (the name where the
                # fixture gives only the number: any, but one)
                if name in KEPT_OTHER:
                    # the group of the operations, which compare_written_group holds against spglib
                    check(written != given, f"{name}: gemmi reads {tag} '{written}', the number the fixture "
                                            f"gives for another group than its operations form")
                else:
                    check(written != "" and written == (given or written),
                          f"{name}: gemmi reads {tag} '{written}', the fixture gives '{given}'")
            if name in KEPT_OTHER:
                compare_written_group(name + " (kept group)", fixture, export)
        # Every magnetic fixture exported: the group of the written operations is the fixture's as spglib
        # finds them, and a BNS number written names it.
        for fixture in sorted(f for f in os.listdir(fixtures) if f.endswith(".mcif")):
            base = fixture.rsplit(".", 1)[0]
            export = os.path.join(out, base + "_every_export.mcif")
            check(os.path.exists(export), f"{fixture}: not exported")
            if os.path.exists(export):
                readable(export)
                compare_written_group(base, os.path.join(fixtures, fixture), export)
        # The setting's reading against spglib's operations of groups in settings with an origin shift
        # (bns_setting_operations.txt): exactly these, and not those of the shift taken in the other basis.
        with open(os.path.join(fixtures, "bns_setting_operations.txt")) as f:
            for line in f.read().splitlines():
                bns, setting, triplets = line.split(" | ")
                want = set()
                for t in triplets.split(";"):
                    part = t.split(",")
                    want.add((triplet_op(",".join(part[:3])).wrap().triplet(), int(part[3])))
                first, second = (int(v) for v in bns.split("."))
                check(setting_operations(first, second, setting) == want, f"{bns} in '{setting}': not spglib's operations")
                axes, shift = setting.split(";")
                swapped = axes + ";" + ",".join(reversed(shift.split(",")))
                if swapped != setting:
                    check(setting_operations(first, second, swapped) != want, f"{bns}: '{swapped}' read as '{setting}'")
        # Every BNS type of a sample of families as a person gives it, exported.
        groups = sorted(f for f in os.listdir(out) if f.startswith("group_") and f.endswith("_export.mcif"))
        check(len(groups) > 1000, f"{len(groups)} exports of the groups' table")
        named = sum(compare_group_export(f, os.path.join(out, f)) is not None for f in groups)
        print(f"{len(groups)} exports of the groups' table, {named} of them name their group")
        # The same magnetic cell after a sample-file save and reopening (mCIF -> model -> sample file).
        for name in ROAD:
            road = os.path.join(out, name + "_road_export.mcif")
            readable(road)
            compare_magnetic(name + " (road)", os.path.join(fixtures, name + ".mcif"), road)
        supercell = os.path.join(out, "plain_supercell_export.mcif")
        readable(supercell)
        s, got = moments(supercell)
        mn = sorted(m for sp, _, m in got if sp == "Mn")
        check(len(s) == 4 and mn == [(0.0, 0.0, -4.6), (0.0, 0.0, 4.6)],
              f"plain supercell: pymatgen reads {got}")
        # Pn'ma' with q = (1/2, 0, 0) typed beside it: the group's cell of the fixture, doubled along a, the
        # copy one cell over with the opposite moments.
        half_q = os.path.join(out, "lamno3_half_q_export.mcif")
        readable(half_q)
        ref_s, ref = moments(os.path.join(fixtures, "lamno3_pnma.mcif"))
        want = sorted((sp, (round(x / 2 + n / 2, 4) % 1.0, y, z), tuple(round(-v if n else v, 3) + 0.0 for v in m))
                      for sp, (x, y, z), m in ref for n in (0, 1))
        got_s, got = moments(half_q)
        check(abs(got_s.lattice.a - 2 * ref_s.lattice.a) < 1e-4, "half q: pymatgen reads a doubled cell")
        check(sorted(g for g in got if g[0] == "Mn") == [w for w in want if w[0] == "Mn"],
              f"half q: pymatgen reads the Mn moments\n  {[g for g in got if g[0] == 'Mn']}\nexpected\n  "
              f"{[w for w in want if w[0] == 'Mn']}")
        check(len(got_s) == 2 * len(ref_s), f"half q: {len(got_s)} atoms, expected {2 * len(ref_s)}")
        # I 1 c 1 of its own listed operations: the symbol gemmi reads is the group of the operations loop
        # (gemmi's own operations of the symbol against the loop), cctbx where installed reads the loop.
        listed = os.path.join(out, "listed_body_centred_export.cif")
        readable(listed)
        got = gemmi.read_small_structure(listed)
        group = gemmi.find_spacegroup_by_name(got.spacegroup_hm)
        check(group is not None and group.xhm() == "I 1 c 1", f"listed: gemmi reads the symbol '{got.spacegroup_hm}'")
        loop = gemmi.cif.read(listed).sole_block().find_values("_space_group_symop_operation_xyz")
        written = sorted(triplet_op(gemmi.cif.as_string(t)).wrap().triplet() for t in loop)
        if group is not None:
            tabled = sorted(o.wrap().triplet() for o in group.operations())
            check(written == tabled, f"listed: the loop {written} is not the symbol's {tabled}")
        check(len(got.get_all_unit_cell_sites()) == 12, "listed: atoms of the unit cell")
        try:
            import iotbx.cif
            for xs in iotbx.cif.reader(file_path=listed).build_crystal_structures().values():
                info = xs.space_group_info()
                check(info.type().number() == 9 and xs.space_group().conventional_centring_type_symbol() == "I"
                      and xs.space_group().order_z() == 4, f"listed: cctbx reads {info}")
        except ImportError:
            pass
        # A powder fit's refined overall B of 0.85(3) stands for every site: U_iso = B / (8 pi^2).
        overall = os.path.join(out, "spinel_overall_b_export.cif")
        readable(overall)
        got = gemmi.read_small_structure(overall)
        check(len(got.get_all_unit_cell_sites()) == NUCLEAR["spinel_origin2"],
              "overall B: atoms of the unit cell")
        for site in got.sites:
            check(abs(site.u_iso - 0.85 / (8 * math.pi ** 2)) < 5e-5 and not site.aniso.nonzero(),
                  f"overall B: {site.label} U_iso {site.u_iso}, expected {0.85 / (8 * math.pi ** 2)}")
    for f in failures:
        print("FAILED: " + f)
    print(f"{checks[0]} checks, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
