#include "model/absorptioncorrection.h"

#include "symmetry/rotmats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using Eigen::Matrix3d;
using Eigen::Vector3d;

namespace {

// A record whose planes' frame equals the instrument frame up to the fixed view matrix, with an
// orientation matrix B whose columns are a*, b*, c*.
struct Crystal
{
    Matrix3d UB = Matrix3d::Identity();
    AbsorptionCorrection record;

    Crystal()
    {
        record.orientationMatrix = &UB;
        record.frameRight = "+x";
        record.frameUp = "+y";
    }

    void setFaces(const std::vector<std::vector<double>>& rows)
    {
        record.faces.resize(Eigen::Index(rows.size()), 5);
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = 0; j < 5; ++j)
                record.faces(Eigen::Index(i), Eigen::Index(j)) = rows[i][j];
    }

    void calculate() { record.calculatePlanes(Matrix3d::Identity(), 1); }
};

std::vector<std::vector<double>> cubeFaces(double d)
{
    return {{1, 0, 0, d, 0},  {-1, 0, 0, d, 0}, {0, 1, 0, d, 0},
            {0, -1, 0, d, 0}, {0, 0, 1, d, 0},  {0, 0, -1, d, 0}};
}

} // namespace

TEST(AbsorptionCorrection, FreshRecord)
{
    AbsorptionCorrection a;
    EXPECT_EQ(a.nx, 10);
    EXPECT_EQ(a.ny, 10);
    EXPECT_EQ(a.nz, 10);
    EXPECT_EQ(a.faces.rows(), 0);
    EXPECT_TRUE(a.planes.empty());
    EXPECT_TRUE(a.viewMatrix.isZero(0.0));
    EXPECT_EQ(a.xoffset + a.yoffset + a.zoffset + a.xoffset_camera + a.yoffset_camera + a.chioffset + a.zoom,
              0.0);
    EXPECT_FALSE(a.crosshairColor.isValid());
    EXPECT_FALSE(a.bgrColor.isValid());
    // The faces editor's own axis choices and chi, so a new record's planes can be computed at once.
    EXPECT_EQ(a.frameRight, "+x");
    EXPECT_EQ(a.frameUp, "-y");
    EXPECT_EQ(a.frameChi, 90.0);
    EXPECT_TRUE(a.crystalFramesPath.isEmpty());
    EXPECT_EQ(a.instrument, nullptr);
    EXPECT_EQ(a.orientationMatrix, nullptr);
    EXPECT_EQ(a.calculateVolume(), 0.0);
}

TEST(AbsorptionCorrection, ViewMatrixFromAxes)
{
    Matrix3d plus, minus;
    ASSERT_TRUE(AbsorptionCorrection::viewMatrixFromAxes("+x", "+y", 1, plus));
    ASSERT_TRUE(AbsorptionCorrection::viewMatrixFromAxes("+x", "+y", -1, minus));
    Matrix3d ePlus, eMinus;
    ePlus << 0, 0, -1, 0, -1, 0, -1, 0, 0;
    eMinus << 0, 0, 1, 0, -1, 0, 1, 0, 0;
    EXPECT_LT((plus - ePlus).norm(), 1e-12);
    EXPECT_LT((minus - eMinus).norm(), 1e-12);
    // B itself, seen with the chi rotation undone: rows (1, 0, 0), (0, -1, 0), (0, 0, -1).
    Matrix3d B = RotY(-90) * plus, eB;
    eB << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    EXPECT_LT((B - eB).norm(), 1e-12);

    Matrix3d untouched = Matrix3d::Constant(7);
    EXPECT_FALSE(AbsorptionCorrection::viewMatrixFromAxes("", "+y", 1, untouched));
    EXPECT_FALSE(AbsorptionCorrection::viewMatrixFromAxes("+X", "+y", 1, untouched));
    EXPECT_FALSE(AbsorptionCorrection::viewMatrixFromAxes("+z", "-z", 1, untouched));
    EXPECT_EQ(untouched, Matrix3d::Constant(7));
}

