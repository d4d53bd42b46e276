// The theme shortcuts and the automatic dark mode, with the time of day given by the test.
#include "tests/app/main_window/main_window_under_test.h"
#include "widgets/theme.h"
#include "view3d/glwidget.h"
#include "structure_fixture.h"
#include "modal_catcher.h"
#include "tests/fixture_path.h"
#include "widget_test_support.h"

#include "widgets/customwidgets.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QHeaderView>
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <QOpenGLContext>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>

namespace {

class ThemeSwitch : public ::testing::Test
{
protected:
    void SetUp() override { clearTestSettings(); }
    void press(MainWindowUnderTest& w, const char* key)
    {
        for (QShortcut* s : w.findChildren<QShortcut*>())
            if (s->key() == QKeySequence(key)) {
                emit s->activated();
                return;
            }
        ADD_FAILURE() << "no shortcut " << key;
    }
    bool has(const char* text) { return qApp->styleSheet().contains(QLatin1String(text)); }
    // The font changed live, as the settings window changes it, and the layouts settled.
    static void changeFont(MainWindowUnderTest& w, int size)
    {
        w.settings.fontsize = size;
        w.setStylesheet(QStringLiteral("Blue"), false);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(ThemeSwitch, AltFourInDarkModeGivesRedWithItsDarkIcons)
{
    MainWindowUnderTest w;
    EXPECT_EQ(w.findChildren<QShortcut*>().size(), 8);
    w.settings.darkMode = true;
    press(w, "Alt+4");
    EXPECT_EQ(w.settings.themeColor, "Red");
    EXPECT_TRUE(w.settings.darkMode);
    EXPECT_EQ(qApp->styleSheet(), theme::styleSheet(w.settings, "Red", true, 13));
    EXPECT_TRUE(has("rgba(255,81,91,100)"));
    EXPECT_TRUE(has(":/resources/icons/Red/icon_uparrow_dark.svg"));
    EXPECT_TRUE(has(":/resources/icons/Red/icon_checkbox_checked_dark.svg"));
    EXPECT_EQ(QApplication::font().pixelSize(), 13);
    QSettings s;
    EXPECT_EQ(s.value("Quorvex/view/themeColor").toString(), "Red");
    EXPECT_TRUE(s.value("Quorvex/view/darkMode").toBool());

    press(w, "Alt+1");
    EXPECT_EQ(w.settings.themeColor, "Blue");
    EXPECT_TRUE(has("rgba(0,126,249,100)"));
    EXPECT_TRUE(has(":/resources/icons/Blue/icon_checkbox_checked_dark.svg"));
    EXPECT_FALSE(has("icon_uparrow_dark"));
}

TEST_F(ThemeSwitch, EveryAccentKeyInOrder)
{
    MainWindowUnderTest w;
    const std::pair<const char*, const char*> keys[] = {
        {"Alt+1", "Blue"},   {"Alt+2", "Purple"}, {"Alt+3", "Pink"}, {"Alt+4", "Red"},
        {"Alt+5", "Orange"}, {"Alt+6", "Yellow"}, {"Alt+7", "Green"}};
    for (const auto& [key, accent] : keys) {
        press(w, key);
        EXPECT_EQ(w.settings.themeColor, accent) << key;
        EXPECT_FALSE(w.settings.darkMode) << key;
    }
}

TEST_F(ThemeSwitch, AltEightTwiceRestoresTheModeAndEndsTheAutomaticMode)
{
    {
        QSettings s;
        s.setValue("Quorvex/view/autoDarkMode", true);
    }
    MainWindowUnderTest w;
    EXPECT_TRUE(w.darkModeTimer->isActive());
    const bool before = w.settings.darkMode;
    press(w, "Alt+8");
    EXPECT_NE(w.settings.darkMode, before);
    EXPECT_FALSE(w.settings.autoDarkMode);
    EXPECT_FALSE(w.darkModeTimer->isActive());
    press(w, "Alt+8");
    EXPECT_EQ(w.settings.darkMode, before);
    EXPECT_FALSE(w.settings.autoDarkMode);
    EXPECT_FALSE(w.darkModeTimer->isActive());
    EXPECT_EQ(qApp->styleSheet(), theme::styleSheet(w.settings, w.settings.themeColor, before, 13));
}

TEST_F(ThemeSwitch, SiteButtonsAndTheViewTakeTheModesColours)
{
    MainWindowUnderTest w;
    w.siteRows.setColour(0, QColor(10, 20, 30));
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("atomTable"));
    w.show();
    // The colour cell as painted, in view in the window's layout: the site's colour inside, the mode's
    // frame around it.
    const auto painted = [&] {
        QCoreApplication::processEvents(); // the layout requests of the switch first
        const QModelIndex index = table->model()->index(0, sitetable::Colour);
        table->scrollTo(index);
        const QImage picture = table->grab().toImage();
        const QRect cell = table->visualRect(index);
        const QPoint c = table->viewport()->mapTo(table, cell.center());
        const qreal ratio = picture.devicePixelRatio();
        return std::make_pair(picture.pixelColor(c * ratio), picture.pixelColor(QPoint(c.x() - 8 + 1, c.y()) * ratio));
    };
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    press(w, "Alt+8");
    EXPECT_EQ(painted().first, QColor(10, 20, 30));
    EXPECT_TRUE(near(painted().second, QColor(100, 100, 100))) << painted().second.name().toStdString();
    EXPECT_EQ(w.structureView->textColor, QColor(255, 255, 255));
    press(w, "Alt+8");
    EXPECT_TRUE(near(painted().second, QColor(205, 205, 205))) << painted().second.name().toStdString();
    EXPECT_EQ(w.structureView->textColor, QColor(0, 0, 0));
}

// The menu bar as painted takes the mode's background and text like the rest of the window (it stayed light
// in dark mode).
TEST_F(ThemeSwitch, TheMenuBarFollowsTheMode)
{
    MainWindowUnderTest w;
    w.show();
    QMenuBar* bar = w.menuBar();
    for (bool dark : {true, false}) {
        press(w, "Alt+8");
        ASSERT_EQ(w.settings.darkMode, dark);
        QCoreApplication::processEvents();
        const QImage picture = bar->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        // Right of the last menu: the bar's own background; the first menu's title: its text.
        const QColor back = picture.pixelColor(picture.width() - 4, picture.height() / 2);
        const QRect title = bar->actionGeometry(bar->actions().first());
        double text = 1;
        for (int x = title.left(); x <= title.right(); ++x)
            for (int y = title.top(); y <= title.bottom(); ++y)
                text = std::max(text, theme::contrastRatio(back, picture.pixelColor(QPoint(x, y) * ratio)));
        EXPECT_EQ(back.lightness() < 128, dark) << back.name().toStdString();
        EXPECT_GE(text, theme::minimumContrast) << back.name().toStdString();
    }
}

// The timer's decision follows the dark period at the firing, whatever boundary it was aimed at, and the
// timer is then aimed at the next boundary.
TEST_F(ThemeSwitch, TimerDecidesByTheDarkPeriodThenReArms)
{
    struct Case
    {
        QTime from, till, now;
        bool dark;
        int hoursToNext;
    };
    const Case cases[] = {
        {{18, 0}, {6, 0}, {14, 0}, false, 4}, // a late firing (after a suspend): still light
        {{18, 0}, {6, 0}, {18, 0}, true, 12},
        {{18, 0}, {6, 0}, {6, 0}, false, 12}, // the till time ends the period
        {{18, 0}, {6, 0}, {3, 0}, true, 3},
        {{18, 0}, {6, 0}, {12, 0}, false, 6}, // halfway
        {{20, 0}, {7, 0}, {21, 0}, true, 10}, // both boundaries passed: 07:00 tomorrow
        {{8, 0}, {17, 0}, {12, 0}, true, 5},
    };
    MainWindowUnderTest w;
    for (const Case& c : cases) {
        w.settings.darkFrom = c.from;
        w.settings.darkTill = c.till;
        w.settings.darkMode = !c.dark;
        w.timeOfDay = [&c] { return c.now; };
        w.checkTime();
        const std::string at = c.now.toString().toStdString();
        EXPECT_EQ(w.settings.darkMode, c.dark) << at;
        EXPECT_TRUE(w.darkModeTimer->isActive()) << at;
        EXPECT_TRUE(w.darkModeTimer->isSingleShot());
        EXPECT_EQ(w.darkModeTimer->interval(), c.hoursToNext * 3'600'000) << at;
        EXPECT_EQ(qApp->styleSheet(), theme::styleSheet(w.settings, w.settings.themeColor, c.dark, 13)) << at;
        QSettings s;
        EXPECT_EQ(s.value("Quorvex/view/darkMode").toBool(), c.dark) << at;
    }
}

} // namespace

namespace {

// Drawn only where a GL context can be made (Xvfb with Mesa in the test run): the view's background is
// palette entry 12 of the mode.
TEST_F(ThemeSwitch, ViewBackgroundFollowsTheMode)
{
    MainWindowUnderTest w;
    w.show();
    QImage picture = w.structureView->grabFramebuffer();
    if (picture.isNull() || !w.structureView->context() || !w.structureView->context()->isValid())
        GTEST_SKIP() << "no GL context on this platform";
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    EXPECT_EQ(QColor(picture.pixel(middle)), QColor(255, 255, 255));
    press(w, "Alt+8");
    picture = w.structureView->grabFramebuffer();
    EXPECT_EQ(QColor(picture.pixel(middle)), QColor(0, 0, 0));
    press(w, "Alt+8");
}

// Alt+8 takes the green and red marks of the site names and the space-group entry into colours that read
// on the dark inputs (green on dark grey was hard to read), and back.
TEST_F(ThemeSwitch, TheMarksOfTheEntriesFollowTheMode)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    s.typeBccIron();
    ASSERT_TRUE(s.apply().isEmpty());
    auto* group = w.findChild<QLineEdit*>(QStringLiteral("space_group"));
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("atomTable"));
    const auto labelColour = [&] {
        return table->model()->index(0, sitetable::Label).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    EXPECT_EQ(labelColour(), theme::markColour(theme::Mark::Good, false));
    EXPECT_EQ(group->styleSheet(), theme::markStyle(theme::Mark::Good, false));
    press(w, "Alt+8");
    ASSERT_TRUE(w.settings.darkMode);
    EXPECT_EQ(labelColour(), theme::markColour(theme::Mark::Good, true));
    EXPECT_EQ(group->styleSheet(), theme::markStyle(theme::Mark::Good, true));
    EXPECT_GE(theme::contrastRatio(theme::markColour(theme::Mark::Good, true), w.settings.darkBase),
              theme::minimumContrast);
    // Typed in dark mode, an unknown name is marked in the dark red.
    table->setCurrentCell(0, sitetable::Label);
    QTest::keyClick(table, Qt::Key_F2);
    auto* edit = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(0, sitetable::Label)));
    ASSERT_TRUE(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("QQ"));
    EXPECT_EQ(edit->text(), QStringLiteral("QQ"));
    EXPECT_EQ(edit->styleSheet(), theme::markStyle(theme::Mark::Bad, true));
    // Left unfinished, the label shows its own mark again, which follows the next switch.
    QTest::keyClick(edit, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(labelColour(), theme::markColour(theme::Mark::Good, true));
    press(w, "Alt+8");
    EXPECT_EQ(labelColour(), theme::markColour(theme::Mark::Good, false));
}

} // namespace

