/*
 * Runs a dialog that edits the form-factor models of one phase's magnetic sites on private copies
 * and writes them into the phase only on OK or on a confirmed close. The form shows one site at a
 * time: its values go back into that site's copy when another site is chosen and before a write. A
 * parameter change ends in on_parameterChanged, which redraws the density surface and the curves
 * from the form, not from the copies. Filling the form is bracketed by connectSignals(false) and
 * connectSignals(true), then the two choosers' signals are emitted by hand. closeAsked records
 * that the question about unsaved edits is settled.
 */
#include "multipoles_window.h"
#include "app/window_life.h"

#include "ui_multipoles_window.h"

#include "ff_curves.h"
#include "ff_plot.h"
#include "multipole_edits.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "app/snapshot_notice.h"
#include "widgets/app_settings.h"
#include "widgets/gl_samples.h"
#include "widgets/messages.h"
#include "widgets/model_replaced.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "view3d/glwidget.h"
#include "view3d/glwidget_export.h"
#include "widgets/theme_notifier.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryFile>
#include <QUrl>
#include <cmath>

namespace {

// Gives null without a host or when p lies outside the phase list, so callers test the pointer
// instead of the index. The negative test comes before the cast, which would turn -1 into a huge
// unsigned number.
const MagMode* phaseOf(AppHost* host, int p)
{
    if (!host || p < 0 || std::size_t(p) >= host->phaseList().size()) return nullptr;
    return host->phaseList()[std::size_t(p)];
}

// Rich text for a coefficient's indices: l = 2, m = -1 gives 2 as subscript and -1 as superscript.
QString sup(int l, int m)
{
    return QStringLiteral("<sub>%1</sub><sup>%2</sup>").arg(l).arg(m);
}
} // namespace

