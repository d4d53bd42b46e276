#include "mainwindow.h"

#include "structure_windows.h"
#include "window_registry.h"

#include "app/app_windows.h"
#include "app/formfactors/formfactor_windows.h"
#include "app/reflection_animator.h"
#include "app/tool_windows.h"
#include "app/window_life.h"
#include "fit/batch/batch_windows.h"
#include "fit/fit_windows.h"
#include "model/magmode.h"
#include "tools/detached/detached_windows.h"
#include "tools/irreps/irreps_windows.h"
#include "tools/maps/intmaps_windows.h"
#include "tools/orientation/orientation_windows.h"
#include "tools/powder/powder_windows.h"
#include "tools/spincorr/spincorr_windows.h"
#include "tools/view3d_editors/editor_windows.h"
#include "ui_mainwindow.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/model_replaced.h"
#include "widgets/typed_values.h"
#include "widgets/window_place.h"
#include "widgets/window_room.h"

#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <new>

namespace {

// Shown with its whole frame on the screen, whatever size and place its form or the store gave it and
// whatever the font: contents that need more than the screen scroll.
void showStandard(QWidget* w)
{
    typedvalues::takeAtEditingFinished(*w);
    customwidgets::keepWholeWindow(*w);
    windowroom::wholeOnScreen(*w);
    w->show();
    windowplace::onScreenWhenShown(*w);
    customwidgets::followContents(*w);
    windowroom::followFont(*w);
    w->raise();
    w->activateWindow();
}

// The kinds in the order "Gather open windows" takes their windows: those that exist once, then those
// opened several times (`several`), which the reset closes first.
struct KindOrder
{
    const char* kind;
    bool several;
};

const std::vector<KindOrder>& kindOrder()
{
    static const std::vector<KindOrder> order = {
        {"actionScale", false},
        {"actionExtinction", false},
        {"actionSettings", false},
        {"siteColour", false},
        {"actionAbout_Quorvex", false},
        {"actionIrreps", false},
        {"actionInstrument", false},
        {"actionOrientation_matrix", false},
        {"actionMultipoles", false},
        {"actionManage_user_defined", false},
        {"actionView_list", false},
        {"actionFit", false},
        {"actionBasis_vectors", false},
        {"actionBatch_fit", false},
        {"action_fli_file_2", false},
        {"actionBonds", false},
        {"actionGuides_to_the_eye", false},
        {"actionCrystal_calculator", false},
        {"actionSpace_group_tables", false},
        {"actionPhase_transitions", false},
        {"actionSample_info", false},
        {"actionMagnetic_domains", false},
        {"actionSpin_correlations", false},
        {"detach", false},
        {"actionMulti_q_structure", false},
        {"actionPattern_editor", true},
        {"baniso", true},
        {"actionPowder_pattern", true},
        {"actionIntensity_map", true},
        {"actionMagnetization_density_map", true},
        {"actionReflection_list", true},
    };
    return order;
}

int placeInOrder(const QString& kind)
{
    const std::vector<KindOrder>& order = kindOrder();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (kind == QLatin1String(order[i].kind)) return int(i);
    return int(order.size());
}

// The open windows sorted by their kind's place (windows of one kind in opening order).
std::vector<std::pair<QString, QWidget*>> inKindOrder(const windowregistry::OpenWindows& open)
{
    std::vector<std::pair<QString, QWidget*>> windows = open.everyOpen();
    std::stable_sort(windows.begin(), windows.end(),
                     [](const auto& x, const auto& y) { return placeInOrder(x.first) < placeInOrder(y.first); });
    return windows;
}

} // namespace

// ---- the kinds' table and the open tool windows

const toolwindows::Factories& MainWindow::toolFactories()
{
    if (!toolKindsFilled) {
        toolKindsFilled = true;
        addAppWindows(toolKinds);
        addFormFactorWindows(toolKinds);
        addOrientationWindows(toolKinds);
        addIrrepsWindows(toolKinds);
        addEditorWindows(toolKinds);
        addDetachedWindows(toolKinds);
        addSpincorrWindows(toolKinds);
        addPowderWindows(toolKinds);
        addIntmapsWindows(toolKinds);
        addStructureWindows(toolKinds);
        addCrystalWindows(toolKinds);
        addReflistWindows(toolKinds);
        addDensityWindows(toolKinds);
        addSampleWindows(toolKinds);
        addDataWindows(toolKinds);
        addFitWindows(toolKinds, *this);
        addBatchWindows(toolKinds, *this);
    }
    return toolKinds;
}

