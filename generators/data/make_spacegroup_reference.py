#!/usr/bin/python3
"""Writes the independent reference for the space-group tests
(tests/core/symmetry/data/spacegroup_reference.txt) from cctbx's sgtbx (python3-cctbx).

For every key of the generator table the group of the same setting is taken from sgtbx (the
key is turned into sgtbx's symbol: "_OC1"/"_OC2" -> ":1"/":2", "_RH1"/"_RH2" -> ":R"/":H"),
and written as
    key <number of operations>
    <9 rotation entries> <3 translation numerators over 24, in [0, 24)>    (one line per operation)
    absent <hex digits>
The hex digits hold one bit per reflection h, k, l in -6..6 (h slowest, l fastest), most
significant bit first, padded with zero bits: 1 = systematically absent (sgtbx is_sys_absent).
Nothing of the program is read: the keys are listed here.

Run: /usr/bin/python3 generators/data/make_spacegroup_reference.py tests/core/symmetry/data/spacegroup_reference.txt
"""
import sys
from fractions import Fraction as Fr

from cctbx import sgtbx

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from make_spacegroup_tables import KEYS, cctbx_symbol  # noqa: E402  (key list and symbol mapping)


def main():
    out = open(sys.argv[1], "w") if len(sys.argv) > 1 else sys.stdout
    for key in KEYS:
        group = sgtbx.space_group_info(cctbx_symbol(key)).group()
        ops = []
        for op in group.all_ops():
            rot = [int(round(v)) for v in op.r().as_double()]
            trans = [int(Fr(v).limit_denominator(48) * 24) % 24 for v in op.t().as_double()]
            ops.append(rot + trans)
        ops.sort()
        out.write("%s %d\n" % (key, len(ops)))
        for op in ops:
            out.write(" ".join(str(v) for v in op) + "\n")
        bits = []
        for h in range(-6, 7):
            for k in range(-6, 7):
                for l in range(-6, 7):
                    bits.append("1" if group.is_sys_absent((h, k, l)) else "0")
        while len(bits) % 4:
            bits.append("0")
        hexdigits = "".join("%x" % int("".join(bits[i:i + 4]), 2) for i in range(0, len(bits), 4))
        out.write("absent %s\n" % hexdigits)


if __name__ == "__main__":
    main()
