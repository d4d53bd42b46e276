#pragma once

// The main window as tests and benches drive it: the same window, with its state open to them, whose
// Tools > Fit makes a FitWindowUnderTest. Build this type instead of MainWindow wherever a test reads or
// sets the window's members.
#include "app/main_window/mainwindow.h"
#include "tests/app/document/project_test_access.h"
#include "tests/fit/support/fit_window_under_test.h"

#include <QMessageBox>
#include <memory>

class MainWindowUnderTest : public MainWindow
{
public:
    explicit MainWindowUnderTest(QWidget* parent = nullptr) : MainWindow(parent)
    {
        fitWindowMaker = [](QWidget* p, std::unique_ptr<FitHost> host) -> Fit_window* {
            return new FitWindowUnderTest(p, std::move(host));
        };
        // Reset, Open and closing throw unsaved changes away without asking, unless a test clears this
        // to meet the question as a person does.
        unsavedChangesAnswer = [] { return int(QMessageBox::Discard); };
    }
    // The fit window Tools > Fit made (null while none is open).
    FitWindowUnderTest* fitWindowUnderTest() const { return static_cast<FitWindowUnderTest*>(fitWindow); }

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
    std::vector<MagMode*>& phases = contents.phases;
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


    using MainWindow::settings;
    using MainWindow::contextSiteIndex;
    using MainWindow::opendir;
    using MainWindow::darkModeTimer;
    using MainWindow::ui;

    // the tool-window registry
    using MainWindow::intmapsWindows;
    using MainWindow::powderWindows;
    using MainWindow::magDensityWindows;
    using MainWindow::banisoWindows;
    using MainWindow::patternEditorWindows;
    using MainWindow::reflistWindows;
    using MainWindow::bondsWindow;
    using MainWindow::scaleWindow;
    using MainWindow::extWindow;
    using MainWindow::domainWindow;
    using MainWindow::fitWindow;
    using MainWindow::ubWindow;
    using MainWindow::settingsWindow;
    using MainWindow::colorWindow;
    using MainWindow::formfactorList;
    using MainWindow::manageFf;
    using MainWindow::reflist;
    using MainWindow::aboutWindow;
    using MainWindow::intmapsWindow;
    using MainWindow::multipolesWindow;
    using MainWindow::bvWindow;
    using MainWindow::banisoWindow;
    using MainWindow::instrumentWindow;
    using MainWindow::fliConverter;
    using MainWindow::sampleInfoWindow;
    using MainWindow::irrepsWindow;
    using MainWindow::powderWindow;
    using MainWindow::magDensityWindow;
    using MainWindow::ucDetachWindow;
    using MainWindow::multiqWindow;
    using MainWindow::spincorrWindow;
    using MainWindow::patternEditorWindow;
    using MainWindow::batchFitWindow;
    using MainWindow::guidesToTheEyeWindow;
    using MainWindow::phaseTransitionWindow;
    using MainWindow::spaceGroupInfoWindow;
    using MainWindow::crystalCalculator;

    // the hooks tests answer
    using MainWindow::facesWindowOpener;
    using MainWindow::timeOfDay;
    using MainWindow::askFileName;
    using MainWindow::cifExportFileName;
    using MainWindow::cifSettingChoice;
    using MainWindow::openWithDesktop;
    using MainWindow::updateSource;
    using MainWindow::fitWindowMaker;
    using MainWindow::unsavedChangesAnswer;
};
