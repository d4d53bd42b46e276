// The separate stages of the representation analysis on small hand-checked cases: centred copies and
// phases, reduced and little group with its re-ordering, classes and multiplication table, the
// representation tests and the irrep generator's base cases.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "model/irreps.h"
#include "irreps_test_groups.h"

using irreps_test::group;
using irreps_test::op;
using cd = std::complex<double>;
using V = Eigen::Vector3d;
using MXc = Eigen::MatrixXcd;

namespace {
// A record with only the group inputs set, for running single stages.
Irreps bare(const QString& symbol, const QString& letter, std::vector<Symmetry_operator> ops, V k)
{
    Irreps ir;
    ir.spaceGroup = symbol;
    ir.centringLetter = letter;
    ir.operators = ops;
    ir.propagationVector = k;
    return ir;
}

Irreps withLittleGroup(const QString& symbol, const QString& letter, std::vector<Symmetry_operator> ops, V k)
{
    Irreps ir = bare(symbol, letter, ops, k);
    ir.createReducedGroup();
    ir.createLittleGroup();
    ir.createClasses();
    ir.createMultTable();
    return ir;
}

MXc m2(cd a, cd b, cd c, cd d)
{
    MXc m(2, 2);
    m << a, b, c, d;
    return m;
}

const QStringList kPmmm{"-x,-y,z", "-x,y,-z", "-x,-y,-z"};
} // namespace

