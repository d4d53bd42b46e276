// A tool window at any font: one whose contents need more than its screen scrolls them inside a frame
// that fits, and an open window follows a change of the application font as if opened anew.
#include "widgets/window_room.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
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
// scroll, and the dialog's button stays below them in view. One that fits is left as it was.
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
        auto* area = d->findChild<QScrollArea*>(QStringLiteral("windowRoomScroll"));
        ASSERT_NE(area, nullptr) << c.what;
        EXPECT_FALSE(area->isAncestorOf(ok)) << c.what;
        EXPECT_TRUE(ok->isVisible()) << c.what;
        EXPECT_TRUE(d->rect().contains(ok->geometry())) << c.what;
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

// Counts the layout requests a window is sent.
class LayoutRequests : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// A followed window whose contents scroll comes to rest: once laid out it is sent no more layout requests
// (each one told the scroll area its bound again, which asked the window's layout anew, without end).
TEST(WindowRoom, AFollowedWindowWhoseContentsScrollComesToRest)
{
    std::unique_ptr<QDialog> d = gridDialog(80, 40);
    QMainWindow main;
    auto* central = new QWidget;
    auto* grid = new QGridLayout(central);
    for (int r = 0; r < 80; ++r)
        grid->addWidget(new QLabel(QStringLiteral("row %1").arg(r)), r, 0);
    main.setCentralWidget(central);
    main.statusBar()->showMessage(QStringLiteral("status"));
    for (QWidget* w : {static_cast<QWidget*>(d.get()), static_cast<QWidget*>(&main)}) {
        const std::string what = w->metaObject()->className();
        windowroom::wholeOnScreen(*w);
        ASSERT_TRUE(windowroom::scrolls(*w)) << what;
        w->show();
        windowplace::onScreenWhenShown(*w);
        windowroom::followFont(*w);
        settle();
        LayoutRequests requests;
        w->installEventFilter(&requests);
        for (int i = 0; i < 20; ++i) settle();
        EXPECT_EQ(requests.count, 0) << what;
        EXPECT_TRUE(shownWhole(*w)) << what;
        w->removeEventFilter(&requests);
    }
}

// The dialog's own buttons below a tall grid, laid out as the forms lay them.
enum class Buttons { Box, RowBetweenSpacers, BoxInAFrame };

std::unique_ptr<QDialog> buttonsDialog(Buttons kind)
{
    auto d = std::make_unique<QDialog>();
    auto* grid = new QGridLayout;
    for (int r = 0; r < 80; ++r)
        grid->addWidget(new QLabel(QStringLiteral("row %1").arg(r)), r, 0);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(box, &QDialogButtonBox::accepted, d.get(), &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d.get(), &QDialog::reject);
    switch (kind) {
    case Buttons::Box: {
        auto* layout = new QVBoxLayout(d.get());
        layout->addLayout(grid);
        layout->addWidget(box);
        break;
    }
    case Buttons::RowBetweenSpacers: {
        auto* layout = new QVBoxLayout(d.get());
        layout->addLayout(grid);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(new QPushButton(QStringLiteral("Apply")));
        row->addWidget(box);
        row->addStretch();
        layout->addLayout(row);
        layout->addStretch();
        break;
    }
    case Buttons::BoxInAFrame: {
        auto* layout = new QHBoxLayout(d.get());
        auto* frame = new QFrame;
        auto* column = new QVBoxLayout(frame);
        column->addLayout(grid);
        column->addWidget(box);
        layout->addWidget(frame);
        break;
    }
    }
    return d;
}

