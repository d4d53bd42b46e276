// The projection and quick-plot dialog: sums across a rectangle of a colour map, the plot it opens on, and
// the text columns of both uses.
#include "app/maps_projections.h"

#include "widgets/customplotzoom.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 20 x 30 map whose cell (i, j) holds 100 i + j.
QCPColorMapData* numbered()
{
    auto* d = new QCPColorMapData(20, 30, QCPRange(0, 19), QCPRange(0, 29));
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 30; ++j)
            d->setCell(i, j, 100 * i + j);
    return d;
}

TEST(MapProjection, SumsAcrossTheRectangleAlongEitherSide)
{
    std::unique_ptr<QCPColorMapData> d(numbered());
    // 3 cells wide, 10 tall, taken along the value axis: each position sums 3 cells
    const mapprojection::Profile tall = mapprojection::project(*d, 4, 6, 12, 3, false);
    ASSERT_EQ(tall.positions.size(), 10);
    EXPECT_EQ(tall.positions.front(), 3);
    EXPECT_EQ(tall.sums.front(), (400 + 3) + (500 + 3) + (600 + 3));
    const mapprojection::Profile wide = mapprojection::project(*d, 4, 6, 3, 12, true);
    ASSERT_EQ(wide.positions.size(), 3);
    EXPECT_EQ(wide.sums[1], 10 * 500 + (3 + 12) * 10 / 2);
    // beyond the map the cells count 0 and the positions run on
    const mapprojection::Profile edge = mapprojection::project(*d, 18, 21, 0, 0, true);
    ASSERT_EQ(edge.positions.size(), 4);
    EXPECT_NEAR(edge.positions.back(), 21, 1e-9);
    EXPECT_EQ(edge.sums.back(), 0);
}

TEST(MapProjection, OpensOnlyOnAColourMap)
{
    CustomPlotZoom plot;
    plot.resize(400, 300);
    EXPECT_EQ(Maps_projections::openProjection(&plot, 0, 1, 1, 0), nullptr); // nothing plotted
    plot.addGraph();
    EXPECT_EQ(Maps_projections::openProjection(&plot, 0, 1, 1, 0), nullptr); // a graph first
    CustomPlotZoom maps;
    maps.resize(400, 300);
    auto* map = new QCPColorMap(maps.xAxis, maps.yAxis);
    map->setData(numbered());
    maps.xAxis->setRange(0, 19);
    maps.yAxis->setRange(0, 29);
    maps.yAxis->setLabel(QStringLiteral("(0 1 0)"));
    maps.replot();
    Maps_projections* d = Maps_projections::openProjection(&maps, 4, 6, 12, 3); // taller than wide on screen
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<CustomPlotZoom*>("plot")->xAxis->label(), "(0 1 0)");
    EXPECT_EQ(d->findChild<CustomPlotZoom*>("plot")->yAxis->label(), "intensity");
    EXPECT_EQ(d->profile.sums.size(), 10);
    QTemporaryDir dir;
    d->askSaveName = [&dir](const QString&, const QString&) { return dir.filePath("p.dat"); };
    QTest::mouseClick(d->findChild<QPushButton*>("pushButton_2"), Qt::LeftButton);
    QFile f(dir.filePath("p.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2 + 10 + 1);
    EXPECT_EQ(lines[2].simplified(), "3 1509");
}

// A series shorter than the first leaves its column blank where it has no point.
TEST(QuickPlot, ColumnsOfShorterSeriesStopAtTheirEnd)
{
    const QByteArray text = quickplot::columns(QStringLiteral("x"), QStringLiteral("y"), {{1, 2, 3}, {1}},
                                               {{10, 20, 30}, {0.5}});
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 2 + 3 + 1);
    EXPECT_EQ(lines[2].simplified(), "1 10 0.5");
    EXPECT_EQ(lines[4].simplified(), "3 30");
}

} // namespace
