/*
 * Turns numbers, uncertainties and text into the byte strings that go into XML attributes, and
 * reads attributes back through tinyxml2. The number helpers build on num(), so rounded, complex
 * and uncertainty values share its form and its 0 for a non-finite input. Writer hands the
 * finished strings to an in-memory printer, and its calls must nest: open(), then the attributes,
 * then children, then close(). The reading helpers accept a null element, so the result of child()
 * can go straight into them without a test.
 */
#include "samplefile_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>

namespace samplefile {

QByteArray num(double value)
{
    if (!std::isfinite(value)) return QByteArrayLiteral("0");
    // The shortest text that reads back to the same double: a refined or typed value keeps every digit.
    char buffer[40];
    // to_chars writes no terminating zero, so the length has to come from the returned end
    // pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general).ptr;
    return QByteArray(buffer, int(end - buffer));
}

QByteArray rounded(double value, int decimals)
{
    const double f = std::pow(10.0, decimals);
    // With 2 decimals, 0.125 scales to 12.5, rounds to 13 and is written 0.13. The test below is
    // negated so that a NaN, for which every comparison is false, also goes to num().
    const double scaled = value * f;
    // From 2^52 on a scaled double has no fraction left to round, and a large value overflows to inf:
    // such a value is written as it is, so that it reads back unchanged.
    if (!(std::abs(scaled) < 4503599627370496.0)) return num(value);
    return num(std::round(scaled) / f);
}

QByteArray full(double value)
{
    if (!std::isfinite(value)) return QByteArrayLiteral("0");
    char buffer[40];
    // Seventeen digits show the binary value rather than the shortest text: 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return QByteArray(buffer);
}

QByteArray integer(long long value)
{
    return QByteArray::number(value);
}

const char* boolean(bool value)
{
    return value ? "true" : "false";
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

QByteArray complexText(std::complex<double> value)
{
    QByteArray text = num(value.real());
    // A negative imaginary part brings its own minus sign, so (1.5, -2) gives 1.5-2i, and only a
    // positive one needs the plus added.
    if (std::abs(value.imag()) > 1e-6) {
        if (value.imag() > 0) text += '+';
        text += num(value.imag());
        text += 'i';
    }
    return text;
}

std::pair<Eigen::Index, Eigen::Index> covarianceFault(const Eigen::MatrixXd& C)
{
    const Eigen::Index n = std::min(C.rows(), C.cols());
    // This pass comes first because a NaN would slip through the symmetry test below, where its
    // comparison is false.
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < n; ++j)
            if (!std::isfinite(C(i, j))) return {i, j};
    // An inverse by LU is symmetric only to rounding, and the file keeps it as the run gave it.
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = i + 1; j < n; ++j) {
            const double a = C(i, j), b = C(j, i);
            // The diagonal term keeps the tolerance meaningful when both entries are near zero:
            // with diagonals 4 and 9 the scale is at least 6, so a difference up to 6e-6 passes.
            const double scale = std::max({std::abs(a), std::abs(b), std::sqrt(std::abs(C(i, i) * C(j, j)))});
            if (std::abs(a - b) > 1e-6 * scale) return {i, j};
        }
    return {-1, -1};
}

QByteArray esd(const ErrorPos& fit, long long i)
{
    // The range is tested before refined(i) is read; the two display lists get their own test
    // because they may be shorter.
    if (i < 0 || i >= fit.refined.size() || fit.refined(i) != 1) return QByteArrayLiteral("0");
    const auto at = static_cast<std::size_t>(i);
    if (at >= fit.esdDigits.size() || at >= fit.decimals.size()) return QByteArrayLiteral("0");
    // caldec's mark of a refined entry without a finite uncertainty.
    if (fit.esdDigits[at] < 0) return num(kUndefinedEsd);
    const double d = std::round(fit.esdDigits[at]);
    const double n = std::round(fit.decimals[at]);
    // Digits 12 with 3 decimals give 12 / 1000, written 0.012.
    return num(d / std::pow(10.0, n));
}

double storedEsd(double text)
{
    return text < 0.0 ? std::numeric_limits<double>::quiet_NaN() : text;
}

Writer::Writer() : printer_(nullptr, false)
{
    printer_.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
}

void Writer::open(const char* name)
{
    // The name is copied because the caller may pass a temporary, such as the result of
    // numbered(). A deque leaves its elements in place when it grows at the end, so the pointers
    // of outer elements stay valid.
    names_.emplace_back(name);
    printer_.OpenElement(names_.back().constData(), false);
}

