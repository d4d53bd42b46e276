/*
 * Reduces measured reflections to merged ones, with the helpers needed around that step. group()
 * collects equivalent measurements through a hash grid of symmetry images, merge() averages each
 * group with mergeOne() and gathers the counts and R_int, and sortGroups() takes most of its keys
 * from the same mergeOne(). Groups hold positions in the record list and not records, so that list
 * must keep its order and length from grouping to merging; after a removal the groups have to be
 * built again.
 */
#include "datared_calc.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

namespace datared {

namespace {

constexpr double kDeg = M_PI / 180.0;

// Two indices are equal when every component agrees within kIndexTolerance (plus the rounding of the
// subtraction), whatever their digits. A record is compared with the images of each group's first member
// only, so the grouping does not chain: the images live in a grid of cells one tolerance wide and a query
// looks at the cells a tolerance around it.
constexpr double kIndexTolerance = 1e-5;
constexpr double kIndexSlack = 1e-12;

bool sameIndices(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return ((a - b).cwiseAbs().array() <= kIndexTolerance + kIndexSlack).all();
}

// A grid cell together with the arm: equal indices on different arms get different keys and so
// can't match.
struct Key
{
    long long h, k, l;
    int arm;
    bool operator==(const Key& o) const { return h == o.h && k == o.k && l == o.l && arm == o.arm; }
};
struct KeyHash
{
    std::size_t operator()(const Key& key) const
    {
        std::size_t s = std::hash<long long>()(key.h);
        s = s * 1000003u ^ std::hash<long long>()(key.k);
        s = s * 1000003u ^ std::hash<long long>()(key.l);
        return s * 31u ^ std::hash<int>()(key.arm);
    }
};
// Rounding down keeps all cells equally wide across zero: -0.5e-5 falls in cell -1, while a plain
// cast would put it in cell 0 with 0.5e-5.
long long cellOf(double x)
{
    return static_cast<long long>(std::floor(x / kIndexTolerance));
}
Key keyOf(const Eigen::Vector3d& v, int arm)
{
    return {cellOf(v[0]), cellOf(v[1]), cellOf(v[2]), arm};
}

// The images a record may have to join a group, each with the lowest group that offered it.
class Reach
{
public:
    // Symmetry operations often send one index to the same image, so an exactly equal vector is
    // stored once with the lowest group offering it. Nearly equal vectors stay separate entries,
    // and find() settles those by tolerance.
    void offer(const Eigen::Vector3d& v, int arm, int g)
    {
        std::vector<Entry>& cell = cells_[keyOf(v, arm)];
        for (Entry& e : cell)
            if (e.v == v) {
                e.group = std::min(e.group, g);
                return;
            }
        cell.push_back({v, g});
    }
    // The lowest group holding an image equal to v within the tolerance, or -1; `matched` gets that image.
    int find(const Eigen::Vector3d& v, int arm, Eigen::Vector3d& matched) const
    {
        // The window is slightly over two cells wide, so it touches three cells on an axis, or
        // four when its lower edge lies just under a border. That means about 27 lookups per
        // query, however many images are stored.
        const Eigen::Vector3d lo = v.array() - (kIndexTolerance + kIndexSlack);
        const Eigen::Vector3d hi = v.array() + (kIndexTolerance + kIndexSlack);
        int best = -1;
        for (long long h = cellOf(lo[0]); h <= cellOf(hi[0]); ++h)
            for (long long k = cellOf(lo[1]); k <= cellOf(hi[1]); ++k)
                for (long long l = cellOf(lo[2]); l <= cellOf(hi[2]); ++l) {
                    const auto it = cells_.find({h, k, l, arm});
                    if (it == cells_.end()) continue;
                    // The group test comes first because it is cheap, and it is strict, so
                    // `matched` keeps the first image found for the winning group.
                    for (const Entry& e : it->second)
                        if ((best < 0 || e.group < best) && sameIndices(e.v, v)) {
                            best = e.group;
                            matched = e.v;
                        }
                }
        return best;
    }

private:
    struct Entry
    {
        Eigen::Vector3d v;
        int group;
    };
    std::unordered_map<Key, std::vector<Entry>, KeyHash> cells_;
};

double valueOf(const Rawdata& r, bool intensities)
{
    return intensities ? r.I : r.R;
}
double sigmaOf(const Rawdata& r, bool intensities)
{
    return intensities ? r.dI : r.dR;
}

// A weight 1/σ² that can enter a sum: σ zero or not a number gives none.
double weightOf(double sigma)
{
    const double w = 1.0 / (sigma * sigma);
    return std::isfinite(w) && w > 0 ? w : 0.0;
}

// Averages Fm by magnitude and gives the mean the sign of the first member: -2 and 4 with equal
// weights give -3. Fm and gamma have separate weight sums and counts, since a member may have a
// usable error for one and not the other. A quantity without any usable error comes out as 0 with
// error 0.
void mergeStructureFactors(MergedGroup& g)
{
    double su = 0, sFm = 0, sv = 0, sG = 0;
    int nu = 0, nv = 0;
    for (const MemberRow& m : g.members) {
        const double u = weightOf(m.sf.dFm), v = weightOf(m.sf.dgamma);
        if (u > 0) {
            su += u;
            sFm += std::fabs(m.sf.Fm) * u;
            ++nu;
        }
        if (v > 0) {
            sv += v;
            sG += m.sf.gamma * v;
            ++nv;
        }
    }
    Rawdata& out = g.merged;
    out.Fn = g.members.front().sf.Fn;
    out.Fm = su > 0 ? sign(g.members.front().sf.Fm) * sFm / su : 0.0;
    out.ratio = sv > 0 ? sG / sv : 0.0;
    double chiF = 0, chiG = 0;
    for (const MemberRow& m : g.members) {
        const double u = weightOf(m.sf.dFm), v = weightOf(m.sf.dgamma);
        if (u > 0) chiF += (m.sf.Fm - out.Fm) * (m.sf.Fm - out.Fm) * u;
        if (v > 0) chiG += (m.sf.gamma - out.ratio) * (m.sf.gamma - out.ratio) * v;
    }
    // The error is the larger of the statistical one and the one from the scatter. Values 1 and 3
    // with σ = 1 give √(1/2) = 0.71 and √(2/2/1) = 1, so 1 is kept. The scatter needs two usable
    // values, or nu - 1 would be zero.
    out.dFm = su > 0 ? std::sqrt(1 / su) : 0.0;
    if (nu > 1) out.dFm = std::max(out.dFm, std::sqrt(chiF / su / (nu - 1)));
    out.dratio = sv > 0 ? std::sqrt(1 / sv) : 0.0;
    if (nv > 1) out.dratio = std::max(out.dratio, std::sqrt(chiG / sv / (nv - 1)));
}

// The merged statistics of one group (steps 3 to 6 of the fill), without R_int and counts.
MergedGroup mergeOne(const Group& members, const std::vector<Rawdata>& records, const MergeInput& in,
                     const KCodes& codes)
{
    MergedGroup g;
    g.first = members.front();
    const Rawdata& r0 = records[std::size_t(g.first)];
    double S1 = 0, W = 0, meanSigma = 0, T = 0;
    const int n = int(members.size());
    for (int j : members) {
        const Rawdata& r = records[std::size_t(j)];
        MemberRow row;
        row.record = j;
        if (in.phase) {
            const double alpha = in.phase->calcQangle(r.hklVector(), in.verticalAxis);
            row.sinAlpha = std::sin(alpha * kDeg);
        }
        if (!in.intensities && in.structureFactors) row.sf = in.structureFactors(r);
        g.members.push_back(row);
        const double s = sigmaOf(r, in.intensities), w = weightOf(s);
        S1 += valueOf(r, in.intensities) * w;
        W += w;
        // A plain average over all members, including those whose σ gives no weight; it is the
        // fallback error when W stays 0.
        meanSigma += s / n;
        T += r.countingTime;
    }
    // The scatter needs the finished mean, hence a second pass over the members.
    double chi2 = 0;
    if (W > 0) {
        g.value = S1 / W;
        for (int j : members) {
            const Rawdata& r = records[std::size_t(j)];
            const double d = valueOf(r, in.intensities) - g.value;
            chi2 += d * d * weightOf(sigmaOf(r, in.intensities));
        }
        // The internal error follows from the σ values alone, the external one from the scatter
        // about the mean. Values 10 and 14 with σ = 1 give a mean of 12, W = 2 and chi2 = 8, so
        // 0.71 internal and 2 external. A single member has no scatter and takes the internal
        // error for both.
        g.sigmaInt = std::sqrt(1 / W);
        g.sigmaExt = n > 1 ? std::sqrt(chi2 / W / (n - 1)) : g.sigmaInt;
    } else {
        // No member carries a usable uncertainty: the plain mean.
        for (int j : members)
            g.value += valueOf(records[std::size_t(j)], in.intensities) / n;
        g.sigmaInt = g.sigmaExt = meanSigma;
    }
    // Intensities use the weighted spread without dividing by n - 1, so their error does not
    // shrink as repeats are added. For 10, 12 and 14 with σ = 1 the spread is √(8/3) = 1.63, while
    // the external error used for flipping ratios would be 1.15.
    g.sigma = in.intensities ? std::max(meanSigma, W > 0 ? std::sqrt(chi2 / W) : 0.0)
                             : std::max(g.sigmaInt, g.sigmaExt);
    // A flipping ratio is judged by its distance from 1: 1.2 with σ = 0.02 is known to 10 %. The
    // closer the value is to 1, the larger this number grows.
    g.precision = 100 * g.sigma / std::fabs(g.value - 1);
    g.minutes = T / 60;
    // The error is taken to fall with the square root of the counting time, so the time needed
    // scales with (precision / aim)². With 20 % after 30 minutes and an aim of 10 %, (4 - 1) · 30
    // = 90 further minutes are needed. Limiting the aim to at least 1 keeps the division defined.
    const double aim = std::max(1.0, in.aim);
    g.aimMinutes = std::max(0.0, ((g.precision / aim) * (g.precision / aim) - 1) * g.minutes);
    g.twoTheta = twoTheta(in.cell, in.lambda, r0.hklVector());

    // The indices are those of the main reflection, so a satellite is told apart by kCode alone.
    // That code is copied from the first record and not from `codes`, so the records must have
    // theirs set before merging.
    Rawdata& m = g.merged;
    m.h = codes.main[0];
    m.k = codes.main[1];
    m.l = codes.main[2];
    m.numor = r0.numor;
    m.kCode = r0.kCode;
    m.wavelength = in.lambda;
    // Only flipping ratios carry on the first member's angles, polarization, orientation and
    // conditions; a merged intensity leaves those fields at their defaults.
    if (in.intensities) {
        m.I = g.value;
        m.dI = g.sigma;
    } else {
        m.R = g.value;
        m.dR = g.sigma;
        m.gamma = r0.gamma;
        m.omega = r0.omega;
        m.nu = r0.nu;
        m.polarization = r0.polarization;
        m.UBmatrix = r0.UBmatrix;
        m.verticalAxis = r0.verticalAxis;
        m.temperature = r0.temperature;
        m.auxValue1 = r0.auxValue1;
        m.auxValue2 = r0.auxValue2;
        m.date = r0.date;
        m.time = r0.time;
        if (in.structureFactors) mergeStructureFactors(g);
    }
    return g;
}

// Without a phase the codes keep their default pmk = -1, so merge() does not test such a group for
// absences and reports a star mismatch.
KCodes codesOf(const MergeInput& in, const Rawdata& r)
{
    if (in.phase) return propagationCodes(*in.phase, r.hklVector());
    KCodes c;
    c.main = r.hklVector();
    return c;
}

bool integral(const Eigen::Vector3d& v)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i] - std::round(v[i])) > 1e-6) return false;
    return true;
}

} // namespace

