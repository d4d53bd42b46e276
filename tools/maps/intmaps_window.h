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
class SnapshotNotice;
struct ModelChange;

namespace Ui {
class Intmaps_window;
}

// The intensity map: calculated intensities of the current phase (intmap_tables.h) drawn over a plane of
// reciprocal space (intmap_render.h), with text and PDF exports and a 3-D view of the map. It changes no
// phase. Several may be open at once, each with its own tables; "Add" takes the current phase again as a
// further component. The tables and the metric they are drawn on are of the model as it was when they
// were computed: once the model changes, the notice says so and offers Reload, which computes every
// component again from its phase as it is now (an "Add" meanwhile does that first, so no map mixes the
// two).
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
    // Every component again from its phase as the model holds it now (the current phase when none of
    // them is left), then the drawing.
    void reload();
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
    // The phase of each component, and what the tables were computed with: the reciprocal basis they are
    // drawn on, the wavelength and the radiation.
    std::vector<unsigned long long> componentPhases;
    Eigen::Matrix3d tablesBasis = Eigen::Matrix3d::Identity();
    double tablesWavelength = 0;
    QString tablesRadiation;
    SnapshotNotice* notice = nullptr;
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

    // Owned: a constructor that runs out of memory part-way frees it too.
    std::unique_ptr<Ui::Intmaps_window> ui;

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
    // One component of the phase with this id into the tables; false when it is gone.
    bool addComponentOf(unsigned long long phaseId);
    bool touchedBy(const ModelChange& change) const;
    double sliderValue(int v) const;
    void boundariesChanged();
    QString chooseFile(const QString& caption, const QString& filter);
    AppHost* app = nullptr;
};
