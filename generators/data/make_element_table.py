#!/usr/bin/python3
"""Regenerates core/tables/elementtables_data.cpp, the built-in element and ion table.

Run with Debian's interpreter (it sees the Debian python modules):
    /usr/bin/python3 generators/data/make_element_table.py [output.cpp]
Needs the Debian packages python3-cctbx, libncrystal1, python3-periodictable and
libccp4-data (only for regenerating; the build itself needs none of them).

Sources, column by column
-------------------------
key, Z, sort number, element symbol
    The group lists in GROUPS below (one line per atomic number, entries in table order).
coherent scattering length b (10^-12 cm = fm / 10)
    elements: cctbx.eltbx.neutron.neutron_news_1992_table (Sears, Neutron News 3(3), 1992),
              complex where absorbing;
    elements cctbx lacks (Ra, Pa): the atom database of libNCrystal.so.1
              (ncrystal_atomdatadb_getallentries / ncrystal_create_atomdata_fromdb /
              ncrystal_atomdata_getfields);
    elements of a single long-lived isotope that neither has (Np, Am): periodictable/nsf.py
              (rows 237Np and 243Am);
    isotopes: the libNCrystal atom database (real part);
    isotopes it lacks (239Pu, 240Pu, 242Pu, 244Cm, 246Cm, 248Cm): periodictable/nsf.py;
    imaginary parts of isotopes: no installed package carries them (cctbx lists elements
              only, the atom database real parts only, periodictable a later compilation
              with other values). ISOTOPE_IMAG below holds the 13 values of the 1992
              compilation, written in by hand (3He, 10B and 157Gd are also fixed in
              NEUTRON_OWN). The script checks each against the optical theorem,
              -b'' = sigma_abs k / 4 pi at 1.798 A, with sigma_abs from the atom database,
              and stops if one is off by more than 1 %;
    40Ca: the atom database gives 5.9096 fm, which is not the 1992 value; b is taken as
              sqrt(sigma_coh / 4 pi) from the coherent cross-section 2.90 barn of
              periodictable/nsf.py, i.e. 4.80 fm;
    ions, magnetic (M, J) entries: their element's value.
absorption cross-section (barn, 2200 m/s)
    elements: cctbx neutron_news_1992_table; otherwise as for b.
incoherent cross-section (barn)
    elements and isotopes: the libNCrystal atom database; otherwise as for b. (It carries
    some values the 1992 table prints as 0.00(x) with their uncertainty, e.g. O 0.0008,
    Sb 0.007, Ce 0.001, and Xe 1.16133; they are kept as the database has them.)
<j0> coefficients A a B b C c D
    M entries: periodictable/magnetic_ff.py (CFML_DATA, "Magnetic_Form" rows with the same
              key), rounded to four decimals;
    J entries: J0_SECOND_SET below (for JDY3 the source's A = 0.146536 is replaced by 0.0147).
X-ray coefficients a1..a4 b1..b4 c
    cctbx.eltbx.xray_scattering.it1992 (International Tables C, Table 6.1.1.4), neutral atom
    or ion label ("Fe3+", "O1-"); N3, P5, S6, O2, LRM and LQR from XRAY_OWN below;
    RA2 takes neutral Ra; M entries take the ion of the same charge where the group has it,
    else the neutral atom; JCE3 takes neutral Ce.
f' and f'' for Cu and Mo K-alpha
    /usr/share/ccp4/atomsf.lib (fifth line of each record; International Tables Vol. IV).
f' and f'' for Cr, Fe and Ag K-alpha
    No copy of the 1974 table is installed. cctbx.eltbx.sasaki evaluated at the weighted
    K-alpha wavelengths of cctbx.eltbx.wavelengths ("Cr", "Fe", "Ag": 2.2909, 1.9373,
    0.5608 A, the wavelengths of the 1974 table) is used instead; it agrees to about 0.01
    electrons for most elements and deviates by up to ~0.1 near absorption edges (rare
    earths). sasaki covers Z 3-83 and 92.
    Fixed values: Fe, O, Ce, Pu in DISPERSION_OWN; every entry of H, He, Cf and group 99: 0.
<j2>, <j4>, <j6> rows (emitted as the three higher-order tables)
    periodictable/magnetic_ff.py ("Magnetic_j2/j4/j6" rows), A B C D to four and a b c to
    three decimals; MNI4's <j2> row is MNI3's.

Values fixed in this script (they win over the sources)
--------------------------------------------------------
NEUTRON_OWN (H, D, 2H, 3HE, 10B, 157GD, 238PU, 239PU, the krypton isotopes 78-84, PO, LRM,
LQR), NEUTRON_ZERO, NEUTRON_FROM (MPU3-MPU6 carry 238Pu), XRAY_OWN, J0_SECOND_SET,
DISPERSION_OWN and the zero dispersion of Z 1, 2, 98, 99. Where a source has another value
the script prints a note. JDY3: with A = 0.0147 the set gives <j0>(0) = A + B + C + D = 1.00,
with the source's 0.146536 it would give 1.13.

Keys and columns no source covers
----------------------------------
b, sigma_abs, sigma_inc: PO AT RN FR AC AC3 PU PU3 PU4 PU6 CM BK CF and 78KR 80KR 82KR 83KR
    84KR have no value in the compilation: b is 0, and so are the cross-sections except the
    krypton absorption and the PO incoherent value fixed in NEUTRON_OWN.
238PU: in none of the sources; fixed in NEUTRON_OWN.
f', f'' for Cr, Fe, Ag: 0 for every entry of Z 84-91 and 93-97 (PO AT RN FR RA RA2 AC AC3
    TH TH4 PA NP MNP3 MNP4 MNP5 MNP6 NP3 NP4 NP6 AM MAM2 MAM3 MAM4 MAM5 MAM6 MAM7 CM 244CM
    246CM 248CM BK); their Cu and Mo values come from atomsf.lib.
<j2>, <j4>, <j6>: MPR3 has no rows in the source; it gets none (seven zeros).
The script checks these lists against what it actually found and stops if they differ.
"""

