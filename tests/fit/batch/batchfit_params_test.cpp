// The batch window's parameter table and parameter plot driven as a person would: a CsCl model, five
// pattern files calculated from it with known cells, Fit batch, then the table, the plot and the export.
#include "batch/batchfit_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <gtest/gtest.h>
#include <cmath>

#include "fit_fixture.h"
#include "fit_test_host.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "powder_test_helpers.h"
#include "qcustomplot.h"
#include "widgets/customplotzoom.h"

namespace {

// Paired by index with kTsamp. Sorted by Tsamp the cells read 4.118, 4.124, 4.127, 4.121, 4.115,
// which is not monotonic, so a row paired with the wrong file shows up.
const double kCells[] = {4.115, 4.118, 4.121, 4.124, 4.127};
const double kTsamp[] = {50, 10, 40, 20, 30}; // loaded out of order, sorted by Tsamp

// A value with its uncertainty in parenthesis notation, "4.1180(3)".
struct Shown
{
    double value = 0, su = 0;
};

// Text that does not match, such as an empty cell, comes back as 0 with su 0; a check for su above
// 0 therefore also catches unreadable text.
Shown parse(const QString& text)
{
    const QRegularExpressionMatch m = QRegularExpression("^(-?\\d+)(?:\\.(\\d+))?\\((\\d+)\\)$").match(text);
    Shown s;
    if (!m.hasMatch()) return s;
    const QString decimals = m.captured(2);
    s.value = (m.captured(1) + "." + (decimals.isEmpty() ? "0" : decimals)).toDouble();
    // The bracketed digits count in units of the last decimal: "4.1180(3)" has four decimals, so
    // su is 3 x 0.0001 = 0.0003.
    s.su = m.captured(3).toDouble() * std::pow(10.0, -decimals.size());
    return s;
}

struct BatchParamsFixture : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<FitTestHost> main = fitfixture::host(false);
    // Points at the pattern put into main->powderPatterns, kept here so that file() can copy it.
    PowderPattern* stored = nullptr;

    void SetUp() override
    {
        // The phase is replaced before the pattern is built, because stored->phases takes pointers
        // to the phases main holds at that moment.
        main->phases.clear();
        main->phases.push_back(csclPhase(4.12));
        // With the structure held, the ticked cell and scale are what the run refines, which fixes
        // the row numbers the tests use.
        main->refineNuclear = false;
        stored = new PowderPattern(20.0, 90.0, 0.1);
        stored->source = "neutron";
        // Equal wavelengths and a ratio of 0 leave a single line per reflection.
        stored->lambda = stored->lambda2 = 1.5;
        stored->ratio = 0.0;
        appendPhaseEntry(*stored, 0);
        stored->a[0] = stored->b[0] = stored->c[0] = 4.12;
        stored->w[0] = 0.05;
        stored->phases = main->phasePointers();
        stored->scale = 2.0;
        stored->backgroundType = 0;
        stored->phaseFlags[0][0] = 1;         // a (b and c follow by the cubic tie)
        stored->patternFlags = {0, 0, 0, 0, 1}; // scale
        stored->file = dir.filePath("stored.dat");
        main->fitWeight = 50;
        main->powderPatterns.push_back(stored);
    }

