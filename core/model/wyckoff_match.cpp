#include "wyckoff_match.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>

#include "integer_lattice.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"

namespace wyckoff {

namespace {

// Projector onto the Cartesian directions that the member's free parameters do not span.
Eigen::Matrix3d normalProjector(const Eigen::Matrix3d& cell, const Eigen::Matrix3d& transposedMatrix)
{
    const Eigen::Matrix3d directions = cell * transposedMatrix.transpose();
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(directions, Eigen::ComputeFullU);
    const Eigen::Vector3d s = svd.singularValues();
    Eigen::Matrix3d P = Eigen::Matrix3d::Identity();
    for (int i = 0; i < 3; ++i)
        if (s[i] > 1e-9 * std::max(1.0, s[0])) P -= svd.matrixU().col(i) * svd.matrixU().col(i).transpose();
    return P;
}

// Distance (Å) from the site to the member's subspace through `origin`, over the nearest lattice images:
// with the difference brought into [-1/2, 1/2), the parameters of a member (entries such as 2x) reach a
// point of the subspace within one more cell.
double distanceTo(const Eigen::Matrix3d& cell, const Eigen::Matrix3d& normal, const Eigen::Vector3d& site,
                  const Eigen::Vector3d& origin)
{
    Eigen::Vector3d d = site - origin;
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    double best = 1e300;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                best = std::min(best, (normal * (cell * (d - Eigen::Vector3d(i, j, k)))).norm());
    return best;
}

} // namespace

Match identify(const Eigen::Matrix3d& cell, const QString& centring, const Eigen::Vector3d& position,
               QVector<MagneticSpaceGroups::WyckoffPosition> positions, double tolerance)
{
    return Matcher(cell, centring, std::move(positions), tolerance).identify(position);
}

Matcher::Matcher(const Eigen::Matrix3d& cell, const QString& centring,
                 QVector<MagneticSpaceGroups::WyckoffPosition> positions, double tolerance)
    : cell_(cell), tolerance_(tolerance), positions_(std::move(positions)),
      centrings_(getCenteringTranslations(centring, Eigen::Matrix3d::Identity()))
{
    // The most special position that holds the site is its own: every other one through the site has
    // generic points of a smaller site group, hence a larger multiplicity.
    std::vector<int> order(std::size_t(positions_.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
        return positions_[x].multiplicity < positions_[y].multiplicity;
    });
    for (int i : order) {
        MagneticSpaceGroups::WyckoffPosition& wp = positions_[i];
        wp.makeTriples();
        const int listed = std::min(wp.positionMatrices.size(), wp.offsets.size());
        for (int j = 0; j < listed; ++j) {
            Member m;
            m.position = i;
            m.index = j;
            m.offset = wp.offsets[j];
            m.normal = normalProjector(cell, wp.positionMatrices[j]);
            m.toNormal = m.normal * cell;
            int c = 0;
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b)
                    for (int e = -1; e <= 1; ++e)
                        m.shift.col(c++) = m.toNormal * Eigen::Vector3d(a, b, e);
            members_.push_back(m);
        }
    }
}

Match Matcher::identify(const Eigen::Vector3d& position) const
{
    return identify(position, 0);
}

Match Matcher::identify(const Eigen::Vector3d& position, int multiplicity) const
{
    Match m;
    // The quick test rounds differently from distanceTo; only a member it finds within the tolerance and a
    // margin far above that rounding is measured as distanceTo measures it, so the answer is the same.
    const double scale = cell_.cwiseAbs().sum() + position.cwiseAbs().sum();
    const double reach = tolerance_ + 1e-9 * (1.0 + scale);
    const double reach2 = reach * reach;
    for (const Member& w : members_) {
        if (multiplicity > 0 && positions_[w.position].multiplicity != multiplicity) continue;
        for (std::size_t k = 0; k < centrings_.size(); ++k) {
            Eigen::Vector3d d = position - (w.offset + centrings_[k]);
            for (int i = 0; i < 3; ++i)
                d[i] -= std::round(d[i]);
            const Eigen::Vector3d v = w.toNormal * d;
            const double nearest = (w.shift.colwise() - v).colwise().squaredNorm().minCoeff();
            if (nearest > reach2) continue; // a NaN goes on to the measurement, as before
            if (distanceTo(cell_, w.normal, position, w.offset + centrings_[k]) > tolerance_) continue;
            const MagneticSpaceGroups::WyckoffPosition& wp = positions_[w.position];
            if (w.index < wp.coordinateTriples.size()) m.coordinates = wp.coordinateTriples[w.index];
            m.symbol = QString::number(wp.multiplicity) + wp.letter;
            m.index = Eigen::Vector3i(w.position, w.index, int(k));
            return m;
        }
    }
    return m;
}

// ---- a group given by its own operations

