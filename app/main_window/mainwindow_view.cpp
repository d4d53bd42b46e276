#include "mainwindow.h"

#include "ui_mainwindow.h"
#include "view_controls.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSurfaceFormat>

#include "model/magmode.h"
#include "view3d/glwidget.h"
#include "widgets/gl_room.h"
#include "widgets/gl_samples.h"

// The scene builders of the view come with their settings record; a tree without them leaves the
// scene of a phase empty.
#include "view3d/scene_settings.h"

void MainWindow::createStructureView(const QSurfaceFormat& format)
{
    structureView = new GLWidget(ui->centralWidget);
    structureView->setFormat(format);
    structureView->setObjectName(QStringLiteral("ucplot"));
    placeView(ui->ucplot_layout, structureView);
    // Hidden, its place kept, until the window has first been exposed: a GL context made while the window
    // is shown (with the software renderer most of the start-up) would hold back its first appearance.
    QSizePolicy policy = structureView->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    structureView->setSizePolicy(policy);
    structureView->hide();
    setGLcontrols();
    structureView->statusBar = ui->statusBar;
    structureView->perspectiveBox = ui->perspective;
    structureView->continuousReorder = settings.continuousReorder;
    structureView->noReorder = settings.noReorder;
    // The view reads no settings store: background, culling and names come from the preferences here.
    structureView->setFaceCulling(settings.faceCulling);
    structureView->showAtomLabels = settings.plotAtomLabels;
    setViewColours(settings.darkMode ? settings.darkFrame : settings.lightFrame,
                   settings.darkMode ? settings.darkText : settings.lightText);
}

void MainWindow::showStructureView()
{
    if (!glroom::viewsOn()) return; // its place says why
    // Here rather than when the window is made: reading the renderer's name makes a GL context, and on a
    // software renderer loading it held back the window's first appearance by a sixth of a second. The
    // view makes its own context only now, so its samples may still change.
    const int samples = glsamples::viewSamples(settings);
    QSurfaceFormat format = structureView->format();
    format.setSamples(samples);
    structureView->setFormat(format);
    QSurfaceFormat shared = QSurfaceFormat::defaultFormat();
    shared.setSamples(samples);
    QSurfaceFormat::setDefaultFormat(shared); // for the views of windows opened later
    structureView->show();
}

// Runs first in the destructor: the scene's objects go before the form's widgets.
void MainWindow::destroyStructureView()
{
    if (!structureView) return;
    structureView->clearSelectionLists();
    structureView->scene.deleteAllActors();
}

void MainWindow::setGLcontrols()
{
    structureView->setRotationSpeed(settings.rotate_slider);
    structureView->setZoomSpeed(settings.zoom_slider);
    structureView->selectionEnabled = true;
}

void MainWindow::setViewRendering(bool faceCulling, int continuousReorder, int noReorder)
{
    structureView->setFaceCulling(faceCulling);
    structureView->continuousReorder = continuousReorder;
    structureView->noReorder = noReorder;
}

void MainWindow::setViewColours(const QColor& background, const QColor& foreground)
{
    structureView->setClearcolor(background);
    structureView->textColor = foreground;
    structureView->update();
}

bool MainWindow::viewHasScene() const
{
    const GLScene& s = structureView->scene;
    return !s.actors.empty() || !s.transparentActors.empty() || !s.labelActors.empty();
}

const MagMode* MainWindow::shownPhase() const
{
    const int i = currentPhase();
    return i >= 0 && i < int(project.phases().size()) ? project.phases()[std::size_t(i)] : nullptr;
}

bool MainWindow::editShownPhase(const std::function<void(MagMode&)>& write)
{
    const int i = currentPhase();
    return project.edit(
        [&](Project::Contents& m, ModelChange& change, QString*) {
            if (i < 0 || i >= int(m.phases.size()) || !m.phases[std::size_t(i)]) return false;
            write(*m.phases[std::size_t(i)]);
            change.merge(ModelChange::ofPhases({i}));
            return true;
        });
}

void MainWindow::plot()
{
    if (const MagMode* phase = shownPhase()) structureView->fillBoxNuclear(*phase, sceneSettings(settings));
}

void MainWindow::magplot()
{
    if (const MagMode* phase = shownPhase())
        structureView->fillBoxMagnetic(*phase, ui->domnum->value() - 1, sceneSettings(settings));
}

void MainWindow::redrawStructure()
{
    // The picked objects belong to the scene that is emptied now.
    structureView->clearSelectionLists();
    structureView->scene.deleteAllActors();
    plot();
    magplot();
    structureView->update();
}

