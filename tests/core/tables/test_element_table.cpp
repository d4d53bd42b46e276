// The built-in element table: keys, sort numbers, the entries with fixed values and the rules
// by which entries share values.

#include "tables/elementtables.h"
#include "tables/elementtables_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::map<std::string, Element>& table()
{
    return ElementTables::_table;
}
const std::map<std::string, int>& order()
{
    return ElementTables::_order;
}

// Value-or-default lookup, as every user does it.
Element lookup(const std::string& key)
{
    const auto it = table().find(key);
    return it == table().end() ? Element() : it->second;
}

// The order map runs from key to sort number, so the reverse needs a linear scan. An empty string
// means that no key has the number, and walk relies on this to find its end.
std::string keyOfOrder(int n)
{
    for (const auto& kv : order())
        if (kv.second == n) return kv.first;
    return std::string();
}

// Keys from start on, by reverse lookup of consecutive sort numbers, until a number has no key.
std::vector<std::string> walk(int start)
{
    std::vector<std::string> keys;
    // The walk ends at the first gap, not at the end of a hundred. walk(2600) takes 2600 to 2611
    // and stops at 2612; a group that filled all its hundred numbers would run on into the next.
    for (int n = start;; ++n) {
        const std::string k = keyOfOrder(n);
        if (k.empty()) break;
        keys.push_back(k);
    }
    return keys;
}

