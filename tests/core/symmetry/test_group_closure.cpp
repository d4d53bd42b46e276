#include "symmetry/rotmats.h"
#include "symmetry_test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <map>

namespace {

using V3 = Eigen::Vector3d;

Symmetry_operator op(const char* triplet, int timeReversal = 1)
{
    return opFromTriplet(triplet, timeReversal);
}

std::vector<Symmetry_operator> ops(std::initializer_list<const char*> triplets)
{
    std::vector<Symmetry_operator> list;
    for (const char* t : triplets)
        list.push_back(op(t));
    return list;
}

QStringList triplets(const std::vector<Symmetry_operator>& list)
{
    QStringList t;
    for (const Symmetry_operator& o : list)
        t << o.triplet;
    return t;
}

TEST(LittleGroup, AppendsProductsInTheOrderFound)
{
    bool closed = false;
    const auto four = createLittleGroup(ops({"x y z", "-y x z"}), &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(triplets(four), (QStringList{"x y z", "-y x z", "-x -y z", "y -x z"}));

    std::vector<Symmetry_operator> magnetic = {op("x y z"), op("-x -y z", -1), op("x y -z")};
    const auto m = createLittleGroup(magnetic);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[3].triplet, "-x -y -z");
    EXPECT_EQ(m[3].timeReversal, -1);
    EXPECT_EQ(m[3].magneticTriplet, "-x -y -z -1");
}

TEST(LittleGroup, ShortListsAndTheFirstPosition)
{
    bool closed = false;
    EXPECT_TRUE(createLittleGroup({}, &closed).empty());
    EXPECT_TRUE(closed);
    const auto one = createLittleGroup(ops({"-y x z"}));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].triplet, "-y x z");
    // The operation at position 0 is never a factor.
    const auto notFactor = createLittleGroup(ops({"-y x z", "x y z"}));
    EXPECT_EQ(triplets(notFactor), (QStringList{"-y x z", "x y z"}));
    EXPECT_EQ(createLittleGroup(ops({"x y z"})).size(), 1u);
}

TEST(LittleGroup, TranslationsMatchModuloLattice)
{
    // (x+1/2)^2 = x+1 is the identity.
    EXPECT_EQ(createLittleGroup(ops({"x y z", "x+1/2 y z"})).size(), 2u);
    // -x+1/2 twice gives x; a screw twice gives a lattice translation.
    EXPECT_EQ(createLittleGroup(ops({"x y z", "-x+1/2 -y z+1/2"})).size(), 2u);
    // The products stay within [-1e-6, 0.999999).
    for (const Symmetry_operator& o :
         createLittleGroup(ops({"x y z", "-y+1/4 x+3/4 z+1/4", "x+1/2 y+1/2 z+1/2"}))) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(o.translation(k), -1e-6);
            EXPECT_LT(o.translation(k), 0.999999);
        }
    }
}

TEST(LittleGroup, SetsThatDoNotCloseEndWithAClearResult)
{
    // A translation of 1e-9 does not match one of exactly 0, so this set never closes.
    const Symmetry_operator tiny(opFromTriplet("x y -z").rotation, V3(0, 0, 1e-9), 1);
    std::vector<Symmetry_operator> nearly = {Symmetry_operator(), op("x y -z"), tiny};
    bool closed = true;
    const auto r1 = createLittleGroup(nearly, &closed);
    EXPECT_FALSE(closed);
    EXPECT_EQ(triplets(r1), triplets(nearly));

    // A translation that is no fraction of the cell.
    bool closed2 = true;
    const std::vector<Symmetry_operator> drift = {
        Symmetry_operator(), Symmetry_operator(Eigen::Matrix3d::Identity(), V3(0.1234567, 0, 0), 1)};
    EXPECT_EQ(createLittleGroup(drift, &closed2).size(), 2u);
    EXPECT_FALSE(closed2);

    // A rotation of infinite order (one radian about z).
    bool closed3 = true;
    const std::vector<Symmetry_operator> turn = {Symmetry_operator(),
                                                 Symmetry_operator(RotZ(180 / M_PI), V3::Zero(), 1)};
    EXPECT_EQ(createLittleGroup(turn, &closed3).size(), 2u);
    EXPECT_FALSE(closed3);

    // Rounding noise around zero still matches the identity (60 degrees six times).
    bool closed4 = false;
    const std::vector<Symmetry_operator> six = {Symmetry_operator(),
                                                Symmetry_operator(RotZ(60), V3::Zero(), 1)};
    EXPECT_EQ(createLittleGroup(six, &closed4).size(), 6u);
    EXPECT_TRUE(closed4);
}

