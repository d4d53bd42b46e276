#pragma once

#include "app/document/phase_edit.h"
#include "app/document/spacegroup_entry.h"
#include "dock_room.h"
#include "site_table.h"
#include "view_controls.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "app/document/project.h"
#include "widgets/app_settings.h"
#include "app/color_window.h"
#include "fit/parameters/parameter_vector.h"
#include "model/errorpos.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/elementtables.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"
#include "update_check.h"
#include "window_registry.h"

#include "app/tool_windows.h"
#include "fit/batch/batch_windows.h"
#include "fit/fit_windows.h"

#include <Eigen/Dense>
#include <QColor>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CustomLineEdit;
class FitHost;
class GLWidget;
class MagMode;
class PowderPattern;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QSpinBox;
class QSurfaceFormat;
class QIcon;
class QTimer;
class QToolBar;
class QToolButton;
class QUrl;
class Rawdata;
class SampleFile;
struct SampleViewState;
namespace actionhints {
struct ModelFacts;
}
namespace constraintupkeep {
struct Request;
}
namespace manualfile {
enum class Viewer;
}
namespace samplefile {
struct ListedSymmetry;
}

// The orientation window's animation interface.
class ReflectionAnimator;

namespace Ui {
class MainWindow;
}

// The program's main window: the owner of the whole working state (symmetry tables, phases, the stored
// fit setup, preferences) and of every open tool window, which reach that state only through the host
// interfaces the window implements; its members are its own. Its parts live in files of their own:
//   mainwindow.cpp           construction and destruction
//   mainwindow_theme.cpp     the theme, the Alt+1..Alt+8 shortcuts and the automatic dark mode
//   mainwindow_layout.cpp    closing, the layout presets and the recent files
//   mainwindow_toolbars.cpp  the toolbar option menus, dock options, tab positions and icon sizes
//   mainwindow_view.cpp      the controls of the 3-D structure view
//   mainwindow_events.cpp    the event filter (toolbar hover), site- and spin-label presses
//   mainwindow_launchers.cpp the tool-window launchers, the kinds' table and the open tool windows
//   mainwindow_crystal.cpp   the launchers of the crystal calculator, space-group tables and phase transitions
//   mainwindow_reflist.cpp   the launcher of the reflection-list generator
//   mainwindow_settings.cpp  the settings store (readSettings, writeSettings)
//   mainwindow_update.cpp    the update check
//   mainwindow_export.cpp    the picture export of the structure view
//   mainwindow_icons.cpp     the themed action icons, hover icons and icon sizes
//   mainwindow_resources.cpp the built-in manual and the dock-layout presets
//   mainwindow_fit.cpp       the fit window's host: its start from the model and its accepted setup
//   mainwindow_batch.cpp     the batch window's host and the refusals while a batch run holds the model
//   mainwindow_datared.cpp   the data-reduction windows: the converter and the one the fit window hands
//                            its raw data sets to
//   mainwindow_sample.cpp    the launchers of the sample summary and the domains window
class MainWindow : public QMainWindow,
                   public AppHost,
                   public ColorTarget,
                   public FitWindowsHost,
                   public BatchWindowsHost
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The superspace-group table, read on its first use: the first window shows nothing of its 9,303 groups.
    MagneticSuperSpaceGroups& magneticSuperSpaceGroups();
    static constexpr int versionMajor = 5, versionMinor = 3, versionPatch = 1;

private:
    // Tests reach the state below through their derived MainWindowUnderTest.
    friend class MainWindowUnderTest;
    // The window's sides of the host interfaces, each in the file of its launcher: parts of the window that
    // reach its state.
    class MainWindowBatchHost;
    class MainWindowCrystalHost;
    class MainWindowDensityHost;
    class MainWindowFitHost;
    class MainWindowReflistHost;
    class MainWindowSampleHost;
    // The rewrite of the shown phase by P1, supercell and reset (structure_supercell.cpp) and the site
    // table's helper of a site's deletion (structure_sites.cpp).
    struct CellCommand;
    bool runCellCommand(const CellCommand& command);
    struct StoredSpins;

    // ---- the model and the panels' row widgets (declaration order is construction order)
    // The document this window shows and edits (phases, fit setup and results, wavelength, orientation,
    // user elements, file name, the unsaved-changes mark); the window made it and owns it.
    std::unique_ptr<Project> ownedProject;
    Project& project;
    SpaceGroupSymbols spaceGroupSymbols;
    MagneticSpaceGroups magneticSpaceGroups;
    std::optional<MagneticSuperSpaceGroups> superSpaceTable; // made by magneticSuperSpaceGroups()
    GLWidget* structureView = nullptr;    // the main 3-D view, object name "ucplot"
    QComboBox* originChoiceBox = nullptr; // made next to the space-group entry when a choice exists

    // Site table: its rows hold the values (site_table.h); a cell has a widget only while it is edited.
    SiteRows siteRows;
    // Spin table, one row per magnetic site (row i is magnetic site magneticSites[i]): its rows hold the
    // values (site_table.h).
    SpinRows spinRows;
    // Symmetry-operator table, one entry per operator row.
    std::vector<QDoubleSpinBox*> symopPhase;
    std::vector<QComboBox*> symopX, symopY, symopZ, symopU, symopV, symopW;
    int symopRowCount = 0, siteRowCount = 0, spinRowCount = 0;

    std::vector<QColor> colorList; // default colour of site i: entry i mod 15
    App_settings settings;
    int contextSiteIndex = -1;
    QString opendir;
    QTimer* darkModeTimer = nullptr; // single shot, armed for the next boundary of the dark period

    // ---- tool windows: the table of the kinds the actions open (filled on first use by each window
    // family) and every open tool window under its kind, the action's name (mainwindow_launchers.cpp)
    toolwindows::Factories toolKinds;
    bool toolKindsFilled = false;
    windowregistry::OpenWindows toolWindows;
    // Opens the crystal-faces editor on the first phase's crystal model as a child of `parent`, calling
    // `onAccepted` after the editor stored its faces; empty while the program has no such editor.
    std::function<QWidget*(QWidget* parent, std::function<void()> onAccepted)> facesWindowOpener;

    Ui::MainWindow* ui;

    // Time of day used by the automatic dark mode; tests replace it.
    std::function<QTime()> timeOfDay = [] { return QTime::currentTime(); };

