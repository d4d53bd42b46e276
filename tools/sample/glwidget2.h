#pragma once

#include "faces_model.h"
#include "model/plane.h"

#include <Eigen/Dense>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QStringList>

#include <functional>

#include <vector>

class QOpenGLShaderProgram;
class QOpenGLTexture;

// The view of the crystal-faces window: one camera photograph of the mounted crystal filling the view, and
// over it the crystal model, open faces as translucent squares, closed faces as translucent polygons with
// their edges as thin tubes, a crosshair with a guide circle and, while the user drags, a preview line. The
// model turns with the frame's angle; the photograph and the overlays stay fixed on the screen.
//
// The window sets `colours`, `activePlane` and the members below, and hears of gestures through the three
// callbacks. Photographs are decoded once per frame, scaled to fit the GL texture limit and kept.
class GLWidget2 : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    struct Colours
    {
        QColor background = Qt::white, crosshair = Qt::red, edge = Qt::blue, plane = Qt::white,
               selectedEdge = QColor(255, 125, 0), selectedPlane = Qt::yellow;
        int planeAlpha = 125, selectedPlaneAlpha = 125;
    };

    explicit GLWidget2(QWidget* parent = nullptr);
    ~GLWidget2() override;

    QSize sizeHint() const override { return QSize(1600, 1200); }
    QSize minimumSizeHint() const override { return QSize(50, 50); }

    // Empties the faces and edges and stores the frame range, the current angle and the rotation sense; the
    // view turns back to 0.
    void reset(int firstAngle, int lastAngle, int current, int sense);
    // Shows frame i at firstFrameAngle + i·step and turns the model to it.
    void setTexture(int frame);
    void rotateBy(double dx, double dy, double dz);
    void setOffsets(double sampleX, double sampleY, double sampleZ, double chi, double cameraX, double cameraY);
    // Recomputes corners, edges and the closed flags of `planes`.
    facesmodel::Intersections calcIntersections();
    // The cached photograph of frame i (null when it cannot be decoded).
    QImage frameImage(int frame);

    QStringList frameFiles;
    double aspect = 4.0 / 3.0;
    double circleRadius = 2.5;
    double modelScale = 0.2;
    bool showCrosshair = true;
    bool hidePlanes = true;
    bool hideModel = false;
    std::vector<Plane> planes;
    std::vector<facesmodel::Line> edgeLines;
    int rotationSense = 1;
    int firstFrameAngle = 0, lastFrameAngle = 0, currentAngle = 0, currentFrame = 0;
    int frameStep = 5; // degrees between frames
    int angleX = 0, angleY = 0, angleZ = 0;
    Eigen::Matrix3d labUB = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d viewMatrix = Eigen::Matrix3d::Identity();
    Colours colours;
    int activePlane = -1;

    std::function<void(const Plane&)> faceDrawn;   // a drag made a face (appended to planes)
    std::function<void(int)> facePicked;           // a click picked a closed face, -1 for none
    std::function<void(const facesmodel::Intersections&)> modelChanged;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    struct Primitive
    {
        GLenum mode;
        int first, count;
        QColor colour; // invalid: the photograph
    };
    void addQuad(const Eigen::Vector3d (&corner)[4], const QColor& colour);
    void screenLine(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double width, const QColor& colour);
    void photoQuad();
    void tube(const facesmodel::Line& line, double width, const QColor& colour);
    QRect pictureRect() const;
    Eigen::Vector3d scenePoint(const QPoint& pixel) const;
    void releaseGL();

    std::vector<float> vertexData;
    std::vector<Primitive> primitives;
    QHash<int, QImage> images; // decoded frames, scaled to the texture limit
    QOpenGLTexture* photoTexture = nullptr;
    int photoTextureFrame = -1;
    QOpenGLShaderProgram* shaderProgram = nullptr;
    QOpenGLBuffer vertexBuffer;
    int maxTextureSize = 2048;
    QPoint pressPos;
    bool dragging = false;
    facesmodel::Line currentLine;
    double sampleOffsetX = 0, sampleOffsetY = 0, sampleOffsetZ = 0, chiOffset = 0, cameraOffsetX = 0,
           cameraOffsetY = 0;
};
