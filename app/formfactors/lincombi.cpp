/*
 * Reads a weighted sum of table elements and computes the record of the mixture. parse checks the
 * syntax, the symbols, the magnetic kind and the sum of the weights, and stops at the first
 * failure with a reason; evaluate works only on an accepted result and looks the same symbols up
 * again. Both read the shared built-in table, so it must still hold those keys when evaluate runs.
 */
#include "lincombi.h"

#include "ff_curves.h"

#include "model/fit_curves.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace lincombi {

namespace {

// Splits at plus signs, a run of them between terms counting as one. The search starts one
// character in, so a leading sign stays with its number: +0.4*A+0.6*B gives +0.4*A and 0.6*B.
std::vector<std::string> terms(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t plus = s.find('+', start + 1);
        out.push_back(s.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) break;
        std::size_t next = plus;
        while (next < s.size() && s[next] == '+')
            ++next;
        start = next;
    }
    return out;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

Parsed refuse(Parsed p, const QString& why)
{
    p.accepted = false;
    p.why = why;
    return p;
}

// Weight '*' symbol; false and why when the term is not of that form.
bool readTerm(const std::string& term, Parsed& p, QString* why)
{
    // Searching from index 1 demands at least one character of weight, so *A is refused.
    const std::size_t star = term.size() > 1 ? term.find('*', 1) : std::string::npos;
    if (star == std::string::npos) {
        *why = QStringLiteral("%1: no weight*symbol").arg(QString::fromStdString(term));
        return false;
    }
    const std::string number = term.substr(0, star);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success.
    errno = 0;
    const double w = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) {
        std::cerr << "Invalid argument: stod\n";
        p.badNumber = true;
        *why = QStringLiteral("%1 is no number").arg(QString::fromStdString(number));
        return false;
    }
    if (errno == ERANGE) {
        *why = QStringLiteral("%1 is out of range").arg(QString::fromStdString(number));
        return false;
    }
    // "nan" reads as a number, and a NaN weight would pass the sum check.
    if (!std::isfinite(w)) {
        *why = QStringLiteral("%1 is no finite number").arg(QString::fromStdString(number));
        return false;
    }
    std::size_t from = star;
    while (from < term.size() && term[from] == '*')
        ++from;
    if (from >= term.size()) {
        *why = QStringLiteral("%1: no symbol after the weight").arg(QString::fromStdString(term));
        return false;
    }
    p.weights.push_back(w);
    p.symbols.push_back(upper(term.substr(from)));
    return true;
}

} // namespace

Parsed parse(const QString& text)
{
    Parsed p;
    std::string s = text.toStdString();
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    // Blank text is neither evaluated nor accepted and carries no reason, which sets it apart from
    // a refused one.
    if (s.empty()) return p;
    p.evaluated = true;
    QString why;
    for (const std::string& t : terms(s))
        if (!readTerm(t, p, &why)) return refuse(p, why);
    if (p.symbols.empty()) return refuse(p, QStringLiteral("no term"));
    int magnetics = 0;
    for (const std::string& key : p.symbols) {
        const auto it = ElementTables::_table.find(key);
        if (it == ElementTables::_table.end() || !ffcurves::present(it->second))
            return refuse(p, QStringLiteral("%1 is not in the table").arg(QString::fromStdString(key)));
        magnetics += ffcurves::magnetic(it->second) ? 1 : 0;
    }
    // Either all components have a magnetic form factor or none: with two symbols, a count of 1 is
    // refused.
    if (magnetics != 0 && magnetics != int(p.symbols.size()))
        return refuse(p, QStringLiteral("magnetic and non-magnetic components mixed"));
    double sum = 0;
    for (double w : p.weights)
        sum += w;
    // Three weights of 0.3333 sum to 0.9999 and pass; three of 0.33 sum to 0.99 and are refused.
    if (std::fabs(sum - 1) > 0.001) return refuse(p, QStringLiteral("the weights sum to %1, not 1").arg(sum));
    p.magnetic = magnetics > 0;
    p.accepted = true;
    return p;
}

namespace {

// Fits N coefficients to a curve sampled on the common grid; the constant sigma favours no part of
// it.
template <int N> Eigen::VectorXd fitted(const Eigen::VectorXd& y, const Eigen::Matrix<double, 1, N>& start)
{
    Eigen::VectorXd x(ffcurves::gridPoints);
    for (int i = 0; i < ffcurves::gridPoints; ++i)
        x[i] = ffcurves::gridS(i);
    const Eigen::VectorXd sigma = Eigen::VectorXd::Constant(ffcurves::gridPoints, 0.01);
    return fit<formfactor<double>>(x, y, sigma, start.transpose(), Eigen::VectorXi::Ones(N),
                                   Eigen::VectorXd())
        .values;
}

} // namespace

Result evaluate(const Parsed& c)
{
    Result r;
    // Eigen leaves fixed-size matrices uninitialised, and a refused input returns with these
    // zeros.
    r.j0.setZero();
    r.xray.setZero();
    r.dispersion.setZero();
    if (!c.accepted) return r;
    std::vector<const Element*> parts;
    for (const std::string& key : c.symbols)
        parts.push_back(&ElementTables::_table.at(key));
    Eigen::VectorXd yj = Eigen::VectorXd::Zero(ffcurves::gridPoints), yx = yj;
    Element::Coefficients7 j0Start = Element::Coefficients7::Zero();
    Element::Coefficients9 xStart = Element::Coefficients9::Zero();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const Element& e = *parts[k];
        const double w = c.weights[k];
        // Weighted means of the coefficients serve only as the start of the fit: a sum of
        // exponentials with different exponents is in general not one with the mean exponent. The
        // scalars below need no fit; halves of 2 and 4 give 3.
        j0Start += w * e.magneticFormFactor;
        xStart += w * e.xrayFormFactor;
        r.dispersion += w * e.anomalousDispersion;
        r.scatteringRe += w * e.scatteringLength.real();
        r.scatteringIm += w * e.scatteringLength.imag();
        r.absorption += w * e.absorptionCrossSection;
        r.incoherent += w * e.incScatteringCrossSection;
        r.atomicNumber += w * e.atomicNumber;
        for (int i = 0; i < ffcurves::gridPoints; ++i) {
            yj[i] += w * ffcurves::jl(e.magneticFormFactor, ffcurves::gridS(i));
            yx[i] += w * ffcurves::xray(e.xrayFormFactor, ffcurves::gridS(i));
        }
    }
    r.magnetic = c.magnetic;
    // Without magnetic components the j0 coefficients stay zero.
    if (c.magnetic) r.j0 = fitted<7>(yj, j0Start).transpose();
    r.xray = fitted<9>(yx, xStart).transpose();
    return r;
}

} // namespace lincombi
