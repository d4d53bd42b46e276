// Generation of the reflection lists (one representative per set of equivalents) and their structure
// factors through the reflection object.

#include "hkl.h"
#include "hkl_constants.h"
#include "hkl_spacing.h"
#include "magmode.h"
#include "powderpattern.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace {
using hklconst::deg;
const Eigen::Vector3d kVertical(0.0, 0.0, 1.0);
// The most index triples a phase's list walks (a 30 x 30 x 60 A cell to d = 0.5 A takes 4e6).
constexpr double kMaxIndexTriples = 5e7;

QString lambdaMark(int n)
{
    return QString::fromUtf8(" \u03bb") + QString::number(n);
}

bool rowsContain(const std::vector<Eigen::Vector3d>& rows, const Eigen::Vector3d& v)
{
    for (const Eigen::Vector3d& r : rows)
        if ((r - v).norm() < 1e-6) return true;
    return false;
}

Eigen::MatrixXd toMatrix(const std::vector<Eigen::Vector3d>& rows)
{
    Eigen::MatrixXd m(Eigen::Index(rows.size()), 3);
    for (std::size_t i = 0; i < rows.size(); ++i)
        m.row(Eigen::Index(i)) = rows[i].transpose();
    return m;
}

// How the phase's operations act on index triples: (R^-1)^T of each, and whether one is the inversion.
struct IndexRotations
{
    std::vector<Eigen::Matrix3d> images;
    bool inversion = false;
};

IndexRotations indexRotations(const MagMode& phase)
{
    IndexRotations out;
    for (const Symmetry_operator* op : phase.activeOperators()) {
        const Eigen::Matrix3d& R = op->rotation;
        if ((R + Eigen::Matrix3d::Identity()).norm() <= 1e-12 * R.norm()) out.inversion = true;
        out.images.push_back(R.inverse().transpose());
    }
    return out;
}

// The index triples equivalent to v: under the phase's operations (with Friedel mates when the group has
// no inversion) for a nuclear reflection; v and -v for a magnetic one, v alone when it is the propagation
// vector itself and -k is not equivalent to k.
Eigen::MatrixXd equivalentTriples(const MagMode& phase, const IndexRotations& rotations, const Eigen::Vector3d& v,
                                  bool magnetic, const Eigen::Vector3d& q)
{
    std::vector<Eigen::Vector3d> rows{v};
    if (!magnetic) {
        const bool inversion = rotations.inversion;
        for (const Eigen::Matrix3d& image : rotations.images) {
            const Eigen::Vector3d w = image * v;
            if (!rowsContain(rows, w)) rows.push_back(w);
        }
        if (!inversion) {
            const std::size_t n = rows.size();
            for (std::size_t i = 0; i < n; ++i)
                if (!rowsContain(rows, -rows[i])) rows.push_back(-rows[i]);
        }
        return toMatrix(rows);
    }
    if (q.norm() > 1e-6 && !hklformula::isKequivalent(q, phase.centringLetter) && (v - q).norm() < 1e-6)
        return toMatrix(rows);
    if (!rowsContain(rows, -v)) rows.push_back(-v);
    return toMatrix(rows);
}

bool inEquivalents(const QMultiMap<double, Eigen::MatrixXd>& map, double key, const Eigen::Vector3d& v)
{
    for (auto it = map.constFind(key); it != map.constEnd() && it.key() == key; ++it) {
        const Eigen::MatrixXd& m = it.value();
        for (Eigen::Index r = 0; r < m.rows(); ++r)
            if ((m.row(r).transpose() - v).norm() < 1e-6) return true;
    }
    return false;
}

// Relative tolerance below which two lengths squared (of the metric, of |h|²) count as equal.
constexpr double kMetricTolerance = 1e-9;

Eigen::Matrix3d metricTensor(double A, double B, double C, double al, double be, double ga)
{
    const double ca = std::cos(al * deg), cb = std::cos(be * deg), cg = std::cos(ga * deg);
    Eigen::Matrix3d G;
    G << A * A, A * B * cg, A * C * cb, A * B * cg, B * B, B * C * ca, A * C * cb, B * C * ca, C * C;
    return G;
}

bool keepsMetric(const MagMode& phase, const Eigen::Matrix3d& G)
{
    const double scale = G.diagonal().maxCoeff();
    for (const Symmetry_operator* op : phase.activeOperators()) {
        const Eigen::Matrix3d& R = op->rotation;
        if ((R.transpose() * G * R - G).cwiseAbs().maxCoeff() > kMetricTolerance * scale) return false;
    }
    return true;
}

// One integer triple as a set key; the orbit members of indices within the box stay far inside 2^20.
long long tripleKey(const Eigen::Vector3d& v)
{
    const long long o = 1LL << 20;
    return ((std::llround(v.x()) + o) << 42) | ((std::llround(v.y()) + o) << 21) | (std::llround(v.z()) + o);
}

// The members of an orbit at the position of v (|h|² equal to v's) not taken yet: where the cell breaks
// the group's metric, the part of the orbit that makes one reflection.
Eigen::MatrixXd partAtPosition(const Eigen::MatrixXd& orbit, const Eigen::Vector3d& v,
                               const Eigen::Matrix3d& Gstar, const std::unordered_set<long long>& taken)
{
    const double q = v.dot(Gstar * v);
    std::vector<Eigen::Vector3d> rows;
    for (Eigen::Index r = 0; r < orbit.rows(); ++r) {
        const Eigen::Vector3d m = orbit.row(r).transpose();
        if (std::fabs(m.dot(Gstar * m) - q) <= kMetricTolerance * q && !taken.count(tripleKey(m)))
            rows.push_back(m);
    }
    return toMatrix(rows);
}

