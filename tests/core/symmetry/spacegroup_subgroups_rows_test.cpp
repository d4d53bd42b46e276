// Every entry of the four maximal-subgroup tables against the program's own groups. The subgroup's key
// is formed as the structure editor forms it; its group, generated from that key and carried back with
// the entry's transformation by convertSG, must lie in the parent group (for type I be exactly the
// named operations), and it must be maximal: no subgroup of the point group between (type I), no
// invariant lattice between (types II).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"

namespace {

// Turns the text of a subgroup entry into matrices and checks it against groups generated from the
// symbols. The parameterised test walks one table: it reads the basis brackets, builds the
// subgroup from its own key, carries it into a common cell with convertSG, and then tests
// containment and maximality. Lattices are held as integer vectors in sixths of the parent cell,
// so that volumes and cosets compare without rounding. The second test goes the other way for type
// I: it enumerates the subgroups of the point group and compares the maximal ones with those
// listed.
struct Setting
{
    Eigen::Matrix3d P = Eigen::Matrix3d::Identity(); // columns: new basis vectors in the old cell
    Eigen::Vector3d p = Eigen::Vector3d::Zero();     // new origin in the old cell
};

double readNumber(const QString& s)
{
    const int slash = s.indexOf('/');
    if (slash < 0) return s.toDouble();
    return s.left(slash).toDouble() / s.mid(slash + 1).toDouble();
}

// "(a,-c,b;0,0,0)" or two such brackets back to back.
std::vector<Setting> readSettings(const QString& text)
{
    static const QRegularExpression bracket(R"(\(([^;()]*);([^()]*)\))");
    // Sign, optional number or fraction, axis letter: "1/2a-1/2b" splits into "1/2a" and "-1/2b".
    // A missing number counts as 1.
    static const QRegularExpression term(R"(([+-]?)(\d+(?:/\d+)?)?([abc]))");
    std::vector<Setting> out;
    auto it = bracket.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        Setting s;
        // A Setting starts as the identity and the terms below are added up, so the matrix has to
        // be cleared first.
        s.P.setZero();
        const QStringList vectors = m.captured(1).split(',');
        const QStringList origin = m.captured(2).split(',');
        EXPECT_EQ(vectors.size(), 3) << text.toStdString();
        EXPECT_EQ(origin.size(), 3) << text.toStdString();
        for (int j = 0; j < 3 && j < vectors.size(); ++j) {
            auto terms = term.globalMatch(vectors[j]);
            while (terms.hasNext()) {
                const auto t = terms.next();
                const double v = t.captured(2).isEmpty() ? 1.0 : readNumber(t.captured(2));
                // Vector j fills column j and the letter gives the row: the "-c" in
                // "(a,-c,b;0,0,0)" makes column 1 equal to (0, 0, -1).
                s.P(QString("abc").indexOf(t.captured(3)), j) += t.captured(1) == "-" ? -v : v;
            }
        }
        for (int i = 0; i < 3 && i < origin.size(); ++i)
            s.p[i] = readNumber(origin[i]);
        out.push_back(s);
    }
    return out;
}

// The key of a subgroup entry, as the structure editor forms it from the row symbol and number.
QString subgroupKey(const QString& parent, const QString& type, const QString& symbol, int number)
{
    SpaceGroupSymbols probe;
    // Up to number 15 the symbol of the row is used when it generates a group, which keeps the
    // setting it names. Otherwise the number decides: "Pn21a 33" is built from the standard symbol
    // of group 33, and the entry's basis has to lead to that setting.
    if (number <= 15 && !probe.getGenerators(symbol).isEmpty()) return symbol;
    QString key = SpaceGroupSymbols::getSpgByNumber(number);
    if (SpaceGroupSymbols::hasAxesChoice(key)) {
        if (parent.contains("RH1")) return key + "_RH1";
        if (parent.contains("RH2")) return key + "_RH2";
        // When the parent has no axes suffix the type decides: hexagonal axes (_RH2) for IIb,
        // rhombohedral ones (_RH1) for the others.
        return key + (type == "IIb" ? "_RH2" : "_RH1");
    }
    if (SpaceGroupSymbols::hasOriginChoice(key)) return key + (parent.contains("OC1") ? "_OC1" : "_OC2");
    return key;
}

bool containsOp(const std::vector<Symmetry_operator>& ops, const Symmetry_operator& op)
{
    for (const Symmetry_operator& o : ops)
        if (o == op) return true;
    return false;
}

