/*
 * Shows the spin correlations, I(Q) and mPDF of one set of spins beside the 3D view. The spins sit
 * in config, filled by calcSupercell from the bound phase or by loadSpinFile from a file;
 * calcMatrices reduces them to sums, and the three curves are made from sums. That order matters:
 * a new config needs calcMatrices before calcIofQ and calcMpdf. Moving a range end draws stored
 * points again where they suffice and computes otherwise. A distance read from a status bar
 * message is marked in the plots, and bond rows added to the phase are taken out again on closing.
 */
#include "spincorr_window.h"
#include "app/window_life.h"
#include "ui_detached_frame.h"
#include "ui_spincorr_window.h"

#include "spinvert_reader.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "model/regularfile.h"
#include "view3d/glspin.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/messages.h"
#include "widgets/plot_pdf.h"
#include "widgets/settings_store.h"
#include "widgets/theme_notifier.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QProgressDialog>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

using spincorr::CurveKind;
const QString kAngstrom = QString(QChar(0x212B));

// The window-modal progress dialog of one calculation; the window is held whole while it runs.
class DialogMonitor : public SpinCorrMonitor
{
public:
    explicit DialogMonitor(QWidget* parent) : parent(parent), calculation(*parent) {}
    // A new begin replaces the dialog of the previous one, so one monitor can serve several
    // calculations in turn. The dialog counts in int, so larger step counts are capped at INT_MAX.
    void begin(const QString& label, long long maximum) override
    {
        dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, int(std::min<long long>(maximum, INT_MAX)),
                                                   parent);
        messages::showProgress(*dialog);
    }
    bool advance(long long done) override
    {
        // Without a begin there is no dialog to cancel, so the calculation goes on.
        if (!dialog) return false;
        dialog->setValue(int(std::min<long long>(done, dialog->maximum())));
        // The calculation runs on the GUI thread, so a click on Cancel arrives only when events
        // are processed here. Other events are delivered too, so slots of the window can run in
        // the middle of a calculation.
        QCoreApplication::processEvents();
        return dialog->wasCanceled() || calculation.stopAsked();
    }
    void end() override { dialog.reset(); }

private:
    QWidget* parent;
    windowlife::Calculation calculation;
    std::unique_ptr<QProgressDialog> dialog;
};

} // namespace

Spincorr_window::Spincorr_window(QWidget* parent)
    : DetachedFrame(parent, detachedgeometry::Window::SpinCorrelation, QStringLiteral("Spin correlations")),
      form(new Ui::Spincorr_window)
{
    setObjectName(QStringLiteral("Spincorr_window"));
    // The frame's column on the left, the three plot rows on the right.
    QWidget* frameColumn = takeCentralWidget();
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frameColumn, 1);
    auto* column = new QWidget(central);
    form->setupUi(column);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &Spincorr_window::setStylesheet);
    layout->addWidget(column, 1);
    // setCentralWidget deletes a central widget that is still in place. The frame's column
    // survives because it was taken out first and now belongs to the new layout.
    setCentralWidget(central);

    lastDir = host ? host->openDirectory() : QString();
    buildMenus();

    struct Mode { CustomPlotZoom* plot; bool inspect, scf; const char* name; };
    // The <S(R)> plot alone runs in scf mode and without data inspection; the other two have it
    // the other way round.
    for (const Mode& m : {Mode{form->scorr, false, true, "scf"}, Mode{form->iofq, true, false, "iofq"},
                          Mode{form->mpdf, true, false, "mpdf"}}) {
        m.plot->setZoomMode(true);
        m.plot->setDataInspectionMode(m.inspect);
        m.plot->setPowderMode(false);
        m.plot->setScfMode(m.scf);
        m.plot->plotType = QString::fromLatin1(m.name);
    }

    // The phase's own bond rows are remembered before addBond can append any, together with the
    // phase's id, so that they can be put back later.
    if (const MagMode* p = boundPhase()) {
        savedBonds = p->plotControls.bonds;
        savedBondsPhase = p->id;
    }
    // Restored before the signals are connected, so that setting the inputs does not start
    // calculations; the first one comes from initialize.
    readRanges();
    connectRanges();
    connect(ui->statusbar, &QStatusBar::messageChanged, this, &Spincorr_window::on_statusbar_messageChanged);
    if (host) setStylesheet(QString(), host->preferences().darkMode);
}

Spincorr_window::~Spincorr_window() { delete form; }

