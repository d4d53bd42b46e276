// Rows of the batch parameter table without widgets: order, labels, value texts and curve numbering.
#include "batch/batch_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reduces the rows to their label column, so order and wording are compared in one step.
QStringList labels(const std::vector<batchfit::TableRow>& rows)
{
    QStringList out;
    for (const batchfit::TableRow& r : rows)
        out << r.label;
    return out;
}

} // namespace

TEST(BatchTable, RowsAreRefinedParametersThenChiSquareThenRFactorsPerPhase)
{
    Eigen::VectorXi flags(5);
    // Flags 1, 3 and 4 are set, so three parameter rows follow; the empty name still gets its row.
    flags << 0, 1, 0, 1, 1;
    const QStringList names = {"A1x", "A1y", "scale1", "a", ""};
    const QString chi = QString(QChar(0x03C7)) + "2";
    EXPECT_EQ(labels(batchfit::tableRows(flags, names, 1)), QStringList({"A1y", "a", "", chi, "RF", "RF,mag"}));
    const auto two = batchfit::tableRows(flags, names, 2);
    EXPECT_EQ(labels(two), QStringList({"A1y", "a", "", chi, "RF ph1", "RF,mag ph1", "RF ph2", "RF,mag ph2"}));
    // The index points into the full parameter vector: row 1 is "a", which sits at position 3
    // there.
    EXPECT_EQ(two[1].parameter, 3);
    EXPECT_EQ(two[6].kind, batchfit::RowKind::Rf);
    // Phases count from 0 here but from 1 in the label: row 6 is "RF ph2".
    EXPECT_EQ(two[6].phase, 1);
    // With two patterns and one phase the suffix names the pattern; mid(4) skips three parameters
    // and the chi-square.
    EXPECT_EQ(labels(batchfit::tableRows(flags, names, 1, 2)).mid(4),
              QStringList({"RF patt1", "RF,mag patt1", "RF patt2", "RF,mag patt2"}));
}

TEST(BatchTable, ValuesComeFromTheResultAndStayEmptyWithoutOne)
{
    Eigen::VectorXi flags(3);
    flags << 1, 0, 1;
    const auto rows = batchfit::tableRows(flags, {"p", "q", "r"}, 2);
    batchfit::PatternResult result;
    // A default result has not run, so the expectation is one empty string per row.
    EXPECT_EQ(batchfit::rowValues(rows, result), QStringList(QVector<QString>(int(rows.size())).toList()));
    result.outcome = batchfit::Outcome::Converged;
    ErrorPos& e = result.record;
    e.values = Eigen::Vector3d(1.23456, 7.0, -0.5);
    e.errors = Eigen::Vector3d(0.0012, 0.0, 0.03);
    e.refined = flags;
    // Called once values, errors and flags are set. 1.23456 with error 0.0012 then shows as
    // 1.235(1), and -0.5 with 0.03 as -0.50(3).
    e.caldec();
    e.reducedChiSquare = 1.234567891;
    // The inner list runs over the phases, so 3.5 and 4.25 land in different phase blocks of the
    // rows.
    e.RfPowder = {{3.5, 4.25}};
    e.RfmagPowder = {{0.0, 12.0}};
    EXPECT_EQ(batchfit::rowValues(rows, result).join('|').toStdString(), "1.235(1)|-0.50(3)|1.23457|3.5|0|4.25|12");
    result.outcome = batchfit::Outcome::Failed; // a refused pattern shows nothing
    EXPECT_TRUE(batchfit::rowValues(rows, result).join("").isEmpty());
}

TEST(BatchTable, CurveOfARowCountsThePlottedRowsBeforeIt)
{
    const std::vector<bool> plotted = {false, false, true, false, false, true};
    EXPECT_EQ(batchfit::curveIndex(plotted, 2), 0);
    // Rows 2 and 5 are plotted; one plotted row precedes row 5, hence curve 1.
    EXPECT_EQ(batchfit::curveIndex(plotted, 5), 1);
    // A row that is not plotted and a row past the end both give -1.
    EXPECT_EQ(batchfit::curveIndex(plotted, 3), -1);
    EXPECT_EQ(batchfit::curveIndex(plotted, 9), -1);
}

TEST(BatchTable, AFactorWithoutItsPartIsShownEmpty)
{
    // No flag is set, so the rows are chi-square, RF and RF,mag alone, and the empty name list is
    // never needed.
    const auto rows = batchfit::tableRows(Eigen::VectorXi::Zero(2), {}, 1);
    batchfit::PatternResult result;
    result.outcome = batchfit::Outcome::Converged;
    result.record.RfPowder = {{2.5}};
    // NaN marks a factor that does not exist and shows as empty text, unlike a real 0, which the
    // test above shows as "0".
    result.record.RfmagPowder = {{std::nan("")}};
    EXPECT_EQ(batchfit::rowValues(rows, result), QStringList({"0", "2.5", ""}));
}
