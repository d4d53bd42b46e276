// The pattern record: reflection labels, construction on a grid or from a file, phase entries.

#include "powderpattern.h"

#include "gausslegendre.h"
#include "hkl_constants.h"

#include "regularfile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Rounds to two decimals: 0.3333 gives "0.33", and -0.001 gives "0" rather than "-0". The 1e5
// bound also keeps the integer cast within range.
QString labelNumber(double v)
{
    const double r = std::round(v * 100.0) / 100.0 + 0.0; // + 0.0 turns -0 into 0
    // Whole indices, nearly all of them, without the general conversion: 'g' with 6 digits writes them so.
    if (r == std::floor(r) && std::fabs(r) < 1e5) return QString::number(static_cast<long long>(r));
    return QString::number(r, 'g', 6);
}

// A fresh entry is zero: Eigen's default constructor leaves fixed-size values uninitialised.
template <class T> T emptyEntry()
{
    // T() value-initialises: numbers become 0, bool false, strings and maps empty.
    return T();
}
template <> Eigen::Vector3d emptyEntry<Eigen::Vector3d>()
{
    return Eigen::Vector3d::Zero();
}

// Grows the list by one entry even when n lies outside it; the new entry is then a zero one.
// T(v[n]) also turns the proxy that std::vector<bool> returns into a plain bool.
template <class T> void appendCopy(std::vector<T>& v, int n)
{
    if (n >= 0 && std::size_t(n) < v.size())
        v.push_back(T(v[n]));
    else
        v.push_back(emptyEntry<T>());
}

// An index outside the list is ignored, so lists of unequal length can go through the same
// deletion.
template <class T> void eraseAt(std::vector<T>& v, int n)
{
    if (n >= 0 && std::size_t(n) < v.size()) v.erase(v.begin() + n);
}

// Applies op to every per-phase list of p except the reflection lists, which are filled only after a
// calculation and so are kept in step separately.
template <class Op> void forEachPhaseList(PowderPattern& p, Op op)
{
    // op receives vectors of different element types, so it must be generic. A new per-phase list
    // has to be added here, or to perPhaseParameters if it holds doubles; otherwise addMode and
    // deleteMode leave it out of step with the phases.
    op(p.nuclearContribution);
    op(p.magneticContribution);
    op(p.nuclearContributionType);
    op(p.magneticContributionType);
    for (std::vector<double>* vec : p.perPhaseParameters())
        op(*vec);
    op(p.peakFunction);
    op(p.peakFunctionMag);
    op(p.prefFunction);
    op(p.prefFunctionMag);
    op(p.absModel);
    op(p.prefVector);
    op(p.prefVectorMag);
    op(p.phaseFlags);
    op(p.phaseConstraints);
    op(p.observedSatellites);
    op(p.calculatedSatellites);
}

// Largest number of points a grid may have; a larger request is a mistake, not a pattern.
constexpr double kMaxGridPoints = 2.0e7;
} // namespace

PowderPattern::Reflection::Reflection(double h_, double k_, double l_, const Eigen::Vector3d& q_, int type_,
                                      double position_, double d_, double F2_, int phase_,
                                      const QString& suffix_, int multiplicity_)
    : h(h_), k(k_), l(l_), position(position_), F2(F2_), d(d_), type(type_), phase(phase_),
      multiplicity(multiplicity_), suffix(suffix_), q(q_)
{
    // Phase -1 means no phase prefix. Otherwise the number shown counts from 1: phase 0 with
    // indices 1, 0, -1 gives "ph1: (1 0 -1)", followed by the suffix.
    if (phase == -1)
        label = QString("(%1 %2 %3)").arg(labelNumber(h), labelNumber(k), labelNumber(l));
    else
        label =
            QString("ph%1: (%2 %3 %4)").arg(phase + 1).arg(labelNumber(h), labelNumber(k), labelNumber(l));
    label += suffix;
}