// A new record with faces, instrument and orientation gives its planes without any axis typed; the camera's
// chi turns the view about y: V(chi) = RotY(-chi s)^-1 B, so V(45) = RotY(-45 s) V(90).
TEST(AbsorptionCorrection, FreshRecordGivesPlanesAndCameraChiTurnsTheView)
{
    Instrument in("custom");
    in.x = "+y";
    in.y = "-x";
    in.z = "+z";
    in.setTrans();
    const Matrix3d UB = Matrix3d::Identity() / 4.0;
    AbsorptionCorrection a;
    a.instrument = &in;
    a.orientationMatrix = &UB;
    a.faces = (Eigen::MatrixXd(6, 5) << 1, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 1, 0, 0,
               0, -1, 1, 0)
                  .finished();
    a.calculatePlanes();
    ASSERT_EQ(a.planes.size(), 6u);
    EXPECT_NEAR(a.calculateVolume(), 8.0, 1e-9);
    for (int sense : {1, -1}) {
        in.chisense = sense;
        a.frameChi = 90.0;
        a.setViewMatrix();
        const Matrix3d at90 = a.viewMatrix;
        a.frameChi = 45.0;
        a.setViewMatrix();
        EXPECT_LT((a.viewMatrix - RotY(-45.0 * sense) * at90).norm(), 1e-12) << sense;
        a.calculatePlanes();
        ASSERT_EQ(a.planes.size(), 6u);
        EXPECT_NEAR(a.calculateVolume(), 8.0, 1e-9);
        // the +h face's normal is the lab direction of UB (1, 0, 0) seen through the turned view
        const Vector3d n = a.viewMatrix.inverse() * in.trans * UB * Vector3d(1, 0, 0);
        EXPECT_LT((a.planes[0].normal - n.normalized()).norm(), 1e-12);
    }
}

TEST(AbsorptionCorrection, CubeVolume)
{
    Crystal c;
    c.setFaces(cubeFaces(1.0));
    c.calculate();
    ASSERT_EQ(c.record.planes.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(c.record.planes[i].index, int(i));
        EXPECT_NEAR(c.record.planes[i].calculateArea(), 4.0, 1e-9);
        EXPECT_EQ(c.record.planes[i].vertices.size(), 4u);
    }
    EXPECT_NEAR(c.record.calculateVolume(), 8.0, 1e-9);
    EXPECT_EQ(c.record.planes[4].hkl, Vector3d(0, 0, 1));
}

TEST(AbsorptionCorrection, FaceOutsideIsDropped)
{
    Crystal c;
    auto rows = cubeFaces(1.0);
    rows.insert(rows.begin() + 2, {1, 0, 0, 3.0, 37.9}); // behind the +x face
    rows[5][4] = -2.5;
    c.setFaces(rows);
    c.calculate();
    ASSERT_EQ(c.record.planes.size(), 6u);
    const int expectedRows[] = {0, 1, 3, 4, 5, 6};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(c.record.planes[i].index, expectedRows[i]);
    EXPECT_EQ(c.record.planes[4].frameAngle, -2);
    EXPECT_NEAR(c.record.calculateVolume(), 8.0, 1e-9);
    EXPECT_EQ(c.record.faces.rows(), 7); // the face table keeps the unused face
}

TEST(AbsorptionCorrection, FrameAngleTruncation)
{
    Crystal c;
    auto rows = cubeFaces(1.0);
    rows[0][4] = 37.9;
    rows[1][4] = -2.5;
    c.setFaces(rows);
    c.calculate();
    ASSERT_EQ(c.record.planes.size(), 6u);
    EXPECT_EQ(c.record.planes[0].frameAngle, 37);
    EXPECT_EQ(c.record.planes[1].frameAngle, -2);
}

TEST(AbsorptionCorrection, TooFewFaces)
{
    Crystal c;
    c.setFaces({{1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}});
    c.calculate();
    EXPECT_TRUE(c.record.planes.empty());
    EXPECT_EQ(c.record.calculateVolume(), 0.0);
    c.setFaces({{1, 0, 0, 1, 0}});
    c.calculate();
    EXPECT_TRUE(c.record.planes.empty());
    c.record.faces.resize(0, 0);
    c.calculate();
    EXPECT_TRUE(c.record.planes.empty());
}

TEST(AbsorptionCorrection, OctahedronVolume)
{
    // |x| + |y| + |z| <= s has the volume 4 s^3 / 3; its faces lie at s / sqrt(3).
    Crystal c;
    std::vector<std::vector<double>> rows;
    const double s = 1.5;
    for (int h : {1, -1})
        for (int k : {1, -1})
            for (int l : {1, -1})
                rows.push_back({double(h), double(k), double(l), s / std::sqrt(3.0), 0});
    c.setFaces(rows);
    c.calculate();
    ASSERT_EQ(c.record.planes.size(), 8u);
    for (const Plane& p : c.record.planes)
        EXPECT_EQ(p.vertices.size(), 3u);
    EXPECT_NEAR(c.record.calculateVolume(), 4 * s * s * s / 3, 1e-9);
}

