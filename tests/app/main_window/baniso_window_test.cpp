// The main window's anisotropic displacement dialog over a real phase: the isotropic start, links on the
// cell texts, a bad cell refused before anything changes, OK writing the site.
#include "app/main_window/baniso_window.h"
#include "app/app_host.h"
#include "message_boxes.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/tensorrestriction.h"
#include "structure_fixture.h"
#include "widget_test_support.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class BanisoDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        structure = std::make_unique<StructureWindow>();
        structure->typeGroup(QStringLiteral("P1"));
        structure->typeCell(4, 4, 4, 90, 90, 90);
        structure->typeSites({{QStringLiteral("Fe"), {0.1, 0.2, 0.3}, 1.6, 1}});
        structure->apply();
        site()->aniso = true;
    }
    AtomInfo* site() { return structure->phase().sites[0]; }
    Baniso_window* open(int code)
    {
        site()->betaConstraint = code;
        Baniso_window* w = openBanisoWindow(structure->window(), 0);
        if (w) w->betaConstraint = code;
        return w;
    }
    static QTableWidget* table(Baniso_window* w) { return w->findChild<QTableWidget*>("Baniso"); }
    QString cell(Baniso_window* w, int r, int c) { return table(w)->item(r, c)->text(); }
    void type(Baniso_window* w, int r, int c, const QString& text) { table(w)->item(r, c)->setText(text); }
    std::unique_ptr<StructureWindow> structure;
};

TEST_F(BanisoDialog, IsotropicStartOfACubicCell)
{
    Baniso_window* w = open(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Anisotropic displacement parameters");
    EXPECT_EQ(cell(w, 0, 0), "0.025");
    EXPECT_EQ(cell(w, 2, 2), "0.025");
    EXPECT_EQ(cell(w, 0, 1), "0");
    EXPECT_TRUE(site()->Baniso->isZero(0.0)); // shown, not written: only OK writes
    EXPECT_EQ(structure->window().banisoWindow, w);
    w->close();
    EXPECT_TRUE(structure->window().banisoWindows.empty());
}

TEST_F(BanisoDialog, LinksOfCodesSevenAndSixteenOnTheTexts)
{
    Baniso_window* w = open(7);
    ASSERT_NE(w, nullptr);
    type(w, 1, 2, "0.002");
    EXPECT_EQ(cell(w, 0, 2), "-0.002");
    EXPECT_EQ(cell(w, 2, 0), "-0.002");
    EXPECT_EQ(cell(w, 2, 1), "0.002");
    type(w, 1, 2, "+0.002");
    EXPECT_EQ(cell(w, 0, 2), "-0.002");
    w->close();

    w = open(16);
    ASSERT_NE(w, nullptr);
    type(w, 0, 0, "0.01");
    EXPECT_EQ(cell(w, 1, 1), "0.01");
    EXPECT_EQ(cell(w, 0, 1), "0.005");
    EXPECT_EQ(cell(w, 1, 0), "0.005");
    EXPECT_EQ(table(w)->item(1, 1)->flags(), Qt::NoItemFlags);
}

TEST_F(BanisoDialog, CodeEightZeroesB12AtOpening)
{
    site()->Baniso.edit() << 0.01, 0.004, 0.003, 0.004, 0.01, 0.002, 0.003, 0.002, 0.02;
    Baniso_window* w = open(8);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(cell(w, 0, 1), "0");
    EXPECT_EQ(cell(w, 1, 0), "0");
    boxesShownBy([w] { QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton); });
    EXPECT_EQ(site()->Baniso(0, 1), 0.0);
    EXPECT_EQ(site()->Baniso(1, 2), 0.0);
}

