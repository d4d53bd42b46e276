// Reflection lists and structure factors of real phases: a CsCl-type cubic structure against positions from
// Bragg's law and intensities from |F|², multiplicity and the Lorentz factor worked out here by hand.

#include "model/atominfo.h"
#include "model/magmode.h"
#include "powder_test_helpers.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <tuple>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kA = 4.12;                 // cubic cell edge, Å
constexpr double kB1 = 0.542, kB2 = 0.9577; // scattering lengths of the two sites, 1e-12 cm
constexpr double kLambda = 1.5;

std::unique_ptr<MagMode> cubicPhase(const char* group = "Pm-3m")
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(kA, kA, kA, 90.0, 90.0, 90.0);
    SpaceGroupSymbols sg;
    sg.getGenerators(group);
    phase->spaceGroup = group;
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->crystalSystem = "cubic";
    auto addSite = [&](const char* label, const Eigen::Vector3d& pos, double bRe) {
        AtomInfo atom(label, pos, bRe, 0.0, 1.0, 0.0);
        atom.sigmaAbs = 2.0;
        atom.sigmaInc = 0.5;
        phase->sites.push_back(new AtomInfo(atom));
        phase->cellAtoms.push_back(new AtomInfo(atom));
        phase->sites.back()->cellAtomEnd = int(phase->cellAtoms.size());
    };
    addSite("CS", Eigen::Vector3d(0, 0, 0), kB1);
    addSite("CL", Eigen::Vector3d(0.5, 0.5, 0.5), kB2);
    phase->rebuildCell = true;
    return phase;
}

PowderPattern cubicPattern(MagMode* phase, double xmin = 10.0, double xmax = 100.0)
{
    PowderPattern p(xmin, xmax, 0.01);
    p.source = "neutron";
    p.lambda = p.lambda2 = kLambda;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.a[0] = p.b[0] = p.c[0] = kA;
    p.w[0] = 0.01;
    p.phases = {phase};
    return p;
}

int familyMultiplicity(int h, int k, int l)
{
    // Number of distinct signed permutations of (h, k, l) under m-3m.
    std::set<std::tuple<int, int, int>> s;
    int v[3] = {h, k, l};
    std::sort(v, v + 3);
    do {
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                for (int sz : {-1, 1})
                    s.insert({sx * v[0], sy * v[1], sz * v[2]});
    } while (std::next_permutation(v, v + 3));
    return int(s.size());
}
} // namespace

TEST(PowderStructure, CubicReflectionListAgainstBraggsLaw)
{
    auto phase = cubicPhase();
    PowderPattern p = cubicPattern(phase.get());
    phase->overallB = 0.7;
    p.Bov[0] = 0.3;
    p.initReflections();
    EXPECT_DOUBLE_EQ(phase->overallB, 0.7); // the phase is left as it was
    EXPECT_DOUBLE_EQ(phase->a, kA);
    const auto& list = p.nuclearReflections[0];

    // Every (h k l) with h >= k >= l >= 0 whose peak reaches the range, by hand: its 2θ within 15 FWHM
    // (√W = 0.1°) of it.
    std::map<std::tuple<int, int, int>, double> expected;
    for (int h = 0; h <= 6; ++h)
        for (int k = 0; k <= h; ++k)
            for (int l = 0; l <= k; ++l) {
                if (h == 0) continue;
                const double d = kA / std::sqrt(double(h * h + k * k + l * l));
                const double s = kLambda / (2 * d);
                if (s > 1) continue;
                const double tt = 2 * std::asin(s) * 180 / kPi;
                if (tt + 1.5 >= 10.0 && tt - 1.5 <= p.x.last()) expected[{h, k, l}] = tt;
            }
    ASSERT_EQ(list.size(), expected.size());
    for (const auto& r : list) {
        const auto key = std::make_tuple(int(r.h), int(r.k), int(r.l));
        ASSERT_TRUE(expected.count(key))
            << r.label.toStdString(); // representative: largest h, then k, then l
        EXPECT_NEAR(r.position, expected[key], 1e-9) << r.label.toStdString();
        EXPECT_EQ(r.multiplicity, familyMultiplicity(int(r.h), int(r.k), int(r.l))) << r.label.toStdString();
        EXPECT_EQ(r.phase, -1);
        EXPECT_EQ(r.suffix, QString());
        EXPECT_NEAR(r.d, kA / std::sqrt(r.h * r.h + r.k * r.k + r.l * r.l), 1e-12);
    }
    for (const auto& r : list)
        EXPECT_LE(r.h, list.front().h); // generation order: h descending
}

