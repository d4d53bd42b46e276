/*
 * Runs the dialog that merges measured intensities or flipping ratios into unique reflections and
 * passes them on. The working copy is rawdata: the space-group text groups it, the groups are
 * ordered by scattering angle, and fillTable() merges them and shows the result. Transformation,
 * absorption correction, undo and subtraction change rawdata and then go through
 * on_spg_textChanged() again, because groups and table must fit the records. Changes of the model
 * arrive through followModel(), which sets fromModel so that a refill of its own does not count as
 * the person's work. That work is tracked in reducedUnsaved, which accepting or exporting clears
 * and closing asks about. The index lists initialHkl and initialHklUncorrected run parallel to
 * their record lists and must change with them.
 */
#include "datared_window.h"
#include "app/window_life.h"
#include "app/calculation_progress.h"

#include "ui_datared_window.h"

#include "abscompare_window.h"
#include "absgeom_window.h"
#include "absorption_faces.h"
#include "absorption_shapes.h"
#include "datared_export.h"
#include "geometry_scene.h"

#include "app/document/model_change.h"
#include "app/maps_projections.h"
#include "fit/datasets/integration_io.h"
#include "fit/datasets/savefile.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "widgets/gl_room.h"
#include "widgets/messages.h"
#include "widgets/model_replaced.h"
#include "widgets/theme.h"
#include "widgets/window_place.h"

#include <QCloseEvent>
#include <QEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>
#include <QTableWidgetItem>
#include <QTextCursor>
#include <QTimer>

#include <cmath>

// When set, these four answer in place of the file dialog, the export's item chooser, the index
// search and the subtraction's question. They are static and so serve every window of the class;
// an empty one means the real dialog is shown.
std::function<QString(const QString&)> Datared_window::fileAnswer;
std::function<QString(const QStringList&)> Datared_window::itemAnswer;
std::function<QString()> Datared_window::searchAnswer;
std::function<int(QMessageBox&)> Datared_window::askHook;

namespace {

// What a first open shows (within the screen): every control at a usable size.
const QSize firstOpenSize(1150, 780);

const QChar kTheta(0x03B8), kSigma(0x03C3), kAlpha(0x03B1), kGamma(0x03B3), kLambda(0x03BB);

double rounded(double x, int decimals)
{
    // Scales, rounds and scales back: 1.23456 with 4 decimals becomes 12345.6, then 12346, then
    // 1.2346. It serves the display; the merged values themselves keep their full precision.
    const double f = std::pow(10.0, decimals);
    return std::round(x * f) / f;
}

QTableWidgetItem* numberItem(double v)
{
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, v);
    return item;
}

// Highlighted cells carry this mark and the accent; the others no background of their own, so they
// follow the palette of the mode in use.
constexpr int kHighlighted = Qt::UserRole + 1;

QTableWidgetItem* marked(QTableWidgetItem* item, bool highlighted, const QColor& colour)
{
    // A plain item gets neither mark nor background, and the same pointer is returned so that the
    // call can wrap an item on its way into setItem(). recolourTable() later finds the cells by
    // this mark.
    if (highlighted) {
        item->setData(kHighlighted, true);
        item->setBackground(colour);
    }
    return item;
}

QColor highlightColour(const App_settings& prefs)
{
    QColor c = theme::accent(prefs, prefs.themeColor, prefs.darkMode).colour;
    // The alpha is out of 255: 100 in dark mode and 50 in light mode, so the accent is a tint and
    // not a solid fill.
    c.setAlpha(prefs.darkMode ? 100 : 50);
    return c;
}

QStringList captions(bool intensities, bool centrosymmetric)
{
    // The order here fixes the column numbers used in fillTable() and the header menu. Intensities
    // have 2θ at column 5 and the single records from 6; flipping ratios have 2θ at 10 and the
    // records from 11, which makes 18 columns, or 23 with the five structure-factor ones. The
    // header menu and plotQuickXY() also compare the texts, so renaming a caption changes what can
    // be plotted and with which error bars.
    const QString tt = QStringLiteral("2") + kTheta;
    if (intensities)
        return {"h", "k", "l", "I", "dI", tt, "h", "k", "l", "I", "dI"};
    QStringList c = {"h",  "k", "l", "R", "dR", QString(kSigma) + "s", QString(kSigma) + "d", "dR/|1-R| (%)",
                     "Time", "Time aim", tt, "h", "k", "l", "R", "dR", QStringLiteral("sin ") + kAlpha};
    if (centrosymmetric) c << "Fn" << "Fm" << "dFm" << QString(kGamma) << QStringLiteral("d") + kGamma;
    c << "Time";
    return c;
}

} // namespace

