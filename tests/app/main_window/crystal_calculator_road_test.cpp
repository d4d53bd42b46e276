// The crystal calculator's road through the main window: opened from its action on typed phases (titled
// and kept on top, its defaults those of the shown phase, raised on a second request), and an atom of the
// main 3-D view copied into a position with its marker found on that atom. The window itself is tested on
// a document's host (tests/tools/crystal).
#include "tools/crystal/crystalcalculator.h"
#include "ui_crystalcalculator.h"

#include "model/magmode.h"
#include "structure_fixture.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "widgets/window_place.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

class CrystalCalculatorFlow : public ::testing::Test
{
protected:
    CrystalCalculator* open()
    {
        s.window().findChild<QAction*>("actionCrystal_calculator")->trigger();
        CrystalCalculator* c = s.window().crystalCalculator;
        if (c) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(c));
        }
        return c;
    }
    void typeMonoclinic()
    {
        s.typeGroup("P1");
        s.typeCell(5.0, 6.0, 7.0, 90.0, 100.0, 90.0);
        s.typeSites({{"Fe", {0.1, 0.2, 0.3}, 0.3, 1}, {"O", {0.4, 0.5, 0.6}, 0.3, 1}});
        s.apply();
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
    StructureWindow s;
};

TEST_F(CrystalCalculatorFlow, OpensWithTheDefaultsOfTheShownPhase)
{
    typeMonoclinic();
    CrystalCalculator* c = open();
    ASSERT_NE(c, nullptr);
    const Ui::CrystalCalculator& f = *c->ui;
    EXPECT_EQ(c->windowTitle(), "Crystal calculator");
    EXPECT_TRUE(windowplace::keptOnTop(*c));
    EXPECT_EQ(f.label_distance->text(), QString::fromUtf8("Distance (\u212B):"));
    EXPECT_EQ(f.tabWidget->tabText(0), " Distances");
    EXPECT_EQ(f.tabWidget->currentIndex(), 0);
    EXPECT_NEAR(f.distance->value(), 7.0, 1e-3);  // |c|
    EXPECT_NEAR(f.angle->value(), 100.0, 1e-2);   // beta
    // At (0,1,0) between -b and c - b: cos = b^2 / (b sqrt(b^2 + c^2)), b perpendicular to c.
    EXPECT_NEAR(f.angle2->value(), std::acos(6.0 / std::sqrt(36.0 + 49.0)) / kDeg, 1e-3);
    // a x c points along -b*, which is -b in a monoclinic cell with unique axis b.
    EXPECT_NEAR(f.cvec3x->value(), 0.0, 1e-3);
    EXPECT_NEAR(f.cvec3y->value(), -1.0, 1e-3);
    EXPECT_NEAR(f.cvec3z->value(), 0.0, 1e-3);
    struct Box { QDoubleSpinBox* box; int decimals; double lo, hi; };
    for (const Box& b : {Box{f.pos1x, 5, -99.99, 99.99}, Box{f.distance, 3, 0, 999.999}, Box{f.angle, 2, -360, 360},
                         Box{f.angle2, 3, 0, 999.999}, Box{f.cvec3z, 3, -99.99, 99.99}}) {
        EXPECT_EQ(b.box->decimals(), b.decimals) << b.box->objectName().toStdString();
        EXPECT_EQ(b.box->minimum(), b.lo);
        EXPECT_EQ(b.box->maximum(), b.hi);
    }
    EXPECT_EQ(f.vec2type->count(), 5);
    EXPECT_EQ(f.vec2type->itemText(4), "Busing-Levy");

    // A second request raises the open one.
    s.window().findChild<QAction*>("actionCrystal_calculator")->trigger();
    EXPECT_EQ(s.window().crystalCalculator, c);
    EXPECT_EQ(s.window().findChildren<CrystalCalculator*>().size(), 1);
}

TEST_F(CrystalCalculatorFlow, AnAtomCopiedIntoAPositionGetsItsMarkerOnTheAtom)
{
    typeMonoclinic();
    CrystalCalculator* c = open();
    ASSERT_NE(c, nullptr);
    Ui::CrystalCalculator& f = *c->ui;
    GLWidget* view = s.window().structureView;
    // An atom of the structure away from the block's centre.
    GLSphere* atom = nullptr;
    for (const auto& e : view->scene.actors)
        if (auto* sphere = dynamic_cast<GLSphere*>(e.second); sphere && sphere->name.startsWith("O")) atom = sphere;
    ASSERT_NE(atom, nullptr);
    const Eigen::Vector3d at = atom->position;
    view->setAtomSelected(at);
    ASSERT_EQ(view->selectedSpheres.size(), 1u);
    chooseFromMenu(f.label_pos1, "copy selected atom position");
    QTest::mouseClick(f.pushButton, Qt::LeftButton);
    const GLObject* p1 = nullptr;
    for (const auto& e : view->scene.labelActors)
        if (e.second->name == "p1") p1 = e.second;
    ASSERT_NE(p1, nullptr);
    EXPECT_LT((p1->position - at).norm(), 1e-4) << "marker at " << p1->position.transpose() << ", atom at "
                                                  << at.transpose();

    // Two atoms of the redrawn scene: the vector between them goes into Vector 2 of the Vectors tab, as
    // direct components.
    GLSphere* other = nullptr;
    atom = nullptr;
    for (const auto& e : view->scene.actors)
        if (auto* sphere = dynamic_cast<GLSphere*>(e.second)) {
            if (sphere->name.startsWith("Fe")) other = sphere;
            if (sphere->name.startsWith("O")) atom = sphere;
        }
    ASSERT_NE(atom, nullptr);
    ASSERT_NE(other, nullptr);
    view->selectedSpheres = {other, atom};
    f.cvec2type->setCurrentText("reciprocal");
    chooseFromMenu(f.label_cvec2, "copy vector between two selected atoms");
    const Eigen::Vector3d d =
        view->convertToCrystalCoordinates(atom->position, false) - view->convertToCrystalCoordinates(other->position, false);
    EXPECT_NEAR(f.cvec2x->value(), d[0], 1e-3);
    EXPECT_NEAR(f.cvec2y->value(), d[1], 1e-3);
    EXPECT_NEAR(f.cvec2z->value(), d[2], 1e-3);
    EXPECT_EQ(f.cvec2type->currentText(), "direct");
    view->selectedSpheres.clear();

    // The cross product goes to the Angles tab with its frame.
    f.cvec3type->setCurrentText("reciprocal");
    f.tabWidget->setCurrentIndex(2);
    QTest::mouseClick(f.pushButton, Qt::LeftButton);
    chooseFromMenu(f.label_cross, "copy to Angles tab");
    EXPECT_EQ(f.tabWidget->currentIndex(), 1);
    EXPECT_EQ(f.vec1type->currentText(), "reciprocal");
    EXPECT_EQ(f.vec1x->value(), f.cvec3x->value());
    EXPECT_EQ(f.vec1z->value(), f.cvec3z->value());

    // The pair of "show" boxes: one of them is checked.
    QTest::mouseClick(f.showAngle2, Qt::LeftButton);
    EXPECT_TRUE(f.showAngle2->isChecked());
    EXPECT_FALSE(f.showAngle1->isChecked());
    QTest::mouseClick(f.pushButton, Qt::LeftButton);
    int markers = 0;
    for (const auto& e : view->scene.labelActors)
        markers += e.second->name.startsWith('p');
    EXPECT_EQ(markers, 3);
    QTest::mouseClick(f.showAngle2, Qt::LeftButton);
    EXPECT_TRUE(f.showAngle1->isChecked());
}

} // namespace
