// The structure view's builders on real phases made by the core: fillBoxNuclear and fillBoxMagnetic fill a
// shown GLWidget's scene, which it draws. Each picture is left in the run's temporary folder (or where
// QUORVEX_SCREENSHOTS names, builders_*.png) for a person to look at; the checks count what the builders made.
#include "gl_test_support.h"
#include "view_fixture.h"
#include "view3d/glellipsoid.h"
#include "view3d/glplane.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glspin.h"
#include "view3d/gltube.h"
#include "view3d/glbond.h"
#include "view3d/glwidget.h"
#include "view3d/scene_settings.h"

#include "model/atominfo.h"
#include "model/guidetotheeye.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "symmetry/symmetry_operator.h"

#include <QImage>
#include <QSettings>
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using Eigen::Vector3d;

namespace {

constexpr int kSize = 520;

AtomInfo* addSite(MagMode& p, const std::string& element, const Vector3d& r, const RgbaColor& colour, int size)
{
    AtomInfo* s = new AtomInfo(element, r, 1.0, 0.0, 1.0, 0.5);
    s->name = element;
    s->siteIndex = int(p.sites.size());
    p.sites.push_back(s);
    p.plotControls.show.push_back(true);
    p.plotControls.colors.push_back(colour);
    p.plotControls.atomScale.push_back(size);
    p.plotControls.spinScale.push_back(1.0);
    return s;
}

void setCell(MagMode& p, double a, double b, double c, double alpha, double beta, double gamma)
{
    p.setCell(a, b, c, alpha, beta, gamma);
}

template <class T>
int countOf(const std::map<int, GLObject*>& objects)
{
    int n = 0;
    for (const auto& o : objects)
        n += dynamic_cast<T*>(o.second) != nullptr;
    return n;
}

class Builders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!glTestDisplay()) GTEST_SKIP() << "no display: OpenGL is not available";
        shown = std::make_unique<viewtest::ShownView>(kSize, kSize);
        ASSERT_TRUE(shown->exposed);
        view = shown->view.get();
    }
    void TearDown() override { shown.reset(); }

    void setBlock(const Vector3d& lo, const Vector3d& hi)
    {
        view->cellBoundaryA = QCPRange(lo.x(), hi.x());
        view->cellBoundaryB = QCPRange(lo.y(), hi.y());
        view->cellBoundaryC = QCPRange(lo.z(), hi.z());
    }

    // The view turned for a three-quarter look, the whole block in the box; the picture is saved.
    QImage draw(const QString& name, double tiltX = -62, double turnZ = -28, double zoom = 0.62)
    {
        // The longest body diagonal of the block.
        const Vector3d A = view->cellA * (view->cellBoundaryA.upper - view->cellBoundaryA.lower),
                       B = view->cellB * (view->cellBoundaryB.upper - view->cellBoundaryB.lower),
                       C = view->cellC * (view->cellBoundaryC.upper - view->cellBoundaryC.lower);
        double diagonal = 0;
        for (double sb : {-1.0, 1.0})
            for (double sc : {-1.0, 1.0})
                diagonal = std::max(diagonal, (A + sb * B + sc * C).norm());
        const double h = zoom * diagonal;
        view->setbox(-h, h, -h, h, view->getbox()[4], view->getbox()[5]);
        view->setViewRotation(RotX(tiltX) * RotZ(turnZ));
        return viewtest::grab(*view, QStringLiteral("builders_") + name);
    }

    // Pixels within a tolerance of a colour, channel by channel.
    static int pixelsLike(const QImage& image, const QColor& colour, int tolerance = 40)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += std::abs(c.red() - colour.red()) < tolerance && std::abs(c.green() - colour.green()) < tolerance &&
                     std::abs(c.blue() - colour.blue()) < tolerance;
            }
        return n;
    }
    static int nonBackground(const QImage& image) { return image.width() * image.height() - pixelsLike(image, Qt::white, 3); }

    std::unique_ptr<viewtest::ShownView> shown;
    GLWidget* view = nullptr;
};

} // namespace

