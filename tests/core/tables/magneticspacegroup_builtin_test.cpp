// The compiled-in magnetic space-group table holds exactly what the text table reads as: every field
// of every group, its operations with their texts, Wyckoff positions and the maps. Copies of the
// compiled-in data behave as ordinary values when changed.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tables/magneticspacegroups.h"

// Readable texts in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Tables = MagneticSpaceGroups;
using Group = Tables::MagneticSpaceGroup;

// Compares two operation lists element by element with exact equality and no tolerance, because
// the built-in data must hold the same doubles and texts as the parsed table. A failed size
// assertion returns from this helper only, so the calling test goes on with its other lists. The
// text in where goes into each message and names the group and its BNS or OG part.
void expectSameOperators(const QVector<Symmetry_operator>& a, const QVector<Symmetry_operator>& b,
                         const std::string& where)
{
    // With unequal sizes b[i] could run past the end, so this check has to leave the helper and
    // not just report.
    ASSERT_EQ(a.size(), b.size()) << where;
    for (int i = 0; i < a.size(); ++i) {
        const Symmetry_operator& x = a[i];
        const Symmetry_operator& y = b[i];
        EXPECT_EQ(x.rotation, y.rotation) << where << " op " << i;
        EXPECT_EQ(x.translation, y.translation) << where << " op " << i;
        EXPECT_EQ(x.timeReversal, y.timeReversal) << where << " op " << i;
        EXPECT_EQ(x.superspace, y.superspace) << where << " op " << i;
        EXPECT_EQ(x.axis, y.axis) << where << " op " << i;
        EXPECT_EQ(x.locationPoint, y.locationPoint) << where << " op " << i;
        EXPECT_EQ(x.intrinsicTranslation, y.intrinsicTranslation) << where << " op " << i;
        // The ten texts are compared as one list, so a failure prints both complete lists. tx and
        // ty must name the same members in the same order; a text added to one has to be added to
        // the other at the same place.
        const QStringList tx = {x.symbol,
                                x.symbolHtml,
                                x.shortSymbol,
                                x.triplet,
                                x.location,
                                x.locationPointText,
                                x.intrinsicTranslationText,
                                x.magneticTriplet,
                                x.magneticShortSymbol,
                                x.superspaceTriplet};
        const QStringList ty = {y.symbol,
                                y.symbolHtml,
                                y.shortSymbol,
                                y.triplet,
                                y.location,
                                y.locationPointText,
                                y.intrinsicTranslationText,
                                y.magneticTriplet,
                                y.magneticShortSymbol,
                                y.superspaceTriplet};
        EXPECT_EQ(tx, ty) << where << " op " << i;
    }
}

// Works like the operator comparison: equal list sizes first, then exact equality of each
// position's members. The checks inside the loop do not stop it, so one run reports every
// differing member of a position.
void expectSameWyckoff(const QVector<Tables::WyckoffPosition>& a, const QVector<Tables::WyckoffPosition>& b,
                       const std::string& where)
{
    ASSERT_EQ(a.size(), b.size()) << where;
    for (int i = 0; i < a.size(); ++i) {
        const std::string at = where + " Wyckoff " + std::to_string(i);
        EXPECT_EQ(a[i].letter, b[i].letter) << at;
        EXPECT_EQ(a[i].positionCount, b[i].positionCount) << at;
        EXPECT_EQ(a[i].multiplicity, b[i].multiplicity) << at;
        // -0.0 and 0.0 compare equal, so this line passes even when the sign of a zero differs;
        // the signbit loop further down covers that case. A size difference found here does not
        // stop the helper either, which is why that loop is bounded by both sizes.
        EXPECT_EQ(a[i].offsets, b[i].offsets) << at;
        EXPECT_EQ(a[i].positionMatrices, b[i].positionMatrices) << at;
        EXPECT_EQ(a[i].momentMatrices, b[i].momentMatrices) << at;
        EXPECT_EQ(a[i].coordinateTriples, b[i].coordinateTriples) << at;
        EXPECT_EQ(a[i].momentTriples, b[i].momentTriples) << at;
        // Signed zeros must survive too: the texts made from them differ.
        for (int j = 0; j < a[i].offsets.size() && j < b[i].offsets.size(); ++j)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(std::signbit(a[i].offsets[j][c]), std::signbit(b[i].offsets[j][c])) << at;
    }
}

} // namespace