import ctypes
import math
import re
import sys
from decimal import Decimal, ROUND_HALF_EVEN
from pathlib import Path

import numpy
from cctbx.eltbx import neutron, sasaki, wavelengths, xray_scattering

PT_DIR = Path("/usr/lib/python3/dist-packages/periodictable")
ATOMSF = Path("/usr/share/ccp4/atomsf.lib")

GROUPS = """\
1: H, 1H, D, 2H, 3H
2: HE, 3HE, 4HE
3: LI, 6LI, 7LI, LI1
4: BE, BE2
5: B, 10B, 11B
6: C, 12C, 13C
7: N, 14N, 15N, N3
8: O, 16O, 17O, 18O, O1, O2
9: F, F1
10: NE, 20NE, 21NE, 22NE
11: NA, NA1
12: MG, 24MG, 25MG, 26MG, MG2
13: AL, AL3
14: SI, 28SI, 29SI, 30SI, SI4
15: P, P5
16: S, 32S, 33S, 34S, 36S, S6
17: CL, 35CL, 37CL, CL1
18: AR, 36AR, 38AR, 40AR
19: K, 39K, 40K, 41K, K1
20: CA, 40CA, 42CA, 43CA, 44CA, 46CA, 48CA, CA2
21: SC, MSC0, MSC1, MSC2, SC3
22: TI, 46TI, 47TI, 48TI, 49TI, 50TI, MTI0, MTI1, MTI2, MTI3, TI2, TI3, TI4
23: V, 50V, 51V, MV0, MV1, MV2, MV3, MV4, V2, V3, V5
24: CR, 50CR, 52CR, 53CR, 54CR, MCR0, MCR1, MCR2, MCR3, MCR4, CR2, CR3
25: MN, MMN0, MMN1, MMN2, MMN3, MMN4, MN2, MN3, MN4
26: FE, 54FE, 56FE, 57FE, 58FE, MFE0, MFE1, MFE2, MFE3, MFE4, FE2, FE3
27: CO, MCO0, MCO1, MCO2, MCO3, MCO4, CO2, CO3
28: NI, 58NI, 60NI, 61NI, 62NI, 64NI, MNI0, MNI1, MNI2, MNI3, MNI4, NI2, NI3
29: CU, 63CU, 65CU, MCU0, MCU1, MCU2, MCU3, MCU4, CU1, CU2
30: ZN, 64ZN, 66ZN, 67ZN, 68ZN, 70ZN, ZN2
31: GA, 69GA, 71GA, GA3
32: GE, 70GE, 72GE, 73GE, 74GE, 76GE, GE4
33: AS
34: SE, 74SE, 76SE, 77SE, 78SE, 80SE, 82SE
35: BR, 79BR, 81BR, BR1
36: KR, 78KR, 80KR, 82KR, 83KR, 84KR, 86KR
37: RB, 85RB, 87RB, RB1
38: SR, 84SR, 86SR, 87SR, 88SR, SR2
39: Y, MY0, Y3
40: ZR, 90ZR, 91ZR, 92ZR, 94ZR, 96ZR, MZR0, MZR1, ZR4
41: NB, MNB0, MNB1, NB3, NB5
42: MO, 92MO, 94MO, 95MO, 96MO, 97MO, 98MO, 100MO, MMO0, MMO1, MO3, MO5, MO6
43: TC, MTC0, MTC1
44: RU, MRU0, MRU1, RU3, RU4
45: RH, MRH0, MRH1, RH3, RH4
46: PD, 102PD, 104PD, 105PD, 106PD, 108PD, 110PD, MPD0, MPD1, PD2, PD4
47: AG, 107AG, 109AG, AG1, AG2
48: CD, 106CD, 108CD, 110CD, 111CD, 112CD, 113CD, 114CD, 116CD, CD2
49: IN, 113IN, 115IN, IN3
50: SN, 112SN, 114SN, 115SN, 116SN, 117SN, 118SN, 119SN, 120SN, 122SN, 124SN, SN2, SN4
51: SB, 121SB, 123SB, SB3, SB5
52: TE, 120TE, 122TE, 123TE, 124TE, 125TE, 126TE, 128TE, 130TE
53: I, I1
54: XE
55: CS, CS1
56: BA, 130BA, 132BA, 134BA, 135BA, 136BA, 137BA, 138BA, BA2
57: LA, 138LA, 139LA, LA3
58: CE, 136CE, 138CE, 140CE, 142CE, MCE2, JCE2, CE3, JCE3, CE4
59: PR, MPR3, JPR3, PR3, PR4
60: ND, 142ND, 143ND, 144ND, 145ND, 146ND, 148ND, 150ND, MND2, JND2, MND3, JND3, ND3
61: PM, PM3
62: SM, 144SM, 147SM, 148SM, 149SM, 150SM, 152SM, 154SM, MSM2, MSM3, SM3
63: EU, 151EU, 153EU, MEU2, MEU3, EU2, EU3
64: GD, 152GD, 154GD, 155GD, 156GD, 157GD, 158GD, 160GD, MGD2, MGD3, JGD3, GD3
65: TB, MTB2, JTB2, MTB3, JTB3, TB3
66: DY, 156DY, 158DY, 160DY, 161DY, 162DY, 163DY, 164DY, MDY2, JDY2, MDY3, JDY3, DY3
67: HO, MHO2, JHO2, MHO3, JHO3, HO3
68: ER, 162ER, 164ER, 166ER, 167ER, 168ER, 170ER, MER2, JER2, MER3, JER3, ER3
69: TM, MTM2, JTM2, MTM3, JTM3, TM3
70: YB, 168YB, 170YB, 171YB, 172YB, 173YB, 174YB, 176YB, MYB2, MYB3, JYB3, YB2, YB3
71: LU, 175LU, 176LU, LU3
72: HF, 174HF, 176HF, 177HF, 178HF, 179HF, 180HF, HF4
73: TA, 180TA, 181TA, TA5
74: W, 180W, 182W, 183W, 184W, 186W, W6
75: RE, 185RE, 187RE
76: OS, 184OS, 186OS, 187OS, 188OS, 189OS, 190OS, 192OS, OS4
77: IR, IR3, IR4
78: PT, 190PT, 192PT, 194PT, 195PT, 196PT, 198PT, PT2, PT4
79: AU, AU1, AU3
80: HG, 196HG, 199HG, HG1
81: TL, 203TL, 205TL, TL1, TL3
82: PB, 204PB, 206PB, 207PB, 208PB, PB2, PB4
83: BI, BI3, BI5
84: PO
85: AT
86: RN
87: FR
88: RA, RA2
89: AC, AC3
90: TH, TH4
91: PA
92: U, 233U, 234U, 235U, 238U, MU3, MU4, MU5, U3, U4, U6
93: NP, MNP3, MNP4, MNP5, MNP6, NP3, NP4, NP6
94: PU, 238PU, 239PU, 240PU, 242PU, MPU3, MPU4, MPU5, MPU6, PU3, PU4, PU6
95: AM, MAM2, MAM3, MAM4, MAM5, MAM6, MAM7
96: CM, 244CM, 246CM, 248CM
97: BK
98: CF
99: LRM, LQR
"""

