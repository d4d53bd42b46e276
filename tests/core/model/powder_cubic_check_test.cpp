// Neutron powder patterns of NaCl and Si, built from their asymmetric units through the phase's own cell
// generation and reflection generation, against |F|², multiplicities and Lorentz factors from cctbx
// (data/make_powder_cubic_reference.py).

#include "hkl_test_helpers.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kLambda = 1.5;

using Family = std::array<int, 3>;

// Cubic families are the sorted moduli of the indices (every signed permutation is equivalent).
Family familyOf(double h, double k, double l)
{
    Family f = {int(std::lround(std::fabs(h))), int(std::lround(std::fabs(k))),
                int(std::lround(std::fabs(l)))};
    std::sort(f.begin(), f.end());
    return f;
}

struct RefLine
{
    double twoTheta, d, F2, lorentz;
    int multiplicity;
};

struct RefStructure
{
    std::string name;
    double a = 0;
    QString group;
    std::vector<AtomInfo> sites;
    std::map<Family, RefLine> lines;
};

std::vector<RefStructure> readReference()
{
    std::vector<RefStructure> out;
    QFile file(QStringLiteral(QUORVEX_TEST_DATA "/powder_cubic_reference.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty() || f[0].startsWith(QLatin1Char('#'))) continue;
        if (f[0] == QLatin1String("structure") && f.size() == 4) {
            RefStructure s;
            s.name = f[1].toStdString();
            s.a = f[2].toDouble();
            s.group = f[3];
            out.push_back(s);
        } else if (f[0] == QLatin1String("site") && f.size() == 6 && !out.empty()) {
            const Eigen::Vector3d x(f[2].toDouble(), f[3].toDouble(), f[4].toDouble());
            out.back().sites.push_back(
                hkltest::elementAtom(f[1].toUpper().toStdString(), x, 1.0, f[5].toDouble()));
        } else if (f[0] == QLatin1String("refl") && f.size() == 9 && !out.empty()) {
            const Family key = familyOf(f[1].toDouble(), f[2].toDouble(), f[3].toDouble());
            out.back().lines[key] = {f[4].toDouble(), f[5].toDouble(), f[7].toDouble(), f[8].toDouble(),
                                     f[6].toInt()};
        }
    }
    return out;
}

std::unique_ptr<MagMode> phaseOf(const RefStructure& s)
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(s.a, s.a, s.a, 90.0, 90.0, 90.0);
    SpaceGroupSymbols sg;
    sg.getGenerators(s.group);
    phase->spaceGroup = s.group;
    phase->operators.assign(sg.operators.begin(), sg.operators.end());
    phase->setCenteringLabel();
    phase->crystalSystem = "cubic";
    for (const AtomInfo& site : s.sites)
        phase->sites.push_back(new AtomInfo(site));
    phase->rebuildCell = true;
    return phase;
}

PowderPattern patternOf(MagMode* phase, double a, double Bov)
{
    PowderPattern p(10.0, 140.0, 0.01);
    p.source = "neutron";
    p.lambda = p.lambda2 = kLambda;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.a[0] = p.b[0] = p.c[0] = a;
    p.w[0] = 0.01;
    p.Bov[0] = Bov;
    p.phases = {phase};
    p.initReflections();
    p.calcReflections();
    p.calcMu();
    p.calcBackground();
    p.calcPattern();
    return p;
}

double intensity(const PowderPattern::Reflection& r)
{
    return r.F2 * r.multiplicity * r.lorentz;
}
} // namespace

TEST(PowderCubicCheck, NeutronIntensitiesOfRealStructuresMatchCctbx)
{
    const std::vector<RefStructure> ref = readReference();
    ASSERT_EQ(ref.size(), 2u);
    for (const RefStructure& s : ref) {
        SCOPED_TRACE(s.name);
        ASSERT_GT(s.lines.size(), 10u);
        auto phase = phaseOf(s);
        const PowderPattern p = patternOf(phase.get(), s.a, 0.0); // overall B 0: the atoms' own B
        const auto& list = p.nuclearReflections[0];
        ASSERT_FALSE(list.empty());

        double refMax = 0, ourMax = 0;
        for (const auto& [key, line] : s.lines)
            refMax = std::max(refMax, line.F2 * line.multiplicity * line.lorentz);
        for (const auto& r : list)
            ourMax = std::max(ourMax, intensity(r));
        ASSERT_GT(ourMax, 0);

        std::map<Family, int> seen;
        for (const auto& r : list) {
            const Family key = familyOf(r.h, r.k, r.l);
            ++seen[key];
            const auto it = s.lines.find(key);
            if (it == s.lines.end()) {
                // Only space-group absences are missing from the reference: they must carry nothing.
                EXPECT_NEAR(r.F2, 0.0, 1e-9) << r.label.toStdString();
                continue;
            }
            const RefLine& line = it->second;
            EXPECT_NEAR(r.position, line.twoTheta, 1e-6) << r.label.toStdString();
            EXPECT_NEAR(r.d, line.d, 1e-7) << r.label.toStdString();
            if (line.F2 > 1e-8) {
                EXPECT_EQ(r.multiplicity, line.multiplicity) << r.label.toStdString();
            }
            EXPECT_NEAR(r.F2, line.F2, 1e-5 * std::max(1.0, line.F2)) << r.label.toStdString();
            EXPECT_NEAR(r.lorentz, line.lorentz, 1e-9 * line.lorentz) << r.label.toStdString();
            const double rel = line.F2 * line.multiplicity * line.lorentz / refMax;
            EXPECT_NEAR(intensity(r) / ourMax, rel, 1e-5) << r.label.toStdString();
        }
        // Every family cctbx sees with intensity is listed once.
        for (const auto& [key, line] : s.lines) {
            if (line.F2 < 1e-8) continue;
            EXPECT_EQ(seen[key], 1) << key[2] << " " << key[1] << " " << key[0];
        }
    }
}

