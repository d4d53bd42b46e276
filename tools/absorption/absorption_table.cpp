// Writes the Chebyshev tables of ln A* for a sphere and for an infinite cylinder (axis normal to both
// beams) that the data-reduction window evaluates: six domains of sin θ and μR, each a double series of
// the stated orders, from the exact transmission integrated numerically at the Chebyshev extreme points
// of the domain.
//
// Run: absorption_table <output header>. Transmission of the unit disk from polar Gauss-Legendre (in v,
// ρ = sin(πv/2)) × periodic trapezoid quadrature; the sphere as the disk integral over its parallel sections,
// A_sphere(μR) = 3/2 ∫_0^1 (1 − s²) A_disk(μR √(1 − s²)) ds.

#include "absorption_domains.h"
#include "model/gausslegendre.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Rule = quadrature::GaussLegendreRule;
using quadrature::gaussLegendre;

// Path from p to the unit circle along u.
double path(double px, double py, double ux, double uy)
{
    const double b = px * ux + py * uy, c = px * px + py * py - 1;
    return -b + std::sqrt(std::max(0.0, b * b - c));
}

// Transmission of the unit disk for scattering angle 2θ: the incident beam along +x, so the reversed
// incident direction is (−1, 0); the diffracted one (cos 2θ, sin 2θ).
double disk(double theta, double mu)
{
    static const Rule radial = gaussLegendre(96);
    const int nPhi = 192 + int(24 * mu);
    const double ox = std::cos(2 * theta), oy = std::sin(2 * theta);
    double sum = 0;
    for (std::size_t i = 0; i < radial.x.size(); ++i) {
        // ρ = sin(πv/2): the square root of the paths near the rim becomes smooth in v.
        const double v = 0.5 * (radial.x[i] + 1), rho = std::sin(kPi * v / 2);
        const double wr = 0.5 * radial.w[i] * rho * kPi / 2 * std::cos(kPi * v / 2);
        double ring = 0;
        for (int j = 0; j < nPhi; ++j) {
            const double phi = 2 * kPi * (j + 0.5) / nPhi;
            const double px = rho * std::cos(phi), py = rho * std::sin(phi);
            ring += std::exp(-mu * (path(px, py, -1, 0) + path(px, py, ox, oy)));
        }
        sum += wr * ring * 2 * kPi / nPhi;
    }
    return sum / kPi;
}

double sphere(double theta, double mu)
{
    static const Rule sections = gaussLegendre(16);
    double sum = 0;
    for (std::size_t i = 0; i < sections.x.size(); ++i) {
        const double v = 0.5 * (sections.x[i] + 1), s = std::sin(kPi * v / 2);
        const double w = 0.5 * sections.w[i] * kPi / 2 * std::cos(kPi * v / 2);
        sum += w * (1 - s * s) * disk(theta, mu * std::sqrt(1 - s * s));
    }
    return 1.5 * sum;
}

using absorption::Domain;
using absorption::kDomains;

// The coefficients c[i(J+1) + j] of ln A* on one domain, interpolating at the Chebyshev extreme points
// (the domain's edges among them, so θ = 0, θ = 90° and the μR bounds are met exactly); the constant
// term already halved, as the evaluation adds it undivided.
std::vector<double> fit(const Domain& d, double (*transmission)(double, double))
{
    const int I = d.I, J = d.J;
    std::vector<double> f(std::size_t((I + 1) * (J + 1)), 0.0);
    for (int a = 0; a <= I; ++a)
        for (int b = 0; b <= J; ++b) {
            const double x = std::cos(kPi * a / I), y = std::cos(kPi * b / J);
            const double mu = d.muTo + (x - 1) * d.width / 2;
            const double s = std::min(1.0, d.sTo + (y - 1) * (d.sTo - d.sFrom) / 2);
            f[std::size_t(a * (J + 1) + b)] = -std::log(transmission(std::asin(s), mu));
        }
    // Sums with the end points halved, and the first and last coefficient halved (Clenshaw-Curtis).
    auto end = [](int k, int n) { return k == 0 || k == n ? 0.5 : 1.0; };
    std::vector<double> c(f.size(), 0.0);
    for (int i = 0; i <= I; ++i)
        for (int j = 0; j <= J; ++j) {
            double sum = 0;
            for (int a = 0; a <= I; ++a)
                for (int b = 0; b <= J; ++b)
                    sum += end(a, I) * end(b, J) * f[std::size_t(a * (J + 1) + b)] * std::cos(i * kPi * a / I) *
                           std::cos(j * kPi * b / J);
            c[std::size_t(i * (J + 1) + j)] = sum * (2.0 / I) * (2.0 / J) * end(i, I) * end(j, J);
        }
    return c;
}

void table(std::FILE* out, const char* name, double (*transmission)(double, double))
{
    std::fprintf(out, "inline constexpr double %s[433] = {\n", name);
    for (const Domain& d : kDomains) {
        for (double c : fit(d, transmission))
            std::fprintf(out, "    %.16e,\n", c);
    }
    std::fprintf(out, "};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: absorption_table <output header>\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "#pragma once\n// Written by tools/absorption/absorption_table at build time: ln A* of a "
                      "sphere and of a cylinder,\n// six Chebyshev domains each, the mu R index outermost.\n\n");
    table(out, "kSphereAbsorption", sphere);
    table(out, "kCylinderAbsorption", disk);
    return std::fclose(out) == 0 ? 0 : 1;
}
