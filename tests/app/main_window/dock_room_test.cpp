// The docks' shares of the screen, widget-free.
#include "app/main_window/dock_room.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

int shared(int level, const std::vector<int>& needs)
{
    return std::accumulate(needs.begin(), needs.end(), 0,
                           [level](int sum, int need) { return sum + std::min(need, level); });
}

// The level cuts the needs to the room: those below it keep theirs, the rest share what is left.
TEST(DockRoom, TheLevelSharesTheRoomByNeed)
{
    struct Case
    {
        int room;
        std::vector<int> needs;
        int level;
    };
    const Case cases[] = {
        {100, {30, 30}, 100},      // all fit: no cut
        {100, {10, 20, 200}, 70},  // two small ones keep theirs, the large one gets the rest
        {90, {50, 50, 50}, 30},    // equal needs: equal shares
        {100, {200, 10, 20}, 70},  // the order of the docks does not matter
        {0, {5, 5}, 0},            // no room at all
        {-20, {5}, 0},             // a room the bars already passed
        {10, {}, 10},              // no docks
    };
    for (const Case& c : cases) {
        const int level = dockroom::level(c.room, c.needs);
        EXPECT_EQ(level, c.level) << c.room;
        EXPECT_LE(shared(level, c.needs), std::max(0, c.room)) << c.room;
    }
}

// On a 1600 x 900 screen less a frame the central view and two side areas never need more than the room,
// whatever the docks ask for.
TEST(DockRoom, SideDocksAndTheViewStayWithinTheRoom)
{
    dockroom::Window w;
    w.room = QSize(1588, 860);
    w.barsHeight = 120;
    w.title = 30;
    w.separator = 6;
    w.central = dockroom::centralBound(w);
    EXPECT_EQ(w.central.width(), 1588 / 3);
    const std::vector<int> stacked = {500, 120, 400}, sides = {900, 700};
    const QSize b = dockroom::sideBound(w, stacked, sides);
    EXPECT_LE(w.central.width() + shared(b.width(), sides) + 2 * w.separator, w.room.width());
    EXPECT_LE(w.barsHeight + shared(b.height(), stacked) + 3 * w.title + 2 * w.separator, w.room.height());
    // Needs that fit are not cut.
    const QSize roomy = dockroom::sideBound(w, {100, 100}, {200, 200});
    EXPECT_GE(roomy.width(), 200);
    EXPECT_GE(roomy.height(), 100);
}

} // namespace
