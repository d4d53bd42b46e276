#pragma once

// The refinement dialog: its form (fit_window.ui), the wiring of its parameter widgets to the three
// central slots, its theme, header menus and help document, and its working model (a fitsession::Session
// of copies of the main window's phases and patterns). Accept writes what the window changed into the
// main window's phases through the host's model operation; closing without an accept leaves the main
// window as it was. Once the model changes elsewhere, the copies are of the model as it was: a notice
// says so and offers to take up the model, and a run or an Accept asks first.
//
// Calling order: the main window's Fit action constructs it with a FitHost and shows it; the window
// reports its close through the host and deletes itself afterwards.

#include "fit_host.h"
#include "fit_report.h"
#include "fit_session.h"
#include "fit/datasets/datasets_common.h"
#include "fit/datasets/correction.h"
#include "fit/datasets/he3cell.h"
#include "parameters/constraint_rows.h"
#include "parameter_table.h"

#include "model/multipoles.h"

#include "model/powderpattern.h"

#include "fit/datasets/rawdata.h"
#include "model/errorpos.h"
#include "model/fitresults.h"
#include "model/parameterstate.h"

#include "widgets/held_work.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <complex>
#include <memory>
#include <vector>

class CustomComboBox;
class Domain;
class Element;
namespace mpform {
struct Form;
}
class QDoubleSpinBox;
class QStandardItemModel;
class CustomDoubleSpinBox;
class GLWidget;
class QCPBars;
class QCPItemRect;
class QCPItemText;
class QLabel;
class QListWidget;
class QPushButton;
class Fitbaniso_window;
class satellites_window;
class ViewCorrelations_window;
class ViewResults;
struct ViewerResults;
class QShortcut;
namespace fitrun {
struct Input;
struct Prepared;
} // namespace fitrun

class QMessageBox;
class SnapshotNotice;
struct FileQuestion;

namespace Ui {
class Fit_window;
}

class Fit_window : public QDialog, public HeldWork
{
    Q_OBJECT

public:
    // `host` is the main window's side; the window owns it.
    Fit_window(QWidget* parent, std::unique_ptr<FitHost> host);
    ~Fit_window() override;

private:
    // Tests reach the state below through their derived FitWindowUnderTest.
    friend class FitWindowUnderTest;

    // The construction, all of it (see the constructor).
    void build();

    Ui::Fit_window* ui;
    GLWidget* multipoleView = nullptr;
    std::unique_ptr<fitsession::Session> session;

    // The atom and spin tables: items read and written through their rows (columns paramtable::AtomColumn
    // and paramtable::SpinColumn; a number cell's check is its fit flag).
    ParameterRows atomRows, spinRows;
    // Per-row widgets of the other parameter tables: one entry per row, the table's cell widgets own them.
    std::vector<QLabel*> domainLabels, twinLabels, phaseLabels;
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
    // The fits the model took with the last Accept: an undo of one of them leaves the model as it is.
    int acceptedFits = 0;
    int currentPhase = 0;
    int currentPattern = 0;

public:
    // What the window's own dialogs (data viewer, 3He cells, anisotropic B, the plot's editing modes) read:
    // the working model, the shown phase, the theme, the data sets and the 3He cells of each
    // polarimetry set.
    const fitsession::Session& workingModel() const { return *session; }
    int shownPhase() const { return currentPhase; }
    bool darkTheme() const { return darkMode; }
    const std::vector<Dataset>& polarisationSets() const { return fliData; }
    const std::vector<Dataset>& intensitySets() const { return intData; }
    int shownPolarisationSet() const { return currentFliDataset; }
    const std::vector<std::vector<He3Cell>>& cellsOfSets() const { return he3Cells; }
    // The last intensity file asked for, which the data-reduction window starts from and updates.
    QString lastIntensityFile() const { return lastIntFile; }
    void setLastIntensityFile(const QString& file) { lastIntFile = file; }
    // Records `rows` (descending, each a record of the set) out of set `index` of the intensity
    // (`intensities`) or polarimetry sets; the setup counts as changed.
    void removeRecords(bool intensities, int index, const std::vector<int>& rows);

