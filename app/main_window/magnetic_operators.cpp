#include "mainwindow.h"

#include "structure_calc.h"
#include "ui_mainwindow.h"

#include "app/customwidgets.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <QHeaderView>

namespace {

const QStringList thirds = {"x+1/3", "x+2/3", "z+1/3", "-z+1/3", "y+1/3", "y+2/3", "z+2/3", "-z+2/3"};
const QStringList quarters = {"x+1/4", "-x+1/4", "x+3/4", "-x+3/4", "y+1/4", "-y+1/4",
                              "y+3/4", "-y+3/4", "z+1/4", "-z+1/4", "z+3/4", "-z+3/4"};

// Choice lists of the operator-table columns; every text is one the operation parser reads.
QStringList componentList(const QString& letter)
{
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

const char* const letters[] = {"x", "y", "z", "u", "v", "w"};

CustomDoubleSpinBox* makePhaseBox()
{
    auto* box = new CustomDoubleSpinBox();
    box->setMinimumWidth(10);
    box->setMaximumWidth(50);
    box->setRange(-1, 1);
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
            box->addItem((*operatorColumn(col))[std::size_t(r)]->currentText());
            box->setEnabled(false);
        } else {
            fillOperatorComponents(box, r, QLatin1String(letters[col]));
            box->setCurrentIndex(0);
            if (!primed && col < 3)
                connect(box, &QComboBox::currentTextChanged, this, &MainWindow::onsymm_currentTextChanged);
        }
        ui->symmetryTable->setCellWidget(tableRow, col, box);
        operatorColumn(col)->push_back(box);
    }
    CustomDoubleSpinBox* phase = makePhaseBox();
    if (primed) {
        phase->setValue(symopPhase[std::size_t(r)]->value());
    } else if (r == 0) {
        phase->setEnabled(false);
    } else {
        connect(phase, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &MainWindow::onphase_valueChanged);
    }
    ui->symmetryTable->setCellWidget(tableRow, 6, phase);
    symopPhase.push_back(phase);
}

void MainWindow::dropOperatorRows(int count)
{
    for (int i = 0; i < count && !symopPhase.empty(); ++i) {
        for (int col = 0; col < 6; ++col)
            operatorColumn(col)->pop_back();
        symopPhase.pop_back();
    }
}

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
    t->horizontalHeader()->setSectionResizeMode(6, QHeaderView::ResizeToContents);
}

void MainWindow::on_symopnum_valueChanged(int n)
{
    const bool two = ui->irrepnum->value() == 2;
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
                const std::size_t e = block == &kept ? r : r + std::size_t(built);
                OperatorRow& row = (*block)[r];
                for (int col = 0; col < 6; ++col)
                    row.texts << (*operatorColumn(col))[e]->currentText();
                row.phase = symopPhase[e]->value();
                row.valid = true;
            }
        }
        dropOperatorRows(int(symopPhase.size()));
        ui->symmetryTable->setRowCount(0);
        setOperatorLabels(n, true);
        for (int r = 0; r < n; ++r)
            appendOperatorRow(r, r, false);
        for (int r = 0; r < n; ++r)
            appendOperatorRow(n + r, r, true);
        for (std::size_t r = 0; r < kept.size(); ++r) {
            for (int col = 0; col < 6; ++col)
                (*operatorColumn(col))[r]->setCurrentText(kept[r].texts[col]);
            symopPhase[r]->setValue(kept[r].phase);
            for (int col = 3; col < 6; ++col)
                (*operatorColumn(col))[r + std::size_t(n)]->setCurrentText(keptPrimed[r].texts[col]);
            symopPhase[r + std::size_t(n)]->setValue(keptPrimed[r].phase);
        }
    }
    finishOperatorTable();
    symopRowCount = n;
}

void MainWindow::on_irrepnum_valueChanged(int v)
{
    const int n = ui->symopnum->value();
    const bool hasPrimed = int(symopPhase.size()) >= 2 * n;
    setOperatorLabels(n, v == 2);
    if (v != 2 && hasPrimed) dropOperatorRows(n);
    if (v == 2 && !hasPrimed)
        for (int r = 0; r < n; ++r)
            appendOperatorRow(n + r, r, true);
    finishOperatorTable();
}

void MainWindow::onsymm_currentTextChanged(const QString& text)
{
    if (ui->irrepnum->value() != 2) return;
    const std::size_t n = std::size_t(ui->symopnum->value());
    for (std::size_t i = 0; i < n && i + n < symopPhase.size(); ++i)
        for (int col = 0; col < 3; ++col)
            if ((*operatorColumn(col))[i] == sender()) {
                QComboBox* partner = (*operatorColumn(col))[i + n];
                partner->clear();
                partner->addItem(text);
            }
}

void MainWindow::onphase_valueChanged(double value)
{
    if (ui->irrepnum->value() != 2) return;
    const std::size_t n = std::size_t(ui->symopnum->value());
    for (std::size_t i = 0; i < n && i + n < symopPhase.size(); ++i)
        if (symopPhase[i] == sender()) symopPhase[i + n]->setValue(value);
}

void MainWindow::checkKequivalent()
{
    const MagMode* phase = shownPhase();
    if (!phase) return;
    const Eigen::Vector3d k(ui->kx->value(), ui->ky->value(), ui->kz->value());
    ui->inBZ->setChecked(!phase->isKequivalent(k));
}

void MainWindow::readSymmetryOperators(int i)
{
    if (i < 0 || i >= int(phases.size())) return;
    MagMode& phase = *phases[std::size_t(i)];
    const int n = ui->symopnum->value();
    const int irreps = ui->irrepnum->value();
    std::vector<Eigen::Matrix3d> rotations, moments;
    std::vector<Eigen::Vector3d> translations;
    std::vector<double> phaseFactors;
    const std::vector<Eigen::Vector3d> centrings = structurecalc::operatorTableCentrings(phase.centringLetter);
    for (int j = 0; j < irreps; ++j) {
        for (int k = 0; k < n; ++k) {
            const std::size_t e = std::size_t(k + j * n);
            if (e >= symopPhase.size()) break; // a block the table does not hold (yet)
            const Symmetry_operator P(
                QStringList{symopX[e]->currentText(), symopY[e]->currentText(), symopZ[e]->currentText()},
                QStringLiteral("xyz"));
            const Symmetry_operator Q(
                QStringList{symopU[e]->currentText(), symopV[e]->currentText(), symopW[e]->currentText()},
                QStringLiteral("uvw"));
            rotations.push_back(P.rotation);
            translations.push_back(P.translation);
            moments.push_back(Q.rotation);
            phaseFactors.push_back(symopPhase[e]->value());
        }
        for (const Eigen::Vector3d& t : centrings) {
            rotations.push_back(Eigen::Matrix3d::Identity());
            translations.push_back(t);
            moments.push_back(Eigen::Matrix3d::Identity());
            phaseFactors.push_back(phase.propagationVector.dot(t));
        }
    }
    phase.operatorRotations = std::move(rotations);
    phase.operatorTranslations = std::move(translations);
    phase.operatorMomentMatrices = std::move(moments);
    phase.operatorPhases = std::move(phaseFactors);
}
