/*
 * Checks a daily dark period given by two clock times: whether a moment falls inside it, and how
 * many milliseconds remain until it next starts or ends.
 */
#include "widgets/darkperiod.h"

#include <gtest/gtest.h>

namespace {

struct DarkCase
{
    // The initialisers below follow this order, while isDark takes now first.
    QTime from, till, now;
    bool dark;
};

TEST(DarkPeriod, BothEndsInclusiveAndWrapsPastMidnight)
{
    // Equal ends mean dark all day: 9:30 to 9:30 holds at both 3:00 and 21:00.
    const DarkCase cases[] = {
        {{18, 0}, {6, 0}, {23, 0}, true},  {{18, 0}, {6, 0}, {5, 59}, true}, {{18, 0}, {6, 0}, {12, 0}, false},
        {{18, 0}, {6, 0}, {18, 0}, true},  {{18, 0}, {6, 0}, {6, 0}, true},  {{18, 0}, {6, 0}, {6, 1}, false},
        {{8, 0}, {17, 0}, {8, 0}, true},   {{8, 0}, {17, 0}, {17, 0}, true}, {{8, 0}, {17, 0}, {7, 59}, false},
        {{8, 0}, {17, 0}, {17, 1}, false}, {{9, 30}, {9, 30}, {3, 0}, true}, {{9, 30}, {9, 30}, {21, 0}, true},
    };
    for (const DarkCase& c : cases)
        EXPECT_EQ(darkperiod::isDark(c.now, c.from, c.till), c.dark)
            << c.from.toString().toStdString() << "-" << c.till.toString().toStdString() << " at "
            << c.now.toString().toStdString();
}

TEST(DarkPeriod, TimerRunsToTheNextBoundary)
{
    constexpr int hour = 3'600'000;
    const QTime from(18, 0), till(6, 0);
    EXPECT_EQ(darkperiod::msecsToNextBoundary({12, 0}, from, till), 6 * hour);
    EXPECT_EQ(darkperiod::msecsToNextBoundary({3, 0}, from, till), 3 * hour);
    // The wait crosses midnight: 4 hours from 20:00 to 24:00, then 6 more to till.
    EXPECT_EQ(darkperiod::msecsToNextBoundary({20, 0}, from, till), 10 * hour);
    // At a boundary the timer aims at the other one, never at zero.
    EXPECT_EQ(darkperiod::msecsToNextBoundary({18, 0}, from, till), 12 * hour);
    EXPECT_EQ(darkperiod::msecsToNextBoundary({6, 0}, from, till), 12 * hour);
}

} // namespace
