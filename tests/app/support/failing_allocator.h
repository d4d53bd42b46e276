#pragma once

// Allocation failure on request, for the roads that must survive it: this test program's operator new
// throws std::bad_alloc for the first request of exactly `bytes` made while a FailingAllocation lives
// (once only, so that the message box that says so can be made), and serves every other request. A test
// names the size of the allocation it means, as the list of a generated cell of n atoms: n pointers.
#include <cstddef>

class FailingAllocation
{
public:
    explicit FailingAllocation(std::size_t bytes);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the failure happened, and the size it refused.
    bool failed() const;
    std::size_t refusedBytes() const;
};
