// Menus of single site-table cells: the displacement model of the B box, and the display settings (plot
// flag, colour, atom and spin size) copied to groups of sites.
#include "mainwindow.h"

#include "baniso_window.h"

#include "app/document/structure_sites_calc.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"

#include <QMenu>
#include <QTableWidget>
#include <algorithm>
#include <numeric>

using namespace sitetable;

namespace {

// A menu of one site-table cell; its entries find their row through siteRowOf.
QMenu* menuFor(QWidget* owner, int row)
{
    // The owner is the main window, so without delete-on-close each right click would leave one
    // more menu alive until the window itself goes.
    auto* menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setProperty("siteRow", row);
    return menu;
}

} // namespace

// Climbs from the object through its parents and returns the first "siteRow" property found. A
// menu entry is a child of its menu, so the second step normally finds it. A null object, or a
// chain without the property, gives -1, which callers must check or clamp before indexing.
int MainWindow::siteRowOf(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        const QVariant row = o->property("siteRow");
        if (row.isValid()) return row.toInt();
    }
    return -1;
}

// Where a menu of the cell under `pos` (in the table's coordinates) opens.
static QPoint menuPlace(const QTableWidget* t, const QPoint& pos)
{
    // A scroll area reports context-menu positions relative to its viewport. Mapping from the
    // table itself would shift the menu by the size of the headers.
    return t->viewport()->mapToGlobal(pos);
}

// ---- displacement model

void MainWindow::atomB_customContextMenuRequested(const QPoint& pos)
{
    const int row = ui->atomTable->indexAt(pos).row();
    const MagMode* p = sitePhase();
    // A table row may have no site behind it: a blank phase holds a null entry for its first row,
    // and the panels can show rows the model does not have yet.
    if (row < 0 || !p || std::size_t(row) >= p->sites.size() || !p->sites[std::size_t(row)]) return;
    const bool aniso = p->sites[std::size_t(row)]->aniso;
    QMenu* menu = menuFor(this, row);
    // The menu must be the parent here: setaniso finds its row by climbing from the action, and
    // the action is deleted along with the menu.
    auto* model = new QAction(tr("anisotropic"), menu);
    model->setCheckable(true);
    model->setChecked(aniso);
    connect(model, &QAction::triggered, this, &MainWindow::setaniso);
    auto* betas = new QAction(tr("set betas"), menu);
    betas->setEnabled(aniso); // the tensor is edited only for an anisotropic site
    connect(betas, &QAction::triggered, this, [this, row] { openBanisoWindow(*this, row); });
    auto* equivalent = new QAction(tr("set B equivalent"), menu);
    equivalent->setEnabled(aniso);
    connect(equivalent, &QAction::triggered, this, &MainWindow::setBequivalent);
    menu->addActions({model, betas, equivalent});
    // popup returns at once, so the choice arrives later from the event loop. That is why the
    // slots look up phase and site again instead of relying on the checks made here.
    menu->popup(menuPlace(ui->atomTable, pos));
}

void MainWindow::setaniso()
{
    // If the sender is no action, siteRowOf gets null and returns -1, so the check below returns
    // before action is dereferenced.
    auto* action = qobject_cast<QAction*>(sender());
    const int row = siteRowOf(action);
    const MagMode* p = sitePhase();
    if (row < 0 || !p || std::size_t(row) >= p->sites.size() || !p->sites[std::size_t(row)]) return;
    // Qt toggles a checkable action before it emits triggered, so this is already the state
    // wanted, not the one the menu opened with.
    const bool anisotropic = action->isChecked();
    const int shown = currentPhase();
    project.edit([&](Project::Contents& m, ModelChange& change, QString*) {
        m.phases[std::size_t(shown)]->sites[std::size_t(row)]->aniso = anisotropic;
        // The links of every phase may name the site.
        sitecalc::switchDisplacementLinks(Project::writablePhases(m), shown, row, anisotropic);
        // Each phase is reported as changed, not just the shown one, because links in any of them
        // may have been rewritten. With three phases the list is {0, 1, 2}.
        std::vector<int> all(m.phases.size());
        std::iota(all.begin(), all.end(), 0);
        change.merge(ModelChange::ofPhases(std::move(all)));
        return true;
    });
}

