// Maximal-subgroup tables: their keys, the rows given verbatim, and the lookup with its edge cases.
#include <gtest/gtest.h>

#include <QSet>
#include <vector>

#include "symmetry/spacegroupsymbols.h"
#include "symmetry_test_util.h"

namespace {

// Checks the stored maximal-subgroup rows as text, and the lookup that turns them into lists. One
// of four static tables is picked by its type name, with any name other than I, IIa and IIb ending
// at the IIc table. The first tests look at keys, empty rows and rows given in full. The later
// ones call getSubGroups on an instance: it replaces the three output lists, returns operator
// indices for type I, and leaves the symbol and its group in the instance, where the tests read
// them.
const QMap<QString, QString>& table(const QString& type)
{
    if (type == "I") return SpaceGroupSymbols::_subGroupsI;
    if (type == "IIa") return SpaceGroupSymbols::_subGroupsIIa;
    if (type == "IIb") return SpaceGroupSymbols::_subGroupsIIb;
    return SpaceGroupSymbols::_subGroupsIIc;
}

const char* const kTypes[] = {"I", "IIa", "IIb", "IIc"};

// A rhombohedral key counts as centred in hexagonal axes (_RH2) but not with _RH1, which is why R
// is not among the letters. The key must not be empty, since front() reads its first character.
bool centred(const QString& key)
{
    return QString("ABCFI").contains(key.front()) || key.endsWith("_RH2");
}

// One entry per ";"-separated part that holds more than blanks.
int entryCount(const QString& row)
{
    // An empty row counts 0, although split returns one empty part for it.
    int n = 0;
    for (const QString& part : row.split(';'))
        if (!part.trimmed().isEmpty()) ++n;
    return n;
}

} // namespace

TEST(SpaceGroupSubgroups, KeysOfTheFourTables)
{
    const QList<QString> keys = SpaceGroupSymbols::_subGroupsI.keys();
    // The total follows from the counts checked below: 199 plain symbols, two suffixed keys for
    // each of the other 31 groups (62), and six former symbols.
    EXPECT_EQ(keys.size(), 267);
    // QMap returns its keys sorted, so equal lists mean equal sets of keys.
    for (const char* type : kTypes)
        EXPECT_EQ(table(type).keys(), keys) << type;
    for (const QString& key : keys)
        EXPECT_TRUE(SpaceGroupSymbols::_spaceGroupTables.contains(key.toUtf8())) << key.toStdString();
    // Standard symbols without suffix, both origin choices and both axis settings, six former symbols.
    int standard = 0;
    for (int n = 1; n <= 230; ++n) {
        const QString s = SpaceGroupSymbols::getSpgByNumber(n);
        if (SpaceGroupSymbols::hasOriginChoice(s)) {
            EXPECT_TRUE(keys.contains(s + "_OC1") && keys.contains(s + "_OC2")) << s.toStdString();
        } else if (SpaceGroupSymbols::hasAxesChoice(s)) {
            EXPECT_TRUE(keys.contains(s + "_RH1") && keys.contains(s + "_RH2")) << s.toStdString();
        } else {
            EXPECT_TRUE(keys.contains(s)) << s.toStdString();
            ++standard;
        }
    }
    EXPECT_EQ(standard, 199);
    for (const char* old : {"Abm2", "Aba2", "Cmca", "Cmma", "Ccca_OC1", "Ccca_OC2"})
        EXPECT_TRUE(keys.contains(old)) << old;
    for (const char* notKey : {"P112", "Pbnm", "P121", "Pnnn", "R3", "Ccca"})
        EXPECT_FALSE(keys.contains(notKey)) << notKey;
}