Datared_window::Datared_window(QWidget* parent, const QString& kind, std::vector<Rawdata> data,
                               const QString& fileName, std::unique_ptr<DataredHost> host)
    : QDialog(parent), ui(new Ui::Datared_window), rawdata(std::move(data)), kind(kind), fileName(fileName),
      host(std::move(host))
{
    // The dialog deletes itself when it closes, so it must be created with new and the opener must
    // not count on the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Besides building the controls, setupUi() connects slots by their name, on_ followed by
    // object and signal. That is why there is no connect call for the group, wavelength or
    // buttons, and why renaming a control or its slot cuts the link.
    ui->setupUi(this);
    const bool ints = kind == QLatin1String("INT");
    if (!ints) {
        for (QWidget* w : std::initializer_list<QWidget*>{ui->labelSection2, ui->lambda_label, ui->lambda, ui->subtract})
            w->hide();
    } else {
        // The aim is a counting-time target of flipping ratios only.
        delete ui->label_aim;
        delete ui->aim;
        // The pointers are cleared because mergeInput() tests ui->aim before reading it and takes
        // 10 when there is none.
        ui->label_aim = nullptr;
        ui->aim = nullptr;
    }
    // Flipping ratios are not corrected for absorption. The faced crystal's buttons and geometry view show
    // with its shape.
    if (!ints)
        for (QWidget* w : std::initializer_list<QWidget*>{ui->label_6, ui->R, ui->label_4, ui->mu, ui->shape, ui->apply,
                                                           ui->undo, ui->compare})
            w->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->setFaces, ui->setGeom, ui->angles, ui->animate,
                                                       ui->r1label, ui->r2label, ui->Alabel, ui->showgrid, ui->bgrFrame})
        w->hide();
    // Undo and Compare work on the copies that a correction saves; until one has run these copies
    // are empty.
    ui->undo->setEnabled(false);
    ui->compare->setEnabled(false);
    // A first open gives the table the room of its columns (each equivalent adds five); the controls
    // beside it need less.
    ui->splitter->setSizes({250, 560, 300});

    // The parameter named host was moved from in the initialiser list and is empty by now, so the
    // constructor's body has to reach the member through this.
    const App_settings& prefs = this->host->preferences();
    glWidget = makePreferredView(ui->bgrFrame, prefs, QStringLiteral("widget"));
    glWidget->setMinimumSize(0, 300);
    glWidget->showAtomLabels = false;
    glWidget->setClearcolor(prefs.darkMode ? prefs.darkFrame : prefs.lightFrame);
    placeView(ui->horizontalLayout_16, glWidget);

    // The records as they arrived.
    QTableWidget* t = ui->tableWidget;
    {
        const QSignalBlocker block(t);
        t->setColumnCount(6);
        t->setRowCount(int(rawdata.size()));
        t->setHorizontalHeaderLabels({"h", "k", "l", ints ? "I" : "R", ints ? "dI" : "dR", QStringLiteral("2") + kTheta});
    }
    // Blocked because on_lambda_valueChanged() would fill the table from groups that do not exist
    // yet.
    ui->lambda->blockSignals(true);
    ui->lambda->setValue(this->host->mainValues().wavelength);
    ui->lambda->blockSignals(false);
    // Read back from the box, which rounds to its own decimals: in a box with four, 1.54056 is
    // held as 1.5406. followModel() compares the box with this value for equality, and the
    // unrounded number would look like something the person had typed.
    presetLambda = ui->lambda->value();
    ui->mu->setValue(datared::linearMu(phase(), ui->lambda->value()));
    presetMu = ui->mu->value();
    ui->R->setValue(5);
    showWholeValues();
    // Remembers the indices as they arrived, in the order of the records. Transformations and
    // propagation codes start from these and not from the current indices.
    for (const Rawdata& r : rawdata)
        initialHkl.push_back(r.hklVector());
    fillArrived();

    auto* tr = ui->transformationTable;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            tr->setItem(i, j, new QTableWidgetItem(i == j ? QStringLiteral("1") : QStringLiteral("0")));
    tr->setFixedSize(227, 92);
    ui->revertTransformation->setEnabled(false);

    const MagMode& p = phase();
    takeUpPhase();
    ui->lambda_label->setText(QString(kLambda) + QStringLiteral(" = "));
    ui->mergeFriedels->setVisible(!centrosymmetric);
    // With more than one operator repeated measurements are merged without a choice, and the next
    // line hides the box. on_spg_textChanged() applies the same rule to the operators of the typed
    // group.
    if (p.operators.size() != 1) ui->mergeRepeated->setChecked(true);
    ui->mergeRepeated->setVisible(p.operators.size() == 1);

    connect(t, &QTableWidget::cellClicked, this, &Datared_window::on_cellClicked);
    t->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(t->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &Datared_window::on_customHHeaderContextMenuRequested);
    auto* find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+f")), this);
    connect(find, &QShortcut::activated, this, &Datared_window::findHKL);
    ui->accept->setFocus();

    QSettings store;
    store.beginGroup(QStringLiteral("Quorvex"));
    // A first open shows the table's columns and every control, not the layout's minimum.
    windowplace::place(*this, store.value(QStringLiteral("DRsize"), firstOpenSize).toSize(),
                       store.value(QStringLiteral("DRpos"), QPoint(120, 60)).toPoint());
    ui->splitter->restoreState(store.value(QStringLiteral("DRsplitterState")).toByteArray());
    store.endGroup();

    // Typing the group groups and fills the table.
    presetGroup = datared::startingGroup(p);
    // Keeps the first fill from setting reducedUnsaved, so that a window opened and closed again
    // without a change does not ask about unsaved data.
    fromModel = true;
    ui->spg->setText(presetGroup);
    // Setting an empty text in an already empty field emits no change signal, so the slot is
    // called by hand to mark the field.
    if (ui->spg->text().isEmpty()) on_spg_textChanged(QString());
    fromModel = false;
    // Comes last, when the boxes, codes and groups that followModel() reads have been set up.
    windowlife::follow(this, this->host->modelNotifier(), &Datared_window::followModel);
}

void Datared_window::takeUpPhase()
{
    // Renews what is derived from the current phase: the propagation vectors, the codes of each
    // record and whether the phase has an inversion. It does not touch the table, so the caller
    // has to regroup or refill afterwards.
    const MagMode& p = phase();
    kvectors = p.propagationVectorStar;
    // The codes of each copy from the indices its records arrived with.
    const auto assign = [&p](std::vector<Rawdata>& records, const std::vector<Eigen::Vector3d>& arrived) {
        // Stops at the shorter list. Before the first correction the two saved copies are empty,
        // and the loop does nothing for them.
        for (std::size_t i = 0; i < records.size() && i < arrived.size(); ++i) {
            const datared::KCodes c = datared::propagationCodes(p, arrived[i]);
            records[i].kIndex = c.kIndex;
            records[i].pmk = c.pmk;
            records[i].kCode = c.kCode;
        }
    };
    assign(rawdata, initialHkl);
    assign(rawdataUncorrected, initialHklUncorrected);
    // Both saved copies were made from the same records at the same moment, so one list of arrived
    // indices serves them both.
    assign(rawdataCorrected, initialHklUncorrected);
    std::vector<Eigen::Matrix3d> rotations;
    for (const Symmetry_operator& op : p.operators)
        rotations.push_back(op.rotation);
    // Taken from the phase's operators and not from the typed group. It decides whether structure
    // factors are calculated, shown as five extra columns and offered for export.
    centrosymmetric = datared::hasInversion(rotations);
}

void Datared_window::fillArrived()
{
    // Fills the plain list of six columns that stands before any grouping. It does not set the
    // table's size, so it relies on the constructor's six columns and one row for each record.
    const bool ints = kind == QLatin1String("INT");
    QTableWidget* t = ui->tableWidget;
    const QSignalBlocker block(t);
    for (int i = 0; i < int(rawdata.size()); ++i) {
        const Rawdata& r = rawdata[std::size_t(i)];
        const double x = ints ? r.I : r.R, s = ints ? r.dI : r.dR;
        const double v[] = {r.h, r.k, r.l, x, s, calc2Theta(r.h, r.k, r.l)};
        for (int c = 0; c < 6; ++c)
            t->setItem(i, c, new QTableWidgetItem(QString::number(v[c], 'g', 6)));
    }
    t->resizeColumnsToContents();
}

