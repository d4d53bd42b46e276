// The pattern editor's computations without the window: the create expression and the combination of
// patterns (error propagation in quadrature), writing a file whole, sorting, gradients, the data index
// of a picked peak and the rows of the temperature map.
#include "tools/powder/patterneditor_calc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace patternedit;

namespace {

// Counts rise by 10 per point before scaling, so each index has its own value and a result shifted
// by one point fails the comparison.
PowderPattern grid(double x0, double step, int n, double scale = 1.0)
{
    // The end lies half a step past the last wanted point, so rounding in step * (n - 1) cannot
    // drop that point: grid(10, 0.5, 21) asks for 10 to 20.25 and holds 10 to 20.
    PowderPattern p(x0, x0 + step * (n - 1) + step / 2, step);
    for (int j = 0; j < p.x.size(); ++j) {
        p.y[j] = scale * (100.0 + 10.0 * j);
        // Sigma comes from the scaled counts, so it grows with the root of the scale: at scale 3
        // the first point is 300 with sigma 17.32, not 30.
        p.sigma[j] = std::sqrt(p.y[j]);
    }
    return p;
}

} // namespace

// A term is a number, "*" and a row, joined by "+" or "-". Rows count from 1 in the text and from
// 0 in the result. The "p" may be left out or doubled, but the factor may not be missing.
TEST(CreateExpression, AcceptsAndRefusesAsWritten)
{
    struct Case
    {
        const char* text;
        // The number of rows the expression may name: with 2, "0.5*p3" is refused, and with 0 even
        // "1*p1" is.
        int rows;
        bool ok;
        std::vector<double> factors;
        std::vector<int> rowIndices;
    };
    const Case cases[] = {
        {"0.5*p1+0.5*p2", 2, true, {0.5, 0.5}, {0, 1}},
        {"0.5*p1-0.5*p2", 2, true, {0.5, -0.5}, {0, 1}},
        {" 2 * 3 ", 3, true, {2.0}, {2}},
        {"-1*p2", 2, true, {-1.0}, {1}},
        {"2**pp1", 1, true, {2.0}, {0}},
        {"0.5*p3", 2, false, {}, {}},
        {"p1", 2, false, {}, {}},
        {"1e-3*p1", 2, false, {}, {}}, // the "-" splits the term
        {"x*p1", 2, false, {}, {}},
        {"2*p", 2, false, {}, {}},
        {"2*p0", 2, false, {}, {}},
        {"2*p1a", 2, false, {}, {}},
        {"1*p1", 0, false, {}, {}},
        {"", 2, false, {}, {}},
    };
    for (const Case& c : cases) {
        Combination out;
        QString why;
        EXPECT_EQ(parseCombination(QString::fromUtf8(c.text), c.rows, &out, &why), c.ok) << c.text;
        // After a refusal only the reason is checked; what the combination then holds is left
        // open.
        if (!c.ok) {
            EXPECT_FALSE(why.isEmpty()) << c.text;
            continue;
        }
        EXPECT_EQ(out.factors, c.factors) << c.text;
        EXPECT_EQ(out.rows, c.rowIndices) << c.text;
    }
}

TEST(Combine, SumsCountsAndAddsErrorsInQuadrature)
{
    // At the first point a is 100 with sigma 10 and b is 300 with sigma 17.32. The result is 50 -
    // 75 = -25, with sigma hypot(5, 4.33) = 6.61: the minus sign does not reduce the error.
    const PowderPattern a = grid(10, 0.05, 41), b = grid(10, 0.05, 41, 3.0);
    Combination c;
    ASSERT_TRUE(parseCombination("0.5*p1-0.25*p2", 2, &c));
    // The target starts on a different grid, so the equal x below shows that combining replaces
    // the whole pattern.
    PowderPattern out(0, 1, 0.5);
    ASSERT_TRUE(combinePatterns({&a, &b}, c, &out));
    ASSERT_EQ(out.x, a.x);
    for (int j = 0; j < a.x.size(); ++j) {
        EXPECT_NEAR(out.y[j], 0.5 * a.y[j] - 0.25 * b.y[j], 1e-12);
        EXPECT_NEAR(out.sigma[j], std::hypot(0.5 * a.sigma[j], 0.25 * b.sigma[j]), 1e-12);
    }
    // The same combination is parsed into again: the old two terms must be replaced, or b would
    // still be counted in.
    ASSERT_TRUE(parseCombination("2*p1", 2, &c));
    ASSERT_TRUE(combinePatterns({&a, &b}, c, &out));
    for (int j = 0; j < a.x.size(); ++j) {
        EXPECT_DOUBLE_EQ(out.y[j], 2 * a.y[j]);
        EXPECT_DOUBLE_EQ(out.sigma[j], 2 * a.sigma[j]);
    }
}

