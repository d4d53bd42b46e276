// The batch window driven as a person would, offscreen, over a fresh one-phase model whose stored
// powder pattern comes from a generated file.
#include "batch/batchfit_window.h"

#include <Eigen/Dense>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QInputDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "data/batch_patterns.h"
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "first_pass.h"
#include "message_boxes.h"
#include "app/window_life.h"
#include "batch/batch_export.h"
#include "model/magmode.h"
#include "powder_test_helpers.h"
#include "qcustomplot.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widgets/window_place.h"

namespace {

struct BatchWindowFixture : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<FitTestHost> main = fitfixture::host(false);

    QString file(const QString& name, double tsamp)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(batchtest::writeXySigma(path, tsamp, tsamp, tsamp));
        return path;
    }
    void SetUp() override
    {
        // A structure with reflections in the patterns' range (CsCl, as the pattern's cell of 5 A).
        main->phases.front() = csclPhase(5.0);
        auto* stored = new PowderPattern(file("stored.dat", 1.5), 1);
        appendPhaseEntry(*stored);
        stored->source = QStringLiteral("neutron");
        stored->w[0] = 0.05; // peaks with a width
        stored->phases = main->phasePointers();
        stored->powderWeight = 1.0;
        main->fitWeight = 50;
        main->powderPatterns.push_back(stored);
    }
    BatchFit_window* open()
    {
        main->on_actionBatch_fit_triggered();
        return main->batchFitWindow;
    }
    static QStringList rows(BatchFit_window* w)
    {
        QStringList out;
        auto* list = w->findChild<QListWidget*>("loadedFiles");
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

} // namespace

TEST_F(BatchWindowFixture, OpensWithTheFormAndTheModelPattern)
{
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Batch fit");
    for (const char* name : {"sortButton", "clearButton", "fitButton"})
        EXPECT_FALSE(w->findChild<QPushButton*>(name)->isEnabled()) << name;
    EXPECT_TRUE(w->findChild<QPushButton*>("loadButton")->isEnabled());
    for (const char* name : {"gridButton", "legendButton", "chiButton", "exportButton", "gridButton_2",
                             "legendButton_2", "sigmaButton", "exportButton_2"}) {
        auto* b = w->findChild<QPushButton*>(name);
        EXPECT_TRUE(b->text().isEmpty()) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
        EXPECT_EQ(b->size(), QSize(28, 28)) << name;
    }
    EXPECT_EQ(w->findChild<QPushButton*>("sigmaButton")->toolTip(), "error bars");
    auto* plot = w->findChild<QCustomPlot*>("fitPlot");
    EXPECT_GT(plot->graphCount(), 0); // the model pattern is drawn
    // A second request only raises the open window.
    main->on_actionBatch_fit_triggered();
    EXPECT_EQ(main->batchFitWindow, w);
    w->close();
    EXPECT_EQ(main->batchFitWindow, nullptr);
}

