/*
 * Shows Fourier maps of a phase's magnetisation in a plane the user picks, and exports them as
 * pictures, tables and volume grids. A change in a control ends in showMap, which takes a map from
 * the cache or sums it from the coefficient list of the selected kind, then hands it to the plot.
 * The lists must be filled before a map is summed, so prepareData comes ahead of showMap wherever
 * the model, the data or the kind changes. The shown map is a bare pointer into the caches or to
 * the stopped map, so clearing caches also resets it.
 */
#include "magdensity_window.h"
#include "app/window_life.h"
#include "ui_magdensity_window.h"

#include "app/app_host.h"
#include "app/calculation_progress.h"
#include "app/document/model_change.h"
#include "app/map3d_source.h"
#include "app/maps_projections.h"
#include "fit/datasets/savefile.h"
#include "magdensity_files.h"
#include "magdensity_load.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/messages.h"
#include "widgets/plot_grid.h"
#include "widgets/plot_pdf.h"
#include "widgets/theme_notifier.h"
#include "widgets/window_room.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <cmath>

using namespace magdensity;

namespace {

// The last entry of the export list. on_saveascii_clicked has no comparison for it: it is what
// remains when the choice is none of the three others.
const QString gammaChoice = QString(QChar(0x03b3)) + QStringLiteral(" = Fm/Fn");
constexpr int sliderSteps = 1000;

// The progress of one long loop of the window; `model` when the loop reads the model.
class ProgressDialog : public DensityProgress
{
public:
    ProgressDialog(QWidget* window, const QString& label, ModelNotifier* model = nullptr)
        : run(*window, label, 100, model)
    {
    }
    // True means the user wants to stop. The volume export treats it so and gives up at the next
    // layer.
    bool advance(int done, int total) override { return run.advance(done, total); }
    CalculationProgress run;
};

} // namespace

MagDensity_window::MagDensity_window(QWidget* parent, std::unique_ptr<MagDensityHost> h)
    : QDialog(parent), ui(new Ui::MagDensity_window), app(appHostOf(parent)), host(std::move(h))
{
    // Slots named after a widget and its signal are connected in here, so they can run as soon as
    // a widget changes. The colour map is therefore made before the sliders get their values
    // below.
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &MagDensity_window::setStylesheet);
    // Taken before the first map resizes the window. mapWindowSize works from this height, so a
    // later refit does not build on an already enlarged window.
    initialHeight = height();
    // At a new font it takes the size its map asks for at that font, as it opens.
    windowroom::setOpeningSize(*this, [this] { return mapWindowSize(); });
    CustomPlotZoom* p = ui->plot;
    p->setZoomMode(true);
    p->zDecimals = 6;
    p->plotType = QStringLiteral("magdensity");
    // The top and right axes only close the frame around the map; they carry no ticks or numbers.
    for (QCPAxis* a : {p->xAxis2, p->yAxis2}) {
        a->setVisible(true);
        a->setTicks(false);
        a->setTickLabels(false);
    }
    colorMap = new QCPColorMap(p->xAxis, p->yAxis);
    colorScale = new QCPColorScale(p);
    p->plotLayout()->addElement(0, 1, colorScale);
    colorScale->setType(QCPAxis::atRight);
    colorMap->setColorScale(colorScale);
    colorScale->axis()->setLabel(tr("moment (%1B per voxel)").arg(QChar(0x03bc)));
    colorMap->setGradient(QCPColorGradient::gpJet);
    // The shared margin group keeps the colour scale level with the map at top and bottom,
    // whatever room the axis labels take.
    auto* margins = new QCPMarginGroup(p);
    p->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    colorScale->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    Maps_projections::enableRectangleProjections();

    // A map is computed for a finished number, not for every keystroke of it.
    for (QSpinBox* s : {ui->a1, ui->b1, ui->c1, ui->a2, ui->b2, ui->c2}) {
        s->setKeyboardTracking(false);
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, &MagDensity_window::on_planeIndexChanged);
    }
    for (QDoubleSpinBox* s : {ui->bin, ui->layer, ui->thickness})
        s->setKeyboardTracking(false);
    ui->layer_label->hide();
    ui->layer->hide();
    ui->thickness_label->hide();
    ui->thickness->hide();
    ui->layer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->layer, &QWidget::customContextMenuRequested, this, &MagDensity_window::layer_customContextMenuRequested);
    for (QSlider* s : {ui->minslider, ui->maxslider}) {
        s->setRange(0, sliderSteps);
    }
    ui->minslider->setValue(0);
    ui->maxslider->setValue(sliderSteps);

    // The order matters from here on: the cell volume goes into every map request, the lists into
    // every sum, and on_planeIndexChanged then sets the plane and draws the first map.
    takeCell();
    if (app) windowlife::follow(this, app->modelNotifier(), &MagDensity_window::followModel);
    if (app) setStylesheet(QString(), app->preferences().darkMode);
    prepareData();
    on_planeIndexChanged(0);
    if (const MagMode* ph = phase(); ph && !centrosymmetric(*ph)) {
        messages::warn(this, tr("The crystal structure is not centrosymmetric! Fourier inversion of observed data "
                                "is not possible: only calculated maps are offered."));
        // Removing entries may move the current index, and the slot would then start a map in the
        // middle of the constructor. Entry 0, the calculated map, stays, and with loading disabled
        // observedLoaded remains false.
        QSignalBlocker block(ui->fouriermap);
        while (ui->fouriermap->count() > 1)
            ui->fouriermap->removeItem(1);
        ui->load->setEnabled(false);
    }
    ui->a1->setFocus();
}

