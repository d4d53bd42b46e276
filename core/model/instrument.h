#pragma once

#include <Eigen/Dense>
#include <QString>

// A single-crystal diffractometer: geometry, how its axes map onto the Busing & Levy frame, rotation senses
// of its circles, diffraction side, chi quadrant, blind-reflection action, and limits and zero offsets of the
// five circles (detector, omega, chi, phi, nu). Angles are in degrees. A plain value; every observed
// reflection carries its own copy.
//
// The derived members `zeros`, `limits` and `trans` are not kept in step: whoever changes the scalar fields
// calls setZeros(), setLimits() and setTrans() afterwards. Senses are compared with +1 and -1 exactly, so the
// stored default 0 of chisense/nusense satisfies neither test.
class Instrument
{
public:
    explicit Instrument(QString name = QString());

    QString name;
    QString scattGeom; // "normal beam", "4 circle", "Cryocradle" or "minimum tilt"
    QString x;         // signed Busing & Levy axis of the instrument's first axis: "+x", "-x", ... "-z"
    QString y;
    QString z;
    int chiQuadrant = 0; // 0: 0 < chi < 90, 1: 90 < chi < 180
    int blindaction = 0; // 0 none, 1 try -h-k-l, 2 try low/high chi, 3 try both
    int LR = 0;          // 1: neutrons diffracted to the right, -1: to the left
    int thetasense = 0;  // 1 "CW", -1 "CCW"
    int omegasense = 0;
    int chisense = 0;
    int phisense = 0;
    int nusense = 0;
    double thmin = 0, thmax = 0, thzer = 0;
    double ommin = 0, ommax = 0, omzer = 0;
    double chmin = 0, chmax = 0, chzer = 0; // "minimum tilt": the lower tilt
    double phmin = 0, phmax = 0, phzer = 0; // "minimum tilt": the upper tilt
    double numin = 0, numax = 0, nuzer = 0;

    Eigen::Matrix<double, 5, 1> zeros = Eigen::Matrix<double, 5, 1>::Zero();  // detector, om, chi, phi, nu
    Eigen::Matrix<double, 5, 2> limits = Eigen::Matrix<double, 5, 2>::Zero(); // column 0 lower, 1 upper
    Eigen::Matrix3d trans = Eigen::Matrix3d::Zero(); // Busing & Levy frame -> instrument frame

    void setZeros();
    void setLimits();
    // Row i is the signed unit vector the i-th axis text names; any other text leaves the row zero, so a
    // wrong or repeated axis gives a singular matrix (see hasValidAxes()).
    void setTrans();
    // The signed unit vector an axis text "+x", "-x", "+y", "-y", "+z" or "-z" names (exact, case-sensitive);
    // false for any other text.
    static bool axisVector(const QString& text, Eigen::Vector3d& axis);
    // The three axis texts name three different axes, so `trans` built from them is a proper permutation.
    bool hasValidAxes() const;
    // The geometries the program knows and the instrument window lists: "normal beam", "4 circle",
    // "minimum tilt" and "Cryocradle" (exact). Another text would leave the window on the geometry it
    // shows, and its OK store that one.
    static bool isGeometry(const QString& text);
};
