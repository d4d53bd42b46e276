#!/usr/bin/python3
"""Writes the small powder-pattern files of the reader tests, one per format, column by column."""

import math


def write(name, lines, final_newline=True):
    with open(name, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + ("\n" if final_newline else ""))


# Own format: 2theta pattern with every header line, in template order but TEMP before WAVE.
rows = [(10.0 + 0.05 * i, 100.0 + 10 * i, math.sqrt(100.0 + 10 * i)) for i in range(6)]
own = ["TITLE   Ni\u00b2 test pattern",
       "TEMP    Tset = %7.2f  Treg = %7.2f  Tsamp = %7.2f" % (10.0, 10.5, 11.25),
       "WAVE      L1 = %7.4f    L2 = %7.4f  ratio = %7.5f" % (1.5406, 1.5444, 0.5),
       "some comment line",
       "COMP       x = %7.3f " % 0.125,
       "DATA       2theta       counts        sigma"]
own += ["    %13.3f%13.3f%13.3f" % r for r in rows]
write("powder_own.qvx", own)

# Own format, time of flight, no COMP line.
tof = ["TITLE   tof", "TOFD      D1 = %9.2f  D2 = %9.2f  " % (10000.0, -1.5),
       "TEMP    Tset = %7.2f  Treg = %7.2f  Tsamp = %7.2f" % (300.0, 300.0, 299.5),
       "DATA        TOF         counts        sigma"]
tof += ["    %13.3f%13.3f%13.3f" % (20000.0 + 10 * i, 5.0 + i, 1.0) for i in range(4)]
write("powder_own_tof.qvx", tof)

# Format 1: title, temperatures, factors, then two-column data.
write("powder_xys.dat", ["XYDATA sample one", "TEMP 1.5 20 300", "INTER 2 3 0", "10 4", "11 0", "12 3"])

# Format 2: step 0.1 from 20.0; 13 points over two lines, then the end marker.
counts2 = [100 + i for i in range(13)]
l2 = ["V4H title", "xxxxxxxxxxxxxxxx%8.3f" % 0.1, "%8.3f" % 20.0, "%8.1f%8.1f" % (1.0, 2.0)]
line = "".join("%2d%6d" % (2, c) for c in counts2[:10])
l2.append(line)
l2.append("".join("%2d%6d" % (0, c) for c in counts2[10:]))
l2.append("%2d%6d" % (0, -1000))
write("powder_v4h.dat", l2)

# Format 3: 12 points from 5.0 step 0.5; monitor, temperatures on line 4.
line4 = ("%13.0f" % 50000.0) + " " * 10 + ("%8.3f" % 5.0) + " " * 45 + ("%9.3f" % 0.5) + \
        ("%9.2f" % 1.5) + ("%9.2f" % 1.6) + ("%9.2f" % 1.7)
assert len(line4) == 112
l3 = ["header one", "V4P title", "header three", line4, "%4d" % 12]
counts3 = [10.0 * (i + 1) for i in range(12)]
counts3[3] = 0.0
rows3 = []
for start in (0, 10):
    rows3.append("".join("%2d%8.1f" % (1 if i != 5 else 0, counts3[i]) for i in range(start, min(start + 10, 12))))
write("powder_v4p.dat", l3 + rows3)

# Format 4: two comment lines after a free first line; header; counts over lines with a digit-free line.
write("powder_free.dat", ["free text", "! comment", "# another", "  30.0  0.25  31.0",
                          "1 4 9", "no numbers here", "16 25 36 49"])

# Format 5: 7 points from 40.0 step 0.2, one uncertainty block.
counts5 = [11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0]
errs5 = [1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7]
l5 = ["DMC title", "xx WL:  2.4500 more", "%8.3f%8.3f%8.3f" % (40.0, 0.2, 41.2) + " " * 8 + "%8.2f" % 1.8 + " M: 123456.0",
      "".join("%8.1f" % c for c in counts5), "".join("%8.2f" % e for e in errs5)]
write("powder_dmc.dat", l5)

# Format 6, ALT: 2 lines of 4 points; time fields hold 32 x time of flight.
alt = ["Some title", "BANK 1 8 2 ALT 1000.0 10.0 0 0 ALT"]
tofs = [1000.0 + 10 * i for i in range(8)]
ys = [100 + 10 * i for i in range(8)]
for start in (0, 4):
    alt.append("".join("%8d%7d%5d" % (int(tofs[i] * 32), ys[i], 10) for i in range(start, start + 4)))
write("powder_gsas_alt.dat", alt)

# Format 6, FXYE, and format 7 with RALF binning.
fx = ["title", "BANK 1 5 5 CONS 1000 10 0 0 FXYE"]
fx += ["%15.3f%18.3f%18.3f" % (2000.0 + 20 * i, 50.0 + i, 2.0) for i in range(5)]
write("powder_gsas_fxye.dat", fx)
isis = ["title", "BANK 1 4 4 RALF 1000 10 0 0 FXY"]
isis += ["%15.3f%18.3f%18.3f" % (3000.0 + 50 * i, 8.0 + i, 1.0) for i in range(4)]
write("powder_isis.dat", isis)
