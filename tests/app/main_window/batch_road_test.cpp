// The batch window's road through the main window: a stored pattern as File › Open reads it refined in a
// batch, File › Reset, File › Open and a phase deletion refused while the run holds the phases, and
// Tools › Fit refused meanwhile. The window itself is tested on a document's host (tests/fit/batch).
#include "fit/batch/batchfit_window.h"
#include "fit_road_fixture.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "run_endings.h"
#include "first_pass.h"
#include "qcustomplot.h"
#include "tests/core/model/powder_test_helpers.h"
#include "ui_fit_window.h"

#include <Eigen/Dense>
#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A sample file as File › Open reads it: its powder pattern has two refined background points spanning
// the data and the excluded region 25 … 35 around a strong peak; the reader fills only the working lists.
struct SampleFileBatchFixture : ::testing::Test
{
    static constexpr int kPoints = 40;
    static constexpr double kLower = 25.0, kUpper = 35.0;
    QTemporaryDir dir;
    std::unique_ptr<MainWindowUnderTest> main = fitfixture::mainWindow(false);
    QString sample;

    static double xAt(int i) { return 20.0 + 0.5 * i; }
    // A sloped background with a ±3 zigzag, and the peak that only the excluded region hides.
    static double countsAt(int i, double tsamp)
    {
        const double x = xAt(i);
        return 100.0 + 0.8 * (x - 20.0) + 0.01 * tsamp + (i % 2 ? -3.0 : 3.0) +
               5000.0 * std::exp(-0.5 * (x - 30.0) * (x - 30.0));
    }
    static bool excluded(double x) { return x >= kLower && x <= kUpper; }
    QString file(const QString& name, double tsamp)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&f);
        out.setRealNumberPrecision(12);
        out << "XYDATA synthetic\nTEMP " << tsamp << ' ' << tsamp << ' ' << tsamp << "\n";
        for (int i = 0; i < kPoints; ++i)
            out << xAt(i) << ' ' << countsAt(i, tsamp) << ' ' << std::sqrt(countsAt(i, tsamp)) << "\n";
        return path;
    }
    void SetUp() override
    {
        auto* p = new PowderPattern(file("stored.dat", 5), 1);
        appendPhaseEntry(*p);
        p->phases = main->phasePointers();
        p->powderWeight = 1.0;
        p->backgroundType = 0;
        p->backgroundX = {xAt(0), xAt(kPoints - 1)};
        p->backgroundCounts = {60.0, 60.0};
        p->backgroundFlags = {1, 1};
        p->patternFlags = {0, 0, 0, 0, 0, 1, 1}; // the two background counts
        p->excludedRegions = {PowderPattern::Range(kLower, kUpper)};
        main->fitWeight = 50;
        main->powderPatterns.push_back(p);
        sample = dir.filePath("sample.xml");
        ASSERT_TRUE(main->saveSampleFile(sample));
        main->askFileName = [this](const QString&, const QString&, const QString&, bool) { return sample; };
        QStringList shown =
            fitfixture::answering([&] { main->findChild<QAction*>("actionLoad")->trigger(); });
        ASSERT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        ASSERT_EQ(main->powderPatterns.size(), 1u);
        const PowderPattern& read = *main->powderPatterns.front();
        ASSERT_EQ(read.backgroundX.size(), 2);
        ASSERT_EQ(read.excludedRegions.size(), 1);
        ASSERT_TRUE(read.storedExcludedRegions.isEmpty() && read.storedBackgroundX.isEmpty());
    }
    BatchFit_window* open()
    {
        const QStringList shown =
            fitfixture::answering([&] { main->findChild<QAction*>("actionBatch_fit")->trigger(); });
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        return main->batchFitWindow;
    }
};

} // namespace

