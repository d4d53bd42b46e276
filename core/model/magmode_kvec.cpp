// Propagation vectors: k against -k, main reflection and arm of a satellite, parameter counts, and sets of
// equivalent reflections.
#include "magmode.h"
#include "symmetry/rotmats.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole within 1e-6 from either side: 2.9999995 leaves 0.9999995 and passes the second test. The
// fraction keeps the sign of x, hence the absolute values, and NaN fails both tests.
bool isIntegral(double x)
{
    const double f = x - std::trunc(x);
    return std::abs(f) < 1e-6 || std::abs(f) > 0.999999;
}

bool allIntegral(const Eigen::Vector3d& q)
{
    return isIntegral(q[0]) && isIntegral(q[1]) && isIntegral(q[2]);
}

// Rounded components that fit an int; a component beyond that range never names a reflection here.
bool roundedFits(const Eigen::Vector3d& q)
{
    // Written as a negation so that NaN is refused as well; 1e9 lies below the largest 32-bit int,
    // which keeps the later conversion defined.
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(q[i]) < 1e9)) return false;
    return true;
}

bool sameReflection(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return (a - b).norm() < 1e-6;
}

bool holds(const std::vector<Eigen::Vector3d>& rows, const Eigen::Vector3d& q)
{
    for (const Eigen::Vector3d& r : rows)
        if (sameReflection(r, q)) return true;
    return false;
}

} // namespace

// k and -k are the same when 2k is a reciprocal lattice vector, that is, whole and not absent by
// centring. On a primitive lattice (0.5, 0, 0) doubles to (1, 0, 0) and qualifies; a centring that
// forbids (1, 0, 0) keeps the two apart.
bool MagMode::isKequivalent(const Eigen::Vector3d& k) const
{
    int m[3];
    for (int c = 0; c < 3; ++c) {
        // The range is tested before makeInt, and the negated form also turns NaN away.
        if (!(std::abs(2.0 * k[c]) < 1e9)) return false;
        m[c] = makeInt(2.0 * k[c]);
        if (!(std::abs(m[c] - 2.0 * k[c]) < 1e-6)) return false;
    }
    return !isForbiddenDueCentering(m[0], m[1], m[2]);
}

// On entry h, k, l are the indices of the measured position; on a match they become those of the
// main reflection H. The sign is 2 for H + k, 0 for H - k and 1 for a zero arm. An empty star
// leaves every argument untouched.
void MagMode::getKvecPmk(double& h, double& k, double& l, int& arm, int& sign, bool centringTest) const
{
    if (propagationVectorStar.empty()) return;
    const Eigen::Vector3d q(h, k, l);
    auto allowed = [this, centringTest](const Eigen::Vector3d& v) {
        if (!centringTest) return true;
        if (!roundedFits(v)) return false;
        return !isForbiddenDueCentering(makeInt(v[0]), makeInt(v[1]), makeInt(v[2]));
    };
    auto accept = [&](const Eigen::Vector3d& v, size_t i, int s) {
        arm = static_cast<int>(i);
        sign = s;
        h = makeInt(v[0]);
        k = makeInt(v[1]);
        l = makeInt(v[2]);
    };
    // The first arm that fits wins, so the order of the star decides between several matches.
    for (size_t i = 0; i < propagationVectorStar.size(); ++i) {
        const Eigen::Vector3d& ki = propagationVectorStar[i];
        const Eigen::Vector3d plus = q + ki, minus = q - ki;
        // A zero arm needs its own branch: plus and minus would both equal q, and the reflection
        // would be reported as a satellite with sign 2.
        if (ki[0] == 0.0 && ki[1] == 0.0 && ki[2] == 0.0) {
            if (allIntegral(q) && roundedFits(q) && allowed(q)) {
                accept(q, i, 1);
                return;
            }
        } else if (allIntegral(minus) && roundedFits(minus) && allowed(minus)) {
            // H + k is tried before H - k. For k = (0.25, 0, 0), q = (0.75, 0, 0) gives 0.5 here
            // and fails, then 1 below, so H = (1, 0, 0) with sign 0. Where 2k is whole both may
            // fit, and this one is taken.
            accept(minus, i, 2);
            return;
        } else if (allIntegral(plus) && roundedFits(plus) && allowed(plus)) {
            accept(plus, i, 0);
            return;
        }
    }
    // Without a match h, k, l keep their values and the arm is -1; the sign still tells whole
    // indices (1) from others (-1).
    arm = -1;
    sign = -1;
    if (allIntegral(q)) sign = 1;
}

