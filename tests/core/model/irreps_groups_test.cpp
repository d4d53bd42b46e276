// Group-theory invariants of the small irreducible representations on a table of space groups and
// propagation vectors: closure of the built groups, completeness (sum of squared dimensions equals the
// little-group order), orthonormal characters and the homomorphism rule with the lattice phase, checked
// here independently of the analysis' own tests.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "model/irreps.h"
#include "irreps_test_groups.h"
#include "symmetry/spacegroupsymbols.h"

using irreps_test::group;
using cd = std::complex<double>;

namespace {
// One space group with one propagation vector. The operations come from expanding generators with
// the centring letter; the name is handed to the analysis and labels failures, so it has to agree
// with the generators in setting and origin.
struct Case
{
    const char* name;
    QStringList generators;
    const char* letter;
    Eigen::Vector3d k;
    // Centring copies do not count towards the order: Fm-3m at k = 0 expects 48, although its cell
    // holds four lattice points.
    int expectedOrder;  // order of the little group, -1: not checked
    int expectedIrreps; // number of small irreps, -1: not checked
};

// The lists leave out the centring translations, so one list can serve several lattices through
// the letter: kP4mmm for P4/mmm and I4/mmm, kPm3m for Pm-3m, Fm-3m and Im-3m.
const QStringList kPnma{"-x+1/2,-y,z+1/2", "-x,y+1/2,-z", "-x,-y,-z"};
const QStringList kP4mmm{"-x,-y,z", "-y,x,z", "-x,y,-z", "-x,-y,-z"};
const QStringList kP42mnm{"-x,-y,z", "-y+1/2,x+1/2,z+1/2", "-x+1/2,y+1/2,-z+1/2", "-x,-y,-z"};
// The inversion is the unshifted -x,-y,-z, so the origin lies on an inversion centre and the table
// pairs this list with the _OC2 name. The same holds for kFd3m, kPn3m and kP4nmm; translations
// taken from the other origin choice would not fit these names.
const QStringList kI41amd{"-x,-y+1/2,z", "-y+1/4,x+3/4,z+1/4", "-x,y+1/2,-z", "-x,-y,-z"};
const QStringList kP63mmc{"-y,x-y,z", "-x,-y,z+1/2", "y,x,-z", "-x,-y,-z"};
// Written on hexagonal axes, where the threefold is -y,x-y,z; the table therefore names the _RH2
// setting and passes the letter R.
const QStringList kR3m{"-y,x-y,z", "y,x,-z", "-x,-y,-z"};
const QStringList kP23{"-x,-y,z", "-x,y,-z", "z,x,y"};
const QStringList kP213{"-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "z,x,y"};
const QStringList kPa3{"-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "z,x,y", "-x,-y,-z"};
const QStringList kPm3m{"-x,-y,z", "-x,y,-z", "z,x,y", "y,x,-z", "-x,-y,-z"};
const QStringList kFd3m{"-x+3/4,-y+1/4,z+1/2", "-x+1/4,y+1/2,-z+3/4", "z,x,y", "y+3/4,x+1/4,-z+1/2",
                        "-x,-y,-z"};
const QStringList kIa3d{"-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "z,x,y", "y+3/4,x+1/4,-z+1/4", "-x,-y,-z"};
const QStringList kPn3m{"-x+1/2,-y+1/2,z", "-x+1/2,y,-z+1/2", "z,x,y", "y,x,-z+1/2", "-x,-y,-z"};
const QStringList kPm3n{"-x,-y,z", "-x,y,-z", "z,x,y", "y+1/2,x+1/2,-z+1/2", "-x,-y,-z"};
const QStringList kP4232{"-x,-y,z", "-x,y,-z", "z,x,y", "y+1/2,x+1/2,-z+1/2"};
const QStringList kP4132{"-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "z,x,y", "y+3/4,x+1/4,-z+1/4"};
const QStringList kP4nmm{"-x+1/2,-y+1/2,z", "-y+1/2,x,z", "-x,y+1/2,-z", "-x,-y,-z"};
const QStringList kP41212{"-x,-y,z+1/2", "-y+1/2,x+1/2,z+1/4", "-x+1/2,y+1/2,-z+1/4"};
const QStringList kP6122{"-y,x-y,z+1/3", "-x,-y,z+1/2", "y,x,-z+1/3"};
const QStringList kCmcm{"-x,-y,z+1/2", "-x,y,-z+1/2", "-x,-y,-z"};
const QStringList kP21c{"-x,y+1/2,-z+1/2", "-x,-y,-z"};

using V = Eigen::Vector3d;
// Components of k multiply cell coordinates in exp(-2 pi i k.L), so 0.5 turns a unit translation
// along that axis into the factor -1.
const double h = 0.5;

// An order counts the rotations that keep k up to a reciprocal lattice vector. In Pnma the
// inversion takes (0.5, 0, 0) to (-0.5, 0, 0), a difference of one whole unit, so all 8 stay;
// (0.3, 0, 0) would differ by 0.6, and 4 remain. An irrep count must fit the sum of squared
// dimensions: 10 irreps at order 16 are eight of dimension 1 and two of dimension 2, while 2
// irreps at order 8 are both of dimension 2.
std::vector<Case> cases()
{
    // With centring, whole-number vectors need not be equivalent to zero or to each other. (1, 0,
    // 0) and (0, 0, 1) differ by (1, 0, -1), which is a reciprocal lattice vector for I (even sum)
    // but not for F (mixed parity), so (0, 0, 1) keeps all 48 operations in Im-3m and only 16 in
    // Fm-3m.
    return {
        {"P1", {}, "P", V(0.1, 0.2, 0.3), 1, 1},
        {"P-1", {"-x,-y,-z"}, "P", V(0, 0, 0), 2, 2},
        {"P-1", {"-x,-y,-z"}, "P", V(h, 0, h), 2, 2},
        {"P1121", {"-x,-y,z+1/2"}, "P", V(0, 0, h), 2, 2},
        {"P21/c", kP21c, "P", V(0, 0, 0), 4, 4},
        {"P21/c", kP21c, "P", V(0, h, 0), 4, -1},
        {"P21/c", kP21c, "P", V(h, 0, h), 4, -1},
        {"P21/c", kP21c, "P", V(0.2, 0, 0.1), 2, 2},
        {"Pnma", kPnma, "P", V(0, 0, 0), 8, 8},
        {"Pnma", kPnma, "P", V(h, 0, 0), 8, 2},
        {"Pnma", kPnma, "P", V(0, h, 0), 8, -1},
        {"Pnma", kPnma, "P", V(0, 0, h), 8, 2},
        {"Pnma", kPnma, "P", V(h, h, h), 8, -1},
        {"Pnma", kPnma, "P", V(0.3, 0, 0), 4, -1},
        {"Pnma", kPnma, "P", V(0, 0.25, 0), 4, -1},
        {"Pnma", kPnma, "P", V(0.1, 0.2, 0.3), 1, 1},
        {"P4/mmm", kP4mmm, "P", V(0, 0, 0), 16, 10},
        {"P4/mmm", kP4mmm, "P", V(h, h, 0), 16, 10},
        {"P4/mmm", kP4mmm, "P", V(0, 0, h), 16, 10},
        {"P4/mmm", kP4mmm, "P", V(h, 0, 0), 8, 8},
        {"P4/mmm", kP4mmm, "P", V(0, 0, 0.3), 8, 5},
        {"P42/mnm", kP42mnm, "P", V(0, 0, 0), 16, 10},
        {"P42/mnm", kP42mnm, "P", V(0, 0, h), 16, -1},
        {"P42/mnm", kP42mnm, "P", V(h, h, 0), 16, -1},
        {"P42/mnm", kP42mnm, "P", V(h, h, h), 16, -1},
        {"I4/mmm", kP4mmm, "I", V(0, 0, 0), 16, 10},
        {"I4/mmm", kP4mmm, "I", V(0, 0, 1), 16, 10},
        {"I41/amd_OC2", kI41amd, "I", V(0, 0, 0), 16, 10},
        {"I41/amd_OC2", kI41amd, "I", V(0, 0, 1), 16, -1},
        {"P63/mmc", kP63mmc, "P", V(0, 0, 0), 24, 12},
        {"P63/mmc", kP63mmc, "P", V(0, 0, h), 24, -1},
        {"P63/mmc", kP63mmc, "P", V(1.0 / 3, 1.0 / 3, 0), 12, -1},
        {"P63/mmc", kP63mmc, "P", V(h, 0, 0), 8, -1},
        {"R-3m_RH2", kR3m, "R", V(0, 0, 0), 12, 6},
        {"R-3m_RH2", kR3m, "R", V(0, 0, 1.5), 12, 6},
        {"P23", kP23, "P", V(0, 0, 0), 12, 4},
        {"P23", kP23, "P", V(h, h, h), 12, 4},
        {"P213", kP213, "P", V(0, 0, 0), 12, 4},
        {"P213", kP213, "P", V(h, h, h), 12, -1},
        {"Pa-3", kPa3, "P", V(0, 0, 0), 24, 8},
        {"Pm-3m", kPm3m, "P", V(0, 0, 0), 48, 10},
        {"Pm-3m", kPm3m, "P", V(h, h, h), 48, 10},
        {"Pm-3m", kPm3m, "P", V(h, 0, 0), 16, 10},
        {"Pm-3m", kPm3m, "P", V(0, h, 0), 16, 10},
        {"Pm-3m", kPm3m, "P", V(h, h, 0), 16, 10},
        {"Pm-3m", kPm3m, "P", V(0, 0.2, 0), 8, 5},
        {"Pm-3m", kPm3m, "P", V(0.2, 0.2, 0.2), 6, 3},
        {"Fm-3m", kPm3m, "F", V(0, 0, 0), 48, 10},
        {"Fm-3m", kPm3m, "F", V(0, 0, 1), 16, 10},
        {"Fd-3m_OC2", kFd3m, "F", V(0, 0, 0), 48, 10},
        {"Fd-3m_OC2", kFd3m, "F", V(0, 0, 1), 16, -1},
        {"Ia-3d", kIa3d, "I", V(0, 0, 0), 48, 10},
        {"Ia-3d", kIa3d, "I", V(0, 0, 1), 48, -1},
        {"Ia-3d", kIa3d, "I", V(h, h, h), 24, -1},
        {"Im-3m", kPm3m, "I", V(0, 0, 1), 48, 10},
        {"Im-3m", kPm3m, "I", V(h, h, 0), 8, -1},
        {"Pa-3", kPa3, "P", V(h, h, h), 24, -1},
        {"Pa-3", kPa3, "P", V(h, 0, 0), 8, -1},
        {"Pa-3", kPa3, "P", V(h, h, 0), 8, -1},
        {"Pn-3m_OC2", kPn3m, "P", V(h, h, h), 48, -1},
        {"Pn-3m_OC2", kPn3m, "P", V(h, 0, 0), 16, -1},
        {"Pn-3m_OC2", kPn3m, "P", V(h, h, 0), 16, -1},
        {"Pm-3n", kPm3n, "P", V(h, h, h), 48, -1},
        {"Pm-3n", kPm3n, "P", V(h, 0, 0), 16, -1},
        {"Pm-3n", kPm3n, "P", V(h, h, 0), 16, -1},
        {"P4232", kP4232, "P", V(h, h, h), 24, -1},
        {"P4132", kP4132, "P", V(h, h, h), 24, -1},
        {"P4132", kP4132, "P", V(0, 0, 0), 24, 5},
        {"P213", kP213, "P", V(h, 0, 0), 4, -1},
        {"P213", kP213, "P", V(h, h, 0), 4, -1},
        {"Fd-3m_OC2", kFd3m, "F", V(h, h, h), 12, -1},
        {"Fd-3m_OC2", kFd3m, "F", V(1, h, 0), 8, -1},
        {"Fd-3m_OC2", kFd3m, "F", V(0.3, 0.3, 0.3), 6, -1},
        {"P4/nmm_OC2", kP4nmm, "P", V(0, 0, 0), 16, 10},
        {"P4/nmm_OC2", kP4nmm, "P", V(h, h, 0), 16, -1},
        {"P4/nmm_OC2", kP4nmm, "P", V(h, 0, 0), 8, -1},
        {"P4/nmm_OC2", kP4nmm, "P", V(h, h, h), 16, -1},
        {"P4/nmm_OC2", kP4nmm, "P", V(0, 0, 0.2), 8, -1},
        {"P41212", kP41212, "P", V(0, 0, h), 8, -1},
        {"P41212", kP41212, "P", V(h, h, h), 8, -1},
        {"P6122", kP6122, "P", V(0, 0, h), 12, -1},
        {"P6122", kP6122, "P", V(1.0 / 3, 1.0 / 3, 0), 6, -1},
        {"P63/mmc", kP63mmc, "P", V(1.0 / 3, 1.0 / 3, h), 12, -1},
        {"P63/mmc", kP63mmc, "P", V(h, 0, h), 8, -1},
        {"Cmcm", kCmcm, "C", V(0, 0, 0), 8, 8},
        {"Cmcm", kCmcm, "C", V(0, 0, h), 8, -1},
        {"Cmcm", kCmcm, "C", V(1, 0, h), 8, -1},
        {"Cmcm", kCmcm, "C", V(0, 1, 0), 8, -1},
        {"I41/amd_OC2", kI41amd, "I", V(h, h, 0), 8, -1},
        {"I41/amd_OC2", kI41amd, "I", V(h, 0, h), 4, -1},
    };
}

// For every ordered pair (a, b): the element c that a*b is stored as, and the phase exp(-2 pi i k.L) of the
// lattice (or centring) translation L by which the product differs from it; c = -1 when none matches.
struct Product
{
    int c;
    cd phase;
};

// The result is row-major, n * n entries with the pair (a, b) at a * n + b; homomorphic relies on
// that layout.
std::vector<Product> products(const Irreps& ir)
{
    const int n = int(ir.littleGroup.size());
    std::vector<Product> out;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            const Symmetry_operator& ga = ir.littleGroup[a];
            const Symmetry_operator& gb = ir.littleGroup[b];
            const Eigen::Matrix3d R = ga.rotation * gb.rotation;
            // Operation b acts first, so its translation is turned by a's rotation before a's own
            // is added.
            const Eigen::Vector3d t = ga.rotation * gb.translation + ga.translation;
            // A pair without a match keeps c = -1 and phase 0; homomorphic then fails, and the
            // phases no longer count as trivial.
            Product p{-1, 0};
            for (int i = 0; i < n && p.c < 0; ++i) {
                if ((ir.littleGroup[i].rotation - R).norm() > 1e-9) continue;
                const Eigen::Vector3d L = t - ir.littleGroup[i].translation;
                std::vector<Eigen::Vector3d> shifts{Eigen::Vector3d::Zero()};
                for (const Eigen::Vector3d& cv : irreps_test::centringVectors(ir.centringLetter))
                    shifts.push_back(cv);
                for (const Eigen::Vector3d& cv : shifts) {
                    const Eigen::Vector3d f = L - cv;
                    // L is a lattice translation if it is whole-numbered after one of the shifts
                    // is taken off; rounding to the nearest integer also accepts values just below
                    // one, such as 0.9999999.
                    if ((f - f.array().round().matrix()).norm() < 1e-6) {
                        p = {i, std::polar(1.0, -2 * M_PI * ir.propagationVector.dot(L))};
                        break;
                    }
                }
            }
            out.push_back(p);
        }
    return out;
}

// D(a) D(b) = exp(-2 pi i k.L) D(ab).
bool homomorphic(const Irreps& ir, const std::vector<Product>& prod, const Irreps::Rep& rep)
{
    const int n = int(ir.littleGroup.size());
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            const Product& p = prod[size_t(a * n + b)];
            if (p.c < 0) return false;
            // Example: in Pnma the operation -x+1/2,-y,z+1/2 applied twice is the identity moved
            // by (0, 0, 1). At k = (0, 0, 0.5) the phase is -1, so its matrix must square to minus
            // the unit matrix.
            if ((rep[a] * rep[b] - p.phase * rep[p.c]).norm() > 1e-6) return false;
        }
    return true;
}

// Completeness, orthonormal characters and the homomorphism rule; when every product phase is 1 (k = 0,
// or no translation of the little group matters for k) also one irrep per class.
void expectValidIrreps(const Irreps& ir, int expectedIrreps)
{
    EXPECT_TRUE(ir.analysisErrors.isEmpty()) << ir.analysisErrors.join(" | ").toStdString();
    const int n = int(ir.littleGroup.size());
    // A failed ASSERT leaves only this helper, so the caller's loop goes on with its next case;
    // without it the accesses to element 0 below would run on an empty group.
    ASSERT_GT(n, 0);
    EXPECT_EQ(ir.littleGroup[0].rotation, Eigen::Matrix3d::Identity());
    EXPECT_EQ(ir.littleGroup[0].translation.norm(), 0.0);
    const std::vector<Product> prod = products(ir);
    bool trivialPhases = true;
    for (const Product& p : prod)
        if (std::abs(p.phase - 1.0) > 1e-9) trivialPhases = false;
    int squares = 0;
    for (const auto& rep : ir.irrepMatrices) {
        // homomorphic indexes rep with little-group indices, so a list of another length must stop
        // here.
        ASSERT_EQ(int(rep.size()), n);
        squares += int(rep[0].rows() * rep[0].rows());
        EXPECT_TRUE(homomorphic(ir, prod, rep));
    }
    // A missing irrep makes the sum too small, a duplicate makes it too large.
    EXPECT_EQ(squares, n);
    if (expectedIrreps > 0) {
        EXPECT_EQ(int(ir.irrepMatrices.size()), expectedIrreps);
    }
    // With trivial phases the irreps are the ordinary ones of the point group of k, as many as its
    // classes. Other phases break this: Pnma at (0.5, 0, 0) has the commutative group mmm with
    // eight classes, yet only two irreps.
    if (trivialPhases) {
        EXPECT_EQ(ir.irrepMatrices.size(), ir.classes.size());
    }
    for (size_t i = 0; i < ir.irrepMatrices.size(); ++i)
        for (size_t j = 0; j < ir.irrepMatrices.size(); ++j) {
            cd s = 0;
            for (int g = 0; g < n; ++g)
                s += ir.irrepMatrices[i][g].trace() * std::conj(ir.irrepMatrices[j][g].trace());
            // The diagonal value 1 shows that a representation is irreducible, since a sum of two
            // different irreps would give 2; the zeros elsewhere show that no two are equivalent.
            EXPECT_NEAR(std::abs(s / double(n) - (i == j ? 1.0 : 0.0)), 0.0, 1e-6) << i << " " << j;
        }
}
} // namespace

// Closure is a precondition of the other checks: in a set that is not closed some product finds no
// partner. Testing it separately tells a wrong generator list from a wrong analysis.
TEST(IrrepsGroups, BuiltGroupsAreClosed)
{
    for (const Case& c : cases())
        EXPECT_TRUE(irreps_test::isClosed(group(c.generators, c.letter))) << c.name;
}

TEST(IrrepsGroups, SmallIrrepsAreCompleteOrthonormalRepresentations)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + " k = " + std::to_string(c.k(0)) + " " + std::to_string(c.k(1)) +
                     " " + std::to_string(c.k(2)));
        // No sites, cell atoms or magnetic sites are passed; the little group and its irreps
        // depend on the operations and k alone.
        const Irreps ir(c.name, c.letter, group(c.generators, c.letter), c.k, {}, {}, {});
        if (c.expectedOrder > 0) {
            EXPECT_EQ(int(ir.littleGroup.size()), c.expectedOrder);
        }
        expectValidIrreps(ir, c.expectedIrreps);
    }
}

