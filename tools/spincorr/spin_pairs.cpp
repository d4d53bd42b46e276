#include "spin_pairs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <mutex>
#include <system_error>
#include <thread>

namespace spincorr {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr long long kEmpty = -1;

// Sums per rounded distance: an open-addressing table on the integer key round(R * 1e5), one per
// thread, merged at the end (an ordered map per pair was four times slower).
class ShellTable
{
public:
    ShellTable() : keys(1024, kEmpty), values(1024) {}

    Shell& at(long long key)
    {
        std::size_t i = slot(key);
        while (keys[i] != key) {
            if (keys[i] == kEmpty) {
                if (2 * (used + 1) > keys.size()) {
                    grow();
                    return at(key);
                }
                keys[i] = key;
                ++used;
                return values[i];
            }
            i = (i + 1) & (keys.size() - 1);
        }
        return values[i];
    }

    template <class F> void forEach(F f) const
    {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != kEmpty) f(keys[i], values[i]);
    }

private:
    std::size_t slot(long long key) const
    {
        return std::size_t((std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 20) & (keys.size() - 1);
    }

    void grow()
    {
        std::vector<long long> oldKeys(keys.size() * 2, kEmpty);
        std::vector<Shell> oldValues(values.size() * 2);
        oldKeys.swap(keys);
        oldValues.swap(values);
        used = 0;
        for (std::size_t i = 0; i < oldKeys.size(); ++i)
            if (oldKeys[i] != kEmpty) at(oldKeys[i]) = oldValues[i];
    }

    std::vector<long long> keys;
    std::vector<Shell> values;
    std::size_t used = 0;
};

struct Prepared
{
    std::vector<Eigen::Vector3d> fraction; // in supercell units
    std::vector<Eigen::Vector3d> spin;
    Eigen::Matrix3d box;
    Eigen::Vector3d cells;
};

Eigen::Vector3d unitOrZero(const Eigen::Vector3d& v)
{
    const double n = v.norm();
    return n > 0 ? Eigen::Vector3d(v / n) : Eigen::Vector3d::Zero();
}

// The minimum image of the pair i -> j within the cut-off: its rounded distance key, its vector and the
// supercells the partner was shifted by; false when the pair is out of range.
struct PairGeometry
{
    long long key = 0;
    Eigen::Vector3d d, wrap;
    double d2 = 0, r = 0;
};

// The distances summed as bounds on the rounded key, found once: R = key / 1e5 grows with the key, so
// "rmin + 1e-5 <= R <= cutoff" is "first <= key <= last".
struct Range
{
    double reach2 = 0;
    long long first = 0, last = -1;

