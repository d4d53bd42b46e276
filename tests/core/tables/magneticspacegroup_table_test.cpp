// Reading the built-in magnetic space-group table: counts, selected records, the maps, and the
// operations of every group against an independent source.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <array>
#include <cmath>
#include <set>
#include <tuple>

#include "magnetic_op_key.h"
#include "tables/magneticspacegroups.h"

namespace {

// The function-local static parses the table on the first call and hands the same const object to
// later callers, so tests must not depend on changing it. A test that needs to modify a table
// builds its own instance, as LookupsLeadToTheIndexedGroups does.
const MagneticSpaceGroups& table()
{
    static const MagneticSpaceGroups t;
    return t;
}

using Group = MagneticSpaceGroups::MagneticSpaceGroup;

// Takes the nine entries row by row, the order in which Eigen's comma initialiser fills a matrix,
// so a call reads like the matrix written on paper.
Eigen::Matrix3d hexagonalRotation(int a, int b, int c, int d, int e, int f, int g, int h, int i)
{
    Eigen::Matrix3d m;
    m << a, b, c, d, e, f, g, h, i;
    return m;
}

} // namespace

TEST(MagneticSpaceGroupTable, HoldsAllGroupsByType)
{
    const MagneticSpaceGroups& t = table();
    EXPECT_TRUE(t.loadProblem().isEmpty()) << t.loadProblem().toStdString();
    // Fatal on purpose: first() and last() further down need a map that is not empty.
    ASSERT_EQ(t.groupsByIndex.size(), 1651);
    EXPECT_EQ(t.groupsByNumber.size(), 1651);
    EXPECT_EQ(t.labelsByIndex.size(), 1651);
    EXPECT_EQ(t.symbolByNumber.size(), 1651);
    // Indexed directly by type, so slot 0 stays unused. The two fatal range checks in the loop
    // keep the increment inside the five slots. The four expected totals add up to the table size:
    // 230 + 230 + 674 + 517 = 1651.
    int byType[5] = {0, 0, 0, 0, 0};
    for (const Group& g : t.groupsByIndex) {
        ASSERT_GE(g.type, 1);
        ASSERT_LE(g.type, 4);
        ++byType[g.type];
        EXPECT_EQ(g.blackWhiteLattice, g.type == 4) << g.bnsSymbol.toStdString();
        // Types 1 to 3 carry no separate OG description: the lists stay empty, the lattice matrix
        // stays 0 x 0 and the transformation stays zero. Code that uses the OG data therefore has
        // to check the type, or test for emptiness, first.
        if (g.type != 4) {
            EXPECT_TRUE(g.ogOperators.isEmpty());
            EXPECT_TRUE(g.ogWyckoffPositions.isEmpty());
            EXPECT_EQ(g.ogLatticeTranslations.rows(), 0);
            EXPECT_EQ(g.ogLatticeTranslations.cols(), 0);
            EXPECT_TRUE(g.bnsToOgMatrix.isZero());
            EXPECT_TRUE(g.bnsToOgOrigin.isZero());
        } else {
            EXPECT_FALSE(g.ogOperators.isEmpty());
        }
        // Reading the table leaves these three members at their empty or zero state, so they
        // cannot be used to identify a group taken from it.
        EXPECT_TRUE(g.spaceGroupLabel.isEmpty());
        EXPECT_TRUE(g.settingText.isEmpty());
        EXPECT_EQ(g.spaceGroupNumber, 0);
    }
    EXPECT_EQ(byType[1], 230);
    EXPECT_EQ(byType[2], 230);
    EXPECT_EQ(byType[3], 674);
    EXPECT_EQ(byType[4], 517);

    EXPECT_EQ(t.groupsByIndex.first().bnsNumber, "1.1");
    EXPECT_EQ(t.groupsByIndex.first().bnsSymbol, "P1");
    EXPECT_EQ(t.groupsByIndex.last().bnsNumber, "230.149");
    // Keys run from 1, not 0, so the last of 1651 records sits at key 1651. A label is the pair of
    // BNS number and BNS symbol, in that order.
    EXPECT_EQ(t.labelsByIndex.value(1651), (QStringList{"230.149", t.groupsByIndex.last().bnsSymbol}));
}

