#include "scenerenderer.h"

#include "glscene.h"
#include "glsphere.h"
#include "widgets/gl_samples.h"

#include <QFile>
#include <QGenericMatrix>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QQuaternion>
#include <QVector2D>
#include <QVector4D>
#include <Eigen/LU>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

static void initShaderResources() { Q_INIT_RESOURCE(view3d_shaders); }

namespace {

constexpr int vertexStride = 11 * 4;
constexpr int instanceStride = 42 * 4;

const char* const instancedAttributes[] = {"vertexPosition", "normalAttr", "colAttr", "IM1Row0", "IM1Row1",
                                           "IM1Row2", "IM1Row3", "IM2Row0", "IM2Row1", "IM2Row2",
                                           "IM2Row3", "color1", "color2", "type", "selected"};
const char* const meshAttributes[] = {"vertexPosition2", "normalAttr2", "colAttr2", "selected2"};
// From 0: a compatibility context draws nothing without an array at attribute 0. The points have no
// corner array; the squares take their corners per vertex at 0 and the records per instance after it.
const char* const impostorAttributes[] = {"IM1Row0", "IM1Row1", "IM1Row2", "IM1Row3", "color1",
                                          "color2",  "type",    "selected", "corner"};
const char* const impostorQuadAttributes[] = {"corner", "IM1Row0", "IM1Row1", "IM1Row2", "IM1Row3",
                                              "color1", "color2",  "type",    "selected"};
const float squareCorners[] = {-1, -1, 1, -1, -1, 1, 1, 1}; // a triangle strip, counter-clockwise
// The sphere triangles a software rasteriser is given in a frame before impostors take their place: on
// llvmpipe 100,000 mesh triangles take some 20 to 60 ms, where impostors for the same atoms take a few,
// and a few hundred zoomed-in atoms of full meshes half a second.
constexpr long long softwareMeshTriangles = 100000;

// The bound instance buffer's record from attribute `first` on: `rows` matrix rows, then the two colours,
// the type and the selection flag. Returns the attribute after the last.
int instanceAttributesFrom(QOpenGLExtraFunctions* gl, int first, int rows)
{
    int at = first;
    for (int k = 0; k < rows; ++k)
        gl->glVertexAttribPointer(GLuint(at++), 4, GL_FLOAT, GL_FALSE, instanceStride,
                                  reinterpret_cast<void*>(size_t(16 * k)));
    const std::pair<int, int> tail[] = {{4, 128}, {4, 144}, {1, 160}, {1, 164}}; // components, offset
    for (const auto& [components, offset] : tail)
        gl->glVertexAttribPointer(GLuint(at++), components, GL_FLOAT, GL_FALSE, instanceStride,
                                  reinterpret_cast<void*>(size_t(offset)));
    return at;
}

QQuaternion rotationOf(const Eigen::Matrix3d& m)
{
    float values[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            values[r * 3 + c] = float(m(r, c));
    return QQuaternion::fromRotationMatrix(QMatrix3x3(values));
}

bool build(QOpenGLShaderProgram& program, const QString& vertex, const char* const* names, int count,
           QString* why, const QString& fragment = QStringLiteral("scene.frag"))
{
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, SceneRenderer::shaderSource(vertex)) ||
        !program.addShaderFromSourceCode(QOpenGLShader::Fragment, SceneRenderer::shaderSource(fragment))) {
        if (why) *why = QStringLiteral("The %1 shaders do not compile: %2").arg(vertex, program.log());
        return false;
    }
    for (int i = 0; i < count; ++i)
        program.bindAttributeLocation(names[i], i);
    if (!program.link()) {
        if (why) *why = QStringLiteral("The %1 program does not link: %2").arg(vertex, program.log());
        return false;
    }
    return true;
}

std::atomic<int> builds{0};

} // namespace

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer() = default;

