// Sites of a lowered symmetry: each old site split into the sites that the new operations need.
#include "cell_moments.h"
#include "magmode.h"
#include "moment_coefficients.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"
#include "unit_axes.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

size_t countGenerated(std::vector<AtomInfo>& chosen, MagMode* phase)
{
    std::vector<AtomInfo*> pointers;
    pointers.reserve(chosen.size());
    for (AtomInfo& a : chosen)
        pointers.push_back(&a);
    return gencell2(pointers, phase).size();
}

double angle(const Eigen::Vector3d& u, const Eigen::Vector3d& v)
{
    const double c = u.dot(v) / (u.norm() * v.norm());
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / 3.141592653589793;
}

// The local susceptibility frame of a cell (columns a, b, c in some Cartesian frame): x along a*, z along c,
// as columns in that frame; empty (zero) for a cell with no volume.
Eigen::Matrix3d localFrameOf(const Eigen::Matrix3d& cell)
{
    Eigen::Matrix3d F = Eigen::Matrix3d::Zero();
    const Eigen::Vector3d aStar = cell.col(1).cross(cell.col(2));
    if (!(aStar.norm() > 0) || !(cell.col(2).norm() > 0) || !(std::abs(cell.determinant()) > 0)) return F;
    F.col(0) = aStar.normalized();
    F.col(2) = cell.col(2).normalized();
    F.col(1) = F.col(2).cross(F.col(0));
    return F;
}

Eigen::Matrix3d columns(const std::array<Eigen::Vector3d, 3>& v)
{
    Eigen::Matrix3d m;
    for (int i = 0; i < 3; ++i)
        m.col(i) = v[std::size_t(i)];
    return m;
}

// What else the phase gives in the axes of its cell, written in new axes (x_old = P x_new + p): domain
// operations act on positions (P^-1 R P, translation P^-1 (R p + t - p)), twins on reflection indices
// (h_new = P^T h: P^T R P^-T), basis vectors have components along the unit cell axes as moments do, and
// local susceptibilities and the applied field are given in the local frame (x along a*, z along c), which
// turns with the axes.
void intoNewAxes(MagMode& phase, std::vector<AtomInfo>& sites, const Eigen::Matrix3d& P,
                 const Eigen::Vector3d& p, const Eigen::Vector3d& oldLengths, const Eigen::Matrix3d& oldFrame,
                 const Eigen::Matrix3d& newFrame)
{
    Eigen::FullPivLU<Eigen::Matrix3d> lu(P);
    if (!lu.isInvertible()) return;
    const Eigen::Matrix3d Pi = lu.inverse();
    cellmoments::turnDomainsAndTwins(phase, Symmetry_operator(P, p, 1));
    const Eigen::Vector3d newLengths(phase.realBasisVectors[0].norm(), phase.realBasisVectors[1].norm(),
                                     phase.realBasisVectors[2].norm());
    if (oldLengths.minCoeff() > 0 && newLengths.minCoeff() > 0) {
        const Eigen::Matrix3d map = newLengths.asDiagonal() * Pi * oldLengths.cwiseInverse().asDiagonal();
        for (Eigen::MatrixXd& B : phase.basisVectors)
            for (Eigen::Index r = 0; r < B.rows() && B.cols() >= 6; ++r) {
                B.row(r).head<3>() = (map * B.row(r).head<3>().transpose()).transpose();
                B.row(r).segment<3>(3) = (map * B.row(r).segment<3>(3).transpose()).transpose();
            }
    }
    if (oldFrame.isZero() || newFrame.isZero()) return;
    const Eigen::Matrix3d L = newFrame.transpose() * oldFrame;
    for (AtomInfo& s : sites) {
        const Eigen::Matrix3d chi = L * *s.localChi * L.transpose();
        s.localChi = Eigen::Matrix3d(0.5 * (chi + chi.transpose()));
    }
    phase.appliedField = L * phase.appliedField;
}

// The position parts of the operations the phase's operator table generates, translations modulo the
// lattice: the table's rows closed under products, at most a few thousand; empty where the rows do not close
// within that (the table is then taken to reach everywhere).
std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> tableGroupOf(const MagMode& p)
{
    using Op = std::pair<Eigen::Matrix3d, Eigen::Vector3d>;
    const std::size_t n = std::min(p.operatorRotations.size(), p.operatorTranslations.size());
    const auto reduced = [](Eigen::Vector3d t) {
        t -= t.array().floor().matrix();
        for (int i = 0; i < 3; ++i)
            if (t[i] > 1 - 1e-6) t[i] = 0;
        return t;
    };
    const auto same = [](const Op& a, const Op& b) {
        Eigen::Vector3d d = a.second - b.second;
        d -= d.array().round().matrix();
        return (a.first - b.first).cwiseAbs().maxCoeff() < 1e-6 && d.cwiseAbs().maxCoeff() < 1e-6;
    };
    std::vector<Op> group{{Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()}};
    const auto add = [&](const Op& o) {
        if (!o.first.allFinite() || !o.second.allFinite()) return;
        for (const Op& g : group)
            if (same(g, o)) return;
        group.push_back(o);
    };
    for (std::size_t o = 0; o < n; ++o)
        add({p.operatorRotations[o], reduced(p.operatorTranslations[o])});
    constexpr std::size_t kLimit = 4096;
    for (std::size_t i = 0; i < group.size(); ++i)
        for (std::size_t j = 0; j < group.size() && group.size() <= kLimit; ++j) {
            const Op a = group[i], b = group[j];
            add({a.first * b.first, reduced(a.first * b.second + a.second)});
        }
    if (group.size() > kLimit) group.clear();
    return group;
}

} // namespace

