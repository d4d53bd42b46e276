// The fit window's form as built: every page, the object names other code reaches, their kinds, ranges,
// decimals, steps, initial values, items and the focus chain.
#include "ui_fit_window.h"

#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"

#include <QDialog>
#include <QSplitter>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs setupUi on a bare QDialog and compares the result with tables of expected properties, so no
// Fit_window code or session takes part. GoogleTest builds a new fixture for each test and SetUp
// fills it before the body runs, so a value one test sets cannot reach the next. The tests reach
// widgets through the ui members or by object name through get; the second way lets a table row
// name its widget as text. The dialog is not shown, so sizes and focus order are those the form
// itself gave.
struct Form : ::testing::Test
{
    QDialog dialog;
    Ui::Fit_window ui;
    void SetUp() override { ui.setupUi(&dialog); }
    // findChild searches the whole tree and matches type and object name together, so a null
    // result means that the name is gone or that the widget is of another kind.
    template <class W> W* get(const char* name) { return dialog.findChild<W*>(QLatin1String(name)); }
};

TEST_F(Form, NinePagesInOrderWithTheirCaptions)
{
    // Each pair is object name, then caption, and its place in the array is the expected tab
    // index.
    const char* pages[][2] = {{"tab_data", "Data"},
                              {"tab", "Phases"},
                              {"tab_atoms", "Atoms"},
                              {"tab_moments", "Moments"},
                              {"tab_multipoles", "Form factor"},
                              {"tab_domains", "Domains"},
                              {"tab_constraints", "Constraints"},
                              {"patterns", "Patterns"},
                              {"tab_fit", "Fit"}};
    // An assertion, not an expectation: widget(i) gives null past the last page, and the loop
    // dereferences it.
    ASSERT_EQ(ui.tabWidget->count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(ui.tabWidget->widget(i)->objectName(), QLatin1String(pages[i][0]));
        EXPECT_EQ(ui.tabWidget->tabText(i), QLatin1String(pages[i][1]));
    }
    EXPECT_EQ(ui.tabWidget->currentIndex(), 0);
    EXPECT_FALSE(ui.tabWidget->usesScrollButtons());
    // setupUi sets this size; the dialog is still hidden, so no window system has adjusted it.
    EXPECT_EQ(dialog.size(), QSize(1280, 820));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Fit"));
    // The order matters to callers that go by index: the parameter tests expect index 1,
    // "Monopole", for a site with a multipole expansion.
    const char* inner[] = {"Axes",      "Monopole",      "Dipoles", "Quadrupoles",
                           "Octupoles", "Hexadecapoles", "Orbital", "Radial integrals"};
    ASSERT_EQ(ui.tabWidget_2->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ui.tabWidget_2->tabText(i), QLatin1String(inner[i]));
}

// One row of expected settings, shared by decimal and integer boxes. The rows are
// brace-initialised, so the order of the members is the order of the columns.
struct Range
{
    const char* name;
    double lo, hi;
    // Not compared for integer boxes; their rows put 0 here.
    int decimals;
    // With a step of 0, a Qt spin box keeps its value when stepped by key or wheel; typing still
    // changes it.
    double step, value;
};

