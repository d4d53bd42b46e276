// Centring, centred images and setting conversion of magnetic space groups.
#include <gtest/gtest.h>

#include <Eigen/LU>

#include "tables/magneticspacegroups.h"
#include "symmetry/rotmats.h"

namespace {

// One table, built at the first call and used by all tests in this file. The reference is not
// const, so a change made through it would reach later tests; the tests therefore take groups by
// value and change only their copies.
MagneticSpaceGroups& table()
{
    static MagneticSpaceGroups t;
    return t;
}

using Group = MagneticSpaceGroups::MagneticSpaceGroup;

// Makes a group with nothing but a symbol and BNS operations. The symbol "X" names no lattice, so
// callers give createCenteredSets the centring letter as a separate argument.
Group withOperations(std::initializer_list<Symmetry_operator> ops)
{
    Group g;
    g.bnsSymbol = QStringLiteral("X");
    g.bnsOperators = QVector<Symmetry_operator>(ops);
    return g;
}

// Puts the translation first and lets the rotation default to the identity, while the constructor
// takes the rotation first.
Symmetry_operator op(const Eigen::Vector3d& t, int tr = 1,
                     const Eigen::Matrix3d& r = Eigen::Matrix3d::Identity())
{
    return Symmetry_operator(r, t, tr);
}

} // namespace

TEST(MagneticCentring, CreateCenteredSets)
{
    const MagneticSpaceGroups& t = table();
    // The lattice letter P adds no centring, so the number of operations must stay the same.
    Group g = t.groupsBySymbol.value("P_S-1");
    const int n = g.bnsOperators.size();
    t.createCenteredSets(g, g.bnsSymbol);
    EXPECT_EQ(g.bnsOperators.size(), n);

    // Letter C turns the 4 operations into 8: the originals stay at 0 to 3, and 4 + j is operation
    // j moved by (1/2, 1/2, 0) with its rotation and time reversal unchanged.
    Group c = t.groupsBySymbol.value("C2/c");
    ASSERT_EQ(c.bnsOperators.size(), 4);
    const Group before = c;
    t.createCenteredSets(c, QStringLiteral("C2/c"));
    ASSERT_EQ(c.bnsOperators.size(), 8);
    for (int j = 0; j < 4; ++j) {
        Eigen::Vector3d shifted = before.bnsOperators[j].translation + Eigen::Vector3d(0.5, 0.5, 0);
        // A component is reduced by 1 only above 0.999999, so 0.5 + 0.5 = 1 becomes 0.
        for (int k = 0; k < 3; ++k)
            if (shifted[k] > 0.999999) shifted[k] -= 1;
        EXPECT_TRUE((c.bnsOperators[4 + j].translation - shifted).norm() < 1e-12);
        EXPECT_TRUE(c.bnsOperators[4 + j].rotation == before.bnsOperators[j].rotation);
        EXPECT_EQ(c.bnsOperators[4 + j].timeReversal, before.bnsOperators[j].timeReversal);
    }
    t.createCenteredSets(c, QStringLiteral("C2/c"));
    EXPECT_EQ(c.bnsOperators.size(), 16); // no test for duplicates

    // Image 2 comes from operation 0: (0.5, 0, 0.75) + (0.5, 0.5, 0) = (1, 0.5, 0.75), which folds
    // to (0, 0.5, 0.75) and keeps the time reversal -1.
    Group s = withOperations({op({0.5, 0, 0.75}, -1), op({0.9999995, 0, 0})});
    t.createCenteredSets(s, QStringLiteral("C"));
    ASSERT_EQ(s.bnsOperators.size(), 4);
    EXPECT_TRUE((s.bnsOperators[2].translation - Eigen::Vector3d(0, 0.5, 0.75)).norm() < 1e-12);
    EXPECT_EQ(s.bnsOperators[2].timeReversal, -1);
    // A centring leaves x alone, yet the reduction still applies to it: 0.9999995 lies above the
    // limit and becomes -0.0000005. The small negative value is kept and not raised to 0.
    Group a = withOperations({op({0.9999995, 0, 0})});
    t.createCenteredSets(a, QStringLiteral("A"));
    ASSERT_EQ(a.bnsOperators.size(), 2);
    EXPECT_NEAR(a.bnsOperators[1].translation.x(), -0.0000005, 1e-12);
}

