// The cell, the default view box and the mouse and wheel navigation of the structure view.
#include "glwidget.h"

#include "glbond.h"
#include "glsphere.h"
#include "model/magmode.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero, for both signs.
int roundPixel(double x)
{
    return x >= 0 ? int(x + 0.5) : int(x - 1) + int(x - int(x - 1) + 0.5);
}

} // namespace

void GLWidget::setcell(double a_, double b_, double c_, double alpha_, double beta_, double gamma_)
{
    a = a_;
    b = b_;
    c = c_;
    alpha = alpha_;
    beta = beta_;
    gamma = gamma_;
    const CellGeometry g = cellGeometry(a, b, c, alpha, beta, gamma);
    volume = g.volume;
    inverseVolume = g.volumeStar;
    aStar = g.aStar;
    bStar = g.bStar;
    cStar = g.cStar;
    alphaStar = g.alphaStar;
    betaStar = g.betaStar;
    gammaStar = g.gammaStar;
    cellA = g.real[0];
    cellB = g.real[1];
    cellC = g.real[2];
    cellAStar = g.reciprocal[0];
    cellBStar = g.reciprocal[1];
    cellCStar = g.reciprocal[2];
    if (std::abs(boxLeft) < 1e-6 && std::abs(boxRight) < 1e-6 && std::abs(boxBottom) < 1e-6 &&
        std::abs(boxTop) < 1e-6)
        setDefaultBox();
}

GLWidget::Box GLWidget::defaultBox() const
{
    return defaultBoxAt(width(), height());
}

GLWidget::Box GLWidget::defaultBoxAt(double W, double H) const
{
    const double sa = cellBoundaryA.upper - cellBoundaryA.lower,
                 sb = cellBoundaryB.upper - cellBoundaryB.lower,
                 sc = cellBoundaryC.upper - cellBoundaryC.lower;
    double h = std::max({sa * a, sb * b, sc * c});
    // An empty block (or no cell yet) still gets a box one Angstrom wide, never a zero or NaN one.
    if (!(h >= 1.0)) h = 1.0;
    // A collapsed view has no aspect: the last real size stands in, or a square.
    if (W <= 0 || H <= 0) {
        W = previousWidth > 0 ? previousWidth : 1;
        H = previousHeight > 0 ? previousHeight : 1;
    }
    // The block fits both ways: the shorter side of the view spans it, the longer one shows more around
    // it (a wide view cut a tall cell at its top and bottom).
    const double rx = W >= H ? h * W / H : h, ry = W >= H ? h : h * H / W;
    const double d = depthExtent();
    Box box;
    box << -rx, rx, -ry, ry, -d, d;
    return box;
}

void GLWidget::setDefaultBox()
{
    fitBox(width(), height());
}

void GLWidget::fitBox(int w, int h)
{
    const Box box = defaultBoxAt(w, h);
    setbox(box[0], box[1], box[2], box[3], box[4], box[5]);
    boxIsDefault = true;
}

void GLWidget::fitOnResize()
{
    boxIsDefault = true;
}

void GLWidget::setRotationSpeed(int speed)
{
    rotationSpeed = speed;
    trackball.setRotationSpeed(double(speed));
}

void GLWidget::setZoomSpeed(int speed)
{
    zoomSpeed = speed;
}

double GLWidget::wheelFactor(int delta, int speed)
{
    // Geometric steps: a notch and the opposite notch cancel, and no speed turns the factor to zero or below
    // (a linear 1 + delta/200 speed/50 inverts the box from speed 84 on).
    return std::pow(1.6, double(delta) / 120.0 * double(speed) / 50.0);
}

void GLWidget::resetView()
{
    for (GLSphere* s : selectedSpheres)
        if (s) s->setSelected(false);
    selectedSpheres.clear();
    for (GLCone* s : selectedCones)
        if (s) s->setSelected(false);
    selectedCones.clear();
    setDefaultBox();
    update();
}

