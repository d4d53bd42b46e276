// The propagation-vector search on satellites that a known q puts on an orthorhombic magnetic phase: the
// grid's size and values, the refusals, and q found again within its uncertainties, also between grid
// points.
#include "tools/powder/qvec_search.h"

#include "model/magmode.h"
#include "satellite_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

using satellitefixture::orthorhombicMagnet;

PowderPattern withSatellites(MagMode* phase, const Eigen::Vector3d& q, int count)
{
    return *satellitefixture::withSatellites(phase, q, count);
}

TEST(QvecSearch, GridsCountAndMeetHalfAndZero)
{
    qvecsearch::Grid g;
    g.symmetries = {qvecsearch::Symmetry::A00};
    g.steps = {0.01, 0.01, 0.01};
    EXPECT_EQ(qvecsearch::countStartVectors(g), 51); // 0 ... 0.50, ½ included
    double last = -1;
    qvecsearch::forEachStartVector(g, [&](const qvecsearch::StartVector& v) {
        last = v.q.x();
        return true;
    });
    EXPECT_EQ(last, 0.5);
    g.symmetries = {qvecsearch::Symmetry::ABC};
    g.steps = {0.05, 0.05, 0.05};
    EXPECT_EQ(qvecsearch::countStartVectors(g), 11 * 21 * 21);
    // A signed component meets 0 whatever the step.
    g.symmetries = {qvecsearch::Symmetry::AB0};
    g.steps = {0.05, 0.03, 0.05};
    bool zero = false;
    long long n = 0;
    qvecsearch::forEachStartVector(g, [&](const qvecsearch::StartVector& v) {
        zero = zero || (v.q.x() == 0.1 && v.q.y() == 0.0);
        ++n;
        return true;
    });
    EXPECT_TRUE(zero);
    EXPECT_EQ(n, qvecsearch::countStartVectors(g));
    // Ties and labels.
    g.symmetries = {qvecsearch::Symmetry::AAC};
    qvecsearch::StartVector first;
    qvecsearch::forEachStartVector(g, [&](const qvecsearch::StartVector& v) {
        first = v;
        return v.q.x() < 0.05;
    });
    EXPECT_EQ(first.q.y(), first.q.x());
    EXPECT_EQ(first.label, QStringLiteral("(0.05 0.05 -0.5)"));
    Eigen::Vector3d max;
    EXPECT_TRUE(qvecsearch::boundsFor(QStringLiteral("I"), &max));
    EXPECT_EQ(max, Eigen::Vector3d(1, 1, 1));
    EXPECT_FALSE(qvecsearch::boundsFor(QStringLiteral("X"), &max));
}

TEST(QvecSearch, RefusesWithReasons)
{
    auto phase = orthorhombicMagnet();
    PowderPattern p = withSatellites(phase.get(), Eigen::Vector3d(0.5, 0, 0), 8);
    PowderPattern none = p;
    none.observedSatellites[0].clear();
    qvecsearch::Search s;
    QString why;
    EXPECT_FALSE(qvecsearch::prepare(none, 0, &s, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("No satellite")));
    PowderPattern outside = p;
    outside.observedSatellites[0].insert(120.0, 5.0);
    EXPECT_FALSE(qvecsearch::prepare(outside, 0, &s, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("outside")));
    ASSERT_TRUE(qvecsearch::prepare(p, 0, &s, &why));
    qvecsearch::Grid g;
    qvecsearch::Outcome out;
    EXPECT_FALSE(qvecsearch::run(s, g, 20, &out, &why));
    EXPECT_FALSE(why.isEmpty());
    g.symmetries = {qvecsearch::Symmetry::ABC};
    g.steps = {0.01, 0.01, 0.01};
    g.maximum = {1.5, 1.5, 1.5};
    EXPECT_FALSE(qvecsearch::run(s, g, 20, &out, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("13680751")));
}

struct Case
{
    Eigen::Vector3d q;
    qvecsearch::Symmetry symmetry;
};

