/*
 * Turns lists of magnetic structure factors into density maps over a plane of the crystal.
 * makePlane fixes the axes, grid size and layer direction that later calls read from Plane. The
 * coefficients come from calculatedList, or from observedLists, which pairs measured records with
 * calculated ones; the two filters shorten such a list. synthesise reduces each reflection to a
 * two-index term and separableSum adds the terms up on the grid. layerOperators tests symmetry
 * operations against the same list, so that imageMap can carry a finished map to an equivalent
 * layer without a new sum. Both long loops ask the progress object whether to stop.
 */
#include "magdensity_calc.h"

#include "model/hkl.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "symmetry/symmetry_operator.h"

#include <QObject>
#include <cmath>
#include <map>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace magdensity {

namespace {

using cd = std::complex<double>;
constexpr double twoPi = 2.0 * M_PI;

Eigen::Vector3d cartesian(const Eigen::Vector3i& v, const std::array<Eigen::Vector3d, 3>& basis)
{
    return double(v[0]) * basis[0] + double(v[1]) * basis[1] + double(v[2]) * basis[2];
}

// Grid points along an axis with both ends included: 10 A at a bin of 0.25 A gives 40 steps and 41
// points. The end points are one lattice vector apart, so the last repeats the first.
int points(double length, double bin)
{
    return int(std::floor(length / bin + 0.5)) + 1;
}

// The shortest lattice vector w with n . w = 1 (n reduced, so one exists); small components first.
Eigen::Vector3i outOfPlane(const Eigen::Vector3i& n, const std::array<Eigen::Vector3d, 3>& basis)
{
    Eigen::Vector3i best = Eigen::Vector3i::Zero();
    double bestLength = std::numeric_limits<double>::infinity();
    // Whole solutions of n . w = 1 exist within the largest component of a reduced n; the extra
    // step leaves room for shorter ones in oblique cells.
    const int reach = std::max({std::abs(n[0]), std::abs(n[1]), std::abs(n[2]), 1}) + 1;
    for (int a = -reach; a <= reach; ++a)
        for (int b = -reach; b <= reach; ++b)
            for (int c = -reach; c <= reach; ++c) {
                const Eigen::Vector3i w(a, b, c);
                if (n.dot(w) != 1) continue;
                const double length = cartesian(w, basis).norm();
                // The margin keeps rounding from deciding between equal lengths; the first one met
                // stays. For n = (1 1 0) in a cubic cell [0 1 0] and [1 0 0] tie, and [0 1 0] wins
                // because a = 0 is tried before a = 1.
                if (length < bestLength - 1e-9) {
                    bestLength = length;
                    best = w;
                }
            }
    return best;
}

bool parallel(const Eigen::Vector3i& u, const Eigen::Vector3i& v)
{
    return u.cross(v) == Eigen::Vector3i::Zero();
}

// Coefficients grouped by their phase step along the first axis: value(i, j) = Re sum_a e^{-2 pi i a x_i}
// G_a(y_j), with G_a(y) = sum F' e^{-2 pi i b y}. F' carries the constant phase of the layer (or the sum over
// the slice's sub-layers). One exponential per coefficient and column instead of one per cell.
DensityMap separableSum(const std::vector<std::pair<Eigen::Vector3i, cd>>& terms, const Plane& plane,
                        double scale, DensityProgress* progress)
{
    DensityMap map;
    map.nKey = plane.nFirst;
    map.nValue = plane.nSecond;
    map.values.assign(std::size_t(map.nKey) * std::size_t(map.nValue), 0.0);
    const int nj = map.nValue;
    std::map<int, std::vector<cd>> groups;
    // Terms sharing the first index are merged into one column G over the second axis, so the main
    // loop below costs groups times cells, not reflections times cells.
    for (const auto& [a, F] : terms) {
        std::vector<cd>& G = groups[a[0]];
        if (G.empty()) G.assign(std::size_t(nj), cd(0, 0));
        // The grid has nj - 1 steps per period, which makes the phase at j = nj - 1 a whole number
        // of turns and the last point equal to the first.
        const double step = -twoPi * a[1] / double(nj - 1);
        for (int j = 0; j < nj; ++j)
            G[std::size_t(j)] += F * std::polar(1.0, step * j);
    }
    const int total = map.nKey;
    for (int i = 0; i < map.nKey; ++i) {
        const double x = double(i) / double(map.nKey - 1);
        for (const auto& [a, G] : groups) {
            const cd e = std::polar(1.0, -twoPi * a * x);
            for (int j = 0; j < nj; ++j)
                map.values[std::size_t(i) * std::size_t(nj) + std::size_t(j)] += (e * G[std::size_t(j)]).real();
        }
        // Scaling is done column by column, before the stop is asked for, so a stopped map holds
        // finished columns in final units and zeros in the rest.
        for (int j = 0; j < nj; ++j)
            map.values[std::size_t(i) * std::size_t(nj) + std::size_t(j)] *= scale;
        if (progress && progress->advance(i + 1, total)) return map;
    }
    // Reached when no column was cut off; a stopped map returns above without this mark.
    map.complete = true;
    return map;
}

Eigen::Vector3i indices(const DensityReflection& r)
{
    return Eigen::Vector3i(makeInt(r.h), makeInt(r.k), makeInt(r.l));
}

} // namespace

