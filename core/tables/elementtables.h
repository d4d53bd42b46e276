#ifndef QUORVEX_ELEMENTTABLES_H
#define QUORVEX_ELEMENTTABLES_H

// Scattering data of elements, isotopes and ions, and the program's built-in table of them.

#include <Eigen/Core>

#include <complex>
#include <map>
#include <string>
#include <vector>

// One entry of the element table: neutron scattering length and cross-sections, the
// coefficients of the magnetic radial integrals <j0>..<j6>, the X-ray form factor and the
// X-ray anomalous dispersion at the anodes Cr, Fe, Cu, Mo, Ag (always in that order).
// A value type; a record whose scattering length is zero counts as absent.
class Element
{
public:
    using Coefficients7 = Eigen::Matrix<double, 1, 7>; // A, a, B, b, C, c, D
    using Coefficients9 = Eigen::Matrix<double, 1, 9>; // a1..a4, b1..b4, c
    using Dispersion10 = Eigen::Matrix<double, 1, 10>; // f' Cr..Ag, then f'' Cr..Ag

    // The empty record: texts empty, every number zero.
    Element();
    // Builds a record from the texts of one table row. The higher-order coefficients are
    // looked up by `label` with getJnCoefficients. Unreadable texts give zeros, never a failure.
    Element(std::string label, double atomicNumber, int order, std::string element,
            std::string scatteringLength, double absorptionCrossSection, double incScatteringCrossSection,
            std::string magneticFormFactor, std::string xrayFormFactor, std::string fPrime,
            std::string fDoublePrime);
    Element(const Element& other);
    // Takes over the two texts (the source's become empty) and copies every number.
    Element(Element&& other) noexcept;
    Element& operator=(const Element& other);
    ~Element();

    // f'_k + i f''_k for the anodes Cr, Fe, Cu, Mo, Ag.
    Eigen::VectorXcd getAnomalousDispersion() const;

    // Coefficients of <jl> (l = 2, 4 or 6) of a magnetic-ion key such as "MFE3"; the key is
    // compared exactly. Unknown keys and other orders give seven zeros.
    static Coefficients7 getJnCoefficients(int l, const std::string& key);

    int order;
    double atomicNumber;
    std::string label;
    std::string element;
    std::complex<double> scatteringLength; // 10^-12 cm
    double absorptionCrossSection;         // barn, at 1.798197 A
    double incScatteringCrossSection;      // barn
    Coefficients7 magneticFormFactor;      // <j0>
    Coefficients7 j2Coefficients;
    Coefficients7 j4Coefficients;
    Coefficients7 j6Coefficients;
    Coefficients9 xrayFormFactor;
    Dispersion10 anomalousDispersion;
};

// The built-in table, filled during static initialisation and read-only afterwards (the
// maps are const, so a stray operator[] cannot add records to the shared table).
// Users read the maps directly: upper-case the label, then look it up with value-or-default
// semantics (a missing key gives the empty record).
class ElementTables
{
public:
    ElementTables();

    static const std::map<std::string, Element> _table; // key -> record
    static const std::map<std::string, int> _order;     // key -> Z*100 + position in its group
};

// Number conversions used by the parsing constructor, exposed for tests.
namespace element_text {
// The whole text (blanks around allowed) as one decimal number; anything else gives 0.
double toNumber(const std::string& text);
// Reads up to `count` numbers from a white-space separated stream; reading stops at the
// first token that does not start a number, and every value from there on stays 0.
std::vector<double> readNumbers(const std::string& text, int count);
// A real number, or real part, sign, imaginary part and "i" ("0.574-0.1483i").
std::complex<double> toScatteringLength(const std::string& text);
} // namespace element_text

#endif