TEST_F(Builders, ClosedOctahedraAroundEveryCation)
{
    // Cubic perovskite: Ti in the centre, O on the face centres, Sr at the corners; Ti-O 1.95 Angstrom.
    MagMode p;
    setCell(p, 3.9, 3.9, 3.9, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    addSite(p, "SR", Vector3d(0, 0, 0), RgbaColor(60, 180, 75), 12);
    addSite(p, "TI", Vector3d(0.5, 0.5, 0.5), RgbaColor(70, 110, 230), 8);
    for (const Vector3d& o : {Vector3d(0, 0.5, 0.5), Vector3d(0.5, 0, 0.5), Vector3d(0.5, 0.5, 0)})
        addSite(p, "O", o, RgbaColor(220, 40, 40), 6);
    p.gencell();
    // Kinds: element numbers 0 SR, 1 TI, 2 O. Polyhedron style 2 (face and edge colour of Ti), face alpha 150.
    p.plotControls.bonds = Eigen::MatrixXd::Zero(1, 26);
    p.plotControls.bonds.row(0) << 1, 2, 1.9, 2.0, 3, 0, 0, 0, 0, 0, 0, 255, 0.06, 1, 2, 0, 0, 0, 150, 0.1, 0, 0, 0,
        255, 0.03, 0;
    setBlock(Vector3d::Zero(), Vector3d(2, 2, 1));
    SceneSettings settings;
    settings.plotLegend = false;
    view->fillBoxNuclear(p, settings);
    ASSERT_GT(view->cellA.norm(), 0) << "setcell gave no cell";
    // Four Ti in the block, every O neighbour inside: 4 octahedra of 8 faces and 12 edges, 6 bonds each.
    // The bond search is the view's; the phase keeps no results of it.
    EXPECT_TRUE(p.plotControls.allBondCenters.empty());
    EXPECT_EQ(p.findBonds(0, 0, 2, 0, 2, 0, 1).centres.size(), 4u);
    EXPECT_EQ(countOf<GLPlane>(view->scene.transparentActors), 32);
    int bonds = 0, edges = 0;
    for (const auto& o : view->scene.actors)
        if (auto* b = dynamic_cast<GLBond*>(o.second)) {
            if (b->pickingText.contains(QStringLiteral(" bond, ")))
                ++bonds;
            else if (std::abs(b->radius - 0.03) < 1e-12)
                ++edges;
        }
    EXPECT_EQ(bonds, 24);
    EXPECT_EQ(edges, 48);
    const QImage image = draw(QStringLiteral("octahedra"));
    EXPECT_GT(nonBackground(image), kSize * kSize / 20);
}

TEST_F(Builders, ThermalEllipsoidsTurnedBySymmetry)
{
    // Monoclinic 2/m, unique axis b, one general site with an elongated displacement tensor.
    MagMode p;
    setCell(p, 5.1, 6.3, 7.2, 90, 104.5, 90);
    Eigen::Matrix3d two, m;
    two << -1, 0, 0, 0, 1, 0, 0, 0, -1;
    m << 1, 0, 0, 0, -1, 0, 0, 0, 1;
    p.operators = {Symmetry_operator(), Symmetry_operator(two, Vector3d::Zero(), 1),
                   Symmetry_operator(-Eigen::Matrix3d::Identity(), Vector3d::Zero(), 1),
                   Symmetry_operator(m, Vector3d::Zero(), 1)};
    p.rebuildCell = true;
    AtomInfo* s = addSite(p, "FE", Vector3d(0.21, 0.23, 0.3), RgbaColor(230, 140, 30), 4);
    s->aniso = true;
    s->Baniso.edit() << 0.05, 0.012, 0.008, 0.012, 0.02, -0.004, 0.008, -0.004, 0.015;
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 4u);
    setBlock(Vector3d::Zero(), Vector3d::Ones());
    SceneSettings settings;
    settings.plotLegend = false;
    view->fillBoxNuclear(p, settings);
    ASSERT_GT(view->cellA.norm(), 0) << "setcell gave no cell";
    std::vector<Eigen::Matrix3d> maps;
    for (const auto& o : view->scene.actors)
        if (auto* e = dynamic_cast<GLEllipsoid*>(o.second)) maps.push_back(e->map);
    ASSERT_EQ(maps.size(), 4u);
    // The atoms related by the two-fold (and the mirror) have turned ellipsoids, the inversion image not.
    int different = 0;
    for (size_t i = 1; i < maps.size(); ++i)
        different += (maps[i] - maps[0]).norm() > 1e-6;
    EXPECT_EQ(different, 2);
    const QImage image = draw(QStringLiteral("monoclinic_ellipsoids"), -75, -15, 0.45);
    EXPECT_GT(pixelsLike(image, QColor(230, 140, 30), 80), 200);
}

