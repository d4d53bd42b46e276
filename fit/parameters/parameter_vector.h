#pragma once

// The flat parameter vector of a refinement over all phases: which quantities, in which order, their fit
// flags, values and names, and the inverse that writes a vector back into every phase. The order is the
// one MagMode::countModeFitParams counts and the refinement model (polmat) reads.

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

#include "model/magmode.h"

namespace fitparams {

struct LayoutOptions
{
    bool nuclear = true;      // the structural part (sites, scales, extinction, twins) is refined
    bool formFactors = false; // form-factor models of the magnetic sites are refined
    int dataSets = 0;         // single-crystal data sets (one scale and lambda/2 ratio each)
    // Per phase, optional (missing entries mean false): no pattern computes the phase's nuclear or
    // magnetic intensities from the model (Le Bail only), so those parameters are held.
    std::vector<bool> nuclearLeBailOnly, magneticLeBailOnly;
};

// One entry of the constraint parameter list: a name within its phase; position is the layout position,
// or -1 for the moment and modulus entries that exist only for constraints.
struct ParameterEntry
{
    QString name;
    int phase = 0; // 0-based
    int position = -1;
};

struct ParameterVector
{
    Eigen::VectorXi flags;         // 1 refined, 0 held
    Eigen::VectorXd values;        // every element in layout order
    QStringList names;             // per layout position, without phase
    std::vector<int> phaseOf;      // per layout position, 0-based
    std::vector<ParameterEntry> entries; // the constraint parameter list, all phases
    int phaseCount = 0;

    Eigen::VectorXd freeValues() const;
    Eigen::VectorXd fixedValues() const;
    // Name qualified by its phase ("A1x_ph2") when there is more than one phase.
    QString qualifiedName(int entry) const;
    // Entry index of a stored name; a name without "_ph<n>" means ownPhase. -1 when unknown.
    int entryIndex(const QString& stored, int ownPhase) const;
};

// Name and 0-based phase of a stored parameter: the phase is read after the last "_ph" when only digits
// follow, else the name is bare and belongs to ownPhase. false for an empty name or phase 0.
bool parseStoredName(const QString& stored, int ownPhase, QString& name, int& phase);

// Lays out every phase (sets firstParameterIndex and the counts of MagMode::countModeFitParams, fills
// MagMode::parameterNames) and reads flags and values from the model. The copies of one value the
// refinement reads once (scale, lambda/2 and extinction of the phases after the first, the applied field
// of every magnetic site after the first) carry the first copy's value and are held.
ParameterVector buildParameterVector(const std::vector<MagMode*>& phases, const LayoutOptions& options);

// Lays the phases out again and writes a full vector of that layout into every phase; with flags, the
// flags too. Refused (nothing changed) when a length differs from the layout.
bool writeParameterVector(const std::vector<MagMode*>& phases, const LayoutOptions& options,
                          const Eigen::VectorXd& values, const Eigen::VectorXi* flags, QString* why);

// Layout position of the first element of a group of a laid-out phase: "scale", "ext", "twinpop" (these
// three only with the structural part), "dompop", "phvol"; -1 for another group or a missing part.
int parameterGroupStart(const MagMode& phase, const QString& group, const LayoutOptions& options);

} // namespace fitparams
