// Sites of a lowered symmetry: each old site split into the sites that the new operations need.
#include "magmode.h"
#include "moment_coefficients.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"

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
    const auto rotateMoment = [this, transformPositions](AtomInfo& t, const Symmetry_operator& O,
                                                         const Eigen::Vector3d& image) {
        const Eigen::Vector3d L = (t.position - image).array().round().matrix();
        const double turns = transformPositions ? 0.0 : propagationVector.dot(L);
        const std::complex<double> f = momentcoefficients::turnFactor(turns);
        const Eigen::Vector3d re0 = sphericalCoordinates ? sph2xyz(t.momentReal) : t.momentReal;
        const Eigen::Vector3d im0 = sphericalCoordinates ? sph2xyz(t.momentImag) : t.momentImag;
        const Eigen::Vector3d re = f.real() * re0 - f.imag() * im0;
        const Eigen::Vector3d im = f.imag() * re0 + f.real() * im0;
        const double sign = (O.rotation.determinant() < 0 ? -1.0 : 1.0) * (O.timeReversal < 0 ? -1.0 : 1.0);
        // The components lie along the unit cell axes; the rotation acts on lattice components.
        const Eigen::Vector3d lengths(realBasisVectors[0].norm(), realBasisVectors[1].norm(),
                                      realBasisVectors[2].norm());
        if (!(lengths.minCoeff() > 0)) return;
        const Eigen::Matrix3d turn =
            sign * lengths.asDiagonal() * O.rotation * lengths.cwiseInverse().asDiagonal();
        t.momentReal = sphericalCoordinates ? xyz2sph(turn * re) : Eigen::Vector3d(turn * re);
        t.momentImag = sphericalCoordinates ? xyz2sph(turn * im) : Eigen::Vector3d(turn * im);
    };
    const Symmetry_operator toNew = sgTransformation.inverse();
    // beta holds the exponent's coefficients, exp(-h.beta h): an atom at R x + t has R beta R^T, and new axes
    // (h' = P^T h) give P^-1 beta P^-T. Where only the positions move the cell stays, and so does the tensor.
    const bool axesChange = recomputeCell && transformPositions;
    const auto turned = [](const Eigen::Matrix3d& R, const Eigen::Matrix3d& beta) {
        const Eigen::Matrix3d b = R * beta * R.transpose();
        return Eigen::Matrix3d(0.5 * (b + b.transpose()));
    };
    for (size_t i = 0; i < sites.size(); ++i) {
        const AtomInfo* S = sites[i];
        if (!S) continue;
        AtomInfo s = *S;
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
            if (rotatesMoments) rotateMoment(t, O, image);
            chosen.push_back(t);
            const size_t n = countGenerated(chosen, this);
            if (n > count) {
                count = n;
                result.push_back(t);
                if (S->hasMagneticFormFactor) {
                    newMagneticSites.push_back(static_cast<int>(result.size()) - 1);
                    newIrreps.push_back(irrepsHere);
                }
                copyPlotOptions(i);
            } else {
                chosen.pop_back();
            }
            if (maxSites >= 0 && chosen.size() == static_cast<size_t>(maxSites)) break;
        }
    }

    if (recomputeCell) {
        const Eigen::Matrix3d& R = sgTransformation.rotation;
        const Eigen::Vector3d& A = realBasisVectors[0];
        const Eigen::Vector3d& B = realBasisVectors[1];
        const Eigen::Vector3d& C = realBasisVectors[2];
        const Eigen::Vector3d a1 = R(0, 0) * A + R(1, 0) * B + R(2, 0) * C;
        const Eigen::Vector3d b1 = R(0, 1) * A + R(1, 1) * B + R(2, 1) * C;
        const Eigen::Vector3d c1 = R(0, 2) * A + R(1, 2) * B + R(2, 2) * C;
        setCell(a1.norm(), b1.norm(), c1.norm(), angle(b1, c1), angle(a1, c1), angle(a1, b1));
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
