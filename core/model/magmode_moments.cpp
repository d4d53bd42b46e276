// Site moments from their parameters, the propagated uncertainty of the moment magnitude and the tool
// tips of the moment-parameter fields.
#include "magmode.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace {

using cd = std::complex<double>;
const double kTwoPi = 2.0 * 3.141592653589793;

cd phaseFactor(double turns)
{
    return std::exp(cd(0.0, kTwoPi * turns));
}

const AtomInfo* siteOf(const MagMode& p, int row)
{
    if (row < 0 || static_cast<size_t>(row) >= p.magneticSites.size()) return nullptr;
    const int index = p.magneticSites[static_cast<size_t>(row)];
    if (index < 0 || static_cast<size_t>(index) >= p.sites.size()) return nullptr;
    return p.sites[static_cast<size_t>(index)];
}

double operatorPhase(const MagMode& p, size_t i)
{
    return i < p.operatorPhases.size() ? p.operatorPhases[i] : 0.0;
}

// Phase of parameter slot k: that of the first irrep's block, or of the second's for a slot the irrep
// table gives to the second irrep.
double slotPhase(const MagMode& p, int row, int k)
{
    const Eigen::MatrixXi& m = p.irrepOfComponent;
    const bool second = row >= 0 && k >= 0 && row < m.rows() && k < m.cols() && m(row, k) != 0;
    return second ? operatorPhase(p, p.operatorRotations.size() / 2) : operatorPhase(p, 0);
}

Eigen::Matrix3d unitAxes(const MagMode& p)
{
    Eigen::Matrix3d A;
    for (int i = 0; i < 3; ++i) {
        const double n = p.realBasisVectors[static_cast<size_t>(i)].norm();
        A.col(i) = n > 0.0 ? Eigen::Vector3d(p.realBasisVectors[static_cast<size_t>(i)] / n)
                           : Eigen::Vector3d::Zero();
    }
    return A;
}

// One selected basis vector of the representation analysis with its irrep.
struct IrrepBasisVector
{
    int irrep;
    Eigen::Vector3cd vector;
};

// Selected irreps in ascending order, the first atom of the site's orbit, its selected vectors in order.
std::vector<IrrepBasisVector> irrepsBasis(const MagMode& p, int row)
{
    std::vector<IrrepBasisVector> out;
    if (row < 0) return out;
    const Irreps& ir = p.irreps;
    const size_t j = static_cast<size_t>(row);
    for (size_t u = 0; u < ir.basisVectors.size(); ++u) {
        if (!ir.selectedIrreps.value(static_cast<int>(u), false)) continue;
        if (j >= ir.basisVectors[u].size() || ir.basisVectors[u][j].empty()) continue;
        if (u >= ir.basisVectorFlags.size() || j >= ir.basisVectorFlags[u].size() ||
            ir.basisVectorFlags[u][j].empty())
            continue;
        const auto& vectors = ir.basisVectors[u][j][0];
        const auto& flags = ir.basisVectorFlags[u][j][0];
        for (size_t v = 0; v < vectors.size() && v < flags.size(); ++v)
            if (flags[v]) out.push_back({static_cast<int>(u), vectors[v]});
    }
    return out;
}

// Basis-vector matrix of a site: rows are basis vectors, columns Re x, Re y, Re z, Im x, Im y, Im z.
Eigen::MatrixXd basisMatrix(const MagMode& p, int row, bool fromIrreps)
{
    if (fromIrreps) {
        const std::vector<IrrepBasisVector> list = irrepsBasis(p, row);
        Eigen::MatrixXd B(static_cast<Eigen::Index>(list.size()), 6);
        for (size_t i = 0; i < list.size(); ++i) {
            const Eigen::Index r = static_cast<Eigen::Index>(i);
            B.row(r).head<3>() = list[i].vector.real().transpose();
            B.row(r).tail<3>() = list[i].vector.imag().transpose();
        }
        return B;
    }
    const std::vector<Eigen::MatrixXd>& lists = (p.useMSG || p.useMSSG) ? p.msgBasisVectors : p.basisVectors;
    if (row < 0 || static_cast<size_t>(row) >= lists.size()) return Eigen::MatrixXd(0, 6);
    const Eigen::MatrixXd& stored = lists[static_cast<size_t>(row)];
    // A matrix with fewer than six columns is read as if the missing components were zero.
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(stored.rows(), 6);
    const Eigen::Index cols = std::min<Eigen::Index>(stored.cols(), 6);
    B.leftCols(cols) = stored.leftCols(cols);
    return B;
}

Eigen::Vector3cd basisVector(const Eigen::MatrixXd& B, Eigen::Index i)
{
    return Eigen::Vector3cd(cd(B(i, 0), B(i, 3)), cd(B(i, 1), B(i, 4)), cd(B(i, 2), B(i, 5)));
}

