// The phase-transition values: each phase's value equals the core's calculation of that phase alone, the
// nuclear intensities of two CsCl phases stand in the ratio of their structure factors, a nuclear
// reflection keeps the polarisation and flips nothing, the volume fractions come back, and the ranges and
// normalisation never divide by zero.
#include "tools/crystal/phasetransition_calc.h"

#include "model/hkl.h"
#include "model/magmode.h"
#include "hkl_test_helpers.h"
#include "powder_test_helpers.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace phasetransition;

namespace {

// CsCl with the scattering lengths (b1 at 0,0,0; b2 at 1/2,1/2,1/2).
std::unique_ptr<MagMode> cscl(double b1, double b2)
{
    std::unique_ptr<MagMode> p = csclPhase(4.12);
    const double b[] = {b1, b2};
    for (std::size_t i = 0; i < 2; ++i) {
        p->sites[i]->scatteringLengthRe = b[i];
        p->cellAtoms[i]->scatteringLengthRe = b[i];
    }
    return p;
}

double aloneNuclear(MagMode* phase, double h, double k, double l, double wavelength)
{
    const double saved = phase->volumeFraction;
    phase->volumeFraction = 1.0;
    hkl r(h, k, l, {phase}, 1, Eigen::Vector3d(0, 0, 1), 0);
    r.setdata(phase->extinctionTensor.transpose(), wavelength, phase->scale.empty() ? 1.0 : phase->scale.front(),
              false, false, true);
    r.calcFn();
    phase->volumeFraction = saved;
    return r.nuclearIntensity;
}

} // namespace

TEST(PhaseTransitionCalc, EachValueIsThatOfThePhaseAloneAndFractionsComeBack)
{
    std::unique_ptr<MagMode> p1 = cscl(0.542, 0.9577), p2 = cscl(0.2, 0.9577), p3 = cscl(0.542, 0.542);
    p1->volumeFraction = 0.25, p2->volumeFraction = 0.5, p3->volumeFraction = 0.125;
    const std::vector<MagMode*> phases = {p1.get(), p2.get(), p3.get()};
    Conditions c;
    c.wavelength = 1.5;
    c.instrument.scattGeom = QStringLiteral("normal beam");
    const std::vector<Row> rows = {{1, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 1, 1}};
    const Values v = calculate(phases, rows, quantityOf("Inuc"), quantityOf("I"), c);
    EXPECT_EQ(p1->volumeFraction, 0.25);
    EXPECT_EQ(p2->volumeFraction, 0.5);
    EXPECT_EQ(p3->volumeFraction, 0.125);
    ASSERT_EQ(v.first.size(), 3u);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t j = 0; j < phases.size(); ++j) {
            const double alone = aloneNuclear(phases[j], rows[r].h, rows[r].k, rows[r].l, 1.5);
            EXPECT_NEAR(v.first[r][j], alone, 1e-9 * std::max(1.0, alone)) << r << " " << j;
            EXPECT_NEAR(v.second[r][j], alone, 1e-9 * std::max(1.0, alone)); // no magnetism: I = Inuc
        }
    // (100) has F = b1 - b2, so the intensities go as (b1 - b2)^2; equal lengths give nothing.
    const double ratio = std::pow((0.542 - 0.9577) / (0.2 - 0.9577), 2);
    EXPECT_NEAR(v.first[0][0] / v.first[0][1], ratio, 1e-9);
    EXPECT_NEAR(v.first[0][2], 0.0, 1e-12);
    // (110) has F = b1 + b2.
    EXPECT_NEAR(v.first[1][0] / v.first[1][1], std::pow((0.542 + 0.9577) / (0.2 + 0.9577), 2), 1e-9);
}

TEST(PhaseTransitionCalc, ANuclearReflectionKeepsThePolarisation)
{
    std::unique_ptr<MagMode> p = cscl(0.542, 0.9577);
    Conditions c;
    c.wavelength = 1.5;
    c.instrument.scattGeom = QStringLiteral("normal beam");
    for (const char* name : {"Pxx", "Pyy", "Pzz", "Pxy", "Pzx", "FR", "Imag"}) {
        const Values v = calculate({p.get()}, {{1, 1, 0, 1}}, quantityOf(name), Quantity(), c);
        const QString n = name;
        const double expected = n == "FR" || (n.size() == 3 && n[1] == n[2]) ? 1.0 : 0.0;
        EXPECT_NEAR(v.first[0][0], expected, 1e-9) << name;
        EXPECT_TRUE(v.second[0].empty());
    }
    // Negative P0: incident and analysis both reversed, the diagonal stays |P0|.
    c.p0 = -0.8;
    EXPECT_NEAR(calculate({p.get()}, {{1, 1, 0, 1}}, quantityOf("Pyy"), Quantity(), c).first[0][0], 0.8, 1e-9);
    // X-rays: only the nuclear part; FR and P elements are 0.
    c.radiation = QStringLiteral("xray");
    EXPECT_EQ(calculate({p.get()}, {{1, 1, 0, 1}}, quantityOf("FR"), quantityOf("Pxx"), c).first[0][0], 0.0);
    // A reflection with no intensity: its flipping ratio and polarisation are no number but a gap, the
    // quotient of amplitudes that cancel is rounding noise.
    std::unique_ptr<MagMode> equal = cscl(0.542, 0.542);
    c.radiation = QStringLiteral("neutron");
    for (const char* name : {"FR", "Pxx", "Pyy", "Pzz", "Pyz"})
        EXPECT_TRUE(std::isnan(calculate({equal.get()}, {{1, 0, 0, 1}}, quantityOf(name), Quantity(), c).first[0][0]))
            << name;
}

