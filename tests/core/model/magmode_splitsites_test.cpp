// Splitting sites when the symmetry is lowered.
#include <complex>
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
const Eigen::Matrix3d twofoldZ = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);

// Old group 2/m (order 4), new group 2 (order 2); one magnetic site in general position.
struct Phase
{
    MagMode p;
    std::vector<Symmetry_operator> oldOps;
    Phase()
    {
        oldOps = closeGroup(
            {{twofoldZ, Eigen::Vector3d::Zero()}, {-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()}});
        p.operators = closeGroup({{twofoldZ, Eigen::Vector3d::Zero()}});
        AtomInfo* s = newAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3));
        s->hasMagneticFormFactor = true;
        p.sites.push_back(s);
        p.sites.push_back(newAtom("O", Eigen::Vector3d(0, 0, 0)));
        p.magneticSites = {0};
        p.plotControls.show = {false, true};
        p.plotControls.colors = {RgbaColor(10, 20, 30), RgbaColor(1, 2, 3)};
        p.plotControls.atomScale = {7, 8};
        p.plotControls.spinScale = {2.5, 1.0};
    }
};
} // namespace

TEST(MagModeSplitSites, LoweredSymmetrySplitsTheGeneralPosition)
{
    Phase ph;
    const std::vector<AtomInfo> sites = ph.p.createSplitSites(ph.oldOps, false, false, -1);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_NEAR((sites[1].position - Eigen::Vector3d(0.9, 0.8, 0.7)).norm(), 0.0, 1e-12);
    EXPECT_EQ(sites[1].label, "MFE3");
    EXPECT_EQ(ph.p.magneticSites, std::vector<int>({0, 1}));
    EXPECT_EQ(ph.p.plotControls.show, std::vector<bool>({false, false, true}));
    EXPECT_EQ(ph.p.plotControls.atomScale, std::vector<int>({7, 7, 8}));
    EXPECT_EQ(ph.p.plotControls.colors[1], RgbaColor(10, 20, 30));
    EXPECT_EQ(ph.p.plotControls.spinScale[1], 2.5);
    // The caller replaces the site objects; the list is lengthened until then.
    EXPECT_EQ(ph.p.sites.size(), 3u);
    EXPECT_EQ(ph.p.sites[2], nullptr);
}

TEST(MagModeSplitSites, SameSymmetryOrStopCountKeepsTheSites)
{
    {
        Phase ph;
        const std::vector<AtomInfo> sites = ph.p.createSplitSites(ph.p.operators, false, false, -1);
        EXPECT_EQ(sites.size(), 2u);
        EXPECT_EQ(ph.p.magneticSites, std::vector<int>({0}));
    }
    {
        Phase ph; // the identity comes first in the old list and adds nothing: the search stops there
        const std::vector<AtomInfo> sites = ph.p.createSplitSites(ph.oldOps, false, false, 1);
        EXPECT_EQ(sites.size(), 2u);
    }
}

TEST(MagModeSplitSites, SettingTransformationOfPositionsAndCell)
{
    Phase ph;
    ph.p.setCell(4, 5, 6, 90, 90, 90);
    ph.p.sgTransformation = Symmetry_operator(mat(1, 0, 0, 0, 1, 0, 0, 0, 2), Eigen::Vector3d(0.5, 0, 0), 1);
    ph.p.useMSG = true;
    ph.p.magneticSpaceGroup.system = QStringLiteral("monoclinic_c");
    const std::vector<AtomInfo> sites = ph.p.createSplitSites({}, true, true, -1);
    ASSERT_EQ(sites.size(), 2u);
    // x' = P^-1 (x - p): (0.1 - 0.5, 0.2, 0.3 / 2) wrapped.
    EXPECT_NEAR((sites[0].position - Eigen::Vector3d(0.6, 0.2, 0.15)).norm(), 0.0, 1e-12);
    EXPECT_NEAR(ph.p.c, 12.0, 1e-12);
    EXPECT_NEAR(ph.p.a, 4.0, 1e-12);
    EXPECT_NEAR(ph.p.beta, 90.0, 1e-9);
    EXPECT_EQ(ph.p.crystalSystem, QStringLiteral("monoclinic_c"));
    // The derived cell follows the new one at once: V = 4 * 5 * 12, c* = 1 / 12.
    EXPECT_NEAR(ph.p.volume, 240.0, 1e-9);
    EXPECT_NEAR(ph.p.cStar, 1.0 / 12.0, 1e-12);
    EXPECT_NEAR(ph.p.reciprocalBasisVectors[2].dot(ph.p.realBasisVectors[2]), 1.0, 1e-12);
    EXPECT_EQ(ph.p.propagationVectorSystem, QStringLiteral("monoclinic_c"));
}