TEST_F(Builders, HelixArrowsOnTheirEnvelopes)
{
    MagMode p;
    setCell(p, 4, 5, 6, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    p.numberOfIrreps = 1;
    p.operatorRotations = {Eigen::Matrix3d::Identity()};
    p.operatorTranslations = {Vector3d::Zero()};
    p.operatorMomentMatrices = {Eigen::Matrix3d::Identity()};
    p.operatorPhases = {0.0};
    p.propagationVector = Vector3d(0.125, 0, 0);
    p.propagationVectorStar = {p.propagationVector};
    p.magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Vector3d::Zero())};
    AtomInfo* s = addSite(p, "FE", Vector3d(0.5, 0.5, 0.5), RgbaColor(200, 30, 160), 6);
    s->hasMagneticFormFactor = true;
    s->momentReal = Vector3d(0, 2.5, 0);
    s->momentImag = Vector3d(0, 0, 2.5);
    p.magneticSites = {0};
    p.calcMoment(0);
    p.gencell();
    ASSERT_TRUE(p.genmagcell());
    setBlock(Vector3d::Zero(), Vector3d(8, 1, 1));
    SceneSettings settings;
    settings.plotLegend = false;
    view->fillBoxNuclear(p, settings);
    ASSERT_GT(view->cellA.norm(), 0) << "setcell gave no cell";
    view->fillBoxMagnetic(p, 0, settings);
    // Eight copies along a: eight arrow heads, eight transparent discs.
    EXPECT_EQ(countOf<GLCone>(view->scene.actors), 8);
    EXPECT_EQ(countOf<GLEnvelope>(view->scene.transparentActors), 8);
    for (const auto& o : view->scene.actors) {
        if (auto* cone = dynamic_cast<GLCone*>(o.second)) {
            // Every copy 2.5 Bohr magnetons long; the helix has an imaginary Fourier part.
            EXPECT_TRUE(cone->description.contains(QStringLiteral(",  2.5 ") + QChar(0x03BC) + "B,  Fourier coeff.: ("))
                << cone->description.toStdString();
        }
    }
    const QImage image = draw(QStringLiteral("helix_envelopes"), -60, -58, 0.36);
    EXPECT_GT(pixelsLike(image, QColor(200, 30, 160), 90), 300);

    // Room for three copies of arrow, disc and ring: five of the eight are left out, and said so.
    settings.objectBudget = 9;
    view->scene.deleteAllActors();
    view->fillBoxMagnetic(p, 0, settings);
    EXPECT_EQ(countOf<GLCone>(view->scene.actors), 3);
    EXPECT_EQ(shown->bar.currentMessage(),
              QStringLiteral("The 3-D view draws at most 9 objects: 5 magnetic atom copies left out."));
}

TEST_F(Builders, HexagonalCellWithLatticePlanesAndGuides)
{
    MagMode p;
    setCell(p, 3, 3, 5, 90, 90, 120);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    addSite(p, "CO", Vector3d(1.0 / 3, 2.0 / 3, 0.25), RgbaColor(40, 90, 200), 10);
    p.gencell();
    GuideToTheEye planes(QStringLiteral("hkl plane"));
    planes.position = Vector3d(1, 0, 0);
    planes.flag = true;
    planes.color1 = RgbaColor(255, 200, 0, 110);
    GuideToTheEye arrow(QStringLiteral("arrow"));
    arrow.position = Vector3d(0, 0, 0.5);
    arrow.vector1 = Vector3d(0, 0, 3);
    arrow.number1 = 0.08;
    arrow.number2 = 0.25;
    arrow.number3 = 0.5;
    arrow.color1 = RgbaColor(20, 160, 60);
    GuideToTheEye cylinder(QStringLiteral("cylinder"));
    cylinder.vector1 = Vector3d(0, 2, 0);
    cylinder.vector2 = Vector3d(2, 2, 1);
    cylinder.number1 = 0.12;
    cylinder.color1 = RgbaColor(220, 30, 30);
    cylinder.color2 = RgbaColor(30, 30, 220);
    GuideToTheEye sphere(QStringLiteral("sphere"));
    sphere.position = Vector3d(1, 1, 0.5);
    sphere.number1 = 20;
    sphere.color1 = RgbaColor(120, 120, 120);
    p.plotControls.guides = {planes, arrow, cylinder, sphere};
    setBlock(Vector3d::Zero(), Vector3d(2, 2, 1));
    SceneSettings settings;
    settings.plotLegend = false;
    view->fillBoxNuclear(p, settings);
    ASSERT_GT(view->cellA.norm(), 0) << "setcell gave no cell";
    // Planes x = 0, 1, 2 each close the block's cross-section; the cylinder caps are opaque envelopes.
    EXPECT_EQ(countOf<GLPlane>(view->scene.transparentActors), 3);
    EXPECT_EQ(countOf<GLEnvelope>(view->scene.actors), 2);
    Eigen::Matrix3d A;
    A << view->cellA, view->cellB, view->cellC;
    const Vector3d C = A * Vector3d(1, 1, 0.5);
    std::vector<double> xs;
    for (const auto& o : view->scene.transparentActors)
        if (auto* plane = dynamic_cast<GLPlane*>(o.second)) {
            const Vector3d f = A.inverse() * (plane->position + C);
            xs.push_back(f.x());
            EXPECT_NEAR(f.y(), 1.0, 1e-9);
            EXPECT_NEAR(f.z(), 0.5, 1e-9);
        }
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(xs[size_t(i)], double(i), 1e-9);
    const QImage image = draw(QStringLiteral("hexagonal_planes_guides"), -62, 25);
    EXPECT_GT(nonBackground(image), kSize * kSize / 20);
}