TEST(MagneticCentring, CenteredAtoms)
{
    // Column 0 is the atom itself and the others are its centred images, folded into the cell: 0.9
    // + 0.5 = 1.4 gives 0.4.
    const Eigen::Matrix<double, 3, 4> f = MagneticSpaceGroups::getCenteredAtoms("F", {0.9, 0, 0}, 1);
    EXPECT_TRUE(f.col(0).isApprox(Eigen::Vector3d(0.9, 0, 0)));
    EXPECT_TRUE(f.col(1).isApprox(Eigen::Vector3d(0.4, 0.5, 0)));
    EXPECT_TRUE(f.col(2).isApprox(Eigen::Vector3d(0.4, 0, 0.5)));
    EXPECT_TRUE(f.col(3).isApprox(Eigen::Vector3d(0.9, 0.5, 0.5)));
    // The result has four columns whatever the lattice, so a primitive one repeats the atom in
    // each of them.
    const Eigen::Matrix<double, 3, 4> p = MagneticSpaceGroups::getCenteredAtoms("P", {0.1, 0.2, 0.3}, 1);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(p.col(c).isApprox(Eigen::Vector3d(0.1, 0.2, 0.3)));
    // The R lattice has three points, so column 3 repeats column 1 to fill the matrix.
    const Eigen::Matrix<double, 3, 4> r = MagneticSpaceGroups::getCenteredAtoms("R", {0, 0, 0}, -1);
    EXPECT_TRUE(r.col(3).isApprox(r.col(1)));
    EXPECT_TRUE(r.col(1).isApprox(Eigen::Vector3d(2.0 / 3, 1.0 / 3, 1.0 / 3)));
    // Compared exactly: a tiny negative coordinate must come back as given, not moved up by 1.
    const Eigen::Matrix<double, 3, 4> tiny =
        MagneticSpaceGroups::getCenteredAtoms("P", {-0.0000005, 0, 0}, 1);
    EXPECT_EQ(tiny(0, 0), -0.0000005);
}

