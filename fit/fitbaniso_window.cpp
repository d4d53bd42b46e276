/*
 * Edits the six independent anisotropic betas of one atom beside a live picture of its ellipsoid.
 * Each change of a box runs follow(), which carries the value to the mirrored and constrained
 * boxes and redraws. The dialog is not modal, so the model can change under it: phase() and atom()
 * check the remembered pointers against the working model before they are used. OK writes the
 * tensor and the refine flags back and then tells the fit window.
 */
#include "fitbaniso_window.h"

#include "beta_preview.h"
#include "beta_table.h"
#include "fit_window.h"
#include "ui_fitbaniso_window.h"
#include "widgets/shown_value.h"

#include "app/app_host.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"
#include "widgets/gl_samples.h"
#include "widgets/messages.h"

#include <QCloseEvent>
#include <QSignalBlocker>
#include <QSurfaceFormat>

using betatable::Beta;

// The order matters: ranges first, then constraint and ties, then values and flags, and last the
// locking and the signal connections.
Fitbaniso_window::Fitbaniso_window(QWidget* parent, int atom_) : QDialog(parent), atomIndex(atom_), ui(new Ui::Fitbaniso_window)
{
    ui->setupUi(this);
    resize(663, 318);
    const AppHost* host = parent ? appHostOf(parent->parentWidget()) : nullptr;
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    if (host) format.setSamples(glsamples::viewSamples(const_cast<AppHost*>(host)->preferences()));
    view = new GLWidget(this);
    view->setFormat(format);
    view->setObjectName(QStringLiteral("plot"));
    view->setMinimumSize(250, 250);
    placeView(ui->plotLayout, view);
    // A spin box clamps what it is given, so the range has to be set before the values are filled
    // in.
    for (QDoubleSpinBox* b :
         {ui->B11, ui->B12, ui->B13, ui->B21, ui->B22, ui->B23, ui->B31, ui->B32, ui->B33})
        b->setRange(settingranges::siteBeta.lo, settingranges::siteBeta.hi);

    if (Fit_window* f = fitWindow()) {
        const auto& phases = f->workingModel().phases();
        if (f->shownPhase() >= 0 && std::size_t(f->shownPhase()) < phases.size()) openedPhase = phases[std::size_t(f->shownPhase())];
    }
    AtomInfo* a = openedPhase && atomIndex >= 0 && std::size_t(atomIndex) < openedPhase->sites.size()
                      ? openedPhase->sites[std::size_t(atomIndex)]
                      : nullptr;
    openedAtom = a;
    // The boxes show the atom's betas (from its B while it has none) without writing them: only OK does.
    if (a) {
        // Only an exactly zero tensor counts as having no betas; a single tiny element is enough
        // to keep it.
        openedValues = a->Baniso->isZero(0.0)
                           ? betatable::fromIsotropic(a->B, betapreview::cellVectors(*openedPhase))
                           : *a->Baniso;
        // Filling the boxes below already runs follow(), which reads both of these.
        betaConstraint = a->betaConstraint;
        ties = betatable::tiesOf(betaConstraint, openedPhase->betaRestriction(a->position));
        for (int b = 0; b < 6; ++b) {
            const auto [i, j] = betatable::cellOf(Beta(b));
            boxOf(b)->setValue(openedValues(i, j)); // runs the slots: links and preview
        }
        // Set directly as well, because a box whose value does not change emits no signal and
        // would leave its mirror unfilled.
        ui->B21->setValue(openedValues(0, 1));
        ui->B31->setValue(openedValues(0, 2));
        ui->B32->setValue(openedValues(1, 2));
        for (int b = 0; b < 6; ++b) {
            const auto [i, j] = betatable::cellOf(Beta(b));
            flagOf(b)->setChecked(a->BanisoRefine(i, j) != 0);
        }
    }
    // The lower triangle only mirrors the upper one and is never typed into.
    for (QWidget* w : {static_cast<QWidget*>(ui->B21), static_cast<QWidget*>(ui->B31), static_cast<QWidget*>(ui->B32)})
        w->setEnabled(false);
    // Link names end in the atom's index, for example "anisotropic B2" for atom 2. Either link
    // locks all six betas.
    const bool all = openedPhase && (openedPhase->constraintLinks.contains(QStringLiteral("anisotropic B%1").arg(atomIndex)) ||
                                     openedPhase->constraintLinks.contains(QStringLiteral("all atomic parameters%1").arg(atomIndex)));
    const std::array<bool, 6> lock = betatable::lockedBy(betaConstraint, ties);
    // A locked beta also loses its refine flag, so OK stores 0 for it.
    for (int b = 0; b < 6; ++b)
        if (all || lock[std::size_t(b)] || !a) {
            boxOf(b)->setEnabled(false);
            flagOf(b)->setChecked(false);
            flagOf(b)->setEnabled(false);
        }
    // Connected only now, so that setting the flags above does not count as an edit.
    for (int b = 0; b < 6; ++b)
        connect(flagOf(b), &QCheckBox::stateChanged, this, &Fitbaniso_window::edited);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);
}

