#pragma once

#include <QColor>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>
#include <cstdint>
#include <memory>
#include <vector>

class GLScene;
class QOpenGLShaderProgram;
class QOpenGLBuffer;
class QOpenGLVertexArrayObject;

// The matrices and switches of one frame. frameFor() derives them from the scene's rotations and the view
// box the way the 3-D view sets them up.
struct SceneFrame {
    QMatrix4x4 projection;       // orthographic view box, rotated by the scene rotation
    QMatrix4x4 modelView;        // the scene rotation
    QMatrix4x4 axesProjection;   // the axes inset: fixed box in the lower left, rotated
    QMatrix4x4 legendProjection; // the legend inset: fixed box in the upper left, not rotated
    QMatrix4x4 plainBox;         // the view box without rotation
    QVector3D lightPos;          // minus the rotated light direction
    bool faceCulling = true;
    bool exporting = false;
    bool exportAxes = false;
    bool exportLegend = false;
    bool sortTransparent = true; // run the depth ordering of the transparent objects this frame
    bool clear = true;
    QColor clearColor = Qt::white;
};

// Draws a scene's ten array groups into the current OpenGL context (compatibility profile 3.3, or any
// context with instanced drawing and attribute divisors): the instanced groups with the instanced program,
// then the opaque, transparent (depth-ordered), axes and legend meshes with the mesh program. The two GLSL
// programs are built from the library's resource texts. Create, initialize and draw with the same context
// current; destroy it while that context is current too.
class SceneRenderer
{
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Compiles and links both programs and creates the buffers; false with the compiler's log in *why.
    bool initialize(QString* why = nullptr);
    bool isInitialized() const { return ready_; }
    // One frame; true when the transparent objects were depth-ordered.
    bool draw(GLScene& scene, const SceneFrame& frame);

    // The frame of a view box (left, right, bottom, top) with the width/height aspect and the inset shifts.
    static SceneFrame frameFor(const GLScene& scene, double left, double right, double bottom, double top,
                               double aspect, double axesDx = 0, double axesDy = 0, double legendDx = 0,
                               double legendDy = 0);
    // The transparency-sort rule: below noReorder objects, and either requested or below continuousReorder.
    static bool shouldSort(int transparentObjects, int continuousReorder, int noReorder, bool reorderRequested);
    // The GLSL source of "instanced.vert", "mesh.vert" or "scene.frag".
    static QString shaderSource(const QString& file);
    // How many times initialize() has compiled the programs in this process: once per context, however
    // many models the view then shows.
    static int programBuilds();
    // The steps of the sphere prototype the last frame drew its spheres with (0 before any).
    int sphereSteps() const { return lastSphereSteps_; }

private:
    void drawInstanced(GLScene& scene, const SceneFrame& frame);
    // The scene's sphere prototype, or a coarser one when the count or the spheres' size on screen asks
    // for fewer triangles.
    void sphereDetail(const GLScene& scene, const SceneFrame& frame, const std::vector<float>*& vertices,
                      const std::vector<uint32_t>*& indices);
    void drawMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices, const QMatrix4x4& mvp,
                  const QMatrix4x4& mv, const QVector3D& light);

    std::unique_ptr<QOpenGLShaderProgram> instanced_;
    std::unique_ptr<QOpenGLShaderProgram> mesh_;
    std::unique_ptr<QOpenGLBuffer> vertexBuffer_;
    std::unique_ptr<QOpenGLBuffer> instanceBuffer_;
    std::unique_ptr<QOpenGLBuffer> indexBuffer_;
    std::unique_ptr<QOpenGLVertexArrayObject> vao_;
    bool ready_ = false;
    std::vector<float> coarseVertices_;
    std::vector<uint32_t> coarseIndices_;
    int coarseSteps_ = 0;
    int lastSphereSteps_ = 0;
};
