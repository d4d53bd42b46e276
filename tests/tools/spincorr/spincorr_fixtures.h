#pragma once

#include "tools/spincorr/spin_config.h"

#include <QByteArray>
#include <cmath>
#include <complex>

// Magnetic structures with known correlations, and a monitor that asks for a stop after a number of
// steps, shared by the spin-correlation tests.
namespace spincorr_test {

using cd = std::complex<double>;

// One moment at the origin of a simple cubic cell, along z, with propagation vector k.
inline spincorr::PhaseStructure simpleCubic(double a, const Eigen::Vector3d& k)
{
    spincorr::PhaseStructure s;
    s.cell = {{a, a, a, 90, 90, 90}};
    s.k = k;
    s.atoms.push_back({Eigen::Vector3d::Zero(), Eigen::Vector3cd(0, 0, 1), 0});
    return s;
}

// The 120-degree structure of the triangular lattice (hexagonal cell, k = (1/3, 1/3, 0)): Cartesian
// F = x + i y, so spins turn by 120 degrees from one neighbour to the next. The moment is given along the
// unit cell axes, as the phase holds it.
inline spincorr::PhaseStructure triangle120(double a, double c)
{
    spincorr::PhaseStructure s;
    s.cell = {{a, a, c, 90, 90, 120}};
    s.k = Eigen::Vector3d(1.0 / 3, 1.0 / 3, 0);
    Eigen::Matrix3d axes;
    spincorr::cellAxes(s.cell, axes);
    for (int i = 0; i < 3; ++i) axes.col(i).normalize();
    const Eigen::Vector3cd cartesian(cd(1, 0), cd(0, 1), cd(0, 0));
    s.atoms.push_back({Eigen::Vector3d::Zero(), axes.cast<cd>().inverse() * cartesian, 0});
    return s;
}

class StopAfter : public SpinCorrMonitor
{
public:
    explicit StopAfter(long long n) : limit(n) {}
    void begin(const QString& l, long long maximum) override
    {
        label = l;
        max = maximum;
        ++begun;
    }
    bool advance(long long done) override
    {
        last = done;
        return ++calls >= limit;
    }
    void end() override { ++ended; }
    std::chrono::milliseconds pace() const override { return std::chrono::milliseconds(0); }

    long long limit, max = -1, last = -1, calls = 0;
    int begun = 0, ended = 0;
    QString label;
};

// The configuration as a spin file: cell, box, sites and one SPIN line per spin.
inline QByteArray spinFileOf(const spincorr::Configuration& c)
{
    QByteArray f;
    f += "CELL " + QByteArray::number(c.cell[0], 'g', 17) + ' ' + QByteArray::number(c.cell[1], 'g', 17) + ' ' +
         QByteArray::number(c.cell[2], 'g', 17) + ' ' + QByteArray::number(c.cell[3], 'g', 17) + ' ' +
         QByteArray::number(c.cell[4], 'g', 17) + ' ' + QByteArray::number(c.cell[5], 'g', 17) + "\n";
    f += "BOX " + QByteArray::number(c.nx) + ' ' + QByteArray::number(c.ny) + ' ' + QByteArray::number(c.nz) + "\n";
    for (const Eigen::Vector3d& p : c.sitePositions)
        f += "SITE " + QByteArray::number(p.x(), 'g', 17) + ' ' + QByteArray::number(p.y(), 'g', 17) + ' ' +
             QByteArray::number(p.z(), 'g', 17) + "\n";
    for (const spincorr::Site& s : c.spins)
        f += "SPIN " + QByteArray::number(s.site) + ' ' + QByteArray::number(s.cellIndex.x()) + ' ' +
             QByteArray::number(s.cellIndex.y()) + ' ' + QByteArray::number(s.cellIndex.z()) + ' ' +
             QByteArray::number(s.spin.x(), 'g', 17) + ' ' + QByteArray::number(s.spin.y(), 'g', 17) + ' ' +
             QByteArray::number(s.spin.z(), 'g', 17) + "\n";
    return f;
}

} // namespace spincorr_test
