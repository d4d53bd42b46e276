/*
 * Drives the intensity map dialog: it has the tables computed under a progress dialog, renders
 * them for the plane, layer and widths in the form, and exports the result or hands it to a 3-D
 * view. Data runs from addComponentOf into the tables, then through readForm and render into the
 * shown grid and the 3-D grid. Form changes only draw again; new tables come from adding a
 * component or from a reload. Phases are remembered by id, with the wavelength and radiation used,
 * so that a model change can be judged relevant and the same components computed again.
 */
#include "intmaps_window.h"
#include "files/filewrite.h"

#include "ui_intmaps_window.h"

#include "app/app_host.h"
#include "app/calculation_progress.h"
#include "app/document/model_change.h"
#include "app/snapshot_notice.h"
#include "app/map3d_source.h"
#include "app/maps_projections.h"
#include "model/magmode.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/messages.h"
#include "widgets/plot_pdf.h"
#include "widgets/theme_notifier.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalBlocker>
#include <cmath>

// When set, this takes the place of the host's 3-D window in on_view3D_clicked, and it keeps the
// button enabled without a host.
std::function<QWidget*(Intmaps_window*, const intmap::Map3dRequest&)> Intmaps_window::map3dFactory;

namespace {

// The progress dialog as the tables' monitor; pending events are processed every (h, k) row, which is
// often enough for the bar and the Cancel button.
class DialogMonitor : public intmap::TableMonitor
{
public:
    explicit DialogMonitor(CalculationProgress& r) : run(r) {}
    void progress(int done, int total) override
    {
        // The tables report after every position, and l is the innermost loop with 21 values, so
        // the bar moves at 21, 42, 63 and so on. The test against total lets the last step through
        // in any case.
        if (done % (2 * intmap::indexLimit + 1) != 0 && done != total) return;
        run.advance(done);
    }
    bool stopRequested() override { return run.stopped(); }

private:
    CalculationProgress& run;
};

QString textOf(const Eigen::Vector3i& v)
{
    return QStringLiteral("[%1 %2 %3]").arg(v[0]).arg(v[1]).arg(v[2]);
}

} // namespace

