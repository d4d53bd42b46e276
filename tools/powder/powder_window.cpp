/*
 * Runs the powder simulator window: the instrument fields and copies of the host's phases go into
 * a pattern, recompute turns them into curves, and plot draws those curves. An edit of a cell,
 * position or moment goes the other way, into the host's model through changeOwnPhase, and comes
 * back to the plot through refreshPlot. The refreshes counter tells a writer whether the host
 * already called refreshPlot or the window has to do it itself. Phases are tracked by id, so the
 * snapshot, the display lists and the record of own edits outlive additions and deletions in the
 * main window. The display lists share one index per phase, and followPhaseList has to bring them
 * up to date before they are read for a changed phase list.
 */
#include "powder_window.h"
#include "files/filewrite.h"
#include "app/calculation_progress.h"
#include "app/window_life.h"
#include "ui_powder_window.h"

#include "powder_presets.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/window_place.h"
#include "widgets/theme_notifier.h"
#include "widgets/widget_rows.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPdfWriter>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

// Construction, the phase list and snapshot, the cell controls and their write-back, the instrument fields,
// the plot, export, theme and closing of the powder simulator.

namespace {

// What a first open shows (within the screen): every control at a usable size.
const QSize firstOpenSize(1280, 800);

const QChar kLambda(0x03bb), kDelta(0x0394), kTheta(0x03b8), kAlpha(0x03b1), kBeta(0x03b2), kGamma(0x03b3),
    kKappa(0x03ba), kMu(0x03bc), kAngstrom(0x212b);

// buttonStyle fills %1 with the curve's colour and %2 with the theme's border colour. Pressing a
// button thickens the border only, so the colour it stands for stays visible.
const QString kButtonStyle = QStringLiteral(
    "QToolButton{ background: %1; border: 1px solid %2; border-radius: 4px;} QToolButton:pressed { border-width: 2px;}");

// Turns the text of a line style box into a pen style. A text without a branch gives a solid line,
// and that is how "___", the style followPhaseList gives a new phase's curve, becomes solid.
Qt::PenStyle penStyle(const QString& code)
{
    if (code == QLatin1String("---")) return Qt::DashLine;
    if (code == QLatin1String("...")) return Qt::DotLine;
    if (code == QLatin1String("-.-")) return Qt::DashDotLine;
    if (code == QLatin1String("-..-")) return Qt::DashDotDotLine;
    return Qt::SolidLine;
}

// Sets one widget of a box and slider pair without its valueChanged. With the signal let through,
// the box would move the slider and the slider the box again, and one user change would be written
// to the model more than once. The blocker restores the earlier signal state when it goes out of
// scope.
template <class T> void setQuietly(T* w, double v)
{
    const QSignalBlocker quiet(w);
    w->setValue(v);
}

// Each mode's six at its place: blue, green, red, teal, magenta, ochre; the dark mode's lighter. The
// light mode's darker, so none fades on white (pure green, cyan and yellow did) or on black (pure blue).
const QColor lightCurves[] = {QColor(0, 0, 255),   QColor(0, 130, 0),   QColor(210, 0, 0),
                              QColor(0, 130, 140), QColor(180, 0, 180), QColor(150, 100, 0)};
// Paired with lightCurves by index: curveColourInMode looks a colour up in both tables and answers
// with the entry at the same index for the wanted mode. Reordering one table alone would change
// hues at a theme switch.
const QColor darkCurves[] = {QColor(90, 150, 255), QColor(0, 230, 0),    QColor(255, 80, 80),
                             QColor(0, 230, 230),  QColor(255, 90, 255), QColor(255, 230, 0)};

} // namespace

// The colours repeat after six phases: j = 7 gives entry 1, the green of the second phase. The 6
// here and in curveColourInMode has to match the length of both tables.
QColor powdersim::defaultCurveColour(std::size_t j, bool dark)
{
    const std::size_t k = j % 6;
    return dark ? darkCurves[k] : lightCurves[k];
}

// Black and white count as one colour that contrasts with the background; a table colour goes to
// its partner, so (0, 0, 255) becomes (90, 150, 255) in dark mode. A colour in neither group comes
// back unchanged. Applying it twice for the same mode changes nothing more, which lets
// setStylesheet run at the end of construction on colours already made for that mode.
QColor powdersim::curveColourInMode(const QColor& c, bool dark)
{
    if (c == QColor(Qt::black) || c == QColor(Qt::white)) return dark ? QColor(Qt::white) : QColor(Qt::black);
    for (std::size_t j = 0; j < 6; ++j)
        if (c == lightCurves[j] || c == darkCurves[j]) return defaultCurveColour(j, dark);
    return c;
}

namespace {

// Reflection marks: a tick of the scatter's height at every point, drawn in one stroke. A custom shape
// costs each point a transform and a path fill, most of an opening with tens of thousands of reflections.
// Still a graph, so the hover finds its points.
class TickMarks : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters, const QCPScatterStyle& style) const override
    {
        // The points arrive in pixels, so a tick keeps its height whatever the y range. With the
        // size 10 that plot() gives, half is 40/6 = 6.67 and the tick is about 13.3 pixels tall.
        const double half = 4.0 * style.size() / 6.0; // as the shape of ±4 at size/6 was drawn
        QVector<QLineF> ticks;
        ticks.reserve(scatters.size());
        for (const QPointF& at : scatters)
            ticks.append(QLineF(at.x(), at.y() - half, at.x(), at.y() + half));
        applyScattersAntialiasingHint(painter);
        painter->setPen(style.pen());
        painter->drawLines(ticks);
    }
};

// Null preferences, the case of a window without a host, leave the defaults of Options in place.
powdersim::Options optionsOf(const App_settings* prefs)
{
    powdersim::Options options;
    if (prefs) {
        options.constrainLattice = prefs->constrainLattice;
        options.constrainPropagationVector = prefs->constrainKvec;
        options.calcPatternExcluded = prefs->calcPatternExcl ? 1 : 0;
    }
    return options;
}

// Computes a first pattern from the host's phases and wavelength, or from no phases and a
// wavelength of 1.0 when the parent leads to no host. The constructor decides later whether the
// result fits the fields of the form.
powdersim::Start firstPattern(QWidget* parent)
{
    AppHost* host = appHostOf(parent);
    if (!host) return powdersim::start(std::vector<const MagMode*>(), 1.0, optionsOf(nullptr));
    return powdersim::start(host->phaseList(), host->wavelengthInUse(), optionsOf(&host->preferences()));
}

} // namespace

// firstPattern runs as an argument of the delegated constructor, before the QDialog base exists,
// so it may use the parent but no member or widget of this window.
Powder_window::Powder_window(QWidget* parent) : Powder_window(parent, firstPattern(parent)) {}

