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

// The transmission integrals of one reflection, exact for a crystal of plane faces: the crystal is cut into
// the cells where the reversed incident beam leaves through one face f and the diffracted beam through one
// face g. On such a cell t_in + t_out is linear, and over each tetrahedron of the cell the integrals of
// exp(-mu t) and t exp(-mu t) are divided differences of exp at the vertices' values (Hermite-Genocchi), so
// no rule has to resolve the kinks of the paths, nor the steep fall of exp(-mu t) near the faces.

// A convex polyhedron as its face polygons; `label` is the bounding plane a polygon lies in (-1 for none of
// the crystal's faces).
struct Polygon
{
    std::vector<Eigen::Vector3d> v;
    int label;
};
using Polyhedron = std::vector<Polygon>;

// Keeps the part of `p` where m·x <= d, the cut closed by a face labelled `label`. A vertex within eps of
// the plane (in units of m·x) lies on it. Returns false when nothing of `p` is left.
bool clip(Polyhedron& p, const Eigen::Vector3d& m, double d, int label, double eps)
{
    bool inside = false, outside = false;
    for (const Polygon& poly : p)
        for (const Eigen::Vector3d& x : poly.v) {
            const double s = m.dot(x) - d;
            inside = inside || s < -eps;
            outside = outside || s > eps;
        }
    if (!outside) return !p.empty();
    if (!inside) {
        p.clear();
        return false;
    }
    Polyhedron out;
    out.reserve(p.size() + 1);
    std::vector<Eigen::Vector3d> cut;
    cut.reserve(4 * p.size());
    std::vector<double> s;
    for (const Polygon& poly : p) {
        const std::size_t n = poly.v.size();
        s.resize(n);
        bool in = false;
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = m.dot(poly.v[i]) - d;
            in = in || s[i] < -eps;
        }
        Polygon kept{{}, poly.label};
        kept.v.reserve(n + 2);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            if (s[i] <= eps) kept.v.push_back(poly.v[i]);
            if (std::abs(s[i]) <= eps) cut.push_back(poly.v[i]);
            if ((s[i] < -eps && s[j] > eps) || (s[i] > eps && s[j] < -eps)) {
                const Eigen::Vector3d x = poly.v[i] + (poly.v[j] - poly.v[i]) * (s[i] / (s[i] - s[j]));
                kept.v.push_back(x);
                cut.push_back(x);
            }
        }
        // A polygon with no vertex strictly inside lies on the plane or touches it: the cut replaces it.
        if (in && kept.v.size() >= 3) out.push_back(std::move(kept));
    }
    // The cut's corners, each once, in order around their centre.
    const double near = 4.0 * eps / m.norm();
    Polygon cap{{}, label};
    for (const Eigen::Vector3d& x : cut) {
        bool seen = false;
        for (const Eigen::Vector3d& y : cap.v)
            if ((x - y).squaredNorm() <= near * near) {
                seen = true;
                break;
            }
        if (!seen) cap.v.push_back(x);
    }
    if (cap.v.size() >= 3) {
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& x : cap.v)
            centre += x;
        centre /= double(cap.v.size());
        const Eigen::Vector3d e1 = (cap.v[0] - centre).normalized(), e2 = m.normalized().cross(e1);
        std::vector<std::pair<double, Eigen::Vector3d>> around;
        for (const Eigen::Vector3d& x : cap.v)
            around.emplace_back(std::atan2(e2.dot(x - centre), e1.dot(x - centre)), x);
        std::sort(around.begin(), around.end(),
                  [](const std::pair<double, Eigen::Vector3d>& a,
                     const std::pair<double, Eigen::Vector3d>& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < around.size(); ++i)
            cap.v[i] = around[i].second;
        out.push_back(std::move(cap));
    }
    p = std::move(out);
    return p.size() >= 4;
}

// The planes m·x <= d through the edges of the polygon `face` (convex, ordered) that hold the points
// projecting along u onto it: the prism over the face along u. `eps` as for clip().
struct Prism
{
    std::vector<Eigen::Vector3d> m;
    std::vector<double> d, eps;

