/*
 * Finds unit cells that explain a list of powder peaks by scoring the cells of a grid and refining
 * the best of them. search() feeds forEachTrial() a callback that calls meritOf(), which matches
 * peaks to reflections through scoreWith() and improves the metric by linear fits. The best trials
 * wait in a bounded heap, then go through fitCell() with rematching, and the distinct results are
 * ranked by figure of merit. Peaks and matched reflections share one index, so the peak list must
 * not be reordered after the first match. trialCount() mirrors the loops of forEachTrial(), and
 * the two must change together.
 */
#include "cellfinder_calc.h"

#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace cellfinder {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Ends the rematching in search() even where each new matching still lowers chi2.
constexpr int kRematchRounds = 5;

void fail(QString* why, const QString& text)
{
    if (why) *why = text;
}

// Each grid value comes from its index and not from repeated addition, so rounding does not build
// up along the range.
double value(double min, double step, std::int64_t i) { return min + double(i) * step; }

// Spacing of a position on the axis (the offsets taken off by a few fixed-point steps); NaN when none.
double spacing(const Axis& axis, double position)
{
    if (!axis.constantWavelength) {
        if (axis.deltaY == 0.0) return axis.deltaX != 0.0 ? (position - axis.delta0) / axis.deltaX : std::nan("");
        const double disc = axis.deltaX * axis.deltaX - 4.0 * axis.deltaY * (axis.delta0 - position);
        if (disc < 0.0) return std::nan("");
        // Of the two roots this is the one where the position grows with d. With delta0 = 0,
        // deltaX = 2, deltaY = 1 and position 3, disc is 16 and d = (-2 + 4) / 2 = 1.
        return (-axis.deltaX + std::sqrt(disc)) / (2.0 * axis.deltaY);
    }
    double tth = position - axis.delta0;
    // Each pass evaluates the offsets at the previous 2theta. With deltaX = 0.1 and deltaY = 0 the
    // error shrinks at least about 570 times per pass, so four passes are ample for small offsets.
    for (int i = 0; i < 4; ++i) {
        const double r = tth * kPi / 180.0;
        tth = position - axis.delta0 - axis.deltaX * std::cos(r) - axis.deltaY * std::sin(r);
    }
    // Keeps the sine above zero, so a position at or below 2theta = 0 does not divide by zero. The
    // factor pi / 360 below turns 2theta in degrees into theta in radians.
    tth = std::min(std::max(tth, 1e-6), 179.999);
    return axis.lambda / (2.0 * std::sin(tth * kPi / 360.0));
}

// The number of free parameters of a trial of each system the grid enables, largest first.
int largestFreeCount(const Grid& g)
{
    // The tests run from most to fewest parameters, so the first enabled system decides: with
    // monoclinic and cubic both on the answer is 4.
    if (g.triclinic) return 6;
    if (g.monoclinic) return 4;
    if (g.orthorhombic) return 3;
    if (g.tetragonal || g.hexagonal || g.rhombohedral) return 2;
    if (g.cubic) return 1;
    return 0;
}

// Lower is better. Equal scores fall back on the visit number, which differs for every trial, so
// the ranking does not depend on how the heap arranges them.
bool byScore(const Trial& a, const Trial& b) { return a.score != b.score ? a.score < b.score : a.order < b.order; }

// Lengths and angles enter one norm, in Angstrom and degrees. Cells with different refined
// parameters count as different even when their values agree, such as a tetragonal and an
// orthorhombic result.
bool sameCell(const fitresults& a, const fitresults& b)
{
    return a.freeFlags == b.freeFlags && (a.values - b.values).norm() < 0.001;
}

CellFlags flagsOf(int a, int b, int c, int al, int be, int ga)
{
    CellFlags f;
    f << a, b, c, al, be, ga;
    return f;
}

} // namespace

// Counts both ends of the range; 0 marks an unusable range, and a NaN step is caught by the
// negated test. The 1e-6 saves a last point lost to rounding: 0.3 / 0.1 comes out just below 3,
// and without the margin the range 0 to 0.3 would have 3 values in place of 4.
std::int64_t gridSteps(double min, double max, double step)
{
    if (!std::isfinite(min) || !std::isfinite(max) || !(step > 0.0) || max < min) return 0;
    const double n = std::floor((max - min) / step + 1e-6);
    // Capped before the conversion, because a double beyond the integer's range cannot be
    // converted.
    if (!(n < 9e15)) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(n) + 1;
}