public:
    // ---- settings store (mainwindow_settings.cpp)
    void readSettings();
    void writeSettings();

    // ---- toolbars (mainwindow_toolbars.cpp)
    // The seven toolbars and their option menus, in the order the store and the Toolbars menu list them.
    QList<QToolBar*> toolBars() const;
    QList<QMenu*> toolbarMenus() const;
    // The option-menu entry that stands for a toolbar action (null when the action has none).
    QAction* toolbarEntryFor(const QAction* action) const;
    // Settings key of an entry: "Mainwindow/" + toolbar object name + "/" + the entry's first text.
    static QString toolbarEntryKey(const QToolBar* bar, const QString& text);

    // ---- recent files (mainwindow_layout.cpp): the file actions, a separator, "Clear Menu" last
    void rebuildRecentFilesMenu();

    // ---- 3-D view (mainwindow_view.cpp)
    void plot();
    void magplot();
    void redrawStructure();
    // The cell range the view shows (from its cell boundaries) and the last valid box it was given.
    viewcontrols::CellRange cellRange() const;
    const viewcontrols::ViewBox& lastViewBox() const { return viewBox; }

private:
    // "View along": the axis the view was last turned to ("custom" for a free orientation) and the free
    // orientation saved when an axis was chosen, which "custom" brings back.
    QString viewPerspective = QStringLiteral("custom");
    Eigen::Matrix3d customRotation = Eigen::Matrix3d::Identity();

public:

    // ---- theme (mainwindow_theme.cpp)
    void setTimer();

    // ---- structure editor: accessors, reading the panels, the apply step, phases, cell inputs
    //      (structure_apply.cpp, structure_phases.cpp, structure_cell.cpp)
    // The selection lives in the spin boxes: modnum is phase index + 1, domnum domain index + 1.
    // setCurrentPhase shows phase i through modnum's change slot (nothing happens when it is shown already).
    void setCurrentPhase(int i);
    int getCurrentDomain() const;
    // (a, b, c, alpha, beta, gamma) as typed in the cell inputs, not the phase's stored cell.
    Eigen::Matrix<double, 6, 1> getcell() const;
    // One more site row; the site table's slot adds it.
    void increaseSitenum();
    // Replace the domain or twin list of phase i (an index naming no phase changes nothing); domnum's
    // maximum follows the shown phase's domains.
    void set_dom(int i, std::vector<class Domain> domains);
    void set_twin(int i, std::vector<class Domain> twins, double tolerance);

    // The panels as an edit record of the shown phase (wavelength, vertical axis, sites with their display
    // options, cell, propagation vector, operator table, moments or susceptibilities); boxes still showing
    // what the model gave them read back the model's value in full. phaseedit::check says whether it can be
    // committed.
    phaseedit::PhaseEdit readForm();
    // The record of a phase of the model as the panels would show it, read from the phase, not the panels.
    phaseedit::PhaseEdit recordOfPhase(const MagMode& phase) const;
    // What such a record takes from the rest of the model: elements, wavelength, vertical axis, colours.
    phaseedit::Surroundings modelSurroundings() const;
    // Shows phase `phase` (one of the model's) in the panels.
    void fillForm(const MagMode& phase);
    // Writes the record of `phase` (recordOfPhase) into the panels: the one mapping between a phase and
    // what the panels show, read back by readForm. The operator texts come from the phase's operations.
    void fillModeInfo(const MagMode& phase, const phaseedit::PhaseEdit& record);

private:
    // The ±q selector of the reflection calculator ("pmk") and the view-along selector ("perspective");
    // null until the first apply.
    QComboBox* qSelector = nullptr;
    QComboBox* perspectiveSelector = nullptr;

public:

    // Phases (structure_phases.cpp). The phases form one multi-q structure (see structurecalc).
    bool isMultiqStructure() const;

    // Operator table (magnetic_operators.cpp): the choice list of one box (row 0 holds the letter only)
    // and the table read into the operation lists of phase i, centring rows after each irrep block.
    void fillOperatorComponents(QComboBox* box, int row, const QString& letter);
    void readSymmetryOperators(int i);
    std::vector<phaseedit::OperatorRow> operatorRows(const MagMode& phase, int i);

    // ---- structure editor: space-group entry, setting transformations and subgroups
    //      (structure_spacegroup.cpp, structure_subgroups.cpp; cell locking in structure_cell.cpp)
    // Shows, fills or removes the origin/axes choice beside the entry for `symbol`, completing a missing
    // suffix ("_OC2", "_RH2").
    void setOriginChoice(QString& symbol);
    // Every byte through toupper: site labels as element keys.
    static std::string upperC(const std::string& text);
    // Resets the six cell inputs, then fixes, ties and links them as the crystal system requires.
    void setCellConstraints(const QString& system);

    // ---- structure editor: site and spin tables, Wyckoff positions, site display options
    //      (structure_sites.cpp, structure_spins.cpp, structure_wyckoff.cpp, structure_siteoptions.cpp)
    // Sets the site table to n rows; new rows take the default values, rows past n are dropped.
    void buildSiteTable(int n);
    // The label check of one row as the commit does it: colours the label and rebuilds the row's site
    // record when it is known. Typing does not call it: a typed label reaches the phase at the commit.
    void checkAtomLabel(const QString& label, int row);
    // Shows the site label of the row's record (from its file) in the table's label column.
    void showSiteLabel(int row);
    // Fills one row from outside (label, position, B, occupancy); display settings and moments come from
    // the row above.
    void fillAtomInfo(int row, const QString& label, const Eigen::Vector3d& position, double B, double occupancy);
    // Rebuilds the spin table from the site labels (the panels only; the phase's magnetic sites follow at
    // the commit).
    void buildSpinTable();