QString SceneRenderer::shaderSource(const QString& file)
{
    initShaderResources();
    QFile f(QStringLiteral(":/view3d/") + file);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

int SceneRenderer::programBuilds()
{
    return builds.load();
}

bool SceneRenderer::initialize(QString* why)
{
    ready_ = false;
    if (!QOpenGLContext::currentContext()) {
        if (why) *why = QStringLiteral("No OpenGL context is current.");
        return false;
    }
    instanced_ = std::make_unique<QOpenGLShaderProgram>();
    mesh_ = std::make_unique<QOpenGLShaderProgram>();
    impostor_ = std::make_unique<QOpenGLShaderProgram>();
    impostorQuads_ = std::make_unique<QOpenGLShaderProgram>();
    ++builds;
    if (!build(*instanced_, QStringLiteral("instanced.vert"), instancedAttributes, 15, why) ||
        !build(*mesh_, QStringLiteral("mesh.vert"), meshAttributes, 4, why) ||
        !build(*impostor_, QStringLiteral("impostor.vert"), impostorAttributes, 9, why,
               QStringLiteral("impostor.frag")) ||
        !build(*impostorQuads_, QStringLiteral("impostor.vert"), impostorQuadAttributes, 9, why,
               QStringLiteral("impostor.frag")))
        return false;
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
    const GLubyte* name = f->glGetString(GL_RENDERER);
    software_ =
        name && glsamples::isSoftwareRenderer(QString::fromLatin1(reinterpret_cast<const char*>(name)));
    GLfloat range[2] = {1, 1};
    f->glGetFloatv(0x846E, range); // GL_ALIASED_POINT_SIZE_RANGE
    maxPointSize_ = range[1];
    GLint dims[2] = {0, 0};
    f->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    maxViewport_[0] = dims[0];
    maxViewport_[1] = dims[1];
    vertexBuffer_ = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    indexBuffer_ = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::IndexBuffer);
    vao_ = std::make_unique<QOpenGLVertexArrayObject>();
    corners_ = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    // The plain meshes stream (the transparent one is reordered between frames); the instanced groups keep
    // theirs while the scene stays.
    for (QOpenGLBuffer* b : {vertexBuffer_.get(), indexBuffer_.get()})
        b->setUsagePattern(QOpenGLBuffer::StreamDraw);
    std::vector<QOpenGLBuffer*> all = {vertexBuffer_.get(), indexBuffer_.get(), corners_.get()};
    for (GroupBuffers& g : groups_) {
        g = GroupBuffers();
        g.vertices = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        g.instances = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        g.indices = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::IndexBuffer);
        for (QOpenGLBuffer* b : {g.vertices.get(), g.instances.get(), g.indices.get()}) {
            b->setUsagePattern(QOpenGLBuffer::StaticDraw);
            all.push_back(b);
        }
    }
    for (QOpenGLBuffer* b : all)
        if (!b->create()) {
            if (why) *why = QStringLiteral("No OpenGL buffer could be created.");
            return false;
        }
    corners_->bind();
    corners_->allocate(squareCorners, int(sizeof(squareCorners)));
    corners_->release();
    vao_->create(); // a compatibility context also draws without one
    ready_ = true;
    return true;
}

SceneFrame SceneRenderer::frameFor(const GLScene& scene, double left, double right, double bottom, double top,
                                   double aspect, double axesDx, double axesDy, double legendDx, double legendDy,
                                   double legendScale)
{
    SceneFrame f;
    const QQuaternion q = rotationOf(scene.sceneRotation);
    const float a = float(aspect);
    f.projection.ortho(float(left), float(right), float(bottom), float(top), -100.f, 100.f);
    f.plainBox = f.projection;
    f.projection.rotate(q);
    f.modelView.rotate(q);
    QMatrix4x4 inset;
    inset.ortho(-6 * a, 6 * a, -6, 6, -100, 100);
    f.axesProjection = inset;
    f.axesProjection.translate(-6 * a + 1.5f + float(axesDx), float(axesDy) - 4.5f, 50);
    f.axesProjection.rotate(q);
    f.legendProjection = inset;
    f.legendProjection.translate(-6 * a + 0.5f + float(legendDx), 5.5f + float(legendDy), 50);
    f.legendProjection.scale(float(legendScale), float(legendScale), 1.f);
    const Eigen::Vector3d L = scene.lightRotation * Eigen::Vector3d(-0.57735, 0.57735, 0.57735);
    f.lightPos = QVector3D(float(-L.x()), float(-L.y()), float(-L.z()));
    return f;
}

