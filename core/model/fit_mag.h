#pragma once

// The main refinement: phases and powder patterns against polarised single-crystal data (flipping
// ratios or polarisation-matrix elements), integrated intensities and powder patterns at once.

#include <Eigen/Dense>
#include <vector>

#include "fit_monitor.h"
#include "fitresults.h"

class hkl;
class PowderPattern;
class ParameterState;

// Refines over the model type (polmat<double>). The run writes refined values into the phases, patterns
// and the fixed-value vector it is given, so callers hand it working copies. The log, the stop request
// and the event processing go through the monitor (may be null); the history (may be null) receives
// the calculated values after every step. Input that cannot be refined (lengths that do not match, an
// uncertainty that is zero or not finite, a negative weight, a phase whose magnetic cell cannot be
// generated completely) is refused with a message in the log; a magnetic cell that comes out partial
// during the run stops it, with a message. Flagged values that the model does not read (the copies of the
// first phase's scale, lambda/2 and extinction and of the first site's applied field, and the derived
// populations and first volume fraction: polmat_detail::dependentPositions) are not refined: the log
// names them, and the result gives them their (tied or derived) values, uncertainty 0 and zero rows and
// columns in the covariance and correlation.
template <class Model>
fitresults fit_mag(std::vector<hkl>& observations, Eigen::VectorXd observed, Eigen::VectorXd sigma,
                   std::vector<PowderPattern*> patterns, Eigen::VectorXd freeStart,
                   Eigen::VectorXd* fixedValues, Eigen::VectorXi fitFlags, Eigen::MatrixXd constraints,
                   int dataSets, bool refineNuclear, bool flippingRatios, bool formFactors,
                   Eigen::Vector2i observationCounts, Eigen::Vector3d weights, FitMonitor* monitor,
                   int maxIterations, double convergenceFactor, ParameterState* history);