# Ions written without their sign that are anions.
ANIONS = {"N3", "O1", "O2", "F1", "CL1", "BR1", "I1"}

# Fixed neutron values (b text, sigma_abs, sigma_inc; None: from the source); they win over
# every source.
NEUTRON_OWN = {
    "H": ("-0.37390", 0.3326, 80.26),
    "D": ("0.6671", 0.000519, 2.05),
    "2H": ("0.6671", 0.000519, 2.05),
    "3HE": ("0.574-0.1483i", 5333.0, 1.6),
    "10B": ("-0.01-0.1066i", None, None),
    "157GD": ("-0.114-7.19i", None, None),
    "238PU": ("1.41", 558.0, 0.0),
    "239PU": ("0.77", 1017.3, 0.2),
    "78KR": ("0", 6.4, 0.0),
    "80KR": ("0", 11.8, 0.0),
    "82KR": ("0", 29.0, 0.0),
    "83KR": ("0", 185.0, 0.0),
    "84KR": ("0", 0.113, 0.0),
    "PO": ("0", 0.0, 0.259),
    "LRM": ("7.9", 2.53, 0.11),
    "LQR": ("8.12", 3690.0, 0.53),
}
# Keys whose b, sigma_abs and sigma_inc are all zero (no value in the compilation).
NEUTRON_ZERO = {"AT", "RN", "FR", "AC", "AC3", "PU", "PU3", "PU4", "PU6", "CM", "BK", "CF"}
# Magnetic plutonium entries carry 238Pu's neutron values (the element has none).
NEUTRON_FROM = {"MPU3": "238PU", "MPU4": "238PU", "MPU5": "238PU", "MPU6": "238PU"}

# Imaginary parts (fm) of the absorbing isotopes of the 1992 compilation.
ISOTOPE_IMAG = {
    "3HE": -1.483, "6LI": -0.261, "10B": -1.066, "113CD": -5.73, "115IN": -0.0562,
    "123TE": -0.116, "149SM": -11.7, "151EU": -2.53, "155GD": -17.0, "157GD": -71.9,
    "164DY": -0.79, "168YB": -0.62, "176LU": -0.57,
}

