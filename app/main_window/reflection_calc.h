#pragma once

// What the single-reflection calculator of the Geometry dock and its angle tools compute, without the
// window: the reflection named by the indices and the +-q selector, the vertical sample axis for the
// reflection record and as a direct-lattice direction, the messages about unreachable settings, the arrows
// of the interaction vector, and the indices of four setting angles.

#include "model/domain.h"
#include "model/instrument.h"

#include <Eigen/Dense>
#include <QString>
#include <vector>

class Hklobs;
class MagMode;

namespace reflectioncalc {

// The +-q selector: empty text -> the indices themselves (type 1); "-q"/"+q" with the 1-based arm number
// when the star has several arms -> type 0 / 2. `arm` is 0-based and always inside the star.
struct Selection
{
    int type = 1;
    int arm = 0;
};
bool parseSelector(const QString& text, int starSize, Selection* out, QString* why);

// H = hkl, hkl - k_arm or hkl + k_arm. A zero H has no direction and is refused.
bool scatteringVector(const Eigen::Vector3d& indices, const Selection& s, const std::vector<Eigen::Vector3d>& star,
                      Eigen::Vector3d* H, QString* why);

// All nine elements exactly 0: the orientation matrix is not set.
bool isUnset(const Eigen::Matrix3d& UB);

// Normal beam: (T UB)^-1 z normalised with a set UB, else the boxes as they stand (refused when zero).
bool verticalNormalBeam(const Eigen::Matrix3d& TUB, bool ubSet, const Eigen::Vector3d& boxes, Eigen::Vector3d* v,
                        QString* why);

// The four-circle vertical and the direct-lattice vertical axis are shared with the fit run (fit/fit_run.h).

// The moments turned along the vertical axis: phaseedit::momentsAlong (app/document/phase_edit.h).

// The message of a four-circle press from the blind-reflection action and the trial flags (without the
// line breaks added for the azimuth); h k l are the typed integers.
QString blindMessage(const Hklobs& r, int action, int h, int k, int l);
// Outside [low, high], limits inclusive.
inline bool outside(double a, double low, double high) { return a < low || a > high; }

// What the nine boxes of the polarisation matrix show. An element whose intensity is zero (0/0), or whose
// intensity or value is not finite (a model of values too large to compute), has no polarisation: it shows
// 0, and `note` (a paragraph of its own, empty when every element is defined) says why. Without a
// polarisation frame (hkl::hasPolarisationFrame: the scattering vector along the vertical axis) the
// elements calcPolar leaves undefined are said to be so for that reason; all show 0.
struct PolarisationShown
{
    double values[9] = {};
    QString note;
};
PolarisationShown polarisationShown(const double values[9], const double intensities[9], double none,
                                    bool framed = true);

// An arrow of the interaction vector: name, centre and vector in the view's Cartesian frame.
struct Arrow
{
    QString name;
    Eigen::Vector3d centre;
    Eigen::Vector3d vector;
};
// "Mr" and "Mi" along the Cartesian directions of Re Q_M and Im Q_M (cell-axis components, frame the
// unit cell axes as columns): the longer 1.5 long, the other in proportion; parts below 1e-5 are left out.
std::vector<Arrow> interactionArrows(const Eigen::Vector3cd& QM, const Eigen::Matrix3d& unitAxes);

// Populations of every magnetic domain of every phase, saved on construction and written back when the
// object goes, whichever way the calculation is left.
class PopulationGuard
{
public:
    explicit PopulationGuard(const std::vector<MagMode*>& phases);
    ~PopulationGuard();
    PopulationGuard(const PopulationGuard&) = delete;
    PopulationGuard& operator=(const PopulationGuard&) = delete;
    // Every population 0 except that of domain `domain` of phase `phase`; false (nothing changed) when
    // either index names none.
    bool isolate(int phase, int domain);

private:
    std::vector<MagMode*> phases_;
    std::vector<std::vector<double>> saved_;
};

// h, k, l (and the azimuth in the four-circle geometries) of four setting angles. Refuses lambda <= 0 and
// an orientation matrix T UB that cannot be inverted (unset included); `fourCircle` tells whether psi is
// meaningful ("4 circle", "minimum tilt"). Geometries without an inverse ("Cryocradle") are refused.
struct Indices
{
    Eigen::Vector4d hklPsi = Eigen::Vector4d::Zero();
    bool fourCircle = false;
};
bool anglesToIndices(const Instrument& instrument, const Eigen::Matrix3d& UB, double lambda, double psi,
                     const Eigen::Vector4d& angles, Indices* out, QString* why);
// The text "calculate hkl" inserts: values rounded to hundredths, six significant digits.
QString indicesText(const Indices& r);

} // namespace reflectioncalc