// Divides out the common factor and keeps the direction: (2 4 -6) becomes (1 2 -3). A zero vector
// has gcd 0 and comes back unchanged, which avoids a division by zero.
Eigen::Vector3i reduced(const Eigen::Vector3i& v)
{
    const int g = std::gcd(std::gcd(std::abs(v[0]), std::abs(v[1])), std::abs(v[2]));
    return g > 1 ? Eigen::Vector3i(v / g) : v;
}

// Distance between neighbouring lattice planes: the part of the out vector along the plane's
// normal. The in-plane part of an oblique out vector does not count. Parallel or unset axes give
// 0.
double Plane::layerSpacing() const
{
    const Eigen::Vector3d n = firstCart.cross(secondCart);
    return n.norm() > 0 ? std::abs(outCart.dot(n)) / n.norm() : 0.0;
}

// Checks run from the typed vectors to the cell to the grid size, and the caller's plane is
// written just once, at the end. On failure it keeps its former contents and the reason goes to
// *why when given.
bool makePlane(const Eigen::Vector3i& typed1, const Eigen::Vector3i& typed2,
               const std::array<Eigen::Vector3d, 3>& basis, double bin, Plane& plane, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (typed1.isZero() || typed2.isZero()) return fail(QObject::tr("A plane vector is zero."));
    const Eigen::Vector3i u1 = reduced(typed1), u2 = reduced(typed2);
    if (parallel(u1, u2)) return fail(QObject::tr("The two plane vectors are parallel."));
    if (!(bin > 0) || !std::isfinite(bin)) return fail(QObject::tr("The bin must be a positive number of angstrom."));
    Plane p;
    const Eigen::Vector3d c1 = cartesian(u1, basis), c2 = cartesian(u2, basis);
    if (!c1.allFinite() || !c2.allFinite() || c1.cross(c2).norm() <= 0)
        return fail(QObject::tr("The phase has no cell to lay the plane in."));
    // The longer vector becomes the first axis. The margin leaves equal lengths in the typed
    // order, so rounding in a square plane cannot exchange the axes.
    p.swapped = c2.norm() > c1.norm() + 1e-9;
    p.first = p.swapped ? u2 : u1;
    p.second = p.swapped ? u1 : u2;
    p.firstCart = p.swapped ? c2 : c1;
    p.secondCart = p.swapped ? c1 : c2;
    // The normal of the typed order, so that a swap of the axes does not turn the layers round.
    p.normal = reduced(u1.cross(u2));
    // With n . out = 1, a step of 1 in the layer coordinate leads to the next lattice plane, so
    // layers are fractions of that spacing.
    p.out = outOfPlane(p.normal, basis);
    p.outCart = cartesian(p.out, basis);
    p.normalCart = cartesian(p.normal, basis);
    p.nFirst = points(p.firstCart.norm(), bin);
    p.nSecond = points(p.secondCart.norm(), bin);
    if (p.nFirst > maxPoints || p.nSecond > maxPoints)
        return fail(QObject::tr("A bin of %1 A gives %2 x %3 grid points; at most %4 points along an axis are drawn.")
                        .arg(bin)
                        .arg(p.nFirst)
                        .arg(p.nSecond)
                        .arg(maxPoints));
    plane = p;
    return true;
}

