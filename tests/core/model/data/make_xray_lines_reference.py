#!/usr/bin/python3
"""Kalpha1 and Kalpha2 wavelengths of the laboratory X-ray anodes, from xraylib.

Writes xray_lines_reference.txt next to this script: for each anode of the program's X-ray line table (by
its index: 0 Cu, 1 Mo, 2 Ag, 3 Cr, 4 Fe) the KL3 (Kalpha1) and KL2 (Kalpha2) wavelengths in angstrom that
xraylib's transition energies give. xraylib tabulates transition energies (to 0.1 eV) while the program
takes measured peak wavelengths, so the two agree to a few 1e-5 A, not exactly; the check catches a wrong
or misplaced line, not the last digit.

Run with the system interpreter:  /usr/bin/python3 tests/core/model/data/make_xray_lines_reference.py
"""
import os

import xraylib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xray_lines_reference.txt")
ANODES = [(0, "Cu", 29), (1, "Mo", 42), (2, "Ag", 47), (3, "Cr", 24), (4, "Fe", 26)]


def main():
    lines = ["# Kalpha1 (KL3) and Kalpha2 (KL2) wavelengths from xraylib %s (make_xray_lines_reference.py)"
             % xraylib.__version__,
             "# index anode lambda1 lambda2 (angstrom)"]
    for index, name, z in ANODES:
        l1 = xraylib.KEV2ANGST / xraylib.LineEnergy(z, xraylib.KL3_LINE)
        l2 = xraylib.KEV2ANGST / xraylib.LineEnergy(z, xraylib.KL2_LINE)
        lines.append("%d %s %.7f %.7f" % (index, name, l1, l2))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