void MainWindow::setBequivalent()
{
    auto* action = qobject_cast<QAction*>(sender());
    const int row = siteRowOf(action);
    const MagMode* p = sitePhase();
    if (row < 0 || !p || std::size_t(row) >= p->sites.size() || !p->sites[std::size_t(row)]) return;
    // The tensor is read from the model, while the result goes to the row's B cell in the table.
    // This slot makes no project edit of its own.
    siteRows.setValue(row, B, sitecalc::equivalentB(sitecalc::directBasis(*p), p->sites[std::size_t(row)]->Baniso));
}

// ---- display settings

void MainWindow::plot_customContextMenuRequested(const QPoint& pos)
{
    const int row = ui->atomTable->indexAt(pos).row();
    if (row < 0) return;
    QMenu* menu = menuFor(this, row);
    for (const char* text : {"show all", "show only nuclear", "show only magnetic"})
        connect(menu->addAction(tr(text)), &QAction::triggered, this, &MainWindow::setPlotChecks);
    menu->popup(menuPlace(ui->atomTable, pos));
}

// The entries every display menu shares: all sites, the non-magnetic ones, the magnetic ones, the same label.
void MainWindow::addGroupEntries(QMenu* menu, const QString& what, int row, void (MainWindow::*slot)())
{
    // spinTableSites holds site-table row numbers, one for each magnetic site. With 5 rows and 2
    // of them magnetic both group entries are enabled; with 5 of 5 the non-magnetic one is greyed
    // out, and with none the magnetic one is.
    const int magnetic = int(spinTableSites.size());
    // The wording is more than a caption: displayRows hands the chosen entry's text to
    // sitecalc::entryGroup to find the group meant. Changing a text here means checking that
    // function too.
    const QString head = QStringLiteral("apply ") + what + QStringLiteral(" to all ");
    connect(menu->addAction(head + QStringLiteral("sites")), &QAction::triggered, this, slot);
    QAction* nonMagnetic = menu->addAction(head + QStringLiteral("non-magnetic sites"));
    nonMagnetic->setEnabled(magnetic < siteRowCount);
    connect(nonMagnetic, &QAction::triggered, this, slot);
    QAction* magneticOnes = menu->addAction(head + QStringLiteral("magnetic sites"));
    magneticOnes->setEnabled(magnetic > 0);
    connect(magneticOnes, &QAction::triggered, this, slot);
    const QString label = siteRows.label(row);
    connect(menu->addAction(head + label + QStringLiteral(" sites")), &QAction::triggered, this, slot);
}

void MainWindow::color_customContextMenuRequested(const QPoint& pos)
{
    const int row = ui->atomTable->indexAt(pos).row();
    if (row < 0) return;
    QMenu* menu = menuFor(this, row);
    addGroupEntries(menu, QStringLiteral("color"), row, &MainWindow::setColors);
    QAction* split = menu->addAction(QStringLiteral("apply color to all split sites"));
    const MagMode* p = sitePhase();
    // Split partners are looked up among the model's sites, not the table rows, so the entry stays
    // disabled when there is no phase to ask.
    split->setEnabled(p && sitecalc::hasSplitPartner(p->sites, row));
    connect(split, &QAction::triggered, this, &MainWindow::setColors);
    menu->popup(menuPlace(ui->atomTable, pos));
}

void MainWindow::atomSize_customContextMenuRequested(const QPoint& pos)
{
    const int row = ui->atomTable->indexAt(pos).row();
    if (row < 0) return;
    QMenu* menu = menuFor(this, row);
    addGroupEntries(menu, QStringLiteral("atom size"), row, &MainWindow::setAtomSizes);
    menu->popup(menuPlace(ui->atomTable, pos));
}

void MainWindow::spinSize_customContextMenuRequested(const QPoint& pos)
{
    const int row = ui->atomTable->indexAt(pos).row();
    // Only rows listed in the spin table get this menu; a non-magnetic site opens nothing.
    if (row < 0 || std::find(spinTableSites.begin(), spinTableSites.end(), row) == spinTableSites.end()) return;
    QMenu* menu = menuFor(this, row);
    connect(menu->addAction(QStringLiteral("apply spin size to all magnetic sites")), &QAction::triggered,
            this, &MainWindow::setSpinSizes);
    connect(menu->addAction(QStringLiteral("apply spin size to all ") + siteRows.label(row) +
                            QStringLiteral(" sites")),
            &QAction::triggered, this, &MainWindow::setSpinSizes);
    menu->popup(menuPlace(ui->atomTable, pos));
}