// The l of the row (h, k) whose triples lie within reciprocal length sqrt(Q) of the origin, one more either
// side against rounding, within [-lmax, lmax]; lo > hi when none does. The walk places only these.
void rowReach(const Eigen::Matrix3d& Gstar, double Q, int h, int k, int lmax, int& lo, int& hi)
{
    lo = -lmax;
    hi = lmax;
    if (!std::isfinite(Q)) return;
    const double a = Gstar(2, 2), b = Gstar(0, 2) * h + Gstar(1, 2) * k;
    const double c = Gstar(0, 0) * h * h + 2.0 * Gstar(0, 1) * h * k + Gstar(1, 1) * k * k;
    const double disc = b * b - a * (c - Q);
    if (!(a > 0.0)) return;
    if (!(disc >= 0.0)) {
        lo = 1;
        hi = 0;
        return;
    }
    const double r = std::sqrt(disc);
    lo = int(std::max(double(-lmax), std::floor((-b - r) / a) - 1.0));
    hi = int(std::min(double(lmax), std::ceil((-b + r) / a) + 1.0));
}

// Whether u comes before v in the walk: h, then k, then l, each from its largest value down.
bool walkedBefore(const long long u[3], const Eigen::Vector3d& v)
{
    for (int i = 0; i < 3; ++i)
        if (double(u[i]) != v[i]) return double(u[i]) > v[i];
    return false;
}

double roundedKey(double position)
{
    return std::round(position * 1e6) / 1e6;
}

struct SavedPhase
{
    double cell[6];
    double volume;
    double volumeFraction;
    double overallB;
    Eigen::Vector3d propagationVector;
    std::vector<Eigen::Vector3d> star;
};

SavedPhase savePhase(const MagMode& ph)
{
    return {{ph.a, ph.b, ph.c, ph.alpha, ph.beta, ph.gamma},
            ph.volume,
            ph.volumeFraction,
            ph.overallB,
            ph.propagationVector,
            ph.propagationVectorStar};
}

void restorePhase(MagMode& ph, const SavedPhase& s)
{
    ph.setCell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
    ph.volume = s.volume;
    ph.volumeFraction = s.volumeFraction;
    ph.overallB = s.overallB;
    ph.propagationVector = s.propagationVector;
    ph.propagationVectorStar = s.star;
}

void setPropagationVector(MagMode& ph, const Eigen::Vector3d& q)
{
    ph.propagationVector = q;
    if (ph.propagationVectorStar.empty())
        ph.propagationVectorStar.push_back(q);
    else
        ph.propagationVectorStar[0] = q;
}

// Where the triple v (indices of phase p's cell, spacing constants A, B, C and trig) lies at wavelength
// wl, with its spacing d, and whether its peak reaches the data; `wide` takes in any reflection centred
// within 2 degrees of the range.
bool placeInData(const PowderPattern& pp, int p, double A, double B, double C, const hklspacing::Trig& trig,
                 const Eigen::Vector3d& v, double wl, bool wide, bool magnetic, double& position, double& d)
{
    d = hklspacing::d(A, B, C, trig, v.x(), v.y(), v.z());
    if (!pp.constantWavelength) {
        position = pp.deltaX * d;
        return pp.peakReachesData(p, position, d, wl, magnetic);
    }
    const double theta = std::asin(wl / (2 * d)) / deg;
    if (std::isnan(theta)) return false;
    position = 2.0 * theta;
    if (wide && pp.x.first() <= position + 2.0 && position - 2.0 <= pp.x.last()) return true;
    return pp.peakReachesData(p, position, d, wl, magnetic);
}

// What is listed and what each phase's group holds: both keys of the list follow them.
void appendListedAndGroups(std::vector<double>& in, const std::vector<bool>& nuclear, const std::vector<bool>& magnetic,
                           const PatternPhases& phases)
{
    for (const std::vector<bool>* list : {&nuclear, &magnetic}) {
        in.push_back(double(list->size()));
        for (bool on : *list)
            in.push_back(on ? 1.0 : 0.0);
    }
    in.push_back(double(phases.size()));
    for (const MagMode* ph : phases) {
        in.push_back(ph ? double(ph->activeOperators().size()) : -1.0);
        in.push_back(ph ? double(ph->magneticSites.size()) : -1.0);
    }
}

} // namespace

bool PowderPattern::xrayWavelengths(int anode, double& lambda1, double& lambda2)
{
    // Kα1 and Kα2 peak wavelengths (Å). Cr, Fe, Cu: Hölzer et al., Phys. Rev. A 56, 4554 (1997), the
    // measured Kα1,2 lines of the 3d metals; Mo, Ag (beyond that work): Deslattes et al., Rev. Mod. Phys.
    // 75, 35 (2003), the experimental KL3 and KL2 energies.
    static const double table[5][2] = {{1.540598, 1.544426},  // Cu
                                       {0.709317, 0.713607},  // Mo
                                       {0.559422, 0.563813},  // Ag
                                       {2.289760, 2.293663},  // Cr
                                       {1.936042, 1.939980}}; // Fe
    if (anode < 0 || anode > 4) return false;
    lambda1 = table[anode][0];
    lambda2 = table[anode][1];
    return true;
}

PowderPattern::LeBailValues PowderPattern::leBailValues() const
{
    // Free intensities of Le Bail contributions survive by label.
    const std::size_t nPhases = phases.size();
    LeBailValues kept{std::vector<QMap<QString, double>>(nPhases), std::vector<QMap<QString, double>>(nPhases)};
    for (std::size_t p = 0; p < nPhases; ++p) {
        if (p < nuclearContributionType.size() && nuclearContributionType[p] == "LeBail" &&
            p < nuclearReflections.size())
            for (const Reflection& r : nuclearReflections[p])
                kept.first[p].insert(r.label, r.F2);
        if (p < magneticContributionType.size() && magneticContributionType[p] == "LeBail" &&
            p < magneticReflections.size())
            for (const Reflection& r : magneticReflections[p])
                kept.second[p].insert(r.label, r.F2);
    }
    return kept;
}