// List {Y', E, A, B} with A a mirror at z = w/2, B a 2-fold axis through (s/2, 0, z) and Y' a copy of their
// product Y = A * B = (-1, (s, 0, w)) whose translation is moved by dt along z and whose rotation by dr in
// one entry. Y' is never a factor, so the list closes with Y' standing in for Y exactly when the closure
// takes the two as equal; otherwise Y is appended.
struct NearCopyCase
{
    double w, dt, dr;
    bool equal;
};

void expectNearCopy(const NearCopyCase& c)
{
    SCOPED_TRACE(testing::Message() << "w " << c.w << " dt " << c.dt << " dr " << c.dr);
    const double s = 0.5;
    Eigen::Matrix3d yRotation = -Eigen::Matrix3d::Identity();
    yRotation(1, 1) += c.dr;
    const std::vector<Symmetry_operator> list = {
        Symmetry_operator(yRotation, V3(s, 0, c.w + c.dt), 1), Symmetry_operator(),
        Symmetry_operator(matrixRows(1, 0, 0, 0, 1, 0, 0, 0, -1), V3(0, 0, c.w), 1),
        Symmetry_operator(matrixRows(-1, 0, 0, 0, -1, 0, 0, 0, 1), V3(s, 0, 0), 1)};
    bool closed = false;
    const auto group = createLittleGroup(list, &closed);
    EXPECT_TRUE(closed);
    ASSERT_EQ(group.size(), c.equal ? 4u : 5u);
    if (!c.equal) {
        EXPECT_EQ(group[4].rotation, -Eigen::Matrix3d::Identity());
        // Products come into [-1e-6, 0.999999) by whole cells.
        const double z = c.w < -1e-6 || c.w >= 0.999999 ? c.w - std::floor(c.w) : c.w;
        EXPECT_EQ(group[4].translation, V3(s, 0, z));
    }
}

TEST(LittleGroup, NearCopiesMatchWithinTheToleranceAcrossTheCellEdge)
{
    // Translations differ by 1e-7 modulo the lattice, well within 1e-6 of their length (at least s = 0.5),
    // or by 3e-6, beyond it (their length is at most about 1.12); a rotation entry moves by 3e-7 (within
    // 1e-6 of the norm sqrt(3)) or by 3e-6 (beyond it).
    const NearCopyCase edges[] = {
        {0.9999999, -0.9999999, 0, true}, // product 0.9999999 against 0
        {0, 0.9999999, 0, true},          // product 0 against 0.9999999
        {0.9999999, 1e-7, 0, true},       // against 1.0000000 written out
        {-1e-7, 1e-7, 0, true},           // a product just below 0 is kept as it is
        {0.25, 3e-7, 3e-7, true},         {0.25, 0, 3e-6, false}, {0.9999999, -0.999997, 0, false},
        {0, 0.999997, 0, false},          {0.5, 3e-6, 0, false},
    };
    for (const NearCopyCase& c : edges)
        expectNearCopy(c);

    // Copies on either side of every 1/1024 of the cell and of every half of that, so that any grid used to
    // find candidates is straddled; within the tolerance they are found, beyond it they are not.
    for (int k = 0; k <= 2048; ++k) {
        const double x = k / 2048.0;
        expectNearCopy({x - 2e-7, 4e-7, 0, true});
        expectNearCopy({x + 2e-7, -4e-7, 0, true});
        expectNearCopy({x - 1.5e-6, 3e-6, 0, false});
        expectNearCopy({x + 1.5e-6, -3e-6, 0, false});
    }
}

// --- real space groups
// --------------------------------------------------------------------------------------

struct RefOp
{
    Eigen::Matrix3d r;
    V3 t;
    int type;
    V3 ev;
    int sense;
    V3 intrinsic;
};

double parseFraction(const QString& s)
{
    const QStringList pq = s.split('/');
    return pq.size() == 2 ? pq[0].toDouble() / pq[1].toDouble() : s.toDouble();
}

