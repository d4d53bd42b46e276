// Start-up of the program to its main window shown, with fresh preferences (a new empty folder each
// time): the main window made as the program makes it, its theme applied, shown, and events processed
// until the window is exposed (mapped). The window's removal is not timed.
// BM_MainWindowShown repeats this in one process; the first run in a process (--benchmark_filter with
// Iterations 1) includes the one-time costs a real start pays (fonts, resources, the GL context), so
// the start-up figure is the median of that over a few processes, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb:
//   for i in 1 2 3 4 5; do bench/bench_startup --benchmark_filter=BM_FirstMainWindowShown; done
#include "app/main_window/mainwindow.h"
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

// The program's own steps up to the shown window; false when it was not exposed within 10 s.
bool showMainWindow(std::unique_ptr<MainWindow>& window)
{
    window = std::make_unique<MainWindow>();
    window->resize(981, 824);
    window->move(200, 200);
    theme::apply(window->settings, QStringLiteral("Blue"), window->settings.darkMode, 13);
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (waited.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents(); // the first paint
    return true;
}

void run(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = freshSettings();
        std::unique_ptr<MainWindow> window;
        state.ResumeTiming();
        const bool shown = showMainWindow(window);
        state.PauseTiming();
        if (!shown) state.SkipWithError("the main window was not exposed");
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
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
