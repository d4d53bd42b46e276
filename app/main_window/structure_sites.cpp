// The site table: rows that follow the number of sites, the label check, filling a row from outside,
// inserting and deleting rows and the row-header menu.
#include "mainwindow.h"

#include "widgets/theme.h"

#include "structure_sites_calc.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/settings_store.h"
#include "model/magmode.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

namespace {

template <class Box> void plainNumberBox(Box* box, int minWidth, int maxWidth)
{
    box->setSingleStep(0); // neither the arrow keys nor the wheel change a value
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    box->setMinimumWidth(minWidth);
    if (maxWidth > 0) box->setMaximumWidth(maxWidth);
}

CustomDoubleSpinBox* doubleBox(double lo, double hi, int decimals, double value, int minWidth, int maxWidth)
{
    auto* box = new CustomDoubleSpinBox;
    plainNumberBox(box, minWidth, maxWidth);
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    box->setValue(value);
    return box;
}

// A plain container whose layout centres the one widget it holds.
QWidget* centred(QWidget* child)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(child);
    return cell;
}

// The site's own label, beside the element key of column 0.
constexpr int siteLabelColumn = 10;


} // namespace

MagMode* MainWindow::sitePhase() const
{
    return shownPhase();
}

QColor MainWindow::siteButtonColor(const QToolButton* button)
{
    return button->palette().color(QPalette::Current, QPalette::Window);
}

QColor MainWindow::siteButtonBorder() const
{
    QSettings stored;
    const bool dark = stored
                          .value(QLatin1String(settingsstore::group()) + QStringLiteral("/view/darkMode"),
                                 settings.darkMode)
                          .toBool();
    return dark ? settings.darkBorder : settings.lightBorder;
}

void MainWindow::setSiteButtonColor(QToolButton* button, const QColor& colour) const
{
    setSiteButtonColor(button, colour, siteButtonBorder());
}

void MainWindow::setSiteButtonColor(QToolButton* button, const QColor& colour, const QColor& border) const
{
    const QString sheet = QStringLiteral("QToolButton{ background: %1; border: 1px solid rgb(%2,%3,%4); "
                                         "border-radius: 4px;} QToolButton:pressed { border-width: 2px;}")
                              .arg(colour.name())
                              .arg(border.red())
                              .arg(border.green())
                              .arg(border.blue());
    // A new style sheet repolishes the button: a table shown again mostly keeps its colours.
    if (button->styleSheet() == sheet && siteButtonColor(button) == colour) return;
    button->setStyleSheet(sheet);
    // The palette carries the colour as well, so it reads back before the style sheet is polished.
    QPalette pal = button->palette();
    pal.setColor(QPalette::Window, colour);
    button->setPalette(pal);
}

QCheckBox* MainWindow::makePlotCheck(int row)
{
    auto* check = new QCheckBox;
    check->setChecked(true);
    check->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(check, &QWidget::customContextMenuRequested, this, &MainWindow::plot_customContextMenuRequested);
    ui->atomTable->setCellWidget(row, 6, centred(check));
    return check;
}

QToolButton* MainWindow::makeColorButton(int row, const QColor& border)
{
    auto* button = new QToolButton;
    button->setMaximumSize(16, 16);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, this,
            &MainWindow::color_customContextMenuRequested);
    setSiteButtonColor(button, colorList[std::size_t(row) % colorList.size()], border);
    connect(button, &QToolButton::clicked, this, &MainWindow::atom_color_clicked);
    ui->atomTable->setCellWidget(row, 7, centred(button));
    return button;
}

