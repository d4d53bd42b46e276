/*
 * Checks the triplet texts of ordinary and superspace operations and the LaTeX form of operation
 * symbols. The triplets are read from constructed Symmetry_operator records, where a single row
 * without a text form marks the whole record. getLatexOperator instead rewrites the string it is
 * given and leaves it unchanged when it knows no form, so callers can detect that only by
 * comparing. The last test links the two halves: it collects the symbols the group operations give
 * themselves and runs each distinct one through the conversion.
 */
#include "symmetry_test_util.h"

#include "symmetry/spacegroupsymbols.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString tau = QString(QChar(0x03C4));

TEST(TripletTexts, TripletsOfOrdinaryOperations)
{
    struct Case
    {
        Eigen::Matrix3d r;
        Eigen::Vector3d t;
        // Only 1 counts as not reversed. Any other value is written as -1, which the case with 5
        // shows.
        int timeReversal;
        const char* triplet;
        const char* magnetic;
    };
    // Shifts keep their sign and size, so -0.25 gives "z-1/4" and 1.5 gives "x+3/2", where
    // makeStringList would drop a shift of 1.5. A shift of 1e-7 counts as zero, and 1/11, which
    // has no fraction text, is written as a decimal.
    const Case cases[] = {
        {Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1, "x y z", "x y z +1"},
        {Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), -1, "x y z", "x y z -1"},
        {matrixRows(1, -1, 0, 1, 0, 0, 0, 0, 1), Eigen::Vector3d(0, 0, 1.0 / 6), -1, "x-y x z+1/6",
         "x-y x z+1/6 -1"},
        {matrixRows(-1, 1, 0, 0, 1, 0, 0, 0, -1), Eigen::Vector3d::Zero(), 1, "y-x y -z", "y-x y -z +1"},
        {Eigen::Matrix3d::Identity(), Eigen::Vector3d(1e-7, 0.3, 1.0 / 7), 1, "x y+3/10 z+1/7",
         "x y+3/10 z+1/7 +1"},
        {matrixRows(-1, 0, 0, 0, -1, 0, 0, 0, 1), Eigen::Vector3d(0.5, 0, 0.25), 1, "-x+1/2 -y z+1/4",
         "-x+1/2 -y z+1/4 +1"},
        {matrixRows(0, -1, 0, 0, 0, 1, 1, 0, 0), Eigen::Vector3d(0, -0.25, 1.5), 1, "-y z-1/4 x+3/2",
         "-y z-1/4 x+3/2 +1"},
        {Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.0 / 11, 0, 0), 1, "x+0.0909091 y z",
         "x+0.0909091 y z +1"},
        {Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 5, "x y z", "x y z -1"},
    };
    for (const Case& c : cases) {
        const Symmetry_operator op(c.r, c.t, c.timeReversal);
        EXPECT_EQ(op.triplet, c.triplet);
        EXPECT_EQ(op.magneticTriplet, c.magnetic);
        EXPECT_EQ(op.superspaceTriplet,
                  QString(c.triplet) + " " + tau + (c.timeReversal == 1 ? " +1" : " -1"));
    }
}

TEST(TripletTexts, RowsWithoutTextFormMarkTheRecord)
{
    // In order, the faulty rows are x-y+z, x+y, y-z, 2x and x/2. One of them is enough to mark the
    // record, though the other two rows are plain. Such matrices can still be read from row texts;
    // it is the writing that has no form for them.
    const Eigen::Matrix3d rows[] = {
        matrixRows(1, -1, 1, 0, 1, 0, 0, 0, 1), matrixRows(1, 1, 0, 0, 1, 0, 0, 0, 1),
        matrixRows(1, 0, 0, 0, 1, -1, 0, 0, 1), matrixRows(2, 0, 0, 0, 1, 0, 0, 0, 1),
        matrixRows(0.5, 0, 0, 0, 1, 0, 0, 0, 1)};
    for (const Eigen::Matrix3d& r : rows) {
        const Symmetry_operator op(r, Eigen::Vector3d::Zero(), 1);
        EXPECT_EQ(op.triplet, "nAo");
        EXPECT_EQ(op.superspaceTriplet, "nAo ");
        EXPECT_EQ(op.magneticTriplet, "");
        EXPECT_EQ(op.symbol, "");
    }
}

TEST(TripletTexts, FourthCoordinateOfSuperspaceOperations)
{
    struct Case
    {
        Eigen::Vector4d row4;
        double t4;
        int timeReversal;
        const char* tail; // text after the triplet and its blank
    };
    // The fourth row is written more freely than the first three: x+y is allowed here. Of each
    // coefficient only the sign is written, so (0, -2, 1, -1) gives "-y+z-" before the last
    // letter, and 1e-7 counts as zero.
    const Case cases[] = {
        {Eigen::Vector4d(-1, 0, 0, 1), 0.5, 1, "-x+\u03C4+1/2 +1"},
        {Eigen::Vector4d(0, -2, 1, -1), 0.25, 1, "-y+z-\u03C4+1/4 +1"},
        {Eigen::Vector4d(0, 0, 0, -1), 0.0, -1, "-\u03C4 -1"},
        {Eigen::Vector4d(1, 1, 0, 1), -0.5, 1, "x+y+\u03C4-1/2 +1"},
        {Eigen::Vector4d(0, 0, 1e-7, 1), 0.0, 1, "\u03C4 +1"},
    };
    for (const Case& c : cases) {
        Eigen::Matrix4d r4 = Eigen::Matrix4d::Identity();
        // Only the fourth row differs from the identity, so the ordinary triplet must remain "x y
        // z" in each case.
        r4.row(3) = c.row4.transpose();
        const Symmetry_operator op(c.timeReversal, r4, Eigen::Vector4d(0, 0, 0, c.t4));
        EXPECT_EQ(op.superspaceTriplet, "x y z " + QString::fromUtf8(c.tail));
        EXPECT_EQ(op.triplet, "x y z");
    }
}