// Closed forms of the loop counts, in double so that a huge grid does not overflow. Ordered
// lengths a <= b <= c give n(n+1)(n+2)/6, which is 10 for n = 3; monoclinic orders only a and c
// and gives 18 per beta. Cells without volume are counted here though they are never visited, so
// the result is an upper bound.
double trialCount(const Grid& g)
{
    const double n = double(gridSteps(g.abcMin, g.abcMax, g.abcStep));
    const double m = double(gridSteps(g.angleMin, g.angleMax, g.angleStep));
    double betas = 0.0;
    // Must use the same 90 degree test as the monoclinic loop of forEachTrial(). Counting stops
    // once betas passes 1e7.
    for (std::int64_t i = 0, k = gridSteps(g.angleMin, g.angleMax, g.angleStep); i < k && betas <= 1e7; ++i)
        if (value(g.angleMin, g.angleStep, i) >= 90.0 - 1e-9) betas += 1.0;
    double count = 0.0;
    if (g.triclinic) count += n * (n + 1.0) * (n + 2.0) / 6.0 * m * m * m;
    if (g.monoclinic) count += n * n * (n + 1.0) / 2.0 * betas;
    if (g.orthorhombic) count += n * (n + 1.0) * (n + 2.0) / 6.0;
    if (g.tetragonal) count += n * n;
    if (g.hexagonal) count += n * n;
    if (g.rhombohedral) count += n * m;
    if (g.cubic) count += n;
    return count;
}

// An empty string means the grid can be used. The angles are checked only for the systems that
// step through them, so a purely orthorhombic search accepts any angle range.
QString checkGrid(const Grid& g)
{
    if (gridSteps(g.abcMin, g.abcMax, g.abcStep) == 0 || !(g.abcMin > 0.0))
        return QStringLiteral("The lengths need 0 < minimum <= maximum and a positive step.");
    if ((g.triclinic || g.monoclinic || g.rhombohedral) &&
        (gridSteps(g.angleMin, g.angleMax, g.angleStep) == 0 || !(g.angleMin > 0.0) || !(g.angleMax < 180.0)))
        return QStringLiteral("The angles need 0 < minimum <= maximum < 180 and a positive step.");
    if (largestFreeCount(g) == 0) return QStringLiteral("No lattice system is chosen.");
    const double n = trialCount(g);
    if (!(n <= kMaxTrials))
        return QStringLiteral("The grid holds %1 trial cells, more than the %2 a search can score: take larger "
                              "steps or narrower ranges.")
            .arg(n, 0, 'g', 3)
            .arg(kMaxTrials, 0, 'g', 3);
    return QString();
}

// Lists one of each pair h and -h, which share a spacing: the first nonzero index is positive.
// With oblique angles the later indices also run negative, since (1 1 0) and (1 -1 0) can then
// differ. An invalid cell or limit gives an empty list.
std::vector<Reflection> reflections(const Cell& cell, const Axis& axis, double dMin)
{
    std::vector<Reflection> out;
    Eigen::Matrix3d G;
    if (!reciprocalMetric(cell, G) || !(dMin > 0.0)) return out;
    const double sMax = 1.0 / (dMin * dMin);
    // |h| = |a . q| <= a / dMin
    const int H = int(cell(0) / dMin), K = int(cell(1) / dMin), L = int(cell(2) / dMin);
    // With three right angles the signs of h, k and l do not change the spacing, so non-negative
    // indices are enough. The comparison is exact: an angle of 90 plus a rounding error would
    // bring in the equivalent reflections as well.
    const bool right = cell(3) == 90.0 && cell(4) == 90.0 && cell(5) == 90.0;
    for (int h = 0; h <= H; ++h)
        for (int k = right || h == 0 ? 0 : -K; k <= K; ++k)
            for (int l = right || (h == 0 && k == 0) ? (h == 0 && k == 0 ? 1 : 0) : -L; l <= L; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const Eigen::Vector3d v(h, k, l);
                const double s = v.dot(G * v);
                if (s > sMax) continue;
                const double p = axis.position(1.0 / std::sqrt(s));
                // Dropping NaN positions also keeps the comparison of the sort below valid.
                if (std::isfinite(p)) out.push_back({p, Eigen::Vector3i(h, k, l)});
            }
    // Stable, so reflections at equal positions stay in loop order, and the rule in scoreWith()
    // that the first of them wins gives a repeatable match.
    std::stable_sort(out.begin(), out.end(),
                     [](const Reflection& a, const Reflection& b) { return a.position < b.position; });
    return out;
}

