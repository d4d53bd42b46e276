#include "fit/datasets/registry.h"
#include "model/magmode.h"

#include <gtest/gtest.h>

using namespace datasets;

TEST(Registry, AddReplaceAndRemoveKeepRowsAndIndices)
{
    std::vector<Dataset> sets;
    QString why;
    ASSERT_TRUE(addSet(sets, Dataset(2), -1, true, &why));
    ASSERT_TRUE(addSet(sets, Dataset(3), -1, true, &why));
    ASSERT_TRUE(addSet(sets, Dataset(1), -1, true, &why));
    for (size_t i = 0; i < sets.size(); ++i)
        for (const Rawdata& r : sets[i]) {
            EXPECT_EQ(r.datasetIndex, static_cast<int>(i));
            EXPECT_DOUBLE_EQ(r.weight, 1.0 / 3);
        }
    Dataset replacement(4);
    replacement[0].weight = 0.7;
    ASSERT_TRUE(addSet(sets, replacement, 1, false, &why));
    EXPECT_EQ(sets[1].size(), 4u);
    EXPECT_EQ(sets[1][3].datasetIndex, 1);
    EXPECT_DOUBLE_EQ(sets[1][0].weight, 0.7); // a restored set keeps its weight
    EXPECT_FALSE(addSet(sets, Dataset(), -1, true, &why));
    EXPECT_FALSE(addSet(sets, Dataset(1), 3, true, &why));
    EXPECT_EQ(sets.size(), 3u);
    ASSERT_TRUE(removeSet(sets, 1));
    EXPECT_EQ(sets[1][0].datasetIndex, 1);
    EXPECT_FALSE(removeSet(sets, 2));
}

TEST(Registry, PolarimetryAndFlippingRatiosDoNotMix)
{
    QString why;
    EXPECT_TRUE(canAddPolarisationSet({}, false, true, &why));
    EXPECT_TRUE(canAddPolarisationSet({Dataset(1)}, true, true, &why));
    EXPECT_FALSE(canAddPolarisationSet({Dataset(1)}, false, true, &why));
    EXPECT_EQ(why, QStringLiteral("SNP and FR files cannot be mixed!"));
}

TEST(Registry, ViewerTexts)
{
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0, 0, -1)), QStringLiteral("-z"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0.6, 0, 0.8)), QStringLiteral("yz37"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0, -0.6, 0.8)), QStringLiteral("yz-37"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0, 0.5, 0.866)), QStringLiteral("yz30"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0, -1, 1)), QStringLiteral("yz-45"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d::Zero()), QStringLiteral("0"));
    EXPECT_EQ(propagationLabel(3, 2), QStringLiteral("+q2"));
    EXPECT_EQ(propagationLabel(2, 2), QStringLiteral("-q1"));
    EXPECT_EQ(propagationLabel(1, 1), QStringLiteral("+q"));
    EXPECT_EQ(propagationLabel(2, 1), QStringLiteral("-q"));
    EXPECT_EQ(propagationLabel(0, 1), QString());
    EXPECT_EQ(propagationLabel(5, 2), QStringLiteral("?"));
}

namespace {

// A primitive cell: no centring forbids a main reflection.
MagMode primitive(std::vector<Eigen::Vector3d> star)
{
    MagMode p;
    p.setCell(5, 5, 5, 90, 90, 90);
    p.centringLetter = QStringLiteral("P");
    p.propagationVectorStar = std::move(star);
    return p;
}

Rawdata intensityRecord(double h, double k, double l, int code)
{
    Rawdata r;
    r.h = h;
    r.k = k;
    r.l = l;
    r.kCode = code;
    return r;
}

// The point a code names: H, H + k_i (2i+1) or H - k_i (2i+2).
Eigen::Vector3d pointOf(const Rawdata& r, const std::vector<Eigen::Vector3d>& star)
{
    if (r.kCode <= 0) return r.hklVector();
    const Eigen::Vector3d& k = star[std::size_t(r.kCode - 1) / 2];
    return r.hklVector() + (r.kCode % 2 == 1 ? k : Eigen::Vector3d(-k));
}

bool integral(const Eigen::Vector3d& v)
{
    return (v - v.array().round().matrix()).norm() < 1e-9;
}

} // namespace

