// Structure factors through the cached atom tables: cells generated from their space groups against the
// crystallographic sum over the asymmetric unit and the group's operations (written out here in long
// double), with and without a centre of symmetry, both sets of kernels, and tables that must follow every
// change of the model between two calls.
#include "hkl_test_helpers.h"
#include "model/hkl_sums.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace hkltest;

namespace {

using ld = long double;
const ld twoPiL = 6.283185307179586476925286766559L;

struct Site
{
    std::string element;
    Eigen::Vector3d x;
    double occupancy, B;
    bool aniso;
    Eigen::Matrix3d beta; // symmetric
};

Eigen::Matrix3d symmetric(double b11, double b22, double b33, double b12, double b13, double b23)
{
    Eigen::Matrix3d b;
    b << b11, b12, b13, b12, b22, b23, b13, b23, b33;
    return b;
}

// A phase whose cell is generated from general-position sites by the group's operations.
std::unique_ptr<MagMode> generated(const QString& group, const double cell[6], const std::vector<Site>& sites)
{
    auto phase = makePhase(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    SpaceGroupSymbols symbols;
    EXPECT_FALSE(symbols.getGenerators(group).isEmpty()) << group.toStdString();
    phase->spaceGroup = group;
    phase->operators.assign(symbols.operators.begin(), symbols.operators.end());
    phase->setCenteringLabel();
    for (const Site& s : sites) {
        AtomInfo atom = elementAtom(s.element, s.x, s.occupancy, s.B);
        atom.aniso = s.aniso;
        atom.Baniso = s.beta;
        phase->sites.push_back(new AtomInfo(atom));
    }
    phase->rebuildCell = true;
    phase->gencell();
    return phase;
}

// The sum over sites and operations {R|t}: occupancy b T exp(-2 pi i h.(R x + t)), the image brought into
// the cell as the cell generation does; T = exp(-(R^T h).beta (R^T h)) for anisotropic sites, exp(-B s^2)
// otherwise (or the overall B for all when the atoms' own parameters are off).
enum class Scatter {
    Neutron,
    Xray,         // f0 + f' + i f'' (International Tables four-Gaussian f0, dispersion pair by wavelength)
    Schwinger,    // Z - f0: the electrons seen by the neutron's spin-orbit scattering
    SchwingerXray // Z - f0 - f' - i f'' (the reflection's radiation set to X-rays)
};

std::complex<ld> crystallographic(const MagMode& phase, const std::vector<Site>& sites,
                                  const Eigen::Vector3d& h, double s, bool atomic, double overallB,
                                  Scatter kind = Scatter::Neutron, double lambda = 0)
{
    std::complex<ld> F(0, 0);
    for (const Site& site : sites) {
        const AtomInfo atom = elementAtom(site.element, site.x, site.occupancy, site.B);
        std::complex<ld> b(atom.scatteringLengthRe, atom.scatteringLengthIm);
        if (kind != Scatter::Neutron) {
            const auto& c = atom.xrayCoefficients;
            ld f0 = c[8];
            for (int j = 0; j < 4; ++j)
                f0 += c[j] * std::exp(-static_cast<ld>(c[j + 4]) * s * s);
            const ld Z = static_cast<ld>(c[0]) + c[1] + c[2] + c[3] + c[8];
            const int pair = lambda < 0.61   ? 4
                             : lambda < 1.45 ? 3
                             : lambda < 1.84 ? 2
                             : lambda < 2.19 ? 1
                                             : 0;
            const cd disp = atom.anomalousDispersion[pair];
            const std::complex<ld> f(f0 + disp.real(), disp.imag());
            if (kind == Scatter::Xray)
                b = f;
            else if (kind == Scatter::Schwinger)
                b = std::complex<ld>(Z - f0, 0);
            else
                b = std::complex<ld>(Z, 0) - f;
        }
        for (const Symmetry_operator& op : phase.operators) {
            Eigen::Vector3d r = op.rotation * site.x + op.translation;
            bringToCell(r);
            ld T;
            if (!atomic)
                T = std::exp(-static_cast<ld>(overallB) * s * s);
            else if (site.aniso) {
                const Eigen::Vector3d v = op.rotation.transpose() * h;
                T = std::exp(-static_cast<ld>(v.dot(site.beta * v)));
            } else
                T = std::exp(-static_cast<ld>(site.B) * s * s);
            const ld arg = -twoPiL * (static_cast<ld>(h.x()) * r.x() + static_cast<ld>(h.y()) * r.y() +
                                      static_cast<ld>(h.z()) * r.z());
            F += static_cast<ld>(site.occupancy) * b * T * std::complex<ld>(std::cos(arg), std::sin(arg));
        }
    }
    return F;
}

double sOf(hkl& r)
{
    r.setCell(0);
    return std::sin(r.theta * 3.141592653589793 / 180) / r.wavelength;
}

const std::vector<Site> monoclinicSites = {
    {"MN", Eigen::Vector3d(0.1234, 0.2345, 0.3456), 1.0, 0.7, true,
     symmetric(0.004, 0.006, 0.003, 0.0005, -0.0004, 0.0002)},
    {"O", Eigen::Vector3d(0.4321, 0.1111, 0.0987), 0.8, 1.3, false, Eigen::Matrix3d::Zero()},
    {"C", Eigen::Vector3d(0.2500, 0.6789, 0.8123), 1.0, 0.4, true,
     symmetric(0.010, 0.012, 0.008, 0.002, 0.001, -0.003)},
    {"NI", Eigen::Vector3d(0.8765, 0.3579, 0.6543), 0.9, 0.5, false, Eigen::Matrix3d::Zero()}};

struct GroupCase
{
    const char* group;
    double cell[6];
    bool centric;
};

const GroupCase groups[] = {
    {"P21/c", {7.123, 5.432, 9.876, 90, 104.3, 90}, true}, // centre at the origin
    {"Pnnn_OC1", {6.1, 7.2, 8.3, 90, 90, 90}, true},       // centre at (1/4, 1/4, 1/4)
    {"C2/c", {9.1, 6.2, 7.3, 90, 98.7, 90}, true},         // centring copies record no rotation
    {"P21", {5.5, 6.6, 7.7, 90, 95, 90}, false},           {"P1", {4.4, 5.1, 6.3, 81, 97, 102}, false},
};

} // namespace

TEST(HklSums, GeneratedCellsMatchTheCrystallographicSum)
{
    const std::vector<Eigen::Vector3d> indices = {{1, 0, 0},   {0, 1, 1},  {2, -1, 3},
                                                  {-3, 2, 1},  {4, 4, -2}, {7, -3, 5},
                                                  {-11, 6, 9}, {0, 0, 2},  {13, -9, -14}};
    for (const bool generic : {false, true}) {
        hklsum::useGenericKernels(generic);
        for (const GroupCase& g : groups) {
            SCOPED_TRACE(std::string(g.group) + (generic ? " generic" : " native"));
            auto phase = generated(QString::fromLatin1(g.group), g.cell, monoclinicSites);
            for (const bool atomic : {true, false}) {
                phase->overallB = 0.65;
                for (const Eigen::Vector3d& H : indices) {
                    hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
                    r.atomicDisplacement = atomic;
                    r.calcFn();
                    const cd F = r.FNRaw[0][0];
                    const std::complex<ld> ref =
                        crystallographic(*phase, monoclinicSites, H, sOf(r), atomic, 0.65);
                    const double scale = std::max<double>(1.0, std::abs(ref));
                    EXPECT_NEAR(F.real(), static_cast<double>(ref.real()), 1e-12 * scale) << H.transpose();
                    EXPECT_NEAR(F.imag(), static_cast<double>(ref.imag()), 1e-12 * scale) << H.transpose();
                    EXPECT_EQ(hklsum::lastSumUsedCentre(), g.centric);
                }
            }
        }
    }
    hklsum::useGenericKernels(false);
}

TEST(HklSums, NonIntegralTwinIndicesSumEveryAtom)
{
    // A twin whose matrix gives indices off the lattice by less than the twin tolerance: the pair sum does
    // not hold there (the atoms' lattice translations no longer drop out), so every atom is summed.
    const GroupCase& g = groups[1];
    auto phase = generated(QString::fromLatin1(g.group), g.cell, monoclinicSites);
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    R(0, 0) = 1.002;
    phase->twins.push_back(Domain(R, Eigen::Vector3d::Zero()));
    phase->twinTolerance = 0.01;
    const Eigen::Vector3d H(3, -2, 5);
    hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
    r.calcFn();
    EXPECT_FALSE(hklsum::lastSumUsedCentre());
    const double s = sOf(r);
    const std::complex<ld> twin = crystallographic(*phase, monoclinicSites, R * H, s, true, 0);
    EXPECT_NEAR(
        std::abs(r.FNRaw[0][1] - cd(static_cast<double>(twin.real()), static_cast<double>(twin.imag()))), 0,
        1e-12 * std::abs(twin));
    const std::complex<ld> main = crystallographic(*phase, monoclinicSites, H, s, true, 0);
    EXPECT_NEAR(
        std::abs(r.FNRaw[0][0] - cd(static_cast<double>(main.real()), static_cast<double>(main.imag()))), 0,
        1e-12 * std::abs(main));
}

cd toDouble(const std::complex<ld>& z)
{
    return {static_cast<double>(z.real()), static_cast<double>(z.imag())};
}

TEST(HklSums, XrayAndSchwingerWeights)
{
    const GroupCase& g = groups[0];
    auto phase = generated(QString::fromLatin1(g.group), g.cell, monoclinicSites);
    const Eigen::Vector3d H(2, 1, -3);
    for (const double lambda : {0.56, 0.7107, 1.5406}) {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), lambda, 1);
        r.radiation = QStringLiteral("xray");
        r.calcFn();
        const cd ref =
            toDouble(crystallographic(*phase, monoclinicSites, H, sOf(r), true, 0, Scatter::Xray, lambda));
        EXPECT_NEAR(std::abs(r.FNRaw[0][0] - ref), 0, 1e-11 * std::abs(ref)) << lambda;
    }
    // Schwinger amplitude for neutrons: i (-1.4699e-4 / tan theta) times the sum with Z - f0.
    hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 1.2, 1);
    r.calcFe();
    const double s = sOf(r);
    const cd sum = toDouble(crystallographic(*phase, monoclinicSites, H, s, true, 0, Scatter::Schwinger));
    const cd expected = sum * cd(0, -1.4699e-4 / std::tan(r.theta * 3.141592653589793 / 180));
    EXPECT_NEAR(std::abs(r.FERaw[0][0] - expected), 0, 1e-11 * std::abs(expected));
    // With X-ray radiation the dispersion enters the screening.
    r.radiation = QStringLiteral("xray");
    r.calcFe();
    const cd sumX =
        toDouble(crystallographic(*phase, monoclinicSites, H, s, true, 0, Scatter::SchwingerXray, 1.2));
    const cd expectedX = sumX * cd(0, -1.4699e-4 / std::tan(r.theta * 3.141592653589793 / 180));
    EXPECT_NEAR(std::abs(r.FERaw[0][0] - expectedX), 0, 1e-11 * std::abs(expectedX));
    EXPECT_GT(std::abs(expectedX - expected), 1e-6 * std::abs(expected));
}