TEST(PhaseTransitionCalc, QuantityNames)
{
    EXPECT_EQ(quantityNames().size(), 13);
    const Quantity q = quantityOf("Pyx");
    EXPECT_EQ(q.kind, Quantity::P);
    EXPECT_EQ(q.in, 1);
    EXPECT_EQ(q.out, 0);
    EXPECT_EQ(quantityOf("").kind, Quantity::None);
    EXPECT_EQ(quantityOf("FR").kind, Quantity::FR);
}

TEST(PhaseTransitionCalc, RangesAndNormalisationNeverDivideByZero)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Equal values have no scale: gaps, not 0/0.
    for (double v : normalised({2.0, 2.0, 2.0}))
        EXPECT_FALSE(drawn(v));
    const std::vector<double> n = normalised({1.0, inf, 3.0, 2.0});
    EXPECT_EQ(n[0], 0.0);
    EXPECT_FALSE(drawn(n[1]));
    EXPECT_EQ(n[2], 1.0);
    EXPECT_EQ(n[3], 0.5);
    // One value a > 0: [0.9 a, 1.1 a]; all zero: a non-empty range around 0; gaps stay out.
    auto [lo, hi] = valueRange({{5.0, 5.0}, {nan, inf}});
    EXPECT_DOUBLE_EQ(lo, 4.5);
    EXPECT_DOUBLE_EQ(hi, 5.5);
    std::tie(lo, hi) = valueRange({{0.0, 0.0}});
    EXPECT_LT(lo, 0.0);
    EXPECT_GT(hi, 0.0);
    std::tie(lo, hi) = valueRange({{}});
    EXPECT_LT(lo, hi);
    std::tie(lo, hi) = valueRange({{1.0, 3.0}});
    EXPECT_DOUBLE_EQ(lo, 0.8);
    EXPECT_DOUBLE_EQ(hi, 3.2);
    std::tie(lo, hi) = xRange({7.0});
    EXPECT_LT(lo, 7.0);
    EXPECT_GT(hi, 7.0);
    std::tie(lo, hi) = xRange({0.0, 10.0});
    EXPECT_DOUBLE_EQ(lo, -0.5);
    EXPECT_DOUBLE_EQ(hi, 10.5);
}

TEST(PhaseTransitionCalc, VerticalAxisIsTheInstrumentsVerticalInTheCrystal)
{
    // A cubic crystal (a = 4 Å) turned on the goniometer.
    const Eigen::Matrix3d R = (Eigen::AngleAxisd(0.5, Eigen::Vector3d(0.2, -0.4, 1).normalized())).toRotationMatrix();
    Conditions c;
    c.wavelength = 1.2;
    c.UB = R * (Eigen::Matrix3d::Identity() / 4.0);
    c.instrument.x = "+x";
    c.instrument.y = "+y";
    c.instrument.z = "+z";
    c.instrument.setTrans();
    c.instrument.LR = 1;
    c.instrument.thetasense = 1;
    c.instrument.omegasense = 1;
    const std::vector<Eigen::Vector3d> reflections = {{1, 0, 0}, {1, 1, 0}, {1, 2, 3}, {0, 0, 2}, {-2, 1, 1}};

    // With the scattering plane horizontal the vertical is normal to every scattering vector, whatever the
    // senses of chi and phi (the tilts of the tilt cradle); a reflection out of reach has no vertical.
    for (const char* geometry : {"4 circle", "Cryocradle", "minimum tilt"})
        for (int chi : {1, -1})
            for (int phi : {1, -1}) {
                c.instrument.scattGeom = geometry;
                c.instrument.chisense = chi;
                c.instrument.phisense = phi;
                int reached = 0;
                for (const Eigen::Vector3d& q : reflections) {
                    const Eigen::Vector3d v = verticalAxis(c, q);
                    if (!v.allFinite()) continue;
                    ++reached;
                    EXPECT_NEAR(v.norm(), 1.0, 1e-12);
                    const Eigen::Vector3d qc = c.UB * q, vc = c.UB * v;
                    EXPECT_NEAR(qc.dot(vc) / (qc.norm() * vc.norm()), 0.0, 1e-9)
                        << geometry << " chi " << chi << " phi " << phi << " q " << q.transpose();
                }
                EXPECT_GE(reached, 3) << geometry << " chi " << chi << " phi " << phi;
            }

    // Normal beam: the vertical of the instrument, turned back by the matrix alone.
    c.instrument.scattGeom = "normal beam";
    const Eigen::Vector3d v = verticalAxis(c, Eigen::Vector3d(1, 2, 3));
    const Eigen::Vector3d up = c.instrument.trans * c.UB * v;
    EXPECT_NEAR(up.normalized().dot(Eigen::Vector3d::UnitZ()), 1.0, 1e-12);
    // Without a matrix the stored axis as it is; off normal beam there is no vertical then.
    c.UB.setZero();
    c.verticalSampleAxis = Eigen::Vector3d(0, 2, 0);
    EXPECT_EQ(verticalAxis(c, Eigen::Vector3d(1, 0, 0)), Eigen::Vector3d(0, 2, 0));
    c.instrument.scattGeom = "4 circle";
    EXPECT_FALSE(verticalAxis(c, Eigen::Vector3d(1, 0, 0)).allFinite());
}

