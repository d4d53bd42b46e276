// Cell menus of the site table driven as a person would: the Wyckoff positions of a label, the displacement
// model of a B box and the display settings copied to groups of sites.
#include "message_boxes.h"
#include "model/domain.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "widget_test_support.h"
#include "widgets/customwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets its own window. Menus are opened on a cell, entries are found by their text and
// triggered, and the result is read either from the rows (siteRows, what the table shows) or from
// the phase (its site records and plot controls). The two can differ while an edit is not yet
// recorded, so it matters which one a test reads.
class SiteMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings are cleared before the window is built, so nothing its constructor reads from
        // them can be left over from an earlier test.
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
    }
    MagMode& phase() { return *window->phases[0]; }
    // Found by object name: renaming the widget would give null here, and fill would crash rather
    // than fail an expectation.
    QSpinBox* sitenum() { return window->findChild<QSpinBox*>("sitenum"); }
    void fill(const std::vector<QString>& labels)
    {
        // The row count comes first because the loop writes to rows by index. Calling fill again
        // with fewer labels, as PlotFlagsByMagneticCharacter does, shrinks the table in the same
        // way.
        sitenum()->setValue(int(labels.size()));
        // Each row with the record a commit of it gives (typing alone gives none).
        for (std::size_t r = 0; r < labels.size(); ++r) {
            window->siteRows.setLabel(int(r), labels[r]);
            window->checkAtomLabel(labels[r], int(r));
        }
        window->buildSpinTable();
    }
    QTableWidget* table() { return window->findChild<QTableWidget*>("atomTable"); }
    // Right click on cell (row, column); the menu it opens.
    QMenu* menuOf(int row, int column) { return siteCellMenu(*window, row, column); }
    // Null while the cell has no open editor, so tests use it both to reach an editor and to prove
    // that none was opened.
    QWidget* editorOf(int row, int column) { return table()->indexWidget(table()->model()->index(row, column)); }
    // The text must match exactly and the first match wins. A missing entry gives null, which
    // press checks but a chained call on the result does not. Where titles repeat, the actions
    // have to be walked instead.
    static QAction* entry(const QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    // Chooses a menu entry; boxes of the apply step that display entries end in are closed as a person would.
    static void press(QAction* a)
    {
        // A failed ASSERT leaves press, not the calling test: the missing entry is reported and
        // the test's later lines still run.
        ASSERT_TRUE(a);
        boxesShownBy([a] { a->trigger(); });
    }
    QColor colour(int r) { return window->siteRows.colour(r); }
    std::unique_ptr<MainWindowUnderTest> window;
};

// ---- Wyckoff positions

class Wyckoff : public SiteMenus
{
protected:
    void SetUp() override
    {
        SiteMenus::SetUp();
        // The group is in place before the row is filled, so checkAtomLabel already works with it
        // when it makes the first record.
        phase().useMSG = true;
        phase().magneticSpaceGroup =
            window->magneticSpaceGroups.getMSG(QStringLiteral("62.441"), Eigen::Matrix3d::Identity(),
                                               Eigen::Vector3d::Zero()); // Pnma, type I
        fill({"FE"});
        // Three different values, none of them a quarter or a half, so a test can tell which
        // coordinates a chosen member kept and which it replaced.
        window->siteRows.setPosition(0, {0.1, 0.3, 0.2});
        // The row's record after the positions typed.
        window->checkAtomLabel(QStringLiteral("FE"), 0);
    }
    void TearDown() override
    {
        // A shown window leaves activation events behind: they must reach it before it goes.
        window->hide();
        // The fixture destroys its window only after TearDown returns, so the events processed on
        // the next line still find it alive.
        QApplication::setActiveWindow(nullptr);
        QApplication::processEvents();
    }
    // The title is multiplicity and letter joined, such as "4c". The result refers into the
    // phase's own list, so it must not be used once that list changes or the group is replaced.
    const MagneticSpaceGroups::WyckoffPosition& position(const QString& title)
    {
        for (const auto& w : phase().magneticSpaceGroup.bnsWyckoffPositions)
            if (QString::number(w.multiplicity) + w.letter == title) return w;
        // An unknown title gives an empty position: member then finds nothing in it and returns
        // -1, which the caller's ASSERT_GE reports.
        static const MagneticSpaceGroups::WyckoffPosition none;
        return none;
    }
    // Member of a position whose matrix and translation are as given (the table's order is its own).
    int member(const MagneticSpaceGroups::WyckoffPosition& w, const Eigen::Matrix3d& M,
               const Eigen::Vector3d& t)
    {
        // Eigen's isApprox is relative to the size of its operands, which is of no use against a
        // zero vector, so translations are compared by an absolute distance. They are not wrapped:
        // 0.75 would not match -0.25.
        for (int k = 0; k < w.positionMatrices.size(); ++k)
            if (w.positionMatrices[k].isApprox(M) && (w.offsets[k] - t).norm() < 1e-9) return k;
        return -1;
    }
    QMenu* labelMenu() { return menuOf(0, sitetable::Label); }
    // k is checked here against the upper end alone, so callers rule out the -1 of member first.
    void choose(const QString& title, int k)
    {
        // A QPointer turns null if the menu is deleted while the entry runs, which makes the check
        // before close meaningful.
        QPointer<QMenu> menu = labelMenu();
        ASSERT_TRUE(menu);
        QAction* sub = entry(menu, title);
        ASSERT_TRUE(sub && sub->menu());
        ASSERT_LT(k, sub->menu()->actions().size());
        // A submenu lists its members in the order of positionMatrices, so an index from member
        // also picks the action.
        sub->menu()->actions()[k]->trigger();
        if (menu) menu->close();
    }
};