TEST(MagneticSpaceGroupTable, CrystalSystemFollowsPosition)
{
    // Positions 1-7, 8-98, 99-660, 661-1230, 1231-1338, 1339-1502, 1503-1651 coincide with the
    // space-group numbers of the seven systems.
    struct Range
    {
        int lastSpaceGroup;
        const char* system;
    };
    // Upper bounds in ascending order, which the search below relies on: the first bound not
    // smaller than the number decides the system.
    const Range ranges[] = {{2, "triclinic"},    {15, "monoclinic_b"}, {74, "orthorhombic"},
                            {142, "tetragonal"}, {167, "trigonal_H"},  {194, "hexagonal"},
                            {230, "cubic"}};
    for (const Group& g : table().groupsByIndex) {
        const Range* r = ranges;
        // For space group 143 the pointer passes 2, 15, 74 and 142 and stops at 167, giving
        // trigonal_H. The loop has no end check of its own; it stays inside the array because the
        // last bound is 230, so numbers must not exceed that.
        while (g.bnsNumberParts[0] > r->lastSpaceGroup)
            ++r;
        ASSERT_EQ(g.system, r->system) << g.bnsNumber.toStdString();
    }
}

TEST(MagneticSpaceGroupTable, GroupP_S1)
{
    const Group g = table().groupsByNumber.value("1.3");
    EXPECT_EQ(g.bnsSymbol, "P_S1");
    EXPECT_EQ(g.type, 4);
    ASSERT_EQ(g.bnsOperators.size(), 2);
    EXPECT_TRUE(g.bnsOperators[0].rotation.isIdentity());
    // isZero rather than isApprox, because isApprox scales its tolerance by the smaller norm, and
    // against a zero vector that leaves no tolerance at all.
    EXPECT_TRUE(g.bnsOperators[0].translation.isZero());
    EXPECT_EQ(g.bnsOperators[0].timeReversal, 1);
    EXPECT_TRUE(g.bnsOperators[1].rotation.isIdentity());
    // The second operation is a pure translation by c/2 combined with time reversal, which is what
    // makes this a type 4 group.
    EXPECT_TRUE(g.bnsOperators[1].translation.isApprox(Eigen::Vector3d(0, 0, 0.5)));
    EXPECT_EQ(g.bnsOperators[1].timeReversal, -1);
    EXPECT_TRUE(g.bnsLatticeTranslations.isApprox(Eigen::Matrix3d::Identity()));
    Eigen::Matrix3d og = Eigen::Matrix3d::Identity();
    // The same lattice in OG coordinates: the BNS translation (0, 0, 1) is written (0, 0, 2)
    // there, because a BNS z of 0.5 corresponds to an OG z of 1.
    og(2, 2) = 2;
    EXPECT_TRUE(g.ogLatticeTranslations.isApprox(og));
}