TEST_F(Builders, ABlockBeyondTheBudgetIsCutAndReported)
{
    MagMode p;
    setCell(p, 3, 3, 3, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    addSite(p, "FE", Vector3d(0.5, 0.5, 0.5), RgbaColor(200, 30, 30), 10);
    p.gencell();
    setBlock(Vector3d::Zero(), Vector3d::Constant(40));
    SceneSettings settings;
    settings.plotUnitCell = false;
    settings.objectBudget = 1000;
    view->fillBoxNuclear(p, settings);
    // 64000 copies asked for, 1000 drawn, and the status bar says how many are not.
    EXPECT_EQ(countOf<GLSphere>(view->scene.actors), 1000);
    EXPECT_TRUE(shown->bar.currentMessage().contains(
        QStringLiteral("The 3-D view draws at most 1000 objects: 63000 atom copies left out.")))
        << shown->bar.currentMessage().toStdString();
}

namespace {

// Fe1 at x = 0.1 and a magnetic Fe2 (moment 2 along z) at x = 0.9 in a 4 Angstrom cube, with a bond rule
// of 0.7 .. 0.9 Angstrom that keeps partners outside the block.
bool buildPairAcrossTheFace(MagMode& p)
{
    setCell(p, 4, 4, 4, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    p.numberOfIrreps = 1;
    p.operatorRotations = {Eigen::Matrix3d::Identity()};
    p.operatorTranslations = {Vector3d::Zero()};
    p.operatorMomentMatrices = {Eigen::Matrix3d::Identity()};
    p.operatorPhases = {0.0};
    p.propagationVectorStar = {Vector3d::Zero()};
    p.magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Vector3d::Zero())};
    addSite(p, "FE", Vector3d(0.1, 0.5, 0.5), RgbaColor(30, 30, 200), 10);
    AtomInfo* s = addSite(p, "FE", Vector3d(0.9, 0.5, 0.5), RgbaColor(200, 30, 30), 10);
    s->hasMagneticFormFactor = true;
    s->momentReal = Vector3d(0, 0, 2);
    p.magneticSites = {1};
    p.calcMoment(0);
    p.gencell();
    const bool built = p.genmagcell();
    p.plotControls.bonds = Eigen::MatrixXd::Zero(1, 26);
    p.plotControls.bonds.row(0) << 0, 0, 0.7, 0.9, 0, 0, 0, 0, 0, 0, 0, 255, 0.05, 1, 0, 0, 0, 0, 255, 0, 0, 0, 0,
        255, 0, 1;
    return built;
}

} // namespace

TEST_F(Builders, OutsideAtomsOfABondRuleCarryTheirMomentOnce)
{
    // Fe1 at x = 0.1 and Fe2 at x = 0.9, 0.8 Angstrom apart across the cell face: each has its bond partner
    // outside the block 0..1, which the rule keeps (add flag). The nuclear scene draws spheres there, the
    // magnetic scene an arrow on the outside copy of the magnetic Fe2, once.
    MagMode p;
    ASSERT_TRUE(buildPairAcrossTheFace(p));
    setBlock(Vector3d::Zero(), Vector3d::Ones());
    SceneSettings settings;
    settings.plotLegend = false;
    settings.plotUnitCell = false;
    view->fillBoxNuclear(p, settings);
    // The outside atoms are the view's, kept for the magnetic build; the phase holds none of them.
    ASSERT_EQ(view->bondExtraAtoms.size(), 1u);
    ASSERT_EQ(view->bondExtraAtoms[0].rows(), 2);
    EXPECT_TRUE(p.plotControls.allExtraAtoms.empty());
    EXPECT_EQ(countOf<GLSphere>(view->scene.actors), 4); // two in the block, two outside
    view->fillBoxMagnetic(p, 0, settings);
    EXPECT_EQ(countOf<GLCone>(view->scene.actors), 2);
    // A domain that does not exist draws nothing more.
    view->fillBoxMagnetic(p, 3, settings);
    EXPECT_EQ(countOf<GLCone>(view->scene.actors), 2);
}

