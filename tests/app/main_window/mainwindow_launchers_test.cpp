// The tool-window registry: one window per kind, raised on a second request, forgotten when it closes,
// and gathered over the main window on request; the fit family's entries as kinds of the table, whose
// refusals open nothing.
#include "app/ext_window.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "app/main_window/window_registry.h"
#include "app/scale_window.h"
#include "app/settings_window.h"
#include "widgets/window_place.h"
#include "failing_allocator.h"
#include "structure_fixture.h"
#include "views_off.h"
#include "widget_test_support.h"
#include "../../core/model/powder_test_helpers.h"
#include "../../fit/batch/data/batch_patterns.h"

#include "fit/batch/batchfit_window.h"
#include "model/magmode.h"
#include "tools/powder/powder_window.h"
#include "tools/spincorr/spin_config.h"
#include "tools/spincorr/spincorr_window.h"
#include "model/powderpattern.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

class Launchers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->move(100, 60);
    }
    void trigger(const char* action) { window->findChild<QAction*>(QLatin1String(action))->trigger(); }
    std::unique_ptr<MainWindowUnderTest> window;
};

TEST_F(Launchers, SecondRequestRaisesTheOpenWindowAndClosingForgetsIt)
{
    trigger("actionSettings");
    Settings_window* first = window->settingsWindow;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), window.get());
    trigger("actionSettings");
    EXPECT_EQ(window->settingsWindow, first);
    first->close();
    EXPECT_EQ(window->settingsWindow, nullptr);
    trigger("actionSettings");
    EXPECT_NE(window->settingsWindow, nullptr);
}

TEST_F(Launchers, GatherMovesEveryOpenWindowOverTheMainWindow)
{
    window->gatherOpenWindows(); // nothing open: nothing happens
    trigger("actionScale");
    trigger("actionExtinction");
    QWidget* scale = window->scaleWindow;
    QWidget* ext = window->extWindow;
    ASSERT_TRUE(scale && ext);
    scale->move(900, 900);
    ext->move(950, 950);
    window->gatherOpenWindows();
    QWidget* windows[] = {scale, ext};
    const QRect below = windowplace::below(window->screen()->availableGeometry(), window->menuLine());
    for (QWidget* w : windows)
        EXPECT_TRUE(below.contains(w->frameGeometry())) << w->objectName().toStdString();
    EXPECT_NE(scale->pos(), ext->pos());
    const int wider = scale->geometry().width() > ext->geometry().width() ? 0 : 1;
    EXPECT_EQ(windows[wider]->pos(), window->frameGeometry().topLeft() + QPoint(30, 30));
}

// ---- the fit family's entries

TEST(FitFamilyKinds, TheFitAndBatchEntriesAreKindsOfTheTable)
{
    clearTestSettings();
    MainWindowUnderTest w;
    const toolwindows::Kind* fit = w.toolFactories().find(QStringLiteral("actionFit"));
    const toolwindows::Kind* batch = w.toolFactories().find(QStringLiteral("actionBatch_fit"));
    ASSERT_TRUE(fit && batch);
    for (const toolwindows::Kind* k : {fit, batch}) {
        EXPECT_EQ(k->instances, toolwindows::Instances::RaiseAndActivateOpen) << k->action.toStdString();
        EXPECT_TRUE(k->make && k->refusal) << k->action.toStdString();
    }
    // A batch run holds the fit back from an open window too; the batch raises its open window first.
    EXPECT_TRUE(fit->refusalFirst);
    EXPECT_FALSE(batch->refusalFirst);
}

// A refused entry shows its one box and opens nothing; once the model allows it, the same entry opens its
// window. Each case starts on bcc iron applied at the default wavelength of 1 Å.
struct Refused
{
    const char* action;
    std::function<void(StructureWindow&)> refuse, allow;
    const char* title;
    const char* text;
    QMessageBox::Icon icon;
};

QWidget* openOf(MainWindowUnderTest& w, const char* action)
{
    if (QLatin1String(action) == QLatin1String("actionFit")) return w.fitWindow;
    return w.batchFitWindow;
}