    Range(double rmin, double cutoff)
    {
        const double reach = cutoff + 0.00001;
        reach2 = reach * reach;
        const auto r = [](long long key) { return double(key) / 100000.0; };
        constexpr double kHuge = 1e15; // keys far beyond any distance a box holds
        if (cutoff * 100000.0 >= kHuge) {
            last = std::numeric_limits<long long>::max();
        } else if (cutoff >= 0) {
            last = (long long)(cutoff * 100000.0);
            while (r(last + 1) <= cutoff) ++last;
            while (last >= 0 && r(last) > cutoff) --last;
        }
        const double low = rmin + 0.00001;
        if (low * 100000.0 >= kHuge) {
            first = std::numeric_limits<long long>::max();
        } else if (low > 0) {
            first = (long long)std::ceil(low * 100000.0);
            while (first > 0 && r(first - 1) >= low) --first;
            while (r(first) < low) ++first;
        }
    }
};

// std::llround of a distance: halves away from zero, exact for non-negative x (x - floor(x) is exact).
inline long long roundKey(double x)
{
    if (!(x >= 0 && x < 1e18)) return std::llround(x);
    const double whole = std::floor(x);
    return (long long)whole + (x - whole >= 0.5 ? 1 : 0);
}

// std::ceil but for the sign of a zero, without the library's call on machines short of a rounding
// instruction.
inline double ceilOf(double y)
{
    if (!(std::abs(y) < 1e15)) return std::ceil(y);
    const double t = double((long long)y);
    return t < y ? t + 1 : t;
}

inline bool pairGeometry(const Prepared& p, const Eigen::Vector3d& from, const Eigen::Vector3d& to,
                         const Range& range, PairGeometry& g)
{
    Eigen::Vector3d f = to - from;
    for (int a = 0; a < 3; ++a) {
        // Into (-1/2, 1/2]: a pair at exactly half the box keeps +1/2 and -1/2 becomes +1/2.
        g.wrap(a) = ceilOf(f(a) - 0.5);
        f(a) -= g.wrap(a);
    }
    g.d = p.box * f;
    g.d2 = g.d.squaredNorm();
    if (g.d2 > range.reach2) return false;
    g.r = std::sqrt(g.d2);
    g.key = roundKey(g.r * 100000.0);
    return g.key <= range.last && g.key >= range.first;
}

// The spins binned by their place in the box, so that a spin's partners are looked for only in the bins
// some point of which lies within the cut-off of some point of its own bin (across the box's faces too):
// near-linear in the spins where trying every pair was quadratic. Each bin lists its spins in ascending
// order, so "the partners before j" is a prefix of every bin. Every candidate still goes through
// pairGeometry, so the pairs and their distances are those of the sum over all pairs.
class Bins
{
public:
    // `group`: the spins of a lattice's site (its cells), so that a candidate comes with its site and cell.
    Bins(const Prepared& p, double reach, std::size_t group)
    {
        const std::size_t n = p.fraction.size();
        dims = Eigen::Vector3i::Ones();
        const double volume = std::abs(p.box.determinant());
        Eigen::Vector3d width;
        for (int a = 0; a < 3; ++a)
            width(a) = volume / p.box.col((a + 1) % 3).cross(p.box.col((a + 2) % 3)).norm();
        bool usable = std::isfinite(reach) && reach > 0 && volume > 0 && width.allFinite() && width.minCoeff() > 0;
        for (const Eigen::Vector3d& f : p.fraction) usable = usable && f.allFinite();
        if (usable) {
            // Bins an eighth of the reach wide keep the bins looked at close to the sphere of the cut-off;
            // fewer when there would be more bins than a few spins each.
            Eigen::Vector3d want = (8.0 * width / reach).cwiseMin(1024.0).array().floor().max(1.0);
            const double cap = std::max(1.0, double(n) / 4.0);
            if (want.prod() > cap) want = (want * std::cbrt(cap / want.prod())).array().floor().max(1.0);
            dims = want.cast<int>();
        }
        const std::size_t count = std::size_t(dims.prod());
        std::vector<std::size_t> binOf(n);
        start.assign(count + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            binOf[i] = indexOf(cellOf(p.fraction[i]));
            ++start[binOf[i] + 1];
        }
        for (std::size_t b = 0; b < count; ++b) start[b + 1] += start[b];
        spins.resize(n);
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < n; ++i) spins[fill[binOf[i]]++] = i;
        // The positions and spins in bin order too: the candidates of a bin are then read in one sweep.
        fractions.resize(n);
        spinsOf.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            fractions[k] = p.fraction[spins[k]];
            spinsOf[k] = p.spin[spins[k]];
        }
        groups.resize(n);
        for (std::size_t k = 0; k < n; ++k) groups[k] = {spins[k] / group, spins[k] % group};
        makeStencil(p.box, reach);
    }

    // Calls f(j, fraction j, spin j, (j / group, j % group)) for every spin j < limit of the bins within
    // reach of spin i's bin (i itself included).
    template <class F> void forCandidates(const Eigen::Vector3d& fraction, std::size_t limit, F f) const
    {
        const Eigen::Vector3i own = cellOf(fraction);
        for (const Eigen::Vector3i& o : stencil) {
            Eigen::Vector3i b = own + o;
            for (int a = 0; a < 3; ++a)
                if (b(a) >= dims(a)) b(a) -= dims(a);
            const std::size_t bin = indexOf(b);
            for (std::size_t k = start[bin]; k < start[bin + 1] && spins[k] < limit; ++k) f(spins[k], fractions[k], spinsOf[k], groups[k]);
        }
    }

