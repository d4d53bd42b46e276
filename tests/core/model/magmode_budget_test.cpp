// The cell budget: the counts a cell generation multiplies, checked against the fixed cap and the free
// memory before any atom is made.
#include "model/magmode_budget.h"

#include "model/atominfo.h"
#include "model/magmode.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

cellbudget::Counts counts(std::size_t sites, std::size_t ops, std::size_t magnetic = 0, std::size_t magOps = 1,
                          std::size_t domains = 1)
{
    cellbudget::Counts c;
    c.sites = sites;
    c.operations = ops;
    c.magneticSites = magnetic;
    c.magneticOperations = magOps;
    c.domains = domains;
    return c;
}

} // namespace

TEST(CellBudget, RefusesPastTheCapAndNamesTheCounts)
{
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 3;
    struct Case
    {
        const char* name;
        cellbudget::Counts c;
        std::size_t freeBytes;
        bool refused;
        const char* named; // a count the message must hold
    };
    const Case cases[] = {
        {"12,000 sites in Fm-3m", counts(12000, 192), 0, false, ""},
        {"60,000 sites in Fd-3m", counts(60000, 192), 0, true, "11,520,000"},
        {"at the cap", counts(20000, 200), 0, false, ""},
        {"one past the cap", counts(20001, 200), 0, true, "20,001 sites"},
        {"magnetic cells count too", counts(10000, 192, 10000, 192, 2), 0, true, "3,840,000 magnetic atoms"},
        {"domains multiply", counts(1000, 48, 1000, 48, 4), 0, false, ""},
        {"products saturate", counts(huge, huge), 0, true, "sites"},
        {"little free memory", counts(1000, 48), 50 * 1024 * 1024, true, "free memory (50 MB)"},
        {"plenty of free memory", counts(1000, 48), std::size_t(64) << 30, false, ""},
    };
    for (const Case& k : cases) {
        const QString why = cellbudget::problem(k.c, k.freeBytes);
        EXPECT_EQ(!why.isEmpty(), k.refused) << k.name << ": " << why.toStdString();
        if (k.refused) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(k.named))) << k.name << ": " << why.toStdString();
        }
    }
    EXPECT_EQ(cellbudget::cellAtoms(counts(huge, huge)), std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(cellbudget::limit(0), cellbudget::kMaxCellAtoms);
    EXPECT_EQ(cellbudget::limit(std::size_t(1) << 40), cellbudget::kMaxCellAtoms);
    EXPECT_EQ(cellbudget::limit(4 * cellbudget::bytesPerAtom()), 3u);
    EXPECT_GT(cellbudget::freeMemory(), 0u);
}

TEST(CellBudget, ALoweredLimitRefusesAFewSitesAndIsLiftedAgain)
{
    cellbudget::overrideLimit(1000);
    const QString why = cellbudget::problem(counts(20, 192), std::size_t(64) << 30);
    EXPECT_TRUE(why.contains(QLatin1String("3,840 atoms"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QLatin1String("at most 1,000 atoms"))) << why.toStdString();
    EXPECT_TRUE(cellbudget::problem(counts(5, 192), 0).isEmpty()); // 960
    cellbudget::overrideLimit(0);
    EXPECT_TRUE(cellbudget::problem(counts(20, 192), 0).isEmpty());
}

TEST(CellBudget, CountsOfAPhaseAndNoCellPastTheCap)
{
    MagMode p;
    // 10,001 sites under 400 (repeated) operations: 4,000,400 images, past the cap.
    p.operators.assign(400, Symmetry_operator());
    for (int i = 0; i < 10001; ++i)
        p.sites.push_back(new AtomInfo("FE", Eigen::Vector3d(0.5, 0.5, 0.5), 0.945, 0, 1, 0));
    p.sites.push_back(nullptr); // a row without a record adds nothing
    p.magneticSites = {0, 1, 2};
    p.operatorRotations.assign(8, Eigen::Matrix3d::Identity());
    p.magneticDomains.push_back(p.magneticDomains.front());
    const cellbudget::Counts c = cellbudget::ofPhase(p);
    EXPECT_EQ(c.sites, 10001u);
    EXPECT_EQ(c.operations, 400u);
    EXPECT_EQ(c.magneticSites, 3u);
    EXPECT_EQ(c.magneticOperations, 8u);
    EXPECT_EQ(c.domains, 2u);
    EXPECT_EQ(cellbudget::magneticAtoms(c), 48u);

    AtomInfo* kept = new AtomInfo("O", Eigen::Vector3d(0.1, 0.2, 0.3), 0.58, 0, 1, 0);
    p.cellAtoms.push_back(kept);
    p.rebuildCell = true;
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 1u);
    EXPECT_EQ(p.cellAtoms.front(), kept);
    EXPECT_EQ(p.cellAtoms.front()->label, "O");

    // 10,001 magnetic sites under 400 magnetic operations, two domains: past the cap, no magnetic cell.
    p.operators.assign(1, Symmetry_operator());
    p.magneticSites.clear();
    for (int i = 0; i < 10001; ++i)
        p.magneticSites.push_back(i);
    p.operatorRotations.assign(400, Eigen::Matrix3d::Identity());
    p.magneticCellAtoms.assign(1, {});
    EXPECT_FALSE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms.size(), 1u);
    EXPECT_TRUE(p.magneticCellAtoms.front().empty());
}

