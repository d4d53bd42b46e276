#include "mainwindow.h"

#include "window_registry.h"

#include "baniso_window.h"
#include "bv_window.h"

#include "app/about_window.h"
#include "app/color_window.h"
#include "app/ext_window.h"
#include "app/formfactors/formfactor_list.h"
#include "app/formfactors/manage_ff.h"
#include "app/formfactors/multipoles_window.h"
#include "app/scale_window.h"
#include "app/settings_window.h"
#include "fit/batch/batchfit_window.h"
#include "fit/fit_window.h"
#include "model/magmode.h"
#include "tools/crystal/crystalcalculator.h"
#include "tools/crystal/phasetransition_window.h"
#include "tools/crystal/spacegroupinfo_window.h"
#include "tools/datared/fliconverter.h"
#include "tools/maps/intmaps_window.h"
#include "tools/detached/multiq_window.h"
#include "tools/detached/uc_detach_window.h"
#include "tools/irreps/irreps_window.h"
#include "tools/maps/magdensity_window.h"
#include "tools/maps/reflist.h"
#include "tools/orientation/instrument_window.h"
#include "tools/orientation/ub_window.h"
#include "tools/powder/patterneditor_window.h"
#include "tools/powder/powder_window.h"
#include "tools/sample/domain_window.h"
#include "tools/sample/sampleinfo_window.h"
#include "tools/spincorr/spincorr_window.h"
#include "tools/view3d_editors/bonds_window.h"
#include "tools/view3d_editors/guidestotheeye_window.h"
#include "tools/view3d_editors/map3d_window.h"
#include "ui_mainwindow.h"
#include "widgets/messages.h"
#include "view3d/glwidget.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QToolButton>

namespace {

template <class W> void showStandard(W* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

// A single-instance window: raise the open one, or build it, register it and show it. Returns the new
// window, or null when one was open already.
template <class W, class Make> W* openSingle(W*& slot, Make make)
{
    if (slot) {
        slot->raise();
        return nullptr;
    }
    slot = make();
    showStandard(slot);
    return slot;
}

double firstOr(const std::vector<double>& v, double fallback)
{
    return v.empty() ? fallback : v.front();
}

} // namespace

// ---- the registry: every window kind that exists, in the order "Gather open windows" takes them.
// Each tool window joins with a row here (and a launcher below).

struct MainWindow::Registry
{
    struct RegistryRow
    {
        QWidget* (*get)(MainWindow&);
        void (*clear)(MainWindow&);
    };

    template <class W, W* MainWindow::*slot> static RegistryRow row()
    {
        return {[](MainWindow& m) -> QWidget* { return m.*slot; }, [](MainWindow& m) { m.*slot = nullptr; }};
    }

    static const std::vector<RegistryRow>& singleWindows()
    {
        static const std::vector<RegistryRow> rows = {
            row<Scale_window, &MainWindow::scaleWindow>(),
            row<Ext_window, &MainWindow::extWindow>(),
            row<Settings_window, &MainWindow::settingsWindow>(),
            row<Color_window, &MainWindow::colorWindow>(),
            row<About_window, &MainWindow::aboutWindow>(),
            row<Irreps_window, &MainWindow::irrepsWindow>(),
            row<Instrument_window, &MainWindow::instrumentWindow>(),
            row<UB_window, &MainWindow::ubWindow>(),
            row<Multipoles_window, &MainWindow::multipolesWindow>(),
            row<Manage_ff, &MainWindow::manageFf>(),
            row<Formfactor_list, &MainWindow::formfactorList>(),
            row<Fit_window, &MainWindow::fitWindow>(),
            row<BV_window, &MainWindow::bvWindow>(),
            row<BatchFit_window, &MainWindow::batchFitWindow>(),
            row<FliConverter, &MainWindow::fliConverter>(),
            row<Bonds_window, &MainWindow::bondsWindow>(),
            row<GuidesToTheEye_window, &MainWindow::guidesToTheEyeWindow>(),
            row<CrystalCalculator, &MainWindow::crystalCalculator>(),
            row<SpaceGroupInfo_window, &MainWindow::spaceGroupInfoWindow>(),
            row<PhaseTransition_window, &MainWindow::phaseTransitionWindow>(),
            row<SampleInfo_window, &MainWindow::sampleInfoWindow>(),
            row<Domain_window, &MainWindow::domainWindow>(),
            row<Spincorr_window, &MainWindow::spincorrWindow>(),
            row<Uc_detach_window, &MainWindow::ucDetachWindow>(),
            row<Multiq_window, &MainWindow::multiqWindow>(),
        };
        return rows;
    }

