// The domains window driven as a person would, on a document's host: opened on a bcc iron phase, a second
// domain and arm typed and stored through OK, Cancel and the reference rows, two phases with their volumes
// and a switch between them, and OK refused once the phases changed while the window was open. The
// launcher, the saved file and File > Reset are the main window's (tests/app/main_window/sample_windows_test.cpp).
#include "tools/sample/domain_window.h"
#include "ui_domain_window.h"

#include "message_boxes.h"
#include "model/magmode.h"
#include "sample_test_host.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DomainsFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        const QString refused = commitBccIron(*doc, Eigen::Vector3d(0.5, 0, 0));
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    // The window as the launcher opens it: on copies of every phase, showing the first one's lists.
    Domain_window* open()
    {
        auto* w = new Domain_window(doc.get(), std::make_unique<DocumentSampleHost>(*doc));
        w->setAttribute(Qt::WA_DeleteOnClose);
        const MagMode& first = phase(0);
        w->disp_kvecs(first.propagationVectorStar);
        w->disp_dom(first.magneticDomains);
        w->disp_twin(first.twins);
        w->show();
        return w;
    }
    // Whether the window closed itself (it is deleted on close).
    static bool closed(const QPointer<Domain_window>& w)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull() || !w->isVisible();
    }
    void storeFit() { ::storeFit(*doc, [](Project::Contents& m) { m.fitResults.values = Eigen::VectorXd::Ones(3); }); }
    // Runs `change` on every phase through the host's model operation.
    void changePhases(const std::function<void(std::vector<MagMode*>&)>& change)
    {
        ASSERT_TRUE(doc->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            change(phases);
            for (int i = 0; i < int(phases.size()); ++i)
                changed.push_back(i);
            return true;
        }));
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
    const MagMode& phase(int i) const { return *doc->project.phases()[std::size_t(i)]; }
    std::unique_ptr<ProjectHost> doc;
};

// Opened at font 40 as the launcher opens it (shown, then its lists filled): as wide as its rows ask, or its
// form's width where that is more. The symmetry boxes were measured empty (seven letters wide) and the
// window opened 1331 px wide where its rows need 1037.
TEST_F(DomainsFlow, AtALargeFontItOpensAsWideAsItsRowsAsk)
{
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(40);
    QApplication::setFont(large);
    QPointer<Domain_window> w = new Domain_window(doc.get(), std::make_unique<DocumentSampleHost>(*doc));
    w->setAttribute(Qt::WA_DeleteOnClose);
    const int formWidth = w->width();
    w->show();
    const MagMode& first = phase(0);
    w->disp_kvecs(first.propagationVectorStar);
    w->disp_dom(first.magneticDomains);
    w->disp_twin(first.twins);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const int asked = std::max(w->sizeHint().width(), formWidth);
    EXPECT_GT(asked, formWidth) << "font 40 asks more than the form";
    EXPECT_LE(w->width(), asked);
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    w->close();
    QApplication::setFont(before);
}

