// The fit window's run as a person drives it: Fit, Stop, Undo (button and Ctrl+Z), a refused run,
// closing mid-run and Accept, through the real window over a real phase.
#include "fit_fixture.h"
#include "fit_run_fixture.h"
#include "fit_run_data.h"
#include "fit_test_host.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "symmetry/rotmats.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using fitrundata::kStartMoment;
using fitrundata::kTrueMoment;

struct FitRunWindowTest : fitfixture::FerromagnetFitRun<FitTestHost>
{
    std::unique_ptr<FitTestHost> makeHolder() override { return fitfixture::host(false); }
    FitWindowUnderTest* openFitOn(FitTestHost& m) override { return fitfixture::openFit(m); }
    // The driver's step lines ("iteration 3" at a line start).
    int logSteps() const
    {
        return fit->ui->textEdit->toPlainText().count(
            QRegularExpression(QStringLiteral("(^|\n)iteration \\d+")));
    }
};

// A timer that clicks (or closes) once the log shows the first step: it fires inside the run's event
// processing.
struct AfterFirstStep
{
    QTimer timer;
    AfterFirstStep(FitRunWindowTest& t, std::function<void()> act)
    {
        timer.setInterval(0);
        const int before = t.logSteps();
        QObject::connect(&timer, &QTimer::timeout, [&t, act, this, before] {
            if (t.fit && t.fit->fitRunning() && t.logSteps() >= before + 1) {
                timer.stop();
                act();
            }
        });
        timer.start();
    }
};

} // namespace

TEST_F(FitRunWindowTest, FitRefinesTheWorkingModelWithOneLogLinePerStep)
{
    open();
    clickFit();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(fit->ui->fitButton->text(), QStringLiteral("Fit"));
    ASSERT_EQ(fit->fitCount(), 1);
    EXPECT_EQ(fit->lastFitResult.end, FitEnd::Converged);
    EXPECT_EQ(logSteps(), fit->lastFitResult.iterations);
    EXPECT_GT(fit->lastFitResult.iterations, 0);
    const int base = fit->session->phases()[0]->nuclearParameterCount;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(workingMoment()(c), kTrueMoment(c), 4 * fit->lastFitResult.errors(base + c));
    EXPECT_EQ(main->phases[0]->sites[0]->momentReal, kStartMoment); // nothing reaches the main window yet
    EXPECT_EQ(fit->ui->undoButton->text(), QStringLiteral("Undo (1)"));
    EXPECT_TRUE(fit->ui->acceptButton->isEnabled());
    EXPECT_TRUE(fit->ui->textEdit->toPlainText().contains(QStringLiteral("Fit converged after")));
    EXPECT_TRUE(fit->ui->textEdit->toPlainText().contains(QStringLiteral("MFE3 = [1.8"))); // the report
    EXPECT_GT(fit->ui->fitplot->plottableCount(), 0);

    // Accept hands the refined moment to the main window.
    // (The main window's apply step then reads panels that never showed this phase: its boxes are answered.)
    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    EXPECT_TRUE(main->phases[0]->sites[0]->momentReal.isApprox(workingMoment(), 1e-12));
}

TEST_F(FitRunWindowTest, StopAfterAStepAndNoRestores)
{
    open();
    const QString before = fit->ui->textEdit->toPlainText();
    QStringList shown;
    {
        AfterFirstStep stop(*this, [this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
        shown = fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); },
                                      QMessageBox::No);
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Fit stopped: "))) << shown[0].toStdString();
    EXPECT_EQ(logSteps(), 1); // the run ended within the step after the request
    EXPECT_TRUE(fit->ui->textEdit->toPlainText().contains(QStringLiteral("The stopped run was discarded")));
    EXPECT_EQ(workingMoment(), kStartMoment);
    EXPECT_EQ(fit->fitCount(), 0);
    EXPECT_EQ(fit->ui->undoButton->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(fit->ui->acceptButton->isEnabled());
    EXPECT_FALSE(fit->fitRunning());
    EXPECT_TRUE(fit->ui->tabWidget->widget(0)->isEnabled()); // unlocked again

    // Yes keeps the last completed step.
    {
        AfterFirstStep stop(*this, [this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
        fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); },
                              QMessageBox::Yes);
    }
    EXPECT_EQ(fit->fitCount(), 1);
    EXPECT_EQ(fit->lastFitResult.end, FitEnd::Stopped);
    EXPECT_NE(workingMoment(), kStartMoment);
    EXPECT_TRUE(fit->ui->textEdit->toPlainText().contains(QStringLiteral("Fit stopped after 1 iteration")));
    EXPECT_EQ(logSteps(), 2);
    (void)before;
}

