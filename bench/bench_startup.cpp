// Start-up of the program to its main window shown, with fresh preferences (a new empty folder each
// time): the main window made as the program makes it, its theme applied, shown, and events processed
// until the window is exposed (mapped). The window's removal is not timed.
// BM_MainWindowShown repeats this in one process; the first run in a process (--benchmark_filter with
// Iterations 1) includes the one-time costs a real start pays (fonts, resources, the GL context), so
// the start-up figure is the median of that over a few processes, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb:
//   for i in 1 2 3 4 5; do bench/bench_startup --benchmark_filter=BM_FirstMainWindowShown; done
#include "tests/app/main_window/main_window_under_test.h"
#include "widgets/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A new, empty preference folder: the window finds no stored setting.
std::unique_ptr<QTemporaryDir> freshSettings()
{
    auto folder = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder->path());
    QCoreApplication::setOrganizationName(QStringLiteral("KRN"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvexBench"));
    return folder;
}

// Wall time of the steps, in ms: the window made, themed, shown (show() returned), exposed, painted.
struct Steps
{
    double made = 0, themed = 0, shown = 0, exposed = 0, painted = 0;
};

// The program's own steps up to the shown window; false when it was not exposed within 10 s.
bool showMainWindow(std::unique_ptr<MainWindowUnderTest>& window, Steps& steps)
{
    QElapsedTimer clock;
    clock.start();
    const auto at = [&clock] { return double(clock.nsecsElapsed()) * 1e-6; };
    window = std::make_unique<MainWindowUnderTest>();
    window->resize(981, 824);
    window->move(200, 200);
    steps.made = at();
    theme::apply(window->settings, QStringLiteral("Blue"), window->settings.darkMode, 13);
    steps.themed = at();
    window->show();
    steps.shown = at();
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    steps.exposed = at();
    QCoreApplication::processEvents(); // the first paint
    steps.painted = at();
    return true;
}

void run(benchmark::State& state)
{
    Steps sum;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = freshSettings();
        std::unique_ptr<MainWindowUnderTest> window;
        Steps steps;
        state.ResumeTiming();
        const bool shown = showMainWindow(window, steps);
        state.PauseTiming();
        if (!shown) state.SkipWithError("the main window was not exposed");
        window.reset();
        QCoreApplication::processEvents();
        sum.made += steps.made;
        sum.themed += steps.themed;
        sum.shown += steps.shown;
        sum.exposed += steps.exposed;
        sum.painted += steps.painted;
        state.ResumeTiming();
    }
    // Where the time went, mean ms from the start of each run.
    const double n = double(state.iterations());
    state.counters["made_ms"] = sum.made / n;
    state.counters["themed_ms"] = sum.themed / n;
    state.counters["shown_ms"] = sum.shown / n;
    state.counters["exposed_ms"] = sum.exposed / n;
    state.counters["painted_ms"] = sum.painted / n;
}

void BM_FirstMainWindowShown(benchmark::State& state)
{
    run(state);
}
BENCHMARK(BM_FirstMainWindowShown)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainWindowShown(benchmark::State& state)
{
    run(state);
}
BENCHMARK(BM_MainWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
