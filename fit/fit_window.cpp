/*
 * Builds the fit window around a private copy of the main window's model, wires its editors, and
 * carries an accept or a close back through the host. build() opens the session early, since later
 * steps read its phases, then fills the fields and connects their signals. Edits end in
 * parameters_changed, onpatternValueChanged or on_MPparameterChanged, depending on the list that
 * names the widget. acceptResults writes the copies into the live model once stale copies and
 * batch results are settled; takeUpModel goes the other way and replaces the copies. Closing asks
 * about held work and unsaved results before it drops the session.
 */
#include "fit_window.h"
#include "fit_run.h"
#include "pattern_panel_calc.h"

#include "fit_layout.h"
#include "fit_theme.h"
#include "fit_wiring.h"
#include "fitbaniso_window.h"
#include "fit/datasets/weights.h"
#include "picking_rules.h"
#include "ui_fit_window.h"
#include "viewcorrelations_window.h"
#include "viewresults.h"

#include "app/document/model_change.h"
#include "app/snapshot_notice.h"
#include "app/window_life.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/model_replaced.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "view3d/glwidget.h"
#include "widgets/theme_notifier.h"
#include "widgets/file_question.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>
#include <qcustomplot.h>

namespace {

const QChar kLambda(0x03bb), kTheta(0x03b8), kPhi(0x03c6), kChi(0x03c7), kAlpha(0x03b1), kBeta(0x03b2),
    kGamma(0x03b3), kEta(0x03b7), kDelta(0x0394), kMu(0x03bc), kPi(0x03c0);

// The signal each kind of parameter widget reports an edit with.
const char* editSignal(QObject* w)
{
    // These are string-based signatures, so one connect call serves widgets of different classes.
    // Any other kind of widget gives nullptr, which wire() takes as "nothing to connect".
    if (qobject_cast<QDoubleSpinBox*>(w)) return SIGNAL(valueChanged(double));
    if (qobject_cast<QSpinBox*>(w)) return SIGNAL(valueChanged(int));
    if (qobject_cast<QCheckBox*>(w)) return SIGNAL(stateChanged(int));
    if (qobject_cast<QComboBox*>(w)) return SIGNAL(currentIndexChanged(int));
    return nullptr;
}

void setHeaders(QTableWidget* table, const QStringList& texts, const QStringList& tips)
{
    table->setColumnCount(texts.size());
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        // The list of tips may be shorter than the texts, or empty as for the background table:
        // value(c) then gives an empty string instead of running past the end.
        item->setToolTip(tips.value(c));
        table->setHorizontalHeaderItem(c, item);
    }
}

QWidget* centredCell(std::initializer_list<QWidget*> widgets)
{
    // The cell has no parent yet. The table takes it over in setCellWidget, and the layout makes
    // the given widgets children of the cell, so they are destroyed along with it.
    auto* cell = new QWidget;
    auto* lay = new QHBoxLayout(cell);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    for (QWidget* w : widgets)
        lay->addWidget(w);
    return cell;
}

int tabIndexOf(QTabWidget* tabs, const QString& text)
{
    int found = -1; // the last match wins
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == text) found = i;
    return found;
}

QWidget* takeTab(QTabWidget* tabs, const QString& text)
{
    const int i = tabIndexOf(tabs, text);
    if (i < 0) return nullptr;
    // The page has to be fetched before removeTab, which takes it out of the tab widget without
    // deleting it. The widgets on it therefore stay usable through ui, and the caller can put the
    // page back later.
    QWidget* page = tabs->widget(i);
    tabs->removeTab(i);
    return page;
}

} // namespace

Fit_window::Fit_window(QWidget* parent, std::unique_ptr<FitHost> fitHost)
    : QDialog(parent), ui(new Ui::Fit_window), host(std::move(fitHost))
{
    // A model too large to copy, or tables too large to fill, throws std::bad_alloc out of here: the
    // launcher says so, and the window's widgets go with it.
    try {
        build();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so ui is freed here
        // by hand. The child widgets are destroyed by the QDialog base.
        delete ui;
        throw;
    }
}

void Fit_window::build()
{
    // The order of the steps matters. setupUi comes before the index of form children, which the
    // look-ups by name depend on; the session comes before anything that reads the phases; the
    // data sets come before the weights, because a kind without data holds no weight; and
    // connect_signals comes after the fields are filled, so that filling them does not count as an
    // edit.
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this](const QString& colour, bool dark) {
        setStylesheet(colour, dark);
        themeViewers(colour, dark);
    });
    indexFormChildren();
    notice = new SnapshotNotice(this);
    notice->text()->setText(tr("The model has changed since this window took its copies: a run refines the "
                               "model as it was, and Accept writes it back over the change."));
    notice->reloadButton()->setText(tr("Take up the model"));
    // A host may have no notifier; the window then never learns of changes made to the model
    // behind it. With one, only changes to the phase list or to a phase's content count as a
    // reason to show the notice.
    if (ModelNotifier* n = host->modelNotifier())
        notice->watch(*n, [](const ModelChange& c) {
            return c.has(ModelChange::PhaseList) || c.has(ModelChange::PhaseContent);
        });
    connect(notice, &SnapshotNotice::reloadRequested, this, &Fit_window::takeUpModel);
    openSession();
    buildDensityView();
    ui->label_scale->setText(QStringLiteral("Scale factor and ") + kLambda + QStringLiteral("/2:"));
    buildFormFactorPlot();
    ui->loadedFlis->hide();
    ui->loadedInts->hide();
    ui->loadedPatterns->hide();
    // The corrected-data button and the on-the-fly switch are kept (hidden and disabled) rather than
    // deleted, so code that reaches them later never meets a freed widget.
    ui->viewCorrected->setEnabled(false);
    ui->viewCorrected->hide();
    // The on-the-fly switch is locked when the first phase has no absorption planes. Here and
    // below, the session must hold at least one phase, since front() is read without a test.
    if (session->phases().front()->absorption.planes.empty()) {
        ui->ontheflyAbsorption->setEnabled(false);
        ui->ontheflyAbsorption->hide();
    }
    darkMode = host->preferences().darkMode;
    ui->splitter->setSizes({400, 800});
    ui->verticalSplitter->setSizes({100, 400});
    buildPhaseRows();
    buildTableHeaders();
    collectConstraintRows();
    const MagMode* first = session->phases().front();
    // A phase without stored lists starts from a scale of 1 and a lambda/2 ratio of 0, the values
    // that leave intensities as calculated.
    ui->scale->setValue(first->scale.empty() ? 1.0 : first->scale.front());
    ui->L2ratio->setValue(first->lambdaHalf.empty() ? 0.0 : first->lambdaHalf.front());
    // The form's own fields become entry 0 of four parallel lists. connect_signals walks them by
    // the length of scaleFactors, so an entry added to one list has to be added to the other three
    // as well.
    scaleFactors = {ui->scale};
    scaleFactorFits = {ui->scale_fit};
    lambdaHalfRatios = {ui->L2ratio};
    lambdaHalfRatioFits = {ui->L2ratio_fit};
    setNoDataState();
    buildWeightsTriangle();
    setLabelTexts();
    connect_patternSignals(true);
    ui->viewcell->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->viewres, ui->viewCorr, ui->fitPlotType,
                                                      ui->exportgraph, ui->acceptButton, ui->undoButton})
        w->setEnabled(false);
    showExportState();
    takeOutTabs();
    buildPlots();
    setPlotButtons();
    buildPatternTables();
    setUpDataSets();
    // All three file dialogs begin in the host's folder.
    lastFliFile = lastIntFile = lastPatternFile = host->openDirectory();
    reloadStoredDataSets();
    ui->scrollArea->setMinimumWidth(475);
    showFirstPhase();
    showStoredWeights();
    applyStoredSwitches();
    // The tables' locks, the weight rule among them, come with the first phase shown.
    setupParameterTabs();
    connect_signals(true);
    connect_MPsignals(true);
    // Nothing has been fitted yet, so there are no results to save and closing at once asks no
    // question about them.
    setupChanged = resultsSaved = true;
    restoreLayout();
    showStoredPatterns();
    showHandedBackWeights();
    setUpFitRun();
}

