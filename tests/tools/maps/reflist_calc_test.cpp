// The reflection-list generation checked against the physics of small phases: Q from the metric of the
// cell, the centring's absences, the multiplicities of cubic shells, the structure factors of CsCl and of
// a ferromagnet written out by hand (and the core's own), the satellites of propagation vectors, the
// limiting sphere, and every reason a candidate is left out.
#include "tools/maps/reflist_calc.h"

#include "hkl_test_helpers.h"
#include "model/hklobs.h"
#include "powder_test_helpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace reflist;
using hkltest::addMagneticAtom;
using hkltest::elementAtom;

namespace {

constexpr double pi = 3.141592653589793;

std::unique_ptr<MagMode> cscl(double a, double b1, double b2)
{
    std::unique_ptr<MagMode> p = csclPhase(a);
    const double b[] = {b1, b2};
    for (std::size_t i = 0; i < 2; ++i) {
        p->sites[i]->scatteringLengthRe = b[i];
        p->cellAtoms[i]->scatteringLengthRe = b[i];
    }
    p->volumeFraction = 1.0;
    return p;
}

Model setupOf(std::vector<MagMode*> phases, double lambda)
{
    Model s;
    s.phases.assign(phases.begin(), phases.end());
    s.wavelength = lambda;
    s.instrument.scattGeom = QStringLiteral("normal beam");
    return s;
}

Limits box(int n)
{
    Limits l;
    l.hmin = l.kmin = l.lmin = -n;
    l.hmax = l.kmax = l.lmax = n;
    return l;
}

// 1/d of H in a cell, from the reciprocal metric tensor written out for general angles.
double inverseD(const Eigen::Vector3d& H, double a, double b, double c, double al, double be, double ga)
{
    const double r = pi / 180, ca = std::cos(al * r), cb = std::cos(be * r), cg = std::cos(ga * r);
    Eigen::Matrix3d G;
    G << a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c;
    return std::sqrt(H.dot(G.inverse() * H));
}

} // namespace

TEST(ReflistCalc, QIsTwoPiOverDAndTheLimitingSphereAndQRangeBound)
{
    struct Case
    {
        double a, b, c, al, be, ga, lambda, Qmax;
    };
    const Case cases[] = {{4.12, 4.12, 4.12, 90, 90, 90, 1.5, 100},
                          {3.0, 3.0, 5.0, 90, 90, 120, 2.4, 100},
                          {4.0, 5.0, 6.0, 80, 95, 105, 1.2, 6.0}};
    for (const Case& c : cases) {
        std::unique_ptr<MagMode> p = cscl(4.12, 0.5, 0.9);
        p->setCell(c.a, c.b, c.c, c.al, c.be, c.ga);
        const Model s = setupOf({p.get()}, c.lambda);
        Limits l = box(4);
        l.Q.max = c.Qmax;
        const Result r = generate(s, l);
        // Independently: every index triple but the origin with Q within the range and the sphere.
        std::size_t expected = 0;
        for (int h = -4; h <= 4; ++h)
            for (int k = -4; k <= 4; ++k)
                for (int m = -4; m <= 4; ++m) {
                    if (!h && !k && !m) continue;
                    const double s1 = inverseD(Eigen::Vector3d(h, k, m), c.a, c.b, c.c, c.al, c.be, c.ga);
                    if (2 * pi * s1 <= c.Qmax && c.lambda * s1 / 2 < 1) ++expected;
                }
        EXPECT_EQ(r.rows.size(), expected) << c.a << " " << c.ga;
        for (const Row& row : r.rows) {
            const double s1 = inverseD(Eigen::Vector3d(row.h, row.k, row.l), c.a, c.b, c.c, c.al, c.be, c.ga);
            ASSERT_NEAR(row.Q, 2 * pi * s1, 1e-9);
            ASSERT_NEAR(row.sintl, s1 / 2, 1e-12);
        }
    }
}

