// Menus of single site-table cells: the displacement model of the B box, and the display settings (plot
// flag, colour, atom and spin size) copied to groups of sites.
#include "mainwindow.h"

#include "baniso_window.h"

#include "structure_sites_calc.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"

#include <QCheckBox>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

namespace {

template <class W> int indexIn(const std::vector<W*>& list, const QObject* o)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == o) return int(i);
    return -1;
}

// The cell widget an entry belongs to: the owner of the entry's menu (or the entry's own owner).
QObject* cellOf(const QAction* action)
{
    if (!action) return nullptr;
    QObject* owner = action->parent();
    if (qobject_cast<QMenu*>(owner)) owner = owner->parent();
    return owner;
}

QMenu* menuFor(QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

} // namespace

std::vector<QString> MainWindow::siteLabelTexts() const
{
    std::vector<QString> labels;
    for (const CustomLineEdit* edit : siteLabels)
        labels.push_back(edit->text());
    return labels;
}

// ---- displacement model

void MainWindow::atomB_customContextMenuRequested(const QPoint& pos)
{
    auto* box = qobject_cast<QDoubleSpinBox*>(sender());
    const int row = indexIn(siteB, box);
    const MagMode* p = sitePhase();
    if (row < 0 || !p || std::size_t(row) >= p->sites.size() || !p->sites[std::size_t(row)]) return;
    const bool aniso = p->sites[std::size_t(row)]->aniso;
    auto* menu = menuFor(this);
    // The entries belong to the B box, which tells the slots their row.
    auto* model = new QAction(tr("anisotropic"), box);
    model->setCheckable(true);
    model->setChecked(aniso);
    connect(model, &QAction::triggered, this, &MainWindow::setaniso);
    auto* betas = new QAction(tr("set betas"), box);
    betas->setEnabled(aniso); // the tensor is edited only for an anisotropic site
    connect(betas, &QAction::triggered, this, [this, row] { openBanisoWindow(*this, row); });
    auto* equivalent = new QAction(tr("set B equivalent"), box);
    equivalent->setEnabled(aniso);
    connect(equivalent, &QAction::triggered, this, &MainWindow::setBequivalent);
    menu->addActions({model, betas, equivalent});
    menu->popup(box->mapToGlobal(pos));
}

void MainWindow::setaniso()
{
    auto* action = qobject_cast<QAction*>(sender());
    const int row = indexIn(siteB, action ? action->parent() : nullptr);
    MagMode* p = sitePhase();
    if (row < 0 || !p || std::size_t(row) >= p->sites.size() || !p->sites[std::size_t(row)]) return;
    p->sites[std::size_t(row)]->aniso = action->isChecked();
    sitecalc::switchDisplacementLinks(phases, currentPhase(), row, action->isChecked());
}

void MainWindow::setBequivalent()
{
    auto* action = qobject_cast<QAction*>(sender());
    const int row = indexIn(siteB, action ? action->parent() : nullptr);
    const MagMode* p = sitePhase();
    if (row < 0 || !p || std::size_t(row) >= p->sites.size() || !p->sites[std::size_t(row)]) return;
    siteB[std::size_t(row)]->setValue(
        sitecalc::equivalentB(sitecalc::directBasis(*p), p->sites[std::size_t(row)]->Baniso));
}

// ---- display settings

void MainWindow::plot_customContextMenuRequested(const QPoint& pos)
{
    auto* check = qobject_cast<QCheckBox*>(sender());
    if (indexIn(sitePlotChecks, check) < 0) return;
    QMenu* menu = menuFor(check);
    for (const char* text : {"show all", "show only nuclear", "show only magnetic"})
        connect(menu->addAction(tr(text)), &QAction::triggered, this, &MainWindow::setPlotChecks);
    menu->popup(check->mapToGlobal(pos));
}

// The entries every display menu shares: all sites, the non-magnetic ones, the magnetic ones, the same label.
void MainWindow::addGroupEntries(QMenu* menu, const QString& what, int row, void (MainWindow::*slot)())
{
    const int magnetic = int(spinTableSites.size());
    const QString head = QStringLiteral("apply ") + what + QStringLiteral(" to all ");
    connect(menu->addAction(head + QStringLiteral("sites")), &QAction::triggered, this, slot);
    QAction* nonMagnetic = menu->addAction(head + QStringLiteral("non-magnetic sites"));
    nonMagnetic->setEnabled(magnetic < siteRowCount);
    connect(nonMagnetic, &QAction::triggered, this, slot);
    QAction* magneticOnes = menu->addAction(head + QStringLiteral("magnetic sites"));
    magneticOnes->setEnabled(magnetic > 0);
    connect(magneticOnes, &QAction::triggered, this, slot);
    const QString label = siteLabels[std::size_t(row)]->text();
    connect(menu->addAction(head + label + QStringLiteral(" sites")), &QAction::triggered, this, slot);
}

