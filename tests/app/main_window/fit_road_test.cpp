// The fit window's road through the main window: an edit applied in the panels while the window is
// open, Accept shown in the panels, the LaTeX export of the accepted record, and Save and Open of the
// accepted setup. The window itself is tested on a document's host (tests/fit).
#include "failing_allocator.h"
#include "fit_road_fixture.h"
#include "run_endings.h"
#include "tests/fit/data/fit_run_data.h"
#include "tests/fit/data/synthetic_patterns.h"
#include "tests/fit/support/fit_run_fixture.h"
#include "tests/fit/support/stored_lebail.h"
#include "fit/fit_session.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/magmode_budget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using fitrundata::kStartMoment;
using fitrundata::kTrueMoment;

struct FitRunRoad : fitfixture::FerromagnetFitRun<MainWindowUnderTest>
{
    std::unique_ptr<MainWindowUnderTest> makeHolder() override { return fitfixture::mainWindow(false); }
    FitWindowUnderTest* openFitOn(MainWindowUnderTest& m) override { return fitfixture::openFit(m); }
    // The model saved into `dir` and opened in a second main window, which shows its phase in the panels
    // as after File > Open; the fit window opened there (null: it did not open).
    FitWindowUnderTest* reopenedFit(QTemporaryDir& dir, std::unique_ptr<MainWindowUnderTest>& shown)
    {
        EXPECT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("sample.xml"));
        EXPECT_TRUE(main->saveSampleFile(path));
        shown = fitfixture::mainWindow(false);
        fitfixture::answering([&] { EXPECT_TRUE(shown->loadSampleFile(path)); });
        EXPECT_GT(shown->spinRows.count(), 0);
        FitWindowUnderTest* fit = fitfixture::openFit(*shown);
        EXPECT_NE(fit, nullptr);
        return fit;
    }
    double workingB() const { return fit->session->phases()[0]->sites[0]->B; }
};

// A person fits, then changes values the fit does not refine in the main window and applies them, then
// accepts and, asked, accepts the copies: the edits stay, and the refined moment arrives with every digit.
TEST_F(FitRunRoad, AMainWindowEditMadeWhileTheFitWindowIsOpenSurvivesAccept)
{
    open();
    clickFit();
    ASSERT_EQ(fit->fitCount(), 1);
    const Eigen::Vector3d refined = workingMoment();
    ASSERT_FALSE(refined.isApprox(kStartMoment, 1e-3));
    // The main window's panels show the phase the fixture built, as after opening its sample file.
    fitfixture::answering([this] { main->on_modnum_valueChanged(1); });
    ASSERT_GT(main->siteRows.count(), 0);
    main->siteRows.setValue(0, sitetable::Occupancy, 0.77);
    main->siteRows.setValue(0, sitetable::B, 0.35);
    const QStringList shown = fitfixture::answering([this] { main->applyModel(); });
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(" | ")).toStdString();
    ASSERT_DOUBLE_EQ(main->phases[0]->sites[0]->occupancy, 0.77);
    const QStringList asked = fitfixture::answering(
        [this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); }, QMessageBox::No);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Model changed: The model has changed since this window took "
                                                "its copies of it.")});
    const AtomInfo& site = *main->phases[0]->sites[0];
    EXPECT_DOUBLE_EQ(site.occupancy, 0.77);
    EXPECT_DOUBLE_EQ(site.B, 0.35);
    EXPECT_EQ(site.momentReal, refined); // not rounded to the boxes' decimals
    EXPECT_TRUE(fit->resultsSaved);
    // The panels show the accepted moment.
    EXPECT_NEAR(main->spinRows.value(0, 0), refined.x(), 0.5e-3);
}