TEST(ReflistCalc, CentringAbsencesAreListedWithZeroFnOrDroppedByFnmin)
{
    // CsCl with equal lengths is body-centred: F = b (1 + (-1)^(h+k+l)).
    const double b = 0.5;
    std::unique_ptr<MagMode> p = cscl(3.0, b, b);
    const Model s = setupOf({p.get()}, 1.0);
    Limits l = box(2);
    const Result all = generate(s, l);
    ASSERT_EQ(all.rows.size(), 124u); // 5^3 - 1, all inside the sphere at 1 angstrom
    for (const Row& row : all.rows) {
        const bool odd = (row.h + row.k + row.l) % 2 != 0;
        EXPECT_NEAR(row.Fn, odd ? 0.0 : 2 * b, 1e-9) << row.h << row.k << row.l;
    }
    l.Fn.min = 0.01;
    const Result allowed = generate(s, l);
    for (const Row& row : allowed.rows)
        EXPECT_EQ((row.h + row.k + row.l) % 2, 0);
    EXPECT_EQ(allowed.rows.size(), 62u); // the even-sum triples of the box but the origin
}

TEST(ReflistCalc, CubicShellsHoldTheirMultiplicitiesAndStructureFactors)
{
    const double a = 4.12, b1 = 0.542, b2 = 0.9577;
    std::unique_ptr<MagMode> p = cscl(a, b1, b2);
    const Model s = setupOf({p.get()}, 1.5);
    struct Shell
    {
        double n2; // h^2 + k^2 + l^2
        std::size_t multiplicity;
        double F;
    };
    const Shell shells[] = {{1, 6, std::abs(b1 - b2)}, {2, 12, b1 + b2}, {3, 8, std::abs(b1 - b2)},
                            {4, 6, b1 + b2}, {5, 24, std::abs(b1 - b2)}};
    for (const Shell& sh : shells) {
        Limits l = box(3);
        const double Q = 2 * pi * std::sqrt(sh.n2) / a;
        l.Q = {Q - 1e-3, Q + 1e-3};
        const Result r = generate(s, l);
        EXPECT_EQ(r.rows.size(), sh.multiplicity) << sh.n2;
        for (const Row& row : r.rows) {
            EXPECT_NEAR(row.Fn, sh.F, 1e-9);
            // The core's own structure factor of the same reflection.
            hkl direct(row.h, row.k, row.l, {p.get()}, 1, Eigen::Vector3d(0, 0, 1), 0);
            direct.setdata(p->extinctionTensor.transpose(), 1.5, 1.0, true, false, true);
            direct.calcFn();
            EXPECT_NEAR(row.Fn, std::sqrt(direct.nuclearIntensity), 1e-12);
            EXPECT_EQ(row.type, 1);
        }
    }
}

TEST(ReflistCalc, SatellitesOfEachPropagationVectorAreListedOnce)
{
    std::unique_ptr<MagMode> p = hkltest::makePhase(4, 4, 4);
    p->volumeFraction = 1.0;
    addMagneticAtom(*p, elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0), Eigen::Vector3cd(0, 0, 2));
    const std::vector<Eigen::Vector3d> star = {{0, 0, 0.5}, {0.25, 0, 0}};
    p->propagationVectorStar = star;
    const Model s = setupOf({p.get()}, 1.0);
    const Result r = generate(s, box(2));
    // Independently: the distinct H + s k over the box, the first in enumeration order, the origin left out.
    std::map<std::array<double, 3>, std::array<int, 5>> expected; // -> h, k, l, type, kIndex
    std::vector<std::array<double, 3>> order;
    for (int h = -2; h <= 2; ++h)
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l)
                for (int j = 0; j < 2; ++j)
                    for (int sgn = -1; sgn <= 1; ++sgn) {
                        const Eigen::Vector3d Hp = Eigen::Vector3d(h, k, l) + sgn * star[std::size_t(j)];
                        if ((Hp.array().abs() < 1e-5).all()) continue;
                        const std::array<double, 3> key = {Hp.x() + 0.0, Hp.y() + 0.0, Hp.z() + 0.0};
                        if (expected.count(key)) continue;
                        expected[key] = {h, k, l, sgn + 1, j};
                        order.push_back(key);
                    }
    ASSERT_EQ(r.rows.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Row& row = r.rows[i];
        const std::array<int, 5>& e = expected[order[i]];
        EXPECT_EQ((std::array<int, 5>{row.h, row.k, row.l, row.type, row.kIndex}), e) << i;
        const Eigen::Vector3d Hp(order[i][0], order[i][1], order[i][2]);
        EXPECT_NEAR(row.Q, 2 * pi * Hp.norm() / 4, 1e-9);
    }
}

