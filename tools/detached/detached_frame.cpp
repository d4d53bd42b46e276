/*
 * Builds a separate 3-D window whose controls decide what is drawn, while the model stays with the
 * host. The constructor fills the controls from the preferences and the main view, then connects
 * them; nothing is drawn until initialize() or a first change calls refresh(). Each refresh()
 * first fits the phase and domain numbers to the model's lists, then empties the scene and runs
 * plot() and magplot(). The phase is looked up by its id at each use, so no phase pointer is kept
 * between calls. Numbers set by the code itself are set with signals blocked, since a signal would
 * start another choice or drawing.
 */
#include "detached_frame.h"
#include "app/window_life.h"
#include "ui_detached_frame.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "view3d/glwidget.h"
#include "view3d/glwidget_export.h"
#include "view3d/scene_settings.h"
#include "view3d/view_controls.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"
#include "widgets/status_message.h"
#include "widgets/theme_notifier.h"
#include "widgets/window_place.h"
#include "widgets/window_room.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>
#include <array>

namespace {

using Toggle = DetachedFrame::Toggle;

// One row per toggle: its action, the preference it starts from and writes into the drawing's copy, and
// whether plot() (structure) or magplot() (magnetic) reads it.
struct ToggleRow
{
    Toggle toggle;
    // These are pointers to members: the row names the field and each use supplies the object, as
    // in ui->*r.action or s.*r.drawn.
    QAction* Ui::DetachedFrame::*action;
    bool App_settings::*preference;
    bool SceneSettings::*drawn;
    bool structure;
};

// Lookups go by the `toggle` value, so the order of the rows is free. A new Toggle needs a row
// here and a larger array size: without the row, toggle() gives null and isOn() false, and with
// the size raised but no row added, the last entry holds null member pointers that the loops would
// follow.
const std::array<ToggleRow, 17>& toggleRows()
{
    using U = Ui::DetachedFrame;
    using A = App_settings;
    using S = SceneSettings;
    static const std::array<ToggleRow, 17> rows = {{
        {Toggle::Atoms, &U::actionAtoms, &A::plotatoms, &S::plotatoms, true},
        {Toggle::ThermalEllipsoids, &U::actionThermal_ellipsoids, &A::plotellipsoids, &S::plotellipsoids, true},
        {Toggle::SplitSites, &U::actionSplit_sites, &A::plotSplitSites, &S::plotSplitSites, true},
        {Toggle::Bonds, &U::actionBonds, &A::plotBonds, &S::plotBonds, true},
        {Toggle::Polyhedra, &U::actionPolyhedra, &A::plotPolyhedra, &S::plotPolyhedra, true},
        {Toggle::Spins, &U::actionSpins, &A::plotspins, &S::plotspins, false},
        {Toggle::Envelopes, &U::actionEnvelopes, &A::plotenvelopes, &S::plotenvelopes, false},
        {Toggle::EnvelopeEdges, &U::actionEnvelope_edges, &A::plotEnvelopeEdges, &S::plotEnvelopeEdges, false},
        {Toggle::Multipoles, &U::actionMultipoles, &A::plotmps, &S::plotmps, false},
        {Toggle::LocalReferences, &U::actionLocal_references, &A::plotlocalrefs, &S::plotlocalrefs, false},
        {Toggle::CoordinateAxes, &U::actionCoordinate_axes, &A::plotCompass, &S::plotCompass, true},
        {Toggle::ColoredUnitCellEdges, &U::actionColored_unit_cell_edges, &A::plotColoredCell, &S::plotColoredCell,
         true},
        {Toggle::UnitCell, &U::actionUnit_cell, &A::plotUnitCell, &S::plotUnitCell, true},
        {Toggle::MultipleCells, &U::actionMultiple_cells, &A::plotMultipleCells, &S::plotMultipleCells, true},
        {Toggle::Legend, &U::actionLegend, &A::plotLegend, &S::plotLegend, true},
        {Toggle::GuidesToTheEye, &U::actionGuides_to_the_eye, &A::plotGTTE, &S::plotGTTE, true},
        {Toggle::AtomLabels, &U::actionAtom_labels, &A::plotAtomLabels, &S::plotAtomLabels, true},
    }};
    return rows;
}

} // namespace

