#pragma once

// The main window as tests and benches drive it: the same window, with its state open to them, whose
// Tools > Fit makes a FitWindowUnderTest. Build this type instead of MainWindow wherever a test reads or
// sets the window's members.
#include "app/main_window/mainwindow.h"
#include "tests/app/document/project_test_access.h"
#include "tests/fit/support/fit_window_under_test.h"

#include <QMessageBox>
#include <memory>
#include <ostream>
#include <vector>

class About_window;
class Baniso_window;
class BatchFit_window;
class Bonds_window;
class BV_window;
class CrystalCalculator;
class Domain_window;
class Ext_window;
class FliConverter;
class Formfactor_list;
class GuidesToTheEye_window;
class Instrument_window;
class Intmaps_window;
class Irreps_window;
class MagDensity_window;
class Manage_ff;
class Multiq_window;
class Multipoles_window;
class PatternEditor_window;
class PhaseTransition_window;
class Powder_window;
class Reflist;
class SampleInfo_window;
class Scale_window;
class Settings_window;
class SpaceGroupInfo_window;
class Spincorr_window;
class UB_window;
class Uc_detach_window;

// The latest open window of one kind, read from the main window's open tool windows, under the name the
// tests know. A test that uses it includes the window's header. Assigning replaces the open windows of the
// kind (null: none), as a test that builds an odd state does.
template <class W> class OpenToolWindow
{
public:
    OpenToolWindow(windowregistry::OpenWindows& open, const char* kind) : open(open), kind(QLatin1String(kind)) {}
    W* get() const { return static_cast<W*>(open.latest(kind)); }
    operator W*() const { return get(); }
    W* operator->() const { return get(); }
    OpenToolWindow& operator=(W* window)
    {
        for (QWidget* w : open.all(kind))
            open.forget(w);
        if (window) open.add(kind, window);
        return *this;
    }
    friend std::ostream& operator<<(std::ostream& os, const OpenToolWindow& w) { return os << static_cast<const void*>(w.get()); }

private:
    windowregistry::OpenWindows& open;
    QString kind;
};

// Every open window of one kind, in opening order.
template <class W> class OpenToolWindows
{
public:
    OpenToolWindows(windowregistry::OpenWindows& open, const char* kind) : open(open), kind(QLatin1String(kind)) {}
    std::vector<W*> get() const
    {
        std::vector<W*> out;
        for (QWidget* w : open.all(kind))
            out.push_back(static_cast<W*>(w));
        return out;
    }
    operator std::vector<W*>() const { return get(); }
    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    W* operator[](std::size_t i) const { return get().at(i); }
    friend bool operator==(const OpenToolWindows& a, const std::vector<W*>& b) { return a.get() == b; }
    friend std::ostream& operator<<(std::ostream& os, const OpenToolWindows& w)
    {
        os << '{';
        for (W* x : w.get())
            os << ' ' << static_cast<const void*>(x);
        return os << " }";
    }

private:
    windowregistry::OpenWindows& open;
    QString kind;
};

class MainWindowUnderTest : public MainWindow
{
public:
    explicit MainWindowUnderTest(QWidget* parent = nullptr) : MainWindow(parent)
    {
        // Reset, Open and closing throw unsaved changes away without asking, unless a test clears this
        // to meet the question as a person does.
        unsavedChangesAnswer = [] { return int(QMessageBox::Discard); };
        // The same for values typed in the panels and not applied.
        typedValuesAnswer = [] { return int(QMessageBox::Discard); };
    }
    Fit_window* makeFitWindow(QWidget* main, std::unique_ptr<FitHost> host) override
    {
        return new FitWindowUnderTest(main, std::move(host));
    }
    // The room the docks share, as on a screen of this size less its frame; the real screen's when invalid.
    QSize screenRoom;
    QSize roomOnScreen() const override { return screenRoom.isValid() ? screenRoom : MainWindow::roomOnScreen(); }
    using MainWindow::refitDocks;
    // The fit window Tools > Fit made (null while none is open).
    FitWindowUnderTest* fitWindowUnderTest() const { return static_cast<FitWindowUnderTest*>(openFitWindow()); }

