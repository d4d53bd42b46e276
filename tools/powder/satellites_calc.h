#pragma once

#include "model/fitresults.h"
#include "model/powderpattern.h"
#include "tools/powder/qvec_search.h"

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <vector>

// What the satellites window shows of a search, without widgets: a result's q with its uncertainties, the
// (hkl) of a satellite, the counts at a calculated position, the ties of a hand-set q, and the calculated
// satellites of a result at another q.
namespace satellites {

// q of a result in parenthesis notation, "   (0.5000(3) 0.000 0.000)   " (held components with 3 decimals).
QString resultText(const fitresults& r);
// The (hkl) part of a reflection label: from its first "(" on, so a phase prefix "ph1: " goes.
QString hklText(const QString& label);
// The observed counts at the data point nearest to the measured x; 0 without data.
double countsAt(const PowderPattern& p, double x);
// The tie of a symmetry type ("aa0", "aaa") applied after component `active` (0, 1, 2) was set by hand: the
// tied components take its value. Any other type or component leaves q as it is.
Eigen::Vector3d tiedTo(Eigen::Vector3d q, const QString& type, int active);
// A result's reflections found again in the working copy's list built at the result's q (by their indices
// and suffix): the list index of each, -1 for one that is no longer in the list.
std::vector<int> bindReflections(qvecsearch::Search& s, const fitresults& r);
// The calculated positions (measured axis) of the bound reflections at q; NaN for an unbound one.
std::vector<double> positionsAt(qvecsearch::Search& s, const std::vector<int>& bound, const Eigen::Vector3d& q);
// The calculated satellites to draw: each finite position with the counts of `measured` there.
QMap<double, double> calculatedSatellites(const PowderPattern& measured, const std::vector<double>& positions);

} // namespace satellites
