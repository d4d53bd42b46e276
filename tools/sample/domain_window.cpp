/*
 * Shows one phase's propagation-vector star, domains and twins in tables of boxes, with the volume
 * fractions of all phases beside them, and stores the edits on OK. The disp_ methods fill the
 * boxes from phaseCopies, and saveScreen() reads them back before another phase is shown or OK is
 * handled. Each box list runs parallel to its table's rows, and the slots of the count boxes keep
 * the two in step. shownCopies records how each part first read back from the boxes, so that OK
 * can tell a person's edit from rounding. OK then merges the copies with the present phases and
 * writes them through the host.
 */
#include "tools/sample/domain_window.h"
#include "ui_domain_window.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "app/snapshot_notice.h"
#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "symmetry/symmetry_operator.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/shown_value.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <algorithm>

namespace {

// `tips` needs at least as many entries as `texts`, as both are read at the same index. The table
// takes ownership of the header items.
void setHeaders(QTableWidget* table, const QStringList& texts, const QStringList& tips)
{
    table->setColumnCount(int(texts.size()));
    for (int c = 0; c < int(texts.size()); ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setToolTip(tips[c]);
        table->setHorizontalHeaderItem(c, item);
    }
}

// Lowering the row count also deletes the cell widgets of the dropped rows, so callers must cut
// their lists of box pointers right afterwards.
void numberRows(QTableWidget* table, int n)
{
    table->setRowCount(n);
    QStringList labels;
    for (int i = 1; i <= n; ++i)
        labels << QString::number(i);
    table->setVerticalHeaderLabels(labels);
}

// A check box centred in its cell.
QCheckBox* centredCheck(QTableWidget* table, int row, int column)
{
    // The cell holds the holder widget, not the check box, so cellWidget() would not return the
    // box; callers keep the returned pointer instead.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* check = new QCheckBox;
    layout->addWidget(check, 0, Qt::AlignCenter);
    table->setCellWidget(row, column, holder);
    return check;
}

QDoubleSpinBox* qBox()
{
    auto* box = new CustomDoubleSpinBox;
    // The range the main window and the sample file keep a propagation vector in.
    box->setRange(settingranges::propagation.lo, settingranges::propagation.hi);
    // Three decimals cannot hold a value such as 1/3; readStar() therefore goes back to the value
    // the box was given.
    box->setDecimals(3);
    box->setMinimumWidth(60);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

double sumOf(const std::vector<QDoubleSpinBox*>& boxes, int rows)
{
    // Stops at the shorter of `rows` and the list, so a count that runs ahead of the built rows is
    // harmless.
    double sum = 0.0;
    for (int i = 0; i < rows && i < int(boxes.size()); ++i)
        sum += boxes[std::size_t(i)]->value();
    return sum;
}

} // namespace

// Needs at least one phase, as the first copy is read for the tolerance. The star, domain and twin
// tables get just their reference rows here; their contents come with disp_kvecs(), disp_dom() and
// disp_twin().
Domain_window::Domain_window(QWidget* parent, std::unique_ptr<SampleHost> sampleHost)
    : QDialog(parent), ui(new Ui::Domain_window), host(appHostOf(parent)), sample(std::move(sampleHost))
{
    ui->setupUi(this);
    setHeaders(ui->kstarTable, {"  ", "qx", "qy", "qz"},
               {tr("+q and -q"), tr("propagation vector x"), tr("propagation vector y"), tr("propagation vector z")});
    // Called directly so that the reference row exists before anything reads the box lists. The
    // same is done below for domains and twins.
    on_kvecNum_valueChanged(1);
    setHeaders(ui->domainTable,
               {"x", "y", "z", "  1'  ", QStringLiteral("  ") + QChar(0x03C7) + QStringLiteral("  "), "  q  ", tr("population")},
               {tr("symmetry operator x"), tr("symmetry operator y"), tr("symmetry operator z"), tr("time inversion"),
                tr("complex conjugate"), tr("arm of propagation vector star"), tr("population")});
    setHeaders(ui->twinTable, {tr("Twin matrix"), tr("population")}, {tr("matrix relating the twins' (hkl)"), tr("population")});

    takeCopies();
    showTolerance(phaseCopies.front().tolerance);
    listPhases();
    on_numdom_valueChanged(1);
    on_numtwins_valueChanged(1);
    notice = new SnapshotNotice(this);
    // Every phase is copied: any change of one may make the copies old.
    notice->watch(host->modelNotifier(), [](const ModelChange& c) {
        return c.has(ModelChange::PhaseList) || c.has(ModelChange::PhaseContent);
    });
    connect(notice, &SnapshotNotice::reloadRequested, this, &Domain_window::reload);
}

// phaseCopies takes the edits, openedCopies stays as taken, and shownCopies is replaced part by
// part as the boxes show them. Until a part has been shown, all three agree, so a phase the person
// never looks at counts as unedited.
void Domain_window::takeCopies()
{
    phaseCopies = openedCopies = shownCopies = domaincalc::copiesOf(host->phaseList());
    shownParts.assign(phaseCopies.size(), Shown());
}

void Domain_window::showTolerance(double tolerance)
{
    // A tolerance too small to tell twins apart shows as 0.01; OK stores what the box shows.
    ui->tolerance->setValue(tolerance < 1e-5 ? 0.01 : tolerance);
    // Recorded at the first display only. A later display may already show an edit, and recording
    // that would make merged() take it for the original value.
    if (shownPhase < int(shownParts.size()) && !shownParts[std::size_t(shownPhase)].tolerance) {
        shownParts[std::size_t(shownPhase)].tolerance = true;
        shownCopies[std::size_t(shownPhase)].tolerance = ui->tolerance->value();
    }
}

void Domain_window::listPhases()
{
    const PhaseView phases = host->phaseList();
    const int tab = ui->tabWidget->indexOf(ui->tab_3);
    // Clearing and refilling would otherwise report index changes, and that slot would save the
    // screen while the boxes are being rebuilt.
    const QSignalBlocker quiet(ui->selectedPhase);
    ui->selectedPhase->clear();
    // With one phase the list stays empty, so saveScreen() leaves the volume fraction alone.
    phaseVolumeBoxes.clear();
    if (phases.size() == 1) {
        if (tab >= 0) ui->tabWidget->removeTab(tab);
        return;
    }
    if (tab < 0) ui->tabWidget->insertTab(0, ui->tab_3, tr("Phases"));
    for (int i = 0; i < int(phases.size()); ++i)
        ui->selectedPhase->insertItem(i, tr("phase %1").arg(i + 1));
    ui->selectedPhase->setCurrentIndex(shownPhase);
    buildPhaseTable();
}

// Drops the window's edits: the copies are taken afresh and every part is shown and recorded
// again.
void Domain_window::reload()
{
    takeCopies();
    // The list may have become shorter: with phase 3 shown (index 2) and two phases left, index 1
    // is shown.
    shownPhase = std::clamp(shownPhase, 0, int(phaseCopies.size()) - 1);
    listPhases();
    const domaincalc::PhaseCopy copy = phaseCopies[std::size_t(shownPhase)];
    // The star goes first, because its count decides how many arms the domain rows offer, and
    // disp_dom() selects among those.
    disp_kvecs(copy.star);
    disp_dom(copy.domains);
    disp_twin(copy.twins);
    showTolerance(copy.tolerance);
    notice->reloaded();
}

Domain_window::~Domain_window() { delete ui; }

// Three decimals mean that a third reads back as 0.333. A box made without a parent belongs to the
// table once it is set into a cell.
QDoubleSpinBox* Domain_window::shareBox(QWidget* parent)
{
    auto* box = new CustomDoubleSpinBox(parent);
    box->setRange(0.0, 1.0);
    box->setSingleStep(0.1);
    box->setDecimals(3);
    box->setAlignment(Qt::AlignHCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

namespace {

// Name of the property in which a table carries its number of visible rows; its presence also
// tells fitHeight() that the size signals are connected.
constexpr const char* shownRowsKey = "domainShownRows";

// The table as high as its header and the rows it shows, and at least as wide as its columns ask (their
// headers and cells, boxes included), each with the table's frame. Measured from the header's and the
// rows' own sizes as they are now: the header's height before it was laid out at 40 was the old one's,
// and the rows cut.
void fitShownRows(QTableWidget& table)
{
    const int shown = table.property(shownRowsKey).toInt();
    const QHeaderView* across = table.horizontalHeader();
    const QHeaderView* down = table.verticalHeader();
    int height = across->isHidden() ? 0 : across->sizeHint().height();
    // A row that does not exist yet counts with the default height.
    for (int r = 0; r < shown; ++r)
        height += r < table.rowCount() ? table.rowHeight(r) : down->defaultSectionSize();
    height += 2 * table.frameWidth();
    int width = (down->isHidden() ? 0 : down->sizeHint().width()) + 2 * table.frameWidth();
    const QAbstractItemView& view = table; // its column measure is public there
    for (int c = 0; c < table.columnCount(); ++c)
        if (!table.isColumnHidden(c)) width += std::max(across->sectionSizeHint(c), view.sizeHintForColumn(c));
    // Sizes are set only when they differ, since setting one can raise the header signals that
    // lead back here.
    if (table.minimumHeight() != height || table.maximumHeight() != height) table.setFixedHeight(height);
    if (table.minimumWidth() != width) table.setMinimumWidth(width);
}

} // namespace

// Fitted again whenever the header or a row changes its size (a change of font, the rows' own fit).
void Domain_window::fitHeight(QTableWidget* table, int rows, int cap)
{
    // Read before the property is set; afterwards it would be valid in any case and the signals
    // would never be connected.
    const bool followed = table->property(shownRowsKey).isValid();
    // A cap of 0 means no limit. Twelve domains with a cap of 8 give a table eight rows high, and
    // the rest is reached by scrolling.
    table->setProperty(shownRowsKey, cap > 0 ? std::min(rows, cap) : rows);
    if (!followed) {
        const auto again = [table] { fitShownRows(*table); };
        // The table is the context object, so the connections end with it and the captured pointer
        // is not used after its deletion.
        connect(table->horizontalHeader(), &QHeaderView::geometriesChanged, table, again);
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, table, again);
        connect(table->verticalHeader(), &QHeaderView::sectionResized, table, again);
    }
    fitShownRows(*table);
}

// Gives the first row what the others leave: 0.3 and 0.2 in the others set it to 0.5. The first
// box's own value is passed along but ignored by referenceShare(). As that box is not connected to
// this method, setting it does not start another round.
void Domain_window::updateReference(const std::vector<QDoubleSpinBox*>& boxes, int rows)
{
    if (boxes.empty()) return;
    std::vector<double> values;
    for (int i = 0; i < rows && i < int(boxes.size()); ++i)
        values.push_back(boxes[std::size_t(i)]->value());
    boxes.front()->setValue(domaincalc::referenceShare(values));
}

void Domain_window::buildPhaseTable()
{
    const PhaseView phases = host->phaseList();
    QTableWidget* t = ui->phaseTable;
    setHeaders(t, {tr("phase"), tr("volume")}, {tr("phase"), tr("volume")});
    numberRows(t, int(phases.size()));
    for (int i = 0; i < int(phases.size()); ++i) {
        QString formula;
        phases[std::size_t(i)]->getStoichiometry(QStringLiteral("nuc"), formula, QStringLiteral("html"));
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(formula);
        label->setMinimumWidth(10);
        layout->addWidget(label, 0, Qt::AlignCenter);
        t->setCellWidget(i, 0, holder);
        QDoubleSpinBox* box = shareBox(nullptr);
        // Set before the signal is connected, so filling the table does not recompute the first
        // phase's share from a list still being built. The first row thus shows its stored
        // fraction until another one is changed.
        box->setValue(phases[std::size_t(i)]->volumeFraction);
        t->setCellWidget(i, 1, box);
        phaseVolumeBoxes.push_back(box);
        if (i == 0)
            box->setEnabled(false);
        else
            connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                    [this] { updateReference(phaseVolumeBoxes, int(phaseVolumeBoxes.size())); });
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    fitHeight(t, int(phases.size()), 4);
    // This table shows all phases at once, so the baseline of every fraction is taken here and not
    // when a phase is selected. A fraction of 0.3333 is recorded as 0.333 and does not count as
    // edited.
    for (std::size_t i = 0; i < phaseVolumeBoxes.size() && i < shownCopies.size(); ++i)
        shownCopies[i].volumeFraction = phaseVolumeBoxes[i]->value();
}

void Domain_window::on_kvecNum_valueChanged(int n)
{
    QTableWidget* t = ui->kstarTable;
    numberRows(t, n);
    // The boxes went with their rows in numberRows(); cutting the lists drops the pointers to
    // them.
    if (n < kvecRows) {
        for (auto* list : {&qxBoxes, &qyBoxes, &qzBoxes})
            list->resize(std::size_t(n));
    } else {
        // Only the missing rows are built, so the arms already there keep their values. kvecRows
        // holds the old count until the end of the method; the constructor asks for a single row,
        // so just that first arm is disabled.
        for (int i = kvecRows; i < n; ++i) {
            auto* label = new QLabel(QStringLiteral(" +/- "));
            label->setMinimumWidth(10);
            t->setCellWidget(i, 0, label);
            QDoubleSpinBox* q[3] = {qBox(), qBox(), qBox()};
            for (int k = 0; k < 3; ++k) {
                t->setCellWidget(i, k + 1, q[k]);
                // The reference arm is the phase's own propagation vector, edited in the main window.
                if (kvecRows == 0) q[k]->setEnabled(false);
            }
            qxBoxes.push_back(q[0]);
            qyBoxes.push_back(q[1]);
            qzBoxes.push_back(q[2]);
        }
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    fitHeight(t, n, 0);
    // The domain rows' arm choices follow the star. Entries go and come at the end, so when four
    // arms become two, q4 and q3 disappear and a choice of q1 or q2 stays.
    for (QComboBox* arm : armBoxes) {
        const QSignalBlocker quiet(arm);
        while (arm->count() > n)
            arm->removeItem(arm->count() - 1);
        while (arm->count() < n)
            arm->addItem(QStringLiteral("q%1").arg(arm->count() + 1));
    }
    kvecRows = n;
}

// The entries have to match the texts Symmetry_operator makes, because disp_dom() looks the stored
// operation up by its text.
void Domain_window::fillComboBoxes(QComboBox* x, QComboBox* y, QComboBox* z, bool reference)
{
    QComboBox* boxes[3] = {x, y, z};
    static const char* const own[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
        const QSignalBlocker quiet(boxes[k]);
        boxes[k]->clear();
        // The reference domain is the identity and offers nothing else.
        if (reference)
            boxes[k]->addItem(QLatin1String(own[k]));
        else
            boxes[k]->addItems(domaincalc::operatorChoices(k));
    }
}

void Domain_window::on_numdom_valueChanged(int n)
{
    QTableWidget* t = ui->domainTable;
    numberRows(t, n);
    // All the lists share the row as index, so each has to be cut to the same length.
    if (n < domainRows) {
        for (auto& list : symmBoxes)
            list.resize(std::size_t(n));
        armBoxes.resize(std::size_t(n));
        timeInversionChecks.resize(std::size_t(n));
        chiralChecks.resize(std::size_t(n));
        domainPopBoxes.resize(std::size_t(n));
    } else {
        for (int i = domainRows; i < n; ++i) {
            QComboBox* c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = new CustomComboBox;
                c[k]->setMinimumWidth(80);
                symmBoxes[k].push_back(c[k]);
            }
            // Holds for the first row ever built. Its boxes are disabled because the other rows'
            // operations and populations are given relative to it.
            const bool reference = domainRows == 0 && i == 0;
            // Filled before the table measures them: an empty combo asks the width of seven letters, and
            // the window opened at 40 as wide as that asked (1331 px where its rows need 1037).
            fillComboBoxes(c[0], c[1], c[2], reference);
            for (int k = 0; k < 3; ++k)
                t->setCellWidget(i, k, c[k]);
            QCheckBox* time = centredCheck(t, i, 3);
            QCheckBox* chiral = centredCheck(t, i, 4);
            auto* arm = new CustomComboBox;
            // Reads the arm count from the star's box, so a row added later offers the same arms
            // as the rows before it.
            for (int a = 1; a <= ui->kvecNum->value(); ++a)
                arm->addItem(QStringLiteral("q%1").arg(a));
            t->setCellWidget(i, 5, arm);
            QDoubleSpinBox* pop = shareBox(nullptr);
            t->setCellWidget(i, 6, pop);
            if (reference) {
                for (QWidget* w : std::initializer_list<QWidget*>{time, chiral, arm, pop})
                    w->setEnabled(false);
            } else {
                // The row count is read when the signal comes, not captured now, so the sum covers
                // the rows there are at that moment.
                connect(pop, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                        [this] { updateReference(domainPopBoxes, ui->numdom->value()); });
            }
            timeInversionChecks.push_back(time);
            chiralChecks.push_back(chiral);
            armBoxes.push_back(arm);
            domainPopBoxes.push_back(pop);
        }
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int c = 0; c <= 5; ++c)
        t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    fitHeight(t, n, 8);
    // Updated before the populations are set, and after the loop that uses the old count to tell
    // which rows are new.
    domainRows = n;
    // Any change of the count spreads the populations evenly and replaces typed ones, which is why
    // disp_dom() sets the count first. Going from one domain to three ends with 0.334, 0.333 and
    // 0.333: each change of another row gives the first row the remainder, at last 1 - 0.666.
    for (QDoubleSpinBox* pop : domainPopBoxes)
        pop->setValue(1.0 / n);
}

void Domain_window::on_numtwins_valueChanged(int n)
{
    QTableWidget* t = ui->twinTable;
    numberRows(t, n);
    // As with the domains, the lists are cut to the rows that numberRows() has left.
    if (n < twinRows) {
        twinMatrixTables.resize(std::size_t(n));
        twinPopBoxes.resize(std::size_t(n));
    } else {
        for (int i = twinRows; i < n; ++i) {
            auto* matrix = new QTableWidget(3, 3);
            matrix->horizontalHeader()->hide();
            matrix->verticalHeader()->hide();
            for (int c = 0; c < 3; ++c)
                matrix->setColumnWidth(c, 75);
            matrix->setMaximumWidth(227);
            matrix->setFixedHeight(92);
            // The nine cells share the fixed box, without scroll bars.
            matrix->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            matrix->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            matrix->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            matrix->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            // A new twin starts as the identity, so each cell holds a number before anything is
            // typed.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    matrix->setItem(r, c, new QTableWidgetItem(r == c ? QStringLiteral("1") : QStringLiteral("0")));
            t->setCellWidget(i, 0, matrix);
            QDoubleSpinBox* pop = shareBox(nullptr);
            t->setCellWidget(i, 1, pop);
            // The first twin is the reference: its matrix is fixed, and its population is what the
            // others leave.
            if (twinRows == 0 && i == 0) {
                matrix->setEnabled(false);
                pop->setEnabled(false);
            } else {
                connect(pop, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                        [this] { updateReference(twinPopBoxes, ui->numtwins->value()); });
            }
            twinMatrixTables.push_back(matrix);
            twinPopBoxes.push_back(pop);
        }
    }
    t->resizeColumnsToContents();
    // The rows have to take the height of their matrices before fitHeight() adds the row heights
    // up.
    t->resizeRowsToContents();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    fitHeight(t, n, 4);
    twinRows = n;
    // Spreads the populations evenly, so disp_twin() sets the count before the stored populations.
    for (QDoubleSpinBox* pop : twinPopBoxes)
        pop->setValue(1.0 / n);
}

void Domain_window::disp_kvecs(std::vector<Eigen::Vector3d> star)
{
    // An empty star shows the phase's own propagation vector as its one arm.
    if (star.empty()) {
        Eigen::Vector3d q = Eigen::Vector3d::Zero();
        // Looked up by identity, not by position, since the phases may have changed since the
        // copies were taken. If the phase is gone, the arm stays zero.
        for (const MagMode* p : host->phaseList())
            if (p->id == phaseCopies[std::size_t(shownPhase)].phaseId) q = p->propagationVector;
        star.push_back(q);
    }
    // A changed count runs on_kvecNum_valueChanged() at once, so the rows exist before the loop
    // fills them.
    ui->kvecNum->setValue(int(star.size()));
    // Keeps the arms in full precision for readStar(), next to boxes that hold three decimals.
    shownStar = star;
    for (int i = 0; i < int(star.size()) && i < int(qxBoxes.size()); ++i) {
        qxBoxes[std::size_t(i)]->setValue(star[std::size_t(i)][0]);
        qyBoxes[std::size_t(i)]->setValue(star[std::size_t(i)][1]);
        qzBoxes[std::size_t(i)]->setValue(star[std::size_t(i)][2]);
    }
    // The baseline is what the boxes give back, not `star` itself, so an empty star shown as one
    // arm does not count as an edit.
    if (shownPhase < int(shownParts.size()) && !shownParts[std::size_t(shownPhase)].star) {
        shownParts[std::size_t(shownPhase)].star = true;
        shownCopies[std::size_t(shownPhase)].star = readStar();
    }
}

void Domain_window::disp_dom(std::vector<Domain> domains)
{
    // No stored domains means one domain, the identity, so the table keeps its reference row.
    if (domains.empty()) domains.emplace_back(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    ui->numdom->setValue(int(domains.size()));
    for (int j = 0; j < int(domains.size()) && j < int(domainPopBoxes.size()); ++j) {
        const Domain& d = domains[std::size_t(j)];
        const QStringList texts = Symmetry_operator(d.R, d.t, 1).makeStringList(QStringLiteral("xyz"));
        for (int k = 0; k < 3 && k < int(texts.size()); ++k) {
            QComboBox* box = symmBoxes[k][std::size_t(j)];
            // A text the box does not offer gives -1 and leaves its present choice. The baseline
            // below is read from the boxes, so such a row does not count as edited by the person.
            const int at = box->findText(texts[k]);
            if (at >= 0) box->setCurrentIndex(at);
        }
        timeInversionChecks[std::size_t(j)]->setChecked(d.timeInversion);
        chiralChecks[std::size_t(j)]->setChecked(d.chiral);
        QComboBox* arm = armBoxes[std::size_t(j)];
        arm->setCurrentIndex(domaincalc::boundedArm(d.kDomain, arm->count()));
        // Changing a later row recomputes the first through updateReference(). Stored populations
        // of 0.5 and 0.3 thus end up shown as 0.7 and 0.3.
        domainPopBoxes[std::size_t(j)]->setValue(d.population);
    }
    if (shownPhase < int(shownParts.size()) && !shownParts[std::size_t(shownPhase)].domains) {
        shownParts[std::size_t(shownPhase)].domains = true;
        // No model is needed here: it would supply only the refinement flags, and merged() does
        // not compare those.
        shownCopies[std::size_t(shownPhase)].domains = readDomains(nullptr);
    }
}

void Domain_window::disp_twin(std::vector<Domain> twins)
{
    if (twins.empty()) twins.emplace_back(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    ui->numtwins->setValue(int(twins.size()));
    for (int i = 0; i < int(twins.size()) && i < int(twinPopBoxes.size()); ++i) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                twinMatrixTables[std::size_t(i)]->setItem(
                    r, c, new QTableWidgetItem(QString::number(twins[std::size_t(i)].R(r, c), 'g', 6)));
        twinPopBoxes[std::size_t(i)]->setValue(twins[std::size_t(i)].population);
    }
    if (shownPhase < int(shownParts.size()) && !shownParts[std::size_t(shownPhase)].twins) {
        shownParts[std::size_t(shownPhase)].twins = true;
        shownCopies[std::size_t(shownPhase)].twins = readTwins(nullptr);
    }
}

// Copies the boxes into phaseCopies at shownPhase, so it has to run while that index still names
// the phase on screen. A sum above 1 brings a warning but does not stop the values from being
// taken.
void Domain_window::saveScreen()
{
    QStringList warnings;
    // The phase choice is empty with a single phase, which has no volume boxes to add up. The sums
    // below are passed as one-element lists.
    if (ui->selectedPhase->count() > 0)
        warnings << domaincalc::sumWarning({sumOf(phaseVolumeBoxes, int(phaseVolumeBoxes.size()))}, tr("phase volumes"));
    warnings << domaincalc::sumWarning({sumOf(domainPopBoxes, ui->numdom->value())}, tr("domain populations"));
    warnings << domaincalc::sumWarning({sumOf(twinPopBoxes, ui->numtwins->value())}, tr("twin populations"));
    for (const QString& w : warnings)
        if (!w.isEmpty()) QMessageBox::warning(this, tr("Fit"), w);

    domaincalc::PhaseCopy& copy = phaseCopies[std::size_t(shownPhase)];
    const MagMode* model = host->phaseList().size() > std::size_t(shownPhase) ? host->phaseList()[std::size_t(shownPhase)] : nullptr;
    // The refinement flags come from the model by position, so they are used only if that position
    // still holds the phase that was copied.
    if (model && model->id != copy.phaseId) model = nullptr;
    copy.star = readStar();
    copy.domains = readDomains(model);
    copy.twins = readTwins(model);
    copy.tolerance = ui->tolerance->value();
    // The volume table belongs to all phases, so all fractions are stored and not just the shown
    // phase's.
    for (std::size_t i = 0; i < phaseVolumeBoxes.size() && i < phaseCopies.size(); ++i)
        phaseCopies[i].volumeFraction = phaseVolumeBoxes[i]->value();
}

std::vector<Eigen::Vector3d> Domain_window::readStar() const
{
    // A box still showing the arm it was given stands for that arm's value in full (1/3, not 0.333).
    std::vector<Eigen::Vector3d> star;
    for (std::size_t i = 0; int(i) < ui->kvecNum->value() && i < qxBoxes.size(); ++i) {
        const QDoubleSpinBox* boxes[3] = {qxBoxes[i], qyBoxes[i], qzBoxes[i]};
        Eigen::Vector3d q;
        // Arms added by hand lie beyond shownStar and have no earlier value, so their boxes are
        // taken as they stand.
        for (int c = 0; c < 3; ++c)
            q[c] = i < shownStar.size() ? boxValue(boxes[c], shownStar[i][c]) : boxes[c]->value();
        star.push_back(q);
    }
    return star;
}

std::vector<Domain> Domain_window::readDomains(const MagMode* model) const
{
    std::vector<Domain> domains;
    for (int j = 0; j < ui->numdom->value() && j < int(domainPopBoxes.size()); ++j) {
        const QStringList rows{symmBoxes[0][std::size_t(j)]->currentText(), symmBoxes[1][std::size_t(j)]->currentText(),
                               symmBoxes[2][std::size_t(j)]->currentText()};
        const Symmetry_operator op(rows, QStringLiteral("xyz"));
        Domain d(op.rotation, op.translation);
        d.timeInversion = timeInversionChecks[std::size_t(j)]->isChecked();
        d.chiral = chiralChecks[std::size_t(j)]->isChecked();
        // Bounded because the box gives -1 when nothing is selected, and no arm has that index.
        d.kDomain = domaincalc::boundedArm(armBoxes[std::size_t(j)]->currentIndex(), ui->kvecNum->value());
        d.population = domainPopBoxes[std::size_t(j)]->value();
        // The window does not show this flag, so it is carried over from the model's domain in the
        // same row; rows beyond the model's list keep the default.
        if (model && int(model->magneticDomains.size()) > j) d.refinePopulation = model->magneticDomains[std::size_t(j)].refinePopulation;
        domains.push_back(d);
    }
    return domains;
}

std::vector<Domain> Domain_window::readTwins(const MagMode* model) const
{
    std::vector<Domain> twins;
    for (int i = 0; i < ui->numtwins->value() && i < int(twinPopBoxes.size()); ++i) {
        Eigen::Matrix3d R;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const QTableWidgetItem* item = twinMatrixTables[std::size_t(i)]->item(r, c);
                R(r, c) = item ? item->text().toDouble() : 0.0; // not a number reads as 0
            }
        // A twin is stored as a Domain with zero translation; only its matrix, population and
        // refinement flag are filled in here.
        Domain d(R, Eigen::Vector3d::Zero());
        d.population = twinPopBoxes[std::size_t(i)]->value();
        if (model && int(model->twins.size()) > i) d.refinePopulation = model->twins[std::size_t(i)].refinePopulation;
        twins.push_back(d);
    }
    return twins;
}

void Domain_window::on_selectedPhase_currentIndexChanged(int index)
{
    if (index < 0 || index >= int(phaseCopies.size())) return;
    // The order matters: the boxes still show the old phase and are saved under the old index.
    // Only then does the index move on, because the disp_ methods record their baselines under it.
    saveScreen();
    shownPhase = index;
    const domaincalc::PhaseCopy copy = phaseCopies[std::size_t(index)];
    disp_kvecs(copy.star);
    disp_dom(copy.domains);
    disp_twin(copy.twins);
    ui->tolerance->setValue(copy.tolerance);
    // On later visits the copy may hold an edit, so the baseline of the first visit is kept.
    if (!shownParts[std::size_t(index)].tolerance) {
        shownParts[std::size_t(index)].tolerance = true;
        shownCopies[std::size_t(index)].tolerance = ui->tolerance->value();
    }
}

void Domain_window::on_buttonBox_accepted()
{
    // Brings the phase on screen into phaseCopies; the other phases were saved when the selection
    // left them.
    saveScreen();
    bool countsChanged = false;
    QString refused; // the edit's own reason; a model held by a run is said by the operation
    // What the person left as shown follows the phases as they are now.
    QStringList clashes;
    const std::vector<domaincalc::PhaseCopy> copies =
        domaincalc::merged(openedCopies, shownCopies, phaseCopies, host->phaseList(), &clashes);
    // Without consent nothing has been written, and the window stays open with its edits.
    if (!overwriteAgreed(clashes)) return;
    const SnapshotNotice::OwnEdit mine(notice);
    const bool stored = host->changeModel(
        [&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            // The host's change counts as failed when this returns false. writeCopies() refuses
            // before it writes, so the phases are then as they were.
            if (!domaincalc::writeCopies(copies, phases, &countsChanged, &refused)) return false;
            // writeCopies() assigns to every phase, so every index is reported as changed,
            // including phases whose values came out the same.
            for (int i = 0; i < int(phases.size()); ++i)
                changed.push_back(i);
            return true;
        });
    if (!stored) {
        // Nothing was written: the window stays open with what it shows.
        if (!refused.isEmpty()) messages::warn(this, refused);
        return;
    }
    // Done only after the copies are stored, so a refused OK keeps the fit results.
    if (countsChanged) sample->forgetFitResults();
    host->showPhase(shownPhase);
    // OK closes only once the copies are stored (the form does not close on its own).
    close();
}

// Asks only if there is something to overwrite. No is the default, and anything but an explicit
// Yes counts as a refusal.
bool Domain_window::overwriteAgreed(const QStringList& clashes)
{
    if (clashes.isEmpty()) return true;
    QMessageBox box(QMessageBox::Warning, tr("Warning"),
                    tr("Since this window opened, the phases were changed elsewhere too: %1.")
                        .arg(clashes.join(QStringLiteral(", "))),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setInformativeText(tr("OK overwrites these with the values of this window. Overwrite them?"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Edits live in the boxes and phaseCopies until OK, so closing is enough to drop them.
void Domain_window::on_buttonBox_rejected() { close(); }

// OK and Cancel both come through here by close(), so the host is told in one place that the
// window is gone.
void Domain_window::closeEvent(QCloseEvent* event)
{
    if (host) host->forgetToolWindow(this);
    event->accept();
}
