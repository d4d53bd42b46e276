// The picture export of the main window's structure view, driven through the window: a real GL view
// (under Xvfb with Mesa; skipped where no OpenGL context can be made), its picture written as PNG.
#include "tests/app/main_window/main_window_under_test.h"
#include "message_boxes.h"
#include "run_endings.h"
#include "model/guidetotheeye.h"
#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QColor background(10, 200, 30);

QString joined(const std::vector<ShownBox>& boxes)
{
    QStringList texts;
    for (const ShownBox& b : boxes)
        texts << b.text;
    return texts.join('\n');
}

class ExportFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QOpenGLContext probe;
        if (!probe.create()) GTEST_SKIP() << "no OpenGL context on this platform";
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->settings.plotCompass = window->settings.plotLegend = true;
        view = window->structureView;
        ASSERT_NE(view, nullptr);
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setOption(QSurfaceFormat::DeprecatedFunctions);
        view->setFormat(format);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view->setClearcolor(background);
        view->setZoom(-4, 4, -3, 3, -100, 100);
        const QImage frame = view->grabFramebuffer();
        if (frame.isNull()) GTEST_SKIP() << "the view renders no frame here";
        frameSize = frame.size();
        if (!(view->getbox()[1] > view->getbox()[0])) GTEST_SKIP() << "the view keeps no box yet";
    }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

    std::unique_ptr<MainWindowUnderTest> window;
    GLWidget* view = nullptr;
    QSize frameSize;
    QTemporaryDir dir;
};

QImage readPng(const QString& name)
{
    QImageReader reader(name);
    EXPECT_EQ(reader.format(), "png") << name.toStdString();
    return reader.read();
}

// An empty scene is all background, also where the compass and the legend insets are copied.
TEST_F(ExportFlow, ZoomTwoWritesTwiceTheViewAndAddsTheSuffix)
{
    std::vector<ShownBox> boxes =
        boxesAnsweredWhenShown([&] { EXPECT_TRUE(window->exportGraphic(file("picture"), 2)); });
    EXPECT_TRUE(boxes.empty());
    const QImage png = readPng(file("picture.png"));
    ASSERT_EQ(png.size(), frameSize * 2);
    int off = 0;
    for (int y = 0; y < png.height(); y += 7)
        for (int x = 0; x < png.width(); x += 7) off += (png.pixel(x, y) & RGB_MASK) != (background.rgb() & RGB_MASK);
    EXPECT_EQ(off, 0);
    const GLWidget::Box b = view->getbox(); // restored
    EXPECT_DOUBLE_EQ(b[0], -4);
    EXPECT_DOUBLE_EQ(b[3], 3);
    EXPECT_FALSE(view->exporting || view->exportScene || view->exportAxes || view->exportLegend);
}

// The non-background pixels along a row or a column through the picture's centre.
int spanThroughCentre(const QImage& png, bool row)
{
    int n = 0;
    const int length = row ? png.width() : png.height();
    for (int k = 0; k < length; ++k) {
        const QRgb p = row ? png.pixel(k, png.height() / 2) : png.pixel(png.width() / 2, k);
        n += (p & RGB_MASK) != (background.rgb() & RGB_MASK);
    }
    return n;
}

// A ball of radius 1 at the origin in the box x -4 .. 4, y -3 .. 3 spans 2/8 of the picture's width and
// 2/6 of its height (orthographic projection), also where four tiles meet at the centre.
TEST_F(ExportFlow, KnownSceneLandsWhereTheBoxPutsIt)
{
    window->settings.plotCompass = window->settings.plotLegend = false;
    Eigen::MatrixXd colour(4, 1);
    colour << 0.9, 0.1, 0.1, 1.0;
    view->scene.addActor(new GLSphere(QStringLiteral("Fe1"), &view->scene, Eigen::Vector3d::Zero(), 1.0, colour, false, 60));
    for (int zoom : {1, 2}) {
        const QString name = file(zoom == 1 ? "one.png" : "two.png");
        ASSERT_TRUE(window->exportGraphic(name, zoom));
        const QImage png = readPng(name);
        ASSERT_EQ(png.size(), frameSize * zoom);
        EXPECT_NEAR(spanThroughCentre(png, true), png.width() * 2.0 / 8, 2 + zoom) << "zoom " << zoom;
        EXPECT_NEAR(spanThroughCentre(png, false), png.height() * 2.0 / 6, 2 + zoom) << "zoom " << zoom;
        const QRgb centre = png.pixel(png.width() / 2, png.height() / 2);
        EXPECT_GT(qRed(centre), 2 * qGreen(centre)) << "the ball's red at the centre";
        for (QPoint corner : {QPoint(0, 0), QPoint(png.width() - 1, png.height() - 1)})
            EXPECT_EQ(png.pixel(corner) & RGB_MASK, background.rgb() & RGB_MASK);
    }
}

