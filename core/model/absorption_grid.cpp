#include "absorption_grid.h"

#include "gausslegendre.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace absorption {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool refuse(QString* why, const QString& text)
{
    if (why != nullptr) *why = text;
    return false;
}

// The faces that bound the crystal as half-spaces n·p + c <= 0 in some frame: the faces' normals taken there
// by the inverse transpose of the map, which keeps n·p + c the same function of the point.
struct HalfSpaces
{
    std::vector<Eigen::Vector3d> n;
    std::vector<double> c;
    std::vector<int> position; // in the face list

    HalfSpaces(const std::vector<Plane>& faces, const Eigen::Matrix3d& map)
    {
        const Eigen::Matrix3d toNormal = map.inverse().transpose();
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (faces[f].vertices.size() < 3) continue; // no polygon: bounds nothing
            n.push_back(toNormal * faces[f].normal);
            c.push_back(faces[f].constant);
            position.push_back(int(f));
        }
    }

    // Ray parameter to the first face ahead of x along u; kInf when none lies ahead.
    double exit(const Eigen::Vector3d& x, const Eigen::Vector3d& u, int* which) const
    {
        double best = kInf;
        for (std::size_t f = 0; f < n.size(); ++f) {
            const double nu = n[f].dot(u);
            if (!(nu > 0.0)) continue;
            const double t = (-c[f] - n[f].dot(x)) / nu;
            if (t < best) {
                best = t;
                if (which != nullptr) *which = position[f];
            }
        }
        return best;
    }

    // Range of coordinate 2 along the line (x, y, ·): the intersection of the half-spaces.
    bool chord(double x, double y, double& lo, double& hi) const
    {
        lo = -kInf;
        hi = kInf;
        for (std::size_t f = 0; f < n.size(); ++f) {
            const Eigen::Vector3d& m = n[f];
            const double r = -c[f] - m.x() * x - m.y() * y;
            if (std::abs(m.z()) <= 1e-12 * m.norm()) {
                if (r < 0.0) return false; // the line runs outside this face
                continue;
            }
            if (m.z() > 0)
                hi = std::min(hi, r / m.z());
            else
                lo = std::max(lo, r / m.z());
        }
        return std::isfinite(lo) && std::isfinite(hi) && hi > lo;
    }
};

// Range of coordinate 1 over the section of the crystal by the plane coordinate 0 = x. A segment between
// two vertices of one face lies in the crystal, and the section's extreme points lie on edges, so the
// crossings of those segments with the plane span the range. The crossings of the edges (neighbours in a
// face's ordered outline) are the section's corners, where the chord along coordinate 2 changes slope; they
// are given in `corners`.
bool sectionRange(const std::vector<std::vector<Eigen::Vector3d>>& vertices, double x, double& lo, double& hi,
                  std::vector<double>& corners)
{
    lo = kInf;
    hi = -kInf;
    corners.clear();
    for (const std::vector<Eigen::Vector3d>& v : vertices)
        for (std::size_t i = 0; i < v.size(); ++i)
            for (std::size_t j = i + 1; j < v.size(); ++j) {
                const double a = v[i].x() - x, b = v[j].x() - x;
                if ((a > 0 && b > 0) || (a < 0 && b < 0)) continue;
                if (a == b) { // the segment lies in the section plane
                    lo = std::min({lo, v[i].y(), v[j].y()});
                    hi = std::max({hi, v[i].y(), v[j].y()});
                    corners.push_back(v[i].y());
                    corners.push_back(v[j].y());
                    continue;
                }
                const double t = a / (a - b);
                const double y = v[i].y() + t * (v[j].y() - v[i].y());
                lo = std::min(lo, y);
                hi = std::max(hi, y);
                if (j == i + 1 || (i == 0 && j + 1 == v.size())) corners.push_back(y);
            }
    return hi > lo;
}

// One stretch of an integration range and the rule points it takes.
struct Stretch
{
    double from, to;
    int points;
};

// [lo, hi] cut where the integrand changes shape (`kinks`), so that no rule straddles a kink, with the n
// points shared out by length, at least two to a stretch. Only a few kinks are cut at: with more than n/2
// stretches (a crystal of many faces) the integrand is smooth enough at the scale of the points that one
// rule over the whole range fits it better than short pieces would.
std::vector<Stretch> stretches(double lo, double hi, std::vector<double> kinks, int n)
{
    const double length = hi - lo, merged = 1e-9 * length;
    std::sort(kinks.begin(), kinks.end());
    std::vector<double> cuts;
    double last = lo;
    for (double k : kinks)
        if (k - last > merged && hi - k > merged) {
            cuts.push_back(k);
            last = k;
        }
    if (2 * (int(cuts.size()) + 1) > n) cuts.clear();
    std::vector<Stretch> out;
    double from = lo;
    for (double k : cuts) {
        out.push_back({from, k, 0});
        from = k;
    }
    out.push_back({from, hi, 0});
    const int least = std::min(2, n);
    for (Stretch& s : out)
        s.points = std::clamp(int(std::lround(n * (s.to - s.from) / length)), least, n);
    return out;
}

} // namespace