// Reading stops at the first word that is not a number, and empty text gives an empty vector.
// Callers therefore check the count, which exposes a truncated or damaged row.
std::vector<double> numbers(const std::string& text)
{
    std::vector<double> v;
    std::istringstream in(text);
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// A template so that it serves both the seven-value magnetic rows and the nine-value X-ray rows.
// The size ASSERT leaves this helper only; the calling test carries on with its next check.
template <typename Row> void expectRow(const Row& row, const std::string& text, const std::string& what)
{
    const std::vector<double> want = numbers(text);
    ASSERT_EQ(static_cast<std::size_t>(row.size()), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_DOUBLE_EQ(row(static_cast<Eigen::Index>(k)), want[k]) << what << " value " << k;
}

// Builds the stored layout from two texts, real parts in 0 to 4 and imaginary parts in 5 to 9,
// then compares all ten values exactly.
void expectDispersion(const Element& e, const std::string& fp, const std::string& fpp)
{
    Element::Dispersion10 want;
    const std::vector<double> a = numbers(fp), b = numbers(fpp);
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        want(k) = a[static_cast<std::size_t>(k)];
        want(k + 5) = b[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(e.anomalousDispersion, want) << e.label;
}

// Exact equality is intended: entries that share neutron data must hold the same numbers, so a
// tolerance would hide a value that was entered separately and differs slightly.
bool sameNeutron(const Element& a, const Element& b)
{
    return a.scatteringLength == b.scatteringLength && a.absorptionCrossSection == b.absorptionCrossSection &&
           a.incScatteringCrossSection == b.incScatteringCrossSection;
}

TEST(ElementTable, KeysAndSortNumbers)
{
    // Equal sizes, together with the lookup of each ordered key in the table below, prove that
    // both maps hold the same keys.
    ASSERT_EQ(table().size(), 579u);
    ASSERT_EQ(order().size(), 579u);
    std::set<int> numbersSeen;
    for (const auto& kv : order()) {
        // Sort numbers must be unique, or keyOfOrder would return just the first key with a number
        // and the walks would lose the other.
        EXPECT_TRUE(numbersSeen.insert(kv.second).second) << "sort number twice: " << kv.second;
        const auto it = table().find(kv.first);
        ASSERT_NE(it, table().end()) << kv.first;
        EXPECT_EQ(it->second.order, kv.second) << kv.first;
        EXPECT_EQ(it->second.label, kv.first);
        for (char c : kv.first)
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << kv.first;
    }
    // std::map sorts by character code, so digits come before letters and a prefix before its
    // extensions: "100MO" is first, and "ZR" stands before "ZR4".
    EXPECT_EQ(table().begin()->first, "100MO");
    EXPECT_EQ(std::next(table().begin())->first, "102PD");
    EXPECT_EQ(std::next(table().begin(), 2)->first, "104PD");
    auto last = table().rbegin();
    EXPECT_EQ(last->first, "ZR4");
    EXPECT_EQ((++last)->first, "ZR");
    EXPECT_EQ((++last)->first, "ZN2");
}

TEST(ElementTable, GroupWalks)
{
    // A sort number is the atomic number times 100 plus the place in the group. Iron has Z = 26,
    // so the element is 2600, its first isotope 2601 and the twelfth entry, FE3, 2611.
    EXPECT_EQ(order().at("FE"), 2600);
    EXPECT_EQ(order().at("54FE"), 2601);
    EXPECT_EQ(order().at("MFE0"), 2605);
    EXPECT_EQ(order().at("MFE3"), 2608);
    EXPECT_EQ(order().at("FE2"), 2610);
    EXPECT_EQ(order().at("FE3"), 2611);
    const std::vector<std::string> iron = {"FE",   "54FE", "56FE", "57FE", "58FE", "MFE0",
                                           "MFE1", "MFE2", "MFE3", "MFE4", "FE2",  "FE3"};
    EXPECT_EQ(walk(2600), iron);
    EXPECT_EQ(walk(9900), (std::vector<std::string>{"LRM", "LQR"}));
    EXPECT_EQ(walk(5800), (std::vector<std::string>{"CE", "136CE", "138CE", "140CE", "142CE", "MCE2", "JCE2",
                                                    "CE3", "JCE3", "CE4"}));
    EXPECT_EQ(walk(100), (std::vector<std::string>{"H", "1H", "D", "2H", "3H"}));

    // Listing by atomic number covers every entry once, group 99 after californium.
    std::vector<std::string> all;
    for (int z = 1; z <= 99; ++z) {
        const std::vector<std::string> g = walk(z * 100);
        ASSERT_FALSE(g.empty()) << "no group " << z;
        // A group of 100 entries would reach the first number of the next group, and the numbering
        // by hundreds would no longer separate elements.
        EXPECT_LT(g.size(), 100u);
        const Element head = table().at(g.front());
        if (z < 99) {
            EXPECT_EQ(head.element, g.front()) << z;
        }
        for (const std::string& k : g)
            EXPECT_EQ(table().at(k).atomicNumber, static_cast<double>(z)) << k;
        all.insert(all.end(), g.begin(), g.end());
    }
    // The count also catches a gap in the numbering: entries behind a gap are not reached by walk
    // and would be missing here.
    EXPECT_EQ(all.size(), 579u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 579u);
    // The last three entries are CF, LRM and LQR, so californium closes group 98 as its only
    // member.
    EXPECT_EQ(all[all.size() - 3], "CF");
    EXPECT_EQ(walk(2200).size(), 13u);
    EXPECT_EQ(walk(2800).size(), 13u);
    EXPECT_EQ(walk(4200).size(), 13u);

    // Only sort numbers Z*100 (and LQR) carry a key equal to their element symbol.
    for (const auto& kv : table()) {
        // Comparing the two conditions for equality tests both directions: a head must be named
        // like its element, and an entry that is no head must not. LQR needs its exception because
        // it is its own element symbol at 9901.
        const bool head = kv.second.order % 100 == 0;
        EXPECT_EQ(kv.first == kv.second.element, head || kv.first == "LQR") << kv.first;
    }
}

TEST(ElementTable, EntriesGivenInFull)
{
    const std::string zero5 = "0 0 0 0 0";
    const std::string hx =
        "0.493002 0.322912 0.140191 0.040810 10.510900 26.125700 3.142360 57.799700 0.003038";
    // Expected values of one entry. The coefficient rows are kept as text and parsed by the
    // helpers, and an empty xray text means that the row is checked elsewhere, as for PU after the
    // loop.
    struct Full
    {
        const char* key;
        double z;
        int order;
        const char* element;
        std::complex<double> b;
        double abs, inc;
        std::string j0, xray, fp, fpp;
    } full[] = {
        {"H", 1, 100, "H", {-0.3739, 0}, 0.3326, 80.26, "0 0 0 0 0 0 0", hx, zero5, zero5},
        {"D", 1, 102, "H", {0.6671, 0}, 0.000519, 2.05, "0 0 0 0 0 0 0", hx, zero5, zero5},
        {"2H", 1, 103, "H", {0.6671, 0}, 0.000519, 2.05, "0 0 0 0 0 0 0", hx, zero5, zero5},
        {"3HE",
         2,
         201,
         "HE",
         {0.574, -0.1483},
         5333,
         1.6,
         "0 0 0 0 0 0 0",
         "0.873400 0.630900 0.311200 0.178000 9.103700 3.356800 22.927600 0.982100 0.006400",
         zero5,
         zero5},
        {"O2",
         8,
         805,
         "O",
         {0.5803, 0},
         0.00019,
         0.0008,
         "0 0 0 0 0 0 0",
         "4.758000 3.637000 0.000000 0.000000 7.831000 30.049999 0.000000 0.000000 1.5940000",
         "0.090 0.069 0.047 0.008 0.003",
         "0.073 0.052 0.032 0.006 0.004"},
        {"MFE3",
         26,
         2608,
         "FE",
         {0.945, 0},
         2.56,
         0.4,
         "0.3972 13.2442 0.6295 4.9034 -0.0314 0.3496 0.0044",
         "11.176400 7.386300 3.394800 0.072400 4.614700 0.300500 11.672900 38.556600 0.970700",
         "-1.339 -2.095 -1.179 0.301 0.244",
         "0.764 0.566 3.204 0.845 0.545"},
        {"MCE2",
         58,
         5805,
         "CE",
         {0.484, 0},
         0.63,
         0.001,
         "0.2953 17.6846 0.2923 6.7329 0.4313 5.3827 -0.0194",
         "21.167100 19.769500 11.851300 3.330490 2.812190 0.226836 17.608300 127.113000 1.862640",
         "-9.574 -8.388 -2.170 -0.564 -0.904",
         "3.843 11.953 9.648 2.632 1.735"},
        {"PU",
         94,
         9400,
         "PU",
         {0, 0},
         0,
         0,
         "0 0 0 0 0 0 0",
         "",
         "-12.280 -8.187 -5.712 -9.725 -8.473",
         "23.658 20.425 14.536 4.330 6.999"},
        {"LRM",
         99,
         9900,
         "LRM",
         {0.79e1, 0},
         2.53,
         0.11,
         "0 0 0 0 0 0 0",
         "6.782500 3.518700 2.304400 -0.909400 7.088300 28.848500 1.557200 28.848300 2.946300",
         zero5,
         zero5},
        {"LQR",
         99,
         9901,
         "LQR",
         {8.12, 0},
         3690,
         0.53,
         "0 0 0 0 0 0 0",
         "6.782500 3.518700 2.304400 -0.909400 7.088300 28.848500 1.557200 28.848300 2.946300",
         zero5,
         zero5},
    };
    for (const Full& f : full) {
        // Adds the key to failures raised inside expectRow and expectDispersion, whose own
        // messages do not all name the entry.
        SCOPED_TRACE(f.key);
        ASSERT_EQ(table().count(f.key), 1u);
        const Element& e = table().at(f.key);
        EXPECT_DOUBLE_EQ(e.atomicNumber, f.z);
        EXPECT_EQ(e.order, f.order);
        EXPECT_EQ(e.element, f.element);
        EXPECT_DOUBLE_EQ(e.scatteringLength.real(), f.b.real());
        EXPECT_DOUBLE_EQ(e.scatteringLength.imag(), f.b.imag());
        EXPECT_DOUBLE_EQ(e.absorptionCrossSection, f.abs);
        EXPECT_DOUBLE_EQ(e.incScatteringCrossSection, f.inc);
        expectRow(e.magneticFormFactor, f.j0, "j0");
        if (!f.xray.empty()) expectRow(e.xrayFormFactor, f.xray, "xray");
        expectDispersion(e, f.fp, f.fpp);
    }
    // Plutonium's X-ray set is the neutral atom's of Table 6.1.1.4.
    expectRow(table().at("PU").xrayFormFactor,
              "36.5254 23.8083 16.7707 3.47947 0.499384 3.26371 14.9455 105.98 13.3812", "PU xray");
    // isZero(0) accepts exact zeros only. An entry without a j6 set must hold true zeros there,
    // while its j4 set must have at least one other value.
    EXPECT_TRUE(table().at("MFE3").j6Coefficients.isZero(0));
    EXPECT_FALSE(table().at("MFE3").j4Coefficients.isZero(0));
}

// Covers the J entries, which carry a second <j0> set beside the M entry of an ion, and three ions
// whose X-ray rows are spelled out.
TEST(ElementTable, SecondMagneticSetsAndOwnIonSets)
{
    const std::pair<const char*, const char*> jRows[] = {
        {"JCE2", "0.0320 8.9262 0.2658 7.6785 0.6822 2.3298 0.0206"},
        {"JCE3", "0.0512 6.1154 0.2777 7.9525 0.6541 2.2870 0.0164"},
        {"JPR3", "0.0233 0.5830 0.3494 5.6018 0.6154 1.9328 0.0115"},
        {"JND2", "0.0894 2.2820 0.2062 1.7086 0.6699 2.2977 0.0484"},
        {"JND3", "0.0733 4.4124 0.3715 4.0196 0.5395 1.5580 0.0173"},
        {"JGD3", "0.0605 10.7752 0.2715 13.0979 0.6652 3.1628 0.0016"},
        {"JTB2", "0.0498 18.7342 0.2774 10.0841 0.6612 2.7456 0.0108"},
        {"JTB3", "0.0498 15.1122 0.2706 9.1583 0.6794 2.8803 -0.0001"},
        {"JDY2", "0.1756 5.9381 0.2289 11.4640 0.5833 2.1676 0.0112"},
        {"JDY3", "0.0147 12.6393 0.3758 5.5118 0.5157 2.0908 0.0936"},
        {"JHO2", "0.0232 0.7032 0.2707 9.9935 0.6776 2.5214 0.0271"},
        {"JHO3", "0.0432 0.9101 0.2794 8.6834 0.6685 2.4175 0.0082"},
        {"JER2", "0.0377 6.0814 0.2564 9.5988 0.6792 2.1393 0.0255"},
        {"JER3", "0.0389 5.3118 0.2598 8.1732 0.6784 2.0828 0.0222"},
        {"JTM2", "0.0377 4.4552 0.2542 9.1511 0.6773 2.0217 0.0297"},
        {"JTM3", "0.0283 2.2916 0.2656 7.7767 0.6757 2.0189 0.0299"},
        {"JYB3", "0.0924 2.0463 0.2584 7.4719 0.6097 1.9139 0.0388"},
    };
    int jCount = 0;
    for (const auto& kv : table())
        jCount += kv.first[0] == 'J' ? 1 : 0;
    // The list above has 17 rows, so this count proves that no J entry of the table is left out.
    // No element symbol starts with J, which makes the first letter a sufficient test.
    EXPECT_EQ(jCount, 17);
    for (const auto& r : jRows) {
        const Element& e = table().at(r.first);
        expectRow(e.magneticFormFactor, r.second, r.first);
        // J entries supply <j0> alone; the higher orders must stay exactly zero.
        EXPECT_TRUE(e.j2Coefficients.isZero(0) && e.j4Coefficients.isZero(0) && e.j6Coefficients.isZero(0))
            << r.first;
        EXPECT_TRUE(sameNeutron(e, table().at(e.element))) << r.first;
    }
    expectRow(table().at("N3").xrayFormFactor,
              "4.1427746 4.4165567 0.7947030 3.6501707 0.0428205 33.7526580 0.9952843 11.2676359 -3.000232",
              "N3");
    expectRow(table().at("P5").xrayFormFactor,
              "1.6957514 0.1779333 0.5492495 6.4622563 0.5031033 10.4881127 12.9796555 1.8714595 1.105043",
              "P5");
    expectRow(table().at("S6").xrayFormFactor,
              "6.034215 1.913354 0.808553 0.030582 1.550274 0.568617 9.5317981 4.2402276 1.211915", "S6");
}

// Starts with single examples of which entry lends its values to which, then applies the general
// rules to the whole table.
TEST(ElementTable, SharingRules)
{
    const Element& mn = table().at("MN");
    EXPECT_TRUE(mn.magneticFormFactor.isZero(0));
    const Element& mmn2 = table().at("MMN2");
    expectRow(mmn2.magneticFormFactor, "0.4220 17.6840 0.5948 6.0050 0.0043 -0.6090 -0.0219", "MMN2");
    // An M entry uses the X-ray set of the ion with the same charge where the table has one. MMN2
    // takes that of MN2, while MFE4 falls back to the neutral FE because the iron group has no
    // FE4.
    EXPECT_EQ(mmn2.xrayFormFactor, table().at("MN2").xrayFormFactor);
    EXPECT_EQ(table().at("MFE3").xrayFormFactor, table().at("FE3").xrayFormFactor);
    EXPECT_EQ(table().at("MFE4").xrayFormFactor, table().at("FE").xrayFormFactor);
    EXPECT_EQ(table().at("JCE3").xrayFormFactor, table().at("CE").xrayFormFactor);
    // J entries differ from M entries here: JCE3 uses the neutral atom's set although CE3 exists
    // in the table.
    EXPECT_NE(table().at("JCE3").xrayFormFactor, table().at("CE3").xrayFormFactor);
    EXPECT_EQ(table().at("RA2").xrayFormFactor, table().at("RA").xrayFormFactor);

    EXPECT_EQ(table().at("10B").scatteringLength, std::complex<double>(-0.01, -0.1066));
    EXPECT_EQ(table().at("157GD").scatteringLength, std::complex<double>(-0.114, -7.19));
    EXPECT_EQ(table().at("H").scatteringLength, std::complex<double>(-0.3739, 0));

    EXPECT_EQ(table().at("PU").scatteringLength, std::complex<double>(0, 0));
    const Element& pu239 = table().at("239PU");
    EXPECT_EQ(pu239.scatteringLength, std::complex<double>(0.77, 0));
    EXPECT_DOUBLE_EQ(pu239.absorptionCrossSection, 1017.3);
    EXPECT_DOUBLE_EQ(pu239.incScatteringCrossSection, 0.2);
    // The magnetic plutonium entries take their neutron values from 238PU, since the element PU
    // has none. This is why MPU keys are left out of the general rule below.
    for (const char* k : {"MPU3", "MPU4", "MPU5", "MPU6"}) {
        EXPECT_TRUE(sameNeutron(table().at(k), table().at("238PU"))) << k;
        EXPECT_EQ(table().at(k).scatteringLength, std::complex<double>(1.41, 0));
    }
    for (const char* k : {"PU3", "PU4", "PU6"})
        EXPECT_TRUE(sameNeutron(table().at(k), table().at("PU"))) << k;

    // Every entry takes what its kind takes from the element.
    for (const auto& kv : table()) {
        const Element& e = kv.second;
        // LRM and LQR are no chemical elements and stand on their own values, so the sharing rules
        // do not apply to them.
        if (e.atomicNumber == 99) continue;
        const Element& el = table().at(e.element);
        // Isotope keys begin with the mass number, as in 54FE; D is the one isotope written
        // without it.
        const bool isotope = std::isdigit(static_cast<unsigned char>(kv.first[0])) || kv.first == "D";
        if (isotope) {
            // An isotope has the electrons of its element, so the X-ray set is shared, while its
            // neutron values may be its own. For ions the reverse holds: the nucleus is the same
            // and the X-ray set may differ.
            EXPECT_EQ(e.xrayFormFactor, el.xrayFormFactor) << kv.first;
        } else if (kv.first != e.element && kv.first.compare(0, 3, "MPU") != 0) {
            EXPECT_TRUE(sameNeutron(e, el)) << kv.first;
        }
        if (kv.first != e.element) {
            EXPECT_EQ(e.anomalousDispersion, el.anomalousDispersion) << kv.first;
        }
        const int z = static_cast<int>(e.atomicNumber);
        // Hydrogen, helium and californium have no dispersion values, and neither have their
        // isotopes.
        if (z == 1 || z == 2 || z == 98) {
            EXPECT_TRUE(e.anomalousDispersion.isZero(0)) << kv.first;
        }
    }
    EXPECT_TRUE(table().at("LRM").anomalousDispersion.isZero(0));
    EXPECT_TRUE(table().at("LQR").anomalousDispersion.isZero(0));
    EXPECT_TRUE(sameNeutron(table().at("D"), table().at("2H")));
    EXPECT_EQ(table().at("D").xrayFormFactor, table().at("2H").xrayFormFactor);
}

TEST(ElementTable, AbsentEntries)
{
    // A scattering length of exactly zero marks an absent value. The five krypton isotopes must
    // stay first and in this order, because krAbs below is matched to them by index.
    const std::vector<std::string> zeroKeys = {"78KR", "80KR", "82KR", "83KR", "84KR", "PO",
                                               "AT",   "RN",   "FR",   "AC",   "AC3",  "PU",
                                               "PU3",  "PU4",  "PU6",  "CM",   "BK",   "CF"};
    std::set<std::string> zero;
    int complexCount = 0;
    for (const auto& kv : table()) {
        if (kv.second.scatteringLength == std::complex<double>(0, 0)) zero.insert(kv.first);
        if (kv.second.scatteringLength.imag() != 0) {
            ++complexCount;
            // The table's sign convention: absorption appears as a negative imaginary part. A
            // positive value would come from data in the opposite convention.
            EXPECT_LT(kv.second.scatteringLength.imag(), 0) << kv.first;
        }
    }
    // Comparing whole sets fails both when a listed entry gains a value and when another entry
    // loses its own.
    EXPECT_EQ(zero, std::set<std::string>(zeroKeys.begin(), zeroKeys.end()));
    EXPECT_EQ(complexCount, 38);
    const double krAbs[] = {6.4, 11.8, 29, 185, 0.113};
    for (int k = 0; k < 5; ++k) {
        const Element& kr = table().at(zeroKeys[static_cast<std::size_t>(k)]);
        // A zero scattering length does not blank the rest of the record: 83KR still has an
        // absorption of 185. Code that reads these entries must look at each quantity separately.
        EXPECT_DOUBLE_EQ(kr.absorptionCrossSection, krAbs[k]) << kr.label;
        EXPECT_DOUBLE_EQ(kr.incScatteringCrossSection, 0.0);
    }
    EXPECT_DOUBLE_EQ(table().at("PO").incScatteringCrossSection, 0.259);
    EXPECT_DOUBLE_EQ(table().at("PO").absorptionCrossSection, 0.0);
    // their X-ray data stay available
    EXPECT_FALSE(table().at("PO").xrayFormFactor.isZero(0));

    // Lookups are by the upper-cased label; a missing key gives the empty record.
    EXPECT_TRUE(lookup("fe").label.empty());
    EXPECT_EQ(lookup("fe").scatteringLength, std::complex<double>(0, 0));
    std::string typed = "fe";
    // The cast to unsigned char is needed because std::toupper has undefined behaviour for
    // negative values, which a plain char can have.
    for (char& c : typed)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(lookup(typed).scatteringLength, std::complex<double>(0.945, 0));
}

// The key alone must tell whether an entry is magnetic, and only M entries may carry j2, j4 or j6
// sets.
TEST(ElementTable, MagneticEntries)
{
    int withJ0 = 0;
    for (const auto& kv : table()) {
        const Element& e = kv.second;
        const bool magnetic = e.magneticFormFactor.norm() > 0.001;
        // Keys such as MG, MN and MN2 also start with M but are the element or its ions. They
        // begin with their own element symbol and are ruled out by that: MN2 begins with "MN",
        // whereas MMN2 begins with "MM" and counts as magnetic.
        const bool mEntry = kv.first.size() > 1 && kv.first[0] == 'M' && kv.first != e.element &&
                            kv.first.compare(0, e.element.size(), e.element) != 0;
        const bool jEntry = kv.first[0] == 'J';
        // An equality of conditions again, so a magnetic set on a plain entry fails just as a
        // missing set on an M or J entry does.
        EXPECT_EQ(magnetic, mEntry || jEntry) << kv.first;
        if (mEntry) {
            ++withJ0;
            // MPR3 may lack the j2 set; the other M entries must have one.
            EXPECT_FALSE(e.j2Coefficients.isZero(0) && kv.first != "MPR3") << kv.first;
        } else {
            EXPECT_TRUE(e.j2Coefficients.isZero(0) && e.j4Coefficients.isZero(0) &&
                        e.j6Coefficients.isZero(0))
                << kv.first;
        }
    }
    EXPECT_EQ(withJ0, 96);
}

// The raw rows hold exactly the count of numbers each column asks for.
TEST(ElementTable, RawRowsAreWellFormed)
{
    using namespace quorvex_tables;
    ASSERT_EQ(kElementRowCount, 579u);
    // Works on the source texts, where a dropped or doubled number is still visible as a wrong
    // count; the fixed-size vectors of an Element could not show it.
    for (std::size_t i = 0; i < kElementRowCount; ++i) {
        const ElementSourceRow& r = kElementRows[i];
        EXPECT_EQ(numbers(r.magneticFormFactor).size(), 7u) << r.key;
        EXPECT_EQ(numbers(r.xrayFormFactor).size(), 9u) << r.key;
        EXPECT_EQ(numbers(r.fPrime).size(), 5u) << r.key;
        EXPECT_EQ(numbers(r.fDoublePrime).size(), 5u) << r.key;
    }
    EXPECT_EQ(kJ2RowCount, kJ4RowCount);
    // The <j6> rows are 57 fewer than the <j2> rows. An M entry without such a row, MFE3 for one,
    // holds zeros instead.
    EXPECT_EQ(kJ6RowCount + 57, kJ2RowCount);
}

} // namespace

namespace {

// Physics: <j0>(0) = A + B + C + D is 1 for a normalised spin density, and the X-ray f0(0)
// counts the electrons of the atom or ion (Z minus the charge, the anions listed apart).
TEST(ElementTable, FormFactorsAtZeroScattering)
{
    // The digit in an ion key gives the size of the charge but not its sign, so the negative ions
    // must be named here. An anion added to the table has to be added to this set too, or its
    // electrons are counted the wrong way.
    const std::set<std::string> anions = {"N3", "O1", "O2", "F1", "CL1", "BR1", "I1"};
    int magnetic = 0, counted = 0;
    for (const auto& kv : table()) {
        const Element& e = kv.second;
        const auto& j = e.magneticFormFactor;
        if (!j.isZero(0)) {
            // Amplitudes and exponents alternate in a magnetic row, so the sum takes the even
            // indices. For MFE3 it is 0.3972 + 0.6295 - 0.0314 + 0.0044 = 0.9997.
            EXPECT_NEAR(j(0) + j(2) + j(4) + j(6), 1.0, 0.015) << kv.first;
            ++magnetic;
        }
        if (e.atomicNumber > 98 || kv.first == "RA2") // RA2 carries the neutral atom's set
            continue;
        const std::string& el = e.element;
        // An ion key is the element symbol plus one digit. MFE3 is too long for its element FE and
        // so does not pass as an ion.
        const bool ion = kv.first.size() == el.size() + 1 && kv.first.compare(0, el.size(), el) == 0 &&
                         std::isdigit(static_cast<unsigned char>(kv.first.back()));
        const bool isotope = std::isdigit(static_cast<unsigned char>(kv.first[0])) || kv.first == "D";
        if (!(ion || isotope || kv.first == el)) continue; // M and J entries borrow another entry's set
        double electrons = e.atomicNumber;
        if (ion) {
            const int q = kv.first.back() - '0';
            // An anion gains electrons and a cation loses them: O2 counts 8 + 2 = 10, FE3 counts
            // 26 - 3 = 23.
            electrons += anions.count(kv.first) ? q : -q;
        }
        const auto& x = e.xrayFormFactor;
        // At s = 0 the exponentials are 1, leaving the four amplitudes and the constant. For O2
        // that is 4.758 + 3.637 + 0 + 0 + 1.594 = 9.989, within 0.07 of 10.
        EXPECT_NEAR(x(0) + x(1) + x(2) + x(3) + x(8), electrons, 0.07) << kv.first;
        ++counted;
    }
    EXPECT_EQ(magnetic, 96 + 17);
    // The terms are 98 elements, 252 isotopes with a mass number, D, and 113 ions less the skipped
    // RA2, together 463. Adding or removing an entry changes one of these terms.
    EXPECT_EQ(counted, 98 + 252 + 1 + 113 - 1);
}

} // namespace

namespace {

// Optical theorem: the imaginary part of b of an absorbing nucleus gives its absorption,
// sigma_abs = 4 pi |b''| / k, at the thermal wavelength 1.798 A.
TEST(ElementTable, ImaginaryScatteringLengthsMatchAbsorption)
{
    // All lengths are in centimetres here; 1.798 A is 1.798e-8 cm.
    const double lambdaCm = 1.798e-8;
    int n = 0;
    for (const auto& kv : table()) {
        const Element& e = kv.second;
        // A zero imaginary part means that none is tabulated, not that the nucleus absorbs
        // nothing, so such entries cannot be tested this way.
        if (e.scatteringLength.imag() == 0) continue;
        // The table gives b in units of 1e-12 cm, and the minus sign turns its negative imaginary
        // part into a positive length.
        const double bImagCm = -e.scatteringLength.imag() * 1e-12;
        // One barn is 1e-24 cm^2. For 3HE, 2 * 1.798e-8 * 0.1483e-12 / 1e-24 gives about 5332.9
        // barn against the tabulated 5333.
        const double sigmaBarn = 2.0 * lambdaCm * bImagCm / 1e-24; // 4 pi b'' / k with k = 2 pi / lambda
        EXPECT_NEAR(sigmaBarn, e.absorptionCrossSection, 0.02 * e.absorptionCrossSection) << kv.first;
        ++n;
    }
    // The same 38 complex entries that AbsentEntries counts, so a scattering length that loses its
    // imaginary part is noticed here as well.
    EXPECT_EQ(n, 38);
}

} // namespace