TEST(PowderStructure, CubicIntensitiesAgainstHandCalculation)
{
    auto phase = cubicPhase();
    PowderPattern p = cubicPattern(phase.get());
    p.scale = 2.0;
    p.initReflections();
    p.calcReflections();
    p.calcMu();
    p.calcBackground();
    p.calcPattern();
    const auto& list = p.nuclearReflections[0];
    ASSERT_FALSE(list.empty());
    // |F|² = (b1 + b2·(-1)^(h+k+l))², no displacement; Lorentz factor 1/(sin θ sin 2θ).
    auto handIntensity = [](const PowderPattern::Reflection& r) {
        const double F = kB1 + kB2 * ((int(r.h + r.k + r.l) % 2) ? -1.0 : 1.0);
        const double th = r.position / 2 * kPi / 180;
        return 2.0 * F * F * r.multiplicity / (std::sin(th) * std::sin(2 * th));
    };
    for (const auto& r : list) {
        const double F = kB1 + kB2 * ((int(r.h + r.k + r.l) % 2) ? -1.0 : 1.0);
        EXPECT_NEAR(r.F2, 2.0 * F * F, 1e-9) << r.label.toStdString();
        EXPECT_NEAR(r.lorentz * r.F2 * r.multiplicity, handIntensity(r), 1e-9 * handIntensity(r));
        EXPECT_NEAR(r.lambda, kLambda, 1e-15);
        EXPECT_NEAR(r.volume, kA * kA * kA, 1e-9);
    }
    // The calculated curve holds each peak's intensity around its position (peaks are well apart).
    for (const auto& r : list) {
        if (r.position < 11.0 || r.position > 99.0) continue;
        double sum = 0.0;
        for (int i = 0; i < p.x.size(); ++i)
            if (std::fabs(p.x[i] - r.position) < 0.5) sum += p.yCalc[i];
        double others = 0.0;
        for (const auto& o : list)
            if (&o != &r && std::fabs(o.position - r.position) < 0.6) others += 1.0;
        if (others > 0) continue; // (3 0 0) and (2 2 1) share a position
        EXPECT_NEAR(sum * p.stepSize / handIntensity(r), 1.0, 1e-3) << r.label.toStdString();
    }
    // Absorption coefficient of the cell: 2 atoms of (2 barn · λ/1.798197 + 0.5 barn) per a³, in 1/mm.
    EXPECT_NEAR(p.mu, 2 * (2.0 * kLambda / 1.798197 + 0.5) / (kA * kA * kA) / 10.0, 1e-12);
    EXPECT_DOUBLE_EQ(phase->a, kA);
}

TEST(PowderStructure, CentringAndTwoWavelengths)
{
    auto phase = cubicPhase("Im-3m");
    PowderPattern p = cubicPattern(phase.get());
    p.lambda2 = 1.55;
    p.ratio = 0.5;
    p.initReflections();
    const auto& list = p.nuclearReflections[0];
    int one = 0, two = 0;
    for (const auto& r : list) {
        EXPECT_EQ(int(r.h + r.k + r.l) % 2, 0) << r.label.toStdString();
        if (r.suffix == QString::fromUtf8(" \u03bb1")) ++one;
        if (r.suffix == QString::fromUtf8(" \u03bb2")) ++two;
    }
    EXPECT_GT(one, 0);
    EXPECT_GT(two, 0);
    EXPECT_EQ(one + two, int(list.size()));
    p.calcReflections();
    double f1 = 0, f2 = 0;
    for (const auto& r : p.nuclearReflections[0]) {
        if (r.label == QString::fromUtf8("(1 1 0) \u03bb1")) f1 = r.F2;
        if (r.label == QString::fromUtf8("(1 1 0) \u03bb2")) f2 = r.F2;
    }
    EXPECT_GT(f1, 0.0);
    EXPECT_NEAR(f2 / f1, 0.5, 1e-9); // second wavelength carries scale × ratio

    // X-ray anode 3: Cr wavelengths, no magnetic satellites.
    PowderPattern xr = cubicPattern(phase.get());
    xr.source = "xray";
    xr.xrayLambda = 3;
    xr.ratio = 0.0;
    xr.magneticContribution[0] = true;
    phase->magneticSites.push_back(0);
    xr.initReflections();
    ASSERT_FALSE(xr.nuclearReflections[0].empty());
    const auto& last = xr.nuclearReflections[0].back();
    const double d = kA / std::sqrt(last.h * last.h + last.k * last.k + last.l * last.l);
    EXPECT_NEAR(last.position, 2 * std::asin(2.289760 / (2 * d)) * 180 / kPi, 1e-9); // Cr Kα1
    EXPECT_TRUE(xr.magneticReflections[0].empty());
}

TEST(PowderStructure, TheTwoWavelengthPatternIsTheSumOfItsTwoOneWavelengthPatterns)
{
    // lambda with lambda/2 contamination of ratio r is the pattern at lambda plus r times the pattern at
    // lambda/2, each computed alone; the structure factors of the two lists are shared, the sum must not
    // show it. A primitive and a centred group, the atoms' own B and an overall B.
    for (const char* group : {"Pm-3m", "Im-3m"})
        for (double overallB : {0.0, 0.8}) {
            auto phase = cubicPhase(group);
            for (AtomInfo* site : phase->sites)
                site->B = 0.45;
            auto curve = [&](double lambda1, double lambda2, double ratio) {
                PowderPattern p = cubicPattern(phase.get(), 5.0, 150.0);
                p.lambda = lambda1;
                p.lambda2 = lambda2;
                p.ratio = ratio;
                p.scale = 1.7;
                p.Bov[0] = overallB;
                p.initReflections();
                p.calcReflections();
                p.calcMu();
                p.calcBackground();
                p.calcPattern();
                return p.yCalc;
            };
            const double r = 0.37;
            const QVector<double> both = curve(kLambda, kLambda / 2, r);
            const QVector<double> first = curve(kLambda, kLambda, 0.0);
            const QVector<double> second = curve(kLambda / 2, kLambda / 2, 0.0);
            ASSERT_EQ(both.size(), first.size());
            ASSERT_EQ(both.size(), second.size());
            double largest = 0, worst = 0, secondPart = 0;
            for (int i = 0; i < both.size(); ++i) {
                largest = std::max(largest, std::fabs(both[i]));
                secondPart = std::max(secondPart, r * second[i]);
                worst = std::max(worst, std::fabs(both[i] - (first[i] + r * second[i])));
            }
            ASSERT_GT(secondPart, 1e-3 * largest) << group; // the second wavelength shows
            EXPECT_LE(worst, 1e-10 * largest) << group << " B " << overallB;
        }
}