private:
    // The site of each spin-table row, as the labels in the site table name them.
    std::vector<int> spinTableSites;
    // Irrep (0 or 1) of each moment component of each spin-table row: the working copy of the phase's.
    Eigen::MatrixXi componentIrreps = Eigen::MatrixXi::Zero(0, 6);

public:
    // The frame of the site table's colour cells (by the dark mode).
    QColor siteButtonBorder() const;
    // Opens the colour dialog for the colour of site row `row`.
    void chooseSiteColour(int row);

    // ---- structure editor: fit-constraint maintenance, P1 and supercell (structure_constraints.cpp,
    //      structure_supercell.cpp)
    // Keeps the stored fit constraints (fitConstraints, every phase's constraintLinks) in step with an
    // edit of the current phase: reason "insertAtom", "deleteAtom" (siteIndex, its magneticSiteIndex or
    // -1), "generateCell" (phaseIndex: a phase about to be deleted, else -1) or "spinCoordinates". Call after
    // the edit and before a deleted phase is removed. Returns (deleted, modified, deleted for a vanished
    // domain, deleted for a vanished twin); an unknown reason changes nothing.
    Eigen::Vector4i updateFitConstraints(QString reason, int siteIndex, int magneticSiteIndex, int phaseIndex);
    // Its step inside an edit of the model, for an edit that keeps the constraints in step itself; the
    // phases whose rows or links it changed are added to *changedPhases.
    static Eigen::Vector4i keepFitConstraints(Project::Contents& m, const constraintupkeep::Request& request,
                                              std::vector<int>* changedPhases = nullptr);

    // ---- sample files: File > Open, Open recent, Save, Save as, Phase > Load from file (samplefile_window*.cpp)

private:
    // Asks for a file name: caption, start path, filter, `save` for the save dialog; an empty answer is a
    // cancel. Unset, the file dialogs ask; tests give the answers here.
    std::function<QString(const QString& caption, const QString& start, const QString& filter, bool save)>
        askFileName;
    // Before Reset, Open and Quit throw away what is not saved, in this order: values typed in the panels
    // and not applied (settleTypedValues), the work only an open tool window holds (each asks its own
    // question, HeldWork), then "Save / Discard / Cancel" for a modified model (nothing when it is not
    // modified); Save saves first. True when the command may go on. Unset, the model's box asks; tests may
    // give the answer here.
    bool settleUnsavedChanges();
    std::function<int()> unsavedChangesAnswer;
    // Values typed in the panels of the shown phase and not applied: "Apply / Discard / Cancel" (nothing
    // asked when the panels show the model). Apply commits them as the Apply button does, Discard shows the
    // model in the panels again. True when the command may go on. Unset, the box asks; tests may give the
    // answer here.
    bool settleTypedValues();
    std::function<int()> typedValuesAnswer;
    // Whether the panels hold values that differ from the shown phase and its surroundings in the model.
    bool panelsHoldTypedValues();
    // Each open tool window that holds work of its own asks about it (HeldWork); false once one is
    // cancelled.
    bool settleToolWindowWork();
    // The Apply button's step: the panels read, checked and committed; false (said why) when refused.
    bool applyPanels();

public:
    // Opens a sample file (.xml, any case) or a CIF file (.cif, .mcif) into a reset model, or with
    // `asNewPhases` adds its phases to the model. The file is read and checked completely before anything
    // changes; false, after one message naming the file and the first problem, when it cannot be used.
    bool loadSampleFile(const QString& path, bool asNewPhases = false);
    // Writes the whole model to `path` beside the old file and replaces it only once everything is
    // written; false, after the error message, with the old file, the recent files and opendir unchanged.
    bool saveSampleFile(const QString& path);
    // The model as the sample file stores it (deep copies; the window is not changed).
    SampleFile sampleFileRecord() const;
    // `path` first in the recent files (settings store and "Open recent" menu) and its folder the opendir.
    void noteRecentFile(const QString& path);
    // The recent files and opendir into the settings store at once, so they outlive a crash.
    void storeRecentFiles();

    // ---- CIF and magnetic CIF: File > Export > cif/mcif and the .cif/.mcif import (cif_window*.cpp)
    // Reads a .cif/.mcif file as a new phase (`asNewPhase`) or into a reset model. False, after one message
    // naming the file and the problem, when the file cannot be used; the model is then unchanged.
    bool loadCifFile(const QString& path, bool asNewPhase);
    // Writes the shown phase as CIF (`magnetic` false) or magnetic CIF to `path` through a temporary file
    // that replaces `path` only when complete. False, after one message, when the export refuses the phase
    // or the file cannot be written; an existing file then stays as it was.
    bool exportCifFile(const QString& path, bool magnetic);

private:
    // Test hooks, the real dialogs when empty: the export's file question (title, filter; an empty answer
    // cancels) and the superspace setting question of the import (false: cancelled).
    std::function<QString(const QString& title, const QString& filter)> cifExportFileName;
    std::function<bool(const QStringList& items, QString* chosen)> cifSettingChoice;
    // Opens a local file or folder with the desktop's program for it (Help > Manual); false when there is
    // none. Empty: the desktop services; tests give their own.
    std::function<bool(const QUrl& url)> openWithDesktop;
    // Whether the desktop has a program for a MIME type, asked before opening (Help > Manual). Empty: the
    // desktop's own answer (manualfile::desktopViewer); tests give their own.
    std::function<manualfile::Viewer(const QString& mimeType)> desktopViewerFor;

