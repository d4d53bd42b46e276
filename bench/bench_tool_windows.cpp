// Opening and closing the heaviest tool windows on models of many sites, as the launchers open them on a
// document's host: the sample summary (one row per cell atom) and the powder simulator (a parameter row
// per free coordinate) and the irreducible representations (a basis-vector page per orbit). A P1 phase of
// N general sites gives N cell atoms and 3N coordinates; an Fd-3m phase of N general sites 192 N cell
// atoms. Beside them, every tool window of the main window's table opened from the main window and closed,
// one counter (milliseconds) per window; ONLY_WINDOWS or SKIP_WINDOWS (launcher names, comma-separated)
// walk some of them.
#include "app/tool_windows.h"
#include "project_host.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "tests/app/support/message_boxes.h"
#include "views_off.h"
#include "sample_test_host.h"
#include "tests/tools/irreps/irreps_test_phases.h"
#include "tools/irreps/irreps_windows.h"
#include "tools/powder/powder_window.h"
#include "tools/powder/powder_windows.h"
#include "tools/sample/sampleinfo_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/resource.h>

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

// The process's peak so far: the model built for the case and the window opened on it.
double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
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
    state.counters["peak resident MB"] = peakResidentMegabytes();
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

// A P1 phase of N sites at k = 0, every fourth magnetic: N/4 orbits of one atom, a basis-vector page each.
void BM_IrrepsWindow(benchmark::State& state)
{
    privateSettings();
    auto doc = std::make_unique<ProjectHost>();
    const int sites = int(state.range(0));
    const int n = int(std::ceil(std::cbrt(double(sites))));
    std::vector<irreps_phases::Site> rows;
    for (int i = 0; i < sites; ++i)
        rows.push_back({i % 4 == 0 ? "MFE3" : "O",
                        (Eigen::Vector3d::Constant(1.0 / 3) + Eigen::Vector3d(i % n, (i / n) % n, i / (n * n))) / n,
                        i % 4 == 0});
    QString why;
    if (!doc->replacePhase(0, irreps_phases::phase(QStringLiteral("P1"), Eigen::Vector3d::Zero(), rows), &why))
        return state.SkipWithError(why.toStdString().c_str());
    toolwindows::Factories table;
    addIrrepsWindows(table);
    const toolwindows::Kind* kind = table.find(QStringLiteral("actionIrreps"));
    openAndClose(state, *doc, [&] { return kind->make(doc.get(), 0); });
}

// A magnetic P1 CIF of N sites on a grid through a cell of 10 angstrom, every fourth an Fe3+ with a moment,
// the others O2-: the small cell keeps the reflections few.
QByteArray p1Cif(int sites)
{
    const int n = int(std::ceil(std::cbrt(double(sites))));
    QByteArray text = "data_walk\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
                      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_name_H-M_alt 'P 1'\n"
                      "_space_group_magn.number_BNS 1.1\n_space_group_magn.name_BNS 'P1'\n"
                      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                      "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_B_iso_or_equiv\n";
    const auto coordinate = [n](int k) { return QByteArray::number((k + 1.0 / 3) / n, 'f', 5); };
    for (int i = 0; i < sites; ++i)
        text += (i % 4 == 0 ? "Fe" : "O") + QByteArray::number(i + 1) + (i % 4 == 0 ? " Fe3+ " : " O2- ") +
                coordinate(i % n) + ' ' + coordinate((i / n) % n) + ' ' + coordinate(i / (n * n)) + " 1 0.3\n";
    text += "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
            "_atom_site_moment.crystalaxis_z\n";
    for (int i = 0; i < sites; i += 4)
        text += "Fe" + QByteArray::number(i + 1) + " 0 0 " + (i % 8 == 0 ? "3" : "-3") + "\n";
    return text;
}

// The main window with that P1 phase opened through File > Open (the typed site table stops at 9,999
// rows); the 3-D views off, as offscreen there is no GL to draw them with.
void BM_EveryToolWindow(benchmark::State& state)
{
    privateSettings();
    const ViewsOff off;
    MainWindowUnderTest w;
    const int sites = int(state.range(0));
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("walk.mcif"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(p1Cif(sites)) < 0) return state.SkipWithError("no CIF written");
    file.close();
    w.askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
    w.wavelength = 1.5;
    w.settings.checkspecial = false;
    QElapsedTimer opening;
    opening.start();
    const std::vector<ShownBox> boxes = boxesShownBy([&w] {
        w.findChild<QAction*>(QStringLiteral("actionLoad"))->trigger();
        QCoreApplication::processEvents();
    });
    state.counters["File > Open"] = double(opening.elapsed());
    if (!boxes.empty())
        return state.SkipWithError(("File > Open showed a message: " + boxes.front().shown().toStdString()).c_str());
    if (w.phases.empty() || int(w.phases.front()->sites.size()) != sites)
        return state.SkipWithError("the CIF did not open with every site");
    const auto closeAll = [&w] {
        boxesShownBy([&] { w.closeToolWindowsForReset(false); }, QMessageBox::No);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    std::map<std::string, double> slowest;
    for (auto _ : state)
        for (const QString& action : w.toolFactories().actions()) {
            if (qEnvironmentVariable("SKIP_WINDOWS").split(',').contains(action) ||
                (qEnvironmentVariableIsSet("ONLY_WINDOWS") && !qEnvironmentVariable("ONLY_WINDOWS").split(',').contains(action)))
                continue;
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
    state.counters["magnetic sites"] = double(w.phases.front()->magneticSites.size());
}

} // namespace

BENCHMARK(BM_IrrepsWindow)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EveryToolWindow)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SampleInfoP1)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SampleInfoFd3m)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PowderSimulatorOwnPatternCubic)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PowderSimulatorOwnPattern)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PowderSimulator)->Arg(600)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
