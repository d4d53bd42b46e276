// Lookups of magnetic space groups: ordering against the space group, the label roads, origin
// choice 1 and rhombohedral axes, and the matching of groups.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <array>
#include <cmath>
#include <set>
#include <tuple>

#include "magnetic_op_key.h"
#include "tables/magneticspacegroups.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"

namespace {

MagneticSpaceGroups& table()
{
    static MagneticSpaceGroups t;
    return t;
}

using Group = MagneticSpaceGroups::MagneticSpaceGroup;
const Eigen::Matrix3d I3 = Eigen::Matrix3d::Identity();
const Eigen::Vector3d O3 = Eigen::Vector3d::Zero();

std::vector<Symmetry_operator> spaceGroupOperations(const QString& key)
{
    SpaceGroupSymbols s;
    EXPECT_FALSE(s.getGenerators(key).isEmpty()) << key.toStdString();
    return s.operators;
}

// The operations of g, in order, are those of the space group (time reversal aside).
void expectOrderOf(const Group& g, const QString& key)
{
    const std::vector<Symmetry_operator> s = spaceGroupOperations(key);
    ASSERT_EQ(static_cast<size_t>(g.bnsOperators.size()), s.size()) << key.toStdString();
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_TRUE(s[i] == g.bnsOperators[int(i)])
            << key.toStdString() << " operation " << i << ": " << g.bnsOperators[int(i)].triplet.toStdString()
            << " vs " << s[i].triplet.toStdString();
}

bool sameOp(const Symmetry_operator& op, const Eigen::Matrix3d& r, const Eigen::Vector3d& t, int tr)
{
    return op == Symmetry_operator(r, t, tr) && op.timeReversal == tr;
}

} // namespace

TEST(MagneticOrdering, GreyGroupKeepsOneCopy)
{
    MagneticSpaceGroups& t = table();
    Group g = t.groupsBySymbol.value("P-11'");
    ASSERT_EQ(g.bnsOperators.size(), 4);
    t.reorderOps(g, QStringLiteral("P-1"), false);
    ASSERT_EQ(g.bnsOperators.size(), 2);
    EXPECT_EQ(g.bnsOperators[0].timeReversal, 1);
    EXPECT_EQ(g.bnsOperators[1].timeReversal, 1);
    EXPECT_TRUE(g.bnsOperators[1].rotation.isApprox(-I3));
}

TEST(MagneticOrdering, AntiTranslatedPartnersFollowTheirBlock)
{
    MagneticSpaceGroups& t = table();
    Group g = t.groupsBySymbol.value("P_S-1");
    t.createCenteredSets(g, g.bnsSymbol);
    t.reorderOps(g, QStringLiteral("P-1"), false);
    ASSERT_EQ(g.bnsOperators.size(), 4);
    const Eigen::Vector3d half(0, 0, 0.5);
    EXPECT_TRUE(sameOp(g.bnsOperators[0], I3, O3, 1));
    EXPECT_TRUE(sameOp(g.bnsOperators[1], -I3, O3, 1));
    EXPECT_TRUE(sameOp(g.bnsOperators[2], I3, half, -1));
    EXPECT_TRUE(sameOp(g.bnsOperators[3], -I3, half, -1));

    Group c = t.groupsBySymbol.value("C_c2/c");
    t.createCenteredSets(c, c.bnsSymbol);
    ASSERT_EQ(c.bnsOperators.size(), 16);
    EXPECT_TRUE(sameOp(c.bnsOperators[4], I3, half, -1));
    t.reorderOps(c, QStringLiteral("C2/c"), false);
    ASSERT_EQ(c.bnsOperators.size(), 16);
    const std::vector<Symmetry_operator> s = spaceGroupOperations("C2/c");
    ASSERT_EQ(s.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(s[i] == c.bnsOperators[i]);
        EXPECT_EQ(c.bnsOperators[i].timeReversal, 1);
        EXPECT_TRUE(s[4 + i] == c.bnsOperators[8 + i]);
        EXPECT_EQ(c.bnsOperators[8 + i].timeReversal, 1);
        for (int block : {4, 12}) {
            const Symmetry_operator& partner = c.bnsOperators[block + i];
            const Symmetry_operator& base = c.bnsOperators[block - 4 + i];
            EXPECT_EQ(partner.timeReversal, -1);
            Eigen::Vector3d expected = base.rotation * half + base.translation;
            EXPECT_TRUE(partner == Symmetry_operator(base.rotation, expected, -1)) << block + i;
        }
    }
    // Every Wyckoff position was rebuilt from its first listed position.
    for (const MagneticSpaceGroups::WyckoffPosition& w : c.bnsWyckoffPositions) {
        EXPECT_EQ(w.offsets.size(), w.positionMatrices.size());
        EXPECT_GE(w.offsets.size(), 1);
    }
}