// A dialog whose contents scroll keeps its OK, Cancel and Apply in view below them, scrolled to the top or
// to the bottom, and OK still closes it: they scrolled away with the contents.
TEST(WindowRoom, ADialogsButtonsStayInViewWhileItsContentsScroll)
{
    const std::pair<Buttons, const char*> cases[] = {{Buttons::Box, "button box"},
                                                     {Buttons::RowBetweenSpacers, "row of buttons"},
                                                     {Buttons::BoxInAFrame, "button box in a frame"}};
    for (const auto& [kind, what] : cases) {
        std::unique_ptr<QDialog> d = buttonsDialog(kind);
        windowroom::wholeOnScreen(*d);
        ASSERT_TRUE(windowroom::scrolls(*d)) << what;
        d->show();
        windowplace::onScreenWhenShown(*d);
        settle();
        EXPECT_TRUE(shownWhole(*d)) << what;
        auto* area = d->findChild<QScrollArea*>(QStringLiteral("windowRoomScroll"));
        ASSERT_NE(area, nullptr) << what;
        ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << what << ": the contents scroll";
        const QList<QAbstractButton*> buttons = d->findChildren<QAbstractButton*>();
        ASSERT_EQ(buttons.size(), kind == Buttons::RowBetweenSpacers ? 3 : 2) << what;
        for (int to : {area->verticalScrollBar()->maximum(), 0}) {
            area->verticalScrollBar()->setValue(to);
            settle();
            for (QAbstractButton* b : buttons) {
                EXPECT_FALSE(area->isAncestorOf(b)) << what << " " << b->text().toStdString();
                EXPECT_TRUE(b->isVisible()) << what << " " << b->text().toStdString();
                const QRect at(b->mapTo(d.get(), QPoint(0, 0)), b->size());
                EXPECT_TRUE(d->rect().contains(at))
                    << what << " " << b->text().toStdString() << " at " << at.y();
                EXPECT_FALSE(area->geometry().intersects(at)) << what << " " << b->text().toStdString();
            }
        }
        auto* box = d->findChild<QDialogButtonBox*>();
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(d->result(), QDialog::Accepted) << what;
        EXPECT_FALSE(d->isVisible()) << what;
    }
}

// A row of buttons wider than the screen keeps the frame on the screen: the row scrolls sideways, below
// the contents, to its last button.
TEST(WindowRoom, ARowOfButtonsWiderThanTheScreenScrollsSideways)
{
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    std::unique_ptr<QDialog> d = gridDialog(80, 1);
    auto* row = new QHBoxLayout;
    QPushButton* last = nullptr;
    for (int i = 0, width = 0; width < screenWidth + 200; ++i) {
        row->addWidget(last = new QPushButton(QStringLiteral("Export %1").arg(i)));
        width += last->sizeHint().width();
    }
    static_cast<QVBoxLayout*>(d->layout())->addLayout(row);
    windowroom::wholeOnScreen(*d);
    ASSERT_TRUE(windowroom::scrolls(*d));
    d->show();
    windowplace::onScreenWhenShown(*d);
    settle();
    EXPECT_TRUE(shownWhole(*d)) << d->width() << " x " << d->height();
    auto* contents = d->findChild<QScrollArea*>(QStringLiteral("windowRoomScroll"));
    EXPECT_FALSE(contents->isAncestorOf(last));
    QScrollArea* buttons = nullptr;
    for (QWidget* p = last->parentWidget(); p && !buttons; p = p->parentWidget())
        buttons = qobject_cast<QScrollArea*>(p);
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(d->rect().contains(buttons->geometry()));
    buttons->ensureWidgetVisible(last);
    settle();
    const QRect shown(last->mapTo(buttons->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(buttons->viewport()->rect().contains(shown))
        << shown.x() << " in " << buttons->viewport()->width();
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
    // Wrapped while open: its button below the scroll area, shown.
    auto* ok = d->findChild<QPushButton*>(QStringLiteral("ok"));
    EXPECT_FALSE(d->findChild<QScrollArea*>(QStringLiteral("windowRoomScroll"))->isAncestorOf(ok));
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(d->rect().contains(ok->geometry()));
    EXPECT_TRUE(shownWhole(*d)) << d->width() << " x " << d->height() << " at " << d->pos().x() << "," << d->pos().y()
                                << " frame " << frameMargins(*d).width() << " x " << frameMargins(*d).height();

    // Back where it fits: out of the scroll area, its button in its layout again, at the size given at 13
    // (it kept the scroll area's frame and the buttons' row, larger than a fresh window).
    setFont(13);
    windowroom::refitToFont(*d);
    settle();
    EXPECT_FALSE(windowroom::scrolls(*d));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(d->findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(ok->parentWidget(), d.get());
    EXPECT_TRUE(ok->isVisible());
    EXPECT_EQ(d->size(), hand);
    std::unique_ptr<QDialog> again = gridDialog(6, 3);
    EXPECT_EQ(d->minimumSizeHint(), again->minimumSizeHint());
    QApplication::setFont(start);
}

} // namespace
