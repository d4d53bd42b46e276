// Group generation from the symbol tables, checked by hand-derived cases and against an independent
// reference (cctbx's operations and systematic absences of every setting, generators/data/).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "spacegroup_reference.h"
#include "symmetry/spacegroupsymbols.h"

namespace {

// Takes the nine entries row by row, as the matrix is written on paper; Eigen's comma initializer
// fills in that order whatever the storage order.
Eigen::Matrix3d rows(std::array<double, 9> v)
{
    Eigen::Matrix3d m;
    m << v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8];
    return m;
}

// Checks operation i twice, in operators and in the parallel lists rotations and translations, so
// the two views cannot drift apart. Rotations must match exactly because their entries are whole
// numbers; translations get a tolerance because thirds have no exact double. A failed ASSERT_LT
// leaves only this helper, and the calling test goes on.
void expectOp(const SpaceGroupSymbols& g, std::size_t i, const Eigen::Matrix3d& r, const Eigen::Vector3d& t)
{
    ASSERT_LT(i, g.operators.size());
    EXPECT_TRUE(g.operators[i].rotation == r) << "operation " << i;
    EXPECT_LT((g.operators[i].translation - t).norm(), 1e-9) << "operation " << i;
    EXPECT_TRUE(g.rotations[i] == r) << "operation " << i;
    EXPECT_LT((g.translations[i] - t).norm(), 1e-9) << "operation " << i;
}

const Eigen::Matrix3d I3 = Eigen::Matrix3d::Identity();
// The two-fold along y: x,y,z goes to -x,y,-z.
const Eigen::Matrix3d twoY = rows({-1, 0, 0, 0, 1, 0, 0, 0, -1});

} // namespace

// Pins the order of the operations as well as the set. One object is reused throughout, so each
// successful call must replace the group before it, not add to it.
TEST(SpaceGroupGeneration, SmallGroupsInOrder)
{
    SpaceGroupSymbols g;
    EXPECT_EQ(g.getGenerators("P1"), QByteArray(" x,y,z"));
    ASSERT_EQ(g.operators.size(), 1u);
    ASSERT_EQ(g.generatorRotations.size(), 1u);
    EXPECT_TRUE(g.generatorRotations[0] == I3);
    expectOp(g, 0, I3, Eigen::Vector3d::Zero());

    EXPECT_FALSE(g.getGenerators("P-1").isEmpty());
    ASSERT_EQ(g.operators.size(), 2u);
    expectOp(g, 0, I3, Eigen::Vector3d::Zero());
    expectOp(g, 1, -I3, Eigen::Vector3d::Zero());

    EXPECT_FALSE(g.getGenerators("C2").isEmpty());
    ASSERT_EQ(g.operators.size(), 4u);
    // The C centring. The operations without it come first, then the same ones in the same order
    // shifted by it.
    const Eigen::Vector3d c(0.5, 0.5, 0);
    expectOp(g, 0, I3, Eigen::Vector3d::Zero());
    expectOp(g, 1, twoY, Eigen::Vector3d::Zero());
    expectOp(g, 2, I3, c);
    expectOp(g, 3, twoY, c);
    EXPECT_EQ(g.generatorRotations.size(), 2u);
    // The centring stands first among the generator items, before the two-fold.
    EXPECT_LT((g.generatorTranslations[0] - c).norm(), 1e-12);

    EXPECT_FALSE(g.getGenerators("P4").isEmpty());
    ASSERT_EQ(g.operators.size(), 4u);
    expectOp(g, 0, I3, Eigen::Vector3d::Zero());
    // The two-fold -x,-y,z precedes the four-fold -y,x,z, although it is the square of that
    // four-fold.
    expectOp(g, 1, rows({-1, 0, 0, 0, -1, 0, 0, 0, 1}), Eigen::Vector3d::Zero());
    expectOp(g, 2, rows({0, -1, 0, 1, 0, 0, 0, 0, 1}), Eigen::Vector3d::Zero());
    expectOp(g, 3, rows({0, 1, 0, -1, 0, 0, 0, 0, 1}), Eigen::Vector3d::Zero());
}

