/*
 * Fills the available list from the phases, moves the entries already stored to the selected list,
 * and turns that list back into entries when asked. An item's text and tool tip together identify
 * a parameter, since two phases can share a name, so both travel with a move. The button slots and
 * the restore step share moveCurrent().
 */
#include "pick_various.h"

#include "ui_pick_various.h"
#include "various_names.h"

#include "model/magmode.h"

namespace {

void moveCurrent(QListWidget* from, QListWidget* to)
{
    QListWidgetItem* item = from->currentItem();
    if (!item) return;
    auto* copy = new QListWidgetItem(item->text(), to);
    copy->setToolTip(item->toolTip());
    // Deleting a QListWidgetItem also takes it out of its list, so the name does not stay behind
    // in `from`.
    delete item;
}

} // namespace

Pick_various::Pick_various(QWidget* parent, int r, int p, bool nuclear, bool formFactors,
                           const std::vector<MagMode*>& phases, const QStringList& stored)
    : QDialog(parent), row(r), phase(p), useFormFactors(formFactors), refineNuclear(nuclear), ui(new Ui::Pick_various)
{
    ui->setupUi(this);
    setModal(true);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (std::size_t i = 0; i < phases.size(); ++i) {
        // A null phase is skipped but keeps its number: with the second of three null, the tips
        // read phase 1 and phase 3.
        if (!phases[i]) continue;
        const QString tip = tr("phase %1").arg(i + 1);
        for (const QString& name : variousnames::phaseNames(*phases[i], refineNuclear, useFormFactors))
            (new QListWidgetItem(name, ui->avparams))->setToolTip(tip);
    }
    for (const QString& entry : stored) {
        const variousnames::Entry e = variousnames::splitEntry(entry);
        const QString tip = tr("phase %1").arg(e.phase);
        for (int k = 0; k < ui->avparams->count(); ++k) {
            QListWidgetItem* item = ui->avparams->item(k);
            if (item->text() == e.name && item->toolTip() == tip) {
                ui->avparams->setCurrentItem(item);
                moveCurrent(ui->avparams, ui->selparams);
                // moveCurrent() has deleted the item and shortened the list, so the search has to
                // stop here.
                break;
            }
        }
    }
}

Pick_various::~Pick_various()
{
    delete ui;
}

QStringList Pick_various::selected() const
{
    QStringList out;
    for (int k = 0; k < ui->selparams->count(); ++k) {
        const QListWidgetItem* item = ui->selparams->item(k);
        // mid(6) drops "phase ", so the tip "phase 12" gives 12.
        out << variousnames::joinEntry(item->text(), item->toolTip().mid(6).toInt());
    }
    return out;
}

void Pick_various::on_add_clicked()
{
    moveCurrent(ui->avparams, ui->selparams);
}

void Pick_various::on_remove_clicked()
{
    moveCurrent(ui->selparams, ui->avparams);
}
