/*
 * Refines a cell by Levenberg-Marquardt on the differences between observed and calculated peak
 * positions. Only parameters that are flagged and not tied form the free vector z; expand()
 * rebuilds the six-parameter cell from it, reciprocalMetric() turns that cell into G*, and
 * Axis::position() turns each spacing into a position. fitCell() checks its input, runs the
 * minimiser, then takes the errors from the kept Jacobian. The order of the free list links z to
 * the rows and columns of the covariance, so it must stay the same throughout a fit.
 */
#include "cell_fit.h"

#include "model/diffunc.h"
#include "model/powderpattern.h"

#include <cmath>
#include <limits>

namespace cellfinder {

namespace {

constexpr double kPi = 3.14159265358979323846;

void fail(QString* why, const QString& text)
{
    if (why) *why = text;
}

// Free values go in first and ties are copied after them, because a tied parameter reads the new
// value of the one it follows. For cubic with z = (5.4), a becomes 5.4 and then b and c follow.
// Parameters neither free nor tied keep their start value.
Cell expand(const CellFitInput& in, const std::vector<int>& free, const std::array<int, 6>& tie,
            const Eigen::VectorXd& z)
{
    Cell x = in.start;
    for (size_t k = 0; k < free.size(); ++k)
        x(free[k]) = z(Eigen::Index(k));
    for (int i = 0; i < 6; ++i)
        if (tie[size_t(i)] >= 0) x(i) = x(tie[size_t(i)]);
    return x;
}

// Calculated positions of the matched reflections; false for a cell without volume.
bool positions(const CellFitInput& in, const Cell& cell, Eigen::VectorXd& pos)
{
    Eigen::Matrix3d G;
    if (!reciprocalMetric(cell, G)) return false;
    pos.resize(Eigen::Index(in.indices.size()));
    for (size_t i = 0; i < in.indices.size(); ++i) {
        const Eigen::Vector3d h = in.indices[i].cast<double>();
        // A reflection that cannot diffract leaves NaN in its entry while the function still
        // returns true; the residuals and the check after the fit test for it.
        pos(Eigen::Index(i)) = in.axis.position(1.0 / std::sqrt(h.dot(G * h)));
    }
    return true;
}

// Residual of a peak where the trial cell has no such reflection: large, so the step is turned back.
constexpr double kUnreachable = 1e6;

// Residual functor: z holds the free values in the order of free, and fvec gets observed minus
// calculated, one entry per peak. input is borrowed, so the CellFitInput must outlive the model.
struct Model : FitFunctor<double>
{
    const CellFitInput* input = nullptr;
    std::vector<int> free;
    std::array<int, 6> tie{};