// Works for a general triclinic cell: Q2 is (V/d)², written with the direct cell constants. A
// cubic cell of 4 Å with (1 0 0) gives V = 64 and Q2 = 256, so d = 64/16 = 4, and a wavelength of
// 4 Å gives asin(0.5) = 30°. For (0 0 0) d is infinite and the angle 0; beyond λ = 2d the arcsine
// yields NaN, which callers have to expect.
double braggAngle(const Cell& cell, double lambda, const Eigen::Vector3d& hkl)
{
    const double a = cell[0], b = cell[1], c = cell[2];
    const double ca = std::cos(cell[3] * kDeg), cb = std::cos(cell[4] * kDeg), cg = std::cos(cell[5] * kDeg);
    const double sa = std::sin(cell[3] * kDeg), sb = std::sin(cell[4] * kDeg), sg = std::sin(cell[5] * kDeg);
    const double h = hkl[0], k = hkl[1], l = hkl[2];
    const double V = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    const double Q2 = h * h * b * b * c * c * sa * sa + k * k * a * a * c * c * sb * sb +
                      l * l * a * a * b * b * sg * sg + 2 * h * k * a * b * c * c * (ca * cb - cg) +
                      2 * k * l * a * a * b * c * (cb * cg - ca) + 2 * h * l * a * b * b * c * (ca * cg - cb);
    const double d = V / std::sqrt(Q2);
    return std::asin(lambda / (2 * d)) / kDeg;
}

