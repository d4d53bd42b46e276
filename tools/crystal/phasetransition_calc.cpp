/*
 * Turns reflection rows into curves with one value per phase, and gives the plot its normalisation
 * and axis ranges. For each pair of row and phase, calculate builds a new reflection, gives that
 * phase the fraction 1 and the others 0, runs the calculation steps in a fixed order and lets
 * valueOf pick the requested number. Selector texts become Quantity values through quantityOf.
 * Where no number can be given, a NaN keeps the place in the curve, and the ranges pass over it.
 */
#include "phasetransition_calc.h"

#include "model/hkl.h"
#include "model/hklobs.h"
#include "model/magmode.h"

#include <QObject>
#include <algorithm>
#include <cmath>
#include <limits>

namespace phasetransition {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The vertical direction of the sample in index coordinates for phase j of reflection r.
Eigen::Vector3d verticalDirection(const Conditions& c, const hkl& r, std::size_t j)
{
    // When phaseIndices has no entry for phase j, the reflection's own H, K, L are used instead.
    return verticalAxis(c, j < r.phaseIndices.size() ? r.phaseIndices[j] : Eigen::Vector3d(r.H, r.K, r.L));
}

} // namespace

QString missingCondition(const Conditions& c)
{
    // NaN fails the comparison and infinity the second test, so 0, negative, NaN and infinite
    // wavelengths all give the message.
    if (c.wavelength > 0 && std::isfinite(c.wavelength)) return {};
    return QObject::tr("No wavelength given! The values wait for a positive wavelength in the main window.");
}

Eigen::Vector3d verticalAxis(const Conditions& c, const Eigen::Vector3d& q)
{
    const Eigen::Matrix3d& T = c.instrument.trans;
    if (c.instrument.scattGeom == QLatin1String("normal beam")) {
        // A tolerance of 0 makes this an exact test for the unset matrix; an unset matrix has no
        // inverse to turn the vertical with. The stored axis is returned as it is, not normalised.
        if (c.UB.isZero(0)) return c.verticalSampleAxis;
        // The inverse carries the vertical z back into index coordinates: with T the identity and
        // UB = diag(0.2, 0.2, 0.1) it gives (0, 0, 10), normalised to (0, 0, 1).
        const Eigen::Vector3d v = (T * c.UB).inverse() * Eigen::Vector3d(0, 0, 1);
        return v / v.norm();
    }
    Hklobs obs(q[0], q[1], q[2]);
    obs.lambda = c.wavelength;
    obs.UB = c.UB;
    obs.instrument = c.instrument;
    const Eigen::VectorXd angles = obs.hkl0();
    // Four zeros: the instrument cannot reach the reflection.
    if (angles.size() < 4 || !angles.allFinite() || angles.isZero(0.0)) return Eigen::Vector3d::Constant(nan);
    // Omega turns about the vertical itself: chi and phi (the tilts in "minimum tilt") carry it back.
    const Eigen::Vector3d v =
        (settingRotation(c.instrument, 0.0, angles[2], angles[3]) * T * c.UB).inverse() * Eigen::Vector3d(0, 0, 1);
    return v / v.norm();
}

namespace {

double valueOf(const Quantity& q, double Inuc, double Imag, double FR, double P)
{
    switch (q.kind) {
    case Quantity::I: return Inuc + Imag;
    case Quantity::Inuc: return Inuc;
    case Quantity::Imag: return Imag;
    case Quantity::FR: return FR;
    case Quantity::P: return P;
    case Quantity::None: break;
    }
    return nan;
}

} // namespace

const QStringList& quantityNames()
{
    static const QStringList names = {"I",   "Inuc", "Imag", "FR",  "Pxx", "Pxy", "Pxz",
                                      "Pyx", "Pyy",  "Pyz",  "Pzx", "Pzy", "Pzz"};
    return names;
}

Quantity quantityOf(const QString& text)
{
    Quantity q;
    const int i = quantityNames().indexOf(text);
    if (i < 0) return q;
    if (i < 4) {
        q.kind = Quantity::Kind(Quantity::I + i);
        return q;
    }
    q.kind = Quantity::P;
    // "Pyz" stands at position 9: 5 / 3 = 1 gives y as the incident axis and 5 % 3 = 2 gives z as
    // the analysis axis.
    q.in = (i - 4) / 3;
    q.out = (i - 4) % 3;
    return q;
}