void PowderPattern::restoreLeBailValues(const LeBailValues& kept)
{
    for (std::size_t p = 0; p < kept.first.size() && p < nuclearReflections.size(); ++p)
        if (!kept.first[p].isEmpty())
            for (Reflection& r : nuclearReflections[p])
                r.F2 = kept.first[p].value(r.label, 1.0);
    for (std::size_t p = 0; p < kept.second.size() && p < magneticReflections.size(); ++p)
        if (!kept.second[p].isEmpty())
            for (Reflection& r : magneticReflections[p])
                r.F2 = kept.second[p].value(r.label, 1.0);
}

void PowderPattern::clearLists()
{
    nuclearReflections.clear();
    magneticReflections.clear();
    nuclearPositions.clear();
    magneticPositions.clear();
    nuclearLabels.clear();
    magneticLabels.clear();
    listInputs = reflectionListInputs();
}

bool PowderPattern::listWavelengths(double& l1, double& l2) const
{
    l1 = lambda;
    l2 = lambda2;
    if (source == "neutron") {
        if (!constantWavelength && !x.isEmpty()) {
            // The wavelength that reaches the pattern's smallest d on this bank: every reflection down to
            // that d is generated. Only a pattern without any positive time of flight falls back to 0.5 A.
            double dFirst = 0.0;
            for (double t : x)
                if (t > 0.0 && (dFirst == 0.0 || t / deltaX < dFirst)) dFirst = t / deltaX;
            // Down to the spacing whose peak, with the offsets and its window, still reaches the first point.
            double dLow = dFirst;
            for (std::size_t p = 0; p < phases.size(); ++p)
                dLow = std::min(dLow, reachedSpacingMin(int(p), dFirst));
            const double reach = 2.0 * dLow * std::sin(twoThetaM / 2.0 * deg);
            l1 = reach > 0.0 && std::isfinite(reach) ? reach : 0.5;
            l2 = l1;
        }
    } else {
        xrayWavelengths(xrayLambda, l1, l2);
    }
    return constantWavelength && std::fabs(l1 - l2) > 1e-6 && ratio > 1e-6;
}

bool PowderPattern::wantsMagneticList(int p) const
{
    const std::size_t j = std::size_t(p);
    return j < magneticContribution.size() && magneticContribution[j] && source == "neutron" && j < phases.size() &&
           phases[j] && !phases[j]->magneticSites.empty();
}

double PowderPattern::listReach(int p, double lmin, bool twoWavelengths) const
{
    if (!constantWavelength) return 2.0 * std::sin(twoThetaM / 2.0 * deg) / lmin;
    double top = reachedTwoThetaMax(p, lmin, false);
    // The second wavelength's satellites are listed up to 2 degrees past the data.
    if (wantsMagneticList(p)) top = std::max(top, reachedTwoThetaMax(p, lmin, true) + (twoWavelengths ? 2.0 : 0.0));
    return 2.0 * std::sin(std::min(top, 180.0) / 2.0 * deg) / lmin;
}

void PowderPattern::initReflections()
{
    candidates = ListCandidates{};
    walkReflections(false);
}