MagDensity_window::~MagDensity_window()
{
    // Frees only the form's set of pointers. The widgets are children of the dialog and go with
    // it.
    ui.reset();
}

// Without a current phase the former cell stays, so the lengths and the volume are never half
// replaced.
void MagDensity_window::takeCell()
{
    if (const MagMode* ph = phase()) {
        cellA = ph->a;
        cellB = ph->b;
        cellC = ph->c;
        cellVolume = ph->volume;
    }
}

// The calculated coefficients, the maps made of them and every length written out follow the model; the
// measured lists stay as loaded.
void MagDensity_window::followModel()
{
    takeCell();
    for (std::size_t k = 0; k < 3; ++k)
        lists[k].clear();
    // Measured maps go too, although their lists stay: the cell volume and the basis vectors
    // behind them may have changed.
    clearCaches(0);
    // Rebuilds the selected kind only. The other derived lists stay empty until
    // on_fouriermap_currentIndexChanged asks for them.
    prepareData();
    on_planeIndexChanged(0);
}

// Looked up at each call and not stored in the window, since the phase list can change between
// calls. It is null without an application or with an index outside the list, and callers have to
// test for that.
const MagMode* MagDensity_window::phase() const
{
    if (!app) return nullptr;
    const PhaseView phases = app->phaseList();
    const int i = app->currentPhase();
    return i >= 0 && std::size_t(i) < phases.size() ? phases[std::size_t(i)] : nullptr;
}

// The position in the combo box is also the index into lists and caches, so the order of its
// entries must match theirs. A box without a selection gives -1, which is taken as 0, the
// calculated kind.
int MagDensity_window::kind() const
{
    return std::max(0, ui->fouriermap->currentIndex());
}

// Tied to the order of the combo box entries: 1 is a cut, 2 a slice, and anything else, no
// selection included, a projection.
Geometry MagDensity_window::geometry() const
{
    switch (ui->maptype->currentIndex()) {
    case 1:
        return Geometry::Cut;
    case 2:
        return Geometry::Slice;
    default:
        return Geometry::Projection;
    }
}

// Three decimals, so that the layer in a cache key and the layer that is computed are the same
// number: 0.1 + 0.2, stored as 0.30000000000000004, becomes 0.3.
double MagDensity_window::rounded(double v)
{
    return std::round(1000 * v) / 1000;
}

// Layers 0 and 1 are one lattice repeat apart and look the same, so 1 is folded onto 0 and both
// share one cache entry. Other values outside the cell are not folded: 1.2 stays 1.2.
double MagDensity_window::layerValue() const
{
    const double z = rounded(ui->layer->value());
    return std::abs(z - 1) < 0.001 ? 0.0 : z;
}

QString MagDensity_window::key() const
{
    return keyAt(layerValue());
}

// A cut at a quarter gives "[1 0 0] [0 1 0] 0.25", and a slice of thickness 0.1 there appends "
// 0.1". Kind and geometry are left out because they select the cache itself. Bin size and model
// are left out as well, so a change of either must clear the caches.
QString MagDensity_window::keyAt(double layer) const
{
    const QString axes = QStringLiteral("[%1 %2 %3] [%4 %5 %6]")
                             .arg(plane.first[0])
                             .arg(plane.first[1])
                             .arg(plane.first[2])
                             .arg(plane.second[0])
                             .arg(plane.second[1])
                             .arg(plane.second[2]);
    switch (geometry()) {
    case Geometry::Projection:
        return axes;
    case Geometry::Cut:
        return axes + QStringLiteral(" %1").arg(layer);
    case Geometry::Slice:
        return axes + QStringLiteral(" %1 %2").arg(layer).arg(rounded(ui->thickness->value()));
    }
    return axes;
}

int MagDensity_window::cachedMaps() const
{
    int n = 0;
    for (const auto& k : caches)
        for (const auto& g : k)
            n += int(g.size());
    return n;
}

