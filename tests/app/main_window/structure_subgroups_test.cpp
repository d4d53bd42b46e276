// The "Space group" label's menu, opened with a right click as a person would.
#include "tests/app/main_window/main_window_under_test.h"
#include "failing_allocator.h"
#include "model/hkl.h"
#include "tests/core/model/hkl_test_helpers.h"
#include "tests/fixture_path.h"
#include "model/magmode.h"
#include "model/moment_coefficients.h"
#include "structure_fixture.h"
#include "message_boxes.h"
#include "tools/crystal/spacegroupinfo_window.h"
#include "ui_spacegroupinfo_window.h"
#include "widget_test_support.h"

#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <complex>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

class SpaceGroupMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        label = window->findChild<QLabel*>(QStringLiteral("label_spg"));
        entry = window->findChild<QLineEdit*>(QStringLiteral("space_group"));
        ASSERT_NE(label, nullptr);
    }
    void TearDown() override
    {
        for (QMenu* m : label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            delete m;
    }
    // A phase with a generated cell, as after an apply.
    void withCell()
    {
        MagMode& p = *window->phases[0];
        if (p.cellAtoms.empty()) p.cellAtoms.push_back(new AtomInfo("Fe", Eigen::Vector3d(0.1, 0.2, 0.3), 0.945, 0, 1, 0));
    }
    QMenu* open()
    {
        for (QMenu* m : label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            delete m;
        emit label->customContextMenuRequested(QPoint(5, 5));
        const auto menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        return menus.size() == 1 ? menus.front() : nullptr;
    }
    static QStringList texts(const QMenu* menu)
    {
        QStringList l;
        for (const QAction* a : menu->actions())
            l << a->text();
        return l;
    }
    static QMenu* submenu(const QMenu* menu, const char* title)
    {
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == QLatin1String(title)) return a->menu();
        return nullptr;
    }
    std::unique_ptr<MainWindowUnderTest> window;
    QLabel* label = nullptr;
    QLineEdit* entry = nullptr;
};

TEST_F(SpaceGroupMenu, ListsTheMaximalSubgroupsOfThePhase)
{
    entry->setText(QStringLiteral("Pnma"));
    withCell();
    QMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(texts(menu), (QStringList{"convert to P1", "convert to subgroup I", "convert to subgroup IIa",
                                        "convert to subgroup IIb", "convert to subgroup IIc"}));
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    QMenu* one = submenu(menu, "convert to subgroup I");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->menuAction()->toolTip(), QLatin1String("Maximal translationengleiche subgroups"));
    EXPECT_EQ(texts(one), (QStringList{"Pn21a  (Pna21,  33)", "Pnm21  (Pmn21,  31)", "P21ma  (Pmc21,  26)",
                                       "P212121  (19)", "P1121/a  (P21/c,  14)", "P21/n11  (P21/c,  14)",
                                       "P121/m1  (P21/m,  11)"}));
    EXPECT_TRUE(one->isEnabled());
    // Pnma has no subgroups of type IIa.
    EXPECT_FALSE(submenu(menu, "convert to subgroup IIa")->isEnabled());
    // The identity setting: nothing to reset.
    EXPECT_EQ(submenu(menu, "reset transformation"), nullptr);
}

TEST_F(SpaceGroupMenu, UsesThePhasesGroupNotTheLastOneEntered)
{
    entry->setText(QStringLiteral("Pnma"));
    withCell();
    // Another phase's group entered last (a phase switch writes the entry without re-reading it).
    window->spaceGroupSymbols.getGenerators(QStringLiteral("P1"));
    window->spaceGroupSymbols.symbol = QStringLiteral("P1");
    QMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(submenu(menu, "convert to subgroup I")).size(), 7);
    EXPECT_EQ(texts(menu).filter(QStringLiteral("supercell")).size(), 0);
}

TEST_F(SpaceGroupMenu, WithoutCellOrUnderstoodGroupOnlyP1IsListedAndDisabled)
{
    entry->setText(QStringLiteral("Pnma"));
    QMenu* menu = open(); // no cell generated yet
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu), QStringList{"convert to P1"});
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[0]->toolTip().startsWith("convert to P1 (needs a structure"))
        << menu->actions()[0]->toolTip().toStdString();

    withCell();
    entry->setText(QStringLiteral("Pnmx")); // red
    menu = open();
    EXPECT_EQ(texts(menu), QStringList{"convert to P1"});
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[0]->toolTip().contains("needs a space group of the tables"))
        << menu->actions()[0]->toolTip().toStdString();

    entry->setText(QStringLiteral("Pn'ma")); // a magnetic group: no subgroup tables
    ASSERT_TRUE(window->phases[0]->useMSG);
    menu = open();
    EXPECT_EQ(texts(menu), QStringList{"convert to P1"});
}

TEST_F(SpaceGroupMenu, P1OffersTheSupercellAndASettingItsReset)
{
    entry->setText(QStringLiteral("P1"));
    withCell();
    QMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[0]->isEnabled()); // already P1
    EXPECT_EQ(menu->actions()[0]->toolTip(), "convert to P1 (the phase is in P1 already)");
    EXPECT_TRUE(texts(menu).contains(QStringLiteral("create supercell")));
    EXPECT_EQ(submenu(menu, "convert to subgroup IIc")->actions().size(), 7);
    EXPECT_FALSE(submenu(menu, "convert to subgroup I")->isEnabled());
    const QString noneTip = submenu(menu, "convert to subgroup I")->menuAction()->toolTip();
    EXPECT_TRUE(noneTip.endsWith(" (the group has none of these)")) << noneTip.toStdString();

    window->phases[0]->sgTransformation =
        Symmetry_operator(Eigen::Matrix3d(Eigen::Vector3d(2, 1, 1).asDiagonal()), Eigen::Vector3d::Zero(), 1);
    menu = open();
    QMenu* reset = submenu(menu, "reset transformation");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(texts(reset),
              (QStringList{"convert lattice", "convert atomic positions", "convert both", "convert none"}));
    // The entries reach their slots by name.
    for (QAction* a : reset->actions())
        EXPECT_TRUE(QObject::disconnect(a, SIGNAL(triggered()), window.get(), SLOT(resetTransformation())));
    QAction* supercell = menu->actions()[texts(menu).indexOf(QStringLiteral("create supercell"))];
    EXPECT_TRUE(QObject::disconnect(supercell, SIGNAL(triggered()), window.get(), SLOT(createSuperCell())));
    EXPECT_TRUE(QObject::disconnect(menu->actions()[0], SIGNAL(triggered()), window.get(), SLOT(convertToP1())));
}

