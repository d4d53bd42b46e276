#include "site_symmetrise.h"

#include "atominfo.h"
#include "magmode.h"

#include <Eigen/Dense>
#include <QString>
#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <numeric>

namespace sitesymmetry {

namespace {

// Whether an image d (fractional, reduced to the nearest lattice point) away from the site is the site: the
// cell generation merges images closer than this into one atom at their mean, so the site is on the special
// position wherever the generation treats it so.
bool keepsSite(const Eigen::Vector3d& d, const Eigen::Matrix3d& G, double tolerance = kSiteDistance)
{
    return d.dot(G * d) < tolerance * tolerance;
}

// The rotations of the operations, each once: a rotation listed with both time reversals, or with
// several translations, acts on a tensor alike.
std::vector<Eigen::Matrix3d> distinctRotations(const std::vector<Symmetry_operator>& operations)
{
    std::vector<Eigen::Matrix3d> rotations;
    for (const Symmetry_operator& o : operations)
        if (std::none_of(rotations.begin(), rotations.end(), [&o](const Eigen::Matrix3d& R) {
                return (R - o.rotation).cwiseAbs().maxCoeff() < 1e-9;
            }))
            rotations.push_back(o.rotation);
    return rotations;
}

// The word for a tensor averaged over the operations that keep its site (row s, shown as `name`): the tensor
// as it was and as it is averaged, `tensor` naming it, `breaks` and `are` its verbs, `parts` its elements' prefix.
QString averagedWord(int s, const std::string& name, const QString& tensor, const QString& breaks, const QString& are,
                     std::size_t operations, const QString& parts, const Eigen::Matrix3d& before,
                     const Eigen::Matrix3d& after)
{
    const int index[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    const auto elements = [&](const Eigen::Matrix3d& t) {
        QStringList e;
        for (const auto& ij : index)
            e << QStringLiteral("%1%2%3 %4").arg(parts).arg(ij[0] + 1).arg(ij[1] + 1).arg(t(ij[0], ij[1]), 0, 'g', 5);
        return e.join(QStringLiteral(", "));
    };
    return QStringLiteral("site %1 (%2): %3 (%4) %5 the symmetry of its site (%6 operations keep it) and %7 "
                          "averaged over them: %8")
        .arg(s + 1)
        .arg(QString::fromStdString(name), tensor, elements(before), breaks)
        .arg(operations)
        .arg(are, elements(after));
}

// Whether a projection changes a typed or stored vector by more than numerical noise: any such change is
// said, since the spin table shows it to three decimals and a person typed what it held.
template <int N>
bool saidChange(const Eigen::Matrix<double, N, 1>& from, const Eigen::Matrix<double, N, 1>& to)
{
    return (to - from).cwiseAbs().maxCoeff() > 1e-9 * (1 + from.norm());
}

// Vector `v` as text ("(x, y, z)", for six parts an imaginary part after it where it has one), with as many
// digits (5 at least) as tell `v` from `other`.
template <int N>
QString vectorText(const Eigen::Matrix<double, N, 1>& v, const Eigen::Matrix<double, N, 1>& other)
{
    const auto text = [](const Eigen::Matrix<double, N, 1>& x, int digits) {
        QString t = QStringLiteral("(%1, %2, %3)").arg(x[0], 0, 'g', digits).arg(x[1], 0, 'g', digits).arg(x[2], 0, 'g', digits);
        if constexpr (N == 6) {
            if (x.template tail<3>().cwiseAbs().maxCoeff() > 0)
                t += QStringLiteral(" + i (%1, %2, %3)").arg(x[3], 0, 'g', digits).arg(x[4], 0, 'g', digits).arg(x[5], 0, 'g', digits);
        }
        return t;
    };
    int digits = 5;
    while (digits < 15 && text(v, digits) == text(other, digits))
        ++digits;
    return text(v, digits);
}

} // namespace

std::vector<Symmetry_operator> siteOperations(const std::vector<Symmetry_operator>& operations,
                                              const Eigen::Matrix3d& metric, const Eigen::Vector3d& position,
                                              double tolerance)
{
    std::vector<Symmetry_operator> site;
    for (const Symmetry_operator& o : operations) {
        Eigen::Vector3d d = o.rotation * position + o.translation - position;
        for (int i = 0; i < 3; ++i)
            d[i] -= std::round(d[i]);
        if (!keepsSite(d, metric, tolerance)) continue;
        const bool known = std::any_of(site.begin(), site.end(), [&o](const Symmetry_operator& s) {
            return s.timeReversal == o.timeReversal && (s.rotation - o.rotation).cwiseAbs().maxCoeff() < 1e-9;
        });
        if (!known) site.push_back(o);
    }
    return site;
}

Eigen::Matrix3d averagedBeta(const std::vector<Symmetry_operator>& site, const Eigen::Matrix3d& beta)
{
    const std::vector<Eigen::Matrix3d> rotations = distinctRotations(site);
    if (rotations.empty()) return beta;
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    for (const Eigen::Matrix3d& R : rotations)
        sum += R * beta * R.transpose();
    return sum / double(rotations.size());
}

Eigen::Vector3d averagedMoment(const std::vector<Symmetry_operator>& site, const Eigen::Vector3d& lengths,
                               const Eigen::Vector3d& moment)
{
    if (site.empty()) return moment;
    const Eigen::Matrix3d L = lengths.asDiagonal();
    const Eigen::Matrix3d Li = lengths.cwiseInverse().asDiagonal();
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const Symmetry_operator& o : site)
        sum += o.timeReversal * o.rotation.determinant() * (L * o.rotation * Li * moment);
    return sum / double(site.size());
}

Eigen::Matrix3d momentProjection(const std::vector<Symmetry_operator>& site, const Eigen::Vector3d& lengths)
{
    Eigen::Matrix3d P;
    for (int c = 0; c < 3; ++c)
        P.col(c) = averagedMoment(site, lengths, Eigen::Vector3d::Unit(c));
    return P;
}

Eigen::Matrix3d metricOf(double a, double b, double c, double alpha, double beta, double gamma)
{
    constexpr double degree = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(alpha * degree), cb = std::cos(beta * degree), cg = std::cos(gamma * degree);
    Eigen::Matrix3d G;
    G << a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c;
    return G;
}

std::vector<Eigen::Matrix3d> siteRotations(const MagMode& p, const Eigen::Vector3d& position)
{
    std::vector<Symmetry_operator> operations;
    for (const Symmetry_operator* o : p.activeOperators())
        operations.push_back(*o);
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    // Without a cell the cell generation compares fractions.
    if (!G.allFinite() || !(G.determinant() > 0))
        return distinctRotations(siteOperations(operations, Eigen::Matrix3d::Identity(), position, 1e-5));
    return distinctRotations(siteOperations(operations, G, position));
}

std::vector<int> betaCodes(const MagMode& p)
{
    std::vector<Symmetry_operator> operations;
    for (const Symmetry_operator* o : p.activeOperators())
        operations.push_back(*o);
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    // Without a cell the cell generation compares fractions.
    const bool cell = G.allFinite() && G.determinant() > 0;
    std::vector<int> codes(p.sites.size(), 0);
    for (std::size_t s = 0; s < p.sites.size(); ++s) {
        if (!p.sites[s]) continue;
        const std::vector<Eigen::Matrix3d> rotations = distinctRotations(
            cell ? siteOperations(operations, G, p.sites[s]->position)
                 : siteOperations(operations, Eigen::Matrix3d::Identity(), p.sites[s]->position, 1e-5));
        // A site only the identity keeps is not restricted, as getBetaConstraint finds it.
        if (std::all_of(rotations.begin(), rotations.end(),
                        [](const Eigen::Matrix3d& r) { return r == Eigen::Matrix3d::Identity(); }))
            continue;
        codes[s] = TensorRestriction::invariantUnder(rotations).code();
    }
    return codes;
}

QStringList symmetriseTensors(MagMode& p)
{
    constexpr double twoPiSq = 2 * 3.14159265358979323846 * 3.14159265358979323846;
    QStringList words;
    std::vector<Symmetry_operator> spatial;
    for (const Symmetry_operator* o : p.activeOperators())
        spatial.push_back(*o);
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const Eigen::Matrix3d Gi = G.inverse();
    const Eigen::Vector3d r(std::sqrt(Gi(0, 0)), std::sqrt(Gi(1, 1)), std::sqrt(Gi(2, 2)));
    if (!r.allFinite()) return words;
    auto uOf = [&r](const Eigen::Matrix3d& beta) {
        Eigen::Matrix3d u;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                u(i, j) = beta(i, j) / (twoPiSq * r[i] * r[j]);
        return u;
    };
    for (std::size_t s = 0; s < p.sites.size(); ++s) {
        AtomInfo* site = p.sites[s];
        if (!site || !site->aniso) continue;
        const std::vector<Symmetry_operator> own = siteOperations(spatial, G, site->position);
        const Eigen::Matrix3d beta = *site->Baniso;
        const Eigen::Matrix3d averaged = averagedBeta(own, beta);
        // A tensor that keeps its site's symmetry to the last digits stays as it is: averaging it again
        // would only move its last bits, at every commit.
        if (!averaged.allFinite() ||
            (averaged - beta).cwiseAbs().maxCoeff() <= 1e-12 * beta.cwiseAbs().maxCoeff())
            continue;
        const Eigen::Matrix3d u = uOf(averaged);
        if ((uOf(beta) - u).cwiseAbs().maxCoeff() > 1e-4) {
            const std::string& name = site->siteLabel.empty() ? site->label : site->siteLabel;
            words << averagedWord(int(s), name, QStringLiteral("its U_ij"), QStringLiteral("break"),
                                  QStringLiteral("are"), own.size(), QStringLiteral("U"), uOf(beta), u);
        }
        site->Baniso = averaged;
    }
    return words;
}

bool momentsFollowMagneticGroup(const MagMode& p)
{
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    return p.useMSG && !p.useMSSG && !p.useBasisVectors && !p.localSusceptibility &&
           !p.magneticSpaceGroup.bnsOperators.isEmpty() && lengths.allFinite() && lengths.minCoeff() > 0;
}

namespace {

using cd = std::complex<double>;
constexpr double kTwoPi = 2 * 3.14159265358979323846;

std::vector<Symmetry_operator> magneticOperations(const MagMode& p)
{
    std::vector<Symmetry_operator> magnetic;
    for (const Symmetry_operator* o : p.activeOperators())
        magnetic.push_back(*o);
    return magnetic;
}

using Matrix6d = Eigen::Matrix<double, 6, 6>;

// A complex-linear map on complex 3-vectors as a real-linear map on (Re, Im).
Matrix6d realified(const Eigen::Matrix3cd& A)
{
    Matrix6d M;
    // (A + iB)(r + is) = (Ar - Bs) + i(Br + As).
    M << A.real(), -A.imag(), A.imag(), A.real();
    return M;
}

Matrix6d phaseMap(double turns)
{
    return realified(std::exp(cd(0.0, kTwoPi * turns)) * Eigen::Matrix3cd::Identity());
}

// Complex conjugation on (Re, Im).
Matrix6d conjugation()
{
    Matrix6d C = Matrix6d::Identity();
    C.bottomRightCorner<3, 3>() *= -1;
    return C;
}

// One operation of the group an operator table generates: the atom at x with moment m goes to R x + t with
// moment A m (A real-linear on the real and imaginary parts of the components along the unit cell axes, the
// table's phase factor included); t in [0, 1), the lattice translation taken off carried in A by its phase
// factor exp(2 pi i k.L). `row` is the table row (from 0) whose product made it, for a message.
struct TableOperation
{
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    Matrix6d A;
    int row = 0;
};

using OperationKey = std::array<long long, 12>;

// The translation into [0, 1) with the phase factor of the lattice translation it drops; false for a value
// that is not a number.
bool reduce(TableOperation& o, const Eigen::Vector3d& k, OperationKey& key)
{
    if (!o.R.allFinite() || !o.t.allFinite() || !o.A.allFinite()) return false;
    Eigen::Vector3d L;
    for (int i = 0; i < 3; ++i) {
        L[i] = std::floor(o.t[i] + 1e-7);
        if (!(std::abs(L[i]) < 1e9)) return false;
    }
    o.t -= L;
    // The moment at R x + t - L is the one at R x + t times exp(-2 pi i k.L).
    o.A = phaseMap(-k.dot(L)) * o.A;
    for (int i = 0; i < 9; ++i) {
        const double v = o.R.data()[i] * 1e6;
        if (!(std::abs(v) < 1e12)) return false;
        key[std::size_t(i)] = std::llround(v);
    }
    for (int i = 0; i < 3; ++i)
        key[std::size_t(9 + i)] = std::llround(o.t[i] * 1e6) % 1000000;
    return true;
}

// Above this many operations the table is not taken for a group of a crystal.
constexpr std::size_t kTableGroupLimit = 4096;

// Two products of the table that give one operation two moment matrices: the rows (from 0) that made them.
struct TableConflict
{
    int first = -1, second = -1;
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
};

// The group the entries generate with the identity, each operation once. False where no finite group comes
// (values that are not numbers, too many operations) or, with *conflict filled, where two products give one
// operation two moment matrices.
bool closeOperations(const std::vector<TableOperation>& table, const Eigen::Vector3d& k,
                     std::vector<TableOperation>& group, TableConflict* conflict)
{
    group.clear();
    std::map<OperationKey, std::size_t> index;
    const auto add = [&](TableOperation o) {
        OperationKey key;
        if (!reduce(o, k, key)) return false;
        const auto found = index.find(key);
        if (found != index.end()) {
            const TableOperation& known = group[found->second];
            if ((known.A - o.A).cwiseAbs().maxCoeff() <= 1e-6 * (1 + o.A.cwiseAbs().maxCoeff())) return true;
            if (conflict) *conflict = {known.row, o.row, o.R, o.t};
            return false;
        }
        index.emplace(key, group.size());
        group.push_back(std::move(o));
        return true;
    };
    if (!add({Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), Matrix6d::Identity(), 0})) return false;
    for (const TableOperation& t : table)
        if (!add(t)) return false;
    // Every product of a known operation by a table entry, until nothing new comes.
    for (std::size_t g = 0; g < group.size(); ++g) {
        for (const TableOperation& t : table) {
            const TableOperation a = group[g];
            if (!add({t.R * a.R, t.R * a.t + t.t, t.A * a.A, t.row})) return false;
            if (group.size() > kTableGroupLimit) return false;
        }
    }
    return true;
}

// The k of the first domain's arm, as the magnetic cell generation takes it.
Eigen::Vector3d firstArm(const MagMode& p)
{
    if (!p.magneticDomains.empty()) {
        const int arm = p.magneticDomains.front().kDomain;
        if (arm >= 0 && std::size_t(arm) < p.propagationVectorStar.size())
            return p.propagationVectorStar[std::size_t(arm)];
    }
    return p.propagationVector;
}

std::size_t tableLength(const MagMode& p)
{
    return std::min({p.operatorRotations.size(), p.operatorTranslations.size(), p.operatorMomentMatrices.size(),
                     p.operatorPhases.size()});
}

// Whether R keeps k (k.(R L) = k.L for every lattice vector L: R^T k - k on the reciprocal lattice), turns it
// into -k, or neither.
enum class Arm { Kept, Reversed, Other };
Arm armOf(const Eigen::Matrix3d& R, const Eigen::Vector3d& k)
{
    const auto integral = [](const Eigen::Vector3d& d) {
        return d.allFinite() && (d - d.array().round().matrix()).cwiseAbs().maxCoeff() <= 1e-6;
    };
    if (integral(R.transpose() * k - k)) return Arm::Kept;
    if (integral(R.transpose() * k + k)) return Arm::Reversed;
    return Arm::Other;
}

// Entry o of the table as the magnetic cell generation applies it: exp(2 pi i phi) U on the moment. An
// operation that turns k into -k relates the moment of the image to the conjugate: the real structure
// S exp(2 pi i k.L) + c.c. is kept by it only if the image carries exp(2 pi i phi) U S* (k -> -k). One that
// takes k to neither is applied as one that keeps it, as the generation applies it: the copies it makes
// carry exp(2 pi i phi) U S with the phase factors of k.
bool entryMap(const MagMode& p, std::size_t o, const Eigen::Vector3d& k, Matrix6d& A)
{
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    const Eigen::Matrix3d L = lengths.asDiagonal(), Li = lengths.cwiseInverse().asDiagonal();
    const Arm arm = armOf(p.operatorRotations[o], k);
    A = realified(std::exp(cd(0.0, kTwoPi * p.operatorPhases[o])) *
                  (L * p.operatorMomentMatrices[o] * Li).cast<cd>());
    if (arm == Arm::Reversed) A = A * conjugation();
    return A.allFinite();
}

// Whether the positions' parts of the table's entries (each an invertible rotation of determinant +-1)
// generate a finite group modulo lattice translations, the group of a crystal: a table that does not is no
// symmetry, and its moments follow no rule known here.
bool finiteSpatialGroup(const MagMode& p)
{
    const std::size_t n = tableLength(p);
    std::vector<TableOperation> table, group;
    for (std::size_t o = 1; o < n; ++o) {
        const double det = p.operatorRotations[o].determinant();
        if (!(std::abs(std::abs(det) - 1) < 1e-6)) return false;
        table.push_back({p.operatorRotations[o], p.operatorTranslations[o], Matrix6d::Identity(), int(o)});
    }
    return closeOperations(table, Eigen::Vector3d::Zero(), group, nullptr);
}

bool tablePhase(const MagMode& p, bool basisVectors)
{
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    return !p.useMSG && !p.useMSSG && p.useBasisVectors == basisVectors &&
           !(basisVectors && p.useIrrepsBasisVectors) && !p.localSusceptibility && p.numberOfIrreps <= 2 &&
           lengths.allFinite() &&
           lengths.minCoeff() > 0 && tableLength(p) >= 1 && firstArm(p).allFinite() && finiteSpatialGroup(p);
}

// Which parts of the moment (Re, then Im of the components) the generation gives the first irrep at site
// row `row` (all where the table holds one irrep).
std::array<bool, 6> firstIrrepParts(const MagMode& p, int row)
{
    std::array<bool, 6> first{true, true, true, true, true, true};
    if (p.numberOfIrreps != 2) return first;
    const Eigen::MatrixXi& m = p.irrepOfComponent;
    for (int c = 0; c < 6; ++c)
        first[std::size_t(c)] = !(row >= 0 && row < m.rows() && c < m.cols() && m(row, c) != 0);
    return first;
}

// Whether the generation gives the parts of basis vector (or component part) `slot` of site row `row` to the
// second irrep.
bool secondIrrep(const MagMode& p, int row, int slot)
{
    const Eigen::MatrixXi& m = p.irrepOfComponent;
    return p.numberOfIrreps == 2 && row >= 0 && slot >= 0 && row < m.rows() && slot < m.cols() && m(row, slot) != 0;
}

// The group the magnetic cell generation builds from the phase's operator table (entry 0 as the identity,
// as the generation takes it), each operation once, for a phase of moment components or (basisVectors) of
// the person's own basis vectors. With two irreps and `block` -1, the moment of an image is the first
// block's matrix on the parts of the first irrep plus the partner's on the others, as the generation splits
// the components at site row `row`; `block` 0 or 1 gives one irrep's block alone, as the generation carries a
// basis vector of that irrep. Empty where the moments' rule is not known here (the irreps' basis vectors, a
// superspace or magnetic group, no finite group) or where the table is inconsistent (two moment matrices for
// one operation: *conflict says which rows).
std::vector<TableOperation> closeTable(const MagMode& p, int row, bool basisVectors, TableConflict* conflict,
                                       int block = -1)
{
    if (!tablePhase(p, basisVectors)) return {};
    const Eigen::Vector3d k = firstArm(p);
    const std::size_t n = tableLength(p);
    const bool two = p.numberOfIrreps == 2;
    const std::size_t half = two ? p.operatorRotations.size() / 2 : n;
    if (!two) block = 0;
    // A basis vector goes whole by its irrep's block; without one named, the first's.
    if (basisVectors && block < 0) block = 0;
    const std::array<bool, 6> first = firstIrrepParts(p, row);
    Matrix6d D1 = Matrix6d::Zero();
    for (int c = 0; c < 6; ++c)
        D1(c, c) = first[std::size_t(c)] ? 1 : 0;
    std::vector<TableOperation> table;
    for (std::size_t o = 1; o < (two ? half : n); ++o) {
        Matrix6d A;
        const std::size_t e = block > 0 ? o + half : o;
        if (e >= n || !entryMap(p, e, k, A)) return {};
        if (block < 0) {
            Matrix6d B;
            if (o + half >= n || !entryMap(p, o + half, k, B)) return {};
            A = A * D1 + B * (Matrix6d::Identity() - D1);
        }
        table.push_back({p.operatorRotations[e], p.operatorTranslations[e], A, int(o)});
    }
    std::vector<TableOperation> group;
    if (!closeOperations(table, k, group, conflict)) return {};
    return group;
}

// An operation as a person types it: "-x, y+1/2, z".
QString operationText(const Eigen::Matrix3d& R, const Eigen::Vector3d& t)
{
    const auto coordinate = [](const Eigen::Vector3d& row, double shift) {
        QString text;
        const char* axes = "xyz";
        for (int i = 0; i < 3; ++i) {
            const double a = row[i];
            if (std::abs(a) < 1e-9) continue;
            QString term = std::abs(std::abs(a) - 1) < 1e-9 ? QString(QLatin1Char(axes[i]))
                                                             : QString::number(std::abs(a), 'g', 5) + QLatin1Char(axes[i]);
            text += (a < 0 ? QStringLiteral("-") : text.isEmpty() ? QString() : QStringLiteral("+")) + term;
        }
        if (std::abs(shift) > 1e-9) {
            const double twelfths = shift * 12;
            QString value = std::abs(twelfths - std::round(twelfths)) < 1e-6
                                ? [&] {
                                      const int num = int(std::lround(twelfths));
                                      const int g = std::gcd(num, 12);
                                      return QStringLiteral("%1/%2").arg(num / g).arg(12 / g);
                                  }()
                                : QString::number(shift, 'g', 5);
            text += (text.isEmpty() ? QString() : QStringLiteral("+")) + value;
        }
        return text.isEmpty() ? QStringLiteral("0") : text;
    };
    return QStringLiteral("%1, %2, %3")
        .arg(coordinate(R.row(0).transpose(), t[0]))
        .arg(coordinate(R.row(1).transpose(), t[1]))
        .arg(coordinate(R.row(2).transpose(), t[2]));
}

// Where the table gives one operation two moment matrices (for two irreps, in either irrep's block, or
// through the split of a site's components between the irreps' blocks): a message naming the rows, else
// empty.
QString tableConflictText(const MagMode& p)
{
    if (!tablePhase(p, p.useBasisVectors)) return {};
    const Eigen::Vector3d k = firstArm(p);
    const bool two = p.numberOfIrreps == 2;
    const QString kText =
        QStringLiteral("k = (%1, %2, %3)").arg(k[0], 0, 'g', 5).arg(k[1], 0, 'g', 5).arg(k[2], 0, 'g', 5);
    for (int block = 0; block < (two ? 2 : 1); ++block) {
        TableConflict conflict;
        if (!closeTable(p, -1, p.useBasisVectors, &conflict, block).empty() || conflict.second < 0) continue;
        // The rows as the window labels them: 1 .. n, the second irrep's 1' .. n'.
        const auto label = [&](int r) {
            return QString::number(r + 1) + (block == 1 ? QStringLiteral("'") : QString());
        };
        return QStringLiteral("The magnetic operator table is inconsistent: row %1 with the rows before it gives "
                              "the operation (%2) another moment matrix or phase than row %3 gives it (%4). "
                              "Correct the moment matrices or phases of these rows.")
            .arg(label(conflict.second), operationText(conflict.R, conflict.t),
                 conflict.first == 0 ? QStringLiteral("1 (the identity)") : label(conflict.first), kText);
    }
    if (!two || p.useBasisVectors) return {};
    // Each block may be a group and the split still not: a row whose matrices carry a part of one irrep
    // into a part of the other hands it to the other block at the next image, so that the copies depend on
    // the order the generation meets them in.
    for (std::size_t row = 0; row < p.magneticSites.size(); ++row) {
        const int s = p.magneticSites[row];
        if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) continue;
        TableConflict conflict;
        if (!closeTable(p, int(row), false, &conflict).empty() || conflict.second < 0) continue;
        const AtomInfo& site = *p.sites[std::size_t(s)];
        const std::string& name = site.siteLabel.empty() ? site.label : site.siteLabel;
        const auto label = [](int r) { return QStringLiteral("%1 and %1'").arg(r + 1); };
        return QStringLiteral("The magnetic operator table is inconsistent for site %1 (%2): with its moment's "
                              "parts split between the two irreps as they are, rows %3 with the rows before "
                              "them give the operation (%4) another map of the moment than rows %5 give it "
                              "(%6): their matrices carry parts of one irrep into parts of the other. Give "
                              "the irreps parts these rows keep apart, or correct their moment matrices.")
            .arg(s + 1)
            .arg(QString::fromStdString(name), label(conflict.second), operationText(conflict.R, conflict.t),
                 conflict.first == 0 ? QStringLiteral("1 and 1' (the identity)") : label(conflict.first), kText);
    }
    return {};
}

