// One change cycle over every phase: rows on a phase that is not the first act, copies of the one
// extinction follow the first, moment rows go through the refinement model's expansion.
#include <gtest/gtest.h>

#include "fit_test_phases.h"
#include "parameters/constraint_apply.h"

using namespace fitparams;
using fittest::raw;

TEST(ChangeCycle, RowsOfEveryPhaseReachTheModel)
{
    std::vector<std::unique_ptr<MagMode>> own;
    own.push_back(fittest::twoSitePhase());
    own.push_back(fittest::twoSitePhase(0.5));
    own[1]->extinctionX = 0.9; // a stale copy
    own[1]->sites[0]->momentReal = Eigen::Vector3d(0, 0, 3);
    own[1]->constraintLinks.insert("occupation1", qMakePair(0, 1)); // follows site 2 of phase 1
    const std::vector<MagMode*> phases = raw(own);
    ConstraintRow position;
    position.first = QStringList{"A1x_ph2"};
    position.second = QStringLiteral("A2x_ph2");
    position.factor = 0.5;
    position.offset = 0.125;
    ConstraintRow moment;
    moment.first = QStringList{"Mr1"}; // bare: its own phase, the second
    moment.second = QStringLiteral("Mr1_ph1");
    LayoutOptions o;
    o.dataSets = 1;
    ChangeCycle cycle;
    QString why;
    ASSERT_TRUE(runChangeCycle(phases, {{}, {position, moment}}, o, cycle, &why)) << why.toStdString();
    EXPECT_TRUE(cycle.matrix.messages.isEmpty()) << cycle.matrix.messages.join('\n').toStdString();
    EXPECT_DOUBLE_EQ(own[1]->sites[0]->position.x(), 0.5 * own[1]->sites[1]->position.x() + 0.125);
    EXPECT_DOUBLE_EQ(own[1]->extinctionX, own[0]->extinctionX);
    EXPECT_DOUBLE_EQ(own[1]->sites[1]->occupancy, own[0]->sites[1]->occupancy);
    // Cartesian parts: the components along the cell axes are taken over.
    EXPECT_EQ(own[1]->sites[0]->momentReal, own[0]->sites[0]->momentReal);
    EXPECT_EQ(own[1]->sites[0]->momentImag, (Eigen::Vector3d(0.1, 0.2, -0.3)));
}

TEST(ChangeCycle, UnresolvedRowsAreReportedAndActOnNothing)
{
    auto p = fittest::twoSitePhase();
    std::vector<MagMode*> phases{p.get()};
    ConstraintRow r;
    r.first = QStringList{"A7x"};
    r.second = QStringLiteral("A1x");
    LayoutOptions o;
    o.dataSets = 1;
    const ParameterVector before = buildParameterVector(phases, o);
    ChangeCycle cycle;
    QString why;
    ASSERT_TRUE(runChangeCycle(phases, {{r}}, o, cycle, &why));
    ASSERT_EQ(cycle.matrix.messages.size(), 1);
    EXPECT_TRUE(cycle.matrix.messages[0].contains("A7x"));
    EXPECT_EQ(cycle.matrix.rows.rows(), 0);
    EXPECT_EQ(buildParameterVector(phases, o).values, before.values);
}