Multipoles_window::Multipoles_window(QWidget* parent) : QDialog(parent), ui(new Ui::Multipoles_window)
{
    ui->setupUi(this);
    // The preferences are read at each theme change, so colours edited since the window opened are
    // picked up. The view's colours are set here, the plot's in setStylesheet. With this window as
    // context, the connection ends when the window is destroyed.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this](const QString& colour, bool dark) {
        if (AppHost* h = appHostOf(parentWidget())) {
            const App_settings& s = h->preferences();
            glWidget->textColor = dark ? s.darkText : s.lightText;
            glWidget->setClearcolor(dark ? s.darkFrame : s.lightFrame);
        }
        setStylesheet(colour, dark);
    });
    form = mpform::formOf(*ui, ui->tabWidget);
    {
        // The boxes hold the ranges the sample-file reader holds a file's values to.
        using namespace settingranges;
        // Works for both box types: the limits are cast to what value() returns, int for a
        // QSpinBox and double for a QDoubleSpinBox. This has to run before takeCopies fills the
        // form, because setValue clamps to the range in force at that moment.
        const auto hold = [](auto* box, const Range& r) {
            using Value = decltype(box->value());
            if (box) box->setRange(Value(r.lo), Value(r.hi));
        };
        for (QDoubleSpinBox* b : form.weights) hold(b, multipoleCoefficient);
        for (QDoubleSpinBox* b : form.coefficients) hold(b, multipoleCoefficient);
        for (QDoubleSpinBox* b : form.orbitals) hold(b, multipoleCoefficient);
        for (QDoubleSpinBox* b : form.phases) hold(b, orbitalPhase);
        for (QDoubleSpinBox* b : form.slaterZ) hold(b, radialExponent);
        for (QDoubleSpinBox* b : {form.orbitalZ, form.orbitalZsp}) hold(b, radialExponent);
        for (QSpinBox* b : form.slaterN) hold(b, radialPower);
        for (QSpinBox* b : {form.orbitalN, form.orbitalNsp}) hold(b, radialPower);
        hold(form.theta, localTheta);
        hold(form.phi, localPhi);
        hold(form.chi, localPhi);
    }
    AppHost* host = appHostOf(parent);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // The sample count must be in the format before the view is first shown, since the GL context
    // is created from the format set by then.
    if (host) format.setSamples(glsamples::viewSamples(host->preferences()));
    glWidget = new GLWidget(this);
    glWidget->setFormat(format);
    glWidget->setObjectName(QStringLiteral("widget"));
    glWidget->setMinimumSize(300, 300);
    glWidget->setcell(5, 5, 5, 90, 90, 90); // the frame of the density surface, so the first reset fits it
    placeView(ui->mpLayout, glWidget);

    ui->C00label->setText(QStringLiteral("C<sub>0</sub><sup>0</sup>"));
    ui->Cp00label->setText(QStringLiteral("C'<sub>0</sub><sup>0</sup>"));
    for (int l = 1; l <= 4; ++l)
        for (int m = -l; m <= l; ++m) {
            // Rebuilds the label's object name with "m" in place of a minus sign: l = 2, m = -1
            // gives C2m1label, and m = 1 gives C21label. A name that matches no label is passed
            // over.
            const QString name = QStringLiteral("C%1%2%3label")
                                     .arg(l)
                                     .arg(m < 0 ? QStringLiteral("m") : QString())
                                     .arg(std::abs(m));
            if (auto* label = findChild<QLabel*>(name)) label->setText(QStringLiteral("C") + sup(l, m));
        }
    ui->label_theta->setText(QStringLiteral("\u03b8 = "));
    ui->label_phi->setText(QStringLiteral("\u03c6 = "));
    ui->label_chi->setText(QStringLiteral("\u03c7 = "));

    // The window remembers its phase both by index and by id. phaseIndex looks the id up again, so
    // the phase is still found after others are added or removed, while writeBack compares the
    // index with the current phase.
    openedPhase = host ? host->currentPhase() : 0;
    if (const MagMode* p = phaseOf(host, openedPhase)) openedId = p->id;
    takeCopies();
    notice = new SnapshotNotice(this);
    if (host) {
        windowlife::follow(this, host->modelNotifier(), &Multipoles_window::followModel);
        // phaseIndex is called at each change rather than captured once, as the phase's place in
        // the list may have moved.
        notice->watch(host->modelNotifier(),
                      [this](const ModelChange& c) { return c.touchesPhase(phaseIndex()); });
    }
    // Reloading drops the copies and takes the phase's models as they are now. The form is filled
    // with its signals off, so the emits that follow are what make on_parameterChanged lay out the
    // pages and the shell rows. noteShown comes after them, so boxes reset by the layout do not
    // count as edits.
    connect(notice, &SnapshotNotice::reloadRequested, this, [this] {
        openedPhase = phaseIndex();
        connectSignals(false);
        takeCopies();
        connectSignals(true);
        emit ui->expansionType->currentIndexChanged(ui->expansionType->currentIndex());
        emit ui->orbitalType->currentIndexChanged(ui->orbitalType->currentIndex());
        on_parameterChanged();
        noteShown();
        notice->reloaded();
    });
    if (host) {
        glWidget->setRotationSpeed(host->preferences().rotate_slider);
        glWidget->setZoomSpeed(host->preferences().zoom_slider);
    }

    // The plotting functions address graphs 0, 1 and 2, so all three must exist before the first
    // on_parameterChanged.
    for (int i = 0; i < 3; ++i)
        ui->ffplot->addGraph();
    if (host)
        ffplot::setUp(ui->ffplot, QStringLiteral("magnetic form factor"), 0, false, host->preferences(),
                      this);

    connectSignals(true);
    on_parameterChanged();
    if (siteCount == 0 || ui->expansionType->currentIndex() != 2) {
        for (QWidget* w : {static_cast<QWidget*>(ui->magffH), static_cast<QWidget*>(ui->magffK),
                           static_cast<QWidget*>(ui->magffL), static_cast<QWidget*>(ui->plotType)})
            w->setEnabled(false);
    }
    // With no magnetic site there is nothing to edit. Clearing the chooser leaves its index at -1,
    // which enableDirection treats as off, and on_parameterChanged stops before the curves.
    if (siteCount == 0) {
        ui->expansionType->clear();
        ui->saveMagffPdf->setEnabled(false);
        ui->saveMagffAscii->setEnabled(false);
    }
    // The direct call above cannot lay out the pages, because on_parameterChanged does that only
    // when one of these choosers is the sender. The emits supply that sender even though no index
    // changes.
    emit ui->expansionType->currentIndexChanged(ui->expansionType->currentIndex());
    emit ui->orbitalType->currentIndexChanged(ui->orbitalType->currentIndex());
    // Has to stay last: the baseline is read from the form once shellRows has reset its boxes, or
    // an untouched model would look edited.
    noteShown();
}

