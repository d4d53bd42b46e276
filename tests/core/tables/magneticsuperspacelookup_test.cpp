// Superspace-group lookup, reordering, centring and setting conversion, on the small hand-made table
// with the built-in magnetic space-group table supplying the basic groups.
#include "tables/magneticsuperspacegroups.h"
#include "symmetry/rotmats.h"
#include "small_superspace_table.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const Eigen::Matrix4d identity4 = Eigen::Matrix4d::Identity();
const Eigen::Vector4d zero4 = Eigen::Vector4d::Zero();

Eigen::Matrix4d setting(const Eigen::Matrix3d& basis)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = basis;
    return m;
}

Eigen::Matrix3d columns(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c)
{
    Eigen::Matrix3d m;
    m << a, b, c;
    return m;
}

class SuperSpaceLookup : public SmallSuperSpaceTable
{
};

TEST_F(SuperSpaceLookup, LabelSymbolAndIndexGiveTheSameGroup)
{
    const auto byLabel = table->getMSSG(QStringLiteral("1.1.1.1.m1.1"), identity4, zero4);
    const auto bySymbol = table->getMSSG(QStringLiteral("P1.1(a,b,g)0"), identity4, zero4);
    const auto byIndex = table->getMSSG(1, identity4, zero4);
    for (const auto& group : {byLabel, bySymbol, byIndex}) {
        EXPECT_EQ(group.label, "1.1.1.1.m1.1");
        EXPECT_EQ(group.basicGroup.bnsNumber, "1.1");
        EXPECT_EQ(group.basicGroup.bnsSymbol, "P1");
        ASSERT_EQ(group.operators.size(), 1); // the identity, no centring copies
        EXPECT_EQ(group.operators[0].rotation4, identity4);
        EXPECT_TRUE(group.basisVectors.isEmpty());
    }
}

TEST_F(SuperSpaceLookup, UnknownNamesAndPositionsGiveTheEmptyRecord)
{
    for (const char* name : {"1.1.1", "", "P1.1(a,b,g)", "p1.1(a,b,g)0", " 1.1.1.1.m1.1", "1.1.1.1.m1.1 "}) {
        SCOPED_TRACE(name);
        const auto group = table->getMSSG(QString::fromLatin1(name), identity4, zero4);
        EXPECT_TRUE(group.symbol.isEmpty());
        EXPECT_TRUE(group.operators.isEmpty());
        EXPECT_TRUE(group.basicGroup.bnsSymbol.isEmpty());
    }
    for (int index : {0, -1, 10}) {
        SCOPED_TRACE(index);
        const auto group = table->getMSSG(index, identity4, zero4);
        EXPECT_TRUE(group.symbol.isEmpty());
        EXPECT_TRUE(group.operators.isEmpty());
    }
}

struct CompletedCase
{
    const char* label;
    const char* basicSymbol;
    int operations;
};

// In the table's setting every completed group lists its operations in the order of its basic group
// (the grey groups followed by their time-reversed half), centring copies appended.
TEST_F(SuperSpaceLookup, OperationsFollowTheBasicGroup)
{
    const std::vector<CompletedCase> cases = {
        {"1.1.1.1.m1.1", "P1", 1},     {"1.1.1.1.m2.1", "P11'", 2},    {"1.1.1.1.m2.2", "P11'", 2},
        {"2.1.1.1.m4.1", "P-1", 2},    {"6.1.2.1.m18.1", "Pm", 2},     {"35.1.13.1.m165.1", "Cmm2", 8},
        {"76.1.19.1.m7.1", "P4_1", 4}, {"168.1.24.1.m109.1", "P6", 6}, {"169.1.24.1.m113.1", "P6_1", 6},
    };
    for (const CompletedCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto group = table->getMSSG(QString::fromLatin1(c.label), identity4, zero4);
        EXPECT_EQ(group.basicGroup.bnsSymbol, c.basicSymbol);
        ASSERT_EQ(group.operators.size(), c.operations);
        const auto& basic = group.basicGroup.bnsOperators;
        const bool grey = QString::fromLatin1(c.basicSymbol).endsWith("1'");
        const int plain = grey ? c.operations / 2 : c.operations;
        ASSERT_GE(basic.size(), plain);
        for (int i = 0; i < plain; ++i) {
            SCOPED_TRACE(i);
            Symmetry_operator b = basic[i];
            EXPECT_TRUE(b == group.operators[i]);
            EXPECT_EQ(group.operators[i].timeReversal, 1);
            if (grey) {
                EXPECT_TRUE(b == group.operators[plain + i]);
                EXPECT_EQ(group.operators[plain + i].timeReversal, -1);
            }
        }
    }
}