void PowderPattern::fillGaussLegendre()
{
    // The 30-point rule on [-1, 1], rows in pairs (-x, +x) by increasing |x|.
    const int n = 30;
    const quadrature::GaussLegendreRule rule = quadrature::gaussLegendre(n);
    gaussLegendre.resize(n, 2);
    for (int i = 0; i < n / 2; ++i) {
        // Column 0 takes the weight and column 1 the node. The pairs start in the middle, at
        // indices 14 and 15, and end at 0 and 29, which relies on the rule listing its nodes in
        // ascending order.
        const auto plus = std::size_t(n / 2 + i), minus = std::size_t(n / 2 - 1 - i);
        gaussLegendre(2 * i, 0) = rule.w[minus];
        gaussLegendre(2 * i, 1) = rule.x[minus];
        gaussLegendre(2 * i + 1, 0) = rule.w[plus];
        gaussLegendre(2 * i + 1, 1) = rule.x[plus];
    }
}

// Runs first in both constructors, so that values set later by the file readers or the axis checks
// replace these.
void PowderPattern::setDefaults()
{
    lambda = lambda2 = ratio = scale = weight = powderWeight = 1.0;
    K = 0.5;
    twoThetaM = 26.58;
    origin = 40.0;
    xrayLambda = -1;
    polyCoefficients = Eigen::VectorXd::Zero(12);
    debyeCoefficients = Eigen::VectorXd::Zero(6);
    debyeRadii = Eigen::VectorXd::Ones(6);
    polyCoefficientFlags = Eigen::VectorXi::Zero(12);
    debyeCoefficientFlags = Eigen::VectorXi::Zero(6);
    debyeRadiusFlags = Eigen::VectorXi::Zero(6);
    constantWavelength = true;
    hasRietveld = true;
    hasLeBail = false;
    xAxis = 0;
    composition = 0.0;
    fillGaussLegendre();
}

// Needs at least one point, and y and sigma as long as x: the maps read n values from each, and
// first() and last() need an element. Both constructors return early when they have no points.
void PowderPattern::finishConstruction()
{
    const int n = x.size();
    xDataSets.append(x);
    countsDataSets.append(y);
    sigmaDataSets.append(sigma);
    // The assignment copies the mapped data, so later changes to x, y or sigma do not reach these
    // vectors.
    xVec = Eigen::Map<const Eigen::VectorXd>(x.constData(), n);
    yVec = Eigen::Map<const Eigen::VectorXd>(y.constData(), n);
    sigmaVec = Eigen::Map<const Eigen::VectorXd>(sigma.constData(), n);
    includedX = {x};
    includedY = {y};
    includedSigma = {sigma};
    includedRanges.resize(1, 2);
    // First and last point index, both inclusive; the whole pattern starts as one included
    // stretch.
    includedRanges << 0, n - 1;
    weightedResiduals = Eigen::VectorXd::Zero(n);
    yCalcIncluded = Eigen::VectorXd::Zero(n);
    sigmaIncluded = Eigen::VectorXd::Zero(n);
    fullXRange = plotXRange = Range(x.first(), x.last());
    const auto mm = std::minmax_element(y.constBegin(), y.constEnd());
    const double ymin = *mm.first, ymax = *mm.second, dy = ymax - ymin;
    // Leaves room below and above the data: counts from 0 to 1000 give a range of -350 to 1100.
    fullYRange = plotYRange = Range(ymin - 0.35 * dy, ymax + 0.1 * dy);
    analyzeStepSize();
}

PowderPattern::PowderPattern(double xmin, double xmax, double step)
{
    setDefaults();
    const double count = (xmax - xmin) / step;
    // The comparisons are negated so that a NaN fails them too; a zero step is caught here
    // although count was already divided by it. xmin equal to xmax is allowed and gives one point.
    if (!(step > 0.0) || !std::isfinite(xmin) || !std::isfinite(xmax) || !(xmin <= xmax) ||
        !(count < kMaxGridPoints)) {
        fileError = true; // no grid can be built from these arguments
        return;
    }
    // Points as xmin + i·step, not by adding the step up: a sum drifts, and a range that is a whole
    // number of steps lost its last point (0 to 160 in 0.05 ended at 159.95).
    const long long last = static_cast<long long>(std::floor(count * (1.0 + 1e-12) + 1e-9));
    x.reserve(int(last + 1));
    for (long long i = 0; i <= last; ++i) {
        // The minimum keeps the allowance and rounding from placing the last point beyond xmax.
        x.append(std::min(xmin + double(i) * step, xmax));
        y.append(0.0);
        sigma.append(0.0);
    }
    // An axis reaching past 500 cannot be an angle in degrees, so the pattern counts as
    // time-of-flight.
    if (xmax > 500.0) constantWavelength = false;
    finishConstruction();
}

