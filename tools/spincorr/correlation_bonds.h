#pragma once

#include "spin_config.h"
#include "spin_pairs.h"

#include <Eigen/Dense>
#include <QStringList>
#include <vector>

class MagMode;

// The bond rules a click on an <S(R)> bar adds to a phase: green gradient bonds of length R between the
// elements that carry spins, in the 26 columns of plotControls::bonds (a value k below the number of
// elements names every site of element k).
namespace spincorr {

// The distinct non-empty element symbols of the phase's sites, in site order.
QStringList elementNames(const MagMode& phase);

// The indices into `names` of the elements that carry spins, each once, in order of first appearance:
// the phase sites the file sites were matched to (file mode), or the magnetic atoms of `domain`.
std::vector<int> spinElements(const MagMode& phase, const QStringList& names, const Configuration& configuration,
                              bool fromFile, int domain);

// `kept` followed by one row per element pair (i <= j) with bonds of R +- 1e-5.
Eigen::MatrixXd withCorrelationBonds(const Eigen::MatrixXd& kept, const std::vector<int>& elements, double R);

// The distance of a picking read-out ("A-B distance: 3.456 <Angstrom>"); false for any other message.
bool pickedDistance(const QString& message, double& d);

// The first shell within 0.001 of d, or null.
const Shell* shellNear(const PairSums& sums, double d);

} // namespace spincorr