// Works without a host too, then with default preferences, one phase number and the range 0 to 1
// on each axis.
DetachedFrame::DetachedFrame(QWidget* parent, detachedgeometry::Window which_, const QString& title)
    : QMainWindow(parent), host(appHostOf(parent)), ui(new Ui::DetachedFrame), which(which_)
{
    ui->setupUi(this);
    // Messages such as the spin window's pair range ran past the bar's end in one line at large fonts.
    new statusmessage::Label(*this);
    // The view's own colours follow the theme's frame and text colours.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this](const QString&, bool dark) {
        if (!host) return;
        const App_settings& s = host->preferences();
        setViewColours(dark ? s.darkFrame : s.lightFrame, dark ? s.darkText : s.lightText);
    });
    setWindowTitle(title);
    // followModel is virtual, so a subclass's override is what a model change reaches.
    if (host) windowlife::follow(this, host->modelNotifier(), &DetachedFrame::followModel);
    const App_settings* prefs = host ? &host->preferences() : nullptr;
    // p refers to this object when there is no host, so it has to live as long as p is used.
    const App_settings defaults;
    const App_settings& p = prefs ? *prefs : defaults;

    glWidget = makePreferredView(ui->bgrFrame, p, QStringLiteral("ucplot"));
    glWidget->setMinimumSize(320, viewLeast); // room for the structure and its legend; the box rows above take the rest
    placeView(ui->viewLayout, glWidget);
    notice = new QLabel(ui->centralwidget);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    notice->hide();
    ui->centralLayout->insertWidget(ui->centralLayout->indexOf(ui->bgrFrame), notice);

    glWidget->selectionEnabled = true;
    glWidget->statusBar = ui->statusbar;
    glWidget->perspectiveBox = ui->perspective;
    setViewColours(p.darkMode ? p.darkFrame : p.lightFrame, p.darkMode ? p.darkText : p.lightText);

    for (const ToggleRow& r : toggleRows())
        (ui->*r.action)->setChecked(p.*r.preference);
    // Bonds and polyhedra start switched on whatever the preferences say, so these lines must
    // follow the loop.
    ui->actionBonds->setChecked(true);
    ui->actionPolyhedra->setChecked(true);
    // Multiple cells is available only together with the unit cell; the handler of the unit cell
    // action below keeps the same rule afterwards.
    if (!ui->actionUnit_cell->isChecked()) {
        ui->actionMultiple_cells->setChecked(false);
        ui->actionMultiple_cells->setEnabled(false);
    }

    resolution = p.objectResolution;
    ui->objectResolution->setValue(resolution);

    const std::size_t phaseCount = host ? host->phaseList().size() : 0;
    // With no phases the upper bound would be -1, which std::clamp does not allow below a lower
    // bound of 0; the max turns it into 0.
    const int current = host ? std::clamp(host->currentPhase(), 0, std::max(0, int(phaseCount) - 1)) : 0;
    // Set before the domain box is filled, because domainCount() finds the phase through this id.
    if (phaseCount > 0) phaseId = host->phaseList()[std::size_t(current)]->id;
    {
        const QSignalBlocker quiet(ui->modnum);
        ui->modnum->setRange(1, std::max(1, host ? int(phaseCount) : 1));
        ui->modnum->setValue(current + 1);
    }
    {
        const QSignalBlocker quiet(ui->domnum);
        // Inside the constructor this virtual call reaches DetachedFrame's own domainCount(); a
        // subclass's override first counts at a later refresh() or hidePhaseNumber().
        ui->domnum->setRange(1, std::max(1, domainCount()));
        ui->domnum->setValue((host ? host->currentDomain() : 0) + 1);
    }

    const GLWidget* main = host ? host->structureViewWidget() : nullptr;
    const QCPRange ranges[3] = {main ? main->cellBoundaryA : QCPRange(0, 1), main ? main->cellBoundaryB : QCPRange(0, 1),
                                main ? main->cellBoundaryC : QCPRange(0, 1)};
    QDoubleSpinBox* ends[6] = {ui->box_amin, ui->box_amax, ui->box_bmin, ui->box_bmax, ui->box_cmin, ui->box_cmax};
    // Values go in before the limits that keep the two ends 0.01 apart: a range of 0 to 1 caps the
    // lower box at 0.99 and starts the upper one at 0.01.
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker lo(ends[2 * i]), hi(ends[2 * i + 1]);
        ends[2 * i]->setValue(ranges[i].lower);
        ends[2 * i + 1]->setValue(ranges[i].upper);
        ends[2 * i]->setMaximum(ranges[i].upper - 0.01);
        ends[2 * i + 1]->setMinimum(ranges[i].lower + 0.01);
    }
    // Taken from the ranges and not read back from the boxes, which round to their number of
    // decimals.
    glWidget->cellBoundaryA = ranges[0];
    glWidget->cellBoundaryB = ranges[1];
    glWidget->cellBoundaryC = ranges[2];

    // The window's least size, the view's share in it, is known before the stored or first-run size is fitted.
    ensurePolished();
    keepViewShare();
    if (layout()) layout()->activate();
    detachedgeometry::restore(*this, which);

    // triggered comes from the user's action and not from setChecked(), so the code can set
    // toggles without causing a drawing.
    for (const ToggleRow& r : toggleRows()) {
        if (r.toggle == Toggle::UnitCell) continue;
        connect(ui->*r.action, &QAction::triggered, this, [this] { refresh(); });
    }
    connect(ui->actionUnit_cell, &QAction::triggered, this, [this](bool checked) {
        // Switched off before refresh(), so one drawing shows both changes; setChecked() emits no
        // triggered and adds no second one.
        if (!checked) ui->actionMultiple_cells->setChecked(false);
        ui->actionMultiple_cells->setEnabled(checked);
        refresh();
    });
    for (int end = 0; end < 6; ++end)
        connect(ends[end], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, end](double v) { setBoxEnd(end, v); });
    // The number is not stored anywhere: domainIndex() reads the box when magplot() draws.
    connect(ui->domnum, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { refresh(); });
    connect(ui->modnum, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int n) { choosePhase(n); });
    // With its phase gone the box may already show the number wanted: Enter takes it.
    connect(ui->modnum, &QSpinBox::editingFinished, this, [this] {
        if (!boundPhase()) choosePhase(ui->modnum->value());
    });
    connect(ui->perspective, &QComboBox::currentTextChanged, this, [this](const QString& t) { viewAlong(t); });
    connect(ui->objectResolution, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        resolution = v;
        refresh();
    });
    connect(ui->bonds, &QPushButton::clicked, this, [this] {
        if (host) host->openBondsWindow();
    });
    connect(ui->export_2, &QPushButton::clicked, this, [this] {
        QString name;
        int zoom = 1;
        // A cancelled dialog ends here without a message.
        if (!viewexport::askTarget(this, host ? host->openDirectory() : QString(), &name, &zoom)) return;
        QString why;
        if (!exportPicture(name, zoom, &why) && !why.isEmpty()) messages::warn(this, why);
    });
}

