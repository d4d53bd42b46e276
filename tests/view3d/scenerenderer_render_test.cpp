// One object of each kind drawn into a framebuffer: the colour at its projected centre must be the lit
// colour the shaders compute. With the shading of the scene (ambient 0.3 times 1.7 on the object's colour,
// white diffuse and specular light), two channels of a pixel differ by 0.51 times the difference of the
// object's channels; blending mixes that with the background by the alpha.
#include "gl_test_support.h"
#include "scene_checks.h"
#include "view3d/glbond.h"
#include "view3d/glellipsoid.h"
#include "view3d/glmap3d.h"
#include "view3d/glplane.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glsphs.h"
#include "view3d/gltube.h"
#include "view3d/glunitcell.h"
#include "view3d/scenerenderer.h"
#include "widgets/gl_samples.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <qcustomplot.h>

namespace {

constexpr int size = 200;
const Eigen::Vector3d zero = Eigen::Vector3d::Zero();

class Render : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!glTestDisplay()) GTEST_SKIP() << "no display: OpenGL is not available";
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setOption(QSurfaceFormat::DeprecatedFunctions);
        format.setDepthBufferSize(24);
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (!context->create()) GTEST_SKIP() << "no OpenGL 3.3 context";
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(context->format());
        surface->create();
        if (!context->makeCurrent(surface.get())) GTEST_SKIP() << "the context cannot be made current";
        QOpenGLFramebufferObjectFormat f;
        f.setAttachment(QOpenGLFramebufferObject::Depth);
        fbo = std::make_unique<QOpenGLFramebufferObject>(size, size, f);
        ASSERT_TRUE(fbo->bind());
        context->functions()->glViewport(0, 0, size, size);
        renderer = std::make_unique<SceneRenderer>();
        QString why;
        ASSERT_TRUE(renderer->initialize(&why)) << why.toStdString();
    }
    void TearDown() override
    {
        if (context && context->isValid()) {
            context->makeCurrent(surface.get());
            renderer.reset();
            fbo.reset();
            context->doneCurrent();
        }
    }

    // Draws the scene with the view box -2..2 and returns the picture.
    QImage draw(GLScene& scene, const QColor& background = Qt::black, bool culling = true)
    {
        frame = SceneRenderer::frameFor(scene, -2, 2, -2, 2, 1.0);
        frame.clearColor = background;
        frame.faceCulling = culling;
        renderer->draw(scene, frame);
        return pixels();
    }

    // The framebuffer's bytes as drawn (no premultiplied-alpha reading), top row first.
    QImage pixels()
    {
        QImage image(side, side, QImage::Format_RGBA8888);
        context->functions()->glFinish();
        context->functions()->glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return image.mirrored();
    }

    // Pixel of a scene point under a clip matrix.
    QColor at(const QImage& image, const QMatrix4x4& clip, const Eigen::Vector3d& p)
    {
        const QVector3D c = clip.map(QVector3D(float(p.x()), float(p.y()), float(p.z())));
        const int x = int((c.x() + 1) / 2 * side), y = int((1 - c.y()) / 2 * side);
        return image.pixelColor(std::min(side - 1, std::max(0, x)), std::min(side - 1, std::max(0, y)));
    }

    // A square framebuffer of n pixels a side in place of the default one.
    void useSide(int n)
    {
        QOpenGLFramebufferObjectFormat f;
        f.setAttachment(QOpenGLFramebufferObject::Depth);
        fbo = std::make_unique<QOpenGLFramebufferObject>(n, n, f);
        ASSERT_TRUE(fbo->bind());
        context->functions()->glViewport(0, 0, n, n);
        side = n;
    }

    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::unique_ptr<SceneRenderer> renderer;
    SceneFrame frame;
    int side = size;
};

