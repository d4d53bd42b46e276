/*
 * Derives the zero, limit and axis matrices from an instrument's scalar fields and axis texts;
 * each setter overwrites its whole result, so it can be called again after any change.
 */
#include "instrument.h"

#include <cmath>
#include <utility>

Instrument::Instrument(QString name) : name(std::move(name)) {}

bool Instrument::axisVector(const QString& text, Eigen::Vector3d& axis)
{
    static const char* const names[] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    for (int i = 0; i < 6; ++i)
        if (text == QLatin1String(names[i])) {
            // Integer halving picks the component and odd positions negate it: i = 3, "-y", gives
            // (0, -1, 0).
            axis = Eigen::Vector3d::Unit(i / 2) * (i % 2 ? -1.0 : 1.0);
            return true;
        }
    return false;
}

bool Instrument::isGeometry(const QString& text)
{
    for (const char* name : {"normal beam", "4 circle", "minimum tilt", "Cryocradle"})
        if (text == QLatin1String(name)) return true;
    return false;
}

void Instrument::setZeros()
{
    zeros << thzer, omzer, chzer, phzer, nuzer;
}

void Instrument::setLimits()
{
    limits.col(0) << thmin, ommin, chmin, phmin, numin;
    limits.col(1) << thmax, ommax, chmax, phmax, numax;
}

void Instrument::setTrans()
{
    trans.setZero();
    const QString* axes[] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
        Eigen::Vector3d axis;
        if (axisVector(*axes[i], axis)) trans.row(i) = axis.transpose();
    }
}

bool Instrument::hasValidAxes() const
{
    // The copy keeps the check independent of this object's possibly outdated `trans`.
    Instrument probe(*this);
    probe.setTrans();
    // "+x", "-x", "+z" gives determinant 0 and fails; a left-handed set gives -1 and passes.
    return std::abs(std::abs(probe.trans.determinant()) - 1.0) < 1e-12;
}
