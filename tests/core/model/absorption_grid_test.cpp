// The face-bounded absorption through the phase's record, as the refinement drives it: a face table turned
// into planes, the grid along the reciprocal axes on the instrument and the mean path of measured
// reflections. Checked against the closed forms of a cube and against a Monte-Carlo integration written
// here in the laboratory frame, for cells whose reciprocal axes are turned, monoclinic or rhombohedral.
#include "model/absorption_grid.h"
#include "model/absorptioncorrection.h"
#include "model/hklobs.h"
#include "model/rawdata.h"

#include "symmetry/rotmats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>

using Eigen::Matrix3d;
using Eigen::Vector3d;

namespace {

constexpr double kPi = 3.14159265358979323846;

Instrument fourCircle()
{
    Instrument in("custom");
    in.scattGeom = "4 circle";
    in.x = "+x";
    in.y = "+y";
    in.z = "+z";
    in.LR = 1;
    in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = 1;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

Matrix3d cellB(double a, double b, double c, double alpha, double beta, double gamma)
{
    Hklobs h(1, 0, 0);
    h.set_lattice(a, b, c, alpha, beta, gamma);
    return h.B;
}

// The first phase's record as the main window keeps it: pointers at an instrument and a UB of its own.
struct Crystal
{
    Instrument in = fourCircle();
    Matrix3d UB;
    AbsorptionCorrection a;

    // Faces given by their laboratory normals (any length) and distances (mm); the face table holds the
    // indices G⁻¹·n that such a face has for this UB.
    Crystal(const Matrix3d& ub, const std::vector<std::pair<Vector3d, double>>& labFaces, int n = 16) : UB(ub)
    {
        a.instrument = &in;
        a.orientationMatrix = &UB;
        a.frameRight = "+y";
        a.frameUp = "-z";
        const Matrix3d Ginv = (in.trans * UB).inverse();
        a.faces.resize(Eigen::Index(labFaces.size()), 5);
        for (std::size_t i = 0; i < labFaces.size(); ++i) {
            const Vector3d hkl = Ginv * labFaces[i].first;
            a.faces.row(Eigen::Index(i)) << hkl.x(), hkl.y(), hkl.z(), labFaces[i].second, 0;
        }
        a.calculatePlanes();
        a.nx = a.ny = a.nz = n;
    }

    // Faces given by Miller indices.
    Crystal(const Matrix3d& ub, const std::vector<Vector3d>& hkls, double d, int n = 16) : UB(ub)
    {
        a.instrument = &in;
        a.orientationMatrix = &UB;
        a.frameRight = "+y";
        a.frameUp = "-z";
        a.faces.resize(Eigen::Index(hkls.size()), 5);
        for (std::size_t i = 0; i < hkls.size(); ++i)
            a.faces.row(Eigen::Index(i)) << hkls[i].x(), hkls[i].y(), hkls[i].z(), d, 0;
        a.calculatePlanes();
        a.nx = a.ny = a.nz = n;
    }
};

std::vector<std::pair<Vector3d, double>> labBox(double hx, double hy, double hz)
{
    return {{Vector3d(1, 0, 0), hx},  {Vector3d(-1, 0, 0), hx}, {Vector3d(0, 1, 0), hy},
            {Vector3d(0, -1, 0), hy}, {Vector3d(0, 0, 1), hz},  {Vector3d(0, 0, -1), hz}};
}

std::vector<Vector3d> pairs(const std::vector<Vector3d>& hkls)
{
    std::vector<Vector3d> all;
    for (const Vector3d& h : hkls) {
        all.push_back(h);
        all.push_back(-h);
    }
    return all;
}

Rawdata measured(double gamma, double omega = 0, double chi = 0, double phi = 0, double nu = 0)
{
    Rawdata r;
    r.h = 1;
    r.wavelength = 1.2;
    r.gamma = gamma;
    r.omega = omega;
    r.chi = chi;
    r.phi = phi;
    r.nu = nu;
    return r;
}

// Monte-Carlo transmission of the crystal in the laboratory frame: uniform points in the box around the
// vertices, kept when inside every face, with the beams of the setting angles worked out here from the
// angle definitions (beam along +y; senses +1).
struct MonteCarlo
{
    double T = 0, error = 0;
};

MonteCarlo monteCarlo(const AbsorptionCorrection& a, const Rawdata& r, double mu, int samples)
{
    std::vector<Vector3d> n;
    std::vector<double> c;
    Vector3d lo = Vector3d::Constant(1e300), hi = -lo;
    for (const Plane& f : a.planes) {
        n.push_back(a.viewMatrix * f.normal);
        c.push_back(f.constant);
        for (const Vector3d& v : f.vertices) {
            lo = lo.cwiseMin(a.viewMatrix * v);
            hi = hi.cwiseMax(a.viewMatrix * v);
        }
    }
    const Matrix3d R = RotZ(-r.omega) * RotY(-r.chi) * RotZ(-r.phi);
    const Vector3d sIn = R.transpose() * Vector3d(0, -1, 0);
    const Vector3d sOut = R.transpose() * (RotZ(-r.gamma) * RotX(-r.nu) * Vector3d(0, 1, 0));
    auto path = [&](const Vector3d& x, const Vector3d& u) {
        double t = 1e300;
        for (std::size_t f = 0; f < n.size(); ++f)
            if (n[f].dot(u) > 0) t = std::min(t, (-c[f] - n[f].dot(x)) / n[f].dot(u));
        return t;
    };
    std::mt19937_64 rng(20261227);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    double sum = 0, sum2 = 0;
    int inside = 0;
    for (int s = 0; s < samples; ++s) {
        const Vector3d x = lo + (hi - lo).cwiseProduct(Vector3d(u01(rng), u01(rng), u01(rng)));
        bool in = true;
        for (std::size_t f = 0; f < n.size() && in; ++f)
            in = n[f].dot(x) + c[f] <= 0;
        if (!in) continue;
        const double e = std::exp(-mu * (path(x, sIn) + path(x, sOut)));
        sum += e;
        sum2 += e * e;
        ++inside;
    }
    MonteCarlo m;
    m.T = sum / inside;
    m.error = std::sqrt((sum2 / inside - m.T * m.T) / inside);
    return m;
}

double transmissionOf(AbsorptionCorrection& a, Rawdata& r, double mu)
{
    a.rawData = {&r};
    return a.getAstarSpecial(0, mu);
}

} // namespace

TEST(AbsorptionGrid, RulesIntegratePolynomialsExactly)
{
    const Eigen::MatrixXd three = AbsorptionCorrection::getCoeffs(3);
    ASSERT_EQ(three.rows(), 3);
    EXPECT_NEAR(three(0, 0), -std::sqrt(0.6), 1e-14);
    EXPECT_NEAR(three(1, 0), 0.0, 1e-14);
    EXPECT_NEAR(three(0, 1), 5.0 / 18, 1e-14);
    EXPECT_NEAR(three(1, 1), 4.0 / 9, 1e-14);
    EXPECT_NEAR(AbsorptionCorrection::getCoeffs(2)(1, 0), 1 / std::sqrt(3.0), 1e-14);
    EXPECT_EQ(AbsorptionCorrection::getCoeffs(1)(0, 1), 1.0);
    for (int n : {0, -1, 17})
        EXPECT_EQ(AbsorptionCorrection::getCoeffs(n).rows(), 0) << n;
    // The n-point rule is exact for degree 2n - 1: the mean of x^(2k) over [-1, 1] is 1/(2k + 1).
    for (int n = 1; n <= 16; ++n) {
        const Eigen::MatrixXd t = AbsorptionCorrection::getCoeffs(n);
        for (int k = 0; 2 * k <= 2 * n - 1; ++k) {
            double odd = 0, even = 0;
            for (int i = 0; i < n; ++i) {
                even += t(i, 1) * std::pow(t(i, 0), 2 * k);
                odd += t(i, 1) * std::pow(t(i, 0), 2 * k + 1);
                if (i > 0) {
                    EXPECT_LT(t(i - 1, 0), t(i, 0));
                }
            }
            EXPECT_NEAR(even, 1.0 / (2 * k + 1), 1e-13) << n << " " << k;
            EXPECT_NEAR(odd, 0.0, 1e-13) << n << " " << k;
        }
    }
}

// A 2 mm cube whose faces are perpendicular to the laboratory axes, seen by cells whose reciprocal axes
// are turned against the faces: the grid's volume is the cube's, and the transmissions are the closed
// forms of the cube at 2θ = 90° (in along y, out along x), 180° and 360°.
TEST(AbsorptionGrid, CubeClosedFormsWhateverTheCell)
{
    struct Cell
    {
        const char* label;
        Matrix3d UB;
    };
    const Matrix3d cubic = cellB(5, 5, 5, 90, 90, 90);
    const Cell cells[] = {
        {"cubic", cubic},
        {"turned 30 about z", RotZ(30) * cubic},
        {"turned 45 about z", RotZ(45) * cubic},
        {"monoclinic 110", cellB(5, 6, 7, 90, 110, 90)},
        {"rhombohedral 70", RotX(20) * cellB(5, 5, 5, 70, 70, 70)},
    };
    const double mu = 1.0;
    const double e2 = std::exp(-2.0), e4 = std::exp(-4.0);
    const struct
    {
        double gamma, T;
    } forms[] = {{90, std::pow((1 - e2) / 2, 2)}, {180, (1 - e4) / 4}, {360, e2}};
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.label);
        Crystal x(cell.UB, labBox(1, 1, 1));
        ASSERT_EQ(x.a.planes.size(), 6u);
        QString why;
        ASSERT_TRUE(x.a.prepareIntSamples(&why)) << why.toStdString();
        EXPECT_NEAR(x.a.calculateVolume(), 8.0, 1e-9);
        // the rules split where the sections and chords of the turned cube change shape
        EXPECT_NEAR(x.a.gridVolume, 8.0, 1e-9);
        // the volume element is |a·(b×c)| in mm³ per unit of the grid coordinates
        const Matrix3d G = x.in.trans * x.UB;
        EXPECT_NEAR(x.a.gridJacobian, 1.0 / std::abs(G.determinant()), 1e-9);
        for (const auto& form : forms) {
            SCOPED_TRACE(form.gamma);
            Rawdata r = measured(form.gamma);
            const double T = transmissionOf(x.a, r, mu);
            EXPECT_NEAR(T / form.T, 1.0, 1e-6);
            EXPECT_NEAR(std::exp(-mu * r.Tbar), T, 1e-12);
        }
    }
    // the aligned cell has no kinks to integrate across: the rules are exact there
    Crystal aligned(cubic, labBox(1, 1, 1));
    ASSERT_TRUE(aligned.a.prepareIntSamples());
    EXPECT_NEAR(aligned.a.gridVolume, 8.0, 1e-10);
    Rawdata r = measured(90);
    EXPECT_NEAR(transmissionOf(aligned.a, r, mu), std::pow((1 - e2) / 2, 2), 1e-10);
}

