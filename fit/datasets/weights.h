#pragma once

// Weights of the three data kinds (polarisation, intensities, powder patterns; they sum to 1), their
// point in the weights triangle, and the equal weights of the sets within one kind.

#include "rawdata.h"

#include <Eigen/Core>

namespace weights {

struct Kinds
{
    bool polar = false, ints = false, patterns = false; // available kinds
    int count() const { return int(polar) + int(ints) + int(patterns); }
};

struct Values
{
    double polar = 0, ints = 0, patterns = 0;
};

enum class Kind { Polar, Ints, Patterns };

constexpr double kHeight = 0.8660254037844386; // sqrt(3) / 2

// The other two weights after one was typed (each value clamped to 0 ... 1).
Values typed(Values current, Kind changed, double value, Kinds available);

// Triangle coordinates: INT (0, 0), POW (1, 0), SNP (0.5, sqrt(3)/2).
Eigen::Vector2d pointOf(const Values& v);
Values fromPoint(const Eigen::Vector2d& q);
Eigen::Vector2d centroid();

// Where a dragged pointer p puts the weight point; false when fewer than two kinds are available.
bool placePoint(const Eigen::Vector2d& p, const Kinds& available, Eigen::Vector2d& q);

// The weights after a kind became unavailable (or available): unavailable kinds 0, the others scaled to
// sum 1, or equal when they were all 0. No kind available: all 0.
Values renormalised(Values v, const Kinds& available);

// Every record of every set gets the weight 1/N of N sets.
void equalWeights(std::vector<Dataset>& sets);

} // namespace weights
