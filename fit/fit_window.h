#pragma once

// The refinement dialog: its form (fit_window.ui), the wiring of its parameter widgets to the three
// central slots, its theme, header menus and help document, and its working model (a fitsession::Session
// of copies of the main window's phases and patterns). Accept writes the copies back into the main
// window; closing without an accept leaves the main window as it was.
//
// Calling order: the main window's Fit action constructs it with a FitHost and shows it; the window
// reports its close through the host and deletes itself afterwards.

#include "fit_host.h"
#include "fit_session.h"

#include "fit/datasets/rawdata.h"
#include "model/errorpos.h"
#include "model/fitresults.h"
#include "model/parameterstate.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class CustomComboBox;
class CustomDoubleSpinBox;
class GLWidget;
class QCPItemText;
class QLabel;
class QPushButton;
class QShortcut;
namespace fitrun {
struct Input;
struct Prepared;
} // namespace fitrun

namespace Ui {
class Fit_window;
}

class Fit_window : public QDialog
{
    Q_OBJECT

public:
    // `host` is the main window's side; the window owns it.
    Fit_window(QWidget* parent, std::unique_ptr<FitHost> host);
    ~Fit_window() override;

    Ui::Fit_window* ui;
    GLWidget* multipoleView = nullptr;
    std::unique_ptr<fitsession::Session> session;

    // Per-row widgets of the parameter tables: one entry per row, the table's cell widgets own them.
    std::vector<QLabel*> atomLabels, spinLabels, domainLabels, twinLabels, phaseLabels;
    std::vector<CustomDoubleSpinBox*> atomX, atomY, atomZ, atomB, atomOcc;
    std::vector<QCheckBox*> atomXFit, atomYFit, atomZFit, atomBFit, atomOccFit;
    std::vector<CustomDoubleSpinBox*> spinRx, spinRy, spinRz, spinIx, spinIy, spinIz, spinPhase;
    std::vector<QCheckBox*> spinRxFit, spinRyFit, spinRzFit, spinIxFit, spinIyFit, spinIzFit, spinPhaseFit;
    std::vector<CustomDoubleSpinBox*> domainPopulation, twinPopulation, phaseVolume;
    std::vector<QCheckBox*> domainPopulationFit, twinPopulationFit, phaseVolumeFit;
    std::vector<CustomDoubleSpinBox*> scaleFactors, lambdaHalfRatios;
    std::vector<QCheckBox*> scaleFactorFits, lambdaHalfRatioFits;
    std::vector<CustomDoubleSpinBox*> bgrX, bgrY;
    std::vector<QCheckBox*> bgrYFit;
    // The twenty constraint rows, in row order.
    std::vector<CustomComboBox*> constraintP1, constraintP2, constraintRelation;
    std::vector<CustomDoubleSpinBox*> constraintMult, constraintAdd;
    std::vector<QLabel*> constraintTimesLabels, constraintPlusLabels;
    std::vector<QPushButton*> constraintVarious;
    // The fit-flag column of the last header menu (a copy of that list).
    std::vector<QCheckBox*> headerMenuBoxes;

    // Pages taken out of the tab set, put back when they apply.
    QWidget* formFactorTab = nullptr;
    QWidget* atomsTab = nullptr;
    QWidget* patternsTab = nullptr;

    bool darkMode = false;
    bool setupChanged = true;
    bool resultsSaved = true;
    int currentPhase = 0;
    int currentPattern = 0;

    // Connects (true) or disconnects (false) each family to its central slot; connecting twice leaves one
    // connection per widget.
    void connect_signals(bool on);
    void connect_patternSignals(bool on);
    void connect_MPsignals(bool on);

    // The four plots and the eight plot buttons in the light or dark theme of accent `theme`.
    void setStylesheet(const QString& theme, bool dark);

    // Accept: the working model into the main window (refused with a message when its shape changed).
    bool acceptResults();

    // ---- data sets: the Data tab, its menus, editors and viewers (fit_window_data*.cpp)

    // ---- parameters and constraints: Atoms, Moments, Constraints and Form factor tabs
    //      (fit_window_parameters*.cpp)

    // ---- powder panel: the Patterns tab (fit_window_patterns*.cpp)

