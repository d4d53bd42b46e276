#!/usr/bin/python3
"""Writes site_restriction_reference.txt: sites in several space groups with the operations of the group,
the operations of the site's symmetry and the number of independent components of a symmetric second-rank
tensor there, all from cctbx (sgtbx site symmetry and its ADP constraints, independent of our code).
Run from this folder:
    /usr/bin/python3 make_site_restriction_reference.py > site_restriction_reference.txt

Format per case: "case name", "cell a b c alpha beta gamma", "centring L", "position x y z",
"free n point-group", "ops n" followed by n lines "r11 .. r33 t1 t2 t3" (the operations without centring
first, then their centred copies, as the program lists them), "site n" followed by n lines "r11 .. r33"
(rotations of the site's operations).
"""
from cctbx import crystal, sgtbx

TRICLINIC = (5.1, 6.2, 7.3, 78.0, 95.0, 103.0)
MONOCLINIC = (5.1, 6.2, 7.3, 90.0, 105.0, 90.0)
ORTHORHOMBIC = (5.1, 6.2, 7.3, 90.0, 90.0, 90.0)
TETRAGONAL = (5.0, 5.0, 7.0, 90.0, 90.0, 90.0)
HEXAGONAL = (5.0, 5.0, 7.0, 90.0, 90.0, 120.0)
RHOMBOHEDRAL = (5.5, 5.5, 5.5, 55.0, 55.0, 55.0)
CUBIC = (5.0, 5.0, 5.0, 90.0, 90.0, 90.0)

