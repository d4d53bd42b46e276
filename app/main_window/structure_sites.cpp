// The site table: rows that follow the number of sites, the label check, filling a row from outside,
// inserting and deleting rows and the row-header menu.
#include "mainwindow.h"

#include "widgets/theme.h"

#include "app/document/structure_sites_calc.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/settings_store.h"
#include "model/magmode.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

using namespace sitetable;

// Keeps the rows of the site table, the site records of the shown phase and the spin table in
// step. A changed site count runs through the slot of the count box, which resizes the rows, then
// the record list, and rebuilds the spin table last because that reads the labels. A typed label
// is marked at once and rebuilds the spin table when the site becomes or stops being magnetic.
// Inserting and deleting act on the row a context menu stored in contextSiteIndex: they save the
// spin values, shift rows one by one, then write the values back by spin row. Changes to the phase
// go through editShownPhase or a commit of the whole form.
const MagMode* MainWindow::sitePhase() const
{
    return shownPhase();
}

// The stored setting is read afresh at each call and settings.darkMode is just the fallback for a
// missing key, so the delegate, which asks through its border callback, gets the colour of the
// mode stored at that moment.
QColor MainWindow::siteButtonBorder() const
{
    QSettings stored;
    const bool dark = stored
                          .value(QLatin1String(settingsstore::group()) + QStringLiteral("/view/darkMode"),
                                 settings.darkMode)
                          .toBool();
    return dark ? settings.darkBorder : settings.lightBorder;
}

void MainWindow::setUpSiteTable()
{
    QTableWidget* t = ui->atomTable;
    siteRows.table = t;
    auto* delegate = new Delegate(t);
    delegate->labelTyped = [this](int row, const QString& text) { siteLabelTyped(row, text); };
    // Evaluates the label the row holds once the editor has closed, so the mark and spin rows
    // derived from text that was typed but dropped do not stay behind. The row can be beyond the
    // table by then, hence the bound.
    delegate->labelClosed = [this](int row) {
        if (row < siteRows.count()) siteLabelTyped(row, siteRows.label(row));
    };
    delegate->edited = [this](int row, int column) {
        if (column == Label) siteLabelEdited(row);
        // A site typed onto or off a special position changes the ties of its susceptibility cells.
        if (column == X || column == Y || column == Z) scheduleTypedChiTies();
    };
    delegate->border = [this] { return siteButtonBorder(); };
    t->setItemDelegate(delegate);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                       QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(t, &QWidget::customContextMenuRequested, this, &MainWindow::siteTableMenuRequested);
    connect(t, &QTableWidget::cellPressed, this, &MainWindow::siteCellPressed);
    connect(t, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == Colour) chooseSiteColour(row);
    });
}

void MainWindow::siteTableMenuRequested(const QPoint& pos)
{
    const QModelIndex index = ui->atomTable->indexAt(pos);
    if (!index.isValid()) return;
    // Stored before the column is looked at, because insertAtom and deleteAtom take their row from
    // here. A click in a column without a menu therefore still moves the context row.
    contextSiteIndex = index.row();
    switch (index.column()) {
    case Label:
        atomLabel_customContextMenuRequested(pos);
        break;
    case B:
        atomB_customContextMenuRequested(pos);
        break;
    case Plot:
        plot_customContextMenuRequested(pos);
        break;
    case Colour:
        color_customContextMenuRequested(pos);
        break;
    case AtomSize:
        atomSize_customContextMenuRequested(pos);
        break;
    case SpinSize:
        spinSize_customContextMenuRequested(pos);
        break;
    default:
        break;
    }
}

// A row beyond the record list, or one whose record is null, gets an empty label; a negative row
// or one outside the table is ignored.
void MainWindow::showSiteLabel(int row)
{
    if (row < 0 || row >= siteRows.count()) return;
    const MagMode* p = sitePhase();
    const bool held = p && std::size_t(row) < p->sites.size();
    const AtomInfo* site = held ? p->sites[std::size_t(row)] : nullptr;
    siteRows.setSiteLabel(row, site ? QString::fromStdString(site->siteLabel) : QString());
}

