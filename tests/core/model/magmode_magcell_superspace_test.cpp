// Magnetic cells from superspace groups, checked against the superspace action written out here: the
// groups' operations applied to the real moments of several cells and sections, and helices of known
// handedness (groups built to keep m(x4) = (cos 2 pi x4, sin 2 pi x4, 0), tests/core/tables/data).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "magmode_test_helpers.h"
#include "tables/magneticsuperspacegroups.h"

using namespace magmode_test;

namespace {
using cd = std::complex<double>;
using Group = MagneticSuperSpaceGroups::MagneticSuperSpaceGroup;

const char* const helixTable = QUORVEX_TEST_DATA "/../../tables/data/ssg_helices.txt";
const Eigen::Vector3d k(0, 0, 0.2137);

class SuperspaceCells : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        magnetic = new MagneticSpaceGroups();
        table = new MagneticSuperSpaceGroups(QString::fromLatin1(helixTable));
        table->magneticSpaceGroups = magnetic;
    }
    static void TearDownTestSuite()
    {
        delete table;
        delete magnetic;
    }

    static Group lookup(const char* label)
    {
        Group g =
            table->getMSSG(QString::fromLatin1(label), Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
        g.createBasisVectors(k);
        return g;
    }

    inline static MagneticSpaceGroups* magnetic = nullptr;
    inline static MagneticSuperSpaceGroups* table = nullptr;
};

// Index of the most special Wyckoff position whose first member passes through r, -1 if none.
int wyckoffThrough(const Group& g, const Eigen::Vector3d& r)
{
    const auto& positions = g.basicGroup.bnsWyckoffPositions;
    int found = -1, freedom = 4;
    for (int w = 0; w < positions.size(); ++w) {
        const Eigen::Matrix3d c = positions[w].positionMatrices[0].transpose();
        const Eigen::Vector3d d = r - positions[w].offsets[0];
        const Eigen::ColPivHouseholderQR<Eigen::Matrix3d> qr(c);
        if ((c * qr.solve(d) - d).norm() < 1e-9 && int(qr.rank()) < freedom) {
            found = w;
            freedom = int(qr.rank());
        }
    }
    return found;
}

// A phase with the group, its propagation vector and one magnetic site per position; each site's
// amplitude is a fixed, uneven combination of the basis vectors of its Wyckoff position.
std::unique_ptr<MagMode> phaseWith(const Group& g, const std::vector<Eigen::Vector3d>& sites)
{
    auto p = std::make_unique<MagMode>();
    p->useMSSG = true;
    p->magneticSuperSpaceGroup = g;
    p->propagationVector = k;
    p->propagationVectorStar = {k};
    const double coefficients[6] = {0.7, -0.4, 1.1, 0.3, -0.9, 0.5};
    for (size_t s = 0; s < sites.size(); ++s) {
        const int w = wyckoffThrough(g, sites[s]);
        EXPECT_GE(w, 0) << sites[s].transpose();
        if (w < 0) continue;
        const Eigen::MatrixXd& basis = g.basisVectors[w];
        Eigen::Vector3cd m = Eigen::Vector3cd::Zero();
        for (int r = 0; r < basis.rows(); ++r)
            m += coefficients[r] * (basis.block<1, 3>(r, 0).transpose().cast<cd>() +
                                    cd(0, 1) * basis.block<1, 3>(r, 3).transpose().cast<cd>());
        AtomInfo* a = newAtom("M" + std::to_string(s + 1), sites[s]);
        a->moment = m;
        a->hasMagneticFormFactor = true;
        p->sites.push_back(a);
        p->magneticSites.push_back(static_cast<int>(p->sites.size()) - 1);
    }
    p->rebuildCell = true;
    return p;
}

// Real moment of a cell atom in cell n and section t: Re(M e^{2 pi i (k.n + t)}).
Eigen::Vector3d realMoment(const AtomInfo& a, const Eigen::Vector3d& n, double t)
{
    return (a.moment * e(k.dot(n) + t)).real();
}

// Every operation (R, t, theta; fourth row (H, eps), tau) maps the point r of section t, whose internal
// coordinate is x4 = k.r + t, onto r' = R r + t with x4' = H.r + eps x4 + tau, that is onto section
// x4' - k.r'. The moment found there must be the moment at r turned by theta det(R) R (the cells'
// edges along equal axes, so R acts on components along the normalised axes as on fractions).
// Returns the largest deviation over cells, sections, atoms and operations.
double largestDeviation(const std::vector<AtomInfo*>& atoms, const QVector<Symmetry_operator>& ops)
{
    double worst = 0;
    for (const Symmetry_operator& op : ops)
        for (const AtomInfo* a : atoms)
            for (int nx = -1; nx <= 1; ++nx)
                for (int nz = -2; nz <= 2; ++nz)
                    for (double t : {0.0, 0.17, 0.61}) {
                        const Eigen::Vector3d n(nx, 0, nz);
                        const Eigen::Vector3d r = a->position + n;
                        const double x4 = k.dot(r) + t;
                        const Eigen::Vector3d image = op.rotation * r + op.translation;
                        const double x4Image = op.rotation4.block<1, 3>(3, 0).dot(r) +
                                               op.rotation4(3, 3) * x4 + op.translation4(3);
                        const double tImage = x4Image - k.dot(image);
                        const AtomInfo* partner = nullptr;
                        Eigen::Vector3d cell;
                        for (const AtomInfo* b : atoms) {
                            const Eigen::Vector3d d = image - b->position;
                            const Eigen::Vector3d rounded = d.array().round();
                            if (b->label == a->label && (d - rounded).norm() < 1e-6) {
                                partner = b;
                                cell = rounded;
                                break;
                            }
                        }
                        if (!partner) return INFINITY;
                        const Eigen::Vector3d expected =
                            op.timeReversal * op.rotation.determinant() * op.rotation * realMoment(*a, n, t);
                        worst = std::max(worst, (realMoment(*partner, cell, tImage) - expected).norm());
                    }
    return worst;
}

