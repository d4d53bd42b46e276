// Displacement and local-susceptibility restrictions of sites in several space groups, checked against the
// site operations and the number of independent tensor components that cctbx gives for each site
// (data/site_restriction_reference.txt, written by make_site_restriction_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {

// The defaults mark data that was not read: free stays -1 and siteOperations stays empty, and the
// test asserts against both.
struct SiteCase
{
    std::string name, centring;
    double cell[6] = {};
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    int free = -1;
    std::string pointGroup;
    // The operators of the whole space group with their translations, whereas siteOperations holds
    // only the rotation parts that the reference gives for this position.
    std::vector<Symmetry_operator> operators;
    std::vector<Eigen::Matrix3d> siteOperations;
};

// Reads keyword lines into the latest case. An ops or site line gives a count n, and the next n
// lines hold one operation each.
std::vector<SiteCase> readCases()
{
    std::vector<SiteCase> cases;
    std::ifstream in(std::string(QUORVEX_TEST_DATA) + "/site_restriction_reference.txt");
    std::string line;
    // Takes the next line of the file, overwriting the shared variable line. The caller's stream s
    // works on its own copy of the keyword line and is not disturbed. Numbers missing from a short
    // line stay 0.
    auto numbers = [&](int n) {
        std::vector<double> v(static_cast<size_t>(n));
        std::getline(in, line);
        std::istringstream s(line);
        for (double& x : v)
            s >> x;
        return v;
    };
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        // A blank line leaves key empty, so the empty test must come before key[0].
        if (key.empty() || key[0] == '#') continue;
        if (key == "case") {
            cases.emplace_back();
            s >> cases.back().name;
            continue;
        }
        // Data ahead of the first case line has no case to go to and is dropped; without this test
        // back() would be called on an empty vector.
        if (cases.empty()) continue;
        SiteCase& c = cases.back();
        if (key == "cell") {
            for (double& x : c.cell)
                s >> x;
        } else if (key == "centring") {
            s >> c.centring;
        } else if (key == "position") {
            s >> c.position[0] >> c.position[1] >> c.position[2];
        } else if (key == "free") {
            s >> c.free >> c.pointGroup;
        } else if (key == "ops" || key == "site") {
            int n = 0;
            s >> n;
            for (int i = 0; i < n; ++i) {
                // An ops line has nine rotation elements and three translation components, a site
                // line only the nine elements. Both give the rotation row by row, the order in
                // which the comma initializer fills R.
                const std::vector<double> v = numbers(key == "ops" ? 12 : 9);
                Eigen::Matrix3d R;
                R << v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8];
                if (key == "ops")
                    c.operators.emplace_back(R, Eigen::Vector3d(v[9], v[10], v[11]), 1);
                else
                    c.siteOperations.push_back(R);
            }
        }
    }
    return cases;
}

// Cartesian cell vectors (columns) from the cell constants, a along x and b in the x-y plane.
Eigen::Matrix3d cartesianCell(const double* cell)
{
    const double d = 3.141592653589793 / 180.0;
    const double ca = std::cos(cell[3] * d), cb = std::cos(cell[4] * d), cg = std::cos(cell[5] * d),
                 sg = std::sin(cell[5] * d);
    Eigen::Matrix3d A = Eigen::Matrix3d::Zero();
    A.col(0) = Eigen::Vector3d(cell[0], 0, 0);
    A.col(1) = Eigen::Vector3d(cell[1] * cg, cell[1] * sg, 0);
    // The direction of c follows from its angles to a and b: cx = cos(beta), and cx cos(gamma) +
    // cy sin(gamma) = cos(alpha). With 90, 90 and 120 degrees both are 0 and c lies along z. The
    // third component makes the direction a unit vector before it is scaled by the length.
    const double cx = cb, cy = (ca - cb * cg) / sg;
    A.col(2) = cell[2] * Eigen::Vector3d(cx, cy, std::sqrt(1 - cx * cx - cy * cy));
    return A;
}

// The local susceptibility frame in the same Cartesian axes: x along a*, z along c, y = z x x.
Eigen::Matrix3d localFrame(const Eigen::Matrix3d& A)
{
    Eigen::Matrix3d F;
    // b x c is normal to b and c and so points along a*. Being normal to c as well, it gives with
    // the unit vector along c a y axis that is already of unit length. F is thus orthonormal and
    // its transpose is its inverse, which the test uses to turn tensors.
    F.col(0) = A.col(1).cross(A.col(2)).normalized();
    F.col(2) = A.col(2).normalized();
    F.col(1) = F.col(2).cross(F.col(0));
    return F;
}

TensorRestriction::Vector6 randomComponents(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    TensorRestriction::Vector6 v;
    for (int k = 0; k < 6; ++k)
        v[k] = u(rng);
    return v;
}

// Stands for a restriction that has no pattern code of its own. Such sites are still tested in
// full through the number of free components and the invariance of the tensors.
constexpr int unnamed = TensorRestriction::unnamedCode;

