// The open tool windows after a font change made in the settings window: the crystal calculator and the
// space-group tables take at least the size they open at with the new font, keep a larger size a person
// gave them, and lie whole on the screen; their labels read whole. Gathered at any font, every window lies
// below the main window's menus on a frame of its own.
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "app/settings_window.h"
#include "widgets/window_place.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>
#include <string>

namespace {

const char* const kinds[] = {"actionCrystal_calculator", "actionSpace_group_tables"};

class OpenWindowsAtAFont : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        s = std::make_unique<StructureWindow>();
        s->typeBccIron();
        ASSERT_TRUE(s->apply().isEmpty());
        main().move(0, 0);
        main().show();
        // The start font as the program sets it, so that the settings window's box changes it.
        main().settings.fontsize = 13;
        main().setStylesheet(main().settings.themeColor, main().settings.darkMode);
        settle();
    }
    void TearDown() override
    {
        // The next tests start at the start font.
        main().settings.fontsize = 13;
        main().setStylesheet(main().settings.themeColor, main().settings.darkMode);
        settle();
        leaveSession(s);
    }
    MainWindowUnderTest& main() { return s->window(); }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }
    QWidget* open(const char* kind)
    {
        main().findChild<QAction*>(QLatin1String(kind))->trigger();
        settle();
        return main().toolWindows.latest(QLatin1String(kind));
    }
    // The font size typed into the settings window, and OK.
    void chooseFont(int size)
    {
        main().findChild<QAction*>(QStringLiteral("actionSettings"))->trigger();
        Settings_window* settings = main().settingsWindow;
        ASSERT_NE(settings, nullptr);
        auto* box = settings->findChild<QSpinBox*>(QStringLiteral("fontsize"));
        ASSERT_NE(box, nullptr);
        box->selectAll();
        QTest::keyClicks(box, QString::number(size));
        auto* buttons = settings->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        settle();
        ASSERT_EQ(QApplication::font().pixelSize(), size);
    }
    // The size each window opens at with the font in use, each opened alone and closed again.
    std::map<std::string, QSize> freshSizes()
    {
        std::map<std::string, QSize> out;
        for (const char* kind : kinds) {
            QPointer<QWidget> w = open(kind);
            EXPECT_TRUE(w) << kind;
            if (!w) continue;
            out[kind] = w->size();
            w->close();
            settle();
        }
        return out;
    }
    void expectWhole(QWidget& w, const std::string& what)
    {
        const QRect room = w.screen()->availableGeometry();
        const QMargins m = windowplace::frameOf(w);
        const QRect frame(w.pos(), w.size() + QSize(m.left() + m.right(), m.top() + m.bottom()));
        EXPECT_TRUE(room.contains(frame)) << what << ": frame " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << " x " << frame.height();
        EXPECT_GE(w.width(), w.minimumSizeHint().width()) << what;
        EXPECT_GE(w.height(), w.minimumSizeHint().height()) << what;
        for (QLabel* label : w.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&w) || label->text().isEmpty() || label->wordWrap() ||
                label->textFormat() == Qt::RichText || label->text().contains(QLatin1Char('<')))
                continue;
            const int text = label->fontMetrics().horizontalAdvance(label->text().remove(QLatin1Char('&')));
            EXPECT_GE(label->contentsRect().width(), text)
                << what << ": label " << label->objectName().toStdString() << " \"" << label->text().toStdString()
                << "\"";
        }
    }
    std::unique_ptr<StructureWindow> s;
};

// Opened at 13 and taken to 18, 22 and back to 13 (sizes at which both fit the test screen without
// scrolling): each window is at least as large as opened fresh at the new size (the calculator stayed 459
// pixels wide where it opens 560 wide at 18, and "Position 1" lost its colon).
TEST_F(OpenWindowsAtAFont, ARefittedWindowIsAtLeastItsFreshSize)
{
    std::map<std::string, QPointer<QWidget>> windows;
    for (const char* kind : kinds)
        windows[kind] = open(kind);
    for (int size : {18, 22, 14}) {
        chooseFont(size);
        std::map<std::string, QSize> refitted;
        for (const char* kind : kinds) {
            QWidget* w = windows[kind];
            ASSERT_TRUE(w) << kind;
            refitted[kind] = w->size();
            expectWhole(*w, std::string(kind) + " refitted at " + std::to_string(size));
            w->close();
            settle();
        }
        const std::map<std::string, QSize> fresh = freshSizes();
        for (const char* kind : kinds) {
            const QSize r = refitted[kind], f = fresh.at(kind);
            EXPECT_GE(r.width(), f.width()) << kind << " at " << size;
            EXPECT_GE(r.height(), f.height()) << kind << " at " << size;
            windows[kind] = open(kind);
        }
    }
}

// A window a person made larger keeps that size through a larger font and back.
TEST_F(OpenWindowsAtAFont, ALargerSizeAPersonGaveIsKept)
{
    QPointer<QWidget> w = open("actionSpace_group_tables");
    ASSERT_TRUE(w);
    const QSize given = w->size() + QSize(40, 20);
    w->resize(given);
    settle();
    for (int size : {18, 14}) {
        chooseFont(size);
        ASSERT_TRUE(w);
        EXPECT_GE(w->width(), given.width()) << size;
        EXPECT_GE(w->height(), given.height()) << size;
        expectWhole(*w, "tables at " + std::to_string(size));
    }
}

// View > Windows > Gather open windows with five windows open, at the fonts 13 to 99: every frame lies on
// the screen below the main window's menu bar, kept on top or not, and no two share a corner (at 99 two
// windows lay on one frame, and those not kept on top over the menus).
TEST_F(OpenWindowsAtAFont, GatheredWindowsLieBelowTheMenusEachOnItsOwnFrame)
{
    std::vector<QPointer<QWidget>> windows;
    for (const char* kind : {"actionCrystal_calculator", "actionSpace_group_tables", "actionScale",
                             "actionExtinction", "actionSample_info"})
        windows.emplace_back(open(kind));
    QAction* gather = nullptr;
    for (QAction* a : main().findChildren<QAction*>())
        if (a->text() == QLatin1String("Gather open windows")) gather = a;
    ASSERT_NE(gather, nullptr);
    for (int size : {13, 30, 60, 99}) {
        main().settings.fontsize = size;
        main().setStylesheet(main().settings.themeColor, main().settings.darkMode);
        settle();
        for (const QPointer<QWidget>& w : windows)
            if (w) w->move(300, 10); // all over the menus, on one place
        gather->trigger();
        settle();
        const QRect below = windowplace::below(main().screen()->availableGeometry(), main().menuLine());
        std::vector<QPoint> corners;
        for (const QPointer<QWidget>& w : windows) {
            ASSERT_TRUE(w) << size;
            const QMargins m = windowplace::frameOf(*w);
            const QRect frame(w->pos(), w->size() + QSize(m.left() + m.right(), m.top() + m.bottom()));
            const std::string what = w->windowTitle().toStdString() + " at " + std::to_string(size) + ": " +
                                     std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
                                     std::to_string(frame.width()) + " x " + std::to_string(frame.height());
            EXPECT_TRUE(below.contains(frame)) << what << " below " << below.top();
            EXPECT_EQ(std::count(corners.begin(), corners.end(), frame.topLeft()), 0) << what;
            corners.push_back(frame.topLeft());
        }
    }
}

} // namespace

