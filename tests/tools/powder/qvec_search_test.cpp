// The propagation-vector search on satellites that a known q puts on an orthorhombic magnetic phase: the
// grid's size and values, the refusals, and q found again within its uncertainties, also between grid
// points.
#include "tools/powder/qvec_search.h"

#include "model/magmode.h"
#include "satellite_fixture.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace {

using satellitefixture::orthorhombicMagnet;

PowderPattern withSatellites(MagMode* phase, const Eigen::Vector3d& q, int count)
{
    return *satellitefixture::withSatellites(phase, q, count);
}

// The search over one symmetry of q with the default grid and 20 refined: its best result.
::testing::AssertionResult searched(const PowderPattern& p, qvecsearch::Symmetry symmetry, fitresults* best)
{
    qvecsearch::Search s;
    QString why;
    if (!qvecsearch::prepare(p, 0, &s, &why)) return ::testing::AssertionFailure() << why.toStdString();
    qvecsearch::Grid g;
    g.symmetries = {symmetry};
    qvecsearch::Outcome out;
    if (!qvecsearch::run(s, g, 20, &out, &why)) return ::testing::AssertionFailure() << why.toStdString();
    *best = out.results.front();
    return ::testing::AssertionSuccess();
}

void setGroup(MagMode* phase, const char* group)
{
    SpaceGroupSymbols sg;
    ASSERT_FALSE(sg.getGenerators(group).isEmpty()) << group;
    phase->spaceGroup = group;
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->rebuildCell = true;
}

// A pattern of the phase in the given cell from 10° to 60° at 2.4 Å (or 5,000 to 15,000 µs at 5,000 µs/Å),
// its two ends picked so that the search keeps the whole range.
PowderPattern wholeRangeOf(MagMode* phase, const double (&cell)[6], bool timeOfFlight)
{
    PowderPattern p = timeOfFlight ? PowderPattern(5000.0, 15000.0, 5.0) : PowderPattern(10.0, 60.0, 0.02);
    p.source = "neutron";
    p.constantWavelength = !timeOfFlight;
    p.lambda = p.lambda2 = 2.4;
    p.ratio = 0;
    p.delta0 = p.deltaY = 0;
    p.deltaX = timeOfFlight ? 5000.0 : 0.0;
    appendPhaseEntry(p, 0);
    p.a[0] = cell[0], p.b[0] = cell[1], p.c[0] = cell[2];
    p.alpha[0] = cell[3], p.beta[0] = cell[4], p.gamma[0] = cell[5];
    phase->setCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    p.magneticContribution[0] = true;
    p.nuclearContribution[0] = false;
    p.phases = {phase};
    p.observedSatellites[0].insert(p.x.first(), 100.0);
    p.observedSatellites[0].insert(p.x.last(), 100.0);
    return p;
}

// ±v as one: the larger of v and -v.
std::array<long, 3> upToSign(const Eigen::Vector3d& v)
{
    std::array<long, 3> a{}, b{};
    for (int k = 0; k < 3; ++k)
        a[std::size_t(k)] = std::lround(v[k]), b[std::size_t(k)] = -a[std::size_t(k)];
    return std::max(a, b);
}

