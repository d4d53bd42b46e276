#pragma once

// The synthetic powder patterns of data/ (make_refit_patterns.py) read back: the structure, the
// instrument and the measured points, and the phase and pattern a refinement of them starts from.

#include "hkl_test_helpers.h"
#include "model/fit_monitor.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

#include <QFile>
#include <QTextStream>
#include <memory>
#include <vector>

namespace refit {

struct QuietMonitor : FitMonitor
{
    void insertPlainText(const QString&) override {}
    void insertHtml(const QString&) override {}
    bool stopRequested() override { return false; }
    void keepAlive() override {}
};

struct SyntheticPattern
{
    QString group;
    double cell[6] = {};
    std::vector<AtomInfo> sites;
    double lambda = 0, U = 0, V = 0, W = 0, scale = 0, background = 0;
    // The zero shift (of 2θ, or of the time of flight). A time-of-flight bank: t = zero + difc d, the
    // Gaussian's variance U d⁴ + V d² + W, the exponentials' rise A1 + A2/d and decay A3 + A4/d⁴.
    bool tof = false;
    double difc = 0, zero = 0, bank = 0, A[4] = {};
    double pearson = 0;                              // the Pearson VII exponent, 0 for Gaussian peaks
    double G1 = 0;                                   // March-Dollase texture along `direction`, 0 for none
    Eigen::Vector3d direction = Eigen::Vector3d::Zero();
    std::vector<double> edges; // 2θ (difc·d) of the reflections close to the ends of the range
    // The peaks moved by deltaX cos 2θ + deltaY sin 2θ (time of flight: deltaY d²).
    double deltaX = 0, deltaY = 0;
    double fraction = 1; // the phase's volume fraction
    // A magnetic phase: its one moment (label, position, the first harmonic's components) and k.
    QString momentLabel;
    Eigen::Vector3d momentAt = Eigen::Vector3d::Zero(), moment = Eigen::Vector3d::Zero(),
                    k = Eigen::Vector3d::Zero();
    std::shared_ptr<SyntheticPattern> second; // the pattern's second phase: its structure and fraction
    QVector<double> x, y, sigma;
};

inline SyntheticPattern readPattern(const QString& name)
{
    SyntheticPattern s;
    QFile file(QStringLiteral(QUORVEX_FIT_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return s;
    QTextStream in(&file);
    SyntheticPattern* phase = &s; // where structure lines go
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty() || f[0].startsWith(QLatin1Char('#'))) continue;
        auto num = [&f](int i) { return f[i].toDouble(); };
        if (f[0] == QLatin1String("phase")) {
            s.second = std::make_shared<SyntheticPattern>();
            phase = s.second.get();
        } else if (f[0] == QLatin1String("group")) {
            phase->group = f[1];
        } else if (f[0] == QLatin1String("cell")) {
            for (int i = 0; i < 6; ++i)
                phase->cell[i] = num(i + 1);
        } else if (f[0] == QLatin1String("fraction")) {
            phase->fraction = num(1);
        } else if (f[0] == QLatin1String("moment")) {
            s.momentLabel = f[1];
            s.momentAt = Eigen::Vector3d(num(2), num(3), num(4));
            s.moment = Eigen::Vector3d(num(5), num(6), num(7));
        } else if (f[0] == QLatin1String("k")) {
            s.k = Eigen::Vector3d(num(1), num(2), num(3));
        } else if (f[0] == QLatin1String("shift")) {
            s.deltaX = num(1);
            s.deltaY = num(2);
        } else if (f[0] == QLatin1String("site")) {
            phase->sites.push_back(hkltest::elementAtom(
                f[1].toStdString(), Eigen::Vector3d(num(2), num(3), num(4)), 1.0, num(5)));
        } else if (f[0] == QLatin1String("wavelength")) {
            s.lambda = num(1);
        } else if (f[0] == QLatin1String("tof")) {
            s.tof = true;
            s.difc = num(1);
            s.zero = num(2);
            s.bank = num(3);
        } else if (f[0] == QLatin1String("zero")) {
            s.zero = num(1);
        } else if (f[0] == QLatin1String("b2b")) {
            for (int i = 0; i < 4; ++i)
                s.A[i] = num(i + 1);
        } else if (f[0] == QLatin1String("uvw") || f[0] == QLatin1String("sigma2")) {
            s.U = num(1);
            s.V = num(2);
            s.W = num(3);
        } else if (f[0] == QLatin1String("scale")) {
            s.scale = num(1);
        } else if (f[0] == QLatin1String("background")) {
            s.background = num(1);
        } else if (f[0] == QLatin1String("pearson")) {
            s.pearson = num(1);
        } else if (f[0] == QLatin1String("marchdollase")) {
            s.direction = Eigen::Vector3d(num(1), num(2), num(3));
            s.G1 = num(4);
        } else if (f[0] == QLatin1String("edge")) {
            s.edges.push_back(num(4));
        } else if (f.size() == 3) {
            s.x << num(0);
            s.y << num(1);
            s.sigma << num(2);
        }
    }
    return s;
}

inline std::unique_ptr<MagMode> phaseOf(const SyntheticPattern& s)
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
    SpaceGroupSymbols sg;
    sg.getGenerators(s.group);
    phase->spaceGroup = s.group;
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->crystalSystem = s.cell[0] == s.cell[1] && s.cell[1] == s.cell[2] ? "cubic" : "orthorhombic";
    for (const AtomInfo& site : s.sites)
        phase->sites.push_back(new AtomInfo(site));
    phase->rebuildCell = true;
    phase->volumeFraction = 1.0;
    return phase;
}