TEST(ReflistCalc, MagneticAmplitudePolarisationAndFlippingRatioOfAFerromagnet)
{
    // Fe3+ at the origin of a 4 angstrom cube, 2 Bohr magnetons along the vertical c.
    std::unique_ptr<MagMode> p = hkltest::makePhase(4, 4, 4);
    p->volumeFraction = 1.0;
    const AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    addMagneticAtom(*p, atom, Eigen::Vector3cd(0, 0, 2));
    Model s = setupOf({p.get()}, 1.2);
    Limits l = box(1);
    l.Q = {1.5, 1.6}; // 2 pi / 4: the six (100)
    const Result r = generate(s, l);
    ASSERT_EQ(r.rows.size(), 6u);
    const double N = atom.scatteringLengthRe;
    for (const Row& row : r.rows) {
        const double sintl = 1.0 / 8;
        const double m = hkltest::p0 * hkltest::j0(atom, sintl) * 2;
        if (row.l != 0) { // Q along the moment: no magnetic scattering, the polarisation kept
            EXPECT_NEAR(row.Qm, 0, 1e-12);
            EXPECT_NEAR(row.R, 1, 1e-12);
            EXPECT_NEAR((row.P - Eigen::Matrix3d::Identity()).norm(), 0, 1e-9);
        } else { // Q horizontal: the whole moment; R = (N + m)^2 / (N - m)^2 for P = 1
            EXPECT_NEAR(row.Qm, m, 1e-9);
            EXPECT_NEAR(row.R, (N + m) * (N + m) / ((N - m) * (N - m)), 1e-9);
            // Along x (= Q) the polarisation becomes -(m^2 - N^2)/(N^2 + m^2): Blume-Maleev, M along z.
            EXPECT_NEAR(row.P(0, 0), (N * N - m * m) / (N * N + m * m), 1e-9);
            EXPECT_NEAR(row.P(2, 2), 1, 1e-9);
        }
        EXPECT_NEAR(row.alpha, row.l != 0 ? (row.l > 0 ? 0 : 180) : 90, 1e-9);
    }
    // X-rays: no magnetic part, and no beam polarisation, so no P element and no R, whatever the ranges say.
    s.radiation = QStringLiteral("xray");
    l.Qm = {5, 6};
    l.R = {3, 4};
    l.Pabs[2][2] = {0.5, 1};
    const Result x = generate(s, l);
    ASSERT_EQ(x.rows.size(), 6u);
    for (const Row& row : x.rows) {
        EXPECT_EQ(row.Qm, 0);
        EXPECT_TRUE(std::isnan(row.R)) << row.R;
        EXPECT_TRUE(row.P.array().isNaN().all()) << row.P;
    }
}

// Fe3+ at the origin of a 4 angstrom cube with 2 Bohr magnetons along a and 1 along c, the vertical c: the
// (1 0 1) family lies 45 degrees out of the horizontal plane, its matrix the Blume-Maleev one in the frame
// x along Q, z the part of c perpendicular to Q, y = z x x; (0 0 1) and (0 0 -1) lie along the vertical
// axis and scatter a magnetic part: no polarisation there (the flipping ratio needs only the field).
TEST(ReflistCalc, PolarisationOutOfTheHorizontalPlaneAndAlongTheVerticalAxis)
{
    std::unique_ptr<MagMode> p = hkltest::makePhase(4, 4, 4);
    p->volumeFraction = 1.0;
    const AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    const Eigen::Vector3d m(2, 0, 1);
    addMagneticAtom(*p, atom, m.cast<std::complex<double>>());
    Model s = setupOf({p.get()}, 1.2);
    s.p0 = 0.9;
    s.cellEfficiency = 0.95;
    const Limits l = box(1);
    const Result r = generate(s, l);
    const double N = atom.scatteringLengthRe;
    int tilted = 0, along = 0;
    for (const Row& row : r.rows) {
        const Eigen::Vector3d x = Eigen::Vector3d(row.h, row.k, row.l).normalized(), up(0, 0, 1);
        if (row.h == 0 && row.k == 0) {
            ++along;
            EXPECT_GT(row.Qm, 0.1);
            EXPECT_TRUE(row.P.array().isNaN().all()) << row.l << "\n" << row.P;
            EXPECT_NEAR(row.R, 1, 1e-12);
            continue;
        }
        if (row.h == 0 || row.k != 0 || row.l == 0) continue;
        ++tilted;
        const Eigen::Vector3d z = (up - x * x.dot(up)).normalized(), y = z.cross(x);
        const Eigen::Vector3d F = hkltest::p0 * hkltest::j0(atom, std::sqrt(2.0) / 8) * m;
        const Eigen::Vector3d M(0, F.dot(y), F.dot(z));
        for (int i = 0; i < 3; ++i) {
            // Real N and M (Blume 1963): I = N^2 + M^2 + 2N M.P, P'I = (N^2 - M^2) P + 2N M + 2M (M.P).
            const Eigen::Vector3d P = s.p0 * Eigen::Vector3d::Unit(i);
            const double I = N * N + M.squaredNorm() + 2 * N * M.dot(P);
            const Eigen::Vector3d PI = (N * N - M.squaredNorm()) * P + 2 * N * M + 2 * M * M.dot(P);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(row.P(i, j), s.cellEfficiency * PI(j) / I, 1e-9) << row.h << row.k << row.l << i << j;
        }
    }
    EXPECT_EQ(tilted, 4);
    EXPECT_EQ(along, 2);
}

