#include "domain_arms.h"

#include <QCoreApplication>
#include <cmath>

namespace domainarms {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("domainarms", text);
}

bool same(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return (a - b).norm() <= 1e-5;
}

bool sameToALatticeVector(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const Eigen::Vector3d d = a - b;
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(d[i] - std::round(d[i])) <= 1e-5)) return false;
    return true;
}

QString vectorText(const Eigen::Vector3d& v)
{
    auto number = [](double x) { return QString::number(std::abs(x) < 5e-7 ? 0.0 : x, 'g', 6); };
    return QStringLiteral("(%1, %2, %3)").arg(number(v.x()), number(v.y()), number(v.z()));
}

} // namespace

Image imageOn(const Domain& d, const Eigen::Vector3d& k, const Eigen::Vector3d& arm)
{
    Image image;
    Eigen::FullPivLU<Eigen::Matrix3d> lu(d.R);
    if (!lu.isInvertible()) return image;
    const Eigen::Matrix3d inverse = lu.inverse();
    const Eigen::Vector3d turned = inverse.transpose() * k;
    if (same(turned, arm)) {
        image.onArm = true;
    } else if (same(turned, -arm)) {
        image.onArm = image.conjugated = true;
    } else if (sameToALatticeVector(turned, arm)) {
        image.onArm = true;
    } else if (sameToALatticeVector(turned, -arm)) {
        image.onArm = image.conjugated = true;
    }
    return image;
}

QString problem(const std::vector<Domain>& domains, const std::vector<Eigen::Vector3d>& star,
                const Eigen::Vector3d& k)
{
    const std::vector<Eigen::Vector3d> arms = star.empty() ? std::vector<Eigen::Vector3d>{k} : star;
    if (domains.size() < 2) return {};
    const int first = domains.front().kDomain;
    if (first < 0 || static_cast<size_t>(first) >= arms.size()) return {};
    const Eigen::Vector3d k0 = arms[static_cast<size_t>(first)];
    for (size_t d = 1; d < domains.size(); ++d) {
        const Domain& dom = domains[d];
        if (dom.kDomain < 0 || static_cast<size_t>(dom.kDomain) >= arms.size()) continue;
        if (imageOn(dom, k0, arms[static_cast<size_t>(dom.kDomain)]).onArm) continue;
        Eigen::FullPivLU<Eigen::Matrix3d> lu(dom.R);
        if (!lu.isInvertible())
            return tr("Magnetic domain %1: its rotation has no inverse, so it gives no structure of the "
                      "star.")
                .arg(d + 1);
        const Eigen::Matrix3d inverse = lu.inverse();
        const Eigen::Vector3d turned = inverse.transpose() * k0;
        QString text =
            tr("Magnetic domain %1 is set to arm q%2 %3, but its operation carries the first "
               "domain's q%4 %5 to %6, which is neither q%2 nor -q%2 (to within a lattice vector): "
               "the domain describes another arm of the star.")
                .arg(d + 1)
                .arg(dom.kDomain + 1)
                .arg(vectorText(arms[static_cast<size_t>(dom.kDomain)]))
                .arg(first + 1)
                .arg(vectorText(k0), vectorText(turned));
        int right = -1;
        for (size_t j = 0; j < arms.size() && right < 0; ++j)
            if (imageOn(dom, k0, arms[j]).onArm) right = static_cast<int>(j);
        if (right >= 0)
            text += QLatin1Char(' ') + tr("Set its arm to q%1.").arg(right + 1);
        else
            text += QLatin1Char(' ') + tr("Add that arm to the star and set the domain's arm to it.");
        return text;
    }
    return {};
}

} // namespace domainarms
