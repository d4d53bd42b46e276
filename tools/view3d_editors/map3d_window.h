#pragma once

#include "map3d_scene.h"

#include "app/map3d_source.h"

#include <QDialog>
#include <QString>
#include <functional>

class GLWidget;

namespace Ui {
class Map3d_window;
}

// "3D Map": the colour map of another window as a height surface in a 3-D view of its own, with axes,
// labels and corner spheres; every change of a control builds the scene again from the controls. The
// window keeps its own copy of the map, so the opener may redraw or close its map meanwhile.
//
// Calling order: open() (the one entry point: builds, shows and fits the window); it deletes itself when
// closed. The theme and the view's mouse speeds come from the main window's preferences when it opens.
class Map3d_window : public QDialog
{
    Q_OBJECT

public:
    // A new window on `source` with `opener` as its parent, shown, raised and fitted to its view.
    static Map3d_window* open(QWidget* opener, const Map3dSource& source);

    Map3d_window(QWidget* parent, const Map3dSource& source);
    ~Map3d_window() override;

    GLWidget* view() const { return scene; }
    const Map3dSource& source() const { return map; }
    // What the last build made.
    const map3dscene::Built& built() const { return lastBuild; }
    map3dscene::Controls readControls() const;
    // Writes the view as a PNG file (".png" added when missing); false, with the reason, when nothing or
    // not all of it was written (a file already there is then left as it was).
    // The tiled picture of the view at `zoom` times its size (PNG through a temporary file).
    bool exportPicture(const QString& fileName, int zoom, QString* why);

    // The Export file question (the start folder given); an empty answer cancels. Unset: the file dialog.
    std::function<QString(const QString& start)> askFileName;
    std::function<int()> askZoom; // 0: cancelled

public slots:
    void on_scaleSlider_valueChanged(int);
    void on_fontSize_valueChanged(int);
    void on_showAxes_clicked(bool);
    void on_showLabels_clicked(bool);
    void on_radius_valueChanged(double);
    void on_coneRadius_valueChanged(double);
    void on_coneLength_valueChanged(double);
    void on_labelPos_valueChanged(double);
    void on_center_clicked();
    void on_pushButton_clicked();

private:
    void setupMap();
    void rebuild();

    GLWidget* scene = nullptr;
    Map3dSource map;
    bool dark = false;
    map3dscene::Built lastBuild;
    Ui::Map3d_window* ui;
};