void MagDensity_window::clearCaches(int fromKind, int geometryOnly)
{
    // The pointer may lead into a map that is about to be erased. It is reset even when that map's
    // cache is kept, so a caller has to go through showMap again before anything can be plotted.
    if (shown) shown = nullptr;
    for (int k = fromKind; k < 5; ++k)
        for (int g = 0; g < 3; ++g)
            if (geometryOnly < 0 || g == geometryOnly) caches[std::size_t(k)][std::size_t(g)].clear();
}

// Fills the list of the selected kind if it is empty. Kinds 3 and 4 come only from a loaded file
// and are left alone, and a list that is already there is reused, so whoever wants it recomputed
// must clear it first.
void MagDensity_window::prepareData()
{
    const int k = kind();
    if (k > 2 || !lists[std::size_t(k)].empty()) return;
    // The measured kinds are made of the calculated list, which a change of the model emptied.
    if (lists[0].empty()) {
        ModelView model;
        model.phase = phase();
        model.wavelength = app ? app->wavelengthInUse() : 0;
        model.verticalAxis = host ? host->verticalSampleAxis() : Eigen::Vector3d(0, 0, 1);
        // An all-zero axis has no direction to project on, so z is used instead, as it is without
        // a host.
        if (model.verticalAxis.isZero(0)) model.verticalAxis = Eigen::Vector3d(0, 0, 1);
        model.firstPhaseOnly = app ? app->preferences().ignoreSCphases : true;
        ProgressDialog progress(this, tr("Calculating structure factors..."), app ? &app->modelNotifier() : nullptr);
        bool stopped = false;
        QString why;
        lists[0] = calculatedList(model, &progress, &stopped, &why);
        // A stopped list would stand for the model; the next map asks again.
        if (stopped) {
            lists[0].clear();
            return;
        }
    }
    // Both lists are cut from the calculated one, using the angle limit or the indices of the
    // measured file. on_load_clicked therefore stores those before it calls this method.
    if (k == 1) lists[1] = upToTwoTheta(lists[0], observedMaxTwoTheta);
    if (k == 2) lists[2] = atObservedIndices(lists[0], lists[3]);
}

const DensityMap* MagDensity_window::prepareMap()
{
    const int g = int(geometry());
    // Cache slots are 0 for cuts, 1 for projections and 2 for slices, regardless of the enum's own
    // values. on_thickness_valueChanged relies on 2 being the slices.
    const int gi = g == int(Geometry::Projection) ? 1 : (g == int(Geometry::Cut) ? 0 : 2);
    auto& cache = caches[std::size_t(kind())][std::size_t(gi)];
    const QString k = key();
    if (auto it = cache.find(k); it != cache.end()) return &it->second;
    MapRequest r;
    r.geometry = geometry();
    r.layer = layerValue();
    r.thickness = rounded(ui->thickness->value());
    r.bin = ui->bin->value();
    r.cellVolume = cellVolume;
    // No model notifier is passed: the sum works from the lists and from numbers already copied
    // into the request, not from the phase.
    ProgressDialog progress(this, tr("Calculating map..."));
    DensityMap map = synthesise(lists[std::size_t(kind())], plane, r, &progress);
    // A stopped map is shown as far as it got but not kept: the next visit computes it whole.
    if (!map.complete) {
        partial = std::move(map);
        return &partial;
    }
    // Entries of a std::map stay where they are when others are inserted, so this pointer survives
    // the additions fillFromSymmetry makes to the same cache. Only clearing the cache ends its
    // life.
    const DensityMap* kept = &cache.emplace(k, std::move(map)).first->second;
    fillFromSymmetry(cache, *kept);
    return kept;
}

// Saves sums while stepping through layers: if an operation carries layer 0.2 onto 0.8, the map
// just computed for 0.2 is rearranged and stored under the key of 0.8, and a later visit there
// finds it. A projection has no layer to carry, so nothing is done for it.
void MagDensity_window::fillFromSymmetry(std::map<QString, DensityMap>& cache, const DensityMap& map)
{
    // Only the calculated lists hold whole sets of equivalent reflections.
    const Geometry g = geometry();
    const MagMode* ph = phase();
    if (!ui->useSymmetry->isChecked() || kind() > 1 || g == Geometry::Projection || !ph) return;
    const double z = layerValue();
    for (const LayerOperator& op : layerOperators(ph->activeOperators(), plane, lists[std::size_t(kind())])) {
        const double image = imageLayer(op, plane, z);
        // An image at 0.8 keeps its value and passes the test. Layer 0.2 shifted by a third lands
        // on 0.53333, is named 0.533, differs by 0.00033 and is skipped.
        double named = rounded(image);
        // A layer between those a key can name would be shown for a neighbour.
        if (std::abs(named - image) > 1e-9) continue;
        if (std::abs(named - 1) < 0.001) named = 0;
        const QString k = keyAt(named);
        // A map already present wins. This also covers operations that carry the layer onto
        // itself, because prepareMap stores the source map before calling here.
        if (cache.count(k)) continue;
        DensityMap copy;
        if (imageMap(map, plane, z, g, op, copy)) cache.emplace(k, std::move(copy));
    }
}