TEST_F(SpaceGroupMenu, SubgroupEntryConvertsThePhase)
{
    entry->setText(QStringLiteral("Pnma"));
    MagMode& p = *window->phases[0];
    p.setCell(5.6, 7.8, 5.5, 90, 90, 90);
    p.sites.push_back(new AtomInfo("Fe", Eigen::Vector3d(0.1, 0.2, 0.3), 0.945, 0, 1, 0.4));
    p.plotControls.show = {1};
    p.plotControls.colors = {RgbaColor()};
    p.plotControls.atomScale = {10};
    p.plotControls.spinScale = {1.0};
    withCell();
    QMenu* one = submenu(open(), "convert to subgroup I");
    ASSERT_NE(one, nullptr);
    QAction* toP212121 = one->actions()[3];
    ASSERT_EQ(toP212121->text(), QLatin1String("P212121  (19)"));
    const auto boxes = boxesShownBy([&] { toP212121->trigger(); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(p.spaceGroup, QLatin1String("P212121"));
    EXPECT_EQ(p.operators.size(), 4u);
    // The table's origin shift (0, 0, 1/4) undone: the subgroup seen from the parent's origin.
    EXPECT_TRUE(p.sgTransformation.rotation.isIdentity());
    EXPECT_NEAR(p.sgTransformation.translation.z(), -0.25, 1e-12);
    ASSERT_EQ(p.sites.size(), 2u); // a general position of index-2 lowering: two sites
    EXPECT_EQ(window->spaceGroupSymbols.symbol, QLatin1String("P212121"));
    EXPECT_EQ(entry->text(), QLatin1String("P212121"));
    EXPECT_EQ(entry->styleSheet(), theme::markStyle(theme::Mark::Good, false));
    // Now the setting is not the identity: the reset entries are offered.
    EXPECT_NE(submenu(open(), "reset transformation"), nullptr);
}

// LaMnO3 in Pbnm: the label's menu offers what Pnma offers, and an entry taken gives a subgroup of the
// group as set (every operation one of Pbnm's), in the phase's own axes.
TEST_F(SpaceGroupMenu, ASettingOffersItsStandardSettingsSubgroups)
{
    entry->setText(QStringLiteral("Pbnm"));
    MagMode& p = *window->phases[0];
    const std::vector<Symmetry_operator> pbnm = p.operators;
    ASSERT_EQ(pbnm.size(), 8u);
    p.setCell(5.5367, 5.7473, 7.6929, 90, 90, 90);
    p.sites.push_back(new AtomInfo("Mn", Eigen::Vector3d(0.1, 0.2, 0.3), -0.373, 0, 1, 0.3));
    p.plotControls.show = {1};
    p.plotControls.colors = {RgbaColor()};
    p.plotControls.atomScale = {10};
    p.plotControls.spinScale = {1.0};
    withCell();
    QMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    for (const char* title : {"convert to subgroup I", "convert to subgroup IIc"}) {
        QMenu* sub = submenu(menu, title);
        ASSERT_NE(sub, nullptr) << title;
        EXPECT_TRUE(sub->menuAction()->isEnabled()) << title;
        EXPECT_FALSE(sub->actions().isEmpty()) << title;
    }
    QMenu* one = submenu(menu, "convert to subgroup I");
    QAction* polar = nullptr;
    for (QAction* a : one->actions())
        if (a->text().startsWith(QLatin1String("Pn21a"))) polar = a;
    ASSERT_NE(polar, nullptr);
    EXPECT_TRUE(boxesShownBy([&] { polar->trigger(); }).empty());
    ASSERT_EQ(p.operators.size(), 4u);
    for (const Symmetry_operator& op : p.operators) {
        const bool inPbnm = std::any_of(pbnm.begin(), pbnm.end(), [&](const Symmetry_operator& g) {
            const Eigen::Vector3d d = g.translation - op.translation;
            return (g.rotation - op.rotation).cwiseAbs().maxCoeff() < 1e-9 &&
                   (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-9;
        });
        EXPECT_TRUE(inPbnm) << op.rotation << "\n" << op.translation.transpose();
    }
    // Polar along Pbnm's c (Pnma's b): the twofold screw kept is the one along c.
    EXPECT_TRUE(std::any_of(p.operators.begin(), p.operators.end(), [](const Symmetry_operator& op) {
        return (op.rotation - Eigen::Vector3d(-1, -1, 1).asDiagonal().toDenseMatrix()).cwiseAbs().maxCoeff() < 1e-9;
    }));
}

TEST_F(SpaceGroupMenu, EnlargedCellReachesTheCellInputs)
{
    entry->setText(QStringLiteral("Pmmm"));
    MagMode& p = *window->phases[0];
    p.setCell(3.9, 4.0, 4.1, 90, 90, 90);
    p.sites.push_back(new AtomInfo("O", Eigen::Vector3d(0.1, 0.2, 0.3), 0.58, 0, 1, 0.4));
    withCell();
    QMenu* iib = submenu(open(), "convert to subgroup IIb");
    ASSERT_NE(iib, nullptr);
    QAction* pmam = iib->actions()[0];
    ASSERT_EQ(pmam->text(), QLatin1String("Pmam  (a'=2a)  (Pmma,  51)"));
    pmam->trigger();
    EXPECT_EQ(p.spaceGroup, QLatin1String("Pmma"));
    EXPECT_EQ(p.sites.size(), 2u);
    EXPECT_DOUBLE_EQ(window->findChild<QDoubleSpinBox*>(QStringLiteral("cell_a"))->value(), 7.8);
    EXPECT_DOUBLE_EQ(window->findChild<QDoubleSpinBox*>(QStringLiteral("cell_b"))->value(), 4.0);
    EXPECT_EQ(entry->text(), QLatin1String("Pmma"));
}

TEST_F(SpaceGroupMenu, AnEntryBuiltForAnotherGroupIsRefused)
{
    entry->setText(QStringLiteral("Pnma"));
    withCell();
    QMenu* one = submenu(open(), "convert to subgroup I");
    ASSERT_NE(one, nullptr);
    QAction* last = one->actions().back();
    // The phase changes group while the menu is open (another phase shown, or a file read).
    window->phases[0]->spaceGroup = QStringLiteral("P-1");
    const auto operations = window->phases[0]->operators.size();
    const auto boxes = boxesShownBy([&] { last->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QLatin1String("Warning"));
    EXPECT_EQ(window->phases[0]->spaceGroup, QLatin1String("P-1"));
    EXPECT_EQ(window->phases[0]->operators.size(), operations);
}

// A conversion with each of its large requests failed in turn (the split sites, the commit, the new cells):
// each refusal leaves the phase and the shared group table as they were; past the last one it converts.
TEST_F(SpaceGroupMenu, AConversionShortOfMemoryLeavesTheGroupTableAsItWas)
{
    constexpr int general = 40; // sites in a general position: twice as many in P212121
    const auto setUp = [&] {
        entry->setText(QStringLiteral("Pnma"));
        MagMode& p = *window->phases[0];
        p.setCell(5.6, 7.8, 5.5, 90, 90, 90);
        for (AtomInfo* a : p.sites)
            delete a;
        p.sites.clear();
        p.plotControls.show.clear(), p.plotControls.colors.clear();
        p.plotControls.atomScale.clear(), p.plotControls.spinScale.clear();
        for (int i = 0; i < general; ++i) {
            p.sites.push_back(new AtomInfo("Fe", Eigen::Vector3d(0.01 + 0.02 * i, 0.11, 0.13), 0.945, 0, 1, 0.4));
            p.plotControls.show.push_back(1);
            p.plotControls.colors.push_back(RgbaColor());
            p.plotControls.atomScale.push_back(10);
            p.plotControls.spinScale.push_back(1.0);
        }
        withCell();
    };
    int refused = 0;
    for (int served = 0;; ++served) {
        SCOPED_TRACE(served);
        ASSERT_LT(served, 300) << "the conversion makes no end of large requests";
        setUp();
        const MagMode& p = *window->phases[0];
        ASSERT_EQ(window->spaceGroupSymbols.symbol, QLatin1String("Pnma"));
        const std::size_t tableOperations = window->spaceGroupSymbols.operators.size();
        QMenu* one = submenu(open(), "convert to subgroup I");
        ASSERT_NE(one, nullptr);
        QAction* toP212121 = one->actions()[3];
        ASSERT_EQ(toP212121->text(), QLatin1String("P212121  (19)"));
        bool failed = false;
        std::vector<ShownBox> boxes;
        {
            // The list of the new cell's atoms: 80 sites, four each.
            FailingAllocation failing(sizeof(AtomInfo*) * 4 * 2 * general, FailingAllocation::Match::AtLeast, served);
            boxes = boxesShownBy([&] { toP212121->trigger(); });
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(p.spaceGroup, QLatin1String("P212121"));
            EXPECT_EQ(window->spaceGroupSymbols.symbol, QLatin1String("P212121"));
            break;
        }
        if (p.spaceGroup != QLatin1String("Pnma")) continue; // done, with a view short of memory
        ++refused;
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not enough memory"))) << boxes[0].text.toStdString();
        EXPECT_EQ(p.sites.size(), std::size_t(general));
        EXPECT_EQ(window->spaceGroupSymbols.symbol, QLatin1String("Pnma"));
        EXPECT_EQ(window->spaceGroupSymbols.operators.size(), tableOperations);
    }
    EXPECT_GT(refused, 0);
}

// One row of the magnetic operator table: the rotation, its moment turned as an axial vector (det(R) R m)
// and reversed where the operation carries time reversal.
struct TableRow
{
    Eigen::Matrix3d R;
    double timeReversal;
};

// A 3 x 3 matrix from its nine entries, row by row.
Eigen::Matrix3d rowMajor(std::initializer_list<double> v)
{
    Eigen::Matrix3d R;
    auto it = v.begin();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R(i, j) = *it++;
    return R;
}

// Types the table's rows after the first (the identity) into the symmetry table's boxes.
void typeOperatorTable(StructureWindow& s, const std::vector<TableRow>& table)
{
    s.window().findChild<QSpinBox*>(QStringLiteral("symopnum"))->setValue(int(table.size()));
    auto* operators = s.window().findChild<QTableWidget*>(QStringLiteral("symmetryTable"));
    ASSERT_NE(operators, nullptr);
    for (std::size_t r = 1; r < table.size(); ++r) {
        const Eigen::Matrix3d& R = table[r].R;
        const QStringList texts =
            Symmetry_operator(R, Eigen::Vector3d::Zero(), 1).makeStringList(QStringLiteral("xyz")) +
            Symmetry_operator(Eigen::Matrix3d(table[r].timeReversal * R.determinant() * R), Eigen::Vector3d::Zero(), 1)
                .makeStringList(QStringLiteral("uvw"));
        for (int col = 0; col < 6; ++col) {
            auto* box = qobject_cast<QComboBox*>(operators->cellWidget(int(r), col));
            ASSERT_NE(box, nullptr);
            const int item = box->findText(texts[col]);
            ASSERT_GE(item, 0) << texts[col].toStdString();
            box->setCurrentIndex(item);
        }
    }
}

// An iron in the general position of P4/m or P2/m (beta 100) carrying (1, 0.5, 2), its moments given by the
// magnetic operator table typed in: the group's operations turning the moment as an axial vector
// (det(R) R m), or a magnetic group's with time reversal on some (-det(R) R m). Lowered through the label's
// menu to a translationengleiche subgroup (same axes, or another setting in them) and to klassengleiche
// ones with an enlarged cell in new axes (P, with x_before = P x_new): each new site carries the image of
// the moment under the operation that puts it there, in the new axes (lattice coefficients by P^-1), and
// F_M and F_N at the same scattering vectors (H_new = P^T H) are det(P) times those before, after the
// conversion, after Apply and after Save as and reopening.
TEST(SubgroupMoments, EveryNewSiteCarriesTheImageOfTheMomentInTheNewAxes)
{
    using cd = std::complex<double>;
    const Eigen::Vector3d x0(0.1, 0.2, 0.3), m0(1, 0.5, 2);
    struct Operation
    {
        Eigen::Matrix3d R;
        double timeReversal;
    };
    const Eigen::Matrix3d I = Eigen::Vector3d::Ones().asDiagonal();
    const Eigen::Matrix3d four = rowMajor({0, -1, 0, 1, 0, 0, 0, 0, 1});
    const Eigen::Matrix3d twoY = rowMajor({-1, 0, 0, 0, 1, 0, 0, 0, -1});
    // P4/m: 1, 4+, 2, 4-, -1, m, -4+, -4-; the primes of P4'/m on the fourfolds.
    std::vector<Operation> p4m, p4primed;
    for (int n = 0; n < 4; ++n) {
        Eigen::Matrix3d R = I;
        for (int i = 0; i < n; ++i)
            R = four * R;
        p4m.push_back({R, 1});
        p4primed.push_back({R, n % 2 ? -1.0 : 1.0});
    }
    for (int n = 0; n < 4; ++n) {
        p4m.push_back({Eigen::Matrix3d(-p4m[std::size_t(n)].R), 1});
        p4primed.push_back({Eigen::Matrix3d(-p4m[std::size_t(n)].R), n % 2 ? -1.0 : 1.0});
    }
    // P2/m (b unique): 1, 2, -1, m; P2'/m' primes the twofold and the mirror.
    const std::vector<Operation> p2m{{I, 1}, {twoY, 1}, {-I, 1}, {-twoY, 1}};
    const std::vector<Operation> p2primed{{I, 1}, {twoY, -1}, {-I, 1}, {-twoY, -1}};

    struct Case
    {
        const char* name;
        const char* group;
        double cell[6];
        const std::vector<Operation>* table;
        const char* kind;  // the submenu
        const char* entry; // the start of the entry's text
        Eigen::Matrix3d P; // new axes in the old ones (columns)
        Eigen::Vector3d k = Eigen::Vector3d::Zero();
        bool spherical = false; // the rows in spherical coordinates (the model keeps components)
    };
    const Case cases[] = {
        {"P4/m, the table of P4'/m, to P-4", "P4/m", {4, 4, 5, 90, 90, 90}, &p4primed, "convert to subgroup I",
         "P-4  ", I},
        {"P4/m, the table of P4/m, to P2/m in other axes", "P4/m", {4, 4, 5, 90, 90, 90}, &p4m,
         "convert to subgroup I", "P2/m  ", I},
        {"P4/m, the table of P4'/m, to C4/m on 2a, 2b", "P4/m", {4, 4, 5, 90, 90, 90}, &p4primed,
         "convert to subgroup IIc", "C4/m", Eigen::Vector3d(2, 2, 1).asDiagonal()},
        {"P4/m, the table of P4'/m, to P4/m on 2c", "P4/m", {4, 4, 5, 90, 90, 90}, &p4primed,
         "convert to subgroup IIc", "P4/m", Eigen::Vector3d(1, 1, 2).asDiagonal()},
        {"P2/m, the table of P2'/m', to P2/m on a+c, b, -a+c", "P2/m", {4, 4.5, 5, 90, 100, 90}, &p2primed,
         "convert to subgroup IIc", "P12/m1  (a'=a+c", rowMajor({1, 0, -1, 0, 1, 0, 1, 0, 1})},
        {"P2/m, the table of P2/m, to P2/m on a+c, b, -a+c", "P2/m", {4, 4.5, 5, 90, 100, 90}, &p2m,
         "convert to subgroup IIc", "P12/m1  (a'=a+c", rowMajor({1, 0, -1, 0, 1, 0, 1, 0, 1})},
        {"P2/m, k (0, 0, 1/2), the table of P2/m, to P2/m on a+c, b, -a+c", "P2/m", {4, 4.5, 5, 90, 100, 90},
         &p2m, "convert to subgroup IIc", "P12/m1  (a'=a+c", rowMajor({1, 0, -1, 0, 1, 0, 1, 0, 1}),
         Eigen::Vector3d(0, 0, 0.5)},
        {"spherical rows, P4/m, the table of P4'/m, to P-4", "P4/m", {4, 4, 5, 90, 90, 90}, &p4primed,
         "convert to subgroup I", "P-4  ", I, Eigen::Vector3d::Zero(), true},
        {"spherical rows, P4/m, the table of P4'/m, to C4/m on 2a, 2b", "P4/m", {4, 4, 5, 90, 90, 90}, &p4primed,
         "convert to subgroup IIc", "C4/m", Eigen::Vector3d(2, 2, 1).asDiagonal(), Eigen::Vector3d::Zero(), true},
        {"spherical rows, P2/m, k (0, 0, 1/2), to P2/m on a+c, b, -a+c", "P2/m", {4, 4.5, 5, 90, 100, 90}, &p2m,
         "convert to subgroup IIc", "P12/m1  (a'=a+c", rowMajor({1, 0, -1, 0, 1, 0, 1, 0, 1}),
         Eigen::Vector3d(0, 0, 0.5), true},
    };
    const auto wrapped = [](Eigen::Vector3d v) {
        for (int i = 0; i < 3; ++i) {
            v[i] -= std::floor(v[i]);
            if (v[i] > 1 - 1e-7) v[i] = 0;
        }
        return v;
    };
    const auto lengths = [](const MagMode& p) {
        return Eigen::Vector3d(p.realBasisVectors[0].norm(), p.realBasisVectors[1].norm(),
                               p.realBasisVectors[2].norm());
    };
    // The scattering vector H + k (the nuclear indices H and the satellite +k).
    const auto reflection = [](const MagMode& p, const Eigen::Vector3d& H) {
        const std::vector<const MagMode*> phases{&p};
        const bool along = std::abs(H[0]) < 1e-9 && std::abs(H[1]) < 1e-9;
        hkl r(H[0], H[1], H[2], phases, 2, Eigen::Vector3d(along ? 1 : 0, 0, along ? 0 : 1), 0);
        r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
        r.calcFn();
        r.calcFm();
        return std::make_pair(r.FN.empty() || r.FN[0].empty() ? cd(0) : r.FN[0][0], Eigen::Vector3cd(r.FM));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTestSettings();
        StructureWindow s;
        s.typeGroup(QString::fromUtf8(c.group));
        s.typeCell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        s.typeSites({{QStringLiteral("MFE3"), x0, 0.4, 1}});
        s.typeK(c.k[0], c.k[1], c.k[2]);
        ASSERT_TRUE(s.apply().isEmpty());
        const std::vector<Operation>& table = *c.table;
        std::vector<TableRow> rows;
        for (const Operation& o : table)
            rows.push_back({o.R, o.timeReversal});
        ASSERT_NO_FATAL_FAILURE(typeOperatorTable(s, rows));
        ASSERT_TRUE(s.apply().isEmpty());
        for (int col = 0; col < 3; ++col)
            s.window().spinRows.setValue(0, col, m0[col]);
        ASSERT_TRUE(s.apply().isEmpty());
        if (c.spherical) {
            auto* spins = s.window().findChild<QTableWidget*>(QStringLiteral("spinTable"));
            ASSERT_NE(spins, nullptr);
            QHeaderView* header = spins->horizontalHeader();
            const auto shown = header->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
            emit header->customContextMenuRequested(QPoint(3, 3));
            QMenu* menu = nullptr;
            for (QMenu* m : header->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
                if (!shown.contains(m)) menu = m;
            ASSERT_TRUE(menu && !menu->actions().isEmpty());
            menu->hide();
            QAction* chosen = menu->actions()[0];
            ASSERT_EQ(chosen->text(), "convert to spherical coordinates");
            ASSERT_TRUE(texts(boxesShownBy([chosen] { chosen->trigger(); })).isEmpty());
            ASSERT_TRUE(s.apply().isEmpty());
            ASSERT_TRUE(s.phase().sphericalCoordinates);
        }

        // Before: the amplitudes over a block of reflections, and the moment's lattice coefficients.
        const Eigen::Vector3d oldLengths = lengths(s.phase());
        const Eigen::Vector3d mu0 = m0.cwiseQuotient(oldLengths);
        const bool satellite = !c.k.isZero();
        std::map<std::array<int, 3>, std::pair<cd, Eigen::Vector3cd>> before;
        for (int h = -2; h <= 2; ++h)
            for (int k = -2; k <= 2; ++k)
                for (int l = -2; l <= 2; ++l)
                    if (h || k || l || satellite) before[{h, k, l}] = reflection(s.phase(), Eigen::Vector3d(h, k, l));
        int magnetic = 0;
        for (const auto& [H, F] : before)
            if (F.second.norm() > 1e-3) ++magnetic;
        ASSERT_GT(magnetic, 20);
        EXPECT_LT((s.phase().propagationVector - c.k).norm(), 1e-12);

        auto* label = s.window().findChild<QLabel*>(QStringLiteral("label_spg"));
        ASSERT_NE(label, nullptr);
        emit label->customContextMenuRequested(QPoint(5, 5));
        const auto menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(menus.size(), 1);
        QAction* chosen = nullptr;
        for (QAction* a : menus.front()->actions())
            if (a->menu() && a->text() == QLatin1String(c.kind))
                for (QAction* e : a->menu()->actions())
                    if (!chosen && e->text().startsWith(QLatin1String(c.entry))) chosen = e;
        ASSERT_NE(chosen, nullptr) << c.entry;
        ASSERT_TRUE(texts(boxesShownBy([&] { chosen->trigger(); })).isEmpty());
        delete menus.front();

        const double volume = c.P.determinant();
        const auto expectSame = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& p = s.phase();
            const Eigen::Vector3d newLengths = lengths(p);
            // k, a reciprocal vector, in the new axes: P^T k.
            EXPECT_LT((p.propagationVector - c.P.transpose() * c.k).norm(), 1e-12) << p.propagationVector.transpose();
            // The new axes' lengths from the metric before (the cells here have alpha = gamma = 90).
            const double beta = c.cell[4] * 3.141592653589793 / 180;
            Eigen::Matrix3d B;
            B << c.cell[0], 0, c.cell[2] * std::cos(beta), 0, c.cell[1], 0, 0, 0, c.cell[2] * std::sin(beta);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(newLengths[i], (B * c.P.col(i)).norm(), 1e-9) << i;
            // Each site: the image of the moment under the operation of the table that puts it there.
            const Eigen::Matrix3d Pi = c.P.inverse();
            std::size_t met = 0;
            for (const AtomInfo* site : p.sites) {
                ASSERT_NE(site, nullptr);
                const Eigen::Vector3d x = c.P * site->position;
                std::size_t o = 0;
                while (o < table.size() && (wrapped(table[o].R * x0) - wrapped(x)).norm() > 1e-6)
                    ++o;
                ASSERT_LT(o, table.size()) << site->position.transpose();
                ++met;
                const Eigen::Matrix3d& R = table[o].R;
                // A lattice translation L from the image carries exp(2 pi i k.L).
                const cd shift = std::exp(cd(0, 2 * 3.141592653589793 * c.k.dot(x - R * x0)));
                const Eigen::Vector3d turned = table[o].timeReversal * R.determinant() * R * mu0;
                const Eigen::Vector3cd image = shift * newLengths.cwiseProduct(Pi * turned).cast<cd>();
                EXPECT_LT((site->moment - image).norm(), 1e-9) << o << ": " << site->moment.transpose();
                EXPECT_LT((site->momentReal - image.real()).norm(), 1e-9) << o << ": " << site->momentReal.transpose();
                EXPECT_LT((site->momentImag - image.imag()).norm(), 1e-9) << o;
            }
            // One site per orbit of the new group over the atoms of the new cell.
            EXPECT_EQ(met * p.operators.size(), std::size_t(std::lround(volume)) * table.size());
            // The same scattering: F at P^T H in the new cell is det(P) times F at H before; the magnetic
            // amplitude compared by its lattice coefficients.
            for (const auto& [H, F] : before) {
                // P^T (H + k) = P^T H + k'.
                const Eigen::Vector3d Hn = c.P.transpose() * Eigen::Vector3d(H[0], H[1], H[2]);
                const auto [FN, FM] = reflection(p, Hn);
                EXPECT_LT(std::abs(FN - volume * F.first), 1e-9 * (1 + std::abs(F.first)))
                    << Hn.transpose();
                const Eigen::Vector3cd expected =
                    volume * (Pi.cast<cd>() * F.second.cwiseQuotient(oldLengths.cast<cd>()));
                EXPECT_LT((FM.cwiseQuotient(newLengths.cast<cd>()) - expected).norm(), 1e-9)
                    << Hn.transpose() << ": " << FM.transpose();
            }
        };
        expectSame("converted");
        ASSERT_TRUE(s.apply().isEmpty());
        expectSame("converted and applied");

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("iron.xml"));
        ASSERT_TRUE(s.saveAs(file).isEmpty());
        ASSERT_TRUE(s.open(file).isEmpty());
        expectSame("saved and opened again");
    }
}


// An iron on the general position of P-1 with k = (0, 0, 1/2) and a table of two irreps: Rx and Ry in the
// first, whose -1 keeps the moment (u, v, w), Rz in the second, whose -1 carries the phase 1/2 (a factor
// -1). The atom at x0 carries S0 = (1, 0.5, 2); the table's image at -x0 carries A - B (A the first irrep's
// part, B the second's), and the atom of the cell at -x0 + (1, 1, 1) that times exp(2 pi i k.(1, 1, 1)) = -1.
// Lowered to P1 the copy is a site of its own: F_M at the satellites H + k, before and after the conversion,
// after Apply and after Save as and reopening, equals the sum over the real moments Re(S exp(2 pi i k.L)) of
// 10 x 10 x 10 cells (H + k and H - k are one reflection, so the sum is not doubled).
TEST(SubgroupMoments, ASplitTableOfTwoIrrepsKeepsTheSatellitesOfItsRealMoments)
{
    using cd = std::complex<double>;
    constexpr double pi = 3.141592653589793;
    const Eigen::Vector3d x0(0.1, 0.2, 0.3), k(0, 0, 0.5), edges(4, 4.5, 5);
    const Eigen::Vector3cd A(1, 0.5, 0), B(0, 0, 2);
    const std::vector<Eigen::Vector3d> r{x0, Eigen::Vector3d(0.9, 0.8, 0.7)};
    const std::vector<Eigen::Vector3cd> S{A + B, std::exp(cd(0, 2 * pi * k.dot(Eigen::Vector3d(1, 1, 1)))) * (A - B)};

    clearTestSettings();
    StructureWindow s;
    s.typeGroup(QStringLiteral("P-1"));
    s.typeCell(edges[0], edges[1], edges[2], 90, 90, 90);
    s.typeSites({{QStringLiteral("MFE3"), x0, 0, 1}});
    s.typeK(k[0], k[1], k[2]);
    ASSERT_TRUE(s.apply().isEmpty());
    s.count("symopnum")->setValue(2);
    s.count("irrepnum")->setValue(2);
    auto* operators = s.window().findChild<QTableWidget*>(QStringLiteral("symmetryTable"));
    ASSERT_NE(operators, nullptr);
    ASSERT_EQ(operators->rowCount(), 4); // 1, 2, 1', 2'
    const QStringList inversion{"-x", "-y", "-z", "u", "v", "w"};
    for (int row : {1, 3})
        for (int col = row == 1 ? 0 : 3; col < 6; ++col) {
            auto* box = qobject_cast<QComboBox*>(operators->cellWidget(row, col));
            ASSERT_NE(box, nullptr);
            const int item = box->findText(inversion[col]);
            ASSERT_GE(item, 0) << inversion[col].toStdString();
            box->setCurrentIndex(item);
        }
    s.window().symopPhase[3]->setValue(0.5);
    ASSERT_TRUE(s.apply().isEmpty());
    // Rz in the second irrep, by the cell's menu.
    auto* spins = s.window().findChild<QTableWidget*>(QStringLiteral("spinTable"));
    ASSERT_NE(spins, nullptr);
    const auto menusBefore = spins->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    emit spins->customContextMenuRequested(spins->visualItemRect(spins->item(0, 3)).center());
    QMenu* menu = nullptr;
    for (QMenu* m : spins->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (!menusBefore.contains(m)) menu = m;
    ASSERT_TRUE(menu && menu->actions().size() == 2);
    menu->actions()[1]->trigger();
    delete menu;
    for (int c = 0; c < 3; ++c)
        s.window().spinRows.setValue(0, c, (A + B)[c].real());
    ASSERT_TRUE(s.apply().isEmpty());
    ASSERT_EQ(s.phase().numberOfIrreps, 2);
    ASSERT_EQ(s.phase().irrepOfComponent(0, 2), 1);

    const auto expectSatellites = [&](const char* step, std::size_t sites) {
        SCOPED_TRACE(step);
        const MagMode& p = s.phase();
        EXPECT_EQ(p.magneticSites.size(), sites);
        EXPECT_LT((p.propagationVector - k).norm(), 1e-12);
        const std::vector<const MagMode*> phases{&p};
        int strong = 0;
        for (int h = -2; h <= 2; ++h)
            for (int kk = -2; kk <= 2; ++kk)
                for (int l = -2; l <= 1; ++l) {
                    const Eigen::Vector3d Q = Eigen::Vector3d(h, kk, l) + k;
                    const bool along = h == 0 && kk == 0;
                    hkl ref(h, kk, l, phases, 2, Eigen::Vector3d(along ? 1 : 0, 0, along ? 0 : 1), 0);
                    ref.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
                    ref.calcFm();
                    const double j0s = hkltest::j0(*p.sites[0], Q.cwiseQuotient(edges).norm() / 2);
                    Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
                    for (int a = 0; a < 10; ++a)
                        for (int b = 0; b < 10; ++b)
                            for (int c = 0; c < 10; ++c) {
                                const Eigen::Vector3d L(a, b, c);
                                for (std::size_t j = 0; j < r.size(); ++j) {
                                    const Eigen::Vector3d m = (S[j] * std::exp(cd(0, 2 * pi * k.dot(L)))).real();
                                    F += hkltest::p0 * j0s * m.cast<cd>() * std::exp(cd(0, -2 * pi * Q.dot(L + r[j])));
                                }
                            }
                    F /= 1000; // 2k is a lattice vector: H + k and H - k are one reflection
                    EXPECT_LT((ref.FM - F).norm(), 1e-9) << Q.transpose() << ": " << ref.FM.transpose();
                    if (F.norm() > 1e-2) ++strong;
                }
        EXPECT_GT(strong, 50);
    };
    expectSatellites("before", 1);

    auto* label = s.window().findChild<QLabel*>(QStringLiteral("label_spg"));
    ASSERT_NE(label, nullptr);
    emit label->customContextMenuRequested(QPoint(5, 5));
    const auto menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(menus.size(), 1);
    QAction* chosen = nullptr;
    for (QAction* a : menus.front()->actions())
        if (a->menu() && a->text() == QLatin1String("convert to subgroup I"))
            for (QAction* e : a->menu()->actions())
                if (!chosen && e->text().startsWith(QLatin1String("P1 "))) chosen = e;
    ASSERT_NE(chosen, nullptr);
    ASSERT_TRUE(texts(boxesShownBy([&] { chosen->trigger(); })).isEmpty());
    delete menus.front();
    ASSERT_EQ(s.phase().spaceGroup, QLatin1String("P1"));
    expectSatellites("converted", 2);
    ASSERT_TRUE(s.apply().isEmpty());
    expectSatellites("converted and applied", 2);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("iron.xml"));
    ASSERT_TRUE(s.saveAs(file).isEmpty());
    ASSERT_TRUE(s.open(file).isEmpty());
    expectSatellites("saved and opened again", 2);
}


namespace {

// Table row `row` (the second irrep's rows follow the first's) typed as its six boxes' texts and its phase.
void typeTableRow(StructureWindow& s, int row, const QStringList& cells, double phase = 0)
{
    MainWindowUnderTest& m = s.window();
    std::vector<QComboBox*>* columns[] = {&m.symopX, &m.symopY, &m.symopZ, &m.symopU, &m.symopV, &m.symopW};
    for (int i = 0; i < 6; ++i) {
        ASSERT_LT(std::size_t(row), columns[i]->size());
        QComboBox* box = (*columns[i])[std::size_t(row)];
        const int at = box->findText(cells[i]);
        ASSERT_GE(at, 0) << cells[i].toStdString();
        box->setCurrentIndex(at);
    }
    m.symopPhase[std::size_t(row)]->setValue(phase);
}

// Part `part` (0-2 Re x, y, z) of spin row `row` given to the irrep `irrep` (0 or 1) by the cell's menu.
void giveToIrrep(StructureWindow& s, int row, int part, int irrep)
{
    auto* spins = s.window().findChild<QTableWidget*>(QStringLiteral("spinTable"));
    ASSERT_NE(spins, nullptr);
    const auto before = spins->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    emit spins->customContextMenuRequested(spins->visualItemRect(spins->item(row, part + 1)).center());
    QMenu* menu = nullptr;
    for (QMenu* m : spins->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (!before.contains(m)) menu = m;
    ASSERT_TRUE(menu && menu->actions().size() == 2);
    menu->actions()[irrep]->trigger();
    delete menu;
}

// A line edit of the tables window retyped; the window colours a text it reads green.
void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
    ASSERT_EQ(edit->styleSheet(), QStringLiteral("color: green;")) << text.toStdString();
}

// The structure label's menu opened, and in it the entry of submenu `kind` whose text is `entry` (or starts
// with it unless `whole`), or the action `kind` itself when it has no submenu. The caller deletes *menu.
void findLabelMenuEntry(StructureWindow& s, const char* kind, const char* entry, bool whole, QPointer<QMenu>* menu,
                        QAction** chosen)
{
    auto* label = s.window().findChild<QLabel*>(QStringLiteral("label_spg"));
    ASSERT_NE(label, nullptr);
    emit label->customContextMenuRequested(QPoint(5, 5));
    const auto menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(menus.size(), 1);
    *menu = menus.front(); // the command may close it
    *chosen = nullptr;
    for (QAction* a : (*menu)->actions()) {
        if (!a->menu() && a->text() == QLatin1String(kind)) *chosen = a;
        if (a->menu() && a->text() == QLatin1String(kind))
            for (QAction* e : a->menu()->actions())
                if (!*chosen && (whole ? e->text() == QLatin1String(entry) : e->text().startsWith(QLatin1String(entry))))
                    *chosen = e;
    }
    ASSERT_NE(*chosen, nullptr) << entry;
}

// The check after the change `done`, after Apply, and after Save as and opening the file again.
void expectKeptThroughApplyAndSave(StructureWindow& s, const std::function<void(const char*)>& expectSame,
                                   const std::string& done)
{
    expectSame(done.c_str());
    ASSERT_TRUE(s.apply().isEmpty());
    expectSame((done + " and applied").c_str());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("iron.xml"));
    ASSERT_TRUE(s.saveAs(file).isEmpty());
    ASSERT_TRUE(s.open(file).isEmpty());
    expectSame("saved and opened again");
}

} // namespace

// Operator tables typed into the structure window that the site check did not read:
//  - P4 in the first irrep's rows and P4' in the second's, each a group, with Re x of the iron's moment in
//    the first irrep and Re y in the second: the 4-fold carries x into y, so the generation hands the part on
//    to the other block and twice the 4-fold gives +x where 2z gives -x. Apply refuses it naming the site and
//    the rows; the phase keeps its table and split. With x and y both in the first irrep it is consistent.
//  - k = (0, 0, 1/2) and the 3-fold along [111] (z, x, y), which takes k to neither k nor -k: an iron on the
//    axis typed with (1.5, 1, 0.5) holds the mean over the 3-fold's powers, (1, 1, 1), with a word, shown so
//    in the spin table; Apply again says nothing.
TEST(SiteMoments, TablesOfTwoIrrepsAndOperationsOutsideTheLittleGroupAreHeldToTheSite)
{
    clearTestSettings();
    {
        SCOPED_TRACE("P4 and P4'");
        StructureWindow s;
        s.typeGroup(QStringLiteral("P4"));
        s.typeCell(5, 5, 6, 90, 90, 90);
        s.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.13, 0.27, 0.41), 0.5, 1}});
        ASSERT_TRUE(s.apply().isEmpty());
        s.count("symopnum")->setValue(4);
        s.count("irrepnum")->setValue(2);
        const QStringList rows[] = {{"-y", "x", "z", "-v", "u", "w"}, {"-x", "-y", "z", "-u", "-v", "w"},
                                    {"y", "-x", "z", "v", "-u", "w"}};
        const QStringList primed[] = {{"-y", "x", "z", "v", "-u", "-w"}, {"-x", "-y", "z", "-u", "-v", "w"},
                                      {"y", "-x", "z", "-v", "u", "-w"}};
        for (int r = 0; r < 3; ++r) {
            ASSERT_NO_FATAL_FAILURE(typeTableRow(s, r + 1, rows[r]));
            ASSERT_NO_FATAL_FAILURE(typeTableRow(s, r + 5, primed[r]));
        }
        for (int c = 0; c < 3; ++c)
            s.window().spinRows.setValue(0, c, 1.0 + c);
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_EQ(s.phase().numberOfIrreps, 2);
        ASSERT_EQ(s.phase().operatorRotations.size(), 8u);

        ASSERT_NO_FATAL_FAILURE(giveToIrrep(s, 0, 1, 1));
        const QStringList said = s.apply();
        EXPECT_FALSE(said.filter(QStringLiteral("inconsistent for site 1 (MFE3)")).filter(QStringLiteral(
                             "rows 2 and 2' with the rows before them give the operation (-x, -y, z) another map"))
                         .isEmpty())
            << said.join('\n').toStdString();
        const Eigen::MatrixXi& parts = s.phase().irrepOfComponent;
        EXPECT_TRUE(parts.size() == 0 || parts.cwiseAbs().maxCoeff() == 0) << parts << "\nthe split it had";
        EXPECT_EQ(s.phase().operatorRotations.size(), 8u);

        // z in the second irrep instead: the blocks keep it apart from x and y.
        ASSERT_NO_FATAL_FAILURE(giveToIrrep(s, 0, 1, 0));
        ASSERT_NO_FATAL_FAILURE(giveToIrrep(s, 0, 2, 1));
        const QStringList apart = s.apply();
        EXPECT_TRUE(apart.isEmpty()) << apart.join('\n').toStdString();
        ASSERT_EQ(s.phase().irrepOfComponent(0, 2), 1);
    }
    {
        SCOPED_TRACE("3-fold along [111], k (0 0 1/2)");
        StructureWindow s;
        s.typeGroup(QStringLiteral("P1"));
        s.typeCell(5, 5, 5, 90, 90, 90);
        s.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.1, 0.1, 0.1), 0.5, 1}});
        s.typeK(0, 0, 0.5);
        ASSERT_TRUE(s.apply().isEmpty());
        s.count("irrepnum")->setValue(1);
        s.count("symopnum")->setValue(3);
        ASSERT_NO_FATAL_FAILURE(typeTableRow(s, 1, {"z", "x", "y", "w", "u", "v"}));
        ASSERT_NO_FATAL_FAILURE(typeTableRow(s, 2, {"y", "z", "x", "v", "w", "u"}));
        const Eigen::Vector3d typed(1.5, 1, 0.5);
        for (int c = 0; c < 3; ++c)
            s.window().spinRows.setValue(0, c, typed[c]);
        const QStringList said = s.apply();
        EXPECT_EQ(said.filter(QStringLiteral("is projected onto the directions the site allows")).size(), 1)
            << said.join('\n').toStdString();
        Eigen::Matrix3d three;
        three << 0, 0, 1, 1, 0, 0, 0, 1, 0;
        const Eigen::Vector3d mean = (typed + three * typed + three * three * typed) / 3;
        const AtomInfo& site = *s.phase().sites[std::size_t(s.phase().magneticSites[0])];
        EXPECT_LT((site.momentReal - mean).cwiseAbs().maxCoeff(), 1e-12) << site.momentReal.transpose();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(s.window().spinRows.value(0, c), mean[c], 1e-12) << c;
        EXPECT_TRUE(s.apply().isEmpty());
    }
}

