#!/usr/bin/env python3
"""Writes fit/fit_window.ui, the form of the fit window: nine pages whose rows repeat by family (twenty
constraint rows, 26 multipole coefficients, the nuclear and magnetic profile terms), built here from
tables instead of by hand. The output is committed; run again after a change:

    python3 generators/forms/fit_window_form.py fit/fit_window.ui

The focus chain follows the widget tree (page by page, top to bottom, left to right, a value before its
fit flag), with the three orderings the window relies on moved into place at the end."""

import sys
from xml.sax.saxutils import escape

FOCUSABLE = {"QPushButton", "QCheckBox", "CustomDoubleSpinBox", "CustomSpinBox", "CustomComboBox",
             "CustomListWidget", "QTableWidget", "QTextEdit", "QScrollArea", "QTabWidget"}
BASES = {"CustomComboBox": "QComboBox", "CustomDoubleSpinBox": "QDoubleSpinBox",
         "CustomSpinBox": "QSpinBox", "CustomListWidget": "QListWidget", "CustomPlotZoom": "QWidget"}
HEADERS = {"CustomPlotZoom": "widgets/customplotzoom.h"}


# ---- tree nodes --------------------------------------------------------------------------------------

class Widget:
    def __init__(self, cls, name, props=None, layout=None, children=None, title=None, items=None):
        self.cls, self.name = cls, name
        self.props = props or []
        self.layout = layout
        self.children = children or []  # direct child widgets (splitters, tab widgets, scroll areas)
        self.title = title
        self.items = items or []


class Layout:
    def __init__(self, cls, name, items, margins=None, spacing=None):
        self.cls, self.name, self.items = cls, name, items
        self.margins, self.spacing = margins, spacing


class Spacer:
    count = 0

    def __init__(self, horizontal, fixed=None, w=None, h=None, name=None):
        Spacer.count += 1
        self.name = name or "spacer_%d" % Spacer.count
        self.horizontal = horizontal
        self.fixed = fixed is not None
        size = fixed if fixed is not None else 40
        self.w = w if w is not None else (size if horizontal else 20)
        self.h = h if h is not None else (20 if horizontal else size)


class GridItem:
    def __init__(self, row, col, node):
        self.row, self.col, self.node = row, col, node


_names = {}


def layout_name(prefix):
    _names[prefix] = _names.get(prefix, 0) + 1
    return "%s_%d" % (prefix, _names[prefix])


# ---- properties --------------------------------------------------------------------------------------

def p_str(name, text):
    return (name, "<string>%s</string>" % escape(text))


def p_num(name, n):
    return (name, "<number>%d</number>" % n)


def p_double(name, x):
    return (name, "<double>%s</double>" % repr(float(x)))


def p_bool(name, b):
    return (name, "<bool>%s</bool>" % ("true" if b else "false"))


def p_enum(name, e):
    return (name, "<enum>%s</enum>" % e)


def p_set(name, e):
    return (name, "<set>%s</set>" % e)


def p_size(name, w, h):
    return (name, "<size><width>%d</width><height>%d</height></size>" % (w, h))


MAXW = 16777215


def maxw(w):
    return p_size("maximumSize", w, MAXW)


def maxh(h):
    return p_size("maximumSize", MAXW, h)


def fixed_size(w, h):
    return [p_size("minimumSize", w, h), p_size("maximumSize", w, h)]


def policy(h, v, hs=0, vs=0):
    return ("sizePolicy", '<sizepolicy hsizetype="%s" vsizetype="%s"><horstretch>%d</horstretch>'
            '<verstretch>%d</verstretch></sizepolicy>' % (h, v, hs, vs))


CENTER = p_set("alignment", "Qt::AlignCenter")


# ---- widget makers -----------------------------------------------------------------------------------

def label(name, text, rich=False, extra=None):
    props = [p_str("text", text)]
    if rich:
        props.append(p_enum("textFormat", "Qt::RichText"))
    return Widget("QLabel", name, props + (extra or []))


def section(n, text):
    return Widget("QLabel", "labelSection%d" % n,
                  [("font", "<font><pointsize>15</pointsize></font>"), p_str("text", text)])


def button(name, text, extra=None):
    return Widget("QPushButton", name, [p_str("text", text)] + (extra or []))


def check(name, text="", checked=False, extra=None):
    props = [p_str("text", text)]
    if checked:
        props.append(p_bool("checked", True))
    return Widget("QCheckBox", name, props + (extra or []))


def dsb(name, lo=None, hi=None, dec=None, step=0, value=None, width=None, height=None, arrows=False, extra=None):
    props = []
    if width is not None and height is not None:
        props.append(p_size("maximumSize", width, height))
    elif width is not None:
        props.append(maxw(width))
    elif height is not None:
        props.append(maxh(height))
    if not arrows:
        props.append(p_enum("buttonSymbols", "QAbstractSpinBox::NoButtons"))
    if dec is not None:
        props.append(p_num("decimals", dec))
    if lo is not None:
        props.append(p_double("minimum", lo))
    if hi is not None:
        props.append(p_double("maximum", hi))
    if step is not None:
        props.append(p_double("singleStep", step))
    if value is not None:
        props.append(p_double("value", value))
    return Widget("CustomDoubleSpinBox", name, props + (extra or []))


def isb(name, lo=None, hi=None, step=None, value=None, width=None, arrows=False, extra=None):
    props = []
    if width is not None:
        props.append(maxw(width))
    if not arrows:
        props.append(p_enum("buttonSymbols", "QAbstractSpinBox::NoButtons"))
    if lo is not None:
        props.append(p_num("minimum", lo))
    if hi is not None:
        props.append(p_num("maximum", hi))
    if step is not None:
        props.append(p_num("singleStep", step))
    if value is not None:
        props.append(p_num("value", value))
    return Widget("CustomSpinBox", name, props + (extra or []))


def combo(name, items=(), extra=None):
    return Widget("CustomComboBox", name, extra or [], items=list(items))


