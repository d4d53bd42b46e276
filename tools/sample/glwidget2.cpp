/*
 * Draws the crystal model over a camera photograph and turns mouse gestures into new or picked
 * faces. Setters and gestures change plain members and ask for a repaint. paintGL then rebuilds
 * one vertex array and a list of primitives that index into it, uploads the array and draws the
 * list in order. calcIntersections must run after each change of `planes`, since the painted edges
 * come from the `edgeLines` it stores. GL objects are made in initializeGL or on first painting,
 * and releaseGL frees them with the context current.
 */
#include "glwidget2.h"

#include "symmetry/rotmats.h"

#include <QImageReader>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCachedFrames = 8; // decoded photographs kept; a series of 72 full frames would fill the memory

const char* const kVertexShader = "attribute highp vec4 vertex;\n"
                                  "attribute mediump vec4 texCoord;\n"
                                  "varying mediump vec4 texc;\n"
                                  "uniform mediump mat4 matrix;\n"
                                  "void main(void)\n"
                                  "{\n"
                                  "    gl_Position = matrix * vertex;\n"
                                  "    texc = texCoord;\n"
                                  "}\n";
const char* const kFragmentShader = "uniform sampler2D photo;\n"
                                    "uniform mediump vec4 colour;\n"
                                    "uniform mediump float textured;\n"
                                    "varying mediump vec4 texc;\n"
                                    "void main(void)\n"
                                    "{\n"
                                    "    gl_FragColor = textured > 0.5 ? texture2D(photo, texc.st) : colour;\n"
                                    "}\n";

} // namespace

GLWidget2::GLWidget2(QWidget* parent) : QOpenGLWidget(parent)
{
    setCursor(Qt::CrossCursor);
}

GLWidget2::~GLWidget2()
{
    releaseGL();
}

// Deleting GL objects needs their context to be current. A view that was never shown has no
// context, and then none of these objects was created either.
void GLWidget2::releaseGL()
{
    if (context() == nullptr) return;
    makeCurrent();
    vertexBuffer.destroy();
    delete photoTexture;
    photoTexture = nullptr;
    delete shaderProgram;
    shaderProgram = nullptr;
    doneCurrent();
}

void GLWidget2::reset(int firstAngle, int lastAngle, int current, int sense)
{
    // Brings angleX to exactly 0, as the factor rotationSense (1 or -1) cancels inside rotateBy.
    // It has to run before the new sense is stored: an angleX of 30 with the old sense -1 gives 30
    // * -1 + 30 = 0, while a new sense of 1 would leave 60.
    rotateBy(-angleX * rotationSense, 0, 0);
    planes.clear();
    edgeLines.clear();
    firstFrameAngle = firstAngle;
    lastFrameAngle = lastAngle;
    currentAngle = current;
    rotationSense = sense;
    images.clear();
    // -1 matches no frame, so the next painting loads the photograph again even if the frame
    // number stays the same.
    photoTextureFrame = -1;
}

// Turns the model by the difference from the last angle, so turns added through rotateBy are kept.
// With a first angle of -175 and a step of 5, frame 3 stands at -160; coming from -175 the model
// turns by 15 degrees, or by -15 when the sense is -1.
void GLWidget2::setTexture(int frame)
{
    currentFrame = frame;
    const int a = firstFrameAngle + frameStep * frame;
    rotateBy(a - currentAngle, 0, 0);
    currentAngle = a;
    update();
}

// The angles are whole degrees: the sum is cut towards zero, so steps below one degree do not add
// up. Only the x turn follows the rotation sense.
void GLWidget2::rotateBy(double dx, double dy, double dz)
{
    angleX = int(dx * rotationSense + angleX);
    angleY = int(dy + angleY);
    angleZ = int(dz + angleZ);
    update();
}

void GLWidget2::setOffsets(double sampleX, double sampleY, double sampleZ, double chi, double cameraX, double cameraY)
{
    sampleOffsetX = sampleX;
    sampleOffsetY = sampleY;
    sampleOffsetZ = sampleZ;
    chiOffset = chi;
    cameraOffsetX = cameraX;
    cameraOffsetY = cameraY;
    update();
}

// Stores the edges before calling modelChanged, so a listener that reads the view already finds
// the new model.
facesmodel::Intersections GLWidget2::calcIntersections()
{
    facesmodel::Intersections x = facesmodel::calcIntersections(planes);
    edgeLines = x.edges;
    if (modelChanged) modelChanged(x);
    return x;
}

