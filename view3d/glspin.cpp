/*
 * Builds an arrow from a bond, discs and a cone, laid out along the moment. The constructor keeps
 * only the instance indices of shaft and caps and hands the head of a full-length arrow to
 * label(), where the role picks the label's offset and colour and the place of registration. Shaft
 * and caps are made before the head because it stores their indices.
 */
#include "glspin.h"

#include "glbond.h"
#include "glscene.h"
#include "scenewriter.h"

#include <cmath>

namespace {

// Shift of the label away from the arrow, by the axis the name stands for.
Eigen::Vector3d shiftOf(const QString& name)
{
    // Only the first letter after an optional minus counts: "-k" and "b*" both give (1, 0, 1).
    // Other names, and an empty one, give no shift.
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('-'))) n.remove(0, 1);
    const QChar letter = n.isEmpty() ? QChar() : n.at(0);
    if (letter == QLatin1Char('a') || letter == QLatin1Char('x') || letter == QLatin1Char('h'))
        return Eigen::Vector3d(0, 1, 1);
    if (letter == QLatin1Char('b') || letter == QLatin1Char('y') || letter == QLatin1Char('k'))
        return Eigen::Vector3d(1, 0, 1);
    if (letter == QLatin1Char('c') || letter == QLatin1Char('z') || letter == QLatin1Char('l'))
        return Eigen::Vector3d(1, 1, 0);
    return Eigen::Vector3d::Zero();
}

// A transparent part outside the maps would lose its triangles at the first depth ordering.
template <class T>
int keep(GLScene* scene, T* part)
{
    // Read first, since an opaque part is deleted below; the caller gets only this index.
    const int index = part->instanceIndex;
    if (part->meshGroup == GLScene::Transparent)
        scene->addActor(part);
    else
        delete part;
    return index;
}

} // namespace

GLSpin::GLSpin(const QString& name, GLScene* scene, const Eigen::Vector3d& position, const Eigen::Vector3d& moment,
               double radius, double coneRadius, double coneLength, const Eigen::Vector4d& color, bool showLabel,
               const QString& description, bool darkBackground, int resolution, ArrowRole role)
    : showLabel(showLabel)
{
    const double M = moment.norm();
    // The negated test rejects a NaN length as well as zero, so the division by M below is
    // defined; head stays null on this return.
    if (!scene || !(M > 0) || !scenewriter::drawable(moment) || !scenewriter::drawable(position) ||
        !scenewriter::drawable(coneLength))
        return;
    const SceneLayer layer = role == ArrowRole::InsetAxis ? SceneLayer::AxesInset : SceneLayer::Main;
    const Eigen::Vector3d u = moment / M;
    const double L = coneLength, R = coneRadius;
    const Eigen::Vector3d none = Eigen::Vector3d::Zero();

    // The head is not shrunk to a short moment: a moment of 3 with L = 5 gives a cone from -2.5 to
    // 2.5 about the position. It gets no label, and the role affects only its layer.
    if (M <= L) {
        const Eigen::Vector3d B = position - (L / 2) * u;
        const int cap = keep(scene, new GLDisk(QString(), scene, B, moment, color, R, resolution, layer));
        head = new GLCone(name, scene, B, -moment, R, L, color, resolution, none, none, layer);
        head->headCapInstance = cap;
        head->description = description;
        scene->addActor(head);
        return;
    }
    // With M = 10 and L = 2 the tail T is at -5 and the head's base H at 3; the shaft, centred at
    // -1 and 8 long, fills the space between.
    const Eigen::Vector3d T = position - (M / 2) * u, H = position + (M / 2 - L) * u;
    const int shaft = keep(scene, new GLBond(name, scene, position - (L / 2) * u, (L - M) * u, radius, color, color,
                                             false, resolution, layer));
    const int tail = keep(scene, new GLDisk(name, scene, T, moment, color, radius, resolution, layer));
    // A head without length becomes a flat disc; head stays null and label() is not reached.
    if (std::abs(L) < 0.001) {
        keep(scene, new GLDisk(name, scene, H, -moment, color, R, resolution, layer));
        return;
    }
    const int cap = keep(scene, new GLDisk(name, scene, H, moment, color, R, resolution, layer));
    head = new GLCone(name, scene, H, -moment, R, L, color, resolution, none, none, layer);
    head->shaftInstance = shaft;
    head->tailCapInstance = tail;
    head->headCapInstance = cap;
    label(scene, head, u, R, L, darkBackground, description, role);
}

void GLSpin::label(GLScene* scene, GLCone* cone, const Eigen::Vector3d& u, double R, double L, bool darkBackground,
                   const QString& description, ArrowRole role)
{
    const int P = fontPixelSize(QFont());
    const double s = 0.0075 * P;
    // The label lies 1.2 head lengths along the arrow, 2.4 for L = 2; w then moves it sideways,
    // scaled by font size (s) or by cone radius.
    const Eigen::Vector3d O = 1.2 * L * u, w = shiftOf(cone->name);
    const Eigen::Vector4d black(0, 0, 0, 1), white(1, 1, 1, 1);
    auto contrast = [&] {
        if (darkBackground && cone->hasColor(black)) cone->setTextColor(1, 1, 1, 1);
        if (!darkBackground && cone->hasColor(white)) cone->setTextColor(0, 0, 0, 1);
    };
    auto plainText = [&] {
        if (darkBackground)
            cone->setTextColor(1, 1, 1, 1);
        else
            cone->setTextColor(0, 0, 0, 1);
    };
    auto labelled = [&](const Eigen::Vector3d& offset, bool fontSize) {
        cone->labelOffset = offset;
        cone->showLabel = true;
        if (fontSize && P > 0) cone->labelFont.setPixelSize(P);
    };
    // A head kept out of actors must still be in transparentActors when it writes into the transparent mesh.
    auto unpicked = [&](std::map<int, GLObject*>& map) {
        GLScene::insertNext(map, cone);
        if (cone->meshGroup == GLScene::Transparent) scene->addActor(cone);
    };
    // Roles that return here leave the description unset and register the head through unpicked();
    // those that break go on to addActor below.
    switch (role) {
    case ArrowRole::InsetAxis:
        labelled(O - s * w, true);
        plainText();
        unpicked(scene->axisActors);
        return;
    case ArrowRole::CartesianAxis:
        labelled(O - 1.5 * R * w, true);
        contrast();
        unpicked(scene->labelActors);
        return;
    case ArrowRole::Moment:
        labelled(O, true);
        contrast();
        unpicked(scene->labelActors);
        return;
    case ArrowRole::Reciprocal:
    case ArrowRole::NegativeReciprocal:
        if (showLabel) {
            // The explicit Vector3d gives both arms of the conditional one type; O - s * w alone
            // is an unevaluated Eigen expression.
            labelled(role == ArrowRole::Reciprocal ? Eigen::Vector3d(O - s * w) : O, true);
            contrast();
        } else {
            cone->name.clear();
        }
        unpicked(scene->labelActors);
        return;
    case ArrowRole::CellAxis:
        if (showLabel) {
            labelled(O - 1.5 * R * w, false);
            plainText();
            GLScene::insertNext(scene->labelActors, cone);
        }
        break;
    case ArrowRole::Plain:
        if (showLabel) {
            labelled(O, false);
            GLScene::insertNext(scene->labelActors, cone);
        }
        break;
    }
    cone->description = description;
    scene->addActor(cone);
}