QWidget* MainWindow::openTool(const QString& action)
{
    const toolwindows::Kind* kind = toolFactories().find(action);
    if (!kind) return nullptr;
    using toolwindows::Instances;
    auto refused = [this, kind] { return kind->refusal && toolwindows::refused(this, kind->refusal(this)); };
    if (kind->refusalFirst && refused()) return nullptr;
    if (kind->instances != Instances::NewEach)
        if (QWidget* open = toolWindows.latest(action)) {
            if (kind->instances != Instances::KeepOpen) open->raise();
            if (kind->instances == Instances::RaiseAndActivateOpen) open->activateWindow();
            return nullptr;
        }
    if (!kind->refusalFirst && refused()) return nullptr;
    const auto shortOfMemory = [this] {
        messages::warn(this, tr("There is not enough memory to open this window: nothing was changed. Close "
                                "other windows or programs, or make the model smaller, and try again."));
    };
    QWidget* made = nullptr;
    try {
        // A window that copies the model (the fit window copies every phase twice) may find too little
        // memory for it: it is not opened, and the model it only read stays as it is.
        made = kind->make(this, int(toolWindows.all(action).size()));
    } catch (const std::bad_alloc&) {
        shortOfMemory();
        return nullptr;
    }
    if (!made) return nullptr;
    try {
        windowlife::watch(*made);
        toolWindows.add(action, made);
        // One that stays on top would take the clicks meant for the menus it covered.
        if (windowplace::keptOnTop(*made)) windowplace::keepBelow(*made, menuLine());
        showStandard(made);
        // Its showing and its first calculation (the spin window sums every pair of the phase's supercell)
        // may find too little memory as well: the window goes again, the model it only read stays.
        if (kind->shown) kind->shown(made);
    } catch (const std::bad_alloc&) {
        toolWindows.forget(made);
        made->hide();
        made->deleteLater();
        shortOfMemory();
        return nullptr;
    }
    return made;
}

void MainWindow::keepToolWindow(const QString& kind, QWidget* window)
{
    windowlife::watch(*window);
    toolWindows.add(kind, window);
}

// QDialog::done hides a dialog without a close event, so a tool window's end (storing its place, telling
// this window, its questions) would run only for the title bar's close. Each modeless dialog of this
// window is closed once it has finished; modal ones (message boxes, file dialogs) are left to their caller.
void MainWindow::childEvent(QChildEvent* event)
{
    QMainWindow::childEvent(event);
    // Polished, the child is whole (a dialog and its own class); each is watched once.
    auto* dialog = event->type() == QEvent::ChildPolished ? qobject_cast<QDialog*>(event->child()) : nullptr;
    if (!dialog || !dialog->isWindow() || dialog->property("endWatched").toBool()) return;
    dialog->setProperty("endWatched", true);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (dialog->windowModality() != Qt::NonModal) return;
        dialog->close(); // a close already under way is not repeated
        // A calculation of the dialog holds that close: it stays one of the open windows (File > Open is
        // refused, no second one opens) until the calculation has stopped and the close has come.
        windowlife::whenCalculated(*dialog, [this, closed = QPointer<QDialog>(dialog)] { forgetToolWindow(closed); });
    });
}

void MainWindow::forgetToolWindow(QWidget* window) { toolWindows.forget(window); }