// Shapes without a closed form against the Monte-Carlo integration, within 0.5 %.
TEST(AbsorptionGrid, ShapesMatchMonteCarlo)
{
    std::vector<Vector3d> sphere; // {hkl} with |h|, |k|, |l| <= 2 and no common factor: 98 faces
    for (int h = -2; h <= 2; ++h)
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l) {
                const int g = std::max({std::abs(h), std::abs(k), std::abs(l)});
                if (g == 0 || (h % 2 == 0 && k % 2 == 0 && l % 2 == 0)) continue;
                sphere.emplace_back(h, k, l);
            }
    ASSERT_EQ(sphere.size(), 98u);
    const Matrix3d cubic = cellB(5, 5, 5, 90, 90, 90);
    std::vector<std::pair<Vector3d, double>> plate = labBox(2.0, 1.5, 0.3); // a plate with bevelled edges
    for (const Vector3d& n : {Vector3d(1, 1, 0), Vector3d(1, -1, 0), Vector3d(-1, 1, 0), Vector3d(-1, -1, 0)})
        plate.emplace_back(n.normalized(), 2.4);
    for (const Vector3d& n : {Vector3d(1, 0, 1), Vector3d(-1, 0, -1)})
        plate.emplace_back(n.normalized(), 1.5);
    struct Case
    {
        const char* label;
        std::unique_ptr<Crystal> crystal;
        std::size_t planes;
    };
    Case cases[] = {
        {"turned cube", std::make_unique<Crystal>(RotZ(30) * RotX(20) * cubic,
                                                  pairs({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1.0),
         6},
        {"bevelled plate", std::make_unique<Crystal>(RotZ(10) * cubic, plate), 12},
        {"monoclinic block", std::make_unique<Crystal>(cellB(5, 6, 7, 90, 110, 90),
                                                       pairs({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1.0),
         6},
        {"rhombohedral block", std::make_unique<Crystal>(RotZ(15) * cellB(5, 5, 5, 70, 70, 70),
                                                         pairs({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1.0),
         6},
        {"98-face sphere", std::make_unique<Crystal>(cubic, sphere, 1.0), 98},
    };
    const Rawdata beams[] = {measured(90), measured(60, 25, 40, -70), measured(150, -30, 75, 20, 10)};
    const double mu = 1.0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        AbsorptionCorrection& a = c.crystal->a;
        ASSERT_EQ(a.planes.size(), c.planes);
        QString why;
        ASSERT_TRUE(a.prepareIntSamples(&why)) << why.toStdString();
        EXPECT_NEAR(a.gridVolume / a.calculateVolume(), 1.0, 0.003);
        for (const Rawdata& beam : beams) {
            SCOPED_TRACE(beam.gamma);
            Rawdata r = beam;
            const double T = transmissionOf(a, r, mu);
            const MonteCarlo m = monteCarlo(a, r, mu, 1000000);
            ASSERT_LT(m.error / m.T, 0.002);
            // 0.5 % and twice the sampling error of the Monte-Carlo
            EXPECT_NEAR(T / m.T, 1.0, 0.005 + 2 * m.error / m.T) << T << " vs " << m.T << " ± " << m.error;
        }
    }
}

// Straight through a sphere (2θ → 0) the transmission is 3/(4x³)·[1 − e^(−2x)(1 + 2x + 2x²)], x = μR; a
// polyhedron of many faces drawn in to the sphere's volume comes close to it.
TEST(AbsorptionGrid, SphereLimitStraightThrough)
{
    std::vector<Vector3d> hkls;
    for (int h = -2; h <= 2; ++h)
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l)
                if (std::gcd(std::gcd(std::abs(h), std::abs(k)), std::abs(l)) == 1) hkls.emplace_back(h, k, l);
    const double R = 1.0;
    Crystal probe(cellB(5, 5, 5, 90, 90, 90), hkls, R);
    // the same volume as the sphere of radius R
    const double d = R * std::cbrt(4.0 / 3.0 * kPi / probe.a.calculateVolume());
    Crystal x(cellB(5, 5, 5, 90, 90, 90), hkls, d);
    ASSERT_TRUE(x.a.prepareIntSamples());
    EXPECT_NEAR(x.a.gridVolume / (4.0 / 3.0 * kPi * R * R * R), 1.0, 0.005);
    for (double mu : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(mu);
        const double s = mu * R;
        const double sphere = 3.0 / (4.0 * s * s * s) * (1.0 - std::exp(-2.0 * s) * (1.0 + 2.0 * s + 2.0 * s * s));
        Rawdata r = measured(360);
        EXPECT_NEAR(transmissionOf(x.a, r, mu) / sphere, 1.0, 0.01);
    }
}

TEST(AbsorptionGrid, NoAbsorptionGivesTheMeanPath)
{
    Crystal x(cellB(5, 5, 5, 90, 90, 90), labBox(1, 1, 1));
    ASSERT_TRUE(x.a.prepareIntSamples());
    // at 2θ = 90° the mean paths are 1 mm in and 1 mm out; tiny and vanishing μ agree
    for (double mu : {0.0, 1e-12, 1e-6}) {
        SCOPED_TRACE(mu);
        Rawdata r = measured(90);
        const AbsorptionCorrection::MeanPath p = x.a.meanPath(r, mu);
        ASSERT_TRUE(p.ok) << p.message.toStdString();
        EXPECT_NEAR(p.Tbar, 2.0, 1e-6);
        EXPECT_TRUE(std::isfinite(p.Tbar));
    }
    // a thick absorber: no underflow to a transmission of 0 or an infinite path
    Rawdata r = measured(90);
    const AbsorptionCorrection::MeanPath p = x.a.meanPath(r, 800.0);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(std::isfinite(p.Tbar));
    EXPECT_GT(p.Tbar, 0.0);
    EXPECT_LT(p.Tbar, 0.05); // only the corner nearest both exits counts
}

TEST(AbsorptionGrid, RefusesWithAReason)
{
    struct Case
    {
        const char* label;
        int nx, ny, nz;
        bool clearFaces;
    };
    const Case cases[] = {
        {"no points", 0, 10, 10, false},
        {"negative", 10, -2, 10, false},
        {"beyond the tables", 10, 10, 17, false},
        {"no faces", 10, 10, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Crystal x(cellB(5, 5, 5, 90, 90, 90), labBox(1, 1, 1));
        ASSERT_TRUE(x.a.prepareIntSamples());
        x.a.nx = c.nx;
        x.a.ny = c.ny;
        x.a.nz = c.nz;
        if (c.clearFaces) x.a.planes.clear();
        QString why;
        EXPECT_FALSE(x.a.prepareIntSamples(&why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(x.a.gridPoints.empty());
        EXPECT_EQ(x.a.gridVolume, 0.0);
        Rawdata r = measured(90);
        r.Tbar = 0.75;
        const AbsorptionCorrection::MeanPath p = x.a.meanPath(r, 1.0);
        EXPECT_FALSE(p.ok);
        EXPECT_FALSE(p.message.isEmpty());
        EXPECT_EQ(transmissionOf(x.a, r, 1.0), 0.0);
        EXPECT_EQ(r.Tbar, 0.75); // kept, not NaN
    }
    Crystal x(cellB(5, 5, 5, 90, 90, 90), labBox(1, 1, 1));
    ASSERT_TRUE(x.a.prepareIntSamples());
    for (double mu : {-1.0, std::nan("")}) {
        Rawdata r = measured(90);
        const AbsorptionCorrection::MeanPath p = x.a.meanPath(r, mu);
        EXPECT_FALSE(p.ok);
        EXPECT_FALSE(p.message.isEmpty());
    }
}

namespace {

// The exact transmission integrals of a convex crystal, worked out here by a route of their own: the crystal
// is split into the cells where the incident beam enters through one face f and the diffracted beam leaves
// through one face g (the half-spaces of the crystal and t_f <= t_h for every other face h the beam could
// leave by); each cell's corners are all the triple points of its planes that satisfy every plane, its faces
// fanned into tetrahedra about the mean corner, and exp(-mu t) and t·exp(-mu t) (t linear on the cell)
// integrated on each tetrahedron by a collapsed product Gauss rule of 14 points a side.
struct HalfSpace
{
    Vector3d n; // unit
    double d;   // n·x <= d
};

struct Exact
{
    double volume = 0, T = 0, weightedPath = 0;
};

// Gauss-Legendre nodes and weights on [0, 1] by Newton's method on the Legendre polynomial.
std::vector<std::pair<double, double>> gaussOnUnit(int n)
{
    std::vector<std::pair<double, double>> rule;
    for (int i = 0; i < n; ++i) {
        double x = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 0;
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1, p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1);
            const double step = p1 / dp;
            x -= step;
            if (std::abs(step) < 1e-16) break;
        }
        rule.emplace_back(0.5 * (1 - x), 1 / ((1 - x * x) * dp * dp));
    }
    return rule;
}

void integrateCell(std::vector<HalfSpace> planes, const std::function<double(const Vector3d&)>& t,
                   const std::vector<double>& mus, double shortest, std::vector<Exact>& sums)
{
    // the same plane twice (a shadow plane on a face) would give its face twice
    std::vector<HalfSpace> distinct;
    for (HalfSpace h : planes) {
        const double norm = h.n.norm();
        if (norm < 1e-12) {
            if (h.d < 0) return; // nothing satisfies 0 <= d
            continue;
        }
        h.n /= norm;
        h.d /= norm;
        bool seen = false;
        for (const HalfSpace& e : distinct)
            seen = seen || ((e.n - h.n).norm() < 1e-10 && std::abs(e.d - h.d) < 1e-10);
        if (!seen) distinct.push_back(h);
    }
    std::vector<Vector3d> corners;
    const std::size_t P = distinct.size();
    for (std::size_t i = 0; i < P; ++i)
        for (std::size_t j = i + 1; j < P; ++j)
            for (std::size_t k = j + 1; k < P; ++k) {
                Matrix3d A;
                A << distinct[i].n.transpose(), distinct[j].n.transpose(), distinct[k].n.transpose();
                if (std::abs(A.determinant()) < 1e-10) continue;
                const Vector3d x = A.inverse() * Vector3d(distinct[i].d, distinct[j].d, distinct[k].d);
                bool inside = true;
                for (const HalfSpace& h : distinct)
                    inside = inside && h.n.dot(x) <= h.d + 1e-9;
                bool seen = false;
                for (const Vector3d& c : corners)
                    seen = seen || (c - x).norm() < 1e-9;
                if (inside && !seen) corners.push_back(x);
            }
    if (corners.size() < 4) return;
    Vector3d centre = Vector3d::Zero();
    for (const Vector3d& c : corners)
        centre += c;
    centre /= double(corners.size());
    static const std::vector<std::pair<double, double>> rule = gaussOnUnit(14);
    for (const HalfSpace& h : distinct) {
        std::vector<Vector3d> on;
        for (const Vector3d& c : corners)
            if (std::abs(h.n.dot(c) - h.d) < 1e-9) on.push_back(c);
        if (on.size() < 3) continue;
        Vector3d mid = Vector3d::Zero();
        for (const Vector3d& c : on)
            mid += c;
        mid /= double(on.size());
        const Vector3d e1 = (on[0] - mid).normalized(), e2 = h.n.cross(e1);
        std::sort(on.begin(), on.end(), [&](const Vector3d& a, const Vector3d& b) {
            return std::atan2(e2.dot(a - mid), e1.dot(a - mid)) <
                   std::atan2(e2.dot(b - mid), e1.dot(b - mid));
        });
        for (std::size_t i = 1; i + 1 < on.size(); ++i) {
            // x = A + u(B - A) + uv(C - B) + uvw(D - C), dV = 6·vol·u²v du dv dw
            const Vector3d &A = centre, &B = on[0], &C = on[i], &D = on[i + 1];
            const double six = std::abs((B - A).dot((C - A).cross(D - A)));
            for (const auto& [u, wu] : rule)
                for (const auto& [v, wv] : rule)
                    for (const auto& [w, ww] : rule) {
                        const Vector3d x = A + u * (B - A) + u * v * (C - B) + u * v * w * (D - C);
                        const double dV = six * u * u * v * wu * wv * ww, path = t(x);
                        for (std::size_t m = 0; m < mus.size(); ++m) {
                            const double e = std::exp(-mus[m] * (path - shortest));
                            sums[m].volume += dV;
                            sums[m].T += dV * e;
                            sums[m].weightedPath += dV * e * path;
                        }
                    }
        }
    }
}

// Crystal n·x <= d (unit n), reversed incident beam uIn and diffracted beam uOut (unit), for each mu.
std::vector<Exact> exactIntegrals(const std::vector<HalfSpace>& crystal, const Vector3d& uIn,
                                  const Vector3d& uOut, const std::vector<double>& mus)
{
    const auto exitTime = [&](std::size_t f, const Vector3d& x, const Vector3d& u) {
        return (crystal[f].d - crystal[f].n.dot(x)) / crystal[f].n.dot(u);
    };
    // the shadows of beam u: t_f <= t_h for the faces h it could leave by
    const auto shadow = [&](std::size_t f, const Vector3d& u) {
        std::vector<HalfSpace> s;
        const double a = crystal[f].n.dot(u);
        for (std::size_t h = 0; h < crystal.size(); ++h) {
            const double b = crystal[h].n.dot(u);
            if (h == f || b <= 0) continue;
            s.push_back({crystal[h].n / b - crystal[f].n / a, crystal[h].d / b - crystal[f].d / a});
        }
        return s;
    };
    // the shortest total path lies at a corner of the crystal (the path is concave)
    std::vector<Exact> none(1);
    integrateCell(
        crystal, [](const Vector3d&) { return 0.0; }, {0.0}, 0.0, none);
    double shortest = 1e300;
    {
        std::vector<Vector3d> corners;
        for (std::size_t i = 0; i < crystal.size(); ++i)
            for (std::size_t j = i + 1; j < crystal.size(); ++j)
                for (std::size_t k = j + 1; k < crystal.size(); ++k) {
                    Matrix3d A;
                    A << crystal[i].n.transpose(), crystal[j].n.transpose(), crystal[k].n.transpose();
                    if (std::abs(A.determinant()) < 1e-10) continue;
                    const Vector3d x = A.inverse() * Vector3d(crystal[i].d, crystal[j].d, crystal[k].d);
                    bool inside = true;
                    for (const HalfSpace& h : crystal)
                        inside = inside && h.n.dot(x) <= h.d + 1e-9;
                    if (!inside) continue;
                    double tIn = 1e300, tOut = 1e300;
                    for (std::size_t f = 0; f < crystal.size(); ++f) {
                        if (crystal[f].n.dot(uIn) > 0)
                            tIn = std::min(tIn, std::max(exitTime(f, x, uIn), 0.0));
                        if (crystal[f].n.dot(uOut) > 0)
                            tOut = std::min(tOut, std::max(exitTime(f, x, uOut), 0.0));
                    }
                    shortest = std::min(shortest, tIn + tOut);
                }
    }
    std::vector<Exact> sums(mus.size());
    for (std::size_t f = 0; f < crystal.size(); ++f) {
        if (!(crystal[f].n.dot(uIn) > 0)) continue;
        for (std::size_t g = 0; g < crystal.size(); ++g) {
            if (!(crystal[g].n.dot(uOut) > 0)) continue;
            std::vector<HalfSpace> cell = crystal;
            for (const HalfSpace& h : shadow(f, uIn))
                cell.push_back(h);
            for (const HalfSpace& h : shadow(g, uOut))
                cell.push_back(h);
            integrateCell(
                cell, [&](const Vector3d& x) { return exitTime(f, x, uIn) + exitTime(g, x, uOut); }, mus,
                shortest, sums);
        }
    }
    std::vector<Exact> exact;
    for (std::size_t m = 0; m < mus.size(); ++m) {
        EXPECT_NEAR(sums[m].volume / none[0].volume, 1.0, 1e-9) << "the cells fill the crystal";
        Exact e;
        e.volume = sums[m].volume;
        e.T = std::exp(-mus[m] * shortest) * sums[m].T / sums[m].volume;
        e.weightedPath = sums[m].weightedPath / sums[m].T;
        exact.push_back(e);
    }
    return exact;
}

// Faces of the forms given (each normal with all its sign and order permutations) at the distances given.
std::vector<std::pair<Vector3d, double>> forms(const std::vector<std::pair<Vector3d, double>>& form)
{
    std::vector<std::pair<Vector3d, double>> faces;
    for (const auto& [h, d] : form) {
        std::vector<double> v = {h.x(), h.y(), h.z()};
        std::sort(v.begin(), v.end());
        do
            for (int s = 0; s < 8; ++s) {
                const Vector3d n((s & 1 ? -1 : 1) * v[0], (s & 2 ? -1 : 1) * v[1], (s & 4 ? -1 : 1) * v[2]);
                bool seen = false;
                for (const auto& f : faces)
                    seen = seen || (f.first.normalized() - n.normalized()).norm() < 1e-12;
                if (!seen) faces.emplace_back(n.normalized(), d);
            }
        while (std::next_permutation(v.begin(), v.end()));
    }
    return faces;
}

} // namespace

// Crystals of a few faces and of many, at absorptions up to ten over their largest dimension, on the grid
// counts every caller starts from: the transmission and the absorption-weighted path within 0.5 % of the
// exact integrals (they are exact to rounding now; the check keeps a margin for the reference's own rule).
TEST(AbsorptionGrid, HighAbsorptionMatchesTheExactIntegrals)
{
    const Matrix3d turn = RotZ(27) * RotY(-38) * RotX(14);
    std::vector<std::pair<Vector3d, double>> cube = labBox(0.5, 0.5, 0.5);
    for (auto& f : cube)
        f.first = turn * f.first;
    // a plate 2 × 1.5 × 0.3 mm with its long edges bevelled
    std::vector<std::pair<Vector3d, double>> plate = labBox(1.0, 0.75, 0.15);
    for (double sx : {-1.0, 1.0})
        for (double sz : {-1.0, 1.0})
            plate.emplace_back(Vector3d(sx, 0, sz).normalized(), 0.72);
    for (auto& f : plate)
        f.first = RotZ(10) * RotX(-20) * f.first;
    // a hexagonal prism 1.6 mm long, 0.8 mm across the flats
    std::vector<std::pair<Vector3d, double>> prism = {{Vector3d(0, 0, 1), 0.8}, {Vector3d(0, 0, -1), 0.8}};
    for (int k = 0; k < 6; ++k)
        prism.emplace_back(Vector3d(std::cos(k * kPi / 3), std::sin(k * kPi / 3), 0), 0.4);
    for (auto& f : prism)
        f.first = RotY(33) * RotZ(5) * f.first;
    // {100} and {111}: 14 faces
    std::vector<std::pair<Vector3d, double>> many =
        forms({{Vector3d(1, 0, 0), 0.5}, {Vector3d(1, 1, 1), 0.62}});
    for (auto& f : many)
        f.first = RotX(12) * RotZ(-21) * f.first;

    const Matrix3d UB = RotZ(8) * cellB(5.2, 6.1, 7.4, 90, 104.5, 90);
    const AbsorptionCorrection defaults;
    struct Case
    {
        const char* shape;
        const std::vector<std::pair<Vector3d, double>>* faces;
        double gamma, omega, chi, phi;
    };
    const Case cases[] = {
        {"turned cube", &cube, 100, 30, 15, -40},     {"turned cube", &cube, 20, 5, 40, 70},
        {"turned cube", &cube, 160, 70, -25, 10},     {"bevelled plate", &plate, 100, 50, 0, 0},
        {"hexagonal prism", &prism, 100, 40, 20, 35}, {"14 faces", &many, 100, 35, -30, 20},
        {"14 faces", &many, 45, -10, 60, 5}};
    for (const Case& c : cases) {
        Crystal x(UB, *c.faces, defaults.nx);
        x.a.ny = defaults.ny;
        x.a.nz = defaults.nz;
        ASSERT_TRUE(x.a.prepareIntSamples(nullptr)) << c.shape;
        Rawdata r = measured(c.gamma, c.omega, c.chi, c.phi);
        // the crystal and the beams in the laboratory frame, worked out from the faces and the angles
        std::vector<HalfSpace> lab;
        double diameter = 0;
        for (const Plane& f : x.a.planes) {
            const Vector3d n = x.a.viewMatrix * f.normal;
            lab.push_back({n / n.norm(), -f.constant / n.norm()});
            for (const Plane& g : x.a.planes)
                for (const Vector3d& v : f.vertices)
                    for (const Vector3d& w : g.vertices)
                        diameter = std::max(diameter, (v - w).norm());
        }
        const Matrix3d R = RotZ(-r.omega) * RotY(-r.chi) * RotZ(-r.phi);
        const Vector3d sIn = R.transpose() * Vector3d(0, -1, 0);
        const Vector3d sOut = R.transpose() * (RotZ(-r.gamma) * Vector3d(0, 1, 0));
        Vector3d uIn, uOut;
        ASSERT_TRUE(x.a.beamDirections(r, uIn, uOut));
        const std::vector<double> mus = {0.5, 2.0, 5.0, 10.0 / diameter};
        const std::vector<Exact> exact = exactIntegrals(lab, sIn, sOut, mus);
        for (std::size_t m = 0; m < mus.size(); ++m) {
            const double mu = mus[m];
            const Exact& e = exact[m];
            SCOPED_TRACE(testing::Message() << c.shape << " 2θ = " << c.gamma << " μ = " << mu);
            EXPECT_NEAR(e.volume / x.a.calculateVolume(), 1.0, 1e-9);
            EXPECT_NEAR(transmissionOf(x.a, r, mu) / e.T, 1.0, 5e-3);
            absorption::Paths p;
            ASSERT_TRUE(absorption::transmission(x.a.planes, Matrix3d::Identity(),
                                                 absorption::GridLists{x.a.gridPoints, x.a.gridWeights,
                                                                       x.a.gridScales, x.a.gridJacobian,
                                                                       x.a.gridVolume},
                                                 uIn, uOut, mu, p, nullptr));
            EXPECT_NEAR(p.weightedPath / e.weightedPath, 1.0, 5e-3);
            // exact to rounding, but the reference's own rule (14 points a side) is not
            EXPECT_NEAR(p.transmission / e.T, 1.0, 1e-6);
            EXPECT_NEAR(p.weightedPath / e.weightedPath, 1.0, 1e-6);
        }
    }
}