void PowderPattern::walkReflections(bool forCandidates)
{
    // The pass sets each phase to the pattern's cell and vector while it works, and restores it after.
    std::vector<MagMode*>& working = phases.writable();
    const std::size_t nPhases = working.size();
    std::vector<SavedPhase> saved;
    saved.reserve(nPhases);
    for (MagMode* ph : working)
        saved.push_back(ph ? savePhase(*ph) : SavedPhase{});

    LeBailValues leBail;
    if (forCandidates) {
        candidates = ListCandidates{};
        candidates.fixed = candidateInputs();
    } else {
        leBail = leBailValues();
        clearLists();
    }
    if (x.isEmpty()) return;

    double l1 = 0.0, l2 = 0.0;
    const bool twoWavelengths = listWavelengths(l1, l2);
    const double lmin = std::min(l1, l2);
    const bool single = nPhases == 1;
    bool halted = false;

    for (std::size_t p = 0; p < nPhases; ++p) {
        std::vector<Reflection> nuclear, magnetic;
        double candidateReach = 0.0; // the largest 1/d the candidates hold
        QMultiMap<double, Eigen::MatrixXd> magEq[2]; // the satellites placed, by position, per wavelength
        MagMode* ph = working[p];
        const bool entries = p < a.size() && p < gamma.size() && p < qz.size() && p < Bov.size() &&
                             p < nuclearContribution.size() && p < magneticContribution.size();
        if (ph && entries) {
            const double A = a[p], B = b[p], C = c[p];
            const double ca = std::cos(alpha[p] * deg), cb = std::cos(beta[p] * deg),
                         cg = std::cos(gamma[p] * deg);
            const double D = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
            const bool wantNuclear = nuclearContribution[p];
            const bool wantMagnetic = wantsMagneticList(int(p));
            double twoThetaMax = twoThetaM;
            if (constantWavelength && !forCandidates) {
                twoThetaMax = reachedTwoThetaMax(int(p), lmin, false);
                if (wantMagnetic) twoThetaMax = std::max(twoThetaMax, reachedTwoThetaMax(int(p), lmin, true));
            }
            const double s = std::sin(std::min(twoThetaMax, 180.0) / 2.0 * deg);
            // Candidates reach kListMargin further in 1/d than any peak that reaches the data now.
            if (forCandidates) candidateReach = (1.0 + kListMargin) * listReach(int(p), lmin, twoWavelengths);
            // |h| = |a . Q| <= a |Q| <= a / d_min (the direct length; 1/a* is shorter in oblique cells).
            // Satellites G + q and G - q reach |q| further.
            const double inverseDmin = forCandidates ? candidateReach : 2.0 * s / lmin;
            const bool satellites = magneticContribution[p] && source == "neutron";
            auto reach = [&](double length, double qi) {
                return std::ceil(length * inverseDmin + (satellites ? std::fabs(qi) : 0.0));
            };
            const double hm = reach(A, qx[p]);
            const double km = reach(B, qy[p]);
            const double lm = reach(C, qz[p]);
            // A cell with no real volume, or an index box beyond any real pattern, gives empty lists: a
            // start at a box's end (a 1000 A cell, difc 10^6) would otherwise walk 10^10 triples.
            const bool boxOk = D > 0.0 && std::isfinite(hm) && std::isfinite(km) && std::isfinite(lm) &&
                               std::fabs(hm) <= 2000 && std::fabs(km) <= 2000 && std::fabs(lm) <= 2000 &&
                               (2.0 * hm + 1.0) * (2.0 * km + 1.0) * (2.0 * lm + 1.0) <= kMaxIndexTriples;
            if (boxOk && (wantNuclear || wantMagnetic)) {
                const int hmax = int(hm), kmax = int(km), lmax = int(lm);
                ph->setCell(A, B, C, alpha[p], beta[p], gamma[p]);
                const Eigen::Vector3d q(qx[p], qy[p], qz[p]);
                setPropagationVector(*ph, q);
                ph->overallB = Bov[p];
                const bool qZero = q.norm() <= 1e-6;
                const bool minusSatellites = !qZero && !hklformula::isKequivalent(q, ph->centringLetter);
                const int phaseIndex = single ? -1 : int(p);

                // Position of the triple v (indices of the phase's cell) at wavelength wl; false when out of
                // range.
                const hklspacing::Trig trig = hklspacing::trigOf(alpha[p], beta[p], gamma[p]);
                auto place = [&](const Eigen::Vector3d& v, double wl, double& position, double& d, bool wide,
                                 bool magnetic) {
                    if (forCandidates) {
                        // By spacing alone; a candidate beyond 180 degrees now keeps no position.
                        d = hklspacing::d(A, B, C, trig, v.x(), v.y(), v.z());
                        position = constantWavelength ? 2.0 * std::asin(wl / (2 * d)) / deg : deltaX * d;
                        return d > 0.0 && 1.0 / d <= candidateReach;
                    }
                    return placeInData(*this, int(p), A, B, C, trig, v, wl, wide, magnetic, position, d);
                };
                const IndexRotations rotations = indexRotations(*ph);
                // The selected arm the satellites ride on (the reflection object's phase indices).
                const Eigen::Vector3d arm = ph->propagationVectorStar.empty() ? Eigen::Vector3d::Zero()
                                                                             : ph->propagationVectorStar.front();
                const Eigen::Matrix3d G = metricTensor(A, B, C, alpha[p], beta[p], gamma[p]);
                const Eigen::Matrix3d Gstar = G.inverse();
                const bool metricKept = keepsMetric(*ph, G);
                // Where the cell breaks the metric: the indices already counted, per wavelength.
                std::unordered_set<long long> taken[2];
                // Where the cell keeps the metric, an orbit lies at one position and its reflection is its
                // first allowed member in the walk: v is taken already when a member before it in the box,
                // in range and allowed, exists. No set of the triples counted is kept.
                auto takenBefore = [&](const Eigen::Vector3d& v, double wl) {
                    auto counts = [&](const Eigen::Vector3d& w) {
                        const long long u[3] = {std::llround(w.x()), std::llround(w.y()), std::llround(w.z())};
                        if (!walkedBefore(u, v) || std::llabs(u[0]) > hmax || std::llabs(u[1]) > kmax ||
                            std::llabs(u[2]) > lmax)
                            return false;
                        double position = 0.0, d = 0.0;
                        return place(Eigen::Vector3d(double(u[0]), double(u[1]), double(u[2])), wl, position, d,
                                     false, false) &&
                               !ph->isForbidden(int(u[0]), int(u[1]), int(u[2]));
                    };
                    for (const Eigen::Matrix3d& image : rotations.images) {
                        const Eigen::Vector3d w = image * v;
                        if (counts(w) || (!rotations.inversion && counts(-w))) return true;
                    }
                    return false;
                };
                auto nuclearAt = [&](int h, int k, int l, double wl, const QString& suffix, int wave) {
                    const Eigen::Vector3d v(h, k, l);
                    std::unordered_set<long long>& counted = taken[wave];
                    double position = 0.0, d = 0.0;
                    if (!place(v, wl, position, d, false, false) || ph->isForbidden(h, k, l)) return;
                    if (metricKept ? takenBefore(v, wl) : counted.count(tripleKey(v)) > 0) return;
                    Eigen::MatrixXd eq = equivalentTriples(*ph, rotations, v, false, Eigen::Vector3d::Zero());
                    if (!metricKept) {
                        eq = partAtPosition(eq, v, Gstar, counted);
                        for (Eigen::Index row = 0; row < eq.rows(); ++row)
                            counted.insert(tripleKey(eq.row(row).transpose()));
                    }
                    nuclear.emplace_back(h, k, l, q, 1, position, d, 0.0, phaseIndex, suffix, int(eq.rows()));
                };
                auto satelliteAt = [&](int h, int k, int l, int kind, double wl, const QString& suffix,
                                       bool wide) {
                    const Eigen::Vector3d v = Eigen::Vector3d(h, k, l) + (kind == 2 ? arm : Eigen::Vector3d(-arm));
                    double position = 0.0, d = 0.0;
                    if (!place(v, wl, position, d, wide, true)) return;
                    // Candidates beyond 180 degrees have no position: they are told apart by spacing.
                    const double key = roundedKey(forCandidates ? d : position);
                    QMultiMap<double, Eigen::MatrixXd>& placed = magEq[wide ? 1 : 0];
                    if (inEquivalents(placed, key, v)) return;
                    const Eigen::MatrixXd eq =
                        equivalentTriples(*ph, rotations, v, true, kind == 2 ? q : Eigen::Vector3d(-q));
                    placed.insert(key, eq);
                    magnetic.emplace_back(h, k, l, q, kind, position, d, 0.0, phaseIndex, suffix,
                                          int(eq.rows()));
                };

                // Each row of the box is walked only where a reflection or a satellite can lie: within the
                // reciprocal length of the largest angle at the shortest wavelength (2 degrees wider for the
                // second wavelength's satellites), satellites |k| further.
                double rowQ = std::numeric_limits<double>::infinity();
                if (forCandidates) {
                    const double reachQ =
                        candidateReach + (wantMagnetic ? std::sqrt(std::max(0.0, arm.dot(Gstar * arm))) : 0.0);
                    rowQ = reachQ * reachQ * (1.0 + 1e-6) + 1e-12;
                } else if (constantWavelength) {
                    const auto within = [&](double angle) {
                        return 2.0 * std::sin(std::clamp(angle, 0.0, 180.0) / 2.0 * deg) / lmin;
                    };
                    double reachQ = within(twoThetaMax);
                    if (wantMagnetic)
                        reachQ = std::max(reachQ, within(twoThetaMax + (twoWavelengths ? 2.0 : 0.0)) +
                                                      std::sqrt(std::max(0.0, arm.dot(Gstar * arm))));
                    rowQ = reachQ * reachQ * (1.0 + 1e-6) + 1e-12;
                }
                const QString nucSuffix1 = twoWavelengths ? lambdaMark(1) : QString();
                const QString nucSuffix2 = lambdaMark(2), plus2 = "+" + nucSuffix2, minus2 = "-" + nucSuffix2;
                for (int h = hmax; h >= -hmax && !halted; --h) {
                    halted = stopAsked(0, (double(p) + double(hmax - h) / (2 * hmax + 1)) / double(nPhases));
                    for (int k = kmax; k >= -kmax; --k) {
                        int lLow = 0, lHigh = 0;
                        rowReach(Gstar, rowQ, h, k, lmax, lLow, lHigh);
                        for (int l = lHigh; l >= lLow; --l) {
                            const bool origin0 = h == 0 && k == 0 && l == 0;
                            if (wantNuclear && !origin0) {
                                nuclearAt(h, k, l, l1, nucSuffix1, 0);
                                if (twoWavelengths) nuclearAt(h, k, l, l2, nucSuffix2, 1);
                            }
                            if (!wantMagnetic || (origin0 && qZero) || ph->isForbiddenDueCentering(h, k, l))
                                continue;
                            satelliteAt(h, k, l, 2, l1, "+", false);
                            if (minusSatellites) satelliteAt(h, k, l, 0, l1, "-", false);
                            if (twoWavelengths) {
                                satelliteAt(h, k, l, 2, l2, plus2, true);
                                if (minusSatellites) satelliteAt(h, k, l, 0, l2, minus2, true);
                            }
                        }
                    }
                }
            }
        }
        if (forCandidates) {
            candidates.nuclear.push_back(std::move(nuclear));
            candidates.magnetic.push_back(std::move(magnetic));
            candidates.reach.push_back(candidateReach);
            candidates.Gstar.push_back(ph && entries ? Eigen::Matrix3d(metricTensor(a[p], b[p], c[p], alpha[p], beta[p],
                                                                                    gamma[p]).inverse())
                                                     : Eigen::Matrix3d::Identity());
        } else {
            nuclearReflections.push_back(std::move(nuclear));
            magneticReflections.push_back(std::move(magnetic));
        }
    }

    // Generating reflections leaves the phases as they were, overall B included.
    for (std::size_t p = 0; p < nPhases; ++p)
        if (working[p]) restorePhase(*working[p], saved[p]);
    if (forCandidates) {
        // Partial candidates, or a cell that breaks its group's metric (where the parts of an orbit that
        // form one reflection depend on the cell), are never filtered: the lists are walked in full.
        bool usable = !halted;
        for (std::size_t p = 0; p < nPhases && usable; ++p)
            usable = keepsGroupMetric(int(p));
        candidates.valid = usable;
        return;
    }
    if (halted) listInputs.clear(); // partial lists are made again at the next update
    restoreLeBailValues(leBail);
}

