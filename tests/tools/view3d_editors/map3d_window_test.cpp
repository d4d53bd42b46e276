// The 3-D map window driven as a person would: opened by "View 3D" of a pattern editor on a document's
// host (patterns written by the test, the temperature map on), its controls turned, its source map
// redrawn and switched off, closed, and opened through the host for a map of reciprocal axes. The
// pictures need an OpenGL context (xvfb-run); without one those checks are skipped.
#include "tools/view3d_editors/map3d_window.h"

#include "app/map3d_source.h"
#include "message_boxes.h"
#include "project_host.h"
#include "tools/powder/patterneditor_window.h"
#include "tools/view3d_editors/editor_windows.h"
#include "view3d/glbond.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"
#include "widgets/customwidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QOpenGLContext>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <Eigen/Geometry>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// A pattern in the plain "x y sigma" format with a temperature line: a Gaussian peak on a background.
QString writeXys(const QString& path, double scale, double temperature)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
    QTextStream out(&f);
    out << "XYDATA test pattern\n";
    out << "TEMP " << temperature << ' ' << temperature << ' ' << temperature << '\n';
    for (int j = 0; j < 201; ++j) {
        const double x = 10 + 0.1 * j;
        const double y = scale * (100 + 900 * std::exp(-(x - 20) * (x - 20) / 2.0));
        out << QString::asprintf("%.3f %.3f %.3f\n", x, y, std::sqrt(y));
    }
    return path;
}

std::vector<Eigen::Vector3d> meshPositions(const GLScene& s)
{
    std::vector<Eigen::Vector3d> p;
    for (std::size_t i = 0; i + 11 <= s.meshVertices.size(); i += 11)
        p.emplace_back(s.meshVertices[i], s.meshVertices[i + 1], s.meshVertices[i + 2]);
    return p;
}

// Pixels of `image` that differ from `background`, every third pixel counted.
int foreground(const QImage& image, const QColor& background)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            n += (image.pixel(x, y) & RGB_MASK) != (background.rgb() & RGB_MASK);
    return n;
}

class Map3d : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        main = std::make_unique<ProjectHost>();
        // The host opens 3-D maps as the main window does: through the map family's entry point.
        main->map3d = openMap3dWindow;
    }
    // A pattern editor as the menu opens it, with three patterns (10 K, 20 K, 50 K over 2theta 10 ... 30),
    // its temperature map on.
    PatternEditor_window* editorWithMap()
    {
        auto* e = new PatternEditor_window(main.get());
        e->show();
        e->loadFiles(1, {writeXys(dir.filePath("t10.dat"), 1, 10), writeXys(dir.filePath("t50.dat"), 3, 50),
                         writeXys(dir.filePath("t20.dat"), 2, 20)});
        EXPECT_FALSE(viewButton(e)->isEnabled());
        QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
        EXPECT_TRUE(e->mapShown());
        return e;
    }
    static QPushButton* viewButton(PatternEditor_window* e)
    {
        return e->findChild<QPushButton*>(QStringLiteral("pushButton_2"));
    }
    Map3d_window* view3d(PatternEditor_window* e)
    {
        const QPointer<QWidget> last = e->map3dWindows.empty() ? nullptr : e->map3dWindows.back();
        QTest::mouseClick(viewButton(e), Qt::LeftButton);
        if (e->map3dWindows.empty() || e->map3dWindows.back() == last) return nullptr;
        return qobject_cast<Map3d_window*>(e->map3dWindows.back().data());
    }
    template <class T> static T* child(QWidget* w, const char* name) { return w->findChild<T*>(QLatin1String(name)); }
    // Height above the map's base plane (a and b span x and y) of the surface's highest point, and the
    // distinct y positions of its grid points relative to the origin, to 1e-3.
    static double top(Map3d_window* w)
    {
        const double base = -0.5 * w->view()->cellCStar.z();
        double hi = -1e9;
        for (const Eigen::Vector3d& p : meshPositions(w->view()->scene))
            hi = std::max(hi, p.z() - base);
        return hi;
    }
    static std::set<long> rows(Map3d_window* w)
    {
        const GLWidget* v = w->view();
        const double origin = -0.5 * v->cellB.y();
        std::set<long> out;
        for (const Eigen::Vector3d& p : meshPositions(v->scene))
            out.insert(std::lround((p.y() - origin) * 1000));
        return out;
    }
    // Saves a picture of the window for a person to look at when QUORVEX_PICTURES names a folder.
    static void keepPicture(Map3d_window* w, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUORVEX_PICTURES");
        if (folder.isEmpty()) return;
        // The window's own grab leaves out the view's painted texts: the view's frame goes on top.
        auto save = [&](const QString& file) {
            QImage picture = w->grab().toImage();
            QPainter painter(&picture);
            painter.drawImage(w->view()->mapTo(w, QPoint(0, 0)), w->view()->grabFramebuffer());
            painter.end();
            picture.save(QDir(folder).filePath(file + QStringLiteral(".png")));
        };
        save(name);
        // Turned as a person would drag it: 60 degrees about x, then 30 about z.
        const Eigen::Matrix3d turned = (Eigen::AngleAxisd(-1.05, Eigen::Vector3d::UnitX()) *
                                        Eigen::AngleAxisd(-0.5, Eigen::Vector3d::UnitZ())).toRotationMatrix();
        w->view()->setViewRotation(turned);
        save(name + QStringLiteral("_turned"));
        w->view()->setViewRotation(Eigen::Matrix3d::Identity());
    }
    static bool glAvailable()
    {
        QOpenGLContext probe;
        return probe.create();
    }

    QTemporaryDir dir;
    std::unique_ptr<ProjectHost> main;
};

} // namespace