DetachedFrame::~DetachedFrame()
{
    // The lists and the scene are emptied while the view still exists. Deleting ui frees only the
    // structure of pointers; the widgets are children of the window and go with the base class.
    glWidget->clearSelectionLists();
    glWidget->scene.deleteAllActors();
    delete ui;
}

QAction* DetachedFrame::toggle(Toggle t) const
{
    for (const ToggleRow& r : toggleRows())
        if (r.toggle == t) return ui->*r.action;
    return nullptr;
}

bool DetachedFrame::isOn(Toggle t) const
{
    const QAction* a = toggle(t);
    return a && a->isChecked();
}

// Three cases: a window without a phase number takes the first phase and ignores phaseId;
// otherwise the list is searched for the id; with no match the result is null. If phase 1 is
// deleted, a window bound to phase 3 still finds its phase, now at place 2. Ask again after a
// model change instead of keeping the pointer.
const MagMode* DetachedFrame::boundPhase() const
{
    if (!host || host->phaseList().empty()) return nullptr;
    if (!phaseNumberShown) return host->phaseList().front();
    for (const MagMode* p : host->phaseList())
        if (p && p->id == phaseId) return p;
    return nullptr;
}

int DetachedFrame::domainIndex() const
{
    // The box may still hold a number from a longer list: 5 with three domains gives index 2. The
    // inner max keeps the bounds valid even if an override of domainCount() returns 0.
    return std::clamp(ui->domnum->value() - 1, 0, std::max(0, domainCount() - 1));
}