std::vector<double> PowderPattern::candidateInputs() const
{
    // What the candidates are made for and cannot follow by their margin: the kind of data, whether
    // there is a second wavelength, the vectors, what is listed and the phases' groups.
    double l1 = 0.0, l2 = 0.0;
    std::vector<double> in{double(constantWavelength), double(source == "neutron"), double(xrayLambda),
                           double(listWavelengths(l1, l2)), double(x.isEmpty())};
    for (const std::vector<double>* list : {&a, &b, &c, &alpha, &beta, &gamma, &u, &v, &w, &Ig, &eta, &X, &Y,
                                            &deltaU, &deltaV, &deltaW, &IgMag, &etaMag, &Xmag, &Ymag})
        in.push_back(double(list->size()));
    for (const std::vector<double>* list : {&qx, &qy, &qz}) {
        in.push_back(double(list->size()));
        in.insert(in.end(), list->begin(), list->end());
    }
    for (const std::vector<int>* list : {&peakFunction, &peakFunctionMag})
        in.push_back(double(list->size()));
    appendListedAndGroups(in, nuclearContribution, magneticContribution, phases);
    return in;
}

bool PowderPattern::candidatesCover() const
{
    if (!candidates.valid || candidates.fixed != candidateInputs()) return false;
    double l1 = 0.0, l2 = 0.0;
    const bool twoWavelengths = listWavelengths(l1, l2);
    const double lmin = std::min(l1, l2);
    for (std::size_t p = 0; p < phases.size(); ++p) {
        if (p >= candidates.reach.size() || p >= a.size() || p >= gamma.size()) return false;
        if (!keepsGroupMetric(int(p))) return false;
        const Eigen::Matrix3d G = metricTensor(a[p], b[p], c[p], alpha[p], beta[p], gamma[p]);
        if (!(G.determinant() > 0.0)) return false;
        // Over all triples, (1/d now)² ≥ mu (1/d then)²: a triple left out (1/d then beyond the reach)
        // lies now beyond sqrt(mu) times the reach, and must lie beyond what the data can reach now.
        Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::Matrix3d> solve(G.inverse(), candidates.Gstar[p],
                                                                        Eigen::EigenvaluesOnly);
        if (solve.info() != Eigen::Success) return false;
        const double mu = solve.eigenvalues().minCoeff();
        const double reachNow = listReach(int(p), lmin, twoWavelengths);
        if (!(mu > 0.0) || !std::isfinite(reachNow) || !(reachNow <= std::sqrt(mu) * candidates.reach[p]))
            return false;
    }
    return true;
}

