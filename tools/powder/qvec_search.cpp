#include "qvec_search.h"

#include "model/diffunc.h"
#include "model/hkl.h"
#include "model/magmode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace qvecsearch {

// What the satellites of any q need from the working copy, read from it once: the phase's reflection list
// generated again and again (reflection objects, labels, structure factors) cost the search nearly all
// its time, though it only wants positions.
struct SatelliteGeometry
{
    struct Parent
    {
        int h, k, l;
        Eigen::Vector3d metricH; // G* H
        double squared;          // H' G* H
    };
    bool usable = false; // false: the pattern makes no magnetic reflections of the phase at all
    Eigen::Matrix3d metric = Eigen::Matrix3d::Zero(); // the reciprocal metric G*
    Eigen::Vector3d lengths = Eigen::Vector3d::Zero();
    double inverseDmin = 0;
    double lambda = 0, xFirst = 0, xLast = 0;
    double twoThetaMax = 0; // the largest Bragg angle whose peak reaches the data
    QString centring;
    const MagMode* phase = nullptr;
    int phaseIndex = -1; // the reflections' phase label: -1 for a pattern of one phase
    // Parents allowed by the centring in the largest index box asked for so far, in the list's loop order
    // (h, then k, then l, each descending).
    Eigen::Vector3i box{-1, -1, -1};
    std::vector<Parent> parents;
};