TEST(PowderStructure, MagneticSatellitesAndJoinedLists)
{
    auto phase = cubicPhase();
    phase->magneticSites.push_back(0);
    PowderPattern p = cubicPattern(phase.get(), 5.0, 60.0);
    p.magneticContribution[0] = true;
    p.qz[0] = 0.3;
    p.initReflections();
    const auto& mag = p.magneticReflections[0];
    ASSERT_FALSE(mag.empty());
    int plus = 0, minus = 0;
    for (const auto& r : mag) {
        const Eigen::Vector3d v =
            Eigen::Vector3d(r.h, r.k, r.l) + (r.type == 2 ? 1.0 : -1.0) * Eigen::Vector3d(0, 0, 0.3);
        const double d = kA / v.norm();
        EXPECT_NEAR(r.d, d, 1e-12);
        EXPECT_NEAR(r.position, 2 * std::asin(kLambda / (2 * d)) * 180 / kPi, 1e-9);
        // Alone only when the satellite is the propagation vector (-k for an H - k satellite) itself.
        const bool isK = (v - (r.type == 2 ? 1.0 : -1.0) * Eigen::Vector3d(0, 0, 0.3)).norm() < 1e-9;
        EXPECT_EQ(r.multiplicity, isK ? 1 : 2) << r.label.toStdString();
        (r.type == 2 ? plus : minus)++;
    }
    EXPECT_GT(plus, 0);
    EXPECT_GT(minus, 0);
    EXPECT_DOUBLE_EQ(phase->propagationVector.z(), 0.0); // restored

    // k = (0 0 1/2): -k is equivalent to k, only H + k satellites.
    p.qz[0] = 0.5;
    p.initReflections();
    for (const auto& r : p.magneticReflections[0])
        EXPECT_EQ(r.type, 2);

    p.joinReflections();
    ASSERT_EQ(p.joinedReflections.size(), 1u);
    const auto& joined = p.joinedReflections[0];
    EXPECT_EQ(joined.size(), p.nuclearReflections[0].size() + p.magneticReflections[0].size());
    for (std::size_t i = 1; i < joined.size(); ++i)
        EXPECT_LE(joined[i - 1].position, joined[i].position + 1e-6);

    // A phase whose every reflection is excluded gets an empty joined list.
    p.excludedRegions = {PowderPattern::Range(0.0, 100.0)};
    p.joinReflections();
    EXPECT_TRUE(p.joinedReflections[0].empty());
}

TEST(PowderStructure, LeBailIntensitiesSurviveRegeneration)
{
    auto phase = cubicPhase();
    PowderPattern p = cubicPattern(phase.get());
    p.nuclearContributionType[0] = "LeBail";
    p.initReflections();
    for (const auto& r : p.nuclearReflections[0])
        EXPECT_EQ(r.F2, 0.0); // first generation
    for (auto& r : p.nuclearReflections[0])
        r.F2 = 3.0 + r.h;
    p.x.removeLast(); // the range shrinks a little: labels stay
    p.initReflections();
    for (const auto& r : p.nuclearReflections[0])
        EXPECT_EQ(r.F2, 3.0 + r.h) << r.label.toStdString();
    p.calcReflections();
    for (const auto& r : p.nuclearReflections[0])
        EXPECT_EQ(r.F2, 3.0 + r.h);
}

TEST(PowderStructure, ExcludedReflectionsAreNotEvaluated)
{
    auto phase = cubicPhase();
    PowderPattern p = cubicPattern(phase.get());
    p.initReflections();
    p.excludedRegions = {PowderPattern::Range(0.0, 200.0)};
    p.calcReflections();
    for (const auto& r : p.nuclearReflections[0])
        EXPECT_EQ(r.F2, 0.0);
    p.calcPatternExcluded = 1;
    p.calcReflections();
    for (const auto& r : p.nuclearReflections[0])
        EXPECT_GT(r.F2, 0.0);
}

#include "model/errorpos.h"

namespace {
ErrorPos zeroRecord(int n)
{
    ErrorPos rec;
    rec.values = Eigen::VectorXd::Zero(n);
    rec.errors = Eigen::VectorXd::Zero(n);
    rec.refined = Eigen::VectorXi::Zero(n);
    return rec;
}

// One phase in crystal system `system` in a one-phase pattern with the lattice ties on; the phase's two
// parameters come first, so its lattice block starts at kLattice of a record of kSize entries.
// Two cubic phases of three parameters each (their fractions at 1 and 4) in one pattern with the lattice
// ties on: record = two phase blocks, two groups of 45, then lambda .. scale.
struct TwoCellPattern
{
    static constexpr int kSize = 6 + 90 + 5, kLattice0 = 6, kLattice1 = 6 + 45, kScale = 6 + 90 + 4;
    std::unique_ptr<MagMode> p0 = cubicPhase(), p1 = cubicPhase();
    PowderPattern pattern{10.0, 20.0, 0.5};

    TwoCellPattern()
    {
        pattern.constrainLattice = true;
        appendPhaseEntry(pattern);
        appendPhaseEntry(pattern);
        pattern.phases = {p0.get(), p1.get()};
        for (MagMode* ph : {p0.get(), p1.get()}) {
            ph->totalParameterCount = 3;
            ph->formFactorParameterCount = 1;
        }
        p0->firstParameterIndex = 0;
        p1->firstParameterIndex = 3;
    }
};

struct OneCellPattern
{
    static constexpr int kLattice = 2, kSize = 2 + 45 + 5;
    std::unique_ptr<MagMode> phase = cubicPhase();
    PowderPattern pattern{10.0, 20.0, 0.5};

    explicit OneCellPattern(const char* system = "cubic")
    {
        phase->crystalSystem = system;
        pattern.constrainLattice = true;
        appendPhaseEntry(pattern);
        pattern.phases = {phase.get()};
        phase->totalParameterCount = 2;
    }
    // A record of nothing refined with the six lattice values in place.
    static ErrorPos record(const std::array<double, 6>& cell)
    {
        ErrorPos rec = zeroRecord(kSize);
        for (int i = 0; i < 6; ++i)
            rec.values[kLattice + i] = cell[std::size_t(i)];
        return rec;
    }
};
} // namespace

