#include "wyckoff_match.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "symmetry/rotmats.h"

namespace wyckoff {

namespace {

// Projector onto the Cartesian directions that the member's free parameters do not span.
Eigen::Matrix3d normalProjector(const Eigen::Matrix3d& cell, const Eigen::Matrix3d& transposedMatrix)
{
    const Eigen::Matrix3d directions = cell * transposedMatrix.transpose();
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(directions, Eigen::ComputeFullU);
    const Eigen::Vector3d s = svd.singularValues();
    Eigen::Matrix3d P = Eigen::Matrix3d::Identity();
    for (int i = 0; i < 3; ++i)
        if (s[i] > 1e-9 * std::max(1.0, s[0])) P -= svd.matrixU().col(i) * svd.matrixU().col(i).transpose();
    return P;
}

// Distance (Å) from the site to the member's subspace through `origin`, over the nearest lattice images:
// with the difference brought into [-1/2, 1/2), the parameters of a member (entries such as 2x) reach a
// point of the subspace within one more cell.
double distanceTo(const Eigen::Matrix3d& cell, const Eigen::Matrix3d& normal, const Eigen::Vector3d& site,
                  const Eigen::Vector3d& origin)
{
    Eigen::Vector3d d = site - origin;
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    double best = 1e300;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                best = std::min(best, (normal * (cell * (d - Eigen::Vector3d(i, j, k)))).norm());
    return best;
}

} // namespace

Match identify(const Eigen::Matrix3d& cell, const QString& centring, const Eigen::Vector3d& position,
               QVector<MagneticSpaceGroups::WyckoffPosition> positions, double tolerance)
{
    return Matcher(cell, centring, std::move(positions), tolerance).identify(position);
}

Matcher::Matcher(const Eigen::Matrix3d& cell, const QString& centring,
                 QVector<MagneticSpaceGroups::WyckoffPosition> positions, double tolerance)
    : cell_(cell), tolerance_(tolerance), positions_(std::move(positions)),
      centrings_(getCenteringTranslations(centring, Eigen::Matrix3d::Identity()))
{
    // The most special position that holds the site is its own: every other one through the site has
    // generic points of a smaller site group, hence a larger multiplicity.
    std::vector<int> order(std::size_t(positions_.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
        return positions_[x].multiplicity < positions_[y].multiplicity;
    });
    for (int i : order) {
        MagneticSpaceGroups::WyckoffPosition& wp = positions_[i];
        wp.makeTriples();
        const int listed = std::min(wp.positionMatrices.size(), wp.offsets.size());
        for (int j = 0; j < listed; ++j) {
            Member m;
            m.position = i;
            m.index = j;
            m.offset = wp.offsets[j];
            m.normal = normalProjector(cell, wp.positionMatrices[j]);
            m.toNormal = m.normal * cell;
            int c = 0;
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b)
                    for (int e = -1; e <= 1; ++e)
                        m.shift.col(c++) = m.toNormal * Eigen::Vector3d(a, b, e);
            members_.push_back(m);
        }
    }
}

Match Matcher::identify(const Eigen::Vector3d& position) const
{
    Match m;
    // The quick test rounds differently from distanceTo; only a member it finds within the tolerance and a
    // margin far above that rounding is measured as distanceTo measures it, so the answer is the same.
    const double scale = cell_.cwiseAbs().sum() + position.cwiseAbs().sum();
    const double reach = tolerance_ + 1e-9 * (1.0 + scale);
    const double reach2 = reach * reach;
    for (const Member& w : members_) {
        for (std::size_t k = 0; k < centrings_.size(); ++k) {
            Eigen::Vector3d d = position - (w.offset + centrings_[k]);
            for (int i = 0; i < 3; ++i)
                d[i] -= std::round(d[i]);
            const Eigen::Vector3d v = w.toNormal * d;
            const double nearest = (w.shift.colwise() - v).colwise().squaredNorm().minCoeff();
            if (nearest > reach2) continue; // a NaN goes on to the measurement, as before
            if (distanceTo(cell_, w.normal, position, w.offset + centrings_[k]) > tolerance_) continue;
            const MagneticSpaceGroups::WyckoffPosition& wp = positions_[w.position];
            if (w.index < wp.coordinateTriples.size()) m.coordinates = wp.coordinateTriples[w.index];
            m.symbol = QString::number(wp.multiplicity) + wp.letter;
            m.index = Eigen::Vector3i(w.position, w.index, int(k));
            return m;
        }
    }
    return m;
}

} // namespace wyckoff