def fit(name):
    return check(name + "_fit")


def frame(name, layout, shape="QFrame::NoFrame", shadow="QFrame::Raised", extra=None):
    return Widget("QFrame", name, [p_enum("frameShape", shape), p_enum("frameShadow", shadow)] + (extra or []),
                  layout=layout)


def line(name, vertical=False):
    return Widget("QFrame", name, [p_enum("frameShape", "QFrame::VLine" if vertical else "QFrame::HLine"),
                                   p_enum("frameShadow", "QFrame::Sunken")])


def hbox(items, margins=None, spacing=None, name=None):
    return Layout("QHBoxLayout", name or layout_name("hbox"), items, margins, spacing)


def vbox(items, margins=None, spacing=None, name=None):
    return Layout("QVBoxLayout", name or layout_name("vbox"), items, margins, spacing)


def grid(cells, margins=None, spacing=None, name=None):
    return Layout("QGridLayout", name or layout_name("grid"), cells, margins, spacing)


def hgap(n):
    return Spacer(True, n)


def vgap(n):
    return Spacer(False, n)


def hstretch(**kw):
    return Spacer(True, **kw)


def vstretch():
    return Spacer(False)


def centred(*items):
    return hbox([hstretch()] + list(items) + [hstretch()])


def left(*items):
    return hbox(list(items) + [hstretch()])


def page(name, title, items):
    return Widget("QWidget", name, layout=vbox(items), title=title)


def pane(name, layout):
    layout.margins = (0, 0, 0, 0)
    return Widget("QWidget", name, layout=layout)


def splitter(name, vertical, children):
    return Widget("QSplitter", name, [p_enum("orientation", "Qt::Vertical" if vertical else "Qt::Horizontal")],
                  children=children)


def right_label(name, text, rtl=False, rich=False):
    extra = [p_set("alignment", "Qt::AlignRight|Qt::AlignTrailing|Qt::AlignVCenter")]
    if rtl:
        extra.append(p_enum("layoutDirection", "Qt::RightToLeft"))
    return label(name, text, rich, extra)


def behind_stretch(w):
    """A grid label standing right-aligned behind a stretch in its cell."""
    return hbox([hstretch(), w])


# ---- page: Data --------------------------------------------------------------------------------------

DIRECTIONS = ["+x", "+y", "+z", "-x", "-y", "-z"]
FORMATS = ["Quorvex format", "x y sigma (Ins 10)", "V4H, V6K (Ins 6)", "V4P, V57 (Ins 3)", "free format (Ins 0)",
           "DMC, HRPT (Ins 8)", "GSAS TOF (Ins 12)", "ISIS TOF (Ins 14)"]


def list_widget(name, extra=None):
    return Widget("CustomListWidget", name, [p_size("maximumSize", 300, 100)] + (extra or []))


def data_page():
    polar = pane("layoutWidget", vbox([
        centred(section(0, "Polarization data")),
        vbox([
            centred(button("loadfli", "Load *.fli"), hgap(18),
                    button("loadintFR", "Load *.int", [p_enum("focusPolicy", "Qt::NoFocus")]), hgap(18),
                    button("loadnumors", "Load Numors")),
            centred(list_widget("loadedFlis")),
            centred(check("useMPs", "Refine magnetic form factor"), hgap(20),
                    check("refineNucSNP", "Refine nuclear structure")),
        ]),
        centred(label("label_correctSpinFilter", "Correct data for spin filter efficiency on"), combo("cellhkl"),
                combo("cellhkl_pi", DIRECTIONS, [maxw(50), p_num("currentIndex", 2)]),
                combo("cellhkl_pf", DIRECTIONS, [maxw(50), p_num("currentIndex", 2)]), hgap(13),
                button("apply", "Apply")),
        centred(check("useeff", "Refine on uncorrected data using cell efficiency"), hgap(20),
                check("mergerep", "Merge repeated matrix elements")),
        centred(button("viewfli", "View data"), hgap(20), button("savefli", "Save data"), hgap(20),
                button("viewcell", "View cell efficiency")),
        line("line"),
    ]))
    ints = pane("layoutWidget1", vbox([
        frame("frame_5", hbox([hstretch(), section(1, "Integrated intensities"), hstretch()], (0, 0, 0, 0)),
              extra=[maxh(50)]),
        frame("frame_15", hbox([hstretch(), button("loadint", "Load *.int"), hgap(18),
                                button("loadcol", "Load *.col/*.fsq/*.sf/*.bra"), hstretch()], (0, 0, 0, 0)),
              extra=[maxh(50)]),
        centred(list_widget("loadedInts", [policy("Expanding", "Fixed")])),
        vbox([
            centred(check("refinenuc", "Refine nuclear structure"), hgap(18),
                    check("puremag", "Purely magnetic scattering")),
            hbox([hstretch(), check("ontheflyAbsorption", "on-the-fly absorption correction"), hstretch()],
                 name="ontheflyLayout"),
        ]),
        centred(button("viewint", "View data"), hgap(20), button("saveint", "Save data")),
    ]))
    powder = pane("layoutWidget2", hbox([
        line("line_2", vertical=True),
        vbox([
            frame("frame_4", hbox([hstretch(), section(2, "Powder patterns"), hstretch()], (0, 0, 0, 0)),
                  extra=[maxh(50)]),
            frame("frame_6", hbox([hstretch(), button("loadPatternDat", "Load pattern"), hgap(18),
                                   combo("instrType", FORMATS), hstretch()], (0, 0, 0, 0)), extra=[maxh(50)]),
            centred(list_widget("loadedPatterns")),
            centred(check("refineNucPowder", "Refine nuclear structure"), hgap(18),
                    check("puremagPowder", "Purely magnetic scattering")),
            centred(button("viewPattern", "View data"), hgap(20), button("savePattern", "Save data")),
        ]),
    ]))
    lower = splitter("splitter_2", False, [ints, powder])
    return page("tab_data", "Data", [splitter("splitter_3", True, [polar, lower])])