namespace {

// The BNS symbol's ordinary space group: "1'" (gray groups) dropped, then the primes, then the subscript
// letter of a black-and-white lattice ("P_a").
QString familySymbol(QString bns)
{
    // Spaces go first so that the suffix test sees the true end. The gray suffix must go before
    // the other primes: stripped the other way round, "Pnma1'" would end as "Pnma1".
    bns.remove(QLatin1Char(' '));
    if (bns.endsWith(QLatin1String("1'"))) bns.chop(2);
    bns.remove(QLatin1Char('\''));
    const int sub = bns.indexOf(QLatin1Char('_'));
    if (sub >= 0) bns.remove(sub, 2);
    return bns;
}

} // namespace

QString startingGroup(const MagMode& phase)
{
    // The superspace flag takes precedence when both flags are set.
    const MagneticSpaceGroups::MagneticSpaceGroup* g = phase.useMSSG ? &phase.magneticSuperSpaceGroup.basicGroup
                                                      : phase.useMSG ? &phase.magneticSpaceGroup
                                                                     : nullptr;
    if (!g) return phase.spaceGroup;
    SpaceGroupSymbols tables;
    // The BNS symbol is tried before the group's label, and a candidate counts only if the tables
    // return generators for it, so a symbol returned from this loop can be expanded into
    // operations.
    for (const QString& symbol : {familySymbol(g->bnsSymbol), g->spaceGroupLabel.simplified().remove(QLatin1Char(' '))})
        if (!symbol.isEmpty() && !tables.getGenerators(symbol).isEmpty()) return symbol;
    return phase.spaceGroup;
}