    // Connects (true) or disconnects (false) each family to its central slot; connecting twice leaves one
    // connection per widget.
    void connect_signals(bool on);
    void connect_patternSignals(bool on);
    void connect_MPsignals(bool on);

    // The four plots and the eight plot buttons in the light or dark theme of accent `theme`.
    void setStylesheet(const QString& theme, bool dark);

    // Accept: what the window changed into the main window's phases through its model operation (refused
    // with a message naming the parameter its model no longer has, or the box of a pattern without its
    // wavelength), then the setup, weights and results.
    bool acceptResults();
    // Stale batch results (made with other fit flags): asks whether to erase them. False on No.
    bool keepOrEraseBatchResults();
    // Fresh copies of the model as it is now: the window's unaccepted changes to the phases and its runs
    // are dropped; its data sets (coded again against the new stars, with a warning for the records they
    // miss), patterns, constraints and scales stay. False (after the message) when refused.
    bool takeUpModel();
    // Results not accepted: asks whether to accept them into the model; a set handed back by a data
    // reduction of records in no file (a corrected set): asks whether to write it to the file it is named
    // by, which the fit setup refers to (HeldWork).
    bool settleHeldWork() override;
    // Whether the copies are older than the model (the notice shows).
    bool copiesStale() const;
    // The window's questions; a test answers them through `askHook` (the box's button to take).
    static std::function<int(QMessageBox&)> askHook;
    static int ask(QMessageBox& box);
    // Its file questions, shared by every fit window since the first are asked while it is made
    // (stored patterns that have moved); a test answers them here.
    static FileQuestion fileQuestion;

    // ---- data sets: the Data tab, its menus, editors and viewers (fit_window_data*.cpp)

private:
    // Set i of a kind is row i of its list and item i + 1 of its plot chooser (item 0 "all").
    std::vector<Dataset> fliData, intData;           // polarisation (SNP or FR) and intensity sets
    std::vector<std::vector<He3Cell>> he3Cells;      // the 3He cells of each polarimetry set
    int currentFliDataset = -1, currentIntDataset = -1, currentPatternDataset = -1;
    bool flippingRatioMode = false, polarisationFromFile = false;
    int fliRecordCount = 0, intRecordCount = 0;
    QString lastFliFile, lastIntFile, lastPatternFile, dataDirectory;
    QPointer<QWidget> viewDataWindow, cellPolWindow, dataReductionWindow;
    // Stored data files that were not reloaded at opening: kept in the fit setup unchanged.
    QStringList unloadedDataFiles;
    // The files of records a data reduction was opened on in no file, and of the intensity sets handed
    // back from one: until written, only this window holds such a set.
    QStringList reducedInNoFile, setsInNoFile;
    // The intensity sets of setsInNoFile still loaded, each written to its file on Yes (false for Cancel,
    // or a set not written, said why).
    bool settleSetsInNoFile();
    std::vector<std::pair<std::size_t, Rawdata>> skippedFliFiles, skippedIntFiles; // with their stored places

public:
    // Opens the data-reduction window on records of kind "INT" or "FR"; without it an integration or
    // flipping-ratio list cannot be reduced (the window says so). `inNoFile`: the records were made here
    // (a corrected set), not read from `file`, so the window holds them as work from the start.
    static std::function<QWidget*(Fit_window*, const QString& kind, const Dataset& records,
                                  const QString& file, bool inNoFile)>
        dataReductionFactory;

