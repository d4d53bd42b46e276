#pragma once

#include "hklobs.h"
#include "instrument.h"
#include "plane.h"
#include "rgbacolor.h"

#include <Eigen/Dense>
#include <QString>
#include <vector>

class Rawdata;

// Crystal shape and absorption record of a phase: the face table, the bounding planes computed from it, the
// view matrix between the planes' frame and the instrument frame, the integration counts and grid, and the
// display settings of the crystal-faces window. Only the first phase's record is used by the program.
class AbsorptionCorrection
{
public:
    AbsorptionCorrection() = default;

    std::vector<Rawdata*> rawData;                        // not owned
    Instrument* instrument = nullptr;                     // not owned; set by the main window
    const Eigen::Matrix3d* orientationMatrix = nullptr;   // not owned; set by the main window
    Eigen::Matrix3d viewMatrix = Eigen::Matrix3d::Zero(); // planes' frame -> instrument frame
    int nx = 10;
    int ny = 10;
    int nz = 10;
    Eigen::MatrixXd faces; // rows: h, k, l, distance (mm), frame angle (degrees)
    std::vector<Plane> planes;
    std::vector<Eigen::Vector3d> gridPoints;
    std::vector<Eigen::Vector3d> gridWeights;
    std::vector<Eigen::Vector3d> gridScales;
    double maxExtent = 0.0;
    double gridVolume = 0.0;
    double spareValue = 0.0;
    Hklobs helperReflection{1.0, 2.0, 3.0}; // scratch reflection for setting-angle calculations
    double xoffset = 0.0;
    double yoffset = 0.0;
    double zoffset = 0.0;
    double xoffset_camera = 0.0;
    double yoffset_camera = 0.0;
    double chioffset = 0.0;
    double circleRadius = 0.0;
    double zoom = 0.0;
    RgbaColor crosshairColor;
    RgbaColor edgeColor;
    RgbaColor selectedEdgeColor;
    RgbaColor planeColor;
    RgbaColor selectedPlaneColor;
    RgbaColor bgrColor;
    int planeAlpha = 0;
    int selectedPlaneAlpha = 0;
    QString frameRight; // "+x", "-x", "+y", "-y", "+z" or "-z"
    QString frameUp;
    QString crystalFramesPath;

    // Volume of the convex crystal bounded by `planes` (outward normals), wherever the centre lies (mm^3);
    // 0 without planes.
    double calculateVolume() const;

    // viewMatrix from frameRight, frameUp and the chi sense of `instrument`; left unchanged when a text is
    // not one of the six axes, both name the same axis, or no instrument is set.
    void setViewMatrix();
    // setViewMatrix(), then `planes` from `faces` with the instrument's axis transformation and the
    // orientation matrix; without an instrument the planes are emptied.
    void calculatePlanes();

    // The view matrix for the axis texts and the instrument's chi rotation sense. Returns false and leaves
    // `result` alone when a text is not one of the six axes or both name the same axis.
    static bool viewMatrixFromAxes(const QString& right, const QString& up, int chiSense,
                                   Eigen::Matrix3d& result);

    // Recomputes `viewMatrix` (when the axis texts are valid) and `planes` from `faces`, with the
    // instrument's axis transformation and chi sense and the orientation matrix `orientationMatrix`
    // points to. Faces whose normal cannot be formed (zero indices, unset or singular matrices) bound
    // nothing; the planes that remain keep their face-table row as `index`.
    void calculatePlanes(const Eigen::Matrix3d& axisTransformation, int chiSense);

    // The faces of the convex body bounded by the planes: each plane gets its position as `index`, the
    // intersection points with every pair of other planes that lie inside all planes, and its ordered
    // outline; planes left with fewer than three vertices are dropped.
    static std::vector<Plane> boundingPlanes(std::vector<Plane> planes);
};
