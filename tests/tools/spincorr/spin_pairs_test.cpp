// Pair sums of structures whose correlations are known: ferro- and antiferromagnets on the simple cubic
// lattice, the 120-degree triangle, and the Blech-Averbach coefficients of single pairs.
#include "tools/spincorr/spin_pairs.h"

#include "failing_allocator.h"
#include "spincorr_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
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

namespace {

// A phase of `sites` sites at general points of a 2.6 x 2.9 x 3.1 Angstrom cell, moments turned from site
// to site, at propagation vector k; its supercell for 11 Angstrom.
Configuration phaseSupercell(int sites, const Eigen::Vector3d& k)
{
    PhaseStructure s;
    s.cell = {{2.6, 2.9, 3.1, 90, 90, 90}};
    s.k = k;
    for (int i = 0; i < sites; ++i) {
        Eigen::Vector3d p(0.11 + 0.29 * i, 0.07 + 0.53 * i, 0.19 + 0.37 * i);
        p = p - p.array().floor().matrix();
        s.atoms.push_back({p, Eigen::Vector3cd(std::cos(0.7 * i), std::sin(0.7 * i), 0.4), 0});
    }
    return buildSupercell(s, 11.0);
}

} // namespace

// A thread that runs out of memory while the calling thread waits: the failure reaches the caller as
// std::bad_alloc (it used to end the program), the monitor is ended, and the same call afterwards gives
// the sums of a run that never failed. The allocations of the threads failed at the first, or after a
// few were served.
TEST(SpinPairs, MemoryRunningOutOnAThreadIsThrownToTheCaller)
{
    struct Case
    {
        const char* name;
        int sites;       // few: the threads share each site's rows; many: each takes whole sites
        Eigen::Vector3d k;
        int served;      // the threads' requests served before the one refused
    } cases[] = {
        {"few sites, k = 0, first request", 4, Eigen::Vector3d::Zero(), 0},
        {"few sites, incommensurate k, later request", 4, Eigen::Vector3d(0.13, 0, 0), 3},
        {"many sites, incommensurate k, first request", 24, Eigen::Vector3d(0.13, 0, 0), 0},
        {"many sites, k = 0, later request", 24, Eigen::Vector3d::Zero(), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Configuration config = phaseSupercell(c.sites, c.k);
        ASSERT_GE(config.spins.size(), 2000u); // fewer are summed on the calling thread alone
        const PairSums whole = pairSums(config, 0.0, 6.0, nullptr, 4);
        ASSERT_FALSE(whole.shells.empty());
        StopAfter monitor(1000000);
        {
            const FailingAllocation fail(1, FailingAllocation::Match::AtLeast, c.served,
                                         FailingAllocation::Threads::Others);
            EXPECT_THROW(pairSums(config, 0.0, 6.0, &monitor, 4), std::bad_alloc);
            EXPECT_TRUE(fail.failed());
        }
        EXPECT_EQ(monitor.begun, 1);
        EXPECT_EQ(monitor.ended, 1);
        const PairSums again = pairSums(config, 0.0, 6.0, nullptr, 4);
        EXPECT_FALSE(again.cancelled);
        EXPECT_EQ(again.spinsSummed, (long long)config.spins.size());
        ASSERT_EQ(again.shells.size(), whole.shells.size());
        for (std::size_t i = 0; i < whole.shells.size(); ++i) {
            EXPECT_EQ(again.shells[i].r, whole.shells[i].r);
            EXPECT_EQ(again.shells[i].count, whole.shells[i].count);
            EXPECT_NEAR(again.shells[i].sumSS, whole.shells[i].sumSS, 1e-9 * std::max(1.0, std::abs(whole.shells[i].sumSS)));
        }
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
        SCOPED_TRACE(threads);
        Configuration c = buildSupercell(simpleCubic(3.0, Eigen::Vector3d::Zero()), 20.0);
        StopAfterProgress stop(3);
        PairSums sums = pairSums(c, 0.0, 20.0, &stop, threads);
        // On a loaded machine the threads may take every row before the third report comes: a cancel then
        // rightly keeps the whole sum. Asked again, one run is cancelled midway.
        const auto midway = [&] { return sums.cancelled && sums.spinsSummed < (long long)c.spins.size(); };
        for (int again = 0; threads > 1 && !midway() && again < 50; ++again) {
            stop = StopAfterProgress(3);
            sums = pairSums(c, 0.0, 20.0, &stop, threads);
        }
        ASSERT_TRUE(sums.cancelled);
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

namespace {

// The Cartesian cell vectors, a along x and b in the x-y plane, worked here from the six parameters.
Eigen::Matrix3d axesOf(const std::array<double, 6>& p)
{
    const double rad = M_PI / 180, ca = std::cos(p[3] * rad), cb = std::cos(p[4] * rad), cg = std::cos(p[5] * rad),
                 sg = std::sin(p[5] * rad);
    Eigen::Matrix3d m;
    m.col(0) = Eigen::Vector3d(p[0], 0, 0);
    m.col(1) = Eigen::Vector3d(p[1] * cg, p[1] * sg, 0);
    const double cy = (ca - cb * cg) / sg;
    m.col(2) = p[2] * Eigen::Vector3d(cb, cy, std::sqrt(1 - cb * cb - cy * cy));
    return m;
}

// Every unordered pair of the nx x ny x nz supercell's spins, each at every one of its images one box
// around, counted where rmin + 1e-5 <= |d| <= rmax. The spin of an atom at p + L (L a lattice vector) is
// Re(F e^{2 pi i k.L}) made a unit vector; in a box read from a file it is the box's own spin. rmax lies
// below half the box's smallest width, so at most one image of a pair is counted.
std::map<long long, Shell> bruteForceShells(const PhaseStructure& s, const Eigen::Vector3i& n, bool periodicBox,
                                            double rmin, double rmax)
{
    const Eigen::Matrix3d axes = axesOf(s.cell);
    Eigen::Matrix3d frame = axes;
    for (int i = 0; i < 3; ++i) frame.col(i).normalize();
    auto spinAt = [&](const MagneticAtom& a, const Eigen::Vector3d& lattice) {
        const Eigen::Vector3d m = (frame.cast<cd>() * a.moment * std::polar(1.0, 2 * M_PI * s.k.dot(lattice))).real();
        return m.norm() > 0 ? Eigen::Vector3d(m.normalized()) : Eigen::Vector3d::Zero();
    };
    struct Spin
    {
        Eigen::Vector3d x, s;
        const MagneticAtom* atom;
        Eigen::Vector3d lattice;
    };
    std::vector<Spin> spins;
    for (const MagneticAtom& a : s.atoms)
        for (int i = 0; i < n(0); ++i)
            for (int j = 0; j < n(1); ++j)
                for (int k = 0; k < n(2); ++k) {
                    // The atom of the cell (i, j, k) is at p + L with p brought into the cell.
                    const Eigen::Vector3d inCell = a.position - a.position.array().floor().matrix();
                    const Eigen::Vector3d L = Eigen::Vector3d(i, j, k) + inCell - a.position;
                    spins.push_back({axes * (inCell + Eigen::Vector3d(i, j, k)), spinAt(a, L), &a, L});
                }
    Eigen::Vector3d images[27], boxes[27];
    for (int t = 0; t < 27; ++t) {
        boxes[t] = Eigen::Vector3d(t % 3 - 1, (t / 3) % 3 - 1, t / 9 - 1).cwiseProduct(n.cast<double>());
        images[t] = axes * boxes[t];
    }
    std::map<long long, Shell> shells;
    for (std::size_t i = 0; i < spins.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const Eigen::Vector3d direct = spins[j].x - spins[i].x;
            for (int t = 0; t < 27; ++t) {
                // Plain numbers first: most images lie out of range.
                const double dx = direct.x() + images[t].x(), dy = direct.y() + images[t].y(),
                             dz = direct.z() + images[t].z();
                const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (r < rmin + 1e-5 || r > rmax) continue;
                const Eigen::Vector3d d(dx, dy, dz);
                const Eigen::Vector3d si = spins[i].s;
                const Eigen::Vector3d sj = periodicBox ? spins[j].s : spinAt(*spins[j].atom, spins[j].lattice + boxes[t]);
                const Eigen::Vector3d e = d / r;
                const double A = si.dot(e), B = sj.dot(e);
                Shell& shell = shells[std::llround(r * 1e5)];
                shell.count += 1;
                shell.sumSS += si.dot(sj);
                shell.sumA += 2 * (si.dot(sj) - A * B);
                shell.sumB += 2 * (3 * A * B - si.dot(sj));
            }
        }
    return shells;
}

// Half the smallest width of the nx x ny x nz box between opposite faces.
double halfWidth(const std::array<double, 6>& cell, const Eigen::Vector3i& n)
{
    Eigen::Matrix3d box = axesOf(cell);
    for (int i = 0; i < 3; ++i) box.col(i) *= n(i);
    double w = INFINITY;
    for (int i = 0; i < 3; ++i)
        w = std::min(w, std::abs(box.determinant()) / box.col((i + 1) % 3).cross(box.col((i + 2) % 3)).norm());
    return w / 2;
}

} // namespace

TEST(SpinPairs, EqualABruteForceSumOverEveryImageInObliqueCells)
{
    // Sites at general points with moments of every direction; one site on a cell face and one at a
    // negative coordinate are brought into the cell with their lattice phase.
    struct Case
    {
        const char* name;
        std::array<double, 6> cell;
        Eigen::Vector3d k;
        int sites;
        double build; // the Rmax the supercell is built for
        double rmin;
        bool periodicBox; // the spins as a file gives them, the box's own spins across it
        int threads;
        bool shuffled = false; // the file lists them in no order of site and cell
    } cases[] = {
        {"triclinic, k = 0", {{3.1, 3.7, 4.3, 71, 97, 113}}, Eigen::Vector3d::Zero(), 3, 7.0, 0.0, false, 1},
        {"triclinic, incommensurate k", {{3.1, 3.7, 4.3, 71, 97, 113}}, Eigen::Vector3d(0.13, 0.21, -0.07), 3, 7.0, 0.0, false, 1},
        {"monoclinic, k = (1/2 0 1/2)", {{4.2, 3.3, 5.1, 90, 104, 90}}, Eigen::Vector3d(0.5, 0, 0.5), 4, 7.0, 1.5, false, 1},
        {"hexagonal, k = (1/3 1/3 0)", {{3.4, 3.4, 4.6, 90, 90, 120}}, Eigen::Vector3d(1.0 / 3, 1.0 / 3, 0), 3, 7.0, 0.0, false, 1},
        {"triclinic, a box from a file", {{3.1, 3.7, 4.3, 71, 97, 113}}, Eigen::Vector3d(0.13, 0.21, -0.07), 3, 7.0, 0.0, true, 1},
        {"many sites on threads, k = 0", {{5.3, 5.9, 6.2, 84, 101, 93}}, Eigen::Vector3d::Zero(), 32, 9.5, 0.0, false, 4},
        {"many sites on threads, incommensurate k", {{5.3, 5.9, 6.2, 84, 101, 93}}, Eigen::Vector3d(0.31, 0, 0.11), 32, 9.5, 0.0, false, 4},
        {"few sites on threads", {{3.1, 3.7, 4.3, 71, 97, 113}}, Eigen::Vector3d(0.13, 0.21, -0.07), 3, 16.0, 0.0, false, 4},
        {"triclinic, a shuffled file", {{3.1, 3.7, 4.3, 71, 97, 113}}, Eigen::Vector3d::Zero(), 3, 7.0, 0.0, true, 1, true},
        {"many sites of a shuffled file on threads", {{5.3, 5.9, 6.2, 84, 101, 93}}, Eigen::Vector3d(0.31, 0, 0.11), 32, 9.5, 1.5, true, 4, true},
    };
    for (const Case& c : cases) {
        PhaseStructure s;
        s.cell = c.cell;
        s.k = c.k;
        for (int i = 0; i < c.sites; ++i) {
            Eigen::Vector3d p(0.11 + 0.29 * i, 0.07 + 0.53 * i, 0.19 + 0.37 * i);
            p = p - p.array().floor().matrix();
            if (i == 1) p(0) = 1.0;
            if (i == 2) p(2) -= 1.0;
            const double u = 1.3 * i + 0.4;
            s.atoms.push_back({p, Eigen::Vector3cd(cd(std::cos(u), 0.3), cd(std::sin(u), -0.6), cd(0.5, std::cos(2 * u))), 0});
        }
        Configuration config = buildSupercell(s, c.build);
        const Eigen::Vector3i n(config.nx, config.ny, config.nz);
        ASSERT_EQ(config.spins.size(), std::size_t(c.sites) * std::size_t(n.prod())) << c.name;
        // Fewer than 2000 spins are summed on one thread.
        if (c.threads > 1) {
            ASSERT_GE(config.spins.size(), 2000u) << c.name;
        }
        if (c.periodicBox) config.fromPhase = false;
        if (c.shuffled) {
            std::mt19937 random(7);
            std::shuffle(config.spins.begin(), config.spins.end(), random);
        }
        const double rmax = 0.93 * halfWidth(c.cell, n);
        const PairSums sums = pairSums(config, c.rmin, rmax, nullptr, c.threads);
        const std::map<long long, Shell> expected = bruteForceShells(s, n, c.periodicBox, c.rmin, rmax);
        ASSERT_FALSE(expected.empty()) << c.name;
        ASSERT_EQ(sums.shells.size(), expected.size()) << c.name;
        auto shell = sums.shells.begin();
        for (const auto& [key, e] : expected) {
            EXPECT_EQ(std::llround(shell->r * 1e5), key) << c.name;
            EXPECT_EQ(shell->count, e.count) << c.name << " R " << shell->r;
            const double tolerance = 1e-9 * double(e.count);
            EXPECT_NEAR(shell->sumSS, e.sumSS, tolerance) << c.name << " R " << shell->r;
            EXPECT_NEAR(shell->sumA, e.sumA, tolerance) << c.name << " R " << shell->r;
            EXPECT_NEAR(shell->sumB, e.sumB, tolerance) << c.name << " R " << shell->r;
            ++shell;
        }
        EXPECT_EQ(sums.spinsSummed, (long long)config.spins.size()) << c.name;
    }
}

namespace {

// Every unordered pair of a box of spins at every one of its images one box around, counted where
// rmin + 1e-5 <= |d| <= rmax: positions lie at most a fifth of the box outside it, so the one image within
// half the box's width is among them.
std::map<long long, Shell> bruteForceBox(const Configuration& c, double rmin, double rmax)
{
    const Eigen::Matrix3d axes = axesOf(c.cell);
    const Eigen::Vector3d n(c.nx, c.ny, c.nz);
    std::vector<Eigen::Vector3d> images;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z) images.push_back(axes * Eigen::Vector3d(x, y, z).cwiseProduct(n));
    std::map<long long, Shell> shells;
    for (std::size_t i = 0; i < c.spins.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const Eigen::Vector3d direct = axes * (c.spins[j].position - c.spins[i].position);
            for (const Eigen::Vector3d& image : images) {
                const Eigen::Vector3d d = direct + image;
                const double r = d.norm();
                if (r < rmin + 1e-5 || r > rmax) continue;
                const Eigen::Vector3d si = c.spins[i].cartesianSpin, sj = c.spins[j].cartesianSpin, e = d / r;
                const double A = si.dot(e), B = sj.dot(e);
                Shell& shell = shells[std::llround(r * 1e5)];
                shell.count += 1;
                shell.sumSS += si.dot(sj);
                shell.sumA += 2 * (si.dot(sj) - A * B);
                shell.sumB += 2 * (3 * A * B - si.dot(sj));
            }
        }
    return shells;
}

} // namespace

TEST(SpinPairs, BoxesOfScatteredSpinsEqualABruteForceSum)
{
    // Spins at random places of a box read from a file (no lattice of sites), some of them on its faces,
    // corners and half-way planes and some outside it: pairs are looked for only near each spin, so a
    // pair across a face, an edge or a corner of an oblique box, or one whose spin lies outside the box,
    // must still be found, and once.
    struct Case
    {
        const char* name;
        std::array<double, 6> cell;
        Eigen::Vector3i cells;
        int spins;
        double rmin;
        double reach; // rmax as a part of half the box's smallest width
        int threads;
    } cases[] = {
        {"cubic box, short cut-off", {{4, 4, 4, 90, 90, 90}}, {5, 5, 5}, 900, 0.0, 0.3, 1},
        {"flat triclinic box, longest cut-off", {{6.1, 3.3, 4.7, 64, 109, 121}}, {1, 4, 2}, 700, 0.0, 0.999, 1},
        {"needle of a box", {{2.5, 2.7, 3.1, 80, 95, 100}}, {1, 1, 9}, 600, 0.5, 0.9, 1},
        {"triclinic box on threads", {{5.3, 5.9, 6.2, 77, 101, 117}}, {3, 2, 2}, 2000, 1.0, 0.7, 4},
    };
    for (const Case& k : cases) {
        Configuration c;
        c.cell = k.cell;
        ASSERT_TRUE(cellAxes(c.cell, c.axes)) << k.name;
        c.nx = k.cells(0);
        c.ny = k.cells(1);
        c.nz = k.cells(2);
        const Eigen::Vector3d n = k.cells.cast<double>();
        std::mt19937 random(17);
        std::uniform_real_distribution<double> inBox(0.0, 1.0), outside(-0.2, 1.2);
        std::normal_distribution<double> g;
        const double faces[] = {0.0, 1.0, 0.5, 1e-13, 1 - 1e-13};
        for (int i = 0; i < k.spins; ++i) {
            Eigen::Vector3d f(inBox(random), inBox(random), inBox(random));
            if (i % 7 == 0) f(i % 3) = faces[(i / 7) % 5];
            if (i % 11 == 0) f = Eigen::Vector3d(faces[i % 5], faces[(i / 5) % 5], faces[(i / 25) % 5]);
            if (i % 13 == 0) f(i % 3) = outside(random);
            Site s;
            s.position = f.cwiseProduct(n);
            s.cartesianSpin = Eigen::Vector3d(g(random), g(random), g(random)).normalized();
            c.spins.push_back(s);
        }
        const double rmax = k.reach * halfWidth(k.cell, k.cells);
        const PairSums sums = pairSums(c, k.rmin, rmax, nullptr, k.threads);
        const std::map<long long, Shell> expected = bruteForceBox(c, k.rmin, rmax);
        ASSERT_FALSE(expected.empty()) << k.name;
        long long pairs = 0, expectedPairs = 0;
        for (const Shell& s : sums.shells) pairs += s.count;
        for (const auto& [key, e] : expected) expectedPairs += e.count;
        EXPECT_EQ(pairs, expectedPairs) << k.name;
        ASSERT_EQ(sums.shells.size(), expected.size()) << k.name;
        auto shell = sums.shells.begin();
        for (const auto& [key, e] : expected) {
            EXPECT_EQ(std::llround(shell->r * 1e5), key) << k.name;
            EXPECT_EQ(shell->count, e.count) << k.name << " R " << shell->r;
            const double tolerance = 1e-9 * double(e.count);
            EXPECT_NEAR(shell->sumSS, e.sumSS, tolerance) << k.name << " R " << shell->r;
            EXPECT_NEAR(shell->sumA, e.sumA, tolerance) << k.name << " R " << shell->r;
            EXPECT_NEAR(shell->sumB, e.sumB, tolerance) << k.name << " R " << shell->r;
            ++shell;
        }
        EXPECT_EQ(sums.spinsSummed, (long long)c.spins.size()) << k.name;
    }
}
