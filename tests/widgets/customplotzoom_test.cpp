// The plot driven as a person would, inside a small owner window that records what the plot asks of it.
#include "widgets/customplotzoom.h"
#include "widgets/plot_labels.h"
#include "widgets/plot_owners.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSettings>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

class Owner : public QWidget, public PatternPlotOwner, public PeakPlotOwner, public BondPlotOwner
{
public:
    Owner() : pattern(0.0, 100.0, 0.5)
    {
        // A child of this window, which deletes it; no test may delete the plot itself.
        plot = new CustomPlotZoom(this);
        plot->resize(600, 400);
        resize(600, 400);
        show(); // the plot lays out its axes on its resize event
    }
    CustomPlotZoom* plot;
    PowderPattern pattern;
    // Tests clear it between steps, so that each comparison covers the calls of one action.
    QStringList calls;

    // Points to the member itself, so background points a test puts into `pattern` are what the
    // plot reads.
    PowderPattern* plottedPattern() override { return &pattern; }
    int plottedPhase() const override { return 0; }
    void addBgrPoint(double x, double y, int, bool) override { calls << QString::asprintf("addBgr %.0f %.0f", x, y); }
    void modifyBgrPoint(int i, double x, double y) override { calls << QString::asprintf("modBgr %d %.0f %.0f", i, x, y); }
    void reorderBgrPoints() override { calls << "reorder"; }
    void deleteBgrPoint(int i) override { calls << QString("delBgr %1").arg(i); }
    void addExclRegion(PowderPattern::Range r, bool) override { calls << QString::asprintf("addExcl %.0f %.0f", r.lower, r.upper); }
    void modifyExclRegion(int i, double x, const QString&) override { calls << QString::asprintf("modExcl %d %.0f", i, x); }
    void deleteExclRegion(double x) override { calls << QString::asprintf("delExcl %.0f", x); }
    void addSatellite(double x) override { calls << QString::asprintf("addSat %.0f", x); }
    void modifySatellite(int i, double x) override { calls << QString::asprintf("modSat %d %.0f", i, x); }
    void removeSatellite(int i) override { calls << QString("remSat %1").arg(i); }
    void modifyWeight(double, double) override { calls << "weight"; }
    // A fixed answer to a question, not a request, so it leaves no entry; being const, it could
    // not append one.
    QString reflectionText(const QString&, double, double) const override { return "(1 0 0)"; }
    PowderPattern* peakPattern() override { return &pattern; }
    void addPeak(double x) override { calls << QString::asprintf("addPeak %.0f", x); }
    void modifyPeak(int i, double x) override { calls << QString::asprintf("modPeak %d %.0f", i, x); }
    void removePeak(int i) override { calls << QString("remPeak %1").arg(i); }
    // One decimal here, unlike the other positions.
    void addBond(double R) override { calls << QString::asprintf("bond %.1f", R); }
};

