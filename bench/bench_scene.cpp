// Building 3-D scenes: the cell edges of a 20 x 20 x 20 block, 10,000 atoms with 30,000 bonds, 1,000
// ellipsoids at resolution 50 and 500 twelve-neighbour coordination polyhedra. Each iteration empties the
// scene first, as a rebuild of the view does.
#include "view3d/glbond.h"
#include "view3d/glellipsoid.h"
#include "view3d/glplane.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glunitcell.h"

#include <benchmark/benchmark.h>

namespace {

// Times filling a GLScene with four kinds of content, without drawing it. Each benchmark keeps one
// scene for all its iterations and clears it at the start of each, since otherwise it would grow
// and later iterations would measure a larger scene. Counters are read after the loop and so
// describe the last build. These three vectors span a skewed cell shared by the cell-edge and
// ellipsoid cases.
const Eigen::Vector3d A(5.1, 0, 0), B(-1.2, 6.3, 0), C(0.4, 0.7, 7.9);

void BM_CellEdges20x20x20(benchmark::State& state)
{
    GLScene s;
    for (auto _ : state) {
        s.deleteAllActors();
        GLUnitCell(&s, A, B, C, 0.02, 0, 20, 0, 20, 0, 20, true, true, 20);
    }
    state.counters["edges"] = s.instanceCount[GLScene::Cylinders];
}
BENCHMARK(BM_CellEdges20x20x20)->Unit(benchmark::kMillisecond);

void BM_Atoms10000Bonds30000(benchmark::State& state)
{
    GLScene s;
    Eigen::MatrixXd colour(4, 1);
    colour << 0.8, 0.3, 0.1, 1;
    const Eigen::Vector4d c1(0.8, 0.3, 0.1, 1), c2(0.2, 0.2, 0.9, 1);
    for (auto _ : state) {
        s.deleteAllActors();
        for (int i = 0; i < 10000; ++i) {
            // Integer division spreads the atoms over a 25 x 20 x 20 grid without overlap: i =
            // 1234 lands at (9, 9, 2). Each atom adds three bonds, placed half a unit along x, y
            // and z.
            const Eigen::Vector3d p(i % 25, (i / 25) % 20, i / 500);
            s.addActor(new GLSphere(QStringLiteral("Fe1"), &s, p, 0.3, colour, false, 100));
            for (int k = 0; k < 3; ++k)
                s.addActor(new GLBond(QString(), &s, p + 0.5 * Eigen::Vector3d::Unit(k), Eigen::Vector3d::Unit(k), 0.06,
                                      c1, c2, false, 100));
        }
    }
    state.counters["objects"] = double(s.actors.size());
}
BENCHMARK(BM_Atoms10000Bonds30000)->Unit(benchmark::kMillisecond);

void BM_Ellipsoids1000Resolution50(benchmark::State& state)
{
    GLScene s;
    Eigen::Matrix3d T;
    // Filled row by row. The matrix must stay symmetric and positive definite to describe an
    // ellipsoid with three real axes; here each diagonal term outweighs the rest of its row.
    T << 0.002, 0.0004, 0.0001, 0.0004, 0.003, -0.0002, 0.0001, -0.0002, 0.0025;
    const Eigen::Vector4d gold(0.9, 0.7, 0.1, 1);
    for (auto _ : state) {
        s.deleteAllActors();
        for (int i = 0; i < 1000; ++i)
            s.addActor(new GLEllipsoid(QString(), &s, A, B, C, Eigen::Vector3d(i % 10, (i / 10) % 10, i / 100), T, 1.55,
                                       Eigen::Matrix3d::Identity(), gold, 50));
    }
    state.counters["vertices"] = s.meshVertexCount;
}
BENCHMARK(BM_Ellipsoids1000Resolution50)->Unit(benchmark::kMillisecond);

// The faces of a cuboctahedron of twelve neighbours as the coordination builder lists them: one plane per
// triple of neighbours that bounds the others, so each square face appears four times.
std::vector<Plane> twelveNeighbourFaces()
{
    std::vector<Eigen::Vector3d> n;
    for (int a = 0; a < 3; ++a)
        for (int s1 : {1, -1})
            for (int s2 : {1, -1}) {
                // One component stays zero and the other two are ±1.4, so a = 0 gives the four
                // points (0, ±1.4, ±1.4), and the three values of a give twelve.
                Eigen::Vector3d v = Eigen::Vector3d::Zero();
                v((a + 1) % 3) = 1.4 * s1;
                v((a + 2) % 3) = 1.4 * s2;
                n.push_back(v);
            }
    std::vector<Plane> faces;
    for (size_t i = 0; i < n.size(); ++i)
        for (size_t j = i + 1; j < n.size(); ++j)
            for (size_t k = j + 1; k < n.size(); ++k) {
                Eigen::Vector3d m = (n[j] - n[i]).cross(n[k] - n[i]);
                // Three collinear points have no plane normal, so such a triple is dropped before
                // normalising.
                if (m.norm() < 1e-9) continue;
                m.normalize();
                // Turns the normal away from the origin, which lies inside the solid; the test
                // below relies on outward normals. For a plane through the origin the sign is
                // arbitrary, but neighbours lie on both sides of it and it is rejected anyway.
                if (m.dot(n[i]) < 0) m = -m;
                bool face = true;
                // A plane bounds the solid if no neighbour lies beyond it. The tolerance of 0.001
                // keeps the fourth corner of a square from failing through rounding. For the
                // square at x = 1.4 the normal is (1, 0, 0) and the other points have x = 0 or
                // -1.4, so it passes. Six squares with four triples each and eight triangles give
                // 32 planes.
                for (const Eigen::Vector3d& o : n)
                    face = face && m.dot(o - n[i]) <= 0.001;
                if (face) faces.emplace_back(m, m.dot(n[i]));
            }
    return faces;
}

// The face list is found once before the loop, so its triple search is not timed. Positions are 3
// apart while the corners reach 1.4 along an axis, so neighbouring polyhedra do not touch.
void BM_Polyhedra500TwelveNeighbours(benchmark::State& state)
{
    GLScene s;
    const std::vector<Plane> faces = twelveNeighbourFaces();
    for (auto _ : state) {
        s.deleteAllActors();
        for (int i = 0; i < 500; ++i)
            GLPolyhedron(&s, Eigen::Vector3d(3 * (i % 10), 3 * ((i / 10) % 10), 3 * (i / 100)), Eigen::Vector3d::Zero(),
                         faces, RgbaColor(120, 160, 220), 128, 0, RgbaColor(40, 40, 40), 255, 0.02, 20);
    }
    state.counters["faces"] = double(s.transparentActors.size());
}
BENCHMARK(BM_Polyhedra500TwelveNeighbours)->Unit(benchmark::kMillisecond);

} // namespace
