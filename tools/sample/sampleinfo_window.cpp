/*
 * Shows one phase of the host's model in a tabbed dialog and edits the crystal model of the first
 * phase. The constructor remembers the phase by its id, runs the four fill methods and then
 * subscribes followModel(), which runs them again after model changes. Both edits, initialize and
 * clear, pass through changeCrystalModel(), and setPlanes() then refreshes the display. The atom
 * and spin views share a small read-only model class, while the face table is filled cell by cell.
 */
#include "tools/sample/sampleinfo_window.h"
#include "app/window_life.h"
#include "ui_sampleinfo_window.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/errorpos.h"
#include "model/magmode.h"
#include "model/magmode_absorption.h"
#include "symmetry/rotmats.h"
#include "tools/datared/absgeom_window.h"
#include "model/powderpattern.h"
#include "tools/sample/sample_report.h"
#include "tools/sample/sampleinfo_calc.h"
#include "widgets/column_fitter.h"
#include "widgets/gl_room.h"
#include "widgets/messages.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTextCursor>
#include <algorithm>
#include <vector>

namespace {

// The rows of an atom table for a view: the texts are asked for only for the rows on screen.
class AtomRowsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void show(sampleinfo::AtomRows rows)
    {
        // The reset makes attached views drop their indexes and ask for the counts again. Rows
        // swapped outside it would leave the views with stale ones.
        beginResetModel();
        shown = std::move(rows);
        endResetModel();
    }
    void clearRows()
    {
        sampleinfo::AtomRows none;
        none.columns = shown.columns;
        show(std::move(none));
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : shown.rowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(shown.columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= shown.rowCount()) return QVariant();
        if (role == Qt::DisplayRole) return shown.text(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
        if (orientation == Qt::Horizontal) return shown.columns.value(section);
        return section >= 0 && section < shown.rowCount() ? shown.header(section) : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    sampleinfo::AtomRows shown;
};

AtomRowsModel* rowsIn(QTableView* view)
{
    // The first call for a view makes its model and later calls find it again, so the header setup
    // below happens once. The view is the model's parent and deletes it. The class has no
    // Q_OBJECT, which qobject_cast would need.
    if (auto* model = dynamic_cast<AtomRowsModel*>(view->model())) return model;
    auto* model = new AtomRowsModel(view);
    view->setModel(model);
    columnfitter::fit(*view);
    // Fixed row heights do not depend on the contents, so laying out the rows needs no texts from
    // those out of sight.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return model;
}

void showTable(QTableWidget* table, const sampleinfo::Table& t)
{
    // clear() drops items and headers but keeps the row and column counts. Both are therefore set
    // anew, each before its labels, which reach existing sections only.
    table->clear();
    table->setColumnCount(int(t.columns.size()));
    table->setHorizontalHeaderLabels(t.columns);
    table->setRowCount(int(t.cells.size()));
    for (int r = 0; r < int(t.cells.size()); ++r)
        for (int c = 0; c < int(t.cells[std::size_t(r)].size()); ++c) {
            auto* item = new QTableWidgetItem(t.cells[std::size_t(r)][c]);
            item->setTextAlignment(Qt::AlignCenter);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table->setItem(r, c, item);
        }
    table->setVerticalHeaderLabels(t.rowHeaders);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

std::optional<QString> askForDimensions(QWidget* parent)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QObject::tr("Initialize sample model"),
                                               QObject::tr("Dimensions along a*, b* and c*:"), QLineEdit::Normal,
                                               QStringLiteral("5 x 5 x 5"), &ok);
    if (!ok) return std::nullopt;
    return text;
}

bool askToClear(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Clear model"), QObject::tr("The sample model will be cleared."),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setInformativeText(QObject::tr("Are you sure?"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

SampleInfo_window::SampleInfo_window(QWidget* parent, int phaseIndex, std::unique_ptr<SampleHost> sampleHost)
    : QDialog(parent), askDimensions(askForDimensions), confirmClear(askToClear), ui(new Ui::SampleInfo_window),
      host(appHostOf(parent)), sample(std::move(sampleHost))
{
    ui->setupUi(this);
    const PhaseView phases = host->phaseList();
    // An index out of range falls back to the first phase, so the list must hold at least one.
    const int i = phaseIndex >= 0 && phaseIndex < int(phases.size()) ? phaseIndex : 0;
    // The id is kept instead of the index, which could mean another phase once phases are added or
    // removed.
    phaseId = phases[std::size_t(i)]->id;
    const QString file = sample->sampleFileName();
    setWindowTitle(file.isEmpty() ? tr("Sample info") : tr("Sample info (%1)").arg(file));
    fillStructure();
    fillMagnetic();
    fillAbsorption();
    fillFitResults();
    windowlife::follow(this, host->modelNotifier(), &SampleInfo_window::followModel);
    QSettings s;
    s.beginGroup(QStringLiteral("Quorvex"));
    resize(s.value(QLatin1String(sizeKey), QSize(520, 560)).toSize());
    move(s.value(QLatin1String(positionKey), QPoint(200, 200)).toPoint());
    s.endGroup();
}

SampleInfo_window::~SampleInfo_window() { delete ui; }

namespace {

Eigen::Matrix<double, 6, 1> cellOf(const MagMode& p)
{
    Eigen::Matrix<double, 6, 1> c;
    c << p.a, p.b, p.c, p.alpha, p.beta, p.gamma;
    return c;
}

const MagMode* phaseWithId(AppHost& host, unsigned long long id)
{
    for (const MagMode* p : host.phaseList())
        if (p && p->id == id) return p;
    return nullptr;
}

} // namespace

// Every tab shows the model as it is after each change; a window whose phase is gone keeps what it showed.
void SampleInfo_window::followModel()
{
    // The fill methods dereference this same lookup without a test, so a phase that is gone has to
    // stop the refresh here.
    if (!phaseWithId(*host, phaseId)) return;
    fillStructure();
    // fillMagnetic() puts domain 1 into the spin table, so the chosen number is read first. With
    // domain 3 of 4 chosen, the table is filled for 1 and then again for 3. The slot is called
    // directly because a spin box set to the value it already has emits nothing.
    const int domain = ui->domnum->value();
    fillMagnetic();
    if (domain > 1 && domain <= ui->domnum->maximum()) {
        const QSignalBlocker quiet(ui->domnum);
        ui->domnum->setValue(domain);
        on_domnum_valueChanged(domain);
    }
    fillAbsorption();
    fillFitResults();
}

void SampleInfo_window::fillStructure()
{
    const MagMode& p = *phaseWithId(*host, phaseId);
    ui->label_spg->setText(sampleinfo::spaceGroupLine(p));
    const sampleinfo::LatticeTexts t = sampleinfo::latticeTexts(cellOf(p));
    ui->label_abc->setText(t.abc);
    ui->label_angles->setText(t.angles);
    ui->label_V->setText(t.volume);
    ui->label_abcstar->setText(t.abcStar);
    ui->label_anglesstar->setText(t.anglesStar);
    ui->label_Vstar->setText(t.volumeStar);
    rowsIn(ui->atomlist)->show(sampleinfo::atomTable(p));
}

void SampleInfo_window::fillMagnetic()
{
    const MagMode& p = *phaseWithId(*host, phaseId);
    ui->label_q->setText(sampleinfo::propagationLine(p.propagationVector));
    {
        // A lower maximum can change the value, and the signal would then run the slot in the
        // middle of the refill. The maximum stays at 1 or more, so a phase without domains still
        // has a valid number.
        const QSignalBlocker quiet(ui->domnum);
        ui->domnum->setMaximum(std::max(1, int(p.magneticDomains.size())));
    }
    if (!p.magneticSites.empty()) on_domnum_valueChanged(1);
}

void SampleInfo_window::fillAbsorption()
{
    const MagMode& p = *phaseWithId(*host, phaseId);
    const double lambda = host->wavelengthInUse();
    const Eigen::Matrix<double, 6, 1> c = cellOf(p);
    // The coefficient belongs to the phase shown, the crystal record below to the first phase,
    // which may be another one.
    ui->label_mu->setText(sampleinfo::absorptionLine(lambda, linearAbsorptionAt(p, lambda), latstar(c[0], c[1], c[2], c[3], c[4], c[5])[6]));
    const AbsorptionCorrection& crystal = host->phaseList().front()->absorption;
    // The label is also the button's state: on_initOrClear_clicked() reads it to choose its
    // action. setPlanes() has to run later, as it can still turn the label into Clear when there
    // are faces but fewer than four planes.
    ui->initOrClear->setText(crystal.planes.size() > 3 ? tr("Clear") : tr("Initialize"));
    if (!sample->facesOpener()) {
        ui->pushButton->setEnabled(false);
        ui->pushButton->setToolTip(tr("The crystal-faces editor is not available in this program."));
    }
    setPlanes();
}

// Without a stored fit the tab is off; the report is built from the model as it is now.
void SampleInfo_window::fillFitResults()
{
    const ErrorPos fit = sample->fitResults();
    // Emptied before the early return, so that no old report stays when there is no fit.
    ui->textEdit->clear();
    // 3 is the position of the results tab in the form and has to follow if the tabs are
    // reordered.
    ui->tabWidget->setTabEnabled(3, fit.values.size() != 0);
    if (fit.values.size() == 0) return;
    std::vector<const MagMode*> phases;
    for (const MagMode* p : host->phaseList())
        phases.push_back(p);
    std::vector<const PowderPattern*> patterns;
    for (const PowderPattern* p : host->patternList())
        patterns.push_back(p);
    QTextCursor cursor = ui->textEdit->textCursor();
    cursor.insertHtml(samplereport::fitReport(fit, phases, patterns, sample->fitOptions()));
    ui->textEdit->setTextCursor(cursor);
}

void SampleInfo_window::setPlanes()
{
    const AbsorptionCorrection& crystal = host->phaseList().front()->absorption;
    ui->label_planes->setText(sampleinfo::planesLine(crystal));
    showTable(ui->planeslist, sampleinfo::faceTable(crystal));
    // Switches to Clear only. The way back to Initialize is through fillAbsorption() or the
    // clearing itself, which sets the label after this call.
    if (ui->planeslist->rowCount() > 0) ui->initOrClear->setText(tr("Clear"));
}

void SampleInfo_window::on_domnum_valueChanged(int n)
{
    // The phase may be gone or its domains fewer than at opening: the table then shows no rows.
    const MagMode* p = phaseWithId(*host, phaseId);
    AtomRowsModel* spins = rowsIn(ui->spinlist);
    if (!p) {
        spins->clearRows();
        return;
    }
    spins->show(sampleinfo::spinTable(*p, n - 1));
}

bool SampleInfo_window::orientationSet()
{
    if (!host->currentOrientation().isZero(0.0)) return true;
    QMessageBox::warning(this, tr("Geometry"), tr("UB matrix not set!"));
    return false;
}

bool SampleInfo_window::changeCrystalModel(const std::function<bool(MagMode&, QString*)>& change)
{
    QString refused; // the change's own reason; a model held by a run is said by the operation
    const bool done = host->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        // The change writes its reason into a variable outside the lambda, so it can be shown once
        // the operation has ended. Index 0, the first phase, is reported as changed only after a
        // successful change.
        if (!change(*phases.front(), &refused)) return false;
        changed.push_back(0);
        return true;
    });
    if (!done && !refused.isEmpty()) messages::warn(this, refused);
    return done;
}