private:
    Eigen::Vector3i cellOf(const Eigen::Vector3d& fraction) const
    {
        Eigen::Vector3i b;
        for (int a = 0; a < 3; ++a) {
            const double x = fraction(a) - std::floor(fraction(a));
            b(a) = std::clamp(int(x * dims(a)), 0, dims(a) - 1);
        }
        return b;
    }

    std::size_t indexOf(const Eigen::Vector3i& b) const
    {
        return (std::size_t(b(0)) * std::size_t(dims(1)) + std::size_t(b(1))) * std::size_t(dims(2)) + std::size_t(b(2));
    }

    // The offsets (modulo the bins along each axis, each once) of the bins within reach of a bin.
    void makeStencil(const Eigen::Matrix3d& box, double reach)
    {
        if (dims == Eigen::Vector3i::Ones()) {
            stencil = {Eigen::Vector3i::Zero()};
            return;
        }
        Eigen::Matrix3d edges = box;
        for (int a = 0; a < 3; ++a) edges.col(a) /= dims(a);
        const Eigen::Matrix3d gram = edges.transpose() * edges;
        const Eigen::Matrix3d toFraction = edges.inverse();
        // Room for rounding in the binning and the distances.
        const double slack = 1e-6, r = reach * (1 + 1e-9) + 1e-9;
        Eigen::Vector3i m;
        for (int a = 0; a < 3; ++a) m(a) = int(std::floor(r * toFraction.row(a).norm() + 1 + slack)) + 1;
        std::vector<char> taken(std::size_t(dims.prod()), 0);
        for (int x = -m(0); x <= m(0); ++x)
            for (int y = -m(1); y <= m(1); ++y)
                for (int z = -m(2); z <= m(2); ++z) {
                    const Eigen::Vector3i o(x, y, z);
                    if (closest(gram, o.cast<double>(), 1 + slack) > r * r) continue;
                    Eigen::Vector3i reduced;
                    for (int a = 0; a < 3; ++a) reduced(a) = ((o(a) % dims(a)) + dims(a)) % dims(a);
                    char& t = taken[indexOf(reduced)];
                    if (!t) stencil.push_back(reduced);
                    t = 1;
                }
    }

    // The least |x|^2 (in the metric gram) over the box o +- half: the convex minimum lies at the
    // stationary point of one of the 27 faces, edges, corners or the inside, so the least feasible one
    // of them is it.
    static double closest(const Eigen::Matrix3d& gram, const Eigen::Vector3d& o, double half)
    {
        double best = INFINITY;
        for (int pattern = 0; pattern < 27; ++pattern) {
            Eigen::Vector3d x;
            int side[3], free[3], nFree = 0;
            for (int a = 0, q = pattern; a < 3; ++a, q /= 3) {
                side[a] = q % 3 - 1; // -1, +1 on a face, 0 free
                x(a) = o(a) + side[a] * half;
                if (side[a] == 0) free[nFree++] = a;
            }
            if (nFree > 0) {
                Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 3, 3> g(nFree, nFree);
                Eigen::Matrix<double, Eigen::Dynamic, 1, 0, 3, 1> rhs(nFree);
                for (int u = 0; u < nFree; ++u) {
                    rhs(u) = 0;
                    for (int a = 0; a < 3; ++a)
                        if (side[a] != 0) rhs(u) -= gram(free[u], a) * x(a);
                    for (int v = 0; v < nFree; ++v) g(u, v) = gram(free[u], free[v]);
                }
                const Eigen::Matrix<double, Eigen::Dynamic, 1, 0, 3, 1> solved = g.ldlt().solve(rhs);
                bool inside = solved.allFinite();
                for (int u = 0; u < nFree && inside; ++u) {
                    x(free[u]) = solved(u);
                    inside = std::abs(solved(u) - o(free[u])) <= half;
                }
                if (!inside) continue;
            }
            best = std::min(best, x.dot(gram * x));
        }
        return best;
    }

    Eigen::Vector3i dims;
    std::vector<std::size_t> start, spins;
    std::vector<Eigen::Vector3d> fractions, spinsOf;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::vector<Eigen::Vector3i> stencil;
};

