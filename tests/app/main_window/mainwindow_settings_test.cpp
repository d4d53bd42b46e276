/*
 * Starts the main window on a settings store that the test has prepared and checks what the window
 * takes from it, what it writes back and what it tells the user. A shared fixture empties the
 * store before each test, so a window meets only the keys that the test or an earlier window in it
 * has written. Where a restart is played, the first window lives in an inner block and is gone
 * before the next one reads the store. The two instrument tests follow the same values further,
 * through the status bar, the instrument window, a saved file and its loading.
 */
#include "tests/app/main_window/main_window_under_test.h"
#include "message_boxes.h"
#include "widget_test_support.h"

#include "formats/samplefile.h"
#include "tools/orientation/instrument_window.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// GoogleTest makes a new fixture object and calls SetUp for each test. The expected defaults
// depend on this: a maxiter left behind by another test would be read as the user's stored value.
class MainWindowSettings : public ::testing::Test
{
protected:
    void SetUp() override { clearTestSettings(); }
};

// The window is destroyed at the end of the inner block before the store is read, and the test
// does not call close() itself.
TEST_F(MainWindowSettings, FirstStartWritesEveryKeyWithItsDefault)
{
    {
        MainWindowUnderTest w;
        EXPECT_EQ(w.size(), QSize(981, 824));
        EXPECT_EQ(w.pos(), QPoint(200, 200));
        ASSERT_EQ(w.phases.size(), 1u);
    }
    QSettings s;
    s.beginGroup("Quorvex");
    const char* keys[] = {"size", "pos", "opendir", "general/cstype", "refinement/maxiter", "plot/plotGTTE",
                          "view/darkFromHours", "view/fontsize", "labels/legendLabelDy",
                          "plots2d/toolTipFontSize", "instrument/nuzer", "recentFiles/file5",
                          "Mainwindow/animatedDocks", "Mainwindow/groupedDragging", "Mainwindow/bottomDockTabs",
                          "Mainwindow/iconSize", "windowState"};
    // This asks only whether the key is there, so an entry with an empty value passes too; the
    // values of three keys are compared below.
    for (const char* k : keys) EXPECT_TRUE(s.contains(k)) << k;
    EXPECT_EQ(s.value("pos").toPoint(), QPoint(200, 200));
    EXPECT_EQ(s.value("instrument/name").toString(), "Q8");
    EXPECT_EQ(s.value("refinement/maxiter").toInt(), 50);
}

// An edited store with an iteration count of -5: the program starts with 50, says so in the status bar and
// writes the default back.
TEST_F(MainWindowSettings, AStoredValueOutsideItsRangeIsReplacedWithANote)
{
    {
        QSettings s;
        s.beginGroup("Quorvex");
        s.setValue("refinement/maxiter", -5);
        // In range, so it has to survive: rejecting one key must not reset its neighbours.
        s.setValue("plot/objectResolution", 150);
    }
    MainWindowUnderTest w;
    EXPECT_EQ(w.settings.maxiter, 50);
    EXPECT_EQ(w.settings.objectResolution, 150);
    const QString note = w.statusBar()->currentMessage();
    EXPECT_TRUE(note.contains("refinement/maxiter = -5 lies outside 0 to 1000; the default 50 is used"))
        << note.toStdString();
    // The window is still open here, so the default must have reached the store during the start,
    // not on closing.
    QSettings s;
    s.beginGroup("Quorvex");
    EXPECT_EQ(s.value("refinement/maxiter").toInt(), 50);
}

