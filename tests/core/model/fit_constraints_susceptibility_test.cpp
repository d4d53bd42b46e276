// Symmetry ties of local susceptibility tensors in the constraint expansion of the refinement: the tied
// tensor must be invariant under the site operations in oblique cells too.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "hkl_test_helpers.h"
#include "magmode_test_helpers.h"
#include "model/polmat.h"

namespace {

using Vec6 = Eigen::Matrix<double, 6, 1>;
using magmode_test::closeGroup;
using magmode_test::mat;
using Gen = std::pair<Eigen::Matrix3d, Eigen::Vector3d>;

// A local-susceptibility phase with the given operations and one magnetic site per position, each with
// the restriction code of its position; parameter layout without structural section.
std::unique_ptr<MagMode> susceptibilityPhase(const std::vector<Gen>& generators, double a, double c,
                                             double angle, double gamma,
                                             const std::vector<Eigen::Vector3d>& positions)
{
    auto p = hkltest::makePhase(a, a, c, angle, angle, gamma);
    p->operators = closeGroup(generators);
    p->localSusceptibility = true;
    for (const Eigen::Vector3d& r : positions) {
        hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", r, 1.0, 0.3), Eigen::Vector3cd::Zero());
        p->sites.back()->betaConstraint = p->getBetaConstraint(r);
    }
    p->firstParameterIndex = 0;
    p->countModeFitParams(false, false, 1);
    return p;
}

// The constraint expansion of a model over the phase with every parameter fixed.
struct Expansion
{
    Eigen::VectorXd fixed;
    std::unique_ptr<polmat<double>> m;
    Expansion(MagMode* phase, const Eigen::VectorXd& full) : fixed(full)
    {
        std::vector<hkl> obs{
            hkltest::reflection(phase, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
        m = std::make_unique<polmat<double>>(
            obs, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1), std::vector<PowderPattern*>{},
            Eigen::VectorXd(0), &fixed, Eigen::VectorXi::Zero(full.size()), Eigen::MatrixXd(0, 5), 1, false,
            false, false, Eigen::Vector2i(0, 1), Eigen::Vector3d(1, 1, 1));
        m->createMaps();
    }
    Eigen::VectorXd operator()(Eigen::VectorXd full) const
    {
        Eigen::VectorXd x = m->freeParams;
        m->apply_constraints(x, full);
        return full;
    }
};

// Largest change of the tensor (chi11 chi22 chi33 chi12 chi13 chi23, local frame) under the site
// operations at the position, with the rotations turned into Cartesian ones by the cell vectors.
double largestDeviation(const MagMode& p, const Eigen::Vector3d& position, const Vec6& chi)
{
    Eigen::Matrix3d A;
    for (int i = 0; i < 3; ++i)
        A.col(i) = p.realBasisVectors[static_cast<size_t>(i)];
    Eigen::Matrix3d F;
    F.col(0) = A.col(1).cross(A.col(2)).normalized();
    F.col(2) = A.col(2).normalized();
    F.col(1) = F.col(2).cross(F.col(0));
    Eigen::Matrix3d X;
    X << chi(0), chi(3), chi(4), chi(3), chi(1), chi(5), chi(4), chi(5), chi(2);
    X = F * X * F.transpose();
    double worst = 0.0;
    for (const Eigen::Matrix3d& R : p.siteRotations(position)) {
        const Eigen::Matrix3d Rc = A * R * A.inverse();
        worst = std::max(worst, (Rc * X * Rc.transpose() - X).cwiseAbs().maxCoeff());
    }
    return worst;
}

} // namespace

TEST(RefinementConstraints, LocalSusceptibilityTiesKeepTheSiteSymmetry)
{
    const Eigen::Vector3d O = Eigen::Vector3d::Zero();
    const Eigen::Matrix3d inversion = -Eigen::Matrix3d::Identity();
    // P6/mmm on hexagonal axes: mirrors x,x,z (code 6), x,-x,z (code 7), 2x,x,z (no named pattern) and
    // the six-fold axis (code 16).
    const std::vector<Gen> p6mmm = {
        {mat(1, -1, 0, 1, 0, 0, 0, 0, 1), O}, {mat(1, -1, 0, 0, -1, 0, 0, 0, -1), O}, {inversion, O}};
    // R-3m on rhombohedral axes: three-fold along [111] (code 18), mirror x,x,z (code 6).
    const std::vector<Gen> r3m = {
        {mat(0, 0, 1, 1, 0, 0, 0, 1, 0), O}, {mat(0, -1, 0, -1, 0, 0, 0, 0, -1), O}, {inversion, O}};
    // Pm-3m: three-fold along [1-11] (no named pattern), four-fold along a (code 12).
    const std::vector<Gen> pm3m = {
        {mat(0, -1, 0, 1, 0, 0, 0, 0, 1), O}, {mat(0, 0, 1, 1, 0, 0, 0, 1, 0), O}, {inversion, O}};
    struct Case
    {
        const char* name;
        std::unique_ptr<MagMode> phase;
        std::vector<int> codes;
    };
    std::vector<Case> cases;
    cases.push_back({"P6/mmm",
                     susceptibilityPhase(p6mmm, 5.0, 7.0, 90, 120,
                                         {{0.2, 0.2, 0.3}, {0.2, 0.8, 0.3}, {0.4, 0.2, 0.3}, {0, 0, 0.3}}),
                     {6, 7, TensorRestriction::unnamedCode, 16}});
    cases.push_back({"R-3m rhombohedral axes",
                     susceptibilityPhase(r3m, 5.5, 5.5, 55, 55, {{0.2, 0.2, 0.2}, {0.2, 0.2, 0.3}}),
                     {18, 6}});
    cases.push_back({"Pm-3m",
                     susceptibilityPhase(pm3m, 5.0, 5.0, 90, 90, {{0.2, 0.8, 0.2}, {0.2, 0, 0}}),
                     {TensorRestriction::unnamedCode, 12}});

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MagMode& p = *c.phase;
        const int n = static_cast<int>(p.magneticSites.size());
        ASSERT_EQ(static_cast<size_t>(n), c.codes.size());
        Eigen::VectorXd full(p.totalParameterCount);
        for (Eigen::Index k = 0; k < full.size(); ++k)
            full(k) = u(rng);
        const Expansion expand(&p, full);
        const Eigen::VectorXd out = expand(full);
        for (int s = 0; s < n; ++s) {
            SCOPED_TRACE(s);
            const AtomInfo& site = *p.sites[static_cast<size_t>(p.magneticSites[static_cast<size_t>(s)])];
            EXPECT_EQ(site.betaConstraint, c.codes[static_cast<size_t>(s)]);
            const Vec6 before = full.segment<6>(7 * s);
            const Vec6 chi = out.segment<6>(7 * s);
            // The random tensor breaks the symmetry; the tied one keeps it.
            EXPECT_GT(largestDeviation(p, site.position, before), 0.01);
            EXPECT_LT(largestDeviation(p, site.position, chi), 1e-9);
            // Free components keep their values; the tied ones went to the fixed values as well.
            const TensorRestriction r = p.localChiRestriction(site);
            for (int k = 0; k < 6; ++k) {
                if (r.isFree(k)) {
                    EXPECT_EQ(chi(k), before(k));
                }
                EXPECT_EQ(expand.fixed(7 * s + k), chi(k));
            }
            // The seventh entry (field magnitude) is not touched.
            EXPECT_EQ(out(7 * s + 6), full(7 * s + 6));
        }
    }
}

TEST(RefinementConstraints, LocalSusceptibilityTiesOnlyInSusceptibilityPhases)
{
    const Eigen::Vector3d O = Eigen::Vector3d::Zero();
    auto p = susceptibilityPhase({{mat(0, -1, 0, 1, 0, 0, 0, 0, 1), O}}, 4.0, 6.0, 90, 90, {{0, 0, 0.1}});
    ASSERT_EQ(p->sites[0]->betaConstraint, 8);
    p->localSusceptibility = false;
    Eigen::VectorXd full(p->totalParameterCount);
    full.setLinSpaced(1.0, static_cast<double>(full.size()));
    const Expansion expand(p.get(), full);
    EXPECT_EQ(expand(full), full);
}