// Sub-layers of a slice, about one bin apart. The thickness is a fraction of the layer spacing: 5
// A spacing, 0.2 thick, is 1 A, which at a bin of 0.25 A makes 4. A slice thinner than half a bin
// still gets one.
int sliceLayers(const Plane& plane, double thickness, double bin)
{
    return std::max(1, int(std::floor(plane.layerSpacing() * thickness / bin + 0.5)));
}

DensityMap synthesise(const std::vector<DensityReflection>& list, const Plane& plane, const MapRequest& request,
                      DensityProgress* progress)
{
    std::vector<std::pair<Eigen::Vector3i, cd>> terms;
    terms.reserve(list.size());
    const double V = request.cellVolume;
    double scale = 0;
    if (request.geometry == Geometry::Projection) {
        // Projection along the lattice direction p with the normal's indices over one period |p|: a column
        // of base bin^2 holds rho_mean * bin^2 * h, h the height of p above the plane; V / h is the area
        // of the projected cell (a b sin(gamma) for [0 0 1], a^2/sqrt(2) for cubic [1 1 0]/[0 0 1]).
        const Eigen::Vector3d unitNormal = plane.firstCart.cross(plane.secondCart).normalized();
        const double height = std::abs(plane.normalCart.dot(unitNormal));
        scale = request.bin * request.bin * height / (V * bohrMagnetonLength);
        for (const DensityReflection& r : list) {
            const Eigen::Vector3i H = indices(r);
            // Integrating over a whole period along the normal's direction cancels every term
            // whose phase changes on the way, so just the reflections with H . normal = 0 remain.
            if (H.dot(plane.normal) != 0) continue;
            // At r = x first + y second the phase H . r is x (H . first) + y (H . second), so
            // these two whole numbers replace h, k, l in the sum.
            terms.push_back({Eigen::Vector3i(H.dot(plane.first), H.dot(plane.second), 0), r.Fm});
        }
    } else {
        std::vector<double> layers;
        double voxelHeight = request.bin;
        if (request.geometry == Geometry::Cut) {
            layers.push_back(request.layer);
        } else {
            const int m = sliceLayers(plane, request.thickness, request.bin);
            const double dz = request.thickness / m;
            // Sub-layers sit at the middles of equal parts: layer 0.25, thickness 0.1 and m = 2
            // give dz = 0.05 and the layers 0.225 and 0.275.
            for (int k = 0; k < m; ++k)
                layers.push_back(request.layer - request.thickness / 2 + (k + 0.5) * dz);
            voxelHeight = dz * plane.layerSpacing();
        }
        // A cut gives the moment in bin^3 around the point; a slice adds its sub-layers' voxels bin^2 x dz.
        scale = request.bin * request.bin * voxelHeight / (V * bohrMagnetonLength);
        for (const DensityReflection& r : list) {
            const Eigen::Vector3i H = indices(r);
            const int c = H.dot(plane.out);
            // The layer coordinate enters each term as a constant factor, so a slice of many
            // sub-layers needs a single pass over the grid. A cut has one entry here.
            cd phase(0, 0);
            for (double z : layers)
                phase += std::polar(1.0, -twoPi * c * z);
            terms.push_back({Eigen::Vector3i(H.dot(plane.first), H.dot(plane.second), 0), r.Fm * phase});
        }
    }
    // Written as a negation so that a NaN volume is caught as well as zero; the division above
    // would otherwise spread infinities or NaN over the map.
    if (!(V > 0)) scale = 0;
    return separableSum(terms, plane, scale, progress);
}

