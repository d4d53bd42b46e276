#!/usr/bin/python3
"""Writes magnetic_fixture_groups.txt: for every magnetic CIF fixture below tests/ (tests/**/data/**/*.mcif),
the magnetic group of the file as read, by spglib: the file's listed operations times its centrings (time
reversal included) or, for a file that names its group by a BNS number alone, the operations of that number
in the standard setting from pymatgen's magnetic group table. spglib reads a structure of two general
orbits of these operations carrying moments in general directions (cif_outside_readers.group_of_operations),
whose symmetry is the operations' group and no more; the name is that of spglib's number in pymatgen's table.

Columns: fixture (below tests/) | BNS number | BNS name | the operations, each once, time reversal as +1/-1

usage: /usr/bin/python3 make_magnetic_fixture_groups.py > magnetic_fixture_groups.txt
       (needs python3-spglib, python3-gemmi, python3-pymatgen, numpy)
"""
import glob
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(TESTS, "formats"))
import cif_outside_readers as readers  # noqa: E402  (its readers of operations and spglib's group of them)
import gemmi  # noqa: E402
from pymatgen.symmetry.maggroups import MagneticSpaceGroup  # noqa: E402


def number_only(path, number, setting):
    """The file with the operation loop of its number's group written in: in the standard setting, or in
    the file's from the table of formats/data/bns_setting_operations.py (spglib's, carried by the setting)."""
    first, second = (int(v) for v in number.split("."))
    if setting and setting.replace(" ", "") != "a,b,c;0,0,0":
        table = os.path.join(TESTS, "formats", "data", "bns_setting_operations.txt")
        rows = [line.strip().split(" | ") for line in open(table) if line.strip()]
        texts = next(r[2] for r in rows if r[0] == number and r[1] == setting.replace(" ", "")).split(";")
        ops = [(t.rsplit(",", 1)[0], int(t.rsplit(",", 1)[1])) for t in texts]
    else:
        ops = sorted({(gemmi.Op(o.as_xyz_string()).wrap().triplet(), int(o.time_reversal))
                      for o in MagneticSpaceGroup([first, second]).symmetry_ops})
    loop = "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
    loop += "".join("%d %s,%+d\n" % (i + 1, t, tau) for i, (t, tau) in enumerate(ops))
    text = open(path).read()
    start = text.index("loop_\n_atom_site_label")
    handle, name = tempfile.mkstemp(suffix=".mcif")
    with os.fdopen(handle, "w") as f:
        f.write(text[:start] + loop + text[start:])
    return name


print("# fixture | BNS number | BNS name | operations (make_magnetic_fixture_groups.py, spglib)")
for path in sorted(glob.glob(os.path.join(TESTS, "**", "data", "**", "*.mcif"), recursive=True)):
    block = readers.first_block(path)
    source = path
    if not readers.magnetic_operations(block):
        stated = readers.tag_values(block, ["_space_group_magn.number_BNS", "_space_group.magn_number_BNS"])
        setting = readers.tag_values(block, ["_space_group_magn.transform_BNS_Pp_abc"])
        source = number_only(path, stated[0], setting[0] if setting else "")
    number, count, listed = readers.group_of_operations(source)
    assert count == listed, path  # the operations are a whole group
    ops = sorted(readers.magnetic_operations(readers.first_block(source)))
    if source != path:
        os.remove(source)
    name = MagneticSpaceGroup([int(v) for v in number.split(".")]).sg_symbol
    print("%s | %s | %s | %s" % (os.path.relpath(path, TESTS), number, name,
                                 ";".join("%s,%+d" % (t, tau) for t, tau in ops)))