TEST(MagneticSpaceGroupTable, GroupP_c3)
{
    const Group g = table().groupsBySymbol.value("P_c3");
    EXPECT_EQ(g.bnsNumber, "143.3");
    EXPECT_EQ(g.ogNumber, "143.3.1233");
    EXPECT_EQ(g.ogSymbol, "P_2c3");
    EXPECT_EQ(g.unifiedSymbol, "P3.1'_c[P3]");
    EXPECT_EQ(g.bnsNumberParts[0], 143);
    EXPECT_EQ(g.bnsNumberParts[1], 3);
    EXPECT_EQ(g.ogNumberParts[2], 1233);
    EXPECT_EQ(g.system, "trigonal_H");
    // Entries 1, 3 and 5 of the hexagonal point-operation list.
    const Eigen::Matrix3d rotations[3] = {Eigen::Matrix3d::Identity(),
                                          hexagonalRotation(0, -1, 0, 1, -1, 0, 0, 0, 1),
                                          hexagonalRotation(-1, 1, 0, -1, 0, 0, 0, 0, 1)};
    ASSERT_EQ(g.bnsOperators.size(), 6);
    ASSERT_EQ(g.ogOperators.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // The six operations come as the three rotations without time reversal, followed by the
        // same three with it. For i = 4 this means rotations[1], a shift of 0.5 along c and time
        // reversal -1.
        const bool anti = i >= 3;
        EXPECT_TRUE(g.bnsOperators[i].rotation.isApprox(rotations[i % 3])) << i;
        // For the first three operations the expected shift is zero, where isApprox accepts
        // nothing but an exact zero; the isZero alternative supplies the absolute tolerance.
        EXPECT_TRUE(g.bnsOperators[i].translation.isApprox(Eigen::Vector3d(0, 0, anti ? 0.5 : 0)) ||
                    (!anti && g.bnsOperators[i].translation.isZero()))
            << i;
        EXPECT_EQ(g.bnsOperators[i].timeReversal, anti ? -1 : 1) << i;
        EXPECT_TRUE(g.ogOperators[i].rotation.isApprox(rotations[i % 3])) << i;
        // The BNS shift of 0.5 appears as 1.0 in OG coordinates, the same factor 2 that the
        // transformation matrix holds at (2, 2).
        EXPECT_EQ(g.ogOperators[i].translation.z(), anti ? 1.0 : 0.0) << i;
        EXPECT_EQ(g.ogOperators[i].timeReversal, anti ? -1 : 1) << i;
    }
    // The transformation matrix is read column by column: OG c = 2 BNS c.
    Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
    m(2, 2) = 2;
    EXPECT_TRUE(g.bnsToOgMatrix.isApprox(m));

    // Wyckoff position "d", second listed position: (-y, x-y, z) with the moment (-v, u-v, w), stored
    // transposed.
    ASSERT_EQ(g.bnsWyckoffPositions.size(), 4);
    // Positions are stored in the order of the table, from the general one, "d", down to "a", so
    // index 0 is the position of highest multiplicity and not letter "a".
    const MagneticSpaceGroups::WyckoffPosition& d = g.bnsWyckoffPositions[0];
    EXPECT_EQ(d.letter, "d");
    EXPECT_EQ(d.positionCount, 6);
    EXPECT_EQ(d.multiplicity, 6);
    // Leaving out the transpose gives a different point: (0.1, 0.2, 0.3) must go to (-0.2, -0.1,
    // 0.3), while the stored matrix applied directly would give (0.2, -0.3, 0.3).
    const Eigen::Matrix3d acting = d.positionMatrices[1].transpose();
    EXPECT_TRUE((acting * Eigen::Vector3d(0.1, 0.2, 0.3)).isApprox(Eigen::Vector3d(-0.2, 0.1 - 0.2, 0.3)));
    const Eigen::Matrix3d moment = d.momentMatrices[1].transpose();
    // By the moment rule (1, 2, 3) becomes (-2, 1 - 2, 3) = (-2, -1, 3).
    EXPECT_TRUE((moment * Eigen::Vector3d(1, 2, 3)).isApprox(Eigen::Vector3d(-2, -1, 3)));
    EXPECT_EQ(g.bnsWyckoffPositions[3].letter, "a");
}

TEST(MagneticSpaceGroupTable, PlainSymbolsAndFlags)
{
    const MagneticSpaceGroups& t = table();
    // Two groups share each of these plain symbols; the later record wins.
    EXPECT_EQ(t.symbolByPlainSymbol.value("P21'"), "P2_1'");
    EXPECT_EQ(t.symbolByPlainSymbol.value("P41'"), "P4_1'");
    EXPECT_EQ(t.symbolByPlainSymbol.value("I41'"), "I4_1'");
    EXPECT_EQ(t.symbolByPlainSymbol.value("P61'"), "P6_1'");
    // A plain symbol drops the underscore, so the grey group of P2, written P21', and the group
    // P2_1' fall on one key. Four such pairs leave 1647 entries. Where the two must be told apart,
    // look up by number or by the full symbol.
    EXPECT_EQ(t.symbolByPlainSymbol.size(), 1651 - 4);
    EXPECT_EQ(t.symbolByPlainSymbol.value("P21/c"), "P2_1/c");
    EXPECT_EQ(t.symbolByNumber.value("14.75"), "P2_1/c");

    EXPECT_TRUE(t.groupsBySymbol.value("P11'").endsWithOnePrime);
    EXPECT_TRUE(t.groupsBySymbol.value("P-1'").endsWithOnePrime);
    // The text does end in 1', but this 1 is the subscript of the screw axis 2_1, so a plain
    // comparison of the last two characters would give the wrong flag.
    EXPECT_FALSE(t.groupsBySymbol.value("P2_1'").endsWithOnePrime);
    int onePrime = 0;
    for (const Group& g : t.groupsByIndex)
        onePrime += g.endsWithOnePrime;
    // The 230 grey groups of type 2 plus P-1', whose 1 belongs to the inversion symbol.
    EXPECT_EQ(onePrime, 231);
}

