/*
 * Samples form factors on one common grid of s and turns them into plot curves and text tables.
 * Curves of tabulated elements come from sums of exponentials in jl and xray. Curves of a phase's
 * model come from formFactorsAlong, which takes an atom located by atomOf, lends it the model to
 * be shown and evaluates it along a reciprocal direction; modelCurves then picks the part to plot.
 * Since the curves and table rows take s from gridS, index i means the same s throughout.
 */
#include "ff_curves.h"
#include "files/filewrite.h"

#include "model/atominfo.h"
#include "model/hkl.h"
#include "model/magmode.h"

#include <algorithm>
#include <cmath>

namespace ffcurves {

// Steps of 0.01, computed from the index rather than by adding up, so rounding errors do not
// accumulate: i = 50 gives 0.5.
double gridS(int i)
{
    return i / 100.0;
}

std::vector<double> grid()
{
    std::vector<double> x(gridPoints);
    for (int i = 0; i < gridPoints; ++i)
        x[std::size_t(i)] = gridS(i);
    return x;
}

// Coefficients alternate between amplitude and exponent, with a constant last; at s = 0 the result
// is c[0] + c[2] + c[4] + c[6].
double jl(const Element::Coefficients7& c, double s)
{
    const double s2 = s * s;
    return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
}

// Laid out differently from jl: four amplitudes, then their four exponents, then the constant.
// Sets for the two functions are not interchangeable.
double xray(const Element::Coefficients9& c, double s)
{
    const double s2 = s * s;
    double f = c[8];
    for (int i = 0; i < 4; ++i)
        f += c[i] * std::exp(-c[i + 4] * s2);
    return f;
}

std::vector<double> jlCurve(const Element::Coefficients7& c, bool timesS2)
{
    std::vector<double> y(gridPoints);
    for (int i = 0; i < gridPoints; ++i) {
        const double s = gridS(i);
        // With timesS2 the value at s = 0.5 is multiplied by 0.25, and the curve starts at 0.
        y[std::size_t(i)] = (timesS2 ? s * s : 1.0) * jl(c, s);
    }
    return y;
}

std::vector<double> xrayCurve(const Element::Coefficients9& c)
{
    std::vector<double> y(gridPoints);
    for (int i = 0; i < gridPoints; ++i)
        y[std::size_t(i)] = xray(c, gridS(i));
    return y;
}

std::vector<double> normalisedXrayCurve(const Element::Coefficients9& c)
{
    std::vector<double> y = xrayCurve(c);
    // The first grid point is s = 0, so the curve starts at 1. A zero there gives a curve of zeros
    // instead of a division by zero.
    const double f0 = y.front();
    for (double& v : y)
        v = f0 == 0.0 ? 0.0 : v / f0;
    return y;
}

// A non-zero scattering length is the mark of a filled record; lookup relies on it to decide
// whether the built-in entry counts.
bool present(const Element& e)
{
    return e.scatteringLength.real() != 0.0 || e.scatteringLength.imag() != 0.0;
}

bool magnetic(const Element& e)
{
    return e.magneticFormFactor.norm() > 0.001;
}

// A filled built-in record wins over the user's. A built-in one without scattering length is
// passed over even when the user has none, and the result is then a default Element.
Element lookup(const std::string& key, const std::map<std::string, Element>& user)
{
    const auto it = ElementTables::_table.find(key);
    if (it != ElementTables::_table.end() && present(it->second)) return it->second;
    const auto u = user.find(key);
    return u != user.end() ? u->second : Element();
}

// The first term enters with weight 1 and without s squared; w holds the weights of the j2, j4 and
// j6 terms. With w = (1, 0, 0) and s = 0.5 the sum is the first term plus 0.25 times the j2 term.
std::vector<double> radialSum(const Element& e, const Eigen::Vector3d& w)
{
    std::vector<double> y = jlCurve(e.magneticFormFactor, false);
    const Element::Coefficients7* sets[3] = {&e.j2Coefficients, &e.j4Coefficients, &e.j6Coefficients};
    for (int i = 0; i < gridPoints; ++i) {
        const double s = gridS(i);
        for (int k = 0; k < 3; ++k)
            y[std::size_t(i)] += w[k] * s * s * jl(*sets[k], s);
    }
    return y;
}

// Finds the first atom of a listed magnetic site in the magnetic cell of domain d. The indices
// count from 0, while the message shows the site counted from 1; out is written on success alone.
bool atomOf(PhaseView phases, int p, int d, int listed, AtomRef* out, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (p < 0 || std::size_t(p) >= phases.size() || !phases[std::size_t(p)])
        return fail(QStringLiteral("no such phase"));
    const MagMode& ph = *phases[std::size_t(p)];
    if (listed < 0 || std::size_t(listed) >= ph.magneticSites.size())
        return fail(QStringLiteral("the phase has no magnetic site %1").arg(listed + 1));
    int atom = 0;
    if (listed > 0) {
        const int before = ph.magneticSites[std::size_t(listed - 1)];
        if (before < 0 || std::size_t(before) >= ph.sites.size() || !ph.sites[std::size_t(before)])
            return fail(QStringLiteral("the phase's list of magnetic sites names no site"));
        // The end index of the preceding magnetic site is where this one starts: if that site ends
        // at 4, atom 4 is the first of this one. This relies on the cell's atoms following the
        // order of magneticSites.
        atom = ph.sites[std::size_t(before)]->magneticCellAtomEnd;
    }
    if (d < 0 || std::size_t(d) >= ph.magneticCellAtoms.size() || atom < 0 ||
        std::size_t(atom) >= ph.magneticCellAtoms[std::size_t(d)].size() ||
        !ph.magneticCellAtoms[std::size_t(d)][std::size_t(atom)])
        return fail(QStringLiteral(
            "the magnetic cell of the phase holds no atom of this site yet (apply the model first)"));
    *out = {p, d, atom};
    return true;
}

namespace {
// Puts a model in place of an atom's own for the lifetime of the guard.
class ModelSwap
{
public:
    // saved_ is copied in the initialiser list, before the body overwrites the atom's model. The
    // guard holds a reference, so the atom must outlive it.
    ModelSwap(AtomInfo& atom, const Multipoles& model) : atom_(atom), saved_(atom.multipoles)
    {
        const Eigen::Matrix3d rotation = atom.multipoleFrame;
        atom_.multipoles = model;
        atom_.multipoleFrame = rotation;
    }
    ~ModelSwap() { atom_.multipoles = saved_; }
    // A copy would restore the saved model a second time, possibly after someone else had changed
    // it.
    ModelSwap(const ModelSwap&) = delete;
    ModelSwap& operator=(const ModelSwap&) = delete;

private:
    AtomInfo& atom_;
    Multipoles saved_;
};
} // namespace

bool formFactorsAlong(PhaseView phases, const AtomRef& at, const Multipoles& model,
                      const Eigen::Vector3i& hklIndex, double wavelength, const QString& expansion,
                      std::vector<std::complex<double>>* out, QString* why)
{
    if (hklIndex.isZero()) {
        if (why) *why = QStringLiteral("the direction 0 0 0 has no length: give h, k or l");
        return false;
    }
    AtomRef checked;
    // Each index is tested before it is used to reach the next level, so the order of these
    // conditions matters.
    if (at.phase < 0 || std::size_t(at.phase) >= phases.size() || !phases[std::size_t(at.phase)] ||
        at.domain < 0 || std::size_t(at.domain) >= phases[std::size_t(at.phase)]->magneticCellAtoms.size() ||
        at.atom < 0 ||
        std::size_t(at.atom) >=
            phases[std::size_t(at.phase)]->magneticCellAtoms[std::size_t(at.domain)].size()) {
        if (why) *why = QStringLiteral("the magnetic cell of the phase holds no such atom");
        return false;
    }
    AtomInfo* atom =
        phases[std::size_t(at.phase)]->magneticCellAtoms[std::size_t(at.domain)][std::size_t(at.atom)];
    if (!atom) {
        if (why) *why = QStringLiteral("the magnetic cell of the phase holds no such atom");
        return false;
    }
    hkl r(1.0, 2.0, 3.0, phases, 1, Eigen::Vector3d(0, 0, 1), 0);
    // The aspherical models depend on the scattering vector only; a wavelength is needed for the geometry.
    r.setdata(phases.front()->extinctionTensor.transpose(), wavelength > 0 ? wavelength : 1.0, 1.0, true,
              true, true);
    r.setCell(at.phase);
    const Eigen::Vector3d h = hklIndex.cast<double>();
    const double g = (h.x() * r.aStarCart + h.y() * r.bStarCart + h.z() * r.cStarCart).norm();
    // Written as !(g > 0) so that NaN is refused along with zero; g is a divisor below.
    if (!(g > 0) || !std::isfinite(g)) {
        if (why) *why = QStringLiteral("the phase's reciprocal cell gives the direction no length");
        return false;
    }
    // Placed after the last refusal, so a refused call leaves the atom alone. Until the function
    // returns, other readers of this atom see the lent model.
    ModelSwap swap(*atom, model);
    out->assign(gridPoints, {0.0, 0.0});
    // The factor 2s/g gives the scattering vector the length 2s: for g = 0.25 and s = 0.5 it is 4,
    // so 1 0 0 becomes 4 0 0 with length 1. The indices need not be whole numbers.
    for (int i = 0; i < gridPoints; ++i)
        (*out)[std::size_t(i)] = r.calcmagff(at.phase, at.domain, at.atom, (2 * gridS(i) / g) * h, expansion);
    return true;
}

ModelCurves modelCurves(const std::vector<std::complex<double>>& f, bool multipole, int plotType)
{
    ModelCurves c;
    c.y1.assign(f.size(), 0.0);
    c.y2.assign(f.size(), 0.0);
    if (f.empty()) return c;
    double scale = 1.0;
    if (multipole) {
        // Multipole curves are divided by their value at s = 0: the modulus for type 0, the real
        // part for the others, the imaginary curve included. For type 1, a start of -2 turns -1
        // into 0.5. A start within 1e-12 of zero leaves the values unscaled and scaled false.
        const double f0 = plotType == 0 ? std::abs(f.front()) : f.front().real();
        c.scaled = std::fabs(f0) > 1e-12;
        if (c.scaled) scale = f0;
    } else {
        c.scaled = false;
    }
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Types 0 to 2 put the same curve into y1 and y2; the default case separates real and
        // imaginary parts.
        switch (plotType) {
        case 0:
            c.y1[i] = c.y2[i] = std::abs(f[i]) / scale;
            break;
        case 1:
            c.y1[i] = c.y2[i] = f[i].real() / scale;
            break;
        case 2:
            c.y1[i] = c.y2[i] = f[i].imag() / scale;
            break;
        default:
            c.y1[i] = f[i].real() / scale;
            c.y2[i] = f[i].imag() / scale;
        }
    }
    return c;
}

