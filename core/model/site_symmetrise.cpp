#include "site_symmetrise.h"

#include "atominfo.h"
#include "magmode.h"

#include <Eigen/Dense>
#include <QString>
#include <algorithm>
#include <cmath>

namespace sitesymmetry {

std::vector<Symmetry_operator> siteOperations(const std::vector<Symmetry_operator>& operations,
                                              const Eigen::Matrix3d& metric, const Eigen::Vector3d& position,
                                              double tolerance)
{
    std::vector<Symmetry_operator> site;
    for (const Symmetry_operator& o : operations) {
        Eigen::Vector3d d = o.rotation * position + o.translation - position;
        for (int i = 0; i < 3; ++i)
            d[i] -= std::round(d[i]);
        const double distance = std::sqrt(std::max(0.0, d.dot(metric * d)));
        if (!(distance <= tolerance)) continue;
        const bool known = std::any_of(site.begin(), site.end(), [&o](const Symmetry_operator& s) {
            return s.timeReversal == o.timeReversal && (s.rotation - o.rotation).cwiseAbs().maxCoeff() < 1e-9;
        });
        if (!known) site.push_back(o);
    }
    return site;
}

Eigen::Matrix3d averagedBeta(const std::vector<Symmetry_operator>& site, const Eigen::Matrix3d& beta)
{
    // Each rotation once: a rotation listed with both time reversals acts on the tensor alike.
    std::vector<Eigen::Matrix3d> rotations;
    for (const Symmetry_operator& o : site)
        if (std::none_of(rotations.begin(), rotations.end(), [&o](const Eigen::Matrix3d& R) {
                return (R - o.rotation).cwiseAbs().maxCoeff() < 1e-9;
            }))
            rotations.push_back(o.rotation);
    if (rotations.empty()) return beta;
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    for (const Eigen::Matrix3d& R : rotations)
        sum += R * beta * R.transpose();
    return sum / double(rotations.size());
}

Eigen::Vector3d averagedMoment(const std::vector<Symmetry_operator>& site, const Eigen::Vector3d& lengths,
                               const Eigen::Vector3d& moment)
{
    if (site.empty()) return moment;
    const Eigen::Matrix3d L = lengths.asDiagonal();
    const Eigen::Matrix3d Li = lengths.cwiseInverse().asDiagonal();
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const Symmetry_operator& o : site)
        sum += o.timeReversal * o.rotation.determinant() * (L * o.rotation * Li * moment);
    return sum / double(site.size());
}

Eigen::Matrix3d momentProjection(const std::vector<Symmetry_operator>& site, const Eigen::Vector3d& lengths)
{
    Eigen::Matrix3d P;
    for (int c = 0; c < 3; ++c)
        P.col(c) = averagedMoment(site, lengths, Eigen::Vector3d::Unit(c));
    return P;
}

Eigen::Matrix3d metricOf(double a, double b, double c, double alpha, double beta, double gamma)
{
    constexpr double degree = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(alpha * degree), cb = std::cos(beta * degree), cg = std::cos(gamma * degree);
    Eigen::Matrix3d G;
    G << a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c;
    return G;
}

QStringList symmetriseTensors(MagMode& p)
{
    constexpr double twoPiSq = 2 * 3.14159265358979323846 * 3.14159265358979323846;
    QStringList words;
    std::vector<Symmetry_operator> spatial;
    for (const Symmetry_operator* o : p.activeOperators())
        spatial.push_back(*o);
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const Eigen::Matrix3d Gi = G.inverse();
    const Eigen::Vector3d r(std::sqrt(Gi(0, 0)), std::sqrt(Gi(1, 1)), std::sqrt(Gi(2, 2)));
    if (!r.allFinite()) return words;
    auto uOf = [&r](const Eigen::Matrix3d& beta) {
        Eigen::Matrix3d u;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                u(i, j) = beta(i, j) / (twoPiSq * r[i] * r[j]);
        return u;
    };
    for (std::size_t s = 0; s < p.sites.size(); ++s) {
        AtomInfo* site = p.sites[s];
        if (!site || !site->aniso) continue;
        const std::vector<Symmetry_operator> own = siteOperations(spatial, G, site->position);
        const Eigen::Matrix3d beta = *site->Baniso;
        const Eigen::Matrix3d averaged = averagedBeta(own, beta);
        // A tensor that keeps its site's symmetry to the last digits stays as it is: averaging it again
        // would only move its last bits, at every commit.
        if (!averaged.allFinite() ||
            (averaged - beta).cwiseAbs().maxCoeff() <= 1e-12 * beta.cwiseAbs().maxCoeff())
            continue;
        const Eigen::Matrix3d u = uOf(averaged);
        if ((uOf(beta) - u).cwiseAbs().maxCoeff() > 1e-4) {
            const std::string& name = site->siteLabel.empty() ? site->label : site->siteLabel;
            words << QStringLiteral(
                         "site %1 (%2): its U_ij break the symmetry of its site (%3 operations keep "
                         "it) and are averaged over them: U11 %4, U22 %5, U33 %6, U12 %7, U13 %8, "
                         "U23 %9")
                         .arg(s + 1)
                         .arg(QString::fromStdString(name))
                         .arg(own.size())
                         .arg(u(0, 0), 0, 'g', 5)
                         .arg(u(1, 1), 0, 'g', 5)
                         .arg(u(2, 2), 0, 'g', 5)
                         .arg(u(0, 1), 0, 'g', 5)
                         .arg(u(0, 2), 0, 'g', 5)
                         .arg(u(1, 2), 0, 'g', 5);
        }
        site->Baniso = averaged;
    }
    return words;
}