namespace {

// Whole indices packed into one key for the coefficient lookup.
long long packed(const Eigen::Vector3i& H)
{
    // Each index gets 20 bits after an offset of 2^19, so keys are distinct for indices from
    // -524288 to 524287 and fit in 60 bits.
    constexpr long long span = 1 << 20;
    return ((long long)(H[0]) + span / 2) * span * span + ((long long)(H[1]) + span / 2) * span +
           ((long long)(H[2]) + span / 2);
}

bool nearWhole(double v, double tolerance)
{
    return std::abs(v - std::round(v)) <= tolerance;
}

// Columns first, second and out: the matrix takes plane coordinates (x, y, layer) to cell
// coordinates, and its inverse goes back. It can be inverted because out does not lie in the
// plane.
Eigen::Matrix3d planeBasis(const Plane& plane)
{
    Eigen::Matrix3d B;
    B.col(0) = plane.first.cast<double>();
    B.col(1) = plane.second.cast<double>();
    B.col(2) = plane.out.cast<double>();
    return B;
}

} // namespace

// Keeps the operations that carry the drawn planes onto parallel ones and that the given
// coefficients really obey. The second test matters because the map shows this list, which may be
// measured or cut short, and so may lack symmetry the phase has.
std::vector<LayerOperator> layerOperators(const std::vector<const Symmetry_operator*>& operators,
                                          const Plane& plane, const std::vector<DensityReflection>& list)
{
    std::vector<LayerOperator> out;
    std::unordered_map<long long, std::size_t> where;
    double largest = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        where.emplace(packed(indices(list[i])), i);
        largest = std::max(largest, std::abs(list[i].Fm));
    }
    // Relative to the largest coefficient, with a small absolute part so that a list of zeros does
    // not demand exact equality.
    const double tolerance = 1e-7 * largest + 1e-12;
    const Eigen::RowVector3d n = plane.normal.cast<double>().transpose();
    const Eigen::Matrix3d B = planeBasis(plane);
    for (const Symmetry_operator* s : operators) {
        if (!s) continue;
        LayerOperator op;
        op.rotation = s->rotation;
        op.translation = s->translation;
        op.sign = s->timeReversal < 0 ? -1.0 : 1.0;
        // Points of a layer satisfy n . r = z. After r' = R r + t this becomes z' = z + n . t when
        // n R = n, and z' = -z + n . t when n R = -n.
        const Eigen::RowVector3d nR = n * op.rotation;
        if ((nR - n).norm() < 1e-9)
            op.normalSign = 1;
        else if ((nR + n).norm() < 1e-9)
            op.normalSign = -1;
        else
            continue; // carries the planes onto planes of another orientation
        if (std::abs(op.rotation.determinant()) < 0.5) continue;
        const Eigen::Matrix3d inverse = op.rotation.inverse();
        bool obeys = true;
        for (const DensityReflection& r : list) {
            const Eigen::RowVector3d H = indices(r).cast<double>().transpose();
            // Putting R r + t into the sum moves the coefficient at K = H R^-1 to H with the
            // factor e^{-2 pi i K . t}. The map obeys the operation if that equals F(H), negated
            // under time reversal.
            const Eigen::RowVector3d image = H * inverse;
            if (!nearWhole(image[0], 1e-6) || !nearWhole(image[1], 1e-6) || !nearWhole(image[2], 1e-6)) {
                obeys = false;
                break;
            }
            const Eigen::Vector3i K(int(std::lround(image[0])), int(std::lround(image[1])), int(std::lround(image[2])));
            const auto it = where.find(packed(K));
            if (it == where.end()) {
                // A partner absent from the list counts as zero, so the operation survives if this
                // coefficient is negligible too.
                if (std::abs(r.Fm) > tolerance) obeys = false;
            } else {
                const cd carried = list[it->second].Fm * std::polar(1.0, -twoPi * image.dot(op.translation.transpose()));
                if (std::abs(carried - op.sign * r.Fm) > tolerance) obeys = false;
            }
            if (!obeys) break;
        }
        if (!obeys) continue;
        // If the image of out has a component in the plane, sub-layers at different heights shift
        // by different amounts. A summed slice then cannot be copied as a whole, though a single
        // cut can.
        const Eigen::Vector3d w = B.inverse() * (op.rotation * plane.out.cast<double>());
        op.keepsSlices = std::abs(w[0]) < 1e-9 && std::abs(w[1]) < 1e-9;
        out.push_back(op);
    }
    return out;
}