TEST_F(Form, ValueFieldsHaveTheirRangesDecimalsStepsAndValues)
{
    // The initial values also depend on the order in which the form sets properties. A
    // QDoubleSpinBox starts with a maximum of 99.99 and two decimals, so tthMax given 180 before
    // its maximum would stay at 99.99, and u given 1.50786 before its decimals would become 1.51.
    const Range fields[] = {
        {"scale", 0, 100000000, 5, 0, 0},
        {"L2ratio", 0, 10, 5, 0, 0},
        {"x11", -99.99, 99.99, 5, 0, 0},
        {"x23", -99.99, 99.99, 5, 0, 0},
        {"domainRadius", -9999.99, 9999.99, 3, 1, 0},
        {"mosaicity", -10, 10, 3, 1, 0},
        {"localtheta", -180, 180, 2, 0, 0},
        {"localphi", -360, 360, 2, 0, 0},
        {"localchi", -360, 360, 2, 0, 0},
        {"Cp00", -10, 10, 3, 0, 0},
        {"C00", -10, 10, 3, 0, 0},
        {"C10", -10, 10, 3, 0.1, 0},
        {"C20", -10, 10, 3, 0, 0},
        {"C3m3", -10, 10, 3, 0.1, 0},
        {"C44", -10, 10, 3, 0.1, 0},
        {"SZ0", 0, 99.99, 3, 0, 0},
        {"SZ1", 0, 99.99, 3, 1, 0},
        {"SZ2", 0, 99.99, 3, 0, 0},
        {"orbA", -10, 10, 3, 0.1, 0.5},
        {"orbG", -10, 10, 3, 0.1, 0},
        {"orbPhF", -180, 180, 1, 0.1, 0},
        {"orbSZ", 0, 99.99, 3, 1, 0},
        {"wJ2", -10, 10, 2, 1, 0},
        {"const5_mult", -1000000, 1000000, 2, 0, 0},
        {"const20_add", -1000000, 1000000, 5, 0, 0},
        {"tthMin", -180, 179, 1, 0, 0},
        {"tthMax", 1, 360, 1, 0, 180},
        {"ymin", -1000000, 1000000, 0, 0, 0},
        {"lambda1", 0, 99.99, 6, 0, 0},
        {"ratio", 0, 1, 5, 0, 0},
        {"xrayK", 0, 1, 2, 0, 0},
        {"xrayTthM", 0, 180, 2, 0, 0},
        {"zeroShift", -99.99, 99.99, 3, 0, 0},
        {"powderScale", 0, 10000000, 9, 0, 0},
        {"Bov", -99.99, 99.99, 3, 0, 0},
        {"radius", 0, 99.99, 2, 0, 0},
        {"latticeAlpha", 0, 180, 5, 0, 0},
        {"qz", -2, 2, 5, 0, 0},
        {"eta", -1, 2, 2, 0, 0},
        {"S1mag", -99.99, 99.99, 2, 0, 0},
        {"u", -99.99, 99.99, 5, 0, 1.50786},
        {"v", -99.99, 99.99, 5, 0, -0.28316},
        {"w", -99.99, 99.99, 5, 0, 0.09094},
        {"Ymag", -99.99, 99.99, 5, 0, 0},
        {"AsyLim", 0, 180, 1, 0, 30},
        {"Asy4mag", -99.99, 99.99, 3, 0, 0},
        {"DLmag", -99.99, 99.99, 4, 0, 0},
        {"prefLmag", -99.99, 99.99, 2, 0, 0},
        {"P2mag", -99.99, 99.99, 2, 0, 0},
        {"powderAbs1", -100, 100, 5, 0, 0},
        {"powderExt", -99.99, 99.99, 3, 0, 0},
        {"weightPolar", 0, 1, 3, 1, 0},
        {"weightPatterns", 0, 1, 3, 1, 0},
    };
    for (const Range& r : fields) {
        auto* box = get<CustomDoubleSpinBox>(r.name);
        // A missing box ends the test here, since the lines below dereference it; a wrong property
        // is reported and the loop goes on to the next field.
        ASSERT_NE(box, nullptr) << r.name;
        EXPECT_DOUBLE_EQ(box->minimum(), r.lo) << r.name;
        EXPECT_DOUBLE_EQ(box->maximum(), r.hi) << r.name;
        EXPECT_EQ(box->decimals(), r.decimals) << r.name;
        EXPECT_DOUBLE_EQ(box->singleStep(), r.step) << r.name;
        EXPECT_DOUBLE_EQ(box->value(), r.value) << r.name;
        EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons) << r.name;
    }
    const Range integers[] = {{"Sn0", 0, 99, 0, 1, 0},      {"Sn1", 0, 99, 0, 0, 0},
                              {"Sn2", 0, 99, 0, 1, 0},      {"orbSn", 0, 99, 0, 1, 0},
                              {"magffH", -99, 99, 0, 1, 1}, {"magffK", -99, 99, 0, 1, 0},
                              {"num_const", 0, 20, 0, 1, 0}};
    for (const Range& r : integers) {
        auto* box = get<CustomSpinBox>(r.name);
        ASSERT_NE(box, nullptr) << r.name;
        // The casts lose nothing, because the limits in these rows are small whole numbers.
        EXPECT_EQ(box->minimum(), int(r.lo)) << r.name;
        EXPECT_EQ(box->maximum(), int(r.hi)) << r.name;
        EXPECT_EQ(box->singleStep(), int(r.step)) << r.name;
        EXPECT_EQ(box->value(), int(r.value)) << r.name;
    }
    EXPECT_EQ(ui.num_const->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    // Qt clamps a value outside the range instead of refusing it: 21 becomes 20, the number of
    // constraint rows on the form. This comes after the initial values were compared, because it
    // changes them.
    ui.num_const->setValue(21);
    EXPECT_EQ(ui.num_const->value(), 20);
    // The lower end clamps in the same way: -15 becomes -10.
    ui.C20->setValue(-15);
    EXPECT_DOUBLE_EQ(ui.C20->value(), -10);
}

