/*
 * Builds harmonic surfaces from small Multipoles models and compares the mesh left in a GLScene
 * with closed-form shapes. The model carries the display mode, expansion type, coefficients and
 * angles, so a test sets these before constructing the GLSphs. The surface is often a discarded
 * temporary, because positions, normals and colours are read back from the scene's vertex array.
 * Where the formula itself matters the object is kept and angularValue is compared with
 * Multipoles::sphs.
 */
#include "scene_checks.h"
#include "view3d/glscene.h"
#include "view3d/glsphs.h"

#include <gtest/gtest.h>

using scenechecks::vertices;

namespace {
// The moments passed in are all zero, so a sum mode yields nothing until a test sets a
// coefficient; the other modes draw the l and m given to GLSphs.
Multipoles model(const QString& mode = QStringLiteral("amplitude"))
{
    Multipoles m(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                 Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                 Multipoles::Vector6d::Zero());
    m.displayMode = mode;
    return m;
}
const Eigen::Matrix3d cubic = 5 * Eigen::Matrix3d::Identity();
const Eigen::Vector3d site(1, 2, 3);
} // namespace

TEST(GLSphs, ConstantHarmonicIsASphere)
{
    GLScene s;
    GLSphs(QString(), &s, site, model(), cubic, 0, 0, Eigen::Vector4d(0, 0, 1, 1), 40);
    // Density-normalised Y00 = 1/(4 pi): radius 20 sqrt(4 pi) / (4 pi).
    const double radius = 20 / std::sqrt(4 * M_PI);
    for (const auto& v : vertices(s.meshVertices)) {
        EXPECT_NEAR((v.position - site).norm(), radius, 1e-4);
        EXPECT_NEAR(v.normal.norm(), 1, 1e-6);
        EXPECT_GT(v.normal.dot((site - v.position).normalized()), 0.999);
    }
}

