// Moment basis vectors of superspace groups: hand-made records with known site symmetry, and the groups
// of the small table, whose basic groups come from the built-in magnetic space-group table.
#include "tables/magneticsuperspacegroups.h"
#include "small_superspace_table.h"

#include <Eigen/QR>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

using Group = MagneticSuperSpaceGroups::MagneticSuperSpaceGroup;
using Rows = std::vector<std::array<double, 6>>;

const Eigen::Matrix4d identity4 = Eigen::Matrix4d::Identity();
const Eigen::Vector4d zero4 = Eigen::Vector4d::Zero();

// The six unit rows, in the order of the trial moments.
const Rows allSix = {{1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0},
                     {0, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1}};
const Rows alongZ = {{0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1}};
const Rows realOnly = {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}};
const Rows transverse = {{1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}};

void expectRows(const Eigen::MatrixXd& basis, const Rows& rows)
{
    ASSERT_EQ(basis.rows(), Eigen::Index(rows.size())) << basis;
    ASSERT_EQ(basis.cols(), 6);
    for (int i = 0; i < int(rows.size()); ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(basis(i, j), rows[i][j], 1e-12) << "row " << i << "\n" << basis;
}

Symmetry_operator op(int timeReversal, const Eigen::Vector4d& diagonal, const Eigen::Vector4d& translation)
{
    return Symmetry_operator(timeReversal, Eigen::Matrix4d(diagonal.asDiagonal()), translation);
}

// Fourfold rotation about z, (-y, x, z), to the power k, with internal translation k/4.
Symmetry_operator fourfold(int k)
{
    Eigen::Matrix4d r = Eigen::Matrix4d::Identity();
    for (int i = 0; i < k; ++i) {
        Eigen::Matrix4d quarter = Eigen::Matrix4d::Identity();
        quarter.topLeftCorner<2, 2>() << 0, -1, 1, 0;
        r = quarter * r;
    }
    return Symmetry_operator(1, r, Eigen::Vector4d(0, 0, 0, 0.25 * k));
}

MagneticSpaceGroups::WyckoffPosition position(const Eigen::Vector3d& offset,
                                              const Eigen::Matrix3d& coordinates)
{
    MagneticSpaceGroups::WyckoffPosition w;
    w.offsets = {offset};
    w.positionMatrices = {Eigen::Matrix3d(coordinates.transpose())}; // stored transposed
    w.momentMatrices = {Eigen::Matrix3d::Identity()};
    w.positionCount = 1;
    w.multiplicity = 1;
    w.letter = "a";
    return w;
}

Group group(const QVector<Symmetry_operator>& operators,
            const QVector<MagneticSpaceGroups::WyckoffPosition>& positions)
{
    Group g;
    g.symbol = "X";
    g.operators = operators;
    g.basicGroup.bnsWyckoffPositions = positions;
    return g;
}

const Eigen::Vector4d one4(1, 1, 1, 1);
const Eigen::Matrix3d general = Eigen::Matrix3d::Identity();
const Eigen::Matrix3d lineZ = Eigen::Vector3d(0, 0, 1).asDiagonal();

struct BasisCase
{
    const char* what;
    Group group;
    Eigen::Vector3d q;
    Rows rows;
};

TEST(SuperSpaceBasisVectors, SiteSymmetryRestrictsTheAmplitude)
{
    const Eigen::Vector3d q(0.3, 0.1, 0.2);
    const Eigen::Vector3d c(0.5, 0.5, 0);
    const std::vector<BasisCase> cases = {
        {"identity only", group({op(1, one4, zero4)}, {position({0, 0, 0}, general)}), q, allSix},
        {"identity only, q = 0",
         group({op(1, one4, zero4)}, {position({0, 0, 0}, general)}),
         {0, 0, 0},
         allSix},
        // time reversal without internal shift kills every amplitude; with shift 1/2 it keeps all
        {"1' with 0",
         group({op(1, one4, zero4), op(-1, one4, zero4)}, {position({0, 0, 0}, general)}),
         q,
         {}},
        {"1' with s",
         group({op(1, one4, zero4), op(-1, one4, {0, 0, 0, 0.5})}, {position({0, 0, 0}, general)}), q,
         allSix},
        // a twofold axis along z keeps the longitudinal amplitude, with internal shift 1/2 the transverse one
        {"2 with 0",
         group({op(1, one4, zero4), op(1, {-1, -1, 1, 1}, zero4)}, {position({0, 0, 0}, lineZ)}),
         {0, 0, 0.3},
         alongZ},
        {"2 with s",
         group({op(1, one4, zero4), op(1, {-1, -1, 1, 1}, {0, 0, 0, 0.5})}, {position({0, 0, 0}, lineZ)}),
         {0, 0, 0.3},
         transverse},
        // inversion reverses the internal coordinate: the amplitude at the centre is real
        {"-1",
         group({op(1, one4, zero4), op(1, -one4, zero4)}, {position({0, 0, 0}, Eigen::Matrix3d::Zero())}), q,
         realOnly},
        // a centring translation maps the site onto itself: its phase cancels against the lattice shift
        {"centred, image in the cell",
         group({op(1, one4, zero4), op(1, one4, {0.5, 0.5, 0, 0})}, {position({0.25, 0.25, 0}, lineZ)}), q,
         allSix},
        {"centred, image across the cell edge",
         group({op(1, one4, zero4), op(1, one4, {0.5, 0.5, 0, 0})}, {position({0.75, 0.25, 0}, lineZ)}), q,
         allSix},
        // a time-reversed translation is no centring: the site keeps only the identity
        {"anti-translation",
         group({op(1, one4, zero4), op(-1, one4, {0.5, 0.5, 0, 0})}, {position({0, 0, 0}, general)}), q,
         allSix},
    };
    for (const BasisCase& bc : cases) {
        SCOPED_TRACE(bc.what);
        Group g = bc.group;
        g.createBasisVectors(bc.q);
        ASSERT_EQ(g.basisVectors.size(), 1);
        expectRows(g.basisVectors[0], bc.rows);
    }
}

// On a fourfold axis whose operations carry the internal translations k/4 only the circular amplitude
// (1, -i, 0) survives: one complex, two real directions. The trial along y projects onto i times the
// first vector, which lies in the real span of the two already accepted and must not be taken again.
TEST(SuperSpaceBasisVectors, CircularAmplitudeGivesTwoRealDirections)
{
    Group g = group({fourfold(0), fourfold(1), fourfold(2), fourfold(3)}, {position({0, 0, 0}, lineZ)});
    g.createBasisVectors({0, 0, 0.3});
    ASSERT_EQ(g.basisVectors.size(), 1);
    const double h = std::sqrt(0.5);
    expectRows(g.basisVectors[0], {{h, 0, 0, 0, -h, 0}, {0, h, 0, h, 0, 0}});
}

TEST(SuperSpaceBasisVectors, CentringTranslationsArePhaseFreeInAnyCell)
{
    // (1/2,1/2,0) centring: every q, every site position gives the full basis when only the identity and
    // the centring act; a wrong lattice shift would leave a phase e^{2 pi i q.n} on the centred term.
    const Symmetry_operator centring = op(1, one4, {0.5, 0.5, 0, 0});
    for (const Eigen::Vector3d& site :
         {Eigen::Vector3d(0.75, 0.25, 0), Eigen::Vector3d(0.1, 0.9, 0.5), Eigen::Vector3d(0.6, 0.2, 0.3)})
        for (const Eigen::Vector3d& q :
             {Eigen::Vector3d(0.37, 0.11, 0.5), Eigen::Vector3d(0.25, -0.4, 0.1)}) {
            Group g = group({op(1, one4, zero4), centring}, {position(site, lineZ)});
            g.createBasisVectors(q);
            ASSERT_EQ(g.basisVectors.size(), 1);
            expectRows(g.basisVectors[0], allSix);
        }
}

TEST(SuperSpaceBasisVectors, EmptyInputs)
{
    Group noOperations = group({}, {position({0, 0, 0}, general), position({0, 0, 0}, lineZ)});
    noOperations.createBasisVectors({0.1, 0.2, 0.3});
    ASSERT_EQ(noOperations.basisVectors.size(), 2);
    EXPECT_EQ(noOperations.basisVectors[0].rows(), 0);
    EXPECT_EQ(noOperations.basisVectors[0].cols(), 6);

    Group noPositions = group({op(1, one4, zero4)}, {});
    noPositions.basisVectors = {Eigen::MatrixXd::Ones(1, 6)};
    noPositions.createBasisVectors({0.1, 0.2, 0.3});
    EXPECT_TRUE(noPositions.basisVectors.isEmpty());

    // a position without members allows nothing
    MagneticSpaceGroups::WyckoffPosition empty;
    Group noMembers = group({op(1, one4, zero4)}, {empty});
    noMembers.createBasisVectors({0.1, 0.2, 0.3});
    ASSERT_EQ(noMembers.basisVectors.size(), 1);
    EXPECT_EQ(noMembers.basisVectors[0].rows(), 0);
}

class TableBasisVectors : public SmallSuperSpaceTable
{
protected:
    Group lookup(const char* label) { return table->getMSSG(QString::fromLatin1(label), identity4, zero4); }
};

TEST_F(TableBasisVectors, TriclinicGroupsAndTheirGreyRelatives)
{
    for (const Eigen::Vector3d& q : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.1, 0.27, 0.33)}) {
        Group m11 = lookup("1.1.1.1.m1.1");
        m11.createBasisVectors(q);
        ASSERT_EQ(m11.basisVectors.size(), 1);
        expectRows(m11.basisVectors[0], allSix);

        Group m21 = lookup("1.1.1.1.m2.1");
        m21.createBasisVectors(q);
        ASSERT_EQ(m21.basisVectors.size(), 1);
        expectRows(m21.basisVectors[0], {});

        Group m22 = lookup("1.1.1.1.m2.2");
        m22.createBasisVectors(q);
        ASSERT_EQ(m22.basisVectors.size(), 1);
        expectRows(m22.basisVectors[0], allSix);
    }
}