// A stored pattern carrying `powderWeight` of a stored fit that gives the patterns half the weight, applied.
void storePattern(StructureWindow& s, const QString& file, double powderWeight)
{
    MainWindowUnderTest& w = s.window();
    ASSERT_TRUE(batchtest::writeXySigma(file, 1.5, 1.5, 1.5));
    auto* stored = new PowderPattern(file, 1);
    appendPhaseEntry(*stored);
    stored->phases = w.phasePointers();
    stored->powderWeight = powderWeight;
    w.fitWeight = 50;
    w.powderPatterns.push_back(stored);
    w.fitResults.values = Eigen::VectorXd::Zero(1);
    ASSERT_TRUE(s.apply().isEmpty());
}

TEST(FitFamilyKinds, ARefusalOpensNoWindow)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stored.dat"));
    const Refused cases[] = {
        {"actionFit", [](StructureWindow& s) { s.number("lambda")->setValue(0); },
         [](StructureWindow& s) { s.number("lambda")->setValue(1.2); }, "Warning",
         "No wavelength given! The wavelength box (\u03bb) holds no positive wavelength: type the wavelength of "
         "the measurement there. The model keeps its wavelength of 1 \u212b.",
         QMessageBox::Warning},
        {"actionFit",
         [](StructureWindow& s) { s.window().settings.instrument.scattGeom = QStringLiteral("4 circle"); },
         [](StructureWindow& s) { s.window().orientationMatrix = Eigen::Matrix3d::Identity() * 0.2; },
         "4C/Cryocradle", "UB matrix not set!", QMessageBox::Warning},
        {"actionBatch_fit", [&file](StructureWindow& s) { storePattern(s, file, 0.25); },
         [](StructureWindow& s) { s.window().powderPatterns.front()->powderWeight = 1.0; }, "Error",
         "The stored fit weights the powder pattern below the integrated intensities; the batch fit refines "
         "powder patterns only.",
         QMessageBox::Critical},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.text);
        StructureWindow s;
        MainWindowUnderTest& w = s.window();
        w.show();
        s.typeBccIron();
        ASSERT_TRUE(s.apply().isEmpty());
        c.refuse(s);
        QAction* entry = w.findChild<QAction*>(QLatin1String(c.action));
        ASSERT_TRUE(entry && entry->isEnabled());
        const QWidgetList before = QApplication::topLevelWidgets();
        const std::vector<ShownBox> boxes = boxesShownBy([&] { entry->trigger(); });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QLatin1String(c.title));
        EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_EQ(openOf(w, c.action), nullptr);
        EXPECT_TRUE(w.toolWindows.everyOpen().empty());
        for (QWidget* t : QApplication::topLevelWidgets())
            EXPECT_TRUE(before.contains(t) || !t->isVisible()) << t->metaObject()->className();

        c.allow(s);
        boxesShownBy([&] { entry->trigger(); });
        EXPECT_NE(openOf(w, c.action), nullptr);
    }
}

} // namespace

// ---- every entry has its window

namespace {

// Every plain entry of the menu bar (no submenu, separator or check state), through all submenus.
void collectEntries(QMenu* menu, QList<QAction*>* out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu())
            collectEntries(a->menu(), out);
        else if (!a->isCheckable() && a->objectName().startsWith(QLatin1String("action")))
            out->append(a);
    }
}

// An entry does something exactly when the window has its slot by name.
void expectEveryEntryRuns(MainWindowUnderTest& w, const char* when)
{
    QList<QAction*> entries;
    for (QAction* top : w.menuBar()->actions())
        if (top->menu()) collectEntries(top->menu(), &entries);
    ASSERT_GT(entries.size(), 40) << when;
    for (QAction* a : entries) {
        const QByteArray slot = "on_" + a->objectName().toLatin1() + "_triggered()";
        EXPECT_GE(w.metaObject()->indexOfSlot(slot.constData()), 0)
            << a->objectName().toStdString() << " does nothing, " << when;
        EXPECT_FALSE(a->toolTip().contains(QLatin1String("not built yet"))) << a->objectName().toStdString();
    }
    // "Full window" opens the unit-cell window.
    auto* full = w.findChild<QPushButton*>(QStringLiteral("detach"));
    ASSERT_NE(full, nullptr);
    EXPECT_GE(w.metaObject()->indexOfSlot("on_detach_clicked()"), 0) << when;
}

} // namespace

TEST(EveryEntry, HasItsWindowAtStartAfterApplyAndAfterReset)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    expectEveryEntryRuns(w, "at start");
    // A magnetic phase enables every model action there is.
    s.typeBccIron(QStringLiteral("MFE3"));
    s.typeK(0, 0, 1);
    ASSERT_TRUE(s.apply().isEmpty());
    EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("actionIrreps"))->isEnabled());
    expectEveryEntryRuns(w, "after Apply");
    w.on_actionReset_triggered();
    expectEveryEntryRuns(w, "after Reset");
}

