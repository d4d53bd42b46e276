// The reduced polarisation-mode switch: flipping ratios on or off without the show and hide of
// setPolGUI (the spin-filter controls are only disabled).
#include "fit_window.h"

#include "ui_fit_window.h"

#include "app/customplotzoom.h"

#include <qcustomplot.h>

void Fit_window::refineFRs(bool on)
{
    flippingRatioMode = on;
    if (on) {
        ui->useMPs->show();
    } else {
        if (ui->useMPs->isChecked()) ui->useMPs->click(); // switches form-factor refinement off
        ui->useMPs->hide();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ui->label_correctSpinFilter, ui->cellhkl, ui->cellhkl_pi,
                                                      ui->cellhkl_pf, ui->apply, ui->useeff, ui->mergerep})
        w->setEnabled(!on);
    const QString kind = on ? QStringLiteral("FR") : QStringLiteral("SNP");
    ui->label_weightPolar->setText(QStringLiteral("weight %1:").arg(kind));
    if (!triangleLabels.empty()) triangleLabels.front()->setText(kind);
    ui->fitTriangle->replot();
    ui->label_plotSNP->setText(kind + QLatin1Char(':'));
}
