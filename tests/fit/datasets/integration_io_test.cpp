/*
 * Feeds small in-memory texts to readIntegration and checks the records, the cleaning counts and
 * the refusals it returns. The bytes come with a path whose suffix picks the layout, so one call
 * covers .col, .sf, .fsq and .bra. Good input is followed through to intensities, sigmas and
 * angles, while bad input has to give a message, a line number and no records. Success is asserted
 * before a record is indexed, because a refused read leaves the list empty.
 */
#include "fit/datasets/integration_io.h"

#include <gtest/gtest.h>

using namespace datasets;

namespace {
// A fixed-layout .col line: columns 0-5 free, h k l in 6-23 (six each), I in 24-31, sigma in 32-35.
QByteArray colLine(double h, double k, double l, int I, int s)
{
    // The widths are minimums: a value that needs more characters, such as h = 1000 in %6.2f,
    // would push all later columns to the right and break the fixed layout.
    return QString::asprintf("%6d%6.2f%6.2f%6.2f%8d%4d\n", 1, h, k, l, I, s).toUtf8();
}
QByteArray fsqLine(int n, double h, double k, double l, double I, double s)
{
    return QString::asprintf("%6d%7.2f%7.2f%7.2f%10.2f%10.2f\n", n, h, k, l, I, s).toUtf8();
}
} // namespace

TEST(IntegrationFiles, FixedColumnsAndCleaning)
{
    const QByteArray text = colLine(1, 0, 0, 100, 5) + colLine(0, 2, 0, -5, 0);
    // Guards the helper itself: h = 1 prints as two blanks and 1.00 from column 6, which puts its
    // point in column 9.
    ASSERT_EQ(text.at(9), '.');
    const IntegrationRead r = readIntegration(text, "/d/FILE.COL");
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_DOUBLE_EQ(r.records[0].I, 100);
    EXPECT_DOUBLE_EQ(r.records[0].dI, 5);
    EXPECT_DOUBLE_EQ(r.records[1].I, 0);
    EXPECT_DOUBLE_EQ(r.records[1].dI, 1);
    EXPECT_EQ(r.negative, 1);
    EXPECT_EQ(r.zeroSigma, 1);
    EXPECT_EQ(r.report,
              QStringLiteral("1 negative intensities were set to 0\n1 zero-valued sigmas were set to 1\n"));
}

TEST(IntegrationFiles, FormatsByTheirSuffix)
{
    struct Case
    {
        QString path;
        QByteArray text;
        // Expected values of the surviving records, in file order. In the .sf case F = 3 with
        // sigma 0.1 gives I = 9 and dI = 2 * 3 * 0.1 = 0.6; F = 0 would give dI = 0, which becomes
        // 1. The .fsq line with indices 9 9 9 yields no record, so three lines leave two.
        std::vector<double> I, dI;
    } cases[] = {
        {"a.col", "1 1 0 0 10 2\n\n2 0 1 0 20 3\n", {10, 20}, {2, 3}},
        // sigma(F^2) = 2 |F| sigma(F), also for a negative F.
        {"a.sf", "# F list\n1 0 0 3 0.1\n0 0 1 0 0.5\n1 1 0 -3 0.5\n", {9, 0, 9}, {0.6, 1, 3}},
        {"a.fsq",
         fsqLine(1, 1, 0, 0, 50, 5) + fsqLine(1, 9, 9, 9, 1, 1) + fsqLine(1, 2, 0, 0, 60, 6),
         {50, 60},
         {5, 6}},
    };
    for (const Case& c : cases) {
        const IntegrationRead r = readIntegration(c.text, c.path);
        ASSERT_TRUE(r.outcome.ok) << c.path.toStdString() << r.outcome.message.toStdString();
        ASSERT_EQ(r.records.size(), c.I.size()) << c.path.toStdString();
        for (size_t i = 0; i < c.I.size(); ++i) {
            EXPECT_NEAR(r.records[i].I, c.I[i], 1e-12);
            EXPECT_NEAR(r.records[i].dI, c.dI[i], 1e-12);
        }
    }
}