Fit_window::~Fit_window()
{
    // Its viewers and the data reduction read it through their hosts: they go while it is whole.
    windowlife::deleteChildWindows(*this);
    delete ui;
}

// ---- construction steps

// The copies of the main window's model. A stored pattern whose file has moved is asked for; one the
// user does not find again stays out of the fit and is handed back unchanged by an accept.
void Fit_window::openSession()
{
    // Each stored pattern ends in one of three ways: its file exists and it is simply copied, it
    // is found again and listed in relocated, or its index goes into unloaded.
    const std::vector<const PowderPattern*> stored = host->patterns();
    std::vector<std::size_t> unloaded;
    std::vector<std::pair<std::size_t, std::unique_ptr<PowderPattern>>> relocated;
    QString start = host->openDirectory();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (QFile::exists(stored[i]->file)) continue;
        QMessageBox::critical(this, tr("Error"), tr("Could not open file %1: it does not exist.").arg(stored[i]->file));
        const QString chosen = fileQuestion.open(this, tr("Open powder pattern"), start,
                                                 tr("TK and Quorvex patterns (*.dat *.qvx *.gss)"));
        // A cancelled dialog returns an empty name. That is treated like a file that could not be
        // read: fresh stays null and the pattern is left out of the fit.
        auto fresh = chosen.isEmpty() ? nullptr : std::make_unique<PowderPattern>(chosen, stored[i]->type);
        if (fresh && fresh->fileError) {
            QMessageBox::critical(this, tr("Error"), patternpanel::readFailure(*fresh));
            fresh.reset();
        }
        if (!fresh) {
            unloaded.push_back(i);
            continue;
        }
        const QString notice = patternpanel::readNotice(*fresh);
        if (!notice.isEmpty()) messages::warn(this, notice);
        // The next missing pattern is asked for starting from the file just found, since files
        // that moved together tend to lie together.
        start = chosen;
        relocated.emplace_back(i, std::move(fresh));
    }
    session = std::make_unique<fitsession::Session>(host->phases(), stored, host->storedSetup(), unloaded);
    for (auto& [i, fresh] : relocated) {
        // The session's patterns() leaves out the unloaded ones, so an index into the stored list
        // has to be lowered by the number of unloaded patterns before it. With unloaded {0, 2},
        // stored pattern 3 has two before it and is working pattern 1. The new data go into that
        // copy, and the main window's pattern stays as it was.
        const auto before =
            std::count_if(unloaded.begin(), unloaded.end(), [i = i](std::size_t u) { return u < i; });
        fitsession::takeMeasuredData(*session->patterns()[i - std::size_t(before)], *fresh);
    }
}

void Fit_window::buildDensityView()
{
    multipoleView = makePreferredView(ui->tab_multipoles, host->preferences(), QStringLiteral("widget"));
    multipoleView->setMinimumSize(280, 280);
    placeView(ui->mpLayout, multipoleView);
    // A cubic cell with unit edges gives the view a valid geometry from the start.
    multipoleView->setcell(1, 1, 1, 90, 90, 90);
}

void Fit_window::buildFormFactorPlot()
{
    CustomPlotZoom* p = ui->ffplot;
    const App_settings& s = host->preferences();
    for (int i = 0; i < 3; ++i)
        p->addGraph();
    p->xAxis->setLabel(QStringLiteral("sin(theta)/lambda"));
    p->yAxis->setLabel(QStringLiteral("magnetic form factor"));
    p->xAxis->setRange(0, 1.05);
    p->yAxis->setRange(0, 1.05);
    p->xAxis2->setVisible(true);
    p->yAxis2->setVisible(true);
    p->xAxis2->setTicks(false);
    p->yAxis2->setTicks(false);
    // Fixed texts at fixed positions, so the labels stay these six. One sub-tick falls between two
    // neighbours, at 0.1, 0.3 and so on.
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    const double at[] = {0, 0.2, 0.4, 0.6, 0.8, 1.0};
    const char* text[] = {"0.0", "0.2", "0.4", "0.6", "0.8", "1"};
    for (int i = 0; i < 6; ++i)
        ticker->addTick(at[i], QString::fromLatin1(text[i]));
    ticker->setSubTickCount(1);
    p->xAxis->setTicker(ticker);
    p->setZoomMode(true);
    p->setDataInspectionMode(true);
    p->plotType = QStringLiteral("xy");
    // The starting ranges are stored after setRange has run, so that the copies hold 0 to 1.05 and
    // not the plot's default range.
    p->xAxisRange = p->xAxis->range();
    p->yAxisRange = p->yAxis->range();
    p->xAxis2Range = p->xAxis2->range();
    p->yAxis2Range = p->yAxis2->range();
    QFont f = font();
    f.setPointSize(s.axisLabelFontSize);
    p->xAxis->setLabelFont(f);
    p->yAxis->setLabelFont(f);
    f.setPointSize(s.tickLabelFontSize);
    p->xAxis->setTickLabelFont(f);
    p->yAxis->setTickLabelFont(f);
    f.setPointSize(s.plotLegendFontSize);
    p->legend->setFont(f);
    p->labelFontSize = s.toolTipFontSize;
}