// A centred group is laid out in blocks, one per lattice point, each repeating the rotations of
// the first block in the same order. In F222 operation 6 is entry 2 of block 1: the rotation of
// operation 2, shifted by 0,1/2,1/2.
TEST(SpaceGroupGeneration, CentringBlocks)
{
    SpaceGroupSymbols g;
    ASSERT_FALSE(g.getGenerators("F222").isEmpty());
    ASSERT_EQ(g.operators.size(), 16u);
    const Eigen::Vector3d shifts[4] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 4; ++i)
            expectOp(g, 4 * block + i, g.rotations[i], shifts[block]);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(g.translations[i].norm(), 1e-12);

    ASSERT_FALSE(g.getGenerators("R3_RH2").isEmpty());
    ASSERT_EQ(g.operators.size(), 9u);
    // r2 is twice r1 modulo 1: 4/3,2/3,2/3 becomes 1/3,2/3,2/3. Three rotations on three lattice
    // points give the nine operations.
    const Eigen::Vector3d r1(2.0 / 3, 1.0 / 3, 1.0 / 3), r2(1.0 / 3, 2.0 / 3, 2.0 / 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(g.translations[i].norm(), 1e-12);
        expectOp(g, 3 + i, g.rotations[i], r1);
        expectOp(g, 6 + i, g.rotations[i], r2);
    }

    // On rhombohedral axes the cell is primitive, so only the three rotations remain and no shift
    // appears.
    ASSERT_FALSE(g.getGenerators("R3_RH1").isEmpty());
    ASSERT_EQ(g.operators.size(), 3u);
    for (const auto& t : g.translations)
        EXPECT_LT(t.norm(), 1e-12);
}

TEST(SpaceGroupGeneration, GeneratorItems)
{
    SpaceGroupSymbols g;
    // Five separators of this text lack the blank; it still reads as seven items.
    ASSERT_FALSE(g.getGenerators("Fd-3m_OC1").isEmpty());
    ASSERT_EQ(g.generatorRotations.size(), 7u);
    ASSERT_EQ(g.generatorTranslations.size(), 7u);
    // The last item is -x+1/4,-y+1/4,-z+1/4, an inversion about 1/8,1/8,1/8 and not about the
    // origin.
    EXPECT_TRUE(g.generatorRotations[6] == -I3);
    EXPECT_LT((g.generatorTranslations[6] - Eigen::Vector3d(0.25, 0.25, 0.25)).norm(), 1e-12);
    EXPECT_EQ(g.operators.size(), 192u);

    // The second rhombohedral centring is added by the generation, not read from the text.
    ASSERT_FALSE(g.getGenerators("R3_RH2").isEmpty());
    EXPECT_EQ(g.generatorRotations.size(), 2u);
    EXPECT_LT((g.generatorTranslations[0] - Eigen::Vector3d(2.0 / 3, 1.0 / 3, 1.0 / 3)).norm(), 1e-12);
}

TEST(SpaceGroupGeneration, GroupSizes)
{
    // Each size is the order of the point group times the lattice points per cell: Fddd 8 x 4 =
    // 32, Ia-3d 48 x 2 = 96, R-3m 12 x 3 = 36 on hexagonal axes but 12 x 1 on rhombohedral ones.
    const std::pair<const char*, std::size_t> sizes[] = {{"I4", 8},        {"Ccca_OC1", 16}, {"Fddd_OC1", 32},
                                                         {"R-3m_RH2", 36}, {"R-3m_RH1", 12}, {"P6/mmm", 24},
                                                         {"Pm-3m", 48},    {"Ia-3d", 96},    {"Fm-3m", 192}};
    SpaceGroupSymbols g;
    for (const auto& s : sizes) {
        EXPECT_FALSE(g.getGenerators(s.first).isEmpty()) << s.first;
        EXPECT_EQ(g.operators.size(), s.second) << s.first;
    }
}