TEST(QvecSearch, FindsQFromItsOwnSatellites)
{
    const Case cases[] = {
        {{0.5, 0, 0}, qvecsearch::Symmetry::A00},
        {{0.1, 0.1, 0}, qvecsearch::Symmetry::AB0},
        {{0.3, 0, 0.2}, qvecsearch::Symmetry::A0C},
        {{0.1234, 0, 0}, qvecsearch::Symmetry::A00}, // between grid points
    };
    for (const Case& c : cases) {
        auto phase = orthorhombicMagnet();
        const PowderPattern p = withSatellites(phase.get(), c.q, 10);
        ASSERT_GE(p.observedSatellites[0].size(), 6);
        qvecsearch::Search s;
        ASSERT_TRUE(qvecsearch::prepare(p, 0, &s));
        qvecsearch::Grid g;
        g.symmetries = {c.symmetry};
        qvecsearch::Outcome out;
        QString why;
        ASSERT_TRUE(qvecsearch::run(s, g, 20, &out, &why)) << why.toStdString();
        const fitresults& best = out.results.front();
        // The satellites of q and of q with a component's sign flipped lie at the same places.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(std::abs(best.values[k]), c.q[k], std::max(3 * best.errors[k], 1e-5))
                << c.q.transpose() << " found " << best.values.transpose();
        EXPECT_LT(best.chi2, 1e-8);
    }
}

// Satellites picked as a measurement gives them: lines closer than 0.05° are one peak, and each position
// carries Gaussian noise of 0.01°. Near a special q the search must not split coinciding lines to fit that
// noise: the refined q lies within three of its errors of the truth, in a primitive and a body-centred
// cell, and chi-square is the noise's, not a fraction of it.
TEST(QvecSearch, NoisySatellitesRefineToTheTruthWithinTheirErrors)
{
    const struct
    {
        Eigen::Vector3d q;
        qvecsearch::Symmetry symmetry;
    } cases[] = {
        {{0.5, 0, 0}, qvecsearch::Symmetry::A00},
        {{0.1, 0.1, 0}, qvecsearch::Symmetry::AB0},
        {{0.3, 0, 0.2}, qvecsearch::Symmetry::A0C},
    };
    for (const char* group : {"P1", "Immm"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(group) + " q = " + std::to_string(c.q[0]) + " " + std::to_string(c.q[1]) + " " +
                         std::to_string(c.q[2]));
            auto phase = orthorhombicMagnet();
            SpaceGroupSymbols sg;
            ASSERT_FALSE(sg.getGenerators(group).isEmpty());
            phase->spaceGroup = group;
            phase->operators = sg.operators;
            phase->setCenteringLabel();
            phase->rebuildCell = true;
            PowderPattern p = withSatellites(phase.get(), c.q, 40);
            std::mt19937 random(41);
            std::normal_distribution<double> noise(0.0, 0.01);
            QMap<double, double> picked;
            double last = -1;
            for (double x : p.observedSatellites[0].keys()) {
                if (x - last < 0.05) continue; // one peak
                last = x;
                picked.insert(x + noise(random), 100.0);
                if (picked.size() == 12) break;
            }
            ASSERT_GE(picked.size(), 8);
            p.observedSatellites[0] = picked;
            qvecsearch::Search s;
            ASSERT_TRUE(qvecsearch::prepare(p, 0, &s));
            qvecsearch::Grid g;
            g.symmetries = {c.symmetry};
            qvecsearch::Outcome out;
            QString why;
            ASSERT_TRUE(qvecsearch::run(s, g, 20, &out, &why)) << why.toStdString();
            const fitresults& best = out.results.front();
            for (int k = 0; k < 3; ++k) {
                if (best.freeFlags[k] == 0) continue;
                EXPECT_LT(std::abs(std::abs(best.values[k]) - c.q[k]), 3 * best.errors[k])
                    << "component " << k << ": " << best.values[k] << " +- " << best.errors[k];
            }
            // the noise is 0.01° per satellite: chi-square per degree of freedom near 1e-4, not far below
            EXPECT_GT(best.reducedChi2, 0.2e-4) << best.chi2;
            EXPECT_LT(best.reducedChi2, 3e-4) << best.chi2;
        }
    }
}

} // namespace
