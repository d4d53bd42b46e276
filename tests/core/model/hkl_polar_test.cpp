#include "hkl_test_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hkltest;

namespace {
constexpr double pi = 3.141592653589793;

// A cubic crystal with one Fe atom at the origin and H = (1 0 0), vertical axis c: the polarisation frame
// is x = a, y = b, z = c, so the interaction vector there is (0, m_b, m_c) times the magnetic amplitude.
struct Polar
{
    std::unique_ptr<MagMode> phase = makePhase(4, 4, 4);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    Polar(double b, const std::vector<Eigen::Vector3cd>& domainMoments,
          const std::vector<double>& populations)
    {
        atom.scatteringLengthRe = b;
        phase->magneticDomains.clear();
        for (double p : populations) {
            phase->magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
            phase->magneticDomains.back().population = p;
        }
        addMagneticAtom(*phase, atom, domainMoments[0]);
        for (size_t d = 0; d < domainMoments.size(); ++d)
            phase->magneticCellAtoms[d][0]->moment = domainMoments[d];
    }
    hkl run(const Eigen::Vector3d& H = Eigen::Vector3d(1, 0, 0))
    {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 1.0);
        r.calcFn();
        r.calcFm();
        return r;
    }
    // N and the interaction vector of domain d in the polarisation frame, from the structure.
    void amplitudes(const hkl& r, size_t d, cd& N, Eigen::Vector3cd& M) const
    {
        N = atom.scatteringLengthRe;
        const double s = std::sin(r.theta * pi / 180) / r.wavelength;
        const auto& c = atom.j0Coefficients;
        const double f = c[0] * std::exp(-c[1] * s * s) + c[2] * std::exp(-c[3] * s * s) +
                         c[4] * std::exp(-c[5] * s * s) + c[6];
        const Eigen::Vector3cd m = phase->magneticCellAtoms[d][0]->moment;
        M = p0 * f * Eigen::Vector3cd(0, m.y(), m.z());
    }
};

double element(hkl& r, const Eigen::Vector3d& Pin, const Eigen::Vector3d& Pout)
{
    r.Pin = Pin;
    r.Pout = Pout;
    return r.calcPolar();
}

const Eigen::Vector3d ex(1, 0, 0), ey(0, 1, 0), ez(0, 0, 1);
} // namespace

TEST(HklPolar, PurelyNuclearReflectionKeepsThePolarisation)
{
    Polar p(0.945, {Eigen::Vector3cd::Zero()}, {1.0});
    hkl r = p.run();
    for (const Eigen::Vector3d& Pin : {ex, ey, ez, Eigen::Vector3d(0.3, -0.5, 0.7)})
        for (const Eigen::Vector3d& Pout : {ex, ey, ez})
            EXPECT_NEAR(element(r, Pin, Pout), Pin.dot(Pout), 1e-12)
                << Pin.transpose() << " / " << Pout.transpose();
    r.polarisation = 0.9;
    EXPECT_NEAR(element(r, ez, ez), 0.9, 1e-12);
}

TEST(HklPolar, PurelyMagneticReflection)
{
    // M along z (parallel to the polarisation): no spin flip.
    Polar pz(0.0, {Eigen::Vector3cd(0, 0, 2)}, {1.0});
    hkl r = pz.run();
    EXPECT_NEAR(element(r, ez, ez), 1.0, 1e-12);
    EXPECT_NEAR(element(r, ez, ex), 0.0, 1e-12);
    // P along x (the scattering vector) is reversed by any magnetic scattering; P along y is reversed by M_z.
    EXPECT_NEAR(element(r, ex, ex), -1.0, 1e-12);
    EXPECT_NEAR(element(r, ey, ey), -1.0, 1e-12);
    // M along y: the field-perpendicular component flips P_z.
    Polar py(0.0, {Eigen::Vector3cd(0, 2, 0)}, {1.0});
    hkl s = py.run();
    EXPECT_NEAR(element(s, ez, ez), -1.0, 1e-12);
    EXPECT_NEAR(element(s, ey, ey), 1.0, 1e-12);
    s.polarisation = 0.8;
    EXPECT_NEAR(element(s, ez, ez), -0.8, 1e-12);
}

