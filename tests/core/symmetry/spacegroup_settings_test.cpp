// Settings: origin and axes choices, orthorhombic settings, basis texts, change of setting, crystal system.
#include <gtest/gtest.h>

#include <Eigen/LU>
#include <array>
#include <cmath>
#include <limits>

#include "symmetry/spacegroupsymbols.h"

namespace {

// Exercises how SpaceGroupSymbols names, lists and changes cell settings. The helpers build
// matrices by rows or by columns and turn a matrix into its basis text, its columns being the new
// basis vectors in terms of the old ones. The static queries are checked against plain tables of
// symbols. For convertSG an instance is needed: getGenerators fills operators first and convertSG
// then rewrites that list, so a second call starts from the group left by the first unless
// getGenerators runs again.
Eigen::Matrix3d rows(std::array<double, 9> v)
{
    Eigen::Matrix3d m;
    m << v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8];
    return m;
}

Eigen::Matrix3d columns(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c)
{
    Eigen::Matrix3d m;
    m.col(0) = a;
    m.col(1) = b;
    m.col(2) = c;
    return m;
}

// With a zero translation the text depends on the rotation part. Column j is read as new vector j:
// rows({0, 1, 0, 1, 0, 0, 0, 0, -1}) has the first column (0, 1, 0), so its text begins with a'=b.
QString basis(const Eigen::Matrix3d& r)
{
    return SpaceGroupSymbols::getBasisString(Symmetry_operator(r, Eigen::Vector3d::Zero(), 1));
}

const Eigen::Vector3d A(1, 0, 0), B(0, 1, 0), C(0, 0, 1);

} // namespace

TEST(SpaceGroupSettings, OriginAndAxesChoices)
{
    for (const char* s : {"Ccce", "Ccca", "Pnnn", "Fd-3c", "I41/amd"})
        EXPECT_TRUE(SpaceGroupSymbols::hasOriginChoice(s)) << s;
    for (const char* s : {"Pnnn_OC2", "pnnn", "Pmmm", "R-3c", ""})
        EXPECT_FALSE(SpaceGroupSymbols::hasOriginChoice(s)) << s;
    for (const char* s : {"R3", "R-3", "R32", "R3m", "R3c", "R-3m", "R-3c"})
        EXPECT_TRUE(SpaceGroupSymbols::hasAxesChoice(s)) << s;
    for (const char* s : {"R3_RH1", "P3", "r3", "Pnnn"})
        EXPECT_FALSE(SpaceGroupSymbols::hasAxesChoice(s)) << s;
}

TEST(SpaceGroupSettings, OrthorhombicMatricesAndTheirTexts)
{
    // The system name must match in lower case; another spelling or another system gives an empty
    // list, not the identity.
    EXPECT_TRUE(SpaceGroupSymbols::getTransformationMatrices("Orthorhombic", "", "").empty());
    EXPECT_TRUE(SpaceGroupSymbols::getTransformationMatrices("tetragonal", "", "").empty());
    const auto m = SpaceGroupSymbols::getTransformationMatrices("orthorhombic", "", "");
    ASSERT_EQ(m.size(), 5u);
    // The identity is not in the list; with it there are six settings. Results are compared by
    // index, so the order counts too.
    const std::pair<Eigen::Matrix3d, const char*> expected[] = {
        {rows({0, 1, 0, 1, 0, 0, 0, 0, -1}), "  (a'=b, b'=a, c'=-c)"},
        {rows({0, 0, 1, 1, 0, 0, 0, 1, 0}), "  (a'=b, b'=c, c'=a)"},
        {rows({0, 0, -1, 0, 1, 0, 1, 0, 0}), "  (a'=c, c'=-a)"},
        {rows({0, 1, 0, 0, 0, 1, 1, 0, 0}), "  (a'=c, b'=a, c'=b)"},
        {rows({1, 0, 0, 0, 0, -1, 0, 1, 0}), "  (b'=c, c'=-b)"},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(m[i] == expected[i].first) << i;
        // A bare swap of two axes has determinant -1, so one axis is negated to keep the
        // handedness: the first matrix swaps a and b and turns c into -c.
        EXPECT_DOUBLE_EQ(m[i].determinant(), 1.0) << i;
        EXPECT_EQ(basis(m[i]), QString(expected[i].second)) << i;
    }
}

