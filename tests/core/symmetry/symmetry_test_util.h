#pragma once

#include "symmetry/symmetry_operator.h"

#include <Eigen/Dense>

#include <QString>
#include <QStringList>
#include <ostream>

// Lets gtest print texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Operation from a blank-separated triplet such as "-x+1/2 y z", read with the "xyz" letters.
inline Symmetry_operator opFromTriplet(const QString& triplet, int timeReversal = 1)
{
    Symmetry_operator op(triplet.split(' '), "xyz");
    if (timeReversal != 1) op = Symmetry_operator(op.rotation, op.translation, timeReversal);
    return op;
}

// 3x3 matrix from its rows.
inline Eigen::Matrix3d matrixRows(double a, double b, double c, double d, double e, double f, double g,
                                  double h, double i)
{
    Eigen::Matrix3d m;
    m << a, b, c, d, e, f, g, h, i;
    return m;
}