TEST(SubgroupDisplacements, EveryNewSiteCarriesTheTurnedTensorInTheNewAxes)
{
    using cd = std::complex<double>;
    const Eigen::Vector3d x0(0.1, 0.2, 0.3);
    // beta of exp(-h.beta h) on the general position: any symmetric tensor is allowed there.
    Eigen::Matrix3d beta0;
    beta0 << 0.010, 0.002, -0.003, 0.002, 0.014, 0.001, -0.003, 0.001, 0.008;
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d four = rowMajor({0, -1, 0, 1, 0, 0, 0, 0, 1});
    const Eigen::Matrix3d twoY = rowMajor({-1, 0, 0, 0, 1, 0, 0, 0, -1});
    std::vector<Eigen::Matrix3d> p4m, p2m{I, twoY, -I, -twoY};
    for (int n = 0; n < 4; ++n)
        p4m.push_back(n == 0 ? I : Eigen::Matrix3d(four * p4m.back()));
    for (int n = 0; n < 4; ++n)
        p4m.push_back(-p4m[std::size_t(n)]);
    struct Case
    {
        const char* name;
        const char* group;
        double cell[6];
        const std::vector<Eigen::Matrix3d>* operations;
        const char* kind;
        const char* entry;
        Eigen::Matrix3d P; // new axes in the old ones (columns)
    };
    const Case cases[] = {
        {"P2/m (beta 100) to P-1", "P2/m", {4, 4.5, 5, 90, 100, 90}, &p2m, "convert to subgroup I", "P-1  ", I},
        {"P2/m (beta 100) to P2/m on a+c, b, -a+c", "P2/m", {4, 4.5, 5, 90, 100, 90}, &p2m,
         "convert to subgroup IIc", "P12/m1  (a'=a+c", rowMajor({1, 0, -1, 0, 1, 0, 1, 0, 1})},
        {"P4/m to P-4", "P4/m", {4, 4, 5, 90, 90, 90}, &p4m, "convert to subgroup I", "P-4  ", I},
        {"P4/m to C4/m on 2a, 2b", "P4/m", {4, 4, 5, 90, 90, 90}, &p4m, "convert to subgroup IIc", "C4/m",
         Eigen::Vector3d(2, 2, 1).asDiagonal()},
    };
    const auto wrapped = [](Eigen::Vector3d v) {
        for (int i = 0; i < 3; ++i) {
            v[i] -= std::floor(v[i]);
            if (v[i] > 1 - 1e-7) v[i] = 0;
        }
        return v;
    };
    const auto amplitude = [](const MagMode& p, const Eigen::Vector3d& H) {
        const std::vector<const MagMode*> phases{&p};
        hkl r(H[0], H[1], H[2], phases, 2, Eigen::Vector3d(0, 0, 1), 0);
        r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
        r.calcFn();
        return r.FN.empty() || r.FN[0].empty() ? cd(0) : r.FN[0][0];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTestSettings();
        StructureWindow s;
        s.typeGroup(QString::fromUtf8(c.group));
        s.typeCell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        s.typeSites({{QStringLiteral("Fe"), x0, 0.4, 1}});
        ASSERT_TRUE(s.apply().isEmpty());
        s.phase().sites[0]->aniso = true;
        s.phase().sites[0]->Baniso = beta0;
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_TRUE(s.phase().sites[0]->aniso);

        // The orbit's direct sum, sum over R of exp(2 pi i H.R x0) exp(-H.R beta0 R^T H) (b_Fe and the
        // occupancy a common factor), against which the program's F before is checked and scaled.
        const auto sum = [&](const Eigen::Vector3d& H) {
            cd f = 0;
            for (const Eigen::Matrix3d& R : *c.operations)
                f += std::exp(cd(0, 2 * 3.141592653589793 * H.dot(R * x0))) *
                     std::exp(-H.dot(R * beta0 * R.transpose() * H));
            return f;
        };
        std::map<std::array<int, 3>, cd> before;
        cd factor = 0;
        for (int h = -3; h <= 3; ++h)
            for (int k = -3; k <= 3; ++k)
                for (int l = -3; l <= 3; ++l)
                    if (h || k || l) {
                        const Eigen::Vector3d H(h, k, l);
                        const cd F = amplitude(s.phase(), H);
                        before[{h, k, l}] = F;
                        if (factor == 0.0 && std::abs(sum(H)) > 0.5) factor = F / sum(H);
                    }
        ASSERT_GT(std::abs(factor), 1e-6);
        for (const auto& [H, F] : before)
            EXPECT_LT(std::abs(F - factor * sum(Eigen::Vector3d(H[0], H[1], H[2]))), 1e-9 * std::abs(factor))
                << H[0] << " " << H[1] << " " << H[2];

        auto* label = s.window().findChild<QLabel*>(QStringLiteral("label_spg"));
        ASSERT_NE(label, nullptr);
        emit label->customContextMenuRequested(QPoint(5, 5));
        const auto menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(menus.size(), 1);
        QAction* chosen = nullptr;
        QStringList offered;
        for (QAction* a : menus.front()->actions())
            if (a->menu() && a->text() == QLatin1String(c.kind))
                for (QAction* e : a->menu()->actions()) {
                    offered << e->text();
                    if (!chosen && e->text().startsWith(QLatin1String(c.entry))) chosen = e;
                }
        ASSERT_NE(chosen, nullptr) << c.entry << " among " << offered.join(QLatin1String(" | ")).toStdString();
        ASSERT_TRUE(texts(boxesShownBy([&] { chosen->trigger(); })).isEmpty());
        delete menus.front();

        const double volume = c.P.determinant();
        const auto expectSame = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& p = s.phase();
            const Eigen::Matrix3d Pi = c.P.inverse();
            std::size_t met = 0;
            for (const AtomInfo* site : p.sites) {
                ASSERT_NE(site, nullptr);
                const Eigen::Vector3d x = c.P * site->position;
                std::size_t o = 0;
                const std::vector<Eigen::Matrix3d>& ops = *c.operations;
                while (o < ops.size() && (wrapped(ops[o] * x0) - wrapped(x)).norm() > 1e-6)
                    ++o;
                ASSERT_LT(o, ops.size()) << site->position.transpose();
                ++met;
                EXPECT_TRUE(site->aniso);
                // The copy at R x0 holds R beta0 R^T, written in the new axes: P^-1 (.) P^-T.
                const Eigen::Matrix3d expected = Pi * ops[o] * beta0 * ops[o].transpose() * Pi.transpose();
                EXPECT_LT((*site->Baniso - expected).norm(), 1e-12) << o << ":\n" << *site->Baniso;
            }
            EXPECT_EQ(met * p.operators.size(), std::size_t(std::lround(volume)) * c.operations->size());
            // The same scattering vectors: F at P^T H in the new cell is det(P) times F at H before.
            for (const auto& [H, F] : before) {
                const Eigen::Vector3d Hn = c.P.transpose() * Eigen::Vector3d(H[0], H[1], H[2]);
                EXPECT_LT(std::abs(amplitude(p, Hn) - volume * F), 1e-9 * (1 + std::abs(F))) << Hn.transpose();
            }
        };
        expectSame("converted");
        ASSERT_TRUE(s.apply().isEmpty());
        expectSame("converted and applied");
    }
}

