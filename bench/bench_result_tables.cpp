// Rows of the fit-results viewer: a 5,000-reflection intensity set over a phase with two twins, and a
// 2,000-row polarimetry set.
#include "fit/datasets/rawdata.h"
#include "fit/result_tables.h"
#include "hkl_test_helpers.h"
#include "model/parameterstate.h"

#include <benchmark/benchmark.h>

namespace {

// Builds a synthetic fit result once per benchmark and times only its conversion into table rows.
// The entry refers to the phase and the records by raw pointer, while this struct owns them.
// Members are destroyed in reverse order, so the entry must stay last to go before what it points
// to. Moving the struct leaves the heap objects in place, and the pointers stay valid.
struct Run
{
    std::unique_ptr<MagMode> phase;
    std::vector<std::unique_ptr<Rawdata>> records;
    std::unique_ptr<ParameterState> entry;
};

// Mode "int" files the records as an intensity set; any other string files them as a polarimetry
// set.
Run makeRun(const QString& mode, int n, int twins)
{
    Run run;
    run.phase = hkltest::makePhase(4, 5, 6);
    run.phase->magneticDomains.assign(1, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    hkltest::addMagneticAtom(*run.phase, hkltest::elementAtom("MFE3", Eigen::Vector3d::Zero(), 1, 0.3),
                             Eigen::Vector3cd(1, 0, 0.5));
    run.phase->twins.assign(std::size_t(twins), Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    for (int t = 0; t < twins; ++t)
        run.phase->twins[std::size_t(t)].R = t == 0 ? Eigen::Matrix3d::Identity() : Eigen::Matrix3d(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()));
    std::vector<MagMode*> phases = {run.phase.get()};
    run.entry = std::make_unique<ParameterState>(Eigen::VectorXi::Zero(1), Eigen::VectorXd(), Eigen::VectorXd::Zero(1), mode, phases);
    ParameterState& E = *run.entry;
    E.fromListFiles = true;
    QVector<Rawdata*> set;
    QVector<double> v;
    for (int i = 0; i < n; ++i) {
        // The periods 7, 5 and 3 repeat together after 105 rows: i = 1 and i = 106 both give (2,
        // 1, 2). h and l start at 1, so (0, 0, 0) never occurs.
        const Eigen::Vector3d q(1 + i % 7, i % 5, 1 + i % 3);
        auto raw = std::make_unique<Rawdata>();
        raw->h = q(0);
        raw->k = q(1);
        raw->l = q(2);
        hkl H(q(0), q(1), q(2), phases, 1, Eigen::Vector3d(0, 0, 1), 0);
        H.setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
        H.Pin = Eigen::Vector3d(0, 0, 1);
        H.Pout = Eigen::Vector3d(0, 0, 1);
        // Both structure factors are computed before H is copied into the observations, so the
        // stored copy carries them.
        H.calcFn();
        H.calcFm();
        E.observations.push_back(H);
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr null.
        set << raw.get();
        run.records.push_back(std::move(raw));
        v << 1.0;
    }
    (mode == QLatin1String("int") ? E.intDataSets : E.polDataSets) << set;
    E.observedValues << v;
    E.calculatedValues << v;
    E.observedErrors << v;
    return run;
}

void IntensityRows(benchmark::State& state)
{
    const Run run = makeRun("int", 5000, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(resulttables::intensityTable(*run.entry, 0, false));
}
BENCHMARK(IntensityRows)->Unit(benchmark::kMillisecond);

void PolarimetryRows(benchmark::State& state)
{
    const Run run = makeRun("fli", 2000, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(resulttables::polarimetryTable(*run.entry, 0));
}
BENCHMARK(PolarimetryRows)->Unit(benchmark::kMillisecond);

} // namespace
