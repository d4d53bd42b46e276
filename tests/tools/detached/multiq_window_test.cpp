// The multi-q window on a document's host: two phases with k = (1/2 0 0) and (0 1/2 0) on the same simple
// cubic iron atom make a multi-q structure; the tool-window table's "Multi-q structure" opens the window,
// which draws the first phase's atoms and the summed moments, follows the model's edits, and keeps its
// toggles to itself.
#include "tools/detached/multiq_window.h"

#include "app/tool_windows.h"
#include "model/magmode.h"
#include "project_host.h"
#include "tools/detached/detached_windows.h"
#include "tools/detached/multik_calc.h"
#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/gltube.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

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

// Simple cubic iron (a = 4 A, P1), one magnetic atom at the origin with moment R + iI and vector k, as the
// panels commit it into phase `index`.
QString commitIron(ProjectHost& doc, int index, const Vector3d& k, const Vector3d& R, const Vector3d& I = Vector3d::Zero())
{
    phaseedit::PhaseEdit record = doc.recordOfGroup(QStringLiteral("P1"), (structurecalc::Cell() << 4, 4, 4, 90, 90, 90).finished());
    record.sites = {ProjectHost::siteRow(QStringLiteral("MFE3"), Vector3d::Zero(), 0.3)};
    record.k = k;
    record.spins = {{R[0], R[1], R[2], I[0], I[1], I[2], 0}};
    return doc.commitPhase(record, index);
}

// As the launcher opens the "Multi-q structure" kind: made on the host, shown, then its shown step.
Multiq_window* openMultiq(ProjectHost& doc)
{
    toolwindows::Factories table;
    addDetachedWindows(table);
    const toolwindows::Kind* kind = table.find(QStringLiteral("actionMulti_q_structure"));
    EXPECT_NE(kind, nullptr);
    if (!kind) return nullptr;
    EXPECT_EQ(kind->instances, toolwindows::Instances::RaiseOpen);
    QWidget* w = kind->make(&doc, 0);
    w->show();
    if (kind->shown) kind->shown(w);
    return qobject_cast<Multiq_window*>(w);
}

class MultiQ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        QString refused = commitIron(*doc, 0, {0.5, 0, 0}, {0, 0, 2});
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        // The second phase, shown as a duplicated phase is.
        refused = commitIron(*doc, 1, {0, 0.5, 0}, {1, 0, 0});
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        doc->showPhase(1);
    }
    std::unique_ptr<ProjectHost> doc;
};

TEST_F(MultiQ, OpensOnTheFirstPhaseWithTheSummedMoments)
{
    doc->settings.plotCones = false;
    Multiq_window* q = openMultiq(*doc);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->windowTitle(), QStringLiteral("Multi-q unit cell plot"));
    EXPECT_EQ(q->parentWidget(), doc.get());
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

    // Atoms off: the arrows stay; the preferences do not change (the main view draws from those).
    q->toggle(DetachedFrame::Toggle::Atoms)->trigger();
    EXPECT_EQ(count<GLSphere>(*q->glWidget), 0);
    EXPECT_EQ(arrowTexts(*q->glWidget).size(), 8);
    EXPECT_TRUE(doc->settings.plotatoms);
    q->conesAction()->trigger();
    EXPECT_FALSE(doc->settings.plotCones);
}

TEST_F(MultiQ, AnEditOfAPhaseRedrawsTheSum)
{
    QPointer<Multiq_window> q = openMultiq(*doc);
    ASSERT_NE(q, nullptr);
    // The second phase's moment is set to zero: only the first phase's part is left.
    const QString refused = commitIron(*doc, 1, {0, 0.5, 0}, {0, 0, 0});
    ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    const QStringList expected = {"(0 0 -2)", "(0 0 -2)", "(0 0 -2)", "(0 0 -2)",
                                  "(0 0 2)",  "(0 0 2)",  "(0 0 2)",  "(0 0 2)"};
    EXPECT_EQ(arrowTexts(*q->glWidget), expected);
    q->close();
    EXPECT_EQ(doc->forgotten, std::vector<QWidget*>{q.data()});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(q.isNull());
}

// A helix along c (k = 0 0 1/4) and a ferromagnetic part along c on the same atom: the helix is the rotating
// phase, its envelope sits at the tip of half the static moment with a cone from the atom; without cones the
// envelope stays on the atom and a line shows the rotating part.
TEST(MultiQHelix, EnvelopeConeAndLineFollowTheStaticPart)
{
    clearTestSettings();
    ProjectHost doc;
    QString refused = commitIron(doc, 0, {0, 0, 0.25}, {1.5, 0, 0}, {0, 1.5, 0});
    ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    refused = commitIron(doc, 1, {0, 0, 0}, {0, 0, 0.8});
    ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    doc.showPhase(1);
    doc.settings.plotCones = doc.settings.plotenvelopes = doc.settings.plotEnvelopeEdges = true;
    Multiq_window* q = openMultiq(doc);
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
