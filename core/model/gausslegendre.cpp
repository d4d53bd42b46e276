#include "gausslegendre.h"

#include <cmath>

namespace quadrature {

GaussLegendreRule gaussLegendre(int n)
{
    constexpr double pi = 3.14159265358979323846;
    GaussLegendreRule r;
    if (n < 1) return r;
    r.x.resize(size_t(n));
    r.w.resize(size_t(n));
    // P_n(z) into pn and P_n'(z) returned, by the three-term recurrence.
    const auto derivative = [n](double z, double& pn) {
        double p0 = 1.0, p1 = z;
        for (int k = 2; k <= n; ++k) {
            const double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
            p0 = p1;
            p1 = p2;
        }
        pn = p1;
        return n * (z * p1 - p0) / (z * z - 1.0);
    };
    // Newton iteration on P_n from the Chebyshev guesses; the nodes are symmetric about 0, so half suffice.
    for (int i = 0; i < (n + 1) / 2; ++i) {
        double z = std::cos(pi * (i + 0.75) / (n + 0.5));
        double pn = 0.0;
        for (int it = 0; it < 100; ++it) {
            const double dp = derivative(z, pn);
            const double dz = pn / dp;
            z -= dz;
            if (std::abs(dz) < 1e-15) break;
        }
        // The weight from P_n' at the converged node, not at the iterate before it.
        const double dp = derivative(z, pn);
        const double weight = 2.0 / ((1.0 - z * z) * dp * dp);
        r.x[size_t(i)] = -z;
        r.x[size_t(n - 1 - i)] = z;
        r.w[size_t(i)] = r.w[size_t(n - 1 - i)] = weight;
    }
    return r;
}

} // namespace quadrature
