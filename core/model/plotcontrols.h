#pragma once

#include "guidetotheeye.h"
#include "rgbacolor.h"

#include <Eigen/Dense>
#include <QList>
#include <QMap>
#include <QString>
#include <vector>

// How one phase is drawn in the 3-D view, beyond the global settings: per-site flags, colours and scales,
// the bond and polyhedron rules, and the working results of the last bond search. Plain data; copied with
// the phase.
class plotControls
{
public:
    using PositionList = Eigen::Matrix<double, Eigen::Dynamic, 4>; // x, y, z (fractional), site index

    // Columns of `bonds`, one row per rule.
    enum BondColumn {
        CentralAtom = 0,
        ConnectedAtom = 1,
        MinDistance = 2,
        MaxDistance = 3,
        BondStyle = 4,
        Colour1Red = 5,
        Colour1Green = 6,
        Colour1Blue = 7,
        Colour2Red = 8,
        Colour2Green = 9,
        Colour2Blue = 10,
        BondAlpha = 11,
        BondRadius = 12,
        ShowBonds = 13,
        PolyhedronStyle = 14,
        FaceRed = 15,
        FaceGreen = 16,
        FaceBlue = 17,
        FaceAlpha = 18,
        FaceMinDistance = 19,
        EdgeRed = 20,
        EdgeGreen = 21,
        EdgeBlue = 22,
        EdgeAlpha = 23,
        EdgeRadius = 24,
        AddAtoms = 25,
        BondColumnCount = 26
    };

    plotControls() = default;

    std::vector<bool> show;        // per site: drawn
    std::vector<RgbaColor> colors; // per site
    std::vector<int> atomScale;    // per site: sphere radius = atomScale * 0.25 / 10 Angstrom
    std::vector<double> spinScale; // per site: Bohr magnetons to arrow length
    Eigen::MatrixXd bonds;         // N x 26 bond and polyhedron rules (columns above; flags, styles and
                                   // colours stored as doubles)
    std::vector<Eigen::Vector4d> bondCenters;
    std::vector<PositionList> bondNeighbours;
    PositionList extraAtoms = PositionList(0, 4);
    QList<int> openCenters;
    std::vector<std::vector<Eigen::Vector4d>> allBondCenters;
    std::vector<std::vector<PositionList>> allBondNeighbours;
    std::vector<PositionList> allExtraAtoms;
    std::vector<QList<int>> allOpenCenters;
    QMap<int, QString> siteNames;
    std::vector<GuideToTheEye> guides; // in the order shown and drawn
};
