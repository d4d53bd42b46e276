// Click selection of atoms, arrow heads and bonds, and the read-outs in the owner's status bar.
#include "glwidget.h"

#include "glbond.h"
#include "glsphere.h"

#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero at n decimals.
double roundTo(double x, int n)
{
    // For x = 2.34567 and n = 3 the scale is 1000: 2345.67 rounds to 2346, which gives 2.346.
    const double scale = std::pow(10.0, n);
    return std::round(x * scale) / scale; // std::round: halves away from zero
}

QString number(double x)
{
    // Six significant digits without trailing zeros: 1.5 reads "1.5", not "1.50000".
    return QString::number(x, 'g', 6);
}

int roundPixel(double x)
{
    // The cast cuts toward zero, so negative values need their own branch: for -2.7, int(-3.7) is
    // -3 and the remainder 0.3 + 0.5 cuts to 0, giving -3. Halves go upward: 2.5 gives 3 and -2.5
    // gives -2. The press handler has to round the same way, since a click is recognised by equal
    // pixels.
    return x >= 0 ? int(x + 0.5) : int(x - 1) + int(x - int(x - 1) + 0.5);
}

QColor swatchOf(const SceneColor& c)
{
    return QColor::fromRgbF(double(c[0]), double(c[1]), double(c[2]));
}

// Switches off the highlight of each object before emptying the list, so the objects must still
// exist. Once the scene has been deleted, use clearSelectionLists, which does not touch them.
template <class T> void deselectAll(std::deque<T*>& list)
{
    for (T* o : list)
        if (o) o->setSelected(false);
    list.clear();
}

template <class T> bool contains(const std::deque<T*>& list, const T* o)
{
    return std::find(list.begin(), list.end(), o) != list.end();
}

// A click selects o alone; a Shift-click appends it, keeping the last `keep` entries. A second Shift-click
// on a listed object keeps the list as it is (no zero distance, no zero-length bond).
template <class T> void pickInto(std::deque<T*>& list, T* o, bool shift, std::size_t keep)
{
    if (!shift) {
        deselectAll(list);
        list.push_back(o);
    } else if (!contains(list, o)) {
        // The oldest entry makes room: with keep = 3 and A, B, C listed, a Shift-click on D leaves
        // B, C, D.
        if (list.size() >= keep) {
            list.front()->setSelected(false);
            list.pop_front();
        }
        list.push_back(o);
    }
    // Needed on each path: a plain click on an object already listed has just switched its
    // highlight off in deselectAll.
    o->setSelected(true);
}

// Degrees between two vectors; the cosine is clamped, since rounding takes that of parallel vectors just
// past 1 (acos would give NaN), and a zero vector gives 0.
double angleBetween(const Eigen::Vector3d& u, const Eigen::Vector3d& w)
{
    const double n = u.norm() * w.norm();
    if (!(n > 0)) return 0.0;
    return std::acos(std::clamp(u.dot(w) / n, -1.0, 1.0)) * 57.29577951308232;
}

Eigen::Vector4d rgba1(const SceneColor& c)
{
    return Eigen::Vector4d(c[0], c[1], c[2], 1.0);
}

// Centre of an arrow from its head: the middle of the shaft-and-head arrow GLSpin draws, or, for an arrow
// no longer than its head (no shaft), the middle of the head itself.
Eigen::Vector3d arrowCentre(const GLCone& cone)
{
    const double n = cone.direction.norm();
    // Without a direction there is no axis to step along, and the division by n below would fail.
    if (!(n > 0)) return cone.position;
    const double L = cone.length;
    return cone.position - (std::min(2 * L - n, L) / 2) * cone.direction / n;
}

// The nearest object of each pickable class under a view point.
struct GLWidgetPick
{
    GLSphere* sphere = nullptr;
    GLCone* cone = nullptr;
    GLBond* bond = nullptr;
    // A larger z is nearer to the viewer. A class without a hit keeps -1e6 and so loses to any
    // real hit.
    double sphereDepth = -1e6, coneDepth = -1e6, bondDepth = -1e6;

