#include "glwidget.h"

#include "glellipsoid.h"
#include "globject.h"
#include "glsphere.h"
#include "model/guidetotheeye.h"
#include "widgets/app_settings.h"
#include "widgets/gl_room.h"
#include "widgets/gl_samples.h"
#include "widgets/messages.h"

#include <QFont>
#include <QLabel>
#include <QOpenGLContext>
#include <QPainter>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

QMatrix4x4 ortho(double left, double right, double bottom, double top, double near, double far)
{
    QMatrix4x4 m;
    m.ortho(float(left), float(right), float(bottom), float(top), float(near), float(far));
    return m;
}

QMatrix4x4 toQt(const Eigen::Matrix3d& r)
{
    return QMatrix4x4(float(r(0, 0)), float(r(0, 1)), float(r(0, 2)), 0.f, float(r(1, 0)), float(r(1, 1)),
                      float(r(1, 2)), 0.f, float(r(2, 0)), float(r(2, 1)), float(r(2, 2)), 0.f, 0.f, 0.f, 0.f,
                      1.f);
}

QColor penOf(const SceneColor& c)
{
    return QColor(int(c[0] * 255), int(c[1] * 255), int(c[2] * 255), 255);
}

QVector3D qv(const Eigen::Vector3d& v)
{
    return QVector3D(float(v.x()), float(v.y()), float(v.z()));
}

bool finiteBox(double l, double r, double b, double t)
{
    return std::isfinite(l) && std::isfinite(r) && std::isfinite(b) && std::isfinite(t) && r != l && t != b;
}

} // namespace

