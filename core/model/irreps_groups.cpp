// Group stages of the representation analysis: reduced group, little group and its re-ordering,
// multiplication table, conjugacy classes, subgroup tests, centred copies and product phases.

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "irreps.h"
#include "irreps_internal.h"
#include "symmetry/rotmats.h"

namespace {
using irreps_detail::kPi;
using irreps_detail::kTol;

using V3 = Eigen::Vector3d;

using irreps_detail::latticeDistance;
using irreps_detail::singleShift;
using M3 = Eigen::Matrix3d;

// Rounding noise just below 1 taken back to 0, for translations of operations built here.
V3 cleaned(V3 t)
{
    // Acts within 1e-9 of 1 only; other values, negative ones included, pass unchanged.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t(i) - 1.0) < 1e-9) t(i) = 0.0;
    return t;
}

// Maps 1.25 to 0.25 and -0.25 to 0.75. A negative value no larger than kTol in size is kept, since
// adding 1 would move a rounded zero to the far side of the cell.
double wrapCoordinate(double x)
{
    if (x < -kTol || x >= 0.999999) return x - std::floor(x);
    return x;
}

V3 wrap(V3 r)
{
    for (int i = 0; i < 3; ++i)
        r(i) = wrapCoordinate(r(i));
    return r;
}

// The translation itself and, for F and I lattices, the translation minus each centring vector.
std::vector<V3> centringCandidates(const V3& t, const QString& letter)
{
    // The unshifted translation comes first. Under the other centring letters it is the only
    // candidate.
    std::vector<V3> out{t};
    std::vector<V3> shifts;
    if (letter == "F")
        shifts = {V3(0.5, 0.5, 0), V3(0.5, 0, 0.5), V3(0, 0.5, 0.5)};
    else if (letter == "I")
        shifts = {V3(0.5, 0.5, 0.5)};
    for (const V3& s : shifts) {
        // Coordinates that fall below zero are raised by one cell, so t is expected within the
        // cell. For I, (0.25, 0.75, 0.5) becomes (-0.25, 0.25, 0) and then (0.75, 0.25, 0).
        V3 c = t - s;
        for (int i = 0; i < 3; ++i)
            if (c(i) < -kTol) c(i) += 1.0;
        out.push_back(c);
    }
    return out;
}

// Exact comparison without tolerance. It relies on entries whose products carry no rounding, such
// as the integers 0, 1 and -1 of rotations on crystal axes.
bool sameRotation(const M3& a, const M3& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a(i, j) != b(i, j)) return false;
    return true;
}