TEST(HklSums, TablesFollowEveryChangeOfTheModel)
{
    // Between two calls on the same reflection a refinement changes parameters in place: every change must
    // reach the next structure factor (checked against a cell regenerated from scratch each time).
    const GroupCase& g = groups[2]; // C2/c: anisotropic atoms whose generating operation is searched
    std::vector<Site> sites = monoclinicSites;
    auto phase = generated(QString::fromLatin1(g.group), g.cell, sites);
    const Eigen::Vector3d H(3, 1, -2);
    auto check = [&](const char* what) {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        r.calcFn();
        const cd ref = toDouble(crystallographic(*phase, sites, H, sOf(r), true, 0));
        EXPECT_NEAR(std::abs(r.FNRaw[0][0] - ref), 0, 1e-12 * std::max(1.0, std::abs(ref))) << what;
    };
    check("start");
    check("again"); // the remembered sum
    // A change of a site and of each of its copies in the cell.
    auto eachCopyOf = [&](size_t site, auto change) {
        change(*phase->sites[site]);
        const size_t begin = site == 0 ? 0 : static_cast<size_t>(phase->sites[site - 1]->cellAtomEnd);
        for (size_t i = begin; i < static_cast<size_t>(phase->sites[site]->cellAtomEnd); ++i)
            change(*phase->cellAtoms[i]);
    };
    sites[1].B = 2.1;
    eachCopyOf(1, [](AtomInfo& a) { a.B = 2.1; });
    check("B");
    sites[0].occupancy = 0.55;
    eachCopyOf(0, [](AtomInfo& a) { a.occupancy = 0.55; });
    check("occupancy");
    sites[2].beta(1, 1) = 0.02;
    eachCopyOf(2, [](AtomInfo& a) { a.Baniso.edit()(1, 1) = 0.02; });
    check("beta");
    sites[3].element = "CO";
    const double bCo = ElementTables::_table.at("CO").scatteringLength.real();
    eachCopyOf(3, [bCo](AtomInfo& a) { a.scatteringLengthRe = bCo; });
    check("scattering length");
    // Positions through the cell generation, which rewrites the atoms in place.
    sites[1].x = Eigen::Vector3d(0.4, 0.15, 0.07);
    phase->sites[1]->position = sites[1].x;
    phase->gencell();
    check("position");
    // An anisotropic atom losing its flag, and the atoms' own parameters switched off and on.
    sites[0].aniso = false;
    eachCopyOf(0, [](AtomInfo& a) { a.aniso = false; });
    check("isotropic");
    // The recorded rotation of a copy (so its operation is no longer searched), then the operations the
    // search goes through.
    const size_t first = static_cast<size_t>(phase->sites[1]->cellAtomEnd);
    AtomInfo& copy = *phase->cellAtoms[first + 1];
    const Eigen::Matrix3d kept = multipoleRotation(copy);
    setMultipoleRotation(copy, -Eigen::Matrix3d::Identity());
    {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        r.calcFn();
        const cd before = r.FNRaw[0][0];
        setMultipoleRotation(copy, kept);
        r.calcFn();
        const cd ref = toDouble(crystallographic(*phase, sites, H, sOf(r), true, 0));
        EXPECT_NEAR(std::abs(r.FNRaw[0][0] - ref), 0, 1e-12 * std::abs(ref));
        EXPECT_GT(std::abs(before - ref), 1e-6); // the rotation did change the copy's displacement
    }
    // A cell atom removed: fewer atoms, same prefix.
    AtomInfo* last = phase->cellAtoms.back();
    const cd lastTerm = [&] {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        r.calcFn();
        return r.FNRaw[0][0];
    }();
    phase->sites.back()->cellAtomEnd -= 1;
    {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        r.calcFn();
        EXPECT_GT(std::abs(r.FNRaw[0][0] - lastTerm), 1e-6);
        const double s = sOf(r);
        const double arg = -2 * 3.141592653589793 * H.dot(last->position);
        const cd term = last->occupancy * last->scatteringLengthRe * std::exp(-last->B * s * s) *
                        cd(std::cos(arg), std::sin(arg));
        EXPECT_NEAR(std::abs(r.FNRaw[0][0] + term - lastTerm), 0, 1e-12);
    }
    phase->sites.back()->cellAtomEnd += 1;

    // A new phase in the place of a deleted one (the same address may come back): its own atoms count.
    phase.reset();
    for (int round = 0; round < 3; ++round) {
        std::vector<Site> other = monoclinicSites;
        other[0].x = Eigen::Vector3d(0.05 * round + 0.01, 0.3, 0.2);
        auto fresh = generated(QStringLiteral("P21/c"), groups[0].cell, other);
        hkl r = reflection(fresh.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        r.calcFn();
        const cd ref = toDouble(crystallographic(*fresh, other, H, sOf(r), true, 0));
        EXPECT_NEAR(std::abs(r.FNRaw[0][0] - ref), 0, 1e-12 * std::abs(ref)) << round;
    }
}

TEST(HklSums, OperationsSearchedForCopiesWithoutRotation)
{
    // Cell atoms put in by hand record no rotation: the generating operation is searched among the phase's
    // operations, so a change of those operations must reach the displacement factors.
    const GroupCase& g = groups[0];
    auto phase = generated(QString::fromLatin1(g.group), g.cell, monoclinicSites);
    for (AtomInfo* a : phase->cellAtoms)
        setMultipoleRotation(*a, Eigen::Matrix3d::Identity());
    const Eigen::Vector3d H(2, 3, -4);
    hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
    r.calcFn();
    const cd ref = toDouble(crystallographic(*phase, monoclinicSites, H, sOf(r), true, 0));
    EXPECT_NEAR(std::abs(r.FNRaw[0][0] - ref), 0, 1e-12 * std::abs(ref));
    // Without the operations every copy keeps the identity: the anisotropic factors change.
    const std::vector<Symmetry_operator> ops = phase->operators;
    phase->operators.resize(1);
    r.calcFn();
    EXPECT_GT(std::abs(r.FNRaw[0][0] - ref), 1e-6);
    phase->operators = ops;
    r.calcFn();
    EXPECT_NEAR(std::abs(r.FNRaw[0][0] - ref), 0, 1e-12 * std::abs(ref));
}

TEST(HklSums, ValuesThatAreNotNumbersPropagate)
{
    auto phase = generated(QStringLiteral("P21/c"), groups[0].cell, monoclinicSites);
    // Beyond the limiting sphere the Bragg angle, and with it every isotropic factor, is not a number.
    hkl r = reflection(phase.get(), Eigen::Vector3d(9, 0, 0), Eigen::Vector3d(0, 0, 1), 2.0, 1);
    r.calcFn();
    EXPECT_TRUE(std::isnan(r.FNRaw[0][0].real()));
    // A position that is not a number (no pairing of such a cell) gives a sum that is not a number.
    phase->cellAtoms[2]->position.x() = std::numeric_limits<double>::quiet_NaN();
    hkl q = reflection(phase.get(), Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(0, 0, 1), 0.5, 1);
    q.calcFn();
    EXPECT_TRUE(std::isnan(std::abs(q.FNRaw[0][0])));
    EXPECT_FALSE(hklsum::lastSumUsedCentre());
}

TEST(HklSums, DeclaredUnchangedModel)
{
    // Inside hkl::SameModel the atoms are checked once per table; after it ends (or when the reflection
    // regenerates the cells) a change is seen again.
    std::vector<Site> sites = monoclinicSites;
    auto phase = generated(QStringLiteral("P21/c"), groups[0].cell, sites);
    const Eigen::Vector3d H(2, 1, 3);
    auto run = [&] {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        r.calcFn();
        return r.FNRaw[0][0];
    };
    auto reference = [&] {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        return toDouble(crystallographic(*phase, sites, H, sOf(r), true, 0));
    };
    {
        hkl::SameModel scope;
        EXPECT_NEAR(std::abs(run() - reference()), 0, 1e-12 * std::abs(reference()));
        EXPECT_EQ(run(), run());
        {
            hkl::SameModel inner;
            EXPECT_NEAR(std::abs(run() - reference()), 0, 1e-12 * std::abs(reference()));
        }
        // Regenerated cells are checked again within the scope.
        sites[1].x = Eigen::Vector3d(0.3, 0.21, 0.77);
        phase->sites[1]->position = sites[1].x;
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        r.regenerateCells = true;
        r.calcFn();
        EXPECT_NEAR(std::abs(r.FNRaw[0][0] - reference()), 0, 1e-12 * std::abs(reference()));
    }
    sites[0].B = 1.9;
    phase->sites[0]->B = 1.9;
    phase->gencell();
    EXPECT_NEAR(std::abs(run() - reference()), 0, 1e-12 * std::abs(reference()));
}

TEST(HklSums, APhaseAtAFreedPhasesAddressInOneScopeIsSummedFromItsOwnAtoms)
{
    // Within hkl::SameModel a table is checked once; a phase made where a freed one lived (the same
    // address) is another phase, with other atoms: its sum must not take the freed phase's table.
    std::vector<Site> moved = monoclinicSites;
    moved[1].x = Eigen::Vector3d(0.3, 0.21, 0.77);
    moved[3].occupancy = 0.4;
    const auto first = generated(QStringLiteral("P21/c"), groups[0].cell, monoclinicSites);
    const auto second = generated(QStringLiteral("P21/c"), groups[0].cell, moved);
    const Eigen::Vector3d H(2, 1, 3);
    std::optional<MagMode> slot;
    auto check = [&](const std::vector<Site>& sites) {
        hkl r = reflection(&*slot, H, Eigen::Vector3d(0, 0, 1), 0.5, 1);
        r.calcFn();
        const cd ref = toDouble(crystallographic(*slot, sites, H, sOf(r), true, 0));
        EXPECT_NEAR(std::abs(r.FNRaw[0][0] - ref), 0, 1e-12 * std::abs(ref));
        return ref;
    };
    const hkl::SameModel scope;
    slot.emplace(*first);
    const MagMode* address = &*slot;
    const cd before = check(monoclinicSites);
    slot.reset();
    slot.emplace(*second);
    ASSERT_EQ(&*slot, address);
    EXPECT_GT(std::abs(check(moved) - before), 1e-3 * std::abs(before)); // the two phases do differ
}

TEST(HklSums, SinesAndCosinesOfAnglesInRadians)
{
    // Against sin and cos in long double of the same double angles: quadrant boundaries, multiples of
    // pi/2 and pi, large angles, lengths that are not multiples of four; both sets of kernels.
    std::vector<double> x;
    for (int q = -400; q <= 400; ++q)
        for (double d : {0.0, 1e-9, -1e-9, 0.3, -0.7, 0.785, -0.786})
            x.push_back(q * 1.5707963267948966 + d);
    for (int i = 0; i < 3001; ++i)
        x.push_back(-9.9e4 + 66.0 * i + 0.123 * i);
    x.push_back(0.0);
    x.push_back(-0.0);
    x.push_back(3.1e5); // beyond the reduction's range
    for (bool generic : {false, true}) {
        hklsum::useGenericKernels(generic);
        for (size_t n : {x.size(), x.size() - 1, size_t(3), size_t(0)}) {
            std::vector<double> s(n + 1, 7.0), c(n + 1, 7.0);
            hklsum::sinCos(x.data(), n, s.data(), c.data());
            double worst = 0;
            for (size_t i = 0; i < n; ++i) {
                const ld a = static_cast<ld>(x[i]);
                worst = std::max(worst, static_cast<double>(std::fabs(s[i] - std::sin(a))));
                worst = std::max(worst, static_cast<double>(std::fabs(c[i] - std::cos(a))));
            }
            EXPECT_LT(worst, 2.3e-16) << n << " generic " << generic;
            EXPECT_EQ(s[n], 7.0); // nothing written past the end
            EXPECT_EQ(c[n], 7.0);
        }
    }
    hklsum::useGenericKernels(false);
}