    // The stored pattern's calculation with cell a, as an "x y sigma" file with a TEMP line.
    QString file(double a, double tsamp)
    {
        // Works on a copy, so the stored pattern keeps its cell of 4.12 as the starting point of
        // the fits.
        PowderPattern p(*stored);
        // The cell is set before the reflections are built, since their positions depend on it.
        p.a[0] = p.b[0] = p.c[0] = a;
        p.initReflections();
        p.calcReflections();
        p.calcMu();
        p.calcBackground();
        p.calcPattern();
        const QString path = dir.filePath(QString("T%1.dat").arg(tsamp));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&f);
        // QTextStream writes 6 significant digits by default; that rounding would add misfit to
        // data meant to match the model closely.
        out.setRealNumberPrecision(10);
        out << "XYDATA synthetic\nTEMP " << tsamp << ' ' << tsamp << ' ' << tsamp << "\n";
        // The added 1 keeps sigma above zero where the calculated intensity is 0; an intensity of
        // 99 gets a sigma of 2.
        for (int i = 0; i < p.x.size(); ++i)
            out << p.x[i] << ' ' << p.yCalc[i] << ' ' << std::sqrt(p.yCalc[i] + 1.0) * 0.2 << "\n";
        return path;
    }

    // Opens the window, loads the five files, sorts and fits. Any message box on the way is a test
    // failure. Returns null if no window opened, so callers assert on the result before using it.
    BatchFit_window* openAndRun()
    {
        QStringList shown = fitfixture::answering([&] { main->on_actionBatch_fit_triggered(); });
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        BatchFit_window* w = main->batchFitWindow;
        if (!w) return nullptr;
        QStringList files;
        for (int k = 0; k < 5; ++k)
            files << file(kCells[k], kTsamp[k]);
        shown = fitfixture::answering([&] {
            w->loadFiles(files, 1);
            // Sorted before the fit, so place k in the list, in the results and in cellAt(k) means
            // the same pattern.
            w->sortBy("Tsamp ascending");
            QTest::mouseClick(w->findChild<QPushButton*>("fitButton"), Qt::LeftButton);
        });
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        return w;
    }

    static QTableWidget* table(BatchFit_window* w) { return w->findChild<QTableWidget*>("fitParams"); }
    // The check box sits inside a container widget in the cell, so it is looked up as a child.
    // Column 2 is Plot 1 (left axis), column 3 the right axis.
    static QCheckBox* box(BatchFit_window* w, int row, int column)
    {
        return table(w)->cellWidget(row, column)->findChild<QCheckBox*>();
    }
    static QString label(BatchFit_window* w, int row)
    {
        return qobject_cast<QLabel*>(table(w)->cellWidget(row, 0))->text();
    }
    // A real click toggles the box, so calling this a second time on the same box unticks it.
    static void check(QCheckBox* b)
    {
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // The cell sorted into place k: Tsamp 10, 20, 30, 40, 50.
    static double cellAt(int k)
    {
        // Place 0 looks for Tsamp 10, found at index 1, and gives 4.118.
        for (int i = 0; i < 5; ++i)
            if (kTsamp[i] == 10.0 * (k + 1)) return kCells[i];
        return 0;
    }
};

} // namespace

TEST_F(BatchParamsFixture, TableShowsTheSelectedPatternsRefinedValues)
{
    BatchFit_window* w = openAndRun();
    ASSERT_NE(w, nullptr);
    QTableWidget* t = table(w);
    ASSERT_EQ(t->columnCount(), 10);
    ASSERT_EQ(t->rowCount(), 5); // a, scale, chi-square, RF, RF,mag
    EXPECT_EQ(t->horizontalHeaderItem(9)->text(), "Legend");
    EXPECT_EQ(label(w, 0), " a ");
    EXPECT_EQ(label(w, 1), " scale ");
    EXPECT_EQ(label(w, 2), QString(" ") + QChar(0x03C7) + "2 ");
    EXPECT_EQ(label(w, 3), " RF ");
    EXPECT_EQ(label(w, 4), " RF,mag ");
    auto* list = w->findChild<QListWidget*>("loadedFiles");
    EXPECT_EQ(list->currentRow(), 4); // the view followed the run to its last pattern
    for (int k = 0; k < 5; ++k) {
        // Selecting a file refills the value column, so the texts are read again after each change
        // of row.
        list->setCurrentRow(k);
        const Shown a = parse(t->item(0, 1)->text());
        ASSERT_GT(a.su, 0.0) << t->item(0, 1)->text().toStdString();
        // The allowance follows the shown uncertainty: with su 0.0003 the value may be off by
        // 0.0009, less than the 0.003 between neighbouring cells.
        EXPECT_NEAR(a.value, cellAt(k), 3 * a.su + 1e-9) << k;
        const Shown scale = parse(t->item(1, 1)->text());
        EXPECT_NEAR(scale.value, 2.0, 3 * scale.su + 1e-9) << k;
        // Calculated data with uncertainties of 0.2 sqrt(y + 1) refine to a small reduced chi-square.
        EXPECT_LT(t->item(2, 1)->text().toDouble(), 1e-3) << k;
        EXPECT_FALSE(t->item(3, 1)->text().isEmpty());
    }
    // The pattern view marks the reflections of the phase between the data and the difference curve.
    auto* view = w->findChild<CustomPlotZoom*>("fitPlot");
    // -1 stands for "not found"; the assertions after the loop stop the test before it is used as
    // a graph index.
    int marks = -1, difference = -1;
    for (const auto& kind : view->graphKinds) {
        if (kind.second == "POWlab") marks = kind.first;
        if (kind.second == "POWdif") difference = kind.first;
    }
    ASSERT_GE(marks, 0);
    ASSERT_GE(difference, 0);
    QCPGraph* m = view->graph(marks);
    ASSERT_GT(m->dataCount(), 3);
    EXPECT_EQ(m->name(), "peak position");
    EXPECT_GT(m->data()->at(0)->value, view->powderDifOffset);
    // Closing with fresh results asks whether to save them; No leaves the model's stored batch
    // alone.
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
}

