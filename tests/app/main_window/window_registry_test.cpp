// The book-keeping of the tool windows: the open windows by kind and the placement of "Gather open
// windows".
#include "app/main_window/window_registry.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowRegistry, LatestNamesTheLastOpenWindowOrNothing)
{
    QWidget w1, w2, w3, other;
    windowregistry::OpenWindows open;
    const QString kind = QStringLiteral("actionPowder_pattern");
    open.add(kind, &w1);
    open.add(QStringLiteral("actionScale"), &other);
    open.add(kind, &w2);
    open.add(kind, &w3);
    EXPECT_EQ(open.latest(kind), &w3);
    open.forget(&w3);
    EXPECT_EQ(open.latest(kind), &w2);
    open.forget(&w1); // not the last: the latest stays
    EXPECT_EQ(open.latest(kind), &w2);
    EXPECT_EQ(open.all(kind), std::vector<QWidget*>{&w2});
    open.forget(&w1); // already gone: nothing changes
    EXPECT_EQ(open.all(kind).size(), 1u);
    open.forget(&w2);
    EXPECT_EQ(open.latest(kind), nullptr);
    EXPECT_TRUE(open.all(kind).empty());
    EXPECT_EQ(open.latest(QStringLiteral("actionScale")), &other); // another kind is untouched
}

TEST(WindowRegistry, AWindowDeletedWithoutItsCloseLeavesTheOpenWindows)
{
    windowregistry::OpenWindows open;
    QWidget kept;
    auto* gone = new QWidget;
    open.add(QStringLiteral("a"), &kept);
    open.add(QStringLiteral("b"), gone);
    delete gone;
    EXPECT_EQ(open.latest(QStringLiteral("b")), nullptr);
    const auto every = open.everyOpen();
    ASSERT_EQ(every.size(), 1u);
    EXPECT_EQ(every[0].first, QStringLiteral("a"));
    EXPECT_EQ(every[0].second, &kept);
}

TEST(WindowRegistry, GatherWidestFirstAndStayOnTopFromTheMiddle)
{
    const QPoint main(100, 50);
    EXPECT_TRUE(windowregistry::gatherPlacement({}, main, 1000).empty());

    const auto one = windowregistry::gatherPlacement({{300, true}}, main, 1001);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].second, QPoint(100 + 500 + 30, 50 + 30));

    // Equal widths: the later one first.
    const auto placed =
        windowregistry::gatherPlacement({{200, false}, {400, false}, {200, false}, {250, true}}, main, 800);
    ASSERT_EQ(placed.size(), 4u);
    const std::vector<std::pair<int, QPoint>> expected = {
        {1, {130, 80}}, {3, {100 + 400 + 30, 80}}, {2, {160, 110}}, {0, {190, 140}}};
    EXPECT_EQ(placed, expected);
}

} // namespace

namespace {

TEST(WindowRegistry, FitIntoMovesFirstAndShrinksOnlyWhatIsTooLarge)
{
    const QRect screen(0, 0, 1600, 1000);
    EXPECT_EQ(windowregistry::fitInto({200, 200, 981, 824}, screen), QRect(200, 176, 981, 824));
    EXPECT_EQ(windowregistry::fitInto({200, 200, 1644, 845}, screen), QRect(0, 155, 1600, 845));
    EXPECT_EQ(windowregistry::fitInto({-50, -20, 400, 300}, screen), QRect(0, 0, 400, 300));
    EXPECT_EQ(windowregistry::fitInto({100, 100, 400, 300}, screen), QRect(100, 100, 400, 300));
    EXPECT_EQ(windowregistry::fitInto({3000, 100, 400, 300}, QRect(1600, 0, 1280, 1024)),
              QRect(2480, 100, 400, 300));
}

} // namespace