public:

    // ---- magnetic symmetry panels: operator table, irreps, moment representations, LaTeX tables,
    //      single-reflection calculator (magnetic_*.cpp)
    // The vertical sample axis as a unit vector in direct-lattice components of the shown phase
    // (magnetic_geometry.cpp): from UB (T UB)^T z, with UB unset from the vertical-axis boxes (reciprocal
    // components). directVerticalAxis says why it refuses (no phase, zero direction); the other gives then
    // the zero vector.
    bool directVerticalAxis(const Eigen::Matrix3d& UB, Eigen::Vector3d* d, QString* why) const;
    Eigen::Vector3d getDirectVerticalAxis(const Eigen::Matrix3d& UB) const;
    // The vertical-axis boxes and verticalSampleAxis := v (the orientation and instrument windows).
    void set_vertical(const Eigen::Vector3d& v);
    // Shows, hides and labels the angle boxes for the geometry of the settings' instrument.
    void instrumentSwitch(bool normalBeam);
    // The irrep menu of the spin-table moment cell at `pos` (viewport coordinates; magnetic_spins.cpp); any
    // other cell gets none.
    void showIrrepMenu(const QPoint& pos);
    // What the angle boxes say (tool tip and output) while no orientation matrix is set.
    static QString noAnglesText();

    // AppHost
    const App_settings& preferences() const override { return settings; }
    void changePreferences(const std::function<void(App_settings&)>& change) override { change(settings); }
    PhaseView phaseList() override { return project.phases(); }
    int currentPhase() const override;
    int getCurrentPhase() const { return currentPhase(); }
    void setStylesheet(const QString& colour, bool dark) override;
    bool changeModel(const ModelEdit& edit, QString* why = nullptr) override;
    ModelNotifier& modelNotifier() override { return project.notifier(); }
    Eigen::Matrix3d currentOrientation() const override { return project.orientationMatrix(); }
    bool changeOrientation(const Instrument* instrument, const Eigen::Matrix3d* UB, QString* why = nullptr) override;
    void showPhase(int index) override;
    Eigen::Matrix3d structureRotation() const override;
    ViewSelection structureSelection() const override;
    QWidget* openMap3d(QWidget* opener, const Map3dSource& source) override; // mainwindow_launchers.cpp
    const GLWidget* structureViewWidget() const override { return structureView; }
    void openBondsWindow() override { on_actionBonds_triggered(); }
    // The apply step on the panels as they are, as the Apply button runs it.
    void applyModel() { on_actionTest_action_triggered(); }
    void set_scale(double scale, double lambdaHalf) override;
    void forgetToolWindow(QWidget* window) override;
    // A window opened outside the kinds' table (a displacement dialog, a colour dialog) joins the open
    // tool windows under `kind`.
    void keepToolWindow(const QString& kind, QWidget* window);
    // The group of wyckoffSource for the phase's own record (structure_apply.cpp).
    MagneticSpaceGroups::MagneticSpaceGroup wyckoffGroupOf(const MagMode& phase) override;
    Version version() const override { return {versionMajor, versionMinor, versionPatch}; }
    const std::map<std::string, Element>& userElements() override { return project.userDefinedElements(); }
    bool changeUserElements(const std::map<std::string, Element>& elements, QString* why = nullptr) override;
    int currentDomain() const override;
    double wavelengthInUse() const override { return project.wavelength(); }
    QString lastDirectory() const override { return opendir; }
    std::vector<const PowderPattern*> patternList() const override
    {
        return {project.powderPatterns().begin(), project.powderPatterns().end()};
    }
    void setFitPatternOptions(const PatternOptions& options) override;
    void changePatternOptions(const PatternOptions& options) override; // mainwindow_fit.cpp
    void disableFitBVcoefficients() override;
    void setViewRendering(bool faceCulling, int continuousReorder, int noReorder) override;
    void rearmDarkModeTimer(bool armed) override;
    void setIcons() override;
    // The normal pictures back on `bar`'s actions, once the pointer has left it.
    void restoreToolbarIcons(QToolBar* bar);
    void setGLcontrols() override;
    QString& openDirectory() override { return opendir; }
    const std::vector<QColor>& defaultColours() const override { return colorList; }

    // ColorTarget: a site-table colour button took a new colour.
    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller,
                     const QString& title) override;

    // Asks the update source for the version file and tells what is new; `silent` shows only an update.
    void checkVersion(bool silent);

private:
    updatecheck::Source updateSource = updatecheck::configuredSource();

public:
    // Writes the structure view `zoom` times enlarged as a PNG file; false (after saying why) when not.
    bool exportGraphic(const QString& fileName, int zoom);

public slots:
    // The apply step: reads the panels into the current phase and regenerates it.
    void on_actionTest_action_triggered();

    void on_actionCheck_for_updates_triggered();
    void on_actionExport_graphic_triggered();
    void checkTime();
    // Slot of the eight theme shortcuts; the sending shortcut's key decides.
    void onsetStyleSheet_shortcut();
    void gatherOpenWindows();
    void openRecentFile();
    void setToolbarOptions();
    void setDockOptions();
    // Hover icon for the hovered toolbar action (the sender), normal icons for the others.
    void setHoverIcon();

    void on_box_amin_valueChanged(double value);
    void on_box_amax_valueChanged(double value);
    void on_box_bmin_valueChanged(double value);
    void on_box_bmax_valueChanged(double value);
    void on_box_cmin_valueChanged(double value);
    void on_box_cmax_valueChanged(double value);
    void on_domnum_valueChanged(int value);
    void on_perspective_currentIndexChanged(const QString& text);

    void on_actionClassic_triggered();
    void on_actionCompact_triggered();
    void on_actionCompact_2_triggered();
    void on_actionStructure_triggered();
    void on_actionHkl_triggered();
    void on_actionUnit_cell_triggered();

    void on_actionxsmall_triggered();
    void on_actionsmall_triggered();
    void on_actionmedium_triggered();
    void on_actionlarge_triggered();
    void on_actionxlarge_triggered();

    void on_actionSettings_triggered();
    void on_actionScale_triggered();
    void on_actionExtinction_triggered();
    void on_actionAbout_Quorvex_triggered();
    void on_actionManual_triggered();
    void on_actionIrreps_triggered();
    void on_action_fli_file_2_triggered();
    void on_actionInstrument_triggered();
    void on_actionOrientation_matrix_triggered();
    void on_actionMultipoles_triggered();
    void on_actionManage_user_defined_triggered();
    void on_actionView_list_triggered();
    void on_actionPattern_editor_triggered();
    void on_actionPowder_pattern_triggered();
    void on_actionBasis_vectors_triggered();
    void on_actionBonds_triggered();
    void on_actionGuides_to_the_eye_triggered();
    void on_actionSpin_correlations_triggered();
    void on_detach_clicked();
    void on_actionMulti_q_structure_triggered();
    // mainwindow_crystal.cpp
    void on_actionCrystal_calculator_triggered();
    void on_actionSpace_group_tables_triggered();
    void on_actionPhase_transitions_triggered();
    // mainwindow_reflist.cpp
    void on_actionReflection_list_triggered();
    // mainwindow_sample.cpp
    void on_actionSample_info_triggered();
    void on_actionMagnetic_domains_triggered();
    void on_actionIntensity_map_triggered();
    // mainwindow_magdensity.cpp
    void on_actionMagnetization_density_map_triggered();