// The object colour's part of a lit pixel: red minus green and blue minus green, in 0..1.
void expectColour(const QColor& pixel, const Eigen::Vector4d& colour, double alpha = 1.0, const char* what = "")
{
    const double tol = 6.0 / 255;
    EXPECT_NEAR(pixel.redF() - pixel.greenF(), alpha * 0.51 * (colour[0] - colour[1]), tol) << what;
    EXPECT_NEAR(pixel.blueF() - pixel.greenF(), alpha * 0.51 * (colour[2] - colour[1]), tol) << what;
    // Lit: brighter than the ambient term alone.
    EXPECT_GT(std::max({pixel.redF(), pixel.greenF(), pixel.blueF()}), 0.2) << what;
}

Eigen::MatrixXd column(const Eigen::Vector4d& a) { return a; }

} // namespace

TEST_F(Render, EachInstancedKindShowsItsColourAtItsCentre)
{
    const Eigen::Vector4d red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), gold(0.9, 0.7, 0.1, 1);
    struct Case {
        const char* what;
        std::function<void(GLScene&)> build;
        Eigen::Vector3d probe;
        Eigen::Vector4d colour;
    } cases[] = {
        {"sphere", [&](GLScene& s) { GLSphere(QString(), &s, zero, 1, column(red), false, 40); }, zero, red},
        {"bond", [&](GLScene& s) { GLBond(QString(), &s, zero, Eigen::Vector3d(0, 2, 0), 0.6, blue, blue, false, 40); },
         Eigen::Vector3d(0, 0.5, 0), blue},
        {"cone", [&](GLScene& s) {
             GLCone(QString(), &s, Eigen::Vector3d(0, 0, -1), Eigen::Vector3d(0, 0, -1), 1, 1.5, gold, 40, zero, zero);
         }, zero, gold},
        {"disk", [&](GLScene& s) { GLDisk(QString(), &s, zero, Eigen::Vector3d(0, 0, -1), green, 1, 40); }, zero, green},
        {"torus", [&](GLScene& s) {
             GLTorus(QString(), &s, zero, Eigen::Vector3d(3, 0, 0), Eigen::Vector3d(0, 3, 0), Eigen::Vector3d(1, 0, 0),
                     Eigen::Vector3d(0, 1, 0), red, 60);
         }, Eigen::Vector3d(1.5, 0, 0), red},
        {"envelope", [&](GLScene& s) {
             GLEnvelope(QString(), &s, zero, Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(0, 2, 0), Eigen::Vector3d(1, 0, 0),
                        Eigen::Vector3d(0, 1, 0), gold, 60);
         }, zero, gold},
    };
    for (const Case& c : cases) {
        GLScene s;
        c.build(s);
        const QImage image = draw(s);
        expectColour(at(image, frame.projection, c.probe), c.colour, 1.0, c.what);
        // The corner stays background.
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black)) << c.what;
    }
}

TEST_F(Render, QuarterPieSphere)
{
    // color1's alpha 0.25: seen from +z, the lower front of the sphere is color1, the upper front color2.
    Eigen::MatrixXd colours(4, 2);
    colours << 1, 0, 0, 0, 0, 1, 0.25, 1;
    GLScene s;
    GLSphere(QString(), &s, zero, 1.5, colours, false, 60);
    const QImage image = draw(s);
    expectColour(at(image, frame.projection, Eigen::Vector3d(0.4, -0.6, 0)), Eigen::Vector4d(1, 0, 0, 1), 1, "lower");
    expectColour(at(image, frame.projection, Eigen::Vector3d(0.4, 0.6, 0)), Eigen::Vector4d(0, 0, 1, 1), 1, "upper");
}

