// Closing, the recent-files menu and the layout presets.
#include "tests/app/main_window/main_window_under_test.h"
#include "app/main_window/layout_presets.h"
#include "modal_catcher.h"
#include "model/magmode.h"
#include "widget_test_support.h"
#include "widgets/settings_store.h"
#include "tests/fixture_path.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Layout : public ::testing::Test
{
protected:
    void SetUp() override { clearTestSettings(); }
    QStringList recentMenu(MainWindowUnderTest& w)
    {
        QStringList t;
        for (QAction* a : w.findChild<QMenu*>("menuOpen_recent")->actions())
            t << (a->isSeparator() ? "|" : a->text());
        return t;
    }
    QAction* recentAction(MainWindowUnderTest& w, const QString& text)
    {
        for (QAction* a : w.findChild<QMenu*>("menuOpen_recent")->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
};

TEST_F(Layout, ClosingWritesEveryKeyOfTheStore)
{
    {
        MainWindowUnderTest w;
        w.close();
    }
    QSettings s;
    s.beginGroup("Quorvex");
    const char* keys[] = {"size",
                          "pos",
                          "windowState",
                          "Mainwindow/animatedDocks",
                          "Mainwindow/nestedDocks",
                          "Mainwindow/tabbedDocks",
                          "Mainwindow/forceTabbedDocks",
                          "Mainwindow/groupedDragging",
                          "Mainwindow/leftDockTabs",
                          "Mainwindow/rightDockTabs",
                          "Mainwindow/topDockTabs",
                          "Mainwindow/bottomDockTabs",
                          "Mainwindow/iconSize",
                          "opendir",
                          "general/automaticUpdateCheck",
                          "general/animatedSplashscreen",
                          "general/cstype",
                          "general/p0",
                          "general/celleff",
                          "refinement/convcrit",
                          "refinement/maxiter",
                          "refinement/checkspecial",
                          "refinement/shortestDistance",
                          "refinement/constrainLattice",
                          "refinement/constrainKvec",
                          "refinement/profileRange",
                          "refinement/calcPatternExcl",
                          "refinement/ignoreSCphases",
                          "plot/plotatoms",
                          "plot/plotellipsoids",
                          "plot/plotspins",
                          "plot/plotenvelopes",
                          "plot/plotEnvelopeEdges",
                          "plot/plotCones",
                          "plot/plotmps",
                          "plot/plotlocalrefs",
                          "plot/plotChiEllipsoids",
                          "plot/plotCompass",
                          "plot/plotColoredCell",
                          "plot/plotUnitCell",
                          "plot/plotMultipleCells",
                          "plot/multiSamples",
                          "plot/objectResolution",
                          "plot/faceCulling",
                          "plot/continuousReorder",
                          "plot/noReorder",
                          "plot/plotSplitSites",
                          "plot/plotLegend",
                          "plot/plotBonds",
                          "plot/plotPolyhedra",
                          "plot/plotGTTE",
                          "plot/plotAtomLabels",
                          "plot/rotate_slider",
                          "plot/zoom_slider",
                          "view/themeColor",
                          "view/darkMode",
                          "view/autoDarkMode",
                          "view/darkFromHours",
                          "view/darkFromMinutes",
                          "view/darkTillHours",
                          "view/darkTillMinutes",
                          "view/fontsize",
                          "labels/axesScale",
                          "labels/axesFontSize",
                          "labels/axesDx",
                          "labels/axesDy",
                          "labels/aDx",
                          "labels/aDy",
                          "labels/bDx",
                          "labels/bDy",
                          "labels/cDx",
                          "labels/cDy",
                          "labels/legendScale",
                          "labels/legendFontSize",
                          "labels/legendDx",
                          "labels/legendDy",
                          "labels/legendLabelDx",
                          "labels/legendLabelDy",
                          "plots2d/axisLabelFontSize",
                          "plots2d/tickLabelFontSize",
                          "plots2d/chisqFontSize",
                          "plots2d/plotLegendFontSize",
                          "plots2d/toolTipFontSize",
                          "instrument/name",
                          "instrument/scattGeom",
                          "instrument/x",
                          "instrument/y",
                          "instrument/z",
                          "instrument/chiQuadrant",
                          "instrument/blindaction",
                          "instrument/LR",
                          "instrument/thetasense",
                          "instrument/omegasense",
                          "instrument/chisense",
                          "instrument/phisense",
                          "instrument/nusense",
                          "instrument/thmin",
                          "instrument/thmax",
                          "instrument/thzer",
                          "instrument/ommin",
                          "instrument/ommax",
                          "instrument/omzer",
                          "instrument/chmin",
                          "instrument/chmax",
                          "instrument/chzer",
                          "instrument/phmin",
                          "instrument/phmax",
                          "instrument/phzer",
                          "instrument/numin",
                          "instrument/numax",
                          "instrument/nuzer",
                          "recentFiles/file1",
                          "recentFiles/file2",
                          "recentFiles/file3",
                          "recentFiles/file4",
                          "recentFiles/file5",
                          "Mainwindow/structureToolBar/Phases, domains and twins",
                          "Mainwindow/generateToolBar/Irreducible representations"};
    for (const char* k : keys)
        EXPECT_TRUE(s.contains(k)) << k;
}

TEST_F(Layout, TwoRecentFilesGiveTwoActionsASeparatorAndClearMenu)
{
    {
        QSettings s;
        s.setValue("Quorvex/recentFiles/file1", "/data/first.xml");
        s.setValue("Quorvex/recentFiles/file2", "/data/second.xml");
    }
    MainWindowUnderTest w;
    EXPECT_EQ(recentMenu(w), QStringList({"/data/first.xml", "/data/second.xml", "|", "Clear Menu"}));
}

TEST_F(Layout, EmptyStoreGivesOnlyClearMenu)
{
    MainWindowUnderTest w;
    EXPECT_EQ(recentMenu(w), QStringList({"Clear Menu"}));
}

TEST_F(Layout, MissingRecentFileWarnsAndKeepsTheModel)
{
    QTemporaryDir dir;
    const QString gone = dir.filePath("gone.xml");
    {
        QSettings s;
        s.setValue("Quorvex/recentFiles/file1", gone);
    }
    MainWindowUnderTest w;
    MagMode* phase = w.phases.at(0).get();
    w.sampleFileName = "kept.xml";
    const QStringList boxes = runAnsweringMessageBoxes([&] { recentAction(w, gone)->trigger(); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(gone));
    ASSERT_EQ(w.phases.size(), 1u);
    EXPECT_EQ(w.phases[0].get(), phase);
    EXPECT_EQ(w.sampleFileName, "kept.xml");
    EXPECT_EQ(recentMenu(w), QStringList({gone, "|", "Clear Menu"})); // the list keeps its order
}

TEST_F(Layout, ClearMenuEmptiesTheListForGood)
{
    {
        QSettings s;
        for (int i = 1; i <= 3; ++i)
            s.setValue(QString("Quorvex/recentFiles/file%1").arg(i), QString("/d/%1.xml").arg(i));
    }
    {
        MainWindowUnderTest w;
        ASSERT_EQ(recentMenu(w).size(), 5);
        recentAction(w, "Clear Menu")->trigger();
        EXPECT_EQ(recentMenu(w), QStringList({"Clear Menu"}));
        EXPECT_TRUE(w.settings.recentFiles.empty());
        w.close();
    }
    MainWindowUnderTest w;
    EXPECT_EQ(recentMenu(w), QStringList({"Clear Menu"}));
}

// Every font size the settings offer, on a 1600 x 900 screen less a window manager's frame: the main
// window's least size fits it (the wide rows wrap, and a dock whose contents need more than its share of
// the screen scrolls them), the cell captions read whole, and after a larger font the window goes back to
// the size it had. At the start size no dock scrolls: there is room for all of them.
TEST_F(Layout, EveryFontSizeFitsTheScreenAndTheWindowShrinksBackAfterIt)
{
    clearTestSettings();
    MainWindowUnderTest w;
    w.screenRoom = QSize(1600 - 12, 900 - 40);
    w.refitDocks();
    w.show();
    w.resize(1000, 800);
    QApplication::processEvents();
    const QSize chosen = w.size();
    auto setFont = [&w](int size) {
        w.settings.fontsize = size;
        w.setStylesheet(w.settings.themeColor, w.settings.darkMode);
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    };
    auto scrolls = [&w](const char* dock) {
        auto* area = w.findChild<QScrollArea*>(QLatin1String(dock) + QLatin1String("_scroll"));
        return area && (area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible());
    };
    const char* const docks[] = {"dockWidget_symmetry",  "dockWidget_atomicPositions",
                                 "dockWidget_magneticStructure", "dockWidget_geometry",
                                 "dockWidget_polarizationMatrix", "dockWidget_output"};
    const settingsstore::Range offered = settingsstore::rangeOf(&App_settings::fontsize);
    for (int size : {int(offered.lo), 13, 18, 20, 24, 30, 40, 60, int(offered.hi)}) {
        setFont(size);
        const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
        EXPECT_LE(least.width(), w.screenRoom.width()) << size;
        EXPECT_LE(least.height(), w.screenRoom.height()) << size;
        EXPECT_GE(w.width(), least.width()) << size;
        for (const char* name : {"label_3", "label_4", "label_5"}) {
            auto* caption = w.findChild<QLabel*>(QLatin1String(name));
            EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()))
                << name << " " << size;
        }
        if (size == 13) {
            w.resize(w.screenRoom);
            QApplication::processEvents();
            for (const char* dock : docks) {
                EXPECT_FALSE(scrolls(dock)) << dock << ": at the start size every dock shows all it holds";
            }
            w.resize(chosen);
            QApplication::processEvents();
        }
        if (size == 40) {
            // The Geometry dock holds more than its share: it scrolls to a box below its edge.
            EXPECT_TRUE(scrolls("dockWidget_geometry"));
            auto* area = w.findChild<QScrollArea*>(QStringLiteral("dockWidget_geometry_scroll"));
            auto* last = w.findChild<QWidget*>(QStringLiteral("cryo_phi"));
            ASSERT_TRUE(area && last);
            area->ensureWidgetVisible(last);
            QApplication::processEvents();
            const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
            EXPECT_TRUE(area->viewport()->rect().intersects(shown));
        }
    }
    EXPECT_GT(w.width(), chosen.width()) << "the case is meaningful: the larger font made the window grow";
    setFont(13);
    // Back to the chosen size, never below the least one (the docks may now wrap a row more or less).
    EXPECT_EQ(w.width(), std::max(chosen.width(), w.minimumWidth()));
    EXPECT_EQ(w.height(), std::max(chosen.height(), w.minimumHeight()));
    EXPECT_LT(w.width(), w.screenRoom.width());
    w.close();
}

// The main window on a 1600 x 900 screen less a frame, at the start font and at larger ones.
class LargeFont : public Layout
{
protected:
    void SetUp() override
    {
        Layout::SetUp();
        w = std::make_unique<MainWindowUnderTest>();
        w->screenRoom = QSize(1600 - 12, 900 - 40);
        w->refitDocks();
        w->show();
        QApplication::processEvents();
    }
    // The application's font is the next test's too.
    void TearDown() override
    {
        setFont(13);
        w->close();
    }
    void setFont(int size)
    {
        w->settings.fontsize = size;
        w->setStylesheet(w->settings.themeColor, w->settings.darkMode);
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }
    // The dock's contents scrolled down to the top of `target`, as a person scrolls to it.
    QScrollArea* scrolledTo(QWidget* target)
    {
        for (QWidget* p = target->parentWidget(); p; p = p->parentWidget())
            if (auto* dock = qobject_cast<QDockWidget*>(p)) {
                auto* area = qobject_cast<QScrollArea*>(dock->widget());
                if (!area) return nullptr;
                area->verticalScrollBar()->setValue(target->mapTo(area->widget(), QPoint(0, 0)).y());
                QApplication::processEvents();
                return area;
            }
        return nullptr;
    }
    std::unique_ptr<MainWindowUnderTest> w;
    const int sizes[4] = {13, 30, 60, 99};
};

bool inItemView(const QWidget* c)
{
    for (const QWidget* p = c->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p)) return true;
    return false;
}