// What a phase gives besides its sites' moments and tensors, carried through a conversion: twins (acting on
// reflection indices) and magnetic domains (on positions, with a translation and time reversal) with moments
// under a magnetic operator table with primes, moments given by basis vectors (components along the cell
// axes) under that table, and moments induced by local susceptibility tensors in a field along the vertical
// axis under it too (no magnetic cell is read before the change then: each split copy takes its operation's
// image of the tensor), in two domains that turn it with the crystal. An iron on the general position of
// P4/m (a cubic metric, so that a twin and a domain may turn about a) or of P2/m (beta 100) lowered through
// the label's menu to P-4 (sites split), to C4/m on 2a, 2b and to P12/m1 on a+c, b, -a+c, or transferred by
// the space-group tables into the setting (a-b, a+b, c) or (a+c, b, -a+c) with lattice and positions
// converted (new axes, x_before = P x_new): the nuclear and magnetic intensities before equal a direct sum
// over the orbit, the twins and the domains written here, and those at P^T H after are det(P)^2 times them,
// the polarisation matrix (vertical axis P^T v) the same, after the conversion, after Apply and after Save as
// and reopening. The polarisation matrix before also equals the Blume-Maleev sum of that structure wherever Q
// lies in the horizontal plane: through the nuclear-magnetic interference it is where a domain's translation
// shows (the intensities of a domain do not depend on it), so a conversion that rewrote it wrongly would
// turn the matrix. The magnetic tables' Transfer is taken into settings of the same cell, (b, -a, c) and (a+c,
// b, c), and with its own tab at the identity into (a+c, b, c) and (a-b, a+b, c), where the group goes with the
// crystal (the larger cell keeping its translations); Transfers into (a+c, b, c) and (a+c, b, -a+c), and that
// into (a-b, a+b, c) with the magnetic tab at the identity, are also taken back by the label menu's reset of
// the transformation (lattice and positions), which must give the phase before. A P1 phase (no orbit) is also
// made a 1 x 2 x 1 supercell.
TEST(ConversionIntoNewAxes, TwinsDomainsBasisVectorsAndInducedMomentsScatterAsBefore)
{
    const Eigen::Vector3d x0(0.1, 0.2, 0.3);
    const Eigen::Matrix3d I = Eigen::Vector3d::Ones().asDiagonal();
    const Eigen::Matrix3d fourC = rowMajor({0, -1, 0, 1, 0, 0, 0, 0, 1});
    const Eigen::Matrix3d fourA = rowMajor({1, 0, 0, 0, 0, -1, 0, 1, 0});
    const Eigen::Matrix3d twoY = rowMajor({-1, 0, 0, 0, 1, 0, 0, 0, -1});
    std::vector<TableRow> p4primed;
    for (int n = 0; n < 8; ++n) {
        Eigen::Matrix3d R = I;
        for (int i = 0; i < n % 4; ++i)
            R = fourC * R;
        if (n >= 4) R = -R;
        p4primed.push_back({R, n % 2 ? -1.0 : 1.0});
    }
    const std::vector<TableRow> p2primed{{I, 1}, {twoY, -1}, {-I, 1}, {-twoY, -1}};
    enum Part { TwinsAndDomains, BasisVectors, Susceptibility };
    struct Conversion
    {
        const char* name;
        const char* group;
        double cell[6];
        bool tetragonal;
        const char* kind;  // the label menu's submenu, or null for the tables' Transfer
        const char* entry; // the start of the entry's text, or the setting the tables transfer into
        Eigen::Matrix3d P;
        const char* magnetic = nullptr; // the tables transfer this magnetic group in that setting
        bool reset = false;             // then the label menu's "reset transformation", "convert both"
        const char* magneticSetting = nullptr; // the magnetic tab's own setting, where not `entry`
    };
    const Eigen::Matrix3d monoclinic = rowMajor({1, 0, -1, 0, 1, 0, 1, 0, 1});
    const Conversion conversions[] = {
        {"P4/m to P-4", "P4/m", {4, 4, 4, 90, 90, 90}, true, "convert to subgroup I", "P-4  ", I},
        {"P4/m to C4/m on 2a, 2b", "P4/m", {4, 4, 4, 90, 90, 90}, true, "convert to subgroup IIc", "C4/m",
         Eigen::Vector3d(2, 2, 1).asDiagonal()},
        {"P2/m (beta 100) to P12/m1 on a+c, b, -a+c", "P2/m", {4, 4.5, 5, 90, 100, 90}, false,
         "convert to subgroup IIc", "P12/m1  (a'=a+c", monoclinic},
        {"P1 to a 1 x 2 x 1 supercell", "P1", {4, 4, 4, 90, 90, 90}, true, "create supercell", "1 x 2 x 1",
         Eigen::Vector3d(1, 2, 1).asDiagonal()},
        {"P4/m transferred into (a-b, a+b, c)", "P4/m", {4, 4, 4, 90, 90, 90}, true, nullptr, "(a-b,a+b,c;0,0,0)",
         rowMajor({1, 1, 0, -1, 1, 0, 0, 0, 1})},
        {"P2/m (beta 100) transferred into (a+c, b, -a+c)", "P2/m", {4, 4.5, 5, 90, 100, 90}, false, nullptr,
         "(a+c,b,-a+c;0,0,0)", monoclinic},
        {"P2/m (beta 100) transferred into (a+c, b, c) and reset", "P2/m", {4, 4.5, 5, 90, 100, 90}, false,
         nullptr, "(a+c,b,c;0,0,0)", rowMajor({1, 0, 0, 0, 1, 0, 1, 0, 1}), nullptr, true},
        {"P2/m (beta 100) transferred into (a+c, b, -a+c) and reset", "P2/m", {4, 4.5, 5, 90, 100, 90}, false,
         nullptr, "(a+c,b,-a+c;0,0,0)", monoclinic, nullptr, true},
        {"P4'/m transferred into (b, -a, c)", "P4/m", {4, 4, 4, 90, 90, 90}, true, nullptr, "(b,-a,c;0,0,0)",
         fourC, "P4'/m"},
        {"P2'/m' (beta 100) transferred into (a+c, b, c)", "P2/m", {4, 4.5, 5, 90, 100, 90}, false, nullptr,
         "(a+c,b,c;0,0,0)", rowMajor({1, 0, 0, 0, 1, 0, 1, 0, 1}), "P2'/m'"},
        {"P2/m (beta 100) transferred into (2a, b, c)", "P2/m", {4, 4.5, 5, 90, 100, 90}, false, nullptr,
         "(2a,b,c;0,0,0)", Eigen::Vector3d(2, 1, 1).asDiagonal()},
        {"P4'/m transferred into (b, c, a)", "P4/m", {4, 4, 4, 90, 90, 90}, true, nullptr, "(b,c,a;0,0,0)",
         rowMajor({0, 0, 1, 1, 0, 0, 0, 1, 0}), "P4'/m"},
        {"P4'/m transferred into (a-b, a+b, c)", "P4/m", {4, 4, 4, 90, 90, 90}, true, nullptr,
         "(a-b,a+b,c;0,0,0)", rowMajor({1, 1, 0, -1, 1, 0, 0, 0, 1}), "P4'/m"},
        {"P2'/m' (beta 100) transferred into (2a, b, c)", "P2/m", {4, 4.5, 5, 90, 100, 90}, false, nullptr,
         "(2a,b,c;0,0,0)", Eigen::Vector3d(2, 1, 1).asDiagonal(), "P2'/m'"},
        {"P2'/m' (beta 100) transferred into (a+c, b, c) and reset", "P2/m", {4, 4.5, 5, 90, 100, 90}, false,
         nullptr, "(a+c,b,c;0,0,0)", rowMajor({1, 0, 0, 0, 1, 0, 1, 0, 1}), "P2'/m'", true},
        {"P4'/m transferred into (a-b, a+b, c) and reset", "P4/m", {4, 4, 4, 90, 90, 90}, true, nullptr,
         "(a-b,a+b,c;0,0,0)", rowMajor({1, 1, 0, -1, 1, 0, 0, 0, 1}), "P4'/m", true},
        // The crystal carried into new axes, the magnetic group in its standard setting there.
        {"P2'/m' (beta 100) transferred into (a+c, b, c), its own tab at the identity", "P2/m",
         {4, 4.5, 5, 90, 100, 90}, false, nullptr, "(a+c,b,c;0,0,0)", rowMajor({1, 0, 0, 0, 1, 0, 1, 0, 1}),
         "P2'/m'", false, "(a,b,c;0,0,0)"},
        {"P4'/m transferred into (a-b, a+b, c), its own tab at the identity", "P4/m", {4, 4, 4, 90, 90, 90}, true,
         nullptr, "(a-b,a+b,c;0,0,0)", rowMajor({1, 1, 0, -1, 1, 0, 0, 0, 1}), "P4'/m", false, "(a,b,c;0,0,0)"},
        {"P4'/m transferred into (a-b, a+b, c), its own tab at the identity, and reset", "P4/m",
         {4, 4, 4, 90, 90, 90}, true, nullptr, "(a-b,a+b,c;0,0,0)", rowMajor({1, 1, 0, -1, 1, 0, 0, 0, 1}), "P4'/m",
         true, "(a,b,c;0,0,0)"},
    };
    struct Scattering
    {
        double nuclear = 0, magnetic = 0;
        double P[3][3] = {};
        bool horizontal = true; // Q normal to the vertical axis in every twin
    };
    const auto scattering = [](const MagMode& p, const Eigen::Vector3d& H, const Eigen::Vector3d& v) {
        const std::vector<const MagMode*> phases{&p};
        hkl r(H[0], H[1], H[2], phases, 1, v, 0);
        r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
        r.beamPolarisation = 1;
        r.calcFn();
        r.calcFm();
        Scattering out;
        out.nuclear = r.nuclearIntensity;
        out.magnetic = r.magneticIntensity;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                r.Pin = Eigen::Vector3d::Unit(i);
                r.Pout = Eigen::Vector3d::Unit(j);
                out.P[i][j] = r.calcPolar();
            }
        return out;
    };
    for (const Part part : {TwinsAndDomains, BasisVectors, Susceptibility})
        for (const Conversion& c : conversions) {
            // A magnetic group's moments come from its operations, not from a susceptibility.
            if (c.magnetic && part == Susceptibility) continue;
            SCOPED_TRACE(std::string(part == TwinsAndDomains ? "twins and domains, "
                                     : part == BasisVectors  ? "basis vectors, "
                                                             : "local susceptibility, ") +
                         c.name);
            clearTestSettings();
            StructureWindow s;
            s.typeGroup(QString::fromUtf8(c.group));
            s.typeCell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
            s.typeSites({{QStringLiteral("MFE3"), x0, 0.4, 1}});
            ASSERT_TRUE(s.apply().isEmpty());
            // A susceptibility is even under time reversal: the table's primes leave the moments it induces.
            const std::vector<TableRow> identity{{I, 1}};
            const std::vector<TableRow>* rows = &identity;
            if (QLatin1String(c.group) != QLatin1String("P1")) rows = c.tetragonal ? &p4primed : &p2primed;
            const std::vector<TableRow>& table = *rows;
            ASSERT_NO_FATAL_FAILURE(typeOperatorTable(s, table));
            ASSERT_TRUE(s.apply().isEmpty());
            MagMode& p = s.phase();
            AtomInfo& site = *p.sites[0];
            // Twins on indices, domains on positions (population, R, t, time reversal).
            struct Variant
            {
                double population;
                Eigen::Matrix3d R;
                Eigen::Vector3d t;
                bool timeReversal;
            };
            std::vector<Variant> twins{{1, I, Eigen::Vector3d::Zero(), false}}, domains = twins;
            const Eigen::Matrix3d chi = rowMajor({1.0, 0.2, 0.1, 0.2, 0.6, -0.15, 0.1, -0.15, 0.8});
            const double field = 2;
            Eigen::Vector3d m0 = Eigen::Vector3d::Zero(); // components along the unit cell axes
            if (part == TwinsAndDomains) {
                const Eigen::Matrix3d R = c.tetragonal ? fourA : twoY;
                twins = {{0.6, I, Eigen::Vector3d::Zero(), false},
                         {0.4, c.tetragonal ? R : Eigen::Matrix3d(-twoY), Eigen::Vector3d::Zero(), false}};
                domains = {{0.7, I, Eigen::Vector3d::Zero(), false}, {0.3, R, Eigen::Vector3d(0.5, 0, 0.25), true}};
                p.twins.clear();
                for (const Variant& t : twins) {
                    p.twins.emplace_back(t.R, t.t);
                    p.twins.back().population = t.population;
                }
                p.magneticDomains.clear();
                for (const Variant& d : domains) {
                    p.magneticDomains.emplace_back(d.R, d.t);
                    p.magneticDomains.back().population = d.population;
                    p.magneticDomains.back().timeInversion = d.timeReversal;
                }
                m0 = Eigen::Vector3d(1, 0.5, 2);
                site.momentReal = m0;
            } else if (part == BasisVectors) {
                p.useBasisVectors = true;
                Eigen::MatrixXd B(2, 6);
                B << 1, 0, 0.5, 0, 0, 0, 0, 1, -0.4, 0, 0, 0;
                p.basisVectors.assign(1, B);
                site.momentReal = Eigen::Vector3d(1.5, -0.8, 0);
                m0 = 1.5 * B.row(0).head<3>().transpose() - 0.8 * B.row(1).head<3>().transpose();
            } else {
                p.localSusceptibility = true;
                p.appliedField = Eigen::Vector3d(0, 0, field);
                site.localChi = chi;
                // A domain turns the susceptibility with the crystal; time reversal leaves what it induces.
                domains = {{0.7, I, Eigen::Vector3d::Zero(), false},
                           {0.3, c.tetragonal ? fourA : twoY, Eigen::Vector3d(0.5, 0, 0.25), true}};
                p.magneticDomains.clear();
                for (const Variant& d : domains) {
                    p.magneticDomains.emplace_back(d.R, d.t);
                    p.magneticDomains.back().population = d.population;
                    p.magneticDomains.back().timeInversion = d.timeReversal;
                }
            }
            s.window().fillForm(p);
            ASSERT_TRUE(s.apply().isEmpty());

            // The direct sum over the orbit of the table's operations (no translations in these groups) in
            // Cartesian axes: each atom's moment det(R) R m0 (reversed where primed), or its tensor R chi R^T
            // in the field along the vertical axis as each twin's own axes see it; each domain the image of
            // the whole, each twin read at R_t H; intensities added with the populations.
            Eigen::Matrix3d A;
            for (int i = 0; i < 3; ++i)
                A.col(i) = p.realBasisVectors[std::size_t(i)];
            const Eigen::Matrix3d Ai = A.inverse();
            Eigen::Matrix3d E; // the local frame: x along a*, z along c
            E.col(0) = Ai.row(0).transpose().normalized();
            E.col(2) = A.col(2).normalized();
            E.col(1) = E.col(2).cross(E.col(0));
            const Eigen::Vector3d mu0 = Ai * (A.colwise().normalized() * m0); // lattice coefficients
            const AtomInfo atom = *s.phase().sites[0];
            const auto directSum = [&](const Eigen::Vector3d& H, const Eigen::Vector3d& vertical) {
                using cd = std::complex<double>;
                Scattering out;
                double intensity[3] = {0, 0, 0};
                for (const Variant& t : twins) {
                    const Eigen::Vector3d Ht = t.R * H;
                    const Eigen::Vector3d q = Ai.transpose() * Ht;
                    const double sl = q.norm() / 2, T = std::exp(-atom.B * sl * sl);
                    const Eigen::Vector3d qhat = q.normalized();
                    const Eigen::Vector3d up =
                        (t.R.determinant() < 0 ? -1.0 : 1.0) * (Ai.transpose() * (t.R * vertical)).normalized();
                    const cd b(atom.scatteringLengthRe, atom.scatteringLengthIm);
                    cd N = 0;
                    for (const TableRow& o : table)
                        N += b * atom.occupancy * T * std::exp(cd(0, -2 * 3.141592653589793 * Ht.dot(o.R * x0)));
                    out.nuclear += t.population * std::norm(N);
                    // The polarisation frame of the laboratory seen from the twin's axes: x along Q, the twin's
                    // turn of the vertical axis v (R(v x Q) = det(R) Rv x RQ) giving y = Rv x x and, as P and M
                    // are axial, z = det(R) Rv. A reflection off the horizontal plane (the monoclinic cells'
                    // (h k 0) against c*) cannot be measured.
                    if (std::abs(up.dot(qhat)) > 1e-9) out.horizontal = false;
                    const Eigen::Vector3d zf = up, yf = (t.R.determinant() < 0 ? -1.0 : 1.0) * up.cross(qhat);
                    for (const Variant& d : domains) {
                        Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
                        for (const TableRow& o : table) {
                            const Eigen::Matrix3d Rc =
                                A * d.R * o.R * Ai; // the domain's turn after the table's
                            const Eigen::Matrix3d chiCartesian = Rc * E * chi * E.transpose() * Rc.transpose();
                            const double sign = o.timeReversal * o.R.determinant();
                            Eigen::Vector3d M = part == Susceptibility ? Eigen::Vector3d(chiCartesian * up * field)
                                                                       : Eigen::Vector3d(sign * A * o.R * mu0);
                            const Eigen::Matrix3d Dc = A * d.R * Ai;
                            if (part != Susceptibility)
                                M = (d.timeReversal ? -1.0 : 1.0) * d.R.determinant() * Dc * M;
                            const Eigen::Vector3d x = d.R * (o.R * x0) + d.t;
                            F += (hkltest::p0 * hkltest::j0(atom, sl) * T *
                                  std::exp(cd(0, -2 * 3.141592653589793 * Ht.dot(x)))) *
                                 M.cast<cd>();
                        }
                        const Eigen::Vector3cd perpendicular = F - qhat.cast<cd>() * qhat.cast<cd>().dot(F);
                        const double w = t.population * d.population;
                        out.magnetic += w * perpendicular.squaredNorm();
                        // Nuclear-magnetic interference: the domain's translation moves its moments against
                        // the nuclear structure.
                        const Eigen::Vector3cd M(0, yf.cast<cd>().dot(perpendicular), zf.cast<cd>().dot(perpendicular));
                        for (int i = 0; i < 3; ++i) {
                            const hkltest::BM bm = hkltest::blumeMaleev(N, M, Eigen::Vector3d::Unit(i));
                            intensity[i] += w * bm.I;
                            for (int j = 0; j < 3; ++j)
                                out.P[i][j] += w * bm.PI[j];
                        }
                    }
                }
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        out.P[i][j] = intensity[i] > 0 ? out.P[i][j] / intensity[i] : 0.0;
                return out;
            };

            // The zone normal to the vertical axis c* (oblique to the monoclinic axes' local frames).
            const Eigen::Vector3d v(0, 0, 1);
            std::map<std::array<int, 3>, Scattering> before;
            int magnetic = 0;
            for (int i = -3; i <= 3; ++i)
                for (int j = -3; j <= 3; ++j) {
                    if (!i && !j) continue;
                    const Eigen::Vector3d H(i, j, 0);
                    const Scattering S = scattering(s.phase(), H, v);
                    const Scattering sum = directSum(H, v);
                    EXPECT_NEAR(S.nuclear, sum.nuclear, 1e-9 * (1 + sum.nuclear)) << "before, " << H.transpose();
                    EXPECT_NEAR(S.magnetic, sum.magnetic, 1e-9 * (1 + sum.magnetic)) << "before, " << H.transpose();
                    if (S.nuclear + S.magnetic > 1e-6 && sum.horizontal) {
                        for (int a = 0; a < 3; ++a)
                            for (int b = 0; b < 3; ++b) {
                                EXPECT_NEAR(S.P[a][b], sum.P[a][b], 1e-9)
                                    << "before, " << H.transpose() << " P" << "xyz"[a] << "xyz"[b];
                            }
                    }
                    before[{int(H[0]), int(H[1]), int(H[2])}] = S;
                    if (S.magnetic > 1e-3) ++magnetic;
                }
            ASSERT_GT(magnetic, 20);

            if (c.kind) {
                QPointer<QMenu> menu;
                QAction* chosen = nullptr;
                ASSERT_NO_FATAL_FAILURE(findLabelMenuEntry(s, c.kind, c.entry, false, &menu, &chosen));
                // The supercell asks for its multiples.
                const WhenShown<QInputDialog> answer([&](QInputDialog& dialog) {
                    dialog.setTextValue(QString::fromUtf8(c.entry));
                    dialog.accept();
                });
                const QStringList said = texts(boxesShownBy([&] { chosen->trigger(); }));
                const bool noted = said.size() == 1 && said[0].contains(QLatin1String("supercell created"));
                ASSERT_TRUE(said.isEmpty() || noted) << said.join(QLatin1String(" | ")).toStdString();
                delete menu;
            } else {
                s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
                SpaceGroupInfo_window* w = s.window().spaceGroupInfoWindow;
                ASSERT_NE(w, nullptr);
                Ui::SpaceGroupInfo_window& f = *w->ui;
                f.tabWidget->setCurrentIndex(0);
                ASSERT_NO_FATAL_FAILURE(retype(f.sgLabel, QString::fromUtf8(c.group)));
                ASSERT_NO_FATAL_FAILURE(retype(f.TstringSG, QString::fromUtf8(c.entry)));
                if (c.magnetic) {
                    f.tabWidget->setCurrentIndex(1);
                    ASSERT_NO_FATAL_FAILURE(retype(f.msgLabel, QString::fromUtf8(c.magnetic)));
                    ASSERT_NO_FATAL_FAILURE(
                        retype(f.TstringMSG, QString::fromUtf8(c.magneticSetting ? c.magneticSetting : c.entry)));
                }
                f.tabWidget->setCurrentIndex(3);
                for (QCheckBox* box : {f.convertLattice, f.convertPositions, f.splitSites})
                    if (box->isChecked() != (box != f.splitSites)) QTest::mouseClick(box, Qt::LeftButton);
                const AtomInfo siteBefore = *s.phase().sites[0];
                QPushButton* transfer = c.magnetic ? f.transferMSG : f.transferSG;
                ASSERT_TRUE(transfer->isEnabled());
                QTest::mouseClick(transfer, Qt::LeftButton);
                ASSERT_EQ(s.phase().useMSG, c.magnetic != nullptr);
                w->close();
                QApplication::processEvents();
                ASSERT_LT((s.phase().sgTransformation.rotation - c.P).norm(), 1e-12);
                if (c.reset) {
                    QPointer<QMenu> menu;
                    QAction* both = nullptr;
                    ASSERT_NO_FATAL_FAILURE(
                        findLabelMenuEntry(s, "reset transformation", "convert both", true, &menu, &both));
                    ASSERT_TRUE(texts(boxesShownBy([&] { both->trigger(); })).isEmpty());
                    delete menu;
                    ASSERT_LT((s.phase().sgTransformation.rotation - I).norm(), 1e-12);
                    // A magnetic group's moments come back as they were given before the Transfer.
                    if (c.magnetic && part == TwinsAndDomains) {
                        ASSERT_TRUE(s.phase().useMSG);
                        EXPECT_FALSE(s.phase().useBasisVectors);
                        EXPECT_LT((s.phase().sites[0]->momentReal - siteBefore.momentReal).norm(), 1e-9)
                            << s.phase().sites[0]->momentReal.transpose();
                        EXPECT_LT((s.phase().sites[0]->momentImag - siteBefore.momentImag).norm(), 1e-9);
                    }
                }
            }

            const Eigen::Matrix3d P = c.reset ? I : c.P;
            const double volume = P.determinant();
            const auto expectSame = [&](const char* step) {
                SCOPED_TRACE(step);
                for (const auto& [H, S] : before) {
                    const Eigen::Vector3d Hn = P.transpose() * Eigen::Vector3d(H[0], H[1], H[2]);
                    const Scattering now = scattering(s.phase(), Hn, P.transpose() * v);
                    const double scale = volume * volume;
                    EXPECT_NEAR(now.nuclear, scale * S.nuclear, 1e-9 * scale * (1 + S.nuclear)) << Hn.transpose();
                    EXPECT_NEAR(now.magnetic, scale * S.magnetic, 1e-9 * scale * (1 + S.magnetic))
                        << Hn.transpose();
                    if (S.nuclear + S.magnetic < 1e-6) continue;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            EXPECT_NEAR(now.P[i][j], S.P[i][j], 1e-9)
                                << Hn.transpose() << " P" << "xyz"[i] << "xyz"[j];
                }
            };
            ASSERT_NO_FATAL_FAILURE(expectKeptThroughApplyAndSave(s, expectSame, "converted"));
        }
}

} // namespace

