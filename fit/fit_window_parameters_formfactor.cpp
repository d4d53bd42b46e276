// The Form factor tab: the working copies of the shown phase's form-factor models, the panel that edits
// one of them, the f(q) plot and the density view of the edited model, and the three exports.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "app/app_host.h"
#include "app/formfactors/ff_curves.h"
#include "app/formfactors/ff_plot.h"
#include "app/formfactors/multipole_form.h"
#include "view3d/glwidget_export.h"
#include "widgets/graphic_export.h"
#include "widgets/messages.h"
#include "model/magmode.h"
#include "view3d/glwidget.h"
#include "widgets/file_question.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <qcustomplot.h>

// Moves form-factor models between the panel, the working copies in multipoleModels and the sites
// of the current phase, and redraws the plots. The panel edits the copy numbered currentMagAtom:
// changing the atom reads the panel into the old copy before the new one is shown, storeModels
// carries the copies to the sites, and refreshModels fetches them back. The plots draw the panel
// itself, reached through a widget collection that is gathered once and cached. There is one copy
// per usable magnetic site, in the order of magneticSites, so storing and refreshing must skip the
// same sites.
const mpform::Form& Fit_window::panelForm() const
{
    if (!panelFormCache) {
        auto f = std::make_shared<mpform::Form>(mpform::formOf(*ui, ui->tabWidget_2));
        // The check box is found by name: a coefficient box called "abc" needs one called
        // "abc_fit". Renaming either in the form breaks the pair without a compile error.
        for (std::size_t i = 0; i < f->coefficients.size(); ++i)
            f->coefficientFits[i] = formChild<QCheckBox>(f->coefficients[i]->objectName() + QStringLiteral("_fit"));
        f->weightFits = {ui->wJ2_fit, ui->wJ4_fit, ui->wJ6_fit};
        f->slaterZFits = {ui->SZ0_fit, ui->SZ0p_fit, ui->SZ1_fit, ui->SZ2_fit, ui->SZ3_fit, ui->SZ4_fit};
        f->orbitalZFits = {ui->orbSZ_fit, ui->orbSZsp_fit};
        f->orbitalFits = {ui->orbG_fit, ui->orbF_fit, ui->orbE_fit, ui->orbD_fit,
                          ui->orbC_fit, ui->orbB_fit, ui->orbA_fit};
        // Same letter order as orbitalFits, G down to A, so one position means the same letter in
        // both lists.
        f->phaseFits = {ui->orbPhG_fit, ui->orbPhF_fit, ui->orbPhE_fit, ui->orbPhD_fit,
                        ui->orbPhC_fit, ui->orbPhB_fit, ui->orbPhA_fit};
        panelFormCache = std::move(f);
    }
    return *panelFormCache;
}

void Fit_window::showModel(const Multipoles& m)
{
    mpform::show(panelForm(), m);
}

void Fit_window::readModel(Multipoles& m) const
{
    // The raw values are read first; the two build calls then work on the model as it now stands.
    mpform::read(panelForm(), m);
    m.buildCs();
    m.buildOrbNormCs();
}

// The model the plots draw: the panel as it stands, not the stored copy.
Multipoles Fit_window::panelModel(bool orbital) const
{
    return mpform::formModel(panelForm(), orbital);
}

// The panel into the working copy of the shown atom, and the working copies into their sites: the
// model is the one source the change cycle lays out.
void Fit_window::storeModels()
{
    // The panel goes first: the shown atom's latest edits exist only there, and the loop below
    // would otherwise store its old copy. A negative currentMagAtom means no copy is on show.
    if (currentMagAtom >= 0 && std::size_t(currentMagAtom) < multipoleModels.size())
        readModel(multipoleModels[std::size_t(currentMagAtom)]);
    MagMode& ph = *session->phases()[std::size_t(currentPhase)];
    std::size_t k = 0;
    for (std::size_t m = 0; m < ph.magneticSites.size() && k < multipoleModels.size(); ++m) {
        const int s = ph.magneticSites[m];
        // k moves on only for usable sites. With magneticSites {2, -1, 5}, copy 0 goes to site 2
        // and copy 1 to site 5.
        if (s < 0 || std::size_t(s) >= ph.sites.size() || !ph.sites[std::size_t(s)]) continue;
        // Read before the assignment and put back after it, so storing a model leaves the site's
        // frame as it was.
        const Eigen::Matrix3d rotation = ph.sites[std::size_t(s)]->multipoleFrame;
        ph.sites[std::size_t(s)]->multipoles = multipoleModels[k++];
        ph.sites[std::size_t(s)]->multipoleFrame = rotation;
    }
}