    // Kinds opened several times: close every window of the list.
    struct FamilyRow
    {
        void (*closeAll)(MainWindow&);
    };

    template <class W, std::vector<W*> MainWindow::*list> static FamilyRow family()
    {
        return {[](MainWindow& m) { windowregistry::closeAll(m.*list); }};
    }

    static const std::vector<FamilyRow>& windowFamilies()
    {
        static const std::vector<FamilyRow> rows = {
            family<PatternEditor_window, &MainWindow::patternEditorWindows>(),
            family<Baniso_window, &MainWindow::banisoWindows>(),
            family<Powder_window, &MainWindow::powderWindows>(),
            family<Intmaps_window, &MainWindow::intmapsWindows>(),
            family<MagDensity_window, &MainWindow::magDensityWindows>(),
            family<Reflist, &MainWindow::reflistWindows>(),
        };
        return rows;
    }
};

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
        forgetToolWindow(dialog);
    });
}

void MainWindow::keepBanisoWindow(Baniso_window* window)
{
    windowregistry::addInstance(banisoWindows, banisoWindow, window);
}

void MainWindow::forgetToolWindow(QWidget* window)
{
    for (const Registry::RegistryRow& r : Registry::singleWindows())
        if (window && r.get(*this) == window) r.clear(*this);
    if (auto* editor = qobject_cast<PatternEditor_window*>(window))
        windowregistry::removeInstance(patternEditorWindows, patternEditorWindow, editor);
    if (auto* dialog = qobject_cast<Baniso_window*>(window))
        windowregistry::removeInstance(banisoWindows, banisoWindow, dialog);
    if (auto* simulator = qobject_cast<Powder_window*>(window))
        windowregistry::removeInstance(powderWindows, powderWindow, simulator);
    if (auto* map = qobject_cast<Intmaps_window*>(window))
        windowregistry::removeInstance(intmapsWindows, intmapsWindow, map);
    if (auto* density = qobject_cast<MagDensity_window*>(window))
        windowregistry::removeInstance(magDensityWindows, magDensityWindow, density);
    if (auto* generator = qobject_cast<Reflist*>(window))
        windowregistry::removeInstance(reflistWindows, reflist, generator);
}

// The reset closes every open tool window: each window of the kinds opened several times (their rows
// join windowFamilies() with their windows), then each single one. Closing runs the window's close handling,
// which clears its pointer here.
void MainWindow::closeToolWindowsForReset()
{
    for (const Registry::FamilyRow& f : Registry::windowFamilies())
        f.closeAll(*this);
    for (const Registry::RegistryRow& r : Registry::singleWindows())
        if (QWidget* w = r.get(*this)) {
            w->close();
            if (r.get(*this) == w) r.clear(*this); // a window without close handling
        }
}

void MainWindow::gatherOpenWindows()
{
    std::vector<QWidget*> windows;
    for (const Registry::RegistryRow& r : Registry::singleWindows())
        if (QWidget* w = r.get(*this)) windows.push_back(w);
    for (PatternEditor_window* w : patternEditorWindows)
        windows.push_back(w);
    for (Baniso_window* w : banisoWindows)
        windows.push_back(w);
    for (Powder_window* w : powderWindows)
        windows.push_back(w);
    for (Intmaps_window* w : intmapsWindows)
        windows.push_back(w);
    for (MagDensity_window* w : magDensityWindows)
        windows.push_back(w);
    for (Reflist* w : reflistWindows)
        windows.push_back(w);
    std::vector<windowregistry::GatherItem> items;
    for (QWidget* w : windows)
        items.push_back({w->geometry().width(), bool(w->windowFlags() & Qt::WindowStaysOnTopHint)});
    for (const auto& [i, at] : windowregistry::gatherPlacement(items, pos(), geometry().width())) {
        windows[std::size_t(i)]->move(at);
        windows[std::size_t(i)]->raise();
    }
}