    // the model and the panels' row widgets
    using MainWindow::spaceGroupSymbols;
    using MainWindow::magneticSpaceGroups;
    using MainWindow::superSpaceTable;
    using MainWindow::structureView;
    using MainWindow::originChoiceBox;
    using MainWindow::siteRows;
    using MainWindow::spinRows;
    using MainWindow::symopPhase;
    using MainWindow::symopX;
    using MainWindow::symopY;
    using MainWindow::symopZ;
    using MainWindow::symopU;
    using MainWindow::symopV;
    using MainWindow::symopW;
    using MainWindow::symopRowCount;
    using MainWindow::siteRowCount;
    using MainWindow::spinRowCount;
    using MainWindow::colorList;
    using MainWindow::spinTableSites;
    using MainWindow::componentIrreps;
    using MainWindow::qSelector;
    using MainWindow::perspectiveSelector;
    using MainWindow::viewPerspective;
    using MainWindow::customRotation;

    // The document's fields under the names the tests know, written directly to build odd states.
    Project::Contents& contents = ProjectTestAccess::contents(project);
    std::map<std::string, Element>& userDefinedElements = contents.userDefinedElements;
    std::vector<std::unique_ptr<MagMode>>& phases = contents.phases;
    // The phases as plain pointers, for a pattern a test points at them.
    std::vector<MagMode*> phasePointers() { return Project::writablePhases(contents); }
    QString& fliFile = contents.fliFile;
    QString& intFile = contents.intFile;
    std::vector<Rawdata*>& intFiles = contents.intFiles;
    std::vector<Rawdata*>& fliFiles = contents.fliFiles;
    std::vector<PowderPattern*>& powderPatterns = contents.powderPatterns;
    std::vector<std::vector<QStringList>>& fitConstraints = contents.fitConstraints;
    ErrorPos& fitResults = contents.fitResults;
    std::vector<fitparams::PhaseBlock>& fitLayout = contents.fitLayout;
    bool& refineFlippingRatios = contents.refineFlippingRatios;
    bool& useMultipoles = contents.useMultipoles;
    bool& refineNuclear = contents.refineNuclear;
    bool& purelyMagnetic = contents.purelyMagnetic;
    double& wavelength = contents.wavelength;
    double& fitWeight = contents.fitWeight;
    double (&fitWeights)[3] = contents.fitWeights;
    std::vector<ErrorPos>& batchFitResults = contents.batchFitResults;
    QString& sampleFileName = ProjectTestAccess::fileName(project);
    Eigen::Matrix3d& orientationMatrix = contents.orientationMatrix;
    Eigen::Vector3d& verticalSampleAxis = contents.verticalSampleAxis;
    bool& modified = ProjectTestAccess::modified(project);
    using MainWindow::project;
    // The model operation over the whole document, for a test that replaces a phase as a file read does.
    using MainWindow::changeContents;


    using MainWindow::settings;
    using MainWindow::contextSiteIndex;
    using MainWindow::opendir;
    using MainWindow::darkModeTimer;
    using MainWindow::ui;