// Builds the window in an order the steps depend on: the form and its preset first, then the
// pattern (taken from first or made here), the snapshot and its tables, the phase lists, the
// colours, and the plot last. While initializing is set, the instrument and range handlers return
// before computing, so filling the form does not start a calculation for each field.
Powder_window::Powder_window(QWidget* parent, powdersim::Start first)
    : QDialog(parent), ui(std::make_unique<Ui::Powder_window>())
{
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &Powder_window::setStylesheet);
    host = appHostOf(parent);
    if (host) windowlife::follow(this, host->modelNotifier(), &Powder_window::refreshPlot);
    QSettings settings;
    const App_settings* prefs = host ? &host->preferences() : nullptr;
    const QString theme = prefs ? prefs->themeColor : QStringLiteral("Blue");
    const bool dark = prefs && prefs->darkMode;
    darkPlot = dark;

    // Icons of the tool buttons.
    const bool darkSuffix = dark && QStringList{"Purple", "Red", "Yellow", "Graphite"}.contains(theme);
    // In dark mode the four themes listed take icon files ending in _dark; another theme uses the
    // same files in both modes.
    const QString suffix = darkSuffix ? QStringLiteral("_dark") : QString();
    const struct
    {
        QPushButton* button;
        const char* icon;
        const char* tip;
    } buttons[] = {{ui->xAxisButton, "/icon_xaxis", "x axis"},
                   {ui->gridButton, "/icon_grid", "grid"},
                   {ui->legendButton, "/icon_legend", "legend"},
                   {ui->exportButton, "/icon_export_hover", "export plot"}};
    for (const auto& b : buttons) {
        b.button->setFocusPolicy(Qt::NoFocus);
        b.button->setText(QString());
        b.button->setFixedSize(28, 28);
        b.button->setIcon(QIcon(QStringLiteral(":/resources/icons/") + theme + QLatin1String(b.icon) + suffix +
                                QStringLiteral(".png")));
        b.button->setIconSize(b.button == ui->exportButton ? QSize(27, 27) : QSize(24, 24));
        b.button->setToolTip(QString::fromLatin1(b.tip));
    }
    ui->gridButton->setChecked(true);

    ui->lambdaLabel->setText(QString(kLambda) + QStringLiteral("<sub>1</sub> = "));
    ui->label_lambda2->setText(QString(kLambda) + QStringLiteral("<sub>2</sub> = "));
    ui->deltaNuc_label->setText(QString(kDelta) + QStringLiteral("w = "));
    ui->deltaMag_label->setText(QString(kDelta) + QStringLiteral("w = "));
    ui->label_alpha->setText(QString(kAlpha) + QStringLiteral(" ="));
    ui->label_beta->setText(QString(kBeta) + QStringLiteral(" ="));
    ui->label_gamma->setText(QString(kGamma) + QStringLiteral(" ="));
    ui->label_beta1->setText(QString(kBeta) + QStringLiteral("<sub>1</sub> ="));
    // The window opens in the constant wavelength layout, which has no use for this pair;
    // changeLayout shows it for a time-of-flight instrument.
    ui->label_beta1->hide();
    ui->beta1->hide();
    ui->lambda->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->lambda, &QWidget::customContextMenuRequested, this, &Powder_window::lambda_customContextMenuRequested);

    // The nine boxes share one slot and the nine sliders another, and the slots find out through
    // sender() which pair moved. showCell fills the pairs with signals blocked, so showing a phase
    // does not write it back.
    for (int i = 0; i < 9; ++i) {
        connect(cellBox(i), QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &Powder_window::cellParameterChanged);
        connect(cellSlider(i), &QSlider::valueChanged, this, &Powder_window::cellParameterSliderChanged);
    }

    ui->plot->setZoomMode(true);
    ui->plot->setDataInspectionMode(false);
    ui->plot->setPowderMode(true);

    // Sorted once here; on_instrument_currentIndexChanged and on_configuration_currentIndexChanged
    // later look a name up in tofInstruments to choose layout and grid.
    for (const QString& name : powderpresets::instrumentNames())
        (powderpresets::isTimeOfFlight(name) ? tofInstruments : cwInstruments).append(name);

    {
        // The boxes take the preset of the instrument and configuration selected in the form. This
        // has to come before fields() is compared below with the fields the first pattern was
        // computed for.
        const QSignalBlocker b1(ui->lambda), b2(ui->lambda2), b3(ui->ratio), b4(ui->u), b5(ui->v), b6(ui->w);
        if (const powderpresets::Preset* p = powderpresets::find(ui->instrument->currentText(),
                                                                 ui->configuration->currentText()))
            fillFields(*p);
    }

    std::vector<unsigned long long> ids;
    if (host)
        for (const MagMode* p : host->phaseList())
            if (p) ids.push_back(p->id);
    const powdersim::Grid grid = powdersim::gridFor(true, ui->instrument->currentText(), ui->configuration->currentText());
    // The pattern computed before the window existed is taken over only if it was made for the
    // same fields, the same grid and the same phases in the same order. If one of them differs, or
    // there is no pattern, a new one is set up and computed.
    adopting = first.pattern && first.fields == fields() && first.grid == grid && first.ids == ids;
    if (adopting) {
        // phaseCopies owns the phases the pattern points to, so pattern and copies move together.
        // Moving the vector moves the owning pointers, not the phases, and the pattern's pointers
        // stay valid.
        pattern = std::move(first.pattern);
        phaseCopies = std::move(first.copies);
    } else {
        pattern = std::make_unique<PowderPattern>(ui->tthmin->value(), ui->tthmax->value(), 0.05);
        powdersim::initiate(*pattern, fields(), host ? host->wavelengthInUse() : 1.0, optionsOf(prefs));
    }
    buttonBorderColor = dark ? QColor(100, 100, 100) : QColor(205, 205, 205);
    if (host && !host->phaseList().empty()) {
        // The clamp turns -1 into 0 and an index past the end into the last phase, so the list,
        // known here not to be empty, is indexed within its bounds.
        const int current = std::clamp(host->currentPhase(), 0, int(host->phaseList().size()) - 1);
        if (const MagMode* phase = host->phaseList()[std::size_t(current)]) takeSnapshot(*phase);
    }
    // Comes after the snapshot, whose phase id decides which entry the phase box selects, and
    // before phaseColors is measured and the buttons are painted below.
    followPhaseList();
    if (const MagMode* phase = shownPhase()) {
        showCell(*phase, true);
        setCellRestrictions(phase->crystalSystem);
    }

    // With exactly one phase the controls of the global curve are hidden and the phase's own curve
    // is switched on. plot() keeps the same rule, drawing the global curve for more than one phase
    // only.
    const bool single = phaseColors.size() == 1;
    globalPatternColor = single ? powdersim::defaultCurveColour(0, dark) : (dark ? QColor(Qt::white) : QColor(Qt::black));
    paintButton(ui->globalColor, globalPatternColor);
    if (single) {
        ui->globalColor->hide();
        ui->globalLine->hide();
        ui->showGlobal->hide();
        ui->showPhase->setChecked(true);
    } else {
        ui->showGlobal->setChecked(true);
    }
    for (QToolButton* b : {ui->phaseColor, ui->nucColor, ui->magColor})
        paintButton(b, powdersim::defaultCurveColour(0, dark));
    if (adopting) {
        // An adopted pattern already has its grid, so showGrid sets just the range boxes;
        // setNewXData would build the grid again.
        showGrid(grid);
        shownCurves = std::move(first.curves);
        plot();
    } else {
        setNewXData(true);
        if (first.deferred)
            // Too long to compute before the window exists: once it is shown, with its progress and a stop.
            QTimer::singleShot(0, this, [this] {
                // knownLong makes recomputeNow open its progress at the first callback instead of
                // after progressAfterMs. It counts for one run, which clears it. The timer has
                // this window as its context, so nothing runs if the window is destroyed first.
                knownLong = true;
                recompute(true);
            });
        else
            recompute(true);
    }
    // Both flags have to end here. With adopting still set, followPhaseList would go on using the
    // pattern's phases and skip setPhases for a changed list; with initializing still set, the
    // instrument and range handlers would go on returning early.
    adopting = false;
    initializing = false;

    // These sizes hold when no splitter state was saved: restoreState refuses the empty array
    // below and leaves the splitter as it is.
    ui->splitter->setSizes({800, 400});
    settings.beginGroup(QStringLiteral("Quorvex"));
    // A first open shows the sliders at their length and the table's columns, not the layout's minimum.
    windowplace::place(*this, settings.value(QStringLiteral("PWsize"), firstOpenSize).toSize(),
                       settings.value(QStringLiteral("PWpos"), QPoint(120, 60)).toPoint());
    ui->splitter->restoreState(settings.value(QStringLiteral("PWsplitterState")).toByteArray());
    settings.endGroup();
    setStylesheet(theme, dark);
}

// Defaulted here rather than in the class because unique_ptr needs the full type of
// Ui::Powder_window to delete it, and ui_powder_window.h is included in this place.
Powder_window::~Powder_window() = default;

// ---- the phases

const MagMode* Powder_window::shownPhase() const
{
    // Looked up by id at each call, not kept as a pointer, since the host's list can change
    // between two calls. Null means there is no host or the phase was deleted, so a caller has to
    // test the result.
    if (!host) return nullptr;
    const int i = powdersim::indexOfPhase(host->phaseList(), snapshot.phaseId);
    return i < 0 ? nullptr : host->phaseList()[std::size_t(i)];
}

int Powder_window::shownIndex() const
{
    return host ? powdersim::indexOfPhase(host->phaseList(), snapshot.phaseId) : -1;
}

// Gives the pattern phases of its own, so a calculation does not touch the host's. phaseCopies
// keeps them alive and the returned pointers borrow them. The call destroys the previous copies,
// so the caller must put the new pointers into the pattern before the pattern is used again. Null
// entries of the host's list are left out. The host must not be null.
std::vector<MagMode*> Powder_window::copyPhases()
{
    std::vector<std::unique_ptr<MagMode>> fresh;
    std::vector<MagMode*> out;
    for (const MagMode* p : host->phaseList())
        if (p) {
            fresh.push_back(std::make_unique<MagMode>(*p));
            out.push_back(fresh.back().get());
        }
    // Replaced only after the last copy is made: if memory runs out on the way, the exception
    // leaves the old copies, to which the pattern still points.
    phaseCopies = std::move(fresh);
    return out;
}

// The pattern's entries and the display lists follow the main window's phases by identity: a phase kept
// keeps its colours, styles and increments, a new one gets the defaults.
void Powder_window::followPhaseList()
{
    if (!host) return;
    std::vector<unsigned long long> ids;
    for (const MagMode* p : host->phaseList())
        if (p) ids.push_back(p->id);
    // The same ids in the same order need no work here; changed values inside a phase reach the
    // pattern through the new copies recomputeNow makes. During construction it goes on
    // regardless, to fill the phase box and the lists.
    if (ids == patternPhaseIds && !initializing) return;
    // An adopted pattern already holds its phases. Calling copyPhases for it would destroy the
    // copies it points to, and setPhases, which would replace the pointers, is skipped below.
    const std::vector<MagMode*> phases = adopting ? pattern->phases.writable() : copyPhases();
    const bool onePhase = ids.size() == 1;
    std::vector<QColor> pc, nc, mc;
    std::vector<QString> pl, nl, ml;
    std::vector<bool> ps, ns, ms;
    std::vector<powdersim::Increments> inc;
    for (std::size_t j = 0; j < ids.size(); ++j) {
        // A kept phase is found by its id and brings its settings along. With patternPhaseIds {7,
        // 9, 12} and phase 9 deleted, ids is {7, 12}; for j = 1 the old place k is 2, so phase 12
        // keeps its colours although it is now second.
        const auto old = std::find(patternPhaseIds.begin(), patternPhaseIds.end(), ids[j]);
        const std::size_t k = std::size_t(old - patternPhaseIds.begin());
        if (old != patternPhaseIds.end() && k < phaseColors.size()) {
            pc.push_back(phaseColors[k]), nc.push_back(nucColors[k]), mc.push_back(magColors[k]);
            pl.push_back(phaseLineStyles[k]), nl.push_back(nucLineStyles[k]), ml.push_back(magLineStyles[k]);
            ps.push_back(phaseShown[k]), ns.push_back(nucShown[k]), ms.push_back(magShown[k]);
            inc.push_back(k < increments.size() ? increments[k] : powdersim::Increments{});
        } else {
            // A new phase takes its colour from its place in the list, with solid, dashed and
            // dotted lines for total, nuclear and magnetic. Its own curve starts switched on only
            // if it is the one phase there is.
            const QColor c = powdersim::defaultCurveColour(j, darkPlot);
            pc.push_back(c), nc.push_back(c), mc.push_back(c);
            pl.push_back(QStringLiteral("___")), nl.push_back(QStringLiteral("---")), ml.push_back(QStringLiteral("..."));
            ps.push_back(onePhase), ns.push_back(false), ms.push_back(false);
            inc.push_back({});
        }
    }
    // All lists are replaced together with patternPhaseIds, which keeps them at one length and in
    // one order. A further setting per phase has to be carried through both branches above and
    // assigned here, or its index would drift after a deletion.
    phaseColors = pc, nucColors = nc, magColors = mc;
    phaseLineStyles = pl, nucLineStyles = nl, magLineStyles = ml;
    phaseShown = ps, nucShown = ns, magShown = ms;
    increments = inc;
    patternPhaseIds = ids;
    if (!adopting) powdersim::setPhases(*pattern, phases, fields());
    // Clearing and refilling the box would emit currentIndexChanged, and its handler tells the
    // host to show another phase.
    const QSignalBlocker quiet(ui->phase);
    const int keep = ui->phase->currentIndex();
    ui->phase->clear();
    for (std::size_t j = 0; j < ids.size(); ++j)
        ui->phase->addItem(QStringLiteral("phase %1").arg(j + 1));
    const int shown = shownIndex();
    // If the shown phase is gone, the old place is kept as far as the box allows: place 2 with two
    // entries left becomes 1. An empty box gives min(0, -1) = -1, no selection, which
    // showDisplayOptions ignores.
    ui->phase->setCurrentIndex(shown >= 0 ? shown : std::min(std::max(keep, 0), ui->phase->count() - 1));
    showDisplayOptions(ui->phase->currentIndex());
}

// The snapshot has to be taken first, because the tables are built from snapshot.sites.
void Powder_window::takeSnapshot(const MagMode& phase)
{
    snapshot = powdersim::snapshotOf(phase);
    createParameterTables(phase);
}

