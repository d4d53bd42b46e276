// Orbits, cell-atom map and basis vectors of the representation analysis, built from a phase: textbook
// cases derived by hand, the alignment of vectors across the atoms of an orbit, and a check that every
// basis vector is a symmetry-adapted mode of its irrep.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "model/irreps.h"
#include "irreps_test_groups.h"
#include "model/magmode.h"
#include "symmetry/spacegroupsymbols.h"

using irreps_test::group;
using cd = std::complex<double>;
using V = Eigen::Vector3d;
using V3c = Eigen::Vector3cd;

namespace {
struct SiteInput
{
    std::string label;
    V position;
    bool magnetic;
};

// A phase with its unit cell generated, ready to hand its seven items to the analysis.
std::unique_ptr<MagMode> makePhase(const QString& symbol, const QString& letter,
                                   const std::vector<Symmetry_operator>& ops, const V& k,
                                   const std::vector<SiteInput>& sites)
{
    auto p = std::make_unique<MagMode>();
    p->spaceGroup = symbol;
    p->centringLetter = letter;
    p->operators = ops;
    p->propagationVector = k;
    for (size_t i = 0; i < sites.size(); ++i) {
        p->sites.push_back(new AtomInfo(sites[i].label, sites[i].position, 1, 0, 1, 0));
        if (sites[i].magnetic) p->magneticSites.push_back(int(i));
    }
    p->rebuildCell = true;
    p->gencell();
    return p;
}

Irreps analyse(const MagMode& p)
{
    return Irreps(p.spaceGroup, p.centringLetter, p.operators, p.propagationVector, p.sites, p.cellAtoms,
                  p.magneticSites, Eigen::Vector3d(p.a, p.b, p.c));
}

int indexOf(const std::vector<AtomInfo>& orbit, const V& x)
{
    for (size_t i = 0; i < orbit.size(); ++i)
        if ((orbit[i].position - x).norm() < 1e-9) return int(i);
    return -1;
}

int elementWith(const Irreps& ir, const Eigen::Matrix3d& R)
{
    for (size_t g = 0; g < ir.littleGroup.size(); ++g)
        if (ir.littleGroup[g].rotation == R) return int(g);
    return -1;
}

// Whether the operations hold the R centring of hexagonal axes as pure translations.
bool holdsHexagonalCentring(const std::vector<Symmetry_operator>& ops)
{
    return std::any_of(ops.begin(), ops.end(), [](const Symmetry_operator& o) {
        return irreps_test::sameModLattice(o, Eigen::Matrix3d::Identity(), V(2.0 / 3, 1.0 / 3, 1.0 / 3));
    });
}

// The magnetic representation of an orbit, built here from the positions: g carries atom j to
// x_i + L (L a lattice or centring translation) and the axial moment m to det(R) R m, with the factor
// exp(-2 pi i k.L).
std::vector<Eigen::MatrixXcd> magneticRepresentation(const Irreps& ir, int orbit)
{
    const std::vector<AtomInfo>& atoms = ir.orbits[orbit];
    const int N = int(atoms.size());
    std::vector<V> centring{V::Zero()};
    for (const V& c : irreps_test::centringVectors(ir.centringLetter, holdsHexagonalCentring(ir.operators)))
        centring.push_back(c);
    std::vector<Eigen::MatrixXcd> out;
    for (const Symmetry_operator& g : ir.littleGroup) {
        Eigen::MatrixXcd M = Eigen::MatrixXcd::Zero(3 * N, 3 * N);
        for (int j = 0; j < N; ++j) {
            const V p = g.rotation * atoms[j].position + g.translation;
            for (int i = 0; i < N; ++i) {
                bool done = false;
                for (const V& c : centring) {
                    const V L = p - atoms[i].position;
                    const V Lc = L - c;
                    if ((Lc - Lc.array().round().matrix()).norm() < 1e-6) {
                        const cd phase = std::polar(1.0, -2 * M_PI * ir.propagationVector.dot(L));
                        M.block<3, 3>(3 * i, 3 * j) =
                            phase * g.rotation.determinant() * g.rotation.cast<cd>();
                        done = true;
                        break;
                    }
                }
                if (done) break;
            }
        }
        out.push_back(M);
    }
    return out;
}

Eigen::VectorXcd stacked(const std::vector<std::vector<V3c>>& atoms, size_t v)
{
    Eigen::VectorXcd b(3 * atoms.size());
    for (size_t t = 0; t < atoms.size(); ++t)
        b.segment<3>(3 * t) = atoms[t][v];
    return b;
}

// Every orbit: lists aligned over its atoms, as many vectors as multiplicity times dimension, jointly a
// basis of all 3N moment components, and each vector left unchanged by the character projector of its
// irrep (and removed by those of the others).
void expectSymmetryAdaptedModes(const Irreps& ir)
{
    ASSERT_TRUE(ir.analysisErrors.isEmpty()) << ir.analysisErrors.join(" | ").toStdString();
    const int n = int(ir.littleGroup.size());
    for (int o = 0; o < int(ir.orbits.size()); ++o) {
        const int N = int(ir.orbits[o].size());
        const std::vector<Eigen::MatrixXcd> M = magneticRepresentation(ir, o);
        std::vector<Eigen::VectorXcd> all;
        for (int i = 0; i < int(ir.irrepMatrices.size()); ++i) {
            const auto& atoms = ir.basisVectors[i][o];
            ASSERT_EQ(int(atoms.size()), N);
            const size_t count = atoms[0].size();
            for (const auto& a : atoms)
                ASSERT_EQ(a.size(), count);
            const int d = int(ir.irrepMatrices[i][0].rows());
            EXPECT_EQ(int(count), ir.irrepMultiplicities(i, o) * d);
            for (size_t v = 0; v < count; ++v) {
                const Eigen::VectorXcd psi = stacked(atoms, v);
                all.push_back(psi);
                for (int j = 0; j < int(ir.irrepMatrices.size()); ++j) {
                    Eigen::VectorXcd proj = Eigen::VectorXcd::Zero(3 * N);
                    for (int g = 0; g < n; ++g)
                        proj += std::conj(ir.irrepMatrices[j][g].trace()) * (M[g] * psi);
                    proj *= double(ir.irrepMatrices[j][0].rows()) / n;
                    EXPECT_NEAR((proj - (i == j ? psi : Eigen::VectorXcd::Zero(3 * N))).norm(), 0, 1e-6)
                        << "irrep " << i << " vector " << v << " projected with " << j;
                }
            }
        }
        Eigen::MatrixXcd A(3 * N, Eigen::Index(all.size()));
        for (size_t c = 0; c < all.size(); ++c)
            A.col(Eigen::Index(c)) = all[c];
        EXPECT_EQ(int(all.size()), 3 * N);
        EXPECT_EQ(A.colPivHouseholderQr().rank(), 3 * N);
    }
}
} // namespace

