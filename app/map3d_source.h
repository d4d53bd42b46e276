#pragma once

#include <QString>
#include <qcustomplot.h>
#include <vector>

// What a 3-D map window is opened with. The colour map is a copy: the opener may redraw, resize or delete
// its own map at any time without reaching an open 3-D map.
struct Map3dSource
{
    // A cell whose first two vectors are the map's x and y axes (lengths, angles in degrees).
    double a = 1, b = 1, c = 1, alpha = 90, beta = 90, gamma = 90;
    QCPColorMapData data{0, 0, QCPRange(0, 1), QCPRange(0, 1)};
    QCPRange dataRange{0, 1};
    QCPColorGradient gradient{QCPColorGradient::gpJet};
    QString xLabel, yLabel;
    // Extent of the map along the two axes, in units of the cell vectors.
    QCPRange xRange{0, 1}, yRange{0, 1};
    // Optional coordinates of the grid's columns and rows (used by the frame style only).
    std::vector<double> xValues, yValues;
    // Where the file dialog of the picture export starts.
    QString exportDirectory;
};
