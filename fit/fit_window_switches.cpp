// The polarisation mode and the model switches at opening, and the three refine-nuclear boxes (one on
// each data panel) kept in step with the "Atoms" tab.
#include "fit_window.h"
#include "ui_fit_window.h"

#include "widgets/messages.h"

#include <QSignalBlocker>
#include <QTabWidget>

void Fit_window::applyStoredSwitches()
{
    const fitsession::StoredSetup& stored = session->setup();
    {
        const QSignalBlocker block(ui->useMPs);
        // The mode follows the sets actually loaded: a skipped stored set leaves no data to show.
        if (fliData.empty()) {
            setPolGUI(QStringLiteral("none"));
        } else if (flippingRatioMode) {
            setPolGUI(QStringLiteral("FR"));
            ui->useMPs->setChecked(stored.useMultipoles);
        } else {
            setPolGUI(QStringLiteral("SNP"));
        }
    }
    if (stored.refineNuclear) {
        const std::pair<QCheckBox*, bool> boxes[] = {{ui->refinenuc, !intData.empty()},
                                                     {ui->refineNucPowder, !session->patterns().empty()},
                                                     {ui->refineNucSNP, !fliData.empty()}};
        for (const auto& [box, present] : boxes) {
            const QSignalBlocker block(box);
            if (present) box->show();
            box->setChecked(true);
        }
    }
    if (stored.purelyMagnetic && intData.size() == 1) {
        ui->puremag->show();
        ui->puremag->setChecked(true);
        emit ui->puremag->clicked(true);
    } else if (intData.size() >= 2 && !intData.back().empty()) {
        const QSignalBlocker block(ui->puremag);
        ui->puremag->setChecked(intData.back().front().purelyMagnetic);
    }
}

void Fit_window::refineNuclear(bool checked, QCheckBox* /*source: already shows checked*/)
{
    setupChanged = true;
    session->setup().refineNuclear = checked;
    QCheckBox* boxes[] = {ui->refineNucSNP, ui->refinenuc, ui->refineNucPowder};
    auto setAll = [&boxes](bool on) {
        for (QCheckBox* b : boxes) {
            const QSignalBlocker block(b);
            b->setChecked(on);
        }
    };
    // The shown phase is read in the old state: nuclear widgets that were not shown hold no model values.
    setAll(!checked);
    getValues(currentPhase);
    saveconstraints();
    setAll(checked);
    if (!checked) {
        QTabWidget* tabs = ui->tabWidget;
        int atoms = -1; // the last match, as the tabs are put back
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QLatin1String("Atoms")) atoms = i;
        if (atoms >= 0) tabs->removeTab(atoms);
    }
    // Showing the phase again puts "Atoms" back in front of "Moments" when nuclear refinement is on.
    setValues(currentPhase);
    QString message;
    if (!checkconstraints(&message)) messages::warn(this, message);
    disableParamsDueWeight();
}

void Fit_window::on_refinenuc_clicked(bool checked)
{
    refineNuclear(checked, ui->refinenuc);
}

void Fit_window::on_refineNucPowder_clicked(bool checked)
{
    refineNuclear(checked, ui->refineNucPowder);
}

void Fit_window::on_refineNucSNP_clicked(bool checked)
{
    refineNuclear(checked, ui->refineNucSNP);
}