// Turns plot coordinates into pixels and sends the plot mouse events there, so tests go through
// the plot's own event handlers. The usual order is to make the Owner, add data, fix the ranges
// with axes or map, switch the modes on, and only then hover, click or drag.
class Plot : public ::testing::Test
{
protected:
    // Before each test, because one here writes dark mode settings that plots made later would
    // otherwise read.
    void SetUp() override { clearTestSettings(); }
    // Uses the ranges and layout of the moment, so it must be called after axes or map, and again
    // after a zoom. Rounding to whole pixels can shift a point: 100 units over at most 600 pixels
    // make a pixel at least 0.17 units.
    QPoint at(CustomPlotZoom* p, double x, double y)
    {
        return QPoint(int(std::lround(p->xAxis->coordToPixel(x))), int(std::lround(p->yAxis->coordToPixel(y))));
    }
    void send(CustomPlotZoom* p, QEvent::Type type, QPoint pos, Qt::MouseButton b = Qt::NoButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // On a release the button is no longer down, so none is reported as held; a press or a
        // move reports `b` both as its button and as held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
        QMouseEvent e(type, QPointF(pos), p->mapToGlobal(pos), b, held, mods);
        // sendEvent delivers before it returns, so the event may live on the stack and a test can
        // check the outcome on its next line.
        QApplication::sendEvent(p, &e);
    }
    void hover(CustomPlotZoom* p, QPoint pos) { send(p, QEvent::MouseMove, pos); }
    // Sends no move first, so what the plot knows of the point under the cursor comes from the
    // last hover. Tests that depend on it hover first.
    void click(CustomPlotZoom* p, QPoint pos, Qt::MouseButton b = Qt::LeftButton)
    {
        send(p, QEvent::MouseButtonPress, pos, b);
        send(p, QEvent::MouseButtonRelease, pos, b);
    }
    // A single move between press and release, so a handler that reports each move reports once
    // for a drag.
    void drag(CustomPlotZoom* p, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(p, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        send(p, QEvent::MouseMove, to, Qt::LeftButton, mods);
        send(p, QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
    }
    // A graph of points (x, y) with fixed axes 0..100 x 0..100.
    void axes(CustomPlotZoom* p)
    {
        p->xAxis->setRange(0, 100);
        p->yAxis->setRange(0, 100);
        // Lays the axes out anew, which the later conversions to pixels rely on.
        p->replot();
    }
    // A 10 x 10 colour map over 0..10 x 0..10 with cell (k, v) = k + 10 v.
    QCPColorMap* map(CustomPlotZoom* p)
    {
        // The map registers with the plot of its axes, which then owns it.
        auto* m = new QCPColorMap(p->xAxis, p->yAxis);
        m->data()->setSize(10, 10);
        // QCustomPlot takes this range as the centres of the outermost cells: cell 0 is centred on
        // 0.5 and cell 9 on 9.5, so the ten cells cover 0 to 10 and cell k spans k to k + 1.
        m->data()->setRange(QCPRange(0.5, 9.5), QCPRange(0.5, 9.5));
        for (int k = 0; k < 10; ++k)
            for (int v = 0; v < 10; ++v) m->data()->setCell(k, v, k + 10 * v);
        p->xAxis->setRange(0, 10);
        p->yAxis->setRange(0, 10);
        p->replot();
        return m;
    }
};

// With both hours at 7 the result must not depend on the time of day at which the test runs.
TEST_F(Plot, AutomaticDarkModeWithEqualTimesIsAlwaysDark)
{
    QSettings s;
    // Written before the plot is made, since the mode is checked straight after construction.
    s.setValue("Quorvex/view/autoDarkMode", true);
    s.setValue("Quorvex/view/darkFromHours", 7);
    s.setValue("Quorvex/view/darkTillHours", 7);
    CustomPlotZoom plot;
    EXPECT_TRUE(plot.isDark());
    // The plot also writes the mode it found back to the settings.
    EXPECT_TRUE(s.value("Quorvex/view/darkMode").toBool());
    EXPECT_EQ(plot.xAxis->basePen().color(), QColor(Qt::white));
    s.setValue("Quorvex/view/autoDarkMode", false);
    // Needed because the first plot left this setting true; with the automatic mode off, the
    // second plot takes it as it stands.
    s.setValue("Quorvex/view/darkMode", false);
    CustomPlotZoom light;
    EXPECT_FALSE(light.isDark());
}

TEST_F(Plot, IntegrationRectanglesSumTheirCells)
{
    Owner o;
    map(o.plot);
    // Cells k = 2..4, v = 1..2: sum of k + 10 v over 3 x 2 cells.
    const double expected = (2 + 3 + 4) * 2 + 10 * (1 + 2) * 3;
    // A cell touched in part counts whole: 2.2 to 4.9 takes cells 2, 3 and 4, and 1.1 to 2.8 takes
    // cells 1 and 2. The sum is 18 + 90 = 108.
    o.plot->addIntegrationRectangle(QPointF(2.2, 2.8), QPointF(4.9, 1.1));
    o.plot->addIntegrationRectangle(QPointF(4.9, 1.1), QPointF(2.2, 2.8)); // drawn the other way round
    ASSERT_EQ(o.plot->rectLabels.size(), 2u);
    // The label gives the bounds in rising order, although the corners were passed with the upper
    // y first.
    EXPECT_EQ(o.plot->rectLabels[0]->text(), plotlabels::integration(2.2, 4.9, 1.1, 2.8, expected));
    EXPECT_TRUE(o.plot->rectLabels[1]->text().endsWith(QString("I: %1").arg(expected)));
    // Partly outside the map: only the existing cells k = 7..9, v = 8..9.
    o.plot->addIntegrationRectangle(QPointF(7.6, 12.0), QPointF(14.0, 8.7));
    // The far corner (14, 12) is cut to the last cell, 9, in both directions: 48 + 510 = 558.
    EXPECT_TRUE(o.plot->rectLabels[2]->text().endsWith(QString("I: %1").arg((7 + 8 + 9) * 2 + 10 * (8 + 9) * 3)));
}

TEST_F(Plot, RectangleLabelStaysInsideTheVisibleArea)
{
    Owner o;
    map(o.plot);
    // Only 0.1 from the right end of the axis, so a label starting at the rectangle's left side
    // would run out of view.
    o.plot->addIntegrationRectangle(QPointF(9.7, 9.9), QPointF(9.9, 9.0));
    o.plot->replot();
    // Called again after a replot, and drawn once more, before the label's right edge is measured.
    o.plot->setIntegrationRectangleLabel(0);
    o.plot->replot();
    const QPointF right = o.plot->rectLabels[0]->topRight->pixelPosition();
    EXPECT_LE(o.plot->xAxis->pixelToCoord(right.x()), 10.0 + 1e-6);
    o.plot->addIntegrationRectangle(QPointF(2.0, 5.0), QPointF(3.0, 4.0));
    o.plot->setIntegrationRectangleLabel(1);
    // With room to spare the label sits at the rectangle's left and upper corner.
    EXPECT_EQ(o.plot->rectLabels[1]->position->coords(), QPointF(2.0, 5.0));
}

TEST_F(Plot, RubberBandZoomAndRightClickRestore)
{
    Owner o;
    o.plot->addGraph()->setData({10, 50, 90}, {10, 50, 90});
    axes(o.plot);
    // The ranges that the right click at the end goes back to.
    o.plot->xAxisRange = QCPRange(0, 100);
    o.plot->yAxisRange = QCPRange(0, 100);
    o.plot->setZoomMode(true);
    // The drag is 40 units tall, so it is the width alone that makes it too small.
    drag(o.plot, at(o.plot, 20, 80), at(o.plot, 20, 40) + QPoint(1, 0)); // one pixel wide: no zoom
    EXPECT_DOUBLE_EQ(o.plot->xAxis->range().lower, 0.0);
    drag(o.plot, at(o.plot, 20, 80), at(o.plot, 60, 40));
    // Half a unit of tolerance covers the rounding of the drag's ends to whole pixels.
    EXPECT_NEAR(o.plot->xAxis->range().lower, 20.0, 0.5);
    EXPECT_NEAR(o.plot->xAxis->range().upper, 60.0, 0.5);
    EXPECT_NEAR(o.plot->yAxis->range().upper, 80.0, 0.5);
    // The pixel is computed with the zoomed ranges, in which (30, 50) is still in view.
    click(o.plot, at(o.plot, 30, 50), Qt::RightButton);
    EXPECT_DOUBLE_EQ(o.plot->xAxis->range().upper, 100.0);
}

TEST_F(Plot, BackgroundPointsAddMoveDelete)
{
    Owner o;
    // The same two points go into the last graph below; the two have to agree, as an index found
    // in the plot is used by the owner for its own list.
    o.pattern.backgroundX = {30, 70};
    o.pattern.backgroundCounts = {40, 20};
    o.plot->addGraph()->setData({0, 100}, {50, 50});
    o.plot->addGraph()->setData({30, 70}, {40, 20}); // the background points, last graph
    axes(o.plot);
    o.plot->setPowderPatternMode(true);
    o.plot->setBgrSelectMode(true);

    click(o.plot, at(o.plot, 50, 80)); // zoom mode off: no click
    EXPECT_TRUE(o.calls.isEmpty());
    o.plot->setZoomMode(true);
    hover(o.plot, at(o.plot, 50, 80));
    click(o.plot, at(o.plot, 50, 80));
    ASSERT_EQ(o.calls.size(), 1);
    // Only x is compared, the y of an added point being left open.
    EXPECT_TRUE(o.calls[0].startsWith("addBgr 50"));

    o.calls.clear();
    hover(o.plot, at(o.plot, 70, 20));
    EXPECT_EQ(o.plot->cursor().shape(), Qt::OpenHandCursor);
    // Hovering sets the index that the drag and the right press then act on; 1 is the second
    // point, at x = 70.
    EXPECT_EQ(o.plot->bgrPointIndex, 1);
    drag(o.plot, at(o.plot, 70, 20), at(o.plot, 75, 30));
    // One change for the drag, then one request to reorder, which has to come last because a moved
    // point may have passed its neighbour.
    EXPECT_EQ(o.calls, QStringList({"modBgr 1 75 30", "reorder"}));

    o.calls.clear();
    hover(o.plot, at(o.plot, 30, 40));
    EXPECT_EQ(o.plot->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(o.plot->bgrPointIndex, 0);
    send(o.plot, QEvent::MouseButtonPress, at(o.plot, 30, 40), Qt::RightButton);
    EXPECT_EQ(o.calls, QStringList({"delBgr 0"}));
    // A second right press before any new hover deletes nothing more.
    send(o.plot, QEvent::MouseButtonPress, at(o.plot, 30, 40), Qt::RightButton);
    // The index must be given up with the deletion: once the point at 30 is gone from an owner's
    // list, index 0 would mean the point at 70.
    EXPECT_EQ(o.calls.size(), 1);
}

TEST_F(Plot, ExcludedRegionsFromHorizontalDrags)
{
    Owner o;
    o.plot->addGraph()->setData({0, 100}, {50, 50});
    axes(o.plot);
    o.plot->setPowderPatternMode(true);
    o.plot->setExclRegSelectMode(true);
    o.plot->setZoomMode(true);
    // One pixel wide but 40 units tall: height alone makes no region.
    drag(o.plot, at(o.plot, 40, 50), at(o.plot, 40, 10) + QPoint(1, 0));
    EXPECT_TRUE(o.calls.isEmpty());
    drag(o.plot, at(o.plot, 40, 50), at(o.plot, 60, 90));
    ASSERT_EQ(o.calls.size(), 1);
    // The heights of the drag, 50 and 90, leave no trace; a region is a range in x.
    EXPECT_EQ(o.calls[0], "addExcl 40 60");
}

TEST_F(Plot, CorrelationClickCallsOncePerGraph)
{
    Owner o;
    o.plot->addGraph()->setData({0, 100}, {0, 0});
    o.plot->addGraph()->setData({0, 100}, {0, 0});
    o.plot->bars = new QCPBars(o.plot->xAxis, o.plot->yAxis);
    // Far narrower than a pixel, so the click cannot be expected to hit the bar itself.
    o.plot->bars->setWidth(0.04);
    o.plot->bars->setData({30, 60}, {80, 40});
    axes(o.plot);
    o.plot->setScfMode(true);
    o.plot->setZoomMode(true);
    click(o.plot, at(o.plot, 30.5, 50));
    // The click at 30.5 is reported as the bar's own position, 30, and twice because the plot has
    // two graphs.
    EXPECT_EQ(o.calls, QStringList({"bond 30.0", "bond 30.0"}));
}

// Moves and clicks over a graph and bars without data, in several modes; getting through without a
// crash is half of the test, the other half is that no item stays behind.
TEST_F(Plot, HoverLabelsAreTransientAndEmptyDataIsSafe)
{
    Owner o;
    o.plot->addGraph(); // empty graph
    o.plot->bars = new QCPBars(o.plot->xAxis, o.plot->yAxis); // empty bars
    axes(o.plot);
    o.plot->setPowderPatternMode(true);
    o.plot->setDataInspectionMode(false);
    o.plot->setZoomMode(true);
    // Exactly one of the two selection modes is on in each pass: satellites in the first,
    // background points in the second.
    for (bool bgr : {false, true}) {
        o.plot->setBgrSelectMode(bgr);
        o.plot->setSatelliteSelectMode(!bgr);
        hover(o.plot, at(o.plot, 50, 50));
        click(o.plot, at(o.plot, 50, 50), Qt::RightButton);
    }
    o.plot->setBgrSelectMode(false);
    o.plot->setSatelliteSelectMode(false);
    o.plot->setPowderMode(true);
    hover(o.plot, at(o.plot, 50, 50));
    // A single point right under the cursor, so the last hover has data to look up, unlike those
    // before.
    o.plot->graph(0)->setData({50}, {50});
    o.plot->setDataInspectionMode(true);
    hover(o.plot, at(o.plot, 50, 50));
    EXPECT_EQ(o.plot->itemCount(), 0);
}

TEST_F(Plot, ColourMapLabelAndRectangleCorners)
{
    Owner o;
    map(o.plot);
    o.plot->setZoomMode(true);
    o.plot->addIntegrationRectangle(QPointF(2, 6), QPointF(5, 3));
    hover(o.plot, at(o.plot, 2, 6));
    // The corner at the left and top is the handle for moving, the opposite one for resizing; the
    // cursor shape shows which was found.
    EXPECT_EQ(o.plot->cursor().shape(), Qt::OpenHandCursor);
    hover(o.plot, at(o.plot, 5, 3));
    EXPECT_EQ(o.plot->cursor().shape(), Qt::SizeFDiagCursor);
    send(o.plot, QEvent::MouseButtonPress, at(o.plot, 5, 3), Qt::RightButton);
    EXPECT_TRUE(o.plot->rects.empty());
    // The rectangle's label is an item of the plot as well, so zero means that it went with the
    // rectangle.
    EXPECT_EQ(o.plot->itemCount(), 0);
    // Alt-drag draws a new rectangle.
    drag(o.plot, at(o.plot, 1, 8), at(o.plot, 3, 6), Qt::AltModifier);
    EXPECT_EQ(o.plot->rects.size(), 1u);
}

// The extents along the axis of the tick labels it drew, in pixels, as the label painter centres them on
// their ticks; a label a vertical axis draws takes a line of its font.
std::vector<std::pair<double, double>> drawnLabels(const QCPAxis& axis)
{
    // Measured in the axis's own label font, so the font must be set on the axis before the replot
    // whose ticks are read.
    const QFontMetrics metrics(axis.tickLabelFont());
    const QVector<double> ticks = axis.tickVector();
    const QVector<QString> labels = axis.tickVectorLabels();
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
        // A tick vector can hold ticks outside the visible range, whose labels are not drawn and
        // must not be compared.
        if (!axis.range().contains(ticks[i])) continue;
        const double at = axis.coordToPixel(ticks[i]);
        // A label 30 pixels wide on a tick at pixel 100 spans 85 to 115.
        const double half = axis.orientation() == Qt::Horizontal ? metrics.horizontalAdvance(labels[i]) / 2.0
                                                                 : metrics.height() / 2.0;
        spans.emplace_back(at - half, at + half);
    }
    // Pixels of a vertical axis grow downwards while its values grow upwards, so the spans arrive
    // in falling order; the caller compares each with the one before it and needs them rising.
    std::sort(spans.begin(), spans.end());
    return spans;
}

// Tick labels never run into each other: a narrow plot at a large font takes fewer ticks (at 40 Spin
// correlations' mPDF read "7.510" and "12.515"), a wide one keeps the count its owner asked for.
TEST_F(Plot, TickLabelsKeepApartOnANarrowPlotAndAWidePlotKeepsItsTicks)
{
    struct Case
    {
        int width, height;
        QCPRange x, y;
    };
    const Case cases[] = {
        {230, 200, {0, 17.5}, {-0.09, 0.07}}, // the mPDF plot at 40
        {150, 160, {-0.1, 0.4}, {0, 1}},
        {400, 120, {0.3, 7}, {-0.1, 0.4}}, // a short one: its y labels a line apart
    };
    Owner o;
    QFont font = o.plot->font();
    font.setPixelSize(16);
    for (QCPAxis* axis : {o.plot->xAxis, o.plot->yAxis}) axis->setTickLabelFont(font);
    // Read before the first resize, as the count to be found again once the plot is wide.
    const int asked = o.plot->xAxis->ticker()->tickCount();
    const QFontMetrics metrics(font);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        o.plot->resize(c.width, c.height);
        o.plot->xAxis->setRange(c.x);
        o.plot->yAxis->setRange(c.y);
        o.plot->replot();
        for (const QCPAxis* axis : {o.plot->xAxis, o.plot->yAxis}) {
            const auto spans = drawnLabels(*axis);
            // Without at least two labels the comparison below would have nothing to check and an
            // axis stripped of its labels would pass.
            EXPECT_GE(spans.size(), 2u) << what;
            // Side by side, labels need a space's width between them to be read apart; one above
            // the other they may touch.
            const int gap = axis->orientation() == Qt::Horizontal ? metrics.horizontalAdvance(QLatin1Char(' ')) : 0;
            for (std::size_t i = 1; i < spans.size(); ++i)
                EXPECT_GE(spans[i].first, spans[i - 1].second + gap)
                    << what << ": " << QStringList(QList<QString>::fromVector(axis->tickVectorLabels())).join(QLatin1Char(' ')).toStdString();
        }
    }
    // Wide again: the ticks of the count asked for, those the ticker gives at it.
    o.plot->resize(900, 400);
    o.plot->xAxis->setRange(0, 17.5);
    o.plot->replot();
    // The font is still the large one, so it is the width alone that brings the count back.
    EXPECT_EQ(o.plot->xAxis->ticker()->tickCount(), asked);
    // A fresh ticker with the same count tells which ticks are due, independently of the plot; the
    // null pointers leave out sub-ticks and labels.
    QCPAxisTicker reference;
    reference.setTickCount(asked);
    QVector<double> ticks;
    reference.generate(QCPRange(0, 17.5), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr, nullptr);
    EXPECT_EQ(o.plot->xAxis->tickVector(), ticks);
}

TEST(PlotLabels, Texts)
{
    // The position alone decides between the two texts: 199.99 is still an angle, and from 200 on
    // it is a time of flight.
    EXPECT_EQ(plotlabels::patternEditor(199.99, 12), QString::fromUtf8("2\u03b8 = 199.99\u00b0\ncounts = 12"));
    EXPECT_EQ(plotlabels::patternEditor(200, 12), QString::fromUtf8("TOF = 200 \u03bcs\ncounts = 12"));
    EXPECT_EQ(plotlabels::fitWindow("SNP", 9, 1, 0.5, {}, {}, {}, 0, 0), "Pxx\ncal: 0.50");
    // The reflection number is written without decimals, 3.4 as 3, and the difference is 7.0 -
    // 5.0.
    EXPECT_EQ(plotlabels::fitWindow("INTdif", 0, 3.4, 7.0, "(1 1 0)", "reflection", {}, 5.0, 0), "(1 1 0)\nrefl: 3\ndif: 2.00");
    // The last argument is the number of decimals of z only; x and y keep two.
    EXPECT_EQ(plotlabels::colourMap(1, 2, 3.456, 2), "x: 1.00\ny: 2.00\nz: 3.46");
    EXPECT_EQ(plotlabels::colourMap(1, 2, 3.456, 1), "x: 1.00\ny: 2.00\nz: 3.5");
    // d is rounded to three decimals, and the difference is 10 - 4.
    EXPECT_EQ(plotlabels::powderValue(2, "POWdif", 1.23456, 10.0, 4.0), QString::fromUtf8("d = 1.235 \u212b\ndif = 6"));
}

} // namespace
