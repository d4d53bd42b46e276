/*
 * Turns a form of ranges into a list of reflections shown in a window of its own. A click on
 * create reads the form and the model, runs the calculation under a progress monitor, and only
 * then builds and fills a result window. That window's reload signal comes back through list(),
 * which shares generateList() and fill() with the first pass. The window carries its limits and
 * phase id, so both have to be set before it is filled. The Q range is held in exactQ at full
 * precision beside the rounded boxes, and edits go through takeQ().
 */
#include "reflist.h"
#include "app/window_life.h"
#include "ui_reflist.h"

#include "reflist_host.h"
#include "reflistresult.h"
#include "ui_reflistresult.h"

#include "app/app_host.h"
#include "app/calculation_progress.h"
#include "app/document/model_change.h"
#include "app/snapshot_notice.h"
#include "model/magmode.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <algorithm>
#include <new>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// The generation's progress. The setup points into the model: a change of it while events are let
// through stops the generation, and its list is not shown.
class ProgressMonitor : public reflist::Monitor
{
public:
    ProgressMonitor(QWidget& window, ModelNotifier* model) : run(window, QObject::tr("Listing reflections..."), 1000, model)
    {
        run.dialog().setWindowTitle(QObject::tr("hkl list"));
    }
    // Scales the count to thousandths: 256 of 1024 index triples gives 250. An empty range has
    // total 0 and goes straight to 1000, which avoids a division by zero.
    void progress(long long done, long long total) override { run.advance(total > 0 ? int(1000 * done / total) : 1000); }
    bool stopRequested() override { return run.stopped(); }

    // Public because generateList() asks it, once the calculation returns, why it stopped: a
    // changed model or a closing window discards the list, a plain cancel keeps it.
    CalculationProgress run;
};

// Whether a change may alter a list: its phases, the wavelength or orientation, the user's elements, or
// the preferences it was made with (a change of fonts or colours alone does not).
bool listTouched(const Reflistresult& list, const ModelChange& c, const App_settings& p)
{
    const unsigned model = ModelChange::PhaseList | ModelChange::PhaseContent | ModelChange::Orientation |
                           ModelChange::UserElements;
    if (c.parts & model) return true;
    return c.has(ModelChange::Preferences) &&
           (p.cstype != list.radiation || p.p0 != list.p0 || p.celleff != list.cellEfficiency ||
            p.ignoreSCphases != list.ignoreOtherPhases || p.instrument.scattGeom != list.scatteringGeometry);
}

} // namespace

// The Q values are read once setupUi() has built the boxes. Following the model starts last, so
// that followModel() finds boxes whose limits preset() has already set.
Reflist::Reflist(QWidget* parent, std::unique_ptr<ReflistHost> h)
    : QDialog(parent), ui(new Ui::Reflist), host(std::move(h))
{
    ui->setupUi(this);
    exactQ[0] = ui->Qmin->value();
    exactQ[1] = ui->Qmax->value();
    preset();
    if (AppHost* app = appHostOf(parentWidget()))
        windowlife::follow(this, app->modelNotifier(), &Reflist::followModel);
}

Reflist::~Reflist() { delete ui; }

// The main window keeps every open generator for "Gather open windows" and the reset.
void Reflist::closeEvent(QCloseEvent* event)
{
    if (AppHost* app = appHostOf(parentWidget())) app->forgetToolWindow(this);
    QDialog::closeEvent(event);
}