struct TableGroup
{
    std::vector<TableOperation> operations; // empty: no rule known
    Eigen::Vector3d k = Eigen::Vector3d::Zero();
};

// closeTable, kept for the last few tables: the spin table asks about the same table for every site.
std::shared_ptr<const TableGroup> tableGroup(const MagMode& p, int row, bool basisVectors = false, int block = -1)
{
    const std::array<bool, 6> first = firstIrrepParts(p, row);
    std::vector<double> entries{double(p.useMSG), double(p.useMSSG), double(p.useBasisVectors),
                                double(p.useIrrepsBasisVectors), double(p.localSusceptibility),
                                double(p.numberOfIrreps), double(basisVectors), double(block), p.a, p.b, p.c,
                                double(p.operatorRotations.size())};
    entries.insert(entries.end(), first.begin(), first.end());
    const Eigen::Vector3d k = firstArm(p);
    entries.insert(entries.end(), k.data(), k.data() + 3);
    const std::size_t n = tableLength(p);
    entries.push_back(double(n));
    for (std::size_t o = 0; o < n; ++o) {
        entries.insert(entries.end(), p.operatorRotations[o].data(), p.operatorRotations[o].data() + 9);
        entries.insert(entries.end(), p.operatorTranslations[o].data(), p.operatorTranslations[o].data() + 3);
        entries.insert(entries.end(), p.operatorMomentMatrices[o].data(), p.operatorMomentMatrices[o].data() + 9);
        entries.push_back(p.operatorPhases[o]);
    }
    struct Answer
    {
        std::vector<double> entries;
        std::shared_ptr<const TableGroup> group;
    };
    thread_local Answer cache[4];
    thread_local std::size_t nextSlot = 0;
    for (const Answer& a : cache)
        if (a.group && a.entries == entries) return a.group;
    auto group = std::make_shared<TableGroup>();
    group->operations = closeTable(p, row, basisVectors, nullptr, block);
    group->k = k;
    cache[nextSlot] = {std::move(entries), group};
    nextSlot = (nextSlot + 1) % 4;
    return group;
}

