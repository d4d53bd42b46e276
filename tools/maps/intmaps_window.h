#pragma once

#include "tools/maps/intmap_render.h"
#include "tools/maps/intmap_tables.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class AppHost;
class QCloseEvent;
class QCPColorMap;
class QCPColorScale;
class QCPColorMapData;

namespace Ui {
class Intmaps_window;
}

// The intensity map: calculated intensities of the current phase (intmap_tables.h) drawn over a plane of
// reciprocal space (intmap_render.h), with text and PDF exports and a 3-D view of the map. It changes no
// phase. Several may be open at once, each with its own tables; "Add" takes the current phase again as a
// further component.
//
// Calling order: construct (parent: the main window; the first component is computed and drawn), show.
// Closing takes it out of the main window's list.
class Intmaps_window : public QDialog
{
    Q_OBJECT

public:
    explicit Intmaps_window(QWidget* parent);
    ~Intmaps_window() override;

    // One more component of the current phase, under a progress dialog with Cancel.
    void preparedata();
    // Redraws both grids from the tables with the form's values.
    void plot();
    void setStylesheet(const QString& theme, bool dark);
    // The drawing the form asks for (plane, boundaries, widths, layer, switches, cell metric).
    intmap::View readForm() const;

    // The exports once a file is chosen; false (an existing file kept, the reason in *why) on failure.
    bool exportAscii(const QString& fileName, QString* why) const;
    bool exportPdf(const QString& fileName, QString* why);
    // Test hook: the file question (caption, filter); empty: cancelled.
    std::function<QString(const QString& caption, const QString& filter)> askFileName;

    // Opens a 3-D view of the map from what the request holds (its own copy of the 3-D grid); set by the
    // family that provides the 3-D map window. Without it "View 3D" is disabled and says why.
    static std::function<QWidget*(Intmaps_window* parent, const intmap::Map3dRequest& request)> map3dFactory;

    intmap::Tables tables;
    intmap::Plane plane;
    QCPColorMap* colorMap = nullptr;
    QCPColorScale* colorScale = nullptr;
    std::unique_ptr<QCPColorMapData> grid3d;
    QCPRange range3d;
    std::vector<QPointer<QWidget>> map3dWindows; // the 3-D views opened from here
    QPointer<QWidget> map3dWindow;               // the last one
    // The value range the colour sliders span (set by each automatic rescale); the sliders run 0 ... 1000.
    QCPRange sliderSpan{0, 1};
    static constexpr int sliderSteps = 1000;

    Ui::Intmaps_window* ui;

private slots:
    void onPlaneIndexChanged(int);
    void on_layer_valueChanged(double);
    void on_logscale_clicked();
    void on_hidenuclear_clicked();
    void on_hres_valueChanged(double);
    void on_kres_valueChanged(double);
    void on_lres_valueChanged(double);
    void on_firstindexmin_valueChanged(int);
    void on_firstindexmax_valueChanged(int);
    void on_secondindexmin_valueChanged(int);
    void on_secondindexmax_valueChanged(int);
    void on_maxslider_valueChanged(int v);
    void on_minslider_valueChanged(int v);
    void on_addcomponent_clicked();
    void on_savepdf_clicked();
    void on_saveascii_clicked();
    void on_view3D_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    double sliderValue(int v) const;
    void boundariesChanged();
    QString chooseFile(const QString& caption, const QString& filter);
    AppHost* app = nullptr;
};
