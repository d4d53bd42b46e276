#include "tools/datared/absorption_faces.h"
#include "tools/datared/reflection_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Instrument diffractometer(const QString& geometry)
{
    Instrument in;
    in.scattGeom = geometry;
    in.trans = Eigen::Matrix3d::Identity();
    in.LR = 1;
    in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = 1;
    in.thmin = in.ommin = in.chmin = in.phmin = in.numin = -180;
    in.thmax = in.ommax = in.chmax = in.phmax = in.numax = 180;
    in.setLimits();
    in.setZeros();
    return in;
}

// A 2 mm cube (faces at ±1 mm), its grid prepared as the correction run prepares it.
AbsorptionCorrection preparedCube(const Instrument& instrument, const Eigen::Matrix3d& UB)
{
    AbsorptionCorrection cube;
    Eigen::MatrixXd f(6, 5);
    f << 1, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, -1, 1, 0;
    cube.faces = f;
    cube.frameRight = QStringLiteral("+x");
    cube.frameUp = QStringLiteral("+z");
    Instrument copy = instrument;
    cube.instrument = &copy;
    cube.orientationMatrix = &UB;
    cube.calculatePlanes();
    Rawdata r;
    r.h = 1;
    r.gamma = 90;
    const datared::FacedRun run = datared::facedTransmissions(cube, instrument, UB, 1.2, 1.0, {r}, {});
    EXPECT_TRUE(run.ok) << run.message.toStdString();
    return run.crystal;
}

Rawdata measured(double gamma, double omega, double chi, double phi)
{
    Rawdata r;
    r.h = 1, r.k = 1, r.l = 1;
    r.gamma = gamma, r.omega = omega, r.chi = chi, r.phi = phi;
    return r;
}

} // namespace

// Measured with γ = 90° and the sample at zero: the beam enters through the -y face and leaves through
// the +x face, each path 1 mm from the centre. In and out run along perpendicular edges, so the transmission
// is ((1 - e^-2)/2)² and each part of the weighted mean path the weighted mean of a path t in [0, 2] mm,
// ∫t e^-t / ∫e^-t = (1 - 3e^-2)/(1 - e^-2).
TEST(ReflectionGeometry, AMeasuredCubeShowsItsPathsAndCrossedFaces)
{
    const Instrument in = diffractometer(QStringLiteral("4 circle"));
    const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 4.05;
    const AbsorptionCorrection cube = preparedCube(in, UB);
    ASSERT_FALSE(cube.gridPoints.empty());

    const datared::ReflectionGeometry g = datared::reflectionGeometry(cube, in, UB, 1.2, 1.0, measured(90, 0, 0, 0));
    ASSERT_TRUE(g.ok) << g.message.toStdString();
    EXPECT_TRUE(g.measured);
    EXPECT_EQ(g.anglesText, QString::fromUtf8("γ = 90, ω = 0, χ = 0, φ = 0, ν = 0"));
    EXPECT_NEAR(g.transmission, std::pow((1 - std::exp(-2.0)) / 2, 2), 1e-9);
    const double m = (1 - 3 * std::exp(-2.0)) / (1 - std::exp(-2.0));
    EXPECT_NEAR(g.pathIn, m, 1e-9);
    EXPECT_NEAR(g.pathOut, m, 1e-9);
    EXPECT_TRUE(g.R.isApprox(g.V, 1e-12));
    EXPECT_TRUE(g.kf.isApprox(Eigen::Vector3d(1, 0, 0), 1e-12));
    EXPECT_TRUE(g.entry.isApprox(Eigen::Vector3d(0, -1, 0), 1e-9));
    EXPECT_TRUE(g.exit.isApprox(Eigen::Vector3d(1, 0, 0), 1e-9));
    ASSERT_GE(g.faceIn, 0);
    ASSERT_GE(g.faceOut, 0);
    EXPECT_TRUE((g.R * cube.planes[std::size_t(g.faceIn)].normal).isApprox(Eigen::Vector3d(0, -1, 0), 1e-9));
    EXPECT_TRUE((g.R * cube.planes[std::size_t(g.faceOut)].normal).isApprox(Eigen::Vector3d(1, 0, 0), 1e-9));

    // Without a grid there is nothing to show.
    EXPECT_FALSE(datared::reflectionGeometry(AbsorptionCorrection(), in, UB, 1.2, 1.0, measured(90, 0, 0, 0)).ok);
}

