/*
 * Translates stored constraint rows, given as lists of text tokens per phase, into a numeric
 * matrix and checks it against the entry layout returned with it. The tests look up entry numbers
 * by parameter name and phase index, then find the matrix row that joins two such entries. Refused
 * input has to come back with ok false and a message that names the phase and the constraint, both
 * counted from 1.
 */
#include "batch/batch_constraints.h"

#include <gtest/gtest.h>

#include "fit_test_phases.h"

namespace {
// Row of matrix m whose dependent and reference entries are a and b, or -1.
int rowOf(const Eigen::MatrixXd& m, int a, int b)
{
    // The matrix holds entry numbers as doubles, so they are cast before comparing; the first
    // matching row wins.
    for (int r = 0; r < m.rows(); ++r)
        if (int(m(r, 0)) == a && int(m(r, 3)) == b) return r;
    return -1;
}
} // namespace

TEST(BatchConstraints, PlainAndVariousRowsIndexTheEngineLayout)
{
    std::vector<std::unique_ptr<MagMode>> own;
    own.push_back(fittest::twoSitePhase());
    own.push_back(fittest::twoSitePhase(0.5));
    own[1]->sites[0]->positionRefine = Eigen::Vector3i(1, 1, 0);
    own[1]->sites[1]->positionRefine = Eigen::Vector3i(0, 0, 1);
    const std::vector<MagMode*> phases = fittest::raw(own);
    const std::vector<std::vector<QStringList>> stored = {
        {{"A1x_ph1", "=", "0.5", "A2x_ph1", "+", "0.1"}},
        {{"*", "A1x_ph2", "A1y_ph2", ">=", "1", "A2z_ph2", "+", "0"}},
    };
    const batchfit::ConstraintTranslation t = batchfit::translateConstraints(phases, stored, true);
    ASSERT_TRUE(t.ok) << t.message.toStdString();
    const auto& v = t.layout;
    // Columns 0 and 3 hold the dependent and the reference entry, column 2 the factor and column 4
    // the offset: A1x = 0.5 * A2x + 0.1. The -1 of a failed search must stop the test here,
    // because it would be used as a row index next.
    const int plain = rowOf(t.matrix, v.entryIndex("A1x_ph1", 0), v.entryIndex("A2x_ph1", 0));
    ASSERT_GE(plain, 0);
    EXPECT_EQ(t.matrix(plain, 1), 0);
    EXPECT_DOUBLE_EQ(t.matrix(plain, 2), 0.5);
    EXPECT_DOUBLE_EQ(t.matrix(plain, 4), 0.1);
    // One stored "*" row names two dependents and has to give a matrix row for each, both with
    // A2z_ph2 as reference. Column 1 is 1 for ">=", where the "=" row above has 0.
    for (const char* name : {"A1x_ph2", "A1y_ph2"}) {
        const int r = rowOf(t.matrix, v.entryIndex(name, 1), v.entryIndex("A2z_ph2", 1));
        ASSERT_GE(r, 0) << name;
        EXPECT_EQ(t.matrix(r, 1), 1);
        EXPECT_DOUBLE_EQ(t.matrix(r, 2), 1.0);
    }
    // The second phase's scale entries are the engine's (scale and lambda/2 ratio per data set).
    EXPECT_TRUE(v.names.contains("scale1"));
}

TEST(BatchConstraints, UnknownNamesAndDamagedRowsAreRefused)
{
    auto p = fittest::twoSitePhase();
    const std::vector<MagMode*> phases{p.get()};
    struct Case
    {
        QStringList row;
        const char* says;
    };
    const Case cases[] = {
        {{"A9x_ph1", "=", "1", "A1x_ph1", "+", "0"}, "A9x"},
        {{"A1x_ph1", "~", "1", "A2x_ph1", "+", "0"}, ""},
        {{"A1x_ph1"}, ""},
    };
    for (const Case& c : cases) {
        const auto t = batchfit::translateConstraints(phases, {{c.row}}, true);
        EXPECT_FALSE(t.ok) << c.row.join(' ').toStdString();
        EXPECT_TRUE(t.message.contains(c.says)) << t.message.toStdString();
        EXPECT_TRUE(t.message.startsWith("Phase 1, constraint 1")) << t.message.toStdString();
    }
    EXPECT_FALSE(batchfit::translateConstraints(phases, {{}, {}}, true).ok); // more phases than the model
}

TEST(BatchConstraints, LayoutCountsNoFormFactorsAndOneScalePerFirstPhaseEntry)
{
    auto p = fittest::twoSitePhase();
    p->scale = {1.0, 2.0};
    p->scaleRefine = {1, 0};
    p->lambdaHalf = {0.0, 0.0};
    p->lambdaHalfRefine = {0, 0};
    const auto o = batchfit::batchLayout({p.get()}, false);
    EXPECT_FALSE(o.formFactors);
    EXPECT_FALSE(o.nuclear);
    EXPECT_EQ(o.dataSets, 2);
}