Intmaps_window::Intmaps_window(QWidget* parent)
    : QDialog(parent), grid3d(std::make_unique<QCPColorMapData>(1, 1, QCPRange(0, 1), QCPRange(0, 1))),
      ui(new Ui::Intmaps_window), app(appHostOf(parent))
{
    ui->setupUi(this);
    notice = new SnapshotNotice(this);
    // Watched only with a host, since touchedBy reads app without testing it.
    if (app) notice->watch(app->modelNotifier(), [this](const ModelChange& c) { return touchedBy(c); });
    connect(notice, &SnapshotNotice::reloadRequested, this, &Intmaps_window::reload);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &Intmaps_window::setStylesheet);
    QSettings settings(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
    settings.beginGroup(QStringLiteral("Quorvex"));
    resize(settings.value(QStringLiteral("intmapsWindowSize"), QSize(700, 770)).toSize());
    move(settings.value(QStringLiteral("intmapsWindowPosition"), QPoint(200, 200)).toPoint());
    settings.endGroup();

    CustomPlotZoom* p = ui->intmap;
    p->setZoomMode(true);
    p->axisRect()->setupFullAxesBox(true);
    for (QCPAxis* a : {p->xAxis2, p->yAxis2}) {
        a->setTicks(false);
        a->setTickLabels(false);
    }
    for (QCPAxis* a : {p->xAxis, p->yAxis})
        a->setTicker(QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText));
    p->xAxis->setLabel(QStringLiteral("h"));
    p->yAxis->setLabel(QStringLiteral("k"));

    colorMap = new QCPColorMap(p->xAxis, p->yAxis);
    colorScale = new QCPColorScale(p);
    p->plotLayout()->addElement(0, 1, colorScale);
    colorScale->setType(QCPAxis::atRight);
    colorMap->setColorScale(colorScale);
    colorScale->axis()->setLabel(QStringLiteral("intensity"));
    colorMap->setGradient(QCPColorGradient::gpJet);
    Maps_projections::enableRectangleProjections(); // Ctrl-drag over the map sums a rectangle
    auto* margins = new QCPMarginGroup(p);
    p->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    colorScale->setMarginGroup(QCP::msBottom | QCP::msTop, margins);

    for (QSlider* s : {ui->maxslider, ui->minslider})
        s->setRange(0, sliderSteps);
    {
        // setupUi has already connected the slider slots by name; unblocked, these values would
        // set colours and limits from a span that no drawing has supplied yet.
        const QSignalBlocker b1(ui->maxslider), b2(ui->minslider);
        ui->maxslider->setValue(sliderSteps);
        ui->minslider->setValue(0);
    }

    if (!map3dFactory && !appHostOf(this)) {
        ui->view3D->setEnabled(false);
        ui->view3D->setToolTip(tr("The 3-D view is not available yet."));
    }

    // Connected after setupUi, so the form's initial indices draw nothing by themselves; the
    // explicit onPlaneIndexChanged call below makes the first drawing, once the tables are filled.
    for (QSpinBox* box : {ui->h1, ui->k1, ui->l1, ui->h2, ui->k2, ui->l2})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &Intmaps_window::onPlaneIndexChanged);

    // Placed after the colour scale is made, because setStylesheet colours the scale only if it
    // exists.
    setStylesheet(QString(), app && app->preferences().darkMode);
    preparedata();
    onPlaneIndexChanged(0);
    colorMap->rescaleAxes();
    p->xAxisRange = p->xAxis->range();
    p->yAxisRange = p->yAxis->range();
    p->replot();
    ui->h1->setFocus();
}

Intmaps_window::~Intmaps_window()
{
    ui.reset();
}

void Intmaps_window::preparedata()
{
    if (!app) return;
    const PhaseView phases = app->phaseList();
    const int current = app->currentPhase();
    if (current < 0 || std::size_t(current) >= phases.size()) return;
    // The id is taken before a possible reload, which runs a long calculation: an index could
    // point to another phase afterwards, while addComponentOf looks the id up again and gives up
    // if it is gone.
    const unsigned long long id = phases[std::size_t(current)]->id;
    // Tables of the model as it was would be drawn beside one of the model as it is.
    if (notice->stale()) reload();
    addComponentOf(id);
}

// Needs a host: both callers return early without one. False means that the phase no longer exists
// or that the run was discarded; the tables are then as they were before the call.
bool Intmaps_window::addComponentOf(unsigned long long phaseId)
{
    const PhaseView phases = app->phaseList();
    const int index = phaseIndexOfId(phases, phaseId);
    if (index < 0) return false;
    intmap::Conditions c;
    c.radiation = app->preferences().cstype;
    c.wavelength = app->wavelengthInUse();
    // A phase without propagation vectors has 0 steps, so the bar's length is held at 1 or more.
    // The notifier lets the run learn of model changes made while it lasts.
    CalculationProgress run(*this, tr("Calculating structure factors..."),
                            std::max(1, intmap::componentSteps(*phases[std::size_t(index)])), &app->modelNotifier());
    DialogMonitor monitor(run);
    // A full copy, since addComponent appends to several lists and has no way of taking a
    // component back.
    const intmap::Tables before = tables;
    // The result is not needed here: after a plain Cancel the partly filled tables stay and are
    // drawn, and the phase is recorded like a finished one. Only a changed model or a closing
    // window undoes the run.
    intmap::addComponent(tables, phases, index, c, &monitor);
    run.dialog().close();
    // The phases read are gone or changed: the component made of them is not kept.
    if (run.modelChanged() || run.windowEnding()) {
        tables = before;
        return false;
    }
    componentPhases.push_back(phaseId);
    // Kept for touchedBy, which compares them with the values in use to tell whether the tables
    // still hold.
    tablesWavelength = c.wavelength;
    tablesRadiation = c.radiation;
    // The metric of the 3-D grid follows the phase current at this moment, not phaseId. Each kept
    // component sets it again, so one basis serves all the tables.
    const int current = app->currentPhase();
    if (current >= 0 && std::size_t(current) < phases.size()) {
        const MagMode& P = *phases[std::size_t(current)];
        for (int i = 0; i < 3; ++i)
            tablesBasis.col(i) = P.reciprocalBasisVectors[std::size_t(i)];
    }
    return true;
}

