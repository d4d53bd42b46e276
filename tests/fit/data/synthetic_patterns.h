#pragma once

// Synthetic powder patterns in the program's own file format, written for the tests: a constant
// background with Gaussian peaks on a 2θ grid, or the same on a time-of-flight grid. The writer here is
// independent of the program's (fixed columns counted by hand), so a test can compare the two.

#include <QFile>
#include <QString>
#include <QTextStream>
#include <cmath>
#include <vector>

namespace syntheticpatterns {

struct Peak
{
    double position, height, width;
};

// x from `first` to `last` in `step`, counts = base + Σ Gaussians, sigma = √counts.
inline bool write(const QString& path, double first, double last, double step, double base,
                  const std::vector<Peak>& peaks, double lambda1 = 1.5, double lambda2 = 1.5, double ratio = 0.0,
                  const QString& title = QStringLiteral("synthetic"))
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream out(&f);
    out << "TITLE   " << title << "\n";
    out << QString::asprintf("WAVE      L1 = %7.4f    L2 = %7.4f  ratio = %7.5f\n", lambda1, lambda2, ratio);
    out << QString::asprintf("TEMP    Tset = %7.2f  Treg = %7.2f  Tsamp = %7.2f\n", 10.0, 10.0, 10.0);
    out << "COMP       x =   0.000 \n";
    out << "DATA       2theta       counts        sigma\n";
    const int n = int(std::floor((last - first) / step + 1e-9)) + 1;
    for (int i = 0; i < n; ++i) {
        const double x = first + i * step;
        double y = base;
        for (const Peak& p : peaks)
            y += p.height * std::exp(-0.5 * std::pow((x - p.position) / p.width, 2));
        out << QString::asprintf("    %13.3f%13.3f%13.3f\n", x, y, std::sqrt(y));
    }
    return true;
}

// A 2θ pattern from 10° to 90° in 0.05° steps with three peaks on 100 counts.
inline bool writeConstantWavelength(const QString& path, double lambda = 1.5)
{
    return write(path, 10.0, 90.0, 0.05, 100.0, {{30, 500, 0.1}, {45, 800, 0.12}, {60, 300, 0.15}}, lambda, lambda);
}

// A time-of-flight pattern from 5000 to 20000 µs in 5 µs steps.
inline bool writeTimeOfFlight(const QString& path)
{
    return write(path, 5000.0, 20000.0, 5.0, 50.0, {{8000, 400, 20}, {12000, 600, 30}});
}

} // namespace syntheticpatterns
