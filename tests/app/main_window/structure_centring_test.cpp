// A change of group typed into the main window's space-group entry, from every centring to every other:
// the phase scatters as a fresh phase of the final group does, whatever lattice the group before had.
// The magnetic case of a rhombohedral group reached from a body-centred one is checked against a sum
// over the group's operations written here.
// Subgroup conversions from the label's menu are held against a fresh phase of the subgroup and, in the same
// cell, against spglib's operations of the group as set.
#include "structure_fixture.h"

#include "model/atominfo.h"
#include "model/hkl.h"
#include "model/magmode.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include "tests/core/model/hkl_test_helpers.h"
#include "tests/fixture_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <vector>

namespace {

using cd = std::complex<double>;
constexpr double pi = 3.141592653589793;

struct Group
{
    const char* typed;
    double a, b, c, alpha, beta, gamma;
};

// One group of each centring, in a cell of its own system; the final groups add magnetic ones.
const Group kStarts[] = {
    {"Pm-3m", 4, 4, 4, 90, 90, 90},      {"Im-3m", 4, 4, 4, 90, 90, 90},
    {"Fm-3m", 4, 4, 4, 90, 90, 90},      {"C2/m", 5, 4, 6, 90, 100, 90},
    {"R-3m_RH2", 5, 5, 12, 90, 90, 120},     {"R-3m_RH1", 5, 5, 5, 70, 70, 70},
};
const Group kFinals[] = {
    {"Pm-3m", 4, 4, 4, 90, 90, 90},          {"Im-3m", 4, 4, 4, 90, 90, 90},
    {"Fm-3m", 4, 4, 4, 90, 90, 90},          {"C2/m", 5, 4, 6, 90, 100, 90},
    {"R-3m_RH2", 5, 5, 12, 90, 90, 120},         {"R-3m_RH1", 5, 5, 5, 70, 70, 70},
    {"R-3'm'", 5, 5, 12, 90, 90, 120},       {"R-3'm'_RH1", 5, 5, 5, 70, 70, 70},
    {"166.100#", 5, 5, 12, 90, 90, 120},     {"R-3'c'", 5, 5, 12, 90, 90, 120},
    {"R_I-3c", 5, 5, 12, 90, 90, 120},       {"I4/mm'm'", 4, 4, 4, 90, 90, 90},
    {"C2'/m'", 5, 4, 6, 90, 100, 90},
};

const Eigen::Vector3d kSite(0, 0, 0.15);

// Types the group and its cell, the Fe3+ site and (after the group's Apply) a moment along c, each applied.
void takeUp(StructureWindow& s, const Group& g)
{
    s.typeGroup(QString::fromUtf8(g.typed));
    s.typeCell(g.a, g.b, g.c, g.alpha, g.beta, g.gamma);
    s.typeSites({{QStringLiteral("MFE3"), kSite, 0.3, 1}});
    EXPECT_EQ(s.apply(), QStringList()) << g.typed;
    // The moment's components, a magnetic group's too (the others of the row left from the group before
    // set to 0).
    EXPECT_FALSE(s.phase().useBasisVectors) << g.typed;
    s.window().spinRows.setValues(0, {0, 0, 2.5, 0, 0, 0, 0});
    EXPECT_EQ(s.apply(), QStringList()) << g.typed;
}

struct Values
{
    cd FN = 0;
    Eigen::Vector3cd FM = Eigen::Vector3cd::Zero();
    double P[9] = {};
    bool scatters = false;
};

Values computed(const MagMode& p, const Eigen::Vector3d& H)
{
    const std::vector<const MagMode*> phases{&p};
    const Eigen::Vector3d V = std::fabs(H.normalized().z()) > 0.9 ? Eigen::Vector3d(1, 0, 0) : Eigen::Vector3d(0, 0, 1);
    hkl r(H.x(), H.y(), H.z(), phases, 1, V, 0);
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    r.calcFn();
    r.calcFm();
    Values v;
    v.FN = r.FN.empty() || r.FN[0].empty() ? cd(0) : r.FN[0][0];
    v.FM = r.FM;
    hkl::PolarElement elements[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            elements[3 * i + j] = {Eigen::Vector3d::Unit(i), Eigen::Vector3d::Unit(j), 1.0};
    double intensities[9];
    r.calcPolar(elements, 9, v.P, intensities);
    v.scatters = intensities[0] > r.noScatteringBelow();
    return v;
}

bool near(cd a, cd b, double scale) { return std::abs(a - b) <= 1e-9 * (1 + scale); }

std::vector<Eigen::Vector3d> box(int n)
{
    std::vector<Eigen::Vector3d> out;
    for (int h = -n; h <= n; ++h)
        for (int k = -n; k <= n; ++k)
            for (int l = -n; l <= n; ++l)
                if (h || k || l) out.emplace_back(h, k, l);
    return out;
}

// F_N, F_M and P of two phases agree at every reflection of the box; the number that differ.
int differences(const MagMode& changed, const MagMode& fresh, const QString& what)
{
    int differ = 0;
    for (const Eigen::Vector3d& H : box(3)) {
        const Values a = computed(changed, H), b = computed(fresh, H);
        const double scale = std::abs(b.FN) + b.FM.norm();
        bool same = near(a.FN, b.FN, scale) && a.scatters == b.scatters;
        for (int i = 0; i < 3; ++i)
            same = same && near(a.FM[i], b.FM[i], scale);
        if (b.scatters)
            for (int e = 0; e < 9; ++e)
                same = same && std::fabs(a.P[e] - b.P[e]) < 1e-9;
        if (!same) {
            if (differ == 0)
                ADD_FAILURE() << what.toStdString() << " first differs at " << H.transpose() << ": |F_M| "
                              << a.FM.norm() << " against " << b.FM.norm();
            ++differ;
        }
    }
    return differ;
}

TEST(GroupChange, EveryCentringToEveryOtherScattersAsAFreshPhase)
{
    // The fresh phases first: each final group typed into a new window.
    std::vector<std::unique_ptr<StructureWindow>> fresh;
    for (const Group& g : kFinals) {
        fresh.push_back(std::make_unique<StructureWindow>());
        takeUp(*fresh.back(), g);
    }
    for (const Group& start : kStarts)
        for (std::size_t f = 0; f < std::size(kFinals); ++f) {
            const Group& final = kFinals[f];
            if (QLatin1String(start.typed) == QLatin1String(final.typed)) continue;
            const QString what = QStringLiteral("%1 to %2").arg(QString::fromUtf8(start.typed), QString::fromUtf8(final.typed));
            SCOPED_TRACE(what.toStdString());
            auto changing = std::make_unique<StructureWindow>();
            takeUp(*changing, start);
            takeUp(*changing, final);
            const MagMode& p = changing->phase();
            const MagMode& q = fresh[f]->phase();
            ASSERT_EQ(p.spaceGroup, q.spaceGroup);
            EXPECT_EQ(p.centringLetter, q.centringLetter);
            EXPECT_EQ(differences(p, q, what), 0);
            leaveSession(changing);
        }
    for (auto& s : fresh)
        leaveSession(s);
}

// Whether the lattice's centring rules out a reflection, against a sum over the pure translations without
// time reversal of the operations in force: zero exactly where the letter rules it out. R groups given by
// symbol (magnetic ones whose names say nothing of their axes), by number and by their listed operations.
bool latticeSumVanishes(const MagMode& p, const Eigen::Vector3d& H)
{
    std::vector<Eigen::Vector3d> seen;
    cd sum = 0;
    for (const Symmetry_operator* op : p.activeOperators()) {
        if (op->timeReversal < 0 || !(op->rotation - Eigen::Matrix3d::Identity()).isZero(1e-9)) continue;
        const Eigen::Vector3d t = op->translation.array() - op->translation.array().floor();
        if (std::any_of(seen.begin(), seen.end(), [&](const Eigen::Vector3d& u) {
                const Eigen::Vector3d d = u - t;
                return (d - d.array().round().matrix()).isZero(1e-6);
            }))
            continue;
        seen.push_back(t);
        sum += std::exp(cd(0, 2 * pi * H.dot(t)));
    }
    return std::abs(sum) < 1e-9;
}

// The letter's absences against the sum over the box; the number of reflections ruled out.
int expectLetterRulesOutWhatSumsToZero(const MagMode& p, const char* road)
{
    int ruledOut = 0;
    for (const Eigen::Vector3d& H : box(3)) {
        const bool vanishes = latticeSumVanishes(p, H);
        EXPECT_EQ(p.isForbiddenDueCentering(int(H.x()), int(H.y()), int(H.z())), vanishes) << road << " " << H.transpose();
        ruledOut += vanishes;
    }
    return ruledOut;
}

TEST(GroupChange, TheLetterOfAnRGroupRulesOutWhatItsTranslationsSumToZero)
{
    const Group groups[] = {
        {"R-3m", 5, 5, 12, 90, 90, 120},       {"R-3'm'", 5, 5, 12, 90, 90, 120},
        {"R-3'm'_RH1", 5, 5, 5, 70, 70, 70},   {"166.100#", 5, 5, 12, 90, 90, 120},
        {"R-3c", 5, 5, 12, 90, 90, 120},       {"R-3m_RH1", 5, 5, 5, 70, 70, 70},
        {"R_I-3c", 5, 5, 12, 90, 90, 120},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.typed);
        auto s = std::make_unique<StructureWindow>();
        takeUp(*s, g);
        const MagMode& typed = s->phase();
        // The same operations as a listed group: no table symbol, no magnetic-group record.
        MagMode listed;
        listed.spaceGroup = QStringLiteral("listed operations");
        for (const Symmetry_operator* op : typed.activeOperators())
            listed.operators.push_back(*op);
        listed.setCenteringLabel();
        EXPECT_EQ(listed.centringLetter, typed.centringLetter);
        const int ruledOut = expectLetterRulesOutWhatSumsToZero(typed, "typed");
        EXPECT_EQ(expectLetterRulesOutWhatSumsToZero(listed, "listed"), ruledOut);
        // Hexagonal axes centre two thirds of the box away; rhombohedral axes none.
        EXPECT_EQ(ruledOut > 0, g.gamma == 120);
        leaveSession(s);
    }
    // R-3'm' given by a file's listed operations and centrings, opened by File > Open.
    auto s = std::make_unique<StructureWindow>();
    const QString path = fixturePath(QStringLiteral("app/main_window/data/rhombohedral_listed.mcif"));
    s->window().askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
    EXPECT_EQ(texts(boxesShownBy([&] { s->window().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); })),
              QStringList());
    EXPECT_EQ(s->phase().centringLetter, QStringLiteral("R"));
    EXPECT_GT(expectLetterRulesOutWhatSumsToZero(s->phase(), "file"), 0);
    leaveSession(s);
}

