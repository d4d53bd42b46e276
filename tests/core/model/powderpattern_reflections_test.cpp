// Reflection lists of oblique, hexagonal, orthorhombic, tetragonal and cubic cells against gemmi's reflection
// families (data/make_powder_reflection_sets.py): constant-wavelength neutrons, X-rays and time of flight,
// every family down to the pattern's own smallest d, each once and with its number of indices.

#include "model/magmode.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ReferencePattern
{
    QStringList head;                             // name group a b c alpha beta gamma mode numbers...
    std::vector<std::pair<double, int>> families; // d, multiplicity; d descending
};

std::vector<ReferencePattern> readSets()
{
    std::vector<ReferencePattern> sets;
    QFile file(QStringLiteral(QUORVEX_TEST_DATA "/powder_reflection_sets.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return sets;
    QTextStream in(&file);
    int left = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.isEmpty()) continue;
        const QStringList f = line.split(' ');
        if (f[0] == QLatin1String("pattern")) {
            if (left != 0) return {};
            sets.push_back({f.mid(1, f.size() - 2), {}});
            left = f.last().toInt();
        } else {
            if (f.size() != 2 || left <= 0) return {};
            sets.back().families.emplace_back(f[0].toDouble(), f[1].toInt());
            --left;
        }
    }
    return left == 0 ? sets : std::vector<ReferencePattern>{};
}

} // namespace