    void consider(GLObject* o, const Eigen::Matrix3d& R, double X, double Y)
    {
        // Rotates the point into the view, then compares its distance from the click in the screen
        // plane with reach. Depth is that of the centre, not of the surface, and at equal depth
        // the object found first stays.
        const auto hit = [&](const Eigen::Vector3d& q, double reach, double& best) {
            const Eigen::Vector3d v = R * q;
            if (std::hypot(X - v.x(), Y - v.y()) <= reach && v.z() > best) {
                best = v.z();
                return true;
            }
            return false;
        };
        if (auto* s = dynamic_cast<GLSphere*>(o)) {
            if (hit(s->position, s->radius, sphereDepth)) sphere = s;
        } else if (auto* c = dynamic_cast<GLCone*>(o)) {
            const double n = c->direction.norm();
            // An arrow head is picked within a circle around its middle, half its length in
            // radius. The test on n comes first, so the division is not reached for a zero
            // direction.
            if (n > 0 && hit(c->position - (c->length / 2) * c->direction / n, c->length / 2, coneDepth))
                cone = c;
        } else if (auto* b = dynamic_cast<GLBond*>(o)) {
            // A bond responds within its radius around its midpoint, not along its whole length.
            if (hit(b->position, b->radius, bondDepth)) bond = b;
        }
    }
    bool isBest(const GLObject* o) const { return o && (o == sphere || o == cone || o == bond); }
};

} // namespace

void GLWidget::showReadOut(const QString& text, const QColor& swatch)
{
    // Kept even without a status bar, so the text is there for other uses of the member.
    readOut = text;
    if (!statusBar) return;
    // A label of its own, so that the atom's colour is a swatch while the text keeps the palette's colour
    // (pure blue text on a dark bar cannot be read). A message of others hides it until they clear it.
    if (!readOutLabel || readOutLabel->parentWidget() != statusBar) {
        // The label is a child of the status bar it was made for, so a change of bar needs a new
        // one. On first use the pointer is null and delete does nothing.
        delete readOutLabel;
        readOutLabel = new QLabel(statusBar);
        readOutLabel->setObjectName(QStringLiteral("readOut"));
        readOutLabel->setTextFormat(Qt::RichText);
        statusBar->addWidget(readOutLabel, 1);
    }
    // A temporary message covers the ordinary widgets of the bar, so it has to go before the label
    // can be seen.
    statusBar->clearMessage();
    // The label renders rich text; without the escape, a "<" in a name would be read as markup.
    QString html = text.toHtmlEscaped();
    if (swatch.isValid())
        html = QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;").arg(swatch.name()) + html;
    readOutLabel->setText(text.isEmpty() ? QString() : html);
    readOutLabel->setVisible(!text.isEmpty());
}

void GLWidget::clearSelectionLists()
{
    // The pointers are dropped without a call to setSelected, because the objects they point to no
    // longer exist.
    selectedSpheres.clear();
    selectedCones.clear();
    selectedBonds.clear();
    // The picked objects are gone with the scene: so is what the read-out said about them.
    readOut.clear();
    if (readOutLabel) readOutLabel->hide();
}

