/*
 * Walks the render arrays of a scene and returns the first fault as text, an empty string meaning
 * none. The rest serves picture tests: addZoomedBlock fills a scene and returns the atom centres
 * in view coordinates, frontAtomPixels works out from those centres alone which pixels the front
 * atom should cover, and farApart and differing compare two pictures through a predicate such as
 * bluish. The vertex arrays are read as records of 11 floats and the instance arrays as records of
 * 42, so a change of either layout has to be made here too.
 */
#include "scene_checks.h"

#include "view3d/glsphere.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace scenechecks {

std::string nonFinite(const GLScene& s)
{
    // The message gives a float's place, not a record's: in a vertex array "float 25" is record 2,
    // component 3 (25 = 2 * 11 + 3), the x of its normal.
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
    // Pointers keep the arrays from being copied, and make_pair turns each name into a const
    // char*, so the four pairs share the one type a braced list needs.
    for (auto p : {std::make_pair(&s.transparentVertices, "transparent"), std::make_pair(&s.axesVertices, "axes"),
                   std::make_pair(&s.legendVertices, "legend"), std::make_pair(&s.meshVertices, "mesh")}) {
        const std::string r = check(*p.first, p.second);
        if (!r.empty()) return r;
    }
    return {};
}

std::string badIndex(const GLScene& s)
{
    // A negative count means there is no stored count to compare with the array, as for the
    // prototypes.
    auto check = [](const std::vector<float>& v, const std::vector<uint32_t>& idx, long count,
                    const std::string& what) -> std::string {
        // Comes first because the divisions by 11 below only give a true vertex count for whole
        // records: position 3, normal 3, colour 4, selected 1.
        if (v.size() % 11 != 0) return what + ": vertex array not whole records";
        if (count >= 0 && size_t(count) != v.size() / 11) return what + ": vertex count differs from the array";
        // Prototype 4 is exempt from the rule of three indices, and it is known only by the text
        // in `what`, so the names built in the group loop must keep this wording.
        if (idx.size() % 3 != 0 && what != "prototype 4") return what + ": indices not whole triangles";
        for (size_t i = 0; i < idx.size(); ++i)
            if (idx[i] >= v.size() / 11) return what + ": index " + std::to_string(i) + " out of range";
        return {};
    };
    for (int g = 0; g < GLScene::instancedGroups; ++g) {
        const size_t k = size_t(g);
        // Three instances need exactly 126 floats; a longer array is a fault as much as a shorter
        // one.
        if (s.instances[k].size() != size_t(s.instanceCount[k]) * 42)
            return "instances " + std::to_string(g) + ": count differs from the array";
        // The reverse is accepted: a prototype with vertices but no instances passes.
        if (s.instanceCount[k] > 0 && s.groupVertices[k].empty())
            return "instances " + std::to_string(g) + " without a prototype";
        const std::string r = check(s.groupVertices[k], s.groupIndices[k], -1, "prototype " + std::to_string(g));
        if (!r.empty()) return r;
    }
    // All four are checked before any result is looked at; the order here decides which fault is
    // reported.
    const std::string parts[4] = {
        check(s.transparentVertices, s.transparentIndices, s.transparentVertexCount, "transparent"),
        check(s.axesVertices, s.axesIndices, s.axesVertexCount, "axes"),
        check(s.legendVertices, s.legendIndices, s.legendVertexCount, "legend"),
        check(s.meshVertices, s.meshIndices, s.meshVertexCount, "mesh")};
    for (const std::string& r : parts)
        if (!r.empty()) return r;
    return {};
}

// Both bounds count floats, not records, and `from` should be a multiple of 11. A record cut by
// `to` is dropped: from 11 to 30 gives one vertex, since the next would end at 33.
std::vector<Vertex> vertices(const std::vector<float>& a, size_t from, size_t to)
{
    std::vector<Vertex> out;
    // The default `to` is the largest size_t, which without this clamp would let the loop read
    // past the end.
    if (to > a.size()) to = a.size();
    for (size_t i = from; i + 11 <= to; i += 11)
        out.push_back({Eigen::Vector3d(a[i], a[i + 1], a[i + 2]), Eigen::Vector3d(a[i + 3], a[i + 4], a[i + 5]),
                       Eigen::Vector4d(a[i + 6], a[i + 7], a[i + 8], a[i + 9]), a[i + 10]});
    return out;
}