// Operations of reference groups listed by cctbx (data/make_reference_groups.py).
std::map<QString, std::vector<RefOp>> loadReference()
{
    std::map<QString, std::vector<RefOp>> groups;
    QFile file(QString(QUORVEX_TEST_DATA) + "/reference_groups.txt");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    QTextStream in(&file);
    QString current;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (f.size() == 3 && f[0] == "group") current = f[1];
        if (f.size() != 21 || f[0] != "op") continue;
        RefOp o;
        for (int k = 0; k < 9; ++k)
            o.r(k / 3, k % 3) = f[1 + k].toDouble();
        for (int k = 0; k < 3; ++k)
            o.t(k) = parseFraction(f[10 + k]);
        o.type = f[13].toInt();
        for (int k = 0; k < 3; ++k)
            o.ev(k) = f[14 + k].toDouble();
        o.sense = f[17].toInt();
        for (int k = 0; k < 3; ++k)
            o.intrinsic(k) = parseFraction(f[18 + k]);
        groups[current].push_back(o);
    }
    return groups;
}

struct GroupCase
{
    const char* name;
    std::vector<const char*> generators;
    size_t order;
};

const GroupCase kGroups[] = {
    {"Pnma", {"-x+1/2 -y z+1/2", "-x y+1/2 -z", "-x -y -z"}, 8},
    {"P63/mmc", {"-y x-y z", "-x -y z+1/2", "y x -z", "-x -y -z"}, 24},
    {"Fm-3m",
     {"-x -y z", "-x y -z", "z x y", "y x -z", "-x -y -z", "x y+1/2 z+1/2", "x+1/2 y z+1/2", "x+1/2 y+1/2 z"},
     192},
    {"Ia-3d",
     {"-x+1/2 -y z+1/2", "-x y+1/2 -z+1/2", "z x y", "y+3/4 x+1/4 -z+1/4", "-x -y -z", "x+1/2 y+1/2 z+1/2"},
     96},
    {"R-3c_H", {"-y x-y z", "y x -z+1/2", "-x -y -z", "x+2/3 y+1/3 z+1/3"}, 36},
    {"P43212", {"-x -y z+1/2", "-y+1/2 x+1/2 z+3/4", "-x+1/2 y+1/2 -z+3/4"}, 8},
    {"P6122", {"x-y x z|0,0,1/6", "y x -z+1/3"}, 12},
    {"P3121", {"-y x-y z+1/3", "y x -z"}, 6},
    {"Fd-3m_2",
     {"-x+3/4 -y+1/4 z+1/2", "-x+1/4 y+1/2 -z+3/4", "z x y", "y+3/4 x+1/4 -z+1/2", "-x -y -z",
      "x y+1/2 z+1/2", "x+1/2 y z+1/2", "x+1/2 y+1/2 z"},
     192},
    {"I41/amd_2",
     {"-x+1/2 -y z+1/2", "-y+1/4 x+3/4 z+1/4", "-x+1/2 y -z+1/2", "-x -y -z", "x+1/2 y+1/2 z+1/2"},
     32},
};

std::vector<Symmetry_operator> generate(const GroupCase& g, bool* closed)
{
    std::vector<Symmetry_operator> list{Symmetry_operator()};
    for (const char* t : g.generators) {
        // Sixths have no row form; such a generator is given with its translation as a second text.
        const QStringList parts = QString(t).split('|');
        Symmetry_operator o = op(parts[0].toUtf8().constData());
        if (parts.size() == 2) {
            const QStringList v = parts[1].split(',');
            o = Symmetry_operator(o.rotation,
                                  V3(parseFraction(v[0]), parseFraction(v[1]), parseFraction(v[2])), 1);
        }
        list.push_back(o);
    }
    return createLittleGroup(list, closed);
}

// Index of the group element equal to (R, t) modulo lattice translations, -1 when none.
int find(const std::vector<Symmetry_operator>& group, const Eigen::Matrix3d& R, const V3& t)
{
    for (size_t k = 0; k < group.size(); ++k) {
        if ((group[k].rotation - R).squaredNorm() > 1e-12) continue;
        V3 d = group[k].translation - t;
        for (int i = 0; i < 3; ++i)
            d(i) -= std::round(d(i));
        if (d.norm() < 1e-6) return static_cast<int>(k);
    }
    return -1;
}