Fitbaniso_window::~Fitbaniso_window()
{
    delete ui;
}

Fit_window* Fitbaniso_window::fitWindow() const
{
    return qobject_cast<Fit_window*>(parentWidget());
}

// Compares the pointer only and never follows it, so a phase removed meanwhile simply gives null.
MagMode* Fitbaniso_window::phase() const
{
    const Fit_window* f = fitWindow();
    if (!f || !openedPhase) return nullptr;
    const auto& phases = f->workingModel().phases();
    return std::find(phases.begin(), phases.end(), openedPhase) != phases.end() ? openedPhase : nullptr;
}

// The index alone is not enough: if atom 0 is removed while this dialog shows atom 2, index 2
// holds another atom, and the pointer comparison gives null.
AtomInfo* Fitbaniso_window::atom() const
{
    MagMode* p = phase();
    if (!p || atomIndex < 0 || std::size_t(atomIndex) >= p->sites.size()) return nullptr;
    AtomInfo* a = p->sites[std::size_t(atomIndex)];
    return a == openedAtom ? a : nullptr;
}

// Takes 0 to 5 in the order B11, B22, B33, B12, B13, B23, the diagonal first; flagOf() and the
// mirrors in follow() use the same order. The index is not checked.
CustomDoubleSpinBox* Fitbaniso_window::boxOf(int b) const
{
    CustomDoubleSpinBox* boxes[6] = {ui->B11, ui->B22, ui->B33, ui->B12, ui->B13, ui->B23};
    return boxes[b];
}

QCheckBox* Fitbaniso_window::flagOf(int b) const
{
    QCheckBox* flags[6] = {ui->fitB11, ui->fitB22, ui->fitB33, ui->fitB12, ui->fitB13, ui->fitB23};
    return flags[b];
}

// Spreads a new value in two passes, first along the named links of the constraint, then through
// the ties.
void Fitbaniso_window::follow(int source, double x)
{
    CustomDoubleSpinBox* mirrors[6] = {nullptr, nullptr, nullptr, ui->B21, ui->B31, ui->B32};
    if (mirrors[source]) mirrors[source]->setValue(x);
    for (const betatable::Link& l : betatable::linksFrom(betaConstraint, Beta(source))) {
        {
            // Blocked so that the target does not start its own follow(). With a factor of 0.5,
            // typing 0.02 puts 0.01 in the target.
            const QSignalBlocker block(boxOf(l.target));
            boxOf(l.target)->setValue(l.factor * x);
        }
        // Reads the box back instead of using the product, so the mirror shows the same rounded
        // and clamped number.
        if (mirrors[l.target]) mirrors[l.target]->setValue(boxOf(l.target)->value());
    }
    // Ties the patterns do not name: every locked beta follows the free ones.
    if (ties.known && !ties.locked[std::size_t(source)]) {
        // Collected after the links have run, so the ties work from the boxes as they now stand.
        std::array<double, 6> values{};
        for (int b = 0; b < 6; ++b)
            values[std::size_t(b)] = boxOf(b)->value();
        const std::array<double, 6> tied = betatable::tiedValues(ties, values);
        for (int b = 0; b < 6; ++b) {
            // Free betas keep what was typed; only locked ones are overwritten.
            if (!ties.locked[std::size_t(b)]) continue;
            {
                const QSignalBlocker block(boxOf(b));
                boxOf(b)->setValue(tied[std::size_t(b)]);
            }
            if (mirrors[b]) mirrors[b]->setValue(boxOf(b)->value());
        }
    }
    emit edited();
    plot_ellipsoid();
}

