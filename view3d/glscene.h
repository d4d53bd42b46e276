#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

class GLObject;
class GuideToTheEye;

namespace scenehash {
// One word into a running hash: multiply, then fold the high bits down (a multiply alone only carries a
// difference upwards, so two sign flips of a double cancelled in the top bit).
inline std::uint64_t mix(std::uint64_t h, std::uint64_t w)
{
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}
} // namespace scenehash

// The retained store between the scene objects and the 3-D view. Objects append their geometry to the flat
// render arrays once, in their constructors; the view uploads the arrays and draws them every frame.
// Registration in a map only makes an object pickable, selectable, labelled or depth-sorted.
//
// Ownership: the scene owns every object and guide held in any of its maps (an object registered twice is
// freed once) and frees them in deleteAllActors, deleteExtraObjects and its destructor. Objects that a caller
// builds and never registers stay the caller's; their geometry stays in the arrays until deleteAllActors.
//
// Records: a vertex is 11 floats (position 3, normal 3 pointing into the body, RGBA 4, selected 1); an
// instance is 42 floats (IM1 row by row, IM2 row by row, color1, color2, type, selected).
class GLScene
{
public:
    // Groups 0-5 are instanced (a prototype mesh plus one record per instance), 6-9 plain meshes.
    enum Group {
        Spheres = 0,
        Cylinders = 1,
        Cones = 2,
        Disks = 3,
        Tori = 4,
        Envelopes = 5,
        Transparent = 6,
        Axes = 7,
        Legend = 8,
        Opaque = 9
    };
    static constexpr int instancedGroups = 6;

    // One mesh group's arrays and its vertex count, the next object's index base.
    struct Mesh {
        std::vector<float>& vertices;
        std::vector<uint32_t>& indices;
        int& vertexCount;
    };

    GLScene();
    ~GLScene();
    GLScene(const GLScene&) = delete;
    GLScene& operator=(const GLScene&) = delete;

    // Registers the object in transparentActors (colour alpha below 0.999999) or actors under the next key;
    // null is returned unchanged. The scene takes ownership.
    GLObject* addActor(GLObject* object);
    // Registers a text guide in texts under the next key; the scene takes ownership. Null is returned unchanged.
    GuideToTheEye* addText(GuideToTheEye* guide);
    // The object registered under id in actors, or null.
    GLObject* getActor(int id) const;
    // Inserts into one of the other maps (extraObjects, axisActors, legendActors, labelActors) under the
    // map's size as key; the scene takes ownership.
    static void insertNext(std::map<int, GLObject*>& map, GLObject* object);

    // Empties every map (freeing what they held) and every array; the storage of the arrays is kept, the
    // rotations and record sizes are not touched.
    void deleteAllActors();
    // From the highest key down: the object's deleteObjectData, its removal from extraObjects, and its
    // release unless another map still holds it.
    void deleteExtraObjects();

    // Depth ordering of the transparent mesh: the registered transparent objects back to front along the
    // viewing axis, their index slices concatenated in that order (objects not registered lose theirs).
    void reorderTransparent(const Eigen::Vector3d& viewAxis);

    // A hash of everything the renderer draws: every array and the number of registered objects. Equal
    // hashes of one scene mean an unchanged picture (a repaint may reuse the last frame).
    std::uint64_t contentHash() const;
    // The part of contentHash over the instanced groups: their counts, prototypes and records.
    std::uint64_t instancedHash() const;
    // contentHash with the instanced part already computed.
    std::uint64_t contentHash(std::uint64_t instanced) const;

    Mesh mesh(Group g);
    // True when n more vertices (and their indices) keep the group within 32-bit counts.
    bool hasRoom(Group g, std::size_t vertices) const;

    std::map<int, GLObject*> actors;
    std::map<int, GLObject*> transparentActors;
    std::map<int, GLObject*> extraObjects;
    std::map<int, GLObject*> axisActors;
    std::map<int, GLObject*> legendActors;
    std::map<int, GLObject*> labelActors;
    std::map<int, GuideToTheEye*> texts;
    Eigen::Matrix3d sceneRotation = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d lightRotation = Eigen::Matrix3d::Identity();

    std::array<int, instancedGroups> instanceCount{};
    std::array<std::vector<float>, instancedGroups> groupVertices;
    std::vector<float> transparentVertices, axesVertices, legendVertices, meshVertices;
    std::array<std::vector<float>, instancedGroups> instances;
    std::array<std::vector<uint32_t>, instancedGroups> groupIndices;
    std::vector<uint32_t> transparentIndices, axesIndices, legendIndices, meshIndices;
    int transparentVertexCount = 0;
    int axesVertexCount = 0;
    int legendVertexCount = 0;
    int meshVertexCount = 0;
    int instanceSize = 42;
    int vertexSize = 11;

private:
    void releaseAll();
    // The drawing arrays emptied with their memory given back.
    void freeArrays();
};