TEST(PowderCubicCheck, PatternsOverallDisplacementReplacesTheAtomsAndLeavesThePhase)
{
    // Si has one kind of atom, so an overall B changes every |F|² by exp(-2 (Bov - B) s²).
    const std::vector<RefStructure> ref = readReference();
    ASSERT_EQ(ref.size(), 2u);
    const RefStructure& si = ref[1];
    ASSERT_EQ(si.name, "Si");
    auto phase = phaseOf(si);
    phase->overallB = 0.25;
    const double Bov = 0.9, B = si.sites[0].B;
    const PowderPattern p = patternOf(phase.get(), si.a, Bov);
    EXPECT_DOUBLE_EQ(phase->overallB, 0.25);
    int compared = 0;
    for (const auto& r : p.nuclearReflections[0]) {
        const auto it = si.lines.find(familyOf(r.h, r.k, r.l));
        if (it == si.lines.end() || it->second.F2 < 1e-8) continue;
        const double s = 1.0 / (2.0 * it->second.d);
        EXPECT_NEAR(r.F2, it->second.F2 * std::exp(-2.0 * (Bov - B) * s * s), 1e-5 * it->second.F2)
            << r.label.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 8);
    // A second generation with the atoms' own B gives the reference again: nothing of the first stuck.
    const PowderPattern q = patternOf(phase.get(), si.a, 0.0);
    for (const auto& r : q.nuclearReflections[0]) {
        const auto it = si.lines.find(familyOf(r.h, r.k, r.l));
        if (it != si.lines.end()) {
            EXPECT_NEAR(r.F2, it->second.F2, 1e-5 * std::max(1.0, it->second.F2));
        }
    }
    EXPECT_DOUBLE_EQ(phase->overallB, 0.25);
}

TEST(PowderCubicCheck, MagneticSatellitesOfAModulatedMomentByHand)
{
    // Fe3+ at the origin of a primitive cubic cell, moment 2 muB along c modulated with k = (0 0 1/2). Each
    // satellite H + k lies where Bragg's law puts the vector H + k, and carries |F_M|^2 sin^2(alpha) with
    // F_M = (gamma r0 / 2) f(s) m (moment and form factor from the literature, not the program's tables) and
    // alpha the angle between H + k and the moment.
    const double a = 4.12, m = 2.0;
    const double p0 = 1.91304273 * 0.28179403262 / 2;
    const double j0[7] = {0.3972, 13.244, 0.6295, 4.903, -0.0314, 0.350, 0.0044}; // Fe3+
    RefStructure s;
    s.name = "modulated";
    s.a = a;
    s.group = "Pm-3m";
    auto phase = phaseOf(s);
    AtomInfo fe = hkltest::elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    for (int i = 0; i < 7; ++i)
        fe.j0Coefficients.edit()[i] = j0[i];
    hkltest::addMagneticAtom(*phase, fe, Eigen::Vector3cd(0, 0, m), false);

    PowderPattern p(5.0, 90.0, 0.01);
    p.source = "neutron";
    p.lambda = p.lambda2 = kLambda;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.a[0] = p.b[0] = p.c[0] = a;
    p.w[0] = 0.01;
    p.magneticContribution[0] = true;
    p.qz[0] = 0.5;
    p.phases = {phase.get()};
    p.initReflections();
    p.calcReflections();
    const auto& list = p.magneticReflections[0];
    ASSERT_GT(list.size(), 10u);
    int seen = 0;
    for (const auto& r : list) {
        const Eigen::Vector3d q = Eigen::Vector3d(r.h, r.k, r.l + 0.5) / a; // 1/d vector of H + k
        const double sB = q.norm() / 2;
        const double tt = 2 * std::asin(kLambda * sB) * 180 / kPi;
        const double sin2 = 1 - std::pow(q.z() / q.norm(), 2);
        double f = j0[6];
        for (int i = 0; i < 3; ++i)
            f += j0[2 * i] * std::exp(-j0[2 * i + 1] * sB * sB);
        const double F2 = std::pow(p0 * f * m, 2) * sin2;
        EXPECT_NEAR(r.position, tt, 1e-6) << r.label.toStdString();
        EXPECT_NEAR(r.F2, F2, 1e-6 * std::max(F2, 1.0)) << r.label.toStdString();
        if (F2 > 1e-3) ++seen;
    }
    EXPECT_GT(seen, 8);
}
