// Bulk susceptibility of a phase, the displacement-tensor form of local susceptibility tensors and their
// site restrictions.
#include "magmode.h"

#include <Eigen/Eigenvalues>
#include <cmath>

namespace {

Eigen::Matrix3d unitColumns(const std::array<Eigen::Vector3d, 3>& v)
{
    Eigen::Matrix3d m;
    for (int i = 0; i < 3; ++i) {
        const double n = v[static_cast<size_t>(i)].norm();
        m.col(i) = n > 0.0 ? Eigen::Vector3d(v[static_cast<size_t>(i)] / n) : Eigen::Vector3d::Zero();
    }
    return m;
}

// Local susceptibility frame: x along a*, z along c, y = z x x.
Eigen::Matrix3d localFrame(const MagMode& p)
{
    Eigen::Matrix3d F;
    F.col(0) = unitColumns(p.reciprocalBasisVectors).col(0);
    F.col(2) = unitColumns(p.realBasisVectors).col(2);
    F.col(1) = F.col(2).cross(F.col(0));
    return F;
}

// X^-1 * F, or the zero matrix when X is singular (no cell yet).
Eigen::Matrix3d solveFrame(const Eigen::Matrix3d& X, const Eigen::Matrix3d& F)
{
    Eigen::FullPivLU<Eigen::Matrix3d> lu(X);
    if (!lu.isInvertible()) return Eigen::Matrix3d::Zero();
    return lu.inverse() * F;
}

// Local-frame components of a vector given in fractional coordinates: L = Fᵀ·[a b c]; zero without a cell.
Eigen::Matrix3d fractionalToLocal(const MagMode& p)
{
    Eigen::Matrix3d A;
    for (int i = 0; i < 3; ++i)
        A.col(i) = p.realBasisVectors[static_cast<size_t>(i)];
    return localFrame(p).transpose() * A;
}

Eigen::Matrix3d symmetricFromUpper(const Eigen::Matrix3d& m)
{
    Eigen::Matrix3d s = m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            s(i, j) = s(j, i);
    return s;
}

} // namespace

Eigen::Matrix3d MagMode::calcBulkChi() const
{
    Eigen::Matrix3d S = Eigen::Matrix3d::Zero();
    if (operators.empty()) return S; // no operations: nothing to average over
    const Eigen::Matrix3d G = solveFrame(unitColumns(realBasisVectors), localFrame(*this));
    Eigen::FullPivLU<Eigen::Matrix3d> lu(G);
    if (!lu.isInvertible()) return S;
    const Eigen::Matrix3d Ginv = lu.inverse();
    int previousEnd = 0;
    for (size_t j = 0; j < magneticSites.size(); ++j) {
        const int index = magneticSites[j];
        if (index < 0 || static_cast<size_t>(index) >= sites.size() || !sites[static_cast<size_t>(index)])
            continue;
        const AtomInfo& s = *sites[static_cast<size_t>(index)];
        const int n = j == 0 ? s.magneticCellAtomEnd : s.magneticCellAtomEnd - previousEnd;
        previousEnd = s.magneticCellAtomEnd;
        for (const Symmetry_operator& op : operators) {
            const Eigen::Matrix3d Q = Ginv * op.rotation * G;
            Eigen::FullPivLU<Eigen::Matrix3d> q(Q);
            if (!q.isInvertible()) continue;
            S += n * s.occupancy * (Q * *s.localChi * q.inverse());
        }
    }
    return S / static_cast<double>(operators.size());
}

Eigen::Matrix3d MagMode::localChi2ADP(const Eigen::Matrix3d& chi) const
{
    const Eigen::Matrix3d J = solveFrame(unitColumns(reciprocalBasisVectors), localFrame(*this));
    const Eigen::Matrix3d P = J.transpose() * (chi * chi) * J;
    const Eigen::Vector3d D(aStar, bStar, cStar);
    Eigen::Matrix3d out;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            out(i, j) = D[i] * D[j] * P(i, j);
    return symmetricFromUpper(out);
}

// The square root of a tensor with negative eigenvalues is not real; those eigenvalues (noise of a
// refined tensor) count as zero, so the result is always a real symmetric tensor.
Eigen::Matrix3d MagMode::ADP2localChi(const Eigen::Matrix3d& beta) const
{
    const Eigen::Matrix3d J = solveFrame(unitColumns(reciprocalBasisVectors), localFrame(*this));
    const Eigen::Vector3d D(aStar, bStar, cStar);
    Eigen::Matrix3d P = Eigen::Matrix3d::Zero();
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            P(i, j) = D[i] * D[j] != 0.0 ? beta(i, j) / (D[i] * D[j]) : 0.0;
    const Eigen::Matrix3d Y = J.transpose() * symmetricFromUpper(P) * J;
    if (!Y.allFinite()) return Eigen::Matrix3d::Zero();
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(0.5 * (Y + Y.transpose()));
    if (es.info() != Eigen::Success) return Eigen::Matrix3d::Zero();
    const Eigen::Vector3d roots = es.eigenvalues().cwiseMax(0.0).cwiseSqrt();
    return es.eigenvectors() * roots.asDiagonal() * es.eigenvectors().transpose();
}

// chi couples two axial vectors, whose determinant factors cancel, and both are odd under time reversal:
// every site operation acts on it as Q·chi·Qᵀ with its rotation in the local frame, Q = L·R·L⁻¹. Without a
// cell the local frame is unknown and the crystal-axis pattern is the best there is.
TensorRestriction MagMode::localChiRestriction(const Eigen::Vector3d& pos) const
{
    const std::vector<Eigen::Matrix3d> rotations = siteRotations(pos);
    const Eigen::Matrix3d L = fractionalToLocal(*this);
    Eigen::FullPivLU<Eigen::Matrix3d> lu(L);
    if (!lu.isInvertible()) return TensorRestriction::invariantUnder(rotations);
    const Eigen::Matrix3d Linv = lu.inverse();
    std::vector<Eigen::Matrix3d> local;
    local.reserve(rotations.size());
    for (const Eigen::Matrix3d& R : rotations)
        local.push_back(L * R * Linv);
    return TensorRestriction::invariantUnder(local);
}

// A named pattern holds along the crystal axes; the local-frame tensor chi = L·beta·Lᵀ obeys the same
// restriction carried by L (the local frame is aligned with the crystal axes only in orthogonal cells).
TensorRestriction MagMode::localChiRestriction(const AtomInfo& site) const
{
    const int code = site.betaConstraint;
    if (code == TensorRestriction::unnamedCode) return localChiRestriction(site.position);
    const TensorRestriction pattern = TensorRestriction::ofCode(code);
    const Eigen::Matrix3d L = fractionalToLocal(*this);
    if (pattern.freeCount() == 6 || !Eigen::FullPivLU<Eigen::Matrix3d>(L).isInvertible()) return pattern;
    return pattern.transformed(L);
}
