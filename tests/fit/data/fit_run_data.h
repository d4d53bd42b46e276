#pragma once

// Measured records made from known parameters: a ferromagnet (Fe3+ at the origin, O at the body centre
// of an orthorhombic P1 cell). `independent` reads the polarisation matrices, flipping ratios and
// intensities that make_single_crystal.py computed without the program (cctbx, Blume-Maleev); `fillFromModel`
// gives the values the refinement's own forward model computes, for the tests of the run's workings.

#include "fit/datasets/rawdata.h"
#include "fit/fit_run.h"
#include "model/magmode.h"
#include "tests/core/model/hkl_test_helpers.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <random>
#include <vector>

namespace fitrundata {

inline const Eigen::Vector3d kTrueMoment(1.8, -0.9, 2.6);
inline const Eigen::Vector3d kStartMoment(1.0, -0.5, 1.5);
inline constexpr double kTrueExtinction = 2.0; // of the independent flipping ratios and intensities

// The ferromagnet with the given moment on its site; only the three moment components are refined.
inline void makeFerromagnet(MagMode& phase, const Eigen::Vector3d& moment)
{
    // Whatever the phase held (a fresh one has a site row without record) gives way.
    for (AtomInfo* a : phase.sites)
        delete a;
    for (AtomInfo* a : phase.cellAtoms)
        delete a;
    for (auto& list : phase.magneticCellAtoms)
        for (AtomInfo* a : list)
            delete a;
    phase.sites.clear();
    phase.cellAtoms.clear();
    phase.magneticCellAtoms.clear();
    phase.magneticSites.clear();
    phase.setCell(4.1, 4.6, 5.3, 90, 90, 90);
    phase.spaceGroup = QStringLiteral("P1");
    phase.centringLetter = QStringLiteral("P");
    phase.shelXtype = QStringLiteral("isotropic");
    hkltest::addMagneticAtom(phase, hkltest::elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.3),
                             Eigen::Vector3cd::Zero());
    hkltest::addCellAtom(phase, hkltest::elementAtom("O", Eigen::Vector3d(0.5, 0.5, 0.5), 1.0, 0.5));
    AtomInfo& site = *phase.sites[0];
    site.momentReal = moment;
    site.momentRefine.setZero();
    site.momentRefine.head<3>().setOnes();
    phase.scale = {1.0};
    phase.lambdaHalf = {0.0};
    phase.volumeFraction = 1.0;
    phase.calcMoment(0);
}

inline std::unique_ptr<MagMode> ferromagnet(const Eigen::Vector3d& moment)
{
    auto p = std::make_unique<MagMode>();
    makeFerromagnet(*p, moment);
    return p;
}

inline Eigen::Vector3d verticalFor(const Eigen::Vector3d& H)
{
    if (H.z() == 0 && (H.x() != 0 || H.y() != 0)) return Eigen::Vector3d(0, 0, 1);
    if (H.y() == 0) return Eigen::Vector3d(0, 1, 0);
    if (H.x() == 0) return Eigen::Vector3d(1, 0, 0);
    return Eigen::Vector3d(H.y(), -H.x(), 0);
}

// Records of `count` reflections (the list repeats with a growing index), flipping ratios or intensities.
inline Dataset records(int count, bool flippingRatios)
{
    Dataset out;
    int n = 0;
    for (int m = 1; n < count; ++m)
        for (int h = 0; h <= m && n < count; ++h)
            for (int k = 0; k <= m - h && n < count; ++k) {
                const int l = m - h - k;
                Rawdata r;
                r.h = h;
                r.k = k;
                r.l = l;
                r.wavelength = 1.2;
                r.verticalAxis = verticalFor(Eigen::Vector3d(h, k, l));
                r.polarization = 1.0;
                r.R = r.dR = r.I = r.dI = 1.0;
                out.push_back(r);
                ++n;
            }
    (void)flippingRatios;
    return out;
}

// The set with the values the refinement's model gives at `phase`, plus noise of relative size
// `noise` (sigma = noise x value, at least noise).
inline void fillFromModel(MagMode& phase, Dataset& set, bool flippingRatios, double noise, unsigned seed)
{
    fitrun::Input in;
    in.phases = {&phase};
    (flippingRatios ? in.polSets : in.intSets) = {set};
    in.flippingRatios = flippingRatios;
    in.weights = flippingRatios ? fitrun::Weights{1, 0, 0} : fitrun::Weights{0, 1, 0};
    const Eigen::Matrix<int, 1, 7> refine = phase.sites[0]->momentRefine;
    phase.sites[0]->momentRefine.setZero();
    QString why;
    auto run = fitrun::prepare(in, &why);
    phase.sites[0]->momentRefine = refine;
    if (!run) return;
    const fitresults r = fitrun::execute(*run, nullptr);
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0, 1);
    for (std::size_t i = 0; i < set.size() && Eigen::Index(i) < r.ycal.size(); ++i) {
        const double v = r.ycal(Eigen::Index(i));
        const double s = std::max(noise, noise * std::abs(v));
        (flippingRatios ? set[i].R : set[i].I) = v + s * g(gen);
        (flippingRatios ? set[i].dR : set[i].dI) = s;
    }
}

#ifdef QUORVEX_FIT_TEST_DATA
// The records of one kind ("snp", "fr", "frodd" or "int") of single_crystal_fe.txt: the truth's kTrueMoment
// at 1.2 A, the field (and the frame's z) perpendicular to Q, a fully polarised beam; empty if unreadable.
inline Dataset independent(const char* kind)
{
    Dataset out;
    QFile file(QStringLiteral(QUORVEX_FIT_TEST_DATA "/single_crystal_fe.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty() || f[0] != QLatin1String(kind)) continue;
        std::vector<double> v;
        for (int i = 1; i < f.size(); ++i)
            v.push_back(f[i].toDouble());
        const bool snp = f[0] == QLatin1String("snp");
        if (v.size() != (snp ? 14u : 8u)) return {};
        Rawdata r;
        r.h = v[0];
        r.k = v[1];
        r.l = v[2];
        r.verticalAxis = Eigen::Vector3d(v[3], v[4], v[5]);
        r.wavelength = 1.2;
        r.polarization = 1.0;
        r.cellEfficiency = 1.0;
        const double value = v[v.size() - 2], sigma = v.back();
        if (snp) {
            r.Pin = Eigen::Vector3d(v[6], v[7], v[8]);
            r.Pout = Eigen::Vector3d(v[9], v[10], v[11]);
            r.pol = value;
            r.dpol = sigma;
        } else if (f[0].startsWith(QLatin1String("fr"))) { // "fr" and "frodd"
            r.R = value;
            r.dR = sigma;
        } else {
            r.I = value;
            r.dI = sigma;
        }
        out.push_back(r);
    }
    return out;
}
#endif

} // namespace fitrundata
