#include "spin_pairs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <new>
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

void sumRow(const Configuration& c, const Prepared& p, std::size_t i, double rmin, double cutoff, ShellTable& table)
{
    const double lowest = rmin + 0.00001;
    const double reach2 = (cutoff + 0.00001) * (cutoff + 0.00001);
    const Eigen::Vector3d& si = p.spin[i];
    for (std::size_t j = 0; j < i; ++j) {
        Eigen::Vector3d f = p.fraction[j] - p.fraction[i];
        Eigen::Vector3d wrap;
        for (int a = 0; a < 3; ++a) {
            // Into (-1/2, 1/2]: a pair at exactly half the box keeps +1/2 and -1/2 becomes +1/2.
            wrap(a) = std::ceil(f(a) - 0.5);
            f(a) -= wrap(a);
        }
        const Eigen::Vector3d d = p.box * f;
        const double d2 = d.squaredNorm();
        if (d2 > reach2) continue;
        const long long key = std::llround(std::sqrt(d2) * 100000.0);
        const double r = double(key) / 100000.0;
        if (r > cutoff || r < lowest) continue;
        Eigen::Vector3d sj = p.spin[j];
        if (c.fromPhase && !wrap.isZero()) {
            // Partner j stands for its image shifted by -wrap supercells.
            const Eigen::Vector3d t = -wrap.cwiseProduct(p.cells);
            sj = unitOrZero((c.spins[j].moment * std::polar(1.0, kTwoPi * c.k.dot(t))).real());
        }
        const Eigen::Vector3d e = d / std::sqrt(d2);
        const double A = si.dot(e), B = sj.dot(e), ss = si.dot(sj);
        const double a = 2.0 * (ss - A * B);
        Shell& s = table.at(key);
        s.count += 1;
        s.sumSS += ss;
        s.sumA += a;
        s.sumB += 4.0 * A * B - a;
    }
}

} // namespace

const Shell* PairSums::shellAt(double r) const
{
    auto it = std::lower_bound(shells.begin(), shells.end(), r - 0.000005,
                               [](const Shell& s, double v) { return s.r < v; });
    return it != shells.end() && std::abs(it->r - r) <= 0.000005 ? &*it : nullptr;
}

PairSums pairSums(const Configuration& c, double rmin, double rmax, SpinCorrMonitor* monitor, int threads)
{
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
    std::vector<ShellTable> tables(static_cast<std::size_t>(threads));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<int> running{threads};
    std::mutex m;
    std::condition_variable finished;
    // Rows are taken in ascending order and each taken row is finished, so the rows done always form a
    // prefix of the spins, also after a cancel.
    auto work = [&](std::size_t t) {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1);
            if (i >= n || p.fraction.empty()) break;
            sumRow(c, p, i, rmin, out.cutoff, tables[t]);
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
        // One thread: rows on this thread, with the monitor between rows.
        auto last = std::chrono::steady_clock::now();
        for (std::size_t i = next; i < n && !p.fraction.empty(); ++i) {
            sumRow(c, p, i, rmin, out.cutoff, tables[0]);
            next = i + 1;
            const auto now = std::chrono::steady_clock::now();
            if (monitor && now - last >= monitor->pace()) {
                last = now;
                if (monitor->advance((long long)i + 1)) {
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
                if (monitor->advance((long long)std::min(next.load(), n))) {
                    out.cancelled = true;
                    stop = true;
                }
                lock.lock();
            }
        }
        for (std::thread& t : pool) t.join();
    }
    out.spinsSummed = (long long)std::min(next.load(), n);
    if (p.fraction.empty()) out.spinsSummed = 0;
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