// No number, or a beta past what the beta boxes and the sample file keep (-99 to 99.99): a box names the
// cell, the dialog stays and the site is as it was; a save would otherwise refuse the model.
TEST_F(BanisoDialog, ABadCellChangesNothingAndKeepsTheDialog)
{
    Baniso_window* w = open(0);
    ASSERT_NE(w, nullptr);
    const Eigen::Matrix3d before = site()->Baniso;
    const struct
    {
        const char* typed;
        const char* says;
    } cases[] = {{"0.0x1", "<sub>12</sub>"},
                 {"100", "<sub>12</sub> = 100 lies outside -99 to 99.99"},
                 {"-99.5", "<sub>12</sub> = -99.5 lies outside -99 to 99.99"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(w, 0, 1, c.typed);
        EXPECT_EQ(cell(w, 1, 0), c.typed); // mirrored as typed
        const std::vector<ShownBox> shown = boxesShownBy([w] {
            QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Warning");
        EXPECT_TRUE(shown[0].text.contains(c.says)) << shown[0].text.toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(*site()->Baniso, before);
    }
    type(w, 0, 1, "0.001");
    boxesShownBy([w] { QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton); });
    EXPECT_DOUBLE_EQ(site()->Baniso(0, 1), 0.001);
    EXPECT_DOUBLE_EQ(site()->Baniso(1, 0), 0.001);
}

// Opening and closing leave the site's betas bit for bit as they were, from a site without betas and from
// refined ones; OK without an edit keeps the digits the cells do not show, an edit commits.
TEST_F(BanisoDialog, OpeningChangesNothingAndAnEditCommits)
{
    auto bits = [](const Eigen::Matrix3d& m) {
        return QByteArray(reinterpret_cast<const char*>(m.data()), int(sizeof(double) * 9));
    };
    auto clickOk = [](Baniso_window* w) {
        boxesShownBy([w] { QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton); });
    };
    Eigen::Matrix3d refined;
    refined << 0.0123456789012, 0.00123456789012, 1e-9, 0.00123456789012, 0.0112233445566, 0, 1e-9, 0, 0.0212345678901;
    for (const Eigen::Matrix3d& start : {Eigen::Matrix3d(Eigen::Matrix3d::Zero()), refined}) {
        site()->Baniso = start;
        const QByteArray before = bits(site()->Baniso);
        Baniso_window* w = open(0);
        ASSERT_NE(w, nullptr);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(bits(site()->Baniso), before);
    }
    Baniso_window* w = open(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(cell(w, 0, 0), "0.0123457");
    clickOk(w);
    EXPECT_EQ(bits(site()->Baniso), bits(refined));

    w = open(0);
    ASSERT_NE(w, nullptr);
    type(w, 0, 0, "0.02");
    clickOk(w);
    Eigen::Matrix3d edited = refined;
    edited(0, 0) = 0.02;
    EXPECT_EQ(bits(site()->Baniso), bits(edited));
}

// A beta changed elsewhere while the dialog is open (through the document's edit call, as a fit's Accept
// makes it) is shown, and stays when OK writes a beta typed in the dialog: only the typed cell is the
// dialog's.
TEST_F(BanisoDialog, OkKeepsABetaChangedElsewhereWhileOpen)
{
    Eigen::Matrix3d refined;
    refined << 0.0123456789012, 0.00123456789012, 0, 0.00123456789012, 0.0112233445566, 0, 0, 0,
        0.0212345678901;
    site()->Baniso = refined;
    Baniso_window* w = open(0);
    ASSERT_NE(w, nullptr);
    AppHost* host = appHostOf(&structure->window());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        Eigen::Matrix3d b = *phases[0]->sites[0]->Baniso;
        b(1, 1) = 0.0155;
        phases[0]->sites[0]->Baniso = b;
        changed.push_back(0);
        return true;
    }));
    // The cell shows the site as it is now; the others keep their texts.
    EXPECT_EQ(cell(w, 1, 1), "0.0155");
    EXPECT_EQ(cell(w, 0, 0), "0.0123457");
    type(w, 0, 0, "0.02");
    EXPECT_TRUE(boxesShownBy([w] {
                    QTest::mouseClick(
                        w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                        Qt::LeftButton);
                }).empty());
    Eigen::Matrix3d expected = refined;
    expected(0, 0) = 0.02;
    expected(1, 1) = 0.0155;
    EXPECT_EQ(*site()->Baniso, expected);
}

