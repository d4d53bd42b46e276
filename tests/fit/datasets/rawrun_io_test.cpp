/*
 * Checks the path from the text of a raw run to a polarisation record: the counts are summed into
 * a vector of 24 values, calc_pol turns such sums into P and R with their errors, and readRawRuns
 * gathers several runs into one load. The runs are built by the dstest helpers, then altered one
 * field at a time. A run can end in three ways, read, skipped or refused, and a skipped one still
 * has outcome.ok set, so both flags matter.
 */
#include "datasets_test_files.h"
#include "fit/datasets/rawrun_io.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace datasets;

TEST(RawRuns, CalcPolOfRatesLessBackground)
{
    // Closed form with background: U = peak rate - background rate per flipper state.
    Eigen::VectorXd V = Eigen::VectorXd::Zero(24);
    // Entries 0-5 and 12-17 hold the background on either side, 6-11 the peak; in each group come
    // two counts, two monitors and two times, one per flipper state.
    V << 40, 30, 1000, 1000, 10, 10, 900, 300, 2000, 2000, 20, 20, 60, 50, 1000, 1000, 10, 10, 0, 0, 0, 0, 0,
        0;
    // The last six entries repeat the counts in pairs: background before and after for the first
    // state (40, 60), then for the second (30, 50), then the two peak counts.
    V(18) = V(0), V(19) = V(12), V(20) = V(1), V(21) = V(13), V(22) = V(6), V(23) = V(7);
    double P, dP, R, dR;
    calc_pol(V, P, dP, R, dR);
    // Monitors and times are added over both flipper states, for the background over both sides as
    // well: 4 * 1000 and 4 * 10.
    const double Mp = 4000, Tp = 40, Mb = 4000, Tb = 40;
    // All factors are 4000 / (2000 * 40) = 0.05, so U1 = 45 - 5 = 40 and U2 = 15 - 4 = 11, which
    // makes P = 29/51 and R = 40/11.
    const double U1 = 900 * Mp / (2000 * Tp) - 100 * Mb / (2000 * Tb);
    const double U2 = 300 * Mp / (2000 * Tp) - 80 * Mb / (2000 * Tb);
    EXPECT_NEAR(P, (U1 - U2) / (U1 + U2), 1e-12);
    EXPECT_NEAR(R, U1 / U2, 1e-12);
    // Poisson errors of the four count sums propagated by hand.
    const double a = Mp / (2000 * Tp), b = Mb / (2000 * Tb);
    // The variance of a count is the count itself, scaled by the squared factor: v1 = 1000 *
    // 0.0025 = 2.5 and v2 = 380 * 0.0025 = 0.95.
    const double v1 = 900 * a * a + 100 * b * b, v2 = 300 * a * a + 80 * b * b;
    EXPECT_NEAR(dP, 2 / ((U1 + U2) * (U1 + U2)) * std::sqrt(U2 * U2 * v1 + U1 * U1 * v2), 1e-12);
    EXPECT_NEAR(dR, std::sqrt(v1 + R * R * v2) / U2, 1e-12);
}

TEST(RawRuns, RunsBecomeRecords)
{
    dstest::RawRun run = dstest::simpleRun(4, 900, 300, 0);
    // h and k lie within 0.0005 of an integer and come back as that integer; the half index l has
    // to survive.
    run.h = 2.9996;
    run.k = 1.00049;
    run.l = -0.5;
    run.A = 0;
    run.B = 100;
    const RawRunRead r = readRawRun(dstest::rawRunFile(run), "/runs/4711");
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    EXPECT_FALSE(r.skipped);
    EXPECT_EQ(r.record.numor, 4711);
    EXPECT_DOUBLE_EQ(r.record.h, 3.0);
    EXPECT_DOUBLE_EQ(r.record.k, 1.0);
    EXPECT_DOUBLE_EQ(r.record.l, -0.5);
    EXPECT_EQ(r.record.measured, dstest::localSeconds(2021, 3, 7, 14, 5, 9));
    EXPECT_DOUBLE_EQ(r.record.temperature, 1.5);
    EXPECT_EQ(r.record.path, QStringLiteral("/runs/4711"));
    EXPECT_NEAR(r.record.pol, 0.5, 1e-12); // (900 - 300) / (900 + 300)
    EXPECT_NEAR(r.record.R, 3.0, 1e-12);
    // B = 100 is folded to 80; with A = 0 psi = B.
    const double psi = 80 * M_PI / 180;
    // Folding matters for the sign of z: 100 and 80 degrees share their sine, but cos(100) is
    // negative.
    EXPECT_TRUE(r.record.Pin.isApprox(Eigen::Vector3d(0, -std::sin(psi), std::cos(psi))));
    EXPECT_EQ(r.record.Pin, r.record.Pout);
    // Sums run over the points: four peak points of 900 counts each.
    EXPECT_DOUBLE_EQ(r.sums(6), 4 * 900.0);
    EXPECT_DOUBLE_EQ(r.sums(22), r.sums(6));
    EXPECT_DOUBLE_EQ(r.sums(19), r.sums(12));
    Eigen::VectorXd again;
    ASSERT_TRUE(rawRunSums(dstest::rawRunFile(run), again, nullptr));
    EXPECT_EQ(again, r.sums);
}