// Walks the text table by index and takes the same key from the built-in one: first the group's
// own fields, then its operations and Wyckoff positions, and after the loop the maps that lead to
// labels, symbols and groups.
TEST(MagneticSpaceGroupBuiltIn, EqualsTheTextTable)
{
    const Tables builtIn;
    const Tables text(QStringLiteral(":/magnetic_data.txt"));
    // Both loads must have succeeded before anything is compared: two tables that failed to load
    // could be equally empty and would then agree.
    ASSERT_TRUE(builtIn.loadProblem().isEmpty()) << builtIn.loadProblem().toStdString();
    ASSERT_TRUE(text.loadProblem().isEmpty()) << text.loadProblem().toStdString();
    // Equal key lists make the one-way loop below sufficient. A group present in just one of the
    // tables shows up here, and each lookup in the loop has an entry to find.
    ASSERT_EQ(builtIn.groupsByIndex.keys(), text.groupsByIndex.keys());

    for (auto it = text.groupsByIndex.constBegin(); it != text.groupsByIndex.constEnd(); ++it) {
        const Group& y = it.value();
        const Group x = builtIn.groupsByIndex.value(it.key());
        // The name used in messages comes from the text side, so it still identifies the group
        // when the built-in number is what differs.
        const std::string where = y.bnsNumber.toStdString();
        EXPECT_EQ(x.type, y.type) << where;
        const QStringList sx = {x.bnsNumber,       x.ogNumber,    x.unifiedSymbol,
                                x.bnsSymbol,       x.ogSymbol,    x.system,
                                x.spaceGroupLabel, x.settingText, x.spaceGroupSettingText};
        const QStringList sy = {y.bnsNumber,       y.ogNumber,    y.unifiedSymbol,
                                y.bnsSymbol,       y.ogSymbol,    y.system,
                                y.spaceGroupLabel, y.settingText, y.spaceGroupSettingText};
        EXPECT_EQ(sx, sy) << where;
        // The integer parts, two for BNS and three for OG, are members separate from the number
        // texts, so equal texts do not prove them equal.
        EXPECT_EQ(x.bnsNumberParts[0], y.bnsNumberParts[0]) << where;
        EXPECT_EQ(x.bnsNumberParts[1], y.bnsNumberParts[1]) << where;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(x.ogNumberParts[c], y.ogNumberParts[c]) << where;
        EXPECT_EQ(x.bnsToOgMatrix, y.bnsToOgMatrix) << where;
        EXPECT_EQ(x.bnsToOgOrigin, y.bnsToOgOrigin) << where;
        EXPECT_EQ(x.endsWithOnePrime, y.endsWithOnePrime) << where;
        EXPECT_EQ(x.blackWhiteLattice, y.blackWhiteLattice) << where;
        EXPECT_EQ(x.spaceGroupNumber, y.spaceGroupNumber) << where;
        EXPECT_EQ(x.propagationVector, y.propagationVector) << where;
        // Eigen's == needs operands of the same dimensions, so rows and columns are asserted
        // before the values are compared. These assertions stand in the test body and end the
        // whole test, unlike those in the helpers.
        ASSERT_EQ(x.bnsLatticeTranslations.rows(), y.bnsLatticeTranslations.rows()) << where;
        ASSERT_EQ(x.bnsLatticeTranslations.cols(), y.bnsLatticeTranslations.cols()) << where;
        EXPECT_EQ(x.bnsLatticeTranslations, y.bnsLatticeTranslations) << where;
        ASSERT_EQ(x.ogLatticeTranslations.rows(), y.ogLatticeTranslations.rows()) << where;
        ASSERT_EQ(x.ogLatticeTranslations.cols(), y.ogLatticeTranslations.cols()) << where;
        EXPECT_EQ(x.ogLatticeTranslations, y.ogLatticeTranslations) << where;
        expectSameOperators(x.bnsOperators, y.bnsOperators, where + " BNS");
        expectSameOperators(x.ogOperators, y.ogOperators, where + " OG");
        expectSameWyckoff(x.bnsWyckoffPositions, y.bnsWyckoffPositions, where + " BNS");
        expectSameWyckoff(x.ogWyckoffPositions, y.ogWyckoffPositions, where + " OG");
    }

    EXPECT_EQ(builtIn.labelsByIndex, text.labelsByIndex);
    EXPECT_EQ(builtIn.symbolByNumber, text.symbolByNumber);
    EXPECT_EQ(builtIn.symbolByPlainSymbol, text.symbolByPlainSymbol);
    // The group contents were compared through the index above. Here the keys must agree, and the
    // BNS number then shows that each key leads to the same group in both tables.
    ASSERT_EQ(builtIn.groupsByNumber.keys(), text.groupsByNumber.keys());
    ASSERT_EQ(builtIn.groupsBySymbol.keys(), text.groupsBySymbol.keys());
    for (const QString& key : text.groupsByNumber.keys())
        EXPECT_EQ(builtIn.groupsByNumber.value(key).bnsNumber, text.groupsByNumber.value(key).bnsNumber);
    for (const QString& key : text.groupsBySymbol.keys())
        EXPECT_EQ(builtIn.groupsBySymbol.value(key).bnsNumber, text.groupsBySymbol.value(key).bnsNumber);
}