// A text guide at the origin is drawn into the picture with its base line starting at the centre, in its
// colour and at Z times its pixel size.
TEST_F(ExportFlow, TextsAreDrawnEnlargedAtTheirPlace)
{
    window->settings.plotCompass = window->settings.plotLegend = false;
    auto* guide = new GuideToTheEye(QStringLiteral("text"));
    guide->text = QStringLiteral("HHH");
    guide->color1 = RgbaColor(0, 0, 255);
    view->scene.addText(guide);
    const int zoom = 3;
    ASSERT_TRUE(window->exportGraphic(file("text.png"), zoom));
    const QImage png = readPng(file("text.png"));
    ASSERT_EQ(png.size(), frameSize * zoom);
    QRect ink;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const QRgb p = png.pixel(x, y);
            if ((p & RGB_MASK) == (background.rgb() & RGB_MASK)) continue;
            EXPECT_GT(qBlue(p), qRed(p)) << x << "," << y;
            ink |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(ink.isEmpty());
    const double ratio = double(frameSize.width()) / view->width(); // device pixels per logical pixel
    const QPoint centre(png.width() / 2, png.height() / 2);
    EXPECT_NEAR(ink.left(), centre.x(), 3 * zoom * ratio);
    EXPECT_NEAR(ink.bottom(), centre.y(), 2 * zoom * ratio);
    const int pixelSize = fontPixelSize(QFont()) * zoom * ratio; // capital H: about 0.7 of the pixel size
    EXPECT_GT(ink.height(), 0.5 * pixelSize);
    EXPECT_LT(ink.height(), 1.0 * pixelSize);
}

// The compass pass: an axis arrow of the inset lands in the bottom-left corner of the picture, its blue
// pixels over the scene's background; the rest of the inset's background leaves the picture untouched.
TEST_F(ExportFlow, CompassLandsBottomLeft)
{
    window->settings.plotLegend = false;
    window->settings.plotCompass = true;
    auto* axis = new GLBond(QStringLiteral("a"), &view->scene, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(2, 0, 0), 0.3,
                            Eigen::Vector4d(0, 0, 1, 1), Eigen::Vector4d(0, 0, 1, 1), false, 30, SceneLayer::AxesInset);
    GLScene::insertNext(view->scene.axisActors, axis);
    const int zoom = 2;
    ASSERT_TRUE(window->exportGraphic(file("compass.png"), zoom));
    const QImage png = readPng(file("compass.png"));
    ASSERT_EQ(png.size(), frameSize * zoom);
    QRect blue, ink; // the arrow; its black label "a" (light mode)
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const QRgb p = png.pixel(x, y);
            // The lit and the shaded side of the arrow: blue well above the green background's share.
            if (qBlue(p) > 100 && qBlue(p) > qGreen(p) + 60) blue |= QRect(x, y, 1, 1);
            if (qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40) ink |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(blue.isEmpty());
    EXPECT_LT(blue.right(), png.width() / 2);
    EXPECT_GT(blue.top(), png.height() / 2);
    // The label sits on its arrow, placed in the whole inset box (not in the last tile's part of it).
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(blue.contains(ink.center())) << ink.center().x() << "," << ink.center().y();
}

