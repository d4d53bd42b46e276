#include "failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

namespace {

std::atomic<std::size_t> armedFrom{0}; // the size refused; 0: not armed
std::atomic<bool> orLarger{false};
std::atomic<std::thread::id> armedThread{};
std::atomic<bool> othersOnly{false}; // the requests of every thread but the armed one count
std::atomic<std::size_t> refused{0};
std::atomic<int> toServe{0}; // matching requests served before the one refused
std::function<void()> witness; // set and read on the armed thread only

bool matches(std::size_t n, std::size_t from)
{
    if (from == 0 || (n != from && !(orLarger && n > from))) return false;
    return (std::this_thread::get_id() == armedThread.load()) != othersOnly.load();
}

} // namespace

FailingAllocation::FailingAllocation(std::size_t bytes, Match match, int served, Threads threads)
{
    refused = 0;
    toServe = served;
    orLarger = match == Match::AtLeast;
    othersOnly = threads == Threads::Others;
    armedThread = std::this_thread::get_id();
    armedFrom = bytes;
}

FailingAllocation::~FailingAllocation()
{
    armedFrom = 0;
    witness = nullptr;
}

void FailingAllocation::atRefusal(std::function<void()> look)
{
    witness = std::move(look);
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
    if (matches(n, from) && toServe.fetch_sub(1) <= 0 && armedFrom.compare_exchange_strong(from, 0)) {
        refused = n;
        if (witness) std::exchange(witness, nullptr)();
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// The nothrow form is served from the same heap, so that every block the replaced delete frees came from
// malloc (the sanitizers' own nothrow new would not match it).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