// Built once, on the first call, and returned by reference. The suffixes are part of the symbols:
// the _RH1 and _RH2 forms of a rhombohedral group stand in different systems.
const std::vector<std::pair<QString, QStringList>>& systemTable()
{
    static const std::vector<std::pair<QString, QStringList>> table = {
        {"triclinic", QString("P1 P-1").split(' ')},
        {"monoclinic_b",
         QString("P2 P21 C2 A121 I121 Pm Pc P1n1 P1a1 Cm A1m1 I1m1 Cc A1n1 I1a1 P2/m P21/m C2/m A12/m1 "
                 "I12/m1 P2/c P12/n1 P12/a1 P21/c P21/n P121/n1 P121/a1 C2/c A12/n1 I12/a1 I2/c")
             .split(' ')},
        {"monoclinic_c",
         QString("P112 P1121 A112 B112 I112 P11m P11a P11n P11b A11m B11m I11m A11a B11n I11b P112/m "
                 "P1121/m A112/m B112/m I112/m P112/a P112/n P112/b P1121/a P1121/n P1121/b A112/a "
                 "B112/n I112/b")
             .split(' ')},
        {"orthorhombic",
         QString("P222 P2221 P21212 P212121 C2221 C222 F222 I222 I212121 Pmm2 Pmc21 Pcc2 Pma2 Pca21 Pnc2 "
                 "Pmn21 Pba2 Pna21 Pbn21 Pnn2 Cmm2 Cmc21 Ccc2 Amm2 Abm2 Aem2 Ama2 Aba2 Aea2 Fmm2 Fdd2 "
                 "Imm2 Iba2 Ima2 Ibm2 Pmmm Pnnn_OC1 Pnnn_OC2 Pccm Pban_OC1 Pban_OC2 Pmma Pnna Pmna Pcca "
                 "Pbam Pccn Pbcm Pnnm Pmmn_OC1 Pmmn_OC2 Pbcn Pbca Pnma Pnam Pbnm Pcmn Cmcm Cmca Cmce "
                 "Bmab Bmeb Cmmm Cccm Cmma Cmme Ccca_OC1 Ccca_OC2 Ccce_OC1 Ccce_OC2 Fmmm Fddd_OC1 "
                 "Fddd_OC2 Immm Ibam Ibca Imma")
             .split(' ')},
        {"tetragonal",
         QString("P4 P41 P42 P43 I4 I41 P-4 I-4 P4/m P42/m P4/n_OC1 P4/n_OC2 P42/n_OC1 P42/n_OC2 I4/m "
                 "I41/a_OC1 I41/a_OC2 P422 P4212 P4122 P41212 P4222 P42212 P4322 P43212 I422 I4122 "
                 "P4mm P4bm P42cm P42nm P4cc P4nc P42mc P42bc I4mm I4cm I41md I41cd P-42m P-42c P-421m "
                 "P-421c P-4m2 P-4c2 P-4b2 P-4n2 I-4m2 I-4c2 I-42m I-42d P4/mmm P4/mcc P4/nbm_OC1 "
                 "P4/nbm_OC2 P4/nnc_OC1 P4/nnc_OC2 P4/mbm P4/mnc P4/nmm_OC1 P4/nmm_OC2 P4/ncc_OC1 "
                 "P4/ncc_OC2 P42/mmc P42/mcm P42/nbc_OC1 P42/nbc_OC2 P42/nnm_OC1 P42/nnm_OC2 P42/mbc "
                 "P42/mnm P42/nmc_OC1 P42/nmc_OC2 P42/ncm_OC1 P42/ncm_OC2 I4/mmm I4/mcm I41/amd_OC1 "
                 "I41/amd_OC2 I41/acd_OC1 I41/acd_OC2")
             .split(' ')},
        {"trigonal_H",
         QString("P3 P31 P32 R3_RH2 P-3 R-3_RH2 P312 P321 P3112 P3121 P3212 P3221 R32_RH2 P3m1 P31m P3c1 "
                 "P31c R3m_RH2 R3c_RH2 P-31m P-31c P-3m1 P-3c1 R-3m_RH2 R-3c_RH2")
             .split(' ')},
        {"trigonal_R", QString("R3_RH1 R-3_RH1 R32_RH1 R3m_RH1 R3c_RH1 R-3m_RH1 R-3c_RH1").split(' ')},
        {"hexagonal",
         QString("P6 P61 P65 P62 P64 P63 P-6 P6/m P63/m P622 P6122 P6522 P6222 P6422 P6322 P6mm P6cc "
                 "P63cm P63mc P-6m2 P-6c2 P-62m P-62c P6/mmm P6/mcc P63/mcm P63/mmc")
             .split(' ')},
        {"cubic",
         QString("P23 F23 I23 P213 I213 Pm-3 Pn-3_OC1 Pn-3_OC2 Fm-3 Fd-3_OC1 Fd-3_OC2 Im-3 Pa-3 Ia-3 P432 "
                 "P4232 F432 F4132 I432 P4332 P4132 I4132 P-43m F-43m I-43m P-43n F-43c I-43d Pm-3m "
                 "Pn-3n_OC1 Pn-3n_OC2 Pm-3n Pn-3m_OC1 Pn-3m_OC2 Fm-3m Fm-3c Fd-3m_OC1 Fd-3m_OC2 "
                 "Fd-3c_OC1 Fd-3c_OC2 Im-3m Ia-3d")
             .split(' ')},
    };
    return table;
}
} // namespace

// --- centred copies and phases --------------------------------------------------------------------------

