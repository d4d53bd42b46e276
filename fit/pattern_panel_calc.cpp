/*
 * Works on a PowderPattern owned by the caller, whose fields carry the state from one step to the
 * next. A recalculation goes through doPatternSequence, which adds an extraction and a second
 * calculation when hasLeBail is set, so updateContributionSummary has to run after contributions
 * change and before it. recoverLeBail repeats that sequence and steers by chiSquare, which reads
 * the weighted residuals. splitRegions only reads the pattern; applySplit then stores its result
 * and sets those residuals to zero. The preset tables are built on first use and shared
 * afterwards, while the file and name functions turn a pattern into text without changing it.
 */
#include "pattern_panel_calc.h"
#include "files/filewrite.h"

#include "tools/powder/powder_presets.h"

#include <Eigen/Dense>
#include <QStringBuilder>
#include <algorithm>
#include <cmath>
#include <map>

namespace patternpanel {

namespace {

const QChar kChi(0x03c7);

// An index past the end counts as switched off, so a contribution list may be shorter than the
// reflection list it is read with.
bool on(const std::vector<bool>& v, std::size_t j)
{
    return j < v.size() && v[j];
}

bool isType(const std::vector<QString>& v, std::size_t j, const char* type)
{
    return j < v.size() && v[j] == QLatin1String(type);
}

QString cFormat(const char* format, double v)
{
    return QString::asprintf(format, v);
}

} // namespace

// ---- recalculation

void leBailExtract(PowderPattern& p)
{
    // Iobs has to be up to date before the loops below divide it by the corrections.
    p.calcIobs();
    auto extract = [&p](std::vector<std::vector<PowderPattern::Reflection>>& lists, const std::vector<bool>& contribution,
                      const std::vector<QString>& types) {
        for (std::size_t j = 0; j < lists.size(); ++j) {
            if (!on(contribution, j) || !isType(types, j, "LeBail")) continue;
            for (PowderPattern::Reflection& r : lists[j]) {
                // With lorentz 2, multiplicity 6 and the other factors 1 the product is 12, so an
                // Iobs of 24 gives F2 = 2.
                const double product = r.lorentz * r.absorption * r.prefOrientation * r.extinction * r.multiplicity;
                // A peak centred beyond the data has no observed intensity: its value stays.
                const bool inData = r.centreIndex >= 0 && r.centreIndex < p.x.size();
                if (inData && product != 0.0 && std::isfinite(product)) r.F2 = r.Iobs / product;
            }
        }
    };
    extract(p.nuclearReflections, p.nuclearContribution, p.nuclearContributionType);
    extract(p.magneticReflections, p.magneticContribution, p.magneticContributionType);
}

void doPatternSequence(PowderPattern& p, bool newReflections)
{
    // Without a new list asked for, the list still follows a typed cell, zero or width.
    if (newReflections)
        p.initReflections();
    else
        p.updateReflections();
    p.calcReflections();
    p.calcMu();
    p.calcBackground();
    p.calcPattern();
    // The flag is taken as stored, not derived here from the contribution types.
    if (!p.hasLeBail) return;
    leBailExtract(p);
    // The extraction has just replaced F2 values, so the curve from the first calcPattern no
    // longer belongs to the reflections.
    p.calcPattern();
}

void updateContributionSummary(PowderPattern& p)
{
    // Both flags can end up true when parts differ in type. A part that is switched off, or whose
    // type is neither of the two names, sets none.
    bool leBail = false, rietveld = false;
    const std::size_t n = p.phases.size();
    for (std::size_t j = 0; j < n; ++j) {
        for (int m = 0; m < 2; ++m) {
            const bool part = m == 0 ? on(p.nuclearContribution, j) : on(p.magneticContribution, j);
            if (!part) continue;
            const auto& types = m == 0 ? p.nuclearContributionType : p.magneticContributionType;
            if (isType(types, j, "LeBail"))
                leBail = true;
            else if (isType(types, j, "Rietveld"))
                rietveld = true;
        }
    }
    p.hasLeBail = leBail;
    p.hasRietveld = rietveld;
}

bool chiSquare(const PowderPattern& p, double* value)
{
    *value = 0.0;
    const Eigen::Index m = p.weightedResiduals.size();
    const double divisor = double(m) * p.weight * p.powderWeight;
    // The negated comparison also refuses a NaN divisor, which a plain "<= 0" would let through.
    // Residuals 3 and 4 with both weights 1 give 25 / 2 = 12.5.
    if (m == 0 || !(divisor > 0.0)) return false;
    const double v = p.weightedResiduals.squaredNorm() / divisor;
    if (!std::isfinite(v)) return false;
    *value = v;
    return true;
}

QString chiSquareLabel(const PowderPattern& p)
{
    double v = 0.0;
    const QString head = QString(kChi) + QStringLiteral("2 = ");
    if (!chiSquare(p, &v)) return head + QChar(0x2013);
    // Rounding comes first and 'g' then drops trailing zeros: 1.2345 shows as 1.23 and 2.5 as 2.5,
    // not 2.50.
    return head + QString::number(std::round(100.0 * v) / 100.0, 'g', 6);
}

int recoverLeBail(PowderPattern& p, const std::function<bool(int)>& tick)
{
    p.initReflections();
    auto reset = [](std::vector<std::vector<PowderPattern::Reflection>>& lists, const std::vector<bool>& contribution,
                    const std::vector<QString>& types) {
        for (std::size_t j = 0; j < lists.size(); ++j)
            if (on(contribution, j) && isType(types, j, "LeBail"))
                for (PowderPattern::Reflection& r : lists[j])
                    r.F2 = r.Iobs = 1.0;
    };
    reset(p.nuclearReflections, p.nuclearContribution, p.nuclearContributionType);
    reset(p.magneticReflections, p.magneticContribution, p.magneticContributionType);
    // The goal is read here because the same field is overwritten with each cycle's own value
    // below.
    const double stored = p.chiSquare;
    // No new list is asked for: it was built at the start, and the values just reset belong to it.
    doPatternSequence(p, false);
    double chi = 0.0;
    if (!chiSquare(p, &chi) || !std::isfinite(stored)) return 0; // nothing to come back to
    p.chiSquare = chi;
    const double d0 = chi - stored;
    int cycles = 0;
    // The difference is signed, so a χ² that is already below the stored one ends the recovery at
    // once, just like one within 0.005 above it.
    while (p.chiSquare - stored > 0.005 && cycles < 1000) {
        doPatternSequence(p, false);
        // A cycle that leaves χ² undefined is not counted, and p.chiSquare keeps the last defined
        // value.
        if (!chiSquare(p, &chi)) break;
        p.chiSquare = chi;
        ++cycles;
        // Progress is the share of the first excess already removed. With a stored value of 2 and
        // a first χ² of 6, d0 is 4; at χ² = 3 this gives 10000 − 0.995 / 4 · 10000 = 7512.5,
        // passed on as 7512. The clamp below is needed because χ² may also rise above its first
        // value, which would make the progress negative.
        const double done = d0 > 0.0 ? 10000.0 - (chi - stored - 0.005) / d0 * 10000.0 : 10000.0;
        if (tick && !tick(int(std::clamp(done, 0.0, 10000.0)))) break;
    }
    return cycles;
}

// ---- excluded regions

RegionSplit splitRegions(const PowderPattern& p)
{
    RegionSplit s;
    const int n = p.x.size();
    const auto& regions = p.excludedRegions;
    auto sigmaAt = [&](int i) { return i < p.sigma.size() ? p.sigma[i] : 0.0; };
    auto yAt = [&](int i) { return i < p.y.size() ? p.y[i] : 0.0; };
    // Bounds count as inside here but not in the excluded lists below, so a point exactly on a
    // bound is neither fitted nor listed as excluded.
    auto inside = [&](double v) {
        for (const auto& r : regions)
            if (v >= r.lower && v <= r.upper) return true;
        return false;
    };
    // Excluded parts: the points strictly inside each region (one entry per region).
    for (const auto& r : regions) {
        QVector<double> ex, ey, es;
        for (int i = 0; i < n; ++i)
            if (p.x[i] > r.lower && p.x[i] < r.upper) {
                ex.append(p.x[i]);
                ey.append(yAt(i));
                es.append(sigmaAt(i));
            }
        s.excludedX.append(ex);
        s.excludedY.append(ey);
        s.excludedSigma.append(es);
    }
    // Runs of fitted points (outside every closed region); each drawn stretch also takes the neighbours
    // on either side so that the line reaches the region's bounds.
    int i = 0;
    while (i < n) {
        if (inside(p.x[i])) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < n && !inside(p.x[i]))
            ++i;
        const int last = i - 1;
        s.ranges.emplace_back(first, last);
        // Only the run itself is counted; the neighbours added for drawing do not enter the fit.
        s.includedCount += last - first + 1;
        // For x = 1…6 and one region [3, 4], the runs are indices 0–1 and 4–5, drawn as 0–2 and
        // 3–5, and includedCount is 4. Without regions there is a single run over all the data and
        // nothing to extend.
        const int from = regions.isEmpty() ? first : std::max(0, first - 1);
        const int to = regions.isEmpty() ? last : std::min(n - 1, last + 1);
        QVector<double> sx, sy, ss;
        for (int k = from; k <= to; ++k) {
            sx.append(p.x[k]);
            sy.append(yAt(k));
            ss.append(sigmaAt(k));
        }
        s.includedX.append(sx);
        s.includedY.append(sy);
        s.includedSigma.append(ss);
    }
    return s;
}