TEST(AbsorptionCorrection, HexagonalPrismThroughOrientationMatrix)
{
    // a* and b* at 60 degrees: the six {1 0 0} faces at distance d bound a regular hexagon of area
    // 2 sqrt(3) d^2; with the two {0 0 1} faces at h the volume is 4 sqrt(3) d^2 h.
    Crystal c;
    c.UB << 0.25, 0.125, 0, 0, 0.25 * std::sqrt(3.0) / 2, 0, 0, 0, 0.1;
    const double d = 0.8, h = 0.3;
    c.setFaces({{1, 0, 0, d, 0},
                {0, 1, 0, d, 0},
                {-1, 1, 0, d, 0},
                {-1, 0, 0, d, 0},
                {0, -1, 0, d, 0},
                {1, -1, 0, d, 0},
                {0, 0, 1, h, 0},
                {0, 0, -1, h, 0}});
    c.calculate();
    ASSERT_EQ(c.record.planes.size(), 8u);
    EXPECT_NEAR(c.record.calculateVolume(), 4 * std::sqrt(3.0) * d * d * h, 1e-9);
    EXPECT_NEAR(c.record.planes[6].calculateArea(), 2 * std::sqrt(3.0) * d * d, 1e-9);
}

TEST(AbsorptionCorrection, UnusableInputBoundsNothing)
{
    Crystal c;
    c.setFaces(cubeFaces(1.0));
    c.record.orientationMatrix = nullptr;
    c.calculate();
    EXPECT_TRUE(c.record.planes.empty());

    // A face with indices 0 0 0 has no normal; the other six still bound the cube.
    Crystal z;
    auto rows = cubeFaces(1.0);
    rows.push_back({0, 0, 0, 1.0, 0});
    z.setFaces(rows);
    z.calculate();
    EXPECT_EQ(z.record.planes.size(), 6u);
    EXPECT_NEAR(z.record.calculateVolume(), 8.0, 1e-9);

    // Invalid axis texts leave the (zero) view matrix, which places no crystal.
    Crystal v;
    v.record.frameRight = "up";
    v.setFaces(cubeFaces(1.0));
    v.calculate();
    EXPECT_TRUE(v.record.viewMatrix.isZero(0.0));
    EXPECT_TRUE(v.record.planes.empty());
}

TEST(AbsorptionCorrection, CopyKeepsPointersAndDeepCopiesPlanes)
{
    Crystal c;
    c.setFaces(cubeFaces(1.0));
    c.calculate();
    AbsorptionCorrection copy = c.record;
    EXPECT_EQ(copy.orientationMatrix, &c.UB);
    copy.planes.clear();
    copy.faces(0, 3) = 5.0;
    EXPECT_EQ(c.record.planes.size(), 6u);
    EXPECT_EQ(c.record.faces(0, 3), 1.0);
}

TEST(AbsorptionCorrection, BoundingPlanesIgnoresStaleOutlines)
{
    std::vector<Plane> list;
    for (int axis = 0; axis < 3; ++axis)
        for (double s : {1.0, -1.0})
            list.emplace_back(Vector3d::Unit(axis) * s, 1.0);
    Plane far(Vector3d(1, 0, 0), 4.0);
    far.vertices = {Vector3d(4, 0, 0), Vector3d(4, 1, 0), Vector3d(4, 1, 1)}; // left over from elsewhere
    list.insert(list.begin() + 1, far);
    const std::vector<Plane> bound = AbsorptionCorrection::boundingPlanes(list);
    ASSERT_EQ(bound.size(), 6u);
    for (const Plane& p : bound)
        EXPECT_NE(p.index, 1);
}

// The forms without arguments read the chi sense and axis transformation from the instrument the record
// points to, and agree with the explicit forms.
TEST(AbsorptionCorrection, InstrumentBoundForms)
{
    Crystal c;
    EXPECT_EQ(c.record.helperReflection.hkl, Vector3d(1, 2, 3));
    EXPECT_EQ(c.record.helperReflection.instrument.name, "Q8");

    c.setFaces(cubeFaces(1.0));
    c.record.faces(0, 3) = 2.0; // a cuboid: the +x face further out
    c.record.calculatePlanes();  // no instrument yet: nothing to bound
    EXPECT_TRUE(c.record.planes.empty());
    c.record.setViewMatrix();
    EXPECT_TRUE(c.record.viewMatrix.isZero(0.0));

    Instrument in("custom");
    in.x = "+y";
    in.y = "-x";
    in.z = "+z";
    in.setTrans();
    c.UB = Random(Vector3d(1, 1, 0), 30.0);
    c.record.instrument = &in;
    for (int chiSense : {1, -1}) {
        in.chisense = chiSense;
        c.record.setViewMatrix();
        Matrix3d expected;
        ASSERT_TRUE(AbsorptionCorrection::viewMatrixFromAxes("+x", "+y", chiSense, expected));
        EXPECT_LT((c.record.viewMatrix - expected).norm(), 1e-15);

        c.record.calculatePlanes();
        const std::vector<Plane> bound = c.record.planes;
        c.record.calculatePlanes(in.trans, chiSense);
        ASSERT_EQ(bound.size(), 6u);
        ASSERT_EQ(c.record.planes.size(), 6u);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_LT((bound[i].normal - c.record.planes[i].normal).norm(), 1e-15);
        EXPECT_NEAR(c.record.calculateVolume(), 2 * 3 * 2, 1e-9);
        // the +x face's normal is the lab direction of T UB (1, 0, 0) seen in the planes' frame
        const Vector3d n = c.record.viewMatrix.inverse() * in.trans * c.UB * Vector3d(1, 0, 0);
        EXPECT_LT((bound[0].normal - n.normalized()).norm(), 1e-12);
    }
}