// An older store whose instrument holds limits beyond the instrument window's boxes (phi to +-200, chi to
// 400), a geometry the window does not list and a blind-reflection choice it has not: the program starts
// with the defaults of those, says so in the status bar, the window shows what the model holds, and
// File > Save as writes a file that File > Open takes back with the same values, no box on either road.
TEST_F(MainWindowSettings, AnInstrumentBeyondTheWindowsBoxesStartsAtItsDefaultsWithANoteAndSavesAFileThatOpens)
{
    // Each row gives a key, the stored value and the whole note expected for it. The rows for
    // chmax and blindaction show that a bad value is replaced by the default and not moved to the
    // nearest limit: 400 becomes 200, not 360, and 4 becomes 0, not 3.
    const struct
    {
        const char* key;
        QVariant stored;
        const char* note;
    } stored[] = {
        {"instrument/phmin", -200.0, "instrument/phmin = -200 lies outside -180 to 180; the default -180 is used"},
        {"instrument/phmax", 200.0, "instrument/phmax = 200 lies outside -180 to 180; the default 180 is used"},
        {"instrument/chmax", 400.0, "instrument/chmax = 400 lies outside -180 to 360; the default 200 is used"},
        {"instrument/blindaction", 4, "instrument/blindaction = 4 lies outside 0 to 3; the default 0 is used"},
        {"instrument/scattGeom", "3 circle",
         "instrument/scattGeom = 3 circle is not one of the geometries; the default normal beam is used"},
    };
    {
        QSettings s;
        s.beginGroup("Quorvex");
        s.setValue("instrument/name", "Q8");
        for (const auto& c : stored) s.setValue(c.key, c.stored);
        s.setValue("instrument/thzer", 1.5); // in range: kept
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("older.xml");
    MainWindowUnderTest w;
    // Answers the file question with one path for both saving and opening, so the load reads what
    // the save wrote. The lambda refers to the local path, which is declared before the window and
    // so outlives it.
    w.askFileName = [&](const QString&, const QString&, const QString&, bool) { return file; };
    const QString notes = w.statusBar()->currentMessage();
    for (const auto& c : stored) EXPECT_TRUE(notes.contains(c.note)) << c.note << "\nin " << notes.toStdString();

    // What the instrument window shows is what the model holds.
    const auto shown = [&w](Instrument& in) {
        // The window pointer is read only after the action has run. A failed ASSERT in this lambda
        // leaves just the lambda; the test then goes on with the instrument as it was passed in.
        w.findChild<QAction*>("actionInstrument")->trigger();
        Instrument_window* window = w.instrumentWindow;
        ASSERT_NE(window, nullptr);
        const auto box = [window](const char* name) { return window->findChild<QDoubleSpinBox*>(name)->value(); };
        in.phmin = box("phmin");
        in.phmax = box("phmax");
        in.chmax = box("chmax");
        in.thzer = box("thzer");
        // The blind action is compared as the row number in its list, the geometry as the text of
        // its entry.
        in.blindaction = window->findChild<QComboBox*>("blindaction")->currentIndex();
        in.scattGeom = window->findChild<QComboBox*>("scattGeom")->currentText();
        window->close();
    };
    // Compares just the six fields that the lambda above fills in, since the rest of that
    // Instrument never comes from the window. The trace adds the stage to a failure message, as
    // the same check runs five times.
    const auto expectSame = [](const Instrument& a, const Instrument& b, const char* road) {
        SCOPED_TRACE(road);
        EXPECT_EQ(a.phmin, b.phmin);
        EXPECT_EQ(a.phmax, b.phmax);
        EXPECT_EQ(a.chmax, b.chmax);
        EXPECT_EQ(a.thzer, b.thzer);
        EXPECT_EQ(a.blindaction, b.blindaction);
        EXPECT_EQ(a.scattGeom, b.scattGeom);
    };
    Instrument window;
    shown(window);
    const App_settings defaults;
    // The five rejected values are expected at their defaults, and only the valid thzer differs
    // from a fresh settings object.
    Instrument expected = defaults.instrument;
    expected.thzer = 1.5;
    expectSame(window, expected, "the window");
    expectSame(w.settings.instrument, expected, "the model");

    // Runs a menu action and joins the texts of the message boxes it brought up. An empty result
    // means a quiet run, and otherwise the failure prints what the box said.
    const auto boxesOf = [&w](const char* action) {
        QStringList out;
        for (const ShownBox& b : boxesShownBy([&] { w.findChild<QAction*>(action)->trigger(); })) out << b.text;
        return out.join('\n').toStdString();
    };
    EXPECT_EQ(boxesOf("actionSave_as"), "");
    SampleFile saved;
    // Reads the file without the window first, so an error in saving shows up apart from one in
    // opening.
    const SampleFileResult r = loadSampleFile(file, saved);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    expectSame(saved.settings.instrument, expected, "the saved file");
    EXPECT_EQ(boxesOf("actionLoad"), "");
    expectSame(w.settings.instrument, expected, "opened again");
    shown(window);
    expectSame(window, expected, "the window after the open");
}

// A store from before the instrument's geometry was held to the instrument window's list: Q8 with "4 circle",
// which the window does not offer it. The program starts on Q8's first geometry and says so; the window lists
// only Q8's and shows that one; File > Save as writes it, and the file opens again on it, no box on either road.
TEST_F(MainWindowSettings, AGeometryTheStoredInstrumentDoesNotOfferStartsOnItsFirstAndSavesAFileThatOpens)
{
    {
        QSettings s;
        s.beginGroup("Quorvex");
        s.setValue("instrument/name", "Q8");
        s.setValue("instrument/scattGeom", "4 circle");
        s.setValue("instrument/thzer", 1.5); // kept
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("paired.xml");
    MainWindowUnderTest w;
    w.askFileName = [&](const QString&, const QString&, const QString&, bool) { return file; };
    const QString notes = w.statusBar()->currentMessage();
    // Unlike the note for "3 circle" in the test above, this one names the instrument and lists
    // the geometries it offers.
    EXPECT_TRUE(notes.contains("instrument/scattGeom = 4 circle is not one of the geometries of Q8 (normal beam "
                               "and Cryocradle); the default normal beam is used"))
        << notes.toStdString();
    EXPECT_EQ(w.settings.instrument.scattGeom, "normal beam");
    EXPECT_EQ(w.settings.instrument.thzer, 1.5);

    const auto shown = [&w](QStringList& listed, QString& geometry) {
        w.findChild<QAction*>("actionInstrument")->trigger();
        Instrument_window* window = w.instrumentWindow;
        ASSERT_NE(window, nullptr);
        const QComboBox* box = window->findChild<QComboBox*>("scattGeom");
        // The same list is passed in twice; without clearing, the second call would make four
        // entries out of two.
        listed.clear();
        for (int i = 0; i < box->count(); ++i) listed << box->itemText(i);
        geometry = box->currentText();
        window->close();
    };
    QStringList listed;
    QString geometry;
    shown(listed, geometry);
    // The order counts as well: the first entry is the one the program falls back to.
    EXPECT_EQ(listed, QStringList({"normal beam", "Cryocradle"}));
    EXPECT_EQ(geometry, "normal beam");

    const auto boxesOf = [&w](const char* action) {
        QStringList out;
        for (const ShownBox& b : boxesShownBy([&] { w.findChild<QAction*>(action)->trigger(); })) out << b.text;
        return out.join('\n').toStdString();
    };
    EXPECT_EQ(boxesOf("actionSave_as"), "");
    SampleFile saved;
    const SampleFileResult r = loadSampleFile(file, saved);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(saved.settings.instrument.name, "Q8");
    EXPECT_EQ(saved.settings.instrument.scattGeom, "normal beam");
    EXPECT_EQ(boxesOf("actionLoad"), "");
    EXPECT_EQ(w.settings.instrument.scattGeom, "normal beam");
    EXPECT_EQ(w.settings.instrument.thzer, 1.5);
    shown(listed, geometry);
    EXPECT_EQ(geometry, "normal beam");
}

TEST_F(MainWindowSettings, GeometryAndPreferencesSurviveARestart)
{
    {
        MainWindowUnderTest w;
        // Set directly in the settings object, so the value has to reach the store by the time
        // this block ends for the second window to find it.
        w.settings.maxiter = 77;
        w.settings.recentFiles[1] = "/tmp/sample.xml";
        w.resize(900, 700);
        w.move(120, 80);
        w.close();
    }
    MainWindowUnderTest w;
    EXPECT_EQ(w.settings.maxiter, 77);
    EXPECT_EQ(w.settings.recentFiles.at(1), "/tmp/sample.xml");
    EXPECT_EQ(w.size(), QSize(900, 700));
}

} // namespace

namespace {

// The first window leaves a store full of defaults, the block after it edits some of them, and the
// second window must take up the edits and keep them when it closes.
TEST_F(MainWindowSettings, DockTabsAndIconSizes)
{
    {
        MainWindowUnderTest w;
        EXPECT_EQ(w.tabPosition(Qt::LeftDockWidgetArea), QTabWidget::West);
        EXPECT_EQ(w.tabPosition(Qt::RightDockWidgetArea), QTabWidget::East);
        EXPECT_EQ(w.tabPosition(Qt::TopDockWidgetArea), QTabWidget::West);
        EXPECT_EQ(w.tabPosition(Qt::BottomDockWidgetArea), QTabWidget::East);
        EXPECT_TRUE(w.dockOptions() & QMainWindow::AnimatedDocks);
        EXPECT_FALSE(w.dockOptions() & QMainWindow::AllowNestedDocks);
    }
    {
        QSettings s;
        EXPECT_EQ(s.value("Quorvex/Mainwindow/leftDockTabs").toString(), "west");
        EXPECT_EQ(s.value("Quorvex/Mainwindow/iconSize").toInt(), 32);
        s.setValue("Quorvex/Mainwindow/iconSize", 24);
        s.setValue("Quorvex/Mainwindow/bottomDockTabs", "nowhere"); // unknown word: area unchanged
        s.setValue("Quorvex/recentFiles/file2", "/data/b.xml");
        // An empty path marks an unused slot, so it must not turn into an entry.
        s.setValue("Quorvex/recentFiles/file1", "");
    }
    {
        MainWindowUnderTest w;
        EXPECT_TRUE(w.findChild<QAction*>("actionsmall")->isChecked());
        for (QToolBar* bar : w.toolBars()) EXPECT_EQ(bar->iconSize(), QSize(24, 24));
        // Only slot 2 holds a path. It keeps its number as its key and does not move up to 1.
        EXPECT_EQ(w.settings.recentFiles.size(), 1u);
        EXPECT_EQ(w.settings.recentFiles.at(2), "/data/b.xml");
        w.close();
    }
    QSettings s;
    // Closing must write the size in use, 24, and not the default 32.
    EXPECT_EQ(s.value("Quorvex/Mainwindow/iconSize").toInt(), 24);
    EXPECT_EQ(s.value("Quorvex/recentFiles/file2").toString(), "/data/b.xml");
    EXPECT_EQ(s.value("Quorvex/recentFiles/file3").toString(), "");
}

} // namespace
