#pragma once

#include "cellfinder_calc.h"

#include "model/powderpattern.h"

#include <QDialog>

#include <memory>
#include <vector>

class CellFinderHost;
class CustomDoubleSpinBox;
class QLabel;

namespace Ui {
class CellFinder_window;
}

// The cell finder: proposes unit cells whose reflections fall on the peaks picked in the pattern editor.
// The peak table is a view of the editor's picked peaks; "Find cell" runs the search of
// cellfinder_calc.h with a progress dialog per phase and lists the refined cells by chi-square; a click on
// a result's row header shows it (calculated positions, differences, indices, cell, calculated bars in
// the editor's plot). It changes nothing in the model: only the editor's peaks and bars.
//
// Calling order: the editor constructs it with itself as parent and host and a working copy of its first
// pattern (owned by the window from then on), shows it, and calls createTable whenever its peaks change.
// Closing tells the host, which leaves its cell-finder mode.
class CellFinder_window : public QDialog
{
    Q_OBJECT

public:
    CellFinder_window(QWidget* parent, CellFinderHost* host, std::unique_ptr<PowderPattern> workingCopy);
    ~CellFinder_window() override;

    std::vector<CustomDoubleSpinBox*> observedBoxes, calculatedBoxes, differenceBoxes, chisqBoxes;
    std::vector<QLabel*> resultLabels, hklLabels;
    std::vector<cellfinder::SearchResult> results; // ascending chi-square, as the results table shows them
    int currentResult = -1;                         // the result shown, -1 for none
    int selectedParameter = -1;                     // the cell box the slider moves (a .. gamma), -1 for none
    double parameterBase = 0.0;                     // its value when selected or last typed
    Ui::CellFinder_window* ui;

    // Rebuilds the peak table from the host's picked peaks.
    void createTable();
    // Shows the host's picked peaks again in the observed column (after a peak moved, which may reorder them).
    void refillObserved();
    // What the search reads from the form.
    cellfinder::Grid readGrid() const;
    // Calculated bars for cell p at the shown result's reflections (none without a shown result).
    void varyCell(const cellfinder::Cell& p);

public slots:
    void setCurrentResult(int k);
    void on_findButton_clicked();
    void on_peakFinderSlider_valueChanged(int v);
    void onobs_valueChanged(double v);
    void on_cellParameterChanged(double v);
    void on_buttonBox_rejected();
    // Moves the selected cell box from its base (sliderParameter) and redraws the bars.
    void on_paramSlider_valueChanged(int v);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A cell box taking the focus becomes the one the parameter slider moves.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CellFinderHost* host;
    std::unique_ptr<PowderPattern> pattern; // the working copy
    PowderPattern::PeakFinder peakFinder;
    std::vector<CustomDoubleSpinBox*> cellBoxes() const;
    // The picked peaks' positions on the measured axis, ascending.
    std::vector<double> pickedPeaks() const;
    void fillResults();
    void selectParameter(int j);
    cellfinder::Cell shownCell() const;
};
