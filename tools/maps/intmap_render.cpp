#include "intmap_render.h"

#include "widgets/plot_grid.h"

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

// out[i] += a g[i] for i < n, four at a time: the loads come before the stores, so the compiler may pair
// them into vector operations (each sum is still the same single product and addition).
void addRun(double* out, const double* g, std::size_t n, double a)
{
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const double o0 = out[i] + a * g[i], o1 = out[i + 1] + a * g[i + 1];
        const double o2 = out[i + 2] + a * g[i + 2], o3 = out[i + 3] + a * g[i + 3];
        out[i] = o0;
        out[i + 1] = o1;
        out[i + 2] = o2;
        out[i + 3] = o3;
    }
    for (; i < n; ++i)
        out[i] += a * g[i];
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
    const int keys = int(100 * (v.xmax - v.xmin) + 1), values = int(100 * (v.ymax - v.ymin) + 1);
    plotgrid::resize(grid, keys, values);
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
    // Equal perpendicular plane vectors give the 3-D grid the shown map's very numbers: sum them once.
    const bool sameGrids = perpendicular && H == v.hres && s3 == s;

    // The axis factors depend on the sample offsets only, the same for every peak.
    const Samples sx0 = samples(0, v.hres, v.xmin, v.xmax, nk), sy0 = samples(0, v.kres, v.ymin, v.ymax, nv);
    std::vector<double> gx(sx0.offset.size()), gx3(gx.size()), gy(sy0.offset.size());
    for (std::size_t i = 0; i < gx.size(); ++i) {
        const double d = sx0.offset[i];
        gx[i] = std::exp(-fourLn2 * d * d / (v.hres * v.hres));
        gx3[i] = std::exp(-fourLn2 * d * d / (H * H));
    }
    for (std::size_t j = 0; j < gy.size(); ++j) {
        const double d = sy0.offset[j];
        gy[j] = std::exp(-fourLn2 * d * d / (v.kres * v.kres));
    }

    // On an oblique plane the 3-D grid's peak is not a product of axis factors, but it too depends on the
    // offsets only: tabulate it once when the table is of a sensible size (widths up to about two units).
    std::vector<double> oblique;
    if (!perpendicular && gx.size() * gy.size() <= (std::size_t(1) << 21)) {
        oblique.resize(gx.size() * gy.size());
        for (std::size_t j = 0; j < gy.size(); ++j)
            for (std::size_t i = 0; i < gx.size(); ++i) {
                const Eigen::Vector3d D = sx0.offset[i] * w1 + sy0.offset[j] * w2;
                oblique[j * gx.size() + i] = std::exp(-fourLn2 * D.squaredNorm() / (W * W));
            }
    }

    // Where each peak's samples fall: one run of samples inside the grid along each axis, its cells never
    // falling with the sample. Rounding may repeat or skip a cell; only such a run keeps its cells, the
    // usual one is its first cell and then one cell per sample.
    struct Placed
    {
        double A = 0, A3 = 0;
        std::size_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
        int c0 = 0, r0 = 0;             // cells of samples i0 and j0
        std::vector<int> xcell, ycell; // empty for a run of one cell per sample
    };
    auto place = [](std::vector<int>& cells, std::size_t* first, std::size_t* last, int* firstCell) {
        *first = 0;
        *last = cells.size();
        while (*first < *last && cells[*first] < 0) ++*first;
        while (*last > *first && cells[*last - 1] < 0) --*last;
        if (*first == *last) return false;
        *firstCell = cells[*first];
        bool oneEach = true;
        for (std::size_t i = *first + 1; i < *last && oneEach; ++i)
            oneEach = cells[i] == cells[i - 1] + 1;
        if (oneEach) std::vector<int>().swap(cells);
        return true;
    };
    std::vector<Placed> placed;
    placed.reserve(peaks.size());
    for (const auto& entry : peaks) {
        const Peak& p = entry.second;
        const double G = gaussNorm / v.lres * std::exp(-fourLn2 * p.delta * p.delta / (v.lres * v.lres));
        const double I = p.intensity * gaussNorm;
        Placed q;
        q.A = I / s * G;
        if (q.A == 0) continue;
        q.A3 = perpendicular ? I / s3 * G : I / W * G;
        q.xcell = samples(p.x, v.hres, v.xmin, v.xmax, nk).cell;
        q.ycell = samples(p.y, v.kres, v.ymin, v.ymax, nv).cell;
        if (place(q.xcell, &q.i0, &q.i1, &q.c0) && place(q.ycell, &q.j0, &q.j1, &q.r0)) placed.push_back(std::move(q));
    }
    // Adds a * g[i] over a peak's x run to a row.
    auto addRow = [](const Placed& q, double* row, const double* g, double a) {
        if (q.xcell.empty())
            addRun(row + q.c0, g + q.i0, q.i1 - q.i0, a);
        else
            for (std::size_t i = q.i0; i < q.i1; ++i)
                row[q.xcell[i]] += a * g[i];
    };

    // The grid is summed in bands of rows small enough to stay in cache; within a band the peaks add
    // in the same order as over the whole grid, so every cell gets the same sum.
    const int bandRows = std::max(1, 32768 / nk);
    const std::size_t bandCells = std::size_t(bandRows) * std::size_t(nk);
    std::vector<double> shown(bandCells), metric(sameGrids ? 0 : bandCells);
    auto finish = [&](double x) { return v.logScale ? (x < 1 ? 0.0 : std::log10(x)) : x; };
    for (int b0 = 0; b0 < nv; b0 += bandRows) {
        const int b1 = std::min(nv, b0 + bandRows);
        std::fill(shown.begin(), shown.end(), 0.0);
        std::fill(metric.begin(), metric.end(), 0.0);
        for (const Placed& q : placed) {
            // The samples whose rows lie in the band.
            std::size_t ja = 0, jb = 0;
            if (q.ycell.empty()) {
                const std::ptrdiff_t n = std::ptrdiff_t(q.j1 - q.j0);
                ja = q.j0 + std::size_t(std::clamp<std::ptrdiff_t>(b0 - q.r0, 0, n));
                jb = q.j0 + std::size_t(std::clamp<std::ptrdiff_t>(b1 - q.r0, 0, n));
            } else {
                const auto first = q.ycell.begin() + std::ptrdiff_t(q.j0), last = q.ycell.begin() + std::ptrdiff_t(q.j1);
                ja = std::size_t(std::lower_bound(first, last, b0) - q.ycell.begin());
                jb = std::size_t(std::lower_bound(first, last, b1) - q.ycell.begin());
            }
            for (std::size_t j = ja; j < jb; ++j) {
                const int rowCell = q.ycell.empty() ? q.r0 + int(j - q.j0) : q.ycell[j];
                const std::size_t row = std::size_t(rowCell - b0) * std::size_t(nk);
                addRow(q, shown.data() + row, gx.data(), q.A * gy[j]);
                if (sameGrids) continue;
                double* rowMetric = metric.data() + row;
                if (perpendicular) {
                    addRow(q, rowMetric, gx3.data(), q.A3 * gy[j]);
                } else if (!oblique.empty()) {
                    addRow(q, rowMetric, oblique.data() + j * gx.size(), q.A3);
                } else {
                    for (std::size_t i = q.i0; i < q.i1; ++i) {
                        const Eigen::Vector3d D = sx0.offset[i] * w1 + sy0.offset[j] * w2;
                        const int c = q.xcell.empty() ? q.c0 + int(i - q.i0) : q.xcell[i];
                        rowMetric[c] += q.A3 * std::exp(-fourLn2 * D.squaredNorm() / (W * W));
                    }
                }
            }
        }
        // Log scale of each cell's sum: overlapping peaks add before the logarithm.
        for (int j = b0; j < b1; ++j)
            for (int i = 0; i < nk; ++i) {
                const std::size_t at = std::size_t(j - b0) * std::size_t(nk) + std::size_t(i);
                const double m = finish(shown[at]), m3 = sameGrids ? m : finish(metric[at]);
                if (m != 0) map.setCell(i, j, m);
                if (m3 != 0) {
                    grid3d.setCell(i, j, m3);
                    range3d.lower = std::min(range3d.lower, m3);
                    range3d.upper = std::max(range3d.upper, m3);
                }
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