QImage GLWidget2::frameImage(int frame)
{
    if (frame < 0 || frame >= frameFiles.size()) return QImage();
    const auto cached = images.constFind(frame);
    // A photograph that could not be decoded is cached as a null image too, so its file is not
    // read again until reset clears the cache.
    if (cached != images.constEnd()) return cached.value();
    QImageReader reader(frameFiles[frame]);
    QSize size = reader.size();
    // The size is taken from the file's header and set before reading, so a large photograph is
    // scaled as part of the read. An invalid size means the format does not tell it, and the image
    // is then read as it is.
    if (size.isValid() && (size.width() > maxTextureSize || size.height() > maxTextureSize)) {
        size.scale(maxTextureSize, maxTextureSize, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
    }
    QImage image = reader.read();
    // QHash keeps no order, so the entry dropped is an arbitrary one and not the oldest.
    if (images.size() >= kCachedFrames) images.erase(images.begin());
    images.insert(frame, image);
    return image;
}

QRect GLWidget2::pictureRect() const
{
    // the largest centred rectangle of the photograph's proportions: circles stay round and the pointer
    // lands where it is drawn, whatever the view's shape
    const double a = aspect > 0 ? aspect : 4.0 / 3.0;
    // A view of 1600 x 1000 with aspect 4/3 is too wide, as 1600 > 1333.3: w becomes 1333, h stays
    // 1000 and the left margin is 133. The lower bound of 1 keeps the rectangle from being empty,
    // since scenePoint passes its width and height on.
    int w = width(), h = height();
    if (w > a * h)
        w = int(a * h + 0.5);
    else
        h = int(w / a + 0.5);
    return QRect((width() - w) / 2, (height() - h) / 2, std::max(w, 1), std::max(h, 1));
}

Eigen::Vector3d GLWidget2::scenePoint(const QPoint& pixel) const
{
    const QRect r = pictureRect();
    return facesmodel::sceneOf(pixel - r.topLeft(), r.width(), r.height(), aspect);
}

void GLWidget2::mousePressEvent(QMouseEvent* event)
{
    pressPos = event->pos();
    dragging = true;
}

void GLWidget2::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) return;
    currentLine.start = scenePoint(pressPos);
    currentLine.end = scenePoint(event->pos());
    update();
}

// Ends a gesture: a drag makes a face, a click picks one. The end points are turned back by angleX
// into the model's own frame, where faces are kept, whereas pickFace gets the screen points
// together with the angle.
void GLWidget2::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    currentLine = facesmodel::Line();
    const Eigen::Vector3d a = scenePoint(pressPos), b = scenePoint(event->pos());
    const Eigen::Matrix3d back = RotX(-angleX);
    const Eigen::Vector3d p = back * a, q = back * b;
    Plane face(Eigen::Vector3d(1, 0, 0), 0.0);
    // In scene units, where the picture is 2 high, so a press and release on the same pixel count
    // as a click.
    if ((q - p).norm() > 1e-5) {
        if (facesmodel::faceFromDrag(p, q, currentAngle, rotationSense, labUB, viewMatrix, face)) {
            // The face is appended before faceDrawn runs, and modelChanged follows from
            // calcIntersections, so the listener knows the new row before it receives the new
            // intersections.
            planes.push_back(face);
            if (faceDrawn) faceDrawn(face);
            calcIntersections();
        }
    } else if (facePicked) {
        facePicked(facesmodel::pickFace(planes, a, b, angleX));
    }
    update();
}

void GLWidget2::initializeGL()
{
    initializeOpenGLFunctions();
    glEnable(GL_DEPTH_TEST);
    // The decoding limit follows the graphics driver; if the query yields nothing, the default of
    // 2048 stays.
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (limit > 0) maxTextureSize = limit;
    shaderProgram = new QOpenGLShaderProgram;
    shaderProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    shaderProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    // Attribute locations take effect at linking, so they are bound first. paintGL relies on 0 for
    // the position and 1 for the texture coordinate.
    shaderProgram->bindAttributeLocation("vertex", 0);
    shaderProgram->bindAttributeLocation("texCoord", 1);
    shaderProgram->link();
    shaderProgram->bind();
    shaderProgram->setUniformValue("photo", 0);
}

void GLWidget2::resizeGL(int, int) {}

