#pragma once

#include "tools/powder/qvec_search.h"
#include "tools/powder/satellites_host.h"

#include <Eigen/Dense>
#include <QDialog>
#include <memory>
#include <vector>

class CustomDoubleSpinBox;
class QCloseEvent;
class QKeyEvent;
class QLabel;

namespace Ui {
class satellites_window;
}

// The search of a magnetic phase's propagation vector from satellites picked on a powder pattern of the
// fit window: the satellites of the host's shown pattern and phase, the search (qvec_search.h) on a copy
// of that pattern, its results, one result shown at a time (calculated positions, differences and (hkl) in
// the satellite table, the calculated satellites in the host's plot), q varied by hand, and OK, which
// writes q into the searched pattern through the host. Nothing is written before a result is shown.
//
// Calling order: the fit window creates it (a child, deleted when it closes) with its host, calls
// createTable after every added or removed satellite and modifySatellite after every moved one.
class satellites_window : public QDialog
{
    Q_OBJECT

public:
    satellites_window(QWidget* parent, std::unique_ptr<SatellitesHost> host);
    ~satellites_window() override;

    // The satellite table again from the host's shown pattern and phase.
    void createTable();
    // Satellite i now lies at the measured position x.
    void modifySatellite(int i, double x);
    // Shows result `index` of the last search (ascending chi-square).
    void setCurrentResult(int index);
    // The calculated satellites of the shown result at a hand-set q, drawn by the host.
    void varyQvec(const Eigen::Vector3d& q);

    // The last search and what is shown of it (read by the tests).
    const qvecsearch::Outcome& searchOutcome() const { return outcome; }
    int shownResult() const { return currentResult; }
    int searchedPattern() const { return patternIndex; }
    int searchedPhase() const { return phaseIndex; }
    // The q that OK writes (the boxes show it at three decimals).
    const Eigen::Vector3d& chosen() const { return chosenQ; }

    Ui::satellites_window* ui;

public slots:
    void on_findButton_clicked();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_qSlider_valueChanged(int value);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc closes as Cancel does.
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    // A q box taking the focus becomes the slider's component.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<SatellitesHost> host;
    qvecsearch::Search search; // the working copy of the last search
    qvecsearch::Outcome outcome;
    std::vector<int> bound; // the shown result's reflections in the working copy's list
    std::vector<CustomDoubleSpinBox*> obsBoxes, calBoxes, difBoxes;
    std::vector<QLabel*> hklLabels;
    // The pattern and phase searched; the host's shown ones until the first search.
    int patternIndex = -1, phaseIndex = -1;
    int currentResult = -1;
    int activeComponent = -1;
    double sliderBase = 0;
    Eigen::Vector3d chosenQ = Eigen::Vector3d::Zero();
    bool closing = false;

    CustomDoubleSpinBox* qBox(int component) const;
    void showQ(const Eigen::Vector3d& q);
    void qBoxChanged(int component, double value);
    void obsChanged(int row, double value);
    void showResults();
    double toShown(double measured) const;
};
