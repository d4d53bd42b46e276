#include "mainwindow.h"

#include "app/about_window.h"
#include "app/color_window.h"
#include "app/ext_window.h"
#include "app/scale_window.h"
#include "app/settings_window.h"
#include "model/magmode.h"

#include <QToolButton>

namespace {

template <class W>
void showStandard(W* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

// A single-instance window: raise the open one, or build it, register it and show it.
template <class W, class Make>
W* openSingle(W*& slot, Make make)
{
    if (slot) {
        slot->raise();
        return nullptr;
    }
    slot = make();
    showStandard(slot);
    return slot;
}

double firstOr(const std::vector<double>& v, double fallback) { return v.empty() ? fallback : v.front(); }

} // namespace

void MainWindow::on_actionSettings_triggered()
{
    openSingle(settingsWindow, [this] { return new Settings_window(this); });
}

void MainWindow::on_actionScale_triggered()
{
    if (Scale_window* w = openSingle(scaleWindow, [this] { return new Scale_window(this); }))
        w->disp_scale(firstOr(phases.front()->scale, 1.0), firstOr(phases.front()->lambdaHalf, 0.0));
}

void MainWindow::on_actionExtinction_triggered()
{
    openSingle(extWindow, [this] { return new Ext_window(this); });
}

void MainWindow::on_actionAbout_Quorvex_triggered()
{
    openSingle(aboutWindow, [this] { return new About_window(this); });
}

void MainWindow::atom_color_clicked()
{
    auto* button = qobject_cast<QToolButton*>(sender());
    if (!button) return;
    colorWindow = new Color_window(this, button, QStringLiteral("mainwindow"));
    showStandard(colorWindow);
}

void MainWindow::forgetToolWindow(QWidget* window)
{
    QWidget** registry[] = {reinterpret_cast<QWidget**>(&settingsWindow), reinterpret_cast<QWidget**>(&scaleWindow),
                            reinterpret_cast<QWidget**>(&extWindow), reinterpret_cast<QWidget**>(&aboutWindow)};
    for (QWidget** slot : registry)
        if (*slot == window) *slot = nullptr;
}

void MainWindow::set_scale(double scale, double lambdaHalf)
{
    MagMode* p = phases.front();
    if (p->scale.empty()) p->scale.push_back(scale);
    else p->scale.front() = scale;
    if (p->lambdaHalf.empty()) p->lambdaHalf.push_back(lambdaHalf);
    else p->lambdaHalf.front() = lambdaHalf;
}

void MainWindow::colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString&)
{
    if (caller != QLatin1String("mainwindow")) return;
    for (std::size_t i = 0; i < siteColorButtons.size() && i < colorList.size(); ++i)
        if (siteColorButtons[i] == button) colorList[i] = colour;
    if (!phases[currentPhase()]->cellAtoms.empty()) on_actionTest_action_triggered();
}