TEST(MagneticOrdering, UnmatchedOperationsAreDropped)
{
    MagneticSpaceGroups& t = table();
    Group g = t.groupsBySymbol.value("P2_1/c");
    t.reorderOps(g, QStringLiteral("P-1"), false);
    ASSERT_EQ(g.bnsOperators.size(), 2); // 1 and -1 are the only common ones
    for (const MagneticSpaceGroups::WyckoffPosition& w : g.bnsWyckoffPositions)
        EXPECT_EQ(w.offsets.size(), w.momentMatrices.size());
}

TEST(MagneticLookup, RoadsByLabel)
{
    MagneticSpaceGroups& t = table();
    const Group byNumber = t.getMSG(QStringLiteral("14.75"), I3, O3);
    EXPECT_EQ(byNumber.bnsSymbol, "P2_1/c");
    expectOrderOf(byNumber, "P21/c");

    const Group bySymbol = t.getMSG(QStringLiteral("P2_1/c"), I3, O3);
    EXPECT_EQ(bySymbol.bnsNumber, "14.75");
    expectOrderOf(bySymbol, "P21/c");

    const Group n = t.getMSG(QStringLiteral("P21/n"), I3, O3);
    EXPECT_EQ(n.bnsSymbol, "P2_1/c");
    expectOrderOf(n, "P21/n");

    const Group b = t.getMSG(QStringLiteral("B112/n"), I3, O3);
    EXPECT_EQ(b.bnsSymbol, "C2/c");
    EXPECT_EQ(b.system, "monoclinic_c");
    expectOrderOf(b, "B112/n");

    const Group a121 = t.getMSG(QStringLiteral("A121"), I3, O3);
    EXPECT_EQ(a121.bnsSymbol, "C2");
    expectOrderOf(a121, "A121");

    const Group aem2 = t.getMSG(QStringLiteral("Aem2"), I3, O3);
    EXPECT_EQ(aem2.bnsSymbol, "Abm2");
    EXPECT_EQ(aem2.bnsOperators.size(), 8);

    // A magnetic group on a listed monoclinic setting keeps its primes through the conversion.
    const Group primed = t.getMSG(QStringLiteral("P21'/c'"), I3, O3);
    EXPECT_TRUE(primed.bnsSymbol.isEmpty()); // not a BNS symbol: the caller normalises first
    const Group normal = t.getMSG(t.getMSGfromSGlabel(QStringLiteral("P21'/c'")), I3, O3);
    EXPECT_EQ(normal.bnsSymbol, "P2_1'/c'");
    ASSERT_EQ(normal.bnsOperators.size(), 4);
    int primedCount = 0;
    for (const Symmetry_operator& op : normal.bnsOperators)
        primedCount += op.timeReversal == -1;
    EXPECT_EQ(primedCount, 2);
}

TEST(MagneticLookup, ISettingOfC2c)
{
    // "I2/c" is one of the listed monoclinic settings; it is C2/c on the cell (a+c, b, c).
    MagneticSpaceGroups& t = table();
    const Group g = t.getMSG(QStringLiteral("I2/c"), I3, O3);
    EXPECT_EQ(g.bnsSymbol, "C2/c");
    EXPECT_EQ(g.system, "monoclinic_b");
    expectOrderOf(g, "I2/c");
}

TEST(MagneticLookup, CallerSettingIsApplied)
{
    MagneticSpaceGroups& t = table();
    Eigen::Matrix3d P = Eigen::Matrix3d::Identity();
    P(0, 0) = 0.5;
    const Group plain = t.getMSG(QStringLiteral("P2_1/c"), I3, O3);
    const Group doubled = t.getMSG(QStringLiteral("P2_1/c"), P, O3);
    EXPECT_EQ(doubled.bnsOperators.size(), 2 * plain.bnsOperators.size());
    const Group byIndex = t.getMSG(t.labelsByIndex.key(QStringList{"14.75", "P2_1/c"}), P, O3);
    EXPECT_EQ(byIndex.bnsOperators.size(), doubled.bnsOperators.size());
}