// The legend pass: an entry of the legend lands in the top-left corner with its label beside it.
TEST_F(ExportFlow, LegendLandsTopLeft)
{
    window->settings.plotLegend = true;
    window->settings.plotCompass = false;
    Eigen::MatrixXd colour(4, 1);
    colour << 0.9, 0.1, 0.1, 1.0;
    auto* entry = new GLSphere(QStringLiteral("Fe"), &view->scene, Eigen::Vector3d(0.5, -0.5, 0), 0.3, colour, true, 30);
    entry->labelOffset = Eigen::Vector3d(0.5, 0, 0);
    GLScene::insertNext(view->scene.legendActors, entry);
    const int zoom = 2;
    ASSERT_TRUE(window->exportGraphic(file("legend.png"), zoom));
    const QImage png = readPng(file("legend.png"));
    QRect red, ink;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const QRgb p = png.pixel(x, y);
            if (qRed(p) > 100 && qGreen(p) < 60 && qBlue(p) < 60) red |= QRect(x, y, 1, 1);
            if (qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40) ink |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(red.isEmpty());
    EXPECT_LT(red.right(), png.width() / 2);
    EXPECT_LT(red.bottom(), png.height() / 2);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.left(), red.left()); // the label to the right of the ball
    EXPECT_LT(ink.bottom(), png.height() / 2);
}

TEST_F(ExportFlow, OversizeIsRefusedAndNothingWritten)
{
    view->setMinimumSize(1400, 1000);
    window->resize(1500, 1100);
    QTest::qWait(50);
    const auto boxes =
        boxesAnsweredWhenShown([&] { EXPECT_FALSE(window->exportGraphic(file("big.png"), 25)); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_TRUE(boxes[0].text.contains("smaller zoom")) << boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(file("big.png")));
}

TEST_F(ExportFlow, FailedWriteIsReported)
{
    std::vector<QString> targets = {file("missing/picture.png")};
    const QString locked = file("locked");
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) targets.push_back(locked + "/picture.png"); // root writes there anyway
    for (const QString& target : targets) {
        const auto boxes = boxesAnsweredWhenShown([&] { EXPECT_FALSE(window->exportGraphic(target, 1)); });
        ASSERT_EQ(boxes.size(), 1u) << target.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(target)) << boxes[0].text.toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ExportFlow, CancelKeepsTheExistingFile)
{
    const QString name = file("kept.png");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier picture");
    }
    WhenShown<QProgressDialog> progress([](QProgressDialog& p) { p.cancel(); });
    const auto boxes = boxesAnsweredWhenShown([&] { EXPECT_FALSE(window->exportGraphic(name, 3)); });
    EXPECT_GE(progress.shown, 1); // the dialog shows itself again as it counts
    EXPECT_TRUE(boxes.empty()) << joined(boxes).toStdString();
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "earlier picture");
    EXPECT_DOUBLE_EQ(view->getbox()[0], -4);
}

// The export lets events through between its tiles. A close of the main window given at its first pass
// waits until it has returned and ends it; File > Open, File > Reset or an Apply end it too, as its
// picture would show half another model, and say so. The earlier file stays either way, and the program
// goes on: the next export writes its picture.
TEST_F(ExportFlow, EachEndingGivenAtTheFirstPassEndsTheExportAndWritesNothing)
{
    for (const runendings::Ending& ending : runendings::endings()) {
        const std::string name = ending.name;
        if (name == "Esc" || name == "Deletion") continue; // the main window has no Esc; the test owns it
        SCOPED_TRACE(name);
        const QString kept = file("kept.png");
        {
            QFile f(kept);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("earlier picture");
        }
        window->show();
        runendings::declining([&] { runendings::openCorundum(*window, dir); }); // a model an Apply takes
        std::vector<ShownBox> boxes;
        {
            AtFirstPass at([&](QWidget& w) { ending.give(*window, w, dir); });
            boxes = runendings::declining([&] { EXPECT_FALSE(window->exportGraphic(kept, 3)); });
            ASSERT_TRUE(at.done) << "no event pass in the export";
        }
        runendings::declining(settleEndings);
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "earlier picture");
        const bool said = std::any_of(boxes.begin(), boxes.end(), [](const ShownBox& b) {
            return b.text.contains(QLatin1String("The model changed while the picture was drawn"));
        });
        EXPECT_EQ(said, name != "TitleBar") << joined(boxes).toStdString();
        if (name == "TitleBar") {
            EXPECT_FALSE(window->isVisible()) << "the held close did not come";
        }
        EXPECT_FALSE(view->exporting || view->exportScene || view->exportAxes || view->exportLegend);
    }
    window->show();
    const std::vector<ShownBox> after = runendings::declining([&] { EXPECT_TRUE(window->exportGraphic(file("after"), 1)); });
    EXPECT_TRUE(after.empty()) << joined(after).toStdString();
    EXPECT_TRUE(QFile::exists(file("after.png")));
}