TEST(HklPolar, ChiralTermOfAHelix)
{
    // Helix in the b-c plane: M_y and M_z a quarter period out of phase. An unpolarised beam comes out
    // polarised along the scattering vector, with the sign of the handedness.
    Polar right(0.0, {Eigen::Vector3cd(cd(0), cd(1, 0), cd(0, 1))}, {1.0});
    hkl r = right.run();
    cd N;
    Eigen::Vector3cd M;
    right.amplitudes(r, 0, N, M);
    const BM bm = blumeMaleev(N, M, Eigen::Vector3d::Zero());
    const double px = element(r, Eigen::Vector3d::Zero(), ex);
    EXPECT_NEAR(px, bm.PI.x() / bm.I, 1e-12);
    EXPECT_NEAR(std::fabs(px), 1.0, 1e-12);
    Polar left(0.0, {Eigen::Vector3cd(cd(0), cd(1, 0), cd(0, -1))}, {1.0});
    hkl l = left.run();
    EXPECT_NEAR(element(l, Eigen::Vector3d::Zero(), ex), -px, 1e-12);
    // In-phase components (a collinear structure): no chiral term.
    Polar collinear(0.0, {Eigen::Vector3cd(0, 1, 1)}, {1.0});
    hkl c = collinear.run();
    EXPECT_NEAR(element(c, Eigen::Vector3d::Zero(), ex), 0.0, 1e-12);
    // Two equal chiral domains of opposite handedness cancel.
    Polar both(0.0,
               {Eigen::Vector3cd(cd(0), cd(1, 0), cd(0, 1)), Eigen::Vector3cd(cd(0), cd(1, 0), cd(0, -1))},
               {0.5, 0.5});
    hkl b = both.run();
    EXPECT_NEAR(element(b, Eigen::Vector3d::Zero(), ex), 0.0, 1e-12);
}

TEST(HklPolar, NuclearMagneticInterferenceAndGeneralCase)
{
    // Real N and M_z: the interference creates polarisation along z from an unpolarised beam.
    Polar p(0.945, {Eigen::Vector3cd(0, 0, 1.5)}, {1.0});
    hkl r = p.run();
    cd N;
    Eigen::Vector3cd M;
    p.amplitudes(r, 0, N, M);
    const double expected = 2 * N.real() * M.z().real() / (std::norm(N) + M.squaredNorm());
    EXPECT_NEAR(element(r, Eigen::Vector3d::Zero(), ez), expected, 1e-12);
    EXPECT_NEAR(element(r, ez, ez), 1.0, 1e-12);

    // General complex moments in two domains, any incident and analysed direction: the population-weighted
    // Blume-Maleev result.
    const std::vector<Eigen::Vector3cd> moments = {
        Eigen::Vector3cd(cd(0.3, 0.1), cd(1.2, -0.4), cd(0.5, 0.9)),
        Eigen::Vector3cd(cd(-0.2, 0), cd(0.1, 0.7), cd(-1.1, 0.3))};
    const std::vector<double> pops = {0.65, 0.35};
    Polar g(0.6, moments, pops);
    hkl rg = g.run();
    const Eigen::Vector3d dirs[] = {ex, ey, ez, Eigen::Vector3d(0.6, 0, 0.8),
                                    Eigen::Vector3d(0, 0.28, -0.96)};
    for (const Eigen::Vector3d& Pin : dirs) {
        for (const Eigen::Vector3d& Pout : {ex, ey, ez}) {
            double I = 0, PI = 0;
            for (size_t d = 0; d < 2; ++d) {
                g.amplitudes(rg, d, N, M);
                const BM bm = blumeMaleev(N, M, Pin * 0.95);
                I += pops[d] * bm.I;
                PI += pops[d] * bm.PI.dot(Pout);
            }
            rg.polarisation = 0.9;
            EXPECT_NEAR(element(rg, Pin * 0.95, Pout), 0.9 * PI / I, 1e-12)
                << Pin.transpose() << " " << Pout.transpose();
        }
    }
    // The polarisation frame of twin 0 is left in the reflection.
    EXPECT_NEAR((rg.xAxis - ex).norm(), 0, 1e-14);
    EXPECT_NEAR((rg.yAxis - ey).norm(), 0, 1e-14);
    EXPECT_NEAR((rg.zAxis - ez).norm(), 0, 1e-14);
}

