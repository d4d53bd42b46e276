#include "instrument.h"

#include <cmath>
#include <utility>

namespace {

bool axisRow(const QString& text, Eigen::RowVector3d& row)
{
    static const char* const names[] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    for (int i = 0; i < 6; ++i)
        if (text == QLatin1String(names[i])) {
            row = Eigen::RowVector3d::Unit(i / 2) * (i % 2 ? -1.0 : 1.0);
            return true;
        }
    return false;
}

} // namespace

Instrument::Instrument(QString name) : name(std::move(name)) {}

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
        Eigen::RowVector3d row;
        if (axisRow(*axes[i], row)) trans.row(i) = row;
    }
}

bool Instrument::hasValidAxes() const
{
    Instrument probe(*this);
    probe.setTrans();
    return std::abs(std::abs(probe.trans.determinant()) - 1.0) < 1e-12;
}