// ---- the atom and magnetic parameter tables

namespace {

// The three row helpers make widgets without a parent. setCellWidget hands them to the table,
// which deletes them when the row is removed.
QLabel* rowLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setMinimumWidth(10);
    label->setMaximumWidth(50);
    return label;
}

QDoubleSpinBox* rowBox(double lo, double hi, int decimals)
{
    auto* box = new CustomDoubleSpinBox;
    box->setMinimumWidth(10);
    box->setAlignment(Qt::AlignCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setSingleStep(0);
    // The decimals come before the range because QDoubleSpinBox rounds its bounds to the decimals
    // in force.
    box->setDecimals(decimals);
    box->setRange(lo, hi);
    return box;
}

QSlider* rowSlider(int lo, int hi)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setSingleStep(0);
    slider->setRange(lo, hi);
    return slider;
}

// Has to run after the rows are filled, since the header labels need existing rows and the column
// widths are measured from the contents.
void finishTable(QTableWidget* t, const QStringList& rows)
{
    t->setVerticalHeaderLabels(rows);
    t->resizeColumnsToContents();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
}

} // namespace

// Rows for the free coordinates of every site and the magnetic parameters of every magnetic site of the
// snapshot; each row's box and slider are bound to their row.
void Powder_window::createParameterTables(const MagMode& phase)
{
    QTableWidget* ct = ui->crystalParameters;
    QTableWidget* mt = ui->magneticParameters;
    // Dropping the rows deletes their boxes and sliders, so the vectors that point to them are
    // cleared in the same step; showTableValues would otherwise set deleted widgets.
    ct->setRowCount(0);
    mt->setRowCount(0);
    crystalBoxes.clear(), crystalSliders.clear(), magneticBoxes.clear(), magneticSliders.clear();
    ct->setColumnCount(5);
    ct->setHorizontalHeaderLabels({tr("Atom"), tr("Wyck."), tr("param."), tr("value"), QString()});
    mt->setColumnCount(5);
    mt->setHorizontalHeaderLabels({tr("Atom"), tr("Wyckoff position"), tr("parameter"), tr("value"), QString()});

    // Without a host the group is an empty one, in which the sites' indices name no member. Their
    // orbits are then unknown and the offered coordinates come from the coordinate text of the
    // site.
    const MagneticSpaceGroups::MagneticSpaceGroup group = host ? host->wyckoffGroupOf(phase) : MagneticSpaceGroups::MagneticSpaceGroup();
    orbits.clear(), offered.clear();
    // orbits and offered get one entry per site in the order of the snapshot. writePosition relies
    // on this when it uses one index k for the phase's sites and both lists.
    for (const AtomInfo& site : snapshot.sites) {
        orbits.push_back(powdertables::orbitOf(group, phase.centringLetter, site));
        offered.push_back(powdertables::offeredCoordinates(site, orbits.back()));
    }
    crystalRows = powdertables::crystalRows(offered);
    ct->clearSpans();
    mt->clearSpans();
    // A table with too many rows shows one row with the reason and gets no boxes. crystalRows
    // keeps its full length while crystalBoxes stays empty, so code that walks the rows has to
    // test both lengths.
    const QString unlistedCrystal = powdertables::unlistedReason(crystalRows.size(), tr("coordinates"));
    if (!unlistedCrystal.isEmpty()) widgetrows::showUnlisted(ct, unlistedCrystal);
    ct->setRowCount(unlistedCrystal.isEmpty() ? int(crystalRows.size()) : 1);
    QStringList headers;
    for (std::size_t r = 0; r < crystalRows.size() && unlistedCrystal.isEmpty(); ++r) {
        const powdertables::CrystalRow& row = crystalRows[r];
        const AtomInfo& site = snapshot.sites[std::size_t(row.site)];
        headers << QString::number(row.site + 1);
        QDoubleSpinBox* box = rowBox(0, 1, 5);
        // Set before the connections below, so filling a row writes nothing to the model. The
        // slider counts in steps of 0.00001: position 25000 stands for 0.25.
        box->setValue(site.position[row.coordinate]);
        QSlider* slider = rowSlider(0, 100000);
        slider->setValue(powdersim::sliderValue(box->value(), 100000));
        const int i = int(r);
        ct->setCellWidget(i, 0, rowLabel(QStringLiteral(" %1 ").arg(QString::fromStdString(site.label))));
        ct->setCellWidget(i, 1, rowLabel(QStringLiteral(" %1 ").arg(site.wyckoffSymbol)));
        ct->setCellWidget(i, 2, rowLabel(QStringLiteral(" %1 ").arg(QLatin1Char("xyz"[row.coordinate]))));
        ct->setCellWidget(i, 3, box);
        ct->setCellWidget(i, 4, slider);
        // The lambda keeps the row number, not a reference into crystalRows. The number stays
        // right because rows and widgets are rebuilt together, and the old widgets take their
        // connections with them.
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, r, slider](double v) {
            setQuietly(slider, powdersim::sliderValue(v, 100000));
            writePosition(r, v);
        });
        connect(slider, &QSlider::valueChanged, this, [this, r, box](int v) {
            // The slider's value goes through the box first, so the model receives the number the
            // box shows.
            setQuietly(box, v / 100000.0);
            writePosition(r, box->value());
        });
        crystalBoxes.push_back(box), crystalSliders.push_back(slider);
    }
    if (unlistedCrystal.isEmpty()) finishTable(ct, headers);

    magneticRows = powdertables::magneticRows(phase);
    // One range for all magnetic rows. If the largest component is 4.2, 1.5 times that is 6.3 and
    // W is 7; if none exceeds 3, W is 5. The sliders count in hundredths, so for W = 7 they run
    // from -700 to 700.
    const double W = powdertables::magneticRange(phase);
    const QString unlistedMagnetic = powdertables::unlistedReason(magneticRows.size(), tr("magnetic parameters"));
    if (!unlistedMagnetic.isEmpty()) widgetrows::showUnlisted(mt, unlistedMagnetic);
    mt->setRowCount(unlistedMagnetic.isEmpty() ? int(magneticRows.size()) : 1);
    headers.clear();
    for (std::size_t r = 0; r < magneticRows.size() && unlistedMagnetic.isEmpty(); ++r) {
        const powdertables::MagneticRow& row = magneticRows[r];
        const AtomInfo* site = phase.sites[std::size_t(row.site)];
        headers << QString::number(row.magnetic + 1);
        QDoubleSpinBox* box = rowBox(-W, W, 2);
        box->setValue(powdertables::slotValue(*site, row.slot));
        QSlider* slider = rowSlider(int(std::trunc(-100 * W)), int(std::trunc(100 * W)));
        slider->setValue(powdersim::sliderValue(box->value(), 100));
        QLabel* name = rowLabel(powdertables::magneticRowName(row));
        name->setToolTip(powdertables::magneticRowTip(row));
        const int i = int(r);
        mt->setCellWidget(i, 0, rowLabel(QStringLiteral(" %1 ").arg(QString::fromStdString(site->label))));
        mt->setCellWidget(i, 1, rowLabel(QStringLiteral(" %1 ").arg(site->wyckoffSymbol)));
        mt->setCellWidget(i, 2, name);
        mt->setCellWidget(i, 3, box);
        mt->setCellWidget(i, 4, slider);
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, r, slider](double v) {
            setQuietly(slider, powdersim::sliderValue(v, 100));
            writeMagnetic(r, v);
        });
        connect(slider, &QSlider::valueChanged, this, [this, r, box](int v) {
            setQuietly(box, v / 100.0);
            writeMagnetic(r, box->value());
        });
        magneticBoxes.push_back(box), magneticSliders.push_back(slider);
    }
    if (unlistedMagnetic.isEmpty()) finishTable(mt, headers);
}

// The rows show the phase's values (their ranges stay as built).
void Powder_window::showTableValues(const MagMode& phase)
{
    for (std::size_t r = 0; r < crystalRows.size() && r < crystalBoxes.size(); ++r) {
        const std::size_t i = std::size_t(crystalRows[r].site);
        // The row's site index comes from the snapshot, and the phase may have lost sites since,
        // so the index is checked against the phase given here.
        if (i >= phase.sites.size() || !phase.sites[i]) continue;
        setQuietly(crystalBoxes[r], phase.sites[i]->position[crystalRows[r].coordinate]);
        // Taken from the box and not from the phase: the box may have rounded the value or held it
        // to its range, and the two widgets should agree.
        setQuietly(crystalSliders[r], powdersim::sliderValue(crystalBoxes[r]->value(), 100000));
    }
    for (std::size_t r = 0; r < magneticRows.size() && r < magneticBoxes.size(); ++r) {
        const std::size_t i = std::size_t(magneticRows[r].site);
        if (i >= phase.sites.size() || !phase.sites[i]) continue;
        setQuietly(magneticBoxes[r], powdertables::slotValue(*phase.sites[i], magneticRows[r].slot));
        setQuietly(magneticSliders[r], powdersim::sliderValue(magneticBoxes[r]->value(), 100));
    }
}

// Applies a change to the sites of the shown phase through the host. Returns false when there is
// no host or phase, or when the change is refused; the tables then go back to the model's values,
// because the box or slider already shows what the user asked for.
bool Powder_window::writeSites(const std::function<void(MagMode&)>& change)
{
    if (!host || !shownPhase()) return false;
    const std::size_t count = snapshot.sites.size();
    QString why;
    // refreshPlot raises this counter. If it has moved once the change is done, the host has
    // already refreshed the window and a second run would repeat the whole calculation; if not,
    // the window refreshes itself.
    const int before = refreshes;
    const bool done = changeOwnPhase(
        snapshot.phaseId,
        [&](MagMode& p, QString* reason) {
            // The table rows carry site indices from the snapshot, and the change passed in
            // dereferences the sites without a test. A different number of sites or a null entry
            // is therefore refused before change runs.
            const bool same = p.sites.size() == count &&
                              std::none_of(p.sites.begin(), p.sites.end(), [](const AtomInfo* a) { return !a; });
            if (!same) {
                *reason = tr("The sites of the phase changed since the simulator listed them.");
                return false;
            }
            change(p);
            return true;
        },
        &why);
    if (!done) {
        if (!why.isEmpty()) messages::warn(this, why);
        if (const MagMode* p = shownPhase()) showTableValues(*p);
        return false;
    }
    if (refreshes == before) refreshPlot();
    return true;
}

const MagMode* Powder_window::phaseWithId(unsigned long long id) const
{
    if (!host) return nullptr;
    const int i = powdersim::indexOfPhase(host->phaseList(), id);
    return i < 0 ? nullptr : host->phaseList()[std::size_t(i)];
}

