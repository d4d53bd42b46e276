#pragma once

#include <QColor>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>
#include <cstddef>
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
    // Nonzero: GLScene::instancedHash() of the scene as it is drawn now. A frame with the key of the last
    // one reuses the instance arrays already uploaded; zero uploads them again.
    std::uint64_t instanceKey = 0;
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
                               double legendDy = 0, double legendScale = 1);
    // The enlargement of the legend inset about its corner in a view `viewHeight` pixels high whose legend
    // labels are `linePixels` high: 1 where its entries stand a text line apart or more, else what brings
    // them that far apart (the inset follows the view's height, its labels keep their pixel size).
    static double legendScale(const GLScene& scene, int viewHeight, int linePixels);
    // The transparency-sort rule: below noReorder objects, and either requested or below continuousReorder.
    static bool shouldSort(int transparentObjects, int continuousReorder, int noReorder, bool reorderRequested);
    // The GLSL source of "instanced.vert", "mesh.vert" or "scene.frag".
    static QString shaderSource(const QString& file);
    // How many times initialize() has compiled the programs in this process: once per context, however
    // many models the view then shows.
    static int programBuilds();
    // The steps of the sphere prototype the last frame drew its spheres with (0 before any, and when it
    // drew them as impostors).
    int sphereSteps() const { return lastSphereSteps_; }

    // How the atoms are drawn. Meshes: instances of the sphere prototype. Impostors: one point per atom
    // whose pixels find the sphere's surface, depth and light themselves, far fewer vertices for a software
    // rasteriser to transform; a square of two triangles per atom where the largest sphere is too large for
    // a point. Automatic: impostors on a software renderer when the drawn spheres' meshes would be more
    // than some 100,000 triangles, meshes otherwise. Impostors need the orthographic box with axis-aligned
    // sides; without it meshes are drawn. Either way, when fewer than half the atoms reach into the box
    // only those are drawn, and only they share the triangle budget.
    enum class SphereShape { Automatic, Meshes, Impostors };
    void setSphereShape(SphereShape shape) { sphereShape_ = shape; }
    // True when the last frame drew its spheres as impostors.
    bool drewImpostors() const { return lastImpostors_; }
    // The spheres the last frame drew (all of them, or those that reach into the box).
    int spheresDrawn() const { return lastSpheresDrawn_; }

    // The records among the first `count` (42 floats each; a sphere's matrix rows are its radius times a
    // turn, the centre in their last column) whose sphere reaches into the view box: turned by `modelView`,
    // the box is what `box` (orthographic, sides along the axes) maps into -1..1 on each axis.
    static std::vector<int> spheresInBox(const std::vector<float>& records, int count, const QMatrix4x4& modelView,
                                         const QMatrix4x4& box);

private:
    // The buffers of one instanced group, kept between frames: uploaded again when the frame's instance
    // key or the prototype changes.
    struct GroupBuffers
    {
        std::unique_ptr<QOpenGLBuffer> vertices, indices, instances;
        std::uint64_t key = 0;
        int count = -1;
        const void* prototype = nullptr;
        std::size_t prototypeSize = 0;
        bool partial = false; // the instances hold only the records of the spheres in the box
    };

    void drawInstanced(GLScene& scene, const SceneFrame& frame);
    // The scene's sphere prototype, or a coarser one when the count or the spheres' size on screen asks
    // for fewer triangles; true when the spheres are drawn as impostors instead.
    bool sphereDetail(const GLScene& scene, const SceneFrame& frame, const std::vector<float>*& vertices,
                      const std::vector<uint32_t>*& indices);
    void drawImpostors(const SceneFrame& frame, QOpenGLBuffer& records, int count, bool quads);
    // Points for impostors when the frame holds them, else squares: sets pointSize_ and quads_.
    void chooseImpostorShape(const QMatrix4x4& box);
    void drawMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices, const QMatrix4x4& mvp,
                  const QMatrix4x4& mv, const QVector3D& light);

    std::unique_ptr<QOpenGLShaderProgram> instanced_;
    std::unique_ptr<QOpenGLShaderProgram> mesh_;
    std::unique_ptr<QOpenGLShaderProgram> impostor_;
    std::unique_ptr<QOpenGLShaderProgram> impostorQuads_;
    std::unique_ptr<QOpenGLBuffer> corners_; // the four corners of an impostor square
    std::unique_ptr<QOpenGLBuffer> vertexBuffer_;
    std::unique_ptr<QOpenGLBuffer> indexBuffer_;
    std::unique_ptr<QOpenGLVertexArrayObject> vao_;
    GroupBuffers groups_[6]; // one per instanced group
    bool ready_ = false;
    bool software_ = false;
    float maxPointSize_ = 1;
    int maxViewport_[2] = {0, 0};
    SphereShape sphereShape_ = SphereShape::Automatic;
    bool lastImpostors_ = false;
    // The largest sphere radius of the records under largestKey_ (nonzero).
    float largestRadius_ = 0;
    std::uint64_t largestKey_ = 0;
    // The bounds of their centres: with every sphere about them in the box, none is culled.
    QVector3D centresLow_, centresHigh_;
    // What impostors need of the frame: window pixels and depth per view unit.
    float pixelsX_ = 0, pixelsY_ = 0, depthPerUnit_ = 0, pointSize_ = 1;
    int viewport_[4] = {0, 0, 0, 0};
    bool quads_ = false;
    // The spheres that reach into the box when they are drawn alone, and their records.
    std::vector<int> inBox_;
    std::vector<float> inBoxRecords_;
    bool culled_ = false;
    int lastSpheresDrawn_ = 0;
    std::vector<float> coarseVertices_;
    std::vector<uint32_t> coarseIndices_;
    int coarseSteps_ = 0;
    int lastSphereSteps_ = 0;
};
