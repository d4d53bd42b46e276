/*
 * Checks the absorption integral of AbsorptionCorrection against shapes whose answer is known in
 * closed form: cubes, bricks and a many-faced polyhedron close to a sphere. The helpers build
 * bounding planes, and grid() turns them into a prepared object whose points, weights, volume and
 * transmission the tests read. Later tests derive beam directions from reflection indices and an
 * instrument, check them against the diffraction condition, and follow them through
 * getAstarSpecial into the reflection record. The instrument, the orientation matrix and the
 * records are handed over as pointers, so each test keeps them alive as locals beside the object.
 */
#include "model/absorptioncorrection.h"
#include "model/hklobs.h"

#include "symmetry/rotmats.h"

#include "../../../fit/datasets/rawdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Eigen::Matrix3d;
using Eigen::Vector3d;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A box of edges lx, ly, lz centred at c, as bounding planes.
std::vector<Plane> box(double lx, double ly, double lz, const Vector3d& c = Vector3d::Zero())
{
    std::vector<Plane> p;
    const double half[3] = {lx / 2, ly / 2, lz / 2};
    for (int axis = 0; axis < 3; ++axis)
        for (int s : {1, -1}) {
            Vector3d n = Vector3d::Zero();
            n(axis) = s;
            // The distance is measured from the origin along the outward normal, so the centre
            // adds on one side and subtracts on the other. An edge of 1.5 centred at x = 3 gives
            // 3.75 for +x and -2.25 for -x, that is 2.25 <= x <= 3.75. A negative distance just
            // means that the origin lies outside the box.
            p.emplace_back(n, half[axis] + s * c(axis));
        }
    return AbsorptionCorrection::boundingPlanes(p);
}

// Tangent planes of a sphere of radius r at points spread evenly over it.
std::vector<Plane> sphereLike(int faces, double r)
{
    std::vector<Plane> p;
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < faces; ++i) {
        // The half step keeps z off the poles: 40 faces run from 0.975 down to -0.975, so rho
        // never reaches zero and no two normals coincide.
        const double z = 1.0 - 2.0 * (i + 0.5) / faces, rho = std::sqrt(1.0 - z * z);
        p.emplace_back(Vector3d(rho * std::cos(golden * i), rho * std::sin(golden * i), z), r);
    }
    return AbsorptionCorrection::boundingPlanes(p);
}

// Planes, view matrix and counts must all be in place before prepareIntSamples, which builds the
// points from them. The same n is used along the three axes, and the identity view matrix leaves
// the beam directions in the frame of the planes.
AbsorptionCorrection grid(std::vector<Plane> planes, int n)
{
    AbsorptionCorrection a;
    a.planes = std::move(planes);
    a.viewMatrix = Matrix3d::Identity();
    a.nx = a.ny = a.nz = n;
    a.prepareIntSamples();
    return a;
}

// Transmission of a sphere of radius R for a straight-through beam: every point sees its whole chord c,
// and the chords of length c to c + dc fill a volume of pi c^2 dc / 2.
double sphereStraightThrough(double mu, double R)
{
    const double D = 2.0 * R, x = mu * D;
    // This is the integral of c^2 exp(-mu c) from 0 to D, and mu must not be zero here. For mu =
    // 1.5 and R = 1, x is 3, the integral about 0.342 and the returned transmission about 0.128.
    const double integral = 2.0 / (mu * mu * mu) * (1.0 - std::exp(-x) * (1.0 + x + x * x / 2.0));
    return kPi / 2.0 * integral / (4.0 / 3.0 * kPi * R * R * R);
}

} // namespace