// The main window changes a value while the fit window is open: Fit asks which model to refine. On the
// copies, the run starts from the model as it was; taking up the model drops that run and refines the
// model as it is, which an Accept then writes without asking.
TEST_F(FitRunRoad, AFitAfterAMainWindowEditAsksWhichModelToRefine)
{
    open();
    const double opened = workingB();
    fitfixture::answering([this] { main->on_modnum_valueChanged(1); });
    ASSERT_GT(main->siteRows.count(), 0);
    main->siteRows.setValue(0, sitetable::B, 0.35);
    ASSERT_TRUE(fitfixture::answering([this] { main->applyModel(); }).isEmpty());
    ASSERT_NE(opened, 0.35);
    const QString question =
        QStringLiteral("Model changed: The model has changed since this window took its copies of it.");
    const auto fitAnswering = [this](QMessageBox::StandardButton answer) {
        return fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); }, answer);
    };

    EXPECT_EQ(fitAnswering(QMessageBox::No), QStringList{question});
    ASSERT_EQ(fit->fitCount(), 1);
    EXPECT_EQ(workingB(), opened);
    EXPECT_TRUE(fit->copiesStale());

    EXPECT_EQ(fitAnswering(QMessageBox::Yes), QStringList{question});
    ASSERT_EQ(fit->fitCount(), 1);
    EXPECT_EQ(workingB(), 0.35);
    EXPECT_FALSE(fit->copiesStale());
    const Eigen::Vector3d refined = workingMoment();
    ASSERT_FALSE(refined.isApprox(kStartMoment, 1e-3));

    EXPECT_TRUE(fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); }).isEmpty());
    EXPECT_EQ(main->phases[0]->sites[0]->B, 0.35);
    EXPECT_EQ(main->phases[0]->sites[0]->momentReal, refined);
}

// The LaTeX export reads the accepted record through the layout of its run: a later count of the phase
// (here with the nuclear switch on) moves the phase's own positions, not the record's.
TEST_F(FitRunRoad, TheLatexExportReadsTheAcceptedRecordThroughTheRunsLayout)
{
    open();
    clickFit();
    ASSERT_EQ(fit->fitCount(), 1);
    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    MagMode& phase = *main->phases[0];
    ASSERT_EQ(main->fitLayout.size(), 1u);
    const int base = main->fitLayout[0].first + main->fitLayout[0].nuclear;
    const QStringList texts = main->fitResults.makeQStrings(3);
    ASSERT_GE(texts.size(), base + 3);
    ASSERT_TRUE(texts[base].contains('(')) << texts[base].toStdString(); // refined, with its uncertainty
    phase.countModeFitParams(true, false, int(phase.scale.size()));
    ASSERT_NE(phase.firstParameterIndex + phase.nuclearParameterCount, base);
    QApplication::clipboard()->clear();
    fitfixture::answering([this] { main->on_actionMagnetic_structure_table_triggered(); });
    const QString table = QApplication::clipboard()->text();
    EXPECT_TRUE(table.contains(texts[base] + QStringLiteral("  &  ") + texts[base + 1] +
                               QStringLiteral("  &  ") + texts[base + 2]))
        << table.toStdString();
}

TEST_F(FitRunRoad, AcceptSaveAndReopenKeepSetupAndValues)
{
    open();
    clickFit();
    ASSERT_EQ(fit->fitCount(), 1);
    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    const Eigen::Vector3d refined = main->phases[0]->sites[0]->momentReal;
    const ErrorPos results = main->fitResults;
    ASSERT_NE(refined, kStartMoment);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sample.xml"));
    ASSERT_TRUE(main->saveSampleFile(path));
    fitfixture::answering([this] { main->fitWindow->close(); }, QMessageBox::No);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto reopened = fitfixture::mainWindow(false);
    fitfixture::answering([&] { EXPECT_TRUE(reopened->loadSampleFile(path)); });
    ASSERT_FALSE(reopened->phases.empty());
    EXPECT_TRUE(reopened->phases[0]->sites[0]->momentReal.isApprox(refined, 1e-4));
    // The uncertainties come back at the moment's positions.
    const int base = reopened->phases[0]->firstParameterIndex + reopened->phases[0]->nuclearParameterCount;
    ASSERT_GE(reopened->fitResults.values.size(), base + 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(reopened->fitResults.refined(base + c), 1);
        // The file keeps the uncertainty as shown: rounded at its leading digit.
        const double e = results.errors(base + c), digit = std::pow(10.0, std::floor(std::log10(e)));
        EXPECT_NEAR(reopened->fitResults.errors(base + c), e, 0.5 * digit + 1e-12);
    }
    // The run's covariance comes back bit for bit, so the moment's magnitude prints the σ the run gave
    // (not one of the rounded uncertainties alone).
    const Eigen::MatrixXd& C = reopened->fitResults.covariance;
    ASSERT_GE(results.covariance.rows(), 3);
    ASSERT_EQ(C.rows(), results.covariance.rows());
    ASSERT_EQ(C.cols(), results.covariance.cols());
    EXPECT_TRUE((C.array() == results.covariance.array()).all());
    QString before, after;
    main->phases[0]->calcMomentError(0, base, results, before);
    reopened->phases[0]->calcMomentError(0, base, reopened->fitResults, after);
    EXPECT_TRUE(after.contains('(')) << after.toStdString();
    EXPECT_EQ(after, before);
    // The fit window opens on the stored setup and the refined values.
    FitWindowUnderTest* again = fitfixture::openFit(*reopened);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->session->phases()[0]->sites[0]->momentReal.isApprox(refined, 1e-4));
    EXPECT_EQ(again->session->phases()[0]->sites[0]->momentRefine.head<3>(), Eigen::RowVector3i::Ones());
    EXPECT_EQ(again->flippingRatioMode, main->refineFlippingRatios);
    fitfixture::answering([&] { reopened->fitWindow->close(); }, QMessageBox::No);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The main window shows the phase in its panels, as after File > Open: Accept must not let the apply step