// R-3'm' on hexagonal axes, generated here from its generators: the three-fold, the two-fold along
// [110], the primed inversion and the rhombohedral centring.
struct Op
{
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    double theta;
};

std::vector<Op> rMinus3PrimeMPrime()
{
    Eigen::Matrix3d three, two;
    three << 0, -1, 0, 1, -1, 0, 0, 0, 1;
    two << 0, 1, 0, 1, 0, 0, 0, 0, -1;
    const std::vector<Op> generators = {{three, Eigen::Vector3d::Zero(), 1},
                                        {two, Eigen::Vector3d::Zero(), 1},
                                        {-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), -1},
                                        {Eigen::Matrix3d::Identity(), Eigen::Vector3d(2, 1, 1) / 3, 1}};
    std::vector<Op> group = {{Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1}};
    const auto reduce = [](Eigen::Vector3d t) {
        for (int i = 0; i < 3; ++i) {
            t[i] -= std::floor(t[i] + 1e-9);
        }
        return t;
    };
    for (std::size_t i = 0; i < group.size(); ++i)
        for (const Op& g : generators) {
            const Op p{g.R * group[i].R, reduce(g.R * group[i].t + g.t), g.theta * group[i].theta};
            const bool known = std::any_of(group.begin(), group.end(), [&](const Op& o) {
                return (o.R - p.R).isZero(1e-9) && (o.t - p.t).isZero(1e-9);
            });
            if (!known) group.push_back(p);
        }
    return group;
}