// A copy made by an operation of a magnetic group carries that operation's image of the moment, an axial
// vector: det(R) R m, reversed by time reversal; in spherical coordinates the same moment (the components
// along the cell axes, which the rows only show as angles).
TEST(MagModeSplitSites, CopiesCarryTheImageOfTheMomentUnderTheirOperation)
{
    const Eigen::Vector3d m(1, 0.5, 2);
    const Symmetry_operator twofold(twofoldZ, Eigen::Vector3d::Zero(), 1);
    const Symmetry_operator primedInversion(-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), -1);
    // Position, image of the moment, and the lattice translation L from the operation's image into the cell.
    struct Expected
    {
        Eigen::Vector3d position, moment, L;
    };
    const Expected expected[] = {
        {Eigen::Vector3d(0.1, 0.2, 0.3), m, Eigen::Vector3d::Zero()},
        {Eigen::Vector3d(0.9, 0.8, 0.3), Eigen::Vector3d(-1, -0.5, 2), Eigen::Vector3d(1, 1, 0)},  // 2 along c
        {Eigen::Vector3d(0.9, 0.8, 0.7), Eigen::Vector3d(-1, -0.5, -2), Eigen::Vector3d(1, 1, 1)}, // -1': reversed
    };
    // With k the copy a translation L away carries exp(2 pi i k.L) times the image.
    for (const Eigen::Vector3d& k : {Eigen::Vector3d::Zero().eval(), Eigen::Vector3d(0, 0, 0.25)})
        for (const bool spherical : {false, true}) {
            SCOPED_TRACE(spherical ? "spherical coordinates" : "components");
            SCOPED_TRACE(k.z());
            Phase ph;
            ph.p.setCell(4, 5, 6, 90, 90, 90);
            ph.p.operators = closeGroup({});
            ph.p.useMSG = true;
            ph.p.propagationVector = k;
            ph.p.sphericalCoordinates = spherical;
            ph.p.sites[0]->momentReal = m;
            const std::vector<AtomInfo> sites =
                ph.p.createSplitSites({twofold, primedInversion}, false, false, -1);
            ASSERT_EQ(sites.size(), 4u);
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR((sites[i].position - expected[i].position).norm(), 0.0, 1e-12) << i;
                const std::complex<double> f =
                    std::exp(std::complex<double>(0, 2 * 3.141592653589793 * k.dot(expected[i].L)));
                const Eigen::Vector3d re = sites[i].momentReal, im = sites[i].momentImag;
                EXPECT_NEAR((re - f.real() * expected[i].moment).norm(), 0.0, 1e-9) << i;
                EXPECT_NEAR((im - f.imag() * expected[i].moment).norm(), 0.0, 1e-9) << i;
            }
        }
    // A site's own basis vectors are turned and shifted as its moment is.
    for (const Eigen::Vector3d& k : {Eigen::Vector3d::Zero().eval(), Eigen::Vector3d(0, 0, 0.25)}) {
        SCOPED_TRACE(k.z());
        Phase ph;
        ph.p.setCell(4, 5, 6, 90, 90, 90);
        ph.p.operators = closeGroup({});
        ph.p.useMSG = true;
        ph.p.propagationVector = k;
        ph.p.useBasisVectors = true;
        Eigen::MatrixXd B = Eigen::MatrixXd::Zero(1, 6);
        B.row(0).head<3>() = m.transpose();
        ph.p.basisVectors = {B};
        ph.p.createSplitSites({twofold, primedInversion}, false, false, -1);
        ASSERT_EQ(ph.p.basisVectors.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::complex<double> f =
                std::exp(std::complex<double>(0, 2 * 3.141592653589793 * k.dot(expected[i].L)));
            const Eigen::MatrixXd& v = ph.p.basisVectors[i];
            ASSERT_EQ(v.rows(), 1);
            EXPECT_NEAR((v.row(0).head<3>().transpose() - f.real() * expected[i].moment).norm(), 0.0, 1e-9) << i;
            EXPECT_NEAR((v.row(0).segment<3>(3).transpose() - f.imag() * expected[i].moment).norm(), 0.0, 1e-9)
                << i;
        }
    }
}