// With trivial internal translations and a modulation vector that every operation keeps (eps = +1),
// the real and the imaginary part of the amplitude each obey the commensurate moment constraints of the
// magnetic space-group table: rows = 2 x rank of the tabulated moment matrix, all inside its span.
TEST_F(TableBasisVectors, AgreeWithTheTabulatedMomentConstraints)
{
    const std::vector<std::pair<const char*, Eigen::Vector3d>> cases = {
        {"6.1.2.1.m18.1", {0.2, 0.3, 0}},   {"35.1.13.1.m165.1", {0, 0, 0.3}},
        {"76.1.19.1.m7.1", {0, 0, 0.3}},    {"168.1.24.1.m109.1", {0, 0, 0.3}},
        {"169.1.24.1.m113.1", {0, 0, 0.3}},
    };
    for (const auto& [label, q] : cases) {
        SCOPED_TRACE(label);
        Group g = lookup(label);
        g.createBasisVectors(q);
        const auto& positions = g.basicGroup.bnsWyckoffPositions;
        ASSERT_FALSE(positions.isEmpty());
        ASSERT_EQ(g.basisVectors.size(), positions.size());
        for (int w = 0; w < positions.size(); ++w) {
            SCOPED_TRACE(positions[w].letter.toStdString());
            const Eigen::Matrix3d allowed = positions[w].momentMatrices[0].transpose();
            Eigen::ColPivHouseholderQR<Eigen::Matrix3d> qr(allowed);
            qr.setThreshold(1e-9);
            const int rank = int(qr.rank());
            const Eigen::MatrixXd& basis = g.basisVectors[w];
            EXPECT_EQ(basis.rows(), 2 * rank) << basis;
            for (int r = 0; r < basis.rows(); ++r)
                for (int part = 0; part < 2; ++part) {
                    const Eigen::Vector3d v = basis.block<1, 3>(r, 3 * part).transpose();
                    EXPECT_LT((allowed * qr.solve(v) - v).norm(), 1e-9) << basis;
                }
        }
    }
}

