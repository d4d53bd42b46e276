// Windows placed at a stored or first-run geometry lie whole on the screen, frame included: sizes larger
// than the screen's available area less the frame are cut to it and positions that would put a frame off
// its edges are moved in.
#include "widgets/window_place.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A 1600 x 900 screen under a window manager: a 30-pixel title bar and 4-pixel borders.
const QRect screen(0, 0, 1600, 900);
const QMargins wm(4, 30, 4, 4);

QRect frameOf(const windowplace::Placement& p, const QMargins& m)
{
    return QRect(p.frameAt, p.size + QSize(m.left() + m.right(), m.top() + m.bottom()));
}

TEST(WindowPlace, TheFrameLiesInsideTheScreenWithTheMarginsGiven)
{
    struct Case
    {
        const char* what;
        QSize size;
        QPoint at;
        QSize least;
        QRect room;
        QSize size2;
        QPoint at2;
    };
    const Case cases[] = {
        {"fits: as asked", {800, 600}, {100, 100}, {0, 0}, screen, {800, 600}, {100, 100}},
        // The hkl list: 881 x 825 below the menu bar ended 920 px down; now it ends at the edge.
        {"taller than the room below", {881, 825}, {200, 61}, {0, 0}, screen, {881, 825}, {200, 41}},
        // The form factor list's 584 x 909: cut to the screen less title bar and border.
        {"taller than the screen", {584, 909}, {100, 100}, {300, 758}, screen, {584, 866}, {100, 0}},
        {"wider and taller", {1700, 1000}, {50, 50}, {0, 0}, screen, {1592, 866}, {0, 0}},
        {"off the bottom right", {400, 300}, {1500, 850}, {0, 0}, screen, {400, 300}, {1192, 566}},
        {"off the top left", {400, 300}, {-500, -400}, {0, 0}, screen, {400, 300}, {0, 0}},
        {"a least size above the room keeps the corner on it",
         {400, 300},
         {300, 300},
         {1700, 950},
         screen,
         {1700, 950},
         {0, 0}},
        {"a second screen to the right",
         {400, 300},
         {3000, 100},
         {0, 0},
         QRect(1600, 0, 1280, 1024),
         {400, 300},
         {2472, 100}},
        {"below a menu bar",
         {1280, 800},
         {120, 60},
         {0, 0},
         windowplace::below(screen, 64),
         {1280, 800},
         {120, 64}},
    };
    for (const Case& c : cases) {
        const windowplace::Placement p = windowplace::fit(c.size, c.at, c.least, wm, c.room);
        EXPECT_EQ(p.size, c.size2) << c.what;
        EXPECT_EQ(p.frameAt, c.at2) << c.what;
        if (c.least.width() + 8 <= c.room.width() && c.least.height() + 34 <= c.room.height()) {
            EXPECT_TRUE(c.room.contains(frameOf(p, wm))) << c.what;
        }
    }
}

TEST(WindowPlace, NoFrameAndTheLineBelow)
{
    const windowplace::Placement p = windowplace::fit({1600, 900}, {10, 10}, {0, 0}, QMargins(), screen);
    EXPECT_EQ(p.size, QSize(1600, 900));
    EXPECT_EQ(p.frameAt, QPoint(0, 0));
    EXPECT_EQ(windowplace::below(screen, -5), screen);
    EXPECT_EQ(windowplace::below(screen, 64), QRect(0, 64, 1600, 836));
}

// A real window: before its first show the assumed frame keeps room for a title bar; once shown, the
// frame the window system reports is used (none offscreen).
TEST(WindowPlace, ARealWindowKeepsItsFrameOnTheScreen)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins assumed = windowplace::assumedFrame();
    ASSERT_GT(assumed.top(), 20);
    QWidget w;
    EXPECT_EQ(windowplace::frameOf(w), assumed);
    windowplace::place(w, room.size() + QSize(300, 200), room.topLeft() + QPoint(40, 40));
    EXPECT_EQ(w.size(),
              room.size() - QSize(assumed.left() + assumed.right(), assumed.top() + assumed.bottom()));
    EXPECT_EQ(w.pos(), room.topLeft());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    EXPECT_TRUE(room.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().y();
    // Moved off the screen by hand and fitted again: back whole.
    w.move(room.right() - 50, room.bottom() - 50);
    windowplace::keepOnScreen(w);
    EXPECT_TRUE(room.contains(w.frameGeometry()));
}

} // namespace
