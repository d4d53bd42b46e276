#include "qvec_search.h"

#include "model/diffunc.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace qvecsearch {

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

std::vector<int> matchNearest(const PowderPattern& p, int phase, const std::vector<double>& observed, double* score)
{
    const std::vector<PowderPattern::Reflection>& list = p.magneticReflections[std::size_t(phase)];
    std::vector<int> indices;
    double sum = 0;
    for (double x : observed) {
        double best = 1e9;
        int at = -1;
        for (std::size_t j = 0; j < list.size(); ++j) {
            const double d = std::abs(x - calculatedPosition(p, list[j]));
            if (d < best) best = d, at = int(j);
        }
        indices.push_back(at);
        sum += best * best;
    }
    if (score) *score = sum;
    return indices;
}

void setQ(PowderPattern& p, int phase, const Eigen::Vector3d& q)
{
    const std::size_t j = std::size_t(phase);
    p.qx[j] = q[0];
    p.qy[j] = q[1];
    p.qz[j] = q[2];
}

bool hasList(const PowderPattern& p, int phase)
{
    return std::size_t(phase) < p.magneticReflections.size() && !p.magneticReflections[std::size_t(phase)].empty();
}

// Residuals of the satellite positions against their matched reflections at q.
struct QvecModel : FitFunctor<double>
{
    std::vector<int> reflectionIndices;
    std::vector<double> observed;
    Eigen::VectorXd held;
    Eigen::Vector3i flags;
    PowderPattern* pattern = nullptr;
    QString type;
    int phase = 0;

    int inputs() const { return m_inputs; }
    int values() const { return m_values; }
    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& fvec) const
    {
        setQ(*pattern, phase, assemble(x, held, flags, type));
        pattern->calcReflections();
        const std::vector<PowderPattern::Reflection>& list = pattern->magneticReflections[std::size_t(phase)];
        for (std::size_t i = 0; i < observed.size(); ++i)
            fvec[Eigen::Index(i)] = observed[i] - calculatedPosition(*pattern, list[std::size_t(reflectionIndices[i])]);
        return 0;
    }
};

fitresults fitOnce(Search& s, const std::vector<int>& indices, const Eigen::Vector3d& start, const Eigen::Vector3i& flags,
                   const QString& type)
{
    const int n = flags.sum();
    Eigen::VectorXd x(n), held(3 - n);
    for (int k = 0, f = 0, h = 0; k < 3; ++k)
        (flags[k] ? x[f++] : held[h++]) = start[k];
    QvecModel model;
    model.m_inputs = n;
    model.m_values = int(s.observed.size());
    model.reflectionIndices = indices;
    model.observed = s.observed;
    model.held = held;
    model.flags = flags;
    model.pattern = s.pattern.get();
    model.type = type;
    model.phase = s.phase;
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
    const std::vector<PowderPattern::Reflection>& list = s.pattern->magneticReflections[std::size_t(s.phase)];
    for (int i : indices) {
        PowderPattern::Reflection copy = list[std::size_t(i)];
        copy.position = calculatedPosition(*s.pattern, copy);
        r.reflections.push_back(copy);
    }
    return r;
}

QStringList labelsOf(const PowderPattern& p, int phase, const std::vector<int>& indices)
{
    QStringList out;
    for (int i : indices)
        out << p.magneticReflections[std::size_t(phase)][std::size_t(i)].label;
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
    out->pattern = std::move(copy);
    out->phase = phase;
    out->observed = std::vector<double>(satellites.begin(), satellites.end());
    return true;
}

bool score(Search& s, StartVector& v)
{
    setQ(*s.pattern, s.phase, v.q);
    s.pattern->initReflections();
    if (!hasList(*s.pattern, s.phase)) return false;
    v.reflectionIndices = matchNearest(*s.pattern, s.phase, s.observed, &v.score);
    return true;
}

fitresults refine(Search& s, const StartVector& v, int rounds)
{
    setQ(*s.pattern, s.phase, v.q);
    s.pattern->initReflections();
    std::vector<int> indices = hasList(*s.pattern, s.phase) ? matchNearest(*s.pattern, s.phase, s.observed, nullptr)
                                                            : std::vector<int>();
    fitresults r;
    if (indices.empty()) return r;
    const auto withStart = [&v](fitresults f) {
        f.startValues = Eigen::VectorXd(v.flags.sum());
        for (int k = 0, j = 0; k < 3; ++k)
            if (v.flags[k]) f.startValues[j++] = v.q[k];
        return f;
    };
    r = withStart(fitOnce(s, indices, v.q, v.flags, v.type));
    const std::size_t n = s.observed.size();
    for (int round = 1; round < rounds && r.values.allFinite(); ++round) {
        // Between grid points the nearest reflections at the start need not be the nearest at the result; but
        // where lines coincide within the noise (near a special q) the nearest one changes with every wobble
        // of q, and following it fits the noise. A satellite takes a new match only when its squared residual
        // drops by more than 4 s², s² the noise of the current fit's residuals (from their median, so that
        // the wrong matches being mended do not inflate it).
        const QStringList before = labelsOf(*s.pattern, s.phase, indices);
        setQ(*s.pattern, s.phase, r.values);
        s.pattern->initReflections();
        if (!hasList(*s.pattern, s.phase)) break;
        const std::vector<PowderPattern::Reflection>& list = s.pattern->magneticReflections[std::size_t(s.phase)];
        QHash<QString, int> at;
        for (std::size_t j = 0; j < list.size(); ++j)
            at.insert(list[j].label, int(j));
        const std::vector<int> nearest = matchNearest(*s.pattern, s.phase, s.observed, nullptr);
        std::vector<double> squared(n), was(n, std::numeric_limits<double>::infinity());
        for (std::size_t i = 0; i < n; ++i) {
            squared[i] = std::pow(s.observed[i] - calculatedPosition(*s.pattern, list[std::size_t(nearest[i])]), 2);
            const auto old = at.constFind(before[int(i)]);
            if (old != at.constEnd())
                was[i] = std::pow(s.observed[i] - calculatedPosition(*s.pattern, list[std::size_t(*old)]), 2);
        }
        std::vector<double> sorted(was.begin(), was.end());
        std::nth_element(sorted.begin(), sorted.begin() + long(n / 2), sorted.end());
        const double noise = std::isfinite(sorted[n / 2]) ? sorted[n / 2] / 0.455 : 0.0; // median of χ²(1)
        std::vector<int> next(n);
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const auto old = at.constFind(before[int(i)]);
            const bool take = old == at.constEnd() || was[i] - squared[i] > 4.0 * noise + 1e-18;
            next[i] = take ? nearest[i] : *old;
            changed = changed || next[i] != (old == at.constEnd() ? -1 : *old);
        }
        if (!changed) {
            // the matches hold: the last fit, at fixed matches, stands (its list rebuilt at its own q)
            indices = next;
            break;
        }
        indices = next;
        const fitresults again = withStart(fitOnce(s, indices, r.values, v.flags, v.type));
        if (!again.values.allFinite()) break;
        r = again;
    }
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