// The map from a site's six stored parts (Re, Im of the components along the cell axes) to the complex
// moment the cell generation starts from: the site's phase and the table's phase of each part's irrep.
Matrix6d partsToMoment(const MagMode& p, int row, const AtomInfo& site)
{
    const auto phaseOf = [&](int part) {
        const Eigen::MatrixXi& m = p.irrepOfComponent;
        const bool second = p.numberOfIrreps == 2 && row >= 0 && row < m.rows() && part < m.cols() && m(row, part) != 0;
        const std::size_t e = second ? p.operatorRotations.size() / 2 : 0;
        return e < p.operatorPhases.size() ? p.operatorPhases[e] : 0.0;
    };
    Matrix6d F = Matrix6d::Zero();
    for (int c = 0; c < 3; ++c) {
        const cd re = std::exp(cd(0.0, kTwoPi * (site.phase + phaseOf(c))));
        const cd im = cd(0, 1) * std::exp(cd(0.0, kTwoPi * (site.phase + phaseOf(c + 3))));
        F(c, c) = re.real();
        F(c + 3, c) = re.imag();
        F(c, c + 3) = im.real();
        F(c + 3, c + 3) = im.imag();
    }
    return F;
}

// The projection of a moment at x onto what the operations of the table's group that keep x allow, on the
// complex moment: the mean of exp(-2 pi i k.L) A over them, L the lattice translation each leaves the atom
// at (the moment of the atom at x + L is exp(2 pi i k.L) times that at x). False where the mean is no
// projection (the operations' moment matrices form no group).
bool tableProjection(const std::vector<TableOperation>& group, const Eigen::Vector3d& k, const Eigen::Matrix3d& G,
                     const Eigen::Vector3d& x, Matrix6d& P, std::size_t& keeping)
{
    P.setZero();
    keeping = 0;
    for (const TableOperation& o : group) {
        const Eigen::Vector3d image = o.R * x + o.t - x;
        const Eigen::Vector3d lattice = image.array().round().matrix();
        if (!keepsSite(image - lattice, G)) continue;
        P += phaseMap(-k.dot(lattice)) * o.A;
        ++keeping;
    }
    if (keeping == 0) return false;
    P /= double(keeping);
    return P.allFinite() && (P * P - P).cwiseAbs().maxCoeff() <= 1e-6;
}