void applySplit(PowderPattern& p, const RegionSplit& s)
{
    p.includedX = s.includedX;
    p.includedY = s.includedY;
    p.includedSigma = s.includedSigma;
    p.excludedX = s.excludedX;
    p.excludedY = s.excludedY;
    p.excludedSigma = s.excludedSigma;
    p.includedRanges.resize(Eigen::Index(s.ranges.size()), 2);
    for (std::size_t r = 0; r < s.ranges.size(); ++r) {
        p.includedRanges(Eigen::Index(r), 0) = s.ranges[r].first;
        p.includedRanges(Eigen::Index(r), 1) = s.ranges[r].second;
    }
    // The vectors have one entry per fitted point, in the order of the ranges, not one per drawn
    // point. Until residuals are calculated, chiSquare reads these zeros and gives 0 for positive
    // weights.
    p.weightedResiduals = Eigen::VectorXd::Zero(s.includedCount);
    p.yCalcIncluded = Eigen::VectorXd::Zero(s.includedCount);
    p.sigmaIncluded = Eigen::VectorXd::Zero(s.includedCount);
}

// ---- background

int insertBgrPoint(PowderPattern& p, double xNative, double counts, int flag)
{
    // The scan stops at the first greater position, so the points have to be in ascending order
    // already. Inserting 20 into 10, 20, 20, 30 gives index 3.
    int i = 0;
    while (i < p.backgroundX.size() && p.backgroundX[i] <= xNative)
        ++i;
    p.backgroundX.insert(i, xNative);
    // The counts and flags may be shorter than the positions; the index is capped because an
    // insert beyond the end is not allowed.
    p.backgroundCounts.insert(std::min(i, int(p.backgroundCounts.size())), counts);
    p.backgroundFlags.insert(std::min(i, int(p.backgroundFlags.size())), flag);
    // Five entries come before the background flags, so they must exist before the offset is used.
    // Point 3 then has its flag at entry 8, and inserting instead of overwriting moves the flags
    // of later points along with them.
    if (p.patternFlags.size() < 5) p.patternFlags.resize(5, 0);
    const std::size_t at = std::min(p.patternFlags.size(), std::size_t(5 + i));
    p.patternFlags.insert(p.patternFlags.begin() + std::ptrdiff_t(at), flag);
    return i;
}

