#include "parameters/site_constraints.h"

#include "model/site_symmetrise.h"

#include <Eigen/Dense>
#include <QHash>
#include <QPair>
#include <algorithm>
#include <cmath>

namespace fitparams {
namespace {

// What a component that follows several free ones becomes: left free with a message, left free without
// one, or a sum of rows (the moment parts, whose offsets are zero).
enum class Combinations { Report, Quiet, Sum };

// Rows "dependent = factor * free + offset" of components (entries e) restricted to the span of basis
// (columns): free components are taken in the given order, each unless it follows from those before.
// fixedValue(d) gives the value of a component that the restriction fixes; offset(d, f, a) the offset.
template <class FixedValue, class Offset>
void restrictionRows(const Eigen::MatrixXd& basis, const std::vector<int>& order, const std::vector<int>& e,
                     FixedValue fixedValue, Offset offset, const QString& what, Combinations combinations,
                     ConstraintMatrix& out)
{
    const int n = static_cast<int>(basis.rows()), r = static_cast<int>(basis.cols());
    std::vector<int> free;
    for (int c : order) {
        if (static_cast<int>(free.size()) == r) break;
        Eigen::MatrixXd rows(free.size() + 1, r);
        for (size_t k = 0; k < free.size(); ++k)
            rows.row(static_cast<Eigen::Index>(k)) = basis.row(free[k]);
        rows.row(static_cast<Eigen::Index>(free.size())) = basis.row(c);
        Eigen::FullPivLU<Eigen::MatrixXd> lu(rows);
        lu.setThreshold(1e-8);
        if (lu.rank() == static_cast<int>(free.size()) + 1) free.push_back(c);
    }
    Eigen::MatrixXd F(free.size(), r);
    for (size_t k = 0; k < free.size(); ++k)
        F.row(static_cast<Eigen::Index>(k)) = basis.row(free[k]);
    // Component d = A(d, :) * free components.
    const Eigen::MatrixXd A = r > 0 ? Eigen::MatrixXd(basis * F.inverse()) : Eigen::MatrixXd::Zero(n, 0);
    for (int d = 0; d < n; ++d) {
        if (std::find(free.begin(), free.end(), d) != free.end()) continue;
        std::vector<std::pair<int, double>> terms;
        for (size_t k = 0; k < free.size(); ++k) {
            double a = A(d, static_cast<Eigen::Index>(k));
            if (std::abs(a) < 1e-8) continue;
            const double nice = std::round(a * 12.0) / 12.0; // symmetry factors are small fractions
            if (std::abs(a - nice) < 1e-8) a = nice;
            terms.emplace_back(free[k], a);
        }
        if (terms.empty()) {
            appendRow(out.rows, e[static_cast<size_t>(d)], 0, 0.0, e[static_cast<size_t>(d)], fixedValue(d));
        } else if (terms.size() == 1) {
            const int f = terms[0].first;
            const double a = terms[0].second;
            appendRow(out.rows, e[static_cast<size_t>(d)], 0, a, e[static_cast<size_t>(f)], offset(d, f, a));
        } else if (combinations == Combinations::Sum) {
            // The first term sets the component, each further one adds to it (code 3).
            const int dependent = e[static_cast<size_t>(d)];
            appendRow(out.rows, dependent, 0, terms[0].second, e[static_cast<size_t>(terms[0].first)], 0.0);
            for (size_t k = 1; k < terms.size(); ++k)
                appendRow(out.rows, dependent, 3, terms[k].second, e[static_cast<size_t>(terms[k].first)], 0.0);
        } else if (combinations == Combinations::Report) {
            out.messages << QStringLiteral("%1: a component follows several others and is left free.").arg(what);
        }
    }
}

Eigen::MatrixXd tensorBasis(const TensorRestriction& t)
{
    // The span of the allowed tensors: the ties' columns of the free components.
    std::vector<int> freeComponents;
    for (int k = 0; k < 6; ++k)
        if (t.isFree(k)) freeComponents.push_back(k);
    Eigen::MatrixXd b(6, freeComponents.size());
    for (size_t j = 0; j < freeComponents.size(); ++j)
        b.col(static_cast<Eigen::Index>(j)) = t.ties().col(freeComponents[j]);
    return b;
}

// Rows of the six moment parts (real components along the unit cell axes, then imaginary) of every magnetic
// site that its magnetic symmetry restricts: the moment lies in the image of the projection Apply makes
// (sitesymmetry::momentPartsProjection), a part held at zero is fixed, and a part that follows a
// combination of others (the phase factors of a table or of a superspace group mix the real and
// imaginary parts) is written as that sum.
// Spherical coordinates (r, theta, phi of the Cartesian moment, degrees) of the real and the imaginary
// part, each on what its site allows: no moment fixes r at 0; a line holds theta and phi at its direction
// (the side the moment lies on, r >= 0); a plane through z holds phi, the plane normal to z holds theta at
// 90. A plane otherwise, or a site whose symmetry ties the real part to the imaginary one, is said and left
// free: no row in these coordinates keeps it.
void appendSphericalRows(const MagMode& ph, int p, const QHash<QPair<int, QString>, int>& index,
                         ConstraintMatrix& out)
{
    static const QString parts[6] = {QStringLiteral("rm"),          QStringLiteral("r") + QChar(0x03B8),
                                     QStringLiteral("r") + QChar(0x03D5), QStringLiteral("im"),
                                     QStringLiteral("i") + QChar(0x03B8), QStringLiteral("i") + QChar(0x03D5)};
    Eigen::Matrix3d axes;
    for (int i = 0; i < 3; ++i)
        axes.col(i) = ph.realBasisVectors[static_cast<size_t>(i)].normalized();
    if (!axes.allFinite()) return;
    constexpr double degree = 3.14159265358979323846 / 180.0;
    for (size_t j = 0; j < ph.magneticSites.size(); ++j) {
        const int s = ph.magneticSites[j];
        if (s < 0 || static_cast<size_t>(s) >= ph.sites.size() || !ph.sites[static_cast<size_t>(s)]) continue;
        const AtomInfo& site = *ph.sites[static_cast<size_t>(s)];
        const QString m = QStringLiteral("M%1").arg(j + 1);
        std::vector<int> e;
        for (const QString& c : parts)
            e.push_back(index.value(qMakePair(p, m + c), -1));
        if (std::find(e.begin(), e.end(), -1) != e.end()) continue;
        Eigen::Matrix<double, 6, 6> P;
        if (!sitesymmetry::momentPartsProjection(ph, static_cast<int>(j), P)) continue;
        const QString what = QStringLiteral("Magnetic site %1 of phase %2 (moment)").arg(j + 1).arg(p + 1);
        if (P.topRightCorner<3, 3>().cwiseAbs().maxCoeff() > 1e-9 ||
            P.bottomLeftCorner<3, 3>().cwiseAbs().maxCoeff() > 1e-9) {
            out.messages << QStringLiteral("%1: its site ties the real part to the imaginary part, which spherical "
                                           "coordinates cannot hold; it is left free.")
                                .arg(what);
            continue;
        }
        for (int part = 0; part < 2; ++part) {
            const Eigen::Matrix3d block = axes * P.block<3, 3>(3 * part, 3 * part) * axes.inverse();
            const Eigen::Vector3d now = axes * (part == 0 ? site.momentReal : site.momentImag);
            const int r = e[std::size_t(3 * part)], theta = e[std::size_t(3 * part + 1)],
                      phi = e[std::size_t(3 * part + 2)];
            const auto hold = [&](int parameter, double value) { appendRow(out.rows, parameter, 0, 0.0, parameter, value); };
            Eigen::JacobiSVD<Eigen::Matrix3d> svd(block, Eigen::ComputeFullU);
            int rank = 0;
            for (int k = 0; k < 3; ++k)
                if (svd.singularValues()(k) > 1e-6) ++rank;
            if (rank == 0) {
                hold(r, 0.0);
            } else if (rank == 1) {
                Eigen::Vector3d d = svd.matrixU().col(0);
                if (d.dot(now) < 0) d = -d;
                const double t = std::acos(std::max(-1.0, std::min(1.0, d[2]))) / degree;
                const double f = std::hypot(d[0], d[1]) > 1e-9 ? std::atan2(d[1], d[0]) / degree : 0.0;
                hold(theta, t);
                hold(phi, f);
            } else if (rank == 2) {
                const Eigen::Vector3d n = svd.matrixU().col(2);
                if (std::abs(std::abs(n[2]) - 1) < 1e-9) {
                    hold(theta, 90.0);
                } else if (std::abs(n[2]) < 1e-9) {
                    // The plane holds z and the horizontal h normal to n: phi is that of h or of -h, the side
                    // the moment lies on.
                    Eigen::Vector3d h(-n[1], n[0], 0);
                    if (h.dot(now) < 0) h = -h;
                    hold(phi, std::atan2(h[1], h[0]) / degree);
                } else {
                    out.messages << QStringLiteral("%1: the plane its site allows is neither horizontal nor "
                                                   "vertical, which spherical coordinates cannot hold; it is "
                                                   "left free.")
                                        .arg(what);
                }
            }
        }
    }
}

void appendMomentRows(const MagMode& ph, int p, const QHash<QPair<int, QString>, int>& index,
                      ConstraintMatrix& out)
{
    // Where the site ties the moment to its conjugate, the site phase turns an allowed moment off its site:
    // it is held.
    for (size_t j = 0; j < ph.magneticSites.size(); ++j) {
        const int s = ph.magneticSites[j];
        if (s < 0 || static_cast<size_t>(s) >= ph.sites.size() || !ph.sites[static_cast<size_t>(s)]) continue;
        const int e = index.value(qMakePair(p, QStringLiteral("M%1ph").arg(j + 1)), -1);
        if (e >= 0 && !sitesymmetry::sitePhaseKeepsSite(ph, static_cast<int>(j)))
            appendRow(out.rows, e, 0, 0.0, e, ph.sites[static_cast<size_t>(s)]->phase);
    }
    if (ph.useBasisVectors) return;
    if (ph.sphericalCoordinates) {
        appendSphericalRows(ph, p, index, out);
        return;
    }
    for (size_t j = 0; j < ph.magneticSites.size(); ++j) {
        const int s = ph.magneticSites[j];
        if (s < 0 || static_cast<size_t>(s) >= ph.sites.size() || !ph.sites[static_cast<size_t>(s)]) continue;
        const QString m = QStringLiteral("M%1").arg(j + 1);
        std::vector<int> e;
        for (const char* c : {"rx", "ry", "rz", "ix", "iy", "iz"})
            e.push_back(index.value(qMakePair(p, m + QLatin1String(c)), -1));
        if (std::find(e.begin(), e.end(), -1) != e.end()) continue;
        Eigen::Matrix<double, 6, 6> P;
        if (!sitesymmetry::momentPartsProjection(ph, static_cast<int>(j), P)) continue;
        Eigen::JacobiSVD<Eigen::Matrix<double, 6, 6>> svd(P, Eigen::ComputeFullU);
        int rank = 0;
        for (int k = 0; k < 6; ++k)
            if (svd.singularValues()(k) > 1e-6) ++rank;
        if (rank == 6) continue;
        restrictionRows(
            svd.matrixU().leftCols(rank), {0, 1, 2, 3, 4, 5}, e, [](int) { return 0.0; },
            [](int, int, double) { return 0.0; },
            QStringLiteral("Magnetic site %1 of phase %2 (moment)").arg(j + 1).arg(p + 1), Combinations::Sum, out);
    }
}

} // namespace

void appendSiteRows(PhaseView phases, const ParameterVector& v, const LayoutOptions& o, ConstraintMatrix& out)
{
    QHash<QPair<int, QString>, int> index;
    for (size_t i = 0; i < v.entries.size(); ++i)
        index.insert(qMakePair(v.entries[i].phase, v.entries[i].name), static_cast<int>(i));
    const QChar chi(0x03C7);
    static const char* const comp[6] = {"11", "22", "33", "12", "13", "23"};
    const std::vector<int> tensorOrder{0, 1, 2, 5, 4, 3}; // the core's preference of free components

    for (size_t pi = 0; pi < phases.size(); ++pi) {
        const MagMode& ph = *phases[pi];
        const int p = static_cast<int>(pi);
        if (o.nuclear) {
            for (size_t s = 0; s < ph.sites.size(); ++s) {
                const AtomInfo* site = ph.sites[s];
                if (!site) continue;
                const QString a = QStringLiteral("A%1").arg(s + 1);
                std::vector<int> e;
                for (const char* c : {"x", "y", "z"})
                    e.push_back(index.value(qMakePair(p, a + QLatin1String(c)), -1));
                if (std::find(e.begin(), e.end(), -1) != e.end()) continue;
                const QString what = QStringLiteral("Site %1 of phase %2").arg(s + 1).arg(p + 1);
                // The site symmetry by which the cell generation merges the site's copies and Apply averages
                // its tensor: a site a few mÅ off a special position is on it. No operation at all (an empty
                // list) leaves the site free; a zero mean of the site's rotations fixes every coordinate.
                const std::vector<Eigen::Matrix3d> rotations =
                    sitesymmetry::siteRotations(ph, site->position);
                Eigen::Matrix3d P = Eigen::Matrix3d::Identity();
                if (!rotations.empty()) {
                    P.setZero();
                    for (const Eigen::Matrix3d& R : rotations)
                        P += R;
                    P /= double(rotations.size());
                }
                Eigen::JacobiSVD<Eigen::Matrix3d> svd(P, Eigen::ComputeFullU);
                int rank = 0;
                for (int k = 0; k < 3; ++k)
                    if (svd.singularValues()(k) > 1e-6) ++rank;
                const Eigen::Vector3d x0 = site->position;
                restrictionRows(
                    svd.matrixU().leftCols(rank), {0, 1, 2}, e, [&](int d) { return x0(d); },
                    [&](int d, int f, double f1) { return x0(d) - f1 * x0(f); }, what, Combinations::Report, out);
                if (!site->aniso) continue;
                std::vector<int> b;
                for (const char* c : comp)
                    b.push_back(index.value(qMakePair(p, a + QLatin1String("B") + QLatin1String(c)), -1));
                if (std::find(b.begin(), b.end(), -1) != b.end()) continue;
                restrictionRows(
                    tensorBasis(TensorRestriction::invariantUnder(rotations)), tensorOrder, b,
                    [](int) { return 0.0; }, [](int, int, double) { return 0.0; },
                    what + QStringLiteral(" (displacement)"), Combinations::Report, out);
            }
        }
        if (!ph.localSusceptibility) {
            appendMomentRows(ph, p, index, out);
            continue;
        }
        for (size_t j = 0; j < ph.magneticSites.size(); ++j) {
            const int s = ph.magneticSites[j];
            if (s < 0 || static_cast<size_t>(s) >= ph.sites.size() || !ph.sites[static_cast<size_t>(s)]) continue;
            const QString m = QStringLiteral("M%1").arg(j + 1) + chi;
            std::vector<int> c;
            for (const char* k : comp)
                c.push_back(index.value(qMakePair(p, m + QLatin1String(k)), -1));
            if (std::find(c.begin(), c.end(), -1) != c.end()) continue;
            // The operations of the table the cell generation turns the tensor by, as Apply averages it (the
            // space group's where the table generates none). In the local frame a component may follow a
            // combination of others (hexagonal cells); the refinement model ties those itself from the same
            // restriction, so they are not reported.
            const Eigen::Vector3d& position = ph.sites[static_cast<size_t>(s)]->position;
            TensorRestriction restriction;
            if (!sitesymmetry::localChiRestriction(ph, position, restriction))
                restriction = ph.localChiRestriction(position);
            restrictionRows(
                tensorBasis(restriction), tensorOrder, c, [](int) { return 0.0; },
                [](int, int, double) { return 0.0; },
                QStringLiteral("Magnetic site %1 of phase %2 (tensor)").arg(j + 1).arg(p + 1),
                Combinations::Quiet, out);
        }
    }
}

} // namespace fitparams