TEST(LatexOperator, ConvertsEveryKindOfSymbol)
{
    struct Case
    {
        const char* symbol;
        const char* latex;
    };
    // A digit after the order may be a screw index or the start of the direction, and the whole
    // symbol decides: "210yy" is a 2 with index 1 along 0yy, but "22xx0" is a plain 2 along 2xx0.
    // The index is set off by a comma, the sense sign moves to the superscript, and a minus in the
    // direction becomes a bar over what follows, with "2x" kept together under it. Braces are left
    // out for a subscript of one character.
    const Case cases[] = {
        {"-1", "\\bar{1}"},
        {"2x", "2_x"},
        {"21x", "2_{1,x}"},
        {"2z", "2_z"},
        {"20y-y", "2_{0y\\bar{y}}"},
        {"210yy", "2_{1,0yy}"},
        {"21x-2x0", "2_{1,x\\bar{2x}0}"},
        {"2x-2x0", "2_{x\\bar{2x}0}"},
        {"22x-x", "2_{2x\\bar{x}}"},
        {"22xx0", "2_{2xx0}"},
        {"212xx0", "2_{1,2xx0}"},
        {"2-x0x", "2_{\\bar{x}0x}"},
        {"3+z", "3^+_z"},
        {"3+-x-xx", "3^+_{\\bar{x}\\bar{x}x}"},
        {"31-xxx", "3^-_{1,xxx}"},
        {"32+-x-x-x", "3^+_{2,\\bar{x}\\bar{x}\\bar{x}}"},
        {"4+x", "4^+_x"},
        {"41+x", "4^+_{1,x}"},
        {"41+y", "4^+_{1,y}"},
        {"43-z", "4^-_{3,z}"},
        {"-4-y", "\\bar{4}^-_y"},
        {"-4+z", "\\bar{4}^+_z"},
        {"65-z", "6^-_{5,z}"},
        {"-6+z", "\\bar{6}^+_z"},
        {"-3-z", "\\bar{3}^-_z"},
        {"mx", "m_x"},
        {"mz", "m_z"},
        {"m0y-y", "m_{0y\\bar{y}}"},
        {"n-x0x", "n_{\\bar{x}0x}"},
        {"gx2x0", "g_{x2x0}"},
        {"d0y-y", "d_{0y\\bar{y}}"},
        {"c2xx0", "c_{2xx0}"},
    };
    for (const Case& c : cases) {
        // The conversion overwrites its argument, so it works on a copy and the original symbol
        // stays available for the message.
        QString s = c.symbol;
        Symmetry_operator::getLatexOperator(s);
        EXPECT_EQ(s, c.latex) << c.symbol;
    }
}

TEST(LatexOperator, LeavesUnknownSymbolsUnchanged)
{
    // A near miss counts as unknown: a trailing blank in "21x " or the capital in "2X" is enough
    // to leave the text as it is.
    for (const char* text :
         {"1", "t", "nz", "gx", "gy", "-3+xxx", "-3--x-xx", "2???", "m???", "", "X", "21x ", "2X"}) {
        QString s = text;
        Symmetry_operator().getLatexOperator(s);
        EXPECT_EQ(s, text);
    }
}

// The symbols the operations of the 230 groups (every setting the tables hold) name themselves by, from
// their matrices, all have a LaTeX form: each symbol other than the identity and a pure translation
// converts, its direction's minus signs become bars and its braces pair up.
TEST(LatexOperator, EverySymbolOfTheGroupsOperationsConverts)
{
    QStringList seen;
    const QList<QByteArray> keys = SpaceGroupSymbols::getGroups();
    // Without this check an empty or shortened table would let the loops below pass after testing
    // little or nothing.
    ASSERT_GE(keys.size(), 230);
    for (const QByteArray& key : keys) {
        // A new object for each key, so that no operators of the previous group can carry over.
        SpaceGroupSymbols group;
        group.getGenerators(QString::fromLatin1(key));
        ASSERT_FALSE(group.operators.empty()) << key.constData();
        for (const Symmetry_operator& op : group.operators)
            if (!seen.contains(op.symbol)) seen << op.symbol;
    }
    // The rotoinversions -3 about a body diagonal and the glides n_z, g_x, g_y have no LaTeX form yet: they
    // stay as they are, as the unknown symbols do.
    const QRegularExpression withoutForm(QStringLiteral("^(-3[+-]-?x-?x-?x|nz|gx|gy)$"));
    int converted = 0;
    for (const QString& symbol : seen) {
        if (symbol == "1" || symbol == "t" || symbol.isEmpty()) continue;
        QString s = symbol;
        Symmetry_operator::getLatexOperator(s);
        if (withoutForm.match(symbol).hasMatch()) {
            EXPECT_EQ(s, symbol);
            continue;
        }
        EXPECT_NE(s, symbol) << symbol.toStdString();
        QString rest = s;
        // This removes the literal characters, not a pattern. The superscript of a negative sense
        // is the one place where a minus may stay: "4^-_{3,z}" becomes "4_{3,z}", and a minus
        // found after that would be a direction sign that was not turned into a bar.
        rest.remove("^-");
        EXPECT_FALSE(rest.contains('-')) << s.toStdString();
        EXPECT_EQ(s.count('{'), s.count('}')) << s.toStdString();
        ++converted;
    }
    // Rotations, screws, inversions, rotoinversions, mirrors and glides of every axis the groups use.
    EXPECT_GT(converted, 100);
}

} // namespace
