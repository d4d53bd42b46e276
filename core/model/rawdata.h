#pragma once

#include <Eigen/Core>
#include <QString>

#include <ctime>
#include <vector>

// One measured single-crystal reflection: its indices as measured, the quantity measured on it, the
// circumstances of the measurement and the attributes of the data set that holds it, repeated in every
// record of the set. A plain value type; members that a source does not fill keep their initial values.
class Rawdata
{
public:
    double h = 0, k = 0, l = 0; // as measured; fractional for satellites
    double temperature = 0;
    double auxValue1 = 0;        // carried from flipping-ratio lists (three decimals)
    double polarization = 0;     // incident-beam polarisation p0 of the set
    double pol = 0, dpol = 0;    // measured polarimetry element P_if
    double R = 0, dR = 0;        // flipping ratio
    double I = 0, dI = 0;        // integrated intensity
    double cellEfficiency = 1.0; // fixed 3He cell efficiency, carrying the sign of p0
    double twoTheta = 0;
    double omega = 0, chi = 0, phi = 0, nu = 0;
    double psi = 0;
    double gamma = 0;      // 0: no angles measured
    double wavelength = 0; // Angstrom
    double weight = 1.0;   // weight of the set within its kind
    double Tbar = 0;       // mean beam path through the crystal (mm), 0 until computed
    double absorptionResult = 0;
    double auxValue2 = 0;                                  // carried from flipping-ratio lists (two decimals)
    double Fn = 0, Fm = 0, dFm = 0, ratio = 0, dratio = 0; // merged flipping ratios only
    double countingTime = 0;                               // seconds
    int numor = 0;
    int cellIndex = 0; // 1-based cell of the set's cell list; 0 none
    int kIndex = 0;    // arm of the star that makes h, k, l integral; -1 none
    int kCode = 0;     // -1 none, 0 H, 2i+1 H + k_i, 2i+2 H - k_i
    int pmk = 0;       // 0 H - k, 1 H, 2 H + k, -1 none
    int datasetIndex = 0;
    std::time_t measured = 0;
    Eigen::Vector3d Pin = Eigen::Vector3d::Zero();
    Eigen::Vector3d Pout = Eigen::Vector3d::Zero();
    Eigen::Vector3d verticalAxis = Eigen::Vector3d::Zero();
    Eigen::Vector3d calcHkl = Eigen::Vector3d::Zero();
    Eigen::Matrix3d UBmatrix = Eigen::Matrix3d::Zero(); // all zero: not set
    QString source;
    QString path;
    QString date;
    QString time;
    bool purelyMagnetic = false;
    bool timeDependentEfficiency = false;

    Eigen::Vector3d hklVector() const { return Eigen::Vector3d(h, k, l); }
};

// One data set: its records in measurement order.
using Dataset = std::vector<Rawdata>;