void MainWindow::makeSiteRow(int row, const QColor& border)
{
    QTableWidget* t = ui->atomTable;
    auto* label = new CustomLineEdit;
    label->setMinimumWidth(10);
    label->setMaximumWidth(50);
    label->installEventFilter(this);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label, &QWidget::customContextMenuRequested, this,
            &MainWindow::atomLabel_customContextMenuRequested);
    connect(label, &QLineEdit::textChanged, this, [this, row](const QString& text) { siteLabelTyped(row, text); });
    connect(label, &QLineEdit::editingFinished, this, [this, row] { siteLabelEdited(row); });
    siteLabels.push_back(label);
    t->setCellWidget(row, 0, label);

    const std::pair<std::vector<QDoubleSpinBox*>*, int> coordinates[] = {
        {&siteX, 1}, {&siteY, 2}, {&siteZ, 3}};
    for (const auto& [list, column] : coordinates) {
        list->push_back(doubleBox(-1, 1, 5, 0, 10, 0)); // as wide as the column's widest value
        t->setCellWidget(row, column, list->back());
    }
    // B of disordered atoms in published files reaches tens of Å² (U near 1 Å²).
    auto* B = doubleBox(-99.999, 999.999, 3, 0, 10, 0);
    B->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(B, &QWidget::customContextMenuRequested, this, &MainWindow::atomB_customContextMenuRequested);
    siteB.push_back(B);
    t->setCellWidget(row, 4, B);
    siteOcc.push_back(doubleBox(0, 9.9, 3, 1, 10, 0));
    t->setCellWidget(row, 5, siteOcc.back());
    sitePlotChecks.push_back(makePlotCheck(row));
    siteColorButtons.push_back(makeColorButton(row, border));

    // The narrow size columns still show their widest values in the font in use.
    const QFontMetrics metrics(font());
    auto* atomSize = new CustomSpinBox;
    plainNumberBox(atomSize, 10, std::max(25, metrics.horizontalAdvance(QStringLiteral("999")) + 8));
    atomSize->setRange(0, 999);
    atomSize->setValue(10);
    atomSize->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(atomSize, &QWidget::customContextMenuRequested, this,
            &MainWindow::atomSize_customContextMenuRequested);
    siteAtomSizes.push_back(atomSize);
    t->setCellWidget(row, 8, atomSize);
    auto* spinSize =
        doubleBox(0, 100, 1, 1, 10, std::max(28, metrics.horizontalAdvance(QStringLiteral("10.0")) + 8));
    spinSize->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(spinSize, &QWidget::customContextMenuRequested, this,
            &MainWindow::spinSize_customContextMenuRequested);
    siteSpinSizes.push_back(spinSize);
    t->setCellWidget(row, 9, spinSize);
    t->setCellWidget(row, siteLabelColumn, new QLabel);
}

void MainWindow::showSiteLabel(int row)
{
    auto* shown = qobject_cast<QLabel*>(ui->atomTable->cellWidget(row, siteLabelColumn));
    if (!shown) return;
    const MagMode* p = sitePhase();
    const bool held = p && row >= 0 && std::size_t(row) < p->sites.size();
    const AtomInfo* site = held ? p->sites[std::size_t(row)] : nullptr;
    shown->setText(site ? QString::fromStdString(site->siteLabel) : QString());
}

