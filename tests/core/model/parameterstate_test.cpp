/*
 * Feeds ParameterState small recordings whose values equal their own positions, so each
 * expectation shows which stretch of the calculated vector went to which data set, pattern or
 * polarisation element. The mode string given to the constructor selects how addData divides the
 * vector. The data sets, observations and patterns must be filled in before addData, because their
 * sizes fix the offsets.
 */
#include <gtest/gtest.h>

#include "hkl_test_helpers.h"
#include "model/parameterstate.h"

namespace {

// Element i holds the value i, so an expected value of 7 below means position 7 of the vector.
Eigen::VectorXd ramp(int n)
{
    return Eigen::VectorXd::LinSpaced(n, 0, n - 1);
}

// The entries are null, so the expectations rest on the number of entries alone.
QVector<Rawdata*> set(int n)
{
    return QVector<Rawdata*>(n, nullptr);
}

} // namespace

TEST(ParameterStateRecord, ParametersMergedByFlags)
{
    Eigen::Vector4i flags(1, 0, 1, 0);
    // A flag of 1 takes the next value of the first vector, a flag of 0 the next of the second: 1,
    // 0, 1, 0 gives 10, 30, 20, 40.
    ParameterState s(flags, Eigen::Vector2d(10, 20), Eigen::Vector2d(30, 40), QStringLiteral("int"), {});
    EXPECT_EQ(s.parameters, Eigen::Vector4d(10, 30, 20, 40));
    EXPECT_TRUE(s.phases.empty());
    EXPECT_TRUE(s.siteCopies.empty());

    auto phase = hkltest::makePhase(4, 5, 6);
    hkltest::addCellAtom(*phase, hkltest::elementAtom("O", Eigen::Vector3d(0.1, 0.2, 0.3), 1, 0.5));
    ParameterState withPhase(flags, Eigen::Vector2d(1, 2), Eigen::Vector2d(3, 4), QString(), {phase.get()});
    ASSERT_EQ(withPhase.phases.size(), 1u);
    ASSERT_EQ(withPhase.siteCopies[0].size(), 1u);
    phase->sites[0]->position.x() = 0.9; // the copies are independent
    EXPECT_EQ(withPhase.siteCopies[0][0].position.x(), 0.1);

    // Mode empty: a recording changes nothing.
    Eigen::VectorXd c = ramp(5);
    withPhase.intDataSets = {set(5)};
    withPhase.addData(c);
    EXPECT_TRUE(withPhase.calculatedValues.isEmpty());
}