    // The main window's values for a fresh load, with the phases of the star checks.
    MainValues mainValues() const;
    // Registration: a new set (index -1) or the replacement of set `index`; `interactive` (a user's load)
    // gives every set of the kind the weight 1/N. False with the reason for an empty set.
    bool addFliData(const QString& file, Dataset records, bool interactive, int index,
                    std::vector<He3Cell> cells = {}, QString* why = nullptr);
    bool addFRData(const QString& file, Dataset records, bool interactive, int index, QString* why = nullptr);
    bool addPolarisationSet(Dataset records, bool interactive, int index, const QString& mode,
                            std::vector<He3Cell>* cells, QString* why);
    bool addData(const QString& file, Dataset records, bool interactive, int index, QString* why = nullptr);
    void updateDatasetNames(const QString& kind);
    void setPolGUI(const QString& mode);
    // What both mode switches share: the mode flag, useMPs shown only for flipping ratios, the kind in the
    // weight captions; and the spin-filter controls that only polarimetry uses.
    void setPolarisationKind(bool flippingRatios);
    std::vector<QWidget*> spinFilterControls() const;
    // Readers of the load buttons, the replacement and the reload; false (after the message) when the
    // file was not taken. A wavelength below 1e-6 is a fresh load.
    bool loadfli(const QString& file, double lambda, const Eigen::Matrix3d& UB, const Eigen::Vector3d& axis,
                 double p0, double cellEfficiency, double weight, int index);
    bool loadint(const QString& file, bool flippingRatios, const QString& source, double weight,
                 bool pureMagnetic, int index);
    bool loadcol(const QString& file);
    // The data-reduction window's hand-over: kind "INT" or "FR"; the window takes the records.
    void setcoltoint(const QString& kind, const QString& file, std::vector<Rawdata*> records);
    void enableLoadButton(const QString& kind);
    void raiseDatared_window();
    // A data file of the stored setup: asked for again when it cannot be opened; the plain kinds ("int",
    // "col", "FR", "fli") also load it. False when it was neither found nor loaded.
    bool locateDataFile(QString& fileName, const QString& kind);
    // The stored single-crystal sets read again at opening; those not found are skipped and kept.
    void reloadStoredDataSets();
    // What the loaded sets took from the phases' stars, worked out again after the model was taken up
    // (`oldStar` the first phase's star before); the number of records the new stars miss.
    int recodeDataSets(const std::vector<Eigen::Vector3d>& oldStar);
    // The calibration reflections of polarimetry set `set`: its distinct reflections on the shown phase's star.
    void showCalibrationReflections(const Dataset& set);
    // The fit setup's data-set records from the loaded sets, the skipped ones in their places.
    void storeDataSets();
    void visiblePlotData(int nFli, int nInt, int nPat);
    // The weights triangle dragged to (x, y).
    void modifyWeight(double x, double y);
    void setUpDataSets();
    // Raw runs as one new polarimetry set with the main window's values; false (after the message) when
    // a file is refused or no run is left.
    bool loadRawRuns(const QStringList& files);
    // The spin-filter correction of the current polarimetry set towards `target`, on calibrated copies.
    bool correctCurrentSet(const datasets::Calibration& calibrated, double target, QString* why);
    // The polarisation mode switched to flipping ratios (on) or polarimetry, the spin-filter controls
    // disabled or enabled rather than hidden.
    void refineFRs(bool on);
    // Hands the drags of the weights triangle's point to modifyWeight.
    void connectTriangleDrag();
    // Replace of pattern `row` from a file dialog; from `file`: read first, the pattern keeps its setup
    // and takes the new measurement; false (after the message) when the file is refused.
    void replacePatternDataset(int row);
    bool replacePattern(int row, const QString& file);

private:
    // The last fit's single-crystal reflections with their calculated parts (polarisation rows first,
    // then the intensity records set by set) and the intensity sets they were fitted to; the fit run
    // keeps them after a good run. Empty before.
    std::vector<hkl> fitReflections;
    std::vector<Dataset> fitIntData;
    int fitPolarisationRows = 0;

public:
    void keepFitReflections(std::vector<hkl> reflections, int polarisationRows);
    // The intensity set of the plot chooser (the only one when one is loaded) corrected with the last
    // fit; refused when there was no fit or the intensity data changed since.
    datasets::CorrectedSet correctedSet() const;

