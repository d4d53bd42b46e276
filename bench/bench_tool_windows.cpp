// Opening and closing the heaviest tool windows on models of many sites, as the launchers open them on a
// document's host: the sample summary (one row per cell atom) and the powder simulator (a parameter row
// per free coordinate). A P1 phase of N general sites gives N cell atoms and 3N coordinates; an Fd-3m
// phase of N general sites 192 N cell atoms. Beside them, every tool window of the main window's table
// opened from the main window and closed, one counter (milliseconds) per window.
#include "app/tool_windows.h"
#include "project_host.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "tests/app/support/message_boxes.h"
#include "views_off.h"
#include "sample_test_host.h"
#include "tools/powder/powder_window.h"
#include "tools/powder/powder_windows.h"
#include "tools/sample/sampleinfo_window.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// The settings in a folder of this run, never the person's.
void privateSettings()
{
    static QTemporaryDir folder;
    static const bool set = [] {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        return true;
    }();
    (void)set;
}

// A document whose shown phase is `group` with `sites` sites on a grid of `step` from `corner` (steps of
// at least 0.001: the typed positions keep four decimals), the wavelength 1.5 angstrom.
std::unique_ptr<ProjectHost> documentOf(const QString& group, double a, int sites, const Eigen::Vector3d& corner,
                                        double step, benchmark::State& state)
{
    privateSettings();
    auto doc = std::make_unique<ProjectHost>();
    phaseedit::PhaseEdit record = doc->recordOfGroup(group, (structurecalc::Cell() << a, a, a, 90, 90, 90).finished());
    const int n = int(std::ceil(std::cbrt(double(sites))));
    for (int i = 0; i < sites; ++i) {
        const Eigen::Vector3d at = corner + step * Eigen::Vector3d(i % n, (i / n) % n, i / (n * n));
        record.sites.push_back(ProjectHost::siteRow(QStringLiteral("O"), at, 0.3));
    }
    record.wavelength = 1.5;
    record.verticalAxis = Eigen::Vector3d::UnitZ();
    const QString refused = doc->applyTyped(group, record, 0);
    if (!refused.isEmpty()) state.SkipWithError(refused.toStdString().c_str());
    return doc;
}

// P1: N sites through the whole cell, N cell atoms.
std::unique_ptr<ProjectHost> p1Document(double a, benchmark::State& state)
{
    const int sites = int(state.range(0));
    const double step = 1.0 / std::ceil(std::cbrt(double(sites)));
    return documentOf(QStringLiteral("P1"), a, sites, Eigen::Vector3d::Constant(step / 3), step, state);
}

void openAndClose(benchmark::State& state, ProjectHost& doc, const std::function<QWidget*()>& make)
{
    for (auto _ : state) {
        QWidget* w = make();
        w->show();
        QApplication::processEvents();
        w->close();
        delete w;
        QApplication::processEvents();
    }
    state.counters["cell atoms"] = double(doc.project.phases().front()->cellAtoms.size());
}

void sampleInfo(benchmark::State& state, std::unique_ptr<ProjectHost> doc)
{
    if (state.error_occurred()) return;
    openAndClose(state, *doc, [&] {
        return new SampleInfo_window(doc.get(), 0, std::make_unique<DocumentSampleHost>(*doc));
    });
}

void BM_SampleInfoP1(benchmark::State& state) { sampleInfo(state, p1Document(40, state)); }
// Fd-3m: N general sites in a small box clear of every symmetry element, 192 N cell atoms.
void BM_SampleInfoFd3m(benchmark::State& state)
{
    sampleInfo(state, documentOf(QStringLiteral("Fd-3m"), 40, int(state.range(0)), Eigen::Vector3d(0.3, 0.05, 0.15),
                                 0.001, state));
}

// The simulator opened from its launcher on the document's shown phase.
void powderSimulator(benchmark::State& state, std::unique_ptr<ProjectHost> doc)
{
    if (state.error_occurred()) return;
    toolwindows::Factories table;
    addPowderWindows(table);
    const toolwindows::Kind* kind = table.find(QStringLiteral("actionPowder_pattern"));
    openAndClose(state, *doc, [&] { return kind->make(doc.get(), 0); });
}