void PowderPattern::listFromCandidates()
{
    const LeBailValues leBail = leBailValues();
    clearLists();
    if (x.isEmpty()) return;
    double l1 = 0.0, l2 = 0.0;
    const bool twoWavelengths = listWavelengths(l1, l2);
    const double lmin = std::min(l1, l2);
    const QString nucSuffix2 = lambdaMark(2), plus2 = "+" + nucSuffix2, minus2 = "-" + nucSuffix2;
    for (std::size_t p = 0; p < phases.size(); ++p) {
        std::vector<Reflection> nuclear, magnetic;
        const bool entries = p < candidates.nuclear.size() && p < a.size() && p < gamma.size() && p < qz.size();
        if (entries) {
            const double A = a[p], B = b[p], C = c[p];
            const hklspacing::Trig trig = hklspacing::trigOf(alpha[p], beta[p], gamma[p]);
            const Eigen::Vector3d q(qx[p], qy[p], qz[p]);
            const bool wantMagnetic = wantsMagneticList(int(p));
            // The box and rows the walk at the current values would go through, as the walk makes them.
            double twoThetaMax = twoThetaM;
            if (constantWavelength) {
                twoThetaMax = reachedTwoThetaMax(int(p), lmin, false);
                if (wantMagnetic) twoThetaMax = std::max(twoThetaMax, reachedTwoThetaMax(int(p), lmin, true));
            }
            const double inverseDmin = 2.0 * std::sin(std::min(twoThetaMax, 180.0) / 2.0 * deg) / lmin;
            const bool satellites = magneticContribution[p] && source == "neutron";
            auto reach = [&](double length, double qi) {
                return std::ceil(length * inverseDmin + (satellites ? std::fabs(qi) : 0.0));
            };
            const double hmax = reach(A, q.x()), kmax = reach(B, q.y()), lmax = reach(C, q.z());
            const Eigen::Matrix3d Gstar = metricTensor(A, B, C, alpha[p], beta[p], gamma[p]).inverse();
            double rowQ = std::numeric_limits<double>::infinity();
            if (constantWavelength) {
                const auto within = [&](double angle) {
                    return 2.0 * std::sin(std::clamp(angle, 0.0, 180.0) / 2.0 * deg) / lmin;
                };
                double reachQ = within(twoThetaMax);
                if (wantMagnetic)
                    reachQ = std::max(reachQ, within(twoThetaMax + (twoWavelengths ? 2.0 : 0.0)) +
                                                  std::sqrt(std::max(0.0, q.dot(Gstar * q))));
                rowQ = reachQ * reachQ * (1.0 + 1e-6) + 1e-12;
            }
            auto walked = [&](const Reflection& r) {
                if (std::fabs(r.h) > hmax || std::fabs(r.k) > kmax || std::fabs(r.l) > lmax) return false;
                int lo = 0, hi = 0;
                rowReach(Gstar, rowQ, int(r.h), int(r.k), int(lmax), lo, hi);
                return lo <= r.l && r.l <= hi;
            };
            auto place = [&](const Eigen::Vector3d& v, double wl, bool wide, bool magnetic, double& position,
                             double& d) {
                return placeInData(*this, int(p), A, B, C, trig, v, wl, wide, magnetic, position, d);
            };
            // A candidate is an entry as the walk makes it (label, count, no structure factor) at the
            // candidates' cell: it is taken with its position and spacing now.
            auto take = [](std::vector<Reflection>& list, const Reflection& r, double position, double d) {
                list.push_back(r);
                list.back().position = position;
                list.back().d = d;
            };
            for (const Reflection& r : candidates.nuclear[p]) {
                double position = 0.0, d = 0.0;
                if (walked(r) && place(Eigen::Vector3d(r.h, r.k, r.l), r.suffix == nucSuffix2 ? l2 : l1, false,
                                       false, position, d))
                    take(nuclear, r, position, d);
            }
            for (const Reflection& r : candidates.magnetic[p]) {
                const bool second = r.suffix == plus2 || r.suffix == minus2;
                const Eigen::Vector3d v = Eigen::Vector3d(r.h, r.k, r.l) + (r.type == 2 ? q : Eigen::Vector3d(-q));
                double position = 0.0, d = 0.0;
                if (walked(r) && place(v, second ? l2 : l1, second, true, position, d)) take(magnetic, r, position, d);
            }
        }
        nuclearReflections.push_back(std::move(nuclear));
        magneticReflections.push_back(std::move(magnetic));
    }
    restoreLeBailValues(leBail);
}

bool PowderPattern::keepsGroupMetric(int p) const
{
    if (p < 0 || std::size_t(p) >= phases.size() || !phases[std::size_t(p)]) return true;
    const std::size_t j = std::size_t(p);
    if (j >= a.size() || j >= b.size() || j >= c.size() || j >= alpha.size() || j >= beta.size() ||
        j >= gamma.size())
        return true;
    return keepsMetric(*phases[j], metricTensor(a[j], b[j], c[j], alpha[j], beta[j], gamma[j]));
}