TEST_F(SampleFileBatchFixture, BackgroundPointsAndExcludedRegionsOfTheSampleFileAreRefined)
{
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    const double tsamp[] = {10, 20};
    w->loadFiles({file("run1.dat", tsamp[0]), file("run2.dat", tsamp[1])}, 1);
    ASSERT_EQ(w->series.size(), 2);
    QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton);
    for (int k = 0; k < 2; ++k) {
        const PowderPattern& p = w->series.pattern(k);
        EXPECT_EQ(p.backgroundX, QVector<double>({xAt(0), xAt(kPoints - 1)})) << k;
        ASSERT_EQ(p.excludedRegions.size(), 1) << k;
        EXPECT_EQ(p.excludedRegions[0].lower, kLower);
        EXPECT_EQ(p.excludedRegions[0].upper, kUpper);
        const batchfit::PatternResult& r = w->series.result(k);
        ASSERT_EQ(r.outcome, batchfit::Outcome::Converged) << k;

        // The weighted least squares of the line through the two points, on the points outside the
        // region only: the background counts at both ends and chi-square.
        const double wfac = p.weight * p.powderWeight;
        Eigen::Matrix2d normal = Eigen::Matrix2d::Zero();
        Eigen::Vector2d rhs = Eigen::Vector2d::Zero();
        int fitted = 0;
        for (int i = 0; i < kPoints; ++i) {
            if (excluded(xAt(i))) continue;
            ++fitted;
            const double t = (xAt(i) - xAt(0)) / (xAt(kPoints - 1) - xAt(0));
            const Eigen::Vector2d basis(1.0 - t, t);
            const double y = countsAt(i, tsamp[k]), weight = wfac / y; // sigma² = y
            normal += weight * basis * basis.transpose();
            rhs += weight * y * basis;
        }
        const Eigen::Vector2d ends = normal.ldlt().solve(rhs);
        double chi2 = 0;
        for (int i = 0; i < kPoints; ++i) {
            if (excluded(xAt(i))) continue;
            const double t = (xAt(i) - xAt(0)) / (xAt(kPoints - 1) - xAt(0));
            const double y = countsAt(i, tsamp[k]), d = y - (ends(0) * (1.0 - t) + ends(1) * t);
            chi2 += wfac * d * d / y;
        }
        EXPECT_EQ(fitted, 19); // 20 … 24.5 and 35.5 … 39.5
        EXPECT_EQ(p.weightedResiduals.size(), fitted) << k;
        const Eigen::VectorXd& v = r.fit.values;
        ASSERT_GE(v.size(), 2);
        EXPECT_NEAR(v(v.size() - 2), ends(0), 1e-4 * ends(0)) << k;
        EXPECT_NEAR(v(v.size() - 1), ends(1), 1e-4 * ends(1)) << k;
        EXPECT_NEAR(r.fit.chi2, chi2, 1e-4 * chi2) << k;
    }
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
}

// The run refines the main window's phases in place: File › Reset (the new model), File › Open and a
// phase deletion are refused while it goes, and the phases it holds stay alive (ASan would see them used
// after deletion otherwise).
TEST_F(SampleFileBatchFixture, NewOpenAndPhaseDeletionAreRefusedWhileARunHoldsThePhases)
{
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("run1.dat", 10), file("run2.dat", 20), file("run3.dat", 30)}, 1);
    const std::vector<MagMode*> before = main->phasePointers();
    std::vector<MagMode*> during;
    std::vector<ShownBox> boxes, unregistered;
    bool changedWithoutPointer = true;
    // The person's requests, at the first event the run lets through.
    QTimer person;
    person.setInterval(0);
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (!w->isRunning()) return;
        person.stop();
        boxes = boxesShownBy([&] {
            main->findChild<QAction*>("actionReset")->trigger();
            main->findChild<QAction*>("actionLoad")->trigger();
            main->deleteMode();
        });
        // A batch window the launcher holds no pointer to (one still being built) holds the model too.
        BatchFit_window* registered = main->batchFitWindow;
        main->batchFitWindow = nullptr;
        unregistered = boxesShownBy([&] {
            changedWithoutPointer =
                main->changeModel([](std::vector<MagMode*>&, std::vector<int>&, QString*) { return true; });
        });
        main->batchFitWindow = registered;
        during = main->phasePointers();
    });
    person.start();
    QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton);
    person.stop();
    ASSERT_FALSE(during.empty()); // the requests came while the run was going
    EXPECT_EQ(during, before);
    ASSERT_EQ(boxes.size(), 3u);
    for (const ShownBox& b : boxes)
        EXPECT_TRUE(b.text.contains("batch refinement is running")) << b.text.toStdString();
    EXPECT_FALSE(changedWithoutPointer);
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_TRUE(unregistered[0].text.contains("batch refinement is running"))
        << unregistered[0].text.toStdString();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(w->series.result(k).outcome, batchfit::Outcome::Converged) << k;
    EXPECT_EQ(main->batchFitWindow, w);
    // Once the run is over the model can change again.
    EXPECT_FALSE(main->refuseWhileModelHeld());
    fitfixture::answering([&] { main->findChild<QAction*>("actionReset")->trigger(); }, QMessageBox::No);
    EXPECT_EQ(main->batchFitWindow, nullptr);
    EXPECT_EQ(main->powderPatterns.size(), 0u);
}