int DetachedFrame::domainCount() const
{
    const MagMode* p = boundPhase();
    // At least 1, also without a phase or with an empty domain list, so the box keeps a valid
    // range starting at 1.
    return p ? std::max(1, int(p->magneticDomains.size())) : 1;
}

QString DetachedFrame::noticeText() const
{
    // isHidden() tells whether the label itself was hidden, so the text is also found while the
    // window is not on screen; isVisible() would be false then.
    return notice->isHidden() ? QString() : notice->text();
}

void DetachedFrame::setViewColours(const QColor& background, const QColor& text)
{
    glWidget->setClearcolor(background);
    glWidget->textColor = text;
    glWidget->update();
}

// Only the rows marked `structure` are overwritten; the magnetic fields keep the values of the
// preferences. magneticSettings() does the reverse. Both work on a copy, so the host's preferences
// stay as they are.
SceneSettings DetachedFrame::structureSettings() const
{
    SceneSettings s = host ? sceneSettings(host->preferences()) : SceneSettings();
    for (const ToggleRow& r : toggleRows())
        if (r.structure) s.*r.drawn = (ui->*r.action)->isChecked();
    s.objectResolution = resolution;
    return s;
}

SceneSettings DetachedFrame::magneticSettings() const
{
    SceneSettings s = host ? sceneSettings(host->preferences()) : SceneSettings();
    for (const ToggleRow& r : toggleRows())
        if (!r.structure) s.*r.drawn = (ui->*r.action)->isChecked();
    s.objectResolution = resolution;
    return s;
}

void DetachedFrame::plot()
{
    const MagMode* p = boundPhase();
    if (!p || p->cellAtoms.empty()) return; // a phase never applied has nothing to draw
    glWidget->fillBoxNuclear(*p, structureSettings());
}

void DetachedFrame::magplot()
{
    const MagMode* p = boundPhase();
    if (!p || p->cellAtoms.empty()) return;
    glWidget->fillBoxMagnetic(*p, domainIndex(), magneticSettings());
}

void DetachedFrame::draw()
{
    // The scene is emptied even if no phase is bound; plot() and magplot() then return at once and
    // the view stays empty under the notice. Neither of them clears the scene, so both drawings
    // add up.
    glWidget->scene.deleteAllActors();
    glWidget->reorderRequested = true;
    glWidget->clearSelectionLists();
    plot();
    magplot();
    glWidget->update();
}

// The kind of change is not looked at: each one leads to a full drawing.
void DetachedFrame::followModel(const ModelChange&) { refresh(); }

void DetachedFrame::keepViewShare()
{
    // The heights they ask for, not those a form's cap gives them before the window opens: the share is
    // then the same before and after the caps follow the font, and the window is sized once.
    const auto taken = [](const QWidget* w) { return w && !w->isHidden() ? w->sizeHint().height() : 0; };
    int rest = taken(ui->menubar) + taken(ui->statusbar);
    const QMargins around = ui->centralLayout->contentsMargins();
    rest += around.top() + around.bottom();
    // A hidden row takes neither height nor spacing, so showing the notice changes the sum.
    for (const QWidget* above : {static_cast<QWidget*>(notice), static_cast<QWidget*>(ui->styledFrame),
                                 static_cast<QWidget*>(ui->styledFrame2)})
        if (above && !above->isHidden()) rest += taken(above) + std::max(0, ui->centralLayout->spacing());
    const QMargins inside = ui->viewLayout->contentsMargins();
    rest += 2 * ui->bgrFrame->frameWidth() + inside.top() + inside.bottom();
    // Half of the rest, rounded up, gives the view a third of the whole: a rest of 500 asks for
    // 250 of 750. Below 320 the fixed minimum of 160 is the larger one.
    const int least = std::max(viewLeast, (rest + 1) / 2);
    // Set only on a real change, since a new minimum height brings another layout request, which
    // comes back here through event().
    if (glWidget->minimumHeight() != least) glWidget->setMinimumHeight(least);
}

