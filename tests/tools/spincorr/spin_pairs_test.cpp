// Pair sums of structures whose correlations are known: ferro- and antiferromagnets on the simple cubic
// lattice, the 120-degree triangle, and the Blech-Averbach coefficients of single pairs.
#include "tools/spincorr/spin_pairs.h"

#include "spincorr_fixtures.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <random>
#include <thread>

using namespace spincorr;
using namespace spincorr_test;

namespace {

// Two spins in a cubic box of 40 Angstrom, `d` apart along x.
Configuration pairOf(const Eigen::Vector3d& s1, const Eigen::Vector3d& s2, double d)
{
    Configuration c;
    c.cell = {{40, 40, 40, 90, 90, 90}};
    cellAxes(c.cell, c.axes);
    c.nx = c.ny = c.nz = 1;
    c.sitePositions = {Eigen::Vector3d::Zero()};
    Site a, b;
    a.position = Eigen::Vector3d(0.1, 0.1, 0.1);
    b.position = a.position + Eigen::Vector3d(d / 40.0, 0, 0);
    a.cartesianSpin = s1;
    b.cartesianSpin = s2;
    c.spins = {a, b};
    return c;
}

struct Expected
{
    double r;
    double perSpin; // pairs per spin: 2 count / N
    double correlation;
};

} // namespace

TEST(SpinPairs, CubicMagnetsShellByShell)
{
    // a = 4, rmax 9: 125 spins; shells at a, a sqrt 2, a sqrt 3 hold 6, 12 and 8 neighbours. The G-type
    // k = (1/2 1/2 1/2) does not fit the odd box: the images across it must carry their own phase.
    struct Case
    {
        const char* name;
        Eigen::Vector3d k;
        std::vector<Expected> shells;
    } cases[] = {
        {"ferromagnet", Eigen::Vector3d::Zero(), {{4.0, 6, 1}, {5.65685, 12, 1}, {6.9282, 8, 1}, {8.0, 6, 1}}},
        {"G-type", Eigen::Vector3d(0.5, 0.5, 0.5), {{4.0, 6, -1}, {5.65685, 12, 1}, {6.9282, 8, -1}, {8.0, 6, 1}}},
        {"A-type", Eigen::Vector3d(0, 0, 0.5), {{4.0, 6, 1.0 / 3}, {5.65685, 12, -1.0 / 3}, {6.9282, 8, -1}}},
    };
    for (const Case& c : cases) {
        const Configuration config = buildSupercell(simpleCubic(4.0, c.k), 9.0);
        ASSERT_EQ(config.spins.size(), 125u);
        const PairSums sums = pairSums(config, 0.0, 9.0);
        EXPECT_EQ(sums.spinsSummed, 125);
        for (const Expected& e : c.shells) {
            const Shell* s = sums.shellAt(e.r);
            ASSERT_NE(s, nullptr) << c.name << " " << e.r;
            EXPECT_DOUBLE_EQ(2.0 * double(s->count) / 125.0, e.perSpin) << c.name << " " << e.r;
            EXPECT_NEAR(s->sumSS / double(s->count), e.correlation, 1e-12) << c.name << " " << e.r;
        }
        EXPECT_EQ(sums.shells.front().r, 4.0) << c.name;
    }
}

TEST(SpinPairs, TriangularLatticeAt120Degrees)
{
    // Hexagonal cell, 5 x 5 cells in the plane (not a multiple of the 3-cell period): 6 neighbours at a,
    // each at 120 degrees: <S.S> = -1/2.
    const Configuration config = buildSupercell(triangle120(4.0, 10.0), 9.0);
    const PairSums sums = pairSums(config, 0.0, 9.0);
    EXPECT_NEAR(sums.cutoff, 10.0 * std::sin(M_PI / 3), 1e-12);
    const Shell* nn = sums.shellAt(4.0);
    ASSERT_NE(nn, nullptr);
    EXPECT_DOUBLE_EQ(2.0 * double(nn->count) / double(config.spins.size()), 6.0);
    EXPECT_NEAR(nn->sumSS / double(nn->count), -0.5, 1e-12);
    const Shell* second = sums.shellAt(4.0 * std::sqrt(3.0));
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->sumSS / double(second->count), 1.0, 1e-12);
}

TEST(SpinPairs, BlechAverbachCoefficientsOfOnePair)
{
    const Eigen::Vector3d x(1, 0, 0), y(0, 1, 0);
    struct Case { Eigen::Vector3d s1, s2; double a, b; } cases[] = {
        {x, x, 0, 4}, {y, y, 2, -2}, {y, -y, -2, 2}, {x, y, 0, 0}};
    for (const Case& c : cases) {
        const PairSums sums = pairSums(pairOf(c.s1, c.s2, 3.0), 0.0, 10.0);
        ASSERT_EQ(sums.shells.size(), 1u);
        EXPECT_NEAR(sums.shells[0].sumA, c.a, 1e-12);
        EXPECT_NEAR(sums.shells[0].sumB, c.b, 1e-12);
        EXPECT_EQ(sums.shells[0].count, 1);
    }
}

