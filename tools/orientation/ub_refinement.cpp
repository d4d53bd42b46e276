/*
 * Refines a cell and three orientation angles by Levenberg-Marquardt so that calculated setting
 * angles match the observed ones. refine checks the problem and minimises over the free parameters
 * alone; expand rebuilds the full vector of nine for each trial. calculatedAngles then obtains UB
 * through orientation, from the trial cell and the first two peaks, so the order of the peaks
 * matters, and predicts the angles that residuals compares. Four-circle peaks are compared at
 * their own azimuth, which costs one determining angle per peak. After the fit the same path
 * supplies the final residuals and, through angleJacobian, the errors.
 */
#include "ub_refinement.h"

#include "model/diffunc.h"
#include "symmetry/rotmats.h"

#include <cmath>
#include <limits>

namespace ubrefinement {

namespace {

constexpr double kPi = 3.14159265358979323846;
const QString kNormalBeam = QStringLiteral("normal beam");
// Residual (in standard deviations) of an angle where the trial parameters give no orientation: large
// and constant, so the minimiser turns back from such a step.
constexpr double kNoOrientation = 1e6;

// D is the squared volume of a cell with unit edges: 1 for three right angles, and 0 for three
// angles of 120 degrees, which lie flat. The edges are tested as well, because the minimiser is
// free to step to negative lengths.
bool hasVolume(const Eigen::VectorXd& x)
{
    const double ca = std::cos(x(3) * kPi / 180.0), cb = std::cos(x(4) * kPi / 180.0),
                 cg = std::cos(x(5) * kPi / 180.0);
    const double D = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    return x(0) > 0.0 && x(1) > 0.0 && x(2) > 0.0 && D > 1e-12;
}

// Angle between two vectors below which two peaks count as parallel, in radians.
constexpr double kParallel = 1e-6;

// The cross product is the sine of the angle times both lengths, so dividing out n makes the test
// independent of length. Opposite vectors count as parallel, and so do zero or NaN ones through
// the negated comparisons.
bool parallel(const Eigen::Vector3d& u, const Eigen::Vector3d& w)
{
    const double n = u.norm() * w.norm();
    return !(n > 0.0) || !(u.cross(w).norm() > kParallel * n);
}

// A tied parameter is left out even when its flag is 1, since it copies another. With the three
// edges of a cubic cell flagged, only position 0 is listed.
std::vector<int> freePositions(const Problem& p, const std::array<int, kParameters>& tie)
{
    std::vector<int> free;
    for (int i = 0; i < kParameters; ++i)
        if (p.flags(i) == 1 && tie[size_t(i)] < 0) free.push_back(i);
    return free;
}

// The full vector from the free values: start values elsewhere, then the ties.
Eigen::VectorXd expand(const Problem& p, const std::vector<int>& free, const std::array<int, kParameters>& tie,
                       const Eigen::VectorXd& z)
{
    Eigen::VectorXd x = p.start;
    for (size_t k = 0; k < free.size(); ++k)
        x(free[k]) = z(Eigen::Index(k));
    // The ties come last so that they copy the trial value and not the start value. One pass is
    // enough because the positions copied from, 0 and 3, are never tied themselves.
    for (int i = 0; i < kParameters; ++i)
        if (tie[size_t(i)] >= 0) x(i) = x(tie[size_t(i)]);
    return x;
}

// Observed minus calculated, wrapped, in standard deviations.
void residuals(const Problem& p, const Eigen::VectorXd& x, Eigen::VectorXd& fvec)
{
    const Eigen::VectorXd calc = calculatedAngles(p, x);
    const int n = anglesPerPeak(p.peaks.front().instrument);
    if (calc.size() == 0) {
        fvec.setConstant(kNoOrientation);
        return;
    }
    // The angles of one peak stand together, n at a time. Wrapping makes 179.9 observed against
    // -179.9 calculated a difference of -0.2 and not 359.8.
    for (size_t i = 0; i < p.peaks.size(); ++i)
        for (int k = 0; k < n; ++k) {
            const Eigen::Index j = Eigen::Index(i) * n + k;
            // a reflection the trial orientation puts out of the instrument's reach
            fvec(j) = std::isfinite(calc(j)) ? wrapDegrees(p.observed[i](k) - calc(j)) / kSigma : kNoOrientation;
        }
}

// Adapter between the minimiser and residuals. It keeps a pointer to the problem, which must
// outlive it, and returns 0 throughout: a trial without an orientation shows up as large
// residuals, whereas a negative return would stop the fit.
struct Model : FitFunctor<double>
{
    const Problem* problem = nullptr;
    std::vector<int> free;
    std::array<int, kParameters> tie{};

