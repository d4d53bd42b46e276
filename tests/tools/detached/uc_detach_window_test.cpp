// The unit-cell window as a person uses it on a document's host: opened as the tool-window table's
// "Full window" builds it, on a bcc iron phase, following edits of the phase, following its phase when
// another is deleted, saying so when its own goes, and its Export: a zoom-3 picture of three times the
// view whose tiles are the zoom-1 renders of their sub-boxes (GL under Xvfb; skipped where no context can
// be made).
#include "tools/detached/uc_detach_window.h"

#include "app/tool_windows.h"
#include "model/magmode.h"
#include "project_host.h"
#include "tools/detached/detached_windows.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"
#include "widgets/app_settings.h"
#include "widgets/theme_notifier.h"

#include <QAction>
#include <QImageReader>
#include <QOpenGLContext>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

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

class UnitCell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        commit(bccIron(*doc), 0);
        addDetachedWindows(table);
    }
    void commit(const phaseedit::PhaseEdit& record, int index)
    {
        const QString refused = doc->commitPhase(record, index);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    // As the launcher opens the "Full window" kind: made on the host, shown, then its shown step.
    Uc_detach_window* open()
    {
        const toolwindows::Kind* kind = table.find(QStringLiteral("detach"));
        EXPECT_NE(kind, nullptr);
        if (!kind) return nullptr;
        QWidget* w = kind->make(doc.get(), 0);
        w->show();
        if (kind->shown) kind->shown(w);
        return qobject_cast<Uc_detach_window*>(w);
    }
    toolwindows::Factories table;
    std::unique_ptr<ProjectHost> doc;
};

TEST_F(UnitCell, FullWindowOpensAWindowThatFollowsTheModel)
{
    // One at a time: a second request raises the open one (the main window's launcher, tests/app).
    EXPECT_EQ(table.find(QStringLiteral("detach"))->instances, toolwindows::Instances::RaiseOpen);
    QPointer<Uc_detach_window> w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Unit cell plot"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), doc.get());
    EXPECT_EQ(spheres(*w->glWidget), 9);

    // A person edits the cell and applies: the detached view follows.
    commit(bccIron(*doc, 3.1), 0);
    EXPECT_DOUBLE_EQ(w->glWidget->a, 3.1);

    // Bonds asks the host for its bonds dialog; the theme reaches the window's view.
    QTest::mouseClick(w->findChild<QPushButton*>("bonds"), Qt::LeftButton);
    EXPECT_EQ(doc->bondsRequests, 1);
    doc->settings.darkMode = true;
    ThemeNotifier::instance().announce(QStringLiteral("blue"), true);
    EXPECT_EQ(w->glWidget->clearColor, doc->settings.darkFrame);
    EXPECT_EQ(w->glWidget->textColor, doc->settings.darkText);

    // Closed, it leaves the host's open windows and is deleted; the next request builds a new one.
    w->close();
    EXPECT_EQ(doc->forgotten, std::vector<QWidget*>{w.data()});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    Uc_detach_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(spheres(*again->glWidget), 9);
}

TEST_F(UnitCell, DeletingItsPhaseIsSaidInTheWindow)
{
    // A second phase of cell edge 3.5, shown as a duplicated phase is.
    commit(bccIron(*doc, 3.5), 1);
    doc->showPhase(1);
    Uc_detach_window* w = open(); // on the second phase
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QSpinBox*>("modnum")->value(), 2);

    doc->showPhase(0);
    ASSERT_TRUE(doc->deletePhase(0));
    EXPECT_EQ(w->findChild<QSpinBox*>("modnum")->value(), 1);
    EXPECT_DOUBLE_EQ(w->glWidget->a, 3.5);
    EXPECT_TRUE(w->noticeText().isEmpty());

    commit(bccIron(*doc), 1);
    ASSERT_TRUE(doc->deletePhase(0));
    EXPECT_TRUE(w->noticeText().contains(QStringLiteral("deleted"))) << w->noticeText().toStdString();
    EXPECT_TRUE(w->glWidget->scene.actors.empty());
    // Enter in the phase number (already 1, the only one) shows the phase now there.
    auto* modnum = w->findChild<QSpinBox*>("modnum");
    EXPECT_EQ(modnum->maximum(), 1);
    modnum->setFocus();
    QTest::keyClick(modnum, Qt::Key_Return);
    EXPECT_TRUE(w->noticeText().isEmpty());
    EXPECT_EQ(w->boundPhaseId(), doc->project.phases()[0]->id);
    EXPECT_EQ(spheres(*w->glWidget), 9);
}

TEST_F(UnitCell, ZoomThreeExportIsTilesOfTheZoomOneRenders)
{
    QOpenGLContext probe;
    if (!probe.create()) GTEST_SKIP() << "no OpenGL context on this platform";
    Uc_detach_window* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The first exposure fits the window to the frame the window system reports: its layout follows.
    QCoreApplication::sendPostedEvents();
    for (auto t : {DetachedFrame::Toggle::CoordinateAxes, DetachedFrame::Toggle::Legend, DetachedFrame::Toggle::AtomLabels})
        if (w->isOn(t)) w->toggle(t)->trigger();
    GLWidget& v = *w->glWidget;
    ASSERT_TRUE(v.scene.labelActors.empty());
    const QImage plain = v.grabFramebuffer();
    if (plain.isNull()) GTEST_SKIP() << "the view renders no frame here";
    const GLWidget::Box box = v.getbox();

    QTemporaryDir dir;
    const QString name = dir.filePath("cell.png");
    QString why;
    ASSERT_TRUE(w->exportPicture(name, 3, &why)) << why.toStdString();
    QImageReader reader(name);
    const QImage png = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png.size(), plain.size() * 3);
    const GLWidget::Box after = v.getbox();
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(after[i], box[i]);

    // Each tile against the view rendering its sub-box alone, as the export's scene pass does.
    const int tw = plain.width(), th = plain.height();
    v.exporting = v.exportScene = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double x0 = box[0] + i * (box[1] - box[0]) / 3, x1 = box[0] + (i + 1) * (box[1] - box[0]) / 3;
            const double y0 = box[2] + j * (box[3] - box[2]) / 3, y1 = box[2] + (j + 1) * (box[3] - box[2]) / 3;
            v.setZoom(x0, x1, y0, y1, box[4], box[5]);
            const QImage tile = v.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
            const QImage part = png.copy(i * tw, png.height() - (j + 1) * th, tw, th);
            long long differ = 0, ink = 0;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x) {
                    differ += (tile.pixel(x, y) & RGB_MASK) != (part.pixel(x, y) & RGB_MASK);
                    ink += (tile.pixel(x, y) & RGB_MASK) != (v.clearColor.rgb() & RGB_MASK);
                }
            EXPECT_EQ(differ, 0) << "tile " << i << "," << j;
            if (i == 1 && j == 1) {
                EXPECT_GT(ink, 0) << "the body-centre atom is in the middle tile";
            }
        }
    v.exporting = v.exportScene = false;
    v.setZoom(box[0], box[1], box[2], box[3], box[4], box[5]);
}

} // namespace
