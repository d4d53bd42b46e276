// The crystal calculator driven as a person would, opened on a document's host: operators chosen from the
// tables' menus, matrices multiplied and inverted, a bad cell typed, and closed and opened again.
#include "tools/crystal/crystalcalculator.h"
#include "ui_crystalcalculator.h"

#include "crystal_project_host.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "widget_test_support.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class CrystalCalculatorFlow : public ::testing::Test
{
protected:
    void SetUp() override { clearTestSettings(); }
    // As the main window opens it: deleted on close, kept on top.
    CrystalCalculator* open()
    {
        auto* c = new CrystalCalculator(&host, std::make_unique<ProjectCrystalHost>(host));
        c->setAttribute(Qt::WA_DeleteOnClose);
        windowplace::keepOnTop(*c);
        c->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(c));
        return c;
    }
    // The group, cell and sites typed into the panels and applied to the shown phase.
    void type(const QString& group, const structurecalc::Cell& cell, std::vector<phaseedit::SiteRow> sites)
    {
        phaseedit::PhaseEdit r = host.recordOfGroup(group, cell);
        r.sites = std::move(sites);
        r.wavelength = 1;
        r.verticalAxis = Eigen::Vector3d::UnitZ();
        ASSERT_EQ(host.applyTyped(group, r, host.shown), QString());
    }
    void typeMonoclinic()
    {
        type(QStringLiteral("P1"), (structurecalc::Cell() << 5.0, 6.0, 7.0, 90.0, 100.0, 90.0).finished(),
             {ProjectHost::siteRow(QStringLiteral("Fe"), {0.1, 0.2, 0.3}, 0.3),
              ProjectHost::siteRow(QStringLiteral("O"), {0.4, 0.5, 0.6}, 0.3)});
    }
    void typeBccIron()
    {
        type(QStringLiteral("Im-3m"),
             (structurecalc::Cell() << 2.8665, 2.8665, 2.8665, 90, 90, 90).finished(),
             {ProjectHost::siteRow(QStringLiteral("Fe"), {0, 0, 0}, 0.35)});
    }
    // Triggers entry `text` (or entry `index`) of the context menu `owner` opens.
    static void chooseFromMenu(QWidget* owner, const QString& text, int index = -1)
    {
        emit owner->customContextMenuRequested(QPoint(3, 3));
        QMenu* menu = nullptr;
        for (QMenu* m : owner->findChildren<QMenu*>())
            if (m->isVisible()) menu = m;
        ASSERT_NE(menu, nullptr);
        QAction* chosen = index >= 0 ? menu->actions().value(index) : nullptr;
        for (QAction* a : menu->actions())
            if (!text.isEmpty() && a->text() == text) chosen = a;
        ASSERT_NE(chosen, nullptr) << text.toStdString();
        ASSERT_TRUE(chosen->isEnabled()) << text.toStdString();
        chosen->trigger();
        menu->close();
    }
    static void setCells(QTableWidget* t, const QStringList& texts)
    {
        for (int i = 0; i < 9; ++i)
            t->item(i / 3, i % 3)->setText(texts[i]);
    }
    ProjectHost host;
};

TEST_F(CrystalCalculatorFlow, OperatorsFromTheMenusMultiplyAndInvert)
{
    typeBccIron();
    CrystalCalculator* c = open();
    ASSERT_NE(c, nullptr);
    Ui::CrystalCalculator& f = *c->ui;
    f.tabWidget->setCurrentIndex(3);
    chooseFromMenu(f.mat1, "4+ 0,0,z");
    chooseFromMenu(f.mat2, "4+ 0,0,z");
    chooseFromMenu(f.mat, "6+ 0,0,z");
    EXPECT_EQ(f.mat->item(0, 1)->text(), "-1");
    QTest::mouseClick(f.pushButton, Qt::LeftButton);
    EXPECT_EQ(f.mat3->toolTip(), "2 0,0,z");
    EXPECT_EQ(f.mat3->item(0, 0)->text(), "-1");
    EXPECT_EQ(f.mat3->item(2, 2)->text(), "1");
    EXPECT_EQ(f.mat->toolTip(), "6+ 0,0,z");
    EXPECT_EQ(f.invmat->toolTip(), "6- 0,0,z");
    EXPECT_EQ(f.invmat->item(1, 1)->text(), "1");
    EXPECT_EQ(f.mat1->toolTip(), "4+ 0,0,z");

    // The inverse into matrix 3 ("mat") and once more: 6+ again.
    chooseFromMenu(f.invmat, "copy to matrix 3");
    QTest::mouseClick(f.pushButton, Qt::LeftButton);
    EXPECT_EQ(f.invmat->toolTip(), "6+ 0,0,z");

    // A singular matrix: no inverse, said plainly; a bad cell of matrix 2 at row 2, column 3.
    setCells(f.mat, {"0", "0", "0", "0", "0", "0", "0", "0", "0"});
    f.mat1->item(1, 2)->setText("abc");
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(f.pushButton, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_EQ(boxes[0].text, "Please enter a valid number for M2<sub>23</sub>");
    EXPECT_EQ(f.invmat->item(0, 0)->text(), "singular");
    EXPECT_EQ(f.invmat->toolTip(), "NaO");
    EXPECT_EQ(f.mat->toolTip(), "NaO");
    // 1/3 is shown with six digits.
    setCells(f.mat, {"3", "0", "0", "0", "1", "0", "0", "0", "1"});
    f.mat1->item(1, 2)->setText("0");
    QTest::mouseClick(f.pushButton, Qt::LeftButton);
    EXPECT_EQ(f.invmat->item(0, 0)->text(), "0.333333");
}

TEST_F(CrystalCalculatorFlow, ClosingForgetsItAndReopeningStartsFromTheDefaults)
{
    typeMonoclinic();
    CrystalCalculator* c = open();
    ASSERT_NE(c, nullptr);
    c->ui->pos2z->setValue(2.0);
    c->close();
    QApplication::processEvents();
    EXPECT_NE(std::find(host.forgotten.begin(), host.forgotten.end(), c), host.forgotten.end());
    c = open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ui->pos2z->value(), 1.0);
    EXPECT_NEAR(c->ui->distance->value(), 7.0, 1e-3);
}

} // namespace