TEST_F(SuperSpaceLookup, GreyGroupsKeepTheirInternalTranslation)
{
    const auto zeroShift = table->getMSSG(QStringLiteral("1.1.1.1.m2.1"), identity4, zero4);
    const auto halfShift = table->getMSSG(QStringLiteral("1.1.1.1.m2.2"), identity4, zero4);
    ASSERT_EQ(zeroShift.operators.size(), 2);
    ASSERT_EQ(halfShift.operators.size(), 2);
    EXPECT_EQ(zeroShift.operators[1].translation4(3), 0.0);
    EXPECT_EQ(halfShift.operators[1].translation4(3), 0.5);
}

TEST_F(SuperSpaceLookup, MonoclinicGroupGetsItsBasicGroupInTheSuperspaceSetting)
{
    const auto group = table->getMSSG(QStringLiteral("6.1.2.1.m18.1"), identity4, zero4);
    EXPECT_EQ(group.basicGroup.bnsNumber, "6.18");
    EXPECT_EQ(group.basicGroup.system, "monoclinic_c");
    ASSERT_EQ(group.operators.size(), 2);
    const Eigen::Matrix3d mirrorZ = Eigen::Vector3d(1, 1, -1).asDiagonal();
    EXPECT_EQ(group.operators[1].rotation, mirrorZ);
    ASSERT_EQ(group.basicGroup.bnsOperators.size(), 2);
    EXPECT_TRUE(group.basicGroup.bnsOperators[1].rotation.isApprox(mirrorZ));
}

TEST_F(SuperSpaceLookup, BasicGroupIsFetchedWithTheQuarterOriginShift)
{
    const auto group = table->getMSSG(QStringLiteral("2.1.1.1.m4.1"), identity4, zero4);
    ASSERT_EQ(group.basicGroup.bnsOperators.size(), 2);
    // the origin, an inversion centre, moved to (3/4, 1/4, 3/4)
    EXPECT_TRUE(group.basicGroup.bnsOperators[1].translation.isApprox(Eigen::Vector3d(0.5, 0.5, 0.5)));
    ASSERT_EQ(group.operators.size(), 2);
}

TEST_F(SuperSpaceLookup, CentredGroupGainsItsCentringBlock)
{
    const auto group = table->getMSSG(QStringLiteral("35.1.13.1.m165.1"), identity4, zero4);
    ASSERT_EQ(group.operators.size(), 8);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Symmetry_operator& plain = group.operators[i];
        const Symmetry_operator& centred = group.operators[4 + i];
        EXPECT_EQ(centred.rotation4, plain.rotation4);
        Eigen::Vector3d expected = plain.translation + Eigen::Vector3d(0.5, 0.5, 0);
        bringToCell(expected);
        EXPECT_TRUE((centred.translation - expected).norm() < 1e-12);
        EXPECT_EQ(centred.translation4(3), plain.translation4(3));
    }
}

TEST_F(SuperSpaceLookup, OnlyAnExactTableSettingSkipsTheConversion)
{
    // identity within 1e-6 and an exactly zero origin: no conversion
    Eigen::Matrix4d nearlyIdentity = identity4;
    nearlyIdentity(0, 1) = 1e-8;
    const auto unconverted = table->getMSSG(QStringLiteral("2.1.1.1.m4.1"), nearlyIdentity, zero4);
    ASSERT_EQ(unconverted.operators.size(), 2);
    EXPECT_EQ(unconverted.operators[1].translation(0), 0.5);

    Eigen::Matrix4d nearlyIdentityMonoclinic = identity4;
    nearlyIdentityMonoclinic(1, 1) += 1e-8;
    EXPECT_EQ(
        table->getMSSG(QStringLiteral("6.1.2.1.m18.1"), nearlyIdentityMonoclinic, zero4).basicGroup.system,
        "monoclinic_c");

    // any origin other than exactly zero converts
    const auto converted =
        table->getMSSG(QStringLiteral("2.1.1.1.m4.1"), identity4, Eigen::Vector4d(1e-9, 0, 0, 0));
    ASSERT_EQ(converted.operators.size(), 2);
    EXPECT_NE(converted.operators[1].translation(0), 0.5);
    EXPECT_NEAR(converted.operators[1].translation(0), 0.5 + 2e-9, 1e-12);
}