Values calculate(PhaseView phases, const std::vector<Row>& rows, const Quantity& first,
                 const Quantity& second, const Conditions& c)
{
    Values out;
    if (phases.empty() || !missingCondition(c).isEmpty()) {
        // One empty curve per row, so that the result can still be indexed by row.
        out.first.assign(rows.size(), {});
        out.second.assign(rows.size(), {});
        return out;
    }
    // Each phase is weighed alone, through the reflection's own fractions: the phases stay as they are.
    std::vector<double> alone(phases.size(), 0.0);
    // The first phase supplies the extinction and the scale for the values of all phases, so
    // curves differ by phase and not by scale factor.
    const MagMode& lead = *phases.front();
    const Eigen::VectorXd extinction = lead.extinctionTensor.transpose();
    const double scale = lead.scale.empty() ? 1.0 : lead.scale.front();
    const double s = c.p0 < 0 ? -1.0 : 1.0;
    for (const Row& row : rows) {
        std::vector<double> y1, y2;
        for (std::size_t j = 0; j < phases.size(); ++j) {
            hkl r(row.h, row.k, row.l, phases, row.type, c.verticalSampleAxis, 0);
            r.radiation = c.radiation;
            r.polarisation = c.analysisEfficiency;
            r.setdata(extinction, c.wavelength, scale, false, false, true);
            r.verticalAxis = verticalDirection(c, r, j);
            // Reset before each phase, or the 1 of the phase before would stay. With three phases
            // and j = 1 the fractions are 0, 1, 0; they must be in place before calcFn.
            alone.assign(phases.size(), 0.0);
            alone[j] = 1.0;
            r.fractions = alone;
            r.calcFn();
            const double Inuc = r.nuclearIntensity;
            double Imag = 0, P1 = 0, P2 = 0, FR = 0;
            if (c.radiation == QLatin1String("neutron")) {
                r.calcFm();
                Imag = r.magneticIntensity;
                // Incident along the element's first axis (length |P0|), analysed along its second.
                auto polar = [&](const Quantity& q) {
                    if (q.isPolarisation()) {
                        r.Pin = Eigen::Vector3d::Zero();
                        r.Pin[q.in] = c.p0;
                        r.Pout = Eigen::Vector3d::Zero();
                        r.Pout[q.out] = s;
                    }
                    return r.calcPolar();
                };
                P1 = polar(first);
                P2 = polar(second);
                r.calcFe();
                // The flipping ratio reads the beam's polarisation; NaN where nothing scatters, infinite
                // where only I- is 0: both a gap.
                r.beamPolarisation = c.p0;
                FR = r.calcFR();
            }
            y1.push_back(valueOf(first, Inuc, Imag, FR, P1));
            if (second.kind != Quantity::None) y2.push_back(valueOf(second, Inuc, Imag, FR, P2));
        }
        out.first.push_back(y1);
        // Pushed even when empty, so that second has as many rows as first.
        out.second.push_back(y2);
    }
    return out;
}

// Gaps stay in place, so a point's position still tells its phase: 2, 4, NaN, 3 becomes 0, 1, NaN,
// 0.5.
std::vector<double> normalised(const std::vector<double>& values)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : values)
        if (drawn(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    std::vector<double> out;
    for (double v : values)
        out.push_back(drawn(v) && hi > lo ? (v - lo) / (hi - lo) : nan);
    return out;
}

namespace {

std::pair<double, double> widened(double lo, double hi, double margin)
{
    // Without a drawn value lo is still plus infinity and hi minus infinity, which fails this
    // test.
    if (!(lo <= hi)) return {0.0, 1.0};
    const double width = hi - lo;
    // A width within rounding of the values counts as one value. Otherwise 2 to 4 with margin 0.1
    // becomes 1.8 to 4.2.
    if (width > 1e-12 * std::max(std::abs(lo), std::abs(hi)) && width > 0)
        return {lo - margin * width, hi + margin * width};
    // One value: 10 % of it on either side, or a unit interval around 0.
    const double half = lo != 0 ? 0.1 * std::abs(lo) : 0.5;
    return {lo - half, hi + half};
}

} // namespace

// Pools all curves into one range, since they share an axis.
std::pair<double, double> valueRange(const std::vector<std::vector<double>>& curves)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const std::vector<double>& curve : curves)
        for (double v : curve)
            if (drawn(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    return widened(lo, hi, 0.1);
}

// Phases at x = 1 to 5 give 0.8 to 5.2; a single phase at 1 gives 0.9 to 1.1.
std::pair<double, double> xRange(const std::vector<double>& x)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : x)
        if (drawn(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    return widened(lo, hi, 0.05);
}

} // namespace phasetransition