void Datared_window::followModel(const ModelChange& change)
{
    // A change that neither touches the current phase, nor switches it, nor alters the orientation
    // returns here without rebuilding anything.
    if (!change.touchesPhase(host->currentPhase()) && !change.has(ModelChange::ShownPhase) &&
        !change.has(ModelChange::Orientation))
        return;
    // The refill below is the model's; a reduction the person made stays theirs.
    const bool wasPersons = reducedUnsaved;
    fromModel = true;
    // Runs at each of the returns below, so no path can leave fromModel set; if it stayed set,
    // later work of the person would go unnoticed and closing would not ask.
    const auto restore = qScopeGuard([this, wasPersons] {
        fromModel = false;
        reducedUnsaved = wasPersons;
    });
    // What the person typed stays; what still holds the model's old value takes the new one.
    if (const double lambda = host->mainValues().wavelength; ui->lambda->value() == presetLambda) {
        // The signal is held back because its slot would overwrite a μ the person typed and fill
        // the table before takeUpPhase() has renewed the codes. The absorption coefficient is
        // dealt with separately just below.
        const QSignalBlocker quiet(ui->lambda);
        ui->lambda->setValue(lambda);
        presetLambda = ui->lambda->value();
    }
    if (ui->mu->value() == presetMu) {
        ui->mu->setValue(datared::linearMu(phase(), ui->lambda->value()));
        // If the model's old value was 0.02 and the person typed 0.05, the test above fails and
        // 0.05 stays; an untouched box takes the new value, which becomes the next one to compare
        // with.
        presetMu = ui->mu->value();
    }
    takeUpPhase();
    const QString group = datared::startingGroup(phase());
    if (ui->spg->text() == presetGroup && group != presetGroup) {
        presetGroup = group;
        ui->spg->setText(group); // regroups and fills
        // A symbol that on_spg_textChanged() cannot read has grouped nothing, so in that case
        // control goes on to the plain refill below.
        if (symmetry.valid) return;
    } else if (symmetry.valid) {
        // The text is the same, but the cell, the transformation or the codes may have changed, so
        // the records are grouped again.
        on_spg_textChanged(ui->spg->text());
        return;
    }
    // Reached when the typed group is not valid. Groups from an earlier valid symbol are merged
    // again with the new values; without them the list of arrived records is renewed.
    if (groups.empty())
        fillArrived();
    else
        fillTable();
}

Datared_window::~Datared_window()
{
    delete ui;
}

const MagMode& Datared_window::phase() const
{
    const auto& phases = host->phases();
    // Keeps the index inside the list if the current phase lies beyond its end. At least one phase
    // is required, since std::clamp needs an upper bound that is not below 0. The result refers to
    // the model's own object, so it should be fetched anew after events and not stored.
    const int i = std::clamp(host->currentPhase(), 0, int(phases.size()) - 1);
    return *phases[std::size_t(i)];
}

double Datared_window::calc2Theta(double h, double k, double l) const
{
    const MagMode& p = phase();
    return datared::twoTheta({p.a, p.b, p.c, p.alpha, p.beta, p.gamma}, ui->lambda->value(), Eigen::Vector3d(h, k, l));
}

datared::StructureFactors Datared_window::structureFactors(const Rawdata& r) const
{
    // The flipping-ratio equation solved for the magnetic amplitude of the main reflection.
    const datared::KCodes c = datared::propagationCodes(phase(), r.hklVector());
    // getSignedFm() receives Fn, ratio and dFm as its last arguments and they come back filled;
    // the returned value is the magnetic amplitude.
    std::complex<double> Fn;
    double ratio = 0, dFm = 0;
    // A record with polarisation 0 is treated as having none stated and is calculated with 1.0.
    const double p0 = r.polarization != 0 ? r.polarization : 1.0;
    const std::complex<double> Fm =
        getSignedFm(makeInt(c.main[0]), makeInt(c.main[1]), makeInt(c.main[2]), r.R, r.dR, host->phases(),
                    host->mainValues().verticalSampleAxis, ui->lambda->value(), p0, Fn, ratio, dFm);
    datared::StructureFactors f;
    // Reduces a complex factor to its modulus with the sign of its real part: -3+4i has the
    // modulus 5 and becomes -5.
    f.Fn = sign(Fn.real()) * std::abs(Fn);
    f.Fm = sign(Fm.real()) * std::abs(Fm);
    f.dFm = dFm;
    f.gamma = ratio;
    // Fn is taken as exact here: a dFm of 0.02 with |Fn| = 5 gives 0.004.
    f.dgamma = dFm / std::abs(Fn);
    return f;
}

datared::MergeInput Datared_window::mergeInput() const
{
    // Collects the present state of the controls, the phase and the symmetry for the merging
    // functions. The result points at the model's phase and at the symmetry member, and its
    // callback captures this window, so it is meant for immediate use and not for keeping.
    const MagMode& p = phase();
    datared::MergeInput in;
    in.intensities = kind == QLatin1String("INT");
    in.includeForbidden = ui->includeForbidden->isChecked();
    in.aim = ui->aim ? ui->aim->value() : 10;
    in.lambda = ui->lambda->value();
    in.cell = {p.a, p.b, p.c, p.alpha, p.beta, p.gamma};
    in.phase = &p;
    in.symmetry = &symmetry;
    in.verticalAxis = host->mainValues().verticalSampleAxis;
    // Without an inversion the callback stays empty; fillTable() then shows no structure-factor
    // columns.
    if (!in.intensities && centrosymmetric)
        in.structureFactors = [this](const Rawdata& r) { return structureFactors(r); };
    return in;
}

// ---- space group and grouping

void Datared_window::on_spg_textChanged(const QString& text)
{
    // The central step of the window: reads the symbol, builds its operators, groups and orders
    // rawdata, and refills the table. Other slots call it with the unchanged text just to have
    // this done again.
    QString symbol = text;
    // Blanks carry no meaning here, so "P n m a" and "Pnma" give the same group.
    symbol.remove(QLatin1Char(' '));
    SpaceGroupSymbols typed;
    if (typed.getGenerators(symbol).isEmpty()) {
        ui->spg->setStyleSheet(theme::markStyle(theme::Mark::Bad, host->preferences().darkMode));
        // Marks the group as unusable but leaves groups and table as the last valid symbol made
        // them, so a half-typed symbol does not empty the view.
        symmetry.valid = false;
        return;
    }
    ui->spg->setStyleSheet(theme::markStyle(theme::Mark::Good, host->preferences().darkMode));
    const MagMode& p = phase();
    // The phase's own transformation is applied to the typed group first, since the rotations
    // collected below are the ones the records are grouped by.
    typed.convertSG(p.sgTransformation.rotation, p.sgTransformation.translation);
    typed.valid = true;
    typed.symbol = symbol;
    symmetry = typed;
    std::vector<Eigen::Matrix3d> rotations;
    for (const Symmetry_operator& op : symmetry.operators)
        rotations.push_back(op.rotation);
    // With an inversion in the group h k l and -h -k -l are equivalent anyway, so the choice to
    // merge Friedel pairs is hidden.
    ui->mergeFriedels->setVisible(!datared::hasInversion(rotations));
    // One operator is the identity alone. In that case merging repeated measurements is a real
    // choice; with more operators it is switched on and hidden.
    if (symmetry.operators.size() == 1) {
        ui->mergeRepeated->show();
    } else {
        ui->mergeRepeated->setChecked(true);
        ui->mergeRepeated->hide();
    }
    groups = datared::group(rawdata, rotations, ui->mergeFriedels->isChecked(), ui->mergeRepeated->isChecked());
    const datared::MergeInput in = mergeInput();
    // Puts the groups back into order of 2θ, which drops a sort chosen from the header menu.
    datared::orderByTwoTheta(groups, rawdata, in.cell, in.lambda);
    fillTable();
}

