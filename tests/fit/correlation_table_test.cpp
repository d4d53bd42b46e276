// The correlation viewer's marks, labels and colours without the window.
#include "fit/correlation_table.h"

#include "widgets/app_settings.h"

#include <gtest/gtest.h>

using namespace correlations;

TEST(CorrelationTable, MarksStrictlyAboveTheThresholdOfTheShownText)
{
    struct Case
    {
        double value;
        double threshold;
        bool marked;
    };
    // Thresholds are percentages of the magnitude, so -0.75 counts as 75 and passes 70. The
    // comparison runs on the text from cellText: 0.70000004 exceeds 70 % as a number yet must stay
    // unmarked, while 0.700001 is marked.
    const std::vector<Case> cases = {
        {0.7, 70, false},        {0.700001, 70, true},   {-0.75, 70, true},    {0.70000004, 70, false},
        {1.0, 99.99, true},      {0.99991, 99.99, true}, {0.9999, 99.99, false}, {0.0, 0, false},
        {-1e-6, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMarked(cellText(c.value), c.threshold, true), c.marked) << c.value << " at " << c.threshold;
    EXPECT_FALSE(isMarked("0.95", 70, false)); // the covariance view marks nothing
    // Text that is not a number stays unmarked even at threshold 0.
    EXPECT_FALSE(isMarked("x", 0, true));
}

TEST(CorrelationTable, LabelsOfTheRefinedPositionsWithoutMarkup)
{
    // Non-zero flags at positions 0, 2 and 3 pick the names; the fifth flag is zero and has no
    // name.
    const Eigen::VectorXi flags = (Eigen::VectorXi(5) << 1, 0, 1, 1, 0).finished();
    const QStringList names = {"scale", "A1x", "B<sub>ov</sub>", "M1rx ph2"};
    EXPECT_EQ(headerLabels(flags, names), QStringList({"scale", "Bov", "M1rx ph2"}));
    // An unclosed tag swallows the rest of the text, so the d is lost too.
    EXPECT_EQ(stripMarkup("a<b>c<d"), "ac");
}

TEST(CorrelationTable, ColoursOfTheTheme)
{
    App_settings p;
    // The last argument is alpha: 50 with the flag false, 100 with it true, where the plain
    // background is dark.
    EXPECT_EQ(markColour(p, "Blue", false), QColor(0, 126, 249, 50));
    EXPECT_EQ(markColour(p, "Red", true), QColor(255, 81, 91, 100));
    EXPECT_EQ(markColour(p, "Yellow", false), QColor(255, 197, 68, 50));
    EXPECT_EQ(plainColour(false), QColor(255, 255, 255));
    EXPECT_EQ(plainColour(true), QColor(49, 51, 55));
}