void reorderBgrPoints(PowderPattern& p)
{
    // Only points with a position, counts and a flag survive; surplus entries of a longer list are
    // dropped.
    const int n = std::min({p.backgroundX.size(), p.backgroundCounts.size(), p.backgroundFlags.size()});
    QVector<double> x, y;
    QVector<int> f;
    for (int k = 0; k < n; ++k) {
        int at = 0;
        while (at < x.size() && x[at] <= p.backgroundX[k])
            ++at;
        x.insert(at, p.backgroundX[k]);
        y.insert(at, p.backgroundCounts[k]);
        f.insert(at, p.backgroundFlags[k]);
    }
    p.backgroundX = x;
    p.backgroundCounts = y;
    p.backgroundFlags = f;
}

bool originUsable(double origin, QString* why)
{
    if (origin != 0.0 && std::isfinite(origin)) return true;
    if (why) *why = QStringLiteral("The background origin must not be 0: the polynomial runs in x/origin − 1.");
    return false;
}

bool polynomialStartFit(PowderPattern& p, QString* why)
{
    if (p.polyCoefficients.size() < 12) p.polyCoefficients.conservativeResize(12);
    // Zero is tested with a tolerance: a norm of 1e-6 or more counts as a polynomial to be kept.
    if (p.polyCoefficients.head(6).norm() >= 1e-6) return false;
    const int points = p.backgroundX.size();
    const int m = std::min(p.backgroundCurveX.size(), p.backgroundCurve.size());
    if (points == 0 || m == 0) return false;
    if (!originUsable(p.origin, why)) return false;
    // Fewer points allow fewer terms: three points fit C0…C2, and the remaining coefficients are
    // not written.
    const int k = std::min(points, 6);
    Eigen::MatrixXd A(m, k);
    Eigen::VectorXd b(m);
    for (int i = 0; i < m; ++i) {
        // With origin 40, x = 60 gives t = 0.5 and the row 1, 0.5, 0.25 and so on. The calculated
        // background must use the same t for these coefficients to fit.
        const double t = p.backgroundCurveX[i] / p.origin - 1.0;
        double tp = 1.0;
        for (int c = 0; c < k; ++c, tp *= t)
            A(i, c) = tp;
        b(i) = p.backgroundCurve[i];
    }
    // Column pivoting also yields a solution when the columns are dependent, for example with
    // fewer curve points than coefficients.
    const Eigen::VectorXd c = A.colPivHouseholderQr().solve(b);
    if (!c.allFinite()) {
        if (why) *why = QStringLiteral("The background curve gives no polynomial.");
        return false;
    }
    // Stored only after the finite check, so a failed solve cannot overwrite the coefficients.
    p.polyCoefficients.head(k) = c;
    return true;
}

