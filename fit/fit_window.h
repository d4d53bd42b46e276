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

#include "model/powderpattern.h"

#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class CustomComboBox;
class CustomDoubleSpinBox;
class GLWidget;
class QCPBars;
class QCPItemRect;
class QCPItemText;
class QLabel;
class QPushButton;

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
    // The pattern list is session->patterns(); the calculations are patternpanel:: (pattern_panel_calc.h).
    std::vector<CustomDoubleSpinBox*> exclRegMin, exclRegMax; // the excluded-region table's boxes
    std::vector<QLabel*> bgrLabels;                           // row labels of the coefficient models
    std::vector<QCPItemRect*> exclRects;                      // one per region of the shown pattern
    QCPBars* observedSatelliteBars = nullptr;
    QCPBars* calculatedSatelliteBars = nullptr;
    int currentPatternRow = 0;
    QString lastPath;
    QWidget* patternPlotHost = nullptr; // between patternPlot and its frame: the plot's owner
    // Adds a pattern to the window: `stored` for a working copy the session made of a stored pattern
    // (already in the session), else a pattern just read (the session takes it).
    void addPowderData(PowderPattern* pattern, bool equalWeights, bool stored);
    PowderPattern* shownPattern() const; // null without patterns
    void doPatternSequence(PowderPattern* pattern, bool newReflections);
    void setPatternValues(PowderPattern* pattern, QObject* sender);
    void readPatternValues(PowderPattern* pattern);
    void applyPatternConstraints();
    void toggleLatticeConstraints();
    void toggleKvecConstraints();
    void togglePatternMagneticValues(bool on);
    void toggleLabels(const QString& source, bool constantWavelength);
    void plot_pattern(PowderPattern* pattern);
    void keepZoom(PowderPattern* pattern);
    void createBgrTable();
    void checkBgrPoints();
    void rebuildExclTable();
    void addBgrPoint(double x, double counts, int flag, bool sorted);
    void deleteBgrPoint(int i);
    void modifyBgrPoint(int i, double x, double counts);
    void reorderBgrPoints();
    void addExclRegion(PowderPattern::Range range, bool show);
    void modifyExclRegion(int i, double x, const QString& end);
    void deleteExclRegion(double x);
    void addSatellite(double x);
    void modifySatellite(int i, double x);
    void removeSatellite(int i);
    void plotSatellites(bool show);
    void patternValueChangedBy(QObject* sender);
    void showStoredPatterns();
    void patternPhaseChosen(int index);
    void setBoundaryBoxes(PowderPattern* pattern, bool crossLimits);
    void applyRegions(PowderPattern* pattern); // the split at the excluded regions, no recalculation
    void placeRegionRects();
    void keepZoomX(PowderPattern* pattern);

    // ---- fit run and results: Fit, Stop, report, result plots, Undo, Accept, exports (fit_window_run*.cpp)

signals:
    // A family's central slot ran (its edit reached the model).
    void crystalModelEdited();
    void patternEdited();
    void formFactorPanelEdited();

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
    void on_loadPatternDat_clicked();
    void on_patternFileName_currentIndexChanged(int index);
    void on_latticeA_valueChanged(double value);
    void on_latticeAlpha_valueChanged(double value);
    void on_qx_valueChanged(double value);
    void on_bgrSelect_clicked(bool checked);
    void on_excludedRegionsSelect_clicked(bool checked);
    void on_satelliteSelect_clicked(bool checked);
    void on_xAxis_clicked();
    void on_tthMin_valueChanged(double value);
    void on_tthMax_valueChanged(double value);
    void on_ymin_valueChanged(double value);
    void on_ymax_valueChanged(double value);
    void on_legendButton_clicked(bool checked);
    void on_chiButton_clicked(bool checked);
    void on_gridButton_clicked(bool checked);
    void on_savePattern_clicked();
    void on_exportButton_clicked();
    void patternSection_customContextMenuRequested(const QPoint& pos);
    void lambda_customContextMenuRequested(const QPoint& pos);
    void boundaries_customContextMenuRequested(const QPoint& pos);
    void nucMagContribution_customContextMenuRequested(const QPoint& pos);
    void setConfiguration();
    void setPatternConstraint(bool checked);
    void setBackgroundType();
    void setXrayLambda();
    void setContributionType(bool checked);
    void resetPatternBoundaries();
    void onbgr2th_valueChanged(double value);
    void onbgrCounts_valueChanged(double value);
    void onexclRegMin_valueChanged(double value);
    void onexclRegMax_valueChanged(double value);
    void on_puremagPowder_clicked(bool checked);

public slots: // fit run and results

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
};
