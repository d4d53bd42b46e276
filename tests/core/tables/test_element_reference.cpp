// The built-in table against values read straight from the outside sources
// (data/element_reference.txt, written by generators/data/make_element_reference.py).

#include "tables/elementtables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A reference line split at white space: the first word goes to kind and the rest stay as text in
// fields. They are not converted here because their meaning depends on the kind: a "b" line starts
// with a key, a "jn" line with an order l and then a key.
struct RefLine
{
    std::string kind;
    std::vector<std::string> fields;
};

// A file that cannot be opened raises nothing here: getline fails at once and the list comes back
// empty, which FileIsThere then reports.
std::vector<RefLine> readReference()
{
    std::vector<RefLine> out;
    std::ifstream in(std::string(QUORVEX_TEST_DATA) + "/element_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        RefLine r;
        s >> r.kind;
        std::string f;
        while (s >> f)
            r.fields.push_back(f);
        out.push_back(r);
    }
    return out;
}

// The file is read on the first call and kept for the whole run, so the tests share one list and
// the returned reference stays valid.
const std::vector<RefLine>& reference()
{
    static const std::vector<RefLine> ref = readReference();
    return ref;
}

// std::stod throws on text that does not start with a number, so a malformed field ends the
// calling test with a failure instead of comparing as zero.
double num(const std::string& s)
{
    return std::stod(s);
}

// Returns a pointer into the table itself, or nullptr for a missing key. Callers must decide which
// it is: an error (ASSERT_NE) or a row the table need not hold (skip).
const Element* find(const std::string& key)
{
    const auto it = ElementTables::_table.find(key);
    return it == ElementTables::_table.end() ? nullptr : &it->second;
}

// The tolerance grows with the expected value, and absTol keeps it above zero when that value is
// 0. For want = -0.3739, rel = 1e-3 and absTol = 1e-6 the allowed difference is about 0.000375.
bool within(double got, double want, double rel, double absTol = 1e-9)
{
    return std::abs(got - want) <= rel * std::abs(want) + absTol;
}

// Sum of four Gaussians and a constant: amplitudes in x(0) to x(3), their exponents in x(4) to
// x(7), the constant in x(8). The argument s is sin(theta)/lambda, so for s = 0.3 each exponent is
// multiplied by 0.09.
double f0(const Element& e, double s)
{
    const auto& x = e.xrayFormFactor;
    double f = x(8);
    for (int k = 0; k < 4; ++k)
        f += x(k) * std::exp(-x(k + 4) * s * s);
    return f;
}

int countKind(const char* kind)
{
    int n = 0;
    for (const RefLine& r : reference())
        n += r.kind == kind ? 1 : 0;
    return n;
}

TEST(ElementReference, FileIsThere)
{
    ASSERT_GT(reference().size(), 900u)
        << "missing or short " << QUORVEX_TEST_DATA << "/element_reference.txt";
}

// Elements: complex b and absorption of the 1992 compilation; isotopes: real part of b.
TEST(ElementReference, NeutronValues)
{
    int elements = 0, isotopes = 0;
    for (const RefLine& r : reference()) {
        if (r.kind != "b" && r.kind != "biso" && r.kind != "abs") continue;
        const Element* e = find(r.fields[0]);
        if (r.kind == "b") {
            ASSERT_NE(e, nullptr) << r.fields[0];
            EXPECT_TRUE(within(e->scatteringLength.real(), num(r.fields[1]), 1e-3, 1e-6)) << r.fields[0];
            EXPECT_TRUE(within(e->scatteringLength.imag(), num(r.fields[2]), 1e-3, 1e-6)) << r.fields[0];
            ++elements;
        } else if (r.kind == "abs") {
            ASSERT_NE(e, nullptr) << r.fields[0];
            EXPECT_TRUE(within(e->absorptionCrossSection, num(r.fields[1]), 1e-3, 1e-6)) << r.fields[0];
        } else if (e) { // the atom database also lists isotopes the table does not hold
            EXPECT_TRUE(within(e->scatteringLength.real(), num(r.fields[1]), 1e-3, 1e-6)) << r.fields[0];
            ++isotopes;
        }
    }
    EXPECT_EQ(elements, countKind("b"));
    // Isotopes missing from the table are passed over silently, so this lower bound keeps the test
    // from succeeding with hardly any of them compared.
    EXPECT_GE(isotopes, 235);
}