namespace {

constexpr double kPi = 3.14159265358979323846;
// More start vectors than this would keep the window busy for hours: the grid is refused instead.
constexpr long long kMostStartVectors = 2000000;

struct Layout
{
    const char* label;
    int varying[3]; // component of each varying value, -1 unused
    Eigen::Vector3i flags;
    const char* type;
};

const Layout& layoutOf(Symmetry s)
{
    static const Layout rows[] = {
        {"(a 0 0)", {0, -1, -1}, {1, 0, 0}, ""},   {"(0 b 0)", {1, -1, -1}, {0, 1, 0}, ""},
        {"(0 0 c)", {2, -1, -1}, {0, 0, 1}, ""},   {"(a a 0)", {0, -1, -1}, {1, 0, 0}, "aa0"},
        {"(a a a)", {0, -1, -1}, {1, 0, 0}, "aaa"}, {"(a b 0)", {0, 1, -1}, {1, 1, 0}, ""},
        {"(a 0 c)", {0, 2, -1}, {1, 0, 1}, ""},    {"(0 b c)", {1, 2, -1}, {0, 1, 1}, ""},
        {"(a a c)", {0, 2, -1}, {1, 0, 1}, "aa0"}, {"(a b c)", {0, 1, 2}, {1, 1, 1}, ""},
    };
    return rows[int(s)];
}

// The number of steps of s up to max (a hair of rounding kept, so 0.5/0.05 gives 10, not 9).
long long stepsTo(double max, double s)
{
    if (!(s > 0) || !(max >= 0)) return -1;
    return (long long)std::floor(max / s + 1e-9);
}

Eigen::Vector3d tied(Eigen::Vector3d q, const QString& type)
{
    if (type == QLatin1String("aa0")) q[1] = q[0];
    if (type == QLatin1String("aaa")) q[1] = q[2] = q[0];
    return q;
}

QString labelOf(const Layout& l, const Eigen::Vector3d& q)
{
    QString text = QString::fromLatin1(l.label);
    const auto shown = [](double v) { return QString::number(std::round(100 * v) / 100 + 0.0); };
    for (int k = 0; k < 3; ++k) {
        const char name = "abc"[k];
        if (std::find(std::begin(l.varying), std::end(l.varying), k) == std::end(l.varying)) continue;
        text.replace(QLatin1Char(name), shown(q[k]));
    }
    return text;
}

std::vector<int> matchNearest(const std::vector<Satellite>& list, const std::vector<double>& observed,
                              double* score)
{
    std::vector<int> indices;
    indices.reserve(observed.size());
    double sum = 0;
    for (double x : observed) {
        double best = 1e9;
        int at = -1;
        for (std::size_t j = 0; j < list.size(); ++j) {
            const double d = std::abs(x - list[j].position);
            if (d < best) best = d, at = int(j);
        }
        indices.push_back(at);
        sum += best * best;
    }
    if (score) *score = sum;
    return indices;
}

bool sameSatellite(const Satellite& a, const Satellite& b)
{
    return a.h == b.h && a.k == b.k && a.l == b.l && a.type == b.type;
}

// The position of H ± q from 1/d² on the measured axis, before the zero and offset terms (NaN beyond 2θ =
// 180°), as the reflection list places it.
double rawPosition(const PowderPattern& p, const SatelliteGeometry& g, double inverseD2, double* d)
{
    *d = 1.0 / std::sqrt(inverseD2);
    if (!p.constantWavelength) return p.deltaX * *d;
    return 2.0 * (std::asin(g.lambda / (2.0 * *d)) * 180.0 / kPi);
}

double shifted(const PowderPattern& p, double raw, double d)
{
    if (p.constantWavelength) {
        const double a = raw * kPi / 180.0;
        return raw + p.delta0 + p.deltaX * std::cos(a) + p.deltaY * std::sin(a);
    }
    return p.delta0 + p.deltaX * d + p.deltaY * d * d;
}

// The calculated position of a satellite at q, in or out of the range (what the fit compares).
double positionAt(const PowderPattern& p, const SatelliteGeometry& g, const Satellite& m,
                  const Eigen::Vector3d& q)
{
    const Eigen::Vector3d v = Eigen::Vector3d(m.h, m.k, m.l) + (m.type == 0 ? -q : q);
    double d = 0;
    const double raw = rawPosition(p, g, v.dot(g.metric * v), &d);
    return shifted(p, raw, d);
}

// Reads from the working copy what placing satellites needs; the same conditions as the reflection list
// for a pattern of one wavelength (prepare leaves it one) decide whether there are any.
SatelliteGeometry geometryOf(const PowderPattern& p, int phase)
{
    SatelliteGeometry g;
    const std::size_t j = std::size_t(phase);
    const MagMode* ph = j < p.phases.size() ? p.phases[j] : nullptr;
    const bool entries = j < p.a.size() && j < p.gamma.size() && j < p.qz.size() && j < p.Bov.size() &&
                         j < p.nuclearContribution.size() && j < p.magneticContribution.size();
    if (!ph || !entries || p.x.isEmpty() || p.source != "neutron" || !p.magneticContribution[j] ||
        ph->magneticSites.empty())
        return g;
    const double deg = kPi / 180.0;
    const double ca = std::cos(p.alpha[j] * deg), cb = std::cos(p.beta[j] * deg),
                 cc = std::cos(p.gamma[j] * deg);
    if (!(1.0 - ca * ca - cb * cb - cc * cc + 2.0 * ca * cb * cc > 0.0)) return g;
    Eigen::Matrix3d direct;
    const double A = p.a[j], B = p.b[j], C = p.c[j];
    direct << A * A, A * B * cc, A * C * cb, A * B * cc, B * B, B * C * ca, A * C * cb, B * C * ca, C * C;
    g.metric = direct.inverse();
    if (!g.metric.allFinite()) return g;
    g.lengths = Eigen::Vector3d(A, B, C);
    double lambda = p.lambda, twoThetaMax = p.twoThetaM;
    if (p.constantWavelength) {
        // As far as a satellite's peak can reach the data, as the reflection list takes it.
        twoThetaMax = p.reachedTwoThetaMax(phase, lambda, true);
    } else {
        // The wavelength that reaches the smallest d whose peak reaches the bank, as the reflection list
        // takes it.
        double dFirst = 0.0;
        for (double t : p.x)
            if (t > 0.0 && (dFirst == 0.0 || t / p.deltaX < dFirst)) dFirst = t / p.deltaX;
        const double reach = 2.0 * p.reachedSpacingMin(phase, dFirst) * std::sin(p.twoThetaM / 2.0 * deg);
        lambda = reach > 0.0 && std::isfinite(reach) ? reach : 0.5;
    }
    g.lambda = lambda;
    g.inverseDmin = 2.0 * std::sin(std::min(twoThetaMax, 180.0) / 2.0 * deg) / lambda;
    g.twoThetaMax = twoThetaMax;
    g.xFirst = p.x.first();
    g.xLast = p.x.last();
    g.centring = ph->centringLetter;
    g.phase = ph;
    g.phaseIndex = p.phases.size() == 1 ? -1 : phase;
    g.usable = true;
    return g;
}

// The parents H of a box at least as large as `box`, kept when a smaller box is asked for next.
void coverBox(SatelliteGeometry& g, const Eigen::Vector3i& box)
{
    if ((box.array() <= g.box.array()).all()) return;
    g.box = box.cwiseMax(g.box);
    g.parents.clear();
    for (int h = g.box[0]; h >= -g.box[0]; --h)
        for (int k = g.box[1]; k >= -g.box[1]; --k)
            for (int l = g.box[2]; l >= -g.box[2]; --l) {
                if (g.phase->isForbiddenDueCentering(h, k, l)) continue;
                const Eigen::Vector3d H(h, k, l);
                const Eigen::Vector3d metricH = g.metric * H;
                g.parents.push_back({h, k, l, metricH, H.dot(metricH)});
            }
}

bool positive(const SatelliteGeometry::Parent& H)
{
    return H.h > 0 || (H.h == 0 && (H.k > 0 || (H.k == 0 && H.l > 0)));
}

// The number of rows of a satellite's set of equivalents: ±v, or v alone for q itself.
int multiplicityOf(const Satellite& m, const Eigen::Vector3d& q, const QString& centring)
{
    const Eigen::Vector3d v = Eigen::Vector3d(m.h, m.k, m.l) + (m.type == 0 ? -q : q);
    const Eigen::Vector3d own = m.type == 0 ? Eigen::Vector3d(-q) : q;
    if (q.norm() > 1e-6 && !hklformula::isKequivalent(q, centring) && (v - own).norm() < 1e-6) return 1;
    return (v + v).norm() < 1e-6 ? 1 : 2;
}

void setQ(PowderPattern& p, int phase, const Eigen::Vector3d& q)
{
    const std::size_t j = std::size_t(phase);
    p.qx[j] = q[0];
    p.qy[j] = q[1];
    p.qz[j] = q[2];
}

// The reflections of the matched satellites at q with their structure factors, through the pattern's own
// calculation (on a list of just these).
std::vector<PowderPattern::Reflection> reflectionsOf(Search& s, const std::vector<Satellite>& matched,
                                                     const Eigen::Vector3d& q)
{
    PowderPattern& p = *s.pattern;
    const SatelliteGeometry& g = *s.geometry;
    const std::size_t j = std::size_t(s.phase);
    setQ(p, s.phase, q);
    std::vector<PowderPattern::Reflection> list;
    for (const Satellite& m : matched)
        list.emplace_back(m.h, m.k, m.l, q, m.type, 0.0, 0.0, 0.0, g.phaseIndex,
                          QLatin1String(m.type == 0 ? "-" : "+"), multiplicityOf(m, q, g.centring));
    if (p.magneticReflections.size() <= j) p.magneticReflections.resize(j + 1);
    p.magneticReflections[j] = list;
    p.calcReflections();
    list = p.magneticReflections[j];
    for (PowderPattern::Reflection& r : list)
        r.position = calculatedPosition(p, r);
    return list;
}

// Residuals of the satellite positions against their matched satellites at q.
struct QvecModel : FitFunctor<double>
{
    std::vector<Satellite> matched;
    std::vector<double> observed;
    Eigen::VectorXd held;
    Eigen::Vector3i flags;
    const PowderPattern* pattern = nullptr;
    const SatelliteGeometry* geometry = nullptr;
    QString type;