TEST(AbsorptionIntegration, GridOfCube)
{
    const AbsorptionCorrection a = grid(box(2, 2, 2), 2);
    ASSERT_EQ(a.gridPoints.size(), 8u);
    // The two-point Gauss-Legendre rule on [-1, 1] has its nodes at +-1/sqrt(3). Largest and
    // smallest absolute coordinate both equal to g means that all three coordinates have that
    // size.
    const double g = 1.0 / std::sqrt(3.0);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(a.gridPoints[i].cwiseAbs().maxCoeff(), g, 1e-12);
        EXPECT_NEAR(a.gridPoints[i].cwiseAbs().minCoeff(), g, 1e-12);
        // The weights are normalised to sum to 1 along an axis and the scales carry the edge
        // length. Each point thus stands for (0.5 * 2)^3 = 1, and eight of them give the volume of
        // 8 tested below.
        EXPECT_TRUE(a.gridWeights[i].isApprox(Vector3d(0.5, 0.5, 0.5), 1e-12));
        EXPECT_TRUE(a.gridScales[i].isApprox(Vector3d(2, 2, 2), 1e-12));
    }
    // first axis outermost, each rule ascending
    EXPECT_LT(a.gridPoints[0].x(), 0.0);
    EXPECT_LT(a.gridPoints[0].z(), a.gridPoints[1].z());
    EXPECT_GT(a.gridPoints[7].x(), 0.0);
    EXPECT_NEAR(a.gridVolume, 8.0, 1e-12);
    EXPECT_NEAR(a.maxExtent, 1.0, 1e-12);
}

