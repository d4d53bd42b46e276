// Sphere and cylinder absorption factors against the exact transmission: closed forms of the sphere at
// θ = 0 and 90°, an independent quadrature of the cylinder, and the telling reference values.
#include "tools/datared/absorption_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Sphere, 2θ = 0: A = 3/x³ (2 − e^{−x}(x² + 2x + 2)), x = 2μR (every path is the chord along the beam).
double sphereForward(double m)
{
    const double x = 2 * m;
    return 3 / (x * x * x) * (2 - std::exp(-x) * (x * x + 2 * x + 2));
}

// Sphere, 2θ = 180°: both paths run back along the beam: A = 3/(4μR) (1/2 − (1 − e^{−a}(1 + a))/a²), a = 4μR.
double sphereBack(double m)
{
    const double a = 4 * m;
    return 3 / (4 * m) * (0.5 - (1 - std::exp(-a) * (1 + a)) / (a * a));
}

// Transmission of the unit disk, midpoint rules in ρ² and φ.
double diskTransmission(double theta, double mu)
{
    const int nr = 1200, nphi = 1600;
    const double ox = std::cos(2 * theta * M_PI / 180), oy = std::sin(2 * theta * M_PI / 180);
    auto path = [](double px, double py, double ux, double uy) {
        const double b = px * ux + py * uy;
        return -b + std::sqrt(std::fmax(0.0, b * b - (px * px + py * py - 1)));
    };
    double sum = 0;
    for (int i = 0; i < nr; ++i) {
        const double rho = std::sqrt((i + 0.5) / nr);
        for (int j = 0; j < nphi; ++j) {
            const double phi = 2 * M_PI * (j + 0.5) / nphi, px = rho * std::cos(phi), py = rho * std::sin(phi);
            sum += std::exp(-mu * (path(px, py, -1, 0) + path(px, py, ox, oy)));
        }
    }
    return sum / (double(nr) * nphi);
}

TEST(AbsorptionShapes, SphereMatchesItsClosedFormsForwardAndBack)
{
    for (double m : {1e-3, 0.5, 1.0, 2.5, 3.0, 4.0, 7.5, 10.0, 15.0, 25.0, 30.0}) {
        EXPECT_NEAR(datared::getAstarSp(0, m) * sphereForward(m), 1, 5e-4) << m;
        EXPECT_NEAR(datared::getAstarSp(90, m) * sphereBack(m), 1, 5e-4) << m;
    }
}

TEST(AbsorptionShapes, CylinderMatchesAnIndependentQuadrature)
{
    const double cases[][2] = {{0, 0.5}, {45, 1}, {20, 5}, {60, 20}};
    for (const auto& c : cases)
        EXPECT_NEAR(datared::getAstarCy(c[0], c[1]) * diskTransmission(c[0], c[1]), 1, 5e-4) << c[0] << " " << c[1];
}

TEST(AbsorptionShapes, TellingReferenceValues)
{
    struct Case
    {
        double theta, muR, sphere, cylinder;
    } cases[] = {
        {0, 0.5, 2.07543, 2.29926},   {5, 1, 4.11339, 5.07382},    {45, 1, 3.50496, 4.10213},
        {90, 1, 3.00848, 3.38919},    {10, 3, 33.8943, 56.9051},   {45, 5, 26.3633, 32.791},
        {20, 10, 207.002, 270.847},   {60, 20, 82.4526, 97.9828},  {90, 30, 80.0481, 94.3043},
    };
    // The reference values carry their own fit's error of a few 1e-4.
    for (const Case& c : cases) {
        EXPECT_NEAR(datared::getAstarSp(c.theta, c.muR) / c.sphere, 1, 1e-3) << c.theta << " " << c.muR;
        EXPECT_NEAR(datared::getAstarCy(c.theta, c.muR) / c.cylinder, 1, 1e-3) << c.theta << " " << c.muR;
    }
}

TEST(AbsorptionShapes, BeyondTheTablesIsRefusedAndZeroIsNoAbsorption)
{
    double f = 0;
    QString why;
    EXPECT_TRUE(datared::absorptionFactor(datared::Shape::Sphere, 30, 0, f, &why));
    EXPECT_EQ(f, 1);
    EXPECT_TRUE(datared::absorptionFactor(datared::Shape::Cylinder, 30, 1e-12, f, &why));
    EXPECT_NEAR(f, 1, 1e-3);
    for (double bad : {30.5, -1.0, std::nan("")}) {
        EXPECT_FALSE(datared::absorptionFactor(datared::Shape::Sphere, 30, bad, f, &why)) << bad;
        EXPECT_TRUE(why.contains(QStringLiteral("outside the tables")));
    }
    EXPECT_FALSE(datared::absorptionFactor(datared::Shape::Sphere, std::nan(""), 1, f, &why));
    EXPECT_FALSE(datared::absorptionFactor(datared::Shape::Sphere, -5, 1, f, &why));
    EXPECT_TRUE(std::isnan(datared::getAstarSp(30, 31)));
}

} // namespace
