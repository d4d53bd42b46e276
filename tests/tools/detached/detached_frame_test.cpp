// The frame of the detached structure windows on a document's host with a bcc iron phase: toggles that
// start from the preferences and change only the window's own view, the geometry kept between openings,
// and the phase followed by its identity while others are deleted, until it goes itself.
#include "tools/detached/detached_frame.h"
#include "ui_detached_frame.h"

#include "model/magmode.h"
#include "project_host.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"
#include "widgets/settings_store.h"

#include "widget_test_support.h"

#include <QAction>
#include <QMenu>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

using Toggle = DetachedFrame::Toggle;
using detachedgeometry::Window;

int spheres(const GLWidget& v)
{
    int n = 0;
    for (const auto& e : v.scene.actors)
        if (dynamic_cast<const GLSphere*>(e.second)) ++n;
    return n;
}

// Im-3m bcc iron of cell edge `a`, a magnetic iron on the 2a site, k = (0 0 1), as the panels commit it.
phaseedit::PhaseEdit bccIron(const ProjectHost& doc, double a = 2.8665)
{
    phaseedit::PhaseEdit record = doc.recordOfGroup(QStringLiteral("Im-3m"), (structurecalc::Cell() << a, a, a, 90, 90, 90).finished());
    record.sites = {ProjectHost::siteRow(QStringLiteral("MFE3"), Eigen::Vector3d::Zero(), 0.35)};
    record.k = Eigen::Vector3d(0, 0, 1);
    return record;
}

class Frame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        ASSERT_TRUE(bccIron(*doc).groupKnown);
        commit(bccIron(*doc), 0);
    }
    void commit(const phaseedit::PhaseEdit& record, int index)
    {
        const QString refused = doc->commitPhase(record, index);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    std::unique_ptr<DetachedFrame> open()
    {
        auto f = std::make_unique<DetachedFrame>(doc.get(), Window::UnitCell, QStringLiteral("Unit cell plot"));
        f->show();
        f->initialize();
        return f;
    }
    std::unique_ptr<ProjectHost> doc;
};

TEST_F(Frame, TogglesStartFromThePreferencesAndChangeOnlyTheWindowsView)
{
    doc->settings.plotUnitCell = false;
    doc->settings.plotBonds = doc->settings.plotPolyhedra = false;
    doc->settings.plotCompass = true;
    auto f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Unit cell plot"));
    EXPECT_FALSE(f->isOn(Toggle::UnitCell));
    EXPECT_FALSE(f->isOn(Toggle::MultipleCells));
    EXPECT_FALSE(f->toggle(Toggle::MultipleCells)->isEnabled());
    EXPECT_TRUE(f->isOn(Toggle::Bonds)); // whatever the preferences say
    EXPECT_TRUE(f->isOn(Toggle::Polyhedra));
    EXPECT_TRUE(f->isOn(Toggle::CoordinateAxes));
    // "Objects" lists the seventeen toggles in their order.
    QStringList names;
    for (QAction* a : f->findChild<QMenu*>("menuObjects")->actions())
        if (!a->isSeparator()) names << a->text();
    EXPECT_EQ(names.size(), 17);
    EXPECT_EQ(names.first(), QStringLiteral("Atoms"));
    EXPECT_EQ(names.last(), QStringLiteral("Atom labels"));

    // Im-3m, one cell: eight corners and the centre.
    EXPECT_EQ(spheres(*f->glWidget), 9);

    // The toggles write no preference (the main view draws from those, tests/app/main_window).
    f->toggle(Toggle::Atoms)->trigger();
    EXPECT_EQ(spheres(*f->glWidget), 0);
    EXPECT_TRUE(doc->settings.plotatoms);

    // Unit cell back on: Multiple cells can be chosen again, and stays off.
    f->toggle(Toggle::UnitCell)->trigger();
    EXPECT_TRUE(f->toggle(Toggle::MultipleCells)->isEnabled());
    EXPECT_FALSE(f->isOn(Toggle::MultipleCells));
    EXPECT_FALSE(doc->settings.plotUnitCell);
}

TEST_F(Frame, BoxLimitsBoundTheirPartnerAndSizeTheView)
{
    auto f = open();
    auto* amin = f->findChild<QDoubleSpinBox*>("box_amin");
    auto* amax = f->findChild<QDoubleSpinBox*>("box_amax");
    // Without a main view the box starts at one cell.
    EXPECT_DOUBLE_EQ(amin->value(), 0);
    EXPECT_DOUBLE_EQ(amax->value(), 1);
    amin->setValue(0.3);
    EXPECT_DOUBLE_EQ(amax->minimum(), 0.31);
    amax->setValue(0.8);
    EXPECT_DOUBLE_EQ(amin->maximum(), 0.79);
    EXPECT_DOUBLE_EQ(f->glWidget->cellBoundaryA.lower, 0.3);

    // Three cells along a of 2.8665 A: the shorter side of the box spans the largest extent.
    amin->setValue(0);
    f->findChild<QDoubleSpinBox*>("box_amax")->setValue(3);
    const GLWidget::Box b = f->glWidget->getbox();
    EXPECT_NEAR(std::min(b[1], b[3]), 3 * 2.8665, 1e-9);
    EXPECT_NEAR(b[3] / b[1], double(f->glWidget->height()) / f->glWidget->width(), 1e-9);
}