// The moment of spin j's image shifted by t cells (phase mode).
Eigen::Vector3d imageSpin(const Configuration& c, std::size_t j, const Eigen::Vector3d& t)
{
    return unitOrZero((c.spins[j].moment * std::polar(1.0, kTwoPi * c.k.dot(t))).real());
}

void addPair(Shell& s, double ss, double AB, long long count = 1)
{
    const double a = 2.0 * (ss - AB);
    s.count += count;
    s.sumSS += ss;
    s.sumA += a;
    s.sumB += 4.0 * AB - a;
}

void sumRow(const Configuration& c, const Prepared& p, const Bins& bins, std::size_t i, const Range& range,
            ShellTable& table)
{
    const Eigen::Vector3d& si = p.spin[i];
    PairGeometry g;
    bins.forCandidates(p.fraction[i], i, [&](std::size_t j, const Eigen::Vector3d& fj, const Eigen::Vector3d& spin, auto) {
        if (!pairGeometry(p, p.fraction[i], fj, range, g)) return;
        // Partner j stands for its image shifted by -wrap supercells.
        const Eigen::Vector3d sj =
            c.fromPhase && !g.wrap.isZero() ? imageSpin(c, j, -g.wrap.cwiseProduct(p.cells)) : spin;
        const Eigen::Vector3d e = g.d / g.r;
        addPair(table.at(g.key), si.dot(sj), si.dot(e) * sj.dot(e));
    });
}

// A supercell of sites x cells in which spin (s, n) is spins[s cells + n], n = (i ny + j) nz + k, at its
// site's position shifted by cell n: every pair of sites s, s' and cell offset then has one geometry in
// every cell, found once per site and used for the rows of all its cells.
struct Lattice
{
    std::size_t sites = 0, cells = 0;
    Eigen::Vector3i dims;
    std::vector<Eigen::Vector3i> cellOf;
    // Per site: the same spin in every cell and every image (k = 0 in phase mode), so that each pair
    // of two such sites gives one value.
    std::vector<char> uniform;

    std::size_t indexOf(const Eigen::Vector3i& cell) const
    {
        return (std::size_t(cell(0)) * std::size_t(dims(1)) + std::size_t(cell(1))) * std::size_t(dims(2)) +
               std::size_t(cell(2));
    }
};

bool latticeOf(const Configuration& c, Lattice& out)
{
    Lattice l;
    l.dims = Eigen::Vector3i(c.nx, c.ny, c.nz);
    if (l.dims.minCoeff() <= 0 || c.sitePositions.empty()) return false;
    l.sites = c.sitePositions.size();
    l.cells = std::size_t(c.nx) * std::size_t(c.ny) * std::size_t(c.nz);
    if (c.spins.size() != l.sites * l.cells) return false;
    l.cellOf.reserve(l.cells);
    for (int i = 0; i < c.nx; ++i)
        for (int j = 0; j < c.ny; ++j)
            for (int k = 0; k < c.nz; ++k) l.cellOf.emplace_back(i, j, k);
    l.uniform.assign(l.sites, 1);
    for (std::size_t s = 0; s < l.sites; ++s) {
        const Site& first = c.spins[s * l.cells];
        for (std::size_t n = 0; n < l.cells; ++n) {
            const Site& x = c.spins[s * l.cells + n];
            if (x.site != int(s) + 1 || x.cellIndex != l.cellOf[n] ||
                x.position != c.sitePositions[s] + l.cellOf[n].cast<double>())
                return false;
            if (x.cartesianSpin != first.cartesianSpin ||
                (c.fromPhase && (!c.k.isZero() || unitOrZero(x.moment.real()) != x.cartesianSpin)))
                l.uniform[s] = 0;
        }
    }
    out = std::move(l);
    return true;
}