TEST_F(BanisoDialog, TheSiteMenuOpensIt)
{
    MainWindowUnderTest& m = structure->window();
    QMenu* menu = siteCellMenu(m, 0, sitetable::B);
    ASSERT_NE(menu, nullptr);
    QAction* betas = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "set betas") betas = a;
    ASSERT_NE(betas, nullptr);
    EXPECT_TRUE(betas->isEnabled());
    betas->trigger();
    menu->close();
    ASSERT_EQ(m.banisoWindows.size(), 1u);
    EXPECT_TRUE(m.banisoWindows[0]->isVisible());
}

} // namespace

// A tensor typed against the site's symmetry (Fe on the 4-fold axis of P4/mmm with beta11 != beta22, no
// links in the cells): OK writes it averaged over the site's operations, as every road a tensor enters
// averages it, and a box names the site and what its U_ij became.
TEST(BanisoDialogSymmetry, ATensorAgainstTheSiteIsAveragedWithAWord)
{
    clearTestSettings();
    StructureWindow structure;
    structure.typeGroup(QStringLiteral("P4/mmm"));
    structure.typeCell(4, 4, 6, 90, 90, 90);
    structure.typeSites({{QStringLiteral("Fe"), {0, 0, 0}, 0.5, 1}});
    structure.apply();
    AtomInfo* site = structure.phase().sites[0];
    site->aniso = true;
    site->betaConstraint = 0;
    Baniso_window* w = openBanisoWindow(structure.window(), 0);
    ASSERT_NE(w, nullptr);
    w->betaConstraint = 0;
    auto* table = w->findChild<QTableWidget*>("Baniso");
    table->item(0, 0)->setText("0.01");
    table->item(1, 1)->setText("0.004");
    table->item(2, 2)->setText("0.003");
    const std::vector<ShownBox> shown = boxesShownBy([w] {
        QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains("break the symmetry")) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains("site 1 (")) << shown[0].text.toStdString();
    site = structure.phase().sites[0];
    EXPECT_NEAR((*site->Baniso)(0, 0), 0.007, 1e-12);
    EXPECT_NEAR((*site->Baniso)(1, 1), 0.007, 1e-12);
    EXPECT_NEAR((*site->Baniso)(2, 2), 0.003, 1e-12);
}

