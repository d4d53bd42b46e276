// Conversion to P1, supercell and reset of a setting transformation: each writes the panels and ends in
// the apply step, which reads them back into the phase. The rows come from cell_rewrite.h.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "app/document/cell_rewrite.h"
#include "model/magmode.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QSpinBox>
#include <QToolButton>

namespace {

using cellrewrite::Representation;
using cellrewrite::SiteRow;


// The representation after a change that switches basis vectors off.
Representation withoutBasisVectors(const MagMode& p)
{
    if (p.localSusceptibility) return Representation::Susceptibility;
    return p.sphericalCoordinates ? Representation::Spherical : Representation::Cartesian;
}

// A value the input can hold exactly as it is (spin boxes clamp silently).
bool fits(const QDoubleSpinBox* box, double value)
{
    return value >= box->minimum() - 1e-9 && value <= box->maximum() + 1e-9;
}

} // namespace

// The site and spin tables written row by row from outside the model (P1, supercell, reset).
struct MainWindow::SiteTableWriter
{
    // The seven values of spin row m with the ranges of the representation (a susceptibility row ends in
    // the field, not a phase).
    static void writeSpinRow(MainWindow& w, std::size_t j, const SiteRow& row, Representation r)
    {
        const int m = int(j);
        for (int c = 0; c < spintable::Values; ++c) {
            const spintable::Range range = c == 6 && r == Representation::Susceptibility
                                               ? spintable::Range{0.0, 99.99}
                                               : spintable::newRowRange(c, r == Representation::Spherical);
            w.spinRows.setRange(m, c, range.lo, range.hi);
            w.spinRows.setValue(m, c, row.spin[std::size_t(c)]);
        }
    }

    static void writeSiteRow(MainWindow& w, std::size_t j, const SiteRow& row)
    {
        using namespace sitetable;
        SiteRows& rows = w.siteRows;
        const int r = int(j);
        rows.setLabel(r, QString::fromStdString(row.label));
        rows.setPosition(r, row.position);
        rows.setValue(r, B, row.B);
        rows.setValue(r, Occupancy, row.occupancy);
        rows.setPlotted(r, row.plot);
        rows.setColour(r, row.colour.isValid() ? QColor(row.colour.red, row.colour.green, row.colour.blue)
                                          : w.colorList[j % w.colorList.size()]);
        rows.setValue(r, AtomSize, row.atomSize);
        rows.setValue(r, SpinSize, row.spinSize);
    }

    static bool siteTableHolds(const MainWindow& w, std::size_t n)
    {
        return std::size_t(w.siteRows.count()) >= n;
    }

    static std::size_t spinRowsHeld(const MainWindow& w)
    {
        return std::size_t(w.spinRows.count());
    }

    // Sets the row count, lets the tables build their rows, writes the site rows and then the spin rows of
    // the magnetic labels (the spin table follows the labels). False when the table did not take the rows.
    static bool writeRows(MainWindow& w, const std::vector<SiteRow>& rows, Representation r, QString* why)
    {
        // The rows were checked against what the window holds; the count box reaches them as for a file.
        if (int(rows.size()) > w.ui->sitenum->maximum()) w.ui->sitenum->setMaximum(int(rows.size()));
        w.ui->sitenum->setValue(int(rows.size()));
        QCoreApplication::processEvents();
        if (!siteTableHolds(w, rows.size())) {
            *why = QStringLiteral("The site table did not take %1 rows.").arg(rows.size());
            return false;
        }
        for (std::size_t j = 0; j < rows.size(); ++j)
            writeSiteRow(w, j, rows[j]);
        // The spin table follows the labels once they are all written.
        w.buildSpinTable();
        QCoreApplication::processEvents();
        const std::size_t spins = spinRowsHeld(w);
        std::size_t m = 0;
        for (const SiteRow& row : rows) {
            if (!row.magnetic) continue;
            if (row.spinKnown && m < spins) writeSpinRow(w, m, row, r);
            ++m;
        }
        return true;
    }
};

void MainWindow::convertToP1()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    const MagMode* p = shownPhase();
    if (!p) return;
    const Representation r = withoutBasisVectors(*p);
    std::vector<SiteRow> rows;
    QString why;
    if (!cellrewrite::p1Rows(*p, project.userDefinedElements(), r, rows, &why)) {
        messages::warn(this, why);
        return;
    }
    ui->space_group->setText(QStringLiteral("P1"));
    if (!SiteTableWriter::writeRows(*this, rows, r, &why)) {
        messages::warn(this, why);
        return;
    }
    ModelNotifier::Batch oneSignal(project.notifier()); // with the apply below: one change
    const int shown = currentPhase();
    project.edit([shown](Project::Contents& m, ModelChange& change, QString*) {
        if (shown >= 0 && shown < int(m.phases.size())) {
            MagMode* q = m.phases[std::size_t(shown)].get();
            q->irreps = Irreps();
            q->useIrrepsBasisVectors = false;
            q->useBasisVectors = false;
            change.merge(ModelChange::ofPhases({shown}));
        }
        m.fitResults = ErrorPos();
        change.merge(ModelChange::of(ModelChange::FitResults));
        return true;
    });
    on_actionTest_action_triggered();
}