void Fit_window::buildPhaseRows()
{
    const auto& phases = session->phases();
    const int n = int(phases.size());
    // Adding the first item to an empty combo box moves its current index from -1 to 0. The
    // blockers keep that, and the setCurrentIndex calls below, from reaching the slots before the
    // window is complete.
    const QSignalBlocker b1(ui->selectedPhase), b2(ui->patternPhase);
    for (int i = 1; i <= n; ++i) {
        ui->selectedPhase->addItem(QStringLiteral("phase %1").arg(i));
        ui->patternPhase->addItem(QStringLiteral("phase %1").arg(i));
    }
    if (n == 1) {
        takeTab(ui->tabWidget, QStringLiteral("Phases"));
        placeholderOwner = std::make_unique<QWidget>();
        phaseLabels = {new QLabel(placeholderOwner.get())};
        auto* volume = new CustomDoubleSpinBox(placeholderOwner.get());
        volume->setValue(1.0);
        phaseVolume = {volume};
        phaseVolumeFit = {new QCheckBox(placeholderOwner.get())};
        currentPhase = 0;
        return;
    }
    // The main window's index is clamped into the copies' range: with three phases, -1 becomes 0
    // and 5 becomes 2.
    currentPhase = std::clamp(host->currentPhase(), 0, n - 1);
    ui->selectedPhase->setCurrentIndex(currentPhase);
    ui->patternPhase->setCurrentIndex(currentPhase);
    QTableWidget* t = ui->phaseTable;
    setHeaders(t, {QStringLiteral("phase"), QStringLiteral("volume")},
               {QStringLiteral("phase"), QStringLiteral("volume")});
    t->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        t->setVerticalHeaderItem(i, new QTableWidgetItem(QStringLiteral("P%1").arg(i + 1)));
        QString formula;
        phases[std::size_t(i)]->getStoichiometry(QStringLiteral("nuc"), formula, QStringLiteral("html"));
        auto* label = new QLabel(formula);
        label->setMinimumWidth(10);
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        t->setCellWidget(i, 0, centredCell({label}));
        phaseLabels.push_back(label);
        auto* volume = new CustomDoubleSpinBox;
        volume->setMinimumWidth(10);
        volume->setMaximumWidth(50);
        // Range and decimals are set before the value, because a spin box rounds and clamps what
        // it is given. At the usual two decimals a fraction of 0.125 would lose its last digit.
        // The step of 0 keeps the wheel and the arrow keys from changing it.
        volume->setRange(0, 1);
        volume->setDecimals(3);
        volume->setSingleStep(0);
        volume->setAlignment(Qt::AlignCenter);
        volume->setButtonSymbols(QAbstractSpinBox::NoButtons);
        volume->setValue(phases[std::size_t(i)]->volumeFraction);
        auto* flag = new QCheckBox;
        // The first phase's fraction and its flag are locked. "check all" on the column passes
        // over the flag too, because setChecks leaves disabled boxes alone.
        if (i == 0) {
            volume->setEnabled(false);
            flag->setEnabled(false);
        }
        t->setCellWidget(i, 1, centredCell({volume, flag}));
        phaseVolume.push_back(volume);
        phaseVolumeFit.push_back(flag);
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The table shows at most four rows and scrolls beyond that. With a header of 24 and rows of
    // 30 pixels, two phases give 24 + 60 + 2 = 86 and six phases give 24 + 120 + 2 = 146.
    const int h = t->horizontalHeader()->height() + std::min(n, 4) * t->rowHeight(0) + 2;
    t->setMinimumHeight(h);
    t->setMaximumHeight(h);
}

void Fit_window::buildTableHeaders()
{
    setHeaders(ui->atomFitTable, {"Atom", "x", "y", "z", "B", "occ"},
               {"Atom identifier", "fractional coordinate x", "fractional coordinate y",
                "fractional coordinate z", "isotropic temperature factor", "site occupation factor"});
    setHeaders(ui->spinFitTable, {"Spin", "Rx", "Ry", "Rz", "Ix", "Iy", "Iz", QString(kPhi)},
               {"Spin identifier", "real x component", "real y component", "real z component",
                "imaginary x component", "imaginary y component", "imaginary z component",
                QStringLiteral("magnetic phase factor (fraction of 2") + kPi + QStringLiteral(")")});
    // The header menu finds the populations by column number 2 here and in the twin table, and the
    // background counts by column 1. Moving a column means changing
    // onTableCustomHHeaderContextMenuRequested as well.
    setHeaders(ui->domainTable, {"Domain", "Symmetry", "population"},
               {"Domain", "Symmetry operator, time inversion, complex conjugate, q-domain", "population"});
    setHeaders(ui->twinTable, {"Twin", "Symmetry", "population"},
               {"Twin", "matrix relating the twins' (hkl)", "population"});
    setHeaders(ui->bgrTable, {QString(kTheta).prepend(QLatin1Char('2')), "counts"}, {});
    setHeaders(ui->exclTable,
               {QStringLiteral("2") + kTheta + QStringLiteral("min"),
                QStringLiteral("2") + kTheta + QStringLiteral("max")},
               {});
    // The excluded-regions table is left out, as it has no refine flags to check. The phase
    // table's headers were set in buildPhaseRows, if there is more than one phase.
    for (QTableWidget* t :
         {ui->atomFitTable, ui->spinFitTable, ui->domainTable, ui->twinTable, ui->phaseTable, ui->bgrTable}) {
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        t->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(t->horizontalHeader(), &QWidget::customContextMenuRequested, this,
                &Fit_window::onTableCustomHHeaderContextMenuRequested, Qt::UniqueConnection);
    }
    buildItemTables();
}

void Fit_window::collectConstraintRows()
{
    // The form's 20 constraint rows are collected by name, for example const3_p1, const3_mult and
    // various3 for row 3. A widget that is not found still takes its place as a null pointer, so
    // the same index means the same row in each list. Code that walks the lists must allow for
    // null, as wireRows does.
    for (int n = 1; n <= 20; ++n) {
        const QString row = QStringLiteral("const%1_").arg(n);
        constraintP1.push_back(formChild<CustomComboBox>(row + "p1"));
        constraintRelation.push_back(formChild<CustomComboBox>(row + "relation"));
        constraintMult.push_back(formChild<CustomDoubleSpinBox>(row + "mult"));
        constraintTimesLabels.push_back(formChild<QLabel>(row + "times"));
        constraintP2.push_back(formChild<CustomComboBox>(row + "p2"));
        constraintPlusLabels.push_back(formChild<QLabel>(row + "plus"));
        constraintAdd.push_back(formChild<CustomDoubleSpinBox>(row + "add"));
        constraintVarious.push_back(formChild<QPushButton>(QStringLiteral("various%1").arg(n)));
        if (QPushButton* b = constraintVarious.back()) connect(b, &QPushButton::clicked, this, &Fit_window::various_clicked);
    }
}

void Fit_window::setNoDataState()
{
    // These buttons need data to act on, so they start disabled.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->fitButton, ui->viewfli, ui->savefli, ui->apply, ui->viewint,
                                         ui->saveint, ui->viewPattern, ui->savePattern})
        w->setEnabled(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->refinenuc, ui->puremag, ui->ontheflyAbsorption,
                                         ui->refineNucPowder, ui->puremagPowder, ui->refineNucSNP})
        w->hide();
    using Weight = std::pair<CustomDoubleSpinBox*, QLabel*>;
    for (auto [box, label] :
         {Weight{ui->weightPolar, ui->label_weightPolar}, Weight{ui->weightInts, ui->label_weightInts},
          Weight{ui->weightPatterns, ui->label_weightPatterns}}) {
        // A maximum of 0 marks a kind without data. Whatever is set later is clamped to 0, and
        // showStoredWeights reads the maximum to find out whether polarisation data are there.
        box->setMaximum(0);
        box->setEnabled(false);
        label->setEnabled(false);
    }
}