// Without a wavelength (0, none given) or with one that is no number nothing is computed, and why is said;
// any positive wavelength computes, in every geometry.
TEST(PhaseTransitionCalc, NothingIsComputedWithoutAWavelength)
{
    std::unique_ptr<MagMode> p1 = cscl(0.542, 0.9577), p2 = cscl(0.2, 0.9577);
    const std::vector<MagMode*> phases = {p1.get(), p2.get()};
    const std::vector<Row> rows = {{1, 0, 0, 1}, {1, 1, 0, 1}};
    const struct
    {
        double wavelength;
        const char* geometry;
        bool computed;
    } cases[] = {{0.0, "4 circle", false}, {0.0, "normal beam", false}, {-1.0, "4 circle", false},
                 {std::nan(""), "normal beam", false}, {1.5, "4 circle", true}, {1.5, "normal beam", true}};
    for (const auto& c : cases) {
        Conditions conditions;
        conditions.wavelength = c.wavelength;
        conditions.instrument.scattGeom = QString::fromLatin1(c.geometry);
        conditions.UB = Eigen::Matrix3d::Identity() / 4.12;
        EXPECT_EQ(missingCondition(conditions).isEmpty(), c.computed) << c.wavelength << c.geometry;
        const Values v = calculate(phases, rows, quantityOf("Inuc"), quantityOf("Pzz"), conditions);
        ASSERT_EQ(v.first.size(), rows.size());
        ASSERT_EQ(v.second.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(v.first[r].size(), c.computed ? phases.size() : 0u) << c.wavelength << c.geometry;
            EXPECT_EQ(v.second[r].size(), v.first[r].size());
            for (std::size_t j = 0; j < v.first[r].size(); ++j)
                EXPECT_NEAR(v.first[r][j], aloneNuclear(phases[j], rows[r].h, rows[r].k, rows[r].l, c.wavelength),
                            1e-9 * v.first[r][j]);
        }
    }
    EXPECT_TRUE(missingCondition(Conditions()).isEmpty()); // 1 A by default
    Conditions none;
    none.wavelength = 0;
    EXPECT_TRUE(missingCondition(none).startsWith("No wavelength given!"));
}