// Spins of a lattice listed in another order (a file need not give them by site and cell): for each place
// site s, cell n of the lattice order, the spin that stands there. False when they are in that order
// already or form no lattice (a site or cell out of range, a position off its site, a place given twice).
bool latticeOrder(const Configuration& c, std::vector<std::size_t>& order)
{
    const Eigen::Vector3i dims(c.nx, c.ny, c.nz);
    if (dims.minCoeff() <= 0 || c.sitePositions.empty()) return false;
    const std::size_t cells = std::size_t(c.nx) * std::size_t(c.ny) * std::size_t(c.nz);
    if (c.spins.size() != c.sitePositions.size() * cells) return false;
    constexpr std::size_t kNone = std::size_t(-1);
    std::vector<std::size_t> at(c.spins.size(), kNone);
    bool inOrder = true;
    for (std::size_t i = 0; i < c.spins.size(); ++i) {
        const Site& x = c.spins[i];
        const Eigen::Vector3i& m = x.cellIndex;
        if (x.site < 1 || std::size_t(x.site) > c.sitePositions.size() || (m.array() < 0).any() ||
            (m.array() >= dims.array()).any() ||
            x.position != c.sitePositions[std::size_t(x.site - 1)] + m.cast<double>())
            return false;
        const std::size_t place =
            std::size_t(x.site - 1) * cells +
            (std::size_t(m(0)) * std::size_t(dims(1)) + std::size_t(m(1))) * std::size_t(dims(2)) + std::size_t(m(2));
        if (at[place] != kNone) return false;
        at[place] = i;
        inOrder = inOrder && place == i;
    }
    if (inOrder) return false;
    order = std::move(at);
    return true;
}

// The rows of one thread on a lattice: the partners of the site of its current rows, each with the
// sums of the rows done, added to the table when the thread leaves the site.
class LatticeRows
{
public:
    // wholeSites: the rows of a site all go to this thread, one after the other.
    // moments: the spins' complex moments in their order (phase mode), one list all threads read.
    LatticeRows(const Configuration& c, const Prepared& p, const Lattice& l, const Bins& bins, const Range& range,
                bool wholeSites, const std::vector<Eigen::Vector3cd>& moments, ShellTable& table)
        : c(c), p(p), l(l), bins(bins), range(range), wholeSites(wholeSites), cellCount(double(l.cells)),
          table(table), moments(moments)
    {
        if (!c.fromPhase) return;
        // The phase of an image a few supercells away, one sine and cosine per shift instead of per pair.
        for (int q = 0; q < kShifts * kShifts * kShifts; ++q) {
            const Eigen::Vector3d t = Eigen::Vector3d(q % kShifts - kReach, (q / kShifts) % kShifts - kReach,
                                                      q / (kShifts * kShifts) - kReach)
                                          .cwiseProduct(p.cells);
            phases[std::size_t(q)] = std::polar(1.0, kTwoPi * c.k.dot(t));
        }
    }
    LatticeRows(const LatticeRows&) = delete;
    LatticeRows& operator=(const LatticeRows&) = delete;

    // Adds the sums of the site under way to the table; called once the last row is done (it allocates,
    // so it is no destructor's work: a failure there could not be passed on).
    void finish() { flush(); }

    void row(std::size_t i)
    {
        const std::size_t site = i / l.cells, n = i % l.cells;
        if (site != current) {
            flush();
            partnersOf(site);
        }
        ++rowsDone;
        const Eigen::Vector3d& si = p.spin[i];
        const Eigen::Vector3i& cell = l.cellOf[n];
        for (Partner& q : visited) {
            // Its image in the box and the supercells it was shifted by.
            Eigen::Vector3i m = cell + q.offset, t;
            for (int a = 0; a < 3; ++a) {
                const int shift = m(a) >= 0 ? m(a) / l.dims(a) : -((l.dims(a) - 1 - m(a)) / l.dims(a));
                t(a) = shift * l.dims(a);
                m(a) -= t(a);
            }
            const std::size_t j = q.site * l.cells + l.indexOf(m);
            if (j >= i) continue; // each pair once, from the later spin
            if (q.fixed) {
                q.count += 1;
                continue;
            }
            const Eigen::Vector3d sj = c.fromPhase && !t.isZero() ? imageSpin(j, t) : p.spin[j];
            const double ss = si.dot(sj);
            q.count += 1;
            q.sumSS += ss;
            q.sumAB += si.dot(q.e) * sj.dot(q.e);
        }
    }

private:
    static constexpr int kReach = 2, kShifts = 2 * kReach + 1;