TEST_F(BatchParamsFixture, PlotDrawsTheCheckedRowsAgainstTheSeriesVariable)
{
    BatchFit_window* w = openAndRun();
    ASSERT_NE(w, nullptr);
    auto* plot = w->findChild<QCustomPlot*>("paramPlot");
    EXPECT_EQ(plot->graphCount(), 0);
    EXPECT_FALSE(plot->xAxis->visible());
    check(box(w, 0, 2)); // Plot 1 of a
    ASSERT_EQ(plot->graphCount(), 1);
    QCPGraph* g = plot->graph(0);
    ASSERT_EQ(g->dataCount(), 5);
    for (int k = 0; k < 5; ++k) {
        // The points run in Tsamp order, 10 to 50, not in the order the files were loaded.
        EXPECT_DOUBLE_EQ(g->data()->at(k)->key, 10.0 * (k + 1));
        EXPECT_NEAR(g->data()->at(k)->value, cellAt(k), 1e-4);
    }
    EXPECT_EQ(plot->xAxis->label(), "Tsamp");
    EXPECT_EQ(plot->yAxis->label(), " a ");
    EXPECT_EQ(g->name(), " a ");
    auto* legend = qobject_cast<QLineEdit*>(table(w)->cellWidget(0, 9));
    ASSERT_NE(legend, nullptr);
    QTest::keyClicks(legend, "fit A");
    // The name follows the typing itself, with no Enter or change of focus.
    EXPECT_EQ(g->name(), " fit A");
    EXPECT_NEAR(plot->xAxis->range().lower, 8.0, 1e-9); // 10 - 0.05 x 40
    EXPECT_NEAR(plot->xAxis->range().upper, 52.0, 1e-9);

    // Error bars carry the uncertainties the table shows.
    QTest::mouseClick(w->findChild<QPushButton*>("sigmaButton"), Qt::LeftButton);
    // Error bars are plottables but not graphs in QCustomPlot, so they are searched for here and
    // do not raise the graphCount() checked further down.
    QCPErrorBars* bars = nullptr;
    for (int i = 0; i < plot->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPErrorBars*>(plot->plottable(i))) bars = b;
    ASSERT_NE(bars, nullptr);
    auto* list = w->findChild<QListWidget*>("loadedFiles");
    for (int k = 0; k < 5; ++k) {
        list->setCurrentRow(k);
        const Shown a = parse(table(w)->item(0, 1)->text());
        const double e = bars->data()->at(k).errorPlus;
        EXPECT_GT(e, 0.0);
        // Half of su covers the rounding to one digit: a shown 0.0003 stands for 0.00025 to
        // 0.00035.
        EXPECT_NEAR(e, a.su, std::max(0.5 * a.su, 1e-12)) << k; // the table rounds to its last digit
    }

    // Another parameter: the scale on the right axis, the cell taken off.
    check(box(w, 1, 3));
    ASSERT_EQ(plot->graphCount(), 2);
    EXPECT_EQ(plot->graph(1)->valueAxis(), plot->yAxis2);
    // The second click on this box takes the curve of a away, and the scale's curve moves from
    // graph 1 to graph 0.
    check(box(w, 0, 2));
    ASSERT_EQ(plot->graphCount(), 1);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(plot->graph(0)->data()->at(k)->value, 2.0, 1e-3);
    EXPECT_EQ(plot->yAxis2->label(), " scale ");
    // Plot 1 on the same row moves it to the left axis.
    check(box(w, 1, 2));
    // A row belongs to one axis at a time: ticking the left box clears the right one, and the
    // curve count stays at 1.
    EXPECT_FALSE(box(w, 1, 3)->isChecked());
    ASSERT_EQ(plot->graphCount(), 1);
    EXPECT_EQ(plot->graph(0)->valueAxis(), plot->yAxis);
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
}