// read the values shown before the fit back over the accepted ones.
TEST_F(FitRunRoad, AcceptOnTheShownPhaseKeepsTheAcceptedValues)
{
    open();
    QTemporaryDir dir;
    std::unique_ptr<MainWindowUnderTest> shown;
    FitWindowUnderTest* again = reopenedFit(dir, shown);
    ASSERT_NE(again, nullptr);
    const Eigen::Vector3d moment(2.2, -1.1, 0.7), position(0.01, 0.02, 0.03);
    again->session->phases()[0]->sites[0]->momentReal = moment;
    again->session->phases()[0]->sites[0]->position = position;
    again->resultsSaved = false;
    fitfixture::answering([&] { EXPECT_TRUE(again->acceptResults()); });

    const MagMode& phase = *shown->phases[0];
    EXPECT_TRUE(phase.sites[0]->momentReal.isApprox(moment, 1e-12));
    EXPECT_TRUE(phase.sites[0]->position.isApprox(position, 1e-12));
    EXPECT_NEAR(shown->spinRows.value(0, 0), 2.2, 1e-9);
    // The generated cell follows, so the exports write the accepted moment.
    ASSERT_FALSE(phase.magneticCellAtoms.empty());
    ASSERT_FALSE(phase.magneticCellAtoms[0].empty());
    EXPECT_TRUE(phase.magneticCellAtoms[0][0]->moment.real().isApprox(moment, 1e-9));
    const QString mcif = dir.filePath(QStringLiteral("accepted.mcif"));
    ASSERT_TRUE(shown->exportCifFile(mcif, true));
    QFile f(mcif);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("\\n\\s*Fe\\S*\\s+2\\.2\\S*\\s+-1\\.1\\S*\\s+0\\.7"))))
        << text.right(300).toStdString();
    fitfixture::answering([&] { shown->fitWindow->close(); }, QMessageBox::No);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Batch fit waits for a stored pattern and a fit's results. A pattern loaded in the fit window is stored by
