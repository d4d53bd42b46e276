// The cell finder driven as a person would: a pattern editor on a document's host with a pattern whose
// picked peaks come from a known cell, the editor's "Cell" button, "Find cell", a result row, a cell
// box edited, Cancel.
#include "tools/cellfinder/cellfinder_window.h"
#include "ui_cellfinder_window.h"

#include "tools/powder/patterneditor_window.h"
#include "ui_patterneditor_window.h"

#include "message_boxes.h"
#include "project_host.h"
#include "model/powderpattern.h"
#include "widget_test_support.h"
#include "widgets/customwidgets.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QScrollBar>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The lowest resolved 2theta positions (degrees) of a primitive orthorhombic cell, from
// 1/d^2 = h^2/a^2 + k^2/b^2 + l^2/c^2 and Bragg's law.
std::vector<double> orthorhombicPeaks(double a, double b, double c, double lambda, int count)
{
    std::set<double> positions;
    for (int h = 0; h <= 8; ++h)
        for (int k = 0; k <= 8; ++k)
            for (int l = 0; l <= 8; ++l) {
                if (h + k + l == 0) continue;
                const double s = lambda * std::sqrt(h * h / (a * a) + k * k / (b * b) + l * l / (c * c)) / 2.0;
                if (s < 1.0) positions.insert(std::round(1e6 * 2.0 * std::asin(s) * 180.0 / kPi) / 1e6);
            }
    std::vector<double> out;
    for (double p : positions) {
        if (p > 85.0) break;
        if (!out.empty() && p - out.back() < 0.05) continue;
        out.push_back(p);
        if (int(out.size()) == count) break;
    }
    return out;
}

class CellFinderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        host = std::make_unique<ProjectHost>();
        // As the main window's action opens it.
        editor = new PatternEditor_window(host.get());
        editor->show();
        editor->raise();
        editor->activateWindow();
        // A flat pattern from 5 to 90 degrees in the plain "x y sigma" format.
        const QString file = dir.filePath(QStringLiteral("p.dat"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&f);
        out << "XYDATA test pattern\nTEMP 10 11 12\n";
        for (int j = 0; j <= 1700; ++j)
            out << QString::asprintf("%.3f %.3f %.3f\n", 5.0 + 0.05 * j, 100.0 + j % 7, 10.0);
        f.close();
        editor->loadFiles(1, {file});
        ASSERT_EQ(editor->patterns.size(), 1u);
    }
    // Switches the editor's cell-finder mode on by its button.
    CellFinder_window* openFinder()
    {
        EXPECT_TRUE(editor->ui->cellFinderButton->isVisible());
        EXPECT_TRUE(editor->ui->cellFinderButton->isEnabled());
        QTest::mouseClick(editor->ui->cellFinderButton, Qt::LeftButton);
        return editor->cellFinder;
    }
    static void onlyOrthorhombic(CellFinder_window* w)
    {
        for (QCheckBox* c : {w->ui->triclinic, w->ui->monoclinic, w->ui->rhombohedral, w->ui->hexagonal, w->ui->cubic})
            c->setChecked(false);
        w->ui->orthorhombic->setChecked(true);
        w->ui->abcMin->setValue(3.5);
        w->ui->abcMax->setValue(8.0);
        w->ui->abcStep->setValue(0.25);
    }
    QTemporaryDir dir;
    std::unique_ptr<ProjectHost> host;
    PatternEditor_window* editor = nullptr;
};

