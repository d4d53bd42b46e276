/*
 * Checks how weight is shared among three kinds of data, polar, ints and patterns, when a value is
 * typed, a point is dragged in a triangle or a kind becomes unavailable. Table-driven cases go
 * through the weights functions and are compared within small tolerances. The last test covers the
 * weights of single records across several sets.
 */
#include "fit/datasets/weights.h"

#include <gtest/gtest.h>

using namespace weights;

namespace {
// Arguments follow the member order of Values: polar, ints, patterns.
Kinds kinds(bool p, bool i, bool w)
{
    Kinds k;
    k.polar = p;
    k.ints = i;
    k.patterns = w;
    return k;
}
} // namespace

TEST(Weights, TypingBalancesTheOthers)
{
    // With three kinds, typing ints or patterns keeps polar and trades within the remainder: from
    // {0.6, 0.2, 0.2}, ints 0.5 is capped at 1 - 0.6 = 0.4, leaving patterns 0. Typing polar 0.4
    // splits the other 0.6 into 0.3 and 0.3. A sole available kind stays at 1.
    struct Case
    {
        Kinds available;
        Values before;
        Kind changed;
        double value;
        Values after;
    } cases[] = {
        {kinds(true, true, false), {1, 0, 0}, Kind::Polar, 0.3, {0.3, 0.7, 0}},
        {kinds(true, true, false), {1, 0, 0}, Kind::Ints, 0.25, {0.75, 0.25, 0}},
        {kinds(true, true, true), {0.6, 0.2, 0.2}, Kind::Ints, 0.5, {0.6, 0.4, 0}},
        {kinds(true, true, true), {0.6, 0.2, 0.2}, Kind::Ints, 0.3, {0.6, 0.3, 0.1}},
        {kinds(true, true, true), {0.6, 0.2, 0.2}, Kind::Polar, 0.4, {0.4, 0.3, 0.3}},
        {kinds(true, true, true), {0.6, 0.2, 0.2}, Kind::Patterns, 0.7, {0.6, 0, 0.4}},
        {kinds(true, false, false), {1, 0, 0}, Kind::Polar, 0.4, {1, 0, 0}},
        {kinds(false, true, true), {0, 0.5, 0.5}, Kind::Patterns, 0.2, {0, 0.8, 0.2}},
    };
    for (const Case& c : cases) {
        const Values v = typed(c.before, c.changed, c.value, c.available);
        EXPECT_NEAR(v.polar, c.after.polar, 1e-12);
        EXPECT_NEAR(v.ints, c.after.ints, 1e-12);
        EXPECT_NEAR(v.patterns, c.after.patterns, 1e-12);
    }
}

TEST(Weights, PointAndWeightsAreInverse)
{
    const Values v{0.2, 0.5, 0.3};
    const Values back = fromPoint(pointOf(v));
    EXPECT_NEAR(back.polar, 0.2, 1e-12);
    EXPECT_NEAR(back.ints, 0.5, 1e-12);
    EXPECT_NEAR(back.patterns, 0.3, 1e-12);
    const Values c = fromPoint(centroid());
    EXPECT_NEAR(c.polar, 1.0 / 3, 1e-12);
    EXPECT_NEAR(c.ints, 1.0 / 3, 1e-12);
}

TEST(Weights, DraggingPlacesThePoint)
{
    const Kinds all = kinds(true, true, true);
    // Corners are ints (0, 0), patterns (1, 0) and polar (0.5, kHeight). Points outside are
    // brought back to the triangle, and those near the centroid or the line x = 0.5 snap to it.
    // With two kinds the point lands on their shared edge.
    struct Case
    {
        Kinds available;
        Eigen::Vector2d p, q;
    } cases[] = {
        {all, centroid() + Eigen::Vector2d(0.02, 0.02), centroid()},
        {all, Eigen::Vector2d(0.3, -0.2), Eigen::Vector2d(0.3, 0)},
        {all, Eigen::Vector2d(0.52, 0.5), Eigen::Vector2d(0.5, 0.5)},
        {all, Eigen::Vector2d(0.51, 1.2), Eigen::Vector2d(0.5, kHeight)},
        {all, Eigen::Vector2d(0.35, 0.1), Eigen::Vector2d(0.35, 0.1)},
        {kinds(false, true, true), Eigen::Vector2d(1.4, 0.3), Eigen::Vector2d(1, 0)},
        {kinds(false, true, true), Eigen::Vector2d(0.53, 0.3), Eigen::Vector2d(0.5, 0)},
        {kinds(true, true, false), Eigen::Vector2d(0.5, 2), Eigen::Vector2d(0.5000000000000001, kHeight)},
        {kinds(true, true, false), Eigen::Vector2d(-0.3, -0.3), Eigen::Vector2d(0, 0)},
        {kinds(true, false, true), Eigen::Vector2d(0.9, 0.5), Eigen::Vector2d(0.75, kHeight / 2)},
    };
    for (const Case& c : cases) {
        Eigen::Vector2d q;
        // Stops on refusal, since q starts uninitialised.
        ASSERT_TRUE(placePoint(c.p, c.available, q));
        EXPECT_NEAR((q - c.q).norm(), 0, 1e-9) << c.p.transpose() << " -> " << q.transpose();
    }
    // A single kind leaves nothing to drag, so the call must return false and keep this marker
    // value.
    Eigen::Vector2d q(7, 7);
    EXPECT_FALSE(placePoint(Eigen::Vector2d(0.2, 0.2), kinds(false, true, false), q));
    EXPECT_EQ(q, Eigen::Vector2d(7, 7));
}

TEST(Weights, ALostKindsWeightGoesToTheOthers)
{
    // Remaining kinds keep their ratio: 0.3 and 0.2 become 0.3/0.5 = 0.6 and 0.2/0.5 = 0.4. If
    // they held nothing, they share equally.
    struct Case
    {
        Values before;
        Kinds available;
        Values after;
    } cases[] = {
        {{0.5, 0.3, 0.2}, kinds(false, true, true), {0, 0.6, 0.4}},
        {{1, 0, 0}, kinds(false, true, true), {0, 0.5, 0.5}},
        {{1, 0, 0}, kinds(false, false, true), {0, 0, 1}},
        {{1, 0, 0}, kinds(false, false, false), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Values v = renormalised(c.before, c.available);
        EXPECT_NEAR(v.polar, c.after.polar, 1e-12);
        EXPECT_NEAR(v.ints, c.after.ints, 1e-12);
        EXPECT_NEAR(v.patterns, c.after.patterns, 1e-12);
    }
}

TEST(Weights, EqualWeightsOverTheSetsOfAKind)
{
    // Each record gets 1/3 from the three sets, not 1/12 from the twelve records.
    std::vector<Dataset> sets(3, Dataset(4));
    equalWeights(sets);
    for (const Dataset& s : sets)
        for (const Rawdata& r : s)
            EXPECT_DOUBLE_EQ(r.weight, 1.0 / 3);
}
