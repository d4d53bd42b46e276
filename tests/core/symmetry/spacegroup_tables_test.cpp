// The symbol tables: keys, texts and numbers.
#include <gtest/gtest.h>

#include <QSet>
#include <map>

#include "symmetry/spacegroupsymbols.h"

namespace {

// The container's value() returns an empty QByteArray for an absent key, so a misspelt key does
// not fail here but shows up as an empty text.
QByteArray text(const char* key)
{
    return SpaceGroupSymbols::_spaceGroupTables.value(QByteArray(key));
}

} // namespace

TEST(SpaceGroupTables, SizesAndNumbering)
{
    EXPECT_EQ(SpaceGroupSymbols::_spaceGroupTables.size(), 321);
    const QList<QByteArray> groups = SpaceGroupSymbols::getGroups();
    EXPECT_EQ(groups.size(), 321);
    // A set drops duplicates, so reaching 321 again means that no group is returned twice.
    EXPECT_EQ(QSet<QByteArray>(groups.begin(), groups.end()).size(), 321);

    // The size is asserted first because firstKey() and lastKey() need a non-empty map. Together
    // the three checks leave no gap: 230 distinct integers with smallest 1 and largest 230 must be
    // every number in between.
    ASSERT_EQ(SpaceGroupSymbols::_spaceGroupNumbers.size(), 230);
    EXPECT_EQ(SpaceGroupSymbols::_spaceGroupNumbers.firstKey(), 1);
    EXPECT_EQ(SpaceGroupSymbols::_spaceGroupNumbers.lastKey(), 230);
}

TEST(SpaceGroupTables, WhatIsAKey)
{
    for (const char* key : {"P2", "C2", "P2/c", "P21/c", "C2/c", "Pnnn_OC1", "Pnnn_OC2", "R3_RH1", "R3_RH2",
                            "Fd-3m_OC1", "Fd-3m_OC2", "P21/n", "I2/c", "Bmab", "Ccca_OC2"})
        EXPECT_TRUE(SpaceGroupSymbols::_spaceGroupTables.contains(key)) << key;
    // Lookup is by exact bytes: case, blanks and the suffix all count, and a symbol that needs a
    // suffix is no key without it. The long forms listed here are absent too, although some long
    // forms are keys, such as P121/n1 in SharedTexts.
    for (const char* key : {"P121", "C121", "P12/c1", "P121/c1", "C12/c1", "Pnnn", "R3", "Fd-3m", "p-1",
                            "P -1", "P-1 ", "", "Ccca", "R3_RH3"})
        EXPECT_FALSE(SpaceGroupSymbols::_spaceGroupTables.contains(key)) << key;
}

TEST(SpaceGroupTables, SharedTexts)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"Abm2", "Aem2"}, {"Aba2", "Aea2"},         {"Cmca", "Cmce"},         {"Cmma", "Cmme"},
        {"Bmab", "Bmeb"}, {"Ccca_OC1", "Ccce_OC1"}, {"Ccca_OC2", "Ccce_OC2"}, {"P21/n", "P121/n1"}};
    for (const auto& p : pairs) {
        // Two absent keys would both give an empty text and compare equal, so the first text is
        // checked for content before the comparison.
        EXPECT_FALSE(text(p.first).isEmpty()) << p.first;
        EXPECT_EQ(text(p.first), text(p.second)) << p.first;
    }
}

