// The space-group tables' road through the main window: opened from its action on a typed bcc iron phase
// and raised on a second request, and a transfer shown in the main window's panels. The window itself is
// tested on a document's host (tests/tools/crystal).
#include "tools/crystal/spacegroupinfo_window.h"
#include "ui_spacegroupinfo_window.h"

#include "model/magmode.h"
#include "message_boxes.h"
#include "structure_fixture.h"

#include <QAction>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SpaceGroupTablesRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings store(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
        store.remove(QStringLiteral("Quorvex/SGWsize"));
        store.remove(QStringLiteral("Quorvex/SGWpos"));
        s.typeBccIron();
        s.apply();
    }
    SpaceGroupInfo_window* open()
    {
        s.window().findChild<QAction*>("actionSpace_group_tables")->trigger();
        return s.window().spaceGroupInfoWindow;
    }
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    StructureWindow s;
};

TEST_F(SpaceGroupTablesRoad, BrowsesGroupsAndSettings)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    EXPECT_EQ(w->windowTitle(), "Space group tables");
    EXPECT_EQ(f.sgLabel->text(), "Im-3m");
    EXPECT_TRUE(f.sgOutput->toPlainText().startsWith("96 operators in space group Im-3m:"));
    EXPECT_TRUE(f.sgOutput->toPlainText().contains("(1/2 1/2 1/2)+ set"));
    EXPECT_TRUE(f.sgOutput->toPlainText().contains("Wyckoff positions:"));
    EXPECT_EQ(f.TstringSG->text(), "(a, b, c; 0, 0, 0)");
    EXPECT_EQ(f.TrotSG->item(1, 1)->text(), "1");
    EXPECT_EQ(f.TrotSG->item(0, 1)->text(), "0");

    retype(f.TstringSG, "(b,a,-c;0,0,0)");
    EXPECT_EQ(f.TstringSG->styleSheet(), "color: green;");
    const char* rows[3][3] = {{"0", "1", "0"}, {"1", "0", "0"}, {"0", "0", "-1"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(f.TrotSG->item(r, c)->text(), rows[r][c]);
    EXPECT_TRUE(f.transformSG->isEnabled());
    retype(f.TstringSG, "word");
    EXPECT_EQ(f.TstringSG->styleSheet(), "color: red;");
    EXPECT_EQ(f.TrotSG->item(0, 1)->text(), "1"); // tables as they were
    EXPECT_FALSE(f.transformSG->isEnabled());
    EXPECT_FALSE(f.transferSG->isEnabled());
    // A translation cell rewrites the basis text from the tables, which is then understood again.
    f.TtransSG->item(0, 0)->setText("0.5000001");
    EXPECT_EQ(f.TtransSG->item(0, 0)->text(), "0.5");
    EXPECT_EQ(f.TstringSG->styleSheet(), "color: green;");
    EXPECT_TRUE(f.TstringSG->text().contains("1/2")) << f.TstringSG->text().toStdString();
    EXPECT_TRUE(f.transformSG->isEnabled());

    f.sgSystem->setCurrentText("tetragonal");
    EXPECT_EQ(f.sgLabel->text(), "P4");
    f.sgSystem->setCurrentText("cubic");
    EXPECT_EQ(f.sgList->count(), 36);
    EXPECT_EQ(f.sgLabel->text(), "P23");
    retype(f.sgLabel, "62#");
    EXPECT_EQ(f.sgLabel->text(), "Pnma");
    EXPECT_EQ(f.sgSystem->currentText(), "orthorhombic");
    EXPECT_EQ(f.sgList->currentText(), "62: Pnma");

    retype(f.sgLabel, "Fd-3m");
    ASSERT_NE(w->originChoice, nullptr);
    EXPECT_EQ(w->originChoice->currentText(), "Origin choice 2");
    EXPECT_TRUE(f.sgOutput->toPlainText().startsWith("192 operators in space group Fd-3m (Origin choice 2):"));
    w->originChoice->setCurrentIndex(0);
    EXPECT_TRUE(f.sgOutput->toPlainText().startsWith("192 operators in space group Fd-3m (Origin choice 1):"));
    EXPECT_EQ(f.sgLabel->text(), "Fd-3m");
    retype(f.sgLabel, "Pnma");
    EXPECT_EQ(w->originChoice, nullptr);
    retype(f.sgLabel, "Xyz");
    EXPECT_EQ(f.sgLabel->styleSheet(), "color: red;");
    EXPECT_FALSE(f.transferSG->isEnabled());
    EXPECT_TRUE(f.sgOutput->toPlainText().contains("space group Pnma")); // the last output stays

    // A second request raises the open window.
    s.window().findChild<QAction*>("actionSpace_group_tables")->trigger();
    EXPECT_EQ(s.window().findChildren<SpaceGroupInfo_window*>().size(), 1);
}

TEST_F(SpaceGroupTablesRoad, TransferThenResetRestoresTheGroupCellAndSites)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    retype(f.sgLabel, "I4/mmm");
    f.tabWidget->setCurrentIndex(3);
    QTest::mouseClick(f.transferSG, Qt::LeftButton);
    EXPECT_EQ(s.phase().spaceGroup, "I4/mmm");
    EXPECT_EQ(s.phase().operators.size(), 32u);
    EXPECT_EQ(s.phase().crystalSystem, "tetragonal");
    EXPECT_EQ(s.window().findChild<QLineEdit*>("space_group")->text(), "I4/mmm");

    // In a setting typed without Transform: the operations are those of that setting, C-centred here.
    f.tabWidget->setCurrentIndex(0);
    retype(f.sgLabel, "P4/mmm");
    retype(f.TstringSG, "(a-b,a+b,c;0,0,0)");
    f.tabWidget->setCurrentIndex(3);
    QTest::mouseClick(f.transferSG, Qt::LeftButton);
    EXPECT_EQ(s.phase().spaceGroup, "P4/mmm");
    EXPECT_EQ(s.phase().operators.size(), 32u);
    EXPECT_EQ(s.phase().sgTransformation.rotation(0, 1), 1.0);
    EXPECT_EQ(s.phase().sgTransformation.rotation(1, 0), -1.0);

    QTest::mouseClick(f.resetSymmetry, Qt::LeftButton);
    EXPECT_EQ(s.phase().spaceGroup, "Im-3m");
    EXPECT_TRUE(sginfo::isIdentity(s.phase().sgTransformation));
    EXPECT_EQ(s.phase().operators.size(), 96u);
    EXPECT_EQ(s.phase().a, 2.8665);
    ASSERT_EQ(s.phase().sites.size(), 1u);
    EXPECT_EQ(s.phase().sites[0]->position, Eigen::Vector3d::Zero());
    EXPECT_EQ(s.phase().cellAtoms.size(), 2u); // regenerated
}