// The measured pattern with the instrument of the data, the lists made for the start cell as the window
// makes them, and a, b, c and the scale ticked (a alone where the cubic tie holds b and c).
inline std::unique_ptr<PowderPattern> patternOf(const SyntheticPattern& s, MagMode* phase, const double start[3])
{
    const double step = s.x[1] - s.x[0];
    auto p = std::make_unique<PowderPattern>(s.x.first(), s.x.last(), step);
    if (p->x.size() != s.x.size() || p->constantWavelength == s.tof) return nullptr;
    p->source = "neutron";
    p->lambda = p->lambda2 = s.lambda;
    p->ratio = 0.0;
    p->delta0 = s.zero;
    if (!s.tof) p->deltaX = s.deltaX; // in time of flight difc, below
    p->deltaY = s.deltaY;
    appendPhaseEntry(*p, s.tof ? 9 : 0); // on a time-of-flight bank, the back-to-back exponentials
    if (s.tof) {
        p->deltaX = s.difc;
        p->twoThetaM = s.bank;
        p->A1[0] = s.A[0];
        p->A2[0] = s.A[1];
        p->A3[0] = s.A[2];
        p->A4[0] = s.A[3];
    }
    p->u[0] = s.U;
    p->v[0] = s.V;
    p->w[0] = s.W;
    p->phases = {phase};
    p->backgroundType = 0;
    p->backgroundX = {s.x.first(), s.x.last()};
    p->backgroundCounts = {s.background, s.background};
    p->y = s.y;
    p->sigma = s.sigma;
    p->yVec = Eigen::Map<const Eigen::VectorXd>(p->y.constData(), p->y.size());
    p->sigmaVec = Eigen::Map<const Eigen::VectorXd>(p->sigma.constData(), p->sigma.size());
    const bool cubic = phase->crystalSystem == QLatin1String("cubic");
    p->a[0] = start[0];
    p->b[0] = start[1];
    p->c[0] = start[2];
    for (int k = 0; k < (cubic ? 1 : 3); ++k)
        p->phaseFlags[0][k] = 1;
    p->patternFlags = {0, 0, 0, 0, 1};
    p->scale = 0.8 * s.scale;
    p->initReflections();
    p->calcReflections();
    p->calcMu();
    p->calcBackground();
    p->calcPattern();
    return p;
}

} // namespace refit