TEST_F(BatchWindowFixture, RefusesWithoutAPowderWeightedModelPattern)
{
    main->fitWeight = 150; // the stored fit weights integrated intensities above the pattern
    const auto boxes = boxesShownBy([&] { main->on_actionBatch_fit_triggered(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(main->batchFitWindow, nullptr);
}

// "Loading patterns" lets events through; a close, Esc or deletion given at its first pass waits until
// it has returned, and the window goes (or hides) then, the stored model as it was.
TEST_F(BatchWindowFixture, LoadingOutlivesEachEndingGivenAtItsFirstPass)
{
    const QStringList files{file("a.dat", 10), file("b.dat", 20), file("c.dat", 30)};
    for (const WindowEnding& ending : windowEndings()) {
        const QPointer<BatchFit_window> w = open();
        ASSERT_TRUE(w) << ending.name;
        {
            AtFirstPass at([&](QWidget& window) { ending.give(window); });
            boxesShownBy([&] { w->loadFiles(files, 1); }, QMessageBox::No);
            EXPECT_TRUE(at.done) << ending.name;
        }
        boxesShownBy(settleEndings, QMessageBox::No);
        EXPECT_TRUE(!w || !w->isVisible()) << ending.name << ": the window stays";
        EXPECT_TRUE(std::string(ending.name) != "Deletion" || w.isNull()) << ending.name << ": not deleted";
        ASSERT_EQ(main->powderPatterns.size(), 1u);
        EXPECT_EQ(main->powderPatterns[0]->phases.size(), main->phasePointers().size());
        delete w.data();
    }
}

TEST_F(BatchWindowFixture, LoadSortAndClearKeepRowsWithTheirPatterns)
{
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    const QString bad = dir.filePath("bad.dat");
    const auto boxes = boxesShownBy([&] {
        w->loadFiles({file("c.dat", 30), bad, file("a.dat", 10), file("b.dat", 20)}, 1);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("bad.dat"));
    EXPECT_EQ(rows(w), QStringList({"c.dat", "a.dat", "b.dat"}));
    EXPECT_TRUE(w->findChild<QPushButton*>("sortButton")->isEnabled());
    w->sortBy("Tsamp ascending");
    EXPECT_EQ(rows(w), QStringList({"a.dat (Tsamp = 10 K)", "b.dat (Tsamp = 20 K)", "c.dat (Tsamp = 30 K)"}));
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(rows(w)[k].startsWith(batchfit::shownFileName(w->series.pattern(k).file)));
    QTest::mouseClick(w->findChild<QPushButton*>("clearButton"), Qt::LeftButton);
    EXPECT_TRUE(rows(w).isEmpty());
    EXPECT_EQ(w->series.size(), 0);
    EXPECT_FALSE(w->findChild<QPushButton*>("clearButton")->isEnabled());
    w->close();
}

// The runs refine copies of the phases: the model's phases hold after a run, and after closing, what they
// held when the window opened.
TEST_F(BatchWindowFixture, TheModelsPhasesKeepTheirValuesAndGeometrySurvives)
{
    main->powderPatterns.front()->patternFlags = {0, 0, 0, 0, 1}; // the scale
    const MagMode& phase = *main->phases.front();
    const std::vector<double> scale = phase.scale;
    const double volume = phase.volumeFraction, a = phase.a;
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("a.dat", 10), file("b.dat", 20)}, 1);
    QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton);
    ASSERT_EQ(w->series.result(0).outcome, batchfit::Outcome::Converged);
    EXPECT_EQ(phase.scale, scale);
    EXPECT_EQ(phase.volumeFraction, volume);
    EXPECT_EQ(phase.a, a);
    w->resize(1300, 850);
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
    EXPECT_EQ(phase.scale, scale);
    EXPECT_EQ(phase.volumeFraction, volume);
    EXPECT_EQ(phase.a, a);
    QSettings s;
    s.beginGroup("Quorvex");
    EXPECT_EQ(s.value("BFWsize").toSize(), QSize(1300, 850));
    EXPECT_TRUE(s.contains("BFWsplitterState3"));
    s.endGroup();
    // Back at the kept size, fitted into the screen less the frame (the test screen is smaller).
    BatchFit_window* again = open();
    ASSERT_NE(again, nullptr);
    const QMargins m = windowplace::frameOf(*again);
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() -
                       QSize(m.left() + m.right(), m.top() + m.bottom());
    EXPECT_EQ(again->size(), QSize(1300, 850).boundedTo(room).expandedTo(again->minimumSize()));
    again->close();
}

// A run refines the model as it is when the run starts, not as it was when the window opened.
TEST_F(BatchWindowFixture, ARunStartsFromTheModelAsItIsNow)
{
    main->powderPatterns.front()->patternFlags = {0, 0, 0, 0, 1}; // the scale
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("a.dat", 10), file("b.dat", 20)}, 1);
    const double a = main->phases.front()->a + 0.25;
    ASSERT_TRUE(main->changeModel([a](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        phases.front()->a = a;
        changed.push_back(0);
        return true;
    }));
    QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton);
    ASSERT_TRUE(w->series.result(0).refined());
    for (int k = 0; k < w->series.size(); ++k)
        EXPECT_DOUBLE_EQ(w->series.pattern(k).phases.front()->a, a) << k;
    EXPECT_DOUBLE_EQ(main->phases.front()->a, a); // the model keeps its own value
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
}