TEST(HklPolar, ZeroWeightsAndNoPhases)
{
    Polar p(0.945, {Eigen::Vector3cd(0, 0, 1.5)}, {0.0});
    hkl r = p.run();
    EXPECT_TRUE(std::isnan(element(r, ez, ez)));
    hkl none(1, 0, 0, {}, 2, Eigen::Vector3d(0, 0, 1), 0);
    none.Pin = ez;
    none.Pout = ez;
    EXPECT_TRUE(std::isnan(none.calcPolar()));
}

// Two equal ferromagnetic Fe atoms at 0 and the body centre: at h + k + l odd their amplitudes cancel
// to rounding noise, and the quotient of noise is no polarisation; at h + k + l even it is.
TEST(HklPolar, AReflectionThatScattersNothingHasNoPolarisation)
{
    auto phase = makePhase(3, 3, 3);
    for (const Eigen::Vector3d& x : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.5, 0.5, 0.5)})
        addMagneticAtom(*phase, elementAtom("MFE3", x, 1.0, 0.3), Eigen::Vector3cd(0.7, 0, 2.4));
    for (const Eigen::Vector3d& H : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 2), Eigen::Vector3d(2, 1, 0)}) {
        hkl r = reflection(phase.get(), H, H.x() != 0 ? ez : ex, 1.0);
        r.calcFn();
        r.calcFm();
        ASSERT_LE(r.nuclearIntensity + r.magneticIntensity, r.noScatteringBelow()) << H.transpose();
        for (const Eigen::Vector3d& Pin : {ex, ey, ez})
            for (const Eigen::Vector3d& Pout : {ex, ey, ez})
                EXPECT_TRUE(std::isnan(element(r, Pin, Pout))) << H.transpose();
    }
    hkl r = reflection(phase.get(), Eigen::Vector3d(1, 1, 0), ez, 1.0);
    r.calcFn();
    r.calcFm();
    EXPECT_GT(r.nuclearIntensity + r.magneticIntensity, 1.0);
    for (const Eigen::Vector3d& Pin : {ex, ey, ez})
        for (const Eigen::Vector3d& Pout : {ex, ey, ez})
            EXPECT_LE(std::fabs(element(r, Pin, Pout)), 1.0 + 1e-12);
    // Magnetic scattering reverses the component along the scattering vector, nuclear scattering keeps it.
    EXPECT_LT(element(r, ex, ex), 1.0 - 1e-3);
}

TEST(HklPolar, PhasesOfDifferentCellsUseTheirOwnFrames)
{
    // A magnetic hexagonal phase and a nuclear cubic phase in one reflection: each phase's interaction vector
    // is taken in its own cell-axis frame, and the phases add incoherently with their volume fractions.
    auto hex = makePhase(3.0, 3.0, 5.0, 90, 90, 120);
    AtomInfo fe = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    fe.scatteringLengthRe = 0;
    addMagneticAtom(*hex, fe, Eigen::Vector3cd(2, 0, 1)); // along a and c
    hex->volumeFraction = 0.4;
    auto cubic = makePhase(4, 4, 4);
    addCellAtom(*cubic, AtomInfo("X", Eigen::Vector3d::Zero(), 0.8, 0.0, 1.0, 0.0));
    cubic->volumeFraction = 0.6;

    hkl r(1, 1, 0, {hex.get(), cubic.get()}, 2, Eigen::Vector3d(0, 0, 1), 0);
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    r.calcFn();
    r.calcFm();

    // Hexagonal phase by hand: x along a* + b*, z along c, y = z x x; M is the part of the moment normal to
    // x.
    Eigen::Matrix3d direct, recip;
    hklformula::cellBasis(3, 3, 5, 90, 90, 120, direct, recip);
    const Eigen::Vector3d q = recip.col(0) + recip.col(1);
    const Eigen::Vector3d x = q.normalized(), z(0, 0, 1), y = z.cross(x);
    const Eigen::Vector3d m = 2.0 * direct.col(0).normalized() + direct.col(2).normalized();
    const double s = q.norm() / 2;
    const auto& c = fe.j0Coefficients;
    const double f = c[0] * std::exp(-c[1] * s * s) + c[2] * std::exp(-c[3] * s * s) +
                     c[4] * std::exp(-c[5] * s * s) + c[6];
    const Eigen::Vector3d Mcart = p0 * f * (m - x * x.dot(m));
    const Eigen::Vector3cd Mhex(0, Mcart.dot(y), Mcart.dot(z));

    for (const Eigen::Vector3d& Pin : {ey, ez, Eigen::Vector3d(0, 0.6, 0.8)}) {
        for (const Eigen::Vector3d& Pout : {ex, ey, ez}) {
            const BM a = blumeMaleev(cd(0, 0), Mhex, Pin);
            const BM b = blumeMaleev(cd(0.8, 0), Eigen::Vector3cd::Zero(), Pin);
            const double expected = (0.4 * a.PI.dot(Pout) + 0.6 * b.PI.dot(Pout)) / (0.4 * a.I + 0.6 * b.I);
            EXPECT_NEAR(element(r, Pin, Pout), expected, 1e-12) << Pin.transpose() << " " << Pout.transpose();
        }
    }
}

