// The basis-vector dialog over a real magnetic phase: opening from the action, OK writing the matrices,
// Cancel writing nothing, and a stored matrix of more than six rows kept.
#include "widgets/customwidgets.h"
#include "app/main_window/basis_vectors.h"
#include "app/main_window/bv_window.h"
#include "app/app_host.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "message_boxes.h"
#include "widget_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class BasisVectors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        structure = std::make_unique<StructureWindow>();
        structure->typeBccIron(QStringLiteral("MFE3"));
        structure->apply();
    }
    MagMode& phase() { return structure->phase(); }
    BV_window* open()
    {
        structure->window().findChild<QAction*>("actionBasis_vectors")->trigger();
        return structure->window().bvWindow;
    }
    void ok(BV_window* w)
    {
        boxesShownBy([w] { QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton); });
    }
    std::unique_ptr<StructureWindow> structure;
};

TEST_F(BasisVectors, OkWritesTheTypedMatricesAndFlags)
{
    ASSERT_FALSE(phase().magneticSites.empty());
    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Basis vectors");
    EXPECT_FALSE(w->findChild<QComboBox*>("selectedPhase")->isVisible()); // one phase
    QTest::mouseClick(w->findChild<QCheckBox*>("useBVs"), Qt::LeftButton);
    ASSERT_TRUE(w->findChild<CustomSpinBox*>("numBV")->isEnabled());
    w->findChild<CustomSpinBox*>("numBV")->setValue(2);
    w->bvRx[0]->setValue(1.0);
    w->bvIz[1]->setValue(-0.5);
    ok(w);
    EXPECT_EQ(structure->window().bvWindow, nullptr);
    EXPECT_TRUE(phase().useBasisVectors);
    ASSERT_EQ(phase().basisVectors.size(), phase().magneticSites.size());
    const Eigen::MatrixXd& B = phase().basisVectors[0];
    ASSERT_EQ(B.rows(), 2);
    ASSERT_EQ(B.cols(), 6);
    EXPECT_DOUBLE_EQ(B(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(B(1, 5), -0.5);
    // The spin table now holds coefficients of the basis vectors.
    auto* spins = structure->window().findChild<QTableWidget*>("spinTable");
    ASSERT_NE(spins, nullptr);
    QStringList headers;
    for (int c = 1; c <= 6 && c < spins->columnCount(); ++c)
        headers << (spins->horizontalHeaderItem(c) ? spins->horizontalHeaderItem(c)->text() : QString());
    EXPECT_EQ(headers, QStringList({"C1", "C2", "C3", "C4", "C5", "C6"}));
}

// A flag switched elsewhere while the dialog is open (through the document's edit call) stays at OK when
// the dialog left it as it found it.
TEST_F(BasisVectors, OkKeepsAFlagSwitchedElsewhere)
{
    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    AppHost* host = appHostOf(&structure->window());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        phases[0]->useBasisVectors = true;
        changed.push_back(0);
        return true;
    }));
    ok(w);
    EXPECT_TRUE(phase().useBasisVectors);
}

TEST_F(BasisVectors, CancelWritesNothing)
{
    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->findChild<QCheckBox*>("useBVs"), Qt::LeftButton);
    w->findChild<CustomSpinBox*>("numBV")->setValue(3);
    QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_FALSE(phase().useBasisVectors);
    EXPECT_EQ(structure->window().bvWindow, nullptr);
}

TEST_F(BasisVectors, MoreThanSixRowsAreShownAsSixAndKept)
{
    Eigen::MatrixXd eight = Eigen::MatrixXd::Zero(8, 6);
    for (int r = 0; r < 8; ++r)
        eight(r, r % 3) = 0.1 * (r + 1);
    phase().basisVectors.assign(phase().magneticSites.size(), eight);
    phase().useBasisVectors = true;
    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<CustomSpinBox*>("numBV")->value(), 6);
    EXPECT_FALSE(w->findChild<QLabel*>("moreLabel")->isHidden());
    ok(w);
    EXPECT_EQ(phase().basisVectors[0].rows(), 8); // unedited: unchanged
    EXPECT_TRUE(phase().basisVectors[0].isApprox(eight));

    w = open();
    w->bvRx[0]->setValue(0.5);
    ok(w);
    ASSERT_EQ(phase().basisVectors[0].rows(), 8); // edited: the first six replaced, the rest kept
    EXPECT_DOUBLE_EQ(phase().basisVectors[0](0, 0), 0.5);
    EXPECT_DOUBLE_EQ(phase().basisVectors[0](7, 1), 0.8);
}

TEST(BasisVectorCopies, IrrepsText)
{
    Irreps ir;
    ir.selectedIrreps[0] = true;
    ir.selectedIrreps[1] = false;
    ir.selectedIrreps[2] = true;
    EXPECT_EQ(basisvectors::irrepsText(ir), QString(QChar(0x0393)) + "1+" + QChar(0x0393) + "3");
    ir.selectedIrreps.clear();
    EXPECT_EQ(basisvectors::irrepsText(ir), "");
}

} // namespace
