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

namespace sitesymmetry {

std::vector<Symmetry_operator> siteOperations(const std::vector<Symmetry_operator>& operations,
                                              const Eigen::Matrix3d& metric, const Eigen::Vector3d& position,
                                              double tolerance)
{
    std::vector<Symmetry_operator> site;
    for (const Symmetry_operator& o : operations) {
        Eigen::Vector3d d = o.rotation * position + o.translation - position;
        for (int i = 0; i < 3; ++i)
            d[i] -= std::round(d[i]);
        const double distance = std::sqrt(std::max(0.0, d.dot(metric * d)));
        if (!(distance <= tolerance)) continue;
        const bool known = std::any_of(site.begin(), site.end(), [&o](const Symmetry_operator& s) {
            return s.timeReversal == o.timeReversal && (s.rotation - o.rotation).cwiseAbs().maxCoeff() < 1e-9;
        });
        if (!known) site.push_back(o);
    }
    return site;
}

Eigen::Matrix3d averagedBeta(const std::vector<Symmetry_operator>& site, const Eigen::Matrix3d& beta)
{
    // Each rotation once: a rotation listed with both time reversals acts on the tensor alike.
    std::vector<Eigen::Matrix3d> rotations;
    for (const Symmetry_operator& o : site)
        if (std::none_of(rotations.begin(), rotations.end(), [&o](const Eigen::Matrix3d& R) {
                return (R - o.rotation).cwiseAbs().maxCoeff() < 1e-9;
            }))
            rotations.push_back(o.rotation);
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
            words << QStringLiteral(
                         "site %1 (%2): its U_ij break the symmetry of its site (%3 operations keep "
                         "it) and are averaged over them: U11 %4, U22 %5, U33 %6, U12 %7, U13 %8, "
                         "U23 %9")
                         .arg(s + 1)
                         .arg(QString::fromStdString(name))
                         .arg(own.size())
                         .arg(u(0, 0), 0, 'g', 5)
                         .arg(u(1, 1), 0, 'g', 5)
                         .arg(u(2, 2), 0, 'g', 5)
                         .arg(u(0, 1), 0, 'g', 5)
                         .arg(u(0, 2), 0, 'g', 5)
                         .arg(u(1, 2), 0, 'g', 5);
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

// One operation of the group an operator table generates: the atom at x with moment m goes to R x + t with
// moment A m (components along the unit cell axes, the table's phase factor included); t in [0, 1), the
// lattice translation taken off carried in A by its phase factor exp(2 pi i k.L).
struct TableOperation
{
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    Eigen::Matrix3cd A;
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
    o.A *= std::exp(cd(0.0, -kTwoPi * k.dot(L)));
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

// The group the magnetic cell generation builds from the phase's operator table (entry 0 as the identity,
// as the generation takes it), each operation once, for a phase of moment components or (basisVectors) of
// the person's own basis vectors; empty where the moments' rule is not known here: two irreps, the irreps'
// basis vectors, a superspace or magnetic group, an operation outside the little group of k (the
// generation would need to conjugate), a table whose products give one operation two moment matrices, or no
// finite group.
std::vector<TableOperation> closeTable(const MagMode& p, Eigen::Vector3d* kOut, bool basisVectors)
{
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    if (p.useMSG || p.useMSSG || p.useBasisVectors != basisVectors || (basisVectors && p.useIrrepsBasisVectors) ||
        p.localSusceptibility || p.numberOfIrreps > 1 || !lengths.allFinite() || !(lengths.minCoeff() > 0))
        return {};
    const std::size_t n = std::min({p.operatorRotations.size(), p.operatorTranslations.size(),
                                    p.operatorMomentMatrices.size(), p.operatorPhases.size()});
    if (n < 1) return {};
    Eigen::Vector3d k = p.propagationVector;
    if (!p.magneticDomains.empty()) {
        const int arm = p.magneticDomains.front().kDomain;
        if (arm >= 0 && std::size_t(arm) < p.propagationVectorStar.size())
            k = p.propagationVectorStar[std::size_t(arm)];
    }
    if (!k.allFinite()) return {};
    const Eigen::Matrix3d L = lengths.asDiagonal(), Li = lengths.cwiseInverse().asDiagonal();
    std::vector<TableOperation> group;
    std::map<OperationKey, std::size_t> index;
    // False where a product already known carries another moment matrix.
    const auto add = [&](TableOperation o) {
        OperationKey key;
        if (!reduce(o, k, key)) return false;
        const auto found = index.find(key);
        if (found != index.end())
            return (group[found->second].A - o.A).cwiseAbs().maxCoeff() <= 1e-6 * (1 + o.A.cwiseAbs().maxCoeff());
        index.emplace(key, group.size());
        group.push_back(std::move(o));
        return true;
    };
    if (!add({Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), Eigen::Matrix3cd::Identity()})) return {};
    std::vector<TableOperation> table;
    for (std::size_t o = 1; o < n; ++o) {
        const Eigen::Matrix3d& R = p.operatorRotations[o];
        // k.(R L) = k.L for every lattice vector L: R^T k - k on the reciprocal lattice.
        const Eigen::Vector3d d = R.transpose() * k - k;
        if (!d.allFinite() || (d - d.array().round().matrix()).cwiseAbs().maxCoeff() > 1e-6) return {};
        TableOperation t{R, p.operatorTranslations[o],
                         std::exp(cd(0.0, kTwoPi * p.operatorPhases[o])) *
                             (L * p.operatorMomentMatrices[o] * Li).cast<cd>()};
        if (!add(t)) return {};
        table.push_back(std::move(t));
    }
    // Every product of a known operation by a table entry, until nothing new comes.
    for (std::size_t g = 0; g < group.size(); ++g) {
        for (const TableOperation& t : table) {
            const TableOperation& a = group[g];
            if (!add({t.R * a.R, t.R * a.t + t.t, t.A * a.A})) return {};
            if (group.size() > kTableGroupLimit) return {};
        }
    }
    if (kOut) *kOut = k;
    return group;
}

struct TableGroup
{
    std::vector<TableOperation> operations; // empty: no rule known
    Eigen::Vector3d k = Eigen::Vector3d::Zero();
};

// closeTable, kept for the last few tables: the spin table asks about the same table for every site.
std::shared_ptr<const TableGroup> tableGroup(const MagMode& p, bool basisVectors = false)
{
    std::vector<double> entries{double(p.useMSG), double(p.useMSSG), double(p.useBasisVectors),
                                double(p.useIrrepsBasisVectors), double(p.localSusceptibility),
                                double(p.numberOfIrreps), double(basisVectors), p.a, p.b, p.c,
                                p.propagationVector[0], p.propagationVector[1], p.propagationVector[2]};
    if (!p.magneticDomains.empty()) {
        const int arm = p.magneticDomains.front().kDomain;
        entries.push_back(arm);
        if (arm >= 0 && std::size_t(arm) < p.propagationVectorStar.size())
            entries.insert(entries.end(), p.propagationVectorStar[std::size_t(arm)].data(),
                           p.propagationVectorStar[std::size_t(arm)].data() + 3);
    }
    const std::size_t n = std::min({p.operatorRotations.size(), p.operatorTranslations.size(),
                                    p.operatorMomentMatrices.size(), p.operatorPhases.size()});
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
    group->operations = closeTable(p, &group->k, basisVectors);
    cache[nextSlot] = {std::move(entries), group};
    nextSlot = (nextSlot + 1) % 4;
    return group;
}

// The projection of a moment (complex components along the unit cell axes) at x onto what the operations of
// the table's group that keep x allow: the mean of exp(-2 pi i k.L) A over them, L the lattice translation
// each leaves the atom at (the moment of the atom at x + L is exp(2 pi i k.L) times that at x). False where
// the mean is no projection (the operations' moment matrices form no group).
bool tableProjection(const std::vector<TableOperation>& group, const Eigen::Vector3d& k, const Eigen::Matrix3d& G,
                     const Eigen::Vector3d& x, Eigen::Matrix3cd& P)
{
    P.setZero();
    int count = 0;
    for (const TableOperation& o : group) {
        const Eigen::Vector3d image = o.R * x + o.t - x;
        const Eigen::Vector3d lattice = image.array().round().matrix();
        const Eigen::Vector3d d = image - lattice;
        if (!(std::sqrt(std::max(0.0, d.dot(G * d))) <= 2e-3)) continue;
        P += std::exp(cd(0.0, -kTwoPi * k.dot(lattice))) * o.A;
        ++count;
    }
    if (count == 0) return false;
    P /= double(count);
    return P.allFinite() && (P * P - P).cwiseAbs().maxCoeff() <= 1e-6;
}


// The person's own basis vectors of an operator table's phase: each site's moment is a sum of them, so each
// is projected as a moment is; the coefficients stay as they are.
QStringList symmetriseBasisVectors(MagMode& p)
{
    QStringList words;
    const std::shared_ptr<const TableGroup> table = tableGroup(p, true);
    const std::vector<TableOperation>& group = table->operations;
    const Eigen::Vector3d& k = table->k;
    if (group.empty()) return words;
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const auto text = [](const Eigen::Vector3cd& v) {
        QString t = QStringLiteral("(%1, %2, %3)")
                        .arg(v[0].real(), 0, 'g', 5)
                        .arg(v[1].real(), 0, 'g', 5)
                        .arg(v[2].real(), 0, 'g', 5);
        if (v.imag().cwiseAbs().maxCoeff() > 0)
            t += QStringLiteral(" + i (%1, %2, %3)")
                     .arg(v[0].imag(), 0, 'g', 5)
                     .arg(v[1].imag(), 0, 'g', 5)
                     .arg(v[2].imag(), 0, 'g', 5);
        return t;
    };
    for (std::size_t row = 0; row < p.magneticSites.size() && row < p.basisVectors.size(); ++row) {
        const int s = p.magneticSites[row];
        if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) continue;
        const AtomInfo& site = *p.sites[std::size_t(s)];
        Eigen::MatrixXd& B = p.basisVectors[row];
        const Eigen::Index cols = std::min<Eigen::Index>(B.cols(), 6);
        Eigen::Matrix3cd P;
        if (B.rows() == 0 || cols == 0 || !tableProjection(group, k, G, site.position, P)) continue;
        std::size_t keeping = 0;
        for (const TableOperation& o : group) {
            const Eigen::Vector3d d = o.R * site.position + o.t - site.position;
            const Eigen::Vector3d e = d - d.array().round().matrix();
            if (std::sqrt(std::max(0.0, e.dot(G * e))) <= 2e-3) ++keeping;
        }
        const std::string& name = site.siteLabel.empty() ? site.label : site.siteLabel;
        for (Eigen::Index i = 0; i < B.rows(); ++i) {
            Eigen::Vector3cd v = Eigen::Vector3cd::Zero();
            for (Eigen::Index c = 0; c < cols; ++c)
                (c < 3 ? v[c] : v[c - 3]) += c < 3 ? cd(B(i, c), 0) : cd(0, B(i, c));
            Eigen::Vector3cd w = P * v;
            for (int c = 0; c < 3; ++c)
                w[c] = cd(std::abs(w[c].real()) < 1e-12 ? 0.0 : w[c].real(),
                          std::abs(w[c].imag()) < 1e-12 ? 0.0 : w[c].imag());
            if (!w.allFinite()) continue;
            const double change = (w - v).cwiseAbs().maxCoeff();
            // A vector that keeps the symmetry to its last digits keeps them.
            if (!(change > 1e-12 * (1 + v.norm()))) continue;
            if (change > 5e-3)
                words << QStringLiteral("site %1 (%2): its basis vector %3 %4 breaks the magnetic symmetry of "
                                        "its site (%5 operations keep it) and is projected onto the directions "
                                        "the site allows: %6")
                             .arg(s + 1)
                             .arg(QString::fromStdString(name))
                             .arg(i + 1)
                             .arg(text(v))
                             .arg(keeping)
                             .arg(text(w));
            if (B.cols() < 6 && w.imag().cwiseAbs().maxCoeff() > 0) {
                Eigen::MatrixXd wide = Eigen::MatrixXd::Zero(B.rows(), 6);
                wide.leftCols(cols) = B.leftCols(cols);
                B = wide;
            }
            for (Eigen::Index c = 0; c < std::min<Eigen::Index>(B.cols(), 6); ++c)
                B(i, c) = c < 3 ? w[c].real() : w[c - 3].imag();
        }
        p.calcMoment(int(row));
    }
    return words;
}


using Matrix6d = Eigen::Matrix<double, 6, 6>;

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
        if (!(std::sqrt(std::max(0.0, d.dot(G * d))) <= 2e-3)) continue;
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

} // namespace