# ---- pages: Phases, Atoms, Moments -------------------------------------------------------------------

def phases_page():
    column = vbox([
        vgap(10),
        hbox([label("label_37", "Selected phase: "), hgap(13), combo("selectedPhase"), hstretch()]),
        vgap(28),
        label("label_38", "Volume fractions:"),
        vgap(13),
        Widget("QTableWidget", "phaseTable"),
        vstretch(),
    ])
    return page("tab", "Phases", [hbox([hstretch(), column, hstretch()])])


def ext_term(frame_name, term, last_column, middle, first):
    name = "x" + term
    row = [dsb(name, -99.99, 99.99, 5, 0, width=90), fit(name)]
    if not last_column:
        row.append(hgap(10))
    margins = (0 if first else 1, 0, 1 if middle else 0, 0)
    lay = vbox([label("label_" + name, '<span style=" font-weight:600;">x</span><sub><span style=" '
                      'font-weight:600;">%s</span></sub>' % term, True, [CENTER]), hbox(row, spacing=3)], margins)
    return frame(frame_name, lay)


def empty_frame(frame_name, middle):
    return frame(frame_name, vbox([], (1, 0, 1 if middle else 0, 0)))


def atoms_page():
    ext = grid([
        GridItem(0, 0, ext_term("frame_7", "11", False, False, True)),
        GridItem(0, 1, ext_term("frame_8", "12", False, True, False)),
        GridItem(0, 2, ext_term("frame_2", "13", True, False, False)),
        GridItem(1, 0, empty_frame("frame_9", False)),
        GridItem(1, 1, ext_term("frame_10", "22", False, True, False)),
        GridItem(1, 2, ext_term("frame_11", "23", True, False, False)),
        GridItem(2, 0, empty_frame("frame_12", False)),
        GridItem(2, 1, empty_frame("frame_13", True)),
        GridItem(2, 2, ext_term("frame_14", "33", True, False, False)),
        GridItem(0, 3, hstretch()), GridItem(1, 3, hstretch()), GridItem(2, 3, hstretch()),
    ], spacing=0, name="gridLayout_7")
    bc = grid([
        GridItem(0, 0, label("label_domainRadius", "r<sub>D</sub>: ", True)),
        GridItem(0, 1, dsb("domainRadius", -9999.99, 9999.99, 3, 1)),
        GridItem(0, 2, fit("domainRadius")),
        GridItem(0, 3, hstretch()), GridItem(0, 4, hstretch()),
        GridItem(1, 0, label("label_mosaicity", "g:")),
        GridItem(1, 1, dsb("mosaicity", -10, 10, 3, 1)),
        GridItem(1, 2, fit("mosaicity")),
        GridItem(1, 3, combo("distribution", ["Lorentzian", "Gaussian"])),
        GridItem(1, 4, hstretch()),
    ])
    scale_row = hbox([dsb("scale", 0, 100000000, 5, 0, width=80), fit("scale"), hgap(10),
                      dsb("L2ratio", 0, 10, 5, 0, width=80), fit("L2ratio")])
    params = vbox([
        # The caption above the rows: later data sets add rows, not width.
        label("label_scale", "Scale factor and L/2: "),
        hbox([vbox([scale_row], name="scaleLayout"), hstretch()]),
        vgap(10),
        label("label_24", "Extinction parameters:"),
        hbox([check("useShelX"), combo("shelXtype", ["anisotropic", "isotropic"]), label("label_11", "ShelX-like model"),
              hstretch()]),
        ext,
        check("useBC", "Becker-Coppens model"),
        bc,
        vstretch(),
    ])
    # The table takes the page's height and scrolls only beyond it.
    table = Widget("QTableWidget", "atomFitTable", [p_size("minimumSize", 550, 0)])
    atoms = page("tab_atoms", "Atoms", [vgap(18), hbox([hstretch(), table, hgap(30), params, hstretch()])])
    moments = page("tab_moments", "Moments", [
        vgap(18), centred(Widget("QTableWidget", "spinFitTable", [p_size("minimumSize", 630, 0)])), vstretch()])
    return atoms, moments


# ---- page: Form factor -------------------------------------------------------------------------------

def mname(l, m):
    return "C%d%s%d" % (l, "m" if m < 0 else "", abs(m))


def coeff_group(name, caption, step, height=None):
    return [label(name + "label", caption), dsb(name, -10, 10, 3, step, 0, 55, height), fit(name)]


def coeff(l, m):
    name = mname(l, m)
    step = 0 if l in (0, 2) else 0.1
    height = 30 if name in ("C2m2", "C3m3", "C32", "C4m4", "C42") else None
    return coeff_group(name, "C%d%d: " % (l, m), step, height)


def slater_row(caption_label, pairs):
    items = [label(caption_label, "Slater coefficients: ")]
    for i, (n, nlabel, ncap, nstep, z, zlabel, zcap, zstep) in enumerate(pairs):
        if i:
            items.append(hgap(20))
        items += [label(nlabel, ncap), isb(n, 0, 99, nstep, width=25), hgap(20),
                  label(zlabel, zcap), dsb(z, 0, 99.99, 3, zstep, width=55), fit(z)]
    return hbox(items + [hstretch()])


def row_of(groups, gaps):
    items = []
    for i, g in enumerate(groups):
        if i and gaps[i - 1]:
            items.append(hgap(gaps[i - 1]))
        items += g
    return items


def two_row_grid(first, second, gap_after):
    """Groups in a grid of two rows; the k-th group of the second row under the k-th of the first."""
    cells, col = [], 0
    for k in range(len(first)):
        for row, groups in ((0, first), (1, second)):
            if k < len(groups):
                for j, w in enumerate(groups[k]):
                    cells.append(GridItem(row, col + j, w))
        col += 3
        if k < len(first) - 1 and gap_after(k):
            cells.append(GridItem(0, col, hgap(13)))
            col += 1
    cells.append(GridItem(0, col, hstretch()))
    return grid(cells)


