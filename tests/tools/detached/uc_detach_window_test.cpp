// The unit-cell window as a person uses it: opened by "Full window" on a bcc iron phase, following edits of
// the phase through the apply step, following its phase when another is deleted, saying so when its own
// goes, and its Export: a zoom-3 picture of three times the view whose tiles are the zoom-1 renders of their
// sub-boxes (GL under Xvfb; skipped where no context can be made).
#include "tools/detached/uc_detach_window.h"
#include "tools/view3d_editors/bonds_window.h"

#include "message_boxes.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QImageReader>
#include <QMenu>
#include <QOpenGLContext>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

int spheres(const GLWidget& v)
{
    int n = 0;
    for (const auto& e : v.scene.actors)
        if (dynamic_cast<const GLSphere*>(e.second)) ++n;
    return n;
}

class UnitCell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.typeBccIron(QStringLiteral("MFE3"));
        s.typeK(0, 0, 1);
        ASSERT_TRUE(s.apply().isEmpty());
    }
    MainWindowUnderTest& m() { return s.window(); }
    Uc_detach_window* open()
    {
        auto* button = m().findChild<QPushButton*>("detach");
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        return m().ucDetachWindow;
    }
    QAction* menuEntry(const QString& text) { return s.phaseMenuEntry(text); }
    void run(const QString& entry)
    {
        QAction* a = menuEntry(entry);
        ASSERT_NE(a, nullptr) << entry.toStdString();
        texts(boxesShownBy([a] { a->trigger(); }));
    }
    StructureWindow s;
};

TEST_F(UnitCell, FullWindowOpensOneWindowThatFollowsTheApplyStep)
{
    Uc_detach_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Unit cell plot"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(spheres(*w->glWidget), 9);
    EXPECT_EQ(open(), w); // a second press raises the same window

    // A person edits the cell and applies: the detached view follows.
    s.typeCell(3.1, 3.1, 3.1, 90, 90, 90);
    ASSERT_TRUE(s.apply().isEmpty());
    EXPECT_DOUBLE_EQ(w->glWidget->a, 3.1);

    // Bonds opens the main window's bonds dialog; the theme reaches the window's view.
    QTest::mouseClick(w->findChild<QPushButton*>("bonds"), Qt::LeftButton);
    EXPECT_NE(m().bondsWindow, nullptr);
    m().settings.darkMode = true;
    m().setStylesheet(QStringLiteral("blue"), true);
    EXPECT_EQ(w->glWidget->clearColor, m().settings.darkFrame);
    EXPECT_EQ(w->glWidget->textColor, m().settings.darkText);

    w->close();
    EXPECT_EQ(m().ucDetachWindow, nullptr);
    Uc_detach_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, w);
}

TEST_F(UnitCell, DeletingItsPhaseIsSaidInTheWindow)
{
    run(QStringLiteral("Duplicate current phase"));
    s.typeCell(3.5, 3.5, 3.5, 90, 90, 90);
    ASSERT_TRUE(s.apply().isEmpty());
    Uc_detach_window* w = open(); // on the second phase
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QSpinBox*>("modnum")->value(), 2);

    texts(boxesShownBy([this] { m().setCurrentPhase(0); }));
    run(QStringLiteral("Delete phase"));
    EXPECT_EQ(w->findChild<QSpinBox*>("modnum")->value(), 1);
    EXPECT_DOUBLE_EQ(w->glWidget->a, 3.5);
    EXPECT_TRUE(w->noticeText().isEmpty());

    run(QStringLiteral("New phase"));
    texts(boxesShownBy([this] { m().setCurrentPhase(0); }));
    run(QStringLiteral("Delete phase"));
    EXPECT_TRUE(w->noticeText().contains(QStringLiteral("deleted"))) << w->noticeText().toStdString();
    EXPECT_TRUE(w->glWidget->scene.actors.empty());
    // Enter in the phase number (already 1, the only one) shows the phase now there.
    auto* modnum = w->findChild<QSpinBox*>("modnum");
    EXPECT_EQ(modnum->maximum(), 1);
    modnum->setFocus();
    QTest::keyClick(modnum, Qt::Key_Return);
    EXPECT_TRUE(w->noticeText().isEmpty());
    EXPECT_EQ(w->boundPhaseId(), m().phases[0]->id);
}

TEST_F(UnitCell, ZoomThreeExportIsTilesOfTheZoomOneRenders)
{
    QOpenGLContext probe;
    if (!probe.create()) GTEST_SKIP() << "no OpenGL context on this platform";
    Uc_detach_window* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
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