// ---- plot

IndexWindow plotIndexWindow(const PowderPattern& p, double lo, double hi)
{
    IndexWindow w;
    const int n = p.x.size();
    if (n == 0) return w;
    // The first point not below lo, and the first point above hi (exclusive end), clamped to [0, n].
    w.first = int(std::lower_bound(p.x.constBegin(), p.x.constEnd(), lo) - p.x.constBegin());
    w.end = int(std::upper_bound(p.x.constBegin(), p.x.constEnd(), hi) - p.x.constBegin());
    w.first = std::clamp(w.first, 0, n);
    // The end is held at or above first, so a reversed range gives an empty window rather than a
    // negative length.
    w.end = std::clamp(w.end, w.first, n);
    const int ny = std::min(n, int(p.y.size()));
    int a = std::min(w.first, ny), e = std::min(w.end, ny);
    if (a >= e) {
        a = 0;
        e = ny;
    }
    if (a >= e) return w;
    const auto mm = std::minmax_element(p.y.constBegin() + a, p.y.constBegin() + e);
    w.ymin = *mm.first;
    w.ymax = *mm.second;
    return w;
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
        const double v = p.xAxis == 0 ? x[i] : p.convertPoint(x[i], QStringLiteral("toX"));
        // The sign test applies to converted axes only; in the native unit a point at or below 0
        // is kept.
        if (!std::isfinite(v) || (p.xAxis != 0 && x[i] <= 0.0)) continue;
        outX->append(v);
        outY->append(y[i]);
    }
}