namespace {
// Two Fe3+ atoms with complex moments in a monoclinic cell, two twins (the second a two-fold axis along
// b), two magnetic domains; reflections in the a*-c* plane, vertical axis b*.
struct Twinned
{
    std::unique_ptr<MagMode> phase = makePhase(5.1, 6.3, 7.2, 90, 103.5, 90);
    Twinned()
    {
        MagMode& p = *phase;
        p.magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
        p.magneticDomains[0].population = 0.55;
        p.magneticDomains[1].population = 0.45;
        p.twins.push_back(Domain(Eigen::Vector3d(-1, 1, -1).asDiagonal(), Eigen::Vector3d::Zero()));
        p.twins[0].population = 0.7;
        p.twins[1].population = 0.3;
        p.volumeFraction = 0.8;
        addMagneticAtom(p, elementAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.4),
                        Eigen::Vector3cd(cd(0.3, 0.1), cd(1.2, -0.4), cd(0.5, 0.9)));
        addMagneticAtom(p, elementAtom("MFE3", Eigen::Vector3d(0.6, 0.25, 0.85), 1.0, 0.4),
                        Eigen::Vector3cd(cd(-1.1, 0), cd(0.2, 0.7), cd(-0.6, 0.3)));
        // The second domain: other moments.
        p.magneticCellAtoms[1][0]->moment = Eigen::Vector3cd(cd(0.8, 0), cd(-0.3, 0.2), cd(1.4, 0));
        p.magneticCellAtoms[1][1]->moment = Eigen::Vector3cd(cd(0, 0.5), cd(1.0, 0), cd(0.1, -0.9));
    }

    // The element from the reflection's N and interaction vectors, with the frames built here from the
    // cell and each term evaluated by the Blume-Maleev equations.
    double expected(const hkl& r, const hkl::PolarElement& e) const
    {
        const MagMode& p = *phase;
        Eigen::Matrix3d direct, recip;
        hklformula::cellBasis(p.a, p.b, p.c, p.alpha, p.beta, p.gamma, direct, recip);
        Eigen::Matrix3d frame;
        for (int j = 0; j < 3; ++j)
            frame.col(j) = direct.col(j).normalized();
        const Eigen::Vector3d z = (recip * r.verticalAxis).normalized();
        double I = 0, PI = 0;
        for (size_t t = 0; t < 2; ++t) {
            const Eigen::Vector3d x = (recip * (p.twins[t].R * r.phaseIndices[0])).normalized();
            const Eigen::Vector3d y = z.cross(x);
            for (size_t d = 0; d < 2; ++d) {
                const double w = p.volumeFraction * p.twins[t].population * p.magneticDomains[d].population;
                const Eigen::Index row = static_cast<Eigen::Index>(2 * t + d);
                auto term = [&](cd N, const Eigen::Vector3cd& cellAxes) {
                    const Eigen::Vector3cd M = frame.cast<cd>() * cellAxes;
                    const Eigen::Vector3cd Mpol(0, y.cast<cd>().dot(M), z.cast<cd>().dot(M));
                    const BM bm = blumeMaleev(N, Mpol, e.Pin);
                    I += w * bm.I;
                    PI += w * bm.PI.dot(e.Pout);
                };
                term(r.FN[0][t], r.QMPerPhase[0].row(row).transpose());
                if (!r.FNHalf.empty()) term(r.FNHalf[0][t], r.QMPerPhaseHalf[0].row(row).transpose());
            }
        }
        return e.efficiency * PI / I;
    }
};

