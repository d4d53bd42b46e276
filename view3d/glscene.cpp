#include "glscene.h"

#include "globject.h"
#include "model/guidetotheeye.h"

#include <Eigen/LU>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <set>

GLScene::GLScene() = default;

GLScene::~GLScene() { releaseAll(); }

GLObject* GLScene::addActor(GLObject* object)
{
    if (!object) return nullptr;
    // The objects' own test: alpha not above 0.999999 writes into the transparent mesh.
    std::map<int, GLObject*>& target = scenecolor::isOpaque(object->color[3]) ? actors : transparentActors;
    insertNext(target, object);
    return object;
}

GuideToTheEye* GLScene::addText(GuideToTheEye* guide)
{
    if (!guide) return nullptr;
    const int key = int(texts.size());
    texts.erase(key);
    texts.emplace_hint(texts.end(), key, guide);
    return guide;
}

GLObject* GLScene::getActor(int id) const
{
    const auto it = actors.find(id);
    return it == actors.end() ? nullptr : it->second;
}

void GLScene::insertNext(std::map<int, GLObject*>& map, GLObject* object)
{
    if (!object) return;
    // Dense keys: the next key is the size, normally past the last one (an entry under it is replaced).
    const int key = int(map.size());
    map.erase(key);
    map.emplace_hint(map.end(), key, object);
}

void GLScene::releaseAll()
{
    // One object may sit in several maps (a head in labelActors and actors): free each once.
    std::vector<GLObject*> owned;
    const auto listOwned = [&] {
        for (auto* m : {&actors, &transparentActors, &axisActors, &legendActors, &labelActors, &extraObjects})
            for (const auto& e : *m)
                owned.push_back(e.second);
    };
    try {
        listOwned();
    } catch (const std::bad_alloc&) {
        // A scene emptied because memory ran out must not stop there: the drawing arrays are let go
        // first (they are rebuilt with the scene), and the list is asked for again.
        owned = {};
        freeArrays();
        listOwned();
    }
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    std::vector<GuideToTheEye*> guides;
    for (const auto& e : texts)
        guides.push_back(e.second);
    std::sort(guides.begin(), guides.end());
    guides.erase(std::unique(guides.begin(), guides.end()), guides.end());
    for (auto* m : {&actors, &transparentActors, &axisActors, &legendActors, &labelActors, &extraObjects})
        m->clear();
    texts.clear();
    for (GLObject* o : owned)
        delete o;
    for (GuideToTheEye* g : guides)
        delete g;
}

void GLScene::freeArrays()
{
    for (int g = 0; g < instancedGroups; ++g) {
        std::vector<float>().swap(groupVertices[size_t(g)]);
        std::vector<float>().swap(instances[size_t(g)]);
        std::vector<uint32_t>().swap(groupIndices[size_t(g)]);
    }
    for (auto* v : {&transparentVertices, &axesVertices, &legendVertices, &meshVertices})
        std::vector<float>().swap(*v);
    for (auto* i : {&transparentIndices, &axesIndices, &legendIndices, &meshIndices})
        std::vector<uint32_t>().swap(*i);
}

void GLScene::deleteAllActors()
{
    releaseAll();
    for (int g : {0, 1, 3, 2, 4, 5}) {
        groupVertices[size_t(g)].clear();
        instances[size_t(g)].clear();
        groupIndices[size_t(g)].clear();
        instanceCount[size_t(g)] = 0;
    }
    for (auto* v : {&transparentVertices, &axesVertices, &legendVertices, &meshVertices})
        v->clear();
    for (auto* i : {&transparentIndices, &axesIndices, &legendIndices, &meshIndices})
        i->clear();
    transparentVertexCount = axesVertexCount = legendVertexCount = meshVertexCount = 0;
}

void GLScene::deleteExtraObjects()
{
    while (!extraObjects.empty()) {
        const auto last = std::prev(extraObjects.end());
        GLObject* o = last->second;
        extraObjects.erase(last);
        if (!o) continue;
        o->deleteObjectData();
        bool elsewhere = false;
        for (auto* m : {&actors, &transparentActors, &axisActors, &legendActors, &labelActors, &extraObjects})
            for (const auto& e : *m)
                elsewhere = elsewhere || e.second == o;
        if (!elsewhere) delete o;
    }
}