void Spincorr_window::buildMenus()
{
    auto* file = new QMenu(tr("File"), this);
    file->setObjectName(QStringLiteral("menuFile"));
    // value(0) is null when the menu bar has no action yet, and insertMenu then appends, so File
    // comes first either way.
    menuBar()->insertMenu(menuBar()->actions().value(0), file);
    QMenu* load = file->addMenu(tr("Load"));
    QAction* spins = load->addAction(tr("Spinvert spins"));
    spins->setObjectName(QStringLiteral("actionSpinvert_spins"));
    connect(spins, &QAction::triggered, this, &Spincorr_window::on_actionSpinvert_spins_triggered);
    QMenu* exports = file->addMenu(tr("Export"));
    struct Row { const char* title; const char* text; const char* pdf; CurveKind kind; };
    for (const Row& r : {Row{"<S>(R)", "actiontext", "actionpdf", CurveKind::Correlation},
                         Row{"I(Q)", "actiontext_2", "actionpdf_2", CurveKind::Intensity},
                         Row{"mPDF", "actiontext_3", "actionpdf_3", CurveKind::Mpdf}}) {
        QMenu* sub = exports->addMenu(QString::fromLatin1(r.title));
        QAction* text = sub->addAction(tr("ASCII"));
        text->setObjectName(QString::fromLatin1(r.text));
        // The kind is copied into the lambda, because r is gone once the loop ends.
        connect(text, &QAction::triggered, this, [this, k = r.kind] { exportTextAsked(k); });
        QAction* pdf = sub->addAction(tr("PDF"));
        pdf->setObjectName(QString::fromLatin1(r.pdf));
        connect(pdf, &QAction::triggered, this, [this, k = r.kind] { exportPdfAsked(k); });
    }
}

void Spincorr_window::readRanges()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    for (const spincorr::RangeKey& k : spincorr::rangeKeys()) {
        // The inputs are found by object name, so a name in the table must match the one in the
        // form: box is used without a null test.
        auto* box = findChild<QDoubleSpinBox*>(QString::fromLatin1(k.input));
        const QSignalBlocker quiet(box);
        bool ok = false;
        const double v = s.value(QString::fromLatin1(k.key), k.defaultValue).toDouble(&ok);
        // A stored value that is no number, or is infinite or NaN, falls back to the default.
        // setValue then clamps to the limits the box has at that moment.
        box->setValue(ok && std::isfinite(v) ? v : k.defaultValue);
    }
    s.endGroup();
    // Each lower end below its upper one; the mPDF range within the <S(R)> range.
    const QSignalBlocker b1(form->rmin_2), b2(form->rmax_2), b3(form->qmin), b4(form->qmax), b5(form->rmin),
        b6(form->rmax);
    // The upper end wins when stored ends are crossed: with 20 and 18 the lower input is pulled
    // down to 18, and only then does the upper one take 18 as its minimum.
    form->rmin_2->setMaximum(form->rmax_2->value());
    form->rmax_2->setMinimum(form->rmin_2->value());
    form->qmin->setMaximum(form->qmax->value());
    form->qmax->setMinimum(form->qmin->value());
    form->rmin->setMaximum(form->rmax->value());
    form->rmax->setMinimum(form->rmin->value());
    // Comes last, so it can still lower an mPDF end that was stored beyond the <S(R)> end.
    form->rmax->setMaximum(form->rmax_2->value());
}

void Spincorr_window::connectRanges()
{
    using V = void (QDoubleSpinBox::*)(double);
    // valueChanged is overloaded in some Qt versions; the typed pointer picks the overload that
    // takes a double.
    const V changed = &QDoubleSpinBox::valueChanged;
    connect(form->rmin_2, changed, this, [this](double v) { rangeChanged(CurveKind::Correlation, true, v); });
    connect(form->rmax_2, changed, this, [this](double v) { rangeChanged(CurveKind::Correlation, false, v); });
    connect(form->qmin, changed, this, [this](double v) { rangeChanged(CurveKind::Intensity, true, v); });
    connect(form->qmax, changed, this, [this](double v) { rangeChanged(CurveKind::Intensity, false, v); });
    connect(form->rmin, changed, this, [this](double v) { rangeChanged(CurveKind::Mpdf, true, v); });
    connect(form->rmax, changed, this, [this](double v) { rangeChanged(CurveKind::Mpdf, false, v); });
    // A new step or width changes the sampled points themselves, so these three inputs compute
    // anew instead of going through rangeChanged.
    connect(form->dq, changed, this, [this] { calcIofQ(); });
    connect(form->dr, changed, this, [this] { calcMpdf(); });
    connect(form->fwhm, changed, this, [this] { calcMpdf(); });
}

CustomPlotZoom* Spincorr_window::plotOf(CurveKind kind) const
{
    switch (kind) {
    case CurveKind::Correlation: return form->scorr;
    case CurveKind::Intensity: return form->iofq;
    case CurveKind::Mpdf: break;
    }
    return form->mpdf;
}

void Spincorr_window::followModel(const ModelChange& change)
{
    // The bond bookkeeping is brought up to date before anything is drawn. Spins from a file do
    // not depend on the model, so for them the work ends after the refresh.
    updateBonds();
    refresh();
    if (spinsFromFile || !host) return;
    const PhaseView phases = host->phaseList();
    const auto at = std::find_if(phases.begin(), phases.end(), [this](const MagMode* p) { return p && p->id == boundPhaseId(); });
    // The end test comes first, so the index passed to touchesPhase is valid. A bound phase that
    // has gone also leads to calcSupercell, which then empties the configuration.
    if (at == phases.end() || change.touchesPhase(int(at - phases.begin()))) calcSupercell();
}

void Spincorr_window::initialize()
{
    // The base class sets itself up first; the first calculation follows and fills all three
    // plots.
    DetachedFrame::initialize();
    calcSupercell();
}

// ---- calculations