TEST_F(FitRunWindowTest, WhileRunningOnlyStopLogAndPlotsAnswer)
{
    open();
    bool checked = false;
    AfterFirstStep probe(*this, [this, &checked] {
        checked = true;
        EXPECT_TRUE(main->fitWindow && fit->fitRunning());
        EXPECT_TRUE(fit->ui->fitButton->isEnabled());
        EXPECT_EQ(fit->ui->fitButton->text(), QStringLiteral("Stop!"));
        EXPECT_TRUE(fit->ui->textEdit->isEnabled());
        EXPECT_TRUE(fit->ui->fitplot->isEnabled());
        EXPECT_FALSE(fit->ui->undoButton->isEnabled());
        EXPECT_FALSE(fit->ui->acceptButton->isEnabled());
        EXPECT_FALSE(fit->ui->tabWidget->widget(0)->isEnabled()); // the Data tab
        EXPECT_FALSE(fit->ui->weightPolar->isEnabled());
        // Ctrl+Z during the run does nothing.
        QTest::keyClick(fit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(fit->fitRunning());
    });
    clickFit();
    EXPECT_TRUE(checked);
    EXPECT_EQ(fit->fitCount(), 1);
    EXPECT_TRUE(fit->ui->weightPolar->isEnabled());
    auto* label = fit->findChild<QLabel*>(QStringLiteral("evaluationLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible()); // shown only while a run polls
    // A poll at least 50 ms after the last one shows where the step is.
    QTest::qWait(60);
    fit->evaluationPoll(3, 4);
    EXPECT_EQ(label->text(), QStringLiteral("evaluation 3/4"));
    fit->evaluationPoll(4, 4); // too soon: no repaint
    EXPECT_EQ(label->text(), QStringLiteral("evaluation 3/4"));
}

TEST_F(FitRunWindowTest, RefusedRunChangesNothing)
{
    open();
    fit->intData = {fitrundata::records(3, false)};
    fit->ui->weightInts->setMaximum(1);
    fit->ui->weightInts->setValue(0.5);
    fit->ui->weightPolar->setValue(0.5);
    const QString log = fit->ui->textEdit->toPlainText();
    clickFit();
    const QStringList shown = boxes;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(
        shown[0],
        QStringLiteral("Constraints: Flipping ratios and integrated intensities cannot be co-refined yet!"));
    EXPECT_EQ(fit->fitCount(), 0);
    EXPECT_EQ(workingMoment(), kStartMoment);
    EXPECT_EQ(fit->ui->textEdit->toPlainText(), log);
    EXPECT_EQ(fit->ui->undoButton->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(fit->ui->undoButton->isEnabled());
}

TEST_F(FitRunWindowTest, ThreeFitsAndAnUndo)
{
    open();
    // Ctrl+Z with no history does nothing.
    QTest::keyClick(fit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fit->fitCount(), 0);
    EXPECT_EQ(workingMoment(), kStartMoment);

    std::vector<Eigen::Vector3d> after;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) fit->session->phases()[0]->sites[0]->momentReal = kStartMoment; // an edit between fits
        clickFit();
        after.push_back(workingMoment());
    }
    EXPECT_EQ(fit->ui->undoButton->text(), QStringLiteral("Undo (3)"));
    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    EXPECT_EQ(fit->fitCount(), 2);
    EXPECT_EQ(fit->ui->undoButton->text(), QStringLiteral("Undo (2)"));
    EXPECT_EQ(workingMoment(), kStartMoment);         // the start of the undone third fit
    EXPECT_TRUE(fit->ui->acceptButton->isEnabled()); // Accept then hands back the state before the run
    EXPECT_GT(fit->ui->fitplot->plottableCount(), 0); // the second fit's plot
    // The next fit starts from the undone state.
    QTest::keyClick(fit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fit->fitCount(), 1);
    EXPECT_TRUE(workingMoment().isApprox(after[0], 1e-12));
    QTest::keyClick(fit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(fit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fit->fitCount(), 0);
    EXPECT_EQ(workingMoment(), kStartMoment);
    EXPECT_EQ(fit->ui->undoButton->text(), QStringLiteral("Undo"));
}

// Two fits and an undo: Accept stays enabled and hands back the state the undone run started from.
TEST_F(FitRunWindowTest, AcceptAfterAnUndoHandsBackThePreviousFit)
{
    open();
    clickFit();
    const Eigen::Vector3d first = workingMoment();
    ASSERT_NE(first, kStartMoment);
    // The second run starts from a person's edit, which the undo brings back.
    const Eigen::Vector3d typed = first + Eigen::Vector3d(0.25, 0.0, -0.125);
    fit->session->phases()[0]->sites[0]->momentReal = typed;
    clickFit();
    ASSERT_NE(workingMoment(), typed);
    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    ASSERT_EQ(fit->fitCount(), 1);
    EXPECT_TRUE(fit->ui->acceptButton->isEnabled());
    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    EXPECT_EQ(main->phases[0]->sites[0]->momentReal, typed); // the undone run's start, every digit
}

// Batch results made with other fit flags: Accept asks; No changes nothing, Yes erases them and accepts.
// Results of the same flags are kept without a question.
TEST_F(FitRunWindowTest, StaleBatchResultsMakeAcceptAsk)
{
    open();
    clickFit();
    const Eigen::Vector3d refined = workingMoment();
    const Eigen::VectorXi flags = fit->lastFitResult.freeFlags;
    ASSERT_GT(flags.size(), 0);
    QStringList asked;
    int answer = QMessageBox::No;
    Fit_window::askHook = [&](QMessageBox& box) {
        asked << box.windowTitle() + QStringLiteral(": ") + box.text();
        return answer;
    };
    struct Unhook
    {
        ~Unhook() { Fit_window::askHook = nullptr; }
    } unhook;
    ErrorPos stale;
    stale.refined = Eigen::VectorXi::Zero(flags.size() + 1);
    main->batchFitResults = {stale};
    EXPECT_FALSE(fit->acceptResults());
    EXPECT_EQ(asked, QStringList{QStringLiteral(
                         "Accept changes: The fit model is different from the saved batch fit model.")});
    EXPECT_EQ(main->batchFitResults.size(), 1u);
    EXPECT_EQ(main->phases[0]->sites[0]->momentReal, kStartMoment);
    EXPECT_FALSE(fit->resultsSaved);

    answer = QMessageBox::Yes;
    bool accepted = false;
    fitfixture::answering([&] { accepted = fit->acceptResults(); });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(main->batchFitResults.empty());
    EXPECT_EQ(main->phases[0]->sites[0]->momentReal, refined);

    asked.clear();
    ErrorPos same;
    same.refined = flags;
    main->batchFitResults = {same};
    fitfixture::answering([&] { accepted = fit->acceptResults(); });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(main->batchFitResults.size(), 1u);
}

TEST_F(FitRunWindowTest, ClosingMidRunStopsFirst)
{
    open();
    {
        AfterFirstStep closer(*this, [this] { fit->close(); });
        clickFit();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    }
    // The close held while the run went comes at the next event pass.
    fitfixture::answering([] { QCoreApplication::processEvents(); });
    EXPECT_EQ(main->fitWindow, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main->phases[0]->sites[0]->momentReal, kStartMoment);
    EXPECT_FALSE(main->fitWindow);
}

TEST_F(FitRunWindowTest, AcceptHandsTheUncertaintiesToTheMainWindow)
{
    open();
    clickFit();
    ASSERT_EQ(fit->fitCount(), 1);
    // Until the accept the main window holds no result of this run.
    EXPECT_EQ(main->fitResults.values.size(), 0);
    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    const MagMode& phase = *main->phases[0];
    // The record comes with the blocks of its run's layout.
    ASSERT_EQ(main->fitLayout.size(), 1u);
    EXPECT_EQ(main->fitLayout[0].total, fit->session->phases()[0]->totalParameterCount);
    const int base = main->fitLayout[0].first + main->fitLayout[0].nuclear;
    ASSERT_EQ(main->fitResults.values.size(), fit->lastFitResult.values.size());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(main->fitResults.refined(base + c), 1);
        EXPECT_DOUBLE_EQ(main->fitResults.errors(base + c), fit->lastFitResult.errors(base + c));
        EXPECT_GT(main->fitResults.errors(base + c), 0);
        EXPECT_DOUBLE_EQ(main->fitResults.values(base + c), phase.sites[0]->momentReal(c));
    }
    // An undo and a second accept hand over no uncertainties of the undone run.
    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    fitfixture::answering([this] { fit->acceptResults(); });
    EXPECT_EQ(main->fitResults.values.size(), 0);
}

TEST_F(FitRunWindowTest, PlotTypeRedrawsTheNewestEntryOnly)
{
    open();
    // No fit yet: the plot controls draw nothing.
    fit->ui->fitPlotType->setCurrentIndex(2);
    fit->ui->plotData_fli->setCurrentIndex(0);
    EXPECT_EQ(fit->ui->fitplot->plottableCount(), 0);
    fit->ui->fitPlotType->setCurrentIndex(0);

    clickFit();
    ASSERT_EQ(fit->fitCount(), 1);
    const QString sinLabel = QStringLiteral("sin(") + QChar(0x03b8) + QStringLiteral(")/") + QChar(0x03bb);
    fit->ui->fitPlotType->setCurrentIndex(1);
    EXPECT_EQ(fit->ui->fitplot->xAxis->label(), sinLabel);
    EXPECT_EQ(fit->ui->fitplot->yAxis->label(), QStringLiteral("obs/cal"));
    fit->ui->fitPlotType->setCurrentIndex(2);
    EXPECT_EQ(fit->ui->fitplot->xAxis->label(), QStringLiteral("peak number"));
    // One point per record, numbered from 1.
    QCPGraph* points = fit->ui->fitplot->graph(0);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->dataCount(), 30);
    EXPECT_EQ(points->data()->begin()->key, 1.0);
    fit->ui->fitPlotType->setCurrentIndex(0);
    EXPECT_EQ(fit->ui->fitplot->xAxis->label(), QStringLiteral("calculated"));
}

namespace {

// A four-circle instrument with wide limits (no alternative setting is tried) and turned axes.
Instrument fourCircle(const Instrument& from)
{
    Instrument in = from;
    in.scattGeom = QStringLiteral("4 circle");
    in.LR = in.chisense = in.phisense = 1;
    in.x = QStringLiteral("-y");
    in.y = QStringLiteral("+x");
    in.z = QStringLiteral("+z");
    in.thmin = in.ommin = in.chmin = in.phmin = -400;
    in.thmax = in.ommax = in.chmax = in.phmax = 400;
    in.setLimits();
    in.setTrans();
    return in;
}

// Polarimetry of six reflections (nine matrix elements each) of a turned crystal, with the values the
// true moment gives through the run itself on the same instrument.
Dataset fourCirclePolarimetry(const Instrument& in, const Eigen::Matrix3d& UB)
{
    Dataset set;
    for (const Eigen::Vector3d& h : {Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(1, 0, 1), Eigen::Vector3d(0, 1, 1),
                                     Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(2, 0, 1), Eigen::Vector3d(1, 2, 0)})
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                Rawdata r;
                r.h = h.x();
                r.k = h.y();
                r.l = h.z();
                r.wavelength = 1.2;
                r.UBmatrix = UB;
                r.polarization = 1.0;
                r.Pin = Eigen::Vector3d::Unit(a);
                r.Pout = Eigen::Vector3d::Unit(b);
                r.dpol = 0.01;
                set.push_back(r);
            }
    auto truth = fitrundata::ferromagnet(kTrueMoment);
    truth->sites[0]->momentRefine.setZero();
    fitrun::Input model;
    model.phases = {truth.get()};
    model.polSets = {set};
    model.weights = {1, 0, 0};
    model.instrument = in;
    QString why;
    auto run = fitrun::prepare(model, &why);
    if (!run) return {};
    const fitresults r = fitrun::execute(*run, nullptr);
    for (std::size_t i = 0; i < set.size() && Eigen::Index(i) < r.ycal.size(); ++i)
        set[i].pol = r.ycal(Eigen::Index(i));
    return set;
}

Eigen::Matrix3d turnedOrientation(const MagMode& phase)
{
    return Random(Eigen::Vector3d(1, -2, 2), 24.0) * Eigen::Vector3d(1 / phase.a, 1 / phase.b, 1 / phase.c).asDiagonal();
}

} // namespace