    // ---- parameters and constraints: Atoms, Moments, Constraints and Form factor tabs
    //      (fit_window_parameters*.cpp)

private:
    std::vector<QLabel*> domainTexts, twinTexts;
    // The constraint rows of every phase, by parameter name; the rows on screen are the shown phase's.
    std::vector<std::vector<fitparams::ConstraintRow>> constraintRows;
    QStandardItemModel* parameterList = nullptr; // one model behind all 40 parameter combos
    QStringList constraintMessages;              // what the last change cycle could not apply
    std::vector<Multipoles> multipoleModels;     // working copies, shown phase, spin-table order
    int currentMagAtom = 0;

public:
    // What the change cycle lays out: nuclear part, form factors, number of single-crystal data sets.
    fitparams::LayoutOptions layoutOptions() const;
    // Fills every table, flag and constraint row from phase `index` (no change cycle starts).
    void setValues(int index);
    // Reads the widgets into phase `index` (the one shown); scales and lambda/2 into the first phase.
    void getValues(int index);
    // Keeps the edits of the shown phase, then shows `index`.
    void selectPhase(int index);
    // The change cycle over every phase: layout, matrix, expansion, write-back; then the form shows the
    // result (`except` keeps what is being typed). false when the cycle was refused; the message says why.
    bool applyConstraints(QObject* except);
    // The rows on screen into constraintRows[currentPhase] and the stored setup.
    void saveconstraints();
    // The rows of every phase checked against the current layout; false with the warning text.
    bool checkconstraints(QString* message);
    // Locks (disabled, unchecked) the widgets of "="-constrained parameters of the shown phase.
    void lockConstrainedWidgets(const fitparams::ConstraintMatrix& matrix, const fitparams::ParameterVector& v);
    // The opening: stored rows read by name, the shared parameter list, the first phase shown.
    void setupParameterTabs();
    // The parameter list rebuilt from the current layout and the rows of `phase` shown from their names.
    void showConstraintRows(int phase);
    // The values of phase `index` into its widgets (no flags, no rows); `except` keeps its text.
    void fillValues(int index, QObject* except);
    // false (after a warning, positions of the last accept restored) when an edit changes the cell.
    bool checkModel(int index);
    void refreshLocks();

private:
    QStringList currentParameterKeys;                             // stored names behind the list, in order
    std::vector<std::vector<QStringList>> unreadableConstraintRows; // kept verbatim, per phase

public:
    // Form-factor panel: the panel <-> one model, the working copies into the shown phase's sites.
    // The panel's widgets with their fit flags, gathered once.
    const mpform::Form& panelForm() const;

private:
    mutable std::shared_ptr<const mpform::Form> panelFormCache;

public:
    void showModel(const Multipoles& model);
    void readModel(Multipoles& model) const;
    Multipoles panelModel(bool orbital) const;
    void storeModels();
    // The working copies again from the shown phase's sites (after a change cycle wrote them), the panel too.
    void refreshModels();
    void expansionPages();
    void shellRows();
    Element shownElement() const;
    bool modelFormFactors(std::vector<std::complex<double>>* f, QString* why) const;
    void plotMagff();
    void plotMPmagff();
    void plotMultipoles();
    void initializeMPs();
    bool saveFormFactorTable(const QString& fileName, QString* why);
    bool exportDensityPicture(const QString& fileName, int zoom, QString* why);
    // Mode constraints: the menu of an item label (atom, spin, domain, twin) and the choice of an entry,
    // which stores or removes the constraint in the shown phase and runs the change cycle.
    void modelLabelMenu(QLabel* label, const QPoint& pos);
    // The same menu for item `item` of kind `kind` (modeconstraints::Kind) at the global point `at`.
    void modelItemMenu(int kind, int item, QWidget* parent, const QPoint& at);
    void setModeConstraint(int kind, const QString& mode, int item, int followedPhase, int followedItem,
                           bool checked);
    // Displacement and extinction: the B box menu, the switch of a site, its equivalent B, the model.
    void setAnisoMenu(int site, const QPoint& at);
    void setaniso(int site, bool on);
    void setBequivalent(int site);
    void showExtinctionType(bool aniso);
    void extinctionModelChanged();
    static QStringList gettwinstring(const std::vector<Domain>& twins);
    static QStringList getdomstring(const std::vector<Domain>& domains, int arms);
    // Opening: polarisation mode, form-factor and refine-nuclear boxes and the pure-magnetic flag from
    // the stored setup and the loaded sets (before the tables are first filled).
    void applyStoredSwitches();
    // Nuclear refinement on or off from one of its three boxes: the others follow, the tables and the
    // "Atoms" tab too.
    void refineNuclear(bool checked, QCheckBox* source);
    // Availability (fit_window_parameters_availability.cpp). Both single-crystal weights below 0.001:
    // the scales, lambda/2 ratios, extinction terms and domain/twin populations are locked and unflagged
    // (in the model too); otherwise they are offered again, constraint locks kept.
    void disableParamsDueWeight();
    bool singleCrystalWeighted() const;
    void applyWeightRule(); // the last step of the locks
    // One scale and lambda/2 row per intensity set; row 0 is the form's. Adding takes a stored value
    // of the first phase where it holds one; removing set `index` moves the later rows up.
    void addScaleFactor();
    void removeScaleFactor(int index);
    // The coefficient locks of phase `phaseIndex` again (only the shown phase has widgets).
    void disableBVcoefficients(int phaseIndex);