// Texts and lists taken from the compiled-in data are changed like any value: the change stays in the
// copy, and the table and another load keep the original.
TEST(MagneticSpaceGroupBuiltIn, ChangedCopiesLeaveTheTableAlone)
{
    // Not const, because one entry is later changed in place through groupsByIndex.
    Tables table;
    Group g = table.groupsByNumber.value(QStringLiteral("2.4"));
    ASSERT_EQ(g.bnsSymbol, QStringLiteral("P-1"));
    ASSERT_FALSE(g.bnsWyckoffPositions.isEmpty());
    // Both are Eigen values copied out before any change, so they keep the original numbers for
    // the comparisons below even after g is modified.
    const Eigen::Vector3d offset = g.bnsWyckoffPositions[0].offsets[0];
    const Eigen::Matrix3d matrix = g.bnsWyckoffPositions[0].positionMatrices[0];

    g.bnsSymbol.append(QStringLiteral("!"));
    // Each write goes through non-const access on g, which must give g its own data first. If a
    // list were still shared with the table, the checks on stored below would see 0.125 added to
    // x, the 7 or the letter Z.
    g.bnsWyckoffPositions[0].offsets[0] += Eigen::Vector3d(0.125, 0, 0);
    g.bnsWyckoffPositions[0].positionMatrices[0](0, 0) = 7;
    g.bnsWyckoffPositions[0].letter[0] = QLatin1Char('Z');
    // Unlike the writes to g, this one changes the table's own entry, since operator[] gives a
    // reference: "1.1" becomes "1,1" in this table.
    table.groupsByIndex[1].bnsNumber.replace(QLatin1Char('.'), QLatin1Char(','));

    EXPECT_EQ(g.bnsSymbol, QStringLiteral("P-1!"));
    // Reading the same key again from the same table must give the values from before g was
    // changed.
    const Group stored = table.groupsByNumber.value(QStringLiteral("2.4"));
    EXPECT_EQ(stored.bnsSymbol, QStringLiteral("P-1"));
    EXPECT_EQ(stored.bnsWyckoffPositions[0].offsets[0], offset);
    EXPECT_EQ(stored.bnsWyckoffPositions[0].positionMatrices[0], matrix);
    EXPECT_NE(stored.bnsWyckoffPositions[0].letter, QStringLiteral("Z"));
    // The in-place change does stay in the table it was made in; only other loads must not see it.
    EXPECT_EQ(table.groupsByIndex[1].bnsNumber, QStringLiteral("1,1"));

    // A table loaded after the changes shows that they did not reach the compiled-in data: its
    // first group is still "1.1", not "1,1".
    const Tables again;
    EXPECT_EQ(again.groupsByIndex.first().bnsNumber, QStringLiteral("1.1"));
    const Group fresh = again.groupsByNumber.value(QStringLiteral("2.4"));
    EXPECT_EQ(fresh.bnsWyckoffPositions[0].offsets[0], offset);
    EXPECT_EQ(fresh.bnsWyckoffPositions[0].positionMatrices[0], matrix);
    EXPECT_EQ(fresh.bnsWyckoffPositions[0].letter, stored.bnsWyckoffPositions[0].letter);
}