void Fitbaniso_window::on_B11_valueChanged(double x) { follow(betatable::B11, x); }
void Fitbaniso_window::on_B12_valueChanged(double x) { follow(betatable::B12, x); }
void Fitbaniso_window::on_B13_valueChanged(double x) { follow(betatable::B13, x); }
void Fitbaniso_window::on_B22_valueChanged(double x) { follow(betatable::B22, x); }
void Fitbaniso_window::on_B23_valueChanged(double x) { follow(betatable::B23, x); }
void Fitbaniso_window::on_B33_valueChanged(double x) { follow(betatable::B33, x); }

// Symmetric only because follow() keeps the lower boxes equal to the upper ones.
Eigen::Matrix3d Fitbaniso_window::shown() const
{
    Eigen::Matrix3d b;
    b << ui->B11->value(), ui->B12->value(), ui->B13->value(), ui->B21->value(), ui->B22->value(), ui->B23->value(),
        ui->B31->value(), ui->B32->value(), ui->B33->value();
    return b;
}

// Once the phase has gone, the last picture stays.
void Fitbaniso_window::plot_ellipsoid()
{
    const MagMode* p = phase();
    const Fit_window* f = fitWindow();
    if (p) betapreview::draw(*view, shown(), *p, atomIndex, f && f->darkTheme());
}

// Called by openFitbanisoWindow() after the window is shown.
void Fitbaniso_window::initialize()
{
    view->setViewRotation(Eigen::Matrix3d::Identity());
    plot_ellipsoid();
    view->resetView();
}

void Fitbaniso_window::on_buttonBox_accepted()
{
    AtomInfo* a = atom();
    if (!a) {
        messages::warn(this, tr("The atom of this dialog no longer exists; nothing was changed."));
        close();
        return;
    }
    // Writes the rounded box values first; the loop below restores the exact ones where nothing
    // was changed. An opening value of 0.0123456 shows as 0.01235, and an untouched box stores
    // 0.0123456 again.
    a->Baniso = shown();
    // A box still showing its opening value stands for the exact value (it shows 5 decimals).
    for (int b = 0; b < 6; ++b) {
        const auto [i, j] = betatable::cellOf(Beta(b));
        if (showsValue(boxOf(b), openedValues(i, j)))
            a->Baniso.edit()(i, j) = a->Baniso.edit()(j, i) = openedValues(i, j);
    }
    for (int b = 0; b < 6; ++b) {
        const auto [i, j] = betatable::cellOf(Beta(b));
        // Both halves of the flag matrix are written so that it stays symmetric.
        a->BanisoRefine(i, j) = a->BanisoRefine(j, i) = flagOf(b)->isChecked() ? 1 : 0;
    }
    // Deletion on close is deferred to the event loop, so fitWindow() can still be called. By then
    // the closed signal has already taken this dialog off the fit window's list.
    close();
    if (Fit_window* f = fitWindow()) f->parameters_changed();
}

void Fitbaniso_window::closeEvent(QCloseEvent* event)
{
    // OK and Cancel both go through close(), so the owner hears of either here.
    emit closed();
    event->accept();
}