TEST(IrrepsBasis, GeneralPositionOfP1)
{
    const auto p = makePhase("P1", "P", group({}), V::Zero(), {{"Fe", V(0.1, 0.2, 0.3), true}});
    const Irreps ir = analyse(*p);
    ASSERT_EQ(ir.irrepMatrices.size(), 1u);
    ASSERT_EQ(ir.orbits.size(), 1u);
    EXPECT_EQ(ir.irrepMultiplicities(0, 0), 3);
    ASSERT_EQ(ir.basisVectors[0][0][0].size(), 3u);
    for (int v = 0; v < 3; ++v) {
        V3c e = V3c::Zero();
        e(v) = 1;
        EXPECT_NEAR((ir.basisVectors[0][0][0][v] - e).norm(), 0, 1e-12);
        EXPECT_FALSE(ir.basisVectorFlags[0][0][0][v]);
        EXPECT_EQ(ir.basisVectorPhases[0][0][0][v], cd(1, 0));
    }
}

TEST(IrrepsBasis, Site4aOfPnmaAtKZero)
{
    // Pnma, 4a: atoms 1 (0,0,0), 2 (1/2,0,1/2), 3 (0,1/2,0), 4 (1/2,1/2,1/2). Atom 1 is carried onto
    // atom 1 by {1, -1}, onto 2 by {2z, mz}, onto 3 by {2y, my}, onto 4 by {2x, mx}. An axial vector
    // transforms with det(R) R: 1, -1 -> (mx, my, mz); 2z, mz -> (-mx, -my, mz); 2y, my -> (-mx, my, -mz);
    // 2x, mx -> (mx, -my, -mz). Projection of the trial moment e on atom 1 for a one-dimensional irrep with
    // characters a = chi(2z), b = chi(2y), c = chi(-1) (chi(2x) = ab, chi(m) = chi(2) c):
    //   atom 1: (1 + c) e
    //   atom 2: a (1 + c) diag(-1, -1, 1) e
    //   atom 3: b (1 + c) diag(-1, 1, -1) e
    //   atom 4: ab (1 + c) diag(1, -1, -1) e
    // so the four odd irreps (c = -1) have no mode, and each even irrep has three, normalised on atom 1:
    //   x: ( 1, -a, -b,  ab),  y: ( 1, -a,  b, -ab),  z: ( 1,  a, -b, -ab)  (component along the trial axis).
    const QStringList pnma{"-x+1/2,-y,z+1/2", "-x,y+1/2,-z", "-x,-y,-z"};
    const auto p = makePhase("Pnma", "P", group(pnma), V::Zero(), {{"Mn", V(0, 0, 0), true}});
    const Irreps ir = analyse(*p);
    ASSERT_EQ(ir.irrepMatrices.size(), 8u);
    ASSERT_EQ(ir.orbits.size(), 1u);
    const auto& orbit = ir.orbits[0];
    ASSERT_EQ(orbit.size(), 4u);
    const int atom[4] = {indexOf(orbit, V(0, 0, 0)), indexOf(orbit, V(0.5, 0, 0.5)),
                         indexOf(orbit, V(0, 0.5, 0)), indexOf(orbit, V(0.5, 0.5, 0.5))};
    for (int a : atom)
        ASSERT_GE(a, 0);
    const int g2z = elementWith(ir, Eigen::Vector3d(-1, -1, 1).asDiagonal());
    const int g2y = elementWith(ir, Eigen::Vector3d(-1, 1, -1).asDiagonal());
    const int gi = elementWith(ir, -Eigen::Matrix3d::Identity());
    int even = 0;
    for (int i = 0; i < 8; ++i) {
        const double a = ir.irrepMatrices[i][g2z](0, 0).real();
        const double b = ir.irrepMatrices[i][g2y](0, 0).real();
        const double c = ir.irrepMatrices[i][gi](0, 0).real();
        const auto& bv = ir.basisVectors[i][0];
        if (c < 0) {
            EXPECT_EQ(ir.irrepMultiplicities(i, 0), 0);
            for (const auto& list : bv)
                EXPECT_TRUE(list.empty());
            continue;
        }
        ++even;
        EXPECT_EQ(ir.irrepMultiplicities(i, 0), 3);
        const double pattern[3][4] = {{1, -a, -b, a * b}, {1, -a, b, -a * b}, {1, a, -b, -a * b}};
        for (int v = 0; v < 3; ++v) {
            for (int t = 0; t < 4; ++t) {
                V3c expected = V3c::Zero();
                expected(v) = pattern[v][t];
                EXPECT_NEAR((bv[atom[t]][v] - expected).norm(), 0, 1e-12) << "irrep " << i << " mode " << v;
            }
        }
    }
    EXPECT_EQ(even, 4);
    expectSymmetryAdaptedModes(ir);
}