void Intmaps_window::reload()
{
    if (!app) return;
    // Copied because the member is cleared below and filled again by addComponentOf. A phase
    // deleted meanwhile has no index any more and drops out of the list here.
    const std::vector<unsigned long long> ids = componentPhases;
    tables = intmap::Tables();
    componentPhases.clear();
    notice->reloaded();
    for (unsigned long long id : ids)
        addComponentOf(id);
    const PhaseView phases = app->phaseList();
    const int current = app->currentPhase();
    // Reached with nothing kept, for instance when every analysed phase was deleted: the current
    // phase then takes their place, so that the map need not stay empty.
    if (componentPhases.empty() && current >= 0 && std::size_t(current) < phases.size())
        addComponentOf(phases[std::size_t(current)]->id);
    plot();
}

bool Intmaps_window::touchedBy(const ModelChange& c) const
{
    if (c.has(ModelChange::PhaseList) || c.has(ModelChange::UserElements)) return true;
    // The first phase gives the scale; the components their intensities.
    const PhaseView phases = app->phaseList();
    // Asked even when the first phase is not among the components, because every reflection is
    // evaluated with its scale.
    if (c.touchesPhase(0)) return true;
    for (unsigned long long id : componentPhases)
        if (c.touchesPhase(phaseIndexOfId(phases, id))) return true;
    // An orientation change alone leaves the tables valid; it counts only when the wavelength now
    // differs from the one they were computed with. The preferences are treated the same way
    // through the radiation.
    if (c.has(ModelChange::Orientation) && app->wavelengthInUse() != tablesWavelength) return true;
    return c.has(ModelChange::Preferences) && app->preferences().cstype != tablesRadiation;
}

intmap::View Intmaps_window::readForm() const
{
    intmap::View v;
    v.plane = plane;
    v.xmin = ui->firstindexmin->value();
    v.xmax = ui->firstindexmax->value();
    v.ymin = ui->secondindexmin->value();
    v.ymax = ui->secondindexmax->value();
    v.hres = ui->hres->value();
    v.kres = ui->kres->value();
    v.lres = ui->lres->value();
    v.layer = ui->layer->value();
    v.logScale = ui->logscale->isChecked();
    v.hideNuclear = ui->hidenuclear->isChecked();
    // Read from the preferences of the moment, not from tablesRadiation: after a switch to X-rays
    // the next drawing leaves out the magnetic peaks although their tables are still held. Without
    // a host the view's default, neutrons, applies.
    if (app) v.neutron = app->preferences().cstype == QLatin1String("neutron");
    v.reciprocalBasis = tablesBasis;
    return v;
}

void Intmaps_window::onPlaneIndexChanged(int)
{
    intmap::Plane next;
    const Eigen::Vector3i q1(ui->h1->value(), ui->k1->value(), ui->l1->value());
    const Eigen::Vector3i q2(ui->h2->value(), ui->k2->value(), ui->l2->value());
    // A zero or parallel pair is a step on the way to the next plane: the shown one stays.
    if (!intmap::makePlane(q1, q2, &next)) return;
    plane = next;
    ui->intmap->xAxis->setLabel(intmap::axisLabel(plane.q1));
    ui->intmap->yAxis->setLabel(intmap::axisLabel(plane.q2));
    ui->label_2->setToolTip(textOf(plane.normal));
    plot();
}

