/*
 * Checks what a Symmetry_operator holds after construction by default, from a 3x3 or 4x4 matrix
 * with its translation, or by copying. The texts (symbol, HTML symbol, triplets, location,
 * intrinsic translation) belong to the numbers given at construction and are not renewed when a
 * number is changed later. The number writer writeFraction and its table _fractions are tested on
 * their own, because the fractions in the expected texts follow the same rules. The comparisons
 * are literal, so a changed blank or sign in a text breaks a test.
 */
#include "symmetry_test_util.h"

#include <gtest/gtest.h>

namespace {

// The letter of the fourth coordinate in superspace texts, built from its code point so that the
// comparison does not depend on the encoding of the source.
const QString tau = QString(QChar(0x03C4));

TEST(SymmetryRecord, IdentityHoldsItsTexts)
{
    const Symmetry_operator op;
    EXPECT_FALSE(op.superspace);
    EXPECT_EQ(op.rotation, Eigen::Matrix3d::Identity());
    EXPECT_EQ(op.translation, Eigen::Vector3d::Zero());
    EXPECT_EQ(op.rotation4, Eigen::Matrix4d::Identity());
    EXPECT_EQ(op.translation4, Eigen::Vector4d::Zero());
    EXPECT_EQ(op.timeReversal, 1);
    EXPECT_EQ(op.symbol, "1");
    // The subscript tags are written even when there is nothing to put between them.
    EXPECT_EQ(op.symbolHtml, "1<sub></sub>");
    EXPECT_EQ(op.shortSymbol, "1");
    EXPECT_EQ(op.triplet, "x y z");
    EXPECT_EQ(op.location, "");
    EXPECT_EQ(op.locationPointText, "");
    EXPECT_EQ(op.intrinsicTranslationText, "");
    EXPECT_EQ(op.magneticTriplet, "x y z +1");
    EXPECT_EQ(op.magneticShortSymbol, "1");
    EXPECT_EQ(op.superspaceTriplet, "x y z " + tau + " +1");
    EXPECT_EQ(op.axis, Eigen::Vector3d::Zero());
    EXPECT_EQ(op.locationPoint, Eigen::Vector3d::Zero());
    EXPECT_EQ(op.intrinsicTranslation, Eigen::Vector3d::Zero());
}

TEST(SymmetryRecord, ScrewAxisWithTimeReversalHoldsItsTexts)
{
    // A half turn about x. The shift along the axis, 1/2, is the screw part and makes the symbol
    // 21. The shift across it moves the axis: y goes to -y+1/2, which leaves y = 1/4 fixed, hence
    // the location x,1/4,0.
    const Symmetry_operator op(matrixRows(1, 0, 0, 0, -1, 0, 0, 0, -1), Eigen::Vector3d(0.5, 0.5, 0), -1);
    EXPECT_EQ(op.symbol, "21x");
    EXPECT_EQ(op.symbolHtml, "2<sub>1x</sub>");
    EXPECT_EQ(op.shortSymbol, "2");
    EXPECT_EQ(op.triplet, "x+1/2 -y+1/2 -z");
    EXPECT_EQ(op.location, "x,1/4,0");
    EXPECT_EQ(op.locationPointText, "1/4,1/4,0");
    EXPECT_EQ(op.intrinsicTranslationText, "(1/2,0,0)");
    EXPECT_EQ(op.magneticTriplet, "x+1/2 -y+1/2 -z -1");
    // Time reversal shows as a prime here, but as a trailing -1 in the triplets. The plain symbol
    // and triplet do not show it at all.
    EXPECT_EQ(op.magneticShortSymbol, "2'");
    EXPECT_EQ(op.superspaceTriplet, "x+1/2 -y+1/2 -z " + tau + " -1");
    EXPECT_EQ(Eigen::Matrix3d(op.rotation4.topLeftCorner<3, 3>()), op.rotation);
    EXPECT_EQ(op.translation4, Eigen::Vector4d(0.5, 0.5, 0, 0));
}

TEST(SymmetryRecord, WriteFractionFollowsItsRules)
{
    struct Case
    {
        double value;
        // Asks for a leading "+" on positive values, so that the text can be appended to a letter.
        // With it zero gives an empty text instead of "0", which turns x plus 0 into just "x".
        bool plus;
        const char* text;
    };
    // Values very close to 0 or 1 are snapped: 0.999995 gives "1", while 2e-5 is already too far
    // from 0. Other fractions are matched more tightly: 1/3 + 1e-10 gives "1/3", but 0.33333, off
    // by about 3e-6, stays decimal. Twentieths and twenty-fourths are known only below 1, so 19/20
    // is a fraction and 21/20 becomes "1.05". Whatever has no fraction is written with six
    // significant digits.
    const Case cases[] = {
        {-0.5, false, "-1/2"},
        {0.5, true, "+1/2"},
        {0.25, false, "1/4"},
        {1.5, false, "3/2"},
        {1.0, false, "1"},
        {-1.0, true, "-1"},
        {1.000001, true, "+1"},
        {0.999995, false, "1"},
        {0.0, false, "0"},
        {0.0, true, ""},
        {-0.000001, false, "0"},
        {-0.000001, true, ""},
        {1.0 / 3, false, "1/3"},
        {2.0 / 3, true, "+2/3"},
        {0.33333, false, "0.33333"},
        {1.0 / 11, false, "0.0909091"},
        {2.0, false, "2"},
        {-2.5, false, "-2.5"},
        {1.0 / 24, false, "1/24"},
        {25.0 / 24, false, "1.04167"},
        {31.0 / 16, false, "31/16"},
        {0.123, false, "0.123"},
        {2e-5, false, "2e-05"},
        {23.0 / 24, false, "23/24"},
        {1.75, false, "7/4"},
        {-3.0 / 4, true, "-3/4"},
        {0.3, false, "3/10"},
        {1.0 / 3 + 1e-10, false, "1/3"},
        {19.0 / 20, false, "19/20"},
        {21.0 / 20, false, "1.05"},
        {1.0 / 18, false, "0.0555556"},
        {5e6, false, "5e+06"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Symmetry_operator::writeFraction(c.value, c.plus), c.text) << c.value << " plus " << c.plus;
    }
    // Called on any record at hand, it reads nothing of it.
    const Symmetry_operator any(matrixRows(0, 1, 0, 1, 0, 0, 0, 0, -1), Eigen::Vector3d(0.1, 0.2, 0.3), -1);
    EXPECT_EQ(any.writeFraction(0.75, false), "3/4");
}

TEST(SymmetryRecord, WriteFractionOfValuesThatAreNoNumbers)
{
    // Values that cannot match a fraction must still come out as number texts. Infinity brings its
    // own minus sign, and a huge positive value still gets the requested "+".
    EXPECT_EQ(Symmetry_operator::writeFraction(std::nan(""), false), "nan");
    EXPECT_EQ(Symmetry_operator::writeFraction(-INFINITY, false), "-inf");
    EXPECT_EQ(Symmetry_operator::writeFraction(1e300, true), "+1e+300");
}

TEST(SymmetryRecord, FractionTableHoldsTheReducedFractions)
{
    const auto& table = Symmetry_operator::_fractions;
    EXPECT_EQ(table.size(), 126u);
    for (const auto& entry : table) {
        const QStringList pq = entry.second.split('/');
        // ASSERT rather than EXPECT, because pq[1] is read next and would be out of range for an
        // entry without a slash.
        ASSERT_EQ(pq.size(), 2);
        const int p = pq[0].toInt(), q = pq[1].toInt();
        EXPECT_EQ(std::gcd(p, q), 1) << entry.second.toStdString();
        // The keys are the fractions rounded to nine decimals, so they lie within 5e-10 of the
        // quotient: 1/3 is stored as 0.333333333, about 3.3e-10 below it. A lookup has to round in
        // the same way to find its entry.
        EXPECT_NEAR(entry.first, static_cast<double>(p) / q, 5e-10);
        EXPECT_LT(entry.first, 2.0);
        // Fractions with these denominators are held only below 1, which is why writeFraction
        // gives "1.04167" for 25/24.
        if (q == 20 || q == 21 || q == 24) {
            EXPECT_LT(p, q);
        }
    }
    EXPECT_EQ(table.at(0.333333333), "1/3");
    EXPECT_EQ(table.at(1.75), "7/4");
    EXPECT_EQ(table.at(0.958333333), "23/24");
    EXPECT_EQ(table.count(1.0 / 11), 0u);
}

TEST(SymmetryRecord, PureTranslationAndInversion)
{
    // With no rotation the whole shift is intrinsic, and there is no point to locate.
    const Symmetry_operator t(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0.5, 0), 1);
    EXPECT_EQ(t.symbol, "t");
    EXPECT_EQ(t.symbolHtml, "t<sub></sub>");
    EXPECT_EQ(t.intrinsicTranslationText, "(1/2,1/2,0)");
    EXPECT_EQ(t.triplet, "x+1/2 y+1/2 z");
    EXPECT_EQ(t.locationPointText, "");
    const Symmetry_operator tPrime(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0.5, 0), -1);
    EXPECT_EQ(tPrime.magneticShortSymbol, "t'");

    // An inversion with a shift has no intrinsic part; the shift only moves its centre. Here x
    // goes to -x+1/2, so the centre lies at x = 1/4.
    const Symmetry_operator inv(-Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0, 0), 1);
    EXPECT_EQ(inv.symbol, "-1");
    EXPECT_EQ(inv.shortSymbol, "-1");
    EXPECT_EQ(inv.symbolHtml, "-1<sub></sub>");
    EXPECT_EQ(inv.location, "1/4,0,0");
    EXPECT_EQ(inv.locationPointText, "");
    EXPECT_EQ(inv.intrinsicTranslationText, "");
}