TEST(SpaceGroupSubgroups, WhichRowsAreEmpty)
{
    for (const QString& key : SpaceGroupSymbols::_subGroupsI.keys()) {
        EXPECT_EQ(SpaceGroupSymbols::_subGroupsI.value(key).isEmpty(), key == "P1") << key.toStdString();
        EXPECT_FALSE(SpaceGroupSymbols::_subGroupsIIc.value(key).isEmpty()) << key.toStdString();
        // With the cell unchanged, a primitive lattice has no centring to lose, so its IIa row
        // must be empty. For centred keys both outcomes occur, as the two keys after the loop
        // show.
        if (!centred(key)) {
            EXPECT_TRUE(SpaceGroupSymbols::_subGroupsIIa.value(key).isEmpty()) << key.toStdString();
        }
    }
    // Not every centred key loses a centring to a maximal subgroup: the diamond glides of Fd-3m need
    // the face centring.
    EXPECT_FALSE(SpaceGroupSymbols::_subGroupsIIa.value("C2/m").isEmpty());
    EXPECT_TRUE(SpaceGroupSymbols::_subGroupsIIa.value("Fd-3m_OC2").isEmpty());
}

// Former and current symbols of one group share their rows; IIc names the group by the key's own symbol.
TEST(SpaceGroupSubgroups, FormerSymbols)
{
    const std::pair<QString, QString> pairs[] = {{"Abm2", "Aem2"},         {"Aba2", "Aea2"},
                                                 {"Cmca", "Cmce"},         {"Cmma", "Cmme"},
                                                 {"Ccca_OC1", "Ccce_OC1"}, {"Ccca_OC2", "Ccce_OC2"}};
    for (const auto& [old, now] : pairs) {
        for (const char* type : {"I", "IIa", "IIb"})
            EXPECT_EQ(table(type).value(old), table(type).value(now)) << old.toStdString() << " " << type;
        // The part before "_" is the bare symbol, and the blank after it ties the replacement to
        // the end of a symbol: for the pair with Ccce_OC1, "Ccce " is replaced by "Ccca ".
        QString renamed = table("IIc").value(now);
        renamed.replace(now.section('_', 0, 0) + " ", old.section('_', 0, 0) + " ");
        EXPECT_EQ(table("IIc").value(old), renamed) << old.toStdString();
        // Shows that the current symbol really occurs in the row; otherwise the replacement would
        // change nothing and the comparison above would say little.
        EXPECT_NE(table("IIc").value(old), table("IIc").value(now)) << old.toStdString();
    }
}