def ff_page(name, title, rows):
    return Widget("QWidget", name, layout=vbox([vgap(20)] + rows + [vstretch()]), title=title)


def formfactor_page():
    axes = ff_page("tab_2", "Axes", [hbox([
        label("label_5", "Local reference: "),
        label("label_theta", "th: "), dsb("localtheta", -180, 180, 2, 0, width=50),
        label("label_phi", " ph: "), dsb("localphi", -360, 360, 2, 0, width=50),
        label("label_chi", "ch: "), dsb("localchi", -360, 360, 2, 0, width=50), hstretch()])])
    mono = ff_page("monopole", "Monopole", [
        hbox(row_of([coeff_group("Cp00", "C'00: ", 0), coeff(0, 0)], [20]) + [hstretch()]),
        slater_row("label_6", [("Sn0p", "label_32", "n': ", 1, "SZ0p", "label_33", "Z': ", 0),
                               ("Sn0", "label_7", "n: ", 1, "SZ0", "label_8", "Z:", 0)])])
    di = ff_page("dipoles", "Dipoles", [
        hbox(row_of([coeff(1, m) for m in range(-1, 2)], [13, 13]) + [hstretch()]),
        slater_row("label_9", [("Sn1", "label_10", "n: ", 0, "SZ1", "label_13", "Z:", 1)])])
    quad = ff_page("quadrupoles", "Quadrupoles", [
        hbox(row_of([coeff(2, m) for m in range(-2, 3)], [13] * 4) + [hstretch()]),
        slater_row("label_15", [("Sn2", "label_16", "n: ", 1, "SZ2", "label_17", "Z:", 0)])])
    octu = ff_page("octupoles", "Octupoles", [
        two_row_grid([coeff(3, m) for m in range(-3, 1)], [coeff(3, m) for m in range(1, 4)], lambda k: True),
        slater_row("label_18", [("Sn3", "label_19", "n: ", 0, "SZ3", "label_20", "Z:", 1)])])
    hexa = ff_page("hexadecapoles", "Hexadecapoles", [
        two_row_grid([coeff(4, m) for m in range(-4, 1)], [coeff(4, m) for m in range(1, 5)], lambda k: k != 3),
        slater_row("label_21", [("Sn4", "label_22", "n: ", 0, "SZ4", "label_23", "Z:", 1)])])
    letters = "GFEDCBA"
    orb_first = [[label("orb%slabel" % c, c.lower() + ":"),
                  dsb("orb" + c, -10, 10, 3, 0.1, 0.5 if c == "A" else 0, 55, 30 if c == "G" else None), fit("orb" + c)]
                 for c in letters]
    orb_second = [[label("orbPh%slabel" % c, "%d:" % (6 - i)),
                   dsb("orbPh" + c, -180, 180, 1, 0.1, 0, 55, 30 if c == "F" else None), fit("orbPh" + c)]
                  for i, c in enumerate(letters)]
    orbital = ff_page("tab_3", "Orbital", [
        two_row_grid(orb_first, orb_second, lambda k: letters[k] != "D"),
        hbox([label("orbSlaterCoeff", "Slater coefficients: "), label("orbSlaterN", "n: "),
              isb("orbSn", 0, 99, 1, width=25), hgap(20), label("orbSlaterZ", "Z:"),
              dsb("orbSZ", 0, 99.99, 3, 1, width=55), fit("orbSZ"), hgap(10), label("orbSlaterNsp", "ns: "),
              isb("orbSnsp", 0, 99, 1, width=25), hgap(20), label("orbSlaterZsp", "Zs:"),
              dsb("orbSZsp", 0, 99.99, 3, 1, width=55), fit("orbSZsp"), hstretch()])])
    wj = [p_set("alignment", "Qt::AlignHCenter|Qt::AlignVCenter")]
    radial = ff_page("tab_4", "Radial integrals", [hbox([
        label("label_39", "Sum of radial integrals: "), label("label_40", "<j0> +"),
        dsb("wJ2", -10, 10, 2, 1, width=45, extra=wj), fit("wJ2"), label("label_43", "<j2> +"),
        dsb("wJ4", -10, 10, 2, 1, width=45, extra=wj), fit("wJ4"), label("label_44", "<j4> +"),
        dsb("wJ6", -10, 10, 2, 1, width=45, extra=wj), fit("wJ6"), label("label_46", "<j6>"), hstretch()])])
    inner = Widget("QTabWidget", "tabWidget_2", [p_num("currentIndex", 0)],
                   children=[axes, mono, di, quad, octu, hexa, orbital, radial])

    show = frame("frame", vbox([
        grid([GridItem(0, 0, check("showmono", "Monopole", True)),
              GridItem(0, 1, check("showquadru", "Quadrupoles", True)),
              GridItem(0, 2, check("showhexadeca", "Hexadecapoles", True)),
              GridItem(1, 0, check("showdi", "Dipoles", True)),
              GridItem(1, 1, check("showoctu", "Octupoles", True)),
              GridItem(1, 2, check("wsum", "weighted sum"))]),
        hbox([check("colorScale", "color scale according to coefficients"), hstretch()])], (0, 0, 0, 0)),
        extra=[maxh(78)])
    density = frame("bgrFrame3", hbox([], (1, 1, 1, 1), name="mpLayout"), shape="QFrame::StyledPanel",
                    extra=[p_size("minimumSize", 350, 300)])
    left_pane = vbox([show, density, hbox([hstretch(), button("pickingRules", "Picking rules"), hgap(18),
                                           button("export_2", "Export graphic"), hstretch()])])
    hkl_box = [p_set("alignment", "Qt::AlignHCenter|Qt::AlignVCenter")]
    direction = frame("frame_3", vbox([
        centred(label("label", "f(q) along q ="), isb("magffH", -99, 99, value=1, width=25, extra=hkl_box),
                isb("magffK", -99, 99, value=0, width=25, extra=hkl_box),
                isb("magffL", -99, 99, value=0, width=25, extra=hkl_box)),
        centred(label("label_4", "Plot:"), combo("plotType", ["amplitude", "real", "imaginary", "real and imag"]))],
        (0, 0, 0, 0)))
    plot = frame("bgrFrame4", vbox([Widget("CustomPlotZoom", "ffplot")], (1, 1, 1, 1)),
                 extra=[p_size("minimumSize", 350, 300)])
    right_pane = vbox([direction, plot, hbox([hstretch(), button("saveMagffPdf", "Save as PDF"), hgap(20),
                                              button("saveMagffAscii", "Save as ASCII"), hstretch()])])
    column = vbox([
        hbox([label("label_3", "Magnetic form factor for: "), combo("magatom"),
              combo("expansionType", ["spherical j0", "sum of radial integrals", "multipole expansion",
                                      "orbital expansion"]),
              combo("orbitalType", ["2p", "3d", "4f", "sp"]),
              combo("radialType", ["tabulated <jn>", "hydrogen-like", "Slater-like"]), hstretch()]),
        vgap(15),
        inner,
        hbox([left_pane, hgap(10), right_pane]),
    ])
    return page("tab_multipoles", "Form factor", [vgap(18), hbox([hstretch(), column, hstretch()]), vstretch()])


