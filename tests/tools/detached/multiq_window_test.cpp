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
#include "view3d/gltube.h"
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

// The objects of a kind, opaque and transparent, that pass `keep`.
template <class T, class F> std::vector<const T*> objects(const GLWidget& v, F keep)
{
    std::vector<const T*> out;
    for (const auto* map : {&v.scene.actors, &v.scene.transparentActors})
        for (const auto& e : *map)
            if (const auto* o = dynamic_cast<const T*>(e.second); o && keep(*o)) out.push_back(o);
    return out;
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
    MainWindowUnderTest& m() { return w.window(); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }
    QAction* menuEntry(const QString& text) { return w.phaseMenuEntry(text); }
    void phase(const Vector3d& k, const Vector3d& R)
    {
        w.typeGroup(QStringLiteral("P1"));
        w.typeCell(4, 4, 4, 90, 90, 90);
        w.typeSites({{"MFE3", {0, 0, 0}, 0.3, 1}});
        w.typeK(k[0], k[1], k[2]);
        ASSERT_TRUE(w.apply().isEmpty());
        m().spinRows.setValue(0, 0, R[0]);
        m().spinRows.setValue(0, 1, R[1]);
        m().spinRows.setValue(0, 2, R[2]);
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
    m().spinRows.setValue(0, 0, 0);
    ASSERT_TRUE(w.apply().isEmpty());
    const QStringList expected = {"(0 0 -2)", "(0 0 -2)", "(0 0 -2)", "(0 0 -2)",
                                  "(0 0 2)",  "(0 0 2)",  "(0 0 2)",  "(0 0 2)"};
    EXPECT_EQ(arrowTexts(*q->glWidget), expected);
    q->close();
    EXPECT_EQ(m().multiqWindow, nullptr);
}

// A helix along c (k = 0 0 1/4) and a ferromagnetic part along c on the same atom: the helix is the rotating
// phase, its envelope sits at the tip of half the static moment with a cone from the atom; without cones the
// envelope stays on the atom and a line shows the rotating part.
TEST(MultiQHelix, EnvelopeConeAndLineFollowTheStaticPart)
{
    StructureWindow w;
    MainWindowUnderTest& m = w.window();
    const auto phase = [&](const Vector3d& k, const Vector3d& R, const Vector3d& I) {
        w.typeGroup(QStringLiteral("P1"));
        w.typeCell(4, 4, 4, 90, 90, 90);
        w.typeSites({{"MFE3", {0, 0, 0}, 0.3, 1}});
        w.typeK(k[0], k[1], k[2]);
        ASSERT_TRUE(w.apply().isEmpty());
        for (int c = 0; c < 3; ++c) {
            m.spinRows.setValue(0, c, R[c]);
            m.spinRows.setValue(0, c + 3, I[c]);
        }
        ASSERT_TRUE(w.apply().isEmpty());
    };
    phase({0, 0, 0.25}, {1.5, 0, 0}, {0, 1.5, 0});
    {
        QAction* dup = nullptr;
        auto* label = m.findChild<QWidget*>("mode_label");
        m.mode_label_customContextMenuRequested(QPoint(2, 2));
        for (QMenu* menu : label->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("Duplicate current phase")) dup = a;
        ASSERT_NE(dup, nullptr);
        texts(boxesShownBy([dup] { dup->trigger(); }));
    }
    phase({0, 0, 0}, {0, 0, 0.8}, {0, 0, 0});
    m.settings.plotCones = m.settings.plotenvelopes = m.settings.plotEnvelopeEdges = true;
    m.findChild<QAction*>("actionMulti_q_structure")->trigger();
    Multiq_window* q = m.multiqWindow;
    ASSERT_NE(q, nullptr);
    const GLWidget& v = *q->glWidget;

    std::vector<Vector3d> atoms; // positions: a redraw replaces the objects
    for (const GLSphere* a : objects<GLSphere>(v, [](const GLSphere&) { return true; }))
        atoms.push_back(a->position);
    ASSERT_EQ(atoms.size(), 8u);
    const auto envelopes = objects<GLEnvelope>(v, [](const GLEnvelope&) { return true; });
    const auto cones = objects<GLCone>(v, [](const GLCone& c) { return c.description.isEmpty(); });
    ASSERT_EQ(envelopes.size(), 8u);
    EXPECT_EQ(cones.size(), 8u);
    // Every envelope 0.4 A above an atom (half the static 0.8 along c).
    for (const GLEnvelope* e : envelopes) {
        double nearest = 1e9;
        for (const Vector3d& a : atoms)
            nearest = std::min(nearest, (e->position - a - Vector3d(0, 0, 0.4)).norm());
        EXPECT_LT(nearest, 1e-6);
    }

    q->conesAction()->trigger();
    EXPECT_TRUE(objects<GLCone>(v, [](const GLCone& c) { return c.description.isEmpty(); }).empty());
    const auto centred = objects<GLEnvelope>(v, [](const GLEnvelope&) { return true; });
    ASSERT_EQ(centred.size(), 8u);
    for (const GLEnvelope* e : centred) {
        double nearest = 1e9;
        for (const Vector3d& a : atoms)
            nearest = std::min(nearest, (e->position - a).norm());
        EXPECT_LT(nearest, 1e-6);
    }
    const auto lines = objects<GLBond>(v, [](const GLBond& b) { return std::abs(b.radius - 0.025) < 1e-12; });
    EXPECT_EQ(lines.size(), 8u);
    // Each line is half the rotating part: 0.75 A long in the a-b plane.
    for (const GLBond* b : lines) {
        EXPECT_NEAR(b->axisVector.norm(), 0.75, 1e-9);
        EXPECT_NEAR(b->axisVector.z(), 0, 1e-9);
    }
    q->close();
}

} // namespace
