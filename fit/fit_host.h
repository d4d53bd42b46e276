#pragma once

// What the fit window needs of the program's main window beyond AppHost: the stored fit setup it starts
// from and hands back, and the moment it closes. The main window gives the window an implementation when
// it opens it (the fit layer does not see the main window's class).

#include "fit/datasets/datasets_common.h"
#include "fit_session.h"
#include "model/errorpos.h"
#include "model/phase_view.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class App_settings;
class MagMode;
class ModelNotifier;
class PowderPattern;
class QWidget;

class FitHost
{
public:
    virtual ~FitHost() = default;
    virtual const App_settings& preferences() const = 0;
    // The main window's phases (never empty), to read, and its current phase, 0-based.
    virtual PhaseView phases() = 0;
    virtual int currentPhase() const = 0;
    // The signal the model's changes are told by; null where there is none.
    virtual ModelNotifier* modelNotifier() { return nullptr; }
    // The stored patterns, owned by the main window and pointing at its phases, to read.
    virtual std::vector<const PowderPattern*> patterns() = 0;
    virtual fitsession::StoredSetup storedSetup() const = 0;
    // The last directory of the file dialogs.
    virtual QString openDirectory() const = 0;
    // What a freshly loaded single-crystal data set takes from the main window (wavelength, orientation
    // matrix, vertical axis, axis transformation); the window fills in the phases.
    virtual MainValues dataSetDefaults() const { return {}; }
    // The main window's one model operation: `edit` changes its phases in place (or refuses with the
    // reason and changes nothing); then the main window regenerates the cells and refreshes its panels,
    // scene and open windows. False with the edit's reason when it refused.
    virtual bool changeModel(const std::function<bool(std::vector<MagMode*>& phases, QString* why)>& edit,
                             QString* why) = 0;
    // An accept, after its changeModel: the setup and the patterns to store (on the main window's phases).
    virtual void takeFitSetup(fitsession::HandBack handBack) = 0;
    // After takeFitSetup: the last run's values with their uncertainties (empty when the runs were undone)
    // and the blocks of the run's layout, one per phase, that index `results`.
    virtual void takeFitResults(const ErrorPos& results, const std::vector<fitparams::PhaseBlock>& layout)
    {
        (void)results;
        (void)layout;
    }
    // The batch-refinement results the main window keeps (the first one's flags tell its fit model), and
    // their removal once an accept made them stale.
    virtual const std::vector<ErrorPos>& batchFitResults() const
    {
        static const std::vector<ErrorPos> none;
        return none;
    }
    virtual void clearBatchFitResults() {}
    // Why a fit may not run now (another window refines the model the copies came from), empty when it may.
    virtual QString fitRefusal() const { return {}; }
    // The window closes: the main window forgets it.
    virtual void fitWindowClosed(const QWidget& window) = 0;

    // A refinement is running on copies of the model: the main window refuses model changes meanwhile.
    bool fitRunning() const { return running; }
    void setFitRunning(bool on) { running = on; }

private:
    bool running = false;
};
