#include "tools/datared/absgeom_window.h"
#include "ui_absgeom_window.h"

#include "app/app_host.h"
#include "model/magmode.h"

#include <QSpinBox>

namespace {

// The counts a rule of the integration grid accepts.
constexpr int kFewest = 1, kMost = 16;

} // namespace

Absgeom_window::Absgeom_window(QWidget* parent) : QDialog(parent), ui(new Ui::Absgeom_window), host(appHostOf(parent))
{
    ui->setupUi(this);
    const AbsorptionCorrection& crystal = host->phaseList().front()->absorption;
    const int counts[3] = {crystal.nx, crystal.ny, crystal.nz};
    QSpinBox* boxes[3] = {ui->nx, ui->ny, ui->nz};
    QStringList outside;
    for (int k = 0; k < 3; ++k) {
        boxes[k]->setRange(kFewest, kMost);
        boxes[k]->setValue(counts[k]);
        if (counts[k] < kFewest || counts[k] > kMost) outside << QString::number(counts[k]);
    }
    // A stored count the boxes cannot show is said, not silently replaced.
    ui->note->setVisible(!outside.isEmpty());
    ui->note->setText(tr("The stored counts %1 lie outside 1 to 16; OK stores the counts shown.").arg(outside.join(", ")));
}

Absgeom_window::~Absgeom_window() { delete ui; }

void Absgeom_window::on_buttonBox_accepted()
{
    const int nx = ui->nx->value(), ny = ui->ny->value(), nz = ui->nz->value();
    // A model held by a run is refused by the operation, with its message; the counts then stay.
    host->changeModel(
        [&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            AbsorptionCorrection& crystal = phases.front()->absorption;
            crystal.nx = nx;
            crystal.ny = ny;
            crystal.nz = nz;
            changed.push_back(0);
            return true;
        });
}
