/*
 * Both functions work on milliseconds since midnight and keep no state; a period may wrap past
 * midnight.
 */
#include "darkperiod.h"

#include <algorithm>

namespace darkperiod {

namespace {
constexpr int day = 86'400'000;
}

bool isDark(QTime t, QTime from, QTime till)
{
    const int now = t.msecsSinceStartOfDay();
    const int a = from.msecsSinceStartOfDay();
    const int b = till.msecsSinceStartOfDay();
    if (a < b) return a <= now && now <= b;
    return now >= a || now <= b;
}

int msecsToNextBoundary(QTime now, QTime from, QTime till)
{
    const int t = now.msecsSinceStartOfDay();
    const int dFrom = from.msecsSinceStartOfDay() - t;
    const int dTill = till.msecsSinceStartOfDay() - t;
    if (dFrom > 0 && dTill > 0) return std::min(dFrom, dTill);
    if (dFrom > 0) return dFrom;
    // An end reached exactly now counts as passed, so the wait is never 0. At 23:00 with ends
    // 20:00 and 06:00 the differences are -3 h and -17 h, which gives 7 h.
    if (dTill > 0) return dTill;
    // Both boundaries have passed today: the earlier one, tomorrow.
    return std::min(dFrom, dTill) + day;
}

} // namespace darkperiod
