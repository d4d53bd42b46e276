// The absorption correction of a run's integrated intensities: the mean beam paths of the records through
// the first phase's crystal, computed once (with a cancellable progress dialog) and then kept.
#include "fit_window.h"
#include "app/calculation_progress.h"

#include "fit_run.h"
#include "ui_fit_window.h"

#include "widgets/messages.h"
#include "model/magmode.h"


bool Fit_window::absorptionApplies() const
{
    const std::vector<MagMode*>& phases = session->phases();
    return fitrun::takesPart(ui->weightInts->value()) && !phases.empty() && phases.front() &&
           !phases.front()->absorption.planes.empty() &&
           (ui->ontheflyAbsorption->isChecked() || ui->useBC->isChecked());
}

bool Fit_window::onTheFlyAbsorption() const
{
    return absorptionApplies() && ui->ontheflyAbsorption->isChecked();
}

bool Fit_window::prepareBeamPaths()
{
    const std::vector<MagMode*>& phases = session->phases();
    if (!fitrun::takesPart(ui->weightInts->value()) || phases.empty() || !phases.front() ||
        phases.front()->absorption.planes.empty())
        return true;
    if (!ui->ontheflyAbsorption->isChecked() && !ui->useBC->isChecked()) {
        ui->viewCorrected->hide();
        return true;
    }
    if (!intData.empty() && fitrun::needsBeamPaths(intData)) {
        // On copies: a cancel leaves every set as it was and no run starts.
        std::vector<Dataset> sets = intData;
        CalculationProgress progress(*this, tr("Calculating beam paths..."), 1);
        progress.dialog().setMinimumWidth(400);
        QString why;
        const bool done = fitrun::computeBeamPaths(*phases.front(), sets, [&](int, int k, int total) {
            return !progress.advance(k, total);
        }, &why);
        progress.dialog().close();
        if (progress.windowEnding()) return false;
        if (!done) {
            messages::warn(this, why.isEmpty() ? tr("The beam-path calculation was cancelled: nothing was refined.")
                                               : tr("No beam paths: %1 Nothing was refined.").arg(why));
            return false;
        }
        for (std::size_t s = 0; s < sets.size() && s < intData.size(); ++s)
            for (std::size_t l = 0; l < sets[s].size() && l < intData[s].size(); ++l)
                intData[s][l].Tbar = sets[s][l].Tbar;
    }
    ui->viewCorrected->show();
    return true;
}