hkl evaluated(MagMode* phase, const Eigen::Vector3d& H, bool half)
{
    hkl r = reflection(phase, H, Eigen::Vector3d(0, 1, 0), 1.1);
    if (half) r.calcL2contribution(0.15, false);
    r.calcFn();
    r.calcFm();
    return r;
}

// Axes and general directions, some incident polarisations repeated and out of order.
std::vector<hkl::PolarElement> someElements()
{
    const Eigen::Vector3d g(0.36, -0.48, 0.8), h(0, 0.6, -0.8);
    return {{ex, ex, 1.0},  {ex, ey, 1.0}, {ex, ez, 0.93}, {ey, ez, 1.0},       {ey, ex, 1.0},
            {0.9 * g, h, 0.95}, {ez, ez, 1.0}, {ex, g, 1.0},   {Eigen::Vector3d::Zero(), ex, 1.0}, {ez, ey, 0.9}};
}
} // namespace

TEST(HklPolar, ElementsTogetherMatchTheBlumeMaleevEquations)
{
    Twinned m;
    const std::vector<hkl::PolarElement> elements = someElements();
    for (bool half : {false, true})
        for (const Eigen::Vector3d& H : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(1, 0, 2),
                                         Eigen::Vector3d(2, 0, -1), Eigen::Vector3d(0, 0, 3)}) {
            hkl r = evaluated(m.phase.get(), H, half);
            ASSERT_EQ(r.FNHalf.empty(), !half);
            std::vector<double> values(elements.size());
            r.calcPolar(elements.data(), elements.size(), values.data());
            for (size_t e = 0; e < elements.size(); ++e) {
                const double expected = m.expected(r, elements[e]);
                EXPECT_NEAR(values[e], expected, 1e-12) << H.transpose() << " element " << e;
                // One at a time through the members, as before.
                r.Pin = elements[e].Pin;
                r.Pout = elements[e].Pout;
                r.polarisation = elements[e].efficiency;
                EXPECT_NEAR(r.calcPolar(), expected, 1e-12) << H.transpose() << " element " << e;
            }
            // The matrix is not trivial: magnetic and nuclear scattering both count.
            EXPECT_GT(std::fabs(values[0] - 1.0), 1e-3);
            EXPECT_GT(std::fabs(values[3]), 1e-3);
        }
}

TEST(HklPolar, ACellOrMomentChangedBetweenEvaluationsIsSeen)
{
    Twinned m;
    const std::vector<hkl::PolarElement> elements = someElements();
    const Eigen::Vector3d H(1, 0, 2);
    hkl r = evaluated(m.phase.get(), H, false);
    std::vector<double> before(elements.size()), after(elements.size());
    r.calcPolar(elements.data(), elements.size(), before.data());

    m.phase->setCell(5.1, 6.3, 7.4, 90, 97.0, 90);
    m.phase->magneticCellAtoms[0][1]->moment = Eigen::Vector3cd(cd(0.4, 0), cd(-1.0, 0.3), cd(0.2, 0));
    m.phase->magneticCellAtoms[0][1]->B = 1.1;
    r.calcFn();
    r.calcFm();
    r.calcPolar(elements.data(), elements.size(), after.data());
    const hkl fresh = evaluated(m.phase.get(), H, false);
    double changed = 0;
    for (size_t e = 0; e < elements.size(); ++e) {
        EXPECT_NEAR(after[e], m.expected(fresh, elements[e]), 1e-12) << e;
        changed = std::max(changed, std::fabs(after[e] - before[e]));
    }
    EXPECT_GT(changed, 1e-3);
    EXPECT_NEAR(r.theta, fresh.theta, 1e-13); // the reflection is left in the new cell
}