    int inputs() const { return m_inputs; }
    int values() const { return m_values; }
    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& fvec) const
    {
        const Eigen::Vector3d q = assemble(x, held, flags, type);
        for (std::size_t i = 0; i < observed.size(); ++i)
            fvec[Eigen::Index(i)] = observed[i] - positionAt(*pattern, *geometry, matched[i], q);
        return 0;
    }
};

fitresults fitOnce(Search& s, const std::vector<Satellite>& matched, const Eigen::Vector3d& start,
                   const Eigen::Vector3i& flags, const QString& type)
{
    const int n = flags.sum();
    Eigen::VectorXd x(n), held(3 - n);
    for (int k = 0, f = 0, h = 0; k < 3; ++k)
        (flags[k] ? x[f++] : held[h++]) = start[k];
    QvecModel model;
    model.m_inputs = n;
    model.m_values = int(s.observed.size());
    model.matched = matched;
    model.observed = s.observed;
    model.held = held;
    model.flags = flags;
    model.pattern = s.pattern.get();
    model.geometry = s.geometry.get();
    model.type = type;
    diffunc<QvecModel> wrapped(model);
    Eigen::LevenbergMarquardt<diffunc<QvecModel>> lm(wrapped);
    LMSettings::refinement().applyTo(lm);
    fitresults r;
    r.startValues = x;
    if (n > 0 && n <= model.m_values) lm.minimize(x);
    Eigen::VectorXd fvec(model.m_values);
    wrapped(x, fvec);
    r.values = assemble(x, held, flags, type);
    r.freeValues = x;
    r.fixedValues = held;
    r.freeFlags = flags;
    r.iterations = int(lm.iter);
    r.nfev = int(lm.nfev);
    r.chi2 = fvec.squaredNorm();
    r.reducedChi2 = model.m_values > n ? r.chi2 / double(model.m_values - n) : std::numeric_limits<double>::infinity();
    r.mode = type;
    r.errors = Eigen::VectorXd::Zero(3);
    r.errors.setConstant(std::numeric_limits<double>::quiet_NaN());
    if (covarianceFromJacobian(wrapped.keptJacobian, r.reducedChi2, r.covariance)) {
        for (int k = 0, f = 0; k < 3; ++k)
            r.errors[k] = flags[k] ? std::sqrt(r.covariance(f, f)) : 0.0, f += flags[k];
        const Eigen::VectorXd sd = r.covariance.diagonal().cwiseSqrt();
        r.correlation = r.covariance.array() / (sd * sd.transpose()).array();
    }
    return r;
}

