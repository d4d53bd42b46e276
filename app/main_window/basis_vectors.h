#pragma once

// The basis-vector dialog's working copies without widgets: per phase the two flags, and per magnetic
// site the user-defined (or magnetic-group) matrix and the chosen irreps' basis vectors with their
// irrep numbers; the irreps text; the write-back. Matrices have one row per basis vector and the
// columns Re x, Re y, Re z, Im x, Im y, Im z.

#include "model/phase_view.h"

#include <Eigen/Dense>
#include <QString>
#include <vector>

class Irreps;
class MagMode;

namespace basisvectors {

constexpr int shownRows = 6; // rows of the dialog's grid

struct PhaseCopy
{
    bool useBVs = false;
    bool useIrreps = false;
    bool openedUseBVs = false, openedUseIrreps = false; // the flags as the copy was taken
    bool magneticGroup = false; // MSG or MSSG: the basis vectors are the group's, never written back
    std::vector<Eigen::MatrixXd> user;        // per magnetic site
    std::vector<Eigen::MatrixXd> irreps;      // per magnetic site
    std::vector<Eigen::VectorXi> irrepOfRow;  // per magnetic site, 0-based irrep of each irreps row
    std::vector<bool> edited;                 // per magnetic site: the user matrix was changed here
};

std::vector<PhaseCopy> workingCopies(PhaseView phases);

// "Γ1+Γ3" for the chosen irreps 0 and 2; empty when none is chosen.
QString irrepsText(const Irreps& irreps);

// A screen saved into a stored matrix: the rows shown replace the first rows; rows beyond the grid
// (a matrix of more than six) are kept after them when all six were shown.
Eigen::MatrixXd merged(const Eigen::MatrixXd& stored, const Eigen::MatrixXd& shown);

// Writes the flags changed on the copies, and the edited user matrices of phases without a magnetic group,
// into the phases that still exist, bounded by their magnetic sites. Nothing else of a phase changes: a
// flag the dialog left as it found it keeps what the phase holds now.
void writeBack(const std::vector<PhaseCopy>& copies, const std::vector<MagMode*>& phases);

} // namespace basisvectors