double SceneRenderer::legendScale(const GLScene& scene, int viewHeight, int linePixels)
{
    // The entries are stacked down the inset; their closest pair sets the pitch. The inset box is 12 units
    // high.
    double pitch = 0;
    const GLObject* previous = nullptr;
    for (const auto& e : scene.legendActors) {
        if (previous) {
            const double step = std::abs(e.second->position.y() - previous->position.y());
            if (step > 0 && (pitch == 0 || step < pitch)) pitch = step;
        }
        previous = e.second;
    }
    if (pitch == 0 || viewHeight <= 0 || linePixels <= 0) return 1;
    const double pitchPixels = pitch * viewHeight / 12.0;
    return std::max(1.0, linePixels / pitchPixels);
}

bool SceneRenderer::shouldSort(int n, int continuousReorder, int noReorder, bool reorderRequested)
{
    return n < noReorder && (reorderRequested || n < continuousReorder);
}

namespace {

// The box in view units along each axis: where box(k, k) v + box(k, 3) runs from -1 to 1.
void boxBounds(const QMatrix4x4& box, float lo[3], float hi[3])
{
    for (int k = 0; k < 3; ++k) {
        const float a = (-1 - box(k, 3)) / box(k, k), b = (1 - box(k, 3)) / box(k, k);
        lo[k] = std::min(a, b);
        hi[k] = std::max(a, b);
    }
}

// True when spheres of the radius about every point of the scene's block lo..hi lie wholly inside the
// box: the eight corners of the block, turned into the view, with the radius to spare on every side.
bool allInBox(const QVector3D& lo, const QVector3D& hi, float radius, const QMatrix4x4& modelView,
              const QMatrix4x4& box)
{
    float low[3], high[3];
    boxBounds(box, low, high);
    for (int corner = 0; corner < 8; ++corner) {
        const QVector3D p(corner & 1 ? hi.x() : lo.x(), corner & 2 ? hi.y() : lo.y(), corner & 4 ? hi.z() : lo.z());
        const QVector3D v = modelView.map(p);
        for (int k = 0; k < 3; ++k)
            if (!(v[k] - radius >= low[k] && v[k] + radius <= high[k])) return false;
    }
    return true;
}

} // namespace

std::vector<int> SceneRenderer::spheresInBox(const std::vector<float>& records, int count,
                                            const QMatrix4x4& modelView, const QMatrix4x4& box)
{
    std::vector<int> out;
    float lo[3], hi[3];
    boxBounds(box, lo, hi);
    const size_t n = std::min(size_t(std::max(count, 0)), records.size() / 42);
    for (size_t i = 0; i < n; ++i) {
        const float* r = records.data() + 42 * i;
        const QVector3D v = modelView.map(QVector3D(r[3], r[7], r[11]));
        const float radius2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        // The squared distance from the centre to the nearest point of the box.
        float d2 = 0;
        for (int k = 0; k < 3; ++k) {
            const float e = std::max({lo[k] - v[k], v[k] - hi[k], 0.f});
            d2 += e * e;
        }
        if (d2 <= radius2) out.push_back(int(i));
    }
    return out;
}

void SceneRenderer::chooseImpostorShape(const QMatrix4x4& box)
{
    pixelsX_ = box(0, 0) * float(viewport_[2]) / 2;
    pixelsY_ = box(1, 1) * float(viewport_[3]) / 2;
    depthPerUnit_ = box(2, 2);
    const double point = 2.0 * double(largestRadius_) * std::max(std::abs(pixelsX_), std::abs(pixelsY_)) + 1;
    pointSize_ = float(point);
    // The points' viewport is wider by a point on each axis (drawImpostors); past that, squares.
    quads_ = !(point <= double(maxPointSize_) && viewport_[2] + 2 * (point / 2 + 2) <= maxViewport_[0] &&
               viewport_[3] + 2 * (point / 2 + 2) <= maxViewport_[1]);
}

