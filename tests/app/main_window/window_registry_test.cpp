// The book-keeping of the tool windows: the open windows by kind and the placement of "Gather open
// windows".
#include "app/main_window/window_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
    EXPECT_EQ(one[0].second, QRect(QPoint(100 + 500 + 30, 50 + 30), QSize(300, 200)));

    // Equal widths: the later one first.
    const windowregistry::GatherRoom narrow{QRect(100, 50, 800, 800), QRect(0, 0, 4000, 3000), 80};
    const auto placed = windowregistry::gatherPlacement(
        {{{200, 100}, false}, {{400, 100}, false}, {{200, 100}, false}, {{250, 100}, true}}, narrow);
    ASSERT_EQ(placed.size(), 4u);
    const std::vector<std::pair<int, QPoint>> expected = {
        {1, {130, 80}}, {3, {100 + 400 + 30, 80}}, {2, {160, 110}}, {0, {190, 140}}};
    std::vector<std::pair<int, QPoint>> corners;
    const QSize sizes[] = {{200, 100}, {400, 100}, {200, 100}, {250, 100}};
    for (const auto& [i, frame] : placed) {
        corners.emplace_back(i, frame.topLeft());
        EXPECT_EQ(frame.size(), sizes[i]);
    }
    EXPECT_EQ(corners, expected);
}

// On a 1600 x 900 screen under a main window that fills it, with its menus down to y = 60: the frames the
// windows have at the fonts 13 to 99 (from 60 on, those that scroll fill the screen). Every gathered frame
// lies whole on the screen below the menus, kept on top or not, and no two share a corner: at 99 two
// windows lay on one frame, and one not kept on top lay over the menus.
TEST(WindowRegistry, GatheredFramesLieBelowTheMenusEachOnAFrameOfItsOwn)
{
    const QRect screen(0, 0, 1600, 900);
    const int menus = 60;
    const windowregistry::GatherRoom room{QRect(0, 0, 1590, 880), screen, menus};
    using Item = windowregistry::GatherItem;
    const struct
    {
        const char* font;
        std::vector<Item> items;
    } cases[] = {
        {"13", {{{560, 420}, false}, {{768, 690}, true}, {{400, 300}, false}, {{330, 250}, true}}},
        {"18", {{{700, 520}, false}, {{900, 860}, true}, {{520, 380}, false}, {{1100, 600}, true}}},
        {"40", {{{1400, 880}, false, {1400, 440}}, {{1600, 900}, true, {1600, 450}}, {{900, 700}, false}}},
        {"60",
         {{{1600, 900}, false, {1600, 450}}, {{1600, 900}, false, {1600, 450}}, {{1600, 900}, true, {900, 450}},
          {{1590, 880}, false}}},
        {"99",
         {{{1600, 900}, false, {1600, 450}}, {{1600, 900}, true, {1600, 450}}, {{1600, 900}, true, {1600, 450}},
          {{1600, 900}, false, {1600, 450}}, {{1600, 840}, false, {1200, 700}}, {{1600, 840}, false, {1300, 640}},
          {{1700, 950}, false},
          {{400, 300}, false}}},
    };
    const QRect below(0, menus, 1600, 900 - menus);
    for (const auto& c : cases) {
        const auto placed = windowregistry::gatherPlacement(c.items, room);
        ASSERT_EQ(placed.size(), c.items.size()) << c.font;
        std::vector<QPoint> corners;
        for (const auto& [i, frame] : placed) {
            const Item& item = c.items[std::size_t(i)];
            const std::string what = std::string("at ") + c.font + ": " + std::to_string(item.frame.width()) +
                                     " x " + std::to_string(item.frame.height()) + " at " +
                                     std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
                                     std::to_string(frame.width()) + " x " + std::to_string(frame.height());
            const QSize least = item.least.isValid() ? item.least : item.frame;
            // A frame that can lie below the menus does, never smaller than its least frame nor larger than it was.
            if (least.width() <= below.width() && least.height() <= below.height()) {
                EXPECT_TRUE(below.contains(frame)) << what;
            } else {
                EXPECT_GE(frame.left(), below.left()) << what;
                EXPECT_GE(frame.top(), below.top()) << what;
            }
            EXPECT_GE(frame.width(), least.width()) << what;
            EXPECT_GE(frame.height(), least.height()) << what;
            EXPECT_LE(frame.width(), item.frame.width()) << what;
            EXPECT_LE(frame.height(), item.frame.height()) << what;
            EXPECT_EQ(std::count(corners.begin(), corners.end(), frame.topLeft()), 0) << what;
            corners.push_back(frame.topLeft());
        }
    }
    // The cascade is kept where it fits: a small window goes to its step from the main window's corner, at
    // its own size.
    const auto placed = windowregistry::gatherPlacement(cases[0].items, room);
    for (const auto& [i, frame] : placed)
        if (i == 2) {
            EXPECT_EQ(frame, QRect(60, 60, 400, 300));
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