namespace {

// The smallest spacing a peak of the list can need, with a margin for the reflection just beyond it.
double spacingLimit(const Axis& axis, const std::vector<double>& peaks)
{
    // An undefined spacing leaves d alone, since std::min(d, NaN) returns its first argument.
    // Without peaks the limit stays infinite, reflections() returns nothing and scoreWith() turns
    // the cell down.
    double d = std::numeric_limits<double>::infinity();
    for (double p : peaks)
        d = std::min(d, spacing(axis, p));
    return 0.9 * d;
}

// Matches each peak to the nearest calculated position and sums the squared differences in axis
// units. Several peaks may take the same reflection. A cell with fewer reflections than peaks is
// turned down, and total and matched are then left as they were.
bool scoreWith(const Cell& cell, const Axis& axis, const std::vector<double>& peaks, double dMin, double& total,
               std::vector<Eigen::Vector3i>& matched)
{
    const std::vector<Reflection> list = reflections(cell, axis, dMin);
    if (list.size() < peaks.size() || list.empty()) return false;
    matched.resize(peaks.size());
    total = 0.0;
    for (size_t i = 0; i < peaks.size(); ++i) {
        const auto it = std::lower_bound(list.begin(), list.end(), peaks[i],
                                         [](const Reflection& r, double p) { return r.position < p; });
        size_t best = size_t(it - list.begin());
        // lower_bound gives the first reflection not below the peak; the one before it wins when
        // it is as near or nearer. For reflections at 10.0 and 10.5 a peak at 10.25 goes to 10.0.
        // A peak past the end of the list takes the last reflection.
        if (best == list.size() || (best > 0 && peaks[i] - list[best - 1].position <= list[best].position - peaks[i]))
            --best;
        // the first of equal positions wins
        while (best > 0 && list[best - 1].position == list[best].position)
            --best;
        const double r = peaks[i] - list[best].position;
        total += r * r;
        matched[i] = list[best].hkl;
    }
    return true;
}

// The reciprocal metric of a lattice system as a sum of fixed matrices with free weights: 1/d² of (h k l) is
// then linear in the weights, and a trial's matched peaks fix them by linear least squares.
std::vector<Eigen::Matrix3d> metricBasis(const CellFlags& flags, const QString& system)
{
    // h^T E(i, j) h is the square of one index for i = j and twice the product of two otherwise,
    // because both mirrored entries are set.
    const auto E = [](int i, int j) {
        Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
        m(i, j) = m(j, i) = 1.0;
        return m;
    };
    if (system == QLatin1String("cubic")) return {Eigen::Matrix3d::Identity()};
    if (system == QLatin1String("tetragonal")) return {E(0, 0) + E(1, 1), E(2, 2)};
    // gamma = 120 makes the reciprocal angle 60, so G*(0,1) is half of G*(0,0). The first weight
    // then multiplies h² + k² + hk, which is 3 for (1 1 0).
    if (system == QLatin1String("hexagonal") || system == QLatin1String("trigonal_H"))
        return {E(0, 0) + E(1, 1) + 0.5 * E(0, 1), E(2, 2)};
    if (system == QLatin1String("trigonal_R") || system == QLatin1String("rhombohedral"))
        return {Eigen::Matrix3d::Identity(), E(0, 1) + E(0, 2) + E(1, 2)};
    // Three lengths, plus one mixed term for each refined angle: alpha goes with kl, beta with hl,
    // gamma with hk. That gives three weights for orthorhombic, four for monoclinic and six for
    // triclinic.
    std::vector<Eigen::Matrix3d> basis = {E(0, 0), E(1, 1), E(2, 2)};
    if (flags(3) == 1) basis.push_back(E(1, 2));
    if (flags(4) == 1) basis.push_back(E(0, 2));
    if (flags(5) == 1) basis.push_back(E(0, 1));
    return basis;
}

// The cell of a reciprocal metric; false when it is not positive definite.
bool cellOfMetric(const Eigen::Matrix3d& Gstar, Cell& cell)
{
    // The linear fit is unconstrained, so a weight standing for 1/a² can come out negative; the
    // Cholesky factorisation fails there, ahead of the square roots.
    const Eigen::LLT<Eigen::Matrix3d> llt(Gstar);
    if (llt.info() != Eigen::Success || !Gstar.allFinite()) return false;
    const Eigen::Matrix3d G = Gstar.inverse();
    const double a = std::sqrt(G(0, 0)), b = std::sqrt(G(1, 1)), c = std::sqrt(G(2, 2));
    const double deg = 180.0 / kPi;
    cell << a, b, c, std::acos(G(1, 2) / (b * c)) * deg, std::acos(G(0, 2) / (a * c)) * deg,
        std::acos(G(0, 1) / (a * b)) * deg;
    return cell.allFinite();
}

// Rounds of a trial's linear fit and new matching.
constexpr int kLinearRounds = 3;
// The mean discrepancy in 1/d² never counts below this fraction of the largest peak's 1/d²: clean data fit
// by several cells exactly are then told apart by their numbers of lines alone.
constexpr double kLeastDiscrepancy = 1e-6;

} // namespace

