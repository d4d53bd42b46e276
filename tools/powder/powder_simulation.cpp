/*
 * Simulates powder patterns from a set of form values, with no widget involved. A run passes
 * through initiate(), setPhases(), setGrid() and applyFields(), then computeReflections() and
 * scaledCurves(); start() performs that sequence for the opening state. The pattern borrows its
 * phases through pointers and keeps one entry per phase in parallel lists, so those lists must
 * stay equally long and in the same order. The remaining functions convert between measured and
 * displayed x values, write the curves as text, apply the cell rules of a crystal system, and turn
 * a phase's movable parameters into a flat list and back.
 */
#include "powder_simulation.h"

#include "powder_presets.h"

#include "model/magmode.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace powdersim {

namespace {

constexpr double kPi = 3.14159265358979323846;

template <class T> T at(const std::vector<T>& v, std::size_t j, T fallback)
{
    // The fallback lets a list be shorter than the phases: applyFields() uses it so that a phase
    // without increments gets default ones.
    return j < v.size() ? v[j] : fallback;
}

// One fresh entry in every per-phase list of the pattern (the lists the pattern's own phase copy and
// removal walk).
void appendEntry(PowderPattern& p, const MagMode& phase, const Fields& f)
{
    // These lists must grow first, because the assignments to back() below write into the entry
    // just added. The lists that are not of doubles are not covered here and are extended one by
    // one further down; leaving one out would shift its indices against the others.
    for (std::vector<double>* v : p.perPhaseParameters())
        v->push_back(0.0);
    const std::array<double, 6> cell = phase.cell();
    p.a.back() = cell[0], p.b.back() = cell[1], p.c.back() = cell[2];
    p.alpha.back() = cell[3], p.beta.back() = cell[4], p.gamma.back() = cell[5];
    p.qx.back() = phase.propagationVector.x();
    p.qy.back() = phase.propagationVector.y();
    p.qz.back() = phase.propagationVector.z();
    // A starting value only: applyFields() later sets Bov to 0 and overwrites the widths below
    // with the chosen ones.
    p.Bov.back() = phase.overallB;
    p.u.back() = f.u;
    p.v.back() = f.v;
    p.w.back() = f.w;
    p.asymmetryLimit.back() = 90.0;
    p.nuclearContribution.push_back(true);
    p.magneticContribution.push_back(!phase.magneticSites.empty());
    p.nuclearContributionType.push_back(QStringLiteral("Rietveld"));
    p.magneticContributionType.push_back(QStringLiteral("Rietveld"));
    p.peakFunction.push_back(0);
    p.peakFunctionMag.push_back(0);
    p.prefFunction.push_back(0);
    p.prefFunctionMag.push_back(0);
    p.absModel.push_back(0);
    p.prefVector.push_back(Eigen::Vector3d(0, 0, 1));
    p.prefVectorMag.push_back(Eigen::Vector3d(0, 0, 1));
    p.phaseFlags.push_back(std::vector<int>(45, 0));
    p.phaseConstraints.emplace_back();
    p.observedSatellites.emplace_back();
    p.calculatedSatellites.emplace_back();
}

// The profile and instrument values of one source, instrument and configuration.
struct Chosen
{
    bool timeOfFlight = false, haveRow = false;
    double lambda1 = 0, lambda2 = 0, ratio = 0, u = 0, v = 0, w = 0, X = 0, Y = 0, SL = 0, DL = 0;
    // Ends up in A1 to A4 of each phase; it stays 0 except for time of flight.
    double A[4] = {0, 0, 0, 0};
    double delta0 = 0, deltaX = 0, deltaY = 0, twoThetaM = 26.58;
    int code = 7;
};

Chosen choose(const Fields& f)
{
    // Starts from the wavelengths and widths of the fields. If no table row fits a neutron
    // configuration, these are returned with peak function 7 and with X, Y, SL and DL at 0.
    Chosen c;
    c.lambda1 = f.lambda1, c.lambda2 = f.lambda2, c.ratio = f.ratio;
    c.u = f.u, c.v = f.v, c.w = f.w;
    // Whatever is not "neutron" is treated as X-rays: the ratio is fixed at 0.5 whatever the field
    // says, while u, v and w still come from the fields.
    if (f.source != QLatin1String("neutron")) {
        // X-rays: the line's own wavelengths (not the four decimals the boxes show), a Gaussian profile.
        c.ratio = 0.5;
        c.code = 0;
        double l1 = 0, l2 = 0;
        if (powderpresets::xrayLine(f.xrayLine, &l1, &l2)) {
            c.lambda1 = l1;
            c.lambda2 = l2;
        } else {
            // For an unknown line index the first wavelength field serves as both wavelengths.
            c.lambda2 = f.lambda1;
        }
        return c;
    }
    const powderpresets::Preset* row = powderpresets::find(f.instrument, f.configuration);
    c.haveRow = row != nullptr;
    if (!row) return c;
    c.timeOfFlight = row->timeOfFlight;
    // At constant wavelength the row supplies only X, Y, SL and DL. Wavelengths, ratio and widths
    // remain those of the fields, so values that differ from the calibration take effect.
    if (!row->timeOfFlight) {
        c.X = row->X, c.Y = row->Y, c.SL = row->SL, c.DL = row->DL;
        return c;
    }
    c.code = row->peakFunction;
    c.u = row->u, c.v = row->v, c.w = row->w, c.X = row->X;
    // For time of flight the same fields carry other quantities: u, v, w and beta1 feed A1 to A4,
    // and the two wavelength fields feed deltaX and deltaY. The widths therefore have to come from
    // the table row, as set just above.
    c.A[0] = f.u, c.A[1] = f.v, c.A[2] = f.w, c.A[3] = f.beta1;
    c.delta0 = row->zero;
    c.deltaX = f.lambda1;
    c.deltaY = f.lambda2;
    c.twoThetaM = row->twoTheta;
    return c;
}

} // namespace