namespace {

// An iron on the general position of P4/m (a cubic metric) with k = (0, 0, 1/4), a complex moment and the
// table of P4/m itself, in three magnetic domains: the crystal (0.5), its image under a 2-fold about a with a
// translation and time reversal (0.3, which turns k into -k: the first arm conjugated) and its image under a
// 4-fold about a (0.2, the second arm (0, -1/4, 0) of the star). Lowered to P-4 (sites split), to C4/m on
// 2a, 2b through the label's menu, and transferred by the space-group tables into (a-b, a+b, c): the
// magnetic intensities at the satellites of both arms equal, up to one factor, the sum over the domains'
// real moments Re(S exp(2 pi i k.L)) on 4 x 4 x 4 lattice translations, each domain the image x -> D x + t of
// the whole with its moments turned as axial vectors; after the conversion, after Apply and after Save as
// and reopening, those at P^T H are det(P)^2 times them.
TEST(ConversionIntoNewAxes, DomainsOfAStarAtKNotZeroScatterAsTheSumOfTheRealMomentsBefore)
{
    using cd = std::complex<double>;
    constexpr double pi = 3.141592653589793;
    const Eigen::Vector3d x0(0.1, 0.2, 0.3), k(0, 0, 0.25);
    const Eigen::Vector3cd S(cd(1, 0.3), cd(0.5, -0.7), cd(2, 0.2));
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d fourC = rowMajor({0, -1, 0, 1, 0, 0, 0, 0, 1});
    const Eigen::Matrix3d fourA = rowMajor({1, 0, 0, 0, 0, -1, 0, 1, 0});
    const Eigen::Matrix3d twoA = rowMajor({1, 0, 0, 0, -1, 0, 0, 0, -1});
    std::vector<TableRow> p4m;
    for (int n = 0; n < 8; ++n) {
        Eigen::Matrix3d R = I;
        for (int i = 0; i < n % 4; ++i)
            R = fourC * R;
        p4m.push_back({n >= 4 ? Eigen::Matrix3d(-R) : R, 1.0});
    }
    struct Variant
    {
        double population;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        bool timeReversal;
        int arm;
    };
    const std::vector<Variant> domains{{0.5, I, Eigen::Vector3d::Zero(), false, 0},
                                       {0.3, twoA, Eigen::Vector3d(0.5, 0, 0.25), true, 0},
                                       {0.2, fourA, Eigen::Vector3d::Zero(), false, 1}};
    const std::vector<Eigen::Vector3d> star{k, fourA * k}; // (0, -1/4, 0)
    struct Conversion
    {
        const char* name;
        const char* kind; // the label menu's submenu, or null for the tables' Transfer
        const char* entry;
        Eigen::Matrix3d P;
    };
    const Conversion conversions[] = {
        {"to P-4", "convert to subgroup I", "P-4  ", I},
        {"to C4/m on 2a, 2b", "convert to subgroup IIc", "C4/m", Eigen::Vector3d(2, 2, 1).asDiagonal()},
        {"transferred into (a-b, a+b, c)", nullptr, "(a-b,a+b,c;0,0,0)",
         rowMajor({1, 1, 0, -1, 1, 0, 0, 0, 1})},
    };
    const auto intensity = [](const MagMode& p, const Eigen::Vector3i& G, int type, int arm) {
        const std::vector<const MagMode*> phases{&p};
        hkl r(G.x(), G.y(), G.z(), phases, type, Eigen::Vector3d(0, 0, 1), arm);
        r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
        r.calcFm();
        return r.magneticIntensity;
    };
    for (const Conversion& c : conversions) {
        SCOPED_TRACE(c.name);
        clearTestSettings();
        StructureWindow s;
        s.typeGroup(QStringLiteral("P4/m"));
        s.typeCell(4, 4, 4, 90, 90, 90);
        s.typeSites({{QStringLiteral("MFE3"), x0, 0, 1}});
        s.typeK(k[0], k[1], k[2]);
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_NO_FATAL_FAILURE(typeOperatorTable(s, p4m));
        ASSERT_TRUE(s.apply().isEmpty());
        MagMode& p = s.phase();
        p.propagationVectorStar = star;
        p.magneticDomains.clear();
        for (const Variant& d : domains) {
            p.magneticDomains.emplace_back(d.R, d.t);
            p.magneticDomains.back().population = d.population;
            p.magneticDomains.back().timeInversion = d.timeReversal;
            p.magneticDomains.back().kDomain = d.arm;
        }
        p.sites[0]->momentReal = S.real();
        p.sites[0]->momentImag = S.imag();
        s.window().fillForm(p);
        ASSERT_TRUE(s.apply().isEmpty());

        // The direct sum in Cartesian axes: the orbit R (x0 + L) carries det(R) R Re(mu exp(2 pi i k.L)) in
        // lattice coefficients; a domain x -> D x + t reverses it by time reversal, det(D) D.
        Eigen::Matrix3d A;
        for (int i = 0; i < 3; ++i)
            A.col(i) = p.realBasisVectors[std::size_t(i)];
        const Eigen::Matrix3d Ai = A.inverse();
        const Eigen::Vector3cd mu = Ai.cast<cd>() * (A.colwise().normalized().cast<cd>() * S);
        const AtomInfo atom = *p.sites[0];
        const auto directSum = [&](const Eigen::Vector3d& H) {
            const Eigen::Vector3d q = Ai.transpose() * H;
            const Eigen::Vector3d qhat = q.normalized();
            const double j0s = hkltest::j0(atom, q.norm() / 2);
            double total = 0;
            for (const Variant& d : domains) {
                Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b)
                        for (int l = 0; l < 4; ++l) {
                            const Eigen::Vector3d L(a, b, l);
                            const Eigen::Vector3d m = (mu * std::exp(cd(0, 2 * pi * k.dot(L)))).real();
                            for (const TableRow& o : p4m) {
                                const Eigen::Vector3d x = d.R * (o.R * (x0 + L)) + d.t;
                                const Eigen::Vector3d M = (d.timeReversal ? -1.0 : 1.0) * d.R.determinant() *
                                                          A * d.R * (o.R.determinant() * o.R * m);
                                F += j0s * M.cast<cd>() * std::exp(cd(0, -2 * pi * H.dot(x)));
                            }
                        }
                const Eigen::Vector3cd perpendicular = F - qhat.cast<cd>() * qhat.cast<cd>().dot(F);
                total += d.population * perpendicular.squaredNorm();
            }
            return total;
        };

        struct Satellite
        {
            Eigen::Vector3i G;
            int type, arm;
            double I;
        };
        std::vector<Satellite> before;
        double factor = 0;
        int strong = 0;
        for (int arm = 0; arm < 2; ++arm)
            for (int type : {0, 2})
                for (int h = -2; h <= 2; ++h)
                    for (int kk = -2; kk <= 2; ++kk)
                        for (int l = -1; l <= 1; ++l) {
                            const Eigen::Vector3i G(h, kk, l);
                            const Eigen::Vector3d H =
                                G.cast<double>() + (type == 2 ? 1.0 : -1.0) * star[std::size_t(arm)];
                            const double now = intensity(p, G, type, arm), sum = directSum(H);
                            if (factor == 0 && sum > 1e-3) factor = now / sum;
                            EXPECT_NEAR(now, factor * sum, 1e-9 * (1 + now))
                                << "before, (" << G.transpose() << ")" << (type == 2 ? "+" : "-") << "k"
                                << arm + 1;
                            before.push_back({G, type, arm, now});
                            if (sum > 1e-3) ++strong;
                        }
        ASSERT_GT(factor, 0);
        ASSERT_GT(strong, 40);

        if (c.kind) {
            QPointer<QMenu> menu;
            QAction* chosen = nullptr;
            ASSERT_NO_FATAL_FAILURE(findLabelMenuEntry(s, c.kind, c.entry, false, &menu, &chosen));
            const QStringList said = texts(boxesShownBy([&] { chosen->trigger(); }));
            ASSERT_TRUE(said.isEmpty()) << said.join(QLatin1String(" | ")).toStdString();
            delete menu;
        } else {
            s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
            SpaceGroupInfo_window* w = s.window().spaceGroupInfoWindow;
            ASSERT_NE(w, nullptr);
            Ui::SpaceGroupInfo_window& f = *w->ui;
            f.tabWidget->setCurrentIndex(0);
            for (QLineEdit* edit : {f.sgLabel, f.TstringSG}) {
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromUtf8(edit == f.sgLabel ? "P4/m" : c.entry));
                ASSERT_EQ(edit->styleSheet(), QStringLiteral("color: green;"));
            }
            f.tabWidget->setCurrentIndex(3);
            for (QCheckBox* box : {f.convertLattice, f.convertPositions, f.splitSites})
                if (box->isChecked() != (box != f.splitSites)) QTest::mouseClick(box, Qt::LeftButton);
            ASSERT_TRUE(f.transferSG->isEnabled());
            QTest::mouseClick(f.transferSG, Qt::LeftButton);
            w->close();
            QApplication::processEvents();
            ASSERT_LT((s.phase().sgTransformation.rotation - c.P).norm(), 1e-12);
        }