// Divides the largest observed 1/d² by twice the mean discrepancy times the number of distinct
// lines, so larger is better and a big cell pays for its many lines. With qMax = 1, a mean of
// 0.001 and 25 lines the merit is 1 / (0.002 * 25) = 20. Input that cannot be judged gives 0,
// which search() discards.
double figureOfMerit(const Cell& cell, const Axis& axis, const std::vector<double>& peaks,
                     const std::vector<Eigen::Vector3i>& matched)
{
    Eigen::Matrix3d G;
    if (peaks.empty() || matched.size() != peaks.size() || !reciprocalMetric(cell, G)) return 0.0;
    double qMax = 0.0, sum = 0.0;
    for (size_t i = 0; i < peaks.size(); ++i) {
        const double q = 1.0 / std::pow(spacing(axis, peaks[i]), 2);
        const Eigen::Vector3d h = matched[i].cast<double>();
        qMax = std::max(qMax, q);
        sum += std::abs(q - h.dot(G * h));
    }
    if (!(qMax > 0.0) || !std::isfinite(sum)) return 0.0;
    // the distinct lines up to the last peak (one of each set of equal spacings)
    const std::vector<Reflection> list = reflections(cell, axis, 1.0 / std::sqrt(qMax * (1.0 + 1e-9)));
    std::vector<double> lines;
    for (const Reflection& r : list) {
        const Eigen::Vector3d h = r.hkl.cast<double>();
        lines.push_back(h.dot(G * h));
    }
    std::sort(lines.begin(), lines.end());
    int distinct = 0;
    // Neighbours in the sorted list that agree to 1e-9 of their value are one line: (1 0 0), (0 1
    // 0) and (0 0 1) of a cubic cell count once.
    for (size_t i = 0; i < lines.size(); ++i)
        if (i == 0 || lines[i] - lines[i - 1] > 1e-9 * lines[i]) ++distinct;
    const double mean = std::max(sum / double(peaks.size()), kLeastDiscrepancy * qMax);
    return distinct > 0 ? qMax / (2.0 * mean * distinct) : 0.0;
}