XRAY_OWN = {
    "O2": "4.758000 3.637000 0.000000 0.000000 7.831000 30.049999 0.000000 0.000000 1.5940000",
    "N3": "4.1427746 4.4165567 0.7947030 3.6501707 0.0428205 33.7526580 0.9952843 11.2676359 -3.000232",
    "P5": "1.6957514 0.1779333 0.5492495 6.4622563 0.5031033 10.4881127 12.9796555 1.8714595 1.105043",
    "S6": "6.034215 1.913354 0.808553 0.030582 1.550274 0.568617 9.5317981 4.2402276 1.211915",
    "LRM": "6.782500 3.518700 2.304400 -0.909400 7.088300 28.848500 1.557200 28.848300 2.946300",
    "LQR": "6.782500 3.518700 2.304400 -0.909400 7.088300 28.848500 1.557200 28.848300 2.946300",
}

J0_SECOND_SET = {
    "JCE2": "0.0320 8.9262 0.2658 7.6785 0.6822 2.3298 0.0206",
    "JCE3": "0.0512 6.1154 0.2777 7.9525 0.6541 2.2870 0.0164",
    "JPR3": "0.0233 0.5830 0.3494 5.6018 0.6154 1.9328 0.0115",
    "JND2": "0.0894 2.2820 0.2062 1.7086 0.6699 2.2977 0.0484",
    "JND3": "0.0733 4.4124 0.3715 4.0196 0.5395 1.5580 0.0173",
    "JGD3": "0.0605 10.7752 0.2715 13.0979 0.6652 3.1628 0.0016",
    "JTB2": "0.0498 18.7342 0.2774 10.0841 0.6612 2.7456 0.0108",
    "JTB3": "0.0498 15.1122 0.2706 9.1583 0.6794 2.8803 -0.0001",
    "JDY2": "0.1756 5.9381 0.2289 11.4640 0.5833 2.1676 0.0112",
    "JDY3": "0.0147 12.6393 0.3758 5.5118 0.5157 2.0908 0.0936",
    "JHO2": "0.0232 0.7032 0.2707 9.9935 0.6776 2.5214 0.0271",
    "JHO3": "0.0432 0.9101 0.2794 8.6834 0.6685 2.4175 0.0082",
    "JER2": "0.0377 6.0814 0.2564 9.5988 0.6792 2.1393 0.0255",
    "JER3": "0.0389 5.3118 0.2598 8.1732 0.6784 2.0828 0.0222",
    "JTM2": "0.0377 4.4552 0.2542 9.1511 0.6773 2.0217 0.0297",
    "JTM3": "0.0283 2.2916 0.2656 7.7767 0.6757 2.0189 0.0299",
    "JYB3": "0.0924 2.0463 0.2584 7.4719 0.6097 1.9139 0.0388",
}

# f' (Cr Fe Cu Mo Ag) and f'' of elements whose values are fixed.
DISPERSION_OWN = {
    "FE": ((-1.339, -2.095, -1.179, 0.301, 0.244), (0.764, 0.566, 3.204, 0.845, 0.545)),
    "O": ((0.090, 0.069, 0.047, 0.008, 0.003), (0.073, 0.052, 0.032, 0.006, 0.004)),
    "CE": ((-9.574, -8.388, -2.170, -0.564, -0.904), (3.843, 11.953, 9.648, 2.632, 1.735)),
    "PU": ((-12.280, -8.187, -5.712, -9.725, -8.473), (23.658, 20.425, 14.536, 4.330, 6.999)),
}
DISPERSION_ZERO_Z = {1, 2, 98, 99}

# Keys of the higher-order tables, in table order.
JN_KEYS_24 = (
    "MSC0 MSC1 MSC2 MTI0 MTI1 MTI2 MTI3 MV0 MV1 MV2 MV3 MV4 MCR0 MCR1 MCR2 MCR3 MCR4 "
    "MMN0 MMN1 MMN2 MMN3 MMN4 MFE0 MFE1 MFE2 MFE3 MFE4 MCO0 MCO1 MCO2 MCO3 MCO4 "
    "MNI0 MNI1 MNI2 MNI3 MNI4 MCU0 MCU1 MCU2 MCU3 MCU4 MY0 MZR0 MZR1 MNB0 MNB1 MMO0 MMO1 "
    "MTC0 MTC1 MRU0 MRU1 MRH0 MRH1 MPD0 MPD1 MCE2 MPR3 MND2 MND3 MSM2 MSM3 MEU2 MEU3 "
    "MGD2 MGD3 MTB2 MTB3 MDY2 MDY3 MHO2 MHO3 MER2 MER3 MTM2 MTM3 MYB2 MYB3 MU3 MU4 MU5 "
    "MNP3 MNP4 MNP5 MNP6 MPU3 MPU4 MPU5 MPU6 MAM2 MAM3 MAM4 MAM5 MAM6 MAM7"
).split()
JN_KEYS_6 = JN_KEYS_24[JN_KEYS_24.index("MCE2"):]

# Expected gaps, checked against what the sources actually cover.
EXPECTED_NO_NEUTRON = {"PO", "AT", "RN", "FR", "AC", "AC3", "PU", "PU3", "PU4", "PU6", "CM", "BK",
                       "CF", "78KR", "80KR", "82KR", "83KR", "84KR"}
