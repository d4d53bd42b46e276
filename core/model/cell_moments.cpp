#include "cell_moments.h"

#include "magmode.h"
#include "magmode_exchange.h"
#include "moment_coefficients.h"
#include "symmetry/rotmats.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace cellmoments {

namespace {

// Rounding noise taken off whole numbers (a turned rotation of a lost operation may have fractions).
Eigen::Matrix3d cleaned(Eigen::Matrix3d m)
{
    for (int i = 0; i < 9; ++i)
        if (std::abs(m.data()[i] - std::round(m.data()[i])) < 1e-9) m.data()[i] = std::round(m.data()[i]);
    return m;
}

Eigen::Vector3d lengthsOf(const MagMode& p)
{
    return Eigen::Vector3d(p.realBasisVectors[0].norm(), p.realBasisVectors[1].norm(),
                           p.realBasisVectors[2].norm());
}

// The parts (Re, Im of each component) that a table of two irreps turns into the moment v of magnetic row
// `row`: component c is Re_c f + i Im_c g, f and g the phases of the irreps of its two slots. Where f and i g
// are parallel the row can give only one line of values, taken nearest.
Eigen::Vector3cd slotParts(const MagMode& phase, int row, const Eigen::Vector3cd& v)
{
    const auto phaseAt = [&phase](std::size_t i) {
        return i < phase.operatorPhases.size() ? phase.operatorPhases[i] : 0.0;
    };
    const Eigen::MatrixXi& irreps = phase.irrepOfComponent;
    const auto slot = [&](int k) {
        const bool second = row < irreps.rows() && k < irreps.cols() && irreps(row, k) != 0;
        return momentcoefficients::turnFactor(phaseAt(second ? phase.operatorRotations.size() / 2 : 0));
    };
    Eigen::Vector3cd out;
    for (int c = 0; c < 3; ++c) {
        const std::complex<double> f = slot(c), g = std::complex<double>(0, 1) * slot(c + 3);
        Eigen::Matrix2d M;
        M << f.real(), g.real(), f.imag(), g.imag();
        const Eigen::Vector2d x =
            M.colPivHouseholderQr().solve(Eigen::Vector2d(v[c].real(), v[c].imag()));
        out[c] = std::complex<double>(x[0], x[1]);
    }
    return out;
}

bool ownBasisVectors(const MagMode& p)
{
    return p.useBasisVectors && !p.useIrrepsBasisVectors && !p.useMSG && !p.useMSSG;
}

// The first domain's magnetic atoms of the phase built on a copy, each site's coefficients replaced by
// `slots` when given; empty when the cell cannot be built whole.
std::vector<AtomInfo> builtAtoms(MagMode& phase, const Eigen::Matrix<double, 6, 1>* slots)
{
    const std::unique_ptr<MagMode> built = phaseexchange::copyWithoutCells(phase);
    built->rebuildCell = true;
    for (std::size_t r = 0; r < built->magneticSites.size(); ++r) {
        const int m = built->magneticSites[r];
        if (slots && m >= 0 && std::size_t(m) < built->sites.size() && built->sites[std::size_t(m)]) {
            built->sites[std::size_t(m)]->momentReal = slots->head<3>();
            built->sites[std::size_t(m)]->momentImag = slots->tail<3>();
        }
        built->calcMoment(int(r));
    }
    built->gencell();
    std::vector<AtomInfo> out;
    if (!built->genmagcell() || built->magneticCellAtoms.empty()) return out;
    for (const AtomInfo* a : built->magneticCellAtoms.front())
        if (a) out.push_back(*a);
    return out;
}

// The cell atom at the site's place (a lattice translation away at most), and that translation.
const Atom* atomAt(const Cell& cell, const AtomInfo& site, const Eigen::Vector3d& x, Eigen::Vector3d& lattice)
{
    for (const Atom& a : cell.atoms) {
        const Eigen::Vector3d d = x - a.position;
        lattice = d.array().round().matrix();
        if (a.label == site.label && (d - lattice).cwiseAbs().maxCoeff() < 1e-5) return &a;
    }
    return nullptr;
}

} // namespace