TEST(GroupChange, RhombohedralFromBodyCentredAgainstTheSum)
{
    const std::vector<Op> ops = rMinus3PrimeMPrime();
    ASSERT_EQ(ops.size(), 36u);
    auto s = std::make_unique<StructureWindow>();
    const Group im3m{"Im-3m", 4, 4, 4, 90, 90, 90}, r3m{"R-3'm'", 5, 5, 12, 90, 90, 120};
    takeUp(*s, im3m);
    takeUp(*s, r3m);
    const MagMode& p = s->phase();
    const AtomInfo& site = *p.sites[0];
    // The cell atoms and their moments (on the unit axes, axial under each operation, reversed by time).
    const Eigen::Matrix3d D = Eigen::Vector3d(5, 5, 12).asDiagonal();
    std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> atoms;
    const Eigen::Vector3d m(0, 0, 2.5);
    for (const Op& o : ops) {
        Eigen::Vector3d y = o.R * kSite + o.t;
        y = y.array() - y.array().floor();
        const Eigen::Vector3d my = D * (o.theta * o.R.determinant() * o.R) * D.inverse() * m;
        const bool known = std::any_of(atoms.begin(), atoms.end(), [&](const auto& a) {
            const Eigen::Vector3d d = a.first - y;
            return (d - d.array().round().matrix()).isZero(1e-6);
        });
        if (!known) atoms.emplace_back(y, my);
    }
    ASSERT_EQ(atoms.size(), 6u);
    Eigen::Matrix3d A;
    A.col(0) = Eigen::Vector3d(5, 0, 0);
    A.col(1) = Eigen::Vector3d(5 * std::cos(2 * pi / 3), 5 * std::sin(2 * pi / 3), 0);
    A.col(2) = Eigen::Vector3d(0, 0, 12);
    const Eigen::Matrix3d Bstar = A.inverse().transpose();
    int magnetic = 0;
    for (const Eigen::Vector3d& H : box(4)) {
        const double sinOverLambda = (Bstar * H).norm() / 2;
        const double T = std::exp(-0.3 * sinOverLambda * sinOverLambda);
        Eigen::Vector3cd FM = Eigen::Vector3cd::Zero();
        for (const auto& [x, mx] : atoms)
            FM += hkltest::p0 * hkltest::j0(site, sinOverLambda) * T * std::exp(cd(0, -2 * pi * H.dot(x))) *
                  mx.cast<cd>();
        const Values v = computed(p, H);
        if (FM.norm() > 1e-6) ++magnetic;
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(std::abs(v.FM[i] - FM[i]), 1e-9) << H.transpose() << " component " << i;
    }
    EXPECT_GT(magnetic, 50);
    EXPECT_EQ(p.centringLetter, QStringLiteral("R"));
    leaveSession(s);
}

} // namespace

