#!/usr/bin/python3
"""Unit cells of structures with three sites whose cells hold 24 atoms, the orbit of every site from
cctbx (same 0.01 A limit for images that are one atom). The conversion to P1 must give one site per
atom listed here. Run from this folder:
    /usr/bin/python3 make_p1_reference.py > p1_reference.txt

Format, one block per structure:
  structure <our symbol> <a> <b> <c> <alpha> <beta> <gamma>
  site <label> <x> <y> <z> <multiplicity>
  <x> <y> <z>            (multiplicity lines: the orbit, in [0, 1))
  end
"""
import os
import sys

# The orbit blocks are written by the site-orbit reference script of the core tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "core", "model", "data"))
from make_site_orbit_reference import print_orbits  # noqa: E402

STRUCTURES = [
    # our symbol, cctbx symbol, cell, sites
    ("Im-3m", "I m -3 m", (6.2, 6.2, 6.2, 90, 90, 90),
     [("MN", (0.0, 0.0, 0.0)), ("O", (0.0, 0.5, 0.5)), ("NI", (0.3, 0.3, 0.3))]),
    ("Pnma", "P n m a", (5.4, 7.6, 5.5, 90, 90, 90),
     [("FE", (0.1, 0.2, 0.3)), ("O", (0.35, 0.05, 0.7)), ("LA", (0.45, 0.15, 0.95))]),
]


def main():
    print_orbits("make_p1_reference.py", STRUCTURES)


if __name__ == "__main__":
    main()
