// The main window's editing operations, run offscreen with the preferences in a temporary folder:
// - the upkeep of stored fit constraints after model edits: 1,000 user rows (plain and list rows naming
//   sites, magnetic sites, domains and twins of three phases) and 300 parameter links;
// - the apply step on a 100-site Fd-3m phase (spinel-like cell, general positions): reading the panels,
//   generating the nuclear and magnetic cells and rebuilding the scene; the window is never shown, so
//   nothing is drawn;
// - switching the shown phase between two such phases (a pair of switches per iteration);
// - the apply step on Fm-3m phases of 1,000, 4,000 and 12,000 sites, with the memory per cell atom.
#include "process_memory.h"
#include "widgets/customwidgets.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "tests/app/support/message_boxes.h"
#include "model/atominfo.h"
#include "model/magmode.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>


namespace {

using processmemory::peakBytes;
using processmemory::residentBytes;

// The window with three phases of 1,200 sites and 40 magnetic sites each; phase 2 is the one edited.
std::unique_ptr<MainWindowUnderTest> windowWithConstraints()
{
    static QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    QCoreApplication::setOrganizationName(QStringLiteral("KRN"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvexBench"));
    auto w = std::make_unique<MainWindowUnderTest>();
    while (w->phases.size() < 3) {
        w->phases.push_back(std::make_unique<MagMode>());
        w->fitConstraints.emplace_back();
    }
    for (const std::unique_ptr<MagMode>& p : w->phases) {
        for (int s = 0; s < 1200; ++s)
            p->sites.push_back(new AtomInfo("FE", Eigen::Vector3d(0.001 * s, 0, 0), 0.945, 0, 1, 0.3));
        for (int m = 0; m < 40; ++m)
            p->magneticSites.push_back(m);
        p->magneticDomains.push_back(p->magneticDomains.front()); // a new phase holds one of each
        p->twins.push_back(p->twins.front());
    }
    w->findChild<QSpinBox*>(QStringLiteral("modnum"))->setMaximum(3);
    w->findChild<QSpinBox*>(QStringLiteral("modnum"))->setValue(2);
    // Every reference names site 2 or later, so an insertion at row 0 and the deletion of row 0 after it
    // bring the rows back to where they were.
    for (int r = 0; r < 1000; ++r) {
        const int g = r % 3;
        const QString ph = QStringLiteral("_ph%1").arg(g + 1);
        const QString site = QStringLiteral("A%1x").arg(2 + r % 1000) + ph;
        QStringList row;
        if (r % 4 == 0)
            row << QStringLiteral("*") << site << QStringLiteral("A%1y").arg(3 + r % 900) + ph;
        else
            row << (r % 4 == 1 ? QStringLiteral("M%1rx").arg(2 + r % 30) + ph : site);
        row << QStringLiteral("=") << QStringLiteral("1")
            << (r % 5 == 0 ? QStringLiteral("dom2_pop") + ph : QStringLiteral("A%1B").arg(2 + r % 700) + ph)
            << QStringLiteral("+") << QStringLiteral("0");
        w->fitConstraints[std::size_t(g)].push_back(row);
    }
    for (int l = 0; l < 300; ++l) {
        MagMode& p = *w->phases[std::size_t(l % 3)];
        p.constraintLinks.insert(QStringLiteral("position%1").arg(1 + l), qMakePair(1, 1 + l));
    }
    return w;
}

void BM_UpdateFitConstraintsAfterNewCell(benchmark::State& state)
{
    const std::unique_ptr<MainWindowUnderTest> w = windowWithConstraints();
    for (auto _ : state) {
        const Eigen::Vector4i counts = w->updateFitConstraints(QStringLiteral("generateCell"), -1, -1, -1);
        benchmark::DoNotOptimize(counts);
    }
    state.counters["rows"] = 1000;
}
BENCHMARK(BM_UpdateFitConstraintsAfterNewCell)->Unit(benchmark::kMicrosecond);

void BM_UpdateFitConstraintsInsertAndDeleteSite(benchmark::State& state)
{
    const std::unique_ptr<MainWindowUnderTest> w = windowWithConstraints();
    for (auto _ : state) {
        benchmark::DoNotOptimize(w->updateFitConstraints(QStringLiteral("insertAtom"), 0, -1, -1));
        benchmark::DoNotOptimize(w->updateFitConstraints(QStringLiteral("deleteAtom"), 0, -1, -1));
    }
    state.counters["rows"] = 1000;
}
BENCHMARK(BM_UpdateFitConstraintsInsertAndDeleteSite)->Unit(benchmark::kMicrosecond);

// A window holding the phase, its settings store in a folder of its own.
struct Fd3mWindow
{
    QTemporaryDir store;
    std::unique_ptr<MainWindowUnderTest> window;

    // spread: positions spread over the whole cell by a fixed pseudo-random sequence, so that thousands
    // of sites stay in orbits of their own (the stepped positions wrap round and repeat orbits).
    explicit Fd3mWindow(int sites, const char* group = "Fd-3m", bool spread = false)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
        QCoreApplication::setOrganizationName(QStringLiteral("KRN"));
        QCoreApplication::setApplicationName(QStringLiteral("QuorvexBench"));
        window = std::make_unique<MainWindowUnderTest>();
        MainWindowUnderTest& w = *window;
        w.findChild<QLineEdit*>(QStringLiteral("space_group"))->setText(QLatin1String(group));
        for (const char* name : {"cell_a", "cell_b", "cell_c"})
            w.findChild<QDoubleSpinBox*>(QLatin1String(name))->setValue(8.39);
        for (const char* name : {"cell_alpha", "cell_beta", "cell_gamma"})
            w.findChild<QDoubleSpinBox*>(QLatin1String(name))->setValue(90);
        w.findChild<QSpinBox*>(QStringLiteral("sitenum"))->setValue(sites);
        const char* labels[] = {"O", "Mg", "Al", "MFE3"};
        std::uint64_t state = 12345;
        const auto next = [&state] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return 0.02 + 0.96 * double(state >> 11) / double(1ULL << 53);
        };
        for (int i = 0; i < sites; ++i) {
            // Positions spread over the asymmetric unit, none on a symmetry element.
            const Eigen::Vector3d stepped(0.011 + 0.0031 * i, 0.023 + 0.0017 * i, 0.047 + 0.0023 * i);
            w.siteRows.setPosition(i, spread ? Eigen::Vector3d(next(), next(), next()) : stepped);
            w.siteRows.setLabel(i, QLatin1String(labels[i % 4]));
        }
        w.buildSpinTable();
        // The special-position check would stop on a message box for sites near symmetry elements.
        w.settings.checkspecial = false;
    }
};

void BM_ApplyFd3m100Sites(benchmark::State& state)
{
    Fd3mWindow f(100);
    MainWindowUnderTest& w = *f.window;
    w.on_actionTest_action_triggered();
    for (auto _ : state) {
        w.on_actionTest_action_triggered();
        benchmark::DoNotOptimize(w.phases.front()->cellAtoms.data());
    }
    state.counters["cellAtoms"] = double(w.phases.front()->cellAtoms.size());
}
BENCHMARK(BM_ApplyFd3m100Sites)->Unit(benchmark::kMillisecond);


// Apply on large Fm-3m cells (192 images a site): the time, and the memory the cells hold and the peak
// of the first Apply, per cell atom. One size per run gives a peak of its own
// (--benchmark_filter=BM_ApplyFm3m/12000).
void BM_ApplyFm3m(benchmark::State& state)
{
    Fd3mWindow f(int(state.range(0)), "Fm-3m", true);
    MainWindowUnderTest& w = *f.window;
    const double before = residentBytes(), peakBefore = peakBytes();
    // A refusal (the cell budget of the machine's free memory) ends the benchmark with its text instead of
    // waiting for a click.
    const std::vector<ShownBox> boxes = boxesShownBy([&w] { w.on_actionTest_action_triggered(); });
    if (!boxes.empty()) return state.SkipWithError(("Apply showed a message: " + boxes.front().shown().toStdString()).c_str());
    const double held = residentBytes() - before, peak = peakBytes() - peakBefore;
    for (auto _ : state) {
        w.on_actionTest_action_triggered();
        benchmark::DoNotOptimize(w.phases.front()->cellAtoms.data());
    }
    const double atoms = double(w.phases.front()->cellAtoms.size());
    state.counters["cellAtoms"] = atoms;
    state.counters["held_per_cell_atom"] = atoms > 0 ? held / atoms : 0;
    state.counters["peak_per_cell_atom"] = atoms > 0 ? std::max(0.0, peak) / atoms : 0;
}
BENCHMARK(BM_ApplyFm3m)->Arg(1000)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SwitchPhasesFd3m100Sites(benchmark::State& state)
{
    Fd3mWindow f(100);
    MainWindowUnderTest& w = *f.window;
    w.on_actionTest_action_triggered();
    w.phases.push_back(std::make_unique<MagMode>(*w.phases.front()));
    w.fitConstraints.emplace_back();
    QSpinBox* shown = w.findChild<QSpinBox*>(QStringLiteral("modnum"));
    shown->setMaximum(2);
    for (auto _ : state) {
        shown->setValue(2);
        shown->setValue(1);
        benchmark::DoNotOptimize(w.phases.back()->cellAtoms.data());
    }
    state.counters["cellAtoms"] = double(w.phases.front()->cellAtoms.size());
}
BENCHMARK(BM_SwitchPhasesFd3m100Sites)->Unit(benchmark::kMillisecond);

} // namespace