// Lattices in units of 1/6 of the parent cell (its centrings are halves and thirds), as exact integers.
using IVec = std::array<long long, 3>;

// One sixth is the unit, so 1/2 becomes 3 and 1/3 becomes 2. A quarter would give 1.5 and fail the
// check, as it cannot be held exactly.
IVec scaled(const Eigen::Vector3d& v)
{
    IVec r;
    for (int i = 0; i < 3; ++i) {
        r[i] = std::llround(6.0 * v[i]);
        EXPECT_NEAR(6.0 * v[i], static_cast<double>(r[i]), 1e-6);
    }
    return r;
}

// Basis (Hermite form) of the lattice spanned by the vectors.
std::vector<IVec> latticeBasis(std::vector<IVec> rows)
{
    std::vector<IVec> basis;
    // Euclid's algorithm, column by column: multiples of the row with the smallest non-zero entry
    // are subtracted from the others until one non-zero entry is left. Entries 4 and 6 become 4
    // and 2, then 0 and 2. That row moves to the basis, so the remaining rows have zeros in this
    // column and the basis comes out triangular.
    for (int col = 0; col < 3; ++col) {
        while (true) {
            std::vector<IVec*> nz;
            for (IVec& r : rows)
                if (r[col] != 0) nz.push_back(&r);
            if (nz.size() <= 1) break;
            IVec* pivot = nz[0];
            for (IVec* r : nz)
                if (std::llabs((*r)[col]) < std::llabs((*pivot)[col])) pivot = r;
            for (IVec* r : nz)
                if (r != pivot) {
                    const long long q = (*r)[col] / (*pivot)[col];
                    for (int j = 0; j < 3; ++j)
                        (*r)[j] -= q * (*pivot)[j];
                }
        }
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if ((*it)[col] != 0) {
                basis.push_back(*it);
                rows.erase(it);
                break;
            }
    }
    return basis;
}

long long volume(const std::vector<IVec>& b)
{
    // Fewer than three vectors span no volume. A primitive parent cell counts 6 * 6 * 6 = 216, a
    // C-centred lattice half of that, 108.
    if (b.size() != 3) return 0;
    return std::llabs(b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                      b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                      b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]));
}

Eigen::Matrix3d matrixOf(const std::vector<IVec>& b)
{
    Eigen::Matrix3d m;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            m(i, j) = static_cast<double>(b[j][i]);
    return m;
}

// v reduced modulo the lattice with basis matrix B.
IVec reduced(const Eigen::Matrix3d& B, const Eigen::Matrix3d& Binv, const IVec& v)
{
    Eigen::Vector3d x = Binv * Eigen::Vector3d(v[0], v[1], v[2]);
    // The small offset makes 0.9999999999 count as 1, so a lattice vector reduces to zero and not
    // to the far corner of the cell. With basis lengths 12, 6, 6 the vector (18, 0, 0) has x[0] =
    // 1.5, which is reduced to 0.5 and gives (6, 0, 0).
    for (int i = 0; i < 3; ++i)
        x[i] -= std::floor(x[i] + 1e-9);
    const Eigen::Vector3d r = B * x;
    return {std::llround(r[0]), std::llround(r[1]), std::llround(r[2])};
}

// Rotation parts of the group's operations, each once.
std::vector<Eigen::Matrix3d> pointGroup(const std::vector<Symmetry_operator>& ops)
{
    std::vector<Eigen::Matrix3d> rots;
    for (const Symmetry_operator& op : ops) {
        bool seen = false;
        for (const Eigen::Matrix3d& r : rots)
            seen = seen || (r - op.rotation).norm() < 1e-9;
        if (!seen) rots.push_back(op.rotation);
    }
    return rots;
}

