#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glunitcell.h"
#include "view3d/scenerenderer.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>

namespace {
QVector3D apply(const QMatrix4x4& m, const QVector3D& p) { return m.map(p); }
} // namespace

TEST(SceneRenderer, ShaderSourcesCarryTheAttributeNames)
{
    const QString instanced = SceneRenderer::shaderSource(QStringLiteral("instanced.vert"));
    const QString mesh = SceneRenderer::shaderSource(QStringLiteral("mesh.vert"));
    for (const char* name : {"vertexPosition", "normalAttr", "colAttr", "IM1Row0", "IM1Row3", "IM2Row0", "IM2Row3",
                             "color1", "color2", "type", "selected", "MVPmatrix", "MVmatrix", "lightPos"})
        EXPECT_TRUE(instanced.contains(QLatin1String(name))) << name;
    for (const char* name : {"vertexPosition2", "normalAttr2", "colAttr2", "selected2", "MVPmatrix", "MVmatrix", "lightPos"})
        EXPECT_TRUE(mesh.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(SceneRenderer::shaderSource(QStringLiteral("scene.frag")).isEmpty());
    EXPECT_TRUE(SceneRenderer::shaderSource(QStringLiteral("missing.vert")).isEmpty());
}

TEST(SceneRenderer, InitializeWithoutAContextSaysSo)
{
    SceneRenderer r;
    QString why;
    EXPECT_FALSE(r.initialize(&why));
    EXPECT_FALSE(why.isEmpty());
    GLScene s;
    EXPECT_FALSE(r.draw(s, SceneFrame()));
}

TEST(SceneRenderer, SortRuleOfTheTransparentObjects)
{
    EXPECT_TRUE(SceneRenderer::shouldSort(999, 1000, 5000, false));
    EXPECT_FALSE(SceneRenderer::shouldSort(1000, 1000, 5000, false));
    EXPECT_TRUE(SceneRenderer::shouldSort(1000, 1000, 5000, true));
    EXPECT_FALSE(SceneRenderer::shouldSort(5000, 1000, 5000, true));
}

TEST(SceneRenderer, FrameMatricesAndLight)
{
    GLScene s;
    const SceneFrame plain = SceneRenderer::frameFor(s, -4, 4, -2, 2, 2.0);
    // Identity light rotation: lightPos = (0.57735, -0.57735, -0.57735).
    EXPECT_NEAR(plain.lightPos.x(), 0.57735, 1e-6);
    EXPECT_NEAR(plain.lightPos.y(), -0.57735, 1e-6);
    EXPECT_NEAR(plain.lightPos.z(), -0.57735, 1e-6);
    // The view box corners land on the clip-space corners.
    EXPECT_NEAR(apply(plain.projection, QVector3D(4, 2, 0)).x(), 1, 1e-6);
    EXPECT_NEAR(apply(plain.projection, QVector3D(4, 2, 0)).y(), 1, 1e-6);
    // The axes inset: origin at (-6 aspect + 1.5, -4.5) of the +-6 aspect box.
    const QVector3D a = apply(plain.axesProjection, QVector3D(0, 0, 0));
    EXPECT_NEAR(a.x(), (-12 + 1.5) / 12, 1e-6);
    EXPECT_NEAR(a.y(), -4.5 / 6, 1e-6);
    const QVector3D l = apply(plain.legendProjection, QVector3D(0, 0, 0));
    EXPECT_NEAR(l.x(), (-12 + 0.5) / 12, 1e-6);
    EXPECT_NEAR(l.y(), 5.5 / 6, 1e-6);
    // A scene rotation turns the main and the axes projections, not the legend or the plain box.
    s.sceneRotation = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    s.lightRotation = s.sceneRotation;
    const SceneFrame turned = SceneRenderer::frameFor(s, -4, 4, -2, 2, 2.0, 1, 0.5);
    const QVector3D x = apply(turned.modelView, QVector3D(1, 0, 0));
    EXPECT_NEAR(x.y(), 1, 1e-6);
    EXPECT_NEAR(apply(turned.plainBox, QVector3D(4, 0, 0)).x(), 1, 1e-6);
    EXPECT_NEAR(apply(turned.legendProjection, QVector3D(0, 0, 0)).x(), l.x(), 1e-6);
    EXPECT_NEAR(apply(turned.axesProjection, QVector3D(0, 0, 0)).x(), (-12 + 1.5 + 1) / 12, 1e-6);
    // L = R (-0.57735, 0.57735, 0.57735) = (-0.57735, -0.57735, 0.57735); lightPos = -L.
    EXPECT_NEAR(turned.lightPos.x(), 0.57735, 1e-6);
    EXPECT_NEAR(turned.lightPos.y(), 0.57735, 1e-6);
}

// The spheres that reach into an orthographic box of -2..2 by -1..1 by -10..10 view units, seen turned a
// quarter about z (a scene point (x, y, z) shows at (-y, x, z)): a sphere counts when its nearest point to
// the box lies within its radius, so one off a corner can miss although it overlaps both sides' bands.
TEST(SceneRenderer, SpheresInTheBox)
{
    struct Case {
        Eigen::Vector3d view; // the centre in view units
        double radius;
        bool in;
    } cases[] = {
        {{0, 0, 0}, 0.1, true},
        {{1.95, 0.5, 0}, 0.1, true},   // the centre inside, near a side
        {{2.05, 0, 0}, 0.1, true},     // the centre outside, the sphere across the side
        {{2.2, 0, 0}, 0.1, false},
        {{-2.2, 0, 0}, 0.3, true},
        {{0, -1.3, 0}, 0.2, false},
        {{2.1, 1.1, 0}, 0.15, true},   // 0.1 past both sides: 0.141 from the corner
        {{2.1, 1.1, 0}, 0.13, false},  // within 0.13 of either side, not of the corner
        {{0, 0, 10.5}, 0.4, false},
        {{0, 0, -10.5}, 0.6, true},
        {{2.1, 1.1, 10.1}, 0.18, true}, // 0.1 past three sides: 0.173 from the corner
        {{2.1, 1.1, 10.1}, 0.17, false},
    };
    GLScene s;
    s.sceneRotation = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    Eigen::MatrixXd colour(4, 1);
    colour << 1, 0, 0, 1;
    for (const Case& c : cases)
        GLSphere(QString(), &s, s.sceneRotation.transpose() * c.view, c.radius, colour, false, 8);
    ASSERT_EQ(s.instanceCount[GLScene::Spheres], int(std::size(cases)));
    QMatrix4x4 box;
    box.ortho(-2, 2, -1, 1, -10, 10);
    const SceneFrame f = SceneRenderer::frameFor(s, -2, 2, -1, 1, 2.0);
    const std::vector<int> in =
        SceneRenderer::spheresInBox(s.instances[GLScene::Spheres], s.instanceCount[GLScene::Spheres], f.modelView, box);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::count(in.begin(), in.end(), int(i)), cases[i].in ? 1 : 0) << "case " << i;
    // A count past the records reads no further than they go.
    EXPECT_EQ(SceneRenderer::spheresInBox(s.instances[GLScene::Spheres], 1000, f.modelView, box).size(), in.size());
}