// The cell, position and moment edits all go through here, so that each one is noted in ownEdits
// and can be taken back later. The change works on the phase the host's operation hands over,
// found by id, and may refuse by returning false with a reason; the phase is then not reported as
// changed and nothing is noted.
bool Powder_window::changeOwnPhase(unsigned long long id,
                                   const std::function<bool(MagMode&, QString*)>& change, QString* why)
{
    if (!host) return false;
    std::vector<double> before;
    const bool done = host->changeModel(
        [&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString* reason) {
            const int i = powdersim::indexOfPhase(phases, id);
            if (i < 0) {
                *reason = tr("The phase this simulator shows is gone.");
                return false;
            }
            MagMode& p = *phases[std::size_t(i)];
            // Read just before the change and from the same object, so the note holds what this
            // edit replaced and not a value from an earlier moment.
            before = powdersim::movableValues(p);
            if (!change(p, reason)) return false;
            changed.push_back(i);
            return true;
        },
        why);
    // Read back once the model has regenerated the phase: the values it holds now are the ones written.
    if (done)
        if (const MagMode* p = phaseWithId(id)) ownEdits.note(id, before, powdersim::movableValues(*p));
    return done;
}

// A coordinate typed or slid: every site re-derived from its Wyckoff position (the offered coordinates
// keep their values), without the apply step's special-position warning at every step.
void Powder_window::writePosition(std::size_t row, double value)
{
    if (row >= crystalRows.size() || !host) return;
    // Taken as a copy, because a refresh set off by the write can rebuild crystalRows.
    const powdertables::CrystalRow edit = crystalRows[row];
    // The preference belongs to the application, not to this window. It is put back whether
    // writeSites returns true or false, and an early return added between the two calls would
    // leave the check switched off everywhere.
    const bool keptCheck = host->preferences().checkspecial;
    host->changePreferences([](App_settings& p) { p.checkspecial = false; });
    writeSites([&](MagMode& p) {
        for (std::size_t k = 0; k < p.sites.size() && k < orbits.size(); ++k) {
            const Eigen::Vector3d before = p.sites[k]->position;
            Eigen::Vector3d edited = before;
            // Only the edited site gets the new value; the others go through rederived with their
            // own position. For a site on x, 2x, 1/4 at (0.1, 0.2, 0.25) with x set to 0.2, edited
            // is (0.2, 0.2, 0.25), and the position derived from it is (0.2, 0.4, 0.25).
            if (int(k) == edit.site) edited[edit.coordinate] = value;
            p.sites[k]->position = powdertables::rederived(orbits[k], offered[k], before, edited);
        }
    });
    host->changePreferences([keptCheck](App_settings& p) { p.checkspecial = keptCheck; });
}

void Powder_window::writeMagnetic(std::size_t row, double value)
{
    if (row >= magneticRows.size()) return;
    const powdertables::MagneticRow edit = magneticRows[row];
    writeSites([&](MagMode& p) { powdertables::setSlot(*p.sites[std::size_t(edit.site)], edit.slot, value); });
}

// Brings the window in line with the model. If the host's current phase calls for a new snapshot,
// the tables and the cell ranges are built again; otherwise just the values are renewed and the
// widgets stay. The phase lists are followed first, since the phase box and the display options
// are set from them. Ends with a full calculation, because any value of the model may have
// changed.
void Powder_window::refreshPlot()
{
    ++refreshes;
    followPhaseList();
    const MagMode* current = nullptr;
    if (host && !host->phaseList().empty()) {
        const int i = host->currentPhase();
        if (i >= 0 && i < int(host->phaseList().size())) current = host->phaseList()[std::size_t(i)];
    }
    if (current && powdersim::needsNewSnapshot(snapshot, *current)) {
        takeSnapshot(*current);
        showCell(*current, true);
        setCellRestrictions(current->crystalSystem);
        // Selecting the entry with signals on would call the host's showPhase again from inside
        // the refresh that followed it.
        const QSignalBlocker quiet(ui->phase);
        ui->phase->setCurrentIndex(shownIndex());
        showDisplayOptions(shownIndex());
    } else if (const MagMode* phase = shownPhase()) {
        // The boxes always show the model: a cell edited in the main window is not undone by the next slider.
        showCell(*phase, false);
        showTableValues(*phase);
    }
    recompute(true);
}

// ---- the cell controls

QDoubleSpinBox* Powder_window::cellBox(int i) const
{
    // The order is fixed: 0 to 2 the cell lengths, 3 to 5 the angles, 6 to 8 the components of the
    // propagation vector. cellSlider, cellScale and the index arithmetic in showCell and writeCell
    // depend on it. i must lie in 0 to 8, as it is not checked.
    QDoubleSpinBox* boxes[] = {ui->cellA,     ui->cellB,    ui->cellC,  ui->cellAlpha, ui->cellBeta,
                               ui->cellGamma, ui->cellQx,   ui->cellQy, ui->cellQz};
    return boxes[i];
}

QSlider* Powder_window::cellSlider(int i) const
{
    QSlider* sliders[] = {ui->cellASlider,     ui->cellBSlider,  ui->cellCSlider,  ui->cellAlphaSlider, ui->cellBetaSlider,
                          ui->cellGammaSlider, ui->cellQxSlider, ui->cellQySlider, ui->cellQzSlider};
    return sliders[i];
}

// The nine pairs show the phase; new ranges (half to one and a half of each start value) come with a new
// snapshot only.
void Powder_window::showCell(const MagMode& phase, bool newRanges)
{
    const std::array<double, 6> cell = phase.cell();
    for (int i = 0; i < 9; ++i) {
        const double v = i < 6 ? cell[std::size_t(i)] : phase.propagationVector[i - 6];
        QDoubleSpinBox* box = cellBox(i);
        QSlider* slider = cellSlider(i);
        const QSignalBlocker qb(box), qs(slider);
        // A cell value outside the present range also renews the range, because setValue would cut
        // it to the limit and the box would misstate the model. Started at 10, the range is 5 to
        // 15; a value of 16 set in the main window makes it 8 to 24. The propagation vector keeps
        // the ranges of the form.
        if (i < 6 && (newRanges || v < box->minimum() || v > box->maximum())) {
            box->setRange(0.5 * v, 1.5 * v);
            slider->setRange(powdersim::sliderValue(0.5 * v, cellScale(i)), powdersim::sliderValue(1.5 * v, cellScale(i)));
        }
        box->setValue(v);
        slider->setValue(powdersim::sliderValue(v, cellScale(i)));
    }
}

void Powder_window::setCellRestrictions(const QString& crystalSystem)
{
    const powdersim::CellRule rule = powdersim::cellRule(crystalSystem);
    // Starts at 1, so the first length is left as it is, and ends before the propagation vector,
    // which the crystal system's rule does not cover here.
    for (int i = 1; i < 6; ++i) {
        cellBox(i)->setEnabled(rule.editable[std::size_t(i)]);
        cellSlider(i)->setEnabled(rule.editable[std::size_t(i)]);
    }
}

void Powder_window::cellParameterChanged(double)
{
    // The new value is read from the box that sent the signal. Called without such a sender, the
    // method finds no driver and does nothing.
    const auto* box = qobject_cast<QDoubleSpinBox*>(sender());
    int driver = -1;
    for (int i = 0; i < 9; ++i)
        if (cellBox(i) == box) driver = i;
    if (driver < 0) return;
    setQuietly(cellSlider(driver), powdersim::sliderValue(box->value(), cellScale(driver)));
    writeCell(driver);
}

void Powder_window::cellParameterSliderChanged(int value)
{
    const auto* slider = qobject_cast<QSlider*>(sender());
    int driver = -1;
    for (int i = 0; i < 9; ++i)
        if (cellSlider(i) == slider) driver = i;
    if (driver < 0) return;
    // The box has to be set before writeCell, which reads the moved value from the box.
    setQuietly(cellBox(driver), value / cellScale(driver));
    writeCell(driver);
}

// One user change: the boxes with the crystal system's ties, checked, written into the shown phase through
// the host's model operation. An older simulator, which the host does not refresh, recomputes itself.
void Powder_window::writeCell(int driver)
{
    const MagMode* phase = shownPhase();
    if (!phase || !host) return;
    // The moved value from its box, the others from the phase: a box holds fewer decimals than the model,
    // and a value typed elsewhere is not rounded by a move of another one.
    std::array<double, 6> cell = phase->cell();
    Eigen::Vector3d q = phase->propagationVector;
    if (driver < 6)
        cell[std::size_t(driver)] = cellBox(driver)->value();
    else
        q[driver - 6] = cellBox(driver)->value();
    // The ties can change more than the moved value: where the rule ties b to a, a new a alters
    // cell[1] as well, and the loop below shows it in the pair of b.
    cell = powdersim::restricted(powdersim::cellRule(phase->crystalSystem), cell);
    QString why;
    // Checked before the model is touched. On a refusal the pairs are set back to the phase's
    // values, since the moved box and slider already show the rejected one.
    if (!powdersim::isRealCell(cell, &why)) {
        messages::warn(this, why);
        showCell(*phase, false);
        return;
    }
    // The driver is left out: its slider or box was matched by the calling slot, and setting the
    // box again would rewrite the text the user may still be typing.
    for (int i = 0; i < 6; ++i)
        if (i != driver) {
            setQuietly(cellBox(i), cell[std::size_t(i)]);
            setQuietly(cellSlider(i), powdersim::sliderValue(cell[std::size_t(i)], cellScale(i)));
        }
    const int before = refreshes;
    const bool done = changeOwnPhase(
        snapshot.phaseId,
        [&](MagMode& p, QString*) {
            p.setCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
            p.propagationVector = q;
            return true;
        },
        &why);
    if (!done) {
        if (!why.isEmpty()) messages::warn(this, why);
        // The phase is looked up again after the host's operation instead of reusing the pointer
        // from the start of the method.
        if (const MagMode* p = shownPhase()) showCell(*p, false);
        return;
    }
    if (refreshes == before) refreshPlot();
}

// Takes back what this window moved in the shown phase; a value changed elsewhere since stays, and is named.
void Powder_window::on_resetParameters_clicked()
{
    const MagMode* phase = shownPhase();
    if (!host || !phase) return;
    const unsigned long long id = phase->id;
    const ownedits::Undo u = ownEdits.undo(id, powdersim::movableValues(*phase));
    // Worked out before the undo, because undoOwnEdits forgets the record these names come from
    // once it succeeds.
    const QString leftNames = leftAsTheyAre(u, *phase);
    QString why;
    const int before = refreshes;
    if (!undoOwnEdits({id}, &why)) {
        if (!why.isEmpty()) messages::warn(this, why);
        return;
    }
    if (refreshes == before) refreshPlot();
    if (!leftNames.isEmpty())
        messages::warn(
            this,
            tr("Changed elsewhere after this window moved it, and kept as it is now: %1.").arg(leftNames));
}

