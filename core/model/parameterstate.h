#pragma once

// The record of one refinement run of the fit window: fit flags and parameter values at the start (for
// undo), copies of the phases and their atoms, and the observed and calculated series the plots of the
// run need. The refinement driver records the calculated values of every step through addData.

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <vector>

#include "atominfo.h"
#include "hkl.h"
#include "magmode.h"

class Rawdata;

class ParameterState
{
public:
    typedef QVector<QVector<double>> SetLists; // one real list per data set

    // One polarisation-matrix element: five per-set lists.
    struct ElementSeries
    {
        SetLists xLeft, xRight, observed, calculated, errors;
    };

    ParameterState(Eigen::VectorXi fitFlags, Eigen::VectorXd freeValues, Eigen::VectorXd fixedValues,
                   QString mode, std::vector<MagMode*> phases);
    ParameterState(const ParameterState&) = default;
    ParameterState(ParameterState&&) = default;
    ParameterState& operator=(const ParameterState&) = delete;
    ~ParameterState() = default;

    // Records one minimiser step: one value per observation, then every pattern point.
    void addData(Eigen::VectorXd& calculated);

    // Label of a raw-run reflection: main indices and "-", "" or "+" by its type, e.g. "(1 0 -2)-"; "-q2"
    // and the like when the first phase's star holds several vectors.
    static QString recordLabel(const hkl& o);

    Eigen::VectorXi fitFlags;
    Eigen::VectorXd parameters;
    QString mode;
    Eigen::Vector3d weights = Eigen::Vector3d::Zero();
    QVector<QVector<Rawdata*>> intDataSets; // not owned
    QVector<QVector<Rawdata*>> polDataSets; // not owned
    std::vector<hkl> observations;
    bool fromListFiles = false;
    SetLists observedValues;
    SetLists calculatedValues;
    SetLists observedErrors;
    SetLists sinThetaOverLambda;
    SetLists recordNumbers;
    std::array<ElementSeries, 9> elementSeries; // xx, xy, xz, yx, yy, yz, zx, zy, zz
    QVector<QVector<QVector<double>>> rawAngles;
    QVector<QVector<QVector<double>>> rawObserved;
    QVector<QVector<QVector<double>>> rawCalculated;
    QVector<QVector<QVector<double>>> rawErrors;
    QVector<QVector<QVector<double>>> excludedPointsX;
    QVector<QVector<QVector<double>>> excludedPointsY;
    QVector<QVector<QVector<double>>> observedPointsX;
    QVector<QVector<QVector<double>>> observedPointsY;
    QVector<QVector<QVector<double>>> excludedPointsErrors;
    QVector<QVector<QVector<double>>> observedPointsErrors;
    QVector<QVector<double>> patternX;
    QVector<QVector<double>> patternCalculated;
    QVector<QVector<double>> patternXCopy;
    QVector<QVector<double>> patternObserved;
    QVector<QVector<double>> patternDifference;
    QVector<QVector<double>> patternBackground;
    QVector<double> patternMaximum;
    QVector<double> patternMinimum;
    QVector<double> patternPhaseCount;
    QVector<double> differenceBaseline;
    QVector<int> backgroundTypes;
    QVector<int> patternParameterCounts;
    SetLists labelIndices;
    QVector<QStringList> labelTexts;
    double maxObserved = 0.0;
    double maxCalculated = 0.0;
    double maxSinThetaOverLambda = 0.0;
    double minSinThetaOverLambda = 10.0;
    double maxSetSize = 0.0;
    QVector<QMap<QString, int>> labelMaps;
    std::vector<MagMode> phases;
    std::vector<std::vector<AtomInfo>> siteCopies;
    std::vector<std::vector<AtomInfo>> cellAtomCopies;
    std::vector<std::vector<std::vector<AtomInfo>>> magneticAtomCopies;
};