namespace {

// A trial scored: its matches, then rounds of a linear fit of its metric to the matched peaks' 1/d² and new
// matches at the fitted cell; the figure of merit of the best round. `fitted` gets that round's cell.
bool meritOf(const Cell& trial, const CellFlags& flags, const QString& system, const Axis& axis,
             const std::vector<double>& peaks, const std::vector<double>& q, double dMin, double& merit,
             Cell& fitted, std::vector<Eigen::Vector3i>& matched)
{
    double s = 0.0;
    if (!scoreWith(trial, axis, peaks, dMin, s, matched)) return false;
    fitted = trial;
    merit = figureOfMerit(trial, axis, peaks, matched);
    const std::vector<Eigen::Matrix3d> basis = metricBasis(flags, system);
    const Eigen::Index n = Eigen::Index(peaks.size()), m = Eigen::Index(basis.size());
    // Without more peaks than weights the linear fit has nothing left over to judge it by, so the
    // trial keeps its own merit and matches.
    if (n <= m) return true;
    // current is the matching the next fit uses, while matched keeps that of the best round, so a
    // worse round does not overwrite a better one.
    std::vector<Eigen::Vector3i> current = matched;
    for (int round = 0; round < kLinearRounds; ++round) {
        // One row per peak holds the factor of each weight. For tetragonal a peak matched to (2 1
        // 3) gives the row (5, 9), from h² + k² and l².
        Eigen::MatrixXd A(n, m);
        Eigen::VectorXd b(n);
        for (Eigen::Index i = 0; i < n; ++i) {
            const Eigen::Vector3d h = current[size_t(i)].cast<double>();
            for (Eigen::Index j = 0; j < m; ++j)
                A(i, j) = h.dot(basis[size_t(j)] * h);
            b(i) = q[size_t(i)];
        }
        const Eigen::VectorXd z = A.colPivHouseholderQr().solve(b);
        Eigen::Matrix3d Gstar = Eigen::Matrix3d::Zero();
        for (Eigen::Index j = 0; j < m; ++j)
            Gstar += z(j) * basis[size_t(j)];
        Cell cell;
        // If all matched reflections of a tetragonal trial have l = 0, the weight of l² comes out
        // as 0 and the metric has no cell. The loop then ends with the best round so far.
        if (!z.allFinite() || !cellOfMetric(Gstar, cell)) break;
        // the system's own angles exactly (90 and 120 come back from the metric to rounding)
        for (int k = 3; k < 6; ++k)
            if (flags(k) == 0 && system != QLatin1String("trigonal_R")) cell(k) = trial(k);
        std::vector<Eigen::Vector3i> again;
        if (!scoreWith(cell, axis, peaks, dMin, s, again)) break;
        const double mm = figureOfMerit(cell, axis, peaks, again);
        if (mm > merit) {
            merit = mm;
            fitted = cell;
            matched = again;
        }
        // The same matching would lead to the same linear fit again.
        if (again == current) break;
        current = again;
    }
    return true;
}

} // namespace

// Works out the spacing limit on each call; search() computes it once and calls scoreWith()
// directly.
bool score(const Cell& cell, const Axis& axis, const std::vector<double>& peaks, double& value,
           std::vector<Eigen::Vector3i>& matched)
{
    return scoreWith(cell, axis, peaks, spacingLimit(axis, peaks), value, matched);
}