void Datared_window::on_mergeFriedels_clicked(bool)
{
    on_spg_textChanged(ui->spg->text());
}

void Datared_window::on_mergeRepeated_clicked(bool)
{
    on_spg_textChanged(ui->spg->text());
}

void Datared_window::on_includeForbidden_clicked(bool)
{
    on_spg_textChanged(ui->spg->text());
}

void Datared_window::on_aim_valueChanged(double)
{
    // The aim alters neither the groups nor their order, so a refill is enough and a chosen sort
    // survives.
    fillTable();
}

// ---- the table

void Datared_window::fillTable()
{
    // Merges the current groups and rebuilds the whole table. The left half shows one merged
    // reflection in the first row of its group, the right half one record in each row.
    const QColor highlight = highlightColour(host->preferences());
    const bool ints = kind == QLatin1String("INT");
    merged = datared::merge(groups, rawdata, mergeInput());
    // A fill that does not come from the model counts as work the person could lose, and closing
    // will ask about it.
    if (!fromModel) reducedUnsaved = true;
    QTableWidget* t = ui->tableWidget;
    const QSignalBlocker block(t);
    // Painting is held back while the items are replaced and is switched on again near the end; a
    // return added in between would leave the table frozen.
    t->setUpdatesEnabled(false);
    t->clear();
    const QStringList heads = captions(ints, centrosymmetric);
    t->setColumnCount(heads.size());
    // rowRecord names the record behind each row. on_cellClicked() uses it to get from a clicked
    // row back to rawdata.
    t->setRowCount(int(merged.rowRecord.size()));
    t->setHorizontalHeaderLabels(heads);
    const int detail = detailStart();
    QStringList rowLabels;
    int row = 0, number = 0;
    // The row advances in the inner loop: groups of 3 and 2 records take rows 0 to 2 and 3 to 4,
    // their merged values stand in rows 0 and 3, and the row labels read 1, blank, blank, 2,
    // blank. A group without members would be overwritten by the next one.
    for (const datared::MergedGroup& g : merged.groups) {
        ++number;
        const Rawdata& first = rawdata[std::size_t(g.first)];
        for (int c = 0; c < 3; ++c)
            t->setItem(row, c, marked(numberItem(first.hklVector()[c]), first.pmk == -1, highlight));
        t->setItem(row, 3, numberItem(rounded(g.value, 4)));
        t->setItem(row, 4, numberItem(rounded(g.sigma, 4)));
        if (ints) {
            t->setItem(row, 5, numberItem(g.twoTheta));
        } else {
            t->setItem(row, 5, numberItem(rounded(g.sigmaInt, 4)));
            t->setItem(row, 6, numberItem(rounded(g.sigmaExt, 4)));
            t->setItem(row, 7, numberItem(rounded(g.precision, 2)));
            t->setItem(row, 8, numberItem(std::round(g.minutes)));
            // The target time is highlighted where the external sigma exceeds the internal one and
            // there is a target above practically zero.
            t->setItem(row, 9, marked(numberItem(std::round(g.aimMinutes)),
                                      g.sigmaExt > g.sigmaInt && g.aimMinutes > 1e-6, highlight));
            t->setItem(row, 10, numberItem(g.twoTheta));
        }
        for (std::size_t j = 0; j < g.members.size(); ++j, ++row) {
            const datared::MemberRow& m = g.members[j];
            const Rawdata& r = rawdata[std::size_t(m.record)];
            rowLabels << (j == 0 ? QString::number(number) : QString());
            for (int c = 0; c < 3; ++c)
                t->setItem(row, detail + c, marked(numberItem(r.hklVector()[c]), r.pmk == -1, highlight));
            QTableWidgetItem* value = numberItem(ints ? r.I : rounded(r.R, 4));
            value->setToolTip(QStringLiteral("Numor: %1").arg(r.numor));
            t->setItem(row, detail + 3, value);
            QTableWidgetItem* sigma = numberItem(ints ? r.dI : rounded(r.dR, 4));
            sigma->setToolTip(QStringLiteral("Numor: %1").arg(r.numor));
            t->setItem(row, detail + 4, sigma);
            if (!ints) {
                int c = detail + 5;
                // The counter walks over the optional columns. Sin α stands at column 16; the
                // counting time then follows at 17, or at 22 when the five structure-factor
                // columns come between.
                t->setItem(row, c++, numberItem(rounded(m.sinAlpha, 4)));
                if (centrosymmetric)
                    for (double v : {m.sf.Fn, m.sf.Fm, m.sf.dFm, m.sf.gamma, m.sf.dgamma})
                        t->setItem(row, c++, numberItem(rounded(v, 4)));
                // The counting time is divided by 60 for the column: 180 is shown as 3.
                t->setItem(row, c, numberItem(std::round(r.countingTime / 60)));
            }
        }
    }
    t->setVerticalHeaderLabels(rowLabels);
    // Every column as wide as its contents (the flipping-ratio table has up to 23, more than a stretched
    // table can show unclipped); the last one takes what is left.
    QHeaderView* header = t->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    t->setUpdatesEnabled(true);
    ui->Rint->setValue(merged.Rint);

    // Each fill appends its statistics to the text below the earlier ones, so the results of
    // different groups can be compared.
    QString stats = ui->spg->text() + QLatin1Char('\n');
    stats += QStringLiteral("%1 unique reflections\n").arg(merged.unique);
    stats += QStringLiteral("%1 symmetry inequivalent reflections\n").arg(merged.inequivalent);
    stats += QStringLiteral("%1 forbidden reflections\n").arg(merged.forbidden);
    stats += merged.forbiddenText + QStringLiteral("--------------\n\n");
    // The text goes in at the cursor, which a click may have moved, so it is sent to the end
    // first.
    ui->textEdit->moveCursor(QTextCursor::End);
    ui->textEdit->insertPlainText(stats);
    // Told last, when the table is complete and paints again.
    if (merged.starMismatch) messages::error(this, QStringLiteral("Propagation vector (star) does not match data!"));
}

void Datared_window::recolourTable()
{
    // Changes the background of the marked cells in place. A refill would do it too, but it would
    // count as new work and append another block of statistics.
    const QColor highlight = highlightColour(host->preferences());
    QTableWidget* t = ui->tableWidget;
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
            if (QTableWidgetItem* it = t->item(r, c); it && it->data(kHighlighted).toBool()) it->setBackground(highlight);
}

