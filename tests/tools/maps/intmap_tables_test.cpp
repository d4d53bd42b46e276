// The intensity map's tables against the physics of small structures and the core's reflections: the
// position texts, a ferromagnet's nuclear and magnetic intensities, centring absences, Friedel symmetry,
// satellites of k and -k, one phase alone with the fractions back, X-rays, further components and a stop.
#include "tools/maps/intmap_tables.h"

#include "hkl_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

#include <gtest/gtest.h>

using namespace hkltest;
using intmap::positionKey;

namespace {

constexpr double lambda = 0.84;

double sOf(const Eigen::Vector3d& H, double a) { return H.norm() / (2 * a); }

// A ferromagnet in P1: Fe3+ at the origin of a cubic cell, moment 2 muB along c.
struct Ferromagnet
{
    double a = 4.0;
    std::unique_ptr<MagMode> phase = makePhase(a, a, a);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    Ferromagnet()
    {
        phase->operators = {Symmetry_operator()};
        addMagneticAtom(*phase, atom, Eigen::Vector3cd(0, 0, 2));
    }
};

// bcc: Im-3m with one atom at the origin and its centring copy in the cell.
std::unique_ptr<MagMode> bccPhase(double a, double b)
{
    auto phase = makePhase(a, a, a);
    SpaceGroupSymbols sg;
    sg.getGenerators("Im-3m");
    phase->spaceGroup = "Im-3m";
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->crystalSystem = "cubic";
    AtomInfo atom("X", Eigen::Vector3d::Zero(), b, 0.0, 1.0, 0.0);
    addCellAtom(*phase, atom);
    atom.position = Eigen::Vector3d(0.5, 0.5, 0.5);
    phase->cellAtoms.push_back(new AtomInfo(atom));
    phase->sites.back()->cellAtomEnd = int(phase->cellAtoms.size());
    return phase;
}

intmap::Conditions neutrons()
{
    intmap::Conditions c;
    c.wavelength = lambda;
    return c;
}

// The core's reflection evaluated directly for one position.
double coreIntensity(const std::vector<MagMode*>& phases, const Eigen::Vector3d& H, int type, int kIndex, bool magnetic,
                     const QString& radiation = QStringLiteral("neutron"))
{
    hkl r(H.x(), H.y(), H.z(), phases, type, Eigen::Vector3d(0, 0, 1), kIndex);
    r.radiation = radiation;
    const MagMode& p = *phases.front();
    r.setdata(p.extinctionTensor.transpose(), lambda, p.scale.empty() ? 1.0 : p.scale.front(), false, false, true);
    r.calcFn();
    if (!magnetic) return r.nuclearIntensity;
    r.calcFm();
    return r.magneticIntensity;
}

class StopAfter : public intmap::TableMonitor
{
public:
    explicit StopAfter(int n) : limit(n) {}
    void progress(int done, int total) override
    {
        last = done;
        totals = total;
    }
    bool stopRequested() override { return last >= limit; }
    int last = 0, totals = 0, limit;
};

} // namespace

TEST(IntmapKeys, TextsOfPositionsAndBack)
{
    const struct
    {
        Eigen::Vector3d p;
        const char* text;
    } cases[] = {{{1, 0, -0.5}, "1 0 -0.5"},
                 {{1 + 1.0 / 3, 0, 0}, "1.33333 0 0"},
                 {{1 - 1.0 / 3, 0, 0}, "0.666667 0 0"},
                 {{-0.0, 2, 10}, "0 2 10"},
                 {{0.5, -0.25, 1e-7}, "0.5 -0.25 1e-07"}};
    for (const auto& c : cases) {
        EXPECT_EQ(positionKey(c.p), c.text);
        Eigen::Vector3d back;
        ASSERT_TRUE(intmap::keyPosition(c.text, &back));
        EXPECT_NEAR((back - c.p).norm(), 0, 5e-6) << c.text; // six digits
    }
    EXPECT_EQ(positionKey(1, -2, 0), "1 -2 0");
    Eigen::Vector3d p;
    for (const char* bad : {"", "1 2", "1 x 3", "1 2 3 4", "nan 0 0"})
        EXPECT_FALSE(intmap::keyPosition(bad, &p)) << bad;
}