void Reflist::preset()
{
    for (QDoubleSpinBox* b : {ui->fnmax, ui->qmmax}) {
        b->setMaximum(100);
        b->setValue(100);
    }
    ui->label_theta->setText(QStringLiteral("2\u03b8:"));
    ui->label_omega->setText(QStringLiteral("\u03c9:"));
    ui->label_chi->setText(QStringLiteral("\u03c7:"));
    ui->label_phi->setText(QStringLiteral("\u03c6:"));
    ui->label_nu->setText(QStringLiteral("\u03bd:"));
    ui->label_Qorsintl->setText(QStringLiteral("Q or sin\u03b8/\u03bb:"));
    ui->label_alpha->setText(QStringLiteral("\u03b1:"));
    ui->label_alpha->setToolTip(tr("angle between Q and vertical direction"));
    ui->label_sintl->setText(QStringLiteral("sin\u03b8/\u03bb:"));
    resize(100, 100);

    AppHost* app = appHostOf(parentWidget());
    if (!app) return;
    const double lambda = app->wavelengthInUse();
    presetIndices(true);

    const Instrument& in = app->preferences().instrument;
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
    if (in.scattGeom == QLatin1String("normal beam")) {
        ui->label_theta->setText(QStringLiteral("\u03b3:"));
        for (QWidget* w : std::initializer_list<QWidget*>{ui->label_chi, ui->chmin, ui->label_ch, ui->chmax,
                                                          ui->label_phi, ui->phmin, ui->label_ph, ui->phmax})
            w->hide();
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{ui->label_nu, ui->numin, ui->label_n, ui->numax})
            w->hide();
        if (in.scattGeom == QLatin1String("minimum tilt")) {
            ui->label_chi->setText(QStringLiteral("gl:"));
            ui->label_phi->setText(QStringLiteral("gu:"));
        }
    }

    // sin(theta) cannot exceed 1, so sin(theta)/lambda ends at 1/lambda and Q at 4 pi/lambda: a
    // wavelength of 2 gives 0.5 and about 6.283.
    const double m = 1.0 / lambda;
    ui->sintlmin->setMaximum(m);
    ui->sintlmax->setValue(m);
    ui->sintlmax->setMaximum(m);
    ui->Qmin->setMaximum(4 * pi * ui->sintlmin->maximum());
    ui->Qmax->setMaximum(4 * pi * ui->sintlmax->value());
    // The signals alone are not enough: lowering the maximum of the Q box can clamp it and store
    // its rounded number, and setValue() stays silent when the value is unchanged. This call puts
    // the end computed from sin(theta)/lambda into exactQ.
    takeQ(1, 4 * pi * ui->sintlmax->value(), false);

    // A matrix of exact zeros means that no orientation is set, and setting angles cannot be
    // computed without one.
    if (host->orientationMatrix().isZero(0)) ui->accessible->setEnabled(false);
}

namespace {

// A range box's new limits: a value at its old limit (the range untouched) moves to the new one, one a
// person narrowed stays as far as the new range holds it.
void followLimits(QSpinBox* box, int lowest, int highest)
{
    // Both tests must come before setRange(), which clamps the value and could make a narrowed box
    // look as if it stood at its limit. From -12..12 to -15..15, a 12 becomes 15 and a 5 stays 5;
    // going to -3..3, the 5 becomes 3.
    const bool atLow = box->value() == box->minimum(), atHigh = box->value() == box->maximum();
    const int kept = box->value();
    box->setRange(lowest, highest);
    box->setValue(atHigh ? highest : atLow ? lowest : std::clamp(kept, lowest, highest));
}

} // namespace

// Applies the largest reachable h, k and l symmetrically, so an n of 5 gives the range -5..5 to
// both boxes of the pair. Without a valid current phase the boxes are left as they are.
void Reflist::presetIndices(bool fresh)
{
    AppHost* app = appHostOf(parentWidget());
    if (!app) return;
    const PhaseView phases = app->phaseList();
    const int current = app->currentPhase();
    if (current < 0 || current >= int(phases.size()) || !phases[std::size_t(current)]) return;
    const MagMode& phase = *phases[std::size_t(current)];
    const Eigen::Vector3i n = reflist::largestIndices(phase.a, phase.b, phase.c, phase.alpha, phase.beta,
                                                      phase.gamma, app->wavelengthInUse());
    const std::pair<QSpinBox*, QSpinBox*> boxes[3] = {
        {ui->hmin, ui->hmax}, {ui->kmin, ui->kmax}, {ui->lmin, ui->lmax}};
    for (int i = 0; i < 3; ++i) {
        if (fresh) {
            boxes[i].first->setRange(-n[i], n[i]);
            boxes[i].second->setRange(-n[i], n[i]);
            boxes[i].first->setValue(-n[i]);
            boxes[i].second->setValue(n[i]);
        } else {
            followLimits(boxes[i].first, -n[i], n[i]);
            followLimits(boxes[i].second, -n[i], n[i]);
        }
    }
}