// The rows that are given in full, as stored.
TEST(SpaceGroupSubgroups, GivenRows)
{
    struct Row
    {
        const char* type;
        const char* key;
        const char* value;
    };
    const Row rows[] = {
        {"I", "P1", ""},
        {"IIc", "P1",
         "P1 1 (2a,b,c|0,0,0); P1 1 (a,2b,c|0,0,0); P1 1 (a,b,2c|0,0,0); P1 1 (a,b+c,-b+c|0,0,0); "
         "P1 1 (a-c,b,a+c|0,0,0); P1 1 (a+b,-a+b,c|0,0,0); P1 1 (b+c,a+c,a+b|0,0,0)"},
        {"I", "P-1", "P1 1 1"},
        {"I", "P2/m", "P1m1 6 1 4; P121 3 1 2; P-1 2 1 3"},
        {"IIa", "P2/m", ""},
        {"IIb", "P2/m",
         "P121/m1 11 (a,2b,c|0,0,0); P12/c1 13 (a,b,2c|0,0,0); P12/a1 13 (2a,b,c|0,0,0); "
         "B12/e1 13 (2a,b,2c|0,0,0)(1/2a-1/2c,b,c|0,0,0); C12/m1 12 (2a,2b,c|0,0,0); "
         "A12/m1 12 (a,2b,2c|0,0,0); F12/m1 12 (2a,2b,2c|0,0,0)(a,b,-1/2a+1/2c|0,0,0)"},
        {"IIc", "P2/m",
         "P12/m1 10 (a,2b,c|0,0,0); P12/m1 10 (a,b,2c|0,0,0); P12/m1 10 (2a,b,c|0,0,0); "
         "P12/m1 10 (a+c,b,-a+c|0,0,0)"},
        {"I", "C2/m", "C1m1 8 1+ 4+; C121 5 1+ 2+; C-1 2 1+ 3+ (1/2a-1/2b,1/2a+1/2b,c|0,0,0)"},
        {"I", "Pnma",
         "Pn21a 33 1 3 6 8 (a,-c,b|0,0,0); Pnm21 31 1 2 7 8 (-b,a,c|1/4,1/4,0); "
         "P21ma 26 1 4 6 7 (b,c,a|0,1/4,1/4); P212121 19 1 2 3 4 (a,b,c|0,0,1/4); P1121/a 14 1 2 5 6; "
         "P21/n11 14 1 4 5 8 (-b,a,b+c|0,0,0); P121/m1 11 1 3 5 7"},
        {"I", "P4/n_OC1",
         "P-4 81 1 2 7 8; P4 75 1 2 3 4 (a,b,c|1/2,0,0); P2/n 13 1 2 5 6 (a,c,-a-b|1/4,1/4,0)"},
        {"I", "P4/n_OC2",
         "P-4 81 1 2 7 8 (a,b,c|1/4,3/4,0); P4 75 1 2 3 4 (a,b,c|1/4,1/4,0); "
         "P2/n 13 1 2 5 6 (a,c,-a-b|0,1/2,0)"},
        {"IIb", "P4/n_OC2", "P42/n 86 (a,b,2c|0,0,0)(a,b,c|0,1/2,0)"},
        {"I", "I4/m", "I-4 82 1+ 2+ 7+ 8+; I4 79 1+ 2+ 3+ 4+; I2/m 12 1+ 2+ 5+ 6+ (-a-b,c,b|0,0,0)"},
        {"IIa", "I4/m",
         "P42/n 86 (a,b,c|1/4,1/4,1/4); P4/n 85 (a,b,c|1/4,1/4,1/4); P42/m 84 (a,b,c|0,1/2,0); P4/m 83"},
        {"IIc", "P4/mmm",
         "P4/mmm 123 (a,b,2c|0,0,0); C4/mmm 123 (2a,2b,c|0,0,0)(1/2a-1/2b,1/2a+1/2b,c|0,0,0)"},
        {"I", "R3_RH1", "R1 1 1"},
        {"IIb", "R3_RH1",
         "P32 145 (a-b,b-c,a+b+c|0,0,0)(a,b,c|-1/3,2/3,0); P31 144 (a-b,b-c,a+b+c|0,0,0)(a,b,c|1/3,1/3,0); "
         "P3 143 (a-b,b-c,a+b+c|0,0,0)"},
        {"I", "R3_RH2", "R1 1 1+ (a,b,-1/3a-2/3b+1/3c|0,0,0)"},
        {"IIa", "R3_RH2", "P32 145 (a,b,c|0,1/3,0); P31 144 (a,b,c|1/3,1/3,0); P3 143"},
        {"I", "P6222",
         "P6211 171 1 2 3 4 5 6; P3221 154 1 2 3 7 8 9 (a,b,c|0,0,1/3); P3212 153 1 2 3 10 11 12 "
         "(a,b,c|0,0,1/6); "
         "P222 21 1 4 7 10 (-a+b,-a-b,c|0,0,1/3); P222 21 1 4 8 11 (-a-2b,a,c|0,0,0); "
         "P222 21 1 4 9 12 (2a+b,b,c|0,0,2/3)"},
        {"IIc", "P6222",
         "P6422 181 (a,b,2c|0,0,0); H6222 180 (3a,3b,c|0,0,0)(1/3a-1/3b,1/3a+2/3b,c|0,0,1/3); "
         "P6222 180 (a,b,7c|0,0,0)"},
        {"IIa", "Fm-3m",
         "Pn-3m 224; Pn-3m 224 (a,b,c|1/2,0,1/2); Pn-3m 224 (a,b,c|0,1/2,1/2); Pn-3m 224 (a,b,c|1/2,1/2,0); "
         "Pm-3m 221; Pm-3m 221 (a,b,c|1/2,1/2,0); Pm-3m 221 (a,b,c|0,1/2,1/2); Pm-3m 221 (a,b,c|1/2,0,1/2)"},
        {"IIc", "Fm-3m", "Fm-3m 225 (3a,3b,3c|0,0,0)"},
    };
    // The text is compared exactly, with its blanks and the order of its entries, so a reordered
    // row fails too.
    for (const Row& r : rows)
        EXPECT_EQ(table(r.type).value(r.key), QString(r.value)) << r.type << " " << r.key;
}