void Spincorr_window::calcSupercell()
{
    spincorr::PhaseStructure structure;
    const MagMode* p = boundPhase();
    QString why;
    // A missing phase, one without atoms or a refused structure ends in an empty configuration.
    // The steps below still run, so the plots are cleared instead of showing the former spins.
    if (!p || p->cellAtoms.empty() || !spincorr::phaseStructure(*p, domainIndex(), structure, &why)) {
        config = spincorr::Configuration();
        if (!why.isEmpty()) ui->statusbar->showMessage(why);
    } else {
        DialogMonitor monitor(this);
        // The upper <S(R)> end is handed over as the distance the supercell is built for, so it
        // has to be set before this call.
        config = spincorr::buildSupercell(structure, form->rmax_2->value(), &monitor);
    }
    QDoubleSpinBox* lows[3] = {ui->box_amin, ui->box_bmin, ui->box_cmin};
    QDoubleSpinBox* highs[3] = {ui->box_amax, ui->box_bmax, ui->box_cmax};
    const int n[3] = {config.nx, config.ny, config.nz};
    for (int i = 0; i < 3; ++i) {
        // The box inputs are adjusted quietly, so their change signals do not fire for each step.
        // An empty configuration has no cells, and the upper limit then stays at 1.
        const QSignalBlocker lo(lows[i]), hi(highs[i]);
        lows[i]->setMinimum(-10);
        lows[i]->setValue(0);
        highs[i]->setMaximum(std::max(n[i], 1));
    }
    // Renews sums, which both following curves read; calling it later would draw them from the
    // former spins.
    calcMatrices();
    calcIofQ();
    calcMpdf();
}

void Spincorr_window::calcMatrices()
{
    DialogMonitor monitor(this);
    // Remembered with the sums, because rangeChanged must know where they begin to tell whether a
    // lower end is covered.
    sumsRmin = form->rmin_2->value();
    sums = spincorr::pairSums(config, sumsRmin, form->rmax_2->value(), &monitor);
    // A stopped sum is drawn as far as it went: the curves are those of fewer spins, which they must say.
    sumsStopped = sums.cancelled && sums.spinsSummed < (long long)config.spins.size()
                      ? tr("the curves come from the pairs of %1 of the %2 spins.")
                            .arg(sums.spinsSummed)
                            .arg(config.spins.size())
                      : QString();
    // With an upper end of 18 and sums that reach 10 the note says 10.000. The 1e-9 keeps rounding
    // alone from raising it, and without spins there is nothing to say.
    pairRange = sums.cutoff < form->rmax_2->value() - 1e-9 && !config.spins.empty()
                    ? tr("Pairs are summed up to %1 %2, half the width of the spin box.")
                          .arg(sums.cutoff, 0, 'f', 3)
                          .arg(kAngstrom)
                    : QString();
    showNotes();
    plotCorrelation(form->rmin_2->value(), form->rmax_2->value());
}

void Spincorr_window::plotCorrelation(double lo, double hi)
{
    // Only reads sums, so a range they already cover can be redrawn without summing pairs again.
    CustomPlotZoom* p = form->scorr;
    std::vector<double> x, y;
    spincorr::correlationCurve(sums, lo, hi, x, y);
    // clearGraphs removes graphs but not bars, which are another kind of plottable. The bars are
    // therefore made once, owned by the plot, and given new data on each call.
    p->clearGraphs();
    p->addGraph();
    if (!scfBars) {
        scfBars = new QCPBars(p->xAxis, p->yAxis);
        scfBars->setAntialiased(false);
        scfBars->setName(QStringLiteral("Scorr"));
        scfBars->setPen(QPen(QColor(0, 200, 0).darker(170)));
        scfBars->setBrush(QColor(0, 200, 0));
        // The width is a share of the axis rectangle, here 1 percent, so the bars stay equally
        // wide on screen at every zoom.
        scfBars->setWidthType(QCPBars::wtAxisRectRatio);
        scfBars->setWidth(0.01);
    }
    // The last argument promises sorted keys, which holds because the shells are in ascending r.
    scfBars->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()), true);
    p->bars = scfBars;
    // Without bars the axis runs to the requested end, or to 1 if that is smaller, so it keeps
    // some length.
    const double xmax = x.empty() ? std::max(hi, 1.0) : x.back();
    double ymin = -1, ymax = 1;
    if (!y.empty()) {
        ymin = *std::min_element(y.begin(), y.end());
        ymax = *std::max_element(y.begin(), y.end());
    }
    // A range of one sign keeps the zero line in view.
    p->xAxis->setRange(lo, 1.05 * xmax);
    // Values from 0.2 to 0.5 give an axis from 0 to 0.6, and values from -0.5 to -0.2 one from
    // -0.6 to 0.
    p->yAxis->setRange(1.2 * std::min(ymin, 0.0), 1.2 * std::max(ymax, 0.0));
    // Bars that are all zero would leave an axis of no length.
    if (p->yAxis->range().size() <= 0) p->yAxis->setRange(-1.2, 1.2);
    // Copied after both axes are final, so the stored ranges match what is drawn.
    p->xAxisRange = p->xAxis->range();
    p->yAxisRange = p->yAxis->range();
    p->xAxis->setLabel(QStringLiteral("R (") + kAngstrom + QStringLiteral(")"));
    p->yAxis->setLabel(QStringLiteral("<S(R)>"));
    frameAndFonts(p);
    p->replot();
}

