// The pattern record: labels, grid construction, copies, phase entries.

#include "powder_test_helpers.h"

#include <gtest/gtest.h>

// These tests pin the contract of the pattern record as a data holder, with no profile calculated.
// They follow a record's life: reflections format their own labels, the constructor turns a start,
// an end and a step into a grid or flags an error, and copies and moves then carry the data on.
// The last test adds and removes phases, where many parallel vectors share one phase index and
// have to stay equally long.
TEST(PowderRecord, ReflectionLabels)
{
    const Eigen::Vector3d q0 = Eigen::Vector3d::Zero();
    struct Case
    {
        double h, k, l;
        // Counts from zero, while the label counts from one: 1 gives "ph2: ", and -1 leaves the
        // prefix out.
        int phase;
        QString suffix;
        QString label;
    };
    // The suffix follows the bracket directly, so a wanted space belongs to the suffix itself.
    // Indices show at most two decimals: 0.125 becomes 0.13, and -0.001 becomes 0 without a minus
    // sign.
    const Case cases[] = {
        {1, 1, 0, -1, "", "(1 1 0)"},
        {1, 0, 2, 1, "", "ph2: (1 0 2)"},
        {1, 1, 0, -1, QString::fromUtf8(" \u03bb2"), QString::fromUtf8("(1 1 0) \u03bb2")},
        {1, 1, 0, -1, "+", "(1 1 0)+"},
        {0, 0, 1, -1, QString::fromUtf8("- \u03bb2"), QString::fromUtf8("(0 0 1)- \u03bb2")},
        {0.333, -2, 0.5, 0, "", "ph1: (0.33 -2 0.5)"},
        {-0.001, 0.125, 0, -1, "", "(0 0.13 0)"},
    };
    for (const Case& c : cases) {
        PowderPattern::Reflection r(c.h, c.k, c.l, q0, 1, 20.0, 2.0, 0.0, c.phase, c.suffix, 6);
        EXPECT_EQ(r.label, c.label);
        EXPECT_EQ(r.h, c.h); // the index itself is not rounded
    }
    const PowderPattern::Reflection r(1, 1, 0, q0, 1, 20.0, 2.0, 0.0, -1, "", 6);
    PowderPattern::Reflection copy = r;
    EXPECT_EQ(copy.label, r.label);
    EXPECT_EQ(copy.multiplicity, 6);
    EXPECT_EQ(copy.Iobs, 0.0);
}

TEST(PowderRecord, GridConstruction)
{
    PowderPattern p(10.0, 20.0, 0.5);
    ASSERT_FALSE(p.fileError);
    // Both ends count: (20 - 10) / 0.5 = 20 steps, hence 21 points.
    ASSERT_EQ(p.x.size(), 21);
    EXPECT_DOUBLE_EQ(p.x.last(), 20.0);
    EXPECT_EQ(p.y, QVector<double>(21, 0.0));
    EXPECT_EQ(p.fullXRange, PowderPattern::Range(10.0, 20.0));
    EXPECT_EQ(p.plotYRange, PowderPattern::Range(0.0, 0.0));
    EXPECT_EQ(p.includedRanges.rows(), 1);
    EXPECT_EQ(p.includedRanges(0, 0), 0);
    // The second column holds the last index itself, not one past it: 20 for 21 points.
    EXPECT_EQ(p.includedRanges(0, 1), 20);
    EXPECT_TRUE(p.constantWavelength);
    EXPECT_EQ(p.weightedResiduals.size(), 21);
    EXPECT_EQ(p.xVec.size(), 21);
    EXPECT_EQ(p.gaussLegendre.rows(), 30);
    EXPECT_DOUBLE_EQ(p.twoThetaM, 26.58);
    // -1 selects no anode; xrayWavelengths refuses it and leaves the given wavelengths alone.
    EXPECT_EQ(p.xrayLambda, -1);
    EXPECT_EQ(p.debyeRadii, Eigen::VectorXd::Ones(6));
    EXPECT_TRUE(p.constantStep);

    // An end of exactly 500 still counts as constant wavelength; only a larger one switches the
    // mode, and the default origin with it.
    PowderPattern at500(499.0, 500.0, 0.5);
    EXPECT_TRUE(at500.constantWavelength);
    PowderPattern beyond(499.0, 500.5, 0.5);
    EXPECT_FALSE(beyond.constantWavelength);
    EXPECT_DOUBLE_EQ(beyond.origin, 40.0);

    // Arguments from which no grid can be made: flagged, no endless loop.
    for (double step : {0.0, -1.0, std::nan("")}) {
        // NaN compares false with everything, so a check like step <= 0 would not catch it.
        PowderPattern bad(10.0, 20.0, step);
        EXPECT_TRUE(bad.fileError);
        EXPECT_TRUE(bad.x.isEmpty());
    }
    PowderPattern reversed(20.0, 10.0, 0.5);
    EXPECT_TRUE(reversed.fileError);
}