TEST_F(Render, BlendedBandOfABond)
{
    // Not split: from blue at the -axis end through the mean at the middle to red at the +axis end.
    const Eigen::Vector4d red(1, 0, 0, 1), blue(0, 0, 1, 1);
    GLScene s;
    GLBond(QString(), &s, zero, Eigen::Vector3d(0, 3, 0), 0.6, red, blue, false, 40);
    const QImage image = draw(s);
    expectColour(at(image, frame.projection, zero), Eigen::Vector4d(0.5, 0, 0.5, 1), 1, "middle");
    expectColour(at(image, frame.projection, Eigen::Vector3d(0, 1.4, 0)), Eigen::Vector4d(0.95, 0, 0.05, 1), 1, "top");
    expectColour(at(image, frame.projection, Eigen::Vector3d(0, -1.4, 0)), Eigen::Vector4d(0.05, 0, 0.95, 1), 1,
                 "bottom");
    GLScene split;
    GLBond(QString(), &split, zero, Eigen::Vector3d(0, 3, 0), 0.6, red, blue, true, 40);
    const QImage hard = draw(split);
    expectColour(at(hard, frame.projection, Eigen::Vector3d(0, 0.1, 0)), red, 1, "split above");
    expectColour(at(hard, frame.projection, Eigen::Vector3d(0, -0.1, 0)), blue, 1, "split below");
}

TEST_F(Render, BlendedTransparentPlane)
{
    // A registered half-transparent red square over a white background, in front of a blue opaque one.
    GLScene s;
    const std::vector<Eigen::Vector3d> square = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    s.addActor(new GLPlane(QString(), &s, true, Eigen::Vector3d(0, 0, 1), square, Eigen::Vector3d(0, 0, 0),
                           Eigen::Vector4d(1, 0, 0, 0.5), 100));
    const QImage image = draw(s, Qt::white);
    const QColor p = at(image, frame.projection, Eigen::Vector3d(0, 0, 1));
    // The plane's normal (0, 0, -1) against lightPos (0.57735, -0.57735, -0.57735): diffuse d = 0.57735, the
    // reflection (0.57735, -0.57735, 0.57735) gives specular d^9. Half of that light over white:
    const double d = 0.57735, w = 0.6 * d + 0.4 * std::pow(d, 9);
    EXPECT_NEAR(p.greenF(), 0.5 * w + 0.5, 4.0 / 255);
    EXPECT_NEAR(p.redF(), 0.5 * (0.51 + w) + 0.5, 4.0 / 255);
    EXPECT_NEAR(p.greenF(), p.blueF(), 3.0 / 255);
    // An unregistered transparent temporary is not drawn at all.
    GLScene t;
    GLPlane(QString(), &t, true, Eigen::Vector3d(0, 0, 1), square, zero, Eigen::Vector4d(1, 0, 0, 0.5), 100);
    EXPECT_EQ(at(draw(t, Qt::white), frame.projection, Eigen::Vector3d(0, 0, 1)), QColor(Qt::white));
}

TEST_F(Render, OpaqueMeshObjects)
{
    const Eigen::Vector4d gold(0.9, 0.7, 0.1, 1), green(0, 1, 0, 1);
    {
        GLScene s;
        const Eigen::Matrix3d A = 4 * Eigen::Matrix3d::Identity();
        GLEllipsoid(QString(), &s, A.col(0), A.col(1), A.col(2), zero, 0.1 * (A.transpose() * A).inverse(), 3,
                    Eigen::Matrix3d::Identity(), gold, 40);
        expectColour(at(draw(s), frame.projection, zero), gold, 1, "ellipsoid");
    }
    {
        GLScene s;
        GLCube(QString(), &s, zero, 2, green, 100);
        expectColour(at(draw(s), frame.projection, zero), green, 1, "cube");
    }
    {
        GLScene s;
        Multipoles m(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                     Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                     Multipoles::Vector6d::Zero());
        // Y10 turned to point at the viewer: the lobe sphere of diameter about 6.4 lies along +z.
        GLSphs(QString(), &s, Eigen::Vector3d(0, 0, -3), m, Eigen::Matrix3d::Identity(), 1, 0, Eigen::Vector4d(0, 0, 1, 1),
               40);
        expectColour(at(draw(s), frame.projection, zero), Eigen::Vector4d(0, 0, 1, 1), 1, "density");
    }
    {
        // A straight-ish sine tube along x (amplitude along y, tiny), thick enough to hit the centre.
        GLScene s;
        GLSine(QString(), &s, Eigen::Vector3d(-2, 0, 0), Eigen::Vector3d(4 / (2 * M_PI), 0, 0), Eigen::Vector3d(0, 0.01, 0),
               0.5, 1, 0.25, gold, gold, 40);
        expectColour(at(draw(s), frame.projection, zero), gold, 1, "sine tube");
    }
    {
        // A flat map over the view, coloured by the gradient at its value.
        GLScene s;
        QCPColorMapData data(3, 3, QCPRange(0, 1), QCPRange(0, 1));
        data.fill(0.3);
        QCPColorGradient gradient(QCPColorGradient::gpJet);
        GLMap3d(QString(), &s, Eigen::Vector3d(-1.5, -1.5, 0), data, QCPRange(0, 1), gradient, Eigen::Vector3d(3, 0, 0),
                Eigen::Vector3d(0, 3, 0), 0, {}, {}, 100);
        const QColor c = QColor::fromRgb(gradient.color(0.3, QCPRange(0, 1), false));
        expectColour(at(draw(s), frame.projection, zero), Eigen::Vector4d(c.redF(), c.greenF(), c.blueF(), 1), 1, "map");
    }
}

