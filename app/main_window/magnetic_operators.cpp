/*
 * Keeps the table of symmetry operators in step with the shown phase: the rows are built when the
 * operator or irrep count changes, filled from the phase, and read back through the operation
 * parser. With two irreps a second block of n primed rows follows the first n, so operation op of
 * a block sits at row op + block * n in all seven widget columns. An operation that the boxes
 * cannot show faithfully is held with its exact matrices in heldOperations, and reading the table
 * uses these instead of the texts until the row is edited or the phase stores something else. The
 * counts have to be set before the rows are filled.
 */
#include "mainwindow.h"

#include "widgets/theme.h"

#include "app/document/phase_edit.h"

#include "app/document/structure_calc.h"
#include "magnetic_operator_texts.h"
#include "shown_values.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <QHeaderView>

namespace {

// Not every sign is listed: "-x+1/3", for example, is missing. When a stored operation needs such
// a text, selectOperatorTexts adds it to the box.
const QStringList thirds = {"x+1/3", "x+2/3", "z+1/3", "-z+1/3", "y+1/3", "y+2/3", "z+2/3", "-z+2/3"};
const QStringList quarters = {"x+1/4", "-x+1/4", "x+3/4", "-x+3/4", "y+1/4", "-y+1/4",
                              "y+3/4", "-y+3/4", "z+1/4", "-z+1/4", "z+3/4", "-z+3/4"};

// Choice lists of the operator-table columns; every text is one the operation parser reads.
QStringList componentList(const QString& letter)
{
    // The column's own letter comes first in its list, so a new row starts as the identity. A
    // letter outside the six leaves the list empty.
    QStringList l;
    if (letter == QLatin1String("x"))
        l = QStringList{"x", "-x", "x+1/2", "-x+1/2", "y", "-y", "y+1/2", "-y+1/2",
                        "z", "-z", "z+1/2", "-z+1/2", "x-y", "y-x"} +
            thirds + quarters;
    else if (letter == QLatin1String("y"))
        l = QStringList{"y", "-y", "y+1/2", "-y+1/2", "x", "-x", "x+1/2", "-x+1/2",
                        "z", "-z", "z+1/2", "-z+1/2", "x-y", "y-x"} +
            thirds + quarters;
    else if (letter == QLatin1String("z"))
        l = QStringList{"z", "-z", "z+1/2", "-z+1/2", "x", "-x", "x+1/2", "-x+1/2", "y", "-y", "y+1/2", "-y+1/2"} +
            thirds + quarters;
    else if (letter == QLatin1String("u"))
        l = QStringList{"u", "-u", "v", "-v", "w", "-w", "u-v", "v-u"};
    else if (letter == QLatin1String("v"))
        l = QStringList{"v", "-v", "u", "-u", "w", "-w", "u-v", "v-u"};
    else if (letter == QLatin1String("w"))
        l = QStringList{"w", "-w", "u", "-u", "v", "-v"};
    return l;
}

// In the order of operatorColumn: columns 0 to 2 are the spatial part, 3 to 5 the moment part.
const char* const letters[] = {"x", "y", "z", "u", "v", "w"};

CustomDoubleSpinBox* makePhaseBox()
{
    auto* box = new CustomDoubleSpinBox();
    box->setMinimumWidth(10);
    box->setMaximumWidth(50);
    box->setRange(-1, 1);
    // The box shows no more than three decimals, so code that needs the full factor reads it
    // through shownvalues::exact and not through value().
    box->setDecimals(3);
    box->setSingleStep(0.1);
    box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setValue(0);
    return box;
}

// What one operator row shows: six texts and the phase.
struct OperatorRow
{
    QStringList texts;
    double phase = 0;
    bool valid = false;
};

} // namespace

// The first operator has to stay the identity, so row 0 offers nothing but its own letter. Primed
// rows pass the number of their partner, which limits the moment boxes of 1' in the same way.
void MainWindow::fillOperatorComponents(QComboBox* box, int row, const QString& letter)
{
    const QStringList entries = componentList(letter);
    if (entries.isEmpty()) return;
    if (row == 0) {
        box->insertItem(0, letter);
        return;
    }
    box->insertItem(0, entries.front());
    for (int i = 1; i < entries.size(); ++i)
        box->addItem(entries[i]);
}