QString Powder_window::leftAsTheyAre(const ownedits::Undo& u, const MagMode& phase) const
{
    // A lost field belongs to a site list the phase no longer has: it names no site of the phase now.
    std::vector<int> left = u.kept;
    left.insert(left.end(), u.lost.begin(), u.lost.end());
    // Lost indices are tested first: in the phase's present site list such an index could name
    // another value or none, so movableName is asked only about fields that still exist.
    const auto name = [&](int f) {
        return std::find(u.lost.begin(), u.lost.end(), f) != u.lost.end() ? tr("the sites' values")
                                                                           : powdersim::movableName(phase, f);
    };
    return ownedits::listOfFields(left, name);
}

bool Powder_window::undoOwnEdits(const std::vector<unsigned long long>& ids, QString* why)
{
    if (!host) return false;
    // When there is nothing to take back in the phases, the host's model operation is left alone
    // and the records are dropped. That counts as success.
    bool any = false;
    for (unsigned long long id : ids)
        if (const MagMode* p = phaseWithId(id))
            any = any || ownEdits.undo(id, powdersim::movableValues(*p)).changes();
    if (!any) {
        for (unsigned long long id : ids)
            ownEdits.forget(id);
        return true;
    }
    const bool done = host->changeModel(
        [&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            for (unsigned long long id : ids) {
                const int i = powdersim::indexOfPhase(phases, id);
                if (i < 0) continue;
                MagMode& p = *phases[std::size_t(i)];
                // Worked out again on the phase inside the operation, since these are the values
                // about to be overwritten. Phases that are gone, or whose values cannot be set,
                // are passed over and not reported as changed.
                const ownedits::Undo u = ownEdits.undo(id, powdersim::movableValues(p));
                if (!u.changes() || !powdersim::setMovableValues(p, u.values)) continue;
                changed.push_back(i);
            }
            return true;
        },
        why);
    // The records go only after a successful operation, so an undo that failed can be tried again.
    if (done)
        for (unsigned long long id : ids)
            ownEdits.forget(id);
    return done;
}

// Composes the text of the question at closing. It is empty when no phase has a change to take
// back, and closeEvent then asks nothing. A phase with nothing to undo is left out, along with its
// values changed elsewhere. Phases are numbered from 1, as in the phase box.
QString Powder_window::undoQuestion() const
{
    QStringList moved, left;
    for (unsigned long long id : ownEdits.phases()) {
        const int i = host ? powdersim::indexOfPhase(host->phaseList(), id) : -1;
        if (i < 0) continue;
        const MagMode& p = *host->phaseList()[std::size_t(i)];
        const ownedits::Undo u = ownEdits.undo(id, powdersim::movableValues(p));
        const auto name = [&p](int f) { return powdersim::movableName(p, f); };
        if (!u.changes()) continue;
        moved << tr("%1 of phase %2").arg(ownedits::listOfFields(u.undone, name)).arg(i + 1);
        if (const QString others = leftAsTheyAre(u, p); !others.isEmpty())
            left << tr("%1 of phase %2").arg(others).arg(i + 1);
    }
    if (moved.isEmpty()) return QString();
    QString text = tr("This window changed %1.").arg(moved.join(QStringLiteral("; ")));
    if (!left.isEmpty())
        text += QLatin1Char(' ') +
                tr("Changed elsewhere since, and kept: %1.").arg(left.join(QStringLiteral("; ")));
    return text;
}

void Powder_window::on_phase_currentIndexChanged(int index)
{
    showDisplayOptions(index);
    if (!host || index < 0) return;
    // Showing another phase may bring a refresh through the host's notifier. If the counter shows
    // that none came, the window refreshes itself, and refreshPlot then takes its snapshot from
    // the host's current phase.
    const int before = refreshes;
    host->showPhase(index);
    if (refreshes == before) refreshPlot();
}

// ---- the instrument fields

powdersim::Fields Powder_window::fields() const
{
    // The boxes serve both kinds of instrument. For time of flight, fillFields puts D1 and D2 in
    // the wavelength boxes and alpha0, alpha1 and beta0 in u, v and w, and they travel here under
    // the constant wavelength names. xrayLine is the one entry without a widget of its own.
    powdersim::Fields f;
    f.source = ui->source->currentText();
    f.instrument = ui->instrument->currentText();
    f.configuration = ui->configuration->currentText();
    f.lambda1 = ui->lambda->value();
    f.lambda2 = ui->lambda2->value();
    f.ratio = ui->ratio->value();
    f.u = ui->u->value();
    f.v = ui->v->value();
    f.w = ui->w->value();
    f.beta1 = ui->beta1->value();
    f.xrayLine = xrayLine;
    return f;
}

// With reflections false the lists of reflections are kept and only the curves are made again.
// That suffices when the model and the wavelength are the same as in the last run.
void Powder_window::recompute(bool reflections)
{
    // The calculation copies every phase and regenerates its cells: a model too large for the memory left
    // empties the plot and says so once (the main window's model is only read), until one works again.
    try {
        recomputeNow(reflections);
        shortOfMemory = false;
    } catch (const std::bad_alloc&) {
        ui->plot->clearGraphs();
        ui->plot->replot();
        if (std::exchange(shortOfMemory, true)) return;
        messages::warn(this, tr("There is not enough memory to compute the pattern of this model: the plot is "
                                "empty. Close other windows or make the model smaller."));
    }
}

void Powder_window::recomputeNow(bool reflections)
{
    if (!pattern) return;
    // Phases added or deleted in the main window since the last refresh (an older simulator gets none).
    followPhaseList();
    // The phase shown was deleted or there was none yet: the window moves on to the host's current
    // phase, with new tables and new cell ranges.
    if (!shownPhase() && host && !host->phaseList().empty()) {
        const int i = std::clamp(host->currentPhase(), 0, int(host->phaseList().size()) - 1);
        if (const MagMode* current = host->phaseList()[std::size_t(i)]) {
            takeSnapshot(*current);
            showCell(*current, true);
            setCellRestrictions(current->crystalSystem);
        }
    }
    // Copied again at each run, because this is how edits of the model reach the pattern.
    // applyFields comes after it and so works on the new phases.
    if (host) pattern->phases = copyPhases();
    powdersim::applyFields(*pattern, fields(), increments);
    // After a stopped run the reflection lists may be incomplete, so the next run makes them again
    // even if its caller asked for curves alone.
    reflections = reflections || reflectionsStale;

    // Past powdersim::progressAfterMs the calculation shows its progress and can be stopped: Cancel, Esc, a
    // close, a model change (it reads the copies above, the change is told once it has returned).
    std::optional<CalculationProgress> run;
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    const bool longNow = std::exchange(knownLong, false);
    // Called from within the calculation with the pass and the part of it done; returning true
    // stops the calculation. With reflections there are three passes: half of pass 1 is (1 + 0.5)
    // / 3 = 0.5, or 500 of 1000. The progress window is created here at the first callback past
    // the time limit, so a short run shows none.
    pattern->progress = [&](int pass, double done) {
        if (!run && (longNow || clock.elapsed() >= powdersim::progressAfterMs))
            run.emplace(*this, tr("Computing the pattern..."), 1000, host ? &host->modelNotifier() : nullptr);
        const double part = reflections ? (pass + done) / 3.0 : done;
        if (run) stopped = run->advance(int(1000.0 * part));
        return stopped;
    };
    // The callback refers to local variables of this method, so it must not stay in the pattern
    // after the method ends. The destructor removes it on each way out, an exception for lack of
    // memory included, and since unset is declared after run it does so before run is destroyed.
    struct Unset
    {
        PowderPattern& p;
        ~Unset() { p.progress = nullptr; }
    } unset{*pattern};
    if (reflections) powdersim::computeReflections(*pattern);
    // A stop during the reflections skips this step. The step can also be stopped itself through
    // the same callback, which is why stopped is read again below.
    if (!stopped) shownCurves = powdersim::scaledCurves(*pattern);
    reflectionsStale = stopped;
    if (stopped) {
        // Partial lists are not shown; a window that goes shows nothing more.
        if (run && run->windowEnding()) return;
        shownCurves = powdersim::Curves();
        ui->plot->clearGraphs();
        ui->plot->replot();
        return;
    }
    plot();
    const QStringList missing = powdersim::elementsWithoutXrayCoefficients(*pattern);
    // Reported once for each list of elements, not at every slider step. When the list becomes
    // empty the memory is emptied too, so the same elements are named again if they come back.
    if (missing != reportedWithoutXray) {
        reportedWithoutXray = missing;
        if (!missing.isEmpty()) messages::warn(this, powdersim::missingXrayCoefficientsText(missing));
    }
}

// Fills the boxes from a preset. The callers block the boxes' signals, since each setValue would
// otherwise start a calculation with some fields new and others old.
void Powder_window::fillFields(const powderpresets::Preset& p)
{
    if (!p.timeOfFlight) {
        ui->lambda->setValue(p.lambda1);
        ui->lambda2->setValue(p.lambda2);
        ui->ratio->setValue(p.ratio);
        ui->u->setValue(p.u);
        ui->v->setValue(p.v);
        ui->w->setValue(p.w);
        return;
    }
    // A time-of-flight preset uses the same boxes for its own constants, under the labels
    // changeLayout sets. The ratio keeps its value, as its box is hidden in that layout.
    ui->lambda->setValue(p.D1);
    ui->lambda2->setValue(p.D2);
    ui->u->setValue(p.alpha0);
    ui->v->setValue(p.alpha1);
    ui->w->setValue(p.beta0);
    ui->beta1->setValue(p.beta1);
    ui->label_beta1->setText(p.instrument == QLatin1String("GEM") ? QString(kKappa) + QStringLiteral(" =")
                                                                   : QString(kBeta) + QStringLiteral("<sub>1</sub> ="));
}

