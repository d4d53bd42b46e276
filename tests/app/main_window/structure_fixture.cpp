#include "structure_fixture.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"
#include "widget_test_support.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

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
    main = std::make_unique<MainWindow>();
    main->resize(1200, 800);
}

MagMode& StructureWindow::phase()
{
    return *main->phases[std::size_t(main->getCurrentPhase())];
}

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
    count("sitenum")->setValue(int(sites.size()));
    for (std::size_t i = 0; i < sites.size(); ++i) {
        main->siteX[i]->setValue(sites[i].position[0]);
        main->siteY[i]->setValue(sites[i].position[1]);
        main->siteZ[i]->setValue(sites[i].position[2]);
        main->siteB[i]->setValue(sites[i].B);
        main->siteOcc[i]->setValue(sites[i].occupancy);
        main->siteLabels[i]->setText(sites[i].label);
    }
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

void StructureWindow::typeBccIron(const QString& label)
{
    typeGroup(QStringLiteral("Im-3m"));
    typeCell(2.8665, 2.8665, 2.8665, 90, 90, 90);
    typeSites({{label, {0, 0, 0}, 0.35, 1}});
}

QAction* StructureWindow::phaseMenuEntry(const QString& text)
{
    auto* label = main->findChild<QWidget*>("mode_label");
    if (!label) return nullptr;
    qDeleteAll(label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    main->mode_label_customContextMenuRequested(QPoint(2, 2));
    for (QMenu* menu : label->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
    return nullptr;
}
