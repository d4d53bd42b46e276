#pragma once

// A document's host that opens the fit and batch windows without the main window: a ProjectHost whose
// FitHost and BatchHost read and write its Project as the main window's do (every write an edit), whose
// tool-window table holds the two kinds, and whose document fields the tests reach under the names the
// main window's tests know.
#include "project_host.h"
#include "tests/app/document/project_test_access.h"
#include "tests/fit/support/fit_window_under_test.h"

#include "app/tool_windows.h"
#include "fit/batch/batch_windows.h"
#include "fit/batch/batchfit_window.h"
#include "fit/fit_windows.h"

#include <QPointer>
#include <memory>

class FitTestHost : public ProjectHost, public FitWindowsHost, public BatchWindowsHost
{
public:
    FitTestHost();
    ~FitTestHost() override;

    // Tools > Fit and Tools > Batch fit as the main window's launcher meets them: a refusal's box, an
    // open window raised, else a new one shown. The window made, null when none was.
    QWidget* openTool(const QString& action);
    FitWindowUnderTest* fitWindowUnderTest() const
    {
        return static_cast<FitWindowUnderTest*>(fitWindow.data());
    }
    void on_actionBatch_fit_triggered() { openTool(QStringLiteral("actionBatch_fit")); }

    // The open windows (null once closed).
    QPointer<Fit_window> fitWindow;
    QPointer<BatchFit_window> batchFitWindow;

    // As the main window's: no model change while a fit or a batch run holds the phases (a warning
    // box says why).
    bool refuseWhileModelHeld(QString* why = nullptr);
    bool changeModel(const ModelEdit& edit, QString* why = nullptr) override;
    // The theme as the main window sets it: stored, applied to the program and announced to the windows.
    void setStylesheet(const QString& colour, bool dark) override;
    void setFitPatternOptions(const PatternOptions& options) override;
    void disableFitBVcoefficients() override;
    void forgetToolWindow(QWidget* window) override;

    // FitWindowsHost, BatchWindowsHost
    std::unique_ptr<FitHost> makeFitHost() override;
    DataReduction dataReduction() const override { return nullptr; }
    Fit_window* makeFitWindow(QWidget* main, std::unique_ptr<FitHost> host) override
    {
        return new FitWindowUnderTest(main, std::move(host));
    }
    std::unique_ptr<BatchHost> makeBatchHost() override;

    // The document's fields, written directly to build odd states.
    Project::Contents& contents = ProjectTestAccess::contents(project);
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
    Eigen::Matrix3d& orientationMatrix = contents.orientationMatrix;
    Eigen::Vector3d& verticalSampleAxis = contents.verticalSampleAxis;

private:
    class TestFitHost;
    class TestBatchHost;
    toolwindows::Factories table;
};