bool DetachedFrame::event(QEvent* event)
{
    // The rows above the view grow with the font and with what they show: the view's share follows.
    const QEvent::Type t = event->type();
    // Such events can arrive while setupUi() is still running, before glWidget exists.
    if (glWidget && ui && (t == QEvent::LayoutRequest || t == QEvent::FontChange || t == QEvent::StyleChange))
        keepViewShare();
    const bool done = QMainWindow::event(event);
    // A note in the status bar after the contents went into a scroll area: the area's bound leaves room
    // for the bar's new height at once, not a few passes later with the frame past the screen meanwhile.
    if (t == QEvent::LayoutRequest && isVisible() && windowroom::scrolls(*this)) {
        const QSize least = minimumSizeHint().expandedTo(minimumSize());
        // Fitting the window can itself cause layout requests. Remembering the least size already
        // handled ends that round, and the window is not moved again for the same size.
        if (least != refittedLeast) {
            refittedLeast = least;
            windowroom::wholeOnScreen(*this);
            windowplace::keepOnScreen(*this);
        }
    }
    return done;
}

void DetachedFrame::refresh()
{
    // Comes first so that the domain number is within the bound phase's range when magplot() reads
    // it.
    keepNumbersInLists();
    draw();
}

// Call it once the window has its size: with a width or height of 0 the zoom is left alone, though
// the drawing is still made.
void DetachedFrame::initialize()
{
    if (host) glWidget->setViewRotation(host->structureRotation());
    const GLWidget* main = host ? host->structureViewWidget() : nullptr;
    const int w = glWidget->width(), h = glWidget->height();
    if (main && w > 0 && h > 0) {
        const GLWidget::Box b = main->getbox();
        // Takes the vertical limits from the main view and derives the horizontal ones from this
        // view's shape, so the scale is equal both ways: limits of -10 and 10 in a view of 400 by
        // 200 give -20 and 20 across.
        if (b[3] > b[2]) glWidget->setZoom(w * b[2] / h, w * b[3] / h, b[2], b[3], -100, 100);
    }
    refresh();
}

void DetachedFrame::keepNumbersInLists()
{
    const MagMode* p = boundPhase();
    if (phaseNumberShown && host) {
        const PhaseView phases = host->phaseList();
        // Lowering the maximum can change the value. Unblocked, that would call choosePhase() and
        // bind the window to whichever phase now has that number, resetting the domain as well.
        const QSignalBlocker quiet(ui->modnum);
        ui->modnum->setMaximum(std::max(1, int(phases.size())));
        // Moves the number to the bound phase's present place. With the phase gone nothing
        // matches, and the box keeps its number, limited to the new maximum.
        for (std::size_t i = 0; i < phases.size(); ++i)
            if (phases[i] == p) ui->modnum->setValue(int(i) + 1);
    }
    // A domain number above the new maximum drops to it silently; its signal would call refresh()
    // again from within refresh().
    const QSignalBlocker quiet(ui->domnum);
    ui->domnum->setMaximum(std::max(1, domainCount()));
    if (p) {
        notice->hide();
        notice->clear();
    } else {
        notice->setText(tr("The phase this window showed has been deleted in the main window; choose a phase "
                           "number to show another."));
        notice->show();
    }
}

void DetachedFrame::choosePhase(int number)
{
    if (!host) return;
    const PhaseView phases = host->phaseList();
    const int index = number - 1;
    // A number outside the list leaves the present binding as it is.
    if (index < 0 || index >= int(phases.size())) return;
    // The id is set before phaseChosen(), whose domain limit depends on the newly bound phase.
    phaseId = phases[std::size_t(index)]->id;
    phaseChosen(index);
    refresh();
}

void DetachedFrame::phaseChosen(int)
{
    const QSignalBlocker quiet(ui->domnum);
    // 1 is valid for any phase, so it can be set before the new limit. The signal is blocked
    // because choosePhase() draws afterwards.
    ui->domnum->setValue(1);
    ui->domnum->setMaximum(std::max(1, domainCount()));
}

void DetachedFrame::hidePhaseNumber()
{
    // Cleared first: boundPhase() now returns the first phase, and the domain limit below is
    // counted for that one. Nothing is drawn here.
    phaseNumberShown = false;
    ui->modnum->hide();
    ui->mode_label->hide();
    const QSignalBlocker quiet(ui->domnum);
    ui->domnum->setMaximum(std::max(1, domainCount()));
}