// Batch results not handed to the model, ended by each road: the window's title bar and Esc, File > Quit,
// Open (of the same file) and Reset, and the window's Clear. The question is asked once; Yes hands them
// over and the model's own question saves them into the file, which opens again with them; No drops them
// and the road goes on; Cancel keeps the window, its results and the model. Clear ends the results, not
// the window.
TEST_F(SampleFileBatchFixture, UnsavedResultsOnEachRoadAskAndDoWhatTheAnswerSays)
{
    const char* const roads[] = {"title bar", "Esc", "Quit", "Open", "Reset", "Clear"};
    const QMessageBox::StandardButton answers[] = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    bool first = true;
    for (const char* road : roads)
        for (QMessageBox::StandardButton answer : answers) {
            const std::string what = std::string(road) + " answered " + std::to_string(int(answer));
            if (!first) {
                main = fitfixture::mainWindow(false);
                ASSERT_NO_FATAL_FAILURE(SetUp()) << what;
            }
            first = false;
            main->show();
            int modelQuestions = 0;
            main->unsavedChangesAnswer = [&modelQuestions] {
                ++modelQuestions;
                return int(QMessageBox::Save);
            };
            QPointer<BatchFit_window> w = open();
            ASSERT_TRUE(w) << what;
            w->loadFiles({file("run1.dat", 10), file("run2.dat", 20)}, 1);
            QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton);
            ASSERT_EQ(w->series.result(1).outcome, batchfit::Outcome::Converged) << what;
            ASSERT_TRUE(main->batchFitResults.empty()) << what;
            const std::string way(road);
            const std::vector<ShownBox> boxes = boxesAnswered(
                [&] {
                    if (way == "title bar" || way == "Esc")
                        windowEndings()[way == "Esc" ? 1 : 0].give(*w);
                    else if (way == "Clear")
                        QTest::mouseClick(w->findChild<QPushButton*>("clearButton"), Qt::LeftButton);
                    else
                        main->findChild<QAction*>(way == "Quit"   ? "actionQuit"
                                                  : way == "Open" ? "actionLoad"
                                                                  : "actionReset")
                            ->trigger();
                    settleEndings();
                },
                [answer](QMessageBox& box) {
                    if (box.windowTitle() != QLatin1String("Save results")) return;
                    if (QAbstractButton* b = box.button(answer)) b->click();
                });
            ASSERT_EQ(boxes.size(), 1u) << what;
            EXPECT_EQ(boxes[0].title, QStringLiteral("Save results")) << what;
            const bool wentOn = answer != QMessageBox::Cancel, kept = answer == QMessageBox::Yes;
            const bool ofMain = way != "title bar" && way != "Esc" && way != "Clear";
            EXPECT_EQ(w && w->isVisible(), !wentOn || way == "Clear") << what;
            if (way == "Clear") {
                ASSERT_TRUE(w) << what;
                EXPECT_EQ(w->series.size(), wentOn ? 0 : 2) << what;
                EXPECT_EQ(w->findChild<QListWidget*>("loadedFiles")->count(), wentOn ? 0 : 2) << what;
            }
            EXPECT_EQ(main->isVisible(), !(way == "Quit" && wentOn)) << what;
            EXPECT_EQ(modelQuestions, kept && ofMain ? 1 : 0) << what;
            if (kept && !ofMain) {
                EXPECT_EQ(main->batchFitResults.size(), 2u) << what;
                main->findChild<QAction*>("actionSave")->trigger();
            }
            if (!wentOn) {
                EXPECT_TRUE(main->batchFitResults.empty()) << what;
            }
            // The file as a later File > Open reads it.
            auto again = fitfixture::mainWindow(false);
            fitfixture::answering([&] { EXPECT_TRUE(again->loadSampleFile(sample)); });
            EXPECT_EQ(again->batchFitResults.size(), kept ? 2u : 0u) << what;
            if (way == "Open" && wentOn) {
                EXPECT_EQ(main->batchFitResults.size(), kept ? 2u : 0u) << what;
            }
            main->unsavedChangesAnswer = [] { return int(QMessageBox::Discard); };
            boxesShownBy([&] { main->findChild<QAction*>("actionReset")->trigger(); }, QMessageBox::No);
            settleEndings();
        }
}

