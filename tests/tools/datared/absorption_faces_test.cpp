// The face-bounded absorption grid and transmission: the cube of the two-point rule, the volume a
// monoclinic cell's grid covers, and transmissions of a cube and of a monoclinic prism against a plain
// midpoint integration over the crystal.
#include "tools/datared/absorption_faces.h"

#include "model/absorptioncorrection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDeg = M_PI / 180;

std::vector<Plane> crystal(const std::vector<Eigen::Vector3d>& normals, double distance)
{
    std::vector<Plane> planes;
    for (const Eigen::Vector3d& n : normals) {
        planes.emplace_back(n, distance);
        planes.emplace_back(-n, distance);
    }
    return AbsorptionCorrection::boundingPlanes(planes);
}

// Columns a*, b*, c* of a cell with a along x and b in the x-y plane.
Eigen::Matrix3d reciprocal(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double ca = std::cos(alpha * kDeg), cb = std::cos(beta * kDeg), cg = std::cos(gamma * kDeg),
                 sg = std::sin(gamma * kDeg);
    Eigen::Matrix3d direct; // columns a, b, c
    direct.col(0) = Eigen::Vector3d(a, 0, 0);
    direct.col(1) = Eigen::Vector3d(b * cg, b * sg, 0);
    const double cx = c * cb, cy = c * (ca - cb * cg) / sg;
    direct.col(2) = Eigen::Vector3d(cx, cy, std::sqrt(c * c - cx * cx - cy * cy));
    return direct.inverse().transpose();
}

// Midpoint integration over the convex crystal {x : n·x <= d for every face}, inside the box |x_i| <= h.
double bruteTransmission(const std::vector<Plane>& faces, double h, const Eigen::Vector3d& uIn,
                         const Eigen::Vector3d& uOut, double mu)
{
    const int n = 90;
    auto path = [&faces](const Eigen::Vector3d& x, const Eigen::Vector3d& u) {
        double t = 1e300;
        for (const Plane& f : faces) {
            const double un = u.dot(f.normal);
            if (un > 0) t = std::min(t, (-f.constant - f.normal.dot(x)) / un);
        }
        return t;
    };
    double sum = 0;
    int inside = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const Eigen::Vector3d x = h * (2 * (Eigen::Vector3d(i, j, k).array() + 0.5) / n - 1).matrix();
                bool in = true;
                for (const Plane& f : faces)
                    in = in && f.normal.dot(x) + f.constant <= 0;
                if (!in) continue;
                ++inside;
                sum += std::exp(-mu * (path(x, uIn) + path(x, uOut)));
            }
    return sum / inside;
}