// The frame of top and right axes without ticks, and the fonts of the preferences.
void Spincorr_window::frameAndFonts(CustomPlotZoom* p)
{
    p->xAxis2->setVisible(true);
    p->yAxis2->setVisible(true);
    p->xAxis2->setTicks(false);
    p->yAxis2->setTicks(false);
    // Without a host there are no preferences, and the fonts stay as they are.
    if (!host) return;
    const App_settings& s = host->preferences();
    const QString family = font().family();
    p->xAxis->setLabelFont(QFont(family, s.axisLabelFontSize));
    p->yAxis->setLabelFont(QFont(family, s.axisLabelFontSize));
    p->xAxis->setTickLabelFont(QFont(family, s.tickLabelFontSize));
    p->yAxis->setTickLabelFont(QFont(family, s.tickLabelFontSize));
    p->legend->setFont(QFont(family, s.plotLegendFontSize));
}

void Spincorr_window::drawCurve(CustomPlotZoom* p, const spincorr::Curve& c, double lo, double hi,
                                const QString& xLabel, const QString& yLabel, bool fonts)
{
    // The previous curve is dropped, so each call leaves exactly one graph, which setStylesheet
    // later recolours as graph 0.
    p->clearGraphs();
    QCPGraph* g = p->addGraph();
    g->setLineStyle(QCPGraph::lsLine);
    // Blue; a lighter blue on a dark background, where full blue does not read.
    g->setPen(QPen(darkPlots ? QColor(90, 160, 255, 255) : QColor(0, 0, 255, 255), 1.5));
    g->setData(QVector<double>(c.x.begin(), c.x.end()), QVector<double>(c.y.begin(), c.y.end()), true);
    // Equal or crossed ends would give an axis without length, so it is then one unit long: 3 and
    // 3 become 3 to 4.
    p->xAxis->setRange(lo, hi > lo ? hi : lo + 1);
    if (!c.y.empty()) {
        const double ymin = *std::min_element(c.y.begin(), c.y.end()), ymax = *std::max_element(c.y.begin(), c.y.end());
        p->yAxis->setRange(1.2 * ymin, 1.2 * ymax);
        // A flat curve gets one unit on each side, so a constant 2 is drawn between 1 and 3.
        if (!(ymax > ymin)) p->yAxis->setRange(ymin - 1, ymax + 1);
    } else {
        p->yAxis->setRange(0, 1);
    }
    p->xAxis->setLabel(xLabel);
    p->yAxis->setLabel(yLabel);
    p->xAxisRange = p->xAxis->range();
    p->yAxisRange = p->yAxis->range();
    // A redraw from rangeChanged passes false: points are stored by then, so the full draw that
    // made them has already set frame and fonts.
    if (fonts) frameAndFonts(p);
    p->replot();
}

// What the curves drawn now are short of, and the pair range; a stop note left from an earlier run goes
// once the curves are whole again.
void Spincorr_window::showNotes()
{
    QStringList stops;
    // Each calculation owns one of the three strings and leaves it empty when its curve is whole,
    // so the note can be put together again from all three at any time.
    for (const QString* s : {&sumsStopped, &iofqStopped, &mpdfStopped})
        if (!s->isEmpty()) stops << *s;
    QStringList notes;
    if (!stops.isEmpty()) notes << tr("Stopped:") + QLatin1Char(' ') + stops.join(QLatin1Char(' '));
    if (!pairRange.isEmpty()) notes << pairRange;
    // With nothing to report, only a message that begins with the stop prefix is cleared; messages
    // from elsewhere stay.
    if (!notes.isEmpty())
        ui->statusbar->showMessage(notes.join(QLatin1Char(' ')));
    else if (ui->statusbar->currentMessage().startsWith(tr("Stopped:")))
        ui->statusbar->clearMessage();
}

void Spincorr_window::calcIofQ()
{
    DialogMonitor monitor(this);
    QString why;
    spincorr::Curve c;
    // On a refusal c stays empty: the reason goes to the status bar and an empty plot replaces the
    // former curve.
    if (!spincorr::intensityCurve(sums, config.scale, config.formFactorJ0, form->qmin->value(), form->qmax->value(),
                                  form->dq->value(), c, &why, &monitor))
        ui->statusbar->showMessage(why);
    // Read before the string is replaced, so the notes are renewed both when this run was stopped
    // and when it makes good an earlier stop.
    const bool wasStopped = !iofqStopped.isEmpty();
    iofqStopped = c.cancelled && !c.x.empty()
                      ? tr("I(Q) is drawn up to Q = %1 %2%3.").arg(c.x.back(), 0, 'f', 3).arg(kAngstrom, QStringLiteral("^-1"))
                      : QString();
    // Left out after a refusal, because the notes would overwrite the reason just shown.
    if (why.isEmpty() && (wasStopped || !iofqStopped.isEmpty())) showNotes();
    // Kept for rangeChanged, which redraws parts of these points, and for exportText.
    iofqPoints = c;
    drawCurve(form->iofq, iofqPoints, form->qmin->value(), form->qmax->value(),
              QStringLiteral("Q (") + kAngstrom + QStringLiteral("^-1)"), QStringLiteral("I(Q)"), true);
}