PowderPattern::PowderPattern(QString fileName, int format)
{
    setDefaults();
    file = fileName;
    type = format;
    fileErrorReason = regularfile::notRegular(file);
    if (!fileErrorReason.isEmpty()) {
        fileError = true;
        return;
    }
    fileError = false;
    int result = -1;
    switch (format) {
    case 0:
        result = openFileType0();
        break;
    case 1:
        result = openFileType1();
        break;
    case 2:
        result = openFileType2();
        break;
    case 3:
        result = openFileType3();
        break;
    case 4:
        result = openFileType4();
        break;
    case 5:
        result = openFileType5();
        break;
    case 6:
        result = openFileType6();
        break;
    case 7:
        result = openFileType7();
        break;
    default:
        result = -1;
        break;
    }
    // A reader that reports success but delivers no points also counts as failed, because the
    // steps below use x.last() and finishConstruction needs data.
    if (result < 0 || x.isEmpty()) {
        fileError = true;
        return;
    }
    if (constantWavelength && x.last() > 500.0) constantWavelength = false;
    // Replaces the default origin of 40, and any origin a reader has set, for every time-of-flight
    // file.
    if (!constantWavelength) origin = 7000.0;
    for (double* t : {&Tsamp, &Treg, &Tset})
        if (*t < 1e-6 || *t > 10000.0) *t = 0.0;
    finishConstruction();
}

// The pointers lead into this object's own members, so they must not outlive it, and a copy of the
// pattern needs its own call.
std::vector<std::vector<double>*> PowderPattern::perPhaseParameters()
{
    return {
        &a,    &b,     &c,     &alpha,  &beta,   &gamma,  &qx,     &qy,     &qz,    &Bov,   &u,
        &v,    &w,     &eta,   &deltaU, &deltaV, &deltaW, &etaMag, &X,      &Xmag,  &Y,     &Ymag,
        &Ig,   &IgMag, &A1,    &A2,     &A3,     &A4,     &A1mag,  &A2mag,  &A3mag, &A4mag, &asymmetryLimit,
        &P1,   &P2,    &P1mag, &P2mag,  &S_L,    &D_L,    &S_Lmag, &D_Lmag, &S1,    &S1mag, &abs1,
        &abs2, &ext};
}

void PowderPattern::takeStoredLists()
{
    // The three background lists are taken over together, decided by the positions alone, so that
    // points, counts and flags stay matched.
    if (storedBackgroundX.isEmpty() && !backgroundX.isEmpty()) {
        storedBackgroundX = backgroundX;
        storedBackgroundCounts = backgroundCounts;
        storedBackgroundFlags = backgroundFlags;
    }
    if (storedExcludedRegions.isEmpty()) storedExcludedRegions = excludedRegions;
    // Once stored lists exist they win: whatever the working lists held is overwritten.
    backgroundX = storedBackgroundX;
    backgroundCounts = storedBackgroundCounts;
    backgroundFlags = storedBackgroundFlags;
    excludedRegions = storedExcludedRegions;
    // Only the working regions are sorted; the stored ones keep their order. Regions with equal
    // lower bounds stay in their given order.
    std::stable_sort(excludedRegions.begin(), excludedRegions.end(),
                     [](const Range& a, const Range& b) { return a.lower < b.lower; });
}

// Appends a copy of phase n's entries at the end, not behind n. The length of peakFunction serves
// as the phase count, and an n outside it changes nothing. The phases list itself is not touched.
void PowderPattern::addMode(int n)
{
    const int count = int(peakFunction.size());
    if (n < 0 || n >= count) return;
    forEachPhaseList(*this, [n](auto& v) { appendCopy(v, n); });
    // The new phase gets empty reflection lists rather than copies. Before any reflections exist
    // the outer lists stay empty.
    if (!nuclearReflections.empty()) {
        nuclearReflections.emplace_back();
        magneticReflections.emplace_back();
    }
}

// Later phases move down by one index in every list handled here. As in addMode, the phases list
// itself is left alone.
void PowderPattern::deleteMode(int n)
{
    forEachPhaseList(*this, [n](auto& v) { eraseAt(v, n); });
    if (!nuclearReflections.empty()) {
        eraseAt(nuclearReflections, n);
        eraseAt(magneticReflections, n);
    }
}
