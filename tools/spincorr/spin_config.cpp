/*
 * Fills a periodic box with unit spins from a list of magnetic atoms and tells how long a pair
 * distance that box can hold. supercellSize picks the cell counts from the cut-off, cellAxes
 * supplies the Cartesian cell vectors, and buildSupercell uses both to place each atom in every
 * cell. The pair sums later cap their cut-off at maxCutoff.
 */
#include "spin_config.h"

#include <chrono>
#include <cmath>

namespace spincorr {

namespace {
constexpr double kTwoPi = 6.283185307179586;

Eigen::Vector3d unitOrZero(const Eigen::Vector3d& v)
{
    const double n = v.norm();
    return n > 0 ? Eigen::Vector3d(v / n) : Eigen::Vector3d::Zero();
}
} // namespace

bool cellAxes(const std::array<double, 6>& c, Eigen::Matrix3d& axes)
{
    // Negated comparisons, so that a NaN length or angle is refused too.
    for (int i = 0; i < 3; ++i)
        if (!(c[std::size_t(i)] > 0 && std::isfinite(c[std::size_t(i)])) || !(c[std::size_t(i) + 3] > 0) ||
            !(c[std::size_t(i) + 3] < 180))
            return false;
    const double deg = 3.141592653589793 / 180.0;
    const double ca = std::cos(c[3] * deg), cb = std::cos(c[4] * deg), cg = std::cos(c[5] * deg);
    const double sg = std::sin(c[5] * deg);
    // The unit vector along c must make cos beta with a and cos alpha with b; z takes the rest of
    // its length. Three angles of 120 degrees give cy = -0.866 and cz2 = 0, a flat cell.
    const double cy = (ca - cb * cg) / sg, cz2 = 1.0 - cb * cb - cy * cy;
    if (!(cz2 > 1e-12)) return false; // the angles close no cell
    axes.col(0) = Eigen::Vector3d(c[0], 0, 0);
    axes.col(1) = Eigen::Vector3d(c[1] * cg, c[1] * sg, 0);
    axes.col(2) = c[2] * Eigen::Vector3d(cb, cy, std::sqrt(cz2));
    return axes.allFinite();
}

Eigen::Vector3d Configuration::boxLengths() const
{
    return Eigen::Vector3d(nx * axes.col(0).norm(), ny * axes.col(1).norm(), nz * axes.col(2).norm());
}

double Configuration::maxCutoff() const
{
    if (nx <= 0 || ny <= 0 || nz <= 0) return 0.0;
    Eigen::Matrix3d box = axes;
    box.col(0) *= nx;
    box.col(1) *= ny;
    box.col(2) *= nz;
    const double volume = std::abs(box.determinant());
    double width = INFINITY;
    for (int i = 0; i < 3; ++i) {
        // Volume over face area is the height between opposite faces, shorter than the edge when
        // axes are skewed: a 10 x 10 base with gamma = 60 has height 8.66.
        const Eigen::Vector3d face = box.col((i + 1) % 3).cross(box.col((i + 2) % 3));
        width = std::min(width, volume / face.norm());
    }
    return 0.5 * width;
}

Eigen::Matrix3d Configuration::axisFrame() const
{
    Eigen::Matrix3d f = axes;
    for (int i = 0; i < 3; ++i) f.col(i).normalize();
    return f;
}

Eigen::Vector3i supercellSize(const std::array<double, 6>& cell, double rmax)
{
    Eigen::Vector3i n;
    for (int i = 0; i < 3; ++i) {
        // For rmax 10 and an edge of 4 this gives 5 cells. Edges are used, not face distances, so
        // in a skewed cell maxCutoff can still be below rmax.
        const double cells = std::ceil(2.0 * rmax / cell[std::size_t(i)]);
        n(i) = std::isfinite(cells) ? int(std::max(1.0, std::min(cells, 1000.0))) : 1;
    }
    return n;
}

Configuration buildSupercell(const PhaseStructure& structure, double rmax, SpinCorrMonitor* monitor)
{
    Configuration c;
    c.cell = structure.cell;
    c.fromPhase = true;
    c.k = structure.k;
    c.formFactorJ0 = structure.formFactorJ0;
    if (!cellAxes(c.cell, c.axes)) return c;
    const Eigen::Vector3i n = supercellSize(c.cell, rmax);
    c.nx = n(0);
    c.ny = n(1);
    c.nz = n(2);
    const Eigen::Matrix3d frame = c.axisFrame();
    const long long total = (long long)c.nx * c.ny * c.nz * (long long)structure.atoms.size();
    if (monitor) monitor->begin(QStringLiteral("Reading spins..."), total);
    c.spins.reserve(std::size_t(total));
    auto last = std::chrono::steady_clock::now();
    int siteNumber = 0;
    for (const MagneticAtom& atom : structure.atoms) {
        ++siteNumber;
        // Each atom once per cell: its position brought into [0, 1), the lattice shift taken into the phase.
        const Eigen::Vector3d shift = atom.position.array().floor();
        const Eigen::Vector3d p = atom.position - shift;
        c.sitePositions.push_back(p);
        const Eigen::Vector3cd F = frame.cast<std::complex<double>>() * atom.moment;
        // The sum over a lattice expects this order: atom by atom, k running fastest.
        for (int i = 0; i < c.nx; ++i)
            for (int j = 0; j < c.ny; ++j)
                for (int k = 0; k < c.nz; ++k) {
                    const Eigen::Vector3d t(i, j, k);
                    // An atom given at x = 1.25 has shift 1 and is stored at 0.25, so its image in
                    // cell 0 lies one cell before the given one and takes the phase of -1 cell.
                    const double phi = kTwoPi * c.k.dot(t - shift);
                    Site s;
                    s.moment = F * std::polar(1.0, phi);
                    s.cartesianSpin = unitOrZero(s.moment.real());
                    s.spin = frame.inverse() * s.cartesianSpin;
                    s.sitePosition = p;
                    s.position = p + t;
                    s.cartesian = c.axes * s.position;
                    s.cellIndex = Eigen::Vector3i(i, j, k);
                    s.site = siteNumber;
                    s.phaseSite = atom.phaseSite;
                    c.spins.push_back(s);
                }
        if (monitor) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last >= monitor->pace() || siteNumber == int(structure.atoms.size())) {
                last = now;
                // Leaving only between atoms keeps spins equal to sitePositions times cells, so a
                // cancelled configuration is still a full lattice of fewer sites.
                if (monitor->advance((long long)c.spins.size())) break;
            }
        }
    }
    if (monitor) monitor->end();
    return c;
}

} // namespace spincorr
