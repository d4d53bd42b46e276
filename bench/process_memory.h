// The process's resident memory, for benchmarks that report what a step holds and its peak.
#pragma once

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace processmemory {

// Resident memory now, in bytes, from the kernel's page count.
inline double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The peak resident memory so far, in bytes.
inline double peakBytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) * 1024.0;
}

} // namespace processmemory