// The person's own basis vectors of an operator table's phase: each site's moment is a sum of them, so each
// is projected as a moment is, by its irrep's block where the table holds two (the generation carries each
// vector by its irrep's rows); the coefficients stay as they are.
QStringList symmetriseBasisVectors(MagMode& p)
{
    QStringList words;
    const bool two = p.numberOfIrreps == 2;
    const std::shared_ptr<const TableGroup> blocks[2] = {tableGroup(p, -1, true, 0),
                                                         two ? tableGroup(p, -1, true, 1) : nullptr};
    if (blocks[0]->operations.empty() || (two && blocks[1]->operations.empty())) return words;
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    for (std::size_t row = 0; row < p.magneticSites.size() && row < p.basisVectors.size(); ++row) {
        const int s = p.magneticSites[row];
        if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) continue;
        const AtomInfo& site = *p.sites[std::size_t(s)];
        Eigen::MatrixXd& B = p.basisVectors[row];
        const Eigen::Index cols = std::min<Eigen::Index>(B.cols(), 6);
        if (B.rows() == 0 || cols == 0) continue;
        // Each block's projection on the vector's six parts: a vector enters the moment times the site's
        // phase and its irrep's phase.
        Matrix6d onParts[2];
        std::size_t keeping[2] = {0, 0};
        bool known[2] = {false, false};
        for (int b = 0; b < (two ? 2 : 1); ++b) {
            Matrix6d P;
            if (!tableProjection(blocks[b]->operations, blocks[b]->k, G, site.position, P, keeping[b])) continue;
            const std::size_t e = b == 1 ? p.operatorRotations.size() / 2 : 0;
            const Matrix6d F = phaseMap(site.phase + (e < p.operatorPhases.size() ? p.operatorPhases[e] : 0.0));
            onParts[b] = F.inverse() * P * F;
            known[b] = onParts[b].allFinite();
        }
        const std::string& name = site.siteLabel.empty() ? site.label : site.siteLabel;
        bool changed = false;
        for (Eigen::Index i = 0; i < B.rows(); ++i) {
            const int b = secondIrrep(p, int(row), int(i)) ? 1 : 0;
            if (!known[b]) continue;
            Eigen::Matrix<double, 6, 1> v = Eigen::Matrix<double, 6, 1>::Zero();
            v.head(cols) = B.row(i).head(cols).transpose();
            Eigen::Matrix<double, 6, 1> w = onParts[b] * v;
            for (int c = 0; c < 6; ++c)
                if (std::abs(w[c]) < 1e-12) w[c] = 0;
            if (!w.allFinite()) continue;
            const double change = (w - v).cwiseAbs().maxCoeff();
            // A vector that keeps the symmetry to its last digits keeps them.
            if (!(change > 1e-12 * (1 + v.norm()))) continue;
            if (saidChange(v, w))
                words << QStringLiteral("site %1 (%2): its basis vector %3 %4 breaks the magnetic symmetry of "
                                        "its site (%5 operations keep it) and is projected onto the directions "
                                        "the site allows: %6")
                             .arg(s + 1)
                             .arg(QString::fromStdString(name))
                             .arg(i + 1)
                             .arg(vectorText(v, w))
                             .arg(keeping[b])
                             .arg(vectorText(w, v));
            if (B.cols() < 6 && w.tail<3>().cwiseAbs().maxCoeff() > 0) {
                Eigen::MatrixXd wide = Eigen::MatrixXd::Zero(B.rows(), 6);
                wide.leftCols(cols) = B.leftCols(cols);
                B = wide;
            }
            for (Eigen::Index c = 0; c < std::min<Eigen::Index>(B.cols(), 6); ++c)
                B(i, c) = w[c];
            changed = true;
        }
        if (changed || known[0] || known[1]) p.calcMoment(int(row));
    }
    return words;
}