TEST(SymmetryRecord, HtmlSymbols)
{
    struct Case
    {
        Eigen::Matrix3d r;
        Eigen::Vector3d t;
        const char* symbol;
        const char* html;
    };
    // The sense sign goes into a superscript only when it directly follows the order, as in
    // "-4+x". After a screw index, as in "41+x", it stays in the subscript together with the
    // index.
    const Case cases[] = {
        {matrixRows(1, 0, 0, 0, -1, 0, 0, 0, -1), Eigen::Vector3d::Zero(), "2x", "2<sub>x</sub>"},
        {matrixRows(-1, 0, 0, 0, 0, 1, 0, -1, 0), Eigen::Vector3d::Zero(), "-4+x",
         "-4<sup>+</sup><sub>x</sub>"},
        {matrixRows(1, 0, 0, 0, 0, 1, 0, 1, 0), Eigen::Vector3d::Zero(), "m0y-y", "m<sub>0y-y</sub>"},
        {matrixRows(1, 0, 0, 0, 0, -1, 0, 1, 0), Eigen::Vector3d(0.25, 0, 0), "41+x", "4<sub>1+x</sub>"},
    };
    for (const Case& c : cases) {
        const Symmetry_operator op(c.r, c.t, 1);
        EXPECT_EQ(op.symbol, c.symbol);
        EXPECT_EQ(op.symbolHtml, c.html);
    }
}