TEST(IrrepsBasis, ListsStayAlignedAcrossTheAtomsOfAnOrbit)
{
    // P4/mmm, site (x, 0, 0) at k = 0, eight atoms: projOp drops a trial vector that depends on earlier
    // ones of the same matrix element atom by atom; the basis vectors keep every projection aligned over
    // the atoms instead, so vector v is one mode on every atom, and remove dependent modes over the whole
    // orbit.
    const auto p = makePhase("P4/mmm", "P", group({"-x,-y,z", "-y,x,z", "-x,y,-z", "-x,-y,-z"}), V::Zero(),
                             {{"Fe", V(0.1, 0, 0), true}});
    Irreps ir = analyse(*p);
    ASSERT_EQ(ir.orbits.size(), 1u);
    ASSERT_EQ(ir.orbits[0].size(), 4u);
    ir.calcCharacters(0);
    for (int i = 0; i < int(ir.irrepMatrices.size()); ++i)
        for (int t = 0; t < 4; ++t)
            EXPECT_LE(ir.projOp(i, t).size(), size_t(3 * ir.irrepMatrices[i][0].size()));
    expectSymmetryAdaptedModes(ir);
}

TEST(IrrepsBasis, ModesOnATableOfGroupsSitesAndVectors)
{
    const V h(0.5, 0.5, 0.5);
    const struct
    {
        const char* symbol;
        V k;
        V x;
    } rows[] = {
        {"Pnma", V(0, 0, 0), V(0.1, 0.25, 0.3)},
        {"Pnma", V(0.5, 0, 0), V(0, 0, 0)},
        {"Pnma", V(0, 0, 0.5), V(0.1, 0.25, 0.3)},
        {"P4/mmm", V(0.5, 0.5, 0), V(0.1, 0.1, 0)},
        {"P42/mnm", V(0, 0, 0.5), V(0, 0, 0)},
        {"Fd-3m_OC2", V(0, 0, 1), V(0.5, 0.5, 0.5)},
        {"Fd-3m_OC2", V(0, 0, 0), V(0.125, 0.125, 0.125)},
        {"P63/mmc", V(0, 0, 0.5), V(1.0 / 3, 2.0 / 3, 0.25)},
        {"R-3m_RH2", V(0, 0, 1.5), V(0, 0, 0)},
        {"Ia-3d", V(0, 0, 0), V(0.125, 0, 0.25)},
        {"I41/amd_OC2", V(0, 0, 1), V(0, 0, 0)},
        {"Pm-3m", h, V(0, 0, 0)},
        {"P213", h, V(0.1, 0.1, 0.1)},
        {"Cmcm", V(0, 0, 0.5), V(0, 0.1, 0.25)},
        // Two modes of a 2-dim irrep that differ only by rounding noise from a multiple of each other must
        // count as one direction in the independence test, not as a basis for anything.
        {"P4/nmm_OC1", V(1, 0, 0), V(0, 0, 0)},
        {"P42/nbc_OC2", V(0, 0, 0.5), V(0.25, 0.25, 0.25)},
        {"P21/c", V(0, 0.5, 0), V(0.1, 0.2, 0.3)},
        {"P6122", V(0, 0, 0.3), V(0.1, 0.2, 0.3)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.symbol) + " k = " + std::to_string(r.k(0)) + " " + std::to_string(r.k(1)) +
                     " " + std::to_string(r.k(2)));
        SpaceGroupSymbols sg;
        sg.getGenerators(r.symbol);
        const auto p = makePhase(r.symbol, QString(r.symbol[0]), sg.operators, r.k, {{"Fe", r.x, true}});
        expectSymmetryAdaptedModes(analyse(*p));
    }
}

