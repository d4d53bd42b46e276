// The density maps against the physics of one magnetic ion: where it peaks, what the map integrates to, the
// profile of the inverse transform of its form factor, and the geometry of planes and grids.
#include "tools/maps/magdensity_calc.h"
#include "tools/maps/magdensity_load.h"

#include "hkl_test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using namespace magdensity;

std::array<Eigen::Vector3d, 3> basisOf(const MagMode& p)
{
    return p.realBasisVectors;
}

// One Fe3+ ion with 5 Bohr magnetons along c (the field), alone in a P1 cell.
struct OneIon
{
    explicit OneIon(const Eigen::Vector3d& at, double a = 5, double c = 5, double gamma = 90)
        : ion(hkltest::elementAtom("MFE3", at, 1.0, 0.0))
    {
        phase = hkltest::makePhase(a, a, c, 90, 90, gamma);
        phase->volumeFraction = 1.0;
        phase->operators.push_back(Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1));
        hkltest::addMagneticAtom(*phase, ion, Eigen::Vector3cd(0, 0, 5));
        model.phase = phase.get();
        model.wavelength = 0.84;
        model.verticalAxis = Eigen::Vector3d(0, 0, 1);
        QString why;
        list = calculatedList(model, nullptr, nullptr, &why);
    }
    DensityMap map(const Eigen::Vector3i& u1, const Eigen::Vector3i& u2, Geometry g, double layer,
                   double thickness = 0.1, double bin = 0.1)
    {
        QString why;
        EXPECT_TRUE(makePlane(u1, u2, basisOf(*phase), bin, plane, &why)) << why.toStdString();
        MapRequest r;
        r.geometry = g;
        r.layer = layer;
        r.thickness = thickness;
        r.bin = bin;
        r.cellVolume = phase->volume;
        return synthesise(list, plane, r);
    }
    AtomInfo ion;
    std::unique_ptr<MagMode> phase;
    ModelView model;
    std::vector<DensityReflection> list;
    magdensity::Plane plane;
};

std::pair<int, int> peak(const DensityMap& m)
{
    int bi = 0, bj = 0;
    for (int i = 0; i < m.nKey; ++i)
        for (int j = 0; j < m.nValue; ++j)
            if (m.value(i, j) > m.value(bi, bj)) {
                bi = i;
                bj = j;
            }
    return {bi, bj};
}