std::vector<Satellite> picked(const std::vector<Satellite>& list, const std::vector<int>& indices)
{
    std::vector<Satellite> out;
    out.reserve(indices.size());
    for (int i : indices)
        out.push_back(list[std::size_t(i)]);
    return out;
}

bool finite(const fitresults& r)
{
    return r.values.size() == 3 && r.errors.size() == 3 && r.values.allFinite() && r.errors.allFinite() &&
           std::isfinite(r.chi2);
}

} // namespace

QString symmetryLabel(Symmetry s)
{
    return QString::fromLatin1(layoutOf(s).label);
}

Eigen::Vector3d assemble(const Eigen::VectorXd& free, const Eigen::VectorXd& held, const Eigen::Vector3i& flags,
                         const QString& type)
{
    Eigen::Vector3d q;
    for (int k = 0, f = 0, h = 0; k < 3; ++k)
        q[k] = flags[k] ? free[f++] : held[h++];
    return tied(q, type);
}

bool boundsFor(const QString& centring, Eigen::Vector3d* maximum)
{
    static const struct
    {
        const char* letter;
        double x, y, z;
    } rows[] = {{"P", 0.5, 0.5, 0.5}, {"A", 0.5, 1, 1}, {"B", 1, 0.5, 1}, {"C", 1, 1, 0.5},
                {"I", 1, 1, 1},       {"F", 1, 1, 1},   {"R", 1.5, 1.5, 1.5}};
    for (const auto& r : rows)
        if (centring == QLatin1String(r.letter)) {
            *maximum = Eigen::Vector3d(r.x, r.y, r.z);
            return true;
        }
    return false;
}

long long countStartVectors(const Grid& g)
{
    long long total = 0;
    for (Symmetry s : g.symmetries) {
        const Layout& l = layoutOf(s);
        long long n = 1;
        for (int v = 0; v < 3 && l.varying[v] >= 0; ++v) {
            const int k = l.varying[v];
            const long long steps = stepsTo(g.maximum[k], g.steps[k]);
            if (steps < 0) return -1;
            n *= v == 0 ? steps + 1 : 2 * steps + 1;
        }
        total += n;
    }
    return total;
}