// Changes labels and visibility and the window's flag, nothing more: the values come from
// fillFields and the grid from setNewXData, which have to follow when the kind of instrument
// changes.
void Powder_window::changeLayout(bool cw)
{
    constantWavelength = cw;
    ui->lambdaLabel->setText(cw ? QString(kLambda) + QStringLiteral("<sub>1</sub> =") : QStringLiteral("D<sub>1</sub> ="));
    ui->label_lambda2->setText(cw ? QString(kLambda) + QStringLiteral("<sub>2</sub> =") : QStringLiteral("D<sub>2</sub> ="));
    ui->label_ratio->setVisible(cw);
    ui->ratio->setVisible(cw);
    ui->label_beta1->setVisible(!cw);
    ui->beta1->setVisible(!cw);
    ui->uLabel->setText(cw ? QStringLiteral("u =") : QString(kAlpha) + QStringLiteral("<sub>0</sub> ="));
    ui->vLabel->setText(cw ? QStringLiteral("v =") : QString(kAlpha) + QStringLiteral("<sub>1</sub> ="));
    ui->wLabel->setText(cw ? QStringLiteral("w =") : QString(kBeta) + QStringLiteral("<sub>0</sub> ="));
    ui->label_resolution->setText(cw ? QStringLiteral("Resolution:") : QStringLiteral("Rise and decay:"));
    for (QWidget* w : std::initializer_list<QWidget*>{ui->deltaNuc_label, ui->deltaNuc, ui->deltaMag_label, ui->deltaMag})
        w->setVisible(cw);
}

void Powder_window::setNewXData(bool cw)
{
    const powdersim::Grid g = powdersim::gridFor(cw, ui->instrument->currentText(), ui->configuration->currentText());
    // Goes back to the measured axis first, 2θ or time of flight, because the bounds of the grid
    // are given on it.
    pattern->xAxis = 0;
    showGrid(g);
    QString why;
    if (!powdersim::setGrid(*pattern, g.minimum, g.maximum, g.step, cw, &why)) messages::warn(this, why);
}

// The range boxes of a grid, on the measured axis.
void Powder_window::showGrid(const powdersim::Grid& g)
{
    ui->plot->xUnit = 0;
    // Changing limits or values would otherwise reach rangeChanged with one new bound and one old.
    // For a grid from 5 to 120 the lower box runs from 5 to 119.9 and the upper one starts at 5.1,
    // so the range cannot become empty. The upper box may go up to upperLimit, past the grid;
    // rangeChanged then builds a longer one.
    const QSignalBlocker b1(ui->tthmin), b2(ui->tthmax);
    ui->tthmin->setRange(g.minimum, g.maximum - 0.1);
    ui->tthmin->setValue(g.minimum);
    ui->tthmax->setRange(g.minimum + 0.1, g.upperLimit);
    ui->tthmax->setValue(g.maximum);
}

void Powder_window::identifyXrayLine()
{
    xrayLine = powderpresets::identifyXrayLine(ui->lambda->value(), ui->lambda2->value());
}

void Powder_window::on_source_currentIndexChanged(const QString& text)
{
    const bool xray = text == QLatin1String("xray");
    // The controls are disabled and not reset, so the choices are back when the source returns to
    // neutrons. plot() tests the source itself and leaves out the nuclear and magnetic curves for
    // X-rays.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->instrument, ui->configuration, ui->showNuclear, ui->showMagnetic,
                                                      ui->nucColor, ui->magColor, ui->nucLine, ui->magLine, ui->deltaMag,
                                                      ui->deltaMag_label})
        w->setEnabled(!xray);
    if (xray) identifyXrayLine();
    if (!initializing) recompute(true);
}

void Powder_window::on_instrument_currentIndexChanged(const QString& name)
{
    if (initializing) return;
    const bool tof = tofInstruments.contains(name);
    // Going from one constant wavelength instrument to another keeps the grid and the plotted
    // range. A change to a time-of-flight instrument always sets a new grid, even from another one
    // of its kind.
    const bool toCw = !tof && !constantWavelength;
    if (toCw) changeLayout(true);
    if (tof) changeLayout(false);
    {
        // The boxes change together with their signals blocked, and the single recompute at the
        // end sees them all in their new state.
        const QSignalBlocker b0(ui->configuration), b1(ui->lambda), b2(ui->lambda2), b3(ui->ratio), b4(ui->u),
            b5(ui->v), b6(ui->w), b7(ui->beta1);
        ui->configuration->clear();
        const std::vector<const powderpresets::Preset*> settings = powderpresets::settingsOf(name);
        for (const powderpresets::Preset* p : settings)
            ui->configuration->addItem(p->configuration);
        ui->configuration->setCurrentIndex(0);
        if (!settings.empty()) fillFields(*settings.front());
    }
    // Has to follow the filling of the configuration box, because setNewXData reads the grid for
    // the instrument and configuration shown there.
    if (toCw) setNewXData(true);
    if (tof) setNewXData(false);
    recompute(true);
}

void Powder_window::on_configuration_currentIndexChanged(const QString& configuration)
{
    if (initializing) return;
    // A time-of-flight grid depends on the configuration and is set again; at constant wavelength
    // the present grid and range stay.
    if (tofInstruments.contains(ui->instrument->currentText())) setNewXData(false);
    {
        const QSignalBlocker b1(ui->lambda), b2(ui->lambda2), b3(ui->ratio), b4(ui->u), b5(ui->v), b6(ui->w),
            b7(ui->beta1);
        if (const powderpresets::Preset* p = powderpresets::find(ui->instrument->currentText(), configuration))
            fillFields(*p);
    }
    recompute(true);
}

void Powder_window::on_lambda_valueChanged(double)
{
    // A typed wavelength may be one of the known X-ray lines or stop being one, so the line is
    // identified again before fields() passes it to the calculation.
    identifyXrayLine();
    if (!initializing) recompute(true);
}

void Powder_window::on_lambda2_valueChanged(double)
{
    identifyXrayLine();
    if (!initializing) recompute(true);
}

void Powder_window::on_ratio_valueChanged(double)
{
    if (!initializing) recompute(true);
}

void Powder_window::on_u_valueChanged(double)
{
    // u, like v, w and beta1 below, shapes the peaks but does not decide which reflections there
    // are, so the lists are kept and just the curves are made again.
    if (!initializing) recompute(false);
}

void Powder_window::on_v_valueChanged(double)
{
    if (!initializing) recompute(false);
}

void Powder_window::on_w_valueChanged(double)
{
    if (!initializing) recompute(false);
}

void Powder_window::on_beta1_valueChanged(double)
{
    if (!initializing) recompute(false);
}

void Powder_window::on_deltaNuc_valueChanged(double value)
{
    // The box shows the increment of the phase selected in the phase box, so the value is stored
    // under that index. recomputeNow hands the increments of all phases to the pattern.
    const int k = ui->phase->currentIndex();
    if (k >= 0 && k < int(increments.size())) increments[std::size_t(k)].nuclear = value;
    if (!initializing) recompute(false);
}

void Powder_window::on_deltaMag_valueChanged(double value)
{
    const int k = ui->phase->currentIndex();
    if (k >= 0 && k < int(increments.size())) increments[std::size_t(k)].magnetic = value;
    if (!initializing) recompute(false);
}

void Powder_window::lambda_customContextMenuRequested(const QPoint& pos)
{
    if (ui->source->currentText() != QLatin1String("xray")) return;
    QMenu menu(ui->lambda);
    for (int i = 0; i < powderpresets::xrayLineCount(); ++i) {
        QAction* a = menu.addAction(powderpresets::xrayLineName(i));
        a->setCheckable(true);
        a->setChecked(i == xrayLine);
        // setXrayLambda reads the line's index back from the action that called it.
        a->setData(i);
        connect(a, &QAction::triggered, this, &Powder_window::setXrayLambda);
    }
    menu.exec(ui->lambda->mapToGlobal(pos));
}

void Powder_window::setXrayLambda()
{
    const auto* action = qobject_cast<QAction*>(sender());
    const int line = action ? action->data().toInt() : -1;
    double l1 = 0, l2 = 0;
    // Without an action the index is -1; an index that names no line leaves the fields as they
    // are.
    if (!powderpresets::xrayLine(line, &l1, &l2)) return;
    // Set directly, because the blocked boxes below do not call identifyXrayLine.
    xrayLine = line;
    {
        const QSignalBlocker b1(ui->lambda), b2(ui->lambda2), b3(ui->ratio);
        ui->lambda->setValue(l1);
        ui->lambda2->setValue(l2);
        ui->ratio->setValue(0.5);
    }
    recompute(true);
}

// ---- the plotted range

void Powder_window::on_tthmin_valueChanged(double value)
{
    if (initializing) return;
    // Keeps the bounds at least one step of the boxes apart, 0.1 on the measured axis and 0.001 in
    // Q or d, matching the decimals plot() sets. on_tthmax_valueChanged does the same from the
    // other side.
    ui->tthmax->setMinimum(value + (pattern->xAxis == 0 ? 0.1 : 0.001));
    rangeChanged(value, ui->tthmax->value());
}

void Powder_window::on_tthmax_valueChanged(double value)
{
    if (initializing) return;
    ui->tthmin->setMaximum(value - (pattern->xAxis == 0 ? 0.1 : 0.001));
    rangeChanged(ui->tthmin->value(), value);
}

// Bounds on the displayed axis are turned into measured ones before the grid test; beyond the grid the asked
// range is built.
void Powder_window::rangeChanged(double lower, double upper)
{
    powdersim::RangeRequest r;
    // A request that cannot be used leaves plotXRange as it was, and plot() writes the old bounds
    // back into the boxes.
    if (!powdersim::rangeRequest(*pattern, lower, upper, &r)) {
        plot();
        return;
    }
    if (r.rebuild) {
        QString why;
        // The step is in the unit of the measured axis: 0.05 degrees in 2θ or 5 microseconds of
        // flight time.
        const double step = pattern->constantWavelength ? 0.05 : 5.0;
        if (!powdersim::setGrid(*pattern, r.measuredLower, r.measuredUpper, step, pattern->constantWavelength, &why)) {
            messages::warn(this, why);
            plot();
            return;
        }
        // plotXRange is in the displayed unit, while the grid was built from measured bounds; in Q
        // or d the two differ. A new grid also needs a full calculation, whereas a range inside
        // the old one is just redrawn.
        pattern->plotXRange = PowderPattern::Range(lower, upper);
        recompute(true);
        return;
    }
    pattern->plotXRange = PowderPattern::Range(lower, upper);
    plot();
}

void Powder_window::on_xAxisButton_clicked()
{
    const PowderPattern::Range shown = pattern->plotXRange;
    // The bounds go back to the measured axis before xAxis changes, because convertPoint converts
    // for the axis set at that moment. The axis then steps from measured to Q to d and round
    // again, and the same stretch of the pattern is converted to the new unit.
    const double lo = pattern->convertPoint(shown.lower, QStringLiteral("fromX"));
    const double hi = pattern->convertPoint(shown.upper, QStringLiteral("fromX"));
    pattern->xAxis = (pattern->xAxis + 1) % 3;
    ui->plot->xUnit = pattern->xAxis;
    const PowderPattern::Range span = powdersim::displayedSpan(*pattern);
    pattern->fullXRange = span;
    double a = pattern->convertPoint(lo, QStringLiteral("toX")), b = pattern->convertPoint(hi, QStringLiteral("toX"));
    // The ends can come out reversed: d falls as 2θ grows, and Q falls as the time of flight
    // grows.
    if (a > b) std::swap(a, b);
    // A bound at 2θ = 0 has no d: the range ends at the grid's last finite point.
    if (!std::isfinite(a) || a < span.lower) a = span.lower;
    if (!std::isfinite(b) || b > span.upper) b = span.upper;
    pattern->plotXRange = PowderPattern::Range(a, b);
    plot();
}