double twoTheta(const Cell& cell, double lambda, const Eigen::Vector3d& hkl)
{
    return std::round(2 * braggAngle(cell, lambda, hkl) * 100) / 100;
}

double linearMu(const MagMode& phase, double lambda)
{
    double sum = 0.0;
    for (const AtomInfo* atom : phase.cellAtoms) {
        if (!atom) continue;
        double incoherent = atom->sigmaInc;
        // The incoherent cross-section of hydrogen grows with the wavelength.
        if (atom->label == "H" || atom->label == "1H") incoherent = 20.6 + 19.2 * lambda;
        // The absorption part grows linearly with the wavelength and equals sigmaAbs at 1.798197;
        // the incoherent part is added unscaled.
        sum += atom->occupancy * (lambda * atom->sigmaAbs / 1.798197 + incoherent);
    }
    const double V = MagMode::volumeOf(phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma);
    // Barn per cubic Angstrom is 1/cm, since both units carry the same factor 1e-24; the division
    // by 10 turns that into 1/mm.
    return sum / V / 10;
}

KCodes propagationCodes(const MagMode& phase, const Eigen::Vector3d& hkl)
{
    KCodes c;
    c.main = hkl;
    // Without a star, fractional indices belong to no known reflection and keep the default codes
    // of -1.
    if (phase.propagationVectorStar.empty()) {
        if (integral(hkl)) {
            c.kIndex = 0;
            c.pmk = 1;
            c.kCode = 0;
        }
        return c;
    }
    // Passed as copies because the call can replace them by the main reflection's indices, which
    // are read back into c.main afterwards.
    double h = hkl[0], k = hkl[1], l = hkl[2];
    phase.getKvecPmk(h, k, l, c.kIndex, c.pmk, true);
    c.main = Eigen::Vector3d(h, k, l);
    // Each arm gets two satellite codes of its own, so codes of different arms do not collide: arm
    // 0 has 1 and 2, arm 1 has 3 and 4, the even one for pmk = 0. Main reflections are 0 and a
    // mismatch is -1.
    c.kCode = c.pmk == -1 ? -1 : c.pmk == 1 ? 0 : 2 * c.kIndex + 1 + (c.pmk == 0 ? 1 : 0);
    return c;
}