public slots: // structure editor: apply step, phases, cell inputs
    void on_modnum_valueChanged(int n);
    void mode_label_customContextMenuRequested(const QPoint& position);
    // "New phase" adds an empty phase; any other sender (or none) duplicates the shown phase.
    void addMode();
    void deleteMode();
    void on_actionReset_triggered();
    void on_actionQuit_triggered();
    // What File > Reset does once any unsaved changes are settled; also the opening of a file, which has
    // the old model moved to `aside` (empty) instead of dropped. False when the model was not reset (held
    // by a run, which is said, or memory running out, the reason in *why).
    bool resetModel(Project::Contents* aside = nullptr, QString* why = nullptr);
    void on_symopnum_valueChanged(int n);
    void on_irrepnum_valueChanged(int v);
    void onsymm_currentTextChanged(const QComboBox* box, const QString& text);
    void onphase_valueChanged(const QDoubleSpinBox* box, double value);
    void checkKequivalent();

private:
    // Called once by the constructor: the phase label's menu, the operator table's first row, the k inputs.
    void initStructureEditor();
    // The wavelength box and the vertical-axis boxes as the model's values, untold: for the form's start
    // and the reset, which tell of themselves.
    void keepShownWavelength();
    void keepShownVerticalAxis();
    // The wavelength and the vertical axis the boxes show, without the rest of the panels, as an edit
    // (told and marked when they differ from the model's): for the commands that use them as typed.
    void commitShownInstrument();
    // Commits a checked record of the panels into the shown phase, with the apply step's messages and the
    // upkeep of fit results and constraints, then refreshes the view; false when the commit was refused.
    bool commitForm(const phaseedit::PhaseEdit& edit);
    // commitForm without the marks of the site labels: the record need not come from the panels.
    bool commitShown(const phaseedit::PhaseEdit& edit);
    // Its two halves: the commit in one edit with the upkeep of the stored fit constraints (false: refused,
    // said, the model as it was, its wavelength and vertical axis included; the constraint counts of
    // updateFitConstraints added to *constraints), then the fit window's coefficients, the constraint
    // message and the refresh of the view.
    // `beforeWrite`: see phaseedit::Hooks; what it writes the record does not hold, so the phase counts
    // as changed. `spinConstraints`: the edit changes the moments' representation, and the same edit keeps
    // the constraints in step with it too (its counts added there). Constraints the upkeep changed are
    // told as a change of the phases that hold them. `follow`: what shows the committed phase (the panels,
    // followShownCommit), run within the edit; memory that runs out there or in the upkeep puts the model
    // back as it was, says so once and refills the panels from it.
    bool commitShownRecord(const phaseedit::PhaseEdit& edit, Eigen::Vector4i* constraints = nullptr,
                           const std::function<void(MagMode&)>& beforeWrite = {},
                           Eigen::Vector4i* spinConstraints = nullptr, const std::function<void()>& follow = {});
    // What the commit says, shown at once, or held while a file goes in (installFromFile): a refusal
    // that says "nothing was changed" is shown once the panels show the model put back.
    void warnOrHold(QWidget* parent, const QString& text);
    std::optional<QStringList> heldWarnings;
    void followShownCommit(const Eigen::Vector4i& constraints);
    // The structure view, the selectors, the model actions and the moment cells' tool tips for the
    // shown phase as the model holds it. It tells nobody: the edit that changed the model, or showed
    // another phase, has told the windows.
    void refreshShownPhase();
    // Whether the space-group entry's text was understood (the entry is marked green, else red).
    bool groupUnderstood = false;
    // The group of listed operations the entry was filled with (under a name no table holds): typed again,
    // its name gives them back.
    spacegroupentry::ListedGroup filledListedGroup;
    // The phase a phase switch last showed in the panels whole (structure_show.cpp): a switch the panels
    // cannot take goes back to it.
    int panelsPhase = 0;
    void markGroupEntry(bool understood);
    void rebuildStructureScene();
    void refreshQSelector();
    void preparePerspectiveSelector();
    // "View along" and the view agree (mainwindow_view.cpp): the chosen axis again after a rebuild, and
    // "custom" in the box for a view turned without it.
    void keepViewAlongInStep();
    void showFreeViewInBox();
    void enableModelActions();
    // The tool tip and status tip of each action with a rule in actionhints: why it is off, if it is.
    void explainActions();
    actionhints::ModelFacts modelFacts() const;
    // Batch fit on when a stored pattern and a fit's results are there, after any edit of them.
    void followFitResults();
    void wrapWideRows(); // mainwindow_layout.cpp
    // Each dock's contents in a scroll area that asks for no more than the dock's share of the screen.
    void boundDocks();
    QSize dockBound(const QDockWidget& dock) const;
    QSize centralBound() const;
    // The room of the window's screen, its bars and central view, and the least sizes of the contents of
    // the docks (or tab groups) shown in each area: left, right, top, bottom.
    dockroom::Window dockRoom(std::array<std::vector<QSize>, 4>& groups) const;
    void refitDocks();
    void shrinkToChosenSize();
    bool shrinkAgain = false;
    QSize chosenSize; // the last size not forced by the layout's least size (invalid before the first show)
    QAction* explainedAction(const QString& name) const; // by its object name, or its menu's
    bool explainingActions = false;
    std::vector<std::pair<QString, QAction*>> explainedList; // the actions with a rule, by name
    void wireSpinBoxes();
    // Warns of sites very close to a special position of the group whose Wyckoff positions `source` lists.
    void checkSpecialPositions(const MagMode& phase, const MagneticSpaceGroups::MagneticSpaceGroup& source);
    MagneticSpaceGroups::MagneticSpaceGroup wyckoffSource(const MagMode& phase, const phaseedit::PhaseEdit& edit);
    void setDomainsActionText(bool severalPhases);
    void closeToolWindowsForReset(bool replaced = false);
    // The kinds' table, filled on its first use (mainwindow_launchers.cpp); each window family adds its
    // kinds, the main window those whose hosts it makes (mainwindow_crystal.cpp, mainwindow_reflist.cpp,
    // mainwindow_magdensity.cpp, mainwindow_sample.cpp, mainwindow_datared.cpp).
    const toolwindows::Factories& toolFactories();
    void addCrystalWindows(toolwindows::Factories& table);
    void addReflistWindows(toolwindows::Factories& table);
    void addDensityWindows(toolwindows::Factories& table);
    void addSampleWindows(toolwindows::Factories& table);
    void addDataWindows(toolwindows::Factories& table);
    // Opens (or raises) the window of the kind `action` names as its kind asks; the new window, or null
    // when none was made.
    QWidget* openTool(const QString& action);
    // The screen line just below the menu bar, which windows kept on top stay below.
    int menuLine() const;
    void refitToolWindows();
    // The open fit window and batch window, or null (mainwindow_fit.cpp, mainwindow_batch.cpp).
    QWidget* openFitWindow() const;
    QWidget* openBatchWindow() const;
    // The fit family's kinds reach this window's sides of their windows here (mainwindow_fit.cpp,
    // mainwindow_batch.cpp).
    std::unique_ptr<FitHost> makeFitHost() override;
    DataReduction dataReduction() const override;
    void fitWindowShown() override;
    std::unique_ptr<BatchHost> makeBatchHost() override;
    void resetPanels();
    std::vector<QComboBox*>* operatorColumn(int column);
    void appendOperatorRow(int tableRow, int r, bool primed);
    void dropOperatorRows(int count);
    void setOperatorLabels(int n, bool twoIrreps);
    void finishOperatorTable();
    void fillOperatorRows(const MagMode& phase);
    // False, said, when the phase cannot be added (memory ran out): the model is as it was.
    bool addEmptyPhase(int source);
    bool duplicatePhase(int source);
    void finishAddingPhase(int source, bool empty);
    void resetViewAndGeometry();