# ---- pages: Domains, Constraints ---------------------------------------------------------------------

def domains_page():
    return page("tab_domains", "Domains", [vgap(18), centred(Widget("QTableWidget", "domainTable")), vgap(20),
                                           centred(Widget("QTableWidget", "twinTable")), vstretch()])


def constraints_page():
    cells = []
    for n in range(1, 21):
        r, c = n - 1, "const%d_" % n
        cells += [GridItem(r, 0, combo(c + "p1")),
                  GridItem(r, 1, combo(c + "relation", ["=", ">=", "<="], [maxw(50)])),
                  GridItem(r, 2, dsb(c + "mult", -1000000, 1000000, 2, 0, 0, 60)),
                  GridItem(r, 3, label(c + "times", "x")),
                  GridItem(r, 4, combo(c + "p2")),
                  GridItem(r, 5, label(c + "plus", "+")),
                  GridItem(r, 6, dsb(c + "add", -1000000, 1000000, 5, 0, 0, 70)),
                  GridItem(r, 7, hstretch()),
                  GridItem(r, 8, button("various%d" % n, "Set various", [maxw(100)]))]
    return page("tab_constraints", "Constraints", [
        vgap(18),
        hbox([label("label_2", "Number of constraints: "), hgap(13),
              isb("num_const", 0, 20, 1, 0, arrows=True), hstretch()]),
        vgap(18),
        hbox([hstretch(), grid(cells, name="gridLayout_5"), hstretch()]),
        vstretch()])


# ---- page: Patterns ----------------------------------------------------------------------------------

def pf(name, width=None, dec=None, lo=None, hi=None, value=None):
    """A field of the Patterns tab: no arrow buttons, single step 0."""
    return dsb(name, lo, hi, dec, 0, value, width)


def plot_button(name, text, checkable, width, checked=False):
    extra = [maxw(width)]
    if checkable:
        extra.append(p_bool("checkable", True))
    if checked:
        extra.append(p_bool("checked", True))
    return button(name, text, extra)


def place(cells, r, specs, stretch_col):
    for col, node in specs:
        cells.append(GridItem(r, col, node))
    cells.append(GridItem(r, stretch_col, hstretch()))


def rlabel(name, text, rich=False, rtl=False):
    return behind_stretch(right_label(name, text, rtl, rich))