// The way back from the sites to the copies and the panel, after the change cycle has worked on
// the sites. Panel edits not stored before are overwritten.
void Fit_window::refreshModels()
{
    if (!layoutOptions().formFactors) return; // the cycle changed no model
    const MagMode& ph = *session->phases()[std::size_t(currentPhase)];
    std::vector<Multipoles> fresh;
    for (int s : ph.magneticSites)
        if (s >= 0 && std::size_t(s) < ph.sites.size() && ph.sites[std::size_t(s)]) fresh.push_back(ph.sites[std::size_t(s)]->multipoles);
    // With another number of sites, the copies would no longer match the entries of the atom
    // combo, so they are left alone.
    if (fresh.size() != multipoleModels.size()) return; // the rows follow at the next showing
    multipoleModels = std::move(fresh);
    if (multipoleModels.empty()) return;
    // Filling the panel must not count as an edit, which would start the plots for each widget in
    // turn.
    connect_MPsignals(false);
    showModel(multipoleModels[std::size_t(currentMagAtom)]);
    connect_MPsignals(true);
}

void Fit_window::on_useMPs_clicked(bool checked)
{
    setupChanged = true;
    session->setup().useMultipoles = checked; // handed back by an accept
    // The tab goes only if the layout has no form factors for another reason either. removeTab
    // takes the page out without deleting it, so formFactorTab stays valid, and indexOf gives -1
    // if it is already out.
    if (!checked && !layoutOptions().formFactors)
        if (formFactorTab) {
            const int at = ui->tabWidget->indexOf(formFactorTab);
            if (at >= 0) ui->tabWidget->removeTab(at);
        }
    // The parameter lists follow the new layout; the rows keep their names.
    selectPhase(currentPhase);
}

void Fit_window::expansionPages()
{
    mpform::expansionPages(panelForm());
}

void Fit_window::shellRows()
{
    mpform::shellRows(panelForm());
}

// Common slot of the panel widgets. sender() tells what changed, so only the matching pages or
// rows are rearranged before the density is drawn again.
void Fit_window::on_MPparameterChanged()
{
    QObject* from = sender();
    if (from == ui->expansionType) expansionPages();
    if (from == ui->orbitalType) shellRows();
    // Expansion types 0 and 1 do not use a direction, so H, K, L and the plot type are enabled
    // from type 2 on, and only with an atom in the list.
    const bool direction = ui->expansionType->currentIndex() > 1;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->magffH, ui->magffK, ui->magffL, ui->plotType})
        w->setEnabled(direction && ui->magatom->count() > 0);
    plotMultipoles();
    emit formFactorPanelEdited();
    // Buttons, check boxes included, leave the f(q) curves as they are; only the density view
    // above is redrawn for them.
    if (ui->magatom->count() == 0 || qobject_cast<QAbstractButton*>(from)) return;
    plotMagff();
    // Type 0 has no model curve, so one left from another type is removed.
    if (ui->expansionType->currentIndex() == 0)
        mpform::clearModelCurves(panelForm());
    else
        plotMPmagff();
}

void Fit_window::on_magatom_currentIndexChanged(int index)
{
    // Must come before showModel, which overwrites the panel. It also runs for index -1, so
    // emptying the combo does not lose the last edits.
    if (currentMagAtom >= 0 && std::size_t(currentMagAtom) < multipoleModels.size())
        readModel(multipoleModels[std::size_t(currentMagAtom)]);
    if (index < 0 || std::size_t(index) >= multipoleModels.size()) return;
    if (index != currentMagAtom) {
        connect_signals(false);
        connect_MPsignals(false);
        showModel(multipoleModels[std::size_t(index)]);
        connect_MPsignals(true);
        // showModel filled these combos with their signals off. Emitting by hand runs what depends
        // on them even if the index happens to be the same for both atoms.
        emit ui->expansionType->currentIndexChanged(ui->expansionType->currentIndex());
        emit ui->orbitalType->currentIndexChanged(ui->orbitalType->currentIndex());
        connect_signals(true);
    }
    currentMagAtom = index;
    // Also reached when the index did not change, so choosing the same atom again still redraws
    // everything.
    on_MPparameterChanged();
}

void Fit_window::on_wsum_clicked(bool checked)
{
    if (checked) {
        // The sum and the single multipoles exclude each other here. setChecked does not emit
        // clicked, so this loop does not enter clicked slots.
        for (QCheckBox* c : {ui->showmono, ui->showdi, ui->showquadru, ui->showoctu, ui->showhexadeca})
            c->setChecked(false);
    }
    plotMultipoles();
}

void Fit_window::on_plotType_currentIndexChanged(int)
{
    // The plot type matters only where a direction does, the same limit as in
    // on_MPparameterChanged.
    if (ui->magatom->count() > 0 && ui->expansionType->currentIndex() >= 2) plotMPmagff();
}

