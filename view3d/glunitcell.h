#pragma once

#include "model/rgbacolor.h"

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <vector>

class GLScene;

// The edges of the unit cell, or of every whole cell inside the plotted block (fractional bounds), as thin
// bonds with a small sphere at each corner of the drawn block, all shifted so that the block centre is the
// origin. Optionally the three edges leaving the origin are red, green and blue. Edges shared by
// neighbouring cells are drawn once. Edge colour: black, grey when dark.
// A block of more than maxCells cells, or bounds that are not numbers, draws nothing (ok() false, why()).
class GLUnitCell
{
public:
    static constexpr long maxCells = 125000;

    GLUnitCell(GLScene* scene, const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
               double radius, double x0, double x1, double y0, double y1, double z0, double z1, bool coloredAxes,
               bool allCells, int resolution, bool dark = false);

    bool ok() const { return why_.isEmpty(); }
    QString why() const { return why_; }

    Eigen::Vector3d a, b, c;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    double radius;
    bool coloredAxes;
    bool allCells;
    int resolution;
    std::vector<Eigen::Vector3d> edgeMidpoints; // of the edges drawn, block-centred, in drawing order

private:
    QString why_;
};

// Three arrows of length 2 scale from the origin along a, b and c (red, green, blue) for the axes inset.
class GLCoordinates
{
public:
    GLCoordinates(GLScene* scene, const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                  double radius, double coneRadius, double coneLength, double scale, double unused, int resolution);
};

// One legend sphere with its name per atom type, stacked downwards, in the legend mesh; the spheres go to
// the scene's legendActors. Entries beyond the shortest of the three lists are left out.
class GLLegend
{
public:
    GLLegend(GLScene* scene, const QStringList& names, const std::vector<int>& sizes,
             const std::vector<RgbaColor>& colors, double fontScale, int resolution);
};
