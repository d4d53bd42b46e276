#include "magmode_budget.h"

#include "atominfo.h"
#include "magmode.h"

#include <QFile>
#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace cellbudget {

namespace {

std::size_t times(std::size_t a, std::size_t b)
{
    if (a == 0 || b == 0) return 0;
    if (a > std::numeric_limits<std::size_t>::max() / b) return std::numeric_limits<std::size_t>::max();
    return a * b;
}

std::size_t plus(std::size_t a, std::size_t b)
{
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

std::size_t limitOverride = 0;
std::size_t keptForViews = 0;

// Thousands grouped with commas whatever the locale: "11,520,000".
QString number(std::size_t n)
{
    QString digits = QString::number(static_cast<qulonglong>(n));
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

} // namespace

std::size_t bytesPerAtom()
{
    // The record in its own allocation, the pointer and the same-atom grid, and about as much again for
    // what the view makes of the atom after the build.
    return 2 * sizeof(AtomInfo) + 64;
}

Counts ofPhase(const MagMode& phase)
{
    Counts c;
    c.sites = static_cast<std::size_t>(
        std::count_if(phase.sites.begin(), phase.sites.end(), [](const AtomInfo* s) { return s != nullptr; }));
    c.operations = std::max<std::size_t>(phase.activeOperators().size(), 1);
    c.magneticSites = phase.magneticSites.size();
    if (phase.useMSG)
        c.magneticOperations = phase.magneticSpaceGroup.bnsOperators.size();
    else if (phase.useMSSG)
        c.magneticOperations = static_cast<std::size_t>(phase.magneticSuperSpaceGroup.operators.size());
    else
        c.magneticOperations = phase.operatorRotations.size();
    c.magneticOperations = std::max<std::size_t>(c.magneticOperations, 1);
    c.domains = std::max<std::size_t>(phase.magneticDomains.size(), 1);
    return c;
}

std::size_t cellAtoms(const Counts& c)
{
    return times(c.sites, std::max<std::size_t>(c.operations, 1));
}

std::size_t magneticAtoms(const Counts& c)
{
    return times(times(c.magneticSites, std::max<std::size_t>(c.magneticOperations, 1)),
                 std::max<std::size_t>(c.domains, 1));
}

std::size_t limit(std::size_t freeBytes)
{
    if (freeBytes == 0) return kMaxCellAtoms;
    // Three quarters of what is free (bytesPerAtom is already the peak of a build): the rest of the
    // model, the view and the system keep a quarter.
    return std::min(kMaxCellAtoms, freeBytes / 4 * 3 / bytesPerAtom());
}

std::size_t addressSpaceRoom()
{
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
    const std::size_t limit = static_cast<std::size_t>(r.rlim_cur);
    // The first number of statm: the pages this process has mapped, which is what the limit counts.
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return limit;
    bool ok = false;
    const qulonglong pages = f.readLine(256).simplified().split(' ').value(0).toULongLong(&ok);
    const long size = sysconf(_SC_PAGESIZE);
    if (!ok || size <= 0) return limit;
    const std::size_t mapped = times(static_cast<std::size_t>(pages), static_cast<std::size_t>(size));
    return mapped < limit ? limit - mapped : 0;
}

void keepForViews(std::size_t bytes)
{
    keptForViews = bytes;
}

namespace {

std::size_t systemFreeMemory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (f.open(QIODevice::ReadOnly)) {
        // A small file of lines "MemAvailable:   123456 kB". It reports no size, so that atEnd() holds
        // before the first read: the lines are read until one comes back empty.
        for (int i = 0; i < 64; ++i) {
            const QByteArray line = f.readLine(256).simplified();
            if (line.isEmpty()) break;
            if (!line.startsWith("MemAvailable:")) continue;
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            const qulonglong kb = parts.value(1).toULongLong(&ok);
            if (ok && kb > 0) return static_cast<std::size_t>(std::min<qulonglong>(kb, ~0ull / 1024) * 1024);
        }
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) return times(static_cast<std::size_t>(pages), static_cast<std::size_t>(size));
    return 0;
}

} // namespace

std::size_t freeMemory()
{
    const std::size_t system = systemFreeMemory();
    const std::size_t room = addressSpaceRoom();
    if (room == std::numeric_limits<std::size_t>::max()) return system;
    // 1 rather than 0, which would read as "not known": nothing is left.
    const std::size_t left = room > keptForViews ? room - keptForViews : 1;
    return system == 0 ? left : std::min(system, left);
}

QString problem(const Counts& c, std::size_t freeBytes)
{
    const std::size_t nuclear = cellAtoms(c);
    const std::size_t magnetic = magneticAtoms(c);
    const std::size_t total = plus(nuclear, magnetic);
    const std::size_t allowed = limitOverride > 0 ? limitOverride : limit(freeBytes);
    if (total <= allowed) return QString();
    QString text = QStringLiteral("The cell is not built: %1 sites × %2 operations make up to %3 atoms")
                       .arg(number(c.sites), number(c.operations), number(nuclear));
    if (magnetic > 0)
        text += QStringLiteral(", and %1 magnetic sites × %2 operations × %3 domains up to %4 magnetic atoms")
                    .arg(number(c.magneticSites), number(c.magneticOperations), number(c.domains),
                         number(magnetic));
    text += allowed < kMaxCellAtoms && limitOverride == 0
                ? QStringLiteral("; the free memory (%1 MB) allows %2 atoms.")
                      .arg(number(freeBytes / (1024 * 1024)), number(allowed))
                : QStringLiteral("; at most %1 atoms are built.").arg(number(allowed));
    return text;
}

void overrideLimit(std::size_t atoms)
{
    limitOverride = atoms;
}

} // namespace cellbudget
