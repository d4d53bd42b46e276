#include "pattern_panel_calc.h"

#include <Eigen/Dense>
#include <QSaveFile>
#include <QStringBuilder>
#include <algorithm>
#include <cmath>
#include <map>

namespace patternpanel {

namespace {

const QChar kChi(0x03c7), kAngstrom(0x212b);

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
    p.calcIobs();
    auto extract = [](std::vector<std::vector<PowderPattern::Reflection>>& lists, const std::vector<bool>& contribution,
                      const std::vector<QString>& types) {
        for (std::size_t j = 0; j < lists.size(); ++j) {
            if (!on(contribution, j) || !isType(types, j, "LeBail")) continue;
            for (PowderPattern::Reflection& r : lists[j]) {
                const double product = r.lorentz * r.absorption * r.prefOrientation * r.extinction * r.multiplicity;
                if (product != 0.0 && std::isfinite(product)) r.F2 = r.Iobs / product;
            }
        }
    };
    extract(p.nuclearReflections, p.nuclearContribution, p.nuclearContributionType);
    extract(p.magneticReflections, p.magneticContribution, p.magneticContributionType);
}

void doPatternSequence(PowderPattern& p, bool newReflections)
{
    if (newReflections) p.initReflections();
    p.calcReflections();
    p.calcMu();
    p.calcBackground();
    p.calcPattern();
    if (!p.hasLeBail) return;
    leBailExtract(p);
    p.calcPattern();
}

void updateContributionSummary(PowderPattern& p)
{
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
    const double stored = p.chiSquare;
    doPatternSequence(p, false);
    double chi = 0.0;
    if (!chiSquare(p, &chi) || !std::isfinite(stored)) return 0; // nothing to come back to
    p.chiSquare = chi;
    const double d0 = chi - stored;
    int cycles = 0;
    while (p.chiSquare - stored > 0.005 && cycles < 1000) {
        doPatternSequence(p, false);
        if (!chiSquare(p, &chi)) break;
        p.chiSquare = chi;
        ++cycles;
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
        s.includedCount += last - first + 1;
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
    p.weightedResiduals = Eigen::VectorXd::Zero(s.includedCount);
    p.yCalcIncluded = Eigen::VectorXd::Zero(s.includedCount);
    p.sigmaIncluded = Eigen::VectorXd::Zero(s.includedCount);
}

// ---- background

int insertBgrPoint(PowderPattern& p, double xNative, double counts, int flag)
{
    int i = 0;
    while (i < p.backgroundX.size() && p.backgroundX[i] <= xNative)
        ++i;
    p.backgroundX.insert(i, xNative);
    p.backgroundCounts.insert(std::min(i, int(p.backgroundCounts.size())), counts);
    p.backgroundFlags.insert(std::min(i, int(p.backgroundFlags.size())), flag);
    if (p.patternFlags.size() < 5) p.patternFlags.resize(5, 0);
    const std::size_t at = std::min(p.patternFlags.size(), std::size_t(5 + i));
    p.patternFlags.insert(p.patternFlags.begin() + std::ptrdiff_t(at), flag);
    return i;
}

void reorderBgrPoints(PowderPattern& p)
{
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
    if (p.polyCoefficients.head(6).norm() >= 1e-6) return false;
    const int points = p.backgroundX.size();
    const int m = std::min(p.backgroundCurveX.size(), p.backgroundCurve.size());
    if (points == 0 || m == 0) return false;
    if (!originUsable(p.origin, why)) return false;
    const int k = std::min(points, 6);
    Eigen::MatrixXd A(m, k);
    Eigen::VectorXd b(m);
    for (int i = 0; i < m; ++i) {
        const double t = p.backgroundCurveX[i] / p.origin - 1.0;
        double tp = 1.0;
        for (int c = 0; c < k; ++c, tp *= t)
            A(i, c) = tp;
        b(i) = p.backgroundCurve[i];
    }
    const Eigen::VectorXd c = A.colPivHouseholderQr().solve(b);
    if (!c.allFinite()) {
        if (why) *why = QStringLiteral("The background curve gives no polynomial.");
        return false;
    }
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
    outX->clear();
    outY->clear();
    const int n = std::min(x.size(), y.size());
    outX->reserve(n);
    outY->reserve(n);
    for (int i = 0; i < n; ++i) {
        const double v = p.xAxis == 0 ? x[i] : p.convertPoint(x[i], QStringLiteral("toX"));
        if (!std::isfinite(v) || (p.xAxis != 0 && x[i] <= 0.0)) continue;
        outX->append(v);
        outY->append(y[i]);
    }
}

// ---- instrument presets

namespace {

struct Row
{
    const char* institute;
    const char* instrument;
    QString text;
    Preset preset;
};

Preset cw(std::vector<double> v)
{
    return Preset{false, std::move(v), true};
}
Preset tof(std::vector<double> v, bool neutron = true)
{
    return Preset{true, std::move(v), neutron};
}

QString a(const char* s)
{
    return QString::fromUtf8(s);
}

const std::vector<Row>& rows()
{
    const QString A(kAngstrom);
    static const std::vector<Row> r = {
        {"KRN", "V4H", a("high resolution, Ge(117)"), cw({1.388219, 1.388219, 0, 0.070836, -0.137405, 0.127621, 0.007129, 0, 0.05499, 0.03987})},
        {"KRN", "V4H", a("medium resolution, Ge(115)"), cw({1.907608, 1.907608, 0, 0.09738, -0.164597, 0.14264, 0.007388, 0, 0.06711, 0.04194})},
        {"KRN", "V4P", a("high flux, PG(002)"), cw({2.524575, 1.262287, 0.00074, 1.507859, -0.28316, 0.090938, 0, 0, 0.0201, 0.0205})},
        {"KRN", "V4P", a("high resolution, Ge(311)"), cw({1.286013, 1.286013, 0, 0.983536, -0.505387, 0.129132, 0, 0, 0.0201, 0.0205})},
        {"KRN", "V6K", a("high resolution, Ge(331)"), cw({2.39731, 2.39731, 0, 0.025849, -0.055787, 0.077531, 0.020369, 0, 0.04059, 0.03919})},
        {"KRN", "V6K", a("high resolution, Ge(331), coll. 10', no slit"), cw({2.397202, 2.397202, 0, 0.021077, -0.064542, 0.084077, 0.002102, 0, 0.04059, 0.03919})},
        {"KRN", "V6K", a("high resolution, Ge(331), coll. 10', slit 100"), cw({2.395581, 2.395581, 0, 0.015705, -0.055398, 0.071902, 0.022821, 0, 0.04059, 0.03919})},
        {"KRN", "V6K", a("high flux, Ge(335)"), cw({1.594216, 1.594216, 0, 0.050074, -0.146861, 0.145432, 0, 0.016528, 0.05577, 0.03848})},
        {"KRN", "V6K", a("high flux, Ge(335), coll. 5'"), cw({1.594216, 1.594216, 0, 0.009687, -0.035561, 0.049284, 0, 0.008905, 0.04059, 0.03919})},
        {"KRN", "V6K", a("high flux, Ge(335), coll. 10'"), cw({1.594216, 1.594216, 0, 0.014569, -0.03745, 0.047493, 0, 0.008718, 0.04221, 0.03973})},
        {"KRN", "V8R", a("Cu(220) 0.7 ") + A, cw({0.7, 0.7, 0, 8.677, -2.269, 0.256, 0, 0, 0.045, 0.045})},
        {"KRN", "V8R", a("Cu(220) 0.5 ") + A, cw({0.5, 0.5, 0, 16.61, -3.245, 0.2737, 0, 0, 0.045, 0.045})},
        {"KRN", "V8R", a("Cu(331) 0.35 ") + A, cw({0.35, 0.35, 0, 7.735702, -2.948601, 0.540592, 0, 0, 0.045, 0.045})},
        {"KRN", "V57", a("Cu(200)"), cw({1.310532, 1.310532, 0, 2.689058, -1.018547, 0.179678, 0, 0, 0.05970568, 0.04974208})},
        {"KRN", "V57", a("Cu(200), slits1"), cw({1.304035, 1.304035, 0, 1.205679, -0.807306, 0.184623, 0, 0, 0.05971, 0.04974})},
        {"KRN", "V57", a("Cu(200), slits2"), cw({1.301534, 1.301534, 0, 0.553629, -0.311997, 0.098279, 0, 0, 0.05971, 0.04974})},
        {"KRN", "V57", a("Cu(200), slits3"), cw({1.300607, 1.300607, 0, 0.490631, -0.313306, 0.090865, 0, 0, 0.06208, 0.02246})},
        {"KRN", "V57", a("Ge(115)"), cw({1.542543, 1.542543, 0, 0.377734, -0.518563, 0.262056, 0.02397, 0, 0.0894, 0})},
        {"KRN", "V57", a("PG(002)"), cw({2.417921, 2.417921, 0, 2.877781, -1.820478, 0.481407, 0, 0, 0.03446, 0.020035})},
        {"KRN", "V57", a("PG(002), slits1"), cw({2.410774, 2.410774, 0, 2.748163, -2.199959, 0.522227, 0, 0, 0.03446, 0.020035})},
        {"KRN", "V57", a("PG(002), slits2"), cw({2.40842, 2.40842, 0, 2.629065, -2.088465, 0.472118, 0, 0, 0.03446, 0.020035})},
        {"KRN", "V57", a("PG(002), slits3"), cw({2.415232, 2.415232, 0, 2.051003, -1.037669, 0.29816, 0, 0, 0.03446, 0.020035})},
        {"KRN", "V57", a("PG(002), slits4"), cw({2.407283, 2.407283, 0, 1.334926, -1.046026, 0.286652, 0, 0, 0.03446, 0.020035})},
        {"KRN", "V57", a("PG(002), slits5"), cw({2.40509, 2.40509, 0, 1.166573, -0.882604, 0.217786, 0, 0, 0.03446, 0.020035})},
        {"ISIS", "GEM", a("bank 1"), tof({9.39, 0.364, 793.406, 0, 10, 0, 166.868, 98.757, 0, 0.277, 0, 0.734079, 2.067249, 32.017204, 48.734158})},
        {"ISIS", "GEM", a("bank 2"), tof({17.98, 1.881, 1476.065, 0.011, 10, 0, 263.595, 0, 0, 3.45, 0, 0.734079, 2.067249, 32.017204, 48.734158})},
        {"ISIS", "GEM", a("bank 3"), tof({34.96, -1.621, 2798.554, -0.274, 10, 0, 287.456, 0, 0, 3.645, 0, 0.734079, 2.067249, 32.017204, 48.734158})},
        {"ISIS", "GEM", a("bank 4"), tof({63.62, -4.127, 4869.121, -2.612, 10, 0, 176.833, 0, 0, 4.416, 0, 0.734079, 2.067249, 32.017204, 48.734158})},
        {"ISIS", "GEM", a("bank 5"), tof({91.3, -5.029, 6671.694, -5.778, 10, 0, 63.41, 0, 0, 3.116, 0, 0.734079, 2.067249, 32.017204, 48.734158})},
        {"ISIS", "GEM", a("bank 6"), tof({154.4, -6.37, 9077.306, -11.374, 10, 0, 29.321, 0, 0, 0.982, 0, 0.734079, 2.067249, 32.017204, 48.734158})},
        {"ISIS", "HRPD", a("bank 1"), tof({168.33, -3.015, 48288.8867, -4.66859, 9, 0.736, 120.766, 0, 0, 4.095, 0, 0, 0.152657, 0.024506, 0.012394})},
        {"ISIS", "HRPD", a("bank 2"), tof({89.58, 5.027, 34680.0547, 4.84337, 9, 422.773, 931.196, 0, 0, 1.856, 0, 0, 0.152657, 0.024506, 0.012394})},
        // PEARL and POLARIS are neutron banks as well: the source is set like the others'.
        {"ISIS", "PEARL", a("bank 1"), tof({90, 3.033, 4678.414, 1.491, 9, 0, 92.069, 0, 0, 4.937, 0, 0, 0.248176, 0.02508, 0.030461})},
        {"ISIS", "POLARIS", a("bank 1"), tof({35, 5.577, 2147.5166, 1.14443, 9, 0, 120.883, 0, 0, 1.645, 0, 0, 0.615586, 0.0637, 0.202002})},
        {"ISIS", "POLARIS", a("bank 2"), tof({90, -1.538, 4568.74463, -0.71899, 9, 0, 60.743, 0, 0, 5.464, 0, 0, 0.615586, 0.057474, 0.004958})},
        {"ISIS", "POLARIS", a("bank 3"), tof({145, 2.451, 6168.58008, -2.2257, 9, 0, 49.911, 0, 0, 2.833, 0, 0, 0.615586, 0.072395, 0.001819})},
        {"ISIS", "ROTAX", a("bank 1"), tof({28.87, 5.959, 1906.84607, 1.87173, 9, 1.827, 49.102, 0, 0, 2.42, 0, 0, 0.46654, 0.024851, 0.558651})},
        {"ISIS", "ROTAX", a("bank 2"), tof({72.8, -3.642, 4570.99463, 0.11501, 9, 2.002, 45.81, 0, 0, 2.146, 0, 0, 0.218902, 0.025849, 0.052528})},
        {"ISIS", "ROTAX", a("bank 3"), tof({122.43, -3.567, 6685.0835, -0.27812, 9, 2.967, 30.185, 0, 0, 2.107, 0, 0, 0.216832, 0.027381, 0.014363})},
        {"ISIS", "WISH", a("bank 1_10"), tof({27.081, 12.65325, 4987.38135, 1.85733, 9, 15.4063, 0, 0, 0, 8.2904, 0, 0.014439, 0.05507, 0.004707, 0.137368})},
        {"ISIS", "WISH", a("bank 2_9"), tof({58.33, 12.11279, 10393.57324, 1.85233, 9, 23.6878, 62.1827, 0, 0, 0.9081, 0, 0.0317, 0.036475, 0.005177, 0.101647})},
        {"ISIS", "WISH", a("bank 3_8"), tof({90, -11.62354, 15106.52051, 1.00785, 9, 16.6979, 54.4133, 0, 0, 0, 0, -0.011237, 0.121189, 0.005706, 0.035387})},
        {"ISIS", "WISH", a("bank 4_7"), tof({121.66, -15.48704, 18660.3457, -0.47488, 9, 17.1279, 29.1523, 0, 0, 0, 0, -0.011635, 0.122864, 0.006133, 0.019819})},
        {"ISIS", "WISH", a("bank 5_6"), tof({152.827, -15.02949, 20772.07422, -1.08308, 9, 14.4063, 0, 0, 0, 0.0019, 0, -0.009858, 0.109726, 0.006396, 0.01366})},
        {"FRM II", "SPODI", a("Ge(331)"), cw({2.536246, 2.536246, 0, 0.045653, -0.111995, 0.153726, 0, 0.015602, 0, 0})},
        {"FRM II", "SPODI", a("Ge(551)"), cw({1.548183, 1.548183, 0, 0.046068, -0.099669, 0.147411, 0, 0.033256, 0, 0})},
        {"FRM II", "SPODI", a("Ge(771)"), cw({1.111082, 1.111082, 0, 0.02496, -0.077128, 0.134403, 0, 0.032175, 0, 0})},
        {"ORNL", "POWDER | HB-2A", a("Ge(113) open-21'-12'"), cw({2.412085, 2.412085, 0, 0.420135, -0.201724, 0.117866, 0.051011, 0, 0.044, 0.044})},
        {"ORNL", "POWDER | HB-2A", a("Ge(113) open-open-12'"), cw({2.412085, 2.412085, 0, 0.688114, -0.602554, 0.258766, 0.000092, 0, 0.044, 0.044})},
        {"ORNL", "POWDER | HB-2A", a("Ge(115) open-21'-12'"), cw({1.539556, 1.539556, 0, 0.358168, -0.180317, 0.10214, 0.003137, 0, 0.044, 0.044})},
        {"ORNL", "POWDER | HB-2A", a("Ge(115) open-open-12'"), cw({1.539556, 1.539556, 0, 0.485116, -0.375681, 0.169018, 0.005554, 0, 0.044, 0.044})},
        {"ORNL", "POWDER | HB-2A", a("Ge(117) open-21'-12'"), cw({1.120106, 1.120106, 0, 0.315105, -0.194347, 0.106257, 0.007502, 0, 0.044, 0.044})},
        {"ORNL", "POWDER | HB-2A", a("Ge(117) open-open-12'"), cw({1.120106, 1.120106, 0, 0.428985, -0.346852, 0.15888, 0.01101, 0, 0.044, 0.044})},
    };
    return r;
}

} // namespace

const std::vector<Instrument>& instruments()
{
    static const std::vector<Instrument> list = [] {
        std::vector<Instrument> out;
        for (const Row& r : rows()) {
            if (out.empty() || out.back().name != QLatin1String(r.instrument))
                out.push_back({QString::fromLatin1(r.institute), QString::fromLatin1(r.instrument), {}});
            out.back().choices.append(r.text);
        }
        return out;
    }();
    return list;
}

const Preset* findPreset(const QString& institute, const QString& instrument, int position, const QString& text)
{
    const bool byPosition = institute == QLatin1String("KRN");
    int k = 0;
    for (const Row& r : rows()) {
        if (instrument != QLatin1String(r.instrument) || institute != QLatin1String(r.institute)) continue;
        if (byPosition ? k == position : r.text == text) return &r.preset;
        ++k;
    }
    return nullptr;
}

// ---- files

PatternFileHeader proposedHeader(const PowderPattern& p)
{
    PatternFileHeader h;
    h.title = p.title.trimmed().isEmpty() ? QStringLiteral("Quorvex pattern file") : p.title;
    h.lambda1 = p.lambda;
    h.lambda2 = p.lambda2;
    h.ratio = p.ratio;
    h.tset = p.Tset != 0.0 ? p.Tset : 298.0;
    h.treg = p.Treg != 0.0 ? p.Treg : h.tset;
    h.tsamp = p.Tsamp != 0.0 ? p.Tsamp : h.tset;
    h.composition = p.composition;
    return h;
}

QString patternFileText(const PowderPattern& p, const PatternFileHeader& h)
{
    QString out;
    out.reserve(64 * (p.x.size() + 6));
    out += QStringLiteral("TITLE   ") + h.title + QLatin1Char('\n');
    out += QString::asprintf("WAVE      L1 = %7.4f    L2 = %7.4f  ratio = %7.5f\n", h.lambda1, h.lambda2, h.ratio);
    if (!p.constantWavelength) out += QString::asprintf("TOFD      DX = %9.3f  DY = %9.5f\n", p.deltaX, p.deltaY);
    out += QString::asprintf("TEMP    Tset = %7.2f  Treg = %7.2f  Tsamp = %7.2f\n", h.tset, h.treg, h.tsamp);
    out += QString::asprintf("COMP       x = %7.3f \n", h.composition);
    out += QStringLiteral("DATA       2theta       counts        sigma\n");
    const int n = std::min({p.x.size(), p.y.size(), p.sigma.size()});
    for (int i = 0; i < n; ++i)
        out += QString::asprintf("    %13.3f%13.3f%13.3f\n", p.x[i], p.y[i], p.sigma[i]);
    return out;
}

QString asciiPlotText(const PowderPattern& p, double lo, double hi)
{
    auto excluded = [&](double v) {
        for (const auto& r : p.excludedRegions)
            if (r.lower <= v && v <= r.upper) return true;
        return false;
    };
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
        std::map<double, bool> inRange;
        for (double v : positions)
            if (lo <= v && v <= hi) inRange[v] = excluded(v);
        int count = 0;
        for (const auto& [v, ex] : inRange) {
            out += ex ? QStringLiteral(" *") : QStringLiteral("  ");
            out += cFormat("%9.2f", v);
            if (++count % 10 == 0) out += QLatin1Char('\n');
        }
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
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (why) *why = QStringLiteral("%1 cannot be written: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (why) *why = QStringLiteral("%1 cannot be written: %2").arg(path, f.errorString());
        f.cancelWriting();
        return false;
    }
    return true;
}

// ---- names

QString displayName(const QString& path)
{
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