TEST_F(Wyckoff, SubmenusFollowTheGroupsPositions)
{
    QPointer<QMenu> menu = labelMenu();
    ASSERT_TRUE(menu);
    const auto& positions = phase().magneticSpaceGroup.bnsWyckoffPositions;
    // The sizes must agree before the loop pairs entry i with position i. This also means the menu
    // holds nothing besides the positions, not even a separator.
    ASSERT_EQ(menu->actions().size(), positions.size());
    for (int i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(menu->actions()[i]->text(),
                  QString::number(positions[i].multiplicity) + positions[i].letter);
        EXPECT_EQ(menu->actions()[i]->menu()->actions().size(), positions[i].positionMatrices.size());
    }
    // Pnma: 4a, 4b, 4c, 8d, whatever their order.
    for (const char* title : {"4a", "4b", "4c", "8d"})
        EXPECT_TRUE(entry(menu, title)) << title;
    if (menu) menu->close();
}

TEST_F(Wyckoff, ChoosingAMemberMovesTheSiteAndRecordsIt)
{
    // A widget reports focus only inside the active window, so the focus checks below need the
    // window shown and activated.
    window->show();
    QApplication::setActiveWindow(window.get());
    const auto& w = position("4c");
    // The matrix diag(1, 0, 1) keeps x and z and drops y. With the translation (0, 1/4, 0) it
    // takes (0.1, 0.3, 0.2) to (0.1, 0.25, 0.2).
    Eigen::Matrix3d xz = Eigen::Matrix3d::Zero();
    xz(0, 0) = 1;
    xz(2, 2) = 1;
    const int k = member(w, xz, {0, 0.25, 0}); // x, 1/4, z
    ASSERT_GE(k, 0);
    choose("4c", k);
    EXPECT_DOUBLE_EQ(window->siteRows.value(0, sitetable::X), 0.1);
    EXPECT_DOUBLE_EQ(window->siteRows.value(0, sitetable::Y), 0.25);
    EXPECT_DOUBLE_EQ(window->siteRows.value(0, sitetable::Z), 0.2);
    // The free coordinate x is open for typing.
    ASSERT_TRUE(editorOf(0, sitetable::X));
    EXPECT_TRUE(editorOf(0, sitetable::X)->hasFocus());
    // Escape leaves the editor without committing its text, so the record read next comes from the
    // menu choice and not from typing.
    QTest::keyClick(editorOf(0, sitetable::X), Qt::Key_Escape);
    QApplication::processEvents();
    const AtomInfo& site = *phase().sites[0];
    EXPECT_EQ(site.wyckoffSymbol, "4c");
    EXPECT_EQ(site.wyckoffOrbitIndex, k);
    EXPECT_EQ(site.wyckoffCentringIndex, 0);
    // wyckoffIndex counts positions in the group's list, while wyckoffOrbitIndex counts members
    // inside one position. The first is checked through the letter because the list's order is not
    // fixed here.
    EXPECT_EQ(phase().magneticSpaceGroup.bnsWyckoffPositions[site.wyckoffIndex].letter, "c");
    EXPECT_FALSE(site.wyckoffCoordinates.isEmpty());

    // The next menu shows the position bold and the member ticked.
    QPointer<QMenu> menu = labelMenu();
    ASSERT_TRUE(menu);
    // 75 is QFont::Bold on the weight scale of Qt 5.
    EXPECT_EQ(entry(menu, "4c")->font().weight(), 75);
    EXPECT_NE(entry(menu, "8d")->font().weight(), 75);
    EXPECT_TRUE(entry(menu, "4c")->menu()->actions()[k]->isChecked());
    if (menu) menu->close();

    // -x, 3/4, -z with x = 0.1 and z = 0.2 wraps to 0.9, 0.75, 0.8.
    const int m = member(w, -xz, {0, 0.75, 0});
    ASSERT_GE(m, 0);
    choose("4c", m);
    // Bringing -0.1 and -0.2 back into the cell can leave a rounding error, hence a tolerance
    // instead of the exact comparison used for the first member.
    EXPECT_NEAR(window->siteRows.value(0, sitetable::X), 0.9, 1e-12);
    EXPECT_NEAR(window->siteRows.value(0, sitetable::Y), 0.75, 1e-12);
    EXPECT_NEAR(window->siteRows.value(0, sitetable::Z), 0.8, 1e-12);
    if (QWidget* open = editorOf(0, sitetable::X)) QTest::keyClick(open, Qt::Key_Escape);
    QApplication::processEvents();

    // A member that fixes all three coordinates leaves the focus where it was.
    menu = labelMenu();
    ASSERT_TRUE(menu);
    // The entry is kept and its menu closed before the occupancy editor opens, so the popup cannot
    // hold the focus. The action must still exist when it is triggered below.
    QAction* fixed = entry(menu, "4a")->menu()->actions()[0];
    if (menu) menu->close();
    QApplication::setActiveWindow(window.get());
    table()->editItem(table()->item(0, sitetable::Occupancy));
    QWidget* occupancy = editorOf(0, sitetable::Occupancy);
    ASSERT_TRUE(occupancy);
    ASSERT_EQ(QApplication::focusWidget(), occupancy);
    fixed->trigger();
    EXPECT_EQ(QApplication::focusWidget(), occupancy);
    // No x editor either: with no free coordinate there is nothing to type.
    EXPECT_EQ(editorOf(0, sitetable::X), nullptr);
    EXPECT_EQ(phase().sites[0]->wyckoffSymbol, "4a");
}