// Coefficient of basis-vector row i: the six parameter slots; rows beyond the sixth have no parameter.
double coefficient(const Eigen::Matrix<double, 6, 1>& slots, Eigen::Index i)
{
    return i < 6 ? slots[i] : 0.0;
}

QString componentText(const Eigen::MatrixXd& B, Eigen::Index i)
{
    // Nearest hundredth, halves away from zero; + 0.0 turns a negative zero into a plain zero.
    auto r = [](double x) { return std::round(x * 100.0) / 100.0 + 0.0; };
    return QStringLiteral("(%1 %2 %3) + i(%4 %5 %6)")
        .arg(r(B(i, 0)), 0, 'g', 6)
        .arg(r(B(i, 1)), 0, 'g', 6)
        .arg(r(B(i, 2)), 0, 'g', 6)
        .arg(r(B(i, 3)), 0, 'g', 6)
        .arg(r(B(i, 4)), 0, 'g', 6)
        .arg(r(B(i, 5)), 0, 'g', 6);
}

} // namespace

void MagMode::calcMoment(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= magneticSites.size()) return;
    const int index = magneticSites[static_cast<size_t>(row)];
    if (index < 0 || static_cast<size_t>(index) >= sites.size() || !sites[static_cast<size_t>(index)]) return;
    AtomInfo& s = *sites[static_cast<size_t>(index)];
    const double phi0 = operatorPhase(*this, 0);

    if (localSusceptibility) {
        Eigen::Matrix3d F;
        const Eigen::Vector3d& as = reciprocalBasisVectors[0];
        F.col(0) = as.norm() > 0.0 ? Eigen::Vector3d(as.normalized()) : Eigen::Vector3d::Zero();
        F.col(2) = unitAxes(*this).col(2);
        F.col(1) = F.col(2).cross(F.col(0));
        Eigen::FullPivLU<Eigen::Matrix3d> lu(unitAxes(*this));
        // Without a cell (or with a degenerate one) no direction is defined: the moment stays zero.
        const Eigen::Vector3d m = lu.isInvertible()
                                      ? Eigen::Vector3d(lu.inverse() * F * (*s.localChi * appliedField))
                                      : Eigen::Vector3d::Zero();
        s.moment = m.cast<cd>();
        s.totalPhase = 0.0;
        return;
    }
    const cd site = phaseFactor(s.phase);
    // The phases of two irreps belong to the operator table; a magnetic group has none for them.
    const bool perSlot = numberOfIrreps == 2 && !useMSG && !useMSSG;
    if (!useBasisVectors) {
        for (int c = 0; c < 3; ++c) {
            if (perSlot)
                s.moment[c] = site * (s.momentReal[c] * phaseFactor(slotPhase(*this, row, c)) +
                                      cd(0.0, s.momentImag[c]) * phaseFactor(slotPhase(*this, row, c + 3)));
            else
                s.moment[c] = cd(s.momentReal[c], s.momentImag[c]) * site * phaseFactor(phi0);
        }
        s.totalPhase = phi0 + s.phase;
        return;
    }
    if (useIrrepsBasisVectors) return; // the magnetic cell generation forms these moments

    const Eigen::MatrixXd B = basisMatrix(*this, row, false);
    Eigen::Matrix<double, 6, 1> slots;
    slots << s.momentReal, s.momentImag;
    s.basisVectorTerms = Eigen::MatrixXcd::Zero(B.rows(), 3);
    for (Eigen::Index i = 0; i < B.rows(); ++i) {
        const double slot = perSlot ? slotPhase(*this, row, static_cast<int>(i)) : phi0;
        s.basisVectorTerms.row(i) =
            (coefficient(slots, i) * basisVector(B, i) * site * phaseFactor(slot)).transpose();
    }
    s.moment = B.rows() > 0 ? Eigen::Vector3cd(s.basisVectorTerms.colwise().sum().transpose())
                            : Eigen::Vector3cd::Zero();
    s.totalPhase = phi0 + s.phase;
}

