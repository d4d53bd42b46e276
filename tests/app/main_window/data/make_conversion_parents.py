#!/usr/bin/python3
# Writes conversion_parents.txt: the operations of each parent setting of the subgroup-conversion test, from
# spglib's database by Hall number, in that setting's own coordinates. The test checks that every operation
# a same-cell conversion leaves is one of these.
import spglib

SETTINGS = [("Pm-3m", 517), ("Im-3m", 529), ("Fm-3m", 523), ("C2/m", 63), ("R-3m_RH2", 458),
            ("R-3m_RH1", 459), ("Pbnm", 294)]

with open("conversion_parents.txt", "w") as out:
    out.write("# spglib %s: group, Hall number, count; then one operation a line, "
              "rotation by rows and translation\n" % spglib.__version__)
    for name, hall in SETTINGS:
        t = spglib.get_spacegroup_type(hall)
        full = t["international_full"] if isinstance(t, dict) else t.international_full
        ops = spglib.get_symmetry_from_database(hall)
        out.write("group %s %d %d %s\n" % (name, hall, len(ops["rotations"]), full.replace(" ", "")))
        for R, tr in zip(ops["rotations"], ops["translations"]):
            tr = [x - int(x // 1) if abs(x - round(x)) > 1e-9 else 0.0 for x in tr]
            out.write(" ".join("%d" % v for v in R.flatten()) + " " +
                      " ".join("%.12f" % x for x in tr) + "\n")
