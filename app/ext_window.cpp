/*
 * Loads the first phase's extinction settings into the dialog and, on acceptance, writes one
 * common set of values to all phases through the host's changeModel. The type combo decides what
 * the x11 box means: the single parameter x, or the first component of the tensor whose other five
 * boxes are then shown. Accept, cancel and Escape leave through close(), so closeEvent is the
 * place where the host is told to forget the window.
 */
#include "ext_window.h"

#include "ui_ext_window.h"

#include "app_host.h"
#include "model/magmode.h"
#include "widgets/shown_value.h"

#include <QCloseEvent>
#include <QSignalBlocker>

namespace {

// Null without a host or without phases; the callers here test for that and return early.
const MagMode* firstPhase(QWidget* w)
{
    AppHost* host = appHostOf(w);
    return host && !host->phaseList().empty() ? host->phaseList().front() : nullptr;
}

} // namespace

Ext_window::Ext_window(QWidget* parent) : QDialog(parent), ui(new Ui::Ext_window)
{
    ui->setupUi(this);
    const MagMode* p = firstPhase(parent);
    if (!p) return;
    ui->shelx->setChecked(!p->useBeckerCoppens);
    ui->shelXtype->setCurrentText(p->shelXtype);
    on_shelXtype_currentTextChanged(ui->shelXtype->currentText()); // fills the boxes even when the text is unchanged
    ui->bc->setChecked(p->useBeckerCoppens);
    ui->domainRadius->setValue(p->domainRadius);
    ui->mosaicity->setValue(p->mosaicSpread);
    ui->distribution->setCurrentText(p->distribution);
    // Without absorption planes the choice between the two models stays as the first phase has it,
    // while the value boxes remain editable. Accepting still writes that choice to the other
    // phases.
    if (p->absorption.planes.empty()) {
        ui->bc->setEnabled(false);
        ui->shelx->setEnabled(false);
    }
}

Ext_window::~Ext_window() { delete ui; }

// The index must be 0 to 5 and is not checked. tensorLabel has to keep the same order, since the
// two are shown and hidden together.
QDoubleSpinBox* Ext_window::tensorBox(int i) const
{
    QDoubleSpinBox* boxes[] = {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13};
    return boxes[i];
}

QLabel* Ext_window::tensorLabel(int i) const
{
    QLabel* labels[] = {ui->label_x11, ui->label_x22, ui->label_x33, ui->label_x12, ui->label_x23, ui->label_x13};
    return labels[i];
}

void Ext_window::on_shelx_clicked(bool on)
{
    // Unchecking one box checks the other, so one model stays chosen; the blocker keeps the
    // partner's signals quiet while it is changed from here.
    const QSignalBlocker block(ui->bc);
    ui->bc->setChecked(!on);
}

void Ext_window::on_bc_clicked(bool on)
{
    const QSignalBlocker block(ui->shelx);
    ui->shelx->setChecked(!on);
}

void Ext_window::on_shelXtype_currentTextChanged(const QString& text)
{
    const MagMode* p = firstPhase(parentWidget());
    if (!p) return;
    const bool anisotropic = text == QLatin1String("anisotropic");
    if (anisotropic) {
        // Switching the type refills from the phase, so numbers typed for the previous type and
        // not yet accepted are replaced.
        for (int i = 0; i < 6; ++i) tensorBox(i)->setValue(p->extinctionTensor(i));
        ui->label_x11->setText(QStringLiteral("<b>x<sub>11</sub></b>"));
    } else {
        ui->x11->setValue(p->extinctionX);
        ui->label_x11->setText(QStringLiteral("<b>x</b>"));
    }
    // Starts at 1 because box 0 serves both types and stays visible.
    for (int i = 1; i < 6; ++i) {
        tensorBox(i)->setVisible(anisotropic);
        tensorLabel(i)->setVisible(anisotropic);
    }
}

void Ext_window::on_set_ext_accepted()
{
    const bool bc = ui->bc->isChecked();
    const QString type = ui->shelXtype->currentText();
    const QString distribution = ui->distribution->currentText();
    // A box still showing the first phase's value stands for that value in full (a refined one keeps its
    // digits); a typed one counts as typed.
    const MagMode* first = firstPhase(parentWidget());
    if (!first) return;
    Eigen::Matrix<double, 1, 6> tensor;
    for (int i = 0; i < 6; ++i)
        tensor(i) = boxValue(tensorBox(i), first->extinctionTensor(i));
    const double x = boxValue(ui->x11, first->extinctionX);
    const double radius = boxValue(ui->domainRadius, first->domainRadius);
    const double mosaicity = boxValue(ui->mosaicity, first->mosaicSpread);
    // Through the model operation, which marks the model changed; a refusal has shown its message.
    if (AppHost* host = appHostOf(parentWidget()))
        if (!host->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
                for (std::size_t i = 0; i < phases.size(); ++i) {
                    MagMode* p = phases[i];
                    p->useBeckerCoppens = bc;
                    p->shelXtype = type;
                    p->distribution = distribution;
                    // The quantity of the type not chosen keeps its old value in each phase, so
                    // the x11 box read as both tensor(0) and x does no harm to the other one.
                    if (type == QLatin1String("anisotropic"))
                        p->extinctionTensor = tensor;
                    else
                        p->extinctionX = x;
                    p->domainRadius = radius;
                    p->mosaicSpread = mosaicity;
                    changed.push_back(int(i));
                }
                return true;
            }))
            return;
    close();
}

void Ext_window::on_set_ext_rejected() { close(); }

// Goes through close() so that closeEvent runs for Escape too.
void Ext_window::reject() { on_set_ext_rejected(); }

void Ext_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