Eigen::Matrix<double, 3, 4> Irreps::getCenteredAtoms(Eigen::Vector3d r, int sign) const
{
    // The result has four columns whatever the centring, so callers can loop over them without
    // knowing the lattice. Unused places repeat a copy: for P all four columns are equal, for C
    // the last three, and for R the last repeats the second.
    V3 c[3] = {V3::Zero(), V3::Zero(), V3::Zero()};
    if (centringLetter == "A") {
        c[0] = c[1] = c[2] = V3(0, 0.5, 0.5);
    } else if (centringLetter == "B") {
        c[0] = c[1] = c[2] = V3(0.5, 0, 0.5);
    } else if (centringLetter == "C") {
        c[0] = c[1] = c[2] = V3(0.5, 0.5, 0);
    } else if (centringLetter == "I") {
        c[0] = c[1] = c[2] = V3(0.5, 0.5, 0.5);
    } else if (centringLetter == "F") {
        c[0] = V3(0.5, 0.5, 0);
        c[1] = V3(0.5, 0, 0.5);
        c[2] = V3(0, 0.5, 0.5);
    } else if (centringLetter == "R" && irreps_detail::centredOnHexagonalAxes(operators)) {
        c[0] = V3(1.0 / 3, 2.0 / 3, 2.0 / 3);
        c[1] = V3(2.0 / 3, 1.0 / 3, 1.0 / 3);
        c[2] = V3(1.0 / 3, 2.0 / 3, 2.0 / 3);
    }
    Eigen::Matrix<double, 3, 4> out;
    out.col(0) = wrap(r);
    // sign = -1 subtracts the centring vector. For C, (0.75, 0.25, 0.1) becomes (0.25, -0.25, 0.1)
    // and is wrapped to (0.25, 0.75, 0.1).
    for (int i = 0; i < 3; ++i)
        out.col(i + 1) = wrap(r + double(sign) * c[i]);
    return out;
}

std::complex<double> Irreps::getPhase(int a, int b, int c) const
{
    const int n = int(littleGroup.size());
    // An index of -1 comes from an unmatched product. NaN then spreads through the matrices and
    // makes later tolerance tests false, so the error cannot pass for a valid phase.
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
        return std::complex<double>(std::nan(""), std::nan(""));
    const Symmetry_operator& ga = littleGroup[a];
    const Symmetry_operator& gb = littleGroup[b];
    const Symmetry_operator& gc = littleGroup[c];
    // k times the translation of c minus that of the product a b. For a twofold screw along x with
    // t = (0.5, 0, 0) and k = (0.5, 0, 0), the square has translation (1, 0, 0); against the
    // identity x is -0.5 and the phase is -1.
    const double x = propagationVector.dot(gc.translation - (ga.rotation * gb.translation + ga.translation));
    return std::polar(1.0, -2.0 * kPi * x);
}

// --- reduced group and little group --------------------------------------------------------------------