namespace {

// A larger font measures the number boxes of the open tool windows again, not only the main window's.
TEST_F(ThemeSwitch, AFontSizeChangeMeasuresTheToolWindowsBoxes)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    s.typeBccIron();
    ASSERT_TRUE(s.apply().isEmpty());
    w.show();
    for (const char* name : {"actionCrystal_calculator", "actionScale", "actionSample_info"})
        w.findChild<QAction*>(QLatin1String(name))->trigger();
    QCoreApplication::processEvents();
    std::vector<QAbstractSpinBox*> boxes;
    for (QAbstractSpinBox* box : w.findChildren<QAbstractSpinBox*>())
        if (box->window() != &w) boxes.push_back(box);
    ASSERT_FALSE(boxes.empty());
    for (int size : {20, 13}) {
        w.settings.fontsize = size;
        w.setStylesheet(QStringLiteral("Blue"), false);
        QCoreApplication::processEvents();
        for (QAbstractSpinBox* box : boxes)
            EXPECT_GE(box->maximumWidth(), box->sizeHint().width())
                << box->window()->windowTitle().toStdString() << " " << box->objectName().toStdString() << " at "
                << size;
    }
}

} // namespace

namespace {

// At the smallest and the largest font the site table's headers read whole in the dock: its plot and
// colour columns were stretched, shrank to the least section size once the dock was narrower than the
// table, and cut "plot" and "color" at 13. A font change measures them again both ways.
TEST_F(ThemeSwitch, TheSiteTablesHeadersReadWholeAtEveryFont)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    s.typeLaMnO3();
    ASSERT_TRUE(s.apply().isEmpty());
    w.resize(1600, 1000);
    w.show();
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("atomTable"));
    ASSERT_NE(table, nullptr);
    for (int size : {13, 40, 13}) {
        changeFont(w, size);
        QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->horizontalHeaderItem(c);
            if (!item || header->isSectionHidden(c)) continue;
            EXPECT_LE(header->fontMetrics().horizontalAdvance(item->text()), header->sectionSize(c))
                << item->text().toStdString() << " at " << size;
        }
    }
}

} // namespace

