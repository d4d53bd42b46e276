#include "intmap_render.h"

#include <QObject>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace intmap {

namespace {

constexpr double step = 0.01;                          // grid spacing in index units
constexpr double fourLn2 = 2.772588722239781;          // 4 ln 2: the FWHM Gaussian exponent
constexpr double gaussNorm = 0.46971863934982566;      // sqrt(ln 2 / pi)
constexpr double cutWidths = 3.0;                      // peaks end at three widths
constexpr double pi = 3.14159265358979323846;

struct Peak
{
    double x = 0, y = 0, delta = 0, intensity = 0;
};

// Samples of a peak along one axis: offsets i*step for |i| <= cut/step and their cells in the grid (-1
// outside it).
struct Samples
{
    std::vector<double> offset;
    std::vector<int> cell;
};

Samples samples(double centre, double width, int lo, int hi, int cells)
{
    Samples s;
    const int n = int(std::floor(cutWidths * width / step + 1e-9));
    for (int i = -n; i <= n; ++i) {
        const double d = i * step;
        const double at = centre + d;
        int c = -1;
        if (at >= lo - 0.001 && at <= hi + 0.001) c = std::clamp(int(std::lround((at - lo) / step)), 0, cells - 1);
        s.offset.push_back(d);
        s.cell.push_back(c);
    }
    return s;
}

double angleDegrees(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const double n = a.norm() * b.norm();
    if (n == 0) return 90.0;
    return std::acos(std::clamp(a.dot(b) / n, -1.0, 1.0)) * 180.0 / pi;
}

} // namespace

Eigen::Vector3i reduced(const Eigen::Vector3i& v, int largestDivisor)
{
    for (int n = largestDivisor; n >= 2; --n)
        if (v[0] % n == 0 && v[1] % n == 0 && v[2] % n == 0) return v / n;
    return v;
}

bool makePlane(const Eigen::Vector3i& q1in, const Eigen::Vector3i& q2in, Plane* plane, QString* why)
{
    const Eigen::Vector3i q1 = reduced(q1in), q2 = reduced(q2in);
    if (q1.isZero()) {
        if (why) *why = QObject::tr("The first plane vector is zero.");
        return false;
    }
    if (q2.isZero() || q1.cross(q2).isZero()) {
        if (why) *why = QObject::tr("The second plane vector is zero or parallel to the first.");
        return false;
    }
    plane->q1 = q1;
    plane->q2 = q2;
    plane->normal = reduced(q1.cross(q2));
    return true;
}

QString axisLabel(const Eigen::Vector3i& v)
{
    static const char letters[] = {'h', 'k', 'l'};
    int run = -1;
    for (int i = 0; i < 3; ++i)
        if (v[i] != 0 && (run < 0 || std::abs(v[i]) < std::abs(v[run]))) run = i;
    if (run < 0) return QStringLiteral("[0 0 0]");
    const QString letter = QString(QLatin1Char(letters[run]));
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        if (i == run)
            parts << letter;
        else if (v[i] == 0)
            parts << QStringLiteral("0");
        else if (v[i] == 1)
            parts << letter;
        else if (v[i] == -1)
            parts << QStringLiteral("-") + letter;
        else
            parts << QString::number(v[i]) + letter;
    }
    return QStringLiteral("[") + parts.join(QLatin1Char(' ')) + QStringLiteral("]");
}

namespace {
// Columns q1, q2 and the normal: independent by construction of the plane.
Eigen::Matrix3d planeInverse(const Plane& plane)
{
    Eigen::Matrix3d m;
    m.col(0) = plane.q1.cast<double>();
    m.col(1) = plane.q2.cast<double>();
    m.col(2) = plane.normal.cast<double>();
    return m.inverse();
}
} // namespace

Eigen::Vector3d planeCoordinates(const Plane& plane, const Eigen::Vector3d& position)
{
    return planeInverse(plane) * position;
}