TEST(SpaceGroupSettings, BasisTexts)
{
    EXPECT_EQ(basis(Eigen::Matrix3d::Identity()), QString("  ()"));
    EXPECT_EQ(basis(rows({2, 0, 0, 0, 1, 0, 0, 0, 1})), QString("  (a'=2a)"));
    EXPECT_EQ(basis(rows({1, 1, 0, -1, 1, 0, 0, 0, 1})), QString("  (a'=a-b, b'=a+b)"));
    EXPECT_EQ(basis(rows({-2, 0, 0, 0, 1, 3, 0, 0, 1})), QString("  (a'=-2a, c'=3b+c)"));
    // Non-integral coefficients are written as fractions, not rounded to whole numbers.
    EXPECT_EQ(
        basis(columns(Eigen::Vector3d(-1.0 / 3, 1.0 / 3, 1.0 / 3), Eigen::Vector3d(2.0 / 3, 1.0 / 3, 1.0 / 3),
                      Eigen::Vector3d(-1.0 / 3, -2.0 / 3, 1.0 / 3))),
        QString("  (a'=-1/3a+1/3b+1/3c, b'=2/3a+1/3b+1/3c, c'=-1/3a-2/3b+1/3c)"));
    EXPECT_EQ(basis(columns(Eigen::Vector3d(0.5, -0.5, 0), Eigen::Vector3d(0.5, 0.5, 0), C)),
              QString("  (a'=1/2a-1/2b, b'=1/2a+1/2b)"));
}