bool SceneRenderer::sphereDetail(const GLScene& scene, const SceneFrame& frame,
                                 const std::vector<float>*& vertices, const std::vector<uint32_t>*& indices)
{
    const std::vector<float>& v = scene.groupVertices[GLScene::Spheres];
    const std::vector<float>& rec = scene.instances[GLScene::Spheres];
    const long long count = scene.instanceCount[GLScene::Spheres];
    vertices = &v;
    indices = &scene.groupIndices[GLScene::Spheres];
    culled_ = false;
    // The prototype has (n + 1)^2 vertices of 11 floats.
    const int own = int(std::lround(std::sqrt(double(v.size() / 11)))) - 1;
    lastSphereSteps_ = own;
    if (sphereShape_ == SphereShape::Meshes && own <= 3) return false;
    // The largest radius: the length of a record's first matrix row (a sphere's matrix is r times a turn);
    // and the bounds of the centres.
    if (frame.instanceKey == 0 || frame.instanceKey != largestKey_) {
        float largest = 0;
        QVector3D lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (size_t i = 0; i + 42 <= rec.size() && i / 42 < size_t(count); i += 42) {
            largest = std::max(largest, rec[i] * rec[i] + rec[i + 1] * rec[i + 1] + rec[i + 2] * rec[i + 2]);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], rec[i + 3 + 4 * size_t(k)]);
                hi[k] = std::max(hi[k], rec[i + 3 + 4 * size_t(k)]);
            }
        }
        largestRadius_ = std::sqrt(largest);
        centresLow_ = lo;
        centresHigh_ = hi;
        largestKey_ = frame.instanceKey;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_VIEWPORT, viewport);
    std::copy(viewport, viewport + 4, viewport_);
    // The box alone: orthographic with its sides along the view axes, or no impostors and no culling.
    // Each row's rounding follows its own scale: zoomed in, the x and y rows grow and the depth row does not.
    const QMatrix4x4 box = frame.projection * frame.modelView.inverted();
    bool aligned = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && !(std::abs(box(r, c)) <= 1e-5f * (r < 3 ? std::abs(box(r, r)) : 1.f))) aligned = false;
    aligned = aligned && std::abs(box(3, 3) - 1.f) < 1e-5f && box(0, 0) != 0.f && box(1, 1) != 0.f &&
              box(2, 2) != 0.f;
    // Zoomed in, most atoms lie outside the box: those inside are drawn alone when that halves the work
    // at least, and share the triangle budget among themselves.
    long long shown = count;
    if (aligned && !allInBox(centresLow_, centresHigh_, largestRadius_, frame.modelView, box)) {
        inBox_ = spheresInBox(rec, int(count), frame.modelView, box);
        culled_ = inBox_.size() * 2 < size_t(count);
        if (culled_) shown = (long long)inBox_.size();
    }
    const QVector4D row = frame.projection.row(0);
    const double pixelsPerUnit = QVector3D(row.x(), row.y(), row.z()).length() * viewport[2] / 2.0;
    const double pixelRadius = double(largestRadius_) * pixelsPerUnit;
    const int n = own <= 3 ? own : spheremesh::detailSteps(own, shown, pixelRadius);
    lastSphereSteps_ = n;

    if (sphereShape_ != SphereShape::Meshes && aligned) {
        // Automatic: on a software renderer, once the meshes would be many triangles.
        const bool wanted = sphereShape_ == SphereShape::Impostors ||
                            (software_ && shown * spheremesh::triangles(n) > softwareMeshTriangles);
        chooseImpostorShape(box);
        if (wanted && std::isfinite(pointSize_)) {
            lastSphereSteps_ = 0;
            return true;
        }
    }
    if (n >= own) return false;
    if (n != coarseSteps_) {
        coarseVertices_.clear();
        coarseIndices_.clear();
        spheremesh::tessellate(coarseVertices_, coarseIndices_, 0, Eigen::Vector3d::Zero(), 1.0, n,
                               SceneColor{{1.f, 1.f, 1.f, 1.f}});
        coarseSteps_ = n;
    }
    vertices = &coarseVertices_;
    indices = &coarseIndices_;
    return false;
}