TEST_F(Wyckoff, RedLabelsAndGroupsWithoutPositionsOpenNothing)
{
    // The slot is set to null right after the delete, so neither the menu code nor the phase's own
    // clean-up can follow a dangling pointer.
    delete phase().sites[0];
    phase().sites[0] = nullptr; // as if never recognised
    window->siteRows.setLabel(0, "XY");
    EXPECT_EQ(labelMenu(), nullptr);
    window->siteRows.setLabel(0, "FE");
    // A default-constructed group has no positions, while useMSG stays true: the empty list alone
    // must be enough to open no menu.
    phase().magneticSpaceGroup = MagneticSpaceGroups::MagneticSpaceGroup();
    EXPECT_EQ(labelMenu(), nullptr);
}

TEST_F(Wyckoff, AnEntryKeepsItsPositionWhenTitlesRepeat)
{
    // Two positions with one title and unequal member counts: each entry moves onto its own position.
    auto& positions = phase().magneticSpaceGroup.bnsWyckoffPositions;
    const auto general = std::find_if(positions.begin(), positions.end(),
                                      [](const auto& w) { return w.letter == QLatin1String("d"); });
    ASSERT_NE(general, positions.end());
    // Worked out before the prepend, which invalidates the iterator and moves every position up by
    // one. A general position at index 3, for example, is expected at 4.
    const int real = int(general - positions.begin()) + 1; // its index once the twin is in front
    MagneticSpaceGroups::WyckoffPosition twin = *general;
    // Matrices and translations run in parallel, so both are cut to one element.
    twin.positionMatrices.resize(1);
    twin.offsets = {Eigen::Vector3d(0.5, 0, 0)};
    positions.prepend(twin); // "8d" with one member, then the real "8d" with eight
    QPointer<QMenu> menu = labelMenu();
    ASSERT_TRUE(menu);
    QList<QAction*> subs;
    for (QAction* a : menu->actions())
        if (a->text() == "8d") subs << a;
    ASSERT_EQ(subs.size(), 2);
    ASSERT_EQ(subs[1]->menu()->actions().size(), 8);
    // Index 5 exists in the real position but not in the twin. A lookup by title would meet the
    // twin first and could not give this member.
    subs[1]->menu()->actions()[5]->trigger();
    if (menu) menu->close();
    EXPECT_EQ(phase().sites[0]->wyckoffOrbitIndex, 5);
    EXPECT_EQ(phase().sites[0]->wyckoffIndex, real);
}