TEST(IrrepsBasis, OrbitsSplitWhenTheLittleGroupLosesOperations)
{
    // P-1 at a general k: G = {1}; the two atoms of a general site are joined only by -1.
    const auto p =
        makePhase("P-1", "P", group({"-x,-y,-z"}), V(0.1, 0.2, 0.3), {{"Fe", V(0.1, 0.2, 0.3), true}});
    const Irreps ir = analyse(*p);
    ASSERT_EQ(ir.orbits.size(), 2u);
    EXPECT_EQ(ir.orbits[0].size(), 1u);
    EXPECT_EQ(ir.orbits[1].size(), 1u);
    ASSERT_EQ(ir.orbitOperators.size(), 1u);
    ASSERT_EQ(ir.orbitOperators[0].size(), 2u);
    EXPECT_EQ(ir.orbitOperators[0][1].rotation, -Eigen::Matrix3d::Identity());
    EXPECT_EQ(ir.cellAtomMap.size(), 2u);
    EXPECT_EQ(ir.basisVectors[0].size(), 2u);
}

TEST(IrrepsBasis, SecondSiteOnTheSamePositionIsContained)
{
    const auto p = makePhase("P-1", "P", group({"-x,-y,-z"}), V::Zero(),
                             {{"Fe", V(0.1, 0.2, 0.3), true}, {"Fe", V(0.9, 0.8, 0.7), true}});
    const Irreps ir = analyse(*p);
    EXPECT_EQ(ir.orbits.size(), 1u);
    EXPECT_EQ(ir.orbitOperators.size(), 1u);
    ASSERT_EQ(ir.containedSites.size(), 1);
    EXPECT_EQ(ir.containedSites.value(0), 1);
}