void forEachStartVector(const Grid& g, const std::function<bool(const StartVector&)>& visit)
{
    for (Symmetry s : g.symmetries) {
        const Layout& l = layoutOf(s);
        long long lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        int count = 0;
        for (int v = 0; v < 3 && l.varying[v] >= 0; ++v, ++count) {
            const int k = l.varying[v];
            hi[v] = stepsTo(g.maximum[k], g.steps[k]);
            if (hi[v] < 0) return;
            lo[v] = v == 0 ? 0 : -hi[v];
        }
        long long i[3] = {lo[0], lo[1], lo[2]};
        while (true) {
            Eigen::Vector3d q = Eigen::Vector3d::Zero();
            for (int v = 0; v < count; ++v)
                q[l.varying[v]] = double(i[v]) * g.steps[l.varying[v]];
            StartVector sv;
            sv.type = QString::fromLatin1(l.type);
            sv.q = tied(q, sv.type);
            sv.flags = l.flags;
            sv.label = labelOf(l, sv.q);
            if (!visit(sv)) return;
            // The last varying component runs fastest.
            int v = count - 1;
            while (v >= 0 && ++i[v] > hi[v]) {
                i[v] = lo[v];
                --v;
            }
            if (v < 0) break;
        }
    }
}

double calculatedPosition(const PowderPattern& p, const PowderPattern::Reflection& r)
{
    if (p.constantWavelength) {
        const double a = r.position * kPi / 180.0;
        return r.position + p.delta0 + p.deltaX * std::cos(a) + p.deltaY * std::sin(a);
    }
    return p.delta0 + p.deltaX * r.d + p.deltaY * r.d * r.d;
}

bool prepare(const PowderPattern& source, int phase, Search* out, QString* why)
{
    const auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (phase < 0 || phase >= int(source.phases.size()))
        return refuse(QStringLiteral("The pattern holds no phase %1.").arg(phase + 1));
    if (std::size_t(phase) >= source.observedSatellites.size() || source.observedSatellites[std::size_t(phase)].isEmpty())
        return refuse(QStringLiteral("No satellite is chosen for phase %1: pick satellites on the pattern first.")
                          .arg(phase + 1));
    if (source.x.size() < 2) return refuse(QStringLiteral("The pattern has no data to search in."));
    const QList<double> satellites = source.observedSatellites[std::size_t(phase)].keys();
    const double first = source.x.first(), last = source.x.last();
    for (double x : satellites)
        if (x < std::min(first, last) || x > std::max(first, last))
            return refuse(QStringLiteral("The satellite at %1 lies outside the measured range %2 to %3.")
                              .arg(x)
                              .arg(first)
                              .arg(last));
    auto copy = std::make_unique<PowderPattern>(source);
    PowderPattern& p = *copy;
    p.lambda2 = p.lambda;
    for (std::size_t j = 0; j < p.nuclearContribution.size(); ++j) {
        p.nuclearContribution[j] = false;
        if (j < p.magneticContribution.size()) p.magneticContribution[j] = int(j) == phase;
    }
    p.calcPatternExcluded = 0;
    // The data range cut to the satellites and 5 % of the full range on each side, so the lists stay short.
    const double margin = (last - first) / 20.0;
    const double lo = satellites.first() - margin, hi = satellites.last() + margin;
    QVector<double> x, y, sigma;
    for (int i = 0; i < p.x.size(); ++i)
        if (p.x[i] >= lo && p.x[i] <= hi) {
            x.append(p.x[i]);
            y.append(i < p.y.size() ? p.y[i] : 0.0);
            sigma.append(i < p.sigma.size() ? p.sigma[i] : 0.0);
        }
    if (x.size() < 2) return refuse(QStringLiteral("The satellites lie between two points of the pattern."));
    p.x = x, p.y = y, p.sigma = sigma;
    p.analyzeStepSize();
    // Lists of this phase's magnetic reflections only, as the search's own calculations leave them.
    p.initReflections();
    out->geometry = std::make_shared<SatelliteGeometry>(geometryOf(p, phase));
    out->pattern = std::move(copy);
    out->phase = phase;
    out->observed = std::vector<double>(satellites.begin(), satellites.end());
    return true;
}