// The group the positions' parts of the operator table generate (the tensor takes no phase factor), as the
// cell generation applies them to local susceptibility; null where they generate none. Kept for the last
// few tables: the fit's ties ask about the same table at every step.
std::shared_ptr<const std::vector<TableOperation>> positionsGroup(const MagMode& p)
{
    const std::size_t n = tableLength(p);
    if (n < 1) return nullptr;
    std::vector<double> entries{double(n)};
    for (std::size_t o = 0; o < n; ++o) {
        entries.insert(entries.end(), p.operatorRotations[o].data(), p.operatorRotations[o].data() + 9);
        entries.insert(entries.end(), p.operatorTranslations[o].data(), p.operatorTranslations[o].data() + 3);
    }
    struct Answer
    {
        std::vector<double> entries;
        std::shared_ptr<const std::vector<TableOperation>> group;
        bool known = false;
    };
    thread_local Answer cache[4];
    thread_local std::size_t nextSlot = 0;
    for (const Answer& a : cache)
        if (a.known && a.entries == entries) return a.group;
    std::vector<TableOperation> table;
    for (std::size_t o = 1; o < n; ++o)
        table.push_back({p.operatorRotations[o], p.operatorTranslations[o], Matrix6d::Identity(), int(o)});
    auto group = std::make_shared<std::vector<TableOperation>>();
    std::shared_ptr<const std::vector<TableOperation>> answer;
    if (closeOperations(table, Eigen::Vector3d::Zero(), *group, nullptr)) answer = group;
    cache[nextSlot] = {std::move(entries), answer, true};
    nextSlot = (nextSlot + 1) % 4;
    return answer;
}

