// Windows placed at a stored or first-run geometry lie whole on the screen: sizes larger than the
// screen's available area are cut to it and positions that would put a window off its edges are moved in.
#include "widgets/window_place.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowPlace, KeepsTheWindowWholeOnTheScreen)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(room.width(), 300);
    ASSERT_GT(room.height(), 200);
    const QSize half(room.width() / 2, room.height() / 2);
    const QPoint inside = room.topLeft() + QPoint(10, 10);
    struct Case
    {
        QSize size;
        QPoint at;
        QSize minimum;
        QSize expectedSize;
        QPoint expectedAt;
    };
    const QSize none(0, 0);
    const QSize wider = room.size() + QSize(300, 200);
    const Case cases[] = {
        {half, inside, none, half, inside},                       // fits: as asked
        {wider, inside, none, room.size(), room.topLeft()},       // larger: cut and moved in
        {half, room.bottomRight(), none, half, room.bottomRight() + QPoint(1, 1) - QPoint(half.width(), half.height())},
        {half, room.topLeft() - QPoint(500, 400), none, half, room.topLeft()}, // left of and above the screen
        {half, inside, half + QSize(7, 5), half + QSize(7, 5), inside},        // a least size above the stored one
        {half, room.center(), wider, wider, room.topLeft()},      // a least size beyond the screen: its corner on it
    };
    for (const Case& c : cases) {
        QWidget w;
        w.setMinimumSize(c.minimum);
        windowplace::place(w, c.size, c.at);
        EXPECT_EQ(w.size(), c.expectedSize) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(w.pos(), c.expectedAt) << c.at.x() << "," << c.at.y();
        if (c.minimum.width() <= room.width() && c.minimum.height() <= room.height()) {
            EXPECT_TRUE(room.contains(QRect(w.pos(), w.size()))) << c.at.x() << "," << c.at.y();
        }
    }
}

} // namespace
