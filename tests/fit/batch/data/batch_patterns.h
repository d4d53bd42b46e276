#pragma once

// Small pattern files for the batch tests: "x y sigma" files (format 1) with a TEMP line, written into a
// temporary folder the test owns.

#include <QFile>
#include <QString>
#include <QTextStream>
#include <cmath>

namespace batchtest {

// n points from x0 in steps of dx, one Gaussian peak at 30 on a flat 100; sigma the square root, or 0 at
// point zeroSigmaAt when that is not -1.
inline bool writeXySigma(const QString& path, double tsamp, double treg, double tset, int n = 40,
                         double x0 = 20.0, double dx = 0.5, int zeroSigmaAt = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream out(&f);
    out << "XYDATA synthetic\n";
    out << "TEMP " << tsamp << ' ' << treg << ' ' << tset << "\n";
    for (int i = 0; i < n; ++i) {
        const double x = x0 + i * dx;
        const double y = 100.0 + 500.0 * std::exp(-0.5 * (x - 30.0) * (x - 30.0));
        out << x << ' ' << y << ' ' << (i == zeroSigmaAt ? 0.0 : std::sqrt(y)) << "\n";
    }
    return true;
}

} // namespace batchtest