void Writer::close()
{
    // The printer still reads the name for the end tag, so the copy is dropped only afterwards.
    // Each close() needs an earlier open().
    printer_.CloseElement(false);
    names_.pop_back();
}

void Writer::attr(const char* name, const QByteArray& value)
{
    printer_.PushAttribute(name, value.constData());
}

void Writer::attr(const char* name, const char* value)
{
    printer_.PushAttribute(name, value);
}

QByteArray Writer::result() const
{
    // CStrSize counts the terminating zero.
    return QByteArray(printer_.CStr(), printer_.CStrSize() > 0 ? printer_.CStrSize() - 1 : 0);
}

void readDouble(const tinyxml2::XMLElement* e, const char* name, double& target)
{
    if (e) e->QueryDoubleAttribute(name, &target);
}

void readInt(const tinyxml2::XMLElement* e, const char* name, int& target)
{
    if (e) e->QueryIntAttribute(name, &target);
}

void readBool(const tinyxml2::XMLElement* e, const char* name, bool& target)
{
    if (e) e->QueryBoolAttribute(name, &target);
}

bool readText(const tinyxml2::XMLElement* e, const char* name, QString& target)
{
    const char* text = e ? e->Attribute(name) : nullptr;
    // An attribute that is present but empty counts as found and clears the target.
    if (!text) return false;
    target = QString::fromUtf8(text);
    return true;
}

bool has(const tinyxml2::XMLElement* e, const char* name)
{
    return e && e->FindAttribute(name);
}

double doubleOr(const tinyxml2::XMLElement* e, const char* name, double fallback)
{
    // The by-value parameter doubles as the target, so it keeps the fallback unless a value is
    // read.
    readDouble(e, name, fallback);
    return fallback;
}

int intOr(const tinyxml2::XMLElement* e, const char* name, int fallback)
{
    readInt(e, name, fallback);
    return fallback;
}

bool boolOr(const tinyxml2::XMLElement* e, const char* name, bool fallback)
{
    readBool(e, name, fallback);
    return fallback;
}

QString textOr(const tinyxml2::XMLElement* e, const char* name, const QString& fallback)
{
    QString t = fallback;
    readText(e, name, t);
    return t;
}

const tinyxml2::XMLElement* child(const tinyxml2::XMLElement* e, const char* name)
{
    return e ? e->FirstChildElement(name) : nullptr;
}

std::vector<const tinyxml2::XMLElement*> children(const tinyxml2::XMLElement* e, const char* first)
{
    std::vector<const tinyxml2::XMLElement*> out;
    for (const tinyxml2::XMLElement* c = e ? e->FirstChildElement(first) : nullptr; c;
         c = c->NextSiblingElement())
        out.push_back(c);
    return out;
}

QByteArray numbered(const char* name, long long n)
{
    return QByteArray(name) + QByteArray::number(n);
}

long long numberAfter(const char* name, const char* stem)
{
    const std::size_t length = std::strlen(stem);
    if (!name || std::strncmp(name, stem, length) != 0) return 0;
    const char* digits = name + length;
    // Zero means no match, so numbering starts at 1: for the stem "site", the names "site",
    // "site0" and "site07" all give 0.
    if (*digits < '1' || *digits > '9') return 0;
    long long n = 0;
    for (const char* d = digits; *d; ++d) {
        // The limit is tested before the multiplication, which keeps n far below the overflow of a
        // long long.
        if (*d < '0' || *d > '9' || n > 100000000000LL) return 0;
        n = 10 * n + (*d - '0');
    }
    return n;
}

std::vector<const tinyxml2::XMLElement*> numberedChildren(const tinyxml2::XMLElement* e, const char* stem,
                                                          int count)
{
    std::vector<const tinyxml2::XMLElement*> found(std::size_t(std::max(0, count)), nullptr);
    for (const tinyxml2::XMLElement* c = e ? e->FirstChildElement() : nullptr; c; c = c->NextSiblingElement()) {
        const long long n = numberAfter(c->Name(), stem);
        // The first of duplicate names wins. With count 3, children numbered 3, 1, 3, 9 give the
        // element 1, null, and the first 3.
        if (n >= 1 && n <= count && !found[std::size_t(n - 1)]) found[std::size_t(n - 1)] = c;
    }
    return found;
}

} // namespace samplefile