def patterns_page():
    controls = frame("styledFrame", hbox([
        combo("patternFileName", extra=[p_size("minimumSize", 125, 0), maxw(125)]), hgap(5),
        plot_button("bgrSelect", "Bgr", True, 28), plot_button("excludedRegionsSelect", "Excl", True, 28),
        plot_button("satelliteSelect", "Sat", True, 28), plot_button("xAxis", "xAxis", False, 28),
        plot_button("gridButton", "Grid", True, 28), plot_button("legendButton", "Leg", True, 28),
        plot_button("chiButton", "Chi", True, 28, True), plot_button("exportButton", "Exp", False, 18), hgap(5),
        label("label_2thmin", "2thm ="), pf("tthMin", None, 1, -180, 179),
        label("label_2thmax", "2thm ="), pf("tthMax", None, 1, 1, 360, 180),
        label("label_ymin", "ymin ="), pf("ymin", 50, 0, -1000000, 1000000),
        label("label_ymax", "ymax ="), pf("ymax", 50, 0, -1000000, 1000000), hstretch()], (12, 12, 12, 12)),
        shape="QFrame::StyledPanel", extra=[maxh(60)])
    plot = frame("bgrFrame", vbox([Widget("CustomPlotZoom", "patternPlot", [p_size("minimumSize", 300, 400)])],
                                  (1, 1, 1, 1)), shape="QFrame::StyledPanel")
    plot_pane = pane("layoutWidget3", vbox([hbox([controls]), plot]))

    geometry = [
        left(label("label_66", "Source: "), combo("source", ["neutron", "xray"]), label("label_lambda", "l1 = "),
             pf("lambda1", 75, 6), fit("lambda1")),
        left(label("label_lambda2", "l2 ="), pf("lambda2", 75, 6), label("label_ratio", " ratio ="),
             pf("ratio", None, 5, 0, 1), label("label_K", " K ="), pf("xrayK", 40, None, 0, 1),
             label("label_tthM", "thm ="), pf("xrayTthM", 55, 2, 0, 180)),
    ]
    tables = hbox([
        vbox([section(4, "Background"), Widget("QTableWidget", "bgrTable", [p_size("minimumSize", 0, 145), maxw(220)])]),
        Spacer(True, w=13, h=167, name="bgrStretch"),
        vbox([section(5, "Excluded regions"),
              Widget("QTableWidget", "exclTable", [p_size("minimumSize", 0, 145), maxw(220)])]),
        hstretch()])
    offsets = left(label("label_deltaZero", "D0 = "), pf("zeroShift", 50, 3, -99.99, 99.99), fit("zeroShift"),
                   label("label_deltaX", " Dx = "), pf("deltaX", 50, 3, -99.99, 99.99), fit("deltaX"),
                   label("label_deltaY", " Dy = "), pf("deltaY", 50, 3, -99.99, 99.99), fit("deltaY"))
    scaling = left(label("powderScale_label", "scale: "), pf("powderScale", 100, 9, 0, 10000000), fit("powderScale"),
                   label("label_Bov", " Bov = "), pf("Bov", 60, 3, -99.99, 99.99), fit("Bov"),
                   label("label_45", "R ="), pf("radius"))
    phase = left(combo("patternPhase"), check("nuclearContribution", "nuclear "),
                 check("magneticContribution", "magnetic"))
    cell = []
    for r, row in ((1, [("label_a", "a =", "latticeA", 0, 99.99), ("label_b", "b =", "latticeB", 0, 99.99),
                        ("label_c", "c =", "latticeC", 0, 99.99)]),
                   (2, [("label_alpha", "aa = ", "latticeAlpha", 0, 180), ("label_beta", "bb = ", "latticeBeta", 0, 180),
                        ("label_gamma", "cc = ", "latticeGamma", 0, 180)]),
                   (3, [("label_qx", "qx =", "qx", -2, 2), ("label_qy", "qy =", "qy", -2, 2),
                        ("label_qz", "qz =", "qz", -2, 2)])):
        specs = []
        for k, (ln, lt, fn, lo, hi) in enumerate(row):
            base = 4 * k
            specs += [(base, rlabel(ln, lt, rtl=True)), (base + 2, pf(fn, 70, 5, lo, hi)), (base + 3, fit(fn))]
        place(cell, r, specs, 12)

    funcs = ["Gaussian", "Lorentzian", "Modified Lorentzian", "Intermediate Lorentzian", "Tripled Pseudo-Voigt",
             "Pseudo-Voigt", "Pearson VII", "TCH Pseudo-Voigt + FCJ", "Pseudo-Voigt + FCJ",
             "PV * B2B exponential (TOF1)", "PV * Ikeda-Carpenter (TOF2)"]
    profile = []
    place(profile, 0, [(0, rlabel("label_profileNuc", "nuclear:", rtl=True)),
                       (2, combo("peakFunction", funcs, [maxw(125)])),
                       (3, rlabel("label_eta", "n = ")), (5, pf("eta", 50, None, -1, 2)), (6, fit("eta")),
                       (7, rlabel("label_S1", "Sz =")), (9, pf("S1", 50, None, -99.99, 99.99)), (10, fit("S1"))], 17)
    place(profile, 1, [(0, right_label("label_profileMag", "magnetic:", True)),
                       (2, combo("peakFunctionMag", funcs, [maxw(125)])),
                       (3, rlabel("label_etaMag", "n = ")), (5, pf("etaMag", 50, None, -1, 2)), (6, fit("etaMag")),
                       (7, rlabel("label_S1mag", "Szm =")), (9, pf("S1mag", 50, None, -99.99, 99.99)),
                       (10, fit("S1mag"))], 17)
    widths = []
    for r, row in enumerate([[("label_u", "u =", "u", 1.50786), ("label_v", "v =", "v", -0.28316),
                              ("label_w", "w =", "w", 0.09094)],
                             [("label_deltaU", "Du =", "deltaU", 0), ("label_deltaV", "Dv =", "deltaV", 0),
                              ("label_deltaW", "Dw =", "deltaW", 0)],
                             [("label_Ig", "Ig =", "Ig", 0), ("label_X", "X =", "X", 0), ("label_Y", "Y =", "Y", 0)],
                             [("label_IgMag", "Ig = ", "IgMag", 0), ("label_Xmag", "X =", "Xmag", 0),
                              ("label_Ymag", "Y =", "Ymag", 0)]]):
        specs = []
        for k, (ln, lt, fn, val) in enumerate(row):
            base = 4 * k
            specs += [(base, rlabel(ln, lt)), (base + 2, pf(fn, 65, 5, -99.99, 99.99, val or None)),
                      (base + 3, fit(fn))]
        place(widths, r, specs, 15)
    asym = []
    place(asym, 0, [(0, rlabel("label_AsyLim", "2thm =")),
                    (1, hbox([pf("AsyLim", None, 1, 0, 180, 30), hstretch()]))], 9)
    asym.pop()  # the first row ends in its own cell
    for r, row in ((1, [("label_Asy1", "A1 =", "Asy1", 45, 3), ("label_Asy2", "A2 =", "Asy2", 45, 3),
                        ("label_SL", "S/L =", "SL", 55, 4)]),
                   (2, [("label_Asy3", "A3 =", "Asy3", 45, 3), ("label_Asy4", "A4 =", "Asy4", 45, 3),
                        ("label_DL", "D/L =", "DL", 55, 4)]),
                   (3, [("label_Asy1mag", "A1m =", "Asy1mag", 45, 3), ("label_Asy2mag", "A2m =", "Asy2mag", 45, 3),
                        ("label_SLmag", "S/Lm =", "SLmag", 55, 4)]),
                   (4, [("label_Asy3mag", "A3m =", "Asy3mag", 45, 3), ("label_Asy4mag", "A4m =", "Asy4mag", 45, 3),
                        ("label_DLmag", "D/Lm =", "DLmag", 55, 4)])):
        specs = []
        for k, (ln, lt, fn, w, dec) in enumerate(row):
            base = 3 * k
            specs += [(base, rlabel(ln, lt)), (base + 1, pf(fn, w, dec, -99.99, 99.99)), (base + 2, fit(fn))]
        place(asym, r, specs, 9)
    orient = []
    for r, (ln, lt, fname, hl, hln, suffix) in enumerate([("label_49", "nuclear:", "prefFunction", "label_47", "(hkl):", ""),
                                                          ("label_preferredMag", "magnetic:", "prefFunctionMag",
                                                           "label_prefHKLmag", "(hkl):", "mag")]):
        place(orient, r, [(0, rlabel(ln, lt)), (1, combo(fname, ["exponential", "modified March"])),
                          (2, rlabel(hl, hln)),
                          (4, hbox([pf("pref%s%s" % (c, suffix), 50, None, -99.99, 99.99) for c in "HKL"]))], 5)
    coeffs = []
    place(coeffs, 0, [(0, rlabel("label_P1", "P1 =")), (2, pf("P1", None, None, -99.99, 99.99)), (3, fit("P1")),
                      (4, label("label_P2", " P2 = ")), (5, pf("P2", None, None, -99.99, 99.99)), (6, fit("P2"))], 7)
    place(coeffs, 1, [(0, rlabel("label_P1mag", "P1m =")), (2, pf("P1mag", None, None, -99.99, 99.99)),
                      (3, fit("P1mag")), (4, label("label_P2mag", "P2m =")),
                      (5, pf("P2mag", None, None, -99.99, 99.99)), (6, fit("P2mag"))], 7)
    absorption = [
        left(label("label_absModel", "Model:"), combo("absModel", ["Model 1", "Model 2", "Model 3", "Model 4"]),
             label("label_Abs1", "A1 ="), pf("powderAbs1", None, 5, -100, 100), fit("powderAbs1"),
             label("label_Abs2", "A2 ="), pf("powderAbs2", None, 5, -100, 100), fit("powderAbs2")),
        left(label("label_48", "Block size:"), pf("powderExt", None, 3, -99.99, 99.99), fit("powderExt")),
    ]
    column = vbox([section(3, "Geometry")] + geometry + [
        vgap(10), tables,
        vgap(10), section(6, "Offsets"), offsets,
        vgap(10), section(7, "Scaling"), scaling,
        vgap(10), section(8, "Phase"), phase,
        vgap(10), section(9, "Cell"), grid(cell),
        vgap(10), section(10, "Profile"), grid(profile), grid(widths),
        vgap(10), section(11, "Asymmetry"), grid(asym),
        vgap(10), section(12, "Preferred orientation"), grid(orient), grid(coeffs), vstretch(),
        vgap(10), section(13, "Absorption and extinction")] + absorption + [vstretch()])
    contents = Widget("QWidget", "scrollAreaWidgetContents", layout=column)
    scroll = Widget("QScrollArea", "scrollArea", [p_bool("widgetResizable", True)], children=[contents])
    param_pane = pane("layoutWidget4", vbox([scroll]))
    return page("patterns", "Patterns", [vgap(5), splitter("splitter_4", False, [plot_pane, param_pane])])