void MainWindow::buildSiteTable(int n)
{
    n = std::max(n, 0);
    QTableWidget* t = ui->atomTable;
    const int old = siteRows.count();
    if (n != old) {
        // The colour function wraps round colorList, which must not be empty: with five colours,
        // row 7 gets entry 2. A call with an unchanged count skips the resize and leaves the rows
        // as they are.
        siteRows.resize(n, [this](int r) { return colorList[std::size_t(r) % colorList.size()]; });
        QStringList rows;
        for (int i = 1; i <= n; ++i)
            rows << QString::number(i);
        customwidgets::setVerticalHeaderLabels(t, rows);
    }
    // Every column as wide as its header and cells: stretched ones (plot, colour) shrank to the least
    // section size in a dock narrower than the table and cut their headers.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    siteRowCount = n;
}

void MainWindow::on_sitenum_valueChanged(int n)
{
    // Taken before buildSiteTable overwrites siteRowCount; the loop below needs the former count
    // to find the added rows.
    const int old = siteRowCount;
    // Once the count is below a loaded phase's, the box is back to what a person types.
    if (ui->sitenum->maximum() > std::max(kTypedSites, n)) {
        const QSignalBlocker quiet(ui->sitenum);
        // The new maximum is never below n, so lowering it cannot clamp the value. If kTypedSites
        // were 100 and the count fell from 150 to 120, the maximum would become 120, and 100 once
        // the count is 100 or less.
        ui->sitenum->setMaximum(std::max(kTypedSites, n));
    }
    buildSiteTable(n);
    if (const MagMode* shown = sitePhase(); shown && shown->sites.size() != std::size_t(n))
        editShownPhase([n](MagMode& p) {
            // The record list follows the rows whatever length it had (a phase shown or added keeps its own).
            while (p.sites.size() > std::size_t(n)) {
                // The list owns its records through plain pointers, so each is deleted before its
                // entry is dropped. Added entries start as null, which readers of the list must
                // expect.
                delete p.sites.back();
                p.sites.pop_back();
            }
            while (p.sites.size() < std::size_t(n))
                p.sites.push_back(nullptr);
        });
    // Covers the added rows alone; when the count shrinks, old is not below n and nothing is
    // marked.
    for (int r = old; r < n; ++r)
        markSiteLabel(r, siteRows.label(r));
    buildSpinTable();
}

// While a label editor is open on the row, the mark goes to the editor and the row's own mark is
// left unchanged. Without one the row itself is marked.
void MainWindow::markSiteLabel(int row, const QString& text)
{
    if (row < 0 || row >= siteRows.count()) return;
    const bool known = sitecalc::labelIsRecognised(text, project.userDefinedElements());
    const auto* delegate = qobject_cast<const Delegate*>(ui->atomTable->itemDelegate());
    if (QLineEdit* editor = delegate ? delegate->labelEditor(row) : nullptr) {
        // A new style sheet repolishes the box: only a changed mark is set.
        const QString sheet = theme::markStyle(known ? theme::Mark::Good : theme::Mark::Bad, settings.darkMode);
        if (editor->styleSheet() != sheet) editor->setStyleSheet(sheet);
        return;
    }
    siteRows.setMark(row, known, settings.darkMode);
}

void MainWindow::siteLabelTyped(int row, const QString& text)
{
    markSiteLabel(row, text);
    const bool magnetic = sitecalc::labelIsMagnetic(text, project.userDefinedElements());
    // The binary search needs spinTableSites in ascending order. With {0, 2, 5}, row 2 is found at
    // index 1 and is listed, while row 3 lands on the 5 and is not. If the label of row 3 turns
    // magnetic, the two answers differ and the table is rebuilt; if they agree, a listed row just
    // has its label renewed.
    const auto at = std::lower_bound(spinTableSites.begin(), spinTableSites.end(), row);
    const bool listed = at != spinTableSites.end() && *at == row;
    if (magnetic != listed) {
        // The spin table reads the labels: the one being typed counts as typed.
        typedLabel = {row, text};
        buildSpinTable();
        // Row -1 matches no row in siteLabelTexts, so later rebuilds read the stored labels again
        // instead of this passing text.
        typedLabel = {-1, QString()};
        return;
    }
    const auto j = std::size_t(at - spinTableSites.begin());
    if (listed && int(j) < spinRows.count()) spinRows.setLabel(int(j), sitecalc::spinRowLabel(text));
}

std::vector<QString> MainWindow::siteLabelTexts() const
{
    std::vector<QString> labels;
    labels.reserve(std::size_t(siteRows.count()));
    for (int r = 0; r < siteRows.count(); ++r)
        labels.push_back(r == typedLabel.first ? typedLabel.second : siteRows.label(r));
    return labels;
}