// Polarimetry measured on a four-circle instrument: each observation's field direction is the vertical
// of the bisecting setting that measured its reflection, found from the main window's instrument.
TEST_F(FitRunWindowTest, FourCircleInstrumentGivesEachObservationItsSettingsVertical)
{
    open();
    const Instrument in = fourCircle(main->settings.instrument);
    main->settings.instrument = in;
    const Eigen::Matrix3d UB = turnedOrientation(*main->phases[0]);
    const Dataset set = fourCirclePolarimetry(in, UB);
    ASSERT_EQ(set.size(), 54u);
    fit->fliData = {set};
    fit->flippingRatioMode = false;
    fit->polarisationFromFile = true;

    clickFit();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    ASSERT_EQ(fit->fitCount(), 1);
    const std::vector<hkl>& obs = fit->parameterStates.back().observations;
    ASSERT_EQ(obs.size(), set.size());
    for (std::size_t i = 0; i < obs.size(); ++i) {
        // bisecting: the phi axis with its part along q = T UB h taken out, back in index coordinates
        const Eigen::Vector3d h = set[i].hklVector();
        const Eigen::Vector3d q = (in.trans * UB * h).normalized();
        const Eigen::Vector3d up = Eigen::Vector3d::UnitZ() - q.z() * q;
        const Eigen::Vector3d expected = ((in.trans * UB).inverse() * up).normalized();
        EXPECT_TRUE(obs[i].verticalAxis.isApprox(expected, 1e-9))
            << h.transpose() << ": " << obs[i].verticalAxis.transpose() << " / " << expected.transpose();
    }
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(workingMoment()(c), kTrueMoment(c), 0.01);
}

