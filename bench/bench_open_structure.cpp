// Opening generated P1 structures through the main window offscreen (640, 1,250 and 10,000 sites), plain
// and magnetic (a moment on every site, so the spin table holds a row per site), against the core path for
// the same file:
// - BM_CorePath: reading the CIF, building the phase (which generates its nuclear and magnetic cells), and
//   filling the 3-D scene of that phase;
// - BM_OpenStructure: File > Open of the CIF into the window (reset, the model operation, the panels, the
//   scene);
// - BM_ApplyStructure: Apply on the opened structure;
// - BM_SwitchStructurePhase: one switch of the shown phase between two phases of that size;
// - BM_OpenFitWindow: opening the fit window on the opened structure (the closing is not timed).
// The window's times divided by the core path's give the overhead of the window; the growth from 640 to
// 1,250 sites shows whether each action stays linear in the model. The second argument is 1 for the
// magnetic structures. A message box the window shows (a file it refuses) ends the benchmark with its text
// at once instead of waiting for a click.
#include "tests/app/main_window/main_window_under_test.h"
#include "tests/app/support/message_boxes.h"
#include "fit/fit_window.h"
#include "formats/cif_import.h"
#include "model/magmode.h"
#include "view3d/glwidget.h"
#include "view3d/scene_settings.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// A P1 cell of n sites on a grid, about 12 Å³ each, perovskite-like elements; every site apart from the
// others by more than a bond, so the scene holds atoms and the cell edges. Magnetic: Mn3+ and Fe3+ sites in
// the magnetic group P1, each with a moment of its own.
QByteArray p1Cif(int n, bool magnetic)
{
    const int side = int(std::ceil(std::cbrt(double(n))));
    const double a = side * 2.3;
    QByteArray text = "data_generated\n_cell_length_a " + QByteArray::number(a, 'f', 4) + "\n_cell_length_b " +
                      QByteArray::number(a, 'f', 4) + "\n_cell_length_c " + QByteArray::number(a, 'f', 4) +
                      "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "_space_group_name_H-M_alt 'P 1'\n" +
                      QByteArray(magnetic ? "_space_group_magn.number_BNS 1.1\n_space_group_magn.name_BNS 'P1'\n"
                                          : "") +
                      "loop_\n_atom_site_label\n_atom_site_type_symbol\n"
                      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n"
                      "_atom_site_B_iso_or_equiv\n";
    const char* plain[] = {"La", "Mn", "O", "O", "O"};
    const char* plainTypes[] = {"La3+", "Mn3+", "O2-", "O2-", "O2-"};
    const char* moments[] = {"Mn", "Fe", "Mn", "Fe", "Mn"};
    const char* momentTypes[] = {"Mn3+", "Fe3+", "Mn3+", "Fe3+", "Mn3+"};
    const char** elements = magnetic ? moments : plain;
    const char** types = magnetic ? momentTypes : plainTypes;
    for (int i = 0; i < n; ++i) {
        const int x = i % side, y = (i / side) % side, z = i / (side * side);
        text += QByteArray(elements[i % 5]) + QByteArray::number(i + 1) + ' ' + types[i % 5] + ' ' +
                QByteArray::number((x + 0.25) / side, 'f', 5) + ' ' + QByteArray::number((y + 0.25) / side, 'f', 5) +
                ' ' + QByteArray::number((z + 0.25) / side, 'f', 5) + " 1 0.5\n";
    }
    if (!magnetic) return text;
    text += "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
            "_atom_site_moment.crystalaxis_z\n";
    for (int i = 0; i < n; ++i)
        text += QByteArray(elements[i % 5]) + QByteArray::number(i + 1) + ' ' +
                QByteArray::number(1 + (i % 3), 'f', 3) + ' ' + QByteArray::number(-0.5 * (i % 2), 'f', 3) + ' ' +
                QByteArray::number(0.25 * (i % 4), 'f', 3) + '\n';
    return text;
}

// The settings store in a folder of its own and the CIF of n sites beside it.
struct Files
{
    QTemporaryDir folder;
    QString cif;

    Files(int n, bool magnetic)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        QCoreApplication::setOrganizationName(QStringLiteral("KRN"));
        QCoreApplication::setApplicationName(QStringLiteral("QuorvexBench"));
        cif = folder.filePath(QStringLiteral("p1_%1%2.cif").arg(n).arg(magnetic ? "_magnetic" : ""));
        QFile f(cif);
        if (f.open(QIODevice::WriteOnly)) f.write(p1Cif(n, magnetic));
    }
};

// A window that opens `path` through File > Open, the file dialog answered.
std::unique_ptr<MainWindowUnderTest> windowOpening(const QString& path)
{
    auto w = std::make_unique<MainWindowUnderTest>();
    w->askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
    w->wavelength = 1.2;
    return w;
}