// Refills the copies and the site chooser from the phase and resets every baseline used to detect
// edits. With no phase, all lists end up empty and siteCount is 0.
void Multipoles_window::takeCopies()
{
    multipoles.clear();
    // The first addItem makes index 0 current. Unblocked, that would run
    // on_magatom_currentIndexChanged, which on a reload would read the old form values into the
    // copy just taken.
    const QSignalBlocker block(ui->magatom);
    ui->magatom->clear();
    if (const MagMode* p = phaseOf(appHostOf(parentWidget()), openedPhase))
        for (std::size_t i = 0; i < p->magneticSites.size(); ++i) {
            const int s = p->magneticSites[i];
            // Entries that name no site are left out, so siteCount can be smaller than the phase's
            // own list: three entries with one bad give 2. writeBack compares the two counts
            // before it uses one index for both lists.
            if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) continue;
            multipoles.push_back(p->sites[std::size_t(s)]->multipoles);
            ui->magatom->addItem(QString::fromStdString(p->sites[std::size_t(s)]->label));
            // Only the first copy goes into the form, matching currentAtom = 0 and the chooser's
            // first item.
            if (multipoles.size() == 1) fillForm(multipoles.front());
        }
    siteCount = int(multipoles.size());
    currentAtom = 0;
    // Three versions of each model are kept: openedModels as the phase had it, shownModels as the
    // form gives it back, and multipoles with the edits. The first two start equal, and noteShown
    // replaces a shownModels entry when its site is first shown.
    openedModels = shownModels = multipoles;
    shownSites.assign(multipoles.size(), false);
    siteLabels.clear();
    for (int i = 0; i < ui->magatom->count(); ++i)
        siteLabels << ui->magatom->itemText(i);
}

// Stores what the form returns for the shown site before anything is edited. A spin box rounds to
// its decimals and clamps to its range, so the value read back can differ from the one put in, and
// comparing with openedModels would report that as an edit. It acts once per site; a later visit
// keeps the first baseline.
void Multipoles_window::noteShown()
{
    if (currentAtom < 0 || std::size_t(currentAtom) >= shownSites.size() ||
        shownSites[std::size_t(currentAtom)])
        return;
    // The form is read into a copy, so multipoles keeps the unrounded model until the site is left
    // or written.
    Multipoles m = multipoles[std::size_t(currentAtom)];
    readForm(m);
    shownModels[std::size_t(currentAtom)] = m;
    shownSites[std::size_t(currentAtom)] = true;
}

// Place of the opened phase in the list as it is now, or a negative number when it is gone or
// there is no host.
int Multipoles_window::phaseIndex() const
{
    AppHost* host = appHostOf(parentWidget());
    return host ? phaseIndexOfId(host->phaseList(), openedId) : -1;
}

void Multipoles_window::followModel(const ModelChange& change)
{
    // The models of a deleted phase are of nothing any more.
    if (change.has(ModelChange::PhaseList) && phaseIndex() < 0) {
        // Set before close(), so that closeEvent does not offer to save into a phase that no
        // longer exists.
        closeAsked = true; // nothing left to write them into
        close();
        return;
    }
    // The curves are computed from the model as it is now.
    if (change.touchesPhase(phaseIndex())) on_parameterChanged();
}