TEST_F(Render, InsetsUseTheirOwnProjections)
{
    GLScene s;
    GLCoordinates(&s, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0, 0, 1), 0.2, 0.5, 0.55, 1, 0,
                  30);
    GLLegend(&s, {QStringLiteral("Fe")}, {20}, {RgbaColor(0, 255, 0)}, 1.0, 30);
    const QImage image = draw(s);
    // The a arrow runs along x from the inset origin; the legend sphere sits at the legend origin.
    expectColour(at(image, frame.axesProjection, Eigen::Vector3d(0.7, 0, 0)), Eigen::Vector4d(1, 0, 0, 1), 1, "axis a");
    expectColour(at(image, frame.legendProjection, zero), Eigen::Vector4d(0, 1, 0, 1), 1, "legend");
    // Exporting the axes alone draws them with the main projection and nothing else.
    frame.exporting = frame.exportAxes = true;
    renderer->draw(s, frame);
    const QImage axesOnly = pixels();
    expectColour(at(axesOnly, frame.projection, Eigen::Vector3d(0.7, 0, 0)), Eigen::Vector4d(1, 0, 0, 1), 1, "export");
    EXPECT_EQ(at(axesOnly, frame.legendProjection, zero), QColor(Qt::black));
}

TEST_F(Render, SelectionBrightensAnInstance)
{
    GLScene s;
    GLSphere sphere(QString(), &s, zero, 1, column(Eigen::Vector4d(0, 0, 1, 1)), false, 40);
    const QColor before = at(draw(s), frame.projection, zero);
    sphere.setSelected(true);
    const QColor after = at(draw(s), frame.projection, zero);
    // 2.4 instead of 1.7 times the ambient part: blue minus green grows from 0.51 to 0.72.
    EXPECT_NEAR(after.blueF() - after.greenF(), 0.72, 6.0 / 255);
    EXPECT_GT(after.blueF() - after.greenF(), before.blueF() - before.greenF());
}

// The sphere detail on screen: one sphere 50 px across its radius keeps enough steps to fill its disc
// (pi r^2 pixels, the polygon's loss below a tenth of a pixel along the rim); many small ones are drawn
// coarse.
TEST_F(Render, SphereDetailFollowsTheSizeAndTheCount)
{
    const Eigen::Vector4d red(1, 0, 0, 1);
    // Meshes: a software renderer would draw the crowd as impostors.
    renderer->setSphereShape(SceneRenderer::SphereShape::Meshes);
    GLScene one;
    GLSphere(QString(), &one, zero, 1, column(red), false, 100);
    const QImage image = draw(one);
    int covered = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            covered += image.pixelColor(x, y) != QColor(Qt::black);
    const double disc = 3.14159265358979 * 50 * 50;
    EXPECT_NEAR(covered, disc, 0.015 * disc);
    EXPECT_GE(renderer->sphereSteps(), 40);
    EXPECT_LE(renderer->sphereSteps(), 100);

    // 20,000 atoms one pixel across their radius on a 40 x 25 x 20 lattice: as coarse as their size allows,
    // each still on its own pixels; past the lattice (x above 0) the background stays.
    GLScene many;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 25; ++j)
            for (int k = 0; k < 20; ++k)
                GLSphere(QString(), &many, Eigen::Vector3d(i * 0.05 - 2, j * 0.16 - 2, k * 0.1 - 1), 0.02,
                         column(red), false, 100);
    const QImage crowd = draw(many);
    EXPECT_EQ(renderer->sphereSteps(), spheremesh::detailSteps(100, 20000, 1.0));
    EXPECT_LE(renderer->sphereSteps(), 8);
    int inside = 0, outside = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool lit = crowd.pixelColor(x, y).red() > 40;
            if (x <= 100) inside += lit;
            if (x >= 103) outside += lit;
        }
    EXPECT_GT(inside, 40 * 25 * 2); // a few pixels for each column of atoms
    EXPECT_EQ(outside, 0);
}

