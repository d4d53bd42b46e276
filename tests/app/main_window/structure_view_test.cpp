// The apply step's 3-D part on a real GL view (under Xvfb with Mesa; skipped where no OpenGL context can be
// made): after an apply of bcc iron the view draws the cell's atoms, after a reset it is empty again. The view
// comes up once the window is on screen, in the place the layout kept for it.
#include "structure_fixture.h"

#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "view3d/scenerenderer.h"
#include "widget_test_support.h"
#include "widgets/app_settings.h"
#include "widgets/gl_samples.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSettings>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QColor background(250, 250, 250);

int foregroundPixels(const QImage& frame)
{
    int n = 0;
    for (int y = 0; y < frame.height(); y += 3)
        for (int x = 0; x < frame.width(); x += 3)
            n += (frame.pixel(x, y) & RGB_MASK) != (background.rgb() & RGB_MASK);
    return n;
}

int spheres(const GLScene& scene)
{
    int n = 0;
    for (const auto& [id, actor] : scene.actors)
        n += dynamic_cast<const GLSphere*>(actor) != nullptr;
    return n;
}

bool glAvailable()
{
    QOpenGLContext probe;
    return probe.create();
}

// The window shown and its view come up (null if either does not).
GLWidget* shownView(MainWindowUnderTest& m)
{
    m.show();
    if (!QTest::qWaitForWindowExposed(&m)) return nullptr;
    GLWidget* view = m.structureView;
    return QTest::qWaitFor([view] { return view->isVisible(); }, 5000) ? view : nullptr;
}

TEST(StructureView, ComesUpOnceTheWindowIsExposedInThePlaceKeptForIt)
{
    StructureWindow w;
    MainWindowUnderTest& m = w.window();
    m.show();
    GLWidget* view = m.structureView;
    // Until the window has been exposed the view makes no GL context, yet the layout keeps its place.
    EXPECT_FALSE(view->isVisible());
    EXPECT_GT(view->width(), 50);
    EXPECT_GT(view->height(), 50);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    const QRect place = view->geometry();
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    EXPECT_EQ(view->geometry(), place);
    // Hidden and shown again, the window leaves the view as it is.
    m.hide();
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    EXPECT_TRUE(view->isVisible());
}

TEST(StructureView, ApplyDrawsTheCellAndResetEmptiesIt)
{
    QOpenGLContext probe;
    if (!probe.create()) GTEST_SKIP() << "no OpenGL context on this platform";
    StructureWindow w;
    MainWindowUnderTest& m = w.window();
    m.settings.plotCompass = m.settings.plotLegend = false;
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    GLWidget* view = m.structureView;
    view->setClearcolor(background);
    if (view->grabFramebuffer().isNull()) GTEST_SKIP() << "the view renders no frame here";
    EXPECT_EQ(foregroundPixels(view->grabFramebuffer()), 0);

    w.typeBccIron();
    ASSERT_TRUE(w.apply().isEmpty());
    // The box 0..1 along each axis holds the eight corners and the body centre.
    EXPECT_EQ(spheres(view->scene), 9);
    EXPECT_GT(foregroundPixels(view->grabFramebuffer()), 100);

    EXPECT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>("actionReset")->trigger(); })).isEmpty());
    EXPECT_EQ(spheres(view->scene), 0);
    EXPECT_EQ(foregroundPixels(view->grabFramebuffer()), 0);
}

// Reset draws nothing on its own: a load that follows would otherwise repaint the window through GL
// mid-way. The view's programs are compiled once for its context, not again for each model it shows.
TEST(StructureView, ResetPaintsNothingAndModelsReuseTheCompiledPrograms)
{
    if (!glAvailable()) GTEST_SKIP() << "no OpenGL context on this platform";
    StructureWindow w;
    MainWindowUnderTest& m = w.window();
    GLWidget* view = shownView(m);
    ASSERT_TRUE(view);
    if (view->grabFramebuffer().isNull()) GTEST_SKIP() << "the view renders no frame here";
    const int builds = SceneRenderer::programBuilds();

    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest;
            return false;
        }
    } counter;
    for (QWidget* widget : m.findChildren<QWidget*>())
        widget->installEventFilter(&counter);
    m.installEventFilter(&counter);
    for (int model = 0; model < 3; ++model) {
        SCOPED_TRACE(model);
        w.typeBccIron();
        ASSERT_TRUE(w.apply().isEmpty());
        EXPECT_GT(spheres(view->scene), 0);
        view->grabFramebuffer();
        counter.paints = 0;
        EXPECT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>("actionReset")->trigger(); })).isEmpty());
        EXPECT_EQ(counter.paints, 0);
        view->grabFramebuffer();
    }
    EXPECT_EQ(SceneRenderer::programBuilds(), builds);
}

