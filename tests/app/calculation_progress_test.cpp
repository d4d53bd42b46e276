// A window's long calculation lets events through; whatever they bring (a close, a deletion, Esc, a model
// change) must not end the window or change the model under it. First on a plain window, then each
// calculation of the tool windows with each ending a person can give at its first event pass, through
// the main window, under the sanitizers.
#include "app/calculation_progress.h"
#include "app/document/model_change.h"
#include "app/window_life.h"

#include "first_pass.h"
#include "main_window/structure_fixture.h"
#include "model/magmode.h"
#include "tests/fixture_path.h"
#include "tools/maps/magdensity_window.h"
#include "tools/maps/reflist.h"
#include "tools/powder/powder_simulation.h"
#include "tools/powder/powder_window.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// ---- a plain window

struct Passes
{
    int made = 0;
    bool stopped = false, modelChanged = false, ending = false;
};

// Five event passes of a calculation of `w`, counting those it made before it was asked to stop.
Passes calculate(QDialog& w, ModelNotifier* model)
{
    Passes p;
    CalculationProgress run(w, QStringLiteral("Calculating..."), 5, model);
    for (int i = 1; i <= 5 && !p.stopped; ++i) {
        ++p.made;
        p.stopped = run.advance(i);
    }
    p.modelChanged = run.modelChanged();
    p.ending = run.windowEnding();
    return p;
}

struct PlainCase
{
    const char* name;
    std::function<void(QDialog&, ModelNotifier&)> ending;
    bool windowGoes;
    bool stops;
    int toldAfterwards; // the model slot, once the calculation has returned
    int passes;         // made before it stopped: a deletion is known when it is delivered, a pass later
    bool endKnown;      // the calculation knew its window was to go (Esc is held as the close it is)
};

const PlainCase plainCases[] = {
    {"TitleBar", [](QDialog& w, ModelNotifier&) { windowEndings()[0].give(w); }, true, true, 0, 1, true},
    {"Close", [](QDialog& w, ModelNotifier&) { w.close(); }, true, true, 0, 1, true},
    {"Esc", [](QDialog& w, ModelNotifier&) { windowEndings()[1].give(w); }, true, true, 0, 1, true},
    {"DeleteLater", [](QDialog& w, ModelNotifier&) { windowEndings()[2].give(w); }, true, true, 0, 2, true},
    {"TwoModelChanges",
     [](QDialog&, ModelNotifier& n) {
         n.announce(ModelChange::of(ModelChange::PhaseContent));
         n.announce(ModelChange::of(ModelChange::Orientation));
     },
     false, true, 1, 1, false},
};

class PlainWindowCalculation : public ::testing::TestWithParam<PlainCase>
{
};

