// The multi-k sum on real phases committed into a document as the structure panels commit them: two collinear phases with k = (1/2 0 0) and
// (0 1/2 0) on a simple cubic iron lattice, a helix along c, the rotating-phase test at its 1 degree edge,
// hidden sites, phases with fewer magnetic sites, domain numbers past a phase's domains, and the labels.
#include "tools/detached/multik_calc.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "project_host.h"
#include "widget_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

using Eigen::Vector3d;
constexpr double kPi = 3.14159265358979323846;

TEST(MultikPerpendicular, OneDegreeEdge)
{
    struct Case
    {
        double degrees;
        bool rotating;
    };
    for (const Case& c : {Case{90, true}, Case{89.5, true}, Case{90.9, true}, Case{88.9, false}, Case{91.1, false},
                          Case{0, false}, Case{180, false}}) {
        const double t = c.degrees * kPi / 180;
        EXPECT_EQ(multik::perpendicular(Vector3d(2, 0, 0), Vector3d(std::cos(t), std::sin(t), 0)), c.rotating)
            << c.degrees;
    }
    // A zero part has no angle.
    EXPECT_FALSE(multik::perpendicular(Vector3d(1, 0, 0), Vector3d::Zero()));
    EXPECT_FALSE(multik::perpendicular(Vector3d::Zero(), Vector3d::Zero()));
}

TEST(MultikLabel, RoundsToTwoDecimalsAndNamesAComplexSum)
{
    using C = std::complex<double>;
    Eigen::Vector3cd real(C(1.5, 0), C(2, 0), C(-0.004, 0));
    EXPECT_EQ(multik::spinLabel(Vector3d(1.5, 2.0, -0.004), real), QStringLiteral("(1.5 2 0)"));
    EXPECT_EQ(multik::spinLabel(Vector3d(1.5, 2.0, 0), Eigen::Vector3cd(C(1, 0.0005), C(0, 0), C(0, 0))),
              QStringLiteral("(1.5 2 0)"));
    EXPECT_EQ(multik::spinLabel(Vector3d(0.333, -1.256, 0), Eigen::Vector3cd(C(1, 0), C(0, 0.5), C(0.125, -0.002))),
              QStringLiteral("(0.33 -1.26 0), Fourier coeff.: (1 0 0.13) + i(0 0.5 0)"));
}