Multipoles_window::~Multipoles_window()
{
    // The view is a child widget and outlives this body, since Qt deletes children in the base
    // destructor. Its scene can therefore still be emptied here.
    glWidget->scene.deleteAllActors();
    delete ui;
}

void Multipoles_window::fillForm(const Multipoles& m)
{
    mpform::show(form, m);
}

void Multipoles_window::readForm(Multipoles& m) const
{
    mpform::read(form, m);
}

Multipoles Multipoles_window::formModel(bool orbital) const
{
    return mpform::formModel(form, orbital);
}

// Links or unlinks all parameter widgets to on_parameterChanged. Calls with true may be repeated,
// as UniqueConnection refuses a second link that would draw everything twice. The site and plot
// type choosers are left out because they have slots of their own.
void Multipoles_window::connectSignals(bool on)
{
    const auto dspins = findChildren<QDoubleSpinBox*>();
    const auto ispins = findChildren<QSpinBox*>();
    auto link = [this, on](auto* w, auto signal) {
        if (on)
            connect(w, signal, this, &Multipoles_window::on_parameterChanged, Qt::UniqueConnection);
        else
            disconnect(w, signal, this, &Multipoles_window::on_parameterChanged);
    };
    // orbPhA is the reference phase, which shellRows holds at 0, so its changes carry no edit to
    // redraw.
    for (QDoubleSpinBox* w : dspins)
        if (w != ui->orbPhA) link(w, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    for (QSpinBox* w : ispins)
        link(w, QOverload<int>::of(&QSpinBox::valueChanged));
    for (QComboBox* w : {static_cast<QComboBox*>(ui->expansionType), static_cast<QComboBox*>(ui->orbitalType),
                         static_cast<QComboBox*>(ui->radialType)})
        link(w, QOverload<int>::of(&QComboBox::currentIndexChanged));
    for (QCheckBox* w : findChildren<QCheckBox*>())
        link(w, &QCheckBox::stateChanged);
}

// A direction matters from index 2 upwards. Indexes 0 and 1, and the -1 of an emptied chooser,
// switch the boxes off.
void Multipoles_window::enableDirection()
{
    const bool on = ui->expansionType->currentIndex() > 1;
    for (QWidget* w : {static_cast<QWidget*>(ui->magffH), static_cast<QWidget*>(ui->magffK),
                       static_cast<QWidget*>(ui->magffL), static_cast<QWidget*>(ui->plotType)})
        w->setEnabled(on);
}

void Multipoles_window::expansionPages()
{
    mpform::expansionPages(form);
}

void Multipoles_window::shellRows()
{
    mpform::shellRows(form);
}

// Redraws everything from the form. Layout steps run only when their chooser sent the signal, so a
// caller that fills the form in code must emit that signal itself. They come before the drawing
// because shellRows can reset boxes that the surface and the curves read.
void Multipoles_window::on_parameterChanged()
{
    QObject* from = sender();
    if (from == ui->expansionType) expansionPages();
    if (from == ui->orbitalType) shellRows();
    enableDirection();
    plotMultipoles();
    // The surface is drawn even without sites, but the curves need an element and stop here.
    if (siteCount == 0) return;
    plotMagff();
    if (ui->expansionType->currentIndex() == 0)
        mpform::clearModelCurves(form);
    else
        plotMPmagff();
}

// The element is looked up by the site's label text, with the user's own elements taken into
// account. Without a host a default Element is returned.
Element Multipoles_window::shownElement() const
{
    AppHost* host = appHostOf(parentWidget());
    return host ? ffcurves::lookup(ui->magatom->currentText().toUtf8().toStdString(), host->userElements())
                : Element();
}

// The edited model at the shown site of the main window's current phase and domain.
bool Multipoles_window::modelFormFactors(std::vector<std::complex<double>>* f, QString* why) const
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) {
        if (why) *why = tr("The window has no main window to take the phase from.");
        return false;
    }
    const int kind = ui->expansionType->currentIndex();
    ffcurves::AtomRef at;
    // The order matters: atomOf fills `at`, and only if it succeeds does formFactorsAlong use it.
    // Index 3 is the orbital kind; for other indexes formModel takes the multipole fields.
    return ffcurves::atomOf(host->phaseList(), host->currentPhase(), host->currentDomain(),
                            ui->magatom->currentIndex(), &at, why) &&
           ffcurves::formFactorsAlong(host->phaseList(), at, formModel(kind == 3),
                                      {ui->magffH->value(), ui->magffK->value(), ui->magffL->value()},
                                      host->wavelengthInUse(), ui->expansionType->currentText(), f, why);
}

