/*
 * Drives the instrument dialog: an Instrument is spread over the widgets, edited there, and read
 * back as a new Instrument. Choosing an instrument loads its preset and then runs the geometry
 * handler, which enables the angles in use and may replace axes and limits; stored values must
 * therefore be written after both. The form as read at opening is kept, and OK merges the edits
 * since then into the host's present instrument, checks the result, asks about clashes and passes
 * it to the host. The host is looked up through the parent; without one, OK does nothing.
 */
#include "instrument_window.h"

#include "instrument_presets.h"
#include "ui_instrument_window.h"

#include "app/app_host.h"
#include "model/setting_ranges.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QSignalBlocker>

namespace {

const QChar kTheta(0x03b8), kOmega(0x03c9), kChi(0x03c7), kPhi(0x03c6), kNu(0x03bd);

// Any value but 1 shows as CCW, and senseOf() below reads any text but "CW" as -1, so the form
// yields only 1 or -1.
QString senseText(int sense) { return sense == 1 ? QStringLiteral("CW") : QStringLiteral("CCW"); }
int senseOf(const QComboBox* box) { return box->currentText() == QLatin1String("CW") ? 1 : -1; }

} // namespace

Instrument_window::Instrument_window(QWidget* parent) : QDialog(parent), ui(new Ui::Instrument_window)
{
    // setupUi also connects the on_<object>_<signal> slots by name, so the handlers can run from
    // here on, and renaming a widget or slot breaks the link.
    ui->setupUi(this);
    ui->theta_label->setText(QStringLiteral("2") + kTheta);
    ui->omega_label->setText(kOmega);
    ui->chi_label->setText(kChi);
    ui->phi_label->setText(kPhi);
    ui->nu_label->setText(kNu);
    ui->theta_label_2->setText(QStringLiteral("2") + kTheta + QStringLiteral(":"));
    ui->omega_label_2->setText(QString(kOmega) + QStringLiteral(":"));
    ui->chi_label_2->setText(QString(kChi) + QStringLiteral(":"));
    ui->phi_label_2->setText(QString(kPhi) + QStringLiteral(":"));
    ui->nu_label_2->setText(QString(kNu) + QStringLiteral(":"));
    ui->thetasense->setToolTip(QStringLiteral("when viewed from above"));
    ui->omegasense->setToolTip(QStringLiteral("when viewed from above"));
    ui->phisense->setToolTip(QStringLiteral("when viewed from above and ") + kChi + QStringLiteral("=0"));
    ui->chisense->setToolTip(QStringLiteral("when viewed towards the source and ") + kOmega + QStringLiteral("=0"));
    ui->nusense->setToolTip(QStringLiteral("when viewed along Busing&Levy's negative x axis and 2") + kTheta +
                            QStringLiteral("=0"));
    ui->xaxis->setCurrentText(QStringLiteral("+x"));
    ui->yaxis->setCurrentText(QStringLiteral("+y"));
    ui->zaxis->setCurrentText(QStringLiteral("+z"));
    // The ranges the sample-file reader holds the limits and offsets to.
    {
        using namespace settingranges;
        // The ranges have to be in place before fillForm(), because a spin box clamps a value to
        // the range it has when the value is set.
        const auto range = [](QDoubleSpinBox* box, const Range& r) { box->setRange(r.lo, r.hi); };
        for (QDoubleSpinBox* box : {ui->thmin, ui->thmax, ui->ommin, ui->ommax, ui->phmin, ui->phmax, ui->numin,
                                    ui->numax})
            range(box, axisLimit);
        range(ui->chmin, chiLowerLimit);
        range(ui->chmax, chiUpperLimit);
        for (QDoubleSpinBox* box : {ui->thzer, ui->omzer, ui->chzer, ui->phzer, ui->nuzer})
            range(box, axisOffset);
    }
    // Without a host the form keeps its initial values and the axes set above.
    if (AppHost* host = appHostOf(parent)) fillForm(host->preferences().instrument);
    // Read back from the widgets, not copied from the preferences: a spin box rounds and clamps,
    // and a value altered that way would otherwise count as an edit when OK merges.
    opened = readForm();
    resize(100, 100);
}