void Datared_window::showWholeValues()
{
    // Also at their least: a small window squeezes the boxes before anything else.
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>()) {
        customwidgets::showWholeValues(box);
        box->setMinimumWidth(box->sizeHint().width());
    }
}

void Datared_window::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The boxes measure themselves once they have their new font and style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, &Datared_window::showWholeValues);
    if (event->type() != QEvent::StyleChange && event->type() != QEvent::PaletteChange) return;
    const App_settings& prefs = host->preferences();
    if (glWidget) glWidget->setClearcolor(prefs.darkMode ? prefs.darkFrame : prefs.lightFrame);
    theme::restyleMarks(this, prefs.darkMode);
    // The highlight was stored in the items as a fixed colour and does not follow the palette by
    // itself, unlike the unmarked cells.
    recolourTable();
}

void Datared_window::on_customHHeaderContextMenuRequested(const QPoint& pos)
{
    // Offers sorting on the merged half of the table and plotting on the single records. A click
    // beside the columns gives -1, which fits neither branch and leaves the menu empty.
    QHeaderView* header = ui->tableWidget->horizontalHeader();
    const int c = header->logicalIndexAt(pos);
    const bool ints = kind == QLatin1String("INT");
    auto* menu = new QMenu(header);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString caption =
        ui->tableWidget->horizontalHeaderItem(c) ? ui->tableWidget->horizontalHeaderItem(c)->text() : QString();
    if (c >= 0 && c <= (ints ? 5 : 10)) {
        QMenu* sort = menu->addMenu(QStringLiteral("Sort"));
        connect(sort->addAction(QStringLiteral("ascending")), &QAction::triggered, this, [this, c] { sortColumn(c, true); });
        connect(sort->addAction(QStringLiteral("descending")), &QAction::triggered, this, [this, c] { sortColumn(c, false); });
        // Fewer than two groups leave nothing to sort, so the menu appears disabled.
        menu->setEnabled(merged.groups.size() >= 2);
    } else if (c > (ints ? 8 : 13) && !caption.contains(QLatin1String("sin")) && !caption.contains(QLatin1String("Time")) &&
               !caption.contains(QLatin1Char('d'))) {
        const QString texts[] = {QStringLiteral("Plot vs. 2") + kTheta,
                                 QStringLiteral("Plot vs. sin") + kTheta + QStringLiteral(" / ") + kLambda,
                                 QStringLiteral("Plot vs. d")};
        for (int axis = 0; axis < 3; ++axis)
            connect(menu->addAction(texts[axis]), &QAction::triggered, this, [this, c, axis] { plotQuickXY(c, axis); });
    }
    menu->popup(header->mapToGlobal(pos));
}

void Datared_window::sortColumn(int column, bool ascending)
{
    if (groups.size() < 2) return;
    // Sorts the groups and not the table's rows, because the rows of one group have to stay
    // together and rowRecord must keep matching them.
    groups = datared::sortGroups(groups, rawdata, mergeInput(), column, ascending);
    fillTable();
}

void Datared_window::plotQuickXY(int column, int axis)
{
    QTableWidget* t = ui->tableWidget;
    const QString caption = t->horizontalHeaderItem(column)->text();
    // For these four the next column to the right holds the uncertainty. Fn has Fm beside it and
    // is therefore drawn without error bars.
    const bool withErrors = caption == QLatin1String("I") || caption == QLatin1String("R") ||
                            caption == QLatin1String("Fm") || caption == QString(kGamma);
    const double lambda = ui->lambda->value();
    QVector<double> x, y, dy;
    double tt = 0;
    for (int r = 0; r < t->rowCount(); ++r) {
        // The angle stands in the first row of a group only, so the last one read is carried down
        // to the other records of that group.
        if (QTableWidgetItem* it = t->item(r, twoThetaColumn())) tt = it->data(Qt::DisplayRole).toDouble();
        const double s = std::sin(tt / 2 * M_PI / 180);
        // Axis 0 plots 2θ, 1 plots sin θ/λ and 2 plots d = λ/(2 sin θ). With λ = 1.5 and 2θ = 60,
        // sin θ is 0.5, so the values are 60, 0.333 and 1.5.
        x << (axis == 0 ? tt : axis == 1 ? s / lambda : lambda / (2 * s));
        y << (t->item(r, column) ? t->item(r, column)->data(Qt::DisplayRole).toDouble() : 0.0);
        dy << (withErrors && t->item(r, column + 1) ? t->item(r, column + 1)->data(Qt::DisplayRole).toDouble() : 0.0);
    }
    const QString xTitle = axis == 0   ? QStringLiteral("2") + kTheta
                           : axis == 1 ? QStringLiteral("sin") + kTheta + QStringLiteral(" / ") + kLambda
                                       : QStringLiteral("d");
    const bool fromData = caption == QLatin1String("R") || caption == QLatin1String("Fn") ||
                          caption == QLatin1String("Fm") || caption == QString(kGamma);
    auto* plot = new Maps_projections(this, {x}, {y}, {dy}, true, false, QStringLiteral("Data collection"), xTitle,
                                      caption, false, {}, fromData, true, 0, 0, false);
    plot->show();
    const App_settings& prefs = host->preferences();
    plot->setFontLabels(prefs.axisLabelFontSize, prefs.tickLabelFontSize, prefs.plotLegendFontSize);
}

void Datared_window::findHKL()
{
    QTableWidget* t = ui->tableWidget;
    t->clearSelection();
    // Stays true when searchAnswer supplies the text, since only the dialog reports a cancel.
    bool ok = true;
    const QString text = searchAnswer ? searchAnswer()
                                      : QInputDialog::getText(this, QStringLiteral("Find hkl..."),
                                                              QStringLiteral("(hkl) indices:"), QLineEdit::Normal,
                                                              QStringLiteral("2 0 0"), &ok);
    if (!ok || text.isEmpty()) return;
    const QStringList w = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int hkl[3];
    // Needs three whole numbers, and the loop ends at the first that fails. Further words are
    // ignored, so "2 0 0 5" looks for (2 0 0).
    bool read = w.size() >= 3;
    for (int i = 0; read && i < 3; ++i)
        hkl[i] = w[i].toInt(&read);
    if (!read) {
        QMessageBox::warning(this, QStringLiteral("Reflection not found!"), QStringLiteral("Wrong input!"));
        return;
    }
    // Searches the single records and not the merged half, so an equivalent that does not head its
    // group is found as well.
    const int d = detailStart();
    for (int r = 0; r < t->rowCount(); ++r) {
        bool match = true;
        for (int c = 0; match && c < 3; ++c) {
            const QTableWidgetItem* it = t->item(r, d + c);
            // The cells hold doubles, hence the small tolerance. A satellite at 2.25 is not taken
            // for 2.
            match = it && std::fabs(it->data(Qt::DisplayRole).toDouble() - hkl[c]) < 1e-4;
        }
        if (!match) continue;
        t->scrollToItem(t->item(r, d));
        // Selects the five cells from h to the uncertainty of the record found.
        t->setRangeSelected(QTableWidgetSelectionRange(r, d, r, d + 4), true);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Reflection not found!"),
                         QStringLiteral("No (%1 %2 %3) reflection in the list!").arg(hkl[0]).arg(hkl[1]).arg(hkl[2]));
}

