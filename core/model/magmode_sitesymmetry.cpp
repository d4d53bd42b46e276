// Site symmetry: operations that leave a position unchanged, the site projector, the displacement-tensor
// restriction with its pattern code, and the Wyckoff match.
#include "magmode.h"
#include "site_symmetrise.h"
#include "symmetry/rotmats.h"

#include <algorithm>
#include <cmath>

namespace {

int centringCount(const QString& letter)
{
    if (letter == "A" || letter == "B" || letter == "C" || letter == "I") return 2;
    if (letter == "F") return 4;
    if (letter == "R") return 3;
    return 1;
}

bool nearlyEqual(const Eigen::MatrixXd& x, const Eigen::MatrixXd& y)
{
    return (x - y).squaredNorm() <= 1e-12 * std::min(x.squaredNorm(), y.squaredNorm());
}

} // namespace

bool MagMode::leavesAtomUnchanged(const Eigen::Matrix3d& R, Eigen::Vector3d& t, Eigen::Vector3d pos,
                                  double& dist, double tol) const
{
    bringToCell(pos);
    Eigen::Vector3d p = R * pos + t;

    std::vector<Eigen::Vector3d> candidates;
    std::vector<Eigen::Vector3d> shifts;
    for (const auto& centring : getCenteringTranslations(centringLetter, Eigen::Matrix3d::Identity())) {
        const Eigen::Vector3d ck = centring;
        Eigen::Vector3d tk = t + ck;
        candidates.push_back(bringToFirst(p + ck, tk));
        shifts.push_back(tk);
    }
    for (size_t k = 0; k < candidates.size(); ++k) {
        if ((pos - candidates[k]).norm() < 1.01e-5) {
            p = candidates[k];
            t = shifts[k];
            break;
        }
    }

    if (tol < 1.01e-5) {
        const bool unchanged = (pos - p).norm() < tol;
        if (unchanged) dist = 0.0;
        return unchanged;
    }

    auto cart = [this](const Eigen::Vector3d& v) {
        return Eigen::Vector3d(v[0] * realBasisVectors[0] + v[1] * realBasisVectors[1] +
                               v[2] * realBasisVectors[2]);
    };
    const double e = (cart(p) - cart(pos)).norm();
    if (e - tol < 1e-6) {
        dist = e;
        return true;
    }

    // Nearest image across the cell edges.
    double best = 1e9;
    for (size_t k = 0; k < candidates.size(); ++k) {
        Eigen::Vector3d q = candidates[k];
        Eigen::Vector3d tk = shifts[k];
        for (int j = 0; j < 3; ++j) {
            if (q[j] - pos[j] > 0.5) {
                q[j] -= 1.0;
                tk[j] -= 1.0;
            } else if (pos[j] - q[j] > 0.5) {
                q[j] += 1.0;
                tk[j] += 1.0;
            }
        }
        const double d = (cart(q) - cart(pos)).norm();
        if (d < best) {
            best = d;
            t = tk;
        }
    }
    if (best - tol < 1e-6) {
        dist = best;
        return true;
    }
    return false;
}

double MagMode::getSpecialPositionOperator(Eigen::Matrix3d& P, Eigen::Vector3d& T, const Eigen::Vector3d& pos,
                                           double tol) const
{
    P.setZero();
    T.setZero();
    double minDist = 1e6;
    std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> near;
    const std::vector<const Symmetry_operator*> ops = activeOperators();
    const size_t n = ops.size() / static_cast<size_t>(centringCount(centringLetter));
    for (size_t i = 0; i < n; ++i) {
        Eigen::Vector3d t = ops[i]->translation;
        double d = 0.0;
        if (leavesAtomUnchanged(ops[i]->rotation, t, pos, d, tol)) {
            near.emplace_back(ops[i]->rotation, t);
            if (d > 1e-6 && d < minDist) minDist = d;
        }
    }
    // Within a wide tolerance a site can be near two symmetry elements (a two-fold axis and a mirror
    // beside it) whose product is not: the average of such a set is no projector and carried the site to no
    // special position at all. The group the near operations generate fixes the point where the elements
    // meet. Elements that never meet generate lattice translations, no finite group: the near set is kept.
    const std::size_t found = near.size();
    const auto known = [&near](const Eigen::Matrix3d& R, const Eigen::Vector3d& t) {
        return std::any_of(near.begin(), near.end(), [&](const auto& g) {
            return (g.first - R).cwiseAbs().maxCoeff() < 1e-6 && (g.second - t).cwiseAbs().maxCoeff() < 1e-6;
        });
    };
    constexpr std::size_t largestPointGroup = 48;
    for (std::size_t a = 0; a < near.size() && near.size() <= largestPointGroup; ++a)
        for (std::size_t b = 0; b < found && near.size() <= largestPointGroup; ++b) {
            const Eigen::Matrix3d R = near[a].first * near[b].first;
            const Eigen::Vector3d t = near[a].first * near[b].second + near[a].second;
            if (!known(R, t)) near.emplace_back(R, t);
        }
    if (near.size() > largestPointGroup) near.resize(found);
    for (const auto& [R, t] : near) {
        P += R;
        T += t;
    }
    // Without any operation (an empty list) the projector stays zero instead of becoming NaN.
    if (!near.empty()) {
        P /= double(near.size());
        T /= double(near.size());
    }
    return minDist;
}