// Reads and checks the whole form, not just this row, so a problem reported for another entry also
// holds the label back. The commit runs only when the check returns an empty result.
void MainWindow::siteLabelEdited(int row)
{
    if (row < 0 || row >= siteRows.count()) return;
    const MagMode* shown = shownPhase();
    if (!shown || refuseWhileModelHeld()) return;
    const phaseedit::PhaseEdit edit = readForm();
    // A table still being filled in waits for its Apply.
    if (phaseedit::check(edit, phaseedit::holdsSites(edit, *shown)).isEmpty()) commitForm(edit);
}

void MainWindow::checkAtomLabel(const QString& label, int row)
{
    if (row < 0 || row >= siteRows.count()) return;
    const auto r = std::size_t(row);
    markSiteLabel(row, label);
    if (!sitecalc::labelIsRecognised(label, project.userDefinedElements())) return;
    const MagMode* p = sitePhase();
    if (!p) return;
    // Built before the edit, because siteRecord is handed the row's present record, which the edit
    // then deletes. An unrecognised label has returned by now with the mark as its sole effect.
    std::unique_ptr<AtomInfo> site =
        sitecalc::siteRecord(label, siteRows.position(row), siteRows.value(row, Occupancy), siteRows.value(row, B),
                             row, project.userDefinedElements(), r < p->sites.size() ? p->sites[r] : nullptr);
    editShownPhase([r, &site](MagMode& q) {
        // Rows skipped over get null records: row 4 in a list of two makes five entries, with 2
        // and 3 null.
        if (q.sites.size() <= r) q.sites.resize(r + 1, nullptr);
        delete q.sites[r];
        q.sites[r] = site.release();
    });
    showSiteLabel(row);
}

void MainWindow::fillAtomInfo(int row, const QString& label, const Eigen::Vector3d& position, double Bvalue,
                              double occupancy)
{
    if (row < 0 || row >= siteRows.count()) return;
    siteRows.setLabel(row, label);
    // Comes after setLabel and before the spin rows are copied below, since a magnetic label can
    // add this row to the spin table.
    siteLabelTyped(row, label);
    siteRows.setPosition(row, position);
    siteRows.setValue(row, B, Bvalue);
    siteRows.setValue(row, Occupancy, occupancy);
    // Later rows inherit plot state, colour and sizes from the row above, so a table is to be
    // filled from the top down; the first row has nothing to inherit.
    if (row == 0) return;
    siteRows.setPlotted(row, siteRows.plotted(row - 1));
    siteRows.setColour(row, siteRows.colour(row - 1));
    siteRows.setValue(row, AtomSize, siteRows.value(row - 1, AtomSize));
    siteRows.setValue(row, SpinSize, siteRows.value(row - 1, SpinSize));
    const MagMode* p = sitePhase();
    if (!p) return;
    for (std::size_t j = 0; j < spinTableSites.size(); ++j)
        if (spinTableSites[j] == row - 1 && int(j) + 1 < spinRowCount)
            setSpinRow(int(j) + 1, spinRow(int(j)));
}

// Row `from` into row `to`: the values, then the record attributes that travel with a site.
void MainWindow::moveSiteRow(int from, int to)
{
    const auto f = std::size_t(from), t = std::size_t(to);
    // The caller rebuilds the spin table once all rows have moved.
    siteRows.copy(from, to);
    markSiteLabel(to, siteRows.label(to));

    const MagMode* p = sitePhase();
    if (!p || std::max(f, t) >= p->sites.size()) return;
    editShownPhase([f, t, to](MagMode& q) {
        AtomInfo*& target = q.sites[t];
        // The two rows must differ, as the target is deleted before the source is copied; the
        // callers pass neighbours. Copying the record, not the pointer, keeps one owner for each
        // entry.
        const AtomInfo* source = q.sites[f];
        // The row's record is the moved row's (or none), so no record of the site that was here stays
        // behind; the commit rebuilds it from the row.
        delete target;
        target = source ? new AtomInfo(*source) : nullptr;
        if (target) target->siteIndex = to;
    });
    showSiteLabel(to);
}