std::vector<Satellite> satellitesAt(Search& s, const Eigen::Vector3d& q)
{
    std::vector<Satellite> out;
    if (!s.pattern || !s.geometry || !s.geometry->usable || !q.allFinite()) return out;
    const PowderPattern& p = *s.pattern;
    SatelliteGeometry& g = *s.geometry;
    // |h + q_x| <= a / d_min for every reflection down to d_min: the index box the reflection list takes.
    Eigen::Vector3i box;
    for (int k = 0; k < 3; ++k) {
        const double reach = std::ceil(g.lengths[k] * g.inverseDmin + std::fabs(q[k]));
        if (!std::isfinite(reach) || std::fabs(reach) > 2000) return out;
        box[k] = int(reach);
    }
    coverBox(g, box);
    const bool qZero = q.norm() <= 1e-6;
    const bool minusSatellites = !qZero && !hklformula::isKequivalent(q, g.centring);
    const Eigen::Vector3d metricQ = g.metric * q;
    const double qq = q.dot(metricQ);
    // 1/d² a little beyond the range, so that only lines near it need their arcsine.
    double lo = 0, hi = std::numeric_limits<double>::infinity();
    if (p.constantWavelength) {
        const auto inverseD2 = [&g](double twoTheta) {
            return std::pow(2.0 * std::sin(twoTheta * kPi / 360.0) / g.lambda, 2);
        };
        // Below the range every line needs its arcsine: a peak there may reach the data.
        if (g.twoThetaMax >= 0 && g.twoThetaMax < 180) hi = inverseD2(g.twoThetaMax) * (1 + 1e-9);
    }
    double raw = 0;
    const auto place = [&](const SatelliteGeometry::Parent& H, int type, double inverseD2) {
        if (!(inverseD2 >= lo && inverseD2 <= hi)) return false;
        Satellite m;
        m.h = H.h, m.k = H.k, m.l = H.l, m.type = type;
        raw = rawPosition(p, g, inverseD2, &m.d);
        if (std::isnan(raw) || !p.peakReachesData(s.phase, raw, m.d, g.lambda, true)) return false;
        m.position = shifted(p, raw, m.d);
        out.push_back(m);
        return true;
    };
    const auto inBox = [&box](const SatelliteGeometry::Parent& H) {
        return std::abs(H.h) <= box[0] && std::abs(H.k) <= box[1] && std::abs(H.l) <= box[2];
    };
    if (minusSatellites) {
        // With 2q no lattice vector, H + q is equivalent only to -H - q: the list keeps the first met, the
        // satellites of the parents that come first (H >= 0 in the loop's order), both signs.
        for (const SatelliteGeometry::Parent& H : g.parents) {
            if (!inBox(H) || !(positive(H) || (H.h == 0 && H.k == 0 && H.l == 0))) continue;
            const double cross = 2.0 * H.metricH.dot(q);
            place(H, 2, H.squared + cross + qq);
            place(H, 0, H.squared - cross + qq);
        }
        return out;
    }
    // q = 0 or half a lattice vector: satellites +q only, each kept unless one met before at the same
    // rounded position is it or its opposite.
    std::map<double, std::vector<Eigen::Vector3d>> seen;
    for (const SatelliteGeometry::Parent& H : g.parents) {
        if (!inBox(H) || (qZero && H.h == 0 && H.k == 0 && H.l == 0)) continue;
        if (!place(H, 2, H.squared + 2.0 * H.metricH.dot(q) + qq)) continue;
        const double key = std::round(raw * 1e6) / 1e6;
        const Eigen::Vector3d v = Eigen::Vector3d(H.h, H.k, H.l) + q;
        std::vector<Eigen::Vector3d>& rows = seen[key];
        const bool repeat = std::any_of(rows.begin(), rows.end(), [&v](const Eigen::Vector3d& r) {
            return (r - v).norm() < 1e-6 || (r + v).norm() < 1e-6;
        });
        if (repeat)
            out.pop_back();
        else
            rows.push_back(v);
    }
    return out;
}

bool score(Search& s, StartVector& v)
{
    const std::vector<Satellite> list = satellitesAt(s, v.q);
    if (list.empty()) return false;
    v.reflectionIndices = matchNearest(list, s.observed, &v.score);
    return true;
}