void SceneRenderer::drawImpostors(const SceneFrame& frame, QOpenGLBuffer& records, int count, bool quads)
{
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    for (int i = 0; i < 15; ++i) {
        gl->glVertexAttribDivisor(GLuint(i), 0);
        gl->glDisableVertexAttribArray(GLuint(i));
    }
    // A point is dropped once its centre leaves the view, though its disc may still reach in: the points
    // are drawn into a viewport wider by half the largest point on every side, with the projection
    // shrunk to keep the picture in place, and the scissor keeps them to the frame's viewport. (The
    // view's depth range holds the whole block, so no centre leaves it in depth.) Squares are clipped as
    // any triangle is and need no margin.
    const int m = quads ? 0 : int(std::ceil(pointSize_ / 2)) + 1;
    const int x = viewport_[0], y = viewport_[1], w = viewport_[2], h = viewport_[3];
    QMatrix4x4 shrink;
    shrink.scale(float(w) / float(w + 2 * m), float(h) / float(h + 2 * m), 1.f);
    const GLboolean scissored = gl->glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {x, y, w, h};
    gl->glGetIntegerv(GL_SCISSOR_BOX, box);
    if (scissored) {
        const int left = std::max(x, box[0]), bottom = std::max(y, box[1]);
        const int right = std::min(x + w, box[0] + box[2]), top = std::min(y + h, box[1] + box[3]);
        gl->glScissor(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
    } else {
        gl->glScissor(x, y, w, h);
        gl->glEnable(GL_SCISSOR_TEST);
    }
    gl->glViewport(x - m, y - m, w + 2 * m, h + 2 * m);
    QOpenGLShaderProgram& program = quads ? *impostorQuads_ : *impostor_;
    program.bind();
    program.setUniformValue("MVPmatrix", shrink * frame.projection);
    program.setUniformValue("MVmatrix", frame.modelView);
    program.setUniformValue("lightPos", frame.lightPos);
    program.setUniformValue("viewport", QVector4D(float(x - m), float(y - m), float(w + 2 * m), float(h + 2 * m)));
    program.setUniformValue("pixelsPerUnit", QVector2D(pixelsX_, pixelsY_));
    program.setUniformValue("depthPerUnit", depthPerUnit_);
    program.setUniformValue("quads", quads);
    int end = 0;
    if (quads) {
        // Four corners per atom, the record once per atom.
        corners_->bind();
        gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        records.bind();
        end = instanceAttributesFrom(gl, 1, 4);
        for (int i = 1; i < end; ++i)
            gl->glVertexAttribDivisor(GLuint(i), 1);
    } else {
        // The bound instance buffer, one record per point: IM1 rows, colours, type, selected.
        records.bind();
        end = instanceAttributesFrom(gl, 0, 4);
    }
    for (int i = 0; i < end; ++i)
        gl->glEnableVertexAttribArray(GLuint(i));
    if (quads) {
        // The winding of a square never hides it.
        const GLboolean culling = gl->glIsEnabled(GL_CULL_FACE);
        gl->glDisable(GL_CULL_FACE);
        gl->glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
        if (culling) gl->glEnable(GL_CULL_FACE);
        for (int i = 1; i < end; ++i)
            gl->glVertexAttribDivisor(GLuint(i), 0);
    } else {
        gl->glEnable(0x8642); // GL_PROGRAM_POINT_SIZE
        gl->glDrawArrays(GL_POINTS, 0, count);
        gl->glDisable(0x8642);
    }
    gl->glViewport(x, y, w, h);
    gl->glScissor(box[0], box[1], box[2], box[3]);
    if (!scissored) gl->glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < end; ++i)
        gl->glDisableVertexAttribArray(GLuint(i));
    for (int i = 0; i < 15; ++i)
        gl->glEnableVertexAttribArray(GLuint(i));
    instanced_->bind();
}