void Spincorr_window::calcMpdf()
{
    DialogMonitor monitor(this);
    QString why;
    spincorr::Curve c;
    // Takes the same course as calcIofQ, with the broadening width as an extra input; a refusal
    // again leaves an empty curve and its reason.
    if (!spincorr::mpdfCurve(sums, config.scale, form->rmin->value(), form->rmax->value(), form->dr->value(),
                             form->fwhm->value(), c, &why, &monitor))
        ui->statusbar->showMessage(why);
    const bool wasStopped = !mpdfStopped.isEmpty();
    mpdfStopped = c.cancelled && !c.x.empty()
                      ? tr("the mPDF is drawn up to r = %1 %2.").arg(c.x.back(), 0, 'f', 3).arg(kAngstrom)
                      : QString();
    if (why.isEmpty() && (wasStopped || !mpdfStopped.isEmpty())) showNotes();
    // The stored points begin one step above the lower end, which matters to the coverage test in
    // rangeChanged.
    mpdfValues = c;
    drawCurve(form->mpdf, mpdfValues, form->rmin->value(), form->rmax->value(),
              QStringLiteral("R (") + kAngstrom + QStringLiteral(")"), QStringLiteral("mPDF"), true);
}

// A range end moved: the stored points are drawn again when they cover the new range, else the curve is
// computed for it. The partner end is bounded by the new value.
void Spincorr_window::rangeChanged(CurveKind kind, bool lower, double v)
{
    if (kind == CurveKind::Correlation) {
        // The sums reach no further than half the box: beyond it a longer range draws the same shells.
        const bool reach = v <= sums.cutoff || sums.cutoff >= config.maxCutoff() - 1e-9;
        // With sums from 0 to 18, an upper end moved to 12 is redrawn from them, while 20 needs a
        // new sum unless the spin box allows no more than 18. Without shells nothing counts as
        // covered.
        const bool covered = !sums.shells.empty() && (lower ? v >= sumsRmin : reach);
        if (covered)
            plotCorrelation(form->rmin_2->value(), form->rmax_2->value());
        else
            calcMatrices();
        if (lower) {
            form->rmax_2->setMinimum(v);
        } else {
            form->rmin_2->setMaximum(v);
            // The mPDF range may not pass the <S(R)> range. If its upper end lies above v, Qt
            // lowers it and emits valueChanged, so the mPDF follows through a nested call of this
            // method.
            form->rmax->setMaximum(v);
        }
        return;
    }
    const bool intensity = kind == CurveKind::Intensity;
    const spincorr::Curve& stored = intensity ? iofqPoints : mpdfValues;
    QDoubleSpinBox* lo = intensity ? form->qmin : form->rmin;
    QDoubleSpinBox* hi = intensity ? form->qmax : form->rmax;
    // Only the end that moved is tested. With points from 0.3 to 7, an upper end of 5 is redrawn
    // and one of 8 is computed; a stopped curve counts only as far as it got.
    const bool covered = !stored.x.empty() && (lower ? stored.x.front() <= v : v <= stored.x.back());
    if (!covered) {
        intensity ? calcIofQ() : calcMpdf();
    } else {
        const QString xLabel = intensity ? QStringLiteral("Q (") + kAngstrom + QStringLiteral("^-1)")
                                         : QStringLiteral("R (") + kAngstrom + QStringLiteral(")");
        // Only the points inside the range are drawn. The stored curve stays whole, so widening
        // the range again within it needs no calculation.
        drawCurve(plotOf(kind), spincorr::within(stored, lo->value(), hi->value()), lo->value(), hi->value(), xLabel,
                  intensity ? QStringLiteral("I(Q)") : QStringLiteral("mPDF"), false);
    }
    // Each end limits the other, so the two inputs cannot cross.
    if (lower)
        hi->setMinimum(v);
    else
        lo->setMaximum(v);
}

// ---- spin file

void Spincorr_window::on_actionSpinvert_spins_triggered()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open file"), lastDir, tr("Spinvert spins files (*.txt)"));
    if (path.isEmpty()) return;
    // The slash is kept: /data/run/spins.txt gives /data/run/. A path without one leaves the
    // folder empty.
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    lastDir = slash >= 0 ? path.left(slash + 1) : QString();
    QString why;
    if (!loadSpinFile(path, &why)) messages::error(this, why);
}