// A reflection the instrument cannot reach at its wavelength: one warning naming it, and no run.
TEST_F(FitRunWindowTest, AnUnreachableSettingRefusesTheFitWithItsRecord)
{
    open();
    const Instrument in = fourCircle(main->settings.instrument);
    main->settings.instrument = in;
    Dataset set = fourCirclePolarimetry(in, turnedOrientation(*main->phases[0]));
    ASSERT_EQ(set.size(), 54u);
    set[10].wavelength = 30.0;
    fit->fliData = {set};
    fit->flippingRatioMode = false;
    fit->polarisationFromFile = true;
    const QString log = fit->ui->textEdit->toPlainText();

    clickFit();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Record 11 of polarisation data set 1 (1 0 1): its setting angles "
                                                 "cannot be computed in \"4 circle\" geometry (out of reach at 30")))
        << boxes[0].toStdString();
    EXPECT_EQ(fit->fitCount(), 0);
    EXPECT_EQ(workingMoment(), kStartMoment);
    EXPECT_EQ(fit->ui->textEdit->toPlainText(), log);
    EXPECT_EQ(fit->ui->fitButton->text(), QStringLiteral("Fit"));
}

namespace {

// Runs `run` and answers the first file question it asks with `path`.
void answeringFileDialog(const std::function<void()>& run, const QString& path, QStringList* titles)
{
    QStringList asked;
    {
        const fitfixture::FileAnswers files({path}, &asked);
        run();
    }
    for (const QString& a : asked)
        *titles << a.mid(QStringLiteral("file dialog: ").size());
    QApplication::processEvents();
}

} // namespace