// ---- the display options

void Powder_window::showDisplayOptions(int i)
{
    // An index of -1, from an empty phase box, leaves the controls as they are.
    if (i < 0 || i >= int(phaseColors.size())) return;
    const std::size_t j = std::size_t(i);
    ui->showPhase->setChecked(phaseShown[j]);
    ui->showNuclear->setChecked(nucShown[j]);
    ui->showMagnetic->setChecked(magShown[j]);
    paintButton(ui->phaseColor, phaseColors[j]);
    paintButton(ui->nucColor, nucColors[j]);
    paintButton(ui->magColor, magColors[j]);
    // The line boxes and the increments need blocking, as their slots answer to any change of
    // value and would store or recompute. The check boxes above do not: their slots are on
    // clicked, which setChecked does not emit.
    const QSignalBlocker b1(ui->phaseLine), b2(ui->nucLine), b3(ui->magLine), b4(ui->deltaNuc), b5(ui->deltaMag);
    ui->phaseLine->setCurrentText(phaseLineStyles[j]);
    ui->nucLine->setCurrentText(nucLineStyles[j]);
    ui->magLine->setCurrentText(magLineStyles[j]);
    if (j < increments.size()) {
        ui->deltaNuc->setValue(increments[j].nuclear);
        ui->deltaMag->setValue(increments[j].magnetic);
    }
}

QString Powder_window::buttonStyle(const QColor& c) const
{
    return kButtonStyle.arg(c.name(), buttonBorderColor.name());
}

// The palette carries the colour too: the colour dialog starts from the button's palette.
void Powder_window::paintButton(QToolButton* button, const QColor& c)
{
    button->setStyleSheet(buttonStyle(c));
    QPalette pal = button->palette();
    pal.setColor(QPalette::Window, c);
    button->setPalette(pal);
}

namespace {

// Ignores an index outside the list, such as -1 from an empty phase box. It assigns by index,
// without a reference to the element, and so works for the vector<bool> lists too.
template <class T> void storeAt(std::vector<T>& v, int i, const T& value)
{
    if (i >= 0 && i < int(v.size())) v[std::size_t(i)] = value;
}

} // namespace

// The line, curve and colour choices alter nothing that was computed: they are stored for the
// selected phase and plot() draws the kept curves again.
void Powder_window::on_phaseLine_currentIndexChanged(const QString& text)
{
    storeAt(phaseLineStyles, ui->phase->currentIndex(), text);
    plot();
}

void Powder_window::on_nucLine_currentIndexChanged(const QString& text)
{
    storeAt(nucLineStyles, ui->phase->currentIndex(), text);
    plot();
}

void Powder_window::on_magLine_currentIndexChanged(const QString& text)
{
    storeAt(magLineStyles, ui->phase->currentIndex(), text);
    plot();
}

void Powder_window::on_globalLine_currentIndexChanged(const QString&)
{
    // There is one global curve, so nothing is stored: plot() reads its style and its check box
    // from the widgets.
    plot();
}

void Powder_window::on_showGlobal_clicked(bool)
{
    plot();
}

void Powder_window::on_showPhase_clicked(bool on)
{
    storeAt(phaseShown, ui->phase->currentIndex(), on);
    plot();
}

void Powder_window::on_showNuclear_clicked(bool on)
{
    storeAt(nucShown, ui->phase->currentIndex(), on);
    plot();
}

void Powder_window::on_showMagnetic_clicked(bool on)
{
    storeAt(magShown, ui->phase->currentIndex(), on);
    plot();
}

void Powder_window::on_gridButton_clicked(bool on)
{
    ui->plot->xAxis->grid()->setVisible(on);
    ui->plot->yAxis->grid()->setVisible(on);
    ui->plot->replot();
}

void Powder_window::on_legendButton_clicked(bool on)
{
    ui->plot->legend->setVisible(on);
    ui->plot->replot();
}

