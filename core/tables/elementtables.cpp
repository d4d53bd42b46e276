/*
 * Turns rows of source text into Element records and fills two constant maps with them during
 * static initialisation. For each source row, buildElementTable constructs an Element, whose
 * constructor sends the text fields through the element_text readers and looks up the higher-order
 * coefficients by its own label. The readers rest on scanNumber and report no errors: a text they
 * cannot read becomes zeros, so a damaged row still yields a record. The lookup, the two map
 * builders and the constructor share no mutable state.
 */
#include "elementtables.h"

#include "elementtables_data.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace element_text {
namespace {

// Compares characters directly, so the result does not depend on the C locale, and a negative char
// is no problem as it would be for std::isspace.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Scans a decimal number (optional sign, digits with an optional point, optional exponent)
// starting at `pos`. On success returns true, sets `end` past the number and `value`.
// An exponent marker without digits is not part of the number. Values outside the range of
// double read as 0: a table value of that size can only be a damaged text.
bool scanNumber(const std::string& s, std::size_t pos, std::size_t& end, double& value)
{
    std::size_t i = pos;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point are enough, so ".5" and "5." pass, while a lone sign or
    // point is refused.
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        // Looks ahead with j and moves i only once an exponent digit is found. For "2e" the number
        // ends before the "e": toNumber then returns 0 because text is left over, while
        // readNumbers keeps the 2 and stops at the "e".
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && isDigit(s[j])) {
            while (j < n && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    end = i;
    // from_chars is locale independent but rejects a leading '+'.
    std::size_t first = pos;
    if (s[first] == '+') ++first;
    double v = 0.0;
    const auto res = std::from_chars(s.data() + first, s.data() + i, v, std::chars_format::general);
    // An out-of-range value becomes 0 but the scan still succeeds, so in readNumbers the numbers
    // after it keep their positions.
    value = (res.ec == std::errc() && res.ptr == s.data() + i) ? v : 0.0;
    return true;
}

} // namespace

double toNumber(const std::string& text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    if (b == e) return 0.0;
    std::size_t end = 0;
    double v = 0.0;
    // The number must reach the end of the trimmed text: "1.5 2" gives 0, not 1.5.
    if (!scanNumber(text, b, end, v) || end != e) return 0.0;
    return v;
}

std::vector<double> readNumbers(const std::string& text, int count)
{
    // A zero or negative count gives an empty vector; otherwise the size is exactly count,
    // whatever the text holds.
    std::vector<double> values(count > 0 ? static_cast<std::size_t>(count) : 0u, 0.0);
    std::size_t pos = 0;
    for (double& slot : values) {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        std::size_t end = 0;
        double v = 0.0;
        // Blanks are skipped but not required, so "1.5-2" reads as 1.5 and -2. Numbers beyond
        // count are ignored.
        if (pos >= text.size() || !scanNumber(text, pos, end, v)) break;
        slot = v;
        pos = end;
    }
    return values;
}

std::complex<double> toScatteringLength(const std::string& text)
{
    const std::size_t q = text.find('i');
    if (q == std::string::npos) return {toNumber(text), 0.0};
    // Anything but blanks after the "i" makes the text no number at all.
    for (std::size_t k = q + 1; k < text.size(); ++k)
        if (!isBlank(text[k])) return {0.0, 0.0};
    // Split at the last sign before the "i" that is not the sign of an exponent.
    std::size_t p = std::string::npos;
    // The unsigned index is tested before it is decremented, so the loop visits q-1 down to 0 and
    // does nothing when the text starts with "i".
    for (std::size_t k = q; k-- > 0;) {
        if (text[k] != '+' && text[k] != '-') continue;
        // In "1e-3i" the minus follows "e" and a digit, so it is passed over; no other sign is
        // found and the result is 0 + 0.001i.
        const bool exponentSign = k >= 2 && (text[k - 1] == 'e' || text[k - 1] == 'E') &&
                                  (isDigit(text[k - 2]) || text[k - 2] == '.');
        if (!exponentSign) {
            p = k;
            break;
        }
    }
    if (p == std::string::npos) // a purely imaginary text without a sign: "0.5i"
        return {0.0, toNumber(text.substr(0, q))};
    // The sign stays with the imaginary part: "0.574-0.1483i" splits at index 5 into "0.574" and
    // "-0.1483". For "-0.5i" the split is at 0, and the empty real part reads as 0.
    return {toNumber(text.substr(0, p)), toNumber(text.substr(p, q - p))};
}

} // namespace element_text

namespace {

template <typename Row> void fillFromText(Row& row, const std::string& text)
{
    // The vector has as many entries as the row, so the copy below stays in range even for a short
    // or empty text.
    const std::vector<double> v = element_text::readNumbers(text, static_cast<int>(row.size()));
    for (Eigen::Index k = 0; k < row.size(); ++k)
        row(k) = v[static_cast<std::size_t>(k)];
}

} // namespace

// Fixed-size Eigen matrices are not zeroed by default, hence the explicit Zero() values.
Element::Element()
    : order(0), atomicNumber(0.0), scatteringLength(0.0, 0.0), absorptionCrossSection(0.0),
      incScatteringCrossSection(0.0), magneticFormFactor(Coefficients7::Zero()),
      j2Coefficients(Coefficients7::Zero()), j4Coefficients(Coefficients7::Zero()),
      j6Coefficients(Coefficients7::Zero()), xrayFormFactor(Coefficients9::Zero()),
      anomalousDispersion(Dispersion10::Zero())
{
}