    // ---- powder panel: the Patterns tab (fit_window_patterns*.cpp)
    // The pattern list is session->patterns(); the calculations are patternpanel:: (pattern_panel_calc.h).

private:
    std::vector<CustomDoubleSpinBox*> exclRegMin, exclRegMax; // the excluded-region table's boxes
    std::vector<QLabel*> bgrLabels;                           // row labels of the coefficient models
    std::vector<QCPItemRect*> exclRects;                      // one per region of the shown pattern
    QCPBars* observedSatelliteBars = nullptr;
    QCPBars* calculatedSatelliteBars = nullptr;
    int currentPatternRow = 0;
    QString lastPath;
    QWidget* patternPlotHost = nullptr; // between patternPlot and its frame: the plot's owner
    std::vector<PowderPattern*> leBailToRecover; // stored patterns of the session, in the order shown

public:
    // Adds a pattern to the window: `stored` for a working copy the session made of a stored pattern
    // (already in the session), else a pattern just read (the session takes it). Returns what a person is
    // to be told of the values it starts from (a phase's value beyond the pattern's box, held at its end).
    QString addPowderData(PowderPattern* pattern, bool equalWeights, bool stored);
    // Recovers the LeBail fits of the stored patterns the window opened with (a calculation that lets
    // events through). Called once the window is one of the program's open windows, so that a close or a
    // File > Open at its first pass finds it there; the constructor only calculates them once.
    void recoverStoredLeBail();
    PowderPattern* shownPattern() const; // null without patterns
    const MagMode* shownPatternPhase() const; // the shown phase in the shown pattern, or null
    // Ends the background, excluded-region and satellite modes, as a switch of pattern or unit does.
    void leavePatternModes();
    void doPatternSequence(PowderPattern* pattern, bool newReflections);
    void setPatternValues(PowderPattern* pattern, QObject* sender);
    // After a fit or an undo wrote into the patterns: the shown pattern's values into the panel (so the
    // next edit there starts from them), with `recalculate` its curve again, and the plot.
    void showWrittenPattern(bool recalculate);
    void readPatternValues(PowderPattern* pattern);
    void applyPatternConstraints();
    void lockLinkedInputs(); // the link locks of the shown pattern and phase, no values copied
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

private:
    // The satellites window of the Sat mode (fit_satellites.cpp): opened with the mode, closed when it ends;
    // it writes the propagation vector it found into the pattern on OK.
    QPointer<satellites_window> satellitesWindow;

public:
    void openSatellitesWindow();
    void closeSatellitesWindow();
    void patternValueChangedBy(QObject* sender);
    // A change of peak function that would leave the shape value (eta, etaMag) outside its new range asks:
    // switch and hold the value at the range's end, or keep the functions (the combos go back). False kept.
    bool settleShapeValues(PowderPattern& pattern);
    // The question itself, for the functions `function` and `functionMag` about to be chosen: true when
    // there is nothing to ask or the person chose to switch (the values are then held), false kept.
    bool askShapeSwitch(PowderPattern& pattern, int function, int functionMag);
    void showStoredPatterns();
    void patternPhaseChosen(int index);
    void setBoundaryBoxes(PowderPattern* pattern, bool crossLimits);
    void applyRegions(PowderPattern* pattern); // the split at the excluded regions, no recalculation
    void placeRegionRects();
    void keepZoomX(PowderPattern* pattern);
    // Enables, disables and relabels the profile and asymmetry inputs of "nuc" or "mag" for the chosen
    // peak function, then locks the ones a profile or asymmetry link makes follow another pattern.
    void togglePeakFunctionValues(const QString& kind);
    // The pattern plot's current x range ("x") or y range (any other text), in the displayed unit.
    PowderPattern::Range getPatternPlotZoomRange(const QString& axis) const;
    // The settings dialog's pattern options into every pattern of the window; the shown one is
    // recalculated and redrawn at the zoom it had.
    void setPatternOptions(bool constrainLattice, bool constrainPropagationVector, int peakProfileRange,
                           int calcPatternExcluded);