TEST(IrrepsBasis, CellAtomMapOfACentredSite)
{
    // I lattice: the site at the origin has cell atoms at r and r + (1/2,1/2,1/2); the orbit keeps one,
    // its map row 1 points at the other with k.(1/2,1/2,1/2) in the third column.
    const auto p = makePhase("Immm", "I", group({"-x,-y,z", "-x,y,-z", "-x,-y,-z"}, "I"), V(0, 0, 1),
                             {{"O", V(0.1, 0.3, 0.2), false}, {"Mn", V(0, 0, 0), true}});
    const Irreps ir = analyse(*p);
    ASSERT_EQ(ir.orbits.size(), 1u);
    ASSERT_EQ(ir.orbits[0].size(), 1u);
    ASSERT_EQ(ir.cellAtomMap.size(), 1u);
    const Eigen::MatrixXd M = ir.cellAtomMap[0].value(0);
    ASSERT_EQ(M.rows(), 2);
    const int other = int(M(1, 0));
    ASSERT_GE(other, 0);
    EXPECT_EQ(p->cellAtoms[other]->label, "Mn");
    EXPECT_NEAR((p->cellAtoms[other]->position - V(0.5, 0.5, 0.5)).norm(), 0, 1e-9);
    EXPECT_EQ(p->cellAtoms[int(M(0, 0))]->position, V(0, 0, 0));
    EXPECT_NEAR(M(1, 2), 0.5, 1e-12);
    expectSymmetryAdaptedModes(ir);
}

TEST(IrrepsBasis, PipelineInputs)
{
    // Three-decimal thirds are snapped; 1/3 itself and 0.3332 stay.
    const Irreps a("P1", "P", group({}), V(0.333, -0.667, 0.25), {}, {}, {});
    EXPECT_EQ(a.propagationVector, V(1.0 / 3, -2.0 / 3, 0.25));
    const Irreps b("P1", "P", group({}), V(0.3330005, 0.3332, 0.667), {}, {}, {});
    EXPECT_EQ(b.propagationVector, V(1.0 / 3, 0.3332, 2.0 / 3));

    // No magnetic site: no orbits, but the group stages and irreps are built.
    const auto p = makePhase("Pnma", "P", group({"-x+1/2,-y,z+1/2", "-x,y+1/2,-z", "-x,-y,-z"}), V(0.5, 0, 0),
                             {{"O", V(0.1, 0.25, 0.3), false}});
    const Irreps none = analyse(*p);
    EXPECT_TRUE(none.orbits.empty());
    EXPECT_TRUE(none.cellAtomMap.empty());
    EXPECT_EQ(none.irrepMatrices.size(), 2u);
    EXPECT_EQ(none.multiplicationTable.rows(), 8);

    // An empty operation list or one not starting with the identity: nothing built, reported.
    const Irreps empty("P1", "P", {}, V::Zero(), {}, {}, {});
    EXPECT_TRUE(empty.littleGroup.empty());
    EXPECT_FALSE(empty.analysisErrors.isEmpty());
    const Irreps swapped("P-1", "P", {irreps_test::op("-x,-y,-z"), Symmetry_operator()}, V::Zero(), {}, {},
                         {});
    EXPECT_TRUE(swapped.irrepMatrices.empty());
    EXPECT_FALSE(swapped.analysisErrors.isEmpty());

    // Building twice from the same phase gives equal records.
    const auto q = makePhase("Pnma", "P", group({"-x+1/2,-y,z+1/2", "-x,y+1/2,-z", "-x,-y,-z"}), V(0, 0, 0.5),
                             {{"Mn", V(0, 0, 0), true}});
    const Irreps r1 = analyse(*q), r2 = analyse(*q);
    ASSERT_EQ(r1.basisVectors.size(), r2.basisVectors.size());
    EXPECT_EQ(r1.multiplicationTable, r2.multiplicationTable);
    EXPECT_EQ(r1.classes, r2.classes);
    for (size_t i = 0; i < r1.basisVectors.size(); ++i)
        for (size_t o = 0; o < r1.basisVectors[i].size(); ++o)
            for (size_t t = 0; t < r1.basisVectors[i][o].size(); ++t)
                EXPECT_EQ(r1.basisVectors[i][o][t], r2.basisVectors[i][o][t]);
    expectSymmetryAdaptedModes(r1);
}