Eigen::MatrixXd gaussLegendreTable(int n)
{
    if (n < kMinRulePoints || n > kMaxRulePoints) return Eigen::MatrixXd(0, 2);
    const quadrature::GaussLegendreRule rule = quadrature::gaussLegendre(n);
    Eigen::MatrixXd table(n, 2);
    for (int i = 0; i < n; ++i) {
        table(i, 0) = rule.x[std::size_t(i)];
        table(i, 1) = rule.w[std::size_t(i)] / 2.0;
    }
    return table;
}

bool prepareGrid(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Eigen::Matrix3d& M, int nx,
                 int ny, int nz, Grid& grid, QString* why)
{
    for (int n : {nx, ny, nz})
        if (n < kMinRulePoints || n > kMaxRulePoints)
            return refuse(why, QStringLiteral("The integration grid takes %1 to %2 points along each axis, not %3.")
                                   .arg(kMinRulePoints)
                                   .arg(kMaxRulePoints)
                                   .arg(n));
    const Eigen::Matrix3d A = M.transpose() * S; // faces' frame -> grid coordinates
    const double detA = A.determinant();
    if (!std::isfinite(detA) || std::abs(detA) < 1e-300 || !std::isfinite(S.determinant()) ||
        std::abs(S.determinant()) < 1e-300)
        return refuse(why, QStringLiteral("The orientation matrix or the crystal's frame is singular or not set."));

    const HalfSpaces half(faces, A);
    if (half.n.size() < 4)
        return refuse(why, QStringLiteral("A crystal needs at least four bounding faces; this one has %1.")
                               .arg(half.n.size()));

    Grid g;
    g.jacobian = 1.0 / std::abs(detA);
    std::vector<std::vector<Eigen::Vector3d>> vertices; // in grid coordinates
    double xlo = kInf, xhi = -kInf;
    for (const Plane& f : faces) {
        if (f.vertices.size() < 3) continue;
        vertices.emplace_back();
        for (const Eigen::Vector3d& v : f.vertices) {
            const Eigen::Vector3d p = A * v;
            vertices.back().push_back(p);
            xlo = std::min(xlo, p.x());
            xhi = std::max(xhi, p.x());
            g.extent = std::max(g.extent, (S * v).cwiseAbs().maxCoeff());
        }
    }
    if (!(xhi > xlo)) return refuse(why, QStringLiteral("The faces enclose no volume."));

    // The sections change shape at the vertices and the chords at the sections' corners: each rule runs over
    // the stretches between them (see `stretches`), which makes the grid exact for the volume of a crystal
    // whose faces are few, however its cell is turned against them.
    std::vector<double> xKinks;
    for (const std::vector<Eigen::Vector3d>& face : vertices)
        for (const Eigen::Vector3d& p : face)
            xKinks.push_back(p.x());
    std::vector<Eigen::MatrixXd> rules(kMaxRulePoints + 1);
    for (int n = kMinRulePoints; n <= kMaxRulePoints; ++n)
        rules[std::size_t(n)] = gaussLegendreTable(n);
    const Eigen::MatrixXd& r3 = rules[std::size_t(nz)];
    const Eigen::Matrix3d toPoint = M.transpose().inverse(); // grid coordinates -> x a + y b + z c
    const std::size_t count = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
    g.points.reserve(count);
    g.weights.reserve(count);
    g.scales.reserve(count);
    std::vector<double> corners;
    for (const Stretch& sx : stretches(xlo, xhi, xKinks, nx)) {
        const Eigen::MatrixXd& r1 = rules[std::size_t(sx.points)];
        const double dx = sx.to - sx.from;
        for (int i = 0; i < sx.points; ++i) {
            const double x = 0.5 * (sx.from + sx.to) + 0.5 * dx * r1(i, 0);
            double ylo, yhi;
            if (!sectionRange(vertices, x, ylo, yhi, corners)) continue;
            for (const Stretch& sy : stretches(ylo, yhi, corners, ny)) {
                const Eigen::MatrixXd& r2 = rules[std::size_t(sy.points)];
                const double dy = sy.to - sy.from;
                for (int j = 0; j < sy.points; ++j) {
                    const double y = 0.5 * (sy.from + sy.to) + 0.5 * dy * r2(j, 0);
                    double zlo, zhi;
                    if (!half.chord(x, y, zlo, zhi)) continue;
                    const double dz = zhi - zlo;
                    for (int k = 0; k < nz; ++k) {
                        const double z = 0.5 * (zlo + zhi) + 0.5 * dz * r3(k, 0);
                        g.points.push_back(toPoint * Eigen::Vector3d(x, y, z));
                        g.weights.emplace_back(r1(i, 1), r2(j, 1), r3(k, 1));
                        g.scales.emplace_back(dx, dy, dz);
                        g.volume += g.weight(g.points.size() - 1);
                    }
                }
            }
        }
    }
    if (g.points.empty() || !(g.volume > 0.0) || !std::isfinite(g.volume))
        return refuse(why, QStringLiteral("The faces enclose no volume."));
    grid = std::move(g);
    return true;
}