// Texts as Volume A (and the further settings) write them, leading blank included.
TEST(SpaceGroupTables, RecordedTexts)
{
    // The texts hold generators, not the full list of operations. For P21/c the screw
    // -x,y+1/2,-z+1/2 followed by the inversion gives x,-y-1/2,z-1/2, which is the glide
    // x,-y+1/2,z+1/2 up to whole cells; that product is not written in the text.
    const std::pair<const char*, const char*> rows[] = {
        {"P1", " x,y,z"},
        {"P-1", " -x,-y,-z"},
        {"P2", " -x,y,-z"},
        {"P112", " -x,-y,z"},
        {"C2", " x+1/2,y+1/2,z; -x,y,-z"},
        {"I121", " x+1/2,y+1/2,z+1/2; -x,y,-z"},
        {"B112", " x+1/2,y,z+1/2; -x,-y,z"},
        {"P21/c", " -x,y+1/2,-z+1/2; -x,-y,-z"},
        {"P1121/b", " -x,-y+1/2,z+1/2; -x,-y,-z"},
        {"C2/c", " x+1/2,y+1/2,z; -x,y,-z+1/2; -x,-y,-z"},
        {"I112/b", " x+1/2,y+1/2,z+1/2; -x,-y+1/2,z; -x,-y,-z"},
        {"P212121", " -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2"},
        {"Fdd2", " x,y+1/2,z+1/2; x+1/2,y,z+1/2; -x,-y,z; x+1/4,-y+1/4,z+1/4"},
        {"Pnma", " -x+1/2,-y,z+1/2; -x,y+1/2,-z; -x,-y,-z"},
        {"Pnnn_OC1", " -x,-y,z; -x,y,-z; -x+1/2,-y+1/2,-z+1/2"},
        {"Pnnn_OC2", " -x+1/2,-y+1/2,z; -x+1/2,y,-z+1/2; -x,-y,-z"},
        {"Cmce", " x+1/2,y+1/2,z; -x,-y+1/2,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z"},
        {"P43212", " -x,-y,z+1/2; -y+1/2,x+1/2,z+3/4; -x+1/2,y+1/2,-z+3/4"},
        {"I41/a_OC1", " x+1/2,y+1/2,z+1/2; -x+1/2,-y+1/2,z+1/2; -y,x+1/2,z+1/4; -x,-y+1/2,-z+1/4"},
        {"I41/a_OC2", " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -y+3/4,x+1/4,z+1/4; -x,-y,-z"},
        {"I-42d", " x+1/2,y+1/2,z+1/2; -x,-y,z; y,-x,-z; -x+1/2,y,-z+3/4"},
        {"P4/mmm", " -x,-y,z; -y,x,z; -x,y,-z; -x,-y,-z"},
        {"P3121", " -y,x-y,z+1/3; y,x,-z"},
        {"R3_RH1", " z,x,y"},
        {"R3_RH2", " x+2/3,y+1/3,z+1/3; -y,x-y,z"},
        {"R-3c_RH1", " z,x,y; -z+1/2,-y+1/2,-x+1/2; -x,-y,-z"},
        {"R-3c_RH2", " x+2/3,y+1/3,z+1/3; -y,x-y,z; y,x,-z+1/2; -x,-y,-z"},
        {"P6122", " -y,x-y,z+1/3; -x,-y,z+1/2; y,x,-z+1/3"},
        {"P63/mmc", " -y,x-y,z; -x,-y,z+1/2; y,x,-z; -x,-y,-z"},
        {"Pa-3", " -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; -x,-y,-z"},
        {"Fm-3m", " x,y+1/2,z+1/2; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,-z; -x,-y,-z"},
        {"Fd-3m_OC1",
         " x,y+1/2,z+1/2; x+1/2,y,z+1/2;-x,-y+1/2,z+1/2;-x+1/2,y+1/2,-z;z,x,y;y+3/4,x+1/4,-z+3/4;"
         "-x+1/4,-y+1/4,-z+1/4"},
        {"Fd-3m_OC2",
         " x,y+1/2,z+1/2; x+1/2,y,z+1/2;-x+3/4,-y+1/4,z+1/2;-x+1/4,y+1/2,-z+3/4;z,x,y;y+3/4,x+1/4,"
         "-z+1/2;-x,-y,-z"},
        {"Ia-3d",
         " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4; -x,-y,-z"},
        {"P21/n", " -x+1/2,y+1/2,-z+1/2; -x,-y,-z"},
        {"I2/c", " x+1/2,y+1/2,z+1/2; -x,y,-z+1/2; -x,-y,-z"},
        {"Pbn21", " -x,-y,z+1/2; -x+1/2,y+1/2,z"},
        {"Abm2", " x,y+1/2,z+1/2; -x,-y,z; x,-y+1/2,z"},
        {"Aba2", " x,y+1/2,z+1/2; -x,-y,z; x+1/2,-y+1/2,z"},
        {"Ibm2", " x+1/2,y+1/2,z+1/2; -x,-y,z; -x,y+1/2,z"},
        {"Pcmn", " x+1/2,-y,-z+1/2; -x,y+1/2,-z; -x,-y,-z"},
        {"Pnam", " -x+1/2,y+1/2,-z; -x,-y,z+1/2; -x,-y,-z"},
        {"Pbnm", " x+1/2,-y+1/2,-z; -x,-y,z+1/2; -x,-y,-z"},
        {"Cmca", " x+1/2,y+1/2,z; -x,-y+1/2,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z"},
        {"Bmab", " x+1/2,y,z+1/2; -x,y+1/2,-z+1/2; -x,-y+1/2,z+1/2; -x,-y,-z"},
        {"Bmeb", " x+1/2,y,z+1/2; -x,y+1/2,-z+1/2; -x,-y+1/2,z+1/2; -x,-y,-z"},
        {"Cmma", " x+1/2,y+1/2,z; -x,-y+1/2,z; -x,y+1/2,-z; -x,-y,-z"},
        {"Ccca_OC1", " x+1/2,y+1/2,z; -x+1/2,-y+1/2,z; -x,y,-z; -x,-y+1/2,-z+1/2"},
        {"Ccca_OC2", " x+1/2,y+1/2,z; -x+1/2,-y,z; -x,y,-z+1/2; -x,-y,-z"},
    };
    // The comparison is byte for byte, so the order of the items and the blanks after the
    // semicolons belong to the expected value.
    for (const auto& row : rows)
        EXPECT_EQ(text(row.first), QByteArray(row.second)) << row.first;
}