// The record stays in the list with its anisotropy, label and type symbol emptied; a null entry
// stays null.
void MainWindow::clearSiteRow(int row)
{
    const auto r = std::size_t(row);
    siteRows.clear(row, QColor());
    markSiteLabel(row, QString());
    if (const MagMode* p = sitePhase(); p && r < p->sites.size() && p->sites[r])
        editShownPhase([r](MagMode& q) {
            sitecalc::clearAnisotropy(*q.sites[r]);
            q.sites[r]->siteLabel.clear();
            q.sites[r]->typeSymbol.clear();
        });
    showSiteLabel(row);
}

namespace {

// Returns false in every case so that callers can return its result directly. The reason reaches a
// non-null why even when silent suppresses the message.
bool refuse(QWidget* parent, bool silent, QString* why, const QString& reason)
{
    if (why) *why = reason;
    if (!silent) messages::warn(parent, reason);
    return false;
}

} // namespace

void MainWindow::reportConstraintChanges(const Eigen::Vector4i& counts, bool silent)
{
    if (silent || counts.sum() <= 0) return;
    messages::warn(this, tr("Number of atoms changed, %1 fit constraints deleted, %2 modified!")
                             .arg(counts(0))
                             .arg(counts(1)));
}

bool MainWindow::insertAtom(bool silent, QString* why)
{
    const int before = ui->sitenum->value(), c = contextSiteIndex;
    const MagMode* p = sitePhase();
    if (!p) return refuse(this, silent, why, tr("No phase is shown."));
    // A row equal to the count is accepted and appends a site after the last one.
    if (c < 0 || c > before)
        return refuse(this, silent, why, tr("There is no site row %1 to insert at.").arg(c + 1));
    if (before >= ui->sitenum->maximum())
        return refuse(this, silent, why,
                      tr("The site table holds at most %1 sites.").arg(ui->sitenum->maximum()));

    // Saved before the count changes, because setValue runs the slot that rebuilds the spin table.
    std::vector<std::vector<double>> saved;
    for (int i = 0; i < spinRowCount && std::size_t(i) < spinTableSites.size(); ++i)
        saved.push_back(spinRow(i));
    // An empty row between keeps the order of the magnetic sites: each spin row keeps its assignment.
    const Eigen::MatrixXi irreps = componentIrreps;
    ui->sitenum->setValue(before + 1);
    const int n = ui->sitenum->value();
    // Runs from the bottom up so that no row is overwritten before it has moved. With three sites
    // and c = 1, the count becomes 4, row 2 goes to 3, row 1 to 2, and row 1 is cleared.
    for (int j = n - 1; j > c; --j)
        moveSiteRow(j - 1, j);
    clearSiteRow(c);
    buildSpinTable();
    if (irreps.rows() == spinRowCount) componentIrreps = irreps;
    for (int i = 0; i < spinRowCount && std::size_t(i) < saved.size(); ++i)
        setSpinRow(i, saved[std::size_t(i)]);
    reportConstraintChanges(updateFitConstraints(QStringLiteral("insertAtom"), c, -1, -1), silent);
    return true;
}

// Moment parameters of each spin-table row's site as stored (local susceptibility: the six tensor elements
// and the field); a site without a record keeps what its spin row shows.
struct MainWindow::StoredSpins
{
    // Gives one entry of seven values for each entry of spinTableSites, in the same order, so
    // deleteAtom can erase by spin row index. A site with neither record nor spin row gets zeros.
    static std::vector<std::vector<double>> of(const MagMode& p, const MainWindow& w)
    {
        std::vector<std::vector<double>> saved;
        for (std::size_t j = 0; j < w.spinTableSites.size(); ++j) {
            const int s = w.spinTableSites[j];
            const AtomInfo* site = s >= 0 && std::size_t(s) < p.sites.size() ? p.sites[std::size_t(s)] : nullptr;
            std::vector<double> v(7, 0.0);
            if (site && p.localSusceptibility) {
                const Eigen::Matrix3d& chi = site->localChi;
                v = {chi(0, 0), chi(1, 1), chi(2, 2), chi(0, 1), chi(0, 2), chi(1, 2), p.appliedField.norm()};
            } else if (site) {
                v = {site->momentReal.x(), site->momentReal.y(), site->momentReal.z(), site->momentImag.x(),
                     site->momentImag.y(), site->momentImag.z(), site->phase};
            } else if (int(j) < w.spinRowCount) {
                v = w.spinRows.values(int(j));
            }
            saved.push_back(v);
        }
        return saved;
    }
};