void MagMode::countModeFitParams(bool nuclear, bool formFactors, int dataSets)
{
    // One parameter per domain and seven per listed magnetic site: 2 domains and 3 sites make 23.
    magneticParameterCount = static_cast<int>(magneticDomains.size() + 7 * magneticSites.size());

    formFactorParameterCount = 0;
    if (formFactors) {
        for (int index : magneticSites) {
            if (index < 0 || static_cast<size_t>(index) >= sites.size() || !sites[static_cast<size_t>(index)])
                continue;
            const Multipoles& m = sites[static_cast<size_t>(index)]->multipoles;
            if (m.expansionType == QLatin1String("sum of radial integrals"))
                formFactorParameterCount += 3;
            else if (m.expansionType == QLatin1String("multipole expansion"))
                formFactorParameterCount += 32;
            else if (m.expansionType == QLatin1String("orbital expansion")) {
                // An orbital type outside these four adds nothing, as does an unknown expansion
                // type.
                if (m.orbitalType == QLatin1String("2p"))
                    formFactorParameterCount += 7;
                else if (m.orbitalType == QLatin1String("3d"))
                    formFactorParameterCount += 11;
                else if (m.orbitalType == QLatin1String("4f"))
                    formFactorParameterCount += 15;
                else if (m.orbitalType == QLatin1String("sp"))
                    formFactorParameterCount += 10;
            }
        }
    }

    nuclearParameterCount = 0;
    if (nuclear) {
        const int extinction = useBeckerCoppens ? 2 : (shelXtype == QLatin1String("anisotropic") ? 6 : 1);
        // An empty site entry has no elements in the layout (the walk and the refinement skip it).
        int siteElements = 0;
        for (const AtomInfo* s : sites)
            if (s) siteElements += s->aniso ? 10 : 5;
        // With 1 twin, 2 data sets, one isotropic and one anisotropic site and a single extinction
        // value this is 1 + 4 + 15 + 1 = 21.
        nuclearParameterCount =
            static_cast<int>(twins.size()) + 2 * std::max(dataSets, 0) + siteElements + extinction;
    }
    // The extra one is counted even when the nuclear part is off; 23 magnetic and 21 nuclear
    // parameters make 45.
    structureParameterCount = magneticParameterCount + nuclearParameterCount + 1;
    totalParameterCount = structureParameterCount + formFactorParameterCount;
}

// Row 0 is the reflection itself, and no row is repeated. Main reflections are spread by the
// operations in force; a satellite gets at most its Friedel mate.
Eigen::MatrixXd MagMode::getEquivalentReflections(double h, double k, double l, bool satellite,
                                                  const Eigen::Vector3d& kVector) const
{
    const Eigen::Vector3d q(h, k, l);
    std::vector<Eigen::Vector3d> rows{q};
    bool friedel = true;
    if (!satellite) {
        bool centric = false;
        const Eigen::Matrix3d minusI = -Eigen::Matrix3d::Identity();
        for (const Symmetry_operator* op : activeOperators()) {
            const Eigen::Matrix3d& R = op->rotation;
            // A relative comparison with the inversion. Where the group holds it, its image of q
            // is already -q, so no mates need adding.
            if ((R - minusI).squaredNorm() <= 1e-12 * std::min(R.squaredNorm(), minusI.squaredNorm()))
                centric = true;
            Eigen::FullPivLU<Eigen::Matrix3d> lu(R);
            if (!lu.isInvertible()) continue; // no reflection image of a singular matrix
            // Indices transform with the inverse transpose, which keeps the product of indices and
            // position unchanged when the position is rotated. A fourfold axis along c takes (1,
            // 0, 0) to (0, 1, 0).
            const Eigen::Vector3d image = lu.inverse().transpose() * q;
            if (!holds(rows, image)) rows.push_back(image);
        }
        if (centric) friedel = false;
    } else if (kVector.norm() > 1e-6 && !isKequivalent(kVector) && sameReflection(q, kVector)) {
        // When k and -k differ, the reflection at k itself stands alone and its negative is not
        // counted as equivalent.
        friedel = false;
    }
    if (friedel) {
        // The count is fixed first because the loop appends to the same list; mates must not be
        // negated again.
        const size_t n = rows.size();
        for (size_t i = 0; i < n; ++i) {
            const Eigen::Vector3d mate = -rows[i];
            if (!holds(rows, mate)) rows.push_back(mate);
        }
    }
    Eigen::MatrixXd set(static_cast<Eigen::Index>(rows.size()), 3);
    for (size_t i = 0; i < rows.size(); ++i)
        set.row(static_cast<Eigen::Index>(i)) = rows[i].transpose();
    return set;
}

bool MagMode::equivalentReflections(const Eigen::Vector3d& hkl,
                                    const std::vector<Eigen::MatrixXd>& sets) const
{
    for (const Eigen::MatrixXd& set : sets) {
        // A matrix without three columns, such as a default-constructed one, holds no reflections
        // and is passed over.
        if (set.cols() != 3) continue;
        for (Eigen::Index i = 0; i < set.rows(); ++i)
            if (sameReflection(set.row(i).transpose(), hkl)) return true;
    }
    return false;
}

// Builds the reference's set anew on each call; for many reflections against one reference, the
// overload taking ready sets avoids repeating that work.
bool MagMode::equivalentReflections(const Eigen::Vector3d& hkl, const Eigen::Vector3d& reference,
                                    bool satellite, const Eigen::Vector3d& kVector) const
{
    return equivalentReflections(hkl, std::vector<Eigen::MatrixXd>{getEquivalentReflections(
                                          reference[0], reference[1], reference[2], satellite, kVector)});
}
