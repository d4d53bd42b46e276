// The reduced polarisation-mode switch: flipping ratios on or off without the show and hide of
// setPolGUI (the spin-filter controls are only disabled).
#include "fit_window.h"

#include "ui_fit_window.h"

#include "widgets/customplotzoom.h"

#include <qcustomplot.h>

void Fit_window::setPolarisationKind(bool flippingRatios)
{
    flippingRatioMode = flippingRatios;
    if (flippingRatios) {
        ui->useMPs->show();
    } else {
        if (ui->useMPs->isChecked()) ui->useMPs->click(); // switches form-factor refinement off
        ui->useMPs->hide();
    }
    const QString kind = flippingRatios ? QStringLiteral("FR") : QStringLiteral("SNP");
    ui->label_weightPolar->setText(QStringLiteral("weight %1:").arg(kind));
    if (!triangleLabels.empty()) triangleLabels.front()->setText(kind);
    ui->fitTriangle->replot();
    ui->label_plotSNP->setText(kind + QLatin1Char(':'));
}

std::vector<QWidget*> Fit_window::spinFilterControls() const
{
    return {ui->label_correctSpinFilter, ui->cellhkl, ui->cellhkl_pi, ui->cellhkl_pf, ui->apply, ui->useeff,
            ui->mergerep};
}

void Fit_window::refineFRs(bool on)
{
    setPolarisationKind(on);
    for (QWidget* w : spinFilterControls())
        w->setEnabled(!on);
}