TEST(MagneticLookup, OriginChoice1)
{
    MagneticSpaceGroups& t = table();
    const Group pnnn = t.getMSG(QStringLiteral("Pnnn_OC1"), I3, O3);
    EXPECT_EQ(pnnn.bnsSymbol, "Pnnn");
    expectOrderOf(pnnn, "Pnnn_OC1");
    const Group ccce = t.getMSG(QStringLiteral("Ccce_OC1"), I3, O3);
    EXPECT_EQ(ccce.bnsSymbol, "Ccca");
    expectOrderOf(ccce, "Ccce_OC1");

    // Pban: only the first listed positions of f and e move by (1/2, 1/2, 0); rebuilding the lists from
    // the operations keeps them first.
    const Group table2 = t.getMSG(QStringLiteral("Pban"), I3, O3);
    const Group pban = t.getMSG(QStringLiteral("Pban_OC1"), I3, O3);
    expectOrderOf(pban, "Pban_OC1");
    ASSERT_EQ(pban.bnsWyckoffPositions.size(), table2.bnsWyckoffPositions.size());
    const Eigen::Vector3d s(0.25, 0.25, 0);
    for (int w = 0; w < pban.bnsWyckoffPositions.size(); ++w) {
        // The shift moves the fixed coordinates only: o - s + C s.
        const Eigen::Matrix3d C = table2.bnsWyckoffPositions[w].positionMatrices[0].transpose();
        Eigen::Vector3d expected = table2.bnsWyckoffPositions[w].offsets[0] - s + C * s;
        if (w == 7 || w == 8) expected += Eigen::Vector3d(0.5, 0.5, 0);
        bringToCell(expected);
        EXPECT_TRUE((pban.bnsWyckoffPositions[w].offsets[0] - expected).norm() < 1e-9)
            << w << ": " << pban.bnsWyckoffPositions[w].offsets[0].transpose();
    }
}

TEST(MagneticLookup, RhombohedralAxes)
{
    MagneticSpaceGroups& t = table();
    const Group hex = t.groupsBySymbol.value("R-3");
    const Group g = t.getMSG(QStringLiteral("R-3_RH1"), I3, O3);
    EXPECT_EQ(g.bnsSymbol, "R-3");
    expectOrderOf(g, "R-3_RH1");
    EXPECT_EQ(g.bnsOperators.size(), 6); // no centring on rhombohedral axes
    ASSERT_EQ(g.bnsWyckoffPositions.size(), hex.bnsWyckoffPositions.size());
    for (int w = 0; w < g.bnsWyckoffPositions.size(); ++w)
        EXPECT_EQ(g.bnsWyckoffPositions[w].multiplicity, hex.bnsWyckoffPositions[w].multiplicity / 3) << w;
    const MagneticSpaceGroups::WyckoffPosition& e = g.bnsWyckoffPositions[1];
    const MagneticSpaceGroups::WyckoffPosition& d = g.bnsWyckoffPositions[2];
    const MagneticSpaceGroups::WyckoffPosition& c = g.bnsWyckoffPositions[3];
    EXPECT_EQ(e.letter, "e");
    EXPECT_TRUE(e.offsets[0].isApprox(Eigen::Vector3d(0, 0.5, 0.5)));
    EXPECT_TRUE(d.offsets[0].isApprox(Eigen::Vector3d(0.5, 0, 0)));
    Eigen::Matrix3d xxx = Eigen::Matrix3d::Zero();
    xxx.col(0) = Eigen::Vector3d(1, 1, 1);
    EXPECT_TRUE(c.positionMatrices[0].transpose().isApprox(xxx));
    MagneticSpaceGroups::WyckoffPosition texts = c;
    texts.makeTriples();
    EXPECT_EQ(texts.coordinateTriples[0], "x, x, x");
    // The general position of R-3 on rhombohedral axes lists its six images.
    EXPECT_EQ(g.bnsWyckoffPositions[0].offsets.size(), 6);
    EXPECT_EQ(g.bnsWyckoffPositions[0].multiplicity, 6);
}