// What the event loop does after an action before the person sees its result: the posted layout and
// polish requests and the deferred deletions (without it they would pile up across iterations, and every
// widget destroyed later would search them all).
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// File > Open; false (the benchmark ended with the message) when the window showed a message box.
bool open(benchmark::State& state, MainWindowUnderTest& w)
{
    const std::vector<ShownBox> boxes = boxesShownBy([&w] {
        w.findChild<QAction*>(QStringLiteral("actionLoad"))->trigger();
        settle();
    });
    if (boxes.empty()) return true;
    const QString shown = boxes.front().shown();
    state.SkipWithError(("File > Open showed a message: " + (shown.isEmpty() ? QStringLiteral("(an empty box)") : shown).toStdString()).c_str());
    return false;
}

bool magneticCase(const benchmark::State& state)
{
    return state.range(1) != 0;
}

void counters(benchmark::State& state, const MainWindowUnderTest& w)
{
    const MagMode* p = w.phases.empty() ? nullptr : w.phases.front().get();
    state.counters["sites"] = p ? double(p->sites.size()) : 0;
    state.counters["cellAtoms"] = p ? double(p->cellAtoms.size()) : 0;
    state.counters["spinRows"] = double(w.spinRows.count());
}

void BM_CorePath(benchmark::State& state)
{
    Files files(int(state.range(0)), magneticCase(state));
    const std::unique_ptr<MainWindowUnderTest> w = windowOpening(files.cif);
    const cif::Tables tables{&w->magneticSpaceGroups, &w->magneticSuperSpaceGroups(), &w->userDefinedElements};
    const SceneSettings scene = sceneSettings(w->settings);
    std::size_t cellAtoms = 0, magneticSites = 0;
    for (auto _ : state) {
        QFile f(files.cif);
        if (!f.open(QIODevice::ReadOnly)) return state.SkipWithError("the CIF is not there");
        const QByteArray bytes = f.readAll();
        cif::Structure structure;
        QString why;
        if (!cif::readCif(bytes, structure, &why)) return state.SkipWithError(why.toStdString().c_str());
        std::unique_ptr<MagMode> phase = cif::buildPhase(structure, tables, {}, &why);
        if (!phase) return state.SkipWithError(why.toStdString().c_str());
        GLWidget& view = *w->structureView;
        view.scene.deleteAllActors();
        view.clearSelectionLists();
        view.fillBoxNuclear(*phase, scene);
        view.fillBoxMagnetic(*phase, 0, scene);
        cellAtoms = phase->cellAtoms.size();
        magneticSites = phase->magneticSites.size();
        benchmark::DoNotOptimize(view.scene.actors.size());
        settle();
    }
    state.counters["sites"] = double(state.range(0));
    state.counters["cellAtoms"] = double(cellAtoms);
    state.counters["magneticSites"] = double(magneticSites);
}

void BM_OpenStructure(benchmark::State& state)
{
    Files files(int(state.range(0)), magneticCase(state));
    const std::unique_ptr<MainWindowUnderTest> w = windowOpening(files.cif);
    for (auto _ : state)
        if (!open(state, *w)) return;
    counters(state, *w);
}

void BM_ApplyStructure(benchmark::State& state)
{
    Files files(int(state.range(0)), magneticCase(state));
    const std::unique_ptr<MainWindowUnderTest> w = windowOpening(files.cif);
    if (!open(state, *w)) return;
    for (auto _ : state) {
        w->on_actionTest_action_triggered();
        settle();
    }
    counters(state, *w);
}

void BM_SwitchStructurePhase(benchmark::State& state)
{
    Files files(int(state.range(0)), magneticCase(state));
    const std::unique_ptr<MainWindowUnderTest> w = windowOpening(files.cif);
    if (!open(state, *w)) return;
    if (!w->loadSampleFile(files.cif, true) || w->phases.size() != 2)
        return state.SkipWithError("the second phase was not added");
    QSpinBox* shown = w->findChild<QSpinBox*>(QStringLiteral("modnum"));
    int next = 1;
    for (auto _ : state) {
        shown->setValue(next);
        settle();
        next = 3 - next;
    }
    counters(state, *w);
}

void BM_OpenFitWindow(benchmark::State& state)
{
    Files files(int(state.range(0)), magneticCase(state));
    const std::unique_ptr<MainWindowUnderTest> w = windowOpening(files.cif);
    if (!open(state, *w)) return;
    QAction* fit = w->findChild<QAction*>(QStringLiteral("actionFit"));
    for (auto _ : state) {
        fit->trigger();
        settle();
        state.PauseTiming();
        if (!w->fitWindow) return state.SkipWithError("the fit window did not open");
        w->fitWindow->close();
        settle();
        state.ResumeTiming();
    }
    counters(state, *w);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sites", "magnetic"});
    for (int magnetic : {0, 1})
        for (int n : {640, 1250, 10000})
            b->Args({n, magnetic});
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_CorePath)->Apply(sizes);
BENCHMARK(BM_OpenStructure)->Apply(sizes);
BENCHMARK(BM_ApplyStructure)->Apply(sizes);
BENCHMARK(BM_SwitchStructurePhase)->Apply(sizes);
BENCHMARK(BM_OpenFitWindow)->Apply(sizes);

} // namespace