namespace {

bool lit(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) != QColor(Qt::black);
}

// Pixels lit in one picture and not in the other that have no lit neighbour in the other: zero when
// every disc differs by at most a pixel along its rim.
int farApart(const QImage& a, const QImage& b)
{
    return scenechecks::farApart(a, b, lit);
}

void expectSameColour(const QColor& a, const QColor& b, const char* what)
{
    const double tol = 4.0 / 255;
    EXPECT_NEAR(a.redF(), b.redF(), tol) << what;
    EXPECT_NEAR(a.greenF(), b.greenF(), tol) << what;
    EXPECT_NEAR(a.blueF(), b.blueF(), tol) << what;
}

} // namespace

// Atoms drawn as impostors cover the pixels the fine meshes cover, to a pixel along the rims, with the
// colour the meshes have at the centres, a pie split and a selection included, under a turned view.
TEST_F(Render, ImpostorsLookLikeTheMeshes)
{
    GLScene s;
    s.sceneRotation =
        (Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()))
            .toRotationMatrix();
    s.lightRotation = Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    Eigen::MatrixXd pie(4, 2);
    pie << 1, 0, 0, 0, 0, 1, 0.25, 1;
    const Eigen::Vector3d centres[] = {{-1, 0.8, 0}, {0.9, 0.9, 0.2}, {0, -0.9, -0.3}, {1.2, -1.1, 0}};
    const double radii[] = {0.5, 0.6, 0.7, 0.3};
    GLSphere(QString(), &s, centres[0], radii[0], column(Eigen::Vector4d(1, 0, 0, 1)), false, 100);
    GLSphere(QString(), &s, centres[1], radii[1], pie, false, 100);
    GLSphere(QString(), &s, centres[2], radii[2], column(Eigen::Vector4d(0.9, 0.7, 0.1, 1)), false, 100);
    GLSphere selected(QString(), &s, centres[3], radii[3], column(Eigen::Vector4d(0, 0.5, 1, 1)), false, 100);
    selected.setSelected(true);

    renderer->setSphereShape(SceneRenderer::SphereShape::Meshes);
    const QImage meshes = draw(s);
    ASSERT_FALSE(renderer->drewImpostors());
    ASSERT_GE(renderer->sphereSteps(), 30);
    renderer->setSphereShape(SceneRenderer::SphereShape::Impostors);
    const QImage impostors = draw(s);
    ASSERT_TRUE(renderer->drewImpostors());

    EXPECT_EQ(farApart(meshes, impostors), 0);
    int differ = 0, covered = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            differ += lit(meshes, x, y) != lit(impostors, x, y);
            covered += lit(meshes, x, y);
        }
    // The rims are about 2 pi (25 + 30 + 35 + 15) = 660 pixels long; the polygons lose less than a pixel.
    EXPECT_LT(differ, 330);
    const double discs = 3.14159265358979 * 2500 * (0.25 + 0.36 + 0.49 + 0.09);
    EXPECT_NEAR(covered, discs, 0.03 * discs);

    const char* names[] = {"red", "pie", "gold", "selected"};
    for (int i = 0; i < 4; ++i)
        expectSameColour(at(impostors, frame.projection, centres[i]),
                         at(meshes, frame.projection, centres[i]), names[i]);
    // The pie's quarter (prototype y and z below 0: world y below 0, z above) and the rest, each probed on
    // the surface 30 degrees or more from the split, where the mesh's vertex colours do not blend; both face
    // the turned viewer.
    const Eigen::Vector3d viewer = s.sceneRotation.inverse() * Eigen::Vector3d::UnitZ();
    const Eigen::Vector3d quarter(0, -0.5, 0.866), rest(0, 0.707, 0.707);
    ASSERT_GT(quarter.dot(viewer), 0.4);
    ASSERT_GT(rest.dot(viewer), 0.4);
    const QColor red = at(impostors, frame.projection, centres[1] + radii[1] * quarter);
    const QColor blue = at(impostors, frame.projection, centres[1] + radii[1] * rest);
    expectSameColour(red, at(meshes, frame.projection, centres[1] + radii[1] * quarter), "pie quarter");
    expectSameColour(blue, at(meshes, frame.projection, centres[1] + radii[1] * rest), "pie rest");
    EXPECT_GT(red.redF(), red.blueF() + 0.3);
    EXPECT_GT(blue.blueF(), blue.redF() + 0.3);
}