TEST(PowderFractions, CellVolumeErrorAndPhaseFractions)
{
    TwoCellPattern two;
    MagMode* p0 = two.p0.get();
    PowderPattern& p = two.pattern;
    ErrorPos rec = zeroRecord(TwoCellPattern::kSize);
    const int B0 = TwoCellPattern::kLattice0, L = TwoCellPattern::kScale;
    rec.values[B0] = rec.values[B0 + 1] = rec.values[B0 + 2] = 5.0;
    rec.values[B0 + 3] = rec.values[B0 + 4] = rec.values[B0 + 5] = 90.0;
    rec.errors[B0] = 0.001;
    rec.refined[B0] = 1;
    QString text;
    const double sV = p.calcVolError(0, rec, text);
    EXPECT_NEAR(sV, 3.0 * 25.0 * 0.001, 1e-12); // cubic: V = a³, b and c move with a
    EXPECT_EQ(text, "125.00(7)");
    rec.refined[B0] = 0;

    p0->crystalSystem = "triclinic";
    rec.errors[B0] = 0.0;
    rec.values[B0 + 3] = 80.0;
    rec.errors[B0 + 3] = 0.1;
    rec.refined[B0 + 3] = 1;
    const double al = 80.0 * kPi / 180, V = calcCellVolume(5, 5, 5, 80, 90, 90);
    EXPECT_NEAR(p.calcVolError(0, rec, text),
                std::fabs(std::pow(125.0, 2) * std::sin(al) * std::cos(al) / V) * 0.1 * kPi / 180, 1e-12);
    rec.errors[B0 + 3] = 0.0;
    rec.refined[B0 + 3] = 0;
    EXPECT_NEAR(p.calcVolError(0, rec, text), 0.0, 1e-15);
    EXPECT_EQ(text, QString::number(V, 'f', 3)); // nothing refined: plain value

    // Two phases of equal cells: f = 100·s0/(s0 + s1), with the pattern's scale.
    rec.values[1] = 0.3;
    rec.values[4] = 0.9;
    rec.values[L] = 2.0;
    const double f0 = p.calcPhaseFraction(0, rec, text);
    EXPECT_NEAR(f0, 25.0, 1e-12);
    EXPECT_NEAR(p.calcPhaseFraction(1, rec, text), 75.0, 1e-12);
    EXPECT_EQ(rec.values[1], 0.3); // the caller's record is not changed

    // One phase: 100 % with no uncertainty.
    PowderPattern one(10.0, 20.0, 0.5);
    appendPhaseEntry(one);
    one.phases = {p0};
    rec.errors[1] = 0.05;
    rec.values[3 + 45 + 4] = 2.0; // the scale in a one-phase parameter list
    EXPECT_NEAR(one.calcPhaseFraction(0, rec, text), 100.0, 1e-12);
}

TEST(PowderFractions, WorksWithTheFitResultRecord)
{
    OneCellPattern one;
    const PowderPattern& p = one.pattern;
    const int n = OneCellPattern::kSize;
    ErrorPos rec = zeroRecord(n);
    for (int i = 0; i < 3; ++i)
        rec.values[2 + i] = 5.0;
    for (int i = 3; i < 6; ++i)
        rec.values[2 + i] = 90.0;
    rec.errors[2] = 0.001;
    rec.refined[2] = 1;
    rec.values[1] = 1.0;
    rec.values[n - 1] = 3.0;
    QString text;
    EXPECT_NEAR(p.calcVolError(0, rec, text), 3.0 * 25.0 * 0.001, 1e-12); // dV/da = 3a²
    EXPECT_TRUE(text.startsWith("125.0")) << text.toStdString();
    EXPECT_NEAR(p.calcPhaseFraction(0, rec, text), 100.0, 1e-12);
    EXPECT_EQ(rec.errors[2], 0.001);
}

namespace {

// V = sqrt(det G) of the metric tensor, angles in degrees: independent of the code's volume formula.
double metricVolume(const double c[6])
{
    const double r = kPi / 180.0;
    const double ca = std::cos(c[3] * r), cb = std::cos(c[4] * r), cg = std::cos(c[5] * r);
    Eigen::Matrix3d G;
    G << c[0] * c[0], c[0] * c[1] * cg, c[0] * c[2] * cb, c[0] * c[1] * cg, c[1] * c[1], c[1] * c[2] * ca,
        c[0] * c[2] * cb, c[1] * c[2] * ca, c[2] * c[2];
    return std::sqrt(G.determinant());
}

} // namespace

