/*
 * Drives a main window through its own widgets and slots so that tests can enter a structure and
 * read what the window says about it. The typing helpers fill entries found by object name, and
 * apply() then runs the apply step and returns the texts of the boxes shown, an empty list meaning
 * none. Saving and opening go through the window's actions with the file question answered in
 * advance. The free functions at the end act on table cells and close a session in order.
 */
#include "structure_fixture.h"

#include "tests/widgets/support/table_cells.h"
#include "widgets/customwidgets.h"
#include "model/magmode.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

QStringList texts(const std::vector<ShownBox>& boxes)
{
    QStringList t;
    for (const ShownBox& b : boxes)
        t << b.text;
    return t;
}

StructureWindow::StructureWindow()
{
    clearTestSettings();
    main = std::make_unique<MainWindowUnderTest>();
    main->resize(1200, 800);
}

MagMode& StructureWindow::phase()
{
    return *main->phases[std::size_t(main->getCurrentPhase())];
}

// Gives null for a name no child has; the typing helpers use the result unchecked.
QDoubleSpinBox* StructureWindow::number(const char* name) const
{
    return main->findChild<QDoubleSpinBox*>(QLatin1String(name));
}

QSpinBox* StructureWindow::count(const char* name) const
{
    return main->findChild<QSpinBox*>(QLatin1String(name));
}

void StructureWindow::typeGroup(const QString& symbol)
{
    main->findChild<QLineEdit*>(QStringLiteral("space_group"))->setText(symbol);
}

void StructureWindow::typeCell(double a, double b, double c, double alpha, double beta, double gamma)
{
    const std::pair<const char*, double> values[] = {{"cell_a", a},         {"cell_b", b},
                                                     {"cell_c", c},         {"cell_alpha", alpha},
                                                     {"cell_beta", beta},   {"cell_gamma", gamma}};
    for (const auto& [name, v] : values)
        number(name)->setValue(v);
}

void StructureWindow::typeSites(const std::vector<TypedSite>& sites)
{
    // The count goes first because the loop writes rows 0 to size - 1.
    count("sitenum")->setValue(int(sites.size()));
    // Through the rows: typing each label would commit the table as soon as it holds a whole structure.
    SiteRows& rows = main->siteRows;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const int r = int(i);
        rows.setPosition(r, sites[i].position);
        rows.setValue(r, sitetable::B, sites[i].B);
        rows.setValue(r, sitetable::Occupancy, sites[i].occupancy);
        rows.setLabel(r, sites[i].label);
    }
    main->buildSpinTable();
}

void StructureWindow::typeK(double kx, double ky, double kz)
{
    number("kx")->setValue(kx);
    number("ky")->setValue(ky);
    number("kz")->setValue(kz);
}

QStringList StructureWindow::apply()
{
    return texts(boxesShownBy([this] { main->on_actionTest_action_triggered(); }));
}

QStringList StructureWindow::saveAs(const QString& file)
{
    // The lambda holds its own copy of the name and stays installed after the call, until the next
    // saveAs() or open() replaces it.
    main->askFileName = [file](const QString&, const QString&, const QString&, bool) { return file; };
    return texts(boxesShownBy([this] { main->findChild<QAction*>(QStringLiteral("actionSave_as"))->trigger(); }));
}

QStringList StructureWindow::open(const QString& file)
{
    main->askFileName = [file](const QString&, const QString&, const QString&, bool) { return file; };
    return texts(boxesShownBy([this] { main->findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); }));
}

void StructureWindow::typeBccIron(const QString& label)
{
    typeGroup(QStringLiteral("Im-3m"));
    typeCell(2.8665, 2.8665, 2.8665, 90, 90, 90);
    // Body centring repeats the origin site at (1/2, 1/2, 1/2), so one row gives two cell atoms
    // once applied.
    typeSites({{label, {0, 0, 0}, 0.35, 1}});
}

void StructureWindow::typeMomentAtOrigin()
{
    typeGroup(QStringLiteral("P-1"));
    typeCell(5, 5, 5, 90, 90, 90);
    typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d::Zero(), 0, 1}});
    number("lambda")->setValue(0.84);
    apply();
    // Row 0, column 2 is the third component of the one magnetic site; the second apply commits
    // it.
    main->spinRows.setValue(0, 2, 5);
    apply();
}

void StructureWindow::typeLaMnO3()
{
    // The long axis is c in this setting. La and O1 at z = 1/4 give 4 atoms each, Mn 4 and O2 8,
    // so 20 in the cell.
    typeGroup(QStringLiteral("Pbnm"));
    typeCell(5.5367, 5.7473, 7.6929, 90, 90, 90);
    typeSites({{QStringLiteral("La"), {0.9922, 0.049, 0.25}, 0.5, 1},
               {QStringLiteral("Mn"), {0.5, 0, 0}, 0.3, 1},
               {QStringLiteral("O1"), {0.0745, 0.4874, 0.25}, 0.6, 1},
               {QStringLiteral("O2"), {0.7256, 0.3066, 0.0384}, 0.6, 1}});
}

QAction* StructureWindow::phaseMenuEntry(const QString& text)
{
    auto* label = main->findChild<QWidget*>("mode_label");
    if (!label) return nullptr;
    // Menus left by earlier calls go first, or the search could return an old entry. An action
    // returned before is therefore dangling after this call. Direct children suffice, since a menu
    // deletes its own submenus.
    qDeleteAll(label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    main->mode_label_customContextMenuRequested(QPoint(2, 2));
    for (QMenu* menu : label->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
    return nullptr;
}

bool typeIntoCell(QTableWidget* table, int row, int column, const QString& text)
{
    return tablecells::typeInto(table, row, column, text);
}

QMenu* siteCellMenu(MainWindowUnderTest& w, int row, int column)
{
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("atomTable"));
    QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
    if (!item) return nullptr;
    table->scrollToItem(item);
    const auto before = w.findChildren<QMenu*>();
    emit table->customContextMenuRequested(table->visualItemRect(item).center());
    // A menu absent from the earlier list is the new one; those parented to another menu are
    // submenus and are skipped.
    for (QMenu* m : w.findChildren<QMenu*>())
        if (!before.contains(m) && !m->parent()->inherits("QMenu")) return m;
    return nullptr;
}

void clickSiteCell(MainWindowUnderTest& w, int row, int column)
{
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("atomTable"));
    QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
    if (!item) return;
    table->scrollToItem(item);
    // The viewport receives the click because visualItemRect() is in its coordinates; scrolling
    // first brings the cell inside it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
}

void leaveSession(std::unique_ptr<StructureWindow>& s)
{
    if (!s) return;
    s->window().hide();
    QApplication::setActiveWindow(nullptr);
    // Pending events are delivered while the window still exists. The reset leaves s null, so a
    // second call does nothing.
    QCoreApplication::processEvents();
    s.reset();
}