TEST_F(FitRunWindowTest, ExportWritesTheFlippingRatiosObservedAndCalculated)
{
    open(12);
    clickFit();
    ASSERT_EQ(fit->fitCount(), 1);
    ASSERT_TRUE(fit->ui->exportres->isEnabled());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.dat"));
    QStringList titles;
    answeringFileDialog([this] { QTest::mouseClick(fit->ui->exportres, Qt::LeftButton); }, path, &titles);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Save dat-file...")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    const Dataset& set = fit->fliData[0];
    ASSERT_EQ(lines.size(), int(set.size()) + 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("// Flipping ratio data: "))) << lines[0].toStdString();
    for (std::size_t i = 0; i < set.size(); ++i) {
        const QStringList w = lines[int(i) + 2].split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(w.size(), 6);
        EXPECT_DOUBLE_EQ(w[0].toDouble(), set[i].h);
        EXPECT_NEAR(w[4].toDouble(), set[i].R, 5e-5);
        EXPECT_NEAR(w[5].toDouble(), set[i].dR, 5e-5);
        // The data were made at the true moment with 1 % noise: the refined model meets them.
        EXPECT_NEAR(w[3].toDouble(), set[i].R, 5 * set[i].dR + 1e-4) << i;
    }
    EXPECT_EQ(lines[int(set.size()) + 2], QString());
}