    Prism(const std::vector<Eigen::Vector3d>& face, const Eigen::Vector3d& u, double size)
    {
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& x : face)
            centre += x;
        centre /= double(face.size());
        for (std::size_t i = 0; i < face.size(); ++i) {
            const Eigen::Vector3d& a = face[i];
            const Eigen::Vector3d& b = face[(i + 1) % face.size()];
            Eigen::Vector3d n = (b - a).cross(u);
            const double norm = n.norm();
            if (!(norm > 1e-12 * size)) continue; // an edge of no length
            if (n.dot(centre - a) > 0.0) n = -n;
            m.push_back(n);
            d.push_back(n.dot(a));
            eps.push_back(1e-10 * size * norm);
        }
    }

    // No point of `p` strictly inside one of the planes: the prism misses it.
    bool misses(const Polyhedron& p) const
    {
        for (std::size_t k = 0; k < m.size(); ++k) {
            bool inside = false;
            for (const Polygon& poly : p) {
                for (const Eigen::Vector3d& x : poly.v)
                    if (m[k].dot(x) - d[k] < -eps[k]) {
                        inside = true;
                        break;
                    }
                if (inside) break;
            }
            if (!inside) return true;
        }
        return false;
    }

    bool clipInto(Polyhedron& p) const
    {
        for (std::size_t k = 0; k < m.size(); ++k)
            if (!clip(p, m[k], d[k], -1, eps[k])) return false;
        return true;
    }
};

constexpr int kSeriesTerms = 20;

struct InverseFactorials
{
    double value[kSeriesTerms + 8];
    InverseFactorials()
    {
        value[0] = 1.0;
        for (int k = 1; k < kSeriesTerms + 8; ++k)
            value[k] = value[k - 1] / k;
    }
};
const InverseFactorials kInverseFactorial;

// Σ_{k >= first} h_k(z)/(k + n - 1)!, h_k the complete homogeneous symmetric polynomial of degree k in the
// n values z: the divided difference of exp at z (first = 0) or of its part beyond the polynomial of degree
// n - 1 (first = 1). For |z| <= 1 the terms fall as 1/(k! (n - 1)!).
double series(const double* z, int n, int first)
{
    double h[8];
    for (int j = 0; j < n; ++j)
        h[j] = 1.0;
    double sum = first == 0 ? kInverseFactorial.value[n - 1] : 0.0, reach = 0.0, bound = 1.0;
    for (int j = 0; j < n; ++j)
        reach = std::max(reach, std::abs(z[j]));
    for (int k = 1; k <= kSeriesTerms; ++k) {
        double previous = 0.0;
        for (int j = 0; j < n; ++j) {
            h[j] = previous + z[j] * h[j];
            previous = h[j];
        }
        sum += h[n - 1] * kInverseFactorial.value[k + n - 1];
        // every later term is below reach^k / (k! (n - 1)!)
        bound *= reach / k;
        if (bound * kInverseFactorial.value[n - 1] <= 1e-17 * std::abs(sum)) break;
    }
    return sum;
}

// The complete homogeneous polynomials h_0..h_K of the n values z (|z| <= 1) into h, K the degree past
// which the terms of the series above fall below 1e-17 of their first; returns K.
int homogeneous(const double* z, int n, double* h)
{
    double reach = 0.0, bound = 1.0;
    for (int j = 0; j < n; ++j)
        reach = std::max(reach, std::abs(z[j]));
    double partial[8];
    for (int j = 0; j < n; ++j)
        partial[j] = 1.0;
    h[0] = 1.0;
    int k = 1;
    for (; k <= kSeriesTerms; ++k) {
        double previous = 0.0;
        for (int j = 0; j < n; ++j) {
            partial[j] = previous + z[j] * partial[j];
            previous = partial[j];
        }
        h[k] = partial[n - 1];
        bound *= reach / k;
        if (bound <= 1e-17) break;
    }
    return std::min(k, kSeriesTerms);
}

// The divided difference exp[y_i, ..., y_j] of ascending y, with the values of the ranges it needs kept in
// `memo` (NaN: not yet known): by the series about the middle where the values lie within 2 of each
// other, else by the recurrence, which then divides by at least 2.
double expDifference(const double* y, int i, int j, double (&memo)[4][4])
{
    double& known = memo[i][j];
    if (!std::isnan(known)) return known;
    if (y[j] - y[i] <= 2.0) {
        const double c = 0.5 * (y[i] + y[j]);
        double z[4];
        for (int k = i; k <= j; ++k)
            z[k - i] = y[k] - c;
        known = std::exp(c) * series(z, j - i + 1, 0);
    } else {
        known = (expDifference(y, i + 1, j, memo) - expDifference(y, i, j - 1, memo)) / (y[j] - y[i]);
    }
    return known;
}

struct CellSums
{
    double volume = 0.0;   // ∫ dV
    double e = 0.0;        // ∫ exp(-mu (t - shortest)) dV
    double em1 = 0.0;      // ∫ (exp(-mu (t - shortest)) - 1) dV, without the cancellation of e - volume
    double weighted = 0.0; // ∫ t exp(-mu (t - shortest)) dV
    double in = 0.0, out = 0.0; // ∫ t_in dV, ∫ t_out dV
};