EXPECTED_NO_JN = {"MPR3"}


def fail(msg):
    sys.stderr.write("make_element_table: " + msg + "\n")
    sys.exit(1)


def f32(x):
    """Shortest decimal text of a value that the source stores in single precision."""
    return numpy.format_float_positional(numpy.float32(x), trim="-")


def dec(x, sig=6):
    """Round a double-precision source value (with binary noise) to `sig` significant digits."""
    if x == 0:
        return Decimal(0)
    d = Decimal(repr(x))
    q = Decimal(1).scaleb(d.adjusted() - sig + 1)
    return d.quantize(q, rounding=ROUND_HALF_EVEN).normalize()


def dtext(d):
    """Plain decimal text of a Decimal (no exponent)."""
    s = format(d, "f")
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def cxx_double(d):
    s = dtext(Decimal(d))
    return s if ("." in s or "e" in s) else s + ".0"


# ---------------------------------------------------------------- sources

def load_cctbx_neutron():
    out = {}
    for t in neutron.neutron_news_1992_table_iterator():
        lab = t.label()
        if re.fullmatch(r"[A-Z][a-z]?", lab):
            b = t.bound_coh_scatt_length()
            out[lab.upper()] = (Decimal(f32(b.real)), Decimal(f32(b.imag)), Decimal(f32(t.abs_cross_sect())))
    return out


def load_ncrystal():
    lib = ctypes.CDLL("libNCrystal.so.1")

    class Handle(ctypes.Structure):
        _fields_ = [("internal", ctypes.c_void_p)]

    lib.ncrystal_atomdatadb_getnentries.restype = ctypes.c_uint
    lib.ncrystal_create_atomdata_fromdb.restype = Handle
    lib.ncrystal_create_atomdata_fromdb.argtypes = [ctypes.c_uint, ctypes.c_uint]
    cp, dbl, uns = ctypes.c_char_p, ctypes.c_double, ctypes.c_uint
    P = ctypes.POINTER
    lib.ncrystal_atomdata_getfields.argtypes = [Handle, P(cp), P(cp), P(dbl), P(dbl), P(dbl), P(dbl),
                                                P(uns), P(uns), P(uns)]
    lib.ncrystal_unref.argtypes = [ctypes.c_void_p]
    n = lib.ncrystal_atomdatadb_getnentries()
    zs, as_ = (uns * n)(), (uns * n)()
    lib.ncrystal_atomdatadb_getallentries(zs, as_)
    out = {}
    for i in range(n):
        h = lib.ncrystal_create_atomdata_fromdb(zs[i], as_[i])
        dl, de = cp(), cp()
        mass, inc, coh, ab = dbl(), dbl(), dbl(), dbl()
        nc, z, a = uns(), uns(), uns()
        lib.ncrystal_atomdata_getfields(h, ctypes.byref(dl), ctypes.byref(de), ctypes.byref(mass),
                                        ctypes.byref(inc), ctypes.byref(coh), ctypes.byref(ab),
                                        ctypes.byref(nc), ctypes.byref(z), ctypes.byref(a))
        lib.ncrystal_unref(ctypes.byref(h))
        out[(zs[i], as_[i])] = (dec(coh.value), dec(ab.value), dec(inc.value))
    return out


def load_periodictable_nsf():
    src = (PT_DIR / "nsf.py").read_text()
    body = src.split('nsftable = """\\\n', 1)[1].split('"""', 1)[0]

    def num(s):
        s = s.split("(")[0].rstrip("*")
        if s.startswith("<"):
            s = s[1:]
        return Decimal(s) if s else None

    out = {}
    for line in body.splitlines():
        f = line.rstrip("\\").split(",")
        p = f[0].split("-")
        z, a = int(p[0]), (int(p[2]) if len(p) > 2 else 0)
        # b_c, sigma_coh, sigma_inc, sigma_abs
        out[(z, a)] = (num(f[3]), num(f[7]), num(f[8]), num(f[10]))
    return out


def load_magnetic_ff():
    src = (PT_DIR / "magnetic_ff.py").read_text()
    body = src.split('CFML_DATA = """', 1)[1].split('"""', 1)[0].replace("&\n", "")
    tables = {"j0": {}, "J": {}, "j2": {}, "j4": {}, "j6": {}}
    pat = re.compile(r'Magnetic_(Form|j2|j4|j6)\(\s*\d+\)\s*=\s*Magnetic_Form_Type\("([^"]*)",\s*\(/(.*)/\)\s*\)')
    for line in body.splitlines():
        m = pat.search(line)
        if not m:
            continue
        kind, key, vals = m.group(1), m.group(2).strip(), [Decimal(v) for v in m.group(3).split(",")]
        if len(vals) != 7:
            fail("magnetic_ff row %s has %d values" % (key, len(vals)))
        if kind == "Form":
            tables["j0" if key[0] == "M" else "J"].setdefault(key, vals)
        else:
            tables[kind].setdefault("M" + key, vals)
    return tables


def load_it1992():
    out = {}
    for t in xray_scattering.it1992_iterator():
        f = t.fetch()
        out[t.label()] = [f32(v) for v in f.array_of_a()] + [f32(v) for v in f.array_of_b()] + [f32(f.c())]
    return out