TEST(AbsorptionIntegration, VolumeMatchesShape)
{
    struct Case
    {
        const char* label;
        std::vector<Plane> planes;
        int n;
        // Allowed relative error of the volume. Boxes come out exact to rounding even with a
        // single point per axis, while the slanted faces of the polyhedron leave a small
        // quadrature error.
        double tolerance;
    };
    const Case cases[] = {
        {"cube off the origin", box(1.5, 1.5, 1.5, Vector3d(3, -2, 1)), 3, 1e-12},
        {"brick, single points", box(0.4, 1.0, 2.5), 1, 1e-12},
        {"sphere-like", sphereLike(40, 1.0), 12, 2e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AbsorptionCorrection a = grid(c.planes, c.n);
        // The reference gets planes only and no grid, so its volume does not come from the sample
        // points under test.
        AbsorptionCorrection ref;
        ref.planes = c.planes;
        EXPECT_NEAR(a.gridVolume / ref.calculateVolume(), 1.0, c.tolerance);
    }
    EXPECT_NEAR(grid(box(1.5, 1.5, 1.5, Vector3d(3, -2, 1)), 3).gridVolume, 1.5 * 1.5 * 1.5, 1e-12);
}

TEST(AbsorptionIntegration, CubeTransmission)
{
    const double L = 0.8;
    const AbsorptionCorrection a = grid(box(L, L, L, Vector3d(0.1, -0.2, 0.05)), 10);
    for (double mu : {0.3, 1.0, 4.0}) {
        SCOPED_TRACE(mu);
        // The path returned is the one that would give the same transmission on its own, -ln(T) /
        // mu. It equals the plain mean length only if all paths are alike or mu goes to zero.
        double path = 0.0;
        // through along x: every point sees the whole edge
        EXPECT_NEAR(a.transmission(Vector3d(-1, 0, 0), Vector3d(1, 0, 0), mu, &path), std::exp(-mu * L),
                    1e-12);
        EXPECT_NEAR(path, L, 1e-10);
        // in along x, out along y: the two paths are independent uniform averages
        const double f = (1.0 - std::exp(-mu * L)) / (mu * L);
        // The exit vector has length 2 on purpose: only its direction may count.
        EXPECT_NEAR(a.transmission(Vector3d(-1, 0, 0), Vector3d(0, 2, 0), mu, &path), f * f, 1e-9);
        EXPECT_NEAR(path, -2.0 * std::log(f) / mu, 1e-8);
    }
}

TEST(AbsorptionIntegration, NoAbsorption)
{
    const double L = 1.2;
    const AbsorptionCorrection a = grid(box(L, L, L), 6);
    // With mu = 0 the formula -ln(T) / mu would be 0 / 0, so the path has to come from the plain
    // mean length instead. The start value of -1 shows that it is really written.
    double path = -1.0;
    EXPECT_DOUBLE_EQ(a.transmission(Vector3d(-1, 0, 0), Vector3d(0, 1, 0), 0.0, &path), 1.0);
    EXPECT_NEAR(path, L, 1e-12); // half an edge on average, in and out
    EXPECT_DOUBLE_EQ(a.transmission(Vector3d(-1, 0, 0), Vector3d(1, 0, 0), 0.0, &path), 1.0);
    EXPECT_NEAR(path, L, 1e-12);
}

TEST(AbsorptionIntegration, SphereLikeWhateverTheGrid)
{
    const double R = 1.0, mu = 1.5;
    const std::vector<Plane> planes = sphereLike(40, R);
    // The integral over the faces does not hang on the counts of the grid.
    const double reference =
        grid(planes, 16).transmission(Vector3d(0, 0, -1), Vector3d(0, 0, 1), mu, nullptr);
    for (int n : {2, 4, 8, 12})
        EXPECT_NEAR(grid(planes, n).transmission(Vector3d(0, 0, -1), Vector3d(0, 0, 1), mu, nullptr) /
                        reference,
                    1.0, 1e-10)
            << n;
    // the polyhedron lies just outside the sphere: slightly less transmission
    const double sphere = sphereStraightThrough(mu, R);
    EXPECT_LT(reference, sphere);
    EXPECT_NEAR(reference / sphere, 1.0, 0.05);
}

TEST(AbsorptionIntegration, NoGrid)
{
    // Without sample points the transmission is 0 and the caller's path stays as it was, here 7.
    // An empty list of planes ends the same way whatever the counts.
    AbsorptionCorrection a = grid(box(1, 1, 1), 0);
    EXPECT_TRUE(a.gridPoints.empty());
    EXPECT_EQ(a.gridVolume, 0.0);
    double path = 7.0;
    EXPECT_EQ(a.transmission(Vector3d(-1, 0, 0), Vector3d(1, 0, 0), 1.0, &path), 0.0);
    EXPECT_EQ(path, 7.0);
    a = grid({}, 5);
    EXPECT_TRUE(a.gridPoints.empty());
    Rawdata r;
    a.rawData = {&r};
    EXPECT_EQ(a.getAstarSpecial(0, 1.0), 0.0);
    // Index 3 lies past the single record and gives 0 as well.
    EXPECT_EQ(a.getAstarSpecial(3, 1.0), 0.0);
    EXPECT_EQ(r.Tbar, 0.0);
}

namespace {

Instrument fourCircle(const char* geometry, int LR, int senses, const char* x = "+x", const char* z = "+z")
{
    Instrument in("custom");
    in.scattGeom = geometry;
    in.x = x;
    in.y = "+y";
    in.z = z;
    in.LR = LR;
    in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = senses;
    // Limits of 400 either way span more than a full turn, so no setting angle is turned down for
    // its range. The set calls follow once axes, senses and limits are filled in.
    in.thmin = in.ommin = in.phmin = in.numin = in.chmin = -400;
    in.thmax = in.ommax = in.phmax = in.numax = in.chmax = 400;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

} // namespace

// The beams the setting angles give satisfy the diffraction condition in the crystal: their difference
// lies along the scattering vector of the indices, and they enclose 2 theta.
TEST(AbsorptionIntegration, BeamsFollowTheReflection)
{
    struct Rig
    {
        const char* label;
        Instrument in;
        double psi;
    };
    const Rig rigs[] = {
        {"4 circle", fourCircle("4 circle", 1, 1), 0},
        {"4 circle left CCW", fourCircle("4 circle", -1, -1), 0},
        {"4 circle psi", fourCircle("4 circle", 1, 1), 30},
        {"4 circle turned axes", fourCircle("4 circle", -1, -1, "-x", "-z"), 0},
        {"normal beam", fourCircle("normal beam", 1, 1), 0},
        {"normal beam left CCW", fourCircle("normal beam", -1, -1), 0},
        {"cryocradle", fourCircle("Cryocradle", 1, -1), 0},
    };
    Hklobs cell(1, 0, 0);
    cell.set_lattice(5.1, 6.3, 7.7, 82.0, 97.0, 111.0);
    const Matrix3d UB = Random(Vector3d(1, 2, 3), 37.0) * Random(Vector3d(-2, 1, 0.5), 71.0) * cell.B;
    const double lambda = 1.2;
    for (const Rig& rig : rigs) {
        SCOPED_TRACE(rig.label);
        // A copy, because the object takes a pointer to an instrument it may change and the rigs
        // are const.
        Instrument in = rig.in;
        AbsorptionCorrection a;
        a.instrument = &in;
        a.orientationMatrix = &UB;
        ASSERT_TRUE(AbsorptionCorrection::viewMatrixFromAxes("+y", "-z", in.chisense, a.viewMatrix));
        // Takes indices to the frame of the bounding planes, the frame in which beamDirections
        // gives its two vectors. The view matrix depends on the chi sense, so this is built anew
        // for each rig.
        const Matrix3d toPlanes = a.viewMatrix.inverse() * in.trans * UB;
        for (const Vector3d& h :
             {Vector3d(1, 0, 0), Vector3d(0, 2, 1), Vector3d(-1, 1, 2), Vector3d(2, -1, 1)}) {
            SCOPED_TRACE(testing::Message() << h.transpose());
            Rawdata r;
            r.h = h.x();
            r.k = h.y();
            r.l = h.z();
            r.psi = rig.psi;
            r.wavelength = lambda;
            Vector3d uIn, uOut;
            ASSERT_TRUE(a.beamDirections(r, uIn, uOut));
            EXPECT_NEAR(uIn.norm(), 1.0, 1e-9);
            EXPECT_NEAR(uOut.norm(), 1.0, 1e-9);
            const Vector3d q = toPlanes * h;
            const Vector3d k = uOut + uIn; // k_out - k_in in units of 1/lambda
            EXPECT_NEAR(k.normalized().dot(q.normalized()), 1.0, 1e-7);
            // Bragg's law as a length: the sum of the unit vectors is 2 sin(theta) long, which
            // must equal lambda |q|. uIn points back towards the source, hence the sum where a
            // difference is expected.
            EXPECT_NEAR(k.norm(), lambda * q.norm(), 1e-7);

            if (rig.in.scattGeom != "4 circle") continue;
            // the same angles given as measured ones give the same beams
            Hklobs o(h.x(), h.y(), h.z());
            o.psi = rig.psi;
            o.lambda = lambda;
            o.UB = UB;
            o.instrument = in;
            const Eigen::VectorXd ang = o.hkl0();
            // hkl0 returns the angles in the order gamma, omega, chi, phi. The first call above
            // worked with these fields untouched, this one reads them.
            r.gamma = ang(0);
            r.omega = ang(1);
            r.chi = ang(2);
            r.phi = ang(3);
            Vector3d mIn, mOut;
            ASSERT_TRUE(a.beamDirections(r, mIn, mOut));
            EXPECT_TRUE(mIn.isApprox(uIn, 1e-9));
            EXPECT_TRUE(mOut.isApprox(uOut, 1e-9));
        }
    }
}

TEST(AbsorptionIntegration, AstarSpecialStoresMeanPath)
{
    Instrument in = fourCircle("4 circle", 1, 1);
    // For (1, 0, 0) at wavelength 1 this gives |q| = 0.2 and sin(theta) = 0.1, so the reflection
    // can be reached.
    const Matrix3d UB = Matrix3d::Identity() * 0.2; // cubic, 5 Angstrom
    AbsorptionCorrection a;
    a.instrument = &in;
    a.orientationMatrix = &UB;
    ASSERT_TRUE(AbsorptionCorrection::viewMatrixFromAxes("+x", "+y", in.chisense, a.viewMatrix));
    a.planes = box(0.5, 0.5, 0.5);
    a.nx = a.ny = a.nz = 8;
    a.prepareIntSamples();
    Rawdata r;
    r.h = 1;
    r.wavelength = 1.0;
    a.rawData = {&r};
    const double mu = 2.0;
    const double A = a.getAstarSpecial(0, mu);
    Vector3d uIn, uOut;
    ASSERT_TRUE(a.beamDirections(r, uIn, uOut));
    double path = 0;
    EXPECT_DOUBLE_EQ(A, a.transmission(uIn, uOut, mu, &path));
    EXPECT_DOUBLE_EQ(r.Tbar, path);
    EXPECT_NEAR(A, std::exp(-mu * r.Tbar), 1e-12);
    // With an edge of 0.5 two diagonals are 1.73 long, which puts the lower bound at exp(-3.46),
    // about 0.031.
    EXPECT_GT(A, std::exp(-mu * 0.5 * std::sqrt(3.0) * 2)); // no path is longer than two body diagonals
    EXPECT_LT(A, 1.0);

    r.wavelength = 0.0; // cannot be set: refused, the record keeps its path
    EXPECT_EQ(a.getAstarSpecial(0, mu), 0.0);
    EXPECT_DOUBLE_EQ(r.Tbar, path);
}