public slots: // structure editor: space-group entry and subgroups
    void on_space_group_textChanged(const QString& text);
    void onoriginChoice_currentIndexChanged(int index);
    void on_cell_a_valueChanged(double a);
    void on_cell_alpha_valueChanged(double alpha);
    // The "Space group" label's menu: P1, maximal subgroups, supercell, reset of the setting.
    void spg_customContextMenuRequested(const QPoint& pos);
    // Slot of every subgroup entry of that menu (the sending action tells which).
    void convertToSubgroup();

private:
    void setUpSpaceGroupPanel();
    void setCellLinks(bool aLink, bool alphaLink);
    QString lockingSystem() const;
    bool subgroupsOffered(const MagMode& phase) const;


public slots: // structure editor: site and spin tables
    void on_sitenum_valueChanged(int n);
    // Insert an empty row at, or delete, the row contextSiteIndex. False (with the reason in *why, and a
    // box unless silent) when that row does not exist or the count would leave 1 ... 9999.
    bool insertAtom(bool silent = false, QString* why = nullptr);
    bool deleteAtom(bool silent = false, QString* why = nullptr);
    void atomName_customContextMenuRequested(const QPoint& pos);
    // Wyckoff positions (structure_wyckoff.cpp)
    void atomLabel_customContextMenuRequested(const QPoint& pos);
    void setWyckoffSite();
    // Displacement model and display settings (structure_siteoptions.cpp)
    void atomB_customContextMenuRequested(const QPoint& pos);
    void setaniso();
    void setBequivalent();
    void plot_customContextMenuRequested(const QPoint& pos);
    void color_customContextMenuRequested(const QPoint& pos);
    void atomSize_customContextMenuRequested(const QPoint& pos);
    void spinSize_customContextMenuRequested(const QPoint& pos);
    void setPlotChecks();
    void setColors();
    void setAtomSizes();
    void setSpinSizes();