TEST(PowderReflections, FamiliesOfObliqueHexagonalTetragonalAndCubicCellsAgainstGemmi)
{
    const std::vector<ReferencePattern> sets = readSets();
    ASSERT_EQ(sets.size(), 10u) << "reference file missing or damaged";
    for (const ReferencePattern& ref : sets) {
        const QStringList& h = ref.head;
        SCOPED_TRACE(h[0].toStdString());
        const bool tof = h[8] == QLatin1String("tof");
        auto num = [&h](int i) { return h[i].toDouble(); };

        auto phase = std::make_unique<MagMode>();
        SpaceGroupSymbols sg;
        ASSERT_FALSE(sg.getGenerators(h[1]).isEmpty());
        phase->spaceGroup = h[1];
        phase->operators = sg.operators;
        phase->setCenteringLabel();
        phase->setCell(num(2), num(3), num(4), num(5), num(6), num(7));

        PowderPattern p(num(11), num(12), num(13));
        ASSERT_FALSE(p.fileError);
        if (tof) {
            p.source = "neutron";
            p.constantWavelength = false;
            p.twoThetaM = num(9);
            p.deltaX = num(10);
        } else {
            p.source = h[9];
            p.constantWavelength = true;
            p.lambda = p.lambda2 = num(10);
            p.xrayLambda = 0; // Cu: its K-alpha1 is the reference wavelength
        }
        p.ratio = 0.0;
        appendPhaseEntry(p, 0);
        p.a[0] = num(2);
        p.b[0] = num(3);
        p.c[0] = num(4);
        p.alpha[0] = num(5);
        p.beta[0] = num(6);
        p.gamma[0] = num(7);
        p.phases = {phase.get()};
        p.initReflections();
        ASSERT_EQ(p.nuclearReflections.size(), 1u);

        std::vector<std::pair<double, int>> ours;
        for (const PowderPattern::Reflection& r : p.nuclearReflections[0])
            ours.emplace_back(r.d, r.multiplicity);
        std::sort(ours.begin(), ours.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        EXPECT_EQ(ours.size(), ref.families.size());
        // Families of equal d (hexagonal (h k l) and (k h l)) may come in either order: compare in runs.
        std::size_t mismatches = 0;
        const std::size_t n = std::min(ours.size(), ref.families.size());
        for (std::size_t i = 0; i < n; ++i) {
            const double d = ref.families[i].first;
            if (std::abs(ours[i].first - d) > 1e-7 * d) {
                if (++mismatches <= 3)
                    ADD_FAILURE() << "family " << i << ": d " << ours[i].first << " against " << d;
                continue;
            }
            int refCount = 0, ourCount = 0, refSum = 0, ourSum = 0;
            for (std::size_t j = i; j < n && std::abs(ref.families[j].first - d) < 1e-7 * d; ++j) {
                ++refCount;
                refSum += ref.families[j].second;
            }
            for (std::size_t j = i; j < n && std::abs(ours[j].first - d) < 1e-7 * d; ++j) {
                ++ourCount;
                ourSum += ours[j].second;
            }
            if ((refCount != ourCount || refSum != ourSum) && ++mismatches <= 3)
                ADD_FAILURE() << "families at d " << d << ": " << ourCount << " of " << ourSum
                              << " indices against " << refCount << " of " << refSum;
            i += std::size_t(std::max(refCount, 1) - 1);
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

namespace {

struct MetricCase
{
    const char* group;
    std::array<double, 6> cell;
    bool keepsMetric;
};

// A constant-wavelength neutron pattern of one phase in `group` with the pattern's cell `cell` (which the
// phase's own cell need not share: the fit window's boxes set the pattern's).
struct OnePhase
{
    std::unique_ptr<MagMode> phase = std::make_unique<MagMode>();
    PowderPattern pattern{5.0, 150.0, 0.05};

    explicit OnePhase(const MetricCase& c, double lambda = 1.5)
    {
        SpaceGroupSymbols sg;
        sg.getGenerators(QString::fromLatin1(c.group));
        phase->spaceGroup = QString::fromLatin1(c.group);
        phase->operators = sg.operators;
        phase->setCenteringLabel();
        phase->setCell(c.cell[0], c.cell[0], c.cell[2], c.cell[3], c.cell[3], c.cell[5]);
        pattern.source = "neutron";
        pattern.constantWavelength = true;
        pattern.lambda = pattern.lambda2 = lambda;
        pattern.ratio = 0.0;
        appendPhaseEntry(pattern, 0);
        pattern.a[0] = c.cell[0];
        pattern.b[0] = c.cell[1];
        pattern.c[0] = c.cell[2];
        pattern.alpha[0] = c.cell[3];
        pattern.beta[0] = c.cell[4];
        pattern.gamma[0] = c.cell[5];
        pattern.phases = {phase.get()};
    }
};

// Every allowed index triple whose 2θ lies in the pattern, by brute force over a box larger than any
// reflection in range reaches: 1/d² = h·G⁻¹·h from the metric written out here.
int distinctTriplesInRange(const OnePhase& one, const std::array<double, 6>& c)
{
    const double r = 3.141592653589793 / 180.0;
    Eigen::Matrix3d G;
    G << c[0] * c[0], c[0] * c[1] * std::cos(c[5] * r), c[0] * c[2] * std::cos(c[4] * r), 0, c[1] * c[1],
        c[1] * c[2] * std::cos(c[3] * r), 0, 0, c[2] * c[2];
    G(1, 0) = G(0, 1);
    G(2, 0) = G(0, 2);
    G(2, 1) = G(1, 2);
    const Eigen::Matrix3d Gi = G.inverse();
    const PowderPattern& p = one.pattern;
    const double lambda = p.lambda, first = p.x.first(), last = p.x.last();
    const int n = int(std::ceil(2.0 * std::max({c[0], c[1], c[2]}) / lambda)) + 3;
    int count = 0;
    for (int h = -n; h <= n; ++h)
        for (int k = -n; k <= n; ++k)
            for (int l = -n; l <= n; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const Eigen::Vector3d v(h, k, l);
                const double s = lambda * std::sqrt(v.dot(Gi * v)) / 2.0;
                if (s >= 1.0) continue;
                const double twoTheta = 2.0 * std::asin(s) / r;
                if (twoTheta < first || twoTheta > last || one.phase->isForbidden(h, k, l)) continue;
                ++count;
            }
    return count;
}

int multiplicityOf(const PowderPattern& p, int h, int k, int l)
{
    for (const PowderPattern::Reflection& r : p.nuclearReflections[0])
        if (int(r.h) == h && int(r.k) == k && int(r.l) == l) return r.multiplicity;
    return 0;
}

} // namespace

// Where the pattern's cell breaks the group's metric (b typed apart from a with the lattice ties off) an
// orbit of equivalent indices lies at several positions: each part is one reflection with its own count,
// so the multiplicities add up to the distinct triples in range, as where the metric is kept.
TEST(PowderReflections, MultiplicitiesAddUpToTheDistinctTriplesInRange)
{
    const MetricCase cases[] = {
        {"P4/mmm", {4.0, 4.0, 5.0, 90, 90, 90}, true},
        {"P4/mmm", {4.0, 4.001, 5.0, 90, 90, 90}, false},
        {"I4/mmm", {3.9, 3.95, 9.1, 90, 90, 90}, false},
        {"P63/mmc", {3.209, 3.209, 5.211, 90, 90, 120}, true},
        {"P63/mmc", {3.209, 3.219, 5.211, 90, 90, 120}, false},
        {"P63/mmc", {3.209, 3.209, 5.211, 90, 90, 119.9}, false},
        {"Fm-3m", {5.43, 5.43, 5.43, 90, 90, 90}, true},
        {"Fm-3m", {5.43, 5.44, 5.45, 90, 90, 90}, false},
        {"Pm-3m", {4.12, 4.12, 4.13, 90, 90, 90}, false},
        {"Pm-3m", {4.12, 4.12, 4.12, 90, 90, 90.2}, false},
    };
    for (const MetricCase& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " b " + std::to_string(c.cell[1]) + " gamma " +
                     std::to_string(c.cell[5]));
        OnePhase one(c);
        one.pattern.initReflections();
        ASSERT_EQ(one.pattern.nuclearReflections.size(), 1u);
        int sum = 0;
        for (const PowderPattern::Reflection& r : one.pattern.nuclearReflections[0])
            sum += r.multiplicity;
        EXPECT_EQ(sum, distinctTriplesInRange(one, c.cell));
        EXPECT_EQ(one.pattern.keepsGroupMetric(0), c.keepsMetric);
        EXPECT_EQ(one.pattern.metricNotice().isEmpty(), c.keepsMetric);
        if (!c.keepsMetric) {
            EXPECT_TRUE(one.pattern.metricNotice().contains(QString::fromLatin1(c.group)));
        }
    }
}

// By hand: in 4/mmm the sixteen indices (±2 ±1 ±1), (±1 ±2 ±1) are one reflection of a square cell; with
// b = 4.001 they lie at two positions, eight each. (1 1 0) keeps its four, (1 0 0) splits into two and two.
TEST(PowderReflections, ABrokenTetragonalMetricSplitsTheOrbit)
{
    OnePhase kept({"P4/mmm", {4.0, 4.0, 5.0, 90, 90, 90}, true});
    kept.pattern.initReflections();
    const int k211 = multiplicityOf(kept.pattern, 2, 1, 1) + multiplicityOf(kept.pattern, 1, 2, 1);
    EXPECT_EQ(k211, 16);
    EXPECT_EQ(multiplicityOf(kept.pattern, 1, 0, 0) + multiplicityOf(kept.pattern, 0, 1, 0), 4);

    OnePhase broken({"P4/mmm", {4.0, 4.001, 5.0, 90, 90, 90}, false});
    broken.pattern.initReflections();
    const PowderPattern& p = broken.pattern;
    auto either = [&](int h, int k, int l) {
        const int m = multiplicityOf(p, h, k, l);
        return m ? m : multiplicityOf(p, -h, -k, -l);
    };
    EXPECT_EQ(either(2, 1, 1), 8);
    EXPECT_EQ(either(1, 2, 1), 8);
    EXPECT_EQ(either(1, 0, 0), 2);
    EXPECT_EQ(either(0, 1, 0), 2);
    EXPECT_EQ(either(1, 1, 0), 4);
    EXPECT_EQ(either(0, 0, 1), 2);
    EXPECT_EQ(
        p.metricNotice().toStdString(),
        "The cell does not keep the metric of P4/mmm; reflections equivalent in the group that lie apart "
        "are listed apart.");
}

// Every listed reflection lies at the 2θ of its indices in the pattern's cell, by the metric written out
// in the test, and the lists count every allowed triple in range once: small and medium cells, oblique
// and of high symmetry (the generation works d out without a reflection object per triple).
TEST(PowderReflections, EveryReflectionSitsAtTheAngleOfItsIndicesAndTheTriplesAreCountedOnce)
{
    const MetricCase cases[] = {
        {"P-1", {5.1, 6.3, 7.2, 81, 95, 102}, true},
        {"P-1", {12.1, 13.3, 14.2, 85, 97, 104}, true},
        {"P21/c", {9.3, 11.2, 8.1, 90, 103, 90}, true},
        {"Fm-3m", {16.0, 16.0, 16.0, 90, 90, 90}, true},
    };
    const double r = 3.141592653589793 / 180.0;
    for (const MetricCase& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " a " + std::to_string(c.cell[0]));
        OnePhase one(c);
        one.pattern.initReflections();
        ASSERT_EQ(one.pattern.nuclearReflections.size(), 1u);
        const double ca = std::cos(c.cell[3] * r), cb = std::cos(c.cell[4] * r), cg = std::cos(c.cell[5] * r);
        Eigen::Matrix3d G;
        G << c.cell[0] * c.cell[0], c.cell[0] * c.cell[1] * cg, c.cell[0] * c.cell[2] * cb, //
            c.cell[0] * c.cell[1] * cg, c.cell[1] * c.cell[1], c.cell[1] * c.cell[2] * ca, //
            c.cell[0] * c.cell[2] * cb, c.cell[1] * c.cell[2] * ca, c.cell[2] * c.cell[2];
        const Eigen::Matrix3d Gi = G.inverse();
        int sum = 0, misplaced = 0;
        for (const PowderPattern::Reflection& f : one.pattern.nuclearReflections[0]) {
            sum += f.multiplicity;
            const Eigen::Vector3d v(f.h, f.k, f.l);
            const double d = 1.0 / std::sqrt(v.dot(Gi * v));
            const double twoTheta = 2.0 * std::asin(one.pattern.lambda / (2.0 * d)) / r;
            if ((std::abs(f.d - d) > 1e-10 * d || std::abs(f.position - twoTheta) > 1e-8) && ++misplaced <= 3)
                ADD_FAILURE() << f.h << " " << f.k << " " << f.l << ": d " << f.d << " 2theta " << f.position
                              << " against " << d << " " << twoTheta;
        }
        EXPECT_EQ(misplaced, 0);
        EXPECT_GT(one.pattern.nuclearReflections[0].size(), 10u);
        EXPECT_EQ(sum, distinctTriplesInRange(one, c.cell));
    }
}

// The list holds every reflection whose peak, drawn over its window (15 FWHM either side, FWHM √W = 0.1°
// here), reaches the data, also past the last point; it follows the cell and the zero, and a change that
// leaves the reflections in reach as they were keeps the list and what was calculated for it. By hand for
// a primitive cubic cell: the distinct Bragg angles of all index triples, and the counts at the last point
// as the sum of the listed peaks' Gaussians with the neutron Lorentz factor, the tail of (2 2 0) from just
// past the end among them.
TEST(PowderReflections, TheListTakesInEveryPeakThatReachesTheDataAndFollowsTheCellAndZero)
{
    constexpr double kRad = 3.141592653589793 / 180.0, kLambda = 1.5, kFirst = 20.0, kLast = 61.9, kReach = 1.5;
    auto phase = csclPhase(4.12);
    PowderPattern p(kFirst, kLast, 0.02);
    p.source = "neutron";
    p.lambda = p.lambda2 = kLambda;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.w[0] = 0.01;
    p.a[0] = p.b[0] = p.c[0] = 4.12;
    p.phases = {phase.get()};
    p.backgroundType = 0;
    p.backgroundCounts.clear();
    p.backgroundX.clear();

    // Distinct 2θ (rounded to 1e-6) of every triple whose peak at 2θ + zero reaches the data.
    auto expected = [&](double a, double zero) {
        std::vector<double> out;
        for (int h = -8; h <= 8; ++h)
            for (int k = -8; k <= 8; ++k)
                for (int l = -8; l <= 8; ++l) {
                    const int n = h * h + k * k + l * l;
                    const double s = kLambda * std::sqrt(double(n)) / (2.0 * a);
                    if (n == 0 || s >= 1.0) continue;
                    const double P = 2.0 * std::asin(s) / kRad + zero;
                    if (P - kReach <= kLast && kFirst <= P + kReach) out.push_back(std::round((P - zero) * 1e6) / 1e6);
                }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    auto listed = [&]() {
        std::vector<double> out;
        for (const PowderPattern::Reflection& r : p.nuclearReflections[0])
            out.push_back(std::round(r.position * 1e6) / 1e6);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };

    p.initReflections();
    p.calcReflections();
    EXPECT_EQ(listed(), expected(4.12, 0.0));
    EXPECT_GT(listed().back(), kLast); // (2 2 0) at 61.98°

    struct Step
    {
        double a, zero;
        bool newList;
    };
    const Step steps[] = {
        {4.12, 0.0, false},   // nothing changed
        {4.1201, 0.0, false}, // the same reflections in reach
        {4.30, 0.0, true},    // (2 2 1), (3 0 0) at 66.2° come within reach
        {4.30, 1.0, true},    // a zero moves them back out of reach
        {4.30, 0.0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("a " + std::to_string(s.a) + " zero " + std::to_string(s.zero));
        p.a[0] = p.b[0] = p.c[0] = s.a;
        p.delta0 = s.zero;
        const std::vector<double> F2before = [&] {
            std::vector<double> v;
            for (const PowderPattern::Reflection& r : p.nuclearReflections[0])
                v.push_back(r.F2);
            return v;
        }();
        EXPECT_EQ(p.updateReflections(), s.newList);
        if (!s.newList) {
            // Kept as it was: the structure factors already summed stay.
            ASSERT_EQ(p.nuclearReflections[0].size(), F2before.size());
            for (std::size_t i = 0; i < F2before.size(); ++i)
                EXPECT_EQ(p.nuclearReflections[0][i].F2, F2before[i]);
        }
        p.calcReflections();
        EXPECT_EQ(listed(), expected(s.a, s.zero));
    }
    p.scale = 3.0;
    EXPECT_FALSE(p.updateReflections());

    // At the last point: every listed peak's Gaussian, the one centred past the end included.
    p.a[0] = p.b[0] = p.c[0] = 4.12;
    p.delta0 = 0.0;
    p.scale = 1.0;
    EXPECT_TRUE(p.updateReflections());
    p.calcReflections();
    p.calcMu();
    p.calcBackground();
    p.calcPattern();
    const double xl = p.x.last(), H = 0.1;
    double sum = 0.0;
    for (const PowderPattern::Reflection& r : p.nuclearReflections[0]) {
        const double th = r.position / 2.0 * kRad;
        const double L = 1.0 / (std::sin(th) * std::sin(2.0 * th));
        const double g = 2.0 / H * std::sqrt(std::log(2.0) / 3.141592653589793) *
                         std::exp(-4.0 * std::log(2.0) * std::pow((xl - r.position) / H, 2));
        sum += r.F2 * r.multiplicity * L * g;
    }
    ASSERT_GT(sum, 0.0);
    EXPECT_NEAR(p.yCalc.last(), sum, 1e-9 * sum);
}

// The same on a time-of-flight bank (t = zero + difc·d): the reflections just below the first point whose
// peaks (Gaussian FWHM √(8 ln2 W), 15 of them either side) reach it are listed, and the zero moves them.
TEST(PowderReflections, ATimeOfFlightListTakesInThePeaksBelowItsFirstPoint)
{
    constexpr double kFirst = 5000.0, kLast = 9000.0, kDifc = 5000.0, kW = 16.0;
    const double reach = 15.0 * std::sqrt(8.0 * std::log(2.0) * kW);
    auto phase = csclPhase(4.12);
    PowderPattern p(kFirst, kLast, 5.0);
    ASSERT_FALSE(p.constantWavelength);
    p.source = "neutron";
    p.deltaX = kDifc;
    p.twoThetaM = 150.0;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.w[0] = kW;
    p.a[0] = p.b[0] = p.c[0] = 4.12;
    p.phases = {phase.get()};
    auto expected = [&](double zero) {
        std::vector<double> out;
        for (int h = -8; h <= 8; ++h)
            for (int k = -8; k <= 8; ++k)
                for (int l = -8; l <= 8; ++l) {
                    const int n = h * h + k * k + l * l;
                    if (n == 0) continue;
                    const double d = 4.12 / std::sqrt(double(n)), P = zero + kDifc * d;
                    if (P - reach <= kLast && kFirst <= P + reach) out.push_back(std::round(kDifc * d * 1e3) / 1e3);
                }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    auto listed = [&]() {
        std::vector<double> out;
        for (const PowderPattern::Reflection& r : p.nuclearReflections[0])
            out.push_back(std::round(r.position * 1e3) / 1e3);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    p.initReflections();
    const std::vector<double> atZero = expected(0.0);
    EXPECT_EQ(listed(), atZero);
    ASSERT_FALSE(atZero.empty());
    EXPECT_LT(atZero.front(), kFirst); // (4 1 0), (3 2 2) at 4996 µs; with the zero (4 1 1), (3 3 0) at 4855
    p.delta0 = 60.0;
    p.updateReflections();
    EXPECT_EQ(listed(), expected(60.0));
    EXPECT_NE(expected(60.0), atZero);
}

namespace {

// A Pnma cell with one moment-bearing site: orbits of up to eight triples and satellites of q either side.
std::unique_ptr<MagMode> pnmaMagnet()
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(5.74, 7.69, 5.53, 90, 90, 90);
    SpaceGroupSymbols sg;
    sg.getGenerators("Pnma");
    phase->spaceGroup = "Pnma";
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->crystalSystem = "orthorhombic";
    AtomInfo atom("MN", Eigen::Vector3d(0.1, 0.25, 0.3), 0.5, 0.0, 1.0, 0.0);
    atom.momentReal = Eigen::Vector3d(1, 0, 0);
    phase->sites.push_back(new AtomInfo(atom));
    phase->cellAtoms.push_back(new AtomInfo(atom));
    phase->sites.back()->cellAtomEnd = 1;
    phase->magneticSites.push_back(0);
    phase->rebuildCell = true;
    return phase;
}

void expectSameLists(const std::vector<std::vector<PowderPattern::Reflection>>& got,
                     const std::vector<std::vector<PowderPattern::Reflection>>& full)
{
    ASSERT_EQ(got.size(), full.size());
    for (std::size_t p = 0; p < got.size(); ++p) {
        ASSERT_EQ(got[p].size(), full[p].size()) << "phase " << p;
        for (std::size_t i = 0; i < got[p].size(); ++i) {
            const PowderPattern::Reflection &r = got[p][i], &s = full[p][i];
            SCOPED_TRACE("entry " + std::to_string(i) + ": " + std::to_string(s.h) + " " + std::to_string(s.k) +
                         " " + std::to_string(s.l));
            EXPECT_EQ(r.h, s.h);
            EXPECT_EQ(r.k, s.k);
            EXPECT_EQ(r.l, s.l);
            EXPECT_EQ(r.type, s.type);
            EXPECT_EQ(r.suffix, s.suffix);
            EXPECT_EQ(r.multiplicity, s.multiplicity);
            EXPECT_EQ(r.position, s.position);
            EXPECT_EQ(r.d, s.d);
            EXPECT_EQ(r.F2, s.F2);
        }
    }
}

} // namespace

// The lists updateReflections takes from the candidates it made with a margin equal, entry for entry, the
// lists walked in full at every set of values a refinement steps through: steps within the margin (the
// candidates are kept) and steps of the cell, wavelength, zero, widths and range that carry reflections in
// past it (they are made again). On constant-wavelength neutrons with satellites, two wavelengths with
// satellites and a time-of-flight bank.
TEST(PowderReflections, ListsFromTheMarginEqualTheListsWalkedInFull)
{
    using Change = std::function<void(PowderPattern&)>;
    struct Step
    {
        const char* what;
        Change change;
        bool remade[3]; // the candidates made again, per kind of data below
    };
    auto cell = [](double fa, double fb, double fc) {
        return [=](PowderPattern& p) {
            p.a[0] *= fa;
            p.b[0] *= fb;
            p.c[0] *= fc;
        };
    };
    const std::vector<Step> steps = {
        {"first step", cell(1.001, 1.0, 1.0), {true, true, true}},
        {"a, b, c 0.4 % up", cell(1.004, 1.004, 1.004), {false, false, false}},
        {"0.8 % down", cell(0.992, 0.992, 0.992), {false, false, false}},
        {"b alone 0.5 % up", cell(1.0, 1.005, 1.0), {false, false, false}},
        {"widths x 1.5", [](PowderPattern& p) { p.w[0] *= 1.5; }, {false, false, false}},
        {"zero", [](PowderPattern& p) { p.delta0 += p.constantWavelength ? 0.05 : 3.0; }, {false, false, false}},
        {"a, b, c 3 % up", cell(1.03, 1.03, 1.03), {true, true, true}},
        {"c 3 % down", cell(1.0, 1.0, 0.97), {false, false, false}},
        // At constant wavelength the reach of the first lies beyond 180° already, that of the second moves
        // less than the margin; on the time-of-flight bank the exponential decay reaches further still.
        {"widths x 5", [](PowderPattern& p) { p.w[0] *= 5.0; }, {false, false, false}},
        {"the time-of-flight decay 3 times slower", [](PowderPattern& p) { p.A3[0] /= 3.0; }, {false, false, true}},
        {"wavelength 3 % down, difc 3 % up",
         [](PowderPattern& p) {
             if (p.constantWavelength) {
                 p.lambda *= 0.97;
                 p.lambda2 *= 0.97;
             } else {
                 p.deltaX *= 1.03;
             }
         },
         {true, true, true}},
        {"range cut at both ends",
         [](PowderPattern& p) {
             const int n = p.x.size();
             p.x = p.x.mid(n / 10, n - n / 5);
         },
         {false, false, false}},
    };
    struct Kind
    {
        const char* name;
        std::function<std::unique_ptr<PowderPattern>()> make;
    };
    const Kind kinds[] = {
        {"neutrons with satellites",
         [] {
             auto p = std::make_unique<PowderPattern>(10.0, 150.0, 0.05);
             p->source = "neutron";
             p->lambda = p->lambda2 = 1.8;
             p->ratio = 0.0;
             appendPhaseEntry(*p, 0);
             p->u[0] = 0.1, p->v[0] = -0.2, p->w[0] = 0.15;
             p->qx[0] = 0.0, p->qy[0] = 0.31, p->qz[0] = 0.0;
             p->magneticContribution[0] = true;
             return p;
         }},
        {"two wavelengths, satellites of q = (1/2 0 0)",
         [] {
             auto p = std::make_unique<PowderPattern>(15.0, 140.0, 0.02);
             p->source = "neutron";
             p->lambda = 1.54, p->lambda2 = 1.544;
             p->ratio = 0.5;
             appendPhaseEntry(*p, 0);
             p->w[0] = 0.01;
             p->qx[0] = 0.5, p->qy[0] = 0.0, p->qz[0] = 0.0;
             p->magneticContribution[0] = true;
             return p;
         }},
        {"time of flight",
         [] {
             auto p = std::make_unique<PowderPattern>(5000.0, 20000.0, 4.0);
             p->source = "neutron";
             p->deltaX = 6000.0;
             p->twoThetaM = 145.0;
             p->ratio = 0.0;
             appendPhaseEntry(*p, 9);
             p->w[0] = 30.0;
             p->A1[0] = 0.1, p->A3[0] = 0.03;
             return p;
         }},
    };
    auto phase = pnmaMagnet();
    for (int k = 0; k < 3; ++k) {
        const Kind& kind = kinds[k];
        SCOPED_TRACE(kind.name);
        auto p = kind.make();
        p->a[0] = 5.74, p->b[0] = 7.69, p->c[0] = 5.53;
        p->phases = {phase.get()};
        p->initReflections();
        ASSERT_FALSE(p->nuclearReflections[0].empty());
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.change(*p);
            // A mark past the phase's entry, which the candidates never read, stays unless they are made again.
            p->candidates.reach.push_back(-1.0);
            p->updateReflections();
            EXPECT_EQ(p->candidates.reach.back() != -1.0, s.remade[k]);
            p->calcReflections();
            PowderPattern full = *p;
            full.initReflections();
            full.calcReflections();
            expectSameLists(p->nuclearReflections, full.nuclearReflections);
            expectSameLists(p->magneticReflections, full.magneticReflections);
        }
    }
}