TEST(MagneticSpaceGroupTable, LookupsLeadToTheIndexedGroups)
{
    // A private instance, because the end of this test changes and removes groups; doing that to
    // the shared table would upset other tests.
    MagneticSpaceGroups t;
    ASSERT_EQ(t.groupsByIndex.size(), 1651);
    // Every number is unique; of two records with one symbol the later one is found.
    QMap<QString, int> lastWithSymbol;
    for (auto it = t.groupsByIndex.cbegin(); it != t.groupsByIndex.cend(); ++it) {
        const Group byNumber = t.groupsByNumber.value(it->bnsNumber);
        EXPECT_EQ(byNumber.bnsSymbol, it->bnsSymbol) << it->bnsNumber.toStdString();
        EXPECT_EQ(byNumber.bnsOperators.size(), it->bnsOperators.size());
        EXPECT_EQ(byNumber.bnsLatticeTranslations, it->bnsLatticeTranslations);
        // The map is walked in ascending key order and the assignment overwrites, so the highest
        // index remains for a symbol that occurs more than once.
        lastWithSymbol[it->bnsSymbol] = it.key();
    }
    EXPECT_EQ(t.groupsBySymbol.size(), lastWithSymbol.size());
    for (auto it = lastWithSymbol.cbegin(); it != lastWithSymbol.cend(); ++it)
        EXPECT_EQ(t.groupsBySymbol.value(it.key()).bnsNumber, t.groupsByIndex.value(it.value()).bnsNumber);
    EXPECT_FALSE(t.groupsBySymbol.contains("P9"));
    // value() returns a default-constructed group for an unknown key, so an empty symbol or an
    // empty operation list is the sign of a failed lookup. The comparison with the reference file
    // relies on this too.
    EXPECT_TRUE(t.groupsBySymbol.value("P9").bnsSymbol.isEmpty());
    EXPECT_TRUE(t.groupsByNumber.value("0.0").bnsOperators.isEmpty());

    // The lookups keep the groups as read when the indexed map is changed afterwards.
    t.groupsByIndex[1].bnsSymbol = QStringLiteral("changed");
    // Key 2 is group 1.2. Finding it by number afterwards shows that the lookup does not go
    // through the indexed map.
    t.groupsByIndex.remove(2);
    EXPECT_EQ(t.groupsByNumber.value("1.1").bnsSymbol, "P1");
    EXPECT_EQ(t.groupsByNumber.value("1.2").bnsSymbol, "P11'");
    // Copied after the changes, so the copy's indexed map holds the altered symbol while its
    // symbol lookup must still lead from P1 to 1.1.
    const MagneticSpaceGroups copy = t;
    EXPECT_EQ(copy.groupsBySymbol.value("P1").bnsNumber, "1.1");
}

TEST(MagneticSpaceGroupTable, AlphaWyckoffLetters)
{
    const MagneticSpaceGroups& t = table();
    // The Latin alphabet ends after 26 positions, so the 27th letter is U+03B1. It lies outside
    // Latin-1 and has to be built as a QChar.
    const QString alpha27(QChar(0x03B1));
    int alpha = 0;
    for (const Group& g : t.groupsByIndex)
        if (g.bnsWyckoffPositions.size() == 27) {
            ++alpha;
            // The 27 letters a..z, α: each once, α first (the position of highest multiplicity).
            QStringList letters;
            for (const MagneticSpaceGroups::WyckoffPosition& w : g.bnsWyckoffPositions)
                letters << w.letter;
            EXPECT_EQ(letters.first(), alpha27) << g.bnsNumber.toStdString();
            // removeDuplicates returns how many entries it removed, so zero means that the 27
            // letters are distinct.
            EXPECT_EQ(letters.removeDuplicates(), 0) << g.bnsNumber.toStdString();
            EXPECT_EQ(g.bnsWyckoffPositions[1].letter, "z");
            EXPECT_EQ(g.bnsWyckoffPositions[26].letter, "a");
        }
    EXPECT_EQ(alpha, 11);
    const Group g = t.groupsByNumber.value("69.526");
    const MagneticSpaceGroups::WyckoffPosition& w = g.bnsWyckoffPositions[0];
    EXPECT_EQ(w.positionCount, 16);
    EXPECT_EQ(w.offsets.size(), 16);
    // The multiplicity also counts positions produced by the lattice translations: 16 listed
    // positions times 4 make 64. Do not use it as the length of the position lists; that is
    // positionCount.
    EXPECT_EQ(w.multiplicity, 64);
    EXPECT_EQ(w.letter, alpha27);
    EXPECT_EQ(t.groupsByNumber.value("47.249").bnsWyckoffPositions[0].letter, alpha27);
}