// The magnitude is that of the real part of the moment in Cartesian components. The six parameters are
// carried through the derivative of that Cartesian vector (cell-axis components mapped with the unit
// axes first, so oblique cells and basis vectors that tie components together come out right). The phase
// uncertainty is counted as a turn of each complex component by 2 pi sigma, with the component's full
// length, and carried the same way.
void MagMode::calcMomentError(int row, int col, ErrorPos fit, QString& text) const
{
    text.clear();
    const AtomInfo* s = siteOf(*this, row);
    if (!s || col < 0) return;
    const Eigen::Index c0 = col;
    if (fit.values.size() < c0 + 7 || fit.errors.size() < c0 + 7) return;

    Eigen::Matrix<double, 6, 1> p, sigma;
    for (int k = 0; k < 6; ++k) {
        p[k] = fit.values[c0 + k];
        sigma[k] = fit.errors[c0 + k];
    }
    const double phi = fit.values[c0 + 6];
    const double phaseTerm = kTwoPi * fit.errors[c0 + 6];
    const double phi0 = operatorPhase(*this, 0);

    // J: derivatives of the real cell-axis components by the six parameters; turn: length of each complex
    // component that the phase uncertainty turns.
    Eigen::Matrix<double, 3, 6> J = Eigen::Matrix<double, 3, 6>::Zero();
    Eigen::Vector3d turn;
    if (!useBasisVectors) {
        const bool two = numberOfIrreps == 2 && !useMSG && !useMSSG;
        for (int c = 0; c < 3; ++c) {
            const double thetaR = phi + (two ? slotPhase(*this, row, c) : phi0);
            const double thetaI = phi + (two ? slotPhase(*this, row, c + 3) : phi0);
            J(c, c) = std::cos(kTwoPi * thetaR);
            J(c, c + 3) = -std::sin(kTwoPi * thetaI);
            turn[c] = std::abs(p[c] * phaseFactor(thetaR) + cd(0.0, p[c + 3]) * phaseFactor(thetaI));
        }
    } else {
        const Eigen::MatrixXd B = basisMatrix(*this, row, useIrrepsBasisVectors);
        const bool perSlot = numberOfIrreps == 2 && !useMSG && !useMSSG;
        Eigen::Matrix<double, 6, 1> S = Eigen::Matrix<double, 6, 1>::Zero();
        for (Eigen::Index i = 0; i < B.rows() && i < 6; ++i) {
            const double theta = phi + (perSlot ? slotPhase(*this, row, static_cast<int>(i)) : phi0);
            J.col(i) = (basisVector(B, i) * phaseFactor(theta)).real();
            S += p[i] * B.row(i).transpose();
        }
        auto theta = [&](int k) { return phi + (perSlot ? slotPhase(*this, row, k) : phi0); };
        for (int c = 0; c < 3; ++c)
            turn[c] = std::abs(S[c] * phaseFactor(theta(c)) + cd(0.0, S[c + 3]) * phaseFactor(theta(c + 3)));
    }

    const Eigen::Matrix3d A = unitAxes(*this);
    const Eigen::Vector3d M = A * s->moment.real();
    const double magnitude = M.norm();
    const Eigen::Matrix<double, 3, 6> G = A * J; // Cartesian derivatives
    const Eigen::Vector3d phaseDelta = phaseTerm * turn;
    // The six parameters' covariance as the fit gave it (correlated components, basis-vector
    // coefficients), the phase counted on its own.
    std::vector<Eigen::Index> entries;
    for (int k = 0; k < 6; ++k)
        entries.push_back(c0 + k);
    const Eigen::MatrixXd C = fit.covarianceOf(entries);
    const Eigen::Matrix3d cartesianCovariance = G * C * G.transpose();
    double variance = 0.0;
    if (magnitude > 1e-12) {
        const Eigen::Vector3d unit = M / magnitude;
        variance += unit.dot(cartesianCovariance * unit);
        variance += phaseDelta.cwiseProduct(A.transpose() * unit).squaredNorm();
    } else {
        // At zero length the magnitude has no gradient; its spread is then the root mean square length of
        // the error vector, the trace of its covariance.
        variance += cartesianCovariance.trace();
        for (int c = 0; c < 3; ++c)
            variance += std::pow(phaseDelta[c], 2) * A.col(c).squaredNorm();
    }

    // A parameter without a finite uncertainty leaves the magnitude's undefined, not hidden.
    const bool refined = !(sigma.norm() <= 1e-6);
    const double error = std::isfinite(variance) ? std::sqrt(std::max(variance, 0.0))
                                                 : std::numeric_limits<double>::quiet_NaN();
    text = ErrorPos::valueText(magnitude, error, refined) + QStringLiteral(" ") + QChar(0x03BC) +
           QStringLiteral("<sub>B</sub>");
}

QStringList MagMode::getMomentToolTips(int row) const
{
    QStringList tips;
    if (useBasisVectors) {
        if (useIrrepsBasisVectors) {
            const std::vector<IrrepBasisVector> list = irrepsBasis(*this, row);
            for (size_t n = 0; n < list.size(); ++n) {
                Eigen::MatrixXd B(1, 6);
                B.row(0).head<3>() = list[n].vector.real().transpose();
                B.row(0).tail<3>() = list[n].vector.imag().transpose();
                tips << QChar(0x0393) + QString::number(list[n].irrep + 1) + QStringLiteral(" BV") +
                            QString::number(n + 1) + QStringLiteral(": ") + componentText(B, 0);
            }
        } else {
            const Eigen::MatrixXd B = basisMatrix(*this, row, false);
            for (Eigen::Index k = 0; k < B.rows(); ++k)
                tips << QStringLiteral("BV") + QString::number(k + 1) + QStringLiteral(": ") +
                            componentText(B, k);
        }
    }
    while (tips.size() < 6)
        tips << QString();
    return tips;
}