// The column must be 0 to 5; it is not checked. The result points to the member list itself, so
// pushing or popping through it changes the table's record of its boxes.
std::vector<QComboBox*>* MainWindow::operatorColumn(int column)
{
    std::vector<QComboBox*>* columns[] = {&symopX, &symopY, &symopZ, &symopU, &symopV, &symopW};
    return columns[column];
}

// Appends the widgets of table row `tableRow`, which shows operator r: unprimed, or the primed partner of
// row r (spatial part mirrored from row r and disabled).
void MainWindow::appendOperatorRow(int tableRow, int r, bool primed)
{
    for (int col = 0; col < 6; ++col) {
        auto* box = new CustomComboBox();
        box->setMinimumWidth(10);
        if (primed && col < 3) {
            // Row r must already exist, so the unprimed block is built before the primed one.
            box->addItem((*operatorColumn(col))[std::size_t(r)]->currentText());
            box->setEnabled(false);
        } else {
            // The box is filled before its signals are connected, so building a row mirrors
            // nothing and ends no hold.
            fillOperatorComponents(box, r, QLatin1String(letters[col]));
            box->setCurrentIndex(0);
            if (!primed && col < 3)
                connect(box, &QComboBox::currentTextChanged, this,
                        [this, box](const QString& text) { onsymm_currentTextChanged(box, text); });
        }
        // Any later change of the row's texts (a person's choice, a mirrored one) ends a hold on it, and the
        // susceptibility cells follow the ties of the table as typed.
        connect(box, &QComboBox::currentTextChanged, this, [this, box] {
            releaseHeldOperation(box);
            scheduleTypedChiTies();
        });
        // The table takes ownership of the widget and deletes it when the row goes. The column
        // lists keep plain pointers.
        ui->symmetryTable->setCellWidget(tableRow, col, box);
        operatorColumn(col)->push_back(box);
    }
    CustomDoubleSpinBox* phase = makePhaseBox();
    if (primed) {
        // The partner's factor is only the starting value: this box stays enabled and can be given
        // its own, until the partner's phase changes again.
        shownvalues::show(phase, shownvalues::exact(symopPhase[std::size_t(r)]));
    } else if (r == 0) {
        // The first operator is the identity, and its phase stays at the 0 set by makePhaseBox.
        phase->setEnabled(false);
    } else {
        connect(phase, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, phase](double value) { onphase_valueChanged(phase, value); });
    }
    ui->symmetryTable->setCellWidget(tableRow, 6, phase);
    // Added after the six boxes, so the length of symopPhase is the number of complete rows. The
    // other methods use it as their bound.
    symopPhase.push_back(phase);
}

// Forgets the last rows. Only the pointers go; the widgets are deleted when the table's row count
// shrinks, which may happen before or after this call.
void MainWindow::dropOperatorRows(int count)
{
    for (int i = 0; i < count && !symopPhase.empty(); ++i) {
        for (int col = 0; col < 6; ++col)
            operatorColumn(col)->pop_back();
        symopPhase.pop_back();
    }
}

// Sets the row count along with the labels: n = 3 with two irreps gives the six rows 1, 2, 3, 1',
// 2', 3'. Shrinking the count deletes the widgets of the rows cut off.
void MainWindow::setOperatorLabels(int n, bool twoIrreps)
{
    QStringList labels;
    for (int i = 1; i <= n; ++i)
        labels << QString::number(i);
    if (twoIrreps)
        for (int i = 1; i <= n; ++i)
            labels << QString::number(i) + QLatin1Char('\'');
    ui->symmetryTable->setRowCount(int(labels.size()));
    ui->symmetryTable->setVerticalHeaderLabels(labels);
}

void MainWindow::finishOperatorTable()
{
    QTableWidget* t = ui->symmetryTable;
    t->resizeColumnsToContents();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The call above sets the mode of all columns, so the exception for the phase column has to
    // follow it.
    t->horizontalHeader()->setSectionResizeMode(6, QHeaderView::ResizeToContents);
    scheduleTypedChiTies(); // rows dropped or added change the table's ties
}