TEST(SpaceGroupTables, TextForm)
{
    const QByteArray semicolonOnly[] = {"Fd-3m_OC1", "Fd-3m_OC2", "Fd-3c_OC1", "Fd-3c_OC2"};
    std::map<int, int> itemCounts;
    for (auto it = SpaceGroupSymbols::_spaceGroupTables.constBegin();
         it != SpaceGroupSymbols::_spaceGroupTables.constEnd(); ++it) {
        const QByteArray key = it.key();
        const QByteArray value = it.value();
        SCOPED_TRACE(key.constData());
        // Asserted because mid(1) below cuts off the first character whatever it is.
        ASSERT_TRUE(value.startsWith(' '));
        EXPECT_FALSE(value.startsWith("  "));
        EXPECT_FALSE(value.endsWith(';') || value.endsWith(' '));
        EXPECT_FALSE(key.contains(' '));
        const QList<QByteArray> items = value.mid(1).split(';');
        ++itemCounts[items.size()];
        const bool compact =
            std::find(std::begin(semicolonOnly), std::end(semicolonOnly), key) != std::end(semicolonOnly);
        // Starts at 1 since item 0 has already lost its blank through mid(1). In the four compact
        // texts item 1 still has a blank in front and the items from 2 on have none.
        for (int i = 1; i < items.size(); ++i)
            EXPECT_EQ(items[i].startsWith(' '), !compact || i == 1) << i;

        // Centring items first, by lattice letter; primitive texts hold no pure translation.
        QList<QByteArray> trimmed;
        for (const QByteArray& item : items)
            trimmed.append(item.trimmed());
        // A key ending in _RH1 starts with R but describes a primitive cell, so it is handled like
        // P; R3_RH1, for instance, is just z,x,y.
        const char letter = key.endsWith("_RH1") ? 'P' : key[0];
        QList<QByteArray> centring;
        switch (letter) {
        case 'A':
            centring = {"x,y+1/2,z+1/2"};
            break;
        case 'B':
            centring = {"x+1/2,y,z+1/2"};
            break;
        case 'C':
            centring = {"x+1/2,y+1/2,z"};
            break;
        case 'I':
            centring = {"x+1/2,y+1/2,z+1/2"};
            break;
        case 'F':
            // Two translations are enough for F: their sum (1/2,1/2,1) equals x+1/2,y+1/2,z up to
            // a whole cell, so the third is not listed.
            centring = {"x,y+1/2,z+1/2", "x+1/2,y,z+1/2"};
            break;
        case 'R':
            // Doubling this translation gives 4/3,2/3,2/3, which is the second centring
            // 1/3,2/3,2/3 up to a whole cell, so one item is enough.
            centring = {"x+2/3,y+1/3,z+1/3"};
            break;
        default:
            break;
        }
        ASSERT_GT(trimmed.size(), centring.size());
        EXPECT_EQ(trimmed.mid(0, centring.size()), centring);
        for (int i = centring.size(); i < trimmed.size(); ++i) {
            const QList<QByteArray> rows = trimmed[i].split(',');
            ASSERT_EQ(rows.size(), 3);
            // Three rows that begin with their own unsigned letter count as a bare translation or
            // the identity. In x,-y+1/2,z the second row begins with a minus sign, so that item
            // passes as a true generator.
            const bool pureTranslation =
                rows[0].startsWith("x") && rows[1].startsWith("y") && rows[2].startsWith("z");
            EXPECT_EQ(pureTranslation, key == "P1") << trimmed[i].constData();
        }
    }
    // The counts add up to 18+78+113+75+22+9+6 = 321, the table size. Rewriting a text with a
    // different number of items changes this map even if the table keeps its size.
    const std::map<int, int> expected{{1, 18}, {2, 78}, {3, 113}, {4, 75}, {5, 22}, {6, 9}, {7, 6}};
    EXPECT_EQ(itemCounts, expected);
}