namespace {
// Two Fe3+ atoms with nuclear scattering and complex moments in a monoclinic cell (unique axis b), twinned
// by a two-fold axis along b. Against c*, a (h k 0) reflection with h != 0 is not perpendicular to the
// vertical axis (a* and c* make the angle 180 - beta).
struct Tilted
{
    std::unique_ptr<MagMode> phase = makePhase(5.1, 6.3, 7.2, 90, 103.5, 90);
    Tilted()
    {
        MagMode& p = *phase;
        p.twins.push_back(Domain(Eigen::Vector3d(-1, 1, -1).asDiagonal(), Eigen::Vector3d::Zero()));
        p.twins[0].population = 0.7;
        p.twins[1].population = 0.3;
        addMagneticAtom(p, elementAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.4),
                        Eigen::Vector3cd(cd(0.3, 0.1), cd(1.2, -0.4), cd(0.5, 0.9)));
        addMagneticAtom(p, elementAtom("MFE3", Eigen::Vector3d(0.6, 0.25, 0.85), 0.8, 0.7),
                        Eigen::Vector3cd(cd(-1.1, 0.6), cd(0.2, 0.7), cd(-0.6, 0.3)));
    }

    // Intensity and scattered polarisation times intensity of the twinned crystal for the incident
    // polarisation P, summed over the atoms: each twin scatters at H what the crystal does at R H, seen in
    // the frame of the measured reflection turned with it. That frame is orthonormal: x along the
    // scattering vector, z the part of the vertical axis perpendicular to it, y = z x x.
    BM direct(const Eigen::Vector3d& H, const Eigen::Vector3d& vertical, const Eigen::Vector3d& P) const
    {
        const MagMode& p = *phase;
        Eigen::Matrix3d dir, rec;
        hklformula::cellBasis(p.a, p.b, p.c, p.alpha, p.beta, p.gamma, dir, rec);
        BM sum{0, Eigen::Vector3d::Zero()};
        for (const Domain& twin : p.twins) {
            const Eigen::Vector3d Ht = twin.R * H;
            const Eigen::Vector3d q = rec * Ht, x = q.normalized();
            const Eigen::Vector3d v = (rec * (twin.R * vertical)).normalized();
            const Eigen::Vector3d z = (v - x * x.dot(v)).normalized(), y = z.cross(x);
            const double s = q.norm() / 2;
            cd N = 0;
            Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
            for (const AtomInfo* a : p.magneticCellAtoms[0]) {
                const cd phase = std::exp(cd(0, -2 * pi * Ht.dot(a->position)));
                const double dw = a->occupancy * std::exp(-a->B * s * s);
                N += a->scatteringLengthRe * dw * phase;
                Eigen::Vector3cd m = Eigen::Vector3cd::Zero();
                for (int j = 0; j < 3; ++j)
                    m += a->moment[j] * dir.col(j).normalized().cast<cd>();
                F += p0 * j0(*a, s) * dw * phase * m;
            }
            const Eigen::Vector3cd M(0, y.cast<cd>().dot(F), z.cast<cd>().dot(F));
            const BM bm = blumeMaleev(N, M, P);
            sum.I += twin.population * bm.I;
            sum.PI += twin.population * bm.PI;
        }
        return sum;
    }
};
} // namespace