void Fit_window::buildWeightsTriangle()
{
    CustomPlotZoom* p = ui->fitTriangle;
    p->setDataInspectionMode(false);
    p->setFitTriangleMode(true);
    const QColor ink = darkMode ? Qt::white : Qt::black;
    const QBrush fill(QColor(0, 0, 255, 20));
    // An equilateral triangle with sides of 1 and a height of sqrt(3)/2. A QCPGraph is sorted by
    // x, so the closed outline cannot be a single graph: the two upper sides form graph 0 and the
    // base graph 1.
    p->addGraph()->setData({0, 0.5, 1}, {0, 0.8660254037844386, 0}, true);
    p->addGraph()->setData({0, 1}, {0, 0}, true);
    for (int g = 0; g < 2; ++g) {
        p->graph(g)->setPen(QPen(ink, 2));
        p->graph(g)->setBrush(fill);
    }
    // The marker must stay the last graph: showHandedBackWeights moves the point through
    // graphCount() - 1, and colourTriangle expects it at index 2.
    QCPGraph* marker = p->addGraph();
    marker->setLineStyle(QCPGraph::lsNone);
    marker->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(ink, 3), QBrush(ink), 8));
    p->axisRect()->setAutoMargins(QCP::msNone);
    p->axisRect()->setMargins(QMargins(0, 0, 0, 0));
    p->plotLayout()->setMargins(QMargins(0, 0, 0, 0));
    // Equal units on both axes: the plot's fixed 200 x 173 pixels without margins hold 1.4 by 1.4 x 173/200.
    p->xAxis->setRange(-0.2, 1.2);
    p->yAxis->setRange(-0.17320508075688773, 1.0392304845413263);
    for (QCPAxis* a : p->axisRect()->axes()) {
        a->setVisible(false);
        a->setTicks(false);
    }
    // Positions are fractions of the axis rectangle with y pointing down: SNP sits at the top
    // centre, INT at the lower left and POW at the lower right. colourTriangle hands out its
    // colours in the order these texts are added.
    const struct
    {
        const char* text;
        QPointF at;
        Qt::Alignment align;
    } corners[] = {{"SNP", {0.5, 0}, Qt::AlignTop | Qt::AlignHCenter},
                   {"INT", {0, 1}, Qt::AlignBottom | Qt::AlignLeft},
                   {"POW", {1, 1}, Qt::AlignBottom | Qt::AlignRight}};
    QFont f = font();
    f.setPointSize(14);
    for (const auto& c : corners) {
        auto* t = new QCPItemText(p);
        t->position->setType(QCPItemPosition::ptAxisRectRatio);
        t->position->setCoords(c.at);
        t->setPositionAlignment(c.align);
        t->setText(QString::fromLatin1(c.text));
        t->setFont(f);
        triangleLabels.push_back(t);
    }
    // Runs after the loop, because the texts have to exist to be coloured.
    fittheme::colourTriangle(p, darkMode); // the corners' colours
    connectTriangleDrag();
}

void Fit_window::setLabelTexts()
{
    // Rich text for a symbol with a subscript, such as B with the index ov.
    auto sub = [](const QString& base, const char* s) {
        return base + QStringLiteral("<sub>%1</sub>").arg(s);
    };
    const QString twoTheta = QStringLiteral("2") + kTheta;
    // Becker-Coppens's g is an inverse width (rad⁻¹), the radius in µm, as the extinction formula reads them;
    // the units go in the tips, the page has no width to spare.
    ui->label_mosaicity->setText(QStringLiteral("<i>g</i>:"));
    const QString gTip = QString::fromUtf8(
        "Becker-Coppens mosaic parameter g, in rad\u207b\u00b9: the inverse width of the mosaic distribution "
        "(a larger g is a narrower spread and more extinction)");
    ui->label_mosaicity->setToolTip(gTip);
    ui->mosaicity->setToolTip(gTip);
    const QString rTip = QString::fromUtf8("Becker-Coppens radius r of the mosaic blocks, in \u00b5m");
    ui->label_domainRadius->setToolTip(rTip);
    ui->domainRadius->setToolTip(rTip);
    // In the object names a negative m is written as the letter m before its absolute value: l =
    // 2, m = -1 looks up C2m1label and shows C with subscript 2 and superscript -1. An l runs over
    // 2l + 1 values of m, 25 names in all, and those the form lacks are skipped.
    for (int l = 0; l <= 4; ++l)
        for (int m = -l; m <= l; ++m) {
            const QString name = QStringLiteral("C%1%2%3label").arg(l).arg(m < 0 ? "m" : "").arg(std::abs(m));
            if (auto* label = formChild<QLabel>(name))
                label->setText(QStringLiteral("C<sub>%1</sub><sup>%2</sup>").arg(l).arg(m));
        }
    ui->Cp00label->setText(QStringLiteral("C'<sub>0</sub><sup>0</sup>"));
    const std::pair<QLabel*, QString> texts[] = {
        {ui->label_theta, QString(kTheta) + " = "},
        {ui->label_phi, QString(kPhi) + " = "},
        {ui->label_chi, QString(kChi) + " = "},
        {ui->label_alpha, QString(kAlpha) + " ="},
        {ui->label_beta, QString(kBeta) + " ="},
        {ui->label_gamma, QString(kGamma) + " ="},
        {ui->label_lambda, QString(kLambda) + " ="},
        {ui->label_eta, QString(kEta) + " ="},
        {ui->label_lambda2, sub(kLambda, "2") + " ="},
        {ui->label_Ig, sub("I", "G") + " ="},
        {ui->label_deltaZero, QString(kDelta) + "0 ="},
        {ui->label_deltaX, QString(kDelta) + "x ="},
        {ui->label_deltaY, QString(kDelta) + "y ="},
        {ui->label_Bov, sub("B", "ov") + " ="},
        {ui->label_deltaU, sub(QString(kDelta) + "u", "m") + " ="},
        {ui->label_deltaV, sub(QString(kDelta) + "v", "m") + " ="},
        {ui->label_deltaW, sub(QString(kDelta) + "w", "m") + " ="},
        {ui->label_etaMag, sub(QString(kDelta) + kEta, "m") + " ="},
        {ui->label_qx, sub("q", "x") + " ="},
        {ui->label_qy, sub("q", "y") + " ="},
        {ui->label_qz, sub("q", "z") + " ="},
        {ui->label_Xmag, sub(QString(kDelta) + "X", "m") + " ="},
        {ui->label_Ymag, sub(QString(kDelta) + "Y", "m") + " ="},
        {ui->label_IgMag, sub("I", "Gm") + " ="},
        {ui->label_AsyLim, sub(twoTheta, "max") + " ="},
        {ui->label_Asy1, sub("A", "1") + " ="},
        {ui->label_Asy2, sub("A", "2") + " ="},
        {ui->label_Asy3, sub("A", "3") + " ="},
        {ui->label_Asy4, sub("A", "4") + " ="},
        {ui->label_Asy1mag, sub(QString(kDelta) + "A", "1m") + " ="},
        {ui->label_Asy2mag, sub(QString(kDelta) + "A", "2m") + " ="},
        {ui->label_Asy3mag, sub(QString(kDelta) + "A", "3m") + " ="},
        {ui->label_Asy4mag, sub(QString(kDelta) + "A", "4m") + " ="},
        {ui->label_P1, sub("P", "1") + " ="},
        {ui->label_P2, sub("P", "2") + " ="},
        {ui->label_P1mag, sub("P", "1m") + " ="},
        {ui->label_P2mag, sub("P", "2m") + " ="},
        {ui->label_S1, QStringLiteral("S =")},
        {ui->label_S1mag, sub(QString(kDelta) + "S", "m") + " ="},
        {ui->label_SLmag, sub(QString(kDelta) + "S/L", "m") + " ="},
        {ui->label_DLmag, sub(QString(kDelta) + "D/L", "m") + " ="},
        {ui->label_Abs1, sub(kMu, "1") + " ="},
        {ui->label_Abs2, sub(kMu, "2") + " ="},
        {ui->label_2thmin, sub(twoTheta, "min") + " ="},
        {ui->label_2thmax, sub(twoTheta, "max") + " ="},
        {ui->label_ymin, sub("y", "min") + " ="},
        {ui->label_ymax, sub("y", "max") + " ="},
        {ui->label_tthM, sub(twoTheta, "M") + " ="},
    };
    // The form's designer texts are replaced here, because the Greek letters are put together from
    // the constants at the top of this file.
    for (const auto& [label, text] : texts)
        label->setText(text);
    // Entry 1 is renamed in place, so the combo box keeps its order and its current index.
    ui->fitPlotType->setItemText(1, QStringLiteral("obs/cal vs. sin(") + kTheta + QStringLiteral(")/") +
                                        kLambda);
}