std::vector<AtomInfo> MagMode::createSplitSites(std::vector<Symmetry_operator> ops, bool recomputeCell,
                                                bool transformPositions, int maxSites)
{
    std::vector<AtomInfo> result;
    std::vector<int> newMagneticSites;
    // Each magnetic copy keeps its site's irrep of each component.
    std::vector<Eigen::Matrix<int, 1, 6>> newIrreps;
    const auto irrepsOfSite = [this](size_t i) {
        Eigen::Matrix<int, 1, 6> row = Eigen::Matrix<int, 1, 6>::Zero();
        const auto at = std::find(magneticSites.begin(), magneticSites.end(), static_cast<int>(i));
        const Eigen::Index j = at - magneticSites.begin();
        if (at != magneticSites.end() && j < irrepOfComponent.rows() && irrepOfComponent.cols() == 6)
            row = irrepOfComponent.row(j);
        return row;
    };
    std::vector<bool> show;
    std::vector<RgbaColor> colors;
    std::vector<int> atomScale;
    std::vector<double> spinScale;
    // A site without display entries (lists shorter than the site list) gets the defaults of a new row.
    auto copyPlotOptions = [&](size_t i) {
        show.push_back(i < plotControls.show.size() ? static_cast<bool>(plotControls.show[i]) : true);
        colors.push_back(i < plotControls.colors.size() ? plotControls.colors[i] : RgbaColor());
        atomScale.push_back(i < plotControls.atomScale.size() ? plotControls.atomScale[i] : 10);
        spinScale.push_back(i < plotControls.spinScale.size() ? plotControls.spinScale[i] : 1.0);
    };

    // A copy made by an operation carries that operation's image of the moment (an axial vector, turned by
    // time reversal); coefficients of basis vectors and local susceptibilities are not moments to turn.
    const bool rotatesMoments = !useBasisVectors && !localSusceptibility;
    // A copy brought into the cell lies a lattice translation L from the operation's image and carries
    // exp(2 pi i k.L) more; where the positions move into new axes k is not yet in them.
    const auto shiftOf = [this, transformPositions](const AtomInfo& t, const Eigen::Vector3d& image) {
        const Eigen::Vector3d L = (t.position - image).array().round().matrix();
        return momentcoefficients::turnFactor(transformPositions ? 0.0 : propagationVector.dot(L));
    };
    // The row of the phase's own operator table that holds operation O (translations modulo the lattice),
    // -1 where there is none. Its moment matrix carries the table's primes, which O need not; with two irreps
    // the moment has two parts, and a magnetic or superspace group has no table.
    const auto tableRow = [this](const Symmetry_operator& O) {
        const std::size_t n = std::min({operatorRotations.size(), operatorTranslations.size(),
                                        operatorMomentMatrices.size(), operatorPhases.size()});
        if (numberOfIrreps == 2 || useMSG || useMSSG) return -1;
        for (std::size_t o = 0; o < n; ++o) {
            Eigen::Vector3d d = operatorTranslations[o] - O.translation;
            d -= d.array().round().matrix();
            if ((operatorRotations[o] - O.rotation).cwiseAbs().maxCoeff() < 1e-6 && d.cwiseAbs().maxCoeff() < 1e-6)
                return int(o);
        }
        return -1;
    };
    // A plain group's moments come from its operator table alone: an atom that no operation the table
    // generates carries the site onto (the other atoms of the orbit under an identity-only table) has none.
    const std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> tableGroup =
        useMSG || useMSSG ? std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>>() : tableGroupOf(*this);
    const auto tableReaches = [this, &tableGroup](const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
        if (useMSG || useMSSG || tableGroup.empty()) return true;
        for (const auto& g : tableGroup) {
            Eigen::Vector3d d = g.first * from + g.second - to;
            d -= d.array().round().matrix();
            if (d.cwiseAbs().maxCoeff() < 1e-5) return true;
        }
        return false;
    };
    // What O does to a moment along the unit cell axes: the table's moment matrix and phase where the table
    // holds O and O keeps k, none where the table carries the site nowhere near the copy, det(R) R reversed
    // by O's time reversal otherwise; `image` becomes the image of the operation the matrix belongs to, from
    // which the copy's lattice translation counts.
    const auto momentAction = [this, &tableRow, &tableReaches](const Symmetry_operator& O,
                                                               Eigen::Vector3d& image,
                                                               const Eigen::Vector3d& from) {
        const Eigen::Vector3d lengths(realBasisVectors[0].norm(), realBasisVectors[1].norm(),
                                      realBasisVectors[2].norm());
        const int row = tableRow(O);
        const Eigen::Vector3d turnedK = O.rotation.transpose() * propagationVector - propagationVector;
        if (row >= 0 && (turnedK - turnedK.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6) {
            const std::size_t o = std::size_t(row);
            image += operatorTranslations[o] - O.translation;
            return Eigen::Matrix3cd(momentcoefficients::turnFactor(operatorPhases[o]) *
                                    onUnitAxes(operatorMomentMatrices[o], lengths).cast<std::complex<double>>());
        }
        if (!tableReaches(from, image)) return Eigen::Matrix3cd(Eigen::Matrix3cd::Zero());
        const double sign = (O.rotation.determinant() < 0 ? -1.0 : 1.0) * (O.timeReversal < 0 ? -1.0 : 1.0);
        return Eigen::Matrix3cd((sign * onUnitAxes(O.rotation, lengths)).cast<std::complex<double>>());
    };
    // The components lie along the unit cell axes in every representation (spherical coordinates are only
    // how the rows show them).
    const auto rotateMoment = [this, &shiftOf, &momentAction](AtomInfo& t, const Symmetry_operator& O,
                                                              Eigen::Vector3d image,
                                                              const Eigen::Vector3d& from) {
        if (!(Eigen::Vector3d(realBasisVectors[0].norm(), realBasisVectors[1].norm(), realBasisVectors[2].norm())
                  .minCoeff() > 0))
            return;
        const Eigen::Matrix3cd U = momentAction(O, image, from);
        const Eigen::Vector3cd m =
            U * (shiftOf(t, image) * (t.momentReal.cast<std::complex<double>>() +
                                      std::complex<double>(0, 1) * t.momentImag.cast<std::complex<double>>()));
        t.momentReal = m.real();
        t.momentImag = m.imag();
    };
    const Symmetry_operator toNew = sgTransformation.inverse();
    // beta holds the exponent's coefficients, exp(-h.beta h): an atom at R x + t has R beta R^T, and new axes
    // (h' = P^T h) give P^-1 beta P^-T. Where only the positions move the cell stays, and so does the tensor.
    const bool axesChange = recomputeCell && transformPositions;
    const auto turned = [](const Eigen::Matrix3d& R, const Eigen::Matrix3d& beta) {
        const Eigen::Matrix3d b = R * beta * R.transpose();
        return Eigen::Matrix3d(0.5 * (b + b.transpose()));
    };
    // chi, in the local frame, couples two axial vectors: a copy at R x + t holds Q chi Q^-1 with R written
    // in that frame (the magnetic cell turns it so), whatever the time reversal.
    const Eigen::Matrix3d oldCell = columns(realBasisVectors);
    const Eigen::Matrix3d oldFrame = localFrameOf(oldCell);
    const bool framed = oldFrame.allFinite() && !oldFrame.isZero() && std::abs(oldCell.determinant()) > 0;
    const auto turnedChi = [&](const Eigen::Matrix3d& R, const Eigen::Matrix3d& chi) {
        if (!framed) return chi;
        const Eigen::Matrix3d Q = oldFrame.transpose() * oldCell * R * oldCell.inverse() * oldFrame;
        const Eigen::Matrix3d c = Q * chi * Q.inverse();
        return Eigen::Matrix3d(0.5 * (c + c.transpose()));
    };
    // Each magnetic row keeps its basis vectors; a copy's are their image under its operation, as a moment's.
    std::vector<Eigen::MatrixXd> newBasisVectors;
    const auto vectorsOf = [this](size_t site) {
        const auto at = std::find(magneticSites.begin(), magneticSites.end(), int(site));
        const size_t row = size_t(at - magneticSites.begin());
        return at != magneticSites.end() && row < basisVectors.size() ? basisVectors[row]
                                                                      : Eigen::MatrixXd(0, 6);
    };
    const auto turnedVectors = [this, &momentAction, &shiftOf](Eigen::MatrixXd B, const Symmetry_operator& O,
                                                               const AtomInfo& t, Eigen::Vector3d image,
                                                               const Eigen::Vector3d& from) {
        const Eigen::Vector3d lengths(realBasisVectors[0].norm(), realBasisVectors[1].norm(),
                                      realBasisVectors[2].norm());
        if (!(lengths.minCoeff() > 0) || B.cols() < 6) return B;
        const Eigen::Matrix3cd U = momentAction(O, image, from);
        const std::complex<double> f = shiftOf(t, image);
        for (Eigen::Index r = 0; r < B.rows(); ++r) {
            const Eigen::Vector3cd v = U * (f * (B.row(r).head<3>().transpose().cast<std::complex<double>>() +
                                                 std::complex<double>(0, 1) *
                                                     B.row(r).segment<3>(3).transpose().cast<std::complex<double>>()));
            B.row(r).head<3>() = v.real().transpose();
            B.row(r).segment<3>(3) = v.imag().transpose();
        }
        return B;
    };
    for (size_t i = 0; i < sites.size(); ++i) {
        const AtomInfo* S = sites[i];
        if (!S) continue;
        AtomInfo s = *S;
        const Eigen::MatrixXd vectors = vectorsOf(i);
        if (transformPositions) {
            s.position = toNew * S->position;
            bringToCell(s.position);
        }
        if (axesChange) s.Baniso = turned(toNew.rotation, *S->Baniso);
        result.push_back(s);
        const Eigen::Matrix<int, 1, 6> irrepsHere = irrepsOfSite(i);
        if (S->hasMagneticFormFactor) {
            newMagneticSites.push_back(static_cast<int>(result.size()) - 1);
            newIrreps.push_back(irrepsHere);
            newBasisVectors.push_back(vectors);
        }
        copyPlotOptions(i);

        std::vector<AtomInfo> chosen{s};
        size_t count = countGenerated(chosen, this);
        for (const Symmetry_operator& O : ops) {
            AtomInfo t = s;
            t.position = O * s.position;
            const Eigen::Vector3d image = t.position;
            bringToCell(t.position);
            t.Baniso = turned(O.rotation, *s.Baniso);
            t.localChi = turnedChi(O.rotation, *s.localChi);
            if (rotatesMoments) rotateMoment(t, O, image, s.position);
            chosen.push_back(t);
            const size_t n = countGenerated(chosen, this);
            if (n > count) {
                count = n;
                result.push_back(t);
                if (S->hasMagneticFormFactor) {
                    newMagneticSites.push_back(static_cast<int>(result.size()) - 1);
                    newIrreps.push_back(irrepsHere);
                    newBasisVectors.push_back(turnedVectors(vectors, O, t, image, s.position));
                }
                copyPlotOptions(i);
            } else {
                chosen.pop_back();
            }
            if (maxSites >= 0 && chosen.size() == static_cast<size_t>(maxSites)) break;
        }
    }

    basisVectors = newBasisVectors;
    if (recomputeCell) {
        const Eigen::Matrix3d& R = sgTransformation.rotation;
        const Eigen::Vector3d& A = realBasisVectors[0];
        const Eigen::Vector3d& B = realBasisVectors[1];
        const Eigen::Vector3d& C = realBasisVectors[2];
        const Eigen::Vector3d a1 = R(0, 0) * A + R(1, 0) * B + R(2, 0) * C;
        const Eigen::Vector3d b1 = R(0, 1) * A + R(1, 1) * B + R(2, 1) * C;
        const Eigen::Vector3d c1 = R(0, 2) * A + R(1, 2) * B + R(2, 2) * C;
        const Eigen::Vector3d oldLengths(A.norm(), B.norm(), C.norm());
        setCell(a1.norm(), b1.norm(), c1.norm(), angle(b1, c1), angle(a1, c1), angle(a1, b1));
        if (axesChange) {
            Eigen::Matrix3d newCell;
            newCell << a1, b1, c1;
            intoNewAxes(*this, result, R, sgTransformation.translation, oldLengths, oldFrame,
                        localFrameOf(newCell));
        }
        QString system;
        if (useMSG)
            system = magneticSpaceGroup.system;
        else if (useMSSG)
            system = magneticSuperSpaceGroup.basicGroup.system;
        else
            system = SpaceGroupSymbols().getSystem(spaceGroup, R);
        crystalSystem = system;
        propagationVectorSystem = system;
    }

    magneticSites = newMagneticSites;
    if (irrepOfComponent.rows() > 0) {
        irrepOfComponent = Eigen::MatrixXi::Zero(static_cast<Eigen::Index>(newIrreps.size()), 6);
        for (size_t j = 0; j < newIrreps.size(); ++j)
            irrepOfComponent.row(static_cast<Eigen::Index>(j)) = newIrreps[j];
    }
    plotControls.show = show;
    plotControls.colors = colors;
    plotControls.atomScale = atomScale;
    plotControls.spinScale = spinScale;
    // The caller replaces the site objects with the result; the added entries are empty until then.
    if (result.size() > sites.size()) sites.resize(result.size(), nullptr);
    return result;
}