// Walks the enabled systems one after another in a fixed order, on which the tie-break by visit
// number rests. A false from visit ends the whole walk, not just the current system. Lengths are
// kept in order where exchanging axes only relabels the same lattice.
void forEachTrial(const Grid& g, const std::function<bool(const Cell&, const CellFlags&, const QString&)>& visit)
{
    const std::int64_t n = gridSteps(g.abcMin, g.abcMax, g.abcStep);
    const std::int64_t m = gridSteps(g.angleMin, g.angleMax, g.angleStep);
    const auto L = [&](std::int64_t i) { return value(g.abcMin, g.abcStep, i); };
    const auto A = [&](std::int64_t i) { return value(g.angleMin, g.angleStep, i); };
    Eigen::Matrix3d G;
    Cell c;
    // A combination without volume, such as angles 60, 60, 120, is passed over and counts as "go
    // on"; only visit can stop the walk. It reads the shared c, which must be filled before each
    // call.
    const auto offer = [&](const CellFlags& f, const QString& system) {
        return !reciprocalMetric(c, G) || visit(c, f, system);
    };
    if (g.triclinic) {
        const CellFlags f = flagsOf(1, 1, 1, 1, 1, 1);
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t j = i; j < n; ++j)
                for (std::int64_t k = j; k < n; ++k)
                    for (std::int64_t p = 0; p < m; ++p)
                        for (std::int64_t q = 0; q < m; ++q)
                            for (std::int64_t r = 0; r < m; ++r) {
                                c << L(i), L(j), L(k), A(p), A(q), A(r);
                                if (!offer(f, QString())) return;
                            }
    }
    // b is the unique axis and runs over the full range, while a and c can be exchanged, so only k
    // starts at i.
    if (g.monoclinic) {
        const CellFlags f = flagsOf(1, 1, 1, 0, 1, 0);
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t j = 0; j < n; ++j)
                for (std::int64_t k = i; k < n; ++k)
                    for (std::int64_t q = 0; q < m; ++q) {
                        // beta and 180 - beta describe the same lattice, so angles below 90 add
                        // nothing. The tolerance keeps a 90 that rounding left slightly low.
                        if (A(q) < 90.0 - 1e-9) continue;
                        c << L(i), L(j), L(k), 90.0, A(q), 90.0;
                        if (!offer(f, QString())) return;
                    }
    }
    if (g.orthorhombic) {
        const CellFlags f = flagsOf(1, 1, 1, 0, 0, 0);
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t j = i; j < n; ++j)
                for (std::int64_t k = j; k < n; ++k) {
                    c << L(i), L(j), L(k), 90.0, 90.0, 90.0;
                    if (!offer(f, QString())) return;
                }
    }
    const struct
    {
        bool on;
        double gamma;
        const char* system;
    } uniaxial[] = {{g.tetragonal, 90.0, "tetragonal"}, {g.hexagonal, 120.0, "hexagonal"}};
    for (const auto& u : uniaxial) {
        if (!u.on) continue;
        // b is filled in from a but not flagged: the system name handed to visit makes it follow a
        // in fitCell(). The rhombohedral and cubic flags below work the same way.
        const CellFlags f = flagsOf(1, 0, 1, 0, 0, 0);
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t k = 0; k < n; ++k) {
                c << L(i), L(i), L(k), 90.0, 90.0, u.gamma;
                if (!offer(f, QLatin1String(u.system))) return;
            }
    }
    if (g.rhombohedral) {
        const CellFlags f = flagsOf(1, 0, 0, 1, 0, 0);
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t p = 0; p < m; ++p) {
                c << L(i), L(i), L(i), A(p), A(p), A(p);
                if (!offer(f, QStringLiteral("trigonal_R"))) return;
            }
    }
    if (g.cubic) {
        const CellFlags f = flagsOf(1, 0, 0, 0, 0, 0);
        for (std::int64_t i = 0; i < n; ++i) {
            c << L(i), L(i), L(i), 90.0, 90.0, 90.0;
            if (!offer(f, QStringLiteral("cubic"))) return;
        }
    }
}

namespace {

QString reflectionText(const Eigen::Vector3i& h, double position)
{
    return QStringLiteral("%1 %2 %3 2th = %4").arg(h.x()).arg(h.y()).arg(h.z()).arg(position, 0, 'f', 4);
}

// The lines of one scored trial: its cell and first reflections, then the reflections matched to the peaks.
void logTrial(const Log& log, const Cell& cell, const Axis& axis, double dMin, const std::vector<Eigen::Vector3i>& matched)
{
    QString line = QStringLiteral("cell: ");
    for (int j = 0; j < 6; ++j)
        line += QString::number(cell(j), 'f', 4) + (j < 5 ? QStringLiteral(" ") : QString());
    // Uses the dMin of the scoring, so the reflections logged come from the same list the peaks
    // were matched against.
    const std::vector<Reflection> list = reflections(cell, axis, dMin);
    for (size_t i = 0; i < list.size() && i < 10; ++i)
        line += QStringLiteral(", ") + reflectionText(list[i].hkl, list[i].position);
    log(line);
    Eigen::Matrix3d G;
    reciprocalMetric(cell, G);
    QString closest = QStringLiteral("closest reflections: ");
    for (size_t i = 0; i < matched.size() && i < 10; ++i) {
        const Eigen::Vector3d h = matched[i].cast<double>();
        closest += (i ? QStringLiteral(", ") : QString()) + reflectionText(matched[i], axis.position(1.0 / std::sqrt(h.dot(G * h))));
    }
    log(closest);
}

} // namespace