void SampleInfo_window::on_pushButton_clicked()
{
    if (!glroom::viewsOn()) { // the editor is a 3-D view of the crystal
        messages::warn(this, glroom::offReason());
        return;
    }
    if (!orientationSet()) return;
    const SampleHost::FacesOpener open = sample->facesOpener();
    if (!open) {
        messages::warn(this, tr("The crystal-faces editor is not available in this program."));
        return;
    }
    // The previous editor goes before a new one opens. The guarded pointer is null if that editor
    // was already destroyed, and deleting null does nothing.
    delete facesWindow.data();
    // The editor's callback can outlive this window, so it holds a guarded pointer and tests it
    // before use.
    QPointer<SampleInfo_window> self(this);
    facesWindow = open(this, [self] {
        if (self) self->setPlanes();
    });
}

void SampleInfo_window::on_initOrClear_clicked()
{
    if (ui->initOrClear->text() != tr("Initialize")) {
        if (!confirmClear(this)) return;
        const bool cleared = changeCrystalModel([](MagMode& first, QString*) {
            // Both go together: the volume comes from the planes and the table from the faces, so
            // either one left behind would still show.
            first.absorption.planes.clear();
            first.absorption.faces.resize(0, 0);
            return true;
        });
        if (!cleared) return;
        setPlanes();
        ui->initOrClear->setText(tr("Initialize"));
        return;
    }
    if (!orientationSet()) return;
    const std::optional<QString> text = askDimensions(this);
    // A cancel and an empty text end quietly, while a text that cannot be used gets its reason
    // shown.
    if (!text || text->isEmpty()) return;
    Eigen::Vector3d d;
    QString why;
    if (!sampleinfo::readDimensions(*text, d, &why)) {
        messages::error(this, why);
        return;
    }
    // The planes follow the new faces at once, so the line and the stored file tell the model's volume. A
    // record whose camera axes frame nothing (a file's typed texts) takes those the faces editor starts with.
    if (!changeCrystalModel([&d](MagMode& first, QString*) {
            AbsorptionCorrection& crystal = first.absorption;
            Eigen::Matrix3d view;
            if (!AbsorptionCorrection::viewMatrixFromAxes(crystal.frameRight, crystal.frameUp, 1, view)) {
                crystal.frameRight = QStringLiteral("+x");
                crystal.frameUp = QStringLiteral("-y");
            }
            // The faces are set before the planes are calculated from them. The text 5 x 5 x 5
            // gives six faces at distance 2.5.
            crystal.faces = sampleinfo::boxFaces(d);
            crystal.calculatePlanes();
            return true;
        }))
        return;
    setPlanes();
    // Goes on to the editor only where there is one; otherwise each new model would end in a
    // warning.
    if (sample->facesOpener()) on_pushButton_clicked();
}

void SampleInfo_window::on_grid_clicked()
{
    auto* dialog = new Absgeom_window(this);
    gridWindow = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void SampleInfo_window::closeEvent(QCloseEvent* event)
{
    QSettings s;
    s.beginGroup(QStringLiteral("Quorvex"));
    // pos() and move() both include the window frame, while size() and resize() both leave it out,
    // so the constructor can restore these values unchanged.
    s.setValue(QLatin1String(sizeKey), size());
    s.setValue(QLatin1String(positionKey), pos());
    s.endGroup();
    if (host) host->forgetToolWindow(this);
    event->accept();
}