// The index ranges follow the shown phase's cell and the wavelength, the sin(theta)/lambda and Q limits
// the wavelength, the accessible-only choice the orientation matrix.
void Reflist::followModel()
{
    AppHost* app = appHostOf(parentWidget());
    if (!app) return;
    presetIndices(false);
    const double lambda = app->wavelengthInUse();
    // A zero wavelength has no finite limit, so the old sin(theta)/lambda and Q limits then stay.
    if (lambda > 0 && std::abs(1.0 / lambda - ui->sintlmax->maximum()) > 1e-12) {
        const double m = 1.0 / lambda;
        // Read before the maxima move: a lower maximum clamps the value, and a narrowed range
        // could then no longer be told from one left at its end.
        const bool atEnd = ui->sintlmax->value() >= ui->sintlmax->maximum();
        ui->sintlmin->setMaximum(m);
        ui->sintlmax->setMaximum(m);
        if (atEnd) ui->sintlmax->setValue(m);
        ui->Qmin->setMaximum(4 * pi * ui->sintlmin->maximum());
        ui->Qmax->setMaximum(4 * pi * m);
        // The stored ends are cut to the new maximum, and an upper end left at its limit moves
        // with it. From wavelength 2 to 1, an untouched upper Q goes from about 6.28 to 12.57,
        // while an upper Q of 4 stays 4.
        takeQ(0, std::min(exactQ[0], 4 * pi * m), true);
        takeQ(1, atEnd ? 4 * pi * m : std::min(exactQ[1], 4 * pi * m), true);
    }
    ui->accessible->setEnabled(!host->orientationMatrix().isZero(0));
}

void Reflist::on_Qmin_valueChanged(double q) { takeQ(0, q, true); }
void Reflist::on_Qmax_valueChanged(double q) { takeQ(1, q, true); }
void Reflist::on_sintlmin_valueChanged(double s) { takeQ(0, 4 * pi * s, false); }
void Reflist::on_sintlmax_valueChanged(double s) { takeQ(1, 4 * pi * s, false); }

// The partner is set quietly: written back from its two decimals it rounded what was typed (5.6 in Q gave
// sin(theta)/lambda 0.45, and that Q 5.65).
void Reflist::takeQ(int end, double Q, bool givenAsQ)
{
    // Stored before a box is written and not read back from one, so a sin(theta)/lambda of 0.5 is
    // kept as 6.283185 while the Q box shows 6.28.
    exactQ[end] = Q;
    QDoubleSpinBox* Qbox = end ? ui->Qmax : ui->Qmin;
    QDoubleSpinBox* sintl = end ? ui->sintlmax : ui->sintlmin;
    const QSignalBlocker quietQ(Qbox), quietS(sintl);
    if (givenAsQ)
        sintl->setValue(Q * 0.25 / pi);
    else
        Qbox->setValue(Q);
    if (givenAsQ && Qbox->value() != Q) Qbox->setValue(Q); // a limit that moved with the wavelength
}