bool momentsFollowMagneticGroup(const MagMode& p)
{
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    return p.useMSG && !p.useMSSG && !p.useBasisVectors && !p.localSusceptibility &&
           !p.magneticSpaceGroup.bnsOperators.isEmpty() && lengths.allFinite() && lengths.minCoeff() > 0;
}

namespace {

std::vector<Symmetry_operator> magneticOperations(const MagMode& p)
{
    std::vector<Symmetry_operator> magnetic;
    for (const Symmetry_operator* o : p.activeOperators())
        magnetic.push_back(*o);
    return magnetic;
}

} // namespace

std::array<bool, 3> freeMomentComponents(const MagMode& p, const Eigen::Vector3d& position)
{
    std::array<bool, 3> free{true, true, true};
    if (!momentsFollowMagneticGroup(p)) return free;
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const Eigen::Matrix3d P =
        momentProjection(siteOperations(magneticOperations(p), G, position), Eigen::Vector3d(p.a, p.b, p.c));
    if (!P.allFinite()) return free;
    for (int c = 0; c < 3; ++c)
        free[std::size_t(c)] = P.row(c).cwiseAbs().maxCoeff() > 1e-9;
    return free;
}

QStringList symmetriseMoments(MagMode& p)
{
    QStringList words;
    if (!momentsFollowMagneticGroup(p)) return words;
    const std::vector<Symmetry_operator> magnetic = magneticOperations(p);
    const Eigen::Matrix3d G = metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    const auto clean = [](Eigen::Vector3d v) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(v[i]) < 1e-12) v[i] = 0;
        return v;
    };
    const auto text = [](const Eigen::Vector3d& v) {
        return QStringLiteral("(%1, %2, %3)").arg(v[0], 0, 'g', 5).arg(v[1], 0, 'g', 5).arg(v[2], 0, 'g', 5);
    };
    for (std::size_t row = 0; row < p.magneticSites.size(); ++row) {
        const int s = p.magneticSites[row];
        if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) continue;
        AtomInfo& site = *p.sites[std::size_t(s)];
        if (site.momentReal.squaredNorm() == 0 && site.momentImag.squaredNorm() == 0) continue;
        const std::vector<Symmetry_operator> own = siteOperations(magnetic, G, site.position);
        const Eigen::Vector3d re = clean(averagedMoment(own, lengths, site.momentReal));
        const Eigen::Vector3d im = clean(averagedMoment(own, lengths, site.momentImag));
        if (!re.allFinite() || !im.allFinite()) continue;
        const std::string& name = site.siteLabel.empty() ? site.label : site.siteLabel;
        const auto say = [&](const char* part, const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
            words << QStringLiteral("site %1 (%2): its moment%3 %4 breaks the magnetic symmetry of its site "
                                    "(%5 operations keep it) and is projected onto the directions the site "
                                    "allows: %6")
                         .arg(s + 1)
                         .arg(QString::fromStdString(name))
                         .arg(QLatin1String(part))
                         .arg(text(from))
                         .arg(own.size())
                         .arg(text(to));
        };
        if ((re - site.momentReal).cwiseAbs().maxCoeff() > 5e-3) say("", site.momentReal, re);
        if ((im - site.momentImag).cwiseAbs().maxCoeff() > 5e-3) say("'s imaginary part", site.momentImag, im);
        // A moment that keeps the symmetry to its last digits keeps them.
        if ((re - site.momentReal).cwiseAbs().maxCoeff() > 1e-12 * (1 + site.momentReal.norm()))
            site.momentReal = re;
        if ((im - site.momentImag).cwiseAbs().maxCoeff() > 1e-12 * (1 + site.momentImag.norm()))
            site.momentImag = im;
        p.calcMoment(int(row));
    }
    return words;
}

} // namespace sitesymmetry