void Fit_window::takeOutTabs()
{
    // The pages are found by their tab captions, so a caption changed in the form must be changed
    // here too. The pointers are kept because the pages are out of the tab widget but still alive.
    formFactorTab = takeTab(ui->tabWidget, QStringLiteral("Form factor"));
    ui->useMPs->hide();
    atomsTab = takeTab(ui->tabWidget, QStringLiteral("Atoms"));
    patternsTab = takeTab(ui->tabWidget, QStringLiteral("Patterns"));
}

void Fit_window::buildPlots()
{
    ui->fitplot->xAxis->setVisible(false);
    ui->fitplot->yAxis->setVisible(false);
    CustomPlotZoom* p = ui->patternPlot;
    p->xAxis->setVisible(false);
    p->yAxis->setVisible(false);
    p->setDataInspectionMode(false);
    p->setPowderPatternMode(true);
    // The grid starts in the state of its button, so that button and plot agree from the first
    // drawing.
    p->xAxis->grid()->setVisible(ui->gridButton->isChecked());
    p->yAxis->grid()->setVisible(ui->gridButton->isChecked());
    // The plot owns the item. Its position is a fraction of the axis rectangle, so the text stays
    // in the upper left corner when the axes are zoomed or moved.
    chiText = new QCPItemText(p);
    chiText->position->setType(QCPItemPosition::ptAxisRectRatio);
    chiText->position->setCoords(0.02, 0.02);
    chiText->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
    chiText->setText(QString());
    QFont f = font();
    f.setPointSize(16);
    chiText->setFont(f);
    chiText->setPadding(QMargins(5, 5, 5, 5));
    fittheme::colourChiText(chiText, darkMode);
}

void Fit_window::setPlotButtons()
{
    const QString theme = host->preferences().themeColor;
    for (const fittheme::PlotButton& b : fittheme::plotButtons()) {
        // Unlike setPlotIcons, this loop uses each button without a test, so the form has to
        // contain all eight names of plotButtons().
        auto* button = formChild<QPushButton>(QString::fromLatin1(b.name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(QString());
        button->setFixedSize(28, 28);
        const int icon = QByteArray(b.name) == "exportButton" ? 27 : 24;
        button->setIconSize(QSize(icon, icon));
        button->setToolTip(QString::fromLatin1(b.toolTip));
    }
    fittheme::setPlotIcons(this, theme, darkMode);
    // Comes last because it replaces the export button's tool tip from the loop with one that fits
    // whether a pattern is shown.
    showPlotExportState();
}

void Fit_window::showPlotExportState()
{
    // The tip says why the button is disabled. It has to be refreshed whenever the shown pattern
    // appears or goes away.
    const bool shown = shownPattern() != nullptr;
    ui->exportButton->setEnabled(shown);
    const QString tip = shown ? tr("export plot") : tr("export plot (no pattern is loaded)");
    ui->exportButton->setToolTip(tip);
    ui->exportButton->setStatusTip(tip);
}

void Fit_window::buildPatternTables()
{
    currentPattern = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->label_K, ui->xrayK, ui->label_tthM, ui->xrayTthM})
        w->hide();
    ui->nuclearContribution->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->magneticContribution->setContextMenuPolicy(Qt::CustomContextMenu);
}

void Fit_window::showFirstPhase()
{
    const MagMode* first = session->phases().front();
    // With any type other than isotropic the six fields take the tensor. With isotropic, x11
    // carries the single value x, its label is changed to match, and the other five terms are
    // hidden along with their flags and labels.
    if (first->shelXtype != QLatin1String("isotropic")) {
        // The tensor is stored in the order 11, 22, 33, 12, 23, 13: entry 4 is x23 and entry 5 is
        // x13.
        CustomDoubleSpinBox* terms[] = {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13};
        for (int i = 0; i < 6; ++i)
            terms[i]->setValue(first->extinctionTensor(i));
    } else {
        // Sets the type without running the slot for a change of type by the user.
        const QSignalBlocker block(ui->shelXtype);
        ui->shelXtype->setCurrentText(QStringLiteral("isotropic"));
        ui->x11->setValue(first->extinctionX);
        ui->x11_fit->setChecked(first->extinctionXRefine != 0);
        ui->label_x11->setText(QStringLiteral("<b>x</b>"));
        for (QWidget* w : std::initializer_list<QWidget*>{ui->x12, ui->x13, ui->x22, ui->x23, ui->x33,
                                                          ui->x12_fit, ui->x13_fit, ui->x22_fit, ui->x23_fit,
                                                          ui->x33_fit, ui->label_x12, ui->label_x13,
                                                          ui->label_x22, ui->label_x23, ui->label_x33})
            w->hide();
    }
    ui->domainRadius->setValue(first->domainRadius);
    ui->mosaicity->setValue(first->mosaicSpread);
    if (!first->distribution.isEmpty()) ui->distribution->setCurrentText(first->distribution);
    // Without absorption planes the choice between the extinction models and the Becker-Coppens
    // fields are locked; their values above are still shown.
    if (first->absorption.planes.empty())
        for (QWidget* w :
             std::initializer_list<QWidget*>{ui->useBC, ui->useShelX, ui->domainRadius, ui->domainRadius_fit,
                                             ui->mosaicity, ui->mosaicity_fit, ui->distribution})
            w->setEnabled(false);
}

// The data-kind weights of the opening (a fit or an undo keeps what the person set). Without weights
// handed back by an accept, the stored intensities' share.
void Fit_window::showStoredWeights()
{
    const fitsession::StoredSetup stored = host->storedSetup();
    if (stored.weights[0] >= 0.0) return; // showHandedBackWeights, once every kind's data are in
    // The stored weight is a percentage: 30 gives w = 0.3, so the polarisation box gets 0.7. If
    // that kind has no data its maximum is 0, and the intensities box gets 0.3 instead. Without
    // intensities either, that box clamps the value to 0.
    const double w = stored.fitWeight / 100.0;
    if (ui->weightPolar->maximum() > 0.001)
        ui->weightPolar->setValue(1 - w);
    else
        ui->weightInts->setValue(w);
}

// After the stored data sets and patterns are in (a kind without data holds no weight): the three an
// accept handed back, as they were, with the triangle's point at them.
void Fit_window::showHandedBackWeights()
{
    const fitsession::StoredSetup stored = host->storedSetup();
    if (stored.weights[0] < 0.0) return;
    // The three values belong together. Without the blockers, setting the first would start the
    // reaction to an edit while the other two are still old.
    const QSignalBlocker b1(ui->weightPolar), b2(ui->weightInts), b3(ui->weightPatterns);
    ui->weightPolar->setValue(stored.weights[0]);
    ui->weightInts->setValue(stored.weights[1]);
    ui->weightPatterns->setValue(stored.weights[2]);
    // Read back from the boxes and not from the stored record, because a box clamps to its
    // maximum: a kind whose data are gone now counts as 0, whatever was handed back.
    const weights::Values v{ui->weightPolar->value(), ui->weightInts->value(), ui->weightPatterns->value()};
    // With all three at 0 there are no shares to place a point for, so the marker stays where it
    // is.
    if (v.polar + v.ints + v.patterns > 0.0) {
        const Eigen::Vector2d q = weights::pointOf(v);
        CustomPlotZoom* p = ui->fitTriangle;
        p->graph(p->graphCount() - 1)->setData({q.x()}, {q.y()});
    }
    disableParamsDueWeight();
}