void MainWindow::on_domnum_valueChanged(int)
{
    redrawStructure();
}

// ---- cell range: ends 0..5 are amin, amax, bmin, bmax, cmin, cmax

viewcontrols::CellRange MainWindow::cellRange() const
{
    const GLWidget& v = *structureView;
    return {v.cellBoundaryA.lower, v.cellBoundaryA.upper, v.cellBoundaryB.lower,
            v.cellBoundaryB.upper, v.cellBoundaryC.lower, v.cellBoundaryC.upper};
}

void MainWindow::setCellRangeEnd(int end, double value)
{
    QCPRange* ranges[] = {&structureView->cellBoundaryA, &structureView->cellBoundaryB,
                          &structureView->cellBoundaryC};
    QCPRange& r = *ranges[end / 2];
    (end % 2 ? r.upper : r.lower) = value;

    // The extents of the shown phase's cell, not of the view's copy of the last build.
    const MagMode* phase = shownPhase();
    const std::array<double, 6> cell = phase ? phase->cell() : std::array<double, 6>{};
    if (const auto box = viewcontrols::cellRangeBox(cellRange(), cell[0], cell[1], cell[2], structureView->width(),
                                                    structureView->height())) {
        viewBox = *box;
        structureView->setbox(box->xmin, box->xmax, box->ymin, box->ymax, box->zmin, box->zmax);
    }
    redrawStructure();

    // The partner end keeps its value, which lies inside the new limit since this end's own limit came from
    // it.
    QDoubleSpinBox* boxes[] = {ui->box_amin, ui->box_amax, ui->box_bmin,
                               ui->box_bmax, ui->box_cmin, ui->box_cmax};
    QDoubleSpinBox* partner = boxes[end ^ 1];
    if (end % 2)
        partner->setMaximum(value - 0.01);
    else
        partner->setMinimum(value + 0.01);
}

void MainWindow::on_box_amin_valueChanged(double value)
{
    setCellRangeEnd(0, value);
}
void MainWindow::on_box_amax_valueChanged(double value)
{
    setCellRangeEnd(1, value);
}
void MainWindow::on_box_bmin_valueChanged(double value)
{
    setCellRangeEnd(2, value);
}
void MainWindow::on_box_bmax_valueChanged(double value)
{
    setCellRangeEnd(3, value);
}
void MainWindow::on_box_cmin_valueChanged(double value)
{
    setCellRangeEnd(4, value);
}
void MainWindow::on_box_cmax_valueChanged(double value)
{
    setCellRangeEnd(5, value);
}

// ---- view along an axis

void MainWindow::on_perspective_currentIndexChanged(const QString& text)
{
    GLWidget& v = *structureView;
    const QString custom = QStringLiteral("custom");
    Eigen::Matrix3d r = customRotation;
    if (text != custom) {
        const std::pair<const char*, Eigen::Vector3d> directions[] = {
            {"a", v.cellA},      {"b", v.cellB},      {"c", v.cellC},
            {"a*", v.cellAStar}, {"b*", v.cellBStar}, {"c*", v.cellCStar}};
        std::optional<Eigen::Matrix3d> along;
        for (const auto& [name, d] : directions)
            if (text == QLatin1String(name)) along = viewcontrols::viewAlongRotation(d, v.cellCStar);
        if (!along) return; // no cell yet (or an unknown item): the view stays as it is
        if (viewPerspective == custom) customRotation = v.trackball.rotationMatrix.linear();
        r = *along;
    }
    viewPerspective = text;
    v.reorderRequested = true;
    v.setViewRotation(r);
}

// "View along" names what the view shows: after a rebuild the chosen axis is looked along again (the
// cell may have changed under it), and whatever turns the view without the box (a reset, a file's stored
// view) sets the box to "custom".
void MainWindow::keepViewAlongInStep()
{
    QComboBox* box = perspectiveSelector ? perspectiveSelector : ui->perspective;
    const QString custom = QStringLiteral("custom");
    if (box->currentText() != custom)
        on_perspective_currentIndexChanged(box->currentText());
}

void MainWindow::showFreeViewInBox()
{
    QComboBox* box = perspectiveSelector ? perspectiveSelector : ui->perspective;
    const QSignalBlocker quiet(box);
    if (box->findText(QStringLiteral("custom")) >= 0) box->setCurrentText(QStringLiteral("custom"));
    viewPerspective = QStringLiteral("custom");
}