TEST(GLSphs, NegativeLobesPointTheirNormalsInside)
{
    // Y10 with its sign: r = D cos(theta) traces the sphere of diameter D on +z twice; the half drawn from
    // negative values must still have normals towards that sphere's centre.
    GLScene s;
    GLSphs(QString(), &s, Eigen::Vector3d::Zero(), model(), cubic, 1, 0, Eigen::Vector4d(0, 0, 1, 1), 40);
    const auto v = vertices(s.meshVertices);
    double D = 0;
    for (const auto& x : v)
        D = std::max(D, x.position.z());
    const Eigen::Vector3d centre(0, 0, D / 2);
    int checked = 0;
    for (const auto& x : v) {
        EXPECT_NEAR((x.position - centre).norm(), D / 2, 1e-3 * D);
        EXPECT_NEAR(x.normal.norm(), 1, 1e-6);
        // Where cos(theta) is near 0 the surface passes through the origin and neighbouring
        // vertices crowd together, so only the length of the normal is checked there.
        if (x.position.norm() > 0.05 * D) {
            EXPECT_GT(x.normal.dot((centre - x.position).normalized()), 0.99);
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(GLSphs, NegativeLobeColoursInTheSquareMode)
{
    // Each pair is the colour passed in and the one expected where the harmonic is negative: blue
    // lightens to (0.8, 0.8, 1), red stays red.
    for (const auto& c : {std::make_pair(Eigen::Vector4d(0, 0, 1, 1), Eigen::Vector4d(0.8, 0.8, 1, 1)),
                          std::make_pair(Eigen::Vector4d(1, 0, 0, 1), Eigen::Vector4d(1, 0, 0, 1))}) {
        GLScene s;
        GLSphs(QString(), &s, Eigen::Vector3d::Zero(), model(QStringLiteral("square")), cubic, 1, 0, c.first, 20);
        int lighter = 0;
        for (const auto& v : vertices(s.meshVertices)) {
            // Y10 < 0 below the xy plane; the square lies on both sides.
            if (v.position.norm() < 1e-3) continue;
            // A squared radius is never negative, so a vertex stays on the side its angles point
            // to and z carries the sign of Y10.
            const bool negative = v.position.z() < 0;
            EXPECT_TRUE(v.colour.isApprox(negative ? c.second : c.first, 1e-6));
            lighter += negative;
        }
        EXPECT_GT(lighter, 100);
    }
}

TEST(GLSphs, ZeroWeightedSumCollapsesOntoTheSite)
{
    GLScene s;
    // With no coefficient set the radius is 0 in each direction, yet the normals must keep unit
    // length although a collapsed surface has no tangents to derive them from.
    GLSphs w(QString(), &s, site, model(QStringLiteral("wsum")), cubic, 3, 3, Eigen::Vector4d(0, 1, 0, 1), 20);
    for (const auto& v : vertices(s.meshVertices)) {
        EXPECT_TRUE(v.position.isApprox(site));
        EXPECT_NEAR(v.normal.norm(), 1, 1e-6);
    }
    EXPECT_EQ(w.angularValue(1, 1), 0);
}

TEST(GLSphs, WeightedSumOfOneCoefficient)
{
    Multipoles m = model(QStringLiteral("wsum"));
    m.Cs(2 + 1, 2) = 0.5; // C(2, 1)
    GLScene s;
    GLSphs w(QString(), &s, site, m, cubic, 3, 3, Eigen::Vector4d(0, 1, 0, 1), 10);
    Multipoles signedModel = model();
    // The weighted sum is linear in the coefficient and keeps the sign; the l = 3, m = 3 given to
    // the constructor play no part in it.
    EXPECT_NEAR(w.angularValue(0.7, 0.3), 0.5 * signedModel.sphs(0.7, 0.3, 2, 1, true), 1e-14);
}

TEST(GLSphs, OrbitalExpansionUsesTheOrbitalsOrder)
{
    Multipoles m = model(QStringLiteral("orbitalwsum"));
    m.expansionType = QStringLiteral("orbital expansion");
    m.orbitalType = QStringLiteral("4f");
    m.orbitalCoefficients[3] = 1; // m = 0 of L = 3
    GLScene s;
    GLSphs f(QString(), &s, site, m, cubic, 1, 0, Eigen::Vector4d(0, 1, 0, 1), 10);
    EXPECT_EQ(f.l, 3);
    const double y = model().sphs(0.4, 0, 3, 0, false);
    EXPECT_NEAR(f.angularValue(0.4, 0), y * y, 1e-14);
    m.orbitalType = QStringLiteral("sp");
    m.orbitalCoefficients.setZero();
    m.orbitalCoefficients[3] = 2; // the s part
    GLSphs sp(QString(), &s, site, m, cubic, 1, 0, Eigen::Vector4d(0, 1, 0, 1), 10);
    EXPECT_EQ(sp.l, 1);
    // The orbital amplitude is squared as a whole, so a coefficient of 2 gives the factor 4. The s
    // part uses Y00 even though l reads 1 for sp.
    EXPECT_NEAR(sp.angularValue(0.4, 0), 4 * std::pow(model().sphs(0.4, 0, 0, 0, false), 2), 1e-14);
}

TEST(GLSphs, EveryHarmonicGivesFiniteUnitNormals)
{
    for (int l = 0; l <= 4; ++l)
        for (int m = -l; m <= l; ++m)
            for (const char* mode : {"amplitude", "square"}) {
                GLScene s;
                GLSphs(QString(), &s, site, model(QString::fromLatin1(mode)), cubic, l, m, Eigen::Vector4d(0, 1, 0, 1), 16);
                ASSERT_EQ(scenechecks::nonFinite(s), "") << l << " " << m << " " << mode;
                for (const auto& v : vertices(s.meshVertices))
                    ASSERT_NEAR(v.normal.norm(), 1, 1e-5) << l << " " << m;
                EXPECT_EQ(scenechecks::badIndex(s), "");
            }
    GLScene big;
    GLSphs(QString(), &big, site, model(), cubic, 2, 1, Eigen::Vector4d(0, 1, 0, 1), 100);
    // 100 steps give 101 * 101 = 10201 vertices and 2 * 100 * 99 = 19800 triangles, hence 59400
    // indices.
    EXPECT_EQ(big.meshVertexCount, 10201);
    EXPECT_EQ(big.meshIndices.size(), 59400u);
}

TEST(GLSphs, ReferenceAnglesTurnTheSurface)
{
    // Y10 turned by theta = 90 about y: the lobe sphere now lies on +x.
    Multipoles m = model();
    m.theta = 90;
    GLScene s;
    GLSphs(QString(), &s, Eigen::Vector3d::Zero(), m, cubic, 1, 0, Eigen::Vector4d(0, 1, 0, 1), 20);
    const auto v = vertices(s.meshVertices);
    double D = 0;
    for (const auto& x : v)
        D = std::max(D, x.position.x());
    for (const auto& x : v)
        EXPECT_NEAR((x.position - Eigen::Vector3d(D / 2, 0, 0)).norm(), D / 2, 1e-3 * D);
    // The turn must also keep the size: at the tip cos(theta) is 1, leaving 20 times the peak
    // sqrt(3 / (4 pi)), about 0.489, times the density factor.
    EXPECT_NEAR(D, 20 * std::sqrt(3 / (4 * M_PI)) * Multipoles::densityNorm(1, 0), 1e-3);
}