Element::Element(std::string label_, double atomicNumber_, int order_, std::string element_,
                 std::string scatteringLength_, double absorptionCrossSection_,
                 double incScatteringCrossSection_, std::string magneticFormFactor_,
                 std::string xrayFormFactor_, std::string fPrime_, std::string fDoublePrime_)
    : Element()
{
    label = std::move(label_);
    atomicNumber = atomicNumber_;
    order = order_;
    element = std::move(element_);
    absorptionCrossSection = absorptionCrossSection_;
    incScatteringCrossSection = incScatteringCrossSection_;
    scatteringLength = element_text::toScatteringLength(scatteringLength_);
    fillFromText(magneticFormFactor, magneticFormFactor_);
    // These lookups use the member label, which must already be set; the parameter label_ was
    // moved from above.
    j2Coefficients = getJnCoefficients(2, label);
    j4Coefficients = getJnCoefficients(4, label);
    j6Coefficients = getJnCoefficients(6, label);
    fillFromText(xrayFormFactor, xrayFormFactor_);
    const std::vector<double> fp = element_text::readNumbers(fPrime_, 5);
    const std::vector<double> fpp = element_text::readNumbers(fDoublePrime_, 5);
    // Index k is the anode: for Cu, k = 2, f' goes to slot 2 and f'' to slot 7, the layout
    // getAnomalousDispersion reads back.
    for (int k = 0; k < 5; ++k) {
        anomalousDispersion(k) = fp[static_cast<std::size_t>(k)];
        anomalousDispersion(k + 5) = fpp[static_cast<std::size_t>(k)];
    }
}

Element::Element(const Element& other) = default;

Element::Element(Element&& other) noexcept
    : order(other.order), atomicNumber(other.atomicNumber), label(std::move(other.label)),
      element(std::move(other.element)), scatteringLength(other.scatteringLength),
      absorptionCrossSection(other.absorptionCrossSection),
      incScatteringCrossSection(other.incScatteringCrossSection),
      magneticFormFactor(other.magneticFormFactor), j2Coefficients(other.j2Coefficients),
      j4Coefficients(other.j4Coefficients), j6Coefficients(other.j6Coefficients),
      xrayFormFactor(other.xrayFormFactor), anomalousDispersion(other.anomalousDispersion)
{
    // A moved-from string is only "valid but unspecified"; the source is promised empty texts.
    other.label.clear();
    other.element.clear();
}

// No move assignment exists, so assigning from an rvalue also copies and leaves the source's texts
// intact.
Element& Element::operator=(const Element& other) = default;

Element::~Element() = default;

Eigen::VectorXcd Element::getAnomalousDispersion() const
{
    Eigen::VectorXcd out(5);
    for (int k = 0; k < 5; ++k)
        out(k) = std::complex<double>(anomalousDispersion(k), anomalousDispersion(k + 5));
    return out;
}

Element::Coefficients7 Element::getJnCoefficients(int l, const std::string& key)
{
    using namespace quorvex_tables;
    const JnSourceRow* rows = nullptr;
    std::size_t count = 0;
    switch (l) {
    case 2:
        rows = kJ2Rows;
        count = kJ2RowCount;
        break;
    case 4:
        rows = kJ4Rows;
        count = kJ4RowCount;
        break;
    case 6:
        rows = kJ6Rows;
        count = kJ6RowCount;
        break;
    default:
        // Other orders keep count at 0, so the loop never touches the null rows pointer.
        break;
    }
    Coefficients7 out = Coefficients7::Zero();
    for (std::size_t i = 0; i < count; ++i) {
        // The first matching row wins here, whereas in the element table a later row replaces an
        // earlier one.
        if (key == rows[i].key) {
            fillFromText(out, rows[i].coefficients);
            break;
        }
    }
    return out;
}

ElementTables::ElementTables() {}

namespace {

std::map<std::string, Element> buildElementTable()
{
    using namespace quorvex_tables;
    std::vector<std::pair<std::string, Element>> pairs;
    pairs.reserve(kElementRowCount);
    for (std::size_t i = 0; i < kElementRowCount; ++i) {
        const ElementSourceRow& r = kElementRows[i];
        Element e(r.key, r.atomicNumber, r.order, r.element, r.scatteringLength, r.absorptionCrossSection,
                  r.incScatteringCrossSection, r.magneticFormFactor, r.xrayFormFactor, r.fPrime,
                  r.fDoublePrime);
        pairs.emplace_back(r.key, std::move(e));
    }
    std::map<std::string, Element> table;
    for (auto& p : pairs)
        table.insert_or_assign(p.first, std::move(p.second)); // a repeated key: the later row wins
    return table;
}

// Walks the same rows with the same later-row-wins rule, so a repeated key gets the order number
// of the record kept in the element table.
std::map<std::string, int> buildOrderTable()
{
    using namespace quorvex_tables;
    std::map<std::string, int> order;
    for (std::size_t i = 0; i < kElementRowCount; ++i)
        order.insert_or_assign(kElementRows[i].key, kElementRows[i].order);
    return order;
}

} // namespace

// Defined in this order so that _order is destroyed first at exit.
const std::map<std::string, Element> ElementTables::_table = buildElementTable();
// Built from the source rows, not from _table. Static initialisers in other translation units run
// in no guaranteed order relative to these maps, so they must not look anything up in them.
const std::map<std::string, int> ElementTables::_order = buildOrderTable();