// Every group of the table, completed by its lattice translations, against the operations of an
// independent source (spglib's magnetic database; see data/make_magnetic_reference.py).
TEST(MagneticSpaceGroupTable, OperationsAgreeWithIndependentSource)
{
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/magnetic_reference.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    // The file starts with the number of rotations, then has one line of nine integers, row by
    // row, for each. The group lines after that refer to the rotations by zero-based index.
    const int rotationCount = in.readLine().toInt();
    std::vector<Eigen::Matrix3d> rotations;
    for (int i = 0; i < rotationCount; ++i) {
        const QStringList v = in.readLine().split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(v.size(), 9);
        Eigen::Matrix3d m;
        for (int k = 0; k < 9; ++k)
            m(k / 3, k % 3) = v[k].toInt();
        rotations.push_back(m);
    }
    int compared = 0;
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        // A group line holds the BNS number, the operation count and then that many operations, so
        // a count of 6 means 8 parts. A mismatch points to a damaged reference file, not to a
        // wrong table.
        ASSERT_EQ(parts.size(), parts[1].toInt() + 2);
        // Comparing sets makes the order of operations irrelevant and merges repeated ones.
        std::set<OpKey> reference;
        for (int i = 2; i < parts.size(); ++i) {
            const QStringList v = parts[i].split(',');
            ASSERT_EQ(v.size(), 5);
            // An operation is written as rotation index, three shifts in 24ths and a time-reversal
            // flag: a shift of 12 means 0.5, and a flag other than 0 becomes -1. at() throws if
            // the index is out of range.
            reference.insert(keyOf(rotations.at(v[0].toInt()),
                                   Eigen::Vector3d(v[1].toInt(), v[2].toInt(), v[3].toInt()) / 24.0,
                                   v[4].toInt() ? -1 : 1));
        }
        const Group g = table().groupsByNumber.value(parts[0]);
        ASSERT_FALSE(g.bnsSymbol.isEmpty()) << parts[0].toStdString();
        // The table lists representative operations, so each is combined with each row of the
        // lattice matrix. Group 1.3 has 2 operations and 3 rows, which gives 6 insertions, and the
        // set keeps the distinct keys.
        std::set<OpKey> ours;
        for (const Symmetry_operator& op : g.bnsOperators)
            for (int l = 0; l < g.bnsLatticeTranslations.rows(); ++l)
                ours.insert(keyOf(op.rotation, op.translation + g.bnsLatticeTranslations.row(l).transpose(),
                                  op.timeReversal));
        EXPECT_EQ(ours, reference) << parts[0].toStdString() << " " << g.bnsSymbol.toStdString();
        ++compared;
    }
    // Without this count an empty or shortened reference file would pass, since the loop checks
    // just the groups it finds there.
    EXPECT_EQ(compared, 1651);
}

