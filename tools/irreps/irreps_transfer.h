#pragma once

#include "model/irreps.h"

#include <QString>
#include <vector>

class MagMode;

// Hands a representation analysis with the chosen basis vectors to a phase: the phase switches to moments
// from basis vectors of the analysis, and every magnetic site whose atoms fall into several orbits of the
// little group is split into one site per orbit (placed directly below it). Sites that lie in the orbit
// of an earlier site are removed first; a repeated transfer from the same analysis removes the sites its
// previous transfer inserted instead, so the site list does not grow. Each magnetic site takes the
// coefficients whose moment is nearest the one the phase gave its atom before.
namespace irrepstransfer {

struct Result
{
    bool ok = false;
    QString message;           // why nothing was changed
    QString note;              // after a transfer: moments the chosen basis vectors could not give
    std::vector<int> inserted; // site rows inserted by this transfer, in insertion order
};

constexpr const char* kTooManyBasisVectors = "Too many basis vectors! Select a maximum of 6 per site.";

// The selection the transfer uses: for every chosen irrep and orbit with nothing selected, all of its
// basis vectors; `why` set (and false returned) when one orbit has more than six.
bool chosenBasisVectors(const Irreps& analysis, Irreps::Nested4<bool>& selection, QString* why);

// Rows of the analysed magnetic sites (the magnetic sites that are not contained in an earlier site's
// orbit), ascending: one per entry of `analysis.orbitOperators` when the analysis is complete.
std::vector<int> analysedSiteRows(const Irreps& analysis);

// The whole transfer onto `phase`. `previouslyInserted` are the rows the last transfer of the same analysis
// inserted (empty for the first). The phase's cells are regenerated at the end. Nothing changes when the
// result is not ok.
Result transfer(MagMode& phase, const Irreps& analysis, const Irreps::Nested4<bool>& selection,
                const std::vector<int>& previouslyInserted);

} // namespace irrepstransfer