TEST(IntegrationFiles, BraBlocksFillTheAngles)
{
    // A block is seven lines: the reflection, the angles and five more whose content does not
    // matter here.
    QByteArray block = "1 1 2 3 100 4\n7 1 2 3 4 5 6 7 8 9\nx\nx\nx\nx\nx\n";
    const IntegrationRead r = readIntegration(block + block, "b.bra");
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    ASSERT_EQ(r.records.size(), 2u);
    const Rawdata& d = r.records[0];
    // Words 4, 6, 7, 8, 9, 10 of the second line.
    EXPECT_DOUBLE_EQ(d.omega, 3);
    EXPECT_DOUBLE_EQ(d.chi, 5);
    EXPECT_DOUBLE_EQ(d.phi, 6);
    EXPECT_DOUBLE_EQ(d.twoTheta, 7);
    EXPECT_DOUBLE_EQ(d.gamma, 8);
    EXPECT_DOUBLE_EQ(d.nu, 9);
    const IntegrationRead shortBlock =
        readIntegration(block + "1 1 2 3 100 4\n7 1 2 3 4 5 6 7 8 9\n", "b.bra");
    EXPECT_FALSE(shortBlock.outcome.ok);
    EXPECT_EQ(shortBlock.outcome.line, 8);
}

TEST(IntegrationFiles, NanSigmasAreDroppedAndReported)
{
    const IntegrationRead r = readIntegration("1 1 0 0 10 nan\n2 0 1 0 20 3\n", "n.col");
    ASSERT_TRUE(r.outcome.ok);
    EXPECT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.nanSigma, 1);
    EXPECT_TRUE(r.report.contains("1 reflections were ignored because of NaN sigmas"));
}

TEST(IntegrationFiles, RefusalsNameTheLine)
{
    struct Case
    {
        QString path;
        QByteArray text;
        int line;
    } cases[] = {
        {"x.hkl", "1 1 0 0 10 2\n", 0},
        {"noextension", "1 1 0 0 10 2\n", 0},
        {"a.col", "1 1 0 0 10 2\n2 0 1 zero 20 3\n", 2},
        {"a.col", "1 1 0 0 nan 2\n", 1},
        {"a.sf", "1 0 0 3\n", 1},
        {"a.fsq", "     1   1.00\n", 1},
        {"a.sf", "# only comments\n", 0},
        {"a.col", "1 1 0 0 10 nan\n", 0},
        {"b.bra", "1 1 2 3 100 4\n7 1 2\nx\nx\nx\nx\nx\n", 2},
    };
    for (const Case& c : cases) {
        const IntegrationRead r = readIntegration(c.text, c.path);
        EXPECT_FALSE(r.outcome.ok) << c.path.toStdString() << " " << c.text.toStdString();
        EXPECT_EQ(r.outcome.line, c.line) << r.outcome.message.toStdString();
        EXPECT_FALSE(r.outcome.message.isEmpty());
        EXPECT_TRUE(r.records.empty());
    }
}

// A negative sigma is no uncertainty: each layout refuses it on its line, not taking it for the 0 that is
// set to 1.
TEST(IntegrationFiles, NegativeSigmaIsRefusedOnItsLine)
{
    struct Case
    {
        QString path;
        QByteArray text;
        int line;
    } cases[] = {
        {"a.col", colLine(1, 0, 0, 100, 5) + colLine(0, 2, 0, 50, -3), 2},
        {"a.col", "1 1 0 0 10 2\n\n2 0 1 0 20 -3\n", 3},
        {"a.sf", "1 0 0 3 0.1\n1 1 0 3 -0.5\n", 2},
        {"a.fsq", fsqLine(1, 1, 0, 0, 50, 5) + fsqLine(2, 2, 0, 0, 60, -6), 2},
        {"b.bra", "1 1 2 3 100 -4\n7 1 2 3 4 5 6 7 8 9\nx\nx\nx\nx\nx\n", 1},
    };
    for (const Case& c : cases) {
        const IntegrationRead r = readIntegration(c.text, c.path);
        EXPECT_FALSE(r.outcome.ok) << c.path.toStdString() << " " << c.text.toStdString();
        EXPECT_EQ(r.outcome.line, c.line) << r.outcome.message.toStdString();
        EXPECT_TRUE(r.outcome.message.contains("the uncertainty is negative")) << r.outcome.message.toStdString();
        EXPECT_TRUE(r.records.empty());
    }
}