// Brings the table to n operators per block. With one irrep, rows are added or dropped at the end.
// With two, the primed block starts at row n and would have to move, so both blocks are built
// anew.
void MainWindow::on_symopnum_valueChanged(int n)
{
    const bool two = ui->irrepnum->value() == 2;
    // The key is block and operation. Going from 8 to 6 operators ends the holds on operations 6
    // and 7, counted from zero, in both blocks.
    for (auto h = heldOperations.begin(); h != heldOperations.end();)
        h = h->first.second >= n ? heldOperations.erase(h) : std::next(h);
    // The two-irrep rebuild below sets the kept texts anew, which must not end the holds of the kept rows.
    const auto keptHolds = heldOperations;
    if (!two) {
        dropOperatorRows(std::max(0, int(symopPhase.size()) - n));
        setOperatorLabels(n, false);
        for (int r = int(symopPhase.size()); r < n; ++r)
            appendOperatorRow(r, r, false);
    } else {
        // Both blocks are rebuilt; the rows kept carry their texts, phases and partners over.
        const int built = int(symopPhase.size()) / 2;
        std::vector<OperatorRow> kept(std::size_t(std::min(built, n))), keptPrimed(kept.size());
        for (std::size_t r = 0; r < kept.size(); ++r) {
            for (auto* block : {&kept, &keptPrimed}) {
                // The primed block starts at the old count here and at n when written back. From 4
                // to 6 operators, 2' (r = 1) is read from row 5 and written to row 7.
                const std::size_t e = block == &kept ? r : r + std::size_t(built);
                OperatorRow& row = (*block)[r];
                for (int col = 0; col < 6; ++col)
                    row.texts << (*operatorColumn(col))[e]->currentText();
                row.phase = shownvalues::exact(symopPhase[e]);
                row.valid = true;
            }
        }
        // The pointers are dropped before the row count of zero deletes the widgets they point to.
        dropOperatorRows(int(symopPhase.size()));
        ui->symmetryTable->setRowCount(0);
        setOperatorLabels(n, true);
        for (int r = 0; r < n; ++r)
            appendOperatorRow(r, r, false);
        // A separate loop, because a primed row copies the texts and phase of its partner, which
        // must be there first.
        for (int r = 0; r < n; ++r)
            appendOperatorRow(n + r, r, true);
        for (std::size_t r = 0; r < kept.size(); ++r) {
            for (int col = 0; col < 6; ++col)
                (*operatorColumn(col))[r]->setCurrentText(kept[r].texts[col]);
            shownvalues::show(symopPhase[r], kept[r].phase);
            // The spatial texts of the primed row are not set here: setting those of row r has
            // already mirrored them.
            for (int col = 3; col < 6; ++col)
                (*operatorColumn(col))[r + std::size_t(n)]->setCurrentText(keptPrimed[r].texts[col]);
            // Set after the unprimed phase, whose change slot copies its value to the partner and
            // could overwrite this one.
            shownvalues::show(symopPhase[r + std::size_t(n)], keptPrimed[r].phase);
        }
        heldOperations = keptHolds;
        // The boxes are new and carry no marks yet, so the kept holds have to be marked again.
        markHeldOperations();
    }
    finishOperatorTable();
    symopRowCount = n;
}

// Adds the primed block behind the n existing rows or takes it away; the unprimed rows stay as
// they are.
void MainWindow::on_irrepnum_valueChanged(int v)
{
    const int n = ui->symopnum->value();
    // With n = 4, eight rows mean that the primed block is there and four that it is not. The test
    // keeps the block from being added or dropped twice.
    const bool hasPrimed = int(symopPhase.size()) >= 2 * n;
    // Comes before the appending: a cell widget can only be set in a row the table already has.
    setOperatorLabels(n, v == 2);
    if (v != 2)
        for (auto h = heldOperations.begin(); h != heldOperations.end();)
            h = h->first.first > 0 ? heldOperations.erase(h) : std::next(h);
    if (v != 2 && hasPrimed) dropOperatorRows(n);
    if (v == 2 && !hasPrimed)
        for (int r = 0; r < n; ++r)
            appendOperatorRow(n + r, r, true);
    finishOperatorTable();
}

// Copies a spatial text of an unprimed row to its primed partner. A box from the primed block or a
// moment column is not found by the search, so nothing happens for it.
void MainWindow::onsymm_currentTextChanged(const QComboBox* box, const QString& text)
{
    if (ui->irrepnum->value() != 2) return;
    const std::size_t n = std::size_t(ui->symopnum->value());
    // The second condition skips rows whose partner has not been built yet.
    for (std::size_t i = 0; i < n && i + n < symopPhase.size(); ++i)
        for (int col = 0; col < 3; ++col)
            if ((*operatorColumn(col))[i] == box) {
                QComboBox* partner = (*operatorColumn(col))[i + n];
                // The partner holds a single entry, which is replaced. Its text changes with it,
                // and that ends a hold on the partner's spatial part.
                partner->clear();
                partner->addItem(text);
            }
}