bool MainWindow::deleteAtom(bool silent, QString* why)
{
    const int n = ui->sitenum->value(), c = contextSiteIndex;
    const MagMode* p = sitePhase();
    if (!p) return refuse(this, silent, why, tr("No phase is shown."));
    if (c < 0 || c >= n)
        return refuse(this, silent, why, tr("There is no site row %1 to delete.").arg(c + 1));
    if (n <= 1) return refuse(this, silent, why, tr("The only site row cannot be deleted."));

    std::vector<std::vector<double>> saved = StoredSpins::of(*p, *this);
    int magneticIndex = -1;
    // The last row needs no shifting: lowering the count below removes it.
    if (c < n - 1) {
        // The spin rows after a deleted magnetic site move up with their assignments.
        Eigen::MatrixXi irreps = componentIrreps;
        const auto it = std::find(spinTableSites.begin(), spinTableSites.end(), c);
        if (it != spinTableSites.end()) {
            const auto j = std::size_t(it - spinTableSites.begin());
            magneticIndex = int(j);
            if (irreps.cols() == 6 && int(j) < irreps.rows()) {
                const Eigen::Index below = irreps.rows() - Eigen::Index(j) - 1;
                // Source and destination overlap, so the block is first copied into a temporary
                // matrix. With four rows and j = 1, rows 2 and 3 move to 1 and 2, and the resize
                // drops the last.
                irreps.middleRows(Eigen::Index(j), below) = Eigen::MatrixXi(irreps.bottomRows(below));
                irreps.conservativeResize(irreps.rows() - 1, 6);
            }
            if (j < saved.size()) saved.erase(saved.begin() + std::ptrdiff_t(j));
            if (spinRowCount > 0) setSpinRow(spinRowCount - 1, std::vector<double>(7, 0.0));
            // Read before the edit, which clears this flag in the phase.
            const bool dropBasisVectors = !silent && p->useIrrepsBasisVectors;
            const std::size_t listed = spinTableSites.size();
            editShownPhase([j, listed, silent](MagMode& q) {
                if (q.basisVectors.size() == listed)
                    q.basisVectors.erase(q.basisVectors.begin() + std::ptrdiff_t(j));
                if (silent) return;
                q.irreps = Irreps();
                if (q.useIrrepsBasisVectors) q.useIrrepsBasisVectors = q.useBasisVectors = false;
            });
            if (!silent) {
                if (dropBasisVectors) BVswitch(false);
                messages::warn(this, tr("Number of magnetic atoms changed, irreps cleared!"));
            }
        }
        // Runs from the top down, the reverse of inserting. With four sites and c = 1, row 2 goes
        // to 1 and row 3 to 2; row 3 is cleared and then removed by the lower count.
        for (int j = c; j < n - 1; ++j)
            moveSiteRow(j + 1, j);
        clearSiteRow(n - 1);
        // The cleared last row is no longer magnetic, so the rebuilt table can match the shortened
        // assignments and values before they are written back.
        buildSpinTable();
        if (irreps.rows() == spinRowCount) componentIrreps = irreps;
        for (int i = 0; i < spinRowCount && std::size_t(i) < saved.size(); ++i)
            setSpinRow(i, saved[std::size_t(i)]);
    }
    ui->sitenum->setValue(n - 1);
    reportConstraintChanges(updateFitConstraints(QStringLiteral("deleteAtom"), c, magneticIndex, -1), silent);
    if (ui->sitenum->value() > 0) on_actionTest_action_triggered();
    return true;
}

void MainWindow::atomName_customContextMenuRequested(const QPoint& pos)
{
    QHeaderView* header = ui->atomTable->verticalHeader();
    const int section = header->logicalIndexAt(pos);
    if (section < 0) return;
    contextSiteIndex = section;
    // popup returns at once, so the menu lives on the heap and deletes itself on closing. Its
    // actions run later and find their row in contextSiteIndex.
    auto* menu = new QMenu(header);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(tr("Delete atom"));
    // Matches the refusal in deleteAtom to remove the sole row.
    remove->setEnabled(!(section == 0 && ui->sitenum->value() == 1));
    connect(remove, &QAction::triggered, this, [this] { deleteAtom(false); });
    connect(menu->addAction(tr("Insert atom")), &QAction::triggered, this, [this] { insertAtom(false); });
    menu->popup(header->viewport()->mapToGlobal(pos));
}
