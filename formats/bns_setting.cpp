#include "bns_setting.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>

#include "cif_symmetry.h"
#include "model/integer_lattice.h"
#include "model/wyckoff_match.h"

namespace cif {

namespace {

// An operation without the texts Symmetry_operator makes: the search below turns thousands of them.
struct Op
{
    Eigen::Matrix3d W;
    Eigen::Vector3d t;
    int tau;
};

bool integral(const Eigen::Vector3d& v, double tol = 1e-6)
{
    return (v - v.array().round().matrix()).cwiseAbs().maxCoeff() < tol;
}

bool integral(const Eigen::Matrix3d& m, double tol = 1e-6)
{
    return (m - m.array().round().matrix()).cwiseAbs().maxCoeff() < tol;
}

bool sameRotation(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b)
{
    return (a - b).cwiseAbs().maxCoeff() < 1e-6;
}

std::vector<Op> opsOf(const std::vector<Symmetry_operator>& ops)
{
    std::vector<Op> out;
    for (const Symmetry_operator& o : ops) {
        const Eigen::Vector3d t = o.translation - o.translation.array().floor().matrix();
        const bool known = std::any_of(out.begin(), out.end(), [&](const Op& k) {
            return k.tau == o.timeReversal && sameRotation(k.W, o.rotation) &&
                   integral(Eigen::Vector3d(k.t - t));
        });
        if (!known) out.push_back({o.rotation, t, o.timeReversal});
    }
    return out;
}

// A basis (columns) of the lattice of whole cells and the group's pure translations, anti-translations
// among them: integer column reduction in 24ths.
Eigen::Matrix3d latticeBasis(const std::vector<Op>& ops)
{
    std::vector<Eigen::Vector3d> translations;
    for (const Op& o : ops)
        if (o.W.isIdentity(1e-9)) translations.push_back(o.t);
    return intlattice::basisOf(translations);
}


// A group's rotations once each, with the time reversals they come with (bit 1: +1, bit 2: -1), and the
// same rotations in a primitive basis B of its lattice, where they are integer matrices.
struct PointGroup
{
    std::vector<Eigen::Matrix3d> W;
    std::vector<Eigen::Matrix3d> primitive;
    std::vector<int> taus;
    std::vector<std::array<int, 2>> kind; // det, trace

    PointGroup(const std::vector<Op>& ops, const Eigen::Matrix3d& B)
    {
        const Eigen::Matrix3d Bi = B.inverse();
        for (const Op& o : ops) {
            const int bit = o.tau > 0 ? 1 : 2;
            std::size_t i = 0;
            while (i < W.size() && !sameRotation(W[i], o.W))
                ++i;
            if (i == W.size()) {
                W.push_back(o.W);
                primitive.push_back((Bi * o.W * B).array().round().matrix());
                taus.push_back(0);
                kind.push_back({int(std::lround(o.W.determinant())), int(std::lround(o.W.trace()))});
            }
            taus[i] |= bit;
        }
    }
    // The kinds of rotation with their time reversals, in a fixed order: equal for groups of one type.
    std::vector<std::array<int, 3>> signature() const
    {
        std::vector<std::array<int, 3>> s;
        for (std::size_t i = 0; i < W.size(); ++i)
            s.push_back({kind[i][0], kind[i][1], taus[i]});
        std::sort(s.begin(), s.end());
        return s;
    }
};

// Rotations (indices, in primitive coordinates) that generate the point group, the rotations of highest
// order first.
std::vector<int> generators(const PointGroup& g)
{
    const auto order = [](const Eigen::Matrix3d& R) {
        Eigen::Matrix3d M = R;
        int n = 1;
        while (!M.isIdentity(1e-9) && n < 12) {
            M = M * R;
            ++n;
        }
        return n;
    };
    std::vector<int> byOrder(g.W.size());
    for (std::size_t i = 0; i < byOrder.size(); ++i)
        byOrder[i] = int(i);
    std::stable_sort(byOrder.begin(), byOrder.end(), [&](int a, int b) {
        return order(g.primitive[std::size_t(a)]) > order(g.primitive[std::size_t(b)]);
    });
    std::vector<int> gens;
    std::vector<Eigen::Matrix3d> reached = {Eigen::Matrix3d::Identity()};
    const auto holds = [&reached](const Eigen::Matrix3d& R) {
        return std::any_of(reached.begin(), reached.end(),
                           [&](const Eigen::Matrix3d& r) { return sameRotation(r, R); });
    };
    for (int i : byOrder) {
        if (holds(g.primitive[std::size_t(i)])) continue;
        gens.push_back(i);
        for (std::size_t k = 0; k < reached.size() && reached.size() <= g.W.size(); ++k)
            for (int j : gens) {
                const Eigen::Matrix3d R = reached[k] * g.primitive[std::size_t(j)];
                if (!holds(R)) reached.push_back(R);
            }
    }
    return gens;
}

// The written group, prepared once for every number tried against it.
struct Written
{
    std::vector<Op> ops;
    Eigen::Matrix3d B, Bi;
    PointGroup pg;
    std::vector<int> gens;