// the accept together with the results: the entry is on at once, without another apply, and its tip is its
// name; before the accept it says what it still waits for.
TEST_F(FitRunRoad, BatchFitIsOnOnceAnAcceptStoresAPatternWithTheResults)
{
    open();
    // The main window shows and applies the phase, as after opening its sample file.
    fitfixture::answering([this] { main->on_modnum_valueChanged(1); });
    const QStringList applied = fitfixture::answering([this] { main->applyModel(); });
    ASSERT_TRUE(applied.isEmpty()) << applied.join(QStringLiteral(" | ")).toStdString();
    QAction* batch = main->findChild<QAction*>(QStringLiteral("actionBatch_fit"));
    ASSERT_NE(batch, nullptr);
    EXPECT_FALSE(batch->isEnabled());
    EXPECT_EQ(batch->toolTip(), QStringLiteral("Batch fit (needs a stored powder pattern)"));

    QTemporaryDir dir;
    const QString pattern = dir.filePath(QStringLiteral("pattern.qvx"));
    ASSERT_TRUE(syntheticpatterns::writeConstantWavelength(pattern));
    fit->ui->instrType->setCurrentIndex(0);
    {
        const fitfixture::FileAnswers files({pattern});
        fitfixture::answering([this] { fit->ui->loadPatternDat->click(); });
    }
    ASSERT_EQ(fit->session->patterns().size(), 1u);
    fitfixture::polarisationOnly(*fit);
    clickFit();
    ASSERT_EQ(fit->fitCount(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(batch->isEnabled()); // nothing is stored before the accept
    EXPECT_EQ(batch->toolTip(), QStringLiteral("Batch fit (needs a stored powder pattern)"));

    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    ASSERT_EQ(main->powderPatterns.size(), 1u);
    EXPECT_TRUE(batch->isEnabled());
    EXPECT_EQ(batch->toolTip(), QStringLiteral("Batch fit"));
    EXPECT_EQ(batch->statusTip(), batch->toolTip());
}

// Accept that runs out of memory (the first request of the size of the new cell's list fails, wherever
// the model operation makes it): one message, and the shown phase, its cells and the mark as they were;
// the fit window keeps its results to accept again.
TEST_F(FitRunRoad, AnAcceptThatRunsOutOfMemoryKeepsTheModel)
{
    open();
    QTemporaryDir dir;
    std::unique_ptr<MainWindowUnderTest> shown;
    FitWindowUnderTest* again = reopenedFit(dir, shown);
    ASSERT_NE(again, nullptr);
    const MagMode& phase = *shown->phases[0];
    const Eigen::Vector3d moment = phase.sites[0]->momentReal, position = phase.sites[0]->position;
    const std::size_t cellAtoms = phase.cellAtoms.size();
    const bool modified = shown->modified;
    again->session->phases()[0]->sites[0]->momentReal = Eigen::Vector3d(2.2, -1.1, 0.7);
    again->session->phases()[0]->sites[0]->position = Eigen::Vector3d(0.01, 0.02, 0.03);
    again->resultsSaved = false;
    // The failure is the accept's own: the box answerer's set-up allocates before it.
    const std::size_t cellList = sizeof(void*) * cellbudget::cellAtoms(cellbudget::ofPhase(phase));
    const QStringList boxes = fitfixture::answering([&] {
        FailingAllocation failing(cellList);
        EXPECT_FALSE(again->acceptResults());
        EXPECT_TRUE(failing.failed());
    });
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
    EXPECT_EQ(phase.sites[0]->momentReal, moment);
    EXPECT_EQ(phase.sites[0]->position, position);
    EXPECT_EQ(phase.cellAtoms.size(), cellAtoms);
    EXPECT_EQ(shown->modified, modified);
    EXPECT_FALSE(again->resultsSaved);
    fitfixture::answering([&] { shown->fitWindow->close(); }, QMessageBox::No);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The ferromagnet with `oxygen` further O sites (P1: each site one cell atom), saved and opened again in a
// main window whose panels then show it, as after File > Open.
std::unique_ptr<MainWindowUnderTest> largeFerromagnet(int oxygen, QTemporaryDir& dir)
{
    auto made = fitfixture::mainWindow(false);
    MagMode& p = *made->phases[0];
    fitrundata::makeFerromagnet(p, kStartMoment);
    for (int i = 0; i < oxygen; ++i)
        hkltest::addCellAtom(p, hkltest::elementAtom("O", Eigen::Vector3d(0.1 + 0.8 * i / oxygen, 0.25, 0.75), 1.0, 0.5));
    const QString path = dir.filePath(QStringLiteral("large.xml"));
    EXPECT_TRUE(made->saveSampleFile(path));
    auto shown = fitfixture::mainWindow(false);
    fitfixture::answering([&] { EXPECT_TRUE(shown->loadSampleFile(path)); });
    EXPECT_EQ(shown->phases[0]->sites.size(), std::size_t(oxygen + 2));
    return shown;
}

// What a road through the fit window must leave of the main window's model when it runs out of memory.
struct KeptModel
{
    std::size_t sites = 0, cellAtoms = 0;
    Eigen::Vector3d moment;
    bool modified = false;
    QString fileName;
    bool operator==(const KeptModel& o) const
    {
        return sites == o.sites && cellAtoms == o.cellAtoms && moment == o.moment && modified == o.modified &&
               fileName == o.fileName;
    }
};

KeptModel keptOf(MainWindowUnderTest& m)
{
    const MagMode& p = *m.phases[0];
    return {p.sites.size(), p.cellAtoms.size(), p.sites[0]->momentReal, m.modified, m.sampleFileName};
}

// Tools > Fit on a large model with every allocation of the opening at least as large as the phase's list
// of sites failed in turn (the session's two copies, the window's tables): each says once that memory ran
// out and opens nothing, the model as it was. Then the window opens, and Accept is failed the same way:
// each failure says so once and leaves the model and the window's accepted state, so that Accept works
// after.
// A refinement lets events through after each step. Whatever a person gives at its first pass (the fit
// window's title bar, Esc or a deletion, an Apply and a close, or File > Open or Reset) ends neither the
// window under the run nor the model: a close or deletion waits until the run has stopped and nothing of it
// is kept, the main window's part is refused while the run holds the model, and the model is as before.
// The program goes on: a fit window opened afterwards refines.
TEST_F(FitRunRoad, ARunOutlivesEachEndingGivenAtItsFirstPass)
{
    for (const runendings::Ending& ending : runendings::endings()) {
        SCOPED_TRACE(ending.name);
        open();
        fitfixture::answering([this] { main->on_modnum_valueChanged(1); }); // the panels an Apply reads
        const QByteArray before = fitfixture::sampleBytes(*main);
        const QPointer<FitWindowUnderTest> window = fit;
        QTemporaryDir dir;
        std::vector<ShownBox> boxes;
        const bool given = atFirstPassWhere(
            [&window] { return window && window->fitRunning(); }, [&] { ending.give(*main, *window, dir); },
            [&] {
                boxes = runendings::declining([&window] { QTest::mouseClick(window->ui->fitButton, Qt::LeftButton); });
            });
        ASSERT_TRUE(given) << "no event pass in the run";
        runendings::declining(settleEndings);
        EXPECT_EQ(fitfixture::sampleBytes(*main), before) << "the model changed";
        if (ending.windowGoes) {
            EXPECT_TRUE(!window || !window->isVisible()) << "the window stays";
            EXPECT_EQ(main->fitWindowUnderTest(), nullptr);
            if (window) {
                EXPECT_EQ(window->fitCount(), 0) << "a run stopped by its window's end was kept";
            }
            fit = fitfixture::openFit(*main);
            ASSERT_NE(fit, nullptr);
            ASSERT_NE(fit, window.data());
            loadRecords();
        } else {
            ASSERT_TRUE(window && window->isVisible());
            const bool refused = std::any_of(boxes.begin(), boxes.end(), [](const ShownBox& b) {
                return b.text.contains(QLatin1String("A refinement is running"));
            });
            EXPECT_TRUE(refused);
            EXPECT_EQ(window->fitCount(), 1);
        }
        clickFit();
        EXPECT_EQ(fit->fitCount(), ending.windowGoes ? 1 : 2);
        fitfixture::answering([this] { fit->close(); }, QMessageBox::No);
        runendings::declining(settleEndings);
    }
}

// Esc at a run's first pass is the title bar's close: the window stays on screen and one of the open
// windows until the run has stopped. File > Open and Tools > Fit given right after it are refused and
// raise that window; once the run has stopped the close comes and the window goes with nothing kept. Tools
// > Fit then opens one fit window, the one the main window knows, and its close forgets it: File > Open
// then opens the file.
TEST_F(FitRunRoad, EscThenFileOpenAndToolsFitAtTheFirstPassLeaveOneFitWindow)
{
    open();
    fitfixture::answering([this] { main->on_modnum_valueChanged(1); });
    const QByteArray before = fitfixture::sampleBytes(*main);
    const QPointer<FitWindowUnderTest> first = fit;
    QTemporaryDir dir;
    bool shownAfterEsc = false, knownAfterEsc = false;
    QPointer<FitWindowUnderTest> raised;
    std::vector<ShownBox> boxes;
    const bool given = atFirstPassWhere(
        [&first] { return first && first->fitRunning(); },
        [&] {
            windowEndings()[1].give(*first);
            shownAfterEsc = first->isVisible();
            knownAfterEsc = main->fitWindowUnderTest() == first.data();
            runendings::openCorundum(*main, dir);
            raised = fitfixture::openFit(*main);
        },
        [&] { boxes = runendings::declining([&first] { QTest::mouseClick(first->ui->fitButton, Qt::LeftButton); }); });
    ASSERT_TRUE(given) << "no event pass in the run";
    EXPECT_TRUE(shownAfterEsc) << "Esc hid the window under its run";
    EXPECT_TRUE(knownAfterEsc) << "the main window forgot the window under its run";
    EXPECT_EQ(raised.data(), first.data()) << "Tools > Fit opened a second window under the run";
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const ShownBox& b) {
        return b.text.contains(QLatin1String("A refinement is running"));
    })) << "File > Open was not refused while the run held the model";
    EXPECT_EQ(fitfixture::sampleBytes(*main), before) << "the model changed";

    runendings::declining(settleEndings);
    EXPECT_TRUE(!first || !first->isVisible()) << "the held close did not come";
    if (first) {
        EXPECT_EQ(first->fitCount(), 0) << "a run stopped by its window's end was kept";
    }
    EXPECT_EQ(main->fitWindowUnderTest(), nullptr);

    fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    EXPECT_NE(fit, first.data());
    runendings::declining(settleEndings);
    std::vector<Fit_window*> shown;
    for (Fit_window* w : main->findChildren<Fit_window*>())
        if (w->isVisible()) shown.push_back(w);
    EXPECT_EQ(shown, std::vector<Fit_window*>{fit});
    EXPECT_EQ(main->fitWindowUnderTest(), fit);
    loadRecords();
    clickFit();
    EXPECT_EQ(fit->fitCount(), 1);
    const QPointer<FitWindowUnderTest> second = fit;
    runendings::declining([this, &dir] { runendings::openCorundum(*main, dir); });
    runendings::declining(settleEndings);
    EXPECT_TRUE(!second || !second->isVisible()) << "File > Open left the fit window of the old model";
    EXPECT_EQ(main->fitWindowUnderTest(), nullptr);
    EXPECT_NE(fitfixture::sampleBytes(*main), before) << "the file did not open";
    fit = nullptr;
}