// Frees only the struct of pointers; the widgets are children of the dialog and go with it.
Instrument_window::~Instrument_window() { delete ui; }

// The order matters. Selecting a different name fires the instrument slot; if the name is already
// selected or not in the list no signal comes, so the slot is called directly. Both it and the
// geometry slot overwrite axes, limits and chi quadrant, which is why the stored values follow
// last.
void Instrument_window::fillForm(const Instrument& in)
{
    // The preset of the name first (its geometry list), then every stored value over it.
    if (ui->instrument->currentText() != in.name && ui->instrument->findText(in.name) >= 0)
        ui->instrument->setCurrentText(in.name);
    else
        on_instrument_currentIndexChanged(ui->instrument->currentText());
    {
        // Blocked so that the geometry handler runs once, by the call below, whether or not the
        // selection changes.
        const QSignalBlocker quiet(ui->scattGeom);
        if (ui->scattGeom->findText(in.scattGeom) >= 0) ui->scattGeom->setCurrentText(in.scattGeom);
    }
    on_scattGeom_currentIndexChanged(ui->scattGeom->currentText());
    ui->xaxis->setCurrentText(in.x);
    ui->yaxis->setCurrentText(in.y);
    ui->zaxis->setCurrentText(in.z);
    ui->chiQuadrant->setCurrentIndex(in.chiQuadrant);
    ui->blindaction->setCurrentIndex(in.blindaction);
    ui->LR->setCurrentText(in.LR == 1 ? QStringLiteral("right") : QStringLiteral("left"));
    ui->thetasense->setCurrentText(senseText(in.thetasense));
    ui->omegasense->setCurrentText(senseText(in.omegasense));
    ui->chisense->setCurrentText(senseText(in.chisense));
    ui->phisense->setCurrentText(senseText(in.phisense));
    ui->nusense->setCurrentText(senseText(in.nusense));
    // Must stay after the geometry handler, which puts fixed limits into the form for minimum tilt
    // and for Q42.
    setLimits(in);
    ui->thzer->setValue(in.thzer);
    ui->omzer->setValue(in.omzer);
    ui->chzer->setValue(in.chzer);
    ui->phzer->setValue(in.phzer);
    ui->nuzer->setValue(in.nuzer);
}