void initiate(PowderPattern& p, const Fields& f, double mainWavelength, const Options& o)
{
    p.source = f.source;
    // applyFields() replaces these wavelengths except for time-of-flight neutrons, where they stay
    // as set here.
    p.lambda = p.lambda2 = mainWavelength;
    p.ratio = 0;
    p.K = 0.5;
    // Reads the pattern's present kind, so constantWavelength must be right before this call;
    // setGrid() is what sets it.
    if (p.constantWavelength) {
        p.twoThetaM = 26.58;
    } else {
        p.twoThetaM = 90;
        p.deltaX = 10000;
    }
    p.purelyMagnetic = false;
    p.peakProfileRange = 15;
    p.constrainLattice = o.constrainLattice;
    p.constrainPropagationVector = o.constrainPropagationVector;
    p.calcPatternExcluded = o.calcPatternExcluded;
    p.patternFlags.assign(5, 0);
    p.patternParameterLabels.clear();
}

void setPhases(PowderPattern& p, const std::vector<MagMode*>& phases, const Fields& f)
{
    // Deleting from the last entry backwards keeps the remaining indices valid. The loop relies on
    // deleteMode() shortening peakFunction each time.
    while (!p.peakFunction.empty())
        p.deleteMode(int(p.peakFunction.size()) - 1);
    // Empties whatever the double lists still hold, so that index 0 of each belongs to the first
    // phase added below.
    for (std::vector<double>* v : p.perPhaseParameters())
        v->clear();
    p.nuclearReflections.clear();
    p.magneticReflections.clear();
    p.joinedReflections.clear();
    p.phaseParameterLabels.clear();
    p.phaseParameterNames.clear();
    p.phases.clear();
    for (MagMode* phase : phases) {
        // A null phase gets neither an entry nor a pointer, which keeps p.phases[j] in step with
        // entry j of the lists.
        if (!phase) continue;
        appendEntry(p, *phase, f);
        // Only the pointer is stored, so the caller must keep the phase alive as long as the
        // pattern uses it.
        p.phases.push_back(phase);
    }
}