private:
    // The magnetic group whose Wyckoff positions the label menu offers (computed afresh on each use).
    MagneticSpaceGroups::MagneticSpaceGroup wyckoffGroup();
    std::vector<QString> siteLabelTexts() const;
    void addGroupEntries(QMenu* menu, const QString& what, int row, void (MainWindow::*slot)());
    std::vector<int> displayRows(int menu, const QString& text, int source) const;
    // The display commands as edits: the record of the panels with `change`, checked and committed, then
    // the rows' display options refilled from the model (refused: model and rows stay as they were).
    void commitDisplayOptions(const std::function<void(phaseedit::PhaseEdit&)>& change);
    void showDisplayOptions(const phaseedit::PhaseEdit& record);
    // The sender's group entry of display menu `menu` copying phaseedit::DisplayOption `option`.
    void copyDisplayOptionOfRow(int menu, int option);
    const MagMode* sitePhase() const; // the phase the site table edits (the shown one), or null
    // The delegate, context menus and clicks of the site table (once, at construction).
    void setUpSiteTable();
    void siteTableMenuRequested(const QPoint& pos);
    void siteCellPressed(int row, int column);
    // The stand-in button the colour dialog restyles for a site row; its "siteRow" property names the row.
    QToolButton* siteColourButton = nullptr;
    void setUpSpinTable();
    void spinCellPressed(int row, int column);
    void setSpinColumnLabels(const MagMode& phase);
    void setSpinRow(int row, const std::vector<double>& values);
    std::vector<double> spinRow(int row) const; // the seven values
    void moveSiteRow(int from, int to);
    void clearSiteRow(int row);
    // The site row an entry of a site-table menu belongs to (its "siteRow" property or its menu's), or -1.
    static int siteRowOf(const QObject* object);
    // Typing in a label colours it and renames its spin row; the spin table is rebuilt only when the row
    // becomes or stops being magnetic. The finished edit (Return, leaving the box) commits the panels
    // once, when they can be committed.
    void siteLabelTyped(int row, const QString& text);
    // The label being typed while the spin table is rebuilt for it (row -1: none); siteLabelTexts reads it.
    std::pair<int, QString> typedLabel{-1, QString()};
    void siteLabelEdited(int row);
    void markSiteLabel(int row, const QString& text);
    void reportConstraintChanges(const Eigen::Vector4i& counts, bool silent);

public slots: // structure editor: fit constraints, P1 and supercell
    // The current phase's unit-cell atoms as the sites of a P1 phase (structure_supercell.cpp).
    void convertToP1();
    // The P1 cell enlarged by the multiples asked for, filled with translated copies of its atoms.
    void createSuperCell();
    // Undoes the phase's setting transformation; the sending entry's text says what is converted.
    void resetTransformation();
    // The menus of the cell and propagation-vector labels: copy to or from a powder pattern
    // (structure_celltransfer.cpp).
    void cell_customContextMenuRequested(const QPoint& pos);
    void transferLatticeConstants();

private:
    // The two labels get their menus; called once by the constructor.
    void setUpCellTransferMenus();

public slots: // magnetic symmetry panels
    // Tools > LaTeX export (magnetic_latex.cpp): one text on the clipboard each.
    void on_actionNuclear_structure_table_triggered();
    void on_actionMagnetic_structure_table_triggered();
    void on_actionMultiplication_table_triggered();
    void on_actionIrreps_table_triggered();
    void on_actionBasis_vector_table_triggered();
    // "Go!": the single-reflection calculator (magnetic_calculator.cpp).
    void on_pushButton_clicked();
    // The menus of the angle boxes and of the vertical-axis label and their entries (magnetic_geometry.cpp).
    void inv_customContextMenuRequested(const QPoint& pos);
    void calcInv();
    void vertical_customContextMenuRequested(const QPoint& pos);
    // "set moments parallel": the shown phase's record with phaseedit::momentsAlong, one edit.
    void setMomentsVertical();
    // The spin table's representations (magnetic_spins.cpp): captions and tool tips for the shown phase
    // (basis-vector columns when `basisVectors`, unless it holds susceptibility tensors), the header menu of
    // column 0, the conversion its entries ask for (then an apply), the ties between susceptibility
    // elements, and the irrep menus of the moment cells.
    void BVswitch(bool basisVectors);
    void spinTableMenuRequested(const QPoint& pos);
    void convertSpinCoefficients();
    // A person's edit of moment cell (row, column 0 .. 5) ties the susceptibility elements the site's
    // symmetry ties.
    void applyLocalChiConstraints(int row, int column);
    // `table` set to the cell and the operator table as typed (a scratch phase; the model is not touched):
    // the ties Apply commits and averages over.
    void typedOperatorPhase(const MagMode& shown, MagMode& table);
    // The shown phase's site s at the position its row shows (typed, not yet applied).
    AtomInfo typedSite(const MagMode& shown, int s) const;
    // The susceptibility cells of spin row `row` by the ties `table` (the phase as committed, or a scratch
    // phase of the operator table as typed) gives `site`: a cell another fixes, or held at 0, takes no edit
    // and its tip says what ties it; with `zeroHeld` the cells held at 0 show 0. A cell whose value Apply
    // would average away is marked, its tip naming the value and what Apply makes of it.
    void lockTiedChiCells(int row, const MagMode& table, const AtomInfo& site, bool zeroHeld);
    // After an edit of the operator table, the cell or a site's position the susceptibility cells follow the
    // ties, once per edit.
    void scheduleTypedChiTies();
    void followTypedChiTies();

private:
    bool typedChiTiesPending = false; // a follow of the typed operator table's ties is queued
    void setUpGeometryMenus();
    // A menu of one entry at pos, off with its reason in the tip when whyOff is not empty.
    QMenu* popUpOneEntry(const QString& text, const QString& whyOff, const QPoint& pos,
                         void (MainWindow::*slot)());
    // The generators of the phase's space group in its setting, as operator rows after the identity;
    // *unreadable gets the texts of those the table would read back as other operations.
    std::vector<phaseedit::OperatorRow> generatorRows(const MagMode& p, QStringList* unreadable);
    Eigen::Vector3i typedIndices() const;
    void resetAngleColours();
    // The setting angles of H (zero when unreachable or without UB) and the unit scattered beam.
    void showSettingAngles(const Eigen::Vector3d& H, Eigen::Vector4d* angles, Eigen::Vector3d* scattered);
    // The orientation window as the calculator's animation sees it; null while it is closed
    // (mainwindow_launchers.cpp).
    ReflectionAnimator* reflectionAnimator() const;
    void drawReflectionFrame(const std::vector<Eigen::Vector3d>& frame, const Eigen::Matrix3d& unitAxes,
                             const Eigen::Vector3cd& QM, bool neutron);
    void redrawStructureScene();
    void setUpSpinTableMenus();
    // The seven values of a spin row as kept (in full).
    std::array<double, 7> exactSpinRow(int row) const;

    // Stored operations of the shown phase that the operator table's lists cannot show, by (irrep block,
    // operator row): the apply keeps them instead of the texts the row shows, until the row is edited
    // (magnetic_operators.cpp).
    struct HeldOperation
    {
        int phase = -1;
        bool spatial = false, moment = false; // the part the row's boxes do not show
        Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity(), moment3 = Eigen::Matrix3d::Identity();
        Eigen::Vector3d translation = Eigen::Vector3d::Zero();
        QString spatialText, momentText;
    };
    std::map<std::pair<int, int>, HeldOperation> heldOperations;
    // Selects the three texts from column firstColumn of a row, adding those its lists lack (not in row 0
    // of a block, nor in the mirrored spatial boxes of a primed row); false, with nothing changed, when not.
    bool selectOperatorTexts(std::size_t row, int firstColumn, int op, const QStringList& texts);
    void markHeldOperations();
    void unmarkOperatorBoxes(std::size_t row, int firstColumn);
    void releaseHeldOperation(QComboBox* box);
    // The hold of (block, op) while phase `phaseIndex` still stores that operation there; else none.
    const HeldOperation* heldOperation(const MagMode& phase, int phaseIndex, int block, int op);

