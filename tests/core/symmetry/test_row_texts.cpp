/*
 * Checks the conversion between row texts such as "x-y+1/3" and the matrix rows and translations
 * they stand for, in both directions. Reading is tested through two entrances: the
 * Symmetry_operator constructor, which accepts any list and turns an unreadable row into zeros,
 * and rowtexts::readRows, which answers false and leaves its outputs alone. Writing is tested
 * through makeStringList, whose output is finally fed back into the constructor. The numbers are
 * compared exactly, without a tolerance, so a thirds value has to come back as the very same
 * double.
 */
#include "symmetry/row_texts.h"
#include "symmetry_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST(RowTexts, ReadsTheRowForms)
{
    struct Case
    {
        QStringList rows;
        // One letter per matrix column, matched by position: in "uvw" a "v" sets column 1, just as
        // "y" does in "xyz".
        const char* letters;
        Eigen::Matrix3d rotation;
        Eigen::Vector3d translation;
    };
    // Each text fills one matrix row. In "-y", "x-y", "z+1/3" the second text gives the row (1,
    // -1, 0) with shift 0, and the third gives (0, 0, 1) with shift 1/3.
    const Case cases[] = {
        {{"x", "y", "z"}, "xyz", Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()},
        {{"-x", "-y", "-z"}, "xyz", -Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()},
        {{"-y", "x-y", "z+1/3"},
         "xyz",
         matrixRows(0, -1, 0, 1, -1, 0, 0, 0, 1),
         Eigen::Vector3d(0, 0, 1.0 / 3)},
        {{"u", "-v", "w+1/2"}, "uvw", matrixRows(1, 0, 0, 0, -1, 0, 0, 0, 1), Eigen::Vector3d(0, 0, 0.5)},
        {{"x+1/2", "-y+1/4", "z+3/4"},
         "xyz",
         matrixRows(1, 0, 0, 0, -1, 0, 0, 0, 1),
         Eigen::Vector3d(0.5, 0.25, 0.75)},
        {{"z", "y+2/3", "-x+1/3"},
         "xyz",
         matrixRows(0, 0, 1, 0, 1, 0, -1, 0, 0),
         Eigen::Vector3d(0, 2.0 / 3, 1.0 / 3)},
        {{"y-x", "-z+2/3", "-y+3/4"},
         "xyz",
         matrixRows(-1, 1, 0, 0, 0, -1, 0, -1, 0),
         Eigen::Vector3d(0, 2.0 / 3, 0.75)},
        {{"v-u", "u-v", "-w+1/4"},
         "uvw",
         matrixRows(-1, 1, 0, 1, -1, 0, 0, 0, -1),
         Eigen::Vector3d(0, 0, 0.25)},
        // Repeated letters: the earlier candidate wins, every "x" row is read as column 1.
        {{"x", "x", "x"}, "xxx", matrixRows(1, 0, 0, 1, 0, 0, 1, 0, 0), Eigen::Vector3d::Zero()},
    };
    for (const Case& c : cases) {
        const Symmetry_operator op(c.rows, c.letters);
        EXPECT_EQ(op.rotation, c.rotation) << c.rows.join(" ").toStdString();
        EXPECT_EQ(op.translation, c.translation) << c.rows.join(" ").toStdString();
        EXPECT_EQ(op.timeReversal, 1);
        EXPECT_FALSE(op.superspace);
        // An operation read from three rows also fills the four-dimensional fields: the upper left
        // block repeats the rotation, and the fourth shift stays 0.
        EXPECT_EQ(Eigen::Matrix3d(op.rotation4.topLeftCorner<3, 3>()), c.rotation);
        EXPECT_EQ(op.translation4.head<3>(), c.translation);
        EXPECT_EQ(op.translation4(3), 0.0);
    }
    // Exactly the double nearest to 2/3 and 1/3.
    const Symmetry_operator op(QStringList{"x", "y+2/3", "z+1/3"}, "xyz");
    // A reader that went through a rounded decimal such as 0.666666667 would fail here, since
    // EXPECT_EQ allows no difference between doubles.
    EXPECT_EQ(op.translation(1), 2.0 / 3.0);
    EXPECT_EQ(op.translation(2), 1.0 / 3.0);
}