void SceneRenderer::drawInstanced(GLScene& scene, const SceneFrame& frame)
{
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    instanced_->bind();
    instanced_->setUniformValue("MVPmatrix", frame.projection);
    instanced_->setUniformValue("MVmatrix", frame.modelView);
    instanced_->setUniformValue("lightPos", frame.lightPos);
    for (int i = 0; i < 15; ++i)
        gl->glEnableVertexAttribArray(GLuint(i));
    lastImpostors_ = false;
    lastSpheresDrawn_ = 0;
    for (int g : {0, 1, 3, 2, 4, 5}) {
        const size_t s = size_t(g);
        const int count = scene.instanceCount[s];
        if (count <= 0 || scene.groupVertices[s].empty() || scene.groupIndices[s].empty() ||
            scene.instances[s].size() < size_t(count) * 42)
            continue;
        const std::vector<float>* vertices = &scene.groupVertices[s];
        const std::vector<uint32_t>* indices = &scene.groupIndices[s];
        const bool impostors = g == GLScene::Spheres && sphereDetail(scene, frame, vertices, indices);
        const bool culled = g == GLScene::Spheres && culled_;
        const int drawn = culled ? int(inBox_.size()) : count;
        if (g == GLScene::Spheres) lastSpheresDrawn_ = drawn;
        GroupBuffers& b = groups_[s];
        // An unchanged scene (the same key) is drawn from what its last frame uploaded; a frame that
        // draws part of the records uploads that part, and the next whole frame all of them again.
        const bool kept = frame.instanceKey != 0 && b.key == frame.instanceKey && b.count == count;
        b.instances->bind();
        if (culled) {
            inBoxRecords_.resize(size_t(drawn) * 42);
            for (size_t k = 0; k < inBox_.size(); ++k)
                std::copy_n(scene.instances[s].data() + 42 * size_t(inBox_[k]), 42, inBoxRecords_.data() + 42 * k);
            if (drawn > 0) b.instances->allocate(inBoxRecords_.data(), int(inBoxRecords_.size() * 4));
        } else if (!kept || b.partial) {
            b.instances->allocate(scene.instances[s].data(), int(size_t(count) * 42 * 4));
        }
        b.partial = culled;
        b.key = frame.instanceKey;
        b.count = count;
        if (drawn == 0) continue;
        if (impostors) {
            drawImpostors(frame, *b.instances, drawn, quads_);
            lastImpostors_ = true;
            continue;
        }
        b.vertices->bind();
        if (!kept || b.prototype != vertices->data() || b.prototypeSize != vertices->size()) {
            b.vertices->allocate(vertices->data(), int(vertices->size() * 4));
            b.indices->bind();
            b.indices->allocate(indices->data(), int(indices->size() * 4));
            b.prototype = vertices->data();
            b.prototypeSize = vertices->size();
        }
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vertexStride, reinterpret_cast<void*>(0));
        gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vertexStride, reinterpret_cast<void*>(12));
        gl->glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, vertexStride, reinterpret_cast<void*>(24));
        b.instances->bind();
        const int end = instanceAttributesFrom(gl, 3, 8);
        for (int k = 3; k < end; ++k)
            gl->glVertexAttribDivisor(GLuint(k), 1);
        b.indices->bind();
        gl->glDrawElementsInstanced(g == GLScene::Tori ? GL_TRIANGLE_STRIP : GL_TRIANGLES,
                                    GLsizei(indices->size()), GL_UNSIGNED_INT, nullptr, drawn);
    }
    for (int k = 3; k < 15; ++k)
        gl->glVertexAttribDivisor(GLuint(k), 0);
    for (int i = 0; i < 15; ++i)
        gl->glDisableVertexAttribArray(GLuint(i));
    instanced_->release();
}

