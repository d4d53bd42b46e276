// The domains window driven as a person would: opened from the Structure menu on a typed bcc iron phase,
// a second domain and arm typed and stored through OK (and kept in the saved file), Cancel and the
// reference rows, two phases with their volumes and a switch between them, and OK refused once the
// phases changed while the window was open.
#include "tools/sample/domain_window.h"
#include "tools/sample/sampleinfo_window.h"
#include "ui_domain_window.h"

#include "message_boxes.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "widget_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DomainsFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        s.typeBccIron();
        s.typeK(0.5, 0, 0);
        s.apply();
    }
    Domain_window* open()
    {
        s.window().findChild<QAction*>("actionMagnetic_domains")->trigger();
        return s.window().domainWindow;
    }
    template <class W> static W* cell(QTableWidget* t, int row, int column)
    {
        QWidget* w = t->cellWidget(row, column);
        if (auto* direct = qobject_cast<W*>(w)) return direct;
        return w ? w->findChild<W*>() : nullptr;
    }
    static void type(QAbstractSpinBox* box, const QString& text)
    {
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    static void press(Domain_window* w, QDialogButtonBox::StandardButton b)
    {
        QTest::mouseClick(w->ui->buttonBox->button(b), Qt::LeftButton);
    }
    MagMode& phase(int i) { return *s.window().phases[std::size_t(i)]; }
    StructureWindow s;
};

TEST_F(DomainsFlow, SecondDomainAndArmStoredAndSaved)
{
    s.window().fitResults.values = Eigen::VectorXd::Ones(3); // a stored fit
    Domain_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Domain_window& f = *w->ui;
    EXPECT_TRUE(s.window().findChild<QAction*>("actionMagnetic_domains")->isEnabled());
    // One phase: no "Phases" tab.
    ASSERT_EQ(f.tabWidget->count(), 2);
    EXPECT_EQ(f.tabWidget->tabText(0), "Magnetic domains");
    // The reference domain: the identity only, its other cells off.
    EXPECT_EQ(cell<QComboBox>(f.domainTable, 0, 0)->count(), 1);
    EXPECT_FALSE(cell<QCheckBox>(f.domainTable, 0, 3)->isEnabled());
    EXPECT_FALSE(cell<QDoubleSpinBox>(f.kstarTable, 0, 1)->isEnabled());
    EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(f.kstarTable, 0, 1)->value(), 0.5);

    type(f.kvecNum, "2");
    type(cell<QDoubleSpinBox>(f.kstarTable, 1, 2), "0.5");
    type(f.numdom, "4");
    for (int r = 0; r < 4; ++r)
        EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(f.domainTable, r, 6)->value(), 0.25);
    type(f.numdom, "2");
    EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(f.domainTable, 0, 6)->value(), 0.5);
    EXPECT_EQ(cell<QComboBox>(f.domainTable, 1, 0)->count(), 38);
    EXPECT_EQ(cell<QComboBox>(f.domainTable, 1, 2)->count(), 36);
    for (int k = 0; k < 3; ++k) {
        QComboBox* box = cell<QComboBox>(f.domainTable, 1, k);
        box->setCurrentIndex(1); // "-x", "-y", "-z"
    }
    QTest::mouseClick(cell<QCheckBox>(f.domainTable, 1, 3), Qt::LeftButton);
    cell<QComboBox>(f.domainTable, 1, 5)->setCurrentIndex(1);
    type(cell<QDoubleSpinBox>(f.domainTable, 1, 6), "0.3");
    EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(f.domainTable, 0, 6)->value(), 0.7);
    // Lowering the arms drops "q2" from every arm box.
    type(f.kvecNum, "1");
    EXPECT_EQ(cell<QComboBox>(f.domainTable, 1, 5)->count(), 1);
    type(f.kvecNum, "2");
    type(cell<QDoubleSpinBox>(f.kstarTable, 1, 2), "0.5");
    cell<QComboBox>(f.domainTable, 1, 5)->setCurrentIndex(1);

    EXPECT_TRUE(boxesShownBy([&] { press(w, QDialogButtonBox::Ok); }).empty());
    EXPECT_EQ(s.window().domainWindow, nullptr);
    ASSERT_EQ(phase(0).magneticDomains.size(), 2u);
    const Domain& d = phase(0).magneticDomains[1];
    EXPECT_EQ(d.R, -Eigen::Matrix3d::Identity());
    EXPECT_TRUE(d.timeInversion);
    EXPECT_FALSE(d.chiral);
    EXPECT_EQ(d.kDomain, 1);
    EXPECT_DOUBLE_EQ(d.population, 0.3);
    EXPECT_DOUBLE_EQ(phase(0).magneticDomains[0].population, 0.7);
    ASSERT_EQ(phase(0).propagationVectorStar.size(), 2u);
    EXPECT_EQ(phase(0).propagationVectorStar[1], Eigen::Vector3d(0, 0.5, 0));
    EXPECT_DOUBLE_EQ(phase(0).volumeFraction, 1.0);
    EXPECT_DOUBLE_EQ(phase(0).twinTolerance, 0.01); // a tolerance of 0 opens as 0.01
    EXPECT_EQ(s.window().fitResults.values.size(), 0); // the domain count changed

    QTemporaryDir dir;
    const QString path = dir.filePath("domains.xml");
    ASSERT_TRUE(s.window().saveSampleFile(path));
    StructureWindow reopened;
    ASSERT_TRUE(reopened.window().loadSampleFile(path));
    const MagMode& back = *reopened.window().phases.front();
    ASSERT_EQ(back.magneticDomains.size(), 2u);
    EXPECT_EQ(back.magneticDomains[1].R, -Eigen::Matrix3d::Identity());
    EXPECT_EQ(back.magneticDomains[1].kDomain, 1);
    EXPECT_DOUBLE_EQ(back.magneticDomains[1].population, 0.3);
}