// ---- transformation, wavelength

void Datared_window::on_applyTransformation_clicked()
{
    // The whole matrix is read before any record is touched, so a bad entry in the last cell still
    // leaves the data unchanged.
    Eigen::Matrix3d T;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QTableWidgetItem* item = ui->transformationTable->item(i, j);
            bool ok = false;
            // A missing cell leaves ok false and is refused like text that is not a number.
            T(i, j) = item ? item->text().toDouble(&ok) : 0.0;
            if (!ok) {
                QMessageBox::warning(this, QStringLiteral("Transformation matrix"),
                                     QStringLiteral("Transformation matrix is erroneous!"));
                return;
            }
        }
    // Works from the arrived indices, so applying a matrix twice does not compound: one that
    // doubles h gives 2h again and not 4h.
    datared::transform(rawdata, initialHkl, T);
    on_spg_textChanged(ui->spg->text());
    ui->revertTransformation->setEnabled(true);
}

void Datared_window::on_revertTransformation_clicked()
{
    // The identity applied to the arrived indices puts them back; there is no need to invert the
    // last matrix.
    datared::transform(rawdata, initialHkl, Eigen::Matrix3d::Identity());
    on_spg_textChanged(ui->spg->text());
    ui->revertTransformation->setEnabled(false);
}

void Datared_window::on_lambda_valueChanged(double lambda)
{
    // A new wavelength replaces μ even if it was typed, and presetMu follows so that later model
    // changes can still update it. The groups do not depend on the wavelength, so a refill is
    // enough.
    ui->mu->setValue(datared::linearMu(phase(), lambda));
    presetMu = ui->mu->value();
    fillTable();
}

// ---- absorption: the shape, its faces and grid

void Datared_window::on_shape_currentIndexChanged(int index)
{
    for (QWidget* w : std::initializer_list<QWidget*>{ui->setFaces, ui->setGeom, ui->bgrFrame, ui->angles, ui->animate,
                                                       ui->r1label, ui->r2label, ui->Alabel, ui->showgrid})
        w->setVisible(index == 2);
}

void Datared_window::on_setFaces_clicked()
{
    // The tolerance of 0 means that just a matrix of exact zeros counts as not set; small elements
    // pass.
    if (host->mainValues().orientationMatrix.isZero(0.0)) {
        messages::warn(this, QStringLiteral("UB matrix not set!"));
        return;
    }
    if (!glroom::viewsOn()) { // the editor is a 3-D view of the crystal
        messages::warn(this, glroom::offReason());
        return;
    }
    // An editor still open from an earlier click is removed first, so there is one at a time;
    // deleting a null pointer does nothing.
    delete facesWindow.data();
    // The editor writes the crystal through the model; the next run reads it there.
    facesWindow = host->openFaces(this, [] {});
}