bool isInversion(const Eigen::Matrix3d& rotation)
{
    const Eigen::Matrix3d minus = -Eigen::Matrix3d::Identity();
    // The identity's squared norm is 3, so the limit is at most 3e-12, a difference of about
    // 1.7e-6 in norm.
    const double limit = 1e-12 * std::min(rotation.squaredNorm(), minus.squaredNorm());
    return (rotation - minus).squaredNorm() <= limit;
}

bool hasInversion(const std::vector<Eigen::Matrix3d>& rotations)
{
    return std::any_of(rotations.begin(), rotations.end(), isInversion);
}

// One pass in record order: each record looks for an image offered by an earlier group and
// otherwise founds a group. Measurement order therefore decides which member represents a group.
// With mergeRepeated, exact repeats meet through the identity, so `rotations` must contain it;
// without mergeRepeated no rotation images are offered.
std::vector<Group> group(const std::vector<Rawdata>& records, const std::vector<Eigen::Matrix3d>& rotations,
                         bool mergeFriedels, bool mergeRepeated)
{
    std::vector<Eigen::Matrix3d> images; // H0·Rot⁻¹ as a column: Rot⁻ᵀ·H0
    for (const Eigen::Matrix3d& R : rotations)
        images.push_back(R.inverse().transpose());
    std::vector<Group> groups;
    Reach reach;
    for (int i = 0; i < int(records.size()); ++i) {
        const Rawdata& r = records[std::size_t(i)];
        const Eigen::Vector3d H = r.hklVector();
        // Starts as H itself, so a record that founds a group offers its own mate -H further down.
        Eigen::Vector3d matched = H;
        const int found = reach.find(H, r.kIndex, matched);
        int g;
        if (found >= 0) {
            g = found;
            groups[std::size_t(g)].push_back(i);
        } else {
            g = int(groups.size());
            groups.push_back({i});
            // Only the founding record offers rotation images. If joining records did so too,
            // small index differences could add up from member to member.
            if (mergeRepeated)
                for (const Eigen::Matrix3d& M : images) {
                    const Eigen::Vector3d image = M * H;
                    reach.offer(image, r.kIndex, g);
                    if (mergeFriedels) reach.offer(-image, r.kIndex, g);
                }
        }
        // The group's first member decides the arm a joining record must have. A joining record offers the
        // mate of the image it matched, not its own, so that a chain of near indices cannot drift.
        if (mergeFriedels) reach.offer(-matched, records[std::size_t(groups[std::size_t(g)].front())].kIndex, g);
    }
    return groups;
}