TEST_F(BatchParamsFixture, AsciiExportHoldsThePlottedCurves)
{
    BatchFit_window* w = openAndRun();
    ASSERT_NE(w, nullptr);
    check(box(w, 0, 2));
    // Row 2 is the chi-square, a row without an uncertainty of its own.
    check(box(w, 2, 2));
    auto* plot = w->findChild<QCustomPlot*>("paramPlot");
    ASSERT_EQ(plot->graphCount(), 2);
    const QString path = dir.filePath("params.dat");
    QString why;
    ASSERT_TRUE(w->writeAscii(path, &why)) << why.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // A title line, the column headings and one line for each of the five patterns.
    ASSERT_EQ(lines.size(), 7);
    // simplified() folds the padding between columns into single spaces, so the widths are not
    // tested.
    EXPECT_EQ(lines[1].simplified(), QString("Tsamp a sigma ") + QChar(0x03C7) + "2 sigma");
    for (int k = 0; k < 5; ++k) {
        const QStringList fields = lines[k + 2].simplified().split(' ');
        ASSERT_EQ(fields.size(), 5);
        EXPECT_DOUBLE_EQ(fields[0].toDouble(), 10.0 * (k + 1));
        // The tolerance is half a unit of the fifth decimal, room for the rounding in the file.
        EXPECT_NEAR(fields[1].toDouble(), plot->graph(0)->data()->at(k)->value, 5e-6);
        EXPECT_NEAR(fields[3].toDouble(), plot->graph(1)->data()->at(k)->value, 5e-6);
        // The chi-square still gets a sigma column, filled with 0, so that each curve takes two
        // columns.
        EXPECT_EQ(fields[4].toDouble(), 0.0);
    }
    fitfixture::answering([&] { w->close(); }, QMessageBox::No);
}

TEST_F(BatchParamsFixture, StoredBatchShowsItsChiSquareAgain)
{
    BatchFit_window* w = openAndRun();
    ASSERT_NE(w, nullptr);
    std::vector<double> chi;
    // Read before closing, because the window and its series are not to be used afterwards.
    for (int k = 0; k < 5; ++k)
        chi.push_back(w->series.result(k).record.reducedChiSquare);
    // Yes hands the records over to main->batchFitResults, from which the next window is filled.
    fitfixture::answering([&] { w->close(); }, QMessageBox::Yes);
    ASSERT_EQ(main->batchFitResults.size(), 5u);
    // The sample file keeps values and uncertainties only.
    for (ErrorPos& e : main->batchFitResults) {
        // With these cleared, a chi-square in the reopened table has to come from a new
        // calculation.
        e.chiSquare = e.reducedChiSquare = 0;
        e.RfPowder.clear();
        e.RfmagPowder.clear();
    }
    main->on_actionBatch_fit_triggered();
    BatchFit_window* again = main->batchFitWindow;
    ASSERT_NE(again, nullptr);
    QTableWidget* t = table(again);
    ASSERT_EQ(t->rowCount(), 5);
    auto* list = again->findChild<QListWidget*>("loadedFiles");
    for (int k = 0; k < 5; ++k) {
        // The table shows rounded text, hence the relative tolerance of 1e-5; the small constant
        // covers a chi-square near 0.
        list->setCurrentRow(k);
        // The stored values on the same pattern give the chi-square of the run again.
        EXPECT_NEAR(t->item(2, 1)->text().toDouble(), chi[size_t(k)], 1e-5 * chi[size_t(k)] + 1e-12) << k;
        EXPECT_NEAR(parse(t->item(0, 1)->text()).value, cellAt(k), 1e-3);
    }
    // Showing a stored batch again produces nothing new to save, so closing asks no question.
    EXPECT_TRUE(fitfixture::answering([&] { again->close(); }).isEmpty());
}