TEST_F(Frame, ViewAlongCStarIsTheIdentityAndCustomComesBack)
{
    auto f = open();
    auto* along = f->findChild<QComboBox*>("perspective");
    EXPECT_EQ(along->currentText(), QStringLiteral("custom"));
    const Eigen::Matrix3d turned = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    f->glWidget->setViewRotation(turned);
    along->setCurrentText(QStringLiteral("c*"));
    EXPECT_TRUE(f->glWidget->scene.sceneRotation.isApprox(Eigen::Matrix3d::Identity(), 1e-12));
    along->setCurrentText(QStringLiteral("a"));
    // The view looks along a: a turned onto the line of sight c*.
    const Eigen::Vector3d a = f->glWidget->scene.sceneRotation * f->glWidget->cellA;
    EXPECT_NEAR(a.normalized().dot(f->glWidget->cellCStar.normalized()), 1, 1e-9);
    along->setCurrentText(QStringLiteral("custom"));
    EXPECT_TRUE(f->glWidget->scene.sceneRotation.isApprox(turned, 1e-9));
}

TEST_F(Frame, GeometryIsKeptBetweenOpenings)
{
    QSize chosen;
    {
        auto f = open();
        const QSize room = roomOnScreen(*f);
        // 900 x 720 on a first run (within the screen), or what the form needs at least.
        EXPECT_EQ(f->size(), QSize(900, 720).boundedTo(room).expandedTo(f->minimumSizeHint()));
        chosen = sizeWithinScreen(*f);
        ASSERT_NE(chosen, f->size()) << "the case is meaningful: not the first-run size";
        f->resize(chosen);
        f->move(150, 120);
        f->close();
        EXPECT_EQ(doc->forgotten, std::vector<QWidget*>{f.get()}); // it leaves the host's open windows
    }
    QSettings st;
    st.beginGroup(QLatin1String(settingsstore::group()));
    EXPECT_EQ(st.value("ucDetachWindowSize").toSize(), chosen);
    EXPECT_FALSE(st.contains("multiqWindowSize"));
    st.endGroup();
    auto again = open();
    EXPECT_EQ(again->size(), chosen);
    // The keys are the window's own: another kind starts at the defaults.
    DetachedFrame other(doc.get(), Window::MultiQ, QStringLiteral("Multi-q unit cell plot"));
    EXPECT_EQ(other.size(), QSize(900, 720).boundedTo(roomOnScreen(other)).expandedTo(other.minimumSizeHint()));
}

TEST_F(Frame, FollowsItsPhaseWhileOthersGoAndSaysWhenItIsGone)
{
    // A second phase of cell edge 3.5, shown as a duplicated phase is.
    commit(bccIron(*doc, 3.5), 1);
    doc->showPhase(1);
    ASSERT_EQ(doc->project.phases().size(), 2u);
    auto f = open(); // the second phase is current
    auto* modnum = f->findChild<QSpinBox*>("modnum");
    EXPECT_EQ(modnum->value(), 2);
    EXPECT_EQ(f->boundPhaseId(), doc->project.phases()[1]->id);
    EXPECT_DOUBLE_EQ(f->glWidget->a, 3.5);

    // An edit of the phase reaches the window through the model's signal.
    commit(bccIron(*doc, 3.6), 1);
    EXPECT_DOUBLE_EQ(f->glWidget->a, 3.6);
    f->refresh();
    EXPECT_DOUBLE_EQ(f->glWidget->a, 3.6);

    // The first phase goes: the window's phase is now number 1 of 1, and still drawn.
    doc->showPhase(0);
    ASSERT_TRUE(doc->deletePhase(0));
    ASSERT_EQ(doc->project.phases().size(), 1u);
    f->refresh();
    EXPECT_EQ(modnum->value(), 1);
    EXPECT_EQ(modnum->maximum(), 1);
    EXPECT_TRUE(f->noticeText().isEmpty());
    EXPECT_EQ(spheres(*f->glWidget), 9);

    // Its own phase goes (another one takes the only place): the window says so and draws nothing.
    commit(bccIron(*doc), 1);
    ASSERT_TRUE(doc->deletePhase(0));
    f->refresh();
    EXPECT_EQ(f->boundPhase(), nullptr);
    EXPECT_TRUE(f->noticeText().contains(QStringLiteral("deleted")));
    EXPECT_TRUE(f->glWidget->scene.actors.empty());
}

} // namespace