void Irreps::createReducedGroup()
{
    // Must run before createLittleGroup, which selects from reducedOperators. Calling it again
    // starts afresh, because the three lists are cleared.
    reducedGroup.clear();
    fullGroup.clear();
    reducedOperators.clear();
    std::vector<V3> shifts;
    if (centringLetter == "A")
        shifts = {V3(0, 0.5, 0.5)};
    else if (centringLetter == "B")
        shifts = {V3(0.5, 0, 0.5)};
    else if (centringLetter == "C")
        shifts = {V3(0.5, 0.5, 0)};
    else if (centringLetter == "I")
        shifts = {V3(0.5, 0.5, 0.5)};
    else if (centringLetter == "F")
        shifts = {V3(0.5, 0.5, 0), V3(0.5, 0, 0.5), V3(0, 0.5, 0.5)};
    else if (centringLetter == "R" && irreps_detail::centredOnHexagonalAxes(operators))
        shifts = {V3(1.0 / 3, 2.0 / 3, 2.0 / 3), V3(2.0 / 3, 1.0 / 3, 1.0 / 3)};
    // One operation per coset of the centring translations, the first of each: a table's list holds them
    // first and their centred copies after, a file's list (kept as listed) in any order.
    const auto copyOf = [&shifts](const Symmetry_operator& a, const Symmetry_operator& b) {
        // Copies must share the rotation and differ in translation by a centring vector up to
        // whole cells. It does not matter which copy comes first, because the negative of a
        // centring vector is again one modulo the lattice: minus (1/3, 2/3, 2/3) is equivalent to
        // (2/3, 1/3, 1/3).
        if (!sameRotation(a.rotation, b.rotation)) return false;
        for (const V3& c : shifts) {
            const V3 d = a.translation + c - b.translation;
            if ((d - d.array().round().matrix()).cwiseAbs().maxCoeff() < kTol) return true;
        }
        return false;
    };
    for (const Symmetry_operator& op : operators) {
        // fullGroup keeps each operation, centred copies included; the reduced lists get the first
        // of each set. Without centring the shift list is empty and nothing is dropped.
        fullGroup.push_back(op);
        if (std::any_of(reducedGroup.begin(), reducedGroup.end(),
                        [&](const Symmetry_operator& kept) { return copyOf(kept, op); }))
            continue;
        reducedGroup.push_back(op);
        reducedOperators.push_back(op);
    }
}

