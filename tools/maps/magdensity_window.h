#pragma once

// The magnetisation-density window: Fourier maps of the current phase's magnetisation along the field,
// from calculated, observed or difference coefficients, as a cut, a projection or a slice of a plane
// given by two lattice directions. Each window builds its calculated list from the current phase, again
// after every change of the model; maps are cached by plane, layer and thickness. The computations are magdensity_calc.h,
// the files magdensity_files.h and magdensity_load.h.

#include "magdensity_calc.h"
#include "magdensity_host.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>

class AppHost;
class QCPColorMap;
class QCPColorScale;

namespace Ui {
class MagDensity_window;
}

class MagDensity_window : public QDialog
{
    Q_OBJECT

public:
    MagDensity_window(QWidget* parent, std::unique_ptr<MagDensityHost> host);
    ~MagDensity_window() override;

    // Light or dark plot colours; the theme name is not used.
    void setStylesheet(const QString& theme, bool dark);

    // File names and the export choice; the dialogs when not set (tests set them).
    std::function<QString(const QString& caption, const QString& filter)> askSaveName, askOpenName;
    std::function<QString(const QStringList& items)> askExportChoice;

    // The shown map and the coefficient lists (0 calculated, 1 up to the measured limit, 2 at the observed
    // indices, 3 observed, 4 difference).
    const magdensity::DensityMap* shownMap() const { return shown; }
    const std::vector<DensityReflection>& list(int kind) const { return lists[std::size_t(kind)]; }
    const magdensity::Plane& currentPlane() const { return plane; }
    int cachedMaps() const;

    // Owned: a constructor that runs out of memory part-way frees it too.
    std::unique_ptr<Ui::MagDensity_window> ui;
    QCPColorMap* colorMap = nullptr;
    std::vector<QPointer<QWidget>> map3dWindows; // the 3-D views opened from here (children)
    QCPColorScale* colorScale = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_planeIndexChanged(int);
    void on_bin_valueChanged(double value);
    void on_useSymmetry_clicked(bool);
    void on_thickness_valueChanged(double value);
    void on_layer_valueChanged(double);
    void on_fouriermap_currentIndexChanged(int kind);
    void on_maptype_currentIndexChanged(int);
    void on_rescale_clicked(bool checked);
    void on_minslider_valueChanged(int v);
    void on_maxslider_valueChanged(int v);
    void layer_customContextMenuRequested(const QPoint& pos);
    void on_load_clicked();
    void on_savepdf_clicked();
    void on_saveascii_clicked();
    void on_saveVolumetric_clicked();
    void on_pushButton_clicked();

public slots:
    void calculateAll();
    void setSingleStep();

private:
    AppHost* app = nullptr;
    std::unique_ptr<MagDensityHost> host;
    std::array<std::vector<DensityReflection>, 5> lists;
    // Per kind and geometry: maps by key.
    std::array<std::array<std::map<QString, magdensity::DensityMap>, 3>, 5> caches;
    magdensity::Plane plane;
    double cellA = 0, cellB = 0, cellC = 0, cellVolume = 0;
    double observedMaxTwoTheta = 0;
    bool observedLoaded = false;
    int initialHeight = 0;
    bool sizedToMap = false; // the first map gave the window its size
    const magdensity::DensityMap* shown = nullptr;
    magdensity::DensityMap partial; // a stopped map, shown but not cached
    double dataMin = 0, dataMax = 1;

    const MagMode* phase() const;
    void takeCell();
    void followModel();
    int kind() const;
    magdensity::Geometry geometry() const;
    static double rounded(double v);
    double layerValue() const;
    QString key() const;
    QString keyAt(double layer) const;
    void prepareData();
    // The map of the current key, computed (with a progress dialog) when not cached; null when stopped.
    const magdensity::DensityMap* prepareMap();
    void showMap();
    QSize mapWindowSize() const;
    void plot();
    void clearCaches(int fromKind, int geometryOnly = -1);
    // With "apply symmetry": the layers the phase's operations carry this computed cut or slice onto.
    void fillFromSymmetry(std::map<QString, magdensity::DensityMap>& cache, const magdensity::DensityMap& map);
    bool save(const QString& name, const QByteArray& bytes);
    QString saveName(const QString& caption, const QString& filter);
    void setSliders();
    void applySliders();
};