TEST(ReflistCalc, ReflectionsThatScatterNothingHaveNoPolarisationOrFlippingRatio)
{
    // bcc iron, 2.2 Bohr magnetons along the vertical c on both atoms: h + k + l odd scatters nothing.
    const double a = 2.87;
    std::unique_ptr<MagMode> p = hkltest::makePhase(a, a, a);
    p->volumeFraction = 1.0;
    const AtomInfo corner = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    addMagneticAtom(*p, corner, Eigen::Vector3cd(0, 0, 2.2));
    addMagneticAtom(*p, elementAtom("MFE3", Eigen::Vector3d(0.5, 0.5, 0.5), 1.0, 0.0), Eigen::Vector3cd(0, 0, 2.2));
    const Model s = setupOf({p.get()}, 1.2);
    Limits l = box(1);
    l.Q = {2.0, 3.2}; // the six absent (100) and the twelve (110)
    // Ranges the scattering rows pass and a made-up R = 1 or P = 0 would fail: they cannot decide an absence.
    l.R = {1.01, 99};
    l.Pabs[2][2] = {0.5, 1};
    const Result r = generate(s, l);
    ASSERT_EQ(r.rows.size(), 18u);
    const double N = corner.scatteringLengthRe;
    for (const Row& row : r.rows) {
        if ((row.h + row.k + row.l) % 2 != 0) {
            EXPECT_NEAR(row.Fn, 0, 1e-9);
            EXPECT_NEAR(row.Qm, 0, 1e-9);
            EXPECT_TRUE(std::isnan(row.R)) << row.h << row.k << row.l << " R " << row.R;
            EXPECT_TRUE(row.P.array().isNaN().all()) << row.h << row.k << row.l << "\n" << row.P;
            continue;
        }
        // I+- = N^2 + |M_perp|^2 +- 2 N M_perp.z with M_perp = M - (M.q)q: both sin^2(alpha) of m along z.
        const double m = hkltest::p0 * hkltest::j0(corner, std::sqrt(2.0) / (2 * a)) * 2.2;
        const double s2 = std::pow(std::sin(row.alpha * pi / 180), 2);
        EXPECT_NEAR(row.R, (N * N + m * m * s2 + 2 * N * m * s2) / (N * N + m * m * s2 - 2 * N * m * s2), 1e-9)
            << row.h << row.k << row.l;
        EXPECT_TRUE(row.P.allFinite());
    }
    // Ranges no scattering row passes leave the absences alone, listed without numbers.
    l.R = {0, 0.5};
    l.Pabs[2][2] = {0, 1};
    const Result absent = generate(s, l);
    ASSERT_EQ(absent.rows.size(), 6u);
    for (const Row& row : absent.rows)
        EXPECT_TRUE(std::isnan(row.R));
}