TEST_F(CellFinderWindow, FindsTheCellOfThePickedPeaksAndShowsIt)
{
    PowderPattern* p = editor->patterns.front();
    ASSERT_GT(p->lambda, 0.0);
    const double a = 4.2, b = 5.6, c = 7.1;
    const std::vector<double> peaks = orthorhombicPeaks(a, b, c, p->lambda, 14);
    ASSERT_GE(peaks.size(), 8u);
    for (double t : peaks)
        editor->addPeak(t); // what a click in the editor's plot does
    CellFinder_window* w = openFinder();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(editor->ui->cellFinderButton->isChecked());
    EXPECT_EQ(w->ui->triclinic->text(), QStringLiteral("triclinic"));
    ASSERT_EQ(w->ui->peaks->rowCount(), int(peaks.size()));
    EXPECT_NEAR(w->observedBoxes[0]->value(), peaks[0], 0.005);
    EXPECT_FALSE(w->ui->cellA->isEnabled());

    onlyOrthorhombic(w);
    QTest::mouseClick(w->ui->findButton, Qt::LeftButton);

    ASSERT_GE(w->ui->results->rowCount(), 1);
    EXPECT_EQ(w->ui->results->rowCount(), int(w->results.size()));
    EXPECT_EQ(w->ui->results->horizontalHeaderItem(0)->text(), "cell parameters");
    EXPECT_EQ(w->ui->results->horizontalHeaderItem(1)->text(), "chisq");
    // The known cell ranks first, and is shown: cell boxes, calculated positions on the peaks, indices.
    EXPECT_EQ(w->currentResult, 0);
    EXPECT_NEAR(w->ui->cellA->value(), a, 1e-3);
    EXPECT_NEAR(w->ui->cellB->value(), b, 1e-3);
    EXPECT_NEAR(w->ui->cellC->value(), c, 1e-3);
    EXPECT_DOUBLE_EQ(w->ui->cellBeta->value(), 90.0);
    EXPECT_LT(w->chisqBoxes[0]->value(), 1e-5);
    EXPECT_TRUE(w->resultLabels[0]->text().contains("4.2")) << w->resultLabels[0]->text().toStdString();
    EXPECT_TRUE(w->resultLabels[0]->text().contains("90.000")) << w->resultLabels[0]->text().toStdString();
    for (size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_NEAR(w->calculatedBoxes[i]->value(), peaks[i], 0.006) << i;
        EXPECT_NEAR(w->differenceBoxes[i]->value(), 0.0, 0.011) << i;
        EXPECT_TRUE(w->hklLabels[i]->text().startsWith('(')) << i;
    }
    // The lowest peak of 4.2 x 5.6 x 7.1 is (0 0 1).
    EXPECT_EQ(w->hklLabels[0]->text(), "(0 0 1)");
    // The rows follow the figure of merit: the cell found first fits best of all.
    for (int j = 1; j < w->ui->results->rowCount(); ++j)
        EXPECT_LE(w->chisqBoxes[0]->value(), w->chisqBoxes[size_t(j)]->value());
    // The calculated bars in the editor's plot sit on the peaks.
    const QMap<double, double> bars = p->calculatedSatellites.front();
    ASSERT_EQ(bars.size(), int(peaks.size()));
    EXPECT_NEAR(bars.firstKey(), peaks.front(), 1e-5);
    EXPECT_NEAR(bars.lastKey(), peaks.back(), 1e-5);
    EXPECT_EQ(editor->ui->patternPlot->bars2->data()->size(), bars.size());

    // A longer a moves the bars of reflections with h != 0 to lower angles; the table keeps the result.
    const double firstCal = w->calculatedBoxes[0]->value();
    w->ui->cellA->setValue(a + 0.1);
    const QMap<double, double>& moved = p->calculatedSatellites.front();
    EXPECT_EQ(moved.size(), int(peaks.size()));
    double before = 0.0, after = 0.0;
    for (double t : bars.keys())
        before += t;
    for (double t : moved.keys())
        after += t;
    EXPECT_LT(after, before - 0.01);
    EXPECT_NEAR(moved.firstKey(), bars.firstKey(), 1e-4); // (0 0 1) stays
    EXPECT_DOUBLE_EQ(w->calculatedBoxes[0]->value(), firstCal);

    // The parameter slider moves the cell box that has the focus by up to 5 %, the bars follow, the table
    // keeps the result; a typed value is the slider's new base and puts it back to the middle.
    w->ui->cellA->setValue(a);
    const QMap<double, double> atTruth = p->calculatedSatellites.front();
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(w->ui->cellC, &focus);
    EXPECT_EQ(w->selectedParameter, 2);
    ASSERT_TRUE(w->ui->paramSlider->isEnabled());
    w->ui->paramSlider->setValue(100);
    EXPECT_NEAR(w->ui->cellC->value(), c * 1.05, 1e-3);
    EXPECT_NEAR(w->ui->cellA->value(), a, 1e-9);
    // (0 0 1) is the lowest peak: at c 5 % longer its bar lies at 2 asin(lambda / (2 * 1.05 c))
    const double lowest = 2 * std::asin(p->lambda / (2 * c * 1.05)) * 180 / kPi;
    EXPECT_NEAR(p->calculatedSatellites.front().firstKey(), lowest, 1e-3);
    EXPECT_LT(p->calculatedSatellites.front().firstKey(), atTruth.firstKey());
    EXPECT_DOUBLE_EQ(w->calculatedBoxes[0]->value(), firstCal);
    w->ui->paramSlider->setValue(-100);
    EXPECT_NEAR(w->ui->cellC->value(), c * 0.95, 1e-3); // about the same base
    w->ui->cellC->setValue(7.0);
    EXPECT_EQ(w->ui->paramSlider->value(), 0);
    EXPECT_DOUBLE_EQ(w->parameterBase, 7.0);
    w->ui->paramSlider->setValue(20);
    EXPECT_NEAR(w->ui->cellC->value(), 7.0 * 1.01, 1e-3);
    w->ui->cellC->setValue(c);

    // At the form's size chi-square is in sight: the results need no sideways scrolling.
    w->resize(880, 699);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->ui->results->horizontalScrollBar()->maximum(), 0);
    QHeaderView* columns = w->ui->results->horizontalHeader();
    EXPECT_LE(columns->sectionViewportPosition(1) + columns->sectionSize(1), w->ui->results->viewport()->width());
    EXPECT_GE(columns->sectionSize(1), w->chisqBoxes[0]->sizeHint().width());

    // A click on the second row's header shows the second result.
    if (w->ui->results->rowCount() > 1) {
        QHeaderView* rows = w->ui->results->verticalHeader();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          QPoint(rows->width() / 2, rows->sectionViewportPosition(1) + rows->sectionSize(1) / 2));
        EXPECT_EQ(w->currentResult, 1);
        EXPECT_NEAR(w->ui->cellA->value(), w->results[1].fit.values(0), 1e-3);
    }

    // Cancel closes the finder and ends the editor's mode; the picked peaks stay in the editor.
    w->resize(900, 720);
    QTest::mouseClick(w->ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(editor->cellFinder, nullptr);
    EXPECT_FALSE(editor->ui->cellFinderButton->isChecked());
    EXPECT_TRUE(p->calculatedSatellites.front().isEmpty());
    EXPECT_EQ(p->observedSatellites.front().size(), int(peaks.size()));
    QSettings settings;
    EXPECT_EQ(settings.value("Quorvex/cellFinderWindowSize").toSize(), QSize(900, 720));

    // Opened again, it has the size it was closed with and a fresh table of the same peaks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CellFinder_window* again = openFinder();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), QSize(900, 720));
    EXPECT_EQ(again->ui->peaks->rowCount(), int(peaks.size()));
    EXPECT_EQ(again->ui->results->rowCount(), 0);
    // The button switches the mode off and closes the finder.
    QTest::mouseClick(editor->ui->cellFinderButton, Qt::LeftButton);
    EXPECT_EQ(editor->cellFinder, nullptr);
    EXPECT_FALSE(again->isVisible());
}