TEST_F(Builders, MagnetisationDensityOnlyForAPositiveSpinScale)
{
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    p.numberOfIrreps = 1;
    p.operatorRotations = {Eigen::Matrix3d::Identity()};
    p.operatorTranslations = {Vector3d::Zero()};
    p.operatorMomentMatrices = {Eigen::Matrix3d::Identity()};
    p.operatorPhases = {0.0};
    p.propagationVectorStar = {Vector3d::Zero()};
    p.magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Vector3d::Zero())};
    AtomInfo* s = addSite(p, "FE", Vector3d(0.5, 0.5, 0.5), RgbaColor(200, 30, 30), 10);
    s->hasMagneticFormFactor = true;
    s->momentReal = Vector3d(0, 0, 2);
    s->multipoles.edit().expansionType = QStringLiteral("multipole expansion");
    s->multipoles.edit().monopoles << 1.0, 0.0;
    s->multipoles.edit().quadrupoles << 0, 0, 0.4, 0, 0;
    p.magneticSites = {0};
    p.calcMoment(0);
    p.gencell();
    ASSERT_TRUE(p.genmagcell());
    setBlock(Vector3d::Zero(), Vector3d::Ones());
    SceneSettings settings;
    settings.plotmps = true;
    settings.plotspins = false;
    for (double spinScale : {1.0, 0.0, -1.0}) {
        view->scene.deleteAllActors();
        p.plotControls.spinScale[0] = spinScale;
        view->fillBoxNuclear(p, settings);
        const int before = view->scene.meshVertexCount;
        view->fillBoxMagnetic(p, 0, settings);
        EXPECT_EQ(view->scene.meshVertexCount > before, spinScale > 0) << spinScale;
        for (float v : view->scene.meshVertices)
            ASSERT_TRUE(std::isfinite(v)) << spinScale;
    }
}

TEST_F(Builders, EveryGuideKindDrawsSomethingFinite)
{
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    p.gencell();
    std::vector<GuideToTheEye> guides;
    for (const char* type : {"sphere", "arrow", "cylinder", "ellipse", "torus", "spiral", "sine", "plane", "box",
                             "text", "hkl plane", "unknown"}) {
        GuideToTheEye g{QString::fromLatin1(type)};
        g.position = std::string(type) == "hkl plane" ? Vector3d(1, 1, 0) : Vector3d(0.5, 0.5, 0.5);
        g.vector1 = Vector3d(0.5, 0, 0);
        g.vector2 = Vector3d(0, 0.5, 0.5);
        g.number1 = 0.1;
        g.number2 = 2;
        g.number3 = 3;
        g.color1 = RgbaColor(10, 120, 200);
        g.color2 = RgbaColor(200, 120, 10);
        g.calcVectors(4, 4, 4, 90, 90, 90);
        if (g.type == "plane") {
            g.points = {Vector3d(0, 0, 0.5), Vector3d(1, 0, 0.5), Vector3d(1, 1, 0.5), Vector3d(0, 1, 0.5)};
            ASSERT_TRUE(g.checkAndReorderPoints());
        }
        if (g.type == "box") {
            g.vector1 = Vector3d(0.5, 0.5, 0.5); // edge lengths along a, b, c
            g.createBox();
            ASSERT_EQ(g.planes.size(), 6u);
        }
        guides.push_back(g);
    }
    p.plotControls.guides = guides;
    setBlock(Vector3d::Zero(), Vector3d::Ones());
    SceneSettings settings;
    settings.plotUnitCell = false;
    settings.plotLegend = false;
    view->fillBoxNuclear(p, settings);
    EXPECT_EQ(view->scene.texts.size(), 1u);
    EXPECT_GE(countOf<GLPlane>(view->scene.actors) + countOf<GLPlane>(view->scene.transparentActors), 1 + 6 + 1);
    EXPECT_GT(view->scene.meshVertexCount, 0); // tubes of the torus, spiral and sine
    for (float v : view->scene.meshVertices)
        ASSERT_TRUE(std::isfinite(v));
    draw(QStringLiteral("guides"));
    // Without the guide setting nothing of them is drawn.
    view->scene.deleteAllActors();
    settings.plotGTTE = false;
    view->fillBoxNuclear(p, settings);
    EXPECT_EQ(view->scene.texts.size(), 0u);
    EXPECT_EQ(view->scene.meshVertexCount, 0);
}