namespace {
// P6 in a primitive cell a' = a, b' = 2a + b, c' = c of the hexagonal lattice: |b'| = sqrt(3) a and
// gamma' = 30 degrees, so the sixfold mixes axes of unequal length. x = P x' with P's columns the new axes.
struct OddSetting
{
    Eigen::Matrix3d P = (Eigen::Matrix3d() << 1, 2, 0, 0, 1, 0, 0, 0, 1).finished();
    double a = 3.0, c = 5.0;
    // Cartesian axes: a = (a, 0, 0), b = (-a/2, sqrt(3) a/2, 0), so b' = (3a/2, sqrt(3) a/2, 0).
    Eigen::Matrix3d axes() const
    {
        Eigen::Matrix3d A;
        A << a, 1.5 * a, 0, 0, std::sqrt(3.0) * a / 2, 0, 0, 0, c;
        return A;
    }
    V lengths() const { return axes().colwise().norm(); }
    std::vector<Symmetry_operator> operations() const
    {
        std::vector<Symmetry_operator> out;
        for (const Symmetry_operator& g : group({"x-y,x,z"})) {
            Eigen::Matrix3d R = P.inverse() * g.rotation * P;
            out.push_back(Symmetry_operator(R.array().round().matrix(), irreps_test::wrapped(P.inverse() * g.translation), 1));
        }
        return out;
    }
};

// The magnetic representation on Cartesian moments, from the cell's own axes: the moment m of atom j goes
// to det(R) A R A^-1 m on the atom it is carried onto.
std::vector<Eigen::MatrixXcd> cartesianRepresentation(const Irreps& ir, int orbit, const Eigen::Matrix3d& A)
{
    const std::vector<AtomInfo>& atoms = ir.orbits[orbit];
    const int N = int(atoms.size());
    std::vector<Eigen::MatrixXcd> out;
    for (const Symmetry_operator& g : ir.littleGroup) {
        const Eigen::Matrix3d Rc = g.rotation.determinant() * A * g.rotation * A.inverse();
        Eigen::MatrixXcd M = Eigen::MatrixXcd::Zero(3 * N, 3 * N);
        for (int j = 0; j < N; ++j) {
            const V p = g.rotation * atoms[j].position + g.translation;
            for (int i = 0; i < N; ++i) {
                const V L = p - atoms[i].position;
                if ((L - L.array().round().matrix()).norm() > 1e-6) continue;
                M.block<3, 3>(3 * i, 3 * j) = std::polar(1.0, -2 * M_PI * ir.propagationVector.dot(L)) * Rc.cast<cd>();
            }
        }
        out.push_back(M);
    }
    return out;
}
} // namespace

