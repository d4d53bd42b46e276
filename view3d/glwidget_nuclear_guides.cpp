// Nuclear scene: the phase's guides to the eye and its lattice planes.
#include "glbond.h"
#include "glplane.h"
#include "glscene.h"
#include "glsphere.h"
#include "glspin.h"
#include "gltube.h"
#include "scene_settings.h"
#include "scene_steps.h"

#include "model/guidetotheeye.h"
#include "model/magmode.h"

using namespace scenebuild;

namespace {

constexpr double kPi = 3.141592653589793;

// A flat polygon given in Cartesian coordinates, drawn at its centre (shifted by the block centre).
void drawPolygon(GLScene& scene, const Plane& plane, const BlockFrame& frame, bool oriented,
                 const Eigen::Vector3d& reference, const Eigen::Vector4d& colour)
{
    // The corners are stored relative to the centre, and the centre is then moved by the block
    // centre. With the centre at (1, 1, 0), the vertex (2, 1, 0) becomes (1, 0, 0).
    std::vector<Eigen::Vector3d> corners;
    corners.reserve(plane.vertices.size());
    for (const Eigen::Vector3d& v : plane.vertices)
        corners.push_back(v - plane.centre);
    scene.addActor(
        new GLPlane(QString(), &scene, oriented, plane.centre - frame.centre, corners, reference, colour, 100));
}

} // namespace

// The type string of each guide selects one branch, and the same fields (number1 to number4,
// vector1, vector2, flag) are used differently in each. A type that matches no branch draws
// nothing but has still been charged.
void scenesteps::drawGuides(GLScene& scene, const MagMode& phase, const BlockFrame& frame,
                            const SceneSettings& settings, bool dark, Budget& budget)
{
    const int res = settings.objectResolution;
    const std::vector<GuideToTheEye> guides = phase.plotControls.guides;
    // Reference point for the polygons drawn with oriented false. The faces of a box pass true and
    // the position of the guide instead.
    const Eigen::Vector3d farBelow(0, 0, -100);
    for (const GuideToTheEye& g : guides) {
        // A flat charge, taken before the type is looked at. A refusal ends all remaining guides.
        if (!budget.take(3, QStringLiteral("guides to the eye"))) break;
        const Eigen::Vector3d S = frame.scene(g.position);
        const double r = g.number1;
        const Eigen::Vector4d c1 = colorFraction(g.color1), c2 = colorFraction(g.color2);
        // Here the vectors are taken as directions along the axes. The cylinder branch does not
        // use v1 and v2, because it reads the same fields as positions.
        const Eigen::Vector3d v1 = frame.alongAxes(g.vector1), v2 = frame.alongAxes(g.vector2);
        if (g.type == QLatin1String("sphere")) {
            Eigen::MatrixXd colour(4, 1);
            colour.col(0) = c1;
            // Same scale as for atoms: a number1 of 20 gives a radius of 0.5.
            const double radius = r * 0.25 / 10;
            auto* sphere = new GLSphere(QString(), &scene, S, radius, colour, false, res);
            sphere->labelOffset = Eigen::Vector3d::Constant(radius + 0.01);
            sphere->pickingText = positionText(g.position);
            scene.addActor(sphere);
        } else if (g.type == QLatin1String("arrow")) {
            // The rounding affects the text alone; the arrow stands at the unrounded position.
            const QString text = QStringLiteral("(%1 %2 %3)")
                                     .arg(number(roundTo(g.position.x(), 2)), number(roundTo(g.position.y(), 2)),
                                          number(roundTo(g.position.z(), 2)));
            GLSpin(QStringLiteral("arrow"), &scene, S, v1, r, g.number2, g.number3, c1, false, text, dark, res);
        } else if (g.type == QLatin1String("cylinder")) {
            // vector1 and vector2 are the two end points, so they go through frame.scene; the
            // position of the guide plays no part. The caps are separate actors added after the
            // body.
            const CylinderDraw d = cylinderGuide(frame.scene(g.vector1), frame.scene(g.vector2), r, c1, c2, g.flag);
            auto* bond = new GLBond(QString(), &scene, d.centre, d.axis, r, d.colour1, d.colour2, d.split, res);
            bond->pickingText = QStringLiteral("cylinder");
            scene.addActor(bond);
            for (const EnvelopeDraw& cap : d.caps)
                scene.addActor(new GLEnvelope(QString(), &scene, cap.centre, cap.A, cap.B, cap.u, cap.v, cap.colour, res));
        } else if (g.type == QLatin1String("ellipse")) {
            scene.addActor(new GLEnvelope(QStringLiteral("ellipse"), &scene, S, 2 * v1, 2 * v2, 2 * v1, 2 * v2, c1, res));
        } else if (g.type == QLatin1String("torus")) {
            // A torus uses the same GLSpiral as the spiral branch, with 0, 1 and 0 where that one
            // passes number2, number3 and number4, with halved vectors, and with the first colour
            // given twice.
            GLSpiral(QStringLiteral("spiral"), &scene, S, v1 / 2, v2 / 2, r, 0, 1, 0, c1, c1, res);
        } else if (g.type == QLatin1String("spiral")) {
            GLSpiral(QStringLiteral("spiral"), &scene, S, v1, v2, g.number1, g.number2, g.number3, g.number4, c1, c2, res);
        } else if (g.type == QLatin1String("sine")) {
            // number3 is not read for this type.
            GLSine(QStringLiteral("sine"), &scene, S, v1 / kPi, v2, g.number1, g.number2, g.number4, c1, c2, res);
        } else if (g.type == QLatin1String("plane")) {
            const std::vector<Plane> polygons = guidePolygons(g, phase);
            // Only the first polygon is drawn. The test matters because front() on an empty vector
            // is undefined.
            if (!polygons.empty()) drawPolygon(scene, polygons.front(), frame, false, farBelow, c1);
        } else if (g.type == QLatin1String("hkl plane")) {
            bool capped = false;
            // For this type the position holds the plane indices h, k and l, not a point, so S is
            // not used. The search stops at kMaxLatticePlanes and reports this through capped.
            const std::vector<Plane> planes = latticePlanes(frame, g.position, g.flag, kMaxLatticePlanes, &capped);
            if (capped)
                budget.warnings << QStringLiteral("Lattice planes (%1 %2 %3): only the first %4 are drawn.")
                                       .arg(number(g.position.x()), number(g.position.y()), number(g.position.z()))
                                       .arg(kMaxLatticePlanes);
            // Charged on top of the flat 3, so ten planes cost 13 in all. A refusal skips only
            // this guide, and smaller ones after it may still fit.
            if (!budget.take(static_cast<long long>(planes.size()), QStringLiteral("lattice planes"))) continue;
            for (const Plane& p : planes)
                drawPolygon(scene, p, frame, false, farBelow, c1);
        } else if (g.type == QLatin1String("box")) {
            // Each face gets the position of the guide as its reference point, unlike the single
            // planes above.
            for (const Plane& p : guidePolygons(g, phase))
                drawPolygon(scene, p, frame, true, S, c1);
        } else if (g.type == QLatin1String("text")) {
            // The scene receives a heap copy, since the guide in this loop belongs to a local
            // vector that ends with the function. The position of the copy is already in scene
            // coordinates and must not be converted again.
            auto* copy = new GuideToTheEye(g);
            copy->position = S;
            scene.addText(copy);
        }
    }
}