void GLScene::reorderTransparent(const Eigen::Vector3d& viewAxis)
{
    // Equal depths keep their key order: a multimap keeps equal keys in insertion order (nudging equal
    // depths apart would never end where 1e-9 is below the depth's rounding step).
    std::multimap<double, GLObject*> byDepth;
    for (const auto& e : transparentActors) {
        double depth = e.second->position.dot(viewAxis);
        if (!std::isfinite(depth)) depth = 0.0;
        byDepth.emplace(depth, e.second);
    }
    std::vector<uint32_t> sorted;
    sorted.reserve(transparentIndices.size());
    std::map<int, GLObject*> rekeyed;
    std::set<GLObject*> carried;
    for (const auto& e : byDepth) {
        GLObject* o = e.second;
        rekeyed[int(rekeyed.size())] = o;
        // Registered by its alpha, drawn elsewhere (an ellipsoid in the opaque mesh): no slice to carry. An
        // object registered twice keeps one slice.
        if (o->meshGroup != Transparent || !carried.insert(o).second) continue;
        const int start = int(sorted.size());
        if (o->indexStart >= 0 && o->indexCount > 0 &&
            size_t(o->indexStart) + size_t(o->indexCount) <= transparentIndices.size())
            sorted.insert(sorted.end(), transparentIndices.begin() + o->indexStart,
                          transparentIndices.begin() + o->indexStart + o->indexCount);
        else
            o->indexCount = 0;
        o->indexStart = start;
    }
    transparentActors.swap(rekeyed);
    transparentIndices.swap(sorted);
}

namespace {

// Whole words at a time: the arrays of a large scene hash in milliseconds.
struct Hasher
{
    std::uint64_t h = 1469598103934665603ull;
    void word(std::uint64_t w) { h = scenehash::mix(h, w); }
    template <class T> void array(const std::vector<T>& v)
    {
        word(v.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(v.data());
        const std::size_t n = v.size() * sizeof(T);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, bytes + i, 8);
            word(w);
        }
        for (; i < n; ++i)
            word(bytes[i]);
    }
};

} // namespace

std::uint64_t GLScene::instancedHash() const
{
    Hasher hash;
    for (std::size_t g = 0; g < std::size_t(instancedGroups); ++g) {
        hash.word(std::uint64_t(instanceCount[g]));
        hash.array(groupVertices[g]);
        hash.array(groupIndices[g]);
        hash.array(instances[g]);
    }
    return hash.h;
}

std::uint64_t GLScene::contentHash() const
{
    return contentHash(instancedHash());
}

std::uint64_t GLScene::contentHash(std::uint64_t instanced) const
{
    Hasher hash;
    hash.word(instanced);
    for (const auto* v : {&transparentVertices, &axesVertices, &legendVertices, &meshVertices})
        hash.array(*v);
    for (const auto* i : {&transparentIndices, &axesIndices, &legendIndices, &meshIndices})
        hash.array(*i);
    for (const auto* m :
         {&actors, &transparentActors, &extraObjects, &axisActors, &legendActors, &labelActors})
        hash.word(m->size());
    hash.word(texts.size());
    return hash.h;
}

GLScene::Mesh GLScene::mesh(Group g)
{
    switch (g) {
    case Transparent:
        return {transparentVertices, transparentIndices, transparentVertexCount};
    case Axes:
        return {axesVertices, axesIndices, axesVertexCount};
    case Legend:
        return {legendVertices, legendIndices, legendVertexCount};
    default:
        return {meshVertices, meshIndices, meshVertexCount};
    }
}

bool GLScene::hasRoom(Group g, std::size_t vertices) const
{
    int count = meshVertexCount;
    if (g == Transparent) count = transparentVertexCount;
    if (g == Axes) count = axesVertexCount;
    if (g == Legend) count = legendVertexCount;
    return vertices <= std::size_t(std::numeric_limits<int>::max() - count);
}