TEST(MagDensityPlane, VectorsReduceAndGridsFollowTheUnroundedLengths)
{
    auto cubic = hkltest::makePhase(5, 5, 5);
    auto hexagonal = hkltest::makePhase(4, 4, 6, 90, 90, 120);
    struct Case
    {
        MagMode* phase;
        Eigen::Vector3i u1, u2, first, second, normal;
        int nFirst, nSecond;
    } cases[] = {
        {cubic.get(), {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 51, 51},
        {cubic.get(), {2, 4, 6}, {0, 1, 0}, {1, 2, 3}, {0, 1, 0}, {-3, 0, 1}, 188, 51}, // |[1 2 3]| = 18.71 A
        {cubic.get(), {0, 0, 1}, {1, 1, 0}, {1, 1, 0}, {0, 0, 1}, {-1, 1, 0}, 72, 51},  // the longer is horizontal
        {hexagonal.get(), {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 41, 41},
    };
    for (const Case& c : cases) {
        magdensity::Plane p;
        QString why;
        ASSERT_TRUE(makePlane(c.u1, c.u2, basisOf(*c.phase), 0.1, p, &why)) << why.toStdString();
        EXPECT_EQ(p.first, c.first);
        EXPECT_EQ(p.second, c.second);
        EXPECT_EQ(p.normal, c.normal);
        EXPECT_EQ(p.normal.dot(p.out), 1);
        EXPECT_EQ(p.nFirst, c.nFirst);
        EXPECT_EQ(p.nSecond, c.nSecond);
    }
    magdensity::Plane p;
    QString why;
    EXPECT_FALSE(makePlane({2, 0, 0}, {4, 0, 0}, basisOf(*cubic), 0.1, p, &why));
    EXPECT_EQ(why, "The two plane vectors are parallel.");
    EXPECT_FALSE(makePlane({0, 0, 0}, {0, 1, 0}, basisOf(*cubic), 0.1, p, &why));
    EXPECT_FALSE(makePlane({1, 0, 0}, {0, 1, 0}, basisOf(*cubic), 0.001, p, &why)); // 5001 points
    EXPECT_TRUE(why.contains("5001")) << why.toStdString();
}

TEST(MagDensityMap, AnIonInP1PeaksAtItsOwnPositionNotAtMinusR)
{
    OneIon m(Eigen::Vector3d(0.1, 0.2, 0.3));
    const DensityMap cut = m.map({1, 0, 0}, {0, 1, 0}, Geometry::Cut, 0.3);
    ASSERT_TRUE(cut.complete);
    // steps of 0.02; the series cut at the wavelength's reach dips by 0.05 % at the very centre
    const auto [pi, pj] = peak(cut);
    EXPECT_LE(std::abs(pi - 5), 1);
    EXPECT_LE(std::abs(pj - 10), 1);
    // 5 Bohr magnetons of Fe3+ within 0.84 A: about 9.3 per cubic angstrom at the centre, 10^-3 A^3 a voxel
    EXPECT_NEAR(cut.value(5, 10), 0.0093, 0.0006);
    const DensityMap other = m.map({1, 0, 0}, {0, 1, 0}, Geometry::Cut, 0.7);
    EXPECT_LT(std::abs(other.value(45, 40)), 0.05 * cut.value(5, 10)); // nothing at -r
}

// The profile through the ion is the inverse transform of 5 <j0> to the same Q limit, summed here directly.
TEST(MagDensityMap, CutProfileIsTheInverseTransformOfTheFormFactor)
{
    OneIon m(Eigen::Vector3d(0, 0, 0));
    const DensityMap cut = m.map({1, 0, 0}, {0, 1, 0}, Geometry::Cut, 0.0);
    const double a = 5, V = 125, bin = 0.1, limit = 2 / 0.84;
    const int n = 12;
    for (int i : {0, 1, 2, 5, 10, 25}) {
        const double x = i / 50.0;
        double expected = 0;
        for (int h = -n; h <= n; ++h)
            for (int k = -n; k <= n; ++k)
                for (int l = -n; l <= n; ++l) {
                    const double q = std::sqrt(double(h * h + k * k + l * l)) / a; // 1/d
                    if (q > limit) continue;
                    expected += 5 * hkltest::j0(m.ion, q / 2) * std::cos(2 * M_PI * h * x);
                }
        expected *= bin * bin * bin / V;
        EXPECT_NEAR(cut.value(i, 0), expected, 1e-6 + 1e-4 * std::abs(expected)) << i;
    }
}

// A projection summed over one cell gives the ion's moment; in the hexagonal cell through the area
// a b sin(gamma), and in the cubic [1 1 0]/[0 0 1] plane through the area of the projected cell.
TEST(MagDensityMap, ProjectionIntegratesToTheMoment)
{
    struct Case
    {
        double a, c, gamma;
        Eigen::Vector3i u1, u2;
        double cellsInMap; // map parallelogram / projected cell
    } cases[] = {
        {5, 5, 90, {1, 0, 0}, {0, 1, 0}, 1},
        {5, 6, 120, {1, 0, 0}, {0, 1, 0}, 1},
        {5, 5, 90, {1, 1, 0}, {0, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        OneIon m(Eigen::Vector3d(0.1, 0.2, 0.3), c.a, c.c, c.gamma);
        const DensityMap map = m.map(c.u1, c.u2, Geometry::Projection, 0);
        double sum = 0;
        for (int i = 0; i + 1 < map.nKey; ++i)
            for (int j = 0; j + 1 < map.nValue; ++j)
                sum += map.value(i, j);
        const double cellArea = m.plane.area() / ((map.nKey - 1.0) * (map.nValue - 1.0));
        // the tabulated <j0> coefficients add up to 0.9997 at Q = 0, not to 1
        EXPECT_NEAR(sum * cellArea / (0.1 * 0.1), 5.0 * hkltest::j0(m.ion, 0) * c.cellsInMap, 1e-9) << c.gamma;
    }
}

// The cubic [1 1 0]/[0 0 1] cut runs from (0, 0, 0) to (1, 1, 0): the ion at the origin shows at both ends
// and the map is symmetric about its middle.
TEST(MagDensityMap, CubicDiagonalCutEndsAtOneOneZero)
{
    OneIon m(Eigen::Vector3d(0, 0, 0));
    const DensityMap cut = m.map({1, 1, 0}, {0, 0, 1}, Geometry::Cut, 0);
    const int last = cut.nKey - 1;
    EXPECT_NEAR(cut.value(last, 0), cut.value(0, 0), 1e-12);
    EXPECT_GT(cut.value(0, 0), 0.005);
    EXPECT_LT(std::abs(cut.value(last / 2, 0)), 0.02 * cut.value(0, 0)); // (1/2, 1/2, 0): no ion there
    for (int i = 0; i <= last; i += 7)
        for (int j = 0; j < cut.nValue; j += 5) {
            EXPECT_NEAR(cut.value(i, j), cut.value(last - i, j), 1e-12);
            EXPECT_NEAR(cut.value(i, j), cut.value(i, cut.nValue - 1 - j), 1e-12);
        }
}

// A slice through the whole period adds the layers a projection along the same axis integrates.
TEST(MagDensityMap, FullSliceEqualsTheProjection)
{
    OneIon m(Eigen::Vector3d(0.1, 0.2, 0.3));
    const DensityMap slice = m.map({1, 0, 0}, {0, 1, 0}, Geometry::Slice, 0.5, 1.0);
    const DensityMap projection = m.map({1, 0, 0}, {0, 1, 0}, Geometry::Projection, 0);
    EXPECT_EQ(sliceLayers(m.plane, 1.0, 0.1), 50);
    for (int i = 0; i < slice.nKey; i += 4)
        for (int j = 0; j < slice.nValue; j += 4)
            EXPECT_NEAR(slice.value(i, j), projection.value(i, j), 1e-9);
}

// Ions of three kinds with their own occupancies, displacements and moments, and two oxygens, in an
// orthorhombic P1 cell: every coefficient of the list against a sum over the atoms written here, and a cut
// against the Fourier sum of those coefficients; the same list summed on three threads. A progress that
// changes a moment between two planes of indices: the planes after it are those of the new moment.
TEST(MagDensityMap, ManyIonsGiveTheCoefficientsAndCutOfADirectSumOverTheAtoms)
{
    struct Ion
    {
        const char* key;
        Eigen::Vector3d x;
        double occupancy, B;
        Eigen::Vector3d m; // Bohr magnetons along a, b, c
        bool magnetic;
    };
    const Ion ions[] = {{"MFE3", {0.1, 0.2, 0.3}, 1.0, 0.4, {1, -2, 3}, true},
                        {"MFE3", {0.6, 0.7, 0.8}, 0.5, 0.4, {0, 1, -2.5}, true},
                        {"MFE3", {0.35, 0.05, 0.55}, 1.0, 1.1, {2, 0, 1}, true},
                        {"MCO2", {0.8, 0.4, 0.15}, 0.9, 0.6, {0, 0, -3}, true},
                        {"MMN2", {0.2, 0.85, 0.7}, 1.0, 0.2, {1, 1, 4}, true},
                        {"O", {0.45, 0.3, 0.05}, 1.0, 0.8, {0, 0, 0}, false},
                        {"O", {0.9, 0.6, 0.4}, 0.7, 0.5, {0, 0, 0}, false}};
    const double a = 5.2, b = 6.1, c = 4.3, lambda = 1.2;
    auto phase = hkltest::makePhase(a, b, c);
    phase->volumeFraction = 1.0;
    phase->operators.push_back(Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1));
    std::vector<AtomInfo> atoms;
    for (const Ion& ion : ions) {
        atoms.push_back(hkltest::elementAtom(ion.key, ion.x, ion.occupancy, ion.B));
        if (ion.magnetic)
            hkltest::addMagneticAtom(*phase, atoms.back(), ion.m.cast<std::complex<double>>());
        else
            hkltest::addCellAtom(*phase, atoms.back());
    }
    ModelView model;
    model.phase = phase.get();
    model.wavelength = lambda;
    double mz[2] = {ions[3].m.z(), -1.5}; // the moment of the Co ion before and after the change

    using cd = std::complex<double>;
    auto direct = [&](const DensityReflection& r, double coZ, cd* Fn) {
        const Eigen::Vector3d H(r.h, r.k, r.l);
        const double s = 0.5 * std::sqrt(std::pow(r.h / a, 2) + std::pow(r.k / b, 2) + std::pow(r.l / c, 2));
        cd Fm(0, 0);
        *Fn = 0;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const AtomInfo& A = atoms[i];
            const double T = std::exp(-A.B * s * s), arg = 2 * M_PI * H.dot(A.position);
            *Fn += A.occupancy * cd(A.scatteringLengthRe, A.scatteringLengthIm) * T * std::polar(1.0, -arg);
            // Along the field c: the signed F_M of the core carries exp(+2 pi i H.r).
            const double along = i == 3 ? coZ : ions[i].m.z();
            if (ions[i].magnetic)
                Fm += hkltest::p0 * A.occupancy * hkltest::j0(A, s) * T * along * std::polar(1.0, arg);
        }
        return Fm;
    };
    // Every index triple within the wavelength's reach.
    int reachable = 0;
    for (int h = -12; h <= 12; ++h)
        for (int k = -12; k <= 12; ++k)
            for (int l = -12; l <= 12; ++l)
                if (lambda * std::sqrt(std::pow(h / a, 2) + std::pow(k / b, 2) + std::pow(l / c, 2)) / 2 < 1)
                    ++reachable;

    QString why;
    const std::vector<DensityReflection> list = calculatedList(model, nullptr, nullptr, &why);
    ASSERT_EQ(int(list.size()), reachable) << why.toStdString();
    double largest = 0;
    std::vector<cd> expected;
    for (const DensityReflection& r : list) {
        cd Fn;
        expected.push_back(direct(r, mz[0], &Fn));
        largest = std::max(largest, std::abs(expected.back()));
        EXPECT_NEAR(std::abs(r.Fn - Fn), 0, 1e-10 * (1 + std::abs(Fn))) << r.h << " " << r.k << " " << r.l;
    }
    ASSERT_GT(largest, 0.5);
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_NEAR(std::abs(list[i].Fm - expected[i]), 0, 1e-10 * largest) << list[i].h << " " << list[i].k << " " << list[i].l;

    magdensity::Plane plane;
    ASSERT_TRUE(makePlane({1, 0, 0}, {0, 1, 0}, basisOf(*phase), 0.2, plane, &why)) << why.toStdString();
    MapRequest request;
    request.layer = 0.3;
    request.bin = 0.2;
    request.cellVolume = phase->volume;
    const DensityMap cut = synthesise(list, plane, request);
    ASSERT_TRUE(cut.complete);
    double peak = 0;
    for (int i = 0; i < cut.nKey; i += 3)
        for (int j = 0; j < cut.nValue; j += 4) {
            const Eigen::Vector3d r = plane.first.cast<double>() * i / (cut.nKey - 1.0) +
                                      plane.second.cast<double>() * j / (cut.nValue - 1.0) +
                                      plane.out.cast<double>() * 0.3;
            double rho = 0;
            for (std::size_t n = 0; n < list.size(); ++n)
                rho += (expected[n] * std::polar(1.0, -2 * M_PI * Eigen::Vector3d(list[n].h, list[n].k, list[n].l).dot(r))).real();
            rho *= 0.2 * 0.2 * 0.2 / (phase->volume * hkltest::p0);
            peak = std::max(peak, std::abs(rho));
            EXPECT_NEAR(cut.value(i, j), rho, 1e-9 + 1e-9 * std::abs(rho)) << i << " " << j;
        }
    EXPECT_GT(peak, 1e-3);

    // Summed on three threads: the same list, bit for bit and in the same order.
    const std::vector<DensityReflection> threaded = calculatedList(model, nullptr, nullptr, &why, 3);
    ASSERT_EQ(threaded.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(threaded[i].h, list[i].h);
        EXPECT_EQ(threaded[i].k, list[i].k);
        EXPECT_EQ(threaded[i].l, list[i].l);
        EXPECT_EQ(threaded[i].Fm, list[i].Fm);
        EXPECT_EQ(threaded[i].Fn, list[i].Fn);
    }

    // Once three of the planes of h (-n ... n, 2n + 1 steps) are done the progress turns the Co moment:
    // the planes done by then keep the old one, on one thread or three.
    class Turn : public DensityProgress
    {
    public:
        Turn(MagMode& p, double z) : phase(p), z(z) {}
        bool advance(int done, int steps) override
        {
            total = steps;
            if (done >= 3 && turnedAt == 0) {
                turnedAt = done;
                for (auto& copies : phase.magneticCellAtoms)
                    copies[3]->moment.z() = z;
            }
            return false;
        }
        MagMode& phase;
        double z;
        int total = 0, turnedAt = 0;
    };
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        for (auto& copies : phase->magneticCellAtoms)
            copies[3]->moment.z() = mz[0];
        Turn turn(*phase, mz[1]);
        const std::vector<DensityReflection> turned = calculatedList(model, &turn, nullptr, &why, threads);
        ASSERT_EQ(turned.size(), list.size());
        EXPECT_EQ(turn.turnedAt, 3);
        const int lastOld = turn.turnedAt - 1 - (turn.total - 1) / 2;
        int changed = 0;
        for (const DensityReflection& r : turned) {
            cd Fn;
            const cd F = direct(r, r.h <= lastOld ? mz[0] : mz[1], &Fn);
            EXPECT_NEAR(std::abs(r.Fm - F), 0, 1e-10 * largest) << r.h << " " << r.k << " " << r.l;
            if (std::abs(F - direct(r, mz[0], &Fn)) > 1e-3) ++changed;
        }
        EXPECT_GT(changed, 100);
    }
}

class StopAt : public DensityProgress
{
public:
    explicit StopAt(int n) : n(n) {}
    bool advance(int done, int) override { return done >= n; }
    int n;
};

TEST(MagDensityMap, AStopLeavesAPartialMapMarkedIncomplete)
{
    OneIon m(Eigen::Vector3d(0.1, 0.2, 0.3));
    QString why;
    ASSERT_TRUE(makePlane({1, 0, 0}, {0, 1, 0}, basisOf(*m.phase), 0.1, m.plane, &why));
    MapRequest r;
    r.cellVolume = m.phase->volume;
    StopAt stop(3);
    const DensityMap map = synthesise(m.list, m.plane, r, &stop);
    EXPECT_FALSE(map.complete);
    EXPECT_EQ(map.value(40, 40), 0.0);
}

// Two Fe3+ ions related by a screw axis along c, (x, y, z) -> (-x + tx, -y + ty, z + 1/2), with or without
// time reversal. A layer made from another through the operation must equal the one summed directly.
TEST(MagDensitySymmetry, LayersCarriedByAScrewAxisEqualTheSummedOnes)
{
    struct Case
    {
        const char* what;
        double a;
        Eigen::Vector3d shift; // in-plane part of the translation
        int timeReversal;
        double secondMoment; // along c, the field
        bool used;           // the list obeys the operation
        bool onGrid;         // the operation carries grid points onto grid points
    } cases[] = {
        {"2_1, ferromagnet", 5.0, {0, 0, 0}, 1, 5, true, true},
        {"2_1', antiferromagnet", 5.0, {0, 0, 0}, -1, -5, true, true},
        {"2_1 given, moments opposite", 5.0, {0, 0, 0}, 1, -5, false, false},
        {"shifted by a/2, 50 steps", 5.0, {0.5, 0, 0}, 1, 5, true, true},
        {"shifted by a/2, 49 steps", 4.9, {0.5, 0, 0}, 1, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto phase = hkltest::makePhase(c.a, c.a, 5);
        phase->volumeFraction = 1.0;
        Eigen::Matrix3d two = Eigen::Vector3d(-1, -1, 1).asDiagonal();
        const Eigen::Vector3d t = c.shift + Eigen::Vector3d(0, 0, 0.5);
        phase->operators.push_back(Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1));
        phase->operators.push_back(Symmetry_operator(two, t, c.timeReversal));
        const Eigen::Vector3d at(0.1, 0.2, 0.3);
        hkltest::addMagneticAtom(*phase, hkltest::elementAtom("MFE3", at, 1.0, 0.0), Eigen::Vector3cd(0, 0, 5));
        hkltest::addMagneticAtom(*phase, hkltest::elementAtom("MFE3", two * at + t, 1.0, 0.0),
                                 Eigen::Vector3cd(0, 0, c.secondMoment));
        ModelView model;
        model.phase = phase.get();
        model.wavelength = 0.84;
        QString why;
        const std::vector<DensityReflection> list = calculatedList(model, nullptr, nullptr, &why);
        ASSERT_FALSE(list.empty()) << why.toStdString();
        magdensity::Plane plane;
        ASSERT_TRUE(makePlane({1, 0, 0}, {0, 1, 0}, basisOf(*phase), 0.1, plane, &why));
        const std::vector<LayerOperator> ops = layerOperators(phase->activeOperators(), plane, list);
        const bool screwKept = std::any_of(ops.begin(), ops.end(), [](const LayerOperator& op) {
            return op.rotation(0, 0) < 0;
        });
        EXPECT_EQ(screwKept, c.used);
        if (!screwKept) continue;
        const LayerOperator& screw = *std::find_if(ops.begin(), ops.end(), [](const LayerOperator& op) {
            return op.rotation(0, 0) < 0;
        });
        EXPECT_EQ(screw.sign, double(c.timeReversal));
        for (const auto& [geometry, layer, image] : {std::tuple{Geometry::Cut, 0.3, 0.8},
                                                     std::tuple{Geometry::Slice, 0.3, 0.8},
                                                     std::tuple{Geometry::Cut, 0.75, 0.25}}) {
            EXPECT_NEAR(imageLayer(screw, plane, layer), image, 1e-12);
            MapRequest r;
            r.geometry = geometry;
            r.layer = layer;
            r.thickness = 0.2;
            r.bin = 0.1;
            r.cellVolume = phase->volume;
            const DensityMap source = synthesise(list, plane, r);
            r.layer = image;
            const DensityMap direct = synthesise(list, plane, r);
            DensityMap carried;
            ASSERT_EQ(imageMap(source, plane, layer, geometry, screw, carried), c.onGrid);
            if (!c.onGrid) continue;
            double largest = 0, worst = 0;
            for (std::size_t i = 0; i < direct.values.size(); ++i) {
                largest = std::max(largest, std::abs(direct.values[i]));
                worst = std::max(worst, std::abs(direct.values[i] - carried.values[i]));
            }
            EXPECT_GT(largest, 1e-3); // an ion lies in or near the layer
            EXPECT_LE(worst, 1e-9 * largest);
        }
    }
}

// A three-fold axis along [1 1 1] turns the planes (0 0 1) into (1 0 0): no layer of them is made from it.
TEST(MagDensitySymmetry, AnOperationTurningTheNormalIsLeftOut)
{
    OneIon m(Eigen::Vector3d(0, 0, 0));
    Eigen::Matrix3d three;
    three << 0, 0, 1, 1, 0, 0, 0, 1, 0;
    m.phase->operators.push_back(Symmetry_operator(three, Eigen::Vector3d::Zero(), 1));
    QString why;
    ASSERT_TRUE(makePlane({1, 0, 0}, {0, 1, 0}, basisOf(*m.phase), 0.1, m.plane, &why));
    const std::vector<LayerOperator> ops = layerOperators(m.phase->activeOperators(), m.plane, m.list);
    ASSERT_EQ(ops.size(), 1u); // the identity
    EXPECT_TRUE(ops[0].rotation.isIdentity());
}

// Measured structure factors: the observed list takes them as they are, the difference subtracts the
// model's at the same indices; a flipping ratio without a real solution is dropped and counted.
TEST(MagDensityObserved, StructureFactorsAndRatiosBecomeObservedAndDifferenceLists)
{
    OneIon m(Eigen::Vector3d(0, 0, 0));
    const MeasuredLoad load = readMeasured(QStringLiteral("x.msf"), "   1   0   0        1.0000        0.0100\n"
                                                                    "   9   9   9        0.5000        0.0100\n",
                                           0.84, Eigen::Vector3d(0, 0, 1), Eigen::Matrix3d::Zero(), m.phase.get());
    ASSERT_TRUE(load.ok) << load.message.toStdString();
    const ObservedLists lists = observedLists(load.records, m.model, m.list);
    ASSERT_EQ(lists.observed.size(), 2u);
    EXPECT_EQ(lists.observed[0].Fm, std::complex<double>(1.0, 0));
    ASSERT_EQ(lists.difference.size(), 1u); // (9 9 9) is beyond the wavelength's reach
    double model100 = 0;
    for (const DensityReflection& r : m.list)
        if (r.h == 1 && r.k == 0 && r.l == 0) model100 = r.Fm.real();
    EXPECT_NEAR(lists.difference[0].Fm.real(), 1.0 - model100, 1e-12);

    std::vector<MeasuredRecord> ratios(2);
    ratios[0].h = 1;
    ratios[0].value = 1.2;
    ratios[0].sigma = 0.01;
    ratios[1] = ratios[0];
    ratios[1].value = -50; // no real F_M gives a negative ratio here
    const ObservedLists fromRatios = observedLists(ratios, m.model, m.list);
    EXPECT_EQ(fromRatios.dropped, 1);
    ASSERT_EQ(fromRatios.observed.size(), 1u);
    EXPECT_TRUE(std::isfinite(fromRatios.observed[0].Fm.real()));
}

TEST(MagDensityObserved, OtherQuantitiesAndUnknownFilesAreRefused)
{
    for (const char* name : {"a.sf", "a.mng", "a.txt"}) {
        const MeasuredLoad load = readMeasured(QString::fromLatin1(name), "1 0 0 1 0.1\n", 0.84,
                                               Eigen::Vector3d(0, 0, 1), Eigen::Matrix3d::Zero(), nullptr);
        EXPECT_FALSE(load.ok) << name;
        EXPECT_FALSE(load.message.isEmpty());
    }
}

} // namespace