TEST(SpinPairs, RangeEnds)
{
    const Eigen::Vector3d z(0, 0, 1);
    // rmin itself is left out, rmin + 2e-5 counted; the cut-off counted, 1e-5 beyond not.
    EXPECT_TRUE(pairSums(pairOf(z, z, 3.0), 3.0, 10.0).shells.empty());
    EXPECT_EQ(pairSums(pairOf(z, z, 3.00002), 3.0, 10.0).shells.size(), 1u);
    EXPECT_EQ(pairSums(pairOf(z, z, 5.0), 0.0, 5.0).shells.size(), 1u);
    EXPECT_TRUE(pairSums(pairOf(z, z, 5.00001), 0.0, 5.0).shells.empty());
    // Beyond half the box the pair is seen from its nearer image: 30 apart in 40 is 10 apart.
    const PairSums wrapped = pairSums(pairOf(z, z, 30.0), 0.0, 100.0);
    EXPECT_DOUBLE_EQ(wrapped.cutoff, 20.0);
    ASSERT_EQ(wrapped.shells.size(), 1u);
    EXPECT_DOUBLE_EQ(wrapped.shells[0].r, 10.0);
}

namespace {

// Spins of random directions on a simple cubic supercell of 3 Å cells about 20 Å wide.
Configuration randomSpins(unsigned seed)
{
    Configuration c = buildSupercell(simpleCubic(3.0, Eigen::Vector3d::Zero()), 20.0);
    std::mt19937 random(seed);
    std::normal_distribution<double> g;
    for (Site& s : c.spins) s.cartesianSpin = Eigen::Vector3d(g(random), g(random), g(random)).normalized();
    return c;
}

} // namespace

TEST(SpinPairs, ThreadsGiveTheSameSums)
{
    // 2744 random spins (14^3 cells): one thread and four agree shell by shell.
    const Configuration c = randomSpins(7);
    ASSERT_GE(c.spins.size(), 2000u);
    const PairSums one = pairSums(c, 0.0, 20.0, nullptr, 1), four = pairSums(c, 0.0, 20.0, nullptr, 4);
    ASSERT_EQ(one.shells.size(), four.shells.size());
    for (std::size_t i = 0; i < one.shells.size(); ++i) {
        EXPECT_EQ(one.shells[i].r, four.shells[i].r);
        EXPECT_EQ(one.shells[i].count, four.shells[i].count);
        EXPECT_NEAR(one.shells[i].sumA, four.shells[i].sumA, 1e-9);
    }
}

// While it lives, no thread can be started: the default stack asked of every new thread is larger than
// any address space, as a process short of memory finds every stack refused.
class NoThreads
{
public:
    NoThreads()
    {
        pthread_getattr_default_np(&saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t(1) << 60);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~NoThreads()
    {
        pthread_setattr_default_np(&saved);
        pthread_attr_destroy(&saved);
    }
    NoThreads(const NoThreads&) = delete;
    NoThreads& operator=(const NoThreads&) = delete;

private:
    pthread_attr_t saved;
};

TEST(SpinPairs, SumsEveryPairWhenNoThreadCanBeStarted)
{
    const Configuration c = randomSpins(11);
    ASSERT_GE(c.spins.size(), 2000u);
    const PairSums one = pairSums(c, 0.0, 20.0, nullptr, 1);
    PairSums refused;
    {
        const NoThreads none;
        ASSERT_THROW(std::thread([] {}).join(), std::system_error); // the premise: a thread is refused
        refused = pairSums(c, 0.0, 20.0, nullptr, 4);
    }
    EXPECT_FALSE(refused.cancelled);
    EXPECT_EQ(refused.spinsSummed, (long long)c.spins.size());
    ASSERT_EQ(refused.shells.size(), one.shells.size());
    for (std::size_t i = 0; i < one.shells.size(); ++i) {
        EXPECT_EQ(refused.shells[i].r, one.shells[i].r);
        EXPECT_EQ(refused.shells[i].count, one.shells[i].count);
        EXPECT_NEAR(refused.shells[i].sumA, one.shells[i].sumA, 1e-9);
    }
}

// Stops at the third report that some rows are done: with threads the first reports can come before any
// thread took a row, and a cancel then rightly sums nothing.
class StopAfterProgress : public StopAfter
{
public:
    using StopAfter::StopAfter;
    bool advance(long long done) override
    {
        last = done;
        if (done > 0) ++calls;
        return calls >= limit;
    }
};

TEST(SpinPairs, CancelKeepsAPrefixOfTheSpins)
{
    for (int threads : {1, 4}) {
        Configuration c = buildSupercell(simpleCubic(3.0, Eigen::Vector3d::Zero()), 20.0);
        StopAfterProgress stop(3);
        const PairSums sums = pairSums(c, 0.0, 20.0, &stop, threads);
        EXPECT_TRUE(sums.cancelled);
        EXPECT_GT(sums.spinsSummed, 0);
        EXPECT_LT(sums.spinsSummed, (long long)c.spins.size());
        EXPECT_DOUBLE_EQ(sums.selfSum, double(sums.spinsSummed));
        long long pairs = 0;
        for (const Shell& s : sums.shells) pairs += s.count;
        // Every pair among the first spinsSummed spins within the range, none beyond.
        c.spins.resize(std::size_t(sums.spinsSummed));
        const PairSums prefix = pairSums(c, 0.0, 20.0, nullptr, 1);
        long long expected = 0;
        for (const Shell& s : prefix.shells) expected += s.count;
        EXPECT_EQ(pairs, expected) << threads;
        EXPECT_EQ(stop.label, QStringLiteral("Calculating <S(R)>..."));
        EXPECT_EQ(stop.ended, 1);
    }
}

TEST(SpinPairs, CorrelationCurveTakesTheRange)
{
    const PairSums sums = pairSums(buildSupercell(simpleCubic(4.0, Eigen::Vector3d(0.5, 0.5, 0.5)), 9.0), 0.0, 9.0);
    std::vector<double> r, s;
    correlationCurve(sums, 5.0, 7.0, r, s);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_DOUBLE_EQ(r[0], 5.65685);
    EXPECT_NEAR(s[1], -1.0, 1e-12);
}