// A fit copies the phases the batch run refines in place and writes them back: Tools › Fit does not open,
// and Fit in a fit window opened before the run does not start, while the run goes.
TEST_F(SampleFileBatchFixture, ToolsFitAndFitAreRefusedWhileARunHoldsThePhases)
{
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("run1.dat", 10), file("run2.dat", 20)}, 1);
    // `request` at the first event the run lets through; the boxes it raised.
    auto duringRun = [&](const std::function<void()>& request) {
        std::vector<ShownBox> boxes;
        bool asked = false;
        QTimer person;
        person.setInterval(0);
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (!w->isRunning()) return;
            person.stop();
            asked = true;
            boxes = boxesShownBy(request);
        });
        person.start();
        QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton);
        person.stop();
        EXPECT_TRUE(asked);
        return boxes;
    };
    const QString refusal =
        QStringLiteral("A batch refinement is running: stop it in the batch window before fitting.");

    std::vector<ShownBox> boxes = duringRun([&] { main->findChild<QAction*>("actionFit")->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, refusal);
    EXPECT_EQ(main->fitWindow, nullptr);
    EXPECT_TRUE(main->findChildren<Fit_window*>().isEmpty());

    // After the run the window opens; in the next run its Fit is refused and its working copy untouched.
    FitWindowUnderTest* fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    fitfixture::polarisationOnly(*fit);
    const int fits = fit->fitCount();
    boxes = duringRun([&] {
        QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton);
        main->findChild<QAction*>("actionFit")->trigger(); // an open window is not raised over the run either
    });
    ASSERT_EQ(boxes.size(), 2u);
    for (const ShownBox& b : boxes)
        EXPECT_EQ(b.text, refusal);
    EXPECT_EQ(fit->fitCount(), fits);
    EXPECT_FALSE(fit->fitRunning());
    fitfixture::answering([&] { fit->close(); }, QMessageBox::No);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
}

// A batch run lets events through after each step and pattern. Whatever a person gives at its first pass
// (the batch window's title bar, Esc or a deletion, an Apply and a close, or File > Open or Reset) ends
// neither the window under the run nor the model: a close or deletion waits until the run has stopped, the
// main window's part is refused while the run holds the phases, and the model is as before. The program
// goes on: a batch window opened afterwards refines every pattern.
TEST_F(SampleFileBatchFixture, ARunOutlivesEachEndingGivenAtItsFirstPass)
{
    for (const runendings::Ending& ending : runendings::endings()) {
        SCOPED_TRACE(ending.name);
        const QStringList files = {file("run1.dat", 10), file("run2.dat", 20), file("run3.dat", 30)};
        QPointer<BatchFit_window> w = open();
        ASSERT_TRUE(w);
        w->loadFiles(files, 1);
        const QByteArray before = fitfixture::sampleBytes(*main);
        QTemporaryDir other;
        std::vector<ShownBox> boxes;
        const bool given = atFirstPassWhere(
            [&w] { return w && w->isRunning(); }, [&] { ending.give(*main, *w, other); },
            [&] {
                boxes = runendings::declining([&w] { QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton); });
            });
        ASSERT_TRUE(given) << "no event pass in the run";
        runendings::declining(settleEndings);
        EXPECT_EQ(fitfixture::sampleBytes(*main), before) << "the model changed";
        if (ending.windowGoes) {
            EXPECT_TRUE(w.isNull()) << "the window stays";
            EXPECT_EQ(main->batchFitWindow, nullptr);
            w = open();
            ASSERT_TRUE(w);
            w->loadFiles(files, 1);
        } else {
            ASSERT_TRUE(w && w->isVisible());
            EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const ShownBox& b) {
                return b.text.contains("batch refinement is running");
            }));
        }
        runendings::declining([&w] { QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton); });
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(w->series.result(k).outcome, batchfit::Outcome::Converged) << k;
        runendings::declining([&w] { w->close(); });
        runendings::declining(settleEndings);
        EXPECT_TRUE(w.isNull());
    }
}