// Appends four corners as one fan. A vertex is five floats, x y z s t, so size / 5 is the index of
// the next vertex. The fixed texture coordinates suit the corner order of photoQuad: top right,
// top left, bottom left, bottom right.
void GLWidget2::addQuad(const Eigen::Vector3d (&corner)[4], const QColor& colour)
{
    static const float st[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const int first = int(vertexData.size() / 5);
    for (int k = 0; k < 4; ++k)
        vertexData.insert(vertexData.end(), {float(corner[k].x()), float(corner[k].y()), float(corner[k].z()),
                                             st[k][0], st[k][1]});
    primitives.push_back({GL_TRIANGLE_FAN, first, 4, colour});
}

// Draws a line as a thin rectangle that stays fixed on the screen: the corners are turned by
// -angleX, which the matrix in paintGL undoes. The z of both ends is ignored and -1 used, which
// lies in front of the photograph. A line without length, or with a NaN, is dropped because it has
// no direction.
void GLWidget2::screenLine(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double width, const QColor& colour)
{
    const Eigen::Vector3d d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (!(len > 0)) return;
    const Eigen::Vector2d o = width / 2 * Eigen::Vector2d(d.y(), -d.x()) / len;
    const Eigen::Matrix3d back = RotX(-angleX);
    const Eigen::Vector3d c[4] = {back * Eigen::Vector3d(a.x() - o.x(), a.y() - o.y(), -1),
                                  back * Eigen::Vector3d(b.x() - o.x(), b.y() - o.y(), -1),
                                  back * Eigen::Vector3d(b.x() + o.x(), b.y() + o.y(), -1),
                                  back * Eigen::Vector3d(a.x() + o.x(), a.y() + o.y(), -1)};
    addQuad(c, colour);
}

void GLWidget2::photoQuad()
{
    const double phi = currentAngle * kPi / 180.0;
    const double xc = sampleOffsetZ / 10 + cameraOffsetX / 10;
    // The sample's x and y offsets turn with the spindle, so at 0 degrees only x shifts the
    // picture vertically and at 90 degrees only y. The z offset and the camera offsets do not
    // depend on the angle.
    const double yc = sampleOffsetX / 10 * std::cos(phi) + sampleOffsetY / 10 * std::sin(phi) + cameraOffsetY / 10;
    // Larger z lies farther away. At 0 the photograph cuts through the model and hides the half
    // behind it; at 5 it lies behind and the whole model can show.
    const double z = hidePlanes ? 0.0 : 5.0;
    const Eigen::Matrix3d R = RotX(-angleX) * RotZ(chiOffset);
    const Eigen::Vector3d c[4] = {R * Eigen::Vector3d(xc + aspect, yc - 1, z), R * Eigen::Vector3d(xc - aspect, yc - 1, z),
                                  R * Eigen::Vector3d(xc - aspect, yc + 1, z), R * Eigen::Vector3d(xc + aspect, yc + 1, z)};
    // The invalid colour marks this quad as the photograph for the drawing loop.
    addQuad(c, QColor());
}

void GLWidget2::tube(const facesmodel::Line& line, double width, const QColor& colour)
{
    const Eigen::Vector3d d = line.end - line.start;
    if (!(d.norm() > 0)) return;
    Eigen::Vector3d g = Eigen::Vector3d::UnitZ();
    // Picks an axis that is not nearly parallel to the line, as the cross product would otherwise
    // be close to zero. A unit vector cannot have all three components at 0.707 or more, so one is
    // found.
    for (int i = 0; i < 3; ++i)
        if (std::abs(d.normalized()(i)) < 0.7071067811865476) {
            g = Eigen::Vector3d::Unit(i);
            break;
        }
    const Eigen::Vector3d u = d.cross(g).normalized(), v = u.cross(d).normalized();
    const int first = int(vertexData.size() / 5);
    static const float st[3][2] = {{1, 1}, {0, 1}, {0, 0}};
    // 101 steps of two vertices give the 202 passed below; the last pair repeats the first and
    // closes the tube.
    for (int i = 0; i <= 100; ++i) {
        const double t = 2 * kPi * i / 100;
        const Eigen::Vector3d o = width / 2 * (std::cos(t) * u + std::sin(t) * v);
        for (const Eigen::Vector3d& p : {Eigen::Vector3d(line.start + o), Eigen::Vector3d(line.end + o)}) {
            const int m = int(vertexData.size() / 5) - first;
            vertexData.insert(vertexData.end(), {float(p.x()), float(p.y()), float(p.z()), st[m % 3][0], st[m % 3][1]});
        }
    }
    primitives.push_back({GL_TRIANGLE_STRIP, first, 202, colour});
}

void GLWidget2::paintGL()
{
    vertexData.clear();
    primitives.clear();
    QColor plane = colours.plane, selectedPlane = colours.selectedPlane;
    plane.setAlpha(colours.planeAlpha);
    selectedPlane.setAlpha(colours.selectedPlaneAlpha);

    if (!frameFiles.isEmpty()) {
        // The texture is rebuilt only when the frame changes. The frame number is stored even
        // after a failed load, so a broken file is not tried at each painting.
        if (photoTextureFrame != currentFrame) {
            delete photoTexture;
            photoTexture = nullptr;
            const QImage image = frameImage(currentFrame);
            if (!image.isNull()) {
                // Flipped because GL puts the first row of texture data at the bottom.
                photoTexture = new QOpenGLTexture(image.mirrored());
                photoTexture->setMinificationFilter(QOpenGLTexture::Linear);
            }
            photoTextureFrame = currentFrame;
        }
        if (photoTexture != nullptr) photoQuad();
    }
    if (showCrosshair) {
        screenLine(Eigen::Vector3d(aspect, 0, 0), Eigen::Vector3d(-aspect, 0, 0), 0.006, colours.crosshair);
        screenLine(Eigen::Vector3d(0, -1, 0), Eigen::Vector3d(0, 1, 0), 0.006, colours.crosshair);
        // The circle is 72 chords of 5 degrees; with the default values its radius is 0.2 * 2.5 =
        // 0.5.
        const Eigen::Vector3d P(0, modelScale * circleRadius, 0);
        for (int k = 0; k < 72; ++k)
            screenLine(RotZ(5 * k) * P, RotZ(5 * (k + 1)) * P, 0.006, colours.crosshair);
    }
    if (!currentLine.start.isZero(0.0) || !currentLine.end.isZero(0.0))
        screenLine(currentLine.start, currentLine.end, 0.006, colours.edge);
    for (const Plane& f : planes) {
        if (f.points.size() > 2) continue;
        // An open face has no outline yet. It is drawn as a square on its drag line, extended
        // along the viewing direction of the frame it was drawn in, so it appears edge-on there.
        const Eigen::Vector3d e = RotX(-f.frameAngle * rotationSense) * Eigen::Vector3d(0, 0, 1);
        const Eigen::Vector3d h = e * (f.point2 - f.point1).norm() / 2;
        const Eigen::Vector3d c[4] = {f.point1 - h, f.point2 - h, f.point2 + h, f.point1 + h};
        addQuad(c, plane);
    }
    if (!hideModel) {
        // Where two tubes coincide, the slightly wider one of the active face stays visible.
        for (const facesmodel::Line& l : edgeLines)
            tube(l, l.planeIndex == activePlane ? 0.021 : 0.02,
                 l.planeIndex == activePlane ? colours.selectedEdge : colours.edge);
        for (const Plane& f : planes) {
            if (f.points.size() <= 2) continue;
            const int first = int(vertexData.size() / 5);
            for (const Eigen::Vector3d& v : f.vertices)
                vertexData.insert(vertexData.end(), {float(v.x()), float(v.y()), float(v.z()), 0, 0});
            // Translucent faces come last, since blending mixes with what is already drawn.
            primitives.push_back({GL_TRIANGLE_FAN, first, int(f.vertices.size()),
                                  f.index == activePlane ? selectedPlane : plane});
        }
    }

    const QColor bg = colours.background;
    glClearColor(float(bg.redF()), float(bg.greenF()), float(bg.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const QRect r = pictureRect();
    const double ratio = devicePixelRatioF();
    // GL counts from the lower left in device pixels, Qt from the upper left in logical ones.
    // QRect::bottom() is top + height - 1, hence the extra -1.
    glViewport(int(r.x() * ratio), int((height() - r.bottom() - 1) * ratio), int(r.width() * ratio),
               int(r.height() * ratio));
    if (shaderProgram == nullptr || !shaderProgram->isLinked() || vertexData.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!vertexBuffer.isCreated()) vertexBuffer.create();
    vertexBuffer.bind();
    vertexBuffer.allocate(vertexData.data(), int(vertexData.size() * sizeof(float)));

    QMatrix4x4 m;
    // Bottom 1 and top -1 make y grow downwards as in pixel coordinates. With the shift by -10, a
    // model z becomes the depth (2z - 1) / 11, so z from -5 to 6 is visible: -1 for lines gives
    // -0.27, 5 for the photograph 0.82.
    m.ortho(float(-aspect), float(aspect), 1.0f, -1.0f, 15.0f, 4.0f);
    m.translate(0.0f, 0.0f, -10.0f);
    m.rotate(float(angleX), 1.0f, 0.0f, 0.0f);
    m.rotate(float(angleY), 0.0f, 1.0f, 0.0f);
    m.rotate(float(angleZ), 0.0f, 0.0f, 1.0f);
    shaderProgram->bind();
    shaderProgram->setUniformValue("matrix", m);
    shaderProgram->enableAttributeArray(0);
    shaderProgram->enableAttributeArray(1);
    shaderProgram->setAttributeBuffer(0, GL_FLOAT, 0, 3, 5 * sizeof(float));
    shaderProgram->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 2, 5 * sizeof(float));
    for (const Primitive& p : primitives) {
        const bool photo = !p.colour.isValid();
        shaderProgram->setUniformValue("textured", photo ? 1.0f : 0.0f);
        // photoTexture is not null here, because photoQuad is called only when a texture exists.
        if (photo)
            photoTexture->bind();
        else
            shaderProgram->setUniformValue("colour", p.colour);
        glDrawArrays(p.mode, p.first, p.count);
        if (photo) photoTexture->release();
    }
    vertexBuffer.release();
}