// A damaged or truncated copy of the table keeps what was read before the damage and says so once.
class DamagedTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile f(QStringLiteral(":/magnetic_data.txt"));
        table(); // registers the resource
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Latin-1 maps bytes to characters one to one, so converting back in readLines restores
        // them. As the text ends with a line end, split leaves an empty last element, and joining
        // the full list brings that line end back.
        lines = QString::fromLatin1(f.readAll()).split('\n');
        ASSERT_TRUE(dir.isValid());
    }
    // Table read from the first n lines of the resource, the last one replaced when given.
    MagneticSpaceGroups readLines(int n, const QString& replacement = QString(), int at = -1)
    {
        // n counts lines, while at is a zero-based index and must be below n. A negative at leaves
        // the text as it is.
        QStringList copy = lines.mid(0, n);
        if (at >= 0) copy[at] = replacement;
        const QString path = dir.filePath(QStringLiteral("table.txt"));
        QFile f(path);
        // Non-fatal because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. Truncate matters since repeated calls within a test write to
        // the same path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(copy.join('\n').toLatin1());
        // Closing flushes the buffered text; the constructor below opens the file by its path and
        // could otherwise see an incomplete one.
        f.close();
        return MagneticSpaceGroups(path);
    }
    int headerLine(const QString& number) const
    {
        // Quotes and surrounding spaces are part of the pattern, so 1.2 does not match inside a
        // longer number such as 1.20. The result is a zero-based index into lines, and callers
        // must check it for -1.
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(QStringLiteral(" \"%1\" ").arg(number))) return i;
        return -1;
    }

    QStringList lines;
    QTemporaryDir dir;
};

namespace {

// Every record of a equals the one of b: operations, lattice translations and Wyckoff positions.
void expectSameTable(const MagneticSpaceGroups& a, const MagneticSpaceGroups& b)
{
    // A fatal failure here leaves just this helper; the calling test goes on.
    ASSERT_EQ(a.groupsByIndex.size(), b.groupsByIndex.size());
    // Used for both the BNS and the OG half of a record. Comparison is exact, without tolerance,
    // because both tables are read from the same numbers and must give identical values.
    const auto sameBlock = [](const QVector<Symmetry_operator>& opsA, const QVector<Symmetry_operator>& opsB,
                              const Eigen::MatrixXd& latA, const Eigen::MatrixXd& latB,
                              const QVector<MagneticSpaceGroups::WyckoffPosition>& wA,
                              const QVector<MagneticSpaceGroups::WyckoffPosition>& wB) {
        // Sizes come first, so that the loops below can index both lists with one counter.
        if (opsA.size() != opsB.size() || latA != latB || wA.size() != wB.size()) return false;
        for (int i = 0; i < opsA.size(); ++i)
            if (opsA[i].rotation != opsB[i].rotation || opsA[i].translation != opsB[i].translation ||
                opsA[i].timeReversal != opsB[i].timeReversal || opsA[i].triplet != opsB[i].triplet)
                return false;
        for (int i = 0; i < wA.size(); ++i)
            if (wA[i].letter != wB[i].letter || wA[i].multiplicity != wB[i].multiplicity ||
                wA[i].positionCount != wB[i].positionCount || wA[i].offsets != wB[i].offsets ||
                wA[i].positionMatrices != wB[i].positionMatrices || wA[i].momentMatrices != wB[i].momentMatrices)
                return false;
        return true;
    };
    for (auto it = a.groupsByIndex.cbegin(); it != a.groupsByIndex.cend(); ++it) {
        const Group& x = it.value();
        // An index absent from b gives a default-constructed group, which then fails the
        // comparison instead of stopping the loop.
        const Group y = b.groupsByIndex.value(it.key());
        EXPECT_TRUE(x.bnsNumber == y.bnsNumber && x.bnsSymbol == y.bnsSymbol && x.ogSymbol == y.ogSymbol &&
                    x.unifiedSymbol == y.unifiedSymbol && x.type == y.type &&
                    x.bnsToOgMatrix == y.bnsToOgMatrix && x.bnsToOgOrigin == y.bnsToOgOrigin &&
                    sameBlock(x.bnsOperators, y.bnsOperators, x.bnsLatticeTranslations,
                              y.bnsLatticeTranslations, x.bnsWyckoffPositions, y.bnsWyckoffPositions) &&
                    sameBlock(x.ogOperators, y.ogOperators, x.ogLatticeTranslations, y.ogLatticeTranslations,
                              x.ogWyckoffPositions, y.ogWyckoffPositions))
            << "position " << it.key();
    }
}

} // namespace

TEST_F(DamagedTable, CompleteCopyReadsLikeTheResource)
{
    const MagneticSpaceGroups t = readLines(lines.size());
    EXPECT_TRUE(t.loadProblem().isEmpty());
    EXPECT_EQ(t.groupsByIndex.size(), 1651);
    expectSameTable(t, table());
}