// ---- a tool window short of memory as it opens

// Every tool window of the table opened with each large request of its opening failed in turn (the copies
// of the model, its tables and lists; the toolkit's own small records are not failed, as the toolkit does
// not survive that): the program lives; a failure that reaches the launcher opens no window and says why in
// one box; one the window took itself leaves it open with at most its own box; and the model, its mark and
// its name stay as they were. Kinds that refuse this model are skipped. The 3-D views are off: the
// toolkit's GL paint engine does not survive a failed allocation either, and the views keep their own room
// (cellbudget::keepForViews).
TEST(ToolWindowMemory, EveryToolWindowShortOfMemoryAsItOpensOpensNothingAndSaysWhy)
{
    clearTestSettings();
    const ViewsOff off;
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    w.show();
    s.typeBccIron(QStringLiteral("MFE3"));
    s.typeK(0, 0, 1);
    ASSERT_TRUE(s.apply().isEmpty());
    w.modified = true; // changed and unsaved
    const MagMode& phase = *w.phases[0];
    const std::size_t sites = phase.sites.size(), cellAtoms = phase.cellAtoms.size();
    const double a = phase.a;
    const QString group = phase.spaceGroup, name = w.project.fileName();
    const auto closeAll = [&] {
        boxesShownBy([&] { w.closeToolWindowsForReset(false); }, QMessageBox::No);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(w.toolWindows.everyOpen().empty());
    };
    int walked = 0, refusedByLauncher = 0;
    for (const QString& action : w.toolFactories().actions()) {
        SCOPED_TRACE(action.toStdString());
        QWidget* opened = nullptr;
        boxesShownBy([&] { opened = w.openTool(action); });
        closeAll();
        if (!opened) continue; // refused for this model, or opened by another road
        ++walked;
        for (int served = 0;; ++served) {
            SCOPED_TRACE(served);
            ASSERT_LT(served, 300) << "the opening makes no end of large requests";
            bool failed = false;
            QWidget* made = nullptr;
            const std::vector<ShownBox> boxes = boxesShownBy([&] {
                FailingAllocation failing(4096, FailingAllocation::Match::AtLeast, served);
                made = w.openTool(action);
                failed = failing.failed();
            });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(phase.sites.size(), sites);
            EXPECT_EQ(phase.cellAtoms.size(), cellAtoms);
            EXPECT_EQ(phase.a, a);
            EXPECT_EQ(phase.spaceGroup, group);
            EXPECT_TRUE(w.modified);
            EXPECT_EQ(w.project.fileName(), name);
            if (!failed) {
                EXPECT_NE(made, nullptr);
                closeAll();
                break;
            }
            if (made) { // the window took the failure itself and said so
                EXPECT_LE(boxes.size(), 1u);
                closeAll();
                continue;
            }
            ++refusedByLauncher;
            EXPECT_TRUE(w.toolWindows.everyOpen().empty());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not enough memory"))) << boxes[0].text.toStdString();
            closeAll();
        }
    }
    EXPECT_GT(walked, 20);
    EXPECT_GT(refusedByLauncher, 0);
}