TEST_F(BatchWindowFixture, AsciiExportWritesTheTableAndReportsFailure)
{
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    const QString path = dir.filePath("table.dat");
    QString why;
    ASSERT_TRUE(w->writeAscii(path, &why)) << why.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("// Quorvex batch refinement\n        pattern\n"));
    EXPECT_FALSE(w->writeAscii(dir.filePath("missing/table.dat"), &why));
    EXPECT_FALSE(why.isEmpty());
    w->close();
}

TEST_F(BatchWindowFixture, FitBatchRefinesAndHandsOverOneRecordPerRefinedFile)
{
    main->powderPatterns.front()->patternFlags = {0, 0, 0, 0, 1}; // the scale
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    const QString zero = dir.filePath("zero.dat");
    ASSERT_TRUE(batchtest::writeXySigma(zero, 15, 15, 15, 40, 20.0, 0.5, 5));
    // The point without sigma is told at load, where the later refusal comes from.
    const QStringList told = fitfixture::answering([&] {
        w->loadFiles({file("a.dat", 10), zero, file("b.dat", 20)}, 1);
    });
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(
        told[0].startsWith("Warning: Read, but:\n\nzero.dat:\nline 8: sigma 0; kept as read, and the fit "
                           "refuses such points unless they lie in an excluded region"))
        << qPrintable(told[0]);
    auto* fit = w->findChild<QPushButton*>("fitButton");
    ASSERT_TRUE(fit->isEnabled());
    QTest::mouseClick(fit, Qt::LeftButton);
    EXPECT_EQ(fit->text(), "Fit batch");
    EXPECT_TRUE(w->findChild<QPushButton*>("loadButton")->isEnabled());
    EXPECT_EQ(w->series.result(0).outcome, batchfit::Outcome::Converged);
    EXPECT_EQ(w->series.result(1).outcome, batchfit::Outcome::Failed);
    EXPECT_EQ(w->series.result(2).outcome, batchfit::Outcome::Converged);
    EXPECT_EQ(rows(w), QStringList({"a.dat", "zero.dat (not refined)", "b.dat"}));
    const QStringList shown = fitfixture::answering([&] { w->close(); }, QMessageBox::Yes);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Save results")) << shown[0].toStdString();
    ASSERT_EQ(main->batchFitResults.size(), 2u);
    EXPECT_TRUE(main->batchFitResults[0].fileName.endsWith("a.dat"));
    EXPECT_TRUE(main->batchFitResults[1].fileName.endsWith("b.dat"));
    EXPECT_EQ(main->batchFitResults[1].fileFormat, 1);
}

TEST_F(BatchWindowFixture, StoredBatchIsShownAgainPairedByFileName)
{
    main->powderPatterns.front()->patternFlags = {0, 0, 0, 0, 1};
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("a.dat", 10), file("b.dat", 20)}, 1);
    w->sortBy("Tsamp descending");
    QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton);
    fitfixture::answering([&] { w->close(); }, QMessageBox::Yes);
    ASSERT_EQ(main->batchFitResults.size(), 2u);
    // An unreadable file first: the others must still meet their own records.
    std::vector<ErrorPos> stored = main->batchFitResults;
    ErrorPos lost = stored.front();
    lost.fileName = dir.filePath("gone.dat");
    stored.insert(stored.begin(), lost);
    main->batchFitResults = stored;
    QStringList shown;
    BatchFit_window* again = nullptr;
    shown = fitfixture::answering([&] { again = open(); });
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(shown.size(), 1); // names gone.dat
    EXPECT_EQ(rows(again), QStringList({"b.dat (Tsamp = 20 K)", "a.dat (Tsamp = 10 K)"}));
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(again->series.result(k).refined()) << k;
        EXPECT_EQ(again->series.result(k).record.fileName, again->series.pattern(k).file);
        EXPECT_EQ(again->series.result(k).record.values, stored[size_t(k) + 1].values);
    }
    const auto boxes = fitfixture::answering([&] { again->close(); });
    EXPECT_TRUE(boxes.isEmpty()); // nothing new to hand over
}