TEST_F(Form, ChoosersHoldTheirItemsInOrder)
{
    // An empty list means that the form gives the chooser no items of its own, as for magatom,
    // which has entries once the window is open with form factors refined.
    const std::pair<const char*, QStringList> choosers[] = {
        {"cellhkl_pi", {"+x", "+y", "+z", "-x", "-y", "-z"}},
        {"instrType",
         {"Quorvex format", "x y sigma (Ins 10)", "V4H, V6K (Ins 6)", "V4P, V57 (Ins 3)",
          "free format (Ins 0)", "DMC, HRPT (Ins 8)", "GSAS TOF (Ins 12)", "ISIS TOF (Ins 14)"}},
        {"shelXtype", {"anisotropic", "isotropic"}},
        {"distribution", {"Lorentzian", "Gaussian"}},
        {"expansionType",
         {"spherical j0", "sum of radial integrals", "multipole expansion", "orbital expansion"}},
        {"orbitalType", {"2p", "3d", "4f", "sp"}},
        {"radialType", {"tabulated <jn>", "hydrogen-like", "Slater-like"}},
        {"plotType", {"amplitude", "real", "imaginary", "real and imag"}},
        {"const20_relation", {"=", ">=", "<="}},
        {"source", {"neutron", "xray"}},
        {"peakFunctionMag",
         {"Gaussian", "Lorentzian", "Modified Lorentzian", "Intermediate Lorentzian", "Tripled Pseudo-Voigt",
          "Pseudo-Voigt", "Pearson VII", "TCH Pseudo-Voigt + FCJ", "Pseudo-Voigt + FCJ",
          "PV * B2B exponential (TOF1)", "PV * Ikeda-Carpenter (TOF2)"}},
        {"prefFunction", {"exponential", "modified March"}},
        {"absModel", {"Model 1", "Model 2", "Model 3", "Model 4"}},
        {"plotData_fli", {"all"}},
        {"plotData_powder", {}},
        {"fitPlotType", {"observed vs. calculated", "obs/cal vs. sin(th)/l", "obs/cal vs. peak number"}},
        {"magatom", {}},
    };
    for (const auto& [name, items] : choosers) {
        auto* box = get<CustomComboBox>(name);
        ASSERT_NE(box, nullptr) << name;
        QStringList got;
        for (int i = 0; i < box->count(); ++i)
            got << box->itemText(i);
        // Comparing whole lists catches an added, missing, renamed or swapped item alike.
        EXPECT_EQ(got, items) << name;
    }
    // Just the current item is compared here, not the list behind it.
    EXPECT_EQ(ui.cellhkl_pf->currentText(), QStringLiteral("+z"));
}

TEST_F(Form, EveryFitFlagStandsRightOfItsValueAndStartsUnchecked)
{
    int flags = 0;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        // Other check boxes, such as wsum, are not fit flags and are passed over.
        if (!box->objectName().endsWith(QLatin1String("_fit"))) continue;
        ++flags;
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_TRUE(box->text().isEmpty());
        // Drops the four characters of "_fit", so "C3m3_fit" leads to "C3m3". A flag is tied to
        // its value by this naming, and the value has to be a CustomDoubleSpinBox.
        const QString value = box->objectName().chopped(4);
        EXPECT_NE(dialog.findChild<CustomDoubleSpinBox*>(value), nullptr) << value.toStdString();
    }
    // Keeps the loop from passing when flags are lost or renamed. Adding a parameter with a flag
    // means raising this count.
    EXPECT_EQ(flags, 111);
    // Looked up through the common base class, so the same loop serves every kind of button.
    for (const char* name : {"showmono", "showdi", "showquadru", "showoctu", "showhexadeca", "chiButton"})
        EXPECT_TRUE(get<QAbstractButton>(name)->isChecked()) << name;
    EXPECT_FALSE(ui.wsum->isChecked());
    EXPECT_FALSE(ui.xAxis->isCheckable());
    EXPECT_FALSE(ui.exportButton->isCheckable());
    EXPECT_TRUE(ui.bgrSelect->isCheckable());
}