// The export sets the view's box tile by tile and puts the person's box back at its end. File > Open of a
// sample file (which keeps a box of its own) or File > Reset given at its first pass leave the view on the
// box that the same File > Open or Reset gives when no export runs: the box of the model shown then, never
// the one the export saved of the model before.
TEST_F(ExportFlow, AModelReplacedAtTheFirstPassKeepsTheBoxItsRefreshGave)
{
    runendings::declining([&] { runendings::openCorundum(*window, dir); });
    view->setZoom(-9, 9, -7, 7, -100, 100);
    const QString sample = file("wide.xml");
    ASSERT_TRUE(window->saveSampleFile(sample));
    const auto openSample = [&] {
        window->askFileName = [sample](const QString&, const QString&, const QString&, bool) { return sample; };
        runendings::trigger(*window, "actionLoad");
    };
    const struct
    {
        const char* name;
        std::function<void()> replace;
        bool boxOfItsOwn; // the model shown after it has another box than the person's
    } cases[] = {{"FileOpenOfASampleFile", openSample, true},
                 {"FileReset", [&] { runendings::trigger(*window, "actionReset"); }, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runendings::declining([&] { runendings::openCorundum(*window, dir); });
        view->setZoom(-4, 4, -3, 3, -100, 100);
        runendings::declining(c.replace);
        const GLWidget::Box alone = view->getbox();
        EXPECT_EQ(alone[0] != -4.0, c.boxOfItsOwn);

        runendings::declining([&] { runendings::openCorundum(*window, dir); });
        view->setZoom(-4, 4, -3, 3, -100, 100);
        {
            AtFirstPass at([&](QWidget&) { c.replace(); });
            runendings::declining([&] { EXPECT_FALSE(window->exportGraphic(file("ended.png"), 3)); });
            ASSERT_TRUE(at.done) << "no event pass in the export";
        }
        runendings::declining(settleEndings);
        EXPECT_FALSE(QFile::exists(file("ended.png")));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(view->getbox()[i], alone[i]) << "box element " << i;
    }
}

// The menu entry as a person uses it: a file name for the save question, the zoom in the number dialog.
TEST_F(ExportFlow, MenuEntryAsksNameAndZoom)
{
    window->settings.plotCompass = window->settings.plotLegend = false;
    const QString name = file("menu.png");
    QStringList asked;
    window->askFileName = [&](const QString& caption, const QString&, const QString& filter, bool save) {
        asked << caption << filter << (save ? "save" : "open");
        return name;
    };
    int minimum = 0, maximum = 0;
    WhenShown<QInputDialog> zoom([&](QInputDialog& d) {
        minimum = d.intMinimum();
        maximum = d.intMaximum();
        d.setIntValue(3);
        d.accept();
    });
    const auto boxes = boxesAnsweredWhenShown([&] { window->on_actionExport_graphic_triggered(); });
    EXPECT_TRUE(boxes.empty()) << joined(boxes).toStdString();
    EXPECT_EQ(asked, QStringList({"Export graphic...", "*.png", "save"}));
    EXPECT_EQ(zoom.shown, 1);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 25);
    EXPECT_EQ(readPng(name).size(), frameSize * 3);
}

// A cancelled file question asks no zoom and writes nothing.
TEST_F(ExportFlow, MenuEntryCancelledAtTheNameWritesNothing)
{
    window->askFileName = [](const QString&, const QString&, const QString&, bool) { return QString(); };
    WhenShown<QInputDialog> zoom([](QInputDialog& d) { d.accept(); });
    const auto boxes = boxesAnsweredWhenShown([&] { window->on_actionExport_graphic_triggered(); });
    EXPECT_TRUE(boxes.empty()) << joined(boxes).toStdString();
    EXPECT_EQ(zoom.shown, 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