// A failed look-up returns an empty text and stores the new symbol, yet leaves operations and
// generators of the previous group in place. Only the return value tells a caller that symbol and
// operations no longer belong together.
TEST(SpaceGroupGeneration, UnknownSymbolKeepsTheGroup)
{
    SpaceGroupSymbols g;
    ASSERT_FALSE(g.getGenerators("C2").isEmpty());
    // Keys match exactly: case and blanks count, and R3 is no key without its axes suffix.
    for (const char* bad : {"p1", "P 1", "R3", ""}) {
        EXPECT_TRUE(g.getGenerators(bad).isEmpty()) << bad;
        EXPECT_EQ(g.symbol, QString(bad));
        EXPECT_EQ(g.operators.size(), 4u);
        EXPECT_EQ(g.generatorRotations.size(), 2u);
    }
    SpaceGroupSymbols copy = g;
    EXPECT_EQ(copy.operators.size(), 4u);
    EXPECT_EQ(copy.operators[3].triplet, g.operators[3].triplet);
}

TEST(SpaceGroupGeneration, Absences)
{
    SpaceGroupSymbols fresh;
    // With no group loaded even 0 0 0 is forbidden, which a loaded group allows.
    EXPECT_TRUE(fresh.isForbidden(0, 0, 0));

    SpaceGroupSymbols g;
    g.getGenerators("P21");
    // The screw -x,y+1/2,-z maps 0 k 0 onto itself with phase k/2: 1/2 for k = 1, so absent, and a
    // whole 1 for k = 2.
    EXPECT_TRUE(g.isForbidden(0, 1, 0));
    EXPECT_FALSE(g.isForbidden(0, 2, 0));
    EXPECT_FALSE(g.isForbidden(0, 0, 0));
    g.getGenerators("C2");
    // The centring gives the phase (h+k)/2: 1/2 for 1 0 0, 1 for 1 1 0.
    EXPECT_TRUE(g.isForbidden(1, 0, 0));
    EXPECT_FALSE(g.isForbidden(1, 1, 0));
    EXPECT_FALSE(g.isForbidden(0, 0, 0));
}

// Every key against the independent reference: same operations modulo lattice translations, no operation
// twice, identity first, translations in [-1e-6, 0.999999), and the same systematic absences.
TEST(SpaceGroupGeneration, AllKeysMatchReference)
{
    const std::map<QString, Reference> refs = readReference();
    ASSERT_EQ(refs.size(), 321u) << "reference file missing or damaged";
    for (const QByteArray& key : SpaceGroupSymbols::getGroups()) {
        SCOPED_TRACE(key.constData());
        const auto ref = refs.find(QString::fromUtf8(key));
        ASSERT_NE(ref, refs.end());
        // A new object per key, since a failed look-up would otherwise leave the previous key's
        // group to be compared.
        SpaceGroupSymbols g;
        ASSERT_FALSE(g.getGenerators(QString::fromUtf8(key)).isEmpty());
        ASSERT_FALSE(g.operators.empty());
        EXPECT_TRUE(g.operators[0].rotation == I3);
        EXPECT_LT(g.operators[0].translation.norm(), 1e-12);
        // A multiset, so that an operation generated twice breaks the equality; a set would hide
        // it.
        std::multiset<OpKey> ours;
        for (const Symmetry_operator& op : g.operators) {
            // The range is tested on the raw translation because keyOf folds it modulo 1: -1/3 and
            // 2/3 both become 16, and the comparison below could not tell them apart.
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(op.translation[i], -1e-6);
                EXPECT_LT(op.translation[i], 0.999999);
            }
            ours.insert(keyOf(op.rotation, op.translation));
        }
        EXPECT_TRUE(ours == ref->second.ops);

        // At least, not exactly: the flags are read four per hex digit, so 2197 reflections take
        // 550 digits, or 2200 flags.
        ASSERT_GE(ref->second.absent.size(), 13u * 13u * 13u);
        int mismatches = 0;
        // Runs in step with the innermost loop and relies on h being slowest and l fastest, as in
        // the file; 0 0 0 falls on flag 1098. Every mismatch is counted, but only the first three
        // are printed.
        std::size_t bit = 0;
        for (int h = -6; h <= 6; ++h)
            for (int k = -6; k <= 6; ++k)
                for (int l = -6; l <= 6; ++l, ++bit)
                    if (g.isForbidden(h, k, l) != ref->second.absent[bit] && ++mismatches <= 3)
                        ADD_FAILURE() << "absence differs for " << h << " " << k << " " << l;
        EXPECT_EQ(mismatches, 0);
    }
}