// The maps between components along the cell axes and the local frame (x along a*, z along c), as the
// cell generation turns a copy's tensor; false without a cell.
bool localFrameMaps(const MagMode& p, Eigen::Matrix3d& toLocal, Eigen::Matrix3d& fromLocal)
{
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    if (!lengths.allFinite() || !(lengths.minCoeff() > 0)) return false;
    Eigen::Matrix3d A, F;
    for (int i = 0; i < 3; ++i)
        A.col(i) = p.realBasisVectors[std::size_t(i)];
    const Eigen::Vector3d as = p.reciprocalBasisVectors[0];
    if (!(as.norm() > 0) || !(A.col(2).norm() > 0)) return false;
    F.col(0) = as.normalized();
    F.col(2) = A.col(2).normalized();
    F.col(1) = F.col(2).cross(F.col(0));
    toLocal = F.transpose() * A;
    Eigen::FullPivLU<Eigen::Matrix3d> lu(toLocal);
    if (!lu.isInvertible()) return false;
    fromLocal = lu.inverse();
    return toLocal.allFinite() && fromLocal.allFinite();
}

} // namespace

bool localChiRotations(const MagMode& p, const Eigen::Vector3d& position,
                       std::vector<Eigen::Matrix3d>& rotations)
{
    rotations.clear();
    const std::shared_ptr<const std::vector<TableOperation>> group = positionsGroup(p);
    if (!group) return false;
    std::vector<Symmetry_operator> operations;
    for (const TableOperation& o : *group)
        operations.emplace_back(o.R, o.t, 1);
    rotations = distinctRotations(
        siteOperations(operations, metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma), position));
    return true;
}

bool localChiRestriction(const MagMode& p, const Eigen::Vector3d& position, TensorRestriction& restriction)
{
    Eigen::Matrix3d toLocal, fromLocal;
    std::vector<Eigen::Matrix3d> rotations;
    if (!localFrameMaps(p, toLocal, fromLocal) || !localChiRotations(p, position, rotations)) return false;
    for (Eigen::Matrix3d& R : rotations)
        R = toLocal * R * fromLocal;
    restriction = TensorRestriction::invariantUnder(rotations);
    return true;
}

int localChiCode(const MagMode& p, const AtomInfo& site)
{
    Eigen::Matrix3d toLocal, fromLocal;
    TensorRestriction restriction;
    if (!localFrameMaps(p, toLocal, fromLocal) || !localChiRestriction(p, site.position, restriction))
        return site.betaConstraint;
    // chi = toLocal T toLocal^T for T along the crystal axes, where the codes are named.
    return restriction.transformed(fromLocal).code();
}