namespace {

// Flipping ratios come through the fit's readers: an int list of ratios reads, one of intensities is refused.
// The readers' refusals name their line once: "line 1: line 1: ..." says nothing more.
TEST(MagDensityObserved, RefusalsOfTheRatioReadersNameTheLineOnce)
{
    const struct
    {
        const char* name;
        QByteArray text;
        const char* start;
    } cases[] = {
        {"garbage.fli", "garbage\n", "line 1: "},
        {"short.int", "T\n(f)\n 0.84 2 0 0.9 0.9 0 0 0\n1 0 0 1.2 0.01\n1 0 x 1.2 0.01\n", "line 5: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeasuredLoad load = readMeasured(QString::fromLatin1(c.name), c.text, 0.84, Eigen::Vector3d(0, 0, 1),
                                               Eigen::Matrix3d::Zero(), nullptr);
        EXPECT_FALSE(load.ok);
        EXPECT_TRUE(load.message.startsWith(QLatin1String(c.start))) << load.message.toStdString();
        EXPECT_EQ(load.message.count(QStringLiteral("line ")), 1) << load.message.toStdString();
    }
}

TEST(MagDensityObserved, FlippingRatioListsAreReadAndIntensityListsRefused)
{
    OneIon m(Eigen::Vector3d(0, 0, 0));
    const MeasuredLoad ratios = readMeasured(QStringLiteral("r.int"), "T\n(f)\n 0.84 2 0 0.9 0.9 0 0 0\n1 0 0 1.2 0.01\n",
                                             0.84, Eigen::Vector3d(0, 0, 1), Eigen::Matrix3d::Zero(), m.phase.get());
    ASSERT_TRUE(ratios.ok) << ratios.message.toStdString();
    ASSERT_EQ(ratios.records.size(), 1u);
    EXPECT_TRUE(ratios.records[0].flippingRatio);
    EXPECT_TRUE(ratios.records[0].integerShift);
    EXPECT_EQ(ratios.records[0].value, 1.2);
    const MeasuredLoad intensities = readMeasured(QStringLiteral("i.int"), "T\n(f)\n 0.84 0 0\n1 0 0 10 0.5\n", 0.84,
                                                  Eigen::Vector3d(0, 0, 1), Eigen::Matrix3d::Zero(), m.phase.get());
    EXPECT_FALSE(intensities.ok);
    EXPECT_FALSE(intensities.message.isEmpty());
}

} // namespace