TEST(AbsorptionFaces, TheTwoPointCubeGrid)
{
    const std::vector<Plane> cube = crystal({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0);
    ASSERT_EQ(cube.size(), 6u);
    datared::FaceGrid g;
    QString why;
    ASSERT_TRUE(datared::prepareGrid(cube, Eigen::Matrix3d::Identity(), reciprocal(4, 5, 6, 90, 90, 90), 2, 2, 2, g, &why))
        << why.toStdString();
    ASSERT_EQ(g.points.size(), 8u);
    for (std::size_t p = 0; p < 8; ++p) {
        EXPECT_NEAR(g.points[p].cwiseAbs().minCoeff(), 0.577350269189626, 1e-12);
        EXPECT_NEAR(g.points[p].cwiseAbs().maxCoeff(), 0.577350269189626, 1e-12);
        EXPECT_TRUE(g.weights[p].isApprox(Eigen::Vector3d(0.5, 0.5, 0.5)));
        EXPECT_TRUE(g.ranges[p].isApprox(Eigen::Vector3d(2.0 / 4, 2.0 / 5, 2.0 / 6)));
    }
    EXPECT_NEAR(g.volume, 8 / (4.0 * 5 * 6), 1e-12);
    EXPECT_NEAR(g.extent, 1, 1e-12);
    // Grids beyond the rules are refused.
    EXPECT_FALSE(datared::prepareGrid(cube, Eigen::Matrix3d::Identity(), reciprocal(4, 5, 6, 90, 90, 90), 17, 2, 2, g, &why));
    EXPECT_FALSE(datared::prepareGrid(cube, Eigen::Matrix3d::Identity(), reciprocal(4, 5, 6, 90, 90, 90), 2, 0, 2, g, &why));
    EXPECT_EQ(datared::gaussLegendreRule(0).rows(), 0);
    EXPECT_NEAR(datared::gaussLegendreRule(3)(2, 0), 0.774596669241483, 1e-14);
    EXPECT_NEAR(datared::gaussLegendreRule(3)(1, 1), 0.4444444444444445, 1e-14);
}

TEST(AbsorptionFaces, AMonoclinicCellsGridCoversTheWholeCube)
{
    const std::vector<Plane> cube = crystal({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0);
    const Eigen::Matrix3d M = reciprocal(5, 6, 7, 90, 110, 90);
    datared::FaceGrid g;
    ASSERT_TRUE(datared::prepareGrid(cube, Eigen::Matrix3d::Identity(), M, 16, 16, 16, g, nullptr));
    // Fractional volume times the Jacobian |det (Mᵀ)⁻¹| is the 8 mm³ of the cube (a grid that misses the
    // corners stays 9 % short).
    EXPECT_NEAR(g.volume * std::fabs(M.transpose().inverse().determinant()), 8, 0.1);
    const datared::FaceTransmission none = datared::transmission(cube, Eigen::Matrix3d::Identity(), g,
                                                                 Eigen::Vector3d(0, -1, 0), Eigen::Vector3d(1, 0, 0), 0);
    EXPECT_NEAR(none.A, 1, 1e-12);
    // At μ = 0 the mean path is the plain volume average: 1 mm along each axis of the cube.
    EXPECT_NEAR(none.pathIn, 1, 0.01);
    EXPECT_NEAR(none.pathOut, 1, 0.01);
}

TEST(AbsorptionFaces, TransmissionsMatchAMidpointIntegration)
{
    struct Case
    {
        std::vector<Plane> faces;
        Eigen::Matrix3d M;
        double box;
        Eigen::Vector3d uIn, uOut;
        double mu;
    };
    const Eigen::Matrix3d mono = reciprocal(5, 6, 7, 90, 110, 90);
    // A prism with the faces of the monoclinic cell, {100}, {010}, {001} at 1 mm.
    std::vector<Eigen::Vector3d> normals;
    for (int i = 0; i < 3; ++i)
        normals.push_back(mono.col(i).normalized());
    const Case cases[] = {
        {crystal({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0), reciprocal(4, 4, 4, 90, 90, 90), 1.0,
         Eigen::Vector3d(0, -1, 0), Eigen::Vector3d(0.6, 0.8, 0), 1.0},
        {crystal({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0), mono, 1.0, Eigen::Vector3d(0, -1, 0),
         Eigen::Vector3d(0.36, 0.48, 0.8), 1.5},
        {crystal(normals, 1.0), mono, 3.0, Eigen::Vector3d(0, -1, 0), Eigen::Vector3d(-0.6, 0, 0.8), 0.8},
    };
    for (const Case& c : cases) {
        datared::FaceGrid g;
        ASSERT_TRUE(datared::prepareGrid(c.faces, Eigen::Matrix3d::Identity(), c.M, 16, 16, 16, g, nullptr));
        const datared::FaceTransmission t =
            datared::transmission(c.faces, Eigen::Matrix3d::Identity(), g, c.uIn, c.uOut, c.mu);
        // Sixteen points per axis across the kinks of the paths: within about a per cent.
        EXPECT_NEAR(t.A / bruteTransmission(c.faces, c.box, c.uIn, c.uOut, c.mu), 1, 1.5e-2);
        EXPECT_GE(t.faceIn, 0);
        EXPECT_GE(t.faceOut, 0);
    }
}

// The run over records of a 2 mm cube (μ = 1/mm) measured with ω = χ = φ = 0: at γ = 90° the paths run
// along two perpendicular edges, T = ((1 - e^-2)/2)²; at γ = 180° both along the same edge, the total path
// 2(1 + y), T = (1 - e^-4)/4.
TEST(FacedRun, MeasuredRecordsOfACubeGiveTheClosedForms)
{
    AbsorptionCorrection cube;
    Eigen::MatrixXd f(6, 5);
    f << 1, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, -1, 1, 0;
    cube.faces = f;
    cube.frameRight = QStringLiteral("+x");
    cube.frameUp = QStringLiteral("+z");
    Instrument instrument;
    instrument.trans = Eigen::Matrix3d::Identity();
    instrument.thetasense = instrument.omegasense = instrument.chisense = instrument.phisense = instrument.nusense = 1;
    const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 4.05;
    cube.instrument = &instrument;
    cube.orientationMatrix = &UB;
    cube.calculatePlanes();
    ASSERT_EQ(cube.planes.size(), 6u);

    struct Case { double gamma, T; };
    const Case cases[] = {{90, std::pow((1 - std::exp(-2.0)) / 2, 2)}, {180, (1 - std::exp(-4.0)) / 4}};
    std::vector<Rawdata> records;
    for (const Case& c : cases) {
        Rawdata r;
        r.h = 1;
        r.gamma = c.gamma;
        records.push_back(r);
    }
    int steps = 0;
    const datared::FacedRun run = datared::facedTransmissions(cube, instrument, UB, 1.2, 1.0, records,
                                                              [&steps](int) { return ++steps > 0; });
    ASSERT_TRUE(run.ok) << run.message.toStdString();
    EXPECT_EQ(steps, 2);
    ASSERT_EQ(run.transmission.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(run.transmission[i], cases[i].T, 1e-9) << "gamma " << cases[i].gamma;

    // Refusals: no matrix, no faces, a stop before the second record.
    EXPECT_EQ(datared::facedTransmissions(cube, instrument, Eigen::Matrix3d::Zero(), 1.2, 1, records, {}).message,
              QStringLiteral("UB matrix not set!"));
    AbsorptionCorrection bare;
    EXPECT_EQ(datared::facedTransmissions(bare, instrument, UB, 1.2, 1, records, {}).message,
              QStringLiteral("Please set crystal faces first!"));
    const datared::FacedRun stopped =
        datared::facedTransmissions(cube, instrument, UB, 1.2, 1, records, [](int i) { return i < 1; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.ok);
}

} // namespace