void Datared_window::on_setGeom_clicked()
{
    auto* w = new Absgeom_window(this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    absgeomWindow = w;
    w->show();
    w->raise();
    w->activateWindow();
}

void Datared_window::finishCorrection()
{
    // Expects rawdataUncorrected and rawdataCorrected to be filled by the caller. Apply stays off
    // until Undo, which prevents a second correction on top of the first.
    ui->apply->setEnabled(false);
    ui->undo->setEnabled(true);
    ui->compare->setEnabled(true);
    rawdata = rawdataCorrected;
    if (!ui->spg->text().isEmpty()) on_spg_textChanged(ui->spg->text());
}

// ---- absorption of a crystal bounded by faces

void Datared_window::applyFaced()
{
    // Calculates a transmission for the records first and changes the data only after the run has
    // got past the checks below.
    const int n = int(rawdata.size());
    CalculationProgress progress(*this, QStringLiteral("Applying absorption correction..."), n, &host->modelNotifier());
    progress.dialog().setMinimumWidth(400);
    const auto step = [&progress](int i) { return !progress.advance(i); };
    // Taken once, so that the run and the geometry view later use the same orientation matrix.
    const MainValues main = host->mainValues();
    const datared::FacedRun run =
        datared::facedTransmissions(host->phases().front()->absorption, host->instrument(), main.orientationMatrix,
                                    ui->lambda->value(), ui->mu->value(), rawdata, step);
    progress.dialog().close();
    // Has to be the first test after the run: a window that is ending must not show messages or
    // regroup its data.
    if (progress.windowEnding()) return;
    // Transmissions worked out for a crystal or cell that has since changed would not belong to
    // the present model.
    if (progress.modelChanged()) {
        messages::warn(this, QStringLiteral("The model changed during the correction: nothing was corrected."));
        return;
    }
    // Cancel and every refusal leave the records as they were; Apply stays.
    if (run.cancelled) return;
    if (!run.ok) {
        messages::warn(this, run.message + QStringLiteral(" Nothing was corrected."));
        return;
    }
    const datared::MergeInput in = mergeInput();
    // Saves the state before the correction, records and arrived indices together, for Undo and
    // Compare.
    rawdataUncorrected = rawdata;
    initialHklUncorrected = initialHkl;
    rawdataCorrected = rawdata;
    // The geometry view shows this run's crystal.
    facedCrystal = run.crystal;
    // Instrument and matrix are kept with the crystal, so a later click draws the geometry of this
    // run even if the main window has moved on.
    facedInstrument = host->instrument();
    facedUB = main.orientationMatrix;
    for (std::size_t i = 0; i < rawdata.size(); ++i) {
        const Rawdata& r = rawdata[i];
        // A gamma of exactly 0 counts as not given, and 2θ is then calculated from the cell and
        // the wavelength.
        const double tt = r.gamma != 0.0 ? r.gamma : 2 * datared::braggAngle(in.cell, in.lambda, r.hklVector());
        rawdataUncorrected[i].twoTheta = rawdataCorrected[i].twoTheta = tt;
        // Value and uncertainty are divided by the same transmission, which keeps their ratio: 90
        // with 3 at a transmission of 0.9 becomes 100 with 3.33.
        rawdataCorrected[i].I /= run.transmission[i];
        rawdataCorrected[i].dI /= run.transmission[i];
    }
    finishCorrection();
}

void Datared_window::on_apply_clicked()
{
    if (ui->shape->currentIndex() == 2) {
        applyFaced();
        return;
    }
    // Index 2 has already left through applyFaced(), so what is not the sphere is the cylinder.
    const datared::Shape shape = ui->shape->currentIndex() == 0 ? datared::Shape::Sphere : datared::Shape::Cylinder;
    const double muR = ui->mu->value() * ui->R->value();
    const datared::MergeInput in = mergeInput();
    // Every factor first: a reflection beyond the tables leaves the data as they are.
    std::vector<double> theta(rawdata.size()), factor(rawdata.size());
    for (std::size_t i = 0; i < rawdata.size(); ++i) {
        const Rawdata& r = rawdata[i];
        theta[i] = datared::braggAngle(in.cell, in.lambda, r.hklVector());
        QString why;
        if (!datared::absorptionFactor(shape, theta[i], muR, factor[i], &why)) {
            messages::warn(this, QStringLiteral("Reflection (%1 %2 %3): %4. Nothing was corrected.")
                                     .arg(QString::number(r.h), QString::number(r.k), QString::number(r.l), why));
            return;
        }
    }
    // From here on nothing can refuse, so the copies are taken now; an earlier return keeps those
    // of a previous correction.
    rawdataUncorrected = rawdata;
    initialHklUncorrected = initialHkl;
    rawdataCorrected = rawdata;
    for (std::size_t i = 0; i < rawdata.size(); ++i) {
        rawdataUncorrected[i].twoTheta = rawdataCorrected[i].twoTheta = 2 * theta[i];
        // These factors multiply, whereas the transmissions of a faced crystal divide: a factor of
        // 1.25 turns 80 with 2 into 100 with 2.5.
        rawdataCorrected[i].I *= factor[i];
        rawdataCorrected[i].dI *= factor[i];
    }
    finishCorrection();
}

void Datared_window::on_undo_clicked()
{
    ui->apply->setEnabled(true);
    ui->undo->setEnabled(false);
    ui->compare->setEnabled(false);
    // Goes back to the state saved before the correction, so a transformation or subtraction made
    // after it is undone as well.
    rawdata = rawdataUncorrected;
    // Restored together with the records because a subtraction may have removed entries from both
    // lists, and they have to stay the same length.
    initialHkl = initialHklUncorrected;
    if (!ui->spg->text().isEmpty()) on_spg_textChanged(ui->spg->text());
}

void Datared_window::on_compare_clicked()
{
    // Compares the two saved copies and not rawdata, so a subtraction made after the correction
    // does not appear in it.
    auto* w = new Abscompare_window(this, datared::compareCorrection(rawdataUncorrected, rawdataCorrected),
                                    host->preferences());
    w->setAttribute(Qt::WA_DeleteOnClose);
    const QString titles[] = {QStringLiteral("Absorption correction - Spherical sample shape"),
                              QStringLiteral("Absorption correction - Cylindrical sample shape"),
                              QStringLiteral("Absorption correction - Special sample shape")};
    const int shape = ui->shape->currentIndex();
    if (shape >= 0 && shape < 3) w->setWindowTitle(titles[shape]);
    abscompareWindow = w;
    w->show();
    w->raise();
    w->activateWindow();
}

// ---- the geometry view of one reflection

void Datared_window::on_cellClicked(int row, int column)
{
    // Reacts to the three index columns of a single record, and just when the faced shape is
    // chosen and a correction of it has left grid points to draw.
    const int d = detailStart();
    if (animating || column < d || column > d + 2 || ui->shape->currentIndex() != 2 || facedCrystal.gridPoints.empty())
        return;
    if (row < 0 || std::size_t(row) >= merged.rowRecord.size()) return;
    // The table row is translated into a record number here; both are checked, as the table may
    // still hold the arrived list, which has no entries in rowRecord.
    const int index = merged.rowRecord[std::size_t(row)];
    if (index < 0 || std::size_t(index) >= rawdata.size()) return;
    const datared::ReflectionGeometry g =
        datared::reflectionGeometry(facedCrystal, facedInstrument, facedUB, ui->lambda->value(), ui->mu->value(),
                                    rawdata[std::size_t(index)]);
    if (!g.ok) {
        ui->angles->setText(g.message);
        return;
    }
    // drawOpenGL() reads the geometry from this member, so it must be set before the first frame.
    shownGeometry = g;
    const auto fixed = datared::roundedText;
    ui->angles->setText(g.anglesText);
    ui->r1label->setText(QStringLiteral("r1 = %1 mm").arg(fixed(g.pathIn, 3)));
    ui->r2label->setText(QStringLiteral("r2 = %1 mm").arg(fixed(g.pathOut, 3)));
    ui->Alabel->setText(QStringLiteral("T = %1").arg(fixed(g.transmission, 4)));
    std::vector<Eigen::Matrix3d> frames;
    if (ui->animate->isChecked()) frames = datared::animationFrames(g);
    // The final orientation is added last, so the view ends in the same position with or without
    // the animation.
    frames.push_back(g.R);
    // Each frame lets events through: a click meanwhile is not taken, and the window may close or go.
    const QPointer<Datared_window> alive(this);
    animating = true;
    for (const Eigen::Matrix3d& M : frames) {
        drawOpenGL(M);
        // If the window was deleted while the frame was drawn, not even the animating flag may be
        // written any more. A window that is merely hidden takes the break below and still resets
        // it.
        if (!alive) return;
        if (!isVisible()) break;
    }
    animating = false;
}

void Datared_window::drawOpenGL(const Eigen::Matrix3d& M)
{
    const double S = facedCrystal.maxExtent;
    // The cell edge is 2.5 times the crystal's extent, so an extent of 4 is shown in a cube of 10.
    glWidget->setcell(2.5 * S, 2.5 * S, 2.5 * S, 90, 90, 90);
    geometryscene::build(glWidget->scene, shownGeometry, facedCrystal.planes, facedCrystal.gridPoints, S, M,
                         ui->showgrid->isChecked(), host->preferences().darkMode);
    glWidget->update();
    // Lets the frame appear before the next one is built. It can also run a close that deletes
    // this window, so nothing after it may use a member.
    QCoreApplication::processEvents();
}

// ---- subtraction

void Datared_window::on_subtract_clicked()
{
    const QString file = askFile(QStringLiteral("Open col file"), host->dataFileName(),
                                 QStringLiteral("KESTO/PELK7/PLOX integration files (*.col *.fsq *.sf *.bra)"), false);
    if (file.isEmpty()) return;
    // Remembered before the file is read, so the next dialog starts from this path even if the
    // reading fails.
    host->setDataFileName(file);
    QByteArray bytes;
    QString why;
    if (!datasets::readBytes(file, bytes, &why)) {
        messages::error(this, why);
        return;
    }
    const IntegrationRead read = datasets::readIntegration(bytes, file);
    if (!read.outcome.ok) {
        messages::error(this, datasets::loadMessage(file, read.outcome));
        return;
    }
    // Changes rawdata in place and returns the records without a partner. The failures above have
    // returned by now, so a bad file leaves the data alone.
    const std::vector<int> unmatched = datared::subtract(rawdata, read.records);
    if (!unmatched.empty()) {
        QMessageBox box(this);
        const int n = int(rawdata.size());
        // With 200 records and 12 unmatched the text reads "188/200 matching peaks."
        box.setText((read.report.isEmpty() ? QString() : read.report + QLatin1Char('\n')) +
                    QStringLiteral("%1/%2 matching peaks.").arg(n - int(unmatched.size())).arg(n));
        box.setInformativeText(QStringLiteral("Ignore non-matching peaks or consider missing intensity 0?"));
        QPushButton* ignore = box.addButton(QStringLiteral("Ignore"), QMessageBox::ActionRole);
        box.addButton(QStringLiteral("Set zero"), QMessageBox::ActionRole);
        box.setDefaultButton(ignore);
        // The hook has to click one of the buttons itself, because the answer is taken from
        // clickedButton() in both cases.
        if (askHook)
            askHook(box);
        else
            box.exec();
        // Ignore removes the unmatched records together with their arrived indices, which keeps
        // the two lists parallel. Any other answer keeps these records as they are.
        if (box.clickedButton() == ignore) datared::removeRecords(rawdata, initialHkl, unmatched);
    }
    on_spg_textChanged(ui->spg->text());
}

// ---- hand-back and export

void Datared_window::on_accept_clicked()
{
    std::vector<Rawdata*> records;
    // Each merged record is copied to the heap, and the receiver of takeMergedData() has to delete
    // the copies. The window keeps no pointer to them.
    for (const Rawdata& r : mergedRecords())
        records.push_back(new Rawdata(r));
    host->takeMergedData(kind, fileName, std::move(records));
    // Cleared before close(), or closing would ask about data that have just been handed over.
    reducedUnsaved = false;
    close();
}

void Datared_window::on_export_2_clicked()
{
    exportMerged();
}

bool Datared_window::exportMerged()
{
    // Returns true only when a file has been written; settleHeldWork() relies on this to decide
    // whether the window may close.
    const bool ints = kind == QLatin1String("INT");
    datared::ExportForm form = datared::ExportForm::Int;
    // The other forms need structure factors, which mergeInput() asks for only with flipping
    // ratios of a centrosymmetric phase. In the remaining cases the int file is written without a
    // question.
    if (!ints && centrosymmetric) {
        QStringList items;
        for (datared::ExportForm f : {datared::ExportForm::Int, datared::ExportForm::MagneticFactors,
                                      datared::ExportForm::NuclearFactors, datared::ExportForm::Ratios})
            items << datared::formItem(f);
        bool ok = true;
        const QString item = itemAnswer ? itemAnswer(items)
                                        : QInputDialog::getItem(this, QStringLiteral("Export data"),
                                                                QStringLiteral("Values:"), items, 0, false, &ok);
        if (!ok || item.isEmpty()) return false;
        form = datared::formOfItem(item);
    }
    const QString file = askFile(datared::formCaption(form), QString(), datared::formFilter(form), true);
    // Brought forward again only for its own button: a close that asked goes on.
    if (!closing) {
        raise();
        activateWindow();
    }
    if (file.isEmpty()) return false;
    datared::ExportInput in;
    in.intensities = ints;
    in.hasSatellites = merged.hasSatellites;
    in.kvectors = kvectors;
    in.lambda = ui->lambda->value();
    in.firstPhase = host->phases().front();
    QByteArray bytes;
    QString why;
    // The bytes are complete before saveBytes() is called, so data that cannot be written do not
    // touch the chosen file. Both steps leave their reason in the same string.
    if (!datared::writeReduced(form, in, mergedRecords(), bytes, &why) || !datasets::saveBytes(file, bytes, &why)) {
        messages::error(this, why);
        return false;
    }
    reducedUnsaved = false;
    return true;
}

bool Datared_window::settleHeldWork()
{
    // Tells whether the window may close. Without unsaved work, or once the close has been
    // settled, it says yes at once.
    if (closeAsked || !reducedUnsaved) return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Reduced data not kept"),
                    QStringLiteral("The reduced data of %1 were neither accepted into the fit window nor "
                                   "exported.")
                        .arg(QFileInfo(fileName).fileName()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Do you want to export them to a file? No drops them with this "
                                          "window; Cancel keeps the window open."));
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes: {
        // Tells exportMerged() not to bring the window to the front after the file dialog; it is
        // reset as soon as the export returns.
        closing = true;
        const bool written = exportMerged(); // no file chosen or written: the window stays with its data
        closing = false;
        return written;
    }
    case QMessageBox::No:
        // Still held: the close that follows knows it was asked (closeAsked, or the fit window's mark).
        return true;
    // Cancel and the Escape key end here, and the window stays open.
    default:
        return false;
    }
}