// The recovery of a stored LeBail fit lets events through once the fit window is one of the open windows.
// Each ending given at its first pass waits until the recovery has returned, and the window goes; the model
// is the one the ending left: the stored pattern as stored, the file File > Open read, the fresh model.
TEST(LeBailRecoveryRoad, EachEndingGivenAtItsFirstPassLeavesTheProgramWhole)
{
    for (const runendings::Ending& ending : runendings::endings()) {
        SCOPED_TRACE(ending.name);
        clearTestSettings();
        QTemporaryDir dir;
        std::unique_ptr<MainWindowUnderTest> main = fitfixture::mainWindow(true);
        const QString path = dir.filePath(QStringLiteral("stored.qvx"));
        ASSERT_TRUE(syntheticpatterns::writeConstantWavelength(path));
        const PowderPattern fresh(path, 0);
        for (PowderPattern* p : main->powderPatterns)
            fitsession::takeMeasuredData(*p, fresh);
        double target = 0.0;
        fitfixture::storeLeBailPattern(*main, &target);
        QPointer<QWidget> calculating;
        {
            AtFirstPass at([&](QWidget& w) {
                calculating = &w;
                ending.give(*main, w, dir);
            });
            runendings::declining([&main] { fitfixture::openFit(*main); });
            ASSERT_TRUE(at.done) << "no recovery ran";
        }
        runendings::declining(settleEndings);
        EXPECT_TRUE(!calculating || !calculating->isVisible()) << "the window stays";
        EXPECT_EQ(main->fitWindowUnderTest(), nullptr);
        const std::string name = ending.name;
        if (name == "FileOpen") {
            EXPECT_TRUE(main->project.fileName().endsWith(QLatin1String("corundum.cif")));
        } else if (name == "FileReset") {
            EXPECT_TRUE(main->powderPatterns.empty());
        } else {
            ASSERT_FALSE(main->powderPatterns.empty());
            EXPECT_DOUBLE_EQ(main->powderPatterns[0]->chiSquare, target);
        }
        delete calculating.data();
    }
}