TEST_F(TableBasisVectors, RepeatedCallsReplaceTheBasis)
{
    Group g = lookup("168.1.24.1.m109.1");
    g.createBasisVectors({0, 0, 0.3});
    const QVector<Eigen::MatrixXd> first = g.basisVectors;
    g.createBasisVectors({0, 0, 0.3});
    ASSERT_EQ(g.basisVectors.size(), first.size());
    for (int w = 0; w < first.size(); ++w)
        EXPECT_EQ(g.basisVectors[w], first[w]);
    // an in-plane modulation no longer keeps the lattice phases of the threefold sites equal to 1
    g.createBasisVectors({0.5, 0, 0});
    EXPECT_EQ(g.basisVectors.size(), first.size());
    bool changed = false;
    for (int w = 0; w < first.size(); ++w)
        changed = changed || g.basisVectors[w].rows() != first[w].rows();
    EXPECT_TRUE(changed);
}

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

Eigen::Vector3cd amplitude(const Eigen::MatrixXd& basis, int row)
{
    return basis.block<1, 3>(row, 0).transpose().cast<std::complex<double>>() +
           std::complex<double>(0, 1) * basis.block<1, 3>(row, 3).transpose().cast<std::complex<double>>();
}

// Cartesian components of a moment given along the unit cell axes, a along x and c along z.
Eigen::Vector3cd cartesian(const Eigen::Vector3cd& m, double gammaDegrees)
{
    const double g = gammaDegrees * M_PI / 180;
    return Eigen::Vector3cd(m(0) + std::cos(g) * m(1), std::sin(g) * m(1), m(2));
}