// The free memory is what the kernel estimates available (page cache included), not only the unused pages:
// on a machine whose memory is mostly cache the unused pages alone refused cells that fit many times over.
TEST(CellBudget, FreeMemoryIsTheKernelsAvailableEstimate)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kb = -1;
    while (meminfo >> key) {
        long long value = 0;
        if (!(meminfo >> value)) break;
        meminfo.ignore(64, '\n');
        if (key == "MemAvailable:") kb = value;
    }
    if (kb < 0) GTEST_SKIP() << "no MemAvailable line";
    const double expected = double(kb) * 1024, got = double(cellbudget::freeMemory());
    // Other processes change it between the two reads; not by half a gigabyte in that time.
    EXPECT_LT(std::abs(got - expected), 512.0 * 1024 * 1024) << got << " " << expected;
}

// Under a limit on address space (`ulimit -v`) the free memory is the room left under it, less what is kept
// for the 3-D views: measured here by mapping blocks until the limit refuses one. Run in a child process,
// whose limit leaves the test program as it was.
TEST(CellBudgetDeathTest, UnderAnAddressSpaceLimitTheFreeMemoryIsTheRoomLeftLessTheViewsShare)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::size_t MiB = 1024 * 1024;
    EXPECT_EXIT(
        {
            const std::size_t before = cellbudget::addressSpaceRoom();
            if (before != std::numeric_limits<std::size_t>::max()) std::_Exit(2); // a limit set outside
            // The limit: what is mapped now and 256 MB more.
            std::ifstream statm("/proc/self/statm");
            unsigned long long pages = 0;
            statm >> pages;
            rlimit r{};
            getrlimit(RLIMIT_AS, &r);
            r.rlim_cur = rlim_t(pages * std::size_t(sysconf(_SC_PAGESIZE)) + 256 * MiB);
            if (setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(3);
            const std::size_t room = cellbudget::addressSpaceRoom();
            cellbudget::keepForViews(100 * MiB);
            const std::size_t free = cellbudget::freeMemory();
            cellbudget::keepForViews(300 * MiB);
            const std::size_t none = cellbudget::freeMemory();
            // Brute force: 1 MB blocks mapped until the limit refuses the next.
            std::size_t mapped = 0;
            while (mmap(nullptr, MiB, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED)
                mapped += MiB;
            const auto near = [](std::size_t x, std::size_t y) { return (x > y ? x - y : y - x) <= 8 * MiB; };
            const bool ok = near(room, mapped) && near(free, mapped - 100 * MiB) && none == 1;
            std::fprintf(stderr, "room %zu mapped %zu free %zu none %zu\n", room, mapped, free, none);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