// ---- instrument presets

namespace {

// The fit window's view of the shared table: its widgets in the order the menu writes them.
Preset fitPreset(const powderpresets::Preset& p)
{
    // The values are matched by position, so their order must stay that of Preset::values: 10 for
    // constant wavelength, 15 for time of flight. The ninth of the latter, Ig, is not taken from
    // the table and is set to 0.
    if (!p.timeOfFlight) return Preset{false, {p.lambda1, p.lambda2, p.ratio, p.u, p.v, p.w, p.X, p.Y, p.SL, p.DL}, true};
    return Preset{true,
                  {p.twoTheta, p.zero, p.D1, p.D2, double(p.peakFunction), p.u, p.v, p.w, 0.0, p.X, p.Y, p.alpha0,
                   p.alpha1, p.beta0, p.beta1},
                  true};
}

// One table entry with its preset already converted; the order of the rows decides both the menu
// order and the positions findPreset counts.
struct Row
{
    QString institute, instrument, text;
    Preset preset;
};

// Built once and not changed afterwards, which keeps the pointers handed out by findPreset valid.
const std::vector<Row>& rows()
{
    static const std::vector<Row> r = [] {
        std::vector<Row> out;
        for (const powderpresets::Preset& p : powderpresets::presets())
            out.push_back({p.institute, p.instrument, p.configuration, fitPreset(p)});
        return out;
    }();
    return r;
}

} // namespace

const std::vector<Instrument>& instruments()
{
    static const std::vector<Instrument> list = [] {
        std::vector<Instrument> out;
        for (const Row& r : rows()) {
            // Only the last instrument is compared, so the rows of one instrument must stand
            // together in the table, or it would appear twice.
            if (out.empty() || out.back().name != r.instrument) out.push_back({r.institute, r.instrument, {}});
            out.back().choices.append(r.text);
        }
        return out;
    }();
    return list;
}

const Preset* findPreset(const QString& institute, const QString& instrument, int position, const QString& text)
{
    const bool byPosition = institute == QLatin1String("KRN");
    // Counts matching rows only: position 0 is the first choice of this instrument, not the first
    // row of the table.
    int k = 0;
    for (const Row& r : rows()) {
        if (instrument != r.instrument || institute != r.institute) continue;
        if (byPosition ? k == position : r.text == text) return &r.preset;
        ++k;
    }
    return nullptr;
}

// ---- files

double keptAnswer(double proposed, double answer, int decimals)
{
    // Going through the text gives exactly the number the question showed. With 3 decimals, a
    // proposal of 0.123456 answered by 0.123 stays 0.123456, while 0.124 is taken as typed.
    return answer == QString::number(proposed, 'f', decimals).toDouble() ? proposed : answer;
}

QString readFailure(const PowderPattern& p)
{
    const QString head = QStringLiteral("Wrong file format!");
    return p.fileErrorReason.isEmpty() ? head : head + QStringLiteral("\n\n") + p.fileErrorReason;
}

QString readNotice(const PowderPattern& p)
{
    if (p.fileNotice.isEmpty()) return QString();
    // Passing both strings in one arg call keeps a "%2" inside a file name from being replaced.
    return QStringLiteral("%1 was read, but:\n\n%2").arg(displayName(p.file), p.fileNotice);
}