TEST(IrrepsBasis, ModesAreSymmetryAdaptedOnCartesianMomentsInACellWhoseOperationsMixAxesOfUnequalLength)
{
    // Basis vectors are read as components along the unit axes, m = sum mu_i a_i/|a_i|: turned into
    // Cartesian moments, every one must be kept by the character projector of its irrep under the
    // Cartesian operations (and removed by the others'), and together they must span all 3N components.
    const OddSetting s;
    const Eigen::Matrix3d A = s.axes();
    Eigen::Matrix3d toCartesian = A;
    toCartesian.colwise().normalize();
    const struct
    {
        V k;
        V x; // in the hexagonal cell
    } rows[] = {{V::Zero(), V::Zero()}, {V(0, 0, 0.5), V(0.1, 0.3, 0.2)}, {V::Zero(), V(1.0 / 3, 2.0 / 3, 0.1)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.x.transpose());
        const auto p = makePhase("P6", "P", s.operations(), s.P.transpose() * r.k,
                                 {{"Fe", irreps_test::wrapped(s.P.inverse() * r.x), true}});
        const V L = s.lengths();
        const Irreps ir(p->spaceGroup, p->centringLetter, p->operators, p->propagationVector, p->sites,
                        p->cellAtoms, p->magneticSites, L);
        ASSERT_TRUE(ir.analysisErrors.isEmpty()) << ir.analysisErrors.join(" | ").toStdString();
        const int n = int(ir.littleGroup.size());
        for (int o = 0; o < int(ir.orbits.size()); ++o) {
            const int N = int(ir.orbits[o].size());
            const std::vector<Eigen::MatrixXcd> M = cartesianRepresentation(ir, o, A);
            Eigen::MatrixXcd all(3 * N, 0);
            for (int i = 0; i < int(ir.irrepMatrices.size()); ++i) {
                const auto& atoms = ir.basisVectors[i][o];
                for (size_t v = 0; v < (atoms.empty() ? 0 : atoms[0].size()); ++v) {
                    Eigen::VectorXcd psi(3 * N);
                    for (int t = 0; t < N; ++t)
                        psi.segment<3>(3 * t) = toCartesian.cast<cd>() * atoms[t][v];
                    all.conservativeResize(Eigen::NoChange, all.cols() + 1);
                    all.col(all.cols() - 1) = psi;
                    // P6 has one-dimensional irreps only: every atom's moment is a turned copy of the
                    // first atom's, times a phase, so all have the same length.
                    for (int t = 1; t < N; ++t)
                        EXPECT_NEAR(psi.segment<3>(3 * t).norm(), psi.segment<3>(0).norm(), 1e-9)
                            << "irrep " << i << " vector " << v << " atom " << t;
                    for (int j = 0; j < int(ir.irrepMatrices.size()); ++j) {
                        Eigen::VectorXcd proj = Eigen::VectorXcd::Zero(3 * N);
                        for (int g = 0; g < n; ++g)
                            proj += std::conj(ir.irrepMatrices[j][g].trace()) * (M[g] * psi);
                        proj *= double(ir.irrepMatrices[j][0].rows()) / n;
                        EXPECT_NEAR((proj - (i == j ? psi : Eigen::VectorXcd::Zero(3 * N))).norm(), 0, 1e-6)
                            << "irrep " << i << " vector " << v << " projected with " << j;
                    }
                }
            }
            EXPECT_EQ(all.cols(), 3 * N);
            EXPECT_EQ(all.colPivHouseholderQr().rank(), 3 * N);
        }
    }
}