// Works in one direction only: a change of the primed phase leaves the unprimed one alone.
void MainWindow::onphase_valueChanged(const QDoubleSpinBox* box, double value)
{
    if (ui->irrepnum->value() != 2) return;
    const std::size_t n = std::size_t(ui->symopnum->value());
    for (std::size_t i = 0; i < n && i + n < symopPhase.size(); ++i)
        if (symopPhase[i] == box) symopPhase[i + n]->setValue(value);
}

// Tests the vector typed in the three boxes, not a stored one, against the shown phase. Without a
// phase the check box keeps its state.
void MainWindow::checkKequivalent()
{
    const MagMode* phase = shownPhase();
    if (!phase) return;
    const Eigen::Vector3d k(ui->kx->value(), ui->ky->value(), ui->kz->value());
    ui->inBZ->setChecked(!phase->isKequivalent(k));
}

// Reads the table as rows, the unprimed block first. The index i has to be that of the given
// phase, because holds are valid only for the phase they were made for.
std::vector<phaseedit::OperatorRow> MainWindow::operatorRows(const MagMode& phase, int i)
{
    const int n = ui->symopnum->value();
    const int irreps = ui->irrepnum->value();
    std::vector<phaseedit::OperatorRow> rows;
    for (int j = 0; j < irreps; ++j) {
        for (int k = 0; k < n; ++k) {
            const std::size_t e = std::size_t(k + j * n);
            if (e >= symopPhase.size()) return rows; // a block the table does not hold (yet)
            const Symmetry_operator P(
                QStringList{symopX[e]->currentText(), symopY[e]->currentText(), symopZ[e]->currentText()},
                QStringLiteral("xyz"));
            const Symmetry_operator Q(
                QStringList{symopU[e]->currentText(), symopV[e]->currentText(), symopW[e]->currentText()},
                QStringLiteral("uvw"));
            // This call may drop an outdated hold and clear its marks, so reading the table is not
            // free of side effects.
            const HeldOperation* held = heldOperation(phase, i, j, k);
            phaseedit::OperatorRow row;
            // The two halves are decided separately: if only the spatial part is held, rotation
            // and translation come from the hold and the moment matrix from the boxes.
            row.rotation = held && held->spatial ? held->rotation : P.rotation;
            row.translation = held && held->spatial ? held->translation : P.translation;
            row.moment = held && held->moment ? held->moment3 : Q.rotation;
            row.phase = shownvalues::exact(symopPhase[e]);
            rows.push_back(row);
        }
    }
    return rows;
}

void MainWindow::readSymmetryOperators(int i)
{
    if (i < 0 || i >= int(project.phases().size())) return;
    const MagMode& phase = *project.phases()[std::size_t(i)];
    phaseedit::PhaseEdit edit;
    edit.operatorCount = ui->symopnum->value();
    edit.irrepCount = ui->irrepnum->value();
    // Read before the edit, because a hold is compared with what the phase still stores.
    edit.operators = operatorRows(phase, i);
    // Kept unmarked (it runs as a new document starts), but told: a window reading the operators follows.
    project.edit([i, &edit](Project::Contents& m, ModelChange& change, QString*) {
        phaseedit::writeOperators(*m.phases[std::size_t(i)], edit);
        change.merge(ModelChange::ofPhases({i}));
        return true;
    }, nullptr, Project::Mark::Keep);
}

// ---- stored operations the choice lists cannot show

namespace {


// Zero exactly when all nine entries are equal, which is how heldOperation uses it.
double largestDifference(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b)
{
    return (a - b).cwiseAbs().maxCoeff();
}

} // namespace

// Selects three texts in the boxes from firstColumn on, which is 0 or 3. All three are tested
// before the first box is changed, so a refusal leaves the row as it was.
bool MainWindow::selectOperatorTexts(std::size_t row, int firstColumn, int op, const QStringList& texts)
{
    QComboBox* boxes[3];
    for (int c = 0; c < 3; ++c) {
        boxes[c] = (*operatorColumn(firstColumn + c))[row];
        // Row 0 of a block is the identity, and the primed spatial boxes mirror their partner: neither
        // takes entries of its own.
        const bool extensible = op > 0 && boxes[c]->isEnabled();
        if (boxes[c]->findText(texts[c]) < 0 && !extensible) return false;
    }
    for (int c = 0; c < 3; ++c) {
        if (boxes[c]->findText(texts[c]) < 0) boxes[c]->addItem(texts[c]);
        boxes[c]->setCurrentIndex(boxes[c]->findText(texts[c]));
    }
    return true;
}