namespace {

// The spins table of LaMnO3 (one Mn moment) at fonts 13, 40 and 13 again: every header and the spin's label
// read whole in their sections, and no column takes the room the others are left without (the stretched
// phase column spread across most of the dock at 13 while "Spin" .. "Iz" were held to their text).
TEST_F(ThemeSwitch, TheSpinTablesHeadersAndLabelsReadWholeAtEveryFont)
{
    MainWindowUnderTest w;
    w.resize(1600, 1000);
    w.show();
    const QString mcif = fixturePath(QStringLiteral("formats/data/lamno3_pnma.mcif"));
    const QStringList boxes = runAnsweringMessageBoxes([&] { EXPECT_TRUE(w.loadSampleFile(mcif, false)); });
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("spinTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    ASSERT_EQ(table->item(0, 0)->text().trimmed().toStdString(), "MMN2");
    for (int size : {13, 40, 13}) {
        SCOPED_TRACE("font " + std::to_string(size));
        changeFont(w, size);
        QHeaderView* header = table->horizontalHeader();
        // Each section at least its header's and cells' need, and what room is left shared alike (or left
        // empty), not handed to one column.
        const QAbstractItemView& view = *table; // its measure of a column's cells is public there
        int least = INT_MAX, most = INT_MIN;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->horizontalHeaderItem(c);
            ASSERT_NE(item, nullptr);
            EXPECT_LE(header->fontMetrics().horizontalAdvance(item->text()), header->sectionSize(c))
                << item->text().toStdString();
            const int need = std::max(header->sectionSizeHint(c), view.sizeHintForColumn(c));
            EXPECT_GE(header->sectionSize(c), need) << item->text().toStdString();
            least = std::min(least, header->sectionSize(c) - need);
            most = std::max(most, header->sectionSize(c) - need);
        }
        EXPECT_LE(most - least, 1) << "one column took the room of the others";
        EXPECT_LE(QFontMetrics(table->font()).horizontalAdvance(table->item(0, 0)->text()), header->sectionSize(0));
    }
    w.close();
}

// The rows of the dock's title bar, left of its buttons, that hold a pixel of the title's text: from
// the first to the last row whose shade departs from the bar's own (its most common shade).
int titleInkHeight(QDockWidget& dock)
{
    const int bar = dock.widget()->geometry().top();
    const QImage image = dock.grab(QRect(0, 0, dock.width(), bar)).toImage();
    std::map<int, int> shades;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++shades[qGray(image.pixel(x, y))];
    int background = 0;
    for (const auto& [shade, n] : shades)
        if (n > shades[background]) background = shade;
    int top = -1, bottom = -1;
    // Clear of the frame's lines and of the float and close buttons at the right.
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 3 * bar; ++x)
            if (std::abs(qGray(image.pixel(x, y)) - background) > 80) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// The docks' titles are drawn in the font of the moment, as their bars are sized: after a change to 40
// and back to 13 they kept the font the program started with (under X11), small in a bar of 40.
TEST_F(ThemeSwitch, TheDockTitlesFollowTheFont)
{
    // A font set before the window is made, as the desktop's is under X11.
    const QFont start = QApplication::font();
    QFont desktop = start;
    desktop.setPointSize(9);
    QApplication::setFont(desktop);
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    w.resize(1600, 1000);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* dock = w.findChild<QDockWidget*>(QStringLiteral("dockWidget_symmetry"));
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(dock->windowTitle(), QStringLiteral("Symmetry"));
    for (int size : {40, 13, 24}) {
        changeFont(w, size);
        // "Symmetry" reaches from the cap of S to the tail of y: most of a line of the font.
        const QFontMetrics line(QApplication::font());
        const int ink = titleInkHeight(*dock);
        EXPECT_GE(ink, line.height() * 6 / 10) << "at " << size << ", a line of " << line.height();
        EXPECT_LE(ink, line.height()) << "at " << size;
    }
    QApplication::setFont(start);
}

} // namespace