void Intmaps_window::plot()
{
    const intmap::View v = readForm();
    // Shapes and fills both grids anew, so nothing of the previous plane or boundaries remains in
    // them.
    range3d = intmap::render(tables, v, *colorMap->data(), *grid3d);
    CustomPlotZoom* p = ui->intmap;
    // With rescaling off, the colour range and the sliders stay as they are, which lets layers be
    // compared in the same colours.
    if (ui->rescale->isChecked()) {
        colorMap->rescaleDataRange(true);
        QCPRange r = colorMap->dataRange();
        // A layer without peaks gives the range 0 to 0; it becomes 0 to 1, so that the colour
        // scale and the sliders have a span to divide.
        if (!(r.upper > r.lower)) r = QCPRange(r.lower, r.lower + 1);
        sliderSpan = r;
        colorMap->setDataRange(r);
        // Blocked because the slots would set the colour range and each other's limits halfway
        // through this reset. The limits are opened again first, since earlier moves narrowed
        // them: 1 and sliderSteps - 1 keep the two handles from meeting.
        const QSignalBlocker b1(ui->maxslider), b2(ui->minslider);
        ui->maxslider->setRange(1, sliderSteps);
        ui->maxslider->setValue(sliderSteps);
        ui->minslider->setRange(0, sliderSteps - 1);
        ui->minslider->setValue(0);
    }
    for (const auto& [axis, lo, hi] : {std::make_tuple(p->xAxis, v.xmin, v.xmax), std::make_tuple(p->yAxis, v.ymin, v.ymax)}) {
        auto ticker = axis->ticker().dynamicCast<QCPAxisTickerText>();
        if (!ticker) continue;
        // Ticks of the former boundaries would otherwise stay. Boundaries -5 and 5 give eleven
        // labelled integers, with one subtick halfway between neighbours.
        ticker->clear();
        for (int i = lo; i <= hi; ++i)
            ticker->addTick(i, QString::number(i));
        ticker->setSubTickCount(1);
    }
    QFont font = this->font();
    if (app) {
        const App_settings& s = app->preferences();
        // The colour scale's axis too: at the font it was made with, a change of font left its label past
        // the window's edge.
        font.setPointSize(s.axisLabelFontSize);
        for (QCPAxis* a : {p->xAxis, p->yAxis, colorScale->axis()})
            a->setLabelFont(font);
        font.setPointSize(s.plotLegendFontSize);
        p->legend->setFont(font);
        font.setPointSize(s.tickLabelFontSize);
        for (QCPAxis* a : {p->xAxis, p->yAxis, colorScale->axis()})
            a->setTickLabelFont(font);
        p->labelFontSize = s.toolTipFontSize;
    }
    p->replot();
}

// Linear from the lower end of the span at 0 to its upper end at sliderSteps: with a span of 0 to
// 50, a handle in the middle stands for 25.
double Intmaps_window::sliderValue(int v) const
{
    return sliderSpan.lower + (sliderSpan.upper - sliderSpan.lower) * double(v) / sliderSteps;
}

void Intmaps_window::on_maxslider_valueChanged(int v)
{
    colorMap->setDataRange(QCPRange(sliderValue(ui->minslider->value()), sliderValue(v)));
    // The two sliders limit each other so that the colour range never turns over: with the lower
    // handle at 20 the upper one stops at 21, and an upper handle at 50 holds the lower one to 49.
    ui->minslider->setMaximum(v - 1);
    ui->intmap->replot();
    ui->maxslider->setFocus();
}

void Intmaps_window::on_minslider_valueChanged(int v)
{
    colorMap->setDataRange(QCPRange(sliderValue(v), sliderValue(ui->maxslider->value())));
    ui->maxslider->setMinimum(v + 1);
    ui->intmap->replot();
    ui->minslider->setFocus();
}