reflist::Limits Reflist::readForm() const
{
    const Ui::Reflist& f = *ui;
    reflist::Limits l;
    l.hmin = f.hmin->value();
    l.hmax = f.hmax->value();
    l.kmin = f.kmin->value();
    l.kmax = f.kmax->value();
    l.lmin = f.lmin->value();
    l.lmax = f.lmax->value();
    auto range = [](const QDoubleSpinBox* a, const QDoubleSpinBox* b) { return reflist::Range{a->value(), b->value()}; };
    l.Q = reflist::Range{exactQ[0], exactQ[1]};
    // The displayed sin(theta)/lambda range goes along for the header lines; the calculation tests
    // Q.
    l.sintl = range(f.sintlmin, f.sintlmax);
    l.alpha = range(f.alphaMin, f.alphaMax);
    l.th = range(f.thmin, f.thmax);
    l.om = range(f.ommin, f.ommax);
    l.ch = range(f.chmin, f.chmax);
    l.ph = range(f.phmin, f.phmax);
    l.nu = range(f.numin, f.numax);
    // A disabled check box keeps its tick, so both states count: once the orientation matrix is
    // gone, the choice no longer applies.
    l.accessible = f.accessible->isEnabled() && f.accessible->isChecked();
    l.includeNuclear = f.includeNuclear->isChecked();
    l.includeMagnetic = f.includeMagnetic->isChecked();
    l.considerScale = f.considerScale->isChecked();
    l.Fn = range(f.fnmin, f.fnmax);
    l.Qm = range(f.qmmin, f.qmmax);
    // Indexed by incoming axis, outgoing axis and then box, in the order signed minimum, signed
    // maximum, absolute minimum, absolute maximum: P[0][1][2] is Pxyabsmin. The loop below relies
    // on this order.
    const QDoubleSpinBox* P[3][3][4] = {
        {{f.Pxxmin, f.Pxxmax, f.Pxxabsmin, f.Pxxabsmax},
         {f.Pxymin, f.Pxymax, f.Pxyabsmin, f.Pxyabsmax},
         {f.Pxzmin, f.Pxzmax, f.Pxzabsmin, f.Pxzabsmax}},
        {{f.Pyxmin, f.Pyxmax, f.Pyxabsmin, f.Pyxabsmax},
         {f.Pyymin, f.Pyymax, f.Pyyabsmin, f.Pyyabsmax},
         {f.Pyzmin, f.Pyzmax, f.Pyzabsmin, f.Pyzabsmax}},
        {{f.Pzxmin, f.Pzxmax, f.Pzxabsmin, f.Pzxabsmax},
         {f.Pzymin, f.Pzymax, f.Pzyabsmin, f.Pzyabsmax},
         {f.Pzzmin, f.Pzzmax, f.Pzzabsmin, f.Pzzabsmax}}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            l.P[i][j] = range(P[i][j][0], P[i][j][1]);
            l.Pabs[i][j] = range(P[i][j][2], P[i][j][3]);
        }
    l.R = range(f.Rmin, f.Rmax);
    l.Rasy = range(f.Rasymin, f.Rasymax);
    return l;
}

reflist::Model Reflist::readModel() const
{
    reflist::Model s;
    AppHost* app = appHostOf(parentWidget());
    if (!app) return s;
    s.phases = app->phaseList().toVector();
    s.current = app->currentPhase();
    s.wavelength = app->wavelengthInUse();
    s.UB = host->orientationMatrix();
    s.verticalSampleAxis = host->verticalSampleAxis();
    s.directVerticalAxis = host->directVerticalAxis(s.UB);
    const App_settings& p = app->preferences();
    s.radiation = p.cstype;
    s.p0 = p.p0;
    s.cellEfficiency = p.celleff;
    s.ignoreOtherPhases = p.ignoreSCphases;
    s.instrument = p.instrument;
    return s;
}

namespace {

QString shortOfMemoryText()
{
    return Reflist::tr("There is not enough memory to list the reflections of this model: no list was made and "
                       "the model is unchanged. Narrow the limits, make the model smaller or close other windows.");
}

} // namespace

// If memory runs out once the window exists, the window is deleted again. resultWindow is set only
// at the end, so a failed attempt leaves it on the previous list.
void Reflist::on_create_clicked()
{
    AppHost* app = appHostOf(parentWidget());
    const reflist::Model setup = readModel();
    if (!app || setup.phases.empty()) return;
    const reflist::Limits limits = readForm();
    // The list is made before its window: short of memory, no window is left half built.
    reflist::Result listed;
    if (!generateList(setup, limits, &listed)) return;
    // Starts out null and goes null if the window is destroyed, so the delete in the handler never
    // meets a dangling pointer.
    QPointer<Reflistresult> result;
    try {
        result = new Reflistresult(this, false, false, {}, QString());
        result->setAttribute(Qt::WA_DeleteOnClose);
        // fill() reads the limits from the window, and list() needs limits and phase id to repeat
        // the listing, so they are stored first.
        result->limits = limits;
        result->phaseId = setup.phases[std::size_t(setup.current)]->id;
        Reflistresult* shown = result.data();
        shown->notice->watch(app->modelNotifier(), [shown, app](const ModelChange& c) {
            return listTouched(*shown, c, app->preferences());
        });
        connect(shown->notice, &SnapshotNotice::reloadRequested, this, [this, shown] { list(shown, false); });
        shown->show();
        shown->raise();
        shown->activateWindow();
        fill(shown, setup, listed, true);
    } catch (const std::bad_alloc&) {
        delete result.data();
        messages::warn(this, shortOfMemoryText());
        return;
    }
    resultWindow = result;
    noteCount(listed);
}