void Multipoles_window::plotMagff()
{
    mpform::plotJ0(form, shownElement());
}

void Multipoles_window::plotMPmagff()
{
    mpform::plotModelCurves(form, shownElement(),
                            [this](auto* f, QString* why) { return modelFormFactors(f, why); });
}

void Multipoles_window::plotMultipoles()
{
    mpform::drawDensity(form, *glWidget, mpform::editorOrbitalShrink);
}

void Multipoles_window::initialize()
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // sendEvent delivers the press before it returns and does not take ownership, so the event can
    // live on the stack.
    QApplication::sendEvent(glWidget, &press);
}

// Saves the form into the copy of the site being left, then shows the copy of the chosen one.
// currentAtom must still name the old site during the first step. When index equals currentAtom,
// as when writeEdits calls it, the form is stored and refilled from the same copy. An index of -1
// stores the form and changes nothing else.
void Multipoles_window::on_magatom_currentIndexChanged(int index)
{
    if (currentAtom >= 0 && std::size_t(currentAtom) < multipoles.size())
        readForm(multipoles[std::size_t(currentAtom)]);
    if (index < 0 || std::size_t(index) >= multipoles.size()) return;
    // With the signals on, each box set would redraw a model that is half the old site's and half
    // the new one's.
    connectSignals(false);
    fillForm(multipoles[std::size_t(index)]);
    connectSignals(true);
    // Filling the form emitted nothing to on_parameterChanged, so the pages and shell rows of the
    // new site are laid out through these two emits.
    emit ui->expansionType->currentIndexChanged(ui->expansionType->currentIndex());
    emit ui->orbitalType->currentIndexChanged(ui->orbitalType->currentIndex());
    enableDirection();
    currentAtom = index;
    on_parameterChanged();
    noteShown();
}

void Multipoles_window::on_wsum_clicked(bool checked)
{
    if (checked) {
        // The weighted sum replaces the single orders. Their five changes are made with the
        // signals off, so the surface is redrawn once below rather than after each box.
        connectSignals(false);
        for (QCheckBox* b : {ui->showmono, ui->showdi, ui->showquadru, ui->showoctu, ui->showhexadeca})
            b->setChecked(false);
        connectSignals(true);
    }
    plotMultipoles();
}

void Multipoles_window::on_plotType_currentIndexChanged(int)
{
    plotMPmagff();
}