// The parent lattice L (integer lattice and centrings) and a sublattice L': true when L' is a proper
// sublattice and no lattice invariant under the point group lies strictly between.
::testing::AssertionResult maximalSublattice(const std::vector<IVec>& L, const std::vector<IVec>& sub,
                                             const std::vector<Eigen::Matrix3d>& rots)
{
    const std::vector<IVec> Lb = latticeBasis(L);
    const std::vector<IVec> Sb = latticeBasis(sub);
    if (volume(Sb) == 0) return ::testing::AssertionFailure() << "sublattice of lower rank";
    std::vector<IVec> both = Lb;
    both.insert(both.end(), Sb.begin(), Sb.end());
    // Vectors from outside L would make the joint lattice finer and its volume smaller, so an
    // equal volume means that the sublattice is contained in L.
    if (volume(latticeBasis(both)) != volume(Lb))
        return ::testing::AssertionFailure() << "not in the lattice";
    if (volume(Sb) == volume(Lb)) return ::testing::AssertionFailure() << "not a proper sublattice";
    const Eigen::Matrix3d B = matrixOf(Sb);
    const Eigen::Matrix3d Binv = B.inverse();
    // Walks over L modulo the sublattice, starting at zero and adding basis vectors of L until no
    // new coset turns up. Negative steps are not needed: the quotient is finite, so repeated
    // addition comes round to them.
    std::set<IVec> cosets{reduced(B, Binv, {0, 0, 0})};
    std::vector<IVec> frontier(cosets.begin(), cosets.end());
    while (!frontier.empty()) {
        std::vector<IVec> next;
        for (const IVec& c : frontier)
            for (const IVec& g : Lb) {
                const IVec s = reduced(B, Binv, {c[0] + g[0], c[1] + g[1], c[2] + g[2]});
                if (cosets.insert(s).second) next.push_back(s);
            }
        frontier = next;
    }
    // The number of cosets must equal the ratio of the volumes: doubling one vector of a primitive
    // cell gives 432 / 216 = 2.
    if (static_cast<long long>(cosets.size()) * volume(Lb) != volume(Sb))
        return ::testing::AssertionFailure() << "coset count does not match the index";
    // An invariant lattice in between would hold some non-zero coset v together with its images
    // under rots. So each v is tried, and the sublattice plus the images must give back the whole
    // of L. With a'=4a and rotations that map a to a or -a, v = (12, 0, 0) gives volume 432,
    // between 864 and 216, and the entry fails.
    for (const IVec& v : cosets) {
        if (v == IVec{0, 0, 0}) continue;
        std::vector<IVec> gens = Sb;
        for (const Eigen::Matrix3d& R : rots) {
            const Eigen::Vector3d w = R * Eigen::Vector3d(v[0], v[1], v[2]);
            gens.push_back({std::llround(w[0]), std::llround(w[1]), std::llround(w[2])});
        }
        if (volume(latticeBasis(gens)) != volume(Lb))
            return ::testing::AssertionFailure() << "an invariant lattice lies between";
    }
    return ::testing::AssertionSuccess();
}

std::vector<IVec> latticeOf(const std::vector<Symmetry_operator>& ops, const Eigen::Matrix3d& P)
{
    std::vector<IVec> gens;
    // The cell vectors and the pure translations of the group together span its lattice. P
    // expresses both in the parent's cell. The identity operator adds a zero vector, which
    // latticeBasis drops.
    for (int j = 0; j < 3; ++j)
        gens.push_back(scaled(P.col(j)));
    for (const Symmetry_operator& op : ops)
        if ((op.rotation - Eigen::Matrix3d::Identity()).norm() < 1e-9)
            gens.push_back(scaled(P * op.translation));
    return gens;
}

class SubgroupRows : public ::testing::TestWithParam<const char*>
{
};