// Shows the stored operations of a phase and makes the holds anew. Both the old marks and the old
// holds go first, so nothing from the phase shown before survives.
void MainWindow::fillOperatorRows(const MagMode& phase)
{
    for (std::size_t row = 0; row < symopPhase.size(); ++row) {
        unmarkOperatorBoxes(row, 0);
        unmarkOperatorBoxes(row, 3);
    }
    heldOperations.clear();
    // Found by its address, so the caller has to pass the project's own object and not a copy.
    const int index = int(std::find(project.phases().begin(), project.phases().end(), &phase) - project.phases().begin());
    // At least one, because the length of the lists is divided by it below.
    const int irreps = std::max(1, phase.numberOfIrreps);
    const int n = std::max(1, phase.numberOfOperators);
    // The shortest of the four lists sets the limit, so one index is valid in all of them.
    const std::size_t total = std::min({phase.operatorRotations.size(), phase.operatorTranslations.size(),
                                        phase.operatorMomentMatrices.size(), phase.operatorPhases.size()});
    const std::size_t perBlock = total / std::size_t(irreps);
    const QString xyzLetters = QStringLiteral("xyz"), uvwLetters = QStringLiteral("uvw");
    QStringList unshown;
    // Block 0 goes first: its spatial texts are mirrored into the primed boxes, where block 1 then
    // looks for its own. A primed operation with another spatial part does not find its text and
    // is held.
    for (int b = 0; b < irreps; ++b)
        for (int o = 0; o < n; ++o) {
            const std::size_t row = std::size_t(o + b * n);
            // The lists are stored block after block. With 16 entries and two irreps a block has
            // 8, so operation 3 of block 1 is entry 11.
            const std::size_t e = std::size_t(o) + std::size_t(b) * perBlock;
            // The table stops at 20 rows (said below) and a stored list may be shorter than the count says.
            if (row >= symopPhase.size() || std::size_t(o) >= perBlock || e >= total) continue;
            HeldOperation held;
            held.phase = index;
            held.rotation = phase.operatorRotations[e];
            held.translation = phase.operatorTranslations[e];
            held.moment3 = phase.operatorMomentMatrices[e];
            const QStringList xyz = operatortexts::rowTexts(held.rotation, held.translation, xyzLetters);
            const QStringList uvw = operatortexts::rowTexts(held.moment3, Eigen::Vector3d::Zero(), uvwLetters);
            // A text the parser would read as another operation is not offered: the row keeps the stored one.
            held.spatial = !(operatortexts::readsBack(xyz, held.rotation, held.translation, xyzLetters) &&
                             selectOperatorTexts(row, 0, o, xyz));
            held.moment = !(operatortexts::readsBack(uvw, held.moment3, Eigen::Vector3d::Zero(), uvwLetters) &&
                            selectOperatorTexts(row, 3, o, uvw));
            // The box rounds to its decimals; an apply of the row reads the stored factor back in full.
            shownvalues::show(symopPhase[row], phase.operatorPhases[e]);
            if (!held.spatial && !held.moment) continue;
            held.spatialText = operatortexts::joined(xyz);
            held.momentText = operatortexts::joined(uvw);
            // Entered only after the boxes are set, since the change of their texts would end the
            // hold again.
            heldOperations[{b, o}] = held;
            unshown << QStringLiteral("%1%2 (%3; %4)")
                           .arg(o + 1)
                           .arg(b > 0 ? QStringLiteral("'") : QString(), held.spatialText, held.momentText);
        }
    markHeldOperations();
    QStringList problems;
    // Both messages are collected and shown in one dialog at the end.
    if (n > ui->symopnum->maximum())
        problems << tr("The phase has %1 symmetry operators; the operator table shows the first %2. An apply "
                       "keeps them all while these rows are as stored, and refuses edited ones.")
                        .arg(n)
                        .arg(ui->symopnum->maximum());
    if (!unshown.isEmpty())
        problems << tr("The operator table cannot show these stored operators of the phase: %1.\nThe phase keeps "
                       "them as stored until their rows are edited.")
                        .arg(unshown.join(QStringLiteral(", ")));
    if (!problems.isEmpty()) messages::warn(this, problems.join(QStringLiteral("\n\n")));
}