bool checkView(const View& v, QString* why)
{
    const std::pair<double, const char*> widths[] = {{v.hres, "x"}, {v.kres, "y"}, {v.lres, "z"}};
    for (const auto& [w, name] : widths)
        if (!(w >= minimumWidth) || !std::isfinite(w)) {
            if (why)
                *why = QObject::tr("The %1 resolution must be at least %2.").arg(QLatin1String(name)).arg(minimumWidth);
            return false;
        }
    return true;
}

void shapeGrid(QCPColorMapData& grid, const View& v)
{
    if (v.xmax < v.xmin || v.ymax < v.ymin) {
        grid.setSize(0, 0);
        return;
    }
    grid.setSize(100 * (v.xmax - v.xmin) + 1, 100 * (v.ymax - v.ymin) + 1);
    grid.setRange(QCPRange(v.xmin, v.xmax), QCPRange(v.ymin, v.ymax));
    grid.fill(0.0);
}

QCPRange render(const Tables& tables, const View& v, QCPColorMapData& map, QCPColorMapData& grid3d)
{
    shapeGrid(map, v);
    shapeGrid(grid3d, v);
    QCPRange range3d(0, 0);
    const int nk = map.keySize(), nv = map.valueSize();
    if (nk <= 0 || nv <= 0 || !checkView(v)) return range3d;

    // Every tabulated position near the layer, once; positions that fall together (a nuclear reflection
    // and its k = 0 magnetic part) are one peak of their summed intensity.
    std::map<std::tuple<long long, long long, long long>, Peak> peaks;
    const Eigen::Matrix3d toPlane = planeInverse(v.plane);
    auto collect = [&](const QMap<QString, double>& table) {
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            if (!(it.value() > 0)) continue;
            Eigen::Vector3d p;
            if (!keyPosition(it.key(), &p)) continue;
            const Eigen::Vector3d c = toPlane * p;
            const double delta = v.layer - c.z();
            if (std::abs(delta) > cutWidths * v.lres + 1e-9) continue;
            if (c.x() < v.xmin - cutWidths * v.hres - step || c.x() > v.xmax + cutWidths * v.hres + step) continue;
            if (c.y() < v.ymin - cutWidths * v.kres - step || c.y() > v.ymax + cutWidths * v.kres + step) continue;
            const auto key = std::make_tuple(std::llround(c.x() * 1e6), std::llround(c.y() * 1e6),
                                             std::llround(delta * 1e6));
            Peak& peak = peaks[key];
            peak.x = c.x();
            peak.y = c.y();
            peak.delta = delta;
            peak.intensity += it.value();
        }
    };
    if (!v.hideNuclear)
        for (const auto& t : tables.nuclearMaps)
            collect(t);
    if (v.neutron)
        for (const auto& t : tables.magneticMaps)
            collect(t);

    // The Cartesian plane vectors decide the 3-D grid's peak shape.
    const Eigen::Vector3d w1 = v.reciprocalBasis * v.plane.q1.cast<double>();
    const Eigen::Vector3d w2 = v.reciprocalBasis * v.plane.q2.cast<double>();
    const bool perpendicular = std::abs(w1.dot(w2)) < 1e-6;
    const double n1 = w1.norm(), n2 = w2.norm();
    const double H = n1 > 0 && n2 > 0 ? v.hres * std::min(n1, n2) / std::max(n1, n2) : v.hres;
    const double W = v.hres >= v.kres ? n1 * v.hres : n2 * v.kres;
    const double s = std::sqrt(v.hres * v.hres + v.kres * v.kres);
    const double s3 = std::sqrt(v.kres * v.kres + H * H);

    std::vector<double> shown(std::size_t(nk) * std::size_t(nv), 0.0), metric(shown.size(), 0.0);
    std::vector<double> gx, gy, gx3, gy3;
    for (const auto& entry : peaks) {
        const Peak& p = entry.second;
        const double G = gaussNorm / v.lres * std::exp(-fourLn2 * p.delta * p.delta / (v.lres * v.lres));
        const double I = p.intensity * gaussNorm;
        const double A = I / s * G;
        if (A == 0) continue;
        const Samples sx = samples(p.x, v.hres, v.xmin, v.xmax, nk);
        const Samples sy = samples(p.y, v.kres, v.ymin, v.ymax, nv);
        // The in-plane Gaussian is a product of one factor per axis.
        gx.assign(sx.offset.size(), 0.0);
        gy.assign(sy.offset.size(), 0.0);
        gx3.assign(sx.offset.size(), 0.0);
        gy3.assign(sy.offset.size(), 0.0);
        for (std::size_t i = 0; i < gx.size(); ++i) {
            const double d = sx.offset[i];
            gx[i] = std::exp(-fourLn2 * d * d / (v.hres * v.hres));
            gx3[i] = std::exp(-fourLn2 * d * d / (H * H));
        }
        for (std::size_t j = 0; j < gy.size(); ++j) {
            const double d = sy.offset[j];
            gy[j] = std::exp(-fourLn2 * d * d / (v.kres * v.kres));
            gy3[j] = gy[j];
        }
        const double A3 = perpendicular ? I / s3 * G : I / W * G;
        // The samples inside the grid are one run along each axis.
        std::size_t i0 = 0, i1 = sx.cell.size();
        while (i0 < i1 && sx.cell[i0] < 0) ++i0;
        while (i1 > i0 && sx.cell[i1 - 1] < 0) --i1;
        for (std::size_t j = 0; j < gy.size(); ++j) {
            if (sy.cell[j] < 0) continue;
            double* rowShown = shown.data() + std::size_t(sy.cell[j]) * std::size_t(nk);
            double* rowMetric = metric.data() + std::size_t(sy.cell[j]) * std::size_t(nk);
            const double ay = A * gy[j], a3y = A3 * gy3[j];
            if (perpendicular) {
                for (std::size_t i = i0; i < i1; ++i) {
                    const std::size_t c = std::size_t(sx.cell[i]);
                    rowShown[c] += ay * gx[i];
                    rowMetric[c] += a3y * gx3[i];
                }
            } else {
                for (std::size_t i = i0; i < i1; ++i) {
                    const std::size_t c = std::size_t(sx.cell[i]);
                    rowShown[c] += ay * gx[i];
                    const Eigen::Vector3d D = sx.offset[i] * w1 + sy.offset[j] * w2;
                    rowMetric[c] += A3 * std::exp(-fourLn2 * D.squaredNorm() / (W * W));
                }
            }
        }
    }

    // Log scale of each cell's sum: overlapping peaks add before the logarithm.
    auto finish = [&](double x) { return v.logScale ? (x < 1 ? 0.0 : std::log10(x)) : x; };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nk; ++i) {
            const std::size_t at = std::size_t(j) * std::size_t(nk) + std::size_t(i);
            const double m = finish(shown[at]), m3 = finish(metric[at]);
            if (m != 0) map.setCell(i, j, m);
            if (m3 != 0) {
                grid3d.setCell(i, j, m3);
                range3d.lower = std::min(range3d.lower, m3);
                range3d.upper = std::max(range3d.upper, m3);
            }
        }
    return range3d;
}

Map3dRequest map3dRequest(const View& v, const QCPColorMapData& grid3d, const QCPRange& range3d)
{
    Map3dRequest r;
    const Eigen::Vector3d w1 = v.reciprocalBasis * v.plane.q1.cast<double>();
    const Eigen::Vector3d w2 = v.reciprocalBasis * v.plane.q2.cast<double>();
    const Eigen::Vector3d w3 = v.reciprocalBasis * v.plane.normal.cast<double>();
    r.lengths[0] = 25 * w1.norm();
    r.lengths[1] = 25 * w2.norm();
    r.lengths[2] = 25 * w3.norm();
    r.angles[0] = angleDegrees(w2, w3);
    r.angles[1] = angleDegrees(w1, w3);
    r.angles[2] = angleDegrees(w1, w2);
    r.grid = std::make_shared<QCPColorMapData>(grid3d);
    r.dataRange = range3d;
    r.xLabel = axisLabel(v.plane.q1);
    r.yLabel = axisLabel(v.plane.q2);
    r.xRange = QCPRange(v.xmin, v.xmax);
    r.yRange = QCPRange(v.ymin, v.ymax);
    return r;
}

} // namespace intmap