bool search(const Grid& grid, const Axis& axis, std::vector<double> peaks, int fits, std::vector<SearchResult>& out,
            QString* why, const Progress& progress, const Log& log)
{
    // peaks is the function's own copy. Sorting comes before the cut, so the peaks at the lowest
    // positions are the ones kept.
    std::sort(peaks.begin(), peaks.end());
    if (peaks.size() > size_t(kMaxPeaks)) peaks.resize(size_t(kMaxPeaks));
    const QString gridProblem = checkGrid(grid);
    if (!gridProblem.isEmpty()) {
        fail(why, gridProblem);
        return false;
    }
    // fitCell() refuses a fit without more peaks than free parameters, so a monoclinic search with
    // four of them needs five peaks.
    const int needed = largestFreeCount(grid) + 1;
    if (int(peaks.size()) < needed) {
        fail(why, QStringLiteral("%1 peaks are selected; the chosen lattice systems need at least %2.")
                      .arg(peaks.size())
                      .arg(needed));
        return false;
    }
    // Comes before dMin and q are derived, as both rest on a finite spacing for every peak.
    for (double p : peaks)
        if (!std::isfinite(p) || !std::isfinite(spacing(axis, p))) {
            fail(why, QStringLiteral("The peak at %1 lies where no reflection can be.").arg(p));
            return false;
        }
    // Zero, a negative number or one above the limit all mean kMaxFits.
    const size_t keep = size_t(fits <= 0 || fits > kMaxFits ? kMaxFits : fits);
    const double dMin = spacingLimit(axis, peaks);
    const std::int64_t total = std::int64_t(trialCount(grid));
    std::vector<double> q; // 1/d² of the peaks
    for (double p : peaks)
        q.push_back(1.0 / std::pow(spacing(axis, p), 2));

    // the best trials so far, the worst on top
    std::priority_queue<Trial, std::vector<Trial>, decltype(&byScore)> best(&byScore);
    // done counts the cells visited and gives each trial its order; scored counts those with a
    // positive, finite merit.
    std::int64_t done = 0, scored = 0;
    bool cancelled = false;
    forEachTrial(grid, [&](const Cell& cell, const CellFlags& flags, const QString& system) {
        ++done;
        Trial t;
        double merit = 0.0;
        if (meritOf(cell, flags, system, axis, peaks, q, dMin, merit, t.fitted, t.matched) && merit > 0.0 &&
            std::isfinite(merit)) {
            // Inverted because byScore() ranks low values first: a merit of 20 becomes 0.05.
            t.score = 1.0 / merit;
            if (log && scored < 5) {
                // t.matched may belong to the linearly fitted cell, so the grid cell is matched
                // again to log its own reflections.
                std::vector<Eigen::Vector3i> own;
                double s = 0.0;
                scoreWith(cell, axis, peaks, dMin, s, own);
                logTrial(log, cell, axis, dMin, own);
            }
            ++scored;
            t.cell = cell;
            t.flags = flags;
            t.latticeSystem = system;
            t.order = done;
            // The heap never holds more than keep trials: once full, a new one enters only by
            // beating the worst, which sits on top. Memory therefore does not grow with the grid.
            if (best.size() < keep) {
                best.push(std::move(t));
            } else if (byScore(t, best.top())) {
                best.pop();
                best.push(std::move(t));
            }
        }
        // Cancelling ends only the walk over the grid; the trials collected so far are still
        // ranked and refined.
        if (progress && done % 1024 == 0 && !progress(0, done, total)) cancelled = true;
        return !cancelled;
    });
    // Cells without volume never reach the callback, so done can end below total; this call
    // completes the count.
    if (progress && !cancelled) progress(0, total, total);
    if (log) log(QStringLiteral("initial guesses count: %1").arg(scored));
    if (best.empty()) {
        fail(why, QStringLiteral("No trial cell has as many reflections as there are peaks: no cell was found."));
        return false;
    }
    std::vector<Trial> ranked;
    ranked.reserve(best.size());
    while (!best.empty()) {
        ranked.push_back(best.top());
        best.pop();
    }
    // The heap gives up its worst trial first. After the reversal the best is refined first, so of
    // two trials that reach the same cell the better ranked one is kept.
    std::reverse(ranked.begin(), ranked.end());

    std::vector<SearchResult> accepted;
    for (size_t j = 0; j < ranked.size(); ++j) {
        CellFitInput in;
        in.indices = ranked[j].matched;
        in.peaks = peaks;
        in.axis = axis;
        // The linearly fitted cell, not the grid cell, is the start, because the matched
        // reflections belong to it.
        in.start = ranked[j].fitted;
        in.flags = ranked[j].flags;
        in.latticeSystem = ranked[j].latticeSystem;
        fitresults r;
        bool fitted = fitCell(in, r);
        // A trial a grid step away from the cell matches some peaks to the wrong reflections: match them
        // again at the refined cell and refine once more, until the matching holds.
        for (int round = 0; fitted && round < kRematchRounds; ++round) {
            std::vector<Eigen::Vector3i> matched;
            double s = 0.0;
            if (!scoreWith(r.values, axis, peaks, dMin, s, matched) || matched == in.indices) break;
            CellFitInput again = in;
            again.indices = matched;
            again.start = r.values;
            fitresults better;
            // A new matching is taken only if its fit lowers chi2. in and r change together, so
            // in.indices is the matching that r was refined with.
            if (!fitCell(again, better) || !(better.chi2 < r.chi2)) break;
            in = again;
            r = better;
        }
        ranked[j].matched = in.indices;
        if (fitted && r.values.allFinite() && r.errors.allFinite() &&
            std::none_of(accepted.begin(), accepted.end(),
                         [&](const SearchResult& a) { return sameCell(a.fit, r); }))
            accepted.push_back({ranked[j], r, figureOfMerit(r.values, axis, peaks, in.indices)});
        // Stopping here leaves the remaining trials unrefined but keeps the results accepted so
        // far.
        if (progress && !progress(1, std::int64_t(j + 1), std::int64_t(ranked.size()))) break;
    }
    // By the figure of merit, which a large cell's dense reflections do not raise (to a millionth). One
    // lattice fits equally well in several settings (a monoclinic c and c + a): among equal ones the shortest
    // axes (the reduced setting) come first.
    std::stable_sort(accepted.begin(), accepted.end(), [](const SearchResult& a, const SearchResult& b) {
        if (std::abs(a.merit - b.merit) > 1e-6 * std::max(a.merit, b.merit)) return a.merit > b.merit;
        return std::round(1e4 * a.fit.values.head<3>().sum()) < std::round(1e4 * b.fit.values.head<3>().sum());
    });
    // out is written only here, so a false return leaves it as it was. It can be empty with a true
    // return, when trials were found but none could be refined.
    out = std::move(accepted);
    fail(why, QString());
    return true;
}