QString asciiPlotText(const PowderPattern& p, double lo, double hi)
{
    auto excluded = [&](double v) {
        for (const auto& r : p.excludedRegions)
            if (r.lower <= v && v <= r.upper) return true;
        return false;
    };
    // Curves that are missing or too short print as 0, so each row keeps all its columns.
    auto at = [](const QVector<double>& v, int i) { return i < v.size() ? v[i] : 0.0; };
    auto curveAt = [](const std::vector<QVector<double>>& v, std::size_t k, int i) {
        return k < v.size() && i < v[k].size() ? v[k][i] : 0.0;
    };
    const std::size_t K = p.phases.size();
    QString out = QStringLiteral("// Quorvex refinement of powder pattern: ") + p.file + QLatin1Char('\n');
    out += QString::asprintf("%10s%12s%12s%12s%12s%12s", p.constantWavelength ? "2th" : "TOF", "obs", "dobs", "cal",
                             "dif", "bgr");
    for (std::size_t k = 1; k <= K; ++k)
        out += QString::asprintf("%12s%12s%12s", qPrintable(QStringLiteral("phase%1").arg(k)),
                                 qPrintable(QStringLiteral("nuc%1").arg(k)), qPrintable(QStringLiteral("mag%1").arg(k)));
    out += QLatin1Char('\n');
    for (int i = 0; i < p.calcX.size(); ++i) {
        const double xv = p.calcX[i];
        if (!(lo <= xv && xv <= hi)) continue;
        // The mark takes one column and the position nine, which together fill the ten of the
        // heading.
        out += excluded(xv) ? QLatin1Char('*') : QLatin1Char(' ');
        out += QString::asprintf("%9.2f%12.2f%12.2f%12.2f%12.2f%12.2f", xv, at(p.y, i), at(p.sigma, i), at(p.yCalc, i),
                                 at(p.difference, i), at(p.backgroundCurve, i));
        for (std::size_t k = 0; k < K; ++k)
            out += QString::asprintf("%12.2f%12.2f%12.2f", curveAt(p.phaseCurves, k, i), curveAt(p.nuclearCurves, k, i),
                                     curveAt(p.magneticCurves, k, i));
        out += QLatin1Char('\n');
    }
    out += QStringLiteral("// peak marker positions\n");
    auto marks = [&](const QVector<double>& positions) {
        // The map sorts the marks and merges equal positions into one.
        std::map<double, bool> inRange;
        for (double v : positions)
            if (lo <= v && v <= hi) inRange[v] = excluded(v);
        int count = 0;
        for (const auto& [v, ex] : inRange) {
            out += ex ? QStringLiteral(" *") : QStringLiteral("  ");
            out += cFormat("%9.2f", v);
            if (++count % 10 == 0) out += QLatin1Char('\n');
        }
        // Closes a partly filled line only: 23 marks give lines of 10, 10 and 3, while 20 marks
        // already ended with a line break.
        if (count % 10 != 0) out += QLatin1Char('\n');
    };
    for (int j = 0; j < p.nuclearPositions.size(); ++j) {
        if (!p.nuclearPositions[j].isEmpty()) {
            out += QString::asprintf("// phase %i, nuclear peaks\n", j + 1);
            marks(p.nuclearPositions[j]);
        }
        if (j < p.magneticPositions.size() && !p.magneticPositions[j].isEmpty()) {
            out += QString::asprintf("// phase %i, magnetic peaks\n", j + 1);
            marks(p.magneticPositions[j]);
        }
    }
    return out;
}

bool writeText(const QString& path, const QString& text, QString* why)
{
    QString reason;
    if (filewrite::replace(path, text.toUtf8(), &reason, filewrite::LineEnds::Text)) return true;
    if (why) *why = QStringLiteral("%1 cannot be written: %2").arg(path, reason);
    return false;
}

// ---- names

QString displayName(const QString& path)
{
    // Without a "/" lastIndexOf gives −1, so the cut starts at 0 and keeps the whole name.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

QString listEntry(const PowderPattern& p)
{
    const double w = std::round(p.weight * 1000.0) / 1000.0;
    return displayName(p.file) + QStringLiteral(" (") + QStringLiteral("weight = %1)").arg(w, 0, 'g', -1);
}

} // namespace patternpanel