// X-ray f0 at sin(theta)/lambda = 0.3 of every atom and ion the table shares with Table 6.1.1.4.
TEST(ElementReference, XrayFormFactorAt03)
{
    int matched = 0;
    for (const RefLine& r : reference()) {
        if (r.kind != "f0") continue;
        const Element* e = find(r.fields[0]);
        if (!e) continue; // "H1-", "Hg2+" and the like are not table keys
        EXPECT_TRUE(within(f0(*e, 0.3), num(r.fields[1]), 1e-3)) << r.fields[0];
        ++matched;
    }
    EXPECT_GE(matched, 200);
}

TEST(ElementReference, MagneticCoefficients)
{
    int j0 = 0, jn = 0;
    for (const RefLine& r : reference()) {
        if (r.kind == "j0") {
            const Element* e = find(r.fields[0]);
            ASSERT_NE(e, nullptr) << r.fields[0];
            // Field 0 is the key, so coefficient k stands in field k + 1. The margin of 6e-5 is
            // just wider than a rounding in the fourth decimal, 0.00005.
            for (int k = 0; k < 7; ++k)
                EXPECT_NEAR(e->magneticFormFactor(k), num(r.fields[static_cast<std::size_t>(k) + 1]), 6e-5)
                    << r.fields[0] << " " << k;
            ++j0;
        } else if (r.kind == "jn") {
            // A "jn" line carries l before the key, which moves the key to field 1 and coefficient
            // k to field k + 2.
            const int l = std::stoi(r.fields[0]);
            const Element::Coefficients7 c = Element::getJnCoefficients(l, r.fields[1]);
            for (int k = 0; k < 7; ++k)
                EXPECT_NEAR(c(k), num(r.fields[static_cast<std::size_t>(k) + 2]), 6e-5)
                    << l << " " << r.fields[1] << " " << k;
            const Element* e = find(r.fields[1]);
            ASSERT_NE(e, nullptr) << r.fields[1];
            // Any l other than 2 or 4 selects the j6 set, so the reference lines are expected to
            // hold no orders besides 2, 4 and 6.
            const Element::Coefficients7& held = l == 2   ? e->j2Coefficients
                                                 : l == 4 ? e->j4Coefficients
                                                          : e->j6Coefficients;
            // An exact comparison: the set held in the entry and the one from getJnCoefficients
            // must be identical, not merely close to the reference.
            EXPECT_EQ(held, c) << r.fields[1];
            ++jn;
        }
    }
    EXPECT_EQ(j0, 96);
    EXPECT_EQ(jn, 95 + 94 + 38); // MPR3 has no rows; MNI4's <j2> is MNI3's and not compared
}

TEST(ElementReference, CopperAndMolybdenumDispersion)
{
    int n = 0;
    for (const RefLine& r : reference()) {
        if (r.kind != "cumo") continue;
        const Element* e = find(r.fields[0]);
        ASSERT_NE(e, nullptr) << r.fields[0];
        // The ten dispersion values are five real parts followed by five imaginary parts for the
        // same wavelengths, so index k pairs with k + 5. Copper is 2 and 7, molybdenum 3 and 8;
        // for iron the copper pair is -1.179 and 3.204.
        EXPECT_NEAR(e->anomalousDispersion(2), num(r.fields[1]), 6e-4) << r.fields[0];
        EXPECT_NEAR(e->anomalousDispersion(7), num(r.fields[2]), 6e-4) << r.fields[0];
        EXPECT_NEAR(e->anomalousDispersion(3), num(r.fields[3]), 6e-4) << r.fields[0];
        EXPECT_NEAR(e->anomalousDispersion(8), num(r.fields[4]), 6e-4) << r.fields[0];
        ++n;
    }
    EXPECT_GE(n, 90);
}

} // namespace