TEST_P(SubgroupRows, LieInTheParentAndAreMaximal)
{
    const QString type = GetParam();
    const bool typeI = type == "I";
    const bool cellKept = typeI || type == "IIa";
    int entries = 0;
    for (const QString& key : SpaceGroupSymbols::_subGroupsI.keys()) {
        SpaceGroupSymbols parent;
        QList<int> numbers;
        QStringList symbols, bases;
        const QList<QList<int>> indices = parent.getSubGroups(type, key, numbers, symbols, bases);
        // getSubGroups also loads the group of key into parent, so operators can be read after
        // that call but not before it.
        const std::vector<Symmetry_operator> parentOps = parent.operators;
        const std::vector<Eigen::Matrix3d> rots = pointGroup(parentOps);
        const std::vector<IVec> L = latticeOf(parentOps, Eigen::Matrix3d::Identity());
        std::vector<std::vector<Symmetry_operator>> seenGroups;   // I and IIa: the carried groups
        std::set<std::pair<std::vector<IVec>, int>> seenLattices; // IIb and IIc: sublattice and number
        for (int e = 0; e < numbers.size(); ++e, ++entries) {
            const std::string what =
                key.toStdString() + " " + type.toStdString() + " " + symbols[e].toStdString();
            const QString N = subgroupKey(key, type, symbols[e], numbers[e]);
            SpaceGroupSymbols sub;
            ASSERT_FALSE(sub.getGenerators(N).isEmpty()) << what << ": " << N.toStdString();
            const std::vector<Setting> settings = readSettings(bases[e]);
            ASSERT_EQ(settings.size(), cellKept ? 1u : (bases[e].count('(') == 2 ? 2u : 1u)) << what;
            // Copied before convertSG rewrites the list, because the lattice is computed further
            // down from the operators in the subgroup's own setting.
            const std::vector<Symmetry_operator> subOps = sub.operators;

            // check 1: the subgroup carried back into the parent cell (I, IIa) or into the first cell
            const Setting& T = cellKept ? settings[0] : (settings.size() > 1 ? settings[1] : Setting());
            const Symmetry_operator back = Symmetry_operator(T.P, T.p, 1).inverse();
            sub.convertSG(back.rotation, back.translation);
            std::vector<Symmetry_operator> host = parentOps;
            // For an enlarged cell the parent is rewritten in that cell, on a copy, so that both
            // operator lists refer to the same axes. The parent itself stays in its own cell for
            // the lattice checks.
            if (!cellKept) {
                EXPECT_EQ(settings[0].p, Eigen::Vector3d::Zero()) << what;
                SpaceGroupSymbols enlarged = parent;
                enlarged.convertSG(settings[0].P, settings[0].p);
                host = enlarged.operators;
            }
            int outside = 0;
            for (const Symmetry_operator& op : sub.operators)
                if (!containsOp(host, op)) ++outside;
            EXPECT_EQ(outside, 0) << what;
            if (cellKept) {
                // no two entries name one subgroup
                for (const auto& other : seenGroups) {
                    bool same = true;
                    for (const Symmetry_operator& op : sub.operators)
                        same = same && containsOp(other, op);
                    for (const Symmetry_operator& op : other)
                        same = same && containsOp(sub.operators, op);
                    EXPECT_FALSE(same) << what << ": named twice";
                }
                seenGroups.push_back(sub.operators);
            }
            if (typeI) {
                std::vector<Symmetry_operator> named;
                // Indices count from 0 in the parent's operator list. The comparison then runs in
                // both directions, so neither a missing nor an extra operator passes.
                for (int i : indices[e]) {
                    ASSERT_TRUE(i >= 0 && i < static_cast<int>(parentOps.size())) << what;
                    named.push_back(parentOps[i]);
                }
                int missing = 0;
                for (const Symmetry_operator& op : named)
                    if (!containsOp(sub.operators, op)) ++missing;
                for (const Symmetry_operator& op : sub.operators)
                    if (!containsOp(named, op)) ++missing;
                EXPECT_EQ(missing, 0) << what;
            }

            // check 2: maximality
            if (typeI) {
                // the point group of the subgroup (identity first) and one more rotation of the parent
                std::vector<Symmetry_operator> base;
                for (const Eigen::Matrix3d& r : pointGroup(sub.operators))
                    base.emplace_back(r, Eigen::Vector3d::Zero(), 1);
                ASSERT_EQ(createLittleGroup(base).size(), base.size()) << what;
                EXPECT_LT(base.size(), rots.size()) << what;
                // One rotation from outside has to generate the whole point group of the parent. A
                // rotation that is already in base is expected to remain in the list as a
                // duplicate, hence base.size() + 1.
                for (const Eigen::Matrix3d& r : rots) {
                    std::vector<Symmetry_operator> more = base;
                    more.emplace_back(r, Eigen::Vector3d::Zero(), 1);
                    const size_t n = createLittleGroup(more).size();
                    const bool inside = containsOp(base, more.back());
                    EXPECT_EQ(n, inside ? base.size() + 1 : rots.size()) << what;
                }
                // a translationengleiche subgroup keeps the lattice
                std::vector<IVec> both = latticeBasis(L);
                const std::vector<IVec> own = latticeBasis(latticeOf(subOps, T.P));
                // Equal volume alone would allow a different lattice of the same size. If the
                // union has that volume as well, the two lattices coincide.
                both.insert(both.end(), own.begin(), own.end());
                EXPECT_EQ(volume(latticeBasis(own)), volume(latticeBasis(L))) << what;
                EXPECT_EQ(volume(latticeBasis(both)), volume(latticeBasis(L))) << what;
            } else {
                // The second basis is given in terms of the first, so the product expresses the
                // subgroup's cell in the parent's. With a single bracket T.P is the identity. The
                // explicit Matrix3d gives both branches of the conditional one type.
                const Eigen::Matrix3d P = cellKept ? T.P : Eigen::Matrix3d(settings[0].P * T.P);
                const std::vector<IVec> own = latticeOf(subOps, P);
                if (!cellKept) {
                    EXPECT_TRUE(seenLattices.insert({latticeBasis(own), numbers[e]}).second)
                        << what << ": sublattice and type listed twice";
                }
                EXPECT_TRUE(maximalSublattice(L, own, rots)) << what;
                // IIa keeps the conventional cell and loses centrings; IIb and IIc enlarge it
                std::vector<IVec> withCell = own;
                for (int i = 0; i < 3; ++i)
                    withCell.push_back(scaled(Eigen::Vector3d::Unit(i)));
                // Adding the parent's unit vectors leaves the volume unchanged exactly when the
                // sublattice already holds them, and this separates IIa from the types with a
                // larger cell.
                EXPECT_EQ(volume(latticeBasis(withCell)) == volume(latticeBasis(own)), type == "IIa") << what;
            }
        }
    }
    EXPECT_GT(entries, 0);
}

