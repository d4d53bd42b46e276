// The controls of the result plot: the three data-set choosers and the plot type redraw the newest
// entry's plot; the intensity chooser also decides whether a corrected data set can be made.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "viewcorrelations_window.h"
#include "viewer_results.h"
#include "viewresults.h"

#include "model/magmode.h"

void Fit_window::redrawNewest()
{
    if (parameterStates.empty()) return;
    const QString mode = parameterStates.back().mode;
    preparePlot(mode, false);
    plot_fit(mode, false);
}

void Fit_window::on_plotData_fli_currentIndexChanged(int index)
{
    // An emptied chooser (-1) and sets loaded after the last fit redraw nothing.
    if (fitRunning() || parameterStates.empty() || index < 0 ||
        index > int(parameterStates.back().polDataSets.size()))
        return;
    redrawNewest();
}

void Fit_window::on_plotData_int_currentIndexChanged(int index)
{
    if (!fitRunning() && !parameterStates.empty() && index >= 0 &&
        index <= int(parameterStates.back().intDataSets.size()))
        plot_fit(parameterStates.back().mode, false);
    updateViewCorrected(index);
}

void Fit_window::on_plotData_powder_currentIndexChanged(int index)
{
    if (fitRunning() || parameterStates.empty() || index < 0 ||
        index >= int(parameterStates.back().patternX.size()))
        return;
    redrawNewest();
}

void Fit_window::on_fitPlotType_currentIndexChanged(int)
{
    if (fitRunning()) return;
    redrawNewest();
}

void Fit_window::updateViewCorrected(int intIndex)
{
    const PhaseView phases = host->phases();
    if (phases.empty() || !phases.front() || phases.front()->absorption.planes.empty()) return;
    if (!ui->ontheflyAbsorption->isChecked() && !ui->useBC->isChecked()) return;
    ui->viewCorrected->setEnabled(!(intData.size() > 1 && intIndex == 0));
}

fitplot::Choice Fit_window::plotChoice() const
{
    fitplot::Choice c;
    c.polarisationSet = ui->plotData_fli->currentIndex() - 1; // item 0 is "all"
    c.intensitySet = ui->plotData_int->currentIndex() - 1;
    c.pattern = std::max(0, ui->plotData_powder->currentIndex());
    c.type = std::max(0, ui->fitPlotType->currentIndex());
    return c;
}

void Fit_window::handOverResults(bool kept)
{
    // An open history viewer reads the records of every entry it holds: after an undo it goes.
    if (!kept && resultsViewer) resultsViewer->close();
    if (fitCount() == 0) {
        setViewerResults(nullptr);
        ui->viewCorr->setEnabled(false);
        return;
    }
    auto results = std::make_shared<ViewerResults>(
        ViewerResults{parameterStates, kept ? lastFitResult : fitresults(), fitParameterNames, {}});
    if (kept && lastFitResult.values.size() > 0 && parameterStates.back().weights(2) >= 0.001)
        results->fittedPatterns = session->patterns();
    setViewerResults(results);
    const bool correlations = kept && lastFitResult.correlation.rows() >= 2;
    ui->viewCorr->setEnabled(correlations);
    if (!correlations) return;
    // A strong correlation draws the eye to its viewer: the open viewer's mark threshold, else 70 %.
    const double threshold = viewCorrelationsWindow ? viewCorrelationsWindow->markThreshold / 100.0 : 0.7;
    if (fitplot::strongCorrelation(lastFitResult.correlation, threshold)) ui->viewCorr->setFocus();
}