// The cell generation's test: a site a few mÅ off a special position is on it, as its copies merge.
std::vector<Eigen::Matrix3d> MagMode::siteRotations(const Eigen::Vector3d& pos) const
{
    return sitesymmetry::siteRotations(*this, pos);
}

// beta (exp(-h'·beta·h)) is the covariance of the fractional displacement times 2 pi^2, so a site
// operation acts on it as R·beta·Rᵀ with the fractional rotation R.
TensorRestriction MagMode::betaRestriction(const Eigen::Vector3d& pos) const
{
    return TensorRestriction::invariantUnder(siteRotations(pos));
}

// The code of the restriction itself rather than of an averaged test tensor: the average cannot tell a
// tie from a coincidence (a four-fold along b made B22 equal to the mean of B11 and B33) and leaves the
// patterns without a code unrestricted.
int MagMode::getBetaConstraint(const Eigen::Vector3d& pos) const
{
    // A site that only the identity keeps (every site of P1, a general position of any group) is not
    // restricted: the general way finds that too, through an eigensolver per site.
    const std::vector<Eigen::Matrix3d> rotations = siteRotations(pos);
    if (std::all_of(rotations.begin(), rotations.end(),
                    [](const Eigen::Matrix3d& r) { return r == Eigen::Matrix3d::Identity(); }))
        return 0;
    return TensorRestriction::invariantUnder(rotations).code();
}

QStringList MagMode::getWyckoffString(const Eigen::Matrix3d& P, const Eigen::Vector3d& T,
                                      QVector<MagneticSpaceGroups::WyckoffPosition> positions,
                                      Eigen::Vector3i& index) const
{
    QString coordinates = "x, y, z";
    QString symbol;
    index = Eigen::Vector3i(-1, -1, -1);
    const Eigen::Vector3d testPoint(0.12345, 0.45678, 0.6789);
    const auto centrings = getCenteringTranslations(centringLetter, Eigen::Matrix3d::Identity());

    for (int i = 0; i < positions.size(); ++i) {
        MagneticSpaceGroups::WyckoffPosition& wp = positions[i];
        wp.makeTriples();
        const int listed = std::min(wp.positionMatrices.size(), wp.offsets.size());
        for (int j = 0; j < listed; ++j) {
            const Eigen::Vector3d q = wp.offsets[j] + wp.positionMatrices[j].transpose() * testPoint;
            std::vector<Eigen::Vector3d> images;
            for (const auto& centring : centrings) {
                Eigen::Vector3d x = q + Eigen::Vector3d(centring);
                bringToCell(x);
                images.push_back(x);
            }
            for (size_t k = 0; k < images.size(); ++k) {
                Eigen::Matrix3d P2;
                Eigen::Vector3d T2;
                getSpecialPositionOperator(P2, T2, images[k], 1e-5);
                if (nearlyEqual(P, P2) && nearlyEqual(T, T2)) {
                    if (j < wp.coordinateTriples.size()) coordinates = wp.coordinateTriples[j];
                    symbol = QString::number(wp.multiplicity) + wp.letter;
                    index = Eigen::Vector3i(i, j, static_cast<int>(k));
                    return {coordinates, symbol};
                }
            }
        }
    }
    return {coordinates, symbol};
}