// The layer an operation takes z to, folded into 0 to 1: with normalSign -1 and n . t = 0.5, z =
// 0.3 goes to 0.2. Values within 1e-9 below 1 become 0, so rounding does not produce a second name
// for the same layer.
double imageLayer(const LayerOperator& op, const Plane& plane, double z)
{
    const Eigen::Vector3d n = plane.normal.cast<double>();
    double image = op.normalSign * z + n.dot(op.translation);
    image -= std::floor(image);
    return image > 1 - 1e-9 ? 0.0 : image;
}

// Builds the map of the image layer by looking up, for each of its cells, the source cell that the
// inverse operation leads to. Nothing is interpolated: when the cells do not meet grid points it
// returns false and leaves image untouched.
bool imageMap(const DensityMap& source, const Plane& plane, double z, Geometry geometry, const LayerOperator& op,
              DensityMap& image)
{
    if (geometry == Geometry::Projection || source.nKey < 2 || source.nValue < 2) return false;
    if (geometry == Geometry::Slice && !op.keepsSlices) return false;
    const Eigen::Matrix3d B = planeBasis(plane);
    const Eigen::Matrix3d toPlane = B.inverse();
    const Eigen::Matrix3d inverse = op.rotation.inverse();
    const double zImage = imageLayer(op, plane, z);
    const int ni = source.nKey - 1, nj = source.nValue - 1;
    DensityMap out;
    out.nKey = source.nKey;
    out.nValue = source.nValue;
    out.values.assign(source.values.size(), 0.0);
    // Where the operation takes the grid's origin from and how a step along each axis moves back: the
    // source of cell (i, j) is linear in i and j, so three points decide it.
    auto sourceOf = [&](double x, double y) {
        const Eigen::Vector3d r = x * B.col(0) + y * B.col(1) + zImage * B.col(2);
        return Eigen::Vector3d(toPlane * (inverse * (r - op.translation)));
    };
    const Eigen::Vector3d origin = sourceOf(0, 0);
    const Eigen::Vector3d stepI = sourceOf(1.0 / ni, 0) - origin, stepJ = sourceOf(0, 1.0 / nj) - origin;
    // The source points must lie in the layer that was summed, up to whole lattice steps along
    // out, and must stay in it along both axes.
    if (!nearWhole(origin[2] - z, 1e-6) || std::abs(stepI[2]) > 1e-9 || std::abs(stepJ[2]) > 1e-9) return false;
    // In grid steps; every one must be whole for the cells to land on grid points.
    const double o[2] = {origin[0] * ni, origin[1] * nj};
    const double si[2] = {stepI[0] * ni, stepI[1] * nj}, sj[2] = {stepJ[0] * ni, stepJ[1] * nj};
    // A shift of half the first axis on 100 steps gives -50 and passes; on 101 steps it gives
    // -50.5 and the map has to be summed afresh.
    for (double v : {o[0], o[1], si[0], si[1], sj[0], sj[1]})
        if (!nearWhole(v, 1e-6)) return false;
    const long long O[2] = {std::llround(o[0]), std::llround(o[1])};
    const long long I[2] = {std::llround(si[0]), std::llround(si[1])}, J[2] = {std::llround(sj[0]), std::llround(sj[1])};
    // C++ remainders keep the sign of the dividend, so n is added before the second one: -50 on
    // 100 steps wraps to 50. Index n itself wraps to 0, its repeated edge.
    auto wrap = [](long long v, int n) { return int(((v % n) + n) % n); };
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) {
            const int a = wrap(O[0] + I[0] * i + J[0] * j, ni), b = wrap(O[1] + I[1] * i + J[1] * j, nj);
            out.values[std::size_t(i) * std::size_t(out.nValue) + std::size_t(j)] = op.sign * source.value(a, b);
        }
    out.complete = source.complete;
    image = std::move(out);
    return true;
}

