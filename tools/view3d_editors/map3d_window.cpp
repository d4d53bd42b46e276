/*
 * Shows a copied colour map as a height surface in a view of its own and exports that view as a
 * picture. The constructor gives the view its ranges and cell, fills in the starting controls and
 * calls setupMap, which takes the frame vectors from the view and so must come after them. A
 * changed control leads to rebuild, which empties the scene and runs setupMap again. The widgets
 * themselves hold the control values, so there is no second copy to keep in step.
 */
#include "map3d_window.h"
#include "ui_map3d_window.h"

#include "app/window_life.h"

#include "app/app_host.h"
#include "view3d/glwidget.h"
#include "view3d/glwidget_export.h"
#include "widgets/app_settings.h"
#include "widgets/graphic_export.h"
#include "widgets/messages.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QSignalBlocker>

Map3d_window* Map3d_window::open(QWidget* opener, const Map3dSource& source)
{
    auto* w = new Map3d_window(opener, source);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->raise();
    w->activateWindow();
    w->scene->resetView(); // now that the view has its size
    return w;
}

Map3d_window::Map3d_window(QWidget* parent, const Map3dSource& source)
    : QDialog(parent), map(source), ui(new Ui::Map3d_window)
{
    ui->setupUi(this);
    AppHost* host = appHostOf(parent);
    // Used when the parent leads to no host. It is a named local because `prefs` may refer to it
    // until the constructor ends.
    const App_settings defaults;
    const App_settings& prefs = host ? host->preferences() : defaults;
    dark = prefs.darkMode;

    scene = makePreferredView(this, prefs, QStringLiteral("plot"));
    scene->setMinimumSize(400, 300);
    scene->showAtomLabels = false;
    scene->setClearcolor(dark ? prefs.darkFrame : prefs.lightFrame);
    placeView(ui->horizontalLayout_6, scene);

    scene->cellBoundaryA = map.xRange;
    scene->cellBoundaryB = map.yRange;
    // One cell along c, which matches the half c* that map3dscene::centre adds.
    scene->cellBoundaryC = QCPRange(0, 1);
    scene->setcell(map.a, map.b, map.c, map.alpha, map.beta, map.gamma);

    const map3dscene::Controls c = map3dscene::defaults(map.xLabel);
    {
        // Without the blockers, each setValue that changes a number would start a rebuild from
        // half-set controls, before the first build. The font size and the two check boxes are not
        // set here and keep the form's values.
        const QSignalBlocker b1(ui->radius), b2(ui->coneRadius), b3(ui->coneLength), b4(ui->scaleSlider),
            b5(ui->labelPos);
        ui->radius->setValue(c.radius);
        ui->coneRadius->setValue(c.coneRadius);
        ui->coneLength->setValue(c.coneLength);
        ui->labelPos->setValue(c.labelPos);
        ui->scaleSlider->setValue(c.scale);
        const bool heads = map3dscene::namesReciprocalAxis(map.xLabel);
        // Without a reciprocal label the cone fields are locked, so the arrows keep the cone
        // values set above.
        ui->coneRadius->setEnabled(heads);
        ui->coneLength->setEnabled(heads);
    }
    setupMap();
    scene->update();
}

Map3d_window::~Map3d_window() { delete ui; }

map3dscene::Controls Map3d_window::readControls() const
{
    map3dscene::Controls c;
    c.scale = ui->scaleSlider->value();
    c.showAxes = ui->showAxes->isChecked();
    c.showLabels = ui->showLabels->isChecked();
    c.radius = ui->radius->value();
    c.coneRadius = ui->coneRadius->value();
    c.coneLength = ui->coneLength->value();
    c.fontSize = ui->fontSize->value();
    c.labelPos = ui->labelPos->value();
    return c;
}

// Adds to whatever the scene holds, so it needs an empty one: the new view in the constructor, or
// the scene that rebuild has just cleared.
void Map3d_window::setupMap()
{
    map3dscene::Frame f;
    f.a = scene->cellA;
    f.b = scene->cellB;
    f.cStar = scene->cellCStar;
    f.cellA = map.a;
    lastBuild = map3dscene::build(scene->scene, f, map, readControls(), dark);
}

void Map3d_window::rebuild()
{
    // The selection is cleared first, so that it cannot refer to objects the next line frees.
    scene->clearSelectionLists();
    scene->scene.deleteAllActors(); // frees the labelled objects of the last build
    setupMap();
    // update only queues a repaint, so several rebuilds in quick succession can share one drawing.
    scene->update();
}

void Map3d_window::on_scaleSlider_valueChanged(int) { rebuild(); }
void Map3d_window::on_fontSize_valueChanged(int) { rebuild(); }
// `clicked` comes from the user's action alone; setting the box from code with setChecked would
// not rebuild the scene.
void Map3d_window::on_showAxes_clicked(bool) { rebuild(); }
void Map3d_window::on_showLabels_clicked(bool) { rebuild(); }
void Map3d_window::on_radius_valueChanged(double) { rebuild(); }
void Map3d_window::on_coneRadius_valueChanged(double) { rebuild(); }
void Map3d_window::on_coneLength_valueChanged(double) { rebuild(); }
void Map3d_window::on_labelPos_valueChanged(double) { rebuild(); }

// Only the viewpoint changes here, so the geometry is kept and no rebuild is needed.
void Map3d_window::on_center_clicked()
{
    scene->setViewRotation(Eigen::Matrix3d::Identity());
    scene->resetView();
}

bool Map3d_window::exportPicture(const QString& fileName, int zoom, QString* why)
{
    if (scene->width() <= 0 || scene->height() <= 0) {
        if (why) *why = tr("The view has no size; show the window before exporting.");
        return false;
    }
    const App_settings defaults;
    AppHost* host = appHostOf(this);
    // `hold` has to outlive the export, because the callback below refers to it to learn whether a
    // stop was asked for.
    const windowlife::Calculation hold(*this); // the view drawn is this window's
    return viewexport::exportView(this, *scene, host ? host->preferences() : defaults, viewexport::Texts(),
                                  fileName, zoom, why, nullptr, [&hold] { return hold.stopAsked(); });
}

void Map3d_window::on_pushButton_clicked()
{
    const QString name = askFileName ? askFileName(map.exportDirectory)
                                     : QFileDialog::getSaveFileName(this, tr("Export graphic..."),
                                                                    map.exportDirectory, QStringLiteral("*.png"));
    if (name.isEmpty()) return;
    int zoom = 0;
    if (askZoom) {
        zoom = askZoom();
    } else {
        bool ok = false;
        zoom = QInputDialog::getInt(this, tr("Export graphics..."), tr("Zoom factor:"), 1, 1, graphicexport::maxZoom,
                                    1, &ok);
        // On Cancel getInt returns its starting value, here 1, which would pass the test below;
        // `ok` tells the two apart, and 0 stands for cancelled as it does with askZoom.
        if (!ok) zoom = 0;
    }
    if (zoom < 1) return;
    QString why;
    // A failure that gives no reason ends without a message.
    if (!exportPicture(name, zoom, &why) && !why.isEmpty()) messages::warn(this, why);
}