void Irreps::createLittleGroup()
{
    littleGroup.clear();
    const V3& k = propagationVector;
    for (const Symmetry_operator& op : reducedOperators) {
        // Wave vectors transform with the inverse transpose of the rotation that acts on
        // direct-space coordinates. An operation belongs to the little group if it changes k by a
        // reciprocal lattice vector.
        const V3 kp = op.rotation.transpose().inverse() * k;
        const V3 d = kp - k;
        bool integral = true;
        for (int i = 0; i < 3 && integral; ++i) {
            double ip;
            const double fp = std::modf(d(i), &ip);
            if (std::fabs(fp) >= kTol) integral = false;
        }
        if (!integral) continue;
        const int gx = makeInt(d(0)), gy = makeInt(d(1)), gz = makeInt(d(2));
        // Starts false, so a centring letter that none of the branches names leaves the little
        // group empty.
        bool accept = false;
        // In a centred cell not every integer triple is a reciprocal lattice vector; the
        // reflection conditions decide. For I, (1, 0, 0) has an odd sum and is refused, while (1,
        // 1, 0) is accepted. Negative remainders do no harm, as the test is against zero.
        if (centringLetter == "A")
            accept = (gy + gz) % 2 == 0;
        else if (centringLetter == "B")
            accept = (gx + gz) % 2 == 0;
        else if (centringLetter == "C")
            accept = (gx + gy) % 2 == 0;
        else if (centringLetter == "I")
            accept = (gx + gy + gz) % 2 == 0;
        else if (centringLetter == "F")
            accept = (gx + gy) % 2 == 0 && (gx + gz) % 2 == 0 && (gy + gz) % 2 == 0;
        else if (centringLetter == "R")
            accept = irreps_detail::centredOnHexagonalAxes(operators) ? (-gx + gy + gz) % 3 == 0 : true;
        else if (centringLetter == "P")
            accept = true;
        if (accept) littleGroup.push_back(op);
    }

    // Re-ordering: generators first, then their products with the extra generators, so that the
    // halving chain of the irrep generator runs through leading parts of the list.
    const QString system = getSystem(spaceGroup);
    const int n = int(littleGroup.size());
    // At k = 0 the listed order is kept.
    if (n == 0 || k.norm() <= kTol) return;
    std::vector<int> generators{0};
    std::vector<int> extras;
    if (system == "cubic") {
        bool tetrahedral = false;
        if (n >= 12)
            tetrahedral = isTetrahedralGroup(
                std::vector<Symmetry_operator>(littleGroup.begin(), littleGroup.begin() + 12));
        int h = 0;
        // Counts the coordinates of k at +0.5 or -0.5. Re-ordering is done for one or two of them;
        // with none or three the order stays.
        for (int i = 0; i < 3; ++i)
            if (std::fabs(std::fabs(k(i)) - 0.5) < kTol) ++h;
        // A tetrahedral leading part must stay in place, since the base matrices are tied to its
        // order.
        if (tetrahedral || (h != 1 && h != 2)) return;
        if (n != 8 && n != 16) return;
        if (n == 8 && littleGroup[4].symbol == "-1") return;
        // Axes along these six face diagonals are passed over, so such an operation becomes
        // neither a generator nor an extra.
        const V3 skip[6] = {V3(1, 1, 0), V3(1, -1, 0), V3(1, 0, 1), V3(-1, 0, 1), V3(0, 1, 1), V3(0, 1, -1)};
        for (int j = 1; j < n && generators.size() < 4; ++j) {
            const V3& a = littleGroup[j].axis;
            bool skipped = false;
            for (const V3& s : skip)
                if ((a - s).norm() < kTol) skipped = true;
            if (skipped) continue;
            // Clamped so that rounding just beyond 1 does not turn a parallel axis into NaN.
            double c = a.dot(k) / a.norm() / k.norm();
            if (c > 1.0) c = 1.0;
            if (c < -1.0) c = -1.0;
            const double theta = std::acos(c);
            // With one half coordinate the axis must be parallel to k, with two perpendicular to
            // it. For k = (0, 0.5, 0) the axis (0, 1, 0) has angle 0 and qualifies; for k = (0.5,
            // 0.5, 0) the axis (0, 0, 1) has angle pi/2 and qualifies.
            const bool isGenerator = h == 1 ? theta < kTol : std::fabs(theta - kPi / 2) < kTol;
            if (isGenerator)
                generators.push_back(j);
            else if (extras.empty())
                extras.push_back(j);
        }
    } else if (system == "tetragonal") {
        // Collects operations about the z axis by symbol, up to four with the identity. The first
        // operation of another kind is kept as the extra generator.
        for (int j = 1; j < n && generators.size() < 4; ++j) {
            const QString& s = littleGroup[j].symbol;
            if (s == "2z" || s == "21z" || s.startsWith("4") || s.startsWith("-4"))
                generators.push_back(j);
            else if (extras.empty())
                extras.push_back(j);
        }
    } else {
        return;
    }
    // The halving scheme needs a leading part of exactly four; with fewer the original order is
    // left untouched.
    if (generators.size() != 4) return;
    // Generators are found in ascending order, so a last index of 3 means they are elements 0 to 3
    // and the search ended before it met an extra. Element 4, the first beyond them, then takes
    // that role.
    if (generators[3] == 3 && n > 4) extras.push_back(4);
    // Sixteen elements need a second doubling, 4 to 8 to 16, and therefore a second extra.
    if (n == 16) extras.push_back(8);

    std::vector<Symmetry_operator> list;
    for (int g : generators)
        list.push_back(littleGroup[g]);
    for (int e : extras) {
        const Symmetry_operator& ge = littleGroup[e];
        // The list grows while it is walked, and size() is read anew each time, so products with
        // the added elements are tried as well. The test for presence ends the growth once the
        // list is closed under the extra.
        for (size_t gi = 0; gi < list.size(); ++gi) {
            const M3 R = ge.rotation * list[gi].rotation;
            const V3 t = ge.rotation * list[gi].translation + ge.translation;
            // A product may equal a listed operation only after a centring shift, so each copy of
            // its translation is compared.
            const Eigen::Matrix<double, 3, 4> copies = getCenteredAtoms(t, -1);
            bool present = false;
            for (size_t m = 0; m < list.size() && !present; ++m) {
                if (!sameRotation(list[m].rotation, R)) continue;
                for (int c = 0; c < 4 && !present; ++c)
                    if (latticeDistance(list[m].translation, copies.col(c)) < kTol) present = true;
            }
            // The product is rebuilt from rotation and translation, with the translation wrapped
            // into the cell and values next to 1 set to 0.
            if (!present) list.push_back(Symmetry_operator(R, cleaned(copies.col(0)), 1));
        }
    }
    // Indices into the old order are invalid from here on, so the multiplication table and the
    // classes have to be built afterwards.
    littleGroup = list;
}