// A release on the pressed pixel is a click. It finds the nearest object of each class, updates
// the selection lists with the frontmost one, then derives the read-out and the marker bonds from
// how many objects are listed.
void GLWidget::mouseReleaseEvent(QMouseEvent* e)
{
    const int x = roundPixel(e->localPos().x()), y = roundPixel(e->localPos().y());
    // Both points are whole pixels, so any shift gives at least 1 and counts as a drag.
    const int moved = int(std::hypot(double(x - lastX), double(y - lastY)));
    if (moved >= 1) {
        reorderRequested = true;
        update();
    }
    if (!selectionEnabled || e->button() != Qt::LeftButton || moved != 0 ||
        e->modifiers() == Qt::ControlModifier)
        return;
    const double W = width(), H = height();
    if (W <= 0 || H <= 0) return;
    // Converts the pixel to box coordinates: in a view 400 wide with a box from -10 to 10, x = 300
    // gives 300 / 400 * 20 - 10 = 5. The y axis is flipped, since pixels count downward.
    const double X = lastX / W * (boxRight - boxLeft) + boxLeft;
    const double Y = (1 - lastY / H) * (boxTop - boxBottom) + boxBottom;
    const Eigen::Matrix3d R = trackball.getRotationMatrix().linear();

    GLWidgetPick pick;
    for (const auto& a : scene.actors)
        pick.consider(a.second, R, X, Y);
    for (const auto& a : scene.transparentActors)
        pick.consider(a.second, R, X, Y);
    const bool shift = e->modifiers() == Qt::ShiftModifier;
    const QColor neutral; // no swatch: a distance or an angle has no one colour

    // The comparisons are strict, so a click that hits nothing leaves all depths equal and falls
    // through to the last branch, which clears everything.
    if (pick.sphere && pick.sphereDepth > pick.coneDepth && pick.sphereDepth > pick.bondDepth) {
        GLSphere* s = pick.sphere;
        // Up to three atoms: two give a distance, three an angle. The lists of the other classes
        // are emptied, so only one kind is selected at a time.
        pickInto(selectedSpheres, s, shift, 3);
        deselectAll(selectedCones);
        deselectAll(selectedBonds);
        showReadOut(s->name + QStringLiteral(" at ") + s->pickingText, swatchOf(s->color));
    } else if (pick.cone && pick.coneDepth > pick.sphereDepth && pick.coneDepth > pick.bondDepth) {
        GLCone* c = pick.cone;
        pickInto(selectedCones, c, shift, 2);
        deselectAll(selectedSpheres);
        deselectAll(selectedBonds);
        showReadOut(c->name + QStringLiteral(" spin: ") + c->pickingText, swatchOf(c->color));
    } else if (pick.bond && pick.bondDepth > pick.sphereDepth && pick.bondDepth > pick.coneDepth) {
        GLBond* b = pick.bond;
        deselectAll(selectedBonds);
        // Shift has no effect on bonds; one is selected at a time.
        selectedBonds.push_back(b);
        b->setSelected(true);
        deselectAll(selectedSpheres);
        deselectAll(selectedCones);
        // The picked bond survives this, because picking looks only at the actors and transparent
        // actors, not at the extra objects.
        deleteExtraObjects();
        showReadOut(b->pickingText, swatchOf(b->color));
    } else {
        deselectAll(selectedSpheres);
        deselectAll(selectedCones);
        deselectAll(selectedBonds);
        deleteExtraObjects();
        showReadOut(QString(), neutral);
    }

    // Marks the line between two atoms. A drawn bond whose centre lies within 1e-6 of their
    // midpoint is highlighted; otherwise a temporary bond is added to the extra objects, where
    // deleteExtraObjects removes it later.
    const auto bondMarker = [this](GLSphere* A, GLSphere* B) {
        const Eigen::Vector3d v = A->position - B->position, m = B->position + v / 2;
        for (auto* map : {&scene.actors, &scene.transparentActors})
            for (const auto& e : *map)
                if (auto* bond = dynamic_cast<GLBond*>(e.second))
                    if ((bond->position - m).norm() < 1e-6) {
                        bond->setSelected(true);
                        selectedBonds.push_back(bond);
                        return;
                    }
        auto* bond = new GLBond(QString(), &scene, m, v, 0.061, rgba1(A->color), rgba1(B->color), false, 100);
        bond->setSelected(true);
        GLScene::insertNext(scene.extraObjects, bond);
    };

    // With a single selection, markers from an earlier distance or angle go, and any highlight
    // other than on the picked objects is switched off.
    if (selectedSpheres.size() == 1 || selectedCones.size() == 1 || selectedBonds.size() == 1) {
        if (!scene.extraObjects.empty()) deleteExtraObjects();
        for (auto* map : {&scene.actors, &scene.transparentActors})
            for (const auto& e : *map)
                if (!pick.isBest(e.second)) e.second->setSelected(false);
    } else if (selectedSpheres.size() == 2) {
        GLSphere *p0 = selectedSpheres[0], *p1 = selectedSpheres[1];
        // Rounding to 5 decimals first absorbs small numerical noise just below a half: 2.0624996
        // becomes 2.0625 and then 2.063, where one step would give 2.062.
        const double d = roundTo(roundTo((p0->position - p1->position).norm(), 5), 3);
        showReadOut(p0->name + QLatin1Char('-') + p1->name + QStringLiteral(" distance: ") + number(d) +
                        QStringLiteral(" \u212B"),
                    neutral);
        // Old markers go before the new one is made; in the reverse order the new one would be
        // deleted too.
        if (!scene.extraObjects.empty()) deleteExtraObjects();
        bondMarker(p0, p1);
    } else if (selectedSpheres.size() == 3) {
        GLSphere *p0 = selectedSpheres[0], *p1 = selectedSpheres[1], *p2 = selectedSpheres[2];
        // The atom clicked second is the vertex: (1, 0, 0), (0, 0, 0), (0, 1, 0) in this order
        // give 90 degrees.
        const double angle =
            roundTo(angleBetween(p0->position - p1->position, p2->position - p1->position), 2);
        showReadOut(p0->name + QLatin1Char('-') + p1->name + QLatin1Char('-') + p2->name +
                        QStringLiteral(" angle: ") + number(angle) + QStringLiteral(" \u00B0"),
                    neutral);
        if (!scene.extraObjects.empty()) deleteExtraObjects();
        bondMarker(p0, p1);
        bondMarker(p2, p1);
    } else if (selectedCones.size() == 2) {
        GLCone *c0 = selectedCones[0], *c1 = selectedCones[1];
        const double n = c0->direction.norm() * c1->direction.norm();
        // The cosine is rounded before the clamp, so 0.999999 counts as 1 and nearly parallel
        // spins read 0 degrees. An arrow of zero length also gives 0.
        const double cosine =
            n > 0 ? std::clamp(roundTo(c0->direction.dot(c1->direction) / n, 5), -1.0, 1.0) : 1.0;
        const double angle = roundTo(std::acos(cosine) * 57.29577951308232, 2);
        showReadOut(c0->name + QLatin1Char('-') + c1->name + QStringLiteral(" spin angle: ") + number(angle) +
                        QStringLiteral(" \u00B0"),
                    neutral);
    }
    update();
}