bool Spincorr_window::loadSpinFile(const QString& path, QString* why)
{
    // Read as it is parsed: a file refused at one of its first lines is not read whole first.
    QFile file;
    // A file that cannot be opened under the size limit is refused before any state changes, with
    // the reason in why.
    if (!regularfile::openRegularFile(path, spincorr::kSpinFileLimit, file, why)) return false;
    const MagMode* p = boundPhase();
    DialogMonitor monitor(this);
    // Without a bound phase the reader gets an empty atom list. The result arrives in r, apart
    // from the spins now shown.
    spincorr::SpinFileRead r = spincorr::readSpinFile(
        file, p ? spincorr::phaseAtomsOf(*p) : std::vector<spincorr::PhaseAtom>(), config, &monitor);
    if (!r.ok) {
        if (why) *why = tr("%1 was not read: %2").arg(QFileInfo(path).fileName(), r.message);
        return false;
    }
    // Replaced only after a successful read, so a refused file leaves the window with its former
    // spins and curves.
    config = std::move(r.configuration);
    // From here on magplot draws the spins of the file, and followModel no longer rebuilds them
    // from the phase.
    spinsFromFile = true;
    // The <S(R)> range ends at the longest distance the box allows, at the inputs' two decimals.
    const double cutoff = std::floor(config.maxCutoff() * 100 + 1e-9) / 100;
    {
        // Both upper ends are set quietly, since their signals would start calculations before the
        // sums are renewed below.
        const QSignalBlocker a(form->rmax), b(form->rmax_2);
        // A cutoff of 12.3456 arrives here as 12.34: rounding down keeps the input within what the
        // box allows.
        form->rmax_2->setValue(cutoff);
        // The limit is raised before the value, or setValue would clamp the new end to the former
        // maximum.
        form->rmax->setMaximum(form->rmax_2->value());
        form->rmax->setValue(form->rmax_2->value());
        form->rmin_2->setMaximum(form->rmax_2->value());
        form->rmin->setMaximum(form->rmax->value());
    }
    QDoubleSpinBox* lows[3] = {ui->box_amin, ui->box_bmin, ui->box_cmin};
    QDoubleSpinBox* highs[3] = {ui->box_amax, ui->box_bmax, ui->box_cmax};
    QCPRange* drawn[3] = {&glWidget->cellBoundaryA, &glWidget->cellBoundaryB, &glWidget->cellBoundaryC};
    const int n[3] = {config.nx, config.ny, config.nz};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker lo(lows[i]), hi(highs[i]);
        // The inputs are opened to the whole supercell first and narrowed after. With 4 cells they
        // show 0 and 4; the lower end then stops at 3.99 and the upper one at 0.01, so the box
        // keeps some width.
        lows[i]->setMinimum(0);
        lows[i]->setValue(0);
        highs[i]->setMaximum(n[i]);
        highs[i]->setValue(n[i]);
        lows[i]->setMaximum(n[i] - 0.01);
        highs[i]->setMinimum(0.01);
        *drawn[i] = QCPRange(0, n[i]);
    }
    refresh();
    // The sums come first, because both curves below are computed from them.
    calcMatrices();
    calcIofQ();
    calcMpdf();
    return true;
}

// ---- drawing

void Spincorr_window::magplot()
{
    if (spinsFromFile)
        magplotSV();
    else
        DetachedFrame::magplot();
}

void Spincorr_window::magplotSV()
{
    const MagMode* p = boundPhase();
    if (!p || !isOn(Toggle::Spins)) return;
    Eigen::Matrix3d cell;
    // The three vectors become the columns, so cell times a fractional position gives Cartesian
    // coordinates. While the view holds no cell yet, the axes of the configuration take its place.
    cell << glWidget->cellA, glWidget->cellB, glWidget->cellC;
    if (cell.isZero(0.0)) cell = config.axes;
    const Eigen::Vector3d lower(glWidget->cellBoundaryA.lower, glWidget->cellBoundaryB.lower, glWidget->cellBoundaryC.lower);
    const Eigen::Vector3d upper(glWidget->cellBoundaryA.upper, glWidget->cellBoundaryB.upper, glWidget->cellBoundaryC.upper);
    // The middle of the drawn box, later subtracted from each position so that the scene is
    // centred on the origin. Bounds of 0 to 4 on each axis put it at two cells along each.
    const Eigen::Vector3d centre = 0.5 * cell * (lower + upper);
    Eigen::Matrix3d unit = cell;
    // Spin components are taken along unit vectors, so the arrow length does not grow with the
    // cell: with a 5 Angstrom edge the spin (1, 0, 0) still has length 1 before its scale.
    for (int i = 0; i < 3; ++i) unit.col(i).normalize();
    const plotControls& pc = p->plotControls;
    const double lo[3] = {ui->box_amin->value(), ui->box_bmin->value(), ui->box_cmin->value()};
    const double hi[3] = {ui->box_amax->value(), ui->box_bmax->value(), ui->box_cmax->value()};
    const bool dark = host && host->preferences().darkMode;
    for (const spincorr::Site& s : config.spins) {
        // A negative site turns into a very large number in this cast, so the size tests below
        // also leave it out.
        const std::size_t site = std::size_t(s.phaseSite);
        // Spins of sites the phase does not have (another phase chosen since) are left out.
        if (site >= pc.show.size() || site >= pc.spinScale.size() || !pc.show[site]) continue;
        bool inside = true;
        // Positions are compared in cells, with both bounds included, so a spin exactly on a face
        // of the box is drawn.
        for (int i = 0; i < 3; ++i) inside = inside && s.position(i) >= lo[i] && s.position(i) <= hi[i];
        if (!inside) continue;
        const RgbaColor colour = site < pc.colors.size() ? pc.colors[site] : RgbaColor(128, 128, 128);
        // The label gives the components rounded to two decimals, so 0.7071 reads 0.71.
        const QString label = QStringLiteral("(%1 %2 %3)")
                                  .arg(std::round(100 * s.spin.x()) / 100)
                                  .arg(std::round(100 * s.spin.y()) / 100)
                                  .arg(std::round(100 * s.spin.z()) / 100);
        GLSpin(pc.siteNames.value(s.phaseSite), &glWidget->scene, cell * s.position - centre,
                   pc.spinScale[site] * (unit * s.spin), 0.07, 0.3, 0.55,
                   Eigen::Vector4d(colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0), false, label,
                   dark, resolution);
    }
}