TEST_F(DomainsFlow, CancelKeepsThePhase)
{
    s.window().fitResults.values = Eigen::VectorXd::Ones(3);
    Domain_window* w = open();
    ASSERT_NE(w, nullptr);
    type(w->ui->numdom, "3");
    type(w->ui->numtwins, "2");
    press(w, QDialogButtonBox::Cancel);
    EXPECT_EQ(s.window().domainWindow, nullptr);
    EXPECT_EQ(phase(0).magneticDomains.size(), 1u);
    EXPECT_EQ(phase(0).twins.size(), 1u);
    EXPECT_EQ(s.window().fitResults.values.size(), 3);
}

TEST_F(DomainsFlow, TwoPhasesWithVolumesAndARefusedOk)
{
    s.window().addMode(); // a copy of the shown phase
    ASSERT_EQ(s.window().phases.size(), 2u);
    phase(0).volumeFraction = 0.7;
    phase(1).volumeFraction = 0.5;
    Domain_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Domain_window& f = *w->ui;
    ASSERT_EQ(f.tabWidget->count(), 3);
    EXPECT_EQ(f.selectedPhase->count(), 2);
    EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(f.phaseTable, 0, 1)->value(), 0.7);
    type(cell<QDoubleSpinBox>(f.phaseTable, 1, 1), "0.4");
    EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(f.phaseTable, 0, 1)->value(), 0.6);

    // A twin on phase 2, typed after switching to it; phase 1 keeps its one twin.
    f.selectedPhase->setCurrentIndex(1);
    type(f.numtwins, "2");
    QTableWidget* matrix = cell<QTableWidget>(f.twinTable, 1, 0);
    ASSERT_NE(matrix, nullptr);
    matrix->item(0, 1)->setText("1");
    EXPECT_TRUE(boxesShownBy([&] { press(w, QDialogButtonBox::Ok); }).empty());
    EXPECT_EQ(phase(0).twins.size(), 1u);
    ASSERT_EQ(phase(1).twins.size(), 2u);
    EXPECT_DOUBLE_EQ(phase(1).twins[1].R(0, 1), 1.0);
    EXPECT_DOUBLE_EQ(phase(1).twins[1].population, 0.5);
    EXPECT_DOUBLE_EQ(phase(0).volumeFraction, 0.6);
    EXPECT_DOUBLE_EQ(phase(1).volumeFraction, 0.4);

    // Phases added while the window is open: OK says so and stores nothing.
    Domain_window* again = open();
    ASSERT_NE(again, nullptr);
    type(again->ui->numdom, "2");
    s.window().addMode();
    std::vector<ShownBox> boxes = boxesShownBy([&] { press(again, QDialogButtonBox::Ok); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("phases changed")) << boxes[0].text.toStdString();
    EXPECT_EQ(phase(0).magneticDomains.size(), 1u);
    EXPECT_EQ(s.window().domainWindow, again);
    again->close();
}

TEST_F(DomainsFlow, SumsAboveOneWarnButAreStored)
{
    Domain_window* w = open();
    ASSERT_NE(w, nullptr);
    type(w->ui->numdom, "3");
    type(cell<QDoubleSpinBox>(w->ui->domainTable, 1, 6), "0.6");
    type(cell<QDoubleSpinBox>(w->ui->domainTable, 2, 6), "0.6");
    EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(w->ui->domainTable, 0, 6)->value(), 0.0);
    std::vector<ShownBox> boxes = boxesShownBy([&] { press(w, QDialogButtonBox::Ok); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Fit");
    EXPECT_EQ(boxes[0].text, "Sum of domain populations is greater than 1.");
    ASSERT_EQ(phase(0).magneticDomains.size(), 3u);
    EXPECT_DOUBLE_EQ(phase(0).magneticDomains[2].population, 0.6);
}

// Reset closes both sample windows before the phases they show go; the next requests build new ones.
TEST_F(DomainsFlow, ResetClosesTheSampleWindows)
{
    Domain_window* w = open();
    ASSERT_NE(w, nullptr);
    s.window().findChild<QAction*>("actionSample_info")->trigger();
    ASSERT_NE(s.window().sampleInfoWindow, nullptr);
    s.window().findChild<QAction*>("actionReset")->trigger();
    EXPECT_EQ(s.window().domainWindow, nullptr);
    EXPECT_EQ(s.window().sampleInfoWindow, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Domain_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->copies().size(), 1u);
    EXPECT_EQ(again->copies().front().phaseId, phase(0).id);
}

} // namespace