TEST(RealGroups, GeneratedGroupsAreClosedWithInversesAndIdentity)
{
    for (const GroupCase& g : kGroups) {
        SCOPED_TRACE(g.name);
        bool closed = false;
        const auto group = generate(g, &closed);
        EXPECT_TRUE(closed);
        ASSERT_EQ(group.size(), g.order);
        EXPECT_EQ(group[0].triplet, "x y z");
        for (size_t a = 0; a < group.size(); ++a) {
            for (size_t b = 0; b < group.size(); ++b) {
                const Eigen::Matrix3d R = group[a].rotation * group[b].rotation;
                const V3 t = group[a].rotation * group[b].translation + group[a].translation;
                ASSERT_GE(find(group, R, t), 0)
                    << group[a].triplet.toStdString() << " * " << group[b].triplet.toStdString();
            }
            // No element twice: the first element equal to this one is itself.
            EXPECT_EQ(find(group, group[a].rotation, group[a].translation), static_cast<int>(a));
            const Symmetry_operator inv = group[a].inverse();
            EXPECT_GE(find(group, inv.rotation, inv.translation), 0) << group[a].triplet.toStdString();
            // Every element reads back from its own row texts, except difference rows with a translation,
            // which have no row form.
            const Symmetry_operator back(group[a].makeStringList("xyz"), "xyz");
            for (int i = 0; i < 3; ++i) {
                const bool difference = group[a].rotation.row(i).cwiseAbs().sum() == 2;
                if (difference && group[a].translation(i) != 0) continue;
                EXPECT_EQ(back.rotation.row(i), group[a].rotation.row(i));
            }
        }
    }
}

TEST(RealGroups, GeneratedGroupsEqualTheReference)
{
    const auto reference = loadReference();
    ASSERT_EQ(reference.size(), std::size(kGroups));
    for (const GroupCase& g : kGroups) {
        SCOPED_TRACE(g.name);
        const auto group = generate(g, nullptr);
        const auto& ref = reference.at(g.name);
        ASSERT_EQ(ref.size(), group.size());
        for (const RefOp& r : ref) {
            EXPECT_GE(find(group, r.r, r.t), 0) << Symmetry_operator(r.r, r.t, 1).triplet.toStdString();
        }
    }
}

// Geometric reading of every reference operation against cctbx's: type, axis, sense, screw or glide part,
// screw digit and a point of the element.
TEST(RealGroups, GeometricDescriptionAgreesWithTheReference)
{
    const std::map<int, QString> typeText = {{1, "1"}, {-1, "-1"}, {2, "2"},   {3, "3"},   {4, "4"},
                                             {6, "6"}, {-2, "m"},  {-3, "-3"}, {-4, "-4"}, {-6, "-6"}};
    int checkedSenses = 0;
    for (const auto& [name, list] : loadReference()) {
        for (const RefOp& r : list) {
            const Symmetry_operator o(r.r, r.t, 1);
            SCOPED_TRACE((name + " " + o.triplet).toStdString());
            const QString type = typeText.at(r.type);
            ASSERT_EQ(o.getOperatorType(), type);
            ASSERT_FALSE(o.shortSymbol.isEmpty());
            if (type == "1" || type == "-1") {
                EXPECT_EQ(o.symbol, type == "-1" ? "-1" : (o.translation.norm() < 1e-6 ? "1" : "t"));
                continue;
            }
            EXPECT_LT((o.intrinsicTranslation - r.intrinsic).norm(), 1e-12);
            EXPECT_LT(o.axis.cross(r.ev).norm(), 1e-12);
            EXPECT_GT(o.axis.norm(), 0.5);
            const V3& W_L = o.rotation * o.locationPoint + o.translation;
            const bool rotoinversion = type.startsWith("-");
            EXPECT_LT((W_L - o.locationPoint - (rotoinversion ? V3::Zero() : o.intrinsicTranslation)).norm(),
                      1e-12);

            const int n = type.right(1).toInt();
            const bool sameWay = o.axis.dot(r.ev) > 0;
            if (n >= 3) {
                const QString sense = o.shortSymbol.right(1);
                ASSERT_TRUE(sense == "+" || sense == "-");
                EXPECT_EQ(sense == "+", sameWay == (r.sense > 0));
                ++checkedSenses;
            }
            if (type == "2") {
                EXPECT_EQ(o.symbol.startsWith("21"), o.intrinsicTranslation.norm() > 1e-6);
            }
            if (type == "3" || type == "4" || type == "6") {
                // Screw n_k: k/n of the lattice vector along the axis, counted in the rotation's sense.
                const double f = o.intrinsicTranslation.dot(o.axis) / o.axis.squaredNorm();
                const int s = o.shortSymbol.endsWith("+") ? 1 : -1;
                // Only screws by whole n-ths of that vector have a digit by this reading (in a centred
                // cell the shortest lattice vector along the axis may be shorter).
                if (std::fabs(n * f - std::round(n * f)) > 1e-9) continue;
                const int k = ((static_cast<int>(std::lround(s * n * f)) % n) + n) % n;
                const QString expected =
                    type + (k == 0 ? QString() : QString::number(k)) + o.shortSymbol.right(1);
                EXPECT_TRUE(o.symbol.startsWith(expected))
                    << o.symbol.toStdString() << " expected " << expected.toStdString() << " f " << f;
            }
            if (type == "m") {
                const QString letter = o.shortSymbol;
                const V3& g = o.intrinsicTranslation;
                if (letter == "m") {
                    EXPECT_LT(g.norm(), 1e-12);
                }
                if (letter == "a") {
                    EXPECT_LT((g - V3(0.5, 0, 0)).norm(), 1e-12);
                }
                if (letter == "b") {
                    EXPECT_LT((g - V3(0, 0.5, 0)).norm(), 1e-12);
                }
                if (letter == "c") {
                    EXPECT_LT((g - V3(0, 0, 0.5)).norm(), 1e-12);
                }
                for (int k = 0; k < 3; ++k) {
                    const double a = std::fabs(g(k));
                    if (letter == "n") {
                        EXPECT_TRUE(a < 1e-12 || std::fabs(a - 0.5) < 1e-12);
                    }
                    if (letter == "d") {
                        EXPECT_TRUE(a < 1e-12 || std::fabs(a - 0.25) < 1e-12 || std::fabs(a - 0.75) < 1e-12);
                    }
                }
            }
        }
    }
    EXPECT_GT(checkedSenses, 100);
}