// Adds the integrals over the convex polyhedron `cell` on which t_in and t_out are the linear functions
// (tIn0 + gIn·x) and (tOut0 + gOut·x).
void addCell(const Polyhedron& cell, double tIn0, const Eigen::Vector3d& gIn, double tOut0,
             const Eigen::Vector3d& gOut, double mu, double shortest, CellSums& sums)
{
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    int count = 0;
    for (const Polygon& poly : cell)
        for (const Eigen::Vector3d& x : poly.v) {
            centre += x;
            ++count;
        }
    if (count == 0) return;
    centre /= double(count);
    const auto paths = [&](const Eigen::Vector3d& x, double& a, double& b) {
        a = std::max(tIn0 + gIn.dot(x), 0.0);
        b = std::max(tOut0 + gOut.dot(x), 0.0);
    };
    double inC, outC;
    paths(centre, inC, outC);
    for (const Polygon& poly : cell)
        for (std::size_t i = 1; i + 1 < poly.v.size(); ++i) {
            const Eigen::Vector3d* corner[3] = {&poly.v[0], &poly.v[i], &poly.v[i + 1]};
            const double V =
                std::abs((*corner[0] - centre).dot((*corner[1] - centre).cross(*corner[2] - centre))) / 6.0;
            if (!(V > 0.0)) continue;
            double tIn[4] = {inC}, tOut[4] = {outC}, t[4], y[4];
            for (int k = 0; k < 3; ++k)
                paths(*corner[k], tIn[k + 1], tOut[k + 1]);
            for (int k = 0; k < 4; ++k) {
                t[k] = tIn[k] + tOut[k];
                y[k] = -mu * (t[k] - shortest);
            }
            int order[4] = {0, 1, 2, 3};
            std::sort(order, order + 4, [&](int a, int b) { return y[a] < y[b]; });
            const double sorted[4] = {y[order[0]], y[order[1]], y[order[2]], y[order[3]]};
            double e, em1, weighted;
            if (sorted[3] - sorted[0] <= 2.0) {
                // ∫ (e^y - 1) dV = 6V (exp[y0..y3] - 1/6), near y = 0 without the cancellation; ∫ t e^y dV =
                // 6V Σ_k t_k exp[y0..y3, y_k], the derivative along each vertex value.
                // The five-value polynomials follow from the four: h_k(z, w) = h_k(z) + w h_(k-1)(z, w).
                const double c = 0.5 * (sorted[0] + sorted[3]), scale = std::exp(c);
                const double z[4] = {sorted[0] - c, sorted[1] - c, sorted[2] - c, sorted[3] - c};
                double h[kSeriesTerms + 1];
                const int K = homogeneous(z, 4, h);
                e = 0.0;
                for (int k = 0; k <= K; ++k)
                    e += h[k] * kInverseFactorial.value[k + 3];
                e *= scale;
                if (sorted[0] >= -1.0) {
                    em1 = series(sorted, 4, 1);
                    e = em1 + 1.0 / 6.0;
                } else {
                    em1 = e - 1.0 / 6.0;
                }
                weighted = 0.0;
                for (int q = 0; q < 4; ++q) {
                    double five = 0.0, sum = 0.0;
                    for (int k = 0; k <= K; ++k) {
                        five = h[k] + z[q] * five;
                        sum += five * kInverseFactorial.value[k + 4];
                    }
                    weighted += t[order[q]] * sum;
                }
                weighted *= scale;
            } else {
                // With y0 the least value, t - t0 = -(y - y0)/mu, and (y - y0) e^y is the third derivative
                // of (y - y0 - 3) e^y, whose divided difference is exp[y1..y3] - 3 exp[y0..y3].
                double memo[4][4];
                for (auto& row : memo)
                    for (double& m : row)
                        m = std::numeric_limits<double>::quiet_NaN();
                const double all = expDifference(sorted, 0, 3, memo),
                             upper = expDifference(sorted, 1, 3, memo);
                e = all;
                em1 = all - 1.0 / 6.0;
                weighted = t[order[0]] * all - (upper - 3.0 * all) / mu;
            }
            sums.volume += V;
            sums.e += 6.0 * V * e;
            sums.em1 += 6.0 * V * em1;
            sums.weighted += 6.0 * V * weighted;
            sums.in += V * (tIn[0] + tIn[1] + tIn[2] + tIn[3]) / 4.0;
            sums.out += V * (tOut[0] + tOut[1] + tOut[2] + tOut[3]) / 4.0;
        }
}

double volumeOf(const Polyhedron& p)
{
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    int count = 0;
    for (const Polygon& poly : p)
        for (const Eigen::Vector3d& x : poly.v) {
            centre += x;
            ++count;
        }
    if (count == 0) return 0.0;
    centre /= double(count);
    double V = 0.0;
    for (const Polygon& poly : p)
        for (std::size_t i = 1; i + 1 < poly.v.size(); ++i)
            V += std::abs((poly.v[0] - centre).dot((poly.v[i] - centre).cross(poly.v[i + 1] - centre))) / 6.0;
    return V;
}