std::vector<int> MainWindow::displayRows(int menu, const QString& text, int source) const
{
    const MagMode* p = sitePhase();
    if (!p) return {};
    // The menu kind is passed with the text because the texts differ in the option they name, as
    // in "apply color to all sites" and "apply atom size to all sites".
    const sitecalc::SiteGroup group = sitecalc::entryGroup(sitecalc::DisplayMenu(menu), text);
    return sitecalc::rowsOfGroup(group, source, siteLabelTexts(), spinTableSites, p->sites);
}

void MainWindow::setPlotChecks()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action || !sitePhase()) return;
    // The entry's text is the only thing that says which rows to plot; unlike the copying menus,
    // the row clicked plays no part.
    const QString text = action->text();
    commitDisplayOptions(
        [&](phaseedit::PhaseEdit& edit) { phaseedit::showRows(edit, text, spinTableSites); });
}

// Must be called directly from the slot an entry triggers, since sender() is valid only while that
// slot runs.
void MainWindow::copyDisplayOptionOfRow(int menu, int option)
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    // A missing row (-1) becomes 0, and row 7 of a table cut to 5 rows becomes 4. The inner max
    // keeps the upper bound at 0 for an empty table, as std::clamp is undefined when the upper
    // bound is below the lower.
    const int source = std::clamp(siteRowOf(action), 0, std::max(siteRows.count() - 1, 0));
    const std::vector<int> rows = displayRows(menu, action->text(), source);
    commitDisplayOptions([&](phaseedit::PhaseEdit& edit) {
        phaseedit::copyDisplayOption(edit, phaseedit::DisplayOption(option), source, rows);
    });
}

void MainWindow::setColors()
{
    // The first value tells how the entry's text is read, the second which field is copied from
    // the source row; the two must name the same option.
    copyDisplayOptionOfRow(int(sitecalc::DisplayMenu::Color), int(phaseedit::DisplayOption::Colour));
}

void MainWindow::setAtomSizes()
{
    copyDisplayOptionOfRow(int(sitecalc::DisplayMenu::AtomSize), int(phaseedit::DisplayOption::AtomSize));
}

void MainWindow::setSpinSizes()
{
    copyDisplayOptionOfRow(int(sitecalc::DisplayMenu::SpinSize), int(phaseedit::DisplayOption::SpinSize));
}

// The panels' record with the command's change, committed as Apply commits it; the rows then show the
// options as the model holds them. A refused commit leaves model and rows as they were (what was typed
// stays). A record the apply step cannot take yet (no group, no cell) changes the rows only: they wait
// for the Apply with the rest of the panels.
void MainWindow::commitDisplayOptions(const std::function<void(phaseedit::PhaseEdit&)>& change)
{
    if (refuseWhileModelHeld()) return;
    const MagMode* shown = shownPhase();
    if (!shown) return;
    // The record covers the whole form, so other values typed but not yet applied are committed
    // together with the display change.
    phaseedit::PhaseEdit edit = readForm();
    change(edit);
    if (!phaseedit::check(edit, phaseedit::holdsSites(edit, *shown)).isEmpty())
        return showDisplayOptions(edit);
    // The phase is fetched again after the commit, so the rows are filled from what the model now
    // holds and not from the record sent to it.
    if (commitForm(edit)) showDisplayOptions(recordOfPhase(*shownPhase()));
}

// Touches only the plot flag, colour and two sizes, so labels, positions and other typed values
// stay. It stops at the shorter of record and table.
void MainWindow::showDisplayOptions(const phaseedit::PhaseEdit& record)
{
    for (std::size_t r = 0; r < record.sites.size() && int(r) < siteRows.count(); ++r) {
        const phaseedit::SiteRow& row = record.sites[r];
        const int i = int(r);
        siteRows.setPlotted(i, row.show);
        const RgbaColor& c = row.colour;
        // A site without a valid colour keeps the one its row shows, whereas fillModeInfo falls
        // back to the colour list.
        if (c.isValid()) siteRows.setColour(i, QColor(c.red, c.green, c.blue));
        siteRows.setValue(i, AtomSize, row.atomSize);
        siteRows.setValue(i, SpinSize, row.spinSize);
    }
}
