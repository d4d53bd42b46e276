// A tool window at any font: one whose contents need more than its screen scrolls them inside a frame
// that fits, and an open window follows a change of the application font as if opened anew.
#include "widgets/window_room.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A grid of labels `rows` high and `columns` wide with a button below, as a dialog.
std::unique_ptr<QDialog> gridDialog(int rows, int columns)
{
    auto d = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(d.get());
    auto* grid = new QGridLayout;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            grid->addWidget(new QLabel(QStringLiteral("row %1 column %2").arg(r).arg(c)), r, c);
    layout->addLayout(grid);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    layout->addWidget(ok);
    return d;
}

QSize frameMargins(const QWidget& w)
{
    const QMargins m = windowplace::frameOf(w);
    return {m.left() + m.right(), m.top() + m.bottom()};
}

bool shownWhole(const QWidget& w)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    return room.contains(QRect(w.pos(), w.size() + frameMargins(w)));
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A dialog and a main window whose least size passes the screen each way: the frame fits, the contents
// scroll, and the button below the edge is reached by scrolling. One that fits is left as it was.
TEST(WindowRoom, ContentsLargerThanTheScreenScrollInAFrameThatFits)
{
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    struct Case
    {
        const char* what;
        int rows, columns;
        bool scrolls;
    };
    const Case cases[] = {{"fits", 3, 2, false}, {"too tall", 80, 1, true}, {"too wide", 2, 40, true},
                          {"both", 80, 40, true}};
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> d = gridDialog(c.rows, c.columns);
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("ok"));
        const QSize least = d->minimumSizeHint();
        ASSERT_EQ(least.width() > screen.width() || least.height() > screen.height(), c.scrolls) << c.what;
        windowroom::wholeOnScreen(*d);
        EXPECT_EQ(windowroom::scrolls(*d), c.scrolls) << c.what;
        d->resize(d->sizeHint());
        d->move(0, 0);
        d->show();
        windowplace::onScreenWhenShown(*d);
        settle();
        EXPECT_TRUE(shownWhole(*d)) << c.what << " " << d->width() << " x " << d->height();
        EXPECT_EQ(ok->window(), d.get()) << c.what;
        if (!c.scrolls) {
            EXPECT_EQ(d->findChild<QScrollArea*>(), nullptr) << c.what;
            continue;
        }
        auto* area = d->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr) << c.what;
        area->ensureWidgetVisible(ok);
        const QRect shown(ok->mapTo(area->viewport(), QPoint(0, 0)), ok->size());
        EXPECT_TRUE(area->viewport()->rect().intersects(shown)) << c.what;
    }

    QMainWindow main;
    auto* central = new QWidget;
    auto* grid = new QGridLayout(central);
    for (int r = 0; r < 80; ++r)
        grid->addWidget(new QLabel(QStringLiteral("row %1").arg(r)), r, 0);
    main.setCentralWidget(central);
    main.statusBar()->showMessage(QStringLiteral("status"));
    windowroom::wholeOnScreen(main);
    ASSERT_TRUE(windowroom::scrolls(main));
    main.show();
    windowplace::onScreenWhenShown(main);
    settle();
    EXPECT_TRUE(shownWhole(main)) << main.width() << " x " << main.height();
    EXPECT_TRUE(main.statusBar()->isVisible());
    EXPECT_EQ(central->window(), &main);
}

// An open window follows the font: larger, it grows by what it asks for more (as it would open anew), and
// back at the first font it returns to its size; a size given by hand at a font is kept as the base. At a
// font whose contents pass the screen it scrolls within it.
TEST(WindowRoom, AnOpenWindowFollowsTheFont)
{
    const QFont start = QApplication::font();
    auto setFont = [](int pixels) {
        QFont f = QApplication::font();
        f.setPixelSize(pixels);
        QApplication::setFont(f);
        settle();
    };
    setFont(13);
    std::unique_ptr<QDialog> d = gridDialog(6, 3);
    d->show();
    windowplace::onScreenWhenShown(*d);
    settle();
    const QSize opened = d->size();
    windowroom::followFont(*d);

    setFont(18);
    windowroom::refitToFont(*d);
    settle();
    std::unique_ptr<QDialog> fresh = gridDialog(6, 3);
    fresh->show();
    settle();
    EXPECT_EQ(d->size(), fresh->size()) << "as opened anew";
    EXPECT_GT(d->width(), opened.width());
    fresh.reset();

    setFont(13);
    windowroom::refitToFont(*d);
    settle();
    EXPECT_EQ(d->size(), opened);

    // Given a size by hand, then a larger font: the hand's size grows by as much.
    d->resize(opened + QSize(100, 50));
    settle();
    const QSize hand = d->size();
    setFont(18);
    windowroom::refitToFont(*d);
    settle();
    const QSize grownBy = d->size() - hand;
    setFont(13);
    windowroom::refitToFont(*d);
    settle();
    EXPECT_EQ(d->size(), hand);
    EXPECT_GT(grownBy.width(), 0);

    // So large that the grid passes the screen: it scrolls, and the frame stays on the screen.
    setFont(99);
    windowroom::refitToFont(*d);
    settle();
    EXPECT_TRUE(windowroom::scrolls(*d));
    EXPECT_TRUE(shownWhole(*d)) << d->width() << " x " << d->height() << " at " << d->pos().x() << "," << d->pos().y()
                                << " frame " << frameMargins(*d).width() << " x " << frameMargins(*d).height();
    QApplication::setFont(start);
}

} // namespace