void MagDensity_window::showMap()
{
    shown = prepareMap();
    plot();
}

// The map keeps the plane's aspect within the screen: the rows above and below the plot take about
// mapFrame pixels of the height, the axis labels, colour scale and sliders about mapSide of the width.
QSize MagDensity_window::mapWindowSize() const
{
    constexpr int mapFrame = 240, mapSide = 260;
    const double L = plane.firstCart.norm(), S = plane.secondCart.norm();
    // A zero or NaN length gives no aspect ratio, and the negated comparisons catch both. The
    // window then keeps its size.
    if (!(L > 0) || !(S > 0)) return size();
    QSize room(1600, 1000);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) room = screen->availableGeometry().size() - QSize(40, 80);
    // With an initial height of 840 and a first axis twice as long as the second, the width is
    // (840 - 240) * 2 + 260 = 1460, and the height follows back as 1200 / 2 + 240 = 840. If the
    // screen limits the width, the height shrinks with it, so the aspect holds as long as neither
    // bound on the height applies.
    const int width = std::min(std::max(int((initialHeight - mapFrame) * L / S) + mapSide, sizeHint().width()), room.width());
    const int height = std::min(std::max(int((width - mapSide) * S / L) + mapFrame, sizeHint().height()), room.height());
    return {width, height};
}

void MagDensity_window::plot()
{
    if (!shown) return;
    const DensityMap& m = *shown;
    std::unique_ptr<QCPColorMapData> data = plotgrid::make(m.nKey, m.nValue, QCPRange(0, 1), QCPRange(0, 1));
    // Starting from the infinities, the first finite cell sets both ends. A NaN cell changes
    // neither, since std::min and std::max keep their first argument when the comparison fails.
    dataMin = std::numeric_limits<double>::infinity();
    dataMax = -dataMin;
    for (int i = 0; i < m.nKey; ++i)
        for (int j = 0; j < m.nValue; ++j) {
            const double v = m.value(i, j);
            data->setCell(i, j, v);
            dataMin = std::min(dataMin, v);
            dataMax = std::max(dataMax, v);
        }
    // A flat map would give the colour scale an empty range. A map of zeros gets -1e-9 to 1e-9
    // instead, and one without any finite value 0 to 2e-9.
    if (!(dataMax > dataMin)) {
        dataMin = std::isfinite(dataMin) ? dataMin - 1e-9 : 0;
        dataMax = dataMin + 2e-9;
    }
    colorMap->setData(data.release()); // the map owns it
    // Without rescaling the sliders keep their positions, not their moments: they are fractions of
    // the range, so applySliders gives them new limits from the new map's data.
    if (ui->rescale->isChecked()) setSliders();
    applySliders();
    CustomPlotZoom* p = ui->plot;
    p->rescaleAxes();
    p->xAxis->setRange(0, 1);
    p->yAxis->setRange(0, 1);
    p->xAxisRange = p->xAxis->range();
    p->yAxisRange = p->yAxis->range();
    // Eleven fixed ticks, in tenths of the way along each of the plane's two directions. Both axes
    // share the one ticker.
    QSharedPointer<QCPAxisTickerText> ticks(new QCPAxisTickerText);
    for (int t = 0; t <= 10; ++t)
        ticks->addTick(t / 10.0, QString::number(t / 10.0, 'g', 6));
    p->xAxis->setTicker(ticks);
    p->yAxis->setTicker(ticks);
    const QString family = font().family();
    if (app) {
        const App_settings& s = app->preferences();
        // The colour scale's too: at the font it was made with, a change of font left its label past the
        // window's edge.
        for (QCPAxis* a : {p->xAxis, p->yAxis, colorScale->axis()}) {
            a->setLabelFont(QFont(family, s.axisLabelFontSize));
            a->setTickLabelFont(QFont(family, s.tickLabelFontSize));
        }
        p->labelFontSize = s.toolTipFontSize;
    }
    // The colour scale's label runs along the scale, which is as high as the map: the plot at least its
    // length above the map's axis (at 40 "moment (μB per voxel)" ran past the plot's top).
    const QFontMetrics scaleLabel(colorScale->axis()->labelFont()), tickLabel(p->xAxis->tickLabelFont()),
        axisLabel(p->xAxis->labelFont());
    p->setMinimumHeight(scaleLabel.horizontalAdvance(colorScale->axis()->label()) + tickLabel.height() +
                        axisLabel.height() + 40);
    auto label = [](const Eigen::Vector3i& v) { return QStringLiteral("(%1 %2 %3)").arg(v[0]).arg(v[1]).arg(v[2]); };
    p->xAxis->setLabel(label(plane.first));
    p->yAxis->setLabel(label(plane.second));
    // The first map sizes the window as it opens, a change of font refits it (setOpeningSize); any other
    // new map keeps the size it has, which may be a person's.
    if (!sizedToMap) {
        resize(mapWindowSize());
        sizedToMap = true;
    }
    p->replot();
    // Rectangles still on the plot belong to the previous map's numbers, so they are integrated
    // again once the new map is in place. A second replot is then needed to show the result.
    for (int i = 0; i < int(p->rects.size()); ++i)
        p->integrateRectangle(i);
    if (!p->rects.empty()) p->replot();
}