// The reset closes every open tool window: each window of the kinds opened several times, then each
// single one. Closing runs the window's close handling, which takes it out of the open windows.
// `replaced`: a file's model is in already, or File > Reset asked each window about its own work first;
// the windows are told so (they ask nothing of the model that goes).
void MainWindow::closeToolWindowsForReset(bool replaced)
{
    std::vector<std::pair<QString, QWidget*>> windows = inKindOrder(toolWindows);
    std::stable_partition(windows.begin(), windows.end(), [](const auto& w) {
        const int at = placeInOrder(w.first);
        return at < int(kindOrder().size()) && kindOrder()[std::size_t(at)].several;
    });
    std::vector<QPointer<QWidget>> open;
    for (const auto& w : windows)
        open.emplace_back(w.second);
    for (const QPointer<QWidget>& w : open)
        if (w) {
            if (replaced) modelreplaced::mark(*w);
            w->close();
            toolWindows.forget(w); // a window without close handling
        }
}

void MainWindow::gatherOpenWindows()
{
    std::vector<QWidget*> windows;
    for (const auto& w : inKindOrder(toolWindows))
        windows.push_back(w.second);
    const int line = menuLine();
    std::vector<windowregistry::GatherItem> items;
    for (QWidget* w : windows) {
        // Gathered below the menus: a window whose contents scroll measures its bound from there.
        windowplace::keepBelow(*w, line);
        windowroom::wholeOnScreen(*w);
        const QMargins m = windowplace::frameOf(*w);
        const QSize border(m.left() + m.right(), m.top() + m.bottom());
        const QSize frame = w->frameGeometry().size();
        // One that scrolls may be given less height: its contents scroll the more.
        const QSize least = windowroom::scrolls(*w) ? QSize(w->minimumWidth() + border.width(), frame.height() / 2)
                                                    : w->minimumSize() + border;
        items.push_back({frame, windowplace::keptOnTop(*w), least.boundedTo(frame)});
    }
    const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
    const windowregistry::GatherRoom room{frameGeometry(), on ? on->availableGeometry() : frameGeometry(), line};
    for (const auto& [i, frame] : windowregistry::gatherPlacement(items, room)) {
        QWidget* w = windows[std::size_t(i)];
        if (frame.size() != items[std::size_t(i)].frame) {
            // Cut to its step: its room starts there, and its contents scroll within what is left.
            if (frame.top() > line) windowplace::keepBelow(*w, frame.top());
            windowroom::wholeOnScreen(*w);
            const QMargins m = windowplace::frameOf(*w);
            w->resize(frame.size() - QSize(m.left() + m.right(), m.top() + m.bottom()));
        }
        w->move(frame.topLeft());
        w->raise();
    }
}

// After a change of font each open tool window takes the size its new contents ask for, on its screen.
// Each lays itself out alone: a flush of every posted layout here would settle the main window's docks
// before it has given back what a larger font made it grow by.
void MainWindow::refitToolWindows()
{
    for (const auto& w : toolWindows.everyOpen()) {
        // Measured at the new font first: a pane on a hidden tab still told the least size of the old one,
        // and the least sizes raised from it held the window at the old font's width.
        windowroom::measureAnew(*w.second);
        customwidgets::keepWholeWindow(*w.second);
        windowroom::refitToFont(*w.second);
    }
}

int MainWindow::menuLine() const { return menuBar()->mapToGlobal(QPoint(0, menuBar()->height())).y(); }

ReflectionAnimator* MainWindow::reflectionAnimator() const
{
    return dynamic_cast<ReflectionAnimator*>(toolWindows.latest(QStringLiteral("actionOrientation_matrix")));
}

// ---- launchers: each looks its window up by the action's name

void MainWindow::on_actionSettings_triggered() { openTool(QStringLiteral("actionSettings")); }

void MainWindow::on_actionScale_triggered() { openTool(QStringLiteral("actionScale")); }

void MainWindow::on_actionExtinction_triggered() { openTool(QStringLiteral("actionExtinction")); }

void MainWindow::on_actionPattern_editor_triggered() { openTool(QStringLiteral("actionPattern_editor")); }

// A new simulator per request, from the model as the apply step leaves it.
void MainWindow::on_actionPowder_pattern_triggered()
{
    on_actionTest_action_triggered();
    openTool(QStringLiteral("actionPowder_pattern"));
}

// A new map per request, of the current phase as the apply step leaves it.
void MainWindow::on_actionIntensity_map_triggered()
{
    on_actionTest_action_triggered();
    if (project.wavelength() == 0) {
        messages::warn(this, tr("No wavelength given!"));
        return;
    }
    openTool(QStringLiteral("actionIntensity_map"));
}

