// The magnetic operator table: its rows and choice lists, the primed block of a second irrep, and the
// operation lists it gives a phase (centring rows after each irrep block).
#include "structure_fixture.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so each one starts from its own window and no row
// typed in one test reaches another.
class Operators : public ::testing::Test
{
protected:
    MainWindowUnderTest& m() { return w.window(); }
    QTableWidget* table() { return m().findChild<QTableWidget*>("symmetryTable"); }
    // The column vectors then hold n * irreps entries: the primed partner of the row at index i
    // sits at index n + i, so every primed index shifts when n changes.
    void setRows(int n, int irreps)
    {
        w.count("symopnum")->setValue(n);
        w.count("irrepnum")->setValue(irreps);
    }
    StructureWindow w;
};

TEST_F(Operators, FirstRowIsTheIdentity)
{
    ASSERT_EQ(m().symopX.size(), 1u);
    // With a single entry in each of the six lists, the first row cannot be turned into another
    // operation; the disabled phase box below fixes its factor in the same way.
    for (auto* column : {&m().symopX, &m().symopY, &m().symopZ, &m().symopU, &m().symopV, &m().symopW})
        EXPECT_EQ(column->front()->count(), 1);
    EXPECT_EQ(m().symopW.front()->currentText(), QStringLiteral("w"));
    EXPECT_FALSE(m().symopPhase.front()->isEnabled());
    EXPECT_DOUBLE_EQ(m().symopPhase.front()->value(), 0);
    setRows(2, 1);
    // These counts pin the full lists that later rows get, so adding or removing a list entry
    // means changing them here too.
    EXPECT_EQ(m().symopX[1]->count(), 34);
    EXPECT_EQ(m().symopZ[1]->count(), 32);
    EXPECT_EQ(m().symopU[1]->count(), 8);
    EXPECT_EQ(m().symopW[1]->count(), 6);
}

TEST_F(Operators, RowsComeAndGoAtTheEnd)
{
    setRows(3, 1);
    // Values other than the defaults go in before the row is dropped; otherwise the checks after
    // regrowing could not tell a new row from a hidden one shown again.
    m().symopX[2]->setCurrentText(QStringLiteral("-y"));
    m().symopPhase[2]->setValue(0.5);
    setRows(1, 1);
    EXPECT_EQ(m().symopX.size(), 1u);
    EXPECT_EQ(table()->rowCount(), 1);
    setRows(3, 1);
    EXPECT_EQ(m().symopX[2]->currentText(), QStringLiteral("x")); // a new row, at its first entries
    EXPECT_DOUBLE_EQ(m().symopPhase[2]->value(), 0);
}

TEST_F(Operators, PrimedBlockMirrorsTheSpatialPart)
{
    setRows(2, 2);
    // Two rows in two irreps: indices 0 and 1 are rows 1 and 2, indices 2 and 3 are 1' and 2'.
    ASSERT_EQ(m().symopX.size(), 4u);
    EXPECT_EQ(table()->verticalHeaderItem(3)->text(), QStringLiteral("2'"));
    m().symopX[1]->setCurrentText(QStringLiteral("-y"));
    EXPECT_EQ(m().symopX[3]->currentText(), QStringLiteral("-y"));
    EXPECT_FALSE(m().symopX[3]->isEnabled());
    // The phase factor is coupled one way only: a change in row 2 reaches 2', but -0.25 set in 2'
    // leaves row 2 at 0.5.
    m().symopPhase[1]->setValue(0.5);
    EXPECT_DOUBLE_EQ(m().symopPhase[3]->value(), 0.5);
    m().symopPhase[3]->setValue(-0.25); // on its own
    EXPECT_DOUBLE_EQ(m().symopPhase[1]->value(), 0.5);
    m().symopU[3]->setCurrentText(QStringLiteral("-u"));

    // Row 3 goes in at index 2, ahead of the primed block, so 2' moves from index 3 to 4 and has
    // to bring its own factor and moment text along.
    setRows(3, 2); // rows 1, 2, 1', 2' stay as they were; 3 and 3' are new
    ASSERT_EQ(m().symopX.size(), 6u);
    EXPECT_EQ(m().symopX[1]->currentText(), QStringLiteral("-y"));
    EXPECT_EQ(m().symopX[4]->currentText(), QStringLiteral("-y"));
    EXPECT_DOUBLE_EQ(m().symopPhase[4]->value(), -0.25);
    EXPECT_EQ(m().symopU[4]->currentText(), QStringLiteral("-u"));
    setRows(2, 2);
    EXPECT_EQ(m().symopX.size(), 4u);
    EXPECT_EQ(m().symopU[3]->currentText(), QStringLiteral("-u"));

    // Going to one irrep discards the primed block with its -u, whereas changing the row count
    // above kept it.
    w.count("irrepnum")->setValue(1);
    EXPECT_EQ(m().symopX.size(), 2u);
    w.count("irrepnum")->setValue(2); // made anew from the unprimed rows
    EXPECT_EQ(m().symopU[3]->currentText(), QStringLiteral("u"));
    EXPECT_EQ(m().symopX[3]->currentText(), QStringLiteral("-y"));
}