TEST(Combine, RefusesPatternsOnAnotherGrid)
{
    // One pattern has fewer points. The other has the same number but lies 0.02 off, less than
    // half a step, and must be refused as well.
    const PowderPattern a = grid(10, 0.05, 41), shorter = grid(10, 0.05, 30), shifted = grid(10.02, 0.05, 41);
    Combination c;
    ASSERT_TRUE(parseCombination("1*p1+1*p2", 2, &c));
    for (const PowderPattern* other : {&shorter, &shifted}) {
        PowderPattern out = a;
        out.y[0] = -7;
        QString why;
        EXPECT_FALSE(combinePatterns({&a, other}, c, &out, &why));
        EXPECT_TRUE(why.contains("row 2")) << why.toStdString();
        EXPECT_EQ(out.y[0], -7); // left alone
    }
    // Row index 5 with two patterns given must be refused rather than read past the list. Both
    // patterns are the same one, so the grid cannot be the cause.
    c.rows = {0, 5};
    PowderPattern out = a;
    EXPECT_FALSE(combinePatterns({&a, &a}, c, &out));
}

TEST(PatternFile, WritesWholeOrReportsWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.qvx");
    ASSERT_TRUE(writeTextFile(path, "abc\n"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("abc\n"));
    QString why;
    // The missing folder is not created; the call fails and the reason names the path.
    EXPECT_FALSE(writeTextFile(dir.filePath("missing/out.qvx"), "abc\n", &why));
    EXPECT_TRUE(why.contains("missing/out.qvx")) << why.toStdString();
}

TEST(Names, SavePathsAndCombinationNames)
{
    EXPECT_EQ(savePath("/data/run12.dat", "run12.dat"), "/data/run12.qvx");
    // Only the last extension is replaced, so "run.12.x" keeps its inner dot. The folder comes
    // from the loaded file.
    EXPECT_EQ(savePath("/data/run12.dat", "run.12.x"), "/data/run.12.qvx");
    EXPECT_EQ(savePath("/data/run12.dat", "plain"), "/data/plain.qvx");
    EXPECT_EQ(fileNamePart("/data/run12.dat"), "run12.dat");
    EXPECT_EQ(directoryPart("/data/run12.dat"), "/data/");
    EXPECT_EQ(combinationName("run1.dat", "/d/", {"/d/run1.qvx"}), "run1_comb.dat");
    // A free name is sought among the .qvx save paths although the name itself ends in .dat:
    // run1_comb.qvx is taken, so the number 2 is added.
    EXPECT_EQ(combinationName("run1.dat", "/d/", {"/d/run1.qvx", "/d/run1_comb.qvx"}), "run1_comb2.dat");
    const auto clashes = clashingSavePaths({"/d/a.qvx", "/d/b.qvx", "/d/a.qvx"});
    ASSERT_EQ(clashes.size(), 1u);
    // The pair holds the first row with the path and the later one that repeats it, counted from
    // 0.
    EXPECT_EQ(clashes[0], std::make_pair(0, 2));
}

TEST(Sorting, InsertionKeepsEqualKeysInOrder)
{
    EXPECT_EQ(insertionOrder(std::vector<double>{10, 5, 10, 1}, true), (std::vector<int>{3, 1, 0, 2}));
    // Descending is not ascending reversed: the two tens, indices 0 and 2, keep their order both
    // ways.
    EXPECT_EQ(insertionOrder(std::vector<double>{10, 5, 10, 1}, false), (std::vector<int>{0, 2, 1, 3}));
    // Whole paths are compared with case, and capitals sort before small letters, so "/B/z" comes
    // ahead of "/a/y".
    EXPECT_EQ(insertionOrder(QStringList{"/b/x", "/a/y", "/B/z"}, true), (std::vector<int>{2, 1, 0}));
}

TEST(Gradient, EvenStepsAndRoundedChannels)
{
    const double expected[] = {10, 15, 20, 25, 30};
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(gradientValue(10, 30, k, 5), expected[k]);
    // The middle of three steps is 127.5, which rounds up to 128.
    EXPECT_EQ(gradientChannel(0, 255, 1, 3), 128);
    EXPECT_EQ(gradientChannel(0, 255, 2, 3), 255);
    EXPECT_EQ(temperatureLegend(1.5), "1.5 K");
    EXPECT_EQ(temperatureLegend(300), "300 K");
}

TEST(Peaks, DataIndexStaysInsideThePattern)
{
    PowderPattern p = grid(10, 0.5, 21); // 10 .. 20
    ASSERT_TRUE(p.constantStep);
    struct Case
    {
        double t;
        int index;
    };
    // With even steps the nearest point wins: 10.74 is 1.48 steps from the start and gives 1,
    // 10.76 is 1.52 steps and gives 2. Positions outside are held to the ends, and NaN gives 0.
    for (const Case& c : {Case{10.0, 0}, Case{10.74, 1}, Case{10.76, 2}, Case{20.0, 20}, Case{35.0, 20},
                          Case{-50.0, 0}, Case{NAN, 0}})
        EXPECT_EQ(dataIndex(p, c.t), c.index) << c.t;
    // Uneven steps: the first point at or above t, the last point past the end.
    p.x = {10, 10.1, 10.5, 12, 16, 17};
    p.y = {1, 2, 3, 4, 5, 6};
    p.sigma = p.y;
    // The points were replaced by hand, so the step flag must be worked out again before the index
    // is looked up.
    p.analyzeStepSize();
    ASSERT_FALSE(p.constantStep);
    for (const Case& c : {Case{10.3, 2}, Case{12.0, 3}, Case{15.0, 4}, Case{40.0, 5}, Case{-3.0, 0}})
        EXPECT_EQ(dataIndex(p, c.t), c.index) << c.t;
    PowderPattern empty = p;
    empty.x.clear();
    // An empty pattern also gives 0, so a caller must check for points before using the index.
    EXPECT_EQ(dataIndex(empty, 12), 0);
}

TEST(Peaks, AddMoveAndRemove)
{
    const PowderPattern p = grid(10, 0.5, 21);
    QMap<double, double> peaks;
    // The position is rounded before it becomes the key, and the key used is returned.
    EXPECT_DOUBLE_EQ(addPeak(peaks, p, 12.0000004), 12.0);
    EXPECT_DOUBLE_EQ(peaks.value(12.0), p.y[4]);
    addPeak(peaks, p, 15.0);
    addPeak(peaks, p, 99.0); // beyond the data: the last point's counts
    EXPECT_DOUBLE_EQ(peaks.value(99.0), p.y.last());
    // Peak 0 (12) moved onto 15 lands 1e-6 beyond, away from where it came from.
    double key = 0;
    // Peaks are keyed by position, so landing exactly on 15 would overwrite the peak there. The
    // return value is the moved peak's new index.
    EXPECT_EQ(modifyPeak(peaks, p, 0, 15.0, &key), 1);
    EXPECT_NEAR(key, 15.000001, 1e-9);
    EXPECT_EQ(peaks.size(), 3);
    EXPECT_EQ(modifyPeak(peaks, p, 7, 11.0), -1);
    EXPECT_TRUE(removePeak(peaks, 2));
    EXPECT_FALSE(removePeak(peaks, 2));
    EXPECT_EQ(peaks.size(), 2);
}

TEST(Map, RowsSpreadEvenlyInTemperatureOrder)
{
    const std::vector<double> t = {50, 10, 20, 20, 400};
    const std::vector<bool> shown = {true, true, true, true, true};
    // Indices into t come back, coldest first: 400 is above the limit, and the two patterns at 20
    // keep their order.
    EXPECT_EQ(mapRows(t, shown, 0, 300), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(mapRows(t, {true, false, true, true, true}, 0, 300), (std::vector<int>{2, 3, 0}));
    // Only the ends and the number of rows count: a middle pattern measured at 20 is still drawn
    // at 30.
    EXPECT_EQ(mapRowTemperatures(10, 50, 3), (QVector<double>{10, 30, 50}));
    EXPECT_EQ(mapRowTemperatures(7, 7, 1), (QVector<double>{7}));
}

TEST(Map, XWindowOnAscendingValues)
{
    const QVector<double> x = {NAN, 1, 2, 3, 4, NAN, 6};
    XWindow w = xWindow(x, 1.5, 10);
    EXPECT_EQ(w.first, 2);
    // The end is one past the last point. The window stops at the NaN, so 6 stays out although it
    // lies within the limits.
    EXPECT_EQ(w.end, 5);
    EXPECT_EQ(w.lo, 2);
    EXPECT_EQ(w.hi, 4);
    EXPECT_TRUE(xWindow(x, 2.2, 2.8).empty());
    EXPECT_TRUE(xWindow({}, 0, 1).empty());
}

TEST(Map, CellsOfEveryRowAndItsEdgeCases)
{
    // From 11 to 19 in steps of 0.5 makes 17 columns, the first being point 2 of each pattern.
    // Cells are stored row after row, so column c of row r is at r * nx + c.
    const PowderPattern a = grid(10, 0.5, 21), b = grid(10, 0.5, 21, 2.0), shorter = grid(10, 0.5, 11, 3.0);
    MapGrid g = buildMap({&a, &b, &shorter}, {10, 20, 50}, 11, 19);
    ASSERT_EQ(g.nx, 17);
    ASSERT_EQ(g.ny, 3);
    EXPECT_EQ(g.rowTemperatures, (QVector<double>{10, 30, 50}));
    EXPECT_DOUBLE_EQ(g.xlo, 11);
    EXPECT_DOUBLE_EQ(g.xhi, 19);
    for (int c = 0; c < g.nx; ++c) {
        EXPECT_DOUBLE_EQ(g.cells[c], a.y[2 + c]);
        EXPECT_DOUBLE_EQ(g.cells[g.nx + c], b.y[2 + c]);
        // The shorter row ends at x = 15 (index 10): cells past it stay empty.
        EXPECT_DOUBLE_EQ(g.cells[2 * g.nx + c], 2 + c <= 10 ? shorter.y[2 + c] : 0.0);
    }
    const MapGrid one = buildMap({&a}, {42}, 11, 19);
    // A single pattern fills two rows half a kelvin either side of its temperature, so the map has
    // a height to draw.
    ASSERT_EQ(one.ny, 2);
    EXPECT_DOUBLE_EQ(one.tlo, 41.5);
    EXPECT_DOUBLE_EQ(one.thi, 42.5);
    EXPECT_TRUE(buildMap({}, {}, 11, 19).empty());
    // The limits fall between the points 11.0 and 11.5, so no column is left.
    EXPECT_TRUE(buildMap({&a, &b}, {1, 2}, 11.1, 11.4).empty());
}

TEST(Map, DUnitRunsAscendingToo)
{
    PowderPattern a = grid(20, 1, 41);
    a.lambda = 2.0;
    a.xAxis = 2; // d = lambda / (2 sin(theta))
    QVector<double> x, y;
    ascendingDisplayed(a, &x, &y);
    ASSERT_EQ(x.size(), 41);
    // d falls as the angle rises, so the points are reversed: the last angle, 60, gives the
    // smallest d, 2 / (2 sin 30) = 2, and its counts come first.
    EXPECT_NEAR(x.first(), 2.0 / (2 * std::sin(60 * M_PI / 360)), 1e-12);
    EXPECT_DOUBLE_EQ(y.first(), a.y.last());
    for (int j = 1; j < x.size(); ++j)
        EXPECT_LT(x[j - 1], x[j]);
}