    explicit Written(const std::vector<Symmetry_operator>& group)
        : ops(opsOf(group)), B(latticeBasis(ops)), Bi(B.inverse()), pg(ops, B), gens(generators(pg))
    {
    }
    bool holds(const Eigen::Matrix3d& W, const Eigen::Vector3d& t, int tau) const
    {
        return std::any_of(ops.begin(), ops.end(), [&](const Op& o) {
            return o.tau == tau && sameRotation(o.W, W) && integral(Eigen::Vector3d(o.t - t));
        });
    }
    const Op* target(const Eigen::Matrix3d& W, int tau) const
    {
        for (const Op& o : ops)
            if (o.tau == tau && sameRotation(o.W, W)) return &o;
        return nullptr;
    }
};

// The solutions U (integer, determinant +-1, in the primitive bases) of Rs_i U = U Rg_i for the generators'
// images: a rational subspace whose free entries are run over small whole numbers, the smaller first.
template <typename Try>
bool forEachConjugator(const std::vector<Eigen::Matrix3d>& standardImages,
                       const std::vector<Eigen::Matrix3d>& written, const Try& tryU)
{
    const std::size_t g = written.size();
    Eigen::MatrixXd K = Eigen::MatrixXd::Zero(Eigen::Index(9 * std::max<std::size_t>(g, 1)), 9);
    for (std::size_t n = 0; n < g; ++n) {
        const Eigen::Matrix3d& Rs = standardImages[n];
        const Eigen::Matrix3d& Rg = written[n];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const Eigen::Index row = Eigen::Index(9 * n + 3 * std::size_t(i) + std::size_t(j));
                for (int k = 0; k < 3; ++k) {
                    K(row, 3 * k + j) += Rs(i, k);
                    K(row, 3 * i + k) -= Rg(k, j);
                }
            }
    }
    // Reduced row echelon form.
    std::vector<int> pivotRow(9, -1);
    Eigen::Index r = 0;
    for (int c = 0; c < 9 && r < K.rows(); ++c) {
        Eigen::Index best = r;
        for (Eigen::Index i = r; i < K.rows(); ++i)
            if (std::abs(K(i, c)) > std::abs(K(best, c))) best = i;
        if (std::abs(K(best, c)) < 1e-9) continue;
        K.row(r).swap(K.row(best));
        K.row(r) /= K(r, c);
        for (Eigen::Index i = 0; i < K.rows(); ++i)
            if (i != r && std::abs(K(i, c)) > 1e-12) K.row(i) -= K(i, c) * K.row(r);
        pivotRow[std::size_t(c)] = int(r);
        ++r;
    }
    std::vector<int> free;
    for (int c = 0; c < 9; ++c)
        if (pivotRow[std::size_t(c)] < 0) free.push_back(c);
    const std::size_t d = free.size();
    if (d == 0) return false;
    // The free entries are entries of U: enough of them to reach cells of axes with entries up to 2 and
    // more in the few free directions of the higher systems (about 20,000 trials at most).
    const int range = d <= 2 ? 8 : d == 3 ? 5 : d == 4 ? 3 : d == 5 ? 3 : 1;
    std::vector<int> values = {0};
    for (int v = 1; v <= range; ++v) {
        values.push_back(v);
        values.push_back(-v);
    }
    std::vector<std::size_t> digit(d, 0);
    Eigen::Matrix<double, 9, 1> u;
    for (;;) {
        u.setZero();
        for (std::size_t j = 0; j < d; ++j)
            u[free[j]] = values[digit[j]];
        bool whole = true;
        for (int c = 0; c < 9 && whole; ++c) {
            const int row = pivotRow[std::size_t(c)];
            if (row < 0) continue;
            double v = 0;
            for (std::size_t j = 0; j < d; ++j)
                v -= K(row, free[j]) * u[free[j]];
            u[c] = v;
            whole = std::abs(v - std::round(v)) < 1e-6;
        }
        if (whole) {
            Eigen::Matrix3d U;
            for (int i = 0; i < 9; ++i)
                U(i / 3, i % 3) = std::round(u[i]);
            if (std::abs(std::abs(U.determinant()) - 1) < 1e-9 && tryU(U)) return true;
        }
        std::size_t j = 0;
        for (; j < d; ++j) {
            if (++digit[j] < values.size()) break;
            digit[j] = 0;
        }
        if (j == d) return false;
    }
}

// The integer matrices of entries -1, 0, 1 and positive determinant.
const std::vector<Eigen::Matrix3d>& smallAxes()
{
    static const std::vector<Eigen::Matrix3d> all = [] {
        std::vector<Eigen::Matrix3d> out;
        Eigen::Matrix3d axes;
        for (int code = 0; code < 19683; ++code) {
            int c = code;
            for (int i = 0; i < 9; ++i, c /= 3)
                axes(i / 3, i % 3) = c % 3 - 1;
            if (axes.determinant() > 0.5) out.push_back(axes);
        }
        return out;
    }();
    return all;
}

bool settingOf(MagneticSpaceGroups& table, const QString& number, const std::vector<Op>& standard,
               const Written& w, const std::vector<Symmetry_operator>& group, Symmetry_operator& found)
{
    const Eigen::Matrix3d Bs = latticeBasis(standard);
    if (std::abs(Bs.determinant()) < 1e-12 || std::abs(w.B.determinant()) < 1e-12) return false;
    const PointGroup sp(standard, Bs);
    // Groups of one type have one number of operations per primitive cell and the same kinds of rotations
    // with the same time reversals.
    if (sp.W.size() != w.pg.W.size() || sp.signature() != w.pg.signature()) return false;
    if (std::abs(double(standard.size()) * std::abs(Bs.determinant()) -
                 double(w.ops.size()) * std::abs(w.B.determinant())) > 1e-6)
        return false;
    // The record's operations with the rotations of highest order fixing the origin first.
    std::vector<std::size_t> order(standard.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return (Eigen::Matrix3d::Identity() - standard[a].W).fullPivLu().rank() >
               (Eigen::Matrix3d::Identity() - standard[b].W).fullPivLu().rank();
    });
    const auto tryAxes = [&](const Eigen::Matrix3d& U) {
        // The written axes in the standard ones; x' = P x + p.
        const Eigen::Matrix3d A = Bs * U * w.Bi;
        if (A.determinant() <= 1e-9) return false;
        const Eigen::Matrix3d P = A.inverse();
        std::vector<Op> turned;
        turned.reserve(standard.size());
        for (std::size_t i : order) {
            const Op& o = standard[i];
            const Eigen::Matrix3d W = P * o.W * A;
            if (!integral(W)) return false;
            turned.push_back({W.array().round().matrix(), P * o.t, o.tau});
        }
        // Lattice translations (anti-translations too) do not depend on the origin: the record's centrings
        // and whole cells must be the written ones with their time reversal. With the operations below, and
        // as many per primitive cell, the record's group is then the written one.
        for (const Op& o : turned)
            if (o.W.isIdentity(1e-9) && !w.holds(o.W, o.t, o.tau)) return false;
        for (int i = 0; i < 3; ++i)
            if (!w.holds(Eigen::Matrix3d::Identity(), P.col(i), 1)) return false;
        // Origins: (1 - W') p = u - P w modulo the written lattice, for one operation of each rotation, in
        // the written lattice's primitive coordinates p = B q.
        std::vector<const Op*> eq;
        std::vector<const Op*> targets;
        for (const Op& o : turned) {
            if (o.W.isIdentity(1e-9)) continue;
            if (std::any_of(eq.begin(), eq.end(), [&](const Op* e) { return sameRotation(e->W, o.W); }))
                continue;
            const Op* t = w.target(o.W, o.tau);
            if (!t) return false;
            eq.push_back(&o);
            targets.push_back(t);
        }
        Eigen::MatrixXd M = Eigen::MatrixXd::Zero(Eigen::Index(3 * std::max<std::size_t>(eq.size(), 1)), 3);
        Eigen::VectorXd rhs = Eigen::VectorXd::Zero(M.rows());
        for (std::size_t i = 0; i < eq.size(); ++i) {
            M.block<3, 3>(Eigen::Index(3 * i), 0) =
                (w.Bi * (Eigen::Matrix3d::Identity() - eq[i]->W) * w.B).array().round().matrix();
            rhs.segment<3>(Eigen::Index(3 * i)) = w.Bi * (targets[i]->t - eq[i]->t);
        }
        for (const Eigen::Vector3d& q : intlattice::congruenceSolutions(M, rhs)) {
            Eigen::Vector3d p = w.B * q;
            for (int i = 0; i < 3; ++i) {
                p[i] -= std::floor(p[i] + 1e-9);
                if (std::abs(p[i] * 24 - std::round(p[i] * 24)) < 1e-6) p[i] = std::round(p[i] * 24) / 24;
            }
            const bool all = std::all_of(turned.begin(), turned.end(),
                                         [&](const Op& o) { return w.holds(o.W, o.t + p - o.W * p, o.tau); });
            if (!all) continue;
            // The table's own record in this setting is the authority.
            const auto record = wyckoff::magneticGroupRecord(table, number, P, p);
            if (sameOperationSet(recordOperations(record), group, true)) {
                found = Symmetry_operator(P, p, 1);
                return true;
            }
        }
        return false;
    };
    // The identity first: the standard setting itself.
    // First the cells whose axes are whole combinations of the standard ones with entries -1, 0, 1 (turned
    // axes, the monoclinic cell choices, cells two or three times as large), in a fixed order, so that a
    // group met in such a cell keeps the setting it was given before the wider search.
    const Eigen::Matrix3d toU = Bs.inverse();
    const double volume =
        std::abs(w.B.determinant()) > 0 ? std::abs(Bs.determinant() / w.B.determinant()) : 0;
    for (const Eigen::Matrix3d& A : smallAxes()) {
        if (std::abs(A.determinant() - volume) > 1e-9) continue;
        const Eigen::Matrix3d U = toU * A * w.B;
        if (integral(U) && tryAxes(U.array().round().matrix())) return true;
    }
    // Each generator's image among the record's rotations of its kind, then the conjugators of that choice.
    std::vector<Eigen::Matrix3d> images(w.gens.size()), written(w.gens.size());
    for (std::size_t i = 0; i < w.gens.size(); ++i)
        written[i] = w.pg.primitive[std::size_t(w.gens[i])];
    std::vector<std::vector<int>> choices(w.gens.size());
    for (std::size_t i = 0; i < w.gens.size(); ++i) {
        const std::size_t gi = std::size_t(w.gens[i]);
        for (std::size_t j = 0; j < sp.W.size(); ++j)
            if (sp.kind[j] == w.pg.kind[gi] && sp.taus[j] == w.pg.taus[gi]) choices[i].push_back(int(j));
        if (choices[i].empty()) return false;
    }
    std::vector<std::size_t> pick(w.gens.size(), 0);
    for (;;) {
        for (std::size_t i = 0; i < pick.size(); ++i)
            images[i] = sp.primitive[std::size_t(choices[i][pick[i]])];
        if (forEachConjugator(images, written, tryAxes)) return true;
        std::size_t i = 0;
        for (; i < pick.size(); ++i) {
            if (++pick[i] < choices[i].size()) break;
            pick[i] = 0;
        }
        if (i == pick.size()) return false;
    }
}