// A small cell keeps the reflections few: the simulator's own sum is not what is measured here.
void BM_PowderSimulator(benchmark::State& state) { powderSimulator(state, p1Document(4, state)); }
// A 40 A cell: many reflections, so the simulator's own pattern (reflections, structure factors,
// profiles, reflection marks) is what is measured, with the window's open and close around it.
void BM_PowderSimulatorOwnPattern(benchmark::State& state) { powderSimulator(state, p1Document(40, state)); }
// The same cell in Pm-3m: N general sites, 48 N cell atoms, reflections merged 48 to one.
void BM_PowderSimulatorOwnPatternCubic(benchmark::State& state)
{
    powderSimulator(state, documentOf(QStringLiteral("Pm-3m"), 40, int(state.range(0)), Eigen::Vector3d(0.3, 0.05, 0.15),
                                      0.001, state));
}

// The main window with a P1 phase of N sites (every fourth an Fe3+ with a moment) applied; the 3-D
// views off, as offscreen there is no GL to draw them with.
void BM_EveryToolWindow(benchmark::State& state)
{
    privateSettings();
    const ViewsOff off;
    MainWindowUnderTest w;
    const int sites = int(state.range(0));
    w.findChild<QLineEdit*>(QStringLiteral("space_group"))->setText(QStringLiteral("P1"));
    for (const char* name : {"cell_a", "cell_b", "cell_c"})
        w.findChild<QDoubleSpinBox*>(QLatin1String(name))->setValue(10);
    for (const char* name : {"cell_alpha", "cell_beta", "cell_gamma"})
        w.findChild<QDoubleSpinBox*>(QLatin1String(name))->setValue(90);
    w.findChild<QSpinBox*>(QStringLiteral("sitenum"))->setValue(sites);
    const int n = int(std::ceil(std::cbrt(double(sites))));
    const double step = 1.0 / n;
    for (int i = 0; i < sites; ++i) {
        w.siteRows.setPosition(i, Eigen::Vector3d::Constant(step / 3) +
                                      step * Eigen::Vector3d(i % n, (i / n) % n, i / (n * n)));
        w.siteRows.setLabel(i, QLatin1String(i % 4 == 0 ? "MFE3" : "O"));
    }
    w.buildSpinTable();
    w.settings.checkspecial = false;
    const std::vector<ShownBox> boxes = boxesShownBy([&w] { w.on_actionTest_action_triggered(); });
    if (!boxes.empty()) return state.SkipWithError(("Apply showed a message: " + boxes.front().shown().toStdString()).c_str());
    const auto closeAll = [&w] {
        boxesShownBy([&] { w.closeToolWindowsForReset(false); }, QMessageBox::No);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    std::map<std::string, double> slowest;
    for (auto _ : state)
        for (const QString& action : w.toolFactories().actions()) {
            std::fprintf(stderr, "%s ...\n", qPrintable(action));
            QElapsedTimer clock;
            clock.start();
            boxesShownBy([&] {
                if (QWidget* opened = w.openTool(action)) opened->show();
                QApplication::processEvents();
            });
            closeAll();
            double& ms = slowest[action.toStdString()];
            ms = std::max(ms, double(clock.elapsed()));
            std::fprintf(stderr, "%s: %lld ms\n", qPrintable(action), static_cast<long long>(clock.elapsed()));
        }
    for (const auto& [action, ms] : slowest)
        state.counters[action] = ms;
    state.counters["cell atoms"] = double(w.phases.front()->cellAtoms.size());
}

} // namespace

BENCHMARK(BM_EveryToolWindow)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SampleInfoP1)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SampleInfoFd3m)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PowderSimulatorOwnPatternCubic)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PowderSimulatorOwnPattern)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PowderSimulator)->Arg(600)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
