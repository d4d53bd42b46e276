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
    double gridJacobian = 0.0; // mm³ per unit of the grid coordinates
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
    // The camera axes ("+x", "-x", "+y", "-y", "+z" or "-z") and the chi (degrees) of the photographs the
    // faces were set against; a new record takes the faces editor's own choices, so its planes can be
    // computed before the editor ever ran.
    QString frameRight = QStringLiteral("+x");
    QString frameUp = QStringLiteral("-y");
    double frameChi = 90.0;
    QString crystalFramesPath;

    // Volume of the convex crystal bounded by `planes` (outward normals), wherever the centre lies (mm^3);
    // 0 without planes.
    double calculateVolume() const;

    // viewMatrix from frameRight, frameUp, frameChi and the chi sense of `instrument`; left unchanged when a text is
    // not one of the six axes, both name the same axis, or no instrument is set.
    void setViewMatrix();
    // setViewMatrix(), then `planes` from `faces` with the instrument's axis transformation and the
    // orientation matrix; without an instrument the planes are emptied.
    void calculatePlanes();

    // The view matrix for the axis texts, the camera's chi (degrees) and the instrument's chi rotation sense.
    // Returns false and leaves `result` alone when a text is not one of the six axes or both name the same
    // axis.
    static bool viewMatrixFromAxes(const QString& right, const QString& up, int chiSense,
                                   Eigen::Matrix3d& result, double chi = 90.0);

    // Recomputes `viewMatrix` (when the axis texts are valid) and `planes` from `faces`, with the
    // instrument's axis transformation and chi sense and the orientation matrix `orientationMatrix`
    // points to. Faces whose normal cannot be formed (zero indices, unset or singular matrices) bound
    // nothing; the planes that remain keep their face-table row as `index`.
    void calculatePlanes(const Eigen::Matrix3d& axisTransformation, int chiSense);

    // The faces of the convex body bounded by the planes: each plane gets its position as `index`, the
    // intersection points with every pair of other planes that lie inside all planes, and its ordered
    // outline; planes left with fewer than three vertices are dropped.
    static std::vector<Plane> boundingPlanes(std::vector<Plane> planes);

    // The Gauss-Legendre rule of order n (1..16): rows (abscissa ascending, weight), weights summing to 1;
    // other orders an empty table.
    static Eigen::MatrixXd getCoeffs(int n);

    // Integration grid inside the crystal bounded by `planes`: nested Gauss-Legendre rules of nx, ny and nz
    // points in the coordinates x = a*·L, y = b*·L, z = c*·L of the reciprocal axes on the instrument (x over
    // the crystal, y over its section by the plane a*·L = x, z along the chord at x, y). Without an
    // instrument, orientation matrix or invertible view matrix the planes' own axes serve instead; the
    // integral is the same, only its slicing differs. Replaces gridPoints (planes' frame, mm), gridWeights
    // (the three rule weights), gridScales (Δx, Δy, Δz), gridJacobian (|a·(b×c)|), gridVolume (the sum of
    // the point weights, mm³) and maxExtent; copies wavelength, instrument and orientation matrix into
    // helperReflection. False with the reason, and no grid, for counts outside 1..16 or fewer than four
    // planes.
    bool prepareIntSamples(QString* why = nullptr);

    // Transmission of the crystal for a ray that enters against `reversedIncident` and leaves along
    // `diffracted` (both in the planes' frame, any length), for linear absorption mu (1/mm), averaged over
    // the crystal (absorption::transmission). `meanPath` (may be null) gets the mean path -ln(A)/mu, or for
    // mu = 0 its limit, the mean total path (mm). Without a grid of prepareIntSamples(): 0 and no path.
    double transmission(const Eigen::Vector3d& reversedIncident, const Eigen::Vector3d& diffracted, double mu,
                        double* meanPath) const;

    // Reversed incident and diffracted beam of a reflection in the planes' frame. Measured angles
    // (gamma != 0) are used as they stand; otherwise the setting angles of the indices at the record's
    // wavelength and azimuth with the instrument and orientation matrix. False when any of these is
    // missing, the reflection cannot be set, or the view matrix is singular.
    bool beamDirections(const Rawdata& record, Eigen::Vector3d& reversedIncident,
                        Eigen::Vector3d& diffracted) const;

    struct MeanPath
    {
        bool ok = false;
        QString message;           // why not, when not ok
        double transmission = 0.0; // exp(-mu Tbar)
        double Tbar = 0.0;         // mean path through the crystal (mm)
    };
    // The mean path of one reflection for linear absorption mu (1/mm) through the grid of
    // prepareIntSamples(); not ok with the reason without a grid, for a mu below 0 or not a number, or when
    // the reflection's beams cannot be found.
    MeanPath meanPath(const Rawdata& record, double mu) const;

    // meanPath() of rawData[i], stored in its Tbar; returns the transmission. Returns 0 and leaves the
    // record unchanged when i is out of range or meanPath() is not ok.
    double getAstarSpecial(int i, double mu);
};