    // ---- fit run and results: Fit, Stop, report, result plots, Undo, Accept, exports (fit_window_run*.cpp)

    // The result viewers (fit_window_viewers.cpp): the run hands over what they show with
    // setViewerResults, which enables viewres and viewCorr and refills an open correlation viewer;
    // without results the buttons stay disabled and the open requests refuse with a message.
    void setViewerResults(std::shared_ptr<const ViewerResults> results);
    const ViewerResults* viewerResults() const { return viewerResultsData.get(); }
    void openResultsViewer();
    void openCorrelationViewer();
    // The open viewers in the theme of accent `theme`.
    void themeViewers(const QString& theme, bool dark);

private:
    QPointer<ViewResults> resultsViewer;
    QPointer<ViewCorrelations_window> viewCorrelationsWindow;
    std::shared_ptr<const ViewerResults> viewerResultsData;

public:
    // "Set various" of constraint row `row` of the shown phase: a modal picker over the row's stored
    // names; OK stores the picked names as that row (none: the row goes). False on Cancel.
    bool pickVarious(int row);
    // "set betas" of atom `atom` of the shown phase: a new anisotropic-B dialog, shown and initialised.
    Fitbaniso_window* openFitbanisoWindow(int atom);

private:
    std::vector<Fitbaniso_window*> fitbanisoWindows;
    // The history of good runs, oldest first; a run's entry joins only once its result was written back,
    // so nothing the refinement writes into can be removed while it runs.
    std::vector<ParameterState> parameterStates;
    // Per entry, the records its data-set lists point at (they live as long as the entry).
    std::vector<std::pair<std::shared_ptr<std::vector<Dataset>>, std::shared_ptr<std::vector<Dataset>>>>
        historyRecords;
    fitresults lastFitResult;      // its values are empty before the first run (and after undoing every run)
    ErrorPos fitResults;           // what Accept hands over
    std::vector<fitparams::PhaseBlock> fitLayout; // the phases' blocks of the run that fitResults indexes
    bool resultsForHandBack = false; // a run or an undo of this window changed fitResults
    // How the last kept run laid out its vector and what it observed, by kind: what the report reads.
    int fitPolarisationCount = 0, fitIntensityCount = 0;
    fitreport::ReportInput reportLayout; // everything but the record, the phases and the patterns
    QStringList fitParameterNames; // of every entry of fitResults

public:
    int fitCount() const { return int(parameterStates.size()); }
    // A refinement is running: only Stop, the log and the plots answer.
    bool fitRunning() const { return runningFit != nullptr; }
    // What a run reads from the window and the working model.
    fitrun::Input runInput() const;
    // The result plot for a data mode: the newest entry, or (previous) the one before it.
    void preparePlot(const QString& dataMode, bool previous);
    void plot_fit(const QString& dataMode, bool previous);
    void plotState(const ParameterState& state);
    // After the undo of the only run of a pattern: its observed series with the curves of the working
    // patterns as the undo left them; false when the patterns are no longer those of the run.
    bool plotRestoredPatterns(ParameterState& entry);
    // The report of the last run (parameters of the working model with their uncertainties).
    QString prepareFitOutput(const ErrorPos& results) const;

private:
    // Stop asked by the Stop button or by closing.
    bool stopRequested = false;

public:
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
    void dataset_customContextMenuRequested(const QPoint& pos);
    void currentDataset(int row);
    void changeSource();
    void changeLambda();
    void changeWeight();
    void changePolarization();
    void changeCellEfficiency();
    void changeOrientation();
    void deleteDataset();
    void replaceDataset();
    void setWeights(double value);
    void on_loadfli_clicked();
    void on_loadint_clicked();
    void on_loadintFR_clicked();
    void on_loadcol_clicked();
    void on_savefli_clicked();
    void on_saveint_clicked();
    void on_viewfli_clicked();
    void on_viewint_clicked();
    void on_viewcell_clicked();
    void on_puremag_clicked(bool checked);
    void on_loadnumors_clicked();
    void on_apply_clicked();
    void on_useeff_clicked(bool checked);
    void on_viewCorrected_clicked();

public slots: // parameters and constraints
    void on_selectedPhase_currentIndexChanged(int index);
    void on_patternPhase_currentIndexChanged(int index);
    void on_num_const_valueChanged(int n);
    void const_p1s_currentIndexChanged(int index);
    void const_p2s_currentIndexChanged(int index);
    void constraint_customContextMenuRequested(const QPoint& pos);
    void deleteConstraint(int row);
    void tabWidgetCurrentChanged(int index);
    void on_magatom_currentIndexChanged(int index);
    void on_useShelX_clicked(bool checked);
    void on_useBC_clicked(bool checked);
    void on_shelXtype_currentTextChanged(const QString& text);
    void on_useMPs_clicked(bool checked);
    void on_wsum_clicked(bool checked);
    void on_plotType_currentIndexChanged(int index);
    void on_saveMagffAscii_clicked();
    void on_saveMagffPdf_clicked();
    void on_export_2_clicked();
    void on_refinenuc_clicked(bool checked);
    void on_refineNucPowder_clicked(bool checked);
    void on_refineNucSNP_clicked(bool checked);
    void dompops_valueChanged(double value);
    void twinpops_valueChanged(double value);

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
    void on_viewPattern_clicked();
    void plotQuickXY();

public slots: // fit run and results
    void on_viewres_clicked();
    void on_viewCorr_clicked();
    void various_clicked();
    void on_fitButton_clicked();
    void on_undoButton_clicked();
    void on_exportgraph_clicked();
    void on_exportres_clicked();
    void on_textEdit_textChanged();
    void on_plotData_fli_currentIndexChanged(int index);
    void on_plotData_int_currentIndexChanged(int index);
    void on_plotData_powder_currentIndexChanged(int index);
    void on_fitPlotType_currentIndexChanged(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc asks about unaccepted results before the dialog is hidden; Cancel keeps it open.
    void reject() override;
    void showEvent(QShowEvent* event) override;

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
    void showStoredWeights();
    void showHandedBackWeights();
    void restoreLayout();
    // The size restoreLayout gave, given again at the first show: the pages' least sizes settle only then
    // and may have grown the window on the way.
    QSize restoredSize;
    bool shownOnce = false;
    void storeLayout() const;
    void closeViewers();
    // The satellites window's host (fit_satellites.cpp) and the run's monitor (fit_window_run.cpp): parts
    // of the window.
    class FitSatellites;
    class WindowMonitor;
    void wire(const QStringList& names, const char* slot, bool on);
    // The form's named children, found in one walk after setupUi in findChild's order: a search per name
    // walked the whole window each time (hundreds of names at opening). A name the walk did not meet, or
    // whose object is gone or of another type, is searched for as before.
    void indexFormChildren();
    template <class T> T* formChild(const QString& name) const
    {
        if (QObject* o = formChildren.value(name))
            if (T* t = qobject_cast<T*>(o)) return t;
        return findChild<T*>(name);
    }
    QHash<QString, QPointer<QObject>> formChildren;
    template <class W> void wireRows(const std::vector<W*>& list, const char* slot, bool on);
    void setChecks(bool checked);
    // The atom and spin tables: their rows wired (by connect_signals), a person's edit of a cell, the
    // menus of their labels and B cells; the column of the last header menu when it is theirs.
    void buildItemTables();
    void itemTableEdited(int row, int column, bool flag);
    void itemTableMenu(ParameterRows& rows, const QPoint& pos);
    // The crystal model's reaction to an edit: a flag is read back, a value runs the change cycle.
    void crystalModelEdit(QObject* from, bool flag);
    bool itemTablesWired = false;
    ParameterRows* headerMenuRows = nullptr;
    int headerMenuColumn = -1;

    std::unique_ptr<FitHost> host;
    SnapshotNotice* notice = nullptr;
    // With stale copies, before `action` ("run", "accept"): true to go on (the model taken up when the
    // person chose so), false on Cancel or a refused take-up.
    bool settleStaleCopies(const QString& action);
    QCPItemText* chiText = nullptr;
    // Under the pattern plot: that the shown pattern's cell does not keep its group's metric (and so lists
    // equivalent reflections apart); hidden when every cell keeps it.
    QLabel* metricNoticeLabel = nullptr;
    void showMetricNotice(const PowderPattern& p);
    std::vector<QCPItemText*> triangleLabels;
    std::unique_ptr<QWidget> placeholderOwner;     // the hidden phase-table widgets of a single phase
    std::unique_ptr<QTemporaryDir> documentFolder; // the picking-rules copy, private to this window
    bool closing = false;
    bool closeAsked = false; // Esc asked the close's question already

    // ---- fit run and results (fit_window_run.cpp)
    void setUpFitRun();
    void lockForRun(bool on);
    // Export results on while a run is kept; off, its tips saying what it waits for, while none is.
    void showExportState();
    // The pattern plot's Export button: disabled, with the reason in its tip, while no pattern is shown.
    void showPlotExportState();
    void clearFitPlot();
    void writeRunReport(const fitrun::Prepared& run, const fitresults& r);
    // The plot controls (fit_window_run_plotcontrols.cpp): the newest entry drawn again, the corrected-set
    // button's availability after an intensity choice, what the choosers select.
    void redrawNewest();
    void updateViewCorrected(int intIndex);
    fitplot::Choice plotChoice() const;
    // The history and the kept result (or, after an undo, none) to the viewers; the correlation focus.
    void handOverResults(bool kept);
    // Absorption of intensities (fit_window_run_absorption.cpp): whether it applies to the run, and the
    // beam paths made ready before it (false when the user cancelled: no run).
    bool absorptionApplies() const;
    bool onTheFlyAbsorption() const;
    bool prepareBeamPaths();
    // The form-factor panel's models into the shown phase's sites, so the run computes with what is shown.
    void prepareFormFactorModels();
    fitrun::Prepared* runningFit = nullptr;
    std::vector<std::pair<QPointer<QWidget>, bool>> lockedWidgets;
    QLabel* evaluationLabel = nullptr;
    QShortcut* undoShortcut = nullptr;
    QElapsedTimer pollClock;
};
