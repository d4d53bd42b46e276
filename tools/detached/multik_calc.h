#pragma once

#include "view3d/scene_build.h"

#include <Eigen/Dense>
#include <QString>
#include <vector>

class MagMode;

// The moments of a multi-k structure, without widgets: a structure with several propagation vectors is
// entered as one phase per vector on the same atoms, and the moment of an atom copy at lattice translation T
// is the sum over the phases of s_p Re(M_p exp(2 pi i k_p.T)). Phase 0 gives the atoms and their copies.
namespace multik {

// Real and imaginary parts at right angles (within 1 degree), both non-zero: the part that rotates.
bool perpendicular(const Eigen::Vector3d& U, const Eigen::Vector3d& V);

// The rotating phase of magnetic site j (ordinal in the first phase's magnetic sites): the first phase
// whose Fourier coefficient of its site j has perpendicular Cartesian real and imaginary parts; phase -1
// when none has. E1, E2 are those parts times the phase's spin scale s; radius = 0.5 s |Re F|.
struct SiteRotation
{
    int phase = -1;
    Eigen::Vector3d E1 = Eigen::Vector3d::Zero(), E2 = Eigen::Vector3d::Zero();
    double scale = 1;
    double radius = 0;
};
SiteRotation rotatingPhase(const std::vector<const MagMode*>& phases, int j, const scenebuild::BlockFrame& frame);

// One drawn copy of a magnetic atom of the first phase: its translation T and scene point P, the summed
// moment R (along a, b, c), the same without the rotating phase (Rs), the unscaled Fourier sum A, and the
// rotating phase's coefficient C with its atom's phase angle phi (turns) when that phase contributes.
struct Position
{
    int site = 0; // magnetic-site ordinal j of the first phase
    int atom = 0; // index in the first phase's magnetic atoms of the first domain
    Eigen::Vector3d T = Eigen::Vector3d::Zero(), P = Eigen::Vector3d::Zero();
    Eigen::Vector3d R = Eigen::Vector3d::Zero(), Rs = Eigen::Vector3d::Zero();
    Eigen::Vector3cd A = Eigen::Vector3cd::Zero();
    Eigen::Vector3cd C = Eigen::Vector3cd::Zero();
    double phi = 0;
    bool rotatingContributes = false;
};

// Every drawn copy inside the frame's block, site by site, each atom's copies followed (once) by the bond
// rules' outside atoms (`extra`) that repeat it. The domain number (1-based) applies to every phase that has that
// many domains, else its first is used. A phase with fewer magnetic sites, no atom at the position or the
// site's show flag off adds nothing there; a missing domain list or atom is skipped.
std::vector<Position> positions(const std::vector<const MagMode*>& phases, int domainNumber,
                                const scenebuild::BlockFrame& frame,
                                const std::vector<plotControls::PositionList>& extra,
                                const std::vector<SiteRotation>& rotations);

// The arrow's text: "(Ra Rb Rc)" rounded to two decimals and, when A has an imaginary part of norm above
// 0.001, ", Fourier coeff.: (Re A) + i(Im A)" rounded the same way.
QString spinLabel(const Eigen::Vector3d& R, const Eigen::Vector3cd& A);

} // namespace multik
