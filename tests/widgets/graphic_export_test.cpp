// The tiled picture export without a window: a fake view paints a known function of its view box, so the
// assembled picture can be checked pixel by pixel against the same function over the whole box.
#include "widgets/graphic_export.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace graphicexport;

namespace {

const ViewBox fullBox{-3, 5, -2, 2, -50, 50};

// Red grows with x and green with y over fullBox; blue marks the pixel's tile parity, nothing else.
QRgb sceneColour(double x, double y)
{
    const int red = std::clamp(int(255.0 * (x - fullBox.xmin) / (fullBox.xmax - fullBox.xmin)), 0, 255);
    const int green = std::clamp(int(255.0 * (y - fullBox.ymin) / (fullBox.ymax - fullBox.ymin)), 0, 255);
    return qRgb(red, green, 40);
}

class FakeView : public View
{
public:
    FakeView(QSize size, double dpr = 1) : size(size), dpr(dpr) {}
    ViewBox box() const override { return current; }
    void setBox(const ViewBox& b) override
    {
        current = b;
        ++boxesSet;
    }
    // The frame of the current box at the device pixels of the view.
    QImage grab() override
    {
        const QSize px(qRound(size.width() * dpr), qRound(size.height() * dpr));
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(bg);
        if (px.isEmpty()) return img;
        const ViewBox& b = current;
        for (int py = 0; py < px.height(); ++py)
            for (int pxx = 0; pxx < px.width(); ++pxx) {
                const double x = b.xmin + (pxx + 0.5) / px.width() * (b.xmax - b.xmin);
                const double y = b.ymax - (py + 0.5) / px.height() * (b.ymax - b.ymin);
                if (pass == Pass::Scene) img.setPixel(pxx, py, sceneColour(x, y));
                // Insets: one marked square about the box's centre.
                else if (std::abs(x) < 0.5 && std::abs(y) < 0.5)
                    img.setPixel(pxx, py, pass == Pass::Axes ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
            }
        ++grabs;
        return img;
    }
    void setPass(Pass p) override
    {
        pass = p;
        passes.push_back(p);
    }
    QColor background() const override { return bg; }
    void drawTexts(QPainter& painter, Pass p, int zoom) override
    {
        texts.push_back({p, zoom});
        textBoxes.push_back(current);
        drawn = QRect();
        // An axes "label" beside the marked square, outside the square the placement copies.
        if (p == Pass::Axes && axesLabel.isValid()) {
            painter.fillRect(axesLabel, QColor(0, 0, 0));
            drawn = axesLabel;
        }
    }
    QRect textBounds() const override { return drawn; }

    QSize size;
    double dpr;
    ViewBox current = fullBox;
    QColor bg = Qt::white;
    Pass pass = Pass::None;
    std::vector<Pass> passes;
    std::vector<std::pair<Pass, int>> texts;
    std::vector<ViewBox> textBoxes; // the view box while each pass's texts are drawn
    int grabs = 0, boxesSet = 0;
    QRect axesLabel, drawn;
};

void expectBox(const ViewBox& a, const ViewBox& b)
{
    EXPECT_DOUBLE_EQ(a.xmin, b.xmin);
    EXPECT_DOUBLE_EQ(a.xmax, b.xmax);
    EXPECT_DOUBLE_EQ(a.ymin, b.ymin);
    EXPECT_DOUBLE_EQ(a.ymax, b.ymax);
    EXPECT_DOUBLE_EQ(a.zmin, b.zmin);
    EXPECT_DOUBLE_EQ(a.zmax, b.zmax);
}

// The largest channel difference between the picture and the scene function over fullBox.
int worstDifference(const QImage& picture)
{
    int worst = 0;
    for (int py = 0; py < picture.height(); ++py)
        for (int px = 0; px < picture.width(); ++px) {
            const double x = fullBox.xmin + (px + 0.5) / picture.width() * (fullBox.xmax - fullBox.xmin);
            const double y = fullBox.ymax - (py + 0.5) / picture.height() * (fullBox.ymax - fullBox.ymin);
            const QRgb want = sceneColour(x, y), got = picture.pixel(px, py);
            worst = std::max({worst, std::abs(qRed(want) - qRed(got)), std::abs(qGreen(want) - qGreen(got)),
                              std::abs(qBlue(want) - qBlue(got))});
        }
    return worst;
}

TEST(TilePlan, TilesCoverTheBoxColumnsOutside)
{
    const auto plan = tilePlan(fullBox, 3);
    ASSERT_EQ(plan.size(), 9u);
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const Tile& t = plan[k];
        EXPECT_EQ(t.column, int(k) / 3);
        EXPECT_EQ(t.row, int(k) % 3);
        EXPECT_NEAR(t.box.xmax - t.box.xmin, 8.0 / 3, 1e-12);
        EXPECT_NEAR(t.box.ymin, -2 + 4.0 * t.row / 3, 1e-12); // row 0 at the bottom
        EXPECT_EQ(t.box.zmin, -50);
        EXPECT_EQ(t.box.zmax, 50);
    }
    EXPECT_DOUBLE_EQ(plan.back().box.xmax, fullBox.xmax);
    EXPECT_DOUBLE_EQ(plan.back().box.ymax, fullBox.ymax);
    expectBox(tilePlan(fullBox, 1)[0].box, fullBox);
}

TEST(TilePlan, DegenerateBoxesAreRefused)
{
    const double nan = std::nan(""), inf = INFINITY;
    const ViewBox bad[] = {{1, 1, 0, 1, 0, 1}, {0, 1, 2, 2, 0, 1}, {2, 1, 0, 1, 0, 1}, {nan, 1, 0, 1, 0, 1},
                           {0, inf, 0, 1, 0, 1}, {0, 1, 0, 1, nan, 1}};
    for (const ViewBox& b : bad) {
        QString why;
        EXPECT_FALSE(boxUsable(b, &why));
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_TRUE(boxUsable(fullBox));
}

TEST(PictureSize, CountedIn64BitsAgainstTheBudget)
{
    struct Case {
        QSize tile;
        int zoom, images;
        qint64 budget;
        bool ok;
        QSize size;
    };
    const Case cases[] = {
        {{800, 600}, 2, 1, defaultBudgetBytes, true, {1600, 1200}},
        {{800, 600}, 1, 2, defaultBudgetBytes, true, {800, 600}},
        {{800, 600}, 0, 1, defaultBudgetBytes, false, {}},
        {{800, 600}, 26, 1, defaultBudgetBytes, false, {}},
        {{800, 0}, 2, 1, defaultBudgetBytes, false, {}},
        {{0, 600}, 2, 1, defaultBudgetBytes, false, {}},
        {{1920, 1080}, 25, 2, defaultBudgetBytes, false, {}}, // 5.2 GB each
        {{1300, 1300}, 25, 1, qint64(1) << 40, false, {}},    // 4.2 GB: beyond one image whatever the budget
        {{100, 100}, 10, 1, 4 * 1000 * 1000, true, {1000, 1000}},
        {{100, 100}, 10, 2, 4 * 1000 * 1000, false, {}}, // two images do not fit
        // at most 16,000 pixels a side and 512 MiB by default, a poster's size
        {{1000, 500}, 16, 1, qint64(1) << 40, true, {16000, 8000}},
        {{700, 400}, 23, 1, qint64(1) << 40, false, {}}, // 16,100 pixels wide
        {{1000, 500}, 16, 1, defaultBudgetBytes, true, {16000, 8000}}, // 488 MiB
        {{640, 640}, 25, 1, defaultBudgetBytes, false, {}},            // 977 MiB
    };
    for (const Case& c : cases) {
        QSize out;
        QString why;
        EXPECT_EQ(pictureSize(c.tile, c.zoom, c.images, c.budget, &out, &why), c.ok)
            << c.tile.width() << "x" << c.tile.height() << " zoom " << c.zoom;
        if (c.ok) {
            EXPECT_EQ(out, c.size);
        }
        EXPECT_EQ(why.isEmpty(), c.ok);
    }
    // the refusals say the limit
    QSize out;
    QString why;
    EXPECT_FALSE(pictureSize({700, 400}, 23, 1, qint64(1) << 40, &out, &why));
    EXPECT_TRUE(why.contains("16100 x 9200 pixels is larger than the 16000 pixels a side")) << why.toStdString();
    EXPECT_FALSE(pictureSize({640, 640}, 25, 1, defaultBudgetBytes, &out, &why));
    EXPECT_TRUE(why.contains("more than the 512 MiB allowed")) << why.toStdString();
}

TEST(Render, ZoomTwoAssemblesTheWholeBox)
{
    FakeView view({120, 60});
    std::vector<int> steps;
    const Result res = render(view, Request{2}, [&](int done, int total) {
        steps.push_back(done);
        EXPECT_EQ(total, 4);
        return true;
    });
    ASSERT_TRUE(res.ok) << res.message.toStdString();
    EXPECT_EQ(res.image.size(), QSize(240, 120));
    EXPECT_LE(worstDifference(res.image), 1);
    EXPECT_EQ(steps, std::vector<int>({1, 2, 3, 4}));
    expectBox(view.current, fullBox); // restored
    EXPECT_EQ(view.passes.front(), View::Pass::Scene);
    EXPECT_EQ(view.passes.back(), View::Pass::None);
    ASSERT_EQ(view.texts.size(), 1u);
    EXPECT_EQ(view.texts[0], std::make_pair(View::Pass::Scene, 2));
}

// A frame grabbed at twice the logical size is placed by its own pixels, not shrunk to logical ones.
TEST(Render, HighDensityTilesArePlacedByTheirPixels)
{
    FakeView view({60, 30}, 2.0);
    const Result res = render(view, Request{3}, {});
    ASSERT_TRUE(res.ok) << res.message.toStdString();
    EXPECT_EQ(res.image.size(), QSize(360, 180));
    EXPECT_LE(worstDifference(res.image), 1);
}

TEST(Render, CancelGivesNoPictureAndRestoresTheView)
{
    FakeView view({40, 20});
    Request req{3};
    req.axes = req.legend = true;
    int calls = 0;
    const Result res = render(view, req, [&](int done, int total) {
        ++calls;
        EXPECT_EQ(total, 27);
        return done < 2;
    });
    EXPECT_FALSE(res.ok);
    EXPECT_TRUE(res.cancelled);
    EXPECT_TRUE(res.image.isNull());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(view.grabs, 2); // no further tile in any pass
    expectBox(view.current, fullBox);
    EXPECT_EQ(view.pass, View::Pass::None);
}

// Someone else gives the view a box during a pass (a new model shown) and the export ends there, in the
// scene's tiles or in an inset's: that box stays, as it is no longer the person's box the export saved.
TEST(Render, ABoxGivenDuringAPassStaysWhenTheExportEnds)
{
    const ViewBox other{-20, 20, -10, 10, -50, 50};
    for (const int endAt : {1, 9, 10, 27}) {
        SCOPED_TRACE(endAt);
        FakeView view({40, 20});
        Request req{3};
        req.axes = req.legend = true;
        const Result res = render(view, req, [&](int done, int) {
            if (done < endAt) return true;
            view.setBox(other);
            return false;
        });
        EXPECT_FALSE(res.ok);
        EXPECT_TRUE(res.cancelled);
        expectBox(view.current, other);
        EXPECT_EQ(view.pass, View::Pass::None);
    }
}

TEST(Render, BadRequestsChangeNothing)
{
    struct Case {
        const char* what;
        QSize size;
        ViewBox box;
        Request req;
    };
    Request scaleZero{2};
    scaleZero.axes = true;
    scaleZero.axesScale = 0;
    Request legendNegative{2};
    legendNegative.legend = true;
    legendNegative.legendScale = -1;
    Request tooBig{25};
    tooBig.budgetBytes = 1 << 20;
    const Case cases[] = {
        {"zoom 0", {40, 20}, fullBox, Request{0}},
        {"zoom 26", {40, 20}, fullBox, Request{26}},
        {"axes scale 0", {40, 20}, fullBox, scaleZero},
        {"legend scale -1", {40, 20}, fullBox, legendNegative},
        {"height 0", {40, 0}, fullBox, Request{2}},
        {"flat box", {40, 20}, {1, 1, -2, 2, -1, 1}, Request{2}},
        {"over budget", {40, 20}, fullBox, tooBig},
    };
    for (const Case& c : cases) {
        FakeView view(c.size);
        view.current = c.box;
        const Result res = render(view, c.req, {});
        EXPECT_FALSE(res.ok) << c.what;
        EXPECT_FALSE(res.cancelled) << c.what;
        EXPECT_FALSE(res.message.isEmpty()) << c.what;
        EXPECT_TRUE(res.image.isNull()) << c.what;
        expectBox(view.current, c.box);
        EXPECT_EQ(view.pass, View::Pass::None) << c.what;
    }
}

// Placements at scale 1 and 2 for an inset of 1200 x 600 (aspect 2), worked out by hand from the inset
// geometry: axes half widths r(1200 * 1.53 s / 12 / 2), r(600 * 1.53 s / 6 / 2); legend r(1200 s / 48) ...
TEST(Insets, PlacementsByHand)
{
    const QSize inset(1200, 600), picture(1200, 600);
    Placement a = axesPlacement(inset, picture, 2.0, 1.0, 0, 0);
    EXPECT_EQ(a.source, QRect(523, 223, 154, 154));
    EXPECT_EQ(a.target, QPoint(0, 446));
    a = axesPlacement(inset, picture, 2.0, 2.0, 0, 0); // half widths 153, shift r(-76.5) = -76
    EXPECT_EQ(a.source, QRect(447, 147, 306, 306));
    EXPECT_EQ(a.target, QPoint(-76, 600 - 306 - 76));
    a = axesPlacement(inset, picture, 2.0, 1.0, 2.4, 1.2); // r(1200 * 2.4 / 24) = 120, r(600 * 1.2 / 12) = 60
    EXPECT_EQ(a.target, QPoint(120, 446 - 60));

    Placement l = legendPlacement(inset, picture, 2.0, 1.0, 0, 0);
    EXPECT_EQ(l.source, QRect(575, 275, 625, 325));
    EXPECT_EQ(l.target, QPoint(0, 0));
    // Half widths 75; shifts r(-50) = trunc(-49.5) = -49: the rounding adds one half before truncating.
    l = legendPlacement(inset, picture, 2.0, 3.0, 0, 0);
    EXPECT_EQ(l.source, QRect(525, 225, 675, 375));
    EXPECT_EQ(l.target, QPoint(-49, -49));
}

TEST(Insets, OverlaySkipsBackgroundAndClipsToThePicture)
{
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(qRgb(0, 200, 0));
    QImage inset(6, 6, QImage::Format_RGB32);
    inset.fill(Qt::white);
    inset.setPixel(0, 0, qRgb(255, 0, 0));
    inset.setPixel(5, 5, qRgb(0, 0, 255));
    inset.setPixel(2, 3, qRgb(1, 2, 3));
    // Source reaches past the inset, target past every edge of the picture: no write outside either.
    for (QPoint target : {QPoint(-3, -3), QPoint(7, 7), QPoint(-100, 4), QPoint(4, 100)}) {
        QImage p = picture;
        overlay(p, inset, {QRect(-2, -2, 20, 20), target}, Qt::white);
        int changed = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) changed += p.pixel(x, y) != picture.pixel(x, y);
        auto inside = [](QPoint q) { return q.x() >= 0 && q.y() >= 0 && q.x() < 10 && q.y() < 10; };
        const QPoint red = target + QPoint(2, 2), blue = target + QPoint(7, 7), dark = target + QPoint(4, 5);
        EXPECT_EQ(changed, int(inside(red)) + int(inside(blue)) + int(inside(dark))) << target.x() << "," << target.y();
        if (inside(red)) {
            EXPECT_EQ(p.pixel(red), qRgb(255, 0, 0));
        }
        if (inside(dark)) {
            EXPECT_EQ(p.pixel(dark), qRgb(1, 2, 3));
        }
    }
}

// The fake insets mark the centre of their box; at scale 1 without shifts the axes centre lands at the
// axes source's centre offset from the bottom-left corner, the legend's at its offset from the top left.
TEST(Render, InsetsLandBottomLeftAndTop)
{
    FakeView view({120, 60});
    Request req{1};
    req.axes = req.legend = true;
    const Result res = render(view, req, {});
    ASSERT_TRUE(res.ok) << res.message.toStdString();
    // Axes: source x 60 - r(7.65) = 52, y 30 - r(7.65) = 22, width 16: centre (60, 30) -> (8, 60 - 16 + 8).
    EXPECT_EQ(res.image.pixel(8, 52), qRgb(255, 0, 0));
    // Legend: source from (60 - r(2.5), 30 - r(2.5)) = (57, 27): the centre lands at (3, 3).
    EXPECT_EQ(res.image.pixel(3, 3), qRgb(0, 0, 255));
    // The scene shows where the insets have background.
    const double x = fullBox.xmin + 60.5 / 120 * 8, y = fullBox.ymax - 30.5 / 60 * 4;
    EXPECT_EQ(res.image.pixel(60, 30), sceneColour(x, y));
    EXPECT_EQ(view.texts.size(), 3u);
    expectBox(view.current, fullBox);
}

TEST(Insets, TextsWidenTheCopiedPartAndKeepTheInsetInPlace)
{
    const Placement a{QRect(52, 22, 16, 16), QPoint(0, 44)};
    // A label right of and above the square: the source grows there, the square's pixels land as before.
    const Placement w = withTexts(a, QRect(66, 14, 10, 6), QSize(120, 60));
    EXPECT_EQ(w.source, QRect(52, 14, 24, 24));
    EXPECT_EQ(w.target, QPoint(0, 36));
    EXPECT_EQ(w.target - w.source.topLeft(), a.target - a.source.topLeft());
    // Nothing past the inset image; no texts: unchanged.
    EXPECT_EQ(withTexts(a, QRect(100, -5, 40, 10), QSize(120, 60)).source, QRect(52, 0, 68, 38));
    EXPECT_EQ(withTexts(a, QRect(), QSize(120, 60)).source, a.source);
}

// The labels a and b of the inset axes sit beside its arrows: the export keeps them whole (they were cut at
// the edge of the arrows' square).
TEST(Render, AxesLabelsOutsideTheSquareAreKept)
{
    FakeView view({120, 60});
    view.axesLabel = QRect(70, 18, 6, 4); // right of and above the square (52, 22, 16, 16)
    Request req{1};
    req.axes = true;
    const Result res = render(view, req, {});
    ASSERT_TRUE(res.ok) << res.message.toStdString();
    // The square's centre lands at (8, 52) as before; the label keeps its offset from it.
    EXPECT_EQ(res.image.pixel(8, 52), qRgb(255, 0, 0));
    const QPoint label = QPoint(8, 52) + (view.axesLabel.topLeft() - QPoint(60, 30));
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 6; ++dx)
            EXPECT_EQ(res.image.pixel(label + QPoint(dx, dy)), qRgb(0, 0, 0)) << dx << "," << dy;
}