TEST_F(DamagedTable, MissingFileGivesEmptyTable)
{
    const MagneticSpaceGroups t(dir.filePath(QStringLiteral("absent.txt")));
    EXPECT_TRUE(t.groupsByIndex.isEmpty());
    // A missing file raises no exception; loadProblem() is how the caller learns of it.
    EXPECT_FALSE(t.loadProblem().isEmpty());
}

TEST_F(DamagedTable, TruncationKeepsCompleteRecords)
{
    const int second = headerLine(QStringLiteral("1.2"));
    const int last = headerLine(QStringLiteral("230.149"));
    // Makes sure that the cuts at 30 and 72 lines fall before the second record, where no group is
    // expected yet.
    ASSERT_GT(second, 72);
    // Cut inside the point operations, right after them, inside the second record, inside the last.
    const struct
    {
        int lines;
        // A record counts once it is complete. Keeping second + 3 lines leaves the header of 1.2
        // and the two lines after it, so just group 1.1 is kept; a cut inside the last record
        // leaves 1651 - 1 = 1650.
        int groups;
    } cases[] = {{30, 0}, {72, 0}, {second + 3, 1}, {last + 5, 1650}};
    for (const auto& c : cases) {
        const MagneticSpaceGroups t = readLines(c.lines);
        EXPECT_EQ(t.groupsByIndex.size(), c.groups) << c.lines;
        EXPECT_EQ(t.groupsByNumber.size(), c.groups);
        EXPECT_FALSE(t.loadProblem().isEmpty()) << c.lines;
    }
}

TEST_F(DamagedTable, DamagedLinesStopTheReader)
{
    const int p = headerLine(QStringLiteral("143.3"));
    ASSERT_GT(p, 0);
    const int before = 0;
    // header, type, transformation, operation count, operation line, lattice, Wyckoff count, ...
    const struct
    {
        // Index of the replaced line. Relative to the header p of 143.3, p + 3 holds the operation
        // count, p + 4 the first operations, p + 6 the lattice count, p + 7 the translations, p +
        // 8 the Wyckoff count, p + 9 the first Wyckoff header and p + 10 its first position. The
        // offsets depend on this record's layout, with its six operations spread over two lines.
        int line;
        // An operation takes six numbers: point operation, three numerators, their common
        // denominator and time reversal, so "1 0 0 1 2 -1" is the identity shifted by (0, 0, 1/2)
        // with time reversal. A lattice translation takes four, three numerators and a
        // denominator, which is where the factor 4 in the overflow cases comes from.
        const char* text;
    } cases[] = {
        {p, "143 3 \"143.3\""},               // header too short
        {p + 2, "1 0 0"},                     // transformation too short
        {p + 3, " -5"},                       // negative operation count
        {p + 3, " 2000000000"},               // absurd operation count: the file ends first
        {p + 4, "99 0 0 0 1 1  3 0 0 0 1 1"}, // point operation out of range (and line too short)
        {p + 4, "0 0 0 0 1 1  3 0 0 0 1 1  5 0 0 0 1 1  1 0 0 1 2 -1"},
        {p + 2, "1 0 0 0 1 0 0 0 2 0 0 0 0"}, // zero denominators: non-finite numbers
        {p + 4, "1 0 0 0 0 1  3 0 0 0 1 1  5 0 0 0 1 1  1 0 0 1 2 -1"},
        {p + 7, "1 0 0 0 0 1 0 1 0 0 1 1"},
        {p + 10, "0 0 0 0 1 0 0 0 1 0 0 0 1 1 0 0 0 1 0 0 0 1"},
        {p + 7, "1 0 0 1 0 1"},    // lattice translations missing from the line
        {p + 9, " 6"},             // Wyckoff header line too short for its letter
        {p + 10, "0 0 0 1 1 0 0"}, // position line too short
        {p + 4, "1 0 0 0 1 0  3 0 0 0 1 1  5 0 0 0 1 1  1 0 0 1 2 -1"}, // time reversal 0
        // Counts far beyond what the lines hold; in 32 bits 4 x 2^29 wraps to -2^31 and 4 x 2^30 to 0.
        {p + 3, " 2147483647"},
        {p + 3, " -2147483647"},
        {p + 6, " -1"},
        {p + 6, " 536870912"},
        {p + 6, " 536870913"},
        {p + 6, " 1073741824"},
        {p + 6, " 1610612736"},
        {p + 6, " 2147483647"},
        {p + 6, " -2147483647"},
        {p + 8, " 2147483647"},
        {p + 8, " -3"},
        {p + 9, "-1   1 \"a    \""}, // negative number of listed positions
        {p + 9, "99   1 \"a    \""}, // more positions than lines before the next entry
    };
    for (const auto& c : cases) {
        const MagneticSpaceGroups t = readLines(lines.size(), QString::fromLatin1(c.text), c.line);
        // The message must name the number of groups kept, so it is built from the table's own
        // size and not from a fixed figure.
        EXPECT_TRUE(t.loadProblem().contains(QStringLiteral("%1 of 1651").arg(t.groupsByIndex.size())))
            << c.text << ": " << t.loadProblem().toStdString();
        EXPECT_LT(t.groupsByIndex.size(), 1651) << c.text;
        EXPECT_GT(t.groupsByIndex.size(), before) << c.text;
        // The damaged record must be dropped whole, whichever of its lines is bad, while its
        // predecessor 143.2 stays available.
        EXPECT_FALSE(t.groupsByNumber.contains(QStringLiteral("143.3"))) << c.text;
        EXPECT_TRUE(t.groupsByNumber.contains(QStringLiteral("143.2"))) << c.text;
    }
}