// Intensity records measured off the old star name the same points in the new one (a main reflection
// and a code of the new star that give the measured point again); a point the new star misses keeps
// its measured indices with code -1, and a later star that reaches it codes it again.
TEST(Registry, IntensityCodesFollowTheStarFromTheMeasuredPoints)
{
    const std::vector<Eigen::Vector3d> old = {{0.5, 0, 0}, {0, 0, 0.25}};
    const Dataset loaded = {intensityRecord(1, 2, 3, 0), intensityRecord(1, 0, 0, 1), intensityRecord(2, 1, 0, 2),
                            intensityRecord(0, 1, 1, 3), intensityRecord(1, 1, 1, 4), intensityRecord(4, 4, 4, 7)};
    std::vector<Eigen::Vector3d> measured;
    for (std::size_t i = 0; i + 1 < loaded.size(); ++i)
        measured.push_back(pointOf(loaded[i], old));
    ASSERT_EQ(measured[2], Eigen::Vector3d(1.5, 1, 0));
    ASSERT_EQ(measured[4], Eigen::Vector3d(1, 1, 0.75));

    // The arms swapped and the first turned to -k: every point stays on the star.
    const std::vector<Eigen::Vector3d> swapped = {{0, 0, 0.25}, {-0.5, 0, 0}};
    Dataset set = loaded;
    EXPECT_EQ(recodeIntensitySet(set, old, primitive(swapped)), 0);
    for (std::size_t i = 0; i + 1 < set.size(); ++i) {
        EXPECT_TRUE(integral(set[i].hklVector())) << i;
        EXPECT_GE(set[i].kCode, 0) << i;
        EXPECT_LE(set[i].kCode, 4) << i;
        EXPECT_TRUE((pointOf(set[i], swapped) - measured[i]).norm() < 1e-9) << i;
    }
    EXPECT_EQ(set[0].kCode, 0);
    EXPECT_EQ(set[0].hklVector(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(set[3].kCode, 1); // (0 1 1) + (0 0 1/4): the first arm now
    EXPECT_EQ(set[3].hklVector(), Eigen::Vector3d(0, 1, 1));
    EXPECT_EQ(set[4].kCode, 2); // (1 1 1) - (0 0 1/4)
    EXPECT_EQ(set[5].kCode, 7); // names no arm of the old star: left alone
    EXPECT_EQ(set[5].hklVector(), Eigen::Vector3d(4, 4, 4));

    // Only the quarter along c: the half along a reaches nothing.
    const std::vector<Eigen::Vector3d> quarter = {{0, 0, 0.25}};
    set = loaded;
    EXPECT_EQ(recodeIntensitySet(set, old, primitive(quarter)), 2);
    for (std::size_t i : {std::size_t(1), std::size_t(2)}) {
        EXPECT_EQ(set[i].kCode, -1) << i;
        EXPECT_EQ(set[i].hklVector(), measured[i]) << i;
    }
    EXPECT_EQ(set[3].kCode, 1);
    EXPECT_EQ(set[0].kCode, 0);

    // The half back: the points it missed are coded again, the others keep theirs.
    Dataset again = set;
    EXPECT_EQ(recodeIntensitySet(again, quarter, primitive(old)), 0);
    for (std::size_t i = 0; i + 1 < again.size(); ++i)
        EXPECT_TRUE((pointOf(again[i], old) - measured[i]).norm() < 1e-9) << i;
    EXPECT_EQ(again[1].kCode, loaded[1].kCode);
    EXPECT_EQ(again[1].hklVector(), loaded[1].hklVector());

    // No star at all: the main reflections stay, every satellite is missed.
    set = loaded;
    EXPECT_EQ(recodeIntensitySet(set, old, primitive({})), 4);
    EXPECT_EQ(set[0].kCode, 0);
}

// Polarisation records keep their measured indices and take the arm and sign of the star (or -1).
TEST(Registry, PolarisationIndicesFollowTheStar)
{
    struct Case
    {
        Eigen::Vector3d hkl;
        int arm, sign; // after the change to {(0 0 1/2), (1/2 0 0)}
    };
    const Case cases[] = {
        {{1.5, 0, 0}, 1, 2},  // (1 0 0) + (1/2 0 0)
        {{1, 0, 0.5}, 0, 2},  // (1 0 0) + (0 0 1/2)
        {{2, 2, 0}, -1, 1},   // a main reflection
        {{0.3, 0, 0}, -1, -1} // on no arm
    };
    Dataset set;
    for (const Case& c : cases) {
        Rawdata r;
        r.h = c.hkl.x();
        r.k = c.hkl.y();
        r.l = c.hkl.z();
        set.push_back(r);
    }
    const MagMode phase = primitive({{0, 0, 0.5}, {0.5, 0, 0}});
    EXPECT_EQ(recodePolarisationSet(set, &phase), 1);
    for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(set[i].hklVector(), cases[i].hkl) << i;
        EXPECT_EQ(set[i].kIndex, cases[i].arm) << i;
        EXPECT_EQ(set[i].pmk, cases[i].sign) << i;
    }
    // Without a star every record is indexed; fractional indices keep the sign -1 the reader gives them.
    EXPECT_EQ(recodePolarisationSet(set, nullptr), 0);
    EXPECT_EQ(set[0].pmk, -1);
    EXPECT_EQ(set[2].pmk, 1);
}
