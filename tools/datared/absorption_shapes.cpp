/*
 * Turns a Bragg angle and μR into an absorption factor by summing a two-dimensional Chebyshev
 * series for ln A*. absorptionFactor() checks the ranges and settles μR = 0; both shapes then
 * share one evaluator, which finds the domain holding the point and sums that domain's block of
 * coefficients.
 */
#include "absorption_shapes.h"

#include "absorption_domains.h"
#include "absorption_table.h"

#include <cmath>
#include <limits>

namespace datared {

namespace {

using absorption::Domain;
using absorption::kDomains;

double evaluate(const double* table, double theta, double muR)
{
    const double s = std::sin(theta * M_PI / 180);
    int offset = 0;
    for (const Domain& d : kDomains) {
        if (s >= d.sFrom && s <= d.sTo && muR >= d.muFrom && muR <= d.muTo) {
            // The upper edge of the domain maps to 1; for s the lower edge gives -2 + 1 = -1.
            const double x = 2 * (muR - d.muTo) / d.width + 1, y = 2 * (s - d.sTo) / (d.sTo - d.sFrom) + 1;
            // T_n(u) = cos(n arccos u); rounding may put u a hair outside [-1, 1].
            const double ax = std::acos(std::fmax(-1.0, std::fmin(1.0, x)));
            const double ay = std::acos(std::fmax(-1.0, std::fmin(1.0, y)));
            double L = 0;
            for (int i = 0; i <= d.I; ++i)
                for (int j = 0; j <= d.J; ++j)
                    L += table[offset + i * (d.J + 1) + j] * std::cos(i * ax) * std::cos(j * ay);
            return std::exp(L);
        }
        // The domains' blocks lie end to end in the table, so a skipped domain moves the offset by
        // its whole block.
        offset += (d.I + 1) * (d.J + 1);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

double getAstarSp(double theta, double muR)
{
    return evaluate(kSphereAbsorption, theta, muR);
}

double getAstarCy(double theta, double muR)
{
    return evaluate(kCylinderAbsorption, theta, muR);
}

bool absorptionFactor(Shape shape, double theta, double muR, double& factor, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    // The negated range test also refuses NaN, which fails both comparisons.
    if (!(muR >= 0 && muR <= 30)) return refuse(QStringLiteral("mu R = %1 lies outside the tables (0 to 30)").arg(muR));
    const double s = std::sin(theta * M_PI / 180);
    if (!(s >= 0 && s <= 1)) return refuse(QStringLiteral("its Bragg angle %1 has no sin theta in [0, 1]").arg(theta));
    if (muR == 0) {
        factor = 1;
        return true;
    }
    // Below the tables' 1e-8 the factor is 1 to that precision.
    const double m = std::fmax(muR, 1e-8);
    factor = shape == Shape::Sphere ? getAstarSp(theta, m) : getAstarCy(theta, m);
    return true;
}

} // namespace datared