void MainWindow::buildSiteTable(int n)
{
    n = std::max(n, 0);
    QTableWidget* t = ui->atomTable;
    QStringList rows;
    for (int i = 1; i <= n; ++i)
        rows << QString::number(i);
    t->setRowCount(n);
    t->setVerticalHeaderLabels(rows);
    const auto drop = [n](auto& list) {
        if (list.size() > std::size_t(n)) list.resize(std::size_t(n));
    };
    drop(siteLabels), drop(siteX), drop(siteY), drop(siteZ), drop(siteB), drop(siteOcc);
    drop(sitePlotChecks), drop(siteColorButtons), drop(siteAtomSizes), drop(siteSpinSizes);
    if (int(siteLabels.size()) < n) {
        const QColor border = siteButtonBorder();
        for (int r = int(siteLabels.size()); r < n; ++r)
            makeSiteRow(r, border);
    }

    t->resizeColumnsToContents();
    QHeaderView* header = t->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    for (int column : {0, 1, 2, 3, 4, 5, 8, 9, siteLabelColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    siteRowCount = n;
}

void MainWindow::on_sitenum_valueChanged(int n)
{
    const int old = siteRowCount;
    buildSiteTable(n);
    if (MagMode* p = sitePhase()) {
        // The record list follows the rows whatever length it had (a phase shown or added keeps its own).
        while (p->sites.size() > std::size_t(n)) {
            delete p->sites.back();
            p->sites.pop_back();
        }
        while (p->sites.size() < std::size_t(n))
            p->sites.push_back(nullptr);
    }
    for (int r = old; r < n; ++r)
        markSiteLabel(r, siteLabels[std::size_t(r)]->text());
    buildSpinTable();
}

void MainWindow::markSiteLabel(int row, const QString& text)
{
    if (row < 0 || std::size_t(row) >= siteLabels.size()) return;
    CustomLineEdit* label = siteLabels[std::size_t(row)];
    const bool known = sitecalc::labelIsRecognised(text, userDefinedElements);
    const QString sheet = theme::markStyle(known ? theme::Mark::Good : theme::Mark::Bad, settings.darkMode);
    // A new style sheet repolishes the box: only a changed mark is set.
    if (label->styleSheet() != sheet) label->setStyleSheet(sheet);
}

void MainWindow::siteLabelTyped(int row, const QString& text)
{
    markSiteLabel(row, text);
    const bool magnetic = sitecalc::labelIsMagnetic(text, userDefinedElements);
    const auto at = std::lower_bound(spinTableSites.begin(), spinTableSites.end(), row);
    const bool listed = at != spinTableSites.end() && *at == row;
    if (magnetic != listed) {
        buildSpinTable();
        return;
    }
    const auto j = std::size_t(at - spinTableSites.begin());
    if (listed && j < spinLabels.size()) spinLabels[j]->setText(sitecalc::spinRowLabel(text));
}

void MainWindow::siteLabelEdited(int row)
{
    if (row < 0 || std::size_t(row) >= siteLabels.size()) return;
    CustomLineEdit* label = siteLabels[std::size_t(row)];
    // Leaving a box that was not typed in is no edit.
    if (!label->isModified()) return;
    label->setModified(false);
    const MagMode* shown = shownPhase();
    if (!shown || refuseWhileModelHeld()) return;
    const phaseedit::PhaseEdit edit = readForm();
    // A table still being filled in waits for its Apply.
    if (phaseedit::check(edit, phaseedit::holdsSites(edit, *shown)).isEmpty()) commitForm(edit);
}

void MainWindow::checkAtomLabel(const QString& label, int row)
{
    if (row < 0 || std::size_t(row) >= siteLabels.size()) return;
    const auto r = std::size_t(row);
    markSiteLabel(row, label);
    if (!sitecalc::labelIsRecognised(label, userDefinedElements)) return;
    MagMode* p = sitePhase();
    if (!p) return;
    if (p->sites.size() <= r) p->sites.resize(r + 1, nullptr);
    const Eigen::Vector3d typed(siteX[r]->value(), siteY[r]->value(), siteZ[r]->value());
    std::unique_ptr<AtomInfo> site = sitecalc::siteRecord(
        label, typed, siteOcc[r]->value(), siteB[r]->value(), row, userDefinedElements, p->sites[r]);
    delete p->sites[r];
    p->sites[r] = site.release();
    showSiteLabel(row);
}

void MainWindow::fillAtomInfo(int row, const QString& label, const Eigen::Vector3d& position, double B,
                              double occupancy)
{
    if (row < 0 || std::size_t(row) >= siteLabels.size()) return;
    const auto r = std::size_t(row);
    siteLabels[r]->setText(label);
    siteX[r]->setValue(position.x());
    siteY[r]->setValue(position.y());
    siteZ[r]->setValue(position.z());
    siteB[r]->setValue(B);
    siteOcc[r]->setValue(occupancy);
    if (row == 0) return;
    sitePlotChecks[r]->setChecked(sitePlotChecks[r - 1]->isChecked());
    setSiteButtonColor(siteColorButtons[r], siteButtonColor(siteColorButtons[r - 1]));
    siteAtomSizes[r]->setValue(siteAtomSizes[r - 1]->value());
    siteSpinSizes[r]->setValue(siteSpinSizes[r - 1]->value());
    const MagMode* p = sitePhase();
    if (!p) return;
    for (std::size_t j = 0; j < spinTableSites.size(); ++j)
        if (spinTableSites[j] == row - 1 && int(j) + 1 < spinRowCount)
            setSpinRow(int(j) + 1, spinRow(int(j)));
}

// Row `from` into row `to`: the widgets, then the record attributes that travel with a site.
void MainWindow::moveSiteRow(int from, int to)
{
    const auto f = std::size_t(from), t = std::size_t(to);
    {
        // The caller rebuilds the spin table once all rows have moved.
        const QSignalBlocker quiet(siteLabels[t]);
        siteLabels[t]->setText(siteLabels[f]->text());
    }
    markSiteLabel(to, siteLabels[t]->text());
    siteX[t]->setValue(siteX[f]->value());
    siteY[t]->setValue(siteY[f]->value());
    siteZ[t]->setValue(siteZ[f]->value());
    siteOcc[t]->setValue(siteOcc[f]->value());
    siteB[t]->setValue(siteB[f]->value());
    sitePlotChecks[t]->setChecked(sitePlotChecks[f]->isChecked());
    setSiteButtonColor(siteColorButtons[t], siteButtonColor(siteColorButtons[f]));
    siteAtomSizes[t]->setValue(siteAtomSizes[f]->value());
    siteSpinSizes[t]->setValue(siteSpinSizes[f]->value());

    MagMode* p = sitePhase();
    if (!p || std::max(f, t) >= p->sites.size()) return;
    AtomInfo*& target = p->sites[t];
    const AtomInfo* source = p->sites[f];
    // The row's record is the moved row's (or none), so no record of the site that was here stays behind;
    // the commit rebuilds it from the row.
    delete target;
    target = source ? new AtomInfo(*source) : nullptr;
    if (target) target->siteIndex = to;
    showSiteLabel(to);
}

void MainWindow::clearSiteRow(int row)
{
    const auto r = std::size_t(row);
    {
        const QSignalBlocker quiet(siteLabels[r]);
        siteLabels[r]->setText(QString());
    }
    markSiteLabel(row, QString());
    siteX[r]->setValue(0);
    siteY[r]->setValue(0);
    siteZ[r]->setValue(0);
    siteOcc[r]->setValue(1);
    siteB[r]->setValue(0);
    sitePlotChecks[r]->setChecked(true);
    siteAtomSizes[r]->setValue(10);
    siteSpinSizes[r]->setValue(1);
    if (MagMode* p = sitePhase(); p && r < p->sites.size() && p->sites[r]) {
        sitecalc::clearAnisotropy(*p->sites[r]);
        p->sites[r]->siteLabel.clear();
    }
    showSiteLabel(row);
}

namespace {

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
    MagMode* p = sitePhase();
    if (!p) return refuse(this, silent, why, tr("No phase is shown."));
    if (c < 0 || c > before)
        return refuse(this, silent, why, tr("There is no site row %1 to insert at.").arg(c + 1));
    if (before >= ui->sitenum->maximum())
        return refuse(this, silent, why,
                      tr("The site table holds at most %1 sites.").arg(ui->sitenum->maximum()));

    std::vector<std::vector<double>> saved;
    for (int i = 0; i < spinRowCount && std::size_t(i) < spinTableSites.size(); ++i)
        saved.push_back(spinRow(i));
    // An empty row between keeps the order of the magnetic sites: each spin row keeps its assignment.
    const Eigen::MatrixXi irreps = componentIrreps;
    ui->sitenum->setValue(before + 1);
    const int n = ui->sitenum->value();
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
static std::vector<std::vector<double>> storedSpinValues(const MagMode& p, const MainWindow& w)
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
            const auto r = j;
            v = {w.spinRx[r]->value(), w.spinRy[r]->value(), w.spinRz[r]->value(),   w.spinIx[r]->value(),
                 w.spinIy[r]->value(), w.spinIz[r]->value(), w.spinPhase[r]->value()};
        }
        saved.push_back(v);
    }
    return saved;
}