void Datared_window::reject()
{
    // The way out through Escape, which sends no close event and therefore needs its own question.
    // closeAsked is set next so that the question does not come twice.
    if (!closeAsked && !settleHeldWork()) return;
    closeAsked = true;
    // The dialog's own end hides and deletes it without a close event.
    finishClose();
    QDialog::reject();
}

QString Datared_window::askFile(const QString& caption, const QString& dir, const QString& filter, bool save)
{
    // The caption tells the hook which of the file dialogs it is answering for.
    if (fileAnswer) return fileAnswer(caption);
    return save ? QFileDialog::getSaveFileName(this, caption, dir, filter)
                : QFileDialog::getOpenFileName(this, caption, dir, filter);
}

void Datared_window::closeEvent(QCloseEvent* event)
{
    // The fit window closing with it asked first (and marked it).
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) {
        // Refusing the event keeps the window open with its data, after Cancel or after an export
        // that wrote nothing.
        event->ignore();
        return;
    }
    closeAsked = true;
    finishClose();
    event->accept();
}

void Datared_window::finishClose()
{
    // Both reject() and closeEvent() come here, and the flag makes sure that the host is told
    // once.
    if (finished) return;
    finished = true;
    QSettings store;
    store.beginGroup(QStringLiteral("Quorvex"));
    // Keys and group are those the constructor reads, so both places have to change together.
    store.setValue(QStringLiteral("DRsize"), size());
    store.setValue(QStringLiteral("DRpos"), pos());
    store.setValue(QStringLiteral("DRsplitterState"), ui->splitter->saveState());
    store.endGroup();
    // Comes after the window's place has been stored, since the host brings the opener forward in
    // response.
    host->reductionClosed(kind);
}
