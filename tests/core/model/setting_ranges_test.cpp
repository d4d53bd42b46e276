/*
 * Checks that the listed ranges are closed intervals and that the notes on an unusable value are
 * worded exactly. A note joins the setting's name, the value as text and the default used instead;
 * outsideNote also states the range's two ends.
 */
#include "model/setting_ranges.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A range holds its ends and nothing beyond them, not even by one step of a double; nor does it hold a
// NaN, which compares false with everything.
TEST(SettingRanges, TheEndsAreHeldAndNothingBeyond)
{
    for (const settingranges::Range& r :
         {settingranges::polarisation, settingranges::cellEfficiency, settingranges::convergence,
          settingranges::iterations, settingranges::profileRange, settingranges::labelScale,
          settingranges::labelFontSize, settingranges::labelOffset}) {
        // A failure inside the loop identifies its range only by this lower end.
        SCOPED_TRACE(r.lo);
        EXPECT_LT(r.lo, r.hi);
        EXPECT_TRUE(r.holds(r.lo));
        EXPECT_TRUE(r.holds(r.hi));
        EXPECT_TRUE(r.holds(0.5 * (r.lo + r.hi)));
        // nextafter gives the neighbouring double, so even a tiny tolerance in holds() would fail
        // here.
        EXPECT_FALSE(r.holds(std::nextafter(r.lo, -HUGE_VAL)));
        EXPECT_FALSE(r.holds(std::nextafter(r.hi, HUGE_VAL)));
        EXPECT_FALSE(r.holds(std::numeric_limits<double>::quiet_NaN()));
        EXPECT_FALSE(r.holds(-HUGE_VAL));
    }
}

TEST(SettingRanges, TheNotesSayTheValueTheRangeAndTheDefault)
{
    EXPECT_EQ(settingranges::outsideNote("general/p0", "-3", settingranges::polarisation, 1.0),
              "general/p0 = -3 lies outside -1 to 1; the default 1 is used");
    // Neither 99.99 nor 0.01 is exact in binary, so the note must print them rounded to short
    // decimals.
    EXPECT_EQ(
        settingranges::outsideNote("<settings> convergenceCriterium", "-1", settingranges::convergence, 0.01),
        "<settings> convergenceCriterium = -1 lies outside 0 to 99.99; the default 0.01 is used");
    // With true the note asks for a whole number, which 12.5 is not; with false it asks only for a
    // finite one.
    EXPECT_EQ(settingranges::noNumberNote("refinement/maxiter", "12.5", true, 50),
              "refinement/maxiter = 12.5 is no whole number; the default 50 is used");
    EXPECT_EQ(settingranges::noNumberNote("general/p0", "nan", false, 1),
              "general/p0 = nan is no finite number; the default 1 is used");
}

} // namespace