TEST(SpaceGroupSettings, ConvertSG)
{
    SpaceGroupSymbols g;
    ASSERT_FALSE(g.getGenerators("P2").isEmpty());
    const auto before = g.operators;
    g.convertSG(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    ASSERT_EQ(g.operators.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(g.operators[i].triplet, before[i].triplet);

    g.convertSG(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.25, 0, 0));
    ASSERT_EQ(g.operators.size(), 2u);
    // With an identity basis the new translation is t + R*p - p. For the twofold axis that is
    // -0.25 - 0.25 = -0.5 along x, brought into the cell as 0.5.
    EXPECT_LT((g.operators[1].translation - Eigen::Vector3d(0.5, 0, 0)).norm(), 1e-9);
    EXPECT_EQ(g.operators[1].triplet, QString("-x+1/2 y -z"));

    ASSERT_FALSE(g.getGenerators("P1").isEmpty());
    // The old translation by a is half of the doubled cell. Determinant 2 therefore doubles the
    // list: the single operator of P1 gains a copy shifted by (1/2, 0, 0).
    g.convertSG(rows({2, 0, 0, 0, 1, 0, 0, 0, 1}), Eigen::Vector3d::Zero());
    ASSERT_EQ(g.operators.size(), 2u);
    EXPECT_LT((g.operators[1].translation - Eigen::Vector3d(0.5, 0, 0)).norm(), 1e-9);
    EXPECT_TRUE(g.operators[1].rotation == Eigen::Matrix3d::Identity());
    // rotations/translations keep the generated group
    EXPECT_EQ(g.rotations.size(), 1u);

    ASSERT_FALSE(g.getGenerators("P-1").isEmpty());
    g.convertSG(2 * Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    ASSERT_EQ(g.operators.size(), 16u);
    // A cell of eight times the volume holds seven extra lattice points. The list has the two
    // operators of P-1 first, then one block of two per centring in the order given here, hence
    // the index 2 + 2 * c + b.
    const Eigen::Vector3d centrings[7] = {{0.5, 0.5, 0.5}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0.5, 0, 0},
                                          {0, 0.5, 0.5},   {0, 0.5, 0},   {0, 0, 0.5}};
    for (int c = 0; c < 7; ++c) {
        for (int b = 0; b < 2; ++b) {
            const Symmetry_operator& op = g.operators[2 + 2 * c + b];
            EXPECT_TRUE(op.rotation == (b == 0 ? 1.0 : -1.0) * Eigen::Matrix3d::Identity()) << c;
            EXPECT_LT((op.translation - centrings[c]).norm(), 1e-9) << c << " " << b;
        }
    }

    ASSERT_FALSE(g.getGenerators("P4").isEmpty());
    g.convertSG(rows({1, 1, 0, -1, 1, 0, 0, 0, 1}), Eigen::Vector3d::Zero());
    ASSERT_EQ(g.operators.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_LT(g.operators[i].translation.norm(), 1e-9);
        EXPECT_TRUE(g.operators[4 + i].rotation == g.operators[i].rotation);
        EXPECT_LT((g.operators[4 + i].translation - Eigen::Vector3d(0.5, 0.5, 0)).norm(), 1e-9);
    }

    // A primitive cell of a centred group: the centring operations stay, now equal to the others.
    ASSERT_FALSE(g.getGenerators("C2").isEmpty());
    // The determinant is 1/2, yet the list does not shrink. The old centring (1/2, 1/2, 0) becomes
    // (0, 1, 0), a whole translation, so operators 2 and 3 coincide with 0 and 1.
    g.convertSG(rows({0.5, 0.5, 0, -0.5, 0.5, 0, 0, 0, 1}), Eigen::Vector3d::Zero());
    ASSERT_EQ(g.operators.size(), 4u);
    EXPECT_TRUE(g.operators[2] == g.operators[0]);
    EXPECT_TRUE(g.operators[3] == g.operators[1]);
}

TEST(SpaceGroupSettings, ConvertSGWithSingularBasisKeepsTheGroup)
{
    SpaceGroupSymbols g;
    ASSERT_FALSE(g.getGenerators("P21").isEmpty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The four calls run on one instance and must each leave the group alone; the result is
    // checked once, after the last.
    g.convertSG(rows({1, 0, 0, 0, 1, 0, 0, 0, 0}), Eigen::Vector3d::Zero());
    g.convertSG(rows({nan, 0, 0, 0, 1, 0, 0, 0, 1}), Eigen::Vector3d::Zero());
    g.convertSG(Eigen::Matrix3d::Identity(), Eigen::Vector3d(nan, 0, 0));
    // The determinant is 1 here although the columns differ in length by a factor of 1e18, so a
    // test of the determinant alone would accept this basis.
    g.convertSG(rows({1e-12, 0, 0, 0, 1e6, 0, 0, 0, 1e6}), Eigen::Vector3d::Zero());
    ASSERT_EQ(g.operators.size(), 2u);
    EXPECT_EQ(g.operators[1].triplet, QString("-x y+1/2 -z"));

    SpaceGroupSymbols empty;
    empty.convertSG(2 * Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    EXPECT_TRUE(empty.operators.empty());
}

TEST(SpaceGroupSettings, CrystalSystem)
{
    SpaceGroupSymbols g;
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    // The old b becomes the new c, so b-unique P2/m is expected as monoclinic_c; the old c becomes
    // the new a, so P112/m is expected as monoclinic_a.
    const Eigen::Matrix3d cab = columns(C, A, B);
    const std::tuple<const char*, Eigen::Matrix3d, const char*> cases[] = {
        {"P1", I, "triclinic"},
        {"P2/m", I, "monoclinic_b"},
        {"P112/m", I, "monoclinic_c"},
        {"P2/m", cab, "monoclinic_c"},
        {"P112/m", cab, "monoclinic_a"},
        {"P2/m", columns(B, C, A), "monoclinic_a"},
        {"P2/m", columns(A + B, B - A, C), "triclinic"},
        {"P2/m", 2 * I, "monoclinic_b"},
        {"P2/m", columns(-A, -B, C), "monoclinic_b"},
        {"P2/m", rows({1, 0, 0, 0, 1, 0, 0, 0, 0}), "triclinic"},
        {"Pnma", rows({1, 0, 0, 0, 1, 0, 0, 0, 0}), "orthorhombic"},
        {"p1", I, "none"},
        {" P1", I, "none"},
        {"R3", I, "none"},
        {"P1211", I, "none"},
        {"C121", I, "none"},
        {"C1m1", I, "none"},
        {"P1c1", I, "none"},
        {"C12/m1", I, "none"},
        {"C12/c1", I, "none"},
        {"P121", I, "monoclinic_b"},
        {"P12/m1", I, "monoclinic_b"},
        {"P121/m1", I, "monoclinic_b"},
        {"P12/c1", I, "monoclinic_b"},
        {"Pnam", I, "orthorhombic"},
        {"Pbnm", I, "orthorhombic"},
        {"Pcmn", I, "orthorhombic"},
        {"Bmab", I, "orthorhombic"},
        {"Bmeb", I, "orthorhombic"},
        {"Pbn21", I, "orthorhombic"},
        {"Ibm2", I, "orthorhombic"},
        {"R3_RH2", I, "trigonal_H"},
        {"R3_RH1", I, "trigonal_R"},
        {"P4/nmm_OC2", I, "tetragonal"},
        {"P63/mmc", I, "hexagonal"},
        {"Fd-3m_OC1", I, "cubic"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.getSystem(std::get<0>(c), std::get<1>(c)), QString(std::get<2>(c))) << std::get<0>(c);

    // Every key of the generator table has a system; with the identity the monoclinic ones keep their axis.
    for (const QByteArray& key : SpaceGroupSymbols::getGroups()) {
        const QString s = g.getSystem(QString::fromUtf8(key), I);
        EXPECT_NE(s, QString("none")) << key.constData();
        EXPECT_NE(s, QString("monoclinic_a")) << key.constData();
    }
}