// Every tabulated space group and setting, at the centre, zone-boundary points, lines and a general point.
TEST(IrrepsGroups, EverySpaceGroupAtSpecialAndGeneralPoints)
{
    const std::vector<V> ks{V(0, 0, 0),
                            V(h, 0, 0),
                            V(0, h, 0),
                            V(0, 0, h),
                            V(h, h, 0),
                            V(h, 0, h),
                            V(0, h, h),
                            V(h, h, h),
                            V(1, 0, 0),
                            V(0, 0, 1),
                            V(1, h, 0),
                            V(1.0 / 3, 1.0 / 3, 0),
                            V(1.0 / 3, 1.0 / 3, h),
                            V(0.1, 0.2, 0.3),
                            V(0, 0, 0.3),
                            V(0.3, 0, 0),
                            V(0.25, 0.25, 0.25),
                            V(h, h, 0.25),
                            V(0, h, 0.2),
                            V(0.75, 0.75, 0),
                            V(0.25, 1, 0.25),
                            V(h, 0, 0.3),
                            V(0.1, 0.1, 0),
                            V(1.0 / 3, 1.0 / 3, 0.2),
                            V(0.2, 0.2, 0.2),
                            V(h, h, 1.5)};
    for (const QByteArray& key : SpaceGroupSymbols::getGroups()) {
        SpaceGroupSymbols sg;
        // getGenerators fills sg.operators with the full operation list, so no expansion by group
        // is needed here.
        sg.getGenerators(QString(key));
        for (const V& k : ks) {
            SCOPED_TRACE(key.toStdString() + " k = " + std::to_string(k(0)) + " " + std::to_string(k(1)) +
                         " " + std::to_string(k(2)));
            // The key's first character serves as the centring letter. With -1 no irrep count is
            // compared; completeness, orthogonality and the product rule still are.
            expectValidIrreps(Irreps(QString(key), QString(key.at(0)), sg.operators, k, {}, {}, {}), -1);
        }
    }
}
