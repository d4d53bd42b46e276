#pragma once

#include <Eigen/Core>
#include <QFont>
#include <QString>
#include <array>

class GLScene;

// RGBA in 0..1, single precision as the render arrays store it.
using SceneColor = std::array<float, 4>;

// Where a bond, cone or disk writes itself: the main picture, or the axes inset (the arrows of the
// coordinate axes), whatever its alpha.
enum class SceneLayer { Main, AxesInset };

// Abstract base of every drawable scene object. The concrete constructor does the real work: it appends
// the object's geometry to its scene's arrays. What the base keeps serves what comes later: selection,
// labels, depth ordering of transparent objects, removal of pick read-out bonds.
class GLObject
{
public:
    GLObject(const QString& name, const Eigen::Vector3d& position, int resolution);
    virtual ~GLObject();
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;

    virtual int pickableElements() = 0;
    virtual void setSelected(bool flag) = 0;
    virtual void deleteObjectData() = 0;
    virtual void GLCode() = 0;

    void setTextColor(double red, double green, double blue, double alpha);
    Eigen::Vector3d getPos() const { return position; }
    // Every component within 1e-6 of textColor.
    bool hasColor(const Eigen::Vector4d& rgba) const;

    Eigen::Vector3d position;
    Eigen::Vector3d labelOffset = Eigen::Vector3d::Zero();
    QString name;
    QString pickingText;
    bool showLabel = false;
    SceneColor color{{0.f, 0.f, 0.f, 1.f}};
    SceneColor textColor{{0.f, 0.f, 0.f, 1.f}};
    int resolution;
    QFont labelFont;
    int instanceIndex = -1;
    int indexStart = -1;
    int indexCount = 0;
    int vertexStart = 0;
    int vertexLength = 0;
    int meshGroup = -1; // the mesh group holding the slice above, or -1
    bool selected = false;
    GLScene* scene = nullptr;
};

// Helpers shared by the objects.
namespace scenecolor {
// Clamped into 0..1; a channel that is not a number becomes 0 (alpha: 1).
SceneColor fromRgba(const Eigen::Vector4d& rgba);
// Opaque in every test of the scene: alpha above 0.999999.
inline bool isOpaque(double alpha) { return alpha > 0.999999; }
} // namespace scenecolor

// Every geometry resolution is brought into 3 ... 200: fewer steps do not close a tube or a fan, more only
// cost memory.
int clampResolution(int resolution);
// The pixel size of a font, also for fonts set in points.
int fontPixelSize(const QFont& font);