QString PowderPattern::metricNotice() const
{
    QStringList lines;
    for (std::size_t j = 0; j < phases.size(); ++j) {
        if (keepsGroupMetric(int(j))) continue;
        const QString who =
            phases.size() > 1 ? QStringLiteral("Phase %1: the cell").arg(j + 1) : QStringLiteral("The cell");
        lines << QStringLiteral(
                     "%1 does not keep the metric of %2; reflections equivalent in the group that lie "
                     "apart are listed apart.")
                     .arg(who, phases[j]->spaceGroup);
    }
    return lines.join(QLatin1Char('\n'));
}

void PowderPattern::calcReflections()
{
    // The pass sets each phase to the pattern's cell and vector while it works, and restores it after.
    std::vector<MagMode*>& working = phases.writable();
    const std::size_t nPhases = working.size();
    std::vector<SavedPhase> saved;
    saved.reserve(nPhases);
    for (MagMode* ph : working)
        saved.push_back(ph ? savePhase(*ph) : SavedPhase{});

    double l1 = lambda, l2 = lambda2;
    if (source != "neutron") xrayWavelengths(xrayLambda, l1, l2);
    const Eigen::VectorXd noExtinction = Eigen::VectorXd::Zero(6);
    const QString nuc2 = lambdaMark(2);
    const QString plus2 = "+" + lambdaMark(2), minus2 = "-" + lambdaMark(2);
    std::size_t total = 0, done = 0;
    for (const auto* lists : {&nuclearReflections, &magneticReflections})
        for (const std::vector<Reflection>& list : *lists)
            total += list.size();
    bool halted = false;

    for (std::size_t p = 0; p < nPhases && !halted; ++p) {
        MagMode* ph = working[p];
        if (!ph || p >= a.size() || p >= gamma.size() || p >= qz.size() || p >= Bov.size()) continue;
        for (std::size_t i = 0; i < nPhases; ++i)
            if (working[i]) working[i]->volumeFraction = i == p ? saved[p].volumeFraction : 0.0;
        ph->setCell(a[p], b[p], c[p], alpha[p], beta[p], gamma[p]);
        ph->calcV();
        const Eigen::Vector3d q(qx[p], qy[p], qz[p]);
        setPropagationVector(*ph, q);
        ph->overallB = Bov[p];
        const bool useAtomB = std::fabs(Bov[p]) < 1e-6;
        // Nothing the atom tables are made of changes between the reflections of the phase: each table is
        // checked against the atoms once, not once per reflection (O(atoms) each).
        const hkl::SameModel sameModel;

        for (int kind = 0; kind < 2 && !halted; ++kind) {
            const bool magnetic = kind == 1;
            auto& lists = magnetic ? magneticReflections : nuclearReflections;
            if (p >= lists.size()) continue;
            const auto& types = magnetic ? magneticContributionType : nuclearContributionType;
            const bool leBail = p < types.size() && types[p] == "LeBail";
            bool first = true;
            // A neutron F² depends on the indices alone (the lengths are constant, the magnetic form factor
            // follows sin(theta)/lambda = 1/2d): a second-wavelength reflection takes the F² its first-
            // wavelength twin, a few entries before it in the list, was summed to, times the ratio.
            struct Summed
            {
                double h = 0, k = 0, l = 0;
                int type = -1;
                double F2 = 0;
            };
            std::array<Summed, 4> recent{};
            std::size_t recentNext = 0;
            const bool shareF2 = source == "neutron" && !leBail;
            auto summedTwin = [&](const Reflection& r) -> const Summed* {
                for (const Summed& e : recent)
                    if (e.type == r.type && e.h == r.h && e.k == r.k && e.l == r.l) return &e;
                return nullptr;
            };
            for (Reflection& r : lists[p]) {
                if (done++ % 64 == 0 && (halted = stopAsked(1, double(done) / double(total)))) break;
                hkl obj(r.h, r.k, r.l, working, r.type, kVertical, 0);
                obj.radiation = source;
                const bool second = magnetic ? (r.suffix == nuc2 || r.suffix == plus2 || r.suffix == minus2)
                                             : r.suffix == nuc2;
                if (second) {
                    obj.setdata(noExtinction, l2, scale * ratio, false, true, useAtomB);
                } else {
                    obj.setdata(noExtinction, l1, scale, false, true, useAtomB);
                    if (!constantWavelength) {
                        obj.setCell(int(p));
                        obj.theta = twoThetaM / 2.0;
                        if (obj.thetas.size() > Eigen::Index(p)) obj.thetas[Eigen::Index(p)] = obj.theta;
                        obj.wavelength = 2.0 * obj.d * std::sin(twoThetaM / 2.0 * deg);
                    }
                }
                auto position = [&]() {
                    obj.setCell(int(p));
                    if (!constantWavelength) return deltaX * obj.d;
                    return 2.0 * std::asin(obj.wavelength / (2.0 * obj.d)) / deg;
                };
                double F2 = 0.0;
                double pos = 0.0;
                bool skip = false;
                if (calcPatternExcluded == 0) {
                    pos = position();
                    skip = peakIsExcluded(pos);
                }
                const Summed* twin = second && shareF2 && !skip ? summedTwin(r) : nullptr;
                if (twin) {
                    F2 = twin->F2 * ratio;
                    pos = position();
                } else if (!skip) {
                    if (leBail) {
                        F2 = r.F2;
                    } else {
                        if (magnetic) {
                            obj.regenerateMagneticCells = first;
                            obj.calcFm();
                            F2 = obj.magneticIntensity;
                        } else {
                            obj.regenerateCells = first;
                            obj.calcFn();
                            F2 = obj.nuclearIntensity;
                        }
                        first = false;
                        if (shareF2 && !second) {
                            recent[recentNext] = {r.h, r.k, r.l, r.type, F2};
                            recentNext = (recentNext + 1) % recent.size();
                        }
                    }
                    pos = position();
                }
                Reflection fresh(r.h, r.k, r.l, q, r.type, pos, obj.d, F2, r.phase, r.suffix, r.multiplicity);
                fresh.lambda = obj.wavelength;
                fresh.volume = ph->volume;
                r = fresh;
            }
        }
    }
    for (std::size_t p = 0; p < nPhases; ++p)
        if (working[p]) restorePhase(*working[p], saved[p]);
}