    // the kinds' table and the open tool windows, by kind
    using MainWindow::toolFactories;
    using MainWindow::openTool;
    using MainWindow::closeToolWindowsForReset;
    using MainWindow::toolWindows;
    using MainWindow::menuLine;
    OpenToolWindows<Intmaps_window> intmapsWindows{toolWindows, "actionIntensity_map"};
    OpenToolWindows<Powder_window> powderWindows{toolWindows, "actionPowder_pattern"};
    OpenToolWindows<MagDensity_window> magDensityWindows{toolWindows, "actionMagnetization_density_map"};
    OpenToolWindows<Baniso_window> banisoWindows{toolWindows, "baniso"};
    OpenToolWindows<PatternEditor_window> patternEditorWindows{toolWindows, "actionPattern_editor"};
    OpenToolWindows<Reflist> reflistWindows{toolWindows, "actionReflection_list"};
    OpenToolWindow<Bonds_window> bondsWindow{toolWindows, "actionBonds"};
    OpenToolWindow<Scale_window> scaleWindow{toolWindows, "actionScale"};
    OpenToolWindow<Ext_window> extWindow{toolWindows, "actionExtinction"};
    OpenToolWindow<Domain_window> domainWindow{toolWindows, "actionMagnetic_domains"};
    OpenToolWindow<Fit_window> fitWindow{toolWindows, "actionFit"};
    OpenToolWindow<UB_window> ubWindow{toolWindows, "actionOrientation_matrix"};
    OpenToolWindow<Settings_window> settingsWindow{toolWindows, "actionSettings"};
    OpenToolWindow<Color_window> colorWindow{toolWindows, "siteColour"};
    OpenToolWindow<Formfactor_list> formfactorList{toolWindows, "actionView_list"};
    OpenToolWindow<Manage_ff> manageFf{toolWindows, "actionManage_user_defined"};
    OpenToolWindow<Reflist> reflist{toolWindows, "actionReflection_list"};
    OpenToolWindow<About_window> aboutWindow{toolWindows, "actionAbout_Quorvex"};
    OpenToolWindow<Intmaps_window> intmapsWindow{toolWindows, "actionIntensity_map"};
    OpenToolWindow<Multipoles_window> multipolesWindow{toolWindows, "actionMultipoles"};
    OpenToolWindow<BV_window> bvWindow{toolWindows, "actionBasis_vectors"};
    OpenToolWindow<Baniso_window> banisoWindow{toolWindows, "baniso"};
    OpenToolWindow<Instrument_window> instrumentWindow{toolWindows, "actionInstrument"};
    OpenToolWindow<FliConverter> fliConverter{toolWindows, "action_fli_file_2"};
    OpenToolWindow<SampleInfo_window> sampleInfoWindow{toolWindows, "actionSample_info"};
    OpenToolWindow<Irreps_window> irrepsWindow{toolWindows, "actionIrreps"};
    OpenToolWindow<Powder_window> powderWindow{toolWindows, "actionPowder_pattern"};
    OpenToolWindow<MagDensity_window> magDensityWindow{toolWindows, "actionMagnetization_density_map"};
    OpenToolWindow<Uc_detach_window> ucDetachWindow{toolWindows, "detach"};
    OpenToolWindow<Multiq_window> multiqWindow{toolWindows, "actionMulti_q_structure"};
    OpenToolWindow<Spincorr_window> spincorrWindow{toolWindows, "actionSpin_correlations"};
    OpenToolWindow<PatternEditor_window> patternEditorWindow{toolWindows, "actionPattern_editor"};
    OpenToolWindow<BatchFit_window> batchFitWindow{toolWindows, "actionBatch_fit"};
    OpenToolWindow<GuidesToTheEye_window> guidesToTheEyeWindow{toolWindows, "actionGuides_to_the_eye"};
    OpenToolWindow<PhaseTransition_window> phaseTransitionWindow{toolWindows, "actionPhase_transitions"};
    OpenToolWindow<SpaceGroupInfo_window> spaceGroupInfoWindow{toolWindows, "actionSpace_group_tables"};
    OpenToolWindow<CrystalCalculator> crystalCalculator{toolWindows, "actionCrystal_calculator"};

    // the hooks tests answer
    using MainWindow::facesWindowOpener;
    using MainWindow::timeOfDay;
    using MainWindow::askFileName;
    using MainWindow::cifExportFileName;
    using MainWindow::cifSettingChoice;
    using MainWindow::openWithDesktop;
    using MainWindow::desktopViewerFor;
    using MainWindow::updateSource;
    using MainWindow::unsavedChangesAnswer;
    using MainWindow::typedValuesAnswer;
};