// The frame is as wide as the map's 2theta window (20) and three quarters as deep; the rows stand at their
// patterns' temperatures (10, 20, 50 K: 0, 1/4 and all of the depth), not evenly as in the flat map; with
// the temperatures as coordinates the top stands a (20) above the plane.
TEST_F(Map3d, ViewThreeDShowsTheEditorsMapOnAFrame)
{
    PatternEditor_window* e = editorWithMap();
    ASSERT_TRUE(viewButton(e)->isEnabled());
    Map3d_window* w = view3d(e);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), e);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("3D Map"));
    EXPECT_DOUBLE_EQ(w->view()->a, 20);
    EXPECT_DOUBLE_EQ(w->view()->b, 15);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "radius")->value(), 0.05);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "labelPos")->value(), 4.0);
    EXPECT_FALSE(child<QDoubleSpinBox>(w, "coneRadius")->isEnabled());
    EXPECT_FALSE(child<QDoubleSpinBox>(w, "coneLength")->isEnabled());
    EXPECT_EQ(child<QSlider>(w, "scaleSlider")->value(), 100);

    EXPECT_TRUE(w->built().frame);
    EXPECT_EQ(w->built().axes, 4);
    EXPECT_EQ(w->built().spheres, 4);
    QStringList labels;
    for (const auto& l : w->view()->scene.labelActors)
        labels << l.second->name;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("2\u03b8"), QStringLiteral("T")}));
    EXPECT_NEAR(top(w), 20, 1e-3);
    EXPECT_EQ(rows(w), (std::set<long>{0, 3750, 15000}));
    // Half the scale: half the height.
    child<QSlider>(w, "scaleSlider")->setValue(50);
    EXPECT_NEAR(top(w), 10, 1e-3);
    keepPicture(w, QStringLiteral("map3d_pattern_light"));
}