// The symbol must equal a table entry in full, suffix included. An unknown one gives "none", for
// which createLittleGroup keeps the listed order.
QString Irreps::getSystem(QString symbol)
{
    for (const auto& entry : systemTable())
        if (entry.second.contains(symbol)) return entry.first;
    return "none";
}

// Judged by the rotation parts: the identity, three twofold and eight threefold rotations. Screw
// components do not matter, so that the groups built on 2_1 and 3_1 axes (P2_13, Pa-3, I2_13, ...) get the
// same base representations, whose lattice phases z1, z2 account for the screws.
bool Irreps::isTetrahedralGroup(std::vector<Symmetry_operator> operations)
{
    if (operations.size() != 12) return false;
    int ones = 0, twos = 0, threes = 0;
    for (const Symmetry_operator& op : operations) {
        // The determinant is tested first because an improper operation can have the same trace as
        // a rotation: a mirror has trace 1, like a fourfold rotation.
        const double det = op.rotation.determinant();
        // The trace of a rotation is 1 + 2 cos(angle) on any axes: 3 for the identity, -1 for
        // twofold, 0 for threefold. Fourfold (1) and sixfold (2) rotations end the test.
        const double trace = op.rotation.trace();
        if (std::fabs(det - 1.0) > 1e-6) return false;
        if (std::fabs(trace - 3.0) < 1e-6)
            ++ones;
        else if (std::fabs(trace + 1.0) < 1e-6)
            ++twos;
        else if (std::fabs(trace) < 1e-6)
            ++threes;
        else
            return false;
    }
    return ones == 1 && twos == 3 && threes == 8;
}

// --- multiplication table and classes ------------------------------------------------------------------

void Irreps::createMultTable()
{
    // Entry (i, j) is the index of element i times element j. Indices refer to the current order
    // of littleGroup, so a re-ordering calls for a new table. -1 stays where no element matches.
    const int n = int(littleGroup.size());
    multiplicationTable = Eigen::MatrixXi::Constant(n, n, -1);
    int unmatched = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const M3 R = littleGroup[i].rotation * littleGroup[j].rotation;
            // Product of two operations: first j, then i, so the translation of j is rotated by i
            // before that of i is added.
            const V3 t = littleGroup[i].rotation * littleGroup[j].translation + littleGroup[i].translation;
            // The little group holds one operation per set of centred copies, so a product is
            // looked up under each centring shift as well.
            const Eigen::Matrix<double, 3, 4> copies = getCenteredAtoms(t, -1);
            for (int l = 0; l < n; ++l) {
                if (!sameRotation(littleGroup[l].rotation, R)) continue;
                bool match = false;
                for (int c = 0; c < 4 && !match; ++c)
                    if (latticeDistance(copies.col(c), littleGroup[l].translation) < kTol) match = true;
                if (match) {
                    multiplicationTable(i, j) = l;
                    break;
                }
            }
            if (multiplicationTable(i, j) < 0) ++unmatched;
        }
    }
    // An unmatched product means the operations do not form a group modulo the lattice; taking it for
    // the identity would build wrong representations without notice.
    if (unmatched > 0)
        analysisErrors << QString("The little group is not closed: %1 products of its elements match no "
                                  "element.")
                              .arg(unmatched);
}

