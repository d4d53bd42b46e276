#include "mainwindow.h"

#include "fit/datasets/rawdata.h"

#include "action_hints.h"
#include "shortcut_commit.h"
#include "ui_mainwindow.h"

#include "widgets/caret_rest.h"
#include "widgets/settings_store.h"
#include "widgets/status_message.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QApplication>
#include <QDockWidget>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSurfaceFormat>
#include <QTimer>
#include <algorithm>

namespace {

// Qt's named colours in the order site rows take them.
std::vector<QColor> defaultColorList()
{
    const Qt::GlobalColor named[] = {Qt::blue,     Qt::red,         Qt::green,     Qt::yellow,
                                     Qt::cyan,     Qt::black,       Qt::magenta,   Qt::gray,
                                     Qt::darkRed,  Qt::darkBlue,    Qt::darkGreen, Qt::darkYellow,
                                     Qt::darkCyan, Qt::darkMagenta, Qt::darkGray};
    return std::vector<QColor>(std::begin(named), std::end(named));
}

const QChar phi(0x03c6), pi(0x03c0);

struct Column
{
    QString label, toolTip;
};

void setColumns(QTableWidget* table, const std::vector<Column>& columns)
{
    table->setColumnCount(int(columns.size()));
    for (int i = 0; i < int(columns.size()); ++i) {
        auto* item = new QTableWidgetItem(columns[std::size_t(i)].label);
        item->setToolTip(columns[std::size_t(i)].toolTip);
        table->setHorizontalHeaderItem(i, item);
    }
    table->setTabKeyNavigation(false);
}

const QString phaseFactorTip =
    QStringLiteral("magnetic phase factor (fraction of 2") + pi + QStringLiteral(")");

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ownedProject(std::make_unique<Project>()), project(*ownedProject),
      colorList(defaultColorList()), ui(new Ui::MainWindow)
{
    spaceGroupSymbols.valid = false;
    ui->setupUi(this);
    new statusmessage::Label(*this);
    wrapWideRows();
    boundDocks();
    settingsstore::setIdentity();
    readSettings();
    writeSettings(); // every key exists from the first run on

    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // The samples for this renderer are set once the window is on screen (showStructureView).
    format.setSamples(settings.multiSamples);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    QSurfaceFormat::setDefaultFormat(format);
    createStructureView(format);

    rebuildRecentFilesMenu();

    for (QAction* a : {ui->actionAnimated_docks, ui->actionNested_docks, ui->actionTabbed_docks,
                       ui->actionForce_tabbed_docks, ui->actionGrouped_dragging})
        connect(a, &QAction::toggled, this, &MainWindow::setDockOptions);
    for (QAction* a : tabPositionActions())
        connect(a, &QAction::toggled, this, &MainWindow::setDockOptions);

    for (QDockWidget* dock :
         {ui->dockWidget_symmetry, ui->dockWidget_atomicPositions, ui->dockWidget_magneticStructure,
          ui->dockWidget_geometry, ui->dockWidget_polarizationMatrix, ui->dockWidget_output})
        ui->menuWindows->addAction(dock->toggleViewAction());
    ui->menuWindows->addSeparator();
    connect(ui->menuWindows->addAction(tr("Gather open windows")), &QAction::triggered, this,
            &MainWindow::gatherOpenWindows);

    buildToolbarMenus();
    for (QToolBar* bar : toolBars()) {
        bar->installEventFilter(this);
        for (QAction* a : bar->actions())
            connect(a, &QAction::hovered, this, &MainWindow::setHoverIcon, Qt::UniqueConnection);
    }
    setIcons();

    // An idle window costs nothing: the carets stop blinking when nobody works (each blink composed the
    // whole window again through the 3-D view's OpenGL).
    caretrest::install();

    darkModeTimer = new QTimer(this);
    darkModeTimer->setSingleShot(true);
    darkModeTimer->setTimerType(Qt::PreciseTimer);
    connect(darkModeTimer, &QTimer::timeout, this, &MainWindow::checkTime);
    if (settings.autoDarkMode) setTimer();

    originChoiceBox = nullptr;
    const std::pair<QLabel*, QString> greek[] = {{ui->label_alpha, QString(QChar(0x03b1))},
                                                 {ui->label_beta, QString(QChar(0x03b2))},
                                                 {ui->label_gamma, QString(QChar(0x03b3))},
                                                 {ui->label_lambda, QString(QChar(0x03bb))},
                                                 {ui->label_theta, QStringLiteral("2") + QChar(0x03b8)},
                                                 {ui->label_omega, QString(QChar(0x03c9))},
                                                 {ui->label_chi, QString(QChar(0x03c7))},
                                                 {ui->label_phi, QString(phi)},
                                                 {ui->label_psi, QString(QChar(0x03c8))}};
    for (const auto& [label, letters] : greek)
        label->setText(letters + QStringLiteral(" ="));
    fitCaptionColumn();
    setIcons();
    connectHoverIcons();

    // The document's first phase starts from the k inputs and reads the instrument and UB in use.
    project.edit(
        [this](Project::Contents& m, ModelChange&, QString*) {
            MagMode* first = m.phases.front().get();
            first->propagationVector = Eigen::Vector3d(ui->kx->value(), ui->ky->value(), ui->kz->value());
            first->absorption.instrument = &settings.instrument;
            first->absorption.orientationMatrix = &m.orientationMatrix;
            return true;
        },
        nullptr, Project::Mark::Keep);

    colorList = defaultColorList();
    setColumns(ui->atomTable, {{"Atom", "Atom identifier"},
                               {"x", "fractional coordinate x"},
                               {"y", "fractional coordinate y"},
                               {"z", "fractional coordinate z"},
                               {"B", "isotropic temperature factor"},
                               {"occ", "site occupation factor"},
                               {"plot", "plot site in unit cell"},
                               {"color", "color"},
                               {"R", "atom size in plot"},
                               {"S", "spin scale in plot"},
                               {"label", "site label"}});
    setColumns(ui->spinTable, {{"Spin", "Spin identifier"},
                               {"Rx", "real x component"},
                               {"Ry", "real y component"},
                               {"Rz", "real z component"},
                               {"Ix", "imaginary x component"},
                               {"Iy", "imaginary y component"},
                               {"Iz", "imaginary z comopnent"},
                               {QString(phi), phaseFactorTip}});
    ui->atomTable->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->atomTable->verticalHeader(), &QHeaderView::customContextMenuRequested, this,
            &MainWindow::atomName_customContextMenuRequested);
    setUpSiteTable();
    setUpSpinTable();
    siteRowCount = 0;
    spinRowCount = 0;
    on_sitenum_valueChanged(1);
    setColumns(ui->symmetryTable, {{"x", "nuclear symmetry operator x"},
                                   {"y", "nuclear symmetry operator y"},
                                   {"z", "nuclear symmetry operator z"},
                                   {"u", "magnetic symmetry operator u"},
                                   {"v", "magnetic symmetry operator v"},
                                   {"w", "magnetic symmetry operator w"},
                                   {QString(phi), phaseFactorTip}});
    symopRowCount = 0;
    initStructureEditor();

