// The element record: text conversion, the parsing constructor, special members and the
// higher-order coefficient lookup.

#include "tables/elementtables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using element_text::readNumbers;
using element_text::toNumber;
using element_text::toScatteringLength;

// Works for any Eigen vector type with size() and one-index access. The size check keeps the loop
// in range, but a failing ASSERT leaves only this helper, and the calling test goes on.
template <typename Row> void expectRow(const Row& row, const std::vector<double>& want, const char* what)
{
    ASSERT_EQ(static_cast<std::size_t>(row.size()), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_DOUBLE_EQ(row(static_cast<Eigen::Index>(k)), want[k]) << what << " value " << k;
}

// A fresh record per call, so a test may change it or move from it. The texts hold leading and
// repeated blanks, which the constructor has to skip to read the nine x-ray and the two times five
// dispersion numbers.
Element hydrogen()
{
    return Element("H", 1.0, 100, "H", "-0.37390", 0.3326, 80.26, "0 0 0 0 0 0 0",
                   "0.493002    0.322912    0.140191    0.040810   10.510900   26.125700    3.142360   "
                   "57.799700    0.003038",
                   "  0.000    0.000    0.000    0.000    0.000",
                   "  0.000    0.000    0.000    0.000    0.000");
}

// Only the key varies between calls. The magnetic text is non-zero throughout, so zero
// higher-order coefficients in a test can't be put down to an empty text.
Element withKey(const std::string& key)
{
    return Element(key, 26.0, 2600, "FE", "0.945", 2.56, 0.4, "1 2 3 4 5 6 7", "", "", "");
}

// toNumber() takes a text only as a whole, with blanks allowed around it: "1.2.3" gives 0, not
// 1.2. Overflow, hexadecimal, "inf" and "nan" give 0 too. A caller therefore can't tell a refused
// text from a true "0".
TEST(ElementText, WholeTextConversion)
{
    struct Case
    {
        const char* text;
        double value;
    } cases[] = {
        {"-0.37390", -0.3739},
        {"0.945", 0.945},
        {"  7.9 ", 7.9},
        {"+1.5", 1.5},
        {"1e-3", 1e-3},
        {"2.5E+2", 250.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"0", 0.0},
        {"", 0.0},
        {"   ", 0.0},
        {"abc", 0.0},
        {"1.2.3", 0.0},
        {"1,5", 0.0},
        {"1e", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"1e999", 0.0},
        {"0x10", 0.0},
        {"1 2", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(toNumber(c.text), c.value) << "«" << c.text << "»";
}

TEST(ElementText, NumberStreams)
{
    // The result has exactly count entries, whatever the text holds. Numbers end where they can't
    // go on, so "1.107-0.0022" reads as two values, and "1 2x 3" keeps the 2 before the x stops
    // the reading. Unlike toNumber(), a bad token does not discard what came before it.
    struct Case
    {
        const char* text;
        int count;
        std::vector<double> values;
    } cases[] = {
        // blanks and tabs read the same
        {"0.3972 13.2442 0.6295", 3, {0.3972, 13.2442, 0.6295}},
        {"0.3972\t13.2442\t0.6295", 3, {0.3972, 13.2442, 0.6295}},
        // a negative number may touch the one before it
        {" 1.5582  8.275  1.1863  3.279  0.1366  1.107-0.0022",
         7,
         {1.5582, 8.275, 1.1863, 3.279, 0.1366, 1.107, -0.0022}},
        // too few numbers leave the rest zero
        {"1 2 3 4 5", 7, {1, 2, 3, 4, 5, 0, 0}},
        // a token that is no number ends the reading; the value being read stays zero
        {"1 x 3 4", 4, {1, 0, 0, 0}},
        {"1 2x 3", 3, {1, 2, 0}},
        // extra numbers are ignored
        {"1 2 3 4", 2, {1, 2}},
        {"", 3, {0, 0, 0}},
        {"\n\r\v\f 4", 1, {4}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = readNumbers(c.text, c.count);
        ASSERT_EQ(got.size(), c.values.size()) << c.text;
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_DOUBLE_EQ(got[k], c.values[k]) << "«" << c.text << "» value " << k;
    }
    // A count of zero or less gives an empty list, so a negative count must never reach a
    // container as a size.
    EXPECT_TRUE(readNumbers("1 2", 0).empty());
    EXPECT_TRUE(readNumbers("1 2", -3).empty());
}

TEST(ElementText, ScatteringLengths)
{
    // The text splits at the sign that starts the imaginary part, not at one behind an exponent's
    // "e": "1e-3-2e-2i" splits before the 2 and gives 0.001 and -0.02. With no such sign, a text
    // ending in "i" is imaginary as a whole. A bare "i" counts as 0, not as 1.
    struct Case
    {
        const char* text;
        double re, im;
    } cases[] = {
        {"-0.37390", -0.3739, 0.0},
        {"0.574-0.1483i", 0.574, -0.1483},
        {"-0.01-0.1066i", -0.01, -0.1066},
        {"-0.5i", 0.0, -0.5},
        {"0.2+0.3i", 0.2, 0.3},
        {"0", 0.0, 0.0},
        {"", 0.0, 0.0},
        {"junk", 0.0, 0.0},
        // no sign before the imaginary part: a purely imaginary number, not a failure
        {"0.5i", 0.0, 0.5},
        {"i", 0.0, 0.0},
        {"-i", 0.0, 0.0},
        // the sign of an exponent is not the split point
        {"1e-3-2e-2i", 1e-3, -2e-2},
        {"1e-3i", 0.0, 1e-3},
        // text after the "i" (or a sign after it) makes the whole text no number
        {"0.5-0.1ix", 0.0, 0.0},
        {"0.5i-", 0.0, 0.0},
        {"i-5", 0.0, 0.0},
        {"0.5-0.1i  ", 0.5, -0.1},
    };
    for (const Case& c : cases) {
        const std::complex<double> b = toScatteringLength(c.text);
        EXPECT_DOUBLE_EQ(b.real(), c.re) << "«" << c.text << "»";
        EXPECT_DOUBLE_EQ(b.imag(), c.im) << "«" << c.text << "»";
    }
}

// Every prefix, every single-character damage and random texts over the table's alphabet go
// through the constructor; the sanitizers catch any read out of range.
TEST(ElementText, DamagedTextsNeverFail)
{
    // One sample per kind of text the constructor parses: scattering lengths, a magnetic row with
    // tabs, an x-ray row and a dispersion row with a leading blank.
    const std::vector<std::string> texts = {
        "0.574-0.1483i",
        "-0.01-0.1066i",
        "0.3972\t13.2442\t0.6295\t4.9034\t-0.0314\t0.3496\t0.0044",
        "0.493002    0.322912    0.140191    0.040810   10.510900   26.125700    3.142360   57.799700    "
        "0.003038",
        " -1.339   -2.095   -1.179    0.301    0.244",
    };
    const std::string alphabet = "0123456789.+-eEi \t";
    // The fixed seed makes each run test the same texts. The raw generator output is used with %,
    // since the standard fixes that sequence but not the results of its distributions.
    std::mt19937 rng(12345);
    std::vector<std::string> inputs;
    for (const std::string& t : texts) {
        // The bound is inclusive, so the prefixes run from the empty text to the undamaged one: 14
        // for the 13 characters of "0.574-0.1483i".
        for (std::size_t n = 0; n <= t.size(); ++n)
            inputs.push_back(t.substr(0, n));
        for (std::size_t p = 0; p < t.size(); ++p)
            for (char c : alphabet) {
                // Works on a copy, so the inputs differ from the sample in one position at most.
                // The first sample gives 13 positions times 18 characters, 234 texts.
                std::string d = t;
                d[p] = c;
                inputs.push_back(d);
            }
    }
    for (int k = 0; k < 2000; ++k) {
        // Length 0 to 15; the blanks only reserve the places that the loop below overwrites.
        std::string s(static_cast<std::size_t>(rng() % 16), ' ');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        inputs.push_back(s);
    }
    for (const std::string& s : inputs) {
        // The same text goes into all five text arguments, so each parser also meets texts shaped
        // for the others, such as a scattering length in the x-ray field.
        const Element e("X", 1.0, 100, "X", s, 0.0, 0.0, s, s, s, s);
        // Finite values are all that is asked here, because random texts have no expected result.
        // An exponent too large for a double must not come out as infinity.
        EXPECT_TRUE(std::isfinite(e.scatteringLength.real()) && std::isfinite(e.scatteringLength.imag()))
            << s;
        EXPECT_TRUE(e.magneticFormFactor.allFinite() && e.xrayFormFactor.allFinite() &&
                    e.anomalousDispersion.allFinite())
            << s;
    }
}

TEST(ElementRecord, HydrogenArguments)
{
    const Element h = hydrogen();
    EXPECT_EQ(h.label, "H");
    EXPECT_EQ(h.element, "H");
    EXPECT_EQ(h.order, 100);
    EXPECT_DOUBLE_EQ(h.atomicNumber, 1.0);
    EXPECT_EQ(h.scatteringLength, std::complex<double>(-0.3739, 0.0));
    EXPECT_DOUBLE_EQ(h.absorptionCrossSection, 0.3326);
    EXPECT_DOUBLE_EQ(h.incScatteringCrossSection, 80.26);
    // The precision 0 demands exact zeros; the default of isZero() would let tiny leftovers pass.
    EXPECT_TRUE(h.magneticFormFactor.isZero(0) && h.j2Coefficients.isZero(0) && h.j4Coefficients.isZero(0) &&
                h.j6Coefficients.isZero(0));
    expectRow(h.xrayFormFactor,
              {0.493002, 0.322912, 0.140191, 0.040810, 10.510900, 26.125700, 3.142360, 57.799700, 0.003038},
              "H x-ray");
    EXPECT_TRUE(h.anomalousDispersion.isZero(0));
}

TEST(ElementRecord, MagneticTexts)
{
    const std::vector<double> mfe3 = {0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044};
    // The two records differ only in the separators of the magnetic text and must give the same
    // seven coefficients.
    const Element tabs("MFE3", 26, 2608, "FE", "0.945", 0, 0,
                       "0.3972\t13.2442\t0.6295\t4.9034\t-0.0314\t0.3496\t0.0044", "", "", "");
    const Element blanks("MFE3", 26, 2608, "FE", "0.945", 0, 0,
                         "0.3972 13.2442 0.6295 4.9034 -0.0314 0.3496 0.0044", "", "", "");
    expectRow(tabs.magneticFormFactor, mfe3, "tabs");
    expectRow(blanks.magneticFormFactor, mfe3, "blanks");
    const Element five("X", 1, 100, "X", "1", 0, 0, "1 2 3 4 5", "", "", "");
    expectRow(five.magneticFormFactor, {1, 2, 3, 4, 5, 0, 0}, "five numbers");
    // The letter ends the reading at the second place. The numbers behind it are not moved up, so
    // the result is 1 followed by zeros, not 1, 3, 4.
    const Element letter("X", 1, 100, "X", "1", 0, 0, "1 a 3 4 5 6 7", "", "", "");
    expectRow(letter.magneticFormFactor, {1, 0, 0, 0, 0, 0, 0}, "letter");
}

TEST(ElementRecord, HigherOrderCoefficientsFollowTheKey)
{
    // The higher-order sets depend on the key alone: this key has second- and fourth-order values
    // but none of sixth order, which shows as zeros and not as an error.
    const Element mfe3 = withKey("MFE3");
    EXPECT_FALSE(mfe3.j2Coefficients.isZero(0));
    EXPECT_FALSE(mfe3.j4Coefficients.isZero(0));
    EXPECT_TRUE(mfe3.j6Coefficients.isZero(0));
    const Element mgd3 = withKey("MGD3");
    // With the || inside, the check fails as soon as one of the three sets is zero.
    EXPECT_FALSE(mgd3.j2Coefficients.isZero(0) || mgd3.j4Coefficients.isZero(0) ||
                 mgd3.j6Coefficients.isZero(0));
    // Neither key has an entry, so the three sets stay zero even though withKey() passes a
    // non-zero magnetic text.
    for (const char* key : {"JGD3", "FE"}) {
        const Element e = withKey(key);
        EXPECT_TRUE(e.j2Coefficients.isZero(0) && e.j4Coefficients.isZero(0) && e.j6Coefficients.isZero(0))
            << key;
    }
}

TEST(ElementRecord, JnLookup)
{
    // The lookup is static and takes the order before the key. A row alternates amplitude and
    // exponent for three pairs and ends with a constant, seven values in all.
    expectRow(Element::getJnCoefficients(2, "MSC0"), {10.8172, 54.327, 4.7353, 14.847, 0.6071, 4.218, 0.0011},
              "j2 MSC0");
    expectRow(Element::getJnCoefficients(4, "MSC0"), {1.3420, 10.200, 0.3837, 3.079, 0.0468, 0.118, -0.0328},
              "j4 MSC0");
    EXPECT_TRUE(Element::getJnCoefficients(6, "MSC0").isZero(0));
    expectRow(Element::getJnCoefficients(2, "MFE2"), {1.6490, 16.559, 1.9064, 6.133, 0.5206, 2.137, 0.0035},
              "j2 MFE2");
    expectRow(Element::getJnCoefficients(2, "MFE4"), {1.5582, 8.275, 1.1863, 3.279, 0.1366, 1.107, -0.0022},
              "j2 MFE4");
    expectRow(Element::getJnCoefficients(2, "MU3"), {4.1582, 16.534, 2.4675, 5.952, -0.0252, 0.765, 0.0057},
              "j2 MU3");
    expectRow(Element::getJnCoefficients(4, "MFE2"), {-0.5401, 17.227, 0.2865, 3.742, 0.2658, 1.424, 0.0076},
              "j4 MFE2");
    expectRow(Element::getJnCoefficients(4, "MGD3"), {-0.3621, 10.353, 0.1016, 5.310, 0.2649, 1.219, 0.0147},
              "j4 MGD3");
    expectRow(Element::getJnCoefficients(6, "MCE2"), {-0.1212, 7.994, -0.0639, 4.024, 0.1519, 1.096, 0.0078},
              "j6 MCE2");
    expectRow(Element::getJnCoefficients(6, "MGD3"), {-0.0662, 6.031, -0.0850, 2.154, 0.1323, 0.891, 0.0048},
              "j6 MGD3");
    expectRow(Element::getJnCoefficients(6, "MTM3"), {-0.0727, 4.073, 0.0243, 0.689, 3.9459, 0.002, -3.9076},
              "j6 MTM3");
    expectRow(Element::getJnCoefficients(6, "MU3"), {-0.3797, 9.953, 0.0459, 5.038, 0.2748, 1.607, 0.0016},
              "j6 MU3");
    // Two keys share this second-order row but must differ at fourth order, so the rows can't be
    // merged per key.
    const std::vector<double> ni3 = {1.1612, 7.700, 1.0027, 3.263, 0.2719, 1.378, 0.0025};
    expectRow(Element::getJnCoefficients(2, "MNI3"), ni3, "j2 MNI3");
    expectRow(Element::getJnCoefficients(2, "MNI4"), ni3, "j2 MNI4");
    EXPECT_NE(Element::getJnCoefficients(4, "MNI3"), Element::getJnCoefficients(4, "MNI4"));
    // Keys must match in full and in case: "mfe3" and "FE3" find nothing, although "MFE3" has an
    // entry. A miss returns a zero row.
    for (const char* key : {"FE", "FE3", "JGD3", "mfe3", ""})
        EXPECT_TRUE(Element::getJnCoefficients(2, key).isZero(0)) << key;
    // The key is valid here, so the zeros come from the order: 0, odd, negative and too large
    // orders have no coefficients.
    for (int l : {0, 1, 3, 8, -2})
        EXPECT_TRUE(Element::getJnCoefficients(l, "MFE3").isZero(0)) << l;
}

TEST(ElementRecord, EmptyRecordAndDispersion)
{
    const Element empty;
    EXPECT_TRUE(empty.label.empty() && empty.element.empty());
    EXPECT_EQ(empty.order, 0);
    EXPECT_EQ(empty.scatteringLength, std::complex<double>(0, 0));
    EXPECT_TRUE(empty.magneticFormFactor.isZero(0) && empty.xrayFormFactor.isZero(0) &&
                empty.anomalousDispersion.isZero(0));
    const Eigen::VectorXcd none = empty.getAnomalousDispersion();
    // Even a default record returns five values, so callers may index them without asking whether
    // the record was filled.
    ASSERT_EQ(none.size(), 5);
    EXPECT_TRUE(none.isZero(0));

    // The first dispersion text holds the real parts and the second the imaginary parts, paired by
    // position: -1.339 and 0.764 form the first value.
    const Element fe("FE", 26, 2600, "FE", "0.945", 2.56, 0.4, "0 0 0 0 0 0 0", "",
                     " -1.339   -2.095   -1.179    0.301    0.244",
                     "  0.764    0.566    3.204    0.845    0.545");
    Eigen::VectorXcd want(5);
    want << std::complex<double>(-1.339, 0.764), std::complex<double>(-2.095, 0.566),
        std::complex<double>(-1.179, 3.204), std::complex<double>(0.301, 0.845),
        std::complex<double>(0.244, 0.545);
    EXPECT_EQ(fe.getAnomalousDispersion(), want);
}

TEST(ElementRecord, CopyAndMove)
{
    Element a = hydrogen();
    Element copy(a);
    // Changes one text and one coefficient in the copy; the source must keep both, which shows
    // that the records share no storage.
    copy.label = "Q";
    copy.xrayFormFactor(0) = 9.0;
    EXPECT_EQ(a.label, "H");
    EXPECT_DOUBLE_EQ(a.xrayFormFactor(0), 0.493002);

    // Assignment goes into an existing default record, a different path from the copy constructor
    // above.
    Element assigned;
    assigned = a;
    EXPECT_EQ(assigned.label, "H");
    EXPECT_EQ(assigned.xrayFormFactor, a.xrayFormFactor);

    Element moved(std::move(a));
    EXPECT_EQ(moved.label, "H");
    EXPECT_EQ(moved.element, "H");
    EXPECT_EQ(moved.scatteringLength, std::complex<double>(-0.3739, 0));
    // the source gives up its texts and keeps its numbers
    EXPECT_TRUE(a.label.empty()); // NOLINT(bugprone-use-after-move)
    // The standard leaves a moved-from string unspecified, so the empty texts are a promise of
    // Element itself, while the plain numbers are merely copied.
    EXPECT_TRUE(a.element.empty());
    EXPECT_EQ(a.order, 100);
    EXPECT_EQ(a.scatteringLength, moved.scatteringLength);
    EXPECT_EQ(a.xrayFormFactor, moved.xrayFormFactor);
    EXPECT_DOUBLE_EQ(a.incScatteringCrossSection, 80.26);
    // std::vector moves its elements when it grows only if the move can't throw; otherwise it
    // copies each copyable record.
    static_assert(std::is_nothrow_move_constructible<Element>::value, "moving a record cannot fail");
}

} // namespace