// After Fit and Undo the log ends with the undo and the values it brought back, not with the undone
// run's result, and Export results is off with tips that say what it waits for.
TEST_F(FitRunWindowTest, UndoEndsTheLogAndExportResultsSaysWhatItWaitsFor)
{
    open();
    const QString waits = QStringLiteral("Export results (needs the results of a fit: run Fit first)");
    EXPECT_FALSE(fit->ui->exportres->isEnabled());
    EXPECT_EQ(fit->ui->exportres->toolTip(), waits);
    clickFit();
    ASSERT_EQ(fit->fitCount(), 1);
    EXPECT_TRUE(fit->ui->exportres->isEnabled());
    EXPECT_TRUE(fit->ui->exportres->toolTip().isEmpty());

    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    ASSERT_EQ(fit->fitCount(), 0);
    EXPECT_EQ(workingMoment(), kStartMoment);
    QStringList lines = fit->ui->textEdit->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.last(), QStringLiteral("No fit is left whose results could be exported."));
    const QString back = lines[lines.size() - 2];
    EXPECT_EQ(lines[lines.size() - 3],
              QStringLiteral("Fit 1 was undone: the values it started from are back."));
    // The three refined moment components, each at its start value.
    ASSERT_TRUE(back.startsWith(QStringLiteral("Back: "))) << qPrintable(back);
    const QStringList values = back.mid(6).split(QStringLiteral(", "));
    ASSERT_EQ(values.size(), 3) << qPrintable(back);
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(values[c].section(QStringLiteral(" = "), 1).toDouble(), kStartMoment(c))
            << qPrintable(back);
    EXPECT_FALSE(fit->ui->exportres->isEnabled());
    EXPECT_EQ(fit->ui->exportres->toolTip(), waits);
    EXPECT_EQ(fit->ui->exportres->statusTip(), waits);

    // Two fits and one undo: the first fit's results can still be exported.
    clickFit();
    clickFit();
    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    ASSERT_EQ(fit->fitCount(), 1);
    lines = fit->ui->textEdit->toPlainText().split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(QStringLiteral("Fit 2 was undone")))
        << qPrintable(lines.join('\n'));
    EXPECT_TRUE(fit->ui->exportres->isEnabled());
}