namespace {

// The "Space group" label's menu entry of that submenu whose text begins so; null when none.
QAction* conversionEntry(StructureWindow& s, const QString& kind, const QString& text)
{
    QLabel* label = s.window().findChild<QLabel*>(QStringLiteral("label_spg"));
    for (QMenu* m : label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete m;
    emit label->customContextMenuRequested(QPoint(5, 5));
    const auto menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    if (menus.size() != 1) return nullptr;
    for (QAction* a : menus.front()->actions())
        if (a->menu() && a->text() == kind)
            for (QAction* b : a->menu()->actions())
                if (b->text().startsWith(text)) return b;
    return nullptr;
}

bool sameOperations(const std::vector<const Symmetry_operator*>& a, const std::vector<const Symmetry_operator*>& b)
{
    const auto within = [](const std::vector<const Symmetry_operator*>& x, const std::vector<const Symmetry_operator*>& y) {
        return std::all_of(x.begin(), x.end(), [&](const Symmetry_operator* o) {
            return std::any_of(y.begin(), y.end(), [&](const Symmetry_operator* q) {
                const Eigen::Vector3d d = o->translation - q->translation;
                return (o->rotation - q->rotation).isZero(1e-9) && o->timeReversal == q->timeReversal &&
                       (d - d.array().round().matrix()).isZero(1e-6);
            });
        });
    };
    return within(a, b) && within(b, a);
}

// The operations of each parent setting from spglib (app/main_window/data/make_conversion_parents.py).
std::map<QString, std::vector<Symmetry_operator>> spglibParents()
{
    std::map<QString, std::vector<Symmetry_operator>> out;
    QFile file(fixturePath(QStringLiteral("app/main_window/data/conversion_parents.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QString group;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty() || f[0].startsWith(QLatin1Char('#'))) continue;
        if (f[0] == QLatin1String("group")) {
            group = f.value(1);
            continue;
        }
        if (f.size() != 12) continue;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        for (int i = 0; i < 9; ++i)
            R(i / 3, i % 3) = f[i].toDouble();
        for (int i = 0; i < 3; ++i)
            t[i] = f[9 + i].toDouble();
        out[group].emplace_back(R, t, 1);
    }
    return out;
}

Eigen::Matrix3d metric(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double d = pi / 180;
    Eigen::Matrix3d G;
    G << a * a, a * b * std::cos(gamma * d), a * c * std::cos(beta * d), a * b * std::cos(gamma * d), b * b,
        b * c * std::cos(alpha * d), a * c * std::cos(beta * d), b * c * std::cos(alpha * d), c * c;
    return G;
}

bool amongModLattice(const std::vector<Symmetry_operator>& ops, const Eigen::Matrix3d& R, const Eigen::Vector3d& t)
{
    return std::any_of(ops.begin(), ops.end(), [&](const Symmetry_operator& o) {
        const Eigen::Vector3d d = o.translation - t;
        return (o.rotation - R).isZero(1e-6) && (d - d.array().round().matrix()).isZero(1e-6);
    });
}

// Whether some cell change x = P x' + p (P integral with entries up to 3, its columns the converted cell's
// axes in the parent's with the converted cell's metric; p on the grid of eighths) carries every operation
// of the converted phase onto one of the parent's: the converted group a subgroup of the parent.
bool subgroupOfParent(const MagMode& converted, const Eigen::Matrix3d& parentMetric,
                      const std::vector<Symmetry_operator>& parent)
{
    const Eigen::Matrix3d G2 = metric(converted.a, converted.b, converted.c, converted.alpha, converted.beta, converted.gamma);
    std::vector<Eigen::Vector3d> columns[3];
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y)
            for (int z = -3; z <= 3; ++z) {
                const Eigen::Vector3d v(x, y, z);
                for (int i = 0; i < 3; ++i)
                    if (std::fabs(v.dot(parentMetric * v) - G2(i, i)) < 1e-6 * G2(i, i)) columns[i].push_back(v);
            }
    const std::vector<const Symmetry_operator*> ops = converted.activeOperators();
    for (const Eigen::Vector3d& u : columns[0])
        for (const Eigen::Vector3d& v : columns[1])
            for (const Eigen::Vector3d& w : columns[2]) {
                Eigen::Matrix3d P;
                P << u, v, w;
                if (P.determinant() < 0.5 || !(P.transpose() * parentMetric * P - G2).isZero(1e-6 * G2.norm())) continue;
                const Eigen::Matrix3d Pi = P.inverse();
                std::vector<Eigen::Matrix3d> rotations;
                bool rotationsFit = true;
                for (const Symmetry_operator* o : ops) {
                    const Eigen::Matrix3d W = P * o->rotation * Pi;
                    rotationsFit = rotationsFit && std::any_of(parent.begin(), parent.end(), [&](const Symmetry_operator& g) {
                                       return (g.rotation - W).isZero(1e-6);
                                   });
                    rotations.push_back(W);
                }
                if (!rotationsFit) continue;
                for (int i = 0; i < 512; ++i) {
                    const Eigen::Vector3d origin(i % 8 / 8.0, i / 8 % 8 / 8.0, i / 64 / 8.0);
                    bool all = true;
                    for (std::size_t k = 0; k < ops.size() && all; ++k)
                        all = amongModLattice(parent, rotations[k], P * ops[k]->translation + origin - rotations[k] * origin);
                    if (all) return true;
                }
            }
    return false;
}

struct Conversion
{
    Group start;
    const char* kind;
    const char* entry;
};

// A conversion to a subgroup from the label's menu, from phases of every centring and a setting, to
// subgroups of another centring among others: the letter, F_N, F_M and P equal those of a fresh phase
// typed in the subgroup with the converted cell and sites.
TEST(GroupChange, SubgroupConversionsScatterAsAFreshPhaseOfTheSubgroup)
{
    const Group pm3m{"Pm-3m", 4, 4, 4, 90, 90, 90}, im3m{"Im-3m", 4, 4, 4, 90, 90, 90},
        fm3m{"Fm-3m", 4, 4, 4, 90, 90, 90}, c2m{"C2/m", 5, 4, 6, 90, 100, 90},
        rhex{"R-3m_RH2", 5, 5, 12, 90, 90, 120}, rrho{"R-3m_RH1", 5, 5, 5, 70, 70, 70},
        pbnm{"Pbnm", 5.5, 5.7, 7.7, 90, 90, 90};
    const char *I = "convert to subgroup I", *IIa = "convert to subgroup IIa", *IIb = "convert to subgroup IIb",
               *IIc = "convert to subgroup IIc";
    const Conversion cases[] = {
        {pm3m, IIb, "Fm-3m  (a'=2a"}, {pm3m, IIb, "Im-3m  (a'=2a"}, {pm3m, I, "P1-32/m"},
        {pm3m, I, "P4/m12/m"},        {im3m, IIa, "Pm-3m"},         {im3m, IIa, "Pn-3m"},
        {im3m, I, "I1-32/m"},         {im3m, I, "I4/m12/m"},        {fm3m, IIa, "Pm-3m"},
        {fm3m, IIa, "Pn-3m"},         {fm3m, I, "F4/m12/m"},        {fm3m, I, "F1-32/m"},
        {c2m, IIa, "P121/a1"},        {c2m, IIa, "P12/m1"},         {c2m, IIb, "I12/a1"},
        {c2m, I, "C-1"},              {rhex, IIa, "P-3m1"},         {rhex, I, "R12/m"},
        {rhex, IIb, "R-3c"},          {rhex, IIc, "R-3m  (a'=-2a"}, {rrho, IIb, "P-3m1"},
        {rrho, IIb, "R-3c"},          {rrho, I, "R12/m"},           {pbnm, I, "Pn21a"},
        {pbnm, I, "P212121"},         {pbnm, IIc, "Pnma  (a'=3a)"},
    };
    const std::map<QString, std::vector<Symmetry_operator>> parents = spglibParents();
    ASSERT_EQ(parents.size(), 7u);
    for (const Conversion& c : cases) {
        const QString what = QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(c.start.typed), QString::fromUtf8(c.kind),
                                                            QString::fromUtf8(c.entry));
        SCOPED_TRACE(what.toStdString());
        auto changing = std::make_unique<StructureWindow>();
        takeUp(*changing, c.start);
        QAction* entry = conversionEntry(*changing, QString::fromUtf8(c.kind), QString::fromUtf8(c.entry));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        // The group as set is spglib's for that setting.
        const std::vector<Symmetry_operator>& parent = parents.at(QString::fromUtf8(c.start.typed));
        std::vector<const Symmetry_operator*> parentOps;
        for (const Symmetry_operator& o : parent)
            parentOps.push_back(&o);
        EXPECT_TRUE(sameOperations(changing->phase().activeOperators(), parentOps));
        EXPECT_EQ(texts(boxesShownBy([&] { entry->trigger(); })), QStringList());
        const MagMode& p = changing->phase();
        // In any cell, the operations are those of a subgroup of the group as set; in the same cell, every
        // operation left is one of it, fewer of them.
        const Group& g = c.start;
        EXPECT_TRUE(subgroupOfParent(p, metric(g.a, g.b, g.c, g.alpha, g.beta, g.gamma), parent));
        if (QLatin1String(c.kind) == QLatin1String(I) || QLatin1String(c.kind) == QLatin1String(IIa)) {
            const std::vector<const Symmetry_operator*> left = p.activeOperators();
            EXPECT_LT(left.size(), parentOps.size());
            for (const Symmetry_operator* o : left)
                EXPECT_TRUE(std::any_of(parentOps.begin(), parentOps.end(),
                                        [&](const Symmetry_operator* g) { return sameOperations({o}, {g}); }))
                    << o->rotation << "\n" << o->translation.transpose();
        }
        // The fresh phase: the subgroup typed in the converted setting, with the converted cell and sites.
        auto fresh = std::make_unique<StructureWindow>();
        fresh->phase().sgTransformation = p.sgTransformation;
        fresh->typeGroup(p.spaceGroup);
        fresh->typeCell(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
        std::vector<TypedSite> sites;
        for (const AtomInfo* a : p.sites)
            sites.push_back({QString::fromStdString(a->label), a->position, 0.3, 1});
        fresh->typeSites(sites);
        EXPECT_EQ(fresh->apply(), QStringList());
        for (std::size_t i = 0; i < p.sites.size(); ++i) {
            const Eigen::Vector3d re = p.sites[i]->momentReal, im = p.sites[i]->momentImag;
            fresh->window().spinRows.setValues(int(i), {re.x(), re.y(), re.z(), im.x(), im.y(), im.z(), 0});
        }
        EXPECT_EQ(fresh->apply(), QStringList());
        MagMode& q = fresh->phase();
        // The converted cell to its last digit (the boxes show five decimals).
        q.setCell(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
        EXPECT_TRUE(sameOperations(p.activeOperators(), q.activeOperators()));
        EXPECT_EQ(p.centringLetter, q.centringLetter);
        EXPECT_EQ(differences(p, q, what), 0);
        // And after the Apply a person gives the converted phase.
        EXPECT_EQ(changing->apply(), QStringList());
        EXPECT_EQ(changing->phase().centringLetter, q.centringLetter);
        EXPECT_EQ(differences(changing->phase(), q, what + QStringLiteral(" applied")), 0);
        leaveSession(fresh);
        leaveSession(changing);
    }
}

} // namespace