fitresults refine(Search& s, const StartVector& v, int rounds)
{
    std::vector<Satellite> list = satellitesAt(s, v.q);
    fitresults r;
    if (list.empty()) return r;
    std::vector<Satellite> matched = picked(list, matchNearest(list, s.observed, nullptr));
    const auto withStart = [&v](fitresults f) {
        f.startValues = Eigen::VectorXd(v.flags.sum());
        for (int k = 0, j = 0; k < 3; ++k)
            if (v.flags[k]) f.startValues[j++] = v.q[k];
        return f;
    };
    r = withStart(fitOnce(s, matched, v.q, v.flags, v.type));
    std::vector<Satellite> fitted = matched;
    const std::size_t n = s.observed.size();
    for (int round = 1; round < rounds && r.values.allFinite(); ++round) {
        // Between grid points the nearest reflections at the start need not be the nearest at the result; but
        // where lines coincide within the noise (near a special q) the nearest one changes with every wobble
        // of q, and following it fits the noise. A satellite takes a new match only when its squared residual
        // drops by more than 4 s², s² the noise of the current fit's residuals (from their median, so that
        // the wrong matches being mended do not inflate it).
        list = satellitesAt(s, r.values);
        if (list.empty()) break;
        const std::vector<int> nearest = matchNearest(list, s.observed, nullptr);
        std::vector<int> old(n, -1);
        std::vector<double> squared(n), was(n, std::numeric_limits<double>::infinity());
        for (std::size_t i = 0; i < n; ++i) {
            squared[i] = std::pow(s.observed[i] - list[std::size_t(nearest[i])].position, 2);
            const auto at = std::find_if(list.begin(), list.end(),
                                         [&](const Satellite& m) { return sameSatellite(m, matched[i]); });
            if (at == list.end()) continue;
            old[i] = int(at - list.begin());
            was[i] = std::pow(s.observed[i] - at->position, 2);
        }
        std::vector<double> sorted(was.begin(), was.end());
        std::nth_element(sorted.begin(), sorted.begin() + long(n / 2), sorted.end());
        const double noise = std::isfinite(sorted[n / 2]) ? sorted[n / 2] / 0.455 : 0.0; // median of χ²(1)
        std::vector<int> next(n);
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const bool take = old[i] < 0 || was[i] - squared[i] > 4.0 * noise + 1e-18;
            next[i] = take ? nearest[i] : old[i];
            changed = changed || next[i] != old[i];
        }
        matched = picked(list, next);
        // the matches hold: the last fit, at fixed matches, stands
        if (!changed) break;
        const fitresults again = withStart(fitOnce(s, matched, r.values, v.flags, v.type));
        if (!again.values.allFinite()) break;
        r = again;
        fitted = matched;
    }
    r.reflections = reflectionsOf(s, fitted, r.values);
    return r;
}

bool run(Search& s, const Grid& g, int keep, Outcome* out, QString* why,
         const std::function<bool(long long, long long)>& progress)
{
    const auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (g.symmetries.empty()) return refuse(QStringLiteral("No symmetry of q is chosen."));
    const long long total = countStartVectors(g);
    if (total < 0) return refuse(QStringLiteral("The steps of the grid must be positive."));
    if (total > kMostStartVectors)
        return refuse(QStringLiteral("The grid makes %1 start vectors, more than %2: choose larger steps or fewer "
                                     "symmetries.")
                          .arg(total)
                          .arg(kMostStartVectors));
    // The best `keep` by score; an equal score replaces the vector before it.
    std::map<double, StartVector> best;
    long long done = 0;
    forEachStartVector(g, [&](const StartVector& start) {
        StartVector v = start;
        ++done;
        if (score(s, v)) {
            ++out->scored;
            best[v.score] = v;
            if (keep > 0 && int(best.size()) > keep) best.erase(std::prev(best.end()));
        }
        return !progress || progress(done, total);
    });
    if (best.empty()) return refuse(QStringLiteral("No propagation vector found"));
    long long k = 0;
    const long long n = (long long)best.size();
    for (const auto& [score, v] : best) {
        (void)score;
        fitresults r = refine(s, v);
        ++k;
        const bool usable = finite(r) && int(s.observed.size()) > v.flags.sum();
        const bool repeat = std::any_of(out->results.begin(), out->results.end(), [&r](const fitresults& o) {
            return o.freeFlags == r.freeFlags && (o.values - r.values).norm() < 0.001;
        });
        if (usable && !repeat) {
            const auto at = std::upper_bound(out->results.begin(), out->results.end(), r.chi2,
                                             [](double c, const fitresults& o) { return c < o.chi2; });
            out->starts.insert(out->starts.begin() + (at - out->results.begin()), v);
            out->results.insert(at, r);
        }
        if (progress && !progress(k, n)) break;
    }
    if (out->results.empty())
        return refuse(QStringLiteral("No refinement converged to a propagation vector with finite uncertainties."));
    return true;
}

} // namespace qvecsearch