// The sliders run over the data range in sliderSteps steps, whatever its size.
void MagDensity_window::setSliders()
{
    // The slots would narrow the limits and replot after each step. They leave the limits narrowed
    // from earlier moves, so the ranges are reset before the values, which would otherwise be
    // clamped. The limits set here are the ones the slots would give for 0 and 1000.
    QSignalBlocker a(ui->minslider), b(ui->maxslider);
    ui->minslider->setRange(0, sliderSteps - 1);
    ui->maxslider->setRange(1, sliderSteps);
    ui->minslider->setValue(0);
    ui->maxslider->setValue(sliderSteps);
}

// For data from -0.2 to 0.6 the span is 0.8, so sliders at 250 and 750 colour the range from 0 to
// 0.4. Moments beyond it take the end colours.
void MagDensity_window::applySliders()
{
    const double span = dataMax - dataMin;
    colorMap->setDataRange(QCPRange(dataMin + span * ui->minslider->value() / sliderSteps,
                                    dataMin + span * ui->maxslider->value() / sliderSteps));
}

// Shared by the six index boxes, and called directly with a dummy argument by the constructor and
// followModel. The caches stay, because the plane is part of their keys.
void MagDensity_window::on_planeIndexChanged(int)
{
    const MagMode* ph = phase();
    if (!ph) return;
    magdensity::Plane p;
    QString why;
    if (!makePlane({ui->a1->value(), ui->b1->value(), ui->c1->value()}, {ui->a2->value(), ui->b2->value(), ui->c2->value()},
                   ph->realBasisVectors, ui->bin->value(), p, &why)) {
        // The plane stays at the last valid pair; the reason shows where the plane is typed.
        ui->label->setToolTip(why);
        return;
    }
    ui->label->setToolTip(QString());
    plane = p;
    ui->layer_label->setToolTip(QStringLiteral("[%1 %2 %3]").arg(p.normal[0]).arg(p.normal[1]).arg(p.normal[2]));
    showMap();
}

void MagDensity_window::on_bin_valueChanged(double value)
{
    const MagMode* ph = phase();
    magdensity::Plane p;
    QString why;
    if (!ph) return;
    // Starts from the plane in use and not from the index boxes, which may hold a pair that was
    // refused. If makePlane had exchanged the two directions, they are handed back in the order
    // typed, so that it can decide afresh.
    if (!makePlane(plane.swapped ? plane.second : plane.first, plane.swapped ? plane.first : plane.second,
                   ph->realBasisVectors, value, p, &why)) {
        messages::warn(this, why);
        return;
    }
    plane = p;
    // The bin size is not in the cache keys, so maps on the old grid would be found and shown for
    // the new one.
    clearCaches(0);
    showMap();
}

void MagDensity_window::on_useSymmetry_clicked(bool)
{
    // A layer made through symmetry equals the summed one: nothing cached is wrong, so nothing is redone.
}

void MagDensity_window::on_thickness_valueChanged(double value)
{
    // One step of the layer box then moves by exactly one thickness, from each slice to the next.
    // Only slices depend on the thickness, so cuts and projections stay cached.
    ui->layer->setSingleStep(value);
    clearCaches(0, 2);
    showMap();
}

void MagDensity_window::on_layer_valueChanged(double)
{
    showMap();
}

void MagDensity_window::on_fouriermap_currentIndexChanged(int k)
{
    if (k != 0 && !observedLoaded) return;
    // Kinds 1 and 2 are built when first chosen, and the map that follows is summed from that
    // list.
    prepareData();
    showMap();
}

void MagDensity_window::on_maptype_currentIndexChanged(int)
{
    const Geometry g = geometry();
    ui->layer_label->setVisible(g != Geometry::Projection);
    ui->layer->setVisible(g != Geometry::Projection);
    ui->thickness_label->setVisible(g == Geometry::Slice);
    ui->thickness->setVisible(g == Geometry::Slice);
    if (g == Geometry::Slice) ui->layer->setSingleStep(ui->thickness->value());
    showMap();
}

void MagDensity_window::on_rescale_clicked(bool checked)
{
    // setSliders blocks the sliders' signals, so the colour range and the replot have to follow
    // explicitly.
    if (checked) setSliders();
    applySliders();
    ui->plot->replot();
}