// The pattern code of each site (hand assignment from the site symmetry and its directions).
const std::map<std::string, int> expectedCodes = {
    {"P1_general", 0},
    {"P-1_centre", 0},
    {"P2/c_2_along_b", 1},
    {"P2/c_general", 0},
    {"Pnma_mirror", 1},
    {"Pnma_-1", 0},
    {"Pmmm_mmm", 4},
    {"P4/mmm_4/mmm", 8},
    {"P4/mmm_4mm", 8},
    {"P4/mmm_m.2m_x,x,0", 5},
    {"P4/mmm_mirror_x,x,z", 6},
    {"P4/mmm_mirror_x,-x,z", 7},
    {"I4/mmm_4mm", 8},
    {"I4/mmm_mirror_0,y,z", 3},
    {"Pm-3m_m-3m", 17},
    {"Pm-3m_4mm_along_a", 12},
    {"Pm-3m_4mm_along_b", unnamed},
    {"Pm-3m_4mm_along_c", 8},
    {"Pm-3m_3m_along_[111]", 18},
    {"Pm-3m_3m_along_[1-11]", unnamed},
    {"Pm-3m_3m_along_[-111]", unnamed},
    {"Pm-3m_mirror_x,y,x", unnamed},
    {"Pm-3m_mirror_x,x,z", 6},
    {"Pm-3m_mirror_x,y,y", 10},
    {"Pm-3m_mm2_0,y,y", 9},
    {"Pm-3m_general", 0},
    {"Pa-3_3_along_[1-11]", unnamed},
    {"Fm-3m_-43m", 17},
    {"Fm-3m_4mm", 12},
    {"Fm-3m_3m", 18},
    {"Fm-3m_mirror_x,x,z", 6},
    {"P6/mmm_6/mmm", 16},
    {"P6/mmm_6mm", 16},
    {"P6/mmm_-6m2", 16},
    {"P6/mmm_mirror_x,2x,z", 15},
    {"P6/mmm_mirror_2x,x,z", unnamed},
    {"P6/mmm_mirror_x,0,z", 13},
    {"P6/mmm_mirror_0,y,z", unnamed},
    {"P6/mmm_mirror_x,x,z", 6},
    {"P6/mmm_mirror_x,-x,z", 7},
    {"P6/mmm_mm2_x,2x,0", 14},
    {"P-3m1_2_along_[100]", 15},
    {"P3_3", 16},
    {"R-3m:H_3m", 16},
    {"R-3m:H_2_along_[100]", 15},
    {"R-3m:H_mirror_x,-x,z", 7},
    {"R-3m:R_-3m", 18},
    {"R-3m:R_3m", 18},
    {"R-3m:R_mirror_x,x,z", 6},
    {"R-3m:R_2_along_[01-1]", 10},
};

} // namespace

TEST(MagModeSiteRestrictions, InvariantUnderTheSiteOperationsWithTheIndependentCount)
{
    const std::vector<SiteCase> cases = readCases();
    // Together with the lookup by name below, this notices a case that is added to the data file
    // or to the table but not to both.
    ASSERT_EQ(cases.size(), expectedCodes.size());
    // The fixed seed makes the trial tensors the same in each run, so a failure can be repeated.
    std::mt19937 rng(2024);
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.name + " (" + c.pointGroup + ")");
        ASSERT_FALSE(c.siteOperations.empty());
        ASSERT_GT(c.free, 0);
        MagMode p;
        p.operators = c.operators;
        p.centringLetter = QString::fromStdString(c.centring);
        setCell(p, c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);

        // The program finds the same site symmetry (each rotation once).
        EXPECT_EQ(p.siteRotations(c.position).size(), c.siteOperations.size());

        // beta refers to the fractional axes and chi to the local Cartesian frame. The relations
        // between components differ, but the number of free ones is a property of the site
        // symmetry and must be equal.
        const TensorRestriction beta = p.betaRestriction(c.position);
        const TensorRestriction chi = p.localChiRestriction(c.position);
        EXPECT_EQ(beta.freeCount(), c.free);
        EXPECT_EQ(chi.freeCount(), c.free);
        const auto code = expectedCodes.find(c.name);
        // Must stop the test before code is dereferenced below, since a name missing from the
        // table gives end().
        ASSERT_NE(code, expectedCodes.end());
        EXPECT_EQ(p.getBetaConstraint(c.position), code->second);

        // The stored code leads the refinement to the same local-frame restriction.
        AtomInfo site("X", c.position, 1, 0, 1, 0);
        // This overload gets the site with its stored code. The result must equal the one worked
        // out from the position, also where the code is unnamedCode.
        site.betaConstraint = code->second;
        EXPECT_TRUE(p.localChiRestriction(site).sameAs(chi));

        const Eigen::Matrix3d A = cartesianCell(c.cell);
        const Eigen::Matrix3d F = localFrame(A);
        for (int trial = 0; trial < 3; ++trial) {
            // beta (fractional components): beta' = R beta Rᵀ.
            TensorRestriction::Vector6 b = randomComponents(rng);
            // Changes six arbitrary values in place into a set that obeys the restriction. Without
            // this step a random tensor would in general not be invariant.
            beta.apply(b);
            const Eigen::Matrix3d B = TensorRestriction::tensor(b);
            // chi (local frame) to Cartesian, turned by Rc = A R A⁻¹.
            TensorRestriction::Vector6 x = randomComponents(rng);
            chi.apply(x);
            // The restricted components refer to the local frame, so F carries them to the
            // Cartesian axes in which Rc acts.
            const Eigen::Matrix3d X = F * TensorRestriction::tensor(x) * F.transpose();
            for (const Eigen::Matrix3d& R : c.siteOperations) {
                // Shows that the restriction is strict enough. For a twofold axis along b, R =
                // diag(-1, 1, -1) reverses B12 and B23, so a restriction that left either of them
                // free would fail here. That it is not too strict follows from the comparison of
                // freeCount above.
                EXPECT_NEAR((R * B * R.transpose() - B).cwiseAbs().maxCoeff(), 0.0, 1e-9);
                // In an oblique cell the fractional matrix R is not orthogonal and cannot be
                // applied to a Cartesian tensor directly.
                const Eigen::Matrix3d Rc = A * R * A.inverse();
                EXPECT_NEAR((Rc * X * Rc.transpose() - X).cwiseAbs().maxCoeff(), 0.0, 1e-9);
            }
        }
    }
}
