#pragma once

// Allocation failure on request, for the roads that must survive it: while a FailingAllocation lives, this
// test program's operator new throws std::bad_alloc for the first request it matches (once only, so that
// the message box that says so can be made) and serves every other request. Only requests made on the
// thread that armed it count: the roads run on the window's thread, and Qt's own threads go on unharmed.
//  - Exactly: a request of exactly `bytes`, as the list of a generated cell of n atoms: n pointers.
//  - AtLeast: the first request of `bytes` or more, for a cell whose list is a size too common to name
//    (a road of small records): the test makes its cell the largest thing the road allocates.
// `served` matching requests are served first: a road that makes several such requests is failed at each
// of them in turn. With Threads::Others only the requests of the other threads count instead, for a
// calculation whose workers run out of memory while the thread that started them waits.
#include <cstddef>
#include <functional>

class FailingAllocation
{
public:
    enum class Match { Exactly, AtLeast };
    enum class Threads { Armed, Others };

    explicit FailingAllocation(std::size_t bytes, Match match = Match::Exactly, int served = 0,
                               Threads threads = Threads::Armed);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Called once, at the refusal and before it is thrown, to look at what exists then (what it allocates
    // is served).
    void atRefusal(std::function<void()> look);

    // Whether the failure happened, and the size it refused.
    bool failed() const;
    std::size_t refusedBytes() const;
};