TEST(RawRuns, ExtraValuesPerPointAreSkipped)
{
    dstest::RawRun run = dstest::simpleRun(2, 800, 200, 0);
    run.flags[4] = 1;
    run.flags[6] = 3;
    run.extraFlag = 5;
    // Makes sure the flags really announce extra values; with none, the checks below would pass
    // without testing the skipping.
    ASSERT_EQ(dstest::extraValues(run), 3);
    const RawRunRead r = readRawRun(dstest::rawRunFile(run), "r");
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    EXPECT_NEAR(r.record.pol, 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(r.sums(6), 1600);
}

TEST(RawRuns, BadRunsAreRefusedOrSkipped)
{
    dstest::RawRun wrongCheck = dstest::simpleRun(2, 800, 200, 0);
    wrongCheck.check = 20;
    const RawRunRead skipped = readRawRun(dstest::rawRunFile(wrongCheck), "r");
    // A wrong check value is no error: the outcome stays ok and only the skipped flag tells that
    // there is no record to use.
    EXPECT_TRUE(skipped.outcome.ok);
    EXPECT_TRUE(skipped.skipped);

    dstest::RawRun tooMany = dstest::simpleRun(3, 800, 200, 0);
    tooMany.cycles = 2; // 9 points for 2 cycles
    dstest::RawRun tooFew = dstest::simpleRun(3, 800, 200, 0);
    tooFew.cycles = 4;
    dstest::RawRun missing = dstest::simpleRun(3, 800, 200, 0);
    // Nine points of six values make 54; this announces 60.
    missing.valuesWritten = 6 * 9 + 6; // more values announced than the file holds
    dstest::RawRun badDate = dstest::simpleRun(1, 800, 200, 0);
    badDate.date = QStringLiteral("07-Mrz-21");
    for (const dstest::RawRun& run : {tooMany, tooFew, missing, badDate}) {
        const RawRunRead r = readRawRun(dstest::rawRunFile(run), "r");
        EXPECT_FALSE(r.outcome.ok);
        EXPECT_GT(r.outcome.line, 0) << r.outcome.message.toStdString();
    }
    // A parameter that is not finite is not passed over, which would give the next value its place.
    for (const char* bad : {"0.0 0.0 inf 1.5\n", "0.0 0.0 nan 1.5\n", "0.0 0.0 1e999 1.5\n"}) {
        // The bad value is put in front of 1.5, so a reader that dropped it would find three
        // plausible numbers and accept the line. 1e999 is too large for a double.
        const QByteArray text =
            dstest::rawRunFile(dstest::simpleRun(2, 800, 200, 0)).replace("0.0 0.0 1.5\n", bad);
        const RawRunRead r = readRawRun(text, "r");
        EXPECT_FALSE(r.outcome.ok) << bad;
        EXPECT_EQ(r.outcome.message, QStringLiteral("line 20: a value is not a finite number")) << bad;
    }
    const QByteArray good = dstest::rawRunFile(dstest::simpleRun(2, 800, 200, 0));
    for (int cut : {10, 60, 120, 200, 300})
        EXPECT_FALSE(readRawRun(good.left(cut), "r").outcome.ok) << cut;
}

TEST(RawRuns, ALoadNeedsOneUsableRun)
{
    dstest::RawRun a = dstest::simpleRun(2, 800, 200, 0), b = dstest::simpleRun(2, 800, 200, 0);
    a.numor = 1;
    b.numor = 2;
    b.check = 3;
    SetValues set;
    set.wavelength = 0.84;
    set.polarization = 0.92;
    const RawRunsRead one =
        readRawRuns({{"/r/1", dstest::rawRunFile(a)}, {"/r/2", dstest::rawRunFile(b)}}, set);
    ASSERT_TRUE(one.outcome.ok);
    ASSERT_EQ(one.records.size(), 1u);
    EXPECT_EQ(one.skippedFiles, QStringList{"/r/2"});
    EXPECT_DOUBLE_EQ(one.records[0].polarization, 0.92);
    EXPECT_DOUBLE_EQ(one.records[0].wavelength, 0.84);
    EXPECT_EQ(one.reflections, QStringList{"(1 1 0)"});
    // The same skipped run that was harmless beside a good one fails the load when nothing else is
    // left.
    const RawRunsRead none = readRawRuns({{"/r/2", dstest::rawRunFile(b)}}, set);
    EXPECT_FALSE(none.outcome.ok);
    EXPECT_TRUE(none.records.empty());
    // A refused file, unlike a skipped one, fails the whole load: the good run before it is not
    // kept, and the message starts with the path of the culprit.
    const RawRunsRead broken = readRawRuns({{"/r/1", dstest::rawRunFile(a)}, {"/r/3", "junk\n"}}, set);
    EXPECT_FALSE(broken.outcome.ok);
    EXPECT_TRUE(broken.records.empty());
    EXPECT_TRUE(broken.outcome.message.startsWith("/r/3"));
}
