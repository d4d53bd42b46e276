#!/usr/bin/python3
"""Writes listed_twin_keys.txt: the full operation lists (centring copies included) of the groups that the
space-group table holds under two keys (the e-glide symbol and the older one), as gemmi generates them from
the International Tables' symbol. Each line: the table key of the standard symbol, then the operations
separated by ';'. Run with /usr/bin/python3 from this folder."""
import gemmi

# table key of the standard symbol -> Hermann-Mauguin symbol for gemmi; Cmce in the a-cb setting is no
# standard setting, and of its two keys the first the table lists (Bmab) is the one given
CASES = [
    ("Aem2", "A e m 2"),
    ("Aea2", "A e a 2"),
    ("Cmce", "C m c e"),
    ("Cmme", "C m m e"),
    ("Ccce_OC1", "C c c e:1"),
    ("Ccce_OC2", "C c c e:2"),
    ("Bmab", "B m a b"),
]

with open("listed_twin_keys.txt", "w") as out:
    out.write("# key operations (written by make_listed_twin_keys.py with gemmi %s)\n" % gemmi.__version__)
    for key, hm in CASES:
        ops = [op.triplet() for op in gemmi.SpaceGroup(hm).operations()]
        out.write("%s %s\n" % (key, ";".join(ops)))