void orderByTwoTheta(std::vector<Group>& groups, const std::vector<Rawdata>& records, const Cell& cell,
                     double lambda)
{
    std::vector<std::pair<double, Group>> keyed;
    keyed.reserve(groups.size());
    for (Group& g : groups) {
        // NaN compares false with everything, which would break the ordering that the sort relies
        // on; infinity is an ordinary key and puts these groups at the end.
        double tt = twoTheta(cell, lambda, records[std::size_t(g.front())].hklVector());
        if (std::isnan(tt)) tt = std::numeric_limits<double>::infinity();
        keyed.emplace_back(tt, std::move(g));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups[i] = std::move(keyed[i].second);
}

MergeResult merge(const std::vector<Group>& groups, const std::vector<Rawdata>& records, const MergeInput& in)
{
    MergeResult out;
    double N = 0, D = 0;
    for (const Group& members : groups) {
        if (members.empty()) continue;
        const Rawdata& r0 = records[std::size_t(members.front())];
        // The first member's codes stand for the whole group, including the absence test, so all
        // its members are shown or hidden together.
        const KCodes codes = codesOf(in, r0);
        // Only main reflections have absences of the space group; a satellite is never forbidden.
        const bool forbidden = codes.pmk == 1 && in.symmetry && integral(codes.main) &&
                               in.symmetry->isForbidden(makeInt(codes.main[0]), makeInt(codes.main[1]),
                                                        makeInt(codes.main[2]));
        if (forbidden) {
            // Forbidden members are counted and listed even when they are not shown. `unique` and
            // `inequivalent` are raised after the skip below and so cover shown groups only.
            out.forbidden += int(members.size());
            for (int j : members) {
                const Rawdata& r = records[std::size_t(j)];
                out.forbiddenText += QStringLiteral("(%1 %2 %3)\n")
                                         .arg(QString::number(r.h), QString::number(r.k), QString::number(r.l));
            }
            if (!in.includeForbidden) continue;
        }
        MergedGroup g = mergeOne(members, records, in, codes);
        g.forbidden = forbidden;
        ++out.inequivalent;
        out.unique += int(members.size());
        if (codes.pmk == -1) {
            out.starMismatch = true;
            out.hasSatellites = true;
        } else if (codes.pmk == 0 || codes.pmk == 2) {
            out.hasSatellites = true;
        }
        // A single measurement agrees with itself and would only dilute R_int, so it enters
        // neither sum. Values 10 and 14 with mean 12 add 4 to N and 24 to D, which alone gives
        // 16.7 %.
        if (members.size() >= 2)
            for (int j : members) {
                const double x = valueOf(records[std::size_t(j)], in.intensities);
                D += x;
                // A forbidden reflection should have no intensity at all.
                N += forbidden ? std::fabs(x) : std::fabs(x - g.value);
            }
        // Follows the member order of the group stored next, so that table rows and members stay
        // in step.
        for (int j : members)
            out.rowRecord.push_back(j);
        out.groups.push_back(std::move(g));
    }
    // A sum near zero, as when no group has two members, gives 0 instead of a division by nearly
    // nothing.
    out.Rint = std::fabs(D) < 1e-6 ? 0.0 : 100 * N / D;
    return out;
}

std::vector<Rawdata> mergedRecords(const MergeResult& result)
{
    std::vector<Rawdata> out;
    out.reserve(result.groups.size());
    for (const MergedGroup& g : result.groups)
        out.push_back(g.merged);
    return out;
}

std::vector<Group> sortGroups(const std::vector<Group>& groups, const std::vector<Rawdata>& records,
                              const MergeInput& in, int column, bool ascending)
{
    // Column 5 is 2θ for intensities but sigmaInt for flipping ratios, so this column has to be
    // tested before the switch below.
    const int ttColumn = in.intensities ? 5 : 10;
    auto keys = [&](const Group& members) {
        const Rawdata& r = records[std::size_t(members.front())];
        if (column == 0) return std::array<double, 3>{r.h, r.k, r.l};
        if (column == 1) return std::array<double, 3>{r.k, r.h, r.l};
        if (column == 2) return std::array<double, 3>{r.l, r.h, r.k};
        if (column == ttColumn) return std::array<double, 3>{twoTheta(in.cell, in.lambda, r.hklVector()), 0, 0};
        const MergedGroup g = mergeOne(members, records, in, codesOf(in, r));
        double k = 0;
        switch (column) {
        case 3: k = g.value; break;
        case 4: k = g.sigma; break;
        case 5: k = g.sigmaInt; break;
        case 6: k = g.sigmaExt; break;
        case 7: k = g.precision; break;
        case 8: k = g.minutes; break;
        case 9: {
            // Unlike aimMinutes this key isn't cut off at 0, so groups that have met the aim are
            // still ordered among themselves: 5 % after 60 minutes with an aim of 10 % gives (0.25
            // - 1) · 60 = -45.
            const double p = 100 * g.sigma / (g.value - 1), aim = std::max(1.0, in.aim);
            k = ((p / aim) * (p / aim) - 1) * g.minutes;
            break;
        }
        default: break;
        }
        return std::array<double, 3>{k, 0, 0};
    };
    // Keys are computed once per group, since most columns need a full merge of the group and a
    // sort compares each group many times.
    std::vector<std::pair<std::array<double, 3>, Group>> keyed;
    keyed.reserve(groups.size());
    for (const Group& g : groups) {
        std::array<double, 3> k = keys(g);
        for (double& v : k)
            if (std::isnan(v)) v = std::numeric_limits<double>::infinity(); // no real key: last
        keyed.emplace_back(k, g);
    }
    const double tolerance = column <= 2 ? 1e-4 : 0.0;
    // Descending order swaps the operands instead of reversing the result, so equal groups keep
    // their given order both ways. With zero tolerance only the first key counts, and two infinite
    // keys differ by NaN, which fails both tests and leaves them equal.
    auto before = [&](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        for (int i = 0; i < 3; ++i) {
            const double d = ascending ? b[std::size_t(i)] - a[std::size_t(i)] : a[std::size_t(i)] - b[std::size_t(i)];
            if (tolerance > 0 ? d >= tolerance : d > 0) return true;
            if (tolerance > 0 ? d <= -tolerance : d < 0) return false;
            if (tolerance == 0) return false;
        }
        return false;
    };
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) { return before(x.first, y.first); });
    std::vector<Group> out;
    out.reserve(keyed.size());
    for (auto& k : keyed)
        out.push_back(std::move(k.second));
    return out;
}

