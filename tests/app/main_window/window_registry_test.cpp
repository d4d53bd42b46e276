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
    // A screen large enough that nothing needs moving back.
    const windowregistry::GatherRoom room{QRect(100, 50, 1000, 800), QRect(0, 0, 4000, 3000), 80};
    EXPECT_TRUE(windowregistry::gatherPlacement({}, room).empty());

    const windowregistry::GatherRoom odd{QRect(100, 50, 1001, 800), QRect(0, 0, 4000, 3000), 80};
    const auto one = windowregistry::gatherPlacement({{{300, 200}, true}}, odd);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].second, QPoint(100 + 500 + 30, 50 + 30));

    // Equal widths: the later one first.
    const windowregistry::GatherRoom narrow{QRect(100, 50, 800, 800), QRect(0, 0, 4000, 3000), 80};
    const auto placed = windowregistry::gatherPlacement(
        {{{200, 100}, false}, {{400, 100}, false}, {{200, 100}, false}, {{250, 100}, true}}, narrow);
    ASSERT_EQ(placed.size(), 4u);
    const std::vector<std::pair<int, QPoint>> expected = {
        {1, {130, 80}}, {3, {100 + 400 + 30, 80}}, {2, {160, 110}}, {0, {190, 140}}};
    EXPECT_EQ(placed, expected);
}

// On a 1600 x 900 screen under a main window that fills it, every gathered frame lies whole on the
// screen, and those kept on top below the menus: a 1,100-pixel window kept on top went to x = 849 and ran
// past the right edge.
TEST(WindowRegistry, GatheredFramesStayOnTheScreenAndBelowTheMenus)
{
    const QRect screen(0, 0, 1600, 900);
    const int menus = 60;
    const windowregistry::GatherRoom room{QRect(0, 0, 1590, 880), screen, menus};
    const std::vector<windowregistry::GatherItem> items = {
        {{1100, 600}, true}, {{700, 860}, true}, {{1590, 880}, false}, {{400, 300}, false}, {{1700, 950}, false}};
    const auto placed = windowregistry::gatherPlacement(items, room);
    ASSERT_EQ(placed.size(), items.size());
    for (const auto& [i, at] : placed) {
        const windowregistry::GatherItem& item = items[std::size_t(i)];
        const QRect frame(at, item.frame);
        const std::string what = std::to_string(item.frame.width()) + " x " + std::to_string(item.frame.height());
        EXPECT_GE(frame.left(), screen.left()) << what;
        EXPECT_GE(frame.top(), item.staysOnTop ? menus : screen.top()) << what;
        // A frame larger than the screen keeps its top left corner on it.
        if (item.frame.width() <= screen.width()) {
            EXPECT_LE(frame.right(), screen.right()) << what;
        }
        if (item.frame.height() <= screen.height() - (item.staysOnTop ? menus : 0)) {
            EXPECT_LE(frame.bottom(), screen.bottom()) << what;
        }
    }
    // The cascade is kept where it fits: the small window goes to its step from the main window's corner.
    for (const auto& [i, at] : placed) {
        if (i == 3) {
            EXPECT_EQ(at, QPoint(90, 90));
        }
    }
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