// The maximal subgroups of every key's point group, found by closure of one subgroup and one more
// rotation until nothing new appears, are exactly the type I entries.
TEST(SubgroupRowsTypeI, ListEveryMaximalSubgroupOnce)
{
    for (const QString& key : SpaceGroupSymbols::_subGroupsI.keys()) {
        SpaceGroupSymbols parent;
        QList<int> numbers;
        QStringList symbols, bases;
        const QList<QList<int>> indices = parent.getSubGroups("I", key, numbers, symbols, bases);
        const std::vector<Eigen::Matrix3d> rots = pointGroup(parent.operators);
        const int n = static_cast<int>(rots.size());
        auto indexOf = [&](const Eigen::Matrix3d& r) {
            for (int i = 0; i < n; ++i)
                if ((rots[i] - r).norm() < 1e-9) return i;
            return -1;
        };
        // Products are stored as indices, so that subgroups can be handled as sets of flags. The
        // assertion also keeps -1 from being used as an index in close.
        std::vector<std::vector<int>> product(n, std::vector<int>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                product[i][j] = indexOf(rots[i] * rots[j]);
                ASSERT_GE(product[i][j], 0) << key.toStdString();
            }
        using Set = std::vector<bool>;
        // Passes are repeated until one adds no product. Inverses need no step of their own,
        // because in a finite group they are powers of the element.
        auto close = [&](Set s) {
            for (bool grown = true; grown;) {
                grown = false;
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        if (s[i] && s[j] && !s[product[i][j]]) s[product[i][j]] = grown = true;
            }
            return s;
        };
        Set trivial(n, false);
        trivial[indexOf(Eigen::Matrix3d::Identity())] = true;
        // A subgroup can be built from the trivial one by adding its elements one at a time and
        // closing after each, so this search reaches all of them.
        std::set<Set> all{trivial};
        std::vector<Set> frontier{trivial};
        while (!frontier.empty()) {
            std::vector<Set> next;
            for (const Set& h : frontier)
                for (int g = 0; g < n; ++g)
                    if (!h[g]) {
                        Set k = h;
                        k[g] = true;
                        k = close(k);
                        if (all.insert(k).second) next.push_back(k);
                    }
            frontier = next;
        }
        const Set full(n, true);
        auto inside = [](const Set& a, const Set& b) {
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i] && !b[i]) return false;
            return true;
        };
        std::set<Set> maximal;
        for (const Set& h : all) {
            // For P1 the trivial subgroup is already the full group; it is skipped here, and both
            // sides of the comparison end up empty.
            if (h == full) continue;
            bool isMaximal = true;
            for (const Set& k : all)
                if (k != full && k != h && inside(h, k)) isMaximal = false;
            if (isMaximal) maximal.insert(h);
        }
        // The multiset keeps repeats, so the size check finds an entry listed twice, which the
        // comparison of plain sets would hide.
        std::multiset<Set> listed;
        for (const QList<int>& entry : indices) {
            Set s(n, false);
            for (int i : entry)
                s[indexOf(parent.operators[i].rotation)] = true;
            listed.insert(s);
        }
        EXPECT_EQ(listed.size(), maximal.size()) << key.toStdString();
        EXPECT_EQ(std::set<Set>(listed.begin(), listed.end()), maximal) << key.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(AllTables, SubgroupRows, ::testing::Values("I", "IIa", "IIb", "IIc"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