// ---- bonds

const MagMode* Spincorr_window::phaseWithId(unsigned long long id) const
{
    // The search goes by id and not by a kept pointer, so a phase that has left the list gives
    // null.
    if (!host) return nullptr;
    for (const MagMode* p : host->phaseList())
        if (p && p->id == id) return p;
    return nullptr;
}

void Spincorr_window::updateBonds()
{
    // Works on the phase whose rules were saved, which need not be the one shown now. If it has
    // gone, the saved rows stay as they are.
    const MagMode* p = phaseWithId(savedBondsPhase);
    if (!p) return;
    const Eigen::MatrixXd& now = p->plotControls.bonds;
    const Eigen::Index added = addedBonds.rows();
    // If the added rows still end the table, what stands before them is the phase's own: of 5 rows
    // with 2 added, the first 3 are saved, including edits made to them. The sizes are tested
    // first because Eigen compares only matrices of equal shape.
    if (added > 0 && now.rows() >= added && now.cols() == addedBonds.cols() && now.bottomRows(added) == addedBonds) {
        savedBonds = now.topRows(now.rows() - added);
    } else {
        // The tail no longer matches, so the whole table counts as the phase's own and nothing is
        // left to take out later.
        savedBonds = now;
        addedBonds.resize(0, 0);
    }
}

void Spincorr_window::addBond(double R)
{
    const MagMode* p = boundPhase();
    if (!host || !p) return;
    if (p->id != savedBondsPhase) {
        // Another phase is shown now: its own rules are the ones to keep.
        savedBondsPhase = p->id;
        savedBonds = p->plotControls.bonds;
        addedBonds.resize(0, 0);
    }
    // Starts from the saved rows and not from the current table, so the rows of a new distance
    // replace those of the previous one.
    Eigen::MatrixXd rules = savedBonds;
    Eigen::MatrixXd added(0, int(plotControls::BondColumnCount));
    // A distance of practically zero adds nothing: the rules are then the saved ones, which
    // removes rows added earlier.
    if (std::abs(R) >= 0.000001) {
        const QStringList names = spincorr::elementNames(*p);
        rules = spincorr::withCorrelationBonds(savedBonds, spincorr::spinElements(*p, names, config, spinsFromFile, domainIndex()), R);
        // The new rows are the tail behind the saved ones, the form in which updateBonds looks for
        // them.
        added = rules.bottomRows(rules.rows() - savedBonds.rows());
    }
    // An unchanged table is not written again. The row counts are compared first, since matrices
    // of different height cannot be compared by element.
    if (p->plotControls.bonds.rows() != rules.rows() || p->plotControls.bonds != rules) {
        bool missing = false;
        // Set before the change, so that updateBonds can recognise the new rows if the change
        // comes back through followModel. If the host refuses, they are forgotten again.
        addedBonds = added;
        if (!host->changePhaseWithId(savedBondsPhase, [&](MagMode& phase) { phase.plotControls.bonds = rules; }, &missing))
            addedBonds.resize(0, 0);
    }
    if (std::abs(R) >= 0.000001) markMpdf(R);
}

void Spincorr_window::markMpdf(double R)
{
    CustomPlotZoom* p = form->mpdf;
    // The arrow is placed from the current y range, so it fits the curve drawn now and has to be
    // set after drawing.
    const QCPRange y = p->yAxis->range();
    const bool dark = host && host->preferences().darkMode;
    p->addArrow(QPointF(R, y.lower), QPointF(R, 0.5 * y.lower), QPointF(R, y.upper), QPointF(R, 0.5 * y.upper),
                QPointF(R, 2 * y.upper), QString(), 12, dark ? QColor(255, 255, 255) : QColor(0, 0, 0), 1);
}

void Spincorr_window::on_statusbar_messageChanged(const QString& msg)
{
    double d = 0;
    // The slot receives every status bar text, this window's own notes included; one that yields
    // no distance is ignored.
    if (!spincorr::pickedDistance(msg, d)) return;
    const spincorr::Shell* shell = spincorr::shellNear(sums, d);
    if (!shell) return;
    // The shell's own radius is used instead of the distance read from the text, so the arrow
    // stands exactly on the bar.
    const double R = shell->r;
    CustomPlotZoom* p = form->scorr;
    const QCPRange y = p->yAxis->range();
    const double L = y.lower, U = y.upper, h = U - L;
    const QString text = QStringLiteral("R = %1 ").arg(std::round(R * 1000) / 1000) + kAngstrom;
    // The arrow is put on the side the bar does not occupy. On an axis from -1 to 1 a positive sum
    // places its first two points at -0.5 and -0.33, any other sum at 0.5 and 0.33.
    if (shell->sumSS > 0)
        p->addArrow(QPointF(R, L + 0.25 * h), QPointF(R, L + h / 3), QPointF(R, 0), QPointF(R, L + h / 2.5),
                    QPointF(R, L + h / 4.5), text, 12, QColor(255, 0, 0), 0);
    else
        p->addArrow(QPointF(R, U - 0.25 * h), QPointF(R, U - h / 3), QPointF(R, 0), QPointF(R, U - h / 2.5),
                    QPointF(R, U - h / 4.5), text, 12, QColor(255, 0, 0), 0);
    markMpdf(R);
}