// Checks everything first, then asks about clashes, and changes the phase last, so a refusal
// leaves it as it was. False with an empty `why` means the person declined to overwrite; false
// with a text is a failure to report.
bool Multipoles_window::writeBack(QString* why)
{
    AppHost* host = appHostOf(parentWidget());
    const MagMode* p = host ? phaseOf(host, host->currentPhase()) : nullptr;
    if (!p || host->currentPhase() != openedPhase || int(p->magneticSites.size()) != siteCount) {
        if (why)
            *why = tr("The current phase or its magnetic sites changed since this window opened: "
                      "the models were not written. Close the window and open it again.");
        return false;
    }
    // All site indexes are checked before any is used, as the code below, including the one that
    // writes, follows them without testing again.
    for (std::size_t i = 0; i < multipoles.size(); ++i) {
        const int s = p->magneticSites[i];
        if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) {
            if (why)
                *why = tr("Magnetic site %1 names no site of the phase: the models were not written.")
                           .arg(i + 1);
            return false;
        }
    }
    // A site whose model the person left as shown keeps the phase's model as it is now.
    std::vector<Multipoles> now;
    for (std::size_t i = 0; i < multipoles.size(); ++i)
        now.push_back(p->sites[std::size_t(p->magneticSites[i])]->multipoles);
    const mpedits::Writes writes = mpedits::writes(openedModels, shownModels, multipoles, now, siteLabels);
    if (!writes.clashes.isEmpty()) {
        QMessageBox box(
            QMessageBox::Warning, tr("Warning"),
            tr("Since this window opened, the models of these sites were changed elsewhere too: %1.")
                .arg(writes.clashes.join(QStringLiteral(", "))),
            QMessageBox::Yes | QMessageBox::No, this);
        box.setInformativeText(tr("OK overwrites them with the models of this window. Overwrite them?"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            if (why) why->clear();
            return false;
        }
    }
    // With no site to write this is a success, and the host's model is not touched.
    if (writes.sites.empty()) return true;
    // Reading the form does not rebuild the combined tables, so they are rebuilt here from the
    // edited values before the models reach the phase.
    for (const int i : writes.sites) {
        multipoles[std::size_t(i)].buildCs();
        multipoles[std::size_t(i)].buildOrbNormCs();
    }
    const int phase = host->currentPhase();
    // The guard lives until the function returns, so it spans the whole changeModel call.
    const SnapshotNotice::OwnEdit mine(notice);
    return host->changeModel(
        [this, phase, sites = writes.sites](std::vector<MagMode*>& phases, std::vector<int>& changed,
                                            QString*) {
            // The sites are found again through the phase list handed to the callback, because p
            // gives only const access. The indexes were checked on p just above.
            MagMode& q = *phases[std::size_t(phase)];
            for (const int k : sites) {
                const std::size_t i = std::size_t(k);
                AtomInfo* site = q.sites[std::size_t(q.magneticSites[i])];
                // The site's frame is carried across the assignment: only the model is replaced,
                // and the frame ends with the value it had.
                const Eigen::Matrix3d rotation = site->multipoleFrame;
                site->multipoles = multipoles[i];
                site->multipoleFrame = rotation;
            }
            changed.push_back(phase);
            return true;
        },
        why);
}

bool Multipoles_window::writeEdits()
{
    if (siteCount == 0) return true;
    // Choosing the current site again moves the form's values into its copy; without this, edits
    // to the site on screen would be missing from the write.
    on_magatom_currentIndexChanged(ui->magatom->currentIndex());
    QString why;
    if (writeBack(&why)) return true;
    // An empty text means the person answered No to overwriting, which needs no warning.
    if (!why.isEmpty()) messages::warn(this, why);
    return false;
}

void Multipoles_window::on_buttonBox_accepted()
{
    if (!writeEdits()) {
        show(); // the dialog's own accept() hid it; the edits stay
        return;
    }
    closeAsked = true;
    close();
}

// Compares each shown site with its shownModels baseline, reading the current form into a
// temporary list so that asking changes nothing. A site never shown cannot have been edited and is
// skipped: with three sites and only the first opened, one comparison is made.
bool Multipoles_window::holdsEdits() const
{
    std::vector<Multipoles> edited = multipoles;
    if (currentAtom >= 0 && std::size_t(currentAtom) < edited.size()) readForm(edited[std::size_t(currentAtom)]);
    for (std::size_t i = 0; i < edited.size() && i < shownModels.size(); ++i)
        if (shownSites[i] && !mpedits::sameModel(edited[i], shownModels[i])) return true;
    return false;
}