TEST_F(Operators, TableGivesThePhaseItsOperations)
{
    MagMode& p = *m().phases[0];
    p.centringLetter = QStringLiteral("I");
    p.propagationVector = Eigen::Vector3d(0, 0, 1);
    setRows(2, 1);
    for (auto* box : {m().symopU[1], m().symopV[1], m().symopW[1]})
        box->setCurrentIndex(1); // -u, -v, -w: time reversal
    m().symopX[1]->setCurrentText(QStringLiteral("y-x"));
    // The listener is connected after the edits above, so only what readSymmetryOperators sends is
    // counted. It writes to a local vector that the window outlives, hence the disconnect right
    // after the call.
    std::vector<ModelChange> told;
    const QMetaObject::Connection heard = QObject::connect(
        &m().project.notifier(), &ModelNotifier::changed, [&told](const ModelChange& t) { told.push_back(t); });
    m().readSymmetryOperators(0);
    QObject::disconnect(heard);
    ASSERT_EQ(told.size(), 1u); // the windows that read the operators follow
    EXPECT_TRUE(told[0].has(ModelChange::PhaseContent));
    EXPECT_EQ(told[0].phases, std::vector<int>{0});
    ASSERT_EQ(p.operatorRotations.size(), 3u);
    EXPECT_EQ(p.operatorRotations[1].row(0), Eigen::RowVector3d(-1, 1, 0));
    EXPECT_EQ(p.operatorMomentMatrices[1], -Eigen::Matrix3d::Identity());
    EXPECT_EQ(p.operatorTranslations[2], Eigen::Vector3d(0.5, 0.5, 0.5));
    // With k = (0, 0, 1) and t = (1/2, 1/2, 1/2) the product is 0 + 0 + 1/2.
    EXPECT_DOUBLE_EQ(p.operatorPhases[2], 0.5); // k · t

    // C centring adds one translation to each irrep block: 2 * (2 + 1) = 6 operations, the last at
    // index 5.
    p.centringLetter = QStringLiteral("C");
    setRows(2, 2);
    m().readSymmetryOperators(0);
    EXPECT_EQ(p.operatorRotations.size(), 6u); // rows 1, 2, centring, rows 1', 2', centring
    EXPECT_EQ(p.operatorTranslations[5], Eigen::Vector3d(0.5, 0.5, 0));

    // F centring adds three translations to the identity, giving four operations. Each has two
    // halves and a zero, so k · t = 1/4 + 1/4 = 1/2; the loop starts at 1 to pass over the
    // identity.
    p.centringLetter = QStringLiteral("F");
    p.propagationVector = Eigen::Vector3d(0.5, 0.5, 0.5);
    setRows(1, 1);
    m().readSymmetryOperators(0);
    ASSERT_EQ(p.operatorPhases.size(), 4u);
    for (int i = 1; i < 4; ++i)
        EXPECT_DOUBLE_EQ(p.operatorPhases[std::size_t(i)], 0.5);
}

TEST_F(Operators, InBrillouinZoneFollowsTheTypedVector)
{
    // The test never clicks the box: it must go from unticked to ticked through the typed vector
    // alone.
    auto* inBZ = m().findChild<QCheckBox*>("inBZ");
    w.typeK(0.5, 0, 0);
    EXPECT_FALSE(inBZ->isChecked());
    w.typeK(0.3, 0, 0);
    EXPECT_TRUE(inBZ->isChecked());
}

} // namespace