TEST(IntmapTables, FerromagnetIntensitiesFollowThePhysics)
{
    Ferromagnet f;
    ASSERT_EQ(f.phase->propagationVectorStar.size(), 1u);
    intmap::Tables t;
    StopAfter never(1 << 30);
    EXPECT_TRUE(intmap::addComponent(t, {f.phase.get()}, 0, neutrons(), &never));
    EXPECT_EQ(never.totals, 9261);
    EXPECT_EQ(never.last, 9261);
    ASSERT_EQ(t.nuclearMaps.size(), 1u);
    ASSERT_EQ(t.magneticMaps.size(), 1u);
    ASSERT_EQ(t.propagationVectors.size(), 1u);
    // Every triple but the origin; k = 0 gives no H - k entries.
    EXPECT_EQ(t.nuclearMaps[0].size(), 9260);
    EXPECT_EQ(t.magneticMaps[0].size(), 9260);
    EXPECT_FALSE(t.nuclearMaps[0].contains("0 0 0"));
    const double b = f.atom.scatteringLengthRe;
    // |F_N|^2 = b^2; |Q_M|^2 = (p0 <j0> |m_perp|)^2 with m = 2 along c.
    const struct
    {
        Eigen::Vector3d H;
        double mPerp2;
    } cases[] = {{{1, 0, 0}, 4.0}, {{0, 0, 1}, 0.0}, {{1, 0, 1}, 2.0}, {{-2, 3, 1}, 4.0 * (1 - 1.0 / 14)}};
    for (const auto& c : cases) {
        const QString key = positionKey(int(c.H.x()), int(c.H.y()), int(c.H.z()));
        EXPECT_NEAR(t.nuclearMaps[0].value(key), b * b, 1e-9) << key.toStdString();
        const double amp = p0 * j0(f.atom, sOf(c.H, f.a));
        EXPECT_NEAR(t.magneticMaps[0].value(positionKey(c.H)), amp * amp * c.mPerp2, 1e-9) << key.toStdString();
    }
}

TEST(IntmapTables, CentringAbsencesAndFriedelSymmetry)
{
    const double b = 0.9450;
    auto bcc = bccPhase(2.8665, b);
    intmap::Tables t;
    intmap::addComponent(t, {bcc.get()}, 0, neutrons());
    const QMap<QString, double>& N = t.nuclearMaps[0];
    for (int h = -10; h <= 10; ++h)
        for (int k = -10; k <= 10; ++k)
            for (int l = -10; l <= 10; ++l) {
                const QString key = positionKey(h, k, l);
                const bool allowed = (h + k + l) % 2 == 0 && !(h == 0 && k == 0 && l == 0);
                EXPECT_EQ(N.contains(key), allowed) << key.toStdString();
                // The magnetic table tests the centring only (the same here).
                EXPECT_EQ(t.magneticMaps[0].contains(key), allowed) << key.toStdString();
                // Beyond the wavelength's reach (2d < lambda) there is no reflection: 0.
                const bool reached = 2 * 2.8665 / std::sqrt(double(h * h + k * k + l * l)) >= lambda;
                if (allowed) {
                    EXPECT_NEAR(N.value(key), reached ? 4 * b * b : 0.0, 1e-9) << key.toStdString();
                }
            }

    // An atom at a general position in P1: |F(H)| = |F(-H)|, nuclear and magnetic.
    auto p1 = makePhase(4, 5, 6, 80, 95, 100);
    p1->operators = {Symmetry_operator()};
    AtomInfo fe = elementAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.3);
    addMagneticAtom(*p1, fe, Eigen::Vector3cd(1, -2, 0.5));
    AtomInfo o = elementAtom("O", Eigen::Vector3d(0.6, 0.15, 0.8), 1.0, 0.5);
    addCellAtom(*p1, o);
    intmap::Tables u;
    intmap::addComponent(u, {p1.get()}, 0, neutrons());
    int compared = 0;
    for (auto it = u.nuclearMaps[0].constBegin(); it != u.nuclearMaps[0].constEnd(); ++it) {
        Eigen::Vector3d H;
        ASSERT_TRUE(intmap::keyPosition(it.key(), &H));
        const QString minus = positionKey(int(-H.x()), int(-H.y()), int(-H.z()));
        EXPECT_NEAR(it.value(), u.nuclearMaps[0].value(minus, -1), 1e-9 * std::max(1.0, it.value()));
        EXPECT_NEAR(u.magneticMaps[0].value(positionKey(H)), u.magneticMaps[0].value(positionKey(Eigen::Vector3d(-H)), -1),
                    1e-9);
        ++compared;
    }
    EXPECT_EQ(compared, 9260);
    // Not all equal: the atom off the origin makes the structure factor vary.
    EXPECT_NE(u.nuclearMaps[0].value("1 0 0"), u.nuclearMaps[0].value("1 1 0"));
}