// σV against a numeric derivative of V over the parameters the fit refined, the tied ones moving with their
// leader: b = a (and c = a), β = γ = α in the rhombohedral setting.
TEST(PowderFractions, CellVolumeErrorFollowsTheCrystalSystemTies)
{
    struct Case
    {
        const char* system;
        std::array<double, 6> cell;
        std::vector<int> free;             // refined slots
        std::vector<std::vector<int>> tie; // per free slot: the slots it sets
        std::vector<double> sigma;         // per free slot, angles in degrees
    };
    const Case cases[] = {
        {"cubic", {4.1, 4.1, 4.1, 90, 90, 90}, {0}, {{0, 1, 2}}, {0.002}},
        {"tetragonal", {3.9, 3.9, 6.3, 90, 90, 90}, {0, 2}, {{0, 1}, {2}}, {0.001, 0.004}},
        {"hexagonal", {3.2, 3.2, 5.1, 90, 90, 120}, {0, 2}, {{0, 1}, {2}}, {0.003, 0.002}},
        {"trigonal_H", {4.9, 4.9, 13.8, 90, 90, 120}, {0, 2}, {{0, 1}, {2}}, {0.001, 0.01}},
        {"orthorhombic", {5.4, 7.6, 5.5, 90, 90, 90}, {0, 1, 2}, {{0}, {1}, {2}}, {0.002, 0.003, 0.001}},
        {"monoclinic_b", {6.1, 4.4, 7.3, 90, 104.5, 90}, {0, 1, 2, 4}, {{0}, {1}, {2}, {4}},
         {0.002, 0.001, 0.003, 0.05}},
        {"trigonal_R", {5.6, 5.6, 5.6, 55.3, 55.3, 55.3}, {0, 3}, {{0, 1, 2}, {3, 4, 5}}, {0.002, 0.03}},
        // b refined on its own (ties switched off): it is its own parameter.
        {"cubic", {4.1, 4.2, 4.1, 90, 90, 90}, {0, 1}, {{0, 2}, {1}}, {0.002, 0.004}},
    };
    for (const Case& c : cases) {
        OneCellPattern one(c.system);
        const PowderPattern& p = one.pattern;
        const int B = OneCellPattern::kLattice;
        ErrorPos rec = OneCellPattern::record(c.cell);
        double sum = 0;
        for (std::size_t k = 0; k < c.free.size(); ++k) {
            rec.errors[B + c.free[k]] = c.sigma[k];
            rec.refined[B + c.free[k]] = 1;
            const double h = 1e-6;
            double up[6], down[6];
            for (int i = 0; i < 6; ++i)
                up[i] = down[i] = c.cell[std::size_t(i)];
            for (int slot : c.tie[k]) {
                up[slot] += h;
                down[slot] -= h;
            }
            const double dV = (metricVolume(up) - metricVolume(down)) / (2 * h);
            sum += dV * dV * c.sigma[k] * c.sigma[k];
        }
        QString text;
        const double sV = p.calcVolError(0, rec, text);
        EXPECT_NEAR(sV, std::sqrt(sum), 1e-6 * std::sqrt(sum)) << c.system;
        EXPECT_NEAR(calcCellVolume(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]),
                    metricVolume(c.cell.data()), 1e-9)
            << c.system;
        EXPECT_TRUE(text.contains('(')) << c.system << ' ' << text.toStdString();
    }
}

namespace {

Eigen::Matrix3d metricOf(const double c[6])
{
    const double r = kPi / 180.0;
    const double ca = std::cos(c[3] * r), cb = std::cos(c[4] * r), cg = std::cos(c[5] * r);
    Eigen::Matrix3d G;
    G << c[0] * c[0], c[0] * c[1] * cg, c[0] * c[2] * cb, c[0] * c[1] * cg, c[1] * c[1], c[1] * c[2] * ca,
        c[0] * c[2] * cb, c[1] * c[2] * ca, c[2] * c[2];
    return G;
}

// A small cell refinement written here, apart from the program's fitter: 1/d² = h·G⁻¹·h of a few
// reflections, observed with relative noise, refined by Gauss-Newton over the free slots (a tied slot
// moves with its leader).
struct CellRefinement
{
    std::array<double, 6> truth;
    std::vector<int> free;             // the refined slots
    std::vector<std::vector<int>> tie; // per free slot: the slots it sets
    std::vector<Eigen::Vector3d> hkl;
    double noise = 2e-4; // relative σ of each 1/d²

    std::array<double, 6> cellOf(const Eigen::VectorXd& x) const
    {
        std::array<double, 6> c = truth;
        for (std::size_t k = 0; k < free.size(); ++k)
            for (int slot : tie[k])
                c[std::size_t(slot)] = x[Eigen::Index(k)];
        return c;
    }
    Eigen::VectorXd model(const Eigen::VectorXd& x) const
    {
        const std::array<double, 6> c = cellOf(x);
        const Eigen::Matrix3d Gi = metricOf(c.data()).inverse();
        Eigen::VectorXd q(Eigen::Index(hkl.size()));
        for (std::size_t i = 0; i < hkl.size(); ++i)
            q[Eigen::Index(i)] = hkl[i].dot(Gi * hkl[i]);
        return q;
    }
    Eigen::VectorXd start() const
    {
        Eigen::VectorXd x(Eigen::Index(free.size()));
        for (std::size_t k = 0; k < free.size(); ++k)
            x[Eigen::Index(k)] = truth[std::size_t(free[k])];
        return x;
    }
    // Weighted Jacobian at x (rows divided by the observation's σ).
    Eigen::MatrixXd jacobian(const Eigen::VectorXd& x, const Eigen::VectorXd& sigma) const
    {
        Eigen::MatrixXd J(sigma.size(), x.size());
        for (Eigen::Index k = 0; k < x.size(); ++k) {
            Eigen::VectorXd up = x, down = x;
            const double h = 1e-6 * std::max(1.0, std::fabs(x[k]));
            up[k] += h;
            down[k] -= h;
            J.col(k) = ((model(up) - model(down)) / (2 * h)).cwiseQuotient(sigma);
        }
        return J;
    }
    Eigen::VectorXd refine(const Eigen::VectorXd& observed, const Eigen::VectorXd& sigma) const
    {
        Eigen::VectorXd x = start();
        for (int it = 0; it < 8; ++it) {
            const Eigen::MatrixXd J = jacobian(x, sigma);
            const Eigen::VectorXd r = (observed - model(x)).cwiseQuotient(sigma);
            x += (J.transpose() * J).ldlt().solve(J.transpose() * r);
        }
        return x;
    }
};

std::vector<Eigen::Vector3d> smallIndices()
{
    std::vector<Eigen::Vector3d> out;
    for (int h = 0; h <= 2; ++h)
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l)
                if (h > 0 || k > 0 || (k == 0 && l > 0)) out.emplace_back(h, k, l);
    return out;
}

} // namespace