TEST(ParameterStateRecord, IndicesOfTheDataKinds)
{
    ParameterState s(Eigen::VectorXi(), Eigen::VectorXd(), Eigen::VectorXd(), QStringLiteral("both"), {});
    s.polDataSets = {set(3), set(4)};
    // The polarised sets come first with 3 + 4 = 7 values, so this set of 5 is read from positions
    // 7 to 11.
    s.intDataSets = {set(5)};
    Eigen::VectorXd c = ramp(12);
    s.addData(c);
    ASSERT_EQ(s.calculatedValues.size(), 1);
    EXPECT_EQ(s.calculatedValues[0], (QVector<double>{7, 8, 9, 10, 11}));
    EXPECT_EQ(s.maxCalculated, 11.0);

    ParameterState frs(Eigen::VectorXi(), Eigen::VectorXd(), Eigen::VectorXd(), QStringLiteral("FRs"), {});
    // Here the polarised sets are recorded themselves: positions 0 and 1 go to the first, position
    // 2 to the second.
    frs.polDataSets = {set(2), set(1)};
    c = ramp(3);
    frs.addData(c);
    ASSERT_EQ(frs.calculatedValues.size(), 2);
    EXPECT_EQ(frs.calculatedValues[1], QVector<double>{2});

    // Patterns follow the observations; a short vector is read only as far as it goes.
    auto phase = hkltest::makePhase(4, 4, 4);
    ParameterState pw(Eigen::VectorXi(), Eigen::VectorXd(), Eigen::VectorXd(), QStringLiteral("fliAndPowder"),
                      {});
    pw.observations.assign(
        10, hkltest::reflection(phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1));
    pw.patternX = {QVector<double>(100, 0.0), QVector<double>(50, 0.0)};
    pw.patternObserved = {QVector<double>(100, 1.0), QVector<double>(50, 1.0)};
    pw.patternMinimum = {0, 0};
    pw.patternMaximum = {100, 100};
    pw.patternPhaseCount = {1, 1};
    // 10 observations + 100 points + 50 points use up all 160 values, so the patterns start at
    // positions 10 and 110.
    c = ramp(160);
    pw.addData(c);
    ASSERT_EQ(pw.patternCalculated.size(), 2);
    EXPECT_EQ(pw.patternCalculated[0].front(), 10.0);
    EXPECT_EQ(pw.patternCalculated[0].back(), 109.0);
    EXPECT_EQ(pw.patternCalculated[1].front(), 110.0);
    EXPECT_EQ(pw.patternCalculated[1].back(), 159.0);
    EXPECT_DOUBLE_EQ(pw.differenceBaseline[0], -21.0);
    // The difference is observed minus calculated, shifted by the baseline: 1 - 10 - 21 = -30.
    EXPECT_DOUBLE_EQ(pw.patternDifference[0][0], 1.0 - 10.0 - 21.0);
    // After the 10 observations only 50 values are left: the first pattern gets them all and the
    // second none. The earlier curves are replaced, not extended.
    c = ramp(60);
    pw.addData(c);
    EXPECT_EQ(pw.patternCalculated[0].size(), 50);
    EXPECT_TRUE(pw.patternCalculated[1].isEmpty());
}

TEST(ParameterStateRecord, PolarimetryElementsAndLabels)
{
    auto phase = hkltest::makePhase(4, 4, 4);
    phase->propagationVector = Eigen::Vector3d(0.1, 0, 0);
    auto obs = [&](const Eigen::Vector3d& Pi, const Eigen::Vector3d& Pf) {
        hkl r = hkltest::reflection(phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1);
        r.Pin = Pi;
        r.Pout = Pf;
        return r;
    };
    ParameterState s(Eigen::VectorXi(), Eigen::VectorXd(), Eigen::VectorXd(), QStringLiteral("fli"), {});
    s.fromListFiles = true;
    // Only pairs that both lie along an axis are recorded, whatever their sign. The element index
    // is 3 * row + column, so y in and -z out gives 1 * 3 + 2 = 5, and -x in and x out gives 0.
    s.observations = {obs({0, 1, 0}, {0, 0, -1}), obs({0, 0, 0}, {1, 0, 0}), obs({1, 0, 0}, {0.6, 0.8, 0}),
                      obs({-1, 0, 0}, {1, 0, 0})};
    s.polDataSets = {set(4)};
    Eigen::VectorXd c = ramp(4);
    s.addData(c);
    ASSERT_EQ(s.elementSeries[5].calculated.size(), 1); // yz
    EXPECT_EQ(s.elementSeries[5].calculated[0], QVector<double>{0});
    EXPECT_EQ(s.elementSeries[0].calculated[0], QVector<double>{3}); // xx; the two others not recorded
    // A second recording replaces the series of the set, so the count stays at one.
    s.addData(c);
    EXPECT_EQ(s.elementSeries[0].calculated.size(), 1);

    hkl r = obs({0, 0, 1}, {0, 0, 1});
    r.type = 0;
    // The label shows the parent reflection and the sign of the satellite. With k = (0.1, 0, 0),
    // type 0 at h = 0.9 and type 2 at h = 1.1 both belong to h = 1.
    r.h = 0.9;
    r.k = 0;
    r.l = 1;
    EXPECT_EQ(ParameterState::recordLabel(r), QStringLiteral("(1 0 1)-"));
    r.type = 2;
    r.h = 1.1;
    EXPECT_EQ(ParameterState::recordLabel(r), QStringLiteral("(1 0 1)+"));
}