// What a caption or button needs to show its text: the text's advance and height in its font, with the
// label's margins, or the button's whole size hint (its frame, padding and indicator around the text).
QSize textNeed(const QWidget* c)
{
    if (const auto* label = qobject_cast<const QLabel*>(c)) {
        const QMargins m = label->contentsMargins();
        const QFontMetrics fm = label->fontMetrics();
        return {fm.horizontalAdvance(label->text()) + m.left() + m.right() + 2 * label->margin(),
                fm.height() + m.top() + m.bottom() + 2 * label->margin()};
    }
    return c->minimumSizeHint();
}

// Every caption, button and box of the docks shows its whole text: the form held "Go!" to 50 pixels, the
// cell captions to 21 pixels high, the q selector to 55 pixels and the k boxes to 24 pixels high, all cut
// at font 30.
TEST_F(LargeFont, EveryCaptionButtonAndBoxOfTheDocksShowsItsWholeText)
{
    for (int size : sizes) {
        setFont(size);
        int checked = 0;
        for (QDockWidget* dock : w->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
            for (QWidget* c : dock->widget()->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c) ||
                                     qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractSpinBox*>(c);
                if (!control || !c->isVisibleTo(w.get()) || inItemView(c)) continue;
                const QSize need = textNeed(c);
                EXPECT_GE(c->width(), need.width()) << c->objectName().toStdString() << " at " << size;
                EXPECT_GE(c->height(), need.height()) << c->objectName().toStdString() << " at " << size;
                ++checked;
            }
        EXPECT_GT(checked, 50) << size;
        // The space group's entry holds a symbol of ten characters whole.
        auto* group = w->findChild<QLineEdit*>(QStringLiteral("space_group"));
        group->setText(QStringLiteral("P 63/m m c"));
        QStyleOptionFrame frame;
        frame.initFrom(group);
        frame.lineWidth = group->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, group);
        const int inside = group->style()->subElementRect(QStyle::SE_LineEditContents, &frame, group).width();
        EXPECT_GE(inside - 2 * 2, group->fontMetrics().horizontalAdvance(group->text()))
            << size; // 2: the edit's own margin
        if (size == 13) {
            // The start font's sizes are the form's.
            EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("pushButton"))->maximumWidth(), 50);
            EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("pmk"))->maximumWidth(), 55);
            EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("label_3"))->maximumHeight(), 21);
        }
    }
}