void DetachedFrame::setBoxEnd(int end, double value)
{
    QCPRange* ranges[3] = {&glWidget->cellBoundaryA, &glWidget->cellBoundaryB, &glWidget->cellBoundaryC};
    // `end` counts a min, a max, b min, b max, c min, c max: half of it is the axis and an odd
    // number is the upper end, so 3 is the upper end of b.
    QCPRange& r = *ranges[end / 2];
    (end % 2 ? r.upper : r.lower) = value;
    const viewcontrols::CellRange range = {glWidget->cellBoundaryA.lower, glWidget->cellBoundaryA.upper,
                                           glWidget->cellBoundaryB.lower, glWidget->cellBoundaryB.upper,
                                           glWidget->cellBoundaryC.lower, glWidget->cellBoundaryC.upper};
    // When no box comes back for this range, the view keeps its present one and only the contents
    // are drawn again.
    if (const auto box = viewcontrols::cellRangeBox(range, glWidget->a, glWidget->b, glWidget->c, glWidget->width(),
                                                    glWidget->height()))
        glWidget->setbox(box->xmin, box->xmax, box->ymin, box->ymax, box->zmin, box->zmax);
    refresh();
    QDoubleSpinBox* ends[6] = {ui->box_amin, ui->box_amax, ui->box_bmin, ui->box_bmax, ui->box_cmin, ui->box_cmax};
    // The partner box gets its new limit, so the range cannot become empty: a lower end of 0.5
    // lets the upper one go down to 0.51.
    if (end % 2)
        ends[end - 1]->setMaximum(value - 0.01);
    else
        ends[end + 1]->setMinimum(value + 0.01);
}

// Turns the view along a cell direction, or back to the user's own rotation for "custom".
// `perspective` holds the last choice that took effect and tells whether the present rotation is
// the one to remember.
void DetachedFrame::viewAlong(const QString& text)
{
    const QString custom = QStringLiteral("custom");
    Eigen::Matrix3d r = customRotation;
    if (text != custom) {
        const GLWidget& v = *glWidget;
        const std::pair<const char*, Eigen::Vector3d> directions[] = {
            {"a", v.cellA}, {"b", v.cellB}, {"c", v.cellC}, {"a*", v.cellAStar}, {"b*", v.cellBStar}, {"c*", v.cellCStar}};
        // A flag beside the matrix: an optional of it kept here trips the optimiser's uninitialised-use warning.
        Eigen::Matrix3d along = Eigen::Matrix3d::Identity();
        bool found = false;
        for (const auto& [name, d] : directions)
            if (text == QLatin1String(name))
                if (const std::optional<Eigen::Matrix3d> rotation = viewcontrols::viewAlongRotation(d, v.cellCStar)) {
                    along = *rotation;
                    found = true;
                }
        if (!found) return; // no cell drawn yet: the view stays as it is
        // Saved only when leaving "custom"; going from a to b would otherwise replace the user's
        // rotation with the view along a.
        if (perspective == custom) customRotation = glWidget->trackball.rotationMatrix.linear();
        r = along;
    }
    perspective = text;
    glWidget->reorderRequested = true;
    glWidget->setViewRotation(r);
    glWidget->update();
}

bool DetachedFrame::exportPicture(const QString& fileName, int zoom, QString* why)
{
    if (glWidget->width() <= 0 || glWidget->height() <= 0) {
        if (why) *why = tr("The view has no size; show the window before exporting.");
        return false;
    }
    const App_settings defaults;
    const App_settings& p = host ? host->preferences() : defaults;
    viewexport::Texts texts;
    // The texts follow this window's toggles, while p supplies the other preferences.
    texts.atomLabels = isOn(Toggle::AtomLabels);
    texts.axes = isOn(Toggle::CoordinateAxes);
    texts.legend = isOn(Toggle::Legend);
    const windowlife::Calculation hold(*this); // the view drawn is this window's
    // The callback refers to `hold`, which lives until exportView() has returned.
    return viewexport::exportView(this, *glWidget, p, texts, fileName, zoom, why, nullptr,
                                  [&hold] { return hold.stopAsked(); });
}

void DetachedFrame::closeEvent(QCloseEvent* event)
{
    // The geometry is stored while the window still has it, before the host drops its record of
    // the window.
    detachedgeometry::store(*this, which);
    if (host) host->forgetToolWindow(this);
    event->accept();
}

void DetachedFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        // close() goes through closeEvent(), so Escape stores the geometry and tells the host as
        // well.
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
