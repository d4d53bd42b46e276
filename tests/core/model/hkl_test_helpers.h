#pragma once

// Small phases for the reflection tests. Atoms are put into the cells directly (the cell generators are
// tested elsewhere), so that every check goes against the physics of the atoms as given.
#include "model/atominfo.h"
#include "tables/elementtables.h"
#include "model/hkl.h"
#include "model/magmode.h"

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <string>

namespace hkltest {

using cd = std::complex<double>;

inline std::unique_ptr<MagMode> makePhase(double a, double b, double c, double alpha = 90, double beta = 90,
                                          double gamma = 90)
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(a, b, c, alpha, beta, gamma);
    phase->spaceGroup = QStringLiteral("P1");
    phase->centringLetter = QStringLiteral("P");
    return phase;
}

// An atom with the table data of an element key ("NA", "O", "MFE3" ...).
inline AtomInfo elementAtom(const std::string& key, const Eigen::Vector3d& position, double occupancy,
                            double B)
{
    const Element& e = ElementTables::_table.at(key);
    AtomInfo atom(key, position, e.scatteringLength.real(), e.scatteringLength.imag(), occupancy, B);
    atom.xrayCoefficients = e.xrayFormFactor;
    atom.anomalousDispersion = e.getAnomalousDispersion();
    atom.j0Coefficients = e.magneticFormFactor;
    atom.j2Coefficients = e.j2Coefficients;
    atom.j4Coefficients = e.j4Coefficients;
    atom.j6Coefficients = e.j6Coefficients;
    return atom;
}

// One site that is also one unit-cell atom.
inline void addCellAtom(MagMode& phase, const AtomInfo& atom)
{
    phase.sites.push_back(new AtomInfo(atom));
    phase.cellAtoms.push_back(new AtomInfo(atom));
    phase.sites.back()->cellAtomEnd = static_cast<int>(phase.cellAtoms.size());
}

// A magnetic site with one magnetic-cell copy per magnetic domain carrying the given moment (cell-axis
// components, Bohr magnetons). Also a unit-cell atom unless `nuclear` is false.
inline void addMagneticAtom(MagMode& phase, const AtomInfo& atom, const Eigen::Vector3cd& moment,
                            bool nuclear = true)
{
    if (nuclear) {
        addCellAtom(phase, atom);
    } else {
        phase.sites.push_back(new AtomInfo(atom));
    }
    phase.magneticSites.push_back(static_cast<int>(phase.sites.size()) - 1);
    phase.magneticCellAtoms.resize(phase.magneticDomains.size());
    for (auto& list : phase.magneticCellAtoms) {
        AtomInfo* copy = new AtomInfo(atom);
        copy->moment = moment;
        list.push_back(copy);
    }
    phase.sites.back()->magneticCellAtomEnd = static_cast<int>(phase.magneticCellAtoms[0].size());
    // The site carries the moment too, so that a regenerated magnetic cell (the pattern calculation
    // regenerates it) holds the same atom.
    phase.sites.back()->moment = moment;
}

// A reflection of one phase with the usual settings and no extinction.
inline hkl reflection(MagMode* phase, const Eigen::Vector3d& H, const Eigen::Vector3d& vertical,
                      double lambda, int type = 2)
{
    hkl r(H.x(), H.y(), H.z(), {phase}, type, vertical, 0);
    r.setdata(Eigen::VectorXd(), lambda, 1.0, false, false, true);
    return r;
}

// Magnetic scattering length per Bohr magneton, in 1e-12 cm.
constexpr double p0 = 0.2695420113693928;

// Spherical <j0> at s = sin(theta) / lambda from the atom's seven tabulated coefficients.
inline double j0(const AtomInfo& atom, double s)
{
    const auto& c = atom.j0Coefficients;
    return c[0] * std::exp(-c[1] * s * s) + c[2] * std::exp(-c[3] * s * s) + c[4] * std::exp(-c[5] * s * s) +
           c[6];
}

// Blume-Maleev equations for amplitude N + sigma.M (M the interaction vector in the polarisation frame):
//   I = |N|^2 + |M|^2 + 2 Re(N* M).P + i P.(M* x M)
//   P'I = |N|^2 P + N M* + N* M + (M.P) M* + (P.M*) M - |M|^2 P + i N* (M x P) + i N (P x M*) + i M x M*
// Written out here independently of the program's polarisation code.
struct BM
{
    double I;
    Eigen::Vector3d PI;
};

inline BM blumeMaleev(cd N, const Eigen::Vector3cd& M, const Eigen::Vector3d& P)
{
    const cd i(0, 1);
    const Eigen::Vector3cd Pc = P.cast<cd>();
    const Eigen::Vector3cd Mc = M.conjugate();
    auto dot = [](const Eigen::Vector3cd& a, const Eigen::Vector3cd& b) { return (a.transpose() * b)(0); };
    // Plain complex cross product (Eigen's conjugates its result for complex vectors).
    auto cross = [](const Eigen::Vector3cd& a, const Eigen::Vector3cd& b) {
        return Eigen::Vector3cd(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                                a.x() * b.y() - a.y() * b.x());
    };
    const cd I =
        std::norm(N) + dot(Mc, M) + N * dot(Mc, Pc) + std::conj(N) * dot(M, Pc) + i * dot(Pc, cross(Mc, M));
    const Eigen::Vector3cd PI = std::norm(N) * Pc + N * Mc + std::conj(N) * M + dot(M, Pc) * Mc +
                                dot(Pc, Mc) * M - dot(Mc, M) * Pc + i * std::conj(N) * cross(M, Pc) +
                                i * N * cross(Pc, Mc) + i * cross(M, Mc);
    return {I.real(), PI.real()};
}

} // namespace hkltest