// Too few peaks: a warning with the reason, nothing in the results table.
TEST_F(CellFinderWindow, RefusesTooFewPeaks)
{
    editor->addPeak(20.0);
    editor->addPeak(30.0);
    CellFinder_window* w = openFinder();
    ASSERT_NE(w, nullptr);
    onlyOrthorhombic(w);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(w->ui->findButton, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_TRUE(boxes[0].text.contains("2 peaks")) << boxes[0].text.toStdString();
    EXPECT_EQ(w->ui->results->rowCount(), 0);
    EXPECT_FALSE(w->ui->cellA->isEnabled());
}

// The peak finder slider picks the pattern's maxima in the editor and lists them; a typed position
// moves the peak in the editor and the column stays ascending.
TEST_F(CellFinderWindow, PeakFinderAndTypedPositions)
{
    CellFinder_window* w = openFinder();
    ASSERT_NE(w, nullptr);
    PowderPattern* p = editor->patterns.front();
    w->ui->peakFinderSlider->setValue(100);
    const int n = p->observedSatellites.front().size();
    ASSERT_GE(n, 3);
    EXPECT_EQ(w->ui->numberOfPeaks->text(), QString("%1 peaks found").arg(n));
    ASSERT_EQ(w->ui->peaks->rowCount(), n);
    // Peak 1 typed beyond the last one: the column follows the editor's ascending peaks.
    const double last = w->observedBoxes[size_t(n - 1)]->value();
    w->observedBoxes[0]->setValue(last + 0.5);
    EXPECT_EQ(p->observedSatellites.front().size(), n);
    EXPECT_NEAR(p->observedSatellites.front().lastKey(), last + 0.5, 1e-6);
    for (int i = 1; i < n; ++i)
        EXPECT_LT(w->observedBoxes[size_t(i - 1)]->value(), w->observedBoxes[size_t(i)]->value()) << i;
}

TEST_F(CellFinderWindow, Pictures)
{
    const QString out = qEnvironmentVariable("QUORVEX_SHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "set QUORVEX_SHOT_DIR to write the pictures";
    for (bool dark : {false, true}) {
        host->changePreferences([dark](App_settings& s) { s.darkMode = dark; });
        editor->setStylesheet(dark ? "Purple" : "Blue", dark);
        for (double t : orthorhombicPeaks(4.2, 5.6, 7.1, editor->patterns.front()->lambda, 14))
            editor->addPeak(t);
        CellFinder_window* w = openFinder();
        ASSERT_NE(w, nullptr);
        onlyOrthorhombic(w);
        QTest::mouseClick(w->ui->findButton, Qt::LeftButton);
        QTest::qWait(50);
        w->grab().save(out + (dark ? "/cellfinder_dark.png" : "/cellfinder_light.png"));
        editor->grab().save(out + (dark ? "/cellfinder_editor_dark.png" : "/cellfinder_editor_light.png"));
        QTest::mouseClick(editor->ui->cellFinderButton, Qt::LeftButton);
    }
}

} // namespace
