/*
 * Reads curves and tables out of a pattern series whose results are filled in by hand, without
 * running a refinement. A row number selects a free parameter first, then the reduced chi-square,
 * then the R factors, and the sort text decides what goes on the x axis. The refused pattern must
 * leave no point in a curve or a table.
 */
#include "batch/batch_curves.h"

#include <gtest/gtest.h>

namespace {
// Three patterns at Tsamp 30, 10, 20; the middle one was refused.
batchfit::PatternSeries refinedSeries()
{
    batchfit::PatternSeries s;
    const double temps[] = {30, 10, 20};
    for (int k = 0; k < 3; ++k) {
        auto p = std::make_unique<PowderPattern>(20.0, 30.0, 1.0);
        p->Tsamp = temps[k];
        s.append(std::move(p));
        batchfit::PatternResult& r = s.result(k);
        if (k == 1) {
            r.outcome = batchfit::Outcome::Failed;
            continue;
        }
        r.outcome = batchfit::Outcome::Converged;
        // The index k is worked into the values so that each pattern can be recognised: k = 0
        // gives 1, 5, 7 and k = 2 gives 3, 5, 9.
        r.record.values = Eigen::Vector3d(1.0 + k, 5.0, 7.0 + k);
        r.record.errors = Eigen::Vector3d(0.1, 0.0, 0.2);
        r.record.reducedChiSquare = 1.5 + k;
        r.record.RfPowder = {{3.0 + k, 4.0}};
        r.record.RfmagPowder = {{0.0, 9.0 + k}};
    }
    return s;
}
} // namespace

TEST(BatchCurves, RowsReadTheirQuantityOfRefinedPatternsOnly)
{
    const batchfit::PatternSeries s = refinedSeries();
    const Eigen::Vector3i flags(1, 0, 1); // two free parameters: rows 0, 1; chi2 row 2; RF rows 3…6
    struct Case
    {
        int row;
        QVector<double> y, e;
    };
    // Row 1 reads the third value, since the second has flag 0 and takes no row. Rows 3 to 6
    // alternate RfPowder and RfmagPowder, first for entry 0 (3 + k and 0), then for entry 1 (4 and
    // 9 + k).
    const Case cases[] = {
        {0, {1.0, 3.0}, {0.1, 0.1}}, {1, {7.0, 9.0}, {0.2, 0.2}}, {2, {1.5, 3.5}, {0, 0}},
        {3, {3.0, 5.0}, {0, 0}},     {4, {0.0, 0.0}, {0, 0}},     {5, {4.0, 4.0}, {0, 0}},
        {6, {9.0, 11.0}, {0, 0}},
    };
    for (const Case& c : cases) {
        const batchfit::Curve curve = batchfit::curveOf(s, c.row, flags, 2, "Tsamp ascending");
        EXPECT_EQ(curve.x, QVector<double>({30, 20})) << c.row;
        EXPECT_EQ(curve.y, c.y) << c.row;
        EXPECT_EQ(curve.errors, c.e) << c.row;
    }
    // Sorted by file name, x is the position in the whole series counted from 1, so the refused
    // pattern leaves a gap at 2.
    EXPECT_EQ(batchfit::curveOf(s, 0, flags, 2, "file name").x, QVector<double>({1, 3}));
}

TEST(BatchCurves, TableOfTheChosenRowsMatchesTheCurves)
{
    const batchfit::PatternSeries s = refinedSeries();
    const auto t = batchfit::tableOf(s, {0, 2}, {" a", " chi2"}, Eigen::Vector3i(1, 0, 1), 2, "Tsamp ascending", "");
    EXPECT_EQ(t.xLabel, "Tsamp");
    ASSERT_EQ(t.y.size(), 2u);
    EXPECT_EQ(t.y[1], QVector<double>({1.5, 3.5}));
    EXPECT_TRUE(batchfit::asciiTable(t).endsWith(
        "       20.00000        3.00000        0.10000        3.50000        0.00000\n"));
}