// Selects the atom at p, given in scene coordinates, with a tolerance of 1e-4. If several spheres
// match, the last one stays selected; if none does, the sphere list is left as it was, while cones
// and bonds are cleared either way.
void GLWidget::setAtomSelected(Eigen::Vector3d p)
{
    GLSphere* matched = nullptr;
    for (const auto& e : scene.actors) {
        auto* s = dynamic_cast<GLSphere*>(e.second);
        if (!s || (s->position - p).norm() >= 1e-4) continue;
        deselectAll(selectedSpheres);
        s->setSelected(true);
        selectedSpheres.push_back(s);
        matched = s;
        showReadOut(s->name + QStringLiteral(" at ") + s->pickingText, swatchOf(s->color));
    }
    deselectAll(selectedCones);
    deselectAll(selectedBonds);
    if (!scene.extraObjects.empty()) {
        deleteExtraObjects();
        // Runs after the extra objects are freed and clears leftover highlights; with no match,
        // matched is null and every actor is deselected.
        for (auto* map : {&scene.actors, &scene.transparentActors})
            for (const auto& e : *map)
                if (e.second != matched) e.second->setSelected(false);
    }
    update();
}

void GLWidget::setSpinSelected(Eigen::Vector3d p)
{
    GLCone* matched = nullptr;
    for (const auto& e : scene.actors) {
        auto* c = dynamic_cast<GLCone*>(e.second);
        // The point is compared with the centre of the whole arrow, not with the position of its
        // head.
        if (!c || (arrowCentre(*c) - p).norm() >= 1e-4) continue;
        deselectAll(selectedCones);
        c->setSelected(true);
        selectedCones.push_back(c);
        matched = c;
        showReadOut(c->name + QStringLiteral(" spin: ") + c->pickingText, swatchOf(c->color));
    }
    deselectAll(selectedSpheres);
    deselectAll(selectedBonds);
    if (!scene.extraObjects.empty()) {
        deleteExtraObjects();
        for (auto* map : {&scene.actors, &scene.transparentActors})
            for (const auto& e : *map)
                if (e.second != matched) e.second->setSelected(false);
    }
    update();
}

// Solves for the components of v along the cell vectors, which form the columns of M. A degenerate
// cell gives the zero vector instead of infinities.
Eigen::Vector3d GLWidget::convertToCrystalCoordinates(Eigen::Vector3d v, bool direction) const
{
    Eigen::Matrix3d M;
    M << cellA, cellB, cellC;
    if (direction) {
        for (int i = 0; i < 3; ++i) {
            const double n = M.col(i).norm();
            if (!(n > 0)) return Eigen::Vector3d::Zero();
            // Unit columns make the result independent of the cell lengths, so a direction is
            // measured along the axes and not in fractions of them.
            M.col(i) /= n;
        }
        const double det = M.determinant();
        if (!(std::abs(det) > 1e-12)) return Eigen::Vector3d::Zero();
        // The sign is reversed: in a cubic cell, (0, 0, 1) gives (0, 0, -1).
        return -(M.inverse() * v);
    }
    const double det = M.determinant();
    if (!(std::abs(det) > 1e-12)) return Eigen::Vector3d::Zero();
    // Scene positions count from the centre of the block, so that centre is added back first. For
    // a cubic cell of 4 plotted from 0 to 1, O is (2, 2, 2) and the scene origin gives (0.5, 0.5,
    // 0.5).
    const Eigen::Vector3d O = ((cellBoundaryA.lower + cellBoundaryA.upper) * cellA +
                               (cellBoundaryB.lower + cellBoundaryB.upper) * cellB +
                               (cellBoundaryC.lower + cellBoundaryC.upper) * cellC) /
                              2;
    return M.inverse() * (v + O);
}
