// The text exports of the curves and the stored ranges.
#include "tools/spincorr/spincorr_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace spincorr;

TEST(SpincorrExport, LinesInsideTheRangeInTheCurvesFormat)
{
    const std::vector<double> x = {0.3, 0.4, 0.5}, y = {1.0, -0.25, 2.0};
    // Both bounds are inclusive: 0.35 to 0.5 drops 0.3 and keeps 0.4 and the end point 0.5. A
    // minus sign takes no padding away, so the second column is not aligned.
    EXPECT_EQ(curveText(CurveKind::Intensity, x, y, 0.35, 0.5),
              QByteArray("  Q (A^-1)      I(Q)   \n  0.40000    -0.25000 \n  0.50000    2.00000 \n"));
    // Each kind has its own header and spacing: one space before R and three after it here,
    // against two and four for I(Q).
    EXPECT_EQ(curveText(CurveKind::Correlation, x, y, 0.0, 0.3),
              QByteArray("  R (A)     <S>(R)   \n 0.30000   1.00000 \n"));
    // A range that holds no point still gives the header line.
    EXPECT_EQ(curveText(CurveKind::Mpdf, x, y, 5, 6), QByteArray("   R (A)     mPDF   \n"));
}

TEST(SpincorrExport, NineKeysWithTheirDefaults)
{
    const std::vector<RangeKey>& k = rangeKeys();
    // Stops the test on a wrong size, before k[8] is indexed.
    ASSERT_EQ(k.size(), 9u);
    EXPECT_STREQ(k[0].key, "spinCorrWindow/scfRmin");
    EXPECT_STREQ(k[8].key, "spinCorrWindow/iofqDQ");
    EXPECT_EQ(k[5].defaultValue, 1.0);
    EXPECT_EQ(k[6].defaultValue, 0.3);
}

TEST(SpincorrExport, AFailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("curve.dat"));
    QString why;
    ASSERT_TRUE(saveWhole(path, "first\n", &why));
    // The directory "missing" is never created, so this save must return false and put its reason
    // in why.
    EXPECT_FALSE(saveWhole(dir.filePath(QStringLiteral("missing/curve.dat")), "x", &why));
    EXPECT_TRUE(why.contains(QLatin1String("Could not write")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("first\n"));
}