# ---- page: Fit ---------------------------------------------------------------------------------------

def fit_page():
    weights = grid([
        GridItem(0, 0, hbox([hstretch(), label("label_weightPolar", "weight SNP:")])),
        GridItem(0, 2, dsb("weightPolar", 0, 1, 3, 1, 0)),
        GridItem(1, 0, hbox([hstretch(), label("label_weightInts", "weight intensities:")])),
        GridItem(1, 2, dsb("weightInts", 0, 1, 3, 1, 0)),
        GridItem(2, 0, hbox([hstretch(), label("label_weightPatterns", "weight powder:")])),
        GridItem(2, 2, dsb("weightPatterns", 0, 1, 3, 1, 0)),
    ], name="gridLayout_14")
    w200 = [p_size("minimumSize", 200, 0), maxw(200)]
    upper = pane("layoutWidget5", hbox([
        frame("dummyFrame", None, extra=[p_size("minimumSize", 200, 30), maxw(200)]),
        hstretch(),
        # the weight captions need more than 200 px at larger fonts
        hbox([frame("frame_16", vbox([vstretch(), weights, vstretch()], (0, 0, 0, 0)),
                    extra=[p_size("minimumSize", 200, 0), maxw(MAXW)]),
              Widget("CustomPlotZoom", "fitTriangle", fixed_size(200, 173)),
              frame("frame_18", vbox([vstretch(), hbox([button("fitButton", "Fit", [p_size("minimumSize", 75, 0)]),
                                                         hstretch()]), vstretch()], (0, 0, 0, 0)), extra=w200)]),
        hstretch(),
        frame("plotDataFrame", vbox([
            centred(label("label_34", "Plot data", extra=[("font", "<font><weight>75</weight><bold>true</bold></font>")])),
            vgap(5),
            centred(label("label_plotSNP", "SNP:"), combo("plotData_fli", ["all"])),
            vgap(5),
            centred(label("label_plotINT", "INT:"), combo("plotData_int", ["all"])),
            vgap(5),
            centred(label("label_plotPOW", "POW:"), combo("plotData_powder"))]),
            extra=[p_size("minimumSize", 200, 30), maxw(200)]),
    ]))
    text = Widget("QTextEdit", "textEdit", [policy("Preferred", "Expanding", 1, 0), p_size("maximumSize", MAXW, MAXW)])
    plot = frame("bgrFrame2", vbox([Widget("CustomPlotZoom", "fitplot", [policy("Preferred", "Expanding", 2, 0),
                                                                          p_size("minimumSize", 0, 0)])], (1, 1, 1, 1)),
                 shape="QFrame::StyledPanel", extra=[policy("Preferred", "Preferred", 2, 0)])
    lower = splitter("splitter", False, [text, plot])
    bottom = hbox([hstretch(), button("viewres", "View results"), button("exportres", "Export results"),
                   button("viewCorrected", "Create corrected dataset"), hgap(15), button("viewCorr", "View correlations"),
                   hgap(15), combo("fitPlotType", ["observed vs. calculated", "obs/cal vs. sin(th)/l",
                                                   "obs/cal vs. peak number"]),
                   button("exportgraph", "Export graph"), hgap(40), button("undoButton", "Undo"),
                   button("acceptButton", "Accept"), hstretch()])
    return page("tab_fit", "Fit", [splitter("verticalSplitter", True, [upper, lower]), bottom])