TEST(SpaceGroupSubgroups, Lookups)
{
    struct Case
    {
        const char* type;
        const char* symbol;
        std::vector<int> numbers;
        std::vector<const char*> symbols;
        std::vector<const char*> bases;
        std::vector<std::vector<int>> result;
    };
    // The expected values are the rows after conversion: "|" becomes ";", an absent bracket
    // becomes "(a,b,c;0,0,0)", and positions count from 0. C2/m has four operators per centring
    // block, so "1+ 4+" gives 0, 4, 3, 7: the copies follow their own position and nothing is
    // sorted. In R3_RH2, with three blocks of three, "1+" gives 0, 3, 6.
    const Case cases[] = {
        {"I", "P-1", {1}, {"P1"}, {"(a,b,c;0,0,0)"}, {{0}}},
        {"I",
         "C2/m",
         {8, 5, 2},
         {"C1m1", "C121", "C-1"},
         {"(a,b,c;0,0,0)", "(a,b,c;0,0,0)", "(1/2a-1/2b,1/2a+1/2b,c;0,0,0)"},
         {{0, 4, 3, 7}, {0, 4, 1, 5}, {0, 4, 2, 6}}},
        {"I", "R3_RH2", {1}, {"R1"}, {"(a,b,-1/3a-2/3b+1/3c;0,0,0)"}, {{0, 3, 6}}},
        {"I", "R3_RH1", {1}, {"R1"}, {"(a,b,c;0,0,0)"}, {{0}}},
        {"IIa",
         "I4/m",
         {86, 85, 84, 83},
         {"P42/n", "P4/n", "P42/m", "P4/m"},
         {"(a,b,c;1/4,1/4,1/4)", "(a,b,c;1/4,1/4,1/4)", "(a,b,c;0,1/2,0)", "(a,b,c;0,0,0)"},
         {}},
        {"IIb",
         "P2/m",
         {11, 13, 13, 13, 12, 12, 12},
         {"P121/m1", "P12/c1", "P12/a1", "B12/e1", "C12/m1", "A12/m1", "F12/m1"},
         {"(a,2b,c;0,0,0)", "(a,b,2c;0,0,0)", "(2a,b,c;0,0,0)", "(2a,b,2c;0,0,0)(1/2a-1/2c,b,c;0,0,0)",
          "(2a,2b,c;0,0,0)", "(a,2b,2c;0,0,0)", "(2a,2b,2c;0,0,0)(a,b,-1/2a+1/2c;0,0,0)"},
         {}},
    };
    for (const Case& c : cases) {
        SpaceGroupSymbols g;
        // The lists start with leftovers, so the test fails if the lookup appends to them and does
        // not replace them.
        QList<int> numbers{99};
        QStringList symbols{"old"}, bases{"old", "older"};
        const QList<QList<int>> result = g.getSubGroups(c.type, c.symbol, numbers, symbols, bases);
        const std::string what = std::string(c.type) + " " + c.symbol;
        EXPECT_EQ(numbers, QList<int>(c.numbers.begin(), c.numbers.end())) << what;
        QStringList expectedSymbols, expectedBases;
        for (const char* s : c.symbols)
            expectedSymbols << s;
        for (const char* s : c.bases)
            expectedBases << s;
        EXPECT_EQ(symbols, expectedSymbols) << what;
        EXPECT_EQ(bases, expectedBases) << what;
        QList<QList<int>> expected;
        for (const auto& r : c.result)
            expected.append(QList<int>(r.begin(), r.end()));
        EXPECT_EQ(result, expected) << what;
        EXPECT_EQ(g.symbol, QString(c.symbol));
    }
}

TEST(SpaceGroupSubgroups, PnmaTypeI)
{
    SpaceGroupSymbols g;
    QList<int> numbers;
    QStringList symbols, bases;
    const QList<QList<int>> result = g.getSubGroups("I", "Pnma", numbers, symbols, bases);
    ASSERT_EQ(result.size(), 7);
    EXPECT_EQ(symbols[0], "Pn21a");
    EXPECT_EQ(bases[0], "(a,-c,b;0,0,0)");
    EXPECT_EQ(result[0], QList<int>({0, 2, 5, 7}));
    EXPECT_EQ(symbols[4], "P1121/a");
    EXPECT_EQ(numbers[4], 14);
    // This entry has no bracket in its row, so the text for the unchanged cell and origin is
    // filled in.
    EXPECT_EQ(bases[4], "(a,b,c;0,0,0)");
    EXPECT_EQ(symbols[6], "P121/m1");
    EXPECT_EQ(numbers[6], 11);
    EXPECT_EQ(bases[6], "(a,b,c;0,0,0)");
}