void Intmaps_window::on_layer_valueChanged(double) { plot(); }
void Intmaps_window::on_logscale_clicked() { plot(); }
void Intmaps_window::on_hidenuclear_clicked() { plot(); }
void Intmaps_window::on_hres_valueChanged(double) { plot(); }
void Intmaps_window::on_kres_valueChanged(double) { plot(); }
void Intmaps_window::on_lres_valueChanged(double) { plot(); }
void Intmaps_window::on_firstindexmin_valueChanged(int) { boundariesChanged(); }
void Intmaps_window::on_firstindexmax_valueChanged(int) { boundariesChanged(); }
void Intmaps_window::on_secondindexmin_valueChanged(int) { boundariesChanged(); }
void Intmaps_window::on_secondindexmax_valueChanged(int) { boundariesChanged(); }

void Intmaps_window::boundariesChanged()
{
    // Drawing comes first because it gives the map its new key and value ranges, which rescaleAxes
    // then reads. The argument false lets the axes shrink as well as grow.
    plot();
    colorMap->rescaleAxes(false);
    ui->intmap->xAxisRange = ui->intmap->xAxis->range();
    ui->intmap->yAxisRange = ui->intmap->yAxis->range();
    ui->intmap->replot();
}

void Intmaps_window::on_addcomponent_clicked()
{
    // preparedata only extends the tables, so the drawing has to follow. New peaks are drawn
    // together with those of the earlier components.
    preparedata();
    plot();
}

QString Intmaps_window::chooseFile(const QString& caption, const QString& filter)
{
    // A set askFileName answers instead of the file dialog; an empty name means cancelled to both
    // save slots.
    if (askFileName) return askFileName(caption, filter);
    const QString start = app ? app->lastDirectory() : QString();
    return QFileDialog::getSaveFileName(this, caption, start, filter);
}

void Intmaps_window::on_saveascii_clicked()
{
    const QString name = chooseFile(tr("Save dat-file..."), QStringLiteral("*.dat"));
    if (name.isEmpty()) return;
    QString why;
    if (!exportAscii(name, &why)) messages::error(this, why);
}

void Intmaps_window::on_savepdf_clicked()
{
    const QString name = chooseFile(tr("Save document..."), QStringLiteral("*.pdf"));
    if (name.isEmpty()) return;
    QString why;
    if (!exportPdf(name, &why)) messages::error(this, why);
}

bool Intmaps_window::exportAscii(const QString& fileName, QString* why) const
{
    const intmap::View v = readForm();
    // The shown map is written, not the 3-D grid, so with the log scale on the file holds
    // logarithms.
    QCPColorMapData& grid = *colorMap->data();
    QByteArray text;
    text += QString::asprintf("// Intensity map [%i %i %i] - [%i %i %i]   ", plane.q1[0], plane.q1[1], plane.q1[2],
                              plane.q2[0], plane.q2[1], plane.q2[2])
                .toUtf8();
    text += ui->label_2->text().toUtf8();
    text += QByteArray(" ") + QByteArray::number(ui->layer->value(), 'f', 2) + "\n";
    const int nk = grid.keySize(), nv = grid.valueSize();
    // Six blanks, the width of a "%5.2f " row label, put the first column heading above the first
    // intensity's column start.
    text += "      ";
    // Cells lie 0.01 apart from the lower boundary on: with xmin = -5, column 250 is headed -2.50.
    // The factor has to agree with the spacing used by shapeGrid.
    for (int i = 0; i < nk; ++i)
        text += QString::asprintf("%5.2f ", v.xmin + 0.01 * i).toLatin1();
    text += "\n";
    // Rows run upwards from ymin, so the lowest row of the picture is the first in the file.
    for (int j = 0; j < nv; ++j) {
        text += QString::asprintf("%5.2f ", v.ymin + 0.01 * j).toLatin1();
        // Intensities keep six significant digits: a weak magnetic peak is not written as 0.00.
        for (int i = 0; i < nk; ++i)
            text += QByteArray::number(grid.cell(i, j), 'g', 6) + ' ';
        text += "\n";
    }
    QString reason;
    if (filewrite::replace(fileName, text, &reason)) return true;
    if (why) *why = tr("%1 cannot be written: %2").arg(fileName, reason);
    return false;
}