// bcc iron, Fe3+ with 2.2 Bohr magnetons along c and the vertical axis c (normal beam): the flipping ratio
// against the textbook R = (N^2 + M^2 + 2 P N M_z) / (N^2 + M^2 - 2 P N M_z), M the interaction vector, at
// the beam polarisation of the conditions; (1 0 0), where the two atoms cancel, has none.
TEST(PhaseTransitionCalc, FlippingRatiosOfIronAtTheBeamPolarisation)
{
    auto fe = hkltest::makePhase(2.8665, 2.8665, 2.8665);
    fe->propagationVectorStar = {Eigen::Vector3d::Zero()};
    const Eigen::Vector3cd m(0, 0, 2.2);
    for (const Eigen::Vector3d& x : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.5, 0.5, 0.5)})
        hkltest::addMagneticAtom(*fe, hkltest::elementAtom("MFE3", x, 1.0, 0.0), m);
    // <j0> of Fe3+ (International Tables C, 4.4.5.2), b = 0.945e-12 cm.
    const auto j0 = [](double s) {
        const double s2 = s * s;
        return 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
               0.0314 * std::exp(-0.3496 * s2) + 0.0044;
    };
    const auto direct = [&](const Eigen::Vector3d& H, double P) {
        const Eigen::Vector3d q = H / 2.8665;
        const double N = 2 * 0.945, M = 2 * hkltest::p0 * 2.2 * j0(q.norm() / 2);
        const double sin2 = 1 - std::pow(q.normalized().z(), 2);
        const double Mz = M * sin2, M2 = M * M * sin2; // the part of M perpendicular to Q
        return (N * N + M2 + 2 * P * N * Mz) / (N * N + M2 - 2 * P * N * Mz);
    };
    Conditions c;
    c.wavelength = 1.2;
    c.instrument.scattGeom = QStringLiteral("normal beam");
    const std::vector<Row> rows = {{1, 1, 0, 1}, {2, 0, 0, 1}, {2, 1, 1, 1}, {1, 0, 0, 1}};
    const double expected[] = {5.14, 2.79, 1.75}; // at full polarisation
    for (double P : {1.0, 0.9}) {
        c.p0 = P;
        const Values v = calculate({fe.get()}, rows, quantityOf("FR"), quantityOf("I"), c);
        ASSERT_EQ(v.first.size(), rows.size());
        for (std::size_t r = 0; r < 3; ++r) {
            const Eigen::Vector3d H(rows[r].h, rows[r].k, rows[r].l);
            EXPECT_NEAR(v.first[r][0], direct(H, P), 1e-9) << H.transpose() << " P " << P;
            if (P == 1.0) {
                EXPECT_NEAR(v.first[r][0], expected[r], 0.005) << H.transpose();
            }
        }
        EXPECT_TRUE(std::isnan(v.first[3][0])) << v.first[3][0];
        EXPECT_LT(v.second[3][0], 1e-25);
    }
}

// bcc iron with a moment off every axis, the vertical axis c (normal beam without a matrix): the nine
// elements of reflections out of the horizontal plane against the Blume-Maleev sum in the frame x along Q,
// z the part of c perpendicular to Q, y = z x x; (0 0 2) lies along the vertical axis, where no frame exists:
// every element is a gap although the reflection scatters.
TEST(PhaseTransitionCalc, PolarisationOutOfTheHorizontalPlaneAndAlongTheVerticalAxis)
{
    const double a = 2.8665, b = 0.945;
    auto fe = hkltest::makePhase(a, a, a);
    fe->propagationVectorStar = {Eigen::Vector3d::Zero()};
    const Eigen::Vector3d m(1.2, -0.7, 1.9);
    for (const Eigen::Vector3d& x : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.5, 0.5, 0.5)})
        hkltest::addMagneticAtom(*fe, hkltest::elementAtom("MFE3", x, 1.0, 0.0), m.cast<std::complex<double>>());
    const auto j0 = [](double s) {
        const double s2 = s * s;
        return 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
               0.0314 * std::exp(-0.3496 * s2) + 0.0044;
    };
    Conditions c;
    c.wavelength = 1.2;
    c.p0 = 0.9;
    c.analysisEfficiency = 0.95;
    c.instrument.scattGeom = QStringLiteral("normal beam");
    const std::vector<Row> rows = {{2, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 2, 1}, {0, 0, 2, 1}};
    for (int e = 0; e < 9; ++e) {
        const int i = e / 3, j = e % 3;
        const QString name = QStringLiteral("P") + QChar("xyz"[i]) + QChar("xyz"[j]);
        const Values v = calculate({fe.get()}, rows, quantityOf(name), quantityOf("I"), c);
        ASSERT_EQ(v.first.size(), rows.size());
        for (std::size_t r = 0; r < 3; ++r) {
            const Eigen::Vector3d q = Eigen::Vector3d(rows[r].h, rows[r].k, rows[r].l) / a;
            const Eigen::Vector3d x = q.normalized(), up(0, 0, 1);
            const Eigen::Vector3d z = (up - x * x.dot(up)).normalized(), y = z.cross(x);
            // Real N and M (Blume 1963): I = N^2 + M^2 + 2N M.P, P'I = (N^2 - M^2) P + 2N M + 2M (M.P).
            const double N = 2 * b;
            const Eigen::Vector3d F = 2 * hkltest::p0 * j0(q.norm() / 2) * m;
            const Eigen::Vector3d M(0, F.dot(y), F.dot(z));
            const Eigen::Vector3d P = c.p0 * Eigen::Vector3d::Unit(i);
            const double I = N * N + M.squaredNorm() + 2 * N * M.dot(P);
            const Eigen::Vector3d PI = (N * N - M.squaredNorm()) * P + 2 * N * M + 2 * M * M.dot(P);
            EXPECT_NEAR(v.first[r][0], c.analysisEfficiency * PI(j) / I, 1e-9)
                << name.toStdString() << " at " << q.transpose() * a;
        }
        EXPECT_TRUE(std::isnan(v.first[3][0])) << name.toStdString() << " " << v.first[3][0];
        EXPECT_GT(v.second[3][0], 1.0);
    }
}