# name (no blanks), space-group symbol, cell, position
CASES = [
    ("P1_general", "P 1", TRICLINIC, (0.1, 0.2, 0.3)),
    ("P-1_centre", "P -1", TRICLINIC, (0.5, 0.0, 0.0)),
    ("P2/c_2_along_b", "P 1 2/c 1", MONOCLINIC, (0.0, 0.3, 0.25)),
    ("P2/c_general", "P 1 2/c 1", MONOCLINIC, (0.1, 0.2, 0.3)),
    ("Pnma_mirror", "P n m a", ORTHORHOMBIC, (0.1, 0.25, 0.3)),
    ("Pnma_-1", "P n m a", ORTHORHOMBIC, (0.0, 0.0, 0.5)),
    ("Pmmm_mmm", "P m m m", ORTHORHOMBIC, (0.0, 0.0, 0.0)),
    ("P4/mmm_4/mmm", "P 4/m m m", TETRAGONAL, (0.0, 0.0, 0.0)),
    ("P4/mmm_4mm", "P 4/m m m", TETRAGONAL, (0.0, 0.0, 0.3)),
    ("P4/mmm_m.2m_x,x,0", "P 4/m m m", TETRAGONAL, (0.2, 0.2, 0.0)),
    ("P4/mmm_mirror_x,x,z", "P 4/m m m", TETRAGONAL, (0.2, 0.2, 0.3)),
    ("P4/mmm_mirror_x,-x,z", "P 4/m m m", TETRAGONAL, (0.2, 0.8, 0.3)),
    ("I4/mmm_4mm", "I 4/m m m", TETRAGONAL, (0.0, 0.0, 0.3)),
    ("I4/mmm_mirror_0,y,z", "I 4/m m m", TETRAGONAL, (0.0, 0.2, 0.3)),
    ("Pm-3m_m-3m", "P m -3 m", CUBIC, (0.0, 0.0, 0.0)),
    ("Pm-3m_4mm_along_a", "P m -3 m", CUBIC, (0.2, 0.0, 0.0)),
    ("Pm-3m_4mm_along_b", "P m -3 m", CUBIC, (0.0, 0.2, 0.0)),
    ("Pm-3m_4mm_along_c", "P m -3 m", CUBIC, (0.0, 0.0, 0.2)),
    ("Pm-3m_3m_along_[111]", "P m -3 m", CUBIC, (0.2, 0.2, 0.2)),
    ("Pm-3m_3m_along_[1-11]", "P m -3 m", CUBIC, (0.2, 0.8, 0.2)),
    ("Pm-3m_3m_along_[-111]", "P m -3 m", CUBIC, (0.8, 0.2, 0.2)),
    ("Pm-3m_mirror_x,y,x", "P m -3 m", CUBIC, (0.1, 0.3, 0.1)),
    ("Pm-3m_mirror_x,x,z", "P m -3 m", CUBIC, (0.1, 0.1, 0.3)),
    ("Pm-3m_mirror_x,y,y", "P m -3 m", CUBIC, (0.3, 0.1, 0.1)),
    ("Pm-3m_mm2_0,y,y", "P m -3 m", CUBIC, (0.0, 0.2, 0.2)),
    ("Pm-3m_general", "P m -3 m", CUBIC, (0.1, 0.2, 0.3)),
    ("Pa-3_3_along_[1-11]", "P a -3", CUBIC, (0.4, 0.9, 0.6)),
    ("Fm-3m_-43m", "F m -3 m", CUBIC, (0.25, 0.25, 0.25)),
    ("Fm-3m_4mm", "F m -3 m", CUBIC, (0.2, 0.0, 0.0)),
    ("Fm-3m_3m", "F m -3 m", CUBIC, (0.2, 0.2, 0.2)),
    ("Fm-3m_mirror_x,x,z", "F m -3 m", CUBIC, (0.1, 0.1, 0.3)),
    ("P6/mmm_6/mmm", "P 6/m m m", HEXAGONAL, (0.0, 0.0, 0.0)),
    ("P6/mmm_6mm", "P 6/m m m", HEXAGONAL, (0.0, 0.0, 0.3)),
    ("P6/mmm_-6m2", "P 6/m m m", HEXAGONAL, (1.0 / 3, 2.0 / 3, 0.0)),
    ("P6/mmm_mirror_x,2x,z", "P 6/m m m", HEXAGONAL, (0.2, 0.4, 0.3)),
    ("P6/mmm_mirror_2x,x,z", "P 6/m m m", HEXAGONAL, (0.4, 0.2, 0.3)),
    ("P6/mmm_mirror_x,0,z", "P 6/m m m", HEXAGONAL, (0.2, 0.0, 0.3)),
    ("P6/mmm_mirror_0,y,z", "P 6/m m m", HEXAGONAL, (0.0, 0.2, 0.3)),
    ("P6/mmm_mirror_x,x,z", "P 6/m m m", HEXAGONAL, (0.2, 0.2, 0.3)),
    ("P6/mmm_mirror_x,-x,z", "P 6/m m m", HEXAGONAL, (0.2, 0.8, 0.3)),
    ("P6/mmm_mm2_x,2x,0", "P 6/m m m", HEXAGONAL, (0.2, 0.4, 0.0)),
    ("P-3m1_2_along_[100]", "P -3 m 1", HEXAGONAL, (0.2, 0.0, 0.0)),
    ("P3_3", "P 3", HEXAGONAL, (1.0 / 3, 2.0 / 3, 0.2)),
    ("R-3m:H_3m", "R -3 m :H", HEXAGONAL, (0.0, 0.0, 0.3)),
    ("R-3m:H_2_along_[100]", "R -3 m :H", HEXAGONAL, (0.2, 0.0, 0.0)),
    ("R-3m:H_mirror_x,-x,z", "R -3 m :H", HEXAGONAL, (0.2, 0.8, 0.3)),
    ("R-3m:R_-3m", "R -3 m :R", RHOMBOHEDRAL, (0.0, 0.0, 0.0)),
    ("R-3m:R_3m", "R -3 m :R", RHOMBOHEDRAL, (0.2, 0.2, 0.2)),
    ("R-3m:R_mirror_x,x,z", "R -3 m :R", RHOMBOHEDRAL, (0.2, 0.2, 0.3)),
    ("R-3m:R_2_along_[01-1]", "R -3 m :R", RHOMBOHEDRAL, (0.0, 0.2, 0.8)),
]


def numbers(values):
    return " ".join("%.15g" % (v + 0.0) for v in values)


def main():
    for line in __doc__.strip().splitlines():
        print(("# " + line).rstrip())
    for name, symbol, cell, position in CASES:
        info = sgtbx.space_group_info(symbol)
        group = info.group()
        symmetry = crystal.symmetry(unit_cell=cell, space_group_info=info)
        site = symmetry.special_position_settings(min_distance_sym_equiv=0.01).site_symmetry(position)
        ops = [group(l, i, s) for l in range(group.n_ltr()) for i in range(group.f_inv())
               for s in range(group.n_smx())]
        print("case %s" % name)
        print("cell %s" % numbers(cell))
        print("centring %s" % group.conventional_centring_type_symbol())
        print("position %s" % numbers(position))
        print("free %d %s" % (site.adp_constraints().n_independent_params(), site.point_group_type()))
        print("ops %d" % len(ops))
        for op in ops:
            print(numbers(op.r().as_double() + op.t().as_double()))
        print("site %d" % len(site.matrices()))
        for op in site.matrices():
            print(numbers(op.r().as_double()))


if __name__ == "__main__":
    main()
