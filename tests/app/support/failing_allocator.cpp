#include "failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> armedFrom{0}; // the size refused; 0: not armed
std::atomic<std::size_t> refused{0};

} // namespace

FailingAllocation::FailingAllocation(std::size_t bytes)
{
    refused = 0;
    armedFrom = bytes;
}

FailingAllocation::~FailingAllocation()
{
    armedFrom = 0;
}

bool FailingAllocation::failed() const
{
    return refused != 0;
}

std::size_t FailingAllocation::refusedBytes() const
{
    return refused;
}

void* operator new(std::size_t n)
{
    std::size_t from = armedFrom.load();
    if (from != 0 && n == from && armedFrom.compare_exchange_strong(from, 0)) {
        refused = n;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