// Atoms a pixel or a few across their radius, as a crowded view shows them: the points hold each disc
// whole, the same pixels to one along the rim.
TEST_F(Render, SmallImpostorsCoverTheirDiscs)
{
    GLScene s;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            GLSphere(QString(), &s, Eigen::Vector3d(i * 0.7 - 1.4, j * 0.7 - 1.4, 0),
                     0.024 + 0.008 * (i + 5 * j), column(Eigen::Vector4d(1, 0, 0, 1)), false, 100);
    renderer->setSphereShape(SceneRenderer::SphereShape::Meshes);
    const QImage meshes = draw(s);
    renderer->setSphereShape(SceneRenderer::SphereShape::Impostors);
    const QImage impostors = draw(s);
    ASSERT_TRUE(renderer->drewImpostors());
    EXPECT_EQ(farApart(meshes, impostors), 0);
    int a = 0, b = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            a += lit(meshes, x, y);
            b += lit(impostors, x, y);
        }
    // pi r^2 summed over radii 1.2 ... 10.8 px: about 3500 pixels.
    EXPECT_NEAR(b, a, 0.1 * a);
    EXPECT_GT(b, 3000);
}

// Depth by the sphere's surface at each pixel, not by its centre: two spheres cut each other where their
// surfaces meet, a nearer one hides a farther one whatever the order of the records, and a mesh object
// in between shows where it is nearer than the sphere's surface.
TEST_F(Render, ImpostorsAreDepthOrderedPerPixel)
{
    const Eigen::Vector4d red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 1);
    for (SceneRenderer::SphereShape shape :
         {SceneRenderer::SphereShape::Meshes, SceneRenderer::SphereShape::Impostors}) {
        const char* what = shape == SceneRenderer::SphereShape::Meshes ? "meshes" : "impostors";
        // Off the centres the light saturates a channel: the object's own channel leads the others.
        const auto shows = [&](const QColor& p, const Eigen::Vector4d& c) {
            const double own = c[0] * p.redF() + c[1] * p.greenF() + c[2] * p.blueF();
            const double other =
                std::max({(1 - c[0]) * p.redF(), (1 - c[1]) * p.greenF(), (1 - c[2]) * p.blueF()});
            EXPECT_GT(own, other + 0.2) << what;
        };
        renderer->setSphereShape(shape);
        {
            // Equal spheres side by side at one depth: each is in front on its own side of the middle.
            GLScene s;
            GLSphere(QString(), &s, Eigen::Vector3d(-0.4, 0, 0), 0.6, column(red), false, 100);
            GLSphere(QString(), &s, Eigen::Vector3d(0.4, 0, 0), 0.6, column(blue), false, 100);
            const QImage image = draw(s);
            EXPECT_EQ(renderer->drewImpostors(), shape == SceneRenderer::SphereShape::Impostors);
            shows(at(image, frame.projection, Eigen::Vector3d(-0.15, 0, 0)), red);
            shows(at(image, frame.projection, Eigen::Vector3d(0.15, 0, 0)), blue);
        }
        {
            // The small front sphere first, the large back one after it.
            GLScene s;
            GLSphere(QString(), &s, Eigen::Vector3d(0.5, 0, 1.2), 0.4, column(blue), false, 100);
            GLSphere(QString(), &s, Eigen::Vector3d(0, 0, 0), 1.0, column(red), false, 100);
            const QImage image = draw(s);
            shows(at(image, frame.projection, Eigen::Vector3d(0.5, 0, 0)), blue);
            shows(at(image, frame.projection, Eigen::Vector3d(-0.5, 0, 0)), red);
        }
        {
            // A cube of side 1.6 about the centre of a unit sphere: its front face (z 0.8) is behind the
            // sphere's surface at the middle and in front of it at x 0.7 (z 0.71).
            GLScene s;
            GLSphere(QString(), &s, zero, 1.0, column(red), false, 100);
            GLCube(QString(), &s, zero, 1.6, green, 100);
            const QImage image = draw(s);
            shows(at(image, frame.projection, Eigen::Vector3d(0, 0.05, 0)), red);
            shows(at(image, frame.projection, Eigen::Vector3d(0.72, 0.05, 0)), green);
        }
    }
}