void MagDensity_window::on_minslider_valueChanged(int v)
{
    // Keeps the two sliders at least one step apart, so the colour range never becomes empty or
    // reversed: with the upper one at 600, the lower one stops at 599. The slot of the upper
    // slider does the same from its side.
    ui->maxslider->setMinimum(v + 1);
    applySliders();
    ui->plot->replot();
    ui->minslider->setFocus();
}

void MagDensity_window::on_maxslider_valueChanged(int v)
{
    ui->minslider->setMaximum(v - 1);
    applySliders();
    ui->plot->replot();
    ui->maxslider->setFocus();
}

void MagDensity_window::layer_customContextMenuRequested(const QPoint& pos)
{
    auto* menu = new QMenu(ui->layer);
    // popup returns at once and nothing keeps the menu's pointer, so the menu deletes itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* step = menu->addAction(tr("set single step"), this, &MagDensity_window::setSingleStep);
    // A layer at zero would make a zero step, with which calculateAll has nowhere to go.
    step->setEnabled(std::abs(ui->layer->value()) >= 1e-6);
    menu->addAction(tr("calculate all layers"), this, &MagDensity_window::calculateAll);
    menu->popup(ui->layer->mapToGlobal(pos));
}

void MagDensity_window::setSingleStep()
{
    ui->layer->setSingleStep(ui->layer->value());
}

// Moves the layer box through the cell, and its change signal runs showMap, which leaves each
// finished map in the cache. A step of 0.25 visits 0, 0.25, 0.5, 0.75 and 1, the last found under
// the key of layer 0. The limit of 1.01 lets 1 through, and rounding each sum keeps errors from
// adding up. The layer chosen before is restored at the end.
void MagDensity_window::calculateAll()
{
    const double kept = ui->layer->value();
    const double step = ui->layer->singleStep();
    if (!(step > 0)) return;
    for (double z = 0; z < 1.01; z = rounded(z + step)) {
        ui->layer->setValue(z);
        if (!shown || !shown->complete) break; // stopped
    }
    ui->layer->setValue(kept);
}

// ---- data and exports

void MagDensity_window::on_load_clicked()
{
    const QString start = host ? host->intensityFile() : QString();
    const QString filter = tr("FR or MSF files (*.int *.fli *.msf)");
    const QString name = askOpenName ? askOpenName(tr("Open FR/MSF file"), filter)
                                     : QFileDialog::getOpenFileName(this, tr("Open FR/MSF file"), start, filter);
    if (name.isEmpty()) return;
    QByteArray bytes;
    QString why;
    if (!datasets::readBytes(name, bytes, &why)) {
        messages::error(this, why);
        return;
    }
    const MagMode* ph = phase();
    const double lambda = app ? app->wavelengthInUse() : 0;
    Eigen::Vector3d axis = host ? host->verticalSampleAxis() : Eigen::Vector3d(0, 0, 1);
    if (axis.isZero(0)) axis = Eigen::Vector3d(0, 0, 1);
    const MeasuredLoad load = readMeasured(name, bytes, lambda, axis,
                                           host ? host->orientationMatrix() : Eigen::Matrix3d::Zero(), ph);
    if (!load.ok) {
        messages::error(this, tr("%1 is not read: %2").arg(QFileInfo(name).fileName(), load.message));
        return;
    }
    ModelView model;
    model.phase = ph;
    model.wavelength = lambda;
    model.verticalAxis = axis;
    model.firstPhaseOnly = app ? app->preferences().ignoreSCphases : true;
    const ObservedLists observed = observedLists(load.records, model, lists[0]);
    // Reached only once the file has been read and accepted, so a refused file leaves the earlier
    // data in place. Kinds 1 and 2 are emptied as well because they depend on the file's limit and
    // indices.
    for (int k = 1; k < 5; ++k)
        lists[std::size_t(k)].clear();
    lists[3] = observed.observed;
    lists[4] = observed.difference;
    observedMaxTwoTheta = observed.maxTwoTheta;
    observedLoaded = true;
    // The calculated maps do not depend on the file and stay cached.
    clearCaches(1);
    const QString elided = QFontMetrics(ui->filename->font()).elidedText(name, Qt::ElideRight, 410);
    ui->filename->setText(elided);
    ui->filename->setToolTip(name);
    if (observed.dropped > 0)
        messages::warn(this, tr("%n flipping ratio(s) of %1 have no real magnetic structure factor and were left out.",
                                nullptr, observed.dropped)
                                 .arg(QFileInfo(name).fileName()));
    prepareData();
    showMap();
    raise();
}

// An empty name means the user cancelled, and callers then write nothing.
QString MagDensity_window::saveName(const QString& caption, const QString& filter)
{
    if (askSaveName) return askSaveName(caption, filter);
    const QString name =
        QFileDialog::getSaveFileName(this, caption, app ? app->lastDirectory() : QString(), filter);
    raise();
    activateWindow();
    return name;
}

