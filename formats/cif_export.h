#pragma once

// Texts of the CIF and magnetic CIF exports of one phase; File > Export writes them to disk.
//
// Displacement parameters are written as U (U_ij = beta_ij / (2 pi^2 a*_i a*_j), U_iso = B / (8 pi^2),
// U_eq of anisotropic sites), numbers with a refined standard uncertainty as "0.1234(5)". Fit values are
// taken at the phase's positions in the layout the record was made with (its block), not at the phase's
// own counts, which follow later edits.

#include "fit/parameters/parameter_vector.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class ErrorPos;
class MagMode;
class MagneticSpaceGroups;

namespace cif {

struct ExportInput
{
    const MagMode* phase = nullptr;
    const ErrorPos* fit = nullptr; // last accepted refinement, or nullptr
    fitparams::PhaseBlock block;   // the phase's block of the layout `fit` indexes
    int cellParameterIndex = -1;   // fit position of a (then b, c, alpha, beta, gamma) after a powder fit
    // After a powder fit: the first pattern's overall B of the phase. When nonzero (|B| > 1e-6) the fit
    // used it for every site in place of the sites' own B or tensor; its fit value follows gamma.
    double overallB = 0.0;
    MagneticSpaceGroups* magneticSpaceGroups = nullptr; // to name a derived magnetic group (optional)
    QString webAddress = QStringLiteral("https://quorvex.org");
    QDateTime when = QDateTime::currentDateTime();
};

struct ExportResult
{
    bool ok = false;
    QString text;    // the whole file
    QString message; // why nothing was written
    QStringList warnings;
};

// The nuclear structure: H-M symbol with setting and IT number, every distinct operation, sites with U.
ExportResult writeCif(const ExportInput& in);

// The magnetic structure with its generated moments. A phase in a magnetic space group is written in
// its group; any other phase, and one with a propagation vector typed beside its group (which modulates
// the group's cell), in the magnetic group that its generated moments have inside the space group (a
// supercell for k with 2k a lattice vector). Refused: superspace phases, incommensurate or
// general k, complex moments (irreps of character +-i) and phases without a magnetic cell.
ExportResult writeMagneticCif(const ExportInput& in);

// Table key of the nuclear group of the phase's structure: the group its operations (time reversal
// dropped) form, which is not its magnetic group's symbol; empty when they form no group of the table.
QString nuclearGroupKey(const MagMode& phase);

// Writes an export's text to a path (UTF-8, the path as given) through a temporary file that replaces
// the target only when complete; false and the reason when it cannot be written.
bool saveText(const QString& path, const QString& text, QString* why);

// "0.1234(5)": the value rounded to the decimal of its uncertainty's leading digit (two digits when that
// digit is 1); a plain six-digit number when su is not positive or not finite.
QString numberText(double value, double su);

} // namespace cif