void SceneRenderer::drawMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices,
                             const QMatrix4x4& mvp, const QMatrix4x4& mv, const QVector3D& light)
{
    if (vertices.empty() || indices.empty()) return;
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    mesh_->setUniformValue("MVPmatrix", mvp);
    mesh_->setUniformValue("MVmatrix", mv);
    mesh_->setUniformValue("lightPos", light);
    vertexBuffer_->bind();
    vertexBuffer_->allocate(vertices.data(), int(vertices.size() * 4));
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vertexStride, reinterpret_cast<void*>(0));
    gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vertexStride, reinterpret_cast<void*>(12));
    gl->glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, vertexStride, reinterpret_cast<void*>(24));
    gl->glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, vertexStride, reinterpret_cast<void*>(40));
    indexBuffer_->bind();
    indexBuffer_->allocate(indices.data(), int(indices.size() * 4));
    gl->glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
}

bool SceneRenderer::draw(GLScene& scene, const SceneFrame& frame)
{
    if (!ready_ || !QOpenGLContext::currentContext()) return false;
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    if (frame.clear) {
        gl->glClearColor(float(frame.clearColor.redF()), float(frame.clearColor.greenF()),
                         float(frame.clearColor.blueF()), float(frame.clearColor.alphaF()));
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Multisampling and smooth lines are desktop switches; a core profile has no line smoothing.
    const QSurfaceFormat format = QOpenGLContext::currentContext()->format();
    if (!QOpenGLContext::currentContext()->isOpenGLES()) {
        gl->glEnable(0x809D); // GL_MULTISAMPLE
        if (format.profile() != QSurfaceFormat::CoreProfile) {
            gl->glEnable(0x0B20);         // GL_LINE_SMOOTH
            gl->glHint(0x0C52, GL_NICEST); // GL_LINE_SMOOTH_HINT
        }
    }
    gl->glEnable(GL_BLEND);
    // Colours blend by the source alpha; the framebuffer's alpha only grows towards 1, so a grab or an
    // exported picture is as opaque as the screen shows it.
    gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LESS);
    if (frame.faceCulling)
        gl->glEnable(GL_CULL_FACE);
    else
        gl->glDisable(GL_CULL_FACE);
    if (vao_->isCreated()) vao_->bind();

    const bool insetOnly = frame.exportAxes || frame.exportLegend;
    if (!insetOnly) drawInstanced(scene, frame);

    bool sorted = false;
    mesh_->bind();
    for (int i = 0; i < 4; ++i)
        gl->glEnableVertexAttribArray(GLuint(i));
    if (!insetOnly) {
        gl->glDisable(GL_CULL_FACE);
        drawMesh(scene.meshVertices, scene.meshIndices, frame.projection, frame.modelView, frame.lightPos);
        if (frame.faceCulling) gl->glEnable(GL_CULL_FACE);
        // Unregistered transparent triangles are never drawn: the depth ordering would drop them anyway.
        if (!scene.transparentActors.empty()) {
            if (frame.sortTransparent) {
                const Eigen::Vector3d axis = scene.sceneRotation.inverse() * Eigen::Vector3d::UnitZ();
                scene.reorderTransparent(axis);
                sorted = true;
            }
            drawMesh(scene.transparentVertices, scene.transparentIndices, frame.projection, frame.modelView,
                     frame.lightPos);
        }
    }
    if (!frame.exporting && !frame.exportAxes)
        drawMesh(scene.axesVertices, scene.axesIndices, frame.axesProjection, frame.modelView, frame.lightPos);
    else if (frame.exporting && frame.exportAxes)
        drawMesh(scene.axesVertices, scene.axesIndices, frame.projection, frame.modelView, frame.lightPos);
    if (!frame.exporting && !frame.exportAxes)
        drawMesh(scene.legendVertices, scene.legendIndices, frame.legendProjection, QMatrix4x4(), frame.lightPos);
    else if (frame.exporting && frame.exportLegend)
        drawMesh(scene.legendVertices, scene.legendIndices, frame.plainBox, QMatrix4x4(), frame.lightPos);
    for (int i = 0; i < 4; ++i)
        gl->glDisableVertexAttribArray(GLuint(i));
    mesh_->release();
    vertexBuffer_->release();
    if (vao_->isCreated()) vao_->release();
    indexBuffer_->release();
    gl->glDisable(GL_DEPTH_TEST);
    return sorted;
}