// A site 3 mÅ off the 4-fold axis of P4 (a = 4 Å) is on it for the cell generation, the fit's rows and
// Apply's average: the dialog locks B22 to B11 as they do, and what OK writes Apply keeps as it is.
TEST_F(BanisoDialog, ASiteAFewMilliAngstromOffAnAxisHasTheAxisLocks)
{
    structure->typeGroup(QStringLiteral("P4"));
    structure->typeCell(4, 4, 6, 90, 90, 90);
    structure->typeSites({{QStringLiteral("Fe"), {0.00075, 0, 0.3}, 1.6, 1}});
    structure->apply();
    site()->aniso = true;
    Baniso_window* w = openBanisoWindow(structure->window(), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(table(w)->item(1, 1)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(table(w)->item(0, 1)->flags(), Qt::NoItemFlags);
    type(w, 0, 0, "0.012");
    EXPECT_EQ(cell(w, 1, 1), "0.012");
    type(w, 2, 2, "0.02");
    boxesShownBy([w] {
        QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    Eigen::Matrix3d expected = Eigen::Matrix3d::Zero();
    expected.diagonal() << 0.012, 0.012, 0.02;
    EXPECT_EQ(*site()->Baniso, expected);
    const QStringList said = structure->apply();
    EXPECT_TRUE(said.filter(QStringLiteral("break")).isEmpty()) << said.join('\n').toStdString();
    EXPECT_EQ(*site()->Baniso, expected);
}

// Fe at (0, 0.3, 0) of P321 (hexagonal axes) lies on the 2-fold along b, (x, y, z) -> (-x, -x + y, -z): beta
// = R beta R^T holds B12 = B11 / 2 and B13 = 2 B23, a pattern no code names. The dialog locks B12 and B13 and
// ties them to B11 and B23 as it does for the named patterns; what OK writes keeps the 2-fold (checked
// here against R beta R^T) and Apply keeps it without a word.
TEST_F(BanisoDialog, ASiteWhosePatternNoCodeNamesIsLockedAndTiedByItsOwnOperations)
{
    structure->typeGroup(QStringLiteral("P321"));
    structure->typeCell(5, 5, 6, 90, 90, 120);
    structure->typeSites({{QStringLiteral("Fe"), {0, 0.3, 0}, 1.6, 1}});
    ASSERT_TRUE(structure->apply().isEmpty());
    ASSERT_EQ(site()->betaConstraint, TensorRestriction::unnamedCode);
    site()->aniso = true;
    Baniso_window* w = openBanisoWindow(structure->window(), 0);
    ASSERT_NE(w, nullptr);
    struct Cell
    {
        int row, column;
        bool locked;
    };
    for (const Cell& c : {Cell{0, 1, true}, Cell{0, 2, true}, Cell{0, 0, false}, Cell{1, 1, false},
                          Cell{2, 2, false}, Cell{1, 2, false}})
        EXPECT_EQ(table(w)->item(c.row, c.column)->flags() == Qt::NoItemFlags, c.locked) << c.row << c.column;
    type(w, 0, 0, "0.012");
    type(w, 1, 1, "0.02");
    type(w, 2, 2, "0.015");
    type(w, 1, 2, "0.002");
    EXPECT_EQ(cell(w, 0, 1), "0.006");
    EXPECT_EQ(cell(w, 1, 0), "0.006");
    EXPECT_EQ(cell(w, 0, 2), "0.004");
    EXPECT_EQ(cell(w, 2, 0), "0.004");
    const QStringList said = texts(boxesShownBy([w] {
        QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }));
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    Eigen::Matrix3d R;
    R << -1, 0, 0, -1, 1, 0, 0, 0, -1;
    const Eigen::Matrix3d beta = *site()->Baniso;
    EXPECT_LT((R * beta * R.transpose() - beta).cwiseAbs().maxCoeff(), 1e-12) << beta;
    EXPECT_NEAR(beta(0, 0), 0.012, 1e-15);
    EXPECT_NEAR(beta(1, 1), 0.02, 1e-15);
    const QStringList applied = structure->apply();
    EXPECT_TRUE(applied.filter(QStringLiteral("break")).isEmpty()) << applied.join('\n').toStdString();
    EXPECT_EQ(*site()->Baniso, beta);
}

// With the special-position check off, Apply still gives a site the code of where it stands: moved onto
// the 4-fold of P4 the dialog locks B22 to B11 (symmetry fixes it), moved off again it leaves B22 free, where
// the old code's link would have overwritten a typed B22 whenever B11 was typed.
TEST_F(BanisoDialog, WithTheSpecialPositionCheckOffTheLocksFollowTheSite)
{
    structure->window().settings.checkspecial = false;
    structure->typeGroup(QStringLiteral("P4"));
    structure->typeCell(4, 4, 6, 90, 90, 90);
    structure->typeSites({{QStringLiteral("Fe"), {0.1, 0.2, 0.3}, 1.6, 1}});
    structure->apply();
    EXPECT_EQ(site()->betaConstraint, 0);
    for (const bool onAxis : {true, false}) {
        SCOPED_TRACE(onAxis ? "onto the axis" : "off it again");
        structure->typeSites({{QStringLiteral("Fe"), onAxis ? Eigen::Vector3d(0, 0, 0.3) : Eigen::Vector3d(0.1, 0.2, 0.3),
                               1.6, 1}});
        structure->apply();
        site()->aniso = true;
        Baniso_window* w = openBanisoWindow(structure->window(), 0);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(table(w)->item(1, 1)->flags() == Qt::NoItemFlags, onAxis);
        if (!onAxis) type(w, 1, 1, "0.02");
        type(w, 0, 0, "0.012");
        EXPECT_EQ(cell(w, 1, 1), onAxis ? "0.012" : "0.02");
        w->close();
    }
}