// ---- launchers

void MainWindow::on_actionSettings_triggered()
{
    openSingle(settingsWindow, [this] { return new Settings_window(this); });
}

void MainWindow::on_actionScale_triggered()
{
    if (Scale_window* w = openSingle(scaleWindow, [this] { return new Scale_window(this); }))
        w->disp_scale(firstOr(project.phases().front()->scale, 1.0), firstOr(project.phases().front()->lambdaHalf, 0.0));
}

void MainWindow::on_actionExtinction_triggered()
{
    openSingle(extWindow, [this] { return new Ext_window(this); });
}

void MainWindow::on_actionPattern_editor_triggered()
{
    auto* editor = new PatternEditor_window(this);
    windowregistry::addInstance(patternEditorWindows, patternEditorWindow, editor);
    showStandard(editor);
}

// A new simulator per request, from the model as the apply step leaves it; the first open one stays on top.
void MainWindow::on_actionPowder_pattern_triggered()
{
    on_actionTest_action_triggered();
    const bool first = powderWindow == nullptr;
    auto* simulator = new Powder_window(this);
    simulator->setAttribute(Qt::WA_DeleteOnClose);
    if (first) simulator->setWindowFlags(simulator->windowFlags() | Qt::WindowStaysOnTopHint);
    windowregistry::addInstance(powderWindows, powderWindow, simulator);
    showStandard(simulator);
}

// A new map per request, of the current phase as the apply step leaves it; each keeps its own tables.
void MainWindow::on_actionIntensity_map_triggered()
{
    on_actionTest_action_triggered();
    if (project.wavelength() == 0) {
        messages::warn(this, tr("No wavelength given!"));
        return;
    }
    auto* map = new Intmaps_window(this);
    map->setAttribute(Qt::WA_DeleteOnClose);
    windowregistry::addInstance(intmapsWindows, intmapsWindow, map);
    showStandard(map);
}

// The dialog works on copies of the phases as they are when it opens.
void MainWindow::on_actionBasis_vectors_triggered()
{
    if (BV_window* w = openSingle(bvWindow, [this] { return new BV_window(this, getCurrentPhase()); }))
        w->setAttribute(Qt::WA_DeleteOnClose);
}

// The converter's dialogs start at the stored fit setup's polarimetry file.
void MainWindow::on_action_fli_file_2_triggered()
{
    if (FliConverter* w = openSingle(fliConverter, [this] { return new FliConverter(this, project.fliFile()); }))
        w->setAttribute(Qt::WA_DeleteOnClose);
}

void MainWindow::on_actionAbout_Quorvex_triggered()
{
    openSingle(aboutWindow, [this] { return new About_window(this); });
}

// The analysis is made once, from the phase as it is now; a closed window is gone, so the next request
// analyses the then current phase.
void MainWindow::on_actionIrreps_triggered()
{
    if (Irreps_window* w = openSingle(irrepsWindow, [this] { return new Irreps_window(this); })) {
        // A transfer changes the phase through changeModel, which shows it again.
        w->setAttribute(Qt::WA_DeleteOnClose);
    }
}

// One dialog at a time; OK stores the instrument through changeOrientation.
void MainWindow::on_actionInstrument_triggered()
{
    if (Instrument_window* w = openSingle(instrumentWindow, [this] { return new Instrument_window(this); }))
        w->setAttribute(Qt::WA_DeleteOnClose);
}

// Modeless and on top; OK stores the table through changeOrientation.
void MainWindow::on_actionOrientation_matrix_triggered()
{
    if (UB_window* w = openSingle(ubWindow, [this] {
            auto* made = new UB_window(this);
            made->setWindowTitle(tr("Orientation matrix"));
            made->setWindowFlags(made->windowFlags() | Qt::WindowStaysOnTopHint);
            return made;
        }))
        w->setAttribute(Qt::WA_DeleteOnClose);
}

ReflectionAnimator* MainWindow::reflectionAnimator() const { return ubWindow; }