// σ(V) of a refined cell against the scatter of V over repeated refinements of noisy data, and against the
// covariance carried through a numeric derivative of V: correlated lattice values (a and α of a
// rhombohedral cell) count with their correlation. Without the covariance (a record read from a file)
// the diagonal is used, which the rhombohedral case shows to be far off.
TEST(PowderFractions, CellVolumeErrorMatchesTheScatterOfRepeatedRefinements)
{
    struct Case
    {
        const char* system;
        std::array<double, 6> cell;
        std::vector<int> free;
        std::vector<std::vector<int>> tie;
        bool diagonalFarOff; // the correlations matter by more than 30 %
    };
    const Case cases[] = {
        {"trigonal_R", {5.6, 5.6, 5.6, 55.3, 55.3, 55.3}, {0, 3}, {{0, 1, 2}, {3, 4, 5}}, true},
        {"triclinic",
         {5.1, 6.3, 7.2, 82.0, 97.0, 104.0},
         {0, 1, 2, 3, 4, 5},
         {{0}, {1}, {2}, {3}, {4}, {5}},
         false},
    };
    for (const Case& c : cases) {
        CellRefinement fit{c.cell, c.free, c.tie, smallIndices()};
        const Eigen::VectorXd exact = fit.model(fit.start());
        const Eigen::VectorXd sigma = fit.noise * exact;
        const Eigen::MatrixXd J = fit.jacobian(fit.start(), sigma);
        const Eigen::MatrixXd C = (J.transpose() * J).inverse();

        std::mt19937 random(7);
        std::normal_distribution<double> normal(0.0, 1.0);
        const int draws = 3000;
        double sum = 0, sum2 = 0;
        for (int n = 0; n < draws; ++n) {
            Eigen::VectorXd observed = exact;
            for (Eigen::Index i = 0; i < observed.size(); ++i)
                observed[i] += sigma[i] * normal(random);
            const std::array<double, 6> cell = fit.cellOf(fit.refine(observed, sigma));
            const double V = metricVolume(cell.data());
            sum += V;
            sum2 += V * V;
        }
        const double scatter = std::sqrt((sum2 - sum * sum / draws) / (draws - 1));

        // Independent propagation: central differences of V over the free slots, g C gᵀ.
        Eigen::VectorXd g(Eigen::Index(c.free.size()));
        for (Eigen::Index k = 0; k < g.size(); ++k) {
            Eigen::VectorXd up = fit.start(), down = fit.start();
            up[k] += 1e-6;
            down[k] -= 1e-6;
            g[k] = (metricVolume(fit.cellOf(up).data()) - metricVolume(fit.cellOf(down).data())) / 2e-6;
        }
        const double propagated = std::sqrt(g.dot(C * g));

        OneCellPattern one(c.system);
        const PowderPattern& p = one.pattern;
        const int B = OneCellPattern::kLattice;
        ErrorPos rec = OneCellPattern::record(c.cell);
        for (std::size_t k = 0; k < c.free.size(); ++k) {
            rec.refined[B + c.free[k]] = 1;
            rec.errors[B + c.free[k]] = std::sqrt(C(Eigen::Index(k), Eigen::Index(k)));
        }
        rec.covariance = C;
        QString text;
        const double sV = p.calcVolError(0, rec, text);
        EXPECT_NEAR(sV, propagated, 1e-5 * propagated) << c.system;
        EXPECT_NEAR(sV, scatter, 0.06 * scatter) << c.system << " scatter " << scatter;
        EXPECT_TRUE(text.contains('(')) << text.toStdString();

        rec.covariance.resize(0, 0);
        const double diagonal = p.calcVolError(0, rec, text);
        if (c.diagonalFarOff) {
            EXPECT_GT(diagonal, 1.3 * scatter) << c.system;
        }
    }
}

// A refined lattice value without a finite uncertainty makes σ(V) undefined, and the text says so.
TEST(PowderFractions, AnUndefinedUncertaintyIsNamed)
{
    OneCellPattern one;
    const int B = OneCellPattern::kLattice;
    ErrorPos rec = zeroRecord(OneCellPattern::kSize);
    for (int i = 0; i < 3; ++i) {
        rec.values[B + i] = 2.5;
        rec.values[B + 3 + i] = 90.0;
    }
    rec.refined[B] = 1;
    rec.errors[B] = std::numeric_limits<double>::quiet_NaN();
    QString text;
    EXPECT_TRUE(std::isnan(one.pattern.calcVolError(0, rec, text)));
    const double V = calcCellVolume(2.5, 2.5, 2.5, 90, 90, 90);
    EXPECT_EQ(text, QString::number(V, 'g', QLocale::FloatingPointShortest) + "(undefined)");
}

// With the lattice ties off (the preferences) b does not follow a: a tetragonal cell with a refined and b
// fixed has σ(V) = b c σ(a).
TEST(PowderFractions, UntiedLengthsDoNotFollow)
{
    OneCellPattern one("tetragonal");
    one.pattern.constrainLattice = false;
    const int B = OneCellPattern::kLattice;
    ErrorPos rec = zeroRecord(OneCellPattern::kSize);
    const double cell[6] = {4.0, 4.001, 5.0, 90, 90, 90};
    for (int i = 0; i < 6; ++i)
        rec.values[B + i] = cell[i];
    rec.refined[B] = 1;
    rec.errors[B] = 0.002;
    QString text;
    EXPECT_NEAR(one.pattern.calcVolError(0, rec, text), 4.001 * 5.0 * 0.002, 1e-12);
    one.pattern.constrainLattice = true;
    EXPECT_NEAR(one.pattern.calcVolError(0, rec, text), (4.001 + 4.0) * 5.0 * 0.002, 1e-12);
}