namespace {

// The box lo <= x <= hi.
struct Box
{
    Vector3d lo, hi;
    double volume() const { return (hi - lo).prod(); }
    // Distance from the inside point x along the unit direction u to the box's surface.
    double exitDistance(const Vector3d& x, const Vector3d& u) const
    {
        double t = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 3; ++i)
            if (u[i] != 0.0) t = std::min(t, ((u[i] > 0 ? hi[i] : lo[i]) - x[i]) / u[i]);
        return t;
    }
};

// The six faces as planes through a point of each face away from its centre.
std::vector<Plane> facesThroughPoints(const Box& b)
{
    std::vector<Plane> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (double s : {1.0, -1.0}) {
            Vector3d point = b.lo + Vector3d(0.3, 0.6, 0.2).cwiseProduct(b.hi - b.lo);
            point[axis] = s > 0 ? b.hi[axis] : b.lo[axis];
            faces.emplace_back(s * Vector3d::Unit(axis), point);
        }
    return faces;
}

// Path from x along u to the surface as the absorption path lengths find it: the first face, in list
// order, ahead of x whose polygon holds the point where the ray meets its plane.
double pathToSurface(const std::vector<Plane>& faces, const Vector3d& x, const Vector3d& u)
{
    for (const Plane& f : faces) {
        if (f.vertices.size() <= 2) continue;
        const double t = (f.point1 - x).dot(f.normal) / u.dot(f.normal);
        const Vector3d y = x + t * u;
        if (std::isfinite(t) && t > 0 && y.allFinite() && f.liesWithinVertices(y)) return t;
    }
    return -1.0;
}

} // namespace

// Boxes with faces on both sides of the origin and boxes the origin lies outside of (a face whose outward
// normal points back at the origin): faces given through points or by signed distances give the box's
// volume and its path lengths.
TEST(AbsorptionCorrection, BoxesAroundAndBesideTheOrigin)
{
    const Box boxes[] = {{{-1, -0.5, -1}, {2, 1.5, 1}},
                         {{1, -1, 0.5}, {3, 1, 2.5}},
                         {{-3, -2, -1.5}, {-1, -0.5, -0.25}}};
    const Vector3d directions[] = {{1, 0, 0},   {0, -1, 0},    {0, 0, 1},      {1, 1, 1},
                                   {-1, 2, -3}, {0.2, -0.7, 0.1}, {-0.5, -0.5, 0.7}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(testing::Message() << "box " << b.lo.transpose() << " .. " << b.hi.transpose());
        AbsorptionCorrection throughPoints;
        throughPoints.planes = AbsorptionCorrection::boundingPlanes(facesThroughPoints(b));
        ASSERT_EQ(throughPoints.planes.size(), 6u);
        EXPECT_NEAR(throughPoints.calculateVolume(), b.volume(), 1e-9);

        Crystal c; // the face table: (h k l) = outward normal, signed distance from the origin
        c.setFaces({{1, 0, 0, b.hi.x(), 0},
                    {-1, 0, 0, -b.lo.x(), 0},
                    {0, 1, 0, b.hi.y(), 0},
                    {0, -1, 0, -b.lo.y(), 0},
                    {0, 0, 1, b.hi.z(), 0},
                    {0, 0, -1, -b.lo.z(), 0}});
        c.calculate();
        ASSERT_EQ(c.record.planes.size(), 6u);
        EXPECT_NEAR(c.record.calculateVolume(), b.volume(), 1e-9);

        for (const Vector3d& f : {Vector3d(0.5, 0.5, 0.5), Vector3d(0.1, 0.8, 0.3), Vector3d(0.9, 0.2, 0.6)}) {
            const Vector3d x = b.lo + f.cwiseProduct(b.hi - b.lo);
            for (const Vector3d& d : directions) {
                const Vector3d u = d.normalized();
                EXPECT_NEAR(pathToSurface(throughPoints.planes, x, u), b.exitDistance(x, u), 1e-9)
                    << "from " << x.transpose() << " along " << u.transpose();
            }
        }
    }
}