Cell of(MagMode& phase)
{
    Cell out;
    if (phase.localSusceptibility) return out;
    for (const AtomInfo& a : builtAtoms(phase, nullptr))
        out.atoms.push_back({a.label, a.position, a.moment, {}});
    if (out.atoms.empty()) return out;
    if (ownBasisVectors(phase)) {
        // The cell is linear in each site's coefficients: one build per coefficient a vector has.
        Eigen::Index used = 0;
        for (const Eigen::MatrixXd& B : phase.basisVectors)
            used = std::max(used, std::min<Eigen::Index>(B.rows(), 6));
        for (int n = 0; n < used; ++n) {
            const Eigen::Matrix<double, 6, 1> slots = Eigen::Matrix<double, 6, 1>::Unit(n);
            const std::vector<AtomInfo> atoms = builtAtoms(phase, &slots);
            if (atoms.size() != out.atoms.size()) return Cell();
            for (std::size_t i = 0; i < atoms.size(); ++i) {
                if ((atoms[i].position - out.atoms[i].position).norm() > 1e-9) return Cell();
                out.atoms[i].perCoefficient.push_back(atoms[i].moment);
            }
        }
    }
    out.lengths = lengthsOf(phase);
    out.k = phase.propagationVector;
    return out;
}

Eigen::Matrix3d momentMap(const Eigen::Matrix3d& P, const Eigen::Vector3d& oldLengths,
                          const Eigen::Vector3d& newLengths)
{
    return newLengths.asDiagonal() * P.inverse() * oldLengths.cwiseInverse().asDiagonal();
}

void give(MagMode& phase, const Cell& cell, const Symmetry_operator& setting)
{
    if (cell.empty() || phase.localSusceptibility) return;
    // Two irreps give each component the phase of its irrep's identity row; the site's parameters are
    // then the parts that, so turned, add up to the moment.
    const bool perSlot = phase.numberOfIrreps == 2 && !phase.useMSG && !phase.useMSSG;
    const bool vectors = ownBasisVectors(phase);
    if (phase.useBasisVectors && (!vectors || perSlot)) return;
    const Eigen::Vector3d lengths = lengthsOf(phase);
    if (!(cell.lengths.minCoeff() > 0) || !(lengths.minCoeff() > 0)) return;
    const Eigen::Matrix3cd map =
        momentMap(setting.rotation, cell.lengths, lengths).cast<std::complex<double>>();
    const double phi0 = phase.operatorPhases.empty() ? 0.0 : phase.operatorPhases.front();
    for (std::size_t row = 0; row < phase.magneticSites.size(); ++row) {
        const int m = phase.magneticSites[row];
        if (m < 0 || std::size_t(m) >= phase.sites.size() || !phase.sites[std::size_t(m)]) continue;
        AtomInfo& site = *phase.sites[std::size_t(m)];
        const Eigen::Vector3d x = setting * site.position;
        Eigen::Vector3d lattice;
        const Atom* a = atomAt(cell, site, x, lattice);
        // The atom a lattice translation L away carries exp(2 pi i k.L) times the cell atom's moment; the
        // site's own phase and the first operation's (or the slots' of two irreps) are the calculation's again.
        const std::complex<double> shift =
            a ? momentcoefficients::turnFactor(cell.k.dot(lattice) - site.phase - (perSlot ? 0.0 : phi0))
              : 0.0;
        if (vectors) {
            if (row >= phase.basisVectors.size()) continue;
            Eigen::MatrixXd& B = phase.basisVectors[row];
            for (Eigen::Index i = 0; i < B.rows() && i < 6 && B.cols() >= 6; ++i) {
                const Eigen::Vector3cd w =
                    a && std::size_t(i) < a->perCoefficient.size()
                        ? Eigen::Vector3cd(map * a->perCoefficient[std::size_t(i)] * shift)
                        : Eigen::Vector3cd::Zero();
                B.row(i).head<3>() = w.real().transpose();
                B.row(i).segment<3>(3) = w.imag().transpose();
            }
            continue;
        }
        Eigen::Vector3cd v = a ? Eigen::Vector3cd(map * a->moment * shift) : Eigen::Vector3cd::Zero();
        if (perSlot) v = slotParts(phase, int(row), v);
        // Components along the cell axes, whatever the rows show (spherical coordinates are the table's).
        site.momentReal = v.real();
        site.momentImag = v.imag();
    }
}

void followAxes(MagMode& phase, const Eigen::Matrix3d& P, const Eigen::Vector3d& oldLengths, bool moments)
{
    const Eigen::Matrix3d Pt = P.transpose();
    phase.propagationVector = Pt * phase.propagationVector;
    for (Eigen::Vector3d& arm : phase.propagationVectorStar)
        arm = Pt * arm;
    const Eigen::Vector3d newLengths = lengthsOf(phase);
    if (!moments || phase.useBasisVectors || phase.localSusceptibility ||
        !(oldLengths.minCoeff() > 0) || !(newLengths.minCoeff() > 0))
        return;
    const Eigen::Matrix3d map = momentMap(P, oldLengths, newLengths);
    for (AtomInfo* site : phase.sites)
        if (site) {
            site->momentReal = map * site->momentReal;
            site->momentImag = map * site->momentImag;
        }
}