bool MagDensity_window::save(const QString& name, const QByteArray& bytes)
{
    QString why;
    if (datasets::saveBytes(name, bytes, &why)) return true;
    messages::error(this, why);
    return false;
}

void MagDensity_window::on_savepdf_clicked()
{
    const QString name = saveName(tr("Save document..."), QStringLiteral("*.pdf"));
    if (name.isEmpty()) return;
    QString why;
    if (!plotpdf::save(*ui->plot, name, 0, 0, QCP::epAllowCosmetic, &why)) messages::error(this, why);
}

void MagDensity_window::on_saveascii_clicked()
{
    const QStringList items = {tr("2D map"), tr("magnetic structure factors"), tr("nuclear structure factors"), gammaChoice};
    QString choice;
    if (askExportChoice) {
        choice = askExportChoice(items);
    } else {
        bool ok = false;
        choice = QInputDialog::getItem(this, tr("Export data"), tr("Values:"), items, 0, false, &ok);
        if (!ok) return;
    }
    if (choice.isEmpty()) return;
    const bool map = choice == items[0], magnetic = choice == items[1], nuclear = choice == items[2];
    const QString name = map        ? saveName(tr("Save dat-file..."), QStringLiteral("*.dat"))
                         : magnetic ? saveName(tr("Save msf-file..."), QStringLiteral("*.msf"))
                         : nuclear  ? saveName(tr("Save sf-file..."), QStringLiteral("*.sf"))
                                    : saveName(tr("Save mng-file..."), QStringLiteral("*.mng"));
    if (name.isEmpty()) return;
    if (map) {
        if (!shown) return;
        auto axes = [](const Eigen::Vector3i& v) { return QStringLiteral("[%1 %2 %3]").arg(v[0]).arg(v[1]).arg(v[2]); };
        // The header records how the map was made. Layer and thickness appear only for the
        // geometries that use them.
        QString header = QStringLiteral("// Fourier map, %1 %2 - %3").arg(ui->maptype->currentText(), axes(plane.first), axes(plane.second));
        if (geometry() != Geometry::Projection) header += QStringLiteral("   z = %1").arg(layerValue());
        if (geometry() == Geometry::Slice) header += QStringLiteral("  thickness %1").arg(rounded(ui->thickness->value()));
        header += QStringLiteral(", %1 B per voxel of %2 A").arg(QChar(0x03bc)).arg(ui->bin->value());
        const DensityMap& m = *shown;
        magdensityfiles::Grid2d grid{m.nKey, m.nValue, [&m](int i, int j) { return m.value(i, j); }};
        save(name, magdensityfiles::writeMap(header, grid));
        return;
    }
    std::vector<magdensityfiles::FactorRecord> records;
    // The factors written are those of the selected kind, so with an observed or difference map on
    // display the file holds these coefficients and not the calculated ones.
    for (const DensityReflection& r : lists[std::size_t(kind())]) {
        magdensityfiles::FactorRecord f{r.h, r.k, r.l, 0, 0};
        if (magnetic) {
            // A complex factor is reduced to its modulus with the sign of its real part: -3 + 4i
            // is written as -5.
            f.value = sign(r.Fm.real()) * std::abs(r.Fm);
            f.sigma = r.sigmaFm;
        } else if (nuclear) {
            f.value = sign(r.Fn.real()) * std::abs(r.Fn);
        } else {
            // A ratio or an error that is infinite or NaN is written as 0, which keeps the columns
            // numeric.
            f.value = std::isfinite(r.gamma) ? r.gamma : 0;
            f.sigma = std::isfinite(r.sigmaGamma) ? r.sigmaGamma : 0;
        }
        records.push_back(f);
    }
    save(name, magdensityfiles::writeFactors(records));
}