void MainWindow::color_customContextMenuRequested(const QPoint& pos)
{
    auto* button = qobject_cast<QToolButton*>(sender());
    const int row = indexIn(siteColorButtons, button);
    if (row < 0) return;
    QMenu* menu = menuFor(button);
    addGroupEntries(menu, QStringLiteral("color"), row, &MainWindow::setColors);
    QAction* split = menu->addAction(QStringLiteral("apply color to all split sites"));
    const MagMode* p = sitePhase();
    split->setEnabled(p && sitecalc::hasSplitPartner(p->sites, row));
    connect(split, &QAction::triggered, this, &MainWindow::setColors);
    menu->popup(button->mapToGlobal(pos));
}

void MainWindow::atomSize_customContextMenuRequested(const QPoint& pos)
{
    auto* box = qobject_cast<QSpinBox*>(sender());
    const int row = indexIn(siteAtomSizes, box);
    if (row < 0) return;
    QMenu* menu = menuFor(box);
    addGroupEntries(menu, QStringLiteral("atom size"), row, &MainWindow::setAtomSizes);
    menu->popup(box->mapToGlobal(pos));
}

void MainWindow::spinSize_customContextMenuRequested(const QPoint& pos)
{
    auto* box = qobject_cast<QDoubleSpinBox*>(sender());
    const int row = indexIn(siteSpinSizes, box);
    if (row < 0 || std::find(spinTableSites.begin(), spinTableSites.end(), row) == spinTableSites.end()) return;
    QMenu* menu = menuFor(box);
    connect(menu->addAction(QStringLiteral("apply spin size to all magnetic sites")), &QAction::triggered,
            this, &MainWindow::setSpinSizes);
    connect(menu->addAction(QStringLiteral("apply spin size to all ") + siteLabels[std::size_t(row)]->text() +
                            QStringLiteral(" sites")),
            &QAction::triggered, this, &MainWindow::setSpinSizes);
    menu->popup(box->mapToGlobal(pos));
}

std::vector<int> MainWindow::displayRows(int menu, const QString& text, int source) const
{
    const MagMode* p = sitePhase();
    if (!p) return {};
    const sitecalc::SiteGroup group = sitecalc::entryGroup(sitecalc::DisplayMenu(menu), text);
    return sitecalc::rowsOfGroup(group, source, siteLabelTexts(), spinTableSites, p->sites);
}

void MainWindow::setPlotChecks()
{
    const auto* action = qobject_cast<QAction*>(sender());
    const MagMode* p = sitePhase();
    if (!action || !p) return;
    const QString text = action->text();
    for (int r = 0; r < int(sitePlotChecks.size()); ++r) {
        const bool magnetic = std::find(spinTableSites.begin(), spinTableSites.end(), r) != spinTableSites.end();
        if (text == QLatin1String("show all"))
            sitePlotChecks[std::size_t(r)]->setChecked(true);
        else if (text == QLatin1String("show only magnetic"))
            sitePlotChecks[std::size_t(r)]->setChecked(magnetic);
        else if (text == QLatin1String("show only nuclear"))
            sitePlotChecks[std::size_t(r)]->setChecked(!magnetic);
    }
    on_actionTest_action_triggered();
}

void MainWindow::setColors()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    const int source = std::max(indexIn(siteColorButtons, cellOf(action)), 0);
    const QColor colour = siteButtonColor(siteColorButtons[std::size_t(source)]);
    const QColor border = siteButtonBorder();
    for (int r : displayRows(int(sitecalc::DisplayMenu::Color), action->text(), source))
        setSiteButtonColor(siteColorButtons[std::size_t(r)], colour, border);
    on_actionTest_action_triggered();
}

void MainWindow::setAtomSizes()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    const int source = std::max(indexIn(siteAtomSizes, cellOf(action)), 0);
    const int value = siteAtomSizes[std::size_t(source)]->value();
    for (int r : displayRows(int(sitecalc::DisplayMenu::AtomSize), action->text(), source))
        siteAtomSizes[std::size_t(r)]->setValue(value);
    on_actionTest_action_triggered();
}

void MainWindow::setSpinSizes()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    const int source = std::max(indexIn(siteSpinSizes, cellOf(action)), 0);
    const double value = siteSpinSizes[std::size_t(source)]->value();
    for (int r : displayRows(int(sitecalc::DisplayMenu::SpinSize), action->text(), source))
        siteSpinSizes[std::size_t(r)]->setValue(value);
    on_actionTest_action_triggered();
}