// Opens the colour dialog without blocking this window. The answer comes to colorChosen, which
// recognises it by the name passed here and picks the curve and phase out of the title. The titles
// used by the callers and the prefixes tested there therefore have to be changed together, and
// they are not translated.
void Powder_window::openColorWindow(QToolButton* button, const QString& title)
{
    auto* w = new Color_window(this, button, QStringLiteral("powderwindow"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(title);
    w->show();
    w->raise();
    w->activateWindow();
}

void Powder_window::on_globalColor_clicked()
{
    openColorWindow(ui->globalColor, QStringLiteral("Set global pattern color"));
}

void Powder_window::on_phaseColor_clicked()
{
    openColorWindow(ui->phaseColor, QStringLiteral("Set pattern color for phase %1").arg(ui->phase->currentIndex() + 1));
}

void Powder_window::on_nucColor_clicked()
{
    openColorWindow(ui->nucColor,
                    QStringLiteral("Set nuclear pattern color for phase %1").arg(ui->phase->currentIndex() + 1));
}

void Powder_window::on_magColor_clicked()
{
    openColorWindow(ui->magColor,
                    QStringLiteral("Set magnetic pattern color for phase %1").arg(ui->phase->currentIndex() + 1));
}

void Powder_window::colorChosen(QToolButton*, const QColor& colour, const QString& caller, const QString& title)
{
    if (caller != QLatin1String("powderwindow")) return;
    // The phase is taken from the title and not from the phase box, because the user may select
    // another phase while the dialog is open.
    const int i = Color_window::phaseIndexFromTitle(title);
    if (title.startsWith(QLatin1String("Set pattern"))) {
        storeAt(phaseColors, i, colour);
        // With a single phase the global colour follows the phase's.
        if (phaseColors.size() == 1) globalPatternColor = colour;
    } else if (title.startsWith(QLatin1String("Set nuclear"))) {
        storeAt(nucColors, i, colour);
    } else if (title.startsWith(QLatin1String("Set magnetic"))) {
        storeAt(magColors, i, colour);
    } else {
        globalPatternColor = colour;
    }
    // The dialog painted the button it was opened on; the buttons show the phase chosen now.
    paintButton(ui->globalColor, globalPatternColor);
    showDisplayOptions(ui->phase->currentIndex());
    plot();
}

// ---- the plot

void Powder_window::plot()
{
    // Draws everything anew from shownCurves and the pattern's reflection lists without computing
    // a pattern, so it can follow any change of display. After a stopped run the curves are empty,
    // n is 0 and no graph is added.
    if (!pattern) return;
    CustomPlotZoom* p = ui->plot;
    p->clearGraphs();
    // Keyed by graph index, so it has to be emptied together with the graphs; an old kind would
    // otherwise stick to a new graph with the same index.
    p->graphKinds.clear();
    p->labelMaps = pattern->convertLabels(pattern->nuclearLabels, QStringLiteral("toX"));
    p->labelMaps2 = pattern->convertLabels(pattern->magneticLabels, QStringLiteral("toX"));
    const bool neutron = ui->source->currentText() == QLatin1String("neutron");
    const std::size_t n = shownCurves.yPhase.size();
    const auto curve = [&](const QString& name, const QVector<double>& x, const QVector<double>& y, const QColor& c,
                           const QString& style) {
        QVector<double> sx, sy;
        powdersim::displayed(*pattern, x, y, &sx, &sy);
        QCPGraph* g = p->addGraph();
        g->setName(name);
        g->setLineStyle(QCPGraph::lsLine);
        QPen pen(c);
        pen.setStyle(penStyle(style));
        pen.setWidthF(1.5);
        g->setPen(pen);
        // The last argument tells QCustomPlot that the points are already sorted, so displayed()
        // has to deliver ascending x on each of the three axes.
        g->setData(sx, sy, true);
        p->graphKinds[p->graphCount() - 1] = QStringLiteral("POWcal");
    };
    const auto marks = [&](const QVector<QVector<double>>& positions, std::size_t j, const QColor& c) {
        if (int(j) >= positions.size()) return;
        // One tick per distinct position (they are rounded to 0.01).
        QVector<double> x;
        x.reserve(positions[int(j)].size());
        for (double v : positions[int(j)]) {
            const double shown = pattern->convertPoint(v, QStringLiteral("toX"));
            // A reflection without a finite value on the displayed axis gets no mark.
            if (std::isfinite(shown)) x.append(shown);
        }
        // unique removes neighbouring equals only, and setData below is told that the points are
        // sorted, so both need this step.
        std::sort(x.begin(), x.end());
        x.erase(std::unique(x.begin(), x.end()), x.end());
        // The marks sit at -10, under the curves; the y axis starts at -20 to leave them room.
        const QVector<double> y(x.size(), -10);
        // The constructor registers the graph with the plot of its axes, which then owns it:
        // clearGraphs deletes it, and the last graph index is this one's.
        QCPGraph* g = new TickMarks(p->xAxis, p->yAxis);
        g->setLineStyle(QCPGraph::lsNone);
        QPen pen(c, 0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
        // The dot shape is not drawn: TickMarks takes the pen and the size from this style and
        // draws ticks.
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDot, pen, QBrush(c), 10));
        g->setData(x, y, true);
        g->removeFromLegend();
        p->graphKinds[p->graphCount() - 1] = QStringLiteral("POWlab");
    };
    if (n > 1 && ui->showGlobal->isChecked()) {
        curve(QStringLiteral("global"), shownCurves.xGlobal, shownCurves.yGlobal, globalPatternColor,
              ui->globalLine->currentText());
        for (std::size_t j = 0; j < n; ++j) {
            // A phase whose own curve is switched on keeps its colour for the marks; the others
            // take the global colour.
            const QColor c = j < phaseShown.size() && phaseShown[j] ? phaseColors[j] : globalPatternColor;
            marks(pattern->nuclearPositions, j, c);
            marks(pattern->magneticPositions, j, c);
        }
    }
    // Drawn after the global curve and so on top of it, for each phase in the order total,
    // nuclear, magnetic. The test on phaseShown guards the display lists, which may be shorter
    // than the curves.
    for (std::size_t j = 0; j < n && j < phaseShown.size(); ++j) {
        const int num = int(j) + 1;
        if (phaseShown[j]) {
            curve(QStringLiteral("phase %1").arg(num), shownCurves.xPhase[j], shownCurves.yPhase[j], phaseColors[j],
                  phaseLineStyles[j]);
            marks(pattern->nuclearPositions, j, nucShown[j] && neutron ? nucColors[j] : phaseColors[j]);
            marks(pattern->magneticPositions, j, magShown[j] && neutron ? magColors[j] : phaseColors[j]);
        }
        if (!neutron) continue;
        if (nucShown[j]) {
            curve(QStringLiteral("phase %1 nuc").arg(num), shownCurves.xNuclear[j], shownCurves.yNuclear[j], nucColors[j],
                  nucLineStyles[j]);
            marks(pattern->nuclearPositions, j, nucColors[j]);
        }
        if (magShown[j]) {
            curve(QStringLiteral("phase %1 mag").arg(num), shownCurves.xMagnetic[j], shownCurves.yMagnetic[j],
                  magColors[j], magLineStyles[j]);
            marks(pattern->magneticPositions, j, magColors[j]);
        }
    }
    const PowderPattern::Range view = pattern->plotXRange;
    p->xAxis->setRange(view.lower, view.upper);
    p->yAxis->setRange(-20, 115);
    const int mode = pattern->xAxis;
    QString xLabel, minLabel, maxLabel;
    if (mode == 0 && pattern->constantWavelength) {
        xLabel = QStringLiteral("2") + kTheta + QStringLiteral(" (deg)");
        minLabel = QStringLiteral("2") + kTheta + QStringLiteral("<sub>min</sub> =");
        maxLabel = QStringLiteral("2") + kTheta + QStringLiteral("<sub>max</sub> =");
    } else if (mode == 0) {
        xLabel = QStringLiteral("TOF (") + kMu + QStringLiteral("s)");
        minLabel = QStringLiteral("TOF<sub>min</sub> =");
        maxLabel = QStringLiteral("TOF<sub>max</sub> =");
    } else if (mode == 1) {
        xLabel = QStringLiteral("Q (") + kAngstrom + QStringLiteral("-1)");
        minLabel = QStringLiteral("Q<sub>min</sub> =");
        maxLabel = QStringLiteral("Q<sub>max</sub> =");
    } else {
        xLabel = QStringLiteral("d (") + kAngstrom + QStringLiteral(")");
        minLabel = QStringLiteral("d<sub>min</sub> =");
        maxLabel = QStringLiteral("d<sub>max</sub> =");
    }
    p->xAxis->setLabel(xLabel);
    p->yAxis->setLabel(QStringLiteral("counts"));
    ui->tthmin_label->setText(minLabel);
    ui->tthmax_label->setText(maxLabel);
    p->legend->setVisible(ui->legendButton->isChecked());
    p->xAxisRange = QCPRange(view.lower, view.upper);
    p->yAxisRange = QCPRange(-20, 115);
    {
        // Without the blockers setValue would call rangeChanged, which calls plot() again.
        const QSignalBlocker b1(ui->tthmin), b2(ui->tthmax);
        // The decimals have to be set before the values, or a bound in Q or d such as 1.234 would
        // be rounded to the 1.2 of the measured axis.
        const int decimals = mode == 0 ? 1 : 3;
        ui->tthmin->setDecimals(decimals);
        ui->tthmax->setDecimals(decimals);
        if (mode != 0) {
            // Q and d are positive; the grid is rebuilt for bounds beyond it.
            ui->tthmin->setMinimum(0.001);
            ui->tthmax->setMaximum(1000);
        } else if (pattern->constantWavelength) {
            ui->tthmin->setMinimum(0);
            ui->tthmax->setMaximum(180);
        }
        // The limit comes before the value, because setValue would cut a new bound to the limit
        // left by the previous range.
        ui->tthmin->setMaximum(view.upper - (mode == 0 ? 0.1 : 0.001));
        ui->tthmin->setValue(view.lower);
        ui->tthmax->setMinimum(view.lower + (mode == 0 ? 0.1 : 0.001));
        ui->tthmax->setValue(view.upper);
    }
    for (QCPAxis* a : {p->xAxis2, p->yAxis2}) {
        a->setVisible(true);
        a->setTicks(false);
        a->setTickLabels(false);
    }
    if (host) {
        const App_settings& s = host->preferences();
        QFont f = font();
        f.setPointSize(s.axisLabelFontSize);
        p->xAxis->setLabelFont(f);
        p->yAxis->setLabelFont(f);
        f.setPointSize(s.plotLegendFontSize);
        p->legend->setFont(f);
        f.setPointSize(s.tickLabelFontSize);
        p->xAxis->setTickLabelFont(f);
        p->yAxis->setTickLabelFont(f);
        p->labelFontSize = s.toolTipFontSize;
    }
    p->replot();
}

// ---- export

void Powder_window::on_exportButton_clicked()
{
    bool ok = false;
    const QString format = QInputDialog::getItem(this, tr("Export plot"), tr("Format:"), {tr("PDF"), tr("ASCII")}, 0,
                                                 false, &ok);
    if (!ok) return;
    const QString dir = host ? host->openDirectory() : QString();
    // The list offered translated names, so the choice is compared with the same translation.
    const bool pdf = format == tr("PDF");
    const QString name = pdf ? QFileDialog::getSaveFileName(this, tr("Save document..."), dir, QStringLiteral("*.pdf"))
                             : QFileDialog::getSaveFileName(this, tr("Save dat-file..."), dir, QStringLiteral("*.dat"));
    if (name.isEmpty()) return;
    QString why;
    if (!(pdf ? exportPdf(name, &why) : exportAscii(name, &why))) messages::error(this, why);
}

bool Powder_window::exportPdf(const QString& fileName, QString* why)
{
    // Drawn whole in memory first: the file is replaced only by a complete document.
    QBuffer drawn;
    drawn.open(QIODevice::WriteOnly);
    // Keeps the page size above zero for a plot that has no extent at the moment.
    const int width = std::max(1, ui->plot->width()), height = std::max(1, ui->plot->height());
    {
        QPdfWriter writer(&drawn);
        // At 72 dots per inch one device unit is one point, and the page is given in points, so a
        // plot of 600 by 400 pixels fills a page of 600 by 400 points exactly.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
        QCPPainter painter(&writer);
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        ui->plot->toPainter(&painter, width, height);
        // The painter has to end, and the writer to leave this scope, before drawn is read; until
        // then the document is incomplete.
        painter.end();
    }
    QString reason;
    if (filewrite::replace(fileName, drawn.data(), &reason)) return true;
    if (why) *why = tr("%1 cannot be written: %2").arg(fileName, reason);
    return false;
}

bool Powder_window::exportAscii(const QString& fileName, QString* why)
{
    // The columns follow the window's check boxes and source, and the numbers come from
    // shownCurves as last computed.
    powdersim::Columns shown;
    shown.global = ui->showGlobal->isChecked();
    shown.neutron = ui->source->currentText() == QLatin1String("neutron");
    shown.timeOfFlight = !pattern->constantWavelength;
    shown.phase = phaseShown;
    shown.nuclear = nucShown;
    shown.magnetic = magShown;
    const QByteArray bytes = powdersim::asciiText(shownCurves, shown).toUtf8();
    QString reason;
    if (filewrite::replace(fileName, bytes, &reason, filewrite::LineEnds::Text)) return true;
    if (why) *why = tr("%1 cannot be written: %2").arg(fileName, reason);
    return false;
}

// ---- theme and closing

void Powder_window::setStylesheet(const QString&, bool dark)
{
    // Set before any button is painted, since buttonStyle reads it.
    buttonBorderColor = dark ? QColor(100, 100, 100) : QColor(205, 205, 205);
    CustomPlotZoom* p = ui->plot;
    const QColor text = dark ? Qt::white : Qt::black, axis = text, back = dark ? Qt::black : Qt::white;
    QPen grid(dark ? Qt::darkGray : Qt::lightGray);
    grid.setStyle(Qt::DotLine);
    p->setBackground(back);
    p->axisRect()->setBackground(back);
    p->xAxis->grid()->setPen(grid);
    p->yAxis->grid()->setPen(grid);
    for (QCPAxis* a : {p->xAxis, p->yAxis, p->xAxis2, p->yAxis2}) {
        a->setBasePen(QPen(axis));
        a->setTickPen(QPen(axis));
        a->setSubTickPen(QPen(axis));
        a->setTickLabelColor(text);
        a->setLabelColor(text);
    }
    p->legend->setTextColor(text);
    p->legend->setBorderPen(QPen(axis));
    p->legend->setBrush(back);
    // The defaults take this mode's; a colour a person chose stays.
    darkPlot = dark;
    const auto flip = [dark](const QColor& c) { return powdersim::curveColourInMode(c, dark); };
    const int k = ui->phase->currentIndex();
    globalPatternColor = flip(globalPatternColor);
    paintButton(ui->globalColor, globalPatternColor);
    for (auto* list : {&phaseColors, &nucColors, &magColors})
        for (QColor& c : *list)
            c = flip(c);
    if (k >= 0 && k < int(phaseColors.size())) showDisplayOptions(k);
    plot();
}

// Esc reaches a QDialog as reject(), which by default hides the window without a close event.
// Sending it through close() gives it the same undo question and the same saving of the window's
// place.
void Powder_window::reject()
{
    close();
}

void Powder_window::closeEvent(QCloseEvent* event)
{
    // The question below runs its own event loop, in which a second close can arrive. The flag
    // lets that one pass without asking or saving again.
    if (!closing) {
        closing = true;
        if (host) host->forgetToolWindow(this);
        // Only what this window moved is offered back; changes made elsewhere stay whatever the answer.
        if (const QString moved = undoQuestion(); !moved.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, tr("Model changed"), moved,
                            QMessageBox::Yes | QMessageBox::No, this);
            box.setInformativeText(tr("Do you want to undo the changes made in this window?"));
            box.setDefaultButton(QMessageBox::Yes);
            QString why;
            // If the undo fails, the reason is shown and the window closes all the same.
            if (box.exec() == QMessageBox::Yes && !undoOwnEdits(ownEdits.phases(), &why) && !why.isEmpty())
                messages::warn(this, why);
        }
        // Stored under the keys the constructor reads at the next opening.
        QSettings settings;
        settings.beginGroup(QStringLiteral("Quorvex"));
        settings.setValue(QStringLiteral("PWsize"), size());
        settings.setValue(QStringLiteral("PWpos"), pos());
        settings.setValue(QStringLiteral("PWsplitterState"), ui->splitter->saveState());
        settings.endGroup();
    }
    event->accept();
}