// Copied element by element because Eigen stores a matrix by columns by default while the array
// holds rows: at offset 16, m(1, 2) is a[22]. The caller makes sure that 16 floats follow the
// offset.
Eigen::Matrix4d matrixAt(const std::vector<float>& a, size_t offset)
{
    Eigen::Matrix4d m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = a[offset + size_t(4 * r + c)];
    return m;
}

ZoomedBlock addZoomedBlock(GLScene& scene)
{
    ZoomedBlock b;
    // Read once here, so the rotation must be set before the call; a later turn of the scene would
    // leave `view` out of date.
    const Eigen::Matrix3d& turn = scene.sceneRotation;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            for (int k = 0; k < 100; ++k)
                b.view.push_back(turn * (Eigen::Vector3d(i, j, k) * 0.5 - Eigen::Vector3d(10, 10, 25)));
    // The strict comparison keeps the first of equals: unrotated, 1600 atoms share z = 24.5 and
    // index 99 (i = 0, j = 0, k = 99) wins.
    for (size_t i = 0; i < b.view.size(); ++i)
        if (b.view[i].z() > b.view[b.front].z()) b.front = i;
    Eigen::MatrixXd red(4, 1), blue(4, 1);
    red << 1, 0, 0, 1;
    blue << 0, 0, 1, 1;
    // The transpose of a rotation is its inverse, so each sphere goes to its unturned scene
    // position while `view` keeps the turned one.
    for (size_t i = 0; i < b.view.size(); ++i)
        GLSphere(QString(), &scene, turn.transpose() * b.view[i], b.radius, i == b.front ? blue : red, false, 100);
    return b;
}

// Casts one ray along z through each pixel's centre, in parallel projection, so an atom's depth
// decides what hides it but never its size.
QImage frontAtomPixels(const ZoomedBlock& block, double half, int n)
{
    const Eigen::Vector3d& c = block.view[block.front];
    const double r = block.radius;
    std::vector<Eigen::Vector3d> near; // the atoms whose discs overlap the front one's
    for (const Eigen::Vector3d& v : block.view)
        if (v != c && (v - c).head<2>().norm() < 2 * r) near.push_back(v);
    QImage out(n, n, QImage::Format_RGB32);
    out.fill(Qt::black);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Row 0 is the top, hence the minus in y. With half = 1 and n = 4, pixel (0, 0) looks
            // at 0.75 left of and 0.75 above the atom's centre.
            const Eigen::Vector2d p(c.x() - half + (x + 0.5) * 2 * half / n, c.y() + half - (y + 0.5) * 2 * half / n);
            // The sphere's surface under the ray: the nearer half, where view z is larger.
            const auto surface = [&](const Eigen::Vector3d& o) {
                // h is the squared height of the surface over the centre's plane, and h <= 0 is a
                // miss. The value returned then lies below any real depth, so a missed atom never
                // hides the front one.
                const double h = r * r - (p - o.head<2>()).squaredNorm();
                return h > 0 ? o.z() + std::sqrt(h) : -1e300;
            };
            const double z = surface(c);
            // False at once when the ray misses the front atom, so background and other atoms both
            // stay black.
            bool first = z > -1e300;
            for (const Eigen::Vector3d& o : near)
                first = first && surface(o) < z;
            if (first) out.setPixelColor(x, y, Qt::blue);
        }
    return out;
}

bool bluish(const QImage& image, int x, int y)
{
    const QColor p = image.pixelColor(x, y);
    return p.blue() > p.red();
}

// Works in both directions over the area common to both pictures. A one-pixel-wide column moved by
// one pixel counts 0; moved by two, it counts in both pictures, 2 for each row.
int farApart(const QImage& a, const QImage& b, const std::function<bool(const QImage&, int, int)>& on)
{
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    int far = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (const QImage* one : {&a, &b}) {
                const QImage& other = one == &a ? b : a;
                if (!on(*one, x, y) || on(other, x, y)) continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        // A neighbour beyond the edge counts as off, and the test of the bounds
                        // must precede the call of `on`.
                        const int u = x + dx, v = y + dy;
                        near = u >= 0 && v >= 0 && u < w && v < h && on(other, u, v);
                    }
                far += !near;
            }
    return far;
}

// Has no tolerance for rims: a one-pixel-wide column moved by one pixel counts 2 for each row,
// where farApart gives 0.
int differing(const QImage& a, const QImage& b, const std::function<bool(const QImage&, int, int)>& on)
{
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += on(a, x, y) != on(b, x, y);
    return n;
}

} // namespace scenechecks