// Each row text is read as a whole affine expression: "-x+y" was read as a zero row, without a word.
TEST(RowTexts, EveryAffineExpressionIsReadWhole)
{
    struct Case
    {
        const char* text;
        Eigen::RowVector3d row;
        double shift;
    };
    // Terms may come in any order and are summed per letter: "z+y-x-1/4" gives (-1, 1, 1) with
    // shift -0.25, and "x+x" gives 2 in column 0. A number directly before a letter is its
    // coefficient, so "1/2x+0.25" has coefficient 0.5 and shift 0.25. Case and blanks do not
    // matter.
    const Case cases[] = {
        {"-x+y", {-1, 1, 0}, 0},
        {"-y+x", {1, -1, 0}, 0},
        {"x-y+1/2", {1, -1, 0}, 0.5},
        {"x-y+1/3", {1, -1, 0}, 1.0 / 3},
        {"2x", {2, 0, 0}, 0},
        {"2*x-z", {2, 0, -1}, 0},
        {"x+1/3", {1, 0, 0}, 1.0 / 3},
        {"x+1/6", {1, 0, 0}, 1.0 / 6},
        {"x+5/6", {1, 0, 0}, 5.0 / 6},
        {"1/2+x", {1, 0, 0}, 0.5},
        {"x-1/2", {1, 0, 0}, -0.5}, // no reduction into the cell
        {"+x", {1, 0, 0}, 0},
        {"X", {1, 0, 0}, 0},
        {" -x + y ", {-1, 1, 0}, 0},
        {"1/2x+0.25", {0.5, 0, 0}, 0.25},
        {"z+y-x-1/4", {-1, 1, 1}, -0.25},
        {"x+x", {2, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text under test sits between two plain rows, so the checks on row 0 and on the last
        // shift show that its neighbours are read independently of it.
        const Symmetry_operator op(QStringList{"x", QLatin1String(c.text), "z+1/2"}, "xyz");
        EXPECT_EQ(op.rotation.row(1), c.row);
        EXPECT_EQ(op.translation(1), c.shift);
        EXPECT_EQ(op.rotation.row(0), Eigen::RowVector3d(1, 0, 0));
        EXPECT_EQ(op.translation(2), 0.5);
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        // The same text goes through readRows, which must agree with the constructor. The argument
        // for the reason may be left out.
        EXPECT_TRUE(rowtexts::readRows({"x", QLatin1String(c.text), "z+1/2"}, "xyz", R, t));
        EXPECT_EQ(R.row(1), c.row);
        EXPECT_EQ(t(1), c.shift);
    }
    // Moments in u, v, w.
    const Symmetry_operator moment(QStringList{"-u+v", "u", "-w"}, "uvw");
    EXPECT_EQ(moment.rotation, matrixRows(-1, 1, 0, 1, 0, 0, 0, 0, -1));
}

TEST(RowTexts, UnreadableRowsGiveZeroRowsAndAMarkedRecordAndAreRefused)
{
    // These cover an empty text, an operator with nothing after it, two letters with no operator
    // between them, a letter divided by a number, a zero denominator, a doubled sign, a malformed
    // number and letters outside "xyz". Note that "u" is bad only because the letters here are
    // "xyz".
    const QStringList bad = {"garbage", "",  "x+",   "xy",     "x*", "2*", "x/2",
                             "x+1/0",   "u", "x++y", "x+1..2", "*x", "q"};
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        const Symmetry_operator op(QStringList{"x", text, "z+1/2"}, "xyz");
        // The constructor does not fail as a whole: the bad row and its shift become 0, while the
        // rows before and after it keep their values.
        EXPECT_EQ(op.rotation.row(1), Eigen::RowVector3d::Zero());
        EXPECT_EQ(op.translation(1), 0.0);
        EXPECT_EQ(op.rotation.row(0), Eigen::RowVector3d(1, 0, 0));
        EXPECT_EQ(op.translation(2), 0.5);
        // The zero row has no text form, which marks the record for the caller.
        EXPECT_EQ(op.triplet, "nAo");
        // The marker appears in the triplet and, with a trailing blank, in the superspace triplet;
        // the symbol and the magnetic triplet are left empty. A caller testing for the marker has
        // to look at the right field.
        EXPECT_EQ(op.symbol, "");
        EXPECT_EQ(op.magneticTriplet, "");
        EXPECT_EQ(op.superspaceTriplet, "nAo ");
        // Outside input is refused with the text, and nothing is written.
        Eigen::Matrix3d R = Eigen::Matrix3d::Constant(7);
        Eigen::Vector3d t = Eigen::Vector3d::Constant(7);
        QString why;
        EXPECT_FALSE(rowtexts::readRows({"x", text, "z"}, "xyz", R, t, &why));
        // The reason quotes the offending text, which for the empty text means a bare pair of
        // double quotes.
        EXPECT_TRUE(why.contains(QLatin1Char('"') + text + QLatin1Char('"'))) << why.toStdString();
        EXPECT_EQ(R, Eigen::Matrix3d::Constant(7));
        EXPECT_EQ(t, Eigen::Vector3d::Constant(7));
    }
    QString why;
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    // Two good rows are still refused by readRows, whereas the constructor accepts a short list
    // and fills the gap with zeros.
    EXPECT_FALSE(rowtexts::readRows({"x", "y"}, "xyz", R, t, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(RowTexts, ShortAndLongLists)
{
    // Only the first three rows count, so the unreadable fourth one leaves no mark. Here -x, y, -z
    // is a half turn about y, hence the symbol.
    const Symmetry_operator four(QStringList{"-x", "y", "-z", "garbage"}, "xyz");
    EXPECT_EQ(four.rotation, matrixRows(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    EXPECT_EQ(four.symbol, "2y");

    // Missing rows read as unreadable ones.
    const Symmetry_operator two(QStringList{"-x", "y"}, "xyz");
    EXPECT_EQ(two.rotation.row(2), Eigen::RowVector3d::Zero());
    EXPECT_EQ(two.triplet, "nAo");
    const Symmetry_operator none(QStringList{}, "xyz");
    EXPECT_EQ(none.rotation, Eigen::Matrix3d::Zero());
    // Without letters no row can be matched to a column, so even "x", "y", "z" end as zero rows.
    const Symmetry_operator noLetters(QStringList{"x", "y", "z"}, "");
    EXPECT_EQ(noLetters.rotation, Eigen::Matrix3d::Zero());
}

TEST(RowTexts, MakeStringList)
{
    const Symmetry_operator identity;
    EXPECT_EQ(identity.makeStringList("xyz"), (QStringList{"x", "y", "z"}));
    EXPECT_EQ(identity.makeStringList("uvw"), (QStringList{"u", "v", "w"}));
    // Letters other than the two known sets still give a list of three entries, each of them
    // empty, so indexing the result stays valid.
    EXPECT_EQ(identity.makeStringList("abc"), (QStringList{"", "", ""}));

    const Symmetry_operator hex(matrixRows(-1, 1, 0, 1, 0, 0, 0, 0, 1), Eigen::Vector3d(2.0 / 3, 0, 0), 1);
    // The positive letter is written first, so (-1, 1, 0) becomes "y-x" and not "-x+y". With "uvw"
    // the translation is dropped, so the 2/3 is missing from the next text.
    EXPECT_EQ(hex.makeStringList("xyz").at(0), "y-x+2/3");
    EXPECT_EQ(hex.makeStringList("uvw").at(0), "v-u");

    struct Case
    {
        double t;
        const char* text;
    };
    // Only 1/4, 1/3, 1/2, 2/3 and 3/4 are written among these; other shifts vanish from the text
    // without notice. The match is exact: 1.0 - 2.0 / 3 differs from 1.0 / 3 in its last bits and
    // is therefore dropped. Negative shifts and those above 1 are not brought into the cell first.
    const Case cases[] = {{1.0 / 6, "x"},     {1.0 - 2.0 / 3, "x"}, {-0.5, "x"},     {1.5, "x"},
                          {0.125, "x"},       {0.5, "x+1/2"},       {0.25, "x+1/4"}, {0.75, "x+3/4"},
                          {1.0 / 3, "x+1/3"}, {2.0 / 3, "x+2/3"},   {0.0, "x"}};
    for (const Case& c : cases) {
        const Symmetry_operator op(Eigen::Matrix3d::Identity(), Eigen::Vector3d(c.t, 0, 0), 1);
        EXPECT_EQ(op.makeStringList("xyz").at(0), c.text) << c.t;
        EXPECT_EQ(op.makeStringList("uvw").at(0), "u");
    }

    // A row without a text form writes an empty rotation part but keeps a translation it can name.
    const Symmetry_operator odd(matrixRows(1, 1, 0, 0, 1, 0, 0, 0, 1), Eigen::Vector3d(0.5, 0, 0), 1);
    EXPECT_EQ(odd.makeStringList("xyz"), (QStringList{"+1/2", "y", "z"}));
}

TEST(RowTexts, WrittenRowsReadBack)
{
    // All 6 * 6 * 6 = 216 combinations of signed letters are tried with 5 shifts each, including
    // singular ones such as x, x, x, because the conversion works row by row and needs no valid
    // symmetry.
    const QStringList forms = {"x", "-x", "y", "-y", "z", "-z"};
    // Each component must be a fraction that makeStringList can write. A shift of 1/6 would be
    // lost in the text and read back as 0.
    const Eigen::Vector3d shifts[] = {
        {0, 0, 0}, {0.5, 0.25, 0.75}, {1.0 / 3, 2.0 / 3, 0}, {0.75, 0, 0.5}, {2.0 / 3, 1.0 / 3, 0.25}};
    for (const QString& a : forms) {
        for (const QString& b : forms) {
            for (const QString& c : forms) {
                const Symmetry_operator rows(QStringList{a, b, c}, "xyz");
                for (const Eigen::Vector3d& t : shifts) {
                    const Symmetry_operator op(rows.rotation, t, 1);
                    const Symmetry_operator back(op.makeStringList("xyz"), "xyz");
                    EXPECT_EQ(back.rotation, op.rotation);
                    EXPECT_EQ(back.translation, t);
                }
            }
        }
    }

    // Differences carry no translation in the row forms.
    const Symmetry_operator hex(matrixRows(1, -1, 0, 1, 0, 0, 0, 0, 1), Eigen::Vector3d(0, 0, 0.5), 1);
    const Symmetry_operator back(hex.makeStringList("xyz"), "xyz");
    EXPECT_EQ(back.rotation, hex.rotation);
    EXPECT_EQ(back.translation, hex.translation);
    const Symmetry_operator shiftedHex(matrixRows(1, -1, 0, 1, 0, 0, 0, 0, 1), Eigen::Vector3d(1.0 / 3, 0, 0),
                                       1);
    EXPECT_EQ(shiftedHex.makeStringList("xyz").at(0), "x-y+1/3");
    // and reads back whole.
    const Symmetry_operator shiftedBack(shiftedHex.makeStringList("xyz"), "xyz");
    EXPECT_EQ(shiftedBack.rotation, shiftedHex.rotation);
    EXPECT_EQ(shiftedBack.translation, shiftedHex.translation);
}

} // namespace
