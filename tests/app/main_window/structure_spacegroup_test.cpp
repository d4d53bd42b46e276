// The space-group entry of the main window, typed into as a person would: the entry's text and colour, the
// origin/axes choice beside it, the cell locks and the phase.
#include "widgets/customwidgets.h"
#include "tools/crystal/spacegroupinfo_window.h"
#include "app/main_window/bv_window.h"
#include "ui_spacegroupinfo_window.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "model/atominfo.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "tests/core/model/hkl_test_helpers.h"
#include "widget_test_support.h"

#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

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
// typed magnetic group, an mCIF written and opened, the basis-vector window, the tables' Transfer, a plain
// group typed over the coefficients): what the spin table shows is what the model holds (moments, or the
// coefficients of basis vectors, here the one vector (0 0 1), as 2a of 4/mm'm' allows), the sums use and
// Save as keeps. The magnetic amplitude is checked against a sum over the two body-centred atoms of the
// cell, each carrying (0, 0, 2.5).
TEST(MomentRoads, KeepTheMomentsShownCalculatedAndSaved)
{
    using cd = std::complex<double>;
    constexpr double pi = 3.141592653589793;
    const auto retype = [](QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    const auto transfer = [&](StructureWindow& s, const char* group) {
        s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
        SpaceGroupInfo_window* w = s.window().spaceGroupInfoWindow;
        ASSERT_NE(w, nullptr);
        Ui::SpaceGroupInfo_window& f = *w->ui;
        f.tabWidget->setCurrentIndex(1);
        retype(f.msgLabel, QString::fromUtf8(group));
        ASSERT_EQ(f.msgLabel->styleSheet(), QStringLiteral("color: green;"));
        f.tabWidget->setCurrentIndex(3);
        ASSERT_TRUE(f.transferMSG->isEnabled());
        QTest::mouseClick(f.transferMSG, Qt::LeftButton);
        w->close();
        QApplication::processEvents();
    };
    struct Road
    {
        const char* name;
        std::function<void(StructureWindow&)> take;
        bool coefficients; // the table shows coefficients C1 ... rather than components
        bool magnetic = true; // the phase ends in a magnetic group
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
        {"the basis-vector window: the one vector (0 0 1), used",
         [](StructureWindow& s) {
             s.window().findChild<QAction*>(QStringLiteral("actionBasis_vectors"))->trigger();
             BV_window* w = s.window().bvWindow;
             ASSERT_NE(w, nullptr);
             QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("useBVs")), Qt::LeftButton);
             w->findChild<CustomSpinBox*>(QStringLiteral("numBV"))->setValue(1);
             w->bvRz[0]->setValue(1.0);
             boxesShownBy([w] {
                 QTest::mouseClick(w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok),
                                   Qt::LeftButton);
             });
         },
         true, false},
        {"the tables' Transfer of I4/mm'm'", [&](StructureWindow& s) { transfer(s, "I4/mm'm'"); }, true},
        {"the tables' Transfer, then applied",
         [&](StructureWindow& s) {
             transfer(s, "I4/mm'm'");
             ASSERT_TRUE(s.apply().isEmpty());
         },
         true},
        {"the tables' Transfer, then Im-3m typed and applied",
         [&](StructureWindow& s) {
             transfer(s, "I4/mm'm'");
             s.typeGroup(QStringLiteral("Im-3m"));
             ASSERT_TRUE(s.apply().isEmpty());
         },
         false, false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        clearTestSettings();
        StructureWindow s;
        s.typeBccIron(QStringLiteral("MFE3"));
        ASSERT_TRUE(s.apply().isEmpty());
        s.window().spinRows.setValue(0, 2, 2.5);
        ASSERT_TRUE(s.apply().isEmpty());
        road.take(s);
        ASSERT_EQ(s.phase().useMSG, road.magnetic);

        auto* table = s.window().findChild<QTableWidget*>(QStringLiteral("spinTable"));
        ASSERT_NE(table, nullptr);
        const Eigen::Vector3d shown = road.coefficients ? Eigen::Vector3d(2.5, 0, 0) : Eigen::Vector3d(0, 0, 2.5);
        const auto expectMoment = [&](const char* step) {
            SCOPED_TRACE(step);
            const MagMode& p = s.phase();
            EXPECT_EQ(p.useBasisVectors, road.coefficients);
            EXPECT_EQ(table->horizontalHeaderItem(1)->text(), road.coefficients ? "C1" : "Rx");
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(s.window().spinRows.value(0, c), c < 3 ? shown[c] : 0.0) << c;
            EXPECT_EQ(p.sites[0]->momentReal, shown);
            EXPECT_EQ(p.sites[0]->momentImag, Eigen::Vector3d::Zero());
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
                        // The cell edge and B as the phase holds them (an mCIF keeps fewer digits of B).
                        const double sinOverLambda = H.norm() / p.a / 2;
                        const double T = std::exp(-p.sites[0]->B * sinOverLambda * sinOverLambda);
                        cd sum = 0;
                        for (const Eigen::Vector3d& x : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.5, 0.5, 0.5)})
                            sum += hkltest::p0 * hkltest::j0(*p.sites[0], sinOverLambda) * T * 2.5 *
                                   std::exp(cd(0, -2 * pi * H.dot(x)));
                        EXPECT_LT((r.FM - Eigen::Vector3cd(0, 0, sum)).norm(), 1e-9) << H.transpose();
                        if (std::abs(sum) > 1e-6 && (h || k)) ++magnetic;
                    }
            EXPECT_GT(magnetic, 100);
        };
        expectMoment("taken");
        EXPECT_NEAR(s.phase().a, 2.8665, 1e-4);
        EXPECT_NEAR(s.phase().sites[0]->B, 0.35, 1e-4);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("iron.xml"));
        s.window().askFileName = [&](const QString&, const QString&, const QString&, bool) { return file; };
        const auto trigger = [&](const char* action) {
            return texts(boxesShownBy([&] { s.window().findChild<QAction*>(QLatin1String(action))->trigger(); }));
        };
        ASSERT_TRUE(trigger("actionSave_as").isEmpty());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(road.coefficients ? QStringLiteral("useBasisVectors=\"true\"")
                                                    : QStringLiteral("useBasisVectors=\"false\"")));
        EXPECT_TRUE(text.contains(road.coefficients ? QStringLiteral("Rx=\"2.5\"") : QStringLiteral("Rz=\"2.5\"")));
        ASSERT_TRUE(trigger("actionLoad").isEmpty());
        ASSERT_EQ(s.phase().useMSG, road.magnetic);
        expectMoment("saved and opened again");
    }
}

} // namespace