class Multik : public ::testing::Test
{
protected:
    void SetUp() override { clearTestSettings(); }
    // Simple cubic iron (a = 4 A, P1), one magnetic atom at the origin with moment R + iI and vector k,
    // committed into the first phase; `shown` false hides the site.
    void phase(const Vector3d& k, const Vector3d& R, const Vector3d& I, bool shown = true)
    {
        commit(0, k, R, I, shown);
    }
    // The same into a new phase, as a duplicated phase typed anew.
    void addPhase(const Vector3d& k, const Vector3d& R, const Vector3d& I)
    {
        commit(int(doc.project.phases().size()), k, R, I, true);
    }
    void commit(int index, const Vector3d& k, const Vector3d& R, const Vector3d& I, bool shown)
    {
        phaseedit::PhaseEdit record = doc.recordOfGroup(QStringLiteral("P1"), (structurecalc::Cell() << 4, 4, 4, 90, 90, 90).finished());
        record.sites = {ProjectHost::siteRow(QStringLiteral("MFE3"), Vector3d::Zero(), 0.3)};
        record.sites[0].show = shown;
        record.k = k;
        record.spins = {{R[0], R[1], R[2], I[0], I[1], I[2], 0}};
        const QString refused = doc.commitPhase(record, index);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    std::vector<const MagMode*> phases() const
    {
        return std::vector<const MagMode*>(doc.project.phases().begin(), doc.project.phases().end());
    }
    scenebuild::BlockFrame frame(const Vector3d& upper) const
    {
        return scenebuild::BlockFrame::fromCell(4, 4, 4, 90, 90, 90, Vector3d::Zero(), upper);
    }
    std::vector<multik::SiteRotation> rotations(const std::vector<const MagMode*>& of,
                                                const scenebuild::BlockFrame& f) const
    {
        std::vector<multik::SiteRotation> r;
        for (std::size_t j = 0; j < of.front()->magneticSites.size(); ++j)
            r.push_back(multik::rotatingPhase(of, int(j), f));
        return r;
    }
    std::vector<multik::SiteRotation> rotations(const scenebuild::BlockFrame& f) const
    {
        return rotations(phases(), f);
    }
    ProjectHost doc;
};

TEST_F(Multik, TwoCollinearPhasesAddAtEveryTranslation)
{
    phase({0.5, 0, 0}, {0, 0, 2}, {0, 0, 0});
    addPhase({0, 0.5, 0}, {1, 0, 0}, {0, 0, 0});
    ASSERT_EQ(phases().size(), 2u);
    const auto f = frame({1, 1, 1});
    const auto rot = rotations(f);
    EXPECT_EQ(rot[0].phase, -1); // neither is rotating
    const auto drawn = multik::positions(phases(), 1, f, {}, rot);
    ASSERT_EQ(drawn.size(), 8u); // the corners of one cell
    for (const multik::Position& p : drawn) {
        // m(T) = 2 (-1)^na c + (-1)^nb a, each component along its unit cell axis.
        const Vector3d expected((p.T[1] == 0 ? 1 : -1), 0, 2 * (p.T[0] == 0 ? 1 : -1));
        EXPECT_TRUE(p.R.isApprox(expected, 1e-9)) << p.T.transpose() << " | " << p.R.transpose();
        EXPECT_TRUE(p.Rs.isApprox(p.R, 1e-12));
        EXPECT_NEAR(p.A.imag().norm(), 0, 1e-9);
        EXPECT_TRUE(p.P.isApprox(4 * p.T - Vector3d(2, 2, 2), 1e-9)); // centred on the block
    }
}

TEST_F(Multik, AHelixRotatesAndAStaticPhaseIsItsConeAxis)
{
    // Helix in the a-b plane, k = (0 0 1/4): the moment turns by 90 degrees from cell to cell along c.
    phase({0, 0, 0.25}, {1.5, 0, 0}, {0, 1.5, 0});
    const auto f = frame({0.5, 0.5, 3});
    auto rot = rotations(f);
    ASSERT_EQ(rot[0].phase, 0);
    EXPECT_TRUE(rot[0].E1.isApprox(Vector3d(1.5, 0, 0), 1e-9));
    EXPECT_TRUE(rot[0].E2.isApprox(Vector3d(0, 1.5, 0), 1e-9));
    EXPECT_NEAR(rot[0].radius, 0.75, 1e-12);
    auto drawn = multik::positions(phases(), 1, f, {}, rot);
    ASSERT_EQ(drawn.size(), 4u); // nc = 0 .. 3
    for (const multik::Position& p : drawn) {
        const double t = 2 * kPi * 0.25 * p.T[2];
        // Re((R + iI) e^{it}) = R cos t - I sin t
        EXPECT_NEAR((p.R - Vector3d(1.5 * std::cos(t), -1.5 * std::sin(t), 0)).norm(), 0, 1e-9);
        EXPECT_NEAR(p.Rs.norm(), 0, 1e-12);
        EXPECT_TRUE(p.rotatingContributes);
    }

    // A ferromagnetic phase along c on the same atom: never rotating, it is the static part.
    addPhase({0, 0, 0}, {0, 0, 0.8}, {0, 0, 0});
    rot = rotations(f);
    EXPECT_EQ(rot[0].phase, 0);
    drawn = multik::positions(phases(), 1, f, {}, rot);
    ASSERT_EQ(drawn.size(), 4u);
    for (const multik::Position& p : drawn) {
        EXPECT_TRUE(p.Rs.isApprox(Vector3d(0, 0, 0.8), 1e-9));
        EXPECT_NEAR(p.R[2], 0.8, 1e-9);
    }

    // The helix's site hidden: it adds nothing, yet stays the rotating phase.
    phase({0, 0, 0.25}, {1.5, 0, 0}, {0, 1.5, 0}, false);
    ASSERT_EQ(doc.project.phases()[0]->plotControls.show, std::vector<bool>{false});
    rot = rotations(f);
    EXPECT_EQ(rot[0].phase, 0);
    drawn = multik::positions(phases(), 1, f, {}, rot);
    for (const multik::Position& p : drawn) {
        EXPECT_TRUE(p.R.isApprox(Vector3d(0, 0, 0.8), 1e-9));
        EXPECT_FALSE(p.rotatingContributes);
    }
}

TEST_F(Multik, PhasesWithFewerSitesOrDomainsAreSkippedNotRead)
{
    phase({0.5, 0, 0}, {0, 0, 2}, {0, 0, 0});
    addPhase({0, 0.5, 0}, {1, 0, 0}, {0, 0, 0});
    const auto f = frame({0.5, 0.5, 0.5});
    // A domain number past every phase's domains uses their first.
    auto drawn = multik::positions(phases(), 7, f, {}, rotations(f));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].R.isApprox(Vector3d(1, 0, 2), 1e-9));
    // The second phase loses its magnetic sites (a list edited since): the first phase alone is summed. The
    // odd phase is a copy handed to the sum, the document keeps its own.
    MagMode edited(*doc.project.phases()[1]);
    edited.magneticSites.clear();
    std::vector<const MagMode*> odd = {phases()[0], &edited};
    drawn = multik::positions(odd, 1, f, {}, rotations(odd, f));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].R.isApprox(Vector3d(0, 0, 2), 1e-9));
    // Its domain lists gone too: still no read past them (the phase gets its atoms back to delete them).
    std::vector<std::vector<AtomInfo*>> kept;
    std::swap(kept, edited.magneticCellAtoms);
    edited.magneticSites = {0};
    drawn = multik::positions(odd, 1, f, {}, rotations(odd, f));
    std::swap(kept, edited.magneticCellAtoms);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].R.isApprox(Vector3d(0, 0, 2), 1e-9));
}

} // namespace