// The powder simulator computes its first pattern (a copy of every phase and their reflections) before it
// makes a single widget: short of memory there, no window was begun that would have to be torn down (a
// widget's destructor short of memory ends the program), one message says why, and the model it only read,
// its mark and its name stay. With the memory there, the same entry opens it.
TEST(ToolWindowMemory, APowderSimulatorShortOfMemoryForItsFirstPatternBuildsNoWidget)
{
    clearTestSettings();
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    w.show();
    s.typeBccIron(QStringLiteral("MFE3"));
    ASSERT_TRUE(s.apply().isEmpty());
    w.modified = true; // changed and unsaved
    const std::size_t cellAtoms = w.phases[0]->cellAtoms.size();
    const double a = w.phases[0]->a;
    const QString name = w.project.fileName();
    QAction* entry = w.findChild<QAction*>(QStringLiteral("actionPowder_pattern"));
    ASSERT_TRUE(entry && entry->isEnabled());
    const auto simulatorWidgets = [] {
        int n = 0;
        for (QWidget* x : QApplication::allWidgets())
            if (qobject_cast<Powder_window*>(x->window())) ++n;
        return n;
    };
    bool failed = false;
    int begun = -1;
    const std::vector<ShownBox> boxes = boxesShownBy([&] {
        FailingAllocation failing(sizeof(PowderPattern)); // the pattern of the first calculation
        failing.atRefusal([&] { begun = simulatorWidgets(); });
        entry->trigger();
        failed = failing.failed();
    });
    ASSERT_TRUE(failed);
    EXPECT_EQ(begun, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
    EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not enough memory to open this window"))) << boxes[0].text.toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(simulatorWidgets(), 0);
    EXPECT_TRUE(w.powderWindows.empty());
    EXPECT_EQ(w.phases[0]->cellAtoms.size(), cellAtoms);
    EXPECT_EQ(w.phases[0]->a, a);
    EXPECT_TRUE(w.modified);
    EXPECT_EQ(w.project.fileName(), name);
    {
        // The window takes the pattern computed before it: no second one is made (and failed) as it opens.
        FailingAllocation second(sizeof(PowderPattern), FailingAllocation::Match::Exactly, 1);
        EXPECT_TRUE(boxesShownBy([&] { entry->trigger(); }).empty());
        EXPECT_FALSE(second.failed());
    }
    ASSERT_EQ(w.powderWindows.size(), 1u);
    EXPECT_FALSE(w.powderWindows[0]->curves().yGlobal.isEmpty());
}

// The spin-correlation window sums every spin pair of the phase's supercell as it opens: a machine short
// of memory there gets one message and no window, and the model it only read, its mark and its name stay;
// also when the request refused is one of the threads that sum the pairs (that ended the program).
TEST(ToolWindowMemory, ASpinWindowShortOfMemoryForItsFirstSumsIsNotOpened)
{
    struct Case
    {
        const char* name;
        bool onSumThreads;
    } cases[] = {{"the list of positions, on the window's thread", false},
                 {"a partner list, on a thread of the sums", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTestSettings();
        StructureWindow s;
        MainWindowUnderTest& w = s.window();
        w.show();
        s.typeBccIron(QStringLiteral("MFE3"));
        ASSERT_TRUE(s.apply().isEmpty());
        const MagMode& phase = *w.phases[0];
        const std::size_t cellAtoms = phase.cellAtoms.size();
        const Eigen::Vector3d moment = phase.sites[0]->momentReal;
        const bool modified = w.modified;
        const QString name = w.project.fileName();
        // The supercell the window sums (its pair range, 18 Angstrom, as it opens first): on the window's
        // thread its list of fractional positions is the request that fails.
        spincorr::PhaseStructure structure;
        ASSERT_TRUE(spincorr::phaseStructure(phase, 0, structure, nullptr));
        const std::size_t spins = spincorr::buildSupercell(structure, 18.0).spins.size();
        ASSERT_GE(spins, 2000u); // the sums run on several threads
        QAction* entry = w.findChild<QAction*>(QStringLiteral("actionSpin_correlations"));
        ASSERT_TRUE(entry && entry->isEnabled());
        bool failed = false;
        const std::vector<ShownBox> boxes = boxesShownBy([&] {
            // A thread's partners within 18 Angstrom outgrow 64 kB; the toolkit's threads ask for less.
            FailingAllocation failing = c.onSumThreads ? FailingAllocation(65536, FailingAllocation::Match::AtLeast, 0,
                                                                           FailingAllocation::Threads::Others)
                                                       : FailingAllocation(spins * sizeof(Eigen::Vector3d));
            entry->trigger();
            failed = failing.failed();
        });
        ASSERT_TRUE(failed);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not enough memory to open this window"))) << boxes[0].text.toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(w.spincorrWindow, nullptr);
        EXPECT_TRUE(w.toolWindows.everyOpen().empty());
        EXPECT_EQ(w.phases[0]->cellAtoms.size(), cellAtoms);
        EXPECT_EQ(w.phases[0]->sites[0]->momentReal, moment);
        EXPECT_EQ(w.modified, modified);
        EXPECT_EQ(w.project.fileName(), name);
        // With the memory there, the same entry opens it.
        EXPECT_TRUE(boxesShownBy([&] { entry->trigger(); }).empty());
        EXPECT_NE(w.spincorrWindow, nullptr);
    }
}