// Undo after Accept brings the start values back into the window only: the log says that the model keeps
// the accepted ones, the model keeps them, and a second Accept writes the start values into it.
TEST_F(FitRunWindowTest, UndoAfterAcceptSaysTheModelKeepsTheAcceptedValues)
{
    open();
    clickFit();
    clickFit();
    ASSERT_EQ(fit->fitCount(), 2);
    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    const Eigen::Vector3d accepted = main->phases[0]->sites[0]->momentReal;
    ASSERT_NE(accepted, kStartMoment);
    clickFit(); // a third fit, not accepted
    const std::vector<std::pair<const char*, bool>> undos{{"Fit 3 was undone", false}, {"Fit 2 was undone", true},
                                                          {"Fit 1 was undone", true}};
    const QString keeps = QStringLiteral("The model keeps the values accepted from this fit: they are back in this "
                                         "window only, until Accept writes them into the model.");
    for (const auto& [undone, saysKept] : undos) {
        SCOPED_TRACE(undone);
        const QString before = fit->ui->textEdit->toPlainText();
        QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
        const QString added = fit->ui->textEdit->toPlainText().mid(before.size());
        EXPECT_TRUE(added.contains(QLatin1String(undone))) << added.toStdString();
        EXPECT_EQ(added.contains(keeps), saysKept) << added.toStdString();
        EXPECT_EQ(main->phases[0]->sites[0]->momentReal, accepted);
    }
    EXPECT_EQ(workingMoment(), kStartMoment);
    EXPECT_FALSE(fit->resultsSaved); // closing now asks
    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    EXPECT_EQ(main->phases[0]->sites[0]->momentReal, kStartMoment);
}

// Undoing every fit leaves no results to view and no fit graph to export: both buttons go off, their tips
// saying what they wait for; a new fit turns them on again.
TEST_F(FitRunWindowTest, UndoingEveryFitTurnsViewResultsAndExportGraphOff)
{
    open();
    const QString waits = QStringLiteral(" (needs the results of a fit: run Fit first)");
    clickFit();
    clickFit();
    ASSERT_EQ(fit->fitCount(), 2);
    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    ASSERT_EQ(fit->fitCount(), 1);
    EXPECT_TRUE(fit->ui->viewres->isEnabled());
    EXPECT_TRUE(fit->ui->exportgraph->isEnabled());
    EXPECT_TRUE(fit->ui->exportgraph->toolTip().isEmpty());

    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    ASSERT_EQ(fit->fitCount(), 0);
    for (QPushButton* b : {fit->ui->viewres, fit->ui->exportgraph}) {
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->text());
        EXPECT_EQ(b->toolTip(), b->text() + waits);
        EXPECT_EQ(b->statusTip(), b->text() + waits);
    }
    EXPECT_EQ(fit->ui->exportgraph->toolTip(), QStringLiteral("Export graph") + waits);

    clickFit();
    for (QPushButton* b : {fit->ui->viewres, fit->ui->exportgraph}) {
        EXPECT_TRUE(b->isEnabled()) << qPrintable(b->text());
        EXPECT_TRUE(b->toolTip().isEmpty()) << qPrintable(b->text());
    }
}

// A phase whose sites changed since the run is left as it is by the undo: the log lists none of its
// values as back and names it.
TEST_F(FitRunWindowTest, UndoNamesThePhaseItLeavesAndListsNoneOfItsValuesAsBack)
{
    open();
    clickFit();
    ASSERT_EQ(fit->fitCount(), 1);
    const Eigen::Vector3d fitted = workingMoment();
    ASSERT_NE(fitted, kStartMoment);
    // The working copy's site is renamed after the run, so its sites no longer match the run's.
    fit->session->phases()[0]->sites[0]->label += "b";

    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    ASSERT_EQ(fit->fitCount(), 0);
    EXPECT_EQ(workingMoment(), fitted); // left as it is
    const QStringList lines = fit->ui->textEdit->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("Fit 1 was undone: the values it started from are back, "
                                                      "but for the phases whose sites changed since the run."));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Left as they are: phase 1"));
    EXPECT_EQ(lines.last(), QStringLiteral("No fit is left whose results could be exported."));
    for (const QString& l : lines.mid(lines.size() - 3))
        EXPECT_FALSE(l.startsWith(QStringLiteral("Back: "))) << qPrintable(l);
}