void Irreps::createClasses()
{
    // The first class is the identity alone. Each later element joins the first class whose
    // leading member is conjugate to it, or opens a new one. Comparing with one member is enough
    // because conjugacy is an equivalence relation.
    classes.clear();
    classes.push_back({0});
    const int n = int(littleGroup.size());
    if (n <= 1) return;
    for (int c = 1; c < n; ++c) {
        const Symmetry_operator& gc = littleGroup[c];
        bool placed = false;
        for (auto& cls : classes) {
            const int x = cls[0];
            const M3& Rx = littleGroup[x].rotation;
            const V3& tx = littleGroup[x].translation;
            for (int b = 0; b < n && !placed; ++b) {
                // These two cases can be left out: conjugating x by itself returns x, and c x c^-1
                // = c would mean x = c.
                if (b == x || b == c) continue;
                const M3& Rb = littleGroup[b].rotation;
                const V3& tb = littleGroup[b].translation;
                const M3 Rbi = Rb.inverse();
                const M3 R = Rb * Rx * Rbi;
                if (!sameRotation(R, gc.rotation)) continue;
                // Translation of b x b^-1, worked from the inside: the inverse of b has
                // translation -Rb^-1 tb, then x and b are applied to it.
                const V3 t = singleShift(V3(Rb * (Rx * (-Rbi * tb) + tx) + tb));
                for (const V3& cand : centringCandidates(t, centringLetter))
                    if (latticeDistance(cand, gc.translation) < kTol) placed = true;
            }
            if (placed) {
                cls.push_back(c);
                break;
            }
        }
        if (!placed) classes.push_back({c});
    }
}

// Takes from group only its size m and works on the first m rows of the multiplication table, so
// group must be the leading part of the little group. The result maps each element to its
// exponent, and the identity gets m. An empty map means not cyclic.
QMap<int, int> Irreps::isCyclicSubgroup(std::vector<Symmetry_operator> group)
{
    QMap<int, int> result;
    const int m = int(group.size());
    if (m <= 1 || multiplicationTable.rows() < m || multiplicationTable.cols() < m) return result;
    for (int i = 1; i < m; ++i) {
        result.clear();
        result.insert(i, 1);
        int e = i;
        bool broken = false;
        for (int p = 2; p <= m; ++p) {
            // Next power of element i. An insert with a known key does not enlarge the map, so for
            // m = 4 an element of order two ends with the keys of itself and the identity, size 2,
            // and is passed over.
            e = multiplicationTable(e, i);
            if (e < 0 || e >= m) { // unmatched product or one outside the subgroup
                broken = true;
                break;
            }
            result.insert(e, p);
        }
        if (!broken && result.size() == m) return result;
    }
    result.clear();
    return result;
}

// Both arguments must be leading parts of the little group, as the inverses come from its table.
// Returning false makes createIrrepsNeto stop halving at the larger group.
bool Irreps::isNormalSubgroup(std::vector<Symmetry_operator> subgroup, std::vector<Symmetry_operator> group)
{
    if (subgroup.empty()) return true;
    const int n = int(group.size());
    if (multiplicationTable.rows() < n || multiplicationTable.cols() < n) return false;
    for (const Symmetry_operator& h : subgroup) {
        // Conjugation is tested with the second half of group alone; if subgroup is the first
        // half, its own elements cannot lead out of it.
        for (int j = n / 2; j < n; ++j) {
            int inv = -1;
            // The inverse is the element whose product with j is the identity, index 0.
            for (int k = 0; k < n; ++k)
                if (multiplicationTable(j, k) == 0) inv = k;
            if (inv < 0) return false; // no inverse: the table does not describe a group
            const Symmetry_operator& g = group[j];
            const Symmetry_operator& gi = group[inv];
            const M3 R = g.rotation * h.rotation * gi.rotation;
            // Translation of g h g^-1, up to a lattice vector because the stored inverse may
            // differ from the true one by such a vector. It is wrapped into the cell before the
            // comparison.
            V3 t = g.rotation * (h.rotation * gi.translation + h.translation) + g.translation;
            for (int i = 0; i < 3; ++i)
                t(i) = wrapCoordinate(t(i));
            bool inSubgroup = false;
            for (const V3& cand : centringCandidates(t, centringLetter)) {
                const Symmetry_operator conj(R, cleaned(cand), 1);
                // Membership is decided by the symbol of the rebuilt operation, not by comparing
                // matrices and translations.
                for (const Symmetry_operator& member : subgroup)
                    if (member.symbol == conj.symbol) inSubgroup = true;
                if (inSubgroup) break;
            }
            // One conjugate outside the subgroup is enough to refuse it.
            if (!inSubgroup) return false;
        }
    }
    return true;
}