// Cuts the data to the span of the peaks plus a margin of a twentieth of the x range; x must
// ascend. For x from 10 to 110 and peaks from 30 to 80 the margin is 5, and the points from 25 to
// 85 stay.
void trimToPeaks(QVector<double>& x, QVector<double>& y, QVector<double>& sigma, double firstPeak, double lastPeak)
{
    if (x.size() < 2) return;
    const double step = (x.last() - x.first()) / 20.0;
    int end = x.size(), begin = 0;
    // Both loops leave at least one point, even when the peaks lie far outside the data.
    while (end - begin > 1 && x[end - 1] - lastPeak > step)
        --end;
    while (end - begin > 1 && firstPeak - x[begin] > step)
        ++begin;
    // The sizes are compared before x is cut, since afterwards they would no longer agree. A y or
    // sigma of another length is left alone.
    const bool withSigma = sigma.size() == x.size();
    const bool withY = y.size() == x.size();
    x = x.mid(begin, end - begin);
    if (withY) y = y.mid(begin, end - begin);
    if (withSigma) sigma = sigma.mid(begin, end - begin);
}

// The full travel of the slider is 5 percent either way. Base 10 at position 50 gives 10 * 1.025 =
// 10.25, and a position of 300 is held at 100 and gives 10.5.
double sliderParameter(double base, int position)
{
    return base * (1.0 + std::clamp(position, -100, 100) / 2000.0);
}

} // namespace cellfinder