// Intensities whose best fit asks for a beta below what the beta boxes and the sample file keep (B11 of O
// at -99.8, the boxes from -99): the fit holds it at -99 with a line in the log, Accept hands -99 to the
// model, and the model saves and opens again with it.
TEST_F(FitRunWindowTest, ABetaBeyondItsBoxIsHeldWithALineAcceptedSavedAndOpenedAgain)
{
    // The ferromagnet with betas on O; only B11 is refined.
    const auto withBetas = [](MagMode& phase, double b11) {
        AtomInfo& oxygen = *phase.sites[1];
        oxygen.aniso = true;
        oxygen.Baniso = Eigen::Vector3d(b11, 0.003, 0.004).asDiagonal().toDenseMatrix();
        phase.cellAtoms[1]->aniso = true;
        phase.cellAtoms[1]->Baniso = *oxygen.Baniso;
        phase.sites[0]->momentRefine.setZero();
    };
    auto truth = fitrundata::ferromagnet(kTrueMoment);
    withBetas(*truth, -99.8);
    // exp(-B11 h^2) is e^99.8 at h = 1: the reflections of h = 2 and more would overflow.
    Dataset set;
    for (const Rawdata& r : fitrundata::records(40, false))
        if (r.h < 2) set.push_back(r);
    fitrundata::fillFromModel(*truth, set, false, 0.01, 21);

    clearTestSettings();
    main = makeHolder();
    fitrundata::makeFerromagnet(*main->phases[0], kTrueMoment);
    withBetas(*main->phases[0], -98.5);
    main->phases[0]->sites[1]->BanisoRefine(0, 0) = 1;
    fit = openFitOn(*main);
    ASSERT_NE(fit, nullptr);
    fit->intData = {set};
    fit->ui->weightInts->setMaximum(1);
    fit->ui->weightInts->setEnabled(true);
    fit->ui->weightInts->setValue(1);
    fit->ui->weightPolar->setValue(0);
    fit->ui->weightPatterns->setValue(0);
    fit->ui->fitButton->setEnabled(true);
    fit->ui->refinenuc->setChecked(true);
    clickFit();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(fit->fitCount(), 1) << fit->ui->textEdit->toPlainText().right(800).toStdString();
    const QString log = fit->ui->textEdit->toPlainText();
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("(\\S+) refined to (\\S+), beyond the values the model keeps: it is held at -99\\."))
            .match(log);
    ASSERT_TRUE(said.hasMatch()) << log.right(800).toStdString();
    EXPECT_NEAR(said.captured(2).toDouble(), -99.8, 0.05);
    // The run's end names the held value and does not call it converged.
    EXPECT_FALSE(log.contains(QStringLiteral("Fit converged"))) << log.right(800).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" with %1 held at the end of its range").arg(said.captured(1))))
        << log.right(800).toStdString();
    EXPECT_EQ((*fit->session->phases()[0]->sites[1]->Baniso)(0, 0), -99.0);

    fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    EXPECT_EQ((*main->phases[0]->sites[1]->Baniso)(0, 0), -99.0);
    SampleFile back;
    const SampleFileResult r = parseSampleFile(fitfixture::sampleBytes(*main), QStringLiteral("held.xml"), back);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_FALSE(back.phases.empty());
    ASSERT_GT(back.phases[0]->sites.size(), 1u);
    EXPECT_EQ((*back.phases[0]->sites[1]->Baniso)(0, 0), -99.0);
}