// Angles computed for the instrument put the reflection in diffraction: the sample rotation R·V⁻¹ takes
// the scattering vector UB·h onto (kf - ki)/λ, with ki along +y.
TEST(ReflectionGeometry, ComputedAnglesSetTheReflectionInDiffraction)
{
    const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 4.05;
    struct Case
    {
        const char* geometry;
        Eigen::Vector3d hkl;
        int angles; // shown
    } cases[] = {{"4 circle", {1, 1, 1}, 4}, {"4 circle", {2, 0, 2}, 4}, {"normal beam", {1, 1, 0}, 3},
                 {"minimum tilt", {1, 1, 1}, 4}, {"minimum tilt", {2, 0, 0}, 4}, {"minimum tilt", {0, 2, 2}, 4}};
    for (const Case& c : cases) {
        const Instrument in = diffractometer(QLatin1String(c.geometry));
        const AbsorptionCorrection cube = preparedCube(in, UB);
        Rawdata r;
        r.h = c.hkl.x(), r.k = c.hkl.y(), r.l = c.hkl.z();
        const datared::ReflectionGeometry g = datared::reflectionGeometry(cube, in, UB, 1.2, 0.5, r);
        ASSERT_TRUE(g.ok) << c.geometry << ": " << g.message.toStdString();
        EXPECT_FALSE(g.measured);
        EXPECT_EQ(g.omegaOnly, QLatin1String(c.geometry) == QLatin1String("normal beam"));
        EXPECT_EQ(g.anglesText.count(QLatin1Char('=')), c.angles) << g.anglesText.toStdString();
        const Eigen::Vector3d Q = g.R * g.V.inverse() * in.trans * UB * c.hkl;
        const Eigen::Vector3d expected = (g.kf - Eigen::Vector3d(0, 1, 0)) / 1.2;
        EXPECT_NEAR((Q - expected).norm(), 0, 1e-9) << c.geometry << " " << c.hkl.transpose();
        // The beams the transmission used are the drawn ones.
        EXPECT_NEAR(g.entry.normalized().dot(Eigen::Vector3d(0, -1, 0)), 1, 1e-9);
        EXPECT_NEAR(g.exit.normalized().dot(g.kf), 1, 1e-9);
        EXPECT_GT(g.transmission, 0);
        EXPECT_LT(g.transmission, 1);
    }
    // Beyond 2/λ: no setting, said so.
    Rawdata far;
    far.h = 20;
    const Instrument in = diffractometer(QStringLiteral("4 circle"));
    const datared::ReflectionGeometry g = datared::reflectionGeometry(preparedCube(in, UB), in, UB, 1.2, 1, far);
    EXPECT_FALSE(g.ok);
    EXPECT_TRUE(g.message.startsWith(QStringLiteral("Reflection (20 0 0): "))) << g.message.toStdString();
}

TEST(ReflectionGeometry, LabelsRoundAsShown)
{
    struct Case
    {
        bool measured;
        const char* geometry;
        std::vector<double> angles;
        const char* text;
    } cases[] = {
        {true, "normal beam", {45.678, -12.3449, 0.004, 1, 2}, "γ = 45.68, ω = -12.34, χ = 0, φ = 1, ν = 2"},
        {false, "normal beam", {30, -15.006, 3.5}, "γ = 30, ω = -15.01, ν = 3.5"},
        {false, "minimum tilt", {40, 20, 91.236, -2}, "2θ = 40, ω = 20, gl = 91.24, gu = -2"},
        {false, "4 circle", {40, 20, -0.001, 180}, "2θ = 40, ω = 20, χ = 0, φ = 180"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(datared::anglesText(c.measured, QLatin1String(c.geometry), c.angles), QString::fromUtf8(c.text));
    EXPECT_EQ(datared::roundedText(1.23456, 3), QStringLiteral("1.235"));
    EXPECT_EQ(datared::roundedText(0.98766, 4), QStringLiteral("0.9877"));
    EXPECT_EQ(datared::roundedText(-0.0001, 3), QStringLiteral("0"));
}

TEST(ReflectionGeometry, EachAxisStepsByDegreesToItsTarget)
{
    struct Case
    {
        double target;
        std::vector<double> steps;
    } cases[] = {{-3.5, {0, -1, -2, -3, -3.5}}, {0, {0, 0}}, {2, {0, 1, 2, 2}}, {0.4, {0, 0.4}}};
    for (const Case& c : cases)
        EXPECT_EQ(datared::stepAngles(c.target), c.steps) << c.target;

    // φ, then χ, then ω: frames 4 + 2 + 3, the first the zero position, the last the final orientation.
    datared::ReflectionGeometry g;
    g.V = Eigen::Matrix3d(Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()));
    g.phi = 2, g.chi = 0, g.omega = -1.5;
    g.senses = Eigen::Vector3i(1, -1, 1);
    g.R = Eigen::Matrix3d(Eigen::AngleAxisd(1.5 * M_PI / 180, Eigen::Vector3d::UnitZ())) *
          Eigen::Matrix3d(Eigen::AngleAxisd(-2 * M_PI / 180, Eigen::Vector3d::UnitZ())) * g.V;
    const std::vector<Eigen::Matrix3d> frames = datared::animationFrames(g);
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_TRUE(frames.front().isApprox(g.V, 1e-12));
    EXPECT_TRUE(frames.back().isApprox(g.R, 1e-12));
    // Only ω for computed normal-beam angles.
    g.omegaOnly = true;
    EXPECT_EQ(datared::animationFrames(g).size(), 3u);
}