    Eigen::Vector3d imageSpin(std::size_t j, const Eigen::Vector3i& t) const
    {
        const Eigen::Vector3i q = t.cwiseQuotient(l.dims) + Eigen::Vector3i::Constant(kReach);
        if (q.minCoeff() < 0 || q.maxCoeff() >= kShifts) return spincorr::imageSpin(c, j, t.cast<double>());
        const std::complex<double> phase = phases[std::size_t((q(2) * kShifts + q(1)) * kShifts + q(0))];
        return unitOrZero((moments[j] * phase).real());
    }

    struct Partner
    {
        long long key = 0;
        Eigen::Vector3d e;
        Eigen::Vector3i offset; // of the partner's image from the row's cell
        std::size_t site = 0;
        bool fixed = false;    // both sites uniform: every pair gives ss and AB
        double ss = 0, AB = 0; // of a fixed partner
        long long count = 0;
        double sumSS = 0, sumAB = 0;
    };

    // The same pair in every cell of both sites.
    struct FixedPartner
    {
        long long key = 0;
        double ss = 0, AB = 0;
    };

    void partnersOf(std::size_t site)
    {
        current = site;
        rowsDone = 0;
        const std::size_t i = site * l.cells;
        PairGeometry g;
        const Eigen::Vector3d& fi = p.fraction[i];
        const Eigen::Vector3d& si = p.spin[i];
        bins.forCandidates(fi, (site + 1) * l.cells, [&](std::size_t j, const Eigen::Vector3d& fj,
                                                          const Eigen::Vector3d& sj, const auto& siteAndCell) {
            if (j == i || !pairGeometry(p, fi, fj, range, g)) return;
            const std::size_t s2 = siteAndCell.first, n = siteAndCell.second;
            const Eigen::Vector3d e = g.d / g.r;
            // Uniform spins are the same in every image (k = 0), so a fixed pair needs no image's phase.
            if (l.uniform[site] && l.uniform[s2]) {
                const double ss = si.dot(sj), AB = si.dot(e) * sj.dot(e);
                // A fixed partner of an earlier site pairs with every row; the others are looked at row by row.
                if (s2 < site) {
                    // A thread that takes whole sites does every row of it: the pair goes in at once.
                    if (wholeSites)
                        addPair(table.at(g.key), cellCount * ss, cellCount * AB, (long long)l.cells);
                    else
                        everyRow.push_back({g.key, ss, AB});
                    return;
                }
                Partner q;
                q.fixed = true;
                q.ss = ss;
                q.AB = AB;
                fill(q, g, e, s2, n);
                return;
            }
            Partner q;
            fill(q, g, e, s2, n);
        });
    }

    void fill(Partner& q, const PairGeometry& g, const Eigen::Vector3d& e, std::size_t s2, std::size_t n)
    {
        q.key = g.key;
        q.e = e;
        q.site = s2;
        q.offset = l.cellOf[n] - g.wrap.cwiseProduct(p.cells).cast<int>();
        visited.push_back(q);
    }

    void flush()
    {
        const double rows = double(rowsDone);
        if (rowsDone > 0)
            for (const FixedPartner& q : everyRow) addPair(table.at(q.key), rows * q.ss, rows * q.AB, (long long)rowsDone);
        for (const Partner& q : visited) {
            if (q.count == 0) continue;
            if (q.fixed)
                addPair(table.at(q.key), double(q.count) * q.ss, double(q.count) * q.AB, q.count);
            else
                addPair(table.at(q.key), q.sumSS, q.sumAB, q.count);
        }
        everyRow.clear();
        visited.clear();
        current = std::size_t(-1);
    }