std::vector<double> PowderPattern::reflectionListInputs() const
{
    std::vector<double> in;
    in.reserve(64 + 32 * a.size());
    in.push_back(double(x.size()));
    if (!x.isEmpty()) {
        in.push_back(x.first());
        in.push_back(x.last());
    }
    for (double v : {double(constantWavelength), double(source == "neutron"), double(xrayLambda), lambda, lambda2,
                     ratio, twoThetaM, delta0, deltaX, deltaY, double(peakProfileRange)})
        in.push_back(v);
    // Per phase: the cell and vector place a reflection, the widths give the reach of its peak, and so do
    // the axial-divergence tail and the time-of-flight exponentials.
    for (const std::vector<double>* list :
         {&a, &b, &c, &alpha, &beta, &gamma, &qx, &qy, &qz, &u, &v, &w, &Ig, &eta, &X, &Y, &deltaU, &deltaV,
          &deltaW, &IgMag, &etaMag, &Xmag, &Ymag, &S_L, &D_L, &S_Lmag, &D_Lmag, &A1, &A2, &A3, &A4, &A1mag,
          &A2mag, &A3mag, &A4mag, &asymmetryLimit}) {
        in.push_back(double(list->size()));
        in.insert(in.end(), list->begin(), list->end());
    }
    for (const std::vector<int>* list : {&peakFunction, &peakFunctionMag}) {
        in.push_back(double(list->size()));
        in.insert(in.end(), list->begin(), list->end());
    }
    appendListedAndGroups(in, nuclearContribution, magneticContribution, phases);
    return in;
}

bool PowderPattern::updateReflections()
{
    if (!listInputs.empty() && listInputs == reflectionListInputs()) return false;
    std::vector<std::vector<Reflection>> nuclear = nuclearReflections, magnetic = magneticReflections;
    // The list is taken from candidates made with a margin while they hold every reflection that can
    // reach the data; they are made again only when the cell, offsets, widths or range have moved past it.
    if (listFromMargin && !candidatesCover()) walkReflections(true);
    if (listFromMargin && candidates.valid)
        listFromCandidates();
    else
        walkReflections(false);
    auto same = [](const std::vector<std::vector<Reflection>>& p, const std::vector<std::vector<Reflection>>& q) {
        if (p.size() != q.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i].size() != q[i].size()) return false;
            for (std::size_t j = 0; j < p[i].size(); ++j) {
                const Reflection &r = p[i][j], &s = q[i][j];
                if (r.h != s.h || r.k != s.k || r.l != s.l || r.type != s.type || r.phase != s.phase ||
                    r.multiplicity != s.multiplicity || r.suffix != s.suffix)
                    return false;
            }
        }
        return true;
    };
    if (!same(nuclear, nuclearReflections) || !same(magnetic, magneticReflections)) return true;
    // The same reflections: the old entries keep what was calculated for them.
    nuclearReflections = std::move(nuclear);
    magneticReflections = std::move(magnetic);
    return false;
}

bool PowderPattern::peakReachesData(int p, double position, double d, double wl, bool magnetic) const
{
    if (x.isEmpty() || !std::isfinite(position)) return false;
    const double xFirst = x.first(), xLast = x.last();
    // Within the data by more than any offset can move it: no shape needed.
    const double bound = constantWavelength ? std::fabs(delta0) + std::fabs(deltaX) + std::fabs(deltaY)
                                            : std::fabs(delta0) + std::fabs(deltaY) * d * d;
    if (xFirst + bound <= position && position <= xLast - bound) return true;
    Reflection r;
    r.position = position;
    r.d = d;
    r.lambda = constantWavelength ? wl : 2.0 * d * std::sin(twoThetaM / 2.0 * deg);
    const PeakShape sh = peakShape(p, r, magnetic);
    const double w = drawnReach(sh);
    return sh.P - w <= xLast && xFirst <= sh.P + w;
}

double PowderPattern::reachedTwoThetaMax(int p, double wl, bool magnetic) const
{
    if (x.isEmpty()) return 0.0;
    const double xLast = x.last();
    // The window and shift at the angle reached so far, until it holds (the width grows with angle).
    double top = xLast;
    for (int pass = 0; pass < 20; ++pass) {
        Reflection r;
        r.position = std::min(top, 179.9);
        r.lambda = wl;
        r.d = wl / (2.0 * std::sin(r.position / 2.0 * deg));
        const PeakShape sh = peakShape(p, r, magnetic);
        const double w = drawnReach(sh) + std::fabs(sh.shift);
        const double next = std::isfinite(w) ? std::min(180.0, xLast + 1.05 * w) : top;
        if (!(next > top)) break;
        top = next;
    }
    return top;
}

double PowderPattern::reachedSpacingMin(int p, double dFirst) const
{
    if (x.isEmpty() || !(dFirst > 0.0) || !(deltaX > 0.0)) return dFirst;
    double low = dFirst;
    for (int pass = 0; pass < 20; ++pass) {
        Reflection r;
        r.d = low;
        r.position = deltaX * low;
        r.lambda = 2.0 * low * std::sin(twoThetaM / 2.0 * deg);
        double widest = 0.0;
        for (bool magnetic : {false, true}) {
            const PeakShape sh = peakShape(p, r, magnetic);
            const double w = drawnReach(sh) + std::fabs(sh.shift);
            if (std::isfinite(w)) widest = std::max(widest, w);
        }
        // Never below half the first point's spacing: a window beyond any real one lists no further.
        const double next = std::max(0.5 * dFirst, (x.first() - 1.05 * widest) / deltaX);
        if (!(next < low)) break;
        low = next;
    }
    return low;
}