TEST(SpaceGroupTables, Numbers)
{
    // The symbols come back without a suffix, so 48 gives Pnnn and 146 gives R3, neither of which
    // is a key by itself. For 39, 41, 64, 67 and 68 the form with the letter e is returned.
    const std::pair<int, const char*> rows[] = {
        {1, "P1"},    {2, "P-1"},   {3, "P2"},     {4, "P21"},       {14, "P21/c"},  {15, "C2/c"},
        {39, "Aem2"}, {41, "Aea2"}, {48, "Pnnn"},  {62, "Pnma"},     {64, "Cmce"},   {67, "Cmme"},
        {68, "Ccce"}, {146, "R3"},  {166, "R-3m"}, {194, "P63/mmc"}, {227, "Fd-3m"}, {230, "Ia-3d"}};
    for (const auto& row : rows)
        EXPECT_EQ(SpaceGroupSymbols::getSpgByNumber(row.first), QString(row.second)) << row.first;
    // Numbers outside 1 to 230 give an empty string, and a sign is not dropped: -230 does not turn
    // into 230.
    for (int number : {0, 231, -1, -230})
        EXPECT_TRUE(SpaceGroupSymbols::getSpgByNumber(number).isEmpty()) << number;

    // 199 symbols are keys as they stand, the other 31 only with an origin or axes suffix.
    int plain = 0;
    for (int n = 1; n <= 230; ++n) {
        const QString s = SpaceGroupSymbols::getSpgByNumber(n);
        const QByteArray b = s.toUtf8();
        // The branches sort each symbol into one of three groups: a key as it stands, which must
        // then report neither choice; one with both origin variants; or one with both axes
        // variants.
        if (SpaceGroupSymbols::_spaceGroupTables.contains(b)) {
            ++plain;
            EXPECT_FALSE(SpaceGroupSymbols::hasOriginChoice(s) || SpaceGroupSymbols::hasAxesChoice(s)) << n;
        } else if (SpaceGroupSymbols::hasOriginChoice(s)) {
            EXPECT_TRUE(SpaceGroupSymbols::_spaceGroupTables.contains(b + "_OC1")) << n;
            EXPECT_TRUE(SpaceGroupSymbols::_spaceGroupTables.contains(b + "_OC2")) << n;
        } else {
            EXPECT_TRUE(SpaceGroupSymbols::hasAxesChoice(s)) << n;
            EXPECT_TRUE(SpaceGroupSymbols::_spaceGroupTables.contains(b + "_RH1")) << n;
            EXPECT_TRUE(SpaceGroupSymbols::_spaceGroupTables.contains(b + "_RH2")) << n;
        }
    }
    EXPECT_EQ(plain, 199);
}