TEST_F(Form, TwentyConstraintRowsOfOneShape)
{
    // Object names count from 1, up to the maximum of num_const. A row reads p1, relation, factor
    // x p2 + offset: with factor 2, offset 0.5 and a second parameter of 1.25, the first becomes
    // 3.0.
    for (int n = 1; n <= 20; ++n) {
        const QString row = QStringLiteral("const%1_").arg(n);
        EXPECT_NE(dialog.findChild<CustomComboBox*>(row + "p1"), nullptr) << n;
        EXPECT_NE(dialog.findChild<CustomComboBox*>(row + "p2"), nullptr) << n;
        EXPECT_EQ(dialog.findChild<QLabel*>(row + "times")->text(), QStringLiteral("x"));
        EXPECT_EQ(dialog.findChild<QLabel*>(row + "plus")->text(), QStringLiteral("+"));
        // The button's name has no underscore and no "const" prefix: row 7 has "various7" beside
        // "const7_p1".
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("various%1").arg(n))->text(),
                  QStringLiteral("Set various"));
    }
}

TEST_F(Form, KindsOfTheNamedWidgets)
{
    for (const char* name : {"ffplot", "fitTriangle", "fitplot", "patternPlot"})
        EXPECT_NE(get<CustomPlotZoom>(name), nullptr) << name;
    for (const char* name : {"loadedFlis", "loadedInts", "loadedPatterns"})
        EXPECT_NE(get<CustomListWidget>(name), nullptr) << name;
    // A subclass of QTableWidget would match here too.
    for (const char* name :
         {"phaseTable", "atomFitTable", "spinFitTable", "domainTable", "twinTable", "bgrTable", "exclTable"})
        EXPECT_NE(get<QTableWidget>(name), nullptr) << name;
    for (const char* name : {"splitter", "splitter_2", "splitter_3", "splitter_4", "verticalSplitter"})
        EXPECT_NE(get<QSplitter>(name), nullptr) << name;
    EXPECT_EQ(ui.splitter_3->orientation(), Qt::Vertical);
    EXPECT_EQ(ui.splitter_4->orientation(), Qt::Horizontal);
    EXPECT_NE(ui.ontheflyLayout, nullptr);
    EXPECT_NE(ui.scaleLayout, nullptr);
    EXPECT_NE(ui.mpLayout, nullptr);
    // The weights triangle reports to the window six parent levels up.
    QWidget* w = ui.fitTriangle;
    // Putting the triangle into one more container adds a level, and the walk would then stop
    // below the dialog.
    for (int i = 0; i < 6; ++i)
        w = w->parentWidget();
    EXPECT_EQ(w, &dialog);
    // Equal minimum and maximum sizes keep layouts and splitters from stretching the triangle.
    EXPECT_EQ(ui.fitTriangle->minimumSize(), QSize(200, 173));
    EXPECT_EQ(ui.fitTriangle->maximumSize(), QSize(200, 173));
    EXPECT_EQ(ui.loadintFR->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(ui.labelSection13->font().pointSize(), 15);
}

// The keyboard focus walks the chain of the form in this order.
std::vector<QString> chainFrom(QWidget* start, int steps)
{
    // Holds the start widget first, then the next stops, to a total of steps names.
    std::vector<QString> out;
    QWidget* w = start;
    for (int i = 0; i < steps; ++i) {
        out.push_back(w->objectName());
        w = w->nextInFocusChain();
        // Qt's chain is a ring through all widgets of the window, including labels and inner parts
        // such as a spin box's line edit, whose name begins with "qt_". These are skipped to leave
        // the named stops. The test against start ends the search after one full turn, which would
        // otherwise not end if no other widget qualified.
        while (w != start && (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() ||
                              w->objectName().startsWith(QLatin1String("qt_"))))
            w = w->nextInFocusChain();
    }
    return out;
}

TEST_F(Form, FocusChainTakesTheExtinctionDiagonalFirstAndTheChoosersLast)
{
    // Twelve steps cover six values, each followed by its flag. The order is x11, x22, x33 and
    // then the mixed terms, not row by row through the matrix.
    std::vector<QString> chain = chainFrom(ui.x11, 12);
    const std::vector<QString> diagonal = {"x11", "x11_fit", "x22", "x22_fit", "x33", "x33_fit",
                                           "x12", "x12_fit", "x13", "x13_fit", "x23", "x23_fit"};
    EXPECT_EQ(chain, diagonal);
    // The step count equals the length of the expected list, so what follows plotData_powder is
    // left open.
    EXPECT_EQ(chainFrom(ui.acceptButton, 4),
              (std::vector<QString>{"acceptButton", "plotData_fli", "plotData_int", "plotData_powder"}));
    EXPECT_EQ(chainFrom(ui.showmono, 5),
              (std::vector<QString>{"showmono", "showdi", "showquadru", "showoctu", "showhexadeca"}));
    EXPECT_EQ(chainFrom(ui.magffH, 6),
              (std::vector<QString>{"magffH", "magffK", "magffL", "plotType", "pickingRules", "export_2"}));
}

} // namespace
