// One disconnect and reconnect of the fit window's crystal-model widgets, as every parameter change runs
// it: the 135 named widgets and 20 constraint rows, with 500 atoms and 200 spins in the item tables.
#include "widgets/customwidgets.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "tests/fit/support/fit_window_under_test.h"

#include <QAction>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void connectCycle(benchmark::State& state)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    MainWindowUnderTest main;
    main.wavelength = 1.2;
    main.findChild<QAction*>(QStringLiteral("actionFit"))->trigger();
    FitWindowUnderTest* fit = main.fitWindowUnderTest();
    const int atoms = int(state.range(0)), spins = int(state.range(1));
    fit->connect_signals(false);
    // The item tables' rows are items, no widgets: the cycle should not grow with them.
    fit->atomRows.resize(atoms, std::vector<paramtable::Range>(paramtable::AtomColumnCount - 1));
    fit->spinRows.resize(spins, std::vector<paramtable::Range>(paramtable::SpinColumnCount - 1));
    fit->connect_signals(true);
    for (auto _ : state) {
        fit->connect_signals(false);
        fit->connect_signals(true);
    }
    state.counters["widgets"] = double(135 + 100);
}
BENCHMARK(connectCycle)->Args({500, 200})->Args({50, 20})->Unit(benchmark::kMillisecond);

} // namespace