namespace {

// Whether every magnetic-cell atom's form factor is read without writing to the atom (the aspherical
// models record their display mode on it): only then may several threads sum one phase.
bool readOnlyFormFactors(const MagMode& phase)
{
    for (const auto& copies : phase.magneticCellAtoms)
        for (const AtomInfo* a : copies) {
            if (!a) continue;
            const QString& model = a->multipoles->expansionType;
            if (model == QLatin1String("multipole expansion") || model == QLatin1String("orbital expansion"))
                return false;
        }
    return true;
}

} // namespace

// Lists the reflections in h, k, l order, in rounds of up to `threads` planes of constant h. An
// empty list with *why set means missing input; a stop returns the whole planes summed so far and
// sets *stopped.
std::vector<DensityReflection> calculatedList(const ModelView& model, DensityProgress* progress, bool* stopped,
                                              QString* why, int threads)
{
    if (stopped) *stopped = false;
    std::vector<DensityReflection> list;
    const MagMode* phase = model.phase;
    const std::vector<const MagMode*> only{phase};
    if (!phase || !(model.wavelength > 0)) {
        if (why) *why = QObject::tr("No wavelength given!");
        return list;
    }
    const double V = phase->volume;
    if (!(V > 0) || !std::isfinite(V)) {
        if (why) *why = QObject::tr("The phase has no cell.");
        return list;
    }
    const double lambda = model.wavelength;
    const double sa = std::sin(phase->alpha * M_PI / 180), sb = std::sin(phase->beta * M_PI / 180),
                 sg = std::sin(phase->gamma * M_PI / 180);
    // 2V / (lambda b c sin(alpha)) is twice the (100) plane spacing over the wavelength, the
    // highest order of h00 that Bragg's law allows. A cubic 10 A cell at 1 A gives 20, hence 41
    // planes of h.
    const int hmax = int(std::ceil(2 * V / (lambda * phase->b * phase->c * sa)));
    const int kmax = int(std::ceil(2 * V / (lambda * phase->a * phase->c * sb)));
    const int lmax = int(std::ceil(2 * V / (lambda * phase->a * phase->b * sg)));
    const Eigen::Vector3d q = phase->propagationVector;
    const Eigen::Vector3i shift(makeInt(q[0]), makeInt(q[1]), makeInt(q[2]));
    Eigen::VectorXd ext(6);
    for (int i = 0; i < 6; ++i)
        ext[i] = phase->extinctionTensor[i];
    // One plane of indices h, in loop order. Reads the phase only.
    auto plane = [&](int h, std::vector<DensityReflection>& out) {
        // The atom tables are read once for the plane, not at every reflection (each read is as long as
        // the model): the model does not change while a plane is summed.
        const hkl::SameModel sameModel;
        for (int k = -kmax; k <= kmax; ++k)
            for (int l = -lmax; l <= lmax; ++l) {
                // The loop runs over the indices that go into the list; the core is asked at these
                // less the propagation vector. With q = (1 0 0), the entry h = 1 is computed at 0.
                const int hh = h - shift[0], kk = k - shift[1], ll = l - shift[2];
                const bool origin = h == 0 && k == 0 && l == 0;
                if (!origin && phase->isForbidden(hh, kk, ll)) continue;
                hkl r(hh, kk, ll, only, 2, model.verticalAxis, 0);
                r.setdata(ext, lambda, 1.0, model.firstPhaseOnly, false, true);
                r.setCell(0);
                // Tested before the structure factors are computed, so a reflection without a
                // Bragg angle costs little and is left out.
                if (std::isnan(r.theta)) continue;
                r.calcFn();
                r.calcFm();
                DensityReflection d;
                d.h = h;
                d.k = k;
                d.l = l;
                d.twoTheta = 2 * r.theta;
                d.Fn = r.calcSignedFn();
                d.Fm = r.calcSignedFm();
                d.gamma = sign(d.Fm.real()) * std::abs(d.Fm) / (sign(d.Fn.real()) * std::abs(d.Fn));
                out.push_back(d);
            }
    };
    // Planes side by side on several threads when the phase is large; between two rounds no thread
    // reads the model, and the progress (which lets events through) is asked.
    const std::size_t atoms =
        phase->cellAtoms.size() + (phase->magneticCellAtoms.empty() ? 0 : phase->magneticCellAtoms[0].size());
    // hardware_concurrency may return 0 when the count is unknown; the inner maximum turns that
    // into one thread.
    if (threads <= 0) threads = atoms < 2000 ? 1 : int(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    // Overrides a count given by the caller too, since atoms that are written to while read cannot
    // be shared.
    if (!readOnlyFormFactors(*phase)) threads = 1;
    const int total = 2 * hmax + 1;
    std::vector<std::vector<DensityReflection>> round(static_cast<std::size_t>(threads));
    // With hmax = 20 and 4 threads, ten rounds take 4 planes each and the eleventh takes the one
    // left, h = 20.
    for (int h0 = -hmax; h0 <= hmax; h0 += threads) {
        const int n = std::min(threads, hmax - h0 + 1);
        for (auto& r : round)
            r.clear();
        // A plane a thread could not be started for or could not finish (a machine short of memory) is
        // summed again on this thread, which reports what it cannot do as before.
        std::vector<char> done(std::size_t(n), 0);
        std::vector<std::thread> pool;
        struct JoinOnExit
        {
            std::vector<std::thread>& pool;
            ~JoinOnExit()
            {
                for (std::thread& t : pool)
                    if (t.joinable()) t.join();
            }
        } const joinOnExit{pool};
        for (int t = 1; t < n; ++t) {
            try {
                // t is captured by value because the loop changes it while the thread runs. Each
                // thread writes to its own round[t] and done[t].
                pool.emplace_back([&, t] {
                    try {
                        plane(h0 + t, round[std::size_t(t)]);
                        done[std::size_t(t)] = 1;
                    } catch (const std::bad_alloc&) {
                    }
                });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        plane(h0, round[0]);
        for (std::thread& t : pool)
            t.join();
        for (int t = 1; t < n; ++t)
            if (!done[std::size_t(t)]) {
                // A plane that ran out of memory may have left some reflections behind; without
                // the clear they would appear twice.
                round[std::size_t(t)].clear();
                plane(h0 + t, round[std::size_t(t)]);
            }
        // Appended by plane, not by finishing time, so the list has the same order for any number
        // of threads.
        for (int t = 0; t < n; ++t)
            list.insert(list.end(), round[std::size_t(t)].begin(), round[std::size_t(t)].end());
        if (progress && progress->advance(h0 + n + hmax, total)) {
            if (stopped) *stopped = true;
            return list;
        }
    }
    return list;
}

std::vector<DensityReflection> upToTwoTheta(const std::vector<DensityReflection>& list, double limit)
{
    std::vector<DensityReflection> out;
    for (const DensityReflection& r : list)
        if (r.twoTheta <= limit) out.push_back(r);
    return out;
}

// Keeps a calculated reflection once however often it was measured; the break sees to that. Exact
// comparison of the indices works because both lists store whole numbers.
std::vector<DensityReflection> atObservedIndices(const std::vector<DensityReflection>& list,
                                                 const std::vector<DensityReflection>& observed)
{
    std::vector<DensityReflection> out;
    for (const DensityReflection& r : list)
        for (const DensityReflection& o : observed)
            if (o.h == r.h && o.k == r.k && o.l == r.l) {
                out.push_back(r);
                break;
            }
    return out;
}

// One observed entry per usable record, repeats included. The difference list can be shorter: a
// record whose indices are not among the calculated ones adds nothing to it.
ObservedLists observedLists(const std::vector<MeasuredRecord>& records, const ModelView& model,
                            const std::vector<DensityReflection>& calculated)
{
    ObservedLists out;
    const MagMode* phase = model.phase;
    const std::vector<const MagMode*> only{phase};
    if (!phase) return out;
    const Eigen::Vector3d q = phase->propagationVector;
    Eigen::VectorXd ext(6);
    for (int i = 0; i < 6; ++i)
        ext[i] = phase->extinctionTensor[i];
    const hkl::SameModel sameModel; // no events pass in this loop
    for (const MeasuredRecord& m : records) {
        const Eigen::Vector3i shift(makeInt(q[0]), makeInt(q[1]), makeInt(q[2]));
        // The reflection at H + k: the index the core is asked for, for the angle and for F_N and F_M alike.
        const Eigen::Vector3i H =
            m.integerShift ? Eigen::Vector3i(makeInt(m.h), makeInt(m.k), makeInt(m.l)) - shift
                           : Eigen::Vector3i(makeInt(m.h - q[0]), makeInt(m.k - q[1]), makeInt(m.l - q[2]));
        // Stored as list 0 stores its loop indices, so that both lists meet at the same reflection.
        const double h = H[0] + shift[0], k = H[1] + shift[1], l = H[2] + shift[2];
        hkl r(H[0], H[1], H[2], only, 2, model.verticalAxis, 0);
        r.setdata(ext, model.wavelength, 1.0, model.firstPhaseOnly, false, true);
        r.setCell(0);
        const double theta = r.theta;
        std::complex<double> Fn(0, 0);
        double gamma = 0, error = 0;
        // For records that are not flipping ratios the call serves to obtain Fn; its ratio
        // arguments are then placeholders and the returned Fm is not used.
        const cd fm =
            getSignedFm(H[0], H[1], H[2], m.flippingRatio ? m.value : 1.0, m.flippingRatio ? m.sigma : 0.1,
                        only, model.verticalAxis, model.wavelength, m.polarisation, Fn, gamma, error);
        DensityReflection d;
        d.h = h;
        d.k = k;
        d.l = l;
        d.twoTheta = 2 * theta;
        d.Fn = Fn;
        if (m.flippingRatio) {
            // A ratio that yields no finite Fm is counted and skipped before the resolution limit
            // below, so it cannot extend that limit.
            if (!std::isfinite(fm.real()) || !std::isfinite(fm.imag())) {
                ++out.dropped;
                continue;
            }
            d.Fm = fm;
            d.sigmaFm = error;
            d.gamma = gamma;
        } else {
            d.Fm = cd(m.value, 0);
            d.sigmaFm = m.sigma;
            d.gamma = m.value / (sign(Fn.real()) * std::abs(Fn));
        }
        // The error of Fm carried over to the quotient, with Fn taken as exact.
        d.sigmaGamma = d.sigmaFm / std::abs(Fn);
        out.observed.push_back(d);
        for (const DensityReflection& c : calculated)
            if (c.h == d.h && c.k == d.k && c.l == d.l) {
                DensityReflection diff;
                diff.h = d.h;
                diff.k = d.k;
                diff.l = d.l;
                diff.twoTheta = d.twoTheta;
                diff.Fm = d.Fm - c.Fm;
                out.difference.push_back(diff);
                break;
            }
        // 1/d from Bragg's law, theta in degrees: 30 degrees at 1 A gives 1 per A. The largest
        // value and its angle are kept together.
        const double s = 2 * std::sin(theta * M_PI / 180) / model.wavelength;
        if (s > out.maxInverseD) {
            out.maxInverseD = s;
            out.maxTwoTheta = 2 * theta;
        }
    }
    return out;
}

// Looks for the inversion with an exactly zero translation; a centre away from the origin does not
// count.
bool centrosymmetric(const MagMode& phase)
{
    for (const Symmetry_operator& op : phase.operators)
        if (op.rotation == -Eigen::Matrix3d::Identity() && op.translation.isZero(0)) return true;
    return false;
}

} // namespace magdensity