bool averagedLocalChi(const MagMode& p, const Eigen::Vector3d& position, const Eigen::Matrix3d& chi,
                      Eigen::Matrix3d& averaged, std::size_t& keeping)
{
    Eigen::Matrix3d toLocal, fromLocal;
    std::vector<Eigen::Matrix3d> rotations;
    keeping = 0;
    if (!localFrameMaps(p, toLocal, fromLocal) || !localChiRotations(p, position, rotations) || rotations.empty())
        return false;
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    for (const Eigen::Matrix3d& R : rotations) {
        const Eigen::Matrix3d Q = toLocal * R * fromLocal;
        sum += Q * chi * Q.inverse();
    }
    averaged = sum / double(rotations.size());
    for (int i = 0; i < 9; ++i)
        if (std::abs(averaged.data()[i]) < 1e-12) averaged.data()[i] = 0;
    keeping = rotations.size();
    return averaged.allFinite();
}

bool breaksLocalChi(const Eigen::Matrix3d& chi, const Eigen::Matrix3d& averaged)
{
    return (averaged - chi).cwiseAbs().maxCoeff() > 1e-12 * (1 + chi.norm());
}

namespace {

// Every magnetic site's local susceptibility tensor averaged over the rotations of the operations the
// table generates (the cell generation's) that keep the site (averagedLocalChi), with a word naming the
// tensor before and after.
QStringList symmetriseLocalChi(MagMode& p)
{
    QStringList words;
    for (std::size_t row = 0; row < p.magneticSites.size(); ++row) {
        const int s = p.magneticSites[row];
        if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) continue;
        AtomInfo& site = *p.sites[std::size_t(s)];
        const Eigen::Matrix3d chi = site.localChi;
        Eigen::Matrix3d averaged;
        std::size_t keeping = 0;
        if (!averagedLocalChi(p, site.position, chi, averaged, keeping)) continue; // no group or cell: kept
        // A tensor that keeps its site's symmetry to its last digits stays as it is.
        if (!breaksLocalChi(chi, averaged)) continue;
        if ((averaged - chi).cwiseAbs().maxCoeff() > 1e-4) {
            const std::string& name = site.siteLabel.empty() ? site.label : site.siteLabel;
            words << averagedWord(int(s), name, QStringLiteral("its local susceptibility tensor"),
                                  QStringLiteral("breaks"), QStringLiteral("is"), keeping, QStringLiteral("chi"),
                                  chi, averaged);
        }
        site.localChi = averaged;
        p.calcMoment(int(row));
    }
    return words;
}

bool followsSuperspaceGroup(const MagMode& p)
{
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    return p.useMSSG && !p.useMSG && !p.useBasisVectors && !p.localSusceptibility &&
           !p.magneticSuperSpaceGroup.operators.isEmpty() && lengths.allFinite() && lengths.minCoeff() > 0 &&
           firstArm(p).allFinite();
}

// The projection of the first harmonic of a site's moment modulation, (Re m, Im m) along the unit cell
// axes, onto what the superspace operations keeping the site allow. The cell generation gives the image of
// m under (R, t; eps, tau; theta) the amplitude theta det(R) R m^(*) exp(-2 pi i tau) exp(2 pi i k.(t + L)),
// m^(*) conjugated where eps = -1, L the lattice translation that brings R x + t back into the cell: an
// operation that carries x to x - L holds m to that image. The mean of these real-linear maps over the
// site's operations; false where it is no projection.
bool superspaceProjection(const MagMode& p, const Eigen::Vector3d& x, Matrix6d& P, std::size_t& keeping)
{
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    const Eigen::Matrix3d L = lengths.asDiagonal(), Li = lengths.cwiseInverse().asDiagonal();
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const Eigen::Vector3d k = firstArm(p);
    P.setZero();
    keeping = 0;
    for (const Symmetry_operator& o : p.magneticSuperSpaceGroup.operators) {
        const Eigen::Vector3d image = o.rotation * x + o.translation - x;
        const Eigen::Vector3d lattice = image.array().round().matrix();
        const Eigen::Vector3d d = image - lattice;
        if (!keepsSite(d, G)) continue;
        const Eigen::Matrix3d S = o.timeReversal * o.rotation.determinant() * (L * o.rotation * Li);
        const bool conjugate = o.superspace && std::fabs(1 + o.rotation4(3, 3)) < 1e-6;
        const double tau = o.superspace ? o.translation4(3) : 0.0;
        const cd c = std::exp(cd(0.0, kTwoPi * (k.dot(o.translation - lattice) - tau)));
        Matrix6d M;
        if (!conjugate)
            M << c.real() * S, -c.imag() * S, c.imag() * S, c.real() * S;
        else
            M << c.real() * S, c.imag() * S, c.imag() * S, -c.real() * S;
        P += M;
        ++keeping;
    }
    if (keeping == 0) return false;
    P /= double(keeping);
    return P.allFinite() && (P * P - P).cwiseAbs().maxCoeff() <= 1e-6;
}

// The projection of a site's complex moment (Re, Im of the components along the cell axes) for a superspace
// group or an operator table, and the same on its six stored parts: the site's and the irreps' phases
// taken off.
bool siteProjections(const MagMode& p, int row, const AtomInfo& site, Matrix6d& onParts, Matrix6d& onMoment,
                     std::size_t& keeping)
{
    if (followsSuperspaceGroup(p)) {
        if (!superspaceProjection(p, site.position, onMoment, keeping)) return false;
    } else {
        const std::shared_ptr<const TableGroup> table = tableGroup(p, row);
        if (table->operations.empty()) return false;
        const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
        if (!tableProjection(table->operations, table->k, G, site.position, onMoment, keeping)) return false;
    }
    const Matrix6d F = partsToMoment(p, row, site);
    Eigen::FullPivLU<Matrix6d> lu(F);
    if (!lu.isInvertible()) return false;
    onParts = lu.inverse() * onMoment * F;
    return onParts.allFinite();
}

} // namespace

bool momentsFollowOperatorTable(const MagMode& p)
{
    return !tableGroup(p, -1)->operations.empty();
}

QString tableConflict(const MagMode& p)
{
    return tableConflictText(p);
}