void applyFields(PowderPattern& p, const Fields& f, const std::vector<Increments>& increments)
{
    const Chosen c = choose(f);
    const bool neutron = f.source == QLatin1String("neutron");
    // Time-of-flight neutrons leave the pattern's wavelengths alone, because there the wavelength
    // fields have gone into deltaX and deltaY.
    if (!neutron || !c.timeOfFlight) {
        p.lambda = c.lambda1;
        p.lambda2 = c.lambda2;
        p.ratio = c.ratio;
    }
    p.delta0 = c.delta0;
    p.deltaX = c.deltaX;
    p.deltaY = c.deltaY;
    // X-rays get 26.58 and time of flight the bank angle; constant-wavelength neutrons keep the
    // value the pattern already has.
    if (!neutron || c.timeOfFlight) p.twoThetaM = !neutron ? 26.58 : c.twoThetaM;
    p.scale = 1;
    p.sampleRadius = 0;
    p.source = f.source;
    p.xrayLambda = neutron ? -1 : f.xrayLine;
    for (std::size_t j = 0; j < p.phases.size() && j < p.peakFunction.size(); ++j) {
        const MagMode* phase = p.phases[j];
        if (!phase) continue;
        const Increments inc = at(increments, j, Increments{});
        // The cell is read from the phase again on each call, so a phase edited since setPhases()
        // is simulated with its present cell.
        const std::array<double, 6> cell = phase->cell();
        p.a[j] = cell[0], p.b[j] = cell[1], p.c[j] = cell[2];
        p.alpha[j] = cell[3], p.beta[j] = cell[4], p.gamma[j] = cell[5];
        p.Bov[j] = 0, p.eta[j] = 0, p.Ig[j] = 0;
        // The nuclear increment is added to w alone. With w = 0.090938 and an increment of 0.01
        // the phase gets 0.100938, while u and v stay the same for all phases.
        p.u[j] = c.u, p.v[j] = c.v, p.w[j] = c.w + inc.nuclear;
        p.X[j] = c.X, p.Y[j] = c.Y;
        p.A1[j] = c.A[0], p.A2[j] = c.A[1], p.A3[j] = c.A[2], p.A4[j] = c.A[3];
        p.S_L[j] = c.SL, p.D_L[j] = c.DL;
        p.peakFunction[j] = c.code;
        p.magneticContribution[j] = !phase->magneticSites.empty();
        // The magnetic increment goes into deltaW and is not added to w. A phase without magnetic
        // sites keeps its earlier deltaW and propagation vector entries.
        if (p.magneticContribution[j]) {
            p.deltaW[j] = inc.magnetic;
            p.peakFunctionMag[j] = c.code;
            p.qx[j] = phase->propagationVector.x();
            p.qy[j] = phase->propagationVector.y();
            p.qz[j] = phase->propagationVector.z();
        }
    }
}

Grid gridFor(bool constantWavelength, const QString& instrument, const QString& configuration)
{
    // Constant wavelength gets 0 to 160 degrees in 3200 steps of 0.05, with room to extend to 180.
    // A detector bank gets its table range in steps of 5 µs: GEM bank 1, from 1200 to 19000, makes
    // 3560 steps. There the upper limit is the end of the range itself.
    Grid g;
    if (constantWavelength) {
        g.minimum = 0, g.maximum = 160, g.upperLimit = 180, g.step = 0.05;
        return g;
    }
    g.step = 5;
    if (!powderpresets::tofRange(instrument, configuration, &g.minimum, &g.maximum)) g.minimum = g.maximum = 0;
    g.upperLimit = g.maximum;
    return g;
}

bool setGrid(PowderPattern& p, double minimum, double maximum, double step, bool constantWavelength, QString* why)
{
    // The points are built in a temporary pattern and checked before p is touched. A refused grid
    // thus leaves p as it was, and a successful one replaces only the point data, not the phases
    // or profile values.
    const PowderPattern grid(minimum, maximum, step);
    if (grid.fileError || grid.x.size() < 2) {
        if (why) *why = QStringLiteral("No grid from %1 to %2 in steps of %3.").arg(minimum).arg(maximum).arg(step);
        return false;
    }
    p.x = grid.x;
    p.y = grid.y;
    p.sigma = grid.sigma;
    p.xDataSets = grid.xDataSets;
    p.countsDataSets = grid.countsDataSets;
    p.sigmaDataSets = grid.sigmaDataSets;
    p.xVec = grid.xVec;
    p.yVec = grid.yVec;
    p.sigmaVec = grid.sigmaVec;
    p.includedX = grid.includedX;
    p.includedY = grid.includedY;
    p.includedSigma = grid.includedSigma;
    p.includedRanges = grid.includedRanges;
    // Excluded regions and points refer to the old grid, so they are dropped with it.
    p.excludedRegions.clear();
    p.excludedX.clear();
    p.excludedY.clear();
    p.excludedSigma.clear();
    p.weightedResiduals = grid.weightedResiduals;
    p.yCalcIncluded = grid.yCalcIncluded;
    p.sigmaIncluded = grid.sigmaIncluded;
    p.constantWavelength = constantWavelength;
    p.analyzeStepSize();
    // Must follow the copy of x, since displayedSpan() converts p's own points. The x ranges are
    // in the displayed unit, while the points themselves stay in the measured one.
    p.fullXRange = p.plotXRange = displayedSpan(p);
    p.fullYRange = grid.fullYRange;
    p.plotYRange = grid.plotYRange;
    return true;
}

