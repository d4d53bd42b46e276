#pragma once

// A 3He spin-filter cell with its calibration points and fitted decay, and the calibration of the
// cells of a polarimetry set from repeated measurements of one matrix element.

#include "datasets_common.h"
#include "model/errorpos.h"

#include <Eigen/Core>
#include <QString>

#include <ctime>
#include <vector>

class He3Cell
{
public:
    int number = 0; // 0-based place in the set's cell list
    QString name;
    std::time_t startTime = 0;
    double cellConstant = 0;
    double firstPolarisation = 0;
    std::vector<std::time_t> calibrationTimes;
    std::vector<double> calibrationPolarisations;
    std::vector<double> calibrationErrors;
    Eigen::VectorXd decayParameters; // (pHe0, t1 in hours)
    ErrorPos fitSummary;

    bool hasEfficiency() const { return decayParameters.size() >= 2; }
    // tanh(0.07282 lambda 12 c pHe0 exp(-t / t1)), t in hours from startTime; NaN without parameters.
    double efficiency(double lambda, std::time_t when) const;
};

namespace datasets {

// Direction of a chooser text "+x" ... "-z"; false for any other text.
bool directionOf(const QString& text, Eigen::Vector3d& v);
// Angle between two directions in degrees.
double angleDeg(const Eigen::Vector3d& a, const Eigen::Vector3d& b);

// Start values (pHe0, t1) of a decay fit through the points (t in hours, polarisation, uncertainty):
// the weighted straight line through ln(atanh(P)) = ln(k pHe0) - t / t1, k = 0.07282 lambda 12 c.
// `fallback` where the points give no decay (fewer than two usable, or no fall).
Eigen::Vector2d decayStart(const Eigen::VectorXd& t, const Eigen::VectorXd& P, const Eigen::VectorXd& sigma,
                           double lambda, double cellConstant, const Eigen::Vector2d& fallback);

struct Calibration
{
    Outcome outcome;
    Dataset records;            // the set with the cells' indices as calibrated
    std::vector<He3Cell> cells; // fitted
    QString warning;            // cells without points, records without a cell
    int cellless = 0;           // records that no cell covers
};

// Builds (raw runs: fromFile false) or completes (list files: the set's own cells, copied) the cells of a
// set from the calibration records of the matrix element (hkl text, Pi, Pf), and fits each cell's decay
// at the wavelength lambda. Works on copies: the caller stores the result only once the user agreed.
Calibration calibrateCells(const Dataset& set, const std::vector<He3Cell>& fileCells, bool fromFile,
                           const QString& hkl, const Eigen::Vector3d& Pi, const Eigen::Vector3d& Pf,
                           double lambda);

} // namespace datasets