// The built-in table makes each group at its first use. Groups share operation and Wyckoff lists, so
// the order in which they are first used must not change what any of them holds.
TEST(MagneticSpaceGroupBuiltIn, GroupsMadeLastToFirstEqualTheTextTable)
{
    // Has to be a fresh table, as groups already made by an earlier use would hide an effect of
    // the order.
    const Tables builtIn;
    const Tables text(QStringLiteral(":/magnetic_data.txt"));
    // The text maps answer before any group is made, and as the text table does.
    EXPECT_EQ(builtIn.symbolByNumber.value(QStringLiteral("14.75")), QStringLiteral("P2_1/c"));
    // The plain symbol without the underscore leads to the table's own spelling.
    EXPECT_EQ(builtIn.symbolByPlainSymbol.value(QStringLiteral("P21/c")), QStringLiteral("P2_1/c"));
    EXPECT_FALSE(builtIn.symbolByNumber.contains(QStringLiteral("14.0")));
    EXPECT_EQ(builtIn.symbolByPlainSymbol.size(), text.symbolByPlainSymbol.size());
    // 1651 is the last valid index. The next one, 1652, gives an empty label list, and 0 is not a
    // key because counting starts at 1.
    EXPECT_EQ(builtIn.labelsByIndex.value(1651), text.labelsByIndex.value(1651));
    EXPECT_TRUE(builtIn.labelsByIndex.value(1652).isEmpty());
    EXPECT_EQ(builtIn.groupsByIndex.size(), 1651);
    EXPECT_FALSE(builtIn.groupsByIndex.contains(0));

    for (int k = 1651; k >= 1; --k) {
        // The text group supplies the key. Odd k asks by BNS number and even k by index, so 1651
        // goes through groupsByNumber and 1650 through groupsByIndex, and the first uses alternate
        // between the two maps.
        const Group y = text.groupsByIndex.value(k);
        // Through the key lookups, as the program asks.
        const Group x = k % 2 ? builtIn.groupsByNumber.value(y.bnsNumber) : builtIn.groupsByIndex.value(k);
        const std::string where = y.bnsNumber.toStdString();
        // A wrong group here would make every later comparison fail as well, so the test ends at
        // once.
        ASSERT_EQ(x.bnsNumber, y.bnsNumber) << where;
        EXPECT_EQ(x.bnsSymbol, y.bnsSymbol) << where;
        EXPECT_EQ(x.bnsLatticeTranslations, y.bnsLatticeTranslations) << where;
        EXPECT_EQ(x.ogLatticeTranslations, y.ogLatticeTranslations) << where;
        expectSameOperators(x.bnsOperators, y.bnsOperators, where + " BNS");
        expectSameOperators(x.ogOperators, y.ogOperators, where + " OG");
        expectSameWyckoff(x.bnsWyckoffPositions, y.bnsWyckoffPositions, where + " BNS");
        expectSameWyckoff(x.ogWyckoffPositions, y.ogWyckoffPositions, where + " OG");
    }
    // Compared again at the end, when all groups have been made, to show that making them left the
    // symbol map unchanged.
    EXPECT_EQ(builtIn.symbolByNumber, text.symbolByNumber);
}