// ---- layout: the window's size, position and splitter states

void Fit_window::restoreLayout()
{
    QSettings s;
    s.beginGroup(QStringLiteral("Quorvex"));
    // On the first start nothing is stored: the form's own size and the position (200, 200) are
    // used. A stored size that is not valid is replaced in the same way.
    const QSize size = s.value(fitlayout::sizeKey, this->size()).toSize();
    const QPoint at = s.value(fitlayout::positionKey, QPoint(200, 200)).toPoint();
    QRect frame(at, size.isValid() ? size : this->size());
    // The screen is chosen by the centre of the stored frame. If that lies on no screen, for
    // example after a monitor was unplugged, the primary screen is taken and the frame is fitted
    // into its available area.
    const QScreen* onScreen = QGuiApplication::screenAt(frame.center());
    if (!onScreen) onScreen = QGuiApplication::primaryScreen();
    if (onScreen) frame = fitlayout::fitInto(frame, onScreen->availableGeometry());
    resize(frame.size());
    // Kept for showEvent, which applies the size again once the layout is known.
    restoredSize = frame.size();
    move(frame.topLeft());
    // A splitter without a stored state keeps the sizes set in build().
    for (const fitlayout::SplitterKey& k : fitlayout::splitterKeys())
        if (auto* sp = formChild<QSplitter>(QString::fromLatin1(k.splitter)); sp && s.contains(k.key))
            sp->restoreState(s.value(k.key).toByteArray());
    s.endGroup();
}

void Fit_window::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shownOnce) return;
    shownOnce = true;
    // Minimum sizes are reliable only after the layout has been activated, so the restored size is
    // applied once more on the first show. A stored 900 x 600 with a minimum of 1000 x 500 gives
    // 1000 x 600. Later shows return early and keep the size the user has chosen.
    if (layout()) layout()->activate();
    if (restoredSize.isValid()) resize(restoredSize.expandedTo(minimumSize()));
}

void Fit_window::storeLayout() const
{
    // Writes the same group and keys that restoreLayout reads. It needs the splitters alive, so
    // closeEvent calls it before anything is taken down.
    QSettings s;
    s.beginGroup(QStringLiteral("Quorvex"));
    s.setValue(fitlayout::sizeKey, size());
    s.setValue(fitlayout::positionKey, pos());
    for (const fitlayout::SplitterKey& k : fitlayout::splitterKeys())
        if (auto* sp = formChild<QSplitter>(QString::fromLatin1(k.splitter)))
            s.setValue(k.key, sp->saveState());
    s.endGroup();
}

// ---- wiring

void Fit_window::indexFormChildren()
{
    // Builds the look-up by object name in one walk, in place of a search through the widget tree
    // for each name. Widgets added after this call are not in it.
    formChildren.clear();
    // findChild's order: a parent's own children before any of their descendants, then each child's tree.
    std::function<void(const QObject*)> visit = [&](const QObject* parent) {
        const QObjectList& children = parent->children();
        for (QObject* c : children) {
            const QString name = c->objectName();
            // The first object met under a name wins. Together with the order of the walk, this
            // means that a child close to the window hides a deeper one of the same name.
            if (!name.isEmpty() && !formChildren.contains(name)) formChildren.insert(name, c);
        }
        for (QObject* c : children) visit(c);
    };
    visit(this);
}

void Fit_window::wire(const QStringList& names, const char* slot, bool on)
{
    for (const QString& name : names) {
        // Names that are not in the form, and widgets without an edit signal, are passed over, so
        // a list may name more than the form has.
        QObject* w = formChild<QObject>(name);
        const char* signal = w ? editSignal(w) : nullptr;
        if (!signal) continue;
        // The unique connection makes a second call with on = true harmless: an edit still reaches
        // the slot once.
        if (on)
            connect(w, signal, this, slot, Qt::UniqueConnection);
        else
            disconnect(w, signal, this, slot);
    }
}

template <class W> void Fit_window::wireRows(const std::vector<W*>& list, const char* slot, bool on)
{
    for (W* w : list) {
        // Null entries stand for missing widgets and are skipped. The others must be spin boxes,
        // check boxes or combo boxes, because the signal is used here without a test.
        if (!w) continue;
        if (on)
            connect(w, editSignal(w), this, slot, Qt::UniqueConnection);
        else
            disconnect(w, editSignal(w), this, slot);
    }
}

void Fit_window::connect_signals(bool on)
{
    // Switches the editors of the crystal model on or off as a whole. takeUpModel switches them
    // off while it fills the fields, so that its own writing does not count as an edit, and on
    // again afterwards.
    const char* slot = SLOT(parameters_changed());
    // The item tables tell their edits to itemTableEdited while wired.
    itemTablesWired = on;
    // The template argument is given so that spin boxes and check boxes can share one list.
    for (std::size_t i = 0; i < scaleFactors.size(); ++i)
        wireRows<QObject>({scaleFactors[i], lambdaHalfRatios[i], scaleFactorFits[i], lambdaHalfRatioFits[i]},
                          slot, on);
    // The first 19 names are wired here and the rest at the end of this method; together they make
    // up the whole list.
    wire(fitwiring::crystalModelNames().mid(0, 19), slot, on);
    for (std::size_t i = 0; i < phaseVolume.size(); ++i)
        wireRows<QObject>({phaseVolume[i], phaseVolumeFit[i]}, slot, on);
    for (std::size_t i = 0; i < twinPopulation.size(); ++i)
        wireRows<QObject>({twinPopulation[i], twinPopulationFit[i]}, slot, on);
    for (std::size_t i = 0; i < domainPopulation.size(); ++i)
        wireRows<QObject>({domainPopulation[i], domainPopulationFit[i]}, slot, on);
    for (std::size_t i = 0; i < constraintP1.size(); ++i)
        wireRows<QObject>(
            {constraintP1[i], constraintP2[i], constraintRelation[i], constraintMult[i], constraintAdd[i]},
            slot, on);
    wire(fitwiring::crystalModelNames().mid(19), slot, on);
}

void Fit_window::connect_patternSignals(bool on)
{
    const char* slot = SLOT(onpatternValueChanged());
    wire(fitwiring::patternNames(), slot, on);
    wireRows(bgrX, slot, on);
    // There may be more background points than refine flags. The missing flag is passed as null,
    // which wireRows skips.
    for (std::size_t i = 0; i < bgrY.size(); ++i)
        wireRows<QObject>({bgrY[i], i < bgrYFit.size() ? bgrYFit[i] : nullptr}, slot, on);
}

void Fit_window::connect_MPsignals(bool on)
{
    // The form-factor panel has a slot of its own, so its edits do not pass through
    // parameters_changed.
    wire(fitwiring::formFactorPanelNames(), SLOT(on_MPparameterChanged()), on);
}

// The central slots: the recomputation belongs to the model, pattern and form-factor panels, which
// hook onto the signals below (parameters_changed is the change cycle, fit_window_parameters.cpp).
void Fit_window::onpatternValueChanged()
{
    setupChanged = true;
    // sender() is only meaningful while a signal is being delivered, so the edited widget is
    // passed on here, before patternEdited is emitted.
    patternValueChangedBy(sender());
    emit patternEdited();
}


// ---- theme, header menus, help document

