// The space-group entry of the main window, typed into as a person would: the entry's text and colour, the
// origin/axes choice beside it, the cell locks and the phase.
#include "app/main_window/bv_window.h"
#include "formats/cif_import.h"
#include "formats/cif_symmetry.h"
#include "model/atominfo.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "tests/core/model/hkl_test_helpers.h"
#include "tests/fixture_path.h"
#include "tools/crystal/spacegroupinfo_window.h"
#include "tools/irreps/irreps_window.h"
#include "ui_spacegroupinfo_window.h"
#include "widget_test_support.h"
#include "widgets/customwidgets.h"

#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// F_M of a bcc phase (atoms at 0 and the body centre) carrying `size` along c at every reflection up to 3,
// against the two-atom sum with the cell edge and B as the phase holds them (an mCIF keeps fewer digits of
// B); returns the number of reflections off c with a magnetic amplitude.
int expectBccMomentAlongC(const MagMode& p, double size)
{
    using cd = std::complex<double>;
    constexpr double pi = 3.141592653589793;
    const std::vector<const MagMode*> phases{&p};
    int magnetic = 0;
    for (int h = -3; h <= 3; ++h)
        for (int k = -3; k <= 3; ++k)
            for (int l = -3; l <= 3; ++l) {
                const Eigen::Vector3d H(h, k, l);
                if (H.isZero()) continue;
                hkl r(h, k, l, phases, 1, Eigen::Vector3d(h || k ? 0 : 1, 0, h || k ? 1 : 0), 0);
                r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
                r.calcFn();
                r.calcFm();
                const double sinOverLambda = H.norm() / p.a / 2;
                const double T = std::exp(-p.sites[0]->B * sinOverLambda * sinOverLambda);
                cd sum = 0;
                for (const Eigen::Vector3d& x : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.5, 0.5, 0.5)})
                    sum += hkltest::p0 * hkltest::j0(*p.sites[0], sinOverLambda) * T * size *
                           std::exp(cd(0, -2 * pi * H.dot(x)));
                EXPECT_LT((r.FM - Eigen::Vector3cd(0, 0, sum)).norm(), 1e-9) << H.transpose();
                if (std::abs(sum) > 1e-6 && (h || k)) ++magnetic;
            }
    return magnetic;
}


class Entry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        entry = window->findChild<QLineEdit*>(QStringLiteral("space_group"));
        ASSERT_NE(entry, nullptr);
    }
    void type(const QString& text)
    {
        entry->clear();
        QTest::keyClicks(entry, text);
    }
    QDoubleSpinBox* cell(const char* name) { return window->findChild<QDoubleSpinBox*>(name); }
    QComboBox* choice() { return window->findChild<QComboBox*>(QStringLiteral("originChoice")); }
    MagMode& phase() { return *window->phases[0]; }
    bool green() { return entry->styleSheet() == theme::markStyle(theme::Mark::Good, false); }
    bool red() { return entry->styleSheet() == theme::markStyle(theme::Mark::Bad, false); }
    // Locked inputs among b, c, alpha, beta, gamma, as a text such as "b c al be ga".
    QString locked()
    {
        QStringList l;
        const std::pair<const char*, const char*> inputs[] = {
            {"cell_b", "b"}, {"cell_c", "c"}, {"cell_alpha", "al"}, {"cell_beta", "be"}, {"cell_gamma", "ga"}};
        for (const auto& [name, shortName] : inputs)
            if (!cell(name)->isEnabled()) l << QLatin1String(shortName);
        return l.join(QLatin1Char(' '));
    }
    std::unique_ptr<MainWindowUnderTest> window;
    QLineEdit* entry = nullptr;
};

TEST_F(Entry, StatedCases)
{
    struct Row
    {
        const char *typed, *shown, *stored;
        bool understood;
        const char *choiceItem, *locks;
    };
    const Row rows[] = {
        {"P 21/c", "P 21/c", "P21/c", true, nullptr, "al ga"},
        {"62", "62", "Pnma", true, nullptr, "al be ga"},
        {"62#", "Pnma", "Pnma", true, nullptr, "al be ga"},
        {"Fd-3m", "Fd-3m", "Fd-3m_OC2", true, "Origin choice 2", "b c al be ga"},
        {"R-3", "R-3", "R-3_RH2", true, "Hexagonal axes", "b al be ga"},
        {"Fd-3m_OC1", "Fd-3m", "Fd-3m_OC1", true, "Origin choice 1", "b c al be ga"},
        {"P1", "P1", "P1", true, nullptr, ""},
        {"Pnma_", "Pnma_", "Pnma", true, nullptr, "al be ga"},
        {"62.441#", "Pnma_", "Pnma", true, nullptr, "al be ga"},
        {"999#", "", "P4mm", false, nullptr, ""}, // red: the phase keeps 99, the last text understood
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        type(QString::fromUtf8(row.typed));
        EXPECT_EQ(entry->text(), QString::fromUtf8(row.shown));
        EXPECT_EQ(phase().spaceGroup, QLatin1String(row.stored));
        EXPECT_EQ(row.understood ? green() : red(), true);
        if (row.choiceItem) {
            ASSERT_NE(choice(), nullptr);
            EXPECT_EQ(choice()->currentText(), QLatin1String(row.choiceItem));
        } else {
            EXPECT_EQ(choice(), nullptr);
        }
        EXPECT_EQ(locked(), QLatin1String(row.locks));
    }
}

TEST_F(Entry, MagneticReadingsSetTheGroupKind)
{
    type(QStringLiteral("Pnma_"));
    EXPECT_TRUE(phase().useMSG);
    EXPECT_FALSE(phase().useMSSG);
    EXPECT_FALSE(phase().useBasisVectors); // moments stay moments
    EXPECT_EQ(phase().magneticSpaceGroup.bnsSymbol, QLatin1String("Pnma"));
    EXPECT_FALSE(window->spaceGroupSymbols.valid);
    type(QStringLiteral("Pnma"));
    EXPECT_FALSE(phase().useMSG);
    EXPECT_TRUE(phase().magneticSpaceGroup.bnsSymbol.isEmpty());
    EXPECT_TRUE(window->spaceGroupSymbols.valid);
    EXPECT_EQ(phase().operators.size(), 8u);
}