void MainWindow::on_actionBasis_vectors_triggered() { openTool(QStringLiteral("actionBasis_vectors")); }

void MainWindow::on_action_fli_file_2_triggered() { openTool(QStringLiteral("action_fli_file_2")); }

void MainWindow::on_actionAbout_Quorvex_triggered() { openTool(QStringLiteral("actionAbout_Quorvex")); }

void MainWindow::on_actionIrreps_triggered() { openTool(QStringLiteral("actionIrreps")); }

void MainWindow::on_actionInstrument_triggered() { openTool(QStringLiteral("actionInstrument")); }

void MainWindow::on_actionOrientation_matrix_triggered() { openTool(QStringLiteral("actionOrientation_matrix")); }

void MainWindow::on_actionMultipoles_triggered() { openTool(QStringLiteral("actionMultipoles")); }

void MainWindow::on_actionManage_user_defined_triggered() { openTool(QStringLiteral("actionManage_user_defined")); }

void MainWindow::on_actionView_list_triggered() { openTool(QStringLiteral("actionView_list")); }

void MainWindow::on_actionBonds_triggered() { openTool(QStringLiteral("actionBonds")); }

// A new 3-D map on every request, the opener's child (closed and deleted with it).
QWidget* MainWindow::openMap3d(QWidget* opener, const Map3dSource& source)
{
    return openMap3dWindow(opener ? opener : this, source);
}

void MainWindow::on_actionGuides_to_the_eye_triggered() { openTool(QStringLiteral("actionGuides_to_the_eye")); }

void MainWindow::on_actionSpin_correlations_triggered() { openTool(QStringLiteral("actionSpin_correlations")); }

void MainWindow::on_detach_clicked() { openTool(QStringLiteral("detach")); }

void MainWindow::on_actionMulti_q_structure_triggered() { openTool(QStringLiteral("actionMulti_q_structure")); }

int MainWindow::currentDomain() const
{
    return ui->domnum->value() - 1;
}

void MainWindow::chooseSiteColour(int row)
{
    if (row < 0 || row >= siteRows.count()) return;
    if (!siteColourButton) {
        siteColourButton = new QToolButton(this);
        siteColourButton->hide();
    }
    siteColourButton->setProperty("siteRow", row);
    QPalette pal = siteColourButton->palette();
    pal.setColor(QPalette::Window, siteRows.colour(row));
    siteColourButton->setPalette(pal);
    auto* dialog = new Color_window(this, siteColourButton, QStringLiteral("mainwindow"));
    keepToolWindow(QStringLiteral("siteColour"), dialog);
    showStandard(dialog);
}

void MainWindow::set_scale(double scale, double lambdaHalf)
{
    const MagMode* first = project.phases().front();
    const bool same = !first->scale.empty() && first->scale.front() == scale && !first->lambdaHalf.empty() &&
                      first->lambdaHalf.front() == lambdaHalf;
    // What the scale window shows is stored; only a new value leaves something to save.
    project.edit([scale, lambdaHalf, same](Project::Contents& m, ModelChange& change, QString*) {
        MagMode* p = m.phases.front().get();
        if (p->scale.empty())
            p->scale.push_back(scale);
        else
            p->scale.front() = scale;
        if (p->lambdaHalf.empty())
            p->lambdaHalf.push_back(lambdaHalf);
        else
            p->lambdaHalf.front() = lambdaHalf;
        if (!same) change.merge(ModelChange::ofPhases({0}));
        return true;
    });
}

void MainWindow::colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString&)
{
    if (caller != QLatin1String("mainwindow")) return;
    if (!button || button != siteColourButton) return;
    const int row = siteRowOf(button);
    if (row < 0 || row >= siteRows.count()) return;
    siteRows.setColour(row, colour);
    if (std::size_t(row) < colorList.size()) colorList[std::size_t(row)] = colour;
    if (const MagMode* p = shownPhase(); p && !p->cellAtoms.empty()) on_actionTest_action_triggered();
}