// Disabled widgets are read like the others, so a setting that the geometry does not use keeps its
// shown value in the result.
Instrument Instrument_window::readForm() const
{
    Instrument in(ui->instrument->currentText());
    in.scattGeom = ui->scattGeom->currentText();
    in.x = ui->xaxis->currentText();
    in.y = ui->yaxis->currentText();
    in.z = ui->zaxis->currentText();
    in.chiQuadrant = ui->chiQuadrant->currentIndex();
    in.blindaction = ui->blindaction->currentIndex();
    in.LR = ui->LR->currentText() == QLatin1String("right") ? 1 : -1;
    in.thetasense = senseOf(ui->thetasense);
    in.omegasense = senseOf(ui->omegasense);
    in.chisense = senseOf(ui->chisense);
    in.phisense = senseOf(ui->phisense);
    in.nusense = senseOf(ui->nusense);
    in.thmin = ui->thmin->value();
    in.thmax = ui->thmax->value();
    in.thzer = ui->thzer->value();
    in.ommin = ui->ommin->value();
    in.ommax = ui->ommax->value();
    in.omzer = ui->omzer->value();
    in.chmin = ui->chmin->value();
    in.chmax = ui->chmax->value();
    in.chzer = ui->chzer->value();
    in.phmin = ui->phmin->value();
    in.phmax = ui->phmax->value();
    in.phzer = ui->phzer->value();
    in.numin = ui->numin->value();
    in.numax = ui->numax->value();
    in.nuzer = ui->nuzer->value();
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

// Writes the ten limits and leaves the offsets alone, so a change of preset or geometry does not
// lose them.
void Instrument_window::setLimits(const Instrument& in)
{
    ui->thmin->setValue(in.thmin);
    ui->thmax->setValue(in.thmax);
    ui->ommin->setValue(in.ommin);
    ui->ommax->setValue(in.ommax);
    ui->chmin->setValue(in.chmin);
    ui->chmax->setValue(in.chmax);
    ui->phmin->setValue(in.phmin);
    ui->phmax->setValue(in.phmax);
    ui->numin->setValue(in.numin);
    ui->numax->setValue(in.numax);
}

void Instrument_window::setAxes(const char* x, const char* y, const char* z)
{
    ui->xaxis->setCurrentText(QLatin1String(x));
    ui->yaxis->setCurrentText(QLatin1String(y));
    ui->zaxis->setCurrentText(QLatin1String(z));
}

// Loads the preset into a fresh Instrument and copies to the form only what a preset defines;
// offsets and the blind-reflection action stay as shown. A name without a preset leaves the form
// unchanged.
void Instrument_window::on_instrument_currentIndexChanged(const QString& name)
{
    Instrument in;
    if (!instrumentpresets::apply(name, in)) return;
    {
        // Clearing and refilling the list changes its current index, and each change would run the
        // geometry handler on a half-built form.
        const QSignalBlocker quiet(ui->scattGeom);
        ui->scattGeom->clear();
        ui->scattGeom->addItems(instrumentpresets::geometries(name));
        ui->scattGeom->setCurrentIndex(0);
    }
    ui->chiQuadrant->setCurrentIndex(in.chiQuadrant);
    ui->xaxis->setCurrentText(in.x);
    ui->yaxis->setCurrentText(in.y);
    ui->zaxis->setCurrentText(in.z);
    ui->thetasense->setCurrentText(senseText(in.thetasense));
    ui->omegasense->setCurrentText(senseText(in.omegasense));
    ui->chisense->setCurrentText(senseText(in.chisense));
    ui->phisense->setCurrentText(senseText(in.phisense));
    ui->nusense->setCurrentText(senseText(in.nusense));
    ui->LR->setCurrentText(in.LR == 1 ? QStringLiteral("right") : QStringLiteral("left"));
    setLimits(in);
    // The list was refilled without its signal: the new first geometry enables its angles here.
    on_scattGeom_currentIndexChanged(ui->scattGeom->currentText());
}

// Enables the widgets the geometry uses, then adjusts axes, labels and limits. It reads the
// instrument name from the form, so that must be selected before this runs.
void Instrument_window::on_scattGeom_currentIndexChanged(const QString& g)
{
    const bool normalBeam = g == QLatin1String("normal beam");
    const bool cradle = g == QLatin1String("Cryocradle");
    const bool tilt = g == QLatin1String("minimum tilt");
    // Chi quadrant and blind reflections are open only when the geometry is none of the three
    // named above.
    for (QWidget* w : {static_cast<QWidget*>(ui->label_25), static_cast<QWidget*>(ui->chiQuadrant),
                       static_cast<QWidget*>(ui->label_26), static_cast<QWidget*>(ui->blindaction)})
        w->setEnabled(!normalBeam && !cradle && !tilt);
    for (QWidget* w : {static_cast<QWidget*>(ui->label_13), static_cast<QWidget*>(ui->label_15),
                       static_cast<QWidget*>(ui->chi_label), static_cast<QWidget*>(ui->chi_label_2),
                       static_cast<QWidget*>(ui->chmin), static_cast<QWidget*>(ui->chmax),
                       static_cast<QWidget*>(ui->chzer), static_cast<QWidget*>(ui->phi_label),
                       static_cast<QWidget*>(ui->phi_label_2), static_cast<QWidget*>(ui->phmin),
                       static_cast<QWidget*>(ui->phmax), static_cast<QWidget*>(ui->phzer),
                       static_cast<QWidget*>(ui->chisense), static_cast<QWidget*>(ui->phisense)})
        w->setEnabled(!normalBeam);
    // Nu is the counterpart of chi and phi: enabled in normal beam, where those are disabled, and
    // disabled otherwise.
    for (QWidget* w : {static_cast<QWidget*>(ui->label_14), static_cast<QWidget*>(ui->nu_label),
                       static_cast<QWidget*>(ui->nu_label_2), static_cast<QWidget*>(ui->numin),
                       static_cast<QWidget*>(ui->numax), static_cast<QWidget*>(ui->nuzer),
                       static_cast<QWidget*>(ui->nusense)})
        w->setEnabled(normalBeam);
    const bool q58 = ui->instrument->currentText() == QLatin1String("Q58");
    // For Q58 the axes depend on the geometry, so each run sets them again and replaces axes
    // edited by hand. The second triple is the one in its preset row.
    if (q58) normalBeam ? setAxes("+x", "+y", "+z") : setAxes("-x", "+y", "-z");
    if (tilt) {
        ui->chiQuadrant->setCurrentIndex(0);
        ui->blindaction->setCurrentIndex(0);
        ui->chi_label->setText(QStringLiteral("gl:"));
        ui->chi_label_2->setText(QStringLiteral("gl:"));
        ui->phi_label->setText(QStringLiteral("gu:"));
        ui->phi_label_2->setText(QStringLiteral("gu:"));
        // Starting from the form keeps the 2theta and nu limits shown there; omega becomes -178 to
        // 178, gl 85 to 95 and gu -5 to 5.
        Instrument in = readForm();
        instrumentpresets::applyMinimumTiltLimits(in);
        setLimits(in);
        return;
    }
    // Undoes the gl and gu labels that an earlier choice of minimum tilt may have left.
    ui->chi_label->setText(QString(kChi) + QStringLiteral(":"));
    ui->chi_label_2->setText(QString(kChi) + QStringLiteral(":"));
    ui->phi_label->setText(QString(kPhi) + QStringLiteral(":"));
    ui->phi_label_2->setText(QString(kPhi) + QStringLiteral(":"));
    // Q42 gets its table limits back in each geometry but minimum tilt, for example chi -30 to 120
    // after 85 to 95. Limits typed before the change of geometry are replaced too.
    if (ui->instrument->currentText() == QLatin1String("Q42")) {
        Instrument in;
        instrumentpresets::apply(QStringLiteral("Q42"), in);
        setLimits(in);
    }
}

// Each early return leaves the dialog open with its edits. `opened` is not renewed, so another OK
// compares with the same starting values and asks again while a clash remains.
void Instrument_window::on_buttonBox_accepted()
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return;
    // Values still as the dialog showed them at opening follow the instrument as it is now.
    QStringList clashes;
    const Instrument in =
        instrumentpresets::merged(opened, readForm(), host->preferences().instrument, &clashes);
    // The merged instrument is checked, not the form, because two edits that are valid alone can
    // conflict: 2theta min raised to 100 here and the max lowered to 90 elsewhere give a reversed
    // range.
    QString why = instrumentpresets::check(in);
    if (!why.isEmpty()) return messages::warn(this, why);
    if (!clashes.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("Warning"),
                        tr("The instrument was changed elsewhere while this dialog was open: %1.")
                            .arg(clashes.join(QStringLiteral(", "))),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setInformativeText(tr("OK overwrites these with the values of this dialog. Overwrite them?"));
        // Enter alone must not overwrite; closing the box counts as No as well.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) return;
    }
    // a refusal has shown its message already
    if (host->changeOrientation(&in, nullptr, &why)) accept();
}

void Instrument_window::on_buttonBox_rejected() { reject(); }

// OK, Cancel, Esc and the title bar's close (through QDialog::closeEvent) all end here; a dialog hidden
// this way gets no close event, so the main window forgets it here.
void Instrument_window::done(int result)
{
    // Comes before QDialog::done, which hides the dialog and emits its finished signals.
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    QDialog::done(result);
}

// Closing a visible dialog reaches forgetToolWindow twice, here and again through reject() and
// done(), so the host has to accept a repeated call.
void Instrument_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    QDialog::closeEvent(event);
}
