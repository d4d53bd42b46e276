// Every scene object and builder fed zero, infinite and undefined numbers, one argument at a time: the
// render arrays stay finite and every index stays below its vertex count.
#include "scene_checks.h"
#include "view3d/glbond.h"
#include "view3d/glellipsoid.h"
#include "view3d/gllocalref.h"
#include "view3d/glmap3d.h"
#include "view3d/glplane.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glsphs.h"
#include "view3d/glspin.h"
#include "view3d/gltube.h"
#include "view3d/glunitcell.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <qcustomplot.h>

namespace {

// The arguments every builder draws from; each test run poisons one of them.
struct Args {
    // The default vectors are linearly independent, so without a poisoned field the cell they form
    // is regular.
    Eigen::Vector3d p{0.5, -1, 2}, a{1, 0.2, 0}, b{0.1, 1.5, 0.3}, c{0.2, 0.1, 2};
    // The same number plays different parts: n scales the moment in "spin", sets limits in "cell",
    // is the plane distance in "polyhedron" and an angle in "density". One poisoned field thus
    // reaches several kinds of arguments.
    double r = 0.3, L = 0.55, n = 2;
    Eigen::Vector4d colour{0.2, 0.4, 0.6, 1};
    int res = 12;
};

Multipoles multipoles()
{
    // The moments are nonzero, unlike those needed for a mere reference frame, so that "density"
    // has a surface to work on. buildCs() is left to that builder.
    return Multipoles(Eigen::Vector2d(1, 0.2), Eigen::Vector3d(0.1, 0.2, 0.3), Multipoles::Vector5d::Constant(0.1),
                      Multipoles::Vector7d::Constant(0.1), Multipoles::Vector9d::Constant(0.1),
                      Multipoles::Vector6d::Constant(2), Multipoles::Vector6d::Constant(3));
}

using Builder = std::function<void(GLScene&, const Args&)>;

// Each entry passes the arguments to one kind of object, often in two variants. The names appear
// in the failure messages and are also looked up in the composites set of the last test, so a
// renamed entry has to be renamed there too.
std::vector<std::pair<const char*, Builder>> builders()
{
    return {
        {"sphere", [](GLScene& s, const Args& x) {
             // One column for each colour, here the same one twice.
             Eigen::MatrixXd c(4, 2);
             c << x.colour, x.colour;
             // The registered sphere passes to the scene. The temporary one below is destroyed at
             // once, but what it wrote to the arrays stays and is checked like the rest.
             s.addActor(new GLSphere(QString(), &s, x.p, x.r, c, false, x.res));
             GLSphere(QString(), &s, x.p, x.r, c, true, x.res);
         }},
        {"cube", [](GLScene& s, const Args& x) { GLCube(QString(), &s, x.p, x.r, x.colour, x.res); }},
        {"bond", [](GLScene& s, const Args& x) {
             // The second bond differs in its flag and goes to the layer of the axes inset, so the
             // arrays of both layers are tested.
             GLBond(QString(), &s, x.p, x.a, x.r, x.colour, x.colour, false, x.res);
             GLBond(QString(), &s, x.p, x.a, x.r, x.colour, x.colour, true, x.res, SceneLayer::AxesInset);
         }},
        {"cone", [](GLScene& s, const Args& x) {
             // Once with both trailing vectors zero and once with them set, since either of them
             // can be poisoned in the second call.
             GLCone(QString(), &s, x.p, x.a, x.r, x.L, x.colour, x.res, Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero());
             GLCone(QString(), &s, x.p, x.a, x.r, x.L, x.colour, x.res, x.b, x.c);
         }},
        {"disk", [](GLScene& s, const Args& x) { GLDisk(QString(), &s, x.p, x.a, x.colour, x.r, x.res); }},
        {"spin", [](GLScene& s, const Args& x) {
             // The moment is a * n, so it vanishes, overflows or becomes undefined through either
             // factor.
             GLSpin(QStringLiteral("Fe"), &s, x.p, x.a * x.n, x.r / 4, x.r, x.L, x.colour, true, QString(), false, x.res);
             GLSpin(QStringLiteral("a"), &s, x.p, x.a * x.n, x.r / 4, x.r, x.L, x.colour, true, QString(), true, x.res,
                    ArrowRole::InsetAxis);
         }},
        {"cell", [](GLScene& s, const Args& x) {
             // The limits are sums with p and n, so they can be infinite, 1e300 cells wide, or
             // reversed, as with n = -1, which gives 0 to -1 for the last pair.
             GLUnitCell(&s, x.a, x.b, x.c, x.r / 10, x.p.x(), x.p.x() + x.n, x.p.y(), x.p.y() + 1, 0, x.n, true, true,
                        x.res);
             GLCoordinates(&s, x.a, x.b, x.c, x.r / 4, x.r, x.L, x.n, 0, x.res);
         }},
        {"legend", [](GLScene& s, const Args& x) {
             GLLegend(&s, {QStringLiteral("Fe")}, {int(std::isfinite(x.n) ? x.n : 0)}, {RgbaColor(255, 0, 0)}, x.r,
                      x.res);
         }},
        {"plane", [](GLScene& s, const Args& x) {
             GLPlane(QString(), &s, true, x.p, {x.a, x.b, x.c}, x.p + x.a, x.colour, x.res);
             // The fourth corner a + b lies outside the plane through a, b and c, so this outline
             // is not even flat.
             GLPlane(QString(), &s, false, x.p, {x.a, x.b, x.c, x.a + x.b}, x.p, x.colour, x.res);
         }},
        {"polyhedron", [](GLScene& s, const Args& x) {
             std::vector<Plane> planes;
             // Three pairs of opposite planes. The negated vectors are converted explicitly
             // because Eigen's minus returns an expression, and a braced list needs one element
             // type.
             for (const Eigen::Vector3d& v : {x.a, x.b, x.c, Eigen::Vector3d(-x.a), Eigen::Vector3d(-x.b),
                                              Eigen::Vector3d(-x.c)})
                 planes.emplace_back(v, x.n);
             GLPolyhedron(&s, x.p, x.p, planes, RgbaColor(255, 0, 0), 255 * x.colour[3], 0, RgbaColor(0, 0, 0), 255,
                          x.r / 10, x.res);
         }},
        {"localref", [](GLScene& s, const Args& x) {
             Eigen::Matrix3d A;
             // The vectors become the columns, so one zero vector makes the cell singular and one
             // undefined vector makes it undefined.
             A << x.a, x.b, x.c;
             Multipoles m = multipoles();
             m.theta = x.n * 10;
             m.chi = x.L;
             GLLocalref(&s, x.p, m, A, x.r / 10, x.L, x.res);
         }},
        {"sine", [](GLScene& s, const Args& x) {
             GLSine(QString(), &s, x.p, x.a, x.b, x.r, x.n, x.L, x.colour, x.colour, x.res);
         }},
        {"spiral", [](GLScene& s, const Args& x) {
             GLSpiral(QString(), &s, x.p, x.a, x.b, x.r, x.L, x.n, x.L, x.colour, x.colour, x.res);
         }},
        {"torus", [](GLScene& s, const Args& x) { GLTorus(QString(), &s, x.p, x.a, x.b, x.a, x.c, x.colour, x.res); }},
        {"envelope", [](GLScene& s, const Args& x) {
             s.addActor(new GLEnvelope(QString(), &s, x.p, x.a, x.b, x.a, x.c, x.colour, x.res));
             // The fixed alpha of 0.5 sends the second envelope to the transparent mesh, whatever
             // alpha the first one was given.
             Eigen::Vector4d glass = x.colour;
             glass[3] = 0.5;
             s.addActor(new GLEnvelope(QString(), &s, x.p, x.a, x.b, x.a, x.c, glass, x.res));
         }},
        {"ellipsoid", [](GLScene& s, const Args& x) {
             // With the default r = 0.3 the first entry is 0.01 like the other two; r = 0 makes
             // the tensor singular and r = -1 indefinite.
             Eigen::Matrix3d T = 0.01 * Eigen::Matrix3d::Identity();
             T(0, 0) = x.r / 30;
             s.addActor(new GLEllipsoid(QString(), &s, x.a, x.b, x.c, x.p, T, x.n, Eigen::Matrix3d::Identity(), x.colour,
                                        x.res));
         }},
        {"density", [](GLScene& s, const Args& x) {
             Eigen::Matrix3d A;
             A << x.a, x.b, x.c;
             // Each mode starts from new multipoles, so the fields set for one mode do not carry
             // over to the next.
             for (const char* mode : {"amplitude", "square", "wsum", "orbitalwsum"}) {
                 Multipoles m = multipoles();
                 m.buildCs();
                 m.displayMode = QString::fromLatin1(mode);
                 m.phi = x.n;
                 m.orbitalCoefficients[2] = x.r;
                 GLSphs(QString(), &s, x.p, m, A, 2, -1, x.colour, x.res);
             }
         }},
        {"map", [](GLScene& s, const Args& x) {
             // n = 0 gives a key range without width. The grid is 4 x 3, and the cell set below
             // differs from the fill so that the surface is not flat by default.
             QCPColorMapData d(4, 3, QCPRange(0, x.n), QCPRange(-x.r, 1));
             d.fill(x.L);
             d.setCell(1, 1, x.r);
             GLMap3d(QString(), &s, x.p, d, QCPRange(-x.L, x.n), QCPColorGradient(QCPColorGradient::gpHot), x.a, x.b, 3,
                     {}, {}, x.res);
             // The colour range has no width here, and neither list fits the grid: 2 coordinates
             // for 4 keys and 4 for 3 values.
             GLMap3d(QString(), &s, x.p, d, QCPRange(x.L, x.L), QCPColorGradient(QCPColorGradient::gpHot), x.a, x.b, 3,
                     {0, 1}, {0, 1, 2, 3}, x.res);
         }},
    };
}

// Args with field k replaced by the poison value (vectors: every component, then only x).
Args poisoned(int k, double v)
{
    Args x;
    switch (k) {
    case 0: x.p.setConstant(v); break;
    case 1: x.a.setConstant(v); break;
    case 2: x.b.setConstant(v); break;
    case 3: x.c.setConstant(v); break;
    case 4: x.a.x() = v; break;
    case 5: x.r = v; break;
    case 6: x.L = v; break;
    case 7: x.n = v; break;
    case 8: x.colour.setConstant(v); break;
    case 9: x.colour[3] = v; break;
    // Converting an undefined or infinite double to int is undefined behaviour, so these become
    // -7. Finite values are clamped first: 1e300 gives 1000000 and 1e-300 gives 0.
    case 10: x.res = int(std::isfinite(v) ? std::max(-1e6, std::min(1e6, v)) : -7); break;
    // The test counts k up to 11, which ends here and leaves the arguments as they are: a run with
    // ordinary values.
    default: break;
    }
    return x;
}

} // namespace