def load_atomsf():
    lines = ATOMSF.read_text().splitlines()
    out = {}
    i = 0
    while i < len(lines):
        ln = lines[i]
        if ln.startswith("AD") or not ln.strip():
            i += 1
            continue
        label = ln.split()[0]
        vals = lines[i + 4].split()
        out.setdefault(label, tuple(Decimal(v) for v in vals))  # Cu f', Cu f'', Mo f', Mo f''
        i += 5
    return out


def load_sasaki():
    waves = [wavelengths.characteristic(l).as_angstrom() for l in ("Cr", "Fe", "Ag")]
    out = {}
    for z in list(range(3, 84)) + [92]:
        sym = SYMBOL_OF_Z[z]
        t = sasaki.table(sym.capitalize())
        if t.atomic_number() != z or t.label().upper() != sym:
            fail("sasaki has no table for %s" % sym)
        fp, fdp = [], []
        for w in waves:
            f = t.at_angstrom(w)
            fp.append(f.fp())
            fdp.append(f.fdp())
        out[sym] = (fp, fdp)
    return out


# ---------------------------------------------------------------- table layout

def parse_groups():
    entries = []  # (key, Z, order, symbol, kind, detail)
    for line in GROUPS.splitlines():
        zs, keys = line.split(":")
        z = int(zs)
        keys = [k.strip() for k in keys.split(",")]
        sym = keys[0]
        for n, key in enumerate(keys):
            if z == 99:
                kind, detail, esym = "other", None, key
            elif n == 0:
                kind, detail, esym = "element", None, sym
            elif key == "D":
                kind, detail, esym = "isotope", 2, sym
            elif re.fullmatch(r"\d+" + sym, key):
                kind, detail, esym = "isotope", int(key[: -len(sym)]), sym
            elif re.fullmatch(sym + r"\d", key):
                kind, detail, esym = "ion", int(key[-1]), sym
            elif re.fullmatch("M" + sym + r"\d", key):
                kind, detail, esym = "M", int(key[-1]), sym
            elif re.fullmatch("J" + sym + r"\d", key):
                kind, detail, esym = "J", int(key[-1]), sym
            else:
                fail("cannot classify key " + key)
            entries.append((key, z, z * 100 + n, esym, kind, detail))
    return entries


ENTRIES = parse_groups()
SYMBOL_OF_Z = {e[1]: e[3] for e in ENTRIES if e[4] == "element"}


def b_text(real_fm, imag_fm):
    """b in 10^-12 cm as the table writes it."""
    r = Decimal(real_fm) / 10
    if imag_fm == 0:
        return dtext(r)
    i = Decimal(imag_fm) / 10
    if i > 0:
        fail("positive imaginary part")
    return dtext(r) + "-" + dtext(-i) + "i"


