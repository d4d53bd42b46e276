#include "scene_checks.h"

#include <cmath>

namespace scenechecks {

std::string nonFinite(const GLScene& s)
{
    auto check = [](const std::vector<float>& a, const std::string& what) -> std::string {
        for (size_t i = 0; i < a.size(); ++i)
            if (!std::isfinite(a[i])) return what + " float " + std::to_string(i);
        return {};
    };
    for (int g = 0; g < GLScene::instancedGroups; ++g) {
        std::string r = check(s.groupVertices[size_t(g)], "prototype " + std::to_string(g));
        if (r.empty()) r = check(s.instances[size_t(g)], "instances " + std::to_string(g));
        if (!r.empty()) return r;
    }
    for (auto p : {std::make_pair(&s.transparentVertices, "transparent"), std::make_pair(&s.axesVertices, "axes"),
                   std::make_pair(&s.legendVertices, "legend"), std::make_pair(&s.meshVertices, "mesh")}) {
        const std::string r = check(*p.first, p.second);
        if (!r.empty()) return r;
    }
    return {};
}

std::string badIndex(const GLScene& s)
{
    auto check = [](const std::vector<float>& v, const std::vector<uint32_t>& idx, long count,
                    const std::string& what) -> std::string {
        if (v.size() % 11 != 0) return what + ": vertex array not whole records";
        if (count >= 0 && size_t(count) != v.size() / 11) return what + ": vertex count differs from the array";
        if (idx.size() % 3 != 0 && what != "prototype 4") return what + ": indices not whole triangles";
        for (size_t i = 0; i < idx.size(); ++i)
            if (idx[i] >= v.size() / 11) return what + ": index " + std::to_string(i) + " out of range";
        return {};
    };
    for (int g = 0; g < GLScene::instancedGroups; ++g) {
        const size_t k = size_t(g);
        if (s.instances[k].size() != size_t(s.instanceCount[k]) * 42)
            return "instances " + std::to_string(g) + ": count differs from the array";
        if (s.instanceCount[k] > 0 && s.groupVertices[k].empty())
            return "instances " + std::to_string(g) + " without a prototype";
        const std::string r = check(s.groupVertices[k], s.groupIndices[k], -1, "prototype " + std::to_string(g));
        if (!r.empty()) return r;
    }
    const std::string parts[4] = {
        check(s.transparentVertices, s.transparentIndices, s.transparentVertexCount, "transparent"),
        check(s.axesVertices, s.axesIndices, s.axesVertexCount, "axes"),
        check(s.legendVertices, s.legendIndices, s.legendVertexCount, "legend"),
        check(s.meshVertices, s.meshIndices, s.meshVertexCount, "mesh")};
    for (const std::string& r : parts)
        if (!r.empty()) return r;
    return {};
}

std::vector<Vertex> vertices(const std::vector<float>& a, size_t from, size_t to)
{
    std::vector<Vertex> out;
    if (to > a.size()) to = a.size();
    for (size_t i = from; i + 11 <= to; i += 11)
        out.push_back({Eigen::Vector3d(a[i], a[i + 1], a[i + 2]), Eigen::Vector3d(a[i + 3], a[i + 4], a[i + 5]),
                       Eigen::Vector4d(a[i + 6], a[i + 7], a[i + 8], a[i + 9]), a[i + 10]});
    return out;
}

Eigen::Matrix4d matrixAt(const std::vector<float>& a, size_t offset)
{
    Eigen::Matrix4d m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = a[offset + size_t(4 * r + c)];
    return m;
}

} // namespace scenechecks