TEST(GLSceneRobustness, ArraysStayFiniteAndIndicesInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The extreme values are finite themselves, but the square of 1e300 overflows to infinity and
    // that of 1e-300 underflows to 0, which spoils a normalization.
    const double poisons[] = {0.0, -0.0, std::nan(""), inf, -inf, 1e300, -1.0, 1e-300};
    for (const auto& builder : builders())
        for (int k = 0; k <= 11; ++k)
            for (double v : poisons) {
                // A new scene for each combination, so that a failure belongs to the builder,
                // argument and value in its message.
                GLScene s;
                builder.second(s, poisoned(k, v));
                ASSERT_EQ(scenechecks::nonFinite(s), "") << builder.first << " argument " << k << " = " << v;
                ASSERT_EQ(scenechecks::badIndex(s), "") << builder.first << " argument " << k << " = " << v;
                // The depth ordering rewrites the transparent indices, so they are checked a
                // second time.
                s.reorderTransparent(Eigen::Vector3d(0.3, 0.4, 1));
                ASSERT_EQ(scenechecks::badIndex(s), "") << builder.first << " argument " << k << " = " << v;
            }
}

TEST(GLSceneRobustness, BuildersRegisterTheTransparentPartsTheyMake)
{
    // After the depth ordering nothing a composite builder wrote into the transparent mesh may be lost (the
    // callers of the primitives register what they keep).
    const std::set<std::string> composites = {"spin", "cell", "legend", "polyhedron", "localref", "ellipsoid", "envelope"};
    for (const auto& builder : builders()) {
        if (!composites.count(builder.first)) continue;
        GLScene s;
        Args x;
        // Half transparent, so that the parts drawn in this colour go to the transparent mesh;
        // with alpha 1 the comparison could hold trivially.
        x.colour[3] = 0.5;
        builder.second(s, x);
        // The ordering keeps the triangles of registered objects and drops the others, so an
        // unchanged count means that each transparent part was registered.
        const size_t before = s.transparentIndices.size();
        s.reorderTransparent(Eigen::Vector3d::UnitZ());
        EXPECT_EQ(s.transparentIndices.size(), before) << builder.first;
    }
}