// Each table of the docks holds its header and one whole row at every font, and a person scrolling the
// dock reaches them: at font 30 the Atoms dock showed the header of its table alone. Where the dock's
// share of the screen is shorter than header and row together (three docks stacked at font 60 and more),
// they are seen one after the other.
TEST_F(LargeFont, EveryDockTableShowsItsHeaderAndAWholeRow)
{
    for (int size : sizes) {
        setFont(size);
        for (const char* name : {"atomTable", "spinTable", "symmetryTable"}) {
            auto* table = w->findChild<QTableWidget*>(QLatin1String(name));
            ASSERT_NE(table, nullptr) << name;
            const std::string what = std::string(name) + " at " + std::to_string(size);
            QHeaderView* header = table->horizontalHeader();
            const int row =
                table->rowCount() > 0 ? table->rowHeight(0) : table->verticalHeader()->defaultSectionSize();
            EXPECT_EQ(header->height(), header->sizeHint().height()) << what;
            EXPECT_GE(table->viewport()->height(), row) << what;
            EXPECT_EQ(table->viewport()->mapTo(table, QPoint(0, 0)).y(),
                      table->frameWidth() + header->height())
                << what;

            QScrollArea* area = scrolledTo(table);
            ASSERT_NE(area, nullptr) << name;
            const int shown = area->viewport()->height();
            const auto topIn = [&](QWidget* part) { return part->mapTo(area->viewport(), QPoint(0, 0)).y(); };
            EXPECT_GE(topIn(header), 0) << what;
            const int both = table->frameWidth() + header->height() + row;
            if (size <= 30) {
                EXPECT_GE(shown, both) << what << ": the dock has room for both";
            }
            if (shown >= both) {
                EXPECT_LE(topIn(table->viewport()) + row, shown) << what;
            } else if (table->rowCount() > 0) {
                area->verticalScrollBar()->setValue(
                    table->viewport()->mapTo(area->widget(), QPoint(0, 0)).y());
                QApplication::processEvents();
                EXPECT_GE(topIn(table->viewport()), 0) << what;
                // A row of the font taller than the dock's share (font 99) is seen from its top.
                if (row <= shown)
                    EXPECT_LE(topIn(table->viewport()) + row, shown) << what;
                else
                    EXPECT_LT(topIn(table->viewport()), shown) << what;
            }
        }
        if (size == 13) {
            // Room for all at the start font: the Atoms dock shows its table without scrolling.
            auto* area = w->findChild<QScrollArea*>(QStringLiteral("dockWidget_atomicPositions_scroll"));
            EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        }
    }
}