// Stored results are loaded again (a progress dialog) once the window is open; a close, Esc or deletion
// given at its first pass waits until it has returned, the window goes (or hides), and the stored results
// stay as stored. (Their calculation refines nothing and lets no events through.)
TEST_F(BatchWindowFixture, StoredResultsOutliveEachEndingGivenAtTheFirstPassOfTheirLoading)
{
    main->powderPatterns.front()->patternFlags = {0, 0, 0, 0, 1};
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("a.dat", 10), file("b.dat", 20)}, 1);
    const QStringList refused =
        fitfixture::answering([&] { QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton); });
    ASSERT_TRUE(refused.isEmpty()) << refused.join('\n').toStdString();
    fitfixture::answering([&] { w->close(); }, QMessageBox::Yes);
    const std::vector<ErrorPos> stored = main->batchFitResults;
    ASSERT_EQ(stored.size(), 2u);
    for (const WindowEnding& ending : windowEndings()) {
        SCOPED_TRACE(ending.name);
        QPointer<QWidget> calculating;
        {
            AtFirstPass at([&](QWidget& window) {
                calculating = &window;
                ending.give(window);
            });
            fitfixture::answering([&] { open(); }, QMessageBox::No);
            EXPECT_TRUE(at.done);
        }
        fitfixture::answering(settleEndings, QMessageBox::No);
        EXPECT_TRUE(!calculating || !calculating->isVisible()) << "the window stays";
        ASSERT_EQ(main->batchFitResults.size(), stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(main->batchFitResults[i].values, stored[i].values) << i;
        delete calculating.data(); // Esc only hides it here
    }
}

// Exporting the plot of every pattern shows each in turn and lets events through before writing it; a
// close, Esc or deletion given at the first such pass waits until the loop has stopped, and no file is
// written once it is known (a deletion is, as it is delivered, a pass later).
TEST_F(BatchWindowFixture, ExportingEveryPatternStopsAtAnEndingGivenBetweenThePatterns)
{
    const WhenShown<QInputDialog> every([](QInputDialog& in) {
        in.setTextValue("all patterns");
        in.accept();
    });
    for (const WindowEnding& ending : windowEndings()) {
        SCOPED_TRACE(ending.name);
        const QPointer<BatchFit_window> w = open();
        ASSERT_TRUE(w);
        w->loadFiles({file("a.dat", 10), file("b.dat", 20), file("c.dat", 30)}, 1);
        const QString name = dir.filePath(QString("plots_%1.pdf").arg(ending.name));
        w->fileQuestion.askFileName = [name](const QString&, const QString&, const QString&, bool) { return name; };
        ASSERT_TRUE(atFirstPassWhere([&w] { return w && windowlife::calculating(*w); }, [&] { ending.give(*w); }, [&] {
            boxesShownBy([&] { QTest::mouseClick(w->findChild<QPushButton*>("exportButton"), Qt::LeftButton); },
                         QMessageBox::No);
        }));
        boxesShownBy(settleEndings, QMessageBox::No);
        EXPECT_TRUE(!w || !w->isVisible()) << "the window stays";
        const int written = std::string(ending.name) == "Deletion" ? 1 : 0;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(QFile::exists(batchfit::patternPdfName(name, i)), i < written) << i;
        delete w.data(); // Esc only hides it here
    }
}