    int inputs() const { return m_inputs; }
    int values() const { return m_values; }
    int operator()(const Eigen::VectorXd& z, Eigen::VectorXd& fvec) const
    {
        Eigen::VectorXd pos;
        if (!positions(*input, expand(*input, free, tie, z), pos)) {
            // Eigen ends the minimisation on a negative return, so a cell without volume is
            // reported through large residuals and a return of 0.
            fvec.setConstant(kUnreachable);
            return 0;
        }
        for (Eigen::Index i = 0; i < fvec.size(); ++i)
            fvec(i) = std::isfinite(pos(i)) ? input->peaks[size_t(i)] - pos(i) : kUnreachable;
        return 0;
    }
};

} // namespace

Axis Axis::of(const PowderPattern& p)
{
    Axis a;
    a.constantWavelength = p.constantWavelength;
    a.lambda = p.lambda;
    a.delta0 = p.delta0;
    a.deltaX = p.deltaX;
    a.deltaY = p.deltaY;
    return a;
}

double Axis::position(double d) const
{
    if (!constantWavelength) return delta0 + deltaX * d + deltaY * d * d;
    const double s = lambda / (2.0 * d);
    // Negated so that a NaN s leaves here too. With lambda = 1.54 and d = 0.7, s is 1.1 and asin
    // has no value.
    if (!(s <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
    const double tth = 2.0 * std::asin(s), deg = tth * 180.0 / kPi;
    return deg + delta0 + deltaX * std::cos(tth) + deltaY * std::sin(tth);
}

bool reciprocalMetric(const Cell& c, Eigen::Matrix3d& Gstar)
{
    if (!(c(0) > 0.0 && c(1) > 0.0 && c(2) > 0.0) || !c.allFinite()) return false;
    const double ca = std::cos(c(3) * kPi / 180.0), cb = std::cos(c(4) * kPi / 180.0), cg = std::cos(c(5) * kPi / 180.0);
    // D is (V / abc)², so the test does not depend on the lengths. Angles 90, 90, 90 give 1;
    // angles 60, 60, 120 give 1 - 0.75 - 0.25 = 0, a flat cell.
    const double D = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    if (!(D > 1e-12)) return false;
    Eigen::Matrix3d G;
    G << c(0) * c(0), c(0) * c(1) * cg, c(0) * c(2) * cb, //
        c(0) * c(1) * cg, c(1) * c(1), c(1) * c(2) * ca, //
        c(0) * c(2) * cb, c(1) * c(2) * ca, c(2) * c(2);
    Gstar = G.inverse();
    return Gstar.allFinite();
}

// Each tie points to a parameter that is itself untied, so one pass over the ties settles them. A
// name not listed here leaves all six independent.
std::array<int, 6> cellTies(const QString& system)
{
    std::array<int, 6> t;
    t.fill(-1);
    if (system == QLatin1String("tetragonal") || system == QLatin1String("hexagonal") ||
        system == QLatin1String("trigonal_H")) {
        t[1] = 0;
    } else if (system == QLatin1String("cubic")) {
        t[1] = t[2] = 0;
    } else if (system == QLatin1String("trigonal_R") || system == QLatin1String("rhombohedral")) {
        t[1] = t[2] = 0;
        t[4] = t[5] = 3;
    }
    return t;
}

bool fitCell(const CellFitInput& in, fitresults& result, QString* why)
{
    if (in.indices.size() != in.peaks.size()) {
        fail(why, QStringLiteral("Every peak needs its matched reflection."));
        return false;
    }
    const std::array<int, 6> tie = cellTies(in.latticeSystem);
    std::vector<int> free;
    // A flag on a tied parameter is ignored: cubic with a, b and c flagged has one free value, not
    // three.
    for (int i = 0; i < 6; ++i)
        if (in.flags(i) == 1 && tie[size_t(i)] < 0) free.push_back(i);
    const Eigen::Index m = Eigen::Index(in.peaks.size()), F = Eigen::Index(free.size());
    if (F == 0) {
        fail(why, QStringLiteral("No cell parameter is refined."));
        return false;
    }
    // m - F divides chi2 below, so it must be at least 1: three free parameters need four peaks.
    if (m <= F) {
        fail(why, QStringLiteral("%1 peaks cannot determine %2 cell parameters: select more peaks.").arg(m).arg(F));
        return false;
    }
    Eigen::VectorXd z(F);
    for (Eigen::Index k = 0; k < F; ++k)
        z(k) = in.start(free[size_t(k)]);
    Eigen::VectorXd pos;
    if (!positions(in, expand(in, free, tie, z), pos)) {
        fail(why, QStringLiteral("The start cell has no volume."));
        return false;
    }

    Model model;
    model.m_inputs = int(F);
    model.m_values = int(m);
    model.input = &in;
    model.free = free;
    model.tie = tie;
    diffunc<Model> wrapped(model);
    Eigen::LevenbergMarquardt<diffunc<Model>> lm(wrapped);
    LMSettings{100.0, 20000, 0.0, 0.0}.applyTo(lm);
    lm.minimize(z);

    const Cell x = expand(in, free, tie, z);
    Eigen::VectorXd fvec(m);
    wrapped(z, fvec);
    // positions() also refills pos, which until here holds the start cell's positions, for the
    // reflection list below.
    const bool reached = positions(in, x, pos) && pos.allFinite() && fvec.allFinite();
    fitresults r;
    r.values = x;
    r.freeValues = z;
    r.startValues = in.start;
    r.freeFlags = Eigen::VectorXi::Zero(6);
    for (int i : free)
        r.freeFlags(i) = 1;
    r.iterations = int(lm.iter);
    r.nfev = int(lm.nfev);
    r.chi2 = fvec.squaredNorm();
    r.reducedChi2 = r.chi2 / double(m - F);
    r.mode = in.latticeSystem;
    r.errors = Eigen::VectorXd::Zero(6);
    // The Jacobian where the last step began; the step from there changes it by no more than the step.
    Eigen::VectorXd e = Eigen::VectorXd::Constant(F, std::numeric_limits<double>::quiet_NaN());
    // An entry of e stays NaN when there is no covariance or its variance is negative, and the
    // check below then rejects the fit.
    if (reached && covarianceFromJacobian(wrapped.keptJacobian, r.reducedChi2, r.covariance)) {
        for (Eigen::Index k = 0; k < F; ++k)
            if (r.covariance(k, k) >= 0.0) e(k) = std::sqrt(r.covariance(k, k));
        r.correlation = r.covariance.array() / (e * e.transpose()).array();
    }
    if (!reached || !e.allFinite() || !r.values.allFinite()) {
        fail(why, QStringLiteral("The peaks do not determine the refined cell parameters."));
        return false;
    }
    for (Eigen::Index k = 0; k < F; ++k)
        r.errors(free[size_t(k)]) = e(k);
    for (int i = 0; i < 6; ++i)
        if (tie[size_t(i)] >= 0) r.errors(i) = r.errors(tie[size_t(i)]);
    Eigen::Matrix3d G;
    // The result needs no test: the same cell already passed reciprocalMetric() inside
    // positions().
    reciprocalMetric(x, G);
    for (size_t j = 0; j < in.indices.size(); ++j) {
        PowderPattern::Reflection ref;
        const Eigen::Vector3d h = in.indices[j].cast<double>();
        ref.h = h.x();
        ref.k = h.y();
        ref.l = h.z();
        ref.d = 1.0 / std::sqrt(h.dot(G * h));
        ref.position = pos(Eigen::Index(j));
        ref.lambda = in.axis.lambda;
        r.reflections.push_back(ref);
    }
    result = r;
    return true;
}

} // namespace cellfinder