TEST_F(Entry, RedTextLeavesThePhase)
{
    type(QStringLiteral("62.446#"));
    ASSERT_TRUE(green());
    ASSERT_TRUE(phase().useMSG);
    const QString group = phase().spaceGroup;
    const QString system = phase().crystalSystem;
    const std::size_t operations = phase().operators.size();
    // A typo after the label, key by key: every intermediate text is red until it is understood again.
    QTest::keyClicks(entry, QStringLiteral("xy"));
    EXPECT_TRUE(red());
    EXPECT_FALSE(window->spaceGroupSymbols.valid);
    EXPECT_TRUE(phase().useMSG);
    EXPECT_EQ(phase().spaceGroup, group);
    EXPECT_EQ(phase().magneticSpaceGroup.bnsSymbol, group);
    EXPECT_EQ(phase().crystalSystem, system);
    EXPECT_EQ(phase().operators.size(), operations);
    // A red entry frees every cell input.
    EXPECT_EQ(locked(), QString());
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClick(entry, Qt::Key_Backspace);
    EXPECT_TRUE(green());
    EXPECT_EQ(phase().spaceGroup, group);
}

TEST_F(Entry, AxesChoiceRelocksTheCell)
{
    type(QStringLiteral("R-3"));
    EXPECT_EQ(phase().crystalSystem, QLatin1String("trigonal_H"));
    EXPECT_DOUBLE_EQ(cell("cell_gamma")->value(), 120);
    cell("cell_a")->setValue(5);
    choice()->setCurrentIndex(0); // rhombohedral axes
    EXPECT_EQ(phase().spaceGroup, QLatin1String("R-3_RH1"));
    EXPECT_EQ(phase().crystalSystem, QLatin1String("trigonal_R"));
    EXPECT_EQ(entry->text(), QLatin1String("R-3"));
    EXPECT_EQ(locked(), QLatin1String("b c be ga"));
    cell("cell_alpha")->setValue(56);
    EXPECT_DOUBLE_EQ(cell("cell_beta")->value(), 56);
    EXPECT_DOUBLE_EQ(cell("cell_gamma")->value(), 56);
    cell("cell_a")->setValue(6);
    EXPECT_DOUBLE_EQ(cell("cell_b")->value(), 6);
    EXPECT_DOUBLE_EQ(cell("cell_c")->value(), 6);
    // Each link is made once, however often the choice changes.
    choice()->setCurrentIndex(1);
    choice()->setCurrentIndex(0);
    const auto changed = qOverload<double>(&QDoubleSpinBox::valueChanged);
    EXPECT_TRUE(QObject::disconnect(cell("cell_alpha"), changed, window.get(), &MainWindow::on_cell_alpha_valueChanged));
    EXPECT_FALSE(QObject::disconnect(cell("cell_alpha"), changed, window.get(), &MainWindow::on_cell_alpha_valueChanged));
    EXPECT_TRUE(QObject::disconnect(cell("cell_a"), changed, window.get(), &MainWindow::on_cell_a_valueChanged));
    EXPECT_FALSE(QObject::disconnect(cell("cell_a"), changed, window.get(), &MainWindow::on_cell_a_valueChanged));
}

TEST_F(Entry, OriginChoiceKeepsThePhasesSetting)
{
    type(QStringLiteral("Fd-3m"));
    phase().sgTransformation = Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.25, 0.25, 0.25), 1);
    choice()->setCurrentIndex(0);
    EXPECT_EQ(phase().spaceGroup, QLatin1String("Fd-3m_OC1"));
    SpaceGroupSymbols expected;
    expected.getGenerators(QStringLiteral("Fd-3m_OC1"));
    expected.convertSG(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.25, 0.25, 0.25));
    ASSERT_EQ(phase().operators.size(), expected.operators.size());
    for (std::size_t i = 0; i < expected.operators.size(); ++i)
        EXPECT_TRUE(phase().operators[i] == expected.operators[i]) << i;
    // The choice box is rebuilt, not stacked: one box, its two items.
    type(QStringLiteral("Fd-3m"));
    type(QStringLiteral("Pn-3n"));
    EXPECT_EQ(window->findChildren<QComboBox*>(QStringLiteral("originChoice")).size(), 1);
    EXPECT_EQ(choice()->count(), 2);
    EXPECT_EQ(window->originChoiceBox, choice());
}