# ---- writing -----------------------------------------------------------------------------------------

def write_props(out, props, ind):
    for name, value in props:
        stdset = ' stdset="0"' if name == "sizeHint" else ""
        out.append('%s<property name="%s"%s>%s</property>' % (ind, name, stdset, value))


def write_node(out, node, ind, grid_pos=None):
    pos = ' row="%d" column="%d"' % grid_pos if grid_pos else ""
    out.append("%s<item%s>" % (ind, pos))
    sub = ind + " "
    if isinstance(node, Spacer):
        out.append('%s<spacer name="%s">' % (sub, node.name))
        write_props(out, [p_enum("orientation", "Qt::Horizontal" if node.horizontal else "Qt::Vertical")]
                    + ([p_enum("sizeType", "QSizePolicy::Fixed")] if node.fixed else [])
                    + [p_size("sizeHint", node.w, node.h)], sub + " ")
        out.append("%s</spacer>" % sub)
    elif isinstance(node, Layout):
        write_layout(out, node, sub)
    else:
        write_widget(out, node, sub)
    out.append("%s</item>" % ind)


def write_layout(out, lay, ind):
    out.append('%s<layout class="%s" name="%s">' % (ind, lay.cls, lay.name))
    props = []
    if lay.spacing is not None:
        props.append(p_num("spacing", lay.spacing))
    if lay.margins is not None:
        for side, v in zip(("leftMargin", "topMargin", "rightMargin", "bottomMargin"), lay.margins):
            props.append(p_num(side, v))
    write_props(out, props, ind + " ")
    for item in lay.items:
        if isinstance(item, GridItem):
            write_node(out, item.node, ind + " ", (item.row, item.col))
        else:
            write_node(out, item, ind + " ")
    out.append("%s</layout>" % ind)


def write_widget(out, w, ind):
    out.append('%s<widget class="%s" name="%s">' % (ind, w.cls, w.name))
    if w.title is not None:
        out.append('%s <attribute name="title"><string>%s</string></attribute>' % (ind, escape(w.title)))
    write_props(out, w.props, ind + " ")
    for it in w.items:
        out.append('%s <item><property name="text"><string>%s</string></property></item>' % (ind, escape(it)))
    if w.layout is not None:
        write_layout(out, w.layout, ind + " ")
    for child in w.children:
        write_widget(out, child, ind + " ")
    out.append("%s</widget>" % ind)


def walk(node):
    """Widgets in tree order: layouts item by item (grids row by row, then column by column)."""
    if isinstance(node, Spacer):
        return
    if isinstance(node, Layout):
        items = node.items
        if node.cls == "QGridLayout":
            items = sorted(items, key=lambda g: (g.row, g.col))
            items = [g.node for g in items]
        for it in items:
            yield from walk(it)
        return
    yield node
    if node.layout is not None:
        yield from walk(node.layout)
    for child in node.children:
        yield from walk(child)


def move_before(chain, names, anchor):
    rest = [n for n in chain if n not in names]
    i = rest.index(anchor)
    return rest[:i] + names + rest[i:]


def move_after(chain, names, anchor):
    rest = [n for n in chain if n not in names]
    i = rest.index(anchor) + 1
    return rest[:i] + names + rest[i:]


def focus_chain(root):
    chain = []
    for w in walk(root):
        if w.cls in FOCUSABLE and w.name != "loadintFR" and w is not root:
            chain.append(w.name)
    # Extinction terms diagonal first.
    diag = ["x11", "x11_fit", "x22", "x22_fit", "x33", "x33_fit", "x12", "x12_fit", "x13", "x13_fit", "x23", "x23_fit"]
    chain = move_after(chain, diag, "shelXtype")
    # Display switches in multipole order, then the direction fields before the density buttons.
    shows = ["showmono", "showdi", "showquadru", "showoctu", "showhexadeca"]
    chain = move_before(chain, shows, "wsum")
    chain = move_before(chain, ["magffH", "magffK", "magffL", "plotType"], "pickingRules")
    # The plot-data choosers last on the Fit page.
    chain = move_after(chain, ["plotData_fli", "plotData_int", "plotData_powder"], "acceptButton")
    return chain


def main(path):
    atoms, moments = atoms_page()
    pages = [data_page(), phases_page(), atoms, moments, formfactor_page(), domains_page(), constraints_page(),
             patterns_page(), fit_page()]
    tabs = Widget("QTabWidget", "tabWidget", [p_enum("tabShape", "QTabWidget::Rounded"),
                                              p_bool("usesScrollButtons", False), p_num("currentIndex", 0)],
                  children=pages)
    root = Widget("QDialog", "Fit_window", [("geometry", "<rect><x>0</x><y>0</y><width>1304</width>"
                                                         "<height>980</height></rect>"), p_str("windowTitle", "Fit")],
                  layout=vbox([tabs], name="verticalLayout"))
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<!-- Written by generators/forms/fit_window_form.py; edit that. -->",
           '<ui version="4.0">', " <class>Fit_window</class>"]
    write_widget(out, root, " ")
    used = sorted({w.cls for w in walk(root) if w.cls in BASES})
    out.append(" <customwidgets>")
    for cls in used:
        out.append("  <customwidget><class>%s</class><extends>%s</extends><header>%s</header></customwidget>"
                   % (cls, BASES[cls], HEADERS.get(cls, "widgets/customwidgets.h")))
    out.append(" </customwidgets>")
    out.append(" <tabstops>")
    out.append("  <tabstop>tabWidget</tabstop>")
    for name in focus_chain(root):
        if name != "tabWidget":
            out.append("  <tabstop>%s</tabstop>" % name)
    out.append(" </tabstops>")
    out.append(" <resources/>")
    out.append(" <connections/>")
    out.append("</ui>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fit/fit_window.ui")
