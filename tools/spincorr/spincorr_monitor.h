#pragma once

#include <QString>
#include <chrono>

// What a long spin-correlation calculation tells the one who runs it, and how it learns of a cancel: the
// window shows a progress dialog through it, tests run without one. Calls come from the thread that
// started the calculation, at most every pace() while it runs.
class SpinCorrMonitor
{
public:
    virtual ~SpinCorrMonitor() = default;
    // A calculation of `maximum` steps starts.
    virtual void begin(const QString& label, long long maximum) = 0;
    // `done` of the steps are finished (process pending events here); true asks the calculation to stop,
    // keeping what it has made.
    virtual bool advance(long long done) = 0;
    // The calculation ended (finished or stopped).
    virtual void end() {}
    // The least time between two calls of advance.
    virtual std::chrono::milliseconds pace() const { return std::chrono::milliseconds(100); }
};