// ---- displacement model

TEST_F(SiteMenus, IsotropicSitesOfferOnlyTheSwitch)
{
    fill({"FE"});
    QPointer<QMenu> menu = menuOf(0, sitetable::B);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(entry(menu, "anisotropic")->isChecked());
    // These entries are greyed out rather than left out, so entry still finds them.
    EXPECT_FALSE(entry(menu, "set betas")->isEnabled());
    EXPECT_FALSE(entry(menu, "set B equivalent")->isEnabled());
    press(entry(menu, "anisotropic"));
    if (menu) menu->close();
    EXPECT_TRUE(phase().sites[0]->aniso);
    // Opened afresh because ticks and enabled states are expected to follow the site as it is when
    // the menu is built.
    menu = menuOf(0, sitetable::B);
    EXPECT_TRUE(entry(menu, "anisotropic")->isChecked());
    EXPECT_TRUE(entry(menu, "set B equivalent")->isEnabled());
    if (menu) menu->close();
}

TEST_F(SiteMenus, EquivalentBOfACubicCell)
{
    fill({"FE"});
    phase().setCell(4, 4, 4, 90, 90, 90);
    // The entry is disabled for an isotropic site, and triggering a disabled action does nothing,
    // so the flag is set first.
    phase().sites[0]->aniso = true;
    // With a diagonal tensor and right angles only the three diagonal terms count: each gives 0.01
    // * 4 * 4 = 0.16, together 0.48, and 4/3 of that is 0.64.
    phase().sites[0]->Baniso = Eigen::Matrix3d::Identity() * 0.01;
    QPointer<QMenu> menu = menuOf(0, sitetable::B);
    press(entry(menu, "set B equivalent"));
    if (menu) menu->close();
    EXPECT_NEAR(window->siteRows.value(0, sitetable::B), 0.64, 1e-12); // 4/3 * 3 * 0.01 * 16
}

TEST_F(SiteMenus, SwitchingTheModelRepairsLinks)
{
    fill({"FE", "O", "CU", "O", "FE", "O"});
    auto& links = phase().constraintLinks;
    // A key is the parameter name followed by the row, and the value is the phase and row it is
    // linked to. Switching row 2 must drop its own link (B2) and the one that points at it (B5),
    // while B4, between rows 4 and 1, stays.
    links.insert("B2", {0, 0});
    links.insert("B5", {0, 2});
    links.insert("B4", {0, 1});
    QPointer<QMenu> menu = menuOf(2, sitetable::B);
    press(entry(menu, "anisotropic"));
    if (menu) menu->close();
    EXPECT_FALSE(links.contains("B2"));
    EXPECT_FALSE(links.contains("B5"));
    EXPECT_EQ(links.value("B4"), qMakePair(0, 1));

    links.clear();
    // A link over all parameters cannot survive a change of model at one end. It is split into
    // position and occupation links with the same target, and no displacement link takes its
    // place.
    links.insert("all atomic parameters0", {0, 3});
    phase().sites[0]->aniso = true;
    menu = menuOf(0, sitetable::B);
    press(entry(menu, "anisotropic")); // back to isotropic
    if (menu) menu->close();
    EXPECT_FALSE(phase().sites[0]->aniso);
    EXPECT_FALSE(links.contains("all atomic parameters0"));
    EXPECT_EQ(links.value("position0"), qMakePair(0, 3));
    EXPECT_EQ(links.value("occupation0"), qMakePair(0, 3));
    EXPECT_FALSE(links.contains("anisotropic B0"));
    EXPECT_FALSE(links.contains("B0"));
}