void Fit_window::setStylesheet(const QString& theme, bool dark)
{
    darkMode = dark;
    fittheme::colourPlots({ui->patternPlot, ui->fitplot, ui->fitTriangle, ui->ffplot}, dark);
    fittheme::colourTriangle(ui->fitTriangle, dark);
    fittheme::colourChiText(chiText, dark);
    // colourPlots has already drawn the pattern plot, but the chi-square text got its colours
    // after that and needs another replot to show them.
    ui->patternPlot->replot();
    fittheme::setPlotIcons(this, theme, dark);
}

void Fit_window::onTableCustomHHeaderContextMenuRequested(const QPoint& pos)
{
    auto* header = qobject_cast<QHeaderView*>(sender());
    if (!header) return;
    auto* table = qobject_cast<QTableWidget*>(header->parent());
    // A click beside the last column gives -1. No branch below accepts that, so no menu appears.
    const int c = header->logicalIndexAt(pos);
    // A table keeps its flags in one of two ways: as a list of check boxes, or inside the rows of
    // the atom and spin tables. Exactly one of the two pointers is set when the column has flags,
    // and neither when it has none.
    const std::vector<QCheckBox*>* list = nullptr;
    ParameterRows* rows = nullptr;
    if (table == ui->atomFitTable) {
        if (c >= paramtable::AtomX && c < paramtable::AtomColumnCount) rows = &atomRows;
    } else if (table == ui->spinFitTable) {
        if (c >= paramtable::Spin1 && c < paramtable::SpinColumnCount) rows = &spinRows;
    } else if (table == ui->domainTable) {
        if (c == 2) list = &domainPopulationFit;
    } else if (table == ui->twinTable) {
        if (c == 2) list = &twinPopulationFit;
    } else if (table == ui->phaseTable) {
        if (c > 0) list = &phaseVolumeFit;
    } else if (table == ui->bgrTable) {
        if (c == 1) list = &bgrYFit;
    }
    if (!list && !rows) return;
    // popup() returns at once and the action fires later, so the choice is stored in members for
    // setChecks. The list of boxes is copied, and it is emptied when rows are used, so that
    // nothing is left from an earlier menu.
    headerMenuBoxes = list ? *list : std::vector<QCheckBox*>();
    headerMenuRows = rows;
    headerMenuColumn = c;
    const QString text = table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString();
    auto* menu = new QMenu(table);
    // The menu outlives this method and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("check all ") + text), &QAction::triggered, this, &Fit_window::checkall);
    connect(menu->addAction(tr("uncheck all ") + text), &QAction::triggered, this, &Fit_window::uncheckall);
    menu->popup(header->viewport()->mapToGlobal(pos));
}

void Fit_window::setChecks(bool checked)
{
    // Disabled and hidden boxes are left as they are. A change here sends the box's own signal, so
    // each box is handled like a click by the user.
    for (QCheckBox* box : headerMenuBoxes)
        if (box && box->isEnabled() && box->isVisible()) box->setChecked(checked);
    if (!headerMenuRows || !headerMenuRows->table) return;
    // The enabled flags of shown rows, read back once.
    bool changed = false;
    for (int r = 0; r < headerMenuRows->count(); ++r) {
        // A flag that already has the wanted value is skipped too, so that changed stays false
        // when nothing was altered.
        if (headerMenuRows->table->isRowHidden(r) || !headerMenuRows->enabled(r, headerMenuColumn) ||
            headerMenuRows->flag(r, headerMenuColumn) == checked)
            continue;
        headerMenuRows->setFlag(r, headerMenuColumn, checked);
        changed = true;
    }
    // The flags of atoms and spins are written without a signal per entry, so the edit is reported
    // once for the whole column, and only while the tables are wired.
    if (changed && itemTablesWired) crystalModelEdit(nullptr, true);
}

void Fit_window::checkall()
{
    setChecks(true);
}

void Fit_window::uncheckall()
{
    setChecks(false);
}