void MainWindow::on_actionMultipoles_triggered()
{
    if (Multipoles_window* w = openSingle(multipolesWindow, [this] { return new Multipoles_window(this); })) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        QCoreApplication::processEvents();
        if (multipolesWindow == w) w->initialize();
    }
}

void MainWindow::on_actionManage_user_defined_triggered()
{
    if (Manage_ff* w = openSingle(manageFf, [this] { return new Manage_ff(this); }))
        w->setAttribute(Qt::WA_DeleteOnClose);
}

void MainWindow::on_actionView_list_triggered()
{
    if (Formfactor_list* w = openSingle(formfactorList, [this] { return new Formfactor_list(this); }))
        w->setAttribute(Qt::WA_DeleteOnClose);
}

namespace {

// One dialog each, kept on top; a request while one is open does nothing. Each edits the phase current
// when it opens and writes back into that phase.
template <class W> void openOnTop(W*& slot, MainWindow* main)
{
    if (slot) return;
    slot = new W(main);
    slot->setAttribute(Qt::WA_DeleteOnClose);
    slot->setWindowFlags(slot->windowFlags() | Qt::WindowStaysOnTopHint);
    slot->show();
    slot->raise();
    slot->activateWindow();
}

} // namespace

void MainWindow::on_actionBonds_triggered() { openOnTop(bondsWindow, this); }

// A new 3-D map on every request, the opener's child (closed and deleted with it).
QWidget* MainWindow::openMap3d(QWidget* opener, const Map3dSource& source)
{
    return Map3d_window::open(opener ? opener : this, source);
}

void MainWindow::on_actionGuides_to_the_eye_triggered() { openOnTop(guidesToTheEyeWindow, this); }

// One window; it builds the supercell of the current phase once it is on screen.
void MainWindow::on_actionSpin_correlations_triggered()
{
    if (Spincorr_window* w = openSingle(spincorrWindow, [this] { return new Spincorr_window(this); })) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->initialize();
    }
}

// The detached views: one each; a closed one is gone, and the next request builds a new one from the
// current phase and domain. The view takes the main view's rotation and box once it is shown.
namespace {

template <class W> void openDetached(W*& slot, MainWindow* main)
{
    if (slot) {
        slot->raise();
        return;
    }
    slot = new W(main);
    slot->setAttribute(Qt::WA_DeleteOnClose);
    showStandard(slot);
    slot->initialize();
}

} // namespace

void MainWindow::on_detach_clicked() { openDetached(ucDetachWindow, this); }

void MainWindow::on_actionMulti_q_structure_triggered() { openDetached(multiqWindow, this); }

void MainWindow::themeDetachedWindows(bool dark)
{
    const QColor background = dark ? settings.darkFrame : settings.lightFrame;
    const QColor text = dark ? settings.darkText : settings.lightText;
    for (DetachedFrame* w : std::initializer_list<DetachedFrame*>{ucDetachWindow, multiqWindow})
        if (w) w->setViewColours(background, text);
}

int MainWindow::currentDomain() const
{
    return ui->domnum->value() - 1;
}

void MainWindow::themeFormFactorWindows(const QString& colour, bool dark)
{
    if (multipolesWindow) {
        multipolesWindow->glWidget->textColor = dark ? settings.darkText : settings.lightText;
        multipolesWindow->glWidget->setClearcolor(dark ? settings.darkFrame : settings.lightFrame);
        multipolesWindow->setStylesheet(colour, dark);
    }
    if (manageFf) manageFf->setStylesheet(colour, dark);
    if (formfactorList) formfactorList->setStylesheet(colour, dark);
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
    colorWindow = new Color_window(this, siteColourButton, QStringLiteral("mainwindow"));
    showStandard(colorWindow);
}

void MainWindow::set_scale(double scale, double lambdaHalf)
{
    const MagMode* first = project.phases().front();
    const bool same = !first->scale.empty() && first->scale.front() == scale && !first->lambdaHalf.empty() &&
                      first->lambdaHalf.front() == lambdaHalf;
    // What the scale window shows is stored; only a new value leaves something to save.
    project.edit([scale, lambdaHalf, same](Project::Contents& m, ModelChange& change, QString*) {
        MagMode* p = m.phases.front();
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
