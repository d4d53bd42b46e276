#pragma once

#include "plane.h"
#include "rgbacolor.h"

#include <Eigen/Dense>
#include <QString>
#include <vector>

// One decoration of a phase's 3-D view: "arrow", "cylinder", "sphere", "ellipse", "torus", "spiral", "sine",
// "plane", "hkl plane", "box" or "text". Plain data held in the phase's plot options; the producers (guide
// editor, sample-file reader) fill the fields their type uses. Coordinates are fractional unless stated.
class GuideToTheEye
{
public:
    explicit GuideToTheEye(QString type = QString());

    QString type;
    QString text; // of a "text" guide
    Eigen::Vector3d position = Eigen::Vector3d::Zero(); // centre or anchor; (h, k, l) of an "hkl plane"
    Eigen::Vector3d vector1 = Eigen::Vector3d::Zero();
    Eigen::Vector3d vector2 = Eigen::Vector3d::Zero();
    RgbaColor color1; // invalid until chosen
    RgbaColor color2;
    double number1 = 0.0;
    double number2 = 0.0;
    double number3 = 0.0;
    double number4 = 0.0;
    std::vector<Eigen::Vector3d> points; // corners of a "plane" guide
    std::vector<Plane> planes;           // Cartesian polygons (Angstrom) from checkAndReorderPoints/createBox
    // Font of a "text" guide in the toolkit's font-description form; empty is the application font. Kept
    // as text so that the model needs no GUI module; the view turns it into a font.
    QString font;
    Eigen::Vector3d cellVectorA = Eigen::Vector3d::Zero();
    Eigen::Vector3d cellVectorB = Eigen::Vector3d::Zero();
    Eigen::Vector3d cellVectorC = Eigen::Vector3d::Zero();
    bool flag = false; // "cylinder": colour gradient; "hkl plane": the whole family

    // Cartesian cell vectors in the view's convention (a along x, b in the xy plane); angles in degrees.
    void calcVectors(double a, double b, double c, double alpha, double beta, double gamma);
    // For a "plane" guide: when the points (at least three, the first three not collinear) lie in one plane,
    // replaces `planes` by the polygon through them, sets `position` to their centroid and returns true;
    // otherwise returns false and changes nothing. `offPlane`, when given, receives the 1-based numbers of
    // the further points that lie off the plane of the first three (empty when those three define none).
    bool checkAndReorderPoints(std::vector<int>* offPlane = nullptr);
    // For a "box" guide: appends its six faces to `planes` (z low, z high, y low, y high, x low, x high).
    void createBox();
};
