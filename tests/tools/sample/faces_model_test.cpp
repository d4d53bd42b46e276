// The crystal-faces model without widgets: faces from drags and stored rows, corners and edges, picking,
// the table's slider and zoom values and the view matrix.
#include "tools/sample/faces_model.h"

#include "model/absorptioncorrection.h"

#include <gtest/gtest.h>

using Eigen::Matrix3d;
using Eigen::Vector3d;

namespace {

const Matrix3d kLabUB = 0.2 * Matrix3d::Identity(); // cubic 5 Angstrom on an instrument with trans = 1
const Matrix3d kView = Matrix3d::Identity();

std::vector<Plane> box(double d, double scale = 1.0)
{
    std::vector<Plane> faces;
    for (const Vector3d& h : {Vector3d(1, 0, 0), Vector3d(-1, 0, 0), Vector3d(0, 1, 0), Vector3d(0, -1, 0),
                              Vector3d(0, 0, 1), Vector3d(0, 0, -1)}) {
        Plane f(h, 0.0);
        EXPECT_TRUE(facesmodel::faceFromRow(h, d, 0, scale, kLabUB, kView, f));
        faces.push_back(f);
    }
    return faces;
}

} // namespace

TEST(FacesModel, TableValues)
{
    EXPECT_EQ(facesmodel::r2(0.125), 0.13);
    EXPECT_EQ(facesmodel::r2(-0.125), -0.13);
    EXPECT_EQ(facesmodel::r2(-0.987), -0.99);
    // a d cell of 2 at zoom 1 (scale 0.2): the slider spans 0 to twice the distance, in scene units
    EXPECT_NEAR(facesmodel::sliderValue(3, 2.0, 0.2, 50), 0.8, 1e-12);
    EXPECT_NEAR(facesmodel::sliderValue(3, 2.0, 0.2, -50), 0.0, 1e-12);
    EXPECT_NEAR(facesmodel::sliderValue(0, 1.0, 0.2, -50), 0.5, 1e-12);
    EXPECT_NEAR(facesmodel::sliderValue(2, 1.0, 0.2, 50), 1.5, 1e-12);
    // zoom 1 -> 2 turns a d of 2 into 1; the faces do not move
    EXPECT_NEAR(facesmodel::rescaledDistance(2.0, 0.2, 0.4), 1.0, 1e-12);
    EXPECT_GT(facesmodel::kMinZoom / 5, 0.0);
    const Vector3d centre = facesmodel::sceneOf(QPoint(400, 300), 800, 600, 4.0 / 3);
    EXPECT_TRUE(centre.isZero());
    EXPECT_TRUE(facesmodel::sceneOf(QPoint(800, 0), 800, 600, 4.0 / 3).isApprox(Vector3d(4.0 / 3, -1, 0)));
    const int periods[] = {400, 200, 100, 50, 25, 100, 100};
    const int speeds[] = {0, 1, 2, 3, 4, 5, -1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(facesmodel::playbackPeriod(speeds[i]), periods[i]);
}

TEST(FacesModel, CornersAndEdges)
{
    std::vector<Plane> faces = box(2.0, 0.2);
    facesmodel::Intersections x = facesmodel::calcIntersections(faces);
    EXPECT_EQ(x.edges.size(), 24u);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_TRUE(x.closed[i]);
        EXPECT_EQ(faces[i].points.size(), 4u);
        EXPECT_EQ(faces[i].index, int(i));
        EXPECT_NEAR(faces[i].calculateArea(), 0.8 * 0.8, 1e-12);
    }
    // the stored distance comes back: -constant / scale
    EXPECT_NEAR(-faces[0].constant / 0.2, 2.0, 1e-12);

    // three mutually perpendicular faces meet in one point and close nothing
    std::vector<Plane> three(faces.begin(), faces.begin() + 5);
    three.erase(three.begin() + 1);
    three.erase(three.begin() + 2);
    x = facesmodel::calcIntersections(three);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_TRUE(x.edges.empty());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(x.closed[i]);
        EXPECT_EQ(three[i].points.size(), 1u);
    }

    // deleting down to two faces leaves nothing of the old corners to draw
    std::vector<Plane> two(faces.begin(), faces.begin() + 2);
    x = facesmodel::calcIntersections(two);
    EXPECT_TRUE(x.edges.empty());
    EXPECT_TRUE(two[0].points.empty());
    EXPECT_TRUE(two[0].vertices.empty());

    // a seventh face outside the box is not closed; the box keeps its corners
    faces = box(2.0, 0.2);
    Plane outside(Vector3d(1, 0, 0), 0.0);
    ASSERT_TRUE(facesmodel::faceFromRow(Vector3d(1, 0, 0), 3.0, 0, 0.2, kLabUB, kView, outside));
    faces.push_back(outside);
    x = facesmodel::calcIntersections(faces);
    EXPECT_FALSE(x.closed[6]);
    EXPECT_EQ(x.edges.size(), 24u);
}