int typeOf(const std::vector<Op>& ops)
{
    bool primed = false, antiTranslation = false, grey = false;
    for (const Op& o : ops) {
        if (o.tau > 0) continue;
        primed = true;
        if (!o.W.isIdentity(1e-9)) continue;
        (integral(o.t) ? grey : antiTranslation) = true;
    }
    return grey ? 2 : antiTranslation ? 4 : primed ? 3 : 1;
}

} // namespace

bool settingOfNumber(MagneticSpaceGroups& table, const QString& number,
                     const std::vector<Symmetry_operator>& group, Symmetry_operator& found)
{
    const std::vector<Op> standard = opsOf(recordOperations(
        wyckoff::magneticGroupRecord(table, number, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())));
    if (standard.empty() || group.empty() || group.size() > 6144) return false;
    const Written w(group);
    return settingOf(table, number, standard, w, group, found);
}

bool isCellOfGroup(MagneticSpaceGroups& table, const QString& number, const Symmetry_operator& setting)
{
    const std::vector<Op> standard = opsOf(recordOperations(
        wyckoff::magneticGroupRecord(table, number, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())));
    if (standard.empty() || std::abs(setting.rotation.determinant()) < 1e-12) return false;
    const Eigen::Matrix3d axes = setting.rotation.inverse();
    for (int i = 0; i < 3; ++i)
        if (std::none_of(standard.begin(), standard.end(), [&](const Op& o) {
                return o.tau > 0 && o.W.isIdentity(1e-9) && integral(Eigen::Vector3d(o.t - axes.col(i)));
            }))
            return false;
    return true;
}