namespace {

bool sameTranslation(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const Eigen::Vector3d d = a - b;
    return (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-4;
}

bool sameOperation(const Symmetry_operator& a, const Symmetry_operator& b)
{
    return (a.rotation - b.rotation).cwiseAbs().maxCoeff() < 1e-6 && sameTranslation(a.translation, b.translation);
}

bool holds(const std::vector<Symmetry_operator>& list, const Symmetry_operator& op)
{
    return std::any_of(list.begin(), list.end(), [&op](const Symmetry_operator& o) { return sameOperation(o, op); });
}

std::vector<Symmetry_operator> distinct(const std::vector<Symmetry_operator>& ops)
{
    std::vector<Symmetry_operator> out;
    for (const Symmetry_operator& o : ops)
        if (!holds(out, o)) out.push_back(o);
    return out;
}

// The operations of a key, each once, made once per run: a search over the table asks for every key.
const std::vector<Symmetry_operator>& tableOperations(const QString& key)
{
    static std::mutex guard;
    static std::map<QString, std::vector<Symmetry_operator>> made;
    const std::lock_guard<std::mutex> lock(guard);
    auto known = made.find(key);
    if (known != made.end()) return known->second;
    SpaceGroupSymbols sg;
    std::vector<Symmetry_operator> ops;
    if (!sg.getGenerators(key).isEmpty()) ops = distinct(sg.operators);
    return made.emplace(key, std::move(ops)).first->second;
}

// Every key of the table, the standard symbols (with their origin or axes choices) first, each part in text
// order: the table's own order is none, and a search must find the same group on every run.
const QStringList& tableKeys()
{
    static const QStringList keys = [] {
        QStringList standard, other;
        const QList<QString> numbered = SpaceGroupSymbols::_spaceGroupNumbers.values();
        for (const QByteArray& raw : SpaceGroupSymbols::getGroups()) {
            const QString key = QString::fromLatin1(raw);
            QString base = key;
            if (base.size() > 4 && (base.endsWith(QLatin1String("_OC1")) || base.endsWith(QLatin1String("_OC2")) ||
                                    base.endsWith(QLatin1String("_RH1")) || base.endsWith(QLatin1String("_RH2"))))
                base.chop(4);
            (numbered.contains(base) ? standard : other) << key;
        }
        standard.sort();
        other.sort();
        return standard + other;
    }();
    return keys;
}

// The rotations of determinant +1 that permute the axes with signs.
const std::vector<Eigen::Matrix3d>& axisPermutations()
{
    static const std::vector<Eigen::Matrix3d> all = [] {
        static const int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
        std::vector<Eigen::Matrix3d> out;
        for (const auto& order : orders)
            for (int signs = 0; signs < 8; ++signs) {
                Eigen::Matrix3d P = Eigen::Matrix3d::Zero();
                for (int r = 0; r < 3; ++r)
                    P(r, order[r]) = (signs >> r & 1) ? -1.0 : 1.0;
                if (P.determinant() > 0) out.push_back(P);
            }
        return out;
    }();
    return all;
}

// axisPermutations with the six that relate the settings of the International Tables first (columns: the
// setting's axes in the standard ones), the cyclic ones abc, cab, bca before ba-c, -cba, a-cb: the Tables
// name a monoclinic group's settings on the other unique axes by the cyclic ones. Their letters are the
// Tables'. Another signed permutation that fits too is the first one's times an element of the group's
// normaliser, which may give positions of equal multiplicity each other's letters.
const std::vector<Eigen::Matrix3d>& settingPermutations()
{
    static const std::vector<Eigen::Matrix3d> all = [] {
        std::vector<Eigen::Matrix3d> out(6);
        out[0] = Eigen::Matrix3d::Identity();
        out[1] << 0, 1, 0, 0, 0, 1, 1, 0, 0;
        out[2] << 0, 0, 1, 1, 0, 0, 0, 1, 0;
        out[3] << 0, 1, 0, 1, 0, 0, 0, 0, -1;
        out[4] << 0, 0, 1, 0, 1, 0, -1, 0, 0;
        out[5] << 1, 0, 0, 0, 0, 1, 0, -1, 0;
        for (const Eigen::Matrix3d& P : axisPermutations())
            if (std::none_of(out.begin(), out.end(), [&P](const Eigen::Matrix3d& Q) { return Q == P; }))
                out.push_back(P);
        return out;
    }();
    return all;
}

// An origin component brought into [0, 1), a value within 1e-9 of a whole number to 0.
double snappedOrigin(double v)
{
    v -= std::floor(v);
    return std::abs(v - std::round(v)) < 1e-9 ? 0.0 : v;
}

// A basis (columns) of the lattice of whole cells and the pure translations among `listed`.
Eigen::Matrix3d latticeBasis(const std::vector<Symmetry_operator>& listed)
{
    std::vector<Eigen::Vector3d> translations;
    for (const Symmetry_operator& o : listed)
        if ((o.rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() <= 1e-6)
            translations.push_back(o.translation);
    return intlattice::basisOf(translations);
}


// Whether the table's operations in the coordinates x' = P x + p are the listed ones, for some p among the
// first `origins` of the grid (1: the origin alone) or, past the whole grid, any origin; *origin gets the first.
bool fitsWithSomeOrigin(const std::vector<Symmetry_operator>& table, const std::vector<Symmetry_operator>& listed,
                        const Eigen::Matrix3d& P, Eigen::Vector3d* origin, int origins = 512,
                        const Eigen::Vector3d* preferred = nullptr)
{
    const Eigen::Matrix3d Pi = P.transpose();
    // Per table operation, the listed ones of its rotation: the rotations must agree before any origin is tried.
    std::vector<std::vector<const Symmetry_operator*>> partners(table.size());
    for (std::size_t j = 0; j < table.size(); ++j) {
        const Eigen::Matrix3d R = Pi * table[j].rotation * P;
        for (const Symmetry_operator& o : listed)
            if ((o.rotation - R).cwiseAbs().maxCoeff() < 1e-6) partners[j].push_back(&o);
        if (partners[j].empty()) return false;
    }
    const auto fits = [&](const Eigen::Vector3d& p) {
        for (std::size_t j = 0; j < table.size(); ++j) {
            const Eigen::Vector3d t = Pi * (table[j].rotation * p + table[j].translation - p);
            if (std::none_of(partners[j].begin(), partners[j].end(),
                             [&t](const Symmetry_operator* o) { return sameTranslation(o->translation, t); }))
                return false;
        }
        return true;
    };
    if (preferred && fits(*preferred)) {
        *origin = *preferred;
        return true;
    }
    for (int n = 0; n < origins; ++n) {
        const Eigen::Vector3d p(n % 8 / 8.0, n / 8 % 8 / 8.0, n / 64 / 8.0);
        if (!fits(p)) continue;
        *origin = p;
        return true;
    }
    if (origins < 512) return false;
    // Off the grid: with u = P^-1 p the origin in the listed coordinates, each table operation asks
    // (R' - 1) u = t_listed - P^-1 t modulo the listed lattice, R' = P^-1 R P; in a basis B of that lattice
    // the matrices are integers. Any partner of each operation will do: they differ by lattice translations.
    const Eigen::Matrix3d B = latticeBasis(listed);
    if (std::abs(B.determinant()) < 1e-9) return false;
    const Eigen::Matrix3d Bi = B.inverse();
    Eigen::MatrixXd A(3 * Eigen::Index(table.size()), 3);
    Eigen::VectorXd d(3 * Eigen::Index(table.size()));
    for (std::size_t j = 0; j < table.size(); ++j) {
        const Eigen::Matrix3d R = Pi * table[j].rotation * P;
        const Eigen::Matrix3d a = (Bi * R * B - Eigen::Matrix3d::Identity()).array().round().matrix();
        if ((Bi * R * B - Eigen::Matrix3d::Identity() - a).cwiseAbs().maxCoeff() > 1e-6) return false;
        A.block<3, 3>(3 * Eigen::Index(j), 0) = a;
        d.segment<3>(3 * Eigen::Index(j)) = Bi * (partners[j].front()->translation - Pi * table[j].translation);
    }
    for (const Eigen::Vector3d& w : intlattice::congruenceSolutions(A, d)) {
        Eigen::Vector3d p = P * (B * w);
        for (int i = 0; i < 3; ++i)
            p[i] = snappedOrigin(p[i]);
        if (!fits(p)) continue;
        *origin = p;
        return true;
    }
    return false;
}

// Centring letter of a key for the Wyckoff match: rhombohedral axes have a primitive cell.
QString centringOfKey(const QString& key)
{
    const QString first = key.left(1);
    if (first == QLatin1String("R") && !key.endsWith(QLatin1String("_RH2"))) return QStringLiteral("P");
    return first;
}

// The coordinates in which the key's operations are the listed ones (each listed once), with an origin among
// the first `origins` of the grid (past the whole grid, any origin) and, unless `turned`, the key's own axes.
TableSetting settingOfKey(const QString& key, const std::vector<Symmetry_operator>& listed, int origins = 512,
                          bool turned = true, const std::vector<Eigen::Matrix3d>& permutations = axisPermutations())
{
    const std::vector<Symmetry_operator>& table = tableOperations(key);
    if (table.empty() || table.size() != listed.size()) return {};
    for (const Eigen::Matrix3d& P : permutations) {
        if (!turned && !P.isIdentity()) continue;
        Eigen::Vector3d p;
        if (fitsWithSomeOrigin(table, listed, P, &p, origins)) return {key, P, p};
    }
    return {};
}

} // namespace

bool sameOperationSet(const std::vector<Symmetry_operator>& operations, const std::vector<Symmetry_operator>& other)
{
    const auto within = [](const std::vector<Symmetry_operator>& a, const std::vector<Symmetry_operator>& b) {
        return std::all_of(a.begin(), a.end(), [&b](const Symmetry_operator& o) { return holds(b, o); });
    };
    return within(operations, other) && within(other, operations);
}

int orbitMultiplicity(const Eigen::Matrix3d& cell, const std::vector<Symmetry_operator>& operations,
                      const Eigen::Vector3d& position, double tolerance)
{
    // With the difference brought into [-1/2, 1/2], another lattice image lies at least half the cell's
    // smallest singular value away: for any cell much larger than the tolerance the rounded one decides.
    const bool roundedDecides = Eigen::JacobiSVD<Eigen::Matrix3d>(cell).singularValues().minCoeff() > 2 * tolerance;
    std::vector<Eigen::Vector3d> images;
    for (const Symmetry_operator& o : operations) {
        Eigen::Vector3d x = o.rotation * position + o.translation;
        x -= x.array().floor().matrix();
        const bool seen = std::any_of(images.begin(), images.end(), [&](const Eigen::Vector3d& y) {
            Eigen::Vector3d d = x - y;
            d -= d.array().round().matrix();
            if (roundedDecides) return (cell * d).norm() < tolerance;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    for (int k = -1; k <= 1; ++k)
                        if ((cell * (d - Eigen::Vector3d(i, j, k))).norm() < tolerance) return true;
            return false;
        });
        if (!seen) images.push_back(x);
    }
    return std::max(int(images.size()), 1);
}

namespace {

// A number a site's special position is made of, as the fraction it is near (denominators up to 24).
double snapped(double v)
{
    for (int d : {1, 2, 3, 4, 6, 8, 12, 24})
        if (std::abs(v * d - std::round(v * d)) < 1e-4 * d) return std::round(v * d) / d;
    return v;
}

// Rows of `b` brought to reduced row echelon form; the pivot column of each row.
std::vector<int> reducedRows(Eigen::MatrixXd& b)
{
    std::vector<int> pivots;
    Eigen::Index lead = 0;
    for (int c = 0; c < 3 && lead < b.rows(); ++c) {
        Eigen::Index best = lead;
        for (Eigen::Index r = lead; r < b.rows(); ++r)
            if (std::abs(b(r, c)) > std::abs(b(best, c))) best = r;
        if (!(std::abs(b(best, c)) > 1e-9)) continue;
        b.row(lead).swap(b.row(best));
        b.row(lead) /= b(lead, c);
        for (Eigen::Index r = 0; r < b.rows(); ++r)
            if (r != lead) b.row(r) -= b(r, c) * b.row(lead);
        pivots.push_back(c);
        ++lead;
    }
    return pivots;
}

} // namespace

QString freeCoordinates(const Eigen::Matrix3d& cell, const std::vector<Symmetry_operator>& operations,
                        const Eigen::Vector3d& position, double tolerance)
{
    // The site's stabiliser: the point it fixes is the mean of the site's images under it, and its free
    // directions those that every rotation of it keeps (the kernel of the stacked R - 1).
    Eigen::MatrixXd conditions(0, 3);
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    int count = 0;
    for (const Symmetry_operator& o : operations) {
        const Eigen::Vector3d x = o.rotation * position + o.translation;
        const Eigen::Vector3d n = (x - position).array().round().matrix();
        if ((cell * (x - n - position)).norm() >= tolerance) continue;
        sum += x - n;
        ++count;
        conditions.conservativeResize(conditions.rows() + 3, 3);
        conditions.bottomRows(3) = o.rotation - Eigen::Matrix3d::Identity();
    }
    const Eigen::Vector3d p = count > 0 ? Eigen::Vector3d(sum / count) : position;
    Eigen::MatrixXd free(0, 3);
    if (conditions.rows() == 0) {
        free = Eigen::Matrix3d::Identity();
    } else {
        Eigen::FullPivLU<Eigen::MatrixXd> lu(conditions);
        lu.setThreshold(1e-6);
        if (lu.dimensionOfKernel() > 0) free = lu.kernel().transpose();
    }
    const std::vector<int> pivots = reducedRows(free);
    static const char letters[] = "xyz";
    QStringList parts;
    for (int j = 0; j < 3; ++j) {
        const auto own = std::find(pivots.begin(), pivots.end(), j);
        if (own != pivots.end()) {
            parts << QString(QLatin1Char(letters[j]));
            continue;
        }
        // y_j = p_j + sum_i (y_pivot(i) - p_pivot(i)) b_ij
        QString text;
        double constant = p[j];
        for (std::size_t i = 0; i < pivots.size(); ++i) {
            const double a = snapped(free(Eigen::Index(i), j));
            constant -= a * p[pivots[i]];
            if (a == 0.0) continue;
            const QString coefficient = std::abs(a) == 1.0 ? (a < 0 ? QStringLiteral("-") : (text.isEmpty() ? QString() : QStringLiteral("+")))
                                                            : Symmetry_operator::writeFraction(a, !text.isEmpty());
            text += coefficient + QLatin1Char(letters[pivots[i]]);
        }
        constant = snapped(constant - std::floor(constant + 1e-9));
        if (std::abs(constant - 1.0) < 1e-9) constant = 0.0;
        if (text.isEmpty() || constant != 0.0) text += Symmetry_operator::writeFraction(constant, !text.isEmpty());
        parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

namespace {

// The table setting of listed operations in the one order every road takes, so that a group's name, its
// letters and the number written for it come from the same key on every run: a key of the same operations
// first, then a key with the axes turned and the origin kept (the International Tables relate the settings
// of a group by their axes alone; the origin choices are keys of their own), the keys in tableKeys' order,
// the standard ones first; only then an origin shift: a shift the group's normaliser allows fits too, and it
// gives positions of equal multiplicity each other's letters. `takes` may pass over a key that fits.
TableSetting firstSettingOf(const std::vector<Symmetry_operator>& operations,
                            const std::function<bool(const QString&)>& takes)
{
    const std::vector<Symmetry_operator> listed = distinct(operations);
    for (const auto& [origins, turned] : {std::pair{1, false}, std::pair{1, true}, std::pair{512, true}})
        for (const QString& key : tableKeys()) {
            const TableSetting s = settingOfKey(key, listed, origins, turned, settingPermutations());
            if (!s.key.isEmpty() && takes(key)) return s;
        }
    return {};
}

} // namespace

QString systemOfOperations(const std::vector<Symmetry_operator>& operations)
{
    // Orders of the proper parts det(R) R, each distinct rotation once.
    std::vector<Eigen::Matrix3d> rotations;
    for (const Symmetry_operator& o : operations) {
        const Eigen::Matrix3d R = o.rotation;
        if (std::none_of(rotations.begin(), rotations.end(),
                         [&R](const Eigen::Matrix3d& S) { return (S - R).cwiseAbs().maxCoeff() < 1e-6; }))
            rotations.push_back(R);
    }
    int threes = 0, fours = 0, sixes = 0;
    std::vector<Eigen::Matrix3d> twos;
    for (const Eigen::Matrix3d& R : rotations) {
        const Eigen::Matrix3d P = R.determinant() * R;
        const long trace = std::lround(P.trace());
        if (trace == 0)
            ++threes;
        else if (trace == 1)
            ++fours;
        else if (trace == 2)
            ++sixes;
        else if (trace == -1 && std::none_of(twos.begin(), twos.end(), [&P](const Eigen::Matrix3d& S) {
                     return (S - P).cwiseAbs().maxCoeff() < 1e-6;
                 }))
            twos.push_back(P);
    }
    // A generic metric of each word; the word holds where every rotation keeps it (R^T G R = G).
    auto keeps = [&rotations](const Eigen::Matrix3d& G) {
        return std::all_of(rotations.begin(), rotations.end(), [&G](const Eigen::Matrix3d& R) {
            return (R.transpose() * G * R - G).cwiseAbs().maxCoeff() < 1e-9;
        });
    };
    auto metric = [](double a11, double a22, double a33, double a23, double a13, double a12) {
        Eigen::Matrix3d G;
        G << a11, a12, a13, a12, a22, a23, a13, a23, a33;
        return G;
    };
    std::vector<QString> words;
    // A cubic group in a primitive cell of its centred lattice keeps the rhombohedral metric.
    if (threes >= 8)
        words = {QStringLiteral("cubic"), QStringLiteral("trigonal_R")};
    else if (sixes > 0)
        words = {QStringLiteral("hexagonal")};
    else if (threes > 0)
        words = {QStringLiteral("trigonal_H"), QStringLiteral("trigonal_R")};
    else if (fours > 0)
        words = {QStringLiteral("tetragonal")};
    else if (twos.size() >= 3)
        words = {QStringLiteral("orthorhombic")};
    else if (twos.size() == 1)
        words = {QStringLiteral("monoclinic_a"), QStringLiteral("monoclinic_b"),
                 QStringLiteral("monoclinic_c")};
    for (const QString& w : words) {
        Eigen::Matrix3d G;
        if (w == QLatin1String("cubic"))
            G = metric(1, 1, 1, 0, 0, 0);
        else if (w == QLatin1String("hexagonal") || w == QLatin1String("trigonal_H"))
            G = metric(1, 1, 2.9, 0, 0, -0.5);
        else if (w == QLatin1String("trigonal_R"))
            G = metric(1, 1, 1, 0.21, 0.21, 0.21);
        else if (w == QLatin1String("tetragonal"))
            G = metric(1, 1, 2.3, 0, 0, 0);
        else if (w == QLatin1String("orthorhombic"))
            G = metric(1, 1.7, 2.3, 0, 0, 0);
        else if (w == QLatin1String("monoclinic_a"))
            G = metric(1, 1.7, 2.3, 0.37, 0, 0);
        else if (w == QLatin1String("monoclinic_b"))
            G = metric(1, 1.7, 2.3, 0, 0.37, 0);
        else
            G = metric(1, 1.7, 2.3, 0, 0, 0.37);
        if (keeps(G)) return w;
    }
    return QStringLiteral("triclinic");
}

namespace {

// The distinct rotations of a set, in a fixed order, as bytes (entries of whole numbers from -128 to 127): a
// key of the rotation sets, cheap enough to make for every cell change tried.
std::string rotationSetKey(const std::vector<Eigen::Matrix3d>& rotations)
{
    std::vector<std::string> rows;
    rows.reserve(rotations.size());
    for (const Eigen::Matrix3d& R : rotations) {
        std::string r(9, '\0');
        for (int i = 0; i < 9; ++i)
            r[std::size_t(i)] = char(std::lround(R(i / 3, i % 3)));
        rows.push_back(std::move(r));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::string key;
    for (const std::string& r : rows)
        key += r;
    return key;
}

// The table keys by the rotation set of their operations in their own axes.
const std::multimap<std::string, QString>& keysByRotations()
{
    static const std::multimap<std::string, QString> all = [] {
        std::multimap<std::string, QString> out;
        for (const QString& key : tableKeys()) {
            std::vector<Eigen::Matrix3d> rotations;
            for (const Symmetry_operator& o : tableOperations(key))
                rotations.push_back(o.rotation);
            if (!rotations.empty()) out.emplace(rotationSetKey(rotations), key);
        }
        return out;
    }();
    return all;
}

// The unimodular matrices of entries -1, 0, 1 and determinant +1.
const std::vector<Eigen::Matrix3d>& smallUnimodular()
{
    static const std::vector<Eigen::Matrix3d> all = [] {
        std::vector<Eigen::Matrix3d> out;
        for (int n = 0; n < 19683; ++n) {
            Eigen::Matrix3d V;
            int m = n;
            for (int i = 0; i < 9; ++i, m /= 3)
                V(i / 3, i % 3) = m % 3 - 1;
            if (std::abs(V.determinant() - 1) < 1e-9) out.push_back(V);
        }
        // The simplest first, the identity among them, so that a cell that needs no turn keeps its axes.
        std::stable_sort(out.begin(), out.end(), [](const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
            return a.cwiseAbs().sum() < b.cwiseAbs().sum();
        });
        return out;
    }();
    return all;
}

// A reduced basis (columns, in the listed coordinates) of the lattice whose basis is B, under the metric G of
// the listed coordinates made invariant under the rotations (their mean of R^T G R): every vector is as short
// as adding or subtracting the others (one, or two together) can make it (Minkowski's conditions in three
// dimensions), so that the conventional cell of any centring is a small combination of it, however sheared
// or long the listed basis is. The same basis on every run: the steps are fixed and ties keep the order.
Eigen::Matrix3d reducedBasis(const Eigen::Matrix3d& B, const Eigen::Matrix3d& G,
                             const std::vector<Eigen::Matrix3d>& rotations)
{
    Eigen::Matrix3d Gs = Eigen::Matrix3d::Zero();
    for (const Eigen::Matrix3d& r : rotations)
        Gs += r.transpose() * G * r;
    Gs /= double(std::max<std::size_t>(rotations.size(), 1));
    // In the basis B the vectors are integer columns; their metric is B^T Gs B.
    const Eigen::Matrix3d H = B.transpose() * Gs * B;
    Eigen::Matrix3d U = Eigen::Matrix3d::Identity();
    const auto norm = [&H](const Eigen::Vector3d& u) { return u.dot(H * u); };
    const double scale = H.trace();
    if (!(scale > 0) || !std::isfinite(scale)) return B;
    const double shorter = 1e-9 * scale; // a gain below this is none: rounding cannot loop
    for (int pass = 0; pass < 200; ++pass) {
        bool changed = false;
        // Shortest first (a stable sort: ties keep their order).
        std::array<int, 3> order = {0, 1, 2};
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return norm(U.col(a)) < norm(U.col(b)) - shorter; });
        const Eigen::Matrix3d sorted =
            (Eigen::Matrix3d() << U.col(order[0]), U.col(order[1]), U.col(order[2])).finished();
        U = sorted;
        for (int j = 1; j < 3; ++j)
            for (int i = 0; i < j; ++i) {
                const double q = std::round(U.col(i).dot(H * U.col(j)) / norm(U.col(i)));
                if (q == 0 || !std::isfinite(q)) continue;
                const Eigen::Vector3d v = U.col(j) - q * U.col(i);
                if (norm(v) < norm(U.col(j)) - shorter) {
                    U.col(j) = v;
                    changed = true;
                }
            }
        for (int s1 : {-1, 1})
            for (int s2 : {-1, 1}) {
                const Eigen::Vector3d v = U.col(2) + s1 * U.col(0) + s2 * U.col(1);
                if (norm(v) < norm(U.col(2)) - shorter) {
                    U.col(2) = v;
                    changed = true;
                }
            }
        if (!changed) break;
    }
    // Right-handed in the listed axes (B itself may not be): a left-handed cell would carry the group onto its
    // mirror image, the other enantiomorph of a chiral pair, or the letters of another origin.
    if ((B * U).determinant() < 0) U.col(2) = -U.col(2);
    return B * U;
}

// The unimodular matrices of determinant +1 whose entries lie within 2 and reach it (smallUnimodular holds
// the others), the simplest first: a search from a reduced basis finds every setting of the tables with
// entries -1..1 already; these are tried only when none fits, and made on the first such search.
const std::vector<Eigen::Matrix3d>& wideUnimodular()
{
    static const std::vector<Eigen::Matrix3d> all = [] {
        std::vector<Eigen::Matrix3d> out;
        for (int n = 0; n < 1953125; ++n) {
            Eigen::Matrix3d V;
            int m = n, largest = 0;
            for (int i = 0; i < 9; ++i, m /= 5) {
                V(i / 3, i % 3) = m % 5 - 2;
                largest = std::max(largest, std::abs(m % 5 - 2));
            }
            if (largest == 2 && std::abs(V.determinant() - 1) < 1e-9) out.push_back(V);
        }
        std::stable_sort(out.begin(), out.end(), [](const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
            return a.cwiseAbs().sum() < b.cwiseAbs().sum();
        });
        return out;
    }();
    return all;
}

// The primitive bases (columns, in the conventional coordinates) the International Tables give for the
// centred cells: a' = a, b' = (b - c)/2, c' = (b + c)/2 for A, and so on.
const std::vector<Eigen::Matrix3d>& tablesPrimitiveBases()
{
    static const std::vector<Eigen::Matrix3d> all = [] {
        std::vector<Eigen::Matrix3d> out(5);
        out[0] << 1, 0, 0, 0, 0.5, 0.5, 0, -0.5, 0.5; // A
        out[1] << 0.5, 0, 0.5, 0, 1, 0, -0.5, 0, 0.5; // B
        out[2] << 0.5, 0.5, 0, -0.5, 0.5, 0, 0, 0, 1; // C
        out[3] << -0.5, 0.5, 0.5, 0.5, -0.5, 0.5, 0.5, 0.5, -0.5; // I
        out[4] << 0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0; // F
        return out;
    }();
    return all;
}

// How near the conventional cell x_conv = P x lies to the listed basis, for the choice among the cells
// that the normaliser's turns of the axes relate: the listed axes themselves in their own sense, then a
// listed basis that is the Tables' primitive basis of the cell, then the axes closest to the listed ones
// (the sum of the cosines between each axis and the listed one of its place).
struct Nearness
{
    bool aligned;
    bool primitive;
    double along;
    Eigen::Vector3d lengths;
};

Nearness nearness(const Eigen::Matrix3d& P, const Eigen::Matrix3d& cell, bool withLengths)
{
    const Eigen::Matrix3d axes = cell * P.inverse();
    Nearness n;
    n.aligned = (P - Eigen::Matrix3d(P.diagonal().asDiagonal())).cwiseAbs().maxCoeff() < 1e-9 &&
                P.diagonal().minCoeff() > 0;
    n.primitive = std::any_of(tablesPrimitiveBases().begin(), tablesPrimitiveBases().end(),
                              [&P](const Eigen::Matrix3d& Q) { return (P - Q).cwiseAbs().maxCoeff() < 1e-9; });
    n.along = 0;
    for (int i = 0; i < 3; ++i)
        n.along += axes.col(i).normalized().dot(cell.col(i).normalized());
    n.lengths = withLengths ? Eigen::Vector3d(axes.col(0).norm(), axes.col(1).norm(), axes.col(2).norm())
                            : Eigen::Vector3d::Zero();
    return n;
}

// Whether a is to be taken before b; the lengths (increasing, as spglib orders a cell it reduces) only where
// nothing else tells the cells apart.
bool nearer(const Nearness& a, const Nearness& b)
{
    if (a.aligned != b.aligned) return a.aligned;
    if (a.primitive != b.primitive) return a.primitive;
    if (std::abs(a.along - b.along) > 1e-6) return a.along > b.along;
    for (int i = 0; i < 3; ++i) {
        const double margin = 1e-6 * std::max(a.lengths[i], b.lengths[i]);
        if (std::abs(a.lengths[i] - b.lengths[i]) > margin) return a.lengths[i] < b.lengths[i];
    }
    return false;
}

// An orthorhombic key found through a change of cell: its conventional axes are the 2-fold axes, fixed up to
// order and sense, and the normaliser may relate several of these cells (any order for Fmmm, Fddd, P222; a
// and b for Pmmn, Cmme), each with its own letters for the positions it exchanges. The cell taken is the
// one nearest the listed basis, the cell a person's sheared or primitive basis was made from, whatever the
// order of its edge lengths; its operations then get their setting as on a conventional basis (a key of the
// same operations, the Tables' turn of the axes with the origin kept, then an origin shift), so the letters
// are those of that setting's own table. `moved` are the listed operations in x' = s.P x.
TableSetting nearestOrthorhombicCell(const TableSetting& s, const std::vector<Symmetry_operator>& moved,
                                     const Eigen::Matrix3d& cell, const std::function<bool(const QString&)>& takes)
{
    std::vector<std::pair<Nearness, Eigen::Matrix3d>> turns;
    for (const Eigen::Matrix3d& S : axisPermutations())
        turns.emplace_back(nearness(S * s.P, cell, true), S);
    std::stable_sort(turns.begin(), turns.end(),
                     [](const auto& a, const auto& b) { return nearer(a.first, b.first); });
    for (const auto& turn : turns) {
        const Eigen::Matrix3d& S = turn.second;
        std::vector<Symmetry_operator> turned;
        turned.reserve(moved.size());
        for (const Symmetry_operator& o : moved) {
            Eigen::Vector3d t = S * o.translation;
            t -= t.array().floor().matrix();
            turned.emplace_back(Eigen::Matrix3d(S * o.rotation * S.transpose()), t, 1);
        }
        const TableSetting own = firstSettingOf(turned, takes);
        if (!own.key.isEmpty()) return {own.key, own.P * S * s.P, own.p};
    }
    // Not reached (the cell found first is among the turns): that cell, its record taken again.
    takes(s.key);
    return s;
}

// A key found through a change of cell may be met in any of the conventional cells that its normaliser's
// turns of the axes relate, each with its own origin, and these can give positions of equal multiplicity each
// other's letters. For an orthorhombic key, nearestOrthorhombicCell. Otherwise the cell taken: one whose axes
// are the listed ones in their own order and sense where that is one of them; among the rest, one whose
// origin is the listed one, and of those the one whose axes lie closest to the listed ones: the cell a sheared
// basis was made from. `moved` are the listed operations in the coordinates x' = s.P x.
TableSetting orderedAxes(const TableSetting& s, const std::vector<Symmetry_operator>& moved, const Eigen::Matrix3d& cell,
                         const std::function<bool(const QString&)>& takes)
{
    const std::vector<Symmetry_operator>& table = tableOperations(s.key);
    if (systemOfOperations(table) == QLatin1String("orthorhombic"))
        return nearestOrthorhombicCell(s, moved, cell, takes);
    struct Candidate
    {
        TableSetting setting;
        Nearness near;
        bool origin;
    };
    const auto candidate = [&](const TableSetting& t) {
        return Candidate{t, nearness(t.P, cell, false), t.p.cwiseAbs().maxCoeff() < 1e-9};
    };
    // Whether a is to be taken before b.
    const auto before = [](const Candidate& a, const Candidate& b) {
        if (a.near.aligned != b.near.aligned) return a.near.aligned;
        if (a.origin != b.origin) return a.origin;
        return a.near.along > b.near.along + 1e-6;
    };
    Candidate best = candidate(s);
    const Eigen::Vector3d listedOrigin = Eigen::Vector3d::Zero();
    for (const Eigen::Matrix3d& S : settingPermutations()) {
        Eigen::Vector3d p;
        if (S.isIdentity() || !fitsWithSomeOrigin(table, moved, S, &p, 512, &listedOrigin)) continue;
        const Candidate c = candidate({s.key, S * s.P, p});
        if (before(c, best)) best = c;
    }
    return best.setting;
}

// A table group whose operations, in x' = P x + p with P any change of cell (a centred or a larger listed
// cell, or a basis of the lattice sheared or longer than the table's: the group's lattice has translations
// the table's cell does not, or lacks some it has, or the rotations are not the table's in the listed axes),
// are the listed ones: the listed lattice's reduced primitive basis (under the metric of `cell`, the lattice
// vectors as columns) is carried onto the primitive basis of each centring by the small unimodular matrices
// (entries -1..1, then within 2), and the rotations must then be those of a key in its own axes.
TableSetting cellChangeSettingOf(const std::vector<Symmetry_operator>& operations,
                                 const Eigen::Matrix3d& cell,
                                 const std::function<bool(const QString&)>& takes)
{
    const std::vector<Symmetry_operator> listed = distinct(operations);
    const Eigen::Matrix3d lattice = latticeBasis(listed);
    if (std::abs(lattice.determinant()) < 1e-9) return {};
    // Columns: a primitive basis of each centring in its conventional coordinates.
    std::vector<std::pair<QString, Eigen::Matrix3d>> primitive(7);
    primitive[0] = {QStringLiteral("P"), Eigen::Matrix3d::Identity()};
    primitive[1].first = QStringLiteral("C");
    primitive[1].second << 0.5, -0.5, 0, 0.5, 0.5, 0, 0, 0, 1;
    primitive[2].first = QStringLiteral("A");
    primitive[2].second << 1, 0, 0, 0, 0.5, -0.5, 0, 0.5, 0.5;
    primitive[3].first = QStringLiteral("B");
    primitive[3].second << 0.5, 0, 0.5, 0, 1, 0, -0.5, 0, 0.5;
    primitive[4].first = QStringLiteral("I");
    primitive[4].second << -0.5, 0.5, 0.5, 0.5, -0.5, 0.5, 0.5, 0.5, -0.5;
    primitive[5].first = QStringLiteral("F");
    primitive[5].second << 0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0;
    primitive[6].first = QStringLiteral("R");
    primitive[6].second << 2 / 3.0, -1 / 3.0, -1 / 3.0, 1 / 3.0, 1 / 3.0, -2 / 3.0, 1 / 3.0, 1 / 3.0, 1 / 3.0;
    // The rotations once each: a cell change is tried on them before any translation is carried.
    std::vector<Eigen::Matrix3d> rotations;
    for (const Symmetry_operator& o : listed)
        if (std::none_of(rotations.begin(), rotations.end(), [&o](const Eigen::Matrix3d& r) {
                return (r - o.rotation).cwiseAbs().maxCoeff() < 1e-6;
            }))
            rotations.push_back(o.rotation);
    const Eigen::Matrix3d G = cell.allFinite() && std::abs(cell.determinant()) > 1e-9
                                  ? Eigen::Matrix3d(cell.transpose() * cell)
                                  : Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d B = reducedBasis(lattice, G, rotations);
    const Eigen::Matrix3d Bi = B.inverse();
    for (int range = 0; range < 2; ++range)
        for (const auto& [letter, Pz] : primitive) {
            // The wider range is made only when the small one found nothing.
            const std::vector<Eigen::Matrix3d>& matrices = range == 0 ? smallUnimodular() : wideUnimodular();
            const std::vector<Eigen::Vector3d> centring =
                getCenteringTranslations(letter, Eigen::Matrix3d::Identity());
            for (const Eigen::Matrix3d& V : matrices) {
                // x_key = M x with the key's conventional basis B V Pz^-1 in the listed coordinates.
                const Eigen::Matrix3d M = Pz * V.inverse() * Bi;
                if (M.isApprox(Eigen::Matrix3d::Identity())) continue; // the listed cell: searched already
                const Eigen::Matrix3d Mi = M.inverse();
                std::vector<Eigen::Matrix3d> turned;
                turned.reserve(rotations.size());
                for (const Eigen::Matrix3d& r : rotations) {
                    const Eigen::Matrix3d R = M * r * Mi;
                    const Eigen::Matrix3d Rr = R.array().round().matrix();
                    // Every key's rotations in its own axes have entries -1, 0, 1.
                    if ((R - Rr).cwiseAbs().maxCoeff() > 1e-6 || Rr.cwiseAbs().maxCoeff() > 1.5) break;
                    turned.push_back(Rr);
                }
                if (turned.size() != rotations.size()) continue;
                const std::string rotationsText = rotationSetKey(turned);
                if (keysByRotations().find(rotationsText) == keysByRotations().end()) continue;
                std::vector<Symmetry_operator> moved;
                for (const Symmetry_operator& o : listed)
                    for (const Eigen::Vector3d& c : centring) {
                        Eigen::Vector3d t = M * o.translation + c;
                        t -= t.array().floor().matrix();
                        const Symmetry_operator m((M * o.rotation * Mi).array().round().matrix(), t, 1);
                        if (!holds(moved, m)) moved.push_back(m);
                    }
                const auto keys = keysByRotations().equal_range(rotationsText);
                for (auto it = keys.first; it != keys.second; ++it) {
                    const QString& key = it->second;
                    if (centringOfKey(key) != letter &&
                        !(letter == QLatin1String("R") && key.startsWith('R')))
                        continue;
                    if (tableOperations(key).size() != moved.size()) continue;
                    Eigen::Vector3d p;
                    if (!fitsWithSomeOrigin(tableOperations(key), moved, Eigen::Matrix3d::Identity(), &p))
                        continue;
                    if (!takes(key)) continue;
                    return orderedAxes({key, M, p}, moved, cell, takes);
                }
            }
        }
    return {};
}

} // namespace

TableSetting tableSettingOf(const std::vector<Symmetry_operator>& operations, const QStringList& keys)
{
    return firstSettingOf(operations, [&keys](const QString& key) { return keys.isEmpty() || keys.contains(key); });
}

namespace {

// Monoclinic settings whose record in the magnetic table comes from the standard setting by a cell change
// that the group's normaliser allows but that is not the one the International Tables name their Wyckoff
// positions by: the record's points are the other cell choice's (I 1 2 1's 2b at 1/2, y, 1/2 is its 2a).
// x' = M x carries the standard setting's coordinates into the key's, M by rows.
struct CellChoice
{
    const char* key;
    int M[9];
};
const CellChoice kCellChoices[] = {
    {"I121", {1, 0, 0, 0, 1, 0, -1, 0, 1}},     {"I112", {-1, 0, 1, 1, 0, 0, 0, 1, 0}},
    {"A12/m1", {0, 0, 1, 0, 1, 0, -1, 0, 0}},   {"I12/m1", {1, 0, 0, 0, 1, 0, 1, 0, 1}},
    {"B112/m", {-1, 0, 0, 0, 0, 1, 0, 1, 0}},   {"I112/m", {1, 0, 1, 1, 0, 0, 0, 1, 0}},
    {"P12/n1", {1, 0, 1, 0, 1, 0, 0, 0, 1}},    {"P21/n", {1, 0, -1, 0, 1, 0, 0, 0, 1}},
    {"P121/n1", {1, 0, -1, 0, 1, 0, 0, 0, 1}},  {"P121/a1", {0, 0, 1, 0, 1, 0, -1, 0, 0}},
    {"P1121/n", {0, 0, 1, 1, 0, -1, 0, 1, 0}},  {"P1121/b", {-1, 0, 0, 0, 0, 1, 0, 1, 0}},
};

bool isIdentity(const Eigen::Matrix3d& P, const Eigen::Vector3d& p)
{
    return P.isApprox(Eigen::Matrix3d::Identity(), 1e-12) && p.isZero(1e-12);
}

bool sameMagneticOperations(const std::vector<Symmetry_operator>& a, const std::vector<Symmetry_operator>& b)
{
    const auto within = [](const std::vector<Symmetry_operator>& x, const std::vector<Symmetry_operator>& y) {
        return std::all_of(x.begin(), x.end(), [&y](const Symmetry_operator& o) {
            return std::any_of(y.begin(), y.end(), [&o](const Symmetry_operator& q) {
                return sameOperation(o, q) && o.timeReversal == q.timeReversal;
            });
        });
    };
    return within(a, b) && within(b, a);
}

// The record of the key's setting (a space group's, or a magnetic group's of its family) with the Wyckoff
// positions of its cell choice, where kCellChoices holds the key: the same group in the standard setting,
// carried by the Tables' cell change. A magnetic group whose operations the Tables' cell change does not
// give again (a black-white lattice it turns) keeps its own. The operations and their order stay the table's.
// The Tables' cell change of a key of kCellChoices; none for another key.
std::optional<Eigen::Matrix3d> cellChoiceOf(const QString& key)
{
    for (const CellChoice& c : kCellChoices) {
        if (key != QLatin1String(c.key)) continue;
        Eigen::Matrix3d M;
        for (int i = 0; i < 9; ++i)
            M(i / 3, i % 3) = c.M[i];
        return M;
    }
    return std::nullopt;
}

void takeCellChoicePositions(MagneticSpaceGroups& groups, const QString& key, const Eigen::Matrix3d& P,
                             const Eigen::Vector3d& p, MagneticSpaceGroups::MagneticSpaceGroup& own)
{
    const std::optional<Eigen::Matrix3d> M = cellChoiceOf(key);
    if (!M) return;
    const Eigen::MatrixXd carried = makeAugmented(P, p) * makeAugmented(*M, Eigen::Vector3d::Zero());
    const MagneticSpaceGroups::MagneticSpaceGroup standard =
        groups.getMSG(own.bnsNumber, carried.topLeftCorner<3, 3>(), carried.block<3, 1>(0, 3));
    if (standard.bnsWyckoffPositions.size() == own.bnsWyckoffPositions.size() &&
        sameMagneticOperations({standard.bnsOperators.begin(), standard.bnsOperators.end()},
                               {own.bnsOperators.begin(), own.bnsOperators.end()}))
        own.bnsWyckoffPositions = standard.bnsWyckoffPositions;
}

} // namespace

MagneticSpaceGroups::MagneticSpaceGroup spaceGroupRecord(MagneticSpaceGroups& groups, const QString& key,
                                                         const Eigen::Matrix3d& P, const Eigen::Vector3d& p)
{
    MagneticSpaceGroups::MagneticSpaceGroup own = groups.getMSG(groups.getMSGfromSGlabel(key), P, p);
    if (!own.bnsSymbol.isEmpty()) {
        takeCellChoicePositions(groups, key, P, p, own);
        // Carried onto the setting of a label (Pnnn_OC1, I121) by any transformation: the label's letters.
        if (!isIdentity(P, p)) takeSettingPositions(groups, own);
        return own;
    }
    const std::vector<Symmetry_operator>& operations = tableOperations(key);
    if (operations.empty()) return own;
    QString label;
    const TableSetting s = firstSettingOf(operations, [&](const QString& other) {
        if (other == key) return false;
        label = groups.getMSGfromSGlabel(other);
        const MagneticSpaceGroups::MagneticSpaceGroup tabled =
            groups.getMSG(label, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        return !tabled.bnsWyckoffPositions.isEmpty() &&
               sameOperationSet({tabled.bnsOperators.begin(), tabled.bnsOperators.end()}, tableOperations(other));
    });
    if (s.key.isEmpty()) return own;
    // The key's operations are Q^-1 W Q of the tabled ones W, Q = (s.P, s.p); getMSG carries by the
    // inverse of a setting, so the key's own (P, p) follows Q^-1.
    const Eigen::MatrixXd carried = makeAugmented(P, p) * makeAugmented(s.P, s.p).inverse();
    return groups.getMSG(label, carried.topLeftCorner<3, 3>(), carried.block<3, 1>(0, 3));
}

namespace {

// magneticGroupRecord without the positions of a label that names the group's setting.
MagneticSpaceGroups::MagneticSpaceGroup ownRecord(MagneticSpaceGroups& groups, const QString& label,
                                                  const Eigen::Matrix3d& P, const Eigen::Vector3d& p)
{
    MagneticSpaceGroups::MagneticSpaceGroup own = groups.getMSG(label, P, p);
    if (own.bnsSymbol.isEmpty()) return own;
    takeCellChoicePositions(groups, label, P, p, own);
    // A BNS number carried onto a primitive cell of a rhombohedral lattice keeps the hexagonal cell's
    // multiplicities: the positions are those of the road to rhombohedral axes, carried on from them.
    const QString axes = own.bnsSymbol + QStringLiteral("_RH1");
    const int family = own.bnsNumberParts[0];
    if (label.contains(QLatin1Char('.')) && MagneticSpaceGroups::namesOtherSetting(axes, family) &&
        std::abs(P.determinant() - 3) < 1e-9) {
        const Eigen::Matrix4d carried = Eigen::Matrix4d(makeAugmented(P, p)) *
                                        MagneticSpaceGroups::settingOfLabel(axes, family).inverse();
        const MagneticSpaceGroups::MagneticSpaceGroup primitive =
            groups.getMSG(axes, carried.topLeftCorner<3, 3>(), carried.block<3, 1>(0, 3));
        if (primitive.bnsNumber == own.bnsNumber &&
            sameMagneticOperations({primitive.bnsOperators.begin(), primitive.bnsOperators.end()},
                                   {own.bnsOperators.begin(), own.bnsOperators.end()}))
            own.bnsWyckoffPositions = primitive.bnsWyckoffPositions;
    }
    return own;
}

QString labelOfOwnSetting(MagneticSpaceGroups& groups, const MagneticSpaceGroups::MagneticSpaceGroup& g,
                          MagneticSpaceGroups::MagneticSpaceGroup* record)
{
    const int family = g.bnsNumberParts[0];
    QString found;
    for (const QString& label : MagneticSpaceGroups::labelsOfOtherSettings(g.bnsSymbol, family)) {
        // The Tables' full symbol before its short form of the same setting (P121/n1, P21/n).
        if (label.size() <= found.size()) continue;
        // The setting is the group's operations, whatever transformation a file reached them by: the
        // export's, or another one (a+c, b, c for I121 besides the export's) that differs from it by an
        // element of the group's normaliser.
        MagneticSpaceGroups::MagneticSpaceGroup named =
            ownRecord(groups, label, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        if (named.bnsNumber == g.bnsNumber &&
            sameMagneticOperations({named.bnsOperators.begin(), named.bnsOperators.end()},
                                   {g.bnsOperators.begin(), g.bnsOperators.end()})) {
            found = label;
            if (record) *record = std::move(named);
        }
    }
    return found;
}

} // namespace

void takeSettingPositions(MagneticSpaceGroups& groups, MagneticSpaceGroups::MagneticSpaceGroup& g)
{
    if (g.bnsSymbol.isEmpty()) return;
    MagneticSpaceGroups::MagneticSpaceGroup named;
    if (!labelOfOwnSetting(groups, g, &named).isEmpty()) g.bnsWyckoffPositions = named.bnsWyckoffPositions;
}

MagneticSpaceGroups::MagneticSpaceGroup magneticGroupRecord(MagneticSpaceGroups& groups, const QString& label,
                                                            const Eigen::Matrix3d& P,
                                                            const Eigen::Vector3d& p)
{
    MagneticSpaceGroups::MagneticSpaceGroup own = ownRecord(groups, label, P, p);
    // A label's record in its own setting is that setting's already; a number (or a label carried on) that
    // lands on a labelled setting by another transformation than the label's (one that differs from it by an
    // element of the group's normaliser) takes the label's positions: the same operations, the same letters.
    if (!own.bnsSymbol.isEmpty() &&
        !(isIdentity(P, p) && MagneticSpaceGroups::namesOtherSetting(label, own.bnsNumberParts[0])))
        takeSettingPositions(groups, own);
    return own;
}

Symmetry_operator magneticLabelSetting(const QString& label, int family, const Eigen::Matrix3d& P,
                                       const Eigen::Vector3d& p)
{
    // getMSG carries by the label's setting first, then by (P, p).
    const std::optional<Eigen::Matrix3d> M = cellChoiceOf(label);
    const Eigen::Matrix4d own = M ? Eigen::Matrix4d(makeAugmented(*M, Eigen::Vector3d::Zero()))
                                  : MagneticSpaceGroups::settingOfLabel(label, family);
    const Eigen::Matrix4d carried = Eigen::Matrix4d(makeAugmented(P, p)) * own;
    return Symmetry_operator(carried.topLeftCorner<3, 3>(), carried.block<3, 1>(0, 3), 1);
}

QString labelOfSetting(MagneticSpaceGroups& groups, const MagneticSpaceGroups::MagneticSpaceGroup& g)
{
    return labelOfOwnSetting(groups, g, nullptr);
}

ListedMatcher::ListedMatcher(const Eigen::Matrix3d& cell, std::vector<Symmetry_operator> operations,
                             MagneticSpaceGroups& groups, double tolerance)
    : cell_(cell), operations_(std::move(operations)), tolerance_(tolerance)
{
    // A key whose record in the magnetic table is not its own group in its own setting gives no letters.
    MagneticSpaceGroups::MagneticSpaceGroup g;
    setting_ = firstSettingOf(operations_, [&](const QString& key) {
        g = spaceGroupRecord(groups, key, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        return !g.bnsWyckoffPositions.isEmpty() &&
               sameOperationSet(std::vector<Symmetry_operator>(g.bnsOperators.begin(), g.bnsOperators.end()),
                                tableOperations(key));
    });
    // A group in a centred or a larger cell than any key's: through its lattice's primitive cell.
    if (setting_.key.isEmpty())
        setting_ = cellChangeSettingOf(operations_, cell_, [&](const QString& key) {
            g = spaceGroupRecord(groups, key, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
            return !g.bnsWyckoffPositions.isEmpty() &&
                   sameOperationSet(std::vector<Symmetry_operator>(g.bnsOperators.begin(), g.bnsOperators.end()),
                                    tableOperations(key));
        });
    // The lattice vectors of the table's axes: x' = P x + p, so a' = a P^-1.
    if (!setting_.key.isEmpty())
        tabled_.emplace(cell_ * setting_.P.inverse(), centringOfKey(setting_.key), g.bnsWyckoffPositions,
                        tolerance_);
}

QString ListedMatcher::coordinates(const Eigen::Vector3d& position) const
{
    return freeCoordinates(cell_, operations_, position, tolerance_);
}

QString ListedMatcher::symbol(const Eigen::Vector3d& position) const
{
    const QString count = QString::number(orbitMultiplicity(cell_, operations_, position, tolerance_));
    if (!tabled_) return count;
    // The letter of the table's position of the orbit's multiplicity in the table's cell (a listed cell of n
    // table cells holds n times as many images), the most special one of it within the tolerance.
    const double inCell = count.toDouble() / std::abs(setting_.P.determinant());
    if (std::abs(inCell - std::round(inCell)) > 1e-6) return count;
    const Match m = tabled_->identify(setting_.P * position + setting_.p, int(std::lround(inCell)));
    return m.symbol.isEmpty() ? count : m.symbol;
}

} // namespace wyckoff
