// The multi-q window driven from the main window: two phases with k = (1/2 0 0) and (0 1/2 0) on the same
// simple cubic iron atom make a multi-q structure; "Multi-q structure" opens the window, which draws the
// first phase's atoms and the summed moments, follows the apply step, and keeps its toggles to itself.
#include "tools/detached/multiq_window.h"

#include "message_boxes.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "tools/detached/multik_calc.h"
#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Eigen::Vector3d;

template <class T> int count(const GLWidget& v)
{
    int n = 0;
    for (const auto& e : v.scene.actors)
        if (dynamic_cast<const T*>(e.second)) ++n;
    return n;
}

QStringList arrowTexts(const GLWidget& v)
{
    QStringList t;
    for (const auto& e : v.scene.actors)
        if (const auto* c = dynamic_cast<const GLCone*>(e.second); c && !c->description.isEmpty()) t << c->description;
    t.sort();
    return t;
}

class MultiQ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        phase({0.5, 0, 0}, {0, 0, 2});
        QAction* dup = menuEntry(QStringLiteral("Duplicate current phase"));
        ASSERT_NE(dup, nullptr);
        texts(boxesShownBy([dup] { dup->trigger(); }));
        phase({0, 0.5, 0}, {1, 0, 0});
    }
    MainWindow& m() { return w.window(); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }
    QAction* menuEntry(const QString& text)
    {
        auto* label = m().findChild<QWidget*>("mode_label");
        qDeleteAll(label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
        m().mode_label_customContextMenuRequested(QPoint(2, 2));
        for (QMenu* menu : label->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->text() == text) return a;
        return nullptr;
    }
    void phase(const Vector3d& k, const Vector3d& R)
    {
        w.typeGroup(QStringLiteral("P1"));
        w.typeCell(4, 4, 4, 90, 90, 90);
        w.typeSites({{"MFE3", {0, 0, 0}, 0.3, 1}});
        w.typeK(k[0], k[1], k[2]);
        ASSERT_TRUE(w.apply().isEmpty());
        m().spinRx[0]->setValue(R[0]);
        m().spinRy[0]->setValue(R[1]);
        m().spinRz[0]->setValue(R[2]);
        ASSERT_TRUE(w.apply().isEmpty());
    }
    Multiq_window* open()
    {
        EXPECT_TRUE(action("actionMulti_q_structure")->isEnabled());
        action("actionMulti_q_structure")->trigger();
        return m().multiqWindow;
    }
    StructureWindow w;
};

TEST_F(MultiQ, OpensOnTheFirstPhaseWithTheSummedMoments)
{
    m().settings.plotCones = false;
    Multiq_window* q = open();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->windowTitle(), QStringLiteral("Multi-q unit cell plot"));
    EXPECT_FALSE(q->findChild<QSpinBox*>("modnum")->isVisibleTo(q));
    EXPECT_FALSE(q->conesAction()->isChecked());
    QStringList names;
    for (QAction* a : q->findChild<QMenu*>("menuObjects")->actions())
        if (!a->isSeparator()) names << a->text();
    ASSERT_EQ(names.size(), 18);
    EXPECT_EQ(names.indexOf("Cones"), names.indexOf("Envelope edges") + 1);
    EXPECT_EQ(names.indexOf("Multipoles"), names.indexOf("Cones") + 1);

    // One cell: eight corner copies, moment (-1)^nb a + 2 (-1)^na c, two of each sign pattern.
    EXPECT_EQ(count<GLSphere>(*q->glWidget), 8);
    const QStringList expected = {"(-1 0 -2)", "(-1 0 -2)", "(-1 0 2)", "(-1 0 2)",
                                  "(1 0 -2)",  "(1 0 -2)",  "(1 0 2)",  "(1 0 2)"};
    EXPECT_EQ(arrowTexts(*q->glWidget), expected);

    // Atoms off: the arrows stay; the main view and the preferences do not change.
    const int mainSpheres = count<GLSphere>(*m().structureView);
    q->toggle(DetachedFrame::Toggle::Atoms)->trigger();
    EXPECT_EQ(count<GLSphere>(*q->glWidget), 0);
    EXPECT_EQ(arrowTexts(*q->glWidget).size(), 8);
    EXPECT_EQ(count<GLSphere>(*m().structureView), mainSpheres);
    EXPECT_TRUE(m().settings.plotatoms);
    q->conesAction()->trigger();
    EXPECT_FALSE(m().settings.plotCones);
}

TEST_F(MultiQ, TheApplyStepRedrawsTheSum)
{
    Multiq_window* q = open();
    ASSERT_NE(q, nullptr);
    // The second phase's moment is set to zero in the main window: only the first phase's part is left.
    m().spinRx[0]->setValue(0);
    ASSERT_TRUE(w.apply().isEmpty());
    const QStringList expected = {"(0 0 -2)", "(0 0 -2)", "(0 0 -2)", "(0 0 -2)",
                                  "(0 0 2)",  "(0 0 2)",  "(0 0 2)",  "(0 0 2)"};
    EXPECT_EQ(arrowTexts(*q->glWidget), expected);
    q->close();
    EXPECT_EQ(m().multiqWindow, nullptr);
}

} // namespace