QString bnsTypeOf(MagneticSpaceGroups& table, const std::vector<Symmetry_operator>& group,
                  Symmetry_operator& found)
{
    // A crystallographic group has at most 48 rotations; a list far longer than any group of a cell a few
    // times the conventional one (a file's, unchecked) is not searched.
    if (group.empty() || group.size() > 6144) return QString();
    const Written w(group);
    if (std::abs(w.B.determinant()) < 1e-12 || w.pg.W.size() > 48) return QString();
    const int type = typeOf(w.ops);
    std::vector<std::array<int, 2>> kinds = w.pg.kind;
    std::sort(kinds.begin(), kinds.end());
    for (int n = 1; n <= table.groupsByIndex.size(); ++n) {
        // The table's entry as read: its type and its kinds of rotation decide before its record is built.
        const MagneticSpaceGroups::MagneticSpaceGroup raw = table.groupsByIndex.value(n);
        if (raw.type != type || raw.bnsNumber.isEmpty()) continue;
        std::vector<std::array<int, 2>> own;
        for (int i = 0; i < raw.bnsOperators.size(); ++i) {
            const Eigen::Matrix3d& R = raw.bnsOperators[i].rotation;
            bool seen = false;
            for (int j = 0; j < i && !seen; ++j)
                seen = sameRotation(raw.bnsOperators[j].rotation, R);
            if (!seen) own.push_back({int(std::lround(R.determinant())), int(std::lround(R.trace()))});
        }
        std::sort(own.begin(), own.end());
        if (own != kinds) continue;
        const std::vector<Op> standard =
            opsOf(recordOperations(table.getMSG(n, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())));
        if (settingOf(table, raw.bnsNumber, standard, w, group, found)) return raw.bnsNumber;
    }
    return QString();
}

} // namespace cif
