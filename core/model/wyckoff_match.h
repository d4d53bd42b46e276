#pragma once

// The Wyckoff position of a site, from its coordinates: the most special position of the group whose
// orbit passes within a distance of the site, modulo lattice translations. A position found this way
// needs no exact coordinates (published files give 1/3 as 0.3333) and no choice of cell for the site
// (0.849, 0.698, 1/4 is x, 2x, 1/4 with x = 0.849 one cell over).

#include <Eigen/Core>
#include <QString>
#include <QVector>
#include <vector>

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

// identify for many sites of one cell and group: the triples, the order of the positions and each
// member's projector are made once, so that a site costs only its distance tests.
class Matcher
{
public:
    Matcher(const Eigen::Matrix3d& cell, const QString& centring,
            QVector<MagneticSpaceGroups::WyckoffPosition> positions, double tolerance = kTolerance);
    Match identify(const Eigen::Vector3d& position) const;

private:
    struct Member
    {
        int position = 0, index = 0;
        Eigen::Vector3d offset;
        Eigen::Matrix3d normal;             // projector off the member's free directions
        Eigen::Matrix3d toNormal;           // normal * cell, for the quick test
        Eigen::Matrix<double, 3, 27> shift; // toNormal times the 27 neighbouring lattice translations
    };
    Eigen::Matrix3d cell_;
    double tolerance_;
    QVector<MagneticSpaceGroups::WyckoffPosition> positions_;
    std::vector<Eigen::Vector3d> centrings_;
    std::vector<Member> members_; // in the order they are tried
};

} // namespace wyckoff