// The polarisation matrix of reflections whose scattering vector has a component along the vertical axis
// (monoclinic (h k 0) against c*, reflections out of the horizontal plane) against the Blume-Maleev sum over
// the atoms in an orthonormal frame, with nuclear-magnetic interference and chiral terms; and it is a
// proper matrix: no element and no scattered polarisation exceeds 1.
TEST(HklPolar, AReflectionOutOfTheHorizontalPlaneIsTakenInAnOrthonormalFrame)
{
    Tilted m;
    const Eigen::Vector3d cStar(0, 0, 1);
    const struct
    {
        Eigen::Vector3d H, vertical;
    } cases[] = {{{1, 0, 0}, cStar},  {{2, 1, 0}, cStar},  {{1, -2, 0}, cStar},   {{1, 2, 1}, cStar},
                 {{2, -1, 3}, {1, 1, 0}}, {{0, 2, 0}, cStar}, {{1, 0, 2}, {0, 1, 0}}};
    const Eigen::Vector3d g = Eigen::Vector3d(0.36, -0.48, 0.8);
    for (const auto& c : cases) {
        hkl r = reflection(m.phase.get(), c.H, c.vertical, 1.1);
        r.calcFn();
        r.calcFm();
        EXPECT_TRUE(r.hasPolarisationFrame()) << c.H.transpose();
        for (const Eigen::Vector3d& dir : {ex, ey, ez, g}) {
            const Eigen::Vector3d Pin = 0.9 * dir;
            const BM sum = m.direct(c.H, c.vertical, Pin);
            Eigen::Vector3d Pf;
            for (int j = 0; j < 3; ++j) {
                r.polarisation = 0.95;
                const double value = element(r, Pin, Eigen::Vector3d::Unit(j));
                EXPECT_NEAR(value, 0.95 * sum.PI[j] / sum.I, 1e-10)
                    << c.H.transpose() << " against " << c.vertical.transpose() << ": P" << "xyz"[j]
                    << " for " << Pin.transpose();
                EXPECT_LE(std::fabs(value), 1.0 + 1e-12) << c.H.transpose();
                r.polarisation = 1.0;
                Pf[j] = element(r, dir, Eigen::Vector3d::Unit(j));
            }
            EXPECT_LE(Pf.norm(), 1.0 + 1e-12) << c.H.transpose() << " for " << dir.transpose();
        }
        // Both terms take part: the chiral term polarises an unpolarised beam along x, the interference
        // along y and z.
        const BM unpolarised = m.direct(c.H, c.vertical, Eigen::Vector3d::Zero());
        EXPECT_GT(std::fabs(unpolarised.PI.x()) / unpolarised.I, 1e-2) << c.H.transpose();
        EXPECT_GT(unpolarised.PI.tail<2>().norm() / unpolarised.I, 1e-2) << c.H.transpose();
        // The frame left in the reflection is orthonormal, x along the scattering vector.
        const Eigen::Matrix3d T = (Eigen::Matrix3d() << r.xAxis.transpose(), r.yAxis.transpose(),
                                   r.zAxis.transpose()).finished();
        EXPECT_NEAR((T * T.transpose() - Eigen::Matrix3d::Identity()).norm(), 0, 1e-12) << c.H.transpose();
        EXPECT_NEAR(T.determinant(), 1, 1e-12) << c.H.transpose();
        EXPECT_NEAR(r.xAxis.cross(r.indexToCartesian(c.H)).norm(), 0, 1e-12) << c.H.transpose();
    }
}

// A scattering vector along the vertical axis leaves no direction for y and z: no polarisation matrix where
// the reflection scatters a magnetic part. Nuclear scattering alone keeps the polarisation in every frame.
TEST(HklPolar, AScatteringVectorAlongTheVerticalAxisHasNoPolarisationFrame)
{
    Tilted m;
    for (const Eigen::Vector3d& H : {Eigen::Vector3d(0, 0, 2), Eigen::Vector3d(0, 0, -1)}) {
        hkl r = reflection(m.phase.get(), H, Eigen::Vector3d(0, 0, 1), 1.1);
        r.calcFn();
        r.calcFm();
        ASSERT_GT(r.magneticIntensity, 1e-3) << H.transpose();
        EXPECT_FALSE(r.hasPolarisationFrame()) << H.transpose();
        for (const Eigen::Vector3d& Pin : {ex, ey, ez, Eigen::Vector3d(0, 0, 0)})
            for (const Eigen::Vector3d& Pout : {ex, ey, ez})
                EXPECT_TRUE(std::isnan(element(r, Pin, Pout))) << H.transpose();
    }
    for (AtomInfo* a : m.phase->magneticCellAtoms[0])
        a->moment.setZero();
    hkl r = reflection(m.phase.get(), Eigen::Vector3d(0, 0, 2), Eigen::Vector3d(0, 0, 1), 1.1);
    r.calcFn();
    r.calcFm();
    ASSERT_GT(r.nuclearIntensity, 1e-3);
    EXPECT_FALSE(r.hasPolarisationFrame());
    r.polarisation = 0.95;
    for (const Eigen::Vector3d& Pin : {ex, ey, ez})
        for (const Eigen::Vector3d& Pout : {ex, ey, ez})
            EXPECT_NEAR(element(r, 0.9 * Pin, Pout), 0.95 * 0.9 * Pin.dot(Pout), 1e-12);
}