        const double scale = c.P.determinant() * c.P.determinant();
        const auto expectSame = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& now = s.phase();
            ASSERT_EQ(now.propagationVectorStar.size(), 2u);
            for (int arm = 0; arm < 2; ++arm)
                EXPECT_LT(
                    (now.propagationVectorStar[std::size_t(arm)] - c.P.transpose() * star[std::size_t(arm)])
                        .norm(),
                    1e-12);
            for (const Satellite& b : before) {
                const Eigen::Vector3d Gn = c.P.transpose() * b.G.cast<double>();
                const Eigen::Vector3i G(int(std::lround(Gn.x())), int(std::lround(Gn.y())),
                                        int(std::lround(Gn.z())));
                EXPECT_NEAR(intensity(now, G, b.type, b.arm), scale * b.I, 1e-9 * scale * (1 + b.I))
                    << "(" << G.transpose() << ")" << (b.type == 2 ? "+" : "-") << "k" << b.arm + 1;
            }
        };
        ASSERT_NO_FATAL_FAILURE(expectKeptThroughApplyAndSave(s, expectSame, "converted"));
    }
}

} // namespace

namespace {

// An iron on the general position of P-1 described by the superspace group P-1.1(a,b,g)0 of the small test
// table (its inversion -x+1/2, -y+1/2, -z+1/2, -x4, no time reversal, no internal shift) with k = (0.1, 0.2,
// 0.3) and a complex moment S at x0 (with the site's own phase phi: the amplitude S e^(2 pi i phi)),
// transferred by the tables window into the larger cell (a-b, a+b, c) with lattice and positions converted:
// the moments of the orbit follow the superspace rule,
// m_j(x4) = Re(A_j exp(2 pi i x4)) with x4 = k.r_j, A' = det(R) R A* for the inversion, so F_M at H + k is
// the sum over the two atoms of A_j exp(-2 pi i H.r_j) (A_0 = S exp(2 pi i (phi - k.x0))) times the form factor,
// in Cartesian axes. After the Transfer the same scattering vector is P^T H + k' with k' = P^T k, and the
// cell, twice as large, holds each atom twice: F_M is det(P) times the sum, after the Transfer, after Apply
// and after Save as and reopening; the label menu's reset of the transformation (lattice and positions)
// gives the sum at H + k again. The setting (a-b, a+b, c, -t) flips the internal coordinate: k' = -P^T k,
// and the same structure scatters at Hn + k' = -P^T (H + k) the conjugate of the sum; (a, b, c, -t) the
// same with P = I.
TEST(ConversionIntoNewAxes, ASuperSpaceTransferIntoALargerCellKeepsTheSatellites)
{
    using cd = std::complex<double>;
    constexpr double pi = 3.141592653589793;
    const Eigen::Vector3d x0(0.1, 0.2, 0.3), k(0.1, 0.2, 0.3), centre(0.25, 0.25, 0.25);
    const Eigen::Vector3cd S(cd(1, 0.3), cd(0.5, -0.4), cd(2, 0.6));
    const Eigen::Matrix3d larger = rowMajor({1, 1, 0, -1, 1, 0, 0, 0, 1}); // (a-b, a+b, c)
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();

    // The larger cell with t and with -t, and the same axes with -t (k relabelled, no axes moved); each also
    // with an offset c of the fourth coordinate, x4 = eps x4' + c: the phase's section x4' = k'.x is the
    // section x4 = k.x + c of the modulation before, whose satellites scatter e^(2 pi i c) of those at x4 = k.x.
    struct Setting
    {
        int eps;
        bool sameAxes;
        const char* offset; // c, as the basis text writes it
        double c;
        bool ownTabAtIdentity = false; // the superspace tab left at the identity: it takes the crystal's
        // The site's own phase (turns): the amplitude is S e^(2 pi i phase), and eps = -1 conjugates all of it.
        double sitePhase = 0;
        // After the Transfer the phase gives its moments as coefficients of the group's basis vectors (as an
        // mCIF or a sample file gives them), whose order (Re x, Im x, Re y, ...) is no split into real and
        // imaginary halves: the reset reads the moments as components.
        bool basisVectors = false;
    };
    for (const Setting& setting : {Setting{1, false, "0", 0}, Setting{-1, false, "0", 0}, Setting{-1, true, "0", 0},
                                   Setting{1, false, "0.15", 0.15}, Setting{-1, false, "0.15", 0.15},
                                   Setting{-1, true, "-0.3", -0.3}, Setting{1, false, "0", 0, true},
                                   Setting{1, false, "0", 0, false, 0.15}, Setting{-1, false, "0", 0, false, 0.15},
                                   Setting{-1, true, "-0.3", -0.3, false, 0.2},
                                   Setting{1, false, "0", 0, false, 0, true},
                                   Setting{-1, false, "0", 0, false, 0.15, true},
                                   Setting{-1, true, "-0.3", -0.3, false, 0.2, true}}) {
    const int eps = setting.eps;
    const bool sameAxes = setting.sameAxes;
    const QString settingText = setting.ownTabAtIdentity
                                    ? QStringLiteral("(a,b,c,t;0,0,0,0)")
                                    : QStringLiteral("(%1,%2;0,0,0,%3)")
                                          .arg(sameAxes ? "a,b,c" : "a-b,a+b,c", eps > 0 ? "t" : "-t", setting.offset);
    SCOPED_TRACE(settingText.toStdString() +
                 (setting.ownTabAtIdentity ? " with the crystallographic tab's (a-b,a+b,c;0,0,0)" : "") +
                 " site phase " + std::to_string(setting.sitePhase) +
                 (setting.basisVectors ? " as basis-vector coefficients" : ""));
    const cd section = std::exp(cd(0, 2 * pi * setting.c));
    const Eigen::Matrix3d P = sameAxes ? I : larger;
    clearTestSettings();
    StructureWindow s;
    s.window().superSpaceTable.emplace(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    s.window().superSpaceTable->magneticSpaceGroups = &s.window().magneticSpaceGroups;
    s.typeGroup(QStringLiteral("P-1"));
    s.typeCell(4, 4.5, 5, 90, 100, 90);
    s.typeSites({{QStringLiteral("MFE3"), x0, 0, 1}});
    s.typeK(k[0], k[1], k[2]);
    ASSERT_TRUE(s.apply().isEmpty());

    // The tables' superspace Transfer: first in the standard setting, then into the larger cell.
    const auto transfer = [&](bool intoLargerCell) {
        s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
        SpaceGroupInfo_window* w = s.window().spaceGroupInfoWindow;
        ASSERT_NE(w, nullptr);
        Ui::SpaceGroupInfo_window& f = *w->ui;
        f.tabWidget->setCurrentIndex(2);
        ASSERT_NO_FATAL_FAILURE(retype(f.mssgLabel, QStringLiteral("P-1.1(a,b,g)0")));
        if (intoLargerCell) {
            f.tabWidget->setCurrentIndex(0);
            ASSERT_NO_FATAL_FAILURE(retype(f.TstringSG, sameAxes ? QStringLiteral("(a,b,c;0,0,0)")
                                                                 : QStringLiteral("(a-b,a+b,c;0,0,0)")));
            f.tabWidget->setCurrentIndex(2);
            ASSERT_NO_FATAL_FAILURE(retype(f.TstringMSSG, settingText));
        }
        f.tabWidget->setCurrentIndex(3);
        for (QCheckBox* box : {f.convertLattice, f.convertPositions, f.splitSites})
            if (box->isChecked() != (intoLargerCell && box != f.splitSites)) QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(f.transferMSSG->isEnabled());
        QTest::mouseClick(f.transferMSSG, Qt::LeftButton);
        w->close();
        QApplication::processEvents();
        ASSERT_TRUE(s.phase().useMSSG);
        ASSERT_FALSE(s.phase().useBasisVectors);
    };
    ASSERT_NO_FATAL_FAILURE(transfer(false));
    for (int c = 0; c < 3; ++c) {
        s.window().spinRows.setValue(0, c, S[c].real());
        s.window().spinRows.setValue(0, c + 3, S[c].imag());
    }
    s.window().spinRows.setValue(0, 6, setting.sitePhase);
    ASSERT_TRUE(s.apply().isEmpty());
    ASSERT_EQ(s.phase().magneticSites.size(), 1u);
    ASSERT_EQ(s.phase().sites[0]->phase, setting.sitePhase);

    const auto cellOf = [](const MagMode& p) {
        Eigen::Matrix3d A;
        for (int i = 0; i < 3; ++i)
            A.col(i) = p.realBasisVectors[std::size_t(i)];
        return A;
    };
    const Eigen::Matrix3d A0 = cellOf(s.phase());
    const AtomInfo atom = *s.phase().sites[0];
    // The orbit of the superspace group in the original cell: x0 with A_0, its inversion through the
    // centre with A_0*, the moments' components along the unit cell axes.
    const Eigen::Vector3cd a0 = S * std::exp(cd(0, 2 * pi * (setting.sitePhase - k.dot(x0))));
    const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3cd>> orbit{{x0, a0},
                                                                           {2 * centre - x0, a0.conjugate()}};
    const auto directSum = [&](const Eigen::Vector3d& H) {
        const Eigen::Vector3d Q = H + k;
        const double sl = (A0.inverse().transpose() * Q).norm() / 2;
        Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
        for (const auto& [r, a] : orbit)
            F += std::exp(cd(0, -2 * pi * H.dot(r))) * a;
        // Cartesian: components along the unit axes of the original cell.
        return Eigen::Vector3cd(hkltest::p0 * hkltest::j0(atom, sl) * A0.colwise().normalized().cast<cd>() * F);
    };
    // F_M in the Cartesian frame of the original cell: the new cell's axes are a0 P whatever frame the
    // phase builds them in, so its lattice coefficients c give A0 P c.
    const auto cartesianFM = [&](const MagMode& p, const Eigen::Vector3d& H, const Eigen::Matrix3d& axes) {
        const std::vector<const MagMode*> phases{&p};
        hkl r(H[0], H[1], H[2], phases, 2, Eigen::Vector3d(0, 0, 1), 0);
        r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
        r.calcFm();
        const Eigen::Matrix3d A = cellOf(p);
        const Eigen::Vector3cd lattice = (A.inverse() * A.colwise().normalized()).cast<cd>() * r.FM;
        return Eigen::Vector3cd((A0 * axes).cast<cd>() * lattice);
    };
    // The program's normalisation of a satellite (both halves of Re or one) is found on the first strong one.
    cd factor = 0;
    std::vector<Eigen::Vector3d> reflections;
    for (int h = -2; h <= 2; ++h)
        for (int kk = -2; kk <= 2; ++kk)
            for (int l = -2; l <= 2; ++l)
                reflections.emplace_back(h, kk, l);
    int strong = 0;
    for (const Eigen::Vector3d& H : reflections) {
        const Eigen::Vector3cd sum = directSum(H), F = cartesianFM(s.phase(), H, I);
        if (factor == 0.0 && sum.norm() > 0.1) factor = F.dot(sum) / sum.squaredNorm();
        if (sum.norm() > 0.1) ++strong;
    }
    ASSERT_GT(strong, 50);
    ASSERT_TRUE(std::abs(factor - 1.0) < 1e-9 || std::abs(factor - 0.5) < 1e-9) << factor;
    for (const Eigen::Vector3d& H : reflections)
        EXPECT_LT((cartesianFM(s.phase(), H, I) - factor * directSum(H)).norm(), 1e-9) << "before, " << H.transpose();

    ASSERT_NO_FATAL_FAILURE(transfer(true));
    const auto expectSame = [&](const char* step) {
        SCOPED_TRACE(step);
        const MagMode& p = s.phase();
        const Eigen::Matrix3d A = cellOf(p);
        EXPECT_LT((A.transpose() * A - P.transpose() * A0.transpose() * A0 * P).norm(), 1e-9);
        EXPECT_LT((p.propagationVector - eps * P.transpose() * k).norm(), 1e-12) << p.propagationVector.transpose();
        for (const Eigen::Vector3d& H : reflections) {
            // eps = -1: k' = -P^T k, and H + k is the scattering vector -(Hn + k') with Hn = -P^T H, where a
            // real structure scatters the conjugate.
            const Eigen::Vector3d Hn = eps * P.transpose() * H;
            const Eigen::Vector3cd F = cartesianFM(p, Hn, P);
            const Eigen::Vector3cd atSection = section * directSum(H);
            const Eigen::Vector3cd sum = eps > 0 ? atSection : Eigen::Vector3cd(atSection.conjugate());
            EXPECT_LT((F - P.determinant() * factor * sum).norm(), 1e-9) << Hn.transpose() << ": " << F.transpose();
        }
    };
    ASSERT_NO_FATAL_FAILURE(expectKeptThroughApplyAndSave(s, expectSame, "transferred"));
    QTableWidget* spinTable = s.window().findChild<QTableWidget*>(QStringLiteral("spinTable"));
    ASSERT_NE(spinTable, nullptr);
    if (setting.basisVectors) {
        MagMode& p = s.phase();
        ASSERT_EQ(p.msgBasisVectors.size(), 1u);
        ASSERT_EQ(p.msgBasisVectors[0].rows(), 6);
        AtomInfo& site = *p.sites[std::size_t(p.magneticSites[0])];
        const Eigen::Matrix<double, 6, 1> c =
            momentcoefficients::coefficientsFor(p.msgBasisVectors[0], momentcoefficients::momentOf(site),
                                                p.realBasisVectors);
        p.useBasisVectors = true;
        momentcoefficients::setParameters(site, c);
        s.window().fillForm(p);
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_TRUE(s.phase().useBasisVectors);
        ASSERT_EQ(spinTable->horizontalHeaderItem(1)->text(), QStringLiteral("C1"));
        expectSame("as basis vectors");
    }

    // The label menu's reset of the transformation, lattice and positions: the phase before, k and all.
    QPointer<QMenu> menu;
    QAction* both = nullptr;
    ASSERT_NO_FATAL_FAILURE(findLabelMenuEntry(s, "reset transformation", "convert both", true, &menu, &both));
    ASSERT_TRUE(texts(boxesShownBy([&] { both->trigger(); })).isEmpty());
    delete menu;
    const auto expectBefore = [&](const char* step) {
        SCOPED_TRACE(step);
        const MagMode& p = s.phase();
        ASSERT_TRUE(p.useMSSG);
        const Eigen::Matrix3d A = cellOf(p);
        EXPECT_LT((A.transpose() * A - A0.transpose() * A0).norm(), 1e-9);
        EXPECT_LT((p.propagationVector - k).norm(), 1e-12) << p.propagationVector.transpose();
        for (const Eigen::Vector3d& H : reflections) {
            const Eigen::Vector3cd F = cartesianFM(p, H, I);
            EXPECT_LT((F - factor * directSum(H)).norm(), 1e-9) << H.transpose() << ": " << F.transpose();
        }
    };
    // The rows name what the phase holds.
    EXPECT_EQ(spinTable->horizontalHeaderItem(1)->text() == QStringLiteral("C1"), s.phase().useBasisVectors);
    ASSERT_NO_FATAL_FAILURE(expectKeptThroughApplyAndSave(s, expectBefore, "reset"));
    }
}

} // namespace

namespace {

// Atomic positions carried into other axes while the lattice constants stay, or the lattice while the
// positions stay, would put the atoms at the new fractions of the old cell (the old fractions of the new
// one), another crystal: the tables' three Transfers into (a+c, b, c) with one of "convert atomic positions"
// and "convert lattice constants" ticked, and the label menu's "reset transformation" > "convert atomic
// positions" or "convert lattice constants" of a phase transferred into that setting, are refused with a word
// before the model changes: cell, group, settings, positions, moments and k as they were, and F_N and F_M the
// same. A setting that only moves the origin is still converted (the moment-road tests take it). So is a
// magnetic or superspace Transfer with both converted whose own tab names another setting, (a-b, a+b, c),
// than the crystallographic tab's (a+c, b, c): the word names both texts.
TEST(ConversionIntoNewAxes, PositionsIntoOtherAxesWithoutTheLatticeAreRefusedBeforeTheModelChanges)
{
    using cd = std::complex<double>;
    const Eigen::Vector3d x0(0.1, 0.2, 0.3), m0(1, 0.5, 2);
    enum Road { SpaceGroup, MagneticGroup, SuperSpaceGroup, Reset };
    enum Case { PositionsAlone, LatticeAlone, TwoSettings };
    for (const Case half : {PositionsAlone, LatticeAlone, TwoSettings})
    for (const Road road : {SpaceGroup, MagneticGroup, SuperSpaceGroup, Reset}) {
        if (half == TwoSettings && (road == SpaceGroup || road == Reset)) continue;
        const bool latticeAlone = half == LatticeAlone;
        SCOPED_TRACE(road == SpaceGroup      ? "space-group Transfer"
                     : road == MagneticGroup ? "magnetic Transfer"
                     : road == SuperSpaceGroup ? "superspace Transfer"
                                               : "reset");
        SCOPED_TRACE(half == LatticeAlone ? "lattice alone" : half == PositionsAlone ? "positions alone" : "two settings");
        clearTestSettings();
        StructureWindow s;
        s.window().superSpaceTable.emplace(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
        s.window().superSpaceTable->magneticSpaceGroups = &s.window().magneticSpaceGroups;
        s.typeGroup(QStringLiteral("P-1"));
        s.typeCell(4, 4.5, 5, 90, 100, 90);
        s.typeSites({{QStringLiteral("MFE3"), x0, 0.4, 1}});
        s.typeK(0, 0, 0.5);
        ASSERT_TRUE(s.apply().isEmpty());
        for (int c = 0; c < 3; ++c)
            s.window().spinRows.setValue(0, c, m0[c]);
        ASSERT_TRUE(s.apply().isEmpty());

        // The tables' Transfer of the tab's group (the space group P-1 for the reset's first step) into
        // (a+c, b, c), lattice and positions converted or not; the texts of the boxes it showed.
        const auto transfer = [&](Road tab, bool lattice, bool positions, QStringList* said) {
            s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
            SpaceGroupInfo_window* w = s.window().spaceGroupInfoWindow;
            ASSERT_NE(w, nullptr);
            Ui::SpaceGroupInfo_window& f = *w->ui;
            f.tabWidget->setCurrentIndex(0);
            ASSERT_NO_FATAL_FAILURE(retype(f.sgLabel, QStringLiteral("P-1")));
            ASSERT_NO_FATAL_FAILURE(retype(f.TstringSG, QStringLiteral("(a+c,b,c;0,0,0)")));
            if (tab == MagneticGroup) {
                f.tabWidget->setCurrentIndex(1);
                ASSERT_NO_FATAL_FAILURE(retype(f.msgLabel, QStringLiteral("P-1")));
                ASSERT_NO_FATAL_FAILURE(retype(f.TstringMSG, half == TwoSettings ? QStringLiteral("(a-b,a+b,c;0,0,0)")
                                                                                 : QStringLiteral("(a+c,b,c;0,0,0)")));
            } else if (tab == SuperSpaceGroup) {
                f.tabWidget->setCurrentIndex(2);
                ASSERT_NO_FATAL_FAILURE(retype(f.mssgLabel, QStringLiteral("P-1.1(a,b,g)0")));
                ASSERT_NO_FATAL_FAILURE(retype(f.TstringMSSG, half == TwoSettings
                                                                  ? QStringLiteral("(a-b,a+b,c,t;0,0,0,0)")
                                                                  : QStringLiteral("(a+c,b,c,t;0,0,0,0)")));
            }
            f.tabWidget->setCurrentIndex(3);
            for (QCheckBox* box : {f.convertLattice, f.convertPositions, f.splitSites})
                if (box->isChecked() != ((box == f.convertPositions && positions) || (box == f.convertLattice && lattice)))
                    QTest::mouseClick(box, Qt::LeftButton);
            QPushButton* button = tab == MagneticGroup     ? f.transferMSG
                                  : tab == SuperSpaceGroup ? f.transferMSSG
                                                           : f.transferSG;
            ASSERT_TRUE(button->isEnabled());
            *said = texts(boxesShownBy([&] { QTest::mouseClick(button, Qt::LeftButton); }));
            w->close();
            QApplication::processEvents();
        };
        QStringList said;
        if (road == Reset) {
            ASSERT_NO_FATAL_FAILURE(transfer(SpaceGroup, true, true, &said));
            ASSERT_TRUE(said.isEmpty()) << said.join(QLatin1String(" | ")).toStdString();
        }

        // What the phase is and scatters before the refused change.
        const MagMode was(s.phase());
        const auto scattering = [](const MagMode& p, const Eigen::Vector3d& H) {
            const std::vector<const MagMode*> phases{&p};
            hkl r(H[0], H[1], H[2], phases, 2, Eigen::Vector3d(0, 0, 1), 0);
            r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
            r.calcFn();
            r.calcFm();
            return std::make_pair(r.FN.empty() || r.FN[0].empty() ? cd(0) : r.FN[0][0], Eigen::Vector3cd(r.FM));
        };
        std::vector<std::pair<Eigen::Vector3d, std::pair<cd, Eigen::Vector3cd>>> before;
        for (int h = -2; h <= 2; ++h)
            for (int k = -2; k <= 2; ++k)
                for (int l = -2; l <= 2; ++l)
                    before.push_back({Eigen::Vector3d(h, k, l), scattering(was, Eigen::Vector3d(h, k, l))});

        if (road == Reset) {
            QPointer<QMenu> menu;
            QAction* positions = nullptr;
            ASSERT_NO_FATAL_FAILURE(findLabelMenuEntry(s, "reset transformation",
                                                       latticeAlone ? "convert lattice" : "convert atomic positions",
                                                       true, &menu, &positions));
            said = texts(boxesShownBy([&] { positions->trigger(); }));
            delete menu;
        } else {
            ASSERT_NO_FATAL_FAILURE(transfer(road, half != PositionsAlone, half != LatticeAlone, &said));
        }
        EXPECT_EQ(said.size(), 1) << said.join(QLatin1String(" | ")).toStdString();
        const QString word = said.value(0);
        EXPECT_TRUE(word.contains(QLatin1String("The phase is unchanged"))) << word.toStdString();
        if (half == TwoSettings) {
            EXPECT_TRUE(word.contains(QLatin1String("(a+c,b,c;0,0,0)")) &&
                        word.contains(road == MagneticGroup ? QLatin1String("(a-b,a+b,c;0,0,0)")
                                                            : QLatin1String("(a-b,a+b,c,t;0,0,0,0)")))
                << word.toStdString();
        } else {
            EXPECT_TRUE(word.contains(QLatin1String("another crystal"))) << word.toStdString();
        }

        const MagMode& p = s.phase();
        EXPECT_EQ(p.spaceGroup, was.spaceGroup);
        EXPECT_EQ(p.useMSG, was.useMSG);
        EXPECT_EQ(p.useMSSG, was.useMSSG);
        EXPECT_LT((p.sgTransformation.rotation - was.sgTransformation.rotation).norm(), 1e-12);
        const double cell[] = {p.a, p.b, p.c, p.alpha, p.beta, p.gamma};
        const double cellWas[] = {was.a, was.b, was.c, was.alpha, was.beta, was.gamma};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(cell[i], cellWas[i]) << i;
        EXPECT_EQ(p.propagationVector, was.propagationVector);
        EXPECT_EQ(p.sites.size(), was.sites.size());
        for (std::size_t i = 0; i < std::min(p.sites.size(), was.sites.size()); ++i) {
            EXPECT_EQ(p.sites[i]->position, was.sites[i]->position) << i;
            EXPECT_EQ(p.sites[i]->momentReal, was.sites[i]->momentReal) << i;
            EXPECT_EQ(p.sites[i]->momentImag, was.sites[i]->momentImag) << i;
        }
        for (const auto& [H, F] : before) {
            const auto now = scattering(p, H);
            EXPECT_LT(std::abs(now.first - F.first), 1e-12) << H.transpose();
            EXPECT_LT((now.second - F.second).norm(), 1e-12) << H.transpose();
        }
    }
}

} // namespace