void turnDomainsAndTwins(MagMode& phase, const Symmetry_operator& setting)
{
    const Eigen::Matrix3d& P = setting.rotation;
    Eigen::FullPivLU<Eigen::Matrix3d> lu(P);
    if (!lu.isInvertible()) return;
    const Eigen::Matrix3d Pi = lu.inverse();
    for (Domain& d : phase.magneticDomains) {
        Eigen::Vector3d t = Pi * (d.R * setting.translation + d.t - setting.translation);
        for (int c = 0; c < 3; ++c)
            if (std::abs(t[c] - std::round(t[c])) < 1e-9) t[c] = std::round(t[c]);
        d.t = t;
        d.R = cleaned(Pi * d.R * P);
    }
    for (Domain& d : phase.twins)
        d.R = cleaned(P.transpose() * d.R * Pi.transpose());
}

void turnOperatorRows(MagMode& phase, const Symmetry_operator& setting)
{
    const Eigen::Matrix3d& P = setting.rotation;
    const Eigen::Matrix3d Pi = P.inverse();
    const Eigen::Vector3d& p = setting.translation;
    const std::size_t n = std::min({phase.operatorRotations.size(), phase.operatorTranslations.size(),
                                    phase.operatorMomentMatrices.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const Eigen::Matrix3d R = phase.operatorRotations[i];
        Eigen::Vector3d t = Pi * (R * p + phase.operatorTranslations[i] - p);
        // Rounding noise at a cell edge would read as a translation of a whole cell.
        for (int c = 0; c < 3; ++c)
            if (std::abs(t[c] - std::round(t[c])) < 1e-9) t[c] = std::round(t[c]);
        bringToCell(t);
        phase.operatorRotations[i] = cleaned(Pi * R * P);
        phase.operatorTranslations[i] = t;
        phase.operatorMomentMatrices[i] = cleaned(Pi * phase.operatorMomentMatrices[i] * P);
    }
}

void keepOperatorRowsOf(MagMode& phase, const std::vector<Symmetry_operator>& operations)
{
    const std::size_t n = std::min({phase.operatorRotations.size(), phase.operatorTranslations.size(),
                                    phase.operatorMomentMatrices.size(), phase.operatorPhases.size()});
    if (n == 0) return;
    // A table of two irreps pairs row i of the first block with row i of the second: both go or stay.
    const bool two = phase.numberOfIrreps == 2;
    if (two && (n % 2 != 0 || n != phase.operatorRotations.size())) return;
    const std::size_t block = two ? n / 2 : n;
    std::vector<Eigen::Matrix3d> rotations, moments;
    std::vector<Eigen::Vector3d> translations;
    std::vector<double> phases;
    int listed = 0;
    std::vector<std::size_t> keptRows;
    for (std::size_t i = 0; i < block; ++i) {
        const Symmetry_operator row(phase.operatorRotations[i], phase.operatorTranslations[i], 1);
        const bool kept = i == 0 || std::any_of(operations.begin(), operations.end(),
                                                [&](const Symmetry_operator& g) { return g == row; });
        if (!kept) continue;
        if (int(i) < phase.numberOfOperators) ++listed;
        keptRows.push_back(i);
    }
    for (std::size_t b = 0; b < (two ? 2u : 1u); ++b)
        for (std::size_t i : keptRows) {
            const std::size_t e = i + b * block;
            rotations.push_back(phase.operatorRotations[e]);
            translations.push_back(phase.operatorTranslations[e]);
            moments.push_back(phase.operatorMomentMatrices[e]);
            phases.push_back(phase.operatorPhases[e]);
        }
    phase.operatorRotations = std::move(rotations);
    phase.operatorTranslations = std::move(translations);
    phase.operatorMomentMatrices = std::move(moments);
    phase.operatorPhases = std::move(phases);
    phase.numberOfOperators = std::max(1, listed);
}

void turnMoment(AtomInfo& site, std::complex<double> factor)
{
    const Eigen::Vector3cd m = (site.momentReal.cast<std::complex<double>>() +
                                std::complex<double>(0, 1) * site.momentImag.cast<std::complex<double>>()) *
                               factor;
    site.momentReal = m.real();
    site.momentImag = m.imag();
}

void conjugateMoment(AtomInfo& site, double phi0)
{
    // Flipping the imaginary parts alone would leave e^(2 pi i phase) unconjugated.
    site.momentImag = -site.momentImag;
    site.phase = -site.phase - 2 * phi0;
}

std::string irrepsRefusal(const MagMode& phase)
{
    if (!phase.useBasisVectors || !phase.useIrrepsBasisVectors) return {};
    return "the phase's moments are given by basis vectors of its representation analysis, which hold for "
           "its present group and cell only: convert it to P1 first (each atom keeps its moment, as "
           "components), or give its moments as components";
}

} // namespace cellmoments