void computeReflections(PowderPattern& p)
{
    // The pattern's progress callback, if one is wanted, has to be attached before this call, as
    // start() does.
    p.initReflections();
    p.calcReflections();
    p.calcMu();
}

QStringList elementsWithoutXrayCoefficients(const PowderPattern& p)
{
    QStringList missing;
    if (p.source != QLatin1String("xray")) return missing;
    for (const MagMode* phase : p.phases) {
        if (!phase) continue;
        for (const AtomInfo* site : phase->sites) {
            // The zero tolerance means that only coefficients that are exactly 0 throughout count
            // as missing, not merely small ones.
            if (!site || !site->xrayCoefficients->isZero(0.0)) continue;
            // The label stands in for an empty name. An element found at several sites or in
            // several phases is listed once, in the order first met.
            const QString element = QString::fromStdString(site->name.empty() ? site->label : site->name);
            if (!missing.contains(element)) missing << element;
        }
    }
    return missing;
}

QString missingXrayCoefficientsText(const QStringList& elements)
{
    if (elements.isEmpty()) return QString();
    const QString names = elements.join(QStringLiteral(", "));
    return elements.size() == 1
               ? QStringLiteral("%1 has no X-ray form-factor coefficients: its sites scatter nothing in the "
                                "X-ray pattern.")
                     .arg(names)
               : QStringLiteral(
                     "%1 have no X-ray form-factor coefficients: their sites scatter nothing in the "
                     "X-ray pattern.")
                     .arg(names);
}

Curves scaledCurves(PowderPattern& p)
{
    p.calcBackground();
    p.calcPattern();
    Curves c;
    // The number of phase curves sets the length of the nuclear and magnetic lists too, so later
    // code can use one index j for the three kinds.
    const std::size_t n = p.phaseCurves.size();
    c.xPhase = p.phaseCurveX;
    c.yPhase = p.phaseCurves;
    c.xNuclear = p.nuclearCurveX;
    c.yNuclear = p.nuclearCurves;
    c.xMagnetic = p.magneticCurveX;
    c.yMagnetic = p.magneticCurves;
    // Every phase has all three curves, a phase without magnetic reflections a zero one.
    for (auto* list : {&c.xNuclear, &c.xMagnetic})
        list->resize(n, p.x);
    for (auto* list : {&c.yNuclear, &c.yMagnetic})
        list->resize(n, QVector<double>(p.x.size(), 0.0));
    // The total takes its x values from the first phase and adds the others by index, not by x.
    // That is only meaningful when the phase curves share the same points; the size checks merely
    // prevent reading past a shorter one.
    c.xGlobal = n > 0 ? c.xPhase.front() : p.x;
    c.yGlobal = QVector<double>(c.xGlobal.size(), 0.0);
    for (const QVector<double>& y : c.yPhase)
        for (int i = 0; i < y.size() && i < c.yGlobal.size(); ++i)
            c.yGlobal[i] += y[i];
    // A NaN or infinite point is passed over here, as it would otherwise spoil the scale of the
    // whole pattern.
    for (double v : c.yGlobal)
        if (std::isfinite(v)) c.maxIntensity = std::max(c.maxIntensity, v);
    // Nothing in range: the curves stay 0 rather than 0/0.
    if (!(c.maxIntensity > 0)) {
        c.maxIntensity = 0;
        return c;
    }
    // One factor serves every curve, so the proportions between phases and between nuclear and
    // magnetic parts survive. If the total peaks at 250, the factor is 0.4: the peak becomes 100
    // and a phase giving 100 of it becomes 40. maxIntensity keeps the unscaled 250.
    const double s = 100.0 / c.maxIntensity;
    const auto scale = [s](QVector<double>& y) {
        for (double& v : y)
            v *= s;
    };
    scale(c.yGlobal);
    for (auto* list : {&c.yPhase, &c.yNuclear, &c.yMagnetic})
        for (QVector<double>& y : *list)
            scale(y);
    return c;
}

