// The profile side of the powder panel without a window: the resolution curve and the inputs each
// peak function reads.
#include "fit/pattern_panel_profile.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(PatternPanelProfile, ResolutionCurveIsTheCagliotiWidth)
{
    // At 2θ = 90° tanθ = 1 and cos²θ = 1/2: FWHM² = u + v + w + 2·Ig.
    const QVector<double> f = patternpanel::resolutionCurve({90.0, 0.0}, 0.04, -0.02, 0.01, 0.005);
    ASSERT_EQ(f.size(), 2);
    EXPECT_NEAR(f[0], std::sqrt(0.04 - 0.02 + 0.01 + 0.01), 1e-12);
    // At 2θ = 0 only w and Ig remain.
    EXPECT_NEAR(f[1], std::sqrt(0.01 + 0.005), 1e-12);
    // A negative argument is a gap, not a number.
    EXPECT_TRUE(std::isnan(patternpanel::resolutionCurve({30.0}, 0.0, 0.0, -1.0, 0.0)[0]));
}

TEST(PatternPanelProfile, OnlyTheTimeOfFlightRowsAreTimeOfFlight)
{
    for (int row = -1; row <= patternpanel::kPeakFunctionCount; ++row)
        EXPECT_EQ(patternpanel::timeOfFlightFunction(row), row == 9 || row == 10) << row;
    // A row outside the combo reads no optional group.
    const patternpanel::ProfileGroups none = patternpanel::profileGroups(-1);
    EXPECT_FALSE(none.eta || none.X || none.Y || none.S1 || none.SL || none.DL);
}

} // namespace