// The completed groups (centring, ordering) still hold the independent source's operations modulo
// lattice translations; the grey groups keep their operations without time reversal only.
TEST(MagneticLookup, CompletedGroupsAgreeWithIndependentSource)
{
    MagneticSpaceGroups& t = table();
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/magnetic_reference.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    const int rotationCount = in.readLine().toInt();
    std::vector<Eigen::Matrix3d> rotations;
    for (int i = 0; i < rotationCount; ++i) {
        const QStringList v = in.readLine().split(' ', Qt::SkipEmptyParts);
        Eigen::Matrix3d m;
        for (int k = 0; k < 9; ++k)
            m(k / 3, k % 3) = v[k].toInt();
        rotations.push_back(m);
    }
    int compared = 0;
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        const int index = t.labelsByIndex.key(QStringList{parts[0], t.symbolByNumber.value(parts[0])});
        const Group g = t.getMSG(index, I3, O3);
        std::set<OpKey> reference;
        for (int i = 2; i < parts.size(); ++i) {
            const QStringList v = parts[i].split(',');
            if (g.type == 2 && v[4].toInt()) continue;
            reference.insert(keyOf(rotations.at(v[0].toInt()),
                                   Eigen::Vector3d(v[1].toInt(), v[2].toInt(), v[3].toInt()) / 24.0,
                                   v[4].toInt() ? -1 : 1));
        }
        std::set<OpKey> ours;
        for (const Symmetry_operator& op : g.bnsOperators)
            ours.insert(keyOf(op.rotation, op.translation, op.timeReversal));
        EXPECT_EQ(ours, reference) << parts[0].toStdString() << " " << g.bnsSymbol.toStdString();
        EXPECT_EQ(ours.size(), static_cast<size_t>(g.bnsOperators.size())) << parts[0].toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, 1651);
}

TEST(MagneticMatching, FindsSubgroupsOfTheGivenOperations)
{
    MagneticSpaceGroups& t = table();
    const Group p21c = t.getMSG(QStringLiteral("P2_1/c"), I3, O3);
    std::vector<Symmetry_operator> ops(p21c.bnsOperators.begin(), p21c.bnsOperators.end());
    ASSERT_EQ(ops.size(), 4u);
    auto position = [&](const char* symbol) {
        return t.labelsByIndex.key(QStringList{t.groupsBySymbol.value(symbol).bnsNumber, symbol}) - 1;
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const QVector<int> found = t.findMatchingGroups(ops, Eigen::Vector3d(0.5, 0, 0));
    const std::string output =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // The screw axis and glide of P2_1/c carry (0, 1/2, 1/2), so P2_1 and Pc (with (0, 1/2, 0) and
    // (0, 0, 1/2)) are not among them; the grey groups match through their unprimed operations.
    const QVector<int> expected = {position("P-1"), position("P-11'"), position("P2_1/c"),
                                   position("P2_1/c1'")};
    QVector<int> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(found, sorted);
    // A library lookup prints nothing; the caller says what it found.
    EXPECT_EQ(output, "");

    // 2Q + 1 operations still find the groups of Q operations; Q + 1 finds nothing of size Q.
    std::vector<Symmetry_operator> five = ops;
    five.push_back(ops[1]);
    testing::internal::CaptureStdout();
    const QVector<int> fromFive = t.findMatchingGroups(five, O3);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fromFive.contains(position("P-1")));
    EXPECT_FALSE(fromFive.contains(position("P2_1/c")));

    // Time reversal must match: the primed inversion is not among unprimed operations.
    EXPECT_FALSE(found.contains(position("P-1'")));

    testing::internal::CaptureStdout();
    const QVector<int> identity = t.findMatchingGroups({Symmetry_operator()}, O3);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(identity.isEmpty());
    EXPECT_EQ(identity.first(), 0); // "1.1" at table position 1
    testing::internal::CaptureStdout();
    EXPECT_TRUE(t.findMatchingGroups({}, O3).isEmpty());
    testing::internal::GetCapturedStdout();
}