def main():
    out_path = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parents[2] / "core" / "tables" / "elementtables_data.cpp"

    cc_n = load_cctbx_neutron()
    nc = load_ncrystal()
    pt = load_periodictable_nsf()
    mff = load_magnetic_ff()
    it92 = load_it1992()
    asf = load_atomsf()
    sas = load_sasaki()

    notes = []
    keys_of_group = {}
    for e in ENTRIES:
        keys_of_group.setdefault(e[1], set()).add(e[0])

    # ---- neutron values per key: (b text, abs, inc)
    neutron_vals = {}
    no_neutron = set()

    def element_neutron(sym, z):
        if sym in cc_n:
            re_, im_, ab = cc_n[sym]
            if (z, 0) not in nc:
                fail("no incoherent cross-section for " + sym)
            inc = nc[(z, 0)][2]
            ncb = nc[(z, 0)][0]
            if abs(ncb - re_) > Decimal("0.001") * abs(re_):
                notes.append("%s: b %s fm (1992 table) used, atom database has %s" % (sym, re_, ncb))
            return b_text(re_, im_), ab, inc
        if (z, 0) in nc:
            b, ab, inc = nc[(z, 0)]
            return b_text(b, 0), ab, inc
        single = [k for k in pt if k[0] == z]
        if len(single) == 1:
            b, _, inc, ab = pt[single[0]]
            return b_text(b, 0), ab, inc or Decimal(0)
        return None

    for key, z, order, sym, kind, detail in ENTRIES:
        if key in NEUTRON_ZERO:
            neutron_vals[key] = ("0", Decimal(0), Decimal(0))
            no_neutron.add(key)
            continue
        if key in NEUTRON_OWN and None not in NEUTRON_OWN[key]:
            b, ab, inc = NEUTRON_OWN[key]
            neutron_vals[key] = (b, Decimal(repr(ab)), Decimal(repr(inc)))
            if b == "0":
                no_neutron.add(key)
            continue
        if kind in ("element",):
            v = element_neutron(sym, z)
            if v is None:
                fail("no neutron data for " + key)
            neutron_vals[key] = v
        elif kind == "isotope":
            a = detail
            im = Decimal(repr(ISOTOPE_IMAG.get(key, 0.0)))
            if (z, a) in nc:
                b, ab, inc = nc[(z, a)]
                if key == "40CA":
                    coh = pt[(z, a)][1]
                    b = dec(math.sqrt(float(coh) * 100 / (4 * math.pi)), 3)
                    notes.append("40CA: b %s fm from sigma_coh %s b, atom database has %s" % (b, coh, nc[(z, a)][0]))
            elif (z, a) in pt:
                b, _, inc, ab = pt[(z, a)]
                inc = inc or Decimal(0)
            else:
                fail("no neutron data for " + key)
            if im != 0:
                from_abs = float(ab) * 1e-24 / (2 * 1.798e-8) / 1e-13  # fm
                if abs(-float(im) - from_abs) > 0.01 * from_abs:
                    fail("imaginary part of %s (%s fm) disagrees with sigma_abs %s b" % (key, im, ab))
            bt = b_text(b, im)
            if key in NEUTRON_OWN:
                own = NEUTRON_OWN[key][0]
                if own != bt:
                    notes.append("%s: fixed b %s; sources give %s" % (key, own, bt))
                bt = own
            neutron_vals[key] = (bt, ab, inc)
    for key, z, order, sym, kind, detail in ENTRIES:
        if key in neutron_vals:
            continue
        src = NEUTRON_FROM.get(key, sym)
        neutron_vals[key] = neutron_vals[src]
        if src in no_neutron:
            no_neutron.add(key)
    if no_neutron != EXPECTED_NO_NEUTRON:
        fail("keys without neutron data differ from the header: %s" % sorted(no_neutron ^ EXPECTED_NO_NEUTRON))

    # Compare the fixed values with what the sources say, for the record.
    for key, (b, ab, inc) in NEUTRON_OWN.items():
        z = next(e[1] for e in ENTRIES if e[0] == key)
        e = next(e for e in ENTRIES if e[0] == key)
        if e[4] == "isotope" and (z, e[5]) in nc:
            sb, sab, sinc = nc[(z, e[5])]
            notes.append("%s: fixed b %s, abs %s, inc %s; atom database b %s fm, abs %s, inc %s"
                         % (key, b, ab, inc, sb, sab, sinc))

    # ---- X-ray coefficients
    def it_label(sym, charge=None, key=None):
        base = sym.capitalize()
        if charge is None:
            return base
        return "%s%d%s" % (base, charge, "-" if key in ANIONS else "+")

    def fmt_xray(vals):
        parts = []
        for v in vals:
            s = v if isinstance(v, str) else str(v)
            if "." not in s:
                s += "."
            decs = len(s.split(".")[1])
            if decs < 6:
                s += "0" * (6 - decs)
            parts.append("%12s" % s)
        return "".join(parts).lstrip()

    xray = {}
    for key, z, order, sym, kind, detail in ENTRIES:
        if key in XRAY_OWN:
            xray[key] = XRAY_OWN[key]
            continue
        if kind in ("element", "isotope") or key in ("RA2", "JCE3"):
            lab = it_label(sym)
        elif kind == "ion":
            lab = it_label(sym, detail, key)
        else:  # M, J
            ion_key = "%s%d" % (sym, detail)
            lab = it_label(sym, detail, ion_key) if ion_key in keys_of_group[z] else it_label(sym)
        if lab not in it92:
            fail("no X-ray coefficients %s for %s" % (lab, key))
        xray[key] = fmt_xray(it92[lab])
    # for the record: the source's O2- set
    notes.append("O2: fixed two-Gaussian set used; it1992 O2- is %s" % " ".join(it92["O2-"]))

    # ---- anomalous dispersion
    dispersion = {}
    no_dispersion_crfeag = set()
    for key, z, order, sym, kind, detail in ENTRIES:
        if z in DISPERSION_ZERO_Z:
            dispersion[key] = ([0.0] * 5, [0.0] * 5)
            continue
        if sym in DISPERSION_OWN:
            fp, fpp = DISPERSION_OWN[sym]
            dispersion[key] = (list(fp), list(fpp))
            continue
        cu_fp, cu_fpp, mo_fp, mo_fpp = [float(v) for v in asf[sym.capitalize()]]
        if sym in sas:
            (cr_fp, fe_fp, ag_fp), (cr_fpp, fe_fpp, ag_fpp) = sas[sym]
        else:
            cr_fp = fe_fp = ag_fp = cr_fpp = fe_fpp = ag_fpp = 0.0
            no_dispersion_crfeag.add(key)
        dispersion[key] = ([cr_fp, fe_fp, cu_fp, mo_fp, ag_fp], [cr_fpp, fe_fpp, cu_fpp, mo_fpp, ag_fpp])
    for sym, (fp, fpp) in DISPERSION_OWN.items():
        if sym in sas:
            s = sas[sym]
            notes.append("%s: fixed f' Cr/Fe/Ag %s, sasaki %s; f'' %s, sasaki %s" % (
                sym, [fp[0], fp[1], fp[4]], ["%.3f" % v for v in s[0]],
                [fpp[0], fpp[1], fpp[4]], ["%.3f" % v for v in s[1]]))
        cu = asf[sym.capitalize()]
        if any(abs(Decimal(repr(a)) - b) > Decimal("0.0005") for a, b in zip((fp[2], fpp[2], fp[3], fpp[3]), cu)):
            notes.append("%s: fixed Cu/Mo dispersion differs from atomsf.lib %s" % (sym, cu))
    expected = {k for k, z, *_ in ENTRIES if (84 <= z <= 91 or 93 <= z <= 97) and z != 94}
    if no_dispersion_crfeag != expected:
        fail("keys without Cr/Fe/Ag dispersion differ from the header")

    def fmt5(vals):
        return ("%7.3f" % vals[0]) + "".join("%9.3f" % v for v in vals[1:])

    # ---- <j0>
    def j0_text(key):
        vals = mff["j0"][key]
        parts = []
        for v in vals:
            r = v.quantize(Decimal("0.0001"), rounding=ROUND_HALF_EVEN)
            if abs(r - v) > Decimal("0.000002"):
                fail("j0 of %s has more than four decimals: %s" % (key, v))
            parts.append(format(r, "f"))
        if key == "MCO3":
            return " ".join(parts[:3]) + "\t" + "\t".join(parts[3:])
        return "\t".join(parts)

    j0 = {}
    for key, z, order, sym, kind, detail in ENTRIES:
        if kind == "M":
            if key not in mff["j0"]:
                fail("no <j0> for " + key)
            j0[key] = j0_text(key)
        elif kind == "J":
            j0[key] = "   ".join(J0_SECOND_SET[key].split())
            src = mff["J"].get(key)
            mine = [Decimal(v) for v in J0_SECOND_SET[key].split()]
            if src is None or any(abs(a - b) > Decimal("0.00006") for a, b in zip(mine, src)):
                notes.append("%s: fixed <j0> %s; source %s" % (key, J0_SECOND_SET[key], src))
        else:
            j0[key] = "0 0 0 0 0 0 0"
    m_keys = [e[0] for e in ENTRIES if e[4] == "M"]
    if sorted(m_keys) != sorted(JN_KEYS_24):
        fail("M keys and higher-order keys differ")

    # ---- <j2>, <j4>, <j6>
    def jn_text(vals, order):
        widths = [7, 7, 8, 7, 8, 7, 7 if order == 2 else 8]
        out = ""
        for i, (v, w) in enumerate(zip(vals, widths)):
            q = Decimal("0.0001") if i in (0, 2, 4, 6) else Decimal("0.001")
            r = v.quantize(q, rounding=ROUND_HALF_EVEN)
            s = format(r, "f")
            if len(s) > w or (len(s) == w and i > 0 and not s.startswith("-")):
                fail("coefficient %s does not fit its column" % s)
            out += s.rjust(w)
        return out

    jn = {2: [], 4: [], 6: []}
    no_jn = set()
    for order, keys in ((2, JN_KEYS_24), (4, JN_KEYS_24), (6, JN_KEYS_6)):
        table = mff["j%d" % order]
        for key in keys:
            src_key = "MNI3" if (order == 2 and key == "MNI4") else key
            if src_key not in table:
                no_jn.add(key)
                continue
            jn[order].append((key, jn_text(table[src_key], order)))
    if no_jn != EXPECTED_NO_JN:
        fail("keys without higher-order rows differ from the header: %s" % sorted(no_jn))

    # ---- emit
    lines = []
    w = lines.append
    w("// Generated by generators/data/make_element_table.py -- do not edit by hand; rerun the script.")
    w("// The built-in element and ion table and the <j2>, <j4>, <j6> coefficient rows.")
    w("// Sources of every column are listed at the top of the script.")
    w("// clang-format off")
    w("")
    w('#include "elementtables_data.h"')
    w("")
    w("namespace quorvex_tables {")
    w("")
    w("const ElementSourceRow kElementRows[] = {")
    for key, z, order, sym, kind, detail in ENTRIES:
        b, ab, inc = neutron_vals[key]
        fp, fpp = dispersion[key]
        w('    {"%s", %s, %d, "%s", "%s", %s, %s,' % (key, cxx_double(z), order, sym, b,
                                                  cxx_double(ab), cxx_double(inc)))
        w('     "%s",' % j0[key].replace("\t", "\\t"))
        w('     "%s",' % xray[key])
        w('     "%s",' % fmt5(fp))
        w('     "%s"},' % fmt5(fpp))
    w("};")
    w("const std::size_t kElementRowCount = sizeof(kElementRows) / sizeof(kElementRows[0]);")
    w("")
    for order in (2, 4, 6):
        w("const JnSourceRow kJ%dRows[] = {" % order)
        for key, text in jn[order]:
            w('    {"%s", "%s"},' % (key, text))
        w("};")
        w("const std::size_t kJ%dRowCount = sizeof(kJ%dRows) / sizeof(kJ%dRows[0]);" % (order, order, order))
        w("")
    w("} // namespace quorvex_tables")
    out_path.write_text("\n".join(lines) + "\n")

    if len(ENTRIES) != 579:
        fail("%d entries" % len(ENTRIES))
    for n in notes:
        sys.stderr.write("note: " + n + "\n")
    sys.stderr.write("wrote %s: %d entries, %d/%d/%d higher-order rows\n" % (
        out_path, len(ENTRIES), len(jn[2]), len(jn[4]), len(jn[6])))


if __name__ == "__main__":
    main()