void displayed(const PowderPattern& p, const QVector<double>& x, const QVector<double>& y, QVector<double>* outX,
               QVector<double>* outY)
{
    // The outputs are emptied before the inputs are read, so they must not be the same vectors as
    // x and y.
    outX->clear();
    outY->clear();
    const int n = std::min(x.size(), y.size());
    outX->reserve(n);
    outY->reserve(n);
    for (int i = 0; i < n; ++i) {
        const double v = p.convertPoint(x[i], QStringLiteral("toX"));
        // A point that has no finite position in the displayed unit is dropped together with its y
        // value, so the two outputs keep equal length.
        if (!std::isfinite(v) || !std::isfinite(y[i])) continue;
        outX->append(v);
        outY->append(y[i]);
    }
}

PowderPattern::Range displayedSpan(const PowderPattern& p)
{
    double lo = 0, hi = 0;
    // Marks whether a finite point has been seen. Without it the initial 0 would take part in the
    // comparison and pull the lower end down to 0.
    bool any = false;
    for (double x : p.x) {
        const double v = p.convertPoint(x, QStringLiteral("toX"));
        if (!std::isfinite(v)) continue;
        // Each point is compared rather than just the first and last, because a change of unit may
        // reverse the order. With no finite point the span is 0 to 0.
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    return PowderPattern::Range(lo, hi);
}

bool rangeRequest(const PowderPattern& p, double shownLower, double shownUpper, RangeRequest* out, QString* why)
{
    double lo = p.convertPoint(shownLower, QStringLiteral("fromX"));
    double hi = p.convertPoint(shownUpper, QStringLiteral("fromX"));
    // Zero and negative limits are acceptable only on axis 0 of a constant-wavelength pattern;
    // elsewhere they are refused, even if the conversion gives a finite number.
    const bool positiveAxis = p.xAxis != 0 || !p.constantWavelength;
    if (!std::isfinite(lo) || !std::isfinite(hi) || (positiveAxis && (shownLower <= 0 || shownUpper <= 0))) {
        if (why) *why = QStringLiteral("The range %1 to %2 names no point of the pattern.").arg(shownLower).arg(shownUpper);
        return false;
    }
    // The conversion can turn the order round, so the limits are sorted before they are clamped
    // and compared.
    if (lo > hi) std::swap(lo, hi);
    if (p.constantWavelength) {
        // Measured limits of -5 and 200 become 0 and 180.
        lo = std::max(lo, 0.0);
        hi = std::min(hi, 180.0);
    }
    out->measuredLower = lo;
    out->measuredUpper = hi;
    // True when the request reaches beyond the existing points, which are taken to be ascending.
    // With points from 0 to 160, a request for 10 to 150 needs no new grid but 10 to 170 does. The
    // emptiness test comes first because first() and last() need an element.
    out->rebuild = p.x.isEmpty() || lo < p.x.first() || hi > p.x.last();
    return true;
}

QString asciiText(const Curves& c, const Columns& shown)
{
    const std::size_t n = c.yPhase.size();
    // With a single phase the total would only repeat that phase's column, so it is left out.
    const bool global = n > 1 && shown.global;
    // A phase that has no flag in the list counts as switched off.
    const auto on = [](const std::vector<bool>& v, std::size_t j) { return j < v.size() && v[j]; };
    QString out = QString::asprintf(" %s ", shown.timeOfFlight ? "TOF" : "2theta");
    if (global) out += QStringLiteral(" global ");
    for (std::size_t j = 0; j < n; ++j) {
        const int p = int(j) + 1;
        if (on(shown.phase, j)) out += QString::asprintf(" phase%i ", p);
        if (shown.neutron && on(shown.nuclear, j)) out += QString::asprintf(" ph%inuc ", p);
        if (shown.neutron && on(shown.magnetic, j)) out += QString::asprintf(" ph%imag ", p);
    }
    out += QLatin1Char('\n');
    // A curve too short for row i contributes 0.0, so the row still has its full number of
    // columns.
    const auto value = [](const std::vector<QVector<double>>& list, std::size_t j, int i) {
        return j < list.size() && i < list[j].size() ? list[j][i] : 0.0;
    };
    for (int i = 0; i < c.xGlobal.size(); ++i) {
        out += QString::asprintf("  %6.2f ", c.xGlobal[i]);
        if (global) out += QString::asprintf("  %6.2f ", i < c.yGlobal.size() ? c.yGlobal[i] : 0.0);
        // These conditions must stay the same, and in the same order, as those that wrote the
        // header, or the titles would no longer stand above their columns.
        for (std::size_t j = 0; j < n; ++j) {
            if (on(shown.phase, j)) out += QString::asprintf("  %6.2f ", value(c.yPhase, j, i));
            if (shown.neutron && on(shown.nuclear, j)) out += QString::asprintf(" %6.2f ", value(c.yNuclear, j, i));
            if (shown.neutron && on(shown.magnetic, j)) out += QString::asprintf(" %6.2f ", value(c.yMagnetic, j, i));
        }
        out += QLatin1Char('\n');
    }
    return out;
}

CellRule cellRule(const QString& system)
{
    // Indices 0 to 5 stand for a, b, c, alpha, beta, gamma. A system name not listed below, or in
    // different spelling, returns the default rule unchanged.
    CellRule r;
    const auto fix = [&r](int i, double v) {
        r.editable[std::size_t(i)] = false;
        r.fixedValue[std::size_t(i)] = v;
    };
    const auto copy = [&r](int i, int from) {
        r.editable[std::size_t(i)] = false;
        r.copyOf[std::size_t(i)] = from;
    };
    if (system == QLatin1String("monoclinic_a")) {
        fix(4, 90), fix(5, 90);
    } else if (system == QLatin1String("monoclinic_b")) {
        fix(3, 90), fix(5, 90);
    } else if (system == QLatin1String("monoclinic_c")) {
        fix(3, 90), fix(4, 90);
    } else if (system == QLatin1String("orthorhombic")) {
        fix(3, 90), fix(4, 90), fix(5, 90);
    } else if (system == QLatin1String("tetragonal")) {
        fix(3, 90), fix(4, 90), fix(5, 90), copy(1, 0);
    } else if (system == QLatin1String("trigonal_H") || system == QLatin1String("hexagonal")) {
        fix(3, 90), fix(4, 90), fix(5, 120), copy(1, 0);
    } else if (system == QLatin1String("trigonal_R")) {
        // The rhombohedral cell has one free length and one free angle: b and c follow a, while
        // beta and gamma follow alpha.
        copy(1, 0), copy(2, 0), copy(4, 3), copy(5, 3);
    } else if (system == QLatin1String("cubic")) {
        fix(3, 90), fix(4, 90), fix(5, 90), copy(1, 0), copy(2, 0);
    }
    return r;
}

std::array<double, 6> restricted(const CellRule& rule, const std::array<double, 6>& cell)
{
    std::array<double, 6> out = cell;
    for (std::size_t i = 0; i < 6; ++i) {
        // Fixed values and copies are applied on top of the given cell. For "hexagonal", 5, 6, 12,
        // 80, 85, 90 becomes 5, 5, 12, 90, 90, 120. Copies read the input cell, which works
        // because cellRule() copies only from a and alpha where these are free.
        if (rule.fixedValue[i] > 0) out[i] = rule.fixedValue[i];
        if (rule.copyOf[i] >= 0) out[i] = cell[std::size_t(rule.copyOf[i])];
    }
    return out;
}

bool isRealCell(const std::array<double, 6>& cell, QString* why)
{
    const double V = MagMode::volumeOf(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    // Checked apart from the volume, since two negative lengths would cancel in the product and
    // still give a positive one. Angles such as 30, 30 and 90 cannot close a cell whatever the
    // lengths.
    const bool lengths = cell[0] > 0 && cell[1] > 0 && cell[2] > 0;
    if (lengths && std::isfinite(V) && V > 0) return true;
    if (why)
        *why = QStringLiteral("a = %1, b = %2, c = %3, %4 = %5, %6 = %7, %8 = %9 make no cell: the angles close no "
                              "volume.")
                   .arg(cell[0])
                   .arg(cell[1])
                   .arg(cell[2])
                   .arg(QChar(0x03b1))
                   .arg(cell[3])
                   .arg(QChar(0x03b2))
                   .arg(cell[4])
                   .arg(QChar(0x03b3))
                   .arg(cell[5]);
    return false;
}

int sliderValue(double value, double scale)
{
    // The small nudge away from zero makes up for binary rounding before the fraction is cut off.
    // 0.29 times 100 comes out just below 29 and would be cut to 28; with the nudge it gives 29,
    // and -0.29 gives -29.
    return int(std::trunc(value * scale + (value >= 0 ? 1e-9 : -1e-9)));
}

Snapshot snapshotOf(const MagMode& phase)
{
    Snapshot s;
    s.phaseId = phase.id;
    s.spaceGroup = phase.spaceGroup;
    s.cell = phase.cell();
    // Null sites are left out, matching siteCount(), so the two counts can be compared in
    // needsNewSnapshot().
    for (const AtomInfo* site : phase.sites)
        if (site) s.sites.push_back(*site);
    s.magneticSites = phase.magneticSites;
    s.propagationVector = phase.propagationVector;
    return s;
}

namespace {

int siteCount(const MagMode& phase)
{
    return int(std::count_if(phase.sites.begin(), phase.sites.end(), [](const AtomInfo* a) { return a != nullptr; }));
}

Eigen::Matrix<double, 7, 1> magnetic(const AtomInfo& a)
{
    // Three real moment components, three imaginary ones, then the phase: the order that
    // setMovableValues() reads and movableName() names.
    Eigen::Matrix<double, 7, 1> m;
    m << a.momentReal, a.momentImag, a.phase;
    return m;
}

} // namespace

bool needsNewSnapshot(const Snapshot& s, const MagMode& phase)
{
    // Compares only identity and structure: the id, the space group and the numbers of sites. A
    // changed cell, position or moment does not call for a new snapshot.
    return s.phaseId != phase.id || int(s.sites.size()) != siteCount(phase) ||
           s.magneticSites.size() != phase.magneticSites.size() || s.spaceGroup != phase.spaceGroup;
}

std::vector<double> movableValues(const MagMode& phase)
{
    // The layout is six cell values, three propagation vector components, then ten values per
    // site: position, real moment, imaginary moment, phase. Two sites make 29 values.
    // setMovableValues() and movableName() depend on this order and must change with it.
    const std::array<double, 6> cell = phase.cell();
    std::vector<double> v(cell.begin(), cell.end());
    for (int i = 0; i < 3; ++i)
        v.push_back(phase.propagationVector[i]);
    for (const AtomInfo* site : phase.sites) {
        if (!site) continue;
        for (int i = 0; i < 3; ++i)
            v.push_back(site->position[i]);
        const Eigen::Matrix<double, 7, 1> m = magnetic(*site);
        v.insert(v.end(), m.data(), m.data() + 7);
    }
    return v;
}

bool setMovableValues(MagMode& phase, const std::vector<double>& v)
{
    // The length is checked before anything is written, so a list made for a different number of
    // sites leaves the phase untouched.
    if (v.size() != std::size_t(fixedValues + valuesPerSite * siteCount(phase))) return false;
    phase.setCell(v[0], v[1], v[2], v[3], v[4], v[5]);
    phase.propagationVector = Eigen::Vector3d(v[6], v[7], v[8]);
    std::size_t k = fixedValues;
    for (AtomInfo* site : phase.sites) {
        if (!site) continue;
        site->position = Eigen::Vector3d(v[k], v[k + 1], v[k + 2]);
        site->momentReal = Eigen::Vector3d(v[k + 3], v[k + 4], v[k + 5]);
        site->momentImag = Eigen::Vector3d(v[k + 6], v[k + 7], v[k + 8]);
        site->phase = v[k + 9];
        k += valuesPerSite;
    }
    return true;
}

QString movableName(const MagMode& phase, int field)
{
    static const char* const fixedNames[] = {"a", "b", "c", "alpha", "beta", "gamma", "qx", "qy", "qz"};
    static const char* const siteNames[] = {"x", "y", "z", "Rx", "Ry", "Rz", "Ix", "Iy", "Iz", "phase"};
    if (field < 0) return QString();
    if (field < fixedValues) return QString::fromLatin1(fixedNames[field]);
    // Splits the rest into a site number and a place within the site. Field 23 gives 14 after the
    // nine fixed values, hence k = 1 and j = 4: "Ry" of the second site.
    const int k = (field - fixedValues) / valuesPerSite, j = (field - fixedValues) % valuesPerSite;
    int n = 0;
    for (const AtomInfo* site : phase.sites) {
        if (!site) continue;
        // Counts only sites that are not null, as the value list does. If k lies past the last
        // one, the fallback below names it by number, counted from 1.
        if (n++ == k)
            return QString::fromStdString(site->label) + QLatin1Char(' ') + QLatin1String(siteNames[j]);
    }
    return QStringLiteral("site %1 %2").arg(k + 1).arg(QLatin1String(siteNames[j]));
}

int indexOfPhase(PhaseView phases, unsigned long long id)
{
    // Searches by id rather than by address, because a copy of a phase lives at a different
    // address. The first match wins.
    for (std::size_t i = 0; i < phases.size(); ++i)
        if (phases[i] && phases[i]->id == id) return int(i);
    return -1;
}

bool operator==(const Fields& a, const Fields& b)
{
    // The numbers are compared exactly, without tolerance. A member added to Fields must be added
    // here too, or a change in it would go unnoticed.
    return a.source == b.source && a.instrument == b.instrument && a.configuration == b.configuration &&
           a.lambda1 == b.lambda1 && a.lambda2 == b.lambda2 && a.ratio == b.ratio && a.u == b.u && a.v == b.v &&
           a.w == b.w && a.beta1 == b.beta1 && a.xrayLine == b.xrayLine;
}

bool operator==(const Grid& a, const Grid& b)
{
    return a.minimum == b.minimum && a.maximum == b.maximum && a.upperLimit == b.upperLimit && a.step == b.step;
}

namespace {

// As a spin box of `decimals` keeps a value it is given.
double atDecimals(double v, int decimals)
{
    // Rounds by way of text: 1.262287 at 5 decimals becomes 1.26229, the same double that reading
    // that text back would give.
    return QString::number(v, 'f', decimals).toDouble();
}

} // namespace

Fields openingFields()
{
    Fields f;
    f.instrument = QStringLiteral("V4P"); // the form's first instrument and setting
    const std::vector<const powderpresets::Preset*> settings = powderpresets::settingsOf(f.instrument);
    // Without a setting only the instrument is filled in; front() below needs at least one.
    if (settings.empty()) return f;
    const powderpresets::Preset& p = *settings.front();
    f.configuration = p.configuration;
    // The decimals of the form's boxes: 5 for the wavelengths and ratio, 6 for the widths.
    f.lambda1 = atDecimals(p.lambda1, 5);
    f.lambda2 = atDecimals(p.lambda2, 5);
    f.ratio = atDecimals(p.ratio, 5);
    f.u = atDecimals(p.u, 6);
    f.v = atDecimals(p.v, 6);
    f.w = atDecimals(p.w, 6);
    f.beta1 = 0;
    return f;
}

// Not a constant, so the limit can be changed at run time; the callback in start() reads it at
// each call.
int progressAfterMs = 500;

// Defined out of line because destroying or moving the owned objects needs their complete types,
// which are known here.
Start::Start() = default;
Start::Start(Start&&) noexcept = default;
Start& Start::operator=(Start&&) noexcept = default;
Start::~Start() = default;

Start start(PhaseView phases, double mainWavelength, const Options& o)
{
    Start s;
    s.fields = openingFields();
    s.grid = gridFor(true, s.fields.instrument, s.fields.configuration);
    std::vector<MagMode*> borrowed;
    for (const MagMode* p : phases)
        if (p) {
            // The simulation works on its own copies, so later changes to the given phases do not
            // reach it. The borrowed pointers refer to heap objects and stay valid when the vector
            // grows or s is moved. The id of the original is kept at the same index as the copy.
            s.copies.push_back(std::make_unique<MagMode>(*p));
            s.ids.push_back(p->id);
            borrowed.push_back(s.copies.back().get());
        }
    s.pattern = std::make_unique<PowderPattern>(s.grid.minimum, s.grid.maximum, s.grid.step);
    s.pattern->xAxis = 0;
    initiate(*s.pattern, s.fields, mainWavelength, o);
    setPhases(*s.pattern, borrowed, s.fields);
    setGrid(*s.pattern, s.grid.minimum, s.grid.maximum, s.grid.step, true);
    applyFields(*s.pattern, s.fields, std::vector<Increments>(borrowed.size()));
    QElapsedTimer clock;
    clock.start();
    // Once the time is up, deferred stays true, so later calls give the same answer. The callback
    // refers to s and the local clock, which is why it must not outlive this function.
    s.pattern->progress = [&](int, double) { return s.deferred = s.deferred || clock.elapsed() >= progressAfterMs; };
    computeReflections(*s.pattern);
    if (!s.deferred) s.curves = scaledCurves(*s.pattern);
    // Tested separately from the line above because the callback is still attached while
    // scaledCurves() runs and could set deferred there. A deferred start returns without a pattern
    // but with its fields, grid, copies and ids; otherwise the callback is removed before the
    // pattern is handed out.
    if (s.deferred) s.pattern.reset();
    else s.pattern->progress = nullptr;
    return s;
}

} // namespace powdersim