// The cuts of the plane [0 1 0] - [0 0 1] through the whole cell, layer by layer along a.
void MagDensity_window::on_saveVolumetric_clicked()
{
    const QString name = saveName(tr("Save grid file..."), QStringLiteral("*.grd"));
    if (name.isEmpty()) return;
    const MagMode* ph = phase();
    if (!ph) return;
    magdensity::Plane p;
    QString why;
    const double bin = ui->bin->value();
    // Uses a plane of its own, so the plane and the map on display are not touched.
    if (!makePlane({0, 1, 0}, {0, 0, 1}, ph->realBasisVectors, bin, p, &why)) {
        messages::error(this, why);
        return;
    }
    const double step = ui->layer->singleStep() > 0 ? ui->layer->singleStep() : 0.1;
    // A step of 0.1 gives 10 layers, 0 to 0.9, since layer 1 would repeat layer 0. For the same
    // reason b and c count one point less than the map, whose last point lies one full period from
    // its first. If makePlane exchanged the directions, b is the second of them.
    magdensityfiles::VolumeHeader header{cellA, cellB, cellC, ph->alpha, ph->beta, ph->gamma,
                                         std::max(1, int(std::lround(1 / step))), p.swapped ? p.nSecond - 1 : p.nFirst - 1,
                                         p.swapped ? p.nFirst - 1 : p.nSecond - 1};
    ProgressDialog progress(this, tr("Calculating layers..."));
    const int k = kind();
    // Supplies one layer at a time to writeVolume; returning false ends the export with the reason
    // in w. The maps are summed afresh and do not enter the caches, and the progress counts whole
    // layers.
    auto layer = [&](int z, std::vector<double>& values, QString* w) {
        if (progress.advance(z, header.layers)) {
            *w = tr("The export was cancelled; %1 is left as it was.").arg(QFileInfo(name).fileName());
            return false;
        }
        MapRequest r;
        r.geometry = Geometry::Cut;
        r.layer = rounded(z * step);
        r.bin = bin;
        r.cellVolume = cellVolume;
        const DensityMap m = synthesise(lists[std::size_t(k)], p, r);
        // b in the middle loop, c innermost, whichever of them is the map's horizontal axis.
        for (int i = 0; i < header.nb; ++i)
            for (int j = 0; j < header.nc; ++j)
                values.push_back(p.swapped ? m.value(j, i) : m.value(i, j));
        return true;
    };
    bool ok = false;
    // The whole file is built in memory first and saved only when every layer succeeded, so
    // cancelling leaves an existing file as it was.
    const QByteArray bytes = magdensityfiles::writeVolume(header, layer, &ok, &why);
    if (!ok) {
        messages::warn(this, why);
        return;
    }
    save(name, bytes);
}

void MagDensity_window::setStylesheet(const QString&, bool dark)
{
    const QColor fg = dark ? Qt::white : Qt::black, bg = dark ? Qt::black : Qt::white;
    const QPen pen(fg);
    CustomPlotZoom* p = ui->plot;
    p->setBackground(bg);
    p->axisRect()->setBackground(bg);
    // The colour scale's axis is styled along with the plot's own, so colorScale must exist before
    // the first call.
    for (QCPAxis* a : {p->xAxis, p->yAxis, p->xAxis2, p->yAxis2, colorScale->axis()}) {
        a->setBasePen(pen);
        a->setTickPen(pen);
        a->setSubTickPen(pen);
        a->setTickLabelColor(fg);
        a->setLabelColor(fg);
    }
    for (QCPAxis* a : {p->xAxis, p->yAxis})
        a->grid()->setPen(QPen(dark ? Qt::darkGray : Qt::lightGray, 1, Qt::DotLine));
    p->legend->setTextColor(fg);
    p->legend->setBorderPen(pen);
    p->legend->setBrush(bg);
    p->replot();
}

void MagDensity_window::closeEvent(QCloseEvent* event)
{
    if (app) app->forgetToolWindow(this);
    QDialog::closeEvent(event);
}

namespace {

// A zero vector has no angle and gives 90. The clamp is needed because rounding can push the
// cosine of parallel vectors slightly past 1, where acos returns NaN.
double angleDegrees(const Eigen::Vector3d& u, const Eigen::Vector3d& v)
{
    const double n = u.norm() * v.norm();
    if (n == 0) return 90;
    return std::acos(std::clamp(u.dot(v) / n, -1.0, 1.0)) * 180 / M_PI;
}

} // namespace

// "View 3D": the shown map over the plane's cell (the longer axis first, as the map is drawn), a copy of
// the data, so redrawing here leaves the 3-D view alone.
void MagDensity_window::on_pushButton_clicked()
{
    if (!app || !shown) return;
    const Eigen::Vector3d& p = plane.firstCart;
    const Eigen::Vector3d& q = plane.secondCart;
    const Eigen::Vector3d& n = plane.normalCart;
    Map3dSource source;
    source.a = p.norm();
    source.b = q.norm();
    source.c = n.norm();
    // The usual cell convention: alpha lies between the second and third axes, beta between the
    // first and third, gamma between the first and second. The third axis is the plane's normal
    // vector.
    source.alpha = angleDegrees(q, n);
    source.beta = angleDegrees(p, n);
    source.gamma = angleDegrees(p, q);
    source.data = *colorMap->data();
    // The range as the sliders have set it, so the 3-D view opens with the colours seen here.
    source.dataRange = colorMap->dataRange();
    source.gradient = colorMap->gradient();
    source.xLabel = ui->plot->xAxis->label();
    source.yLabel = ui->plot->yAxis->label();
    source.exportDirectory = app->lastDirectory();
    if (QWidget* w = app->openMap3d(this, source)) {
        // A QPointer turns null when its widget is destroyed. Views closed since the last call are
        // dropped here, so the list does not grow with dead entries.
        map3dWindows.erase(std::remove_if(map3dWindows.begin(), map3dWindows.end(),
                                          [](const QPointer<QWidget>& v) { return v.isNull(); }),
                           map3dWindows.end());
        map3dWindows.emplace_back(w);
    }
}