TEST_P(PlainWindowCalculation, HoldsTheWindowAndTheModelSlotsTillItReturns)
{
    const PlainCase& c = GetParam();
    ModelNotifier notifier;
    auto* window = new QDialog;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QDialog> w(window);
    // Told outside the calculation, merged: one call with both parts.
    std::vector<ModelChange> told;
    std::vector<bool> toldWhileCalculating;
    windowlife::follow(window, notifier, [&](const ModelChange& change) {
        told.push_back(change);
        toldWhileCalculating.push_back(windowlife::calculating(*w));
    });
    window->show();
    Passes passes;
    {
        AtFirstPass at([&](QWidget&) { c.ending(*w, notifier); });
        passes = calculate(*window, &notifier);
        ASSERT_TRUE(at.done);
        EXPECT_FALSE(w.isNull()) << "the window went under its calculation";
        EXPECT_TRUE(w && w->isVisible()) << "the window was hidden under its calculation";
        EXPECT_TRUE(told.empty()) << "a model slot ran inside the calculation";
    }
    EXPECT_EQ(passes.stopped, c.stops);
    EXPECT_EQ(passes.made, c.passes) << "the calculation went on after it was asked to stop";
    EXPECT_EQ(passes.modelChanged, c.toldAfterwards > 0);
    EXPECT_EQ(passes.ending, c.endKnown);
    settleEndings();
    EXPECT_EQ(w.isNull(), c.windowGoes);
    ASSERT_EQ(int(told.size()), c.toldAfterwards);
    if (!told.empty()) {
        EXPECT_TRUE(told[0].has(ModelChange::PhaseContent));
        EXPECT_TRUE(told[0].has(ModelChange::Orientation));
        EXPECT_FALSE(toldWhileCalculating[0]);
    }
    // Whole again: a calculation runs to its end, and a change is told at once.
    if (w) {
        EXPECT_EQ(calculate(*w, &notifier).made, 5);
        notifier.announce(ModelChange::of(ModelChange::FitResults));
        EXPECT_EQ(int(told.size()), c.toldAfterwards + 1);
        delete w.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, PlainWindowCalculation, ::testing::ValuesIn(plainCases),
                         [](const ::testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

// A calculation begun while a close of its window is held stops at its first pass; the close comes once
// both have returned.
TEST(WindowCalculation, ACalculationBegunWhileACloseIsHeldStopsAtOnce)
{
    QDialog window;
    window.show();
    Passes inner;
    {
        CalculationProgress outer(window, QStringLiteral("Outer..."), 2);
        window.close();
        EXPECT_TRUE(outer.stopped());
        inner = calculate(window, nullptr);
    }
    EXPECT_EQ(inner.made, 1);
    EXPECT_TRUE(inner.stopped);
    settleEndings();
    EXPECT_FALSE(window.isVisible()); // the held close came once the calculations had returned
}

// A window that refuses its close (a question about unsaved work answered Cancel).
class Refusing : public QDialog
{
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// A close held while a calculation ran and refused when it came leaves the window's next calculation free:
// it runs to its end.
TEST(WindowCalculation, ACloseRefusedAfterItWasHeldLeavesTheNextCalculationFree)
{
    Refusing window;
    window.show();
    Passes first;
    {
        AtFirstPass at([](QWidget& w) { windowEndings()[0].give(w); });
        first = calculate(window, nullptr);
        ASSERT_TRUE(at.done);
    }
    EXPECT_TRUE(first.stopped);
    settleEndings();
    ASSERT_TRUE(window.isVisible()); // refused
    EXPECT_EQ(calculate(window, nullptr).made, 5);
}

// ---- the tool windows' calculations through the main window

class Road
{
public:
    Road() { s.typeMomentAtOrigin(); }
    MainWindowUnderTest& main() { return s.window(); }
    QWidget* open(const char* action, const std::function<QWidget*()>& made)
    {
        boxesShownBy([&] { main().findChild<QAction*>(QLatin1String(action))->trigger(); });
        return made();
    }
    StructureWindow s;
    QTemporaryDir dir;
};

struct ToolCalculation
{
    const char* name;
    // Opens the window (null when it could not be opened).
    std::function<QWidget*(Road&)> open;
    // Starts the calculation as a person does.
    std::function<void(Road&, QWidget&)> start;
};

const ToolCalculation toolCalculations[] = {
    {"DensityMap",
     [](Road& r) { return r.open("actionMagnetization_density_map", [&r] { return static_cast<QWidget*>(r.main().magDensityWindow.get()); }); },
     [](Road&, QWidget& w) {
         auto* bin = w.findChild<QDoubleSpinBox*>(QStringLiteral("bin"));
         bin->setValue(bin->value() * 0.8);
     }},
    {"DensityStructureFactors",
     [](Road& r) { return r.open("actionMagnetization_density_map", [&r] { return static_cast<QWidget*>(r.main().magDensityWindow.get()); }); },
     [](Road& r, QWidget&) {
         r.s.typeCell(5.2, 5.2, 5.2, 90, 90, 90);
         r.s.apply();
     }},
    {"HklList", [](Road& r) { return r.open("actionReflection_list", [&r] { return static_cast<QWidget*>(r.main().reflist.get()); }); },
     [](Road&, QWidget& w) {
         boxesShownBy([&w] { QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("create")), Qt::LeftButton); });
     }},
    // The simulator's own pattern after Apply, its progress shown from the start (the fixture sets it back).
    {"PowderPattern",
     [](Road& r) { return r.open("actionPowder_pattern", [&r] { return static_cast<QWidget*>(r.main().findChild<Powder_window*>()); }); },
     [](Road& r, QWidget&) {
         powdersim::progressAfterMs = 0;
         r.s.typeCell(5.2, 5.2, 5.2, 90, 90, 90);
         r.s.apply();
     }},
};

struct Ending
{
    const char* name;
    std::function<void(Road&, QWidget&)> give;
    // What the model must hold afterwards; `a`: the cell length it held when the ending was given.
    std::function<void(Road&, double a)> check;
};

const Ending endings[] = {
    {"Esc", [](Road&, QWidget& w) { windowEndings()[1].give(w); }, [](Road& r, double a) { EXPECT_DOUBLE_EQ(r.s.phase().a, a); }},
    {"TitleBar", [](Road&, QWidget& w) { windowEndings()[0].give(w); },
     [](Road& r, double a) { EXPECT_DOUBLE_EQ(r.s.phase().a, a); }},
    {"FileOpen",
     [](Road& r, QWidget&) {
         const QString cif = r.dir.filePath(QStringLiteral("corundum.cif"));
         QFile::copy(fixturePath(QStringLiteral("formats/data/corundum_hexagonal.cif")), cif);
         r.main().askFileName = [cif](const QString&, const QString&, const QString&, bool) { return cif; };
         boxesShownBy([&r] { r.main().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); },
                      QMessageBox::Discard);
     },
     [](Road& r, double) {
         EXPECT_TRUE(r.main().project.fileName().endsWith(QLatin1String("corundum.cif")));
         ASSERT_EQ(r.main().project.phases().size(), 1u);
         EXPECT_NEAR(r.main().project.phases().front()->a, 4.76, 0.01);
     }},
    {"FileReset",
     [](Road& r, QWidget&) {
         boxesShownBy([&r] { r.main().findChild<QAction*>(QStringLiteral("actionReset"))->trigger(); },
                      QMessageBox::Discard);
     },
     [](Road& r, double) {
         // One blank phase, its one row empty.
         ASSERT_EQ(r.main().project.phases().size(), 1u);
         const std::vector<AtomInfo*>& sites = r.main().project.phases().front()->sites;
         EXPECT_TRUE(std::all_of(sites.begin(), sites.end(), [](const AtomInfo* a) { return a == nullptr; }));
     }},
    {"ApplyThenClose",
     [](Road& r, QWidget& w) {
         r.s.typeCell(5.5, 5.5, 5.5, 90, 90, 90);
         r.s.apply();
         w.close();
     },
     [](Road& r, double) { EXPECT_DOUBLE_EQ(r.s.phase().a, 5.5); }},
};

class ToolWindowCalculation : public ::testing::TestWithParam<std::tuple<ToolCalculation, Ending>>
{
protected:
    void TearDown() override { powdersim::progressAfterMs = progressAfter; }
    const int progressAfter = powdersim::progressAfterMs;
};

TEST_P(ToolWindowCalculation, EndsNeitherTheWindowUnderItNorTheModel)
{
    const ToolCalculation& calc = std::get<0>(GetParam());
    const Ending& ending = std::get<1>(GetParam());
    Road road;
    QPointer<QWidget> w = calc.open(road);
    ASSERT_TRUE(w);
    double aAtEnding = 0;
    {
        AtFirstPass at([&](QWidget&) {
            aAtEnding = road.s.phase().a;
            if (w) ending.give(road, *w);
        });
        boxesShownBy([&] { calc.start(road, *w); }, QMessageBox::Discard);
        ASSERT_TRUE(at.done) << "no calculation ran";
    }
    settleEndings();
    EXPECT_TRUE(!w || !w->isVisible()) << "the window stays open";
    ending.check(road, aAtEnding);
    // The program goes on: on the model it kept, an edit is taken and the window opens again.
    if (std::string(ending.name) == "FileOpen" || std::string(ending.name) == "FileReset") return;
    road.s.typeCell(6, 6, 6, 90, 90, 90);
    road.s.apply();
    EXPECT_DOUBLE_EQ(road.s.phase().a, 6);
    QPointer<QWidget> again = calc.open(road);
    EXPECT_TRUE(again && again->isVisible());
    if (again) again->close();
    settleEndings();
}

INSTANTIATE_TEST_SUITE_P(
    EachEnding, ToolWindowCalculation, ::testing::Combine(::testing::ValuesIn(toolCalculations), ::testing::ValuesIn(endings)),
    [](const ::testing::TestParamInfo<std::tuple<ToolCalculation, Ending>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