TEST(ReflistCalc, EachCandidateIsARowOrAReason)
{
    std::unique_ptr<MagMode> p = cscl(4.12, 0.542, 0.9577);
    p->propagationVectorStar = {Eigen::Vector3d::Zero()};
    const Model s = setupOf({p.get()}, 1.5);
    struct Case
    {
        Candidate c;
        void (*limits)(Limits&);
        const char* reason; // empty: listed
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 0}, [](Limits&) {}, ""},
        {{0, 0, 0, 0, 0}, [](Limits&) {}, "the origin"},
        {{1, 0, 0, 0, 1}, [](Limits&) {}, "no satellites"},
        {{1, 0, 0, 0, 0}, [](Limits& l) { l.includeNuclear = false; }, "main reflections are not included"},
        {{1, 0, 0, 0, 0}, [](Limits& l) { l.Q = {0, 1.0}; }, "Q 1.52"},
        {{1, 0, 0, 0, 0}, [](Limits& l) { l.alpha = {0, 80}; }, "alpha 90"},
        {{9, 0, 0, 0, 0}, [](Limits&) {}, "limiting sphere"},
        {{1, 0, 0, 0, 0}, [](Limits& l) { l.Fn = {0.5, 1}; }, "F_N"},
        {{1, 0, 0, 0, 0}, [](Limits& l) { l.Qm = {0.5, 1}; }, "Q_M"},
        {{1, 0, 0, 0, 0}, [](Limits& l) { l.P[1][1] = {-1, 0.5}; }, "Pyy 1"},
        {{1, 0, 0, 0, 0}, [](Limits& l) { l.Pabs[0][1] = {0.5, 1}; }, "Pxy"},
        {{1, 0, 0, 0, 0}, [](Limits& l) { l.Rasy = {0.1, 1}; }, "R 1"},
    };
    for (const Case& c : cases) {
        Limits l = box(3);
        c.limits(l);
        Generation g(s, l);
        const Verdict v = g.test(c.c);
        const QString reason = QString::fromLatin1(c.reason);
        EXPECT_EQ(v.listed, reason.isEmpty()) << c.reason << " / " << v.reason.toStdString();
        if (!reason.isEmpty()) {
            EXPECT_TRUE(v.reason.contains(reason)) << v.reason.toStdString();
        }
    }
    // Every bound is inside its range.
    Limits l = box(3);
    const Row at = Generation(s, l).test({1, 1, 0, 0, 0}).row;
    l.Q = {at.Q, at.Q};
    l.alpha = {at.alpha, at.alpha};
    l.Fn = {at.Fn, at.Fn};
    l.Qm = {at.Qm, at.Qm};
    l.R = {at.R, at.R};
    // A listed candidate enters the register; the same indices again are a duplicate.
    Generation g(s, l);
    EXPECT_TRUE(g.test({1, 1, 0, 0, 0}).listed);
    EXPECT_EQ(g.test({1, 1, 0, 0, 0}).reason, QStringLiteral("listed before"));
    // With magnetic sites, a zero propagation vector's main reflections stay even without "nuclear".
    std::unique_ptr<MagMode> m = hkltest::makePhase(4, 4, 4);
    m->volumeFraction = 1.0;
    addMagneticAtom(*m, elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0), Eigen::Vector3cd(0, 0, 2));
    const Model ms = setupOf({m.get()}, 1.5);
    l = box(3);
    l.includeNuclear = false;
    Generation gm(ms, l);
    EXPECT_TRUE(gm.test({1, 0, 0, 0, 0}).listed);
}

TEST(ReflistCalc, AStopRequestEndsTheListWithWhatItHas)
{
    std::unique_ptr<MagMode> p = cscl(4.12, 0.542, 0.9577);
    const Model s = setupOf({p.get()}, 1.5);
    struct StopAt : Monitor
    {
        long long at, last = -1, total = 0;
        explicit StopAt(long long n) : at(n) {}
        void progress(long long done, long long t) override
        {
            last = done;
            total = t;
        }
        bool stopRequested() override { return last >= at; }
    };
    StopAt never(1LL << 40);
    const Result whole = generate(s, box(6), &never);
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(never.last, 13 * 13 * 13);
    EXPECT_EQ(never.total, 13 * 13 * 13);
    StopAt early(512);
    const Result part = generate(s, box(6), &early);
    EXPECT_TRUE(part.cancelled);
    EXPECT_LT(part.rows.size(), whole.rows.size());
    EXPECT_GT(part.rows.size(), 0u);
    for (std::size_t i = 0; i < part.rows.size(); ++i) // the rows it has are the first ones
        EXPECT_EQ(part.rows[i].h * 1000 + part.rows[i].k * 10 + part.rows[i].l,
                  whole.rows[i].h * 1000 + whole.rows[i].k * 10 + whole.rows[i].l);
}