TEST(IntmapTables, SatellitesOfKAndMinusK)
{
    const struct
    {
        Eigen::Vector3d k;
        int entries;
        const char* plus;
        const char* minus; // "" when -k is equivalent to k
    } cases[] = {{{0, 0, 0.5}, 9261, "1 0 -0.5", ""}, {{1.0 / 3, 0, 0}, 2 * 9261, "1.33333 0 0", "0.666667 0 0"}};
    for (const auto& c : cases) {
        Ferromagnet f;
        f.phase->propagationVectorStar = {c.k};
        intmap::Tables t;
        intmap::addComponent(t, {f.phase.get()}, 0, neutrons());
        ASSERT_EQ(t.magneticMaps.size(), 1u);
        EXPECT_EQ(t.propagationVectors[0], c.k);
        const QMap<QString, double>& M = t.magneticMaps[0];
        EXPECT_EQ(M.size(), c.entries);
        ASSERT_TRUE(M.contains(c.plus));
        Eigen::Vector3d at;
        intmap::keyPosition(c.plus, &at);
        const Eigen::Vector3d H = (at - c.k).array().round();
        EXPECT_NEAR(M.value(c.plus), coreIntensity({f.phase.get()}, H, 2, 0, true), 1e-12) << c.plus;
        EXPECT_GT(M.value(c.plus), 0);
        if (*c.minus) {
            ASSERT_TRUE(M.contains(c.minus));
            intmap::keyPosition(c.minus, &at);
            const Eigen::Vector3d Hm = (at + c.k).array().round();
            EXPECT_NEAR(M.value(c.minus), coreIntensity({f.phase.get()}, Hm, 0, 0, true), 1e-12);
        }
    }
}

TEST(IntmapTables, OnlyTheCurrentPhaseAndTheFractionsComeBack)
{
    Ferromagnet f;
    auto other = bccPhase(3.0, 0.6);
    f.phase->volumeFraction = 0.75;
    other->volumeFraction = 0.25;
    const std::vector<MagMode*> phases = {other.get(), f.phase.get()};
    intmap::Tables t;
    intmap::addComponent(t, phases, 1, neutrons());
    EXPECT_EQ(other->volumeFraction, 0.25);
    EXPECT_EQ(f.phase->volumeFraction, 0.75);
    // (1 0 0) is forbidden in bcc but not in P1: only the ferromagnet shows, with its own fraction.
    const double b = f.atom.scatteringLengthRe;
    EXPECT_NEAR(t.nuclearMaps[0].value("1 0 0"), 0.75 * b * b, 1e-9);
    ASSERT_TRUE(t.nuclearMaps[0].contains("1 1 0"));
    EXPECT_NEAR(t.nuclearMaps[0].value("1 1 0"), 0.75 * b * b, 1e-9);
}

TEST(IntmapTables, XraysFurtherComponentsAndAStop)
{
    Ferromagnet f;
    intmap::Conditions x = neutrons();
    x.radiation = "xray";
    intmap::Tables t;
    intmap::addComponent(t, {f.phase.get()}, 0, x);
    ASSERT_EQ(t.magneticMaps.size(), 1u);
    EXPECT_TRUE(t.magneticMaps[0].isEmpty());
    EXPECT_EQ(t.nuclearMaps[0].size(), 9260);
    EXPECT_NEAR(t.nuclearMaps[0].value("1 0 0"), coreIntensity({f.phase.get()}, {1, 0, 0}, 1, 0, false, "xray"), 0);
    EXPECT_GT(t.nuclearMaps[0].value("1 0 0"), 100); // the ion's electrons, not a neutron length

    // A second component of two vectors: one more magnetic table each, the nuclear one stays.
    f.phase->propagationVectorStar = {Eigen::Vector3d::Zero(), Eigen::Vector3d(0, 0, 0.5)};
    intmap::addComponent(t, {f.phase.get()}, 0, neutrons());
    EXPECT_EQ(t.nuclearMaps.size(), 1u);
    EXPECT_EQ(t.magneticMaps.size(), 3u);
    EXPECT_EQ(t.propagationVectors.size(), 3u);

    // A stop ends the run at once; every table of the run is still there, the fractions back.
    f.phase->volumeFraction = 0.5;
    intmap::Tables s;
    StopAfter stop(100);
    EXPECT_FALSE(intmap::addComponent(s, {f.phase.get()}, 0, neutrons(), &stop));
    EXPECT_EQ(stop.last, 100);
    EXPECT_EQ(stop.totals, 2 * 9261);
    EXPECT_EQ(f.phase->volumeFraction, 0.5);
    ASSERT_EQ(s.nuclearMaps.size(), 1u);
    ASSERT_EQ(s.magneticMaps.size(), 2u);
    EXPECT_EQ(s.nuclearMaps[0].size(), 100);
    EXPECT_TRUE(s.magneticMaps[1].isEmpty());
}