// Helices of known handedness: each group keeps m(x4) = (cos 2 pi x4, sin 2 pi x4, 0) by construction
// of its internal translations, and with x4 = k.r that moment turns from +a towards +b going along +c
// by 360 k_z degrees per cell. The amplitude of the site must therefore be (1, -i, 0) in Cartesian
// components, and nothing else (for the twofold axes across c only its real multiples).
class HelixBasisVectors : public HelixSuperSpaceTable
{
};

TEST_F(HelixBasisVectors, AmplitudeOnTheAxisTurnsFromAToB)
{
    struct Case
    {
        const char* label;
        Eigen::Vector3d site;
        double gamma;
        int rows;
    };
    const Eigen::Vector3d k(0, 0, 0.2137);
    const std::vector<Case> cases = {
        {"75.2.19.2.m2.2", {0, 0, 0}, 90, 2},
        {"173.2.24.2.m130.2", {1.0 / 3, 2.0 / 3, 0.25}, 120, 2},
        {"89.2.21.2.m88.2", {0, 0, 0}, 90, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Group g = table->getMSSG(QString::fromLatin1(c.label), identity4, zero4);
        ASSERT_FALSE(g.operators.isEmpty());
        g.createBasisVectors(k);
        const int w = wyckoffThrough(g, c.site);
        ASSERT_GE(w, 0);
        const Eigen::MatrixXd& basis = g.basisVectors[w];
        ASSERT_EQ(basis.rows(), c.rows) << basis;
        for (int r = 0; r < basis.rows(); ++r) {
            const Eigen::Vector3cd u = cartesian(amplitude(basis, r), c.gamma);
            EXPECT_GT(u.norm(), 0.5);
            EXPECT_LT(std::abs(u(1) + std::complex<double>(0, 1) * u(0)), 1e-9) << u; // u_y = -i u_x
            EXPECT_LT(std::abs(u(2)), 1e-9) << u;
        }
        // 0, 76.93 and 153.86 degrees in successive cells along c
        const Eigen::Vector3cd u = cartesian(amplitude(basis, 0), c.gamma);
        std::vector<double> angles;
        for (int n = 0; n < 3; ++n) {
            const Eigen::Vector3d m = (u * std::exp(std::complex<double>(0, 2 * M_PI * k(2) * n))).real();
            angles.push_back(std::atan2(m(1), m(0)) * 180 / M_PI);
        }
        for (int n = 1; n < 3; ++n) {
            const double turn = std::remainder(angles[n] - angles[0], 360.0);
            EXPECT_NEAR(turn, n * 76.932, 1e-9);
        }
    }
}

// A centring listed with its internal translation, (1/2, 1/2, 0, 1/2), maps every site onto its centred
// copy with the moment reversed; it restricts no amplitude, so the general position keeps all six.
TEST_F(HelixBasisVectors, CentringWithInternalTranslationRestrictsNothing)
{
    Group g = table->getMSSG(QStringLiteral("35.1.13.2.m165.1"), identity4, zero4);
    ASSERT_EQ(g.operators.size(), 8);
    g.createBasisVectors({0, 0, 0.2137});
    const int w = wyckoffThrough(g, {0.13, 0.29, 0.37});
    ASSERT_GE(w, 0);
    expectRows(g.basisVectors[w], allSix);
}

} // namespace