struct InvarianceCase
{
    const char* label;
    std::vector<Eigen::Vector3d> sites;
};

TEST_F(SuperspaceCells, EveryOperationKeepsTheRealMoments)
{
    const Eigen::Vector3d general(0.13, 0.29, 0.37);
    const std::vector<InvarianceCase> cases = {
        {"75.2.19.2.m2.2", {{0, 0, 0}, {0, 0.5, 0.1}, general}},
        {"173.2.24.2.m130.2", {{1.0 / 3, 2.0 / 3, 0.25}, {0, 0, 0.1}, general}},
        {"89.2.21.2.m88.2", {{0, 0, 0}, {0.2, 0.2, 0}, {0.5, 0.5, 0.5}, general}},
        // the site on the two-fold through (1/4, 1/4) is mapped onto itself only with the centring
        {"35.1.13.2.m165.1", {{0.25, 0.25, 0.1}, {0, 0, 0.1}, general}},
    };
    for (const InvarianceCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Group g = lookup(c.label);
        ASSERT_FALSE(g.operators.isEmpty());
        auto p = phaseWith(g, c.sites);
        ASSERT_TRUE(p->genmagcell());
        const std::vector<AtomInfo*>& atoms = p->magneticCellAtoms[0];
        // the test means something only when the general site carries a moment
        ASSERT_GT(p->sites.back()->moment.norm(), 0.5);
        EXPECT_LT(largestDeviation(atoms, g.operators), 1e-9);
    }
}

// In-plane angle, in degrees, of the real moment of a cell atom given along the hexagonal or
// tetragonal axes (a along x).
double angle(const AtomInfo& a, const Eigen::Vector3d& n, double gammaDegrees)
{
    const Eigen::Vector3d m = realMoment(a, n, 0);
    const double g = gammaDegrees * M_PI / 180;
    return std::atan2(std::sin(g) * m(1), m(0) + std::cos(g) * m(1)) * 180 / M_PI;
}

// 4+ as (-y, x, z, x4 + 1/4) with 1' at x4 + 1/2: on the axis the moment turns from +a towards +b going
// along +c, 0, 76.93 and 153.86 degrees in successive cells.
TEST_F(SuperspaceCells, FourfoldHelixTurnsFromAToB)
{
    auto p = phaseWith(lookup("75.2.19.2.m2.2"), {{0, 0, 0}});
    ASSERT_TRUE(p->genmagcell());
    ASSERT_EQ(p->magneticCellAtoms[0].size(), 1u);
    const AtomInfo& a = *p->magneticCellAtoms[0][0];
    ASSERT_GT(a.moment.norm(), 0.5);
    const double start = angle(a, {0, 0, 0}, 90);
    for (int n = 1; n <= 2; ++n)
        EXPECT_NEAR(std::remainder(angle(a, {0, 0, double(n)}, 90) - start, 360.0), n * 76.932, 1e-9);
}

// The 6_3 screw (x-y, x, z+1/2, x4+1/6) with 1' at x4 + 1/2, site (1/3, 2/3, 1/4): its two atoms
// alternate along c, and the moment turns by +38.47 degrees every c/2.
TEST_F(SuperspaceCells, SixThreeScrewHelixTurnsEveryHalfCell)
{
    auto p = phaseWith(lookup("173.2.24.2.m130.2"), {{1.0 / 3, 2.0 / 3, 0.25}});
    ASSERT_TRUE(p->genmagcell());
    const std::vector<AtomInfo*>& atoms = p->magneticCellAtoms[0];
    ASSERT_EQ(atoms.size(), 2u);
    const AtomInfo* lower = atoms[0];
    const AtomInfo* upper = atoms[1];
    if (lower->position(2) > upper->position(2)) std::swap(lower, upper);
    EXPECT_NEAR(lower->position(2), 0.25, 1e-12);
    EXPECT_NEAR(upper->position(2), 0.75, 1e-12);
    ASSERT_GT(lower->moment.norm(), 0.5);
    // z = 1/4, 3/4, 5/4, 7/4, 9/4
    std::vector<double> angles;
    for (int n = 0; n <= 2; ++n) {
        angles.push_back(angle(*lower, {0, 0, double(n)}, 120));
        angles.push_back(angle(*upper, {0, 0, double(n)}, 120));
    }
    for (size_t i = 1; i < angles.size(); ++i)
        EXPECT_NEAR(std::remainder(angles[i] - angles[i - 1], 360.0), 38.466, 1e-9) << i;
}

} // namespace