bool momentPartsProjection(const MagMode& p, int row, Matrix6d& P)
{
    if (row < 0 || std::size_t(row) >= p.magneticSites.size()) return false;
    const int s = p.magneticSites[std::size_t(row)];
    if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) return false;
    const AtomInfo& site = *p.sites[std::size_t(s)];
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    if (momentsFollowMagneticGroup(p)) {
        const Eigen::Matrix3d M = momentProjection(siteOperations(magneticOperations(p), G, site.position),
                                                   Eigen::Vector3d(p.a, p.b, p.c));
        P << M, Eigen::Matrix3d::Zero(), Eigen::Matrix3d::Zero(), M;
        return P.allFinite();
    }
    std::size_t keeping = 0;
    Matrix6d onMoment;
    return siteProjections(p, row, site, P, onMoment, keeping);
}

bool sitePhaseKeepsSite(const MagMode& p, int row)
{
    if (p.useMSG || p.localSusceptibility || row < 0 || std::size_t(row) >= p.magneticSites.size()) return true;
    const int s = p.magneticSites[std::size_t(row)];
    if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) return true;
    const AtomInfo& site = *p.sites[std::size_t(s)];
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    Matrix6d onMoment;
    std::size_t keeping = 0;
    // Components or basis vectors alike: the condition is on the moment they give.
    if (p.useMSSG) {
        if (p.magneticSuperSpaceGroup.operators.isEmpty() || !lengths.allFinite() || !(lengths.minCoeff() > 0) ||
            !firstArm(p).allFinite() || !superspaceProjection(p, site.position, onMoment, keeping))
            return true;
    } else {
        // A person's basis vectors of two irreps go by their blocks: the phase must keep both.
        const bool blocks = p.useBasisVectors && p.numberOfIrreps == 2;
        const Matrix6d J = phaseMap(0.25);
        const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
        for (int b = blocks ? 0 : -1; b < (blocks ? 2 : 0); ++b) {
            const std::shared_ptr<const TableGroup> table = tableGroup(p, row, p.useBasisVectors, b);
            if (table->operations.empty() ||
                !tableProjection(table->operations, table->k, G, site.position, onMoment, keeping))
                return true;
            if ((onMoment * J - J * onMoment).cwiseAbs().maxCoeff() > 1e-9) return false;
        }
        return true;
    }
    // A phase exp(2 pi i a) times an allowed moment is allowed for every a exactly where the projection
    // commutes with the multiplication by i.
    const Matrix6d J = phaseMap(0.25);
    return (onMoment * J - J * onMoment).cwiseAbs().maxCoeff() <= 1e-9;
}

std::array<bool, 6> freeMomentComponents(const MagMode& p, int row)
{
    std::array<bool, 6> free{true, true, true, true, true, true};
    Matrix6d P;
    if (!momentPartsProjection(p, row, P)) return free;
    // A part the projection gives from any part can differ from zero.
    for (int c = 0; c < 6; ++c)
        free[std::size_t(c)] = P.row(c).cwiseAbs().maxCoeff() > 1e-9;
    return free;
}

bool momentsFollowSuperspaceGroup(const MagMode& p)
{
    return followsSuperspaceGroup(p);
}

QStringList symmetriseMoments(MagMode& p)
{
    QStringList words;
    const bool magneticGroup = momentsFollowMagneticGroup(p);
    const bool superspace = !magneticGroup && followsSuperspaceGroup(p);
    const bool table = !magneticGroup && !superspace && tablePhase(p, false);
    if (p.localSusceptibility) return symmetriseLocalChi(p);
    if (!magneticGroup && !superspace && !table) return symmetriseBasisVectors(p);
    const std::vector<Symmetry_operator> magnetic = magneticGroup ? magneticOperations(p) : std::vector<Symmetry_operator>();
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    const auto clean = [](Eigen::Vector3d v) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(v[i]) < 1e-12) v[i] = 0;
        return v;
    };
    for (std::size_t row = 0; row < p.magneticSites.size(); ++row) {
        const int s = p.magneticSites[row];
        if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) continue;
        AtomInfo& site = *p.sites[std::size_t(s)];
        if (site.momentReal.squaredNorm() == 0 && site.momentImag.squaredNorm() == 0) continue;
        Eigen::Vector3d re, im;
        std::size_t keeping = 0;
        if (magneticGroup) {
            const std::vector<Symmetry_operator> own = siteOperations(magnetic, G, site.position);
            keeping = own.size();
            re = clean(averagedMoment(own, lengths, site.momentReal));
            im = clean(averagedMoment(own, lengths, site.momentImag));
        } else {
            // Superspace group: the first harmonic of the modulation, the operations' phases (and a
            // conjugation where they reverse the internal coordinate) tying its real and imaginary parts.
            // Operator table: its phase factors (and a conjugation where an operation reverses k) tie them,
            // each irrep's parts projected by its own block.
            Matrix6d P, onMoment;
            if (!siteProjections(p, int(row), site, P, onMoment, keeping)) continue;
            Eigen::Matrix<double, 6, 1> m;
            m << site.momentReal, site.momentImag;
            const Eigen::Matrix<double, 6, 1> kept = P * m;
            re = clean(kept.head<3>());
            im = clean(kept.tail<3>());
        }
        if (!re.allFinite() || !im.allFinite()) continue;
        const std::string& name = site.siteLabel.empty() ? site.label : site.siteLabel;
        const auto say = [&](const char* part, const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
            words << QStringLiteral("site %1 (%2): its moment%3 %4 breaks the magnetic symmetry of its site "
                                    "(%5 operations keep it) and is projected onto the directions the site "
                                    "allows: %6")
                         .arg(s + 1)
                         .arg(QString::fromStdString(name))
                         .arg(QLatin1String(part))
                         .arg(vectorText(from, to))
                         .arg(keeping)
                         .arg(vectorText(to, from));
        };
        if (saidChange(site.momentReal, re)) say("", site.momentReal, re);
        if (saidChange(site.momentImag, im)) say("'s imaginary part", site.momentImag, im);
        // A moment that keeps the symmetry to its last digits keeps them.
        const double scale = 1 + site.momentReal.norm() + site.momentImag.norm();
        const bool moved = (re - site.momentReal).cwiseAbs().maxCoeff() > 1e-12 * scale ||
                           (im - site.momentImag).cwiseAbs().maxCoeff() > 1e-12 * scale;
        if (moved) {
            site.momentReal = re;
            site.momentImag = im;
        }
        p.calcMoment(int(row));
    }
    return words;
}

} // namespace sitesymmetry