// Left to itself the renderer draws impostors only on a software rasteriser, and there only once the
// meshes of the atoms drawn would be many triangles, whether the count coarsens them or not; a few atoms
// keep their meshes, and so do atoms on a graphics card.
TEST_F(Render, ImpostorsOnlyWhereMeshesWouldBeManyTrianglesInASoftwareFrame)
{
    const char* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    const bool software = name && glsamples::isSoftwareRenderer(QString::fromLatin1(name));
    // Atoms 20 px across their radius, 0.2 apart in rows of 20: the size asks for 32 steps (1984 triangles).
    const int bySize = spheremesh::detailSteps(100, 0, 20);
    ASSERT_EQ(bySize, 32);
    struct Case
    {
        int count;
        bool coarsened; // by the frame's triangle budget
        bool impostors; // on a software rasteriser
    } cases[] = {
        {4000, true, true},   // the budget allows 1500 triangles each (27 steps)
        {1000, false, true},  // 32 steps: 2 million triangles
        {8, false, false},    // 16,000 triangles
        {1, false, false},
    };
    for (const Case& c : cases) {
        GLScene s;
        for (int i = 0; i < c.count; ++i)
            GLSphere(QString(), &s,
                     Eigen::Vector3d((i % 20) * 0.2 - 1.9, (i / 20 % 20) * 0.2 - 1.9, (i / 400) * 0.1 - 0.5),
                     0.4, column(Eigen::Vector4d(1, 0, 0, 1)), false, 100);
        ASSERT_EQ(spheremesh::detailSteps(100, c.count, 20) < bySize, c.coarsened) << c.count;
        renderer->setSphereShape(SceneRenderer::SphereShape::Automatic);
        draw(s);
        EXPECT_EQ(renderer->drewImpostors(), software && c.impostors) << c.count;
        EXPECT_EQ(renderer->spheresDrawn(), c.count);
        if (!renderer->drewImpostors()) {
            EXPECT_EQ(renderer->sphereSteps(), spheremesh::detailSteps(100, c.count, 20)) << c.count;
        }
        // Meshes asked for are meshes.
        renderer->setSphereShape(SceneRenderer::SphereShape::Meshes);
        draw(s);
        EXPECT_FALSE(renderer->drewImpostors()) << c.count;
        EXPECT_EQ(renderer->sphereSteps(), spheremesh::detailSteps(100, c.count, 20)) << c.count;
    }
}