public slots: // sample files
    void on_actionLoad_triggered();
    void on_actionSave_triggered();
    void on_actionSave_as_triggered();
    // "Load from file" of the phase menu.
    void addModeFromFile();

private: // sample files
    QString chooseFile(const QString& caption, const QString& start, const QString& filter, bool save);
    QString loadedPhaseProblem(const MagMode& phase, int index, const std::map<std::string, Element>& elements);
    // Both take phases built by buildLoadedPhases, and run inside installFromFile: the first resets the
    // model into `aside`. False, the reason in *why unless it was said, when the phases did not go in.
    bool installSampleFile(SampleFile& file, const QString& path, Project::Contents* aside, QString* why);
    bool appendLoadedPhases(SampleFile& file, QString* why);
    // Puts a file's model in place of this one (`asNewPhases` false: `install` resets the model through
    // resetModel(aside)), or its phases after this one's. Should `install` refuse, or memory run out on
    // the way, the model goes back as it was, with its file name, unsaved mark, settings, panels and view;
    // memory running out is then said here (the reason `install` gave, or this), and false returned.
    using FileInstall = std::function<bool(Project::Contents* aside, QString* why)>;
    bool installFromFile(bool asNewPhases, const FileInstall& install);
    // Every phase of the file made what a commit makes of it, cells included, before the model changes;
    // why one cannot be built (too large, out of memory), or empty. The warnings are shown once all are
    // built.
    QString buildLoadedPhases(SampleFile& file, const std::map<std::string, Element>& elements,
                              bool asNewPhases);
    // One phase as read (group, listed operations, Wyckoff positions, the stored choices of its
    // representation analysis), without the panels; its warnings are added to `warnings`.
    QString buildLoadedPhase(MagMode& phase, const samplefile::ListedSymmetry& listed,
                             const phaseedit::Surroundings& around, QStringList& warnings);
    void takeLoadedView(const SampleViewState& view);
    // What the view shows, as a sample file stores it.
    SampleViewState viewState() const;

public slots: // CIF and magnetic CIF
    // File > Export > cif and mcif: ask for the file, then exportCifFile.
    void on_actionCif_triggered();
    void on_actionMcif_triggered();

public slots: // fit window: Tools > Fit (mainwindow_fit.cpp)
    void on_actionFit_triggered();

public:
    // A refinement or a batch run holds the model: until it ends the model must not change under it.
    // True, after a message (its text also in *why), when a run is going.
    bool refuseWhileModelHeld(QString* why = nullptr);
    // Where a message of a model operation shows: the window that asked it (the active one, when it is
    // this window's own), else this window.
    QWidget* askingWindow() const;

public slots: // batch fit: Tools > Batch fit (mainwindow_batch.cpp, fit/batch)
    void on_actionBatch_fit_triggered();

private:
    QSize iconSizeInEffect() const;
    QIcon actionIcon(const QString& name, bool hover) const;
    void connectHoverIcons();

private:
    bool updateCheckRunning = false; // the check's wait processes events: no second, nested check

protected:
    // The screen's available area less the window manager's frame, which the docks share.
    virtual QSize roomOnScreen() const;
    // changeModel with the whole document writable (the file readers put in the fit setup beside the phases,
    // and replace phases).
    using ContentsEdit = std::function<bool(Project::Contents& m, std::vector<int>& changed, QString* why)>;
    bool changeContents(const ContentsEdit& edit, QString* why = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A tool dialog ended by Esc, OK or Cancel is only hidden: it then gets the close its title bar gives.
    void childEvent(QChildEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // On the first showing the window is brought onto its screen.
    void showEvent(QShowEvent* event) override;

private:
    void createStructureView(const QSurfaceFormat& format);
    // Once the window is on screen: sets the views' samples for the renderer, then shows the view.
    void showStructureView();
    void destroyStructureView();
    void setViewColours(const QColor& background, const QColor& foreground);
    bool viewHasScene() const;
    void createThemeShortcuts();
    void showWholeValues();
    void fitCaptionColumn();
    QList<QAction*> tabPositionActions() const;
    void buildToolbarMenus();
    void writeToolbarEntries();
    void rebuildToolbar(int index);
    void setIconSizeEntry(int pixels);
    void setCellRangeEnd(int end, double value);
    void applyPreset(const char* action, const QString& name);
    // The phase the panels show (modnum - 1), or null when that index names none. Read only: a write
    // goes through editShownPhase or changeModel.
    const MagMode* shownPhase() const;
    // Runs `write` on the shown phase inside the document's edit call, which marks the document and tells
    // the windows of the phase; false (nothing written) when no phase is shown. The writes that keep the
    // phase's records in step with rows being typed are edits of the document like any other.
    bool editShownPhase(const std::function<void(MagMode&)>& write);

    // The last valid view box (the view has no size while hidden, and a new phase has no cell).
    viewcontrols::ViewBox viewBox{-1, 1, -1, 1, -100, 100};
    bool shownOnce = false;
};
