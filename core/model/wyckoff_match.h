#pragma once

// The Wyckoff position of a site, from its coordinates: the most special position of the group whose
// orbit passes within a distance of the site, modulo lattice translations. A position found this way
// needs no exact coordinates (published files give 1/3 as 0.3333) and no choice of cell for the site
// (0.849, 0.698, 1/4 is x, 2x, 1/4 with x = 0.849 one cell over).

#include <Eigen/Core>
#include <QString>
#include <QVector>

#include "tables/magneticspacegroups.h"

namespace wyckoff {

struct Match
{
    QString coordinates = QStringLiteral("x, y, z"); // triple of the orbit member, or the general one
    QString symbol;                                  // multiplicity and letter ("6h"); empty when none fits
    // Indices of the position, of the orbit member and of the centring translation; -1 when none fits.
    Eigen::Vector3i index = Eigen::Vector3i::Constant(-1);
};

// The distance within which a site lies on a special position: the cell generation makes images of a
// site closer than this one atom.
constexpr double kTolerance = 0.01; // Å

// `cell` holds the lattice vectors a, b, c (Å) as columns; `centring` is the lattice letter whose
// translations complete each orbit member (P, A, B, C, I, F, R). Positions of equal multiplicity are
// tried in the given order.
Match identify(const Eigen::Matrix3d& cell, const QString& centring, const Eigen::Vector3d& position,
               QVector<MagneticSpaceGroups::WyckoffPosition> positions, double tolerance = kTolerance);

} // namespace wyckoff