TEST_F(DomainsFlow, SecondDomainAndArmStored)
{
    storeFit();
    QPointer<Domain_window> w = open();
    ASSERT_NE(w, nullptr);
    Ui::Domain_window& f = *w->ui;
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
    // (y, x, -z): a 2-fold about [110], which carries q1 = (0.5, 0, 0) onto q2 = (0, 0.5, 0).
    const int choice[3] = {4, 4, 1}; // "y", "x", "-z"
    for (int k = 0; k < 3; ++k) {
        QComboBox* box = cell<QComboBox>(f.domainTable, 1, k);
        box->setCurrentIndex(choice[k]);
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
    // Left on q1, the domain describes q2: OK says so, stores nothing and the window stays.
    cell<QComboBox>(f.domainTable, 1, 5)->setCurrentIndex(0);
    const std::vector<ShownBox> said = boxesShownBy([&] { press(w, QDialogButtonBox::Ok); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said.front().text.contains(QStringLiteral("Set its arm to q2")))
        << said.front().text.toStdString();
    ASSERT_FALSE(closed(w));
    EXPECT_EQ(phase(0).magneticDomains.size(), 1u);
    cell<QComboBox>(f.domainTable, 1, 5)->setCurrentIndex(1);

    EXPECT_TRUE(boxesShownBy([&] { press(w, QDialogButtonBox::Ok); }).empty());
    EXPECT_TRUE(closed(w));
    ASSERT_EQ(phase(0).magneticDomains.size(), 2u);
    const Domain& d = phase(0).magneticDomains[1];
    EXPECT_EQ(d.R, (Eigen::Matrix3d() << 0, 1, 0, 1, 0, 0, 0, 0, -1).finished());
    EXPECT_TRUE(d.timeInversion);
    EXPECT_FALSE(d.chiral);
    EXPECT_EQ(d.kDomain, 1);
    EXPECT_DOUBLE_EQ(d.population, 0.3);
    EXPECT_DOUBLE_EQ(phase(0).magneticDomains[0].population, 0.7);
    ASSERT_EQ(phase(0).propagationVectorStar.size(), 2u);
    EXPECT_EQ(phase(0).propagationVectorStar[1], Eigen::Vector3d(0, 0.5, 0));
    EXPECT_DOUBLE_EQ(phase(0).volumeFraction, 1.0);
    EXPECT_DOUBLE_EQ(phase(0).twinTolerance, 0.01); // a tolerance of 0 opens as 0.01
    EXPECT_EQ(doc->project.fitResults().values.size(), 0); // the domain count changed
}

// An arm the boxes show rounded (1/3 as 0.333) or past the old reach of the boxes (2.5): OK after typing
// another arm stores it whole, as the sample file keeps it.
TEST_F(DomainsFlow, AnArmNotTypedIsStoredWhole)
{
    doc = std::make_unique<ProjectHost>();
    const Eigen::Vector3d k(1.0 / 3.0, 2.5, 0);
    const QString refused = commitBccIron(*doc, k);
    ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    QPointer<Domain_window> w = open();
    ASSERT_NE(w, nullptr);
    Ui::Domain_window& f = *w->ui;
    EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(f.kstarTable, 0, 1)->value(), 0.333);
    EXPECT_DOUBLE_EQ(cell<QDoubleSpinBox>(f.kstarTable, 0, 2)->value(), 2.5);
    type(f.kvecNum, "2");
    type(cell<QDoubleSpinBox>(f.kstarTable, 1, 3), "0.5");
    EXPECT_TRUE(boxesShownBy([&] { press(w, QDialogButtonBox::Ok); }).empty());
    EXPECT_TRUE(closed(w));
    ASSERT_EQ(phase(0).propagationVectorStar.size(), 2u);
    EXPECT_EQ(phase(0).propagationVectorStar[0], k);
    EXPECT_EQ(phase(0).propagationVectorStar[1], Eigen::Vector3d(0, 0, 0.5));
}

TEST_F(DomainsFlow, CancelKeepsThePhase)
{
    storeFit();
    QPointer<Domain_window> w = open();
    ASSERT_NE(w, nullptr);
    type(w->ui->numdom, "3");
    type(w->ui->numtwins, "2");
    press(w, QDialogButtonBox::Cancel);
    EXPECT_TRUE(closed(w));
    EXPECT_EQ(phase(0).magneticDomains.size(), 1u);
    EXPECT_EQ(phase(0).twins.size(), 1u);
    EXPECT_EQ(doc->project.fitResults().values.size(), 3);
}

TEST_F(DomainsFlow, TwoPhasesWithVolumesAndARefusedOk)
{
    ASSERT_TRUE(commitBccIron(*doc, Eigen::Vector3d(0.5, 0, 0), 1).isEmpty()); // a copy of the shown phase
    ASSERT_EQ(doc->project.phases().size(), 2u);
    changePhases([](std::vector<MagMode*>& phases) {
        phases[0]->volumeFraction = 0.7;
        phases[1]->volumeFraction = 0.5;
    });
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
    QPointer<Domain_window> again = open();
    ASSERT_NE(again, nullptr);
    type(again->ui->numdom, "2");
    ASSERT_TRUE(commitBccIron(*doc, Eigen::Vector3d(0.5, 0, 0), 2).isEmpty());
    std::vector<ShownBox> boxes = boxesShownBy([&] { press(again, QDialogButtonBox::Ok); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("phases changed")) << boxes[0].text.toStdString();
    EXPECT_EQ(phase(0).magneticDomains.size(), 1u);
    EXPECT_FALSE(closed(again));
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

// Domains set elsewhere while the window is open, as the main window stores them: the identity at 0.6 and
// the inversion with time reversal at 0.4.
void setTwoDomains(std::vector<MagMode*>& phases)
{
    Domain inverted(-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    inverted.timeInversion = true;
    inverted.population = 0.4;
    phases[0]->magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()), inverted};
    phases[0]->magneticDomains[0].population = 0.6;
}

TEST_F(DomainsFlow, OkKeepsWhatWasChangedElsewhereAndStoresWhatWasTyped)
{
    QPointer<Domain_window> w = open();
    ASSERT_NE(w, nullptr);
    changePhases(setTwoDomains);
    type(w->ui->numtwins, "2");
    EXPECT_TRUE(boxesShownBy([&] { press(w, QDialogButtonBox::Ok); }).empty());
    EXPECT_TRUE(closed(w));
    ASSERT_EQ(phase(0).magneticDomains.size(), 2u);
    EXPECT_EQ(phase(0).magneticDomains[1].R, -Eigen::Matrix3d::Identity());
    EXPECT_TRUE(phase(0).magneticDomains[1].timeInversion);
    EXPECT_DOUBLE_EQ(phase(0).magneticDomains[1].population, 0.4);
    EXPECT_DOUBLE_EQ(phase(0).magneticDomains[0].population, 0.6);
    ASSERT_EQ(phase(0).twins.size(), 2u);
    EXPECT_DOUBLE_EQ(phase(0).twins[1].population, 0.5);
}

// Domains typed in the window that were changed otherwise elsewhere are overwritten only when the person
// says so; No keeps the window open and the phase as it is.
TEST_F(DomainsFlow, OkAsksBeforeOverwritingDomainsChangedElsewhereToo)
{
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        QPointer<Domain_window> w = open();
        ASSERT_NE(w, nullptr);
        changePhases(setTwoDomains);
        type(w->ui->numdom, "3");
        const std::vector<ShownBox> boxes = boxesShownBy([&] { press(w, QDialogButtonBox::Ok); }, answer);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains("domains")) << boxes[0].text.toStdString();
        const bool yes = answer == QMessageBox::Yes;
        EXPECT_EQ(closed(w), yes);
        EXPECT_EQ(phase(0).magneticDomains.size(), yes ? 3u : 2u);
        if (!yes) w->close();
        changePhases([](std::vector<MagMode*>& phases) {
            phases[0]->magneticDomains.erase(phases[0]->magneticDomains.begin() + 1,
                                             phases[0]->magneticDomains.end());
        });
    }
}

} // namespace