// Four threads make the groups of one fresh table at once, each from another end: every group is made
// once (the copies share one list of operations) and holds what the text table reads.
TEST(MagneticSpaceGroupBuiltIn, FirstUseFromFourThreadsMakesEachGroupOnce)
{
    const Tables table;
    const Tables copy = table; // made before any group: shares the groups as they are made
    constexpr int kThreads = 4;
    // One row per thread and one slot per index, with slot 0 unused so that k can be the subscript
    // directly. The rows are sized before the threads start and each thread writes only its own
    // row, so the recording needs no lock.
    std::vector<std::vector<const void*>> seen(kThreads, std::vector<const void*>(1652, nullptr));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Threads 0 and 2 use the original and threads 1 and 3 the copy, so groups are
            // requested through both objects at the same time.
            const Tables& mine = t % 2 ? copy : table;
            for (int j = 0; j < 1651; ++j) {
                // The remainder runs through 0 to 1650, so each thread visits every k from 1 to
                // 1651 exactly once. Threads 0 and 1 count up from 1 and 401; threads 2 and 3
                // count down from 1651 - 800 = 851 and 1651 - 1200 = 451. Each wraps round at the
                // end of the range.
                const int k = t < 2 ? 1 + (j + 400 * t) % 1651 : 1651 - (j + 400 * t) % 1651;
                // Entry 1 of a label list is the BNS symbol, so thread 3 reaches its groups
                // through the symbol map.
                const Group g = t == 3 ? mine.groupsBySymbol.value(mine.labelsByIndex.value(k).value(1))
                                       : mine.groupsByIndex.value(k);
                // The address serves as the identity of the list: copies that share their data
                // give the same one. constData() does not detach, whereas a non-const data() could
                // make a private copy and give a different address.
                seen[size_t(t)][size_t(k)] = g.bnsOperators.constData();
            }
        });
    // All threads must have finished before seen is read, and destroying a thread that was not
    // joined would terminate the program.
    for (std::thread& th : threads)
        th.join();

    const Tables text(QStringLiteral(":/magnetic_data.txt"));
    const QStringList repeated = [&] {
        // A symbol held by two groups finds the later one, so thread 3 saw that one's list.
        QStringList list;
        // A symbol not yet counted starts at 0, so after the loop any count above 1 marks a symbol
        // that several indices carry.
        QMap<QString, int> count;
        for (int k = 1; k <= 1651; ++k)
            ++count[text.labelsByIndex.value(k).value(1)];
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.value() > 1) list << it.key();
        return list;
    }();
    for (int k = 1; k <= 1651; ++k) {
        const Group g = table.groupsByIndex.value(k);
        // True when the symbol belongs to one group only. Threads 0 to 2 are compared for every k,
        // thread 3 just for these.
        const bool shared = !repeated.contains(g.bnsSymbol);
        for (int t = 0; t < kThreads; ++t)
            if (t != 3 || shared) {
                EXPECT_EQ(seen[size_t(t)][size_t(k)], g.bnsOperators.constData()) << k;
            }
        EXPECT_EQ(copy.groupsByIndex.value(k).bnsOperators.constData(), g.bnsOperators.constData()) << k;
    }
    // Equal addresses prove that the list is shared, not that its content is right, so a few
    // groups from the start, middle and end are also compared with the text table.
    for (int k : {1, 2, 230, 1051, 1651}) {
        const Group x = table.groupsByIndex.value(k);
        const Group y = text.groupsByIndex.value(k);
        expectSameOperators(x.bnsOperators, y.bnsOperators, y.bnsNumber.toStdString());
        expectSameWyckoff(x.ogWyckoffPositions, y.ogWyckoffPositions, y.bnsNumber.toStdString());
    }
}