// After View > Presets the structure fills the view at its new size, whatever box it had before (a file's
// stored box, fitted to the old size): the block's longest edge spans half the view's shorter side, as the
// default box has it. A layout that squeezed the view and grew it again left the structure tiny.
TEST(StructureView, EveryPresetRefitsTheStructureToTheViewsNewSize)
{
    if (!glAvailable()) GTEST_SKIP() << "no OpenGL context on this platform";
    StructureWindow w;
    MainWindowUnderTest& m = w.window();
    GLWidget* view = shownView(m);
    ASSERT_TRUE(view);
    w.typeBccIron();
    ASSERT_TRUE(w.apply().isEmpty());
    const double edge = std::max({view->a, view->b, view->c}); // the block is one cell
    int checked = 0;
    for (const char* preset : {"actionCompact", "actionClassic", "actionStructure", "actionCompact_2",
                               "actionUnit_cell", "actionHkl", "actionClassic"}) {
        QAction* action = m.findChild<QAction*>(preset);
        ASSERT_TRUE(action) << preset;
        view->setZoom(-40, 40, -40, 40, -100, 100); // a box of its own: the structure a few pixels wide
        const QSize before = view->size();
        EXPECT_TRUE(texts(boxesShownBy([&] { action->trigger(); })).isEmpty()) << preset;
        QCoreApplication::processEvents();
        if (!view->isVisible() || view->width() < 50 || view->height() < 50 || view->size() == before)
            continue;
        ++checked;
        const GLWidget::Box box = view->getbox();
        const double pixels = edge / (box[3] - box[2]) * view->height();
        const double wanted = std::min(view->width(), view->height()) / 2.0;
        EXPECT_NEAR(pixels, wanted, 0.02 * wanted)
            << preset << " at " << view->width() << " x " << view->height();
        EXPECT_NEAR((box[1] - box[0]) / (box[3] - box[2]), double(view->width()) / view->height(), 1e-9)
            << preset;
    }
    EXPECT_GT(checked, 0) << "no preset changed the view's size";
}

// Made as the program makes it, the structure view asks a software rasteriser (Mesa's llvmpipe under Xvfb)
// for no multisampling, its framebuffer has none and the renderer's note says so; a number the person set in
// the preferences is asked for as it is. On a graphics card the preference holds either way.
TEST(StructureView, OnASoftwareRendererDrawsWithoutMultisamplingUnlessThePersonChose)
{
    if (!glAvailable()) GTEST_SKIP() << "no OpenGL context on this platform";
    const bool software = glsamples::isSoftwareRenderer(glsamples::renderer());
    struct Case
    {
        const char* what;
        int stored; // 0: none, the first start
        int asked;
    };
    const Case cases[] = {
        {"the start value", 0, software ? 0 : App_settings::defaultMultiSamples},
        {"a number the person set", 4, 4}, // llvmpipe multisamples 4 or not at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearTestSettings();
        if (c.stored) {
            QSettings s;
            s.beginGroup(QStringLiteral("Quorvex"));
            s.setValue(QStringLiteral("plot/multiSamples"), c.stored);
        }
        {
            MainWindowUnderTest m;
            m.resize(1200, 800);
            GLWidget* view = shownView(m);
            ASSERT_TRUE(view);
            // Also what the views of windows opened later start from.
            EXPECT_EQ(QSurfaceFormat::defaultFormat().samples(), c.asked);
            if (view->grabFramebuffer().isNull()) GTEST_SKIP() << "the view renders no frame here";
            view->makeCurrent();
            GLint samples = -1;
            view->context()->functions()->glGetIntegerv(GL_SAMPLES, &samples);
            view->doneCurrent();
            if (software) {
                EXPECT_EQ(samples, c.asked);
                // The status bar's note on the renderer says why edges look rough.
                auto* note = m.statusBar()->findChild<QLabel*>(QStringLiteral("softwareRenderer"));
                ASSERT_TRUE(note);
                EXPECT_EQ(note->toolTip().contains(QStringLiteral("not smoothed")), c.asked == 0)
                    << note->toolTip().toStdString();
            }
            m.hide();
            QApplication::setActiveWindow(nullptr);
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