namespace {

// The extinction rule on cctbx's operations in exact integers (translations in 24ths): h is absent when
// an operation maps it onto itself with a phase h.t that is no whole number.
bool absentByReference(const std::multiset<OpKey>& ops, int h, int k, int l)
{
    const int v[3] = {h, k, l};
    for (const OpKey& op : ops) {
        bool fixed = true;
        // Compares the row vector h W with h, column by column, which is why the indices step by
        // three through the row-wise rotation.
        for (int j = 0; j < 3 && fixed; ++j)
            fixed = op[j] * v[0] + op[3 + j] * v[1] + op[6 + j] * v[2] == v[j];
        // The sign of the remainder does not matter, only whether it is zero. For the screw of P21
        // and 0 1 0 the sum is 12, half a period, so the reflection is absent.
        if (fixed && (op[9] * v[0] + op[10] * v[1] + op[11] * v[2]) % 24 != 0) return true;
    }
    return false;
}

} // namespace

// Absences decided by the operations, never by an accidental zero of a phase sum: every key out to
// index 8, a few groups of every kind of screw, glide and centring out to 16.
TEST(SpaceGroupGeneration, AbsencesFollowTheOperations)
{
    const std::map<QString, Reference> refs = readReference();
    ASSERT_EQ(refs.size(), 321u) << "reference file missing or damaged";
    const std::set<QString> wide = {"P-1",      "P6122", "I41/amd_OC2", "Fd-3m_OC2",
                                    "R-3c_RH2", "Ia-3d", "P43212",      "Pnma"};
    int wideSeen = 0;
    for (const QByteArray& key : SpaceGroupSymbols::getGroups()) {
        const QString name = QString::fromUtf8(key);
        SCOPED_TRACE(key.constData());
        const auto ref = refs.find(name);
        ASSERT_NE(ref, refs.end());
        SpaceGroupSymbols g;
        ASSERT_FALSE(g.getGenerators(name).isEmpty());
        // The wide range costs 33^3 = 35937 reflections per key against 17^3 = 4913. Both go
        // beyond the file's stored flags, which end at index 6, hence the rule on the operations.
        const int n = wide.count(name) ? 16 : 8;
        wideSeen += n == 16;
        int mismatches = 0;
        for (int h = -n; h <= n; ++h)
            for (int k = -n; k <= n; ++k)
                for (int l = -n; l <= n; ++l)
                    if (g.isForbidden(h, k, l) != absentByReference(ref->second.ops, h, k, l) &&
                        ++mismatches <= 3)
                        ADD_FAILURE() << "absence differs for " << h << " " << k << " " << l;
        EXPECT_EQ(mismatches, 0);
    }
    // Each wide name must have turned up as a key; a misspelt one would otherwise quietly be
    // tested at the short range or not at all.
    EXPECT_EQ(wideSeen, int(wide.size()));

    // 2 cos(25.5 pi) = 0 at the old probe point: a present reflection all the same.
    SpaceGroupSymbols p1bar;
    ASSERT_FALSE(p1bar.getGenerators(QStringLiteral("P-1")).isEmpty());
    EXPECT_FALSE(p1bar.isForbidden(4, -6, 16));
}