TEST(ReflistCalc, HeaderLinesAndLargestIndices)
{
    std::unique_ptr<MagMode> p = cscl(4.12, 0.542, 0.9577);
    Model s = setupOf({p.get()}, 1.5);
    Limits l = box(3);
    l.Q = {0, 8.35};
    l.sintl = {0, 0.25};
    QStringList h = headerLines(s, l);
    ASSERT_EQ(h.size(), 4); // normal beam: the polarisation block is there
    EXPECT_EQ(h[0], QStringLiteral("! h: -3 - 3  k: -3 - 3  l: -3 - 3\n"));
    EXPECT_EQ(h[1], QStringLiteral("! Q: 0 - 8.35  sin\u03b8/\u03bb: 0 - 0.25  \u03b1: 0 - 180\n"));
    EXPECT_TRUE(h[2].startsWith(QStringLiteral("!  Pxx: -1 - 1   Pxy: -1 - 1   Pxz: -1 - 1\n! |Pxx|: 0 - 1  |Pxy|")));
    EXPECT_EQ(h[2].count('\n'), 6);
    EXPECT_EQ(h[3], QStringLiteral("! R: 0 - 99.99  |R-1|: 0 - 99.99\n"));
    // Four-circle with UB and accessible reflections: the angle line, no P block without... UB gives it.
    s.instrument.scattGeom = QStringLiteral("4 circle");
    h = headerLines(s, l);
    EXPECT_EQ(h.size(), 3); // no UB: no angles, no polarisation
    s.UB = Eigen::Matrix3d::Identity() * 0.2;
    l.accessible = true;
    l.th = {5, 120};
    h = headerLines(s, l);
    ASSERT_EQ(h.size(), 5);
    EXPECT_EQ(h[2], QStringLiteral("! 2\u03b8: 5 - 120  \u03c9: -360 - 360  \u03c7: -360 - 360  \u03c6: -360 - 360\n"));

    EXPECT_EQ(largestIndices(5, 5, 5, 90, 90, 90, 1.5), Eigen::Vector3i(6, 6, 6));
    EXPECT_EQ(largestIndices(5, 5, 5, 90, 90, 90, 4), Eigen::Vector3i(2, 2, 2));
    // Hexagonal a = 3, c = 5: d(100) = a sin 60 = 2.598, d(001) = 5.
    EXPECT_EQ(largestIndices(3, 3, 5, 90, 90, 120, 1.5), Eigen::Vector3i(3, 3, 6));
}

TEST(ReflistCalc, AccessibleReflectionsAreThoseWhoseSettingIsWithinTheLimits)
{
    // A four-circle diffractometer on a 4.12 angstrom cube with UB = B (axes along the instrument's).
    std::unique_ptr<MagMode> p = cscl(4.12, 0.542, 0.9577);
    Model s = setupOf({p.get()}, 1.5);
    s.instrument.scattGeom = QStringLiteral("4 circle");
    s.instrument.x = QStringLiteral("+x"), s.instrument.y = QStringLiteral("+y"), s.instrument.z = QStringLiteral("+z");
    s.instrument.setTrans();
    s.instrument.LR = s.instrument.thetasense = s.instrument.omegasense = 1;
    s.instrument.chisense = s.instrument.phisense = 1;
    s.UB = Eigen::Matrix3d::Identity() / 4.12;
    ASSERT_TRUE(s.anglesShown([] {
        Limits l;
        l.accessible = true;
        return l;
    }()));
    Limits l = box(3);
    l.accessible = true;
    l.th = {-60, 60};
    const Result r = generate(s, l);
    std::size_t expected = 0;
    for (int h = -3; h <= 3; ++h)
        for (int k = -3; k <= 3; ++k)
            for (int m = -3; m <= 3; ++m) {
                if (!h && !k && !m) continue;
                const double sinTheta = 1.5 * std::sqrt(double(h * h + k * k + m * m)) / (2 * 4.12);
                if (sinTheta < 1 && 2 * std::asin(sinTheta) * 180 / pi <= 60) ++expected;
            }
    EXPECT_GT(expected, 20u);
    EXPECT_EQ(r.rows.size(), expected);
    for (const Row& row : r.rows) {
        const double twoTheta = 2 * std::asin(1.5 * row.Q / (4 * pi)) * 180 / pi;
        EXPECT_NEAR(std::abs(row.angles[0]), twoTheta, 1e-6) << row.h << row.k << row.l;
    }
    // Unreachable beyond the limiting sphere even with limits that hold every angle.
    l.th = {-360, 360};
    Generation g(s, l);
    EXPECT_TRUE(g.test({6, 0, 0, 0, 0}).reason.contains(QStringLiteral("limiting sphere")));
}