    // Nothing to save, fit or show until a model exists; the apply step enables these.
    for (QAction* a : {ui->actionSave,
                       ui->actionSave_as,
                       ui->actionFit,
                       ui->actionBatch_fit,
                       ui->actionReflection_list,
                       ui->actionIntensity_map,
                       ui->actionSample_info,
                       ui->actionPowder_pattern,
                       ui->actionMagnetization_density_map,
                       ui->actionIrreps,
                       ui->actionMultipoles,
                       ui->actionBasis_vectors,
                       ui->actionMagnetic_structure_table,
                       ui->actionMagnetic_domains,
                       ui->actionBonds,
                       ui->actionMulti_q_structure,
                       ui->actionSpin_correlations,
                       ui->actionGuides_to_the_eye,
                       ui->actionPhase_transitions,
                       ui->actionCrystal_calculator,
                       ui->actionCif,
                       ui->actionMcif})
        a->setEnabled(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->pushButton, ui->detach, ui->box_amin, ui->box_amax, ui->box_bmin,
                                         ui->box_bmax, ui->box_cmin, ui->box_cmax, ui->perspective})
        w->setEnabled(false);
    ui->menuLaTeX_export->setEnabled(false);
    // Greyed-out actions say why in their tips; the menus that hold them show tips.
    for (QAction* a : {ui->actionMultiplication_table, ui->actionBasis_vector_table, ui->actionIrreps_table})
        a->setEnabled(false); // until the shown phase's representations are computed
    for (const QString& name : actionhints::explainedActions())
        if (QAction* a = explainedAction(name)) {
            explainedList.emplace_back(name, a);
            connect(a, &QAction::changed, this, &MainWindow::explainActions);
            for (QWidget* w : a->associatedWidgets())
                if (auto* menu = qobject_cast<QMenu*>(w)) menu->setToolTipsVisible(true);
        }
    // The reasons follow every edit (a fit's accept stores the pattern and results Batch fit waits for).
    connect(&project.notifier(), &ModelNotifier::changed, this, &MainWindow::followFitResults);
    explainActions();

    // One phase: the domains action and its toolbar entry lose the word "Phases".
    const QString domains = tr("Domains and twins");
    if (QAction* entry = toolbarEntryFor(ui->actionMagnetic_domains)) entry->setText(domains);
    ui->actionMagnetic_domains->setText(domains);

    ui->domnum->setMaximum(1);
    ui->modnum->setMaximum(1);

    ui->space_group->setFocus();
    markGroupEntry(false);

    createThemeShortcuts();
    shortcutcommit::install(this);
    setUpSpaceGroupPanel();
    setUpCellTransferMenus();
    setUpGeometryMenus();
    setUpSpinTableMenus();
    // What the panels wrote as they were set up is the fresh document's own: nothing to save yet.
    project.markSaved();
}