// True means the window may close: nothing was edited, the edits were written, or they were
// dropped. Cancel, and closing the question itself, give false.
bool Multipoles_window::settleHeldWork()
{
    if (!holdsEdits()) return true;
    QMessageBox box(QMessageBox::Warning, tr("Form factor models not applied"),
                    tr("The form factor models edited in this window are not in the phase."),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(tr("Do you want to write them into the phase, as OK does? No drops them with this "
                              "window; Cancel keeps the window open."));
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return writeEdits(); // refused: said why, and the window stays with its models
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Esc arrives here instead of in closeEvent, so the same question is asked. closeAsked is set
// before the base call so that a close event it causes does not ask again.
void Multipoles_window::reject()
{
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) return;
    closeAsked = true;
    QDialog::reject();
}

void Multipoles_window::on_buttonBox_rejected()
{
    closeAsked = true; // Cancel drops the edits: nothing to ask
    close();
}

bool Multipoles_window::saveAscii(const QString& fileName, QString* why)
{
    if (!appHostOf(parentWidget())) return false;
    return mpform::saveModelTable(
        form, shownElement(), [this](auto* f, QString* r) { return modelFormFactors(f, r); }, fileName, why);
}

void Multipoles_window::on_saveMagffAscii_clicked()
{
    AppHost* host = appHostOf(parentWidget());
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Save plot..."), host ? host->lastDirectory() : QString(), QStringLiteral("*.dat"));
    // An empty name means the file dialog was cancelled.
    if (name.isEmpty()) return;
    QString why;
    if (!saveAscii(name, &why)) messages::warn(this, why);
}

bool Multipoles_window::savePdf(const QString& fileName, QString* why)
{
    return ffplot::savePdf(ui->ffplot, fileName, why);
}

void Multipoles_window::on_saveMagffPdf_clicked()
{
    AppHost* host = appHostOf(parentWidget());
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Save plot..."), host ? host->lastDirectory() : QString(), QStringLiteral("*.pdf"));
    if (name.isEmpty()) return;
    QString why;
    if (!savePdf(name, &why)) messages::warn(this, why);
}

bool Multipoles_window::exportPicture(const QString& fileName, int zoom, QString* why)
{
    return mpform::exportDensityPicture(*glWidget, this, fileName, zoom, why);
}

void Multipoles_window::on_export_2_clicked()
{
    AppHost* host = appHostOf(parentWidget());
    QString name;
    int zoom = 1;
    if (!viewexport::askTarget(this, host ? host->lastDirectory() : QString(), &name, &zoom)) return;
    QString why;
    if (!exportPicture(name, zoom, &why)) messages::warn(this, why);
}

// The document is compiled into the program as a Qt resource, a path that other programs cannot
// open, so it is first copied to a real file. Qt replaces the X's with unique characters, and the
// .pdf ending after them lets the system pick a viewer.
void Multipoles_window::on_pickingRules_clicked()
{
    QFile source(QStringLiteral(":/Quorvex_picking_rules.pdf"));
    auto* copy =
        new QTemporaryFile(QDir::tempPath() + QStringLiteral("/Quorvex_picking_rules_XXXXXX.pdf"), this);
    // A short write is caught by comparing the bytes written with the source's size, and flush
    // brings out errors still held in the buffer.
    if (!source.open(QIODevice::ReadOnly) || !copy->open() ||
        copy->write(source.readAll()) != source.size() || !copy->flush()) {
        messages::warn(this, tr("The picking rules could not be copied to a temporary file."));
        return;
    }
    copy->close(); // kept (and removed) with the window
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(copy->fileName())))
        messages::warn(this, tr("No viewer opened %1.").arg(copy->fileName()));
}

void Multipoles_window::setStylesheet(const QString&, bool dark)
{
    ffplot::recolour(ui->ffplot, dark);
}

void Multipoles_window::closeEvent(QCloseEvent* event)
{
    // A command of the main window that closes it asked first (and marked it), and so did Esc, OK and Cancel.
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) {
        // Ignoring the event keeps the window open with its edits, and the host keeps it
        // registered. Only a close that goes through reaches forgetToolWindow.
        event->ignore();
        return;
    }
    closeAsked = true;
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