TEST(FacesModel, FacesFromDragsAndRows)
{
    // a horizontal line drawn on the frame at 0 degrees: the face contains the line of sight (z)
    Plane f(Vector3d(1, 0, 0), 0.0);
    ASSERT_TRUE(facesmodel::faceFromDrag(Vector3d(-0.3, -0.4, 0), Vector3d(0.5, -0.4, 0), 0, 1, kLabUB, kView, f));
    EXPECT_TRUE(f.hkl.isApprox(Vector3d(0, -1, 0), 1e-12));
    EXPECT_NEAR(f.constant, -0.4, 1e-12);
    // a click is no drag
    EXPECT_FALSE(facesmodel::faceFromDrag(Vector3d(0.1, 0.1, 0), Vector3d(0.1, 0.1 + 1e-7, 0), 0, 1, kLabUB, kView, f));
    // the same line on the frame at 90 degrees: the line of sight is turned about x
    ASSERT_TRUE(facesmodel::faceFromDrag(Vector3d(-0.3, -0.4, 0), Vector3d(0.5, -0.4, 0), 90, 1, kLabUB, kView, f));
    EXPECT_NEAR(std::abs(f.hkl.y()), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(f.hkl.z()), 1.0, 1e-12);

    // typed indices turn a face about the centre and keep its distance; typed distances move it
    Plane g(Vector3d(1, 0, 0), 0.0);
    ASSERT_TRUE(facesmodel::faceFromRow(Vector3d(1, 0, 0), 2.0, 37, 0.2, kLabUB, kView, g));
    EXPECT_EQ(g.frameAngle, 37);
    ASSERT_TRUE(facesmodel::turnFace(g, Vector3d(1, 1, 0), kLabUB, kView));
    EXPECT_TRUE(g.normal.isApprox(Vector3d(1, 1, 0).normalized(), 1e-12));
    EXPECT_NEAR(-g.constant, 0.4, 1e-12);
    facesmodel::moveFace(g, 0.8);
    EXPECT_NEAR(g.normal.dot(g.origin) + g.constant, 0.0, 1e-12);
    EXPECT_NEAR(g.normal.dot(g.point2) + g.constant, 0.0, 1e-12);
    EXPECT_NEAR(-g.constant, 0.8, 1e-12);
    // zero indices form no normal: the face stays as it was
    const Vector3d before = g.normal;
    EXPECT_FALSE(facesmodel::turnFace(g, Vector3d::Zero(), kLabUB, kView));
    EXPECT_EQ(g.normal, before);
}

TEST(FacesModel, PicksTheFaceInFront)
{
    std::vector<Plane> faces = box(2.0, 0.2);
    facesmodel::calcIntersections(faces);
    const Vector3d at(0.1, 0.05, 0);
    // seen along +z the face at z = -0.4 (row 5) lies in front
    EXPECT_EQ(facesmodel::pickFace(faces, at, at, 0), 5);
    // turned half round, the other one
    EXPECT_EQ(facesmodel::pickFace(faces, at, at, 180), 4);
    const Vector3d beside(0.9, 0.9, 0);
    EXPECT_EQ(facesmodel::pickFace(faces, beside, beside, 0), -1);
}

TEST(FacesModel, ViewMatrix)
{
    Matrix3d v;
    ASSERT_TRUE(facesmodel::viewMatrixFor("+x", "+y", 0, 1, v));
    Matrix3d expected;
    expected << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    EXPECT_TRUE(v.isApprox(expected, 1e-12));
    // at every chi it is the record's view matrix of the same axes and chi, so planes the record recomputes
    // are those the window stored
    Matrix3d record;
    for (int chi : {0, 45, 90, 135, -60})
        for (int sense : {1, -1}) {
            ASSERT_TRUE(facesmodel::viewMatrixFor("+y", "-z", chi, sense, v));
            ASSERT_TRUE(AbsorptionCorrection::viewMatrixFromAxes("+y", "-z", sense, record, chi));
            EXPECT_TRUE(v.isApprox(record, 1e-12)) << chi << " " << sense;
        }
    EXPECT_FALSE(facesmodel::viewMatrixFor("+x", "-x", 0, 1, v));
    EXPECT_FALSE(facesmodel::viewMatrixFor("x", "+y", 0, 1, v));
    ASSERT_TRUE(facesmodel::viewMatrixFor("+x", "-y", 90, 1, v));
    const int s = facesmodel::rotationSenseFor(Matrix3d::Identity(), v, 1);
    EXPECT_EQ(std::abs(s), 1);
    EXPECT_EQ(facesmodel::rotationSenseFor(Matrix3d::Identity(), v, -1), -s);
}