Element Fit_window::shownElement() const
{
    AppHost* app = appHostOf(parentWidget());
    // Stands in when there is no host window, so the lookup runs without user elements.
    static const std::map<std::string, Element> none;
    return ffcurves::lookup(ui->magatom->currentText().toUtf8().toStdString(), app ? app->userElements() : none);
}

// The form factors of the edited model at the shown atom of the shown phase (not the main window's
// phase with the fit window's atom index); false with why for a zero direction or a missing atom.
bool Fit_window::modelFormFactors(std::vector<std::complex<double>>* f, QString* why) const
{
    const int kind = ui->expansionType->currentIndex();
    const Eigen::Vector3i hkl(ui->magffH->value(), ui->magffK->value(), ui->magffL->value());
    if (hkl.isZero()) {
        if (why) *why = tr("The direction H = K = L = 0 has no length: choose another direction.");
        return false;
    }
    AppHost* app = appHostOf(parentWidget());
    // Without a host window the wavelength falls back to 1.0.
    const double wavelength = app ? app->wavelengthInUse() : 1.0;
    ffcurves::AtomRef at;
    // atomOf fills at, and the form factors are computed only if it succeeded; why then holds the
    // reason from the step that failed. Expansion type 3 asks for the orbital model.
    return ffcurves::atomOf(session->phases(), currentPhase, 0, ui->magatom->currentIndex(), &at, why) &&
           ffcurves::formFactorsAlong(session->phases(), at, panelModel(kind == 3), hkl, wavelength,
                                      ui->expansionType->currentText(), f, why);
}

void Fit_window::plotMagff()
{
    mpform::plotJ0(panelForm(), shownElement());
}

void Fit_window::plotMPmagff()
{
    mpform::plotModelCurves(panelForm(), shownElement(), [this](auto* f, QString* why) { return modelFormFactors(f, why); });
}

void Fit_window::plotMultipoles()
{
    // The density view may be absent; the curves do not depend on it. With no atom in the list,
    // the view is only repainted.
    if (!multipoleView) return;
    if (ui->magatom->count() == 0) {
        multipoleView->update();
        return;
    }
    mpform::drawDensity(panelForm(), *multipoleView, mpform::fitOrbitalShrink);
}

// Runs whenever the tab comes to the front, so the plots catch up with changes made while it was
// hidden.
void Fit_window::initializeMPs()
{
    plotMultipoles();
    if (ui->magatom->count() > 0) {
        plotMagff();
        if (ui->expansionType->currentIndex() > 0) plotMPmagff();
    }
    if (multipoleView) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so an event on the stack is enough.
        QApplication::sendEvent(multipoleView, &press);
    }
}

void Fit_window::tabWidgetCurrentChanged(int)
{
    if (formFactorTab && ui->tabWidget->currentWidget() == formFactorTab) initializeMPs();
}

// ---- exports

bool Fit_window::saveFormFactorTable(const QString& fileName, QString* why)
{
    // Uses the same modelFormFactors as the plotted curves, so table and plot come from one
    // calculation on the panel as it stands.
    return mpform::saveModelTable(
        panelForm(), shownElement(), [this](auto* f, QString* r) { return modelFormFactors(f, r); }, fileName, why);
}

void Fit_window::on_saveMagffAscii_clicked()
{
    const QString name =
        fileQuestion.save(this, tr("Save plot..."), host->openDirectory(), QStringLiteral("*.dat"));
    // An empty name means the question was cancelled; nothing is written and no message appears.
    if (name.isEmpty()) return;
    QString why;
    if (!saveFormFactorTable(name, &why)) messages::warn(this, why);
}

void Fit_window::on_saveMagffPdf_clicked()
{
    const QString name =
        fileQuestion.save(this, tr("Save plot..."), host->openDirectory(), QStringLiteral("*.pdf"));
    if (name.isEmpty()) return;
    QString why;
    if (!ffplot::savePdf(ui->ffplot, name, &why)) messages::warn(this, why);
}

bool Fit_window::exportDensityPicture(const QString& fileName, int zoom, QString* why)
{
    return mpform::exportDensityPicture(*multipoleView, this, fileName, zoom, why);
}

void Fit_window::on_export_2_clicked()
{
    QString name;
    int zoom = 1;
    if (!viewexport::askTarget(this, host->openDirectory(), &name, &zoom)) return;
    QString why;
    // The suffix is added here, so exportDensityPicture gets the final file name.
    if (!exportDensityPicture(graphicexport::withPngSuffix(name), zoom, &why)) messages::warn(this, why);
}