TEST_F(SiteMenus, SwitchingTheModelIsOneEditThatMarksTheDocument)
{
    fill({"FE", "O"});
    // Filling the table may already have marked the document, so the flag is lowered to let the
    // command alone raise it.
    window->modified = false;
    std::vector<ModelChange> told;
    QObject::connect(&window->project.notifier(), &ModelNotifier::changed,
                     [&told](const ModelChange& c) { told.push_back(c); });
    QPointer<QMenu> menu = menuOf(1, sitetable::B);
    press(entry(menu, "anisotropic"));
    if (menu) menu->close();
    EXPECT_TRUE(phase().sites[1]->aniso);
    EXPECT_FALSE(phase().sites[0]->aniso);
    // A change a save would store: the document says it holds it, and the windows are told once.
    EXPECT_TRUE(window->project.isModified());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].touchesPhase(0));
}

// ---- display settings

TEST_F(SiteMenus, AllMagneticSitesGreyOutTheNonMagneticEntries)
{
    fill({"MFE3", "MMN2"});
    // Moves the second site off the first. Left at the same coordinates, the two would count as
    // split sites and the last colour check would fail.
    ASSERT_TRUE(typeIntoCell(table(), 1, sitetable::X, "0.5"));
    window->checkAtomLabel("MMN2", 1);
    QPointer<QMenu> menu = menuOf(0, sitetable::Colour);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(entry(menu, "apply color to all non-magnetic sites")->isEnabled());
    EXPECT_TRUE(entry(menu, "apply color to all magnetic sites")->isEnabled());
    EXPECT_TRUE(entry(menu, "apply color to all MFE3 sites")->isEnabled());
    EXPECT_FALSE(entry(menu, "apply color to all split sites")->isEnabled());
    if (menu) menu->close();
    menu = menuOf(0, sitetable::AtomSize);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(entry(menu, "apply atom size to all non-magnetic sites")->isEnabled());
    if (menu) menu->close();
}

