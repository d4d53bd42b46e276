// Every key against cctbx's group of the same setting (data/spacegroup_reference.txt): the crystal system
// read off the reference operations, and the closure of the key's generator items by createLittleGroup.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <set>

#include "symmetry/rotmats.h"
#include "spacegroup_reference.h"
#include "symmetry/spacegroupsymbols.h"
#include "symmetry_test_util.h"

namespace {

Eigen::Matrix3i rotationOf(const OpKey& k)
{
    Eigen::Matrix3i r;
    for (int i = 0; i < 9; ++i)
        r(i / 3, i % 3) = k[i];
    return r;
}

// Crystal system of a group, by hand rule from its distinct proper rotations (det(W)·W): eight three-folds
// make it cubic, else a six-, four- or three-fold names it (a three-fold off the c axis: rhombohedral axes),
// else three two-folds orthorhombic, one two-fold monoclinic with the axis of that two-fold.
QString systemOf(const std::multiset<OpKey>& ops)
{
    std::set<std::vector<int>> seen;
    int threes = 0, twos = 0;
    bool six = false, four = false, threeOffC = false;
    Eigen::Vector3i twoAxis = Eigen::Vector3i::Zero();
    for (const OpKey& k : ops) {
        Eigen::Matrix3i p = rotationOf(k);
        p *= p.determinant();
        const std::vector<int> entries(p.data(), p.data() + 9);
        if (!seen.insert(entries).second) continue;
        switch (p.trace()) {
        case 2:
            six = true;
            break;
        case 1:
            four = true;
            break;
        case 0:
            ++threes;
            threeOffC = threeOffC || p(2, 2) != 1;
            break;
        case -1: {
            ++twos;
            // The axis of a two-fold is any non-zero column of W + 1.
            const Eigen::Matrix3i s = p + Eigen::Matrix3i::Identity();
            for (int j = 0; j < 3; ++j)
                if (!s.col(j).isZero()) twoAxis = s.col(j);
            break;
        }
        default:
            break;
        }
    }
    if (threes >= 8) return "cubic";
    if (six) return "hexagonal";
    if (four) return "tetragonal";
    if (threes > 0) return threeOffC ? "trigonal_R" : "trigonal_H";
    if (twos >= 3) return "orthorhombic";
    if (twos == 0) return "triclinic";
    const Eigen::Vector3i a = twoAxis.cwiseAbs();
    if (a == Eigen::Vector3i(1, 0, 0) || a == Eigen::Vector3i(2, 0, 0)) return "monoclinic_a";
    if (a == Eigen::Vector3i(0, 1, 0) || a == Eigen::Vector3i(0, 2, 0)) return "monoclinic_b";
    if (a == Eigen::Vector3i(0, 0, 1) || a == Eigen::Vector3i(0, 0, 2)) return "monoclinic_c";
    return "unexpected axis";
}

} // namespace

TEST(SpaceGroupReferenceCheck, CrystalSystemOfEveryKey)
{
    const std::map<QString, Reference> refs = readReference();
    ASSERT_EQ(refs.size(), 321u) << "reference file missing or damaged";
    // Full symbols of the standard setting that only the crystal-system lists hold, with the key of their
    // group.
    std::map<QString, QString> symbols = {
        {"P121", "P2"}, {"P12/m1", "P2/m"}, {"P121/m1", "P21/m"}, {"P12/c1", "P2/c"}};
    for (const QByteArray& key : SpaceGroupSymbols::getGroups())
        symbols[QString::fromUtf8(key)] = QString::fromUtf8(key);
    ASSERT_EQ(symbols.size(), 325u);

    Eigen::Matrix3d cab; // a' = c, b' = a, c' = b: the old a, b, c lie along b', c', a'
    cab << 0, 1, 0, 0, 0, 1, 1, 0, 0;
    const std::map<QString, QString> cyclic = {
        {"monoclinic_a", "monoclinic_b"}, {"monoclinic_b", "monoclinic_c"}, {"monoclinic_c", "monoclinic_a"}};
    Eigen::Matrix3d singular = Eigen::Matrix3d::Identity();
    singular(2, 2) = 0;

    const SpaceGroupSymbols g;
    for (const auto& [symbol, key] : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        ASSERT_TRUE(refs.count(key));
        const QString expected = systemOf(refs.at(key).ops);
        EXPECT_EQ(g.getSystem(symbol, Eigen::Matrix3d::Identity()), expected);
        const bool monoclinic = expected.startsWith("monoclinic");
        EXPECT_EQ(g.getSystem(symbol, cab), monoclinic ? cyclic.at(expected) : expected);
        EXPECT_EQ(g.getSystem(symbol, singular), monoclinic ? QString("triclinic") : expected);
    }
}

// The generator items of every key (centring items included) closed by createLittleGroup give cctbx's group:
// each operation once modulo lattice translations, the identity first.
TEST(SpaceGroupReferenceCheck, LittleGroupOfEveryKey)
{
    const std::map<QString, Reference> refs = readReference();
    ASSERT_EQ(refs.size(), 321u) << "reference file missing or damaged";
    for (const QByteArray& key : SpaceGroupSymbols::getGroups()) {
        SCOPED_TRACE(key.constData());
        SpaceGroupSymbols g;
        ASSERT_FALSE(g.getGenerators(QString::fromUtf8(key)).isEmpty());
        std::vector<Symmetry_operator> list{Symmetry_operator()};
        for (std::size_t i = 0; i < g.generatorRotations.size(); ++i) {
            if (g.generatorRotations[i] == Eigen::Matrix3d::Identity() && g.generatorTranslations[i].isZero())
                continue;
            list.emplace_back(g.generatorRotations[i], g.generatorTranslations[i], 1);
        }
        bool closed = false;
        const std::vector<Symmetry_operator> group = createLittleGroup(list, &closed);
        EXPECT_TRUE(closed);
        ASSERT_FALSE(group.empty());
        EXPECT_EQ(group[0].triplet, "x y z");
        std::multiset<OpKey> ours;
        for (const Symmetry_operator& op : group)
            ours.insert(keyOf(op.rotation, op.translation));
        EXPECT_TRUE(ours == refs.at(QString::fromUtf8(key)).ops) << group.size() << " operations";
    }
}