// Starts from the initial indices and not the current ones, so a second matrix replaces the first
// instead of multiplying onto it.
void transform(std::vector<Rawdata>& records, const std::vector<Eigen::Vector3d>& initial,
               const Eigen::Matrix3d& T)
{
    const std::size_t n = std::min(records.size(), initial.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Eigen::Vector3d hkl = T * initial[i];
        records[i].h = hkl[0];
        records[i].k = hkl[1];
        records[i].l = hkl[2];
    }
}

std::vector<int> subtract(std::vector<Rawdata>& records, const std::vector<Rawdata>& file)
{
    // The file's reflections by their exact indices, in file order.
    std::map<std::tuple<double, double, double>, std::deque<std::size_t>> available;
    for (std::size_t j = 0; j < file.size(); ++j)
        available[{file[j].h, file[j].k, file[j].l}].push_back(j);
    // Repeats of one index pair up in order: the second such record takes the second such file
    // entry, and a third without a partner is reported as unmatched.
    std::vector<int> unmatched;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Rawdata& r = records[i];
        const auto it = available.find({r.h, r.k, r.l});
        if (it == available.end() || it->second.empty()) {
            unmatched.push_back(int(i));
            continue;
        }
        // The reference points into `file` and not into the queue, so it stays valid after the
        // pop.
        const Rawdata& f = file[it->second.front()];
        it->second.pop_front();
        r.I -= f.I;
        // Independent errors add in quadrature even though the intensities are subtracted: 3 and 4
        // give 5.
        r.dI = std::sqrt(r.dI * r.dI + f.dI * f.dI);
    }
    return unmatched;
}

void removeRecords(std::vector<Rawdata>& records, std::vector<Eigen::Vector3d>& initial,
                   const std::vector<int>& positions)
{
    // Erasing from the back keeps the remaining positions valid: for {1, 3}, removing 1 first
    // would shift record 3 to place 2. The positions must therefore be in increasing order.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        const std::size_t p = std::size_t(*it);
        if (p < records.size()) records.erase(records.begin() + std::ptrdiff_t(p));
        if (p < initial.size()) initial.erase(initial.begin() + std::ptrdiff_t(p));
    }
}

Comparison compareCorrection(const std::vector<Rawdata>& uncorrected, const std::vector<Rawdata>& corrected)
{
    Comparison c;
    const std::size_t n = std::min(uncorrected.size(), corrected.size());
    double maxU = -std::numeric_limits<double>::infinity();
    // Starting from minus infinity gives the right maximum even when all intensities are negative;
    // empty input reports 0.
    c.maxCorrected = n ? -std::numeric_limits<double>::infinity() : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        c.x.push_back(corrected[i].twoTheta);
        c.uncorrected.push_back(uncorrected[i].I);
        c.dUncorrected.push_back(uncorrected[i].dI);
        c.corrected.push_back(corrected[i].I);
        c.dCorrected.push_back(corrected[i].dI);
        maxU = std::max(maxU, uncorrected[i].I);
        c.maxCorrected = std::max(c.maxCorrected, corrected[i].I);
        c.maxX = std::max(c.maxX, corrected[i].twoTheta);
    }
    // One common factor scales values and errors, so relative errors are unchanged: with maxima of
    // 50 and 200, an uncorrected 25 becomes 100.
    if (n && maxU > 0)
        for (std::size_t i = 0; i < n; ++i) {
            c.normalised.push_back(c.uncorrected[i] / maxU * c.maxCorrected);
            c.dNormalised.push_back(c.dUncorrected[i] / maxU * c.maxCorrected);
        }
    return c;
}

} // namespace datared