TEST_F(SuperSpaceLookup, OriginShiftMovesTheInversionCentreAndTheInternalTranslation)
{
    // x' = x + p: the inversion keeps t + 2p, external part into the cell, internal part as it is
    const auto group =
        table->getMSSG(QStringLiteral("2.1.1.1.m4.1"), identity4, Eigen::Vector4d(0.25, 0.25, 0.25, 0.75));
    ASSERT_EQ(group.operators.size(), 2);
    const Symmetry_operator& inversion = group.operators[1];
    EXPECT_TRUE(inversion.translation.norm() < 1e-12) << inversion.translation.transpose();
    EXPECT_NEAR(inversion.translation4(3), 1.5, 1e-12);
    EXPECT_EQ(inversion.rotation4, -identity4);
    ASSERT_EQ(group.basicGroup.bnsOperators.size(), 2);
    EXPECT_TRUE(group.basicGroup.bnsOperators[1] == inversion);
    // the identity itself is unchanged
    EXPECT_EQ(group.operators[0].rotation4, identity4);
    EXPECT_TRUE(group.operators[0].translation4.norm() < 1e-12);
}

TEST_F(SuperSpaceLookup, ConversionCarriesTheFourfoldScrewIntoAnotherBasis)
{
    // a' = a + b, b' = -a + b: the screw axis stays (-y, x, z + 1/4) in the new basis. The cell is twice
    // as large: the old translation a is the centring (1/2, -1/2, 0) of the new one, listed after the four
    // operations with each of them, as in the basic group, with no internal part (the fourth row is t).
    const Eigen::Matrix3d basis = columns({1, 1, 0}, {-1, 1, 0}, {0, 0, 1}).inverse();
    const auto group = table->getMSSG(QStringLiteral("76.1.19.1.m7.1"), setting(basis), zero4);
    ASSERT_EQ(group.operators.size(), 8);
    ASSERT_EQ(group.basicGroup.bnsOperators.size(), 8);
    for (int i = 0; i < 4; ++i) {
        const Symmetry_operator& op = group.operators[i];
        const Symmetry_operator& centred = group.operators[i + 4];
        EXPECT_EQ(centred.rotation4, op.rotation4);
        Eigen::Vector3d d = centred.translation - op.translation - Eigen::Vector3d(0.5, 0.5, 0);
        d -= d.array().round().matrix();
        EXPECT_LT(d.norm(), 1e-12) << i;
        EXPECT_NEAR(centred.translation4(3), op.translation4(3), 1e-12) << i;
        EXPECT_TRUE(std::any_of(group.basicGroup.bnsOperators.begin(), group.basicGroup.bnsOperators.end(),
                                [&](const Symmetry_operator& b) { return b == centred; }))
            << i;
    }
    Eigen::Matrix3d fourfold;
    fourfold << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    bool found = false;
    for (int i = 0; i < 4; ++i)
        if (const Symmetry_operator& op = group.operators[i]; op.rotation.isApprox(fourfold)) {
            found = true;
            EXPECT_TRUE((op.translation - Eigen::Vector3d(0, 0, 0.25)).norm() < 1e-12);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(group.basicGroup.system, "tetragonal");
}

TEST_F(SuperSpaceLookup, SettingThatIsNoBasisChangeGivesTheEmptyRecord)
{
    Eigen::Matrix4d flat = identity4;
    flat(2, 2) = 0;
    Eigen::Vector4d undefined = zero4;
    undefined(0) = std::nan("");
    for (const auto& [transformation, origin] :
         {std::make_pair(flat, zero4), std::make_pair(Eigen::Matrix4d(Eigen::Matrix4d::Zero()), zero4),
          std::make_pair(identity4, undefined)}) {
        const auto group = table->getMSSG(QStringLiteral("168.1.24.1.m109.1"), transformation, origin);
        EXPECT_TRUE(group.symbol.isEmpty());
        EXPECT_TRUE(group.operators.isEmpty());
        EXPECT_TRUE(group.basicGroup.bnsSymbol.isEmpty());
    }
}

TEST_F(SuperSpaceLookup, ConversionToTheSameSettingChangesNothing)
{
    auto group = table->getMSSG(QStringLiteral("6.1.2.1.m18.1"), identity4, zero4);
    const auto before = group.operators;
    table->convertMSSG(group, identity4, zero4);
    ASSERT_EQ(group.operators.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(group.operators[i].rotation4, before[i].rotation4);
        EXPECT_EQ(group.operators[i].translation4, before[i].translation4);
        EXPECT_EQ(group.operators[i].timeReversal, before[i].timeReversal);
    }
    EXPECT_EQ(group.basicGroup.system, "monoclinic_c");
    EXPECT_EQ(group.basicGroup.bnsOperators.size(), 2);
}

struct MonoclinicCase
{
    const char* what;
    Eigen::Matrix3d basis;
    const char* system;
};

TEST_F(SuperSpaceLookup, MonoclinicLabelFollowsTheThirdColumn)
{
    const std::vector<MonoclinicCase> cases = {
        {"table setting", Eigen::Matrix3d::Identity(), "monoclinic_c"},
        {"second column off the axes", columns({1, 0, 0}, {1, 1, 0}, {0, 0, 1}), "triclinic"},
        {"third column along a", columns({0, 0, 1}, {0, 1, 0}, {1, 0, 0}), "monoclinic_a"},
        {"third column along -b", columns({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), "monoclinic_b"},
        {"doubled c", columns({1, 0, 0}, {0, 1, 0}, {0, 0, 2}), "monoclinic_c"},
    };
    for (const MonoclinicCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto group = table->getMSSG(QStringLiteral("6.1.2.1.m18.1"), setting(c.basis), zero4);
        EXPECT_EQ(group.basicGroup.system, c.system);
    }
}

// The same steps on hand-made records, without the magnetic space-group table.
MagneticSuperSpaceGroups::MagneticSuperSpaceGroup record(const QString& symbol,
                                                         const QVector<Symmetry_operator>& operators)
{
    MagneticSuperSpaceGroups::MagneticSuperSpaceGroup group;
    group.symbol = symbol;
    group.operators = operators;
    return group;
}

Symmetry_operator superspace(int timeReversal, const Eigen::Vector4d& diagonal, const Eigen::Vector4d& t)
{
    return Symmetry_operator(timeReversal, Eigen::Matrix4d(diagonal.asDiagonal()), t);
}

Symmetry_operator plain3d(const Eigen::Vector3d& diagonal, const Eigen::Vector3d& t)
{
    return Symmetry_operator(Eigen::Matrix3d(diagonal.asDiagonal()), t, 1);
}

const Eigen::Vector4d one4(1, 1, 1, 1);
const Eigen::Vector4d twofold4(-1, -1, 1, 1);

TEST(SuperSpaceCentring, PrimitiveSymbolAddsNothing)
{
    MagneticSuperSpaceGroups table(static_cast<QIODevice*>(nullptr));
    auto group = record("P2.1(0,0,g)0", {superspace(1, one4, zero4), superspace(1, twofold4, zero4)});
    table.createCenteredSets(group);
    EXPECT_EQ(group.operators.size(), 2);
}

TEST(SuperSpaceCentring, CentredSymbolAppendsOneShiftedBlock)
{
    MagneticSuperSpaceGroups table(static_cast<QIODevice*>(nullptr));
    auto group = record("C2.1(0,0,g)0", {superspace(1, one4, Eigen::Vector4d(0.5, 0, 0, 0.5)),
                                         superspace(-1, twofold4, Eigen::Vector4d(0.4999995, 0, 0, 0))});
    table.createCenteredSets(group);
    ASSERT_EQ(group.operators.size(), 4);
    const Symmetry_operator& partner = group.operators[2];
    EXPECT_TRUE((partner.translation4 - Eigen::Vector4d(0, 0.5, 0, 0.5)).norm() < 1e-12);
    EXPECT_EQ(partner.timeReversal, 1);
    // 0.4999995 + 1/2 lies within 1e-6 of 1 and is brought to 0, not to -0.0000005
    const Symmetry_operator& second = group.operators[3];
    EXPECT_EQ(second.translation(0), 0.0);
    EXPECT_EQ(second.translation(1), 0.5);
    EXPECT_EQ(second.timeReversal, -1);
    EXPECT_EQ(second.rotation4, Eigen::Matrix4d(twofold4.asDiagonal()));
}

// Whether the list holds an operation with this diagonal rotation, time reversal and 4-translation.
bool holds(const QVector<Symmetry_operator>& ops, int timeReversal, const Eigen::Vector4d& diagonal,
           const Eigen::Vector4d& t)
{
    int count = 0;
    for (const Symmetry_operator& op : ops)
        if (op.timeReversal == timeReversal && op.rotation4 == Eigen::Matrix4d(diagonal.asDiagonal()) &&
            (op.translation4 - t).norm() < 1e-12)
            ++count;
    return count == 1;
}

// A centring listed with its internal part, (1/2, 1/2, 0, 1/2), shifts every copy by that part too: with
// the letter's (1/2, 1/2, 0, 0) the list would gain (1 | 0, 0, 0, 1/2), under which every moment vanishes.
TEST(SuperSpaceCentring, ListedCentringKeepsItsInternalTranslation)
{
    MagneticSuperSpaceGroups table(static_cast<QIODevice*>(nullptr));
    const Eigen::Vector4d c(0.5, 0.5, 0, 0.5);
    auto group = record("C2.1(1,0,g)0",
                        {superspace(1, one4, zero4), superspace(1, twofold4, zero4), superspace(1, one4, c)});
    table.createCenteredSets(group);
    ASSERT_EQ(group.operators.size(), 4); // no operation twice
    EXPECT_TRUE(holds(group.operators, 1, one4, zero4));
    EXPECT_TRUE(holds(group.operators, 1, one4, c));
    EXPECT_TRUE(holds(group.operators, 1, twofold4, zero4));
    EXPECT_TRUE(holds(group.operators, 1, twofold4, c));
}

class HelixLookup : public HelixSuperSpaceTable
{
};

// The lookup reorders first, which keeps one operation per coset and drops the listed centring; its
// internal part must still reach the centred copies.
TEST_F(HelixLookup, ListedCentringSurvivesTheReordering)
{
    const auto group = table->getMSSG(QStringLiteral("35.1.13.2.m165.1"), identity4, zero4);
    ASSERT_EQ(group.operators.size(), 8);
    const Eigen::Vector4d c(0.5, 0.5, 0, 0.5);
    for (const Eigen::Vector4d& diagonal :
         {one4, twofold4, Eigen::Vector4d(-1, 1, 1, 1), Eigen::Vector4d(1, -1, 1, 1)}) {
        SCOPED_TRACE(diagonal.transpose());
        EXPECT_TRUE(holds(group.operators, 1, diagonal, zero4));
        EXPECT_TRUE(holds(group.operators, 1, diagonal, c));
    }
}

TEST(SuperSpaceOrdering, GreyGroupKeepsItsTimeReversedHalfInTheBasicOrder)
{
    MagneticSuperSpaceGroups table(static_cast<QIODevice*>(nullptr));
    // operation n/2 repeats operation 0 in three dimensions, with time reversal and internal shift 1/2
    auto group = record("P2.1'(0,0,g)0s", {superspace(1, one4, zero4), superspace(1, twofold4, zero4),
                                           superspace(-1, one4, Eigen::Vector4d(0, 0, 0, 0.5)),
                                           superspace(-1, twofold4, Eigen::Vector4d(0, 0, 0, 0.5))});
    group.basicGroup.bnsOperators = {plain3d({-1, -1, 1}, {0, 0, 0}), plain3d({1, 1, 1}, {0, 0, 0})};
    table.reorderOps(group);
    ASSERT_EQ(group.operators.size(), 4);
    EXPECT_EQ(group.operators[0].rotation4, Eigen::Matrix4d(twofold4.asDiagonal()));
    EXPECT_EQ(group.operators[1].rotation4, identity4);
    EXPECT_EQ(group.operators[2].rotation4, Eigen::Matrix4d(twofold4.asDiagonal()));
    EXPECT_EQ(group.operators[3].rotation4, identity4);
    EXPECT_EQ(group.operators[0].timeReversal, 1);
    EXPECT_EQ(group.operators[2].timeReversal, -1);
    EXPECT_EQ(group.operators[2].translation4(3), 0.5);
}

TEST(SuperSpaceOrdering, CentredBasicGroupKeepsOneOperationPerCoset)
{
    MagneticSuperSpaceGroups table(static_cast<QIODevice*>(nullptr));
    auto group = record("C2.1(0,0,g)0", {superspace(1, one4, zero4), superspace(1, twofold4, zero4)});
    const Eigen::Vector3d c(0.5, 0.5, 0);
    group.basicGroup.bnsOperators = {plain3d({1, 1, 1}, {0, 0, 0}), plain3d({-1, -1, 1}, c),
                                     plain3d({1, 1, 1}, c), plain3d({-1, -1, 1}, {0, 0, 0})};
    table.reorderOps(group);
    // four matches over two centring vectors: the first two are kept, the second a centred candidate
    ASSERT_EQ(group.operators.size(), 2);
    EXPECT_EQ(group.operators[0].rotation4, identity4);
    EXPECT_EQ(group.operators[1].rotation4, Eigen::Matrix4d(twofold4.asDiagonal()));
    EXPECT_TRUE((group.operators[1].translation - c).norm() < 1e-12);
}

TEST(SuperSpaceOrdering, EmptyBasicGroupLeavesNoOperation)
{
    MagneticSuperSpaceGroups table(static_cast<QIODevice*>(nullptr));
    auto group = record("P2.1(0,0,g)0", {superspace(1, one4, zero4), superspace(1, twofold4, zero4)});
    table.reorderOps(group);
    EXPECT_TRUE(group.operators.isEmpty());
}

TEST(SuperSpaceLookupWithoutMagneticTable, BasicGroupStaysEmpty)
{
    MagneticSuperSpaceGroups table(QStringLiteral(QUORVEX_TEST_DATA "/ssg_small.txt"));
    const auto group =
        table.getMSSG(QStringLiteral("1.1.1.1.m1.1"), identity4, Eigen::Vector4d(0.5, 0, 0, 0));
    EXPECT_EQ(group.symbol, "P1.1(a,b,g)0");
    EXPECT_TRUE(group.basicGroup.bnsSymbol.isEmpty());
    EXPECT_TRUE(group.operators.isEmpty());
}

TEST(SuperSpaceCentredAtoms, MatchesTheMagneticTableRule)
{
    MagneticSuperSpaceGroups table(static_cast<QIODevice*>(nullptr));
    const Eigen::Matrix<double, 3, 4> f = table.getCenteredAtoms("F", Eigen::Vector3d(0.9, 0, 0), 1);
    Eigen::Matrix<double, 3, 4> expected;
    expected << 0.9, 0.4, 0.4, 0.9, 0, 0.5, 0, 0.5, 0, 0, 0.5, 0.5;
    EXPECT_TRUE(f.isApprox(expected, 1e-12)) << f;
    const Eigen::Matrix<double, 3, 4> p =
        table.getCenteredAtoms("P", Eigen::Vector3d(-0.0000005, 0.2, 0.3), 1);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(p.col(j), Eigen::Vector3d(-0.0000005, 0.2, 0.3));
    const Eigen::Matrix<double, 3, 4> r = table.getCenteredAtoms("R", Eigen::Vector3d(0, 0, 0), 1);
    EXPECT_EQ(r.col(3), r.col(1));
    const Eigen::Matrix<double, 3, 4> back = table.getCenteredAtoms("C", Eigen::Vector3d(0.25, 0.25, 0), -1);
    EXPECT_TRUE(back.col(1).isApprox(Eigen::Vector3d(0.75, 0.75, 0)));
}

} // namespace