    // ---- fit run and results: Fit, Stop, report, result plots, Undo, Accept, exports (fit_window_run*.cpp)

    // The measured data sets of a run (the Data tab's loaders fill them) and their kind.
    std::vector<Dataset> polDataSets, intDataSets;
    bool flippingRatioMode = false;
    bool polDataFromListFiles = true;
    // The history of good runs, oldest first; a run's entry joins only once its result was written back,
    // so nothing the refinement writes into can be removed while it runs.
    std::vector<ParameterState> parameterStates;
    // Per entry, the records its data-set lists point at (they live as long as the entry).
    std::vector<std::pair<std::shared_ptr<std::vector<Dataset>>, std::shared_ptr<std::vector<Dataset>>>>
        historyRecords;
    fitresults lastFitResult;      // its values are empty before the first run (and after undoing every run)
    ErrorPos fitResults;           // what Accept hands over
    QStringList fitParameterNames; // of every entry of fitResults
    int fitCount() const { return int(parameterStates.size()); }
    // A refinement is running: only Stop, the log and the plots answer.
    bool fitRunning() const { return runningFit != nullptr; }
    // What a run reads from the window and the working model.
    fitrun::Input runInput() const;
    // The result plot for a data mode: the newest entry, or (previous) the one before it.
    void preparePlot(const QString& dataMode, bool previous);
    void plot_fit(const QString& dataMode, bool previous);
    void plotState(const ParameterState& state);
    // The report of the last run (parameters of the working model with their uncertainties).
    QString prepareFitOutput(const ErrorPos& results) const;
    // Stop asked by the Stop button or by closing.
    bool stopRequested = false;
    // Called by the monitor after every evaluation; shows "evaluation k/n" and keeps the window alive
    // at most every 50 ms.
    void evaluationPoll(int k, int n);
    void keepAlive();

signals:
    // A family's central slot ran (its edit reached the model).
    void crystalModelEdited();
    void patternEdited();
    void formFactorPanelEdited();
    // A fit or an undo wrote values into the working model: the parameter tables show it again.
    void modelWrittenBack();

public slots:
    void parameters_changed();
    void onpatternValueChanged();
    void on_MPparameterChanged();
    void onTableCustomHHeaderContextMenuRequested(const QPoint& pos);
    void checkall();
    void uncheckall();
    void on_pickingRules_clicked();
    void on_acceptButton_clicked();

public slots: // data sets

public slots: // parameters and constraints

public slots: // powder panel

public slots: // fit run and results
    void on_fitButton_clicked();
    void on_undoButton_clicked();
    void on_exportgraph_clicked();
    void on_exportres_clicked();
    void on_textEdit_textChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openSession();
    void buildDensityView();
    void buildFormFactorPlot();
    void buildPhaseRows();
    void buildTableHeaders();
    void collectConstraintRows();
    void setNoDataState();
    void buildWeightsTriangle();
    void setLabelTexts();
    void takeOutTabs();
    void buildPlots();
    void setPlotButtons();
    void buildPatternTables();
    void showFirstPhase();
    void restoreLayout();
    void storeLayout() const;
    void closeViewers();
    void wire(const QStringList& names, const char* slot, bool on);
    template <class W> void wireRows(const std::vector<W*>& list, const char* slot, bool on);
    void setChecks(bool checked);

    std::unique_ptr<FitHost> host;
    QCPItemText* chiText = nullptr;
    std::vector<QCPItemText*> triangleLabels;
    std::unique_ptr<QWidget> placeholderOwner;     // the hidden phase-table widgets of a single phase
    std::unique_ptr<QTemporaryDir> documentFolder; // the picking-rules copy, private to this window
    bool closing = false;

    // ---- fit run and results (fit_window_run.cpp)
    void setUpFitRun();
    void lockForRun(bool on);
    void clearFitPlot();
    void writeRunReport(const fitrun::Prepared& run, const fitresults& r);
    fitrun::Prepared* runningFit = nullptr;
    bool closeAfterRun = false;
    std::vector<std::pair<QPointer<QWidget>, bool>> lockedWidgets;
    QLabel* evaluationLabel = nullptr;
    QShortcut* undoShortcut = nullptr;
    QElapsedTimer pollClock;
};