// The window keeps its own copy of the map: the editor redraws its map and switches it off, the window
// builds on from its copy (use after free under the address sanitizer otherwise); every build frees the
// last one's objects; a closed window is deleted and leaves the editor's list.
TEST_F(Map3d, TheWindowOutlivesItsSourceMap)
{
    PatternEditor_window* e = editorWithMap();
    Map3d_window* w = view3d(e);
    ASSERT_NE(w, nullptr);
    const int vertices = w->view()->scene.meshVertexCount;
    ASSERT_GT(vertices, 0);
    child<CustomDoubleSpinBox>(e, "tthMin")->setValue(15); // the editor's map is redrawn
    QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton); // and gone
    EXPECT_FALSE(e->mapShown());
    EXPECT_FALSE(viewButton(e)->isEnabled());
    QSlider* slider = child<QSlider>(w, "scaleSlider");
    for (int v = 100; v <= 140; ++v)
        slider->setValue(v);
    EXPECT_EQ(w->view()->scene.meshVertexCount, vertices);
    EXPECT_EQ(w->view()->scene.labelActors.size(), 2u);
    EXPECT_EQ(w->view()->scene.instanceCount[GLScene::Spheres], 4);
    EXPECT_NEAR(top(w), 28, 1e-3);

    QPointer<Map3d_window> closed = w;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    ASSERT_EQ(e->map3dWindows.size(), 1u);
    EXPECT_TRUE(e->map3dWindows.front().isNull());
    QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    Map3d_window* again = view3d(e);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(e->map3dWindows.size(), 1u); // the closed one's entry is gone
    // Escape closes it as well.
    QPointer<Map3d_window> escaped = again;
    QTest::keyClick(again, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(escaped.isNull());
    view3d(e);
    // Closing the editor's host takes the map windows with it.
    main.reset();
}

TEST_F(Map3d, ControlsRebuildTheScene)
{
    Map3d_window* w = view3d(editorWithMap());
    ASSERT_NE(w, nullptr);
    const int surface = w->view()->scene.meshVertexCount;
    QTest::mouseClick(child<QCheckBox>(w, "showLabels"), Qt::LeftButton);
    EXPECT_TRUE(w->view()->scene.labelActors.empty());
    EXPECT_EQ(w->built().axes, 4);
    QTest::mouseClick(child<QCheckBox>(w, "showAxes"), Qt::LeftButton);
    EXPECT_EQ(w->built().axes + w->built().spheres, 0);
    EXPECT_EQ(w->view()->scene.instanceCount[GLScene::Cylinders], 0);
    EXPECT_EQ(w->view()->scene.meshVertexCount, surface);
    QTest::mouseClick(child<QCheckBox>(w, "showAxes"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(w, "showLabels"), Qt::LeftButton);
    // A font size of 0 is no pixel size: the box stops at 1.
    QSpinBox* font = child<QSpinBox>(w, "fontSize");
    font->setValue(0);
    EXPECT_EQ(font->value(), 1);
    font->setValue(20);
    // A typed value builds once, when it is entered, not at every key.
    QDoubleSpinBox* radius = child<QDoubleSpinBox>(w, "radius");
    radius->selectAll();
    QTest::keyClicks(radius, QStringLiteral("0.3"));
    const auto labelBond = [w] { return dynamic_cast<const GLBond*>(w->view()->scene.labelActors.begin()->second); };
    ASSERT_EQ(w->view()->scene.labelActors.size(), 2u);
    ASSERT_NE(labelBond(), nullptr);
    EXPECT_DOUBLE_EQ(labelBond()->radius, 0.05);
    QTest::keyClick(radius, Qt::Key_Return);
    ASSERT_EQ(w->view()->scene.labelActors.size(), 2u);
    EXPECT_EQ(labelBond()->labelFont.pixelSize(), 20);
    EXPECT_DOUBLE_EQ(labelBond()->radius, 0.3);

    // "Center" turns the view back and fits it again.
    Eigen::Matrix3d turned;
    turned << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    w->view()->setViewRotation(turned);
    w->view()->setbox(-1, 1, -1, 1, -100, 100);
    QTest::mouseClick(child<QPushButton>(w, "center"), Qt::LeftButton);
    EXPECT_TRUE(w->view()->scene.sceneRotation.isIdentity());
    EXPECT_TRUE(w->view()->trackball.getRotationMatrix().linear().isIdentity());
    EXPECT_EQ(w->view()->getbox(), w->view()->defaultBox());
}

// The theme is the host's, decided when the window opens; the window writes no setting (the automatic dark
// mode in the store would otherwise decide it and write "view/darkMode").
TEST_F(Map3d, TakesTheHostsThemeAndWritesNothing)
{
    main->settings.darkMode = true; // as the dark-mode shortcut switches it
    main->setStylesheet(QStringLiteral("Blue"), true);
    {
        QSettings s;
        s.setValue(QStringLiteral("Quorvex/view/autoDarkMode"), true);
        s.setValue(QStringLiteral("Quorvex/view/darkFromHours"), 12);
        s.setValue(QStringLiteral("Quorvex/view/darkTillHours"), 12);
    }
    PatternEditor_window* e = editorWithMap();
    QSettings().setValue(QStringLiteral("Quorvex/view/darkMode"), false);
    Map3d_window* w = view3d(e);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->view()->clearColor, main->settings.darkFrame);
    const auto* x = dynamic_cast<const GLBond*>(w->view()->scene.labelActors.begin()->second);
    ASSERT_NE(x, nullptr);
    EXPECT_FLOAT_EQ(x->color[0], 0.5f); // grey axes
    EXPECT_FLOAT_EQ(x->textColor[0], 1.f);
    EXPECT_FALSE(QSettings().value(QStringLiteral("Quorvex/view/darkMode")).toBool());
    keepPicture(w, QStringLiteral("map3d_pattern_dark"));
}