// The issue's road: the tables open on LaMnO3, a applied in the main window, then the Preview tab's Reset
// symmetry: the tables changed nothing, so a stays as applied and nothing is asked. After a Transfer of
// theirs, a second a applied in the main window is named before a reset would overwrite it.
TEST_F(SpaceGroupTablesRoad, ResetSymmetryKeepsACellAppliedInTheMainWindow)
{
    s.typeLaMnO3();
    ASSERT_TRUE(s.apply().isEmpty());
    const QString group = s.phase().spaceGroup;
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    s.number("cell_a")->setValue(6.5367);
    ASSERT_TRUE(s.apply().isEmpty());
    f.tabWidget->setCurrentIndex(3);
    EXPECT_TRUE(texts(boxesShownBy([&] { QTest::mouseClick(f.resetSymmetry, Qt::LeftButton); })).isEmpty());
    EXPECT_EQ(s.phase().a, 6.5367);
    EXPECT_EQ(s.phase().spaceGroup, group);

    retype(f.sgLabel, "P1");
    f.tabWidget->setCurrentIndex(3);
    QTest::mouseClick(f.transferSG, Qt::LeftButton);
    ASSERT_EQ(s.phase().spaceGroup, "P1");
    s.number("cell_a")->setValue(7.5367);
    ASSERT_TRUE(s.apply().isEmpty());
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { QTest::mouseClick(f.resetSymmetry, Qt::LeftButton); }, QMessageBox::No);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("a 6.5367 -> 7.5367")) << boxes[0].text.toStdString();
    EXPECT_EQ(s.phase().a, 7.5367);
    EXPECT_EQ(s.phase().spaceGroup, "P1");
    ASSERT_EQ(
        boxesShownBy([&] { QTest::mouseClick(f.resetSymmetry, Qt::LeftButton); }, QMessageBox::Yes).size(),
        1u);
    EXPECT_EQ(s.phase().a, 6.5367);
    EXPECT_EQ(s.phase().spaceGroup, group);
    EXPECT_EQ(s.phase().sites.size(), 4u);
}

// A rhombohedral magnetic group transferred onto the body-centred iron phase: the phase takes the lattice
// of the group's operations, as a phase of that group typed afresh has it, not the letter of Im-3m before.
TEST_F(SpaceGroupTablesRoad, AMagneticTransferTakesTheLatticeOfItsGroup)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    f.tabWidget->setCurrentIndex(1);
    retype(f.msgLabel, "R-3'm'");
    ASSERT_EQ(f.msgLabel->styleSheet(), "color: green;");
    f.tabWidget->setCurrentIndex(3);
    ASSERT_TRUE(f.transferMSG->isEnabled());
    QTest::mouseClick(f.transferMSG, Qt::LeftButton);
    const MagMode& p = s.phase();
    ASSERT_TRUE(p.useMSG);
    ASSERT_EQ(p.spaceGroup, "R-3'm'");

    StructureWindow fresh;
    fresh.typeGroup(QStringLiteral("R-3'm'"));
    const MagMode& q = fresh.phase();
    ASSERT_TRUE(q.useMSG);
    EXPECT_EQ(p.centringLetter, q.centringLetter);
    int differ = 0;
    for (int h = -3; h <= 3; ++h)
        for (int k = -3; k <= 3; ++k)
            for (int l = -3; l <= 3; ++l)
                if (p.isForbiddenDueCentering(h, k, l) != q.isForbiddenDueCentering(h, k, l)) ++differ;
    EXPECT_EQ(differ, 0);
}

} // namespace