void GLWidget::mousePressEvent(QMouseEvent* e)
{
    const int x = roundPixel(e->localPos().x()), y = roundPixel(e->localPos().y());
    if (e->button() == Qt::LeftButton) {
        lastX = x;
        lastY = y;
        reorderRequested = false;
    } else if (e->button() == Qt::RightButton && e->modifiers() == Qt::NoModifier) {
        resetView();
        return;
    } else if (e->button() == Qt::RightButton && e->modifiers() == Qt::AltModifier) {
        trackball.setLightRotationMatrix(Eigen::Affine3d::Identity());
        scene.lightRotation = Eigen::Matrix3d::Identity();
        update();
        return;
    }
    trackball.initRotationFrom(x, y);
    trackball.initLightRotationFrom(x, y);
}

void GLWidget::mouseMoveEvent(QMouseEvent* e)
{
    const int x = roundPixel(e->localPos().x()), y = roundPixel(e->localPos().y());
    if (e->modifiers() == Qt::ControlModifier) {
        // Pan by the box: one pixel moves the picture by one pixel.
        const double W = width(), H = height();
        if (W <= 0 || H <= 0) return;
        const double dx = (x - lastX) / W * (boxRight - boxLeft);
        const double dy = -(y - lastY) / H * (boxTop - boxBottom);
        setbox(boxLeft - dx, boxRight - dx, boxBottom - dy, boxTop - dy, boxNear, boxFar);
        textProjection = boxProjection();
        lastX = x;
        lastY = y;
        update();
    } else if (e->modifiers() == Qt::AltModifier) {
        trackball.generateLightRotationTo(x, y);
        scene.lightRotation = trackball.getLightRotationMatrix().linear();
        update();
        trackball.initLightRotationFrom(x, y);
    } else {
        trackball.generateRotationTo(x, y);
        scene.sceneRotation = trackball.getRotationMatrix().linear();
        update();
        trackball.initRotationFrom(x, y);
        if (perspectiveBox && perspectiveBox->currentText() != QLatin1String("custom")) {
            const QSignalBlocker block(perspectiveBox);
            perspectiveBox->setCurrentText(QStringLiteral("custom"));
        }
    }
}

void GLWidget::wheelEvent(QWheelEvent* e)
{
    // As in desktop 3-D views: turning the wheel away from the user (a positive delta) zooms in, so the
    // box shrinks.
    const double f = wheelFactor(-e->angleDelta().y(), zoomSpeed);
    const double hx = (boxRight - boxLeft) / 2, hy = (boxTop - boxBottom) / 2;
    const double cx = boxLeft + hx, cy = boxBottom + hy;
    // Keep the box within what single-precision matrices resolve.
    const double newHalf = std::abs(f * hx);
    if (!(newHalf > 1e-4 && newHalf < 1e7)) return;
    setbox(cx - f * hx, cx + f * hx, cy - f * hy, cy + f * hy, boxNear, boxFar);
    update();
}

void GLWidget::getExportTextPosition(QString which, int zoom, int& x, int& y, Eigen::Vector3d offset,
                                     Eigen::Vector3d p)
{
    QMatrix4x4 view;
    if (which == QLatin1String("coords") || which == QLatin1String("scene"))
        view = rotationMatrix();
    else if (which != QLatin1String("legend"))
        return;
    view.translate(float(offset.x()), float(offset.y()), float(offset.z()));
    const QMatrix4x4 keptView = textModelView;
    QMatrix4x4 box;
    box.ortho(float(boxLeft), float(boxRight), float(boxBottom), float(boxTop), -100.f, 100.f);
    textProjection = box;
    textModelView = view;
    getScreenPosition(x, y, zoom * width(), zoom * height(), p);
    textModelView = keptView;
}

void GLWidget::deleteExtraObjects()
{
    // The read-out bonds are freed here: no selection list may keep them.
    for (const auto& e : scene.extraObjects) {
        const GLObject* o = e.second;
        const auto drop = [o](auto& list) {
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [o](const auto* p) { return static_cast<const GLObject*>(p) == o; }),
                       list.end());
        };
        drop(selectedBonds);
        drop(selectedSpheres);
        drop(selectedCones);
    }
    scene.deleteExtraObjects();
}