// The legend's labels keep their pixel size while the inset follows the view's height: in a short view
// the entries spread to a label's height apart, measured in pixels through the frame's own matrix; a tall
// view keeps the inset as it is. The enlargement is about the inset's corner, so the first entry stays.
TEST(SceneRenderer, LegendEntriesStandALabelApartInAShortView)
{
    GLScene s;
    GLLegend(&s, {QStringLiteral("Fe"), QStringLiteral("O"), QStringLiteral("Mn")}, {10, 10, 10},
             {RgbaColor(255, 0, 0), RgbaColor(0, 0, 255), RgbaColor(0, 255, 0)}, 1.0, 6);
    ASSERT_EQ(s.legendActors.size(), 3u);
    struct Case
    {
        int height, line;
        bool enlarged;
    };
    // Entries 0.625 units apart: 0.625 / 12 of the view's height.
    const Case cases[] = {{1000, 17, false}, {327, 17, false}, {300, 17, true}, {120, 17, true},
                          {60, 17, true},   {120, 47, true},  {1000, 60, true}};
    for (const Case& c : cases) {
        const double grow = SceneRenderer::legendScale(s, c.height, c.line);
        EXPECT_EQ(grow > 1, c.enlarged) << c.height << " " << c.line;
        const SceneFrame plain = SceneRenderer::frameFor(s, -5, 5, -5, 5, 1.5);
        const SceneFrame f = SceneRenderer::frameFor(s, -5, 5, -5, 5, 1.5, 0, 0, 0, 0, grow);
        const auto pixelY = [&c](const QMatrix4x4& m, const GLObject* o) {
            return (1 - apply(m, QVector3D(float(o->position.x()), float(o->position.y()), 0)).y()) / 2 * c.height;
        };
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_GE(pixelY(f.legendProjection, s.legendActors.at(int(i))) -
                          pixelY(f.legendProjection, s.legendActors.at(int(i - 1))),
                      c.line - 1e-3)
                << c.height << " " << c.line;
        EXPECT_NEAR(pixelY(f.legendProjection, s.legendActors.at(0)), pixelY(plain.legendProjection, s.legendActors.at(0)),
                    1e-3);
    }
    // One entry, or none, needs no room between entries.
    GLScene one;
    GLLegend(&one, {QStringLiteral("Fe")}, {10}, {RgbaColor(255, 0, 0)}, 1.0, 6);
    EXPECT_EQ(SceneRenderer::legendScale(one, 50, 40), 1.0);
    EXPECT_EQ(SceneRenderer::legendScale(GLScene(), 50, 40), 1.0);
}