bool MainWindow::deleteAtom(bool silent, QString* why)
{
    const int n = ui->sitenum->value(), c = contextSiteIndex;
    MagMode* p = sitePhase();
    if (!p) return refuse(this, silent, why, tr("No phase is shown."));
    if (c < 0 || c >= n)
        return refuse(this, silent, why, tr("There is no site row %1 to delete.").arg(c + 1));
    if (n <= 1) return refuse(this, silent, why, tr("The only site row cannot be deleted."));

    std::vector<std::vector<double>> saved = storedSpinValues(*p, *this);
    int magneticIndex = -1;
    if (c < n - 1) {
        // The spin rows after a deleted magnetic site move up with their assignments.
        Eigen::MatrixXi irreps = componentIrreps;
        const auto it = std::find(spinTableSites.begin(), spinTableSites.end(), c);
        if (it != spinTableSites.end()) {
            const auto j = std::size_t(it - spinTableSites.begin());
            magneticIndex = int(j);
            if (irreps.cols() == 6 && int(j) < irreps.rows()) {
                const Eigen::Index below = irreps.rows() - Eigen::Index(j) - 1;
                irreps.middleRows(Eigen::Index(j), below) = Eigen::MatrixXi(irreps.bottomRows(below));
                irreps.conservativeResize(irreps.rows() - 1, 6);
            }
            if (j < saved.size()) saved.erase(saved.begin() + std::ptrdiff_t(j));
            if (spinRowCount > 0) setSpinRow(spinRowCount - 1, std::vector<double>(7, 0.0));
            if (p->basisVectors.size() == spinTableSites.size())
                p->basisVectors.erase(p->basisVectors.begin() + std::ptrdiff_t(j));
            if (!silent) {
                p->irreps = Irreps();
                if (p->useIrrepsBasisVectors) {
                    p->useIrrepsBasisVectors = p->useBasisVectors = false;
                    BVswitch(false);
                }
                messages::warn(this, tr("Number of magnetic atoms changed, irreps cleared!"));
            }
        }
        for (int j = c; j < n - 1; ++j)
            moveSiteRow(j + 1, j);
        clearSiteRow(n - 1);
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
    auto* menu = new QMenu(header);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(tr("Delete atom"));
    remove->setEnabled(!(section == 0 && ui->sitenum->value() == 1));
    connect(remove, &QAction::triggered, this, [this] { deleteAtom(false); });
    connect(menu->addAction(tr("Insert atom")), &QAction::triggered, this, [this] { insertAtom(false); });
    menu->popup(header->viewport()->mapToGlobal(pos));
}