// Off normal beam the crystal is turned to each reflection's setting, so the polarisation frame is the one
// measured there: x along Q, z the lab vertical carried back through that setting's rotation, y = z x x.
// Fe3+ at the origin of a 4 angstrom cube with a moment in no symmetric direction, UB = U / 4 with U a
// general rotation; P is the Blume-Maleev matrix in that frame, with or without the angle columns.
TEST(ReflistCalc, PolarisationIsInTheFrameOfEachReflectionsSetting)
{
    std::unique_ptr<MagMode> p = hkltest::makePhase(4, 4, 4);
    p->volumeFraction = 1.0;
    const AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    const Eigen::Vector3d m(2, 0.5, 1);
    addMagneticAtom(*p, atom, m.cast<std::complex<double>>());
    const Eigen::Matrix3d U =
        Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    const double N = atom.scatteringLengthRe;
    // The four-circle setting with chi in 90-180 turns the vertical over; in 0-90 it is (T UB)^-1 z's part
    // perpendicular to Q.
    const std::pair<const char*, int> geometries[] = {
        {"4 circle", 0}, {"4 circle", 1}, {"Cryocradle", 0}, {"minimum tilt", 0}};
    for (const auto& [geometry, quadrant] : geometries) {
        Model s = setupOf({p.get()}, 1.2);
        s.instrument.scattGeom = QString::fromLatin1(geometry);
        s.instrument.chiQuadrant = quadrant;
        s.instrument.x = QStringLiteral("+x"), s.instrument.y = QStringLiteral("+y"),
        s.instrument.z = QStringLiteral("+z");
        s.instrument.setTrans();
        s.instrument.LR = s.instrument.thetasense = s.instrument.omegasense = 1;
        s.instrument.chisense = s.instrument.phisense = 1;
        s.UB = U / 4;
        s.p0 = 0.9;
        Limits l = box(2);
        l.accessible = true;
        const Result withAngles = generate(s, l);
        l.accessible = false;
        const Result without = generate(s, l);
        std::map<std::array<int, 3>, Eigen::Matrix3d> plain;
        for (const Row& row : without.rows)
            plain[{row.h, row.k, row.l}] = row.P;
        int checked = 0;
        for (const Row& row : withAngles.rows) {
            const Eigen::Vector3d H(row.h, row.k, row.l);
            const Eigen::Matrix3d R =
                settingRotation(s.instrument, row.angles[1], row.angles[2], row.angles[3]);
            // The setting diffracts: Q lies in the horizontal scattering plane (to the angles' rounding).
            ASSERT_NEAR((R * U * H).z() / H.norm(), 0, 1e-4) << geometry << quadrant << " " << H.transpose();
            const Eigen::Vector3d x = H.normalized(), up = (R * U).transpose() * Eigen::Vector3d::UnitZ();
            const Eigen::Vector3d z = (up - x * x.dot(up)).normalized(), y = z.cross(x);
            const Eigen::Vector3d F = hkltest::p0 * hkltest::j0(atom, H.norm() / 8) * m;
            const Eigen::Vector3d M(0, F.dot(y), F.dot(z));
            if (M.norm() < 1e-3) continue;
            ++checked;
            for (int i = 0; i < 3; ++i) {
                const Eigen::Vector3d P = s.p0 * Eigen::Vector3d::Unit(i);
                const double I = N * N + M.squaredNorm() + 2 * N * M.dot(P);
                const Eigen::Vector3d PI = (N * N - M.squaredNorm()) * P + 2 * N * M + 2 * M * M.dot(P);
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(row.P(i, j), PI(j) / I, 1e-9)
                        << geometry << quadrant << " " << H.transpose() << " " << i << j;
            }
            ASSERT_TRUE(plain.count({row.h, row.k, row.l})) << geometry << quadrant << " " << H.transpose();
            EXPECT_NEAR((plain[{row.h, row.k, row.l}] - row.P).norm(), 0, 1e-12)
                << geometry << quadrant << " " << H.transpose();
        }
        EXPECT_GT(checked, 20) << geometry << quadrant;
    }
}