// A plain group's moments come from its operator table: with the identity alone (one or two irreps) the
// other atoms of the orbit carry no moment, and neither do their copies; a table that holds the 2-fold gives
// its copy the row's moment matrix, one whose product reaches the copy det(R) R m.
TEST(MagModeSplitSites, CopiesOfAtomsTheTableGivesNoMomentCarryNone)
{
    const Eigen::Vector3d m(1, 0.5, 2);
    const Symmetry_operator twofold(twofoldZ, Eigen::Vector3d::Zero(), 1);
    const Symmetry_operator inversion(-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1);
    const Eigen::Matrix3d one = Eigen::Matrix3d::Identity();
    for (const int irreps : {1, 2})
        for (const bool vectors : {false, true}) {
            SCOPED_TRACE(irreps);
            SCOPED_TRACE(vectors ? "basis vectors" : "components");
            Phase ph;
            ph.p.setCell(4, 5, 6, 90, 90, 90);
            ph.p.operators = closeGroup({});
            ph.p.numberOfIrreps = irreps;
            ph.p.operatorRotations.assign(std::size_t(irreps), one);
            ph.p.operatorTranslations.assign(std::size_t(irreps), Eigen::Vector3d::Zero());
            ph.p.operatorMomentMatrices.assign(std::size_t(irreps), one);
            ph.p.operatorPhases.assign(std::size_t(irreps), 0.0);
            ph.p.sites[0]->momentReal = m;
            if (vectors) {
                ph.p.useBasisVectors = true;
                Eigen::MatrixXd B = Eigen::MatrixXd::Zero(1, 6);
                B.row(0).head<3>() = m.transpose();
                ph.p.basisVectors = {B};
            }
            const std::vector<AtomInfo> sites = ph.p.createSplitSites({twofold, inversion}, false, false, -1);
            ASSERT_EQ(sites.size(), 4u);
            for (std::size_t i = 1; i < 3; ++i) {
                if (vectors) {
                    ASSERT_EQ(ph.p.basisVectors.size(), 3u);
                    EXPECT_NEAR(ph.p.basisVectors[i].norm(), 0.0, 1e-12) << i;
                } else {
                    EXPECT_NEAR(sites[i].momentReal.norm() + sites[i].momentImag.norm(), 0.0, 1e-12) << i;
                }
            }
        }
    // The table holds the 2-fold with a primed moment matrix: its copy takes that; the inversion's copy is
    // the 2-fold times -1, a product the table does not generate (no inversion in it): none.
    Phase ph;
    ph.p.setCell(4, 5, 6, 90, 90, 90);
    ph.p.operators = closeGroup({});
    ph.p.operatorRotations = {one, twofoldZ};
    ph.p.operatorTranslations = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
    ph.p.operatorMomentMatrices = {one, Eigen::Matrix3d(-twofoldZ)};
    ph.p.operatorPhases = {0.0, 0.0};
    ph.p.sites[0]->momentReal = m;
    const std::vector<AtomInfo> sites = ph.p.createSplitSites({twofold, inversion}, false, false, -1);
    ASSERT_EQ(sites.size(), 4u);
    EXPECT_NEAR((sites[1].momentReal - Eigen::Vector3d(1, 0.5, -2)).norm(), 0.0, 1e-12);
    EXPECT_NEAR(sites[2].momentReal.norm(), 0.0, 1e-12);
}