void MainWindow::createSuperCell()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    const MagMode* p = shownPhase();
    if (!p) return;
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Create supercell"), tr("Multiples of present cell:"),
                                               QLineEdit::Normal, QStringLiteral("2 x 2 x 1"), &ok);
    if (!ok || text.isEmpty()) return;
    cellrewrite::Multiples m;
    std::vector<SiteRow> rows;
    QString why;
    if (!cellrewrite::parseMultiples(text, m, &why) ||
        !cellrewrite::supercellRows(*p, project.userDefinedElements(), m, rows, &why)) {
        messages::warn(this, why);
        return;
    }
    const double cell[3] = {ui->cell_a->value() * m.na, ui->cell_b->value() * m.nb, ui->cell_c->value() * m.nc};
    QDoubleSpinBox* const cellBoxes[3] = {ui->cell_a, ui->cell_b, ui->cell_c};
    const Eigen::Vector3d k = cellrewrite::scaledPropagationVector(
        Eigen::Vector3d(ui->kx->value(), ui->ky->value(), ui->kz->value()), m);
    QDoubleSpinBox* const kBoxes[3] = {ui->kx, ui->ky, ui->kz};
    for (int i = 0; i < 3; ++i) {
        if (!fits(cellBoxes[i], cell[i])) {
            messages::warn(this, tr("The supercell's cell constant of %1 Å is beyond the largest the cell inputs take "
                                    "(%2 Å).")
                                     .arg(cell[i])
                                     .arg(cellBoxes[i]->maximum()));
            return;
        }
        if (!fits(kBoxes[i], k[i])) {
            messages::warn(this, tr("In the supercell's units the propagation vector would be (%1 %2 %3), beyond "
                                    "what its inputs take.")
                                     .arg(k[0])
                                     .arg(k[1])
                                     .arg(k[2]));
            return;
        }
    }
    if (!SiteTableWriter::writeRows(*this, rows, cellrewrite::representationOf(*p), &why)) {
        messages::warn(this, why);
        return;
    }
    for (int i = 0; i < 3; ++i)
        cellBoxes[i]->setValue(cell[i]);
    // The same modulation in the reciprocal units of the enlarged cell.
    for (int i = 0; i < 3; ++i)
        kBoxes[i]->setValue(k[i]);
    on_actionTest_action_triggered();
    messages::note(this, tr("%1 x %2 x %3 supercell created!").arg(m.na).arg(m.nb).arg(m.nc));
}

void MainWindow::resetTransformation()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    const MagMode* p = shownPhase();
    if (!p) return;
    const auto* entry = qobject_cast<const QAction*>(sender());
    const cellrewrite::ResetMode mode = cellrewrite::resetModeFromText(entry ? entry->text() : QString());
    std::vector<SiteRow> rows;
    {
        // Tried on a copy first: a refused reset leaves the phase as it was.
        MagMode trial(*p);
        rows = cellrewrite::siteRows(trial, cellrewrite::resetSetting(trial, mode), project.userDefinedElements());
    }
    QString why;
    if (!cellrewrite::checkRowCount(std::int64_t(rows.size()), &why)) {
        messages::warn(this, why);
        return;
    }
    // The settings become the identity (and the cell the converted one) with the rows the apply below
    // commits and announces.
    editShownPhase([&mode](MagMode& q) { cellrewrite::resetSetting(q, mode); }, false);
    // The group again, now in the identity setting.
    on_space_group_textChanged(ui->space_group->text());
    if (mode.cell) {
        QDoubleSpinBox* const boxes[6] = {ui->cell_a, ui->cell_b, ui->cell_c, ui->cell_alpha, ui->cell_beta, ui->cell_gamma};
        const double values[6] = {p->a, p->b, p->c, p->alpha, p->beta, p->gamma};
        for (int i = 0; i < 6; ++i)
            boxes[i]->setValue(values[i]);
    }
    if (!SiteTableWriter::writeRows(*this, rows, cellrewrite::representationOf(*p), &why)) {
        messages::warn(this, why);
        return;
    }
    on_actionTest_action_triggered();
}
