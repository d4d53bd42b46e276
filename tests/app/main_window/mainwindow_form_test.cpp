// The main window's form as the rest of the program finds it: by object name, with the texts, ranges and
// states that the panels, presets and tool windows rely on.
#include "tests/app/main_window/main_window_under_test.h"
#include "model/magmode.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"

#include "widgets/theme.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Each test gets its own window, built from cleared settings, and reaches into it in two ways: get
// finds a widget, menu or action by object name, and texts turns a list of actions into strings
// that compare in one step. The tests only read the form after construction. The one on docks also
// sets the screen room and refits first.
class Form : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before the window is built, so whatever the constructor reads from the settings is
        // the cleared state and not what an earlier test left.
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
    }
    // Searches the whole tree of children for an exact object name and a type that casts to T, so
    // get<QWidget> also finds spin boxes and tables. A miss is recorded as a failure but does not
    // stop the test: null comes back, and a caller that goes on to use the pointer in a loop
    // asserts it first.
    template <class T> T* get(const char* name)
    {
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Separators become "|", so one comparison covers the entries, their order and their grouping.
    // A submenu appears by its title, since its action carries that text. text() keeps mnemonic
    // ampersands, so a "&File" in the form would not match "File".
    QStringList texts(const QList<QAction*>& actions)
    {
        QStringList t;
        for (QAction* a : actions)
            t << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return t;
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

TEST_F(Form, SeventySixActionsAndThirtyMenus)
{
    // Only named actions that are direct children of the window count. The action a submenu brings
    // along belongs to its QMenu and is left out by the search option, and actions without an
    // object name are left out by the test in the loop.
    int actions = 0;
    for (QAction* a : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (!a->objectName().isEmpty()) ++actions;
    EXPECT_EQ(actions, 76);
    // Menus are searched at every depth, since a submenu may be the child of another menu. The
    // prefix test is case sensitive and keeps out a QMenu with no such name.
    int menus = 0;
    for (QMenu* m : window->findChildren<QMenu*>())
        if (m->objectName().startsWith("menu")) ++menus;
    EXPECT_EQ(menus, 30);
    EXPECT_EQ(window->objectName(), "MainWindow");
    EXPECT_EQ(window->windowTitle(), "Quorvex");
    // Two actions read "Unit cell": the apply step and the layout preset.
    EXPECT_EQ(get<QAction>("actionTest_action")->text(), "Unit cell");
    EXPECT_EQ(get<QAction>("actionUnit_cell")->text(), "Unit cell");
}

TEST_F(Form, MenuBarAndMenusInOrder)
{
    EXPECT_EQ(texts(window->menuBar()->actions()),
              QStringList({"File", "Generate", "Structure", "Fit", "Geometry", "Form factors", "Tools",
                           "View", "Help"}));
    EXPECT_EQ(texts(get<QMenu>("menuFile")->actions()),
              QStringList({"Open", "Open recent", "Save", "Save as", "Export", "|", "Reset", "Settings",
                           "Check for updates", "|", "Quit"}));
    EXPECT_EQ(texts(get<QMenu>("menuExport")->actions()), QStringList({"Graphic", "cif", "mcif"}));
    EXPECT_EQ(
        texts(get<QMenu>("menuTest")->actions()),
        QStringList({"Unit cell", "Bonds", "|", "Reflection list", "Intensity map", "|", "Powder pattern",
                     "Magnetization density map", "|", "Irreducible representations"}));
    EXPECT_EQ(texts(get<QMenu>("menuTools")->actions()),
              QStringList({"Sample info", "Space group tables", "Multi-q structure", "Spin correlations",
                           "Pattern editor", "Guides to the eye", "Phase transitions", "Crystal calculator",
                           "|", "Data converter", "LaTeX export"}));
    EXPECT_EQ(texts(get<QMenu>("menuLaTeX_export")->actions()),
              QStringList({"Nuclear structure table", "Magnetic structure table", "Multiplication table",
                           "Irreps table", "Basis vector table"}));
    // The list begins with a separator: actions() returns it although a menu by default does not
    // draw a separator at its top.
    EXPECT_EQ(texts(get<QMenu>("menuView")->actions()),
              QStringList({"|", "Presets", "Docks", "Tabs position", "|", "Toolbars", "Windows"}));
    EXPECT_EQ(texts(get<QMenu>("menuPresets")->actions()),
              QStringList({"Classic", "Compact 1", "Compact 2", "Structure", "Hkl", "Unit cell"}));
    // The comparison is exact down to blanks: "File " ends in a space here, unlike "File" in the
    // menu bar.
    EXPECT_EQ(texts(get<QMenu>("menuToolbars")->actions()),
              QStringList({"Icon size", "|", "File ", "Generate", "Structure", "Geometry", "Form factors",
                           "Tools", "Other"}));
    EXPECT_EQ(texts(get<QMenu>("menuIcon_size")->actions()),
              QStringList({"very small", "small", "medium", "large", "very large"}));
    EXPECT_EQ(texts(get<QMenu>("menuBottom_dock")->actions()),
              QStringList({"North", "South", "East", "West"}));
    EXPECT_EQ(texts(get<QMenu>("menuHelp")->actions()), QStringList({"About Quorvex", "Manual"}));
    EXPECT_EQ(texts(get<QMenu>("menuWindows")->actions()),
              QStringList({"Symmetry", "Atoms", "Spins", "Geometry", "Polarization matrix", "Output", "|",
                           "Gather open windows"}));
}

TEST_F(Form, ShortcutsAndToolTips)
{
    const std::pair<const char*, const char*> shortcuts[] = {{"actionLoad", "Ctrl+O"},
                                                             {"actionSave", "Ctrl+S"},
                                                             {"actionTest_action", "Ctrl+U"},
                                                             {"actionFit", "Ctrl+F"},
                                                             {"actionReflection_list", "Ctrl+L"},
                                                             {"actionIntensity_map", "Ctrl+M"},
                                                             {"actionIrreps", "Ctrl+I"},
                                                             {"actionPowder_pattern", "Ctrl+P"},
                                                             {"actionMagnetization_density_map", "Ctrl+D"},
                                                             {"actionClassic", "Ctrl+1"},
                                                             {"actionCompact", "Ctrl+2"},
                                                             {"actionCompact_2", "Ctrl+3"},
                                                             {"actionStructure", "Ctrl+4"},
                                                             {"actionHkl", "Ctrl+5"},
                                                             {"actionUnit_cell", "Ctrl+6"},
                                                             {"actionQuit", "Ctrl+Q"}};
    // The table below only proves that the listed actions have their keys. Counting every direct
    // child action with a shortcut also catches one added to the form but not to the table, so
    // both change together: sixteen rows, sixteen shortcuts.
    int withShortcut = 0;
    for (QAction* a : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (!a->shortcut().isEmpty()) ++withShortcut;
    EXPECT_EQ(withShortcut, 16);
    // Both sides are compared as key sequences, not as text, so the way a platform displays a key
    // does not matter.
    for (const auto& [name, key] : shortcuts)
        EXPECT_EQ(get<QAction>(name)->shortcut(), QKeySequence(key)) << name;
    // toolTip() falls back to the action's own text when no tip was set, so this holds for a tip
    // given in the form and for one taken from the text.
    EXPECT_EQ(get<QAction>("actionNested_docks")->toolTip(), "Nested docks");
    EXPECT_EQ(get<QAction>("actionGrouped_dragging")->toolTip(), "Grouped dragging");
}

TEST_F(Form, SpinBoxRangesDecimalsStepsAndStarts)
{
    // One row is the full state of a box before any file is loaded. The field arrows is true when
    // the box shows buttons of some kind.
    struct Box
    {
        const char* name;
        double min, max;
        int decimals;
        double step, value;
        bool arrows;
    };
    // Boxes of one group need not agree, which is why each row is written out: kx steps by 0.1 and
    // kz by 1, P_xx reaches 2 in size and P_zy only 1. box_amin stops at 0.99 and box_cmax starts
    // at 0.01.
    const Box boxes[] = {
        {"box_amin", -10, 0.99, 2, 0.1, 0, true},
        {"box_cmax", 0.01, 10, 2, 0.1, 1, true},
        {"lambda", 0, 1000, 3, 1, 1, false}, // 0: none given; a sample file refuses a negative one
        {"vert_z", -1000, 1000, 2, 1, 1, false},
        {"psi", -180, 180, 2, 1, 0, false},
        {"cryo_chi", -360, 360, 2, 1, 0, false},
        {"P_xx", -2, 2, 3, 1, 0, false},
        {"P_zy", -1, 1, 3, 1, 0, false},
        {"cell_a", 0, 1000, 5, 1, 0, false},
        {"cell_c", 0, 1000, 5, 1, 0, false},
        {"cell_gamma", 0, 180, 3, 1, 90, false},
        {"kx", -100, 100, 3, 0.1, 0, false},
        {"kz", -100, 100, 3, 1, 0, false},
    };
    for (const Box& b : boxes) {
        auto* w = get<QDoubleSpinBox>(b.name);
        // The test must stop here on a missing box, as get only records the failure and the lines
        // below use the pointer.
        ASSERT_NE(w, nullptr);
        // QDoubleSpinBox rounds its limits to its decimals, so the doubles are compared with the
        // small tolerance of EXPECT_DOUBLE_EQ rather than bit by bit.
        EXPECT_DOUBLE_EQ(w->minimum(), b.min) << b.name;
        EXPECT_DOUBLE_EQ(w->maximum(), b.max) << b.name;
        EXPECT_EQ(w->decimals(), b.decimals) << b.name;
        EXPECT_DOUBLE_EQ(w->singleStep(), b.step) << b.name;
        EXPECT_DOUBLE_EQ(w->value(), b.value) << b.name;
        EXPECT_EQ(w->buttonSymbols() != QAbstractSpinBox::NoButtons, b.arrows) << b.name;
        // The class is checked by name through the meta object, so the test needs no header for
        // it. A plain QDoubleSpinBox with the same numbers would fail.
        EXPECT_TRUE(w->inherits("CustomDoubleSpinBox")) << b.name;
    }
    // For the whole-number boxes the table holds the range alone. A start value and the absence of
    // buttons are checked on single boxes after the loop.
    struct IntBox
    {
        const char* name;
        int min, max;
    };
    // The phase and domain boxes start at 1 and may not go above it while one phase exists.
    const IntBox ints[] = {{"domnum", 1, 1},   {"modnum", 1, 1},     {"symopnum", 1, 20},
                           {"irrepnum", 1, 2}, {"sitenum", 1, 9999}, {"h", -99, 99}};
    for (const IntBox& b : ints) {
        auto* w = get<QSpinBox>(b.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->minimum(), b.min) << b.name;
        EXPECT_EQ(w->maximum(), b.max) << b.name;
        EXPECT_TRUE(w->inherits("CustomSpinBox")) << b.name;
    }
    EXPECT_EQ(get<QSpinBox>("sitenum")->value(), 1);
    EXPECT_EQ(get<QSpinBox>("h")->buttonSymbols(), QAbstractSpinBox::NoButtons);
}

TEST_F(Form, CombosCaptionsAndChecks)
{
    // Entries count from 0, so itemText(3) is the fourth of the seven.
    auto* perspective = get<QComboBox>("perspective");
    EXPECT_EQ(perspective->count(), 7);
    EXPECT_EQ(perspective->currentText(), "custom");
    EXPECT_EQ(perspective->itemText(3), "a*");
    auto* pmk = get<QComboBox>("pmk");
    EXPECT_EQ(pmk->currentIndex(), 1);
    EXPECT_EQ(pmk->currentText(), "");
    EXPECT_EQ(pmk->itemText(2), "+q");
    const std::pair<const char*, const char*> captions[] = {
        {"label_7", "View along: "},
        {"label_cell", "   Cell:"},
        {"number_of_operators", "Number of symmetry operators: "},
        {"number_of_irreps", "Number of irreps:"},
        {"label_q", "Propagation vector: q = "},
        {"label", "active domain"},
        {"label_alpha", "\u03b1 ="},
        // the default geometry is normal beam: the first angle box is gamma
        {"label_theta", "\u03b3 ="},
        {"label_psi", "\u03c8 ="},
        {"label_lambda", "\u03bb ="}};
    for (const auto& [name, text] : captions)
        EXPECT_EQ(get<QLabel>(name)->text(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(get<QCheckBox>("inBZ")->text(), QString::fromUtf8("+q \u2260 -q"));
    EXPECT_EQ(get<QCheckBox>("activeDomain")->text(), "");
    for (const char* name : {"showaxes", "activeDomain", "inBZ"})
        EXPECT_FALSE(get<QCheckBox>(name)->isChecked());
    EXPECT_EQ(get<QPushButton>("detach")->text(), "Full window");
    // The box starts with the Bad mark. The expected sheet comes from the theme's own function, so
    // a changed colour there needs no change here.
    EXPECT_EQ(get<QLineEdit>("space_group")->styleSheet(), theme::markStyle(theme::Mark::Bad, false));
}

TEST_F(Form, TabOrderChainsThePanels)
{
    // The 38 names give 37 neighbouring pairs to check. The focus chain is a ring, and the step
    // from inBZ back to the start is not tested.
    const char* order[] = {"space_group", "cell_a",   "cell_b",   "cell_c",   "cell_alpha", "cell_beta",
                           "cell_gamma",  "symopnum", "irrepnum", "box_amin", "box_amax",   "box_bmin",
                           "box_bmax",    "box_cmin", "box_cmax", "domnum",   "lambda",     "psi",
                           "pushButton",  "theta",    "omega",    "cryo_chi", "cryo_phi",   "P_xx",
                           "P_xy",        "P_xz",     "P_yx",     "P_yy",     "P_yz",       "P_zx",
                           "P_zy",        "P_zz",     "output",   "sitenum",  "kx",         "ky",
                           "kz",          "inBZ"};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* w = get<QWidget>(order[i]);
        // The chain holds widgets that take no focus too, and only direct children of w are
        // stepped over. Any other widget between two names, even a label, therefore fails the
        // pair. For cell_a the walk goes to its line edit, whose parent is cell_a, and on to
        // cell_b.
        QWidget* next = w->nextInFocusChain();
        // A spin box's line edit sits between it and the next widget of the chain.
        while (next && next->parentWidget() == w)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, get<QWidget>(order[i + 1])) << order[i];
    }
}

TEST_F(Form, DocksInTheirAreasWithTheirMinimumSizes)
{
    // The field minimum is a lower bound for the dock's size hint, not the size expected.
    struct Dock
    {
        const char* name;
        const char* title;
        Qt::DockWidgetArea area;
        QSize minimum;
    };
    // A minimum width of 0: the dock is as narrow as its contents allow.
    const Dock docks[] = {
        {"dockWidget_symmetry", "Symmetry", Qt::LeftDockWidgetArea, {0, 242}},
        {"dockWidget_atomicPositions", "Atoms", Qt::LeftDockWidgetArea, {196, 153}},
        {"dockWidget_magneticStructure", "Spins", Qt::LeftDockWidgetArea, {0, 182}},
        {"dockWidget_geometry", "Geometry", Qt::RightDockWidgetArea, {0, 194}},
        {"dockWidget_polarizationMatrix", "Polarization matrix", Qt::RightDockWidgetArea, {0, 138}},
        {"dockWidget_output", "Output", Qt::RightDockWidgetArea, {174, 120}},
    };
    // On a screen with room for them (a smaller one cuts them to each dock's share), the least size of
    // the form or more: the contents may need more.
    window->screenRoom = QSize(1600 - 12, 900 - 40);
    // The room must be set before this call, so that the docks are fitted to it and not to the
    // screen of the machine running the test.
    window->refitDocks();
    // Layout changes are posted as events and no event loop runs here. Delivering the pending
    // layout requests of all widgets now brings the size hints read below up to date, and posted
    // events of other types stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const Dock& d : docks) {
        auto* dock = get<QDockWidget>(d.name);
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->windowTitle(), d.title);
        EXPECT_EQ(window->dockWidgetArea(dock), d.area) << d.name;
        // A bound of 0 still rejects an invalid hint, whose width is -1.
        EXPECT_GE(dock->minimumSizeHint().width(), d.minimum.width()) << d.name;
        EXPECT_GE(dock->minimumSizeHint().height(), d.minimum.height()) << d.name;
        // The fixture never shows the window, so isVisible() would tell nothing. isHidden()
        // reports whether the dock itself was hidden.
        EXPECT_FALSE(dock->isHidden()) << d.name;
    }
}

TEST_F(Form, ConstructionLeavesOnePhaseAndTheTablesHeaded)
{
    // An assertion, since phases[0] is read below.
    ASSERT_EQ(window->phases.size(), 1u);
    EXPECT_EQ(window->fitConstraints.size(), 1u);
    EXPECT_TRUE(window->fitConstraints[0].empty());
    // These compare addresses, not values: the phase's absorption refers to the window's own
    // instrument and orientation matrix. A change to either is seen through the phase without
    // copying, and both objects must stay where they are while the phase uses them.
    EXPECT_EQ(window->phases[0]->absorption.instrument, &window->settings.instrument);
    EXPECT_EQ(window->phases[0]->absorption.orientationMatrix, &window->orientationMatrix);
    EXPECT_FALSE(window->superSpaceTable.has_value()); // read on first use, not at start
    // This stays after the check above, as the call is itself a use of the table.
    EXPECT_EQ(window->magneticSuperSpaceGroups().magneticSpaceGroups, &window->magneticSpaceGroups);
    // A precision of 0 demands exact zeros. The default would let small rounding residues pass.
    EXPECT_TRUE(window->orientationMatrix.isZero(0));
    EXPECT_DOUBLE_EQ(window->fitWeight, 50.0);
    // The first and the last of the fifteen colours, indices 0 and 14, are pinned below, so an
    // entry added, dropped or moved at either end shows.
    EXPECT_EQ(window->colorList.size(), 15u);
    EXPECT_EQ(window->colorList[0], QColor(Qt::blue));
    EXPECT_EQ(window->colorList[14], QColor(Qt::darkGray));
    // The three parts are packed into one number, with one decimal digit each for the last two: 5,
    // 3 and 1 give 500 + 30 + 1 = 531.
    EXPECT_EQ(window->versionMajor * 100 + window->versionMinor * 10 + window->versionPatch, 531);

    auto* atoms = get<QTableWidget>("atomTable");
    // The column counts are asserted because horizontalHeaderItem returns null for a column
    // without an item, and the lines after them use the result directly.
    ASSERT_EQ(atoms->columnCount(), 11); // the site label last
    EXPECT_EQ(atoms->horizontalHeaderItem(9)->text(), "S");
    EXPECT_EQ(atoms->horizontalHeaderItem(4)->toolTip(), "isotropic temperature factor");
    auto* spins = get<QTableWidget>("spinTable");
    ASSERT_EQ(spins->columnCount(), 8);
    EXPECT_EQ(spins->horizontalHeaderItem(7)->text(), QString(QChar(0x03c6)));
    EXPECT_EQ(spins->horizontalHeaderItem(7)->toolTip(),
              QString::fromUtf8("magnetic phase factor (fraction of 2\u03c0)"));
    auto* ops = get<QTableWidget>("symmetryTable");
    ASSERT_EQ(ops->columnCount(), 7);
    EXPECT_EQ(ops->horizontalHeaderItem(3)->toolTip(), "magnetic symmetry operator u");
    // With this off, Tab leaves the table for the next widget instead of moving from cell to cell.
    for (QTableWidget* t : {atoms, spins, ops})
        EXPECT_FALSE(t->tabKeyNavigation());

    // The window already holds a phase, but no test here has applied a structure to it. These
    // entries are off in that state, and the next list must be usable from the start.
    for (const char* name : {"actionSave", "actionFit", "actionBatch_fit", "actionCif", "actionBonds",
                             "actionCrystal_calculator", "actionMagnetic_domains"})
        EXPECT_FALSE(get<QAction>(name)->isEnabled()) << name;
    for (const char* name : {"actionLoad", "actionTest_action", "actionScale", "actionSettings"})
        EXPECT_TRUE(get<QAction>(name)->isEnabled()) << name;
    // Looked up as QWidget because the list mixes buttons, spin boxes and a combo box. A disabled
    // parent would also make isEnabled() false.
    for (const char* name : {"pushButton", "detach", "box_amin", "box_cmax", "perspective"})
        EXPECT_FALSE(get<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(get<QMenu>("menuLaTeX_export")->isEnabled());

    // One phase: the domains action and its Structure toolbar entry drop the word "Phases".
    EXPECT_EQ(get<QAction>("actionMagnetic_domains")->text(), "Domains and twins");
    EXPECT_EQ(
        texts(get<QMenu>("menuToolbarsStructure")->actions()),
        QStringList({"Structure", "|", "Scale factor", "Extinction", "Domains and twins", "Basis vectors"}));

    QWidget* view = window->findChild<QWidget*>("ucplot");
    ASSERT_NE(view, nullptr);
    // The name and the member must lead to the same object. The cast to the base class gives both
    // pointers one type for the comparison.
    EXPECT_EQ(view, static_cast<QWidget*>(window->structureView));
    EXPECT_EQ(view->parentWidget(), get<QWidget>("bgrFrame"));
}

} // namespace