// An atom whose centre lies past the edge of the view still shows the part of it inside, drawn either way.
TEST_F(Render, ImpostorsPastTheEdgeShowTheirInside)
{
    GLScene s;
    GLSphere(QString(), &s, Eigen::Vector3d(2.2, 0, 0), 0.5, column(Eigen::Vector4d(1, 0, 0, 1)), false, 100);
    GLSphere(QString(), &s, Eigen::Vector3d(0, -2.3, 0), 0.5, column(Eigen::Vector4d(1, 0, 0, 1)), false,
             100);
    for (SceneRenderer::SphereShape shape :
         {SceneRenderer::SphereShape::Meshes, SceneRenderer::SphereShape::Impostors}) {
        renderer->setSphereShape(shape);
        const QImage image = draw(s);
        EXPECT_GT(at(image, frame.projection, Eigen::Vector3d(1.9, 0, 0)).red(), 60) << int(shape);
        EXPECT_GT(at(image, frame.projection, Eigen::Vector3d(0, -1.95, 0)).red(), 60) << int(shape);
    }
}

// A large block zoomed in until its atoms are wider than a point may be, as the wheel's eighth step on a
// cell of some 190,000 atoms makes them: the few atoms on screen are drawn alone, and the front atom shows
// its disc, the pixels where a ray through each pixel meets it before any neighbour, to a pixel along
// the rim. On a software rasteriser the automatic choice draws impostor squares there.
TEST_F(Render, ZoomedLargeBlockDrawsRoundAtoms)
{
    const int n = 600;
    useSide(n);
    GLfloat range[2] = {1, 1};
    context->functions()->glGetFloatv(0x846E, range); // GL_ALIASED_POINT_SIZE_RANGE
    const char* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    const bool software = name && glsamples::isSoftwareRenderer(QString::fromLatin1(name));

    GLScene s;
    s.sceneRotation =
        (Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()))
            .toRotationMatrix();
    const scenechecks::ZoomedBlock block = scenechecks::addZoomedBlock(s);
    // The box centred on the front atom, 170 pixels across its radius.
    const double pixelRadius = 170, half = block.radius * (n / 2.0) / pixelRadius;
    const Eigen::Vector3d c = block.view[block.front];
    const QImage expected = scenechecks::frontAtomPixels(block, half, n);
    int shows = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            shows += scenechecks::bluish(expected, x, y);
    ASSERT_GT(shows, 3.14159265358979 * pixelRadius * pixelRadius / 2); // most of the disc is in front

    for (SceneRenderer::SphereShape shape : {SceneRenderer::SphereShape::Automatic, SceneRenderer::SphereShape::Meshes}) {
        renderer->setSphereShape(shape);
        frame = SceneRenderer::frameFor(s, c.x() - half, c.x() + half, c.y() - half, c.y() + half, 1.0);
        frame.clearColor = Qt::black;
        renderer->draw(s, frame);
        const QImage image = pixels();
        const int drawn = renderer->spheresDrawn();
        EXPECT_GT(drawn, 0);
        EXPECT_LT(drawn, int(block.view.size()) / 100) << int(shape);
        EXPECT_EQ(scenechecks::farApart(expected, image, scenechecks::bluish), 0) << int(shape);
        // Against a rim of 2 pi 170 = 1070 pixels.
        EXPECT_LT(scenechecks::differing(expected, image, scenechecks::bluish), 500) << int(shape);
        if (shape == SceneRenderer::SphereShape::Meshes) {
            EXPECT_FALSE(renderer->drewImpostors());
            EXPECT_GE(renderer->sphereSteps(), 40);
        } else if (software) {
            // The on-screen atoms' meshes would be over a million triangles, and a point cannot hold them.
            const int steps = spheremesh::detailSteps(100, drawn, pixelRadius);
            ASSERT_GT(drawn * spheremesh::triangles(steps), 1000000) << drawn << " atoms of " << steps << " steps";
            EXPECT_TRUE(renderer->drewImpostors());
            EXPECT_GT(2 * pixelRadius + 1, range[1]);
        }
    }
}