// A cancelled run also returns true, and its partial rows are shown. False means that the model
// changed, the window is closing or memory ran out; the result is then empty.
bool Reflist::generateList(const reflist::Model& setup, const reflist::Limits& limits, reflist::Result* listed)
{
    try {
        AppHost* app = appHostOf(parentWidget());
        ProgressMonitor monitor(*this, app ? &app->modelNotifier() : nullptr);
        *listed = reflist::generate(setup, limits, &monitor);
        if (monitor.run.modelChanged() || monitor.run.windowEnding()) {
            *listed = reflist::Result();
            if (!monitor.run.windowEnding())
                messages::warn(this, tr("The model changed while the reflections were listed: no list was made."));
            return false;
        }
    } catch (const std::bad_alloc&) {
        *listed = reflist::Result();
        messages::warn(this, shortOfMemoryText());
        return false;
    }
    return true;
}

void Reflist::fill(Reflistresult* result, const reflist::Model& setup, const reflist::Result& listed, bool fresh)
{
    const reflist::Limits& limits = result->limits;
    result->setColumns(setup.polarisationShown(), setup.anglesShown(limits), reflist::headerLines(setup, limits),
                       setup.instrument.scattGeom);
    // Kept for listTouched(), which compares them with the preferences at later changes. They are
    // taken from the setup the rows were made with, since the preferences may have moved on by
    // then.
    result->radiation = setup.radiation;
    result->p0 = setup.p0;
    result->cellEfficiency = setup.cellEfficiency;
    result->ignoreOtherPhases = setup.ignoreOtherPhases;
    result->scatteringGeometry = setup.instrument.scattGeom;
    const MagMode& phase = *setup.phases[std::size_t(setup.current)];
    result->addPeaks(listed.rows, int(phase.propagationVectorStar.size()));
    // A reload applies the chosen sort order again to the new rows. An indicator section below 0
    // means that no column is sorted, and then only the widths are adjusted.
    QHeaderView* h = result->ui->tableWidget->horizontalHeader();
    if (fresh)
        result->format();
    else if (h->sortIndicatorSection() >= 0)
        result->sortColumn(h->sortIndicatorSection(), h->sortIndicatorOrder());
    else
        result->ui->tableWidget->resizeColumnsToContents();
    result->notice->reloaded();
}

void Reflist::noteCount(const reflist::Result& listed)
{
    const QString count = tr("%1 reflections generated!").arg(listed.rows.size());
    messages::note(this, listed.cancelled ? tr("Cancelled. ") + count : count);
}

void Reflist::list(Reflistresult* result, bool fresh)
{
    AppHost* app = appHostOf(parentWidget());
    if (!app) return;
    reflist::Model setup = readModel();
    // Looked up by id because an index can shift when phases are added or removed. readModel()
    // gives the phase now current in the application, which may be another one, so setup.current
    // is overwritten below.
    const int index = phaseIndexOfId(app->phaseList(), result->phaseId);
    if (index < 0) {
        messages::warn(this, tr("The listed phase has been deleted: the list stays as it was."));
        return;
    }
    setup.current = index;
    const QPointer<Reflistresult> guard(result);
    reflist::Result listed;
    if (!generateList(setup, result->limits, &listed)) return; // the list shown stays
    if (!guard) return; // the result window may have been closed while events ran
    try {
        fill(result, setup, listed, fresh);
    } catch (const std::bad_alloc&) {
        // The table may be half filled at this point, and a partial list could pass for a whole
        // one.
        result->close();
        messages::warn(this, shortOfMemoryText());
        return;
    }
    noteCount(listed);
}