// A first start (no stored state) on a 1600 x 900 screen, in both modes: the window's default size and
// the least size its layout allows fit the screen less a window manager's frame, with the docks where
// the form puts them and after each preset.
TEST_F(Layout, TheDefaultWindowAndEveryPresetFitA1600By900Screen)
{
    const QSize screen(1600, 900), frame(12, 40); // a frame: borders and a title bar
    const QSize room = screen - frame;
    const char* const presets[] = {"actionClassic",   "actionCompact", "actionCompact_2",
                                   "actionStructure", "actionHkl",     "actionUnit_cell"};
    for (bool dark : {false, true}) {
        clearTestSettings();
        MainWindowUnderTest w;
        w.setStylesheet(QStringLiteral("Blue"), dark);
        w.show();
        QApplication::processEvents();
        const std::string mode = dark ? "dark" : "light";
        ASSERT_EQ(w.dockWidgetArea(w.findChild<QDockWidget*>("dockWidget_magneticStructure")),
                  Qt::LeftDockWidgetArea);
        ASSERT_EQ(w.dockWidgetArea(w.findChild<QDockWidget*>("dockWidget_geometry")), Qt::RightDockWidgetArea);
        const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
        EXPECT_LE(least.width(), room.width()) << mode;
        EXPECT_LE(least.height(), room.height()) << mode;
        // The size a first start asks for, which the layout's least size can only enlarge.
        const QSize first = QSize(981, 824).expandedTo(least);
        EXPECT_LE(first.width(), room.width()) << mode;
        EXPECT_LE(first.height(), room.height()) << mode;
        for (const char* preset : presets) {
            if (!QFile::exists(layoutpresets::resourceFor(preset))) continue;
            EXPECT_TRUE(runAnsweringMessageBoxes([&] { w.findChild<QAction*>(preset)->trigger(); }).isEmpty());
            QApplication::processEvents();
            const QSize s = w.minimumSizeHint().expandedTo(w.minimumSize());
            EXPECT_LE(s.width(), room.width()) << preset << " " << mode;
            EXPECT_LE(s.height(), room.height()) << preset << " " << mode;
        }
        w.close();
    }
}