// On a phase the apply step can take, each display command is one edit of the document: the phase holds
// the options, the document is marked and the windows are told once. Refused by the cell budget, it leaves
// the phase and the rows as they were.
TEST_F(SiteMenus, DisplayCommandsAreOneEditOfTheDocument)
{
    // Set before the first apply, so that every apply step in this test runs with the same
    // setting.
    window->settings.checkspecial = false;
    window->findChild<QLineEdit*>("space_group")->setText("Im-3m");
    for (const char* length : {"cell_a", "cell_b", "cell_c"})
        window->findChild<QDoubleSpinBox*>(length)->setValue(2.8665);
    fill(std::vector<QString>(25, QStringLiteral("MFE3")));
    // x runs from 0.011 to 0.419 in steps of 0.017, so no two of the 25 sites share a position.
    for (int r = 0; r < 25; ++r)
        window->siteRows.setPosition(r, {0.011 + 0.017 * r, 0.13, 0.29});
    // Only row 0 gets these values. Finding them at index 24 shows that a command reached the last
    // site.
    window->siteRows.setColour(0, QColor(10, 20, 30));
    window->siteRows.setValue(0, sitetable::AtomSize, 44);
    window->siteRows.setValue(0, sitetable::SpinSize, 3.5);
    // This first apply has to pass without a box: it brings the rows into the phase, whose plot
    // lists are read by index afterwards.
    ASSERT_TRUE(texts(boxesShownBy([this] { window->on_actionTest_action_triggered(); })).isEmpty());
    // A reference, not a copy, so each held() below sees the phase as its command left it.
    const plotControls& plot = phase().plotControls;
    struct Case
    {
        int column;
        const char* entry;
        // A function rather than a value, because it has to be evaluated after the entry was
        // triggered.
        std::function<bool()> held;
    };
    const Case cases[] = {
        {sitetable::Colour, "apply color to all sites",
         [&] { return plot.colors.at(24) == RgbaColor(10, 20, 30, 255); }},
        {sitetable::AtomSize, "apply atom size to all MFE3 sites",
         [&] { return plot.atomScale.at(24) == 44; }},
        {sitetable::SpinSize, "apply spin size to all magnetic sites",
         [&] { return plot.spinScale.at(24) == 3.5; }},
        {sitetable::Plot, "show only nuclear", [&] { return !plot.show.at(0) && !plot.show.at(24); }},
    };
    for (const Case& c : cases) {
        // Lowered on each pass, otherwise the mark left by the previous command would satisfy the
        // check.
        window->modified = false;
        std::vector<ModelChange> told;
        const QMetaObject::Connection heard =
            QObject::connect(&window->project.notifier(), &ModelNotifier::changed,
                             [&told](const ModelChange& m) { told.push_back(m); });
        QPointer<QMenu> menu = menuOf(0, c.column);
        press(entry(menu, QLatin1String(c.entry)));
        if (menu) menu->close();
        // The lambda refers to told, which ends with this pass of the loop, so the connection must
        // go before it does.
        QObject::disconnect(heard);
        EXPECT_TRUE(c.held()) << c.entry;
        EXPECT_TRUE(window->modified) << c.entry;
        ASSERT_EQ(told.size(), 1u) << c.entry;
        EXPECT_TRUE(told[0].touchesPhase(0)) << c.entry;
    }

    // 25 magnetic sites in 100,000 domains under Im-3m's two operations: 5,000,000 magnetic atoms, past
    // the 4,000,000 any memory allows. The refused command leaves the phase and the rows as they were,
    // the typed size included.
    window->set_dom(
        0, std::vector<Domain>(100000, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())));
    // Lowered after the domains are set, so a raised flag at the end could come only from the
    // refused command.
    window->modified = false;
    // The 7 is in the row but not in the phase, which still holds 44 from the earlier command.
    // Carried out, the command would write 7 everywhere; refused, it must neither spread the 7 nor
    // take it back.
    window->siteRows.setValue(1, sitetable::AtomSize, 7);
    QPointer<QMenu> menu = menuOf(1, sitetable::AtomSize);
    ASSERT_TRUE(menu);
    QAction* all = entry(menu, QStringLiteral("apply atom size to all sites"));
    ASSERT_TRUE(all);
    menu->hide(); // as a chosen entry closes its menu: the box is not the menu's
    const QStringList said = texts(boxesShownBy([&] { all->trigger(); }));
    if (menu) menu->close();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("magnetic atoms"))) << said[0].toStdString();
    EXPECT_EQ(plot.atomScale.at(0), 44);
    EXPECT_EQ(window->siteRows.value(0, sitetable::AtomSize), 44);
    EXPECT_EQ(window->siteRows.value(1, sitetable::AtomSize), 7);
    EXPECT_FALSE(window->modified);
}

TEST_F(SiteMenus, SplitSitesShareTheirColour)
{
    fill({"FE", "CO", "O"});
    ASSERT_TRUE(typeIntoCell(table(), 1, sitetable::X, "0.5"));
    ASSERT_TRUE(typeIntoCell(table(), 0, sitetable::X, "0.5"));
    // Both labels are checked again once both positions are typed, so the records agree with the
    // shared x = 0.5.
    for (int r : {0, 1})
        window->checkAtomLabel(window->siteRows.label(r), r);
    window->siteRows.setColour(0, QColor(10, 20, 30));
    QPointer<QMenu> menu = menuOf(0, sitetable::Colour);
    QAction* split = entry(menu, "apply color to all split sites");
    ASSERT_TRUE(split && split->isEnabled());
    press(split);
    if (menu) menu->close();
    EXPECT_EQ(colour(1), QColor(10, 20, 30));
    EXPECT_NE(colour(2), QColor(10, 20, 30));
    // The oxygen shares its position with no other site, so the entry is greyed out for it
    // although the table does contain split sites.
    menu = menuOf(2, sitetable::Colour);
    EXPECT_FALSE(entry(menu, "apply color to all split sites")->isEnabled());
    if (menu) menu->close();
}