// A batch with nothing to fit says why and changes nothing, as the fit window refuses such a fit: with no
// parameter free the run is refused before it starts; a pattern with only its scale free and no reflection
// in its range (2theta from 1 to 3 degrees: d above 19 A at a wavelength of 1 A) is not refined, while
// the others are.
TEST_F(BatchWindowFixture, NothingToFitIsSaidAndChangesNothing)
{
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    const QString low = dir.filePath("low.dat");
    ASSERT_TRUE(batchtest::writeXySigma(low, 15, 15, 15, 40, 1.0, 0.05));
    w->loadFiles({file("a.dat", 10), low}, 1);
    ASSERT_EQ(w->series.size(), 2);
    ASSERT_TRUE(w->series.pattern(1).nuclearReflections.empty() || w->series.pattern(1).nuclearReflections[0].empty());
    auto* fit = w->findChild<QPushButton*>("fitButton");
    auto* log = w->findChild<QTextEdit*>("fitOutput");
    const QString before = log->toPlainText();
    const auto boxes = boxesShownBy([&] { QTest::mouseClick(fit, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_TRUE(boxes[0].text.startsWith("Nothing to refine: no parameter is ticked")) << boxes[0].text.toStdString();
    EXPECT_EQ(log->toPlainText(), before);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(w->series.result(k).outcome, batchfit::Outcome::NotRun) << k;
    w->close();

    main->powderPatterns.front()->patternFlags = {0, 0, 0, 0, 1}; // the scale
    w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("a.dat", 10), low}, 1);
    log = w->findChild<QTextEdit*>("fitOutput");
    const double scale = w->series.pattern(1).scale;
    const QVector<double> calculated = w->series.pattern(1).yCalc;
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton); })
                    .empty());
    EXPECT_EQ(w->series.result(0).outcome, batchfit::Outcome::Converged) << log->toPlainText().toStdString();
    EXPECT_EQ(w->series.result(1).outcome, batchfit::Outcome::NotRun);
    EXPECT_EQ(w->series.pattern(1).scale, scale);
    EXPECT_EQ(w->series.pattern(1).yCalc, calculated);
    const QString said = log->toPlainText();
    EXPECT_TRUE(said.contains("Pattern not refined: Powder pattern 2 (low.dat) has no reflection in its range"))
        << said.toStdString();
    EXPECT_EQ(said.count("Fitting pattern"), 2);
    EXPECT_FALSE(said.contains("nan", Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_EQ(said.count("Fit converged after"), 1) << said.toStdString(); // the summary of a.dat alone
    EXPECT_EQ(rows(w), QStringList({"a.dat", "low.dat"}));
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
}

// A ticked single-crystal scale with the structure refined: the batch holds it at its value and says so
// once, as the fit window does for a run without intensity data; ticked alone, it leaves nothing to refine.
TEST_F(BatchWindowFixture, ATickedSingleCrystalScaleIsHeldAndSaidSo)
{
    main->refineNuclear = true;
    main->phases.front()->scale = {0.8};
    main->phases.front()->scaleRefine = {1};
    const QString warning = "Warning: scale1 is not refined: powder patterns cannot determine it (each has its "
                            "own scale); it is held at 0.8.";
    BatchFit_window* w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("a.dat", 10), file("b.dat", 20)}, 1);
    auto* fit = w->findChild<QPushButton*>("fitButton");
    auto* log = w->findChild<QTextEdit*>("fitOutput");
    const auto boxes = boxesShownBy([&] { QTest::mouseClick(fit, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_TRUE(boxes[0].text.startsWith("Nothing to refine")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(warning)) << boxes[0].text.toStdString();
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(w->series.result(k).outcome, batchfit::Outcome::NotRun) << k;
    w->close();

    main->powderPatterns.front()->patternFlags = {0, 0, 0, 0, 1}; // and the pattern's scale
    w = open();
    ASSERT_NE(w, nullptr);
    w->loadFiles({file("a.dat", 10), file("b.dat", 20)}, 1);
    log = w->findChild<QTextEdit*>("fitOutput");
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton); })
                    .empty());
    const QString said = log->toPlainText();
    EXPECT_EQ(said.count(warning), 1) << said.toStdString();
    EXPECT_FALSE(said.contains("Not refined, as the model takes them")) << said.toStdString();
    // The layout the window refined with, laid out once more from the model.
    const batchfit::BatchVector layout =
        batchfit::batchVector(main->phasePointers(), *main->powderPatterns.front(), true);
    ASSERT_EQ(layout.heldOut.size(), 1u);
    for (int k = 0; k < 2; ++k) {
        const batchfit::PatternResult& r = w->series.result(k);
        ASSERT_EQ(r.outcome, batchfit::Outcome::Converged) << k;
        EXPECT_EQ(r.record.refined, layout.flags); // the record keeps the tick
        EXPECT_EQ(r.record.values(layout.heldOut[0]), 0.8);
    }
    EXPECT_EQ(main->phases.front()->scale, std::vector<double>{0.8});
    EXPECT_EQ(main->phases.front()->scaleRefine, std::vector<int>{1});
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
}