TEST(SymmetryRecord, SuperspaceRecord)
{
    Eigen::Vector4d t4(0, 0, 0, 0.5);
    // The time reversal comes first in this constructor, ahead of the 4x4 matrix. The shift of 1/2
    // lies in the fourth coordinate only, so the symbol stays "1" instead of "t", and the shift
    // shows up in the superspace triplet alone.
    const Symmetry_operator op(-1, Eigen::Matrix4d::Identity(), t4);
    EXPECT_TRUE(op.superspace);
    EXPECT_EQ(op.rotation, Eigen::Matrix3d::Identity());
    EXPECT_EQ(op.translation, Eigen::Vector3d::Zero());
    EXPECT_EQ(op.symbol, "1");
    EXPECT_EQ(op.magneticShortSymbol, "1'");
    EXPECT_EQ(op.magneticTriplet, "x y z -1");
    EXPECT_EQ(op.superspaceTriplet, "x y z " + tau + "+1/2 -1");

    Eigen::Matrix4d r4 = Eigen::Matrix4d::Identity();
    r4.topLeftCorner<3, 3>() = matrixRows(-1, 0, 0, 0, -1, 0, 0, 0, 1);
    r4(3, 3) = -1;
    // The ordinary fields are taken from the upper left 3x3 block and the first three shifts. A
    // half turn about z with shift 1/2 along z gives "21z", while the fourth row and its 1/4
    // affect only the superspace triplet.
    const Symmetry_operator rot(1, r4, Eigen::Vector4d(0, 0, 0.5, 0.25));
    EXPECT_EQ(rot.rotation, Eigen::Matrix3d(r4.topLeftCorner<3, 3>()));
    EXPECT_EQ(rot.translation, Eigen::Vector3d(0, 0, 0.5));
    EXPECT_EQ(rot.symbol, "21z");
    EXPECT_EQ(rot.triplet, "-x -y z+1/2");
    EXPECT_EQ(rot.superspaceTriplet, "-x -y z+1/2 -" + tau + "+1/4 +1");
}

TEST(SymmetryRecord, CopiesAreCompleteAndIndependent)
{
    const Symmetry_operator source(matrixRows(0, -1, 0, 1, -1, 0, 0, 0, 1), Eigen::Vector3d(0, 0, 1.0 / 3),
                                   -1);
    Symmetry_operator copy(source);
    EXPECT_EQ(copy.rotation, source.rotation);
    EXPECT_EQ(copy.translation, source.translation);
    EXPECT_EQ(copy.timeReversal, source.timeReversal);
    EXPECT_EQ(copy.symbol, source.symbol);
    EXPECT_EQ(copy.symbolHtml, source.symbolHtml);
    EXPECT_EQ(copy.triplet, source.triplet);
    EXPECT_EQ(copy.location, source.location);
    EXPECT_EQ(copy.locationPoint, source.locationPoint);
    EXPECT_EQ(copy.magneticShortSymbol, source.magneticShortSymbol);
    EXPECT_EQ(copy.superspaceTriplet, source.superspaceTriplet);
    EXPECT_EQ(source.symbol, "31+z");

    // Changing a number afterwards leaves the texts as they were.
    copy.translation = Eigen::Vector3d::Zero();
    // The triplet still names the old shift of 1/3 although the translation is now zero. To get
    // matching texts, construct a new record instead of editing the numbers.
    EXPECT_EQ(copy.triplet, "-y x-y z+1/3");
    EXPECT_EQ(source.translation(2), 1.0 / 3);

    Symmetry_operator target;
    target = source;
    EXPECT_EQ(target.symbol, "31+z");
    EXPECT_EQ(target.magneticTriplet, "-y x-y z+1/3 -1");
    // Assigning the identity over a screw axis must also bring in its empty texts, not just the
    // filled ones.
    target = Symmetry_operator();
    EXPECT_EQ(target.symbol, "1");
    EXPECT_EQ(target.magneticTriplet, "x y z +1");
    EXPECT_EQ(target.location, "");
}

} // namespace
