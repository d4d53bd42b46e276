#include "spin_pairs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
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
    double d2 = 0;
};

bool pairGeometry(const Prepared& p, std::size_t i, std::size_t j, double rmin, double cutoff, PairGeometry& g)
{
    Eigen::Vector3d f = p.fraction[j] - p.fraction[i];
    for (int a = 0; a < 3; ++a) {
        // Into (-1/2, 1/2]: a pair at exactly half the box keeps +1/2 and -1/2 becomes +1/2.
        g.wrap(a) = std::ceil(f(a) - 0.5);
        f(a) -= g.wrap(a);
    }
    g.d = p.box * f;
    g.d2 = g.d.squaredNorm();
    const double reach = cutoff + 0.00001;
    if (g.d2 > reach * reach) return false;
    g.key = std::llround(std::sqrt(g.d2) * 100000.0);
    const double r = double(g.key) / 100000.0;
    return r <= cutoff && r >= rmin + 0.00001;
}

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

void sumRow(const Configuration& c, const Prepared& p, std::size_t i, double rmin, double cutoff, ShellTable& table)
{
    const Eigen::Vector3d& si = p.spin[i];
    PairGeometry g;
    for (std::size_t j = 0; j < i; ++j) {
        if (!pairGeometry(p, i, j, rmin, cutoff, g)) continue;
        // Partner j stands for its image shifted by -wrap supercells.
        const Eigen::Vector3d sj =
            c.fromPhase && !g.wrap.isZero() ? imageSpin(c, j, -g.wrap.cwiseProduct(p.cells)) : p.spin[j];
        const Eigen::Vector3d e = g.d / std::sqrt(g.d2);
        addPair(table.at(g.key), si.dot(sj), si.dot(e) * sj.dot(e));
    }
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
    LatticeRows(const Configuration& c, const Prepared& p, const Lattice& l, double rmin, double cutoff, ShellTable& table)
        : c(c), p(p), l(l), rmin(rmin), cutoff(cutoff), table(table)
    {
        if (!c.fromPhase) return;
        moments.reserve(c.spins.size());
        for (const Site& s : c.spins) moments.push_back(s.moment);
        // The phase of an image a few supercells away, one sine and cosine per shift instead of per pair.
        for (int q = 0; q < kShifts * kShifts * kShifts; ++q) {
            const Eigen::Vector3d t = Eigen::Vector3d(q % kShifts - kReach, (q / kShifts) % kShifts - kReach,
                                                      q / (kShifts * kShifts) - kReach)
                                          .cwiseProduct(p.cells);
            phases[std::size_t(q)] = std::polar(1.0, kTwoPi * c.k.dot(t));
        }
    }
    ~LatticeRows() { flush(); }
    LatticeRows(const LatticeRows&) = delete;
    LatticeRows& operator=(const LatticeRows&) = delete;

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

    void partnersOf(std::size_t site)
    {
        current = site;
        rowsDone = 0;
        const std::size_t i = site * l.cells;
        PairGeometry g;
        for (std::size_t s2 = 0; s2 <= site; ++s2)
            for (std::size_t n = 0; n < l.cells; ++n) {
                const std::size_t j = s2 * l.cells + n;
                if (j == i || !pairGeometry(p, i, j, rmin, cutoff, g)) continue;
                Partner q;
                q.key = g.key;
                q.e = g.d / std::sqrt(g.d2);
                q.site = s2;
                const Eigen::Vector3d t = -g.wrap.cwiseProduct(p.cells);
                q.offset = l.cellOf[n] + t.cast<int>();
                q.fixed = l.uniform[site] && l.uniform[s2];
                if (q.fixed) {
                    const Eigen::Vector3d sj = c.fromPhase && !t.isZero() ? spincorr::imageSpin(c, j, t) : p.spin[j];
                    q.ss = p.spin[i].dot(sj);
                    q.AB = p.spin[i].dot(q.e) * sj.dot(q.e);
                }
                // A fixed partner of an earlier site pairs with every row; the others are looked at row by row.
                (q.fixed && s2 < site ? everyRow : visited).push_back(q);
            }
    }

    void flush()
    {
        for (Partner& q : everyRow) q.count = (long long)rowsDone;
        for (const std::vector<Partner>* list : {&everyRow, &visited})
            for (const Partner& q : *list) {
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
    double rmin, cutoff;
    ShellTable& table;
    std::vector<Partner> everyRow, visited;
    std::vector<Eigen::Vector3cd> moments;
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
                sumRow(c, p, i, rmin, out.cutoff, table);
    };
    auto latticeRows = [&](ShellTable& table) {
        return onLattice ? std::make_unique<LatticeRows>(c, p, lattice, rmin, out.cutoff, table) : nullptr;
    };
    // Units are taken in ascending order and each taken unit is finished, so the rows done always form a
    // prefix of the spins, also after a cancel.
    auto work = [&](std::size_t t) {
        {
            const std::unique_ptr<LatticeRows> rows = latticeRows(tables[t]);
            while (!stop.load(std::memory_order_relaxed)) {
                const std::size_t u = next.fetch_add(1);
                if (u >= units) break;
                sumUnit(u, rows.get(), tables[t]);
            }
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