bool transmission(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Grid& grid,
                  const Eigen::Vector3d& uIn, const Eigen::Vector3d& uOut, double mu, Paths& out, QString* why)
{
    return transmission(faces, S, GridLists{grid.points, grid.weights, grid.scales, grid.jacobian, grid.volume}, uIn,
                        uOut, mu, out, why);
}

bool transmission(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const GridLists& grid,
                  const Eigen::Vector3d& uIn, const Eigen::Vector3d& uOut, double mu, Paths& out, QString* why)
{
    if (grid.points.empty() || grid.weights.size() != grid.points.size() ||
        grid.scales.size() != grid.points.size() || !(grid.volume > 0.0))
        return refuse(why, QStringLiteral("The crystal has no integration grid."));
    if (!(mu >= 0.0) || !std::isfinite(mu))
        return refuse(why, QStringLiteral("The linear absorption coefficient %1 /mm is not a number of 0 or more.")
                               .arg(mu));
    const double nIn = uIn.norm(), nOut = uOut.norm();
    if (!(nIn > 0.0) || !(nOut > 0.0) || !std::isfinite(nIn) || !std::isfinite(nOut))
        return refuse(why, QStringLiteral("A beam direction is zero or not a number."));
    const Eigen::Vector3d dIn = uIn / nIn, dOut = uOut / nOut;
    const HalfSpaces half(faces, S);

    // Paths first; the sums then run relative to the shortest, so that a thick crystal's exp(-mu t) does
    // not underflow to a transmission of 0 and a mean path of infinity.
    const std::size_t n = grid.points.size();
    std::vector<double> tIn(n), tOut(n);
    double shortest = kInf;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = half.exit(grid.points[k], dIn, nullptr), b = half.exit(grid.points[k], dOut, nullptr);
        tIn[k] = std::isfinite(a) ? std::max(a, 0.0) : 0.0;
        tOut[k] = std::isfinite(b) ? std::max(b, 0.0) : 0.0;
        shortest = std::min(shortest, tIn[k] + tOut[k]);
    }
    double sumW = 0.0, sumIn = 0.0, sumOut = 0.0, sumE = 0.0, sumEm1 = 0.0, sumEt = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double W = grid.jacobian * grid.scales[k].prod() * grid.weights[k].prod(), t = tIn[k] + tOut[k];
        const double em1 = std::expm1(-mu * (t - shortest));
        sumW += W;
        sumIn += W * tIn[k];
        sumOut += W * tOut[k];
        sumEm1 += W * em1;
        sumE += W * (1.0 + em1);
        sumEt += W * (1.0 + em1) * t;
    }
    Paths p;
    p.meanIn = sumIn / sumW;
    p.meanOut = sumOut / sumW;
    const double relative = sumEm1 / sumW; // mean of exp(-mu (t - shortest)) - 1, in (-1, 0]
    p.transmission = std::exp(-mu * shortest) * (1.0 + relative);
    // -ln(T)/mu = shortest - log1p(relative)/mu; at mu = 0 its limit, the plain mean path.
    p.meanPath = mu > 0.0 ? shortest - std::log1p(relative) / mu : p.meanIn + p.meanOut;
    p.weightedPath = sumEt / sumE;
    out = p;
    return true;
}

double pathToSurface(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Eigen::Vector3d& x,
                     const Eigen::Vector3d& u, int* face)
{
    const HalfSpaces half(faces, S);
    int which = -1;
    const double t = half.exit(x, u.normalized(), &which);
    if (face != nullptr) *face = which;
    return std::isfinite(t) ? std::max(t, 0.0) : -1.0;
}

} // namespace absorption