// Texts are placed in the whole box of their pass, never in the part the last tile showed.
TEST(Render, TextsSeeTheWholeBoxOfTheirPass)
{
    FakeView view({120, 60});
    Request req{3};
    req.axes = req.legend = true;
    ASSERT_TRUE(render(view, req, {}).ok);
    ASSERT_EQ(view.textBoxes.size(), 3u);
    expectBox(view.textBoxes[0], {fullBox.xmin, fullBox.xmax, fullBox.ymin, fullBox.ymax, -100, 100});
    for (int k : {1, 2}) expectBox(view.textBoxes[k], {-12, 12, -6, 6, -100, 100}); // aspect 2
}

TEST(Save, SuffixAndWrite)
{
    EXPECT_EQ(withPngSuffix("a/pic"), "a/pic.png");
    EXPECT_EQ(withPngSuffix("a/pic.png"), "a/pic.png");
    EXPECT_EQ(withPngSuffix("a/pic.PNG"), "a/pic.PNG");
    EXPECT_EQ(withPngSuffix("a/pic.jpg"), "a/pic.jpg.png");

    QTemporaryDir dir;
    QImage img(7, 5, QImage::Format_RGB32);
    img.fill(qRgb(10, 20, 30));
    const QString name = dir.filePath("p.png");
    QString why;
    ASSERT_TRUE(savePng(img, name, &why)) << why.toStdString();
    QImageReader reader(name);
    EXPECT_EQ(reader.format(), "png");
    const QImage back = reader.read();
    EXPECT_EQ(back.size(), img.size());
    EXPECT_EQ(back.pixel(3, 3), qRgb(10, 20, 30));
}

TEST(Save, FailedWriteIsReportedAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("old.png");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::black);
    QString why;
    const bool saved = savePng(img, name, &why);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (saved && ::geteuid() == 0) GTEST_SKIP() << "root ignores the folder's permissions";
    EXPECT_FALSE(saved);
    EXPECT_FALSE(why.isEmpty());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old contents");
}

TEST(Save, UnwritablePlacesAreReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (const QString& name : {dir.filePath("missing/p.png"), dir.filePath("folder")}) {
        QString why;
        EXPECT_FALSE(savePng(img, name, &why)) << name.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
}

} // namespace