namespace {

// Instance colour (color1) of bond record k of a scene.
Eigen::Vector4d bondColour(const GLScene& s, int k)
{
    const float* p = &s.instances[1][size_t(s.instanceSize * k + 32)];
    return Eigen::Vector4d(p[0], p[1], p[2], p[3]);
}

// What a build could have written into a phase: its cell and derived values, sites and plot options.
struct PhaseState
{
    std::array<double, 6> cell;
    double volume;
    std::array<Eigen::Vector3d, 3> real, reciprocal;
    std::vector<Eigen::Vector3d> positions;
    size_t cellAtoms;
    QMap<int, QString> names;
    size_t centres, neighbours, allCentres, allNeighbours, allExtra;
    Eigen::Index extra;
    QList<int> open;
    Eigen::MatrixXd bonds;
    std::vector<bool> show;

    explicit PhaseState(const MagMode& p)
        : cell(p.cell()), volume(p.volume), real(p.realBasisVectors), reciprocal(p.reciprocalBasisVectors),
          cellAtoms(p.cellAtoms.size()), names(p.plotControls.siteNames),
          centres(p.plotControls.bondCenters.size()), neighbours(p.plotControls.bondNeighbours.size()),
          allCentres(p.plotControls.allBondCenters.size()), allNeighbours(p.plotControls.allBondNeighbours.size()),
          allExtra(p.plotControls.allExtraAtoms.size()), extra(p.plotControls.extraAtoms.rows()),
          open(p.plotControls.openCenters), bonds(p.plotControls.bonds), show(p.plotControls.show)
    {
        for (const AtomInfo* s : p.sites)
            positions.push_back(s->position);
    }
    bool operator==(const PhaseState& o) const
    {
        return cell == o.cell && volume == o.volume && real == o.real && reciprocal == o.reciprocal &&
               positions == o.positions && cellAtoms == o.cellAtoms && names == o.names && centres == o.centres &&
               neighbours == o.neighbours && allCentres == o.allCentres && allNeighbours == o.allNeighbours &&
               allExtra == o.allExtra && extra == o.extra && open == o.open && bonds == o.bonds && show == o.show;
    }
};

} // namespace

// Both builders take the phase as const and leave it as it was; the dark edges and the atom names follow
// the settings record, while the settings store holds the contrary.
TEST_F(Builders, ABuildReadsTheConstPhaseAndTheSettingsRecordOnly)
{
    MagMode p;
    ASSERT_TRUE(buildPairAcrossTheFace(p));
    setBlock(Vector3d::Zero(), Vector3d::Ones());
    const MagMode& shownPhase = p;
    const PhaseState before(shownPhase);

    for (bool dark : {true, false}) {
        {
            QSettings store;
            store.setValue("Quorvex/view/darkMode", !dark);
            store.setValue("Quorvex/plot/plotAtomLabels", !dark);
        }
        SceneSettings settings;
        settings.plotLegend = false;
        settings.plotatoms = false;
        settings.plotBonds = false;
        settings.plotColoredCell = false;
        settings.darkMode = dark;
        settings.plotAtomLabels = dark;
        view->scene.deleteAllActors();
        view->fillBoxNuclear(shownPhase, settings);
        view->fillBoxMagnetic(shownPhase, 0, settings);
        EXPECT_EQ(view->showAtomLabels, dark);
        ASSERT_GT(view->scene.instanceCount[1], 0);
        EXPECT_EQ(bondColour(view->scene, 0), dark ? Eigen::Vector4d(0.5, 0.5, 0.5, 1) : Eigen::Vector4d(0, 0, 0, 1))
            << dark;
        EXPECT_EQ(countOf<GLCone>(view->scene.actors), 2); // the moment and its copy outside the block
        EXPECT_TRUE(PhaseState(shownPhase) == before) << dark;
    }
    QSettings().clear();
}