// Every satellite H ± q between the ends of the range, one of each ±(H + q), at the 2θ (or time of flight)
// of its d-spacing. Reference: gemmi's d of the integral indices (H ± q)·n in the cell whose axes are n times
// as long (n the denominators of q), all H of |h|, |k|, |l| <= 14 brute force, the pairs ±v counted once.
TEST(QvecSearch, SatellitesLieWhereTheirDSpacingsPutThem)
{
    const double triclinic[6] = {5.1, 6.3, 7.2, 82, 104, 97}, monoclinic[6] = {7.1, 5.3, 9.2, 90, 104.5, 90},
                 orthorhombic[6] = {5.0, 6.0, 7.0, 90, 90, 90};
    struct Line
    {
        std::array<long, 3> scaled; // (H ± q)·n, up to sign
        double position;
    };
    const struct
    {
        const char* name;
        const double (&cell)[6];
        const char* group;
        Eigen::Vector3d q, n;
        bool timeOfFlight, qTwice;
        std::size_t count;
        std::vector<Line> lines;
    } cases[] = {
        {"triclinic", triclinic, "P1", {0.3, 0, 0.2}, {10, 1, 5}, false, true, 70,
         {{{3, 0, 1}, 10.0614439295}, {{13, -1, 1}, 42.9521597760}, {{3, 0, 11}, 47.5826207204},
          {{3, 2, 6}, 51.9015803731}, {{17, -1, -11}, 59.9842767096}}},
        {"monoclinic", monoclinic, "P1", {0.25, 0.5, 0}, {4, 2, 1}, false, true, 100,
         {{{1, -1, 0}, 13.9376149005}, {{3, -1, 2}, 40.5763454993}, {{5, 1, 2}, 47.5433851101},
          {{9, 1, -2}, 51.2013004724}, {{7, -3, 1}, 59.6606150819}}},
        // 2q a lattice vector: H + q and H - q are the same satellites
        {"half", orthorhombic, "P1", {0.5, 0, 0}, {2, 1, 1}, false, false, 32,
         {{{1, 0, 0}, 13.7842051587}, {{1, 0, 2}, 42.5999261820}, {{1, 1, 2}, 48.9970444449},
          {{1, -2, 0}, 49.3678620536}, {{3, 0, -2}, 59.6223045847}}},
        // body-centred: 2q = (1 0 0) is no lattice vector, H ± q of the allowed H fill the same places
        {"body-centred", orthorhombic, "Immm", {0.5, 0, 0}, {2, 1, 1}, false, true, 32,
         {{{1, 0, 0}, 13.7842051587}, {{1, 0, -2}, 42.5999261820}, {{1, 1, 2}, 48.9970444449},
          {{1, 2, 0}, 49.3678620536}, {{3, 0, -2}, 59.6223045847}}},
        {"time of flight", triclinic, "P1", {0.3, 0, 0.2}, {10, 1, 5}, true, false, 897,
         {{{3, 1, -34}, 5000.2140765098}, {{7, 1, 29}, 5689.5145392502}, {{27, -3, 9}, 6222.4126518450},
          {{3, -4, -14}, 7046.9811588589}, {{7, -2, -1}, 14922.2335237296}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto phase = orthorhombicMagnet();
        setGroup(phase.get(), c.group);
        const PowderPattern p = wholeRangeOf(phase.get(), c.cell, c.timeOfFlight);
        qvecsearch::Search s;
        ASSERT_TRUE(qvecsearch::prepare(p, 0, &s));
        const std::vector<qvecsearch::Satellite> list = qvecsearch::satellitesAt(s, c.q);
        std::map<std::array<long, 3>, double> found;
        std::map<std::array<long, 3>, int> times;
        for (const qvecsearch::Satellite& m : list) {
            const Eigen::Vector3d v = Eigen::Vector3d(m.h, m.k, m.l) + (m.type == 0 ? -c.q : c.q);
            found.emplace(upToSign(v.cwiseProduct(c.n)), m.position);
            ++times[upToSign(v.cwiseProduct(c.n))];
        }
        EXPECT_EQ(found.size(), c.count);
        // Only q itself is listed twice, as q and -q, when 2q is no lattice vector.
        const std::array<long, 3> ofQ = upToSign(c.q.cwiseProduct(c.n));
        for (const auto& [v, n] : times)
            EXPECT_EQ(n, c.qTwice && v == ofQ ? 2 : 1) << v[0] << " " << v[1] << " " << v[2];
        for (const Line& line : c.lines) {
            const auto at = found.find(line.scaled);
            ASSERT_NE(at, found.end()) << line.scaled[0] << " " << line.scaled[1] << " " << line.scaled[2];
            EXPECT_NEAR(at->second, line.position, 1e-9 * line.position);
        }
    }
}

// The satellites are the phase's magnetic reflection list itself: the same reflections in the same order,
// at the same places with the pattern's zero and offset terms, also at q = 0, at q of which 2q is a lattice
// vector (one sign only), in a centred cell and on a time-of-flight bank.
TEST(QvecSearch, SatellitesAreThoseOfThePhasesReflectionList)
{
    const double triclinic[6] = {5.1, 6.3, 7.2, 82, 104, 97}, orthorhombic[6] = {5.0, 6.0, 7.0, 90, 90, 90};
    const struct
    {
        const double (&cell)[6];
        const char* group;
        Eigen::Vector3d q;
        bool timeOfFlight;
    } cases[] = {
        {triclinic, "P1", {0.3, 0, 0.2}, false},      {triclinic, "P1", {0.1234, -0.5, 0.45}, false},
        {orthorhombic, "P1", {0.5, 0, 0}, false},     {orthorhombic, "P1", {0, 0, 0}, false},
        {orthorhombic, "Immm", {0.5, 0, 0}, false},   {orthorhombic, "Immm", {0.5, 0.5, 0}, false},
        {orthorhombic, "Immm", {1, 0, 0}, false},     {triclinic, "P1", {0.3, 0, 0.2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " q = " + std::to_string(c.q[0]) + " " + std::to_string(c.q[1]) + " " +
                     std::to_string(c.q[2]) + (c.timeOfFlight ? " TOF" : ""));
        auto phase = orthorhombicMagnet();
        setGroup(phase.get(), c.group);
        PowderPattern p = wholeRangeOf(phase.get(), c.cell, c.timeOfFlight);
        if (c.timeOfFlight)
            p.delta0 = 3.0, p.deltaY = -0.4;
        else
            p.delta0 = 0.03, p.deltaX = 0.02, p.deltaY = -0.01;
        qvecsearch::Search s;
        ASSERT_TRUE(qvecsearch::prepare(p, 0, &s));
        const std::vector<qvecsearch::Satellite> list = qvecsearch::satellitesAt(s, c.q);
        PowderPattern& own = *s.pattern;
        own.qx[0] = c.q[0], own.qy[0] = c.q[1], own.qz[0] = c.q[2];
        own.initReflections();
        const std::vector<PowderPattern::Reflection>& reflections = own.magneticReflections[0];
        ASSERT_EQ(list.size(), reflections.size());
        EXPECT_GT(list.size(), 10u);
        for (std::size_t j = 0; j < list.size(); ++j) {
            const qvecsearch::Satellite& m = list[j];
            const PowderPattern::Reflection& r = reflections[j];
            ASSERT_TRUE(m.h == r.h && m.k == r.k && m.l == r.l && m.type == r.type)
                << j << ": " << m.h << " " << m.k << " " << m.l << " " << m.type << " against "
                << r.label.toStdString();
            EXPECT_NEAR(m.d, r.d, 1e-12 * r.d);
            EXPECT_NEAR(m.position, qvecsearch::calculatedPosition(own, r), 1e-9 * std::abs(m.position));
        }
    }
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
        fitresults best;
        ASSERT_TRUE(searched(p, c.symmetry, &best));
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
    const Case cases[] = {
        {{0.5, 0, 0}, qvecsearch::Symmetry::A00},
        {{0.1, 0.1, 0}, qvecsearch::Symmetry::AB0},
        {{0.3, 0, 0.2}, qvecsearch::Symmetry::A0C},
    };
    for (const char* group : {"P1", "Immm"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(group) + " q = " + std::to_string(c.q[0]) + " " + std::to_string(c.q[1]) + " " +
                         std::to_string(c.q[2]));
            auto phase = orthorhombicMagnet();
            setGroup(phase.get(), group);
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
            fitresults best;
            ASSERT_TRUE(searched(p, c.symmetry, &best));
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