TEST(RealGroups, MagneticGroupKeepsTimeReversalConsistent)
{
    // Pn'ma': primed 2-fold along z screw and primed n glide.
    std::vector<Symmetry_operator> list = {Symmetry_operator(), op("-x+1/2 -y z+1/2", -1), op("-x y+1/2 -z"),
                                           op("-x -y -z")};
    const auto group = createLittleGroup(list);
    ASSERT_EQ(group.size(), 8u);
    int primed = 0;
    for (const Symmetry_operator& a : group) {
        primed += a.timeReversal == -1;
        for (const Symmetry_operator& b : group) {
            const int k = find(group, a.rotation * b.rotation, a.rotation * b.translation + a.translation);
            ASSERT_GE(k, 0);
            EXPECT_EQ(group[k].timeReversal, a.timeReversal * b.timeReversal);
        }
    }
    EXPECT_EQ(primed, 4);
}

// Fm-3m (operations listed by cctbx) in the 2x2x2 supercell: translations halve and the old lattice vectors
// become halves, giving 192 * 8 = 1536 operations, the largest list the closure builds.
TEST(RealGroups, SupercellListOfTheLargestSizeStaysClosed)
{
    const auto reference = loadReference();
    ASSERT_EQ(reference.count("Fm-3m"), 1u);
    std::vector<Symmetry_operator> list;
    for (int s = 0; s < 8; ++s) {
        const V3 shift(0.5 * (s & 1), 0.5 * ((s >> 1) & 1), 0.5 * ((s >> 2) & 1));
        for (const RefOp& r : reference.at("Fm-3m"))
            list.emplace_back(r.r, 0.5 * r.t + shift, 1);
    }
    ASSERT_EQ(list.size(), static_cast<size_t>(maxLittleGroupSize));

    bool closed = false;
    const auto group = createLittleGroup(list, &closed);
    EXPECT_TRUE(closed);
    ASSERT_EQ(group.size(), list.size());
    for (size_t k = 0; k < list.size(); ++k) {
        ASSERT_EQ(group[k].rotation, list[k].rotation) << k;
        ASSERT_EQ(group[k].translation, list[k].translation) << k;
    }

    // Without one of them the products bring it back, appended at the end, and the list still closes at
    // the largest size.
    std::vector<Symmetry_operator> missing = list;
    const Symmetry_operator removed = missing[700];
    missing.erase(missing.begin() + 700);
    const auto refilled = createLittleGroup(missing, &closed);
    EXPECT_TRUE(closed);
    ASSERT_EQ(refilled.size(), list.size());
    EXPECT_EQ(refilled.back().rotation, removed.rotation);
    EXPECT_EQ(find({refilled.back()}, removed.rotation, removed.translation), 0);
}

} // namespace