    const Configuration& c;
    const Prepared& p;
    const Lattice& l;
    const Bins& bins;
    const Range& range;
    bool wholeSites;
    double cellCount;
    ShellTable& table;
    std::vector<FixedPartner> everyRow;
    std::vector<Partner> visited;
    const std::vector<Eigen::Vector3cd>& moments;
    std::array<std::complex<double>, kShifts * kShifts * kShifts> phases{};
    std::size_t current = std::size_t(-1), rowsDone = 0;
};

} // namespace

const Shell* PairSums::shellAt(double r) const
{
    auto it = std::lower_bound(shells.begin(), shells.end(), r - 0.000005,
                               [](const Shell& s, double v) { return s.r < v; });
    return it != shells.end() && std::abs(it->r - r) <= 0.000005 ? &*it : nullptr;
}

PairSums pairSums(const Configuration& c, double rmin, double rmax, SpinCorrMonitor* monitor, int threads)
{
    // Put in lattice order, the spins take the lattice's road instead of the sum over all pairs; short of
    // memory for the ordered copy they take the sum over all pairs as they stand.
    std::optional<Configuration> sorted;
    try {
        if (std::vector<std::size_t> order; latticeOrder(c, order)) {
            sorted.emplace(c);
            for (std::size_t i = 0; i < order.size(); ++i) sorted->spins[i] = c.spins[order[i]];
        }
    } catch (const std::bad_alloc&) {
        sorted.reset();
    }
    if (sorted) return pairSums(*sorted, rmin, rmax, monitor, threads);
    PairSums out;
    out.cutoff = std::min(rmax, c.maxCutoff());
    const std::size_t n = c.spins.size();
    if (monitor) monitor->begin(QStringLiteral("Calculating <S(R)>..."), (long long)n);

    Prepared p;
    p.box = c.axes;
    p.cells = Eigen::Vector3d(c.nx, c.ny, c.nz);
    for (int a = 0; a < 3; ++a) p.box.col(a) *= p.cells(a);
    if (n > 0 && p.cells.minCoeff() > 0) {
        p.fraction.reserve(n);
        p.spin.reserve(n);
        for (const Site& s : c.spins) {
            p.fraction.push_back(s.position.cwiseQuotient(p.cells));
            p.spin.push_back(s.cartesianSpin);
        }
    }

    if (threads <= 0) threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    if (n < 2000) threads = 1;
    Lattice lattice;
    const bool onLattice = !p.fraction.empty() && latticeOf(c, lattice);
    // On a lattice of many sites a thread takes a whole site (its partners found once); with few sites the
    // threads share the rows of each site.
    const std::size_t rowsPerUnit = onLattice && lattice.sites >= 4 * std::size_t(threads) ? lattice.cells : 1;
    const std::size_t units = p.fraction.empty() ? 0 : n / rowsPerUnit;
    const Bins bins(p, out.cutoff + 0.00001, onLattice ? lattice.cells : 1);
    const Range range(rmin, out.cutoff);
    std::vector<ShellTable> tables(static_cast<std::size_t>(threads));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<int> running{threads};
    std::mutex m;
    std::condition_variable finished;
    auto sumUnit = [&](std::size_t u, LatticeRows* rows, ShellTable& table) {
        for (std::size_t i = u * rowsPerUnit; i < (u + 1) * rowsPerUnit; ++i)
            if (rows)
                rows->row(i);
            else
                sumRow(c, p, bins, i, range, table);
    };
    // One copy of the moments for every thread: a copy per thread took as much memory again as the spins
    // themselves for each thread, enough to exhaust a large supercell's room.
    std::vector<Eigen::Vector3cd> moments;
    if (onLattice && c.fromPhase) {
        moments.reserve(n);
        for (const Site& s : c.spins) moments.push_back(s.moment);
    }
    auto latticeRows = [&](ShellTable& table) {
        return onLattice ? std::make_unique<LatticeRows>(c, p, lattice, bins, range, rowsPerUnit == lattice.cells,
                                                         moments, table)
                         : nullptr;
    };
    // A thread that runs out of memory (its partners, its table) stops them all; the failure is thrown
    // again on this thread once they are joined, where the caller can say so. Leaving the thread it would
    // end the program.
    std::exception_ptr failure;
    // Units are taken in ascending order and each taken unit is finished, so the rows done always form a
    // prefix of the spins, also after a cancel.
    auto work = [&](std::size_t t) {
        try {
            const std::unique_ptr<LatticeRows> rows = latticeRows(tables[t]);
            while (!stop.load(std::memory_order_relaxed)) {
                const std::size_t u = next.fetch_add(1);
                if (u >= units) break;
                sumUnit(u, rows.get(), tables[t]);
            }
            if (rows) rows->finish();
        } catch (...) {
            stop = true;
            std::lock_guard<std::mutex> lock(m);
            if (!failure) failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m);
        if (--running == 0) finished.notify_all();
    };
    // A machine short of memory may refuse a thread its stack: the rows go to the threads that started, or
    // to this thread when none did. A started thread is always joined, also when this thread throws.
    std::vector<std::thread> pool;
    struct JoinOnExit {
        std::vector<std::thread>& pool;
        std::atomic<bool>& stop;
        ~JoinOnExit()
        {
            for (std::thread& t : pool)
                if (t.joinable()) {
                    stop = true;
                    t.join();
                }
        }
    } const joinOnExit{pool, stop};
    if (threads > 1) {
        pool.reserve(std::size_t(threads));
        for (int t = 0; t < threads; ++t) {
            try {
                pool.emplace_back(work, std::size_t(t));
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        std::lock_guard<std::mutex> lock(m);
        running -= threads - int(pool.size());
    }
    if (pool.empty()) {
        // One thread: units on this thread, with the monitor between them.
        auto last = std::chrono::steady_clock::now();
        const std::unique_ptr<LatticeRows> rows = latticeRows(tables[0]);
        for (std::size_t u = next; u < units; ++u) {
            sumUnit(u, rows.get(), tables[0]);
            next = u + 1;
            const auto now = std::chrono::steady_clock::now();
            if (monitor && now - last >= monitor->pace()) {
                last = now;
                if (monitor->advance((long long)((u + 1) * rowsPerUnit))) {
                    out.cancelled = true;
                    break;
                }
            }
        }
        if (rows) rows->finish();
        running = 0;
    } else {
        {
            std::unique_lock<std::mutex> lock(m);
            while (running > 0) {
                finished.wait_for(lock, monitor ? monitor->pace() : std::chrono::milliseconds(100));
                if (running == 0 || !monitor) continue;
                lock.unlock();
                if (monitor->advance((long long)(std::min(next.load(), units) * rowsPerUnit))) {
                    out.cancelled = true;
                    stop = true;
                }
                lock.lock();
            }
        }
        for (std::thread& t : pool) t.join();
        if (failure) {
            if (monitor) monitor->end();
            std::rethrow_exception(failure);
        }
    }
    out.spinsSummed = (long long)(std::min(next.load(), units) * rowsPerUnit);
    for (long long i = 0; i < out.spinsSummed; ++i) out.selfSum += p.spin[std::size_t(i)].squaredNorm();

    std::vector<std::pair<long long, Shell>> merged;
    for (const ShellTable& t : tables) t.forEach([&](long long key, const Shell& s) { merged.push_back({key, s}); });
    std::sort(merged.begin(), merged.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [key, s] : merged) {
        if (out.shells.empty() || std::llround(out.shells.back().r * 100000.0) != key) {
            Shell shell = s;
            shell.r = double(key) / 100000.0;
            out.shells.push_back(shell);
        } else {
            Shell& b = out.shells.back();
            b.count += s.count;
            b.sumSS += s.sumSS;
            b.sumA += s.sumA;
            b.sumB += s.sumB;
        }
    }
    if (monitor) {
        monitor->advance(out.spinsSummed);
        monitor->end();
    }
    return out;
}

void correlationCurve(const PairSums& sums, double rmin, double rmax, std::vector<double>& r, std::vector<double>& s)
{
    r.clear();
    s.clear();
    for (const Shell& shell : sums.shells) {
        if (shell.r < rmin || shell.r > rmax || shell.count == 0) continue;
        r.push_back(shell.r);
        s.push_back(shell.sumSS / double(shell.count));
    }
}

} // namespace spincorr