// The exact integrals for unit beams dIn, dOut; false when the faces do not close a crystal that the
// cells cover (faces whose planes leave it open, or vertices that do not match them).
bool exactPaths(const HalfSpaces& half, double extent, const Eigen::Vector3d& dIn,
                const Eigen::Vector3d& dOut, double mu, Paths& result)
{
    const double size = 4.0 * extent;
    Polyhedron crystal;
    {
        // A box around the vertices, cut by every face.
        const double e = 2.0 * extent;
        const Eigen::Vector3d corner[8] = {{-e, -e, -e}, {e, -e, -e}, {e, e, -e}, {-e, e, -e},
                                           {-e, -e, e},  {e, -e, e},  {e, e, e},  {-e, e, e}};
        const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
        for (const auto& f : faces)
            crystal.push_back({{corner[f[0]], corner[f[1]], corner[f[2]], corner[f[3]]}, -1});
    }
    for (std::size_t f = 0; f < half.n.size(); ++f) {
        const double norm = half.n[f].norm();
        if (!(norm > 0.0)) return false;
        if (!clip(crystal, half.n[f], -half.c[f], int(f), 1e-10 * size * norm)) return false;
    }
    for (const Polygon& poly : crystal)
        if (poly.label < 0) return false; // not closed by the faces
    const double total = volumeOf(crystal);
    if (!(total > 0.0)) return false;

    // t_in + t_out is concave (each path the least of linear functions), so its least value is at a vertex.
    double shortest = kInf;
    for (const Polygon& poly : crystal)
        for (const Eigen::Vector3d& x : poly.v) {
            const double a = half.exit(x, dIn, nullptr), b = half.exit(x, dOut, nullptr);
            shortest = std::min(shortest, (std::isfinite(a) ? std::max(a, 0.0) : 0.0) +
                                              (std::isfinite(b) ? std::max(b, 0.0) : 0.0));
        }
    if (!std::isfinite(shortest)) return false;

    const auto polygonOf = [&](int f) -> const std::vector<Eigen::Vector3d>* {
        for (const Polygon& poly : crystal)
            if (poly.label == f) return &poly.v;
        return nullptr;
    };
    // The faces each beam can leave by, with their prisms.
    struct Exit
    {
        std::size_t face;
        double along; // n_f·u
        Prism prism;
    };
    const auto exits = [&](const Eigen::Vector3d& u) {
        std::vector<Exit> out;
        for (std::size_t f = 0; f < half.n.size(); ++f) {
            const double along = half.n[f].dot(u);
            if (!(along > 1e-12 * half.n[f].norm())) continue;
            if (const std::vector<Eigen::Vector3d>* polygon = polygonOf(int(f)))
                out.push_back({f, along, Prism(*polygon, u, size)});
        }
        return out;
    };
    const std::vector<Exit> ins = exits(dIn), outs = exits(dOut);
    CellSums sums;
    for (const Exit& in : ins) {
        Polyhedron byIn = crystal;
        if (!in.prism.clipInto(byIn)) continue;
        // t_in = (-c_f - n_f·x)/(n_f·dIn)
        const double tIn0 = -half.c[in.face] / in.along;
        const Eigen::Vector3d gIn = -half.n[in.face] / in.along;
        for (const Exit& out : outs) {
            if (out.prism.misses(byIn)) continue;
            Polyhedron cell = byIn;
            if (!out.prism.clipInto(cell)) continue;
            addCell(cell, tIn0, gIn, -half.c[out.face] / out.along, -half.n[out.face] / out.along, mu,
                    shortest, sums);
        }
    }
    // The cells must fill the crystal; anything else is a shape the cut did not follow.
    if (!(std::abs(sums.volume - total) <= 1e-6 * total)) return false;

    Paths p;
    p.meanIn = sums.in / sums.volume;
    p.meanOut = sums.out / sums.volume;
    // The mean of exp(-mu (t - shortest)), and its logarithm without the cancellation of either form.
    const double mean = sums.e / sums.volume;
    const double logMean = mean > 0.5 ? std::log1p(sums.em1 / sums.volume) : std::log(mean);
    p.transmission = std::exp(-mu * shortest) * mean;
    p.meanPath = mu > 0.0 ? shortest - logMean / mu : p.meanIn + p.meanOut;
    p.weightedPath = sums.weighted / sums.e;
    result = p;
    return true;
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

    double extent = 1e-5;
    for (const Plane& f : faces)
        if (f.vertices.size() >= 3)
            for (const Eigen::Vector3d& v : f.vertices)
                extent = std::max(extent, (S * v).cwiseAbs().maxCoeff());
    if (exactPaths(half, extent, dIn, dOut, mu, out)) return true;

    // Faces that leave the crystal open or do not match their vertices: the sum over the grid's points.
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