TEST_F(SiteMenus, SameLabelEntriesCompareTheTypedText)
{
    // "Fe" and "FE" differ in case alone: the entry opened on row 0 reaches row 1 and must pass
    // over row 2.
    fill({"Fe", "Fe", "FE", "O"});
    window->siteRows.setColour(0, QColor(1, 2, 3));
    QPointer<QMenu> menu = menuOf(0, sitetable::Colour);
    press(entry(menu, "apply color to all Fe sites"));
    if (menu) menu->close();
    EXPECT_EQ(colour(1), QColor(1, 2, 3));
    EXPECT_NE(colour(2), QColor(1, 2, 3));

    ASSERT_TRUE(typeIntoCell(table(), 3, sitetable::AtomSize, "44"));
    menu = menuOf(3, sitetable::AtomSize);
    press(entry(menu, "apply atom size to all sites"));
    if (menu) menu->close();
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(window->siteRows.value(r, sitetable::AtomSize), 44);
}

TEST_F(SiteMenus, ALabelNamingAGroupWordReachesNothing)
{
    // A user-defined element whose key holds the word: its same-label entry changes no colour.
    Element e;
    e.scatteringLength = {0.5, 0};
    // The element is registered before the rows are filled, so it is already known when
    // checkAtomLabel handles the label. The key is in capitals, the label in small letters.
    window->userDefinedElements.emplace("NONMAGNETIC", e);
    fill({"nonmagnetic", "nonmagnetic"});
    window->siteRows.setColour(0, QColor(7, 7, 7));
    // Taken before the command, so the test does not depend on which colour a new row starts with.
    const QColor second = colour(1);
    QPointer<QMenu> menu = menuOf(0, sitetable::Colour);
    press(entry(menu, "apply color to all nonmagnetic sites"));
    if (menu) menu->close();
    EXPECT_EQ(colour(1), second);
}

TEST_F(SiteMenus, PlotFlagsByMagneticCharacter)
{
    fill({"MFE3", "O", "CU"});
    // Opened on a non-magnetic row on purpose: the entry works by the character of each site, and
    // the clicked row is hidden along with the others of its kind.
    QPointer<QMenu> menu = menuOf(1, sitetable::Plot);
    press(entry(menu, "show only magnetic"));
    if (menu) menu->close();
    EXPECT_TRUE(window->siteRows.plotted(0));
    EXPECT_FALSE(window->siteRows.plotted(1));
    EXPECT_FALSE(window->siteRows.plotted(2));
    menu = menuOf(1, sitetable::Plot);
    press(entry(menu, "show only nuclear"));
    if (menu) menu->close();
    EXPECT_FALSE(window->siteRows.plotted(0));
    // Row 2 was hidden by the previous command, so the entry must also switch flags on, not merely
    // off.
    EXPECT_TRUE(window->siteRows.plotted(2));

    // Without any magnetic site the same entry has to leave every row shown.
    fill({"O", "CU"});
    menu = menuOf(0, sitetable::Plot);
    press(entry(menu, "show only nuclear"));
    if (menu) menu->close();
    EXPECT_TRUE(window->siteRows.plotted(0));
    EXPECT_TRUE(window->siteRows.plotted(1));
}

TEST_F(SiteMenus, SpinSizesOnlyForMagneticSites)
{
    fill({"MFE3", "O", "MFE3"});
    // Here there is no menu at all, unlike the colour menu, which opens and greys out what does
    // not apply.
    EXPECT_EQ(menuOf(1, sitetable::SpinSize), nullptr);
    ASSERT_TRUE(typeIntoCell(table(), 0, sitetable::SpinSize, "3.5"));
    QPointer<QMenu> menu = menuOf(0, sitetable::SpinSize);
    ASSERT_TRUE(menu);
    press(entry(menu, "apply spin size to all magnetic sites"));
    if (menu) menu->close();
    EXPECT_EQ(window->siteRows.value(2, sitetable::SpinSize), 3.5);
    // Row 1 lies between the two magnetic rows and keeps its 1.0, so the command picks sites by
    // character and not by range.
    EXPECT_EQ(window->siteRows.value(1, sitetable::SpinSize), 1.0);
}

} // namespace