// The weight fraction through the covariance: against central differences of f over the record, the
// first phase's fraction being 1 minus the others'. The pattern scale cancels from f, so its
// uncertainty adds nothing.
TEST(PowderFractions, PhaseFractionErrorUsesTheCovariance)
{
    TwoCellPattern two;
    PowderPattern& p = two.pattern;
    p.a[1] = p.b[1] = p.c[1] = 6.0;
    const int n = TwoCellPattern::kSize, B0 = TwoCellPattern::kLattice0, B1 = TwoCellPattern::kLattice1,
              L = TwoCellPattern::kScale;
    ErrorPos rec = zeroRecord(n);
    for (int i = 0; i < 3; ++i) {
        rec.values[B0 + i] = 5.0;
        rec.values[B1 + i] = 6.0;
        rec.values[B0 + 3 + i] = rec.values[B1 + 3 + i] = 90.0;
    }
    rec.values[1] = 0.6;
    rec.values[4] = 0.4;
    rec.values[L] = 2.0;
    // Refined: phase 2's fraction, both a, the scale; correlated.
    const std::vector<int> free = {4, B0, B1, L};
    const std::vector<double> sd = {0.02, 0.001, 0.002, 0.05};
    const double rho[4][4] = {
        {1, 0.5, -0.6, 0.7}, {0.5, 1, 0.2, 0.1}, {-0.6, 0.2, 1, -0.3}, {0.7, 0.1, -0.3, 1}};
    rec.covariance.resize(4, 4);
    for (int i = 0; i < 4; ++i) {
        rec.refined[free[std::size_t(i)]] = 1;
        rec.errors[free[std::size_t(i)]] = sd[std::size_t(i)];
        for (int j = 0; j < 4; ++j)
            rec.covariance(i, j) = rho[i][j] * sd[std::size_t(i)] * sd[std::size_t(j)];
    }
    // f of phase 1 by hand: x0 = 1 - x1, cubic volumes a³.
    auto fraction = [&](const Eigen::Vector4d& x) {
        const double x1 = x[0], a0 = x[1], a1 = x[2], S = x[3], x0 = 1.0 - x1;
        const double w0 = x0 * S * std::pow(a0, 6), w1 = x1 * S * std::pow(a1, 6);
        return 100.0 * w1 / (w0 + w1);
    };
    const Eigen::Vector4d at(0.4, 5.0, 6.0, 2.0);
    Eigen::Vector4d g;
    for (int k = 0; k < 4; ++k) {
        Eigen::Vector4d up = at, down = at;
        up[k] += 1e-7;
        down[k] -= 1e-7;
        g[k] = (fraction(up) - fraction(down)) / 2e-7;
    }
    EXPECT_NEAR(g[3], 0.0, 1e-6); // the scale cancels
    const double expected = std::sqrt(g.dot(rec.covariance * g));
    // The code's volumes come from the pattern's own lattice; they agree with the record here.
    QString text;
    double error = 0.0;
    const double f = p.calcPhaseFraction(1, rec, text, &error);
    EXPECT_NEAR(f, fraction(at), 1e-9);
    EXPECT_NEAR(error, expected, 1e-6 * expected);
    EXPECT_EQ(text, ErrorPos::valueText(f, expected, true)) << text.toStdString();
    // The first phase's fraction has the same uncertainty (the two add up to 100).
    EXPECT_NEAR(p.calcPhaseFraction(0, rec, text, &error), 100.0 - f, 1e-9);
    EXPECT_NEAR(error, expected, 1e-6 * expected);
}

TEST(PowderStructure, MarchDollaseAgainstTheAngleToTheTexture)
{
    auto phase = cubicPhase();
    PowderPattern p = cubicPattern(phase.get());
    p.prefFunction[0] = 1;
    p.P1[0] = 0.8;
    p.P2[0] = 0.3;
    p.initReflections();
    p.calcReflections();
    p.calcPattern();
    // Each listed reflection carries the mean over its family (Dollase 1986): here the 48 signed
    // permutations of (h k l), texture axis (0 0 1) of a cubic cell.
    for (const auto& r : p.nuclearReflections[0]) {
        const double hkl[3] = {r.h, r.k, r.l};
        const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        double sum = 0.0;
        for (const auto& pm : perms)
            for (int signs = 0; signs < 8; ++signs) {
                const Eigen::Vector3d H((signs & 1 ? -1 : 1) * hkl[pm[0]], (signs & 2 ? -1 : 1) * hkl[pm[1]],
                                        (signs & 4 ? -1 : 1) * hkl[pm[2]]);
                const double cosA = H.z() / H.norm();
                sum += std::pow(0.64 * cosA * cosA + (1 - cosA * cosA) / 0.8, -1.5);
            }
        EXPECT_NEAR(r.prefOrientation, 0.3 + 0.7 * sum / 48.0, 1e-9) << r.label.toStdString();
    }
}

TEST(PowderStructure, TwoPhasesAreCountedOneByOne)
{
    auto p0 = cubicPhase();
    auto p1 = cubicPhase();
    PowderPattern p = cubicPattern(p0.get());
    appendPhaseEntry(p);
    p.a[1] = p.b[1] = p.c[1] = kA;
    p.w[1] = p.w[0]; // the same peaks: the same reflections reach the range
    p.phases = {p0.get(), p1.get()};
    p1->volumeFraction = 0.25;
    p.initReflections();
    EXPECT_TRUE(p.nuclearReflections[1][0].label.startsWith("ph2: ("));
    EXPECT_TRUE(p.nuclearReflections[0][0].label.startsWith("ph1: ("));
    p.calcReflections();
    const double second = p.nuclearReflections[1][0].F2, first = p.nuclearReflections[0][0].F2;
    EXPECT_NEAR(second / first, 0.25, 1e-12);
    p0->volumeFraction = 0.5;
    p.calcReflections();
    EXPECT_NEAR(p.nuclearReflections[1][0].F2, second, 1e-12);
    EXPECT_DOUBLE_EQ(p1->volumeFraction, 0.25); // restored
}