// ---- exports, theme, closing

bool Spincorr_window::exportText(CurveKind kind, const QString& path, QString* why) const
{
    QByteArray text;
    switch (kind) {
    case CurveKind::Correlation: {
        std::vector<double> x, y;
        // Taken anew from the sums, because this curve has no stored points of its own.
        spincorr::correlationCurve(sums, form->rmin_2->value(), form->rmax_2->value(), x, y);
        text = spincorr::curveText(kind, x, y, form->rmin_2->value(), form->rmax_2->value());
        break;
    }
    case CurveKind::Intensity:
        // The stored points can reach beyond the visible range after an end was moved, so the text
        // is cut to the inputs. A stopped curve is exported as far as it was computed.
        text = spincorr::curveText(kind, iofqPoints.x, iofqPoints.y, form->qmin->value(), form->qmax->value());
        break;
    case CurveKind::Mpdf:
        text = spincorr::curveText(kind, mpdfValues.x, mpdfValues.y, form->rmin->value(), form->rmax->value());
        break;
    }
    return spincorr::saveWhole(path, text, why);
}

bool Spincorr_window::exportPdf(CurveKind kind, const QString& path, QString* why) const
{
    // Saves from the plot widget itself and not from the stored points.
    return plotpdf::save(*plotOf(kind), path, 0, 0, QCP::epAllowCosmetic, why);
}

void Spincorr_window::exportTextAsked(CurveKind kind)
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save dat-file..."), lastDir, QStringLiteral("*.dat"));
    // An empty path means that the dialog was cancelled, so nothing is written and no message
    // appears.
    if (path.isEmpty()) return;
    QString why;
    if (!exportText(kind, path, &why)) messages::warn(this, why);
}

void Spincorr_window::exportPdfAsked(CurveKind kind)
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save document..."), lastDir, QStringLiteral("*.pdf"));
    if (path.isEmpty()) return;
    QString why;
    if (!exportPdf(kind, path, &why)) messages::warn(this, why);
}

void Spincorr_window::setStylesheet(const QString&, bool dark)
{
    // Remembered because drawCurve makes a new graph each time and must pick the blue for the same
    // background.
    darkPlots = dark;
    const QColor text = dark ? Qt::white : Qt::black, background = dark ? Qt::black : Qt::white,
                 grid = dark ? Qt::darkGray : Qt::lightGray;
    for (CustomPlotZoom* p : {form->scorr, form->iofq, form->mpdf}) {
        p->setBackground(QBrush(background));
        p->axisRect()->setBackground(QBrush(background));
        for (QCPAxis* a : {p->xAxis, p->yAxis}) a->grid()->setPen(QPen(grid, 1, Qt::DotLine));
        for (QCPAxis* a : {p->xAxis, p->yAxis, p->xAxis2, p->yAxis2}) {
            a->setBasePen(QPen(text));
            a->setTickPen(QPen(text));
            a->setSubTickPen(QPen(text));
            a->setTickLabelColor(text);
            a->setLabelColor(text);
        }
        p->legend->setTextColor(text);
        p->legend->setBorderPen(QPen(text));
        p->legend->setBrush(QBrush(background));
        // The <S(R)> plot is left out: its values are bars with colours of their own. Before the
        // first calculation the other plots have no graph, hence the count.
        if (p != form->scorr && p->graphCount() > 0)
            p->graph(0)->setPen(QPen(dark ? QColor(90, 160, 255, 255) : QColor(0, 0, 255, 255), 1.5));
        p->replot();
    }
}

void Spincorr_window::closeEvent(QCloseEvent* event)
{
    // The rows a bar click added go; the phase keeps the rules it had.
    if (host && addedBonds.rows() > 0) {
        // If the phase has gone or already has the saved number of rows, there is nothing to write
        // back.
        if (const MagMode* p = phaseWithId(savedBondsPhase); p && p->plotControls.bonds.rows() != savedBonds.rows()) {
            bool missing = false;
            // A copy, so the rows being written stay fixed even if the change leads back to
            // updateBonds, which assigns savedBonds.
            const Eigen::MatrixXd kept = savedBonds;
            host->changePhaseWithId(savedBondsPhase, [&](MagMode& phase) { phase.plotControls.bonds = kept; }, &missing);
        }
        // Emptied so that a second close does not write the saved rows again.
        addedBonds.resize(0, 0);
    }
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    // Writes under the same keys that readRanges uses, so the next window opens with these ranges.
    for (const spincorr::RangeKey& k : spincorr::rangeKeys())
        s.setValue(QString::fromLatin1(k.key), findChild<QDoubleSpinBox*>(QString::fromLatin1(k.input))->value());
    s.endGroup();
    DetachedFrame::closeEvent(event);
}