TEST(MagneticMatching, OrthorhombicMatchesAreFoundSilently)
{
    MagneticSpaceGroups& t = table();
    const Group g = t.getMSG(QStringLiteral("P222"), I3, O3);
    std::vector<Symmetry_operator> ops(g.bnsOperators.begin(), g.bnsOperators.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const QVector<int> found = t.findMatchingGroups(ops, O3);
    const std::string output =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    const int p222 = t.labelsByIndex.key(QStringList{QStringLiteral("16.1"), QStringLiteral("P222")}) - 1;
    EXPECT_TRUE(found.contains(p222));
    EXPECT_EQ(output, "");
}

// Every magnetic group of the space groups with two origin choices or two axis settings, primed or
// not, comes out of the lookup with all its operations in the requested setting: its operations
// without time reversal (all of them for type 3) are those of the space group in that setting.
TEST(MagneticLookup, EveryGroupOnOriginChoice1AndRhombohedralAxes)
{
    MagneticSpaceGroups& t = table();
    int checked = 0;
    for (const Group& table : t.groupsByIndex) {
        const QString spaceGroup = SpaceGroupSymbols::getSpgByNumber(table.bnsNumberParts[0]);
        QString suffix;
        if (SpaceGroupSymbols::hasOriginChoice(spaceGroup))
            suffix = QStringLiteral("_OC1");
        else if (SpaceGroupSymbols::hasAxesChoice(spaceGroup))
            suffix = QStringLiteral("_RH1");
        else
            continue;
        const Group g = t.getMSG(table.bnsSymbol + suffix, I3, O3);
        std::set<OpKey> ours, reference;
        for (const Symmetry_operator& op : g.bnsOperators)
            if (g.type == 3 || op.timeReversal == 1) ours.insert(keyOf(op.rotation, op.translation, 1));
        for (const Symmetry_operator& op : spaceGroupOperations(spaceGroup + suffix))
            reference.insert(keyOf(op.rotation, op.translation, 1));
        EXPECT_EQ(ours, reference) << table.bnsSymbol.toStdString() << suffix.toStdString();
        const size_t expected = reference.size() * (g.type == 4 ? 2 : 1);
        EXPECT_EQ(static_cast<size_t>(g.bnsOperators.size()), expected) << table.bnsSymbol.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

TEST(MagneticMatching, SearchesInTheGivenSetting)
{
    // Operations given with another origin are found when the search is asked for that origin.
    MagneticSpaceGroups& t = table();
    const Eigen::Vector3d origin(0.25, 0.1, 0);
    const Group shifted = t.getMSG(QStringLiteral("P2_1/c"), I3, origin);
    std::vector<Symmetry_operator> ops(shifted.bnsOperators.begin(), shifted.bnsOperators.end());
    const int p21c = t.labelsByIndex.key(QStringList{"14.75", "P2_1/c"}) - 1;
    testing::internal::CaptureStdout();
    const QVector<int> inSetting = t.findMatchingGroups(ops, O3, I3, origin);
    const QVector<int> standard = t.findMatchingGroups(ops, O3);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(inSetting.contains(p21c));
    EXPECT_FALSE(standard.contains(p21c));
}

TEST(MagneticLookup, SettingTestIsExactForTheOriginOnly)
{
    // The OG positions are not brought into the cell by the conversion, so a change of setting shows
    // in their fixed coordinates however small it is.
    MagneticSpaceGroups& t = table();
    const Group plain = t.getMSG(QStringLiteral("P_c3"), I3, O3);
    const Group tinyOrigin = t.getMSG(QStringLiteral("P_c3"), I3, Eigen::Vector3d(1e-9, 0, 0));
    Eigen::Matrix3d nearIdentity = I3;
    nearIdentity(0, 1) = 1e-8;
    const Group tinyBasis = t.getMSG(QStringLiteral("P_c3"), nearIdentity, O3);
    const Eigen::Vector3d o = plain.ogWyckoffPositions[1].offsets[0]; // (2/3, 1/3, z)
    EXPECT_NE(tinyOrigin.ogWyckoffPositions[1].offsets[0].x(), o.x());
    EXPECT_NEAR(tinyOrigin.ogWyckoffPositions[1].offsets[0].x(), o.x() + 1e-9, 1e-15);
    EXPECT_EQ(tinyBasis.ogWyckoffPositions[1].offsets[0], o);
}

TEST(MagneticLookup, EGlideSymbolsFindTheirGroups)
{
    // The table writes these groups with their older symbols; the current ones must reach the same
    // groups, directly and through the space-group road, in the order of the space group.
    const struct
    {
        const char *typed, *table, *orderKey;
    } cases[] = {
        {"Aem2", "Abm2", "Aem2"},         {"Aea2", "Aba2", "Aea2"}, {"Cmce", "Cmca", "Cmce"},
        {"Cmme", "Cmma", "Cmme"},         {"Ccce", "Ccca", "Ccce_OC2"},
        {"Ccce_OC1", "Ccca", "Ccce_OC1"},
    };
    MagneticSpaceGroups& t = table();
    for (const auto& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        for (const QString& label : {typed, t.getMSGfromSGlabel(typed)}) {
            const Group g = t.getMSG(label, I3, O3);
            EXPECT_EQ(g.bnsSymbol.toStdString(), c.table) << c.typed << " as " << label.toStdString();
            expectOrderOf(g, QString::fromLatin1(c.orderKey));
            EXPECT_FALSE(g.bnsWyckoffPositions.isEmpty()) << c.typed;
        }
    }
    // On the space-group road the current and the older symbol are one group.
    EXPECT_EQ(t.getMSGfromSGlabel(QStringLiteral("Cmme")), t.getMSGfromSGlabel(QStringLiteral("Cmma")));
}