TEST(LargeFitRoad, OpeningAndAcceptThatRunOutOfMemoryAnywhereLeaveTheModel)
{
    // The walk fails requests inside a display's GL library too, whose own state is then left half made
    // and aborts at the next context switch: it runs where no display is (its ctest entry unsets it).
    if (qEnvironmentVariableIsSet("DISPLAY")) GTEST_SKIP() << "runs without a display: LargeFitRoad.WithoutADisplay";
    clearTestSettings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::unique_ptr<MainWindowUnderTest> m = largeFerromagnet(2000, dir);
    const KeptModel before = keptOf(*m);
    const std::size_t bytes = sizeof(void*) * before.sites;
    int refused = 0;
    for (int served = 0;; ++served) {
        SCOPED_TRACE(served);
        ASSERT_LT(served, 200) << "the opening makes no end of large requests";
        bool failed = false;
        const QStringList boxes = fitfixture::answering([&] {
            FailingAllocation failing(bytes, FailingAllocation::Match::AtLeast, served);
            m->findChild<QAction*>(QStringLiteral("actionFit"))->trigger();
            failed = failing.failed();
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!failed) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
            break;
        }
        ++refused;
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
        EXPECT_EQ(m->fitWindowUnderTest(), nullptr);
        EXPECT_TRUE(m->findChildren<Fit_window*>().isEmpty());
        EXPECT_TRUE(keptOf(*m) == before);
    }
    EXPECT_GT(refused, 0);

    FitWindowUnderTest* fit = m->fitWindowUnderTest();
    ASSERT_NE(fit, nullptr);
    const Eigen::Vector3d accepted(2.2, -1.1, 0.7);
    fit->session->phases()[0]->sites[0]->momentReal = accepted;
    fit->resultsSaved = false;
    refused = 0;
    for (int served = 0;; ++served) {
        SCOPED_TRACE(served);
        ASSERT_LT(served, 200) << "Accept makes no end of large requests";
        bool failed = false, taken = false;
        const QStringList boxes = fitfixture::answering([&] {
            FailingAllocation failing(bytes, FailingAllocation::Match::AtLeast, served);
            taken = fit->acceptResults();
            failed = failing.failed();
        });
        if (!failed) {
            EXPECT_TRUE(taken);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
            break;
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
        if (boxes[0].contains(QLatin1String("draw the structure"))) { // accepted, its scene not drawn: the last
            EXPECT_TRUE(taken);
            break;
        }
        ++refused;
        EXPECT_FALSE(taken);
        EXPECT_TRUE(keptOf(*m) == before);
        EXPECT_FALSE(fit->resultsSaved);
        EXPECT_EQ(fit->session->acceptedPhases()[0]->sites[0]->momentReal, before.moment);
    }
    EXPECT_GT(refused, 0);
    const MagMode& phase = *m->phases[0];
    EXPECT_EQ(phase.sites[0]->momentReal, accepted);
    EXPECT_EQ(phase.cellAtoms.size(), before.cellAtoms);
    EXPECT_TRUE(m->modified);
    EXPECT_TRUE(fit->resultsSaved);
    fitfixture::answering([&] { m->fitWindow->close(); }, QMessageBox::No);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The three weights an accept handed back stay with the model, but the sample file keeps the
// intensities' share only: after Save and Open the three are unknown again and the share is kept.
TEST(FitWeightsRoad, SaveAndOpenKeepTheIntensitiesShareOnly)
{
    clearTestSettings();
    auto main = fitfixture::mainWindow(false);
    const double set[3] = {0.5, 0.3, 0.2};
    // As an accept leaves them (the window's hand-back is tested on the document's host).
    std::copy(std::begin(set), std::end(set), std::begin(main->fitWeights));
    main->fitWeight = 100.0 * set[1];
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sample = dir.filePath(QStringLiteral("sample.xml"));
    ASSERT_TRUE(main->saveSampleFile(sample));
    fitfixture::answering([&] { EXPECT_TRUE(main->loadSampleFile(sample)); });
    for (double w : main->fitWeights)
        EXPECT_LT(w, 0.0);
    EXPECT_DOUBLE_EQ(main->fitWeight, 100.0 * set[1]);
}

} // namespace
