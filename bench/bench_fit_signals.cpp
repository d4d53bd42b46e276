// One disconnect and reconnect of the fit window's crystal-model widgets, as every parameter change runs
// it: the 135 named widgets, 20 constraint rows, and the rows of 500 atoms and 200 spins.
#include "widgets/customwidgets.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "tests/fit/support/fit_window_under_test.h"

#include <QAction>
#include <QCheckBox>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

template <class W> std::vector<W*> rows(QWidget* owner, int n)
{
    std::vector<W*> out;
    for (int i = 0; i < n; ++i)
        out.push_back(new W(owner));
    return out;
}

void connectCycle(benchmark::State& state)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    MainWindowUnderTest main;
    main.wavelength = 1.2;
    main.findChild<QAction*>(QStringLiteral("actionFit"))->trigger();
    FitWindowUnderTest* fit = main.fitWindowUnderTest();
    const int atoms = int(state.range(0)), spins = int(state.range(1));
    QWidget* owner = fit; // the table cells would own them; the window does here
    fit->connect_signals(false);
    for (auto* list : {&fit->atomX, &fit->atomY, &fit->atomZ, &fit->atomB, &fit->atomOcc})
        *list = rows<CustomDoubleSpinBox>(owner, atoms);
    for (auto* list : {&fit->atomXFit, &fit->atomYFit, &fit->atomZFit, &fit->atomBFit, &fit->atomOccFit})
        *list = rows<QCheckBox>(owner, atoms);
    for (auto* list : {&fit->spinRx, &fit->spinRy, &fit->spinRz, &fit->spinIx, &fit->spinIy, &fit->spinIz,
                       &fit->spinPhase})
        *list = rows<CustomDoubleSpinBox>(owner, spins);
    for (auto* list : {&fit->spinRxFit, &fit->spinRyFit, &fit->spinRzFit, &fit->spinIxFit, &fit->spinIyFit,
                       &fit->spinIzFit, &fit->spinPhaseFit})
        *list = rows<QCheckBox>(owner, spins);
    fit->connect_signals(true);
    for (auto _ : state) {
        fit->connect_signals(false);
        fit->connect_signals(true);
    }
    state.counters["widgets"] = double(135 + 100 + 10 * atoms + 14 * spins);
}
BENCHMARK(connectCycle)->Args({500, 200})->Args({50, 20})->Unit(benchmark::kMillisecond);

} // namespace