// The entry point the map windows use, through the host: a synthetic map over h from -2 to 2 and k from 0 to 3 gets arrows
// with heads (one against h, none against k) and a surface whose top value stands s/10 = 10 above the
// plane; the view draws it and Export writes the picture.
TEST_F(Map3d, ReciprocalMapThroughTheHostAndItsPicture)
{
    Map3dSource s;
    s.a = 25 * 0.25;
    s.b = 25 * 0.25;
    s.c = 25 * 0.2;
    s.data = QCPColorMapData(41, 31, QCPRange(-2, 2), QCPRange(0, 3));
    for (int i = 0; i < 41; ++i)
        for (int j = 0; j < 31; ++j)
            s.data.setCell(i, j, std::exp(-(i - 20) * (i - 20) / 20.0 - (j - 15) * (j - 15) / 20.0));
    s.dataRange = QCPRange(0, 1);
    s.xLabel = QStringLiteral("[h 0 0]");
    s.yLabel = QStringLiteral("[0 k 0]");
    s.xRange = QCPRange(-2, 2);
    s.yRange = QCPRange(0, 3);
    s.exportDirectory = dir.path();
    auto* w = qobject_cast<Map3d_window*>(main->openMap3d(main.get(), s));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), main.get());
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "radius")->value(), 0.15);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "coneRadius")->value(), 0.6);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "coneLength")->value(), 1.5);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "labelPos")->value(), 2.0);
    EXPECT_TRUE(child<QDoubleSpinBox>(w, "coneRadius")->isEnabled());
    EXPECT_FALSE(w->built().frame);
    EXPECT_EQ(w->built().axes, 3);
    EXPECT_EQ(w->built().spheres, 1);
    EXPECT_NEAR(top(w), 10, 1e-3);

    if (!glAvailable()) GTEST_SKIP() << "no OpenGL context on this platform";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QImage frame = w->view()->grabFramebuffer();
    if (frame.isNull()) GTEST_SKIP() << "the view renders no frame here";
    EXPECT_GT(foreground(frame, w->view()->clearColor), 100);
    keepPicture(w, QStringLiteral("map3d_reciprocal_light"));

    QString asked;
    w->askFileName = [&](const QString& start) {
        asked = start;
        return dir.filePath(QStringLiteral("surface"));
    };
    w->askZoom = [] { return 2; };
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(child<QPushButton>(w, "pushButton"), Qt::LeftButton); }).empty());
    EXPECT_EQ(asked, dir.path());
    QImageReader png(dir.filePath(QStringLiteral("surface.png")));
    EXPECT_EQ(png.format(), "png");
    EXPECT_EQ(png.size(), frame.size() * 2); // two by two tiles of the view
    // A folder that cannot be written: a warning, and no file.
    w->askFileName = [&](const QString&) { return dir.filePath(QStringLiteral("missing/surface.png")); };
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { QTest::mouseClick(child<QPushButton>(w, "pushButton"), Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/surface.png"))));
}