// A file whose tables need wider docks grows the window to its layout's least size, never past the
// screen (a dock beyond its share scrolls); a window grown so is moved back onto its screen (its right
// docks stay within reach).
TEST_F(Layout, AWindowGrownByAnOpenedFileIsMovedBackOntoItsScreen)
{
    const QString mcif = fixturePath(QStringLiteral("formats/data/lamno3_pnma.mcif"));
    MainWindowUnderTest w;
    // Shares of a narrow room at first, so the window is narrower than even a small test screen; the file
    // then opens with the shares of a 1600-pixel screen, which its tables need more of.
    w.screenRoom = QSize(500, 560);
    w.show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents(); // the first show's own fit onto the screen
    // At its least size, its right edge at the screen's.
    w.resize(w.minimumSizeHint().expandedTo(w.minimumSize()));
    QApplication::processEvents();
    const QRect screen = w.screen()->availableGeometry();
    w.move(screen.right() - w.frameGeometry().width(), screen.top());
    QApplication::processEvents();
    const int before = w.width();
    const int left = w.frameGeometry().left();
    ASSERT_GT(left, screen.left());
    w.screenRoom = QSize(1600 - 12, 900 - 40);
    w.refitDocks();
    ASSERT_TRUE(runAnsweringMessageBoxes([&] { EXPECT_TRUE(w.loadSampleFile(mcif, false)); }).isEmpty());
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    ASSERT_GT(w.width(), before) << "the file's tables no longer widen the window: the case shows nothing";
    // As wide as the layout asked for on the way (the docks' shares settle with the view's least width),
    // never wider than the room.
    EXPECT_GE(w.width(), w.minimumWidth());
    EXPECT_LE(w.width(), w.screenRoom.width());
    const QRect frame = w.frameGeometry();
    EXPECT_LT(frame.left(), left) << "moved back";
    EXPECT_TRUE(frame.right() <= screen.right() || frame.left() == screen.left())
        << frame.left() << ".." << frame.right() << " on " << screen.left() << ".." << screen.right();
    w.close();
}