// Line ends written as CR LF, and a last line without its line end, read exactly like the resource; a
// NUL byte inside a line is damage.
TEST_F(DamagedTable, LineEndsAndTheLastLine)
{
    QFile f(QStringLiteral(":/magnetic_data.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The second case cuts off the last byte, which is a missing line end only if the file ends
    // with one.
    ASSERT_TRUE(bytes.endsWith('\n'));
    const int p = headerLine(QStringLiteral("143.3"));
    QByteArray withNul = bytes;
    // The inner search finds the header of 143.3 and the outer one starts from there, because the
    // same position line may also occur in earlier records, and damaging one of those would drop
    // 143.2 as well.
    const int at = withNul.indexOf(lines[p + 10].toLatin1(), withNul.indexOf(lines[p].toLatin1()));
    ASSERT_GT(at, 0);
    // Overwrites one byte in place, so the length and the line structure stay the same and the NUL
    // is the sole difference.
    withNul[at + 6] = '\0';

    const struct
    {
        const char* what;
        // replace() works in place, so the CR LF case applies it to a temporary copy and leaves
        // the original bytes for the case after it.
        QByteArray bytes;
        bool complete;
    } cases[] = {
        {"CR LF", QByteArray(bytes).replace("\n", "\r\n"), true},
        {"no final line end", bytes.left(bytes.size() - 1), true},
        {"NUL inside a position line", withNul, false},
    };
    for (const auto& c : cases) {
        // Adds the case name to failures reported from inside expectSameTable, which does not know
        // which input it is checking.
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("table.txt"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        const MagneticSpaceGroups t(path);
        if (c.complete) {
            EXPECT_TRUE(t.loadProblem().isEmpty()) << t.loadProblem().toStdString();
            expectSameTable(t, table());
        } else {
            EXPECT_FALSE(t.loadProblem().isEmpty());
            EXPECT_TRUE(t.groupsByNumber.contains(QStringLiteral("143.2")));
            EXPECT_FALSE(t.groupsByNumber.contains(QStringLiteral("143.3")));
        }
    }
}

TEST_F(DamagedTable, UnreadableNumbersCountAsZero)
{
    // A header number that does not parse is 0, as in the file format; the reader goes on.
    const int p = headerLine(QStringLiteral("143.3"));
    QString header = lines[p];
    // Turns the leading 143 into x43 and leaves the quoted "143.3" alone.
    header.replace(0, 3, QStringLiteral("x43"));
    const MagneticSpaceGroups t = readLines(lines.size(), header, p);
    EXPECT_TRUE(t.loadProblem().isEmpty());
    // The group is still found under 143.3 because the key comes from the quoted text, while the
    // separately parsed number part falls back to 0.
    EXPECT_EQ(t.groupsByNumber.value("143.3").bnsNumberParts[0], 0);
}