bool Intmaps_window::exportPdf(const QString& fileName, QString* why)
{
    return plotpdf::save(*ui->intmap, fileName, 0, 0, QCP::epAllowCosmetic, why);
}

void Intmaps_window::on_view3D_clicked()
{
    AppHost* host = appHostOf(this);
    if (!map3dFactory && !host) return;
    // The 3-D window gets its own copy of the grid: the next drawing replaces this one.
    const intmap::Map3dRequest request = intmap::map3dRequest(readForm(), *grid3d, range3d);
    QWidget* w = nullptr;
    if (map3dFactory) {
        w = map3dFactory(this, request);
    } else {
        Map3dSource source;
        source.a = request.lengths[0];
        source.b = request.lengths[1];
        source.c = request.lengths[2];
        source.alpha = request.angles[0];
        source.beta = request.angles[1];
        source.gamma = request.angles[2];
        // Copies the cells by value; the source does not depend on the request's shared pointer
        // after this.
        if (request.grid) source.data = *request.grid;
        source.dataRange = request.dataRange;
        source.gradient = colorMap->gradient();
        source.xLabel = request.xLabel;
        source.yLabel = request.yLabel;
        source.xRange = request.xRange;
        source.yRange = request.yRange;
        w = host->openMap3d(this, source);
    }
    if (!w) return;
    // map3dWindow names the latest view, while the list gathers every one opened from here, as
    // each click makes a further request.
    map3dWindow = w;
    map3dWindows.push_back(w);
    w->show();
    w->raise();
    w->activateWindow();
}

// Changes colours only and replots, without rendering the tables again. The first argument is
// there to fit the notifier's signal and is not read.
void Intmaps_window::setStylesheet(const QString&, bool dark)
{
    const QColor fg = dark ? Qt::white : Qt::black, bg = dark ? Qt::black : Qt::white;
    const QPen axisPen(fg);
    CustomPlotZoom* p = ui->intmap;
    p->setBackground(bg);
    p->axisRect()->setBackground(bg);
    for (QCPAxis* a : {p->xAxis, p->yAxis})
        a->grid()->setPen(QPen(dark ? Qt::darkGray : Qt::lightGray, 1, Qt::DotLine));
    // The top and right axes show no ticks, but their base lines close the frame and need the same
    // colour.
    for (QCPAxis* a : {p->xAxis, p->yAxis, p->xAxis2, p->yAxis2}) {
        a->setBasePen(axisPen);
        a->setTickPen(axisPen);
        a->setSubTickPen(axisPen);
        a->setTickLabelColor(fg);
        a->setLabelColor(fg);
    }
    p->legend->setTextColor(fg);
    p->legend->setBorderPen(axisPen);
    p->legend->setBrush(bg);
    if (colorScale) {
        QCPAxis* a = colorScale->axis();
        a->setBasePen(axisPen);
        a->setTickPen(axisPen);
        a->setSubTickPen(axisPen);
        a->setTickLabelColor(fg);
        a->setLabelColor(fg);
    }
    p->replot();
}

void Intmaps_window::closeEvent(QCloseEvent* event)
{
    // Group and keys must stay the same as in the constructor, which reads size and position back
    // for the next window.
    QSettings settings(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
    settings.beginGroup(QStringLiteral("Quorvex"));
    settings.setValue(QStringLiteral("intmapsWindowSize"), size());
    settings.setValue(QStringLiteral("intmapsWindowPosition"), pos());
    settings.endGroup();
    // The host is told before the close is accepted, so that it no longer lists a window about to
    // go.
    if (app) app->forgetToolWindow(this);
    event->accept();
}