// Started at a large font on a 1600 x 900 screen, a file whose tables need more room keeps the window's
// least size within the screen: it grew to 950 pixels high at font 30, its status bar below the edge.
TEST_F(Layout, AFileOpenedAtALargeFontKeepsTheWindowWithinTheScreen)
{
    const QString mcif = fixturePath(QStringLiteral("formats/data/lamno3_pnma.mcif"));
    for (int size : {30, 60}) {
        clearTestSettings();
        MainWindowUnderTest w;
        w.screenRoom = QSize(1600 - 12, 900 - 40);
        w.settings.fontsize = size;
        w.setStylesheet(w.settings.themeColor, w.settings.darkMode);
        w.refitDocks();
        w.show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        const QStringList boxes = runAnsweringMessageBoxes([&] { EXPECT_TRUE(w.loadSampleFile(mcif, false)); });
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
        EXPECT_LE(least.width(), w.screenRoom.width()) << size;
        EXPECT_LE(least.height(), w.screenRoom.height()) << size;
        EXPECT_LE(w.height(), w.screenRoom.height()) << size;
        w.close();
    }
}

TEST_F(Layout, PresetsRestoreTheirArrangementOrSayTheyAreMissing)
{
    MainWindowUnderTest w;
    const std::pair<const char*, const char*> presets[] = {{"actionClassic", ":/classicView.txt"},
                                                           {"actionCompact", ":/compactView.txt"},
                                                           {"actionCompact_2", ":/compact2View.txt"},
                                                           {"actionStructure", ":/structureView.txt"},
                                                           {"actionHkl", ":/hklView.txt"},
                                                           {"actionUnit_cell", ":/unitCellView.txt"}};
    for (const auto& [action, resource] : presets) {
        const QByteArray before = w.saveState();
        const QStringList boxes = runAnsweringMessageBoxes([&] { w.findChild<QAction*>(action)->trigger(); });
        if (QFile::exists(resource)) {
            EXPECT_TRUE(boxes.isEmpty()) << action;
        } else {
            ASSERT_EQ(boxes.size(), 1) << action;
            EXPECT_TRUE(boxes[0].contains("not part of this build")) << action;
            EXPECT_EQ(w.saveState(), before) << action;
        }
    }
    if (QFile::exists(":/unitCellView.txt")) {
        for (QDockWidget* d : w.findChildren<QDockWidget*>())
            EXPECT_TRUE(d->isHidden()) << d->objectName().toStdString();
        w.findChild<QAction*>("actionHkl")->trigger();
        for (const char* name :
             {"dockWidget_geometry", "dockWidget_polarizationMatrix", "dockWidget_output"}) {
            EXPECT_FALSE(w.findChild<QDockWidget*>(name)->isHidden()) << name;
            EXPECT_EQ(w.dockWidgetArea(w.findChild<QDockWidget*>(name)), Qt::RightDockWidgetArea) << name;
        }
    }
}

} // namespace