TEST(PowderStructure, TimeOfFlightGeneration)
{
    auto phase = cubicPhase();
    PowderPattern p(5000.0, 30000.0, 5.0);
    p.source = "neutron";
    p.deltaX = 10000.0;
    p.twoThetaM = 150.0;
    p.ratio = 0.5;
    p.lambda2 = 2.0;
    appendPhaseEntry(p);
    p.a[0] = p.b[0] = p.c[0] = kA;
    p.phases = {phase.get()};
    ASSERT_FALSE(p.constantWavelength);
    p.initReflections();
    const auto& list = p.nuclearReflections[0];
    ASSERT_FALSE(list.empty());
    for (const auto& r : list) {
        EXPECT_NEAR(r.position, 10000.0 * r.d, 1e-9);
        EXPECT_GE(r.position, 5000.0);
        EXPECT_LE(r.position, 30000.0);
        EXPECT_TRUE(r.suffix.isEmpty()); // one wavelength for time of flight
    }
    p.calcReflections();
    const auto& r = p.nuclearReflections[0][0];
    EXPECT_NEAR(r.lambda, 2.0 * r.d * std::sin(75.0 * kPi / 180), 1e-12);
    const double F = kB1 + kB2 * ((int(r.h + r.k + r.l) % 2) ? -1.0 : 1.0);
    EXPECT_NEAR(r.F2, F * F, 1e-9);
}

#include "hkl_test_helpers.h"

// Satellites of a ferromagnetic-like moment along c with k = (0 0 1/2): no intensity where the scattering
// vector is parallel to the moment, equal intensity for satellites related by the fourfold axis, which
// nevertheless stay separate reflections.
TEST(PowderStructure, MagneticSatelliteIntensities)
{
    auto phase = cubicPhase();
    hkltest::addMagneticAtom(*phase, hkltest::elementAtom("MFE3", Eigen::Vector3d(0, 0, 0), 1.0, 0.0),
                             Eigen::Vector3cd(0, 0, 2.0), false);
    PowderPattern p = cubicPattern(phase.get(), 5.0, 60.0);
    p.magneticContribution[0] = true;
    p.qz[0] = 0.5;
    p.initReflections();
    p.calcReflections();
    double f001 = -1, f100 = -1, f010 = -1;
    for (const auto& r : p.magneticReflections[0]) {
        if (r.label == "(0 0 0)+") f001 = r.F2;
        if (r.label == "(1 0 0)+") f100 = r.F2;
        if (r.label == "(0 1 0)+") f010 = r.F2;
    }
    EXPECT_NEAR(f001, 0.0, 1e-12);
    EXPECT_GT(f100, 0.0);
    EXPECT_NEAR(f010, f100, 1e-9 * f100);
}

TEST(PowderStructure, GenerationEdgeCases)
{
    auto phase = cubicPhase();
    phase->magneticSites.push_back(0);
    PowderPattern p = cubicPattern(phase.get(), 20.0, 62.5); // (2 2 0): 61.9° at λ1, 63.4° at λ2
    p.initReflections();
    QStringList labels;
    for (const auto& r : p.nuclearReflections[0])
        labels << r.label;
    EXPECT_TRUE(labels.contains("(2 0 0)"));
    EXPECT_FALSE(labels.contains("(0 0 2)"));
    EXPECT_FALSE(labels.contains("(0 0 0)"));

    // Zero propagation vector: every magnetic reflection is H with -H, whatever the symmetry.
    p.magneticContribution[0] = true;
    p.initReflections();
    ASSERT_FALSE(p.magneticReflections[0].empty());
    for (const auto& r : p.magneticReflections[0])
        EXPECT_EQ(r.multiplicity, 2) << r.label.toStdString();

    // Second wavelength: a magnetic satellite up to 2° beyond the range is made, a nuclear reflection only
    // where its peak (15 FWHM of √W = 0.1° either side) reaches the range.
    p.lambda2 = 1.5 * 1.02;
    p.ratio = 0.5;
    p.initReflections();
    const QString l2 = QString::fromUtf8("\u03bb2");
    bool magneticBeyond = false;
    for (const auto& r : p.magneticReflections[0])
        if (r.suffix.contains(l2) && (r.position > 62.5 || r.position < 20.0)) magneticBeyond = true;
    for (const auto& r : p.nuclearReflections[0]) {
        EXPECT_GE(r.position + 1.5, 20.0);
        EXPECT_LE(r.position - 1.5, 62.5);
    }
    EXPECT_TRUE(magneticBeyond);
}

// The anode lines against xraylib's transition energies (xray_lines_reference.txt, written by
// make_xray_lines_reference.py): measured peak wavelengths and tabulated transition energies agree to a few
// 1e-5 Å, so a line taken from another anode, a swapped pair or a misprint (Fe Kα1 1.93631 Å, 2.4e-4 off)
// shows; unknown anodes leave the given wavelengths alone.
TEST(PowderStructure, XrayLinesAgreeWithXraylib)
{
    QFile f(QString(QUORVEX_TEST_DATA) + "/xray_lines_reference.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    int seen = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(w.size(), 4) << line.toStdString();
        double l1 = 0.0, l2 = 0.0;
        ASSERT_TRUE(PowderPattern::xrayWavelengths(w[0].toInt(), l1, l2)) << line.toStdString();
        EXPECT_NEAR(l1, w[2].toDouble(), 5e-5) << line.toStdString();
        EXPECT_NEAR(l2, w[3].toDouble(), 5e-5) << line.toStdString();
        EXPECT_NEAR(l2 - l1, w[3].toDouble() - w[2].toDouble(), 3e-5) << line.toStdString(); // the splitting
        ++seen;
    }
    EXPECT_EQ(seen, 5);
    double l1 = 1.1, l2 = 1.2;
    for (int anode : {-1, 5}) {
        EXPECT_FALSE(PowderPattern::xrayWavelengths(anode, l1, l2));
        EXPECT_EQ(l1, 1.1);
        EXPECT_EQ(l2, 1.2);
    }
}