bool momentsFollowOperatorTable(const MagMode& p)
{
    return !tableGroup(p)->operations.empty();
}

bool momentPartsProjection(const MagMode& p, const Eigen::Vector3d& position, Matrix6d& P)
{
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    if (momentsFollowMagneticGroup(p)) {
        const Eigen::Matrix3d M =
            momentProjection(siteOperations(magneticOperations(p), G, position), Eigen::Vector3d(p.a, p.b, p.c));
        P << M, Eigen::Matrix3d::Zero(), Eigen::Matrix3d::Zero(), M;
        return P.allFinite();
    }
    if (followsSuperspaceGroup(p)) {
        std::size_t keeping = 0;
        return superspaceProjection(p, position, P, keeping);
    }
    const std::shared_ptr<const TableGroup> table = tableGroup(p);
    Eigen::Matrix3cd C;
    if (table->operations.empty() || !tableProjection(table->operations, table->k, G, position, C)) return false;
    // (A + iB)(r + is) = (Ar - Bs) + i(Br + As).
    const Eigen::Matrix3d A = C.real(), B = C.imag();
    P << A, -B, B, A;
    return true;
}

std::array<bool, 6> freeMomentComponents(const MagMode& p, const Eigen::Vector3d& position)
{
    std::array<bool, 6> free{true, true, true, true, true, true};
    Matrix6d P;
    if (!momentPartsProjection(p, position, P)) return free;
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
    const std::shared_ptr<const TableGroup> table =
        magneticGroup || superspace ? std::make_shared<TableGroup>() : tableGroup(p);
    const std::vector<TableOperation>& group = table->operations;
    const Eigen::Vector3d& k = table->k;
    if (!magneticGroup && !superspace && group.empty()) return symmetriseBasisVectors(p);
    const std::vector<Symmetry_operator> magnetic = magneticGroup ? magneticOperations(p) : std::vector<Symmetry_operator>();
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    const auto clean = [](Eigen::Vector3d v) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(v[i]) < 1e-12) v[i] = 0;
        return v;
    };
    const auto text = [](const Eigen::Vector3d& v) {
        return QStringLiteral("(%1, %2, %3)").arg(v[0], 0, 'g', 5).arg(v[1], 0, 'g', 5).arg(v[2], 0, 'g', 5);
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
        } else if (superspace) {
            // The first harmonic of the modulation: the operations' phases (and a conjugation where they
            // reverse the internal coordinate) tie its real and imaginary parts.
            Matrix6d P;
            if (!superspaceProjection(p, site.position, P, keeping)) continue;
            Eigen::Matrix<double, 6, 1> m;
            m << site.momentReal, site.momentImag;
            const Eigen::Matrix<double, 6, 1> kept = P * m;
            re = clean(kept.head<3>());
            im = clean(kept.tail<3>());
        } else {
            // The table's phase factors tie the real and the imaginary part: the complex moment is projected.
            Eigen::Matrix3cd P;
            if (!tableProjection(group, k, G, site.position, P)) continue;
            for (const TableOperation& o : group) {
                const Eigen::Vector3d d = o.R * site.position + o.t - site.position;
                const Eigen::Vector3d e = d - d.array().round().matrix();
                if (std::sqrt(std::max(0.0, e.dot(G * e))) <= 2e-3) ++keeping;
            }
            const Eigen::Vector3cd m = P * (site.momentReal.cast<cd>() + cd(0, 1) * site.momentImag.cast<cd>());
            re = clean(m.real());
            im = clean(m.imag());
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
                         .arg(text(from))
                         .arg(keeping)
                         .arg(text(to));
        };
        if ((re - site.momentReal).cwiseAbs().maxCoeff() > 5e-3) say("", site.momentReal, re);
        if ((im - site.momentImag).cwiseAbs().maxCoeff() > 5e-3) say("'s imaginary part", site.momentImag, im);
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