// bcc iron with its moment (0, 0, 2.5) along c, then each road that changes how the moments are given (a
// typed magnetic or superspace group, an mCIF written and opened, the basis-vector window, the irreps
// window, the tables' magnetic and superspace Transfer, a group typed over the coefficients, also over a
// coefficient typed and not applied): what the spin table shows is what the model holds (moments, or the
// coefficients of basis vectors, here the one vector (0 0 1), as 2a of 4/mm'm' allows, or Γ10's first),
// the sums use and Save as keeps. The magnetic amplitude is checked against a sum over the two
// body-centred atoms of the cell, each carrying the moment along c.
TEST(MomentRoads, KeepTheMomentsShownCalculatedAndSaved)
{
    const auto retype = [](QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    // The tables' Transfer of a magnetic group (tab 1) or, with `superSpace`, of a superspace group (tab 2).
    // The small superspace table's P-1.1(a,b,g)0 inverts through (1/4, 1/4, 1/4): its two atoms are the
    // body-centred pair, and at k = 0 its moments are those of the magnetic groups.
    const auto transferOf = [&](StructureWindow& s, const char* group, bool superSpace,
                                const char* setting = nullptr) {
        s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
        SpaceGroupInfo_window* w = s.window().spaceGroupInfoWindow;
        ASSERT_NE(w, nullptr);
        Ui::SpaceGroupInfo_window& f = *w->ui;
        QLineEdit* label = superSpace ? f.mssgLabel : f.msgLabel;
        QPushButton* button = superSpace ? f.transferMSSG : f.transferMSG;
        f.tabWidget->setCurrentIndex(superSpace ? 2 : 1);
        retype(label, QString::fromUtf8(group));
        ASSERT_EQ(label->styleSheet(), QStringLiteral("color: green;"));
        if (setting) {
            QLineEdit* basis = superSpace ? f.TstringMSSG : f.TstringMSG;
            retype(basis, QString::fromUtf8(setting));
            ASSERT_EQ(basis->styleSheet(), QStringLiteral("color: green;"));
        }
        f.tabWidget->setCurrentIndex(3);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        w->close();
        QApplication::processEvents();
    };
    const auto transfer = [&](StructureWindow& s, const char* group) { transferOf(s, group, false); };
    const auto transferSuperSpace = [&](StructureWindow& s, const char* group) { transferOf(s, group, true); };
    // The label menu's "reset transformation" entry `entry`.
    const auto resetBy = [](StructureWindow& s, const char* entry) {
        auto* label = s.window().findChild<QLabel*>(QStringLiteral("label_spg"));
        ASSERT_NE(label, nullptr);
        emit label->customContextMenuRequested(QPoint(5, 5));
        const auto menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(menus.isEmpty());
        QAction* chosen = nullptr;
        for (QAction* a : menus.back()->actions())
            if (a->menu() && a->text() == QLatin1String("reset transformation"))
                for (QAction* e : a->menu()->actions())
                    if (e->text() == QLatin1String(entry)) chosen = e;
        ASSERT_NE(chosen, nullptr) << entry;
        const QStringList said = texts(boxesShownBy([chosen] { chosen->trigger(); }));
        EXPECT_EQ(said, QStringList());
        for (QMenu* m : menus)
            delete m;
    };
    // The irreps window's transfer of the irrep in row `row` of its table, by the row header's menu; the
    // texts of the boxes it showed.
    const auto transferIrrep = [](StructureWindow& s, int row) {
        s.window().findChild<QAction*>(QStringLiteral("actionIrreps"))->trigger();
        Irreps_window* w = s.window().irrepsWindow;
        EXPECT_NE(w, nullptr);
        if (!w) return QStringList{QStringLiteral("no window")};
        QHeaderView* header = w->findChild<QTableWidget*>(QStringLiteral("irrepsTable"))->verticalHeader();
        const QList<QMenu*> before = header->findChildren<QMenu*>();
        emit header->customContextMenuRequested(QPoint(2, header->sectionViewportPosition(row) + 2));
        QMenu* menu = nullptr;
        for (QMenu* m : header->findChildren<QMenu*>())
            if (!before.contains(m)) menu = m;
        EXPECT_TRUE(menu && menu->actions().size() == 1);
        if (!menu || menu->actions().size() != 1) return QStringList{QStringLiteral("no menu")};
        QAction* entry = menu->actions()[0];
        const QStringList shown = texts(boxesShownBy([entry] { entry->trigger(); }));
        w->close();
        QApplication::processEvents();
        return shown;
    };
    // The basis-vector window: the one vector (0 0 1), used.
    const auto oneBasisVector = [](StructureWindow& s) {
        s.window().findChild<QAction*>(QStringLiteral("actionBasis_vectors"))->trigger();
        BV_window* w = s.window().bvWindow;
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("useBVs")), Qt::LeftButton);
        w->findChild<CustomSpinBox*>(QStringLiteral("numBV"))->setValue(1);
        w->bvRz[0]->setValue(1.0);
        boxesShownBy([w] {
            QTest::mouseClick(
                w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok),
                Qt::LeftButton);
        });
    };
    enum Group { Plain, Magnetic, SuperSpace };
    struct Road
    {
        const char* name;
        std::function<void(StructureWindow&)> take;
        bool coefficients; // the table shows coefficients C1 ... rather than components
        Group group = Magnetic; // the kind of group the phase ends in
        double size = 2.5;      // the moment along c the road ends with
    };
    const Road roads[] = {
        {"typed I4/mm'm'",
         [](StructureWindow& s) {
             s.typeGroup(QStringLiteral("I4/mm'm'"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false},
        {"typed I4/mm'm', exported as an mCIF and opened",
         [](StructureWindow& s) {
             s.typeGroup(QStringLiteral("I4/mm'm'"));
             ASSERT_TRUE(s.apply().isEmpty());
             QTemporaryDir dir;
             const QString file = dir.filePath(QStringLiteral("iron.mcif"));
             bool ok = false;
             const QStringList exported = texts(boxesShownBy([&] { ok = s.window().exportCifFile(file, true); }));
             ASSERT_TRUE(ok) << exported.join('\n').toStdString();
             const QStringList opened = texts(boxesShownBy([&] { ok = s.window().loadCifFile(file, false); }));
             ASSERT_TRUE(ok) << opened.join('\n').toStdString();
         },
         false},
        {"the basis-vector window: the one vector (0 0 1), used", oneBasisVector, true, Plain},
        {"the basis-vector window's (0 0 1), then P-1.1(a,b,g)0 typed and applied",
         [&](StructureWindow& s) {
             oneBasisVector(s);
             s.typeGroup(QStringLiteral("P-1.1(a,b,g)0"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false, SuperSpace},
        {"the tables' Transfer of I4/mm'm'", [&](StructureWindow& s) { transfer(s, "I4/mm'm'"); }, true},
        {"the tables' Transfer, then applied",
         [&](StructureWindow& s) {
             transfer(s, "I4/mm'm'");
             ASSERT_TRUE(s.apply().isEmpty());
         },
         true},
        // "convert none" keeps the cell and the positions as numbers, now read in the standard setting: the
        // moments keep theirs as components (the setting's coefficients, here of (0 0 -1), would mean
        // another moment in the standard axes).
        {"the tables' Transfer of I4/mm'm' in b,a,-c, then reset transformation, convert none",
         [&](StructureWindow& s) {
             transferOf(s, "I4/mm'm'", false, "(b,a,-c;0,0,0)");
             ASSERT_TRUE(s.phase().useBasisVectors);
             resetBy(s, "convert none");
         },
         false},
        {"the tables' Transfer of I4/mm'm' in b,a,-c, applied, then reset transformation, convert none",
         [&](StructureWindow& s) {
             transferOf(s, "I4/mm'm'", false, "(b,a,-c;0,0,0)");
             ASSERT_TRUE(s.apply().isEmpty());
             resetBy(s, "convert none");
         },
         false},
        {"the tables' Transfer, then Im-3m typed and applied",
         [&](StructureWindow& s) {
             transfer(s, "I4/mm'm'");
             s.typeGroup(QStringLiteral("Im-3m"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false, Plain},
        {"the tables' Transfer, C1 typed as 3 and not applied, then Im-3m typed and applied",
         [&](StructureWindow& s) {
             transfer(s, "I4/mm'm'");
             s.window().spinRows.setValue(0, 0, 3.0);
             s.typeGroup(QStringLiteral("Im-3m"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false, Plain, 3.0},
        {"the irreps window: Γ10, whose vectors are (0 0 1), (1 0 0), (0 1 0), transferred",
         [&](StructureWindow& s) { EXPECT_EQ(transferIrrep(s, 9), QStringList()); }, true, Plain},
        {"the irreps window: Γ10, then I4/mm'm' typed and applied",
         [&](StructureWindow& s) {
             EXPECT_EQ(transferIrrep(s, 9), QStringList());
             s.typeGroup(QStringLiteral("I4/mm'm'"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false},
        {"the irreps window: Γ10, C1 typed as 3 and not applied, then I4/mm'm' typed and applied",
         [&](StructureWindow& s) {
             EXPECT_EQ(transferIrrep(s, 9), QStringList());
             s.window().spinRows.setValue(0, 0, 3.0);
             s.typeGroup(QStringLiteral("I4/mm'm'"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false, Magnetic, 3.0},
        {"the irreps window: Γ1, which gives the site no vector, transferred",
         [&](StructureWindow& s) {
             const QStringList shown = transferIrrep(s, 0);
             ASSERT_EQ(shown.size(), 1);
             EXPECT_TRUE(shown[0].contains("cannot give the moment of site 1")) << shown[0].toStdString();
         },
         true, Plain, 0.0},
        {"typed P-1.1(a,b,g)0",
         [](StructureWindow& s) {
             s.typeGroup(QStringLiteral("P-1.1(a,b,g)0"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false, SuperSpace},
        {"the tables' Transfer of P-1.1(a,b,g)0",
         [&](StructureWindow& s) { transferSuperSpace(s, "P-1.1(a,b,g)0"); }, false, SuperSpace},
        {"the tables' Transfer of P-1.1(a,b,g)0, then applied",
         [&](StructureWindow& s) {
             transferSuperSpace(s, "P-1.1(a,b,g)0");
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false, SuperSpace},
        {"the tables' Transfer of I4/mm'm', then P-1.1(a,b,g)0 typed and applied",
         [&](StructureWindow& s) {
             transfer(s, "I4/mm'm'");
             s.typeGroup(QStringLiteral("P-1.1(a,b,g)0"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false, SuperSpace},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        clearTestSettings();
        StructureWindow s;
        s.window().superSpaceTable.emplace(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
        s.window().superSpaceTable->magneticSpaceGroups = &s.window().magneticSpaceGroups;
        s.typeBccIron(QStringLiteral("MFE3"));
        ASSERT_TRUE(s.apply().isEmpty());
        s.window().spinRows.setValue(0, 2, 2.5);
        ASSERT_TRUE(s.apply().isEmpty());
        road.take(s);
        ASSERT_EQ(s.phase().useMSG, road.group == Magnetic);
        ASSERT_EQ(s.phase().useMSSG, road.group == SuperSpace);

        auto* table = s.window().findChild<QTableWidget*>(QStringLiteral("spinTable"));
        ASSERT_NE(table, nullptr);
        const Eigen::Vector3d shown =
            road.coefficients ? Eigen::Vector3d(road.size, 0, 0) : Eigen::Vector3d(0, 0, road.size);
        const auto expectMoment = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& p = s.phase();
            EXPECT_EQ(p.useBasisVectors, road.coefficients);
            EXPECT_EQ(table->horizontalHeaderItem(1)->text(), road.coefficients ? "C1" : "Rx");
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(s.window().spinRows.value(0, c), c < 3 ? shown[c] : 0.0) << c;
            EXPECT_EQ(p.sites[0]->momentReal, shown);
            EXPECT_EQ(p.sites[0]->momentImag, Eigen::Vector3d::Zero());
            const int magnetic = expectBccMomentAlongC(p, road.size);
            EXPECT_GT(magnetic, road.size != 0 ? 100 : -1);
        };
        expectMoment("taken");
        EXPECT_NEAR(s.phase().a, 2.8665, 1e-4);
        EXPECT_NEAR(s.phase().sites[0]->B, 0.35, 1e-4);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("iron.xml"));
        ASSERT_TRUE(s.saveAs(file).isEmpty());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(road.coefficients ? QStringLiteral("useBasisVectors=\"true\"")
                                                    : QStringLiteral("useBasisVectors=\"false\"")));
        const QString size = QString::number(road.size);
        EXPECT_TRUE(text.contains(road.coefficients ? QStringLiteral("Rx=\"%1\"").arg(size)
                                                    : QStringLiteral("Rz=\"%1\"").arg(size)));
        ASSERT_TRUE(s.open(file).isEmpty());
        ASSERT_EQ(s.phase().useMSG, road.group == Magnetic);
        ASSERT_EQ(s.phase().useMSSG, road.group == SuperSpace);
        expectMoment("saved and opened again");
    }
}

// bcc iron as a table of two irreps, the second irrep's identity 1' with the phase 1/2 (a factor -1), one
// slot of the spin row given to the second irrep: a row typed and not applied (coefficients of the
// basis-vector window's (0 0 1) twice, or the components), then I4/mm'm' typed and applied. The row, the
// model and the sums take the moment the typed values gave, 4 - 1 = 3 or -(-3) = 3 along c, the same after
// Save as and reopening; F_M is checked against a sum over the two body-centred atoms carrying it.
TEST(MomentRoads, ARowOfTwoIrrepsTypedAndNotAppliedGivesTheMomentItWasTyped)
{
    constexpr double size = 3.0;
    struct Road
    {
        const char* name;
        bool coefficients;
        int secondSlot; // the slot given to the second irrep
        std::vector<double> typed;
        bool spherical = false;
    };
    const Road roads[] = {
        {"coefficients of (0 0 1) and (0 0 1), C2 in the second irrep", true, 1, {4, 1}},
        {"components, Rz in the second irrep", false, 2, {0, 0, -3}},
        // In spherical coordinates (3, 180, 0) is (0, 0, -3) along the cell's axes; the slot is Rz's.
        {"spherical coordinates, Rz in the second irrep", false, 2, {3, 180, 0}, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        clearTestSettings();
        StructureWindow s;
        s.typeBccIron(QStringLiteral("MFE3"));
        ASSERT_TRUE(s.apply().isEmpty());
        s.count("irrepnum")->setValue(2);
        ASSERT_EQ(s.window().symopPhase.size(), 2u);
        s.window().symopPhase[1]->setValue(0.5);
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_EQ(s.phase().numberOfIrreps, 2);
        if (road.coefficients) {
            s.window().findChild<QAction*>(QStringLiteral("actionBasis_vectors"))->trigger();
            BV_window* w = s.window().bvWindow;
            ASSERT_NE(w, nullptr);
            QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("useBVs")), Qt::LeftButton);
            w->findChild<CustomSpinBox*>(QStringLiteral("numBV"))->setValue(2);
            w->bvRz[0]->setValue(1.0);
            w->bvRz[1]->setValue(1.0);
            boxesShownBy([w] {
                QTest::mouseClick(
                    w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
            });
            ASSERT_TRUE(s.phase().useBasisVectors);
        }
        auto* table = s.window().findChild<QTableWidget*>(QStringLiteral("spinTable"));
        ASSERT_NE(table, nullptr);
        if (road.spherical) {
            const auto before = table->horizontalHeader()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
            emit table->horizontalHeader()->customContextMenuRequested(QPoint(3, 3));
            QMenu* menu = nullptr;
            for (QMenu* m : table->horizontalHeader()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
                if (!before.contains(m)) menu = m;
            ASSERT_TRUE(menu && !menu->actions().isEmpty());
            menu->hide();
            QAction* chosen = menu->actions()[0];
            ASSERT_EQ(chosen->text(), "convert to spherical coordinates");
            ASSERT_TRUE(texts(boxesShownBy([chosen] { chosen->trigger(); })).isEmpty());
            ASSERT_TRUE(s.phase().sphericalCoordinates);
        }
        // The second irrep for one slot, by the cell's menu as a person chooses it.
        QTableWidgetItem* cell = table->item(0, road.secondSlot + 1);
        ASSERT_NE(cell, nullptr);
        const auto menusBefore = table->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        emit table->customContextMenuRequested(table->visualItemRect(cell).center());
        QMenu* menu = nullptr;
        for (QMenu* m : table->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (!menusBefore.contains(m)) menu = m;
        ASSERT_TRUE(menu && menu->actions().size() == 2);
        menu->actions()[1]->trigger();
        delete menu;
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_EQ(s.phase().irrepOfComponent(0, road.secondSlot), 1);

        for (std::size_t c = 0; c < road.typed.size(); ++c)
            ASSERT_TRUE(typeIntoCell(table, 0, int(c) + 1, QString::number(road.typed[c])));
        s.typeGroup(QStringLiteral("I4/mm'm'"));
        // (0, 0, 3) as the row shows it: in spherical coordinates length 3 at the pole.
        const std::vector<double> shown = road.spherical ? std::vector<double>{size, 0, 0, 0, 0, 0}
                                                         : std::vector<double>{0, 0, size, 0, 0, 0};
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(s.window().spinRows.value(0, c), shown[std::size_t(c)], 1e-9) << "shown before the apply, " << c;
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_TRUE(s.phase().useMSG);

        const auto expectMoment = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& p = s.phase();
            EXPECT_FALSE(p.useBasisVectors);
            EXPECT_EQ(p.sphericalCoordinates, road.spherical);
            EXPECT_EQ(table->horizontalHeaderItem(1)->text(), road.spherical ? "Rm" : "Rx");
            for (int c = 0; c < 6; ++c)
                EXPECT_NEAR(s.window().spinRows.value(0, c), shown[std::size_t(c)], 1e-9) << c;
            EXPECT_LT((p.sites[0]->momentReal - Eigen::Vector3d(0, 0, size)).norm(), 1e-12);
            EXPECT_LT(p.sites[0]->momentImag.norm(), 1e-12);
            const int magnetic = expectBccMomentAlongC(p, size);
            EXPECT_GT(magnetic, 100);
        };
        expectMoment("applied");

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("iron.xml"));
        ASSERT_TRUE(s.saveAs(file).isEmpty());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("useBasisVectors=\"false\"")));
        EXPECT_TRUE(text.contains(QStringLiteral("Rz=\"3\"")));
        ASSERT_TRUE(s.open(file).isEmpty());
        ASSERT_TRUE(s.phase().useMSG);
        expectMoment("saved and opened again");
        if (road.coefficients) continue;

        // The file as it was written when the group kept the slot and the row's own values: it gave Rz
        // the second irrep's phase then, and opens with that moment.
        QString before = text;
        ASSERT_EQ(before.count(QStringLiteral("Rz=\"3\"")), 1);
        before.replace(QStringLiteral("Rz=\"3\""), QStringLiteral("Rz=\"-3\""));
        const QRegularExpression irrep(QStringLiteral("<irrep Rx=\"1\" Ry=\"1\" Rz=\"\\d\""));
        ASSERT_EQ(before.count(irrep), 1);
        before.replace(irrep, QStringLiteral("<irrep Rx=\"1\" Ry=\"1\" Rz=\"2\""));
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(before.toUtf8());
        old.close();
        ASSERT_TRUE(s.open(file).isEmpty());
        ASSERT_TRUE(s.phase().useMSG);
        expectMoment("a file of the group over the slot's phase");
    }
}

// An anisotropic site on the general position of P2/m (beta 100) and of P4/m split into P1 by the tables'
// Transfer with "split sites": the copy at R x0 holds R beta0 R^T (beta of exp(-h.beta h)), and F_N at every
// reflection stays what the unsplit phase's symmetry gave.
TEST(DisplacementRoads, SplitSitesCarryEachOperationsImageOfTheTensor)
{
    using cd = std::complex<double>;
    const Eigen::Vector3d x0(0.1, 0.2, 0.3);
    Eigen::Matrix3d beta0;
    beta0 << 0.010, 0.002, -0.003, 0.002, 0.014, 0.001, -0.003, 0.001, 0.008;
    Eigen::Matrix3d four, twoY;
    four << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    twoY << -1, 0, 0, 0, 1, 0, 0, 0, -1;
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    std::vector<Eigen::Matrix3d> p4m{I, four, four * four, four * four * four};
    for (int n = 0; n < 4; ++n)
        p4m.push_back(-p4m[std::size_t(n)]);
    const std::vector<Eigen::Matrix3d> p2m{I, twoY, -I, -twoY};
    struct Case
    {
        const char* group;
        double cell[6];
        const std::vector<Eigen::Matrix3d>* operations;
    };
    const Case cases[] = {{"P2/m", {4, 4.5, 5, 90, 100, 90}, &p2m}, {"P4/m", {4, 4, 5, 90, 90, 90}, &p4m}};
    const auto wrapped = [](Eigen::Vector3d v) {
        for (int i = 0; i < 3; ++i)
            v[i] -= std::floor(v[i] + 1e-9);
        return v;
    };
    const auto amplitude = [](const MagMode& p, int h, int k, int l) {
        const std::vector<const MagMode*> phases{&p};
        hkl r(h, k, l, phases, 1, Eigen::Vector3d(0, 0, 1), 0);
        r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
        r.calcFn();
        return r.FN.empty() || r.FN[0].empty() ? cd(0) : r.FN[0][0];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        clearTestSettings();
        StructureWindow s;
        s.typeGroup(QString::fromUtf8(c.group));
        s.typeCell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        s.typeSites({{QStringLiteral("Fe"), x0, 0.4, 1}});
        ASSERT_TRUE(s.apply().isEmpty());
        s.phase().sites[0]->aniso = true;
        s.phase().sites[0]->Baniso = beta0;
        ASSERT_TRUE(s.apply().isEmpty());
        std::map<std::array<int, 3>, cd> before;
        for (int h = -3; h <= 3; ++h)
            for (int k = -3; k <= 3; ++k)
                for (int l = -3; l <= 3; ++l)
                    if (h || k || l) before[{h, k, l}] = amplitude(s.phase(), h, k, l);

        s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
        SpaceGroupInfo_window* w = s.window().spaceGroupInfoWindow;
        ASSERT_NE(w, nullptr);
        Ui::SpaceGroupInfo_window& f = *w->ui;
        f.tabWidget->setCurrentIndex(0);
        f.sgLabel->selectAll();
        QTest::keyClicks(f.sgLabel, QStringLiteral("P1"));
        ASSERT_EQ(f.sgLabel->styleSheet(), QStringLiteral("color: green;"));
        f.tabWidget->setCurrentIndex(3);
        if (!f.splitSites->isChecked()) QTest::mouseClick(f.splitSites, Qt::LeftButton);
        ASSERT_TRUE(f.splitSites->isChecked());
        ASSERT_TRUE(f.transferSG->isEnabled());
        QTest::mouseClick(f.transferSG, Qt::LeftButton);
        w->close();
        QApplication::processEvents();

        const auto expectSame = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& p = s.phase();
            const std::vector<Eigen::Matrix3d>& ops = *c.operations;
            ASSERT_EQ(p.sites.size(), ops.size());
            std::vector<bool> met(ops.size(), false);
            for (const AtomInfo* site : p.sites) {
                ASSERT_NE(site, nullptr);
                std::size_t o = 0;
                while (o < ops.size() && (wrapped(ops[o] * x0) - wrapped(site->position)).norm() > 1e-6)
                    ++o;
                ASSERT_LT(o, ops.size()) << site->position.transpose();
                met[o] = true;
                EXPECT_TRUE(site->aniso);
                const Eigen::Matrix3d expected = ops[o] * beta0 * ops[o].transpose();
                EXPECT_LT((*site->Baniso - expected).norm(), 1e-12) << o << ":\n" << *site->Baniso;
            }
            EXPECT_EQ(std::count(met.begin(), met.end(), true), int(ops.size()));
            for (const auto& [H, F] : before)
                EXPECT_LT(std::abs(amplitude(p, H[0], H[1], H[2]) - F), 1e-9 * (1 + std::abs(F)))
                    << H[0] << " " << H[1] << " " << H[2];
        };
        expectSame("split");
        ASSERT_TRUE(s.apply().isEmpty());
        expectSame("split and applied");
    }
}

// An iron in the general position of P4 carrying (1, 0.5, 2), split into the four sites of P1 by the
// tables' Transfer with "split sites" ticked (as the space group P1, the magnetic group P1 whose
// coefficients give the moments, and the superspace group P1.1(a,b,g)0 at k = 0). The phase's magnetic
// operator table gives the orbit its moments: the operations of P4 turning the moment as an axial vector
// (det(R) R m), those of P4' with time reversal on the fourfold rotations (-det(R) R m), or the identity
// alone (the other three atoms carry none). Each copy carries what the operation that made it gave that atom;
// with the origin moved (positions converted, the lattice not) it stands at that atom's place in the new
// coordinates, R x0 - p, also off the fourfold axis where R p != p. F_N and F_M equal a sum over the four atoms
// written here before, after, after Apply and after Save as and reopening.
TEST(MomentRoads, SplitSitesCarryEachOperationsImageOfTheMoment)
{
    using cd = std::complex<double>;
    constexpr double pi = 3.141592653589793;
    const Eigen::Vector3d x0(0.1, 0.2, 0.3), m0(1, 0.5, 2);
    // P4: 1, 4+, 2, 4- about c.
    std::vector<Eigen::Matrix3d> rotations(4);
    rotations[0].setIdentity();
    rotations[1] << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    rotations[2] = rotations[1] * rotations[1];
    rotations[3] = rotations[2] * rotations[1];
    const auto wrapped = [](Eigen::Vector3d v) {
        for (int i = 0; i < 3; ++i)
            v[i] -= std::floor(v[i] + 1e-9);
        return v;
    };
    const auto retype = [](QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    // The operator table's rows 2 to 4 (the first is the identity) and the factor each operation's
    // image of the moment carries besides det(R) R.
    struct Table
    {
        int rows;
        const char* texts[3][6];
        double factor[4];
    };
    const Table p4{4,
                   {{"-y", "x", "z", "-v", "u", "w"},
                    {"-x", "-y", "z", "-u", "-v", "w"},
                    {"y", "-x", "z", "v", "-u", "w"}},
                   {1, 1, 1, 1}};
    const Table p4primed{4,
                         {{"-y", "x", "z", "v", "-u", "-w"},
                          {"-x", "-y", "z", "-u", "-v", "w"},
                          {"y", "-x", "z", "-v", "u", "-w"}},
                         {1, -1, 1, -1}};
    const Table identity{1, {}, {1, 0, 0, 0}};
    struct Road
    {
        const char* name;
        int tab; // the space group P1 (0), the magnetic group P1 (1), the superspace group P1.1(a,b,g)0 (2)
        const Table* table;
        // A setting with its origin moved, the positions converted only: off the fourfold axis the lost
        // operations act on the new coordinates as S^-1 O S.
        Eigen::Vector3d origin = Eigen::Vector3d::Zero();
        // The crystallographic tab's group typed before a magnetic Transfer: the phase's own operations
        // (P4) still say which atoms the lower group lost.
        const char* parentLabel = nullptr;
    };
    const Road roads[] = {
        {"space group P1, the table of P4", 0, &p4},
        {"space group P1, the table of P4'", 0, &p4primed},
        // No cell before is read in this setting: each copy takes the table's row for its operation.
        {"space group P1 with its origin at (0, 0, 1/4), the table of P4'", 0, &p4primed, {0, 0, 0.25}},
        {"space group P1 with its origin at (0, 0, 1/4), the table of P4", 0, &p4, {0, 0, 0.25}},
        {"space group P1 with its origin at (1/4, 1/4, 0), the table of P4'", 0, &p4primed, {0.25, 0.25, 0}},
        {"space group P1 with its origin at (1/4, 1/2, 1/4), the table of P4", 0, &p4, {0.25, 0.5, 0.25}},
        {"space group P1, the identity alone", 0, &identity},
        {"magnetic group P1, the table of P4", 1, &p4},
        {"magnetic group P1, the table of P4'", 1, &p4primed},
        {"magnetic group P1 with its origin at (1/4, 1/4, 0), the table of P4'", 1, &p4primed, {0.25, 0.25, 0}},
        {"superspace group P1.1(a,b,g)0, the table of P4'", 2, &p4primed},
        {"superspace group P1.1(a,b,g)0 with its origin at (1/4, 1/4, 0), the table of P4'", 2, &p4primed,
         {0.25, 0.25, 0}},
        {"magnetic group P1 after the crystallographic tab was set to P2, the table of P4'", 1, &p4primed,
         Eigen::Vector3d::Zero(), "P2"},
        {"magnetic group P1 after the crystallographic tab was set to P4/m, the table of P4", 1, &p4,
         Eigen::Vector3d::Zero(), "P4/m"},
        {"superspace group P1.1(a,b,g)0 after the crystallographic tab was set to P2, the table of P4'", 2,
         &p4primed, Eigen::Vector3d::Zero(), "P2"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        clearTestSettings();
        StructureWindow s;
        s.window().superSpaceTable.emplace(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
        s.window().superSpaceTable->magneticSpaceGroups = &s.window().magneticSpaceGroups;
        s.typeGroup(QStringLiteral("P4"));
        s.typeCell(4, 4, 5, 90, 90, 90);
        s.typeSites({{QStringLiteral("MFE3"), x0, 0.4, 1}});
        ASSERT_TRUE(s.apply().isEmpty());
        s.window().findChild<QSpinBox*>(QStringLiteral("symopnum"))->setValue(road.table->rows);
        auto* operators = s.window().findChild<QTableWidget*>(QStringLiteral("symmetryTable"));
        ASSERT_NE(operators, nullptr);
        for (int r = 1; r < road.table->rows; ++r)
            for (int c = 0; c < 6; ++c) {
                auto* box = qobject_cast<QComboBox*>(operators->cellWidget(r, c));
                ASSERT_NE(box, nullptr);
                const int item = box->findText(QLatin1String(road.table->texts[r - 1][c]));
                ASSERT_GE(item, 0) << road.table->texts[r - 1][c];
                box->setCurrentIndex(item);
            }
        ASSERT_TRUE(s.apply().isEmpty());
        for (int c = 0; c < 3; ++c)
            s.window().spinRows.setValue(0, c, m0[c]);
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_EQ(s.phase().operatorRotations.size(), std::size_t(road.table->rows));
        const auto image = [&](std::size_t o) {
            const Eigen::Matrix3d& R = rotations[o];
            return Eigen::Vector3d(road.table->factor[o] * R.determinant() * R * m0);
        };

        // Where the atoms stand: x_before = x + origin once transferred.
        Eigen::Vector3d origin = Eigen::Vector3d::Zero();
        const auto expectSum = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& p = s.phase();
            const std::vector<const MagMode*> phases{&p};
            const AtomInfo& site = *p.sites[0];
            int checked = 0;
            for (int h = -3; h <= 3; ++h)
                for (int k = -3; k <= 3; ++k)
                    for (int l = -3; l <= 3; ++l) {
                        const Eigen::Vector3d H(h, k, l);
                        if (H.isZero()) continue;
                        hkl r(h, k, l, phases, 1, Eigen::Vector3d(h || k ? 0 : 1, 0, h || k ? 1 : 0), 0);
                        r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
                        r.calcFn();
                        r.calcFm();
                        const Eigen::Vector3d q(H[0] / p.a, H[1] / p.b, H[2] / p.c);
                        const double sinOverLambda = q.norm() / 2;
                        const double T = std::exp(-site.B * sinOverLambda * sinOverLambda);
                        Eigen::Vector3cd sum = Eigen::Vector3cd::Zero();
                        cd nuclear = 0;
                        for (std::size_t o = 0; o < 4; ++o) {
                            const cd wave = std::exp(cd(0, -2 * pi * H.dot(rotations[o] * x0 - origin)));
                            sum += (hkltest::p0 * hkltest::j0(site, sinOverLambda) * T * wave) * image(o).cast<cd>();
                            nuclear += site.occupancy * cd(site.scatteringLengthRe, site.scatteringLengthIm) * T * wave;
                        }
                        EXPECT_LT((r.FM - sum).norm(), 1e-9) << H.transpose();
                        ASSERT_FALSE(r.FN.empty() || r.FN[0].empty());
                        EXPECT_LT(std::abs(r.FN[0][0] - nuclear), 1e-9) << H.transpose();
                        ++checked;
                    }
            EXPECT_EQ(checked, 342);
        };
        // Each site's moment is the image of m0 under the operation that puts it where it is.
        const auto expectImages = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& p = s.phase();
            ASSERT_EQ(p.sites.size(), 4u);
            std::vector<bool> met(4, false);
            for (const AtomInfo* site : p.sites) {
                ASSERT_NE(site, nullptr);
                std::size_t o = 0;
                while (o < 4 && (wrapped(rotations[o] * x0 - origin) - wrapped(site->position)).norm() > 1e-6)
                    ++o;
                ASSERT_LT(o, 4u) << site->position.transpose();
                met[o] = true;
                EXPECT_LT((site->moment.real() - image(o)).norm(), 1e-9) << o;
                EXPECT_LT(site->moment.imag().norm(), 1e-9) << o;
                if (!p.useBasisVectors) {
                    EXPECT_LT((site->momentReal - image(o)).norm(), 1e-9) << o;
                }
            }
            EXPECT_EQ(std::count(met.begin(), met.end(), true), 4);
        };
        expectSum("unsplit");

        s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
        SpaceGroupInfo_window* w = s.window().spaceGroupInfoWindow;
        ASSERT_NE(w, nullptr);
        Ui::SpaceGroupInfo_window& f = *w->ui;
        f.tabWidget->setCurrentIndex(road.tab);
        QLineEdit* label = road.tab == 0 ? f.sgLabel : road.tab == 1 ? f.msgLabel : f.mssgLabel;
        retype(label, road.tab == 2 ? QStringLiteral("P1.1(a,b,g)0") : QStringLiteral("P1"));
        ASSERT_EQ(label->styleSheet(), QStringLiteral("color: green;"));
        if (road.parentLabel) {
            f.tabWidget->setCurrentIndex(0);
            retype(f.sgLabel, QString::fromUtf8(road.parentLabel));
            ASSERT_EQ(f.sgLabel->styleSheet(), QStringLiteral("color: green;"));
        }
        const bool moved = !road.origin.isZero();
        if (moved) {
            retype(f.TstringSG, QStringLiteral("(a,b,c;%1,%2,%3)")
                                    .arg(road.origin[0])
                                    .arg(road.origin[1])
                                    .arg(road.origin[2]));
            ASSERT_EQ(f.TstringSG->styleSheet(), QStringLiteral("color: green;"));
        }
        f.tabWidget->setCurrentIndex(3);
        if (!f.splitSites->isChecked()) QTest::mouseClick(f.splitSites, Qt::LeftButton);
        ASSERT_TRUE(f.splitSites->isChecked());
        if (moved) {
            if (!f.convertPositions->isChecked()) QTest::mouseClick(f.convertPositions, Qt::LeftButton);
            if (f.convertLattice->isChecked()) QTest::mouseClick(f.convertLattice, Qt::LeftButton);
            ASSERT_TRUE(f.convertPositions->isChecked());
            ASSERT_FALSE(f.convertLattice->isChecked());
            origin = road.origin;
        }
        QPushButton* button = road.tab == 0 ? f.transferSG : road.tab == 1 ? f.transferMSG : f.transferMSSG;
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        w->close();
        QApplication::processEvents();
        ASSERT_EQ(s.phase().useMSG, road.tab == 1);
        ASSERT_EQ(s.phase().useMSSG, road.tab == 2);
        ASSERT_EQ(s.phase().useBasisVectors, road.tab == 1);
        expectImages("split");
        expectSum("split");
        ASSERT_TRUE(s.apply().isEmpty());
        expectImages("split and applied");
        expectSum("split and applied");

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("iron.xml"));
        ASSERT_TRUE(s.saveAs(file).isEmpty());
        ASSERT_TRUE(s.open(file).isEmpty());
        ASSERT_EQ(s.phase().useMSG, road.tab == 1);
        ASSERT_EQ(s.phase().useMSSG, road.tab == 2);
        expectImages("saved and opened again");
        expectSum("saved and opened again");
    }
}

} // namespace

// Groups typed into the group box by their BNS name (of a type I group only its number) and by their number (a sample of the groups' table of
// the export tests, every centring and anti-centring among them), in the cell of the table's line, one
// magnetic iron at a general position with a moment in a general direction (none in a grey group), Apply,
// File > Export > mcif: the file's operations are the line's (spglib's group), and a number written is the
// line's with its name.
TEST(TypedMagneticGroups, EveryGroupTypedByNameOrNumberExportsItsGroup)
{
    QFile f(fixturePath(QStringLiteral("formats/data/bns_exports.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    int rows = 0;
    while (!f.atEnd()) {
        const QStringList part = QString::fromUtf8(f.readLine()).trimmed().split(QStringLiteral(" | "));
        // The standard setting's lines.
        if (part.size() != 8 || part[3] != QLatin1String("a,b,c;0,0,0")) continue;
        const std::vector<Symmetry_operator> want = cif::withCentrings(
            [&] {
                std::vector<Symmetry_operator> ops;
                for (const QString& t : part[6].split(QLatin1Char(';'))) {
                    Symmetry_operator o;
                    EXPECT_TRUE(cif::parseTriplet(t, true, o, nullptr)) << t.toStdString();
                    ops.push_back(o);
                }
                return ops;
            }(),
            [&] {
                std::vector<Symmetry_operator> ops;
                for (const QString& t : part[7].split(QLatin1Char(';'))) {
                    Symmetry_operator o;
                    EXPECT_TRUE(cif::parseTriplet(t, true, o, nullptr)) << t.toStdString();
                    ops.push_back(o);
                }
                return ops;
            }());
        const bool grey = part[7].contains(QLatin1String("x,y,z,-1"));
        const QStringList cell = part[4].split(QLatin1Char(' '));
        // A type-I group's name is the space group's symbol, which types a plain phase: by its number only.
        const bool plainName = !part[2].contains(QLatin1Char('\'')) && !part[2].contains(QLatin1Char('_'));
        for (const QString& typed : plainName ? QStringList{part[1]} : QStringList{part[2], part[1]}) {
            SCOPED_TRACE(QStringLiteral("%1 %2 typed as '%3'").arg(part[1], part[2], typed).toStdString());
            ++rows;
            auto s = std::make_unique<StructureWindow>();
            s->typeGroup(typed);
            s->typeCell(cell[0].toDouble(), cell[1].toDouble(), cell[2].toDouble(), cell[3].toDouble(),
                        cell[4].toDouble(), cell[5].toDouble());
            s->typeSites({{QStringLiteral("MFE3"), {0.1234, 0.2718, 0.3617}, 0.3, 1}});
            s->apply();
            if (!grey) {
                const double m[3] = {1.1, -0.6, 2.3};
                for (int c = 0; c < 3; ++c)
                    s->window().spinRows.setValue(0, c, m[c]);
                s->apply();
            }
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("typed.mcif"));
            bool ok = false;
            const QStringList shown = texts(boxesShownBy([&] { ok = s->window().exportCifFile(file, true); }));
            ASSERT_TRUE(ok) << shown.join('\n').toStdString();
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            const QByteArray text = out.readAll();
            cif::Structure back;
            QString why;
            ASSERT_TRUE(cif::readCif(text, back, &why)) << why.toStdString();
            EXPECT_TRUE(cif::sameOperationSet(cif::withCentrings(back.operations, back.centrings), want, true))
                << text.toStdString();
            EXPECT_EQ(back.bnsNumber.toStdString(), part[1].toStdString()) << text.toStdString();
            EXPECT_EQ(back.bnsName.toStdString(), part[2].toStdString());
            leaveSession(s);
        }
    }
    EXPECT_GE(rows, 150);
}

// Each group of the sample given by its BNS number alone in an mCIF (in the standard setting and in two
// others, with transform_BNS_Pp_abc), opened by the window: the crystal system, which ties the powder fit's
// cell, is the same on the first open, after Apply and after Save as and reopening.
TEST(TypedMagneticGroups, AGroupGivenByItsNumberHasOneCrystalSystemOnEveryRoad)
{
    QFile f(fixturePath(QStringLiteral("formats/data/bns_exports.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    int rows = 0;
    for (int n = 0; !f.atEnd(); ++n) {
        const QStringList part = QString::fromUtf8(f.readLine()).trimmed().split(QStringLiteral(" | "));
        // every third group, in its three settings
        if (part.size() != 8 || n / 3 % 3 != 0) continue;
        SCOPED_TRACE(QStringLiteral("%1 in '%2'").arg(part[1], part[3]).toStdString());
        ++rows;
        const QStringList cell = part[4].split(QLatin1Char(' '));
        QString text = QStringLiteral("data_number\n");
        if (part[3] != QLatin1String("a,b,c;0,0,0"))
            text += QStringLiteral("_space_group_magn.transform_BNS_Pp_abc  '%1'\n").arg(part[3]);
        text += QStringLiteral("_space_group_magn.number_BNS  %1\n").arg(part[1]);
        const char* axes[] = {"length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"};
        for (int i = 0; i < 6; ++i)
            text += QStringLiteral("_cell_%1  %2\n").arg(QLatin1String(axes[i]), cell[i]);
        text += QStringLiteral("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                               "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nFe1 Fe3+ 0.1234 0.2718 0.3617 0.005\n");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("number.mcif"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }
        auto s = std::make_unique<StructureWindow>();
        bool ok = false;
        const QStringList opened = texts(boxesShownBy([&] { ok = s->window().loadCifFile(file, false); }));
        ASSERT_TRUE(ok) << opened.join('\n').toStdString();
        const std::string first = s->phase().crystalSystem.toStdString();
        s->apply();
        EXPECT_EQ(s->phase().crystalSystem.toStdString(), first) << "after Apply";
        const QString saved = dir.filePath(QStringLiteral("number.xml"));
        s->saveAs(saved);
        s->open(saved);
        EXPECT_EQ(s->phase().crystalSystem.toStdString(), first) << "saved and reopened";
        leaveSession(s);
    }
    EXPECT_GE(rows, 60);
}