QString curveName(const QString& model, int plotType, bool second)
{
    if (plotType == 3) return (second ? QStringLiteral("Im(%1)") : QStringLiteral("Re(%1)")).arg(model);
    static const char* forms[] = {"|%1|", "Re(%1)", "Im(%1)"};
    // The clamp keeps the index inside the three forms.
    return QString::fromLatin1(forms[std::clamp(plotType, 0, 2)]).arg(model);
}

namespace {
QString cell(const char* format, double v)
{
    return QString::asprintf(format, v);
}
// The width in the format pads but does not cut, so a label longer than its column shifts the rest
// of the heading line.
QString text(const char* format, const QString& t)
{
    return QString::asprintf(format, t.toUtf8().constData());
}
// A value beyond the end of a curve reads as 0, so short or empty curves still give complete table
// rows.
double at(const std::vector<double>& v, int i)
{
    return std::size_t(i) < v.size() ? v[std::size_t(i)] : 0.0;
}
} // namespace

QString modelTable(int expansion, const QString& label, const QString& xLabel, const std::vector<double>& c0,
                   const std::vector<double>& c1, const std::vector<double>& re,
                   const std::vector<double>& im)
{
    QString out = QStringLiteral("// Quorvex magnetic form factors\n");
    out += text("%17s", xLabel);
    const QString model = expansion == 3 ? QStringLiteral("Orb") : QStringLiteral("MP");
    if (expansion == 0) {
        out += text("%15s", label + QStringLiteral(" j0"));
    } else if (expansion == 1) {
        out += text("%15s", label + QStringLiteral(" j0")) + text("%15s", label + QStringLiteral(" jn"));
    } else {
        out += text("%15s", label) + text("%15s", QStringLiteral("Re(%1)").arg(model)) +
               text("%15s", QStringLiteral("Im(%1)").arg(model)) +
               text("%15s", QStringLiteral("|%1|").arg(model));
    }
    out += QLatin1Char('\n');
    for (int i = 0; i < gridPoints; ++i) {
        out += cell("%17.5f", gridS(i)) + cell("%15.5f", at(c0, i));
        if (expansion == 1) out += cell("%15.5f", at(c1, i));
        // These columns must match the heading chosen above for the same expansion. The last is
        // the modulus: 0.3 and 0.4 give 0.5.
        if (expansion >= 2) {
            const double r = at(re, i), m = at(im, i);
            out += cell("%15.5f", r) + cell("%15.5f", m) + cell("%15.5f", std::sqrt(r * r + m * m));
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString browserTable(const QString& xLabel, const QStringList& names,
                     const std::vector<std::vector<double>>& xrays,
                     const std::vector<std::vector<double>>& magnetics)
{
    QString out = QStringLiteral("// Quorvex (magnetic) form factors\n") + text("%15s", xLabel);
    for (const QString& n : names)
        out += text("%15s", n + QStringLiteral(" xrayff")) + text("%15s", n + QStringLiteral(" magff"));
    out += QLatin1Char('\n');
    for (int i = 0; i < gridPoints; ++i) {
        out += cell("%15.5f", gridS(i));
        // Curves are matched to names by position, x-ray before magnetic; a name without a curve
        // gets zeros.
        for (std::size_t k = 0; k < std::size_t(names.size()); ++k)
            out += cell("%15.5f", k < xrays.size() ? at(xrays[k], i) : 0.0) +
                   cell("%15.5f", k < magnetics.size() ? at(magnetics[k], i) : 0.0);
        out += QLatin1Char('\n');
    }
    return out;
}

bool writeText(const QString& fileName, const QString& content, QString* why)
{
    QString reason;
    if (filewrite::replace(fileName, content.toUtf8(), &reason, filewrite::LineEnds::Text)) return true;
    if (why) *why = QStringLiteral("%1 could not be written completely: %2").arg(fileName, reason);
    return false;
}

// Divides all multipoles by ten times their common norm, which keeps their ratios and leaves a
// norm of 0.1: a norm of 5 gives the divisor 50. A zero or NaN norm returns false with the model
// unchanged.
bool scaleForSum(Multipoles& m)
{
    const double norm =
        std::sqrt(m.monopoles.squaredNorm() + m.dipoles.squaredNorm() + m.quadrupoles.squaredNorm() +
                  m.octupoles.squaredNorm() + m.hexadecapoles.squaredNorm());
    if (!(norm > 0)) return false;
    const double k = 10 * norm;
    m.monopoles /= k;
    m.dipoles /= k;
    m.quadrupoles /= k;
    m.octupoles /= k;
    m.hexadecapoles /= k;
    // Called after the scaling so that it works from the new coefficients.
    m.buildCs();
    return true;
}

} // namespace ffcurves