GLWidget::GLWidget(QWidget* parent) : QOpenGLWidget(glroom::viewsOn() ? parent : nullptr)
{
    if (!glroom::viewsOn() && parent) connect(parent, &QObject::destroyed, this, [this] { delete this; });
    reorderRequested = true;
    // The settings' defaults until the owner passes its sliders (the bare trackball's damping is 0.2).
    setRotationSpeed(50);
    setZoomSpeed(50);
    scene.instanceSize = 42;
    scene.vertexSize = 11;
    // The framebuffer keeps its picture between frames, so a repaint of an unchanged scene can keep it.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

GLWidget::~GLWidget()
{
    // The context outlives this part of the object (QOpenGLWidget destroys it): no call back into it.
    if (context()) disconnect(context(), nullptr, this, nullptr);
    releaseGL();
}

void GLWidget::setVisible(bool visible)
{
    QOpenGLWidget::setVisible(visible && glroom::viewsOn());
}

void GLWidget::releaseGL()
{
    if (!renderer) return;
    // The renderer's programs and buffers belong to this widget's context: free them with it current.
    if (context() && context()->isValid()) {
        makeCurrent();
        renderer.reset();
        doneCurrent();
    } else {
        renderer.release(); // the context is gone, and its objects with it; nothing can be freed
    }
}

// --- view box

void GLWidget::setbox(double left, double right, double bottom, double top, double near, double far)
{
    if (!finiteBox(left, right, bottom, top) || !std::isfinite(near) || !std::isfinite(far) || near == far)
        return;
    boxLeft = left;
    boxRight = right;
    boxBottom = bottom;
    boxTop = top;
    boxNear = near;
    boxFar = far;
    boxIsDefault = false;
}

GLWidget::Box GLWidget::getbox() const
{
    Box box;
    box << boxLeft, boxRight, boxBottom, boxTop, boxNear, boxFar;
    return box;
}

void GLWidget::setZoom(double left, double right, double bottom, double top, double near, double far)
{
    setbox(left, right, bottom, top, near, far);
    textProjection = boxProjection();
    // No GL here: an exporter calls this without a current context; grabFramebuffer() or the next repaint
    // renders the stored box.
    update();
}

QMatrix4x4 GLWidget::boxProjection() const
{
    // The stored depth range, widened to the block's: an owner's +-100 never clips a deep block.
    const double d = depthExtent();
    return ortho(boxLeft, boxRight, boxBottom, boxTop, std::min(boxNear, -d), std::max(boxFar, d));
}

QMatrix4x4 GLWidget::rotationMatrix() const
{
    return toQt(trackball.getRotationMatrix().linear());
}

double GLWidget::depthExtent() const
{
    const double sa = cellBoundaryA.upper - cellBoundaryA.lower,
                 sb = cellBoundaryB.upper - cellBoundaryB.lower,
                 sc = cellBoundaryC.upper - cellBoundaryC.lower;
    double longest = 0.0;
    for (int i : {1, -1})
        for (int j : {1, -1}) {
            const double len = (sa * cellA + i * sb * cellB + j * sc * cellC).norm();
            if (std::isfinite(len)) longest = std::max(longest, len);
        }
    // The block centre is the origin, so half the diagonal would do; the rest leaves room for the atoms
    // and labels that bonds reach outside the block.
    return std::max(100.0, longest + 10.0);
}

void GLWidget::transformPoint(double out[4], const double m[16], const double in[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = m[i] * in[0] + m[4 + i] * in[1] + m[8 + i] * in[2] + m[12 + i] * in[3];
}

bool GLWidget::project(double x, double y, double z, const double modelview[16], const double projection[16],
                       const int viewport[4], double* wx, double* wy, double* wz)
{
    const double in[4] = {x, y, z, 1.0};
    double t[4], u[4];
    transformPoint(t, modelview, in);
    transformPoint(u, projection, t);
    if (u[3] == 0.0) return false;
    u[0] /= u[3];
    u[1] /= u[3];
    u[2] /= u[3];
    *wx = viewport[0] + viewport[2] * (u[0] + 1) / 2;
    *wy = viewport[1] + viewport[3] * (u[1] + 1) / 2;
    *wz = (u[2] + 1) / 2;
    return true;
}

void GLWidget::getScreenPosition(int& x, int& y, int width, int height, Eigen::Vector3d p) const
{
    double mv[16], pr[16];
    for (int i = 0; i < 16; ++i) {
        mv[i] = double(textModelView.constData()[i]); // both column by column
        pr[i] = double(textProjection.constData()[i]);
    }
    const int viewport[4] = {0, 0, width, height};
    double wx = 0, wy = 0, wz = 0;
    project(p.x(), p.y(), p.z(), mv, pr, viewport, &wx, &wy, &wz);
    x = int(wx);
    y = int(height - wy);
}

void GLWidget::renderText(QPainter* painter, Eigen::Vector3d p, const QString& text) const
{
    int x = 0, y = 0;
    getScreenPosition(x, y, width(), height(), p);
    painter->drawText(x, y, text);
}

void GLWidget::setClearcolor(QColor color)
{
    clearColor = color;
    // The labels follow the background: a theme switch must not leave black text on black.
    darkMode = color.lightness() < 128;
    textColor = darkMode ? QColor(255, 255, 255, 255) : QColor(0, 0, 0, 255);
    update(); // applied by the next frame, whether or not GL is up yet
}

void GLWidget::setFaceCulling(bool on)
{
    faceCulling = on;
    update();
}

void GLWidget::setViewRotation(const Eigen::Matrix3d& rotation)
{
    Eigen::Affine3d t = Eigen::Affine3d::Identity();
    t.linear() = rotation;
    trackball.setRotationMatrix(t);
    scene.sceneRotation = rotation;
    update();
}

// --- GL

void GLWidget::initializeGL()
{
    initializeOpenGLFunctions();
    setCursor(Qt::CrossCursor);
    // A context can be replaced (the widget moved into another top-level window): the old one takes the
    // renderer's objects with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GLWidget::releaseGL, Qt::UniqueConnection);
    // The renderer's programs are compiled at the first paint: the widget is set up while its window is
    // shown, and compiling there would hold back the window's first appearance.
    glClearColor(float(clearColor.redF()), float(clearColor.greenF()), float(clearColor.blueF()),
                 float(clearColor.alphaF()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frameValid = false; // a new context comes with a new framebuffer
}

void GLWidget::resizeGL(int w, int h)
{
    frameValid = false;
    // A collapsed view (a closed dock) has no aspect: keep the box and the last real size, so that the
    // view comes back as it was.
    if (w <= 0 || h <= 0) return;
    if (boxIsDefault) {
        // An automatic fit stays one: a view squeezed by a dock layout and grown again shows the whole block,
        // not the scale of its smallest moment.
        fitBox(w, h);
    } else if (previousWidth > 0 && previousHeight > 0) {
        // The content grows with the view by the side that grew least, so what filled the view still fills
        // it; the other side shows more (a fixed scale per pixel left the structure tiny in a larger window).
        const double fx = double(w) / previousWidth, fy = double(h) / previousHeight, f = std::min(fx, fy);
        const double cx = (boxLeft + boxRight) / 2, cy = (boxBottom + boxTop) / 2;
        const double hx = (boxRight - boxLeft) / 2 * fx / f, hy = (boxTop - boxBottom) / 2 * fy / f;
        setZoom(cx - hx, cx + hx, cy - hy, cy + hy, boxNear, boxFar);
    }
    trackball.setViewport(w, h);
    previousWidth = w;
    previousHeight = h;
}

bool GLWidget::isSoftwareRenderer(const QString& renderer)
{
    return glsamples::isSoftwareRenderer(renderer);
}

void GLWidget::noteRenderer()
{
    if (rendererNoted || !statusBar) return;
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    rendererNoted = true;
    if (!isSoftwareRenderer(renderer)) return;
    // Said once, beside the messages rather than over one: on a software rasteriser a large structure is
    // slow to turn, and why is not obvious. Two words in the bar, which a large font leaves the messages
    // little of; the sentence and the renderer in the tip.
    auto* note = new QLabel(tr("Software OpenGL"), statusBar);
    note->setObjectName(QStringLiteral("softwareRenderer"));
    QString tip = tr("3-D view: software OpenGL (%1). OpenGL renderer: %2. Without a graphics card the atoms of "
                     "large or enlarged structures are drawn as shaded discs rather than facets.")
                      .arg(renderer.section(QLatin1Char(' '), 0, 0), renderer);
    GLint samples = 0; // of the view's framebuffer; format() says those of the context once it is made
    glGetIntegerv(GL_SAMPLES, &samples);
    if (samples <= 1)
        tip += tr(" Edges are not smoothed (no multisampling) unless the number of samples per pixel is set in "
                  "the preferences.");
    note->setToolTip(tip);
    // Its whole text where the bar has room; cut, never widening the window, where a large font leaves none.
    note->setMinimumWidth(1);
    // Apart from a message that runs up to it.
    note->setContentsMargins(note->fontMetrics().averageCharWidth() * 2, 0, 0, 0);
    statusBar->addPermanentWidget(note);
}

std::uint64_t GLWidget::frameKey(std::uint64_t instanced) const
{
    std::uint64_t h = scene.contentHash(instanced);
    const auto mix = [&h](double v) {
        std::uint64_t w;
        std::memcpy(&w, &v, 8);
        h = scenehash::mix(h, w);
    };
    const auto mixText = [&](const QString& t) { mix(double(qHash(t))); };
    const QMatrix4x4 box = boxProjection();
    for (int i = 0; i < 16; ++i)
        mix(double(box.constData()[i]));
    const Eigen::Matrix3d turn = trackball.getRotationMatrix().linear();
    for (const Eigen::Matrix3d* m : {&scene.sceneRotation, &scene.lightRotation, &turn})
        for (int i = 0; i < 9; ++i)
            mix(m->data()[i]);
    for (double v : {double(width()),
                     double(height()),
                     devicePixelRatioF(),
                     double(clearColor.rgba()),
                     double(textColor.rgba()),
                     double(faceCulling),
                     double(exporting),
                     double(exportAxes),
                     double(exportLegend),
                     double(exportScene),
                     double(showAtomLabels),
                     double(axesFontSize),
                     double(legendFontSize),
                     axesDx,
                     axesDy,
                     aDx,
                     aDy,
                     bDx,
                     bDy,
                     cDx,
                     cDy,
                     legendDx,
                     legendDy,
                     legendLabelDx,
                     legendLabelDy,
                     double(renderer && renderer->isInitialized())})
        mix(v);
    const auto label = [&](const GLObject* o) {
        mixText(o->name);
        mixText(o->labelFont.family());
        mix(o->labelFont.pointSizeF() + 1000.0 * o->labelFont.pixelSize() + 1e6 * o->labelFont.weight());
        for (int i = 0; i < 3; ++i)
            mix(o->position[i] + 7 * o->labelOffset[i]);
        for (float c : o->textColor)
            mix(double(c));
    };
    for (const auto* m : {&scene.axisActors, &scene.legendActors, &scene.labelActors})
        for (const auto& e : *m)
            label(e.second);
    if (showAtomLabels)
        for (const auto& e : scene.actors)
            label(e.second);
    for (const auto& e : scene.texts) {
        const GuideToTheEye* g = e.second;
        mixText(g->text);
        mixText(g->font);
        for (int i = 0; i < 3; ++i)
            mix(g->position[i]);
        mix(double(g->color1.red) +
            256.0 * (g->color1.green + 256.0 * (g->color1.blue + 256.0 * g->color1.alpha)));
        mix(double(g->color1.isValid()));
    }
    return h;
}

void GLWidget::paintGL()
{
    ++paints;
    if (width() <= 0 || height() <= 0) return;
    // Nothing new to show (a message box over the view, an expose): the framebuffer still holds the frame.
    const std::uint64_t instanced = scene.instancedHash();
    if (frameValid && frameKey(instanced) == lastKey) return;
    QPainter painter(this);
    painter.beginNativePainting();
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, int(width() * ratio), int(height() * ratio));
    if (!renderer) {
        renderer = std::make_unique<SceneRenderer>();
        QString why;
        if (!renderer->initialize(&why)) qWarning("3-D view: %s", qPrintable(why));
        noteRenderer();
    }
    if (renderer->isInitialized()) {
        const double aspect = double(width()) / height();
        SceneFrame frame = SceneRenderer::frameFor(scene, boxLeft, boxRight, boxBottom, boxTop, aspect,
                                                   axesDx, axesDy, legendDx, legendDy, legendInsetScale());
        // The depth range follows the block (a fixed +-100 clips blocks deeper than 200 A).
        const QMatrix4x4 box = boxProjection();
        const QMatrix4x4 rotation = toQt(scene.sceneRotation);
        frame.projection = box * rotation;
        frame.plainBox = box;
        frame.faceCulling = faceCulling;
        frame.exporting = exporting;
        frame.exportAxes = exportAxes;
        frame.exportLegend = exportLegend;
        frame.clearColor = clearColor;
        frame.instanceKey = instanced;
        frame.sortTransparent = SceneRenderer::shouldSort(int(scene.transparentActors.size()),
                                                          continuousReorder, noReorder, reorderRequested);
        if (renderer->draw(scene, frame)) reorderRequested = false;
    } else {
        glClearColor(float(clearColor.redF()), float(clearColor.greenF()), float(clearColor.blueF()),
                     float(clearColor.alphaF()));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    painter.endNativePainting();
    if (!exporting) drawTexts(painter);
    painter.end();
    ++draws;
    // Taken after the frame: the depth ordering has just rewritten the transparent indices (the instanced
    // arrays it leaves alone).
    lastKey = frameKey(instanced);
    frameValid = true;
}

// The legend's spheres and spacing follow the view's height, its labels keep their pixel size: a short view
// spreads the legend out to a label's height between entries.
double GLWidget::legendInsetScale() const
{
    if (scene.legendActors.empty()) return 1;
    QFont font = scene.legendActors.begin()->second->labelFont;
    font.setPixelSize(std::max(1, legendFontSize));
    return SceneRenderer::legendScale(scene, height(), QFontMetrics(font).height());
}

void GLWidget::drawTexts(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double aspect = double(width()) / height();
    const QMatrix4x4 inset = ortho(-6 * aspect, 6 * aspect, -6, 6, -100, 100);
    const QMatrix4x4 rotation = rotationMatrix();

    if (!scene.axisActors.empty() && !exportAxes) {
        textProjection = inset;
        QMatrix4x4 base;
        base.translate(float(-6 * aspect + 1.5 + axesDx), float(axesDy - 4.5), 50.f);
        base *= rotation;
        for (const auto& e : scene.axisActors) {
            const GLObject* o = e.second;
            double dx = 0, dy = 0;
            if (o->name == QLatin1String("a")) dx = aDx, dy = aDy;
            if (o->name == QLatin1String("b")) dx = bDx, dy = bDy;
            if (o->name == QLatin1String("c")) dx = cDx, dy = cDy;
            textModelView = base;
            textModelView.translate(float(o->position.x() + dx), float(o->position.y() + dy),
                                    float(o->position.z()));
            QFont font = o->labelFont;
            font.setPixelSize(std::max(1, axesFontSize));
            painter.setPen(textColor);
            painter.setFont(font);
            renderText(&painter, o->labelOffset, o->name);
        }
    }
    if (!scene.legendActors.empty() && !exportLegend) {
        textProjection = inset;
        QMatrix4x4 base;
        base.translate(float(-6 * aspect + 0.5 + legendDx), float(5.5 + legendDy), 50.f);
        const float grow = float(legendInsetScale());
        base.scale(grow, grow, 1.f);
        for (const auto& e : scene.legendActors) {
            const GLObject* o = e.second;
            textModelView = base;
            textModelView.translate(float(o->position.x() + legendLabelDx),
                                    float(o->position.y() + legendLabelDy), float(o->position.z()));
            QFont font = o->labelFont;
            font.setPixelSize(std::max(1, legendFontSize));
            painter.setPen(textColor);
            painter.setFont(font);
            renderText(&painter, o->labelOffset, o->name);
        }
    }
    if (exportScene) return;
    const auto label = [&](const GLObject* o) {
        textModelView = rotation;
        textModelView.translate(qv(o->position));
        painter.setPen(penOf(o->textColor));
        painter.setFont(o->labelFont);
        renderText(&painter, o->labelOffset, o->name);
    };
    if (!scene.labelActors.empty() || (showAtomLabels && !scene.actors.empty())) {
        textProjection = boxProjection();
        for (const auto& e : scene.labelActors)
            label(e.second);
        if (showAtomLabels)
            for (const auto& e : scene.actors)
                if (dynamic_cast<const GLSphere*>(e.second) || dynamic_cast<const GLEllipsoid*>(e.second))
                    label(e.second);
    }
    if (!scene.texts.empty()) {
        textProjection = boxProjection();
        for (const auto& e : scene.texts) {
            const GuideToTheEye* g = e.second;
            textModelView = rotation;
            textModelView.translate(qv(g->position));
            const RgbaColor& c = g->color1;
            painter.setPen(c.isValid() ? QColor(c.red, c.green, c.blue, c.alpha) : textColor);
            QFont font;
            if (!g->font.isEmpty()) font.fromString(g->font);
            painter.setFont(font);
            renderText(&painter, Eigen::Vector3d::Zero(), g->text);
        }
    }
}

GLWidget* makePreferredView(QWidget* parent, const App_settings& p, const QString& objectName)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(glsamples::viewSamples(p));
    auto* view = new GLWidget(parent);
    view->setFormat(format);
    view->setObjectName(objectName);
    view->setRotationSpeed(p.rotate_slider);
    view->setZoomSpeed(p.zoom_slider);
    view->continuousReorder = p.continuousReorder;
    view->noReorder = p.noReorder;
    view->setFaceCulling(p.faceCulling);
    return view;
}

void placeView(QLayout* layout, GLWidget* view)
{
    if (glroom::viewsOn())
        layout->addWidget(view);
    else
        layout->addWidget(glroom::offNote(layout->parentWidget()));
}

// The builders allocate an object per atom, bond and arrow: a large phase can run the machine short of
// memory here after its model was built. The view then shows nothing rather than half a structure, and
// the program goes on (a Qt slot must not pass the exception on).
void GLWidget::buildOrEmpty(const std::function<void()>& build)
{
    if (!glroom::viewsOn()) return; // nothing would draw it
    try {
        build();
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        clearSelectionLists();
        scene.deleteAllActors();
        bondExtraAtoms.clear();
        bondExtraAtoms.shrink_to_fit();
        update();
        messages::warn(window(), tr("There is not enough memory to draw the structure: the view is left "
                                    "empty. The model is kept as it is."));
    }
}

void GLWidget::fillBoxNuclear(const MagMode& phase, const SceneSettings& settings)
{
    outOfMemory = false; // a rebuild starts here
    buildOrEmpty([&] { buildNuclear(phase, settings); });
}

void GLWidget::fillBoxMagnetic(const MagMode& phase, int domain, const SceneSettings& settings)
{
    if (outOfMemory) return; // said once, by the nuclear build of this rebuild
    buildOrEmpty([&] { buildMagnetic(phase, domain, settings); });
}
