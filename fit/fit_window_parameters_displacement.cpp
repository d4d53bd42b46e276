// Displacement and extinction controls of the Atoms tab: the B box menu (isotropic or anisotropic
// displacement, the equivalent B) and the choice of extinction model and type. A switch changes the
// layout; the rows keep their names and are shown again, the mode links of the switched site follow.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "model/magmode.h"

#include <QMenu>
#include <algorithm>
#include <cmath>

namespace {

// The mode links of every phase after site `site` of phase `shown` switched (to anisotropic when `aniso`):
// links to the parameters it no longer has are dropped, an "all atomic parameters" link becomes the
// position and occupation links it still can follow.
void relinkAfterSwitch(const std::vector<MagMode*>& phases, int shown, int site, bool aniso)
{
    const QString gone = aniso ? QStringLiteral("B%1") : QStringLiteral("anisotropic B%1");
    for (int p = 0; p < int(phases.size()); ++p) {
        MagMode& ph = *phases[std::size_t(p)];
        for (int j = 0; j < int(ph.sites.size()); ++j) {
            const bool self = p == shown && j == site;
            const QPair<int, int> followed(shown, site);
            const QString key = gone.arg(j);
            if (ph.constraintLinks.contains(key)) {
                if (self || ph.constraintLinks.value(key) == followed) ph.constraintLinks.remove(key);
                continue;
            }
            const QString all = QStringLiteral("all atomic parameters%1").arg(j);
            if (!ph.constraintLinks.contains(all)) continue;
            const QPair<int, int> v = ph.constraintLinks.value(all);
            if (!self && v != followed) continue;
            ph.constraintLinks.remove(all);
            ph.constraintLinks.insert(QStringLiteral("position%1").arg(j), v);
            ph.constraintLinks.insert(QStringLiteral("occupation%1").arg(j), v);
        }
    }
}

} // namespace

void Fit_window::setAnisoMenu(int i, const QPoint& at)
{
    if (i < 0 || i >= atomRows.count()) return;
    const MagMode& ph = *session->phases()[std::size_t(currentPhase)];
    if (i >= int(ph.sites.size()) || !ph.sites[std::size_t(i)]) return;
    const bool aniso = ph.sites[std::size_t(i)]->aniso;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* a = menu->addAction(tr("anisotropic"));
    a->setCheckable(true);
    a->setChecked(aniso);
    connect(a, &QAction::triggered, this, [this, i](bool on) { setaniso(i, on); });
    QAction* betas = menu->addAction(tr("set betas"));
    betas->setEnabled(aniso);
    connect(betas, &QAction::triggered, this, [this, i] { openFitbanisoWindow(i); });
    QAction* eq = menu->addAction(tr("set B equivalent"));
    eq->setEnabled(aniso);
    connect(eq, &QAction::triggered, this, [this, i] { setBequivalent(i); });
    menu->popup(at);
}

void Fit_window::setaniso(int site, bool on)
{
    MagMode& ph = *session->phases()[std::size_t(currentPhase)];
    if (site < 0 || site >= int(ph.sites.size()) || !ph.sites[std::size_t(site)]) return;
    getValues(currentPhase);
    saveconstraints();
    ph.sites[std::size_t(site)]->aniso = on;
    if (on) ph.sites[std::size_t(site)]->BRefine = 0;
    relinkAfterSwitch(session->phases(), currentPhase, site, on);
    setupChanged = true;
    // Shown again: the lists follow the new layout and every row is found again by its name.
    setValues(currentPhase);
    QString message;
    if (!checkconstraints(&message)) messages::warn(this, message);
}

// B_eq = 4/3 sum_ij beta_ij a_i.a_j; the cell's change runs the change cycle, which stores it.
void Fit_window::setBequivalent(int site)
{
    const MagMode& ph = *session->phases()[std::size_t(currentPhase)];
    if (site < 0 || site >= int(ph.sites.size()) || !ph.sites[std::size_t(site)] || site >= atomRows.count())
        return;
    const Eigen::Matrix3d& beta = ph.sites[std::size_t(site)]->Baniso;
    // The direct metric from the cell constants (the basis vectors need not have been computed).
    const double d = 3.14159265358979323846 / 180.0;
    Eigen::Matrix3d g;
    g << ph.a * ph.a, ph.a * ph.b * std::cos(ph.gamma * d), ph.a * ph.c * std::cos(ph.beta * d),
        ph.a * ph.b * std::cos(ph.gamma * d), ph.b * ph.b, ph.b * ph.c * std::cos(ph.alpha * d),
        ph.a * ph.c * std::cos(ph.beta * d), ph.b * ph.c * std::cos(ph.alpha * d), ph.c * ph.c;
    const double sum = (beta.array() * g.array()).sum();
    // As a person's edit of the cell, kept in full: a changed number runs the change cycle.
    const paramtable::Range range = atomRows.range(site, paramtable::AtomB);
    const double value = std::clamp(4.0 / 3.0 * sum, range.lo, range.hi);
    if (value == atomRows.value(site, paramtable::AtomB)) return;
    atomRows.setValue(site, paramtable::AtomB, value);
    itemTableEdited(site, paramtable::AtomB, false);
}

void Fit_window::on_useShelX_clicked(bool checked)
{
    const QSignalBlocker block(ui->useBC);
    ui->useBC->setChecked(!checked);
    extinctionModelChanged();
}

void Fit_window::on_useBC_clicked(bool checked)
{
    const QSignalBlocker block(ui->useShelX);
    ui->useShelX->setChecked(!checked);
    extinctionModelChanged();
}

void Fit_window::on_shelXtype_currentTextChanged(const QString& text)
{
    const bool aniso = text == QLatin1String("anisotropic");
    connect_signals(false);
    showExtinctionType(aniso);
    // The values of the model now chosen, of the shown phase (its copy of the extinction).
    const MagMode& ph = *session->phases()[std::size_t(currentPhase)];
    if (aniso) {
        QDoubleSpinBox* ext[] = {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13};
        QCheckBox* fits[] = {ui->x11_fit, ui->x22_fit, ui->x33_fit, ui->x12_fit, ui->x23_fit, ui->x13_fit};
        for (int k = 0; k < 6; ++k) {
            ext[k]->setValue(ph.extinctionTensor(k));
            fits[k]->setChecked(ph.extinctionTensorRefine(k) != 0);
        }
    } else {
        ui->x11->setValue(ph.extinctionX);
        ui->x11_fit->setChecked(ph.extinctionXRefine != 0);
    }
    connect_signals(true);
    extinctionModelChanged();
}

void Fit_window::showExtinctionType(bool aniso)
{
    for (QWidget* w : std::initializer_list<QWidget*>{ui->x12, ui->x12_fit, ui->label_x12, ui->x13, ui->x13_fit,
                                                      ui->label_x13, ui->x22, ui->x22_fit, ui->label_x22, ui->x23,
                                                      ui->x23_fit, ui->label_x23, ui->x33, ui->x33_fit, ui->label_x33})
        w->setVisible(aniso);
    ui->label_x11->setText(aniso ? QStringLiteral("<b>x<sub>11</sub></b>") : QStringLiteral("<b>x</b>"));
}

void Fit_window::extinctionModelChanged()
{
    setupChanged = true;
    if (!ui->refinenuc->isChecked()) return;
    // The phase takes the model from the widgets, then the lists follow its entries.
    selectPhase(currentPhase);
}