void Fit_window::on_pickingRules_clicked()
{
    // The temporary folder is made at the first click and kept as a member: it must outlast this
    // method because another program reads the file. It is removed together with the window.
    if (!documentFolder) documentFolder = std::make_unique<QTemporaryDir>();
    QString why;
    const QString path = pickingrules::copyInto(*documentFolder, &why);
    // If the copy failed, why holds the reason. If the copy worked but no program opened it, why
    // is empty and the message names the path.
    if (path.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        messages::error(this, why.isEmpty()
                                  ? tr("The picking rules could not be shown: no program opens %1.").arg(path)
                                  : why);
}

// ---- accept and closing

std::function<int(QMessageBox&)> Fit_window::askHook;
FileQuestion Fit_window::fileQuestion;

int Fit_window::ask(QMessageBox& box)
{
    // When the hook is set it gives the answer in place of the dialog, so the questions sent
    // through here can be answered without a user.
    return askHook ? askHook(box) : box.exec();
}

bool Fit_window::keepOrEraseBatchResults()
{
    // With flags {1, 0, 1} both in the last fit and in the batch there is nothing to ask; {1, 1,
    // 1} in the last fit leads to the question.
    if (fitsession::sameFitModelAsBatch(lastFitResult.freeFlags, host->batchFitResults())) return true;
    QMessageBox box(QMessageBox::Warning, tr("Accept changes"),
                    tr("The fit model is different from the saved batch fit model."), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setInformativeText(tr("Do you want to accept the last changes? This will erase the batch fit results."));
    box.setDefaultButton(QMessageBox::Yes);
    // No and closing the box both stop the accept and leave the batch results in place.
    if (ask(box) != QMessageBox::Yes) return false;
    host->clearBatchFitResults();
    return true;
}

bool Fit_window::copiesStale() const { return notice->stale(); }

bool Fit_window::settleStaleCopies(const QString& action)
{
    // True tells the caller to go on with its action, false to stop. Copies that are up to date
    // pass without a question.
    if (!notice->stale()) return true;
    const bool run = action == QLatin1String("run");
    QMessageBox box(QMessageBox::Warning, tr("Model changed"),
                    tr("The model has changed since this window took its copies of it."),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(
        run ? tr("A run on the copies refines the model as it was. Take up the model as it is now (this "
                 "window's unaccepted changes to the phases and its runs are dropped)?")
            : tr("Accepting the copies writes their values over the change. Take up the model as it is now "
                 "instead (this window's unaccepted changes to the phases and its runs are dropped)?"));
    box.setButtonText(QMessageBox::Yes, tr("Take up the model"));
    box.setButtonText(QMessageBox::No, run ? tr("Run on the copies") : tr("Accept the copies"));
    box.setDefaultButton(QMessageBox::Cancel); // either choice gives up something
    switch (ask(box)) {
    // After a successful take-up a run goes on with the fresh copies, but an accept stops. If the
    // take-up is refused, both stop.
    case QMessageBox::Yes:
        return takeUpModel() && run; // an accept of fresh copies has nothing to write
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool Fit_window::takeUpModel()
{
    // Refusals come first, before any viewer is closed or any result dropped. From there the order
    // is: let go of what reads the old copies, replace them, then reset what was computed from
    // them.
    if (fitRunning()) {
        messages::warn(this, tr("A refinement is running on the copies: take up the model when it has ended."));
        return false;
    }
    // A calculation of this window or of one of its own (a satellites search, which holds this window
    // too) reads the copies this frees.
    if (windowlife::calculating(*this)) {
        messages::warn(this, tr("A calculation is running on the copies: take up the model when it has ended."));
        return false;
    }
    QString why;
    // The anisotropic-B dialogs and the viewers read the old copies.
    for (Fitbaniso_window* w : fitbanisoWindows)
        if (w) w->close();
    if (resultsViewer) resultsViewer->close();
    if (viewCorrelationsWindow) viewCorrelationsWindow->close();
    closeSatellitesWindow();
    keepFitReflections({}, 0); // they point at the old copies
    // The intensity records' codes name arms of the star they were loaded against.
    const std::vector<Eigen::Vector3d> oldStar = session->phases().front()->propagationVectorStar;
    if (!session->takeUp(host->phases(), &why)) {
        messages::warn(this, why);
        return false;
    }
    const int offStar = recodeDataSets(oldStar);
    // The undo states and the fit history describe the old copies. Restoring one of them would
    // write old values into the fresh phases, so all of it is dropped together with the last fit's
    // results.
    parameterStates.clear();
    historyRecords.clear();
    acceptedFits = 0;
    lastFitResult = fitresults();
    fitResults = ErrorPos();
    fitLayout.clear();
    fitParameterNames.clear();
    resultsForHandBack = false;
    // The dropped results can no longer be saved, so closing must not ask about them.
    resultsSaved = true;
    clearFitPlot();
    ui->undoButton->setText(tr("Undo"));
    for (QWidget* w : std::initializer_list<QWidget*>{ui->viewres, ui->viewCorr, ui->exportgraph,
                                                      ui->acceptButton, ui->undoButton})
        w->setEnabled(false);
    showExportState();
    handOverResults(false);
    // The fields are filled while disconnected; otherwise each value set would run the change
    // cycle on a form that is only half updated.
    connect_signals(false);
    showFirstPhase();
    connect_signals(true);
    emit modelWrittenBack();
    refreshModels();
    showWrittenPattern(true);
    // Clears the stale state only now, when the take-up has succeeded. The refusals above leave
    // the notice standing.
    notice->reloaded();
    if (offStar > 0)
        messages::warn(this, tr("Measured reflections of the loaded data sets on no propagation vector of the "
                                "model now: %1. A fit refuses them until the star takes them in again or they "
                                "are deleted.")
                                 .arg(offStar));
    return true;
}

bool Fit_window::acceptResults()
{
    // A pattern without its wavelength would be handed back to the model (and its file) as it is.
    const std::vector<PowderPattern*>& patterns = session->patterns();
    // The checks and questions come before anything is written, so that a refusal here leaves the
    // main window's model as it was.
    if (const QString none = fitrun::missingWavelength({patterns.begin(), patterns.end()}); !none.isEmpty()) {
        messages::warn(this, none);
        return false;
    }
    if (!settleStaleCopies(QStringLiteral("accept"))) return false;
    if (!keepOrEraseBatchResults()) return false;
    // The data-kind weights go with the setup: the sample file keeps the intensities' share.
    fitsession::StoredSetup& setup = session->setup();
    // The three shares are stored as they are; the single percentage repeats the intensities'
    // share, so 0.3 becomes 30. showStoredWeights uses that percentage when no three weights are
    // known.
    const double weights[3] = {ui->weightPolar->value(), ui->weightInts->value(), ui->weightPatterns->value()};
    std::copy(std::begin(weights), std::end(weights), std::begin(setup.weights));
    setup.fitWeight = weights[1] * 100.0;
    QString why;
    fitsession::Session& working = *session;
    // The handed-back patterns point at the live phases: they are made while the edit has them writable.
    // The session changes only once the model took the edit: a refused one, or one that ran out of memory,
    // leaves both as they were, and Accept can be tried again.
    fitsession::PendingHandBack pending;
    // Lives until the end of this method, so it covers the whole edit and lets the notice tell
    // this window's own change from one made elsewhere.
    const SnapshotNotice::OwnEdit mine(notice);
    const bool written = host->changeModel(
        [&working, &pending](std::vector<MagMode*>& phases, QString* reason) {
            // A refusal returns before the hand-back is prepared. The model then rejects the edit,
            // why carries the reason, and pending stays empty.
            if (!working.writeInto(phases, reason)) return false;
            pending = working.prepareHandBack(phases);
            return true;
        },
        &why);
    if (!written) {
        if (!why.isEmpty()) messages::warn(this, why); // else said by the commit that refused it
        return false;
    }
    // The prepared hand-back is moved into the session only at this point. The copies become the
    // accepted state, and the host gets the setup and the patterns.
    host->takeFitSetup(working.takeHandBack(std::move(pending)));
    // Results are passed on only when the flag says there are some to give; the setup goes to the
    // host in either case.
    if (resultsForHandBack) host->takeFitResults(fitResults, fitLayout);
    resultsSaved = true;
    // Remembers how many fits the accepted state includes, so that later fits can be told from
    // accepted ones.
    acceptedFits = fitCount();
    return true;
}

void Fit_window::on_acceptButton_clicked()
{
    // The result is not needed: the window stays open whether the accept succeeded or was refused,
    // and acceptResults has shown the reason.
    acceptResults();
}

void Fit_window::closeViewers()
{
    // Every window opened from this one (viewers, pickers) goes with it. The close asked those that hold
    // work first (settleHeldWork), so they are marked and do not ask again.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow() && w->isVisible()) {
            if (dynamic_cast<HeldWork*>(w)) modelreplaced::mark(*w);
            w->close();
        }
}

bool Fit_window::settleHeldWork()
{
    // Its own windows go with it (a reduction of data not yet handed on): each asks first.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* work = dynamic_cast<HeldWork*>(w); work && w->isWindow() && !work->settleHeldWork()) return false;
    // Skipped when the results were accepted or when there are none. Yes runs the full accept with
    // its own questions, No goes on without saving, and Cancel or closing the box keeps the window
    // open.
    if (!resultsSaved) {
        QMessageBox box(QMessageBox::Warning, tr("Save changes"), tr("The last fitting results were not saved."),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setInformativeText(tr("Do you want to save the last changes to the model? No drops them with "
                                  "this window; Cancel keeps the window open."));
        box.setDefaultButton(QMessageBox::Yes);
        switch (ask(box)) {
        case QMessageBox::Yes:
            if (!acceptResults()) return false; // a refused accept keeps the window and its results
            break;
        case QMessageBox::No:
            break;
        default:
            return false;
        }
    }
    // After the results: their setup names the sets' files.
    return settleSetsInNoFile();
}

void Fit_window::reject()
{
    // Esc arrives here without passing closeEvent first, so the questions are asked here as well.
    // They are skipped when the window is already closing, was asked before, or is marked by the
    // main window.
    if (!closing && !closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) return;
    // Remembers that the questions were answered, so that a close event that follows does not ask
    // them again.
    closeAsked = true;
    QDialog::reject();
}

void Fit_window::closeEvent(QCloseEvent* event)
{
    // A further close event during the teardown is accepted at once; the steps below must run a
    // single time.
    if (closing) {
        event->accept();
        return;
    }
    // A command of the main window that closes it asked first (and marked it), and so did Esc.
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) {
        event->ignore();
        return;
    }
    // The flag is set before the teardown, because closing the viewers or telling the host may
    // lead back here. The layout is stored while the widgets are whole, and the viewers go before
    // the session because they read its copies.
    closing = true;
    storeLayout();
    closeViewers();
    // Frees the copies. Changes that were not accepted end here, and the live model keeps its own
    // values.
    session.reset();
    host->fitWindowClosed(*this);
    event->accept();
    // The object is still handling its own event, so it cannot be deleted directly; the deletion
    // waits until control is back in the event loop.
    deleteLater();
}