    int inputs() const { return m_inputs; }
    int values() const { return m_values; }
    int operator()(const Eigen::VectorXd& z, Eigen::VectorXd& fvec) const
    {
        residuals(*problem, expand(*problem, free, tie, z), fvec);
        return 0;
    }
};

// Jacobian of the calculated angles by central differences (the steps of the free parameters' sizes).
Eigen::MatrixXd angleJacobian(const Problem& p, const std::vector<int>& free, const std::array<int, kParameters>& tie,
                              const Eigen::VectorXd& z, Eigen::Index values)
{
    Eigen::MatrixXd J(values, Eigen::Index(free.size()));
    for (Eigen::Index k = 0; k < Eigen::Index(free.size()); ++k) {
        const double v = z(k);
        // The step is a millionth of the value, so 10 gives 1e-5. Zero, tiny and negative values
        // take the fixed step 1e-6.
        const double h = v < 1e-6 ? 1e-6 : v * 1e-6;
        Eigen::VectorXd up = z, down = z;
        up(k) += h;
        down(k) -= h;
        const Eigen::VectorXd a = calculatedAngles(p, expand(p, free, tie, up));
        const Eigen::VectorXd b = calculatedAngles(p, expand(p, free, tie, down));
        if (a.size() != values || b.size() != values) {
            // If either side of the step has no orientation there is no derivative, and NaN marks
            // the column.
            J.col(k).setConstant(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        // This is the slope of the calculated angles, opposite in sign to that of the residuals;
        // the sign cancels in a product of J with its transpose. Wrapping keeps a step across 180
        // degrees from looking like a full turn.
        for (Eigen::Index j = 0; j < values; ++j)
            J(j, k) = 0.5 * wrapDegrees(a(j) - b(j)) / h / kSigma;
    }
    return J;
}

const QString kFourCircle = QStringLiteral("4 circle");

double atan2d(double y, double x) { return std::atan2(y, x) * 180.0 / kPi; }
double asind(double x) { return std::asin(x) * 180.0 / kPi; }

bool azimuthFree(const Instrument& instrument) { return instrument.scattGeom == kFourCircle; }

// The four-circle angles in the internal convention (omega as its offset from the bisecting position),
// where the setting S = RotZ(-omega) RotY(chi) RotZ(-phi) turns a diffracting vector onto ±x.
Eigen::Vector4d internalAngles(const Hklobs& peak, const Eigen::Vector4d& reported)
{
    double tth = reported(0), om = reported(1), chi = reported(2), phi = reported(3);
    peak.applyAxisSenses(tth, om, chi, phi);
    return Eigen::Vector4d(tth, om, chi, phi);
}

Eigen::Matrix3d settingOf(const Eigen::Vector4d& internal)
{
    return RotZ(-internal(1)) * RotY(internal(2)) * RotZ(-internal(3));
}

// omega, chi, phi of a setting, on the branch (chi or -chi) nearest to `near`.
Eigen::Vector3d eulerOf(const Eigen::Matrix3d& S, const Eigen::Vector3d& near)
{
    // The first two elements of the last row have the combined length |sin chi| and S(2, 2) is cos
    // chi, so this gives chi between 0 and 180. The negative solution is built further down.
    const double chi = atan2d(std::hypot(S(2, 0), S(2, 1)), S(2, 2));
    Eigen::Vector3d a;
    if (std::hypot(S(2, 0), S(2, 1)) < 1e-12) {
        // chi = 0 or 180: only omega ± phi is defined; keep phi where it was
        const double sum = atan2d(S(1, 0), S(0, 0)); // -(omega ± phi)
        const double phi = near(2);
        // For chi = 0, a sum of -50 and phi held at 20 give omega = 30.
        a << (S(2, 2) > 0 ? -sum - phi : -sum + phi), chi, phi;
        return a;
    }
    a << atan2d(-S(1, 2), S(0, 2)), chi, atan2d(-S(2, 1), -S(2, 0));
    // The same setting is also reached with omega and phi turned by 180 and chi negated. Taking
    // the solution closer to the observed angles keeps the residuals from jumping: for observed
    // angles 0, -30, 0 the first solution is 180, 30, 180 and the second fits.
    const Eigen::Vector3d b(a(0) + 180.0, -chi, a(2) + 180.0);
    double da = 0, db = 0;
    for (int k = 0; k < 3; ++k) {
        da += std::pow(wrapDegrees(a(k) - near(k)), 2);
        db += std::pow(wrapDegrees(b(k) - near(k)), 2);
    }
    return da <= db ? a : b;
}

Eigen::Vector4d wrapped(const Eigen::Vector4d& v)
{
    return Eigen::Vector4d(wrapDegrees(v(0)), wrapDegrees(v(1)), wrapDegrees(v(2)), wrapDegrees(v(3)));
}

// The four-circle angles at which UB·h diffracts, as near the observed ones as the azimuth allows: the
// observed setting turned by the least rotation that brings the calculated vector into diffraction, then
// moved about the diffraction vector so that the residual (in the reported angles, all equally weighted)
// has nothing left along the azimuth. A peak measured at any azimuth is so compared at its own.
Eigen::Vector4d fourCircleAngles(const Hklobs& peak, const Eigen::Vector4d& reported, const Eigen::Matrix3d& UB)
{
    const Eigen::Vector4d nan = Eigen::Vector4d::Constant(std::numeric_limits<double>::quiet_NaN());
    // The length of q is 1/d, so lambda Q / 2 is Bragg's sin theta: a wavelength of 1.5 and Q =
    // 0.5 give 0.375 and 2 theta of about 44 degrees. Above 1 the reflection cannot be reached,
    // and residuals replaces the NaN by its large constant.
    const Eigen::Vector3d q = peak.instrument.trans * UB * peak.hkl;
    const double Q = q.norm(), sinTheta = peak.lambda * Q / 2.0;
    if (!(Q > 0.0) || !(sinTheta <= 1.0)) return nan;
    const Eigen::Vector4d observed = internalAngles(peak, reported);
    // reported → internal is linear (signs, and omega's offset follows 2θ): its matrix column by column
    Eigen::Matrix4d L;
    // The constant part cancels in the difference, so L and its inverse hold for differences of
    // angles and not for the angles themselves. Below they are applied in that way.
    for (int k = 0; k < 4; ++k)
        L.col(k) = wrapped(internalAngles(peak, reported + Eigen::Vector4d::Unit(k)) - observed);
    const Eigen::Matrix4d toReported = L.inverse();
    const double side = observed(0) < 0.0 ? -1.0 : 1.0;
    const Eigen::Vector3d target(side, 0.0, 0.0);
    const Eigen::Matrix3d So = settingOf(observed);
    // The direction of the calculated vector at the observed setting. For a perfect fit it
    // coincides with the target.
    const Eigen::Vector3d u = So * q / Q;
    const Eigen::Vector3d axis = u.cross(target);
    // atan2 of sine and cosine stays accurate for the tiny misfits near convergence, where an
    // arccosine loses digits.
    const double turn = std::atan2(axis.norm(), u.dot(target));
    // Without a usable axis the vector is either on the target already or exactly opposite. In the
    // second case a half turn about z, which is perpendicular to x, reverses it.
    const Eigen::Matrix3d R = axis.norm() > 1e-15
                                  ? Eigen::Matrix3d(Eigen::AngleAxisd(turn, axis.normalized()))
                                  : (u.dot(target) > 0 ? Eigen::Matrix3d::Identity()
                                                       : Eigen::Matrix3d(Eigen::AngleAxisd(kPi, Eigen::Vector3d::UnitZ())));
    const Eigen::Matrix3d Sc = R * So;
    const double tth = side * 2.0 * asind(sinTheta);
    const auto anglesAt = [&](const Eigen::Matrix3d& S) {
        const Eigen::Vector3d e = eulerOf(S, observed.tail<3>());
        return Eigen::Vector4d(tth, e(0), e(1), e(2));
    };
    const Eigen::Vector4d calc = anglesAt(Sc);
    // the change of the reported angles per degree of azimuth
    const double step = 1e-3;
    // A turn about the target leaves the diffraction vector in place, so the peak still diffracts
    // while omega, chi and phi change. The central difference spans two steps, hence the divisor.
    const Eigen::Vector4d g =
        toReported * wrapped(anglesAt(Eigen::Matrix3d(Eigen::AngleAxisd(step * kPi / 180.0, target)) * Sc) -
                             anglesAt(Eigen::Matrix3d(Eigen::AngleAxisd(-step * kPi / 180.0, target)) * Sc)) /
        (2.0 * step);
    Eigen::Vector4d r = toReported * wrapped(observed - calc);
    // Removes the part of the residual along g. With r = (0, 3, 4, 0) and g = (0, 0, 2, 0) the
    // factor is 8 / 4 = 2, which leaves (0, 3, 0, 0). A zero g has no direction to remove.
    if (g.squaredNorm() > 0.0) r -= g * (g.dot(r) / g.squaredNorm());
    // Returned as an angle so that observed minus calculated in residuals gives r again.
    return reported - r;
}

// Observed angles less the ones the azimuth absorbs: one per four-circle peak.
Eigen::Index determiningAngles(const Problem& p, Eigen::Index observed)
{
    // Five four-circle peaks have 20 observed angles, of which 15 determine parameters.
    return azimuthFree(p.peaks.front().instrument) ? observed - Eigen::Index(p.peaks.size()) : observed;
}

void fail(QString* why, const QString& text)
{
    if (why) *why = text;
}

} // namespace

// This count is also the stride of the flat angle vectors, so calculatedAngles and residuals must
// both take it from here.
int anglesPerPeak(const Instrument& instrument) { return instrument.scattGeom == kNormalBeam ? 3 : 4; }

// An entry is the position whose value is copied, or -1 for none; 0 to 2 are the cell edges, 3 to
// 5 the cell angles and 6 to 8 the orientation angles. Right angles are not imposed here, so an
// angle that must stay at 90 needs a flag other than 1. Names not listed get no ties.
std::array<int, kParameters> ties(const QString& system)
{
    std::array<int, kParameters> t;
    t.fill(-1);
    if (system == QLatin1String("tetragonal") || system == QLatin1String("trigonal_H") ||
        system == QLatin1String("hexagonal")) {
        t[1] = 0;
    } else if (system == QLatin1String("cubic")) {
        t[1] = t[2] = 0;
    } else if (system == QLatin1String("trigonal_R")) {
        t[1] = t[2] = 0;
        t[4] = t[5] = 3;
    }
    return t;
}

// An orientation has three degrees of freedom, so two angles of the first peak and one of the
// second stand for it. The other angles of both peaks keep the values stored with them.
Eigen::Vector3d orientationAngles(const Hklobs& first, const Hklobs& second)
{
    if (first.instrument.scattGeom == kNormalBeam)
        return Eigen::Vector3d(first.anglesObs(1), first.anglesObs(2), second.anglesObs(2));
    return Eigen::Vector3d(first.anglesObs(2), first.anglesObs(3), second.anglesObs(2));
}

// The inverse of orientationAngles. Both must choose the same slots for a geometry, or the refined
// values would be written to the wrong axes.
void setOrientationAngles(Hklobs& first, Hklobs& second, const Eigen::Vector3d& angles)
{
    if (first.instrument.scattGeom == kNormalBeam) {
        first.anglesObs(1) = angles(0);
        first.anglesObs(2) = angles(1);
    } else {
        first.anglesObs(2) = angles(0);
        first.anglesObs(3) = angles(1);
    }
    second.anglesObs(2) = angles(2);
}

double wrapDegrees(double angle)
{
    double a = std::remainder(angle, 360.0); // [-180, 180]
    // Moves the lower end to the upper, so that results lie above -180 and up to 180: 190 becomes
    // -170, and -180 becomes 180.
    if (a <= -180.0) a += 360.0;
    return a;
}

Eigen::VectorXd startVector(const Eigen::Matrix<double, 6, 1>& cell, const Hklobs& first, const Hklobs& second)
{
    Eigen::VectorXd x(kParameters);
    x.head<6>() = cell;
    x.tail<3>() = orientationAngles(first, second);
    return x;
}

bool orientation(const Problem& problem, const Eigen::VectorXd& x, Eigen::Matrix3d& UB, QString* why)
{
    if (problem.peaks.size() < 2 || x.size() != kParameters) {
        fail(why, QStringLiteral("The orientation needs two peaks and nine parameters."));
        return false;
    }
    if (!x.allFinite() || !hasVolume(x)) {
        fail(why, QStringLiteral("The cell %1 %2 %3 %4 %5 %6 has no volume.")
                      .arg(x(0))
                      .arg(x(1))
                      .arg(x(2))
                      .arg(x(3))
                      .arg(x(4))
                      .arg(x(5)));
        return false;
    }
    // Working on copies leaves the problem unchanged while the minimiser tries one vector after
    // another.
    Hklobs r1 = problem.peaks[0], r2 = problem.peaks[1];
    r1.set_lattice(x(0), x(1), x(2), x(3), x(4), x(5));
    setOrientationAngles(r1, r2, x.tail<3>());
    // Both index triples go through the B of r1, because the trial lattice is set on that copy
    // alone. The test precedes calc_UB, as parallel vectors leave the turn about their common line
    // open.
    if (parallel(r1.B * r1.hkl, r1.B * r2.hkl)) {
        fail(why, QStringLiteral("Peaks 1 and 2 are parallel (or one has indices 0 0 0): they do not fix an "
                                 "orientation. Put two independent peaks first."));
        return false;
    }
    r1.calc_UB(r2);
    if (!r1.UB.allFinite()) {
        fail(why, QStringLiteral("The angles of peaks 1 and 2 put both scattering vectors on one line: they do "
                                 "not fix an orientation."));
        return false;
    }
    UB = r1.UB;
    return true;
}

Eigen::VectorXd calculatedAngles(const Problem& problem, const Eigen::VectorXd& x)
{
    Eigen::Matrix3d UB;
    // An empty vector means no orientation; residuals and angleJacobian recognise it by its size.
    if (!orientation(problem, x, UB)) return Eigen::VectorXd();
    const int n = anglesPerPeak(problem.peaks.front().instrument);
    Eigen::VectorXd out(Eigen::Index(problem.peaks.size()) * n);
    // The first peak speaks for the whole list, which is why refine rejects mixed geometries
    // beforehand.
    if (azimuthFree(problem.peaks.front().instrument)) {
        for (size_t i = 0; i < problem.peaks.size(); ++i)
            out.segment<4>(Eigen::Index(i) * 4) = fourCircleAngles(problem.peaks[i], problem.observed[i], UB);
        return out;
    }
    for (size_t i = 0; i < problem.peaks.size(); ++i) {
        Hklobs r = problem.peaks[i];
        // One branch per peak: no Friedel mate, other chi quadrant or omega shift may switch it.
        r.instrument.blindaction = 0;
        r.omegaTweakAllowed = false;
        r.psi = 0.0;
        r.UB = UB;
        const Eigen::VectorXd a = r.hkl0();
        for (int k = 0; k < n; ++k)
            out(Eigen::Index(i) * n + k) = a(k);
    }
    return out;
}

bool refine(const Problem& p, fitresults& result, QString* why)
{
    if (p.peaks.size() < 2) {
        fail(why, QStringLiteral("At least two peaks are needed; %1 given.").arg(p.peaks.size()));
        return false;
    }
    if (p.observed.size() != p.peaks.size() || p.start.size() != kParameters || p.flags.size() != kParameters) {
        fail(why, QStringLiteral("Each peak needs its angles, and the start vector and flags nine entries."));
        return false;
    }
    const QString geometry = p.peaks.front().instrument.scattGeom;
    for (size_t i = 1; i < p.peaks.size(); ++i)
        if (p.peaks[i].instrument.scattGeom != geometry) {
            fail(why, QStringLiteral("Peak %1 was measured in another geometry than peak 1.").arg(i + 1));
            return false;
        }
    const int n = anglesPerPeak(p.peaks.front().instrument);
    // Checks just the angles that are compared, so a fourth one is ignored for the normal beam
    // geometry.
    for (size_t i = 0; i < p.peaks.size(); ++i)
        if (!p.observed[i].head(n).allFinite()) {
            fail(why, QStringLiteral("Peak %1 has an angle that is not a number.").arg(i + 1));
            return false;
        }
    const std::array<int, kParameters> tie = ties(p.crystalSystem);
    const std::vector<int> free = freePositions(p, tie);
    const Eigen::Index N = Eigen::Index(p.peaks.size()) * n, F = Eigen::Index(free.size());
    Eigen::VectorXd z(F);
    for (Eigen::Index k = 0; k < F; ++k)
        z(k) = p.start(free[size_t(k)]);
    // The start values are tried before fitting, so that a bad cell or peak pair is reported with
    // its own reason. The matrix itself is not used further.
    Eigen::Matrix3d UB;
    if (!orientation(p, expand(p, free, tie, z), UB, why)) return false;
    const Eigen::Index D = determiningAngles(p, N);
    // Equality is refused too, because the reduced chi-square divides by D - F. Refining nine
    // parameters takes four four-circle peaks (12 angles left), as three leave exactly 9.
    if (D <= F) {
        fail(why, D == N ? QStringLiteral("%1 observed angles cannot determine %2 refined parameters: measure "
                                          "more peaks or fix parameters.")
                               .arg(N)
                               .arg(F)
                         : QStringLiteral("%1 observed angles, %2 once each peak's azimuth is left free, cannot "
                                          "determine %3 refined parameters: measure more peaks or fix parameters.")
                               .arg(N)
                               .arg(D)
                               .arg(F));
        return false;
    }

    Model model;
    model.m_inputs = int(F);
    model.m_values = int(N);
    model.problem = &p;
    model.free = free;
    model.tie = tie;
    diffunc<Model> wrapped(model);
    Eigen::LevenbergMarquardt<diffunc<Model>> lm(wrapped);
    LMSettings::orientation().applyTo(lm);
    fitresults r;
    r.startValues = p.start;
    // With nothing free the minimiser is skipped, and the code below still rates the start values.
    if (F > 0) lm.minimize(z);
    // minimize has changed z in place. The residuals are computed afresh from it, so that chi2,
    // the matrix and the reported values belong to the same parameters.
    const Eigen::VectorXd x = expand(p, free, tie, z);
    Eigen::VectorXd fvec(N);
    residuals(p, x, fvec);
    if (!orientation(p, x, r.orientation) || !fvec.allFinite()) {
        fail(why, QStringLiteral("The refinement ran into parameters without an orientation; check the peaks "
                                 "and the start values."));
        return false;
    }
    r.values = x;
    r.freeValues = z;
    r.freeFlags = Eigen::VectorXi::Zero(kParameters);
    for (int i : free)
        r.freeFlags(i) = 1;
    r.iterations = int(lm.iter);
    r.nfev = int(lm.nfev);
    r.chi2 = fvec.squaredNorm();
    r.reducedChi2 = r.chi2 / double(D - F);
    r.errors = Eigen::VectorXd::Zero(kParameters);
    r.end = F == 0 ? FitEnd::NothingRefined : FitEnd::Converged;
    QString note;
    if (F > 0) {
        const Eigen::MatrixXd J = angleJacobian(p, free, tie, z, N);
        // Errors begin as NaN, so a failed covariance or a negative variance leaves them marked as
        // undetermined instead of looking like zero.
        Eigen::VectorXd e = Eigen::VectorXd::Constant(F, std::numeric_limits<double>::quiet_NaN());
        if (covarianceFromJacobian(J, r.reducedChi2, r.covariance)) {
            for (Eigen::Index k = 0; k < F; ++k)
                e(k) = r.covariance(k, k) >= 0.0 ? std::sqrt(r.covariance(k, k)) : e(k);
            // Dividing by the product of both errors scales the matrix so that its diagonal is 1.
            r.correlation = r.covariance.array() / (e * e.transpose()).array();
        }
        if (!e.allFinite())
            note = QStringLiteral("The peaks do not determine every refined parameter: their errors are not "
                                  "given.");
        for (Eigen::Index k = 0; k < F; ++k)
            r.errors(free[size_t(k)]) = e(k);
        // A tied parameter takes the error of the one it copies: b and c of a cubic cell show that
        // of a.
        for (int i = 0; i < kParameters; ++i)
            if (tie[size_t(i)] >= 0) r.errors(i) = r.errors(tie[size_t(i)]);
    }
    // The result is written only here, so a failed refinement leaves the caller's earlier one
    // untouched.
    result = r;
    // On success the text carries the note, or is emptied when there is none. Callers must
    // therefore judge by the return value and not by whether there is text.
    fail(why, note);
    return true;
}

} // namespace ubrefinement