TEST(IrrepsStages, CentredCopiesAndWrapping)
{
    Irreps p = bare("P1", "P", {}, V::Zero());
    const auto c = p.getCenteredAtoms(V(-0.25, 1.0, 0.5), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(c.col(i).isApprox(V(0.75, 0, 0.5))) << i;
    // The cell window is -1e-6 <= x < 0.999999.
    const auto w = p.getCenteredAtoms(V(-0.0000005, 0.9999995, 1.0000001), 1);
    EXPECT_DOUBLE_EQ(w(0, 0), -0.0000005);
    EXPECT_DOUBLE_EQ(w(1, 0), 0.9999995);
    EXPECT_NEAR(w(2, 0), 0.0000001, 1e-12);

    Irreps i = bare("Immm", "I", {}, V::Zero());
    const auto ci = i.getCenteredAtoms(V(0.1, 0.2, 0.3), -1);
    EXPECT_TRUE(ci.col(0).isApprox(V(0.1, 0.2, 0.3)));
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(ci.col(k).isApprox(V(0.6, 0.7, 0.8))) << k;

    Irreps f = bare("Fmmm", "F", {}, V::Zero());
    const auto cf = f.getCenteredAtoms(V(0, 0, 0), 1);
    EXPECT_TRUE(cf.col(1).isApprox(V(0.5, 0.5, 0)));
    EXPECT_TRUE(cf.col(2).isApprox(V(0.5, 0, 0.5)));
    EXPECT_TRUE(cf.col(3).isApprox(V(0, 0.5, 0.5)));

    // The centring of hexagonal axes is read from the operations.
    Irreps rh = bare("R-3m_RH2", "R", group({"-y,x-y,z", "y,x,-z", "-x,-y,-z"}, "R"), V::Zero());
    EXPECT_TRUE(rh.getCenteredAtoms(V(0, 0, 0), 1).col(1).isApprox(V(1.0 / 3, 2.0 / 3, 2.0 / 3)));
    Irreps rr = bare("R-3m_RH1", "R", {}, V::Zero());
    const auto cr = rr.getCenteredAtoms(V(0.2, 0.3, 0.4), 1);
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(cr.col(k).isApprox(cr.col(0)));
}

TEST(IrrepsStages, PhaseOfAProduct)
{
    // 2_1 along z: g*g = translation (0,0,1), stored as the identity; exp(-2 pi i k.(0 - (0,0,1))) = -1.
    Irreps ir = withLittleGroup("P1121", "P", group({"-x,-y,z+1/2"}), V(0, 0, 0.5));
    ASSERT_EQ(ir.littleGroup.size(), 2u);
    EXPECT_NEAR(std::abs(ir.getPhase(1, 1, 0) - cd(-1, 0)), 0, 1e-12);
    EXPECT_NEAR(std::abs(ir.getPhase(0, 1, 1) - 1.0), 0, 1e-12);
    Irreps zero = withLittleGroup("P1121", "P", group({"-x,-y,z+1/2"}), V(0, 0, 0));
    EXPECT_NEAR(std::abs(zero.getPhase(1, 1, 0) - 1.0), 0, 1e-12);
}

TEST(IrrepsStages, ReducedGroupDropsCentringBlocks)
{
    Irreps i = bare("Immm", "I", group(kPmmm, "I"), V::Zero());
    ASSERT_EQ(i.operators.size(), 16u);
    i.createReducedGroup();
    EXPECT_EQ(i.reducedGroup.size(), 8u);
    EXPECT_EQ(i.reducedOperators.size(), 8u);
    EXPECT_EQ(i.fullGroup.size(), 16u);

    const QStringList r3m{"-y,x-y,z", "y,x,-z", "-x,-y,-z"};
    Irreps hex = bare("R-3m_RH2", "R", group(r3m, "R"), V::Zero());
    ASSERT_EQ(hex.operators.size(), 36u);
    hex.createReducedGroup();
    EXPECT_EQ(hex.reducedGroup.size(), 12u);
    Irreps rho = bare("R-3m_RH1", "R", group({"z,x,y", "-y,-x,-z", "-x,-y,-z"}, "R", false), V::Zero());
    ASSERT_EQ(rho.operators.size(), 12u);
    rho.createReducedGroup();
    EXPECT_EQ(rho.reducedGroup.size(), 12u);
}

// A file's own list of I 1 c 1 in any order: one operation of each coset of the body centring, the
// point group m of order 2 (not 4 operations, nor the centring taken for the glide).
TEST(IrrepsStages, ReducedGroupOfListedOperationsInAnyOrder)
{
    const std::vector<QStringList> orders = {
        {"x,y,z", "x,-y,z+1/2", "x+1/2,y+1/2,z+1/2", "x+1/2,-y+1/2,z"},
        {"x,y,z", "x+1/2,y+1/2,z+1/2", "x,-y,z+1/2", "x+1/2,-y+1/2,z"},
        {"x,y,z", "x+1/2,-y+1/2,z", "x+1/2,y+1/2,z+1/2", "x,-y,z+1/2"},
    };
    for (const QStringList& order : orders) {
        std::vector<Symmetry_operator> ops;
        for (const QString& t : order)
            ops.push_back(op(t));
        Irreps i = withLittleGroup("4 listed operations", "I", ops, V::Zero());
        ASSERT_EQ(i.reducedGroup.size(), 2u) << order.join(' ').toStdString();
        EXPECT_EQ(i.fullGroup.size(), 4u);
        ASSERT_EQ(i.littleGroup.size(), 2u);
        EXPECT_TRUE(i.littleGroup[0].rotation.isIdentity());
        EXPECT_TRUE(i.littleGroup[1].rotation.isApprox(Eigen::Vector3d(1, -1, 1).asDiagonal().toDenseMatrix()))
            << order.join(' ').toStdString();
    }
}

TEST(IrrepsStages, LittleGroupMembership)
{
    struct Row
    {
        const char* symbol;
        const char* letter;
        V k;
        bool inversionKept;
    };
    // -1 sends k to -k: kept when 2k is a reciprocal-lattice vector of the centred lattice.
    const Row rows[] = {
        {"Pmmm", "P", V(0.5, 0, 0), true},  {"Cmmm", "C", V(0.5, 0, 0), false},
        {"Immm", "I", V(0, 0, 1), true},    {"Pmmm", "P", V(0.3, 0, 0), false},
        {"Fmmm", "F", V(0.5, 0, 0), false}, {"Fmmm", "F", V(1, 0, 0), true},
        {"Pmmm", "P", V(0, 0, 0), true},
    };
    for (const Row& r : rows) {
        Irreps ir = withLittleGroup(r.symbol, r.letter, group(kPmmm, r.letter), r.k);
        bool kept = false;
        for (const Symmetry_operator& g : ir.littleGroup)
            if (g.rotation == -Eigen::Matrix3d::Identity()) kept = true;
        EXPECT_EQ(kept, r.inversionKept) << r.symbol << " " << r.k.transpose();
    }
    // k = 0 keeps the whole reduced group in list order, even for a cubic group.
    const auto cubic = group({"-x,-y,z", "-x,y,-z", "z,x,y", "y,x,-z", "-x,-y,-z"});
    Irreps ir = withLittleGroup("Pm-3m", "P", cubic, V::Zero());
    ASSERT_EQ(ir.littleGroup.size(), 48u);
    for (size_t i = 0; i < 48; ++i)
        EXPECT_EQ(ir.littleGroup[i].triplet, cubic[i].triplet);
    // R point of a cubic group (three half components): no re-ordering.
    Irreps r = withLittleGroup("Pm-3m", "P", cubic, V(0.5, 0.5, 0.5));
    for (size_t i = 0; i < 48; ++i)
        EXPECT_EQ(r.littleGroup[i].triplet, cubic[i].triplet);
}

TEST(IrrepsStages, TetragonalReordering)
{
    // Elements 1, 2, 3 are 4+z, 2z, 4-z: they and the identity are the generators, element 4 and
    // element 8 the extra generators; the list then holds the products coset by coset.
    const auto ops = group({"-y,x,z", "-x,y,-z", "-x,-y,-z"});
    ASSERT_EQ(ops[1].symbol, "4+z");
    ASSERT_EQ(ops[2].symbol, "2z");
    ASSERT_EQ(ops[3].symbol, "4-z");
    Irreps ir = withLittleGroup("P4/mmm", "P", ops, V(0, 0, 0.5));
    ASSERT_EQ(ir.littleGroup.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const int e = i < 4 ? 0 : (i < 8 ? 4 : (i < 12 ? 8 : 4));
        Eigen::Matrix3d R = ops[i % 4].rotation;
        if (i >= 4) R = ops[e].rotation * R;
        if (i >= 12) R = ops[8].rotation * ops[4].rotation * ops[i % 4].rotation;
        EXPECT_EQ(ir.littleGroup[i].rotation, R) << i;
    }
}

TEST(IrrepsStages, CrystalSystemAndTetrahedralTest)
{
    EXPECT_EQ(Irreps::getSystem("R-3m_RH2"), "trigonal_H");
    EXPECT_EQ(Irreps::getSystem("R-3m_RH1"), "trigonal_R");
    EXPECT_EQ(Irreps::getSystem("R-3m"), "none");
    EXPECT_EQ(Irreps::getSystem("p4"), "none");
    EXPECT_EQ(Irreps::getSystem("Pnma"), "orthorhombic");
    EXPECT_EQ(Irreps::getSystem("P1121"), "monoclinic_c");
    EXPECT_EQ(Irreps::getSystem("Ia-3d"), "cubic");
    EXPECT_TRUE(Irreps::isTetrahedralGroup(group({"-x,-y,z", "-x,y,-z", "z,x,y"})));
    // Screw axes do not change the rotation group.
    EXPECT_TRUE(Irreps::isTetrahedralGroup(group({"-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "z,x,y"})));
    EXPECT_FALSE(Irreps::isTetrahedralGroup(group({"-x,-y,z", "-x,y,-z", "-x,-y,-z"})));
    auto m3 = group({"-x,-y,z", "-x,y,-z", "z,x,y", "-x,-y,-z"});
    EXPECT_FALSE(Irreps::isTetrahedralGroup(std::vector<Symmetry_operator>(m3.begin() + 12, m3.end())));
}

TEST(IrrepsStages, ClassesAndMultiplicationTable)
{
    Irreps one = withLittleGroup("P1", "P", group({}), V::Zero());
    EXPECT_EQ(one.classes, (std::vector<std::vector<int>>{{0}}));
    EXPECT_EQ(one.multiplicationTable, Eigen::MatrixXi::Zero(1, 1));
    EXPECT_TRUE(one.isCyclicSubgroup(one.littleGroup).isEmpty());

    Irreps two = withLittleGroup("P-1", "P", group({"-x,-y,-z"}), V::Zero());
    EXPECT_EQ(two.classes, (std::vector<std::vector<int>>{{0}, {1}}));
    Eigen::MatrixXi t2(2, 2);
    t2 << 0, 1, 1, 0;
    EXPECT_EQ(two.multiplicationTable, t2);
    const QMap<int, int> cyc = two.isCyclicSubgroup(two.littleGroup);
    EXPECT_EQ(cyc.size(), 2);
    EXPECT_EQ(cyc.value(0), 2);
    EXPECT_EQ(cyc.value(1), 1);

    // Abelian: one class per element; I-centred products still match modulo (1/2,1/2,1/2).
    Irreps immm = withLittleGroup("Immm", "I", group(kPmmm, "I"), V::Zero());
    EXPECT_EQ(immm.classes.size(), 8u);
    EXPECT_GE(immm.multiplicationTable.minCoeff(), 0);
    EXPECT_TRUE(immm.analysisErrors.isEmpty());

    // 4mm: classes {1}, {4+,4-}, {2}, {mx,my}, {mxx,mx-x}.
    Irreps c4v = withLittleGroup("P4mm", "P", group({"-y,x,z", "-x,y,z"}), V::Zero());
    EXPECT_EQ(c4v.classes.size(), 5u);
    EXPECT_EQ(c4v.classes[1], (std::vector<int>{1, 3}));

    // Cyclic group of order 4 whose first candidate (2z, order 2) does not generate it: the second does.
    auto c4 = group({"-x,-y,z", "-y,x,z"});
    ASSERT_EQ(c4[1].symbol, "2z");
    Irreps cyc4 = withLittleGroup("P4", "P", c4, V::Zero());
    const QMap<int, int> m = cyc4.isCyclicSubgroup(cyc4.littleGroup);
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m.value(2), 1);
    EXPECT_EQ(m.value(1), 2);
    EXPECT_EQ(m.value(0), 4);

    EXPECT_TRUE(cyc4.isNormalSubgroup({}, cyc4.littleGroup));
    auto sub = std::vector<Symmetry_operator>(c4v.littleGroup.begin(), c4v.littleGroup.begin() + 4);
    EXPECT_TRUE(c4v.isNormalSubgroup(sub, c4v.littleGroup));
}

TEST(IrrepsStages, UnmatchedProductIsReportedNotTakenForTheIdentity)
{
    // A fourfold rotation without its square is no group: 4+ * 4+ = 2z matches nothing.
    const std::vector<Symmetry_operator> ops{Symmetry_operator(), op("-y,x,z")};
    Irreps ir = withLittleGroup("P4", "P", ops, V::Zero());
    EXPECT_EQ(ir.multiplicationTable(1, 1), -1);
    EXPECT_FALSE(ir.analysisErrors.isEmpty());
    EXPECT_TRUE(ir.isCyclicSubgroup(ir.littleGroup).isEmpty());
    EXPECT_FALSE(ir.isHomomorphic({MXc::Identity(1, 1), MXc::Identity(1, 1)}));

    const Irreps full("P4", "P", ops, V::Zero(), {}, {}, {});
    EXPECT_FALSE(full.analysisErrors.isEmpty());
    EXPECT_TRUE(full.irrepMatrices.empty());
    EXPECT_TRUE(full.basisVectors.empty());
}

TEST(IrrepsStages, DiagonalAndBlockTests)
{
    EXPECT_TRUE(Irreps::isDiagonal(MXc::Constant(1, 1, cd(0.3, 0.2))));
    EXPECT_FALSE(Irreps::isDiagonal(m2(1, 1e-5, 0, 1)));
    EXPECT_TRUE(Irreps::isDiagonal(m2(1, 1e-7, 0, 1)));
    EXPECT_TRUE(Irreps::isBlockDiagonal(m2(1, 0, 0, cd(0, 1))));
    EXPECT_FALSE(Irreps::isBlockDiagonal(m2(1, 0, 0, 0)));
    EXPECT_FALSE(Irreps::isBlockDiagonal(m2(1, 1e-3, 0, 1)));
    // A 3x3 matrix is judged on its upper-left 2x2 part.
    MXc m3 = MXc::Zero(3, 3);
    m3(0, 0) = 1;
    m3(1, 1) = 1;
    m3(2, 0) = 5;
    m3(0, 2) = 5;
    EXPECT_TRUE(Irreps::isBlockDiagonal(m3));
}

TEST(IrrepsStages, EquivalenceHomomorphismAndSplitting)
{
    // Equal characters, different matrices (basis change): equivalent. Different dimensions never.
    const MXc U = m2(1, 1, 1, -1) / std::sqrt(2.0);
    const Irreps::Rep a{MXc::Identity(2, 2), m2(1, 0, 0, -1)};
    const Irreps::Rep b{MXc::Identity(2, 2), U * a[1] * U};
    EXPECT_TRUE(Irreps::isEquivalent(b, {a}));
    EXPECT_FALSE(Irreps::isEquivalent({MXc::Identity(1, 1), MXc::Identity(1, 1)}, {a}));
    EXPECT_FALSE(Irreps::isEquivalent(a, {}));

    // The trivial representation is a representation at k = 0, not with the phase of a 2_1 at k = c*/2.
    Irreps zero = withLittleGroup("P1121", "P", group({"-x,-y,z+1/2"}), V::Zero());
    Irreps half = withLittleGroup("P1121", "P", group({"-x,-y,z+1/2"}), V(0, 0, 0.5));
    const Irreps::Rep trivial{MXc::Identity(1, 1), MXc::Identity(1, 1)};
    EXPECT_TRUE(zero.isHomomorphic(trivial));
    EXPECT_FALSE(half.isHomomorphic(trivial));

    // [[P, Q], [Q, P]] splits into P + Q and P - Q.
    Irreps::Rep pq;
    const cd P[2] = {1.0, 0.0}, Q[2] = {0.0, 1.0};
    for (int g = 0; g < 2; ++g)
        pq.push_back(m2(P[g], Q[g], Q[g], P[g]));
    const Irreps::RepList split = zero.isReducible(pq);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_NEAR(std::abs(split[0][1](0, 0) - 1.0), 0, 1e-12);
    EXPECT_NEAR(std::abs(split[1][1](0, 0) + 1.0), 0, 1e-12);

    // The squared-trace sum is rounded: 8.4 counts as irreducible for order 8, 8.6 does not (and then
    // no split exists for these matrices).
    for (double total : {8.4, 8.6}) {
        Irreps::Rep rep;
        for (int g = 0; g < 8; ++g)
            rep.push_back(m2(std::sqrt(total / 8), 1, 1, 0));
        const Irreps::RepList out = zero.isReducible(rep);
        EXPECT_EQ(out.size(), total < 8.5 ? 1u : 0u) << total;
    }
}

TEST(IrrepsStages, RootsAndCyclicBaseIrreps)
{
    const Eigen::VectorXcd r6 = Irreps::getNthRoots(6);
    EXPECT_EQ(r6[2], cd(-0.4999999999999998, 0.8660254037844387));
    EXPECT_EQ(r6[3], cd(0.5000000000000001, -0.8660254037844386));
    EXPECT_EQ(Irreps::getNthRoots(4)[2], cd(0, 1));

    struct Row
    {
        const char* symbol;
        QStringList generators;
        int n;
    };
    const Row rows[] = {
        {"P2", {"-x,y,-z"}, 2}, {"P3", {"-y,x-y,z"}, 3}, {"P4", {"-y,x,z"}, 4}, {"P6", {"x-y,x,z"}, 6}};
    for (const Row& r : rows) {
        const Irreps ir(r.symbol, "P", group(r.generators), V::Zero(), {}, {}, {});
        ASSERT_EQ(int(ir.irrepMatrices.size()), r.n) << r.symbol;
        const Eigen::VectorXcd roots = Irreps::getNthRoots(r.n);
        for (int j = 0; j < r.n; ++j)
            EXPECT_NEAR(std::abs(ir.irrepMatrices[j][1](0, 0) - roots[j]), 0, 1e-12) << r.symbol << " " << j;
    }
}

TEST(IrrepsStages, ScrewAxisAtTheZoneBoundary)
{
    // 2_1 along z with k = (0, 0, 1/2): half(g) = exp(-i pi k.(Rt + t)) = exp(-i pi / 2) = -i, so the two
    // irreps take D(g) = -i and +i; D(g)^2 = -1 is the phase of the lattice translation g^2 = (0, 0, 1).
    const Irreps ir("P1121", "P", group({"-x,-y,z+1/2"}), V(0, 0, 0.5), {}, {}, {});
    ASSERT_EQ(ir.irrepMatrices.size(), 2u);
    EXPECT_NEAR(std::abs(ir.irrepMatrices[0][0](0, 0) - 1.0), 0, 1e-12);
    EXPECT_NEAR(std::abs(ir.irrepMatrices[0][1](0, 0) - cd(0, -1)), 0, 1e-12);
    EXPECT_NEAR(std::abs(ir.irrepMatrices[1][1](0, 0) - cd(0, 1)), 0, 1e-12);
}

TEST(IrrepsStages, InversionCosetAndTrivialGroup)
{
    const Irreps p1("P1", "P", group({}), V(0.1, 0.2, 0.3), {}, {}, {});
    ASSERT_EQ(p1.irrepMatrices.size(), 1u);
    ASSERT_EQ(p1.irrepMatrices[0].size(), 1u);
    EXPECT_EQ(p1.irrepMatrices[0][0], MXc::Identity(1, 1));

    // P2/m at k = 0: H = {1, 2y}, coset {-1, m}; each H-irrep gives two irreps equal on H and opposite on
    // the coset.
    const Irreps ir("P2/m", "P", group({"-x,y,-z", "-x,-y,-z"}), V::Zero(), {}, {}, {});
    ASSERT_EQ(ir.irrepMatrices.size(), 4u);
    for (int pair = 0; pair < 2; ++pair) {
        const auto& a = ir.irrepMatrices[2 * pair];
        const auto& b = ir.irrepMatrices[2 * pair + 1];
        for (int g = 0; g < 2; ++g)
            EXPECT_NEAR(std::abs(a[g](0, 0) - b[g](0, 0)), 0, 1e-12);
        for (int g = 2; g < 4; ++g)
            EXPECT_NEAR(std::abs(a[g](0, 0) + b[g](0, 0)), 0, 1e-12);
    }
}

TEST(IrrepsStages, TetrahedralBase)
{
    // 23 at k = 0: the three one-dimensional irreps, then the three-dimensional one of signed
    // permutation matrices.
    const Irreps ir("P23", "P", group({"-x,-y,z", "-x,y,-z", "z,x,y"}), V::Zero(), {}, {}, {});
    ASSERT_EQ(ir.irrepMatrices.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ir.irrepMatrices[i][0].rows(), 1);
    ASSERT_EQ(ir.irrepMatrices[3][0].rows(), 3);
    for (const MXc& m : ir.irrepMatrices[3]) {
        EXPECT_NEAR(m.imag().norm(), 0, 1e-12);
        for (int r = 0; r < 3; ++r) {
            int nonZero = 0;
            for (int c = 0; c < 3; ++c)
                if (std::abs(m(r, c)) > 1e-9) {
                    ++nonZero;
                    EXPECT_NEAR(std::abs(m(r, c)), 1.0, 1e-12);
                }
            EXPECT_EQ(nonZero, 1);
        }
    }
    // P2_13 at R: the lattice phases of the screws make the base projective: three two-dimensional
    // irreps, the first with D(3-fold) = A_0.
    const Irreps r("P213", "P", group({"-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "z,x,y"}), V(0.5, 0.5, 0.5), {},
                   {}, {});
    ASSERT_EQ(r.irrepMatrices.size(), 3u);
    for (const auto& rep : r.irrepMatrices)
        EXPECT_EQ(rep[0].rows(), 2);
    const double a = 0.6830127018922194, b = 0.18301270189221933;
    EXPECT_NEAR((r.irrepMatrices[0][4] - m2(cd(a, b), cd(-b, a), cd(-a, -b), cd(-b, a))).norm(), 0, 1e-12);
}