TEST(IrrepsBasis, CellLengthsLeaveTheModesOfAConventionalSettingAsTheyAre)
{
    // Operations of a conventional setting mix only axes of equal length.
    const struct
    {
        const char* symbol;
        QStringList generators;
        V lengths;
    } rows[] = {{"P6", {"x-y,x,z"}, V(3, 3, 5)},
                {"P4/mmm", {"-x,-y,z", "-y,x,z", "-x,y,-z", "-x,-y,-z"}, V(4, 4, 7)},
                {"Pnma", {"-x+1/2,-y,z+1/2", "-x,y+1/2,-z", "-x,-y,-z"}, V(5.5, 7.7, 5.4)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.symbol);
        const auto p = makePhase(r.symbol, "P", group(r.generators), V::Zero(), {{"Fe", V(0.1, 0.2, 0.3), true}});
        const Irreps plain(p->spaceGroup, p->centringLetter, p->operators, p->propagationVector, p->sites,
                           p->cellAtoms, p->magneticSites);
        const Irreps withCell(p->spaceGroup, p->centringLetter, p->operators, p->propagationVector, p->sites,
                              p->cellAtoms, p->magneticSites, r.lengths);
        ASSERT_EQ(withCell.basisVectors.size(), plain.basisVectors.size());
        for (size_t i = 0; i < plain.basisVectors.size(); ++i)
            for (size_t o = 0; o < plain.basisVectors[i].size(); ++o)
                for (size_t t = 0; t < plain.basisVectors[i][o].size(); ++t) {
                    ASSERT_EQ(withCell.basisVectors[i][o][t].size(), plain.basisVectors[i][o][t].size());
                    for (size_t v = 0; v < plain.basisVectors[i][o][t].size(); ++v)
                        EXPECT_NEAR((withCell.basisVectors[i][o][t][v] - plain.basisVectors[i][o][t][v]).norm(), 0,
                                    1e-12);
                }
    }
}

// The analysis of an R phase on hexagonal axes reads the centring from its operations: the same little
// group, irreps and modes whatever name the phase carries (a table symbol, a magnetic symbol that names no
// axes, a number, a file's listed operations).
TEST(IrrepsBasis, AnRPhaseHasTheSameIrrepsWhateverItsName)
{
    SpaceGroupSymbols sg;
    sg.getGenerators("R-3m_RH2");
    ASSERT_EQ(sg.operators.size(), 36u);
    const QString names[] = {"R-3m", "R-3'm'", "166.100", "36 listed operations"};
    for (const V& k : {V(0, 0, 1.5), V(0, 0, 0), V(0.5, 0, 1)}) {
        SCOPED_TRACE(std::to_string(k(0)) + " " + std::to_string(k(1)) + " " + std::to_string(k(2)));
        const auto reference = makePhase("R-3m_RH2", "R", sg.operators, k, {{"Fe", V(0, 0, 0.15), true}});
        const Irreps expected = analyse(*reference);
        expectSymmetryAdaptedModes(expected);
        EXPECT_EQ(expected.reducedGroup.size(), 12u); // one operation for each of the three centred copies
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const auto p = makePhase(name, "R", sg.operators, k, {{"Fe", V(0, 0, 0.15), true}});
            const Irreps ir = analyse(*p);
            expectSymmetryAdaptedModes(ir);
            EXPECT_EQ(ir.reducedGroup.size(), expected.reducedGroup.size());
            ASSERT_EQ(ir.littleGroup.size(), expected.littleGroup.size());
            ASSERT_EQ(ir.irrepMatrices.size(), expected.irrepMatrices.size());
            ASSERT_EQ(ir.orbits.size(), expected.orbits.size());
            for (std::size_t o = 0; o < ir.orbits.size(); ++o)
                EXPECT_EQ(ir.orbits[o].size(), expected.orbits[o].size());
            for (std::size_t i = 0; i < ir.irrepMatrices.size(); ++i)
                for (std::size_t o = 0; o < ir.orbits.size(); ++o)
                    for (std::size_t a = 0; a < ir.orbits[o].size(); ++a) {
                        ASSERT_EQ(ir.basisVectors[i][o][a].size(), expected.basisVectors[i][o][a].size());
                        for (std::size_t v = 0; v < ir.basisVectors[i][o][a].size(); ++v)
                            EXPECT_LT((ir.basisVectors[i][o][a][v] - expected.basisVectors[i][o][a][v]).norm(), 1e-9);
                    }
        }
    }
}