// Every "+" position n of an F-centred key stands for n - 1 and its copies in the three further blocks.
TEST(SpaceGroupSubgroups, FaceCentredBlocks)
{
    SpaceGroupSymbols g;
    QList<int> numbers;
    QStringList symbols, bases;
    const QList<QList<int>> result = g.getSubGroups("I", "Fm-3m", numbers, symbols, bases);
    // Four blocks of 48 operators: one without a centring and one for each of the three face
    // centrings.
    ASSERT_EQ(g.operators.size(), 192u);
    const QStringList tokens = SpaceGroupSymbols::_subGroupsI.value("Fm-3m").split(';');
    ASSERT_EQ(result.size(), tokens.size());
    for (int e = 0; e < result.size(); ++e) {
        QList<int> expected;
        for (const QString& t : tokens[e].split(' ', Qt::SkipEmptyParts))
            if (t.endsWith('+')) {
                const int n = t.chopped(1).toInt();
                // For n = 1 this gives 0, 48, 96 and 144, the first position of each block.
                expected << n - 1 << n + 47 << n + 95 << n + 143;
            }
        EXPECT_EQ(result[e], expected) << e;
        EXPECT_EQ(result[e].size() % 4, 0);
    }
}

// Unknown types and keys, keys without a row, and empty rows: empty outputs, but the instance always
// holds the group of the symbol afterwards when that is a key of the generator table.
TEST(SpaceGroupSubgroups, EmptyOutputs)
{
    // Three reasons for an empty result are mixed here: a row that is empty, a type that does not
    // exist ("II", "i" and the empty string), and a symbol that is no key of the subgroup tables.
    const std::pair<const char*, const char*> cases[] = {
        {"I", "P1"},   {"IIa", "P2/m"}, {"II", "P2/m"}, {"i", "P2/m"}, {"", "P2/m"},
        {"I", "P112"}, {"I", "Pbnm"},   {"I", "Pnnn"},  {"I", "R3"},   {"I", "P121"},
    };
    for (const auto& [type, symbol] : cases) {
        SpaceGroupSymbols g;
        // A group of 192 operators is loaded first, so that the size afterwards tells whether the
        // lookup replaced it.
        g.getGenerators("Fm-3m");
        QList<int> numbers{1, 2};
        QStringList symbols{"x"}, bases{"y"};
        EXPECT_TRUE(g.getSubGroups(type, symbol, numbers, symbols, bases).isEmpty()) << type << " " << symbol;
        EXPECT_TRUE(numbers.isEmpty() && symbols.isEmpty() && bases.isEmpty()) << type << " " << symbol;
        EXPECT_EQ(g.symbol, QString(symbol));
        SpaceGroupSymbols fresh;
        // A fresh instance tells whether the symbol can be generated. If it cannot, the operators
        // loaded before must still be there, while the symbol has been set to the new text in
        // either case.
        const bool known = !fresh.getGenerators(symbol).isEmpty();
        EXPECT_EQ(g.operators.size(), known ? fresh.operators.size() : 192u) << symbol;
    }
}

// Every row gives one number, symbol and basis per entry, and for type I one index list.
TEST(SpaceGroupSubgroups, EntriesPerRow)
{
    for (const char* type : kTypes)
        for (auto it = table(type).cbegin(); it != table(type).cend(); ++it) {
            SpaceGroupSymbols g;
            QList<int> numbers;
            QStringList symbols, bases;
            const QList<QList<int>> result = g.getSubGroups(type, it.key(), numbers, symbols, bases);
            // Counted from the raw text, so the expected number does not depend on the parser
            // under test.
            const int n = entryCount(it.value());
            EXPECT_EQ(numbers.size(), n);
            EXPECT_EQ(symbols.size(), n);
            EXPECT_EQ(bases.size(), n);
            // Index lists belong to type I; the other types return none even when their row has
            // entries.
            EXPECT_EQ(result.size(), QString(type) == "I" ? n : 0);
        }
}