MagneticSuperSpaceGroups& MainWindow::magneticSuperSpaceGroups()
{
    if (!superSpaceTable) {
        superSpaceTable.emplace();
        superSpaceTable->magneticSpaceGroups = &magneticSpaceGroups;
    }
    return *superSpaceTable;
}

MainWindow::~MainWindow()
{
    // The tool windows read this window through its host: they go while it is whole.
    std::vector<QPointer<QWidget>> open;
    for (const auto& w : toolWindows.everyOpen())
        open.emplace_back(w.second);
    for (const QPointer<QWidget>& w : open)
        delete w.data();
    // The docks hide as the window goes: no share is measured for a window half taken down.
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        dock->disconnect(this);
    project.notifier().disconnect(this); // no reasons for actions being taken down
    destroyStructureView();
    delete ui;
}

// The four right-aligned captions of the Geometry dock form one column 28 pixels wide, and the angle
// captions beside them are at least 20 wide; the Greek captions ("2θ =", "ω =") need more at larger font
// sizes, so the column and the captions grow with the text (the column as one, so the inputs stay aligned).
void MainWindow::fitCaptionColumn()
{
    QFont font = QApplication::font();
    font.setPixelSize(int(settings.fontsize));
    const QFontMetrics metrics(font);
    const auto needs = [&metrics](const QLabel* l) { return metrics.horizontalAdvance(l->text()) + 6; };
    QLabel* column[] = {ui->label_lambda, ui->label_14, ui->label_12, ui->label_theta};
    int width = 28;
    for (QLabel* l : column)
        width = std::max(width, needs(l));
    for (QLabel* l : column)
        l->setFixedWidth(width);
    for (QLabel* l : {ui->label_omega, ui->label_chi, ui->label_phi})
        l->setMinimumWidth(std::max(needs(l), 20));
}

int MainWindow::currentPhase() const
{
    return ui->modnum->value() - 1;
}