// With the identity and no shift, convertMSG must neither add nor lose an operation or a position.
// Time reversal is checked on its own beside the operator comparison.
TEST(MagneticConversion, IdentityLeavesGroupAlone)
{
    const MagneticSpaceGroups& t = table();
    const Group original = t.groupsBySymbol.value("P_c3");
    Group g = original;
    t.convertMSG(g, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    ASSERT_EQ(g.bnsOperators.size(), original.bnsOperators.size());
    for (int i = 0; i < g.bnsOperators.size(); ++i) {
        EXPECT_TRUE(g.bnsOperators[i] == original.bnsOperators[i]);
        EXPECT_EQ(g.bnsOperators[i].timeReversal, original.bnsOperators[i].timeReversal);
    }
    ASSERT_EQ(g.bnsWyckoffPositions.size(), original.bnsWyckoffPositions.size());
    for (int w = 0; w < g.bnsWyckoffPositions.size(); ++w) {
        EXPECT_EQ(g.bnsWyckoffPositions[w].offsets.size(), original.bnsWyckoffPositions[w].offsets.size());
        EXPECT_EQ(g.bnsWyckoffPositions[w].multiplicity, original.bnsWyckoffPositions[w].multiplicity);
    }
}

TEST(MagneticConversion, CellDoublingAddsCentring)
{
    const MagneticSpaceGroups& t = table();
    const Group original = t.groupsBySymbol.value("P2_1/c");
    Group g = original;
    // The matrix acts on coordinates, so 0.5 means a new cell twice as long along a. The old
    // translation a becomes (1/2, 0, 0) there, a centring that doubles the operations.
    t.convertMSG(g, Eigen::DiagonalMatrix<double, 3>(0.5, 1, 1), Eigen::Vector3d::Zero());
    const int n = original.bnsOperators.size();
    ASSERT_EQ(g.bnsOperators.size(), 2 * n);
    for (int k = 0; k < n; ++k) {
        // The second half repeats the first in the same order, so n + k must be operation k moved
        // by (1/2, 0, 0) and folded into the cell.
        Eigen::Vector3d t2 = g.bnsOperators[k].translation + Eigen::Vector3d(0.5, 0, 0);
        bringToCell(t2);
        EXPECT_TRUE((g.bnsOperators[n + k].translation - t2).norm() < 1e-9) << k;
        // x' = x/2: a translation (1/2, 1/2, 0) of the old cell becomes (1/4, 1/2, 0).
        Eigen::Vector3d expected(0.5 * original.bnsOperators[k].translation.x(),
                                 original.bnsOperators[k].translation.y(),
                                 original.bnsOperators[k].translation.z());
        bringToCell(expected);
        EXPECT_TRUE((g.bnsOperators[k].translation - expected).norm() < 1e-9) << k;
    }
    for (int w = 0; w < g.bnsWyckoffPositions.size(); ++w) {
        // The listed positions double with the operations and the multiplicity follows them, while
        // positionCount keeps its old value.
        const int m = original.bnsWyckoffPositions[w].offsets.size();
        EXPECT_EQ(g.bnsWyckoffPositions[w].offsets.size(), 2 * m);
        EXPECT_EQ(g.bnsWyckoffPositions[w].multiplicity, 2 * m);
        EXPECT_EQ(g.bnsWyckoffPositions[w].positionCount, original.bnsWyckoffPositions[w].positionCount);
    }
    Group h = original;
    // The opposite case: coordinates double, and the old a becomes (2, 0, 0), still a whole
    // translation. No centring arises and the count stays at n.
    t.convertMSG(h, Eigen::DiagonalMatrix<double, 3>(2, 1, 1), Eigen::Vector3d::Zero());
    EXPECT_EQ(h.bnsOperators.size(), n);
}

TEST(MagneticConversion, TransformsOperationsAndWyckoffPositions)
{
    // Origin shift p: (R, t) becomes (R, t + p - R p); a position o becomes o + p.
    const MagneticSpaceGroups& t = table();
    Group g = t.groupsBySymbol.value("P_c3");
    const Group original = g;
    const Eigen::Vector3d p(0.25, 0, 0.125);
    t.convertMSG(g, Eigen::Matrix3d::Identity(), p);
    for (int i = 0; i < g.bnsOperators.size(); ++i) {
        const Symmetry_operator& o = original.bnsOperators[i];
        // For a threefold rotation taking (x, y, z) to (-y, x-y, z), R p is (0, 0.25, 0.125), so p
        // - R p = (0.25, -0.25, 0) is added to the translation before folding.
        Eigen::Vector3d expected = o.translation + p - o.rotation * p;
        bringToCell(expected);
        EXPECT_TRUE((g.bnsOperators[i].translation - expected).norm() < 1e-9);
        EXPECT_EQ(g.bnsOperators[i].timeReversal, o.timeReversal);
    }
    const MagneticSpaceGroups::WyckoffPosition& w = g.bnsWyckoffPositions[1];
    // Here C keeps only z, so C p = (0, 0, 0.125) and the offset moves by (0.25, 0, 0): 2/3 + 1/4
    // = 11/12 in x. The part of the shift along z is taken up by the free coordinate.
    Eigen::Vector3d shifted = original.bnsWyckoffPositions[1].offsets[0] + p;
    // The position (2/3, 1/3, z) keeps its coordinate matrix; its offset moves by p less C p.
    const Eigen::Matrix3d C = original.bnsWyckoffPositions[1].positionMatrices[0].transpose();
    shifted -= C * p;
    bringToCell(shifted);
    EXPECT_TRUE((w.offsets[0] - shifted).norm() < 1e-9);
    EXPECT_TRUE(w.positionMatrices[0].isApprox(original.bnsWyckoffPositions[1].positionMatrices[0]));
    // OG operations move as well; OG positions are not brought into the cell.
    EXPECT_TRUE((g.ogWyckoffPositions[0].offsets[0] -
                 (original.ogWyckoffPositions[0].offsets[0] + p -
                  original.ogWyckoffPositions[0].positionMatrices[0].transpose() * p))
                    .norm() < 1e-12);
}

TEST(MagneticConversion, MonoclinicSystemLabel)
{
    const MagneticSpaceGroups& t = table();
    struct Case
    {
        Eigen::Vector3d second;
        const char* system;
    };
    // The second column of the matrix decides the label. With a single nonzero component the label
    // names that axis, whatever the sign or length, so (0, -1, 0) gives b and (-3, 0, 0) gives a;
    // the mixed (1, 1, 0) is labelled triclinic.
    const Case cases[] = {{{0, 0, 2}, "monoclinic_c"},
                          {{1, 1, 0}, "triclinic"},
                          {{0, -1, 0}, "monoclinic_b"},
                          {{-3, 0, 0}, "monoclinic_a"}};
    for (const Case& c : cases) {
        Group g = t.groupsBySymbol.value("P2");
        ASSERT_EQ(g.system, "monoclinic_b");
        Eigen::Matrix3d P;
        P.col(0) = Eigen::Vector3d(1, 0, 0);
        P.col(1) = c.second;
        P.col(2) = Eigen::Vector3d(0, 1, 1);
        // Only (-3, 0, 0) is parallel to the first column and makes the matrix singular; another
        // first column makes it invertible again, with determinant -3.
        if (std::abs(P.determinant()) < 1e-9) P.col(0) = Eigen::Vector3d(0, 0, 1);
        t.convertMSG(g, P, Eigen::Vector3d::Zero());
        EXPECT_EQ(g.system, c.system);
    }
    // A group that is not monoclinic keeps its system label through a change of cell.
    Group o = t.groupsBySymbol.value("Pnma");
    t.convertMSG(o, Eigen::DiagonalMatrix<double, 3>(1, 2, 1), Eigen::Vector3d::Zero());
    EXPECT_EQ(o.system, "orthorhombic");
}

TEST(MagneticLookup, SpaceGroupLabels)
{
    // Spelling is brought to the table's form and _OC2 is dropped, while _OC1 and _RH1 stay in the
    // label because getMSG acts on them. Primes are kept, and an unknown or empty label comes back
    // unchanged.
    const MagneticSpaceGroups& t = table();
    EXPECT_EQ(t.getMSGfromSGlabel("P21/c"), "P2_1/c");
    EXPECT_EQ(t.getMSGfromSGlabel("Pnnn_OC2"), "Pnnn");
    EXPECT_EQ(t.getMSGfromSGlabel("R-3_RH1"), "R-3_RH1");
    EXPECT_EQ(t.getMSGfromSGlabel("Xyz"), "Xyz");
    EXPECT_EQ(t.getMSGfromSGlabel("P21/c_OC2"), "P2_1/c");
    EXPECT_EQ(t.getMSGfromSGlabel("Fd-3m_OC1"), "Fd-3m_OC1");
    EXPECT_EQ(t.getMSGfromSGlabel(""), "");
    EXPECT_EQ(t.getMSGfromSGlabel("P41'"), "P4_1'");
}

TEST(MagneticLookup, UnknownLabelsGiveEmptyGroups)
{
    MagneticSpaceGroups& t = table();
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const Eigen::Vector3d o = Eigen::Vector3d::Zero();
    // getMSG does not accept "Pnnn_OC2", though getMSGfromSGlabel turns it into "Pnnn"; such a
    // label has to pass through that method first. The failed lookup is seen from an empty symbol
    // and an empty operation list.
    for (const char* label : {"14.999", "Xyz", "Pnnn_OC2", "Xyz_OC1", "Xyz_RH1", ""}) {
        const Group g = t.getMSG(QString::fromLatin1(label), I, o);
        EXPECT_TRUE(g.bnsSymbol.isEmpty()) << label;
        EXPECT_TRUE(g.bnsOperators.isEmpty()) << label;
    }
    // Valid indices run from 1 to 1651, so these are the neighbours on both sides and a negative
    // value.
    for (int index : {0, 1652, -1}) {
        const Group g = t.getMSG(index, I, o);
        EXPECT_TRUE(g.bnsSymbol.isEmpty());
        EXPECT_TRUE(g.bnsOperators.isEmpty());
    }
    // A changed setting leaves an empty record empty.
    EXPECT_TRUE(t.getMSG(QStringLiteral("Xyz"), 2 * I, o).bnsOperators.isEmpty());
}
