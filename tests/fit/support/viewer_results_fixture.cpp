/*
 * Builds a small, fully known set of fit results: one phase with one atom, reflections with
 * computed structure factors, and made-up observed and calculated values. The mode picks flipping
 * ratios or intensities, and make finishes by calling addCorrelations for the parameter part.
 */
#include "viewer_results_fixture.h"

#include "../../core/model/hkl_test_helpers.h"
#include "model/parameterstate.h"

namespace viewerfixture {

Synthetic make(const QString& mode)
{
    Synthetic s;
    s.phase = hkltest::makePhase(4, 4, 4);
    hkltest::addCellAtom(*s.phase, hkltest::elementAtom("FE", Eigen::Vector3d::Zero(), 1.0, 0.0));
    s.phase->twins.assign(1, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    s.phase->magneticDomains.assign(1, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    std::vector<MagMode*> phases = {s.phase.get()};
    ParameterState E(Eigen::VectorXi::Zero(2), Eigen::VectorXd(), Eigen::VectorXd::Zero(2), mode, phases);
    const bool frs = mode == QLatin1String("FRs");
    const std::vector<std::vector<Eigen::Vector3d>> sets =
        frs ? std::vector<std::vector<Eigen::Vector3d>>{{{1, 1, 0}, {2, 0, 0}, {2, 1, 1}}}
            : std::vector<std::vector<Eigen::Vector3d>>{{{1, 1, 0}, {1, 0, -1}, {2, 0, 0}}, {{2, 1, 1}, {2, 2, 0}}};
    int n = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        QVector<Rawdata*> set;
        QVector<double> obs, cal, err;
        for (const Eigen::Vector3d& q : sets[i]) {
            auto raw = std::make_unique<Rawdata>();
            raw->h = q(0);
            raw->k = q(1);
            raw->l = q(2);
            raw->path = QStringLiteral("/tmp/view-data/scan%1.%2  ").arg(i + 7).arg(frs ? "fli" : "int");
            raw->verticalAxis = Eigen::Vector3d(0, 0, 1);
            hkl H(q(0), q(1), q(2), phases, 1, Eigen::Vector3d(0, 0, 1), 0);
            H.setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
            H.beamPolarisation = 0.95;
            H.calcFn();
            H.calcFm();
            E.observations.push_back(H);
            set << raw.get();
            // The sets hold plain pointers, so the records move into s, which keeps them alive for
            // as long as the results are used.
            s.records.push_back(std::move(raw));
            // n runs on across the sets, so each value is unique: the second intensity set starts
            // at 103. Calculated minus observed is 1.25 throughout, or 0.625 of the error.
            obs << 100.0 + n;
            cal << 101.25 + n;
            err << 2.0;
            ++n;
        }
        (frs ? E.polDataSets : E.intDataSets) << set;
        E.observedValues << obs;
        E.calculatedValues << cal;
        E.observedErrors << err;
    }
    s.results = std::make_shared<ViewerResults>();
    s.results->history.push_back(E);
    addCorrelations(*s.results);
    return s;
}

void addCorrelations(ViewerResults& r)
{
    // Four of the six flags are 1, which gives the 4 by 4 matrix below. Its rows stand for scale,
    // B<sub>ov</sub>, A1occ and twin1_pop.
    r.last.freeFlags = (Eigen::VectorXi(6) << 1, 0, 1, 1, 0, 1).finished();
    r.parameterNames = QStringList{"scale", "A1x", "B<sub>ov</sub>", "A1occ", "ext11", "twin1_pop"};
    r.last.correlation.resize(4, 4);
    // The values 0.7 and 0.700001 fall on different sides of a strict comparison with 0.7, and
    // -0.75 passes it only by magnitude.
    r.last.correlation << 1, 0.7, -0.75, 0.1, 0.7, 1, 0.700001, 0, -0.75, 0.700001, 1, 0.2, 0.1, 0, 0.2, 1;
    r.last.covariance = 1e-3 * r.last.correlation;
}

} // namespace viewerfixture