// Colours the boxes of the held halves and names the stored operation in their tooltips. With n =
// 4 the key {1, 2} is row 6. Holds whose row the table lacks are passed over.
void MainWindow::markHeldOperations()
{
    const std::size_t n = std::size_t(ui->symopnum->value());
    for (const auto& [key, held] : heldOperations) {
        const std::size_t row = std::size_t(key.second) + std::size_t(key.first) * n;
        if (row >= symopPhase.size()) continue;
        for (int col = 0; col < 6; ++col) {
            const bool spatial = col < 3;
            if (spatial ? !held.spatial : !held.moment) continue;
            QComboBox* box = (*operatorColumn(col))[row];
            box->setStyleSheet(theme::markStyle(theme::Mark::Bad, settings.darkMode, true));
            box->setToolTip(tr("Stored operator: %1 (not in this list); kept until this row is edited")
                                .arg(spatial ? held.spatialText : held.momentText));
        }
    }
}

// Ends the hold on the half of the row that the box belongs to. The other half keeps its own, so
// editing a spatial text does not give up a held moment matrix.
void MainWindow::releaseHeldOperation(QComboBox* box)
{
    if (heldOperations.empty()) return;
    const std::size_t n = std::size_t(ui->symopnum->value());
    for (int col = 0; col < 6; ++col) {
        const std::vector<QComboBox*>& column = *operatorColumn(col);
        const auto at = std::find(column.begin(), column.end(), box);
        if (at == column.end()) continue;
        const std::size_t row = std::size_t(at - column.begin());
        // The reverse of the row rule: with n = 4, row 6 lies in block 1 and is operation 2.
        const int block = row >= n ? 1 : 0;
        const auto h = heldOperations.find({block, int(row - std::size_t(block) * n)});
        if (h == heldOperations.end()) return;
        (col < 3 ? h->second.spatial : h->second.moment) = false;
        unmarkOperatorBoxes(row, col < 3 ? 0 : 3);
        // The entry goes once neither half is held.
        if (!h->second.spatial && !h->second.moment) heldOperations.erase(h);
        return;
    }
}

// Returns the hold for an operation, or null if there is none or it is outdated; an outdated one
// is removed along with its marks. The pointer leads into heldOperations and is good only until
// that entry is erased.
const MainWindow::HeldOperation* MainWindow::heldOperation(const MagMode& phase, int phaseIndex, int block, int op)
{
    const auto h = heldOperations.find({block, op});
    if (h == heldOperations.end()) return nullptr;
    // The hold stands for the operation the phase still stores at that place; a phase made anew (reset)
    // or rewritten from elsewhere no longer has it.
    const int irreps = std::max(1, phase.numberOfIrreps);
    const std::size_t total = std::min({phase.operatorRotations.size(), phase.operatorTranslations.size(),
                                        phase.operatorMomentMatrices.size()});
    const std::size_t perBlock = total / std::size_t(irreps);
    const std::size_t e = std::size_t(op) + std::size_t(block) * perBlock;
    const HeldOperation& held = h->second;
    // The bounds are tested before the lists are indexed. The matrices must match exactly, without
    // a tolerance, because the hold was copied from the phase: any rewriting with other numbers
    // ends it.
    const bool stored = held.phase == phaseIndex && std::size_t(op) < perBlock && e < total &&
                        largestDifference(phase.operatorRotations[e], held.rotation) == 0 &&
                        (phase.operatorTranslations[e] - held.translation).cwiseAbs().maxCoeff() == 0 &&
                        largestDifference(phase.operatorMomentMatrices[e], held.moment3) == 0;
    if (stored) return &held;
    // The table row is counted with the table's own operator number, whereas the list entry above
    // uses the stored block length. The two can differ.
    const std::size_t row = std::size_t(op) + std::size_t(block) * std::size_t(ui->symopnum->value());
    if (row < symopPhase.size()) {
        unmarkOperatorBoxes(row, 0);
        unmarkOperatorBoxes(row, 3);
    }
    heldOperations.erase(h);
    return nullptr;
}

// Clears the marks of one half of a row; firstColumn is 0 or 3. The row must exist, which the
// callers make sure of.
void MainWindow::unmarkOperatorBoxes(std::size_t row, int firstColumn)
{
    for (int c = firstColumn; c < firstColumn + 3; ++c) {
        (*operatorColumn(c))[row]->setStyleSheet(QString());
        (*operatorColumn(c))[row]->setToolTip(QString());
    }
}
