#include "absorption_faces.h"

#include "model/gausslegendre.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace datared {

namespace {

bool finite(const Eigen::Vector3d& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

Eigen::Vector3d pointOf(const Plane& f)
{
    return -f.constant * f.normal;
}

struct Range
{
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    void add(double v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool empty() const { return !(hi >= lo); }
};

// The faces as the paths need them: normal and point in the sample frame.
struct SampleFaces
{
    std::vector<Eigen::Vector3d> n, p;
    std::vector<int> index;
    SampleFaces(const std::vector<Plane>& faces, const Eigen::Matrix3d& S)
    {
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (faces[f].vertices.size() <= 2) continue; // no polygon, no face of the crystal
            n.push_back(S * faces[f].normal);
            p.push_back(S * pointOf(faces[f]));
            index.push_back(int(f));
        }
    }
};

// Distance from x along u to the crystal's surface; -1 when no face lies ahead. In a convex crystal the
// nearest face ahead is the one whose polygon the ray leaves through.
double pathTo(const SampleFaces& faces, const Eigen::Vector3d& x, const Eigen::Vector3d& u, int* face,
              Eigen::Vector3d* at)
{
    double best = std::numeric_limits<double>::infinity();
    int which = -1;
    for (std::size_t f = 0; f < faces.n.size(); ++f) {
        const double un = u.dot(faces.n[f]);
        if (!(un > 0)) continue;
        const double t = (faces.p[f] - x).dot(faces.n[f]) / un;
        if (t < best) {
            best = t;
            which = int(f);
        }
    }
    if (which < 0 || !std::isfinite(best)) return -1;
    if (face) *face = faces.index[std::size_t(which)];
    if (at) *at = x + best * u;
    return std::max(0.0, best);
}

} // namespace

Eigen::MatrixXd gaussLegendreRule(int n)
{
    if (n < 1 || n > 16) return Eigen::MatrixXd(0, 2);
    const quadrature::GaussLegendreRule rule = quadrature::gaussLegendre(n);
    Eigen::MatrixXd m(n, 2);
    for (int i = 0; i < n; ++i) {
        m(i, 0) = rule.x[std::size_t(i)];
        m(i, 1) = rule.w[std::size_t(i)] / 2;
    }
    return m;
}

bool prepareGrid(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Eigen::Matrix3d& M, int n1, int n2,
                 int n3, FaceGrid& grid, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    for (int n : {n1, n2, n3})
        if (n < 1 || n > 16)
            return refuse(QStringLiteral("The integration grid takes 1 to 16 points per axis, not %1.").arg(n));
    if (faces.size() < 4) return refuse(QStringLiteral("A crystal needs at least four faces."));
    const Eigen::Matrix3d Mt = M.transpose();
    if (std::fabs(Mt.determinant()) < 1e-300 || std::fabs(S.determinant()) < 1e-300)
        return refuse(QStringLiteral("The orientation matrix or the crystal frame is singular."));
    const Eigen::Matrix3d MtInv = Mt.inverse(), Sinv = S.inverse(), toFraction = Mt * S;

    FaceGrid g;
    Range first;
    for (const Plane& f : faces)
        for (const Eigen::Vector3d& v : f.vertices) {
            first.add((toFraction * v)[0]);
            const Eigen::Vector3d x = S * v;
            g.extent = std::max(g.extent, x.cwiseAbs().maxCoeff());
        }
    const Eigen::MatrixXd r1 = gaussLegendreRule(n1), r2 = gaussLegendreRule(n2), r3 = gaussLegendreRule(n3);
    auto coordinate = [](const Range& r, double xi) { return r.empty() ? 0.0 : (r.lo + r.hi) / 2 + (r.hi - r.lo) * xi / 2; };
    auto length = [](const Range& r, int n) { return n == 1 ? 1.0 : r.empty() ? 0.0 : r.hi - r.lo; };
    // The first fractional coordinate of a faces'-frame point y is c·y with c = Sᵀ·M(:, 0).
    const Eigen::Vector3d c = S.transpose() * M.col(0);
    for (int i = 0; i < n1; ++i) {
        const Range R1 = n1 >= 2 ? first : Range{0, 0};
        const double u1 = coordinate(R1, r1(i, 0));
        Range second{0, 0};
        if (n2 >= 2) {
            second = Range{};
            // The section p1 = u1 as a plane of the faces' frame.
            const Plane cut(c, u1 / c.norm());
            for (std::size_t f = 0; f < faces.size(); ++f)
                for (std::size_t h = 0; h < faces.size(); ++h) {
                    if (f == h) continue;
                    const Eigen::Vector3d q = cut.triplePoint(faces[f], faces[h]);
                    if (q.isZero(0) || !finite(q)) continue;
                    bool inside = true;
                    for (const Plane& k : faces)
                        inside = inside && (q - pointOf(k)).dot(k.normal) <= 0.001;
                    if (inside) second.add((toFraction * q)[1]);
                }
        }
        for (int j = 0; j < n2; ++j) {
            const double u2 = coordinate(second, r2(j, 0));
            Range third{0, 0};
            if (n3 >= 2) {
                third = Range{};
                const Eigen::Vector3d P = Sinv * MtInv * Eigen::Vector3d(u1, u2, 0);
                const Eigen::Vector3d D = Sinv * MtInv * Eigen::Vector3d(0, 0, 1);
                for (const Plane& f : faces) {
                    if (f.vertices.size() <= 2) continue;
                    const double t = (pointOf(f) - P).dot(f.normal) / D.dot(f.normal);
                    const Eigen::Vector3d y = P + t * D;
                    if (finite(y) && f.liesWithinVertices(y)) third.add((toFraction * y)[2]);
                }
            }
            for (int k = 0; k < n3; ++k) {
                const double u3 = coordinate(third, r3(k, 0));
                const Eigen::Vector3d w(r1(i, 1), r2(j, 1), r3(k, 1));
                const Eigen::Vector3d L(length(R1, n1), length(second, n2), length(third, n3));
                g.points.push_back(MtInv * Eigen::Vector3d(u1, u2, u3));
                g.weights.push_back(w);
                g.ranges.push_back(L);
                g.volume += L.prod() * w.prod();
            }
        }
    }
    grid = std::move(g);
    return true;
}

FaceTransmission transmission(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const FaceGrid& grid,
                              const Eigen::Vector3d& uIn, const Eigen::Vector3d& uOut, double mu)
{
    FaceTransmission out;
    const SampleFaces sample(faces, S);
    double se = 0, sePath = 0, sIn = 0, sOut = 0;
    for (std::size_t p = 0; p < grid.points.size(); ++p) {
        const double W = grid.ranges[p].prod() * grid.weights[p].prod();
        if (W == 0) continue;
        const double tIn = std::max(0.0, pathTo(sample, grid.points[p], uIn, nullptr, nullptr));
        const double tOut = std::max(0.0, pathTo(sample, grid.points[p], uOut, nullptr, nullptr));
        const double e = W * std::exp(-mu * (tIn + tOut));
        se += e;
        sePath += e * (tIn + tOut);
        sIn += W * tIn;
        sOut += W * tOut;
    }
    pathTo(sample, Eigen::Vector3d::Zero(), uIn, &out.faceIn, &out.entry);
    pathTo(sample, Eigen::Vector3d::Zero(), uOut, &out.faceOut, &out.exit);
    if (!(grid.volume > 0) || !(se > 0)) return out;
    out.A = se / grid.volume;
    // The absorption-weighted mean path, split as the plain mean paths are.
    const double mean = sePath / se;
    if (sIn + sOut > 0) {
        out.pathIn = mean * sIn / (sIn + sOut);
        out.pathOut = mean * sOut / (sIn + sOut);
    }
    return out;
}

} // namespace datared