// A range that is a whole number of steps keeps its last point, and every point is the start plus a
// whole number of steps (points added up drift by the step's rounding each time).
TEST(PowderRecord, GridPointsAreWholeStepsFromTheStart)
{
    struct Case {
        double xmin, xmax, step;
        int points;
    };
    // In the fourth case 0.95 / 0.1 is 9.5, so nine whole steps fit and the grid ends at 10.9.
    // Equal ends give a single point.
    for (const Case& c : {Case{0.0, 160.0, 0.05, 3201}, Case{20.0, 90.0, 0.1, 701}, Case{5.0, 100.0, 0.1, 951},
                          Case{10.0, 10.95, 0.1, 10}, Case{3.0, 3.0, 0.2, 1}}) {
        SCOPED_TRACE(c.xmax);
        PowderPattern p(c.xmin, c.xmax, c.step);
        ASSERT_FALSE(p.fileError);
        ASSERT_EQ(p.x.size(), c.points);
        for (int i = 0; i < p.x.size(); ++i)
            ASSERT_NEAR(p.x[i], c.xmin + i * c.step, 1e-12 * std::max(1.0, c.xmax)) << i;
        // Has no tolerance: a last point above the end by mere rounding fails.
        EXPECT_LE(p.x.last(), c.xmax);
    }
}

TEST(PowderRecord, CopiesAreIndependentAndShareThePhases)
{
    PowderPattern p(10.0, 20.0, 0.5);
    appendPhaseEntry(p);
    // Serves only as a recognisable address. Both p and its copy hold it when destroyed, so a
    // record must not delete its phases.
    MagMode* fake = reinterpret_cast<MagMode*>(&p); // never dereferenced here
    p.phases.push_back(fake);
    PowderPattern copy = p;
    copy.a[0] = 7.0;
    copy.y[0] = 3.0;
    EXPECT_DOUBLE_EQ(p.a[0], 5.0);
    EXPECT_DOUBLE_EQ(p.y[0], 0.0);
    EXPECT_EQ(copy.phases[0], fake);

    PowderPattern moved(std::move(copy));
    EXPECT_EQ(moved.a[0], 7.0);
    EXPECT_TRUE(copy.x.isEmpty());                // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(copy.a.empty());                  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(copy.nuclearReflections.empty()); // NOLINT(bugprone-use-after-move)
}

TEST(PowderRecord, AddAndDeletePhaseEntries)
{
    PowderPattern p(10.0, 20.0, 0.5);
    for (int i = 0; i < 3; ++i) {
        appendPhaseEntry(p, i);
        // Gives each entry its own value, so that the check after deletion shows which one went.
        p.a.back() = 1.0 + i;
    }
    p.Rf = {1, 2, 3};
    p.deleteMode(0);
    ASSERT_EQ(p.a.size(), 2u);
    EXPECT_EQ(p.a, std::vector<double>({2.0, 3.0}));
    EXPECT_EQ(p.peakFunctionMag, std::vector<int>({1, 2}));
    // Catches a parameter vector that deleteMode forgets to shorten.
    for (std::vector<double>* v : p.perPhaseParameters())
        EXPECT_EQ(v->size(), 2u);
    EXPECT_EQ(p.nuclearReflections.size(), 2u);
    EXPECT_EQ(p.Rf.size(), 3u); // derived results wait for the next calculation
    p.deleteMode(7);            // not a phase: nothing happens
    EXPECT_EQ(p.a.size(), 2u);

    p.addMode(1);
    EXPECT_EQ(p.a, std::vector<double>({2.0, 3.0, 3.0}));
    EXPECT_EQ(p.peakFunction.size(), 3u);
    EXPECT_EQ(p.phaseFlags.size(), 3u);
    EXPECT_EQ(p.nuclearReflections.size(), 3u);
    // The new entry repeats the cell edge 3.0 but starts without reflections.
    EXPECT_TRUE(p.nuclearReflections[2].empty());
    EXPECT_EQ(p.perPhaseParameters().size(), 46u);

    PowderPattern q(10.0, 20.0, 0.5);
    appendPhaseEntry(q);
    // The reflection lists are now shorter than the parameter vectors; deleteMode has to check
    // each size, since erasing from an empty vector is undefined.
    q.nuclearReflections.clear();
    q.magneticReflections.clear();
    q.deleteMode(0);
    EXPECT_TRUE(q.nuclearReflections.empty());
    EXPECT_TRUE(q.a.empty());
}
